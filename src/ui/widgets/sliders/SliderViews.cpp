/*
 * Draws sliders as ring knobs, image knobs, sliding thumbs, bars, typed value fields and image
 * strips, and handles the mouse and keyboard input special to them. The attribute tables are built
 * once and extend the table of the base class; InitFromXml fills the same members from the element
 * or its predefined style. UpdateAfterChildrenLoading comes later, because it needs the laid-out
 * size and the loaded images. Painting then takes the normalised value of the painted parameter
 * and turns it into an angle, a pixel position, a text or a frame number. In the knobs mHoverZone
 * links the mouse code to the drawing and to the choice of parameter; in the text field mSelected
 * and mEditing do so.
 */
#include "widgets/sliders/SliderViews.h"

#include "CException.h"
#include "DeclarativeUI/UIBuilderUtils.h"
#include "NColour.h"
#include "NDrawable.h"
#include "NLookAndFeel.h"
#include "math/ArithmeticExpression.h"

#include <algorithm>
#include <cmath>
#include <iomanip>
#include <limits>
#include <locale>
#include <sstream>

namespace Norvane::JuceNorvaneLib {

using DeclarativeUI::UIBuilderContext;
namespace Utils = DeclarativeUI::UIBuilderUtils;

namespace {

// Transparent white doubles as the mark for a colour that was not given.
const juce::Colour kNoColour(0x00ffffffu);
constexpr float kViewPi = 3.14159265358979f;
// Half the gap left on each side of the start of a two-way value range.
constexpr float kRangeGap = 0.0125f;

// The four channels are compared, not the alpha alone: transparent black counts as set. Code that
// asks whether something is visible tests the alpha instead.
bool IsSet(juce::Colour inColour)
{
    return inColour != kNoColour;
}

// Fills or strokes a path with the look-and-feel's glow when the component uses ours, else with a
// plain soft glow of the same radius.
void GlowPath(juce::Component& inComponent, juce::Graphics& g, const juce::Path& inPath, bool inFill,
              float inStrokeWidth, float inGlow, juce::Colour inColour)
{
    // The cast gives null under any other look-and-feel, and the plain drawing below takes over.
    if (auto* look = dynamic_cast<NLookAndFeel*>(&inComponent.getLookAndFeel()))
    {
        if (inFill)
            look->FillPathWithGlow(g, inPath, inGlow, inColour);
        else
            look->StrokePathWithGlow(g, inPath, inStrokeWidth, inGlow, inColour);
        return;
    }
    g.setColour(inColour);
    if (inFill)
        g.fillPath(inPath);
    else
        g.strokePath(inPath, juce::PathStrokeType(inStrokeWidth));
    // The path is already drawn at this point, so the glow is laid over it.
    DrawPathGlow(g, inPath, inColour, inGlow, 1.0f);
}

// The element's attribute, else its predefined style's.
struct AttributeReader
{
    // The node pointers and the context reference are borrowed, so a reader must not outlive the
    // XML document or the context. It is used as a local of the InitFromXml methods.
    rapidxml::xml_node<char>* mNode;
    rapidxml::xml_node<char>* mStyle;
    UIBuilderContext& mContext;
    std::string mName;

    // Tells a missing attribute from an empty one, which Text cannot do, as it returns an empty
    // string for both.
    bool Has(const char* inName) const { return Utils::GetAttribute(inName, mNode, mStyle) != nullptr; }
    std::string Text(const char* inName) const
    {
        return Utils::GetStringAttribute(inName, mNode, mStyle, std::string(), mContext.mStringConstants);
    }
    float Float(const char* inName, float inDefault) const
    {
        // Numbers are limited to plus or minus kMaxPixels, whether they are pixels, factors or
        // angles.
        return static_cast<float>(
            Utils::GetNumberInRange(inName, mNode, mStyle, inDefault, mContext, -Utils::kMaxPixels, Utils::kMaxPixels));
    }
    bool Bool(const char* inName, bool inDefault) const
    {
        return Utils::GetBoolAttribute(inName, mNode, mStyle, inDefault, mContext);
    }
    juce::Colour Colour(const char* inName, juce::Colour inDefault) const
    {
        // The default is used when the attribute is absent, not when its text gives a transparent
        // colour.
        return Has(inName) ? NColour::ParseColourString(Text(inName)) : inDefault;
    }
    int Int(const char* inName, int inDefault) const
    {
        return Utils::GetIntInRange(inName, mNode, mStyle, static_cast<int32_t>(inDefault), mContext,
                                    -static_cast<int32_t>(Utils::kMaxPixels), static_cast<int32_t>(Utils::kMaxPixels));
    }
};

AttributeReader ReaderFor(rapidxml::xml_node<char>* inNode, UIBuilderContext& ioContext, const std::string& inName)
{
    // An element without the attribute hands a null pointer on to the style lookup.
    auto* style = Utils::GetPredefinedStyleNode(inNode->first_attribute("predefined-style"),
                                                ioContext.mPredefinedStyles, ioContext.mStringConstants);
    return AttributeReader{inNode, style, ioContext, inName};
}

// A table row of a centre colour: its setter also recomputes whether the knob has a centre.
AttributeEntry CenterColourEntry(const std::string& inName, juce::Colour SoftKnob::*inMember)
{
    // Reading goes straight through the member pointer, while writing goes by name. The name given
    // here must therefore be one that SetCenterColour knows, or the write stores nothing.
    return {kAttributeColour, kNoColour,
            [inMember](const AttributesHolder& h) { return AttributeValue(AttributeRegistry::Cast<SoftKnob>(h).*inMember); },
            [inName](AttributesHolder& h, const AttributeValue& v) {
                AttributeRegistry::Cast<SoftKnob>(h).SetCenterColour(inName, v.ToColour());
            },
            {}, 0};
}

} // namespace

// ---- SoftKnob ----------------------------------------------------------------------------------

SoftKnob::SoftKnob(const std::string& inName, const ISliderAttribute& inAttributes,
                   DeclarativeUI::IParameterControllerGenerator* inGenerator, const std::vector<int32_t>& inParamIds)
    : ISlider(inName, inAttributes, inGenerator, inParamIds)
{
}

// The table is a function-local static: the first call builds it, and later calls from any
// instance return the same one. The captured this is used during that first call and not kept.
const AttributeRegistry& SoftKnob::GetAttributes() const
{
    static const AttributeRegistry table = [this] {
        // The class name in front of the call turns off virtual dispatch. Without it the call
        // would land in the most derived override and re-enter a static that is still being
        // initialised.
        AttributeRegistry t = ISlider::GetAttributes().Derive("softknob");
        t.AddFloatAttribute<SoftKnob>("angle", &SoftKnob::mAngle, 2.6703539f)
            .AddFloatAttribute<SoftKnob>("radius", &SoftKnob::mRadius, 1.0f)
            .AddFloatAttribute<SoftKnob>("ring-thickness", &SoftKnob::mRingThickness, 0.4f)
            .AddFloatAttribute<SoftKnob>("inner-ring-thickness", &SoftKnob::mInnerRingThickness, 0.133f)
            .AddBoolAttribute<SoftKnob>("bipolar", &SoftKnob::mBipolar, false)
            .AddBoolAttribute<SoftKnob>("hover-color-on-ring", &SoftKnob::mHoverColorOnRing, true)
            .AddBoolAttribute<SoftKnob>("show-span-outline", &SoftKnob::mShowSpanOutline, false)
            .AddFloatAttribute<SoftKnob>("span-glow", &SoftKnob::mSpanGlow, 0.0f)
            .AddFloatAttribute<SoftKnob>("span-hover-glow", &SoftKnob::mSpanHoverGlow, 0.0f)
            .AddBoolAttribute<SoftKnob>("center-shadow", &SoftKnob::mCenterShadow, false)
            .AddBoolAttribute<SoftKnob>("center-hover-shadow", &SoftKnob::mCenterHoverShadow, false)
            .AddFloatAttribute<SoftKnob>("center-size", &SoftKnob::mCenterSize, 0.0f)
            .Set("center-color", CenterColourEntry("center-color", &SoftKnob::mCenterColour))
            .Set("center-hover-color", CenterColourEntry("center-hover-color", &SoftKnob::mCenterHoverColour))
            .Set("center-value-color", CenterColourEntry("center-value-color", &SoftKnob::mCenterValueColour))
            .AddColourAttribute<SoftKnob>("center-value-min-color", &SoftKnob::mCenterValueMinColour, kNoColour)
            .AddColourAttribute<SoftKnob>("center-value-max-color", &SoftKnob::mCenterValueMaxColour, kNoColour)
            .AddColourAttribute<SoftKnob>("max-angle-color", &SoftKnob::mMaxAngleColour, kNoColour)
            .AddColourAttribute<SoftKnob>("shadow-color", &SoftKnob::mShadowColour, juce::Colour(0x90000000u))
            .AddColourAttribute<SoftKnob>("shadow-hover-color", &SoftKnob::mShadowHoverColour, juce::Colour(0x90000000u))
            .AddFloatAttribute<SoftKnob>("center-value-thickness", &SoftKnob::mCenterValueThickness, 0.2f)
            .AddFloatAttribute<SoftKnob>("center-value-width", &SoftKnob::mCenterValueWidth, 0.6f)
            .AddColourAttribute<SoftKnob>("border-hover-color", &SoftKnob::mBorderHoverColour, kNoColour);
        return t;
    }();
    return table;
}

// Stores one of the three centre colours and then works out anew whether the knob has a centre.
// Another name stores nothing but still triggers that second part, which InitFromXml uses after it
// has set the members directly.
void SoftKnob::SetCenterColour(const std::string& inName, juce::Colour inColour)
{
    if (inName == "center-color")
        mCenterColour = inColour;
    else if (inName == "center-hover-color")
        mCenterHoverColour = inColour;
    else if (inName == "center-value-color")
        mCenterValueColour = inColour;
    // One given colour is enough. The flag turns on the hover zones and the redirection of mouse
    // events to the first parameter, so it is more than a drawing switch.
    mCenterEnabled = IsSet(mCenterColour) || IsSet(mCenterHoverColour) || IsSet(mCenterValueColour);
}

// The order of the reads matters: several attributes take as default a member that was read a few
// lines earlier, so a hover variant equals the resting look unless the element says otherwise.
void SoftKnob::InitFromXml(rapidxml::xml_node<char>* inNode, UIBuilderContext& ioContext)
{
    // Slots let other components change the look at run time; nothing else would trigger a redraw
    // then, hence the repaint in each.
    Slots::RegisterSlot("SetBorderHoverColor", std::function<void(const std::string&)>([this](const std::string& inText) {
                     mBorderHoverColour = HexStringToColour(inText);
                     repaint();
                 }));
    Slots::RegisterSlot("ShowSpanOutline", std::function<void(int)>([this](int inValue) {
                     mShowSpanOutline = inValue != 0;
                     repaint();
                 }));
    const AttributeReader a = ReaderFor(inNode, ioContext, getName().toStdString());
    mAngle = a.Float("angle", mAngle);
    mRadius = a.Float("radius", mRadius);
    mRingThickness = a.Float("ring-thickness", mRingThickness);
    mInnerRingThickness = a.Float("inner-ring-thickness", mInnerRingThickness);
    mBipolar = a.Bool("bipolar", false);
    mShowSpanOutline = a.Bool("show-span-outline", false);
    mSpanGlow = a.Float("span-glow", 0.0f);
    // The resting glow just read is the default, so hovering changes the glow only when this
    // attribute is given.
    mSpanHoverGlow = a.Float("span-hover-glow", mSpanGlow);

    mCenterColour = a.Colour("center-color", mCenterColour);
    mCenterHoverColour = a.Colour("center-hover-color", mCenterHoverColour);
    // Without a hover colour the disc would vanish under the pointer, as DrawCenter picks this
    // colour while hovered.
    if (!IsSet(mCenterHoverColour))
        mCenterHoverColour = mCenterColour;
    mCenterValueColour = a.Colour("center-value-color", mCenterValueColour);
    // Both ends fall back to the middle colour, and the interpolation in DrawCenterValue then
    // yields one constant colour.
    mCenterValueMinColour = a.Colour("center-value-min-color", mCenterValueColour);
    mCenterValueMaxColour = a.Colour("center-value-max-color", mCenterValueColour);
    mCenterValueThickness = a.Float("center-value-thickness", mCenterValueThickness);
    mCenterValueWidth = a.Float("center-value-width", mCenterValueWidth);
    // A fraction of the knob's radius.
    mCenterSize = static_cast<float>(Utils::CheckedInRange("center-size", a.Float("center-size", 0.0f), 0.0, 1.0));
    // The colours above were assigned without the setter, so mCenterEnabled is still out of date
    // here. An empty name changes no colour and brings the flag up to date.
    SetCenterColour(std::string(), kNoColour);

    // Ring and centre fill each other in so that together they take 0.94 of the radius, leaving a
    // gap of 0.06. A ring of 0.3 alone gives a centre of 0.64; a centre of 0.6 with a ring of 0
    // gives a ring of 0.34; with both at 0 the result is 0.4 and 0.54. Two given sizes stay as
    // they are.
    if (mCenterSize == 0.0f)
    {
        if (mRingThickness == 0.0f)
            mRingThickness = 0.4f;
        mCenterSize = 0.94f - mRingThickness;
    }
    else if (mRingThickness == 0.0f)
        mRingThickness = 0.94f - mCenterSize;

    mCenterShadow = a.Bool("center-shadow", false);
    // As with the glow, the hover shadow follows the resting one unless it is stated; its colour
    // below does the same.
    mCenterHoverShadow = a.Bool("center-hover-shadow", mCenterShadow);
    mShadowColour = a.Colour("shadow-color", mShadowColour);
    mShadowHoverColour = a.Colour("shadow-hover-color", mShadowColour);
    mBorderHoverColour = a.Colour("border-hover-color", mBorderHoverColour);
    mHoverColorOnRing = a.Bool("hover-color-on-ring", mHoverColorOnRing);
    mMaxAngleColour = a.Colour("max-angle-color", mMaxAngleColour);
}

// ---- Geometry ----------------------------------------------------------------------------------

float SoftKnob::GetKnobRadius() const
{
    // The halves are integer divisions: a component of 60 by 41 has a radius of 20, while its
    // centre below lies at 20.5, so odd sizes stay centred.
    return static_cast<float>(std::min(getHeight() / 2, getWidth() / 2)) * mRadius;
}

juce::Point<float> SoftKnob::GetKnobCentre() const
{
    return {static_cast<float>(getWidth()) * 0.5f, static_cast<float>(getHeight()) * 0.5f};
}

// Value 0.5 is angle 0 at the top, 0 is -mAngle on the left and 1 is +mAngle on the right,
// clockwise as in the path functions of JUCE. With an angle of 2 the value 0.75 gives 1 radian.
// Values outside 0..1 stop at the ends.
float SoftKnob::ValueToAngle(float inValue) const
{
    return std::clamp((2.0f * inValue - 1.0f) * mAngle, -mAngle, mAngle);
}

// mAngle is half of the sweep, so pi means a closed ring. The tolerance lets an angle written with
// a few decimals count as pi.
bool SoftKnob::IsFullCircle() const
{
    return std::abs(mAngle - kViewPi) < 0.001f;
}

// The parameter's own value is mirrored for a reversed slider, so the drawing code that uses this
// result needs no case for it.
float SoftKnob::GetPaintValue()
{
    const float value = GetParameterController(GetParamIdFromIdx(mParamIdxToPaint))->GetValue();
    return mReverse ? 1.0f - value : value;
}

// A disable colour of alpha 0 counts as none, and the colour passes through unchanged.
juce::Colour SoftKnob::Disabled(juce::Colour inColour) const
{
    return !isEnabled() && mDisableColour.getAlpha() != 0 ? inColour.overlaidWith(mDisableColour) : inColour;
}

// A square centred on the point at 0.8 of the radius where the value sits. As angle 0 points up, x
// takes the sine and y the negative cosine. The half size is a whole number: a size of 9 is
// shifted by 4.
juce::Rectangle<float> SoftKnob::GetValueBounds(float inValue, int inSize)
{
    const float angle = ValueToAngle(std::clamp(inValue, 0.0f, 1.0f));
    const float r = 0.8f * GetKnobRadius();
    const juce::Point<float> c = GetKnobCentre();
    const float half = static_cast<float>(inSize / 2);
    return {c.x + r * std::sin(angle) - half, c.y - r * std::cos(angle) - half, static_cast<float>(inSize),
            static_cast<float>(inSize)};
}

// The common ring painter. Start and length are values from 0 to 1, not angles; radius factor and
// thickness are shares of the knob's radius, so the band runs from factor minus thickness to
// factor. A range that leaves 0..1 is clamped, continued round a closed ring or wrapped to the
// other end, depending on mValueWrap and the sweep.
void SoftKnob::DrawArc(juce::Graphics& g, float inStart, float inLength, juce::Colour inColour, float inRadiusFactor,
                       float inThickness, bool inFill, float inStrokeWidth, float inGlow, bool inClamp)
{
    // The factor is also a divisor further down, so 0 has to leave here.
    if (inRadiusFactor <= 0.0f || inColour.getAlpha() == 0)
        return;
    float start = inStart;
    float length = inLength;
    // A backward range is turned round: start 0.5 with length -0.2 becomes 0.3 with 0.2. The wrap
    // tests at the end rely on a length of 0 or more.
    if (length < 0.0f)
    {
        start += length;
        length = -length;
    }
    // On a closed ring that wraps, angles past the end simply run on round the circle, so no
    // clamping is wanted.
    const bool unclamped = mValueWrap && IsFullCircle();
    auto angleOf = [&](float inValue) {
        const float angle = (2.0f * inValue - 1.0f) * mAngle;
        return inClamp && !unclamped ? std::clamp(angle, -mAngle, mAngle) : angle;
    };
    const float a0 = angleOf(start);
    const float a1 = angleOf(start + length);
    // Equal angles mean nothing is visible of this part, for example when the range lies wholly
    // beyond an end. The wrap code below still runs, since its piece may be visible.
    if (a0 != a1)
    {
        const float r = GetKnobRadius() * inRadiusFactor;
        const juce::Point<float> c = GetKnobCentre();
        juce::Path path;
        // The last argument is the size of the hole relative to the outer circle. Factor 1 with
        // thickness 0.4 leaves a hole of 0.6; factor 1.75 with 0.6 leaves 0.657, which is 1.15 of
        // the knob's radius.
        path.addPieSegment(c.x - r, c.y - r, 2.0f * r, 2.0f * r, a0, a1, 1.0f - inThickness / inRadiusFactor);
        // Glow is given for the height at load and grows with the component: 6 at a load height of
        // 50 is 12 at 100. Without a load height it is used as it is, which also avoids a division
        // by 0.
        const float glow = mHeightAtLoad > 0 ? inGlow * static_cast<float>(getHeight()) / static_cast<float>(mHeightAtLoad)
                                             : inGlow;
        if (inGlow > 0.0f)
            GlowPath(*this, g, path, inFill, inStrokeWidth, glow, inColour);
        else
        {
            g.setColour(inColour);
            if (inFill)
                g.fillPath(path);
            else
                g.strokePath(path, juce::PathStrokeType(inStrokeWidth, juce::PathStrokeType::mitered,
                                                        juce::PathStrokeType::butt));
        }
    }
    // On an open ring the part beyond an end reappears at the other one. A start of -0.1 draws a
    // piece of 0.1 from 0.9, and an end of 1.2 draws 0.2 from 0. The piece lies within 0..1 for an
    // overshoot below 1, so the recursion ends there.
    if (mValueWrap && !IsFullCircle())
    {
        if (start < 0.0f)
            DrawArc(g, start + 1.0f, -start, inColour, inRadiusFactor, inThickness, true, 1.0f, 0.0f, true);
        if (start + length > 1.0f)
            DrawArc(g, 0.0f, start + length - 1.0f, inColour, inRadiusFactor, inThickness, true, 1.0f, 0.0f, true);
    }
}

// A short arc along the middle of the ring, 0.03 wide around the value. At the ends the angle is
// clamped, so half of it remains. The path is a centre line: callers stroke or widen it by the
// ring's thickness.
juce::Path SoftKnob::GetValueMarkerPath(float inValue) const
{
    const float r = GetKnobRadius() * (1.0f - mRingThickness * 0.5f);
    const juce::Point<float> c = GetKnobCentre();
    juce::Path path;
    path.addCentredArc(c.x, c.y, r, r, 0.0f, ValueToAngle(inValue - 0.015f), ValueToAngle(inValue + 0.015f), true);
    return path;
}

// ---- Drawing -----------------------------------------------------------------------------------

void SoftKnob::DrawBackgroundImage(juce::Graphics& g)
{
    // A separate step so that the image knob can replace it while the rest of PaintBackground
    // stays the same.
    if (juce::Image* image = GetImageByKey("bg-image"))
        if (image->isValid())
            g.drawImage(*image, getLocalBounds().toFloat());
}

// Layers go from back to front: image, end marks, centre, background ring, outline, value arc and
// a last wash of colour. Later layers cover earlier ones, so their order is part of the look.
void SoftKnob::PaintBackground(juce::Graphics& g)
{
    DrawBackgroundImage(g);
    if (mMaxAngleColour.getAlpha() != 0)
    {
        // The marks have their inner edge at 1.15 of the radius whatever the ring's thickness: 0.4
        // gives a factor of 1.75 and a thickness of 0.6. They lie outside the ring, so they need a
        // knob radius below 1 to fit.
        const float factor = 1.15f + 1.5f * mRingThickness;
        DrawArc(g, 0.0f, 0.016f, mMaxAngleColour, factor, 1.5f * mRingThickness, true, 1.0f, 0.0f, false);
        DrawArc(g, 0.984f, 0.016f, mMaxAngleColour, factor, 1.5f * mRingThickness, true, 1.0f, 0.0f, false);
    }
    // A drag that leaves the component keeps the hover look until it ends.
    const bool hovered = IsHovered() || mDraggedSinceDown;
    const bool enabled = isEnabled();
    // The centre lights up in each zone but the ring, so also on a knob that does not tell zones
    // apart.
    DrawCenter(g, enabled && hovered && mHoverZone != kZoneRing, enabled);
    const float v = GetPaintValue();

    DrawArc(g, 0.0f, 1.0f, mBgColour, 1.0f, mRingThickness, true, 1.0f, 0.0f, true);
    if (mBorder)
    {
        juce::Colour outline = kNoColour;
        // The hover outline belongs to the ring and is left out while the pointer is over the
        // centre.
        if (enabled && hovered && mHoverZone != kZoneCentre && IsSet(mBorderHoverColour))
            outline = mBorderHoverColour;
        else if (mBorderColour.getAlpha() != 0)
            outline = mBorderColour;
        // The stroke is at least 0.1 wide, so a border switched on with a thickness of 0 still
        // draws a line.
        if (outline != kNoColour)
            DrawArc(g, 0.0f, 1.0f, outline, 1.0f, mRingThickness, false,
                    std::max(GetEffectiveBorderThickness(), 0.1f), 0.0f, true);
    }
    // Display mode 2 leaves the value arc out. A bipolar arc starts at 0.5: a value of 0.3 passes
    // a length of -0.2, which DrawArc turns round.
    if (mValueDisplayMode != 2)
        DrawArc(g, mBipolar ? 0.5f : 0.0f, mBipolar ? v - 0.5f : v, mForegroundColour, 1.0f, mRingThickness, true, 1.0f,
                0.0f, true);

    const MidiAssignable* midi = GetPaintedMidiAssignable();
    // Highlight, hover and disable colours are blended into one before drawing, so the ring is
    // covered once. The argument of overlaidWith goes on top: the highlight over the hover colour,
    // and the disable colour over both.
    juce::Colour wash = midi ? GetSliderHighlightColour(*midi) : kNoColour;
    // Without a centre the zone stays kZoneNone and the ring is tinted on any hover; with one, the
    // ring zone and hover-color-on-ring decide.
    if (enabled && hovered && (mHoverZone == kZoneNone || (mHoverZone == kZoneRing && mHoverColorOnRing)))
        wash = mHoverColour.overlaidWith(wash);
    if (!enabled && mDisableColour.getAlpha() != 0)
        wash = wash.overlaidWith(mDisableColour);
    // A ring with both colours transparent is not there to be tinted; the wash would make it
    // appear.
    if (wash.getAlpha() != 0 && (mForegroundColour.getAlpha() != 0 || mBgColour.getAlpha() != 0))
        DrawArc(g, 0.0f, 1.0f, wash, 1.0f, mRingThickness, true, 1.0f, 0.0f, true);
}

// The disc with its shadow comes first and the pointer line second. A transparent disc skips the
// first part, while the line is still drawn.
void SoftKnob::DrawCenter(juce::Graphics& g, bool inHovered, bool inEnabled)
{
    const MidiAssignable* midi = GetPaintedMidiAssignable();
    const juce::Colour highlight = midi ? GetSliderHighlightColour(*midi) : kNoColour;
    const juce::Colour centre = inHovered ? mCenterHoverColour : mCenterColour;
    if (centre.getAlpha() != 0)
    {
        // The highlight goes over the disc colour and the disable colour over that, so a disabled
        // knob looks disabled even when highlighted.
        juce::Colour colour = centre.overlaidWith(highlight);
        if (!inEnabled && mDisableColour.getAlpha() != 0)
            colour = colour.overlaidWith(mDisableColour);
        const float rc = GetKnobRadius() * mCenterSize;
        const juce::Point<float> c = GetKnobCentre();
        juce::Path disk;
        disk.addEllipse(c.x - rc, c.y - rc, 2.0f * rc, 2.0f * rc);
        if (mCenterShadow || (inHovered && mCenterHoverShadow))
        {
            // Blur radius and offset grow with the scale: 4 pixels at 1, 6 at 1.5.
            const int n = juce::roundToInt(4.0f * GetScale());
            juce::Graphics::ScopedSaveState state(g);
            // The shadow of a translucent disc would show through it, so drawing is limited to the
            // area outside. The even-odd rule makes the disc a hole in the rectangle. The saved
            // state ends with this block, and the clip is gone before the disc is filled.
            if (!colour.isOpaque())
            {
                juce::Path outside;
                outside.addRectangle(getLocalBounds().toFloat());
                outside.addPath(disk);
                outside.setUsingNonZeroWinding(false);
                g.reduceClipRegion(outside);
            }
            juce::DropShadow(inHovered ? mShadowHoverColour : mShadowColour, n, {n, n}).drawForPath(g, disk);
        }
        g.setColour(colour);
        g.fillPath(disk);
    }
    DrawCenterValue(g, highlight);
}

void SoftKnob::DrawCenterValue(juce::Graphics& g, juce::Colour inHighlight)
{
    if (!IsSet(mCenterValueColour))
        return;
    const float v = GetPaintValue();
    const float r = GetKnobRadius() * mCenterSize * 1.05f;
    // Two blends meet at 0.5, where the plain colour shows. A value of 0.75 gives 2 x 0.75 - 1 =
    // 0.5, half way to the maximum colour; 0.25 gives 1 - 0.5 = 0.5, half way to the minimum
    // colour.
    juce::Colour colour = v >= 0.5f ? mCenterValueColour.interpolatedWith(mCenterValueMaxColour, 2.0f * v - 1.0f)
                                    : mCenterValueColour.interpolatedWith(mCenterValueMinColour, 1.0f - 2.0f * v);
    colour = Disabled(colour.overlaidWith(inHighlight));
    const float angle = (2.0f * v - 1.0f) * mAngle;
    const juce::Point<float> c = GetKnobCentre();
    auto at = [&](float inRadius) {
        return juce::Point<float>(c.x + inRadius * std::sin(angle), c.y - inRadius * std::cos(angle));
    };
    g.setColour(colour);
    g.drawLine(juce::Line<float>(at(r), at((1.0f - mCenterValueWidth) * r)), r * mCenterValueThickness);
}

// Draws a narrow band along the middle of the ring, from the start in one direction or in both,
// and then, if asked, a thin outline over the rest of the sweep.
void SoftKnob::DrawValueRange(juce::Graphics& g, float inStart, float inLength, juce::Colour inColour,
                              juce::Colour inSecondColour, bool inBothWays)
{
    const juce::Colour colour = Disabled(inColour.overlaidWith(inSecondColour));
    // The stronger glow needs an enabled knob with the pointer in the ring zone, where the range
    // can be dragged.
    const float glow = isEnabled() && mHoverZone == kZoneRing ? mSpanHoverGlow : mSpanGlow;
    // Centres the band in the ring: a ring of 0.4 and an inner ring of 0.133 give 0.8665 as the
    // outer and 0.7335 as the inner edge, with 0.8 between them, the middle of the ring.
    const float factor = 1.0f - (mRingThickness - mInnerRingThickness) * 0.5f;
    auto band = [&](float inFrom, float inLength) {
        DrawArc(g, inFrom, inLength, colour, factor, mInnerRingThickness, true, 1.0f, glow, true);
    };
    if (inLength != 0.0f)
    {
        if (!inBothWays)
            band(inStart, inLength);
        else if (inLength > 0.0f)
        {
            // The gap is taken off the length so that the far end stays exact: start 0.5 and
            // length 0.2 give a band from 0.5125 to 0.7 and one from 0.4875 to 0.3. The floor of
            // 0.01 keeps a tiny range visible.
            const float length = std::max(inLength - kRangeGap, 0.01f);
            band(inStart + kRangeGap, length);
            band(inStart - kRangeGap, -length);
        }
        else
        {
            // The same with signs swapped: length -0.2 becomes -0.1875, and the limit is -0.01,
            // since the smaller number is now the longer band.
            const float length = std::min(inLength + kRangeGap, -0.01f);
            band(inStart - kRangeGap, length);
            band(inStart + kRangeGap, -length);
        }
    }
    // Outside the test for a length of 0 on purpose of the result: the outline shows where a range
    // could go even when there is none yet.
    if (mShowSpanOutline)
    {
        // Each side is drawn only if something is left of it after the gap; otherwise the arc
        // would run backwards past the end.
        if (inStart > kRangeGap)
            DrawSpanOutline(g, 0.0f, inStart - kRangeGap, glow);
        if (inStart < 1.0f - kRangeGap)
            DrawSpanOutline(g, inStart + kRangeGap, 1.0f, glow);
    }
}

// A line of one pixel along the middle of the ring in the foreground colour. Its glow is scaled
// with the height just as in DrawArc, because it calls GlowPath directly.
void SoftKnob::DrawSpanOutline(juce::Graphics& g, float inFrom, float inTo, float inGlow)
{
    const float r = GetKnobRadius() * (1.0f - mRingThickness * 0.5f);
    const juce::Point<float> c = GetKnobCentre();
    juce::Path path;
    path.addCentredArc(c.x, c.y, r, r, 0.0f, ValueToAngle(inFrom), ValueToAngle(inTo), true);
    const juce::Colour colour = mForegroundColour;
    if (inGlow > 0.0f)
    {
        const float glow = mHeightAtLoad > 0 ? inGlow * static_cast<float>(getHeight()) / static_cast<float>(mHeightAtLoad)
                                             : inGlow;
        GlowPath(*this, g, path, false, 1.0f, glow, colour);
        return;
    }
    g.setColour(colour);
    g.strokePath(path, juce::PathStrokeType(1.0f));
}

// The marker path is a centre line, so stroking it with the ring's full thickness gives a block
// right across the ring.
void SoftKnob::DrawSecondaryValue(juce::Graphics& g, float inValue, juce::Colour inColour, juce::Colour inSecondColour,
                                  int)
{
    g.setColour(Disabled(inColour.overlaidWith(inSecondColour)));
    g.strokePath(GetValueMarkerPath(inValue), juce::PathStrokeType(GetKnobRadius() * mRingThickness));
}

// The marker of the modulated value comes first, then a gradient over the span. An angular
// gradient is not something a JUCE fill offers, so an image is coloured pixel by pixel and used as
// the brush for the ring segment. This costs an image of the component's size on each call.
void SoftKnob::DrawModulatedValue(juce::Graphics& g, const ModulationDisplay& inModulation, juce::Colour inColour,
                                  juce::Colour inSecondColour, int inParamId)
{
    DrawSecondaryValue(g, inModulation.mValue, inColour, inSecondColour, inParamId);
    // A reversed span means there is none to show; the marker alone remains. Start equal to end
    // still goes on.
    if (inModulation.mStart > inModulation.mEnd)
        return;
    const float aS = ValueToAngle(inModulation.mStart);
    const float aV = ValueToAngle(inModulation.mValue);
    const float aE = ValueToAngle(inModulation.mEnd);
    // Truncation after the factor 255.996 maps 1 to 255 and 0.5 to 127. The clamp comes first, as
    // a larger product would not fit the byte.
    auto withAlpha = [&](float inAlpha) {
        return inColour.withAlpha(static_cast<juce::uint8>(std::clamp(inAlpha, 0.0f, 1.0f) * 255.996f));
    };
    const juce::Colour startColour = withAlpha(inModulation.mStartAlpha);
    const juce::Colour endColour = withAlpha(inModulation.mEndAlpha);

    // A ring segment fading from the span's ends to full colour at the value, pixel by pixel.
    const int w = getWidth();
    const int h = getHeight();
    if (w <= 0 || h <= 0)
        return;
    const float R = GetKnobRadius();
    const juce::Point<float> c = GetKnobCentre();
    // One pixel more on both sides: the smoothed edge of the band then samples coloured pixels and
    // not transparent ones.
    const float inner = (1.0f - mRingThickness) * R - 1.0f;
    const float outer = R + 1.0f;
    // The image has the size of the component, so as a brush it needs no transform and its pixels
    // match those on screen.
    juce::Image gradient(juce::Image::ARGB, w, h, true);
    {
        // The inner block ends the life of the pixel access before the image is used for drawing,
        // which is when its data must be complete.
        juce::Image::BitmapData pixels(gradient, juce::Image::BitmapData::writeOnly);
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x)
            {
                const float dx = static_cast<float>(x) - c.x;
                const float dy = static_cast<float>(y) - c.y;
                // Squared distances are compared, which spares a square root for each pixel.
                const float d2 = dx * dx + dy * dy;
                if (d2 < inner * inner || d2 > outer * outer)
                    continue;
                // With the arguments in this order the result is 0 at the top and grows clockwise,
                // the same scale as the three angles from ValueToAngle.
                const float angle = std::atan2(dx, -dy);
                juce::Colour colour;
                // Beyond the ends the end colours run on. Between them the colour moves towards
                // inColour at the value: with the value at 0 and the end at 1 radian, a pixel at
                // 0.25 is a quarter of the way to the end colour. The inner tests avoid a division
                // by 0 when the value sits on an end.
                if (angle <= aS)
                    colour = startColour;
                else if (angle >= aE)
                    colour = endColour;
                else if (angle >= aV)
                    colour = inColour.interpolatedWith(endColour, aE > aV ? (angle - aV) / (aE - aV) : 0.0f);
                else
                    colour = startColour.interpolatedWith(inColour, aV > aS ? (angle - aS) / (aV - aS) : 1.0f);
                pixels.setPixelColour(x, y, colour);
            }
    }
    // The visible shape comes from this stroked arc; the image merely colours it, so the circle's
    // edges are smoothed by the path drawing.
    const float r = R * (1.0f - mRingThickness * 0.5f);
    juce::Path arc;
    arc.addCentredArc(c.x, c.y, r, r, 0.0f, aS, aE, true);
    juce::Path band;
    juce::PathStrokeType(R * mRingThickness).createStrokedPath(band, arc);
    g.setFillType(juce::FillType(gradient, juce::AffineTransform()));
    g.fillPath(band);
}

// Up to three parts: a wide soft glow, a thin line inside the ring and two marks outside it. An
// inverted region draws nothing, while one of length 0 still gets its end marks.
void SoftKnob::DrawHighlightedRegion(juce::Graphics& g, float inFrom, float inTo, juce::Colour inColour,
                                     juce::Colour inSecondColour, HighlightFlags inFlags)
{
    if (inFrom > inTo)
        return;
    const juce::Colour colour = Disabled(inColour.overlaidWith(inSecondColour));
    if (inFlags.mGlow)
    {
        // The glow may spread over twice the ring's thickness to both sides, but not past the
        // component's edge, which is 1 / mRadius in knob radii. Thickness 0.4 and radius 1 give
        // 0.2 to 1, so the arc itself lies at 0.6.
        const float t2 = 2.0f * mRingThickness;
        const float inner = 1.0f - t2;
        const float outer = std::min(1.0f / mRadius, 1.0f + t2);
        const float h = static_cast<float>(std::max(getHeight(), 1));
        // DrawArc multiplies its glow by height over load height. The inverse factor here cancels
        // that, because this width is already in current pixels.
        const float glow = static_cast<float>(std::min(getWidth() / 2, getHeight() / 2)) * mRadius * (outer - inner) *
                           static_cast<float>(mHeightAtLoad) / h;
        // Half of the colour's alpha, so the glow stays weaker than the line drawn after it.
        const auto alpha = static_cast<juce::uint8>(std::min(255, juce::roundToInt(colour.getAlpha() * 0.5f)));
        DrawArc(g, inFrom, inTo - inFrom, colour.withAlpha(alpha), (inner + outer) / 2.0f, 0.0f, true, 1.0f, glow, true);
    }
    // With a centre the line has to fit the gap between disc and ring: 1 - 0.4 - 0.54 = 0.06, of
    // which half is used. Without a centre the ring's thickness is the measure.
    const float thickness = mCenterEnabled ? 1.0f - mRingThickness - mCenterSize : mRingThickness;
    DrawArc(g, inFrom, inTo - inFrom, colour, 0.98f - mRingThickness, thickness * 0.5f, true, 1.0f, 0.0f, true);
    // The marks start at 1.1 of the radius, outside the ring, so a knob that fills its component
    // has no room for them. Clamping is off, which keeps a mark at 0 or 1 at its full width.
    if (inFlags.mEndMarks && mRadius < 1.0f)
    {
        const float m = thickness * 0.75f;
        DrawArc(g, inFrom - 0.01f, 0.02f, colour, m + 1.1f, m, true, 1.0f, 0.0f, false);
        DrawArc(g, inTo - 0.01f, 0.02f, colour, m + 1.1f, m, true, 1.0f, 0.0f, false);
    }
}

// Only the places of the two given values are redrawn, not the whole knob. The path is a centre
// line, hence the widening by the ring's thickness.
void SoftKnob::RepaintValueRange(float inA, float inB)
{
    const float widen = GetKnobRadius() * mRingThickness;
    for (float value : {inA, inB})
    {
        const juce::Rectangle<float> bounds = GetValueMarkerPath(value).getBounds().expanded(widen);
        repaint(bounds.withWidth(std::max(bounds.getWidth(), 0.0f))
                    .withHeight(std::max(bounds.getHeight(), 0.0f))
                    .getSmallestIntegerContainer());
    }
}

// Redraws the area swept by two ranges, or by one if the other is empty. An empty range must be
// left out of the union, or it would drag its point into the area.
void SoftKnob::RepaintModulationRange(std::pair<float, float> inRange1, std::pair<float, float> inRange2)
{
    const float r = GetKnobRadius() * (1.0f - mRingThickness * 0.5f);
    const juce::Point<float> c = GetKnobCentre();
    auto area = [&](std::pair<float, float> inRange) {
        // The ends may come in either order, and the tests below need the smaller one first.
        const float from = std::min(inRange.first, inRange.second);
        const float to = std::max(inRange.first, inRange.second);
        auto point = [&](float inValue) {
            const float angle = ValueToAngle(inValue);
            return juce::Point<float>(c.x + r * std::sin(angle), c.y - r * std::cos(angle));
        };
        auto bounds = juce::Rectangle<float>(point(from), point(to));
        // At -pi/2 and +pi/2 the circle reaches farthest to the side, beyond the box of the two
        // end points. With an angle of 2.67 these values are about 0.206 and 0.794; if one lies in
        // the range, its point joins the box.
        const float left = (1.0f - kViewPi / 2.0f / mAngle) * 0.5f; // the value at -pi/2
        const float right = (1.0f + kViewPi / 2.0f / mAngle) * 0.5f; // the value at +pi/2
        if (from <= left && left <= to)
            bounds = bounds.getUnion({c.x - r, c.y, 0.0f, 0.0f});
        if (from <= right && right <= to)
            bounds = bounds.getUnion({c.x + r, c.y, 0.0f, 0.0f});
        // The points lie on the middle of the ring, so half its thickness is added all round.
        return bounds.expanded(GetKnobRadius() * mRingThickness * 0.5f);
    };
    const bool first = inRange1.first != inRange1.second;
    const bool second = inRange2.first != inRange2.second;
    if (!first && !second)
        return;
    juce::Rectangle<float> bounds = first ? area(inRange1) : area(inRange2);
    if (first && second)
        bounds = bounds.getUnion(area(inRange2));
    repaint(bounds.getSmallestIntegerContainer());
}

// ---- Hover zones -------------------------------------------------------------------------------

bool SoftKnob::HandleFeatureMouseEvent(int, const juce::MouseEvent&, int& ioParamId)
{
    // While the pointer is over the centre, events go to the first parameter of the list. False is
    // returned even then: the id is changed, but the event is not reported as handled.
    if (mCenterEnabled && mHoverZone == kZoneCentre)
        ioParamId = GetParamIdFromIdx(0);
    return false;
}

// A knob without a centre is active all over, since the zone does not count for it.
bool SoftKnob::IsPointerInActiveArea()
{
    return !(mCenterEnabled && mHoverZone == kZoneCentre);
}

// The ring zone is set when a parameter other than the first is the target, so on a knob without a
// centre this stays false.
bool SoftKnob::IsValueDraggable()
{
    return isEnabled() && mHoverZone == kZoneRing;
}

// The early return matters because the mouse code calls this on each move: without it each move
// would repaint the knob. The cursor changes along with the zone, so both stay in step.
void SoftKnob::SetHoverZone(HoverZone inZone)
{
    if (inZone == mHoverZone)
        return;
    mHoverZone = inZone;
    setMouseCursor(isEnabled() && inZone == kZoneRing ? juce::MouseCursor::UpDownResizeCursor
                                                       : juce::MouseCursor::NormalCursor);
    repaint();
}

// Decides which parameter the pointer is on. The first parameter belongs to the centre; if the
// feature hook names another one, the position tells whether the pointer is on the ring, which
// stands for that one, or on the centre.
void SoftKnob::mouseMove(const juce::MouseEvent& inEvent)
{
    ISlider::mouseMove(inEvent);
    Guard("mouseMove", [&] {
        if (!mCenterEnabled)
            return;
        const int id = GetParamIdFromIdx(0);
        int target = id;
        // The hook reads mHoverZone, and with the old zone still at the centre it would redirect
        // to the first parameter again. It is therefore asked with no zone set. The old zone is
        // put back afterwards, or SetHoverZone would miss the change and not repaint.
        const HoverZone previous = mHoverZone;
        mHoverZone = kZoneNone;
        HandleFeatureMouseEvent(kMouseMoveHook, inEvent, target);
        mHoverZone = previous;
        // Nobody claimed another parameter, so ring and centre mean the same one and need no
        // zones.
        if (target == id)
        {
            mHoveredParamId = id;
            SetHoverZone(kZoneNone);
            return;
        }
        const juce::Point<float> c = GetKnobCentre();
        // The event may come from a child component, so its position is first converted to the
        // knob's own coordinates.
        const juce::Point<float> p = inEvent.getEventRelativeTo(this).position;
        const float R = GetKnobRadius();
        const float distance = p.getDistanceFrom(c);
        const float angle = std::atan2(p.x - c.x, c.y - p.y);
        // The border lies half way between the disc's edge and the ring's inner edge: 0.54 and 0.6
        // give 0.57 of the radius. There is no outer limit, so the corners count as ring. The open
        // part of the sweep counts as centre, with 0.1 radian to spare at the ends.
        if (distance >= (R * mCenterSize + (1.0f - mRingThickness) * R) / 2.0f && std::abs(angle) <= mAngle + 0.1f)
        {
            mHoveredParamId = target;
            SetHoverZone(kZoneRing);
        }
        else
        {
            mHoveredParamId = id;
            SetHoverZone(kZoneCentre);
        }
    });
}

// Lets mouseEnter skip a repaint that would change nothing in the centre.
bool SoftKnob::CenterHasHoverVariant() const
{
    return mCenterHoverColour != mCenterColour || mCenterHoverShadow != mCenterShadow ||
           mShadowHoverColour != mShadowColour;
}

void SoftKnob::mouseEnter(const juce::MouseEvent& inEvent)
{
    ISlider::mouseEnter(inEvent);
    Guard("mouseEnter", [&] {
        if (mCenterEnabled && CenterHasHoverVariant())
            repaint();
    });
}

// The members are set here and not through SetHoverZone, whose early return would skip the repaint
// when the zone is already none, although the hover look still has to go.
void SoftKnob::mouseExit(const juce::MouseEvent& inEvent)
{
    ISlider::mouseExit(inEvent);
    Guard("mouseExit", [&] {
        if (!mCenterEnabled)
            return;
        mHoverZone = kZoneNone;
        setMouseCursor(juce::MouseCursor::NormalCursor);
        repaint();
    });
}

// ---- SoftImageKnob -----------------------------------------------------------------------------

SoftImageKnob::SoftImageKnob(const std::string& inName, const ISliderAttribute& inAttributes,
                             DeclarativeUI::IParameterControllerGenerator* inGenerator,
                             const std::vector<int32_t>& inParamIds)
    : SoftKnob(inName, inAttributes, inGenerator, inParamIds)
{
}

// Extends the soft knob's table. A width or height of -1 stands for the size of the image.
const AttributeRegistry& SoftImageKnob::GetAttributes() const
{
    static const AttributeRegistry table = [this] {
        AttributeRegistry t = SoftKnob::GetAttributes().Derive("softimageknob");
        SmartComponent::DeclareImageAttribute(t, "center-image");
        SmartComponent::DeclareImageAttribute(t, "center-hover-image");
        SmartComponent::DeclareImageAttribute(t, "span-hover-image");
        t.AddColourAttribute<SoftImageKnob>("bg-image-color", &SoftImageKnob::mBgImageColour, kNoColour)
            .AddColourAttribute<SoftImageKnob>("span-hover-image-color", &SoftImageKnob::mSpanHoverImageColour,
                                               kNoColour)
            .AddIntAttribute<SoftImageKnob>("center-image-x", &SoftImageKnob::mCenterImageX, 0)
            .AddIntAttribute<SoftImageKnob>("center-image-y", &SoftImageKnob::mCenterImageY, 0)
            .AddIntAttribute<SoftImageKnob>("center-image-w", &SoftImageKnob::mCenterImageW, -1)
            .AddIntAttribute<SoftImageKnob>("center-image-h", &SoftImageKnob::mCenterImageH, -1);
        return t;
    }();
    return table;
}

void SoftImageKnob::InitFromXml(rapidxml::xml_node<char>* inNode, UIBuilderContext& ioContext)
{
    // The base goes first, since the code below builds on what it has read.
    SoftKnob::InitFromXml(inNode, ioContext);
    Slots::RegisterSlot("SetBgImageColor", std::function<void(const std::string&)>([this](const std::string& inText) {
                     mBgImageColour = HexStringToColour(inText);
                     repaint();
                 }));
    // The span image shows in the ring zone alone, so a repaint elsewhere would be wasted.
    Slots::RegisterSlot("SetSpanHoverImageColor", std::function<void(const std::string&)>([this](const std::string& inText) {
                     mSpanHoverImageColour = HexStringToColour(inText);
                     if (mHoverZone == kZoneRing)
                         repaint();
                 }));
    const AttributeReader a = ReaderFor(inNode, ioContext, getName().toStdString());
    const std::string name = getName().toStdString();
    mBgImageColour = a.Colour("bg-image-color", mBgImageColour);
    // Presence is kept apart from the text, because an absent centre image is allowed while a
    // named one that cannot be loaded is an error.
    const bool hasCenter = a.Has("center-image");
    const std::string center = a.Text("center-image");
    if (hasCenter && !AddImage("center-image", center, false))
        NTHROW("Can't find center-image " + center + " for component " + name);
    // The centre image stands in for a missing hover image, so DrawCenter can choose by key
    // without a fallback of its own.
    const std::string hover = a.Has("center-hover-image") ? a.Text("center-hover-image")
                                                          : (hasCenter ? center : std::string());
    if (!AddImage("center-hover-image", hover, false))
        NTHROW("Can't find center-hover-image " + hover + " for component " + name);
    if (a.Has("span-hover-image"))
    {
        const std::string span = a.Text("span-hover-image");
        if (!AddImage("span-hover-image", span, false))
            NTHROW("Can't find span-hover-image " + span + " for component " + name);
    }
    mCenterImageX = a.Int("center-image-x", 0);
    mCenterImageY = a.Int("center-image-y", 0);
    mCenterImageW = a.Int("center-image-w", -1);
    mCenterImageH = a.Int("center-image-h", -1);
    mSpanHoverImageColour = a.Colour("span-hover-image-color", mSpanHoverImageColour);
}

// The height at load becomes the reference for all later scaling, so this must run once the
// component has its first layout. A width or height left at -1 is replaced by the image's, each on
// its own.
void SoftImageKnob::UpdateAfterChildrenLoading()
{
    SoftKnob::UpdateAfterChildrenLoading();
    mHeightAtLoad = getHeight();
    int width = 0;
    int height = 0;
    if ((mCenterImageW == -1 || mCenterImageH == -1) && GetImageSize("center-image", width, height))
    {
        if (mCenterImageW == -1)
            mCenterImageW = width;
        if (mCenterImageH == -1)
            mCenterImageH = height;
    }
}

// Goes past the soft knob's version straight to ISlider: that one repaints only for colour or
// shadow variants, whereas here the image itself may change on hover.
void SoftImageKnob::mouseEnter(const juce::MouseEvent& inEvent)
{
    ISlider::mouseEnter(inEvent);
    Guard("mouseEnter", [&] { repaint(); });
}

void SoftImageKnob::mouseExit(const juce::MouseEvent& inEvent)
{
    SoftKnob::mouseExit(inEvent);
    // The soft knob repaints only when it has a centre; the image knob always does.
    if (!mCenterEnabled)
        repaint();
}

// Layers are the background image, its tint and, over the ring, the span image. The last argument
// of drawImage, when true, uses the image's alpha as a stencil for the current colour, which is
// how a tint keeps the picture's shape.
void SoftImageKnob::DrawBackgroundImage(juce::Graphics& g)
{
    const juce::Rectangle<float> bounds = getLocalBounds().toFloat();
    if (juce::Image* image = GetImageByKey("bg-image"); image && image->isValid())
    {
        // drawImage takes its opacity from the current colour, so an opaque one is set first.
        g.setColour(juce::Colours::white);
        g.drawImage(*image, bounds);
        if (mBgImageColour.getAlpha() != 0)
        {
            g.setColour(mBgImageColour);
            g.drawImage(*image, bounds, juce::RectanglePlacement::stretchToFit, true);
        }
    }
    juce::Image* span = GetImageByKey("span-hover-image");
    if (mHoverZone != kZoneRing || !span || !span->isValid())
        return;
    // Three cases: without a colour the picture is drawn as it is, a visible colour replaces it by
    // its coloured silhouette, and a colour that was set but is transparent draws nothing.
    if (mSpanHoverImageColour == kNoColour)
    {
        g.setColour(juce::Colours::white);
        g.drawImage(*span, bounds);
    }
    else if (mSpanHoverImageColour.getAlpha() != 0)
    {
        g.setColour(mSpanHoverImageColour);
        g.drawImage(*span, bounds, juce::RectanglePlacement::stretchToFit, true);
    }
}

// Replaces the painted disc by an image but keeps the pointer line, which DrawCenterValue still
// draws on top.
void SoftImageKnob::DrawCenter(juce::Graphics& g, bool inHovered, bool)
{
    const MidiAssignable* midi = GetPaintedMidiAssignable();
    const juce::Colour highlight = midi ? GetSliderHighlightColour(*midi) : kNoColour;
    if (juce::Image* image = GetImageByKey(inHovered ? "center-hover-image" : "center-image"); image && image->isValid())
    {
        // Position and size are given for the height at load and follow the current height;
        // without a load height they stay as given.
        const float k = mHeightAtLoad > 0 ? static_cast<float>(getHeight()) / static_cast<float>(mHeightAtLoad) : 1.0f;
        const juce::Rectangle<float> area =
            juce::Rectangle<float>(static_cast<float>(mCenterImageX), static_cast<float>(mCenterImageY),
                                   static_cast<float>(mCenterImageW < 0 ? image->getWidth() : mCenterImageW),
                                   static_cast<float>(mCenterImageH < 0 ? image->getHeight() : mCenterImageH)) *
            k;
        // Whole pixels avoid a blurred edge: x 10 and width 20 at a factor of 1.25 run from 12.5
        // to 37.5 and are widened to 12 to 38.
        const juce::Rectangle<float> pixels = area.getSmallestIntegerContainer().toFloat();
        g.setColour(juce::Colours::white);
        g.drawImage(*image, pixels);
        if (highlight.getAlpha() != 0)
        {
            g.setColour(highlight);
            g.drawImage(*image, pixels, juce::RectanglePlacement::stretchToFit, true);
        }
    }
    DrawCenterValue(g, highlight);
}

// ---- SlidingKnob -------------------------------------------------------------------------------

int ThumbPositionFromText(const std::string& inText, const std::string& inComponentName)
{
    // The words must match exactly, case included. Both the XML reading and the attribute table's
    // parser come through here, so they accept the same ones.
    static const std::pair<const char*, int> kNames[] = {{"standard", SlidingKnob::kThumbStandard},
                                                         {"centered", SlidingKnob::kThumbCentered},
                                                         {"left", SlidingKnob::kThumbLeft},
                                                         {"right", SlidingKnob::kThumbRight}};
    for (const auto& [name, number] : kNames)
        if (inText == name)
            return number;
    // An unknown word stops loading with the component's name in the message, instead of a silent
    // standard position.
    NTHROW(inComponentName + ": thumb-position unknown: '" + inText + "'.");
}

SlidingKnob::SlidingKnob(const std::string& inName, const ISliderAttribute& inAttributes,
                         DeclarativeUI::IParameterControllerGenerator* inGenerator,
                         const std::vector<int32_t>& inParamIds)
    : SoftKnob(inName, inAttributes, inGenerator, inParamIds)
{
}

const AttributeRegistry& SlidingKnob::GetAttributes() const
{
    static const AttributeRegistry table = [this] {
        AttributeRegistry t = SoftKnob::GetAttributes().Derive("slidingknob");
        t.AddFloatAttribute<SlidingKnob>("thumb-angle", &SlidingKnob::mThumbAngle, 0.15707964f)
            .AddIntAttribute<SlidingKnob>("thumb-position", &SlidingKnob::mThumbPosition, kThumbStandard);
        // The row is copied, given a parser for the four words and put back under its name, so the
        // attribute holds an integer but can be written as text.
        AttributeEntry position = *t.Find("thumb-position");
        position.mParser = [](const std::string& inText, const std::string& inContext) {
            return AttributeValue(ThumbPositionFromText(inText, inContext));
        };
        t.Set("thumb-position", std::move(position));
        return t;
    }();
    return table;
}

void SlidingKnob::InitFromXml(rapidxml::xml_node<char>* inNode, UIBuilderContext& ioContext)
{
    SoftKnob::InitFromXml(inNode, ioContext);
    const std::string name = getName().toStdString();
    // This can be tested only after the base has read the attribute. The thumb is placed by the
    // value alone, with no arc that could start in the middle.
    if (mBipolar)
        NTHROW(name + ": SlidingKnob can't be bipolar.");
    const AttributeReader a = ReaderFor(inNode, ioContext, name);
    mThumbAngle = a.Float("thumb-angle", mThumbAngle);
    // The standard position is written as a word, so the default takes the same path as a given
    // text.
    const std::string position = a.Has("thumb-position") ? a.Text("thumb-position") : std::string("standard");
    mThumbPosition = ThumbPositionFromText(position, name);
}

// Returns start and width as values for DrawArc. A thumb of 0.157 radian on an angle of 2.67, a
// sweep of 5.34, is about 0.029 wide.
std::pair<float, float> SlidingKnob::GetThumbSpan(float inValue) const
{
    // The ring spans 2 x "angle" radians for the values 0..1; a knob of no angle has no thumb.
    const float t = mAngle > 0.0f ? 0.5f / mAngle * mThumbAngle : 0.0f;
    // The standard thumb slides within the ring: at 0 it starts at 0, at 1 it starts at 1 minus
    // its width. A centred one sticks out by half its width at both ends, where DrawArc clamps it.
    // The left one ends at the value, the right one begins there.
    switch (mThumbPosition)
    {
    case kThumbCentered: return {inValue - t / 2.0f, t};
    case kThumbLeft: return {inValue - t, t};
    case kThumbRight: return {inValue, t};
    default: return {inValue - t * inValue, t};
    }
}

// Replaces the soft knob's painting altogether: a background ring, the thumb and the highlight,
// with no disc, border or arc from the start.
void SlidingKnob::PaintBackground(juce::Graphics& g)
{
    const float v = GetPaintValue();
    DrawArc(g, 0.0f, 1.0f, mBgColour, 1.0f, mRingThickness, true, 1.0f, 0.0f, true);
    const auto [start, width] = GetThumbSpan(v);
    DrawArc(g, start, width, mForegroundColour, 1.0f, mRingThickness, true, 1.0f, 0.0f, true);
    if (const MidiAssignable* midi = GetPaintedMidiAssignable())
    {
        const juce::Colour wash = GetSliderHighlightColour(*midi);
        if (wash.getAlpha() != 0)
            DrawArc(g, 0.0f, 1.0f, wash, 1.0f, mRingThickness, true, 1.0f, 0.0f, true);
    }
}

// ---- SoftBar -----------------------------------------------------------------------------------

SoftBar::SoftBar(const std::string& inName, const ISliderAttribute& inAttributes,
                 DeclarativeUI::IParameterControllerGenerator* inGenerator, const std::vector<int32_t>& inParamIds)
    : ISlider(inName, inAttributes, inGenerator, inParamIds)
{
}

// The two inner sizes are 1 by default, which GetBarRect reads as the full width and height.
const AttributeRegistry& SoftBar::GetAttributes() const
{
    static const AttributeRegistry table = [this] {
        AttributeRegistry t = ISlider::GetAttributes().Derive("softbar");
        t.AddFloatAttribute<SoftBar>("inner-width", &SoftBar::mInnerWidth, 1.0f)
            .AddFloatAttribute<SoftBar>("inner-height", &SoftBar::mInnerHeight, 1.0f)
            .AddBoolAttribute<SoftBar>("bipolar", &SoftBar::mBipolar, false)
            .AddColourAttribute<SoftBar>("center-color", &SoftBar::mCenterColour, kNoColour)
            .AddBoolAttribute<SoftBar>("inner-center", &SoftBar::mInnerCenter, false)
            .AddBoolAttribute<SoftBar>("full-position", &SoftBar::mFullPosition, true)
            .AddFloatAttribute<SoftBar>("span-thickness", &SoftBar::mSpanThickness, 1.0f)
            .AddColourAttribute<SoftBar>("border-hover-color", &SoftBar::mBorderHoverColour, kNoColour);
        return t;
    }();
    return table;
}

void SoftBar::InitFromXml(rapidxml::xml_node<char>* inNode, UIBuilderContext& ioContext)
{
    Slots::RegisterSlot("SetBorderHoverColor", std::function<void(const std::string&)>([this](const std::string& inText) {
                     mBorderHoverColour = HexStringToColour(inText);
                     repaint();
                 }));
    const AttributeReader a = ReaderFor(inNode, ioContext, getName().toStdString());
    // One member holds three kinds of size: pixels above 1, a share from 0 to 1, and a margin as a
    // negative number. A width of 40 is stored as 40, a margin of 10 as -10; with neither, the
    // member keeps its value. ResolveBarSize later turns the first and third kind into a share.
    auto readSize = [&](const char* inInner, const char* inMargin, float& ioMember) {
        // Negative numbers become 0, and 0 counts as not given.
        const int inner = std::max(0, a.Int(inInner, 0));
        const int margin = std::max(0, a.Int(inMargin, 0));
        if (inner != 0 && margin != 0)
            NTHROW(std::string("Can't have both ") + inInner + " and " + inMargin + " for slider " + a.mName);
        if (inner != 0)
            ioMember = static_cast<float>(inner);
        else if (margin != 0)
            ioMember = -static_cast<float>(margin);
    };
    readSize("inner-width", "margin-width", mInnerWidth);
    readSize("inner-height", "margin-height", mInnerHeight);
    mSpanThickness = a.Float("span-thickness", mSpanThickness);
    mBipolar = a.Bool("bipolar", false);
    mFullPosition = a.Bool("full-position", true);
    mInnerCenter = a.Bool("inner-center", false);
    mCenterColour = a.Colour("center-color", mCenterColour);
    mBorderHoverColour = a.Colour("border-hover-color", mBorderHoverColour);
}

// The inner sizes can be resolved here for the first time, as the slider now has its children and
// usually its size.
void SoftBar::UpdateAfterChildrenLoading()
{
    ISlider::UpdateAfterChildrenLoading();
    Slots::RegisterSlot("SetCenterColor", std::function<void(const std::string&)>([this](const std::string& inText) {
                     mCenterColour = HexStringToColour(inText);
                     repaint();
                 }));
    ResolveBarSize();
}

void SoftBar::ResolveBarSize()
{
    // Turns pixels and margins into shares, once: the results lie within 0..1, so neither test
    // matches again and repeated calls change nothing. At a width of 200 a margin of 10 gives 190
    // / 200 = 0.95 and 40 pixels give 0.2. The margin is the total of both sides.
    auto resolve = [](float& ioMember, int inSize) {
        // A size of 0 (before layout) leaves the pixels for later: no division by zero.
        if (inSize <= 0)
            return;
        const float size = static_cast<float>(inSize);
        if (ioMember < 0.0f)
            ioMember = std::max(size + ioMember, 0.0f) / size; // a margin wider than the bar leaves no bar
        else if (ioMember > 1.0f)
            ioMember = std::min(ioMember / size, 1.0f); // pixels once: a bar no wider than the slider
    };
    resolve(mInnerWidth, getWidth());
    resolve(mInnerHeight, getHeight());
}

// The bar sits in the middle of the slider. It is computed from shares, so it follows every resize
// without being resolved again.
juce::Rectangle<float> SoftBar::GetBarRect() const
{
    // Sizes not yet resolved count as the full size.
    auto fraction = [](float inMember) { return inMember < 0.0f || inMember > 1.0f ? 1.0f : inMember; };
    const float w = static_cast<float>(getWidth());
    const float h = static_cast<float>(getHeight());
    const float bw = fraction(mInnerWidth) * w;
    const float bh = fraction(mInnerHeight) * h;
    const float x0 = mInnerWidth == 1.0f ? 0.0f : (w - bw) / 2.0f;
    const float y0 = mInnerHeight == 1.0f ? 0.0f : (h - bh) / 2.0f;
    return {x0, y0, bw, bh};
}

// A line one pixel thick across the bar. Vertical bars grow upwards while y grows downwards, hence
// 1 - v.
juce::Rectangle<float> SoftBar::GetValueRect(float inValue) const
{
    const float v = std::clamp(inValue, 0.0f, 1.0f);
    const juce::Rectangle<float> bar = GetBarRect();
    if (mHorizontal)
        return {bar.getX() + v * bar.getWidth(), bar.getY(), 1.0f, bar.getHeight()};
    return {bar.getX(), bar.getY() + (1.0f - v) * bar.getHeight(), bar.getWidth(), 1.0f};
}

// Keeps a handle of the given size inside the bar by taking the size off the travel: a bar of 100
// and a size of 10 put it at 90 for value 1, not at 100. With full-position the base class
// decides.
juce::Rectangle<float> SoftBar::GetValueBounds(float inValue, int inSize)
{
    if (mFullPosition)
        return ISlider::GetValueBounds(inValue, inSize);
    const juce::Rectangle<float> bar = GetBarRect();
    const float size = static_cast<float>(inSize);
    if (mHorizontal == 1)
        return {bar.getX() + (bar.getWidth() - size) * inValue, bar.getY(), size, bar.getHeight()};
    if (mHorizontal == 0)
        return {bar.getX(), bar.getY() + (bar.getHeight() - size) * (1.0f - inValue), bar.getWidth(), size};
    // mHorizontal is compared as a number, so a value other than 0 and 1 ends here with an empty
    // rectangle.
    return {};
}

// Paints the background, the filled part, the centre line, the border and last the highlight and
// the disable colour over the bar.
void SoftBar::PaintBackground(juce::Graphics& g)
{
    // Repeated here because a size may still be unresolved, through a layout that came late or an
    // attribute set since loading.
    ResolveBarSize();
    const float v = GetParamValueNormalized(GetParamIdFromIdx(mParamIdxToPaint));
    const juce::Rectangle<float> bar = GetBarRect();
    const float w = static_cast<float>(getWidth());
    const float h = static_cast<float>(getHeight());
    const float x0 = bar.getX();
    const float y0 = bar.getY();
    const float bw = bar.getWidth();
    const float bh = bar.getHeight();

    g.setColour(mBgColour);
    g.fillRect(bar);
    const bool hovered = IsHovered() || mDraggedSinceDown;

    // The gradient runs from the value's end, in the foreground colour, to transparent at the
    // start of the bar. It is tied to the value, so it stretches as the value grows.
    if (mForegroundGradient)
    {
        const juce::Point<float> end = mHorizontal ? juce::Point<float>(x0 + bw * v, y0)
                                                   : juce::Point<float>(x0, y0 + bh - bh * v);
        const juce::Point<float> start = mHorizontal ? juce::Point<float>(x0, y0) : juce::Point<float>(x0, y0 + bh);
        juce::ColourGradient gradient(mForegroundColour, end, kNoColour, start, false);
        // Extra stops bend the fade so that the colour gathers near the value. Size 0.5 gives
        // power 2: half way along, the alpha is 0.5 squared, 0.25, instead of 0.5. Sizes below
        // 0.125 are held at power 8.
        if (mGradientSize > 0.0f && mGradientSize < 1.0f)
        {
            const double power = std::min(1.0 / static_cast<double>(mGradientSize), 8.0);
            for (int i = 1; i <= 9; ++i)
            {
                const double alpha = std::clamp(std::pow(0.1 * i, power), 0.0, 1.0);
                // Position 0 is the value's end, so stops count down from there: i = 9 is at 0.1
                // with the highest alpha.
                gradient.addColour(1.0 - 0.1 * i,
                                   mForegroundColour.withAlpha(static_cast<juce::uint8>(alpha * 255.996)));
            }
        }
        g.setGradientFill(gradient);
    }
    else
        g.setColour(mForegroundColour);

    juce::Rectangle<float> value;
    if (mHorizontal)
    {
        if (!mBipolar)
            value = {x0, y0, bw * v, bh};
        else
        {
            // A bipolar bar grows out of the middle: at a full width of 100 the value 0.3 is 20
            // wide and runs from 30 to 50, and 0.7 runs from 50 to 70.
            const float width = std::abs(v - 0.5f) * bw;
            value = {v > 0.5f ? w / 2.0f : w / 2.0f - width, y0, width, bh};
        }
    }
    else if (!mBipolar)
        value = {x0, y0 + bh - bh * v, bw, bh * v};
    else
    {
        // Upwards is towards smaller y, so a value above one half starts its height above the
        // middle, and one below hangs down from it.
        const float height = std::abs(v - 0.5f) * bh;
        value = {x0, v > 0.5f ? h / 2.0f - height : h / 2.0f, bw, height};
    }
    g.fillRect(value);

    // The centre line is drawn in any case; without a colour it is transparent and leaves no
    // trace. It crosses the whole slider, or just the bar with inner-center.
    g.setColour(mCenterColour);
    if (mHorizontal)
        g.fillRect(mInnerCenter ? juce::Rectangle<float>(w / 2.0f - 0.5f, y0, 1.0f, bh)
                                : juce::Rectangle<float>(w / 2.0f - 0.5f, 0.0f, 1.0f, h));
    else
        g.fillRect(mInnerCenter ? juce::Rectangle<float>(x0, h / 2.0f - 0.5f, bw, 1.0f)
                                : juce::Rectangle<float>(0.0f, h / 2.0f - 0.5f, w, 1.0f));

    if (mBorder)
    {
        // Hover colour and plain colour share one call, so the outline keeps its thickness when
        // the pointer enters.
        const juce::Colour outline = hovered && IsSet(mBorderHoverColour) ? mBorderHoverColour : mBorderColour;
        DrawBorder(g, outline, std::max(GetEffectiveBorderThickness(), 0.1f), bar.getSmallestIntegerContainer());
    }

    // The fill sets no colour itself and relies on what PaintSliderHighlight leaves in the
    // graphics context.
    if (MidiAssignable* midi = GetPaintedMidiAssignable(); midi && PaintSliderHighlight(*midi, g))
        g.fillRect(bar);
    if (!isEnabled() && IsSet(mDisableColour))
    {
        g.setColour(mDisableColour);
        g.fillRect(bar);
    }
}

// Fills part of the bar between two values, centred across it; thickness is a share of the bar's
// cross size. A negative length is turned round first, so the rectangle is not inverted.
void SoftBar::FillBand(juce::Graphics& g, float inStart, float inLength, float inThickness, juce::Colour inColour)
{
    float start = inStart;
    float length = inLength;
    if (length < 0.0f)
    {
        start += length;
        length = -length;
    }
    const juce::Rectangle<float> bar = GetBarRect();
    const float w = static_cast<float>(getWidth());
    const float h = static_cast<float>(getHeight());
    const float bw = bar.getWidth();
    const float bh = bar.getHeight();
    g.setColour(inColour);
    if (mHorizontal)
    {
        // Both ends are clamped to the bar: start 0.9 with length 0.3 stops at the edge and not
        // beyond.
        auto at = [&](float inValue) { return (w - bw) / 2.0f + std::clamp(bw * inValue, 0.0f, bw); };
        const float thickness = bh * inThickness;
        g.fillRect(juce::Rectangle<float>::leftTopRightBottom(at(start), (h - thickness) / 2.0f, at(start + length),
                                                              (h + thickness) / 2.0f));
    }
    else
    {
        // The higher value lies at the smaller y, which is why the end of the range is passed as
        // the top and its start as the bottom.
        auto at = [&](float inValue) { return (h - bh) / 2.0f + std::clamp(bh * (1.0f - inValue), 0.0f, bh); };
        const float thickness = bw * inThickness;
        g.fillRect(juce::Rectangle<float>::leftTopRightBottom((w - thickness) / 2.0f, at(start + length),
                                                              (w + thickness) / 2.0f, at(start)));
    }
}

// A range of length 0 would be invisible, so it is shown as a value line. In both directions the
// opposite side gets a band of half the thickness: start 0.5 and length 0.2 fill 0.5 to 0.7 fully
// and 0.3 to 0.5 thinly.
void SoftBar::DrawValueRange(juce::Graphics& g, float inStart, float inLength, juce::Colour inColour,
                             juce::Colour inSecondColour, bool inBothWays)
{
    if (inLength == 0.0f)
    {
        DrawSecondaryValue(g, inStart, inColour, inSecondColour, -1);
        return;
    }
    const juce::Colour colour = inColour.overlaidWith(inSecondColour);
    FillBand(g, inStart, inLength, mSpanThickness, colour);
    if (inBothWays)
        FillBand(g, inStart - inLength, inLength, mSpanThickness * 0.5f, colour);
}

// Frames the region on the bar. Both ends are clamped, so a region that sticks out is closed at
// the bar's edge.
void SoftBar::DrawHighlightedRegion(juce::Graphics& g, float inFrom, float inTo, juce::Colour inColour,
                                    juce::Colour inSecondColour, HighlightFlags)
{
    if (inFrom > inTo)
        return;
    const float border = GetEffectiveBorderThickness();
    // Without a border the frame would have no thickness, so one pixel is used.
    const float thickness = border == 0.0f ? 1.0f : border;
    juce::Colour colour = inColour.overlaidWith(inSecondColour);
    if (!isEnabled())
        colour = colour.overlaidWith(mDisableColour);
    const juce::Rectangle<float> bar = GetBarRect();
    const float bw = bar.getWidth();
    const float bh = bar.getHeight();
    const float x = (static_cast<float>(getWidth()) - bw) / 2.0f;
    const float y = (static_cast<float>(getHeight()) - bh) / 2.0f;
    g.setColour(colour);
    if (mHorizontal)
    {
        const float left = x + std::clamp(bw * inFrom, 0.0f, bw);
        const float right = x + std::clamp(bw * inTo, 0.0f, bw);
        g.drawRect(juce::Rectangle<float>(left, y, right - left, bh), thickness);
    }
    else
    {
        // The upper end of the region gives the top edge, since values grow upwards.
        const float top = y + std::clamp(bh * (1.0f - inTo), 0.0f, bh);
        const float bottom = y + std::clamp(bh * (1.0f - inFrom), 0.0f, bh);
        g.drawRect(juce::Rectangle<float>(x, top, bw, bottom - top), thickness);
    }
}

void SoftBar::DrawSecondaryValue(juce::Graphics& g, float inValue, juce::Colour inColour, juce::Colour inSecondColour,
                                 int)
{
    g.setColour(inColour.overlaidWith(inSecondColour));
    g.fillRect(GetValueRect(inValue));
}

// Redraws just the two lines. One extra pixel on each side covers their smoothed edges.
void SoftBar::RepaintValueRange(float inA, float inB)
{
    repaint(GetValueRect(inA).getSmallestIntegerContainer().expanded(1));
    repaint(GetValueRect(inB).getSmallestIntegerContainer().expanded(1));
}

// ---- TextSlider --------------------------------------------------------------------------------

TextSlider::TextSlider(const std::string& inName, const ISliderAttribute& inAttributes,
                       DeclarativeUI::IParameterControllerGenerator* inGenerator,
                       const std::vector<int32_t>& inParamIds)
    : ISlider(inName, inAttributes, inGenerator, inParamIds)
{
    // A value field shows its value itself: no value pop-up unless the element asks for one.
    mTooltipPopup = false;
}

TextSlider::~TextSlider()
{
    // The desktop is shared by every slider of the process: it must not keep calling a slider
    // destroyed while selected.
    ListenToDesktop(false);
    // The editor must not call back into the slider while both are being destroyed, so the
    // listener goes first.
    if (mEditor)
        mEditor->removeListener(this);
}

const AttributeRegistry& TextSlider::GetAttributes() const
{
    static const AttributeRegistry table = [this] {
        // The setter of the precision entry works with unsigned numbers and caps them at the
        // largest int, because a bigger one would not fit the member.
        AttributeRegistry t = ISlider::GetAttributes().Derive("textslider");
        t.AddBoolAttribute<TextSlider>("display-mapping", &TextSlider::mDisplayMapping, true)
            .AddBoolAttribute<TextSlider>("display-unit", &TextSlider::mDisplayUnit, false)
            .AddBoolAttribute<TextSlider>("adapt-precision", &TextSlider::mAdaptPrecision, false)
            .AddFloatAttribute<TextSlider>("span-height", &TextSlider::mSpanHeight, 0.2f)
            .AddBoolAttribute<TextSlider>("value-marker", &TextSlider::mValueMarker, false);
        // An unsigned entry: a negative precision is refused and the old one kept.
        t.Set("precision-displayed",
              {kAttributeUnsigned, AttributeValue(3u),
               [](const AttributesHolder& h) {
                   return AttributeValue(static_cast<unsigned>(AttributeRegistry::Cast<TextSlider>(h).mPrecisionDisplayed));
               },
               [](AttributesHolder& h, const AttributeValue& v) {
                   const unsigned precision = v.ToUnsigned();
                   AttributeRegistry::Cast<TextSlider>(h).mPrecisionDisplayed =
                       static_cast<int>(std::min(precision, static_cast<unsigned>(std::numeric_limits<int>::max())));
               },
               {}, 0});
        return t;
    }();
    return table;
}

// Reads the display options and the table of fixed texts. Unit and adaptive precision matter only
// for mapped values, so with mapping off these attributes are not even read.
void TextSlider::InitFromXml(rapidxml::xml_node<char>* inNode, UIBuilderContext& ioContext)
{
    const AttributeReader a = ReaderFor(inNode, ioContext, getName().toStdString());
    mDisplayMapping = a.Bool("display-mapping", mDisplayMapping);
    if (mDisplayMapping)
    {
        mDisplayUnit = a.Bool("display-unit", mDisplayUnit);
        mAdaptPrecision = a.Bool("adapt-precision", mAdaptPrecision);
    }
    mPrecisionDisplayed = std::max(0, a.Int("precision-displayed", 3));
    // The attribute may be repeated on the element, one entry each, and the style is not searched
    // for it. For example, 0.5;Half shows Half at the value 0.5. If a key comes twice, the later
    // text wins.
    for (auto* attribute = inNode->first_attribute("text-for-value"); attribute;
         attribute = attribute->next_attribute("text-for-value"))
    {
        const std::string text(attribute->value(), attribute->value_size());
        // The first semicolon splits the entry, so the text itself may contain more of them.
        const std::size_t separator = text.find(';');
        if (separator == std::string::npos)
            NTHROW(std::string("text-for-value") + " attribute malformed in " + a.mName +
                   ". Should be 'value_in_float;text'.");
        // The part before the semicolon is an arithmetic expression and may use constants. It is
        // narrowed to float because the lookup uses the float value of the parameter and needs an
        // exact match.
        const auto key = static_cast<float>(
            DeclarativeUI::UIBuilderUtils::NamingAttribute("text-for-value", text, [&] {
                return Norvane::ArithmeticExpression::evaluate(text.substr(0, separator),
                                                               ioContext.GetConstantsAndVariables());
            }));
        // A key that is not a number compares equal to every other one and would break the table.
        if (!std::isfinite(key))
            NTHROW(std::string("text-for-value") + " attribute malformed in " + a.mName + ": the value of '" +
                   text + "' is not a finite number.");
        mTextForValue[key] = text.substr(separator + 1);
    }
    mSpanHeight = a.Float("span-height", mSpanHeight);
    mValueMarker = a.Bool("value-marker", false);
}

// Sets up what depends on the finished component: the slot, the cursor, the editing state and the
// knowledge about the item list. It may run again for a rebuilt slider, so it starts from a clean
// state.
void TextSlider::UpdateAfterChildrenLoading()
{
    ISlider::UpdateAfterChildrenLoading();
    // The switch changes the text and not the value, so the view has to be refreshed explicitly.
    Slots::RegisterSlot("DisplayMapping", std::function<void(int)>([this](int inValue) {
                     mDisplayMapping = inValue != 0;
                     UpdateViewFromModel(GetParamIdFromIdx(mParamIdxToPaint));
                 }));
    setMouseCursor(isEnabled() ? juce::MouseCursor::UpDownResizeCursor : juce::MouseCursor::NormalCursor);

    // The typing field is made when the slider is first selected (most never are), in the colours
    // and font the slider has then; a rebuilt slider makes a new one.
    if (mEditor)
    {
        // Listener off, out of the child list, then destroyed: in this order nothing refers to the
        // editor when it goes.
        mEditor->removeListener(this);
        removeChildComponent(mEditor.get());
        mEditor.reset();
    }
    // With no editor left this resets the flags and leaves the desktop's listener list.
    SetEditing(false);

    AnalyseItems();
    if (mValueMarker)
    {
        // With a value marker the text keeps the upper half and the marker takes the lower. The
        // half is rounded up: 41 pixels give 21.
        const float half = static_cast<float>((getHeight() + 1) / 2);
        const float stored = mRelH * static_cast<float>(getHeight());
        mTextH = stored >= 1.0f ? half / stored : half;
    }
}

// Finds out whether the items of a discrete parameter are numbers and in which order, so that
// ApplyTypedText can match typed text against them. The result belongs to the painted parameter
// and must be renewed when that changes.
void TextSlider::AnalyseItems()
{
    // Cleared first, so a continuous parameter or an empty list leaves no result from the one
    // before.
    mItemsAreNumbers = false;
    mItemOrder = 0;
    IParameterController* controller = GetParameterController(GetParamIdFromIdx(mParamIdxToPaint));
    if (!controller || !controller->IsDiscrete())
        return;
    const std::vector<std::string> items = controller->GetTextArray();
    // The list and the reported count may differ; the smaller is used, and a negative count
    // becomes 0 before the conversion to an unsigned type.
    const std::size_t count =
        std::min(items.size(), static_cast<std::size_t>(std::max(0, controller->GetNbDiscreteValues())));
    if (count == 0)
        return;
    mItemsAreNumbers = true;
    for (std::size_t i = 0; i < count; ++i)
    {
        const juce::String item(items[i]);
        // An item passes when removing all characters that cannot be typed leaves it unchanged.
        // One item that fails makes the whole list text.
        if (!item.equalsIgnoreCase(item.retainCharacters(kTypedCharacters)))
            mItemsAreNumbers = false;
    }
    if (!mItemsAreNumbers)
        return;
    // The order must be strict, so two equal items end both flags and the search becomes linear. A
    // single item counts as increasing.
    bool increasing = true;
    bool decreasing = true;
    for (std::size_t i = 1; i < count; ++i)
    {
        const double previous = juce::String(items[i - 1]).getDoubleValue();
        const double current = juce::String(items[i]).getDoubleValue();
        increasing = increasing && current > previous;
        decreasing = decreasing && current < previous;
    }
    mItemOrder = increasing ? 1 : (decreasing ? 2 : 0);
}

// The new parameter may have another list, so it is analysed before the text is refreshed.
void TextSlider::SetParamIdxToPaint(int inIndex)
{
    ISlider::SetParamIdxToPaint(inIndex);
    AnalyseItems();
    UpdateViewFromModel(GetParamIdFromIdx(inIndex));
}

// The classic locale keeps a decimal point whatever the system uses. Without a fixed format the
// precision counts significant digits: 0.123456 with 3 gives 0.123.
std::string TextSlider::RawValueText(float inValue) const
{
    std::ostringstream stream;
    stream.imbue(std::locale::classic());
    stream << std::setprecision(mPrecisionDisplayed) << inValue;
    return stream.str();
}

// Tries the sources in order: the raw number, a fixed text, the item of a discrete parameter, the
// formatted value. inValue serves the first two; the others read the parameter's current state. A
// unit is added to the last two, so a fixed text appears exactly as written.
std::string TextSlider::GetDisplayedValueText(int inParamId, float inValue)
{
    if (!mDisplayMapping)
        return RawValueText(inValue);
    // The match is exact in float, so a value that merely rounds to the key does not find it.
    if (const auto found = mTextForValue.find(inValue); found != mTextForValue.end())
        return found->second;
    IParameterController* controller = GetParameterController(inParamId);
    std::string text;
    if (controller->IsDiscrete())
    {
        const std::vector<std::string> items = controller->GetTextArray();
        // A negative index becomes 0, and one past the end gives an empty text and no read outside
        // the list.
        const auto index = static_cast<std::size_t>(std::max(0, controller->GetDiscreteIndex()));
        text = index < items.size() ? items[index] : std::string();
    }
    else
        text = GetValueText(inParamId);
    if (mDisplayUnit)
        if (const std::string unit = controller->GetUnit(); !unit.empty())
            text += " " + unit;
    return text;
}

// The base hears about every parameter, but the text follows the painted one alone.
void TextSlider::UpdateViewFromModel(int32_t inParamId)
{
    ISlider::UpdateViewFromModel(inParamId);
    if (inParamId != GetParamIdFromIdx(mParamIdxToPaint))
        return;
    SetDisplayedText(GetDisplayedValueText(inParamId, GetParamValueNormalized(inParamId)));
    repaint();
}

// Draws the plain background, then corner brackets that show the selection, then the colours over
// the text area.
void TextSlider::PaintBackground(juce::Graphics& g)
{
    SmartComponent::PaintBackground(g);
    const float w = static_cast<float>(getWidth());
    // The height of the text area: all of it, or the upper half rounded up when the lower half
    // belongs to the value marker.
    const float a = static_cast<float>(mValueMarker ? (getHeight() + 1) / 2 : getHeight());
    // The brackets mean that keys will be taken. They go once typing starts, and rounded corners
    // leave no place for them.
    if (mSelected && !mEditing && mCornerSize == 0.0f)
    {
        // Each arm is 15 percent of the height: 6 pixels at 40.
        const float f = a * 0.15f;
        juce::Path brackets;
        auto corner = [&](juce::Point<float> p0, juce::Point<float> p1, juce::Point<float> p2) {
            brackets.startNewSubPath(p0);
            brackets.lineTo(p1);
            brackets.lineTo(p2);
        };
        corner({0.0f, f}, {0.0f, 0.0f}, {f, 0.0f});
        corner({w - f, 0.0f}, {w, 0.0f}, {w, f});
        corner({w, a - f}, {w, a}, {w - f, a});
        corner({f, a}, {0.0f, a}, {0.0f, a - f});
        g.setColour(mTextColour);
        g.strokePath(brackets, juce::PathStrokeType(1.0f));
    }
    if (MidiAssignable* midi = GetPaintedMidiAssignable(); midi && PaintSliderHighlight(*midi, g))
        g.fillRect(juce::Rectangle<float>(0.0f, 0.0f, w, a));
    if (!isEnabled() && mDisableColour.getAlpha() != 0)
    {
        g.setColour(mDisableColour);
        g.fillRect(juce::Rectangle<float>(0.0f, 0.0f, w, a));
    }
}

// A bar along the bottom that grows from the middle, to the right for a positive length and to the
// left for a negative one. At a width of 100 a length of 0.5 is 24.5 pixels. The start is not
// used.
void TextSlider::DrawValueRange(juce::Graphics& g, float, float inLength, juce::Colour inColour,
                                juce::Colour inSecondColour, bool inBothWays)
{
    const float w = static_cast<float>(getWidth());
    const float h = static_cast<float>(getHeight());
    const float e = w / 2.0f;
    const float d = (e - 1.0f) * inLength;
    const float height = h * mSpanHeight;
    g.setColour(inColour.overlaidWith(inSecondColour));
    g.fillRect(juce::Rectangle<float>(d >= 0.0f ? e : e + d, h - height - 1.0f, std::abs(d), height));
    // The opposite direction gets half the height and the same bottom edge, one pixel above the
    // border of the slider.
    if (inBothWays)
        g.fillRect(juce::Rectangle<float>(-d >= 0.0f ? e : e - d, h - height / 2.0f - 1.0f, std::abs(d), height / 2.0f));
}

void TextSlider::DrawSecondaryValue(juce::Graphics& g, float inValue, juce::Colour inColour,
                                    juce::Colour inSecondColour, int inParamId)
{
    if (!mValueMarker)
        return;
    // The id -1 stands for no parameter, for which there is nothing to map, so the plain number is
    // shown.
    const std::string text =
        mDisplayMapping && inParamId != -1 ? GetDisplayedValueText(inParamId, inValue) : RawValueText(inValue);
    g.setFont(GetEffectiveFont());
    g.setColour(inColour.overlaidWith(inSecondColour));
    const int h = getHeight();
    g.drawText(text, juce::Rectangle<int>(0, h / 2, getWidth(), h / 2), juce::Justification(mJustification), true);
}

// ---- Selection and typed entry ----

void TextSlider::MakeEditor()
{
    // Creates the field that takes typed values, as a hidden child. It is made at the first press,
    // because keys go through it even before it is visible.
    mEditor = std::make_unique<NTextEditor>();
    mEditor->addListener(this);
    addChildComponent(mEditor.get(), -1);
    // Six characters at most, from the set that keyPressed also tests, so a key that opens the
    // field is one the field accepts.
    mEditor->setInputRestrictions(6, kTypedCharacters);
    mEditor->setColour(juce::TextEditor::backgroundColourId, kNoColour);
    // Text, selection, caret and outlines share the text colour, and selected text takes the
    // background colour to stay readable on it.
    for (int id : {static_cast<int>(juce::TextEditor::textColourId), static_cast<int>(juce::TextEditor::highlightColourId),
                   static_cast<int>(juce::CaretComponent::caretColourId), static_cast<int>(juce::TextEditor::outlineColourId),
                   static_cast<int>(juce::TextEditor::focusedOutlineColourId)})
        mEditor->setColour(id, mTextColour);
    mEditor->setColour(juce::TextEditor::highlightedTextColourId, mBgColour);
    mEditor->setFont(GetEffectiveFont());
    // Hidden and out of the way until typing begins.
    mEditor->setWantsKeyboardFocus(false);
    mEditor->setInterceptsMouseClicks(false, false);
    mEditor->setCaretVisible(false);
}

// A press selects the slider, so that the next typed key opens the field. It returns false in each
// case and so never claims the press.
bool TextSlider::HandleFeatureMouseEvent(int inKind, const juce::MouseEvent&, int&)
{
    if (inKind != kMouseDownHook)
        return false;
    juce::Component* focused = juce::Component::getCurrentlyFocusedComponent();
    // A press while the slider or its field already has the focus must not clear what has been
    // typed.
    if (mSelected && focused && (focused == this || isParentOf(focused)))
        return false;
    // Must come before the first use of the editor below, which would otherwise be a null pointer.
    if (!mEditor)
        MakeEditor();
    mEditor->clear();
    // A component that does not want the focus is not given it, so the wish has to be set before
    // the grab.
    setWantsKeyboardFocus(true);
    grabKeyboardFocus();
    mSelected = true;
    // A click elsewhere has to end the selection, and only a listener on the whole desktop hears
    // it.
    ListenToDesktop(true);
    repaint();
    return false;
}

// The flag makes repeated calls harmless: the listener is added once and removed once, and
// SetEditing(false) may run any number of times.
void TextSlider::ListenToDesktop(bool inOn)
{
    if (inOn == mListeningToDesktop)
        return;
    if (inOn)
        juce::Desktop::getInstance().addGlobalMouseListener(&mClicksElsewhere);
    else
        juce::Desktop::getInstance().removeGlobalMouseListener(&mClicksElsewhere);
    mListeningToDesktop = inOn;
}

void TextSlider::ClicksElsewhere::mouseDown(const juce::MouseEvent& inEvent)
{
    // The slider's own presses, and those of its editor, reach the slider directly.
    juce::Component* on = inEvent.eventComponent;
    if (on == &mSlider || mSlider.isParentOf(on))
        return;
    // A press on another component drops the selection and any text typed so far, without applying
    // it.
    mSlider.Guard("mouseDown", [&] { mSlider.SetEditing(false); });
}

// Passes keys to the hidden editor while the slider is selected. A typed digit changes its text,
// which calls textEditorTextChanged, and that opens the field with the first character already in
// it.
bool TextSlider::keyPressed(const juce::KeyPress& inKey)
{
    bool handled = false;
    Guard("keyPressed", [&] {
        if (!mSelected || mEditing || !mEditor)
            return;
        const juce::juce_wchar character = inKey.getTextCharacter();
        // Keys without a character give 0, which must not be looked up in the set.
        const bool typed = character != 0 && juce::String(kTypedCharacters).containsChar(character);
        const bool plainReturn = inKey.getKeyCode() == juce::KeyPress::returnKey &&
                                 !inKey.getModifiers().isAnyModifierKeyDown();
        if (typed || inKey.getKeyCode() == juce::KeyPress::escapeKey || plainReturn)
        {
            // Escape and Return are passed on too, so their callbacks decide; while not editing,
            // Return applies nothing.
            handled = mEditor->keyPressed(inKey);
            return;
        }
        // Any other key ends the selection and is reported as not handled, so it stays available
        // to others.
        SetEditing(false);
    });
    return handled;
}

// Runs at the first character and opens the field. Later ones find mEditing set and leave at once,
// so the layout is done once for each entry.
void TextSlider::textEditorTextChanged(juce::TextEditor&)
{
    Guard("textEditorTextChanged", [&] {
        if (!mSelected || mEditing || !mEditor)
            return;
        mEditor->setBounds(GetTextBox());
        const juce::Font font = GetEffectiveFont();
        // The font may be two pixels higher than the box but no more: a box of 14 brings a font of
        // 20 down to 16.
        mEditor->applyFontToAllText(font.withHeight(std::min(static_cast<float>(mEditor->getHeight() + 2), font.getHeight())));
        SetEditing(true);
    });
}

void TextSlider::textEditorReturnKeyPressed(juce::TextEditor&)
{
    Guard("textEditorReturnKeyPressed", [&] {
        // Without typing there is no text, and reading it would write a 0.
        if (mEditing)
            ApplyTypedText();
    });
}

void TextSlider::textEditorEscapeKeyPressed(juce::TextEditor&)
{
    // Leaves without writing; SetEditing clears the text.
    Guard("textEditorEscapeKeyPressed", [&] { SetEditing(false); });
}

void TextSlider::textEditorFocusLost(juce::TextEditor&)
{
    // Losing the focus discards the entry just as Escape does. Return is the way to apply it.
    Guard("textEditorFocusLost", [&] { SetEditing(false); });
}

// Turns the typed number into a normalised value. For a continuous parameter it is a plain value,
// for a list of numbers it picks an item, and for a list of texts it is the index itself, with
// negatives raised to 0 and fractions cut off.
void TextSlider::ApplyTypedText()
{
    const int id = GetParamIdFromIdx(mParamIdxToPaint);
    IParameterController* controller = GetParameterController(id);
    // Text that is not a number reads as 0.
    const auto x = static_cast<float>(mEditor->getText().getDoubleValue());
    auto write = [&](float inValue) { InOwnGesture([&] { SetValueNormalized(inValue); }); };
    if (!controller->IsDiscrete())
    {
        // A mapping set on the slider goes before the parameter's own, so the typed number has the
        // scale the slider works in.
        const Norvane::MappingTools::Mapping& mapping = mHasMapping ? mMapping : controller->GetMapping();
        write(mapping.PlainToNormalized(x));
    }
    else
    {
        const int count = controller->GetNbDiscreteValues();
        auto indexValue = [count](int inIndex) {
            // Indices are spread evenly over 0..1: index 2 of 5 gives 0.5. A list of one would
            // divide by 0 and gets 0.
            return count <= 1 ? 0.0f : static_cast<float>(inIndex) / static_cast<float>(count - 1);
        };
        if (mItemsAreNumbers)
        {
            const std::vector<std::string> items = controller->GetTextArray();
            const int n = std::min(count, static_cast<int>(items.size()));
            // Items are narrowed to float like the typed number, since 0.1 as a double does not
            // equal 0.1 as a float.
            auto number = [&](int i) { return static_cast<float>(juce::String(items.at(static_cast<std::size_t>(i))).getDoubleValue()); };
            int found = -1;
            if (mItemOrder == 1 || mItemOrder == 2)
            {
                // Binary search for the first item that is not before x. Among 10, 20 and 30 the
                // number 15 gives 20. Past the last item low ends at 3 and is brought back to the
                // last index, so 99 gives 30.
                int low = 0;
                int high = n;
                while (low < high)
                {
                    const int middle = (low + high) / 2;
                    const bool before = mItemOrder == 1 ? number(middle) < x : number(middle) > x;
                    if (before)
                        low = middle + 1;
                    else
                        high = middle;
                }
                found = std::min(low, n - 1);
            }
            else
                for (int i = 0; i < n && found < 0; ++i)
                    if (number(i) == x)
                        found = i;
            if (found < 0)
                return; // no item has that number: the editor stays open
            write(indexValue(found));
        }
        else
            write(indexValue(std::max(0, static_cast<int>(x))));
    }
    // Reached only after a write, so the field closes on success.
    SetEditing(false);
}

// The one switch between showing and typing, which keeps flags, focus, visibility and the desktop
// listener in step. Switching off also ends the selection, so it serves as a full reset and may be
// called when nothing is open.
void TextSlider::SetEditing(bool inOn)
{
    mEditing = inOn;
    // The slider's own text is hidden while the field lies over it.
    mTextDisplay = !inOn;
    if (mEditor)
    {
        // Focus wish and visibility come before the grab below, which needs both.
        mEditor->setWantsKeyboardFocus(inOn);
        mEditor->setVisible(inOn);
        mEditor->setInterceptsMouseClicks(inOn, inOn);
        mEditor->setCaretVisible(inOn);
    }
    if (inOn)
    {
        // The slider gives up its own wish for the focus, so that it stays with the field.
        setWantsKeyboardFocus(false);
        if (mEditor)
            mEditor->grabKeyboardFocus();
    }
    else
    {
        if (mEditor)
            mEditor->clear();
        // Goes with the selection: once nothing is selected, clicks elsewhere are of no interest.
        ListenToDesktop(false);
        mSelected = false;
    }
    repaint();
}

void TextSlider::enablementChanged()
{
    // The cursor promises a vertical drag, so it has to change when the slider can no longer be
    // dragged.
    setMouseCursor(isEnabled() ? juce::MouseCursor::UpDownResizeCursor : juce::MouseCursor::NormalCursor);
    SmartComponent::enablementChanged();
}

// Mouse events can also arrive from the text field inside the slider. This handler and the ones
// after it drop those, so work in the field neither hovers nor moves the value.
void TextSlider::mouseMove(const juce::MouseEvent& inEvent)
{
    if (IsOwnEvent(inEvent))
        ISlider::mouseMove(inEvent);
}

void TextSlider::mouseEnter(const juce::MouseEvent& inEvent)
{
    if (IsOwnEvent(inEvent))
        ISlider::mouseEnter(inEvent);
}

void TextSlider::mouseExit(const juce::MouseEvent& inEvent)
{
    if (IsOwnEvent(inEvent))
        ISlider::mouseExit(inEvent);
}

// Without the test a press to place the caret would also count as a press on the slider.
void TextSlider::mouseDown(const juce::MouseEvent& inEvent)
{
    if (IsOwnEvent(inEvent))
        ISlider::mouseDown(inEvent);
}

// Likewise, selecting text with the mouse must not change the value.
void TextSlider::mouseDrag(const juce::MouseEvent& inEvent)
{
    if (IsOwnEvent(inEvent))
        ISlider::mouseDrag(inEvent);
}

void TextSlider::mouseUp(const juce::MouseEvent& inEvent)
{
    if (IsOwnEvent(inEvent))
        ISlider::mouseUp(inEvent);
}

// A double click selects a word in the field and must not reach the slider's own double-click
// action.
void TextSlider::mouseDoubleClick(const juce::MouseEvent& inEvent)
{
    if (IsOwnEvent(inEvent))
        ISlider::mouseDoubleClick(inEvent);
}

void TextSlider::mouseWheelMove(const juce::MouseEvent& inEvent, const juce::MouseWheelDetails& inWheel)
{
    if (IsOwnEvent(inEvent))
        ISlider::mouseWheelMove(inEvent, inWheel);
}

// The slider has no use for a pinch and hands it to its parent, with the position converted to the
// parent's coordinates. Without a parent it is dropped.
void TextSlider::mouseMagnify(const juce::MouseEvent& inEvent, float inScale)
{
    if (!IsOwnEvent(inEvent))
        return;
    if (juce::Component* parent = getParentComponent())
        parent->mouseMagnify(inEvent.getEventRelativeTo(parent), inScale);
}

// ---- ImageSlider -------------------------------------------------------------------------------

namespace {

// A whole decimal integer: an optional sign, then digits only.
bool IsWholeInteger(const std::string& inText)
{
    // Stricter than a conversion: +12 passes, while an empty text, a lone sign, 1e3 and 12px do
    // not.
    if (inText.empty())
        return false;
    std::size_t start = inText[0] == '-' || inText[0] == '+' ? 1 : 0;
    if (start == inText.size())
        return false;
    return std::all_of(inText.begin() + static_cast<std::ptrdiff_t>(start), inText.end(),
                       [](char c) { return c >= '0' && c <= '9'; });
}

// A frame count given as an attribute: a non-negative integer up to the largest int.
int ReadFrameCount(const AttributeReader& inReader, const char* inName)
{
    // Reads as double so that the limit can be tested before the conversion to int. Absent means
    // 0; NaN fails the negated test; a fraction is cut off, so 12.7 gives 12.
    const auto [found, value] = Utils::GetOptionalDoubleAttribute(inName, inReader.mNode, inReader.mStyle,
                                                                  inReader.mContext);
    if (!found)
        return 0;
    if (!(value >= 0.0) || value > static_cast<double>(std::numeric_limits<int>::max()))
        NTHROW(std::string("Value of ") + inName + " out of range for slider " + inReader.mName);
    return static_cast<int>(value);
}

} // namespace

ImageSlider::ImageSlider(const std::string& inName, const ISliderAttribute& inAttributes,
                         DeclarativeUI::IParameterControllerGenerator* inGenerator,
                         const std::vector<int32_t>& inParamIds)
    : ISlider(inName, inAttributes, inGenerator, inParamIds)
{
}

// The marker's sizes are 0 in the table; InitFromXml replaces them by the frame's size when a
// marker image is given.
const AttributeRegistry& ImageSlider::GetAttributes() const
{
    static const AttributeRegistry table = [this] {
        AttributeRegistry t = ISlider::GetAttributes().Derive("imageslider");
        t.AddIntAttribute<ImageSlider>("image-nb", &ImageSlider::mImageNb, 1)
            .AddIntAttribute<ImageSlider>("marker-image-nb", &ImageSlider::mMarkerImageNb, 0)
            .AddIntAttribute<ImageSlider>("marker-x", &ImageSlider::mMarkerX, 0)
            .AddIntAttribute<ImageSlider>("marker-y", &ImageSlider::mMarkerY, 0)
            .AddIntAttribute<ImageSlider>("marker-w", &ImageSlider::mMarkerW, 0)
            .AddIntAttribute<ImageSlider>("marker-h", &ImageSlider::mMarkerH, 0);
        return t;
    }();
    return table;
}

// Frames count from 1. With 10 frames the value 0.35 gives 3.5, cut to 3, so frame 4. Value 1
// would give 10 and is held at 9, so frame 10. A value that is not finite counts as 0.
int ImageSlider::FrameForValue(float inValue, int inFrameCount)
{
    if (inFrameCount < 1)
        return 1;
    const double value = std::isfinite(inValue) ? static_cast<double>(inValue) : 0.0;
    const double scaled = std::clamp(static_cast<double>(inFrameCount) * value, 0.0,
                                     static_cast<double>(inFrameCount - 1));
    return static_cast<int>(scaled) + 1;
}

// Takes the frame count from the end of the file name when no attribute gives it:
// knobs/dial_64.png yields 64.
int ImageSlider::FrameCountFromPath(const std::string& inPath, const std::string& inAttributeName,
                                    const std::string& inComponentName)
{
    const std::size_t slash = inPath.find_last_of('/');
    const std::size_t dot = inPath.rfind('.');
    // A dot before the last slash belongs to a folder name and starts no extension.
    const bool hasExtension = dot != std::string::npos && (slash == std::string::npos || dot > slash);
    const std::string stem = hasExtension ? inPath.substr(0, dot) : inPath;
    const std::size_t underscore = stem.rfind('_');
    // Without an underscore the whole stem has to be the number.
    const std::string tail = underscore == std::string::npos ? stem : stem.substr(underscore + 1);
    if (!IsWholeInteger(tail))
        NTHROW(inComponentName + ": Attribute (" + inAttributeName + ") required not defined");
    // More than ten significant digits are out of the int range (and of what stoll reads).
    const std::size_t significant = tail.find_first_not_of("+-0");
    // The length is tested first, because stoll throws an exception of its own when the number is
    // too large. Signs and leading zeros do not count, so 00000000000012 is still 12.
    const bool tooLong = significant != std::string::npos && tail.size() - significant > 10;
    const long long count = tooLong ? std::numeric_limits<long long>::max() : std::stoll(tail);
    if (count > std::numeric_limits<int>::max() || count < std::numeric_limits<int>::min())
        NTHROW("Value of " + inAttributeName + " out of range for slider " + inComponentName);
    return static_cast<int>(count);
}

void ImageSlider::InitFromXml(rapidxml::xml_node<char>* inNode, UIBuilderContext& ioContext)
{
    const AttributeReader a = ReaderFor(inNode, ioContext, getName().toStdString());
    const std::string image =
        Utils::GetRequiredStringAttribute("image", a.mNode, a.mStyle, ioContext.mStringConstants, std::string());
    // The count must be known before SetSizeFromImage, which uses it to choose between an image
    // and a strip.
    mImageNb = a.Has("image-nb") ? ReadFrameCount(a, "image-nb") : FrameCountFromPath(image, "image-nb", a.mName);
    if (!AddImageStrip("image", image))
        NTHROW("Can't find image strip " + image + " for slider " + a.mName);
    SetSizeFromImage("image");

    if (const std::string hover = a.Text("hover-image"); !hover.empty())
    {
        if (!AddImageStrip("hover-image", hover))
            NTHROW("Can't find (hover) image strip " + hover + " for slider " + a.mName);
        // The flag spares the painting code a lookup for a strip that was never added.
        mHasHoverStrip = true;
    }
    if (const std::string marker = a.Text("marker-image"); !marker.empty())
    {
        mMarkerImageNb = a.Has("marker-image-nb") ? ReadFrameCount(a, "marker-image-nb")
                                                   : FrameCountFromPath(marker, "marker-image-nb", a.mName);
        if (!AddImageStrip("marker-image", marker))
            NTHROW("Can't find marker image strip " + marker + " for slider " + a.mName);
        mMarkerX = a.Int("marker-x", 0);
        mMarkerY = a.Int("marker-y", 0);
        int width = 0;
        int height = 0;
        // The first frame gives the marker its size, unless width or height is stated; all frames
        // are drawn into that one rectangle.
        GetImageStripFrameSize("marker-image", 1, width, height);
        mMarkerW = a.Int("marker-w", width);
        mMarkerH = a.Int("marker-h", height);
    }
}

// Sizes given by the layout stay; a width or height of 0 is filled in from the picture, each on
// its own.
void ImageSlider::SetSizeFromImage(const std::string& inKey)
{
    int width = 0;
    int height = 0;
    const bool found = mImageNb < 2 ? (GetImageSize(inKey, width, height) || GetImageStripFrameSize(inKey, 1, width, height))
                                    : GetImageStripFrameSize("image", 1, width, height);
    if (!found)
        return;
    setBounds(getX(), getY(), getWidth() > 0 ? getWidth() : width, getHeight() > 0 ? getHeight() : height);
}

int ImageSlider::ComputeFrame()
{
    return FrameForValue(GetParamValueNormalized(GetParamIdFromIdx(mParamIdxToPaint)), mImageNb);
}

// Many small changes fall on the same frame, so the slider is redrawn only when the frame number
// changes. With no frames there is nothing to compare, and it is redrawn each time.
void ImageSlider::UpdateViewFromModel(int32_t inParamId)
{
    ISlider::UpdateViewFromModel(inParamId);
    if (inParamId != GetParamIdFromIdx(mParamIdxToPaint))
        return;
    if (mImageNb == 0)
    {
        mCurrentFrame = 1;
        repaint();
        return;
    }
    if (const int frame = ComputeFrame(); frame != mCurrentFrame)
    {
        mCurrentFrame = frame;
        repaint();
    }
}

// Another parameter may stand at another value, so the frame is worked out anew at once and not at
// the next change.
void ImageSlider::SetParamIdxToPaint(int inIndex)
{
    ISlider::SetParamIdxToPaint(inIndex);
    if (const int frame = ComputeFrame(); frame != mCurrentFrame)
    {
        mCurrentFrame = frame;
        repaint();
    }
}

// The hover strip and the hover colour follow the pointer: each crossing of the edge repaints.
void ImageSlider::mouseEnter(const juce::MouseEvent& inEvent)
{
    // The flag is set before the repaint is asked for, as painting chooses the strip by it.
    mHovered = true;
    repaint();
    ISlider::mouseEnter(inEvent);
}

void ImageSlider::mouseExit(const juce::MouseEvent& inEvent)
{
    mHovered = false;
    repaint();
    SmartComponent::mouseExit(inEvent);
}

// The slider takes the mouse where its current frame is at least about a quarter opaque; elsewhere
// the component behind gets it. Without an image or a size the whole rectangle counts.
bool ImageSlider::hitTest(int inX, int inY)
{
    if (mAlphaHitTestDisabled)
        return true;
    // The current frame is used, so the sensitive shape follows the picture. Frame numbers start
    // at 1, hence the floor.
    const juce::Image image = GetImage("image", static_cast<uint32_t>(std::max(1, mCurrentFrame)));
    if (!image.isValid() || getWidth() <= 0 || getHeight() <= 0)
        return true;
    // Component pixels are scaled to image pixels: in a slider 128 wide with an image of 64, x 100
    // becomes 50.
    const int px = static_cast<int>(static_cast<double>(image.getWidth()) / getWidth() * inX);
    const int py = static_cast<int>(static_cast<double>(image.getHeight()) / getHeight() * inY);
    if (px < 0 || py < 0 || px >= image.getWidth() || py >= image.getHeight())
        return false;
    return image.getPixelAt(px, py).getAlpha() > 63;
}

// Draws a frame and then lays colours over it in the shape of its alpha, so transparent parts stay
// free. The order is highlight, hover, foreground, disable, with later ones on top.
void ImageSlider::DrawFrame(juce::Graphics& g, const juce::Image& inImage, int inX, int inY, int inW, int inH,
                            juce::Colour inHighlight)
{
    if (!inImage.isValid())
        return;
    const juce::Rectangle<float> area(static_cast<float>(inX), static_cast<float>(inY), static_cast<float>(inW),
                                      static_cast<float>(inH));
    // The opacity comes from the colour the caller has set in the graphics context, so callers set
    // one first.
    g.drawImage(inImage, area, juce::RectanglePlacement::stretchToFit, false);
    auto silhouette = [&](juce::Colour inColour) {
        g.setColour(inColour);
        g.drawImage(inImage, area, juce::RectanglePlacement::stretchToFit, true);
    };
    if (inHighlight.getAlpha() != 0)
        silhouette(inHighlight);
    if (isEnabled() && IsPointerOver(*this, true) && mHoverColour.getAlpha() != 0)
        silhouette(mHoverColour);
    if (mForegroundColour.getAlpha() != 0)
        silhouette(mForegroundColour);
    if (!isEnabled() && mDisableColour.getAlpha() != 0)
        silhouette(mDisableColour);
}

void ImageSlider::PaintBackground(juce::Graphics& g)
{
    if (mImageNb <= 0)
        return;
    g.setColour(juce::Colours::white);
    // The hover strip uses the same frame number as the normal one, so both need the same order of
    // frames.
    const char* key = mHasHoverStrip && mHovered ? "hover-image" : "image";
    juce::Colour highlight(0x00ffffffu);
    if (MidiAssignable* midi = GetPaintedMidiAssignable())
        highlight = GetSliderHighlightColour(*midi);
    DrawFrame(g, GetImage(key, static_cast<uint32_t>(std::max(1, mCurrentFrame))), 0, 0, getWidth(), getHeight(),
              highlight);
}

// Marker position and size are given for the height at load. Both axes follow the height, which
// keeps the marker's proportions: from 50 to 75 an x of 10 becomes 15. Fractions are cut off.
juce::Rectangle<int> ImageSlider::GetMarkerBounds() const
{
    // Before the first layout the load height is 0: the marker keeps its loaded size.
    const double scale = mHeightAtLoad > 0 ? static_cast<double>(getHeight()) / mHeightAtLoad : 1.0;
    return {static_cast<int>(mMarkerX * scale), static_cast<int>(mMarkerY * scale), static_cast<int>(mMarkerW * scale),
            static_cast<int>(mMarkerH * scale)};
}

void ImageSlider::DrawSecondaryValue(juce::Graphics& g, float inValue, juce::Colour inColour,
                                     juce::Colour inSecondColour, int)
{
    if (mMarkerImageNb <= 0)
        return;
    // The marker is a picture, so of this colour just the alpha takes effect, as the opacity of
    // the frame.
    g.setColour(inColour);
    const juce::Rectangle<int> area = GetMarkerBounds();
    DrawFrame(g, GetImage("marker-image", static_cast<uint32_t>(FrameForValue(inValue, mMarkerImageNb))), area.getX(),
              area.getY(), area.getWidth(), area.getHeight(), inSecondColour);
}

// The marker stays in one place and changes its frame, so one rectangle covers both the old and
// the new value.
void ImageSlider::RepaintValueRange(float, float)
{
    repaint(GetMarkerBounds());
}

// ---- ImageTextSlider ---------------------------------------------------------------------------

ImageTextSlider::ImageTextSlider(const std::string& inName, const ISliderAttribute& inAttributes,
                                 DeclarativeUI::IParameterControllerGenerator* inGenerator,
                                 const std::vector<int32_t>& inParamIds)
    : ImageSlider(inName, inAttributes, inGenerator, inParamIds)
{
}

// The strip holds glyphs here and not one frame for each value, so no frame count is read and
// ImageSlider's version is not called.
void ImageTextSlider::InitFromXml(rapidxml::xml_node<char>* inNode, UIBuilderContext& ioContext)
{
    const AttributeReader a = ReaderFor(inNode, ioContext, getName().toStdString());
    const std::string image =
        Utils::GetRequiredStringAttribute("image", a.mNode, a.mStyle, ioContext.mStringConstants, std::string());
    if (!AddImageStrip("image", image))
        NTHROW("Can't find image strip " + image + " for slider " + a.mName);
}

void ImageTextSlider::UpdateAfterChildrenLoading()
{
    ImageSlider::UpdateAfterChildrenLoading();
    setMouseCursor(isEnabled() ? juce::MouseCursor::UpDownResizeCursor : juce::MouseCursor::NormalCursor);
    // The glyph height as a share of the slider's height at this moment; painting uses it to scale
    // the glyphs with the slider.
    int width = 0;
    int height = 0;
    // A component of no height yet keeps the ratio: no division by zero.
    if (getHeight() > 0 && GetImageStripFrameSize("image", kBlankGlyph, width, height))
        mGlyphHeightRatio = static_cast<float>(height) / static_cast<float>(getHeight());
}

void ImageTextSlider::enablementChanged()
{
    setMouseCursor(isEnabled() ? juce::MouseCursor::UpDownResizeCursor : juce::MouseCursor::NormalCursor);
    SmartComponent::enablementChanged();
}

// Skips ImageSlider's test for a changed frame: the text decides the picture here, so each change
// of the painted parameter redraws.
void ImageTextSlider::UpdateViewFromModel(int32_t inParamId)
{
    ISlider::UpdateViewFromModel(inParamId);
    if (inParamId == GetParamIdFromIdx(mParamIdxToPaint))
        repaint();
}

// Three places: sign, tens and units. A digit glyph has the number of its digit. The text -12
// gives minus, 1, 2, and 7 gives blank, 0, 7.
std::array<int, 3> ImageTextSlider::GlyphsForText(const std::string& inText)
{
    if (inText.empty())
        return {kBlankGlyph, kBlankGlyph, kBlankGlyph};
    // A text that starts with 0 is shown as a dash in the middle place.
    if (inText[0] == '0')
        return {kBlankGlyph, kMinusGlyph, kBlankGlyph};
    const bool negative = inText[0] == '-';
    const int left = negative ? kMinusGlyph : kBlankGlyph;
    // The digits start after the sign, and everything below counts from there.
    const std::size_t p = negative ? 1 : 0;
    auto isDigit = [](char c) { return c >= '0' && c <= '9'; };
    // Only a digit picks a digit glyph; any other character shows blank.
    auto glyph = [&](std::size_t inIndex) {
        return inIndex < inText.size() && isDigit(inText[inIndex]) ? inText[inIndex] - '0' : kBlankGlyph;
    };
    std::size_t digits = 0;
    while (p + digits < inText.size() && isDigit(inText[p + digits]))
        ++digits;
    // A number with a fraction has no glyphs (there is no decimal point): blank rather than a
    // whole number it is not.
    const std::size_t end = p + digits;
    // A digit has to follow the separator, so 1.5 goes blank while a full stop at the end does not
    // matter.
    if (digits > 0 && end + 1 < inText.size() && (inText[end] == '.' || inText[end] == ',') && isDigit(inText[end + 1]))
        return {kBlankGlyph, kBlankGlyph, kBlankGlyph};
    // More digits than the display holds: the largest number it shows, never the first two digits.
    if (digits > 2)
        return {left, 9, 9};
    // With two characters the first is the tens place; a single one moves to the units, with a 0
    // before it.
    if (p + 1 < inText.size())
        return {left, glyph(p), glyph(p + 1)};
    return {left, 0, glyph(p)};
}

// Shows the current item of a discrete parameter as glyphs. A continuous parameter, an index
// outside the list or an empty item leaves the slider unpainted.
void ImageTextSlider::PaintBackground(juce::Graphics& g)
{
    IParameterController* controller = GetParameterController(GetParamIdFromIdx(mParamIdxToPaint));
    if (!controller || !controller->IsDiscrete())
        return;
    const std::vector<std::string> items = controller->GetTextArray();
    const int index = controller->GetDiscreteIndex();
    if (index < 0 || static_cast<std::size_t>(index) >= items.size() || items[static_cast<std::size_t>(index)].empty())
        return;
    const std::array<int, 3> glyphs = GlyphsForText(items[static_cast<std::size_t>(index)]);

    const int w = getWidth();
    const int h = getHeight();
    // Glyph height follows the slider's height, and the strip is centred vertically below.
    const int m = static_cast<int>(static_cast<float>(h) * mGlyphHeightRatio);
    // Margins of 7.5 percent on both sides leave 85 percent for the glyphs.
    const int f = static_cast<int>(static_cast<float>(w) * 0.07499999f);
    const int right = static_cast<int>(static_cast<float>(w) * 0.85f);
    const int y = (h - m) / 2;
    g.setColour(juce::Colours::white);
    for (std::size_t slot = 0; slot < glyphs.size(); ++slot)
    {
        const juce::Image image = GetImage("image", static_cast<uint32_t>(glyphs[slot]));
        // An unusable glyph is skipped and the others keep their places; the height is tested
        // because it is a divisor next.
        if (!image.isValid() || image.getHeight() <= 0)
            continue;
        // The width follows from the height, so each glyph keeps its proportions.
        const int o = static_cast<int>(static_cast<double>(m) * image.getWidth() / image.getHeight());
        // Sign to the left, tens in the middle, units to the right. At a width of 100 with glyphs
        // 20 wide the positions are 7, 39 and 72, so the last one ends at 92.
        const int x = slot == 0 ? f : (slot == 1 ? f + (right - o) / 2 : right + f - o);
        g.drawImage(image, juce::Rectangle<float>(static_cast<float>(x), static_cast<float>(y), static_cast<float>(o),
                                                  static_cast<float>(m)),
                    juce::RectanglePlacement::stretchToFit, false);
    }
}

} // namespace Norvane::JuceNorvaneLib
