// When tooltips show, refresh and hide: with a clock of the test's own for the bubble's deadline,
// ticks run by hand, and once with JUCE's message loop and timers.
#include "BindingTestSupport.h"
#include "DeclarativeUI/IViewControlled.h"
#include "DeclarativeUI/ParametersAttributes.h"
#include "DeclarativeUI/TooltipManager.h"
#include "LogCapture.h"
#include "PeerEvents.h"
#include "UITestSupport.h"
#include "widgets/MessageManager.h"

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

TEST_F(Tooltips, AClickHidesAndADragLeavesATextTooltipAlone)
{
    Enter();
    mButton.mouseUp(uitest::EventAt(mButton, 5, 5));
    EXPECT_FALSE(mManager.isTimerRunning());
    EXPECT_EQ(nullptr, mManager.GetCurrent());
    EXPECT_EQ(mNow + 50, mBubble.GetHideDeadline());

    const int shown = mManager.mShown;
    mButton.mouseDrag(uitest::EventAt(mButton, 6, 5));
    EXPECT_EQ(shown, mManager.mShown);
    EXPECT_FALSE(mManager.isTimerRunning());
    EXPECT_EQ(nullptr, mManager.GetCurrent());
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

    struct Throwing : juce::ComponentListener
    {
        void componentVisibilityChanged(juce::Component& inComponent) override
        {
            if (!inComponent.isVisible())
                throw std::runtime_error("hidden");
        }
    } throwing;
    mBubble.addComponentListener(&throwing);
    // What JUCE's timer calls (the bubble's timer base is private).
    juce::Timer* const bubbleTimer = (juce::Timer*)&mBubble;
    mBubble.SetHideDeadline(mNow);
    bubbleTimer->timerCallback();
    ASSERT_TRUE(mBubble.IsFading());
    mNow += Tooltip::kFadeMs;
    EXPECT_NO_THROW(bubbleTimer->timerCallback());
    EXPECT_FALSE(mBubble.isVisible());
    EXPECT_TRUE(HasMessage(log, "Exception in timerCallback of component tooltip: hidden"));
    mBubble.removeComponentListener(&throwing);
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
    // The reverb type's step button: bound to the type, with a tooltip text of its own.
    static bindingtest::StubGenerator* ReverbTypeGenerator()
    {
        static bindingtest::StubGenerator generator = [] {
            bindingtest::StubGenerator made;
            made.mSetUp = [](bindingtest::StubController& ioController) {
                ioController.mName = "Reverb Type";
                ioController.mValueString = "Hall";
            };
            return made;
        }();
        return &generator;
    }
    explicit ValueKnob(bindingtest::StubGenerator* inGenerator = SharedGenerator(), const std::string& inName = "knob")
        : SmartComponent(inName)
        , IViewControlled(inGenerator, 3, this)
    {
    }
    void UpdateViewFromModel(int32_t) override {}
};

// An editor with a plain message manager attached to it.
struct Editor
{
    Editor()
    {
        mRoot.setBounds(0, 0, 400, 300);
        mPanel.setBounds(10, 270, 300, 20);
        mRoot.addAndMakeVisible(mPanel);
        mPanel.UpdateAfterChildrenLoading();
    }
    ~Editor() { mRoot.removeAllChildren(); }

    SmartComponent mRoot{"root"};
    MessageManager mPanel;
};

// The notification line of each mode, with the pop-up off and on: the names alone in mode 0 when
// the values go to the pop-up.
TEST_F(Tooltips, ParameterTooltipsFillTheNotificationByTheManagersMode)
{
    Editor editor;
    ParamTooltipManager manager(&editor.mPanel);
    ValueKnob knob;
    editor.mRoot.addAndMakeVisible(knob);
    knob.setBounds(20, 20, 40, 40);
    ParametersAttributes quiet;
    quiet.mTooltip = false;
    RegisterParamTooltip(&knob, &knob, &manager, quiet);
    EXPECT_FALSE(manager.IsRegistered(&knob));
    ParametersAttributes record;
    record.mTooltipPopup = 1;
    RegisterParamTooltip(&knob, &knob, &manager, record);
    RegisterParamTooltip(&knob, &knob, &manager, record);
    EXPECT_TRUE(knob.mTooltipPopup);

    const struct
    {
        int mMode;
        bool mPopup;
        std::string mNotification;
        std::string mBubble;
    } cases[] = {
        {0, false, "Drive: 50 %", ""},
        {1, false, "Drive: How hard it drives", ""},
        {2, false, "Drive: 50 % [How hard it drives]", ""},
        {0, true, "Drive", "50 %"},
        {1, true, "Drive: How hard it drives", "50 %"},
        {2, true, "Drive: 50 % [How hard it drives]", "50 %"},
    };
    for (const auto& c : cases)
    {
        editor.mPanel.HideMessages();
        editor.mPanel.GetPopup().mText.clear();
        editor.mPanel.mShowDescription = c.mMode;
        editor.mPanel.mPopupActive = c.mPopup;
        knob.mouseEnter(uitest::EventAt(knob, 1, 1));
        EXPECT_EQ(c.mNotification, editor.mPanel.GetNotificationText()) << c.mMode << c.mPopup;
        EXPECT_TRUE(editor.mPanel.GetNotification().isVisible());
        EXPECT_EQ(c.mBubble, editor.mPanel.GetPopup().GetShownText()) << c.mMode << c.mPopup;
        knob.mouseExit(uitest::EventAt(knob, 1, 1));
        EXPECT_FALSE(editor.mPanel.GetNotification().isVisible()) << "the exit hides the line at once";
    }

    // A drag shows at the next tick, and only starts the ticks when they are not running.
    editor.mPanel.mShowDescription = 0;
    editor.mPanel.mPopupActive = false;
    knob.mouseDrag(uitest::EventAt(knob, 2, 1));
    EXPECT_EQ("", editor.mPanel.GetNotificationText()) << "a drag waits for the next tick";
    EXPECT_TRUE(manager.isTimerRunning());
    EXPECT_EQ(&knob, manager.GetCurrent());
    manager.timerCallback();
    EXPECT_EQ("Drive: 50 %", editor.mPanel.GetNotificationText());

    knob.mouseEnter(uitest::EventAt(knob, 1, 1));
    manager.onSmartComponentClicked(&knob, uitest::EventAt(knob, 1, 1));
    EXPECT_FALSE(editor.mPanel.isVisible());
    EXPECT_EQ("", editor.mPanel.GetNotificationText());
    EXPECT_EQ(nullptr, manager.GetCurrent());
    EXPECT_FALSE(manager.isTimerRunning());
}

// On a message manager with "text-popup-active", entering a registered component aims the bubble
// at it and starts the bubble's 350 ms marker; the text shows on the line and in the bubble.
TEST_F(Tooltips, TextTooltipsOnTheMessageManagerAimTheBubbleAtTheComponent)
{
    Editor editor;
    editor.mPanel.mTextPopupActive = true;
    editor.mPanel.mPopupTextColour = juce::Colour(0xff00ff00u);
    SmartComponent button{"button"};
    button.mTooltip = "Opens the file";
    button.setBounds(10, 10, 40, 20);
    editor.mRoot.addAndMakeVisible(button);
    TextTooltipManager manager(&editor.mPanel);
    manager.RegisterComponent(&button);

    button.mouseEnter(uitest::EventAt(button, 5, 5));
    EXPECT_TRUE(editor.mPanel.mPopupAllowed);
    EXPECT_EQ("Opens the file", editor.mPanel.GetNotificationText());
    EXPECT_EQ("Opens the file", editor.mPanel.GetPopup().GetShownText());
    EXPECT_EQ(button.getScreenBounds(), editor.mPanel.GetPopup().mTargetBounds);
    EXPECT_TRUE(editor.mPanel.GetPopup().isTimerRunning());
    EXPECT_EQ(TooltipComponent::kEnterMarkerMs, editor.mPanel.GetPopup().getTimerInterval());
    EXPECT_EQ(juce::Colour(0xff00ff00u), editor.mPanel.GetPopup().mTextColour);

    manager.onSmartComponentMouseExit(&button, uitest::EventAt(button, 5, 5));
    EXPECT_FALSE(editor.mPanel.GetNotification().isVisible());
    EXPECT_FALSE(editor.mPanel.GetPopup().isTimerRunning());

    // Unregistered: no bubble for it.
    SmartComponent other{"other"};
    manager.onSmartComponentMouseEnter(&other, uitest::EventAt(other, 1, 1));
    EXPECT_FALSE(editor.mPanel.mPopupAllowed);

    // A bubble display never shows a list.
    CountingTextManager bubbleManager(&mBubble);
    SmartComponent third{"third"};
    third.mTooltip = "Third";
    bubbleManager.RegisterComponent(&third);
    third.mouseEnter(uitest::EventAt(third, 1, 1));
    EXPECT_EQ(1, bubbleManager.mShown);
    EXPECT_EQ("Third", mBubble.GetShownText());
}

// ---- Through a window ----

// JUCE's GUI set up before any component is made.
struct JuceGuiFirst
{
    JuceGuiFirst() { uitest::EnsureJuceGui(); }
};

// An editor in a window of its own, with its message manager.
struct EditorWindow : JuceGuiFirst, Editor
{
    EditorWindow()
    {
        mRoot.setTopLeftPosition(300, 200);
        testsupport::ShowWithThePointerOutside(mRoot);
    }
    ~EditorWindow() { mRoot.removeFromDesktop(); }
};

// A bound button with a tooltip of its own is known to both managers, which refresh the same
// message line every 50 ms: the line keeps one text while the mouse rests on the button (its own
// words), and is the parameter manager's again on a control that only has a parameter.
TEST(TooltipDisplay, ABoundControlWithATooltipKeepsOneTextOnTheLine)
{
    if (!std::getenv("DISPLAY"))
        GTEST_SKIP() << "needs a display (the test command starts Xvfb)";
    EditorWindow editor;
    editor.mPanel.mShowDescription = 0;
    editor.mPanel.mPopupActive = false;
    editor.mPanel.mTextPopupActive = true;
    ParamTooltipManager params(&editor.mPanel);
    TextTooltipManager texts(&editor.mPanel);

    ValueKnob next(ValueKnob::ReverbTypeGenerator(), "NEXT TYPE");
    next.mTooltip = "Next reverb type";
    next.setBounds(20, 20, 120, 34);
    ValueKnob drive;
    drive.setBounds(200, 20, 40, 40);
    ParametersAttributes record;
    // As the builder does: the parameter tooltip at creation, the text tooltip once in its parent.
    for (ValueKnob* control : {&next, &drive})
    {
        RegisterParamTooltip(control, control, &params, record);
        editor.mRoot.addAndMakeVisible(*control);
    }
    texts.RegisterComponent(&next);

    testsupport::PeerEvents mouse(editor.mRoot);
    mouse.Move(next, testsupport::PeerEvents::Centre(next));
    ASSERT_EQ(params.GetCurrent(), &next);
    ASSERT_EQ(texts.GetCurrent(), &next);
    EXPECT_EQ(editor.mPanel.GetNotificationText(), "Next reverb type");
    // 600 ms of refreshes, each manager's tick in turn.
    std::vector<std::string> lines;
    for (int tick = 0; tick < 12; ++tick)
        for (juce::Timer* manager : {static_cast<juce::Timer*>(&params), static_cast<juce::Timer*>(&texts)})
        {
            manager->timerCallback();
            lines.push_back(editor.mPanel.GetNotificationText());
        }
    EXPECT_EQ(lines, std::vector<std::string>(24, "Next reverb type"));
    EXPECT_EQ(editor.mPanel.GetPopup().GetShownText(), "Next reverb type");

    mouse.Move(drive, testsupport::PeerEvents::Centre(drive));
    EXPECT_EQ(texts.GetCurrent(), nullptr);
    ASSERT_EQ(params.GetCurrent(), &drive);
    params.timerCallback();
    EXPECT_EQ(editor.mPanel.GetNotificationText(), "Drive: 50 %");

    // Back on the button, then off everything: the line goes.
    mouse.Move(next, testsupport::PeerEvents::Centre(next));
    params.timerCallback();
    EXPECT_EQ(editor.mPanel.GetNotificationText(), "Next reverb type");
    mouse.Move(editor.mRoot, {390.0f, 150.0f});
    EXPECT_FALSE(editor.mPanel.GetNotification().isVisible());
    EXPECT_EQ(params.GetCurrent(), nullptr);
    editor.mRoot.removeAllChildren();
}

// The plain bubble is a speech bubble pointing at its control, laid out round its text (a 14-pixel
// font, at most 256 pixels wide, 8 pixels around it): here, with more room on the right of the
// control than anywhere else, on its right with its arrow's tip on the control's right edge. A
// click on it while its hide is pending keeps it.
TEST(TooltipDisplay, TheBubblePointsAtItsControlAndAClickKeepsIt)
{
    if (!std::getenv("DISPLAY"))
        GTEST_SKIP() << "needs a display (the test command starts Xvfb)";
    EditorWindow editor;
    SmartComponent button("button");
    button.mTooltip = "Opens the file";
    button.setBounds(100, 80, 40, 20);
    editor.mRoot.addAndMakeVisible(button);
    uint32_t now = 1000;
    Tooltip bubble("tooltip");
    bubble.mClock = [&now] { return now; };
    juce::LookAndFeel_V4 look; // JUCE's own bubble drawing
    bubble.setLookAndFeel(&look);
    TextTooltipManager manager(&bubble);
    manager.RegisterComponent(&button);

    testsupport::PeerEvents mouse(editor.mRoot);
    mouse.Move(button, {5.0f, 5.0f});
    ASSERT_TRUE(bubble.isShowing());
    EXPECT_EQ(bubble.GetShownText(), "Opens the file");
    EXPECT_TRUE(bubble.isAlwaysOnTop());
    juce::AttributedString text;
    text.append("Opens the file", juce::Font(14.0f));
    juce::TextLayout layout;
    layout.createLayout(text, 256.0f);
    // JUCE's bubble keeps 15 pixels round its content and draws a 10-pixel arrow from it.
    const juce::Rectangle<int> target = button.getScreenBounds();
    const juce::Rectangle<int> shown = bubble.getScreenBounds();
    EXPECT_EQ(shown.getWidth(), static_cast<int>(layout.getWidth()) + 16 + 30);
    EXPECT_EQ(shown.getHeight(), static_cast<int>(layout.getHeight()) + 16 + 30);
    EXPECT_EQ(shown.getX() + 5, target.getRight()) << "the arrow's tip on the control's right edge";
    EXPECT_NEAR(shown.getCentreY(), target.getCentreY(), 1);
    // The picture: the box, and the arrow between it and the control.
    const juce::Image picture = bubble.createComponentSnapshot(bubble.getLocalBounds());
    const juce::Colour fill = bubble.findColour(juce::BubbleComponent::backgroundColourId);
    const int middle = shown.getHeight() / 2;
    // In the box's padding (15 pixels round the content, then 8 round the text).
    EXPECT_TRUE(uitest::Near(picture.getPixelAt(18, middle), fill.withAlpha(1.0f), 8)) << "the box";
    EXPECT_GT(picture.getPixelAt(10, middle).getAlpha(), 0) << "the arrow";
    EXPECT_EQ(picture.getPixelAt(10, 6).getAlpha(), 0) << "beside the arrow";
    EXPECT_EQ(picture.getPixelAt(10, shown.getHeight() - 6).getAlpha(), 0) << "beside the arrow";

    mouse.Move(editor.mRoot, {390.0f, 190.0f});
    ASSERT_EQ(now + 50, bubble.GetHideDeadline());
    testsupport::PeerEvents onBubble(bubble); // the bubble's own window
    onBubble.Click(bubble, {30.0f, static_cast<float>(middle)});
    EXPECT_EQ(0u, bubble.GetHideDeadline());
    now += 1000;
    bubble.Check();
    EXPECT_TRUE(bubble.isVisible());
    EXPECT_FALSE(bubble.IsFading());
    bubble.setLookAndFeel(nullptr);
    editor.mRoot.removeAllChildren();
}

} // namespace
