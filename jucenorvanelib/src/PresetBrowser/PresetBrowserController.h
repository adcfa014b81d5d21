#pragma once

#include "Preset/PresetData.h"
#include "PresetBrowser/PlaylistController.h"

#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
#include <future>
#include <memory>
#include <string>
#include <thread>
#include <unordered_map>
#include <vector>

namespace Norvane::Platform {
class MessageThreadTimer;
}

namespace Norvane::JuceNorvaneLib {

class IPresetManager;

// The preset browser's controller over the preset database of a set of instruments. Owned by the
// preset manager that it browses for. For now it keeps what it was made with; the database and
// its queries come later.
class PresetBrowserController
{
public:
    PresetBrowserController(const std::string& inDatabasePath, IPresetManager* inPresetManager,
                            const std::vector<std::string>& inInstrumentNames, bool inFlag0, bool inFlag1,
                            bool inFlag2);
    virtual ~PresetBrowserController();

    PresetBrowserController(const PresetBrowserController&) = delete;
    PresetBrowserController& operator=(const PresetBrowserController&) = delete;

    const std::string& GetDatabasePath() const { return mDatabasePath; }
    IPresetManager* GetPresetManager() const { return mPresetManager; }
    const std::vector<std::string>& GetInstrumentNames() const { return mInstrumentNames; }

    // One of the three boolean options (index 0 to 2); other indexes are ignored.
    void SetBrowserFlag(int inIndex, bool inOn);
    bool GetBrowserFlag(int inIndex) const;

    PlaylistController& GetPlaylistController() { return mPlaylistController; }

    // Shows the slot's current preset as the selected one; no list is built yet, so there is
    // nothing to select.
    void SelectCurrentPreset(int32_t /*inSlot*/) {}

    // The database's answers. Without a database yet: no preset file is known, no bank or preset
    // name is taken, entries and filter lists have nothing to update, and every preset may load.
    // The preset file of an identity; empty when the database has no such preset.
    virtual std::string GetPresetFilePath(const PresetDataId& /*inId*/) { return std::string(); }
    virtual bool PackNameExists(const std::string& /*inName*/) { return false; }
    virtual bool PresetNameExists(const std::string& /*inName*/) { return false; }
    // Adds or updates a preset's rows; time 0 takes the file's last-write time.
    virtual void UpdatePresetEntry(const PresetDataId& /*inId*/, const std::string& /*inFilePath*/,
                                   int64_t /*inTime*/, bool /*inRefresh*/)
    {
    }
    virtual void UpdateSmartFilledControllers(bool /*inRerunQuery*/) {}
    virtual bool CanLoadPreset(const PresetDataId& /*inId*/) { return true; }

    // ---- Database update, featured list, editing and deleting ----

    // Rows of Preset_Id by file path: (time_last_save text, key_id text).
    using ExistingPresetRows = std::unordered_map<std::string, std::pair<std::string, std::string>>;
    // The clock of the update claim, in whole seconds since 1970-01-01 UTC. Tests replace it; an
    // empty function restores the system clock.
    using ClaimClock = std::function<uint64_t()>;
    static void SetClaimClock(ClaimClock inClock);
    static uint64_t GetClaimTime();
    // A claim of the update older than this is taken over by a new instance.
    static constexpr uint64_t kClaimLifetimeSeconds = 120;
    // Timer 0 polls the Status rows at this interval; while its own update runs, at the short one.
    static constexpr int kStatusPollMs = 5000;
    static constexpr int kUpdateWatchMs = 100;
    static constexpr int kPlaylistLoadDelayMs = 20;
    // Rows written by the scan are committed in batches of this many files.
    static constexpr int kScanBatchSize = 31;

    // Brings the database in line with the preset files: on the calling thread (inline) or on the
    // background task with its own connection.
    void UpdateDatabase(bool inInline);
    void removeMissingPresets();
    void processPresetsFiles(const std::string& inFolder, bool inInline, ExistingPresetRows& ioRows,
                             bool inUseTransaction, bool inHide);
    void IncrementUpdateCounter();
    // Timer 0: the update protocol; 1: the pending row; 2: the playlists once the update ended.
    void timerCallback(int inTimerId);
    // Whether this instance's background update has been started and its result not yet taken.
    bool IsUpdateTaskPending() const { return mUpdateTask.valid(); }
    // Waits until the background update (if any) has ended; its result is then taken by timer 0.
    void WaitForUpdateTask() const;
    // Stops the background update and waits for it (the destructor does it; a derived class whose
    // overrides the update calls does it first in its own destructor).
    void StopDatabaseUpdate();
    bool IsWaitingForOtherUpdate() const { return mWaitingForOtherUpdate.load(); }
    const std::string& GetLastUpdateCounter() const { return mLastUpdateCounter; }

    // Featured presets and variations.
    void PopulateFeatured();
    void PopulateVariations();
    bool FixPresetVariation(const std::string& inPath);
    int32_t GetVariationIndex(int32_t inVariationKey);

    // Editing from the info panel.
    void updatePreset(const SelectedPresetInfo& inEdits, const std::string& inKey, bool inApplyComment,
                      bool inCharacteristicsChanged, bool inTagsChanged);
    void RemoveUnusedEntries(bool inUseTransaction);
    void DeleteUnreferencedRows(const std::string& inTable, const std::string& inColumn,
                                const std::string& inReferencingTable, const std::string& inCondition);
    void SetColumnForPresets(const std::vector<std::string>& inKeys, const std::string& inColumn,
                             const std::string& inValue);

    // Deleting presets and banks.
    void DeletePreset(const std::string& inKey, const std::string& inFilePath);
    void DeletePresetByPath(const std::string& inFilePath);
    void DeleteBank(const std::string& inBankName, int32_t inInstrumentIndex);
    std::string GetPresetPathByKey(const std::string& inKey);

protected:
    // Hooks of the browser's lists, run by timer 0 after the database changed.
    virtual void filterResultList() {}
    virtual void InitPlaylistAndProjects() {}

private:
    // The update decision at construction: claim the update, then run it or wait for the other
    // instance.
    void StartDatabaseUpdate(bool inAsync);
    void PollUpdateStatus();
    std::string GetPresetsFolderOfDatabase() const;

    std::future<void> mUpdateTask;
    std::atomic<bool> mAbortUpdate{false};
    std::atomic<bool> mUpdateResultsPending{false};
    std::atomic<bool> mWaitingForOtherUpdate{false};
    std::string mLastUpdateCounter = "0";
    // The background update's own connection, used by every statement run on its thread.
    std::unique_ptr<Database> mUpdateConnection;
    std::atomic<std::thread::id> mUpdateThread{};
    std::array<std::unique_ptr<Norvane::Platform::MessageThreadTimer>, 3> mTimers;

    std::string mDatabasePath;
    IPresetManager* mPresetManager; // not owned
    std::vector<std::string> mInstrumentNames;
    std::array<bool, 3> mFlags;
    PlaylistController mPlaylistController;
};

} // namespace Norvane::JuceNorvaneLib
