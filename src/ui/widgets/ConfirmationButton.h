#pragma once

#include "widgets/ButtonControlled.h"

#include <rapidxml/rapidxml.hpp>

#include <string>

namespace Norvane::JuceNorvaneLib {

class MessagePopup;

// A bound button that asks before it acts: a press opens the editor's message popup ("Warning",
// the button's "info-text", "Ok" and "Cancel"), and only "Ok" performs the press and release the
// button would have performed, so writes its parameter. Message thread only.
class ConfirmationButton : public ButtonControlled
{
public:
    ConfirmationButton(const std::string& inName, bool inToggle,
                       DeclarativeUI::IParameterControllerGenerator* inGenerator, int32_t inParamId);
    ~ConfirmationButton() override;

    // The creator of "confirmationbutton".
    static ConfirmationButton* Create(rapidxml::xml_node<char>* inNode, const std::string& inName,
                                      DeclarativeUI::IParameterControllerGenerator* inGenerator,
                                      IMidiAssignmentManager* inMidi, DeclarativeUI::UIBuilderContext& ioContext);

    // Finds the "MessagePopup" under the root; a GUI without one cannot be built.
    void InitAfterAllGUILoaded(DeclarativeUI::UIBuilder* inBuilder) override;
    void mouseDown(const juce::MouseEvent& inEvent) override;

    const std::string& GetInfoText() const { return mInfoText; }
    MessagePopup* GetPopup() const { return mPopup; }

private:
    // What "Ok" does: the press and the release of inPress.
    void Confirm(const juce::MouseEvent& inPress);

    MessagePopup* mPopup = nullptr;
    std::string mInfoText;
};

} // namespace Norvane::JuceNorvaneLib
