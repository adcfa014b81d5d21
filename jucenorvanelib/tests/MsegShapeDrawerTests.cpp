// The MSEG shape drawer and its tool: Shift-drags paint four points per grid cell, right-drags
// delete a range (never the first point), refused additions and vetoed removals leave the drawer
// in step with the editor, and the tool needs exactly its three shape buttons.
#include "MsegTestSupport.h"

#include "CException.h"
#include "widgets/msegs/MsegShapeDrawer.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

using namespace Norvane::JuceNorvaneLib;
using Norvane::CException;
namespace DUI = Norvane::JuceNorvaneLib::DeclarativeUI;
using namespace msegtest;

namespace {

// A drawer over a 400-pixel editor (max-points as given, two points at 0 and 1) and a tool; four cells.
struct DrawerRig
{
    // The widget tree is finished from the inside out: the editor and the three buttons exist and
    // are registered first, then the tool's UpdateAfterChildrenLoading runs, and the drawer's
    // comes last, once both the "mseg" and "tool" names it was given can be found.
    explicit DrawerRig(int inMaxPoints, int inGrid = 4)
        : mEditor(inMaxPoints, {{0.0f, 0.5f}, {1.0f, 0.5f}}, {}, "max-tension=\"10\"")
    {
        mDrawer = std::make_unique<MsegShapeDrawer>("drawer", inGrid, "mseg", "tool");
        mDrawer->setSize(kW, kH);
        // The rig's unique_ptr gives the editor up here, so mEditor.mWidget is null from now on.
        // MsegRig::Change goes through that pointer and must not be called on this rig; tests use
        // Editor() instead.
        BasicMultiPointEnvelopEditor* editor = mEditor.mWidget.release();
        mDrawer->addAndMakeVisible(editor);
        mDrawer->RegisterChild(editor);
        editor->setBounds(0, 0, kW, kH);
        mTool = new MsegShapeTool("tool");
        // The names are the tool's own id plus a number: tool_Shape0, tool_Shape1 and tool_Shape2.
        // The tool refuses to load if one in the middle is missing, as the building test shows.
        for (int i = 0; i < 3; ++i)
        {
            auto* button = new DUI::SmartComponent("tool_Shape" + std::to_string(i));
            mTool->addAndMakeVisible(button);
            mTool->RegisterChild(button);
        }
        mTool->setSize(60, 20);
        mTool->UpdateAfterChildrenLoading();
        mDrawer->addChildComponent(mTool);
        mDrawer->RegisterChild(mTool);
        mDrawer->UpdateAfterChildrenLoading();
    }

    IMultiPointEnvelopeEditor& Editor() { return *mDrawer->GetEditor(); }
    void Drag(float inX, float inY, juce::ModifierKeys inMods)
    {
        // The event is built by hand because a drag has to carry where the button went down as
        // well as where the mouse is now. mDownAt supplies that point, and the final true marks
        // the mouse as having moved.
        const juce::MouseEvent event(juce::Desktop::getInstance().getMainMouseSource(), {inX, inY}, inMods, 0.0f, 0.0f,
                                     0.0f, 0.0f, 0.0f, mDrawer.get(), mDrawer.get(), juce::Time(), mDownAt, juce::Time(),
                                     1, true);
        mDrawer->mouseDrag(event);
    }
    void Press(float inX, juce::ModifierKeys inMods)
    {
        // Recorded for the Drag calls that follow, so a drag needs a Press before it. Presses and
        // releases are at y 40; only drags choose their own height.
        mDownAt = {inX, 40.0f};
        mDrawer->mouseDown(uitest::EventAt(*mDrawer, inX, 40.0f, inMods));
    }
    void Release(float inX, juce::ModifierKeys inMods)
    {
        mDrawer->mouseUp(uitest::EventAt(*mDrawer, inX, 40.0f, inMods));
    }
    // Both bounds are inclusive, so a point exactly on x 200 would count for 100..200 as well as
    // for 200..300. Exact counts on neighbouring cells therefore also show that no point sits on
    // their shared border.
    int PointsIn(int inLeft, int inRight)
    {
        int count = 0;
        for (int i = 0; i < Editor().GetNbPoints(); ++i)
            count += Editor().GetPointCentre(i).x >= inLeft && Editor().GetPointCentre(i).x <= inRight ? 1 : 0;
        return count;
    }
    void ExpectInStep()
    {
        // A fatal assertion leaves only this helper, not the test that called it. It is fatal
        // because the loop below indexes the drawer's list with the editor's count.
        ASSERT_EQ(static_cast<int>(mDrawer->GetPointCentres().size()), Editor().GetNbPoints());
        for (int i = 0; i < Editor().GetNbPoints(); ++i)
            EXPECT_EQ(mDrawer->GetPointCentres()[static_cast<size_t>(i)], Editor().GetPointCentre(i)) << i;
    }

    // Declared before mDrawer and so destroyed after it: the parameters, generator and context
    // that the editor was built on outlive the drawer it was added to.
    MsegRig mEditor;
    std::unique_ptr<MsegShapeDrawer> mDrawer;
    // A plain pointer for the tests' convenience; the rig itself never deletes the tool.
    MsegShapeTool* mTool = nullptr;
    juce::Point<float> mDownAt;
};

const juce::ModifierKeys kLeft = juce::ModifierKeys::leftButtonModifier;
const juce::ModifierKeys kRight = juce::ModifierKeys::rightButtonModifier;

struct Veto : IMultiPointEnvelopeEditor::EnvelopeListener
{
    // The index is ignored: whichever point is asked about, the answer is no.
    bool CanRemovePoint(int) override { return false; }
};

} // namespace

TEST(MsegShapeDrawer, ShiftTakesTheMouseFromTheEditorAndATwoCellDragGivesFourPointsPerCell)
{
    DrawerRig rig(32);
    rig.mDrawer->SetShiftDown(true);
    // Both flags start as the opposite of what is expected, so the check below cannot pass on
    // values the getter left alone.
    bool self = true;
    bool children = true;
    rig.Editor().getInterceptsMouseClicks(self, children);
    EXPECT_FALSE(self || children);
    // Four cells over 400 pixels make each 100 wide: x 150 and 160 lie in the second cell (100 to
    // 200) and x 250 in the third (200 to 300).
    rig.Press(150.0f, kLeft);
    rig.Drag(150.0f, 40.0f, kLeft);
    rig.Drag(160.0f, 60.0f, kLeft); // same cell: only the shape points move
    rig.Drag(250.0f, 40.0f, kLeft);
    rig.Release(250.0f, kLeft);
    EXPECT_EQ(rig.PointsIn(100, 200), 4);
    EXPECT_EQ(rig.PointsIn(200, 300), 4);
    // Only the editor's own first point at x 0 is left of the painted cells; painting must not add
    // anything there.
    EXPECT_EQ(rig.PointsIn(0, 99), 1);
    // Shape 0 (a plateau at the mouse height): the inner points of the second cell sit at y 40.
    int atMouse = 0;
    // One pixel of tolerance absorbs the rounding of a normalised Y to a whole pixel and back.
    for (int i = 0; i < rig.Editor().GetNbPoints(); ++i)
        atMouse += std::abs(rig.Editor().GetPointCentre(i).y - 40) <= 1 ? 1 : 0;
    EXPECT_GE(atMouse, 2);
    rig.ExpectInStep();
    // Letting go of Shift has to give the mouse back, or the editor could no longer be edited
    // directly.
    rig.mDrawer->SetShiftDown(false);
    rig.Editor().getInterceptsMouseClicks(self, children);
    EXPECT_TRUE(self && children);
}

TEST(MsegShapeDrawer, PointsTheEditorRefusesAreNotMoved)
{
    // Room for two more points only: the cell gets what fits and the drag goes on without moving
    // points that do not exist.
    DrawerRig rig(4);
    // The limit is 4 and the rig starts with 2 points, so of the 4 that the first cell wants only
    // 2 can be added, and the second cell gets none.
    rig.mDrawer->SetShiftDown(true);
    rig.Press(150.0f, kLeft);
    rig.Drag(150.0f, 40.0f, kLeft);
    rig.Drag(250.0f, 40.0f, kLeft);
    rig.Release(250.0f, kLeft);
    EXPECT_EQ(rig.Editor().GetNbPoints(), 4);
    // The point at X 1 is still the last one: the two additions went in before it, and moving the
    // refused ones has not dragged it along.
    EXPECT_FLOAT_EQ(rig.Editor().GetPointX(3), 1.0f);
    rig.ExpectInStep();
}

TEST(MsegShapeDrawer, ARightDragDeletesThePointsInRangeButNeverTheFirst)
{
    DrawerRig rig(32);
    rig.mDrawer->SetShiftDown(true);
    rig.Press(150.0f, kLeft);
    rig.Drag(150.0f, 40.0f, kLeft);
    rig.Release(150.0f, kLeft);
    // Two points from the rig plus four painted in one cell. This is fatal because the count after
    // the deletion means nothing without it.
    ASSERT_EQ(rig.Editor().GetNbPoints(), 6);
    // From 300 leftwards past the drawer's edge: everything but the first and the constrained last.
    rig.Press(300.0f, kRight);
    rig.Drag(-10.0f, 40.0f, kRight);
    // The selection runs from the smaller x to the larger, so its width is 300 - (-10) = 310. It
    // spans the full height whatever the mouse's y, and it is not cut off at the drawer's left
    // edge.
    EXPECT_EQ(rig.mDrawer->GetSelection(), juce::Rectangle<int>(-10, 0, 310, kH));
    rig.Release(-10.0f, kRight);
    // The four painted points go. Point 0 lies inside the range too and is kept all the same,
    // while the end point at X 1 is right of 300.
    EXPECT_EQ(rig.Editor().GetNbPoints(), 2);
    EXPECT_EQ(rig.Editor().GetPointCentre(0).x, 0);
    EXPECT_FLOAT_EQ(rig.Editor().GetPointX(0), 0.0f);
    EXPECT_TRUE(rig.mDrawer->GetSelection().isEmpty());
    rig.ExpectInStep();
}

TEST(MsegShapeDrawer, AVetoedRemovalLeavesTheDrawerInStep)
{
    DrawerRig rig(32);
    rig.mDrawer->SetShiftDown(true);
    rig.Press(150.0f, kLeft);
    rig.Drag(150.0f, 40.0f, kLeft);
    rig.Release(150.0f, kLeft);
    Veto veto;
    // The listener is registered by address and, being declared after the rig, dies before it. It
    // has to be removed again at the end of the test, or the editor would be left with a dangling
    // pointer.
    rig.Editor().AddEnvelopeListener(&veto);
    rig.Press(300.0f, kRight);
    // The range 50 to 300 covers the four painted points and neither end point, so each removal it
    // asks for is one that the veto stops.
    rig.Drag(50.0f, 40.0f, kRight);
    rig.Release(50.0f, kRight);
    EXPECT_EQ(rig.Editor().GetNbPoints(), 6);
    rig.ExpectInStep();
    rig.Editor().RemoveEnvelopeListener(&veto);
}

TEST(MsegShapeDrawer, BuildingChecksTheGridTheChildrenAndTheToolsButtons)
{
    uitest::EnsureJuceGui();
    DUI::UIBuilderContext context;
    for (const char* grid : {"0", "-3", "0.5"})
    {
        uitest::XmlFragment xml(std::string("<msegshapedrawer mseg-comp=\"m\" tool-comp=\"t\" grid-size=\"") + grid + "\"/>");
        // Create returns an owning raw pointer. Deleting the result means that an unexpected
        // success fails the test without leaking the widget.
        EXPECT_THROW(delete MsegShapeDrawer::Create(xml.Node(), "d", context), CException) << grid;
    }
    uitest::XmlFragment missing("<msegshapedrawer tool-comp=\"t\" grid-size=\"8\"/>");
    EXPECT_THROW(delete MsegShapeDrawer::Create(missing.Node(), "d", context), CException);

    // Shape buttons 0 and 2 without 1: refused; a fourth is ignored.
    MsegShapeTool gap("tool");
    for (int i : {0, 2})
    {
        auto* button = new DUI::SmartComponent("tool_Shape" + std::to_string(i));
        gap.addAndMakeVisible(button);
        gap.RegisterChild(button);
    }
    EXPECT_THROW(gap.UpdateAfterChildrenLoading(), CException);

    // A drawer whose "mseg-comp" child is no envelope editor.
    MsegShapeDrawer drawer("d", 4, "m", "t");
    // It bears the name that the drawer was given as its mseg-comp, but it is a plain
    // SmartComponent.
    auto* notEditor = new DUI::SmartComponent("m");
    drawer.addAndMakeVisible(notEditor);
    drawer.RegisterChild(notEditor);
    EXPECT_THROW(drawer.UpdateAfterChildrenLoading(), CException);
}

TEST(MsegShapeTool, LeavingTheToolFadesItBackInElevenSteps)
{
    uitest::EnsureJuceGui();
    DrawerRig rig(32);
    MsegShapeTool& tool = *rig.mTool;
    // Opening leaves the tool faint, at an alpha of 0.2, until the mouse enters it.
    tool.Open("tool");
    EXPECT_NEAR(tool.getAlpha(), 0.2f, 0.01f);
    tool.mouseEnter(uitest::EventAt(tool, 5.0f, 5.0f, {}));
    // The steps are called directly, so the test does not wait for a timer. Eleven of them must
    // cover the whole way from 0.2 to 1 and end the fade.
    for (int i = 0; i < 11; ++i)
        tool.FadeStep();
    EXPECT_NEAR(tool.getAlpha(), 1.0f, 0.01f);
    EXPECT_FALSE(tool.IsFading());
    // The tool is 60 by 20, so 500, 500 is well outside it and the exit is a real one.
    tool.mouseExit(uitest::EventAt(tool, 500.0f, 500.0f, {}));
    for (int i = 0; i < 11; ++i)
        tool.FadeStep();
    EXPECT_NEAR(tool.getAlpha(), 0.2f, 0.01f);
}
