// The component mover of the debug toolbar: Alt+click selects and shows the bounds, Alt+drag and
// the arrow keys move within the parent, typed bounds apply on Return, bad text changes nothing.
#include "GUIActions/SmartComponentMover.h"
#include "LogCapture.h"
#include "UITestSupport.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace ui = Norvane::JuceNorvaneLib;
namespace DUI = Norvane::JuceNorvaneLib::DeclarativeUI;
using ui::SmartComponentMover;

namespace {

// Fixture for the tests: a 100x50 knob at (20, 30) inside a 300x200 parent, with the mover
// listening to the knob. Clicks are made by calling the knob's mouseDown directly, so no window or
// real mouse is needed.
struct Desk
{
    Desk()
    {
        uitest::EnsureJuceGui();
        mParent.setBounds(0, 0, 300, 200);
        mKnob = new DUI::SmartComponent("Knob");
        mKnob->setBounds(20, 30, 100, 50);
        mParent.RegisterChild(mKnob);
        // This registration is the mover's only link to the knob; without it an Alt+click would
        // select nothing.
        mKnob->AddListener(&mMover);
    }
    juce::MouseEvent Alt(float inX = 1.0f, float inY = 1.0f)
    {
        return uitest::EventAt(*mKnob, inX, inY, juce::ModifierKeys::altModifier);
    }
    // Declared before mParent so that it is destroyed after it: the listener must still exist
    // while the parent is torn down.
    SmartComponentMover mMover{"Component Mover"};
    DUI::SmartComponent mParent{"Parent"};
    DUI::SmartComponent* mKnob = nullptr;
};

} // namespace

TEST(ComponentMover, TheRowsStandSideBySide)
{
    Desk desk;
    EXPECT_EQ(desk.mMover.getWidth(), 500);
    // Left edges in Field order: the title row takes 180 pixels and the others 80 each, so the
    // last ends at 420 + 80 = 500, the mover's full width.
    const int expected[] = {0, 180, 260, 340, 420};
    for (int field = 0; field < 5; ++field)
        EXPECT_EQ(desk.mMover.GetRow(static_cast<SmartComponentMover::Field>(field)).getX(), expected[field]);
    EXPECT_EQ(desk.mMover.GetFieldText(SmartComponentMover::kTitle), "Undefined");
}

TEST(ComponentMover, AltClickSelectsAndAPlainClickReleases)
{
    Desk desk;
    desk.mKnob->mouseDown(desk.Alt());
    EXPECT_EQ(desk.mMover.GetCurrentComponent(), desk.mKnob);
    EXPECT_TRUE(desk.mKnob->mBorder);
    EXPECT_EQ(desk.mMover.GetFieldText(SmartComponentMover::kTitle), "Knob");
    EXPECT_EQ(desk.mMover.GetFieldText(SmartComponentMover::kX), "20");
    EXPECT_EQ(desk.mMover.GetFieldText(SmartComponentMover::kH), "50");
    // The same click without Alt drops the selection, hides the border and blanks the bounds
    // fields rather than showing zeros.
    desk.mKnob->mouseDown(uitest::EventAt(*desk.mKnob, 1.0f, 1.0f));
    EXPECT_EQ(desk.mMover.GetCurrentComponent(), nullptr);
    EXPECT_FALSE(desk.mKnob->mBorder);
    EXPECT_EQ(desk.mMover.GetFieldText(SmartComponentMover::kTitle), "Undefined");
    EXPECT_EQ(desk.mMover.GetFieldText(SmartComponentMover::kX), "");
}

TEST(ComponentMover, DragsAndArrowsStayInsideTheParent)
{
    Desk desk;
    desk.mKnob->mouseDown(desk.Alt());
    // 300 pixels to the right in a parent 200 wider than the knob: stops at 200.
    const juce::MouseEvent drag(juce::Desktop::getInstance().getMainMouseSource(), {301.0f, 1.0f},
                                juce::ModifierKeys::altModifier, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, desk.mKnob, desk.mKnob,
                                juce::Time(), {1.0f, 1.0f}, juce::Time(), 1, false);
    // The pointer moved from x 1 to 301, so the knob would go from 20 to 320; the limit is 300 -
    // 100 = 200.
    desk.mMover.Drag(desk.mKnob, drag);
    EXPECT_EQ(desk.mKnob->getX(), 200);
    EXPECT_EQ(desk.mMover.GetFieldText(SmartComponentMover::kX), "200");

    // Each press moves the knob one pixel, so four take y from 30 to 34.
    for (int press = 0; press < 4; ++press)
        EXPECT_TRUE(desk.mMover.Nudge(juce::KeyPress(juce::KeyPress::downKey)));
    EXPECT_EQ(desk.mKnob->getY(), 34);
    // From 34, 116 presses reach the limit of 200 - 50 = 150, and the rest must leave the knob
    // there.
    for (int press = 0; press < 200; ++press)
        desk.mMover.Nudge(juce::KeyPress(juce::KeyPress::downKey));
    EXPECT_EQ(desk.mKnob->getY(), 150) << "stops at the parent's bottom";
    // A key that is not an arrow is reported as not handled.
    EXPECT_FALSE(desk.mMover.Nudge(juce::KeyPress('a')));
}

TEST(ComponentMover, TypedBoundsApplyAndBadTextChangesNothing)
{
    Desk desk;
    desk.mKnob->mouseDown(desk.Alt());
    // Fields accept arithmetic, so this gives x = 15.
    desk.mMover.GetRow(SmartComponentMover::kX).GetField().setText("10+5");
    desk.mMover.ApplyFields();
    EXPECT_EQ(desk.mKnob->getBounds(), juce::Rectangle<int>(15, 30, 100, 50));
    {
        LogCapture log("gui error\n");
        // An unfinished sum cannot be evaluated; the failure is logged and the knob keeps all its
        // earlier bounds, including the x of 15.
        desk.mMover.GetRow(SmartComponentMover::kY).GetField().setText("12+");
        desk.mMover.textEditorReturnKeyPressed(desk.mMover.GetRow(SmartComponentMover::kY).GetField());
        EXPECT_TRUE(HasMessage(log, "bounds not applied"));
    }
    EXPECT_EQ(desk.mKnob->getBounds(), juce::Rectangle<int>(15, 30, 100, 50));
}

TEST(ComponentMover, ADestroyedSelectionIsForgottenWithoutTouchingTheFields)
{
    Desk desk;
    desk.mKnob->mouseDown(desk.Alt());
    // UnregisterChild hands the knob back and the test deletes it, so desk.mKnob dangles from here
    // on and must not be used.
    delete desk.mParent.UnregisterChild("Knob");
    EXPECT_EQ(desk.mMover.GetCurrentComponent(), nullptr);
    // Unlike a plain click, destruction clears only the selection; the title is not reset to
    // "Undefined".
    EXPECT_EQ(desk.mMover.GetFieldText(SmartComponentMover::kTitle), "Knob");
}
