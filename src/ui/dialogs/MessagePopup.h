#pragma once

#include "widgets/NTopLevelComponent.h"

#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace Norvane::JuceNorvaneLib {

class Button;

// The editor's message box: a title, a message that the popup grows or shrinks to fit, up to three
// buttons with a callback each, and an optional "Do not warn me again" checkbox whose callback runs
// with chosen buttons. Its look comes from the GUI XML ("message-popup" and its named children);
// owners find it by name, refill it (Reset, then the setters) and show it with Open. A click on a
// button runs the button's callback and closes the popup; a click around it closes it with no
// callback. While it shows it takes every key: Return presses the focused button, or the default one
// (the first shown, "Ok"); Escape acts as a click around it (a message closes, a question is left
// unanswered); Tab and Shift+Tab move a visible focus ring through its shown buttons. Message thread
// only.
class MessagePopup : public NTopLevelComponent
{
public:
    struct ButtonEntry
    {
        Button* button = nullptr;
        std::function<bool()> callback;
        bool closesPopup = false;
    };
    struct CheckboxEntry
    {
        bool inUse = false;
        Button* checkbox = nullptr;
        DeclarativeUI::SmartComponent* checkboxText = nullptr;
        std::function<bool()> callback;
        std::vector<int32_t> triggerButtons;
    };
    static constexpr int kNbButtons = 3;
    // The suffix of every message popup's name; its children's names start with what comes before.
    static constexpr const char* kMessagePopupName = "MessagePopup";

    // Throws CException when the name does not hold kMessagePopupName.
    MessagePopup(const std::string& inName, bool inDarkeningParent);

    // The GUI's message popup, anywhere under the builder's root, for the widgets that report
    // through it; std::runtime_error "Mandatory component MessagePopup not found" without one,
    // followed by "  in " and the asking widget's class when it is given.
    static MessagePopup* FindMandatory(DeclarativeUI::UIBuilder* inBuilder, const std::string& inAskedBy = std::string());
    ~MessagePopup() override;

    // Binds the children (title and message required, else CException), then Reset.
    void UpdateAfterChildrenLoading() override;
    void UpdateSizeFromParent() override;
    void onSmartComponentClicked(DeclarativeUI::SmartComponent* inComponent, const juce::MouseEvent& inEvent) override;
    bool keyPressed(const juce::KeyPress& inKey) override;
    void Close(const std::string& inName) override;
    void paintOverChildren(juce::Graphics& g) override;

    // Title "Info" with the info icon, an empty message, one "Ok" button that only closes.
    void Reset();
    void SetTitle(const std::string& inText);
    void SetMessage(const std::string& inText);
    // Index 0 to 2 (else std::out_of_range, nothing changed); a button the layout lacks is ignored.
    void SetButton(int inIndex, const std::string& inText, std::function<bool()> inCallback, bool inVisible);
    void SetCheckbox(const std::string& inText, std::function<bool()> inCallback,
                     const std::vector<int32_t>& inTriggerButtons);
    // Relayouts the popup for a message: the message child takes the text's height, the popup grows
    // or shrinks around it and the buttons keep their distance from its bottom edge.
    void ResizeToMessage(const std::string& inText);
    float GetMessageTextHeight(const std::string& inText) const;

    Button* GetTitle() const { return mTitle; }
    DeclarativeUI::SmartComponent* GetMessage() const { return mMessage; }
    const ButtonEntry& GetButton(int inIndex) const { return mButtons.at(static_cast<std::size_t>(inIndex)); }
    const CheckboxEntry& GetCheckbox() const { return mCheckbox; }
    const std::string& GetNamePrefix() const { return mNamePrefix; }
    int GetExtraHeight() const { return mExtraHeight; }
    // The index of the button that Tab moved the focus to; -1 when none has it.
    int GetFocusedButton() const { return mFocusedButton; }

private:
    Button* mTitle = nullptr;
    DeclarativeUI::SmartComponent* mMessage = nullptr;
    std::array<ButtonEntry, kNbButtons> mButtons;
    CheckboxEntry mCheckbox;
    bool mResizing = false;
    int32_t mExtraHeight = 0;
    std::string mNamePrefix;
    int mFocusedButton = -1;

    // The shown buttons in the order Tab visits them (left to right on screen).
    std::vector<int> ShownButtonsInTabOrder() const;
    // A click on inComponent as the mouse would give it (the button's callback, then the close).
    void PressFromKeyboard(DeclarativeUI::SmartComponent& inComponent);
    void SetFocusedButton(int inIndex);
};

} // namespace Norvane::JuceNorvaneLib
