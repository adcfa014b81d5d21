// The touch strip: the value a drag gives, the indicator it draws and hides, its edit gestures,
// and what it refuses (a disabled strip, MIDI learn, a strip with no travel).
#include "ControlTestSupport.h"
#include "widgets/Ribbon.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

using namespace Norvane::JuceNorvaneLib;
namespace DUI = Norvane::JuceNorvaneLib::DeclarativeUI;

namespace {

// An opaque red indicator image of the given width, 10 pixels high, in the fixture folder.
std::string IndicatorImage(int inWidth)
{
    const std::string name = "ribbon-indicator-" + std::to_string(inWidth) + ".png";
    const juce::File file(uitest::FixtureFolder() + name);
    if (!file.existsAsFile())
    {
        juce::Image image(juce::Image::ARGB, inWidth, 10, true);
        image.clear(image.getBounds(), juce::Colours::red);
        juce::FileOutputStream stream(file);
        juce::PNGImageFormat().writeImageToStream(image, stream);
    }
    return name;
}

class RibbonTest : public ::testing::Test
{
protected:
    RibbonTest() { mContext = controltest::MakeContext(&mGenerator); }

    // A ribbon of the given width (30 high) with an indicator of the given width, at 0.5.
    std::unique_ptr<Ribbon> Make(int inWidth, int inImageWidth)
    {
        uitest::XmlFragment xml("<ribbon title=\"Bend\" param=\"p1\" image=\"" + IndicatorImage(inImageWidth) + "\"/>");
        std::unique_ptr<Ribbon> ribbon(Ribbon::Create(xml.Node(), "Bend", nullptr, mContext));
        ribbon->setBounds(0, 0, inWidth, 30);
        Param().mValue = 0.5f;
        Journal().clear();
        return ribbon;
    }

    controltest::Parameter& Param() { return mGenerator.mParameter; }
    std::vector<std::string>& Journal() { return Param().mJournal; }
    static juce::MouseEvent At(Ribbon& inRibbon, float inX) { return uitest::EventAt(inRibbon, inX, 5.0f); }

    controltest::Generator mGenerator;
    DUI::UIBuilderContext mContext;
};

} // namespace

// Width 200, image 20: 180 pixels of travel, 0.5 at the press point.
TEST_F(RibbonTest, ADragMovesTheValueFromThePressPoint)
{
    const struct
    {
        float mDragTo;
        float mValue;
        int mIndicator;
    } cases[] = {
        {140.0f, 0.75f, 140},
        {60.0f, (60.0f - 50.0f + 180.0f) / 360.0f, 60},
        // The event's x is limited to the travel before the value is computed.
        {300.0f, (180.0f - 50.0f + 180.0f) / 360.0f, 180},
        {-40.0f, (0.0f - 50.0f + 180.0f) / 360.0f, 0},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.mDragTo);
        auto ribbon = Make(200, 20);
        ribbon->mouseDown(At(*ribbon, 50.0f));
        EXPECT_EQ(ribbon->GetTouchX(), 50);
        ribbon->mouseDrag(At(*ribbon, c.mDragTo));
        EXPECT_FLOAT_EQ(Param().mValue, c.mValue);
        EXPECT_EQ(ribbon->GetIndicatorX(), c.mIndicator);
        // The release returns to 0.5; the indicator then shows at the press point.
        ribbon->mouseUp(At(*ribbon, c.mDragTo));
        EXPECT_FLOAT_EQ(Param().mValue, 0.5f);
        EXPECT_EQ(ribbon->GetIndicatorX(), 50);
        ASSERT_FALSE(Journal().empty());
        EXPECT_EQ(Journal().front(), "begin");
        EXPECT_EQ(Journal().back(), "end");
    }

    // One gesture around every write; a drag that keeps the value writes nothing.
    auto ribbon = Make(200, 20);
    ribbon->mouseDown(At(*ribbon, 50.0f));
    ribbon->mouseDrag(At(*ribbon, 140.0f));
    ribbon->mouseDrag(At(*ribbon, 140.0f));
    ribbon->mouseUp(At(*ribbon, 140.0f));
    EXPECT_EQ(Journal(), (std::vector<std::string>{"begin", "set 0.75 notify", "set 0.5 notify", "end"}));
}

// The indicator shows after every change of the parameter and hides when the timer ends, which
// also forgets the press: automation then draws it around the middle.
TEST_F(RibbonTest, TheIndicatorShowsAfterAChangeAndHidesWithTheTimer)
{
    auto ribbon = Make(200, 20);
    EXPECT_FALSE(ribbon->IsIndicatorShown());
    EXPECT_EQ(ribbon->GetIndicatorX(), -1);
    ribbon->mouseDown(At(*ribbon, 50.0f));
    ribbon->mouseDrag(At(*ribbon, 140.0f));
    EXPECT_TRUE(ribbon->IsIndicatorShown());
    EXPECT_TRUE(ribbon->isTimerRunning());
    EXPECT_TRUE(uitest::Near(uitest::Probe(*ribbon, 150, 15), juce::Colours::red));
    EXPECT_EQ(uitest::Probe(*ribbon, 100, 15).getAlpha(), 0);
    ribbon->mouseUp(At(*ribbon, 140.0f));

    ribbon->timerCallback();
    EXPECT_FALSE(ribbon->IsIndicatorShown());
    EXPECT_EQ(ribbon->GetTouchX(), -1);
    EXPECT_EQ(uitest::Probe(*ribbon, 55, 15).getAlpha(), 0);

    Param().mValue = 0.5f;
    ribbon->UpdateViewFromModel(1);
    EXPECT_EQ(ribbon->GetIndicatorX(), 90);
}

// Without travel (an indicator as wide as the strip, or a strip not laid out yet) a drag writes
// nothing, and the indicator stays in the strip.
TEST_F(RibbonTest, NoTravelWritesNoValue)
{
    const struct
    {
        int mWidth;
        int mImage;
    } cases[] = {{200, 200}, {0, 20}, {10, 20}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.mWidth);
        auto ribbon = Make(c.mWidth, c.mImage);
        ribbon->mouseDown(At(*ribbon, 5.0f));
        ribbon->mouseDrag(At(*ribbon, 40.0f));
        EXPECT_EQ(Journal(), std::vector<std::string>{"begin"});
        EXPECT_FLOAT_EQ(Param().mValue, 0.5f);
        ribbon->UpdateViewFromModel(1);
        EXPECT_EQ(ribbon->GetIndicatorX(), 0);
        ribbon->mouseUp(At(*ribbon, 40.0f));
        EXPECT_EQ(Journal(), (std::vector<std::string>{"begin", "end"}));
    }
}

// A disabled strip and one whose parameter shows a MIDI-learn highlight take no gesture and write
// nothing; a strip disabled mid-drag returns to its centre and closes its gesture.
TEST_F(RibbonTest, DisabledOrLearningStripsWriteNothing)
{
    {
        auto ribbon = Make(200, 20);
        ribbon->setEnabled(false);
        ribbon->mouseDown(At(*ribbon, 50.0f));
        ribbon->mouseDrag(At(*ribbon, 140.0f));
        ribbon->mouseUp(At(*ribbon, 140.0f));
        EXPECT_TRUE(Journal().empty());
    }
    {
        auto ribbon = Make(200, 20);
        ribbon->GetEntries().front().mMidi.mLearnShown = true;
        ribbon->mouseDown(At(*ribbon, 50.0f));
        ribbon->mouseDrag(At(*ribbon, 140.0f));
        ribbon->mouseUp(At(*ribbon, 140.0f));
        EXPECT_TRUE(Journal().empty());
        EXPECT_EQ(Param().mPresses, std::vector<bool>{false}) << "the press still reaches MIDI learn";
    }
    {
        auto ribbon = Make(200, 20);
        ribbon->mouseDown(At(*ribbon, 50.0f));
        ribbon->mouseDrag(At(*ribbon, 140.0f));
        // JUCE sends a disabled component no mouse-up: the disable itself ends the drag.
        ribbon->setEnabled(false);
        ribbon->mouseDrag(At(*ribbon, 160.0f));
        EXPECT_EQ(Journal(), (std::vector<std::string>{"begin", "set 0.75 notify", "set 0.5 notify", "end"}));
    }
}

TEST_F(RibbonTest, ImageErrorsStopTheBuild)
{
    const struct
    {
        const char* mElement;
        const char* mMessage;
    } cases[] = {
        {"<ribbon param=\"p1\"/>", "Attribute (image) required not defined"},
        {"<ribbon param=\"p1\" image=\"nowhere.png\"/>", "Can't find image nowhere.png for ribbon Bend"},
    };
    uitest::FixtureFolder();
    for (const auto& c : cases)
    {
        uitest::XmlFragment xml(c.mElement);
        // The message, followed by where it was raised.
        const std::string error =
            controltest::ErrorOf([&] { delete Ribbon::Create(xml.Node(), "Bend", nullptr, mContext); });
        EXPECT_EQ(error.rfind(c.mMessage, 0), 0u) << error;
    }
    // An empty path: a strip without an indicator.
    uitest::XmlFragment xml("<ribbon param=\"p1\" image=\"\"/>");
    std::unique_ptr<Ribbon> ribbon(Ribbon::Create(xml.Node(), "Bend", nullptr, mContext));
    ribbon->setBounds(0, 0, 200, 30);
    ribbon->UpdateViewFromModel(1);
    EXPECT_EQ(ribbon->GetIndicatorX(), -1);
}
