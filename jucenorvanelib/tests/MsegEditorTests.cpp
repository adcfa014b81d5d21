// The multi-segment envelope editors: what the role parameters do to the points (edited point,
// link, counts beyond the arrays), grid sizes and snapping, the build refusals, the undo step of a
// click-added point, the loopable editor's loop indices and loop region, and the page picture.
#include "MsegTestSupport.h"
#include "PointEditorTestSupport.h"

#include "CException.h"
#include "widgets/msegs/BasicMultiPointEnvelopEditor.h"
#include "widgets/msegs/LoopableMultipointEnvelopEditor.h"
#include "widgets/timeruler/TimeRuler.h"

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

using namespace Norvane::JuceNorvaneLib;
using Norvane::CException;
namespace DUI = Norvane::JuceNorvaneLib::DeclarativeUI;
using namespace msegtest;

namespace {

const std::vector<std::pair<float, float>> kFour = {{0.0f, 0.2f}, {0.3f, 0.8f}, {0.6f, 0.4f}, {1.0f, 0.6f}};

} // namespace

TEST(MsegEditor, EditedXIsKeptBetweenTheNeighboursAndCorrectionsAreWrittenBack)
{
    struct Case
    {
        // Index of the point to edit, then the x asked for and the x that must result. The flag
        // marks cases where the two differ.
        int mPoint;
        float mAsked;
        float mExpected;
        bool mWrittenBack;
    };
    const std::vector<Case> cases = {
        {1, 0.5f, 0.5f, false}, // between 0 and 0.6: taken
        {1, 0.8f, 0.6f, true},  // past the next point
        {2, 0.1f, 0.3f, true},  // before the previous point
        {0, 0.5f, 0.0f, true},  // the first point stays at 0
        {3, 0.5f, 1.0f, true},  // the constrained last point stays at 1
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.mPoint);
        // A new rig for each case keeps one correction from moving the neighbours that limit the
        // next.
        MsegRig rig(4, kFour, {{"Edited Point", 4, 0.0f}, {"Edited X", 0, 0.0f}, {"Edited Y", 0, 0.0f}});
        // The parameter is normalised over its four items, so point 2 is chosen with 2 / 3.
        // Selection has to come first, because "Edited X" acts on the active point.
        rig.Change("Edited Point", static_cast<float>(c.mPoint) / 3.0f);
        ASSERT_EQ(rig.mWidget->GetActivePointIndex(), c.mPoint);
        // Selecting a point may write parameters too; clearing here ties the writes checked below
        // to the edit alone.
        rig.ClearWrites();
        rig.Change("Edited X", c.mAsked);
        EXPECT_FLOAT_EQ(rig.mWidget->GetPointX(c.mPoint), c.mExpected);
        EXPECT_FLOAT_EQ(rig.LastWrite("X" + std::to_string(c.mPoint)), c.mExpected);
        // The edit parameter must end on the accepted value, not the asked one: 0.8 for point 1
        // stops at its right neighbour, so both "X1" and "Edited X" finish at 0.6.
        EXPECT_FLOAT_EQ(rig.Param("Edited X").mValue, c.mExpected);
        EXPECT_EQ(!rig.Param("Edited X").mWrites.empty(), true) << "pushed with the point";
        // When nothing was corrected, even the first write must carry the asked value.
        if (!c.mWrittenBack)
            EXPECT_FLOAT_EQ(rig.Param("Edited X").mWrites.front(), c.mAsked);
    }
}

TEST(MsegEditor, LinkingCopiesTheFirstPointsYAndRandomYToTheLastNeverBack)
{
    MsegRig rig(4, kFour,
                {{"LinkFirstAndLast", 0, 0.0f}, {"RandX1", 0, 0.0f}, {"RandY1", 0, 0.35f}, {"RandX4", 0, 0.0f},
                 {"RandY4", 0, 0.0f}},
                "show-random=\"1\" constrained-last-point=\"1\"");
    // The random roles count points from one while "Y0" and "Y3" count from zero, so "RandY1"
    // belongs to point 0 and "RandY4" to point 3.
    ASSERT_FLOAT_EQ(rig.mWidget->GetPointRandomY(0), 0.35f);
    rig.ClearWrites();
    rig.Change("LinkFirstAndLast", 1.0f);
    // The last point started at 0.6 and takes the first point's 0.2. The direction matters at this
    // moment, and the empty write list of "Y0" below shows that the first point was the source.
    EXPECT_FLOAT_EQ(rig.mWidget->GetPointY(3), 0.2f);
    EXPECT_FLOAT_EQ(rig.LastWrite("Y3"), 0.2f);
    EXPECT_FLOAT_EQ(rig.mWidget->GetPointRandomY(3), 0.35f);
    EXPECT_FLOAT_EQ(rig.LastWrite("RandY4"), 0.35f);
    EXPECT_TRUE(rig.Param("Y0").mWrites.empty());
    EXPECT_TRUE(rig.mWidget->IsLinked());

    // Linked: a model change of the last Y follows to the first point.
    rig.Change("Y3", 0.9f);
    EXPECT_FLOAT_EQ(rig.mWidget->GetPointY(0), 0.9f);
    EXPECT_FLOAT_EQ(rig.LastWrite("Y0"), 0.9f);
}

TEST(MsegEditor, APointCountBeyondMaxPointsIsCutToTheArrays)
{
    // The count parameter has more items than the editor has slots: its last item asks for 16.
    MsegRig rig(4, kFour, {});
    // The items are changed behind the editor's back, so RebuildPoints has to be called by hand.
    // The value 1.0 then means item 15, a request for 16 points that is held to the four
    // available.
    rig.Param("EnvelopLastActivePointIndex").mItems.resize(16);
    rig.Param("EnvelopLastActivePointIndex").mValue = 1.0f;
    rig.mWidget->RebuildPoints(false);
    EXPECT_EQ(rig.mWidget->GetNbPoints(), 4);
    // Item 0 stands for a single point, yet the editor keeps two, the least an envelope can have.
    rig.Change("EnvelopLastActivePointIndex", 0.0f);
    EXPECT_EQ(rig.mWidget->GetNbPoints(), 2);
    rig.Change("EnvelopLastActivePointIndex", 1.0f);
    EXPECT_EQ(rig.mWidget->GetNbPoints(), 4);
    // Every point still draws: the path walks all of them.
    EXPECT_FALSE(rig.mWidget->GetEnvelopePath().isEmpty());
}

TEST(MsegEditor, SnappingIsStrictAtTheMagnetismDistanceAndSetGridSizeChoosesByThirds)
{
    // Four cells over 400 pixels (100 each), magnetism a quarter of a cell (25 pixels).
    MsegRig rig(4, kFour, {{"Snap To Grid", 0, 0.0f}}, "grid-size=\"4\" magnetism=\"0.25\"");
    EXPECT_FLOAT_EQ(rig.mWidget->XFromPixel(124, 0), 0.31f) << "no snapping while the parameter is off";
    rig.Change("Snap To Grid", 1.0f);
    ASSERT_TRUE(rig.mWidget->IsSnapping());
    // The grid lines lie at pixels 100, 200 and 300. Pixel 124 is 24 away from the first and
    // snaps; pixel 125 is 25 away, equal to the limit, and keeps its own 125 / 400 = 0.3125.
    // Pixels 176 and 175 mirror this below the line at 200.
    EXPECT_FLOAT_EQ(rig.mWidget->XFromPixel(124, 0), 0.25f);   // 0.24 cell from the line
    EXPECT_FLOAT_EQ(rig.mWidget->XFromPixel(125, 0), 0.3125f); // exactly 0.25 cell: stays
    EXPECT_FLOAT_EQ(rig.mWidget->XFromPixel(176, 0), 0.5f);    // from the other side
    EXPECT_FLOAT_EQ(rig.mWidget->XFromPixel(175, 0), 0.4375f);

    // Values below one third give 128 cells, from one third up 64, and from two thirds up 32, so
    // each boundary belongs to the coarser grid. Values outside 0 to 1 act like the nearest end.
    const std::vector<std::pair<double, int>> sizes = {{-1.0, 128}, {0.0, 128},      {0.3, 128}, {1.0 / 3.0, 64},
                                                       {0.5, 64},   {2.0 / 3.0, 32}, {0.9, 32},  {5.0, 32}};
    for (const auto& [value, cells] : sizes)
    {
        uitest::CallSlot<void(double, double)>(*rig.mWidget, "SetGridSize", value, 0.0);
        EXPECT_EQ(rig.mWidget->GetGridSizeX(), cells) << value;
    }
}

TEST(MsegEditor, ImpossibleShapesAreRefusedAtBuild)
{
    uitest::EnsureJuceGui();
    const std::vector<std::pair<int, std::string>> cases = {
        {1, ""},                                       // fewer than two points
        {4, "min-points=\"5\""},                       // a minimum above the maximum
    };
    for (const auto& [maxPoints, attributes] : cases)
    {
        SCOPED_TRACE(attributes);
        // The refusal comes out of the rig's constructor, so the rig has to be built inside the
        // macro. Here the type of exception is left open, unlike the grid checks below.
        EXPECT_ANY_THROW({ MsegRig rig(maxPoints, {{0.0f, 0.0f}, {1.0f, 0.0f}}, {}, attributes); });
    }
    // Snapping needs a grid of at least one cell.
    EXPECT_THROW({ MsegRig rig(4, kFour, {{"Snap To Grid", 0, 0.0f}}, "grid-size=\"0\""); }, CException);
    // Leaving grid-size out is refused just like a size of 0, but only because the snap role is
    // present; other tests build without both.
    EXPECT_THROW({ MsegRig rig(4, kFour, {{"Snap To Grid", 0, 0.0f}}); }, CException);
}

TEST(MsegEditor, AHugeGridPaintsNoMoreLinesThanPixels)
{
    // The cells are far narrower than a pixel. Painting a line for each would mean two billion
    // lines per axis, so the snapshot can only return in reasonable time if the count is bounded
    // by the pixels.
    MsegRig rig(4, kFour, {{"Snap To Grid", 0, 0.0f}}, "grid-size=\"2000000000\" grid-size-y=\"2000000000\"");
    rig.mWidget->mBorderColour = juce::Colours::white;
    const juce::Image image = rig.mWidget->createComponentSnapshot(rig.mWidget->getLocalBounds());
    EXPECT_EQ(image.getWidth(), kW);
}

TEST(MsegEditor, AClickAddsAPointAsOneUndoStepThatUndoRemoves)
{
    MsegRig rig(4, {{0.0f, 0.0f}, {0.5f, 0.5f}, {1.0f, 0.0f}}, {{"Added Point", 0, 0.0f}}, "", "multisegment", true);
    UndoSystem& history = rig.mGenerator.mManager.mHistory;
    // The count is taken after building, so the checks are relative and hold whatever the history
    // already contains.
    const int32_t before = history.GetNbTransactions();
    DUI::SmartComponent& editor = *rig.mWidget;
    // Pixel 300 of 400 is x 0.75, between the points at 0.5 and 1.0, so the new point gets index
    // 2. Press and release share one position, which makes this a click and not a drag, and the
    // step is counted only after the release.
    editor.mouseDown(uitest::EventAt(editor, 300.0f, 100.0f, juce::ModifierKeys::leftButtonModifier));
    editor.mouseUp(uitest::EventAt(editor, 300.0f, 100.0f, juce::ModifierKeys::leftButtonModifier));
    ASSERT_EQ(rig.mWidget->GetNbPoints(), 4);
    EXPECT_NEAR(rig.mWidget->GetPointX(2), 0.75f, 1e-3f);
    // With four points the last active index is 3 of 3, hence 1.0.
    EXPECT_NEAR(rig.Param("EnvelopLastActivePointIndex").mValue, 1.0f, 1e-6f);
    EXPECT_NEAR(rig.LastWrite("Added Point"), 1.0f, 1e-6f); // (2 + 1) / 3
    ASSERT_EQ(history.GetNbTransactions(), before + 1);
    // Transactions are numbered from one, so the newest has the number that equals the count.
    EXPECT_EQ(history.GetTransactionName(before + 1), "mseg : Adding Point");
}

TEST(MsegEditor, RemovalStopsAtMinPointsAndThePointGestureNeverRemovesTheFirst)
{
    MsegRig rig(4, kFour, {}, "min-points=\"3\"");
    rig.mWidget->RemovePoint(1, true);
    EXPECT_EQ(rig.mWidget->GetNbPoints(), 3);
    // Removing the point at 0.3 moves the one at 0.6 down to index 1. The next call asks for that
    // index too, but three points are the minimum and it changes nothing.
    EXPECT_FLOAT_EQ(rig.mWidget->GetPointX(1), 0.6f);
    rig.mWidget->RemovePoint(1, true);
    EXPECT_EQ(rig.mWidget->GetNbPoints(), 3) << "min-points reached";
    DraggablePoint* first = rig.mWidget->GetPoint(0);
    // A complete right-button press and release on point 0. Had it been removed, the point at 0.6
    // would have moved into its place and the x below would not be 0.
    rig.mWidget->OnPointPressed(first, 0, {0, 0}, uitest::EventAt(*first, 5.0f, 5.0f, juce::ModifierKeys::rightButtonModifier));
    rig.mWidget->OnPointReleased(first, 0, {0, 0}, uitest::EventAt(*first, 5.0f, 5.0f, juce::ModifierKeys::rightButtonModifier));
    EXPECT_FLOAT_EQ(rig.mWidget->GetPointX(0), 0.0f);
}

// ---- Loopable ----------------------------------------------------------------------------------

namespace {
// Builds the three roles that a loopable editor requires. Index 2, for example, becomes 2 / 5 =
// 0.4. With inLoopMode false, "Sustain Point" holds a single sustain point instead of the loop's
// end.
std::vector<Role> LoopRoles(float inStart, float inEnd, bool inLoopMode)
{
    // Indices over max-points - 1 = 5 steps (6 items).
    return {{"Loop Start", 6, inStart / 5.0f}, {"Sustain Point", 6, inEnd / 5.0f}, {"Display Sust Point", 0, inLoopMode ? 1.0f : 0.0f}};
}
// Over 400 pixels these points lie at 0, 80, 160, 280 and 400. The rigs allow six points, which
// leaves room to add one.
const std::vector<std::pair<float, float>> kFive = {{0.0f, 0.0f}, {0.2f, 0.8f}, {0.4f, 0.5f}, {0.7f, 0.6f}, {1.0f, 0.0f}};
// The loop colour is opaque red so that a probed pixel can be compared with it directly.
const std::string kLoopColours = "pin-color=\"FFFFFFFF\" loop-color=\"FFFF0000\"";
} // namespace

TEST(LoopableMseg, PointsAddedOrRemovedBeforeTheLoopShiftBothIndicesAndWriteThem)
{
    MsegRig rig(6, kFive, LoopRoles(1, 2, true), kLoopColours, "loopablemultisegment");
    LoopableMultipointEnvelopEditor& editor = *rig.mLoopable;
    ASSERT_EQ(editor.GetLoopStart(), 1);
    ASSERT_EQ(editor.GetLoopEnd(), 2);
    rig.ClearWrites();
    // Between points 0 (x 0) and 1 (x 80): the new point is index 1.
    ASSERT_EQ(editor.AddPoint(40, 100, 0.5f, 0.5f, true), 1);
    // The loop must stay on the same two points, which now have indices 2 and 3. Both parameters
    // are written as well, since the model would otherwise still name the old indices.
    EXPECT_EQ(editor.GetLoopStart(), 2);
    EXPECT_EQ(editor.GetLoopEnd(), 3);
    EXPECT_NEAR(rig.LastWrite("Loop Start"), 2.0f / 5.0f, 1e-6f);
    EXPECT_NEAR(rig.LastWrite("Sustain Point"), 3.0f / 5.0f, 1e-6f);

    rig.ClearWrites();
    editor.AddPoint(390, 100, 0.5f, 0.5f, true); // after the loop: nothing moves
    EXPECT_EQ(editor.GetLoopStart(), 2);
    EXPECT_EQ(editor.GetLoopEnd(), 3);
    EXPECT_TRUE(rig.Param("Loop Start").mWrites.empty());
    EXPECT_TRUE(rig.Param("Sustain Point").mWrites.empty());

    // This takes out the point that was added at index 1, so both indices step back to where they
    // began.
    editor.RemovePoint(1, true);
    EXPECT_EQ(editor.GetLoopStart(), 1);
    EXPECT_EQ(editor.GetLoopEnd(), 2);
    EXPECT_NEAR(rig.LastWrite("Loop Start"), 1.0f / 5.0f, 1e-6f);
    EXPECT_NEAR(rig.LastWrite("Sustain Point"), 2.0f / 5.0f, 1e-6f);
}

TEST(LoopableMseg, LoopValuesFromTheModelAreCorrectedIntoTheInnerPoints)
{
    struct Case
    {
        const char* mName;
        bool mLoopMode;
        const char* mParam;
        // The index sent through mParam, before it is divided by 5; mStart and mEnd are the
        // indices expected afterwards.
        float mIndex;
        int mStart, mEnd;
    };
    // Five points: inner points 1..3; the loop end is at most 3.
    const std::vector<Case> cases = {
        {"loop end on the last point", true, "Sustain Point", 4, 1, 3},
        {"loop end past the points", true, "Sustain Point", 5, 1, 3},
        {"loop end at the start", true, "Sustain Point", 1, 0, 1},
        {"loop end at 0", true, "Sustain Point", 0, 0, 1},
        {"loop start past the end", true, "Loop Start", 5, 2, 3},
        {"sustain on the last point", false, "Sustain Point", 4, 1, 3},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.mName);
        MsegRig rig(6, kFive, LoopRoles(1, 2, c.mLoopMode), kLoopColours, "loopablemultisegment");
        // Each case starts from loop 1 to 2 and changes one value. An end of 4 or 5 is cut to 3.
        // An end of 1 pushes the start down to 0, and an end of 0 is raised to 1 with the start at
        // 0. A start of 5 is cut to 2 and moves the end to 3.
        rig.Change(c.mParam, c.mIndex / 5.0f);
        EXPECT_EQ(rig.mLoopable->GetLoopStart(), c.mStart);
        EXPECT_EQ(rig.mLoopable->GetLoopEnd(), c.mEnd);
        EXPECT_GE(rig.mLoopable->GetLoopStart(), 0);
        // The start is strictly below the end, so a loop spans at least one segment, and the end
        // never reaches the last point: with five points the limit is 5 - 2 = 3.
        EXPECT_LT(rig.mLoopable->GetLoopStart(), rig.mLoopable->GetLoopEnd());
        EXPECT_LE(rig.mLoopable->GetLoopEnd(), rig.mLoopable->GetNbPoints() - 2);
    }
}

TEST(LoopableMseg, AMissingLoopRoleIsRefusedAtBuild)
{
    uitest::EnsureJuceGui();
    std::vector<Role> roles = LoopRoles(1, 2, true);
    for (size_t missing = 0; missing < roles.size(); ++missing)
    {
        // Each pass removes one role from a fresh copy. The full list builds in the other tests,
        // so the missing role is the only cause of the refusal, and the untouched original still
        // supplies its name for the message.
        std::vector<Role> some = roles;
        some.erase(some.begin() + static_cast<long>(missing));
        EXPECT_THROW({ MsegRig rig(6, kFive, some, kLoopColours, "loopablemultisegment"); }, CException) << roles[missing].mName;
    }
}

TEST(LoopableMseg, TheLoopRegionIsDrawnOnlyInLoopMode)
{
    for (const bool loop : {true, false})
    {
        SCOPED_TRACE(loop);
        // Curve drawing is turned off through draw-alpha and draw-glow so that only the loop
        // region can colour the probed pixel.
        MsegRig rig(6, kFive, LoopRoles(1, 3, loop), kLoopColours + " draw-alpha=\"0\" draw-glow=\"0\"", "loopablemultisegment");
        // Between points 1 (x 80) and 3 (x 280), low down: red fill in loop mode, nothing otherwise.
        const juce::Colour probe = uitest::Probe(*rig.mWidget, 180, kH - 5);
        // Comparing the match with the mode covers both passes: the pixel must be red when looping
        // and must not be red otherwise.
        EXPECT_EQ(uitest::Near(probe, juce::Colour(0xFFFF0000u), 8), loop) << probe.toDisplayString(true);
        EXPECT_EQ(rig.mLoopable->GetPin(0)->isVisible(), loop);
    }
}

TEST(LoopableMseg, TheEndPinOfThreePointsCanOnlySitOnThePointBetween)
{
    MsegRig rig(6, {{0.0f, 0.0f}, {0.5f, 0.5f}, {1.0f, 0.0f}}, LoopRoles(0, 1, true), kLoopColours,
                "loopablemultisegment");
    LoopableMultipointEnvelopEditor& editor = *rig.mLoopable;
    LoopableMultipointEnvelopEditor::LooperPin& pin = *editor.GetPin(1);
    // The press comes first, as in a real drag; the moves are then passed straight to the editor.
    pin.mouseDown(uitest::EventAt(pin, 2.0f, 2.0f, juce::ModifierKeys::leftButtonModifier));
    // The far right, the far left and a spot close to the last point. With three points the end
    // may be at most 3 - 2 = 1 and must stay above the start, so 0 and 1 are the only possible
    // pair.
    for (int x : {400, 0, 380})
        editor.OnPinDragged(1, x, 0);
    EXPECT_EQ(editor.GetLoopEnd(), 1);
    EXPECT_EQ(editor.GetLoopStart(), 0);
}

// ---- The MSEG page -----------------------------------------------------------------------------

TEST(MsegPage, TheRulerEditorAndPhaseMarkerDrawTogetherAndThePictureIsWritten)
{
    // A page as the demo editor lays it out: a bar ruler over a loopable editor in loop mode, the
    // engine playing its third segment.
    MsegRig rig(6, {{0.0f, 0.1f}, {0.15f, 0.9f}, {0.4f, 0.5f}, {0.65f, 0.7f}, {1.0f, 0.05f}},
                {{"Loop Start", 6, 1.0f / 5.0f},
                 {"Sustain Point", 6, 3.0f / 5.0f},
                 {"Display Sust Point", 0, 1.0f},
                 {"Feedback Current Phase", 6, 3.0f / 5.0f},
                 {"Current Phase Position", 0, 0.5f}},
                "pin-color=\"FFE8DCC0\" loop-color=\"305FB760\" widgets-scale=\"0.4\" bipolar=\"0\"", "loopablemultisegment");
    DUI::SmartComponent page("page");
    page.mBgColour = juce::Colour(0xFF141417u);
    page.setSize(kW, kH + 30);
    DUI::UIBuilderContext context;
    uitest::XmlFragment xml("<syncedtimeruler ruler_height=\"30\" length=\"32\" resolution=\"8\"/>");
    std::unique_ptr<SyncedTimeRuler> ruler(SyncedTimeRuler::Create(xml.Node(), "ruler", context));
    ruler->mBgColour = juce::Colour(0xFF26262Cu);
    ruler->mForegroundColour = juce::Colour(0xFFC8A45Au);
    page.addAndMakeVisible(ruler.get());
    ruler->setBounds(0, 0, kW, 30);
    // No page loader runs here, so the step that follows loading the children is called by hand.
    ruler->UpdateAfterChildrenLoading();
    page.addAndMakeVisible(rig.mWidget.get());
    rig.mWidget->setTopLeftPosition(0, 30);
    // The roles already start with these values; sending them as changes takes the path a playing
    // engine would use, before the marker is looked at.
    rig.Change("Feedback Current Phase", 3.0f / 5.0f);
    rig.Change("Current Phase Position", 0.5f);
    EXPECT_FALSE(rig.mWidget->GetPhaseMarkerBounds().isEmpty());
    const juce::Image picture = page.createComponentSnapshot(page.getLocalBounds(), true, 1.0f);
    // The phase marker sits on the curve of the played segment, in the segment colour.
    const juce::Point<float> dot = rig.mWidget->GetPhaseMarkerBounds().getCentre();
    // The marker's bounds are relative to the editor, which sits 30 pixels down the page below the
    // ruler, so y is shifted by 30. The snapshot has scale 1, so page coordinates are image
    // pixels.
    const juce::Colour at = picture.getPixelAt(juce::roundToInt(dot.x), juce::roundToInt(dot.y) + 30);
    // A margin between blue and red is tested, not an exact colour, because the dot blends with
    // what is drawn around it.
    EXPECT_GT(at.getBlue(), at.getRed() + 60) << at.toDisplayString(true);
    const juce::File out(juce::String(BRISQUEL_OUT_DIR) + "/mseg-page.png");
    out.getParentDirectory().createDirectory();
    // A FileOutputStream starts at the end of an existing file, so an earlier picture would
    // otherwise stay in front of the new one.
    out.deleteFile();
    juce::FileOutputStream stream(out);
    ASSERT_TRUE(stream.openedOk());
    EXPECT_TRUE(juce::PNGImageFormat().writeImageToStream(picture, stream));
    // Adding a child this way does not pass ownership: the rig and the ruler's pointer still hold
    // these components, so they are detached from the page before everything is destroyed.
    page.removeChildComponent(rig.mWidget.get());
    page.removeChildComponent(ruler.get());
}
