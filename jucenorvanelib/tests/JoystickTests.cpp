// The joystick: the strip frame for a stick position (plain and turned grids), drags relative to
// the press with both sensitivities, MIDI learn and the centring double click, and what the
// element must say (frame count from the image name, two bound parameters).
#include "BoundControlTestSupport.h"
#include "CException.h"
#include "GestureTestSupport.h"
#include "SyntheticMouse.h"
#include "UITestSupport.h"
#include "widgets/eq/Joystick.h"

#include <gtest/gtest.h>

using namespace Norvane::JuceNorvaneLib;
using Norvane::CException;
namespace DUI = Norvane::JuceNorvaneLib::DeclarativeUI;

namespace {

class JoystickTest : public ::testing::Test
{
protected:
    JoystickTest()
    {
        uitest::EnsureJuceGui();
        mContext.mGenerator = &mGenerator;
    }
    // A 100 x 100 stick over p1 (X) and p2 (Y) with a 25-frame grid.
    std::unique_ptr<Joystick> Make(bool inRotate = false)
    {
        JoystickAttributes attributes;
        attributes.mFrameCount = 25;
        attributes.mRotate = inRotate;
        auto stick = std::make_unique<Joystick>("Stick", attributes, &mGenerator, std::vector<int32_t>{1, 2});
        stick->setBounds(0, 0, 100, 100);
        return stick;
    }
    float Value(int32_t inId) { return mGenerator.mParams.mValues[inId]; }

    gesturetest::Generator mGenerator;
    DUI::UIBuilderContext mContext = boundtest::MakeContext();
};

} // namespace

TEST_F(JoystickTest, TheFrameFollowsBothParametersOnAFiveByFiveGrid)
{
    struct Case
    {
        float x, y;
        bool rotate;
        int32_t frame;
    };
    const Case cases[] = {
        {0.5f, 0.5f, false, 13}, {1.0f, 1.0f, false, 5}, {0.0f, 0.0f, false, 21}, {0.0f, 1.0f, false, 1},
        {1.0f, 0.0f, false, 25}, {0.5f, 0.5f, true, 13},
    };
    for (const Case& c : cases)
    {
        const auto stick = Make(c.rotate);
        EXPECT_EQ(stick->ComputeFrame(c.x, c.y), c.frame) << c.x << "," << c.y << " rotate " << c.rotate;
        // A change from outside moves the picture.
        mGenerator.mParams.SetFromOutside(1, c.x);
        mGenerator.mParams.SetFromOutside(2, c.y);
        EXPECT_EQ(stick->GetCurrentFrame(), c.frame);
        mGenerator.mParams.mWidgets.clear();
    }
}

TEST_F(JoystickTest, ADragMovesRelativeToThePressWithBothSensitivities)
{
    struct Case
    {
        juce::ModifierKeys mods;
        float x;
    };
    // 250 pixels to the right: the whole range, or 250 / 4000 with Ctrl. A level drag still
    // raises Y by one step (the transform maps dy = 0 to 1).
    const Case cases[] = {{juce::ModifierKeys(), 1.0f}, {juce::ModifierKeys(juce::ModifierKeys::ctrlModifier), 0.0625f}};
    for (const Case& c : cases)
    {
        const auto stick = Make();
        mGenerator.mParams.SetFromOutside(1, 0.0f);
        mGenerator.mParams.SetFromOutside(2, 0.5f);
        testsupport::SyntheticMouse mouse(*stick);
        mouse.SetModifiers(c.mods);
        mouse.Down(10, 50);
        mouse.Drag(130, 50);
        mouse.Drag(260, 50);
        mouse.Up(260, 50);
        const float s = c.mods.isCtrlDown() ? 4000.0f : 250.0f;
        EXPECT_FLOAT_EQ(Value(1), c.x);
        EXPECT_FLOAT_EQ(Value(2), 0.5f + 1.0f / s);
        EXPECT_EQ(mGenerator.mParams.mOpenGestures, 0);
        mGenerator.mParams.mWidgets.clear();
    }
}

// The joystick disabled during a drag (its enable slot wired to another parameter) still ends both
// gestures at the release: the host is not left with the two parameters touched.
TEST_F(JoystickTest, DisabledDuringADragItEndsBothGesturesAtTheRelease)
{
    const auto stick = Make();
    testsupport::SyntheticMouse mouse(*stick);
    mouse.Down(10, 50);
    mouse.Drag(60, 50);
    EXPECT_EQ(mGenerator.mParams.mOpenGestures, 2);
    stick->setEnabled(false);
    mouse.Up(60, 50);
    EXPECT_EQ(mGenerator.mParams.mOpenGestures, 0);
}

TEST_F(JoystickTest, MidiLearnBlocksWritesButKeepsTheGestureAndADoubleClickCentres)
{
    const auto stick = Make();
    mGenerator.mParams.SetFromOutside(1, 0.2f);
    mGenerator.mParams.SetFromOutside(2, 0.9f);
    stick->GetEntries().front().mMidi.mLearnShown = true;
    testsupport::SyntheticMouse mouse(*stick);
    mouse.Down(10, 50);
    mouse.Drag(200, 10);
    mouse.Up(200, 10);
    mouse.DoubleClick(50, 50);
    EXPECT_FLOAT_EQ(Value(1), 0.2f);
    EXPECT_FLOAT_EQ(Value(2), 0.9f);
    const std::vector<std::string> log = mGenerator.mParams.Take();
    ASSERT_GE(log.size(), 4u);
    EXPECT_EQ(log[0], "begin 1");
    EXPECT_EQ(log[1], "begin 2");
    EXPECT_EQ(log[2], "end 1");
    EXPECT_EQ(log[3], "end 2");

    stick->GetEntries().front().mMidi.mLearnShown = false;
    mouse.DoubleClick(50, 50);
    EXPECT_FLOAT_EQ(Value(1), 0.5f);
    EXPECT_FLOAT_EQ(Value(2), 0.5f);
    EXPECT_EQ(stick->GetCurrentFrame(), 13);
}

TEST_F(JoystickTest, TheElementNeedsAFrameCountAndTwoParameters)
{
    struct Case
    {
        const char* xml;
        int32_t frames; // -1: the element fails
        const char* message;
    };
    const Case cases[] = {
        {"<joystick image=\"sticks/stick_25.png\"/>", 25, ""},
        {"<joystick image=\"sticks/stick_9\"/>", 9, ""},
        {"<joystick image=\"sticks/stick.png\" image-nb=\"16\"/>", 16, ""},
        {"<joystick image=\"sticks/stick.png\"/>", -1, "image-nb"},
        {"<joystick mapping-min=\"0\"/>", -1, "mapping-max"},
    };
    for (const Case& c : cases)
    {
        uitest::XmlFragment fragment(c.xml);
        if (c.frames >= 0)
        {
            EXPECT_EQ(Joystick::ReadAttributes(fragment.Node(), mContext).mFrameCount, c.frames) << c.xml;
            continue;
        }
        try
        {
            Joystick::ReadAttributes(fragment.Node(), mContext);
            ADD_FAILURE() << c.xml << " was accepted";
        }
        catch (const CException& e)
        {
            EXPECT_NE(std::string(e.what()).find(c.message), std::string::npos) << e.what();
        }
    }

    // One bound parameter is refused when the element is built, not read past its list.
    uitest::XmlFragment one("<joystick param=\"p1\"/>");
    EXPECT_THROW(Joystick::Create(one.Node(), "Stick", nullptr, mContext), CException);
}
