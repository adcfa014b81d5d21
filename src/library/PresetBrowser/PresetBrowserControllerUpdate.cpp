// The database update: the claim shared by the instances through the Status rows, the removal of
// rows whose files went, the scan of the preset files, and the controller's timers.
#include "PresetBrowser/PresetBrowserController.h"
#include "PresetBrowser/FileStamp.h"
#include "PresetBrowser/PresetFolderLock.h"
#include "PresetBrowser/PresetSearchIndex.h"

#include "CLog.h"
#include "CException.h"
#include "FileTools.h"
#include "juce/FolderWatch.h"
#include "juce/MessageThreadTimer.h"
#include "PresetBrowser/BrowserUtilities.h"
#include "Params/InstrumentIds.h"
#include "Preset/IPresetManager.h"
#include "Preset/PresetFile.h"

#include <juce_events/juce_events.h>

#include <sqlite3.h>
#include <sys/stat.h>

#include <chrono>
#include <algorithm>
#include <filesystem>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <set>

namespace fs = std::filesystem;

namespace Norvane::JuceNorvaneLib {

namespace {

const char* const kDatabaseCategory = "database";
const char* const kPresetCategory = "preset";
const std::string kStatusUpdate = "DBUpdate";
// The claim's value once an update was stopped before its end (its instance closed): no update
// runs, and an instance that waited for it updates in its place.
const std::string kUpdateStopped = "2";
const std::string kStatusCounter = "UpdateCounter";

std::mutex& ClaimClockMutex()
{
    static std::mutex mutex;
    return mutex;
}

PresetBrowserController::ClaimClock& ClaimClockFunction()
{
    static PresetBrowserController::ClaimClock clock;
    return clock;
}

bool ParseUnsigned(const std::string& inText, uint64_t& outValue)
{
    if (inText.empty() || inText.size() > 20)
        return false;
    uint64_t value = 0;
    for (char c : inText)
    {
        if (c < '0' || c > '9')
            return false;
        const uint64_t digit = static_cast<uint64_t>(c - '0');
        if (value > (UINT64_MAX - digit) / 10)
            return false;
        value = value * 10 + digit;
    }
    outValue = value;
    return true;
}

// Row reader of the existing rows: file_path -> (time_last_save, key_id).
int StoreExistingRow(void* inContext, int inColumns, char** inValues, char**)
{
    if (inColumns == 3 && inValues[0])
        (*static_cast<PresetBrowserController::ExistingPresetRows*>(inContext))[inValues[0]] = {
            inValues[1] ? inValues[1] : "", inValues[2] ? inValues[2] : ""};
    return 0;
}

bool IsHiddenName(const std::string& inName)
{
    return inName.size() > 1 && inName[0] == '.';
}

// A queued preset file of one folder.
struct QueuedFile
{
    int64_t mTime = 0;
    std::string mPath;
    FileStamp mStamp; // as it was when read
    std::string mKeyOrPath; // key text of a changed file, path of a new one
    PresetDataId mId;
};

} // namespace

// ---- Path normalisation ----

std::string NormalizePresetPath(const std::string& inPath)
{
    std::string text = inPath;
    std::error_code error;
    const fs::path canonical = fs::canonical(fs::path(inPath), error);
    if (!error)
        text = canonical.generic_string();
    if (text.size() >= 3 && text[1] == ':' && (text[2] == '\\' || text[2] == '/'))
        text[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(text[0])));
    return text;
}

// ---- Claim clock ----

void PresetBrowserController::SetClaimClock(ClaimClock inClock)
{
    std::lock_guard<std::mutex> lock(ClaimClockMutex());
    ClaimClockFunction() = std::move(inClock);
}

uint64_t PresetBrowserController::GetClaimTime()
{
    {
        std::lock_guard<std::mutex> lock(ClaimClockMutex());
        if (ClaimClockFunction())
            return ClaimClockFunction()();
    }
    return static_cast<uint64_t>(GetTimestampInSeconds());
}

// ---- The claim ----

int32_t PresetBrowserModel::AcquireUpdateLock(Database& ioDatabase, std::string& ioValue, uint64_t& outTimestamp)
{
    ioDatabase.Checkpoint(1);
    Transaction transaction(ioDatabase);
    outTimestamp = 0;
    if (!transaction.IsOpen())
        return transaction.GetBeginCode();
    std::string previous;
    uint64_t previousTime = 0;
    const int readCode = ReadStatusRow(ioDatabase, kStatusUpdate, previous, previousTime);
    if (readCode != 0)
    {
        transaction.Commit();
        return readCode;
    }
    const int writeCode = WriteStatusRow(ioDatabase, kStatusUpdate, ioValue);
    ioValue = previous;
    outTimestamp = previousTime;
    transaction.Commit();
    ioDatabase.Checkpoint(1);
    return writeCode;
}

namespace {

bool IsBusyCode(int32_t inCode)
{
    return (inCode & 0xFF) == SQLITE_BUSY || (inCode & 0xFF) == SQLITE_LOCKED;
}

} // namespace

PresetBrowserController::ClaimAnswer PresetBrowserController::ClaimUpdate(Database& ioDatabase)
{
    std::string value = "1";
    uint64_t timestamp = 0;
    const int32_t code = mModel.AcquireUpdateLock(ioDatabase, value, timestamp);
    if (IsBusyCode(code))
        return ClaimAnswer::kBusy;
    const uint64_t now = GetClaimTime();
    const uint64_t age = now > timestamp ? now - timestamp : timestamp - now;
    const bool otherOwns = code != 0 || (value != "0" && value != kUpdateStopped && age <= kClaimLifetimeSeconds);
    return otherOwns ? ClaimAnswer::kOtherOwns : ClaimAnswer::kOwned;
}

void PresetBrowserController::StartDatabaseUpdate(bool inAsync)
{
    mWaitingForOtherUpdate = true;
    // A background update claims on its task: the calling thread (the host's or the message thread,
    // opening the editor) neither writes the claim nor waits for the write lock or a checkpoint.
    // Inline, the claim is tried once with the connection's short wait.
    ClaimAnswer answer = ClaimAnswer::kBusy;
    if (mModel.IsFileSetUp() && !inAsync)
        answer = ClaimUpdate(mModel.GetDatabase());
    if (answer == ClaimAnswer::kOtherOwns || (answer == ClaimAnswer::kBusy && !inAsync))
    {
        NLOG(kDatabaseCategory, kLogNotice, "Another instance updates the preset database; waiting for it");
        StartStatusPoll();
        return;
    }
    if (!inAsync)
    {
        UpdateDatabase(true);
        return;
    }
    // The background update works on a connection of its own, opened here on the calling thread
    // (the model's connection has just checked the file).
    try
    {
        mUpdateConnection = std::make_unique<Database>(mModel.GetDatabaseFile(), kLongBusyWait, false);
        mUpdateConnection->SetAbortFlag(&mAbortUpdate);
        // From its claim on, as the update itself (see UpdateDatabase): an update stopped before
        // its first batch (an instance closed as soon as it was made) must not wait for the disk
        // to put its Status rows back.
        mUpdateConnection->execute("PRAGMA synchronous=NORMAL");
    }
    catch (const std::exception& exception)
    {
        NLOG(kDatabaseCategory, kLogError, "The preset database update can not open its connection: ",
             exception.what());
        mUpdateConnection.reset();
        // Without its connection the update runs here, when this instance gets the claim.
        if (mModel.IsFileSetUp() && ClaimUpdate(mModel.GetDatabase()) == ClaimAnswer::kOwned)
            UpdateDatabase(true);
        else
            StartStatusPoll();
        return;
    }
    mUpdateTask = std::async(std::launch::async, [this] { RunBackgroundUpdate(); });
    StartTimer(0, kUpdateWatchMs);
}

void PresetBrowserController::RunBackgroundUpdate()
{
    mUpdateThread = std::this_thread::get_id();
    try
    {
        Database& database = *mUpdateConnection;
        ClaimAnswer answer = ClaimAnswer::kBusy;
        while (answer == ClaimAnswer::kBusy && !mAbortUpdate)
        {
            if (!mModel.IsFileSetUp() && IsBusyCode(mModel.SetUpFile(database)))
                continue;
            answer = ClaimUpdate(database);
        }
        if (answer != ClaimAnswer::kOwned)
        {
            // Another instance's update (timer 0 follows it through the Status rows), or stopped.
            mUpdateThread = std::thread::id();
            return;
        }
    }
    catch (const std::exception& exception)
    {
        NLOG(kDatabaseCategory, kLogError, "The preset database update could not be claimed: ", exception.what());
        mUpdateThread = std::thread::id();
        return;
    }
    UpdateDatabase(false);
}

void PresetBrowserController::WaitForUpdateTask() const
{
    if (mUpdateTask.valid())
        mUpdateTask.wait();
}

bool PresetBrowserController::IsOwnUpdateRunning() const
{
    return mUpdateTask.valid() && mUpdateTask.wait_for(std::chrono::seconds(0)) != std::future_status::ready;
}

void PresetBrowserController::StopDatabaseUpdate()
{
    if (!mUpdateTask.valid())
        return;
    mAbortUpdate = true;
    WakeUpdatePause();
    mUpdateTask.wait();
    try
    {
        mUpdateTask.get();
    }
    catch (...)
    {
        // UpdateDatabase catches everything itself.
    }
}

void PresetBrowserController::WakeUpdatePause()
{
    {
        // Taken once: a waiter is either before its check (and sees the change) or waiting.
        const std::lock_guard<std::mutex> lock(mUpdatePauseMutex);
    }
    mUpdatePauseChanged.notify_all();
}

void PresetBrowserController::StartTimer(int inTimerId, int inIntervalMs)
{
    // Without JUCE's message loop (a tool or a test that drives the timers itself) nothing is started.
    if (juce::MessageManager::getInstanceWithoutCreating() != nullptr)
        mTimers[static_cast<size_t>(inTimerId)]->Start(inIntervalMs);
}

void PresetBrowserController::StartStatusPoll()
{
    mStatusPolling = true;
    if (mShown)
    {
        WatchStatus();
        return;
    }
    mTimers[0]->Stop();
    mStatusWatch.reset();
}

void PresetBrowserController::WatchStatus()
{
    // Without JUCE's message loop (a tool or a test that drives the timers itself) nothing is started.
    if (juce::MessageManager::getInstanceWithoutCreating() == nullptr)
        return;
    // Any instance's write (in this process or another) changes the database file or its journal.
    if (!mStatusWatch)
    {
        const std::filesystem::path file(mModel.GetDatabaseFile());
        Platform::MessageThreadTimer* const timer = mTimers[0].get();
        auto watch = std::make_unique<Platform::FolderWatch>(file.parent_path().string(), file.filename().string(),
                                                             [timer](const std::string&) { timer->Wake(); });
        if (watch->Valid())
            mStatusWatch = std::move(watch);
    }
    if (!mStatusWatch)
    {
        StartTimer(0, kStatusPollMs);
        return;
    }
    StartTimer(0, kStatusSettleMs);
    mTimers[0]->Park();
}

bool PresetBrowserController::IsStatusTimerRunning() const
{
    return mTimers[0]->IsRunning();
}

bool PresetBrowserController::IsWaitingForDatabaseChange() const
{
    return mStatusWatch != nullptr && mTimers[0]->IsParked();
}

void PresetBrowserController::SetShown(bool inShown)
{
    if (inShown == mShown)
        return;
    mShown = inShown;
    // While this instance's own update runs, timer 0 watches it whatever the browser shows.
    if (!mStatusPolling || mUpdateTask.valid())
        return;
    if (!inShown)
    {
        mTimers[0]->Stop();
        mStatusWatch.reset();
        return;
    }
    // What other instances changed while the browser was hidden is taken in now.
    try
    {
        PollUpdateStatus();
    }
    catch (const std::exception& exception)
    {
        NLOG(kDatabaseCategory, kLogError, "The preset database status could not be read: ", exception.what());
    }
    WatchStatus();
}

Database& PresetBrowserController::GetConnection()
{
    if (mUpdateConnection && mUpdateThread.load() == std::this_thread::get_id())
        return *mUpdateConnection;
    return mModel.GetDatabase();
}

std::string PresetBrowserController::GetPresetsFolderOfDatabase() const
{
    return mModel.GetPresetsFolder();
}

// ---- The update ----

void PresetBrowserController::UpdateDatabase(bool inInline)
{
    if (!inInline)
        mUpdateThread = std::this_thread::get_id();
    try
    {
        if (!mAbortUpdate)
        {
            CTiming timing("complete Database update");
            // The database is a cache of the preset files: in WAL mode a commit need not wait for
            // the disk (a crash loses at most the last batches, which the next update writes again).
            GetConnection().execute("PRAGMA synchronous=NORMAL");
            RepairCutShortPresetChanges();
            removeMissingPresets();
            const std::string presetsFolder = GetPresetsFolderOfDatabase();
            PopulateAllVariations();

            ExistingPresetRows rows;
            GetConnection().execute("SELECT file_path, time_last_save, key_id FROM Preset_Id", &StoreExistingRow, &rows);

            const std::string productName = WrapperLib::InstrumentIds::kProductFullName;
            const std::string productFolder = presetsFolder + "/" + productName;
            std::error_code error;
            if (fs::is_directory(productFolder, error))
            {
                processPresetsFiles(NormalizePresetPath(fs::path(productFolder).generic_string()), inInline, rows,
                                    true, false);
                PopulateFeatured();
                PopulateVariations();
            }
            for (fs::directory_iterator entry(presetsFolder, error), end; !error && entry != end && !mAbortUpdate;
                 entry.increment(error))
            {
                if (entry->path() == fs::path(productFolder))
                    continue;
                std::error_code kindError;
                if (entry->is_directory(kindError))
                    processPresetsFiles(NormalizePresetPath(entry->path().generic_string()), inInline, rows, true,
                                        false);
            }
            if (!mAbortUpdate)
            {
                PopulateFeatured();
                PopulateVariations();
            }
        }
    }
    catch (const std::exception& exception)
    {
        NLOG(kDatabaseCategory, kLogError, "The preset database update stopped: ", exception.what());
    }
    catch (...)
    {
        NLOG(kDatabaseCategory, kLogError, "The preset database update stopped on an unknown exception");
    }

    // Always: the Status rows tell the other instances that no update runs.
    try
    {
        Database& database = GetConnection();
        WriteStatusRow(database, kStatusUpdate, mAbortUpdate ? kUpdateStopped : "0");
        WriteStatusRow(database, kStatusCounter, "0");
        // A stopped update leaves its log to the next checkpoint: the instance that stopped it
        // waits for this thread.
        if (!mAbortUpdate)
            database.Checkpoint(0);
    }
    catch (const std::exception& exception)
    {
        NLOG(kDatabaseCategory, kLogError, "The preset database update could not reset its Status rows: ",
             exception.what());
    }
    mWaitingForOtherUpdate = false;
    mUpdateThread = std::thread::id();
    StartTimer(2, kPlaylistLoadDelayMs);
}

void PresetBrowserController::removeMissingPresets()
{
    CTiming timing("removeMissingPresets");
    Database& database = GetConnection();
    std::vector<SqlValue> keys;
    std::string condition = "pi.instrument_key IN (";
    for (size_t i = 0; i < mModel.mInstrumentKeys.size(); ++i)
    {
        condition += i == 0 ? "?" : ", ?";
        keys.emplace_back(mModel.mInstrumentKeys[i]);
    }
    condition += ")";

    std::vector<std::string> texts;
    database.execute("SELECT pi.key_id, pi.file_path FROM Preset_Id pi INNER JOIN Packs p ON p.key_id = pi.pack WHERE " +
                         condition,
                     keys, &AppendRowTexts, &texts);
    {
        Transaction transaction(database);
        if (!transaction.IsOpen())
            texts.clear(); // the rows are looked at again by the next update
        for (size_t i = 0; i + 1 < texts.size(); i += 2)
        {
            std::error_code error;
            const fs::file_status status = fs::status(texts[i + 1], error);
            if (!error && status.type() != fs::file_type::not_found)
                continue;
            database.execute("DELETE FROM `Preset_Id` WHERE key_id = ?", {SqlValue(texts[i])}, nullptr, nullptr);
            database.execute("DELETE FROM Preset_Characteristics WHERE preset_key = ?", {SqlValue(texts[i])}, nullptr,
                             nullptr);
        }
        transaction.Commit();
    }
    RemoveUnusedEntries(true);
    IncrementUpdateCounter();
}

void PresetBrowserController::processPresetsFiles(const std::string& inFolder, bool inInline,
                                                  ExistingPresetRows& ioRows, bool inUseTransaction, bool inHide)
{
    std::error_code error;
    if (!fs::is_directory(inFolder, error))
    {
        NLOG(kPresetCategory, kLogError, NLOG_LOCATION, "[DIR NOT FOUND] Cannot process presets ", inFolder);
        return;
    }
    if (!inInline)
    {
        // Woken as soon as the message thread took the results, or the update is stopped: a stop
        // (an instance's teardown) waits for this thread.
        std::unique_lock<std::mutex> lock(mUpdatePauseMutex);
        mUpdatePauseChanged.wait(lock, [this] { return !mUpdateResultsPending || mAbortUpdate; });
    }
    if (mAbortUpdate)
        return;
    const auto start = std::chrono::steady_clock::now();

    std::vector<QueuedFile> changed;
    std::vector<QueuedFile> added;
    std::set<int32_t> instruments;
    // A bank name can be both a factory and a user bank: one map per kind.
    std::map<std::string, bool> factoryPacks;
    std::map<std::string, bool> userPacks;
    std::set<std::string> types;
    std::set<std::string> designers;
    std::set<std::string> characteristics;
    std::set<std::string> tags;

    auto register_names = [&](const PresetDataId& inId) {
        instruments.insert(inId.mInstrumentIndex);
        if (!inId.mPackName.empty())
            (inId.mIsFactory ? factoryPacks : userPacks).emplace(inId.mPackName, inId.mIsFactory);
        if (!inId.mType.empty())
            types.insert(inId.mType);
        if (!inId.mSoundDesigner.empty())
            designers.insert(inId.mSoundDesigner);
        characteristics.insert(inId.mStyles.begin(), inId.mStyles.end());
        tags.insert(inId.mTags.begin(), inId.mTags.end());
    };

    auto subfolders = [](const fs::path& inPath) {
        std::vector<fs::directory_entry> folders;
        std::error_code walkError;
        for (fs::directory_iterator entry(inPath, walkError), end; !walkError && entry != end;
             entry.increment(walkError))
        {
            std::error_code kindError;
            if (entry->is_directory(kindError))
                folders.push_back(*entry);
        }
        return folders;
    };

    for (const fs::directory_entry& group : subfolders(inFolder))
    {
        for (const fs::directory_entry& bank : subfolders(group.path()))
        {
            std::error_code walkError;
            for (fs::directory_iterator entry(bank.path(), walkError), end; !walkError && entry != end;
                 entry.increment(walkError))
            {
                std::error_code kindError;
                if (!entry->is_regular_file(kindError))
                    continue;
                const std::string fileName = entry->path().filename().string();
                if (IsHiddenName(fileName))
                    continue;
                const std::string path = inFolder + "/" + group.path().filename().string() + "/" +
                                         bank.path().filename().string() + "/" + fileName;
                QueuedFile file;
                file.mPath = path;
                file.mStamp = FileStamp::Of(path);
                const int64_t time = file.mStamp.Seconds();
                file.mTime = time;
                const auto found = ioRows.find(path);
                if (found != ioRows.end())
                {
                    uint64_t stored = 0;
                    const bool numeric = ParseUnsigned(found->second.first, stored);
                    const std::string key = found->second.second;
                    ioRows.erase(found);
                    if (!numeric || static_cast<int64_t>(stored) == time)
                        continue;
                    file.mKeyOrPath = key;
                    if (!ReadPresetDataIdFromFile(path, file.mId))
                    {
                        // Its row stays as it is, with the old time: the next update reads it again.
                        NLOG(kPresetCategory, kLogWarning, "The changed preset file ", path,
                             " can not be read: its row is kept until it can");
                        continue;
                    }
                    register_names(file.mId);
                    changed.push_back(std::move(file));
                }
                else
                {
                    file.mKeyOrPath = path;
                    if (ReadPresetDataIdFromFile(path, file.mId))
                    {
                        if (file.mId.mName.empty())
                            file.mId.mName = fileName;
                        register_names(file.mId);
                    }
                    else
                    {
                        file.mId = PresetDataId();
                    }
                    added.push_back(std::move(file));
                }
            }
        }
    }

    Database& database = GetConnection();
    // A batch whose transaction cannot begin ends the folder: its files are written by the next update.
    const auto refused = [this, &inFolder](const std::optional<Transaction>& inTransaction) {
        if (!inTransaction || inTransaction->IsOpen())
            return false;
        NLOG(kDatabaseCategory, kLogError, "The preset files of ", inFolder, " are left for the next update");
        return true;
    };
    {
        std::optional<Transaction> transaction;
        if (inUseTransaction)
            transaction.emplace(database);
        if (refused(transaction))
            return;
        if (!instruments.empty())
        {
            // Instrument indexes and the instrument table's own texts: numbers and constants only.
            std::set<uint32_t> indices;
            for (int32_t index : instruments)
                if (index >= 0)
                    indices.insert(static_cast<uint32_t>(index));
            if (!indices.empty())
                database.execute("INSERT OR IGNORE INTO Instruments (key_id, name, version, category_id) VALUES (" +
                                 JoinInstrumentValues("), (", indices) + ")");
        }
        auto insertNames = [&database](const std::string& inTable, const std::set<std::string>& inNames) {
            if (inNames.empty())
                return;
            std::string sql = "INSERT OR IGNORE INTO " + inTable + " (name) VALUES ";
            std::vector<SqlValue> values;
            for (const std::string& name : inNames)
            {
                sql += values.empty() ? "(?)" : ", (?)";
                values.emplace_back(name);
            }
            database.execute(sql, values, nullptr, nullptr);
        };
        insertNames("Types", types);
        insertNames("Sound_Designers", designers);
        InsertPacks(factoryPacks);
        InsertPacks(userPacks);
        InsertCharacteristics(characteristics);
        InsertTags(tags);
        if (transaction)
            transaction->Commit();
    }

    if (!changed.empty() || !added.empty())
    {
        // Each batch of rows is written holding the presets folder's lock, which a save over a
        // preset and an edit hold from their file's write to their row's: a file that changed since
        // it was read here is left for the next update, since its row would tell the old content.
        // The wait for the lock ends when the update is stopped.
        if (sStoreStepHook)
            sStoreStepHook("files read");
        std::optional<PresetFolderLock> folderLock(std::in_place, GetPresetFolderLockPath(), &mAbortUpdate);
        if (mAbortUpdate)
            return;
        std::optional<Transaction> transaction;
        if (inUseTransaction)
            transaction.emplace(database);
        if (refused(transaction))
            return;
        const auto unchanged = [](const QueuedFile& inFile) {
            if (FileStamp::Of(inFile.mPath) == inFile.mStamp)
                return true;
            NLOG(kPresetCategory, kLogNotice, "The preset file ", inFile.mPath,
                 " changed while the update read it: it is left for the next update");
            return false;
        };
        bool stopped = false;
        int counter = 0;
        // Each file is written under a savepoint of its own: a file whose statements fail is rolled
        // back alone and the batch keeps the others.
        auto writeFile = [&](const std::function<void()>& inWrite) {
            if (!transaction)
            {
                inWrite();
                return;
            }
            const uint64_t failuresBefore = database.GetFailureCount();
            database.execute("SAVEPOINT scan_file");
            inWrite();
            if (database.GetFailureCount() != failuresBefore)
            {
                database.execute("ROLLBACK TO scan_file");
                database.execute("RELEASE scan_file");
                transaction->AcceptFailures();
            }
            else
            {
                database.execute("RELEASE scan_file");
            }
        };
        auto next = [&] {
            if (counter == kScanBatchSize - 1)
            {
                if (transaction)
                {
                    transaction->Commit();
                    transaction.reset();
                }
                // Let go between the batches: edits and saves wait for one batch at most.
                folderLock.reset();
                folderLock.emplace(GetPresetFolderLockPath(), &mAbortUpdate);
                stopped = mAbortUpdate;
                if (inUseTransaction && !stopped)
                {
                    transaction.emplace(database);
                    stopped = refused(transaction);
                }
                counter = 0;
            }
            else
            {
                ++counter;
            }
        };
        for (const QueuedFile& file : changed)
        {
            if (stopped)
                break;
            if (!unchanged(file))
                continue;
            writeFile([&] { updatePresetFromFile(file.mId, file.mKeyOrPath, std::max<int64_t>(file.mTime, 0), inHide); });
            next();
        }
        for (const QueuedFile& file : added)
        {
            if (stopped)
                break;
            if (!unchanged(file))
                continue;
            writeFile([&] { addPresetFromFile(file.mId, file.mKeyOrPath, std::max<int64_t>(file.mTime, 0), false, inHide); });
            next();
        }
        if (transaction)
            transaction->Commit();
    }

    if (!changed.empty() || !added.empty())
    {
        IncrementUpdateCounter();
        mUpdateResultsPending = true;
    }
    const double elapsed =
        std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    NLOG("timing", kLogDebug, "processPresetsFiles ", inFolder, " : ", elapsed, " ms");
}

void PresetBrowserController::IncrementUpdateCounter()
{
    Database& database = GetConnection();
    std::string value;
    uint64_t timestamp = 0;
    if (ReadStatusRow(database, kStatusCounter, value, timestamp) == 0)
    {
        uint64_t counter = 0;
        if (!value.empty() && ParseUnsigned(value, counter))
            value = std::to_string(counter + 1);
        else
            value = "0";
        WriteStatusRow(database, kStatusCounter, value);
    }
    if (!mAbortUpdate)
        database.Checkpoint(0);
}

// ---- Timers ----

void PresetBrowserController::timerCallback(int inTimerId)
{
    try
    {
        switch (inTimerId)
        {
        case 0:
            if (mUpdateTask.valid())
            {
                if (mUpdateTask.wait_for(std::chrono::milliseconds(1)) == std::future_status::ready)
                {
                    try
                    {
                        mUpdateTask.get();
                    }
                    catch (const std::exception& exception)
                    {
                        NLOG(kDatabaseCategory, kLogError, "The preset database update failed: ", exception.what());
                    }
                    mUpdateConnection.reset();
                    UpdateSmartFilledControllers(false);
                    filterResultList(true, true);
                    mUpdateResultsPending = false;
                    WakeUpdatePause();
                    StartStatusPoll();
                    ReleaseDatabaseMemory();
                    return;
                }
            }
            if (mUpdateResultsPending)
            {
                UpdateSmartFilledControllers(false);
                mUpdateResultsPending = false;
                WakeUpdatePause();
                filterResultList(true, true);
                return;
            }
            if (!mUpdateTask.valid())
            {
                // Parked first: a change while the rows are read wakes it again.
                if (mStatusWatch)
                    mTimers[0]->Park();
                PollUpdateStatus();
            }
            return;
        case 1:
        {
            // The row the hardware knob stopped on is loaded.
            mTimers[1]->Stop();
            const int32_t row = mModel.mPendingRow;
            mModel.mPendingRow = -1;
            if (row >= 0)
                SelectRow(row);
            return;
        }
        case 2:
            // Started by the update's last step on its own thread: the task may not have returned
            // yet, and the next tick tries again.
            if (IsOwnUpdateRunning())
                return;
            mTimers[2]->Stop();
            InitPlaylistAndProjects();
            ReleaseDatabaseMemory();
            return;
        default:
            return;
        }
    }
    catch (const std::exception& exception)
    {
        NLOG(kDatabaseCategory, kLogError, "Preset browser timer ", inTimerId, " failed: ", exception.what());
    }
}

void PresetBrowserController::PollUpdateStatus()
{
    Database& database = mModel.GetDatabase();
    std::string counter;
    uint64_t timestamp = 0;
    const bool counterRead = ReadStatusRow(database, kStatusCounter, counter, timestamp) == 0;
    bool counterChanged = counterRead && counter != mLastUpdateCounter;
    // An edit in another process (a favourite, a rename, a save or a deletion) commits without the
    // counter: the data version tells it, and the browser's columns in memory are read again.
    std::string dataVersion;
    const bool versionRead = database.QueryText("PRAGMA data_version", dataVersion) == 0 && !dataVersion.empty();
    // The first poll cannot tell what came between the columns' first read and itself.
    const bool rowsChangedElsewhere = versionRead && dataVersion != mLastDataVersion;
    if (versionRead)
        mLastDataVersion = dataVersion;
    if (rowsChangedElsewhere)
        if (PresetSearchIndex* index = database.GetSearchIndex())
            index->MarkAllChanged();
    bool otherEnded = false;
    if (mWaitingForOtherUpdate)
    {
        std::string update;
        uint64_t claimed = 0;
        const bool claimRead = ReadStatusRow(database, kStatusUpdate, update, claimed) == 0;
        otherEnded = claimRead && update == "0";
        // Stopped before its end, it left files out: this instance updates in its place.
        if (claimRead && update == kUpdateStopped)
        {
            NLOG(kDatabaseCategory, kLogNotice, "The preset database update of another instance stopped before its "
                                                 "end; taking it over");
            StartDatabaseUpdate(true);
            return;
        }
        // An owner that died never ends its claim: once the claim is older than its lifetime this
        // instance takes the update over (on its task, as at start).
        const uint64_t now = GetClaimTime();
        const uint64_t age = now > claimed ? now - claimed : claimed - now;
        if (claimRead && !otherEnded && age > kClaimLifetimeSeconds)
        {
            NLOG(kDatabaseCategory, kLogWarning, "The preset database update of another instance outlived its claim; "
                                                  "taking it over");
            StartDatabaseUpdate(true);
            return;
        }
    }

    std::vector<std::string> names;
    database.execute("SELECT DISTINCT name FROM Instruments WHERE category_id IS NULL", {}, &AppendRowTexts, &names);
    if (!names.empty())
    {
        NLOG(kDatabaseCategory, kLogWarning, "Categories invalid, refresh instrument id on database.");
        try
        {
            mModel.AddInstruments(names, false);
        }
        catch (const std::exception& exception)
        {
            NLOG(kDatabaseCategory, kLogError, "Instruments not repaired: ", exception.what());
        }
        counterChanged = true;
    }

    std::vector<std::string> paths;
    database.execute("SELECT DISTINCT pi.file_path FROM Preset_Id pi INNER JOIN Instruments i ON i.key_id = "
                     "pi.instrument_key INNER JOIN Variations v ON v.key_id = pi.instrument_variation_key_id WHERE "
                     "v.name == 'Undefined' OR v.name == 'Dual' OR v.name == 'Split' OR v.name == 'Multi'",
                     {}, &AppendRowTexts, &paths);
    // A file that cannot be read keeps its row as it is; it does not make the lists refresh at every poll.
    bool repaired = false;
    for (const std::string& path : paths)
    {
        NLOG(kDatabaseCategory, kLogWarning, path, " with variations invalid : update on database.");
        repaired = FixPresetVariation(path) || repaired;
    }

    if (!repaired && !counterChanged && !otherEnded)
        return;
    mLastUpdateCounter = counterRead ? counter : std::string();
    // Another instance (maybe in another process) changed preset rows: the browser's columns in
    // memory are read again.
    if (counterChanged)
        if (PresetSearchIndex* index = database.GetSearchIndex())
            index->MarkAllChanged();
    PopulateAllVariations();
    UpdateSmartFilledControllers(false);
    if (otherEnded)
    {
        mWaitingForOtherUpdate = false;
        filterResultList(true, true);
        InitPlaylistAndProjects();
    }
}

} // namespace Norvane::JuceNorvaneLib
