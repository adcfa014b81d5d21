// The vector-drawn knob views: pictures at three values, pixel probes of the ring, the value
// ranges and the centre, the attributes they read, and the hover zones.
#include "CException.h"
#include "GoldenSupport.h"
#include "LogCapture.h"
#include "KnobTestSupport.h"
#include "widgets/sliders/SliderViews.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>
#include <memory>

namespace ui = Norvane::JuceNorvaneLib;
using knobtest::KnobController;
using knobtest::KnobGenerator;
using uitest::EventAt;

namespace {

// kRing becomes the background and kArc the foreground in KnobRig, so a probe on the ring tells
// the unlit part from the lit part by colour alone.
const juce::Colour kRing(0xff303840u);
const juce::Colour kArc(0xffff8800u);
const juce::Colour kCentre(0xff1a1a1au);
const juce::Colour kLine(0xffffffffu);
// Alpha 0 makes this "no colour": the drawing tests pass it as the second colour, and setting it
// as the centre colour switches the centre off.
const juce::Colour kNone(0x00ffffffu);

// A soft knob of a given view class on one stub parameter, configured from an element.
template <class View = ui::SoftKnob>
struct KnobRig
{
    // Follows the same order as BarRig: the callback is set before the view is built, the size
    // before the element is loaded, and the colours after it. The knob is square, and a View given
    // as template argument must take the same constructor arguments as SoftKnob.
    explicit KnobRig(const std::string& inXml = "<softknob/>", int inSize = 60, float inValue = 0.5f)
    {
        uitest::EnsureJuceGui();
        mGenerator.mSetUp = [inValue](KnobController& k) { k.mValue = inValue; };
        mKnob = std::make_unique<View>("k", ui::ISliderAttribute(), &mGenerator, std::vector<int32_t>{1});
        // Borrowed from the generator. Tests write mValue or mThrow through it to change what the
        // next painting sees.
        mController = mGenerator.mLast;
        mKnob->setSize(inSize, inSize);
        uitest::XmlFragment xml(inXml);
        mKnob->InitFromXml(xml.Node(), mContext);
        mKnob->mBgColour = kRing;
        mKnob->mForegroundColour = kArc;
        mKnob->UpdateAfterChildrenLoading();
    }

    // The painted pixel in the middle of the ring at a value.
    juce::Colour RingAt(float inValue)
    {
        // The default ring is 0.4 of the radius thick, so it spans 0.6 to 1.0 of the radius and
        // 0.8 is its middle, well away from the blended edges.
        return Probe(PointAt(inValue, 0.8f));
    }
    // Turns a value into a pixel on the knob's sweep at a fraction of its radius. It reads mAngle,
    // the radius and the centre from the knob at each call, so it stays right after a test changes
    // the angle or the size.
    juce::Point<int> PointAt(float inValue, float inRadiusFactor) const
    {
        // Maps 0 to 1 onto -mAngle to +mAngle, with 0 straight up: 0.5 gives 0, and 0.25 at the
        // default angle gives about -1.34, on the left side.
        const float angle = (2.0f * inValue - 1.0f) * mKnob->mAngle;
        const float r = mKnob->GetKnobRadius() * inRadiusFactor;
        const juce::Point<float> c = mKnob->GetKnobCentre();
        // The angle runs clockwise from the top, hence sine for x and minus cosine for y, as y
        // grows downwards. toInt cuts the fractions off.
        return juce::Point<float>(c.x + r * std::sin(angle), c.y - r * std::cos(angle)).toInt();
    }
    juce::Colour Probe(juce::Point<int> inPoint) { return uitest::Probe(*mKnob, inPoint.x, inPoint.y); }

    ui::DeclarativeUI::UIBuilderContext mContext;
    KnobGenerator mGenerator;
    std::unique_ptr<View> mKnob;
    KnobController* mController = nullptr;
};

bool Is(juce::Colour inPixel, juce::Colour inExpected)
{
    // The tolerance of 8 absorbs rounding from colour blending and is far smaller than the
    // difference between the test colours.
    return uitest::Near(inPixel, inExpected, 8);
}

// A feature that takes the pointer for another parameter while it moves over the knob.
struct RetargetingKnob : ui::SoftKnob
{
    using SoftKnob::SoftKnob;
    bool HandleFeatureMouseEvent(int inKind, const juce::MouseEvent& inEvent, int& ioParamId) override
    {
        // The base class runs first, so its own change to ioParamId can be overwritten below and
        // its result is what gets returned.
        const bool consumed = SoftKnob::HandleFeatureMouseEvent(inKind, inEvent, ioParamId);
        // Thrown out of the middle of the mouse callback, to show that the callback catches it.
        if (mThrow)
            throw std::runtime_error("broken feature");
        // Applies to moves alone; for a mouse-down the target is left as SoftKnob set it. 7
        // differs from the knob's own parameter 1, so the tests can tell who is hovered.
        if (inKind == kMouseMoveHook && mRetarget)
            ioParamId = 7;
        return consumed;
    }
    bool mRetarget = true;
    bool mThrow = false;
};

} // namespace

// The stored pictures were made by this test with BRISQUEL_UPDATE_GOLDEN=1.
TEST(SoftKnob, SnapshotsAtZeroHalfAndOneMatchTheStoredPictures)
{
    // One rig serves all three pictures, which also shows that repainting at a new value leaves
    // nothing behind from the previous one.
    KnobRig<> rig("<softknob center-color=\"0xff1a1a1a\" center-value-color=\"0xffffffff\"/>",
                  48);
    struct Case
    {
        float mValue;
        const char* mName;
    };
    for (const Case& c : {Case{0.0f, "softknob_0"}, Case{0.5f, "softknob_05"}, Case{1.0f, "softknob_1"}})
    {
        // Written straight into the controller without telling the knob, so painting has to read
        // the current value itself.
        rig.mController->mValue = c.mValue;
        const juce::Image image =
            rig.mKnob->createComponentSnapshot(rig.mKnob->getLocalBounds(), true, 1.0f).convertedToFormat(juce::Image::ARGB);
        uitest::ExpectMatchesGolden(image, c.mName);
    }
}

TEST(SoftKnob, TheValueArcCoversTheRingFromItsStart)
{
    struct Case
    {
        const char* mName;
        const char* mXml;
        float mValue;
        float mProbe;
        bool mArc;
    };
    // The arc runs from 0 to the value, or between 0.5 and the value when bipolar: 0.3 lights 0.3
    // to 0.5, so 0.4 is lit while 0.2 and 0.6 are not. The probes 0.02 and 0.98 sit just inside
    // the ends of the sweep.
    const Case cases[] = {
        {"half: a quarter is lit", "<softknob/>", 0.5f, 0.25f, true},
        {"half: three quarters are not", "<softknob/>", 0.5f, 0.75f, false},
        {"zero draws no arc", "<softknob/>", 0.0f, 0.02f, false},
        {"one lights the end", "<softknob/>", 1.0f, 0.98f, true},
        {"bipolar 0.3 lights from the middle back", "<softknob bipolar=\"1\"/>", 0.3f, 0.4f, true},
        {"bipolar 0.3 leaves below 0.3", "<softknob bipolar=\"1\"/>", 0.3f, 0.2f, false},
        {"bipolar 0.3 leaves above the middle", "<softknob bipolar=\"1\"/>", 0.3f, 0.6f, false},
    };
    for (const Case& c : cases)
    {
        KnobRig<> rig(c.mXml, 60, c.mValue);
        EXPECT_TRUE(Is(rig.RingAt(c.mProbe), c.mArc ? kArc : kRing)) << c.mName << ": " << rig.RingAt(c.mProbe).toString();
    }
    // Reverse mirrors the painted value.
    KnobRig<> reversed("<softknob/>", 60, 0.25f);
    // 1 - 0.25 paints as 0.75, and the probes at 0.7 and 0.8 enclose that end.
    reversed.mKnob->mReverse = true;
    EXPECT_TRUE(Is(reversed.RingAt(0.7f), kArc));
    EXPECT_TRUE(Is(reversed.RingAt(0.8f), kRing));
}

TEST(SoftKnob, TheCentreDiskAndItsValueLine)
{
    KnobRig<> rig("<softknob center-color=\"0xff1a1a1a\" center-value-color=\"0xffffffff\"/>", 60, 0.5f);
    // The remaining probes make sense only with a centre, so the test stops here without one.
    ASSERT_TRUE(rig.mKnob->IsCenterEnabled());
    // The exact middle shows the disk and not the line, because the line ends before it reaches
    // the centre.
    EXPECT_TRUE(Is(rig.Probe({30, 30}), kCentre)) << rig.Probe({30, 30}).toString();
    // At 0.5 the line points up, from 1.05 x the centre radius inwards over 60 % of it.
    EXPECT_TRUE(Is(rig.Probe(rig.PointAt(0.5f, 0.54f * 0.7f)), kLine));
    // Same distance from the middle but in the direction of value 0: the line points elsewhere, so
    // the plain disk shows.
    EXPECT_TRUE(Is(rig.Probe(rig.PointAt(0.0f, 0.54f * 0.7f)), kCentre));
    // Moving the value to 0 turns the line to that same spot, which now has to change from disk to
    // line colour.
    rig.mController->mValue = 0.0f;
    EXPECT_TRUE(Is(rig.Probe(rig.PointAt(0.0f, 0.54f * 0.7f)), kLine));
    // Min and max colours: at value 0 the line takes the min colour.
    KnobRig<> tinted("<softknob center-color=\"0xff1a1a1a\" center-value-color=\"0xffffffff\" "
                     "center-value-min-color=\"0xff0000ff\"/>",
                     60, 0.0f);
    EXPECT_TRUE(Is(tinted.Probe(tinted.PointAt(0.0f, 0.54f * 0.7f)), juce::Colour(0xff0000ffu)));
}

TEST(SoftKnob, DisabledKnobsAreOverlaidWithTheDisableColour)
{
    KnobRig<> rig("<softknob/>", 60, 0.5f);
    // Half-transparent black, so the overlay darkens the knob instead of hiding it: the arc
    // 0xffff8800 comes out at about 0xff7f4400. The lit and the unlit part are both checked, since
    // the overlay covers the whole ring.
    rig.mKnob->mDisableColour = juce::Colour(0x80000000u);
    rig.mKnob->setEnabled(false);
    EXPECT_TRUE(Is(rig.RingAt(0.25f), kArc.overlaidWith(juce::Colour(0x80000000u))));
    EXPECT_TRUE(Is(rig.RingAt(0.75f), kRing.overlaidWith(juce::Colour(0x80000000u))));
}

// Value ranges are bands inside the ring; a two-way range leaves a gap of 0.0125 each side of its
// start; with "value-wrap" the part past 1 shows again from 0.
TEST(SoftKnob, ValueRangesAndWrapping)
{
    const juce::Colour red(0xffff0000u);
    struct Case
    {
        const char* mName;
        float mAngle;
        bool mWrap;
        float mStart;
        float mLength;
        bool mBothWays;
        std::vector<std::pair<float, bool>> mProbes;
    };
    // Two-way 0.5 with 0.2 covers 0.3 to 0.7 except 0.4875 to 0.5125. A start of 0.9 with 0.2 ends
    // at 1.1, which is cut at 1 without wrapping and continues from 0 to 0.1 with it. On a full
    // circle the ends meet at the bottom, so 1.1 lies at the same angle as 0.1 and one arc is
    // enough.
    const Case cases[] = {
        {"one way", 2.6703539f, false, 0.5f, 0.2f, false, {{0.6f, true}, {0.4f, false}, {0.8f, false}}},
        {"both ways with a gap at the start", 2.6703539f, false, 0.5f, 0.2f, true,
         {{0.6f, true}, {0.4f, true}, {0.5f, false}, {0.8f, false}}},
        {"negative length", 2.6703539f, false, 0.5f, -0.2f, false, {{0.4f, true}, {0.6f, false}}},
        {"no wrap: clamped at 1", 2.6703539f, false, 0.9f, 0.2f, false, {{0.95f, true}, {0.05f, false}}},
        {"wrap on a partial circle: drawn again from 0", 2.6703539f, true, 0.9f, 0.2f, false,
         {{0.95f, true}, {0.05f, true}, {0.5f, false}}},
        {"wrap on a full circle: one unclamped arc", 3.14159265f, true, 0.9f, 0.2f, false,
         {{0.95f, true}, {0.05f, true}, {0.5f, false}}},
    };
    for (const Case& c : cases)
    {
        KnobRig<> rig("<softknob/>", 60, 0.0f);
        // Set directly on the loaded knob. PointAt uses the same member, so the probes follow the
        // new sweep.
        rig.mKnob->mAngle = c.mAngle;
        rig.mKnob->mValueWrap = c.mWrap;
        juce::Image image(juce::Image::ARGB, 60, 60, true);
        {
            juce::Graphics g(image);
            // Called on its own instead of through paint, so the image holds the range and neither
            // ring nor value arc; unlit probes find transparent pixels.
            rig.mKnob->DrawValueRange(g, c.mStart, c.mLength, red, kNone, c.mBothWays);
        }
        for (const auto& [value, lit] : c.mProbes)
        {
            const juce::Point<int> p = rig.PointAt(value, 0.8f);
            // Compares two booleans, so one line checks both the lit and the unlit probes.
            EXPECT_EQ(Is(image.getPixelAt(p.x, p.y), red), lit) << c.mName << " at " << value;
        }
    }
}

// A modulation span fades from its ends' alphas to full colour at the value, over the ring only.
TEST(SoftKnob, TheModulatedValueFadesTowardsTheSpansEnds)
{
    KnobRig<> rig("<softknob/>", 60, 0.0f);
    const juce::Colour blue(0xff0000ffu);
    juce::Image image(juce::Image::ARGB, 60, 60, true);
    {
        juce::Graphics g(image);
        ui::ModulationDisplay span;
        // The span is symmetrical around the value, 0.3 to each side, so the two fades differ only
        // in their end alphas.
        span.mStart = 0.2f;
        span.mEnd = 0.8f;
        span.mValue = 0.5f;
        span.mStartAlpha = 0.0f;
        span.mEndAlpha = 0.5f;
        rig.mKnob->DrawModulatedValue(g, span, blue, kNone, 1);
    }
    auto alphaAt = [&](float inValue) {
        const juce::Point<int> p = rig.PointAt(inValue, 0.8f);
        return image.getPixelAt(p.x, p.y).getAlpha();
    };
    // Slightly below 255 to allow for rounding at the brightest point.
    EXPECT_GE(alphaAt(0.5f), 250);
    // 0.23 is a tenth of the way from 0.2 to 0.5, where an even fade from 0 gives about 25 of 255.
    EXPECT_LT(alphaAt(0.23f), 60);                         // near the transparent start
    // 0.77 is a tenth of the way from the end to the value: 0.5 + 0.1 * 0.5 = 0.55, about 140 of
    // 255, which the margin of 20 around 137 includes.
    EXPECT_NEAR(alphaAt(0.77f), 137, 20);                  // near the half-transparent end
    EXPECT_GT(alphaAt(0.35f), alphaAt(0.25f));             // rising towards the value
    EXPECT_EQ(alphaAt(0.9f), 0);                           // outside the span
    EXPECT_EQ(image.getPixelAt(30, 30).getAlpha(), 0);     // not inside the ring
}

TEST(SoftKnob, AttributesAndTheirFixUps)
{
    struct Case
    {
        const char* mXml;
        float mRing;
        float mCentre;
        bool mCentreEnabled;
    };
    // The size that isn't given follows from the other, with 0.06 of the radius between ring and
    // centre: ring 0.3 gives centre 1 - 0.3 - 0.06 = 0.64. A ring of 0 counts as not given and is
    // derived from the centre, while leaving it out keeps 0.4. Sizes alone don't enable the
    // centre; either centre colour does.
    const Case cases[] = {
        {"<softknob/>", 0.4f, 0.54f, false},
        {"<softknob ring-thickness=\"0.3\"/>", 0.3f, 0.64f, false},
        {"<softknob center-size=\"0.3\"/>", 0.4f, 0.3f, false},
        {"<softknob ring-thickness=\"0\" center-size=\"0.3\"/>", 0.64f, 0.3f, false},
        {"<softknob center-color=\"0xff101010\"/>", 0.4f, 0.54f, true},
        {"<softknob center-value-color=\"0xff101010\"/>", 0.4f, 0.54f, true},
    };
    for (const Case& c : cases)
    {
        KnobRig<> rig(c.mXml);
        // Compared with a small tolerance because some of these sizes come from float
        // subtractions.
        EXPECT_NEAR(rig.mKnob->mRingThickness, c.mRing, 1e-6f) << c.mXml;
        EXPECT_NEAR(rig.mKnob->mCenterSize, c.mCentre, 1e-6f) << c.mXml;
        EXPECT_EQ(rig.mKnob->IsCenterEnabled(), c.mCentreEnabled) << c.mXml;
    }
    // Hover variants default to the resting look; the value colours' ends to the value colour.
    KnobRig<> rig("<softknob center-color=\"0xff101010\" center-value-color=\"0xff202020\" span-glow=\"3\" "
                  "center-shadow=\"1\" shadow-color=\"0x40000000\" angle=\"3.14159265\"/>");
    ui::SoftKnob& k = *rig.mKnob;
    // None of the hover attributes appears in the element, so this value and the hover glow,
    // shadow and shadow colour below are copies of the resting ones.
    EXPECT_EQ(k.mCenterHoverColour, juce::Colour(0xff101010u));
    EXPECT_EQ(k.mCenterValueMinColour, juce::Colour(0xff202020u));
    EXPECT_EQ(k.mCenterValueMaxColour, juce::Colour(0xff202020u));
    EXPECT_FLOAT_EQ(k.mSpanHoverGlow, 3.0f);
    EXPECT_TRUE(k.mCenterHoverShadow);
    EXPECT_EQ(k.mShadowHoverColour, juce::Colour(0x40000000u));
    EXPECT_FLOAT_EQ(k.mAngle, 3.14159265f);

    // The table sets a centre colour by name and keeps the centre flag in step.
    KnobRig<> plain;
    const ui::AttributeEntry& entry = ui::GetAttributeEntry(plain.mKnob->GetAttributes(), "center-color");
    // Going through the table's setter instead of the member is the point here: writing the colour
    // also has to update what IsCenterEnabled returns.
    entry.mSetter(*plain.mKnob, ui::AttributeValue(juce::Colour(0xff303030u)));
    EXPECT_TRUE(plain.mKnob->IsCenterEnabled());
    // A colour with alpha 0 counts as no centre, so the flag goes back to false.
    entry.mSetter(*plain.mKnob, ui::AttributeValue(kNone));
    EXPECT_FALSE(plain.mKnob->IsCenterEnabled());
    // In radians to each side of the top, 153 degrees, so the default sweep is 306 degrees with a
    // gap at the bottom.
    EXPECT_FLOAT_EQ(ui::GetAttributeEntry(plain.mKnob->GetAttributes(), "angle").mDefaultValue.ToFloat(), 2.6703539f);
    // Both knobs are alive during the comparison, so equal addresses prove that they share one
    // table rather than holding a copy each.
    EXPECT_EQ(&plain.mKnob->GetAttributes(), &KnobRig<>().mKnob->GetAttributes());
}

// With a centre, the pointer's zone decides whether the features' target or the knob's own
// parameter is hovered; without one the zone never changes.
TEST(SoftKnob, HoverZonesFollowThePointer)
{
    struct Case
    {
        const char* mName;
        const char* mXml;
        bool mRetarget;
        juce::Point<float> mAt;
        ui::SoftKnob::HoverZone mZone;
        int mHovered;
    };
    const char* centre = "<softknob center-color=\"0xff101010\"/>";
    // The points are for a 60-pixel knob with its middle at 30, 30. At 30, 4 the pointer is on the
    // ring; 30, 58 is as far out but lies outside the sweep, so it falls to the centre. In the
    // last column 7 is the feature's target, 1 the knob's own parameter, and -2 means that the
    // hovered id isn't checked.
    const Case cases[] = {
        {"centre", centre, true, {30, 30}, ui::SoftKnob::kZoneCentre, 1},
        {"ring at the top", centre, true, {30, 4}, ui::SoftKnob::kZoneRing, 7},
        {"the gap at the bottom counts as centre", centre, true, {30, 58}, ui::SoftKnob::kZoneCentre, 1},
        {"no feature target: no zone", centre, false, {30, 4}, ui::SoftKnob::kZoneNone, 1},
        {"no centre: no zone", "<softknob/>", true, {30, 4}, ui::SoftKnob::kZoneNone, -2},
    };
    for (const Case& c : cases)
    {
        KnobRig<RetargetingKnob> rig(c.mXml);
        RetargetingKnob& k = *rig.mKnob;
        k.mRetarget = c.mRetarget;
        // Starts from an id that is neither 1 nor 7, so a move that sets nothing can't pass for a
        // correct result.
        k.mHoveredParamId = -2;
        k.mouseMove(EventAt(k, c.mAt.x, c.mAt.y));
        EXPECT_EQ(k.GetHoverZone(), c.mZone) << c.mName;
        if (c.mHovered != -2)
            EXPECT_EQ(k.mHoveredParamId, c.mHovered) << c.mName;
        const bool ring = c.mZone == ui::SoftKnob::kZoneRing;
        // Dragging and the up-down cursor belong to the ring zone alone, whereas the active area
        // also includes having no zone at all.
        EXPECT_EQ(k.IsValueDraggable(), ring) << c.mName;
        EXPECT_EQ(k.IsPointerInActiveArea(), c.mZone != ui::SoftKnob::kZoneCentre) << c.mName;
        EXPECT_EQ(k.getMouseCursor() == juce::MouseCursor(juce::MouseCursor::UpDownResizeCursor), ring) << c.mName;
        // 9 is used nowhere else, so it shows whether the mouse-down changed the target.
        int target = 9;
        k.mRetarget = false;
        // In the centre zone a press is redirected to the knob's own parameter 1; otherwise the
        // target stays 9. The event is at 0, 0, so the result depends on the zone remembered from
        // the move and not on where the press is.
        k.HandleFeatureMouseEvent(ui::ISlider::kMouseDownHook, EventAt(k, 0, 0), target);
        EXPECT_EQ(target, c.mZone == ui::SoftKnob::kZoneCentre ? 1 : 9) << c.mName;
        // Leaving the knob forgets the zone, whichever one it was.
        k.mouseExit(EventAt(k, 0, 0));
        EXPECT_EQ(k.GetHoverZone(), ui::SoftKnob::kZoneNone) << c.mName;
    }
}

TEST(SoftKnob, ExceptionsInPaintAndMouseCallbacksAreCaughtAndLogged)
{
    // Created before the errors happen, so that both messages are captured.
    LogCapture log("gui error\n");
    KnobRig<RetargetingKnob> rig("<softknob center-color=\"0xff101010\"/>");
    // Both switches are turned on after the rig is built, so loading runs normally and the errors
    // occur in the callbacks under test.
    rig.mController->mThrow = true;
    rig.mKnob->mThrow = true;
    EXPECT_NO_THROW(rig.Probe({30, 30}));
    EXPECT_NO_THROW(rig.mKnob->mouseMove(EventAt(*rig.mKnob, 30, 4)));
    // The log names the callback, the component id "k" and the exception's text. The differing
    // texts show which error came from painting and which from the mouse move.
    EXPECT_TRUE(HasMessage(log, "Exception in paint of component k: broken parameter"));
    EXPECT_TRUE(HasMessage(log, "Exception in mouseMove of component k: broken feature"));
}

// "softknob" elements come from the slider factory as the knob view with the type's features,
// read their own attributes and draw the bound parameter's value.
TEST(SoftKnob, TheSliderFactoryMakesAndConfiguresTheView)
{
    uitest::EnsureJuceGui();
    ui::DeclarativeUI::SmartComponent root("root");
    // The 0.5 is the value that the arc probes at the end of the loop count on.
    knobtest::KnobBuilder builder(&root, 0.5f);
    // The two elements differ only in how they ask for the view: by tag name, or as a "slider"
    // with a view attribute. Both have to give the same knob.
    for (const char* xml : {"<softknob param=\"p2\" ring-thickness=\"0.3\" bg-color=\"0xff303840\" "
                            "fg-color=\"0xffff8800\" x=\"0\" y=\"0\" w=\"60\" h=\"60\"/>",
                            "<slider view=\"softknob\" param=\"p2\" ring-thickness=\"0.3\" bg-color=\"0xff303840\" "
                            "fg-color=\"0xffff8800\" x=\"0\" y=\"0\" w=\"60\" h=\"60\"/>"})
    {
        const auto widget = builder.Make(xml);
        auto* knob = dynamic_cast<ui::SoftKnob*>(widget.get());
        // A null here means that the factory made another kind of widget; stopping avoids using
        // the pointer below.
        ASSERT_NE(knob, nullptr) << xml;
        // The name "p2" has been resolved to parameter id 2.
        EXPECT_EQ(knob->GetParamIdFromIdx(0), 2) << xml;
        EXPECT_FLOAT_EQ(knob->mRingThickness, 0.3f) << xml;
        knob->setSize(60, 60);
        const juce::Point<float> c = knob->GetKnobCentre();
        // The same value-to-angle mapping as KnobRig::PointAt, repeated because this knob comes
        // from the factory and not from a rig. The fixed 25 pixels lie within a ring that takes up
        // the outer 0.3 of a radius of about 30, that is from 21 outwards.
        auto ring = [&](float inValue) {
            const float angle = (2.0f * inValue - 1.0f) * knob->mAngle;
            return uitest::Probe(*knob, juce::roundToInt(c.x + 25.0f * std::sin(angle)),
                                 juce::roundToInt(c.y - 25.0f * std::cos(angle)));
        };
        EXPECT_TRUE(Is(ring(0.25f), kArc)) << xml << " " << ring(0.25f).toString();
        EXPECT_TRUE(Is(ring(0.75f), kRing)) << xml << " " << ring(0.75f).toString();
    }
}

TEST(SoftImageKnob, NeedsACentreImage)
{
    uitest::EnsureJuceGui();
    KnobGenerator generator;
    // Built by hand rather than through KnobRig, so that the try block holds nothing but the load
    // that is expected to throw.
    ui::SoftImageKnob knob("k", ui::ISliderAttribute(), &generator, {1});
    ui::DeclarativeUI::UIBuilderContext context;
    uitest::XmlFragment xml("<softimageknob/>");
    try
    {
        knob.InitFromXml(xml.Node(), context);
        FAIL() << "no error";
    }
    catch (const Norvane::CException& inError)
    {
        // Matched as a part of the message, including the two spaces before "for" and the
        // component's id.
        EXPECT_THAT(inError.what(), ::testing::HasSubstr("Can't find center-hover-image  for component k"));
    }
}

// The image knob draws its centre image scaled by the height since load and keeps the ring.
TEST(SoftImageKnob, DrawsTheCentreImageOverTheRing)
{
    // Called ahead of the rig because the element below names an image file.
    uitest::FixtureFolder();
    KnobRig<ui::SoftImageKnob> rig("<softimageknob center-image=\"hover.png\" center-image-x=\"20\" "
                                   "center-image-y=\"20\" center-image-w=\"10\" center-image-h=\"10\"/>",
                                   60, 0.5f);
    rig.mKnob->setSize(120, 120); // twice the height at load
    // The image area of 10 pixels at 20, 20 doubles with the height to 20 pixels at 40, 40. So 45,
    // 45 is inside it, though it would lie outside the unscaled area, which ends at 30.
    EXPECT_TRUE(Is(rig.Probe({45, 45}), juce::Colours::lime)) << rig.Probe({45, 45}).toString();
    // Just past the scaled area's end at 60 and still inside the ring, where nothing is painted.
    EXPECT_TRUE(Is(rig.Probe({62, 62}), juce::Colours::transparentBlack)) << rig.Probe({62, 62}).toString();
    // The probe is computed from the new radius and centre, so it shows that the ring has grown
    // with the knob and still displays the value 0.5.
    EXPECT_TRUE(Is(rig.RingAt(0.25f), kArc));
}
