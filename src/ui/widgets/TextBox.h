#pragma once

#include "DeclarativeUI/SmartComponent.h"
#include "NTextEditor.h"

#include <rapidxml/rapidxml.hpp>

#include <cstdint>
#include <string>

namespace Norvane::JuceNorvaneLib {

// What a "textbox" element says about its editing. Colours left at transparent white are unset.
struct TextBoxAttributes
{
    int32_t mDataType = 0;
    bool mEditable = false;
    bool mShowScrollbar = false;
    bool mMultiline = false;
    bool mReturnStartsNewLine = false;
    bool mImmediateTextUpdate = true;
    juce::juce_wchar mPasswordChar = 0;
    int32_t mMaxLength = 0;
    juce::Colour mHighlightColour{0x00ffffffu};
    juce::Colour mHighlightedTextColour{0x00ffffffu};
    juce::Colour mFocusedBorderColour{0x00ffffffu};
    std::string mEmptyText;
    int32_t mDiscreteOffset = 0;
    bool mEllipsize = false;
    bool mHideEditorIfNotFocused = false;
    bool mDontEditOnSimpleClick = false;
};

// Drops the listed characters from typed or pasted text, then cuts it to the room left.
class RemoveCharactersFilter : public juce::TextEditor::InputFilter
{
public:
    RemoveCharactersFilter(std::string inCharacters, int32_t inMaxLength)
        : mCharacters(std::move(inCharacters)), mMaxLength(inMaxLength)
    {
    }
    juce::String filterNewText(juce::TextEditor& inEditor, const juce::String& inNewInput) override;

private:
    std::string mCharacters;
    int32_t mMaxLength;
};

class TextBox;

// Ends a text box's editing when the mouse is pressed anywhere outside it.
class GlobalMouseHandler : public juce::MouseListener
{
public:
    explicit GlobalMouseHandler(TextBox* inBox) : mBox(inBox) {}
    void mouseDown(const juce::MouseEvent& inEvent) override;

private:
    TextBox* mBox;
};

// The text entry: an inner editor shows and edits the value text, which is filtered by the data
// type and taken from the editor on commit (or on every change with immediate update). Return,
// Escape, a press outside and the loss of focus end the editing. Message thread only.
class TextBox : public DeclarativeUI::SmartComponent, public juce::TextEditor::Listener
{
public:
    enum DataType : int32_t
    {
        kString = 0,
        kFilename = 1,
        kLimitedString = 2,
        kDec = 3,
        kHex = 4,
    };

    TextBox(const std::string& inName, const TextBoxAttributes& inAttributes);
    ~TextBox() override;

    static TextBoxAttributes GetTextBoxAttribute(rapidxml::xml_node<char>* inNode,
                                                 DeclarativeUI::UIBuilderContext& ioContext);
    // A text box without a parameter.
    static TextBox* Create(rapidxml::xml_node<char>* inNode, const std::string& inName,
                           DeclarativeUI::UIBuilderContext& ioContext);

    // Sets the value (filtered) and the shown text; tells of a changed value.
    void SetText(const std::string& inText) override;
    void SetTextAndCaret(const std::string& inText);
    void CommitEditorText();
    std::string FilterInputText(const std::string& inText, int32_t inDataType);
    std::string Ellipsize(const std::string& inText);
    // An unsigned 32-bit number at the start of a text (base 16 or 10; a sign, and "0x" in base 16,
    // accepted); false, with an error log line, when no digit comes; 4294967295, with a warning
    // log line, beyond it.
    static bool ParseNumber(const std::string& inText, bool inHex, uint32_t& outNumber);

    virtual void SetFocused(bool inFocused);
    bool IsFocused() const { return mFocused; }
    // Gives the keyboard focus to the editor.
    void Focus() { SetFocused(true); }
    void ApplyFocusColours(bool inFocused);
    void MoveCaretToEnd();
    void SetEditMode(bool inEditable);
    bool IsEditable() const { return mEditable; }
    bool IsActive() const { return mEditable && isEnabled(); }
    void SetEmptyText(const std::string& inText);
    void SetInputRestrictions(int32_t inMaxLength, const std::string& inAllowedCharacters);
    void UpdateEditorBounds();

    virtual void OnEditionEnded(bool inValidated);
    virtual void OnTextChanged();

    juce::TextEditor& GetEditor() { return mEditor; }
    int32_t GetDataType() const { return mDataType; }
    int32_t GetDiscreteOffset() const { return mDiscreteOffset; }
    bool IsEllipsized() const { return mEllipsized; }
    // Whether the "ellipsize" attribute asked for long texts to be shortened with an ellipsis.
    bool HasEllipsize() const { return mEllipsize; }
    bool ShowsScrollbar() const { return mShowScrollbar; }

    // Drawing overrides.
    void SetTextColour(const juce::Colour& inColour) override;
    void SetFont(const juce::Font& inFont) override;
    const AttributeRegistry& GetAttributes() const override;

    // JUCE callbacks.
    void mouseDown(const juce::MouseEvent& inEvent) override;
    void mouseDrag(const juce::MouseEvent& inEvent) override;
    void mouseDoubleClick(const juce::MouseEvent& inEvent) override;
    void mouseWheelMove(const juce::MouseEvent& inEvent, const juce::MouseWheelDetails& inWheel) override;
    void focusGained(FocusChangeType inCause) override;
    void focusOfChildComponentChanged(FocusChangeType inCause) override;
    // Whether the outside-click watcher listens to the desktop's mouse (while the editor has the
    // keyboard focus).
    bool IsWatchingOutsideClicks() const { return mWatchingOutsideClicks; }
    void enablementChanged() override;
    void UpdateAfterChildrenLoading() override;
    void UpdateRelativeChildBounds() override;

    // The editor's listener.
    void textEditorTextChanged(juce::TextEditor&) override;
    void textEditorReturnKeyPressed(juce::TextEditor&) override;
    void textEditorEscapeKeyPressed(juce::TextEditor&) override;
    void textEditorFocusLost(juce::TextEditor&) override;

    // A press anywhere on the desktop (the outside-click watcher).
    void OnGlobalMouseDown(const juce::MouseEvent& inEvent);

protected:
    bool CreateSignalOnDemand(const std::string& inName) override;
    bool CreateSlotOnDemand(const std::string& inName) override;

    // The background of an editable and enabled box, else the disable colour.
    void ApplyEnablement();
    // With hide-editor-if-not-focused, the editor shows while focused or empty, the drawing otherwise.
    void ApplyHiddenEditor(bool inEditorShown);
    juce::Font ScaledFont() const;

    int32_t mDataType = kString;
    bool mEditable = false;
    NTextEditor mEditor;
    bool mShowScrollbar = false;
    bool mWheelGuard = false;
    std::string mEmptyText;
    bool mImmediateTextUpdate = true;
    int32_t mDiscreteOffset = 0;
    bool mEllipsized = false;
    bool mEllipsize = false;
    bool mHideEditorIfNotFocused = false;
    bool mFocused = false;
    bool mDontEditOnSimpleClick = false;
    bool mEndedByOutsideClick = false;
    bool mEditModeSettled = true;
    juce::Colour mFocusedBorderColour{0x00ffffffu};
    juce::Colour mUnfocusedBorderColour{0x00ffffffu};
    juce::Colour mNormalBackgroundColour;
    GlobalMouseHandler mOutsideClickWatcher{this};
    bool mWatchingOutsideClicks = false;
    std::unique_ptr<DeclarativeUI::SignalVoid> mSignalReturnKeyPressed;
    std::unique_ptr<DeclarativeUI::SignalVoid> mSignalEscapeKeyPressed;

private:
    void WatchOutsideClicks(bool inOn);
    // The editor takes the keyboard focus; presses outside are watched from then on.
    void GrabEditorFocus();

    // Sets the editor's filter of typed text, and the same rules for whole texts set in code.
    void SetFilter(juce::TextEditor::InputFilter* inFilter, juce::String inAllowed, juce::String inRemoved,
                   int32_t inMaxLength);

    juce::TextEditor::InputFilter* mInputFilter = nullptr;
    // The filter's rules applied to a whole text (what it lets through into an empty editor).
    juce::String mFilterAllowed;
    juce::String mFilterRemoved;
    int32_t mFilterMaxLength = 0;
    int32_t mMaxLength = 0;
};

} // namespace Norvane::JuceNorvaneLib
