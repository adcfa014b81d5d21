#pragma once

#include "DeclarativeUI/IViewControlled.h"
#include "widgets/TextBox.h"

#include <cstdint>
#include <string>
#include <vector>

namespace Norvane::JuceNorvaneLib {

// A text box bound to one parameter: a data parameter shows and receives its bytes (as text, or as
// a 32-bit number for the number types), a discrete parameter its item index as a decimal or
// hexadecimal number. One editing period is one edit gesture. Message thread only.
class TextBoxControlled : public TextBox, public DeclarativeUI::IViewControlled
{
public:
    TextBoxControlled(const std::string& inName, const TextBoxAttributes& inAttributes,
                      DeclarativeUI::IParameterControllerGenerator* inGenerator, int32_t inParamId);
    ~TextBoxControlled() override;

    // The creator of "textbox": bound when the element names a "param", a plain text box otherwise.
    static TextBox* Create(rapidxml::xml_node<char>* inNode, const std::string& inName,
                           DeclarativeUI::UIBuilderContext& ioContext);
    // The bytes a data parameter receives for a value text.
    static std::vector<uint8_t> EncodeText(const std::string& inText, int32_t inDataType);

    void OnEditionEnded(bool inValidated) override;
    void OnTextChanged() override;
    void UpdateViewFromModel(int32_t inParamId) override;

    bool IsEditOpen() const { return mEditOpen; }

private:
    // The parameter's value as this box prints it.
    std::string ModelText();

    bool mEditOpen = false;
};

} // namespace Norvane::JuceNorvaneLib
