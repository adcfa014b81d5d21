// The first-generation four-band EQ: what the slot GUI builder refuses or clamps, the axis and
// band-range arithmetic, the response (flat at 0 dB, +20 dB shelves), the mouse gestures and their
// edit gestures, and sizes that leave no plot.
#include "CException.h"
#include "FactoryTestSupport.h"
#include "FirstGenerationTestSupport.h"
#include "UITestSupport.h"
#include "widgets/legacy/DeprecatedParamEQ.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>

namespace {

namespace ui = Norvane::JuceNorvaneLib;
using ui::DeprecatedParamEQ;
using ui::DeprecatedParamEQAttributes;
using firstgen::ParameterStore;

const juce::ModifierKeys kLeft(juce::ModifierKeys::leftButtonModifier);
const juce::ModifierKeys kRight(juce::ModifierKeys::rightButtonModifier);

std::string EqXml(const std::string& inAttributes, int inIds = 14)
{
    std::string text = "<param-eq " + inAttributes + ">";
    for (int i = 0; i < inIds; ++i)
        text += "<multiple_params param=\"p1\"/>";
    return text + "</param-eq>";
}

// The slot GUI builder of the first-generation instrument.
struct FirstGenerationSlot
{
    FirstGenerationSlot() { mFactory.mBuilder.SetSlotName("Brisquel"); }
    factorytest::Factory mFactory{1};
};

TEST(DeprecatedParamEQ, TheSlotBuilderRefusesAxesAndBindingsThatCannotWork)
{
    struct Case
    {
        std::string mXml;
        const char* mError; // null: built
    };
    const Case cases[] = {
        {EqXml("min-freq=\"0\" max-freq=\"20000\""), "min-freq"},
        {EqXml("min-freq=\"-5\" max-freq=\"20000\""), "min-freq"},
        {EqXml("min-freq=\"100\" max-freq=\"100\""), "max-freq"},
        {EqXml("min-freq=\"100\""), "One of the attributes (freq-min or freq-max) is not defined"},
        {EqXml("", 13), "needs 14"},
        {EqXml("pin-image=\"nowhere.png\""), "Can't find image nowhere.png for param-eq"},
        {EqXml("dB-lines=\"0\" freq-lines=\"0\" max2=\"40000\" min2=\"100\""), nullptr},
    };
    for (const Case& c : cases)
    {
        FirstGenerationSlot slot;
        if (c.mError == nullptr)
        {
            const auto widget = slot.mFactory.Make(c.mXml);
            auto* eq = dynamic_cast<DeprecatedParamEQ*>(widget.get());
            ASSERT_NE(eq, nullptr) << c.mXml;
            // A band range past half the sample rate is cut there; no line count divides by 0.
            EXPECT_DOUBLE_EQ(eq->BandFrequency(1.0, 2), 22050.0);
            eq->setSize(300, 120);
            eq->UpdateAfterChildrenLoading();
            juce::Image image(juce::Image::ARGB, 300, 120, true);
            juce::Graphics g(image);
            eq->PaintBackground(g);
            continue;
        }
        try
        {
            slot.mFactory.Make(c.mXml);
            ADD_FAILURE() << "built: " << c.mXml;
        }
        catch (const std::exception& e)
        {
            EXPECT_NE(std::string(e.what()).find(c.mError), std::string::npos) << e.what();
        }
    }
}

// An editor of 400 x 200 pixels with the grid: plot from x = 35, y = 5, 181 high.
struct Eq
{
    explicit Eq(DeprecatedParamEQAttributes inAttributes = {}, int inW = 400, int inH = 200)
    {
        uitest::EnsureJuceGui();
        for (int32_t id = 0; id < 14; ++id)
            mIds.push_back(id);
        // Every band on at 0 dB.
        for (int32_t on : {2, 6, 10, 13})
            mStore.mValues[on] = 1.0f;
        for (int32_t gain : {1, 4, 8, 12})
            mStore.mValues[gain] = 0.5f;
        mStore.mValues[3] = 0.3f;
        mStore.mValues[5] = 0.5f;
        mStore.mValues[7] = 0.5f;
        mStore.mValues[9] = 0.5f;
        mStore.mValues[11] = 0.7f;
        mEq = std::make_unique<DeprecatedParamEQ>("eq", inAttributes, &mStore, mIds);
        mEq->setSize(inW, inH);
        mEq->UpdateAfterChildrenLoading();
        mEq->UpdateViewFromModel(0);
        mStore.mLog.clear();
    }
    void Set(int32_t inId, float inValue)
    {
        mStore.mValues[inId] = inValue;
        mEq->UpdateViewFromModel(inId);
    }
    juce::Point<int> Handle(int inBand) const
    {
        return {mEq->NormToX(mEq->GetBandFrequency(inBand), inBand),
                static_cast<int>(mEq->GetTopMargin() + (1.0f - mEq->GetBandGain(inBand)) * mEq->PlotHeight())};
    }
    ParameterStore mStore;
    std::vector<int32_t> mIds;
    std::unique_ptr<DeprecatedParamEQ> mEq;
};

std::vector<juce::Point<float>> PathPoints(const juce::Path& inPath)
{
    std::vector<juce::Point<float>> points;
    for (juce::Path::Iterator it(inPath); it.next();)
        points.emplace_back(it.x1, it.y1);
    return points;
}

TEST(DeprecatedParamEQ, ZeroDecibelsIsAFlatLineAtTheMiddleAndAGainOfOneIsTwentyDecibels)
{
    Eq eq;
    ASSERT_TRUE(eq.mEq->IsCurveFlat());
    const auto points = PathPoints(eq.mEq->GetCurvePath());
    ASSERT_GT(points.size(), 300u);
    for (const auto& p : points)
        EXPECT_FLOAT_EQ(p.y, 5.0f + 181.0f / 2.0f);

    // The low shelf at +20 dB: its plateau a quarter of the plot below the top, its handle at the top.
    eq.Set(0, 0.5f);
    eq.Set(1, 1.0f);
    EXPECT_FALSE(eq.mEq->IsCurveFlat());
    EXPECT_NEAR(20.0 * std::log10(eq.mEq->BandMagnitude(1, 12.0)), 20.0, 0.1);
    EXPECT_NEAR(eq.mEq->LevelToY(20.0), 5.0 + 181.0 / 4.0, 1e-9);
    EXPECT_NEAR(PathPoints(eq.mEq->GetCurvePath()).front().y, 5.0 + 181.0 / 4.0, 1.0);
    EXPECT_EQ(eq.Handle(1).y, 5);
    // A peak reaches its gain at its centre; a cut is the reciprocal of the boost.
    eq.Set(4, 0.0f);
    const double centre = eq.mEq->BandFrequency(eq.mEq->GetBandFrequency(2), 2);
    EXPECT_NEAR(20.0 * std::log10(eq.mEq->BandMagnitude(2, centre)), -20.0, 0.1);
    // Same gains on every band but 0 dB is no flat line.
    for (int32_t gain : {1, 4, 8, 12})
        eq.Set(gain, 0.6f);
    EXPECT_FALSE(eq.mEq->IsCurveFlat());
}

TEST(DeprecatedParamEQ, AnchorsAndBandRangesMapPositionsToFrequencies)
{
    DeprecatedParamEQAttributes ranged;
    ranged.mBandMin[1] = 200;
    ranged.mBandMax[1] = 2000;
    Eq eq(ranged);
    EXPECT_DOUBLE_EQ(eq.mEq->NormToFreq(0.0), 20.0);
    EXPECT_NEAR(eq.mEq->NormToFreq(0.05), (20.0 + 130.105) / 2.0, 1e-9);
    EXPECT_DOUBLE_EQ(eq.mEq->NormToFreq(1.0), 20000.0);
    EXPECT_DOUBLE_EQ(eq.mEq->BandFrequency(0.0, 2), 200.0);
    EXPECT_DOUBLE_EQ(eq.mEq->BandFrequency(1.0, 2), 2000.0);
    EXPECT_DOUBLE_EQ(eq.mEq->BandFrequency(0.0, 3), 20.0);
    for (double v : {0.1, 0.35, 0.8})
        EXPECT_NEAR(eq.mEq->XToNorm(eq.mEq->NormToX(v, 3), 3), v, 0.01) << v;
    // Inside its range a band's pixel maps back onto itself.
    for (double hertz : {250.0, 700.0, 1800.0})
    {
        const int x = eq.mEq->FreqToX(hertz);
        EXPECT_NEAR(eq.mEq->NormToX(eq.mEq->XToNorm(x, 2), 2), x, 1) << hertz;
    }

    DeprecatedParamEQAttributes from20;
    from20.mMinFrequency = 20;
    Eq higher(from20);
    EXPECT_DOUBLE_EQ(higher.mEq->NormToFreq(0.0), 130.105);
}

TEST(DeprecatedParamEQ, PressesAndDragsWriteInBalancedGestures)
{
    Eq eq;
    const juce::Point<int> band2 = eq.Handle(2);
    // A press away from every handle selects nothing.
    eq.mEq->mouseDown(uitest::EventAt(*eq.mEq, 390.0f, 190.0f, kLeft));
    EXPECT_EQ(eq.mEq->GetSelectedBand(), -1);
    EXPECT_TRUE(eq.mStore.mLog.empty());

    // Left: frequency and gain of band 2 follow the mouse.
    eq.mEq->mouseDown(uitest::EventAt(*eq.mEq, float(band2.x), float(band2.y), kLeft));
    ASSERT_EQ(eq.mEq->GetSelectedBand(), 2);
    EXPECT_EQ(eq.mStore.OpenGestures(), (std::map<int32_t, int>{{3, 1}, {4, 1}, {5, 1}}));
    eq.mEq->mouseDrag(firstgen::DragEvent(*eq.mEq, band2.toFloat(), {float(band2.x), 5.0f}, kLeft));
    EXPECT_FLOAT_EQ(eq.mStore.mValues[4], 1.0f);
    eq.mEq->mouseUp(uitest::EventAt(*eq.mEq, float(band2.x), 5.0f, kLeft));
    EXPECT_TRUE(eq.mStore.OpenGestures().empty());

    // Right drag up by a quarter of the plot: width + 0.25, frequency untouched.
    eq.Set(4, 0.5f);
    const float frequency = eq.mStore.mValues[3];
    eq.mEq->mouseDown(uitest::EventAt(*eq.mEq, float(band2.x), float(band2.y), kRight));
    eq.mEq->mouseDrag(firstgen::DragEvent(*eq.mEq, band2.toFloat(), band2.toFloat() - juce::Point<float>(0.0f, 45.25f), kRight));
    EXPECT_NEAR(eq.mStore.mValues[5], 0.75f, 0.01f);
    EXPECT_FLOAT_EQ(eq.mStore.mValues[3], frequency);
    eq.mEq->mouseUp(uitest::EventAt(*eq.mEq, 0.0f, 0.0f, kRight));

    // Right drag on a shelf writes nothing; disabling mid-gesture still closes every gesture.
    const juce::Point<int> band4 = eq.Handle(4);
    eq.mStore.mLog.clear();
    eq.mEq->mouseDown(uitest::EventAt(*eq.mEq, float(band4.x), float(band4.y), kRight));
    ASSERT_EQ(eq.mEq->GetSelectedBand(), 4);
    eq.mEq->mouseDrag(firstgen::DragEvent(*eq.mEq, band4.toFloat(), band4.toFloat() - juce::Point<float>(0, 40), kRight));
    for (const std::string& line : eq.mStore.mLog)
        EXPECT_EQ(line.rfind("set", 0), std::string::npos) << line;
    eq.mEq->setEnabled(false);
    EXPECT_TRUE(eq.mStore.OpenGestures().empty());
    EXPECT_EQ(eq.mEq->GetSelectedBand(), -1);
}

TEST(DeprecatedParamEQ, SizesWithoutAPlotGiveNoNaNAndIgnoreTheMouse)
{
    for (const juce::Point<int> size : {juce::Point<int>(400, 10), juce::Point<int>(0, 0), juce::Point<int>(20, 200)})
    {
        Eq eq({}, size.x, size.y);
        eq.Set(1, 0.9f);
        for (const auto& p : PathPoints(eq.mEq->GetCurvePath()))
            EXPECT_TRUE(std::isfinite(p.x) && std::isfinite(p.y)) << size.toString();
        eq.mEq->mouseDown(uitest::EventAt(*eq.mEq, 1.0f, 1.0f, kLeft));
        eq.mEq->mouseDrag(firstgen::DragEvent(*eq.mEq, {1.0f, 1.0f}, {3.0f, 3.0f}, kLeft));
        eq.mEq->mouseUp(uitest::EventAt(*eq.mEq, 3.0f, 3.0f, kLeft));
        for (const auto& [id, value] : eq.mStore.mValues)
            EXPECT_TRUE(std::isfinite(value)) << size.toString() << " id " << id;
        EXPECT_TRUE(eq.mStore.OpenGestures().empty());
        juce::Image image(juce::Image::ARGB, 64, 64, true);
        juce::Graphics g(image);
        eq.mEq->PaintBackground(g);
    }
}

} // namespace
