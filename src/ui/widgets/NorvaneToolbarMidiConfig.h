#pragma once

#include "DeclarativeUI/ISmartComponentListener.h"
#include "DeclarativeUI/IViewControlled.h"
#include "DeclarativeUI/SmartComponent.h"
#include "DeclarativeUI/UIBuilderContext.h"

#include <juce_gui_basics/juce_gui_basics.h>
#include <rapidxml/rapidxml.hpp>

#include <cstdint>
#include <functional>
#include <string>

namespace Norvane::JuceNorvaneLib {

class Button;
class IMidiAssignmentManager;
class MessagePopup;
class TextBox;

// The toolbar's MIDI config menu: shows the name of the current user MIDI config, and its menu
// button opens "MIDI Controller Configs" (save as, delete, import, export, and one entry per user
// config to select it). Every change of the current config is published assignment by assignment
// through the assignment-changed record, so that the CC labels and the audio component follow.
// Works with the save popup "MidiSavePopup" and the "MessagePopup" found in the GUI.
class NorvaneToolbarMidiConfig : public DeclarativeUI::SmartComponent,
                                 public DeclarativeUI::IViewControlled,
                                 public DeclarativeUI::ISmartComponentListener,
                                 public juce::TextEditor::Listener,
                                 public juce::Timer
{
public:
    // Menu item identifiers; a user config k is kFirstConfigItem + k.
    enum MenuItem
    {
        kMenuDismissed = 0,
        kSaveItem = 1,
        kDeleteItem = 2,
        kImportItem = 3,
        kExportItem = 4,
        kFirstConfigItem = 5
    };
    static constexpr int kFocusDelayMs = 500;

    NorvaneToolbarMidiConfig(const std::string& inName, IMidiAssignmentManager* inManager,
                             DeclarativeUI::IParameterControllerGenerator* inGenerator, std::string inExtension);
    ~NorvaneToolbarMidiConfig() override;

    // The creator of "toolbar_midiconfig": the attribute "extension" (constants applied) is the
    // file extension the import and export dialogs offer; none offers any file.
    static NorvaneToolbarMidiConfig* Create(rapidxml::xml_node<char>* inNode, const std::string& inName,
                                            IMidiAssignmentManager* inManager,
                                            DeclarativeUI::UIBuilderContext& ioContext,
                                            DeclarativeUI::IParameterControllerGenerator* inGenerator = nullptr);

    void UpdateAfterChildrenLoading() override;
    // Finds the save popup, its name editor and buttons, and the message popup (both required),
    // then shows and publishes the current config.
    void InitAfterAllGUILoaded(DeclarativeUI::UIBuilder* inBuilder) override;
    // Every published assignment: a learn or a dialog edit may have switched the current config
    // (to "Currently Used"), whose name the box shows.
    void UpdateViewFromModel(int32_t inParamId) override;

    // The menu, built afresh on every click, and what a choice does.
    juce::PopupMenu BuildConfigMenu();
    void HandleMenuChoice(int inItem);
    // Shows the menu and returns at once; the choice is handled when the menu closes.
    void ShowConfigMenu();
    // Writes the current config to a file through a temporary one beside it, renamed into place; a
    // failed export leaves the file that was there. False on failure (logged).
    bool ExportCurrentConfigTo(const juce::File& inFile);
    void ConfirmSave();
    void CancelSave();
    void ValidateConfigName();
    bool SaveCurrentConfigAs();
    bool DeleteCurrentConfig();
    void UpdateConfigNameDisplay();
    void PublishCurrentConfig();
    void PublishUnassignAll();

    const std::string& GetExtension() const { return mExtension; }
    // The pattern of the file dialogs: "*." + extension, "*" without one.
    std::string GetFilePattern() const;
    DeclarativeUI::SmartComponent* GetSavePopup() const { return mSavePopup; }
    MessagePopup* GetMessagePopup() const { return mMessagePopup; }

    void onSmartComponentClicked(DeclarativeUI::SmartComponent* inComponent, const juce::MouseEvent& inEvent) override;
    void onSmartComponentDeleted(DeclarativeUI::SmartComponent* inComponent) override;
    void textEditorReturnKeyPressed(juce::TextEditor& inEditor) override;
    void textEditorEscapeKeyPressed(juce::TextEditor& inEditor) override;
    void timerCallback() override;

private:
    // The name typed in the save popup.
    std::string GetEditedName() const;
    void SetEditedName(const std::string& inName);
    juce::TextEditor* FindNameEditorInput() const;
    // Runs fn for every assignment of the current user config (controller outer, channel inner).
    template <typename Function>
    void ForEachUserAssignment(Function&& inFunction) const;
    void PublishRecord(int32_t inParamId, int32_t inMidiCC, int32_t inChannel, float inMinimum, float inMaximum,
                       bool inRelative);
    void ListenToButton(Button* inButton);
    // Asks in the message popup: its first button runs inOkAction, a second one cancels.
    void Ask(const std::string& inTitle, const std::string& inMessage, const std::string& inOk,
             std::function<bool()> inOkAction, bool inWithCancel);

    std::string mExtension;
    IMidiAssignmentManager* mManager;
    Button* mMenuButton = nullptr;
    DeclarativeUI::SmartComponent* mNameDisplay = nullptr;
    DeclarativeUI::SmartComponent* mSavePopup = nullptr;
    Button* mCancelButton = nullptr;
    Button* mOkButton = nullptr;
    TextBox* mNameEditor = nullptr;
    MessagePopup* mMessagePopup = nullptr;
};

} // namespace Norvane::JuceNorvaneLib
