#pragma once

#include "Preset/PresetImportExport.h"
#include "SoundDesignManager/ValidationResults.h"

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace Norvane::JuceNorvaneLib {

class IPresetManager;
class PresetBrowserController;
struct FileToExport;

namespace SoundDesignManager {

// Title-casing of a name or pack name: every word that is neither a small word nor digit-led gets
// its first letter (or the one after an opening parenthesis) in upper case.
std::string TitleCase(const std::string& inText);
// Whether every such word begins with a capital letter "A" to "Z".
bool IsTitleCased(const std::string& inText);
// "AAA -> Aaa": in each word (split at blanks and underscores) the capitals after the first become
// lower case; other characters stay.
std::string CapitalizeName(const std::string& inName);
// The name with the affix added at, or removed from, its start (prefix) or end; an affix that is not
// at that end of the name leaves it unchanged.
std::string ApplyAffix(const std::string& inName, bool inPrefix, bool inAdd, const std::string& inAffix);
// The whole text reads as one float (no leading blank, nothing after it).
bool IsNumber(const std::string& inText);

// A view of the sound design window that refreshes when the controller tells it to. The tab index
// says which page is on show (0 "Validation", 1 "Featured", 2 "Utilities", 3 "Export").
class ObserverSoundDesigner
{
public:
    virtual ~ObserverSoundDesigner() = default;
    virtual void Update(int& ioTabIndex) = 0;
};

// The model of the sound design window: the pack being worked on (the browser's pack filter),
// the findings of the last validation, the status line and the progress of the running job.
//
// Threads: everything runs on the message thread except the jobs, one at a time on a worker
// thread of their own. A job never touches the browser controller, its database connection, the
// preset manager or a view: what it needs is copied on the message thread before it starts (a
// PackInput), and its results reach the views through the end-of-task notification, which the
// status bar's timer delivers on the message thread. Every job tests IsCancelRequested between
// its items, so that closing the window (which cancels and joins) waits at most for one item.
class SoundDesignController
{
public:
    enum TaskState : int
    {
        kIdle = 0,
        kCancelRequested = 1,
        kRunning = 2,
        kFinished = 3,
    };
    enum MessageKind : int
    {
        kError = 0,
        kSuccess = 1,
        kNotice = 2,
    };
    static constexpr const char* kBusyMessage = "A task is running. Wait or cancel it";
    static constexpr const char* kResultListName = "Result List";
    static constexpr const char* kNoBrowserMessage = "The preset Browser Controller hasn't been created yet";

    // What a job over the pack works on, copied on the message thread: the pack's name and, for
    // each preset, its identity as the database lists it and its file.
    struct PackInput
    {
        std::string mPackName;
        std::vector<PresetDataId> mIds;
        std::vector<std::string> mPaths;
        // Copied for the jobs that need them: the presets folder and the export folder.
        std::string mPresetsFolder;
        std::string mExportPath;
        // The pack archive only: each preset's sample files (read on the message thread), by index.
        std::vector<std::vector<FileToExport>> mFiles;
        bool mTwoPartPack = false;
    };
    // Comparison codes of the parameter search.
    enum Comparison : int
    {
        kEqual = 0,
        kLessOrEqual = 1,
        kGreaterOrEqual = 2,
        kLess = 3,
        kGreater = 4,
        kNotEqual = 5,
    };

    explicit SoundDesignController(IPresetManager* inPresetManager);
    // Requests cancellation and joins the worker: a running job stops at its next item.
    ~SoundDesignController();

    SoundDesignController(const SoundDesignController&) = delete;
    SoundDesignController& operator=(const SoundDesignController&) = delete;

    IPresetManager* GetPresetManager() const { return mPresetManager; }
    int32_t GetInstrumentIndex() const { return mInstrumentIndex; }

    // ---- Observers (message thread) ----
    void AddObserver(ObserverSoundDesigner* inObserver) { mObservers.push_back(inObserver); }
    void RemoveObserver(ObserverSoundDesigner* inObserver)
    {
        mObservers.erase(std::remove(mObservers.begin(), mObservers.end(), inObserver), mObservers.end());
    }
    void NotifyObservers();
    int GetTabIndex() const { return mTabIndex; }
    void SetTabIndex(int inIndex) { mTabIndex = inIndex; }

    // ---- Jobs ----
    // Idle: starts the job on a new worker (the previous one joined first) and answers true.
    // Running: the busy message, false. Cancel requested or finished: dropped silently, false.
    bool RunTask(std::function<void()> inJob);
    // The "CANCEL" button: a running job is asked to stop.
    void RequestCancel();
    bool IsCancelRequested() const { return mTaskState.load() == kCancelRequested; }
    int GetTaskState() const { return mTaskState.load(); }
    // The status bar's timer: a finished job is acknowledged (observers notified, state idle);
    // true when it was.
    bool AcknowledgeFinishedTask();
    double GetProgress() const { return mProgress.load(); }

    // ---- Status line (any thread) ----
    void SetStatus(const std::string& inMessage, int inKind);
    std::pair<std::string, int> GetStatus() const;

    // ---- The pack (message thread) ----
    std::string GetSelectedPackName();
    bool LoadPack(const std::string& inName);
    std::vector<PresetDataId> GetPackPresets();
    // The pack's name, identities and files, for a job.
    PackInput CopyPackInput();
    void CheckPackInstrument();
    bool IsSameInstrument() const { return mSameInstrument; }
    bool IsTwoPartPack() const { return mTwoPartPack; }
    std::string GetExportPath();

    // ---- Jobs over the pack ----
    // Message thread: copies the pack and runs ValidatePack, or SelectPackPresets, as a job.
    bool StartValidation();
    bool StartSelection();
    // Worker: the validation of every preset of the input (header, metadata and instrument rules).
    void ValidatePack(const PackInput& inInput);
    // Worker: the pack's presets become the selection.
    void SelectPackPresets(const PackInput& inInput);
    std::vector<PresetDataId> GetSelection() const;

    // ---- Batch edits, parameter jobs and exports ----
    // Message thread: the widget values are taken here, the pack copied, and the job started; false
    // when it was refused (busy, or an input that cannot work, with the status saying why).
    bool StartAffix(bool inPrefix, bool inAdd, const std::string& inAffix);
    bool StartCapitalize();
    // By key the first row of that key; by row that very row (two rows may share a key).
    bool StartSetInstrument(const std::string& inInstrumentKey);
    bool StartSetInstrument(int32_t inInstrumentIndex);
    bool StartFindByParameter(int inSlot, const std::string& inName, int inComparison, float inValue);
    bool StartSetParameter(int inSlot, const std::string& inName, const std::string& inValue);
    bool StartExportArchive();
    bool StartExportCsv();
    bool StartExportComments();
    // Worker: the jobs themselves. Preset files are written from the worker (each new file before
    // the old one goes); the database rows and the browser's result list follow on the message
    // thread (RunPostedWork).
    void SetAffix(const PackInput& inInput, bool inPrefix, bool inAdd, const std::string& inAffix);
    void CapitalizeNames(const PackInput& inInput);
    void SetInstrumentId(const PackInput& inInput, int32_t inInstrumentIndex);
    void FindPresetsByParameter(const PackInput& inInput, int inSlot, const std::string& inName, int inComparison,
                                float inValue);
    void SetParameterInAllPresets(const PackInput& inInput, int inSlot, const std::string& inName,
                                  const std::string& inValue);
    void ExportPackArchive(const PackInput& inInput);
    void ExportCsv(const PackInput& inInput);
    void ExportComments(const PackInput& inInput);
    // The export folder chosen by the user: stored as the preference, and the status says so.
    void SetExportPath(const std::string& inPath);
    // The pack's name as the file names of the exports use it ("Result List" when none is chosen).
    static std::string PackFileName(const std::string& inPackName);
    // The parameter's key in a preset: "_Slot" n "_" name for a two-part pack.
    static std::string ParameterKey(bool inTwoPartPack, int inSlot, const std::string& inName);
    // Runs, on the message thread, what the finished job left for it. AcknowledgeFinishedTask and
    // the destructor (after the join) call it.
    void RunPostedWork();

    // ---- Findings ----
    // Copies taken under the results mutex.
    ValidationResults GetErrors() const;
    ValidationResults GetWarnings() const;

    // ---- Fixes (message thread) ----
    // Corrects the record's preset for its kind and saves it. True when the fix made the preset
    // right and its save succeeded; false otherwise (the finding and the file then stay).
    bool FixPreset(PresetToValidate& ioRecord, bool inReport);
    // Saves the record's preset (the new file first, through a temporary file and a rename), then
    // removes the old file when it is another one, and hands the fix to the findings. False when
    // the save failed: nothing else changes then. When the fix renamed the pack the window works on
    // (inOldPack is the preset's pack before the fix), the window's pack becomes the new name.
    bool SaveFixedPreset(PresetToValidate& ioRecord, bool inReport, const std::string& inOldPack = std::string());

private:
    PresetBrowserController& Browser() const;
    void RunJob(const std::function<void()>& inJob);
    std::string SavedFilePath(const PresetDataId& inId) const;
    // A job's cancel test between two items: when cancelled, the progress is full and the status
    // says so; true then.
    bool StopIfCancelled(const char* inMessage);
    // The worker leaves work for the message thread.
    void Post(std::function<void()> inWork);
    // Message thread: the pack for a job over all instruments' presets of the pack (the exports'
    // catalogue), or over the pack as the other jobs see it.
    PackInput CopyCatalogueInput();
    // Worker: reads, edits and rewrites every preset of the input; the database follows.
    void RewritePresets(const PackInput& inInput, bool inCancellable,
                        const std::function<bool(PresetData&, std::string&)>& inEdit,
                        const std::function<void(const PresetData&)>& inOnRewritten);

    IPresetManager* mPresetManager; // not owned
    int32_t mInstrumentIndex = 0;
    std::vector<ObserverSoundDesigner*> mObservers;
    bool mSameInstrument = false;
    bool mTwoPartPack = false;
    ValidationResults mErrors;
    ValidationResults mWarnings;
    std::vector<PresetDataId> mSelection;
    std::string mMessage;
    int mMessageKind = kError;
    std::thread mWorker;
    mutable std::mutex mMutex;       // the findings and the selection
    mutable std::mutex mStatusMutex; // the message and its kind
    std::atomic<int> mTaskState{kIdle};
    std::atomic<double> mProgress{0.0};
    std::string mExportPath;
    int mTabIndex = 0;
    std::vector<std::function<void()>> mPosted; // under mMutex
};

} // namespace SoundDesignManager
} // namespace Norvane::JuceNorvaneLib
