/*
 * Turns mouse, wheel, double-click and timed-reset input into normalised parameter writes, leaving
 * the drawing to derived views. Mouse events go first to HandleFeatureMouseEvent; when it
 * declines, StartDrag and MouseDrag compute a value that SetParamValueNormalized snaps or rounds,
 * writes and signals. Values come in two directions, the parameter's own and the slider's, which
 * differ when mReverse is set. Writes from the mouse, the wheel and the reset timer run inside an
 * edit gesture, held open from press to release or wrapped around a single write by InOwnGesture.
 */
#include "widgets/sliders/ISlider.h"

#include "CException.h"
#include "CLog.h"
#include "DeclarativeUI/TooltipManager.h"
#include "DeclarativeUI/UIBuilderUtils.h"
#include "Params/ValueText.h"
#include "StringTools.h"
#include "math/mapping/PotardMappingUtils.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <sstream>

namespace Norvane::JuceNorvaneLib {

using namespace DeclarativeUI;
using Norvane::MappingTools::Mapping;

namespace {

// Steps are value per pixel of mouse travel: 0.004 covers the whole range in 250 pixels, and the
// fine 0.00025 takes 4000.
constexpr float kCoarseStep = 0.004f;
// The discrete steps are divided by the number of intervals between items before use, see
// ComputeDragStep.
constexpr float kCoarseDiscreteStep = 0.02f;
constexpr float kFineStep = 0.00025f;
constexpr float kFineDiscreteStep = 0.005f;
// Converts the wheel's deltaY into pixels of a simulated drag: a delta of 0.5 counts as 10 pixels.
constexpr float kWheelPixelsPerUnit = 20.0f;
constexpr int kResetTickMs = 10;

float NumberOf(float inValue, int inDecimals)
{
    // Rounds by writing the number as text and reading it back, so the result is the very number a
    // display of that precision shows.
    return std::strtof(WrapperLib::ValueToStringWithPrecision(inValue, inDecimals).c_str(), nullptr);
}

int DragReleasePosOf(const std::string& inText, const std::string& inContext)
{
    // The place in this list is the stored value (middle gives 1), so its order has to match the
    // kReleaseAt constants that PlacePointerAfterDrag switches on.
    static const char* const kNames[] = {"click", "middle", "value", "clip-to-bounds"};
    for (int index = 0; index < 4; ++index)
        if (inText == kNames[index])
            return index;
    NTHROW(inContext + ": unknown " + "drag-release-pos" + " : '" + inText + "'");
}

} // namespace

// ---- Automatic reset ----

void ISliderTimerReset::Arm(float inStartValue)
{
    stopTimer();
    // One step per 10 ms, rounded up: 95 ms gives 10 steps. A time of 0 or less leaves the timer
    // stopped.
    mTicksLeft = static_cast<int>(std::ceil(mResetMs * 0.1));
    mStartValue = inStartValue;
    if (mResetMs > 0)
        startTimer(std::min(mResetMs, kResetTickMs));
}

void ISliderTimerReset::timerCallback()
{
    mSlider.ResetTick();
}

void ISlider::ResetTick()
{
    Guard("timerCallback", [&] {
        ISliderTimerReset& timer = mResetTimer;
        // Each step is a single shot; the timer is started again below with the interval for the
        // next step.
        timer.stopTimer();
        const int ticks = static_cast<int>(std::ceil(timer.mResetMs * 0.1));
        if (ticks <= 0 || timer.mTicksLeft <= 0)
            return;
        // Target and start value are both in the slider's direction, which is what
        // SetValueNormalized expects.
        const float target = GetSliderValueOfDefault(-1);
        const int left = timer.mTicksLeft;
        // Each step of the return is a gesture of its own.
        InOwnGesture([&] {
            // A straight line back to the default. With 50 ms, a start of 1.0 and a default of
            // 0.5, the five steps write 0.9, 0.8, 0.7, 0.6 and 0.5; the last one has left = 1 and
            // hits the default itself.
            SetValueNormalized(target + static_cast<float>(left - 1) * (timer.mStartValue - target) /
                                            static_cast<float>(ticks));
        });
        if (left > 1)
        {
            // The difference can be 0 or negative, as with 50 ms and 5 steps left, and is then
            // raised to 1 ms; it is capped at 10 ms.
            const int interval = std::min(timer.mResetMs - kResetTickMs * left, kResetTickMs);
            timer.mTicksLeft = left - 1;
            timer.startTimer(std::max(interval, 1));
        }
        else
            timer.mTicksLeft = 0;
    });
}

// ---- Construction ----

ISlider::ISlider(const std::string& inName, const ISliderAttribute& inAttributes,
                 IParameterControllerGenerator* inGenerator, const std::vector<int32_t>& inParamIds)
    : SmartComponent(inName)
    , IViewControlled(inGenerator, inParamIds, this)
    , ISliderAttribute(inAttributes)
    , mResetTimer(*this)
{
    mTooltipPopup = true;
    InitSlider();
}

ISlider::~ISlider()
{
    // A tick would call back into the slider, so the timer stops before the rest is torn down.
    mResetTimer.stopTimer();
    // A slider destroyed in the middle of a drag leaves no gesture open.
    try
    {
        // An exception leaving a destructor would end the program, so a failure here is logged
        // instead.
        EndGesture();
    }
    catch (...)
    {
        NLOG("gui", kLogError, "ISlider ", getName().toStdString(), ": closing the edit gesture failed");
    }
}

void ISlider::InitSlider()
{
    mGuiOldValueNormalized = 0.0f;
    mClickOnMouseDown = true;
    // The id -1 asks for the slider's own parameter. Its controller is used without a check, so a
    // slider has to be built with a bound parameter.
    IParameterController* controller = GetParameterController(-1);
    if (!mHasMapping)
        mMapping = controller->GetMapping();
    mGuiOldValueNormalized = GetParamValueNormalized(-1);
    // Keeps the digits that the normal precision would drop, so that later coarse moves can add
    // them back.
    mFineRemainder = ComputeFineRemainder(mMapping.NormalizedToPlain(controller->GetValue()), mMapping);
    // Takes over the initial value as if the parameter had just changed.
    UpdateViewFromModel(controller->GetParamId());

    Slots::RegisterSlot("SetParamIdxToPaint", std::function<void(int)>([this](int v) { SetParamIdxToPaint(v); }));
    // The argument is inverted: 1 or more turns the wheel off, 0 or less turns it on. Clearing
    // mDragParamId makes the next MouseDrag take a new starting point.
    Slots::RegisterSlot("DisableWheel", std::function<void(int)>([this](int v) {
                     mUseWheel = v < 1;
                     mWheelPosition = 0.0f;
                     if (mUseWheel)
                         mDragParamId = -1;
                 }));
    Slots::RegisterSlot("SetSliderTooltip",
                 std::function<void(const std::string&)>([this](const std::string& v) { mSliderTooltip = v; }));
    Slots::RegisterSlot("Reverse", std::function<void(int)>([this](int v) { mReverse = v > 0; }));

    // A precision of -1 means that none was given and the mapping keeps its own. Without a
    // separate fine precision both become equal, which makes the fine remainder 0.
    if (mMappingPrecision != -1)
    {
        mMapping.mPrecision = mMappingPrecision;
        mMapping.mPrecisionFinetune = mMappingPrecisionFineTune != -1 ? mMappingPrecisionFineTune : mMappingPrecision;
    }
    if (mAutomaticResetMs != -1)
        mResetTimer.mResetMs = mAutomaticResetMs;
}

bool ISlider::CreateSignalOnDemand(const std::string& inName)
{
    // The slider's own signal is tied to its name when that name is asked for; other names go to
    // the base class.
    if (inName == "ValueScaledChanged")
        return CreateBuiltInSignal(mValueScaledChanged, inName);
    return SmartComponent::CreateSignalOnDemand(inName);
}

// ---- Attributes from the XML ----

void ISlider::ReadSliderAttributes(rapidxml::xml_node<char>* inNode, UIBuilderContext& ioContext,
                                   ISliderAttribute& ioRecord)
{
    using namespace UIBuilderUtils;
    const XmlNode* style =
        GetPredefinedStyleNode(inNode->first_attribute("predefined-style"), ioContext.mPredefinedStyles,
                               ioContext.mStringConstants);
    // The field's present value serves as the default, so an attribute that is absent leaves the
    // record as the caller filled it.
    auto flag = [&](const char* inName, bool& ioField) { ioField = GetBoolAttribute(inName, inNode, style, ioField, ioContext); };
    ioRecord.mHorizontal = GetBoolAttribute("horizontal", inNode, style, false, ioContext) ? 1 : 0;
    flag("reverse", ioRecord.mReverse);
    flag("fine-tune", ioRecord.mFineTune);
    flag("follow-mouse", ioRecord.mFollowMouse);
    flag("value-wrap", ioRecord.mValueWrap);
    flag("use-wheel", ioRecord.mUseWheel);
    flag("discrete-wheel", ioRecord.mDiscreteWheel);
    ioRecord.mSliderTooltip =
        GetStringAttribute("slider-tooltip", inNode, style, ioRecord.mSliderTooltip, ioContext.mStringConstants);
    flag("unbounded-drag", ioRecord.mUnboundedDrag);
    ioRecord.mDragReleasePos =
        DragReleasePosOf(GetStringAttribute("drag-release-pos", inNode, style, std::string("click"),
                                            ioContext.mStringConstants),
                         inNode->name());
    flag("move-in-parent", ioRecord.mMoveInParent);

    const XmlAttribute* curve = GetAttribute("mapping", inNode, style);
    // One of the three attributes is enough to give the slider its own mapping. Minimum and
    // maximum then both become required, while a missing curve means linear.
    if (curve || GetAttribute("mapping-min", inNode, style) || GetAttribute("mapping-max", inNode, style))
    {
        const std::string curveName = curve ? std::string(curve->value()) : GetLinearMappingName();
        const std::string minText = GetRequiredStringAttribute("mapping-min", inNode, style, {}, {});
        const std::string maxText = GetRequiredStringAttribute("mapping-max", inNode, style, {}, {});
        ioRecord.mHasMapping = true;
        const auto plain = [&](const char* inName, const std::string& inText) {
            return static_cast<float>(
                ReadNumberInRange(inName, inText, ioContext, -kMaxMagnitude, kMaxMagnitude));
        };
        // The mapping starts with both precisions at -1; InitSlider fills them in from the
        // separate precision attributes.
        ioRecord.mMapping = Mapping(plain("mapping-min", minText), plain("mapping-max", maxText),
                                    Norvane::MappingTools::GetPotardMapping(curveName), false, -1, -1);
    }
    const XmlAttribute* precision = GetAttribute("mapping-precision", inNode, style);
    const XmlAttribute* fine = GetAttribute("mapping-precision-finetune", inNode, style);
    // Read apart from the mapping, so a slider can change the displayed decimals and still use its
    // parameter's range.
    ioRecord.mMappingPrecision = precision ? ReadIntInRange(*precision, ioContext, -1, 16) : -1;
    ioRecord.mMappingPrecisionFineTune = fine ? ReadIntInRange(*fine, ioContext, -1, 16) : -1;
    ioRecord.mHasPrecision = precision || fine;
    ioRecord.mAutomaticResetMs =
        GetIntAttributeBounded("automatic-reset-ms", inNode, style, ioRecord.mAutomaticResetMs, ioContext);
    ioRecord.mDiscreteValueOffset =
        GetIntAttributeBounded("discrete-value-offset", inNode, style, ioRecord.mDiscreteValueOffset, ioContext);
}

int ISlider::ParseMouseModifier(const std::string& inText)
{
    int flags = 0;
    std::stringstream tokens(inText);
    std::string token;
    // Tokens are combined, so "ctrl+left" sets both flags. They are compared exactly: a space
    // around the plus sign makes the token unknown and throws.
    while (std::getline(tokens, token, '+'))
    {
        if (token == "left")
            flags |= juce::ModifierKeys::leftButtonModifier;
        else if (token == "right")
            flags |= juce::ModifierKeys::rightButtonModifier;
        else if (token == "middle")
            flags |= juce::ModifierKeys::middleButtonModifier;
        else if (token == "ctrl" || token == "cmd")
            flags |= juce::ModifierKeys::ctrlModifier;
        else if (token == "shift")
            flags |= juce::ModifierKeys::shiftModifier;
        else if (token == "alt")
            flags |= juce::ModifierKeys::altModifier;
        else if (token == "any")
            flags = 0;
        else
            NTHROW("unknown mouse modifier '" + token + "'");
    }
    return flags;
}

int ISlider::ReadMouseModifierAttribute(const std::string& inName, rapidxml::xml_node<char>* inNode,
                                        rapidxml::xml_node<char>* inStyleNode, int inDefault,
                                        UIBuilderContext& ioContext)
{
    const std::string text =
        UIBuilderUtils::GetStringAttribute(inName, inNode, inStyleNode, std::string(), ioContext.mStringConstants);
    // Missing or empty text selects the default; "any" has to be written out to ask for no flags
    // at all.
    return text.empty() ? inDefault : ParseMouseModifier(text);
}

const std::string& ISlider::GetLinearMappingName()
{
    static const std::string name = "linear";
    return name;
}

const AttributeRegistry& ISlider::GetAttributes() const
{
    // Built on the first call and then shared by all sliders, so nothing that belongs to one
    // instance may go into it. The captured pointer serves to reach the base class's table.
    static const AttributeRegistry table = [this] {
        AttributeRegistry r = SmartComponent::GetAttributes().Derive("slider");
        r.AddIntAttribute<ISlider>("horizontal", &ISlider::mHorizontal, 0);
        r.AddBoolAttribute<ISlider>("reverse", &ISlider::mReverse, false);
        r.AddIntAttribute<ISlider>("mapping-precision-finetune", &ISlider::mMappingPrecisionFineTune, -1);
        r.AddBoolAttribute<ISlider>("fine-tune", &ISlider::mFineTune, true);
        r.AddStringAttribute<ISlider>("slider-tooltip", &ISlider::mSliderTooltip);
        r.AddBoolAttribute<ISlider>("follow-mouse", &ISlider::mFollowMouse, false);
        r.AddBoolAttribute<ISlider>("unbounded-drag", &ISlider::mUnboundedDrag, true);
        r.AddIntAttribute<ISlider>("drag-release-pos", &ISlider::mDragReleasePos, 0);
        // The field is an integer but its text is a name, so the entry is copied, given a parser
        // that looks the name up, and put back.
        AttributeEntry release = *r.Find("drag-release-pos");
        release.mParser = [](const std::string& inText, const std::string& inContext) {
            return AttributeValue(DragReleasePosOf(inText, inContext));
        };
        r.Set("drag-release-pos", std::move(release));
        r.AddBoolAttribute<ISlider>("value-wrap", &ISlider::mValueWrap, false);
        r.AddIntAttribute<ISlider>("discrete-value-offset", &ISlider::mDiscreteValueOffset, 0);
        r.AddBoolAttribute<ISlider>("use-wheel", &ISlider::mUseWheel, false);
        r.AddBoolAttribute<ISlider>("discrete-wheel", &ISlider::mDiscreteWheel, false);
        return r;
    }();
    return table;
}

// ---- Drawing hooks (the views draw) ----

void ISlider::SetParamIdxToPaint(int inIndex)
{
    mParamIdxToPaint = inIndex;
    const float value = GetParamValueNormalized(GetParamIdFromIdx(inIndex));
    // Remembering the value keeps the next UpdateViewFromModel with the same value from repainting
    // again.
    mPaintedValue = value;
    if (mMoveInParent)
        MoveInParent(value);
    repaint();
}

juce::Rectangle<float> ISlider::GetValueBounds(float inValue, int inThickness)
{
    const auto width = static_cast<float>(getWidth());
    const auto height = static_cast<float>(getHeight());
    const auto thickness = static_cast<float>(inThickness);
    // The thickness is taken off the length so that the marker stays inside at both ends.
    if (mHorizontal == 1)
        return {(width - thickness) * inValue, 0.0f, thickness, height};
    // Value 1 is at the top: at height 100 and thickness 10, a value of 0.25 puts the marker at 90
    // * 0.75 = 67.5.
    if (mHorizontal == 0)
        return {0.0f, (height - thickness) * (1.0f - inValue), width, thickness};
    return {};
}

// These hooks draw nothing here; a view overrides the ones it supports.
void ISlider::DrawValueRange(juce::Graphics&, float, float, juce::Colour, juce::Colour, bool) {}
void ISlider::DrawHighlightedRegion(juce::Graphics&, float, float, juce::Colour, juce::Colour, HighlightFlags) {}
void ISlider::DrawSecondaryValue(juce::Graphics&, float, juce::Colour, juce::Colour, int) {}

void ISlider::RepaintValueRange(float, float)
{
    // The base class does not know where a view draws its range, so it repaints the whole
    // component.
    repaint();
}

void ISlider::RepaintModulationRange(std::pair<float, float>, std::pair<float, float>)
{
    repaint();
}

void ISlider::DrawModulatedValue(juce::Graphics& g, const ModulationDisplay& inModulation, juce::Colour inColour,
                                 juce::Colour inSecondColour, int inParamId)
{
    DrawSecondaryValue(g, inModulation.mValue, inColour, inSecondColour, inParamId);
}

void ISlider::InitFromXml(rapidxml::xml_node<char>*, UIBuilderContext&) {}

bool ISlider::HandleFeatureMouseEvent(int, const juce::MouseEvent&, int&)
{
    // False lets the slider handle the event itself. An override that returns true takes the event
    // over, and it may change the parameter id it was given.
    return false;
}

bool ISlider::IsPointerInActiveArea()
{
    return true;
}

float ISlider::GetDragSensitivity(const juce::MouseEvent&, int)
{
    // A marker rather than a step: ComputeDragStep replaces it with a built-in step and uses a
    // result of another magnitude as it is.
    return kBuiltInSensitivity;
}

DraggedValue ISlider::ComputeDraggedValue(float inBase, float inChange, int)
{
    // The flag tells MouseDrag whether a limit was hit; plain addition reports none and leaves the
    // clamping to the caller.
    return {inBase + inChange, false};
}

bool ISlider::IsValueDraggable()
{
    return isMouseOver(false);
}

void ISlider::PaintBackground(juce::Graphics&) {}

void ISlider::UpdateAfterChildrenLoading()
{
    // The reference for scaling the marker's 8 pixel thickness when the pointer is placed on the
    // value after a resize.
    mHeightAtLoad = getHeight();
}

// ---- Values ----

int ISlider::CurrentParamId()
{
    return GetParameterController(-1)->GetParamId();
}

float ISlider::GetParamValueNormalized(int inParamId)
{
    const float value = GetParameterController(inParamId)->GetValue();
    // From here on the value is in the slider's direction: with reverse set, a parameter at 0.3
    // reads as 0.7.
    return mReverse ? 1.0f - value : value;
}

float ISlider::GetSliderValueOfDefault(int inParamId)
{
    const float value = GetParameterController(inParamId)->GetDefaultValue();
    return mReverse ? 1.0f - value : value;
}

Mapping ISlider::MappingFor(int inParamId, bool inUseOwnMapping)
{
    if (inUseOwnMapping && mHasMapping)
        return mMapping;
    return GetParameterController(inParamId)->GetMapping();
}

float ISlider::ComputeFineRemainder(float inPlain, const Mapping& inMapping)
{
    // For 1.234 with 1 normal and 2 fine decimals this is 1.23 - 1.2 = 0.03. It is 0 when the fine
    // digits add nothing.
    return NumberOf(inPlain, inMapping.mPrecisionFinetune) - NumberOf(inPlain, inMapping.mPrecision);
}

std::string ISlider::PlainValueText(float inPlain, const Mapping& inMapping)
{
    // Fine decimals appear when they carry something: with 1 and 2 decimals, 1.23 is shown in full
    // but 1.20 with a single decimal.
    const bool fine = ComputeFineRemainder(inPlain, inMapping) != 0.0f;
    return WrapperLib::ValueToStringWithPrecision(inPlain, fine ? inMapping.mPrecisionFinetune : inMapping.mPrecision);
}

float ISlider::RoundToPrecision(float inNormalized, const Mapping& inMapping, bool inFine, float inFineRemainder)
{
    const float plain = inMapping.NormalizedToPlain(inNormalized);
    float rounded = NumberOf(plain, inMapping.mPrecision);
    if (inFine)
        rounded = NumberOf(plain, inMapping.mPrecisionFinetune);
    else if (inFineRemainder != 0.0f)
        rounded += inFineRemainder;
    return inMapping.PlainToNormalized(rounded);
}

float ISlider::SetParamValueNormalized(float inValue, int inParamId, const Mapping& inMapping, bool inFinePrecision)
{
    // A value that is not a number never reaches the parameter: the value stays as it is.
    if (!std::isfinite(inValue))
    {
        NLOG("gui", kLogError, getName().toStdString(), ": refused a write of a value that is not a number");
        return GetParamValueNormalized(inParamId);
    }
    // Turns the slider's value into the parameter's; the return statement turns it back for the
    // caller.
    float x = mReverse ? 1.0f - inValue : inValue;
    IParameterController* controller = GetParameterController(inParamId);
    const int32_t items = controller->GetNbDiscreteValues();
    if (items > 0)
    {
        const int32_t index = Norvane::NormalizedToIndex(x, items);
        // Snaps to the exact value of the item: index 3 of 5 becomes 3 / 4 = 0.75. A single item
        // would divide by zero and is written as 0.
        x = items == 1 ? 0.0f : static_cast<float>(index) / static_cast<float>(items - 1);
        Emit(mSignalDiscreteParameterValueChanged, static_cast<int>(index));
    }
    else if (inMapping.mPrecision != -1)
        x = RoundToPrecision(x, inMapping, inFinePrecision, mFineRemainder);
    // The write comes before the signals, which carry the snapped or rounded value in the
    // parameter's direction.
    SetParamValue(inParamId, x, true);
    Emit(mValueScaledChanged, static_cast<double>(inParamId), static_cast<double>(inMapping.NormalizedToPlain(x)));
    Emit(mSignalParameterValueChanged, static_cast<double>(x));
    Emit(mSignalParameterValueChangedWithParamId, static_cast<int>(inParamId), x);
    return mReverse ? 1.0f - x : x;
}

void ISlider::SetValueNormalized(float inSliderValue)
{
    const int id = CurrentParamId();
    SetParamValueNormalized(inSliderValue, id, MappingFor(id, true), false);
}

float ISlider::ApplyNormalizedValue(float inSliderValue, int inParamId, bool inUseOwnMapping, bool inFinePrecision)
{
    return SetParamValueNormalized(inSliderValue, inParamId, MappingFor(inParamId, inUseOwnMapping), inFinePrecision);
}

void ISlider::SetValueThroughFeatures(float inSliderValue, int inParamId)
{
    const int id = inParamId == -1 ? CurrentParamId() : inParamId;
    // A change of 0 sends the value through the same hook as a drag, so an override can adjust it
    // before it is written.
    const DraggedValue result = ComputeDraggedValue(inSliderValue, 0.0f, id);
    ApplyNormalizedValue(result.mValue, id, true, false);
}

float ISlider::GetDisplayedValue()
{
    IParameterController* controller = GetParameterController(-1);
    const int32_t items = controller->GetNbDiscreteValues();
    if (items > 0)
    {
        const float value = GetParamValueNormalized(-1);
        // The offset shifts the count for display, for example so that index 0 reads as 1.
        return static_cast<float>(mDiscreteValueOffset +
                                  Norvane::NormalizedToIndex(value, items));
    }
    const Mapping mapping = mHasMapping ? mMapping : controller->GetMapping();
    // The plain value comes from the parameter's own direction; reversing the slider must not
    // change the number shown.
    return mapping.NormalizedToPlain(controller->GetValue());
}

std::string ISlider::GetValueText(int32_t inParamId)
{
    IParameterController* controller = GetParameterController(inParamId);
    const int32_t items = controller->GetNbDiscreteValues();
    if (items >= 1)
    {
        const float value = GetParamValueNormalized(inParamId);
        const int32_t index = Norvane::NormalizedToIndex(value, items);
        return std::to_string(mDiscreteValueOffset + index);
    }
    const Mapping parameterMapping = controller->GetMapping();
    const Mapping& valueMapping = mHasMapping ? mMapping : parameterMapping;
    // Range and decimals are chosen separately: a slider with its own range but no precision
    // attribute still shows the parameter's decimals.
    const Mapping& precisionMapping = mHasPrecision ? mMapping : parameterMapping;
    return PlainValueText(valueMapping.NormalizedToPlain(controller->GetValue()), precisionMapping);
}

void ISlider::FillTooltip(std::vector<ParamTooltipEntry>& outEntries)
{
    IViewControlled::FillTooltip(outEntries);
    const std::size_t at = mSliderTooltip.find('@');
    if (outEntries.empty() || at == std::string::npos)
        return;
    ParamTooltipEntry& last = outEntries.back();
    std::string text = mSliderTooltip;
    // The first "@" stands for the value: "Cutoff: @" and a value of "440" give "Cutoff: 440". The
    // last entry alone is changed, and a text without "@" has no effect.
    text.replace(at, 1, last.mValue);
    last.mValue = text;
}

void ISlider::UpdateViewFromModel(int32_t inParamId)
{
    // A slider can be bound to several parameters but paints one; changes of the others are
    // ignored here.
    if (inParamId != GetParamIdFromIdx(mParamIdxToPaint))
        return;
    const float value = GetParamValueNormalized(inParamId);
    if (value != mPaintedValue)
    {
        if (mMoveInParent)
            MoveInParent(value);
        mPaintedValue = value;
        repaint();
    }
    // Sent even when the value equals the painted one, so listeners also hear of updates that need
    // no repaint.
    Emit(mSignalParameterValueChanged, static_cast<double>(value));
}

void ISlider::SetGhostValue(int32_t, float inValue)
{
    mGhostValue = inValue;
}

void ISlider::UpdateMappingFromParam(int32_t inIndex, int32_t inParamId)
{
    if (inIndex == mParamIdxToPaint)
        mMapping = GetParameterController(inParamId)->GetMapping();
}

void ISlider::MoveInParent(float inSliderValue)
{
    juce::Component* parent = getParentComponent();
    if (!parent)
        return;
    juce::Rectangle<int> bounds = getBounds();
    if (mHorizontal)
    {
        // Undoes the reversal, so the component follows the parameter's own value: with a parent
        // 200 wide and a slider 20 wide, 0.25 gives x = 45.
        const float position = mReverse ? 1.0f - inSliderValue : inSliderValue;
        const int x = static_cast<int>(static_cast<float>(parent->getWidth() - getWidth()) * position);
        // A change too small to move the component by a pixel skips setBounds and the layout work
        // after it.
        if (x == bounds.getX())
            return;
        bounds.setX(x);
    }
    else
    {
        const float position = mReverse ? inSliderValue : 1.0f - inSliderValue;
        const int y = static_cast<int>(static_cast<float>(parent->getHeight() - getHeight()) * position);
        if (y == bounds.getY())
            return;
        bounds.setY(y);
    }
    setBounds(bounds);
    if (dynamic_cast<SmartComponent*>(parent))
        UpdateBoundsInParent(this);
}

// ---- MIDI-learn state ----

bool ISlider::IsLearnHighlightShown(int inParamId) const
{
    const auto& entries = GetEntries();
    if (entries.empty())
        return false;
    // An id that is not in the list falls back to the first parameter.
    const ParamControllerEntry* chosen = &entries.front();
    for (const ParamControllerEntry& entry : entries)
        if (entry.mParamId == inParamId)
        {
            chosen = &entry;
            break;
        }
    const MidiAssignable& midi = chosen->mMidi;
    return midi.mLearnShown || midi.mMapAssignShown || midi.mMacroAssignShown;
}

MidiAssignable* ISlider::GetPaintedMidiAssignable()
{
    auto& entries = GetEntries();
    if (entries.empty())
        return nullptr;
    // The entry of the painted parameter, or the first one if its id is not found. The pointer
    // leads into the entry list and is valid as long as that list is unchanged.
    const int32_t id = GetParamIdFromIdx(mParamIdxToPaint);
    for (ParamControllerEntry& entry : entries)
        if (entry.mParamId == id)
            return &entry.mMidi;
    return &entries.front().mMidi;
}

// ---- Mouse ----

float ISlider::ScreenCoordinate(const juce::MouseEvent& inEvent) const
{
    const juce::Point<float> screen = inEvent.getScreenPosition().toFloat();
    return mHorizontal ? screen.x : screen.y;
}

float ISlider::ComponentCoordinate(const juce::MouseEvent& inEvent) const
{
    return mHorizontal ? inEvent.position.x : inEvent.position.y;
}

bool ISlider::UsesUnboundedMovement(const juce::MouseEvent& inEvent) const
{
    // Pointer warping needs a window; a component off screen (tests, snapshots) keeps the pointer.
    return mUnboundedDrag && inEvent.source.isMouse() && getPeer() != nullptr;
}

float ISlider::ComputeDragStep(const juce::MouseEvent& inEvent, int inParamId)
{
    const float sensitivity = GetDragSensitivity(inEvent, inParamId);
    // The sign may differ from the marker's: a feature returning the negative marker gets the
    // built-in step with its direction turned round, see the last line.
    if (std::fabs(sensitivity) != kBuiltInSensitivity)
        return sensitivity;
    float step = 0.0f;
    if (mFollowMouse)
        step = 1.0f / static_cast<float>(std::max(1, mHorizontal ? getWidth() : getHeight()));
    else
    {
        const bool fine = mFineTune && (inEvent.mods.isCtrlDown() || inEvent.mods.isRightButtonDown());
        const float base = fine ? kFineStep : kCoarseStep;
        const float discreteBase = fine ? kFineDiscreteStep : kCoarseDiscreteStep;
        IParameterController* controller = GetParameterController(inParamId);
        const int32_t items = controller->IsDiscrete() ? controller->GetNbDiscreteValues() : 0;
        // Few items get a larger step: 3 items give 0.02 / 2 = 0.01 per pixel. With 11 items 0.002
        // would be slower than a continuous parameter, so the step is raised to 0.004.
        step = items - 1 > 0 ? std::max(discreteBase / static_cast<float>(items - 1), base) : base;
    }
    return sensitivity < 0.0f ? -step : step;
}

float ISlider::GetMouseDelta(const juce::MouseEvent& inEvent) const
{
    // The result is positive to the right or upwards. With a constant step it is the distance from
    // the drag's starting point; once the step has changed it is the distance from the last
    // anchor, which moves along with the value.
    if (mStepChanged)
        return mHorizontal ? ScreenCoordinate(inEvent) - mDragAnchorScreen : mDragAnchorScreen - ScreenCoordinate(inEvent);
    return mHorizontal ? ComponentCoordinate(inEvent) - mLastMousePos : mLastMousePos - ComponentCoordinate(inEvent);
}

void ISlider::StartDrag(const juce::MouseEvent& inEvent, int inParamId, float inSliderValue)
{
    IParameterController* controller = GetParameterController(inParamId);
    // Ends a gesture that is still open, so that each BeginEdit gets its EndEdit.
    EndGesture();
    controller->BeginEdit();
    // Remembered so that EndGesture closes the same controller even if the slider's current
    // parameter changes during the drag.
    mGestureController = controller;
    const Mapping mapping = MappingFor(inParamId, true);
    const float normalised = mReverse ? 1.0f - inSliderValue : inSliderValue;
    mFineRemainder = ComputeFineRemainder(mapping.NormalizedToPlain(normalised), mapping);
    controller->NotifyMouseDown(inEvent.mods.isRightButtonDown());
    // During MIDI learn the press still opens a gesture and is reported, but no drag starting
    // point is taken, and mouseDrag stops early for the same reason.
    if (IsLearnHighlightShown(inParamId))
        return;
    mGuiOldValueNormalized = inSliderValue;
    mDragParamId = inParamId;
    mDragStep = ComputeDragStep(inEvent, inParamId);
    mDragAnchorScreen = ScreenCoordinate(inEvent);
    mStepChanged = false;
    mLastMousePos = ComponentCoordinate(inEvent);
}

float ISlider::MouseDrag(const juce::MouseEvent& inEvent, int inParamId, float inSliderValue, float inStep,
                         bool inSnap, bool inRestart)
{
    // A different parameter or an explicit restart makes the present value and pointer position
    // the new starting point, so the first event does not jump.
    if (inParamId != mDragParamId || inRestart)
    {
        mGuiOldValueNormalized = inSliderValue;
        mDragParamId = inParamId;
        mDragAnchorScreen = ScreenCoordinate(inEvent);
        mLastMousePos = ComponentCoordinate(inEvent);
        mDragStep = inStep;
    }
    // After a change such as pressing ctrl halfway, the total distance can no longer be multiplied
    // by one step. From here until the next StartDrag the value moves on from its present state
    // instead.
    if (inStep != mDragStep)
        mStepChanged = true;
    const float delta = GetMouseDelta(inEvent);
    const float base = mStepChanged ? inSliderValue : mGuiOldValueNormalized;
    // With a start of 0.5 and a step of 0.004, 50 pixels upwards give 0.5 + 0.2 = 0.7.
    DraggedValue dragged = ComputeDraggedValue(base, delta * inStep, inParamId);
    float value = dragged.mValue;
    if (mValueWrap && inParamId == GetParamIdFromIdx(mParamIdxToPaint))
    {
        // Wrapping carries on at the other end: 1.2 becomes 0.2, and -0.3 stays -0.3 under fmod
        // and is then lifted to 0.7.
        value = std::fmod(value, 1.0f);
        if (value < 0.0f)
            value += 1.0f;
    }
    else
        value = std::clamp(value, 0.0f, 1.0f);
    const float clamped = std::clamp(value, 0.0f, 1.0f);
    if (mUnboundedDrag && ((delta < 0.0f && clamped == 0.0f) || (delta > 0.0f && clamped == 1.0f)))
        dragged.mLimitReached = true;
    float result = clamped;
    // An unchanged value is not written again, which spares the host and the listeners an event
    // without news.
    if (inSnap && clamped != inSliderValue)
    {
        auto write = [&] { result = ApplyNormalizedValue(clamped, inParamId, mHasMapping, inStep >= kFineStep); };
        // A wheel event has no press and release around it, so its write opens and closes a
        // gesture itself.
        if (mDragHookKind == kWheelDragHook)
            InOwnGesture(write, inParamId);
        else
            write();
    }
    // Starting afresh at the limit makes the value respond at once when the mouse turns back;
    // otherwise the overshoot would first have to be undone.
    if (dragged.mLimitReached && (result != base || clamped == base))
    {
        mGuiOldValueNormalized = result;
        mLastMousePos = ComponentCoordinate(inEvent);
    }
    NLOG("gui_event", kLogNotice, "ISlider::MouseDrag mGuiOldValueNormalized=", mGuiOldValueNormalized,
         " - mParamFloatValue=", result, "\n[LOG] ## inSensitivity = ", inStep, "\n[LOG] ## mouseDiff = ",
         delta * inStep, "\n[LOG] ## offset = ", delta);
    // The anchor stays while rounding swallows the movement, so small moves add up until the value
    // takes its next step.
    if (result != base)
        mDragAnchorScreen = ScreenCoordinate(inEvent);
    return result;
}

void ISlider::mouseDown(const juce::MouseEvent& inEvent)
{
    Guard("mouseDown", [&] {
        if (!isEnabled())
            return;
        // Unbounded movement lets a drag continue after the pointer would have met the edge of the
        // screen.
        if (UsesUnboundedMovement(inEvent))
            juce::MouseInputSource(inEvent.source).enableUnboundedMouseMovement(true, false);
        int id = CurrentParamId();
        // When a feature takes the press, the slider opens no gesture and starts no drag of its
        // own.
        if (!HandleFeatureMouseEvent(kMouseDownHook, inEvent, id))
        {
            mHoveredParamId = id;
            StartDrag(inEvent, id, GetParamValueNormalized(id));
        }
        SmartComponent::mouseDown(inEvent);
    });
}

void ISlider::mouseDrag(const juce::MouseEvent& inEvent)
{
    Guard("mouseDrag", [&] {
        if (!isEnabled())
            return;
        mDraggedSinceDown = true;
        if (mDragPassive || (!GetEntries().empty() && IsLearnHighlightShown(GetEntries().front().mParamId)))
        {
            SmartComponent::mouseDrag(inEvent);
            return;
        }
        int id = CurrentParamId();
        if (!HandleFeatureMouseEvent(mDragHookKind, inEvent, id))
        {
            mHoveredParamId = id;
            // The step is worked out for each event, so pressing or releasing ctrl takes effect in
            // the middle of a drag.
            MouseDrag(inEvent, id, GetParamValueNormalized(id), ComputeDragStep(inEvent, id), true, false);
        }
        SmartComponent::mouseDrag(inEvent);
    });
}

void ISlider::PlacePointerAfterDrag(const juce::MouseEvent& inEvent)
{
    juce::Point<float> local;
    switch (mDragReleasePos)
    {
    case kReleaseAtClick:
        juce::MouseInputSource(inEvent.source).setScreenPosition(inEvent.getMouseDownScreenPosition().toFloat());
        return;
    case kReleaseAtMiddle: local = {static_cast<float>(getWidth() / 2), static_cast<float>(getHeight() / 2)}; break;
    case kReleaseAtValue:
    {
        // The 8 pixel marker grows with the component: loaded at height 100 and now 150 high, it
        // counts as 12. Before a height is recorded, 8 is used as it is.
        const int thickness = mHeightAtLoad > 0 ? static_cast<int>(8.0f * static_cast<float>(getHeight()) /
                                                                   static_cast<float>(mHeightAtLoad))
                                                : 8;
        const juce::Rectangle<float> area =
            GetValueBounds(GetParamValueNormalized(GetParamIdFromIdx(mParamIdxToPaint)), thickness);
        local = {std::trunc(area.getX() + area.getWidth() * 0.5f), std::trunc(area.getY() + area.getHeight() * 0.5f)};
        break;
    }
    default: return;
    }
    // The chosen point is relative to the slider, whereas the mouse source expects screen
    // coordinates.
    juce::MouseInputSource(inEvent.source).setScreenPosition(localPointToGlobal(local));
}

void ISlider::mouseUp(const juce::MouseEvent& inEvent)
{
    Guard("mouseUp", [&] {
        if (UsesUnboundedMovement(inEvent))
        {
            // Unbounded mode ends before the pointer is placed, and also for a slider that was
            // disabled during the drag.
            juce::MouseInputSource(inEvent.source).enableUnboundedMouseMovement(false, false);
            if (isEnabled() && mDraggedSinceDown)
                PlacePointerAfterDrag(inEvent);
        }
        mDraggedSinceDown = false;
        if (!isEnabled())
        {
            // Disabling a slider halfway through a drag must not leave its gestures open.
            EndGesture();
            EndFeatureGestures();
            return;
        }
        int id = CurrentParamId();
        if (!HandleFeatureMouseEvent(kMouseUpHook, inEvent, id))
        {
            // The drag's gesture is closed before the reset is armed; otherwise InOwnGesture would
            // count the reset's steps as part of it.
            EndGesture();
            mResetTimer.Arm(GetParamValueNormalized(-1));
        }
        mWheelPosition = 0.0f;
        // Makes the next wheel movement take a new starting point instead of continuing from the
        // finished drag.
        if (mUseWheel)
            mDragParamId = -1;
        SmartComponent::mouseUp(inEvent);
    });
}

void ISlider::mouseDoubleClick(const juce::MouseEvent& inEvent)
{
    Guard("mouseDoubleClick", [&] {
        if (!isEnabled() || (!GetEntries().empty() && IsLearnHighlightShown(GetEntries().front().mParamId)))
            return;
        int id = CurrentParamId();
        if (!HandleFeatureMouseEvent(kDoubleClickHook, inEvent, id) && GetParameterController(id)->IsResetable())
        {
            // With the remainder cleared, ctrl plus double-click writes the present value at
            // normal precision, turning 1.23 into 1.2, while a plain double-click goes to the
            // default.
            mFineRemainder = 0.0f;
            const float value = inEvent.mods.isCtrlDown() ? GetParamValueNormalized(id) : GetSliderValueOfDefault(id);
            // JUCE delivers the double-click after the second release: the reset is a gesture of
            // its own.
            InOwnGesture([&] { mGuiOldValueNormalized = ApplyNormalizedValue(value, id, mHasMapping, false); }, id);
        }
        SmartComponent::mouseDoubleClick(inEvent);
    });
}

void ISlider::mouseWheelMove(const juce::MouseEvent& inEvent, const juce::MouseWheelDetails& inWheel)
{
    Guard("mouseWheelMove", [&] {
        // Inertial events continue after the fingers have left the trackpad and would keep
        // changing the value.
        if (!isEnabled() || inWheel.isInertial)
            return;
        const bool shiftOnly = inEvent.mods.withoutMouseButtons() == juce::ModifierKeys(juce::ModifierKeys::shiftModifier);
        // With shift alone held, a vertical slider leaves the wheel to its parent, as does a
        // slider that does not use the wheel.
        if (mUseWheel && !(shiftOnly && !mHorizontal))
        {
            // Each value the wheel writes is a gesture of its own, opened where it is written: the
            // features may turn the step to another parameter than the slider's own.
            WheelMove(inEvent, inWheel);
            return;
        }
        if (juce::Component* parent = getParentComponent())
            parent->mouseWheelMove(inEvent.getEventRelativeTo(parent), inWheel);
    });
}

void ISlider::InOwnGesture(const std::function<void()>& inWrite, int inParamId)
{
    // Inside a mouse gesture on the same parameter the write belongs to it.
    IParameterController* controller = GetParameterController(inParamId);
    IParameterController* gesture = controller == mGestureController ? nullptr : controller;
    if (gesture)
        gesture->BeginEdit();
    try
    {
        inWrite();
    }
    catch (...)
    {
        // The gesture is closed on failure too, and the exception travels on to the caller.
        if (gesture)
            gesture->EndEdit();
        throw;
    }
    if (gesture)
        gesture->EndEdit();
}

void ISlider::EndGesture()
{
    IParameterController* controller = mGestureController;
    // Cleared before EndEdit, so a repeated call, even one made from inside EndEdit, finds nothing
    // to close.
    mGestureController = nullptr;
    if (controller)
        controller->EndEdit();
}

void ISlider::WheelMove(const juce::MouseEvent& inEvent, const juce::MouseWheelDetails& inWheel)
{
    IParameterController* controller = GetParameterController(-1);
    const int32_t items = controller->IsDiscrete() ? controller->GetNbDiscreteValues() : 0;
    if (mDiscreteWheel && items > 1)
    {
        // One notch moves one item: 5 items are 0.25 apart. The sign of deltaY alone sets the
        // direction, so a fast turn does not skip items within one event.
        const float notch = 1.0f / static_cast<float>(items - 1);
        const float value = GetParamValueNormalized(-1);
        InOwnGesture([&] { SetValueNormalized(std::signbit(inWheel.deltaY) ? value - notch : value + notch); });
        return;
    }
    mStepChanged = true;
    // The wheel is replayed as a drag by a pointer that exists only as a number: a positive delta
    // moves it up, and mWheelPosition carries its place to the next event.
    const float position = mWheelPosition - inWheel.deltaY * kWheelPixelsPerUnit;
    const juce::MouseEvent drag(inEvent.source, {0.0f, position}, inEvent.mods, inEvent.pressure, inEvent.orientation,
                                inEvent.rotation, inEvent.tiltX, inEvent.tiltY, this, this, inEvent.eventTime,
                                {0.0f, position}, inEvent.mouseDownTime, inEvent.getNumberOfClicks(), true);
    mLastMousePos = 0.0f;
    // Tells the features and MouseDrag that this drag comes from the wheel; it is set back
    // straight afterwards so that real drags are not taken for wheel movement.
    mDragHookKind = kWheelDragHook;
    mouseDrag(drag);
    mDragHookKind = kMouseDragHook;
    mWheelPosition = position;
}

void ISlider::mouseEnter(const juce::MouseEvent& inEvent)
{
    Guard("mouseEnter", [&] {
        // Wheel movement from an earlier visit of the mouse does not count towards this one.
        mWheelPosition = 0.0f;
        if (mUseWheel)
            mDragParamId = -1;
        SmartComponent::mouseEnter(inEvent);
    });
}

void ISlider::mouseMove(const juce::MouseEvent& inEvent)
{
    Guard("mouseMove", [&] {
        SmartComponent::mouseMove(inEvent);
        int id = mHoveredParamId;
        // The features may set the id to the parameter under the pointer; if it ends up as -1, the
        // first bound parameter takes its place.
        HandleFeatureMouseEvent(kMouseMoveHook, inEvent, id);
        mHoveredParamId = id;
        if (mHoveredParamId == -1 && !GetEntries().empty())
            mHoveredParamId = GetEntries().front().mParamId;
    });
}

void ISlider::mouseExit(const juce::MouseEvent& inEvent)
{
    SmartComponent::mouseExit(inEvent);
}

// ---- MIDI-learn tint ----

juce::Colour GetSliderHighlightColour(const MidiAssignable& inAssignable)
{
    const MidiAssignable& m = inAssignable;
    // Fully transparent, so a caller that fills with the result draws nothing when no highlight
    // applies.
    juce::Colour colour(0x00ffffffu);
    // An assignable without a parent component counts as enabled here.
    const bool enabled = m.mParent == nullptr || m.mParent->isEnabled();
    if (!(m.mLearnShown || m.mMapAssignShown || m.mMacroAssignShown) || !enabled)
        return colour;
    if (m.mMappable && m.mMapAssignShown)
        colour = m.mSelectedForAssignment ? juce::Colours::red.withAlpha(juce::uint8(0x7f))
                                          : juce::Colours::darkcyan.withAlpha(juce::uint8(0xd9));
    // A mapping target while a mapping mode is shown: the selected target in red.
    else if ((m.mMapAssignShown || m.mMacroAssignShown) && (m.mMappedHighlight || (m.mMappable && m.mMacroAssignShown)))
        colour = m.mMappedHighlight ? juce::Colours::red.withAlpha(juce::uint8(0x7f))
                                    : juce::Colours::darkcyan.withAlpha(juce::uint8(0x7f));
    // Tested last, so the learn colour replaces a mapping colour when both modes are shown: violet
    // while mController is -1, red otherwise.
    if (m.mAssignable && m.mLearnShown)
        colour = m.mController == -1 ? juce::Colours::blueviolet.withAlpha(juce::uint8(0x7f))
                                     : juce::Colours::red.withAlpha(juce::uint8(0x7f));
    return colour;
}

bool PaintSliderHighlight(const MidiAssignable& inAssignable, juce::Graphics& g)
{
    const MidiAssignable& m = inAssignable;
    // Returning false leaves the graphics context untouched, so callers should draw the tint on
    // true alone.
    if (!m.mManager || !m.mParent)
        return false;
    if (!(m.mLearnShown || m.mMapAssignShown || m.mMacroAssignShown) || !m.mParent->isEnabled())
        return false;
    if (m.mSelectedForAssignment)
    {
        g.setColour(juce::Colours::black);
        g.drawRoundedRectangle(1.0f, 1.0f, static_cast<float>(m.mParent->getWidth() - 2),
                               static_cast<float>(m.mParent->getHeight() - 2), 1.0f, 2.0f);
    }
    // Set after the black frame, because this colour has to be the current one when the function
    // returns true.
    g.setColour(GetSliderHighlightColour(m));
    return true;
}

} // namespace Norvane::JuceNorvaneLib
