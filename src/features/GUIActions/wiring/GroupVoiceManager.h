#pragma once

#include "DeclarativeUI/ISmartComponentListener.h"
#include "DeclarativeUI/IViewControlled.h"
#include "DeclarativeUI/SignalsSlots.h"
#include "DeclarativeUI/SmartComponent.h"
#include "DeclarativeUI/UIBuilderContext.h"
#include "Preset/PresetPopupMenu.h"

#include <rapidxml/rapidxml.hpp>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace Norvane::JuceNorvaneLib {

class Button;
class Combobox;
class IPresetManager;

// Assigns a fixed number of voices to groups: each voice has a group combo box (its group is the
// box's item) and an edit button. The buttons of the voices of the edited group are on, and the
// edited group is announced by "CurrentEditedGroupChanged". A click on a voice's combo box opens a
// menu that puts the voice into a group in use or into a new one, which starts as a copy of the
// edited group's part of the preset. Message thread only.
class GroupVoiceManager : public DeclarativeUI::ISmartComponentListener,
                          public DeclarativeUI::Signals,
                          public DeclarativeUI::Slots,
                          public DeclarativeUI::IViewControlled
{
public:
    struct Voice
    {
        int32_t mIndex = 0;
        Button* mEditButton = nullptr;
        Combobox* mGroupCombobox = nullptr;
    };

    // Throws CException for a malformed element or a voice component that is missing or of the
    // wrong kind.
    static GroupVoiceManager* Create(rapidxml::xml_node<char>* inElement, const std::string& inTitle,
                                     DeclarativeUI::UIBuilderContext& ioContext, IPresetManager* inPresetManager);

    GroupVoiceManager(const std::string& inTitle, int32_t inVoiceCount, IPresetManager* inPresetManager,
                      DeclarativeUI::IParameterControllerGenerator* inGenerator, int32_t inEditedGroupParamId);
    ~GroupVoiceManager() override;

    void SetGroupPrefix(const std::string& inPrefix) { mGroupPrefix = inPrefix; }
    // Throws when the voice count is already reached.
    void AddVoice(Combobox* inGroupCombobox, Button* inEditButton);
    // The voice's group; 0 (logged) for a voice that does not exist or a box outside the groups.
    int32_t GetVoiceGroupIdx(int32_t inVoice);
    void NotifyGroupChanged();
    int32_t GetEditedGroup() const { return mEditedGroup; }
    const std::vector<Voice>& GetVoices() const { return mVoices; }

    // Builds the group menu of a voice and opens it; its answer goes to HandleGroupMenuResult.
    void ShowGroupMenu(int32_t inVoice);
    // The menu's item id (0: dismissed).
    void HandleGroupMenuResult(int32_t inVoice, int inResult);
    // Tests keep the menu instead of showing it.
    void SetMenuLauncher(PopupMenuLauncher inLauncher) { mLauncher = std::move(inLauncher); }

    void UpdateViewFromModel(int32_t inParamId) override;
    void onSmartComponentClicked(DeclarativeUI::SmartComponent* inComponent, const juce::MouseEvent&) override;
    void onSmartComponentDeleted(DeclarativeUI::SmartComponent* inComponent) override;
    void InitAfterAllGUILoaded(DeclarativeUI::UIBuilder*) override { EditFirstVoiceGroup(); }

private:
    void EditFirstVoiceGroup();
    std::string GroupText(int32_t inGroup) const { return mGroupPrefix + std::to_string(inGroup + 1); }
    // The lowest group number no voice uses among those every combo box can show; -1 when there is none.
    int32_t FreeGroup();

    IPresetManager* mPresetManager;
    int32_t mVoiceCount;
    std::vector<Voice> mVoices;
    int32_t mEditedGroup = -1;
    std::string mGroupPrefix = "G";
    int32_t mEditedGroupParamId;
    DeclarativeUI::SignalInt mEditedGroupChanged;
    PopupMenuLauncher mLauncher;
    std::shared_ptr<bool> mAlive = std::make_shared<bool>(true);
};

} // namespace Norvane::JuceNorvaneLib
