// The breakpoint curve editors: where a dragged point may go (edges, neighbours, fixed ends), where a
// click inserts a point, the point limit and sizes, the paths with a gap, and for the velocity editor
// its parameter list, what it writes (quantised, in gestures, only on change), what it ignores and
// how it follows parameters set from elsewhere.
#include "BindingTestSupport.h"
#include "CException.h"
#include "NeutralParameterController.h"
#include "UITestSupport.h"
#include "widgets/curves/BasicCurveEditor.h"
#include "widgets/curves/VelocityCurveEditor.h"

#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace {

namespace DUI = Norvane::JuceNorvaneLib::DeclarativeUI;
using Norvane::JuceNorvaneLib::BasicCurveEditor;
using Norvane::JuceNorvaneLib::IParameterController;
using Norvane::JuceNorvaneLib::VelocityCurveEditor;

// Gives the editor its size before the loading step, so the two starting points are placed in a
// real area. The XML fragment is a local and is gone on return, while the caller owns the editor.
std::unique_ptr<BasicCurveEditor> MakeBasic(const std::string& inXml, int inW = 200, int inH = 100)
{
    uitest::XmlFragment node(inXml);
    std::unique_ptr<BasicCurveEditor> editor(BasicCurveEditor::Create(node.Node(), "curve"));
    editor->setSize(inW, inH);
    editor->UpdateAfterChildrenLoading();
    return editor;
}

juce::MouseEvent Click(juce::Component& inOn, float inX, float inY, juce::ModifierKeys inMods)
{
    return uitest::EventAt(inOn, inX, inY, inMods);
}

const juce::ModifierKeys kLeft(juce::ModifierKeys::leftButtonModifier);
const juce::ModifierKeys kRight(juce::ModifierKeys::rightButtonModifier);

TEST(BasicCurveEditor, DraggedPointsStayBetweenTheirNeighboursAndOnFixedEdges)
{
    uitest::EnsureJuceGui();
    struct Case
    {
        // mTo is the centre the drag asks for and mExpected the centre the point ends up with,
        // both in the pixels of the 200 x 100 editor.
        const char* mXml;
        int mIndex;
        juce::Point<int> mTo, mExpected;
    };
    // Both coordinates are limited on their own: asked for (250, 120), the middle point gets x =
    // 200 from its right neighbour and y = 100 from the bottom edge.
    const Case cases[] = {
        // Points at (0, 100), (100, 50) and (200, 0) after the set-up below.
        {"<e/>", 1, {150, 20}, {150, 20}},
        {"<e/>", 1, {250, 120}, {200, 100}}, // past its neighbour: stops on its x
        {"<e/>", 1, {-5, -5}, {0, 0}},
        {"<e/>", 0, {150, 30}, {100, 30}},
        {"<e firstxaxisfixed=\"1\"/>", 0, {150, 30}, {0, 30}},
        {"<e firstxaxisfixed=\"true\"/>", 0, {150, 30}, {100, 30}}, // only 1 sets a flag
        {"<e lastxaxisfixed=\"1\"/>", 2, {120, 70}, {200, 70}},
        {"<e/>", 2, {120, 70}, {120, 70}},
    };
    for (const Case& c : cases)
    {
        // A fresh editor for each case, since a drag moves a point and would change the limits of
        // the next case.
        auto editor = MakeBasic(c.mXml);
        // The ends are put in place first, so that the point added at x = 100 falls between them
        // and takes index 1.
        editor->ConstrainPoint(0, 0, 100);
        editor->ConstrainPoint(1, 200, 0);
        editor->AddPoint(100.0f, 50.0f);
        ASSERT_EQ(editor->GetNumPoints(), 3);
        // The target is the Point argument; the event is at (0, 0) in every case and has no part
        // in the expected place.
        editor->OnPointDragged(editor->GetPoint(c.mIndex), c.mIndex, c.mTo, Click(*editor, 0, 0, kLeft));
        EXPECT_EQ(editor->GetPointCentre(c.mIndex), c.mExpected) << c.mXml << " point " << c.mIndex;
    }
}

TEST(BasicCurveEditor, ClicksAddPointsInOrderUpToTheLimitAndRightClicksRemoveInnerOnes)
{
    uitest::EnsureJuceGui();
    auto editor = MakeBasic("<e lastxaxisfixed=\"1\"/>");
    // Without "bg-image" the points are 50 pixels; the first two start at the bottom-left and the
    // top-right corners, with or without the ends held at the edges.
    EXPECT_EQ(editor->GetPoint(0)->getWidth(), 50);
    EXPECT_EQ(editor->GetPointCentre(0), juce::Point<int>(0, 100));
    EXPECT_EQ(editor->GetPointCentre(1), juce::Point<int>(200, 0));
    auto free = MakeBasic("<e/>");
    EXPECT_EQ(free->GetPointCentre(0), juce::Point<int>(0, 100));
    EXPECT_EQ(free->GetPointCentre(1), juce::Point<int>(200, 0));

    // Press and release are sent as a pair, as a press without a release leaves the new point held
    // for dragging.
    editor->mouseDown(Click(*editor, 80.0f, 60.0f, kLeft));
    editor->mouseUp(Click(*editor, 80.0f, 60.0f, kLeft));
    ASSERT_EQ(editor->GetNumPoints(), 3);
    // The pointer is kept to tell the two points on x = 80 apart later: if it is still at index 1,
    // the second one was inserted after it.
    DUI::SmartComponent* first = editor->GetPoint(1);
    // On the x of an existing centre: after it.
    editor->mouseDown(Click(*editor, 80.0f, 20.0f, kLeft));
    editor->mouseUp(Click(*editor, 80.0f, 20.0f, kLeft));
    ASSERT_EQ(editor->GetNumPoints(), 4);
    EXPECT_EQ(editor->GetPoint(1), first);
    EXPECT_EQ(editor->GetPointCentre(2), juce::Point<int>(80, 20));
    // Inserting in the middle shifts the points behind it, and their stored indices must follow,
    // since the callbacks are given an index along with the point.
    for (int i = 0; i < editor->GetNumPoints(); ++i)
        EXPECT_EQ(editor->GetPoint(i)->GetIndex(), i);
    // The name dates from the creation of the point and does not follow its index: the second
    // starting point is now at index 3 and still called curve1.
    EXPECT_EQ(editor->GetPoint(3)->getName(), "curve1");

    // A right click removes an inner point, never the first or the last.
    for (int index : {0, 3, 1})
        editor->OnPointPressed(editor->GetPoint(index), index, {}, Click(*editor, 0, 0, kRight));
    // Of the three right clicks, on 0, 3 and 1, one removes a point, so 4 becomes 3 and the point
    // at (80, 20) moves down to index 1.
    EXPECT_EQ(editor->GetNumPoints(), 3);
    EXPECT_EQ(editor->GetPointCentre(1), juce::Point<int>(80, 20));

    // From 3 points, the first 29 of these 40 presses each add one and reach 32; the other 11
    // change nothing.
    for (int i = 0; i < 40; ++i)
        editor->mouseDown(Click(*editor, 5.0f + static_cast<float>(i), 50.0f, kLeft));
    EXPECT_EQ(editor->GetNumPoints(), 32);
    editor->mouseDown(Click(*editor, 150.0f, 50.0f, kRight));
    EXPECT_EQ(editor->GetNumPoints(), 32);
}

TEST(BasicCurveEditor, AClickDragsTheNewPointAlong)
{
    uitest::EnsureJuceGui();
    auto editor = MakeBasic("<e lastxaxisfixed=\"1\"/>");
    const juce::Point<float> down(60.0f, 40.0f);
    editor->mouseDown(Click(*editor, down.x, down.y, kLeft));
    // The event is built in full because a drag needs the press position too: the pointer is at
    // (90, 70) and went down at (60, 40).
    const juce::MouseEvent drag(juce::Desktop::getInstance().getMainMouseSource(), {90.0f, 70.0f}, kLeft, 0, 0, 0, 0,
                                0, editor.get(), editor.get(), juce::Time(), down, juce::Time(), 1, true);
    editor->mouseDrag(drag);
    // The press inserted the point under the pointer, so it has the pointer's own position after
    // the move.
    EXPECT_EQ(editor->GetPointCentre(1), juce::Point<int>(90, 70));
    editor->mouseUp(drag);
    // After the release no point is held, so a further drag event, though it says the button is
    // down, must move nothing.
    editor->mouseDrag(drag.withNewPosition(juce::Point<float>(10.0f, 10.0f)));
    EXPECT_EQ(editor->GetPointCentre(1), juce::Point<int>(90, 70));
}

TEST(BasicCurveEditor, ResizingScalesPointsToEvenSizesAndKeepsTheirPlaces)
{
    uitest::EnsureJuceGui();
    auto editor = MakeBasic("<e lastxaxisfixed=\"1\"/>");
    editor->AddPoint(100.0f, 50.0f);
    // Both sides grow by 3 / 2, so the 50-pixel points become 75 before the rounding and the
    // centre (100, 50) goes to (150, 75).
    editor->setSize(300, 150);
    EXPECT_EQ(editor->GetPoint(1)->getWidth(), 76); // 75 rounded up to even
    EXPECT_EQ(editor->GetPointCentre(1), juce::Point<int>(150, 75));
    EXPECT_EQ(editor->GetPointCentre(2).x, 300);
}

TEST(BasicCurveEditor, ZeroSizesBeforeLayoutGiveFinitePathsAndNoCrash)
{
    uitest::EnsureJuceGui();
    uitest::XmlFragment node("<e gap-size=\"5\"/>");
    std::unique_ptr<BasicCurveEditor> editor(BasicCurveEditor::Create(node.Node(), "curve"));
    editor->UpdateAfterChildrenLoading(); // 0 x 0
    // The first real size comes after loading at 0 x 0, so a scale taken as new size over old size
    // would divide by zero here.
    editor->setSize(200, 100);
    editor->AddPoint(50.0f, 50.0f);
    editor->UpdateCurve();
    const juce::Rectangle<float> bounds = editor->GetCurvePath().getBounds();
    // A NaN or an infinity in a point would carry into the bounds, which makes them a short check
    // for the whole path.
    EXPECT_TRUE(std::isfinite(bounds.getWidth()) && std::isfinite(bounds.getHeight()));
    juce::Image image(juce::Image::ARGB, 200, 100, true);
    juce::Graphics g(image);
    // Painting runs the drawing code on these paths; no pixel is compared.
    editor->paintEntireComponent(g, false);
}

TEST(BasicCurveEditor, AGapShortensEverySegmentAtBothEnds)
{
    uitest::EnsureJuceGui();
    auto editor = MakeBasic("<e gap-size=\"5\" lastxaxisfixed=\"1\"/>");
    // All the points share y = 50, so the gap is taken off along x alone and the expected numbers
    // are exact.
    editor->ConstrainPoint(0, 0, 50);
    editor->ConstrainPoint(1, 200, 50);
    editor->AddPoint(100.0f, 50.0f);
    editor->AddPoint(108.0f, 50.0f);
    editor->RebuildPaths();
    // Each element gives its x1, y1, which is the end point for moves and lines. Three segments
    // give six entries because each has a move and a line of its own.
    std::vector<juce::Point<float>> ends;
    for (juce::Path::Iterator it(editor->GetCurvePath()); it.next();)
        ends.emplace_back(it.x1, it.y1);
    // Three segments: 5..95, 105..103 (the 8-pixel one runs backwards), 113..195.
    const std::vector<juce::Point<float>> expected{{5, 50}, {95, 50}, {105, 50}, {103, 50}, {113, 50}, {195, 50}};
    EXPECT_EQ(ends, expected);
}

// The velocity editor's parameters in one store: each write is recorded as "begin id", "set id v"
// and "end id"; values set from elsewhere go through SetFromOutside.
struct CurveParameters : DUI::IParameterControllerGenerator
{
    // Every controller refers to the one store, so a value written through one is seen by the
    // others. The store has to outlive the editor that holds them.
    struct Controller : testsupport::NeutralParameterController
    {
        Controller(CurveParameters& inStore, int32_t inId) : NeutralParameterController(inId), mStore(inStore) {}
        // The map's operator[] inserts 0 for an id not set yet, so parameters a test leaves out
        // read as 0.
        float GetValue() override { return mStore.mValues[mParamId]; }
        bool IsDiscrete() override { return mParamId == mStore.mCountId; }
        int32_t GetNbDiscreteValues() override { return IsDiscrete() ? 9 : 0; }
        // Turns the normalised count back into a number of points: 3 / 8 gives 3. The 9 discrete
        // values are the indices 0 to 8.
        int32_t GetDiscreteIndex() override { return static_cast<int32_t>(std::lround(GetValue() * 8.0f)); }
        std::string GetName() override { return "p" + std::to_string(mParamId); }
        std::string GetDisplayName() override { return GetName(); }
        bool BeginEdit() override { return Log("begin " + std::to_string(mParamId)); }
        bool EndEdit() override { return Log("end " + std::to_string(mParamId)); }
        void SetValue(float inValue, bool) override
        {
            mStore.mValues[mParamId] = inValue;
            // The log shows the value in steps of 1 / 127, while the map keeps the exact float: 64
            // / 127 is logged as 64.
            Log("set " + std::to_string(mParamId) + " " + std::to_string(std::lround(inValue * 127.0f)));
        }
        // Returns true so that BeginEdit and EndEdit can log and report success in one statement.
        bool Log(const std::string& inLine)
        {
            mStore.mLog.push_back(inLine);
            return true;
        }
        CurveParameters& mStore;
    };

    std::unique_ptr<IParameterController> CreateParameterController(int32_t inId, DUI::SmartComponent*,
                                                                    DUI::IViewControlled*) override
    {
        return std::make_unique<Controller>(*this, inId);
    }
    void SetControllerParamId(IParameterController*, int32_t) override {}

    // Ids: activity 0..127, count 128, then x0 = 129, y0 = 130, ...
    static std::vector<int32_t> Ids(int inCurveIds)
    {
        // With 16 curve ids the list runs from 0 to 144, which is 8 pairs; a negative argument
        // cuts into the 129 leading ids.
        std::vector<int32_t> ids;
        for (int32_t id = 0; id < 129 + inCurveIds; ++id)
            ids.push_back(id);
        return ids;
    }
    void SetFromOutside(VelocityCurveEditor& ioEditor, int32_t inId, float inValue)
    {
        // The value goes straight into the map, past SetValue, so it leaves no log entry. It must
        // be there before the editor is told, as the editor gets only the id and reads the value
        // back.
        mValues[inId] = inValue;
        ioEditor.UpdateViewFromModel(inId);
    }

    std::map<int32_t, float> mValues;
    std::vector<std::string> mLog;
    int32_t mCountId = 128;
};

// An editor of 8 pairs, 254 x 127 pixels, holding (0, 0), (0.5, 0.25) and (1, 1).
struct VelocityFixture
{
    VelocityFixture()
    {
        uitest::EnsureJuceGui();
        // The count 3 / 8 stands for three points, followed by their x and y values in pairs;
        // pairs 4 to 8 stay unset and read as 0.
        mParams.mValues = {{128, 3.0f / 8.0f}, {129, 0.0f}, {130, 0.0f}, {131, 0.5f},
                           {132, 0.25f},       {133, 1.0f}, {134, 1.0f}};
        mEditor = std::make_unique<VelocityCurveEditor>("velocity", &mParams, CurveParameters::Ids(16), false, false,
                                                        false, 0);
        mEditor->setSize(254, 127);
        mEditor->UpdateAfterChildrenLoading();
        // Clears whatever loading may have logged, so that a test sees only what its own steps
        // write.
        mParams.mLog.clear();
    }
    // Declared before the editor and so destroyed after it, which the editor's controllers need
    // because they refer to this store.
    CurveParameters mParams;
    std::unique_ptr<VelocityCurveEditor> mEditor;
};

TEST(VelocityCurveEditor, TheParameterListNeedsTheActivityAndCountParametersAndWholePairs)
{
    uitest::EnsureJuceGui();
    CurveParameters params;
    // 15 ids leave half a pair, -1 gives 128 ids without the count, and -100 gives 29, not even
    // the activity ids.
    for (int curveIds : {15, -1, -100})
    {
        const std::vector<int32_t> ids = CurveParameters::Ids(curveIds);
        try
        {
            VelocityCurveEditor editor("velocity", &params, ids, false, false, false, 0);
            ADD_FAILURE() << curveIds;
        }
        catch (const Norvane::CException& e)
        {
            EXPECT_NE(std::string(e.what()).find("Velocity curve editor - Wrong number of curve parameters"),
                      std::string::npos);
        }
    }
    // The smallest list in this test that is accepted whole: 16 curve ids make 8 pairs.
    VelocityCurveEditor editor("velocity", &params, CurveParameters::Ids(16), false, false, false, 0);
    EXPECT_EQ(editor.GetMaxPoints(), 8u);
}

TEST(VelocityCurveEditor, PlacesItsPointsFromTheParametersAndFollowsThem)
{
    VelocityFixture f;
    VelocityCurveEditor& editor = *f.mEditor;
    ASSERT_EQ(editor.GetNumPoints(), 3);
    // The y axis points up in the parameters and down on the screen: 0 is row 127, 1 is row 0, and
    // 0.25 is 127 - 31.75, shown at 95.
    EXPECT_EQ(editor.GetPointCentre(0), juce::Point<int>(0, 127));
    EXPECT_EQ(editor.GetPointCentre(1), juce::Point<int>(127, 95));
    EXPECT_EQ(editor.GetPointCentre(2), juce::Point<int>(254, 0));
    DUI::SmartComponent* middle = editor.GetPoint(1);

    // Same count: points move one parameter at a time; the first keeps to the left edge.
    f.mParams.SetFromOutside(editor, 131, 0.25f);
    f.mParams.SetFromOutside(editor, 129, 0.5f);
    // 0.25 x 254 is 63.5, which is cut to 63.
    EXPECT_EQ(editor.GetPointCentre(1).x, 63);
    EXPECT_EQ(editor.GetPointCentre(0).x, 0);
    // The same component is still there, so the change moved the point and did not rebuild the
    // list.
    EXPECT_EQ(editor.GetPoint(1), middle);
    // A point beyond the count and a count below 2 are ignored; another count rebuilds them all.
    f.mParams.SetFromOutside(editor, 136, 0.7f);
    // Id 136 above is the y of a fourth point (130 + 2 x 3), while the count is 3. The count of 1
    // sent here is refused and the three points stay.
    f.mParams.SetFromOutside(editor, 128, 1.0f / 8.0f);
    EXPECT_EQ(editor.GetNumPoints(), 3);
    f.mParams.SetFromOutside(editor, 128, 2.0f / 8.0f);
    ASSERT_EQ(editor.GetNumPoints(), 2);
    EXPECT_TRUE(f.mParams.mLog.empty()) << "a value from elsewhere is not written back";
}

TEST(VelocityCurveEditor, EditsWriteTheQuantisedCurveInGesturesAndOnlyWhatChanged)
{
    VelocityFixture f;
    VelocityCurveEditor& editor = *f.mEditor;
    // The middle of the editor: x = roundf(63.5) / 127 = 64 / 127, not 0.5.
    editor.OnPointDragged(editor.GetPoint(1), 1, {127, 63}, uitest::EventAt(editor, 0, 0, kLeft));
    // Row 63 gives y = (127 - 63) / 127 = 64 / 127. The other two points and the count are
    // unchanged, so they get no gesture at all.
    EXPECT_EQ(f.mParams.mLog, (std::vector<std::string>{"begin 131", "set 131 64", "end 131", "begin 132",
                                                        "set 132 64", "end 132"}));
    f.mParams.mLog.clear();
    // The same target quantises to the values already stored, so not even an empty gesture is
    // opened.
    editor.OnPointDragged(editor.GetPoint(1), 1, {127, 63}, uitest::EventAt(editor, 0, 0, kLeft));
    EXPECT_TRUE(f.mParams.mLog.empty());

    // A right click on the first point removes nothing; a left click adds a point and the count.
    editor.OnPointPressed(editor.GetPoint(0), 0, {}, uitest::EventAt(editor, 0, 0, kRight));
    EXPECT_EQ(editor.GetNumPoints(), 3);
    EXPECT_TRUE(f.mParams.mLog.empty());
    // x = 200 lies between the middle point and the last one, so the new point takes ids 133 and
    // 134 and the old last point moves on to 135 and 136.
    editor.mouseDown(uitest::EventAt(editor, 200.0f, 10.0f, kLeft));
    ASSERT_EQ(editor.GetNumPoints(), 4);
    EXPECT_FLOAT_EQ(f.mParams.mValues[128], 4.0f / 8.0f);
    EXPECT_EQ(std::lround(f.mParams.mValues[133] * 127.0f), 100); // 200 / 254 x 127
    EXPECT_EQ(std::lround(f.mParams.mValues[135] * 127.0f), 127);
    EXPECT_EQ(f.mParams.mLog.front(), "begin 128");
    // rfind with position 0 tests for a prefix. The button is still down, yet the last gesture is
    // already closed: a press completes its own writes.
    EXPECT_EQ(f.mParams.mLog.back().rfind("end ", 0), 0u);
}

TEST(VelocityCurveEditor, AMidiLearnHighlightTakesThePressesInstead)
{
    VelocityFixture f;
    VelocityCurveEditor& editor = *f.mEditor;
    // One highlighted entry is enough to hold back the editing, wherever in the editor the press
    // falls.
    editor.GetEntries()[130].mMidi.mLearnShown = true;
    editor.mouseDown(uitest::EventAt(editor, 200.0f, 10.0f, kLeft));
    editor.OnPointDragged(editor.GetPoint(1), 1, {10, 10}, uitest::EventAt(editor, 0, 0, kLeft));
    editor.OnPointPressed(editor.GetPoint(1), 1, {}, uitest::EventAt(editor, 0, 0, kRight));
    EXPECT_EQ(editor.GetNumPoints(), 3);
    EXPECT_EQ(editor.GetPointCentre(1), juce::Point<int>(127, 95));
    EXPECT_TRUE(f.mParams.mLog.empty());
}

TEST(VelocityCurveEditor, ReportedVelocitiesShowAsFadingLinesDownFromTheCurve)
{
    VelocityFixture f;
    VelocityCurveEditor& editor = *f.mEditor;
    // Points are 50 pixels: a value of 1 draws at x = 254 - 50 + 25.
    f.mParams.SetFromOutside(editor, 5, 0.0f);
    EXPECT_EQ(editor.GetActivityStrength(5), 0);
    f.mParams.SetFromOutside(editor, 7, 1.0f);
    // A report sets the strength to 20 and each timer tick takes one off, so the 20 ticks below
    // bring it to 0.
    EXPECT_EQ(editor.GetActivityStrength(7), 20);
    // The points are hidden so that the probes read the line and the background, not a point image
    // drawn over them.
    for (DUI::SmartComponent* point : {editor.GetPoint(0), editor.GetPoint(1), editor.GetPoint(2)})
        point->setVisible(false);
    // The curve from (127, 95) to (254, 0) is at y = 24 at x = 229 (and its glow around it).
    EXPECT_GT(uitest::Probe(editor, 229, 120).getRed(), 150);
    // Two pixels to the side it is dark again, which shows a narrow line and not a filled area.
    EXPECT_LT(uitest::Probe(editor, 231, 120).getRed(), 100);
    // The timer callback is called by hand, so the test does not depend on real time or on a
    // running message loop.
    for (int tick = 0; tick < 20; ++tick)
        editor.timerCallback();
    EXPECT_EQ(editor.GetActivityStrength(7), 0);
    EXPECT_LT(uitest::Probe(editor, 229, 120).getRed(), 100);
}

} // namespace
