#pragma once

#include "DeclarativeUI/IUndoSystem.h"
#include "Params/IMappingPresets.h"
#include "Params/IPresetChangeListener.h"
#include "Preset/IPresetLibrary.h"
#include "Preset/IPresetParamWrapper.h"
#include "Preset/PresetData.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

namespace Norvane::JuceNorvaneLib {

class IPresetManagerMessageListener;
class PresetBrowserController;
class PresetLoader;
struct FileToExport;
struct FileToImport;
struct SPlaylists;

// The object through which the plug-in works with presets: it keeps the current preset, tells its
// listeners when it is edited or replaced, owns the parameter wrapper that moves values between
// presets and parameters, and offers the preset operations (load, save, convert, export, temporary
// copies). Every virtual operation has a default body; the plug-in's PresetManager overrides those
// that need the edit controller.
class IPresetManager : public Norvane::WrapperLib::IMappingPresets
{
public:
    // Called between the steps of a preset's save into the library, with the step's name: a place
    // where tests stop the process. Empty in the product.
    static void (*sSaveStepHook)(const char* inStep);

    // Told when the current preset is edited or replaced, or when the list of presets changes.
    using IListener = Norvane::WrapperLib::IPresetChangeListener;

    // The plug-in's undo history (UndoSystem implements it).
    using IUndoSystem = DeclarativeUI::IUndoSystem;

    // What a posted notification tells the listeners.
    enum NotificationKind : int32_t
    {
        kPresetEdited = 0,
        kPresetChanged = 1,
        kPresetListChanged = 2,
    };

    // The current preset and whether it was edited since it was loaded or saved.
    struct SPresetState
    {
        PresetData mCurrentPreset;
        bool mIsModified = false;
    };

    IPresetManager();
    virtual ~IPresetManager();

    IPresetManager(const IPresetManager&) = delete;
    IPresetManager& operator=(const IPresetManager&) = delete;

    // ---- Virtual operations ----

    virtual bool IsWelcomeSuppressed() { return false; }
    virtual bool CanLoadPreset(const PresetDataId& /*inId*/) { return true; }
    void IncrementUsageCounter(const std::string& /*inSection*/, const std::string& /*inProperty*/) override {}
    virtual bool IsSoundDesignMode() { return false; }
    virtual void SetSoundDesignMode(bool /*inOn*/) {}
    virtual bool HasSoundDesignModeFile() { return false; }
    virtual void SetMapFilterMode(float /*inMode*/) {}
    virtual void SetHardwareFilterDisplay(float /*inItemIndex*/) {}
    // True while the host-facing controller wants next and previous preset requests ignored.
    virtual bool IsPresetStepBlocked() { return false; }
    bool IsPresetLoading() override { return false; }
    virtual void SetPresetLoading(bool /*inLoading*/, int32_t /*inSlot*/) {}
    virtual void PublishPresetMode(int32_t /*inSlot*/) {}
    // The loaded preset becomes the current one of the slot (slot 0: the whole preset).
    virtual void OnPresetLoaded(const PresetData& inPreset, int32_t inSlot);
    void SetCurrentPresetFavourite(bool inFavourite) { mState.mCurrentPreset.mId.mIsFavorite = inFavourite; }
    // Prepares the engines of a slot for a preset about to be loaded; true when the load may go on.
    virtual bool PreparePresetLoad(const PresetData& /*inPreset*/, int32_t /*inSlot*/) { return true; }
    // Applies the preset's values to the parameters of the slot and makes it current.
    virtual bool Load(const PresetData& inPreset, int32_t inSlot);
    // Saves the current preset's live values under a new identity and makes it current.
    virtual bool SaveCurrentPresetAs(const PresetData& inIdentity, int32_t inSlot, const void* inExtra);
    virtual bool ConvertSingleOnSlot1ToMulti();
    virtual bool ConvertMultiToSingleByRemovingSlot(int32_t inSlot);
    virtual bool IsFxBusUsed() { return false; }
    void SetCurrentSlot(int32_t inSlot) override { mCurrentSlot = inSlot; }
    virtual void ConvertCurrentEditedPresetFromSingleToMulti(bool inCopyParts);
    virtual void ConvertCurrentEditedPresetFromMultiToSingle();
    // The current preset with the live values of slot 0; the wrapper must exist.
    virtual PresetData GetCurrentPresetData();
    virtual bool SaveSlotToTempFile(std::string& outPath, int32_t inSlot);
    virtual bool SaveCurrentPresetToTempFile(std::string& outPath);
    virtual bool SaveFileSlotToTempFile(std::string& outPath, int32_t inSlot, const std::string& inSourcePath);
    virtual bool LoadPresetOnPart(const PresetDataId& inId, int32_t inSourcePart, int32_t inDestinationPart);
    virtual void ImportSysExPresets(const std::string& /*inFile*/, std::vector<PresetData>& /*ioPresets*/,
                                    const std::string& /*inName*/)
    {
    }
    virtual bool CanImportSysExPresets(const std::string& /*inFile*/, std::vector<PresetData>& /*ioPresets*/,
                                       const std::string& /*inName*/)
    {
        return false;
    }
    virtual bool GetGuiString(const std::string& /*inName*/, std::string& /*outText*/) { return false; }
    virtual bool GetGuiValue(const std::string& /*inName*/, float& /*outValue*/) { return false; }
    virtual void SetGuiString(const std::string& /*inName*/, const std::string& /*inText*/) {}
    virtual void SetGuiValue(const std::string& /*inName*/, float /*inValue*/) {}
    virtual bool IsMidiLearnOn() { return false; }
    virtual std::string GetParamNameFromProcessorName(const std::string& inName) { return inName; }
    virtual void AddPresetFilesToExport(PresetData& /*ioPreset*/, std::vector<FileToExport>& /*ioFiles*/) {}
    virtual void ImportPresetFiles(PresetData& /*ioPreset*/, std::vector<FileToImport>& /*ioFiles*/) {}
    // The folder below which ImportPresetFiles places the files of imported presets, which an
    // import is given as its target; empty when it places none (the archive's folder is taken).
    virtual std::string GetImportedFilesFolder() { return std::string(); }
    virtual std::string GetProcessorParamName(uint32_t inParamId);
    virtual std::string GetParamName(uint32_t inParamId);
    virtual std::vector<uint32_t> GetParamIdsOfSlot(int32_t inSlot);
    IUndoSystem* GetUndoSystem() override { return nullptr; }
    virtual void BeginPresetChange(int32_t /*inPart*/) {}
    virtual void EndPresetChange() {}
    virtual void CancelPresetChange() {}
    // The delayed loader gave up on a preset: whatever it left marked as loading is cleared.
    virtual void AbandonPresetLoad(int32_t /*inSlot*/) {}

    // ---- Notifications ----

    // Listeners are kept in a set ordered by address; adding one twice keeps one entry.
    void AddListener(IListener* inListener) override;
    void RemoveListener(IListener* inListener) override;
    // Calls f(listener) for every listener at once, in set order; a listener removed meanwhile
    // (by itself or another) is skipped.
    template <typename F>
    void ForEachListener(F&& inFunction)
    {
        std::vector<IListener*> listeners;
        {
            std::lock_guard<std::mutex> lock(mListenersMutex);
            listeners.assign(mListeners.begin(), mListeners.end());
        }
        for (IListener* listener : listeners)
            if (HasListener(listener))
                inFunction(*listener);
    }
    // Calls every listener at once, in set order.
    void NotifyPresetChanged();
    void NotifyPresetListChanged();

    // Tells the listeners on JUCE's message thread: at once when called there, otherwise through a
    // posted message, delivered later in posting order. Callable from any thread.
    void PostNotification(int32_t inKind);
    // Posts kPresetEdited carrying what was edited; nothing without listeners.
    void NotifyPresetEdited(const PresetDataId& inEditedId, int32_t inSlot, int32_t inPart);
    // The current preset was edited as a whole: marked modified, and the listeners hear of it.
    void SetPresetModified(int32_t inSlot);
    // An edit of a saved parameter of a slot (0: the preset as a whole) and part. Slot N >= 1 of a
    // multi preset is its child N - 1, with that child's part list.
    void SetPresetModifiedOnPart(int32_t inSlot, int32_t inPart) override;
    // "*" when the current preset was edited since it was loaded or saved, else "".
    std::string GetModifiedMark() const { return mState.mIsModified ? "*" : ""; }
    // What the last edit notification delivered to the listeners reported (message thread).
    const PresetDataId& GetEditedPresetId() const { return mEditedPresetId; }
    int32_t GetEditedSlot() const { return mEditedSlot; }
    int32_t GetEditedPart() const { return mEditedPart; }

    // Notifications queued for the message thread do nothing from now on, and none is posted; one
    // being delivered on another thread ends first. Called by the owner before it tears the manager
    // down (and by the destructor).
    void StopNotifications();
    // The owner is being torn down (any thread, before it waits for the message thread): a browser
    // controller made from now on, or being made, skips the work that only an instance that stays
    // needs (its database update, its filter lists).
    void MarkClosing() { mClosing.store(true, std::memory_order_release); }
    bool IsClosing() const { return mClosing.load(std::memory_order_acquire); }

    // ---- The current preset ----

    const PresetData& GetCurrentPreset() const { return mState.mCurrentPreset; }
    PresetData& GetCurrentPreset() { return mState.mCurrentPreset; }
    bool IsModified() const { return mState.mIsModified; }
    // Sets the modified mark without telling anyone (callers notify when they are done).
    void SetModified(bool inModified) { mState.mIsModified = inModified; }
    bool IsApplyingPreset() const { return mIsApplyingPreset; }
    int32_t GetCurrentSlot() const { return mCurrentSlot; }
    // The id of the preset edited in the current slot (a child of a multi preset, else the main id).
    PresetDataId& GetCurrentEditedPresetId();
    // The part ids of the current slot of a multi preset, else the child ids.
    std::vector<PresetDataId>& GetCurrentPartIds();
    // Replaces the main id; mode 1 lays it out as the multi, the id in slot 1 of a single.
    void SetCurrentPresetId(const PresetDataId& inId, int32_t inMode);
    bool IsPresetInfoEditInProgress() const { return mPresetInfoEditInProgress; }

    // ---- What a preset change asks of the mapping pages ----
    int32_t GetCurrentPresetMode() const override { return mState.mCurrentPreset.mId.mMode; }
    const std::string* FindCurrentPresetData(const std::string& inKey) const override
    {
        const auto found = mState.mCurrentPreset.mDataMap.find(inKey);
        return found == mState.mCurrentPreset.mDataMap.end() ? nullptr : &found->second;
    }
    // The current preset is a multi (0: a single preset).
    int32_t GetMultiState() const override { return mState.mCurrentPreset.mId.mMode != 0 ? 1 : 0; }
    // The current multi was made from a single preset: its macros follow the parts.
    bool IsPartMacro() const override { return GetMultiState() != 0 && mState.mCurrentPreset.mId.mConvertedFromSingle; }
    // The slot of the last preset loaded into a part, 0 for the whole preset.
    int32_t GetPartNumber() const override { return mPartNumber; }
    void SetPartNumber(int32_t inPart) { mPartNumber = inPart; }
    // The mappings in place are kept on preset changes (no default mappings are loaded).
    bool IsKeepState() const override { return mKeepState; }
    void SetKeepState(bool inKeep) { mKeepState = inKeep; }
    // Parts kept through a preset change: their count, and whether the kept parts keep their mappings.
    int32_t GetKeptPartCount() const override { return mKeptPartCount; }
    void SetKeptPartCount(int32_t inCount) { mKeptPartCount = inCount; }
    bool IsKeptPart() const override { return mKeptPart; }
    void SetKeptPart(bool inKept) { mKeptPart = inKept; }
    // The hardware controls get their default mappings even when the preset stores its own.
    bool IsHardwareDefaults() const override { return mHardwareDefaults; }
    void SetHardwareDefaults(bool inDefaults) { mHardwareDefaults = inDefaults; }
    void SetPresetInfoEditInProgress(bool inOn) { mPresetInfoEditInProgress = inOn; }

    // ---- Parts, saving, import and export ----

    // The number of parts of an instrument with several parts (0 for the others).
    static int32_t GetNbPartsOfInstrument(int32_t inInstrumentIndex);
    bool CopyPart(int32_t inSourcePart, int32_t inDestinationPart);
    bool ResetPart(int32_t inPart);
    bool SavePresetFileAndUpdatePresetList(const PresetData& inPreset, int32_t inSlot, bool inKeepVersions);
    void AddPresetsToDataBase(std::vector<PresetData>& ioPresets, bool inKeepVersions);
    bool ExportPresets(const std::string& inArchivePath, std::vector<PresetData>& ioPresets,
                       const SPlaylists& inPlaylists);
    // Whether a file or folder is at the id's path under the presets folder.
    bool PresetFileExists(const PresetDataId& inId);
    void StampPresetVersions(PresetData& ioPreset);
    bool PresetExistsInDataBase(const PresetDataId& inId);
    std::string MakeUniquePresetName(const std::string& inName);
    std::string MakeUniqueBankName(const std::string& inBankName);

    // ---- Owned helpers ----

    // Throws CException when there is no parameter wrapper.
    void CheckPresetParamWrapper() const;
    IPresetParamWrapper* GetPresetParamWrapper() const { return mPresetParamWrapper.get(); }

    // The root under which user presets are saved ("./" until set).
    void SetPresetsFolder(const std::string& inFolder) { mPresetsFolder = inFolder; }
    const std::string& GetPresetsFolder() const { return mPresetsFolder; }
    const std::string& GetResourcesFolder() const { return mResourcesFolder; }

    // Takes the preset library, the browser's controller (null removes it); the one held before is
    // deleted, and a maker still waiting is dropped.
    void SetPresetBrowserController(IPresetLibrary* inLibrary);
    // Opening the preset database is left until it is needed: the maker runs once, at the first
    // call that needs the browser controller (HasPresetBrowserController, GetPresetBrowserController,
    // the manager's own saves and imports) or at MakePendingPresetBrowserController, whichever comes
    // first. The maker gives its controller to SetPresetBrowserController (or none when the
    // database cannot be opened).
    void SetPresetBrowserControllerMaker(std::function<void()> inMaker);
    // Runs the maker now when one waits.
    void MakePendingPresetBrowserController() const;
    // Whether a maker waits (the database is not open yet).
    bool IsPresetBrowserControllerPending() const { return mBrowserMakerPending.load(std::memory_order_acquire); }
    bool HasPresetBrowserController() const { return FindPresetLibrary() != nullptr; }
    // Throws std::runtime_error while there is none.
    IPresetLibrary& GetPresetLibrary() const;
    // The library as the browser's controller, for the browser and its views (which see the
    // controller's class; the manager itself talks to the library only). Throws std::runtime_error
    // while there is none, or when the library is not a browser controller.
    template <class Controller = PresetBrowserController>
    Controller& GetPresetBrowserController() const
    {
        auto* controller = dynamic_cast<Controller*>(&GetPresetLibrary());
        if (!controller)
            throw std::runtime_error("The preset Browser Controller hasn't been created yet");
        return *controller;
    }
    PresetLoader& GetPresetLoader() { return *mPresetLoader; }

protected:
    friend class IPresetManagerMessageListener;
    // Delivers an edit notification to every listener and keeps what it reported. Message thread.
    void DeliverPresetEdited(const PresetDataId& inEditedId, int32_t inSlot, int32_t inPart);
    // Posts kPresetEdited carrying the values; callers check for listeners.
    void PostPresetEdited(const PresetDataId& inEditedId, int32_t inSlot, int32_t inPart);
    // The temporary copy's path for a preset name, "<presets folder>/tmp/<name>"; false, logged,
    // when the name cannot be one path component.
    static bool GetTemporaryPresetPath(const std::string& inName, std::string& outPath);
    static bool WriteTemporaryPreset(const PresetData& inPreset, std::string& outPath);

    // Listeners join and leave on the host's thread (a controller's set-up) while the message
    // thread tells them: the set is guarded, the calls are made outside the lock.
    bool HasListener(IListener* inListener) const
    {
        std::lock_guard<std::mutex> lock(mListenersMutex);
        return mListeners.count(inListener) != 0;
    }
    mutable std::mutex mListenersMutex;
    std::set<IListener*> mListeners;
    std::shared_ptr<IPresetManagerMessageListener> mMessageListener; // made by the constructor
    std::atomic<bool> mNotificationsStopped{false};
    std::atomic<bool> mClosing{false};
    std::string mPresetsFolder = "./";
    // The library, or null; made by the maker at its first need while one waits.
    IPresetLibrary* FindPresetLibrary() const;
    mutable std::unique_ptr<IPresetLibrary> mPresetLibrary;
    mutable std::recursive_mutex mBrowserMakerMutex;
    mutable std::function<void()> mBrowserMaker;
    mutable std::atomic<bool> mBrowserMakerPending{false};
    std::unique_ptr<PresetLoader> mPresetLoader;
    SPresetState mState;
    int32_t mCurrentSlot = 0;
    int32_t mPartNumber = 0;
    bool mKeepState = false;
    int32_t mKeptPartCount = 0;
    bool mKeptPart = false;
    bool mHardwareDefaults = false;
    bool mIsApplyingPreset = false;
    std::unique_ptr<IPresetParamWrapper> mPresetParamWrapper;
    bool mPresetInfoEditInProgress = false;
    PresetDataId mEditedPresetId;
    int32_t mEditedSlot = 0;
    int32_t mEditedPart = -1;
    std::string mResourcesFolder;
};

// Ends an undo transaction when it goes out of scope armed.
class ScopedUndoTransaction
{
public:
    ScopedUndoTransaction() = default;
    ~ScopedUndoTransaction()
    {
        try
        {
            End();
        }
        catch (...)
        {
        }
    }
    ScopedUndoTransaction(const ScopedUndoTransaction&) = delete;
    ScopedUndoTransaction& operator=(const ScopedUndoTransaction&) = delete;

    // Opens a transaction on the system unless one is already open there (or there is none).
    void Begin(IPresetManager::IUndoSystem* inUndoSystem, const std::string& inName, bool inReverseUndo,
               bool inAllowMergeAtEnd)
    {
        if (mArmed || !inUndoSystem || inUndoSystem->IsInTransaction())
            return;
        inUndoSystem->BeginTransaction(inName, inReverseUndo);
        mUndoSystem = inUndoSystem;
        mAllowMerge = inAllowMergeAtEnd;
        mArmed = true;
    }
    bool IsArmed() const { return mArmed; }
    void End()
    {
        if (!mArmed)
            return;
        mArmed = false;
        mUndoSystem->EndTransaction(mAllowMerge);
    }

private:
    IPresetManager::IUndoSystem* mUndoSystem = nullptr;
    bool mArmed = false;
    bool mAllowMerge = false;
};


// "name_12" -> "name" when what follows the last "_" reads as a 32-bit decimal number.
std::string StripNumberSuffix(const std::string& inText);
// The name of the playlist entry of export archives: "PLAYLIST".
const std::string& GetPlaylistEntryName();
// The current system time in whole seconds since 1970-01-01 UTC.
int64_t GetTimestampInSeconds();

} // namespace Norvane::JuceNorvaneLib
