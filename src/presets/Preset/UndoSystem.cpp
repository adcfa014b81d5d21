/*
 * Keeps a linear history of transactions, each a list of changes, and replays it towards a target
 * index. AddChange merges a new change into the newest transaction, or cuts off the redo part and
 * opens another. Undo and Redo go through GoToTransaction, which skips what a preset change makes
 * redundant and then runs changes one by one. A change that is not ready leaves mBusy set, and a
 * timer resumes from the stored counts. While mBusy is set, new changes and new replay requests
 * are dropped.
 */
#include "Preset/UndoSystem.h"

#include "DeclarativeUI/ScopedOutsideWrite.h"

#include "CLog.h"
#include "Preset/PresetUndoableChange.h"
#include "Preset/UndoChangeObserver.h"
#include "juce/MessageThreadTimer.h"

#include <algorithm>
#include <chrono>
#include <exception>
#include <iterator>

namespace Norvane::JuceNorvaneLib {

namespace {

bool IsPresetChange(const std::unique_ptr<UndoableChange>& inChange)
{
    return dynamic_cast<const PresetUndoableChange*>(inChange.get()) != nullptr;
}

// A stamp of 0 means the event never happened.
bool IsWithin(int64_t inStamp, int64_t inNow, int64_t inPeriod)
{
    // The bound is exclusive: a stamp of 100 with a period of 50 covers 149 but not 150.
    return inStamp != 0 && inNow - inStamp < inPeriod;
}

} // namespace

LambdaUndoableChange::LambdaUndoableChange(std::function<bool()> inRedo, std::function<bool()> inUndo,
                                           std::string inDescription)
    : mRedo(std::move(inRedo)), mUndo(std::move(inUndo))
{
    mDescription = std::move(inDescription);
}
// An empty function counts as success, so a change with one direction missing does not stall the
// replay.
bool LambdaUndoableChange::Redo() { return mRedo ? mRedo() : true; }
bool LambdaUndoableChange::Undo() { return mUndo ? mUndo() : true; }

// ---- UndoTransaction ----

void UndoTransaction::AddChange(std::unique_ptr<UndoableChange> inChange)
{
    for (auto it = mChanges.rbegin(); it != mChanges.rend(); ++it)
    {
        // A change after a preset change never merges into one before it: a replay in either
        // direction stops at the preset change, which would leave it out.
        if (IsPresetChange(*it))
            break;
        if (!(*it)->MergeWith(*inChange))
            continue;
        // For a reverse iterator, std::next(it).base() is the forward iterator to the same
        // element. The erase may leave the transaction empty, which RemoveEmptyTransactions
        // handles later.
        if ((*it)->IsNoOp())
            mChanges.erase(std::next(it).base());
        inChange.reset();
        break;
    }
    if (inChange)
        mChanges.push_back(std::move(inChange));
    // Recording does not run the change: it counts as already applied, like the others in the
    // list.
    mNbApplied = static_cast<int32_t>(mChanges.size());
}

bool UndoTransaction::SeekPresetChange(bool inUndoing)
{
    // Only the changes still to be replayed count: a transaction left halfway is never rewound.
    const int32_t size = static_cast<int32_t>(mChanges.size());
    if (inUndoing && mReverseUndo)
    {
        // Undone from the last change down: stop after the first preset change.
        for (int32_t position = 0; position < mNbApplied; ++position)
            if (IsPresetChange(mChanges[static_cast<size_t>(position)]))
            {
                // With five applied changes and the preset change at position 1, the count drops
                // from 5 to 2: changes 4, 3 and 2 are skipped, then 1 and 0 are undone.
                mNbApplied = position + 1;
                return true;
            }
        return false;
    }
    // Undone from the first change up, or redone: start at the last preset change.
    const int32_t first = inUndoing ? size - mNbApplied : mNbApplied;
    for (int32_t position = size - 1; position >= first; --position)
        if (IsPresetChange(mChanges[static_cast<size_t>(position)]))
        {
            // With five changes and the preset change at position 3, undo keeps 2 to replay and
            // redo counts 3 as applied; either way positions 3 and 4 then run.
            mNbApplied = inUndoing ? size - position : position;
            return true;
        }
    return false;
}

// ---- UndoSystem ----

UndoSystem::UndoSystem(Clock inClock) : mClock(std::move(inClock))
{
    if (!mClock)
        mClock = [] {
            // Steady time does not jump when the system clock is set, so the quiet periods and the
            // merge window keep their length.
            return static_cast<int64_t>(std::chrono::duration_cast<std::chrono::nanoseconds>(
                                            std::chrono::steady_clock::now().time_since_epoch())
                                            .count());
        };
}

UndoSystem::~UndoSystem()
{
    // Once this returns the retry cannot run any more, on this thread or another.
    Norvane::Platform::StopAndReset(mRetryTimer);
}

void UndoSystem::AddLambdaChange(std::function<bool()> inRedo, std::function<bool()> inUndo,
                                 const std::string& inDescription)
{
    AddChange(std::make_unique<LambdaUndoableChange>(std::move(inRedo), std::move(inUndo), inDescription));
}

std::string UndoSystem::GetTransactionName(int32_t inIndex) const
{
    // Index 0 is the state before the first transaction, which shifts the others by one: name
    // index 3 belongs to mTransactions[2].
    if (inIndex == 0)
        return "Initial State";
    const UndoTransaction& transaction = GetTransaction(inIndex - 1);
    if (!transaction.mName.empty())
        return transaction.mName;
    if (transaction.mChanges.empty())
        return "<Empty Transaction>";
    std::string name;
    for (const auto& change : transaction.mChanges)
    {
        if (!name.empty())
            name += " | ";
        name += change->mDescription;
    }
    return name;
}

void UndoSystem::Undo()
{
    if (CanUndo())
        GoToTransaction(mCurrentIdx - 1);
}

void UndoSystem::Redo()
{
    if (CanRedo())
        GoToTransaction(mCurrentIdx + 1);
}

void UndoSystem::Clear()
{
    // A replay waiting for its retry is abandoned with the history.
    if (mRetryTimer)
        mRetryTimer->Stop();
    // Should destroying a change call back in here, mBusy makes AddChange and GoToTransaction
    // return early.
    mBusy = true;
    // A change may clear the history while it is being replayed: it is deleted once it returned.
    if (mInChange)
        std::move(mTransactions.begin(), mTransactions.end(), std::back_inserter(mClearedDuringChange));
    mTransactions.clear();
    // RunChange compares this count before and after a change, which is how a running replay
    // learns that its transactions are gone.
    ++mClearCount;
    mCurrentIdx = 0;
    mTargetIdx = 0;
    mBusy = false;
    mLastClearTime = Now();
    NotifyListeners();
}

void UndoSystem::GoToTransaction(int32_t inIndex)
{
    // An index equal to the number of transactions is valid and means everything applied. A
    // request made during a replay is dropped, not queued.
    if (inIndex < 0 || inIndex > GetNbTransactions() || mBusy)
        return;
    mTargetIdx = inIndex;
    mBusy = true;
    mRetries = 0;
    // Runs once per request; retries call ContinueGoTo alone and resume from the counts left
    // behind.
    SkipToPresetChange();
    ContinueGoTo();
}

void UndoSystem::BeginTransaction(const std::string& inName, bool inReverseUndo)
{
    // No transaction is created yet. The first recorded change creates it, so a begin and end
    // without changes add nothing to the history.
    mInTransaction = true;
    mForceNewTransaction = true;
    mNextReverseUndo = inReverseUndo;
    mTransactionName = inName;
}

void UndoSystem::EndTransaction(bool inAllowMerge)
{
    mInTransaction = false;
    // When merging is allowed, the next change may still join this transaction through the merge
    // window or a gesture.
    mForceNewTransaction = !inAllowMerge;
    mTransactionName.clear();
}

void UndoSystem::SetReverseUndo(bool inReverseUndo)
{
    const int64_t now = Now();
    if (mBusy || IsWithin(mLastReplayTime, now, kQuietAfterReplayNs) ||
        IsWithin(mLastClearTime, now, kQuietAfterClearNs) || !mEnabled)
        return;
    if (mForceNewTransaction)
        mNextReverseUndo = inReverseUndo;
    else if (!mTransactions.empty())
        mTransactions.back()->mReverseUndo = inReverseUndo;
}

void UndoSystem::AddChange(std::unique_ptr<UndoableChange> inChange)
{
    if (!inChange)
        return;
    const int64_t now = Now();
    // Without this gate, changes set off by a replay would be recorded as new ones and cut off the
    // redo part.
    if (mBusy || IsWithin(mLastReplayTime, now, kQuietAfterReplayNs) ||
        IsWithin(mLastClearTime, now, kQuietAfterClearNs) || !mEnabled)
        return;
    // A listener may end an open transaction here, so that this change starts a step of its own.
    const std::vector<Listener*> listeners(mListeners.begin(), mListeners.end());
    for (Listener* listener : listeners)
        if (auto* observer = dynamic_cast<UndoChangeObserver*>(listener); observer && mListeners.count(listener))
            observer->OnUndoChangeComing();
    // The window slides: each recorded change restarts it, so a steady stream of edits can stay in
    // one transaction however long it lasts.
    const bool inMergeWindow = now - mLastChangeTime < kMergeWindowNs;
    mLastChangeTime = now;

    // A gesture joins changes only once its first one is recorded; until then
    // mGestureAwaitingChange keeps this false.
    const bool inGesture = !mGestureParams.empty() && !mGestureAwaitingChange;
    if (CanUndo() && !CanRedo() && !mForceNewTransaction && (inMergeWindow || mInTransaction || inGesture))
    {
        mTransactions[static_cast<size_t>(mCurrentIdx - 1)]->AddChange(std::move(inChange));
    }
    else
    {
        // Drops the redo part: with five transactions and mCurrentIdx at 3, the last two go.
        mTransactions.resize(static_cast<size_t>(mCurrentIdx));
        auto transaction = std::make_unique<UndoTransaction>();
        transaction->mName = mTransactionName;
        transaction->mReverseUndo = mInTransaction ? mNextReverseUndo : true;
        transaction->AddChange(std::move(inChange));
        mTransactions.push_back(std::move(transaction));
        mCurrentIdx = GetNbTransactions();
        // The forced start is used up by one change, so the next ones of an open transaction join
        // it.
        mForceNewTransaction = false;
        mTransactionName.clear();
    }
    mGestureAwaitingChange = false;
    RemoveEmptyTransactions();
    NotifyListeners();
}

void UndoSystem::RemoveEmptyTransactions()
{
    // A replay holds on to its transactions.
    if (!mGestureParams.empty() || mBusy)
        return;
    // The loop lowers mCurrentIdx, so its bound is copied first. With mCurrentIdx at 3 and index 1
    // empty, it becomes 2 and stays just behind the same transaction after the erase.
    const int32_t applied = mCurrentIdx;
    for (int32_t index = 0; index < applied; ++index)
        if (mTransactions[static_cast<size_t>(index)]->mChanges.empty())
            --mCurrentIdx;
    const size_t before = mTransactions.size();
    mTransactions.erase(std::remove_if(mTransactions.begin(), mTransactions.end(),
                                       [](const auto& inTransaction) { return inTransaction->mChanges.empty(); }),
                        mTransactions.end());
    if (mTransactions.size() != before)
        NotifyListeners();
}

void UndoSystem::SkipToPresetChange()
{
    if (mTargetIdx < mCurrentIdx)
    {
        // Undoing past a preset change: what came after it in the history is replaced by the
        // preset it restores, so it is only marked undone.
        for (int32_t index = mTargetIdx; index < mCurrentIdx; ++index)
        {
            if (!mTransactions[static_cast<size_t>(index)]->SeekPresetChange(true))
                continue;
            for (int32_t later = index + 1; later < mCurrentIdx; ++later)
                mTransactions[static_cast<size_t>(later)]->mNbApplied = 0;
            // Going from 5 to 0 with preset changes at indexes 1 and 3, index 1 is found first: 2
            // to 4 are marked undone and the replay starts from 2.
            mCurrentIdx = index + 1;
            return;
        }
    }
    else if (mTargetIdx > mCurrentIdx)
    {
        // Redoing: the latest preset change on the way replaces whatever came before it.
        for (int32_t index = mTargetIdx - 1; index >= mCurrentIdx; --index)
        {
            if (!mTransactions[static_cast<size_t>(index)]->SeekPresetChange(false))
                continue;
            for (int32_t earlier = mCurrentIdx; earlier < index; ++earlier)
            {
                UndoTransaction& transaction = *mTransactions[static_cast<size_t>(earlier)];
                transaction.mNbApplied = static_cast<int32_t>(transaction.mChanges.size());
            }
            // Going from 0 to 5 with the same history, index 3 is found first: 0 to 2 are marked
            // applied and only 3 and 4 are replayed.
            mCurrentIdx = index;
            return;
        }
    }
}

UndoSystem::StepResult UndoSystem::RunChange(UndoableChange& ioChange, bool inUndo)
{
    const uint32_t clearCount = mClearCount;
    mInChange = true;
    // A replayed step puts every parameter back where it was recorded, linked ones included.
    const DeclarativeUI::ScopedOutsideWrite outside;
    // An exception from the change comes back as kFailed, so mInChange is reset in that case too.
    const StepResult result = RunChangeCatching(ioChange, inUndo);
    mInChange = false;
    if (mClearCount == clearCount)
        return result;
    // Destroys the changes Clear had kept alive, possibly ioChange itself, so it must not be used
    // after this.
    mClearedDuringChange.clear();
    return StepResult::kCleared;
}

UndoSystem::StepResult UndoSystem::RunChangeCatching(UndoableChange& ioChange, bool inUndo)
{
    try
    {
        // False means not yet and leads to a retry; only an exception counts as a failure.
        return (inUndo ? ioChange.Undo() : ioChange.Redo()) ? StepResult::kDone : StepResult::kNotReady;
    }
    catch (const std::exception& e)
    {
        NLOG("preset", kLogError, "The undo history could not ", inUndo ? "undo" : "redo", " \"", ioChange.mDescription,
             "\": ", e.what());
    }
    catch (...)
    {
        NLOG("preset", kLogError, "The undo history could not ", inUndo ? "undo" : "redo", " \"", ioChange.mDescription,
             "\": unknown exception");
    }
    return StepResult::kFailed;
}

UndoSystem::StepResult UndoSystem::ReplaySteps(bool& outProgressed)
{
    // A change that fails is counted as replayed, so that the next undo or redo gets past it, and
    // the replay stops there.
    while (mCurrentIdx > mTargetIdx)
    {
        UndoTransaction& transaction = *mTransactions[static_cast<size_t>(mCurrentIdx - 1)];
        const int32_t size = static_cast<int32_t>(transaction.mChanges.size());
        StepResult result = StepResult::kDone;
        while (transaction.mNbApplied > 0 && result == StepResult::kDone)
        {
            // With three applied changes, reverse order runs 2, 1, 0 and forward order 0, 1, 2,
            // both driven by the same falling count.
            const int32_t position =
                transaction.mReverseUndo ? transaction.mNbApplied - 1 : size - transaction.mNbApplied;
            result = RunChange(*transaction.mChanges[static_cast<size_t>(position)], true);
            // The transaction reference is dangling after a clear, so nothing of it may be
            // touched.
            if (result == StepResult::kCleared)
                return result;
            if (result != StepResult::kNotReady)
                --transaction.mNbApplied;
            outProgressed = outProgressed || result == StepResult::kDone;
        }
        mLastReplayTime = Now();
        // A transaction left halfway stays current, and the next replay continues inside it.
        if (transaction.mNbApplied == 0)
            --mCurrentIdx;
        if (result != StepResult::kDone)
            return result;
    }
    while (mCurrentIdx < mTargetIdx)
    {
        UndoTransaction& transaction = *mTransactions[static_cast<size_t>(mCurrentIdx)];
        const int32_t size = static_cast<int32_t>(transaction.mChanges.size());
        StepResult result = StepResult::kDone;
        while (transaction.mNbApplied < size && result == StepResult::kDone)
        {
            // Redo runs first to last whatever mReverseUndo says.
            result = RunChange(*transaction.mChanges[static_cast<size_t>(transaction.mNbApplied)], false);
            if (result == StepResult::kCleared)
                return result;
            if (result != StepResult::kNotReady)
                ++transaction.mNbApplied;
            outProgressed = outProgressed || result == StepResult::kDone;
        }
        mLastReplayTime = Now();
        if (transaction.mNbApplied == size)
            ++mCurrentIdx;
        if (result != StepResult::kDone)
            return result;
    }
    return StepResult::kDone;
}

void UndoSystem::ContinueGoTo()
{
    bool progressed = false;
    const StepResult result = ReplaySteps(progressed);
    // Done, failed and cleared all end the replay; only a change that is not ready keeps it open.
    if (result != StepResult::kNotReady)
    {
        FinishReplay();
        return;
    }
    // Paused: the same change is tried again on the retry timer.
    if (progressed)
        mRetries = 0;
    if (!mRetryTimer)
        mRetryTimer = std::make_unique<Norvane::Platform::MessageThreadTimer>([this] { RunRetryStep(); });
    if (!mRetryTimer->IsRunning())
        mRetryTimer->Start(kRetryIntervalMs);
}

void UndoSystem::RunRetryStep()
{
    if (!mBusy)
    {
        if (mRetryTimer)
            mRetryTimer->Stop();
        return;
    }
    // Counts retries since the last progress, because ContinueGoTo resets the count whenever a
    // change went through.
    if (++mRetries > kMaxRetries)
    {
        NLOG("preset", kLogError, "The undo history gave up replaying towards transaction ", mTargetIdx, " after ",
             kMaxRetries, " tries: a change could not be applied");
        FinishReplay();
        return;
    }
    ContinueGoTo();
}

void UndoSystem::FinishReplay()
{
    if (mRetryTimer)
        mRetryTimer->Stop();
    mRetries = 0;
    // Cleared before the listeners are told, so that one of them can start another undo or redo
    // from its callback.
    mBusy = false;
    NotifyListeners();
}

} // namespace Norvane::JuceNorvaneLib
