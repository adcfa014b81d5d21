/*
 * Exercises the visibility, mouse, slot and signal behaviour of SmartComponent, its display
 * look-ups and the Tooltip bubble. A Recorder collects signals and a Listener collects callbacks,
 * both as short strings, so a test can compare a whole sequence in order, and CallSlot reaches a
 * slot by its name. The SmartComponentTest cases pass hand-made mouse events straight to the
 * component's handlers. Some DeclarativeUIDisplay cases send events through a window peer instead,
 * and these are skipped without a display. A listener must either outlive its component or be
 * removed from it first.
 */
#include "DeclarativeUI/IViewControlled.h"
#include "DeclarativeUI/SignalConnector.h"
#include "DeclarativeUI/SmartComponent.h"
#include "DeclarativeUI/TooltipManager.h"
#include "LogCapture.h"
#include "NorvaneImageManager.h"
#include "PeerEvents.h"
#include "UITestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <stdexcept>

using namespace Norvane::JuceNorvaneLib;
using namespace Norvane::JuceNorvaneLib::DeclarativeUI;

namespace {

// Listens to the component signals of these tests.
struct Recorder : uitest::SignalRecorder
{
    // The three lists sort the names by what the signal carries: nothing, an int or a string. The
    // value shows in the recorded text, as in VisibilityChanged(1) or MouseDown(ok).
    Recorder()
        : SignalRecorder({"IsVisible", "IsNotVisible", "SwitchToVisible", "SwitchToNotVisible", "MouseDownVoid",
                          "MouseUpVoid", "MouseDoubleClickVoid", "TextChangedVoid"},
                         {"VisibilityChanged", "MouseHover", "HeightChanged", "WidthChanged", "ComponentDraggedY"},
                         {"MouseDown", "TextChanged"})
    {
    }
};

// Writes down each callback as a short text in the order of arrival. The two flags make it refuse
// a visibility change or throw from a click.
struct Listener : ISmartComponentListener
{
    explicit Listener(std::string inName = "listener") : ISmartComponentListener(std::move(inName)) {}
    std::vector<std::string> mEvents;
    bool mAllowVisibility = true;
    bool mThrowOnClick = false;

    void onSmartComponentClicked(SmartComponent*, const juce::MouseEvent&) override
    {
        mEvents.push_back("clicked");
        if (mThrowOnClick)
            throw std::runtime_error("listener failed");
    }
    void onSmartComponentMouseDown(SmartComponent*, const juce::MouseEvent&) override { mEvents.push_back("down"); }
    void onSmartComponentMouseUp(SmartComponent*, const juce::MouseEvent&) override { mEvents.push_back("up"); }
    void onSmartComponentMouseEnter(SmartComponent*, const juce::MouseEvent&) override { mEvents.push_back("enter"); }
    void onSmartComponentMouseExit(SmartComponent*, const juce::MouseEvent&) override { mEvents.push_back("exit"); }
    void onSmartComponentDoubleClicked(SmartComponent*, const juce::MouseEvent&) override { mEvents.push_back("double"); }
    void onSmartComponentMouseMove(SmartComponent*, const juce::MouseEvent&) override { mEvents.push_back("move"); }
    void onSmartComponentMouseDrag(SmartComponent*, const juce::MouseEvent&) override { mEvents.push_back("drag"); }
    bool canSmartComponentChangeVisibility(SmartComponent*, bool inVisible) override
    {
        mEvents.push_back(std::string("can ") + (inVisible ? "1" : "0"));
        return mAllowVisibility;
    }
    void onSmartComponentVisibilityChanged(SmartComponent* inComponent, bool inShowing) override
    {
        // The name is part of the text because one listener may serve several components, as when
        // a parent is hidden together with its children.
        mEvents.push_back(inComponent->getName().toStdString() + " showing " + (inShowing ? "1" : "0"));
    }
    void onSmartComponentDeleted(SmartComponent*) override { mEvents.push_back("deleted"); }
};

using uitest::EventAt;

// Fetches the slot by name and calls it. The any_cast needs the exact function type the slot was
// registered with, or it throws. ASSERT_TRUE leaves just this helper, so the calling test goes on
// after a failure.
void CallSlot(SmartComponent& inComponent, const std::string& inName)
{
    SignalSlotEntry entry;
    ASSERT_TRUE(inComponent.GetSlot(inName, entry));
    boost::any_cast<std::function<void()>>(entry.mValue)();
}

template <typename Argument>
void CallSlot(SmartComponent& inComponent, const std::string& inName, const Argument& inValue)
{
    SignalSlotEntry entry;
    ASSERT_TRUE(inComponent.GetSlot(inName, entry));
    // The branch is settled at compile time: an int can't be passed to a function that takes a
    // string, so a plain if would not compile. An argument that is not an int is treated as text.
    if constexpr (std::is_same_v<Argument, int>)
        boost::any_cast<std::function<void(int)>>(entry.mValue)(inValue);
    else
        boost::any_cast<std::function<void(const std::string&)>>(entry.mValue)(inValue);
}

class SmartComponentTest : public ::testing::Test
{
protected:
    void SetUp() override { uitest::EnsureJuceGui(); }
};

} // namespace

TEST_F(SmartComponentTest, OpenOrCloseVoidTogglesWithItsSignalsInOrder)
{
    SmartComponent component("panel");
    Recorder recorder;
    recorder.Listen(component, {"IsVisible", "IsNotVisible", "VisibilityChanged", "SwitchToVisible", "SwitchToNotVisible"});
    // Starts from a known hidden state and drops the signals of getting there, so the first toggle
    // has to open.
    component.Close("");
    recorder.mEvents.clear();

    CallSlot(component, "OpenOrCloseVoid");
    EXPECT_TRUE(component.isVisible());
    EXPECT_EQ((std::vector<std::string>{"IsVisible", "VisibilityChanged(1)", "SwitchToVisible"}), recorder.mEvents);

    recorder.mEvents.clear();
    CallSlot(component, "OpenOrCloseVoid");
    EXPECT_FALSE(component.isVisible());
    EXPECT_EQ((std::vector<std::string>{"IsNotVisible", "VisibilityChanged(0)", "SwitchToNotVisible"}),
              recorder.mEvents);

    // Already visible: no switch.
    component.Open("");
    recorder.mEvents.clear();
    component.Open("");
    // IsVisible and VisibilityChanged are sent again by a repeated Open; the Switch signal is left
    // out when nothing changes.
    EXPECT_EQ((std::vector<std::string>{"IsVisible", "VisibilityChanged(1)"}), recorder.mEvents);
}

TEST_F(SmartComponentTest, VetoKeepsTheComponentHiddenButOpenStillSignals)
{
    SmartComponent component("panel");
    component.Close("");
    Recorder recorder;
    recorder.Listen(component, {"IsVisible", "VisibilityChanged", "SwitchToVisible"});
    Listener allowing("a");
    Listener vetoing("b");
    vetoing.mAllowVisibility = false;
    component.AddListener(&allowing);
    component.AddListener(&vetoing);

    // The refusal keeps isVisible false, but the wish is stored in mRequestedVisibility and the
    // signals go out as for a real opening. Code that follows these signals must not take them as
    // proof that the component shows.
    CallSlot(component, "OpenOrCloseVoid");
    EXPECT_FALSE(component.isVisible());
    EXPECT_TRUE(component.mRequestedVisibility);
    EXPECT_EQ(std::vector<std::string>{"can 1"}, allowing.mEvents); // both are asked
    EXPECT_EQ(std::vector<std::string>{"can 1"}, vetoing.mEvents);
    EXPECT_EQ((std::vector<std::string>{"IsVisible", "VisibilityChanged(1)", "SwitchToVisible"}), recorder.mEvents);
    // The listeners are declared after the component and so die first, while its destructor still
    // tells the listeners it holds about the deletion. They have to be removed by then.
    component.RemoveListener(&allowing);
    component.RemoveListener(&vetoing);
}

TEST_F(SmartComponentTest, BuiltInSlotsAndSignalsAreMadeOnceOnDemand)
{
    LogCapture log("internal warning\n");
    SmartComponent component("label");
    SignalSlotEntry entry;
    EXPECT_FALSE(component.HasSignal("TextChanged"));
    // The first GetSignal creates and registers the signal, which is why HasSignal was false
    // before; the second must find it instead of registering it again.
    ASSERT_TRUE(component.GetSignal("TextChanged", entry));
    ASSERT_TRUE(component.GetSignal("TextChanged", entry));
    EXPECT_TRUE(log.mMessages.empty()); // registered once, no second-registration warning
    EXPECT_EQ(e_void_string, entry.mType);

    CallSlot(component, "SetDisabled", 1);
    EXPECT_FALSE(component.isEnabled());
    CallSlot(component, "SetDisabled", 0);
    EXPECT_TRUE(component.isEnabled());

    CallSlot(component, "SetTextUpperCase", std::string("abc"));
    EXPECT_EQ("ABC", component.GetText());

    // The enabled colour also becomes the disabled one when that is unset.
    component.SetTextColour(juce::Colours::orange);
    component.setEnabled(false);
    EXPECT_EQ(juce::Colours::orange, component.mTextColour);
    // The component is disabled at this point, so the new colour shows at once. Enabling brings
    // the orange back: mTextColour holds the colour in use, and the enabled and disabled ones are
    // remembered separately.
    CallSlot(component, "SetTextDisableColor", std::string("FF00FF00"));
    EXPECT_EQ(juce::Colour(0xff00ff00), component.mTextColour);
    component.setEnabled(true);
    EXPECT_EQ(juce::Colours::orange, component.mTextColour);

    // This name can't be made on demand as a built-in one can, so the call returns false and
    // leaves a warning.
    EXPECT_FALSE(component.GetSlot("NoSuchSlot", entry));
    EXPECT_TRUE(HasMessage(log, "this slot has not been created: NoSuchSlot"));
}

TEST_F(SmartComponentTest, UnknownNamesGoToTheViewController)
{
    // IViewControlled takes a generator; this one gives null controllers, since the test is about
    // names alone.
    struct NoControllers : IParameterControllerGenerator
    {
        std::unique_ptr<Norvane::JuceNorvaneLib::IParameterController> CreateParameterController(
            int32_t, SmartComponent*, IViewControlled*) override
        {
            return nullptr;
        }
        void SetControllerParamId(Norvane::JuceNorvaneLib::IParameterController*, int32_t) override {}
    } generator;
    struct Binding : IViewControlled
    {
        explicit Binding(IParameterControllerGenerator* inGenerator) : IViewControlled(inGenerator, 1, nullptr) {}
        void UpdateViewFromModel(int32_t) override {}
        SignalVoid mSignal;
        bool RegisterSignal(SmartComponent* inComponent, const std::string& inName) override
        {
            // Returning true says that the name is now registered. The signal itself stays a
            // member of the binding, and the component receives a pointer to it.
            if (inName != "ValueChanged")
                return false;
            inComponent->RegisterSignal(inName, &mSignal);
            return true;
        }
        bool RegisterSlot(SmartComponent*, const std::string&) override { return false; }
    };
    SmartComponent component("knob");
    Binding binding(&generator);
    component.SetViewController(&binding);
    SignalSlotEntry entry;
    // ValueChanged is not built in, so the component turns to its view controller. Signals and
    // slots are asked for separately: the same name succeeds as a signal and fails as a slot.
    EXPECT_TRUE(component.GetSignal("ValueChanged", entry));
    EXPECT_FALSE(component.GetSlot("ValueChanged", entry));
}

TEST_F(SmartComponentTest, MouseDownOnADisabledChildLogsAndSignalsButSendsNothing)
{
    LogCapture log("gui_event info\n");
    // The listener outlives the components: they tell it when they go.
    Listener listener;
    SmartComponent panel("panel");
    panel.setBounds(0, 0, 300, 200);
    auto* ok = new SmartComponent("ok");
    ok->setBounds(20, 30, 10, 20);
    panel.RegisterChild(ok);
    Recorder recorder;
    recorder.Listen(*ok, {"MouseDown", "MouseDownVoid", "MouseUpVoid"});
    ok->AddListener(&listener);
    ok->SetURL("https://example.invalid/never-opened");
    ok->setEnabled(false);

    // A disabled component still logs and emits its signals, but the listener hears neither the
    // press nor the release.
    ok->mouseDown(EventAt(*ok, 3, 4));
    ok->mouseUp(EventAt(*ok, 3, 4));
    EXPECT_EQ((std::vector<std::string>{"MouseDown(ok)", "MouseDownVoid", "MouseUpVoid"}), recorder.mEvents);
    EXPECT_TRUE(listener.mEvents.empty());
    ASSERT_EQ(2u, log.mMessages.size());
    // The position is in the component's own coordinates and is followed by its size, 10 by 20;
    // then come the parent's name and size.
    EXPECT_EQ("Down Component ok (x:3,y:4)(w:10,h:20) Parent panel (w:300,h:200) on component ok", log.mMessages[0]);
    EXPECT_EQ("Up Component ok (x:3,y:4)(w:10,h:20) Parent panel (w:300,h:200) on component ok", log.mMessages[1]);

    // Enter, exit and double-click reach listeners of disabled components.
    ok->mouseEnter(EventAt(*ok, 1, 1));
    ok->mouseExit(EventAt(*ok, 1, 1));
    ok->mouseDoubleClick(EventAt(*ok, 1, 1));
    EXPECT_EQ((std::vector<std::string>{"enter", "exit", "double"}), listener.mEvents);
    EXPECT_EQ("Double Click Component ok (x:1,y:1)(w:10,h:20) Parent panel (w:300,h:200) on component ok",
              log.mMessages.back());

    // Without a parent there is no parent part.
    SmartComponent alone("alone");
    alone.setBounds(0, 0, 5, 5);
    alone.mouseMove(EventAt(alone, 2, 2));
    EXPECT_EQ("Move Component alone (x:2,y:2)(w:5,h:5) on component alone", log.mMessages.back());
}

TEST_F(SmartComponentTest, ClickRuleGivesExactlyOneClickPerPress)
{
    SmartComponent button("button");
    button.setBounds(0, 0, 10, 10);
    Listener listener;
    button.AddListener(&listener);
    button.AddListener(&listener); // kept once

    // With the flag set the click comes before the down callback, and the release adds no second
    // one. With it cleared the click comes between down and up. The release is at (1, 1), inside
    // the 10 by 10 button, as a click on release requires.
    button.mClickOnMouseDown = true;
    button.mouseDown(EventAt(button, 1, 1));
    button.mouseUp(EventAt(button, 1, 1));
    EXPECT_EQ((std::vector<std::string>{"clicked", "down", "up"}), listener.mEvents);

    listener.mEvents.clear();
    button.mClickOnMouseDown = false;
    button.mouseDown(EventAt(button, 1, 1));
    button.mouseUp(EventAt(button, 1, 1));
    EXPECT_EQ((std::vector<std::string>{"down", "clicked", "up"}), listener.mEvents);

    LogCapture log("gui debug\n");
    Listener never("never");
    // Removing a listener that was not added is harmless and logs nothing, while a real removal
    // logs the component's and the listener's names.
    button.RemoveListener(&never);
    EXPECT_TRUE(log.mMessages.empty());
    button.RemoveListener(&listener);
    EXPECT_EQ("Remove Listeners for widget button : listener", log.mMessages.back());
}

TEST_F(SmartComponentTest, ExceptionsOfListenersAndSlotsStayInsideTheCallback)
{
    LogCapture log("gui error\n");
    SmartComponent button("button");
    button.setBounds(0, 0, 10, 10);
    Listener listener;
    listener.mThrowOnClick = true;
    button.mClickOnMouseDown = true;
    button.AddListener(&listener);
    // The listener's exception must not leave the handler, because in normal use JUCE's event
    // dispatch is the caller. It is caught and logged with the names of the handler and the
    // component.
    EXPECT_NO_THROW(button.mouseDown(EventAt(button, 1, 1)));
    EXPECT_TRUE(HasMessage(log, "Exception in mouseDown of component button: listener failed"));
    button.RemoveListener(&listener);

    // A slot connected to the resize signal throws while JUCE resizes the component.
    struct Throwing : Slots
    {
        Throwing() { RegisterSlot("boom", std::function<void(int)>([](int) { throw std::logic_error("slot failed"); })); }
    } throwing;
    ASSERT_TRUE(SignalConnector(&button, &throwing).Connect("HeightChanged", "boom"));
    // Growing from 10 to 20 high emits HeightChanged from inside resized, so the slot's exception
    // surfaces there and is logged under that name.
    EXPECT_NO_THROW(button.setSize(20, 20));
    EXPECT_TRUE(HasMessage(log, "Exception in resized of component button: slot failed"));
}

TEST_F(SmartComponentTest, DeletionIsToldToListenersAndEndsConnectionsToItsSlots)
{
    SmartComponent source("source");
    Listener listener;
    {
        // The inner block ends the target's life while the source and the listener live on, which
        // the checks after it depend on.
        auto target = std::make_unique<SmartComponent>("target");
        target->AddListener(&listener);
        ASSERT_TRUE(SignalConnector(&source, target.get()).Connect("TextChanged", "SetText"));
        source.SetDisplayedText("one");
        EXPECT_EQ("one", target->GetText());
    }
    EXPECT_EQ(std::vector<std::string>{"deleted"}, listener.mEvents);
    EXPECT_NO_THROW(source.SetDisplayedText("two")); // the target is gone: nothing is called
}

TEST_F(SmartComponentTest, HidingAParentNotifiesOnlyItsVisibleChildren)
{
    SmartComponent parent("parent");
    parent.setBounds(0, 0, 100, 100);
    auto* shown = new SmartComponent("shown");
    auto* hidden = new SmartComponent("hidden");
    parent.RegisterChild(shown);
    parent.RegisterChild(hidden);
    // Closed before the parent is hidden, so the parent must pass over it and no text with this
    // name is expected.
    hidden->Close("");
    Listener listener;
    parent.AddListener(&listener);
    shown->AddListener(&listener);
    hidden->AddListener(&listener);
    listener.mEvents.clear();
    // The parent alone is asked for permission. Its visible child is told of the outcome after the
    // parent, without a question of its own.
    parent.setVisible(false);
    EXPECT_EQ((std::vector<std::string>{"can 0", "parent showing 0", "shown showing 0"}), listener.mEvents);
    parent.RemoveListener(&listener);
    shown->RemoveListener(&listener);
    hidden->RemoveListener(&listener);
}

// Display look-ups answer with or without a display; run headless and under Xvfb by CTest.
TEST(DeclarativeUIDisplay, LookUpsWorkWithAndWithoutADisplay)
{
    uitest::EnsureJuceGui();
    SmartComponent root("root");
    root.setBounds(0, 0, 400, 300);
    auto* child = new SmartComponent("child");
    child->setBounds(0, 100, 50, 50);
    root.RegisterChild(child);
    // Without a display the room is measured to the bottom of the root: a height of 300 less the
    // child's top at 100 gives 200. With a display the answer depends on the screen, so just a
    // positive value is required.
    const int maxHeight = child->GetMaxHeightOnScreen();
    EXPECT_GT(maxHeight, 0);
    if (GetDisplayUserArea({0, 0}).isEmpty())
        EXPECT_EQ(200, maxHeight);
    EXPECT_GE(GetDisplayScale({0, 0}), 1.0f);
    const juce::Image snapshot = root.CreateSnapshot();
    // The snapshot may be scaled up for the display, so its width is at least the root's 400 and
    // not necessarily equal to it.
    EXPECT_GE(snapshot.getWidth(), 400);
}

TEST_F(SmartComponentTest, SimulatedMouseDownAndDragsEvenWhenDisabled)
{
    LogCapture log("gui_event info\n");
    SmartComponent component("pad");
    component.setBounds(0, 0, 8, 8);
    Recorder recorder;
    recorder.Listen(component, {"MouseDownVoid", "ComponentDraggedY"});
    Listener listener;
    component.AddListener(&listener);
    // The simulated press acts at (0, 0) and gives the same kind of log line, signal and listener
    // call as a mouse event.
    CallSlot(component, "SimulateMouseDown");
    EXPECT_EQ("Down Component pad (x:0,y:0)(w:8,h:8) on component pad", log.mMessages.back());
    component.mouseDrag(EventAt(component, 2, 6));
    // From here the two routes part: the drag signal still carries the event's y, now 7, while the
    // listener gets no second drag.
    component.setEnabled(false);
    component.mouseDrag(EventAt(component, 2, 7));
    EXPECT_EQ((std::vector<std::string>{"MouseDownVoid", "ComponentDraggedY(6)", "ComponentDraggedY(7)"}),
              recorder.mEvents);
    EXPECT_EQ((std::vector<std::string>{"down", "drag"}), listener.mEvents);
    component.RemoveListener(&listener);
}

TEST_F(SmartComponentTest, ColourBorderSizeAndFontSlotsChangeTheFace)
{
    SmartComponent component("face");
    component.setBounds(5, 6, 40, 20);
    component.mBorderThickness = 0.05f;
    CallSlot(component, "SetTextColor", std::string("FF00FF00"));
    EXPECT_EQ(juce::Colour(0xff00ff00u), component.mTextColour);
    // Text that does not start with a hex digit gives 0x00ffffff, a fully transparent white, and
    // does not keep the old colour. The nine digits tried further down make a 33-bit number and
    // end in the same fallback.
    CallSlot(component, "SetTextColor", std::string("no digit"));
    EXPECT_EQ(juce::Colour(0x00ffffffu), component.mTextColour);
    // A 0x prefix is accepted here and leading blanks in the next call; the eight digits are
    // alpha, red, green and blue.
    CallSlot(component, "SetBackgroundColor", std::string("0xff0000ff"));
    EXPECT_EQ(juce::Colours::blue, component.mBgColour);
    CallSlot(component, "SetForegroundColor", std::string("  80ff0000"));
    EXPECT_EQ(juce::Colour(0x80ff0000u), component.mForegroundColour);
    CallSlot(component, "SetBorderColor", std::string("ff000000"));
    CallSlot(component, "DisplayBorder", 1);
    EXPECT_TRUE(component.mBorder);
    CallSlot(component, "DisplayBorder", 0);
    EXPECT_FALSE(component.mBorder);
    EXPECT_EQ(juce::Colours::black, component.mBorderColour);
    EXPECT_EQ(0.05f, component.mBorderThickness);
    EXPECT_EQ(juce::Colour(0x00ffffffu), HexStringToColour("1ffffffff")); // more than 32 bits

    // Both slots keep the position and the other side: 40 by 20 becomes 40 by 30, then 50 by 30,
    // still at (5, 6).
    CallSlot(component, "SetHeight", 30);
    CallSlot(component, "SetWidth", 50);
    EXPECT_EQ(juce::Rectangle<int>(5, 6, 50, 30), component.getBounds());
    CallSlot(component, "SetUnderlined", 1);
    EXPECT_TRUE(component.GetFont().isUnderlined());
    CallSlot(component, "SetInterceptMouseClick", 0);
    bool self = true, children = true;
    component.getInterceptsMouseClicks(self, children);
    EXPECT_FALSE(self || children);
    CallSlot(component, "SetDisabledVoid");
    EXPECT_FALSE(component.isEnabled());
    CallSlot(component, "SetEnabled", 1);
    EXPECT_TRUE(component.isEnabled());
}

TEST_F(SmartComponentTest, SetSkinShowsTheImagesOfTheNewSkin)
{
    const std::string folder = uitest::FixtureFolder();
    for (const auto& [skin, colour] : {std::pair<const char*, juce::Colour>{"dark", juce::Colours::red},
                                       std::pair<const char*, juce::Colour>{"light", juce::Colours::lime}})
    {
        juce::Image image(juce::Image::ARGB, 10, 10, true);
        image.clear(image.getBounds(), colour);
        juce::File file(folder + "skin_" + skin + ".png");
        // FileOutputStream appends to an existing file, so a picture left by an earlier run has to
        // go first. The stream is closed at the end of the loop body, before the image is loaded.
        file.deleteFile();
        juce::FileOutputStream stream(file);
        juce::PNGImageFormat().writeImageToStream(image, stream);
    }
    auto* images = NorvaneImageManager::GetInstance();
    images->SetSkin("dark");
    SmartComponent component("skinned");
    component.setBounds(0, 0, 10, 10);
    // The __SKIN__ part is replaced by the current skin, so with dark the name becomes
    // skin_dark.png. The skin is set beforehand so that AddImage finds that file.
    ASSERT_TRUE(component.AddImage("bg-image", "skin___SKIN__.png", true));
    EXPECT_TRUE(uitest::Near(juce::Colours::red, uitest::Probe(component, 5, 5)));
    // Changing the skin through one component also changes the manager's, and the image already
    // added under the key follows to skin_light.png.
    CallSlot(component, "SetSkin", std::string("light"));
    EXPECT_EQ("light", images->GetSkin());
    EXPECT_TRUE(uitest::Near(juce::Colours::lime, uitest::Probe(component, 5, 5)));
    images->SetSkin("");
}

// The plain tooltip bubble of a lone control, which no editor holds, shows as a window of its own
// when there is a display; with none it is laid out without one.
TEST(DeclarativeUIDisplay, TheTooltipBubbleOfALoneControlIsAWindowOfItsOwn)
{
    uitest::EnsureJuceGui();
    // Decided at run time so that the test also holds on a headless machine: the bubble is visible
    // either way, but being on the desktop and showing depend on a display.
    const bool display = juce::Desktop::getInstance().getDisplays().getPrimaryDisplay() != nullptr;
    SmartComponent button("button");
    button.setBounds(40, 40, 60, 20);
    Tooltip bubble("tooltip");
    bubble.ShowTip(&button, "Opens the file");
    EXPECT_TRUE(bubble.isVisible());
    EXPECT_EQ(bubble.isOnDesktop(), display);
    EXPECT_EQ(bubble.isShowing(), display);
    if (display)
    {
        EXPECT_TRUE(bubble.isAlwaysOnTop());
        // Below the wide control, where the screen leaves most room: the arrow's tip (5 pixels in
        // from the bubble's edge) on the control's bottom edge.
        EXPECT_EQ(bubble.getScreenBounds().getY() + 5, button.getScreenBounds().getBottom());
        EXPECT_NEAR(bubble.getScreenBounds().getCentreX(), button.getScreenBounds().getCentreX(), 1);
    }
}

// In an editor the bubble is drawn by the editor: it stays inside the editor's bounds even for a
// control in the editor's bottom-right corner (the screen below would have room), and its rounded
// corners show the editor beneath, not black.
TEST(DeclarativeUIDisplay, TheTooltipBubbleStaysInsideTheEditorWithTransparentCorners)
{
    if (!std::getenv("DISPLAY"))
        GTEST_SKIP() << "needs a display (the test command starts Xvfb)";
    uitest::CreateWindowManagerAtoms();
    uitest::EnsureJuceGui();
    // Painted in plain red, so red at a corner of the bubble means that the editor shows through.
    struct Editor : juce::Component
    {
        void paint(juce::Graphics& g) override { g.fillAll(juce::Colours::red); }
    } editor;
    editor.setBounds(100, 100, 400, 300);
    editor.setOpaque(true);
    testsupport::ShowWithThePointerOutside(editor);
    SmartComponent button("button");
    // Ends at x = 390 and y = 290 in an editor of 400 by 300, which leaves 10 pixels to the right
    // and 10 beneath.
    button.setBounds(330, 270, 60, 20);
    editor.addAndMakeVisible(button);
    {
        Tooltip bubble("tooltip");
        bubble.ShowTip(&button, "Opens the file");
        ASSERT_TRUE(bubble.isShowing());
        EXPECT_TRUE(editor.getScreenBounds().contains(bubble.getScreenBounds()))
            << bubble.getScreenBounds().toString();
        // Brought into the editor's coordinates, which are also those of the snapshot at scale 1.
        // A rectangle's bottom right lies just past its last pixel, hence the step back by (1, 1)
        // for that corner.
        const juce::Rectangle<int> area = editor.getLocalArea(&bubble, bubble.getLocalBounds());
        const juce::Image image = editor.createComponentSnapshot(editor.getLocalBounds(), true, 1.0f);
        if (const char* folder = std::getenv("BRISQUEL_TEST_PICTURES"))
        {
            juce::FileOutputStream stream(juce::File(folder).getChildFile("tooltip-bubble.png"));
            juce::PNGImageFormat().writeImageToStream(image, stream);
        }
        // A corner of the bubble's box shows the editor; its middle shows the bubble.
        for (const juce::Point<int> corner : {area.getTopLeft(), area.getBottomRight() - juce::Point<int>(1, 1)})
            EXPECT_TRUE(uitest::Near(image.getPixelAt(corner.x, corner.y), juce::Colours::red))
                << image.getPixelAt(corner.x, corner.y).toString();
        const juce::Point<int> middle = area.getCentre();
        EXPECT_FALSE(uitest::Near(image.getPixelAt(middle.x, middle.y), juce::Colours::red, 40));
    }
    editor.removeFromDesktop();
}

// A widget under the mouse paints hovered from what the last mouse event told, without asking the
// X server where the pointer is (a round trip at each paint); while a button is held the pointer's
// live position still decides. The server's pointer is parked away from the widget, so the live
// position and the last event disagree.
TEST(DeclarativeUIDisplay, HoverFollowsTheMouseEventsAndTheLivePointerOnlyWhileDragging)
{
    if (!std::getenv("DISPLAY"))
        GTEST_SKIP() << "needs a display (the test command starts Xvfb)";
    uitest::CreateWindowManagerAtoms();
    uitest::EnsureJuceGui();
    SmartComponent widget("widget");
    widget.setBounds(300, 300, 100, 100);
    widget.addToDesktop(0);
    widget.setVisible(true);
    juce::ComponentPeer* peer = widget.getPeer();
    ASSERT_NE(peer, nullptr);
    // Parks the server's pointer outside the widget, which spans 300 to 400 both ways. The events
    // below go straight to the peer and do not move it.
    juce::Desktop::setMousePosition({5, 5});
    const auto send = [&](juce::Point<float> inAt, juce::ModifierKeys inButtons) {
        peer->handleMouseEvent(juce::MouseInputSource::InputSourceType::mouse, inAt, inButtons, 0.0f, 0.0f,
                               juce::Time::currentTimeMillis());
    };
    struct Step
    {
        const char* mWhat;
        juce::Point<float> mAt;
        juce::ModifierKeys mButtons;
        bool mHovered;
    };
    const juce::ModifierKeys left(juce::ModifierKeys::leftButtonModifier);
    const Step steps[] = {
        {"moved over it", {50.0f, 50.0f}, {}, true},
        {"pressed on it, the pointer elsewhere", {50.0f, 50.0f}, left, false},
        {"released", {50.0f, 50.0f}, {}, true},
    };
    // The three events use the same point, (50, 50) inside the widget, and differ in the button
    // state. While the left button is held, the live position (5, 5) decides and the hover ends;
    // the release brings it back. The order matters, since a release needs the press before it.
    for (const Step& step : steps)
    {
        send(step.mAt, step.mButtons);
        EXPECT_EQ(widget.IsHovered(), step.mHovered) << step.mWhat;
        EXPECT_EQ(SmartComponent::IsPointerOver(widget, false), step.mHovered) << step.mWhat;
    }
    widget.removeFromDesktop();
}

// A click is a press and a release on the same component: JUCE hands the release to the pressed
// component wherever the pointer went, so a release outside its bounds, or where its hit test says
// no, reports no click (the release itself is still told).
TEST(DeclarativeUIDisplay, PlainComponentReportsAClickOnlyForAReleaseInsideIt)
{
    if (!std::getenv("DISPLAY"))
        GTEST_SKIP() << "needs a display (the test command starts Xvfb)";
    uitest::CreateWindowManagerAtoms();
    uitest::EnsureJuceGui();
    // Takes the mouse on its left half only.
    struct LeftHalf : SmartComponent
    {
        using SmartComponent::SmartComponent;
        // With a width of 100, x below 50 is accepted. A release at x = 80 is within the bounds
        // but refused here, so the case table can tell the hit test from the bounds check.
        bool hitTest(int inX, int) override { return inX < getWidth() / 2; }
    };
    SmartComponent window("window");
    window.setBounds(300, 300, 300, 200);
    LeftHalf label("label");
    label.setBounds(20, 20, 100, 40);
    window.addAndMakeVisible(label);
    window.addToDesktop(0);
    window.setVisible(true);
    ASSERT_NE(window.getPeer(), nullptr);
    Listener listener;
    label.AddListener(&listener);
    testsupport::PeerEvents mouse(window);
    struct Case
    {
        const char* mWhat;
        juce::Point<float> mReleaseAt; // in the label's coordinates
        bool mClicked;
    };
    const Case cases[] = {
        {"released where it was pressed", {20.0f, 20.0f}, true},
        {"released elsewhere on its half", {40.0f, 30.0f}, true},
        {"released outside it", {200.0f, 100.0f}, false},
        {"released on the half its hit test refuses", {80.0f, 20.0f}, false},
    };
    for (const Case& c : cases)
    {
        listener.mEvents.clear();
        mouse.DragFromTo(label, {20.0f, 20.0f}, c.mReleaseAt, 4);
        mouse.Pause();
        // Counts single words instead of comparing the whole list, because a drag through the peer
        // also produces other callbacks, whose number does not matter here.
        const auto count = [&](const char* inWhat) {
            return std::count(listener.mEvents.begin(), listener.mEvents.end(), inWhat);
        };
        EXPECT_EQ(count("clicked"), c.mClicked ? 1 : 0) << c.mWhat;
        // The release goes to the pressed component in all four cases, so up is told once even
        // where no click follows.
        EXPECT_EQ(count("up"), 1) << c.mWhat;
    }
    label.RemoveListener(&listener);
    window.removeFromDesktop();
}
