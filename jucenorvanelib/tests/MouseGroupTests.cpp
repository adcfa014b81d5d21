/*
 * Checks how group components turn raw mouse and drag callbacks into signals, and what happens
 * when a connected slot throws. Mouse events are only noted when they arrive; the group compares
 * and reports its state in a later update, so these tests send events, flush with
 * handleUpdateNowIfNeeded, then look at the recorder. Drag callbacks report at once and need no
 * flush. The exception tests swap the recorder for throwing slots and read the captured log
 * instead.
 */
#include "DeclarativeUI/SignalConnector.h"
#include "DeclarativeUI/SmartComponentMouseGroup.h"
#include "LogCapture.h"
#include "UITestSupport.h"

#include <gtest/gtest.h>

using namespace Norvane::JuceNorvaneLib;
using namespace Norvane::JuceNorvaneLib::DeclarativeUI;

namespace {

struct GroupRecorder : uitest::SignalRecorder
{
    // Signals in the first list are recorded by bare name, those in the second with their
    // argument, which is why the tests expect "MouseEnterVoid" but "MouseIsOverGroup(1)".
    GroupRecorder()
        : SignalRecorder({"MouseEnterVoid", "MouseExitVoid", "ItemDragEnterVoid", "ItemDragExitVoid"},
                         {"MouseIsOverGroup", "ItemDragIsOverGroup"})
    {
    }
};

// The group's listener receives the mouse events of the group and of all its nested children, as
// JUCE sends them; the pending update is the message-loop turn.
void Send(juce::Component& inGroup, juce::Component& inTarget, bool inEnter)
{
    juce::MouseEvent event = uitest::EventAt(inTarget, 1.0f, 1.0f);
    // A component of another type gives null here. The assertion then leaves Send only, and the
    // calling test runs on with its failure recorded.
    auto* group = dynamic_cast<SmartComponentMouseGroup*>(&inGroup);
    ASSERT_NE(nullptr, group);
    if (inEnter)
        group->GetGroupHelper().mouseEnter(event);
    else
        group->GetGroupHelper().mouseExit(event);
}

} // namespace

TEST(MouseGroup, ReportsTheGroupOnceAfterTheTurnAndNotBetweenChildren)
{
    uitest::EnsureJuceGui();
    SmartComponentMouseGroup group("group");
    group.setBounds(0, 0, 100, 100);
    auto* child = new SmartComponent("child");
    child->setBounds(10, 10, 20, 20);
    group.RegisterChild(child);
    GroupRecorder recorder;
    recorder.Listen(group, {"MouseEnterVoid", "MouseExitVoid", "MouseIsOverGroup"});

    // Initialisation reports the starting state, 0, without an enter or exit signal. The recorder
    // is emptied afterwards so that later comparisons hold only what the mouse caused.
    group.InitAfterAllGUILoaded(nullptr);
    EXPECT_EQ(std::vector<std::string>{"MouseIsOverGroup(0)"}, recorder.mEvents);
    recorder.mEvents.clear();

    Send(group, group, true);
    EXPECT_TRUE(recorder.mEvents.empty()); // reported on the next turn only
    group.GetGroupHelper().handleUpdateNowIfNeeded();
    EXPECT_EQ((std::vector<std::string>{"MouseEnterVoid", "MouseIsOverGroup(1)"}), recorder.mEvents);

    // From the background onto the child and back: an exit and an enter in one turn each.
    recorder.mEvents.clear();
    // Both events fall before one flush, so the group sees itself left and entered again and its
    // net state is still "over". A flush between them would let the exit through as a real one.
    Send(group, group, false);
    Send(group, *child, true);
    group.GetGroupHelper().handleUpdateNowIfNeeded();
    Send(group, *child, false);
    Send(group, group, true);
    group.GetGroupHelper().handleUpdateNowIfNeeded();
    EXPECT_TRUE(recorder.mEvents.empty());

    Send(group, group, false);
    group.GetGroupHelper().handleUpdateNowIfNeeded();
    // The second flush has nothing pending; the exact comparison below proves that it does not
    // repeat the exit.
    group.GetGroupHelper().handleUpdateNowIfNeeded();
    EXPECT_EQ((std::vector<std::string>{"MouseExitVoid", "MouseIsOverGroup(0)"}), recorder.mEvents);
}

TEST(MouseGroup, DragEnterOnceAndExitOnlyAtTheOrigin)
{
    uitest::EnsureJuceGui();
    DropComponentMouseGroup drop("drop");
    GroupRecorder recorder;
    recorder.Listen(drop, {"ItemDragEnterVoid", "ItemDragExitVoid", "ItemDragIsOverGroup"});
    // The third argument is the drag position. An exit at (5, 5) leaves the target in its
    // drag-over state, while one at (0, 0) ends it.
    const juce::DragAndDropTarget::SourceDetails inside({}, nullptr, {5, 5});
    const juce::DragAndDropTarget::SourceDetails origin({}, nullptr, {0, 0});
    drop.itemDragEnter(inside);
    drop.itemDragEnter(inside);
    EXPECT_EQ((std::vector<std::string>{"ItemDragEnterVoid", "ItemDragIsOverGroup(1)"}), recorder.mEvents);
    drop.itemDragExit(inside);
    EXPECT_TRUE(drop.IsDragOver());
    drop.itemDragExit(origin);
    EXPECT_FALSE(drop.IsDragOver());
    EXPECT_EQ("ItemDragIsOverGroup(0)", recorder.mEvents.back());
    // Two events from the first enter, none from the repeated enter or the exit at (5, 5), and two
    // from the exit at the origin.
    EXPECT_EQ(4u, recorder.mEvents.size());
}

TEST(MouseGroup, OverComponentPaintsItsFaceOverItsChildren)
{
    uitest::EnsureJuceGui();
    SmartComponentOver over("over");
    over.setBounds(0, 0, 20, 20);
    over.mBgColour = juce::Colours::red;
    auto* child = new SmartComponent("child");
    child->setBounds(0, 0, 20, 20);
    child->mBgColour = juce::Colours::green;
    over.RegisterChild(child);
    // Parent and child cover the same 20 by 20 area, so the pixel is red only if the parent's face
    // is painted after the green child.
    EXPECT_TRUE(uitest::Near(juce::Colours::red, uitest::Probe(over, 10, 10)));
}

TEST(MouseGroup, AnExceptionOfAGroupSlotStaysInTheMessageLoop)
{
    uitest::EnsureJuceGui();
    LogCapture log("gui error\n");
    SmartComponentMouseGroup group("group");
    struct Throwing : Slots
    {
        Throwing() { RegisterSlot("boom", std::function<void()>([] { throw std::runtime_error("slot failed"); })); }
    } throwing;
    ASSERT_TRUE(SignalConnector(&group, &throwing).Connect("MouseEnterVoid", "boom"));
    Send(group, group, true);
    // The slot runs during the flush, not during Send, so this is the call that the exception must
    // not leave.
    EXPECT_NO_THROW(group.GetGroupHelper().handleUpdateNowIfNeeded());
    EXPECT_TRUE(HasMessage(log, "Exception in mouse group of component group: slot failed"));
}

// A drag's enter and exit are JUCE callbacks: what their slots throw is logged and the target
// goes on following the drag.
TEST(MouseGroup, AnExceptionOfADragSlotIsLoggedAndTheTargetGoesOn)
{
    uitest::EnsureJuceGui();
    LogCapture log("gui error\n");
    DropComponentMouseGroup drop("drop");
    struct Throwing : Slots
    {
        Throwing()
        {
            RegisterSlot("fails", std::function<void()>([] { throw std::runtime_error("slot failed"); }));
            // An int carries no what() text, so the log can only say "unknown exception".
            RegisterSlot("throwsAnything", std::function<void()>([] { throw 7; }));
        }
    } throwing;
    ASSERT_TRUE(SignalConnector(&drop, &throwing).Connect("ItemDragEnterVoid", "fails"));
    ASSERT_TRUE(SignalConnector(&drop, &throwing).Connect("ItemDragExitVoid", "throwsAnything"));
    // The origin serves both calls because an exit elsewhere would not end the drag.
    const juce::DragAndDropTarget::SourceDetails origin({}, nullptr, {0, 0});
    // The second round shows that a throwing slot leaves the state usable: the target can be
    // entered and left again.
    for (int round = 0; round < 2; ++round)
    {
        EXPECT_NO_THROW(drop.itemDragEnter(origin));
        EXPECT_TRUE(drop.IsDragOver());
        EXPECT_NO_THROW(drop.itemDragExit(origin));
        EXPECT_FALSE(drop.IsDragOver());
    }
    EXPECT_TRUE(HasMessage(log, "Exception in itemDragEnter of component drop: slot failed"));
    EXPECT_TRUE(HasMessage(log, "Exception in itemDragExit of component drop: unknown exception"));
}
