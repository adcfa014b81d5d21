#include "widgets/ButtonControlled.h"

#include "CException.h"
#include "DeclarativeUI/TooltipManager.h"
#include "DeclarativeUI/UIBuilderUtils.h"
#include "StringTools.h"
#include "widgets/sliders/ISlider.h"

#include <algorithm>
#include <cmath>

namespace Norvane::JuceNorvaneLib {

namespace {

using XmlNode = rapidxml::xml_node<char>;
using XmlAttribute = rapidxml::xml_attribute<char>;
namespace Utils = DeclarativeUI::UIBuilderUtils;

constexpr const char* kAttributesLocation = "Norvane::JuceNorvaneLib::ButtonControlled::SetButtonControlledAttributes";

} // namespace

void ButtonTimerReset::timerCallback()
{
    mOwner.ResetTick();
}

ButtonControlled::ButtonControlled(const std::string& inName, bool inToggle,
                                   DeclarativeUI::IParameterControllerGenerator* inGenerator, int32_t inParamId)
    : Button(inName, inToggle), IViewControlled(inGenerator, inParamId, this)
{
}

ButtonControlled::ButtonControlled(const std::string& inName, bool inToggle,
                                   DeclarativeUI::IParameterControllerGenerator* inGenerator,
                                   const std::vector<int32_t>& inParamIds)
    : Button(inName, inToggle), IViewControlled(inGenerator, inParamIds, this)
{
}

ButtonControlled::~ButtonControlled()
{
    mResetTimer.stopTimer();
    // The controllers go while the button is whole: a notification reaching one of them from now
    // on finds no widget half destroyed.
    ClearEntries();
}

void ButtonControlled::Create(XmlNode* inNode, const std::string& inName, IMidiAssignmentManager* inMidi,
                              DeclarativeUI::UIBuilderContext& ioContext, const ButtonToggleAttributes& inToggle,
                              const DeclarativeUI::ParametersAttributes& inParameters)
{
    SetToggleAttributes(inToggle);
    ReadIconAttributesOf(inNode, "icon-buttoncontrolled", ioContext);
    SetButtonControlledAttributes(inNode, inName, ioContext);
    DeclarativeUI::InitFromParametersAttributes(inNode, inName, ioContext, inParameters, this, false);
    InitMidiAssignables(inMidi, this);
    if (mMidiCCDisplay && !GetEntries().empty())
    {
        MidiAssignable& midi = GetEntries().front().mMidi;
        if (midi.mAssignable)
        {
            midi.mShowOnWidget = true;
            if (midi.mLabel)
                midi.mLabel->setVisible(false);
            SetMidiCCLabelText(midi, midi.mController, midi.mChannel);
        }
    }
    RegisterParamTooltip(this, this, ioContext.mParamTooltipManager, inParameters);
}

void ButtonControlled::SetButtonControlledAttributes(XmlNode* inNode, const std::string& inName,
                                                     DeclarativeUI::UIBuilderContext& ioContext)
{
    const XmlNode* style = Utils::GetPredefinedStyleNode(inNode->first_attribute("predefined-style"),
                                                         ioContext.mPredefinedStyles, ioContext.mStringConstants);
    auto find = [&](const char* inAttribute) { return Utils::GetAttribute(inAttribute, inNode, style); };

    mInvert = Utils::GetBoolAttribute("invert", inNode, style, mInvert, ioContext);
    UpdateViewFromModel(-1);

    if (const XmlAttribute* reset = find("automatic-reset-ms"))
    {
        // A delay in milliseconds: at most an hour.
        mResetTimer.mResetMs = Utils::ReadIntInRange(*reset, ioContext, 0, 3600000);
        ioContext.mAttributeUseCallback.CallIfSet(std::string(inNode->name(), inNode->name_size()) +
                                                  "_automatic-reset-ms");
    }

    // "state-on-value" / "state-on-discrete-value", then the same for off.
    auto readValue = [&](const std::string& inWhich, const char* inNonDiscreteEnd, float& outValue) {
        const std::string plain = "state-" + inWhich + "-value";
        const std::string discrete = "state-" + inWhich + "-discrete-value";
        const XmlAttribute* value = find(plain.c_str());
        const XmlAttribute* index = find(discrete.c_str());
        if (value && index)
            throw CException("buttoncontrolled " + inName + ": " + plain + " and " + discrete + " are exclusive.",
                             kAttributesLocation, __LINE__);
        if (value)
            outValue = static_cast<float>(
                Utils::ReadNumberInRange(*value, ioContext, -Utils::kMaxMagnitude, Utils::kMaxMagnitude));
        if (index)
        {
            IParameterController* controller = GetParameterController(-1);
            if (!controller->IsDiscrete())
                throw CException("buttoncontrolled " + inName + ": can't use " + discrete + inNonDiscreteEnd +
                                     controller->GetName(),
                                 kAttributesLocation, __LINE__);
            const int32_t count = controller->GetNbDiscreteValues();
            const int32_t item = Utils::ReadIntInRange(*index, ioContext, -static_cast<int32_t>(Utils::kMaxCount),
                                                       static_cast<int32_t>(Utils::kMaxCount));
            if (item >= count)
                throw CException("buttoncontrolled " + inName + ": using " + discrete + "=\"" + std::to_string(item) +
                                     "\" but param has " + std::to_string(count) + " discrete values.",
                                 kAttributesLocation, __LINE__);
            outValue = count == 1 ? 0.0f : static_cast<float>(item) / static_cast<float>(count - 1);
        }
    };
    readValue("on", " with non-discrete parameter.", mOnValue);
    readValue("off", " with non-discrete parameter ", mOffValue);

    mMidiOnly = Utils::GetBoolAttribute("midi-only", inNode, style, mMidiOnly, ioContext);
    mMidiCCDisplay = Utils::GetBoolAttribute("midi-cc-display", inNode, style, mMidiCCDisplay, ioContext);
}

float ButtonControlled::CurrentValue()
{
    return std::clamp(GetParameterController(-1)->GetValue(), 0.0f, 1.0f);
}

void ButtonControlled::UpdateModelFromView()
{
    const float written = mOn ? mOnValue : mOffValue;
    const float value = mInvert ? (mOn ? mOffValue : mOnValue) : written;
    if (value == CurrentValue())
        return;
    if (!mMidiOnly)
    {
        IParameterController* controller = GetParameterController(-1);
        controller->BeginEdit();
        SetValueOnNotifiedParams(value, true);
        controller->EndEdit();
    }
    if (mSignalParameterValueChangedWithParamId)
        (*mSignalParameterValueChangedWithParamId)(GetParameterController(-1)->GetParamId(), written);
}

void ButtonControlled::UpdateViewFromModel(int32_t /*inParamId*/)
{
    IParameterController* controller = GetParameterController(-1);
    const float value = CurrentValue();
    bool state = value > 0.0f;
    if (controller->IsDiscrete())
    {
        const int32_t count = controller->GetNbDiscreteValues();
        state = NormalizedToIndex(mOnValue, count) == NormalizedToIndex(value, count);
    }
    if (state != mOn && mSignalParameterValueChanged)
        (*mSignalParameterValueChanged)(static_cast<double>(value));
    const bool target = mInvert ? !state : state;
    if (target)
    {
        Button::SetToggleState(true);
        mResetTimer.stopTimer();
        return;
    }
    if (mResetTimer.mResetMs < 1)
    {
        Button::SetToggleState(false);
        return;
    }
    mResetTimer.stopTimer();
    mResetTimer.mStepsLeft = (mResetTimer.mResetMs + 9) / 10;
    mResetTimer.mStartLevel = mOn ? 1.0f : 0.0f;
    setAlpha(1.0f);
    mResetTimer.startTimer(std::min(mResetTimer.mResetMs, 10));
}

void ButtonControlled::ResetTick()
{
    Guard("timerCallback", [this] {
        ButtonTimerReset& t = mResetTimer;
        t.stopTimer();
        const int total = (t.mResetMs + 9) / 10;
        const float level = static_cast<float>(t.mStepsLeft - 1) * t.mStartLevel / static_cast<float>(total);
        setAlpha(level);
        if (t.mStepsLeft > 1)
        {
            const int next = std::min(10, t.mResetMs - 10 * t.mStepsLeft);
            --t.mStepsLeft;
            t.startTimer(std::max(next, 1));
        }
        if (level < 0.5f)
        {
            Button::SetToggleState(false);
            setAlpha(1.0f);
        }
    });
}

void ButtonControlled::SetToggleState(bool inOn)
{
    Button::SetToggleState(inOn);
    UpdateModelFromView();
}

bool IsAssignmentHighlighted(const DeclarativeUI::IViewControlled& inWidget)
{
    if (inWidget.GetEntries().empty())
        return false;
    const MidiAssignable& midi = inWidget.GetEntries().front().mMidi;
    return midi.mLearnShown || midi.mMapAssignShown || midi.mMacroAssignShown;
}

void PaintAssignmentTint(Button& ioButton, const MidiAssignable& inMidi, juce::Graphics& g)
{
    const juce::Graphics::ScopedSaveState saved(g);
    if (!PaintSliderHighlight(inMidi, g))
        return;
    juce::Image* image = ioButton.GetCurrentImage(ioButton.GetToggleState());
    if (image == nullptr || Button::IsFullyTransparentImage(*image))
        g.fillAll();
    else
        g.drawImage(*image, ioButton.getLocalBounds().toFloat(), juce::RectanglePlacement::stretchToFit, true);
}

void ButtonControlled::mouseDown(const juce::MouseEvent& inEvent)
{
    Guard("mouseDown", [&] {
        // A disabled button (or one in a disabled parent) takes no part at all, not even in MIDI
        // learn. Otherwise the press may start learn on this parameter (a right click) or make it
        // the target.
        if (!isEnabled())
            return;
        if (IParameterController* controller = GetParameterController(-1))
            controller->NotifyMouseDown(inEvent.mods.isRightButtonDown());
        if (IsAssignmentHighlighted(*this))
            return;
        Button::mouseDown(inEvent);
        if (mClickOnMouseDown)
            UpdateModelFromView();
    });
}

void ButtonControlled::mouseUp(const juce::MouseEvent& inEvent)
{
    Guard("mouseUp", [&] {
        if (!isEnabled() || IsAssignmentHighlighted(*this))
            return;
        Button::mouseUp(inEvent);
        if (!(mToggle && mClickOnMouseDown))
            UpdateModelFromView();
    });
}

void ButtonControlled::UpdateAfterChildrenLoading()
{
    Button::UpdateAfterChildrenLoading();
    UpdateViewFromModel(-1);
}

void ButtonControlled::PaintBackground(juce::Graphics& g)
{
    Button::PaintBackground(g);
    if (GetEntries().empty())
        return;
    const MidiAssignable& midi = GetEntries().front().mMidi;
    if (!mMidiCCDisplay)
    {
        PaintAssignmentTint(*this, midi, g);
        return;
    }
    if (midi.mSelectedForAssignment && midi.mShowOnWidget && midi.mLearnShown)
    {
        g.setColour(juce::Colour(0x7f8a2be2u));
        g.drawRoundedRectangle(1.0f, 1.0f, static_cast<float>(getWidth() - 2), static_cast<float>(getHeight() - 2), 1.0f,
                               2.0f);
    }
}

const AttributeRegistry& ButtonControlled::GetAttributes() const
{
    static const AttributeRegistry table = Button::GetAttributes().Derive("buttoncontrolled");
    return table;
}

} // namespace Norvane::JuceNorvaneLib
