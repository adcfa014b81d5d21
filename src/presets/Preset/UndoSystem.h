#pragma once

#include "Preset/IPresetManager.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <vector>

namespace Norvane::Platform {
class MessageThreadTimer;
}

namespace Norvane::JuceNorvaneLib {

// One undoable step. Redo and Undo answer false when the change cannot be applied yet (the replay
// then pauses and tries the same change again later).
class UndoableChange
{
public:
    virtual ~UndoableChange() = default;
    virtual bool Redo() = 0;
    virtual bool Undo() = 0;
    // Takes a later change into this one; true when it did (the later one is then dropped).
    virtual bool MergeWith(const UndoableChange& /*inLater*/) { return false; }
    // True when the change no longer changes anything.
    virtual bool IsNoOp() const { return false; }

    std::string mDescription;
};

// A change made of two functions supplied by the caller.
class LambdaUndoableChange : public UndoableChange
{
public:
    LambdaUndoableChange(std::function<bool()> inRedo, std::function<bool()> inUndo, std::string inDescription);
    bool Redo() override;
    bool Undo() override;

    std::function<bool()> mRedo;
    std::function<bool()> mUndo;
};

// Changes undone and redone together.
struct UndoTransaction
{
    std::vector<std::unique_ptr<UndoableChange>> mChanges;
    int32_t mNbApplied = 0;
    std::string mName;
    // Undo runs from the last change to the first; false: from the first to the last.
    bool mReverseUndo = true;

    // Offers the change to the ones already held (last first); appends it when none absorbs it. A
    // change that becomes a no-op by absorbing it is removed.
    void AddChange(std::unique_ptr<UndoableChange> inChange);
    // Positions the applied count on a preset change so that a replay skips what the preset load
    // replaces; false when the transaction holds none.
    bool SeekPresetChange(bool inUndoing);
};

// The plug-in instance's undo history: a list of transactions, the first mCurrentIdx of which are
// applied. Message thread only.
class UndoSystem : public IPresetManager::IUndoSystem
{
public:
    // Monotonic time in nanoseconds.
    using Clock = std::function<int64_t()>;
    // Changes closer than this merge into one transaction.
    static constexpr int64_t kMergeWindowNs = 120'000'000;
    // Changes are dropped for this long after a replay step...
    static constexpr int64_t kQuietAfterReplayNs = 120'000'000;
    // ...and after the history was cleared.
    static constexpr int64_t kQuietAfterClearNs = 3'000'000'000;
    // A paused replay tries again at this interval, and gives up after this many tries.
    static constexpr int kRetryIntervalMs = 20;
    static constexpr int kMaxRetries = 600;

    // Without a clock, the steady clock.
    explicit UndoSystem(Clock inClock = {});
    ~UndoSystem() override;

    void AddLambdaChange(std::function<bool()> inRedo, std::function<bool()> inUndo,
                         const std::string& inDescription) override;
    bool IsEnabled() const override { return mEnabled; }
    void SetEnabled(bool inEnabled) override { mEnabled = inEnabled; }
    int32_t GetCurrentTransactionIdx() const override { return mCurrentIdx; }
    int32_t GetNbTransactions() const override { return static_cast<int32_t>(mTransactions.size()); }
    std::string GetTransactionName(int32_t inIndex) const override;
    void Undo() override;
    bool CanUndo() const override { return mCurrentIdx > 0; }
    void Redo() override;
    bool CanRedo() const override { return mCurrentIdx < GetNbTransactions(); }
    bool IsBusy() const override { return mBusy; }
    void Clear() override;
    void GoToTransaction(int32_t inIndex) override;
    void BeginTransaction(const std::string& inName, bool inReverseUndo) override;
    void EndTransaction(bool inAllowMerge) override;
    void ReopenTransaction() override { mInTransaction = true; }
    bool IsInTransaction() const override { return mInTransaction; }
    void SetReverseUndo(bool inReverseUndo) override;

    // Records a change (or drops it while replaying, just after a replay or a clear, or while
    // recording is off).
    void AddChange(std::unique_ptr<UndoableChange> inChange);
    void RemoveEmptyTransactions();
    int64_t Now() const { return mClock(); }
    // Tests drive the time themselves.
    void SetClock(Clock inClock) { mClock = std::move(inClock); }
    const UndoTransaction& GetTransaction(int32_t inIndex) const { return *mTransactions.at(static_cast<size_t>(inIndex)); }

    // Edit gestures in progress, kept by the controller.
    std::set<uint32_t> mGestureParams;
    bool mGestureAwaitingChange = false;
    int64_t mLastChangeTime = 0;

    // The paused replay's next try (run by the retry timer; tests may call it); gives up after
    // kMaxRetries tries in a row that move nothing.
    void RunRetryStep();

private:
    enum class StepResult
    {
        kDone,
        kNotReady,
        kFailed,
        kCleared, // the change cleared the history
    };

    // Marks as replayed, without running them, the changes that the preset change nearest the
    // target replaces.
    void SkipToPresetChange();
    // Replays towards mTargetIdx; pauses (and retries on a timer) when a change is not ready.
    void ContinueGoTo();
    // Runs towards mTargetIdx until done, paused on a change not ready, or stopped by one that threw.
    StepResult ReplaySteps(bool& outProgressed);
    // Runs one change of the replay.
    StepResult RunChange(UndoableChange& ioChange, bool inUndo);
    // A change that throws is logged and reported as failed.
    static StepResult RunChangeCatching(UndoableChange& ioChange, bool inUndo);
    void FinishReplay();

    Clock mClock;
    int32_t mCurrentIdx = 0;
    int32_t mTargetIdx = 0;
    std::vector<std::unique_ptr<UndoTransaction>> mTransactions;
    bool mBusy = false;
    bool mInTransaction = false;
    bool mNextReverseUndo = true;
    bool mForceNewTransaction = false;
    bool mEnabled = true;
    std::string mTransactionName;
    int64_t mLastReplayTime = 0;
    int64_t mLastClearTime = 0;
    int mRetries = 0;
    bool mInChange = false;
    uint32_t mClearCount = 0;
    std::vector<std::unique_ptr<UndoTransaction>> mClearedDuringChange;
    std::unique_ptr<Norvane::Platform::MessageThreadTimer> mRetryTimer;
};

} // namespace Norvane::JuceNorvaneLib
