// The message manager's line, its hold timer and its bubble; the bound variant's description
// request to the engine; the log view's colours.
#include "BindingTestSupport.h"
#include "DeclarativeUI/ParametersAttributes.h"
#include "DeclarativeUI/TooltipManager.h"
#include "UITestSupport.h"
#include "widgets/LoggerOutputView.h"
#include "widgets/MessageManagerControlled.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

using namespace Norvane::JuceNorvaneLib;
using namespace Norvane::JuceNorvaneLib::DeclarativeUI;

namespace {

bool IsFinite(juce::Rectangle<int> inBounds)
{
    return inBounds.getWidth() >= 0 && inBounds.getHeight() >= 0 && std::abs(inBounds.getX()) < 100000 &&
           std::abs(inBounds.getY()) < 100000 && inBounds.getWidth() < 100000 && inBounds.getHeight() < 100000;
}

class MessageLine : public ::testing::Test
{
protected:
    void SetUp() override
    {
        uitest::EnsureJuceGui();
        mRoot.setBounds(0, 0, 400, 300);
        mPanel.setBounds(10, 270, 300, 20);
        mRoot.addAndMakeVisible(mPanel);
    }
    void TearDown() override { mRoot.removeAllChildren(); }

    SmartComponent mRoot{"root"};
    MessageManager mPanel;
};

TEST_F(MessageLine, AHeldNotificationStaysUntilItsTimerEndsOrIsReplacedOnPurpose)
{
    MessageManager detached("detached");
    detached.ShowNotification("before attaching");
    EXPECT_EQ("", detached.GetNotificationText()) << "nothing shows before the manager is attached";
    mPanel.UpdateAfterChildrenLoading();
    EXPECT_EQ(&mRoot, mPanel.GetNotification().getParentComponent());

    // What the editor view does with an undo notification.
    mPanel.stopTimer(MessageManager::kHoldTimer);
    mPanel.ShowNotification("Undo: Drive");
    mPanel.startTimer(MessageManager::kHoldTimer, MessageManager::kHoldMs);

    mPanel.ShowNotification("Drive: 50 %");
    mPanel.HideMessages();
    EXPECT_EQ("Undo: Drive", mPanel.GetNotificationText()) << "held";
    EXPECT_TRUE(mPanel.GetNotification().isVisible());
    mPanel.ShowNotificationAlways("Tune: 440 Hz");
    EXPECT_EQ("Tune: 440 Hz", mPanel.GetNotificationText());

    mPanel.timerCallback(MessageManager::kHoldTimer);
    EXPECT_FALSE(mPanel.isTimerRunning(MessageManager::kHoldTimer));
    EXPECT_FALSE(mPanel.GetNotification().isVisible());
    EXPECT_EQ("", mPanel.GetNotificationText());
    mPanel.ShowNotification("Drive: 50 %");
    EXPECT_EQ("Drive: 50 %", mPanel.GetNotificationText());
    EXPECT_TRUE(mPanel.GetNotification().isVisible());

    // The same text again neither moves nor re-fonts the line.
    mPanel.GetNotification().setBounds(1, 2, 3, 4);
    mPanel.ShowNotification("Drive: 50 %");
    EXPECT_EQ(juce::Rectangle<int>(1, 2, 3, 4), mPanel.GetNotification().getBounds());

    // The slots that the GUI XML connects.
    SignalSlotEntry slot;
    ASSERT_TRUE(mPanel.GetSlot("show-msg-notif", slot));
    boost::any_cast<std::function<void(const std::string&)>>(slot.mValue)("From a signal");
    EXPECT_EQ("From a signal", mPanel.GetNotificationText());
    ASSERT_TRUE(mPanel.GetSlot("ShowDescription", slot));
    boost::any_cast<std::function<void(int)>>(slot.mValue)(2);
    EXPECT_EQ(2, mPanel.mShowDescription);
    EXPECT_TRUE(mPanel.GetSlot("show-msg-window", slot));

    // Neither pop-up flag: no bubble, whatever the manager is asked.
    mPanel.mPopupActive = false;
    mPanel.mTextPopupActive = false;
    mPanel.mPopupAllowed = true;
    mPanel.ShowPopup({ParamTooltipEntry{3, "Drive", "50 %"}});
    EXPECT_EQ("", mPanel.GetPopup().GetShownText());
}

// The line's font follows the parent's width; the ratio comes from the manager's font over that
// width, so a parent (or a bubble) without a size yet must give no infinite or NaN font or bounds.
TEST_F(MessageLine, ZeroWidthsAndHeightsGiveNoInfiniteFontsOrBounds)
{
    mRoot.setSize(0, 0);
    mPanel.UpdateAfterChildrenLoading();
    EXPECT_TRUE(std::isfinite(mPanel.mFontToWidthRatio));
    mPanel.ShowNotification("Drive: 50 %");
    EXPECT_TRUE(std::isfinite(mPanel.GetNotification().GetFont().getHeight()));
    EXPECT_TRUE(IsFinite(mPanel.GetNotification().getBounds()));

    // Moved to a parent of 0 width, then to one of 800: the ratio stays usable.
    SmartComponent other{"other"};
    other.setBounds(0, 0, 0, 0);
    other.addAndMakeVisible(mPanel);
    EXPECT_TRUE(std::isfinite(mPanel.mFontToWidthRatio));
    SmartComponent wide{"wide"};
    wide.setBounds(0, 0, 800, 600);
    wide.addAndMakeVisible(mPanel);
    mPanel.ShowNotification("Tune: 440 Hz");
    const float height = mPanel.GetNotification().GetFont().getHeight();
    EXPECT_TRUE(std::isfinite(height));
    EXPECT_GT(height, 0.0f);
    EXPECT_TRUE(IsFinite(mPanel.GetNotification().getBounds()));
    wide.removeAllChildren();
    other.removeAllChildren();

    TooltipComponent bubble("bubble");
    bubble.setBounds(0, 0, 0, 0);
    bubble.ShowEntries({ParamTooltipEntry{-1, "", "Short"}});
    EXPECT_TRUE(std::isfinite(bubble.GetCornerPixels()));
    EXPECT_TRUE(std::isfinite(bubble.mCornerSize));
    EXPECT_TRUE(IsFinite(bubble.getBounds()));
    juce::Image image(juce::Image::ARGB, 10, 10, true);
    juce::Graphics g(image);
    EXPECT_NO_THROW(bubble.PaintBackground(g));
}

// The bubble beside its control: right of it 5 pixels off, left when the screen ends, at the
// control's corner plus the popup position when one is given, at least twice as wide as high.
TEST(MessageBubble, PlacesItselfBesideTheControl)
{
    uitest::EnsureJuceGui();
    const struct
    {
        juce::Rectangle<int> mTarget;
        juce::Point<int> mPopupPosition;
        bool mFlipped;
        juce::Point<int> mTopLeft;
    } cases[] = {
        {{100, 100, 40, 40}, {TooltipComponent::kUnset, TooltipComponent::kUnset}, false, {145, 110}},
        {{960, 100, 40, 40}, {TooltipComponent::kUnset, TooltipComponent::kUnset}, true, {955 - 66, 110}},
        {{100, 100, 40, 40}, {0, 0}, false, {100, 100}},
    };
    for (const auto& c : cases)
    {
        TooltipComponent bubble("bubble");
        bubble.mUserAreaAt = [](juce::Point<int>) { return juce::Rectangle<int>(0, 0, 1000, 800); };
        bubble.setBounds(0, 0, 10, 20);
        bubble.SetTarget(c.mTarget, c.mPopupPosition);
        bubble.ShowEntries({ParamTooltipEntry{-1, "", "x"}, ParamTooltipEntry{-1, "", "Drive", 0xff112233u, true}});
        EXPECT_EQ("Drive", bubble.GetShownText()) << "the flagged entry";
        EXPECT_EQ(juce::Colour(0xff112233u), bubble.mTextColour);
        EXPECT_GE(bubble.getWidth(), 2 * 20 + 20 / 3);
        EXPECT_EQ(c.mFlipped, bubble.IsFlipped()) << c.mTarget.toString();
        if (c.mFlipped)
            EXPECT_EQ(juce::Point<int>(955 - bubble.getWidth(), 110), bubble.getPosition());
        else
            EXPECT_EQ(c.mTopLeft, bubble.getPosition());
        const juce::Rectangle<int> placed = bubble.getBounds();
        bubble.SetTarget({0, 0, 1, 1}, c.mPopupPosition);
        bubble.ShowEntries({ParamTooltipEntry{-1, "", "Drive"}});
        EXPECT_EQ(placed, bubble.getBounds()) << "the same text does not move it";
    }

    // Laid out before its window gave it a height (the mouse had not rested yet), the bubble is
    // laid out again when the same text comes at its height.
    TooltipComponent bubble("bubble");
    bubble.mUserAreaAt = [](juce::Point<int>) { return juce::Rectangle<int>(0, 0, 1000, 800); };
    bubble.SetTarget({100, 100, 40, 40}, {TooltipComponent::kUnset, TooltipComponent::kUnset});
    bubble.setBounds(0, 0, 0, 0);
    bubble.ShowEntries({ParamTooltipEntry{-1, "", "Drive"}});
    bubble.setSize(bubble.getWidth(), 30);
    bubble.ShowEntries({ParamTooltipEntry{-1, "", "Drive"}});
    EXPECT_EQ(30.0f, bubble.mLineHeight);
    EXPECT_GE(bubble.getWidth(), 2 * 30 + 30 / 3);
    EXPECT_EQ(105, bubble.getY()) << "centred on the control again";
}

// A controller whose data is bytes, counting what it is given.
struct DataController : bindingtest::StubController
{
    using StubController::StubController;
    ParamDataView GetData() override { return {mData.data(), static_cast<uint32_t>(mData.size())}; }
    void SetData(ParamDataView inData, bool) override
    {
        mData.assign(static_cast<const char*>(inData.mData), inData.mSize);
        ++mWrites;
    }
    std::string mData;
    int mWrites = 0;
};

struct DataGenerator : bindingtest::StubGenerator
{
    std::unique_ptr<Norvane::JuceNorvaneLib::IParameterController>
    CreateParameterController(int32_t inParamId, SmartComponent*, IViewControlled*) override
    {
        auto made = std::make_unique<DataController>(inParamId);
        made->mName = "Drive";
        made->mValueString = "50 %";
        made->mTextDesc = "How hard it drives";
        // Only the manager's two live as long as the test.
        if (inParamId == 900 || inParamId == 901)
            mMade.push_back(made.get());
        return made;
    }
    DataController* Find(int32_t inParamId)
    {
        for (DataController* controller : mMade)
            if (controller->GetParamId() == inParamId)
                return controller;
        return nullptr;
    }
    std::vector<DataController*> mMade;
};

struct HoverKnob : SmartComponent, IViewControlled
{
    HoverKnob(DataGenerator* inGenerator, int32_t inParamId)
        : SmartComponent("knob")
        , IViewControlled(inGenerator, inParamId, this)
    {
    }
    void UpdateViewFromModel(int32_t) override {}
};

class EngineDescription : public ::testing::Test
{
protected:
    static constexpr int32_t kHoveredId = 900;
    static constexpr int32_t kAnswerId = 901;

    void SetUp() override
    {
        uitest::EnsureJuceGui();
        mRoot.setBounds(0, 0, 400, 300);
        mPanel.setBounds(10, 270, 300, 20);
        mRoot.addAndMakeVisible(mPanel);
        mPanel.UpdateAfterChildrenLoading();
        mPanel.mPopupActive = false;
    }
    void TearDown() override { mRoot.removeAllChildren(); }
    void Answer(const std::string& inText)
    {
        mGenerator.Find(kAnswerId)->mData = inText;
        mPanel.UpdateViewFromModel(kAnswerId);
    }

    DataGenerator mGenerator;
    SmartComponent mRoot{"root"};
    MessageManagerControlled mPanel{"Message Manager", &mGenerator, {kHoveredId, kAnswerId}};
};

// The hovered id reaches the engine exactly, whatever its size: ids past a float's 24-bit mantissa
// and internal ids with the top bit set included.
TEST_F(EngineDescription, TheHoveredIdReachesTheEngineExactly)
{
    for (const int32_t id : {2, 16777217, 0x7ffffffd, static_cast<int32_t>(0x80000005u)})
    {
        HoverKnob knob(&mGenerator, id);
        mPanel.RequestDescription(&knob);
        EXPECT_EQ(id, mPanel.GetHoveredParamId());
        EXPECT_EQ(MessageManagerControlled::kWaitingForEngine, mPanel.GetDescription());
        EXPECT_TRUE(mPanel.isTimerRunning(MessageManager::kDescriptionTimer));
        mPanel.timerCallback(MessageManager::kDescriptionTimer);
        const std::string sent = mGenerator.Find(kHoveredId)->mData;
        EXPECT_EQ(static_cast<uint32_t>(id), std::stoul(sent)) << sent;

        Answer("Drives the strings");
        EXPECT_EQ("Drive: Drives the strings", mPanel.GetNotificationText()) << id;
        mPanel.RequestDescription(nullptr);
        EXPECT_FALSE(mPanel.isTimerRunning(MessageManager::kDescriptionTimer));
        EXPECT_EQ(-1, mPanel.GetHoveredParamId());
    }
}

// The bound manager through the parameter tooltip manager: mode 2 hands it the parameter's own
// description, which it puts after the engine's; the placeholder never shows; an answer ending
// in "@" is extended with the tooltip text once.
TEST_F(EngineDescription, TheTooltipManagerAndTheEnginesAnswerMakeOneLine)
{
    ParamTooltipManager manager(&mPanel);
    HoverKnob knob(&mGenerator, 16777217);
    mRoot.addAndMakeVisible(knob);
    ParametersAttributes record;
    RegisterParamTooltip(&knob, &knob, &manager, record);

    mPanel.mShowDescription = 2;
    knob.mouseEnter(uitest::EventAt(knob, 1, 1));
    EXPECT_EQ(16777217, mPanel.GetHoveredParamId());
    manager.timerCallback();
    EXPECT_EQ("", mPanel.GetNotificationText()) << "no answer yet: the placeholder is not shown";
    Answer("Drives the strings");
    mPanel.ShowNotification("How hard it drives");
    EXPECT_EQ("Drive: Drives the strings [How hard it drives]", mPanel.GetNotificationText());
    knob.mouseExit(uitest::EventAt(knob, 1, 1));
    EXPECT_EQ(-1, mPanel.GetHoveredParamId());

    mPanel.mShowDescription = 0;
    knob.mouseEnter(uitest::EventAt(knob, 1, 1));
    Answer("Drive, the gain@");
    mPanel.ShowNotification("50 %");
    EXPECT_EQ("Drive, the gain, 50 %", mPanel.GetNotificationText());
    mPanel.ShowNotification("51 %");
    EXPECT_EQ("Drive, the gain, 50 %", mPanel.GetNotificationText()) << "appended once";
    knob.mouseExit(uitest::EventAt(knob, 1, 1));
    mRoot.removeChildComponent(&knob);
}

// Each line takes the colour of the last level name it holds; a line without one keeps the colour
// of the line before.
TEST(LogView, ColoursEachLineByItsLevel)
{
    uitest::EnsureJuceGui();
    const struct
    {
        const char* mLine;
        const char* mType;
    } lines[] = {
        {"no level at first", "debug"},
        {"gui | info | loaded", "info"},
        {"continued line", "info"},
        {"gui | warning | an error was retried", "error"},
        {"gui | error | a warning", "error"},
        {"audio | notice | ok", "notice"},
        {"engine | except | thrown", "except"},
        {"core | assert | failed", "assert"},
    };
    juce::CodeDocument document;
    juce::String text;
    for (const auto& line : lines)
        text += juce::String(line.mLine) + "\n";
    document.replaceAllContent(text);
    LoggerOutputView::CodeTok tokeniser;
    const auto scheme = tokeniser.getDefaultColourScheme();
    juce::StringArray names;
    for (const auto& type : scheme.types)
        names.add(type.name);
    juce::CodeDocument::Iterator source(document);
    for (const auto& line : lines)
    {
        const int type = tokeniser.readNextToken(source);
        ASSERT_TRUE(type >= 0 && type < names.size());
        EXPECT_EQ(juce::String(line.mType), names[type]) << line.mLine;
    }
    EXPECT_EQ(juce::Colours::red, scheme.types[names.indexOf("error")].colour);
    EXPECT_EQ(juce::Colours::orange, scheme.types[names.indexOf("warning")].colour);
    EXPECT_EQ(juce::Colours::blue, scheme.types[names.indexOf("debug")].colour);
}

} // namespace
