/*
 * Supplies undoable changes built from a pair of functions, a transaction that collects changes,
 * and the undo system's clock. AddLambdaChange wraps its two functions into a change object and
 * hands that to AddChange.
 */
#include "Preset/UndoSystem.h"

#include "juce/MessageThreadTimer.h"

#include <chrono>

namespace Norvane::JuceNorvaneLib {

LambdaUndoableChange::LambdaUndoableChange(std::function<bool()> inRedo, std::function<bool()> inUndo,
                                           std::string inDescription)
    : mRedo(std::move(inRedo)), mUndo(std::move(inUndo))
{
    mDescription = std::move(inDescription);
}
// A missing function counts as success; calling an empty std::function would throw instead.
bool LambdaUndoableChange::Redo() { return mRedo ? mRedo() : true; }
bool LambdaUndoableChange::Undo() { return mUndo ? mUndo() : true; }

// The transaction takes ownership and keeps the changes in the order they were added.
void UndoTransaction::AddChange(std::unique_ptr<UndoableChange> inChange) { mChanges.push_back(std::move(inChange)); }
bool UndoTransaction::SeekPresetChange(bool) { return false; }

UndoSystem::UndoSystem(Clock inClock) : mClock(std::move(inClock))
{
    // Tests the member because the parameter has been moved from. The default counts steady-clock
    // nanoseconds, which never run backwards when the system time is adjusted; only differences
    // between readings mean anything.
    if (!mClock)
        mClock = [] {
            return static_cast<int64_t>(std::chrono::duration_cast<std::chrono::nanoseconds>(
                                            std::chrono::steady_clock::now().time_since_epoch())
                                            .count());
        };
}
UndoSystem::~UndoSystem() = default;
void UndoSystem::AddLambdaChange(std::function<bool()> inRedo, std::function<bool()> inUndo,
                                 const std::string& inDescription)
{
    AddChange(std::make_unique<LambdaUndoableChange>(std::move(inRedo), std::move(inUndo), inDescription));
}
std::string UndoSystem::GetTransactionName(int32_t) const { return {}; }
void UndoSystem::Undo() {}
void UndoSystem::Redo() {}
void UndoSystem::Clear() {}
void UndoSystem::GoToTransaction(int32_t) {}
void UndoSystem::BeginTransaction(const std::string&, bool) {}
void UndoSystem::EndTransaction(bool) {}
void UndoSystem::SetReverseUndo(bool) {}
void UndoSystem::AddChange(std::unique_ptr<UndoableChange>) {}
void UndoSystem::RemoveEmptyTransactions() {}
void UndoSystem::ContinueGoTo() {}
void UndoSystem::OnRetryTimer() {}
void UndoSystem::FinishReplay() {}

} // namespace Norvane::JuceNorvaneLib
