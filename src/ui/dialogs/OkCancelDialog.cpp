/*
 * Builds a three-button name dialog and decides when Ok may go through. Button presses arrive in
 * buttonClicked: Ok gathers the field values and checks the fields first, the others run their
 * callback at once. A failed check passes from ValidateText to SetErrorText, which shows the
 * reason and disables Ok. Typing non-empty text enables Ok again unchecked, so the check that
 * counts is the one made on the press.
 */
#include "dialogs/OkCancelDialog.h"

#include "DeclarativeUI/UIBuilderContext.h"
#include "DeclarativeUI/UIBuilderUtils.h"
#include "widgets/ControlUtils.h"

#include <memory>

namespace Norvane::JuceNorvaneLib {

namespace {

constexpr int kDialogWidth = 400;
constexpr int kDialogHeight = 200;

// Returning true ends a modal run with the pressed button's index.
bool Accept(NorvaneDialog&)
{
    return true;
}

} // namespace

OkCancelDialog::OkCancelDialog(const std::string& inName, const std::string& inDescription,
                               ButtonCallback inOkCallback, const std::string& inOkText,
                               const std::string& inCancelText, ButtonCallback inHiddenCallback,
                               const std::string& inHiddenText)
    : NorvaneDialog(inName, kDialogWidth, kDialogHeight, nullptr, true)
{
    SetDescription(inDescription, -1);
    // The order of these calls must match kHidden, kCancel and kOk (0, 1, 2); otherwise
    // GetOkButton and GetCancelButton would return the wrong button.
    AddButton(inHiddenText.empty() ? "Don't show this again" : inHiddenText, std::move(inHiddenCallback));
    AddButton(inCancelText.empty() ? "Cancel" : inCancelText, Accept);
    AddButton(inOkText.empty() ? "Ok" : inOkText, std::move(inOkCallback));
    GetButton(kHidden)->setVisible(false);
}

OkCancelDialog* OkCancelDialog::Create(rapidxml::xml_node<char>* inNode, const std::string& inName,
                                       DeclarativeUI::UIBuilderContext& ioContext)
{
    namespace Utils = DeclarativeUI::UIBuilderUtils;
    const std::string title =
        Utils::GetRequiredStringAttribute("window-title", inNode, nullptr, ioContext.mStringConstants, inName);
    const rapidxml::xml_attribute<char>* label = inNode->first_attribute("label");
    auto dialog = std::make_unique<OkCancelDialog>(inName, label ? label->value() : "", Accept, "", "", Accept, "");
    dialog->mTitle = title;
    return dialog.release();
}

bool OkCancelDialog::ValidateText(const std::string& inText)
{
    std::string message;
    // A negative limit becomes 0 before the cast, which would turn -1 into the largest size_t
    // value.
    if (IsConfigNameValid(inText, static_cast<std::size_t>(std::max(mEditLength, 0)), message))
        return true;
    SetErrorText(message, false);
    return false;
}

void OkCancelDialog::SetErrorText(const std::string& inText, bool inOkEnabled)
{
    if (juce::TextButton* ok = GetOkButton())
        ok->setEnabled(inOkEnabled);
    NorvaneDialog::SetErrorText(inText, inOkEnabled);
}

void OkCancelDialog::textEditorTextChanged(juce::TextEditor& inEditor)
{
    Guard("textEditorTextChanged", [&] {
        if (inEditor.getText().isNotEmpty())
            if (juce::TextButton* ok = GetOkButton())
                ok->setEnabled(true);
    });
}

void OkCancelDialog::textEditorReturnKeyPressed(juce::TextEditor& inEditor)
{
    Guard("textEditorReturnKeyPressed", [&] {
        if (inEditor.getText().isEmpty())
            return;
        if (juce::TextButton* ok = GetOkButton())
        {
            // A failed check may have left Ok disabled, and a disabled button ignores
            // triggerClick. The click arrives later as a message, so the text is validated in
            // buttonClicked, not here.
            ok->setEnabled(true);
            ok->triggerClick();
        }
    });
}

void OkCancelDialog::textEditorEscapeKeyPressed(juce::TextEditor&)
{
    Guard("textEditorEscapeKeyPressed", [&] {
        if (juce::TextButton* cancel = GetCancelButton())
            cancel->triggerClick();
    });
}

void OkCancelDialog::comboBoxChanged(juce::ComboBox* inBox)
{
    Guard("comboBoxChanged", [&] {
        if (inBox && ValidateText(inBox->getText().toStdString()))
            if (juce::TextButton* ok = GetOkButton())
                ok->setEnabled(true);
    });
}

void OkCancelDialog::buttonClicked(juce::Button* inButton)
{
    Guard("buttonClicked", [&] {
        if (inButton != GetOkButton())
        {
            RunButton(inButton);
            return;
        }
        GatherValues();
        // mSkipValidation is indexed like mTextEditors and needs an entry for each field. The
        // first invalid field ends the press before the callback runs; with no fields, Ok goes
        // straight through.
        for (std::size_t i = 0; i < mTextEditors.size(); ++i)
            if (!mSkipValidation[i] && !ValidateText(mTextEditors[i].mEditor->getText().toStdString()))
                return;
        RunButton(inButton);
    });
}

} // namespace Norvane::JuceNorvaneLib
