// The run-time steps of the switch, highlighted-region and mouse-up notification features.
#include "widgets/sliders/SliderFeatures.h"
#include "widgets/sliders/SliderFeatureXml.h"

#include "CException.h"
#include "CLog.h"
#include "DeclarativeUI/ParamTooltipEntry.h"
#include "DeclarativeUI/UIBuilderUtils.h"
#include "NColour.h"
#include "StringTools.h"
#include "widgets/sliders/Sliders.h"
#include "xml_tools.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

namespace Norvane::JuceNorvaneLib {

using namespace DeclarativeUI;
using XmlNode = rapidxml::xml_node<char>;

namespace {

constexpr const char* kSwitchFeatureLocation = "jucenorvanelib/src/widgets/sliders/SliderFeatures";
constexpr uint32_t kSwitchTransparentWhite = 0x00ffffffu;
// Passed as the limit when reading attributes as doubles whose results are then narrowed to float.
constexpr float kSwitchLargestFloat = std::numeric_limits<float>::max();
// The region edges move by this much of the travel per pixel, whatever the fine-tune state.
constexpr float kRegionDragStep = 0.004f;
// The two edges are kept at least this far apart. A drag that would bring them closer pushes the
// other edge along instead of stopping.
constexpr float kRegionMinimumSpan = 0.05f;
constexpr float kDefaultRegionSpan = 0.25f;

// The source location in the exception is a fixed string, so callers pass their own __LINE__ to
// tell the failures apart.
[[noreturn]] void FailSwitch(const std::string& inText, int inLine)
{
    throw CException(inText, kSwitchFeatureLocation, inLine);
}

using SliderFeatureXml::StyleOf;

// Runs a write inside an edit gesture of the controller unless one is open on it already.
template <class Write>
void InGestureOf(IParameterController* inController, bool inAlreadyOpen, Write&& inWrite)
{
    // Edits must stay balanced per controller: when the caller already holds an open gesture, this
    // neither begins a second one nor ends the caller's.
    if (!inAlreadyOpen)
        inController->BeginEdit();
    try
    {
        inWrite();
    }
    catch (...)
    {
        // Closes the edit before rethrowing, so a failed write does not leave the controller in an
        // open gesture.
        if (!inAlreadyOpen)
            inController->EndEdit();
        throw;
    }
    if (!inAlreadyOpen)
        inController->EndEdit();
}

} // namespace

// ---- Switch ----

WithSwitch::~WithSwitch()
{
    // A slider destroyed mid-gesture still closes what its press opened.
    try
    {
        // Destructors are noexcept by default, so an exception from EndEdit that got out of here
        // would terminate the program. That is why it is swallowed.
        EndGestures();
    }
    catch (...)
    {
    }
}

int WithSwitch::GetSwitchParamId() const
{
    return mSlider.GetParamIdFromIdx(mSwitchParamIdx);
}

// Attributes are looked up on the element together with its style. A missing image, contradictory
// attributes or a missing "Switch" parameter throw, so the mouse and model steps can rely on a
// valid parameter index.
void WithSwitch::Init(XmlNode* inElement, const std::string& inComponentName, UIBuilderContext& ioContext,
                      const ParametersAttributes& inParams)
{
    XmlNode* style = StyleOf(inElement, ioContext);
    if (const auto* image = UIBuilderUtils::GetAttribute("switch-img", inElement, style))
    {
        // Built from pointer and length, because rapidxml values need not be zero-terminated.
        const std::string raw(image->value(), image->value_size());
        const std::string path = ApplyStringConstants(raw, ioContext.mStringConstants);
        if (path.empty() || !mSlider.AddImage("switch-img", path, true))
            FailSwitch("Can't find switch image " + raw + " for component " + inComponentName, __LINE__);
    }
    const auto* onMin = UIBuilderUtils::GetAttribute("switch-on-min", inElement, style);
    const auto* onMax = UIBuilderUtils::GetAttribute("switch-on-max", inElement, style);
    if (onMin && onMax)
        FailSwitch("Can't have both switch-on-min & switch-on-max in Switch Slider " + inComponentName, __LINE__);
    // The two attributes are opposites of one setting: switch-on-max="false" has the same effect
    // as switch-on-min="true". With neither present, mOnAtMin keeps the value it had.
    if (onMin)
        mOnAtMin = xml_tools::GetBoolAttributeWithConstants(onMin, inComponentName, ioContext.mNumericConstants);
    else if (onMax)
        mOnAtMin = !xml_tools::GetBoolAttributeWithConstants(onMax, inComponentName, ioContext.mNumericConstants);
    SetOnValue(static_cast<float>(
        UIBuilderUtils::GetBoundedDoubleAttribute("switch-on-state", inElement, style, 1.0, ioContext, kSwitchLargestFloat)));
    // Compared with pixels times drag step, so it is an amount of travel and not a pixel count. If
    // the step were 0.004 per pixel, the default 0.15 would need 38 pixels (0.152), as 37 give
    // only 0.148.
    mSensitivity = static_cast<float>(
        UIBuilderUtils::GetBoundedDoubleAttribute("switch-sensitivity", inElement, style, 0.15, ioContext, kSwitchLargestFloat));
    mSwitchParamIdx = inParams.FindParamName("Switch");
    if (mSwitchParamIdx < 0)
        FailSwitch("Can't find switch parameter for component " + inComponentName, __LINE__);
    mTooltipOn = UIBuilderUtils::GetStringAttribute("tooltip-on", inElement, style, std::string(),
                                                    ioContext.mStringConstants);
    mTooltipOff = UIBuilderUtils::GetStringAttribute("tooltip-off", inElement, style, std::string(),
                                                     ioContext.mStringConstants);
}

// Screen coordinates keep the drag distance independent of the component's own position. The
// anchor and every later reading must come from here, or their difference would mix coordinate
// systems.
float WithSwitch::PointerCoordinate(const juce::MouseEvent& inEvent) const
{
    const juce::Point<float> screen = inEvent.getScreenPosition().toFloat();
    return mSlider.mHorizontal == 1 ? screen.x : screen.y;
}

// The target may already be in a gesture opened by the slider or by this feature's mouse-down.
// Either one counts as open, so the write joins it.
void WithSwitch::Write(float inValue, int inParamId)
{
    IParameterController* controller = mSlider.GetParameterController(inParamId);
    const bool open = controller == mSlider.mGestureController || controller == mSwitchGesture;
    InGestureOf(controller, open, [&] { mSlider.ApplyNormalizedValue(inValue, inParamId, true, false); });
}

void WithSwitch::Engage(const juce::MouseEvent& inEvent)
{
    mDragAnchor = PointerCoordinate(inEvent);
    mIsOn = true;
    Write(mOnValue, GetSwitchParamId());
    // Reads the flag again rather than assuming it is set: if the write leads back into
    // UpdateFromModel and the flag changes there, the display mode follows it.
    mSlider.mValueDisplayMode = mIsOn ? 1 : 0;
}

// A null event leaves the drag anchor where it was. With an event, the anchor moves to the pointer
// so that travel already used up to release the switch does not count again in the next drag step.
void WithSwitch::Release(const juce::MouseEvent* inEvent)
{
    if (inEvent)
        mDragAnchor = PointerCoordinate(*inEvent);
    mIsOn = false;
    Write(mOffValue, GetSwitchParamId());
    mSlider.mValueDisplayMode = mIsOn ? 1 : 0;
}

void WithSwitch::EndGestures()
{
    IParameterController* controller = mSwitchGesture;
    // Cleared before EndEdit, so a nested call or an exception cannot cause the same gesture to be
    // closed twice. Calling this with no open gesture does nothing.
    mSwitchGesture = nullptr;
    if (controller)
        controller->EndEdit();
}

// Returning true means the event is used up here; returning false lets the slider go on with its
// own handling. Events aimed at the switch parameter itself are left alone.
bool WithSwitch::HandleMouse(int inKind, const juce::MouseEvent& inEvent, int& ioParamId)
{
    const int switchId = GetSwitchParamId();
    if (ioParamId == switchId)
        return false;
    switch (inKind)
    {
    case ISlider::kMouseDownHook:
    {
        mDragAnchor = PointerCoordinate(inEvent);
        mMovedSincePress = false;
        // Closes a gesture left from an earlier press that never got its release, since only one
        // can be remembered.
        EndGestures();
        IParameterController* controller = mSlider.GetParameterController(switchId);
        controller->BeginEdit();
        // Stored only after BeginEdit has returned. If that call throws, there is nothing for
        // EndGestures to close.
        mSwitchGesture = controller;
        return false;
    }
    case ISlider::kMouseUpHook:
        // A plain click while on turns the switch off; a press that moved does not. Release runs
        // before EndGestures so that its write still belongs to the gesture opened by the press.
        if (mIsOn && !mMovedSincePress && !inEvent.mouseWasDraggedSinceMouseDown())
            Release(&inEvent);
        EndGestures();
        return false;
    case ISlider::kMouseDragHook:
    {
        mMovedSincePress = true;
        const float coordinate = PointerCoordinate(inEvent);
        // Screen y grows downwards, so the vertical difference is flipped to make an upward drag
        // positive.
        const float d = mSlider.mHorizontal == 1 ? coordinate - mDragAnchor : mDragAnchor - coordinate;
        const float v = mSlider.GetParamValueNormalized(ioParamId);
        const float delta = mSlider.ComputeDragStep(inEvent, ioParamId) * d;
        const float n = std::clamp(mSlider.ComputeDraggedValue(v, delta, ioParamId).mValue, 0.0f, 1.0f);
        const float end = SwitchEnd();
        // While off, a drag moves the value and can engage the switch at the end. While on, the
        // value stays put and only travel away from the end counts: with mOnAtMin and a
        // sensitivity of 0.15, a delta of 0.16 releases and 0.14 does not.
        if (!mIsOn)
        {
            // The value was at the end already and the drag keeps it there. The anchor is
            // deliberately not moved, so the push past the end adds up over several events until
            // it exceeds the sensitivity.
            if (n == end && v == end)
            {
                if (std::fabs(delta) > mSensitivity)
                    Engage(inEvent);
            }
            else
            {
                Write(n, ioParamId);
                // The anchor follows the pointer only when the value changed. Movements too small
                // to change it, as with a stepped parameter, therefore accumulate instead of being
                // lost.
                if (n != v)
                    mDragAnchor = coordinate;
            }
        }
        else if ((mOnAtMin ? delta : -delta) > mSensitivity)
            Release(&inEvent);
        mSlider.repaint();
        return true;
    }
    case ISlider::kDoubleClickHook:
        if (mIsOn)
        {
            mIsOn = false;
            Write(mOffValue, switchId);
        }
        // The slider still gets the double-click and applies its own action to the main parameter.
        return false;
    case ISlider::kWheelDragHook:
    {
        const float v = mSlider.GetParamValueNormalized(ioParamId);
        const float d = mSlider.GetMouseDelta(inEvent);
        if (!mIsOn)
        {
            if ((mOnAtMin && v == 0.0f && d <= 0.0f) || (!mOnAtMin && v == 1.0f && d > 0.0f))
            {
                Engage(inEvent);
                return true;
            }
            return false;
        }
        // While the value sits at the end, the wheel event is passed on so the slider can move it.
        // Once the value has left the end, the next wheel event turns the switch off and is used
        // up here.
        if (v != SwitchEnd())
        {
            Release(&inEvent);
            return true;
        }
        return false;
    }
    default: return false;
    }
}

void WithSwitch::UpdateFromModel(int inParamId)
{
    const int switchId = GetSwitchParamId();
    if (inParamId != switchId || switchId == -1)
        return;
    // The parameter holds the on value as it was quantised when written: compare with that form,
    // or a discrete or rounded switch parameter would never read as engaged.
    IParameterController* controller = mSlider.GetParameterController(switchId);
    const float raw = controller->GetValue();
    // The controller holds the unreversed value, so the on value is flipped to match before
    // comparing.
    float onRaw = mSlider.mReverse ? 1.0f - mOnValue : mOnValue;
    const int32_t items = controller->GetNbDiscreteValues();
    // Rebuilds the stored position from the item index: index 1 of 5 items gives 1 / 4 = 0.25. A
    // single item is handled apart because items - 1 would be a division by zero.
    if (items > 0)
        onRaw = items == 1 ? 0.0f
                           : static_cast<float>(Norvane::NormalizedToIndex(onRaw, items)) /
                                 static_cast<float>(items - 1);
    else
    {
        // The slider's own mapping takes precedence over the controller's. A precision of -1 means
        // no rounding.
        const Norvane::MappingTools::Mapping mapping = mSlider.mHasMapping ? mSlider.mMapping : controller->GetMapping();
        if (mapping.mPrecision != -1)
            onRaw = ISlider::RoundToPrecision(onRaw, mapping, false, 0.0f);
    }
    mIsOn = std::fabs(raw - onRaw) <= 1e-6f;
    const int painted = mSlider.GetParamIdFromIdx(mSlider.GetParamIdxToPaint());
    // Keeps the rule that an engaged switch goes with a value at the switch end. When automation
    // or a preset turns the switch on while the painted value is elsewhere, that value is moved to
    // the end.
    if (mIsOn && painted != -1 && mSlider.GetParamValueNormalized(painted) != SwitchEnd())
        Write(SwitchEnd(), painted);
    mSlider.mValueDisplayMode = mIsOn ? 1 : 0;
    mSlider.repaint();
}

void WithSwitch::FillTooltip(std::vector<ParamTooltipEntry>& ioEntries)
{
    if (mTooltipOn.empty() && mTooltipOff.empty())
        return;
    const int switchId = GetSwitchParamId();
    const float s = mSlider.GetParamValueNormalized(switchId);
    const std::string& text = s != 0.0f ? mTooltipOn : mTooltipOff;
    if (text.empty())
        return;
    // The switch text replaces the entries gathered so far. When the text chosen for the current
    // state is empty, the earlier return leaves them as they were.
    ioEntries.clear();
    ioEntries.push_back(
        {switchId, mSlider.GetParameterController(switchId)->GetName(), text, ParamTooltipEntry::kNoColour, false});
}

void WithSwitch::Paint(juce::Graphics& g)
{
    if (!mIsOn || !mSlider.HasImage("switch-img"))
        return;
    juce::Image* image = mSlider.GetImageByKey("switch-img");
    if (image == nullptr || !image->isValid())
        return;
    // drawImage uses the opacity of the graphics context, so whatever earlier painting left there
    // is reset.
    g.setOpacity(1.0f);
    g.drawImage(*image, 0, 0, mSlider.getWidth(), mSlider.getHeight(), 0, 0, image->getWidth(), image->getHeight(),
                false);
}

// ---- Highlighted region ----

HighlightRegion HighlightRegion::FromData(const void* inData, uint32_t inSize)
{
    // The format is two 4-byte floats, minimum then maximum, as SetRegionBound writes them.
    // Anything else yields an unset region, which callers detect with IsSet.
    if (inData == nullptr || inSize != 8)
        return {};
    float bounds[2];
    // Copied rather than cast, since the bytes need not be aligned for float.
    std::memcpy(bounds, inData, sizeof(bounds));
    const HighlightRegion region{bounds[0], bounds[1]};
    if (!region.IsSet())
        return region;
    // A zero span is no region: a data parameter starts zeroed, and edits keep a span of 0.05.
    if (region.mMin == region.mMax)
        return {};
    // Another writer's bytes: a bound that is not a position of the travel makes no region.
    for (float bound : bounds)
        if (!std::isfinite(bound) || bound < 0.0f || bound > 1.0f)
            return {};
    return region;
}

void WithHighlightedRegion::Init(XmlNode* inElement, const std::string& inComponentName, UIBuilderContext& ioContext,
                                 const ParametersAttributes& inParams)
{
    XmlNode* style = StyleOf(inElement, ioContext);
    if (const auto* colour = UIBuilderUtils::GetAttribute("highlight-color", inElement, style))
        mHighlightColour = NColour::GetColourFromAttribute(colour, ioContext);
    mEditRange = true;
    if (const auto* editRange = UIBuilderUtils::GetAttribute("highlight-edit-range", inElement, style))
        mEditRange = xml_tools::GetBoolAttributeWithConstants(editRange, inComponentName, ioContext.mNumericConstants);
    mRegionParamIdx = inParams.FindParamName("highlighted-region");
    if (mRegionParamIdx < 0)
        FailSwitch("WithHighlightedRegion: Can't find highlighted-region parameter for component " + inComponentName,
             __LINE__);
    IParameterController* region = mSlider.GetParameterController(GetHighlightParamId());
    // IsData is tested first, so GetData is called only on a data parameter.
    if (!region->IsData() || region->GetData().mSize != 8)
        FailSwitch("WithHighlightedRegion: highlighted-region parameter must be a data of size 8. (min value & max value)" +
                 inComponentName,
             __LINE__);
    // These three are optional and stay at -1 when absent. Without "highlight-on" the region
    // counts as on, without "highlight-edit" it can't be edited, and without "highlight-hover"
    // hovering has no effect.
    mOnParamIdx = inParams.FindParamName("highlight-on");
    mEditParamIdx = inParams.FindParamName("highlight-edit");
    mHoverParamIdx = inParams.FindParamName("highlight-hover");

    mHasHighlightSignal = std::make_unique<SignalInt>();
    // The slider is given a raw pointer while this object owns the signal, and the slot below
    // captures this. Both must outlive any use of the registrations.
    static_cast<Signals&>(mSlider).RegisterSignal("HasHighlight", mHasHighlightSignal.get());
    static_cast<Slots&>(mSlider).RegisterSlot<void()>("RemoveHighlight", [this] { RemoveHighlight(); });
}

int WithHighlightedRegion::GetHighlightParamId()
{
    return mSlider.GetParamIdFromIdx(mRegionParamIdx);
}

float WithHighlightedRegion::SwitchValue(int inIndex)
{
    // -1 fails every "> 0.5" test but passes "!= 0", so callers using the latter must check the
    // index first.
    if (inIndex == -1)
        return -1.0f;
    return mSlider.GetParamValueNormalized(mSlider.GetParamIdFromIdx(inIndex));
}

bool WithHighlightedRegion::IsHighlightOn()
{
    if (mOnParamIdx == -1 || SwitchValue(mOnParamIdx) > 0.5f)
        return true;
    return mHoverParamIdx != -1 && SwitchValue(mHoverParamIdx) > 0.5f;
}

bool WithHighlightedRegion::IsHighlightEditable()
{
    return IsHighlightOn() && mEditParamIdx != -1 && SwitchValue(mEditParamIdx) > 0.5f;
}

HighlightRegion WithHighlightedRegion::ReadRegion()
{
    const ParamDataView data = mSlider.GetParameterController(GetHighlightParamId())->GetData();
    return HighlightRegion::FromData(data.mData, data.mSize);
}

void WithHighlightedRegion::UpdateHighlightState()
{
    const bool hover = mHoverParamIdx != -1 && SwitchValue(mHoverParamIdx) != 0.0f;
    const bool has = (IsHighlightEditable() || hover) && ReadRegion().IsSet();
    // The signal reports changes only. The flag is stored before emitting, so a handler that leads
    // back here sees the new state and does not emit twice.
    if (has == mHasHighlight)
        return;
    mHasHighlight = has;
    if (mHasHighlightSignal)
        (*mHasHighlightSignal)(has ? 1 : 0);
}

void WithHighlightedRegion::SetRegionBound(HighlightRegion inRegion)
{
    if (inRegion == mRegion)
        return;
    // Cached before the write, so when the change comes back through UpdateFromModel the region
    // compares equal and causes no second repaint.
    mRegion = inRegion;
    const float bounds[2] = {inRegion.mMin, inRegion.mMax};
    const int id = GetHighlightParamId();
    IParameterController* controller = mSlider.GetParameterController(id);
    InGestureOf(controller, controller == mSlider.mGestureController,
                [&] { mSlider.SetParamData(id, {bounds, sizeof(bounds)}, true); });
    mSlider.repaint();
}

void WithHighlightedRegion::AddDefaultHighlight()
{
    if (ReadRegion().IsSet())
        return;
    float v = mSlider.GetParameterController(-1)->GetValue();
    if (mSlider.mReverse)
        v = 1.0f - v;
    HighlightRegion region{v, std::min(v + kDefaultRegionSpan, 1.0f)};
    // Near the top the region is cut at 1 but keeps its minimum span: 0.5 gives 0.5 to 0.75, 0.9
    // gives 0.9 to 1, and 0.98 gives 0.95 to 1.
    if (region.mMax == 1.0f)
        region.mMin = std::min(v, 1.0f - kRegionMinimumSpan);
    SetRegionBound(region);
}

void WithHighlightedRegion::UpdateFromModel(int inParamId)
{
    if (mRegionParamIdx == -1)
        return;
    if (inParamId == GetHighlightParamId())
    {
        const HighlightRegion region = ReadRegion();
        if (region != mRegion)
        {
            mRegion = region;
            mSlider.repaint();
        }
        // Runs even when the bounds match the cache, because SetRegionBound updates the cache
        // without updating the highlight signal.
        UpdateHighlightState();
        return;
    }
    for (int index : {mOnParamIdx, mHoverParamIdx, mEditParamIdx})
        if (index != -1 && inParamId == mSlider.GetParamIdFromIdx(index))
        {
            mSlider.repaint();
            UpdateHighlightState();
            return;
        }
}

void WithHighlightedRegion::Paint(juce::Graphics& g)
{
    if (!IsHighlightOn() || !mRegion.IsSet())
        return;
    ISlider::HighlightFlags flags;
    flags.mEndMarks = IsHighlightEditable();
    flags.mGlow = mHoverParamIdx != -1 && SwitchValue(mHoverParamIdx) != 0.0f;
    mSlider.DrawHighlightedRegion(g, mRegion.mMin, mRegion.mMax, mHighlightColour, juce::Colour(kSwitchTransparentWhite),
                                  flags);
}

bool WithHighlightedRegion::HandleMouse(int inKind, const juce::MouseEvent& inEvent, int& ioParamId)
{
    if (mRegionParamIdx == -1 || !mEditRange || !IsHighlightEditable() ||
        ioParamId != mSlider.GetParamIdFromIdx(mSlider.GetParamIdxToPaint()))
        return false;
    HighlightRegion region = ReadRegion();
    if (!region.IsSet())
        return false;
    const int regionId = GetHighlightParamId();
    // Shift or the right button selects the lower edge, otherwise the upper one. It is evaluated
    // on each event, so the edge can change in the middle of a drag.
    const bool lower = inEvent.mods.isShiftDown() || inEvent.mods.isRightButtonDown();
    switch (inKind)
    {
    case ISlider::kMouseDownHook:
        mSlider.StartDrag(inEvent, regionId, lower ? region.mMin : region.mMax);
        mDraggingLowerBound = lower;
        return true;
    case ISlider::kMouseDragHook:
    case ISlider::kWheelDragHook:
    {
        // True when the modifier changed since the last event. The drag then continues from the
        // other edge's value, and MouseDrag is told so.
        const bool reanchor = mDraggingLowerBound != lower;
        if (lower)
        {
            float lo = mSlider.MouseDrag(inEvent, regionId, region.mMin, kRegionDragStep, false, reanchor);
            float hi = region.mMax;
            if (lo > hi - kRegionMinimumSpan)
            {
                // The lower edge pushes the upper one: with hi at 0.5, lo at 0.48 moves hi to
                // 0.53. At the top both stop, so lo at 0.97 ends as 0.95 to 1.
                hi = std::min(lo + kRegionMinimumSpan, 1.0f);
                if (hi == 1.0f)
                    lo = 1.0f - kRegionMinimumSpan;
            }
            region = {lo, hi};
        }
        else
        {
            float hi = mSlider.MouseDrag(inEvent, regionId, region.mMax, kRegionDragStep, false, reanchor);
            float lo = region.mMin;
            if (lo > hi - kRegionMinimumSpan)
            {
                // The mirror case: with lo at 0.5, hi at 0.52 moves lo to 0.47, and hi at 0.03
                // ends as 0 to 0.05.
                lo = std::max(hi - kRegionMinimumSpan, 0.0f);
                if (lo == 0.0f)
                    hi = kRegionMinimumSpan;
            }
            region = {lo, hi};
        }
        SetRegionBound(region);
        mDraggingLowerBound = lower;
        return true;
    }
    case ISlider::kDoubleClickHook:
    {
        const float v = mSlider.GetParamValueNormalized(-1);
        HighlightRegion span{v, std::min(v + kDefaultRegionSpan, 1.0f)};
        if (span.mMax == 1.0f)
            span.mMin = 1.0f - kRegionMinimumSpan;
        SetRegionBound(span);
        return true;
    }
    // Other events, such as the release, go on to the slider but are redirected to the region
    // parameter, the one StartDrag was given.
    default: ioParamId = regionId; return false;
    }
}

// ---- Mouse-up notification ----

void WithNotifyOnMouseUp::Init(XmlNode*, const std::string& inComponentName, UIBuilderContext&,
                               const ParametersAttributes& inParams)
{
    mSecondaryIndex = inParams.FindParamName("secondary");
    if (mSecondaryIndex == -1)
        ThrowSliderFeatureError(inComponentName,
                                "WithNotifyOnMouseUp requires a multiple-param with title \"secondary\" ", __LINE__);
}

bool WithNotifyOnMouseUp::HandleMouse(int inKind, const juce::MouseEvent&, int& ioParamId)
{
    // The secondary parameter is written once, on release, and not during the drag.
    if (inKind != ISlider::kMouseUpHook)
        return false;
    const int secondaryId = mSlider.GetParamIdFromIdx(mSecondaryIndex);
    IParameterController* secondary = mSlider.GetParameterController(secondaryId);
    const float v = mSlider.GetParameterController(ioParamId)->GetValue();
    // Turns the controller's value into the slider's direction: with mReverse set, 0.3 becomes
    // 0.7.
    const float x = mSlider.mReverse ? 1.0f - v : v;
    const Norvane::MappingTools::Mapping mapping = mSlider.mHasMapping ? mSlider.mMapping : secondary->GetMapping();
    InGestureOf(secondary, secondary == mSlider.mGestureController,
                [&] { mSlider.SetParamValueNormalized(x, secondaryId, mapping, false); });
    // The release goes on to the slider, which closes the gesture its press opened.
    return false;
}

} // namespace Norvane::JuceNorvaneLib
