/*
 * Runs the long jobs of the sound-design window over a pack of presets and repairs single findings
 * in the preset files. A job works on a copy of the pack's ids and paths taken before its thread
 * starts. It reports through a status guarded by mStatusMutex and through results guarded by
 * mMutex. mTaskState goes from idle to running to finished, perhaps by way of a cancel request,
 * and a new job can start only after AcknowledgeFinishedTask has put it back to idle. Fixes run on
 * the caller's thread: FixPreset edits the record, then SaveFixedPreset writes the file, updates
 * the findings and refreshes the browser.
 */
#include "SoundDesignManager/SoundDesignController.h"

#include "Preset/IPresetManager.h"
#include "Preset/PresetFile.h"
#include "PresetBrowser/BrowserSharedPieces.h"
#include "PresetBrowser/PresetBrowserController.h"
#include "SoundDesignManager/RuleSets.h"

#include "CLog.h"
#include "Resources.h"
#include "FileTools.h"
#include "Params/InstrumentIds.h"

#include <juce_events/juce_events.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <stdexcept>

namespace Norvane::JuceNorvaneLib::SoundDesignManager {

namespace fs = std::filesystem;
namespace InstrumentIds = Norvane::WrapperLib::InstrumentIds;

namespace {

const char* const kLogCategory = "sounddesign";

// Works byte by byte. The lambda takes an unsigned char because std::tolower is undefined for
// negative values, which a plain char can hold for bytes above 127.
std::string Lower(std::string inText)
{
    std::transform(inText.begin(), inText.end(), inText.begin(),
                   [](unsigned char inCharacter) { return static_cast<char>(std::tolower(inCharacter)); });
    return inText;
}

// Asks for the message manager without creating one, so a call before JUCE is set up or after it
// is torn down answers false.
bool IsOnMessageThread()
{
    juce::MessageManager* manager = juce::MessageManager::getInstanceWithoutCreating();
    return manager && manager->isThisTheMessageThread();
}

// Compares two paths after resolving links and dot segments. weakly_canonical accepts a path whose
// last parts don't exist yet, which a file about to be saved needs. If either path can't be
// resolved, the plain texts are compared instead.
bool IsSamePath(const std::string& inA, const std::string& inB)
{
    std::error_code error;
    const fs::path a = fs::weakly_canonical(fs::u8path(inA), error);
    if (error)
        return inA == inB;
    const fs::path b = fs::weakly_canonical(fs::u8path(inB), error);
    if (error)
        return inA == inB;
    return a == b;
}

// The search goes on behind the inserted text, so an inTo that contains inFrom can't loop forever.
// A match that only arises from a replacement is not taken up: "(  A" with "( " replaced by "("
// becomes "( A". inFrom must not be empty, as an empty text is found at every position.
std::string ReplaceAll(std::string inText, const std::string& inFrom, const std::string& inTo)
{
    for (size_t at = inText.find(inFrom); at != std::string::npos; at = inText.find(inFrom, at + inTo.size()))
        inText.replace(at, inFrom.size(), inTo);
    return inText;
}

// Cuts at each single space, so "Big  Pad" gives "Big", "" and "Pad". Joining the pieces with one
// space restores the exact spacing, which TitleCase relies on. An empty text gives one empty
// piece.
std::vector<std::string> SplitKeepingEmpty(const std::string& inText)
{
    std::vector<std::string> words;
    size_t start = 0;
    for (;;)
    {
        const size_t end = inText.find(' ', start);
        words.push_back(inText.substr(start, end == std::string::npos ? std::string::npos : end - start));
        if (end == std::string::npos)
            return words;
        start = end + 1;
    }
}

// Decides which words the casing rule applies to; TitleCase and IsTitleCased share it so that both
// skip the same words. The empty test comes first because the digit test reads the first
// character.
bool IsTitleCandidate(const std::string& inWord)
{
    return !inWord.empty() && !SmallWords().count(inWord) && !(inWord[0] >= '0' && inWord[0] <= '9');
}

char Upper(char inCharacter)
{
    return static_cast<char>(std::toupper(static_cast<unsigned char>(inCharacter)));
}

} // namespace

// Title-casing: every word that is neither a small word nor digit-led gets its first letter (or
// the one after an opening parenthesis) in upper case; empty pieces stay where they are.
std::string TitleCase(const std::string& inText)
{
    std::vector<std::string> words = SplitKeepingEmpty(inText);
    bool changed = false;
    for (std::string& word : words)
    {
        if (!IsTitleCandidate(word))
            continue;
        // A lone "(" has no second character and takes the other branch, where the upper-casing
        // leaves it as it is.
        if (word[0] == '(' && word.size() > 1)
            word[1] = Upper(word[1]);
        else
            word[0] = Upper(word[0]);
        changed = true;
    }
    // Without a single candidate word the text goes back as it came, with no rejoining.
    if (!changed)
        return inText;
    std::string joined;
    for (size_t i = 0; i < words.size(); ++i)
        joined += (i ? " " : "") + words[i];
    return joined;
}

// Only the plain letters A to Z count as capitals. A text without candidate words, such as an
// empty one, passes.
bool IsTitleCased(const std::string& inText)
{
    for (const std::string& word : SplitKeepingEmpty(inText))
        if (IsTitleCandidate(word) && !(word[0] >= 'A' && word[0] <= 'Z'))
            return false;
    return true;
}

// The manager may be null: both result sets then start with an empty folder, and the calls that
// need the browser throw later, in Browser().
SoundDesignController::SoundDesignController(IPresetManager* inPresetManager)
    : mPresetManager(inPresetManager),
      mInstrumentIndex(static_cast<int32_t>(InstrumentIds::GetCurrentInstrumentIndex())),
      mErrors(inPresetManager ? inPresetManager->GetPresetsFolder() : std::string()),
      mWarnings(inPresetManager ? inPresetManager->GetPresetsFolder() : std::string())
{
    // Called for its effect on mExportPath. When no export folder is stored, it also leaves an
    // error status behind.
    GetExportPath();
}

// The worker uses this object, so it has to be joined before the members go. The cancel state is
// stored whatever the state was; a running job sees it at its next StopIfCancelled, so the wait
// lasts at most until the current step ends.
SoundDesignController::~SoundDesignController()
{
    mTaskState.store(kCancelRequested);
    if (mWorker.joinable())
        mWorker.join();
    // What the stopped job has written to disk reaches the database too.
    try
    {
        RunPostedWork();
    }
    catch (const std::exception& e)
    {
        // An exception leaving a destructor would end the program, so it stops at the log.
        NLOG(kLogCategory, kLogError, "The end of a sound design task failed: ", e.what());
    }
}

// Observers run on the thread of the caller. The jobs here therefore only set the status, and
// AcknowledgeFinishedTask makes this call once they have ended.
void SoundDesignController::NotifyObservers()
{
    for (ObserverSoundDesigner* observer : mObservers)
        observer->Update(mTabIndex);
}

// Starts inJob on the worker thread and returns true, or returns false without running it. A
// running task is reported as busy. A cancelled task that hasn't ended, or a finished one not yet
// acknowledged, is refused without a message.
bool SoundDesignController::RunTask(std::function<void()> inJob)
{
    const int state = mTaskState.load();
    if (state == kRunning)
    {
        SetStatus(kBusyMessage, kNotice);
        NotifyObservers();
        return false;
    }
    if (state != kIdle)
        return false;
    // The thread of the previous task has done its work but is still joinable, and assigning a new
    // thread to a joinable one would call std::terminate.
    if (mWorker.joinable())
        mWorker.join();
    mProgress.store(0.0);
    // Set before the thread starts: a very short job could otherwise store kFinished first and
    // have it overwritten by kRunning, and the task would never be acknowledged.
    mTaskState.store(kRunning);
    NotifyObservers();
    mWorker = std::thread([this, job = std::move(inJob)] { RunJob(job); });
    return true;
}

// The body of the worker thread. Nothing may escape it, as an exception leaving a thread ends the
// program, so a failure becomes a log entry and a status.
void SoundDesignController::RunJob(const std::function<void()>& inJob)
{
    try
    {
        inJob();
    }
    catch (const std::exception& e)
    {
        NLOG(kLogCategory, kLogError, "A sound design task failed: ", e.what());
        SetStatus(std::string("Task failed: ") + e.what(), kError);
    }
    catch (...)
    {
        NLOG(kLogCategory, kLogError, "A sound design task failed");
        SetStatus("Task failed", kError);
    }
    // Reached after success, failure and cancel alike, and it replaces a pending cancel request.
    // It must stay last, because from here on the task can be acknowledged and another one
    // started.
    mTaskState.store(kFinished);
}

// Changes the state only if a task is running. A plain store could turn a finished or idle state
// into a cancel request that no job would ever clear.
void SoundDesignController::RequestCancel()
{
    int running = kRunning;
    mTaskState.compare_exchange_strong(running, kCancelRequested);
}

// Has to be called again and again, for instance from a timer, until it returns true, which it
// does once for each finished task. It runs the posted work on the caller's thread.
bool SoundDesignController::AcknowledgeFinishedTask()
{
    if (mTaskState.load() != kFinished)
        return false;
    try
    {
        RunPostedWork();
    }
    catch (const std::exception& e)
    {
        NLOG(kLogCategory, kLogError, "The end of a sound design task failed: ", e.what());
        SetStatus(std::string("Task failed: ") + e.what(), kError);
    }
    // Observers are told while the state is still kFinished, so a task they try to start from
    // Update is refused. The catch above makes sure that a failure of the posted work doesn't keep
    // the state from reaching kIdle.
    NotifyObservers();
    mTaskState.store(kIdle);
    return true;
}

void SoundDesignController::SetStatus(const std::string& inMessage, int inKind)
{
    std::lock_guard<std::mutex> lock(mStatusMutex);
    mMessage = inMessage;
    mMessageKind = inKind;
}

// Copies both values under one lock, so the kind belongs to the message it comes with.
std::pair<std::string, int> SoundDesignController::GetStatus() const
{
    std::lock_guard<std::mutex> lock(mStatusMutex);
    return {mMessage, mMessageKind};
}

// The one way to the browser here. It throws instead of returning null, so callers need no check
// of their own but must expect the exception.
PresetBrowserController& SoundDesignController::Browser() const
{
    if (!mPresetManager || !mPresetManager->HasPresetBrowserController())
        throw std::runtime_error(kNoBrowserMessage);
    return mPresetManager->GetPresetBrowserController();
}

// ---- The pack ----

std::string SoundDesignController::GetSelectedPackName()
{
    // Several packs may be selected; the first in the order of the set is taken. An empty result
    // stands for the whole result list.
    const std::set<std::string>& names = Browser().GetPacksController().GetSelectedNames();
    return names.empty() ? std::string() : *names.begin();
}

// Selects the pack first, since GetPackPresets reads the selection back from the browser. An empty
// name clears the selection, and the result list is then used. Returns false if that leaves no
// presets.
bool SoundDesignController::LoadPack(const std::string& inName)
{
    SetStatus("Loading Pack " + inName, kSuccess);
    PresetBrowserController& browser = Browser();
    browser.GetPacksController().SetSelectedNames(inName.empty() ? std::vector<std::string>{}
                                                                 : std::vector<std::string>{inName},
                                                  false);
    const std::vector<PresetDataId> presets = GetPackPresets();
    bool loaded = false;
    if (presets.empty())
        SetStatus("No Preset in bank " + (inName.empty() ? std::string(kResultListName) : inName), kError);
    else
    {
        browser.filterResultList(true, true);
        SetStatus("Selected Pack " + inName, kSuccess);
        loaded = true;
    }
    NotifyObservers();
    return loaded;
}

std::vector<PresetDataId> SoundDesignController::GetPackPresets()
{
    return CopyPackInput().mIds;
}

// Collects ids and paths as two lists of equal length, where the same position means the same
// preset. An empty input is not an error to the caller, but it does set the error status.
SoundDesignController::PackInput SoundDesignController::CopyPackInput()
{
    PresetBrowserController& browser = Browser();
    PackInput input;
    input.mPackName = GetSelectedPackName();
    if (!input.mPackName.empty())
    {
        // An instrument index of 1 queries the presets of every instrument; any other index
        // queries only its own.
        const int32_t instrument = mInstrumentIndex == 1 ? kAnyInstrumentKey : mInstrumentIndex;
        input.mIds = browser.QueryPresets(kAnyMode, input.mPackName, kAnyFactory, std::string(), instrument);
        // Sorts without regard to case. Being stable, it keeps the query order of names that
        // differ only in case, so the positions used in the findings follow from the query alone.
        // The paths are collected afterwards to match.
        std::stable_sort(input.mIds.begin(), input.mIds.end(), [](const PresetDataId& inA, const PresetDataId& inB) {
            return Lower(inA.mName) < Lower(inB.mName);
        });
        for (const PresetDataId& id : input.mIds)
            input.mPaths.push_back(browser.GetPresetFilePath(id));
    }
    else
    {
        for (const PresetRow& row : browser.GetResultRows())
        {
            input.mIds.push_back(row.mId);
            input.mPaths.push_back(row.mPath);
        }
    }
    if (input.mIds.empty())
    {
        SetStatus("No Preset in bank " + (input.mPackName.empty() ? std::string(kResultListName) : input.mPackName),
                  kError);
        // Off the message thread only the status is set, as observers must not be called from
        // there.
        if (IsOnMessageThread())
            NotifyObservers();
    }
    return input;
}

// Reads the files themselves and compares each with the first one. The first mismatch settles
// mSameInstrument as false and ends the reading. An empty pack counts as uniform and leaves
// mTwoPartPack as it was.
void SoundDesignController::CheckPackInstrument()
{
    const PackInput input = CopyPackInput();
    if (input.mPaths.empty())
    {
        mSameInstrument = true;
        return;
    }
    const auto isTwoPart = [](const PresetDataId& inId) {
        return inId.mMode == 1 && inId.mInstrumentIndex == 1 && inId.mInstrumentPart1 != 0 && inId.mInstrumentPart2 != 0;
    };
    PresetData first;
    PresetData::ReadPresetFile(input.mPaths.front(), first, false, false);
    const int32_t instrument = first.mId.mInstrumentIndex;
    const bool firstTwoPart = isTwoPart(first.mId);
    // The parts stay 0 when the first preset isn't a two-part one. A two-part preset has no zero
    // part, so any that follows a plain first preset is a mismatch. With parts 3 and 5 first, a
    // later 3 and 6 is one too.
    const int32_t part1 = firstTwoPart ? first.mId.mInstrumentPart1 : 0;
    const int32_t part2 = firstTwoPart ? first.mId.mInstrumentPart2 : 0;
    for (const std::string& path : input.mPaths)
    {
        PresetData preset;
        PresetData::ReadPresetFile(path, preset, false, false);
        if (isTwoPart(preset.mId))
        {
            if (preset.mId.mInstrumentIndex != instrument || preset.mId.mInstrumentPart1 != part1 ||
                preset.mId.mInstrumentPart2 != part2)
            {
                mTwoPartPack = false;
                mSameInstrument = false;
                return;
            }
            mTwoPartPack = true;
        }
        else
        {
            mTwoPartPack = false;
            if (preset.mId.mInstrumentIndex != instrument)
            {
                mSameInstrument = false;
                return;
            }
        }
    }
    mSameInstrument = true;
}

// Reads the stored setting anew at each call and keeps the result in mExportPath. Without a
// setting it falls back to the user folder, and to the desktop if that gives no path.
std::string SoundDesignController::GetExportPath()
{
    std::string path;
    if (mPresetManager && mPresetManager->GetGuiString(kSoundDesignExportFolderKey, path))
        mExportPath = path;
    else
    {
        // Exports go under the user folder unless the user chose another folder.
        path = Norvane::Resources::GetInstance()->MakeUserFolder("Exports");
        if (path.empty())
            GetKnownFolderPath(KnownFolder::Desktop, path);
        SetStatus("Can't set export path ! " + path + " by default", kError);
        mExportPath = path;
    }
    return mExportPath;
}

// ---- Jobs over the pack ----

bool SoundDesignController::StopIfCancelled(const char* inMessage)
{
    if (!IsCancelRequested())
        return false;
    mProgress.store(1.0);
    SetStatus(inMessage, kNotice);
    return true;
}

// The input is copied here, on the caller's thread, so the job needs neither the browser nor its
// selection, both of which may change while it runs.
bool SoundDesignController::StartValidation()
{
    PackInput input = CopyPackInput();
    return RunTask([this, input = std::move(input)] { ValidatePack(input); });
}

bool SoundDesignController::StartSelection()
{
    PackInput input = CopyPackInput();
    return RunTask([this, input = std::move(input)] { SelectPackPresets(input); });
}

// Checks the presets in order and collects findings in mErrors and mWarnings. A preset that can't
// be read ends the whole run after its finding is recorded, while a too new format is only noted
// and the other checks go on.
void SoundDesignController::ValidatePack(const PackInput& inInput)
{
    {
        std::lock_guard<std::mutex> lock(mMutex);
        mErrors.Clear();
        mWarnings.Clear();
    }
    // The conditional makes a new string in either case, and binding it to the reference keeps it
    // alive to the end of the method.
    const std::string& pack = inInput.mPackName.empty() ? std::string(kResultListName) : inInput.mPackName;
    const size_t count = inInput.mPaths.size();
    SetStatus("Validating Pack " + pack, kNotice);
    bool modified = false;
    for (size_t i = 0; i < count; ++i)
    {
        if (StopIfCancelled("Validation cancelled"))
            return;
        // Held for one preset at a time, so GetErrors and GetWarnings get their turn between
        // presets and never see a half-checked one. SetStatus takes mStatusMutex inside it; taking
        // the two in the opposite order elsewhere could deadlock.
        std::lock_guard<std::mutex> lock(mMutex);
        const std::string& path = inInput.mPaths[i];
        const int32_t index = static_cast<int32_t>(i);
        PresetData preset;
        // Named by its file, as the browser lists it: a copy still carrying another preset's name
        // in its data would send a fix of its findings to that preset's file.
        const bool read = !path.empty() && PresetData::ReadPresetFile(path, preset, true, false);
        if (!read)
        {
            // What the database knows of the preset names it in the finding.
            if (i < inInput.mIds.size())
                preset.mId = inInput.mIds[i];
            const std::string label = GetPresetLabel(preset.mId);
            mErrors.AddResult(ResultKind::kUnreadable, label, preset, index);
            SetStatus("Can't read " + label, kError);
            return;
        }
        const std::string label = GetPresetLabel(preset.mId);
        if (mErrors.ReadPresetVersion(path, index) > 7)
            mErrors.AddResult(ResultKind::kNewerFormat,
                              label + ". This file will not be readbale into released NS6 TB3 version. You should "
                                      "convert the bank by calling Export To NS6 Format from the menu and then "
                                      "revalidate your pack",
                              preset, index);
        const int32_t instrument = preset.mId.mInstrumentIndex;
        CheckPresetMetadata(mErrors, mWarnings, preset, GetAllowedTypes(instrument), GetAllowedStyles(instrument),
                            {inInput.mPackName}, index);
        RunInstrumentRuleSets(mErrors, mWarnings, preset, index, modified);
        // The loop fills three quarters of the bar: with 3 presets each adds 0.25, up to 0.75, and
        // the end sets 1.0.
        mProgress.store(mProgress.load() + 0.75 / static_cast<double>(count));
    }
    mProgress.store(1.0);
    bool valid = false;
    {
        std::lock_guard<std::mutex> lock(mMutex);
        valid = mErrors.IsEmpty() && mWarnings.IsEmpty();
    }
    if (valid)
        SetStatus(pack + " is valid !", kSuccess);
    else
        SetStatus(pack + " is not valid", kNotice);
}

// Builds the selection one id at a time under the lock, so GetSelection can read it meanwhile. A
// cancel keeps the ids added so far.
void SoundDesignController::SelectPackPresets(const PackInput& inInput)
{
    {
        std::lock_guard<std::mutex> lock(mMutex);
        mSelection.clear();
    }
    const size_t count = inInput.mIds.size();
    for (size_t i = 0; i < count; ++i)
    {
        if (StopIfCancelled("Selection cancelled"))
            return;
        {
            std::lock_guard<std::mutex> lock(mMutex);
            mSelection.push_back(inInput.mIds[i]);
        }
        mProgress.store(mProgress.load() + 0.75 / static_cast<double>(count));
    }
    SetStatus("Selected presets from " + inInput.mPackName, kSuccess);
}

std::vector<PresetDataId> SoundDesignController::GetSelection() const
{
    std::lock_guard<std::mutex> lock(mMutex);
    return mSelection;
}

// Returns a copy made under the lock, which the caller can read at leisure while a validation goes
// on.
ValidationResults SoundDesignController::GetErrors() const
{
    std::lock_guard<std::mutex> lock(mMutex);
    return mErrors;
}

ValidationResults SoundDesignController::GetWarnings() const
{
    std::lock_guard<std::mutex> lock(mMutex);
    return mWarnings;
}

// ---- Fixes ----

std::string SoundDesignController::SavedFilePath(const PresetDataId& inId) const
{
    // The preset manager saves under the instrument's folder, in the factory bank while the
    // sound-design mode is on.
    PresetDataId id = inId;
    // Only the copy gets the flag; the caller's id stays as it is. mPresetManager must be set,
    // which SaveFixedPreset ensures by calling Browser() first.
    id.mIsFactory = mPresetManager->IsSoundDesignMode();
    return mErrors.GetPresetFilePath(id);
}

// Applies the correction for the record's kind, tests the result and saves. The record is edited
// in place, so after a false return it may hold changes that are not on disk. Kinds without a case
// of their own are saved with just the factory flag set.
bool SoundDesignController::FixPreset(PresetToValidate& ioRecord, bool inReport)
{
    PresetDataId& id = ioRecord.mPreset.mId;
    const std::string oldPack = id.mPackName;
    const bool madeFactory = !id.mIsFactory;
    id.mIsFactory = true;
    if (id.mName.empty() || id.mPackName.empty())
        return false;

    bool fixed = true;
    switch (ioRecord.mKind)
    {
    case ResultKind::kCommentCapital:
        // Only a first letter can be raised. The test after it also accepts a digit, and for index
        // 26 a comment starting with ".IN"; a comment starting with another sign stays unfixed.
        if (!id.mComment.empty())
            id.mComment[0] = Upper(id.mComment[0]);
        fixed = !id.mComment.empty() &&
                ((id.mComment[0] >= 'A' && id.mComment[0] <= 'Z') || (id.mComment[0] >= '0' && id.mComment[0] <= '9') ||
                 (id.mInstrumentIndex == 26 && id.mComment.compare(0, 3, ".IN") == 0));
        break;
    case ResultKind::kCommentEnd:
    {
        // "Warm pad  " has its last visible character at 7, is cut from 8 on and becomes "Warm
        // pad.". A comment of blanks only ends up empty and counts as not fixed.
        const size_t last = id.mComment.find_last_not_of(" \t\n\v\f\r");
        id.mComment.erase(last == std::string::npos ? 0 : last + 1);
        // The sentence gets its full stop.
        if (!id.mComment.empty() && id.mComment.back() != '.' && id.mComment.back() != '?' &&
            id.mComment.back() != '!')
            id.mComment.push_back('.');
        fixed = !id.mComment.empty() &&
                (id.mComment.back() == '.' || id.mComment.back() == '?' || id.mComment.back() == '!');
        break;
    }
    case ResultKind::kNameOpenParenthesis:
        id.mName = ReplaceAll(id.mName, "( ", "(");
        fixed = id.mName.find("( ") == std::string::npos;
        break;
    case ResultKind::kNameCloseParenthesis:
        id.mName = ReplaceAll(id.mName, " )", ")");
        fixed = id.mName.find(" )") == std::string::npos;
        break;
    case ResultKind::kNameUnderscore:
        id.mName = ReplaceAll(id.mName, "_", " ");
        fixed = id.mName.find('_') == std::string::npos;
        break;
    case ResultKind::kNameWords:
        id.mName = TitleCase(id.mName);
        fixed = IsTitleCased(id.mName);
        break;
    case ResultKind::kPackUnderscore:
    {
        std::string pack = ReplaceAll(id.mPackName, "_", " ");
        // Underscores at the ends have become spaces and are trimmed: "_My_Pack" turns into " My
        // Pack" and then "My Pack". A name of underscores only becomes empty, which the test
        // refuses.
        const size_t first = pack.find_first_not_of(" \t\n\v\f\r");
        const size_t last = pack.find_last_not_of(" \t\n\v\f\r");
        id.mPackName = first == std::string::npos ? std::string() : pack.substr(first, last - first + 1);
        fixed = !id.mPackName.empty() && id.mPackName.find('_') == std::string::npos;
        break;
    }
    case ResultKind::kFavorite:
        id.mIsFavorite = false;
        break;
    case ResultKind::kFmStyle:
        // The save rewrites the preset's characteristics in the database from its styles.
        id.mStyles.erase(std::remove(id.mStyles.begin(), id.mStyles.end(), "FM"), id.mStyles.end());
        break;
    case ResultKind::kPackWords:
        id.mPackName = TitleCase(id.mPackName);
        fixed = IsTitleCased(id.mPackName);
        break;
    default:
        break;
    }
    if (!fixed)
    {
        NLOG(kLogCategory, kLogWarning, "The finding of kind ", ioRecord.mKind, " about ", ioRecord.mFilePath,
             " could not be fixed");
        return false;
    }
    if (!SaveFixedPreset(ioRecord, inReport, oldPack))
        return false;
    if (madeFactory && ioRecord.mKind != ResultKind::kNotFactory)
    {
        // The save made the preset a factory one: its own finding about that goes too.
        PresetToValidate factory = ioRecord;
        factory.mKind = ResultKind::kNotFactory;
        std::lock_guard<std::mutex> lock(mMutex);
        // The entry of the kind is erased with its last finding, so no empty list stays in the
        // map.
        if (mErrors.RemoveResult(factory) && mErrors.mResults[ResultKind::kNotFactory].empty())
            mErrors.mResults.erase(ResultKind::kNotFactory);
    }
    return true;
}

// Saves the corrected preset, then removes the old file, updates both result sets and refreshes
// the browser, in that order. If the save fails, none of the later steps run. inOldPack is the
// pack name from before the fix.
bool SoundDesignController::SaveFixedPreset(PresetToValidate& ioRecord, bool inReport, const std::string& inOldPack)
{
    PresetBrowserController& browser = Browser();
    // The pack the window works on, before the fix may rename it.
    const std::string selectedPack = GetSelectedPackName();
    const std::string newPath = SavedFilePath(ioRecord.mPreset.mId);
    const std::string& currentPath = ioRecord.mOldFilePath.empty() ? ioRecord.mFilePath : ioRecord.mOldFilePath;
    // The new file is written first (a temporary file renamed over its place): a failed save
    // leaves the old file, its row and the finding as they were. A fix never writes over another
    // preset: a new name that another file already holds is refused.
    bool saved = false;
    std::error_code error;
    // Writing over the preset's own file is allowed, as a changed comment keeps the path.
    // symlink_status doesn't follow links, so a link whose target is gone also counts as taken.
    if (!IsSamePath(currentPath, newPath) && fs::exists(fs::symlink_status(fs::u8path(newPath), error)))
        NLOG(kLogCategory, kLogError, "Not fixed: another preset is already saved as ", newPath);
    else
    {
        try
        {
            saved = mPresetManager->SavePresetFileAndUpdatePresetList(ioRecord.mPreset, 0, true);
        }
        catch (const std::exception& e)
        {
            NLOG(kLogCategory, kLogError, "Could not save the fixed preset ", newPath, ": ", e.what());
        }
    }
    // A factory preset's favourite mark lives beside its file and wins over the file's own: the
    // fix takes it off there as well, or it would come back at the next read.
    if (saved && ioRecord.mKind == ResultKind::kFavorite && ioRecord.mPreset.mId.mIsFactory &&
        !WriteFactoryPresetInfoFile(newPath, ioRecord.mPreset.mId))
    {
        NLOG(kLogCategory, kLogError, "Not fixed: the favourite mark beside ", newPath, " could not be written");
        saved = false;
    }
    if (saved)
    {
        const std::string& oldPath = ioRecord.mOldFilePath;
        if (!oldPath.empty() && !IsSamePath(oldPath, newPath))
        {
            browser.DeletePresetByPath(oldPath);
            const fs::path folder = fs::u8path(oldPath).parent_path();
            // The old folder goes only if the deletion left it empty; one that still holds other
            // presets stays.
            if (fs::is_directory(folder, error) && fs::is_empty(folder, error))
            {
                fs::remove(folder, error);
                if (error)
                    NLOG(kLogCategory, kLogError, "Could not remove the empty folder ", folder.u8string(), ": ",
                         error.message());
            }
        }
        // While the results take in the fix, the record holds the new path here and the former one
        // in mOldFilePath. Only afterwards is mOldFilePath moved on, so that a second fix of this
        // record starts from the file just written.
        ioRecord.mFilePath = newPath;
        {
            std::lock_guard<std::mutex> lock(mMutex);
            mWarnings.OnPresetFixed(ioRecord);
            mErrors.OnPresetFixed(ioRecord);
        }
        ioRecord.mOldFilePath = newPath;
        // A fix that renamed the pack being worked on: the window goes on with the renamed pack
        // (its old name may no longer exist, and no pack chosen means the whole result list).
        const std::string& newPack = ioRecord.mPreset.mId.mPackName;
        if (!inOldPack.empty() && !selectedPack.empty() && selectedPack == inOldPack && newPack != inOldPack)
            browser.GetPacksController().SetSelectedNames({newPack}, false);
        browser.RemoveUnusedEntries(true);
        browser.UpdateSmartFilledControllers(false);
        browser.filterResultList(true, true);
    }
    // Without inReport neither the status nor the observers are touched, and the caller learns the
    // outcome from the return value.
    if (inReport)
    {
        if (saved)
            SetStatus("Fixed " + ioRecord.mPreset.mId.mName, kSuccess);
        else
            SetStatus("Error when trying to fix " + ioRecord.mPreset.mId.mName, kError);
        NotifyObservers();
    }
    return saved;
}

} // namespace Norvane::JuceNorvaneLib::SoundDesignManager
