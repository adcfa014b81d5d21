// The curve view and the curve editor: quantised display, the tracking highlight's ages, remanence
// trails, what the engine may send that is out of range, and for the editor its tools, undo and redo,
// its writes (in gestures, through the parameter only) and its gestures' ends.
#include "BindingTestSupport.h"
#include "CException.h"
#include "UITestSupport.h"
#include "widgets/curves/CurveEditor.h"
#include "widgets/curves/CurveSmallView.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <cstring>
#include <limits>
#include <map>
#include <memory>
#include <string>
#include <type_traits>
#include <vector>

namespace {

namespace DUI = Norvane::JuceNorvaneLib::DeclarativeUI;
using Norvane::JuceNorvaneLib::CurveEditor;
using Norvane::JuceNorvaneLib::CurveEditorAttribute;
using Norvane::JuceNorvaneLib::CurveSmallView;
using Norvane::JuceNorvaneLib::IParameterController;
using Norvane::JuceNorvaneLib::ParamDataView;

// Comparisons such as < and > with NaN are false, so a clamp built on them can let it through; the
// range tests below feed it in for that reason.
constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();

// Parameters by id, each with a value and optional data bytes. Writes are logged as "begin id",
// "data id" (with the floats kept) and "end id"; a write with notification redraws the widget as
// the editor's controller does.
struct CurveParameters : DUI::IParameterControllerGenerator
{
    struct Controller : bindingtest::StubController
    {
        Controller(CurveParameters& inStore, int32_t inId) : StubController(inId), mStore(inStore)
        {
            mName = "p" + std::to_string(inId);
        }
        float GetValue() override { return mStore.mValues[mParamId]; }
        // Hands out a pointer into the store's own vector, with the size in bytes, not floats. It
        // stays valid only until that vector is resized or replaced; an id without data gives an
        // empty view.
        ParamDataView GetData() override
        {
            auto data = mStore.mData.find(mParamId);
            if (data == mStore.mData.end())
                return {};
            return {data->second.data(), static_cast<uint32_t>(data->second.size() * sizeof(float))};
        }
        bool IsDiscrete() override { return mParamId == kQuantization; }
        int32_t GetNbDiscreteValues() override { return IsDiscrete() ? 9 : 0; }
        int32_t GetDiscreteIndex() override { return static_cast<int32_t>(std::lround(GetValue() * 8.0f)); }
        bool BeginEdit() override { return Log("begin " + std::to_string(mParamId)); }
        bool EndEdit() override { return Log("end " + std::to_string(mParamId)); }
        // Plain values are stored without a log entry, so the log holds gestures and data writes
        // alone.
        void SetValue(float inValue, bool) override { mStore.mValues[mParamId] = inValue; }
        void SetData(ParamDataView inData, bool inNotify) override
        {
            std::vector<float>& data = mStore.mData[mParamId];
            // The byte size is turned into a number of floats, 132 bytes into 33. The vector is
            // zeroed before the copy, so the data passed in must not point into this same vector.
            data.assign(inData.mSize / sizeof(float), 0.0f);
            std::memcpy(data.data(), inData.mData, data.size() * sizeof(float));
            Log("data " + std::to_string(mParamId));
            // The widget is told from inside its own write, so it has to cope with
            // UpdateViewFromModel being called before SetData returns. The data is complete and
            // logged by then.
            if (inNotify && mStore.mWidget)
                mStore.mWidget->UpdateViewFromModel(mParamId);
        }
        bool Log(const std::string& inLine)
        {
            mStore.mLog.push_back(inLine);
            return true;
        }
        CurveParameters& mStore;
    };

    static constexpr int32_t kCurve = 10, kRemanence = 11, kQuantization = 12, kTracking = 13, kActive = 14;

    std::unique_ptr<IParameterController> CreateParameterController(int32_t inId, DUI::SmartComponent*,
                                                                    DUI::IViewControlled*) override
    {
        return std::make_unique<Controller>(*this, inId);
    }
    void SetControllerParamId(IParameterController*, int32_t) override {}

    // A value or data set from elsewhere (the engine, a preset), then the widget told.
    void SetFromOutside(int32_t inId, float inValue)
    {
        // Bypasses the controller, so nothing is logged, and comes before the call below because
        // the widget is given the id alone and reads the value back.
        mValues[inId] = inValue;
        mWidget->UpdateViewFromModel(inId);
    }
    void SetDataFromOutside(int32_t inId, std::vector<float> inData)
    {
        // Replaces the whole vector, possibly with another size, which ends the life of any
        // pointer GetData gave out earlier. The widget is told at once so that it fetches the data
        // again.
        mData[inId] = std::move(inData);
        mWidget->UpdateViewFromModel(inId);
    }
    size_t Count(const std::string& inLine) const { return static_cast<size_t>(std::count(mLog.begin(), mLog.end(), inLine)); }

    std::map<int32_t, float> mValues;
    std::map<int32_t, std::vector<float>> mData;
    std::vector<std::string> mLog;
    // Not owned. It has to be set before either of the calls from outside, which use it without a
    // check; SetData does check it.
    DUI::IViewControlled* mWidget = nullptr;
};

using P = CurveParameters;

// A view or editor of the roles given, w x h pixels, loaded over a curve of the given samples.
template <typename Widget>
struct CurveFixture
{
    // The order matters: the data must be in the store before the widget loads, since the curve's
    // size at load is the one later data is held to, and the widget needs its size by then too.
    CurveFixture(std::vector<float> inCurve, std::vector<std::pair<int32_t, std::string>> inRoles, int inW = 128,
                 int inH = 100, int inRemanenceLength = 0)
    {
        uitest::EnsureJuceGui();
        mParams.mData[P::kCurve] = std::move(inCurve);
        // The block holds 32 rows, one per voice, of inRemanenceLength positions each: a length of
        // 4 makes 128 floats.
        if (inRemanenceLength > 0)
            mParams.mData[P::kRemanence].assign(static_cast<size_t>(32 * inRemanenceLength), 0.0f);
        std::vector<int32_t> ids;
        std::vector<std::string> names;
        for (const auto& [id, name] : inRoles)
        {
            ids.push_back(id);
            names.push_back(name);
        }
        // The two constructors take different arguments, and a CurveSmallView cannot be stored in
        // a pointer to CurveEditor, so the unused branch must be dropped at compile time, which a
        // plain if would not do.
        if constexpr (std::is_same_v<Widget, CurveEditor>)
            mWidget = std::make_unique<CurveEditor>("curve", ids, names, CurveEditorAttribute{}, &mParams);
        else
            mWidget = std::make_unique<CurveSmallView>("curve", ids, names, juce::Colours::white, &mParams);
        // Set before loading, so the store can already reach the widget if a call during loading
        // needs it.
        mParams.mWidget = mWidget.get();
        mWidget->setSize(inW, inH);
        mWidget->UpdateAfterChildrenLoading();
        mParams.mLog.clear();
    }
    std::vector<float>& Curve() { return mParams.mData[P::kCurve]; }

    // Declared before the widget and so destroyed after it, as the widget's controllers refer to
    // this store.
    P mParams;
    std::unique_ptr<Widget> mWidget;
};

// Rises evenly from -1 to 1, so every sample has its own value and a wrong index shows up as a
// wrong height. It needs at least two samples, or the step would be 0 / 0.
std::vector<float> Ramp(int inCount)
{
    std::vector<float> samples(static_cast<size_t>(inCount));
    for (int i = 0; i < inCount; ++i)
        samples[static_cast<size_t>(i)] = -1.0f + 2.0f * static_cast<float>(i) / static_cast<float>(inCount - 1);
    return samples;
}

// The tracking value that puts the read position on sample i of n, moving (+1, -1) or still (0).
float TrackingAt(int inIndex, int inCount, int inDirection)
{
    // Maps the indices 0 to n - 1 onto -1 to 1: sample 13 of 64 is 13 / 31.5 - 1, about -0.587,
    // and sent as moving forward it becomes about 99.413.
    const float p = static_cast<float>(inIndex) / (static_cast<float>(inCount - 1) / 2.0f) - 1.0f;
    return p + 100.0f * static_cast<float>(inDirection);
}

// Flattens a path of moves and lines into its points. A path started and then drawn with one line
// per sample gives n + 1 entries, hence the offset of 1 where samples are looked up.
std::vector<juce::Point<float>> PathPoints(const juce::Path& inPath)
{
    std::vector<juce::Point<float>> points;
    for (juce::Path::Iterator it(inPath); it.next();)
        points.emplace_back(it.x1, it.y1);
    return points;
}

TEST(CurveSmallView, QuantisationShowsEachBlockAtItsFirstSample)
{
    struct Case
    {
        int mItem;
        int mBlock;
    };
    // Items 1 ... 7 are 16, 12, 8, 6, 4, 3, 2 steps per 48 samples; anything else none.
    for (const Case c : {Case{0, 1}, Case{1, 3}, Case{4, 8}, Case{7, 24}, Case{8, 1}})
    {
        CurveFixture<CurveSmallView> f(Ramp(64), {{P::kCurve, "Curve"}, {P::kQuantization, "Quantization"}}, 64, 100);
        f.mParams.SetFromOutside(P::kQuantization, static_cast<float>(c.mItem) / 8.0f);
        CurveSmallView& view = *f.mWidget;
        // Zero steps means no quantisation, which equals blocks of one sample. Item 4 has 6 steps
        // per 48 samples, so its blocks are 48 / 6 = 8 long.
        EXPECT_EQ(view.GetQuantizationSteps() == 0 ? 1 : 48 / view.GetQuantizationSteps(), c.mBlock) << c.mItem;
        // One pixel per sample: the path's point after the start is sample i, drawn at its block's first.
        const std::vector<juce::Point<float>> points = PathPoints(view.GetCurvePath());
        ASSERT_EQ(points.size(), 65u);
        for (int i = 0; i < 64; ++i)
        {
            // The integer division drops the remainder: with blocks of 8, sample 29 gives 29 / 8 =
            // 3 and is shown at sample 24.
            const int first = i / c.mBlock * c.mBlock;
            // Both sides come from the same ValueToY on the same float, so they can be compared
            // exactly.
            EXPECT_EQ(points[static_cast<size_t>(i) + 1].y, view.ValueToY(f.Curve()[static_cast<size_t>(first)]))
                << "item " << c.mItem << " sample " << i;
        }
    }
}

TEST(CurveSmallView, TrackingAgesFollowTheReadPositionAndItsWraps)
{
    constexpr int n = 64;
    // One step of the read position, from sample mFrom to the tracking value mTo, with the
    // direction and index the view should report afterwards.
    struct Case
    {
        const char* mName;
        int mFrom;
        float mTo; // the tracking value
        int mDirection;
        int mIndex;
        std::vector<int> mZeroed; // the ages set back to 0 (the others grew by 1)
    };
    const std::vector<int> none;
    // Without a wrap both ends of the step are reset. A wrap leaves out the lower one: from 60 to
    // 2 the age of sample 2 still grows, and so it does from 2 to 61. The value 0.5 is sample 47,
    // as 1.5 x 31.5 = 47.25.
    const Case cases[] = {
        {"forward", 10, TrackingAt(13, n, 1), 1, 13, {10, 11, 12, 13}},
        {"100.5 is 0.5 forward", 40, 100.5f, 1, 47, {40, 41, 42, 43, 44, 45, 46, 47}},
        {"-99.5 is 0.5 backward", 50, -99.5f, -1, 47, {47, 48, 49, 50}},
        {"forward wrap", 60, TrackingAt(2, n, 1), 1, 2, {60, 61, 62, 63, 0, 1}},
        {"backward wrap", 2, TrackingAt(61, n, -1), -1, 61, {0, 1, 61, 62, 63}},
        {"same index", 30, TrackingAt(30, n, 1), 1, 30, {30}},
    };
    for (const Case& c : cases)
    {
        CurveFixture<CurveSmallView> f(Ramp(n), {{P::kCurve, "Curve"}, {P::kTracking, "Tracking"}});
        CurveSmallView& view = *f.mWidget;
        // Still on the start sample (every age 0), then three updates moving on the spot: every
        // other age is 3.
        f.mParams.SetFromOutside(P::kTracking, TrackingAt(c.mFrom, n, 0));
        // Each update moves on the spot: it adds 1 to every age and resets the start sample, which
        // leaves 0 there and 3 elsewhere.
        for (int k = 0; k < 3; ++k)
            f.mParams.SetFromOutside(P::kTracking, TrackingAt(c.mFrom, n, 1));
        ASSERT_EQ(view.GetLastTrackingIndex(), c.mFrom) << c.mName;
        f.mParams.SetFromOutside(P::kTracking, c.mTo);
        EXPECT_EQ(view.GetTrackingDirection(), c.mDirection) << c.mName;
        EXPECT_EQ(view.GetLastTrackingIndex(), c.mIndex) << c.mName;
        // The step under test adds one more, so 3 becomes 4 everywhere and the start sample goes
        // from 0 to 1, before the samples passed are put back to 0.
        std::vector<int> expected(n, 4);
        expected[static_cast<size_t>(c.mFrom)] = 1;
        for (int zeroed : c.mZeroed)
            expected[static_cast<size_t>(zeroed)] = 0;
        EXPECT_EQ(view.GetAges(), expected) << c.mName;
    }

    // A still position (0.5 alone) zeroes every age: the curve is drawn uniformly.
    CurveFixture<CurveSmallView> f(Ramp(n), {{P::kCurve, "Curve"}, {P::kTracking, "Tracking"}});
    // A moving position comes first, so the ages differ and the still one after it has something
    // to level out.
    f.mParams.SetFromOutside(P::kTracking, 100.2f);
    f.mParams.SetFromOutside(P::kTracking, 0.5f);
    EXPECT_EQ(f.mWidget->GetTrackingDirection(), 0);
    EXPECT_EQ(f.mWidget->GetAges(), std::vector<int>(n, 0));
    // Two colours are the least a gradient needs from end to end; uneven ages would call for more.
    EXPECT_EQ(f.mWidget->GetTrackingGradient().getNumColours(), 2);
}

TEST(CurveSmallView, TrackingValuesOutOfRangeNeverIndexOutsideTheCurve)
{
    constexpr int n = 16;
    CurveFixture<CurveSmallView> f(Ramp(n), {{P::kCurve, "Curve"}, {P::kTracking, "Tracking"}});
    CurveSmallView& view = *f.mWidget;
    // 5.0 is a still position past the end; the next forward step starts from the last sample.
    for (float value : {5.0f, 100.0f + 0.2f, kNaN, 105.0f, -1e30f, kNaN, std::numeric_limits<float>::infinity(),
                        -95.0f, 1e30f, -100.0f - 0.3f})
    {
        // The values run through one view in sequence, so each starts from what the one before
        // left behind, such as a finite position straight after a NaN.
        f.mParams.SetFromOutside(P::kTracking, value);
        EXPECT_GE(view.GetLastTrackingIndex(), 0) << value;
        EXPECT_LT(view.GetLastTrackingIndex(), n) << value;
        EXPECT_EQ(view.GetAges().size(), static_cast<size_t>(n));
    }
    // 5.0 would be sample (5 + 1) x 7.5 = 45 of 16 and is held at 15. Sent again as 105, it is a
    // forward step from 15 to 15, which resets that one age.
    f.mParams.SetFromOutside(P::kTracking, 5.0f);
    EXPECT_EQ(view.GetLastTrackingIndex(), n - 1);
    f.mParams.SetFromOutside(P::kTracking, 105.0f);
    EXPECT_EQ(view.GetLastTrackingIndex(), n - 1);
    EXPECT_EQ(view.GetAges()[static_cast<size_t>(n) - 1], 0);
    juce::Image image(juce::Image::ARGB, view.getWidth(), view.getHeight(), true);
    juce::Graphics g(image);
    // Draws with the clamped position, so an index out of range in the painting would be met here
    // as well.
    view.paintEntireComponent(g, false);
}

TEST(CurveSmallView, AnActiveValueOfZeroHidesTheTrackedCurve)
{
    CurveFixture<CurveSmallView> f(std::vector<float>(32, 0.0f),
                                   {{P::kCurve, "Curve"}, {P::kTracking, "Tracking"}, {P::kActive, "Active"}}, 128, 100);
    // The role is switched on first, so the blank pixel further down is due to the change to 0 and
    // not to a view that had drawn nothing from the start.
    f.mParams.SetFromOutside(P::kActive, 1.0f);
    f.mParams.SetFromOutside(P::kTracking, 0.0f);
    // A curve of zeros runs along row 50.
    EXPECT_GT(uitest::Probe(*f.mWidget, 60, 50).getAlpha(), 60);
    f.mParams.SetFromOutside(P::kActive, 0.0f);
    // The flag and the pixel are checked apart: the view must know that it is inactive and also
    // leave the curve out when it paints.
    EXPECT_FALSE(f.mWidget->IsActive());
    EXPECT_EQ(uitest::Probe(*f.mWidget, 60, 50).getAlpha(), 0);
}

TEST(CurveSmallView, RemanenceRowsDrawHeadsAndTrailsOfActiveVoicesOnly)
{
    constexpr int n = 32, r = 4;
    CurveFixture<CurveSmallView> f(std::vector<float>(n, 0.0f), {{P::kCurve, "Curve"}, {P::kRemanence, "Remanence"}},
                                   64, 100, r);
    CurveSmallView& view = *f.mWidget;
    ASSERT_EQ(view.GetRemanenceLength(), r);
    // Row v starts at v x r and holds the newest position first, followed by the older ones.
    std::vector<float> rows(32 * r, 0.0f);
    // Row 0 idle (0.7 truncates to 0), row 1 idle (-1); row 2 at 10, before that at 8, 5, then 20 (a wrap).
    rows[0] = 0.7f;
    rows[r] = -1.0f;
    // Rows 3 to 31 stay at 0 and count as idle, so this voice alone gives a head and trails.
    rows[2 * r] = 10.0f, rows[2 * r + 1] = 8.0f, rows[2 * r + 2] = 5.0f, rows[2 * r + 3] = 20.0f;
    f.mParams.SetDataFromOutside(P::kRemanence, rows);
    // Two pixels per sample: one head, centred on x = 20.
    EXPECT_EQ(view.GetRemanenceHeads().getBounds().getCentreX(), 20.0f);
    // The head reaches 8 pixels to each side of its centre, which is why its bounds may pass the
    // edges of the view in the next test.
    EXPECT_EQ(view.GetRemanenceHeads().getBounds().getWidth(), 16.0f);
    const std::vector<juce::Path>& trails = view.GetRemanenceTrails();
    // Trail k joins position k to the newer position k - 1, so trail 0 is empty. At 2 pixels per
    // sample, trail 1 runs from 8 to 10, which is 16 to 20 pixels, and trail 2 from 5 to 8, which
    // is 10 to 16.
    ASSERT_EQ(trails.size(), static_cast<size_t>(r));
    EXPECT_TRUE(trails[0].isEmpty());
    EXPECT_EQ(trails[1].getBounds().getX(), 16.0f);
    EXPECT_EQ(trails[1].getBounds().getRight(), 20.0f);
    EXPECT_EQ(trails[2].getBounds().getX(), 10.0f);
    EXPECT_EQ(trails[2].getBounds().getRight(), 16.0f);
    // Going from 20 to 5 the position jumped back, and a line would cross the whole curve; the
    // path gets a move and no line.
    EXPECT_EQ(PathPoints(trails[3]).size(), 1u) << "a wrap only moves";
}

TEST(CurveSmallView, RemanenceFromTheEngineOutOfRangeOrShrunkReadsNothingOutside)
{
    constexpr int n = 32, r = 4;
    CurveFixture<CurveSmallView> f(std::vector<float>(n, 0.0f), {{P::kCurve, "Curve"}, {P::kRemanence, "Remanence"}},
                                   64, 100, r);
    CurveSmallView& view = *f.mWidget;
    std::vector<float> rows(32 * r, 0.0f);
    const float wild[] = {1e9f, -1e9f, kNaN, 1e30f, -5.0f, std::numeric_limits<float>::infinity()};
    // Rotating the list by the row number puts each wild value once at the head of a row and also
    // next to different neighbours in the trails.
    for (size_t row = 0; row < std::size(wild); ++row)
        for (size_t k = 0; k < static_cast<size_t>(r); ++k)
            rows[row * r + k] = wild[(row + k) % std::size(wild)];
    f.mParams.SetDataFromOutside(P::kRemanence, rows);
    const juce::Rectangle<float> heads = view.GetRemanenceHeads().getBounds();
    // The head's centre must stay within 0 to 64, and the 8 pixels of its half width are allowed
    // on top.
    EXPECT_GE(heads.getX(), -8.0f);
    EXPECT_LE(heads.getRight(), 64.0f + 8.0f);
    for (const juce::Path& trail : view.GetRemanenceTrails())
        EXPECT_TRUE(trail.isEmpty() || (trail.getBounds().getX() >= 0.0f && trail.getBounds().getRight() <= 64.0f));

    // The block shrinks after load: nothing is read past its end.
    f.mParams.SetDataFromOutside(P::kRemanence, std::vector<float>(16, 20.0f));
    // 16 floats do not fill even one position for each of 32 rows, so there is no row left to read
    // and both the trails and the heads are cleared.
    EXPECT_TRUE(view.GetRemanenceTrails().empty());
    EXPECT_TRUE(view.GetRemanenceHeads().isEmpty());
    juce::Image image(juce::Image::ARGB, 64, 100, true);
    juce::Graphics g(image);
    view.paintEntireComponent(g, false);
}

TEST(CurveSmallView, ACurveOfAnotherSizeThanAtLoadShowsNothingUntilItReturns)
{
    CurveFixture<CurveSmallView> f(Ramp(64), {{P::kCurve, "Curve"}});
    EXPECT_FALSE(f.mWidget->GetCurvePath().isEmpty());
    // The data is replaced by twice as many samples; the view keeps to the size it loaded with and
    // empties its path instead of stretching the new data.
    f.mParams.SetDataFromOutside(P::kCurve, Ramp(128));
    EXPECT_TRUE(f.mWidget->GetCurvePath().isEmpty());
    f.mParams.SetDataFromOutside(P::kCurve, Ramp(64));
    EXPECT_FALSE(f.mWidget->GetCurvePath().isEmpty());
    // Sample i is drawn at width x i / 64, so the last one, 63, is at 126 and the path ends one
    // step short of the right edge.
    EXPECT_EQ(f.mWidget->GetCurvePath().getBounds().getRight(), 128.0f * 63.0f / 64.0f);
}

TEST(CurveSmallView, RolesAreBoundByNameAndTheCurveIsRequired)
{
    uitest::EnsureJuceGui();
    P params;
    params.mData[P::kCurve] = Ramp(8);
    // Ids and names belong together by position, so their order is free. The name Colour matches
    // none of the roles asked for below and does not stop the construction.
    CurveSmallView view("view", {P::kTracking, P::kCurve, 99}, {"Tracking", "Curve", "Colour"}, juce::Colours::red,
                        &params);
    EXPECT_EQ(view.GetRoleParamId(CurveSmallView::kCurveRole), P::kCurve);
    EXPECT_EQ(view.GetRoleParamId(CurveSmallView::kTrackingRole), P::kTracking);
    // A role without a parameter reports -1, so callers have to test for that before using the id.
    EXPECT_EQ(view.GetRoleParamId(CurveSmallView::kRemanenceRole), -1);
    // 255 - (255 - c) x 5 / 7 per channel.
    EXPECT_EQ(view.GetLightColour(), juce::Colour(255, 73, 73));

    // Construction without a curve goes through; the check is made at loading, which is why only
    // that call is inside the try.
    CurveSmallView orphan("orphan", {P::kTracking}, {"Tracking"}, juce::Colours::red, &params);
    try
    {
        orphan.UpdateAfterChildrenLoading();
        ADD_FAILURE() << "loaded without a curve";
    }
    catch (const Norvane::CException& e)
    {
        EXPECT_NE(std::string(e.what()).find("Not curve param id for curve-small-view orphan"), std::string::npos);
    }
}

TEST(CurveSmallView, ZeroSizesAtLoadGiveFinitePathsAndNoCrash)
{
    for (bool editor : {false, true})
    {
        uitest::EnsureJuceGui();
        P params;
        params.mData[P::kCurve] = Ramp(16);
        params.mData[P::kRemanence].assign(32 * 2, 0.0f);
        // Gives voice 0 a position of 6, so there is a head whose size can be measured; with all
        // rows idle the width test would have nothing to look at.
        params.mData[P::kRemanence][0] = 6.0f;
        const std::vector<int32_t> ids{P::kCurve, P::kRemanence};
        const std::vector<std::string> names{"Curve", "Remanence"};
        std::unique_ptr<CurveSmallView> view;
        if (editor)
            view = std::make_unique<CurveEditor>("e", ids, names, CurveEditorAttribute{}, &params);
        else
            view = std::make_unique<CurveSmallView>("v", ids, names, juce::Colours::white, &params);
        params.mWidget = view.get();
        view->UpdateAfterChildrenLoading(); // 0 x 0: a reference height of 0
        view->setSize(80, 60);
        // The value itself does not matter. The call makes the view read the unchanged remanence
        // block again and rebuild its heads for the new size.
        params.SetFromOutside(P::kRemanence, 0.0f);
        const juce::Rectangle<float> heads = view->GetRemanenceHeads().getBounds();
        // The width must be above 0 as well as finite, because a head scaled by a height of 0
        // would be finite and yet invisible.
        EXPECT_TRUE(std::isfinite(heads.getWidth()) && heads.getWidth() > 0.0f) << editor;
        EXPECT_TRUE(std::isfinite(view->GetCurvePath().getBounds().getWidth())) << editor;
        juce::Image image(juce::Image::ARGB, 80, 60, true);
        juce::Graphics g(image);
        view->paintEntireComponent(g, false);
    }
}

// ---- The editor ----

const juce::ModifierKeys kLeft(juce::ModifierKeys::leftButtonModifier);

// A press at (x0, y0), a drag through the given points and a release at the last.
void Gesture(CurveEditor& ioEditor, std::vector<juce::Point<float>> inPoints)
{
    // The list must not be empty. With a single point the loop is skipped, and the gesture is a
    // click without movement.
    ioEditor.mouseDown(uitest::EventAt(ioEditor, inPoints.front().x, inPoints.front().y, kLeft));
    for (size_t k = 1; k < inPoints.size(); ++k)
        ioEditor.mouseDrag(uitest::EventAt(ioEditor, inPoints[k].x, inPoints[k].y, kLeft));
    ioEditor.mouseUp(uitest::EventAt(ioEditor, inPoints.back().x, inPoints.back().y, kLeft));
}

// An editor of 33 samples at 0.25 over 320 x 200 pixels: x = 10 px per sample unit step of 1/16,
// sample i at x = 10 i (y = 0.5 at row 50).
struct EditorFixture : CurveFixture<CurveEditor>
{
    // 33 samples make 32 steps over 320 pixels. Here the last sample lies on the right edge,
    // unlike in the plain view, and the flat 0.25 makes untouched samples easy to recognise.
    EditorFixture() : CurveFixture<CurveEditor>(std::vector<float>(33, 0.25f), {{P::kCurve, "Curve"}}, 320, 200) {}
    CurveEditor& Editor() { return *mWidget; }
};

TEST(CurveEditor, RangeToolsWriteTheirShapeAndKeepTheRangesFirstSample)
{
    struct Case
    {
        int mTool;
        float mFromX, mToX; // pixels; y goes from row 150 (-0.5) at the press to row 50 (0.5)
        // Gives the value sample i should have once the tool has been applied; it is called only
        // for samples after mFirst up to mLast.
        std::function<float(int)> mExpected; // inside the range, by sample index
        int mFirst, mLast;
    };
    const float twoPi = 6.283185307179586f;
    // At sample 16 the line is at -0.5 + 8 / 16 = 0, the exponential at about 0.31, and the square
    // has just switched to 0.5. The exponential and the sine take their height from the release
    // alone and start from 0, not from -0.5.
    const Case cases[] = {
        {CurveEditor::kSine, 0.0f, 320.0f, [&](int i) { return 0.5f * std::sin(twoPi * static_cast<float>(i) / 32.0f); }, 0, 32},
        {CurveEditor::kLine, 80.0f, 240.0f, [](int i) { return -0.5f + static_cast<float>(i - 8) / 16.0f; }, 8, 24},
        {CurveEditor::kExponential, 80.0f, 240.0f,
         [](int i) { return 0.5f * (1.0f - std::exp(-static_cast<float>(i - 8) / 16.0f)) / (1.0f - std::exp(-1.0f)); },
         8, 24},
        {CurveEditor::kSquare, 80.0f, 240.0f, [](int i) { return i >= 16 ? 0.5f : -0.5f; }, 8, 24},
    };
    for (const Case& c : cases)
    {
        EditorFixture f;
        f.Editor().SetTool(c.mTool);
        f.Editor().mouseDown(uitest::EventAt(f.Editor(), c.mFromX, 150.0f, kLeft));
        f.Editor().mouseDrag(uitest::EventAt(f.Editor(), c.mToX, 50.0f, kLeft));
        // While the button is down, the shape exists as a preview path only, and the parameter
        // keeps its old data until the release.
        EXPECT_TRUE(f.Editor().IsEditing());
        EXPECT_FALSE(f.Editor().GetEditPath().isEmpty());
        EXPECT_EQ(f.mParams.Count("data 10"), 0u) << "a range tool writes at the release";
        f.Editor().mouseUp(uitest::EventAt(f.Editor(), c.mToX, 50.0f, kLeft));
        EXPECT_FALSE(f.Editor().IsEditing());
        for (int i = 0; i < 33; ++i)
        {
            // The range is open at its start: from 8 to 24, sample 8 keeps 0.25 and sample 9 is
            // the first one written, for the line with -0.5 + 1 / 16 = -0.4375.
            const float expected = i > c.mFirst && i <= c.mLast ? c.mExpected(i) : 0.25f;
            EXPECT_NEAR(f.Curve()[static_cast<size_t>(i)], expected, 1e-5f) << "tool " << c.mTool << " sample " << i;
        }
        // One write inside one gesture, however long the drag was, so the host sees a single
        // change.
        EXPECT_EQ(f.mParams.mLog, (std::vector<std::string>{"begin 10", "data 10", "end 10"})) << c.mTool;
    }

    // A line drawn from right to left is the same line.
    EditorFixture forward, backward;
    for (EditorFixture* f : {&forward, &backward})
        f->Editor().SetTool(CurveEditor::kLine);
    Gesture(forward.Editor(), {{40.0f, 150.0f}, {280.0f, 20.0f}});
    Gesture(backward.Editor(), {{280.0f, 20.0f}, {40.0f, 150.0f}});
    // The strokes cover samples 4 to 28; the comparison starts at 5 because the first sample of a
    // range is not written.
    for (int i = 5; i <= 28; ++i)
        EXPECT_NEAR(backward.Curve()[static_cast<size_t>(i)], forward.Curve()[static_cast<size_t>(i)], 1e-5f) << i;
    // The exponential tool rests as 7 after a drag and is 2 again at the next press.
    EditorFixture f;
    f.Editor().SetTool(CurveEditor::kExponential);
    Gesture(f.Editor(), {{80.0f, 150.0f}, {240.0f, 50.0f}});
    EXPECT_EQ(f.Editor().GetTool(), CurveEditor::kExponentialRest);
}

TEST(CurveEditor, SingleSampleRangesAndZeroSizesWriteNoNaN)
{
    for (int tool : {CurveEditor::kExponential, CurveEditor::kSine, CurveEditor::kSquare, CurveEditor::kLine})
    {
        EditorFixture f;
        f.Editor().SetTool(tool);
        // Same x, another y: a range of one sample.
        f.Editor().mouseDown(uitest::EventAt(f.Editor(), 100.0f, 150.0f, kLeft));
        // Samples 10 to 10 leave a span of 0, by which a shape spread over its range would be
        // divided.
        f.Editor().mouseDrag(uitest::EventAt(f.Editor(), 100.0f, 20.0f, kLeft));
        // The working curve is read during the drag, as a NaN in it would not be seen in the
        // parameter, which has not been written yet.
        for (float value : f.Editor().GetWorkingCurve())
            EXPECT_TRUE(std::isfinite(value)) << tool;
        f.Editor().mouseUp(uitest::EventAt(f.Editor(), 100.0f, 20.0f, kLeft));
        // With the first sample of the range kept, a range of one sample has nothing left to
        // write.
        EXPECT_EQ(f.Curve(), std::vector<float>(33, 0.25f)) << tool;
    }
    // One sample (no span between samples) and a widget without a size.
    CurveFixture<CurveEditor> one({0.5f}, {{P::kCurve, "Curve"}}, 100, 100);
    // Runs through the tool numbers up to 7, the one the exponential tool rests at, so the resting
    // state is pressed as well.
    for (int tool = 0; tool <= 7; ++tool)
    {
        one.mWidget->SetTool(tool);
        // Drags to the right and then back past the press, so both directions meet a curve whose n
        // - 1 is 0.
        Gesture(*one.mWidget, {{10.0f, 10.0f}, {90.0f, 90.0f}, {5.0f, 50.0f}});
        ASSERT_EQ(one.Curve().size(), 1u);
        EXPECT_TRUE(std::isfinite(one.Curve()[0])) << tool;
    }
    EditorFixture f;
    // With a width and height of 0, turning a pixel into a sample or a value would divide by zero;
    // the gesture has to leave the curve alone and not even open an edit.
    f.Editor().setSize(0, 0);
    Gesture(f.Editor(), {{0.0f, 0.0f}, {0.0f, 0.0f}});
    EXPECT_EQ(f.Curve(), std::vector<float>(33, 0.25f));
    EXPECT_TRUE(f.mParams.mLog.empty());
}

TEST(CurveEditor, FiveEditsThenSixUndosReturnToTheFirstStateAndRedoReplays)
{
    EditorFixture f;
    CurveEditor& editor = f.Editor();
    const std::vector<float> first = f.Curve();
    // The loaded curve is already the first entry, so there is a state to return to after the
    // first edit.
    EXPECT_EQ(editor.GetUndoCount(), 1u);
    editor.SetTool(CurveEditor::kLine);
    // states[k] is the curve after k edits, which lets the undo loop below look up what it should
    // find.
    std::vector<std::vector<float>> states{first};
    for (int edit = 0; edit < 5; ++edit)
    {
        Gesture(editor, {{20.0f * static_cast<float>(edit), 190.0f}, {300.0f, 10.0f + 30.0f * static_cast<float>(edit)}});
        states.push_back(f.Curve());
        // The strokes have different starts and ends so that each edit really changes the curve;
        // two equal states would hide an undo that skipped one.
        EXPECT_NE(states.back(), states[states.size() - 2]) << edit;
    }
    EXPECT_EQ(editor.GetUndoCount(), 6u);
    f.mParams.mLog.clear();
    for (int undo = 1; undo <= 6; ++undo)
    {
        editor.Undo();
        // Undo number u returns to state 5 - u, and the sixth stays at state 0, because the oldest
        // entry is not taken off the list.
        const size_t expected = static_cast<size_t>(std::max(0, 5 - undo));
        EXPECT_EQ(f.Curve(), states[expected]) << "undo " << undo;
    }
    EXPECT_EQ(editor.GetUndoCount(), 1u);
    // Five restoring writes, each in a gesture of its own; the sixth undo wrote nothing.
    EXPECT_EQ(f.mParams.Count("data 10"), 5u);
    EXPECT_EQ(f.mParams.Count("begin 10"), 5u);
    EXPECT_EQ(f.mParams.Count("end 10"), 5u);
    // Redo steps forward one state at a time from the first one, so the curve is at states[2] when
    // the next edit begins.
    editor.Redo();
    EXPECT_EQ(f.Curve(), states[1]);
    editor.Redo();
    EXPECT_EQ(f.Curve(), states[2]);

    // Right after an edit, Redo rewrites the current curve; only a second Undo goes back further.
    Gesture(editor, {{0.0f, 10.0f}, {320.0f, 190.0f}});
    const std::vector<float> latest = f.Curve();
    // This Redo has nothing newer to bring back, yet it costs an Undo: the first one below still
    // gives the latest curve and the second one reaches states[2].
    editor.Redo();
    EXPECT_EQ(f.Curve(), latest);
    editor.Undo();
    EXPECT_EQ(f.Curve(), latest);
    editor.Undo();
    EXPECT_EQ(f.Curve(), states[2]);
}

TEST(CurveEditor, UndoAndRedoListsKeepOnlyTheLatestStates)
{
    EditorFixture f;
    CurveEditor& editor = f.Editor();
    const size_t edits = CurveEditor::kMaxHistory + 30;
    // Curves set from elsewhere are recorded like edits. Each has its own value, edit / edits, and
    // as 30 more are sent than the list holds, the oldest one kept is 30 / edits.
    for (size_t edit = 0; edit < edits; ++edit)
        f.mParams.SetDataFromOutside(P::kCurve, std::vector<float>(33, static_cast<float>(edit) / static_cast<float>(edits)));
    EXPECT_EQ(editor.GetUndoCount(), CurveEditor::kMaxHistory);
    // More undos than there are entries, so the last 30 or so act on a list that is down to its
    // final state.
    for (size_t undo = 0; undo < edits; ++undo)
        editor.Undo();
    EXPECT_EQ(editor.GetUndoCount(), 1u);
    EXPECT_EQ(editor.GetRedoCount(), CurveEditor::kMaxHistory);
    // The oldest kept state: the first ones went.
    EXPECT_FLOAT_EQ(f.Curve()[0], static_cast<float>(edits - CurveEditor::kMaxHistory) / static_cast<float>(edits));
}

TEST(CurveEditor, ThePencilWritesLiveAndRecordsOneStatePerGesture)
{
    EditorFixture f;
    CurveEditor& editor = f.Editor();
    // A click without movement writes nothing and records nothing.
    Gesture(editor, {{100.0f, 50.0f}});
    // The press opens the gesture before it is known whether a movement follows, and the release
    // has to close it all the same.
    EXPECT_EQ(f.mParams.mLog, (std::vector<std::string>{"begin 10", "end 10"}));
    EXPECT_EQ(editor.GetUndoCount(), 1u);

    f.mParams.mLog.clear();
    // Two movements give two writes inside one gesture, unlike the range tools with their single
    // write at the release.
    Gesture(editor, {{0.0f, 50.0f}, {100.0f, 50.0f}, {200.0f, 150.0f}});
    EXPECT_EQ(f.mParams.mLog, (std::vector<std::string>{"begin 10", "data 10", "data 10", "end 10"}));
    EXPECT_NEAR(f.Curve()[5], 0.5f, 1e-5f);
    // Sample 18 is at x = 180, on the second stroke from row 50 to row 150: row 130, so 1 - 130 /
    // 100 = -0.3. Sample 30 at x = 300 is beyond the stroke and keeps 0.25.
    EXPECT_NEAR(f.Curve()[18], -0.3f, 1e-5f);
    EXPECT_NEAR(f.Curve()[30], 0.25f, 1e-5f);
    // The whole stroke is one state on top of the loaded one, so a single Undo can take it back.
    EXPECT_EQ(editor.GetUndoCount(), 2u);

    // A press while a parameter shows a MIDI-learn highlight is for that mode.
    f.mParams.mLog.clear();
    // The flag on the first entry is enough: the press is not even turned into a begin.
    editor.GetEntries()[0].mMidi.mLearnShown = true;
    Gesture(editor, {{0.0f, 190.0f}, {300.0f, 190.0f}});
    EXPECT_TRUE(f.mParams.mLog.empty());
}

TEST(CurveEditor, EachZeroLineStepGoesThroughTheParameterAndIsAStateOfItsOwn)
{
    EditorFixture f;
    CurveEditor& editor = f.Editor();
    editor.SetTool(CurveEditor::kZeroLine);
    editor.mouseDown(uitest::EventAt(editor, 50.0f, 50.0f, kLeft));
    editor.mouseDrag(uitest::EventAt(editor, 100.0f, 50.0f, kLeft));
    // Written to the parameter (not into its storage behind its back), and recorded.
    EXPECT_EQ(f.mParams.mLog, (std::vector<std::string>{"begin 10", "data 10"}));
    // The drag from x = 50 to 100 passes samples 5 to 10, so sample 7 lies well inside and is set
    // to the zero line.
    EXPECT_EQ(f.Curve()[7], 0.0f);
    EXPECT_EQ(editor.GetUndoCount(), 2u);
    editor.mouseDrag(uitest::EventAt(editor, 200.0f, 50.0f, kLeft));
    EXPECT_EQ(f.Curve()[18], 0.0f);
    // Each drag step adds its own state during the gesture, where the pencil adds one for all of
    // its steps; the release then adds none.
    EXPECT_EQ(editor.GetUndoCount(), 3u);
    editor.mouseUp(uitest::EventAt(editor, 200.0f, 50.0f, kLeft));
    EXPECT_EQ(f.mParams.mLog.back(), "end 10");
    EXPECT_EQ(editor.GetUndoCount(), 3u);
    // Takes back the second step alone: sample 18 has its old value again while sample 7 from the
    // first step stays at 0.
    editor.Undo();
    EXPECT_EQ(f.Curve()[18], 0.25f);
    EXPECT_EQ(f.Curve()[7], 0.0f);
}

TEST(CurveEditor, AReleaseWithInvalidDataStillEndsTheGesture)
{
    EditorFixture f;
    CurveEditor& editor = f.Editor();
    editor.SetTool(CurveEditor::kLine);
    editor.mouseDown(uitest::EventAt(editor, 50.0f, 50.0f, kLeft));
    editor.mouseDrag(uitest::EventAt(editor, 200.0f, 150.0f, kLeft));
    // The data is swapped without telling the widget, so the editor first meets the other size at
    // the release.
    f.mParams.mData[P::kCurve] = Ramp(64); // another size than at load
    editor.mouseUp(uitest::EventAt(editor, 200.0f, 150.0f, kLeft));
    // The shape is dropped because the sizes differ, but the end must still be sent, or the host
    // would take the parameter as being edited from then on.
    EXPECT_EQ(f.mParams.mLog, (std::vector<std::string>{"begin 10", "end 10"}));
    EXPECT_EQ(f.Curve(), Ramp(64));
}

TEST(CurveEditor, ADisabledEditorDrawsOnlyTheFaintCurve)
{
    EditorFixture f;
    CurveEditor& editor = f.Editor();
    // 0.25 is row 75: the glowing curve is bright there, the area below it filled.
    EXPECT_GT(uitest::Probe(editor, 160, 75).getAlpha(), 200);
    // Disabling must change the drawing by itself; the curve data and the size stay the same
    // between the two probes.
    editor.setEnabled(false);
    const juce::Colour faint = uitest::Probe(editor, 160, 75);
    // The lower bound shows that the curve is still drawn at all, the upper one that the glow and
    // the fill are gone.
    EXPECT_GT(faint.getAlpha(), 0);
    EXPECT_LT(faint.getAlpha(), 40);
}

} // namespace
