#include "widgets/CircularButton.h"

#include "CLog.h"
#include "DeclarativeUI/ParametersAttributes.h"
#include "DeclarativeUI/TooltipManager.h"
#include "DeclarativeUI/UIBuilderUtils.h"
#include "widgets/ButtonControlled.h"

#include <algorithm>
#include <limits>
#include <memory>

namespace Norvane::JuceNorvaneLib {

CircularButton::CircularButton(const std::string& inName, DeclarativeUI::IParameterControllerGenerator* inGenerator,
                               int32_t inParamId, int32_t inStep)
    : Button(inName, false), IViewControlled(inGenerator, inParamId, this), mStep(inStep)
{
}

CircularButton::~CircularButton()
{
    // The controllers go while the button is whole.
    ClearEntries();
}

CircularButton* CircularButton::Create(rapidxml::xml_node<char>* inNode, const std::string& inName,
                                       DeclarativeUI::IParameterControllerGenerator* inGenerator,
                                       IMidiAssignmentManager* inMidi, DeclarativeUI::UIBuilderContext& ioContext)
{
    const DeclarativeUI::ParametersAttributes parameters(inNode, inName, ioContext, "param");
    const ButtonToggleAttributes toggle = GetToggleAttribute(inNode, ioContext);
    const auto* style = DeclarativeUI::UIBuilderUtils::GetPredefinedStyleNode(
        inNode->first_attribute("predefined-style"), ioContext.mPredefinedStyles, ioContext.mStringConstants);
    const int32_t step = DeclarativeUI::UIBuilderUtils::GetIntAttributeBounded(
        "step", inNode, style, int32_t{1}, ioContext, std::numeric_limits<int32_t>::max());
    // Always momentary; "monostable" and "istrigonmousedown" still choose press or release.
    auto button = std::make_unique<CircularButton>(inName, inGenerator, parameters.mId, step);
    button->SetToggleAttributes(toggle);
    DeclarativeUI::InitFromParametersAttributes(inNode, inName, ioContext, parameters, button.get(), false);
    button->InitMidiAssignables(inMidi, button.get());
    RegisterParamTooltip(button.get(), button.get(), ioContext.mParamTooltipManager, parameters);
    return button.release();
}

void CircularButton::Step()
{
    IParameterController* controller = GetParameterController(-1);
    const int32_t count = controller->GetNbDiscreteValues();
    if (count <= 0)
    {
        NLOG("param", kLogError, "Parameter is not discrete for circular button");
        return;
    }
    const float current = std::clamp(controller->GetValue(), 0.0f, 1.0f);
    const auto item = std::clamp(static_cast<int64_t>(current * static_cast<float>(count)), int64_t{0},
                                 static_cast<int64_t>(count) - 1);
    int64_t next = (item + mStep) % count;
    if (next < 0)
        next += count;
    const float value = count == 1 ? 0.0f : static_cast<float>(next) / static_cast<float>(count - 1);
    if (value != controller->GetValue())
    {
        controller->BeginEdit();
        SetValueOnNotifiedParams(value, true);
        controller->EndEdit();
    }
    if (mSignalParameterValueChangedWithParamId)
        (*mSignalParameterValueChangedWithParamId)(controller->GetParamId(), value);
}

void CircularButton::mouseEnter(const juce::MouseEvent& inEvent)
{
    Button::mouseEnter(inEvent);
}

void CircularButton::mouseExit(const juce::MouseEvent& inEvent)
{
    Button::mouseExit(inEvent);
}

void CircularButton::mouseDown(const juce::MouseEvent& inEvent)
{
    Guard("mouseDown", [&] {
        if (!isEnabled())
            return;
        if (IParameterController* controller = GetParameterController(-1))
            controller->NotifyMouseDown(inEvent.mods.isRightButtonDown());
        if (IsAssignmentHighlighted(*this))
            return;
        Button::SetToggleState(true);
        if (mClickOnMouseDown)
            Step();
        SmartComponent::mouseDown(inEvent);
    });
}

void CircularButton::mouseUp(const juce::MouseEvent& inEvent)
{
    Guard("mouseUp", [&] {
        if (!isEnabled() || IsAssignmentHighlighted(*this))
            return;
        Button::SetToggleState(false);
        // A release outside the button steps too.
        if (!mClickOnMouseDown)
            Step();
        SmartComponent::mouseUp(inEvent);
    });
}

void CircularButton::PaintBackground(juce::Graphics& g)
{
    Button::PaintBackground(g);
    if (!GetEntries().empty())
        PaintAssignmentTint(*this, GetEntries().front().mMidi, g);
}

} // namespace Norvane::JuceNorvaneLib
