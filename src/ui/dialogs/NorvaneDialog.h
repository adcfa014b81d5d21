#pragma once

#include "DeclarativeUI/SmartComponent.h"
#include "NTextEditor.h"

#include <juce_gui_basics/juce_gui_basics.h>
#include <rapidxml/rapidxml.hpp>

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace Norvane::JuceNorvaneLib {

namespace DeclarativeUI {
class UIBuilderContext;
}

// The editor's dialog box: a description line, optional text fields and a row of buttons, shown in
// a window of its own, modally (the caller waits for the chosen button) or not. While it shows, a
// covering panel keeps the component it was declared in from being clicked. When it closes, the
// values of its fields are gathered by field name. Keys: Return presses the button that has the
// focus, else the default one (the rightmost shown and enabled), Space the focused button; Tab and
// Shift+Tab move the focus through the fields and the shown buttons, a button's with a visible
// ring; Escape hides the window. Message thread only.
class NorvaneDialog : public DeclarativeUI::SmartComponent,
                      public juce::ComboBox::Listener,
                      public juce::TextEditor::Listener,
                      public juce::Button::Listener,
                      public juce::ComponentListener,
                      public juce::MessageListener
{
public:
    using ButtonCallback = std::function<bool(NorvaneDialog&)>;
    using FieldCallback = std::function<void(NorvaneDialog&)>;

    // Results of a modal run besides the index of the accepting button.
    static constexpr int kResultClosed = -1; // the dialog was closed (its window's close button, Close)
    static constexpr int kResultEscape = -2; // Escape hid the window

    static constexpr int kFieldLength = 32;

    // The window a shown dialog lives in: a close button only; Escape hides it.
    class TempDialog : public juce::DialogWindow
    {
    public:
        TempDialog(const juce::String& inTitle, juce::Colour inBackground, NorvaneDialog* inOwner, bool inAlwaysOnTop);

        void paint(juce::Graphics& g) override;
        void resized() override;
        void closeButtonPressed() override;
        bool escapeKeyPressed() override;
        // The dialog's keys first, also when the window itself has the focus.
        bool keyPressed(const juce::KeyPress& inKey) override;

    private:
        NorvaneDialog* mOwner;
    };

    NorvaneDialog(const std::string& inName, int inWidth, int inHeight, juce::Component* inOwner, bool inAlwaysOnTop);
    ~NorvaneDialog() override;

    // The creator of "dialog".
    static NorvaneDialog* Create(rapidxml::xml_node<char>* inNode, const std::string& inName,
                                 DeclarativeUI::UIBuilderContext& ioContext);

    // The description line; a height of -1 gives it all the room above the button bar.
    virtual void SetDescription(const std::string& inText, int inHeight);
    // The description as an error: bold, red, 30 high. The flag is for dialogs that accept a
    // value (whether accepting stays possible).
    virtual void SetErrorText(const std::string& inText, bool inOkEnabled);
    // Hands a field's event (text changed, Return, Escape) to that field's callback.
    virtual void OnTextEditorEvent(juce::TextEditor& inEditor);

    // Appends a button to the row; a callback that returns true ends a modal run with its index.
    void AddButton(const std::string& inText, ButtonCallback inCallback);
    // Adds a text field with its label on its left, limited to kFieldLength characters.
    void AddTextEditor(const std::string& inFieldName, const std::string& inLabel, const std::string& inText,
                       FieldCallback inCallback);

    // The value a field had when the dialog last closed; empty (logged) for an unknown name.
    std::string GetAttributeValue(const std::string& inName) const;

    // Shows the dialog in its window and waits: the index of the accepting button, kResultClosed
    // or kResultEscape. The dialog (and the tree holding it) may go while the loop runs; then
    // nothing of it is touched afterwards.
    int ShowModal();
    void ShowNonModal();

    void Open(const std::string& inName) override;
    void Close(const std::string& inName) override;
    void UpdateAfterChildrenLoading() override;
    void UpdateRelativeChildBounds() override;
    void visibilityChanged() override;
    bool keyPressed(const juce::KeyPress& inKey) override;
    void paintOverChildren(juce::Graphics& g) override;

    void comboBoxChanged(juce::ComboBox* inBox) override;
    void textEditorTextChanged(juce::TextEditor& inEditor) override;
    void textEditorReturnKeyPressed(juce::TextEditor& inEditor) override;
    void textEditorEscapeKeyPressed(juce::TextEditor& inEditor) override;
    void buttonClicked(juce::Button* inButton) override;
    void componentVisibilityChanged(juce::Component& inComponent) override;
    void handleMessage(const juce::Message& inMessage) override;

    juce::TextButton* GetButton(int inIndex) const;
    int GetNumButtons() const { return static_cast<int>(mButtons.size()); }
    juce::TextEditor* GetTextEditor(const std::string& inFieldName) const;
    juce::Label& GetDescription() { return mDescription; }
    TempDialog* GetWindow() const { return mWindow.get(); }
    DeclarativeUI::SmartComponent& GetTransparentPanel() { return mTransparentPanel; }
    bool IsModal() const { return mModal; }
    int GetEditLength() const { return mEditLength; }
    const std::string& GetTitle() const { return mTitle; }
    // The index of the button that Tab moved the focus to; -1 when none has it.
    int GetFocusedButton() const { return mFocusedButton; }

protected:
    struct ButtonEntry
    {
        std::unique_ptr<juce::TextButton> mButton;
        ButtonCallback mCallback;
    };
    struct FieldEntry
    {
        std::unique_ptr<NTextEditor> mEditor;
        FieldCallback mCallback;
    };

    // Runs the callback of a button of the row; true ends a modal run with its index.
    void RunButton(juce::Button* inButton);
    void GatherValues();
    // Makes the window and puts the dialog in it (steps shared by both ways of showing).
    void MakeWindow(juce::Colour inBackground);
    // Takes the dialog out of its window and deletes the window.
    void DestroyWindow();
    void CoverParent();
    // The keyboard to the first field, else to the dialog itself.
    void TakeKeyboardFocus();
    // The fields, then the shown buttons, in the order Tab visits them.
    std::vector<juce::Component*> TabOrder() const;
    void SetFocusedButton(int inIndex);
    // A click of the button as the mouse gives it, when it is enabled.
    void PressFromKeyboard(juce::TextButton* inButton);

    int mMargin = 10;
    int mButtonSpacing = 20;
    int mPaddingW = 100;
    int mSpacing = 5;
    int mButtonBarHeight = 32;
    bool mModal = true;
    std::string mTitle;
    int mWidth;
    int mHeight;
    std::vector<ButtonEntry> mButtons;
    juce::Label mDescription;
    int mEditLength = 128;
    std::vector<FieldEntry> mTextEditors;
    std::vector<bool> mSkipValidation;
    std::vector<std::unique_ptr<juce::Label>> mLabels;
    juce::Component::SafePointer<juce::Component> mOwner;
    std::vector<juce::Component*> mRows;
    std::map<std::string, std::string> mValues;
    std::unique_ptr<TempDialog> mWindow;
    juce::Component::SafePointer<DeclarativeUI::SmartComponent> mParent;
    DeclarativeUI::SmartComponent mTransparentPanel;
    bool mAlwaysOnTop;
    bool mRunningModal = false;
    int mFocusedButton = -1;
    std::unique_ptr<DeclarativeUI::SignalVoid> mButtonClosePressed;
};

} // namespace Norvane::JuceNorvaneLib
