#pragma once

#include "DeclarativeUI/ISmartComponentListener.h"
#include "DeclarativeUI/SmartComponent.h"
#include "Preset/IPresetManager.h"
#include "Preset/PresetPopupMenu.h"
#include "Preset/SavePopupListener.h"
#include "PresetBrowser/BrowserViews.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace Norvane::JuceNorvaneLib {

namespace DeclarativeUI {
class UIBuilder;
class UIBuilderContext;
} // namespace DeclarativeUI
class Button;
class MessagePopup;
class PresetBrowserController;
class PresetSavePopup;
namespace SoundDesignManager {
class SoundDesignerWindow;
}

// The preset bar of the editor: the current preset's name on the preset button (a click lists the
// result presets), previous and next through the browser's results (or the current playlist's
// songs) with the load deferred until the presses stop, the type button, and the settings button
// with the main menu (saving, import, export, window size, help). Its children are found by name
// among its direct children ("Toolbar_Preset_Next", or "<toolbar name> Toolbar_Preset_Next" where
// two toolbars share a GUI); the message popup and the save popup anywhere in the GUI.
// Menus and file choosers are JUCE's asynchronous ones: the toolbar may be gone when they answer.
class BrowserToolbarPreset : public DeclarativeUI::SmartComponent,
                             public DeclarativeUI::ISmartComponentListener,
                             public IPresetManager::IListener,
                             public SavePopupListener,
                             public juce::MultiTimer,
                             public BrowserToolbarPresetView
{
public:
    static constexpr int kDeferredLoadTimer = 0;
    static constexpr int kDeferredLoadDelayMs = 150;

    // Main menu ids (the banks, resolutions and tutorials follow from kFirstBankId on).
    enum MainMenuId : int
    {
        kExportBankMenuId = 0,
        kSaveId = 1,
        kSaveAsId = 2,
        kNewPresetId = 3,
        kImportId = 4,
        kExportPresetId = 5,
        kExportPlaylistsId = 6,
        kAudioSettingsId = 7,
        kAboutId = 8,
        kSoundDesignModeId = 12,
        kSoundDesignWindowId = 13,
        kZoomInId = 15,
        kZoomOutId = 16,
        kFirstBankId = 17,
    };
    static constexpr int kDeleteCurrentId = -1;
    // Shown when a preset that must be saved under another identity meets a GUI without a save popup.
    static constexpr const char* kSaveAsUnavailableMessage =
        "This preset can't be saved in place, and this editor has no Save As dialog.";

    // inSlotIndex: the slot of the GUI that holds the toolbar (0 for the main GUI). A null preset
    // manager gives a toolbar that shows nothing and registers no slot.
    BrowserToolbarPreset(const std::string& inName, IPresetManager* inManager, const std::string& inExtension,
                         bool inStandalone, uint32_t inSlotIndex);
    ~BrowserToolbarPreset() override;

    // The element's attributes: "extension", "inline-delete", "show-playlist-io", "enable-save",
    // "select-after-import". A boolean that is not "0" or "1" (after constants) throws CException.
    static BrowserToolbarPreset* Create(rapidxml::xml_node<char>* inNode, const std::string& inName,
                                        DeclarativeUI::UIBuilderContext& ioContext, IPresetManager* inManager,
                                        DeclarativeUI::UIBuilder* inBuilder);
    // Reads the attributes above into a toolbar made by a creator.
    static void ReadAttributes(BrowserToolbarPreset& ioToolbar, rapidxml::xml_node<char>* inNode,
                               DeclarativeUI::UIBuilderContext& ioContext, DeclarativeUI::UIBuilder* inBuilder);

    // ---- Attributes ----
    bool IsSaveEnabled() const { return mEnableSave; }
    bool IsInlineDelete() const { return mInlineDelete; }
    bool ShowsPlaylistIo() const { return mShowPlaylistIo; }
    bool SelectsAfterImport() const { return mSelectAfterImport; }
    const std::string& GetExtension() const { return mExtension; }
    const std::string& GetPresetFilePattern() const { return mPresetFilePattern; }
    uint32_t GetSlotIndex() const { return mSlotIndex; }
    bool IsAudioSettingsEnabled() const { return mAudioSettingsEnabled; }
    const juce::File& GetLastFolder() const { return mLastFolder; }
    // Where the file dialogs start: the last folder, or the home folder when that does not exist.
    juce::File GetDialogFolder() const;
    void SetLastFolder(const juce::File& inFolder) { mLastFolder = inFolder; }

    // ---- Children and popups ----
    Button* GetTypeButton() const { return mTypeButton; }
    Button* GetPresetButton() const { return mPresetButton; }
    Button* GetSettingsButton() const { return mSettingsButton; }
    Button* GetNextButton() const { return mNextButton; }
    Button* GetPreviousButton() const { return mPreviousButton; }
    MessagePopup* GetMessagePopup() const { return mMessagePopup; }
    // The GUI's save popup; without one Save As saves in place.
    PresetSavePopup* GetSavePopup() const { return mSavePopup; }
    // True when the preset, previous, next and settings buttons were all found; logs otherwise.
    bool IsMandatoryButtonsDefined() const;

    // ---- Navigation ----
    void LoadNextPreset(double inValue) override;
    void LoadPreviousPreset(double inValue) override;
    // Remembers the model's current preset as the one to load, shows its name and (re)starts the
    // deferred load.
    void ScheduleSelectedPresetLoad();
    const std::string& GetSelectedPath() const { return mSelectedPath; }
    void timerCallback(int inTimerId) override;

    // ---- Menus: each is built, shown asynchronously, and its answer dispatched ----
    // The result presets, id = row + 1 (rows without a name add no item); "Delete current" with
    // inline delete.
    juce::PopupMenu BuildPresetListMenu();
    void ShowPresetListMenu();
    void HandlePresetListChoice(int inId);
    // The preset menu by types on the type button: a preset under "ALL TYPES" clears every filter,
    // one under a type makes that type the only one of its filter, one under "FILTER" keeps the
    // filters; the preset is then loaded as previous and next load.
    virtual void ShowTypeMenu();
    void HandleTypeMenuChoice(int32_t inResult);
    PresetPopupMenu& GetPresetPopupMenu() { return mPresetPopupMenu; }
    // The main menu and what each id does; the ids of the banks, resolutions and tutorials depend
    // on the lists the menu was built from.
    struct MainMenuLayout
    {
        std::vector<std::string> mBanks;
        std::vector<std::string> mResolutions;
        std::vector<std::string> mTutorials;
        int FirstResolutionId() const { return kFirstBankId + static_cast<int>(mBanks.size()); }
        int FirstTutorialId() const { return FirstResolutionId() + static_cast<int>(mResolutions.size()); }
        int UserManualId() const { return FirstTutorialId() + static_cast<int>(mTutorials.size()); }
        int FaqId() const { return UserManualId() + 1; }
        int FirstCustomId() const { return UserManualId() + 2; }
    };
    juce::PopupMenu BuildMainMenu(MainMenuLayout& outLayout);
    void ShowMainMenu();
    void HandleMainMenuChoice(int inId, const MainMenuLayout& inLayout);
    void UpdateSongLabel() override;

    // ---- Saving ----
    void Save(bool inSaveAs) override;
    // The save popup's confirmation (or the direct save): saves the live values under the identity.
    void PopupSaveOk(const PresetDataId& inId) override;
    // The save popup closed.
    void PopupClosed() override;
    static PresetData MakePresetDataToSave(const PresetDataId& inId, const PresetData& inCurrent, int32_t inSlot,
                                           int32_t inInstrumentIndex);
    int32_t GetSaveFirstSlot() const { return mSaveFirstSlot; }

    // ---- Import and export ----
    // Each asks for a file with JUCE's asynchronous chooser, then runs its *File operation.
    void Import(const std::string& inPattern);
    void ExportPreset();
    void ExportBank(const std::string& inBank) override;
    // "Export Playlists": every playlist into one playlist archive.
    void ExportPlaylists();
    // What the choosers lead to, also callable directly (an empty path ends like a cancel).
    void ImportFile(const juce::File& inFile);
    // The chosen file, with "." and the preset file extension appended when it lacks them.
    juce::File WithArchiveExtension(const juce::File& inFile) const;
    void ExportPresetToFile(const juce::File& inFile);
    void ExportBankToFile(const std::string& inBank, const juce::File& inFile);
    void ExportPlaylistsToFile(const juce::File& inFile);
    // "%Y%m%d_%Hh%M" of a local time.
    static std::string GetDateStamp(const juce::Time& inTime = juce::Time::getCurrentTime());
    // The file names the export choosers propose.
    std::string DefaultPresetExportName(const juce::Time& inTime) const;
    static std::string DefaultBankExportName(const std::string& inBank, const juce::Time& inTime);
    // The chooser that is open, null when none (tests answer it through the *File operations).
    juce::FileChooser* GetOpenChooser() const { return mChooser.get(); }

    void ToggleSoundDesignMode();
    // Slot "LoadChosenPreset": loads the preset picked in the named preset loader of the GUI.
    void LoadChosenPreset(const std::string& inLoaderName);
    // Opens the sound designers' window, deleting one opened before; the toolbar keeps it until
    // its close button is pressed or the toolbar goes.
    void OpenSoundDesignWindow(IPresetManager* inPresetManager);
    juce::DocumentWindow* GetSoundDesignWindow() const;

    // The main menu's icons: one glyph of the icon font, centred.
    static std::unique_ptr<juce::DrawableText> MakeMenuIcon(juce::juce_wchar inGlyph, const juce::Font& inFont);
    static constexpr juce::juce_wchar kSaveGlyph = 0xE910;
    static constexpr juce::juce_wchar kExportGlyph = 0xE911;
    static constexpr juce::juce_wchar kImportGlyph = 0xE912;
    static constexpr juce::juce_wchar kAboutGlyph = 0xE90E;
    static constexpr juce::juce_wchar kAudioSettingsGlyph = 0xE914;
    static constexpr juce::juce_wchar kResizeGlyph = 0xE90F;
    static constexpr juce::juce_wchar kTutorialsGlyph = 0xEA12;
    static constexpr juce::juce_wchar kHelpGlyph = 0xE9F5;

    // ---- Views and notifications ----
    bool HasOpenPopup() const override;
    void SetAudioSettingsEnabled(bool inEnabled) override { mAudioSettingsEnabled = inEnabled; }
    void OnPresetLoadResult(int32_t inStatus) override;
    void OnPresetListChanged() override;
    void OnPresetChanged() override;
    void OnPresetEdited(const PresetDataId& inEditedId, int32_t inSlot, int32_t inPart) override;
    // The preset a slot toolbar shows (its slot's child), else the current preset; and its name
    // with the modified mark.
    PresetDataId GetShownPresetId() const;
    std::string GetShownPresetDisplayName() const;

    void UpdateAfterChildrenLoading() override;
    void InitAfterAllGUILoaded(DeclarativeUI::UIBuilder* inBuilder) override;
    void onSmartComponentClicked(DeclarativeUI::SmartComponent* inComponent, const juce::MouseEvent& inEvent) override;

    // ---- Operations a derived toolbar may change ----
    virtual void AddCustomMenuItems(int /*inFirstFreeId*/, juce::PopupMenu& /*ioMenu*/) {}
    virtual void HandleCustomMenuItem(int /*inFirstFreeId*/, int /*inId*/) {}
    virtual void EmitPresetNameChanged();
    virtual void AfterPresetChanged() {}
    virtual void BeforeNewPreset() {}
    virtual bool HandleNextRequest() { return false; }
    virtual bool HandlePreviousRequest() { return false; }
    virtual void RestoreSettingsImages();
    virtual bool ShowTutorials() { return true; }
    // What a click on the preset button does: the list of the result presets.
    virtual void OnPresetButtonClicked();

protected:
    IPresetManager* GetManager() const { return mManager; }
    // The preset manager's browser controller; std::runtime_error when there is none.
    PresetBrowserController& Controller() const;
    // Shows a menu attached to a button (at least as wide as it), the button toggled on while the
    // menu is open; the answer reaches inDone unless the toolbar is gone by then.
    void ShowMenuAttached(juce::PopupMenu inMenu, Button* inButton, std::function<void(BrowserToolbarPreset&, int)> inDone,
                          int inMaximumColumns = 0);
    // Resets, fills and opens the message popup; nothing without one.
    void ShowMessage(const std::string& inTitle, const std::string& inMessage, bool inOkButton);
    void ShowPleaseWait(const std::string& inTitle, const std::string& inMessage);
    void CloseMessage();

private:
    // The rows' files as the preset list menu showed them, by item: a pick is found again by its
    // file, the results may have changed while the menu was open.
    std::vector<std::string> mPresetListPaths;
    void RegisterSignals();
    // Previous (-1) or next (+1), as LoadPreviousPreset and LoadNextPreset.
    void StepPreset(double inValue, int32_t inDirection);
    void OpenChooser(const std::string& inTitle, const juce::File& inStart, const std::string& inPatterns, bool inSave,
                     std::function<void(BrowserToolbarPreset&, const juce::File&)> inDone);
    void SetButtonText(Button* inButton, const std::string& inText);
    void SetStepButtonsOff();
    void DeleteShownPreset();
    void OpenUrl(const std::string& inUrl);
    void PrepareMenuIcons();
    // A copy of a prepared icon for one menu item (null before the icons are prepared).
    std::unique_ptr<juce::Drawable> MenuIcon(juce::juce_wchar inGlyph) const;
    void AddIconItem(juce::PopupMenu& ioMenu, int inId, const juce::String& inText, juce::juce_wchar inGlyph,
                     bool inEnabled = true) const;

    IPresetManager* mManager; // not owned
    std::string mExtension;
    std::string mPresetFilePattern;
    bool mStandalone;
    uint32_t mSlotIndex;
    bool mEnableSave = true;
    bool mSelectAfterImport = true;
    bool mInlineDelete = false;
    bool mShowPlaylistIo = true;
    bool mAudioSettingsEnabled = false;
    int32_t mSaveFirstSlot = 0;
    std::string mSelectedPath;
    std::string mSettingsImagePath;
    juce::File mLastFolder;
    DeclarativeUI::UIBuilder* mBuilder = nullptr; // not owned

    Button* mTypeButton = nullptr;     // children, not owned
    Button* mPresetButton = nullptr;
    Button* mSettingsButton = nullptr;
    Button* mNextButton = nullptr;
    Button* mPreviousButton = nullptr;
    PresetBrowserView* mBrowserView = nullptr;         // not owned
    MessagePopup* mMessagePopup = nullptr;             // not owned
    PresetSavePopup* mSavePopup = nullptr;               // not owned
    std::unique_ptr<juce::FileChooser> mChooser;
    PresetPopupMenu mPresetPopupMenu;
    std::map<juce::juce_wchar, std::unique_ptr<juce::DrawableText>> mMenuIcons;
    std::unique_ptr<SoundDesignManager::SoundDesignerWindow> mSoundDesignWindow;

    DeclarativeUI::SignalVoid mLoadAnyPreset;
    DeclarativeUI::SignalInt mLoadPresetFromPlaylist;
    DeclarativeUI::SignalVoid mLoadPreset;
    DeclarativeUI::SignalVoid mLoadPresetMulti;
    DeclarativeUI::SignalString mChangeCurrentPresetName;
    DeclarativeUI::SignalString mChangeCurrentPresetMultiName;
    DeclarativeUI::SignalVoid mStartLoadPresetMulti;
    DeclarativeUI::SignalVoid mStopLoadPresetMulti;
    DeclarativeUI::SignalVoid mStartLoadPreset;
    DeclarativeUI::SignalVoid mStopLoadPreset;
    DeclarativeUI::SignalVoid mOpenAudioSettings;
    DeclarativeUI::SignalVoid mOpenAbout;
    DeclarativeUI::SignalVoid mImportSuccessful;
    DeclarativeUI::SignalInt mSave;
    DeclarativeUI::SignalVoid mSaveDone;
    DeclarativeUI::SignalInt mCustomItemClicked;
    DeclarativeUI::SignalVoid mZoomIn;
    DeclarativeUI::SignalVoid mZoomOut;
};

// The toolbar whose preset button opens a menu of the banks and types: "ALL" (id 1) clears both
// filters, a bank or a type becomes the only selection of its filter, and the results are queried
// again.
class SimpleBrowserToolbarPreset : public BrowserToolbarPreset
{
public:
    enum MenuFilterMode : int32_t
    {
        kNoFilter = 0,
        kBankFilter = 1,
        kTypeFilter = 2,
    };
    static constexpr int kAllId = 1;

    using BrowserToolbarPreset::BrowserToolbarPreset;

    static SimpleBrowserToolbarPreset* Create(rapidxml::xml_node<char>* inNode, const std::string& inName,
                                              DeclarativeUI::UIBuilderContext& ioContext, IPresetManager* inManager,
                                              DeclarativeUI::UIBuilder* inBuilder);

    // The menu of the banks and types, with the lists it was built from.
    struct PresetMenu
    {
        juce::PopupMenu mMenu;
        std::vector<std::string> mBanks;
        std::vector<std::string> mTypes;
    };
    PresetMenu BuildPresetMenu();
    void ShowPresetMenu();
    void HandlePresetMenuChoice(int inId, const std::vector<std::string>& inBanks,
                                const std::vector<std::string>& inTypes);
    int32_t GetMenuFilterMode() const { return mMenuFilterMode; }

    void OnPresetButtonClicked() override { ShowPresetMenu(); }

private:
    int32_t mMenuFilterMode = kNoFilter;
};

} // namespace Norvane::JuceNorvaneLib
