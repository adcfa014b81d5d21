#pragma once

#include "Preset/PresetData.h"
#include "widgets/NTopLevelComponent.h"

#include <juce_events/juce_events.h>
#include <rapidxml/rapidxml.hpp>

#include <cstdint>
#include <string>

namespace Norvane::JuceNorvaneLib {

class BrowserCombobox;
class Button;
class EditableSmartFilledComponent;
class IPresetManager;
class MessagePopup;
class SavePopupListener;
class TextBox;

// The "Save As" popup of the preset browser. An owner fills it from a preset's identity and shows
// it; the user edits name, author, bank, type, comment and characteristics; Ok checks the fields,
// asks before replacing an existing preset and hands the new identity to the owner, which saves.
// The popup writes no file. Message thread only.
class PresetSavePopup : public NTopLevelComponent, public juce::Timer
{
public:
    static constexpr const char* kPresetSavePopupName = "PresetSavePopup";
    // How long after opening the name field takes the keyboard focus again.
    static constexpr int kFocusDelayMs = 500;

    PresetSavePopup(const std::string& inName, IPresetManager* inPresetManager, bool inDarkeningParent);
    ~PresetSavePopup() override;

    // "preset-save-popup": "darkening-parent" (default true) on the element itself.
    static PresetSavePopup* Create(rapidxml::xml_node<char>* inNode, const std::string& inName,
                                   DeclarativeUI::UIBuilderContext& ioContext, IPresetManager* inPresetManager);

    // Finds the fields and buttons (CException "Missing mandatory button in PresetSavePopup"
    // without one) and limits what can be typed into them.
    void UpdateAfterChildrenLoading() override;
    // Finds the "MessagePopup" (std::runtime_error without it).
    void InitAfterAllGUILoaded(DeclarativeUI::UIBuilder* inBuilder) override;

    // Fills the popup from a preset; slot 0 saves a whole preset, slot n > 0 part n of a multi
    // preset. std::runtime_error without a browser controller.
    void Open(const PresetDataId& inId, SavePopupListener* inListener, int32_t inSlotIndex);
    // Shows the popup and arms the focus timer.
    void Open(const std::string& inName) override;
    // Hides it and tells the listener.
    void Close(const std::string& inName) override;
    // A key moves the focus from the user's hand: the name field no longer takes it back.
    bool keyPressed(const juce::KeyPress& inKey) override;

    void onSmartComponentClicked(DeclarativeUI::SmartComponent* inComponent, const juce::MouseEvent& inEvent) override;
    void onSmartComponentReturnKey(DeclarativeUI::SmartComponent* inComponent) override;
    void timerCallback() override;

    // Checks the fields; hands the identity to the listener (or asks first) when they pass.
    void OnOk();
    // The identity to save, as the fields give it.
    PresetDataId BuildPresetDataId() const;

    TextBox* GetNameEditor() const { return mNameEditor; }
    TextBox* GetAuthorEditor() const { return mAuthorEditor; }
    TextBox* GetCommentEditor() const { return mCommentEditor; }
    BrowserCombobox* GetPackSelector() const { return mPackSelector; }
    BrowserCombobox* GetTypeSelector() const { return mTypeSelector; }
    EditableSmartFilledComponent* GetCharacteristics() const { return mCharacteristics; }
    Button* GetTitle() const { return mTitle; }
    Button* GetOkButton() const { return mOkButton; }
    Button* GetCancelButton() const { return mCancelButton; }
    const PresetDataId& GetOpenedId() const { return mOpenedId; }

private:
    void FocusName();
    // Shows a refusal or a question through the message popup.
    void ShowMessage(const std::string& inTitle, const std::string& inMessage);
    std::string SelectorText(const BrowserCombobox* inSelector) const;
    bool IsSoundDesignMode() const;

    IPresetManager* mPresetManager; // not owned
    SavePopupListener* mListener = nullptr;
    PresetDataId mOpenedId;
    TextBox* mNameEditor = nullptr;
    TextBox* mAuthorEditor = nullptr;
    BrowserCombobox* mPackSelector = nullptr;
    BrowserCombobox* mTypeSelector = nullptr;
    TextBox* mCommentEditor = nullptr;
    EditableSmartFilledComponent* mCharacteristics = nullptr;
    Button* mCancelButton = nullptr;
    Button* mOkButton = nullptr;
    Button* mTitle = nullptr;
    MessagePopup* mMessagePopup = nullptr;
};

} // namespace Norvane::JuceNorvaneLib
