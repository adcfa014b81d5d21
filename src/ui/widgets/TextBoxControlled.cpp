/*
 * Binds a text box to one parameter and converts between the parameter's value and the text shown.
 * UpdateViewFromModel brings the model's value into the view, while OnTextChanged sends the typed
 * text to the controller as bytes or as a normalized value. The first change sent in settled edit
 * mode opens an edit gesture, and OnEditionEnded closes it, with mEditOpen keeping the two calls
 * paired.
 */
#include "widgets/TextBoxControlled.h"

#include "CException.h"
#include "DeclarativeUI/ParametersAttributes.h"
#include "DeclarativeUI/UIBuilderUtils.h"
#include "JuceText.h"
#include "StringTools.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace Norvane::JuceNorvaneLib {

namespace {

constexpr const char* kCreateLocation = "Norvane::JuceNorvaneLib::TextBoxControlled::Create";

std::string PrintNumber(uint32_t inNumber, bool inHex)
{
    // The longest results, "0xffffffff" and "4294967295", take 11 bytes with the terminator.
    char text[16];
    std::snprintf(text, sizeof(text), inHex ? "0x%x" : "%u", inNumber);
    return text;
}

} // namespace

TextBoxControlled::TextBoxControlled(const std::string& inName, const TextBoxAttributes& inAttributes,
                                     DeclarativeUI::IParameterControllerGenerator* inGenerator, int32_t inParamId)
    : TextBox(inName, inAttributes), IViewControlled(inGenerator, inParamId, this)
{
}

TextBoxControlled::~TextBoxControlled()
{
    // The controllers go while the box is whole (see ButtonControlled).
    ClearEntries();
}

TextBox* TextBoxControlled::Create(rapidxml::xml_node<char>* inNode, const std::string& inName,
                                   DeclarativeUI::UIBuilderContext& ioContext)
{
    const TextBoxAttributes attributes = GetTextBoxAttribute(inNode, ioContext);
    const rapidxml::xml_node<char>* style = DeclarativeUI::UIBuilderUtils::GetPredefinedStyleNode(
        inNode->first_attribute("predefined-style"), ioContext.mPredefinedStyles, ioContext.mStringConstants);
    if (!DeclarativeUI::UIBuilderUtils::GetAttribute("param", inNode, style))
        return new TextBox(inName, attributes);

    const DeclarativeUI::ParametersAttributes parameters(inNode, inName, ioContext, "param");
    // The unique_ptr owns the box until release, so the exceptions below destroy it before they
    // leave.
    auto box = std::make_unique<TextBoxControlled>(inName, attributes, ioContext.mGenerator, parameters.mId);
    IParameterController* controller = box->GetParameterController(-1);
    if (!controller->IsData())
    {
        if (!controller->IsDiscrete())
            throw CException(inName + ": TextBox parameter must be data or discrete.", kCreateLocation, __LINE__);
        // A discrete value is an item index, which this class prints and parses only as a number.
        if (attributes.mDataType != kDec && attributes.mDataType != kHex)
            throw CException(inName + ": TextBox with discrete param must have data-type=\"dec\" or data-type=\"hex\".",
                             kCreateLocation, __LINE__);
    }
    box->UpdateViewFromModel(-1);
    return box.release();
}

// Text goes out without a terminator. Numbers become four bytes, lowest first: hex "0x1234" gives
// 34 12 00 00. A number text that fails to parse gives an empty vector.
std::vector<uint8_t> TextBoxControlled::EncodeText(const std::string& inText, int32_t inDataType)
{
    if (inDataType == kString || inDataType == kFilename)
        return std::vector<uint8_t>(inText.begin(), inText.end());
    uint32_t number = 0;
    if (!ParseNumber(inText, inDataType == kHex, number))
        return {};
    return {static_cast<uint8_t>(number), static_cast<uint8_t>(number >> 8), static_cast<uint8_t>(number >> 16),
            static_cast<uint8_t>(number >> 24)};
}

std::string TextBoxControlled::ModelText()
{
    IParameterController* controller = GetParameterController(-1);
    const bool hex = mDataType == kHex;
    if (controller->IsData())
    {
        const ParamDataView data = controller->GetData();
        const auto* bytes = static_cast<const char*>(data.mData);
        // Text ends at the first zero byte or at the block's size, since a full block need not
        // hold a terminator.
        if (mDataType == kString || mDataType == kFilename)
            return bytes ? std::string(bytes, strnlen(bytes, data.mSize)) : std::string();
        uint32_t number = 0;
        // Rebuilds the number lowest byte first, mirroring EncodeText. Blocks shorter than four
        // bytes leave the high bits zero.
        for (uint32_t index = 0; index < std::min<uint32_t>(4, data.mSize); ++index)
            number |= static_cast<uint32_t>(static_cast<uint8_t>(bytes[index])) << (8 * index);
        return PrintNumber(number, hex);
    }
    const int32_t index = NormalizedToIndex(controller->GetValue(), controller->GetNbDiscreteValues());
    return PrintNumber(static_cast<uint32_t>(index + mDiscreteOffset), hex);
}

void TextBoxControlled::UpdateViewFromModel(int32_t /*inParamId*/)
{
    const std::string text = ModelText();
    if (text == GetText())
        return;
    SetDisplayedText(text);
    // The false suppresses the editor's change notification, so a model update isn't sent back as
    // if typed.
    mEditor.setText(Norvane::ToJuceString(text), false);
    if (mHideEditorIfNotFocused && !mFocused)
        ApplyHiddenEditor(text.empty());
    repaint();
}

void TextBoxControlled::OnTextChanged()
{
    TextBox::OnTextChanged();
    IParameterController* controller = GetParameterController(-1);
    // Later changes in the same editing reuse the open gesture. Until the edit mode is settled,
    // values are still sent but no gesture is opened.
    if (!mEditOpen && mEditModeSettled)
    {
        controller->BeginEdit();
        mEditOpen = true;
    }
    if (controller->IsData())
    {
        std::vector<uint8_t> bytes = EncodeText(GetText(), mDataType);
        // The block keeps the parameter's current size: short input is padded with zeros and long
        // input is cut.
        bytes.resize(controller->GetData().mSize, 0);
        controller->SetData({bytes.data(), static_cast<uint32_t>(bytes.size())}, true);
        return;
    }
    const std::string& text = GetText();
    // Empty or overlong text is never parsed; the view is refreshed from the model instead.
    if (text.empty() || text.size() > 9)
    {
        UpdateViewFromModel(-1);
        return;
    }
    const int32_t count = controller->GetNbDiscreteValues();
    int32_t index = static_cast<int32_t>(std::strtol(text.c_str(), nullptr, mDataType == kHex ? 16 : 10)) - mDiscreteOffset;
    bool clamped = false;
    if (index >= count)
    {
        index = count - 1;
        clamped = true;
    }
    if (index < 0)
        clamped = true;
    // With 5 items and offset 1, "3" gives index 2 and value 0.5, while "9" is limited to index 4
    // and value 1.0. A single item always gives 0, which avoids dividing by zero.
    const float value = count <= 1 ? 0.0f : static_cast<float>(std::max(index, 0)) / static_cast<float>(count - 1);
    SetValueOnNotifiedParams(value, clamped);
}

void TextBoxControlled::OnEditionEnded(bool inValidated)
{
    // The base class runs first so that a change it sends still falls inside the open gesture.
    TextBox::OnEditionEnded(inValidated);
    if (mEditOpen)
    {
        GetParameterController(-1)->EndEdit();
        mEditOpen = false;
    }
}

} // namespace Norvane::JuceNorvaneLib
