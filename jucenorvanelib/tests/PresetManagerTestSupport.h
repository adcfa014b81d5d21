/*
 * Stands in for the surroundings of the preset manager, so its loading, saving, import and
 * browsing logic can be tested on values held in memory. TestManager builds a FakeWrapper and
 * hands it to its base class, so a load or save that goes through the wrapper moves values between
 * a preset's float map and mLive. The undo fake's transactions and the manager's preset-change
 * hooks append to one shared list, which lets a test check their relative order. The recorded
 * lists and counters are not reset by any of these classes, so a test that runs several steps
 * clears them itself.
 */
#pragma once

// Fakes around the preset manager: a parameter wrapper over plain values, an undo history that
// records its calls, a browser controller with a database of names, and a recording listener.
#include "Preset/ArchivePaths.h"
#include "Preset/IPresetManager.h"
#include "Preset/PresetImportExport.h"
#include "PresetBrowser/PresetBrowserController.h"

#include <juce_events/juce_events.h>

#include <functional>
#include <map>
#include <set>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

namespace PresetManagerTests {

using namespace Norvane::JuceNorvaneLib;

// Float parameters with a preset name and a part (their single id); slot = id / 60000.
class FakeWrapper : public IPresetParamWrapper
{
public:
    struct Param
    {
        std::string mName;
        int32_t mPart = -1;
        float mDefault = 0.0f;
    };

    explicit FakeWrapper(IPresetManager* inManager) : IPresetParamWrapper(inManager) {}

    // Adding an id a second time replaces its entry and puts its live value back to the new
    // default.
    void Add(uint32_t inId, const std::string& inName, int32_t inPart = -1, float inDefault = 0.0f)
    {
        mParams[inId] = {inName, inPart, inDefault};
        mLive[inId] = inDefault;
    }

    void PrepareForPresetLoad(const PresetData& /*inPreset*/, int32_t /*inSlot*/) override { ++mLoadPreparations; }
    void PrepareForPresetSave(const PresetData& /*inPreset*/, int32_t /*inSlot*/, const void* /*inExtra*/) override
    {
        ++mSavePreparations;
    }
    void ImportParam(const PresetData& inPreset, uint32_t inId) override
    {
        // Throws std::out_of_range for an id that was not added first, so a stray id fails loudly;
        // the other lookups by id do the same.
        const Param& param = mParams.at(inId);
        const auto found = inPreset.mFloatMap.find(param.mName);
        // A parameter the preset does not mention goes to its default instead of keeping its live
        // value: with default 0.25 and live 0.9, a preset without that name leaves 0.25.
        mLive[inId] = found == inPreset.mFloatMap.end() ? param.mDefault : found->second;
        // One entry per import, so a test can check that the manager reports itself as applying
        // during the import and not just around it.
        mImportsWhileApplying.push_back(mPresetManager->IsApplyingPreset());
    }
    // The float map is keyed by name alone, so of two ids sharing a name the one exported last
    // wins.
    void ExportParam(PresetData& ioPreset, uint32_t inId) override { ioPreset.mFloatMap[mParams.at(inId).mName] = mLive[inId]; }
    // The three name getters return different text for one parameter, so a test can tell which was
    // used: "Level0" gives "Level0 shown", "Level0" and "engine.Level0".
    std::string GetParamDisplayName(uint32_t inId) override { return mParams.at(inId).mName + " shown"; }
    std::string GetParamName(uint32_t inId) override { return mParams.at(inId).mName; }
    std::string GetProcessorParamName(uint32_t inId) override { return "engine." + mParams.at(inId).mName; }
    int32_t GetParamSingleId(uint32_t inId) override { return mParams.at(inId).mPart; }
    // Slot 0 returns every parameter, whatever its id. Another slot matches by integer division:
    // 60001 and 119999 belong to slot 1, 120000 to slot 2. The map keeps the ids in ascending
    // order.
    std::vector<uint32_t> GetParamIds(int32_t inSlot) override
    {
        std::vector<uint32_t> ids;
        for (const auto& entry : mParams)
            if (inSlot == 0 || static_cast<int32_t>(entry.first / 60000) == inSlot)
                ids.push_back(entry.first);
        return ids;
    }
    std::string GetVersion(int32_t inInstrumentIndex) override { return "v" + std::to_string(inInstrumentIndex); }

    std::map<uint32_t, Param> mParams;
    std::map<uint32_t, float> mLive;
    std::vector<bool> mImportsWhileApplying;
    int mLoadPreparations = 0;
    int mSavePreparations = 0;
};

// Records the calls the preset core makes; a transaction is open between Begin and End.
class FakeUndoSystem : public IPresetManager::IUndoSystem
{
public:
    void AddLambdaChange(std::function<bool()>, std::function<bool()>, const std::string&) override {}
    bool IsEnabled() const override { return true; }
    void SetEnabled(bool) override {}
    int32_t GetCurrentTransactionIdx() const override { return 0; }
    int32_t GetNbTransactions() const override { return 0; }
    std::string GetTransactionName(int32_t) const override { return {}; }
    void Undo() override {}
    bool CanUndo() const override { return false; }
    void Redo() override {}
    bool CanRedo() const override { return false; }
    bool IsBusy() const override { return false; }
    void Clear() override {}
    void GoToTransaction(int32_t) override {}
    void BeginTransaction(const std::string& inName, bool inReverseUndo) override
    {
        // A transaction named "Load" is recorded as "begin Load", or as "begin Load reverse" with
        // reverse undo.
        mCalls.push_back("begin " + inName + (inReverseUndo ? " reverse" : ""));
        mOpen = true;
    }
    void EndTransaction(bool inAllowMerge) override
    {
        mCalls.push_back(inAllowMerge ? "end merge" : "end");
        mOpen = false;
    }
    void ReopenTransaction() override {}
    bool IsInTransaction() const override { return mOpen; }
    void SetReverseUndo(bool) override {}

    std::vector<std::string> mCalls;
    // A flag and not a depth: after two begins, the first end already reports the transaction as
    // closed.
    bool mOpen = false;
};

// A manager with the fake wrapper; its undo hooks write into the undo fake's record.
class TestManager : public IPresetManager
{
public:
    bool mStepBlocked = false;
    bool IsPresetStepBlocked() override { return mStepBlocked; }

    TestManager()
    {
        auto wrapper = std::make_unique<FakeWrapper>(this);
        // The raw pointer has to be taken before the move, which leaves the local pointer empty.
        // The base class then owns the wrapper, and mWrapper stays valid as long as the base keeps
        // it.
        mWrapper = wrapper.get();
        mPresetParamWrapper = std::move(wrapper);
    }

    // With mHasUndo off the manager reports no undo history, yet the preset-change hooks below
    // still write to mUndo.mCalls.
    IUndoSystem* GetUndoSystem() override { return mHasUndo ? &mUndo : nullptr; }
    void BeginPresetChange(int32_t inPart) override { mUndo.mCalls.push_back("preset change " + std::to_string(inPart)); }
    void EndPresetChange() override { mUndo.mCalls.push_back("preset change end"); }
    void CancelPresetChange() override { mUndo.mCalls.push_back("preset change cancel"); }
    void SetPresetLoading(bool inLoading, int32_t inSlot) override
    {
        mLoading.push_back((inLoading ? "on " : "off ") + std::to_string(inSlot));
    }
    bool IsSoundDesignMode() override { return mSoundDesign; }
    bool IsPresetLoading() override { return mPresetLoading; }
    void AbandonPresetLoad(int32_t inSlot) override { mAbandoned.push_back(inSlot); }
    bool PreparePresetLoad(const PresetData&, int32_t) override
    {
        // Checked before mAllowLoad, so with both set the exception wins over the refusal or
        // permission.
        if (mThrowOnPrepare)
            throw std::runtime_error("engine gone");
        return mAllowLoad;
    }
    bool Load(const PresetData& inPreset, int32_t inSlot) override
    {
        // Recorded before the base class runs, so the list holds attempted loads too, including
        // one that is refused or throws.
        mLoaded.emplace_back(inPreset.mId.mName, inSlot);
        return IPresetManager::Load(inPreset, inSlot);
    }

    // Writes the state directly, without a load, so nothing is added to mLoaded or mLoading.
    void SetCurrent(const PresetData& inPreset) { mState.mCurrentPreset = inPreset; }
    void AddPresetFilesToExport(PresetData& ioPreset, std::vector<FileToExport>& ioFiles) override
    {
        if (mFilesToExport)
            mFilesToExport(ioPreset, ioFiles);
    }
    // As the plug-in's manager does: each file placed below the imported files' folder, by its
    // full path.
    void ImportPresetFiles(PresetData&, std::vector<FileToImport>& ioFiles) override
    {
        if (mImportedFilesFolder.empty())
            return;
        // The paths are wide and the folder is UTF-8, so the join is done in UTF-8 and converted
        // back. With folder "/imported", "a.wav" becomes "/imported/a.wav".
        for (FileToImport& file : ioFiles)
            file.mPath = ArchivePaths::Utf8ToWide(mImportedFilesFolder + "/" + ArchivePaths::WideToUtf8(file.mPath));
    }
    std::string GetImportedFilesFolder() override { return mImportedFilesFolder; }

    FakeWrapper* mWrapper;
    FakeUndoSystem mUndo;
    bool mHasUndo = true;
    bool mSoundDesign = false;
    bool mPresetLoading = false; // what IsPresetLoading answers
    bool mAllowLoad = true;
    bool mThrowOnPrepare = false;
    std::vector<std::string> mLoading;
    std::vector<int32_t> mAbandoned;
    std::vector<std::pair<std::string, int32_t>> mLoaded;
    // The files an exported preset carries (none unless set).
    std::function<void(PresetData&, std::vector<FileToExport>&)> mFilesToExport;
    // Where imported presets' files go (none placed when empty).
    std::string mImportedFilesFolder;
};

// A browser whose database is two sets of (bank, name) rows, the user's and the factory's; saved
// entries become rows. A preset is found under its own flag, as the database finds it.
class FakeBrowser : public PresetBrowserController
{
public:
    explicit FakeBrowser(IPresetManager* inManager) : PresetBrowserController("", inManager, {}, true, true, false) {}

    std::string GetPresetFilePath(const PresetDataId& inId) override
    {
        // Only the bank, the name and the factory flag decide; type, instrument and mode are
        // ignored. The returned path is just text, and no file is created for it.
        return (inId.mIsFactory ? mFactoryRows : mRows).count({inId.mPackName, inId.mName})
                   ? "/presets/" + inId.mPackName + "/" + inId.mName
                   : "";
    }
    bool PackNameExists(const std::string& inName) override
    {
        // Looks through both sets, unlike GetPresetFilePath, so a factory bank counts as taken for
        // a user preset too.
        for (const auto* rows : {&mRows, &mFactoryRows})
            for (const auto& row : *rows)
                if (row.first == inName)
                    return true;
        return false;
    }
    bool PresetNameExists(const std::string& inName) override
    {
        for (const auto* rows : {&mRows, &mFactoryRows})
            for (const auto& row : *rows)
                if (row.second == inName)
                    return true;
        return false;
    }
    void UpdatePresetEntry(const PresetDataId& inId, const std::string& inPath, int64_t, bool) override
    {
        (inId.mIsFactory ? mFactoryRows : mRows).insert({inId.mPackName, inId.mName});
        // The rows are sets, so saving the same preset twice leaves one row but records two paths.
        mUpdatedPaths.push_back(inPath);
    }
    void UpdateSmartFilledControllers(bool) override { ++mFilterRefreshes; }

    std::set<std::pair<std::string, std::string>> mRows;
    std::set<std::pair<std::string, std::string>> mFactoryRows;
    std::vector<std::string> mUpdatedPaths;
    int mFilterRefreshes = 0;
};

class RecordingListener : public IPresetManager::IListener
{
public:
    void OnPresetListChanged() override { mCalls.push_back("list"); }
    void OnPresetChanged() override { mCalls.push_back("changed"); }
    void OnPresetEdited(const PresetDataId& inId, int32_t inSlot, int32_t inPart) override
    {
        mCalls.push_back("edited " + inId.mName + " " + std::to_string(inSlot) + " " + std::to_string(inPart));
        // Overwritten by each edit, so it describes the latest one; the other two callbacks leave
        // it alone.
        mOnMessageThread = juce::MessageManager::getInstance()->isThisTheMessageThread();
    }
    std::vector<std::string> mCalls;
    bool mOnMessageThread = false;
};

// This thread becomes JUCE's message thread and delivers what was posted to it.
inline void Pump(int inMilliseconds = 20)
{
    // Keeps dispatching for about the given time even when nothing is waiting, so a message posted
    // after that needs another call.
    juce::MessageManager::getInstance()->runDispatchLoopUntil(inMilliseconds);
}

// The factory flag is not set here, so a test that wants a factory preset sets mIsFactory on the
// result.
inline PresetDataId Id(const std::string& inName, int32_t inInstrument = 28, int32_t inMode = 0,
                       const std::string& inPack = "Bank")
{
    PresetDataId id(inPack, inName, "Keys", "");
    id.mInstrumentIndex = inInstrument;
    id.mMode = inMode;
    return id;
}

} // namespace PresetManagerTests
