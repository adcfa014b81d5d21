/*
 * Swaps a button's label for a text box laid over it and takes the typed text back into the
 * button. A mouse release opens the box, which is made on first use and then kept hidden between
 * edits. Return passes the text through SetText before closing, while Escape and a loss of focus
 * close without that step. Layout, text box and expand button share mTextX, which holds the text's
 * left edge as a fraction of the width. State colours are copied into the children when those are
 * set up, so they have to be set before that to reach them.
 */
#include "PresetBrowser/EditableButton.h"

#include "DeclarativeUI/UIBuilderUtils.h"

#include <algorithm>
#include <cmath>

namespace Norvane::JuceNorvaneLib {

namespace {

namespace Utils = DeclarativeUI::UIBuilderUtils;

// The one name shown shortened when no display limit is set. SetText swaps the long form for the
// short one and GetText swaps it back, so the two must stay a pair.
constexpr const char* kLongDesignerName = "Marvane Quillotte";
constexpr const char* kShortDesignerName = "Marvane Quil.";

// Shared by both creators. The button stays in a unique_ptr while its attributes are read, so an
// exception frees it; the caller owns the raw pointer returned at the end.
template <typename ButtonType>
ButtonType* CreateEditable(rapidxml::xml_node<char>* inNode, const std::string& inName,
                           DeclarativeUI::UIBuilderContext& ioContext)
{
    const ButtonToggleAttributes toggle = Button::GetToggleAttribute(inNode, ioContext);
    const auto* style = Utils::GetPredefinedStyleNode(inNode->first_attribute("predefined-style"),
                                                      ioContext.mPredefinedStyles, ioContext.mStringConstants);
    auto button = std::make_unique<ButtonType>(inName, Utils::GetBoolAttribute("editable", inNode, style, false,
                                                                               ioContext));
    button->SetToggleAttributes(toggle);
    // Alpha is zero, so the border colour is fully transparent.
    button->mBorderColour = juce::Colour(0x00ffffffu);
    // No text box exists yet, so this only stores the limits; CreateTextEditor applies them later.
    button->SetInputRestrictions(EditableButton::kDefaultMaxTextLength, kAllowedNameCharacters);
    button->mRespectTextDisplay = Utils::GetBoolAttribute("respect-text-display", inNode, style, false, ioContext);
    return button.release();
}

} // namespace

EditableButton::EditableButton(const std::string& inName, bool inEditable)
    : Button(inName, true), MouseEnterGroup(this), mEditable(inEditable)
{
}

EditableButton::~EditableButton()
{
    if (mExpandButton)
        removeChildComponent(mExpandButton.get());
    mExpandButton.reset();
    if (mTextEditor)
    {
        // The listener goes before the box leaves the tree: removing a focused child can make it
        // lose focus, and textEditorFocusLost would then run on a button that is being destroyed.
        mTextEditor->GetEditor().removeListener(this);
        removeChildComponent(mTextEditor.get());
    }
}

EditableButton* EditableButton::Create(rapidxml::xml_node<char>* inNode, const std::string& inName,
                                       DeclarativeUI::UIBuilderContext& ioContext)
{
    return CreateEditable<EditableButton>(inNode, inName, ioContext);
}

FilterItem* FilterItem::Create(rapidxml::xml_node<char>* inNode, const std::string& inName,
                               DeclarativeUI::UIBuilderContext& ioContext)
{
    return CreateEditable<FilterItem>(inNode, inName, ioContext);
}

void FilterItem::RemoveImage(const std::string& inKey)
{
    // Drops each entry with the key, not just the first. An unknown key leaves the list as it was.
    mImages.erase(std::remove_if(mImages.begin(), mImages.end(),
                                 [&](const ImageEntry& inEntry) { return inEntry.mKey == inKey; }),
                  mImages.end());
    repaint();
}

void EditableButton::SetInputRestrictions(int32_t inMaxLength, const std::string& inAllowedCharacters)
{
    // Stored even without a text box, so one made later starts with the same limits; an existing
    // box gets them at once.
    mMaxTextLength = inMaxLength;
    mAllowedCharacters = inAllowedCharacters;
    if (mTextEditor)
        mTextEditor->SetInputRestrictions(mMaxTextLength, mAllowedCharacters);
}

void EditableButton::SetStateColours(juce::Colour inTextOn, juce::Colour inTextOff, juce::Colour inTextHover)
{
    // From here on ApplyStateTextColour sets the colour too; before this call it only repaints.
    // The hover colour is merely stored, for SetExpandButton to read.
    mHasTextColours = true;
    mTextColourOn = inTextOn;
    mTextColourOff = inTextOff;
    mTextColourHover = inTextHover;
    SetTextColour(mOn ? mTextColourOn : mTextColourOff);
}

void EditableButton::SetStateBackgrounds(juce::Colour inOn, juce::Colour inOff)
{
    mHasBackgroundColours = true;
    mBackgroundOn = inOn;
    mBackgroundOff = inOff;
    mBgColour = mOn ? mBackgroundOn : mBackgroundOff;
}

int EditableButton::GetTextLeft() const
{
    // Both offsets are fractions of the width and the result is truncated: mRelX 0.125 and mTextX
    // 0.25 in a 200 pixel wide button give 75.
    return static_cast<int>((mRelX + mTextX) * static_cast<float>(getWidth()));
}

void EditableButton::UpdateRelativeChildBounds()
{
    Button::UpdateRelativeChildBounds();
    int left = GetTextLeft();
    const int height = getHeight();
    // By default a height of 32 gives an icon side of 24 and a margin of 4. The icon then sits at
    // x 2, and the text starts at 4 + 24 = 28.
    const int size = mIconSize >= 0 ? mIconSize : (3 * height) / 4;
    const int margin = std::max(0, (height - size) / 2);
    if (mExpandButton)
    {
        mExpandButton->setBounds(mExpandButtonX >= 0 ? mExpandButtonX : margin / 2, margin, size, size);
        // Only an automatically placed icon pushes the text to the right; with a fixed x the text
        // keeps its own left edge.
        if (mExpandButtonX < 0)
            left = margin + size;
        const int width = getWidth();
        // This is GetTextLeft solved for mTextX, so that ShowTextEditor, which asks GetTextLeft
        // again, opens the box at the edge used here.
        mTextX = width > 0 ? static_cast<float>(left) / static_cast<float>(width) - mRelX : static_cast<float>(left);
    }
    if (mTextEditor)
        mTextEditor->setBounds(left, 0, std::max(0, getWidth() - left), height);
    repaint();
}

void EditableButton::SetExpandButton(Button* inButton, const std::string& inText, const std::string& inToggledText)
{
    if (!inButton)
        return;
    inButton->mAlphaHitTestDisabled = true;
    // A copy, so shrinking the fonts below leaves this button's own icon attributes alone.
    ButtonIconAttributes attributes = GetIconAttributes();
    attributes.mIconText = inText;
    attributes.mFontSize = 0.24f * attributes.mFontSize;
    attributes.mFontSizeRead = 0.24f * attributes.mFontSizeRead;
    inButton->SetButtonAttributes(attributes);
    inButton->SetText(inText);
    if (!inToggledText.empty())
        inButton->SetToggledText(inToggledText);
    inButton->mHoverColour = juce::Colour(0x00ffffffu);
    inButton->mBgColour = juce::Colour(0x00ffffffu);
    inButton->setRepaintsOnMouseActivity(false);
    // Its hover shows this button's active colour; at rest it shows this button's hover colour.
    inButton->SetHoverTextColour(mTextColourOn);
    inButton->SetStateTextColours(mTextColourOn, mTextColourHover);
    // Adds the child without making it visible; showing it is left to the owner. The layout call
    // below places only the button held in mExpandButton, so the owner has to store it there first
    // for it to get its bounds here.
    addChildComponent(inButton);
    UpdateRelativeChildBounds();
    inButton->repaint();
}

void EditableButton::CreateTextEditor()
{
    if (mTextEditor)
        return;
    mTextEditor = std::make_unique<TextBox>(GetName() + "_textEditor", TextBoxAttributes());
    // Starts hidden, so IsTextEditorShown() is false until ShowTextEditor runs.
    mTextEditor->setEnabled(false);
    mTextEditor->setVisible(false);
    const float height = static_cast<float>(getHeight());
    // The box font follows the button's height: height 40, mRelH 0.5 and mRelFontSize 0.75 give 15
    // pixels, and never less than 1. It is worked out only once, when the box is made.
    if (mResizeFont && mRelFontSize >= 0.0f && height > 0.0f)
        mTextEditor->SetFont(GetFont().withHeight(std::max(1.0f, height * mRelH * mRelFontSize)));
    else
        mTextEditor->SetFont(GetFont());

    // The selection is the background overlaid with black or white, whichever contrasts.
    const juce::Colour background = mBackgroundOff;
    // A weighted brightness from 0 to 1, as the weights add up to 1. A black background gives 0
    // and so gets white at alpha 0xcc, about 80 percent: the selection turns light grey and the
    // selected text is drawn in black.
    const float r = background.getFloatRed();
    const float g = background.getFloatGreen();
    const float b = background.getFloatBlue();
    const float luminance = std::sqrt(0.241f * r * r + 0.691f * g * g + 0.068f * b * b);
    const juce::Colour contrast = (luminance >= 0.5f ? juce::Colours::black : juce::Colours::white).withAlpha(
        static_cast<juce::uint8>(0xcc));
    juce::TextEditor& editor = mTextEditor->GetEditor();
    editor.setColour(juce::TextEditor::highlightColourId, background.overlaidWith(contrast));
    editor.setColour(juce::TextEditor::highlightedTextColourId, background);
    mTextEditor->mBgColour = background;
    mTextEditor->SetTextColour(mTextColour);

    mTextEditor->SetInputRestrictions(mMaxTextLength, mAllowedCharacters);
    mTextEditor->SetEditMode(mEditable);
    addChildComponent(mTextEditor.get());
    editor.removeListener(this);
    editor.addListener(this);
    UpdateRelativeChildBounds();
}

void EditableButton::ShowTextEditor()
{
    if (!mRespectTextDisplay)
        mTextDisplay = false;
    CreateTextEditor();
    // JUCE gives keyboard focus only to a component that is enabled and showing, so both come
    // before SetFocused(true). The button's text is not copied into the box here; a caller that
    // wants it there has to put it in.
    mTextEditor->setEnabled(true);
    mTextEditor->setVisible(true);
    const int left = GetTextLeft();
    mTextEditor->setBounds(left, 0, std::max(0, getWidth() - left), getHeight());
    mTextEditor->SetFocused(true);
    repaint();
}

void EditableButton::HideTextEditor()
{
    // Normally the label comes back on closing. With mRespectTextDisplay set the flag is left as
    // it is, and a label that is not displayed has its mText emptied instead.
    if (!mRespectTextDisplay)
        mTextDisplay = true;
    else if (!mTextDisplay)
        mText.clear();
    if (mTextEditor)
    {
        // Hidden before its focus is dropped, so a focus loss reported because of this closing
        // finds the box no longer shown and is ignored.
        mTextEditor->setEnabled(false);
        mTextEditor->setVisible(false);
        mTextEditor->SetTextAndCaret(std::string());
        mTextEditor->SetFocused(false);
    }
    UpdateRelativeChildBounds();
}

void EditableButton::SetText(const std::string& inText)
{
    // While this is set GetText returns mText unchanged, so code that asks for the text during the
    // update sees what is really stored.
    mSettingText = true;
    if (mMaxDisplayChars <= 0)
        SetDisplayedText(inText == kLongDesignerName ? std::string(kShortDesignerName) : inText);
    else
    {
        // Kept only when a limit is set, and GetText then returns it. Set mMaxDisplayChars before
        // the text, or call SetText again after changing it.
        mFullText = inText;
        // Counted and cut in characters: a cut never splits a multi-byte character.
        const juce::String text = juce::String::fromUTF8(inText.data(), static_cast<int>(inText.size()));
        const int length = text.length();
        // The limit counts characters of the text itself and the dots come on top: limit 10 turns
        // "Deep Ocean Pads" into "Deep O...Pads", 6 from the head and 4 from the tail.
        const int limit = mMaxDisplayChars;
        // Limits under 5 characters show the head only.
        if (length <= limit)
            SetDisplayedText(inText);
        else if (limit < 5)
            SetDisplayedText(text.substring(0, limit).toStdString());
        else
            SetDisplayedText((text.substring(0, limit - 4) + "..." + text.substring(length - 4)).toStdString());
    }
    mSettingText = false;
}

const std::string& EditableButton::GetText() const
{
    if (mSettingText)
        return mText;
    if (mMaxDisplayChars > 0)
        return mFullText;
    // Static because the method returns a reference, which must outlive the call.
    static const std::string longName = kLongDesignerName;
    return mText == kShortDesignerName ? longName : mText;
}

void EditableButton::mouseUp(const juce::MouseEvent& inEvent)
{
    Button::mouseUp(inEvent);
    Guard("mouseUp", [&] {
        if (mEditable && isEnabled())
            ShowTextEditor();
    });
}

void EditableButton::mouseDrag(const juce::MouseEvent&)
{
    // A drag over the button reaches none of its listeners.
}

void EditableButton::ApplyStateTextColour()
{
    if (mHasTextColours)
        SetTextColour(mOn ? mTextColourOn : mTextColourOff);
    repaint();
}

void EditableButton::mouseExit(const juce::MouseEvent&)
{
    // Leaving the button for one of its children keeps the group inside: the listeners hear of the
    // exit only when the pointer leaves the whole group.
    Guard("mouseExit", [&] {
        if (IsGroupInside())
            ApplyStateTextColour();
    });
}

void EditableButton::MouseEnteredGroup(const juce::MouseEvent& inEvent)
{
    SmartComponent::mouseEnter(inEvent);
}

void EditableButton::MouseExitedGroup(const juce::MouseEvent& inEvent)
{
    // Colour first, listeners second, so a colour set by a listener on exit is not overwritten
    // here.
    ApplyStateTextColour();
    SmartComponent::mouseExit(inEvent);
}

void EditableButton::textEditorReturnKeyPressed(juce::TextEditor& inEditor)
{
    Guard("textEditorReturnKeyPressed", [&] {
        (void)inEditor;
        // Copied before HideTextEditor empties the box.
        const std::string text = inEditor.getText().toStdString();
        SetText(text);
        HideTextEditor();
        SetToggleState(mToggleAfterReturn);
    });
}

void EditableButton::textEditorEscapeKeyPressed(juce::TextEditor& inEditor)
{
    Guard("textEditorEscapeKeyPressed", [&] {
        if (!IsTextEditorShown())
            return;
        // The text box's own Escape handling has put its stored value back.
        SetDisplayedText(mTextEditor->GetText());
        (void)inEditor;
        HideTextEditor();
        SetToggleState(false);
    });
}

void EditableButton::textEditorFocusLost(juce::TextEditor&)
{
    Guard("textEditorFocusLost", [&] {
        // Also reached after Return or Escape has closed the box. Without this test the toggle
        // state that Return set from mToggleAfterReturn would be switched off again.
        if (!IsTextEditorShown())
            return;
        HideTextEditor();
        SetToggleState(false);
    });
}

} // namespace Norvane::JuceNorvaneLib
