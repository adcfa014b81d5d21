/*
 * Lets one slider edit two parameters by switching the current one around the base class's mouse
 * handling. Create binds both parameters and checks them up front. On a press or release
 * SelectFromModifiers picks the parameter before Slider handles the event, and after the release
 * the first one becomes current again. A double-click bypasses this choice and goes through all
 * bound entries.
 */
#include "widgets/DoubleSlider.h"

#include "CException.h"
#include "DeclarativeUI/ParametersAttributes.h"
#include "DeclarativeUI/TooltipManager.h"
#include "DeclarativeUI/UIBuilderUtils.h"
#include "widgets/BoundController.h"

#include <memory>

namespace Norvane::JuceNorvaneLib {

DoubleSlider* DoubleSlider::Create(rapidxml::xml_node<char>* inElement, const std::string& inName,
                                   IMidiAssignmentManager* inMidi, DeclarativeUI::UIBuilderContext& ioContext)
{
    const DeclarativeUI::ParametersAttributes parameters(inElement, inName, ioContext, "param");
    const SSliderAttribute attributes = Slider::InitFromXml(inElement, ioContext);
    // The unique_ptr destroys the half-built slider if a later step throws; release() at the end
    // hands it to the caller.
    auto slider = std::make_unique<DoubleSlider>(inName, attributes, ioContext.mGenerator, parameters.mId);
    // The frame count chooses between one picture and a strip.
    const auto* style = DeclarativeUI::UIBuilderUtils::GetPredefinedStyleNode(
        inElement->first_attribute("predefined-style"), ioContext.mPredefinedStyles, ioContext.mStringConstants);
    DeclarativeUI::UIBuilderUtils::NamingAttribute("image-nb", inElement, style,
                                                   [&] { slider->LoadImage(attributes, "double slider"); });
    // Needs the picture loaded above, as the size is taken from it.
    slider->SetSizeFromImage("image");
    // Both parameters of the list are bound: the second is the one a right or Shift gesture edits.
    DeclarativeUI::InitFromParametersAttributes(inElement, inName, ioContext, parameters, slider.get(), true);
    slider->InitMidiAssignables(inMidi, slider.get());
    // Every bound entry is checked now because SelectParam makes the same check and would
    // otherwise throw in the middle of a gesture.
    if (attributes.mDiscreteValueOffset != 0)
        for (const auto& entry : slider->GetEntries())
            if (!slider->GetParameterController(entry.mParamId)->IsDiscrete())
                NTHROW("The slider attribute discrete-value-offset can be used only for discrete parameters.");
    RegisterParamTooltip(slider.get(), slider.get(), ioContext.mParamTooltipManager, parameters);
    return slider.release();
}

void DoubleSlider::SelectParam(int inIndex)
{
    // The switch comes first: index -1 below asks for the current controller, which must already
    // be the new one. The two parameters may have different item counts, so the count is read
    // again on each switch, with -1 standing for a continuous parameter.
    SwitchParam(inIndex);
    IParameterController* controller = GetParameterController(-1);
    if (controller->IsDiscrete())
        mNbDiscreteValues = controller->GetNbDiscreteValues();
    else if (mAttributes.mDiscreteValueOffset != 0)
        NTHROW("The slider attribute discrete-value-offset can be used only for discrete parameters.");
    else
        mNbDiscreteValues = -1;
}

void DoubleSlider::SelectFromModifiers(const juce::MouseEvent& inEvent)
{
    // With the right button the controller current before the switch is told of the click, and
    // only then does the second parameter take over. With Shift the switch comes first, so the
    // second parameter's controller is told. With both, each branch runs in turn.
    if (inEvent.mods.isRightButtonDown())
    {
        GetParameterController(-1)->NotifyMouseDown(true);
        SelectParam(1);
    }
    if (inEvent.mods.isShiftDown())
    {
        SelectParam(1);
        GetParameterController(-1)->NotifyMouseDown(inEvent.mods.isRightButtonDown());
    }
}

void DoubleSlider::mouseDown(const juce::MouseEvent& inEvent)
{
    // The choice must precede the base call, which would otherwise start the gesture on the first
    // parameter.
    Guard("mouseDown", [&] { SelectFromModifiers(inEvent); });
    Slider::mouseDown(inEvent);
}

void DoubleSlider::mouseUp(const juce::MouseEvent& inEvent)
{
    Guard("mouseUp", [&] { SelectFromModifiers(inEvent); });
    Slider::mouseUp(inEvent);
    // Back to the first parameter only after the base class has handled the release, so that the
    // next plain press finds it current.
    Guard("mouseUp", [&] { SelectParam(0); });
}

void DoubleSlider::mouseDoubleClick(const juce::MouseEvent&)
{
    Guard("mouseDoubleClick", [&] {
        // A disabled slider, or one whose parameter shows a MIDI-learn highlight, takes no click.
        if (!isEnabled() || ShowsLearnHighlight())
            return;
        // Every bound parameter back to its default, each write in a gesture of its own.
        for (const auto& entry : GetEntries())
            if (IParameterController* controller = entry.mController.get())
            {
                const float value = controller->GetDefaultValue();
                // A parameter already at its default is skipped, so no empty edit gesture is
                // opened for it.
                if (controller->GetValue() == value)
                    continue;
                controller->BeginEdit();
                controller->SetValue(value, true);
                controller->EndEdit();
            }
    });
}

float DoubleSlider::GetDragRange(const juce::MouseEvent& inEvent)
{
    // Ctrl leaves both the range and the fine mode to Slider. Any other drag uses a fixed range
    // and clears mFineMode itself, as the base version that could do so is not called.
    if (inEvent.mods.isCtrlDown())
        return Slider::GetDragRange(inEvent);
    mFineMode = false;
    return 250.0f;
}

} // namespace Norvane::JuceNorvaneLib
