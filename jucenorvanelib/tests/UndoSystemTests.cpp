// The undo history: how changes group into transactions, how a replay runs, pauses and fails.
#include "Preset/IPresetManager.h"
#include "Preset/PresetUndoableChange.h"
#include "Preset/UndoSystem.h"
#include "PresetBrowser/PresetBrowserController.h"
#include "PresetTestSupport.h"

#include <juce_events/juce_events.h>

#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

using Norvane::JuceNorvaneLib::IPresetManager;
using Norvane::JuceNorvaneLib::PresetBrowserController;
using Norvane::JuceNorvaneLib::PresetData;
using Norvane::JuceNorvaneLib::PresetUndoableChange;
using Norvane::JuceNorvaneLib::UndoableChange;
using Norvane::JuceNorvaneLib::UndoSystem;

namespace {

// Runs the undo history against a clock the tests move by hand and compares what it recorded and
// replayed. Changes write lines such as "undo p1" into a log, so the order of a replay can be read
// back, while preset loads go to a fake manager with a log of its own. A load that cannot be
// prepared pauses the replay, and a later retry carries on with it. Elapsed time decides whether a
// change joins the last transaction, opens a new one or is dropped, so tests move the clock
// between adds. Clock values are in nanoseconds, this constant being one millisecond.
constexpr int64_t kMs = 1'000'000;

using Log = std::vector<std::string>;

// A value of a parameter: merges with later changes of the same id, a no-op once back at the start.
class ValueChange : public UndoableChange
{
public:
    ValueChange(int inId, int inOld, int inNew, Log* ioLog) : mId(inId), mOld(inOld), mNew(inNew), mLog(ioLog)
    {
        // The description is the tail of the log lines and also names a transaction that was given
        // no name, so a lone change of id 3 shows up as "p3".
        mDescription = "p" + std::to_string(mId);
    }
    bool Redo() override { return Record("redo "); }
    bool Undo() override { return Record("undo "); }
    // Takes over the end value and keeps its own start, so 0 to 1 followed by 0 to 2 becomes 0 to
    // 2. Returning false tells the history to keep the later change as a separate one.
    bool MergeWith(const UndoableChange& inLater) override
    {
        // The pointer form of the cast gives null for another kind of change, such as a lambda or
        // a preset load, and the merge is then refused.
        const auto* later = dynamic_cast<const ValueChange*>(&inLater);
        if (!later || later->mId != mId)
            return false;
        mNew = later->mNew;
        return true;
    }
    bool IsNoOp() const override { return mOld == mNew; }

private:
    bool Record(const std::string& inWhat)
    {
        // The log is borrowed and may be null, in which case the step still reports success.
        if (mLog)
            mLog->push_back(inWhat + mDescription);
        return true;
    }
    int mId;
    int mOld;
    int mNew;
    Log* mLog;
};

class CountingListener : public IPresetManager::IUndoSystem::Listener
{
public:
    void OnUndoSystemChanged() override { ++mCalls; }
    int mCalls = 0;
};

// A preset manager whose loads are only recorded, and whose engines can be kept preloading.
class FakePresetManager : public IPresetManager
{
public:
    bool PreparePresetLoad(const PresetData& inPreset, int32_t /*inSlot*/) override
    {
        // Counted before the refusal but logged after it: the count shows the attempts, the log
        // shows the loads that went ahead.
        ++mPrepareCalls;
        if (mPreloading)
            return false;
        mLog.push_back("prepare " + inPreset.mId.mName);
        return true;
    }
    bool Load(const PresetData& inPreset, int32_t /*inSlot*/) override
    {
        mLog.push_back("load " + inPreset.mId.mName);
        mState.mCurrentPreset = inPreset;
        // A load clears the modified mark, so an undo that wants the mark back has to set it after
        // loading.
        mState.mIsModified = false;
        return true;
    }

    Log mLog;
    bool mPreloading = false;
    int mPrepareCalls = 0;
};

PresetData Preset(const std::string& inName)
{
    PresetData preset;
    preset.mId.mName = inName;
    return preset;
}

// The "song" strings are the playlist paths of the two presets. The change keeps a plain pointer
// to the manager, which therefore has to outlive the history holding the change.
std::unique_ptr<PresetUndoableChange> PresetChange(IPresetManager& inManager, const std::string& inBefore,
                                                   const std::string& inAfter, bool inWasModified = false)
{
    return std::make_unique<PresetUndoableChange>(&inManager, inWasModified, Preset(inBefore), Preset(inAfter), 0,
                                                  "song " + inBefore, "song " + inAfter);
}

// A history with a clock the test moves by hand.
struct History
{
    int64_t mNow = 5'000 * kMs;
    // Stays below mNow, which its clock reads: members are built in declaration order, so the time
    // is set before the history can ask for it.
    UndoSystem mUndo{[this] { return mNow; }};
    CountingListener mListener;
    Log mLog;

    History() { mUndo.AddListener(&mListener); }

    void Add(int inId, int inOld, int inNew) { mUndo.AddChange(std::make_unique<ValueChange>(inId, inOld, inNew, &mLog)); }
    void Lambda(const std::string& inDescription)
    {
        // The comma operator logs first and then yields true, the success value a replay step must
        // return.
        mUndo.AddLambdaChange([this, inDescription] { return mLog.push_back("redo " + inDescription), true; },
                              [this, inDescription] { return mLog.push_back("undo " + inDescription), true; },
                              inDescription);
    }
    void Wait(int64_t inMs) { mNow += inMs * kMs; }
    // Past the quiet period that follows a replay step.
    void Settle() { Wait(500); }
};

// Pumps JUCE's message loop (this thread is its message thread) until the history is idle.
bool PumpUntilIdle(const UndoSystem& inUndo)
{
    // Gives up after 500 turns of 20 ms, about ten seconds, so a stuck replay fails the test
    // instead of hanging it.
    for (int turn = 0; turn < 500 && inUndo.IsBusy(); ++turn)
        juce::MessageManager::getInstance()->runDispatchLoopUntil(20);
    return !inUndo.IsBusy();
}

} // namespace

TEST(UndoSystem, ChangesGroupByTimeTransactionAndDropWhileQuiet)
{
    struct Case
    {
        const char* mWhat;
        int64_t mGapMs;
        int32_t mTransactions;
    };
    // The window is open at its end: a gap of 119 ms still joins the transaction, 120 ms starts a
    // new one. The two changes have different ids, so they share a transaction without merging
    // into one change.
    for (const Case& c : {Case{"well inside the window", 100, 1}, Case{"just inside", 119, 1},
                          Case{"at the window", 120, 2}, Case{"outside", 200, 2}})
    {
        History h;
        h.Add(1, 0, 1);
        h.Wait(c.mGapMs);
        h.Add(2, 0, 1);
        EXPECT_EQ(h.mUndo.GetNbTransactions(), c.mTransactions) << c.mWhat;
        EXPECT_EQ(h.mUndo.GetCurrentTransactionIdx(), c.mTransactions) << c.mWhat;
        // One call per added change, whether it joined a transaction or opened one.
        EXPECT_EQ(h.mListener.mCalls, 2) << c.mWhat;
    }

    // Quiet periods: after a replay step and after a clear, and while recording is off.
    History h;
    h.Add(1, 0, 1);
    h.Wait(200);
    h.Add(2, 0, 1);
    h.mUndo.Undo();
    // One millisecond short of the quiet period. The dropped change must not restart the period,
    // since one more millisecond is enough for the next add to be recorded.
    h.Wait(119);
    h.Add(3, 0, 1);
    EXPECT_TRUE(h.mUndo.CanRedo()) << "dropped within 120 ms of the replay";
    h.Wait(1);
    h.Add(3, 0, 1);
    // Two transactions again, because p3 took the place of the undone p2.
    EXPECT_EQ(h.mUndo.GetNbTransactions(), 2) << "recorded after it; the redo tail is gone";
    EXPECT_FALSE(h.mUndo.CanRedo());
    EXPECT_EQ(h.mUndo.GetTransactionName(2), "p3");

    h.mUndo.Clear();
    EXPECT_EQ(h.mUndo.GetNbTransactions(), 0);
    h.Wait(2999);
    h.Add(4, 0, 1);
    EXPECT_EQ(h.mUndo.GetNbTransactions(), 0) << "dropped within 3000 ms of Clear";
    h.Wait(1);
    // The 3000 ms are over by now, so the switch alone is what drops the next change. The same add
    // right after switching back on is recorded.
    h.mUndo.SetEnabled(false);
    h.Add(4, 0, 1);
    EXPECT_EQ(h.mUndo.GetNbTransactions(), 0) << "dropped while recording is off";
    h.mUndo.SetEnabled(true);
    h.Add(4, 0, 1);
    EXPECT_EQ(h.mUndo.GetNbTransactions(), 1);
}

TEST(UndoSystem, AGestureBackAtItsStartLeavesNoTransaction)
{
    History h;
    h.Add(9, 0, 1);
    h.Wait(1000);
    const int calls = h.mListener.mCalls;

    // What the controller does around a knob drag: changes far apart still merge while it lasts.
    h.mUndo.mGestureAwaitingChange = h.mUndo.mGestureParams.empty();
    h.mUndo.mGestureParams.insert(7);
    // The merged change goes from 0 to 1, to 2 and back to 0, which makes it a no-op. The 500 ms
    // gaps are far beyond the merge window, so the open gesture alone holds the three together.
    for (int value : {1, 2, 0})
    {
        h.Add(7, 0, value);
        h.Wait(500);
    }
    ASSERT_EQ(h.mUndo.GetNbTransactions(), 2);
    EXPECT_EQ(h.mUndo.GetTransactionName(2), "<Empty Transaction>") << "kept while the gesture lasts";

    h.mUndo.mGestureParams.erase(7);
    if (!h.mUndo.mGestureAwaitingChange)
        h.mUndo.mLastChangeTime = h.mUndo.Now();
    // Comes after the parameter has left the gesture set, as an empty transaction is kept while
    // its gesture is running.
    h.mUndo.RemoveEmptyTransactions();
    EXPECT_EQ(h.mUndo.GetNbTransactions(), 1);
    EXPECT_EQ(h.mUndo.GetCurrentTransactionIdx(), 1);
    EXPECT_EQ(h.mUndo.GetTransactionName(1), "p9");
    // Three adds and one removal.
    EXPECT_EQ(h.mListener.mCalls, calls + 4);
}

TEST(UndoSystem, TransactionNames)
{
    History h;
    auto group = [&h](const std::string& inName, const std::vector<std::string>& inDescriptions) {
        h.mUndo.BeginTransaction(inName, true);
        for (const std::string& description : inDescriptions)
            h.Lambda(description);
        // Closing without merging keeps the groups apart even though the clock does not move
        // between them.
        h.mUndo.EndTransaction(false);
    };
    group("", {"A", "B"});
    // A separator goes in once there is text before it: a leading empty description leaves just
    // "B", while one in the middle leaves two separators in a row.
    group("", {"", "B"});
    group("", {"A", "", "B"});
    group("Transpose", {"A", "B"});
    // Names count from 1 because 0 is the state before any change, whereas GetTransaction counts
    // from 0.
    EXPECT_EQ(h.mUndo.GetTransactionName(0), "Initial State");
    EXPECT_EQ(h.mUndo.GetTransactionName(1), "A | B");
    EXPECT_EQ(h.mUndo.GetTransactionName(2), "B");
    EXPECT_EQ(h.mUndo.GetTransactionName(3), "A |  | B");
    EXPECT_EQ(h.mUndo.GetTransactionName(4), "Transpose");
}

TEST(UndoSystem, OpenTransactionsMergeAndCloseWithOrWithoutMerging)
{
    for (bool allowMerge : {false, true})
    {
        History h;
        h.mUndo.BeginTransaction("Chord", true);
        h.Lambda("a");
        // Far longer than the merge window, yet an open transaction takes in "b" regardless of
        // time.
        h.Wait(1000);
        h.Lambda("b");
        h.mUndo.EndTransaction(allowMerge);
        // Within the 120 ms window, so the argument of EndTransaction alone decides whether "c"
        // joins "Chord".
        h.Wait(50);
        h.Lambda("c");
        ASSERT_EQ(h.mUndo.GetNbTransactions(), allowMerge ? 1 : 2) << allowMerge;
        EXPECT_EQ(h.mUndo.GetTransactionName(1), "Chord");
        if (!allowMerge)
            EXPECT_EQ(h.mUndo.GetTransactionName(2), "c") << "the name is not carried over";
    }

    // Undo order: last change first by default, first change first when asked for.
    History h;
    // The second argument asks for reverse undo; false undoes the changes in the order they were
    // recorded.
    h.mUndo.BeginTransaction("Forward", false);
    h.Lambda("a");
    h.Lambda("b");
    h.mUndo.EndTransaction(false);
    h.Wait(1000);
    h.Lambda("c");
    h.Lambda("d");
    h.Settle();
    h.mUndo.GoToTransaction(0);
    // Transactions run from last to first whatever their flag: the second undoes d then c, and
    // "Forward" then undoes a before b.
    EXPECT_EQ(h.mLog, Log({"undo d", "undo c", "undo a", "undo b"}));
    h.mLog.clear();
    h.mUndo.GoToTransaction(2);
    // Redo follows the recorded order in both transactions; the flag affects undo alone.
    EXPECT_EQ(h.mLog, Log({"redo a", "redo b", "redo c", "redo d"}));
    h.mLog.clear();
    h.Settle();
    h.mUndo.SetReverseUndo(false);
    h.mUndo.Undo();
    EXPECT_EQ(h.mLog, Log({"undo c", "undo d"})) << "SetReverseUndo changes the last transaction";
}

// A change of a parameter after a preset load in the same step (a load landing during a drag, or
// within the merge window) does not merge into the same parameter's change before the load: the
// redo brings the load and then that change back.
TEST(UndoSystem, AChangeAfterAPresetLoadStaysAfterItInItsStep)
{
    History h;
    FakePresetManager manager;
    h.Add(1, 0, 4);
    h.Wait(50);
    h.mUndo.AddChange(PresetChange(manager, "Old", "New"));
    h.Wait(50);
    // The id matches the first change, so a search reaching back past the load would merge the two
    // and leave two changes instead of three.
    h.Add(1, 7, 9);
    ASSERT_EQ(h.mUndo.GetNbTransactions(), 1);
    EXPECT_EQ(h.mUndo.GetTransaction(0).mChanges.size(), 3u);
    h.Settle();
    h.mUndo.Undo();
    h.Settle();
    h.mLog.clear();
    manager.mLog.clear();
    h.mUndo.Redo();
    EXPECT_EQ(manager.mLog, Log({"prepare New", "load New"}));
    // One line, although the step holds two changes of p1: the one before the load is skipped,
    // since the load overwrites it.
    EXPECT_EQ(h.mLog, Log({"redo p1"}));
}

TEST(UndoSystem, ReplayingPastAPresetLoadSkipsWhatTheLoadReplaces)
{
    History h;
    FakePresetManager manager;
    h.Lambda("a");
    h.Wait(1000);
    h.mUndo.BeginTransaction("Load", true);
    h.Lambda("b");
    h.mUndo.AddChange(PresetChange(manager, "Old", "New"));
    h.Lambda("c");
    h.mUndo.EndTransaction(false);
    h.Wait(1000);
    h.Lambda("d");
    ASSERT_EQ(h.mUndo.GetNbTransactions(), 3);
    const int calls = h.mListener.mCalls;
    EXPECT_EQ(h.mUndo.GetTransaction(1).mChanges[1]->mDescription, "Preset Load : New");
    h.Settle();

    h.mUndo.GoToTransaction(0);
    // Going back, "d" and "c" come before the load and are skipped, because loading "Old" replaces
    // their effect. "b" and "a" lie beyond it and still run.
    EXPECT_EQ(h.mLog, Log({"undo b", "undo a"}));
    EXPECT_EQ(manager.mLog, Log({"prepare Old", "load Old"}));
    EXPECT_EQ(h.mUndo.GetCurrentTransactionIdx(), 0);
    // The whole jump over three transactions notifies once.
    EXPECT_EQ(h.mListener.mCalls, calls + 1);

    h.mLog.clear();
    manager.mLog.clear();
    h.Settle();
    h.mUndo.GoToTransaction(3);
    EXPECT_EQ(manager.mLog, Log({"prepare New", "load New"}));
    // The mirror case: going forward, "a" and "b" come before the load of "New" and are the ones
    // skipped.
    EXPECT_EQ(h.mLog, Log({"redo c", "redo d"}));
    EXPECT_EQ(h.mUndo.GetCurrentTransactionIdx(), 3);

    // One step back from the end, past no preset load: only the last transaction runs.
    h.mLog.clear();
    manager.mLog.clear();
    h.Settle();
    h.mUndo.Undo();
    EXPECT_EQ(h.mLog, Log({"undo d"}));
    EXPECT_TRUE(manager.mLog.empty());
}

TEST(UndoSystem, PresetChangesReloadThePresetAndItsPlaylistEntry)
{
    FakePresetManager manager;
    PresetData after = Preset("Multi");
    // Part numbers start at 1, so slot 2 takes its name from child 1, "Pad", and not from the
    // preset itself.
    after.mChildIds.resize(2);
    after.mChildIds[1].mName = "Pad";
    EXPECT_EQ(PresetUndoableChange(&manager, false, Preset("A"), after, 2, "", "").mDescription,
              "Preset Load (Part 2) : Pad");

    // No browser controller: the playlist step is left out, the load still happens.
    PresetTests::LogLines logLines;
    auto change = PresetChange(manager, "Before", "After", true);
    EXPECT_TRUE(change->Undo());
    EXPECT_EQ(manager.GetCurrentPreset().mId.mName, "Before");
    EXPECT_TRUE(manager.IsModified()) << "the mark it had before comes back";
    EXPECT_TRUE(change->Redo());
    EXPECT_FALSE(manager.IsModified());
    EXPECT_TRUE(logLines.Messages("error").empty());

    manager.SetPresetBrowserController(new PresetBrowserController("", &manager, {}, false, false, false));
    auto& playlist = manager.GetPresetBrowserController().GetPlaylistController();
    for (const char* path : {"song Other", "song After", "song Before"})
    {
        Norvane::JuceNorvaneLib::PlaylistEntry entry;
        entry.mSong.mPath = path;
        playlist.mEntries.push_back(entry);
    }
    ASSERT_TRUE(change->Undo());
    EXPECT_EQ(playlist.GetCurrentIndex(), 2);
    ASSERT_TRUE(change->Redo());
    EXPECT_EQ(playlist.GetCurrentIndex(), 1);
    // Removes "song Before", the entry the next undo looks for. The undo still succeeds, as the
    // preset load does not depend on the playlist.
    playlist.mEntries.pop_back();
    ASSERT_TRUE(change->Undo());
    EXPECT_EQ(playlist.GetCurrentIndex(), -1) << "no entry with that path: none is current";
}

TEST(UndoSystem, AChangeThatThrowsStopsTheReplayWithoutKillingTheHistory)
{
    PresetTests::LogLines logLines;
    History h;
    h.Lambda("a");
    h.Wait(1000);
    h.mUndo.AddLambdaChange([] { return true; }, []() -> bool { throw std::runtime_error("engine gone"); }, "broken");
    h.Wait(1000);
    h.Lambda("c");
    h.Settle();
    const int calls = h.mListener.mCalls;

    h.mUndo.GoToTransaction(0);
    EXPECT_FALSE(h.mUndo.IsBusy());
    EXPECT_EQ(h.mListener.mCalls, calls + 1);
    // The index moves past the failed change: undoing "c" gives 2, the broken one gives 1. Left at
    // 2, each further undo would hit the same change again.
    EXPECT_EQ(h.mUndo.GetCurrentTransactionIdx(), 1) << "stopped at the broken change";
    EXPECT_EQ(h.mLog, Log({"undo c"}));
    EXPECT_EQ(logLines.Messages("error"), std::vector<std::string>({"The undo history could not undo \"broken\": engine gone"}));

    // The next undo gets past it.
    h.Settle();
    h.mUndo.Undo();
    EXPECT_EQ(h.mUndo.GetCurrentTransactionIdx(), 0);
    EXPECT_EQ(h.mLog, Log({"undo c", "undo a"}));

    // A change that clears the whole history while it is undone ends the replay there.
    History clearing;
    clearing.Lambda("a");
    clearing.Wait(1000);
    // Clear runs inside a replay step, so the loop must not go on with the transactions it had
    // before; "undo a" would otherwise turn up in the log.
    clearing.mUndo.AddLambdaChange([] { return true; }, [&clearing] { return clearing.mUndo.Clear(), true; }, "reset");
    clearing.Wait(1000);
    clearing.Lambda("c");
    clearing.mUndo.GoToTransaction(0);
    EXPECT_FALSE(clearing.mUndo.IsBusy());
    EXPECT_EQ(clearing.mUndo.GetNbTransactions(), 0);
    EXPECT_EQ(clearing.mUndo.GetCurrentTransactionIdx(), 0);
    EXPECT_EQ(clearing.mLog, Log({"undo c"}));
}

TEST(UndoSystem, APausedReplayRetriesOnATimerUntilTheLoadCanRun)
{
    juce::MessageManager::getInstance();
    History h;
    FakePresetManager manager;
    h.mUndo.AddChange(PresetChange(manager, "Old", "New"));
    h.Settle();
    const int calls = h.mListener.mCalls;

    manager.mPreloading = true;
    h.mUndo.Undo();
    EXPECT_TRUE(h.mUndo.IsBusy());
    // Retries run on real time through the message loop; the hand-moved clock stands still here.
    juce::MessageManager::getInstance()->runDispatchLoopUntil(100);
    EXPECT_TRUE(h.mUndo.IsBusy());
    EXPECT_GT(manager.mPrepareCalls, 1) << "tried again meanwhile";
    EXPECT_EQ(h.mListener.mCalls, calls) << "nobody told before it is done";
    h.mUndo.Redo();
    h.Lambda("dropped");
    EXPECT_EQ(h.mUndo.GetNbTransactions(), 1) << "nothing else happens while busy";

    manager.mPreloading = false;
    ASSERT_TRUE(PumpUntilIdle(h.mUndo));
    // The refused attempts left no lines, and the load ran once.
    EXPECT_EQ(manager.mLog, Log({"prepare Old", "load Old"}));
    EXPECT_EQ(h.mUndo.GetCurrentTransactionIdx(), 0);
    EXPECT_EQ(h.mListener.mCalls, calls + 1);
}

TEST(UndoSystem, APausedReplayGivesUpAndDiesWithItsHistory)
{
    juce::MessageManager::getInstance();
    // Declared outside the inner block because the changes point to it, and it is still read once
    // the history is gone.
    FakePresetManager manager;
    PresetTests::LogLines logLines;
    manager.mPreloading = true;
    {
        History h;
        h.mUndo.AddChange(PresetChange(manager, "Old", "New"));
        h.Settle();
        const int calls = h.mListener.mCalls;
        h.mUndo.Undo();
        // Calls the retry step directly. No message loop runs in this block, so the timer adds no
        // attempts and the count is exact: one from Undo plus kMaxRetries.
        for (int retry = 0; retry < UndoSystem::kMaxRetries; ++retry)
            h.mUndo.RunRetryStep();
        EXPECT_TRUE(h.mUndo.IsBusy());
        EXPECT_EQ(manager.mPrepareCalls, 1 + UndoSystem::kMaxRetries);
        // One step beyond the limit ends the replay, with one notification and one logged error,
        // and leaves the index where it was.
        h.mUndo.RunRetryStep();
        EXPECT_FALSE(h.mUndo.IsBusy());
        EXPECT_EQ(h.mListener.mCalls, calls + 1);
        EXPECT_EQ(logLines.Messages("error").size(), 1u);
        EXPECT_TRUE(h.mUndo.CanUndo()) << "the load is still to be undone";

        // A new paused replay, then the history goes away while it waits.
        manager.mPrepareCalls = 0;
        h.Settle();
        h.mUndo.Undo();
        EXPECT_TRUE(h.mUndo.IsBusy());
    }
    // Twice the time in which the previous test sees a retry, so a timer that outlived its history
    // would raise the count above 1.
    juce::MessageManager::getInstance()->runDispatchLoopUntil(200);
    EXPECT_EQ(manager.mPrepareCalls, 1) << "nothing runs once the history is gone";
}
