// The value features of the sliders: discretisation, mapped drag sensitivity, hide-on-default,
// varying colour, the parameter constrainer and the custom reset value.
#include "widgets/sliders/SliderFeatures.h"
#include "widgets/sliders/SliderFeatureXml.h"

#include "DeclarativeUI/UIBuilderUtils.h"
#include "NColour.h"
#include "math/mapping/PotardMappingUtils.h"
#include "widgets/sliders/Sliders.h"
#include "xml_tools.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace Norvane::JuceNorvaneLib {

using namespace DeclarativeUI;
using XmlNode = rapidxml::xml_node<char>;

namespace {

// Alpha 0, so a fill with it leaves the pixels under it as they are; Paint uses it while the
// slider is shown.
constexpr uint32_t kValueTransparentWhite = 0x00ffffffu;
// The built-in fine step over the normal one.
constexpr float kFineRatio = 0.0625f;

using SliderFeatureXml::StyleOf;
using SliderFeatureXml::ReadFloat;


// The index is resolved on each call, so the features below follow the slider when it starts to
// paint another parameter of its list.
int PaintedValueId(ISlider& inSlider)
{
    return inSlider.GetParamIdFromIdx(inSlider.GetParamIdxToPaint());
}

// The id of an entry of the slider's list, -1 for the index -1.
int IdOfIndex(ISlider& inSlider, int inIndex)
{
    return inIndex == -1 ? -1 : inSlider.GetParamIdFromIdx(inIndex);
}

} // namespace

// ---- Discretization ----

void WithDiscretization::Init(XmlNode* inElement, const std::string&, UIBuilderContext& ioContext,
                              const ParametersAttributes&)
{
    // A count below 2 means continuous dragging; without the attribute the count is -1, which
    // falls under that rule.
    mSteps = UIBuilderUtils::GetIntAttributeBounded("steps", inElement, StyleOf(inElement, ioContext), int32_t{-1},
                                                    ioContext);
    Slots& slots = mSlider;
    // The slot stores the count unchecked; Discretize sorts out the values that give no grid.
    slots.RegisterSlot<void(int)>("SetNbDiscretizationSteps", [this](int inSteps) { mSteps = inSteps; });
}

DraggedValue WithDiscretization::Discretize(float inBase, float inChange, int inSteps,
                                            const Norvane::MappingTools::Mapping& inMapping)
{
    // NaN differs from every number, 0 included, so it needs a test of its own; the base is then
    // handed back unmoved.
    if (inChange == 0.0f || std::isnan(inChange))
        return {inBase, false};
    const float target = inBase + inChange;
    // With 1 step the divisor inSteps - 1 would be 0.
    if (inSteps < 2)
        return {target, false};
    const float bottom = inMapping.NormalizedToPlain(0.0f);
    const float top = inMapping.NormalizedToPlain(1.0f);
    // Both ends are steps, so n steps leave n - 1 intervals. A mapping that falls from bottom to
    // top gives a negative step, and the division below still yields a positive count.
    const float step = (top - bottom) / static_cast<float>(inSteps - 1);
    // An empty (or unusable) range has no grid: the drag stays continuous.
    if (step == 0.0f || !std::isfinite(step))
        return {target, false};
    // The grid counts from the bottom of the range, so both ends are on it.
    const float plain = inMapping.NormalizedToPlain(target);
    const float snapped = bottom + std::round((plain - bottom) / step) * step;
    const float value = inMapping.PlainToNormalized(snapped);
    // The comparison is exact, so the flag is also set by a result that differs from the base in
    // the last bit.
    return {value, value != inBase};
}

// The mapping is fetched when a grid will be computed. In the cases caught first, Discretize
// returns before it reads its mapping, so an empty one does.
DraggedValue WithDiscretization::FilterDraggedValue(float inBase, float inChange, int)
{
    // Every dragged parameter snaps on the grid of the default parameter.
    if (inChange == 0.0f || std::isnan(inChange) || mSteps < 2)
        return Discretize(inBase, inChange, mSteps, {});
    return Discretize(inBase, inChange, mSteps, mSlider.GetParameterController(-1)->GetMapping());
}

// ---- Mapped sensitivity ----

void WithMappedSensitivity::Init(XmlNode* inElement, const std::string& inComponentName, UIBuilderContext& ioContext,
                                 const ParametersAttributes&)
{
    XmlNode* style = StyleOf(inElement, ioContext);
    const float minimum = UIBuilderUtils::NamingAttribute("min-sensitivity", inElement, style, [&] {
        // The test after this read is a negation so that NaN is refused along with 0 and negative
        // values.
        const float value = ReadFloat("min-sensitivity", inElement, style, 0.004f, ioContext);
        if (!(value > 0.0f))
            ThrowSliderFeatureError(inComponentName, "WithMappedSensitivity: Invalid min sensitivity", __LINE__);
        return value;
    });
    const float maximum = UIBuilderUtils::NamingAttribute("max-sensitivity", inElement, style, [&] {
        const float value = ReadFloat("max-sensitivity", inElement, style, 0.004f, ioContext);
        if (!(value > 0.0f))
            ThrowSliderFeatureError(inComponentName, "WithMappedSensitivity: Invalid max sensitivity", __LINE__);
        return value;
    });
    const std::string curveName = UIBuilderUtils::GetStringAttribute(
        "sensitivity-mapping", inElement, style, std::string(ISlider::GetLinearMappingName()), ioContext.mStringConstants);
    Norvane::MappingTools::IPotardMapping* curve = Norvane::MappingTools::GetPotardMapping(curveName);
    // The minimum is the sensitivity at position 0 and the maximum the one at position 1; the
    // curve shapes the way between.
    mSensitivityMapping = Norvane::MappingTools::Mapping(minimum, maximum, curve);
    bool bipolar = false;
    if (const auto* attribute = UIBuilderUtils::GetAttribute("bipolar-sensitivity", inElement, style))
        bipolar = xml_tools::GetBoolAttributeWithConstants(attribute, inComponentName, ioContext.mNumericConstants);
    mBipolarSensitivity = bipolar;
}

// The parameter's position becomes a share from 0 to 1, which is mapped to a sensitivity. In
// bipolar mode the share is the distance from the default: with a default of 0.25, a value of
// 0.625 gives 0.375 / 0.75 = 0.5, and 0.125 gives 0.125 / 0.25 = 0.5.
float WithMappedSensitivity::GetDragSensitivity(const juce::MouseEvent& inEvent, int inParamId)
{
    IParameterController* controller = mSlider.GetParameterController(inParamId);
    float position = controller->GetValue();
    if (mSlider.mReverse)
        position = 1.0f - position;
    // A parameter that cannot be reset keeps its plain position, even in bipolar mode.
    if (mBipolarSensitivity && controller->IsResetable())
    {
        // The distance from the default, as a share of the room on that side.
        const float origin = controller->GetDefaultValue();
        // Equality is taken apart because a default of 1 would otherwise divide 0 by 0.
        if (position >= origin)
            position = position == origin ? 0.0f : (position - origin) / (1.0f - origin);
        else
            position = (origin - position) / origin;
    }
    float sensitivity = mSensitivityMapping.NormalizedToPlain(position);
    // Ctrl or the right button cuts the sensitivity to a sixteenth.
    if (inEvent.mods.isCtrlDown() || inEvent.mods.isRightButtonDown())
        sensitivity *= kFineRatio;
    // Infinity or NaN must not reach the drag arithmetic, hence the built-in value instead.
    return std::isfinite(sensitivity) ? sensitivity : ISlider::kBuiltInSensitivity;
}

// ---- Hide on default value ----

void WithHideOnDefaultValue::Init(XmlNode* inElement, const std::string&, UIBuilderContext& ioContext,
                                  const ParametersAttributes&)
{
    if (const auto* attribute = UIBuilderUtils::GetAttribute("hidding-color", inElement, StyleOf(inElement, ioContext)))
        mHidingColour = NColour::GetColourFromAttribute(attribute, ioContext);
}

bool WithHideOnDefaultValue::IsHidden()
{
    // A press keeps the slider visible while it is dragged across its default; presses on child
    // components are not counted.
    if (mSlider.isMouseButtonDown(false))
        return false;
    // isParentOf covers children at any depth but not the slider itself, so a focused child keeps
    // the slider shown.
    juce::Component* focused = juce::Component::getCurrentlyFocusedComponent();
    if (focused != nullptr && mSlider.isParentOf(focused))
        return false;
    // The parameter's own value against its default: a reversed slider hides at the default too.
    IParameterController* controller = mSlider.GetParameterController(PaintedValueId(mSlider));
    // Exact equality: a value just beside the default shows the slider.
    return controller->GetValue() == controller->GetDefaultValue();
}

// Hiding is done by painting over the slider, so it works only on top of what is already drawn.
void WithHideOnDefaultValue::Paint(juce::Graphics& g)
{
    g.setColour(IsHidden() ? mHidingColour : juce::Colour(kValueTransparentWhite));
    // The cover stops inside the border, which therefore stays visible: a width of 100 with a
    // border of 2 leaves 96.
    const float inset = mSlider.mBorder ? mSlider.GetEffectiveBorderThickness() : 0.0f;
    const juce::Rectangle<float> cover(inset, inset, static_cast<float>(mSlider.getWidth()) - 2.0f * inset,
                                       static_cast<float>(mSlider.getHeight()) - 2.0f * inset);
    const float corner = mSlider.GetCornerPixels();
    if (corner > 0.0f)
        g.fillRoundedRectangle(cover, corner);
    else
        g.fillRect(cover);
}

// ---- Varying colour ----

void WithVaryingColor::Init(XmlNode* inElement, const std::string& inComponentName, UIBuilderContext& ioContext,
                            const ParametersAttributes&)
{
    XmlNode* style = StyleOf(inElement, ioContext);
    mMinAlpha = ReadFloat("min-alpha", inElement, style, 0.5f, ioContext);
    // The minimum is checked first, since the maximum is then tested against it. NaN fails these
    // negated tests as well.
    if (!(mMinAlpha >= 0.0f && mMinAlpha <= 1.0f))
        ThrowSliderFeatureError(inComponentName, "WithVaryingColor: Invalid min alpha", __LINE__);
    mMaxAlpha = ReadFloat("max-alpha", inElement, style, 1.0f, ioContext);
    if (!(mMaxAlpha <= 1.0f && mMaxAlpha >= mMinAlpha))
        ThrowSliderFeatureError(inComponentName, "WithVaryingColor: Invalid max alpha", __LINE__);
    mAlphaOrigin = ReadFloat("alpha-origin", inElement, style, 0.5f, ioContext);
    if (!(mAlphaOrigin >= 0.0f && mAlphaOrigin <= 1.0f))
        ThrowSliderFeatureError(inComponentName, "WithVaryingColor: Invalid alpha origin", __LINE__);
    // The larger of two spans, which cannot be negative: together they equal maximum minus
    // minimum, and that is at least 0. With the defaults it is max(0, 0.5) = 0.5.
    mAlphaRange = std::max(mAlphaOrigin - mMinAlpha, mMaxAlpha - mAlphaOrigin);
}

// Alpha grows with the distance from the origin, alike on both sides. With the defaults, position
// 0.75 gives 0.25 / 0.5 = 0.5 and an alpha of 0.75; positions 0 and 1 give 1.
float WithVaryingColor::AlphaAt(float inPosition) const
{
    float distance = std::fabs(inPosition - mAlphaOrigin) / mAlphaRange;
    // On the origin with a span of 0 (0/0) the alpha is the one at the origin.
    if (std::isnan(distance))
        distance = 0.0f;
    // A span of 0 gives infinity off the origin, which ends here as 1, the full alpha.
    distance = std::clamp(distance, 0.0f, 1.0f);
    const float alpha = mMinAlpha + distance * (mMaxAlpha - mMinAlpha);
    return std::isnan(alpha) ? mMinAlpha : alpha;
}

void WithVaryingColor::UpdateFromModel(int inParamId)
{
    // The slider's other parameters must not change the look of the painted one.
    if (inParamId != PaintedValueId(mSlider))
        return;
    // The alpha byte truncated, as the rest of the look rounds alphas (0.5 gives 127).
    const float alpha = AlphaAt(mSlider.GetParamValueNormalized(inParamId));
    const auto byte = static_cast<juce::uint8>(alpha <= 0.0f ? 0.0f : alpha >= 1.0f ? 255.0f : alpha * 255.996f);
    // Only the alpha is replaced, not multiplied, so repeated updates do not wear the colour down.
    mSlider.mBgColour = mSlider.mBgColour.withAlpha(byte);
    mSlider.repaint();
}

// ---- Parameter constrainer ----

void WithParamConstrainer::Init(XmlNode* inElement, const std::string& inComponentName, UIBuilderContext& ioContext,
                                const ParametersAttributes& inParams)
{
    XmlNode* style = StyleOf(inElement, ioContext);
    mUpperParamIdx = inParams.FindParamName("constrain-upper");
    mLowerParamIdx = inParams.FindParamName("constrain-lower");
    if (mUpperParamIdx == -1 && mLowerParamIdx == -1)
        ThrowSliderFeatureError(inComponentName,
                                "WithParamConstrainer requires at least a multiple-param with title "
                                "\"constrain-upper\" or \"constrain-lower\"",
                                __LINE__);
    // The margins come before the two updates below, which already use them.
    mConstrainUpperMargin = ReadFloat("constrain-upper-margin", inElement, style, 0.0f, ioContext);
    mConstrainLowerMargin = ReadFloat("constrain-lower-margin", inElement, style, 0.0f, ioContext);
    // The partners hold values already: the bounds start from them, not from the whole range.
    UpdateFromModel(IdOfIndex(mSlider, mUpperParamIdx));
    UpdateFromModel(IdOfIndex(mSlider, mLowerParamIdx));
}

// Moves one bound when its partner changes: an upper partner at 0.8 with a margin of 0.1 sets the
// upper bound to 0.7.
void WithParamConstrainer::UpdateFromModel(int inParamId)
{
    // An unnamed partner also resolves to -1, so without this test the id -1 would match it.
    if (inParamId == -1)
        return;
    if (inParamId == IdOfIndex(mSlider, mUpperParamIdx))
        mUpperBound = mSlider.GetParamValueNormalized(inParamId) - mConstrainUpperMargin;
    else if (inParamId == IdOfIndex(mSlider, mLowerParamIdx))
        mLowerBound = mSlider.GetParamValueNormalized(inParamId) + mConstrainLowerMargin;
}

DraggedValue WithParamConstrainer::FilterDraggedValue(float inBase, float inChange, int inParamId)
{
    // The limits apply to the slider's other parameters; for a partner itself an empty result is
    // returned.
    if (inParamId == IdOfIndex(mSlider, mUpperParamIdx) || inParamId == IdOfIndex(mSlider, mLowerParamIdx))
        return {};
    float value = inBase + inChange;
    // The negated tests send NaN to a bound too. With an upper bound of 0.7, base 0.6 moved by 0.2
    // ends at 0.7.
    if (!(value < mUpperBound))
        value = mUpperBound;
    // The lower bound is applied last: it wins when the bounds cross.
    if (!(value > mLowerBound))
        value = mLowerBound;
    // -1 would read as "no value" and let the drag through unconstrained; the slider clamps it
    // to 0 either way.
    if (value == -1.0f)
        value = 0.0f;
    return {value, false};
}

// ---- Custom reset value ----

void WithCustomResetValue::Init(XmlNode* inElement, const std::string&, UIBuilderContext& ioContext,
                                const ParametersAttributes&)
{
    mCustomResetValue = ReadFloat("custom-reset-value", inElement, StyleOf(inElement, ioContext), 0.5f, ioContext);
    Slots& slots = mSlider;
    slots.RegisterSlot<void(int)>("UseCustomReset", [this](int inOn) { mUseCustomReset = inOn > 0; });
}

// True is returned only once the reset has been requested; the other paths return false, and
// ioParamId stays as it came.
bool WithCustomResetValue::HandleMouse(int inKind, const juce::MouseEvent& inEvent, int& ioParamId)
{
    if (inKind != ISlider::kDoubleClickHook || !mUseCustomReset)
        return false;
    if (!mSlider.GetParameterController(ioParamId)->IsResetable() || inEvent.mods.isCtrlDown())
        return false;
    // The stored value may come from anywhere (XML without a lower limit, the attribute table):
    // a slider value is 0..1.
    if (std::isnan(mCustomResetValue))
        return false;
    const float value = std::clamp(mCustomResetValue, 0.0f, 1.0f);
    mSlider.mFineRemainder = 0.0f;
    const int id = ioParamId;
    // The old value becomes what ApplyNormalizedValue returns, not the value asked for.
    mSlider.InOwnGesture(
        [&] { mSlider.mGuiOldValueNormalized = mSlider.ApplyNormalizedValue(value, id, mSlider.mHasMapping, false); },
        id);
    return true;
}

} // namespace Norvane::JuceNorvaneLib
