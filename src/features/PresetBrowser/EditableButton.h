#pragma once

#include "DeclarativeUI/SmartComponentMouseGroup.h"
#include "Preset/PresetNameCharacters.h"
#include "widgets/Button.h"
#include "widgets/TextBox.h"

#include <rapidxml/rapidxml.hpp>

#include <cstdint>
#include <memory>
#include <string>

namespace Norvane::JuceNorvaneLib {

// What a name typed into a browser or playlist text box may contain.
constexpr const char* kAllowedNameCharacters = PresetNameCharacters;

// A toggle button whose text can be edited in place: a text box opens over the button's text area
// and Return (takes the text), Escape or a loss of focus (keep the old text) close it again. It can
// place a leading expand toggle, keeps its text colour right while the pointer moves between it and
// its children (one hover group), and can show a long text abbreviated while keeping the full text.
// Message thread only.
class EditableButton : public Button, public MouseEnterGroup, public juce::TextEditor::Listener
{
public:
    static constexpr int32_t kDefaultMaxTextLength = 32;

    EditableButton(const std::string& inName, bool inEditable);
    ~EditableButton() override;

    // The creator of "editablebutton": the toggle attributes, "editable" and "respect-text-display".
    static EditableButton* Create(rapidxml::xml_node<char>* inNode, const std::string& inName,
                                  DeclarativeUI::UIBuilderContext& ioContext);

    // Opens the text box over the text area (made on first use).
    void ShowTextEditor();
    // Closes it without taking its text.
    void HideTextEditor();
    bool IsTextEditorShown() const { return mTextEditor && mTextEditor->isVisible(); }
    TextBox* GetTextEditor() const { return mTextEditor.get(); }

    // Makes an owner-made child button the leading expand toggle: this button's look with the given
    // texts (off and on; an empty on text keeps the off text), its colours taken from this button's
    // hover and active colours. The owner keeps it in mExpandButton. Nothing for a null button.
    void SetExpandButton(Button* inButton, const std::string& inText, const std::string& inToggledText);

    // The text: with a display limit a longer text shows as its head, "..." and its last 4 characters
    // (counted in characters, never cutting one in two).
    void SetText(const std::string& inText) override;
    const std::string& GetText() const override;
    // The text as shown (the abbreviated form when there is one).
    virtual const std::string& GetDisplayedText() const { return mText; }

    // What the text box accepts: at most that many characters, only those listed (empty = any).
    void SetInputRestrictions(int32_t inMaxLength, const std::string& inAllowedCharacters);
    int32_t GetMaxTextLength() const { return mMaxTextLength; }
    const std::string& GetAllowedCharacters() const { return mAllowedCharacters; }

    // The colours of the states: text when on, off and hovered; background when on and off.
    void SetStateColours(juce::Colour inTextOn, juce::Colour inTextOff, juce::Colour inTextHover);
    void SetStateBackgrounds(juce::Colour inOn, juce::Colour inOff);
    juce::Colour GetOffTextColour() const { return mTextColourOff; }

    void mouseUp(const juce::MouseEvent& inEvent) override;
    void mouseDrag(const juce::MouseEvent& inEvent) override;
    void mouseExit(const juce::MouseEvent& inEvent) override;
    void UpdateRelativeChildBounds() override;

    // The hover group: the pointer entered or left the button with all its children.
    void MouseEnteredGroup(const juce::MouseEvent& inEvent) override;
    void MouseExitedGroup(const juce::MouseEvent& inEvent) override;

    void textEditorTextChanged(juce::TextEditor&) override {}
    void textEditorReturnKeyPressed(juce::TextEditor& inEditor) override;
    void textEditorEscapeKeyPressed(juce::TextEditor& inEditor) override;
    void textEditorFocusLost(juce::TextEditor& inEditor) override;

    bool mEditable = false;
    bool mToggleAfterReturn = false;
    bool mRespectTextDisplay = false;
    int32_t mMaxDisplayChars = 0;
    std::unique_ptr<Button> mExpandButton; // the leading expand toggle, when the owner gives one
    int32_t mExpandButtonX = -1;           // its x in pixels; -1 places it and the text after it
    int32_t mIconSize = -1;                // its side in pixels; -1 = three quarters of the height

protected:
    void CreateTextEditor();
    // The left edge of the text area in pixels.
    int GetTextLeft() const;
    // The state's text colour: active when on, else the off colour.
    void ApplyStateTextColour();

    std::unique_ptr<TextBox> mTextEditor;
    std::string mFullText;
    bool mSettingText = false;
    int32_t mMaxTextLength = kDefaultMaxTextLength;
    std::string mAllowedCharacters = kAllowedNameCharacters;
};

// One item of a filter grid: an editable button.
class FilterItem : public EditableButton
{
public:
    FilterItem(const std::string& inName, bool inEditable) : EditableButton(inName, inEditable) {}

    // The creator of "filteritem", read like "editablebutton".
    static FilterItem* Create(rapidxml::xml_node<char>* inNode, const std::string& inName,
                              DeclarativeUI::UIBuilderContext& ioContext);
    // Forgets the image stored under that key.
    void RemoveImage(const std::string& inKey);

    // The item's frame: the top edge in the top colour, the bottom edge in the bottom colour, the
    // sides in a fixed dark grey, and rounded corners blending each edge's colour into the grey.
    // Nothing is drawn while the item or a parent is disabled.
    using EditableButton::DrawBorder;
    void DrawBorder(juce::Graphics& g, float inX, float inY, float inW, float inH, float inCornerSize,
                    const juce::Colour& inTop, const juce::Colour& inBottom);
    void DrawGradientOutline(juce::Graphics& g, float inX, float inY, float inW, float inH, float inCornerSize,
                             const juce::Colour& inFirst, const juce::Colour& inSecond, bool inSwap) override;
    // The corner radius of a frame: the corner size less half a pixel, at most half the height or
    // width less one pixel.
    static float BorderRadius(float inCornerSize, float inW, float inH);
    static constexpr juce::uint32 kSideColour = 0xff1e1e23u;
};

} // namespace Norvane::JuceNorvaneLib
