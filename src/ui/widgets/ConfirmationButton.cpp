/*
 * A press on this button does not act at once. It fills the popup and leaves the press waiting in
 * a callback, and the button's own press and release run only when "Ok" calls back.
 * InitAfterAllGUILoaded has to find the popup first, because mouseDown does nothing without one.
 * From there control passes through the popup's first button to Confirm, which replays the stored
 * press.
 */
#include "widgets/ConfirmationButton.h"

#include "DeclarativeUI/ParametersAttributes.h"
#include "DeclarativeUI/UIBuilder.h"
#include "DeclarativeUI/UIBuilderUtils.h"
#include "dialogs/MessagePopup.h"

#include <memory>
#include <stdexcept>

namespace Norvane::JuceNorvaneLib {

ConfirmationButton::ConfirmationButton(const std::string& inName, bool inToggle,
                                       DeclarativeUI::IParameterControllerGenerator* inGenerator, int32_t inParamId)
    : ButtonControlled(inName, inToggle, inGenerator, inParamId)
{
}

ConfirmationButton::~ConfirmationButton() = default;

ConfirmationButton* ConfirmationButton::Create(rapidxml::xml_node<char>* inNode, const std::string& inName,
                                               DeclarativeUI::IParameterControllerGenerator* inGenerator,
                                               IMidiAssignmentManager* inMidi,
                                               DeclarativeUI::UIBuilderContext& ioContext)
{
    namespace Utils = DeclarativeUI::UIBuilderUtils;
    const DeclarativeUI::ParametersAttributes parameters(inNode, inName, ioContext, "param");
    const ButtonToggleAttributes toggle = GetToggleAttribute(inNode, ioContext);
    // The unique_ptr frees the half-built button if a later attribute read throws; release() then
    // hands ownership to the caller.
    auto button = std::make_unique<ConfirmationButton>(inName, toggle.mToggle, inGenerator, parameters.mId);
    // The qualified name picks the base's set-up of an existing button, not this class's static
    // creator.
    button->ButtonControlled::Create(inNode, inName, inMidi, ioContext, toggle, parameters);
    // It asks on the press, whatever "istrigonmousedown" and "monostable" say.
    button->mClickOnMouseDown = true;
    const auto* style = Utils::GetPredefinedStyleNode(inNode->first_attribute("predefined-style"),
                                                      ioContext.mPredefinedStyles, ioContext.mStringConstants);
    button->mInfoText = Utils::GetStringAttribute("info-text", inNode, style, std::string(), ioContext.mStringConstants);
    return button.release();
}

void ConfirmationButton::InitAfterAllGUILoaded(DeclarativeUI::UIBuilder* inBuilder)
{
    ButtonControlled::InitAfterAllGUILoaded(inBuilder);
    mPopup = MessagePopup::FindMandatory(inBuilder);
}

void ConfirmationButton::mouseDown(const juce::MouseEvent& inEvent)
{
    Guard("mouseDown", [&] {
        if (!isEnabled() || !mPopup)
            return;
        mPopup->Reset();
        mPopup->SetTitle("Warning");
        if (mPopup->GetMessage())
            mPopup->SetMessage(mInfoText);
        // The callback is stored in the popup and may run after mouseDown has returned, when the
        // button may already be deleted. The SafePointer turns null in that case, and the event is
        // copied because inEvent is only a reference.
        juce::Component::SafePointer<ConfirmationButton> self(this);
        const juce::MouseEvent press = inEvent;
        mPopup->SetButton(
            0, "Ok",
            [self, press] {
                if (self)
                    self->Confirm(press);
                return true;
            },
            true);
        mPopup->SetButton(1, "Cancel", [] { return true; }, true);
        mPopup->Open("");
    });
}

void ConfirmationButton::Confirm(const juce::MouseEvent& inPress)
{
    Guard("confirm", [&] {
        bool released = false;
        // Tested again because the button may have been disabled while the popup was open.
        if (isEnabled())
        {
            if (IParameterController* controller = GetParameterController(-1))
                controller->NotifyMouseDown(inPress.mods.isRightButtonDown());
            // While the assignment highlight is on, the press changes neither the button nor its
            // parameter, and only the component's mouse-up below still runs.
            if (!IsAssignmentHighlighted(*this))
            {
                Button::mouseDown(inPress);
                UpdateModelFromView();
                Button::mouseUp(inPress);
                // A toggle updates the model once, after the press. Other buttons update it after
                // the press and again after the release, so the model follows both states.
                if (!IsToggle())
                    UpdateModelFromView();
                released = true;
            }
        }
        // The release above already ran the component's own mouse-up.
        if (!released)
            SmartComponent::mouseUp(inPress);
    });
}

} // namespace Norvane::JuceNorvaneLib
