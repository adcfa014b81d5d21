// The value field: the text it shows for fixed values, items, units and raw values, and the typed
// entry driven by synthetic keys; under Xvfb, a selected field destroyed while the mouse moves on,
// and a selected field taking each of its own mouse events once.
#include "CException.h"
#include "KnobTestSupport.h"
#include "PeerEvents.h"
#include "StringTools.h"
#include "widgets/sliders/SliderViews.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <memory>

namespace ui = Norvane::JuceNorvaneLib;
using knobtest::KnobController;

namespace {

// A stub parameter whose discrete index follows its value and that has a unit.
struct TextController : KnobController
{
    using KnobController::KnobController;
    int32_t GetDiscreteIndex() override { return Norvane::NormalizedToIndex(mValue, mItems); }
    std::string GetUnit() override { return mUnit; }
    std::string mUnit;
};

struct TextGenerator : knobtest::KnobGenerator
{
    std::unique_ptr<ui::IParameterController> CreateParameterController(int32_t inParamId, ui::DeclarativeUI::SmartComponent*,
                                                                         ui::DeclarativeUI::IViewControlled*) override
    {
        auto controller = std::make_unique<TextController>(inParamId);
        controller->mValue = mValue;
        controller->mUnit = mUnit;
        controller->mItemTexts = mItems;
        controller->mItems = static_cast<int32_t>(mItems.size());
        mText = controller.get();
        return controller;
    }
    float mValue = 0.5f;
    std::string mUnit;
    std::vector<std::string> mItems;
    TextController* mText = nullptr;
};

// A text slider on one stub parameter, configured from an element and loaded.
struct TextRig
{
    explicit TextRig(const std::string& inXml, float inValue = 0.5f, std::vector<std::string> inItems = {},
                     std::string inUnit = {})
    {
        uitest::EnsureJuceGui();
        mGenerator.mValue = inValue;
        mGenerator.mItems = std::move(inItems);
        mGenerator.mUnit = std::move(inUnit);
        mSlider = std::make_unique<ui::TextSlider>("field", ui::ISliderAttribute(), &mGenerator, std::vector<int32_t>{1});
        mController = mGenerator.mText;
        mSlider->setSize(80, 20);
        uitest::XmlFragment xml(inXml);
        mSlider->InitFromXml(xml.Node(), mContext);
        mSlider->UpdateAfterChildrenLoading();
        mSlider->UpdateViewFromModel(1);
    }
    std::string TextAt(float inValue)
    {
        mController->mValue = inValue;
        mSlider->UpdateViewFromModel(1);
        return mSlider->GetText();
    }
    // A click on the field, then keys as the keyboard sends them, the editor's notices delivered.
    void Type(const std::string& inKeys)
    {
        if (!mSlider->IsSelected())
        {
            mSlider->mouseDown(uitest::EventAt(*mSlider, 10.0f, 10.0f));
            mSlider->mouseUp(uitest::EventAt(*mSlider, 10.0f, 10.0f));
        }
        for (char c : inKeys)
        {
            const juce::KeyPress key = c == '\n' ? juce::KeyPress(juce::KeyPress::returnKey)
                                                 : juce::KeyPress(c, juce::ModifierKeys(), static_cast<juce::juce_wchar>(c));
            if (mSlider->IsEditing())
                mSlider->GetEditor()->keyPressed(key);
            else
                mSlider->keyPressed(key);
            juce::MessageManager::getInstance()->runDispatchLoopUntil(20);
        }
    }

    ui::DeclarativeUI::UIBuilderContext mContext;
    TextGenerator mGenerator;
    std::unique_ptr<ui::TextSlider> mSlider;
    TextController* mController = nullptr;
};

} // namespace

TEST(TextSlider, ShowsFixedTextsItemsUnitsAndRawValues)
{
    struct Case
    {
        const char* mXml;
        float mValue;
        std::vector<std::string> mItems;
        std::string mUnit;
        std::string mText;
    };
    const Case cases[] = {
        {"<textslider text-for-value=\"0.5;Centre\"/>", 0.5f, {}, "", "Centre"},
        {"<textslider text-for-value=\"0.5;Centre\"/>", 0.5000001f, {}, "", "0.5"},
        {"<textslider text-for-value=\"1/3;Third\"/>", 0.33333334f, {}, "", "Third"},
        {"<textslider text-for-value=\"0;Off\" text-for-value=\"1;Full\"/>", 1.0f, {}, "", "Full"},
        {"<textslider display-mapping=\"0\" precision-displayed=\"2\"/>", 1.0f / 3.0f, {}, "", "0.33"},
        {"<textslider display-mapping=\"0\" precision-displayed=\"2\"/>", 1.0f, {}, "", "1"},
        {"<textslider display-mapping=\"0\"/>", 0.00001f, {}, "", "1e-05"},
        {"<textslider/>", 0.5f, {"Soft", "Medium", "Hard"}, "", "Medium"},
        {"<textslider display-unit=\"1\"/>", 0.5f, {"Soft", "Medium", "Hard"}, "", "Medium"},
        {"<textslider display-unit=\"1\"/>", 0.5f, {"Soft", "Medium", "Hard"}, "dB", "Medium dB"},
    };
    for (const Case& c : cases)
    {
        TextRig rig(c.mXml, 0.0f, c.mItems, c.mUnit);
        rig.mController->mMapping = Norvane::MappingTools::Mapping(0.0f, 1.0f, nullptr, false, 1);
        EXPECT_EQ(rig.TextAt(c.mValue), c.mText) << c.mXml << " at " << c.mValue;
    }
}

TEST(TextSlider, AMalformedFixedTextStopsTheLoad)
{
    const std::pair<const char*, const char*> cases[] = {
        {"0.5 Centre", "text-for-value attribute malformed in field. Should be 'value_in_float;text'."},
        // A key that is not a number would compare equal to every other key.
        {"0/0;Odd", "text-for-value attribute malformed in field: the value of '0/0;Odd' is not a finite number."},
        {"1/0;Far", "text-for-value attribute malformed in field: the value of '1/0;Far' is not a finite number."},
    };
    for (const auto& [attribute, message] : cases)
    {
        try
        {
            TextRig rig(std::string("<textslider text-for-value=\"0;Off\" text-for-value=\"") + attribute + "\"/>");
            ADD_FAILURE() << attribute << " accepted";
        }
        catch (const Norvane::CException& e)
        {
            EXPECT_NE(std::string(e.what()).find(message), std::string::npos) << e.what();
        }
    }
}

TEST(TextSlider, TypedEntryRefusesASeventhCharacterAndAppliesThroughTheMapping)
{
    TextRig rig("<textslider/>", 0.0f);
    rig.mController->mMapping = Norvane::MappingTools::Mapping(0.0f, 1000.0f, nullptr, false, 0);
    EXPECT_EQ(rig.mSlider->GetEditor(), nullptr) << "a slider never selected makes no typing field";
    rig.Type("1234567");
    ASSERT_TRUE(rig.mSlider->IsEditing());
    EXPECT_EQ(rig.mSlider->GetEditor()->getText(), "123456");
    rig.Type("\n"); // 123456 is beyond the range: the top
    EXPECT_FALSE(rig.mSlider->IsEditing());
    EXPECT_FALSE(rig.mSlider->IsSelected());
    ASSERT_FALSE(rig.mController->mWrites.empty());
    EXPECT_FLOAT_EQ(rig.mController->mWrites.back(), 1.0f);
    EXPECT_EQ(rig.mController->mBegins, rig.mController->mEnds);

    rig.Type("250\n");
    EXPECT_FLOAT_EQ(rig.mController->mWrites.back(), 0.25f);

    // A letter is not typed: it deselects.
    rig.Type("x");
    EXPECT_FALSE(rig.mSlider->IsSelected());
}

TEST(TextSlider, TypedNumbersPickItemsByTheirOrder)
{
    struct Case
    {
        std::vector<std::string> mItems;
        const char* mTyped;
        float mWritten; // -1: nothing written, the editor stays open
    };
    const Case cases[] = {
        {{"1", "2", "4", "8"}, "5\n", 1.0f},            // increasing: the first not below 5
        {{"8", "4", "2", "1"}, "5\n", 1.0f / 3.0f},     // decreasing: the first not above 5
        {{"1", "2", "4", "8"}, "9\n", 1.0f},            // past the end: the last
        {{"1", "8", "4", "2"}, "5\n", -1.0f},           // unordered: only an exact number
        {{"1", "8", "4", "2"}, "4\n", 2.0f / 3.0f},
        {{"Low", "Mid", "High"}, "2\n", 1.0f},          // other texts: the index typed
    };
    for (const Case& c : cases)
    {
        TextRig rig("<textslider/>", 0.0f, c.mItems);
        rig.Type(c.mTyped);
        if (c.mWritten < 0.0f)
        {
            EXPECT_TRUE(rig.mController->mWrites.empty()) << c.mTyped;
            EXPECT_TRUE(rig.mSlider->IsEditing()) << c.mTyped;
            continue;
        }
        ASSERT_EQ(rig.mController->mWrites.size(), 1u) << c.mItems.front() << " " << c.mTyped;
        EXPECT_FLOAT_EQ(rig.mController->mWrites.back(), c.mWritten) << c.mItems.front() << " " << c.mTyped;
    }
}

TEST(TextSlider, ReturnWhileSelectedButNotEditingChangesNothing)
{
    TextRig rig("<textslider/>", 0.3f);
    rig.Type("\n");
    EXPECT_TRUE(rig.mController->mWrites.empty());
    EXPECT_FALSE(rig.mSlider->IsEditing());
}

// A field destroyed while selected must leave the desktop's global mouse listeners: the mouse
// moving over another window afterwards would otherwise call the destroyed field.
TEST(TextSliderDisplay, ASelectedFieldDestroyedLeavesTheDesktopListeners)
{
    if (!std::getenv("DISPLAY"))
        GTEST_SKIP() << "needs a display (the test command starts Xvfb)";
    uitest::CreateWindowManagerAtoms();
    uitest::EnsureJuceGui();
    juce::Component other;
    other.setBounds(0, 0, 200, 100);
    other.addToDesktop(0);
    other.setVisible(true);
    {
        TextRig rig("<textslider/>", 0.3f);
        rig.mSlider->mouseDown(uitest::EventAt(*rig.mSlider, 10.0f, 10.0f));
        ASSERT_TRUE(rig.mSlider->IsSelected());
    }
    juce::ComponentPeer* peer = other.getPeer();
    ASSERT_NE(peer, nullptr);
    for (float x : {20.0f, 60.0f, 120.0f})
        peer->handleMouseEvent(juce::MouseInputSource::InputSourceType::mouse, {x, 40.0f}, juce::ModifierKeys(),
                               0.0f, 0.0f, juce::Time::currentTimeMillis());
    juce::MessageManager::getInstance()->runDispatchLoopUntil(50);
    other.removeFromDesktop();
}

// A selected field hears the desktop's presses, to notice clicks elsewhere; its own events still
// reach it once each, through the window: a press or a drag is one gesture, a double-click one
// reset to the default, and of two wheel notches the first anchors and the second writes once. A
// press beside the field ends the selection.
TEST(TextSliderDisplay, ASelectedFieldTakesEachOfItsOwnEventsOnce)
{
    if (!std::getenv("DISPLAY"))
        GTEST_SKIP() << "needs a display (the test command starts Xvfb)";
    TextRig rig("<textslider/>", 0.3f);
    ui::TextSlider& field = *rig.mSlider;
    KnobController& param = *rig.mController;
    param.mDefault = 0.7f;
    field.mUseWheel = true;
    juce::Component window;
    window.addAndMakeVisible(field);
    field.setTopLeftPosition(20, 20);
    uitest::ShowOnDesktop(window, 200, 100);
    testsupport::PeerEvents events(field);
    const juce::Point<float> centre = testsupport::PeerEvents::Centre(field);

    struct Step
    {
        const char* mWhat;
        std::function<void()> mSend;
        int mGestures;
        int mWrites; // -1: any number
    };
    const Step steps[] = {
        {"the press that selects it", [&] { events.Click(field); }, 1, 0},
        {"a press on the selected field", [&] { events.Click(field); }, 1, 0},
        {"a drag", [&] { events.DragFromTo(field, centre, centre + juce::Point<float>(0.0f, -6.0f), 3); }, 1, -1},
        // Two presses, then the reset on its own.
        {"a double-click", [&] { events.DoubleClick(field, centre); }, 3, 1},
        {"two wheel notches",
         [&] {
             events.Wheel(field, centre);
             events.Wheel(field, centre);
         },
         1, 1},
    };
    for (const Step& step : steps)
    {
        const int begins = param.mBegins;
        const std::size_t writes = param.mWrites.size();
        step.mSend();
        EXPECT_TRUE(field.IsSelected()) << step.mWhat;
        EXPECT_EQ(param.mBegins - begins, step.mGestures) << step.mWhat;
        if (step.mWrites >= 0)
            EXPECT_EQ(static_cast<int>(param.mWrites.size() - writes), step.mWrites) << step.mWhat;
        EXPECT_EQ(param.GestureFaults(), "") << step.mWhat;
        EXPECT_EQ(param.mBegins, param.mEnds) << step.mWhat;
        if (&step == &steps[3])
            EXPECT_FLOAT_EQ(param.mWrites.back(), 0.7f) << "the double-click wrote the default";
    }

    events.Click(window, {150.0f, 80.0f});
    EXPECT_FALSE(field.IsSelected());
    window.removeFromDesktop();
}
