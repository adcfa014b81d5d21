// Tabbed groups: pages switched by toggle buttons, bound to a parameter, resizing a frame, sliding.
#include "CException.h"
#include "FactoryTestSupport.h"
#include "GUIActions/LayoutActions.h"
#include "LayoutTestSupport.h"
#include "LogCapture.h"
#include "widgets/Button.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace ui = Norvane::JuceNorvaneLib;
namespace DUI = Norvane::JuceNorvaneLib::DeclarativeUI;
using layouttest::CallSlot;

namespace {

// Three pages "Page0".."Page2" (200 x 100 + 10 x i) with their buttons "Tab0".."Tab2" under a root.
struct Tabs
{
    // The comma operator runs EnsureJuceGui before mRoot is constructed, since a component built
    // in the initialiser list would otherwise exist before JUCE's GUI is ready.
    Tabs(int inCount = 3) : mRoot((uitest::EnsureJuceGui(), "root"))
    {
        mRoot.setBounds(0, 0, 400, 300);
        for (int i = 0; i < inCount; ++i)
        {
            // Each page gets its own height (100, 110, 120 for three), so a test that sizes a
            // frame from a page can tell which page was used.
            mPages.push_back(layouttest::AddChild(mRoot, "Page" + std::to_string(i), 200, 100 + 10 * i));
            // The button is handed to mRoot through RegisterChild; mButtons keeps a plain pointer
            // at the same index as its page, and Fill and Click rely on that pairing.
            auto* button = new ui::Button("Tab" + std::to_string(i));
            mRoot.RegisterChild(button);
            mButtons.push_back(button);
        }
    }
    // A template, so that the plain, parameter-bound and sliding groups are filled the same way.
    // The null third argument means no tab has an off page.
    template <typename Group>
    void Fill(Group& ioGroup)
    {
        for (size_t i = 0; i < mPages.size(); ++i)
            ioGroup.AddTab(mButtons[i], mPages[i], nullptr);
    }
    // Which pages are open, as "010".
    std::string Open() const
    {
        std::string result;
        for (auto* page : mPages)
            result += page->isVisible() ? '1' : '0';
        return result;
    }
    // The toggle states in the same form as Open(), so comparing both strings shows whether
    // buttons and pages agree.
    std::string On() const
    {
        std::string result;
        for (auto* button : mButtons)
            result += button->GetToggleState() ? '1' : '0';
        return result;
    }
    // A click: the button toggles itself, then tells its listeners.
    void Click(ui::TabbedGroup& ioGroup, int inIndex)
    {
        ui::Button& button = *mButtons[static_cast<size_t>(inIndex)];
        // The state is flipped before the group is told, so a click on the open tab reaches the
        // group with that button already off.
        button.SetToggleState(!button.GetToggleState());
        ioGroup.onSmartComponentClicked(&button, uitest::EventAt(button, 1, 1));
    }

    DUI::SmartComponent mRoot;
    std::vector<DUI::SmartComponent*> mPages;
    std::vector<ui::Button*> mButtons;
};

// Runs inWork and returns the exception's message without its trailing "(Norvane::" part. If that
// marker is absent, rfind gives npos and the whole text is returned. Exceptions of other types
// pass through and fail the test.
std::string ErrorOf(const std::function<void()>& inWork)
{
    try
    {
        inWork();
    }
    catch (const Norvane::CException& inError)
    {
        const std::string text = inError.what();
        return text.substr(0, text.rfind("(Norvane::"));
    }
    return "no error";
}

} // namespace

TEST(TabbedGroup, AClickOpensItsPageAndSignalsInOrder)
{
    Tabs tabs;
    ui::TabbedGroup group("tabs");
    EXPECT_TRUE(group.IsSetActiveOnShow());
    tabs.Fill(group);
    EXPECT_EQ(tabs.Open(), "100");
    EXPECT_EQ(tabs.On(), "100");
    layouttest::SignalLog log;
    // Listening starts after Fill, so the page opened while filling is not in the log.
    // ChangeFinished is listened to as well, which makes its absence from the expected events part
    // of the check.
    log.Listen(group, "SwitchVisibleByClick", true);
    log.Listen(group, "SwitchVisible", true);
    log.Listen(group, "ChangeFinishedForComponent", true);
    log.Listen(group, "ChangeFinished", false);

    tabs.Click(group, 2);
    EXPECT_EQ(tabs.Open(), "001");
    EXPECT_EQ(tabs.On(), "001");
    EXPECT_EQ(log.mEvents, (std::vector<std::string>{"SwitchVisibleByClick 2", "SwitchVisible 2",
                                                      "ChangeFinishedForComponent 2"}));
    log.mEvents.clear();
    // The slot name carries the page index. A switch made this way must not report
    // SwitchVisibleByClick, which is kept for clicks.
    CallSlot<void()>(group, "SetActivePage_1");
    EXPECT_EQ(tabs.Open(), "010");
    EXPECT_EQ(log.mEvents, (std::vector<std::string>{"SwitchVisible 1", "ChangeFinishedForComponent 1"}));

    // Clicking the open tab's button toggles it off: the page comes back, or "all-off-idx" is opened.
    tabs.Click(group, 1);
    EXPECT_EQ(tabs.Open(), "010");
    EXPECT_EQ(tabs.On(), "010");
    uitest::XmlFragment xml("<tabbed_group title=\"tabs\" all-off-idx=\"0\"/>");
    DUI::UIBuilderContext context;
    // The option is read into a group that already has its tabs, which stay in place. The same
    // click on tab 1 now falls back to page 0 instead of restoring page 1.
    group.InitFromXml(xml.Node(), "tabs", context);
    tabs.Click(group, 1);
    EXPECT_EQ(tabs.Open(), "100");
    EXPECT_EQ(tabs.On(), "100");

    // With three tabs there is no "off" state, so -1 is refused by an exception. A group of one
    // tab with an off page accepts the same value.
    EXPECT_EQ(ErrorOf([&] { CallSlot<void(int)>(group, "SetActive", -1); }),
              "Idx -1 not valid for tabbed button group tabs");
    LogCapture capture("gui error\n");
    CallSlot<void()>(group, "HidePage_0");
    EXPECT_FALSE(tabs.mPages[0]->isVisible());
    EXPECT_FALSE(tabs.mButtons[0]->isVisible());
    // Index 3 is one past the last tab: this is logged, not thrown. Exactly one message is
    // expected, so hiding page 0 just before must have logged nothing.
    group.HidePage(3);
    ASSERT_EQ(capture.mMessages.size(), 1u);
    EXPECT_NE(capture.mMessages[0].find("Inavlid index for TabbedGroup::HidePage \n[LOG] ## inIdx = 3\n[LOG] ## mName = tabs"),
              std::string::npos)
        << capture.mMessages[0];
    CallSlot<void()>(group, "AllVisible");
    EXPECT_EQ(tabs.Open(), "111");
}

TEST(TabbedGroup, OneTabWithAnOffPageIsAToggle)
{
    Tabs tabs(2);
    ui::TabbedGroup group("toggle");
    // Page0 is the on page and Page1 the off page of a single button, so "10" reads as on and "01"
    // as off.
    group.AddTab(tabs.mButtons[0], tabs.mPages[0], tabs.mPages[1]);
    layouttest::SignalLog log;
    log.Listen(group, "ChangeFinished", false);
    // With one toggle the index is the button's state, not a tab number: 0 shows the off page and
    // 1 the on page. The -1 further down ends in the same state as 0.
    CallSlot<void()>(group, "SetActivePage_0");
    EXPECT_EQ(tabs.Open(), "01");
    EXPECT_EQ(tabs.On(), "00");
    CallSlot<void()>(group, "SetActivePage_1");
    EXPECT_EQ(tabs.Open(), "10");
    EXPECT_EQ(tabs.On(), "10");
    CallSlot<void(int)>(group, "SetActive", -1);
    EXPECT_EQ(tabs.Open(), "01");
    EXPECT_EQ(log.mEvents.size(), 3u);
    CallSlot<void()>(group, "HidePage_1"); // exists; no tab 1 to hide
    EXPECT_EQ(ErrorOf([&] { group.AddTab(tabs.mButtons[1], nullptr, nullptr); }),
              "Cannot add another connection when using a tabbed group controlled by one toggle for component toggle");
}

TEST(TabbedGroup, MouseEntrySelectsInsteadOfClicks)
{
    Tabs tabs;
    ui::TabbedGroup group("hover");
    uitest::XmlFragment xml("<tabbed_group select-on-mouse-entry=\"1\" set-active-on-show=\"0\"/>");
    DUI::UIBuilderContext context;
    // The options are read before the tabs are added here, so the group is in hover mode from its
    // first tab.
    group.InitFromXml(xml.Node(), "hover", context);
    EXPECT_FALSE(group.IsSetActiveOnShow());
    tabs.Fill(group);
    group.onSmartComponentClicked(tabs.mButtons[2], uitest::EventAt(*tabs.mButtons[2], 1, 1));
    EXPECT_EQ(tabs.Open(), "100");
    // The handler is called directly, so the test sets the button on itself before reporting the
    // mouse entry.
    tabs.mButtons[2]->SetToggleState(true);
    group.onSmartComponentMouseEnter(tabs.mButtons[2], uitest::EventAt(*tabs.mButtons[2], 1, 1));
    EXPECT_EQ(tabs.Open(), "001");

    uitest::XmlFragment bad("<tabbed_group select-on-mouse-entry=\"yes\"/>");
    EXPECT_THROW(group.InitFromXml(bad.Node(), "hover", context), Norvane::CException);
}

TEST(TabbedGroup, AGoneComponentEmptiesTheGroupAndItStopsListeningToTheOthers)
{
    Tabs tabs;
    auto group = std::make_unique<ui::TabbedGroup>("tabs");
    tabs.Fill(*group);
    // UnregisterChild hands the page back to the caller, who deletes it. Losing this one page
    // drops all three tabs; afterwards AllVisible does nothing harmful, while opening a page
    // throws.
    delete tabs.mRoot.UnregisterChild("Page1");
    EXPECT_TRUE(group->GetTabs().empty());
    CallSlot<void()>(*group, "AllVisible");
    EXPECT_THROW(group->SetActivePage(0, false), Norvane::CException);
    // The group goes before the buttons: a later click must not reach it.
    group.reset();
    tabs.mButtons[0]->mouseUp(uitest::EventAt(*tabs.mButtons[0], 1, 1));
}

TEST(TabbedGroupControlled, ThePageFollowsTheParameterAndAClickWritesIt)
{
    Tabs tabs(4);
    layouttest::EchoGenerator generator;
    generator.mItems = 4;
    generator.mValue = 0.5f;
    ui::TabbedGroupControlled group("bound", &generator, 7);
    tabs.Fill(group);
    layouttest::EchoController& parameter = *generator.mLast;
    // Four items spread over 0 to 1 in steps of 1/3, so 0.5 lies at 0.5 x 3 = 1.5 and rounds up to
    // page 2. A value of 1.0 gives page 3.
    group.UpdateViewFromModel(7);
    EXPECT_EQ(tabs.Open(), "0010");
    parameter.mValue = 1.0f;
    group.UpdateViewFromModel(7);
    EXPECT_EQ(tabs.Open(), "0001");

    // The way back uses the same scale: page 2 of four is written as 2/3, as one write with one
    // begin and one end around the edit.
    tabs.Click(group, 2);
    ASSERT_EQ(parameter.mWrites.size(), 1u);
    EXPECT_FLOAT_EQ(parameter.mWrites[0], 2.0f / 3.0f);
    EXPECT_EQ(parameter.mBegins, 1);
    EXPECT_EQ(parameter.mEnds, 1);
    EXPECT_EQ(tabs.Open(), "0010");

    CallSlot<void()>(group, "ActivateParameterIdx_3");
    EXPECT_FLOAT_EQ(parameter.mValue, 1.0f);
    EXPECT_EQ(tabs.Open(), "0001");
    // A default of 1/3 is item 1 of four, so the reset must open the second page.
    parameter.mDefault = 1.0f / 3.0f;
    CallSlot<void()>(group, "ResetParameter");
    EXPECT_EQ(tabs.Open(), "0100");
    group.CheckConsistency();

    // Once the GUI is loaded, "no-change-after-init" keeps the page against automation; clicks still switch.
    uitest::XmlFragment xml("<tabbed_group no-change-after-init=\"1\"/>");
    DUI::UIBuilderContext context;
    group.InitFromXml(xml.Node(), "bound", context);
    layouttest::SignalLog log;
    log.Listen(group, "SwitchVisible", true);
    // This call reports the page already open, 1, without changing it. From here on the parameter
    // value 0.0, which would otherwise open page 0, leaves "0100" standing, while a click still
    // switches the page and writes the parameter.
    group.InitAfterAllGUILoaded(nullptr);
    EXPECT_EQ(log.mEvents, std::vector<std::string>{"SwitchVisible 1"});
    EXPECT_EQ(tabs.Open(), "0100");
    parameter.mValue = 0.0f;
    group.UpdateViewFromModel(7);
    EXPECT_EQ(tabs.Open(), "0100");
    tabs.Click(group, 3);
    EXPECT_EQ(tabs.Open(), "0001");
    EXPECT_FLOAT_EQ(parameter.mValue, 1.0f);
}

TEST(TabbedGroupControlled, TheParameterMustHaveOneItemPerTab)
{
    Tabs tabs(3);
    layouttest::EchoGenerator generator;
    generator.mItems = 4;
    ui::TabbedGroupControlled group("bound", &generator, 7);
    tabs.Fill(group);
    EXPECT_EQ(ErrorOf([&] { group.CheckConsistency(); }),
              "There is not as many parameter id as buttons in the tabbed group 'bound'. comp: 3 param: 4");
    // Outside strict checks a value beyond the tabs reaches the group: nothing changes, nothing throws.
    generator.mLast->mValue = 1.0f;
    // A value of 1.0 with four items is item 3, but the last tab is 2, so page 0 stays open.
    EXPECT_NO_THROW(group.UpdateViewFromModel(7));
    EXPECT_EQ(tabs.Open(), "100");
    generator.mItems = 3;
    ui::TabbedGroupControlled single("single", &generator, 7);
    // One tab counts as two elements, on and off, even without an off page, so its parameter needs
    // two items and three are refused.
    single.AddTab(tabs.mButtons[0], tabs.mPages[0], nullptr);
    EXPECT_EQ(ErrorOf([&] { single.CheckConsistency(); }),
              "Parameter used for tabbed group 'single' with 2 elements should have 2 items instead of 3");
}

TEST(TabbedGroupBuilder, TheDefaultChildAndTheResizableKindsAreBuiltFromXml)
{
    factorytest::Factory factory;
    Tabs tabs;
    auto& context = factory.mBuilder.GetContext();
    // The builder finds the controls and pages named in the XML through this map, so it is emptied
    // and refilled with the test's own components under their names.
    context.mComponents.clear();
    for (size_t i = 0; i < tabs.mPages.size(); ++i)
    {
        context.mComponents[tabs.mPages[i]->getName().toStdString()] = tabs.mPages[i];
        context.mComponents[tabs.mButtons[i]->getName().toStdString()] = tabs.mButtons[i];
    }
    DUI::SmartComponent frame("Frame");
    frame.setBounds(5, 6, 50, 50);
    context.mComponents["Frame"] = &frame;
    layouttest::EchoGenerator generator;
    generator.mItems = 3;
    context.mGenerator = &generator;
    const std::string controllers = "<controller control=\"Tab0\" component=\"Page0\"/>"
                                    "<controller control=\"Tab1\" component=\"Page1\"/>"
                                    "<controller control=\"Tab2\" component=\"Page2\"/>";
    const auto build = [&](const std::string& inXml) {
        uitest::XmlFragment xml("<actions>" + inXml + "</actions>");
        factory.mBuilder.BuildActionsNode(xml.Node());
    };

    build("<tabbed_group title=\"plain\">" + controllers + "<default idx=\"2\"/></tabbed_group>");
    EXPECT_EQ(tabs.Open(), "001");
    EXPECT_THROW(build("<tabbed_group title=\"far\">" + controllers + "<default idx=\"5\"/></tabbed_group>"),
                 Norvane::CException);
    // The same out-of-range default that throws above is accepted once set-active-on-show is 0. An
    // exception here would fail the test.
    build("<tabbed_group title=\"quiet\" set-active-on-show=\"0\">" + controllers +
          "<default idx=\"5\"/></tabbed_group>");

    build("<resizable_tabbed_group title=\"sized\" base-component=\"Frame\" resize-flags=\"3\" base-w=\"10\" "
          "base-h=\"20\">" + controllers + "</resizable_tabbed_group>");
    // The cast is to a reference, so an element built as another kind of group throws
    // std::bad_cast instead of giving a null pointer.
    auto& sized = dynamic_cast<ui::ResizableTabbedGroup&>(*context.mActions.at("sized"));
    CallSlot<void()>(sized, "SetActivePage_1");
    // The frame takes the page's size plus the base: Page1 is 200 x 110, and with 10 x 20 added
    // that is 210 x 130. Its position (5, 6) is kept.
    EXPECT_EQ(frame.getBounds(), juce::Rectangle<int>(5, 6, 210, 130));
    // A click switches through the base operation only; a resize of the shown page follows.
    tabs.Click(sized, 2);
    EXPECT_EQ(frame.getBounds(), juce::Rectangle<int>(5, 6, 210, 130));
    tabs.mPages[2]->setSize(100, 100);
    EXPECT_EQ(frame.getBounds(), juce::Rectangle<int>(5, 6, 110, 120));

    // The parameter-bound kind takes its base from the element as well.
    build("<resizable_tabbed_group title=\"boundsized\" base-component=\"Frame\" resize-flags=\"2\" base-h=\"4\">" +
          controllers + "<default param=\"p1\"/></resizable_tabbed_group>");
    auto& bound = dynamic_cast<ui::ResizableTabbedGroupControlled&>(*context.mActions.at("boundsized"));
    EXPECT_EQ(bound.GetBaseComponent(), &frame);
    generator.mLast->mValue = 0.0f;
    bound.UpdateViewFromModel(1);
    // Only the height follows here: Page0's 100 plus the base of 4 gives 104, while the width
    // stays at the 110 left by the step before.
    EXPECT_EQ(frame.getBounds(), juce::Rectangle<int>(5, 6, 110, 104));
    // The factory is declared first and so destroyed last. Clearing its context here keeps it from
    // holding groups and pointers after the frame, the generator and the tabs they refer to are
    // gone.
    context.mActions.clear();
    context.mComponents.clear();
}

namespace {

// A sliding group over 5 pages bound to a 5-item parameter; frames are pumped by hand.
struct Slide
{
    explicit Slide(int inTimeMs, int inCount = 5) : mTabs(inCount)
    {
        mGenerator.mItems = inCount;
        mGroup = std::make_unique<ui::SlidingTabbedGroupControlled>("slide", &mGenerator, 3);
        mTabs.Fill(*mGroup);
        mGroup->SetTimeMs(inTimeMs);
        mGroup->SetHorizontalSliding(false);
        mLog.Listen(*mGroup, "SwitchVisible", true);
        mLog.Listen(*mGroup, "ChangeFinishedForComponent", true);
        mLog.Listen(*mGroup, "ChangeFinished", false);
        Go(0); // the first change never animates
    }
    void Go(int inPage)
    {
        // Turns a page into the parameter's 0 to 1 value: page 3 of 5 is 3 / 4 = 0.75. At least
        // two pages are needed, or the divisor is zero.
        mGenerator.mLast->mValue = static_cast<float>(inPage) / static_cast<float>(mGenerator.mItems - 1);
        mGroup->UpdateViewFromModel(3);
    }
    Tabs mTabs;
    layouttest::EchoGenerator mGenerator;
    // Declared after mTabs and mGenerator, so the group is destroyed before the pages, buttons and
    // parameter it works with.
    std::unique_ptr<ui::SlidingTabbedGroupControlled> mGroup;
    layouttest::SignalLog mLog;
};

} // namespace

TEST(TabbedGroupSliding, AThreeHundredMillisecondSlideTakesSixFrames)
{
    Slide slide(300);
    EXPECT_EQ(slide.mGroup->GetStepCount(), 6);
    slide.Go(1);
    EXPECT_TRUE(slide.mGroup->IsSliding());
    EXPECT_FALSE(slide.mGroup->IsBackward());
    // Progress is linear, frame / 6, over a distance of 100 pixels, and positions are cut to whole
    // pixels. At frame 1 the old page is at -16 and the new one at 83; at frame 3 they are at -50
    // and 50.
    for (int frame = 1; frame <= 5; ++frame)
    {
        slide.mGroup->timerCallback();
        const float eased = static_cast<float>(frame) / 6.0f;
        EXPECT_EQ(slide.mTabs.mPages[0]->getY(), static_cast<int>(-100.0f * eased)) << frame;
        EXPECT_EQ(slide.mTabs.mPages[1]->getY(), static_cast<int>(100.0f - 100.0f * eased)) << frame;
        EXPECT_TRUE(slide.mTabs.mPages[1]->isVisible());
    }
    EXPECT_TRUE(slide.mLog.mEvents.empty());
    // The sixth callback closes the old page, and both signals carry its index, 0, not that of the
    // target. One more callback is needed before ChangeFinished is sent and IsSliding turns false.
    slide.mGroup->timerCallback();
    EXPECT_EQ(slide.mLog.mEvents, (std::vector<std::string>{"SwitchVisible 0", "ChangeFinishedForComponent 0"}));
    EXPECT_FALSE(slide.mTabs.mPages[0]->isVisible());
    slide.mGroup->timerCallback();
    EXPECT_EQ(slide.mLog.mEvents.back(), "ChangeFinished");
    EXPECT_EQ(slide.mTabs.mPages[1]->getPosition(), juce::Point<int>(0, 0));
    EXPECT_FALSE(slide.mGroup->IsSliding());
    EXPECT_EQ(slide.mGroup->GetCurrentPage(), 1);
}

TEST(TabbedGroupSliding, TheDirectionGoesTheShortWayAroundTheRing)
{
    Slide slide(300);
    slide.Go(4);
    EXPECT_TRUE(slide.mGroup->IsBackward()) << "0 to 4 is one step back around the ring";
    // A change during a slide makes the old target current at once and slides on.
    slide.mGroup->timerCallback();
    slide.Go(0);
    EXPECT_EQ(slide.mGroup->GetCurrentPage(), 4);
    EXPECT_EQ(slide.mGroup->GetTargetPage(), 0);
    EXPECT_FALSE(slide.mGroup->IsBackward()) << "4 to 0 is one step forward";
    Slide straight(300);
    straight.mGroup->SetCircularOrder(false);
    // On the ring, 0 to 3 of five pages would be shorter backward (two steps against three). With
    // circular order off the plain page order decides, so the slide goes forward.
    straight.Go(3);
    EXPECT_FALSE(straight.mGroup->IsBackward());
}

TEST(TabbedGroupSliding, ASlideWithoutFramesStillSwitchesPages)
{
    // A 300 ms slide has 6 steps, or 50 ms each, so these times hold one whole step at most.
    for (int time : {0, 50, 99})
    {
        Slide slide(time);
        slide.Go(2);
        // The limit of three callbacks makes a slide that does not end fail the checks below
        // instead of looping forever.
        for (int frame = 0; frame < 3 && slide.mGroup->IsSliding(); ++frame)
            slide.mGroup->timerCallback();
        EXPECT_FALSE(slide.mGroup->IsSliding()) << time;
        EXPECT_EQ(slide.mTabs.Open(), "00100") << time;
        EXPECT_EQ(slide.mLog.mEvents.back(), "ChangeFinished") << time;
    }
}
