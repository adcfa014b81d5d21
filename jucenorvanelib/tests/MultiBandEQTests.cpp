// The multi-band equaliser: the logarithmic axis, the bands' response on the curve, handles by
// mouse (left drag, right drag for Q, double click), values at construction, degenerate sizes
// and ranges, the handle colour slot and the element's checks.
#include "BoundControlTestSupport.h"
#include "CException.h"
#include "GestureTestSupport.h"
#include "PointEditorTestSupport.h"
#include "UITestSupport.h"
#include "math/mapping/Log10Mapping.h"
#include "widgets/eq/MultiBandEQ.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace Norvane::JuceNorvaneLib;
using Norvane::CException;
namespace DUI = Norvane::JuceNorvaneLib::DeclarativeUI;
namespace MT = Norvane::MappingTools;

namespace {

// Parameters with plain ranges: p1 frequency 20..20000 Hz (or from 0), p2 gain -15..15 dB,
// p3 Q 0.1..10 (or from 0), p4 active, p5 a second band's frequency, p6 its gain, p7 the edited
// band (items given).
struct RangesGenerator : gesturetest::Generator
{
    std::unique_ptr<IParameterController> CreateParameterController(int32_t inId, DUI::SmartComponent* inComponent,
                                                                    DUI::IViewControlled* inOwner) override
    {
        auto base = gesturetest::Generator::CreateParameterController(inId, inComponent, inOwner);
        // The mapping is picked by id and fixed at creation. A test must therefore set the three
        // switches below before it builds the widget. Ids outside the list, such as 4, keep a
        // default mapping.
        auto controller = std::make_unique<Ranged>(inId, mParams);
        if (inId == 1 || inId == 5)
            controller->mMapping = MT::Mapping(mFreqFromZero ? 0.0f : 20.0f, 20000.0f, nullptr);
        else if (inId == 2 || inId == 6)
            controller->mMapping = MT::Mapping(-15.0f, 15.0f, nullptr);
        else if (inId == 3)
            controller->mMapping = MT::Mapping(mQFromZero ? 0.0f : 0.1f, 10.0f, nullptr);
        else if (inId == 7)
            controller->mItems = mEditedItems;
        return controller;
    }
    struct Ranged : gesturetest::Controller
    {
        using gesturetest::Controller::Controller;
        // The widget learns a parameter's plain range through this override; the stored values
        // themselves stay normalised.
        MT::Mapping GetMapping() override { return mMapping; }
        MT::Mapping mMapping;
    };
    bool mFreqFromZero = false;
    bool mQFromZero = false;
    int32_t mEditedItems = 0;
};

float Normalized(float inPlain, float inMin, float inMax)
{
    // The linear counterpart of the ranges above: a gain of 6 dB in -15..15 gives 21 / 30 = 0.7,
    // and 1000 Hz in 20..20000 gives 980 / 19980, about 0.049. The two limits must differ.
    return (inPlain - inMin) / (inMax - inMin);
}

class MultiBandEQTest : public ::testing::Test
{
protected:
    MultiBandEQTest()
    {
        uitest::EnsureJuceGui();
        // Has to be in place before Make, because the widget asks the context's generator for its
        // controllers while it is being created.
        mContext.mGenerator = &mGenerator;
    }
    std::unique_ptr<MultiBandEQ> Make(const std::string& inXml, int inW = 301, int inH = 101)
    {
        uitest::XmlFragment fragment(inXml);
        std::unique_ptr<MultiBandEQ> eq(MultiBandEQ::Create(fragment.Node(), "EQ", mContext));
        // The default of 301 by 101 leaves 100 steps from the top row to the bottom one, so one
        // pixel is 0.3 dB on the 30 dB scale.
        eq->setBounds(0, 0, inW, inH);
        eq->UpdateRelativeChildBounds();
        return eq;
    }
    static std::string OneBand(const std::string& inType, bool inQ = true)
    {
        return "<multibandeq><band type=\"" + inType +
               "\"><multiple_params param=\"p1\" title=\"Freq\"/><multiple_params param=\"p2\" title=\"Gain\"/>" +
               (inQ ? "<multiple_params param=\"p3\" title=\"Q\"/>" : "") + "</band></multibandeq>";
    }
    // The curve's gain in dB at a column.
    static float DbAt(MultiBandEQ& inEq, std::size_t inColumn)
    {
        // Row 0 is +15 dB and the last row -15 dB. At a height of 101, row 30 gives (1 - 0.3) * 30
        // - 15 = 6 dB and row 50 gives 0. A height of 1 would divide by zero, so the degenerate
        // sizes are checked on the raw rows instead.
        const float h1 = static_cast<float>(inEq.getHeight() - 1);
        return (1.0f - inEq.GetResponseRows()[inColumn] / h1) * 30.0f - 15.0f;
    }
    float Value(int32_t inId) { return mGenerator.mParams.mValues[inId]; }
    void SetPlain(int32_t inId, float inPlain, float inMin, float inMax)
    {
        // Goes in as a change made by something other than the widget, converted to the normalised
        // value that the parameters hold.
        mGenerator.mParams.SetFromOutside(inId, Normalized(inPlain, inMin, inMax));
    }

    // Declared before mContext, which keeps a pointer to it, so the generator is destroyed last.
    RangesGenerator mGenerator;
    DUI::UIBuilderContext mContext = boundtest::MakeContext();
};

} // namespace

TEST(Log10MappingTest, TheFrequencyAxisIsLogarithmic)
{
    const MT::Log10Mapping axis(10.0f, 30000.0f, nullptr);
    EXPECT_NEAR(axis.NormalizedToPlain(0.0f), 10.0f, 1e-3f);
    // Halfway along a logarithmic axis is the geometric mean of its ends: the square root of 10 *
    // 30000 is about 547.7, where a linear axis would give 15005.
    EXPECT_NEAR(axis.NormalizedToPlain(0.5f), 547.7f, 0.1f);
    EXPECT_NEAR(axis.NormalizedToPlain(1.0f), 30000.0f, 0.5f);
    EXPECT_NEAR(axis.PlainToNormalized(547.7f), 0.5f, 1e-4f);
    // A range starting at 0 stays finite.
    const MT::Log10Mapping fromZero(0.0f, 100.0f, nullptr);
    // The logarithm of 0 is minus infinity, so the lower limit needs special treatment in both
    // directions.
    EXPECT_TRUE(std::isfinite(fromZero.PlainToNormalized(0.0f)));
    EXPECT_TRUE(std::isfinite(fromZero.NormalizedToPlain(0.0f)));
}

TEST_F(MultiBandEQTest, TheCurveShowsTheBandsReadAtConstruction)
{
    struct Case
    {
        const char* type;
        float frequency, gain;
        float atHz, expectedDb, tolerance;
    };
    // A shelf is probed far out on each side, where it gives either its whole gain or none: the
    // low shelf at 100 Hz has all 6 dB at 10 Hz and nothing left at 10000 Hz. A peak is probed at
    // its centre and far below it. The centre is allowed 0.5 dB because no column need fall
    // exactly on 1000 Hz.
    const Case cases[] = {
        {"LowShelf", 100.0f, 6.0f, 10.0f, 6.0f, 0.3f},
        {"LowShelf", 100.0f, 6.0f, 10000.0f, 0.0f, 0.3f},
        {"HiShelf", 1000.0f, -6.0f, 25000.0f, -6.0f, 0.3f},
        {"Peak", 1000.0f, 12.0f, 1000.0f, 12.0f, 0.5f},
        {"Peak", 1000.0f, 12.0f, 10.0f, 0.0f, 0.3f},
    };
    for (const Case& c : cases)
    {
        // The values are there before the widget exists: no notification follows.
        SetPlain(1, c.frequency, 20.0f, 20000.0f);
        SetPlain(2, c.gain, -15.0f, 15.0f);
        SetPlain(3, 0.7f, 0.1f, 10.0f);
        const auto eq = Make(OneBand(c.type));
        const auto& columns = eq->GetColumnFrequencies();
        std::size_t column = 0;
        // Looks for the column nearest to the wanted frequency by ratio, as fits a logarithmic
        // axis: 500 Hz and 2000 Hz are equally far from 1000 Hz. Comparing differences in Hz would
        // favour the lower columns.
        for (std::size_t i = 0; i < columns.size(); ++i)
            if (std::fabs(std::log(columns[i] / c.atHz)) < std::fabs(std::log(columns[column] / c.atHz)))
                column = i;
        EXPECT_NEAR(DbAt(*eq, column), c.expectedDb, c.tolerance) << c.type << " at " << c.atHz;
        // The widget dies at the end of this round. Emptying the list keeps the next round's
        // SetPlain from meeting an entry for a widget that no longer exists.
        mGenerator.mParams.mWidgets.clear();
    }
}

TEST_F(MultiBandEQTest, HandlesWriteFrequencyGainAndQ)
{
    // The gain is left unset because the left drag is going to write it; the Q needs a known start
    // for the right drag.
    SetPlain(1, 1000.0f, 20.0f, 20000.0f);
    SetPlain(3, 1.0f, 0.1f, 10.0f);
    const auto eq = Make(OneBand("Peak"));
    DraggablePoint& handle = eq->GetHandle(0);
    const juce::Point<int> centre = handle.getBounds().getCentre();

    // Left drag to the top left: lowest column frequency (clamped to the range) and +15 dB.
    const juce::MouseEvent left = gesturetest::Press(handle, 0, 0);
    eq->OnPointPressed(&handle, 0, centre, left);
    eq->OnPointDragged(&handle, 0, {0, 0}, left);
    // The leftmost column lies below the parameter's 20 Hz, so the frequency is clamped to the
    // bottom of its range, which is 0 when normalised. The top row is +15 dB, the upper end of the
    // gain, hence 1.
    EXPECT_NEAR(Value(1), 0.0f, 1e-6f);
    EXPECT_NEAR(Value(2), 1.0f, 1e-6f);
    eq->OnPointReleased(&handle, 0, {0, 0}, left);

    // Right drag: each event adds its own movement (10 px down twice = 20 px in all).
    const float q0 = Value(3);
    // Built by hand because this event has to carry the right button. The same object serves for
    // press, drags and release, as the positions are passed separately.
    const juce::MouseEvent right(juce::Desktop::getInstance().getMainMouseSource(), {}, 
                                 juce::ModifierKeys::rightButtonModifier, 0, 0, 0, 0, 0, &handle, &handle,
                                 juce::Time(), {}, juce::Time(), 1, false);
    eq->OnPointPressed(&handle, 0, {50, 50}, right);
    eq->OnPointDragged(&handle, 0, {50, 60}, right);
    eq->OnPointDragged(&handle, 0, {50, 70}, right);
    // 20 pixels at 0.0004 each add 0.008. Were each event measured from the press instead of from
    // the event before it, the two drags would add 10 + 20 = 30 pixels and 0.012.
    EXPECT_NEAR(Value(3), q0 + 20.0f * 0.0004f, 1e-5f);
    eq->OnPointReleased(&handle, 0, {50, 70}, right);

    // Double click: 0 dB at the same frequency.
    eq->OnPointDoubleClicked(&handle, 0, left);
    // 0 dB is the middle of -15..15, so 15 / 30 = 0.5. The frequency is still the 0 that the left
    // drag left behind.
    EXPECT_NEAR(Value(2), 0.5f, 1e-6f);
    EXPECT_NEAR(Value(1), 0.0f, 1e-6f);
    // Each gesture begun by a press or by the double click must have been ended, or a host would
    // go on seeing the parameter as held.
    EXPECT_EQ(mGenerator.mParams.mOpenGestures, 0);
}

TEST_F(MultiBandEQTest, DegenerateSizesAndRangesStayFinite)
{
    struct Case
    {
        int w, h;
        bool freqFromZero, qFromZero;
        float frequency; // normalised
    };
    // A width or height of 1 makes size minus one zero, a likely divisor. A range from 0 with the
    // normalised value 0 puts the band at 0 Hz, which has no finite logarithm, and the same for Q
    // gives a filter with a Q of 0.
    const Case cases[] = {
        {1, 1, false, false, 0.5f}, {1, 50, true, true, 0.0f}, {0, 0, false, false, 0.5f},
        {200, 80, true, true, 0.0f}, {200, 2, true, false, 0.0f},
    };
    for (const Case& c : cases)
    {
        // Set before Make, since the controllers take their ranges when they are created.
        mGenerator.mFreqFromZero = c.freqFromZero;
        mGenerator.mQFromZero = c.qFromZero;
        mGenerator.mParams.SetFromOutside(1, c.frequency);
        mGenerator.mParams.SetFromOutside(3, 0.0f);
        const auto eq = Make(OneBand("LowShelf"), c.w, c.h);
        for (float row : eq->GetResponseRows())
            EXPECT_TRUE(std::isfinite(row)) << c.w << "x" << c.h;
        DraggablePoint& handle = eq->GetHandle(0);
        EXPECT_TRUE(std::isfinite(static_cast<float>(handle.getX())));
        // A press, drag and release at the origin sends the degenerate geometry through the
        // inverse conversion too, from pixels to parameter values; a NaN there would end up in the
        // stored parameters.
        const juce::MouseEvent left = gesturetest::Press(handle, 0, 0);
        eq->OnPointPressed(&handle, 0, {0, 0}, left);
        eq->OnPointDragged(&handle, 0, {0, 0}, left);
        eq->OnPointReleased(&handle, 0, {0, 0}, left);
        EXPECT_TRUE(std::isfinite(Value(1)));
        EXPECT_TRUE(std::isfinite(Value(2)));
        for (float m : eq->GetBand(0).GetMagnitudes())
            EXPECT_TRUE(std::isfinite(m));
        // A small image is enough: the point is to run the paint code on these sizes, not to
        // compare pixels.
        juce::Image image(juce::Image::ARGB, 8, 8, true);
        juce::Graphics g(image);
        eq->paintEntireComponent(g, false);
        mGenerator.mParams.mWidgets.clear();
    }
}

TEST_F(MultiBandEQTest, SetPointsColorTakesHexAndLogsBadText)
{
    const auto eq = Make(OneBand("Peak"));
    // The slot is called by name with a text, the way the UI description reaches it. The digits
    // are alpha, red, green, blue: opaque green.
    uitest::CallSlot<void(const std::string&)>(*eq, "SetPointsColor", std::string("FF00FF00"));
    EXPECT_EQ(eq->GetHandle(0).GetPointColour(), juce::Colour(0xFF00FF00u));
    // A word that is no number, no text at all, and nine digits, whose value needs 33 bits and
    // does not fit a colour. None may throw, and the green set above has to survive each one.
    for (const char* bad : {"green", "", "1FFFFFFFF"})
    {
        EXPECT_NO_THROW(uitest::CallSlot<void(const std::string&)>(*eq, "SetPointsColor", std::string(bad))) << bad;
        EXPECT_EQ(eq->GetHandle(0).GetPointColour(), juce::Colour(0xFF00FF00u)) << bad;
    }
}

TEST_F(MultiBandEQTest, TheElementIsChecked)
{
    struct Case
    {
        const char* xml;
        int32_t editedItems;
        // Only a part of the exception's text, so the wording around it can change without
        // breaking the test.
        const char* message;
    };
    const Case cases[] = {
        {"<multibandeq><band><multiple_params param=\"p1\" title=\"Freq\"/></band></multibandeq>", 0, "type"},
        {"<multibandeq><band type=\"Notch\"><multiple_params param=\"p1\" title=\"Freq\"/></band></multibandeq>", 0,
         "Unknown band type : Notch."},
        {"<multibandeq><band type=\"Peak\"><multiple_params param=\"p1\" title=\"Freq\"/></band></multibandeq>", 0,
         "mandatory parameter(s) : Gain."},
        {"<multibandeq><multiple_params param=\"p7\" title=\"EditedBand\"/>"
         "<band type=\"Peak\"><multiple_params param=\"p1\" title=\"Freq\"/><multiple_params param=\"p2\" title=\"Gain\"/></band>"
         "<band type=\"Peak\"><multiple_params param=\"p5\" title=\"Freq\"/><multiple_params param=\"p6\" title=\"Gain\"/></band>"
         "</multibandeq>",
         3, "the number of bands (2) must match the number of values in the EditedBand param (3)."},
    };
    for (const Case& c : cases)
    {
        // The edited-band parameter takes its item count from here when its controller is created.
        // Only the last case uses it: three items against two bands.
        mGenerator.mEditedItems = c.editedItems;
        uitest::XmlFragment fragment(c.xml);
        // A try block instead of EXPECT_THROW, because the message is checked as well. An accepted
        // element is reported without ending the loop, so the remaining cases still run.
        try
        {
            std::unique_ptr<MultiBandEQ> eq(MultiBandEQ::Create(fragment.Node(), "EQ", mContext));
            ADD_FAILURE() << c.xml << " was accepted";
        }
        catch (const CException& e)
        {
            EXPECT_NE(std::string(e.what()).find(c.message), std::string::npos) << e.what();
        }
        // Starts the next case with an empty list, whatever a construction that was cut short has
        // left in it.
        mGenerator.mParams.mWidgets.clear();
    }
}
