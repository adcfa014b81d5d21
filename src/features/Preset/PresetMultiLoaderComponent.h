#pragma once

#include "DeclarativeUI/ISmartComponentListener.h"
#include "DeclarativeUI/SmartComponent.h"
#include "Preset/IPresetManager.h"
#include "Preset/PresetPopupMenu.h"
#include "Preset/SavePopupListener.h"

#include <rapidxml/rapidxml.hpp>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace Norvane::JuceNorvaneLib {

namespace DeclarativeUI {
struct UIBuilderContext;
class UIBuilder;
} // namespace DeclarativeUI
class Button;
class MessagePopup;
class PresetLoaderComponent;
class PresetSavePopup;

// What the "presetmultiloader" element says.
struct PresetMultiLoaderAttributes
{
    int32_t nbChild = 0;
    std::string singleType = "single";
    std::string resetPresetName;

    // "nb-child" is required (CException when missing), "single-type" and "reset-preset-name" optional.
    static PresetMultiLoaderAttributes Read(rapidxml::xml_node<char>* inNode, DeclarativeUI::UIBuilderContext& ioContext);
};

// The parts of a multi preset, one row (voice) per part: a preset loader of the part's preset and
// optional previous, next, save, reset, group and single buttons, found by name below the widget
// ("PresetMultiLoader_Preset_Single1" for voice 0 and so on). Voices that play the same preset form
// a group: picking a preset for one voice loads it into every voice of its group. One group is the
// current one; the rest of the GUI hears which voices belong to it through signals. Every change
// goes into the preset manager's current preset, with undo entries. Message thread only.
class PresetMultiLoaderComponent : public DeclarativeUI::SmartComponent,
                                   public DeclarativeUI::ISmartComponentListener,
                                   public IPresetManager::IListener,
                                   public SavePopupListener
{
public:
    struct VoiceEntry
    {
        int32_t index = -1;
        Button* nextButton = nullptr; // children, not owned
        Button* previousButton = nullptr;
        Button* saveButton = nullptr;
        Button* resetButton = nullptr;
        Button* singleButton = nullptr;
        PresetLoaderComponent* loader = nullptr;
        PresetDataId presetId;
        DeclarativeUI::SmartComponent* groupSelector = nullptr;
        int32_t group = -1;
        bool nameSuffixed = false;
    };

    PresetMultiLoaderComponent(const std::string& inName, const PresetMultiLoaderAttributes& inAttributes,
                               IPresetManager* inPresetManager, uint32_t inSlot);
    ~PresetMultiLoaderComponent() override;

    static PresetMultiLoaderComponent* Create(rapidxml::xml_node<char>* inNode, const std::string& inName,
                                              DeclarativeUI::UIBuilderContext& ioContext,
                                              IPresetManager* inPresetManager);

    void UpdateAfterChildrenLoading() override;
    void InitAfterAllGUILoaded(DeclarativeUI::UIBuilder* inBuilder) override;
    void onSmartComponentClicked(DeclarativeUI::SmartComponent* inComponent, const juce::MouseEvent& inEvent) override;
    void OnPresetListChanged() override;
    void OnPresetChanged() override;
    void OnPresetEdited(const PresetDataId& inEditedId, int32_t inSlot, int32_t inPart) override;
    void PopupSaveOk(const PresetDataId& inIdentity) override;

    // The preset the widget follows (its slot's preset, or the main one) and its part list.
    PresetDataId GetSlotPresetId() const;
    std::vector<PresetDataId> GetSlotParts() const;
    // The preset chosen in a voice's loader; a default id for an index out of range.
    PresetDataId GetVoicePresetId(int32_t inVoice) const;
    // One entry per voice: entry g is a copy of the first voice in group g, or an empty entry.
    std::vector<VoiceEntry> GetGroups() const;

    void LoadSelectionIntoGroup(const std::string& inLoaderName);
    void MarkVoiceModified(int32_t inVoice);
    void AssignVoiceToGroup(int32_t inVoice, int32_t inGroup);
    // Steps the current group: +1 forward, anything below 1 backward, skipping groups whose single
    // toggle is off.
    void EditGroup(int32_t inDirection);
    void RenameVoiceGroup(const std::string& inName, int32_t inVoice);
    void LoadPreviousPreset(int32_t inVoice) { StepPreset(inVoice, -1); }
    void LoadNextPreset(int32_t inVoice) { StepPreset(inVoice, 1); }
    void ShowGroupMenu(int32_t inVoice);
    // The group menu's answer (the item's result: group + 1, 0 when dismissed).
    void HandleGroupMenuResult(int32_t inVoice, int32_t inResult);
    void SaveVoice(int32_t inVoice);
    void ConfirmReset(int32_t inVoice);
    void ResetVoice(int32_t inVoice);

    const PresetMultiLoaderAttributes& GetLoaderAttributes() const { return mAttributes; }
    const std::vector<VoiceEntry>& GetVoices() const { return mVoices; }
    int32_t GetCurrentGroup() const { return mCurrentGroup; }
    int32_t GetSaveVoiceIndex() const { return mSaveVoiceIndex; }
    // How the group menu is shown (tests keep it instead).
    void SetMenuLauncher(PopupMenuLauncher inLauncher) { mLauncher = std::move(inLauncher); }

private:
    void RebuildGroups();
    void SendSingleStateChanged();
    void PushVoicesToPresetManager();
    void StepPreset(int32_t inVoice, int32_t inDirection);
    void ShowLoaderSelection(VoiceEntry& ioVoice, const PresetDataId& inId);
    VoiceEntry* FindVoice(int32_t inVoice);
    IPresetManager::IUndoSystem* GetUndoSystem() const;
    // Records a change whose redo and undo run on this widget while it exists.
    void AddUndoChange(IPresetManager::IUndoSystem& ioUndo, std::function<void(PresetMultiLoaderComponent&)> inRedo,
                       std::function<void(PresetMultiLoaderComponent&)> inUndo, const std::string& inDescription);

    PresetMultiLoaderAttributes mAttributes;
    IPresetManager* mPresetManager;        // not owned
    PresetSavePopup* mSavePopup = nullptr; // not owned
    MessagePopup* mMessagePopup = nullptr; // not owned
    int32_t mSaveVoiceIndex = -1;
    uint32_t mSlot;
    std::vector<VoiceEntry> mVoices;
    int32_t mCurrentGroup = -1;
    PopupMenuLauncher mLauncher;

    std::unique_ptr<DeclarativeUI::Signal<void(int, int)>> mChildrenStateChanged;
    std::unique_ptr<DeclarativeUI::SignalString> mCurrentGroupPresetName;
    std::unique_ptr<DeclarativeUI::SignalString> mCurrentGroupId;
    std::unique_ptr<DeclarativeUI::SignalInt> mSingleWasReset;
};

} // namespace Norvane::JuceNorvaneLib
