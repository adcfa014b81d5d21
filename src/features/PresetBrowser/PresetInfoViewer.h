#pragma once

#include "DeclarativeUI/ISmartComponentListener.h"
#include "DeclarativeUI/SmartComponent.h"
#include "Preset/IPresetManager.h"
#include "PresetBrowser/PresetInfoModel.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace Norvane::JuceNorvaneLib {

class BrowserCombobox;
class Button;
class MessagePopup;
class PresetBrowserController;
class ResultList;
class SmartFilledComponentWidget;
class TextBox;

// The info panel of the preset browser: shows the name, bank, type, designer, comment, favourite
// flag, characteristics and tags of the selected preset (the loaded one) or the merged values of
// several selected rows, saves the edits into the preset files and the database through the info
// model, and asks before deleting the selection. Its controls are children found by name. Message
// thread only.
class PresetInfoViewer : public DeclarativeUI::SmartComponent,
                         public DeclarativeUI::ISmartComponentListener,
                         public IPresetManager::IListener
{
public:
    static constexpr const char* kMultipleSelection = "Multiple Selection";
    // The result list of the browser panel whose selection the panel shows.
    static constexpr const char* kResultListName = "PRL Body";

    // std::runtime_error "The preset Browser Controller hasn't been created yet" without one.
    PresetInfoViewer(const std::string& inName, IPresetManager* inPresetManager);
    ~PresetInfoViewer() override;

    // ---- Smart component ----
    // Finds the editors, selectors, lists and buttons (std::runtime_error for a missing mandatory one).
    void UpdateAfterChildrenLoading() override;
    // Finds the "MessagePopup" and the result list, and reloads the characteristic keys.
    void InitAfterAllGUILoaded(DeclarativeUI::UIBuilder* inBuilder) override;
    // Once the whole GUI is built: shows the selection.
    void InitAsynchronouslyAtTheEnd() override;
    bool keyPressed(const juce::KeyPress& inKey) override;

    // ---- Listened children ----
    void onSmartComponentClicked(DeclarativeUI::SmartComponent* inComponent, const juce::MouseEvent& inEvent) override;
    void onSmartComponentTextEdited(DeclarativeUI::SmartComponent* inComponent, bool inConfirmed) override;

    // ---- The preset manager ----
    void OnPresetListChanged() override {}
    void OnPresetChanged() override {}
    void OnPresetEdited(const PresetDataId& inEditedId, int32_t inSlot, int32_t inPart) override;

    // ---- Operations ----
    // Refills the panel from the selection: the merged rows of a multiple selection, else the
    // loaded preset.
    void UpdateFromSelection();
    // Enables the editors and lists as the selection allows, and sets the buttons.
    void UpdateButtons();
    // Applies the edited fields to the selected presets; true when they were saved. A refused edit
    // is told through the message popup and the editors show the record again.
    bool SaveInfo();
    // Asks before deleting the selected presets (nothing for 0).
    void ConfirmDelete(int inValue);
    // The popup's "Ok": deletes the presets of the keys the question counted, whatever is selected
    // or playing (a current playlist song included) by then.
    void DeleteSelectedPresets(const std::vector<std::string>& inKeys);
    bool HasMultipleSelection() const;
    // Puts a record into the editors; returns true.
    bool ShowInfo(const SelectedPresetInfo& inInfo);
    void SetInfoEditMode(bool inOn);

    bool IsEditMode() const { return mEditMode; }
    bool IsEditable() const;
    bool IsFullyEditable() const;
    PresetInfoModel& GetModel() { return *mModel; }
    TextBox* GetNameEditor() const { return mNameEditor; }
    TextBox* GetSoundDesignerEditor() const { return mSoundDesignerEditor; }
    TextBox* GetCommentsEditor() const { return mCommentsEditor; }
    BrowserCombobox* GetTypeSelector() const { return mTypeSelector; }
    BrowserCombobox* GetPackSelector() const { return mPackSelector; }
    Button* GetFavoriteButton() const { return mFavoriteButton; }
    Button* GetSaveButton() const { return mSaveButton; }
    Button* GetDeleteButton() const { return mDeleteButton; }
    SmartFilledComponentWidget* GetCharacteristicsView() const { return mCharacteristicsView; }
    SmartFilledComponentWidget* GetCharacteristicsSet() const { return mCharacteristicsSet; }

private:
    PresetBrowserController& GetController() const;
    bool IsBrowserPanelSetUp() const;
    // The selected rows of the browser's result list (none without one).
    std::vector<int32_t> GetSelectedRows() const;
    bool IsSoundDesignMode() const;
    const PresetDataId& GetCurrentId() const;
    // Shows a refusal with an "Ok" that only closes.
    void Refuse(const std::string& inTitle, const std::string& inMessage);
    void FocusResultList();
    // The names of the characteristics (or tags) of the selection into the view, and the offered
    // names into the set.
    void RefreshNamesView(SmartFilledComponentWidget* inView, bool inEditable, bool inTags);
    void RefreshNamesSet(SmartFilledComponentWidget* inSet, bool inTags);
    void RefreshLists(bool inEditable);
    // The slots that add or remove a name on a view or a set and mirror it on the other.
    void AddOrRemoveOnView(SmartFilledComponentWidget* inView, SmartFilledComponentWidget* inSet,
                           const std::string& inName, int inValue, bool inClearPending);
    void AddOrRemoveOnSet(SmartFilledComponentWidget* inSet, SmartFilledComponentWidget* inView,
                          const std::string& inName, int inValue);
    int32_t GetInstrumentCategory() const;
    // Reports a failure of a handler instead of letting it reach JUCE.
    template <typename F>
    void Guard(const char* inWhat, F&& inFunction);

    IPresetManager* mPresetManager; // not owned
    std::unique_ptr<PresetInfoModel> mModel;
    bool mEditMode = false;
    Button* mFavoriteButton = nullptr;
    Button* mSaveButton = nullptr;
    Button* mDeleteButton = nullptr;
    SmartFilledComponentWidget* mCharacteristicsView = nullptr;
    SmartFilledComponentWidget* mCharacteristicsSet = nullptr;
    SmartFilledComponentWidget* mTagsView = nullptr;
    SmartFilledComponentWidget* mTagsSet = nullptr;
    MessagePopup* mMessagePopup = nullptr;
    ResultList* mResultList = nullptr;
    DeclarativeUI::SmartComponent* mPlaylistTitle = nullptr;
    TextBox* mNameEditor = nullptr;
    TextBox* mSoundDesignerEditor = nullptr;
    TextBox* mCommentsEditor = nullptr;
    BrowserCombobox* mTypeSelector = nullptr;
    BrowserCombobox* mPackSelector = nullptr;
    DeclarativeUI::SignalVoid mSignalSave;
    DeclarativeUI::SignalVoid mSignalSaveAs;
    DeclarativeUI::SignalVoid mSignalDisableEdit;
};

} // namespace Norvane::JuceNorvaneLib
