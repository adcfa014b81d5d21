// The histogram bar editor: the spectra its slots load, the restriction patterns, drawing through
// a shifted mapping, positions outside the widget, and what the element must bind.
#include "BoundControlTestSupport.h"
#include "CException.h"
#include "GestureTestSupport.h"
#include "PointEditorTestSupport.h"
#include "SyntheticMouse.h"
#include "UITestSupport.h"
#include "widgets/eq/Histogram.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numeric>

using namespace Norvane::JuceNorvaneLib;
using Norvane::CException;
namespace DUI = Norvane::JuceNorvaneLib::DeclarativeUI;

namespace {

// A generator that holds the parameter values and a context that points to it. gtest makes a new
// fixture for each test, so values do not carry over between tests.
class HistogramTest : public ::testing::Test
{
protected:
    HistogramTest()
    {
        uitest::EnsureJuceGui();
        mContext.mGenerator = &mGenerator;
    }
    // Bars over the parameters 1 .. inBars, 100 x 100.
    std::unique_ptr<Histogram> Make(int32_t inBars, float inShift = 0.0f)
    {
        // The ids are 1 to inBars, so bar index b edits parameter b + 1. The constructor gets as
        // many ids as bars, and inBars must not be negative because it becomes a size.
        std::vector<int32_t> ids(static_cast<std::size_t>(inBars));
        std::iota(ids.begin(), ids.end(), 1);
        auto histogram = std::make_unique<Histogram>("Harmonics", &mGenerator, ids, inBars, false, false, inShift, "");
        histogram->setBounds(0, 0, 100, 100);
        return histogram;
    }
    float Value(int32_t inId) { return mGenerator.mParams.mValues[inId]; }

    gesturetest::Generator mGenerator;
    DUI::UIBuilderContext mContext = boundtest::MakeContext();
};

} // namespace

TEST_F(HistogramTest, TheSpectrumSlotsWriteEveryBar)
{
    struct Case
    {
        const char* slot;
        float bars[4];
    };
    // The sawtooth gives harmonic n the level 1/n; the square does so for odd n alone. The
    // triangle uses 1/n² for odd n, so bar 3 is 1/9. Its odd harmonics alternate in sign, which
    // appears as the phase 0.5 on bar 3.
    const Case cases[] = {
        {"SawtoothHarmonics", {1.0f, 0.5f, 1.0f / 3.0f, 0.25f}},
        {"SquareHarmonics", {1.0f, 0.0f, 1.0f / 3.0f, 0.0f}},
        {"TriangleHarmonics", {1.0f, 0.0f, 1.0f / 9.0f, 0.0f}},
        {"SineHarmonics", {1.0f, 0.0f, 0.0f, 0.0f}},
        {"TrianglePhases", {0.0f, 0.0f, 0.5f, 0.0f}},
        {"Reset", {0.0f, 0.0f, 0.0f, 0.0f}},
    };
    const auto histogram = Make(4);
    // Restricted bars take the spectrum too.
    histogram->SetRestriction(1);
    for (const Case& c : cases)
    {
        // 0.7 occurs in none of the spectra, so a bar the slot skips is noticed, also where 0 is
        // expected.
        for (int32_t id = 1; id <= 4; ++id)
            mGenerator.mParams.SetFromOutside(id, 0.7f);
        uitest::CallSlot<void()>(*histogram, c.slot);
        for (int32_t bar = 0; bar < 4; ++bar)
        {
            EXPECT_NEAR(Value(bar + 1), c.bars[bar], 1e-6f) << c.slot << " bar " << bar + 1;
            // The parameter and the drawn bar are checked separately. They agree here because the
            // shift is 0.
            EXPECT_NEAR(histogram->GetDisplayedValue(bar), c.bars[bar], 1e-6f) << c.slot << " bar " << bar + 1;
        }
    }
    EXPECT_EQ(mGenerator.mParams.mOpenGestures, 0);
}

TEST_F(HistogramTest, RestrictionsLockTheirHarmonics)
{
    struct Case
    {
        int mode;
        std::vector<int32_t> editable; // harmonic numbers
    };
    // Mode 1 leaves the odd harmonics editable, 2 the even ones, 3 the powers of two, and 4 three
    // times a power of two: 3, 6 and 12, as 24 lies beyond 16 bars.
    const Case cases[] = {
        {0, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16}},
        {1, {1, 3, 5, 7, 9, 11, 13, 15}},
        {2, {2, 4, 6, 8, 10, 12, 14, 16}},
        {3, {1, 2, 4, 8, 16}},
        {4, {3, 6, 12}},
    };
    const auto histogram = Make(16);
    for (const Case& c : cases)
    {
        // The same histogram goes through the modes, so each must replace the pattern before it
        // and not add to it.
        uitest::CallSlot<void(int)>(*histogram, "SwitchRestriction", c.mode);
        std::vector<int32_t> editable;
        for (int32_t bar = 0; bar < 16; ++bar)
            if (!histogram->IsRestricted(bar))
                editable.push_back(bar + 1);
        EXPECT_EQ(editable, c.editable) << "mode " << c.mode;
    }
    // A restricted bar ignores the mouse.
    testsupport::SyntheticMouse mouse(*histogram);
    // Mode 4 is still set from the last round. Sixteen bars over 100 pixels are 6.25 wide, so x =
    // 3 falls on bar 1, and y = 10 would have drawn about 0.9.
    mouse.Down(3, 10); // bar 1 is restricted in mode 4
    mouse.Up(3, 10);
    EXPECT_EQ(Value(1), 0.0f);
}

TEST_F(HistogramTest, DrawingMapsThePositionThroughTheShift)
{
    struct Case
    {
        float shift;
        int x, y;
        int32_t id;
        float written, shown;
    };
    // Four bars are 25 pixels wide, so x = 60 is bar index 2, parameter 3. y = 75 is a quarter up
    // from the bottom, 0.25. A shift of 0.5 is added to what is written, 0.75, while the bar still
    // shows 0.25.
    const Case cases[] = {
        {0.0f, 60, 75, 3, 0.25f, 0.25f},
        {0.5f, 60, 75, 3, 0.75f, 0.25f},
        // Outside the widget: bar 1 (left) at value 1 (above).
        {0.0f, -40, -30, 1, 1.0f, 1.0f},
    };
    for (const Case& c : cases)
    {
        const auto histogram = Make(4, c.shift);
        testsupport::SyntheticMouse mouse(*histogram);
        // The press is in the widget, the drag goes where the case says.
        mouse.Down(c.x > 0 ? c.x : 5, c.y > 0 ? c.y : 50);
        mouse.Drag(c.x, c.y);
        mouse.Up(c.x, c.y);
        EXPECT_FLOAT_EQ(Value(c.id), c.written) << c.x << "," << c.y << " shift " << c.shift;
        EXPECT_FLOAT_EQ(histogram->GetDisplayedValue(c.id - 1), c.shown);
        EXPECT_EQ(mGenerator.mParams.mOpenGestures, 0);
        // The generator outlives this round's histogram, so its values and widget entries are
        // dropped before the next one is made.
        mGenerator.mParams.mValues.clear();
        mGenerator.mParams.mWidgets.clear();
    }
}

TEST_F(HistogramTest, TheElementNeedsOneParameterPerBarAndSomeBars)
{
    struct Case
    {
        const char* xml;
        bool builds;
    };
    // The refused elements lack a bar count, ask for zero bars, or give a shift that is not a
    // number.
    const Case cases[] = {
        {"<histogram bars-count=\"2\"><multiple_params param=\"p1\"/><multiple_params param=\"p2\"/></histogram>",
         true},
        {"<histogram><multiple_params param=\"p1\"/><multiple_params param=\"p2\"/></histogram>", false},
        {"<histogram bars-count=\"0\"/>", false},
        {"<histogram bars-count=\"1\" shift=\"half\"><multiple_params param=\"p1\"/></histogram>", false},
    };
    for (const Case& c : cases)
    {
        uitest::XmlFragment fragment(c.xml);
        if (c.builds)
        {
            // No bounds are set, so width and height are 0, and turning a position into a bar and
            // a value must not divide by them.
            std::unique_ptr<Histogram> histogram(Histogram::Create(fragment.Node(), "Harmonics", mContext));
            EXPECT_EQ(histogram->GetBarCount(), 2);
            // Before layout (no size) a press and a paint stay finite and harmless.
            testsupport::SyntheticMouse mouse(*histogram);
            juce::Image image(juce::Image::ARGB, 4, 4, true);
            juce::Graphics g(image);
            histogram->paintEntireComponent(g, false);
            // Both start at values outside the valid results, so the checks below show that
            // LocateBar has set the bar to 0.
            int32_t bar = -1;
            float value = -1.0f;
            histogram->LocateBar(3.0f, 3.0f, bar, value);
            EXPECT_EQ(bar, 0);
            EXPECT_TRUE(std::isfinite(value));
            mGenerator.mParams.mWidgets.clear();
        }
        else
            EXPECT_THROW(std::unique_ptr<Histogram>(Histogram::Create(fragment.Node(), "Harmonics", mContext)),
                         CException)
                << c.xml;
    }
    // Zero bars over zero parameters agree in number, and still make no histogram.
    try
    {
        // Calls the constructor directly, without the checks Create makes on the element, so the
        // constructor itself has to refuse.
        Histogram histogram("Harmonics", &mGenerator, {}, 0, false, false, 0.0f, "");
        ADD_FAILURE() << "a histogram without bars was made";
    }
    catch (const CException& e)
    {
        // Looks for the reason in the text, because a CException for another cause would otherwise
        // pass as well.
        EXPECT_NE(std::string(e.what()).find("no bars"), std::string::npos) << e.what();
    }
}
