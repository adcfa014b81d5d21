// When tooltips show, refresh and hide: with a clock of the test's own for the bubble's deadline,
// ticks run by hand, and once with JUCE's message loop and timers.
#include "BindingTestSupport.h"
#include "DeclarativeUI/IViewControlled.h"
#include "DeclarativeUI/ParametersAttributes.h"
#include "DeclarativeUI/TooltipManager.h"
#include "LogCapture.h"
#include "UITestSupport.h"

#include <gtest/gtest.h>

#include <chrono>

using namespace Norvane::JuceNorvaneLib;
using namespace Norvane::JuceNorvaneLib::DeclarativeUI;

namespace {

// Counts what it shows.
struct CountingTextManager : TextTooltipManager
{
    using TextTooltipManager::TextTooltipManager;
    void ShowTooltip(SmartComponent* inComponent) override
    {
        ++mShown;
        if (mFailure)
            mFailure();
        TextTooltipManager::ShowTooltip(inComponent);
    }
    int mShown = 0;
    std::function<void()> mFailure;
};

class Tooltips : public ::testing::Test
{
protected:
    void SetUp() override
    {
        uitest::EnsureJuceGui();
        mBubble.mClock = [this] { return mNow; };
        mButton.mTooltip = "Opens the file";
        mButton.setBounds(10, 10, 40, 20);
        mManager.RegisterComponent(&mButton);
    }
    void Enter() { mButton.mouseEnter(uitest::EventAt(mButton, 5, 5)); }
    void Exit() { mButton.mouseExit(uitest::EventAt(mButton, 5, 5)); }

    uint32_t mNow = 1000;
    Tooltip mBubble{"tooltip"};
    SmartComponent mButton{"button"};
    CountingTextManager mManager{&mBubble};
};

TEST_F(Tooltips, EnteringShowsAtOnceAndTheBubbleLeavesAfterItsDeadline)
{
    Enter();
    EXPECT_EQ(1, mManager.mShown);
    EXPECT_TRUE(mBubble.isVisible());
    EXPECT_EQ("Opens the file", mBubble.GetShownText());
    EXPECT_EQ(&mButton, mManager.GetCurrent());
    EXPECT_TRUE(mManager.isTimerRunning());
    EXPECT_EQ(50, mManager.getTimerInterval());
    mButton.mTooltip = "Opens the folder";
    mManager.timerCallback();
    EXPECT_EQ("Opens the folder", mBubble.GetShownText()) << "each tick refreshes the tooltip";

    Exit();
    EXPECT_FALSE(mManager.isTimerRunning());
    EXPECT_EQ(nullptr, mManager.GetCurrent());
    EXPECT_EQ(1050u, mBubble.GetHideDeadline());
    EXPECT_TRUE(mBubble.IsCheckTimerRunning());
    mNow = 1049;
    mBubble.Check();
    EXPECT_FALSE(mBubble.IsFading());
    mNow = 1077;
    mBubble.Check();
    EXPECT_TRUE(mBubble.IsFading());
    mNow = 1077 + 75;
    mBubble.Check();
    EXPECT_TRUE(mBubble.isVisible());
    EXPECT_NEAR(0.5f, mBubble.getAlpha(), 0.01f);
    mNow = 1077 + 150;
    mBubble.Check();
    EXPECT_FALSE(mBubble.isVisible());
    EXPECT_FALSE(mBubble.IsFading());

    Enter();
    EXPECT_TRUE(mBubble.isVisible()) << "shown again";
    EXPECT_EQ(0u, mBubble.GetHideDeadline());
}

TEST_F(Tooltips, AClickHidesAndDragsShowAtTheNextTick)
{
    Enter();
    mButton.mouseUp(uitest::EventAt(mButton, 5, 5));
    EXPECT_FALSE(mManager.isTimerRunning());
    EXPECT_EQ(nullptr, mManager.GetCurrent());
    EXPECT_EQ(mNow + 50, mBubble.GetHideDeadline());

    const int shown = mManager.mShown;
    mButton.mouseDrag(uitest::EventAt(mButton, 6, 5));
    EXPECT_EQ(shown, mManager.mShown) << "a drag waits for the next tick";
    EXPECT_TRUE(mManager.isTimerRunning());
    EXPECT_EQ(&mButton, mManager.GetCurrent());
    mManager.timerCallback();
    EXPECT_EQ(shown + 1, mManager.mShown);
    mButton.mouseDrag(uitest::EventAt(mButton, 7, 5));
    EXPECT_EQ(shown + 1, mManager.mShown) << "already ticking: nothing changes";
}

TEST_F(Tooltips, ADestroyedComponentLeavesTheMapAndAnUnknownCurrentIsLogged)
{
    auto doomed = std::make_unique<SmartComponent>("doomed");
    doomed->mTooltip = "soon gone";
    EXPECT_TRUE(mManager.RegisterComponent(doomed.get()));
    EXPECT_FALSE(mManager.RegisterComponent(doomed.get()));
    doomed->mouseEnter(uitest::EventAt(*doomed, 1, 1));
    EXPECT_TRUE(mManager.isTimerRunning());
    SmartComponent* address = doomed.get();
    doomed.reset();
    EXPECT_FALSE(mManager.isTimerRunning());
    EXPECT_EQ(nullptr, mManager.GetCurrent());
    EXPECT_FALSE(mManager.IsRegistered(address));

    SmartComponent stranger("stranger");
    LogCapture log("gui 4\n");
    mManager.onSmartComponentMouseEnter(&stranger, uitest::EventAt(stranger, 1, 1));
    EXPECT_TRUE(HasMessage(log, "Component stranger not found in map, should never happen"));
    EXPECT_TRUE(mManager.isTimerRunning());
}

// The manager's tick and the bubble's check are JUCE timer callbacks: whatever their work throws
// (here a tooltip source and a listener of the bubble's visibility) is logged and the ticks go on.
TEST_F(Tooltips, WhatTheTimersWorkThrowsIsLoggedAndTheTicksGoOn)
{
    LogCapture log("gui error\n");
    Enter();
    mManager.mFailure = [] { throw 7; };
    EXPECT_NO_THROW(mManager.timerCallback());
    EXPECT_TRUE(mManager.isTimerRunning());
    EXPECT_TRUE(HasMessage(log, "Tooltip failed: unknown exception"));

    struct Throwing : ISmartComponentListener
    {
        void onSmartComponentClicked(SmartComponent*, const juce::MouseEvent&) override {}
        void onSmartComponentVisibilityChanged(SmartComponent*, bool) override { throw std::runtime_error("hidden"); }
    } throwing;
    mBubble.AddListener(&throwing);
    // What JUCE's timer calls (the bubble's timer base is private).
    juce::Timer* const bubbleTimer = (juce::Timer*)&mBubble;
    mBubble.SetHideDeadline(mNow);
    bubbleTimer->timerCallback();
    ASSERT_TRUE(mBubble.IsFading());
    mNow += Tooltip::kFadeMs;
    EXPECT_NO_THROW(bubbleTimer->timerCallback());
    EXPECT_FALSE(mBubble.isVisible());
    EXPECT_TRUE(HasMessage(log, "Exception in timerCallback of component tooltip: hidden"));
    mBubble.RemoveListener(&throwing);
}

TEST_F(Tooltips, TheMessageLoopRefreshesTheShownTooltipAndHidesTheBubble)
{
    mBubble.mClock = nullptr;
    const auto runUntil = [](const std::function<bool()>& inDone) {
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (!inDone() && std::chrono::steady_clock::now() < end)
            juce::MessageManager::getInstance()->runDispatchLoopUntil(10);
        return inDone();
    };
    Enter();
    EXPECT_EQ(1, mManager.mShown) << "shown before any tick";
    EXPECT_TRUE(runUntil([this] { return mManager.mShown >= 4; })) << "ticks refresh it";
    mButton.mTooltip = "changed";
    EXPECT_TRUE(runUntil([this] { return mBubble.GetShownText() == "changed"; }));
    Exit();
    const int shown = mManager.mShown;
    EXPECT_TRUE(runUntil([this] { return !mBubble.isVisible(); })) << "hidden by its own check";
    EXPECT_EQ(shown, mManager.mShown) << "no tick after the exit";
}

// A widget whose tooltip lists its parameter's value.
struct ValueKnob : SmartComponent, IViewControlled, ITooltipClosingOnClick
{
    static bindingtest::StubGenerator* SharedGenerator()
    {
        static bindingtest::StubGenerator generator = [] {
            bindingtest::StubGenerator made;
            made.mSetUp = [](bindingtest::StubController& ioController) {
                ioController.mName = "Drive";
                ioController.mValueString = "50 %";
                ioController.mTextDesc = "How hard it drives";
            };
            return made;
        }();
        return &generator;
    }
    ValueKnob()
        : SmartComponent("knob")
        , IViewControlled(SharedGenerator(), 3, this)
    {
    }
    void UpdateViewFromModel(int32_t) override {}
};

TEST_F(Tooltips, ParameterTooltipsFillThePanelByItsModeAndComboboxClicksCloseIt)
{
    MessageManager panel;
    panel.setVisible(true);
    ParamTooltipManager manager(&panel);
    ValueKnob knob;
    ParametersAttributes quiet;
    quiet.mTooltip = false;
    RegisterParamTooltip(&knob, &knob, &manager, quiet);
    EXPECT_FALSE(manager.IsRegistered(&knob));
    ParametersAttributes record;
    record.mTooltipPopup = 1;
    RegisterParamTooltip(&knob, &knob, &manager, record);
    RegisterParamTooltip(&knob, &knob, &manager, record);
    EXPECT_TRUE(knob.mTooltipPopup);

    for (const auto& [mode, text] : std::vector<std::pair<int, std::string>>{
             {0, "50 %"}, {1, "How hard it drives"}, {2, "50 %, How hard it drives"}})
    {
        panel.mTooltipMode = mode;
        knob.mouseEnter(uitest::EventAt(knob, 1, 1));
        EXPECT_EQ(text, panel.GetMessage()) << mode;
    }
    knob.mTooltipEnabled = false;
    panel.HideTooltip();
    manager.timerCallback();
    EXPECT_EQ("", panel.GetMessage());

    knob.mTooltipEnabled = true;
    knob.mouseEnter(uitest::EventAt(knob, 1, 1));
    manager.onSmartComponentClicked(&knob, uitest::EventAt(knob, 1, 1));
    EXPECT_FALSE(panel.isVisible());
    EXPECT_EQ("", panel.GetMessage());
    EXPECT_EQ(nullptr, manager.GetCurrent());
    EXPECT_FALSE(manager.isTimerRunning());
}

// On the message panel, entering a component places the panel's highlight over it and (re)starts
// the panel's 350 ms timer; the highlight goes when that time is up after the last entry.
TEST_F(Tooltips, EnteringMarksTheComponentOnThePanelFor350Ms)
{
    juce::Component editor;
    editor.setBounds(0, 0, 300, 200);
    MessageManager panel;
    panel.mClock = [this] { return mNow; };
    panel.setBounds(0, 150, 300, 50);
    editor.addAndMakeVisible(panel);
    SmartComponent button{"button"};
    button.mTooltip = "Opens the file";
    button.setBounds(10, 10, 40, 20);
    editor.addAndMakeVisible(button);
    TextTooltipManager manager(&panel);
    manager.RegisterComponent(&button);

    button.mouseEnter(uitest::EventAt(button, 5, 5));
    EXPECT_EQ("Opens the file", panel.GetMessage());
    EXPECT_EQ(juce::Rectangle<int>(10, 10, 40, 20), panel.GetHighlight());
    EXPECT_TRUE(panel.IsHighlightTimerRunning());

    const struct
    {
        uint32_t mAt;
        bool mEnterAgain;
        bool mHighlighted;
    } steps[] = {
        {1349, false, true},  // 349 ms after the entry
        {1349, true, true},   // a new entry restarts the time: now it ends at 1699
        {1350, false, true},  // where the first time would have ended
        {1698, false, true},
        {1699, false, false},
    };
    for (const auto& step : steps)
    {
        mNow = step.mAt;
        if (step.mEnterAgain)
            button.mouseEnter(uitest::EventAt(button, 5, 5));
        else
            panel.CheckHighlight();
        EXPECT_EQ(step.mHighlighted, panel.HasHighlight()) << step.mAt;
    }
    EXPECT_FALSE(panel.IsHighlightTimerRunning());

    // A bubble display has no highlight to place.
    manager.onSmartComponentMouseExit(&button, uitest::EventAt(button, 5, 5));
    CountingTextManager bubbleManager(&mBubble);
    SmartComponent other{"other"};
    other.mTooltip = "Other";
    bubbleManager.RegisterComponent(&other);
    other.mouseEnter(uitest::EventAt(other, 1, 1));
    EXPECT_EQ(1, bubbleManager.mShown);
    EXPECT_FALSE(panel.HasHighlight());
    editor.removeAllChildren();
}

} // namespace
