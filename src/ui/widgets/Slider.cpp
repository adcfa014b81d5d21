/*
 * Turns XML attributes into a slider, mouse gestures into parameter values, and parameter values
 * back into pictures. InitFromXml fills an SSliderAttribute and Create builds the widget from it.
 * A press opens an edit on the parameter controller and remembers it in mEditController, drags
 * write through SetParamValueNormalized, and the release or the destructor closes the edit. Writes
 * made outside a press go through InGesture or, for typed text, a matching begin and end. Reading
 * and writing use two scales: GetSliderValue gives the on-screen value, flipped when mReverse is
 * set, and SetParamValueNormalized flips it back. UpdateViewFromModel picks the frame or text to
 * show, and PaintBackground draws it according to mStyle.
 */
#include "widgets/Slider.h"

#include "CException.h"
#include "CLog.h"
#include "DeclarativeUI/ParametersAttributes.h"
#include "DeclarativeUI/TooltipManager.h"
#include "DeclarativeUI/UIBuilderUtils.h"
#include "JuceText.h"
#include "NColour.h"
#include "StringTools.h"
#include "math/mapping/PotardMappingUtils.h"
#include "widgets/BoundController.h"
#include "widgets/sliders/ISlider.h"
#include "xml_tools.h"

#include <algorithm>
#include <cmath>
#include <sstream>
#include <stdexcept>

namespace Norvane::JuceNorvaneLib {

using DeclarativeUI::UIBuilderContext;
namespace Utils = DeclarativeUI::UIBuilderUtils;

namespace {

// Decides which mouse axis a drag follows. Rotary knobs, draggable texts and draggable icons count
// as not horizontal, so they are dragged up and down.
bool IsHorizontal(SliderStyle inStyle)
{
    return inStyle == kHorizontalFader || inStyle == kHorizontalBar || inStyle == kHorizontalFaderAndBar;
}

// Accepts an optional sign followed by digits alone: "-12" passes, while an empty text, "+" and
// "1.5" fail. The size of the number is not checked, so a text that passes can still be too large
// for an int.
bool IsIntegerText(const std::string& inText)
{
    if (inText.empty())
        return false;
    std::size_t start = (inText[0] == '-' || inText[0] == '+') ? 1 : 0;
    if (start == inText.size())
        return false;
    return std::all_of(inText.begin() + static_cast<std::ptrdiff_t>(start), inText.end(),
                       [](char c) { return c >= '0' && c <= '9'; });
}

// Rounds towards zero: 2.9 gives 2 and -2.9 gives -2. The value must fit an int32_t, because
// converting a floating-point number outside that range is undefined behaviour.
int32_t Truncate(double inValue)
{
    return static_cast<int32_t>(inValue);
}

} // namespace

// ---- The reset timer ---------------------------------------------------------------------------

void TimerReset::timerCallback()
{
    // The destructor clears mOwner, so a callback that comes after that does nothing.
    if (mOwner)
        mOwner->ResetTick();
}

// ---- Attributes --------------------------------------------------------------------------------

SSliderAttribute Slider::InitFromXml(rapidxml::xml_node<char>* inElement, UIBuilderContext& ioContext)
{
    // The style node is found first because the lookups below search both the element and its
    // predefined style. An attribute may therefore come from the style without standing on the
    // element itself.
    const auto* style = Utils::GetPredefinedStyleNode(inElement->first_attribute("predefined-style"),
                                                      ioContext.mPredefinedStyles, ioContext.mStringConstants);
    const std::string nodeName(inElement->name(), inElement->name_size());
    auto attribute = [&](const char* inName) { return Utils::GetAttribute(inName, inElement, style); };
    // Dereferences the attribute without a null test, so callers must first check that
    // attribute(inName) finds something. The integer lambda reads through this one and has the
    // same precondition.
    auto text = [&](const char* inName) {
        const auto* found = attribute(inName);
        return std::string(found->value(), found->value_size());
    };
    auto boolean = [&](const char* inName, bool inDefault) {
        return Utils::GetBoolAttribute(inName, inElement, style, inDefault, ioContext);
    };
    // Every number within the plain limit: each converts to a float or an int.
    auto expression = [&](const char* inName, double inDefault) {
        return Utils::GetNumberInRange(inName, inElement, style, inDefault, ioContext, -Utils::kMaxMagnitude,
                                       Utils::kMaxMagnitude);
    };
    auto integer = [&](const char* inName, int32_t inMin, int32_t inMax) {
        return Utils::ReadIntInRange(inName, text(inName), ioContext, inMin, inMax);
    };
    const auto kMaxPixels = static_cast<int32_t>(Utils::kMaxPixels);

    SSliderAttribute a;
    if (attribute("style"))
    {
        // A name missing from this table leaves a.mStyle at its initial value and is only logged,
        // so a misspelt style does not stop the loading.
        static const std::pair<const char*, SliderStyle> kStyles[] = {
            {"kHorizontalBar", kHorizontalBar},
            {"kHorizontalFader", kHorizontalFader},
            {"kHorizontalFaderAndBar", kHorizontalFaderAndBar},
            {"kVerticalBar", kVerticalBar},
            {"kVerticalFader", kVerticalFader},
            {"kVerticalFaderAndBar", kVerticalFaderAndBar},
            {"kDraggableText", kDraggableText},
            {"kDraggableIcon", kDraggableIcon},
        };
        const std::string name = text("style");
        const auto found = std::find_if(std::begin(kStyles), std::end(kStyles),
                                        [&](const auto& inEntry) { return name == inEntry.first; });
        if (found != std::end(kStyles))
            a.mStyle = found->second;
        else
            NLOG("description", kLogWarning, "unknown style :", name, ", set it to default value kRotaryKnob");
    }
    if (attribute("inner-width"))
        a.mInnerWidth = static_cast<float>(expression("inner-width", 0.0));
    if (attribute("shift-px"))
        a.mShiftPx = integer("shift-px", -kMaxPixels, kMaxPixels);
    a.mReverse = boolean("style-reverse", false);
    a.mCircular = boolean("circular", false);
    a.mFineTune = boolean("fine-tune", true);
    a.mFollowMouse = boolean("follow-mouse", false);
    a.mUnboundedDrag = boolean("unbounded-drag", true);
    if (attribute("image"))
        a.mImage = Utils::GetStringAttribute("image", inElement, style, std::string(), ioContext.mStringConstants);
    if (attribute("image-nb"))
    {
        // The count may be written as a number or through a string constant. The constants are
        // consulted only when the raw text is not an integer, and the result must lie between 0
        // and kMaxCount.
        std::string count = text("image-nb");
        if (!IsIntegerText(count))
            count = Utils::GetStringAttribute("image-nb", inElement, style, std::string(), ioContext.mStringConstants);
        a.mImageNb = Utils::ReadIntInRange("image-nb", count, ioContext, 0, static_cast<int32_t>(Utils::kMaxCount));
    }
    else
    {
        // Without "image-nb" the frame count is taken from the file name: "knob_64.png" loses its
        // extension, the part after the last underscore is "64", and the slider gets 64 frames.
        // With no dot, rfind returns npos and the min keeps the whole name. A rotary knob whose
        // name has no such number is reported as lacking "image-nb"; other styles keep the initial
        // count.
        const std::string path = a.mImage.substr(0, std::min(a.mImage.rfind('.'), a.mImage.size()));
        const std::size_t underscore = path.rfind('_');
        const std::string tail = underscore == std::string::npos ? std::string() : path.substr(underscore + 1);
        if (IsIntegerText(tail))
            a.mImageNb = Utils::ReadIntInRange("image", tail, ioContext, 0, static_cast<int32_t>(Utils::kMaxCount));
        else if (a.mStyle == kRotaryKnob)
            xml_tools::CheckRequiredAttribute(nullptr, __FILE__, __LINE__, "image-nb");
    }
    a.mShowGhost = boolean("show-ghost", false);
    // One of the three attributes is enough to ask for a custom mapping. Both bounds are then
    // required, while the curve falls back to "linear".
    if (attribute("mapping") || attribute("mapping-min") || attribute("mapping-max"))
    {
        const std::string curve = attribute("mapping") ? text("mapping") : std::string("linear");
        xml_tools::CheckRequiredAttribute(attribute("mapping-min"), __FILE__, __LINE__, "mapping-min");
        xml_tools::CheckRequiredAttribute(attribute("mapping-max"), __FILE__, __LINE__, "mapping-max");
        a.mHasMapping = true;
        a.mMapping = Norvane::MappingTools::Mapping(static_cast<float>(expression("mapping-min", 0.0)),
                                                    static_cast<float>(expression("mapping-max", 1.0)),
                                                    Norvane::MappingTools::GetPotardMapping(curve), false);
    }
    // -1 stands for "not set" in both precisions, and the constructor tests for it before
    // replacing the precision of the mapping.
    if (attribute("mapping-precision"))
        a.mMappingPrecision = integer("mapping-precision", -1, 16);
    if (attribute("mapping-precision-finetune"))
        a.mMappingPrecisionFineTune = integer("mapping-precision-finetune", -1, 16);
    // The default of -1 makes the constructor leave the timer's own duration alone. The fraction
    // is dropped, so 99.9 becomes 99 ms.
    a.mAutomaticResetMs = Truncate(expression("automatic-reset-ms", -1.0));
    a.mFaderCursorSize = Truncate(expression("fader-cursor-size", 0.0));
    a.mDiscreteValueOffset = Truncate(expression("discrete-value-offset", 0.0));
    a.mOrigin = static_cast<float>(expression("origin", 0.0));
    if (attribute("cropping-min"))
        a.mCroppingMin = integer("cropping-min", -kMaxPixels, kMaxPixels);
    if (attribute("cropping-max"))
        a.mCroppingMax = integer("cropping-max", -kMaxPixels, kMaxPixels);
    (void)nodeName;
    return a;
}

// ---- Construction ------------------------------------------------------------------------------

Slider::Slider(const std::string& inName, const SSliderAttribute& inAttributes,
               DeclarativeUI::IParameterControllerGenerator* inGenerator, int32_t inParamId)
    : SmartComponent(inName)
    , IViewControlled(inGenerator, inParamId, this)
    , mAttributes(inAttributes)
    , mStyle(inAttributes.mStyle)
{
    // A width outside 0 to 1 becomes 1, which means the full width: the painting narrows the bar
    // only for values below 1.
    if (mAttributes.mInnerWidth > 1.0f || mAttributes.mInnerWidth < 0.0f)
        mAttributes.mInnerWidth = 1.0f;
    mClickOnMouseDown = true;

    if (mStyle == kDraggableText)
    {
        setMouseCursor(juce::MouseCursor::UpDownResizeCursor);
        mTextEditor = std::make_unique<NTextEditor>();
        // Limits typing to six characters from this set, and the second argument gives the editor
        // ownership of the filter. The filter checks characters and not their order, so a text
        // such as "--1" can still reach textEditorReturnKeyPressed, which catches the failed
        // conversion.
        mTextEditor->setInputFilter(new juce::TextEditor::LengthAndCharacterRestriction(6, "-0.123456789"), true);
        mTextEditor->setSelectAllWhenFocused(true);
        mTextEditor->setColour(juce::TextEditor::textColourId, juce::Colour(0xFFFF0000u));
        mTextEditor->setColour(juce::TextEditor::highlightColourId, juce::Colour(0x66FF9900u));
        mTextEditor->setColour(juce::TextEditor::outlineColourId, juce::Colours::transparentBlack);
        // addChildComponent adds the editor without showing it; StartTextEditing makes it visible.
        // The unique_ptr keeps the ownership, not the parent component.
        addChildComponent(mTextEditor.get());
    }
    else
        mTooltipPopup = true;

    IParameterController* controller = GetParameterController(-1);
    // mNbDiscreteValues is filled for discrete parameters only, and the rest of the class treats a
    // count below 1 as a continuous parameter. An offset on a continuous parameter is refused
    // here, because it is added to item numbers.
    if (controller->IsDiscrete())
        mNbDiscreteValues = controller->GetNbDiscreteValues();
    else if (mAttributes.mDiscreteValueOffset != 0)
        NTHROW("The slider attribute discrete-value-offset can be used only for discrete parameters.");

    // The slot functions hold a plain pointer to this slider, so they must not be called after it
    // is destroyed. A value above 0 turns the reversal on; 0 or less turns it off.
    Slots::RegisterSlot("Reverse", std::function<void(int)>([this](int inValue) { mAttributes.mReverse = inValue > 0; }));
    Slots::RegisterSlot("SetNbDiscretizationSteps",
                 std::function<void(int)>([this](int inValue) { mNbDiscretizationSteps = inValue; }));
    Slots::RegisterSlot("SetImage",
                 std::function<void(const std::string&)>([this](const std::string& inPath) { AddImageStrip("image", inPath); }));

    // The controller's mapping is the starting point, and the attributes may replace it further
    // down. mGuiOldValueNormalized is the value from which a drag counts, so it starts on the
    // on-screen scale.
    mMapping = controller->GetMapping();
    mGuiOldValueNormalized = SnapNormalizedValue(controller->GetValue());
    UpdateViewFromModel(-1);

    if (mAttributes.mHasMapping)
    {
        // This must come before the precision block: replacing the mapping resets both precisions
        // to -1, which means no rounding, and would otherwise wipe out the precision given in the
        // attributes.
        mMapping = mAttributes.mMapping;
        mMapping.mPrecision = -1;
        mMapping.mPrecisionFinetune = -1;
    }
    if (mAttributes.mMappingPrecision != -1)
    {
        // A missing fine-tune precision takes the normal one. With "mapping-precision" at 2 and
        // nothing else, both become 2.
        mMapping.mPrecision = mAttributes.mMappingPrecision;
        mMapping.mPrecisionFinetune = mAttributes.mMappingPrecisionFineTune != -1 ? mAttributes.mMappingPrecisionFineTune
                                                                                  : mAttributes.mMappingPrecision;
    }
    if (mAttributes.mAutomaticResetMs != -1)
        mResetTimer.mDurationMs = mAttributes.mAutomaticResetMs;
}

Slider::~Slider()
{
    // The timer is stopped and detached before the rest is torn down, so that no step of the
    // automatic reset runs on a half-destroyed slider.
    mResetTimer.stopTimer();
    mResetTimer.mOwner = nullptr;
    if (mTextEditor)
        mTextEditor->removeListener(this);
    // A slider destroyed in the middle of a drag leaves no gesture open.
    try
    {
        // EndEdit may throw, and an exception that left a destructor would terminate the program.
        // It is therefore caught and logged here.
        EndMouseGesture();
    }
    catch (...)
    {
        NLOG("gui", kLogError, "Slider ", getName().toStdString(), ": closing the edit gesture failed");
    }
}

// Closes the edit opened by mouseDown, on the controller it was opened on, and does nothing when
// no edit is open. The member is cleared before EndEdit is called, so neither a nested call nor an
// exception can make the same edit end twice.
void Slider::EndMouseGesture()
{
    IParameterController* controller = mEditController;
    mEditController = nullptr;
    if (controller)
        controller->EndEdit();
}

// Runs a write inside an edit. If the press already holds one open on the same controller, the
// write joins it; otherwise a separate edit is opened and closed around it. When the write throws,
// the edit is closed before the exception goes on, so BeginEdit is not left without its partner.
void Slider::InGesture(const std::function<void()>& inWrite)
{
    IParameterController* controller = GetParameterController(-1);
    if (controller == mEditController)
    {
        inWrite();
        return;
    }
    controller->BeginEdit();
    try
    {
        inWrite();
    }
    catch (...)
    {
        controller->EndEdit();
        throw;
    }
    controller->EndEdit();
}

// A count of 2 or more loads a strip of frames, and 0 or 1 loads a single picture. An empty path
// is allowed and leaves the slider to draw plain shapes, but a path that can't be loaded throws.
void Slider::LoadImage(const SSliderAttribute& inAttributes, const std::string& inWhat)
{
    if (inAttributes.mImage.empty())
        return;
    const bool strip = inAttributes.mImageNb >= 2;
    const bool loaded = strip ? AddImageStrip("image", inAttributes.mImage) : AddImage("image", inAttributes.mImage, false);
    if (!loaded)
        NTHROW((strip ? "Can't find image strip " : "Can't find image ") + inAttributes.mImage + " for " + inWhat + " " +
               getName().toStdString());
}

Slider* Slider::Create(rapidxml::xml_node<char>* inElement, const std::string& inName, IMidiAssignmentManager* inMidi,
                       UIBuilderContext& ioContext)
{
    const DeclarativeUI::ParametersAttributes parameters(inElement, inName, ioContext, "param");
    const SSliderAttribute attributes = InitFromXml(inElement, ioContext);
    // The unique_ptr owns the slider until the release at the end, so an exception in one of the
    // steps between frees it. After that the caller holds the raw pointer.
    auto slider = std::make_unique<Slider>(inName, attributes, ioContext.mGenerator, parameters.mId);
    const auto* style = Utils::GetPredefinedStyleNode(inElement->first_attribute("predefined-style"),
                                                      ioContext.mPredefinedStyles, ioContext.mStringConstants);
    // The frame count chooses between one picture and a strip.
    Utils::NamingAttribute("image-nb", inElement, style, [&] { slider->LoadImage(attributes, "slider"); });
    const auto* focusedBg = Utils::GetAttribute("focused-bg-color", inElement, style);
    const auto* focusedBorder = Utils::GetAttribute("focused-border-color", inElement, style);
    // The two focus colours work as a pair; one without the other is ignored.
    if (focusedBg && focusedBorder)
        slider->SetFocusedColours(NColour::ParseColourString(focusedBg->value()),
                                  NColour::ParseColourString(focusedBorder->value()));
    // The presence of the attribute is what counts, its text is not read. It makes a double-click
    // on a draggable text open the editor even when the parameter could be reset.
    if (Utils::GetAttribute("type-value", inElement, style))
        slider->mTypeValue = true;
    // Needs the pictures loaded above, since it takes the missing dimensions from them.
    slider->SetSizeFromImage("image");
    DeclarativeUI::InitFromParametersAttributes(inElement, inName, ioContext, parameters, slider.get(), false);
    slider->InitMidiAssignables(inMidi, slider.get());
    RegisterParamTooltip(slider.get(), slider.get(), ioContext.mParamTooltipManager, parameters);
    return slider.release();
}

void Slider::SetFocusedColours(juce::Colour inBackground, juce::Colour inBorder)
{
    mFocusedBgColour = inBackground;
    mFocusedBorderColour = inBorder;
}

bool Slider::CreateSignalOnDemand(const std::string& inName)
{
    // Creates the signal that SetParamValueNormalized emits with the parameter id and the plain
    // value. Other names are left to the base class.
    if (inName == "ValueScaledChanged")
        return CreateBuiltInSignal(mValueScaledChanged, inName);
    return SmartComponent::CreateSignalOnDemand(inName);
}

// ---- Values ------------------------------------------------------------------------------------

float Slider::SnapNormalizedValue(float inValue) const
{
    // Converts a controller value to the on-screen scale: first it snaps to an item, then it flips
    // if the slider is reversed. With 5 values, item 1 gives 1/4 = 0.25, or 0.75 when reversed. A
    // single value gives 0, which avoids a division by zero.
    float x = inValue;
    if (mNbDiscreteValues > 0)
    {
        auto* self = const_cast<Slider*>(this);
        const int32_t count = self->GetParameterController(-1)->GetNbDiscreteValues();
        const int32_t item = Norvane::NormalizedToIndex(x, count);
        x = mNbDiscreteValues - 1 == 0 ? 0.0f : static_cast<float>(item) / static_cast<float>(mNbDiscreteValues - 1);
    }
    return mAttributes.mReverse ? 1.0f - x : x;
}

// Reads the parameter on the on-screen scale, so painting and dragging need not know about the
// reversal.
float Slider::GetSliderValue()
{
    return SnapNormalizedValue(GetParameterController(-1)->GetValue());
}

float Slider::FineRemainderOf(float inPlain) const
{
    return ISlider::ComputeFineRemainder(inPlain, mMapping);
}

// Takes an on-screen value and writes it to the parameter. The argument itself is flipped when the
// slider is reversed, so 0.25 comes back as 0.75; callers must pass a variable they no longer need
// on the on-screen scale. ioValue keeps the unrounded number, while written holds what is stored.
void Slider::SetParamValueNormalized(float& ioValue)
{
    if (mAttributes.mReverse)
        ioValue = 1.0f - ioValue;
    float written = ioValue;
    if (mNbDiscreteValues >= 1)
    {
        // Snaps to the nearest representable position of the chosen item: with 5 values, item 3 is
        // stored as 3/4 = 0.75. With a single value the division would be by zero, so 0 is stored.
        const int32_t item = Norvane::NormalizedToIndex(ioValue, mNbDiscreteValues);
        written = mNbDiscreteValues == 1 ? 0.0f : static_cast<float>(item) / static_cast<float>(mNbDiscreteValues - 1);
        Emit(mSignalDiscreteParameterValueChanged, item);
    }
    else if (mMapping.mPrecision != -1)
        written = ISlider::RoundToPrecision(ioValue, mMapping, mFineMode, mFineRemainder);
    // The parameter is written before the signals below go out, and these carry the snapped or
    // rounded value rather than the requested one. The first gives the plain value through the
    // mapping, the other two the normalized one.
    SetValueOnNotifiedParams(written, true);
    const int32_t id = GetParameterController(-1)->GetParamId();
    Emit(mValueScaledChanged, static_cast<double>(id), static_cast<double>(mMapping.NormalizedToPlain(written)));
    Emit(mSignalParameterValueChanged, static_cast<double>(written));
    Emit(mSignalParameterValueChangedWithParamId, static_cast<int>(id), written);
}

// Gives the number of pixels that make a full sweep from 0 to 1. At the usual 250, a move of 25
// pixels changes the value by 0.1; in fine mode, at 4000, by 0.00625. It also sets mFineMode,
// which the rounding in SetParamValueNormalized reads, so it has to run before the write of the
// same drag.
float Slider::GetDragRange(const juce::MouseEvent& inEvent)
{
    mFineMode = false;
    // With follow-mouse the sweep is as long as the slider, which keeps the handle level with the
    // pointer. This is tested first, so Ctrl and the right button have no fine effect here.
    if (mAttributes.mFollowMouse && mStyle != kDraggableText && mStyle != kDraggableIcon)
        return static_cast<float>(IsHorizontal(mStyle) ? getWidth() : getHeight());
    if (mAttributes.mFineTune && (inEvent.mods.isCtrlDown() || inEvent.mods.isRightButtonDown()))
    {
        mFineMode = true;
        return 4000.0f;
    }
    if (mNbDiscreteValues > 0 && mStyle == kVerticalFader)
        return 2.0f * static_cast<float>(getHeight());
    return 250.0f;
}

bool Slider::ShowsLearnHighlight() const
{
    return ShowsMidiLearnHighlight(*this);
}

// ---- Mouse -------------------------------------------------------------------------------------

void Slider::mouseDown(const juce::MouseEvent& inEvent)
{
    Guard("mouseDown", [&] {
        if (!isEnabled())
            return;
        IParameterController* controller = GetParameterController(-1);
        // The listeners already heard of the press when the slider leaves its gestures to them.
        bool told = false;
        if (LeavesGestureToListener())
        {
            controller->NotifyMouseDown(inEvent.mods.isRightButtonDown());
            SmartComponent::mouseDown(inEvent);
            // A listener may hand this very press back to the slider (direct editing).
            if (LeavesGestureToListener())
                return;
            told = true;
        }
        // A second press during an open gesture does not begin another edit. The member is set
        // after BeginEdit, so if that throws, no edit is recorded that mouseUp would have to
        // close.
        if (!mEditController)
        {
            controller->BeginEdit();
            mEditController = controller;
        }
        // Taken before the jump below can change the value, so the rounding works from the digits
        // the parameter had at the moment of the press.
        mFineRemainder = FineRemainderOf(mMapping.NormalizedToPlain(controller->GetValue()));
        if (!told)
            controller->NotifyMouseDown(inEvent.mods.isRightButtonDown());
        // In this state the press leaves the value alone. The edit opened above stays open until
        // mouseUp closes it.
        if (ShowsLearnHighlight())
            return;
        mDragAnchor = inEvent.getEventRelativeTo(this).position;

        const float height = static_cast<float>(getHeight());
        const float width = static_cast<float>(getWidth());
        // The cursor size is given for the height at load and grows with the slider: 20 pixels at
        // a height of 100 become 40 at a height of 200. Before a height has been recorded, the
        // size is used as it is.
        const float cap = mHeightAtLoad > 0 ? height / static_cast<float>(mHeightAtLoad) * mAttributes.mFaderCursorSize
                                            : static_cast<float>(mAttributes.mFaderCursorSize);
        // Rotary knobs and draggable texts are neither vertical here nor horizontal, so a press
        // does not make their value jump.
        const bool vertical = mStyle == kVerticalFader || mStyle == kVerticalBar || mStyle == kVerticalFaderAndBar ||
                              mStyle == kDraggableIcon;
        // Moves the value to the pressed point. At a height of 200, a press at y = 50 aims at
        // 0.75. With mNoJumpOnPress and a cursor of 40 pixels, the jump happens only beyond 20/200
        // = 0.1: a value of 0.7 stays so that the cursor can be grabbed, while 0.5 jumps. The size
        // tests prevent a division by zero.
        if ((cap > 0.0f || !mNoJumpOnPress) && (vertical || IsHorizontal(mStyle)) && height > 0.0f && width > 0.0f)
        {
            const float target = vertical ? std::clamp(1.0f - mDragAnchor.y / height, 0.0f, 1.0f)
                                          : std::clamp(mDragAnchor.x / width, 0.0f, 1.0f);
            const float span = vertical ? height : width;
            if (!mNoJumpOnPress || std::abs(target - GetSliderValue()) > cap * 0.5f / span)
            {
                float value = target;
                SetParamValueNormalized(value);
            }
        }
        // Read again after the possible jump, so the drag starts from the value really stored,
        // with its snapping and rounding.
        mGuiOldValueNormalized = GetSliderValue();
        // Lets the drag go on when the pointer would hit the edge of the screen. mouseUp switches
        // it off again and puts the pointer back on the slider.
        if (mAttributes.mUnboundedDrag && inEvent.source.isMouse() && inEvent.source.canDoUnboundedMovement() &&
            isShowing())
            inEvent.source.enableUnboundedMouseMovement(true);
        // The base class hears of a press once: either above, when the listeners were told first,
        // or here.
        if (!told)
            SmartComponent::mouseDown(inEvent);
    });
}

void Slider::mouseDrag(const juce::MouseEvent& inEvent)
{
    Guard("mouseDrag", [&] {
        if (!isEnabled())
            return;
        // In these states the base class gets the event, but the value and the anchor stay as they
        // are.
        if (ShowsLearnHighlight() || LeavesGestureToListener() || mDragPassive)
        {
            SmartComponent::mouseDrag(inEvent);
            return;
        }
        const float range = GetDragRange(inEvent);
        const juce::Point<float> position = inEvent.getEventRelativeTo(this).position;
        // Moving right or up gives a positive offset. Since y grows downwards, the vertical
        // difference is taken the other way round.
        const float offset = IsHorizontal(mStyle) ? position.x - mDragAnchor.x : mDragAnchor.y - position.y;
        if (offset != 0.0f)
            mHasMoved = true;
        const float step = offset / range;
        float value = mGuiOldValueNormalized + step;
        bool write = true;
        // A slider with steps moves one step per tenth of the range, which is 25 pixels at the
        // usual 250. Below that nothing is written and the anchor stays, so small moves add up.
        // With 5 steps, going up from item 2 gives 3/4 = 0.75; the clamp stops at both ends.
        if (mNbDiscretizationSteps != -1)
        {
            if (std::abs(step) < 0.1f)
                write = false;
            else
            {
                const int32_t steps = mNbDiscretizationSteps;
                const int32_t item = Norvane::NormalizedToIndex(mGuiOldValueNormalized, steps);
                const int32_t next = step > 0.0f ? item + 1 : item - 1;
                value = steps == 1 ? 0.0f : std::clamp(static_cast<float>(next) / static_cast<float>(steps - 1), 0.0f, 1.0f);
            }
        }
        if (write)
        {
            // A circular slider wraps round instead of stopping: 1.2 becomes 0.2 and -0.2 becomes
            // 0.8. A value of exactly 1 is kept, so the top of the range can be reached.
            if (mAttributes.mCircular)
            {
                if (value > 1.0f)
                    value = std::fmod(value, 1.0f);
                else if (value < 0.0f)
                    value = 1.0f - std::fmod(-value, 1.0f);
            }
            value = std::clamp(value, 0.0f, 1.0f);
            // The unsnapped value and the new anchor are kept for the next event. If the snapped
            // value were kept instead, a series of small moves on a discrete parameter would fall
            // back to the same item each time.
            mGuiOldValueNormalized = value;
            mDragAnchor = position;
            float written = value;
            SetParamValueNormalized(written);
            NLOG("gui_event", kLogNotice, "Slider::MouseDrag mGuiOldValueNormalized=", mGuiOldValueNormalized,
                 " - mParamFloatValue=", GetSliderValue(), "\n[LOG] ## sensitivity = ", range,
                 "\n[LOG] ## mouseDiff = ", step, "\n[LOG] ## offset = ", offset);
        }
        SmartComponent::mouseDrag(inEvent);
    });
}

void Slider::mouseUp(const juce::MouseEvent& inEvent)
{
    Guard("mouseUp", [&] {
        // The gesture opened by the press closes even when the slider was disabled meanwhile, on
        // the parameter it was opened on.
        if (!isEnabled() || LeavesGestureToListener())
        {
            // The edit is closed before the event is passed on, and a disabled slider does not
            // pass it on.
            EndMouseGesture();
            if (isEnabled())
                SmartComponent::mouseUp(inEvent);
            return;
        }
        // A passive slider's press was not a click on it: a two-step slider keeps its value.
        if (mNbDiscretizationSteps == 2 && !mHasMoved && !mDragPassive)
            InGesture([&] {
                // A click without movement switches a two-step slider: 0 becomes 1, and a value
                // above 0 becomes 0.
                float value = GetSliderValue() > 0.0f ? 0.0f : 1.0f;
                SetParamValueNormalized(value);
            });
        // Comes after the switch above, so that its write still belongs to the edit opened by the
        // press.
        EndMouseGesture();
        if (inEvent.source.isMouse() && isShowing() && mAttributes.mUnboundedDrag)
        {
            inEvent.source.enableUnboundedMouseMovement(false);
            // After a real drag the hidden pointer is put where the value is now drawn. Without
            // movement it stays where it was.
            if (mHasMoved)
            {
                const float v = GetSliderValue();
                const int w = getWidth();
                const int h = getHeight();
                juce::Point<int> back(w / 2, h / 2);
                const bool capImage = mAttributes.mImageNb == 0 && HasImage("image");
                // Places the pointer along the slider with a margin m at both ends. For h = 200, m
                // = 10 and v = 0.75 the distance from the top is 200 - 135 - 10 = 55.
                auto alongHeight = [&](int m) { return juce::Point<int>(w / 2, h - Truncate((h - 2 * m) * v) - m); };
                auto alongWidth = [&](int m) { return juce::Point<int>(m + Truncate((w - 2 * m) * v), h / 2); };
                const float cursor = mAttributes.mFaderCursorSize * 0.5f;
                switch (mStyle)
                {
                case kVerticalFader:
                case kVerticalFaderAndBar:
                    // A single-picture fader knows where its cap is drawn. Otherwise the margin is
                    // half the cursor size or 5 percent of the length, whichever is larger.
                    back = capImage ? GetCapBounds(v).getCentre()
                                    : alongHeight(Truncate(std::max(cursor, h * 0.05f)));
                    break;
                case kVerticalBar:
                case kDraggableIcon: back = alongHeight(Truncate(h * 0.05f)); break;
                case kHorizontalFader:
                case kHorizontalFaderAndBar:
                    back = capImage ? GetCapBounds(v).getCentre() : alongWidth(Truncate(std::max(cursor, w * 0.05f)));
                    break;
                case kHorizontalBar: back = alongWidth(Truncate(w * 0.05f)); break;
                default: break;
                }
                // The event is const, so a copy of the source is used; it refers to the same
                // mouse.
                juce::MouseInputSource(inEvent.source).setScreenPosition(localPointToGlobal(back).toFloat());
            }
        }
        mHasMoved = false;
        SmartComponent::mouseUp(inEvent);
        if (mResetTimer.isTimerRunning())
            mResetTimer.stopTimer();
        // Prepares the automatic reset with one tick per 10 ms, rounded up: 500 ms give 50 ticks.
        // A duration under 10 ms is itself the first interval, and 0 or less starts no timer.
        mResetTimer.mTicksLeft = static_cast<int32_t>(std::ceil(mResetTimer.mDurationMs * 0.1));
        mResetTimer.mStartValue = GetSliderValue();
        if (mResetTimer.mDurationMs > 0)
            mResetTimer.startTimer(std::min(mResetTimer.mDurationMs, 10));
    });
}

void Slider::ResetTick()
{
    Guard("timerCallback", [&] {
        // The timer is stopped first and started again only when ticks are left, so a failing
        // write ends the return instead of repeating it.
        mResetTimer.stopTimer();
        const int32_t duration = mResetTimer.mDurationMs;
        const auto total = static_cast<int32_t>(std::ceil(duration * 0.1));
        // The default is brought to the on-screen scale, the one mStartValue is on, so that the
        // two can be interpolated.
        const float target = SnapNormalizedValue(GetParameterController(-1)->GetDefaultValue());
        const int32_t left = mResetTimer.mTicksLeft;
        // Goes in a straight line from the released value to the default. From 1.0 to 0.5 with 50
        // ticks, the first step gives 0.5 + 49 * 0.5 / 50 = 0.99. The last tick has left = 1, the
        // difference vanishes and the default is reached exactly.
        float value = total > 0 ? target + static_cast<float>(left - 1) * (mResetTimer.mStartValue - target) /
                                               static_cast<float>(total)
                                : target;
        // Each step of the return is a gesture of its own.
        InGesture([&] { SetParamValueNormalized(value); });
        if (left > 1)
        {
            mResetTimer.startTimer(std::max(std::min(duration - 10 * left, 10), 1));
            mResetTimer.mTicksLeft = left - 1;
        }
    });
}

void Slider::mouseDoubleClick(const juce::MouseEvent& inEvent)
{
    Guard("mouseDoubleClick", [&] {
        if (ShowsLearnHighlight())
            return;
        IParameterController* controller = GetParameterController(-1);
        const bool resetable = controller->IsResetable();
        // Knobs, faders, bars and icons take a double-click as a reset, and ignore it when the
        // parameter can't be reset. A draggable text resets only if the parameter allows it and
        // mTypeValue is off; otherwise it opens the editor.
        const bool resets = mStyle != kDraggableText || (resetable && !mTypeValue);
        if (resets)
        {
            if (resetable)
            {
                // JUCE delivers the double-click after the second release: the reset is a gesture
                // of its own.
                InGesture([&] {
                    // With Ctrl the value is not reset but written again with fine mode off and no
                    // fine remainder, so it passes through the normal rounding.
                    if (inEvent.mods.isCtrlDown())
                    {
                        mFineMode = false;
                        mFineRemainder = 0.0f;
                        float value = GetSliderValue();
                        SetParamValueNormalized(value);
                    }
                    else
                    {
                        // The press before the double-click kept the fine digits of the value
                        // then: the default is written as it is.
                        mFineRemainder = 0.0f;
                        // SetParamValueNormalized flips a reversed slider back, so the default is
                        // flipped first: a default of 0.3 is passed as 0.7 and stored as 0.3.
                        float value = SnapNormalizedValue(controller->GetDefaultValue());
                        SetParamValueNormalized(value);
                    }
                });
            }
        }
        else
        {
            if (!isEnabled())
                return;
            StartTextEditing();
        }
        SmartComponent::mouseDoubleClick(inEvent);
    });
}

bool Slider::hitTest(int inX, int inY)
{
    // Only rotary knobs and vertical faders with a picture are tested by their pixels. In the
    // other cases the whole rectangle takes the mouse.
    if (mAlphaHitTestDisabled || (mStyle != kRotaryKnob && mStyle != kVerticalFader) || !HasImage("image"))
        return true;
    const juce::Image image = GetImage("image", static_cast<uint32_t>(mCurrentFrame));
    if (!image.isValid() || getWidth() <= 0 || getHeight() <= 0)
        return true;
    // Converts the point from component to picture pixels: for a picture 128 wide on a component
    // 64 wide, x = 10 reads column 20. The size test above keeps the divisors above zero.
    const int px = Truncate(static_cast<double>(image.getWidth()) / getWidth() * inX);
    const int py = Truncate(static_cast<double>(image.getHeight()) / getHeight() * inY);
    if (px < 0 || py < 0 || px >= image.getWidth() || py >= image.getHeight())
        return false;
    // Pixels with an alpha under 64 of 255, about a quarter, let the click through to what lies
    // behind.
    return image.getPixelAt(px, py).getAlpha() >= 64;
}

// ---- Value text editing ------------------------------------------------------------------------

void Slider::StartTextEditing()
{
    if (!mTextEditor)
        return;
    if (!mFocusedBgColour.isTransparent() || mFocusedBgColour != juce::Colour(0x00ffffffu))
        mTextEditor->setColour(juce::TextEditor::backgroundColourId, mFocusedBgColour);
    // The false argument sets the text without sending a change message.
    mTextEditor->setText(Norvane::ToJuceString(GetValueText(-1)), false);
    mTextEditor->setVisible(true);
    mTextEditor->addListener(this);
    // While the slider is modal, a click elsewhere arrives in inputAttemptWhenModal, which closes
    // the editor.
    if (!isCurrentlyModal())
        enterModalState(false);
    // Comes after setVisible, because a component that is not showing can't take the keyboard
    // focus.
    mTextEditor->grabKeyboardFocus();
    mTextEditor->setCaretVisible(true);
}

void Slider::StopTextEditing()
{
    // Closes the editor without writing its text: only the Return key commits a value, so Escape,
    // a lost focus or a click elsewhere discards it. Hiding the editor can itself cause a loss of
    // focus and a second call, so the steps must stand being repeated.
    if (!mTextEditor)
        return;
    if (mFocusedBgColour != juce::Colour(0x00ffffffu))
        mTextEditor->setColour(juce::TextEditor::backgroundColourId, mBgColour);
    if (isCurrentlyModal())
        exitModalState(0);
    mTextEditor->setVisible(false);
    mTextEditor->setCaretVisible(false);
}

void Slider::textEditorReturnKeyPressed(juce::TextEditor& inEditor)
{
    Guard("textEditorReturnKeyPressed", [&] {
        const std::string text = inEditor.getText().toStdString();
        // A typed value is a gesture of its own.
        IParameterController* controller = mEditController ? nullptr : GetParameterController(-1);
        // The pointer is null when a press still holds an edit open. The typed value then joins
        // that edit, and the matching EndEdit calls below are skipped as well.
        if (controller)
            controller->BeginEdit();
        try
        {
            if (mNbDiscreteValues < 1)
            {
                // The typed number is a plain value and goes through the mapping. stof reads the
                // leading number and ignores what follows it, so "1-2" counts as 1.
                float value = mMapping.PlainToNormalized(std::stof(text));
                SetParamValueNormalized(value);
            }
            else
            {
                // The text shows the item number plus the offset, so the offset is taken off
                // again. With 5 values and an offset of 1, typing 3 means item 2 and gives 2/4 =
                // 0.5. Results below 0 become item 0.
                const int32_t index = std::max(std::stoi(text) - mAttributes.mDiscreteValueOffset, 0);
                float value = mNbDiscreteValues - 1 == 0
                                  ? 0.0f
                                  : static_cast<float>(index) / static_cast<float>(mNbDiscreteValues - 1);
                SetParamValueNormalized(value);
            }
        }
        catch (const std::invalid_argument&)
        {
            // A text that is no number leaves the parameter as it was. The code then goes on to
            // close the edit and the editor, just as after a valid entry.
            std::cout << "std::invalid_argument" << std::endl;
        }
        catch (const std::out_of_range&)
        {
            std::cout << "std::out_of_range" << std::endl;
        }
        catch (...)
        {
            // For other exceptions the edit is closed before they go on, so the controller does
            // not stay in an open edit.
            if (controller)
                controller->EndEdit();
            throw;
        }
        if (controller)
            controller->EndEdit();
        StopTextEditing();
    });
}

void Slider::textEditorEscapeKeyPressed(juce::TextEditor&)
{
    Guard("textEditorEscapeKeyPressed", [&] { StopTextEditing(); });
}

void Slider::textEditorFocusLost(juce::TextEditor&)
{
    Guard("textEditorFocusLost", [&] { StopTextEditing(); });
}

void Slider::inputAttemptWhenModal()
{
    Guard("inputAttemptWhenModal", [&] { StopTextEditing(); });
}

// ---- Model -------------------------------------------------------------------------------------

void Slider::UpdateViewFromModel(int32_t)
{
    // Brings the display in line with the parameter. A discrete draggable text gets the name of
    // the current item, a strip gets a frame number, and a slider without a strip is simply
    // repainted at its new value.
    const float v = GetSliderValue();
    if (mStyle == kDraggableText)
    {
        IParameterController* controller = GetParameterController(-1);
        if (controller->IsDiscrete())
        {
            const std::vector<std::string> items = controller->GetTextArray();
            const int32_t count = static_cast<int32_t>(items.size());
            if (count > 0)
            {
                const std::string& item = items[static_cast<std::size_t>(Norvane::NormalizedToIndex(v, count))];
                if (item != GetText())
                    SetText(item);
            }
        }
        repaint();
        return;
    }
    if (mAttributes.mImageNb != 0)
    {
        // Frames are numbered from 1 while NormalizedToIndex counts from 0, hence the + 1. Many
        // values share a frame, so the slider is repainted only when the frame changes.
        const int32_t frame = Norvane::NormalizedToIndex(v, mAttributes.mImageNb) + 1;
        if (frame != mCurrentFrame)
        {
            mCurrentFrame = frame;
            repaint();
        }
        return;
    }
    // Without a strip the picture stays the same but its position or the length of the bar depends
    // on the value, so a repaint is needed each time.
    mCurrentFrame = 1;
    repaint();
}

void Slider::SetGhostValue(int32_t, float inValue)
{
    if (!mAttributes.mShowGhost)
        return;
    mGhostValue = inValue;
    if (inValue < 0.0f || mStyle == kDraggableText)
        return;
    // Follows the frame rule of UpdateViewFromModel. A strip needs a repaint only for a new frame;
    // without one the ghost moves with its value and is repainted each time.
    const int32_t frame = mAttributes.mImageNb == 0 ? 1 : Norvane::NormalizedToIndex(inValue, mAttributes.mImageNb) + 1;
    if (frame != mGhostFrame || mAttributes.mImageNb == 0)
    {
        mGhostFrame = frame;
        repaint();
    }
}

// A continuous value is formatted from its plain value with the precision of the mapping. A
// discrete one is shown as its item number plus the offset: item 2 with an offset of 1 reads "3".
std::string Slider::GetValueText(int32_t inParamId)
{
    if (mNbDiscreteValues < 1)
    {
        return ISlider::PlainValueText(mMapping.NormalizedToPlain(GetParameterController(inParamId)->GetValue()),
                                       mMapping);
    }
    const int32_t count = GetParameterController(-1)->GetNbDiscreteValues();
    return std::to_string(Norvane::NormalizedToIndex(GetSliderValue(), count) + mAttributes.mDiscreteValueOffset);
}

// ---- Layout ------------------------------------------------------------------------------------

void Slider::UpdateAfterChildrenLoading()
{
    if (mTextEditor)
    {
        // 0x00ffffff marks a colour that was not given. If one of the two focus colours is set,
        // the whole group is applied to the editor.
        if (mFocusedBgColour != juce::Colour(0x00ffffffu) || mFocusedBorderColour != juce::Colour(0x00ffffffu))
        {
            mTextEditor->setColour(juce::TextEditor::highlightedTextColourId, mFocusedBgColour);
            mTextEditor->setColour(juce::TextEditor::outlineColourId, mFocusedBorderColour);
            mTextEditor->setColour(juce::TextEditor::focusedOutlineColourId, mFocusedBorderColour);
            mTextEditor->setColour(juce::CaretComponent::caretColourId, mFocusedBorderColour);
            mTextEditor->setColour(juce::TextEditor::highlightColourId, mFocusedBorderColour);
            mTextEditor->setColour(juce::TextEditor::textColourId, mTextColour);
        }
        mTextEditor->setFont(GetComponentEffectiveFont());
    }
    // The height at load is the reference by which the cursor size, the sideways shift and the
    // cropping are later scaled. It must be recorded once the layout has given the slider its
    // height.
    mHeightAtLoad = getHeight();
    // The range test relies on the order of the SliderStyle enumerators: adding or moving one
    // between these two changes which styles are caught.
    if (mStyle >= kVerticalFader && mStyle <= kHorizontalFaderAndBar && mAttributes.mImageNb <= 1 &&
        !mAlphaHitTestDisabled)
    {
        NLOG("gui", kLogError, "The Fader/Bar slider ", getName().toStdString(),
             " with only one image should have the attribute alpha-hit-test to 0. The fader/bar is not supported in "
             "the hittest.",
             __FILE__, 218);
        // hitTest stretches the picture over the whole component, whereas the cap covers just a
        // part of it. The pixel test would then look at the wrong place, so the whole rectangle is
        // made sensitive instead.
        mAlphaHitTestDisabled = true;
    }
}

void Slider::UpdateRelativeChildBounds()
{
    // The base class runs first, so the editor is fitted to the final bounds. Its font shrinks
    // with a low slider: an editor 14 pixels high limits a font of 20 to 16.
    SmartComponent::UpdateRelativeChildBounds();
    if (mTextEditor)
    {
        mTextEditor->setBounds(getLocalBounds());
        mTextEditor->setFont(GetComponentEffectiveFont().withHeight(
            std::min(static_cast<float>(mTextEditor->getHeight() + 2), GetComponentEffectiveFont().getHeight())));
    }
}

void Slider::SetSizeFromImage(const std::string& inKey)
{
    int width = 0;
    int height = 0;
    const bool found = mAttributes.mImageNb < 2
                           ? GetImageSize(inKey, width, height)
                           : GetImageStripFrameSize(inKey, static_cast<uint32_t>(mCurrentFrame), width, height);
    if (!found)
        return;
    // A dimension that is already set is kept and only a missing one comes from the picture: a
    // slider 40 wide without a height gets 40 x 64 from a frame of 64 x 64.
    setSize(getWidth() > 0 ? getWidth() : width, getHeight() > 0 ? getHeight() : height);
}

// ---- Drawing -----------------------------------------------------------------------------------

juce::Rectangle<int> Slider::GetCapBounds(float inValue)
{
    // Computes where the single picture of a fader is drawn for a value between 0 and 1. mouseUp
    // uses the same rectangle to place the pointer, so both must agree. Without a usable picture
    // it returns an empty rectangle, which also avoids dividing by a zero size.
    int iw = 0;
    int ih = 0;
    GetImageSize("image", iw, ih);
    const int W = getWidth();
    const int H = getHeight();
    if (iw <= 0 || ih <= 0)
        return {};
    if (!IsHorizontal(mStyle))
    {
        // The cap fills the width and keeps its proportions. A picture of 40 x 20 on a slider of
        // 80 x 200 becomes 40 high, and a value of 0.75 puts its top at (200 - 40) * 0.25 = 40.
        const int h = Truncate(static_cast<double>(ih) * W / iw);
        int width = W;
        int x = 0;
        int y = Truncate(static_cast<double>(H - h) * (1.0 - inValue));
        const int load = mHeightAtLoad > 0 ? mHeightAtLoad : H;
        if (mAttributes.mShiftPx != 0)
        {
            // Makes the cap narrower by the scaled shift and lets it slide sideways by that amount
            // over the travel. A shift of 10 at twice the load height gives a = 20: x runs from 0
            // to 20 as the value rises, or from 20 to 0 for a negative shift.
            const int a = std::abs(Truncate(static_cast<double>(mAttributes.mShiftPx) * H / load));
            width = W - a;
            x = mAttributes.mShiftPx > 0 ? Truncate(a * inValue) : Truncate(a * (1.0 - inValue));
        }
        if ((mAttributes.mCroppingMin != 0 || mAttributes.mCroppingMax != 0) && H != h)
        {
            const double k = static_cast<double>(H) / load;
            // Stretches the travel beyond both ends. With k = 1, H - h = 160, a minimum of 5 and a
            // maximum of 10, y = 0 becomes -5 and y = 160 becomes 170. The test H != h above
            // prevents a division by zero.
            y = Truncate(((mAttributes.mCroppingMax * k + mAttributes.mCroppingMin * k) / (H - h) + 1.0) * y -
                         mAttributes.mCroppingMin * k);
        }
        return {x, y, width, h};
    }
    // A horizontal cap fills the height and uses neither shift nor cropping. With W = 300, w = 50
    // and a value of 0.5 it starts at 125.
    const int w = Truncate(static_cast<double>(iw) * H / ih);
    return {Truncate(static_cast<double>(W - w) * inValue), 0, w, H};
}

void Slider::PaintHighlightOver(juce::Graphics& g, const juce::Image* inImage, juce::Rectangle<int> inArea)
{
    // Only the first entry's MIDI data decides whether there is a highlight. The shape is then
    // filled with the brush current after PaintSliderHighlight; with a picture, its alpha channel
    // serves as the mask.
    auto& entries = GetEntries();
    if (entries.empty() || !PaintSliderHighlight(entries.front().mMidi, g))
        return;
    if (inImage && inImage->isValid())
        g.drawImage(*inImage, inArea.toFloat(), juce::RectanglePlacement::stretchToFit, true);
    else
        g.fillRect(inArea);
}

void Slider::PaintBackground(juce::Graphics& g)
{
    const float v = GetSliderValue();
    const int W = getWidth();
    const int H = getHeight();
    const bool enabled = isEnabled();
    const bool hovered = enabled && IsPointerOver(*this, true) && !mHoverColour.isTransparent();
    const bool disabledOverlay = !enabled && !mDisableColour.isTransparent();
    // The last argument of drawImage fills the picture's alpha channel with the current colour, so
    // the tint keeps to its outline.
    auto tint = [&](const juce::Image& inImage, juce::Rectangle<int> inArea, juce::Colour inColour) {
        g.setColour(inColour);
        g.drawImage(inImage, inArea.toFloat(), juce::RectanglePlacement::stretchToFit, true);
    };
    auto drawStrip = [&] {
        const juce::Image frame = GetImage("image", static_cast<uint32_t>(mCurrentFrame));
        if (!frame.isValid() || mAttributes.mImageNb == 0)
        {
            // Without a frame to draw, a block between the value and the origin is filled. mOrigin
            // counts from the top: with H = 200, v = 0.75 and an origin of 1 it spans 50 to 200.
            // At least one pixel is drawn, so the value stays visible when it meets the origin.
            const int top = Truncate((1.0 - v) * H);
            const int origin = Truncate(H * mAttributes.mOrigin);
            const juce::Rectangle<int> span(0, std::min(top, origin), W, std::max(std::abs(top - origin), 1));
            g.setColour(mBgColour);
            g.fillRect(span);
            if (mForegroundColour != juce::Colour(0x00ffffffu))
            {
                if (mForegroundGradient)
                    g.setGradientFill(juce::ColourGradient(mForegroundColour, 0.0f, static_cast<float>(top),
                                                           juce::Colour(0x00ffffffu), 0.0f, static_cast<float>(origin),
                                                           false));
                else
                    g.setColour(mForegroundColour);
                g.fillRect(span);
            }
            DrawBorderIfAny(g);
            return;
        }
        const juce::Rectangle<int> all(0, 0, W, H);
        // drawImage uses the opacity of the current brush, so it is set to 1 before the frame and
        // restored after the half-transparent ghost.
        g.setOpacity(1.0f);
        g.drawImage(frame, all.toFloat());
        PaintHighlightOver(g, &frame, all);
        if (mAttributes.mShowGhost && mGhostValue >= 0.0f)
        {
            const juce::Image ghost = GetImage("image", static_cast<uint32_t>(mGhostFrame));
            g.setOpacity(0.5f);
            g.drawImage(ghost, all.toFloat());
            g.setOpacity(1.0f);
        }
        // The order matters: the hover colour lies under the foreground tint, and the disabled
        // colour covers both.
        if (hovered)
            tint(frame, all, mHoverColour);
        tint(frame, all, mForegroundColour);
        if (disabledOverlay)
            tint(frame, all, mDisableColour);
    };
    auto drawCap = [&] {
        const juce::Image* cap = GetImageByKey("image");
        // The cap is for a single picture. With frames, or without a valid picture, the fader is
        // drawn like a knob over its whole area.
        if (mAttributes.mImageNb > 0 || !cap || !cap->isValid())
        {
            drawStrip();
            return;
        }
        const juce::Rectangle<int> area = GetCapBounds(v);
        g.setOpacity(1.0f);
        g.drawImage(*cap, area.toFloat());
        PaintHighlightOver(g, cap, area);
        if (mAttributes.mShowGhost && mGhostValue >= 0.0f && mGhostValue != v)
        {
            juce::Rectangle<int> ghost = area;
            if (IsHorizontal(mStyle))
                ghost.setX(Truncate(static_cast<double>(W - area.getWidth()) * mGhostValue));
            else
                ghost.setY(Truncate(static_cast<double>(H - area.getHeight()) * (1.0 - mGhostValue)));
            g.setOpacity(0.5f);
            g.drawImage(*cap, ghost.toFloat());
            g.setOpacity(1.0f);
        }
        if (hovered)
            tint(*cap, area, mHoverColour);
    };
    auto ghostColour = [&] {
        // Takes the foreground at half opacity and mixes in a tenth of black if it is bright or of
        // white if it is dark, so the ghost stands out from the bar.
        const juce::Colour base = mForegroundColour.withAlpha(static_cast<juce::uint8>(127));
        return base.overlaidWith((base.getPerceivedBrightness() > 0.5f ? juce::Colours::black : juce::Colours::white)
                                     .withAlpha(0.1f));
    };

    switch (mStyle)
    {
    case kRotaryKnob: drawStrip(); break;
    case kVerticalFader:
    case kHorizontalFader: drawCap(); break;
    case kVerticalBar:
    case kVerticalFaderAndBar:
    {
        int b = W;
        int x0 = 0;
        if (mAttributes.mInnerWidth < 1.0f)
        {
            // Narrows the bar and centres it: W = 100 with an inner width of 0.5 gives b = 50 and
            // x0 = 25. Rounding up keeps at least one pixel for a small positive width.
            b = static_cast<int>(std::ceil(W * mAttributes.mInnerWidth));
            x0 = (W - b) / 2;
        }
        g.setColour(mBgColour);
        g.fillRect(x0, 0, b, H);
        // The top and the height use the same truncated number, so the bar ends exactly at the
        // bottom: H = 200 and v = 0.75 give a top of 50 and a height of 150.
        const int top = H - Truncate(H * v);
        const juce::Image* image = GetImageByKey("image");
        const juce::Rectangle<int> value(x0, top, b, Truncate(H * v));
        // Only the plain bar fills its value with the picture. In the combined style the picture
        // is the cap.
        if (mStyle == kVerticalBar && image && image->isValid())
        {
            g.drawImage(*image, value.toFloat());
            PaintHighlightOver(g, image, value);
        }
        else
        {
            g.setColour(mForegroundColour);
            g.fillRect(value);
            PaintHighlightOver(g, nullptr, value);
            if (mStyle == kVerticalBar && mAttributes.mShowGhost && mGhostValue >= 0.0f && mGhostValue != v)
            {
                // With the value's top at 50 of 200, a ghost of 0.875 marks the gap from 25 to 50
                // above the bar. A ghost of 0.5 lies lower and is drawn over the bar from 100 down
                // to 200.
                const int ghost = H - Truncate(H * mGhostValue);
                g.setColour(ghostColour());
                if (ghost <= top)
                    g.fillRect(x0, ghost, b, top - ghost);
                else
                    g.fillRect(x0, ghost, b, Truncate(H * mGhostValue));
            }
        }
        // Drawn last, so the cap lies over the bar.
        if (mStyle == kVerticalFaderAndBar)
            drawCap();
        break;
    }
    case kHorizontalBar:
    case kHorizontalFaderAndBar:
    {
        int b = H;
        int y0 = 0;
        if (mAttributes.mInnerWidth < 1.0f)
        {
            b = static_cast<int>(std::ceil(H * mAttributes.mInnerWidth));
            y0 = (H - b) / 2;
        }
        g.setColour(mBgColour);
        g.fillRect(0, y0, W, b);
        const int xv = Truncate(W * v);
        const int xo = Truncate(W * mAttributes.mOrigin);
        const juce::Image* image = GetImageByKey("image");
        if (mStyle == kHorizontalBar && image && image->isValid())
        {
            const juce::Rectangle<int> value(0, y0, xv, b);
            g.drawImage(*image, value.toFloat());
            PaintHighlightOver(g, image, value);
        }
        else
        {
            // The plain bar runs between the origin and the value in either direction: with W =
            // 200, an origin of 0.5 and a value of 0.25 it covers 50 to 100.
            const juce::Rectangle<int> value(std::min(xv, xo), y0, std::abs(xv - xo), b);
            g.setColour(mForegroundColour);
            g.fillRect(value);
            PaintHighlightOver(g, nullptr, value);
            if (mStyle == kHorizontalBar && mAttributes.mShowGhost && mGhostValue >= 0.0f && mGhostValue != v)
            {
                const int gx = Truncate(W * mGhostValue);
                const int span = std::abs(xv - xo);
                g.setColour(ghostColour());
                if (gx >= span)
                    g.fillRect(span, y0, gx - span, b);
                else
                    g.fillRect(0, y0, gx, b);
            }
        }
        if (mStyle == kHorizontalFaderAndBar)
            drawCap();
        break;
    }
    case kDraggableText:
    {
        DrawBackground(g, false, false, juce::Colour(0x00ffffffu), mBackgroundGradient);
        DrawBorderIfAny(g);
        // A discrete slider shows the item name that UpdateViewFromModel stored; a continuous
        // value is formatted afresh at each painting.
        const std::string text = mNbDiscreteValues < 1 ? GetValueText(-1) : GetText();
        g.setColour(mTextColour);
        g.setFont(GetComponentEffectiveFont());
        g.drawFittedText(Norvane::ToJuceString(text), getLocalBounds(), juce::Justification(mJustification), 1);
        PaintHighlightOver(g, nullptr, getLocalBounds());
        if (disabledOverlay)
        {
            g.setColour(mDisableColour);
            g.fillRect(getLocalBounds());
        }
        break;
    }
    case kDraggableIcon:
    {
        g.setColour(mBgColour);
        g.fillRect(getLocalBounds());
        const int t = Truncate((1.0 - v) * H);
        const int o = Truncate(H * mAttributes.mOrigin);
        int bw = W;
        int x = 0;
        if (mAttributes.mInnerWidth < 1.0f)
        {
            bw = static_cast<int>(std::ceil(W * mAttributes.mInnerWidth));
            x = bw / 2;
        }
        if (mForegroundColour != juce::Colour(0x00ffffffu))
        {
            g.setColour(mForegroundColour);
            g.fillRect(x, std::min(t, o), bw, std::max(std::abs(t - o), 1));
        }
        const juce::Font font = GetComponentEffectiveFont();
        g.setColour(mTextColour);
        g.setFont(font);
        // Centres the text on the line of the value: for t = 50 and a font height of 16 the box
        // runs from 42 to 58.
        g.drawText(Norvane::ToJuceString(GetText()), juce::Rectangle<int>(0, t - Truncate(font.getHeight() * 0.5), std::min(W, H),
                                                   Truncate(font.getHeight())),
                   juce::Justification(mJustification), false);
        break;
    }
    }
}

} // namespace Norvane::JuceNorvaneLib
