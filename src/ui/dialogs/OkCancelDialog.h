#pragma once

#include "dialogs/NorvaneDialog.h"

#include <string>

namespace Norvane::JuceNorvaneLib {

// A dialog that asks for a name: "Ok" and "Cancel", and a third button ("Don't show this again" by
// default) that keeps its place in the row, hidden. "Ok" is accepted only when every text field
// holds a valid name. Results of a modal run: kOk, kCancel, kResultClosed, kResultEscape.
class OkCancelDialog : public NorvaneDialog
{
public:
    static constexpr int kHidden = 0;
    static constexpr int kCancel = 1;
    static constexpr int kOk = 2;

    OkCancelDialog(const std::string& inName, const std::string& inDescription, ButtonCallback inOkCallback,
                   const std::string& inOkText, const std::string& inCancelText, ButtonCallback inHiddenCallback,
                   const std::string& inHiddenText);

    // The creator of "okcanceldialog".
    static OkCancelDialog* Create(rapidxml::xml_node<char>* inNode, const std::string& inName,
                                  DeclarativeUI::UIBuilderContext& ioContext);

    // Whether the text is a valid name; when not, the reason shows as the error and "Ok" is disabled.
    bool ValidateText(const std::string& inText);
    void SetErrorText(const std::string& inText, bool inOkEnabled) override;

    void textEditorTextChanged(juce::TextEditor& inEditor) override;
    void textEditorReturnKeyPressed(juce::TextEditor& inEditor) override;
    void textEditorEscapeKeyPressed(juce::TextEditor& inEditor) override;
    void comboBoxChanged(juce::ComboBox* inBox) override;
    void buttonClicked(juce::Button* inButton) override;

    juce::TextButton* GetOkButton() const { return GetButton(kOk); }
    juce::TextButton* GetCancelButton() const { return GetButton(kCancel); }
};

} // namespace Norvane::JuceNorvaneLib
