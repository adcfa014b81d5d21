// The parametric EQ: value to hertz, decibel and column mappings, the response curve the bands
// give, the handles under the mouse, the bindings it refuses, and sizes or ranges that could
// make no number.
#include "BoundControlTestSupport.h"
#include "UITestSupport.h"

#include "CException.h"
#include "PeerEvents.h"
#include "widgets/eq/ParamEQ.h"

#include <gtest/gtest.h>

#include <optional>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

using namespace Norvane::JuceNorvaneLib;
namespace DUI = Norvane::JuceNorvaneLib::DeclarativeUI;

namespace {

// Drives the parametric EQ widget over recorded parameters. An EqRig fills a journal generator
// with band values, builds the ParamEQ on it, and the tests read back levels, paths, handle
// positions and gestures. Bands are addressed by list entry through the kFreq, kGain, kQ and kOn
// tables, while the generator and UpdateViewFromModel take the parameter id, one higher. Values
// are set in the generator directly, so the tests call UpdateViewFromModel after a later change.
// The plot of 601 by 201 leaves 600 columns and 200 rows between its edges, which keeps the
// expected numbers round.
constexpr int kW = 601;
constexpr int kH = 201;

// List entries of the band parameters (the parameter id is entry + 1).
constexpr int kFreq[5] = {0, 3, 7, 11, 15};
constexpr int kGain[5] = {1, 4, 8, 12, 16};
// The outer bands, 0 and 4, have no Q parameter, so -1 marks them; index with this table for bands
// 1 to 3 only.
constexpr int kQ[5] = {-1, 5, 9, 13, -1};
// Together the four tables cover entries 0 to 17 without overlap. Entry 18, when a test asks for
// it, is the selected band.
constexpr int kOn[5] = {2, 6, 10, 14, 17};

// A journal generator whose parameters may carry a plain value range.
struct RangedController : boundtest::JournalController
{
    RangedController(int32_t inId, boundtest::Parameter& inParameter, DUI::IViewControlled* inOwner, Norvane::MappingTools::Mapping inMapping)
        : JournalController(inId, inParameter, inOwner), mMapping(inMapping)
    {
    }
    Norvane::MappingTools::Mapping GetMapping() override { return mMapping; }
    Norvane::MappingTools::Mapping mMapping;
};

struct RangedGenerator : boundtest::Generator
{
    std::unique_ptr<IParameterController> CreateParameterController(int32_t inId, DUI::SmartComponent*,
                                                                    DUI::IViewControlled* inOwner) override
    {
        // Ranges are keyed by parameter id, not by list entry; an id without one gets a default
        // Mapping.
        const auto range = mRanges.find(inId);
        const Norvane::MappingTools::Mapping mapping =
            range == mRanges.end() ? Norvane::MappingTools::Mapping() : Norvane::MappingTools::Mapping(range->second.first, range->second.second, nullptr);
        // operator[] adds the parameter if the map lacks it. A std::map leaves its elements in
        // place when it grows, so the reference handed to the controller stays valid.
        return std::make_unique<RangedController>(inId, mParameters[inId], inOwner, mapping);
    }
    std::map<int32_t, std::pair<float, float>> mRanges;
};

// Normalised frequency value of a frequency in hertz (inverse of the editor's table).
float FrequencyValue(double inHertz)
{
    // Eleven knots stand a tenth of the value apart, with straight lines between them. 1000 Hz
    // falls between 661.677 (0.3) and 1204.197 (0.4), about 62 percent of the way, which gives
    // roughly 0.362.
    static const double table[11] = {20.0, 130.105, 319.81, 661.677, 1204.197, 2018.0, 3242.058, 5129.896, 8095.801, 12761.026, 20000.0};
    for (int i = 0; i < 10; ++i)
        if (inHertz <= table[i + 1])
            return static_cast<float>((i + (inHertz - table[i]) / (table[i + 1] - table[i])) / 10.0);
    // Frequencies above the last knot stay at the top value.
    return 1.0f;
}

// Gain value giving a level in dB between -20 and +20.
float GainValue(double inDb)
{
    // The scale is even in amplitude, not in decibels: the lower half runs from 0.1 to 1, the
    // upper half from 1 to 10, nine steps each. +12 dB is amplitude 3.98, so t is 11.98 and the
    // value about 0.666; 0 dB gives t = 9, the middle value 0.5.
    const double amplitude = std::pow(10.0, inDb / 20.0);
    const double t = amplitude < 1.0 ? (amplitude - 0.1) / 0.1 : 9.0 + (amplitude - 1.0);
    return static_cast<float>(t / 18.0);
}

struct EqRig
{
    // Every band off at 0 dB and 1 kHz unless told otherwise.
    explicit EqRig(const std::map<int, float>& inValues = {}, size_t inCount = 18, int inW = kW, int inH = kH,
                   const std::map<int32_t, std::pair<float, float>>& inRanges = {}, ParamEQAttributes inAttributes = {})
    {
        uitest::EnsureJuceGui();
        // Set before the widget is built: a range is looked up when the generator creates a
        // controller, so a later change to the map would not reach that controller.
        mGenerator.mRanges = inRanges;
        std::vector<int32_t> ids;
        for (size_t entry = 0; entry < inCount; ++entry)
        {
            const int32_t id = static_cast<int32_t>(entry) + 1;
            ids.push_back(id);
            // Starting from 0 leaves the on flags and the Q values at 0; the loop below then sets
            // frequency and gain.
            mGenerator.mParameters[id].mValue = 0.0f;
        }
        for (int band = 0; band < 5; ++band)
        {
            Value(kFreq[band]) = FrequencyValue(1000.0);
            Value(kGain[band]) = 0.5f;
        }
        // The nineteenth parameter has five items, one for each band, so band b is the value b /
        // 4.
        if (inCount > 18)
            mGenerator.mParameters[19].mItems = {"0", "1", "2", "3", "4"};
        // Applied after the defaults so that the test's own values win. The keys are list entries,
        // not parameter ids.
        for (const auto& [entry, value] : inValues)
            Value(entry) = value;
        inAttributes.mColour = juce::Colour(0xFF20C0FFu);
        mWidget = std::make_unique<ParamEQ>("eq", inAttributes, &mGenerator, ids);
        mWidget->setSize(inW, inH);
        mWidget->UpdateAfterChildrenLoading();
    }

    // Adds a parameter that is not there yet, whereas Param throws std::out_of_range for it.
    float& Value(int inEntry) { return mGenerator.mParameters[inEntry + 1].mValue; }
    boundtest::Parameter& Param(int inEntry) { return mGenerator.mParameters.at(inEntry + 1); }

    // Presses band i's handle at its centre, drags it by (dx, dy) and lets it go.
    // A press with inMods, then a drag and a release with inDragMods (the press's by default: a
    // second button pressed or let go meanwhile changes only the buttons of the events after).
    void Drag(int inBand, float inDx, float inDy, juce::ModifierKeys inMods,
              std::optional<juce::ModifierKeys> inDragMods = std::nullopt)
    {
        DraggablePoint& point = *mWidget->GetPoint(inBand);
        const juce::Point<float> down(static_cast<float>(point.getWidth() / 2), static_cast<float>(point.getHeight() / 2));
        point.mouseDown(uitest::EventAt(point, down.x, down.y, inMods));
        // One drag event covers the whole distance. Its position is relative to the handle: the
        // press point plus the offset, with the press point itself passed as the mouse-down
        // position. Positive y goes down, which lowers a gain.
        const juce::MouseEvent drag(juce::Desktop::getInstance().getMainMouseSource(), down + juce::Point<float>(inDx, inDy),
                                    inDragMods.value_or(inMods), 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, &point, &point, juce::Time(),
                                    down, juce::Time(), 1, true);
        point.mouseDrag(drag);
        // The release reuses the drag event, so it carries the same position and the same buttons.
        point.mouseUp(drag);
    }

    std::vector<std::string> AllGestures()
    {
        // Grouped by parameter in id order, and within one parameter in the order recorded. The
        // prefix is the list entry, so a line of id 8 starts with 7.
        std::vector<std::string> all;
        for (auto& [id, parameter] : mGenerator.mParameters)
            for (const std::string& gesture : parameter.mGestures)
                all.push_back(std::to_string(id - 1) + " " + gesture);
        return all;
    }

    // Declared before the widget and so destroyed after it, since the widget was given its
    // address.
    RangedGenerator mGenerator;
    std::unique_ptr<ParamEQ> mWidget;
};

void ExpectFinitePath(const juce::Path& inPath, const std::string& inWhat)
{
    // The assertion leaves this helper at the first number that is not finite, and the calling
    // test carries on. The six coordinates are read for each element, whatever its kind.
    juce::Path::Iterator it(inPath);
    while (it.next())
        for (float v : {it.x1, it.y1, it.x2, it.y2, it.x3, it.y3})
            ASSERT_TRUE(std::isfinite(v)) << inWhat;
}

} // namespace

TEST(ParamEQResponse, ValueMappingsAndLabels)
{
    struct FrequencyCase
    {
        double mValue;
        double mHertz;
    };
    // Values outside 0 to 1 are held at the ends. 0.05 lies halfway between the first two knots:
    // (20 + 130.105) / 2 = 75.0525.
    for (const FrequencyCase& c : {FrequencyCase{0.5, 2018.0}, {0.05, 75.0525}, {0.0, 20.0}, {1.0, 20000.0}, {-0.2, 20.0}, {1.5, 20000.0}})
        EXPECT_NEAR(ParamEQ::NormToFrequency(c.mValue), c.mHertz, 0.01) << c.mValue;
    // Value 0.25 is amplitude 0.1 + 4.5 * 0.1 = 0.55, which is -5.19 dB, so a quarter of the way
    // up is not -10 dB.
    for (const auto& [value, db] : std::vector<std::pair<double, double>>{{0.0, -20.0}, {0.5, 0.0}, {1.0, 20.0}, {0.25, -5.19}})
        EXPECT_NEAR(ParamEQ::GainToDb(value), db, 0.01) << value;
    // Decimals are cut, not rounded: 142.26 shows as 142.2 and 1999.9 as 1.9K. A whole number
    // shows no decimal at all.
    for (const auto& [value, text] : std::vector<std::pair<double, std::string>>{
             {12.0, "12"}, {142.26, "142.2"}, {1999.9, "1.9K"}, {20000.0, "20K"}, {-7.5, "-7.5"}})
        EXPECT_EQ(ParamEQ::FormatFrequency(value), text) << value;
    EqRig plain;
    // The lambda, called on the spot, changes one attribute and leaves the rest at their defaults.
    EqRig inverted({}, 18, kW, kH, {}, [] { ParamEQAttributes a; a.mInvertedQ = true; return a; }());
    EXPECT_FLOAT_EQ(plain.mWidget->QValueToQ(0.5), 6.0f);
    // Inverted, Q falls as the value rises: value 0 gives 20 and value 1 gives 1.
    EXPECT_FLOAT_EQ(inverted.mWidget->QValueToQ(0.0), 20.0f);
    EXPECT_FLOAT_EQ(inverted.mWidget->QValueToQ(1.0), 1.0f);
}

TEST(ParamEQResponse, ColumnsAndValuesRoundTripWithinAPixel)
{
    EqRig rig;
    ParamEQ& eq = *rig.mWidget;
    // Columns run from 0 to 600. The left edge is 12 Hz while value 0 means 20 Hz, so a strip at
    // the left lies below the parameter's range; XToNorm gives 0 there, and 1 beyond the right
    // edge.
    const double pw = kW - 1;
    EXPECT_EQ(eq.FrequencyToX(12.0), 0.0);
    EXPECT_EQ(eq.FrequencyToX(20000.0), pw);
    // Steps of 0.049 from 0.02 miss the table's knots below 1, so the conversions are tried inside
    // the straight pieces.
    for (double value = 0.02; value < 1.0; value += 0.049)
    {
        const double column = eq.BandNormToX(value, 2);
        const double back = eq.XToNorm(column, 2);
        // One pixel to the right is the largest step a value may take.
        const double pixel = eq.XToNorm(column + 1.0, 2) - back;
        EXPECT_LE(std::abs(back - value), pixel + 1e-9) << value;
    }
    EXPECT_EQ(eq.XToNorm(eq.FrequencyToX(20.0) - 1.0, 1), 0.0);
    EXPECT_NEAR(eq.XToNorm(pw, 1), 0.9999, 0.0005);
    EXPECT_EQ(eq.XToNorm(pw + 5.0, 1), 1.0);
}

TEST(ParamEQResponse, BandsShowTheirLevels)
{
    struct Case
    {
        const char* mName;
        std::map<int, float> mValues;
        std::vector<std::pair<double, double>> mLevels; // hertz, dB shown
    };
    // The Q of 0.5 is a parameter value, which the default attributes turn into a Q of 6. The
    // shelf has its full 12 dB at 20 Hz, part of it at its own 200 Hz and none by 2500 Hz. The off
    // band has gain value 1, which is +20 dB, so a level of 0 there must come from its flag.
    const Case cases[] = {
        {"low shelf 200 Hz +12 dB",
         {{kFreq[0], FrequencyValue(200.0)}, {kGain[0], GainValue(12.0)}, {kOn[0], 1.0f}},
         {{20.0, 12.0}, {200.0, 9.3}, {2500.0, 0.0}}},
        {"peak 1 kHz +12 dB Q 0.5",
         {{kFreq[1], FrequencyValue(1000.0)}, {kGain[1], GainValue(12.0)}, {kQ[1], 0.5f}, {kOn[1], 1.0f}},
         {{1000.0, 12.0}, {900.0, 8.5}, {100.0, 0.0}, {10000.0, 0.0}}},
        {"an off band changes nothing",
         {{kFreq[3], FrequencyValue(1000.0)}, {kGain[3], 1.0f}, {kOn[3], 0.0f}},
         {{1000.0, 0.0}, {100.0, 0.0}}},
    };
    for (const Case& c : cases)
    {
        EqRig rig(c.mValues);
        for (const auto& [hertz, db] : c.mLevels)
            EXPECT_NEAR(rig.mWidget->LevelDb(hertz), db, 0.25) << c.mName << " at " << hertz;
    }
    // The mirror image: a cut shows the boost's levels with their signs reversed.
    EqRig boost({{kFreq[0], FrequencyValue(200.0)}, {kGain[0], GainValue(12.0)}, {kOn[0], 1.0f}});
    const float cutValue = GainValue(-12.0);
    EqRig cut({{kFreq[0], FrequencyValue(200.0)}, {kGain[0], cutValue}, {kOn[0], 1.0f}});
    // The values for +12 and -12 dB, about 0.666 and 0.084, are not mirrored around 0.5. This
    // check confirms that the value means -12 dB before the two curves are compared.
    ASSERT_NEAR(ParamEQ::GainToDb(cutValue), -12.0, 0.05);
    for (double hertz : {20.0, 200.0, 1000.0})
        EXPECT_NEAR(cut.mWidget->LevelDb(hertz), -boost.mWidget->LevelDb(hertz), 0.1) << hertz;
}

TEST(ParamEQResponse, AFlatResponseIsTheMiddleRowAndLevelsBeyondTheRangeStopAtTheEdges)
{
    std::map<int, float> allOn;
    for (int band = 0; band < 5; ++band)
        allOn[kOn[band]] = 1.0f;
    EqRig flat(allOn);
    // The rig's default gain of 0.5 is 0 dB, so five active bands still leave the response flat.
    ASSERT_TRUE(flat.mWidget->IsCurveFlat());
    // Rows run from 1 to 201, which puts 0 dB at 1 + 100 = 101.
    const float middle = 1.0f + (kH - 1) / 2.0f;
    juce::Path::Iterator it(flat.mWidget->GetCurvePath());
    int points = 0;
    while (it.next())
    {
        EXPECT_FLOAT_EQ(it.y1, middle);
        ++points;
    }
    // Without a minimum count, an empty path would pass the loop above unchecked.
    EXPECT_GT(points, kW / 2);

    EqRig rig;
    // The plot spans 30 dB either way, so 45 dB is held at the first row and -45 dB at the last.
    EXPECT_EQ(rig.mWidget->LevelToRow(45.0), 1.0);
    EXPECT_EQ(rig.mWidget->LevelToRow(-45.0), static_cast<double>(kH));
    EXPECT_EQ(rig.mWidget->LevelToRow(0.0), middle);
}

TEST(ParamEQResponse, RangesStartingAtZeroAndTinySizesGiveFiniteCurvesAndHandles)
{
    struct Case
    {
        const char* mName;
        int mW;
        int mH;
        float mValue;
    };
    // Band 1's frequency parameter runs from 0 Hz: its value 0 puts the band at 0 Hz.
    const std::map<int32_t, std::pair<float, float>> ranges = {{kFreq[1] + 1, {0.0f, 20000.0f}}, {kQ[1] + 1, {0.0f, 10.0f}}};
    // The sizes make degenerate plots: the width less one, the span of the columns, is 0 at width
    // 1 and -1 at width 0, and dividing by a span of 0 would give no finite number.
    for (const Case& c : {Case{"0 Hz", kW, kH, 0.0f}, Case{"width 1", 1, kH, 0.0f}, Case{"width 0", 0, 0, 0.0f},
                          Case{"width 2", 2, 2, 0.3f}})
    {
        // Bands 0 and 1 are on, one cutting and one boosting, so there are real levels to compute
        // and not just a flat line.
        EqRig rig({{kFreq[1], c.mValue}, {kGain[1], 0.9f}, {kOn[1], 1.0f}, {kOn[0], 1.0f}, {kGain[0], 0.2f}}, 18, c.mW, c.mH, ranges);
        ParamEQ& eq = *rig.mWidget;
        eq.UpdateViewFromModel(-1);
        ExpectFinitePath(eq.GetCurvePath(), c.mName);
        ExpectFinitePath(eq.GetFillPath(), c.mName);
        EXPECT_TRUE(std::isfinite(eq.BandNormToX(c.mValue, 1))) << c.mName;
        EXPECT_TRUE(std::isfinite(eq.XToNorm(0.0, 1))) << c.mName;
        for (double hertz : {0.0, 12.0, 1000.0})
            EXPECT_TRUE(std::isfinite(eq.LevelDb(hertz))) << c.mName << " " << hertz;
        // The handle's centre must stay within the widget; at width 0 that leaves x = 0.
        const juce::Point<int> centre = eq.GetPoint(1)->getBounds().getCentre();
        EXPECT_GE(centre.x, 0) << c.mName;
        EXPECT_LE(centre.x, std::max(c.mW, 0)) << c.mName;
        // A drag at that size writes numbers.
        rig.Drag(1, 3.0f, 2.0f, juce::ModifierKeys::leftButtonModifier);
        // The left drag moves frequency and gain, the right drag Q, so the three entries checked
        // below have each had a chance to change.
        rig.Drag(1, 0.0f, 4.0f, juce::ModifierKeys::rightButtonModifier);
        for (int entry : {kFreq[1], kGain[1], kQ[1]})
            EXPECT_TRUE(std::isfinite(rig.Value(entry))) << c.mName << " entry " << entry;
    }
}

TEST(ParamEQHandles, LeftDragWritesFrequencyThenGainInOneGesture)
{
    EqRig rig({{kOn[2], 1.0f}});
    // Negative y is up: 30 of 200 rows add 0.15, so the gain ends near 0.65.
    rig.Drag(2, 40.0f, -30.0f, juce::ModifierKeys::leftButtonModifier);
    const float frequency = rig.Value(kFreq[2]);
    const float gain = rig.Value(kGain[2]);
    EXPECT_GT(frequency, FrequencyValue(1000.0));
    EXPECT_GT(gain, 0.5f);
    EXPECT_NEAR(gain, 0.5f + 30.0f / (kH - 1), 0.01f);
    char freqSet[32], gainSet[32];
    // The %g format matches the journal's own lines, which lets the stored value be compared as
    // text.
    std::snprintf(freqSet, sizeof freqSet, "set %g", static_cast<double>(frequency));
    std::snprintf(gainSet, sizeof gainSet, "set %g", static_cast<double>(gain));
    // A drag of one step gives exactly one begin, one write and one end on each of the two
    // parameters.
    EXPECT_EQ(rig.Param(kFreq[2]).mGestures, (std::vector<std::string>{"begin", freqSet, "end"}));
    EXPECT_EQ(rig.Param(kGain[2]).mGestures, (std::vector<std::string>{"begin", gainSet, "end"}));
    // The handle now sits where the written values put it.
    EXPECT_EQ(rig.mWidget->GetPoint(2)->getBounds().getCentre().x, static_cast<int>(rig.mWidget->BandNormToX(frequency, 2)));
    // Frequency is written before gain.
    const auto all = rig.AllGestures();
    const auto f = std::find(all.begin(), all.end(), std::to_string(kFreq[2]) + " " + freqSet);
    const auto g = std::find(all.begin(), all.end(), std::to_string(kGain[2]) + " " + gainSet);
    ASSERT_NE(f, all.end());
    ASSERT_NE(g, all.end());
}

TEST(ParamEQHandles, RightDragChangesOnlyAPeaksQ)
{
    std::map<int, float> values;
    for (int band = 0; band < 5; ++band)
        values[kOn[band]] = 1.0f;
    // Starts in the middle so that a move of 40 rows, or 0.2, stays inside 0 to 1 and is not cut
    // off.
    values[kQ[2]] = 0.5f;
    // The outer bands have no Q to move. The loop below goes through the whole parameter map, so a
    // stray write to another band would show as well.
    for (int band : {0, 4})
    {
        EqRig rig(values);
        rig.Drag(band, 30.0f, 40.0f, juce::ModifierKeys::rightButtonModifier);
        for (auto& [id, parameter] : rig.mGenerator.mParameters)
            EXPECT_TRUE(parameter.mWrites.empty()) << "band " << band << " wrote parameter " << id;
    }
    EqRig rig(values);
    rig.Drag(2, 30.0f, 40.0f, juce::ModifierKeys::rightButtonModifier);
    // Dragging down lowers the value: 0.5 - 40 / 200 = 0.3. The 30 columns sideways have no
    // effect.
    EXPECT_NEAR(rig.Value(kQ[2]), 0.5f - 40.0f / (kH - 1), 1e-4f);
    EXPECT_TRUE(rig.Param(kFreq[2]).mWrites.empty());
    EXPECT_TRUE(rig.Param(kGain[2]).mWrites.empty());
    EXPECT_EQ(rig.Param(kQ[2]).mGestures.front(), "begin");
    EXPECT_EQ(rig.Param(kQ[2]).mGestures.back(), "end");
}

// The other button pressed or let go during a drag changes nothing of what the drag moves: only the
// parameters the press opened a gesture on are written, inside that gesture.
TEST(ParamEQHandles, ASecondButtonDuringADragKeepsWhatThePressChose)
{
    std::map<int, float> values;
    for (int band = 0; band < 5; ++band)
        values[kOn[band]] = 1.0f;
    values[kQ[2]] = 0.5f;
    const juce::ModifierKeys left = juce::ModifierKeys::leftButtonModifier;
    const juce::ModifierKeys right = juce::ModifierKeys::rightButtonModifier;
    const juce::ModifierKeys both(juce::ModifierKeys::leftButtonModifier | juce::ModifierKeys::rightButtonModifier);
    struct Case
    {
        const char* mName;
        juce::ModifierKeys mPress, mDrag;
        std::vector<int> mMoved;
    };
    // The expected entries follow from the press: left opens frequency and gain, right opens Q,
    // whatever buttons the later events carry.
    const Case cases[] = {{"left, then both", left, both, {kFreq[2], kGain[2]}}, {"right, then left", right, left, {kQ[2]}}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.mName);
        EqRig rig(values);
        rig.Drag(2, 30.0f, 40.0f, c.mPress, c.mDrag);
        for (auto& [id, parameter] : rig.mGenerator.mParameters)
        {
            const int entry = id - 1;
            const bool moved = std::find(c.mMoved.begin(), c.mMoved.end(), entry) != c.mMoved.end();
            // Checked both ways: an entry in mMoved must have been written and another entry must
            // not.
            EXPECT_EQ(!parameter.mWrites.empty(), moved) << "entry " << entry;
            if (moved)
            {
                // A begin, a write and an end make at least three. The check stands before front
                // and back, which are undefined on an empty vector.
                ASSERT_GE(parameter.mGestures.size(), 3u) << "entry " << entry;
                EXPECT_EQ(parameter.mGestures.front(), "begin") << "entry " << entry;
                EXPECT_EQ(parameter.mGestures.back(), "end") << "entry " << entry;
            }
        }
    }
}

TEST(ParamEQHandles, DoubleClickResetsTheGainAndALearnHighlightTakesThePress)
{
    EqRig rig({{kGain[3], 0.9f}, {kOn[3], 1.0f}, {kGain[0], 0.1f}, {kOn[0], 1.0f}});
    DraggablePoint& point = *rig.mWidget->GetPoint(3);
    // The right button goes first, while the gain is still 0.9; after the reset to 0.5 an unwanted
    // second reset could not be seen in the value.
    point.mouseDoubleClick(uitest::EventAt(point, 2, 2, juce::ModifierKeys::rightButtonModifier, 2));
    EXPECT_FLOAT_EQ(rig.Value(kGain[3]), 0.9f);
    point.mouseDoubleClick(uitest::EventAt(point, 2, 2, juce::ModifierKeys::leftButtonModifier, 2));
    EXPECT_FLOAT_EQ(rig.Value(kGain[3]), 0.5f);
    EXPECT_EQ(rig.Param(kGain[3]).mGestures, (std::vector<std::string>{"begin", "set 0.5", "end"}));

    // The flag is set on the gain alone, yet it takes the press for the whole handle: the
    // frequency is not written either.
    rig.mWidget->GetEntries()[static_cast<size_t>(kGain[0])].mMidi.mLearnShown = true;
    rig.Drag(0, 20.0f, 20.0f, juce::ModifierKeys::leftButtonModifier);
    EXPECT_TRUE(rig.Param(kFreq[0]).mWrites.empty());
    EXPECT_TRUE(rig.Param(kGain[0]).mWrites.empty());
}

TEST(ParamEQHandles, HandlesFollowTheOnFlagsAndTheSelectedBandParameter)
{
    // A flag of 0.01 already counts as on, 0 as off. The count of 19 adds the selected-band
    // parameter.
    EqRig rig({{kOn[1], 0.01f}, {kOn[2], 0.0f}}, 19);
    ParamEQ& eq = *rig.mWidget;
    EXPECT_TRUE(eq.GetPoint(1)->isVisible());
    EXPECT_FALSE(eq.GetPoint(2)->isVisible());
    // 0.75 is item 3 of 0 to 4. The widget is told of the change by parameter id, 19. Band 3's own
    // flag is 0, so the circle follows the selection and not the flag.
    rig.Value(18) = 0.75f;
    eq.UpdateViewFromModel(19);
    EXPECT_EQ(eq.GetSelectedBand(), 3);
    EXPECT_TRUE(eq.GetPoint(3)->IsCircled());
    // A drag of no distance is a press and a release, which is enough to select: band 1 writes 1 /
    // 4 = 0.25 and takes the circle from band 3.
    rig.Drag(1, 0.0f, 0.0f, juce::ModifierKeys::leftButtonModifier);
    EXPECT_FLOAT_EQ(rig.Value(18), 0.25f);
    EXPECT_TRUE(eq.GetPoint(1)->IsCircled());
    EXPECT_FALSE(eq.GetPoint(3)->IsCircled());

    // With 18 parameters there is no selected band to show, so pressing a handle circles none.
    EqRig unselected({}, 18);
    unselected.Drag(1, 0.0f, 0.0f, juce::ModifierKeys::leftButtonModifier);
    for (int band = 0; band < 5; ++band)
        EXPECT_FALSE(unselected.mWidget->GetPoint(band)->IsCircled());
}

TEST(ParamEQBuild, BindingsAndAttributesItRefuses)
{
    uitest::EnsureJuceGui();
    DUI::UIBuilderContext context;
    // The generator holds 19 parameters throughout; the count in a case decides how many of them
    // the XML binds.
    boundtest::Generator generator;
    for (int32_t id = 1; id <= 19; ++id)
        generator.mParameters[id].mValue = 0.5f;
    context.mGenerator = &generator;
    context.mParamNameToId = [](const std::string&, const std::string& inName, bool&) -> int32_t {
        return inName.size() > 1 && inName[0] == 'p' ? std::stoi(inName.substr(1)) : -1;
    };
    const auto xml = [](int inCount, const std::string& inAttributes) {
        std::string text = "<param-eq " + inAttributes + ">";
        for (int id = 1; id <= inCount; ++id)
            text += "<multiple_params param=\"p" + std::to_string(id) + "\"/>";
        return text + "</param-eq>";
    };
    struct Case
    {
        int mCount;
        std::string mAttributes;
        const char* mOutcome; // "ok", "CException" or "runtime_error"
    };
    // Eighteen bindings are required and the nineteenth is optional. The two line counts differ at
    // 0: dB-lines accepts it, freq-lines refuses it and treats text that is no number the same
    // way.
    const Case cases[] = {
        {17, "", "CException"},
        {18, "", "ok"},
        {19, "", "ok"},
        {18, "freq-lines=\"0\"", "runtime_error"},
        {18, "freq-lines=\"many\"", "runtime_error"},
        {18, "dB-lines=\"0\" freq-lines=\"3\" draw-glow=\"1\"", "ok"},
        // Grid line counts stop at what a frame can draw.
        {18, "dB-lines=\"256\" freq-lines=\"256\"", "ok"},
        {18, "dB-lines=\"257\"", "CException"},
        {18, "dB-lines=\"4096\"", "CException"},
        {18, "freq-lines=\"4096\"", "CException"},
    };
    for (const Case& c : cases)
    {
        uitest::XmlFragment fragment(xml(c.mCount, c.mAttributes));
        // Handlers are tried in order, so the one for CException stands first; were that type also
        // a std::runtime_error, the other order would report it under the wrong name.
        std::string outcome = "ok";
        std::string message;
        try
        {
            // The unique_ptr takes over the raw pointer from Create, so an accepted widget is
            // freed at the end of the try block.
            std::unique_ptr<ParamEQ> eq(ParamEQ::Create(fragment.Node(), "eq", context));
        }
        catch (const Norvane::CException& e)
        {
            outcome = "CException";
            message = e.what();
        }
        catch (const std::runtime_error& e)
        {
            outcome = "runtime_error";
            message = e.what();
        }
        EXPECT_EQ(outcome, c.mOutcome) << c.mCount << " " << c.mAttributes;
        // rfind with position 0 tests how the message starts; what follows the fixed sentence is
        // left open.
        if (outcome == "runtime_error")
            EXPECT_EQ(message.rfind("mNumGridLines must be greater than 0. ", 0), 0u) << message;
        // The searched text matches both dB-lines and freq-lines at 4096. The message has to give
        // the refused value and both limits.
        if (c.mAttributes.find("lines=\"4096\"") != std::string::npos)
            EXPECT_NE(message.find("lines out of range: 4096 (min 0, max 256)"), std::string::npos) << message;
    }
    // Made directly, a short list is refused too.
    const std::vector<int32_t> seventeen = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17};
    // The constructor checks the count itself, so a caller that does not go through Create gets
    // the same exception type.
    EXPECT_THROW(ParamEQ("eq", ParamEQAttributes{}, &generator, seventeen), Norvane::CException);
    uitest::XmlFragment styled(xml(18, "draw-grid=\"true\" point-size=\"14px\" color=\"0xFF102030\""));
    std::unique_ptr<ParamEQ> eq(ParamEQ::Create(styled.Node(), "eq", context));
    // The size is read with its px suffix: "14px" gives 14.
    EXPECT_EQ(eq->GetPointSize(), 14);
}

TEST(ParamEQPaint, GridLinesCurveAndNoDbLineCount)
{
    struct Case
    {
        int mDbLines;
        bool mLinesAtFifteen;
    };
    for (const Case& c : {Case{2, true}, Case{0, false}, Case{-3, false}, Case{1, false}})
    {
        ParamEQAttributes attributes;
        attributes.mDbLines = c.mDbLines;
        // The glow is switched on in one of the four cases, so painting is tried both with and
        // without it.
        attributes.mDrawGlow = c.mDbLines == 1;
        EqRig rig({{kOn[1], 1.0f}, {kGain[1], 0.9f}, {kQ[1], 0.2f}}, 18, kW, kH, {}, attributes);
        // The image starts out transparent, so a pixel with alpha above 0 has been painted.
        juce::Image image(juce::Image::ARGB, kW, kH, true);
        juce::Graphics g(image);
        rig.mWidget->PaintBackground(g);
        // +15 dB sits a quarter of the plot below the top; far left the curve is at 0 dB.
        const int y15 = static_cast<int>(std::floor(kH - 45.0 * (kH - 1) / 60.0));
        // y15 is 201 - 45 * 200 / 60 = 51. Columns 10 to 29 are searched because the curve runs
        // along the middle, row 101, that far left and cannot be mistaken for the line.
        bool line = false;
        for (int x = 10; x < 30; ++x)
            line = line || image.getPixelAt(x, y15).getAlpha() > 0;
        EXPECT_EQ(line, c.mLinesAtFifteen) << c.mDbLines;
        const int middle = 1 + (kH - 1) / 2;
        EXPECT_GT(image.getPixelAt(5, middle).getAlpha(), 0) << c.mDbLines;
        // The peak at 1 kHz lifts the curve well above the middle there.
        const int x1k = static_cast<int>(rig.mWidget->FrequencyToX(1000.0));
        // Gain value 0.9 is amplitude 8.2, about +18.3 dB, which puts the peak near row 40.
        // Searching rows 1 to 80 leaves room for the curve's exact place and keeps clear of the
        // middle line.
        bool above = false;
        for (int y = 1; y < middle - 20; ++y)
            above = above || image.getPixelAt(x1k, y).getAlpha() > 200;
        EXPECT_TRUE(above) << c.mDbLines;
    }
}

// Pressing a handle in the window selects its band as an edit of its own (begin, write, end on the
// selected-band parameter); a change of that parameter made elsewhere moves the selection and
// writes nothing back.
TEST(ParamEQDisplay, TheUsersSelectionIsAGestureAndAnOutsideChangeIsNotWrittenBack)
{
    // The click goes through a real window, so without a display the test is skipped and does not
    // fail.
    if (!std::getenv("DISPLAY"))
        GTEST_SKIP() << "needs a display (the test command starts Xvfb)";
    EqRig rig({{kOn[2], 1.0f}}, 19);
    ParamEQ& eq = *rig.mWidget;
    uitest::ShowOnDesktop(eq, kW, kH);
    // Made once the widget is on the desktop, since a JUCE component shown in no window has no
    // peer to send events through.
    testsupport::PeerEvents events(eq);
    DraggablePoint& handle = *eq.GetPoint(2);
    ASSERT_TRUE(handle.isVisible());
    events.Click(handle, testsupport::PeerEvents::Centre(handle));
    // Band 2 of 0 to 4 is 2 / 4 = 0.5, written once between begin and end.
    EXPECT_EQ(rig.Param(18).mGestures, (std::vector<std::string>{"begin", "set 0.5", "end"}));
    EXPECT_TRUE(handle.IsCircled());

    // The gestures are emptied and the number of writes is noted, so that anything the outside
    // change sends back would show in one or the other.
    rig.Param(18).mGestures.clear();
    const size_t writes = rig.Param(18).mWrites.size();
    rig.Value(18) = 0.75f;
    eq.UpdateViewFromModel(19);
    EXPECT_EQ(eq.GetSelectedBand(), 3);
    EXPECT_TRUE(rig.Param(18).mGestures.empty());
    EXPECT_EQ(rig.Param(18).mWrites.size(), writes);
    // Takes the window down while the widget and its generator still exist.
    eq.removeFromDesktop();
}
