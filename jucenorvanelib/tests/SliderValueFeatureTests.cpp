// Discretisation, mapped drag sensitivity, hide-on-default and varying colour, the parameter
// constrainer and the custom reset value, through sliders made by the factory.
#include "SliderTestSupport.h"
#include "widgets/sliders/SliderViews.h"

#include <boost/any.hpp>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <map>
#include <set>

using namespace slidertest;

namespace {

using M = juce::ModifierKeys;
using Norvane::MappingTools::Mapping;

template <class Feature>
Feature& FeatureOf(Rig& inRig)
{
    Feature* feature = dynamic_cast<UI::SliderComposition&>(*inRig.mSlider).FindFeature<Feature>();
    if (!feature)
        throw std::runtime_error("feature missing");
    return *feature;
}

template <typename Signature, typename Argument>
void CallSlot(UI::ISlider& ioSlider, const std::string& inName, Argument inArgument)
{
    DUI::SignalSlotEntry entry;
    ASSERT_TRUE(ioSlider.GetSlot(inName, entry)) << inName;
    boost::any_cast<std::function<Signature>>(entry.mValue)(inArgument);
}

// Every write lies inside a gesture on the same parameter, and every gesture is closed.
void ExpectBalancedGestures(const std::vector<std::string>& inLog)
{
    EXPECT_EQ(GestureFaults(inLog), "balanced");
}

juce::Image Paint(UI::ISlider& inSlider)
{
    juce::Image image(juce::Image::ARGB, inSlider.getWidth(), inSlider.getHeight(), true);
    juce::Graphics g(image);
    inSlider.paintEntireComponent(g, false);
    return image;
}

ParamModel WithValue(float inValue, float inDefault = 0.0f)
{
    ParamModel model;
    model.mValue = inValue;
    model.mDefault = inDefault;
    return model;
}

} // namespace

// ---- Discretization ----

// The grid runs from the bottom of the plain range to its top; an empty range and fewer than two
// steps leave the drag continuous, a zero (or NaN) change gives the base back.
TEST(SliderDiscretization, GridTable)
{
    struct Case
    {
        float mMin;
        float mMax;
        int mSteps;
        float mBase;
        float mChange;
        float mValue;
        bool mReanchor;
    };
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const Case cases[] = {
        // 0..1 in 5: 0, .25, .5, .75, 1.
        {0.0f, 1.0f, 5, 0.1f, 0.04f, 0.25f, true},
        {0.0f, 1.0f, 5, 0.5f, 0.1f, 0.5f, false},
        {0.0f, 1.0f, 5, 0.5f, 0.13f, 0.75f, true},
        {0.0f, 1.0f, 5, 0.1f, 0.001f, 0.0f, true},
        {0.0f, 1.0f, 5, 0.9f, 0.5f, 1.0f, true},
        // -1..1 in 4: -1, -1/3, 1/3, 1 (normalised 0, 1/3, 2/3, 1); never plain 0.
        {-1.0f, 1.0f, 4, 0.5f, 0.01f, 2.0f / 3.0f, true},
        {-1.0f, 1.0f, 4, 0.5f, -0.01f, 1.0f / 3.0f, true},
        {-1.0f, 1.0f, 4, 0.0f, 0.1f, 0.0f, false},
        // 1..10 in 4: 1, 4, 7, 10, the top included.
        {1.0f, 10.0f, 4, 0.9f, 0.09f, 1.0f, true},
        {1.0f, 10.0f, 4, 0.5f, 0.01f, 2.0f / 3.0f, true},
        {1.0f, 10.0f, 4, 0.1f, 0.02f, 0.0f, true},
        // A falling range has its grid too.
        {10.0f, 1.0f, 4, 0.3f, 0.01f, 1.0f / 3.0f, true},
        // 2 steps flip at half way.
        {0.0f, 1.0f, 2, 0.3f, 0.19f, 0.0f, true},
        {0.0f, 1.0f, 2, 0.3f, 0.21f, 1.0f, true},
        // No grid: an empty range, fewer than 2 steps.
        {5.0f, 5.0f, 4, 0.3f, 0.1f, 0.4f, false},
        {0.0f, 1.0f, 1, 0.3f, 0.1f, 0.4f, false},
        {0.0f, 1.0f, -1, 0.3f, 0.1f, 0.4f, false},
        // No change: the base back, on the grid or not.
        {0.0f, 1.0f, 5, 0.1f, 0.0f, 0.1f, false},
        {0.0f, 1.0f, 5, 0.1f, nan, 0.1f, false},
    };
    for (const Case& c : cases)
    {
        const UI::DraggedValue result =
            UI::WithDiscretization::Discretize(c.mBase, c.mChange, c.mSteps, Mapping(c.mMin, c.mMax, nullptr));
        SCOPED_TRACE(std::to_string(c.mMin) + ".." + std::to_string(c.mMax) + " in " + std::to_string(c.mSteps) +
                     " from " + std::to_string(c.mBase) + " by " + std::to_string(c.mChange));
        ASSERT_FALSE(std::isnan(result.mValue));
        EXPECT_NEAR(result.mValue, c.mValue, 1e-5);
        EXPECT_EQ(result.mLimitReached, c.mReanchor);
    }

    // Every value a sweep reaches over 1..10 in 4 is one of the four grid points, both ends included.
    std::set<int> reached;
    const Mapping oneToTen(1.0f, 10.0f, nullptr);
    for (int index = 0; index <= 100; ++index)
    {
        const float value = UI::WithDiscretization::Discretize(0.0f, index / 100.0f, 4, oneToTen).mValue;
        reached.insert(static_cast<int>(std::lround(oneToTen.NormalizedToPlain(value))));
    }
    EXPECT_EQ(reached, (std::set<int>{1, 4, 7, 10}));
}

// A drag moves by grid steps, re-anchored at each; the slot switches the grid off and on.
TEST(SliderDiscretization, DragsAndTheSlot)
{
    Rig rig(R"(<softbar param="p1" type="discretized" steps="5"/>)", 50, 200, WithValue(0.1f));
    EXPECT_EQ(FeatureOf<UI::WithDiscretization>(rig).mSteps, 5);
    rig.Down(25.0f, 100.0f);
    rig.Drag(25.0f, 90.0f); // +0.04 from 0.1: the next grid point, 0.25
    EXPECT_FLOAT_EQ(rig.Value(), 0.25f);
    rig.Drag(25.0f, 85.0f); // +0.02 from the new anchor: stays
    EXPECT_FLOAT_EQ(rig.Value(), 0.25f);
    rig.Drag(25.0f, 55.0f); // +0.14 from the anchor: 0.5
    EXPECT_FLOAT_EQ(rig.Value(), 0.5f);
    rig.Up(25.0f, 55.0f);
    for (float written : rig.mParams.mWrites)
        EXPECT_EQ(std::fmod(written * 4.0f, 1.0f), 0.0f) << written;

    CallSlot<void(int)>(*rig.mSlider, "SetNbDiscretizationSteps", 1);
    rig.Down(25.0f, 100.0f);
    rig.Drag(25.0f, 95.0f);
    EXPECT_FLOAT_EQ(rig.Value(), 0.52f);
    CallSlot<void(int)>(*rig.mSlider, "SetNbDiscretizationSteps", 3);
    rig.Drag(25.0f, 90.0f);
    EXPECT_FLOAT_EQ(rig.Value(), 0.5f);
    rig.Up(25.0f, 90.0f);
    ExpectBalancedGestures(rig.mParams.mGestureLog);

    Rig none(R"(<slider param="p1" type="discretized"/>)");
    EXPECT_EQ(FeatureOf<UI::WithDiscretization>(none).mSteps, -1);
    EXPECT_NE(BuildError(R"(<slider param="p1" type="discretized" steps="1+"/>)"), "accepted");
}

// The band-two entries of the attribute tables convert what they are given.
TEST(SliderDiscretization, AttributeEntries)
{
    Rig stepped(R"(<slider param="p1" type="discretized"/>)");
    const UI::AttributeEntry& steps = UI::GetAttributeEntry(stepped.mSlider->GetAttributes(), "steps");
    steps.mSetter(*stepped.mSlider, UI::AttributeValue(3.7));
    EXPECT_EQ(FeatureOf<UI::WithDiscretization>(stepped).mSteps, 3);
    EXPECT_THROW(steps.mSetter(*stepped.mSlider, UI::AttributeValue(std::string("4"))), std::invalid_argument);
    EXPECT_EQ(FeatureOf<UI::WithDiscretization>(stepped).mSteps, 3);

    Rig mapped(R"(<slider param="p1" type="mapped_sensitivity"/>)");
    const UI::AttributeEntry& bipolar = UI::GetAttributeEntry(mapped.mSlider->GetAttributes(), "bipolar-sensitivity");
    bipolar.mSetter(*mapped.mSlider, UI::AttributeValue(int64_t{2}));
    EXPECT_TRUE(FeatureOf<UI::WithMappedSensitivity>(mapped).mBipolarSensitivity);
    bipolar.mSetter(*mapped.mSlider, UI::AttributeValue(0.0));
    EXPECT_FALSE(FeatureOf<UI::WithMappedSensitivity>(mapped).mBipolarSensitivity);

    // A constrained bar's table: the bar's entries, the composition's two and the two margins.
    Rig constrained(R"(<softbar param="p1" type="constrained"><multiple_params param="p3" title="constrain-lower"/></softbar>)");
    const UI::AttributeRegistry& table = constrained.mSlider->GetAttributes();
    auto& bar = dynamic_cast<UI::SoftBar&>(*constrained.mSlider);
    EXPECT_EQ(table.GetEntries().size(), bar.UI::SoftBar::GetAttributes().GetEntries().size() + 4);
    for (const char* name : {"show-standard-tooltip", "type", "constrain-upper-margin", "constrain-lower-margin"})
        EXPECT_NE(table.Find(name), nullptr) << name;

    Rig reset(R"(<slider param="p1" type="customreset"/>)");
    const UI::AttributeEntry& custom = UI::GetAttributeEntry(reset.mSlider->GetAttributes(), "custom-reset-value");
    custom.mSetter(*reset.mSlider, UI::AttributeValue(0.1));
    EXPECT_EQ(custom.mGetter(*reset.mSlider).ToDouble(), 0.10000000149011612);
    // Beyond a float's range the entry refuses the value and keeps its field (not an infinity).
    const std::vector<std::pair<const UI::AttributeEntry*, UI::ISlider*>> floats = {
        {&custom, reset.mSlider},
        {&UI::GetAttributeEntry(table, "constrain-upper-margin"), constrained.mSlider},
        {&UI::GetAttributeEntry(table, "constrain-lower-margin"), constrained.mSlider},
    };
    for (const auto& [entry, slider] : floats)
        for (double huge : {1e300, -1e300, 3.5e38})
        {
            const double before = entry->mGetter(*slider).ToDouble();
            try
            {
                entry->mSetter(*slider, UI::AttributeValue(huge));
                ADD_FAILURE() << huge << " was taken";
            }
            catch (const std::out_of_range& e)
            {
                EXPECT_NE(std::string(e.what()).find("' doesn't fit in a float."), std::string::npos) << e.what();
            }
            EXPECT_EQ(entry->mGetter(*slider).ToDouble(), before) << huge;
        }
    custom.mSetter(*reset.mSlider, UI::AttributeValue(3.4e38));
    EXPECT_FLOAT_EQ(static_cast<float>(custom.mGetter(*reset.mSlider).ToDouble()), 3.4e38f) << "the largest floats fit";
}

// ---- Mapped sensitivity ----

TEST(SliderSensitivity, ByPosition)
{
    struct Case
    {
        const char* mAttributes;
        float mValue;
        float mDefault;
        bool mResetable;
        M mMods;
        float mStep;
    };
    const M left(M::leftButtonModifier);
    const M ctrl(M::leftButtonModifier | M::ctrlModifier);
    const M right(M::rightButtonModifier);
    const char* linear = R"(min-sensitivity="0.001" max-sensitivity="0.01")";
    const char* bipolar = R"(min-sensitivity="0.001" max-sensitivity="0.01" bipolar-sensitivity="1")";
    const Case cases[] = {
        // No attributes: the built-in steps everywhere.
        {"", 0.3f, 0.0f, true, left, 0.004f},
        {"", 0.3f, 0.0f, true, ctrl, 0.00025f},
        {linear, 0.0f, 0.0f, true, left, 0.001f},
        {linear, 0.5f, 0.0f, true, left, 0.0055f},
        {linear, 1.0f, 0.0f, true, left, 0.01f},
        {linear, 1.0f, 0.0f, true, ctrl, 0.01f / 16.0f},
        {linear, 1.0f, 0.0f, true, right, 0.01f / 16.0f},
        // Falling sensitivity is allowed.
        {R"(min-sensitivity="0.01" max-sensitivity="0.001")", 1.0f, 0.0f, true, left, 0.001f},
        // A reversed slider at 1 stands at position 0.
        {R"(min-sensitivity="0.001" max-sensitivity="0.01" reverse="1")", 1.0f, 0.0f, true, left, 0.001f},
        // Bipolar around 0.5: the minimum at the default, the maximum at both ends.
        {bipolar, 0.5f, 0.5f, true, left, 0.001f},
        {bipolar, 0.0f, 0.5f, true, left, 0.01f},
        {bipolar, 1.0f, 0.5f, true, left, 0.01f},
        {bipolar, 0.25f, 0.5f, true, left, 0.0055f},
        {bipolar, 0.75f, 0.5f, true, left, 0.0055f},
        {bipolar, 0.5f, 0.5f, true, ctrl, 0.001f / 16.0f},
        // Default 1: the minimum at 1 (no 0/0), the maximum at 0.
        {bipolar, 1.0f, 1.0f, true, left, 0.001f},
        {bipolar, 0.0f, 1.0f, true, left, 0.01f},
        {bipolar, 0.0f, 0.0f, true, left, 0.001f},
        // Not resetable: the plain position.
        {bipolar, 0.5f, 0.5f, false, left, 0.0055f},
    };
    for (const Case& c : cases)
    {
        ParamModel model = WithValue(c.mValue, c.mDefault);
        model.mResetable = c.mResetable;
        Rig rig(std::string(R"(<softknob param="p1" type="mapped_sensitivity" )") + c.mAttributes + "/>", 50, 50,
                model);
        const float step = rig.mSlider->ComputeDragStep(rig.Event(10.0f, 10.0f, c.mMods), 1);
        EXPECT_NEAR(step, c.mStep, 1e-7) << c.mAttributes << " at " << c.mValue << " default " << c.mDefault;
    }

    // The drag follows the position: each step is read afresh.
    Rig rig(R"(<slider param="p1" type="mapped_sensitivity" min-sensitivity="0.001" max-sensitivity="0.01"/>)", 50,
            200, WithValue(0.0f));
    rig.Down(25.0f, 100.0f);
    rig.Drag(25.0f, 90.0f);
    EXPECT_NEAR(rig.Value(), 0.01f, 1e-6);
    rig.Up(25.0f, 90.0f);
    ExpectBalancedGestures(rig.mParams.mGestureLog);
}

TEST(SliderSensitivity, Errors)
{
    struct Case
    {
        const char* mAttributes;
        const char* mError;
    };
    const Case cases[] = {
        {R"(min-sensitivity="0")", "attribute min-sensitivity=\"0\": (s) WithMappedSensitivity: Invalid min sensitivity"},
        {R"(min-sensitivity="-1")", "attribute min-sensitivity=\"-1\": (s) WithMappedSensitivity: Invalid min sensitivity"},
        {R"(max-sensitivity="0")", "attribute max-sensitivity=\"0\": (s) WithMappedSensitivity: Invalid max sensitivity"},
        {R"(sensitivity-mapping="Nowhere")", "Potard Mapping not found Nowhere"},
        {R"(min-sensitivity="1000000000000000000000000000000000000000")", "attribute min-sensitivity too big"},
        {R"x(sensitivity-mapping="Exp(3)")x", "accepted"},
    };
    for (const Case& c : cases)
    {
        const std::string error =
            BuildError(std::string(R"(<slider param="p1" type="mapped_sensitivity" )") + c.mAttributes + "/>");
        EXPECT_EQ(error.rfind(c.mError, 0), 0u) << c.mAttributes << " gave " << error;
    }
}

// ---- Hide on default and varying colour ----

TEST(SliderVaryingColor, AlphaByPosition)
{
    struct Case
    {
        const char* mAttributes;
        float mPosition;
        int mAlpha;
    };
    const Case cases[] = {
        {"", 0.5f, 127},
        {"", 0.0f, 255},
        {"", 1.0f, 255},
        {"", 0.25f, 191},
        {R"(alpha-origin="0" min-alpha="0.2" max-alpha="1")", 0.5f, 153},
        {R"(alpha-origin="1" min-alpha="0.5" max-alpha="1")", 0.5f, 255},
        {R"(alpha-origin="1" min-alpha="0.5" max-alpha="1")", 0.75f, 191},
        // A span of 0: the same alpha everywhere, no NaN on the origin.
        {R"(alpha-origin="0.7" min-alpha="0.7" max-alpha="0.7")", 0.7f, 179},
        {R"(alpha-origin="0.7" min-alpha="0.7" max-alpha="0.7")", 0.1f, 179},
        {R"(alpha-origin="0.2" min-alpha="0.2" max-alpha="0.2" reverse="1")", 0.8f, 51},
    };
    for (const Case& c : cases)
    {
        Rig rig(std::string(R"(<softknob param="p1" type="hiddenandvarying" )") + c.mAttributes + "/>", 50, 50,
                WithValue(c.mPosition));
        // Without a background colour the white one takes the alpha.
        EXPECT_EQ(rig.mSlider->mBgColour.getAlpha(), c.mAlpha) << c.mAttributes << " at " << c.mPosition;
        EXPECT_EQ(rig.mSlider->mBgColour.withAlpha(1.0f).getARGB(), 0xffffffffu);
        rig.mSlider->mBgColour = juce::Colour(0xff102030u);
        rig.mSlider->UpdateViewFromModel(1);
        EXPECT_EQ(rig.mSlider->mBgColour.getAlpha(), c.mAlpha) << c.mAttributes << " at " << c.mPosition;
        EXPECT_EQ(rig.mSlider->mBgColour.withAlpha(1.0f).getARGB(), 0xff102030u);
    }

    // Only the painted parameter moves the alpha.
    Rig rig(R"(<softknob param="p1" type="hiddenandvarying"><multiple_params param="p2" title="other"/></softknob>)",
            50, 50, WithValue(0.5f));
    EXPECT_EQ(rig.mSlider->mBgColour.getAlpha(), 127);
    rig.Model(2).mValue = 0.0f;
    rig.mSlider->UpdateViewFromModel(2);
    EXPECT_EQ(rig.mSlider->mBgColour.getAlpha(), 127);
    rig.Model(1).mValue = 1.0f;
    rig.mSlider->UpdateViewFromModel(1);
    EXPECT_EQ(rig.mSlider->mBgColour.getAlpha(), 255);
}

TEST(SliderVaryingColor, Errors)
{
    struct Case
    {
        const char* mAttributes;
        const char* mError;
    };
    const Case cases[] = {
        {R"(min-alpha="1.2")", "(s) WithVaryingColor: Invalid min alpha"},
        {R"(min-alpha="-0.1")", "(s) WithVaryingColor: Invalid min alpha"},
        {R"(min-alpha="0.5" max-alpha="0.3")", "(s) WithVaryingColor: Invalid max alpha"},
        {R"(max-alpha="1.5")", "(s) WithVaryingColor: Invalid max alpha"},
        {R"(alpha-origin="-0.1")", "(s) WithVaryingColor: Invalid alpha origin"},
        {R"(alpha-origin="1.1")", "(s) WithVaryingColor: Invalid alpha origin"},
        {R"(hidding-color="ff0000ff" min-alpha="0" max-alpha="0")", "accepted"},
    };
    for (const Case& c : cases)
    {
        const std::string error =
            BuildError(std::string(R"(<slider param="p1" type="hiddenandvarying" )") + c.mAttributes + "/>");
        EXPECT_EQ(error.rfind(c.mError, 0), 0u) << c.mAttributes << " gave " << error;
    }
}

// The cover lies inside the border at the default value only; a reversed slider hides at its
// parameter's default as well.
TEST(SliderHideOnDefault, CoverAtTheDefault)
{
    struct Case
    {
        const char* mAttributes;
        float mValue;
        float mDefault;
        bool mHidden;
    };
    const Case cases[] = {
        {"", 0.3f, 0.3f, true},
        {"", 0.3f, 0.30001f, false},
        {R"(reverse="1")", 0.3f, 0.3f, true},
        {R"(reverse="1")", 0.7f, 0.3f, false},
        {R"(hidding-color="000000ff")", 0.3f, 0.3f, false},
    };
    for (const Case& c : cases)
    {
        Rig rig(std::string(R"(<slider param="p1" type="hiddenandvarying" min-alpha="0" max-alpha="0" )") +
                    c.mAttributes + "/>",
                40, 40, WithValue(c.mValue, c.mDefault));
        const juce::Image image = Paint(*rig.mSlider);
        const juce::Colour centre = image.getPixelAt(20, 20);
        if (c.mHidden)
            EXPECT_EQ(centre.getARGB(), 0xff555555u) << c.mAttributes << " " << c.mValue;
        else
            EXPECT_EQ(centre.getAlpha(), 0) << c.mAttributes << " " << c.mValue;
    }

    // A border of 2 pixels stays uncovered, the corners are rounded.
    Rig framed(R"(<slider param="p1" type="hiddenandvarying" min-alpha="0" max-alpha="0" hidding-color="ff00ff00"/>)",
               40, 40, WithValue(0.5f, 0.5f));
    framed.mSlider->mBorder = true;
    framed.mSlider->mBorderResize = false;
    framed.mSlider->mBorderThickness = 2.0f;
    framed.mSlider->mCornerSize = 6.0f / (40.0f * framed.mSlider->mRelW);
    ASSERT_FLOAT_EQ(framed.mSlider->GetEffectiveBorderThickness(), 2.0f);
    ASSERT_FLOAT_EQ(framed.mSlider->GetCornerPixels(), 6.0f);
    const juce::Image image = Paint(*framed.mSlider);
    EXPECT_EQ(image.getPixelAt(1, 20).getAlpha(), 0);
    EXPECT_EQ(image.getPixelAt(3, 20).getARGB(), 0xff00ff00u);
    EXPECT_EQ(image.getPixelAt(20, 37).getARGB(), 0xff00ff00u);
    EXPECT_EQ(image.getPixelAt(20, 39).getAlpha(), 0);
    EXPECT_EQ(image.getPixelAt(2, 2).getAlpha(), 0);
}

// ---- Constrainer ----

// The bounds come from the partners as soon as the slider exists, and follow their changes.
TEST(SliderConstrainer, DragStopsAtThePartner)
{
    const char* upper = R"(<softbar param="p1" type="constrained" constrain-upper-margin="0.05">)"
                        R"(<multiple_params param="p3" title="constrain-upper"/></softbar>)";
    Rig rig(upper, 50, 200, WithValue(0.3f), {{3, WithValue(0.6f)}});
    EXPECT_FLOAT_EQ(FeatureOf<UI::WithParamConstrainer>(rig).mUpperBound, 0.55f);
    rig.Down(25.0f, 150.0f);
    rig.Drag(25.0f, 100.0f); // +0.2: 0.5
    EXPECT_FLOAT_EQ(rig.Value(), 0.5f);
    rig.Drag(25.0f, 0.0f); // +0.6: stops at 0.55
    EXPECT_FLOAT_EQ(rig.Value(), 0.55f);
    rig.Drag(25.0f, 250.0f); // down is free to 0
    EXPECT_FLOAT_EQ(rig.Value(), 0.0f);
    rig.Up(25.0f, 250.0f);

    // The partner moves: the bound follows at its notification, the value stays where it is.
    rig.Model(1).mValue = 0.5f;
    rig.Model(3).mValue = 0.3f;
    rig.mSlider->UpdateViewFromModel(3);
    EXPECT_FLOAT_EQ(rig.Value(), 0.5f);
    rig.Down(25.0f, 100.0f);
    rig.Drag(25.0f, 99.0f);
    EXPECT_FLOAT_EQ(rig.Value(), 0.25f);
    rig.Up(25.0f, 99.0f);
    ExpectBalancedGestures(rig.mParams.mGestureLog);
}

TEST(SliderConstrainer, BoundsTable)
{
    struct Case
    {
        const char* mAttributes;
        const char* mPartners; // multiple_params children
        float mUpperValue;     // p3
        float mLowerValue;     // p4
        float mBase;
        float mChange;
        int mParamId;
        float mResult;
    };
    const char* both = R"(<multiple_params param="p3" title="constrain-upper"/><multiple_params param="p4" title="constrain-lower"/>)";
    const char* lower = R"(<multiple_params param="p4" title="constrain-lower"/>)";
    const Case cases[] = {
        {R"(constrain-lower-margin="0.1")", lower, 0.0f, 0.3f, 0.5f, -0.4f, 1, 0.4f},
        {R"(constrain-lower-margin="0.1")", lower, 0.0f, 0.3f, 0.5f, 0.4f, 1, 0.9f},
        // Crossed bounds: the lower one wins.
        {"", both, 0.2f, 0.7f, 0.5f, 0.1f, 1, 0.7f},
        {"", both, 0.2f, 0.7f, 0.5f, -0.4f, 1, 0.7f},
        // A reversed slider works in its displayed scale: upper partner 0.3 shows as 0.7.
        {R"(reverse="1" constrain-upper-margin="0.1")", both, 0.3f, 1.0f, 0.2f, 0.9f, 1, 0.6f},
        // A partner shown on the slider drags freely.
        {"", both, 0.2f, 0.7f, 0.5f, 0.4f, 3, 0.9f},
        {"", both, 0.2f, 0.7f, 0.1f, -0.05f, 4, 0.05f},
        // A clamped -1 is a value (the bottom), not "no value".
        {R"(constrain-upper-margin="1" constrain-lower-margin="-1")", both, 0.0f, 0.0f, 0.5f, 0.2f, 1, 0.0f},
    };
    for (const Case& c : cases)
    {
        Rig rig(std::string(R"(<slider param="p1" type="constrained" )") + c.mAttributes + ">" + c.mPartners +
                    "</slider>",
                50, 200, WithValue(c.mBase), {{3, WithValue(c.mUpperValue)}, {4, WithValue(c.mLowerValue)}});
        const UI::DraggedValue result = rig.mSlider->ComputeDraggedValue(c.mBase, c.mChange, c.mParamId);
        EXPECT_NEAR(std::clamp(result.mValue, 0.0f, 1.0f), c.mResult, 1e-6)
            << c.mAttributes << " " << c.mBase << "+" << c.mChange << " on " << c.mParamId;
    }

    const std::string error =
        BuildError(R"(<slider param="p1" type="constrained"><multiple_params param="p2" title="upper"/></slider>)");
    EXPECT_EQ(error.rfind("(s) WithParamConstrainer requires at least a multiple-param with title \"constrain-upper\" "
                          "or \"constrain-lower\"",
                          0),
              0u)
        << error;
}

// ---- Custom reset ----

TEST(SliderCustomReset, DoubleClick)
{
    struct Case
    {
        const char* mAttributes;
        int mUseCustomReset; // slot argument, 1 leaves it on
        bool mResetable;
        M mMods;
        float mResult;
    };
    const M left(M::leftButtonModifier);
    const M ctrl(M::leftButtonModifier | M::ctrlModifier);
    const Case cases[] = {
        {"", 1, true, left, 0.5f},
        {R"(custom-reset-value="0.2")", 1, true, left, 0.2f},
        {R"(custom-reset-value="0.2" reverse="1")", 1, true, left, 0.8f},
        {R"(custom-reset-value="0.2")", 0, true, left, 0.1f},  // off: the default
        {R"(custom-reset-value="0.2")", -3, true, left, 0.1f}, // off
        {R"(custom-reset-value="0.2")", 1, true, ctrl, 0.7f},  // Ctrl: the current value again
        {R"(custom-reset-value="0.2")", 1, false, left, 0.7f}, // not resetable: nothing
        // Out of range values are slider values: clamped.
        {R"(custom-reset-value="1.7")", 1, true, left, 1.0f},
        {R"(custom-reset-value="-4")", 1, true, left, 0.0f},
    };
    for (const Case& c : cases)
    {
        ParamModel model = WithValue(0.7f, 0.1f);
        model.mResetable = c.mResetable;
        Rig rig(std::string(R"(<softknob param="p1" type="customreset" )") + c.mAttributes + "/>", 50, 50, model);
        CallSlot<void(int)>(*rig.mSlider, "UseCustomReset", c.mUseCustomReset);
        rig.DoubleClick(c.mMods);
        EXPECT_FLOAT_EQ(rig.Value(), c.mResult) << c.mAttributes << " slot " << c.mUseCustomReset;
        ExpectBalancedGestures(rig.mParams.mGestureLog);
    }

    // Switched back on, the custom value again.
    Rig rig(R"(<slider param="p1" type="customreset" custom-reset-value="0.2"/>)", 50, 50, WithValue(0.7f, 0.1f));
    CallSlot<void(int)>(*rig.mSlider, "UseCustomReset", 0);
    rig.DoubleClick();
    EXPECT_FLOAT_EQ(rig.Value(), 0.1f);
    CallSlot<void(int)>(*rig.mSlider, "UseCustomReset", 1);
    rig.DoubleClick();
    EXPECT_FLOAT_EQ(rig.Value(), 0.2f);
    EXPECT_NE(BuildError(R"(<slider param="p1" type="customreset" custom-reset-value="1e39"/>)"), "accepted");
}
