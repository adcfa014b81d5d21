// The preset database's update: the claim shared by the instances, the scan of the preset files,
// the background task with its own connection, and the featured list.
#include "BrowserViewRecorders.h"
#include "LogCapture.h"
#include "PresetManagerTestSupport.h"
#include "PresetTestSupport.h"
#include "ScopedEnv.h"
#include "UITestSupport.h"

#include "Preset/PresetData.h"
#include "Preset/PresetFile.h"
#include "PresetBrowser/BrowserViews.h"
#include "ReplacingFileWriter.h"
#include "Resources.h"
#include "PresetBrowser/PresetBrowserController.h"
#include "PresetBrowser/PresetFolderLock.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <functional>
#include <future>
#include <memory>
#include <thread>

#include <cerrno>
#include <csignal>
#include <fstream>
#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace fs = std::filesystem;
using namespace Norvane::JuceNorvaneLib;
using PresetTests::TemporaryFolder;

namespace DatabaseTests {

const std::string kProduct = "Brisquel 2";

// A browser controller whose list refreshes are counted and whose row writer can be watched.
class TestBrowser : public PresetBrowserController
{
public:
    // A background update starts after construction too: one started by the base constructor could
    // reach addPresetFromFile before the override below is in place, and go uncounted.
    TestBrowser(const std::string& inDatabase, bool inRunUpdate, bool inAsync)
        : PresetBrowserController(inDatabase, nullptr, {kProduct}, inRunUpdate && !inAsync, inAsync, false)
    {
        if (inRunUpdate && inAsync)
            StartDatabaseUpdate(true);
    }
    // Started after construction, so that the overrides below are in place for the task.
    TestBrowser(const std::string& inDatabase, std::function<void()> inOnAdd)
        : PresetBrowserController(inDatabase, nullptr, {kProduct}, false, false, false)
        , mOnAdd(std::move(inOnAdd))
    {
        StartDatabaseUpdate(true);
    }
    ~TestBrowser() override { StopDatabaseUpdate(); }

    void UpdateSmartFilledControllers(bool) override { ++mRefreshes; }
    int32_t addPresetFromFile(const PresetDataId& inId, const std::string& inFilePath, int64_t inTime,
                              bool inUseTransaction, bool inHide) override
    {
        ++mAdded;
        if (mOnAdd)
            mOnAdd();
        return PresetBrowserController::addPresetFromFile(inId, inFilePath, inTime, inUseTransaction, inHide);
    }

    // Runs timer 0 until the background update has ended and its result was taken.
    void DriveUpdateToItsEnd()
    {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(120);
        while (IsUpdateTaskPending() && std::chrono::steady_clock::now() < deadline)
        {
            timerCallback(0);
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        ASSERT_FALSE(IsUpdateTaskPending());
    }

    // When another connection held the write lock at construction, the claim is retried on the
    // update task: runs timer 0 until that task has given its answer and was taken, and counts the
    // refreshes from there.
    void SettleClaim()
    {
        DriveUpdateToItsEnd();
        mRefreshes = 0;
    }

    std::function<void()> mOnAdd;
    std::atomic<int> mAdded{0};
    int mRefreshes = 0;
};

class PresetDatabaseUpdate : public testing::Test
{
protected:
    void SetUp() override { fs::create_directories(Presets()); }
    void TearDown() override { PresetBrowserController::SetClaimClock({}); }

    std::string Presets() const { return mFolder.Path() + "/Presets"; }
    std::string DatabaseFile() const { return Presets() + "/db.db3"; }
    // The folder as the scan writes it into file_path.
    std::string Stored(const std::string& inRelative) const
    {
        return NormalizePresetPath(Presets()) + "/" + inRelative;
    }

    // A preset file at Presets/<instrument folder>/<group>/<bank>/<name>.
    std::string WritePreset(const std::string& inRelative, const std::string& inComment = "")
    {
        const fs::path path = fs::path(Presets()) / inRelative;
        PresetData preset;
        preset.mId.mName = path.filename().string();
        preset.mId.mPackName = path.parent_path().filename().string();
        preset.mId.mInstrumentIndex = 28;
        preset.mId.mIsFactory = path.parent_path().parent_path().filename() == "Factory";
        preset.mId.mType = "Piano";
        preset.mId.mSoundDesigner = "Norvane";
        preset.mId.mComment = inComment;
        preset.mFloatMap["Gain"] = 0.5f;
        fs::create_directories(path.parent_path());
        EXPECT_TRUE(PresetData::WritePresetFile(path.string(), preset)) << path;
        return path.string();
    }

    // Every column text of every row of a query on a connection of the test's own.
    std::vector<std::string> Query(const std::string& inSql, const SqlValues& inValues = {})
    {
        Database database(DatabaseFile());
        std::vector<std::string> texts;
        database.execute(inSql, inValues, &AppendRowTexts, &texts);
        return texts;
    }
    std::vector<std::string> StoredPaths()
    {
        std::vector<std::string> paths = Query("SELECT file_path FROM Preset_Id");
        std::sort(paths.begin(), paths.end());
        return paths;
    }
    std::vector<std::string> StatusRows()
    {
        return Query("SELECT value FROM Status WHERE name IN ('DBUpdate', 'UpdateCounter') ORDER BY name");
    }
    void WriteStatus(const std::string& inName, const std::string& inValue)
    {
        Database database(DatabaseFile());
        ASSERT_EQ(WriteStatusRow(database, inName, inValue), 0);
    }
    // Waits until an instance's update task has claimed the update ("DBUpdate" at 1).
    void WaitForTheClaim()
    {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        while (Query("SELECT value FROM Status WHERE name = 'DBUpdate'") != std::vector<std::string>{"1"} &&
               std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        ASSERT_EQ(Query("SELECT value FROM Status WHERE name = 'DBUpdate'"), std::vector<std::string>{"1"});
    }
    // An update on the background task over two instrument folders, which the test's timer 0 never
    // takes in: after the product's folder (its row written) the task holds until its browser did.
    std::unique_ptr<TestBrowser> StartAnUpdateThatHolds()
    {
        WritePreset(kProduct + "/User/Bank/A");
        WritePreset("Other Piano/User/Bank/B");
        auto browser = std::make_unique<TestBrowser>(DatabaseFile(), true, true);
        EXPECT_TRUE(browser->IsUpdateTaskPending());
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        while (StoredPaths().empty() && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        return browser;
    }

    TemporaryFolder mFolder;
};

} // namespace DatabaseTests

using namespace DatabaseTests;

// Preset files lie exactly three levels below the instrument folder; dot files are left out; an
// unchanged file time means no read; rows of files that went are removed; the Status rows end at 0.
TEST_F(PresetDatabaseUpdate, ScanFollowsTheFilesOfThePresetsFolder)
{
    const std::string a = WritePreset(kProduct + "/User/Bank/A", "first");
    WritePreset(kProduct + "/User/Bank/B");
    WritePreset(kProduct + "/Factory/Grand/C");
    WritePreset(kProduct + "/User/Loose");
    WritePreset(kProduct + "/User/Bank/Deeper/D");
    WritePreset(kProduct + "/User/Bank/.E");

    {
        TestBrowser browser(DatabaseFile(), true, false);
        EXPECT_FALSE(browser.IsUpdateTaskPending());
    }
    EXPECT_EQ(StoredPaths(), (std::vector<std::string>{Stored(kProduct + "/Factory/Grand/C"),
                                                       Stored(kProduct + "/User/Bank/A"),
                                                       Stored(kProduct + "/User/Bank/B")}));
    EXPECT_EQ(StatusRows(), (std::vector<std::string>{"0", "0"}));
    const auto comment = [this] {
        return Query("SELECT comment FROM Preset_Id WHERE file_path = ?", {SqlValue(Stored(kProduct + "/User/Bank/A"))});
    };
    EXPECT_EQ(comment(), std::vector<std::string>{"first"});

    // Rewritten with the same time: not read again. One second later: read.
    const auto time = fs::last_write_time(a);
    WritePreset(kProduct + "/User/Bank/A", "second");
    fs::last_write_time(a, time);
    fs::remove(Presets() + "/" + kProduct + "/User/Bank/B");
    {
        TestBrowser browser(DatabaseFile(), true, false);
    }
    EXPECT_EQ(comment(), std::vector<std::string>{"first"});
    EXPECT_EQ(StoredPaths(), (std::vector<std::string>{Stored(kProduct + "/Factory/Grand/C"),
                                                       Stored(kProduct + "/User/Bank/A")}));
    fs::last_write_time(a, time + std::chrono::seconds(1));
    {
        TestBrowser browser(DatabaseFile(), true, false);
    }
    EXPECT_EQ(comment(), std::vector<std::string>{"second"});
}

// Forty new files of one folder are committed after the 31st and after the 40th.
TEST_F(PresetDatabaseUpdate, RowsAreCommittedInBatchesOf31Files)
{
    for (int i = 0; i < 40; ++i)
        WritePreset(kProduct + "/User/Bank/P" + std::to_string(i));
    LogCapture log("database notice\n");
    {
        TestBrowser browser(DatabaseFile(), true, false);
    }
    std::vector<int> committedAfter;
    int inserted = 0;
    int atLastCommit = 0;
    for (const std::string& message : log.mMessages)
    {
        if (message.rfind("[execute] INSERT OR REPLACE INTO Preset_Id", 0) == 0)
            ++inserted;
        else if (message.rfind("[execute] COMMIT", 0) == 0 && inserted != atLastCommit)
            committedAfter.push_back(atLastCommit = inserted);
    }
    EXPECT_EQ(committedAfter, (std::vector<int>{31, 40}));
    EXPECT_EQ(StoredPaths().size(), 40u);
}

// A file whose statements fail is rolled back alone; the other files of its batch are kept.
TEST_F(PresetDatabaseUpdate, AFailingFileDoesNotDropItsBatch)
{
    for (const char* name : {"A", "B", "C"})
        WritePreset(kProduct + "/User/Bank/" + name);
    TestBrowser* self = nullptr;
    std::atomic<int> calls{0};
    std::promise<TestBrowser*> built;
    std::shared_future<TestBrowser*> ready = built.get_future().share();
    TestBrowser browser(DatabaseFile(), [&] {
        if (++calls == 2)
            ready.get()->GetDatabase().execute("INSERT INTO No_Such_Table VALUES (1)");
    });
    self = &browser;
    built.set_value(self);
    browser.DriveUpdateToItsEnd();
    EXPECT_EQ(StoredPaths().size(), 2u);
}

// A changed file that cannot be read keeps its row as it was, time included, so that the next update
// reads it again; once readable, it is taken in.
TEST_F(PresetDatabaseUpdate, AChangedFileThatCannotBeReadKeepsItsRow)
{
    const std::string a = WritePreset(kProduct + "/User/Bank/A", "first");
    {
        TestBrowser browser(DatabaseFile(), true, false);
    }
    const auto row = [this] {
        return Query("SELECT p.name, t.name, sd.name, pi.comment, pi.time_last_save FROM Preset_Id pi JOIN Packs p ON "
                     "p.key_id = pi.pack JOIN Types t ON t.key_id = pi.type JOIN Sound_Designers sd ON sd.key_id = "
                     "pi.sound_designer");
    };
    const std::vector<std::string> before = row();
    ASSERT_EQ(before.size(), 5u);
    const auto time = fs::last_write_time(a);

    PresetTests::WriteBytes(a, "not a preset");
    fs::last_write_time(a, time + std::chrono::seconds(5));
    {
        TestBrowser browser(DatabaseFile(), true, false);
    }
    EXPECT_EQ(row(), before);

    WritePreset(kProduct + "/User/Bank/A", "second");
    fs::last_write_time(a, time + std::chrono::seconds(5));
    {
        TestBrowser browser(DatabaseFile(), true, false);
    }
    EXPECT_EQ(Query("SELECT comment FROM Preset_Id"), std::vector<std::string>{"second"});
}

// While the background update runs, a write on the message thread still has its transaction (each
// has its own connection): a statement that fails in it leaves nothing of the preset.
TEST_F(PresetDatabaseUpdate, MessageThreadWritesKeepTheirTransactionWhileTheUpdateRuns)
{
    const std::unique_ptr<TestBrowser> held = StartAnUpdateThatHolds();
    TestBrowser& browser = *held;
    ASSERT_EQ(StoredPaths().size(), 1u);

    Database& database = browser.GetDatabase();
    ASSERT_EQ(database.execute("CREATE TRIGGER refuse_tags BEFORE INSERT ON Preset_Tags BEGIN SELECT "
                               "RAISE(ABORT, 'no'); END"),
              0);
    PresetDataId id("Bank", "Mine", "Piano", "Norvane");
    id.mInstrumentIndex = 28;
    id.mTags = {"tag"};
    browser.AddOrUpdatePreset(id, Presets() + "/Mine", 100, true);
    EXPECT_TRUE(browser.IsUpdateTaskPending());
    EXPECT_EQ(Query("SELECT COUNT(*) FROM Preset_Id WHERE name = 'Mine'"), std::vector<std::string>{"0"});
    EXPECT_EQ(Query("SELECT COUNT(*) FROM Tags"), std::vector<std::string>{"0"});
}

// "UpdateCounter" counts up from a number; anything else starts again at 0.
TEST_F(PresetDatabaseUpdate, UpdateCounterCountsFromNumbersOnly)
{
    TestBrowser browser(DatabaseFile(), false, false);
    for (const auto& [stored, expected] : std::vector<std::pair<std::string, std::string>>{
             {"7", "8"}, {"abc", "0"}, {"", "0"}, {"18446744073709551615", "0"}})
    {
        WriteStatus("UpdateCounter", stored);
        browser.IncrementUpdateCounter();
        EXPECT_EQ(Query("SELECT value FROM Status WHERE name = 'UpdateCounter'"), std::vector<std::string>{expected})
            << stored;
    }
}

// A claim younger than 121 seconds (either way) is honoured; an older one is taken over.
TEST_F(PresetDatabaseUpdate, AClaimOlderThan120SecondsIsTakenOver)
{
    WritePreset(kProduct + "/User/Bank/A");
    {
        TestBrowser first(DatabaseFile(), false, false);
    }
    for (const int64_t offset : {60, 120, -120, 121, -121})
    {
        WriteStatus("DBUpdate", "1");
        const std::vector<std::string> stamp = Query("SELECT timestamp FROM Status WHERE name = 'DBUpdate'");
        ASSERT_EQ(stamp.size(), 1u);
        const uint64_t claimed = std::stoull(stamp[0]);
        PresetBrowserController::SetClaimClock([claimed, offset] { return claimed + offset; });
        TestBrowser browser(DatabaseFile(), true, false);
        const bool tookOver = std::abs(offset) > 120;
        EXPECT_EQ(browser.IsWaitingForOtherUpdate(), !tookOver) << offset;
        EXPECT_EQ(Query("SELECT value FROM Status WHERE name = 'DBUpdate'"),
                  std::vector<std::string>{tookOver ? "0" : "1"})
            << offset;
    }
}

// An instance waiting on another's update takes it over once that claim outlives its lifetime
// (its owner died): the wait ends and the update runs here.
TEST_F(PresetDatabaseUpdate, AWaitingInstanceTakesOverAClaimThatOutlivedItsLifetime)
{
    WritePreset(kProduct + "/User/Bank/A");
    {
        TestBrowser first(DatabaseFile(), false, false);
    }
    WriteStatus("DBUpdate", "1");
    const std::vector<std::string> stamp = Query("SELECT timestamp FROM Status WHERE name = 'DBUpdate'");
    ASSERT_EQ(stamp.size(), 1u);
    std::atomic<uint64_t> now{std::stoull(stamp[0]) + 60};
    PresetBrowserController::SetClaimClock([&now] { return now.load(); });
    TestBrowser browser(DatabaseFile(), true, false);
    ASSERT_TRUE(browser.IsWaitingForOtherUpdate());
    // The waiting instance's own claim wrote the row again, with the time of the wall clock (a
    // second later on a slow run): the lifetime counts from that write.
    const std::vector<std::string> rewritten = Query("SELECT timestamp FROM Status WHERE name = 'DBUpdate'");
    ASSERT_EQ(rewritten.size(), 1u);
    const uint64_t claimed = std::stoull(rewritten[0]);
    now = claimed + 120;
    browser.timerCallback(0);
    EXPECT_TRUE(browser.IsWaitingForOtherUpdate());
    EXPECT_FALSE(browser.IsUpdateTaskPending());

    now = claimed + 121;
    browser.timerCallback(0);
    EXPECT_TRUE(browser.IsUpdateTaskPending());
    browser.DriveUpdateToItsEnd();
    EXPECT_FALSE(browser.IsWaitingForOtherUpdate());
    EXPECT_EQ(Query("SELECT value FROM Status WHERE name = 'DBUpdate'"), std::vector<std::string>{"0"});
    EXPECT_EQ(StoredPaths(), std::vector<std::string>{Stored(kProduct + "/User/Bank/A")});
}

// Two instances on one file: the first scans on its task, the second waits, refreshes when the
// counter moves, and takes in the results once the first one's update ended.
TEST_F(PresetDatabaseUpdate, TwoInstancesShareOneUpdate)
{
    WritePreset(kProduct + "/User/Bank/A");
    WritePreset("Other Piano/User/Bank/B");

    TestBrowser first(DatabaseFile(), true, true);
    ASSERT_TRUE(first.IsUpdateTaskPending());
    WaitForTheClaim();
    TestBrowser second(DatabaseFile(), true, true);
    second.SettleClaim();
    EXPECT_TRUE(second.IsWaitingForOtherUpdate());

    // The first instance waits after its own folder until its browser took the results in, so its
    // update is still running: the second sees the counter move. (On a loaded machine a poll may
    // also meet the first one's rows half written and refresh for their repair first.)
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (second.GetLastUpdateCounter() == "0" && std::chrono::steady_clock::now() < deadline)
    {
        second.timerCallback(0);
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    EXPECT_GE(second.mRefreshes, 1);
    EXPECT_TRUE(second.IsWaitingForOtherUpdate());
    EXPECT_NE(second.GetLastUpdateCounter(), "0");

    first.DriveUpdateToItsEnd();
    const int beforeTheEnd = second.mRefreshes;
    second.timerCallback(0);
    EXPECT_EQ(second.mRefreshes, beforeTheEnd + 1);
    EXPECT_FALSE(second.IsWaitingForOtherUpdate());
    EXPECT_EQ(second.GetLastUpdateCounter(), "0");
    second.timerCallback(0);
    EXPECT_EQ(second.mRefreshes, beforeTheEnd + 1);

    EXPECT_EQ(second.mAdded, 0);
    EXPECT_EQ(first.mAdded, 2);
    EXPECT_EQ(StoredPaths(), (std::vector<std::string>{Stored(kProduct + "/User/Bank/A"),
                                                       Stored("Other Piano/User/Bank/B")}));
    EXPECT_EQ(StatusRows(), (std::vector<std::string>{"0", "0"}));
}

// Another instance writes (its claim) after the scan's batch read and before it wrote: the batch
// still writes its files, and the other instance's write waits for the batch instead.
TEST_F(PresetDatabaseUpdate, AWriteOfAnotherInstanceDoesNotDropTheBatch)
{
    WritePreset(kProduct + "/User/Bank/A");
    WritePreset(kProduct + "/User/Bank/B");
    Database other(DatabaseFile());
    // The other instance gives up at once instead of waiting for the batch to end.
    ASSERT_EQ(other.execute("PRAGMA busy_timeout = 0"), 0);
    std::atomic<int> calls{0};
    std::promise<TestBrowser*> built;
    std::shared_future<TestBrowser*> ready = built.get_future().share();
    TestBrowser browser(DatabaseFile(), [&] {
        if (++calls != 1)
            return;
        std::string count;
        ready.get()->GetDatabase().QueryText("SELECT COUNT(*) FROM Preset_Id", count);
        WriteStatusRow(other, "DBUpdate", "1");
    });
    built.set_value(&browser);
    browser.DriveUpdateToItsEnd();
    EXPECT_EQ(StoredPaths(), (std::vector<std::string>{Stored(kProduct + "/User/Bank/A"),
                                                       Stored(kProduct + "/User/Bank/B")}));
}

// The task writes on a connection of its own: while its batch is open, the controller's
// connection on the message thread does not see (nor join) its uncommitted rows.
TEST_F(PresetDatabaseUpdate, TheBackgroundUpdateHasItsOwnConnection)
{
    WritePreset(kProduct + "/User/Bank/A");
    WritePreset(kProduct + "/User/Bank/B");
    std::promise<bool> inside;
    std::promise<void> resume;
    std::shared_future<void> resumed = resume.get_future().share();
    std::atomic<int> calls{0};
    TestBrowser* self = nullptr;
    std::promise<TestBrowser*> built;
    std::shared_future<TestBrowser*> browserReady = built.get_future().share();
    TestBrowser browser(DatabaseFile(), [&] {
        if (++calls != 2)
            return;
        TestBrowser* owner = browserReady.get();
        inside.set_value(&owner->GetDatabase() != &owner->GetModel().GetDatabase());
        resumed.wait();
    });
    self = &browser;
    built.set_value(self);
    auto insideFuture = inside.get_future();
    ASSERT_EQ(insideFuture.wait_for(std::chrono::seconds(60)), std::future_status::ready);
    EXPECT_TRUE(insideFuture.get());
    std::string count;
    browser.GetModel().GetDatabase().QueryText("SELECT COUNT(*) FROM Preset_Id", count);
    EXPECT_EQ(count, "0");
    resume.set_value();
    browser.DriveUpdateToItsEnd();
    EXPECT_EQ(StoredPaths().size(), 2u);
}

// Opening a browser (as the editor's first open does) on a file an earlier instance set up writes
// nothing on the calling thread: the unchanged instrument rows stay as they are and the claim is the
// update task's, on its own connection. The update still runs and ends.
TEST_F(PresetDatabaseUpdate, OpeningOnASetUpFileWritesNothingOnTheCallingThread)
{
    WritePreset(kProduct + "/User/Bank/A");
    {
        TestBrowser earlier(DatabaseFile(), true, true);
        earlier.DriveUpdateToItsEnd();
    }
    TestBrowser browser(DatabaseFile(), true, true);
    std::string changes;
    ASSERT_EQ(browser.GetModel().GetDatabase().QueryText("SELECT total_changes()", changes), 0);
    EXPECT_EQ(changes, "0");
    ASSERT_TRUE(browser.IsUpdateTaskPending());
    browser.DriveUpdateToItsEnd();
    EXPECT_EQ(StatusRows(), (std::vector<std::string>{"0", "0"}));
    EXPECT_EQ(StoredPaths(), std::vector<std::string>{Stored(kProduct + "/User/Bank/A")});
}

// An exception on the task ends the update cleanly: logged, Status rows back at 0.
TEST_F(PresetDatabaseUpdate, AnExceptionEndsTheUpdateCleanly)
{
    WritePreset(kProduct + "/User/Bank/A");
    LogCapture log("database error\n");
    TestBrowser browser(DatabaseFile(), [] { throw std::runtime_error("disk on fire"); });
    browser.DriveUpdateToItsEnd();
    EXPECT_TRUE(HasMessage(log, "The preset database update stopped: disk on fire"));
    EXPECT_EQ(StatusRows(), (std::vector<std::string>{"0", "0"}));
    EXPECT_FALSE(browser.IsWaitingForOtherUpdate());
}

// Destroying the controller during its update: no further folder is scanned, and the claim says
// the update stopped before its end.
TEST_F(PresetDatabaseUpdate, DestroyingTheControllerStopsItsUpdate)
{
    // The held update is stopped instead; the claim says that it stopped before its end.
    StartAnUpdateThatHolds();
    EXPECT_EQ(StoredPaths(), std::vector<std::string>{Stored(kProduct + "/User/Bank/A")});
    EXPECT_EQ(StatusRows(), (std::vector<std::string>{"2", "0"}));
    // The next start claims the update as if none had run.
    TestBrowser next(DatabaseFile(), true, true);
    next.DriveUpdateToItsEnd();
    EXPECT_EQ(StoredPaths().size(), 2u);
    EXPECT_EQ(StatusRows(), (std::vector<std::string>{"0", "0"}));
}

// An instance that waited for another's update, which was stopped before its end (its instance
// closed part-way), updates in its place: the files the stopped update never reached are listed.
TEST_F(PresetDatabaseUpdate, AWaitingInstanceUpdatesInThePlaceOfAStoppedUpdate)
{
    std::unique_ptr<TestBrowser> first = StartAnUpdateThatHolds();
    TestBrowser second(DatabaseFile(), true, true);
    second.SettleClaim();
    ASSERT_TRUE(second.IsWaitingForOtherUpdate());
    first.reset();
    ASSERT_EQ(StoredPaths(), std::vector<std::string>{Stored(kProduct + "/User/Bank/A")});

    second.timerCallback(0);
    EXPECT_TRUE(second.IsUpdateTaskPending());
    second.DriveUpdateToItsEnd();
    EXPECT_FALSE(second.IsWaitingForOtherUpdate());
    EXPECT_EQ(StoredPaths(), (std::vector<std::string>{Stored(kProduct + "/User/Bank/A"),
                                                       Stored("Other Piano/User/Bank/B")}));
    EXPECT_EQ(StatusRows(), (std::vector<std::string>{"0", "0"}));
}

// A browser made while its instance is being torn down (the host closed it as soon as it made it)
// starts no update: nothing is claimed, and the next start brings the files in.
TEST_F(PresetDatabaseUpdate, ABrowserMadeWhileItsInstanceClosesStartsNoUpdate)
{
    uitest::EnsureJuceGui(); // the browser listens to JUCE's queue
    WritePreset(kProduct + "/User/Bank/A");
    {
        PresetManagerTests::TestManager manager;
        manager.MarkClosing();
        PresetBrowserController browser(DatabaseFile(), &manager, {kProduct}, true, true, false);
        EXPECT_FALSE(browser.IsUpdateTaskPending());
    }
    EXPECT_TRUE(StatusRows().empty());
    EXPECT_TRUE(StoredPaths().empty());

    TestBrowser next(DatabaseFile(), true, true);
    next.DriveUpdateToItsEnd();
    EXPECT_EQ(StoredPaths(), std::vector<std::string>{Stored(kProduct + "/User/Bank/A")});
}

// The playlists and concerts load once this instance's own background update is over: timer 2,
// started by the update's last step, finds the task ended (its result not yet taken by timer 0)
// and loads them; a later poll of timer 0 does not load them again.
TEST_F(PresetDatabaseUpdate, PlaylistsLoadAfterTheFirstBackgroundUpdateOfAFreshFolder)
{
    WritePreset(kProduct + "/User/Bank/A");
    TestBrowser browser(DatabaseFile(), true, true);
    ASSERT_TRUE(browser.IsUpdateTaskPending());
    browser.InitPlaylistAndProjects();
    browser.WaitForUpdateTask();
    EXPECT_FALSE(browser.IsOwnUpdateRunning());
    EXPECT_EQ(browser.GetPlaylistController().GetInitCount(), 0);

    browser.timerCallback(2);
    EXPECT_EQ(browser.GetPlaylistController().GetInitCount(), 1);
    browser.DriveUpdateToItsEnd();
    browser.timerCallback(0);
    EXPECT_EQ(browser.GetPlaylistController().GetInitCount(), 1);
}

// The featured list: positions follow the list, items without a path are skipped with a log line,
// a preset that moves up keeps its new position, and an unchanged list writes nothing.
TEST_F(PresetDatabaseUpdate, FeaturedListSetsThePositions)
{
    for (const char* name : {"A", "B", "C"})
        WritePreset(kProduct + "/Factory/Bank/" + name);
    TestBrowser browser(DatabaseFile(), true, false);
    const auto positions = [this] {
        return Query("SELECT featured_idx FROM Preset_Id ORDER BY name");
    };
    const auto writeList = [this](const std::string& inItems) {
        PresetTests::WriteBytes(Presets() + "/presets.featured.xml",
                                "<?xml version=\"1.0\"?>\n<rootnode version=\"1\">" + inItems + "</rootnode>\n");
    };
    const std::string a = "<item path=\"" + kProduct + "/Factory/Bank/A\"/>";
    const std::string b = "<item path=\"/" + kProduct + "/Factory/Bank/B\"/>";
    const std::string c = "<item path=\"" + kProduct + "/Factory/Bank/C\"/>";

    LogCapture log("database notice\n");
    writeList(a + "<item/>" + b + c);
    browser.PopulateFeatured();
    EXPECT_EQ(positions(), (std::vector<std::string>{"1", "2", "3"}));
    EXPECT_TRUE(HasMessage(log, "Featured preset skipped: an item has no path"));

    writeList(b + c);
    browser.PopulateFeatured();
    EXPECT_EQ(positions(), (std::vector<std::string>{"10000", "1", "2"}));

    log.mMessages.clear();
    browser.PopulateFeatured();
    for (const std::string& message : log.mMessages)
        EXPECT_EQ(message.find("UPDATE"), std::string::npos) << message;
}

// ---- Editing and deleting ----

namespace DatabaseTests {

class PresetDatabaseEdit : public PresetDatabaseUpdate
{
protected:
    std::string KeyOf(const std::string& inRelative)
    {
        const std::vector<std::string> key =
            Query("SELECT key_id FROM Preset_Id WHERE file_path = ?", {SqlValue(Stored(inRelative))});
        return key.empty() ? std::string() : key[0];
    }
    static SelectedPresetInfo Edits(const std::string& inName, const std::string& inBank)
    {
        SelectedPresetInfo edits;
        edits.mFields[SelectedPresetInfo::kName] = inName;
        edits.mFields[SelectedPresetInfo::kPackName] = inBank;
        return edits;
    }
    bool Exists(const std::string& inRelative) const { return fs::exists(Presets() + "/" + inRelative); }
    void Execute(const std::string& inSql, const SqlValues& inValues = {})
    {
        Database database(DatabaseFile());
        ASSERT_EQ(database.execute(inSql, inValues), 0) << inSql;
    }
};

} // namespace DatabaseTests

// Renaming and moving a user preset: the file goes to the new bank's folder under "User", the old
// one goes, the row follows; a rename to the current name moves nothing and still writes the row.
TEST_F(PresetDatabaseEdit, RenameAndMoveKeepFileAndRowInStep)
{
    WritePreset(kProduct + "/User/Bank/A");
    TestBrowser browser(DatabaseFile(), true, false);
    const std::string key = KeyOf(kProduct + "/User/Bank/A");
    ASSERT_FALSE(key.empty());

    browser.updatePreset(Edits("A", ""), key, false, false, false);
    EXPECT_TRUE(Exists(kProduct + "/User/Bank/A"));
    EXPECT_EQ(KeyOf(kProduct + "/User/Bank/A"), key);

    browser.updatePreset(Edits("Renamed", "Moved"), key, false, false, false);
    EXPECT_FALSE(Exists(kProduct + "/User/Bank/A"));
    EXPECT_FALSE(Exists(kProduct + "/User/Bank/Renamed"));
    EXPECT_TRUE(Exists(kProduct + "/User/Moved/Renamed"));
    EXPECT_EQ(KeyOf(kProduct + "/User/Moved/Renamed"), key);
    EXPECT_EQ(Query("SELECT name FROM Preset_Id WHERE key_id = ?", {SqlValue(key)}),
              std::vector<std::string>{"Renamed"});

    // Names that are not one path component are refused before anything moves.
    for (const char* name : {"../Escaped", "a/b", ".."})
    {
        browser.updatePreset(Edits(name, ""), key, false, false, false);
        browser.updatePreset(Edits("", name), key, false, false, false);
    }
    EXPECT_TRUE(Exists(kProduct + "/User/Moved/Renamed"));
    EXPECT_EQ(KeyOf(kProduct + "/User/Moved/Renamed"), key);
}

// A rename or a move onto the name of another preset is refused before anything moves: every file
// keeps its bytes and every row its path and name.
TEST_F(PresetDatabaseEdit, RenameOrMoveOntoAnotherPresetIsRefused)
{
    for (const char* relative : {"/User/Bank/A", "/User/Bank/B", "/User/Other/A", "/User/Other/C"})
        WritePreset(kProduct + relative, relative);
    TestBrowser browser(DatabaseFile(), true, false);
    const std::string key = KeyOf(kProduct + "/User/Bank/A");
    ASSERT_FALSE(key.empty());
    const auto state = [this] {
        std::vector<std::string> state = Query("SELECT key_id, name, file_path FROM Preset_Id ORDER BY key_id");
        for (const std::string& file : PresetTests::FilesBelow(Presets() + "/" + kProduct))
            state.push_back(file + ": " + PresetTests::ReadBytes(Presets() + "/" + kProduct + "/" + file));
        return state;
    };
    const std::vector<std::string> before = state();
    ASSERT_EQ(before.size(), 16u);

    struct Case
    {
        const char* mName;
        const char* mBank;
    };
    // Onto B in its bank; into a bank that holds an A; renamed to C (free in its bank) into a bank
    // that holds a C.
    for (const Case& edit : {Case{"B", ""}, Case{"", "Other"}, Case{"C", "Other"}})
    {
        EXPECT_FALSE(browser.updatePreset(Edits(edit.mName, edit.mBank), key, false, false, false))
            << edit.mName << " " << edit.mBank;
        EXPECT_EQ(state(), before) << edit.mName << " " << edit.mBank;
    }
    // A free name still goes.
    EXPECT_TRUE(browser.updatePreset(Edits("D", "Other"), key, false, false, false));
    EXPECT_TRUE(Exists(kProduct + "/User/Other/D"));
    EXPECT_EQ(KeyOf(kProduct + "/User/Other/D"), key);
}

// A selection moved to another bank, with a characteristic added to both: B's move is refused (the
// bank holds a B of its own), so B's row keeps the characteristics of B's file, as A's has A's new
// file's.
TEST_F(PresetDatabaseEdit, ASelectionEditRefusedForOnePresetLeavesItsRowAsItsFile)
{
    for (const char* relative : {"/User/Bank/A", "/User/Bank/B", "/User/Other/B"})
        WritePreset(kProduct + relative, relative);
    TestBrowser browser(DatabaseFile(), true, false);
    const std::string a = KeyOf(kProduct + "/User/Bank/A");
    const std::string b = KeyOf(kProduct + "/User/Bank/B");
    ASSERT_FALSE(a.empty() || b.empty());
    SelectedPresetInfo edits = Edits("", "Other");
    edits.mFields[SelectedPresetInfo::kPackKey] = Query("SELECT key_id FROM Packs WHERE name = 'Other'").at(0);

    const bool edited = browser.EditPresets(edits, {a, b}, false, [&] {
        browser.InsertCharacteristics(std::vector<std::string>{"Bright"});
        for (const std::string& key : {a, b})
            browser.linkPresetToCharacteristics({"Bright"}, key, true);
        return std::pair{true, false};
    });
    EXPECT_FALSE(edited);
    const auto rowNames = [this](const std::string& inKey) {
        return Query("SELECT c.name FROM Characteristics c INNER JOIN Preset_Characteristics pc ON "
                     "pc.characteristic_key = c.key_id WHERE pc.preset_key = ?",
                     {SqlValue(inKey)});
    };
    const auto fileNames = [](const std::string& inPath) {
        PresetData preset;
        EXPECT_TRUE(PresetData::ReadPresetFile(inPath, preset, true, false)) << inPath;
        return preset.mId.mStyles;
    };
    EXPECT_EQ(rowNames(a), std::vector<std::string>{"Bright"});
    EXPECT_EQ(fileNames(Stored(kProduct + "/User/Other/A")), std::vector<std::string>{"Bright"});
    EXPECT_EQ(rowNames(b), std::vector<std::string>{});
    EXPECT_EQ(fileNames(Stored(kProduct + "/User/Bank/B")), std::vector<std::string>{});
    EXPECT_EQ(KeyOf(kProduct + "/User/Bank/B"), b);
}

// A rename followed by a move that fails: the file returns to its name and the row is unchanged.
TEST_F(PresetDatabaseEdit, AFailedMoveAfterTheRenameMovesTheFileBack)
{
    WritePreset(kProduct + "/User/Bank/A");
    TestBrowser browser(DatabaseFile(), true, false);
    const std::string key = KeyOf(kProduct + "/User/Bank/A");
    // A file where the new bank's folder should be: the folder cannot be made, the write fails.
    PresetTests::WriteBytes(Presets() + "/" + kProduct + "/User/Blocked", "not a folder");

    EXPECT_ANY_THROW(browser.updatePreset(Edits("Renamed", "Blocked"), key, false, false, false));
    EXPECT_TRUE(Exists(kProduct + "/User/Bank/A"));
    EXPECT_FALSE(Exists(kProduct + "/User/Bank/Renamed"));
    EXPECT_EQ(KeyOf(kProduct + "/User/Bank/A"), key);
}

namespace DatabaseTests {

// Preset A, listed by a browser whose database then refuses every update of a row (by a trigger,
// as when another instance holds the write lock).
class PresetDatabaseRowRefused : public PresetDatabaseEdit
{
protected:
    void SetUp() override
    {
        PresetDatabaseEdit::SetUp();
        mOriginal = WritePreset(kProduct + "/User/Bank/A", "before");
        mBytes = PresetTests::ReadBytes(mOriginal);
        mBrowser = std::make_unique<TestBrowser>(DatabaseFile(), true, false);
        mKey = KeyOf(kProduct + "/User/Bank/A");
        Execute("CREATE TRIGGER refuse_update BEFORE UPDATE ON Preset_Id BEGIN SELECT RAISE(ABORT, 'no'); END");
    }
    void TearDown() override
    {
        mBrowser.reset();
        PresetDatabaseEdit::TearDown();
    }

    std::string mOriginal;
    std::string mBytes;
    std::unique_ptr<TestBrowser> mBrowser;
    std::string mKey;
};

} // namespace DatabaseTests

// A row that cannot be written puts the file back where it was with its old content, and the edit
// answers false.
TEST_F(PresetDatabaseRowRefused, ARowThatCannotBeWrittenPutsTheFileBack)
{
    TestBrowser& browser = *mBrowser;
    const std::vector<std::string> files = PresetTests::FilesBelow(Presets());
    for (const auto& [name, bank] : std::vector<std::pair<std::string, std::string>>{
             {"Renamed", ""}, {"Renamed", "Other"}, {"", "Other"}, {"", ""}})
    {
        EXPECT_FALSE(browser.updatePreset(Edits(name, bank), mKey, false, false, false)) << name << "/" << bank;
        EXPECT_EQ(PresetTests::FilesBelow(Presets()), files) << name << "/" << bank;
        EXPECT_EQ(PresetTests::ReadBytes(mOriginal), mBytes) << name << "/" << bank;
        EXPECT_EQ(KeyOf(kProduct + "/User/Bank/A"), mKey);
    }
}

// The put-back meets a full disk: the preset stays whole (with the edited content the row does not
// name yet) rather than cut short, and the log says the content could not be put back.
TEST_F(PresetDatabaseRowRefused, APutBackTheDiskRefusesLeavesTheFileWhole)
{
    TestBrowser& browser = *mBrowser;
    std::string edited;
    // Only the write that puts the old content back over the edited one finds the disk full.
    ReplacingFileWriter::sWriteFault = [&](const std::string& inTarget) {
        const std::string now = PresetTests::ReadBytes(inTarget);
        if (now == mBytes)
            return 0;
        edited = now;
        return ENOSPC;
    };
    LogCapture log("preset error\n");
    SelectedPresetInfo edits = Edits("", "");
    edits.mFields[SelectedPresetInfo::kComment] = "after";
    const bool answer = browser.updatePreset(edits, mKey, false, false, true);
    ReplacingFileWriter::sWriteFault = nullptr;

    EXPECT_FALSE(answer);
    ASSERT_FALSE(edited.empty());
    EXPECT_EQ(PresetTests::ReadBytes(mOriginal), edited);
    PresetData read;
    EXPECT_TRUE(PresetData::ReadPresetFile(mOriginal, read, true, false));
    EXPECT_TRUE(HasMessage(log, "Could not put back the content of the preset "));
    EXPECT_EQ(KeyOf(kProduct + "/User/Bank/A"), mKey);
}

// Unused packs (except "User"), types, sound designers, characteristics and tags go, and so do
// links and metadata of presets that are gone.
TEST_F(PresetDatabaseEdit, RemoveUnusedEntriesClearsOrphans)
{
    WritePreset(kProduct + "/User/Bank/A");
    TestBrowser browser(DatabaseFile(), true, false);
    Execute("INSERT INTO Packs (name, factory) VALUES ('User', 0), ('Unused', 1)");
    Execute("INSERT INTO Types (name) VALUES ('Unused')");
    Execute("INSERT INTO Tags (name) VALUES ('Orphan')");
    Execute("INSERT INTO Characteristics (name) VALUES ('Orphan')");
    Execute("INSERT INTO Preset_Tags (preset_key, tag_key) SELECT 9999, key_id FROM Tags WHERE name = 'Orphan'");
    Execute("INSERT INTO Preset_Characteristics (preset_key, characteristic_key) SELECT 9999, key_id FROM "
            "Characteristics WHERE name = 'Orphan'");
    Execute("INSERT INTO Preset_Metadata (preset_key, name, value) VALUES (9999, 'x', 'y')");

    browser.RemoveUnusedEntries(true);
    std::vector<std::string> packs = Query("SELECT name FROM Packs ORDER BY name");
    EXPECT_EQ(packs, (std::vector<std::string>{"Bank", "User"}));
    EXPECT_EQ(Query("SELECT name FROM Types"), std::vector<std::string>{"Piano"});
    EXPECT_TRUE(Query("SELECT name FROM Tags").empty());
    EXPECT_TRUE(Query("SELECT name FROM Characteristics").empty());
    EXPECT_TRUE(Query("SELECT preset_key FROM Preset_Metadata WHERE preset_key = 9999").empty());
    EXPECT_TRUE(Query("SELECT preset_key FROM Preset_Tags").empty());
}

TEST_F(PresetDatabaseEdit, SetColumnForPresetsWritesTheKeysGiven)
{
    WritePreset(kProduct + "/User/Bank/A");
    WritePreset(kProduct + "/User/Bank/B");
    TestBrowser browser(DatabaseFile(), true, false);
    browser.SetColumnForPresets({KeyOf(kProduct + "/User/Bank/A")}, "favorite", "1");
    browser.SetColumnForPresets({}, "favorite", "1");
    browser.SetColumnForPresets({KeyOf(kProduct + "/User/Bank/B")}, "favorite = 1; DROP TABLE Packs; --", "1");
    EXPECT_EQ(Query("SELECT favorite FROM Preset_Id ORDER BY name"), (std::vector<std::string>{"1", "0"}));
    EXPECT_FALSE(Query("SELECT COUNT(*) FROM Packs").empty());
}

// Deleting a preset: its playlist entries become empty slots, its rows and file go; a preset whose
// file is already gone still loses its rows; a path without a row loses its file and no row.
TEST_F(PresetDatabaseEdit, DeletingPresets)
{
    WritePreset(kProduct + "/User/Bank/A");
    WritePreset(kProduct + "/User/Bank/B");
    WritePreset(kProduct + "/User/Bank/C");
    TestBrowser browser(DatabaseFile(), true, false);
    const std::string a = KeyOf(kProduct + "/User/Bank/A");
    Execute("INSERT INTO Preset_Playlists (preset_key, playlist_key, idx) VALUES (?, 1, 0)", {SqlValue(a)});

    browser.DeletePreset(a, Stored(kProduct + "/User/Bank/A"));
    EXPECT_FALSE(Exists(kProduct + "/User/Bank/A"));
    EXPECT_TRUE(KeyOf(kProduct + "/User/Bank/A").empty());
    EXPECT_EQ(Query("SELECT preset_key FROM Preset_Playlists"), std::vector<std::string>{"-1"});
    EXPECT_EQ(browser.GetPresetPathByKey(a), "");

    fs::remove(Presets() + "/" + kProduct + "/User/Bank/B");
    browser.DeletePresetByPath(Stored(kProduct + "/User/Bank/B"));
    EXPECT_TRUE(KeyOf(kProduct + "/User/Bank/B").empty());

    const std::string loose = WritePreset(kProduct + "/User/Bank/Loose");
    LogCapture log("database error\n");
    browser.DeletePresetByPath(loose);
    EXPECT_FALSE(fs::exists(loose));
    EXPECT_EQ(StoredPaths(), std::vector<std::string>{Stored(kProduct + "/User/Bank/C")});
    EXPECT_FALSE(HasMessage(log, "query failed"));
}

// Another instance holds the write lock past the browser's wait: a favourite is refused, its file
// stays as it was (the row and the file never disagree) and the view tells the user; once the lock
// is free it goes through.
TEST_F(PresetDatabaseEdit, AFavouriteRefusedByABusyDatabaseKeepsItsFileAndIsTold)
{
    const std::string file = WritePreset(kProduct + "/User/Bank/A");
    PresetTests::RecordingBrowserView view; // outlives the controller bound to it
    TestBrowser browser(DatabaseFile(), true, false);
    browser.SetPresetBrowser(&view);
    const std::string a = KeyOf(kProduct + "/User/Bank/A");
    const auto isFavourite = [&] {
        PresetData preset;
        EXPECT_TRUE(PresetData::ReadPresetFile(file, preset, true, true)) << file;
        return preset.mId.mIsFavorite;
    };

    Database other(DatabaseFile(), kShortBusyWait, false);
    ASSERT_EQ(other.execute("BEGIN IMMEDIATE"), 0);
    EXPECT_FALSE(browser.SetFavorites({a}, true));
    other.execute("COMMIT");
    EXPECT_EQ(view.GetFailures(),
              std::vector<std::string>{"The favourite could not be set: the preset database is busy.\nPlease try again."});
    EXPECT_EQ(Query("SELECT favorite FROM Preset_Id"), std::vector<std::string>{"0"});
    EXPECT_FALSE(isFavourite());

    EXPECT_TRUE(browser.SetFavorites({a}, true));
    EXPECT_EQ(Query("SELECT favorite FROM Preset_Id"), std::vector<std::string>{"1"});
    EXPECT_TRUE(isFavourite());
    EXPECT_EQ(view.GetFailures().size(), 1u);
}

// A write whose row statements fail changes nothing: a delete keeps the file with its row, and an
// insert that rolled back answers no key (its number would be given to the next preset).
TEST_F(PresetDatabaseEdit, AFailedRowWriteLeavesFileAndKeyAlone)
{
    WritePreset(kProduct + "/User/Bank/A");
    TestBrowser browser(DatabaseFile(), true, false);
    const std::string a = KeyOf(kProduct + "/User/Bank/A");
    Execute("CREATE TRIGGER refuse_delete BEFORE DELETE ON Preset_Id BEGIN SELECT RAISE(ABORT, 'no'); END");
    Execute("CREATE TRIGGER refuse_tags BEFORE INSERT ON Preset_Tags BEGIN SELECT RAISE(ABORT, 'no'); END");

    browser.DeletePresetByPath(Stored(kProduct + "/User/Bank/A"));
    EXPECT_TRUE(Exists(kProduct + "/User/Bank/A"));
    EXPECT_EQ(KeyOf(kProduct + "/User/Bank/A"), a);

    PresetDataId id("Bank", "Mine", "Piano", "Norvane");
    id.mInstrumentIndex = 28;
    id.mTags = {"tag"};
    EXPECT_EQ(browser.AddOrUpdatePreset(id, Stored(kProduct + "/User/Bank/Mine"), 100, true), -1);
    EXPECT_TRUE(KeyOf(kProduct + "/User/Bank/Mine").empty());
}

// Instrument 0's single variation is named "Undefined"; a row left nameless by an older version is
// renamed by the next update.
TEST_F(PresetDatabaseEdit, InstrumentZeroVariationIsNamedUndefined)
{
    const std::string query = "SELECT name FROM Variations WHERE instrument_id = 0";
    {
        TestBrowser browser(DatabaseFile(), true, false);
    }
    EXPECT_EQ(Query(query), std::vector<std::string>{"Undefined"});
    Execute("UPDATE Variations SET name = '' WHERE instrument_id = 0");
    {
        TestBrowser browser(DatabaseFile(), true, false);
    }
    EXPECT_EQ(Query(query), std::vector<std::string>{"Undefined"});
}

// DeleteBank refuses names that are not one folder name, and removes only inside the presets
// folder (and the "Shared" folder beside it).
TEST_F(PresetDatabaseEdit, DeleteBankStaysInsideItsFolders)
{
    WritePreset(kProduct + "/Factory/Grand/A");
    WritePreset(kProduct + "/User/Keep/B");
    TestBrowser browser(DatabaseFile(), true, false);
    PresetTests::WriteBytes(Presets() + "/Grand.json", "{}");
    PresetTests::WriteBytes(mFolder.Path() + "/Shared/Grand/sample.wav", "RIFF");
    PresetTests::WriteBytes(mFolder.Path() + "/Shared/other.wav", "RIFF");
    const std::string outside = mFolder.Path() + "/Elsewhere/Precious";
    PresetTests::WriteBytes(outside, "keep me");
    Execute("INSERT INTO Preset_Id (name, type, instrument_key, sound_designer, pack, file_path, time_last_save) "
            "SELECT 'Precious', 0, 28, 0, key_id, ?, '0' FROM Packs WHERE name = 'Grand'",
            {SqlValue(outside)});
    const std::vector<std::string> before = PresetTests::FilesBelow(mFolder.Path());

    for (const char* name : {"", ".", "..", "Grand/..", "..\\..", "a/b"})
    {
        browser.DeleteBank(name, 28);
        EXPECT_EQ(PresetTests::FilesBelow(mFolder.Path()), before) << name;
    }

    browser.DeleteBank("Grand", 28);
    EXPECT_FALSE(Exists(kProduct + "/Factory/Grand"));
    EXPECT_FALSE(fs::exists(Presets() + "/Grand.json"));
    EXPECT_FALSE(fs::exists(mFolder.Path() + "/Shared/Grand"));
    EXPECT_TRUE(fs::exists(mFolder.Path() + "/Shared/other.wav"));
    EXPECT_TRUE(Exists(kProduct + "/User/Keep/B"));
    EXPECT_TRUE(fs::exists(outside));
    EXPECT_EQ(StoredPaths(), (std::vector<std::string>{outside, Stored(kProduct + "/User/Keep/B")}));
}

namespace DatabaseTests {

// The instrument's user folder in a temporary program-data folder, with its presets folder.
struct UserFolder
{
    UserFolder() : mProgramData("NORVANE_PROGRAM_DATA", mFolder.Path())
    {
        juce::MessageManager::getInstance();
        Norvane::Resources::GetInstance()->ResetForModulePath("");
        fs::create_directories(mPresets);
    }
    ~UserFolder() { Norvane::Resources::GetInstance()->ResetForModulePath(""); }

    TemporaryFolder mFolder;
    ScopedEnv mProgramData;
    const std::string mPresets = mFolder.Path() + "/Norvane/Presets";
};

} // namespace DatabaseTests

// The Status rows are read only while the browser is shown (an editor is open), and then only when
// the database's files change: an idle instance wakes for nothing. Its own update is watched either way, and showing the browser takes in at
// once what another instance did meanwhile.
TEST_F(PresetDatabaseUpdate, TheStatusPollRunsOnlyWhileTheBrowserIsShown)
{
    uitest::EnsureJuceGui(); // the timers start only with JUCE's queue
    // The first instance's update stops before the second folder until its browser took the
    // results of the first one in: the second instance can never find it over.
    WritePreset(kProduct + "/User/Bank/A");
    WritePreset("Other Piano/User/Bank/B");

    TestBrowser first(DatabaseFile(), true, true);
    ASSERT_TRUE(first.IsUpdateTaskPending());
    EXPECT_TRUE(first.IsStatusTimerRunning());
    WaitForTheClaim();
    TestBrowser second(DatabaseFile(), true, true);
    second.SettleClaim();
    ASSERT_TRUE(second.IsWaitingForOtherUpdate());
    EXPECT_FALSE(second.IsStatusTimerRunning());

    // Hiding the first while its update runs keeps the watch; once it ended, nothing runs.
    first.SetShown(true);
    first.SetShown(false);
    EXPECT_TRUE(first.IsStatusTimerRunning());
    first.DriveUpdateToItsEnd();
    EXPECT_FALSE(first.IsStatusTimerRunning());

    // The second saw nothing while hidden; shown, it reads at once and then waits, parked, until
    // the database's files change: another instance's write wakes it.
    EXPECT_TRUE(second.IsWaitingForOtherUpdate());
    const int refreshes = second.mRefreshes;
    second.SetShown(true);
    EXPECT_FALSE(second.IsWaitingForOtherUpdate());
    EXPECT_GT(second.mRefreshes, refreshes);
    EXPECT_TRUE(second.IsStatusTimerRunning());
    EXPECT_TRUE(second.IsWaitingForDatabaseChange());
    WriteStatus("UpdateCounter", "written by another instance");
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (second.IsWaitingForDatabaseChange() && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    EXPECT_FALSE(second.IsWaitingForDatabaseChange());
    EXPECT_TRUE(second.IsStatusTimerRunning());
    second.SetShown(false);
    EXPECT_FALSE(second.IsStatusTimerRunning());

    first.SetShown(true);
    EXPECT_TRUE(first.IsStatusTimerRunning());
}

// A user preset saved through the preset manager gets its row at once; deleting it by its path
// removes the file and the row.
TEST(PresetDatabaseManager, ASavedUserPresetIsInTheDatabaseUntilDeleted)
{
    uitest::EnsureJuceGui(); // the browser's timers need JUCE's queue
    const UserFolder user;
    const std::string& presets = user.mPresets;
    {
        PresetManagerTests::TestManager manager;
        manager.SetPresetsFolder(GetPresetsFolder());
        auto* browser = new PresetBrowserController(presets + "/db.db3", &manager, {kProduct}, true, true, false);
        manager.SetPresetBrowserController(browser);
        browser->WaitForUpdateTask();
        browser->timerCallback(0);
        manager.mWrapper->Add(1, "Gain");
        PresetData preset;
        preset.mId = PresetManagerTests::Id("Mine", 28, 0, "My Bank");
        manager.SetCurrent(preset);
        ASSERT_TRUE(manager.SaveCurrentPresetAs(preset, 0, nullptr));

        const std::string path = NormalizePresetPath(presets + "/" + kProduct + "/User/My Bank/Mine");
        ASSERT_TRUE(fs::exists(path));
        std::string key;
        browser->GetDatabase().QueryText("SELECT key_id FROM Preset_Id WHERE file_path = ?", {SqlValue(path)}, key);
        ASSERT_FALSE(key.empty());
        EXPECT_EQ(browser->GetPresetPathByKey(key), path);

        browser->DeletePresetByPath(path);
        EXPECT_FALSE(fs::exists(path));
        EXPECT_EQ(browser->GetPresetPathByKey(key), "");
    }
}

// Renaming and moving the loaded preset from the info panel: the browser and the preset manager
// take the new identity, so that saving the current preset writes the renamed file (and no copy
// under the old name) and reading it back gives the new name and bank.
TEST(PresetDatabaseManager, TheRenamedCurrentPresetIsSavedAndReloadedUnderItsNewIdentity)
{
    uitest::EnsureJuceGui(); // the browser's timers need JUCE's queue
    const UserFolder user;
    const std::string& presets = user.mPresets;
    {
        PresetTests::RecordingBrowserView view; // the info panel's browser view, bound while the controller lives
        PresetManagerTests::TestManager manager;
        manager.SetPresetsFolder(GetPresetsFolder());
        auto* browser = new PresetBrowserController(presets + "/db.db3", &manager, {kProduct}, true, false, false);
        manager.SetPresetBrowserController(browser);
        browser->SetPresetBrowser(&view);
        manager.mWrapper->Add(1, "Gain");
        PresetData preset;
        preset.mId = PresetManagerTests::Id("Mine", 28, 0, "My Bank");
        manager.SetCurrent(preset);
        ASSERT_TRUE(manager.SaveCurrentPresetAs(preset, 0, nullptr));
        const std::string oldPath = NormalizePresetPath(presets + "/" + kProduct + "/User/My Bank/Mine");
        std::string key;
        browser->GetDatabase().QueryText("SELECT key_id FROM Preset_Id WHERE file_path = ?", {SqlValue(oldPath)}, key);
        ASSERT_FALSE(key.empty());
        browser->GetModel().SetCurrentPreset(manager.GetCurrentPreset().mId, oldPath, -1);

        SelectedPresetInfo edits;
        edits.mFields[SelectedPresetInfo::kName] = "Renamed";
        edits.mFields[SelectedPresetInfo::kPackName] = "Other Bank";
        ASSERT_TRUE(browser->updatePreset(edits, key, false, false, false));
        const std::string newPath = NormalizePresetPath(presets + "/" + kProduct + "/User/Other Bank/Renamed");
        EXPECT_EQ(browser->GetModel().mCurrentPresetPath, newPath);
        EXPECT_EQ(manager.GetCurrentPreset().mId.mName, "Renamed");
        EXPECT_EQ(manager.GetCurrentPreset().mId.mPackName, "Other Bank");

        manager.mWrapper->mLive[1] = 0.75f;
        ASSERT_TRUE(manager.SaveCurrentPresetAs(manager.GetCurrentPreset(), 0, nullptr));
        EXPECT_FALSE(fs::exists(oldPath));
        std::vector<std::string> paths;
        browser->GetDatabase().execute("SELECT file_path FROM Preset_Id", {}, &AppendRowTexts, &paths);
        EXPECT_EQ(paths, std::vector<std::string>{newPath});

        PresetData reloaded;
        ASSERT_TRUE(PresetData::ReadPresetFile(newPath, reloaded, true, false));
        EXPECT_EQ(reloaded.mId.mName, "Renamed");
        EXPECT_EQ(reloaded.mId.mPackName, "Other Bank");
        EXPECT_EQ(reloaded.mFloatMap["Gain"], 0.75f);
        std::string name;
        browser->GetDatabase().QueryText("SELECT name FROM Preset_Id WHERE file_path = ?", {SqlValue(newPath)}, name);
        EXPECT_EQ(name, "Renamed");
    }
}

// ---- A preset's edit and deletion across a kill and beside another instance ----

namespace DatabaseTests {

// Whether a process waits for the lock on the file (the system's table of locks shows it).
bool SomeoneWaitsForLock(const std::string& inPath)
{
    struct stat info
    {
    };
    if (::stat(inPath.c_str(), &info) != 0)
        return false;
    const std::string inode = ":" + std::to_string(info.st_ino) + " ";
    std::ifstream locks("/proc/locks");
    for (std::string line; std::getline(locks, line);)
        if (line.find("->") != std::string::npos && line.find(inode) != std::string::npos)
            return true;
    return false;
}

// Another instance's start in a process of its own, and the test's wait for it: until it has ended,
// or its update reports (through a pipe) that it found the presets folder's lock held.
class StartingInstance
{
public:
    explicit StartingInstance(const std::function<void()>& inStart)
    {
        if (::pipe2(mReport, O_CLOEXEC) != 0)
            mReport[0] = mReport[1] = -1;
        mPid = ::fork();
        if (mPid == 0)
        {
            const int report = mReport[1];
            PresetFolderLock::sWaitHook = [report] {
                const char byte = 1;
                (void)!::write(report, &byte, 1);
            };
            inStart();
            ::_exit(0);
        }
        ::close(mReport[1]);
    }
    ~StartingInstance()
    {
        Join();
        ::close(mReport[0]);
    }
    StartingInstance(const StartingInstance&) = delete;
    StartingInstance& operator=(const StartingInstance&) = delete;

    // Waits inSeconds at most: whether the start waits for the lock (false once it has ended).
    bool WaitsForTheLock(int inSeconds)
    {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(inSeconds);
        while (!mEnded && std::chrono::steady_clock::now() < deadline)
        {
            if (::waitpid(mPid, nullptr, WNOHANG) == mPid)
                mEnded = true;
            pollfd report{mReport[0], POLLIN, 0};
            if (!mEnded && ::poll(&report, 1, 5) == 1)
                return true;
        }
        return false;
    }
    void Join()
    {
        if (!mEnded && mPid > 0)
            ::waitpid(mPid, nullptr, 0);
        mEnded = true;
    }

private:
    int mReport[2] = {-1, -1};
    pid_t mPid = -1;
    bool mEnded = false;
};

// The user moves A from bank "Bank" to bank "Moved" (the panel has added the bank's row); a child
// process makes the move and is stopped at one of its steps; each start afterwards runs the update
// as the product's does.
class PresetMoveCrash : public PresetDatabaseEdit
{
protected:
    void SetUp() override
    {
        PresetDatabaseEdit::SetUp();
        WritePreset(kProduct + "/User/Bank/A", "moved");
        WritePreset(kProduct + "/User/Bank/B", "stays");
        {
            TestBrowser browser(DatabaseFile(), true, false);
        }
        Execute("INSERT INTO Packs (name, factory) VALUES ('Moved', 0)");
        mKey = KeyOf(kProduct + "/User/Bank/A");
        ASSERT_FALSE(mKey.empty());
        mEdits = Edits("", "Moved");
        mEdits.mFields[SelectedPresetInfo::kPackKey] = Query("SELECT key_id FROM Packs WHERE name = 'Moved'").at(0);
        fs::copy(Presets(), Snapshot(), fs::copy_options::recursive);
    }
    void TearDown() override
    {
        PresetBrowserController::sStoreStepHook = nullptr;
        PresetDatabaseEdit::TearDown();
    }

    std::string Snapshot() const { return mFolder.Path() + "/Snapshot"; }
    void RestoreSnapshot()
    {
        fs::remove_all(Presets());
        fs::copy(Snapshot(), Presets(), fs::copy_options::recursive);
    }
    std::string RecordPath() const { return Presets() + "/.preset.move.xml"; }

    // A process that makes the move and answers at the step given (kill or stop it), or exits
    // with 0 when the move succeeded.
    pid_t StartMove(int inStep, int inSignal)
    {
        const pid_t child = ::fork();
        if (child != 0)
            return child;
        // Running since before the panel added the bank's row (a start's update would remove it unused).
        TestBrowser browser(DatabaseFile(), false, false);
        int reached = 0;
        PresetBrowserController::sStoreStepHook = [&](const char*) {
            if (++reached == inStep)
                ::raise(inSignal);
        };
        if (mChange == Change::kDeleteA)
            ::_exit(browser.DeletePresetByPath(Stored(kProduct + "/User/Bank/A")) ? 0 : 1);
        if (mChange == Change::kDeleteBank)
        {
            browser.DeleteBank("Bank", 28);
            ::_exit(0);
        }
        if (mChange == Change::kDeleteSelection)
            ::_exit(browser.DeletePresetsByKey({mKey, KeyOf(kProduct + "/User/Bank/B")}) ? 0 : 1);
        if (mChange == Change::kEditSelection)
        {
            // A and B to bank "Moved", each given the characteristic "Bright".
            const std::vector<std::string> keys{mKey, KeyOf(kProduct + "/User/Bank/B")};
            ::_exit(browser.EditPresets(mEdits, keys, false, [&] {
                browser.InsertCharacteristics(std::vector<std::string>{"Bright"});
                for (const std::string& key : keys)
                    browser.linkPresetToCharacteristics({"Bright"}, key, true);
                return std::pair{true, false};
            })
                        ? 0
                        : 1);
        }
        ::_exit(browser.updatePreset(mEdits, mKey, mApplyComment, false, false) ? 0 : 1);
    }

    // The store after a start: the rows the browser lists (key, name, file, bank, comment) and the
    // preset files with the comment each holds; every listed file loads, and no record is left.
    std::vector<std::string> StartAndList()
    {
        {
            TestBrowser browser(DatabaseFile(), true, false);
        }
        std::vector<std::string> state =
            Query("SELECT pi.key_id, pi.name, pi.file_path, p.name, pi.comment FROM Preset_Id pi INNER JOIN Packs p "
                  "ON p.key_id = pi.pack WHERE pi.hide_in_browser = 0 ORDER BY pi.key_id");
        for (size_t i = 2; i < state.size(); i += 5)
        {
            PresetData preset;
            EXPECT_TRUE(PresetData::ReadPresetFile(state[i], preset, true, false)) << state[i];
        }
        for (const std::string& file : PresetTests::FilesBelow(Presets() + "/" + kProduct))
        {
            PresetData preset;
            EXPECT_TRUE(PresetData::ReadPresetFile(Presets() + "/" + kProduct + "/" + file, preset, true, false))
                << file;
            state.push_back(file + ": " + preset.mId.mComment);
        }
        EXPECT_FALSE(fs::exists(RecordPath()));
        return state;
    }

    // Killed at each step in turn (n = 1, 2, ... until the edit completes), the edit leaves the
    // store as before it or as after it, and after it as the same edit never stopped leaves it.
    // Answers the state after.
    std::vector<std::string> KillAtEveryStep(int inFewestSteps)
    {
        RestoreSnapshot();
        const std::vector<std::string> before = StartAndList();
        int status = 0;
        RestoreSnapshot();
        const pid_t complete = StartMove(1000, SIGKILL);
        EXPECT_EQ(::waitpid(complete, &status, 0), complete);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
        const std::vector<std::string> after = StartAndList();
        EXPECT_NE(before, after);
        int step = 1;
        for (; step < 50; ++step)
        {
            SCOPED_TRACE("killed at step " + std::to_string(step));
            RestoreSnapshot();
            const pid_t child = StartMove(step, SIGKILL);
            EXPECT_EQ(::waitpid(child, &status, 0), child);
            const bool completed = WIFEXITED(status) && WEXITSTATUS(status) == 0;
            EXPECT_TRUE(completed || (WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL)) << status;
            const std::vector<std::string> state = StartAndList();
            if (completed)
            {
                EXPECT_EQ(state, after);
                break;
            }
            EXPECT_TRUE(state == before || state == after) << ::testing::PrintToString(state);
        }
        EXPECT_GE(step, inFewestSteps) << "the edit has fewer steps than expected";
        return after;
    }

    // The store after the change made from the snapshot, never stopped.
    std::vector<std::string> StateAfterTheWholeChange()
    {
        RestoreSnapshot();
        int status = 0;
        const pid_t complete = StartMove(1000, SIGKILL);
        EXPECT_EQ(::waitpid(complete, &status, 0), complete);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
        return StartAndList();
    }

    // Another instance holding the presets folder's lock until it is killed (a process of its own:
    // a lock taken here would be shared with the children that inherit it); -1 when it could not.
    pid_t HoldTheLock()
    {
        int ready[2];
        if (::pipe(ready) != 0)
            return -1;
        const pid_t holder = ::fork();
        if (holder == 0)
        {
            const int folder = ::open(Presets().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
            const char held = folder >= 0 && ::flock(folder, LOCK_EX) == 0 ? 1 : 0;
            (void)!::write(ready[1], &held, 1);
            ::pause();
            ::_exit(0);
        }
        ::close(ready[1]);
        char held = 0;
        const bool answered = ::read(ready[0], &held, 1) == 1;
        ::close(ready[0]);
        if (answered && held == 1)
            return holder;
        ::kill(holder, SIGKILL);
        ::waitpid(holder, nullptr, 0);
        return -1;
    }

    // The change stopped (SIGSTOP) at the step given while another instance starts, then let go,
    // leaves the store as the same change never stopped. The start waits for the presets folder's
    // lock when inStartWaitsForTheLock (told when it does not); otherwise it ends or waits in the
    // database for the change, which cannot be seen from here: the change goes on after two seconds.
    void ExpectAStartDuringTheChangeToLeaveItWhole(int inStopAt, bool inStartWaitsForTheLock)
    {
        const std::vector<std::string> after = StateAfterTheWholeChange();
        int status = 0;
        RestoreSnapshot();
        const pid_t changer = StartMove(inStopAt, SIGSTOP);
        ASSERT_EQ(::waitpid(changer, &status, WUNTRACED), changer);
        ASSERT_TRUE(WIFSTOPPED(status)) << status;
        StartingInstance starter([this] { TestBrowser browser(DatabaseFile(), true, false); });
        const bool waits = starter.WaitsForTheLock(inStartWaitsForTheLock ? 60 : 2);
        if (inStartWaitsForTheLock)
            EXPECT_TRUE(waits) << "the start did not wait for the change";
        ::kill(changer, SIGCONT);
        ASSERT_EQ(::waitpid(changer, &status, 0), changer);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
        starter.Join();

        EXPECT_EQ(StartAndList(), after);
    }

    std::string mKey;
    SelectedPresetInfo mEdits;
    bool mApplyComment = false;
    // What the child does: A edited, A deleted, the bank deleted (A and B), A and B deleted as one
    // selection, A and B edited as one selection.
    enum class Change
    {
        kEdit,
        kDeleteA,
        kDeleteBank,
        kDeleteSelection,
        kEditSelection
    };
    Change mChange = Change::kEdit;
};

} // namespace DatabaseTests

// A bank change, a rename in the same bank with a new comment, a new comment alone and a deletion,
// each killed at every one of its steps: the store is as before the change or as after it, with
// one row for A under its key and one file (none once deleted), row and file telling the same.
TEST_F(PresetMoveCrash, AnEditIsBeforeOrAfterWhereverItIsKilled)
{
    const std::vector<std::string> bankMove = KillAtEveryStep(5);
    ASSERT_GE(bankMove.size(), 5u);
    // B's row, then A's; then the files.
    const std::string b = bankMove[0];
    EXPECT_EQ(bankMove, (std::vector<std::string>{b, "B", Stored(kProduct + "/User/Bank/B"), "Bank", "stays", mKey,
                                                  "A", Stored(kProduct + "/User/Moved/A"), "Moved", "moved",
                                                  "User/Bank/B: stays", "User/Moved/A: moved"}))
        << ::testing::PrintToString(bankMove);

    mEdits = Edits("Renamed", "");
    mEdits.mFields[SelectedPresetInfo::kComment] = "Warmer";
    mApplyComment = true;
    const std::vector<std::string> rename = KillAtEveryStep(4);
    EXPECT_EQ(rename, (std::vector<std::string>{b, "B", Stored(kProduct + "/User/Bank/B"), "Bank", "stays", mKey,
                                                "Renamed", Stored(kProduct + "/User/Bank/Renamed"), "Bank", "Warmer",
                                                "User/Bank/B: stays", "User/Bank/Renamed: Warmer"}))
        << ::testing::PrintToString(rename);

    mEdits = Edits("", "");
    mEdits.mFields[SelectedPresetInfo::kComment] = "Warmer";
    const std::vector<std::string> comment = KillAtEveryStep(3);
    EXPECT_EQ(comment, (std::vector<std::string>{b, "B", Stored(kProduct + "/User/Bank/B"), "Bank", "stays", mKey,
                                                 "A", Stored(kProduct + "/User/Bank/A"), "Bank", "Warmer",
                                                 "User/Bank/A: Warmer", "User/Bank/B: stays"}))
        << ::testing::PrintToString(comment);

    // Deleting A: its file goes inside the transaction that removes its rows.
    mChange = Change::kDeleteA;
    const std::vector<std::string> deleted = KillAtEveryStep(2);
    EXPECT_EQ(deleted, (std::vector<std::string>{b, "B", Stored(kProduct + "/User/Bank/B"), "Bank", "stays",
                                                 "User/Bank/B: stays"}))
        << ::testing::PrintToString(deleted);

    // Deleting the bank, and deleting A and B as one selection: both presets go, or neither.
    for (const auto& [change, fewestSteps] : {std::pair{Change::kDeleteBank, 4}, std::pair{Change::kDeleteSelection, 3}})
    {
        SCOPED_TRACE(change == Change::kDeleteBank ? "the bank deleted" : "the selection deleted");
        mChange = change;
        EXPECT_EQ(KillAtEveryStep(fewestSteps), std::vector<std::string>{});
    }
}

// A selection's edit (A and B moved to another bank, a characteristic added to both) killed at
// each of its steps: each preset is edited or not, whole, and its row holds the characteristics its
// file holds.
TEST_F(PresetMoveCrash, ASelectionEditKilledAnywhereLeavesEveryRowAsItsFile)
{
    mChange = Change::kEditSelection;
    int step = 1;
    for (; step < 50; ++step)
    {
        SCOPED_TRACE("killed at step " + std::to_string(step));
        RestoreSnapshot();
        int status = 0;
        const pid_t child = StartMove(step, SIGKILL);
        ASSERT_EQ(::waitpid(child, &status, 0), child);
        const bool completed = WIFEXITED(status) && WEXITSTATUS(status) == 0;
        EXPECT_TRUE(completed || (WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL)) << status;
        StartAndList();
        const std::vector<std::string> rows =
            Query("SELECT pi.file_path, (SELECT COUNT(*) FROM Preset_Characteristics pc WHERE pc.preset_key = "
                  "pi.key_id) FROM Preset_Id pi WHERE pi.hide_in_browser = 0 ORDER BY pi.key_id");
        ASSERT_EQ(rows.size(), 4u) << ::testing::PrintToString(rows);
        for (size_t i = 0; i < rows.size(); i += 2)
        {
            PresetData preset;
            ASSERT_TRUE(PresetData::ReadPresetFile(rows[i], preset, true, false)) << rows[i];
            const bool moved = rows[i].find("/User/Moved/") != std::string::npos;
            EXPECT_EQ(preset.mId.mStyles, moved ? std::vector<std::string>{"Bright"} : std::vector<std::string>{})
                << rows[i];
            EXPECT_EQ(rows[i + 1], moved ? "1" : "0") << rows[i];
        }
        if (completed)
            break;
    }
    EXPECT_GE(step, 6) << "the edit has fewer steps than expected";
}

// Another instance starts while a selection's edit is stopped after the characteristic was
// saved into the rows: its update waits for the edit, and the edit keeps the characteristic. (The
// bank "Moved" holds a preset C, so that the start keeps its row.)
TEST_F(PresetMoveCrash, AStartDuringASelectionEditKeepsItsCharacteristics)
{
    RestoreSnapshot();
    WritePreset(kProduct + "/User/Moved/C", "kept");
    fs::remove_all(Snapshot());
    fs::copy(Presets(), Snapshot(), fs::copy_options::recursive);
    mChange = Change::kEditSelection;
    ExpectAStartDuringTheChangeToLeaveItWhole(2, true);
    EXPECT_EQ(Query("SELECT pi.name FROM Preset_Id pi INNER JOIN Preset_Characteristics pc ON pc.preset_key = "
                    "pi.key_id WHERE pi.hide_in_browser = 0 ORDER BY pi.name"),
              (std::vector<std::string>{"A", "B"}));
}

// Records that no change of ours wrote (text that does not parse, an entry without its attributes, a
// stamp that is not one, a file outside the presets folder) are removed by the next start, which
// changes no preset.
TEST_F(PresetMoveCrash, ADamagedRecordIsRemovedAndChangesNothing)
{
    RestoreSnapshot();
    const std::vector<std::string> before = StartAndList();
    const std::string deletionRecord = Presets() + "/.preset.delete.xml";
    const std::string wrap = "<?xml version=\"1.0\"?>\n<rootnode>";
    const std::string a = Stored(kProduct + "/User/Bank/A");
    struct Case
    {
        bool mMove;
        std::string mText;
    };
    for (const Case& record :
         {Case{true, "not a record"}, Case{true, wrap + "<move key=\"" + mKey + "\" from=\"" + a + "\"/></rootnode>"},
          Case{false, "<rootnode><delete"},
          Case{false, wrap + "<delete key=\"" + mKey + "\" file=\"" + a + "\"/></rootnode>"},
          Case{false, wrap + "<delete key=\"" + mKey + "\" file=\"" + a + "\" stamp=\"1 2\"/></rootnode>"},
          Case{false, wrap + "<delete key=\"" + mKey + "\" file=\"/etc/hostname\" stamp=\"0 0 -1 0 0\"/></rootnode>"}})
    {
        SCOPED_TRACE(record.mText);
        const std::string path = record.mMove ? RecordPath() : deletionRecord;
        PresetTests::WriteBytes(path, record.mText);
        EXPECT_EQ(StartAndList(), before);
        EXPECT_FALSE(fs::exists(path));
    }
}

// A rename killed once its new file is written leaves its record; an instance already running
// (which started before the kill) then edits another preset: that edit settles the record first,
// so the killed rename is undone, and its own record takes the place.
TEST_F(PresetMoveCrash, AnEditSettlesTheRecordAnotherInstancesKillLeft)
{
    RestoreSnapshot();
    TestBrowser running(DatabaseFile(), false, false);
    mEdits = Edits("Renamed", "");
    int status = 0;
    const pid_t killed = StartMove(2, SIGKILL);
    ASSERT_EQ(::waitpid(killed, &status, 0), killed);
    ASSERT_TRUE(WIFSIGNALED(status)) << status;
    ASSERT_TRUE(fs::exists(RecordPath()));
    ASSERT_TRUE(Exists(kProduct + "/User/Bank/Renamed"));

    const std::string b = KeyOf(kProduct + "/User/Bank/B");
    SelectedPresetInfo comment = Edits("", "");
    comment.mFields[SelectedPresetInfo::kComment] = "Warmer";
    EXPECT_TRUE(running.updatePreset(comment, b, true, false, false));
    EXPECT_FALSE(fs::exists(RecordPath()));
    EXPECT_EQ(PresetTests::FilesBelow(Presets() + "/" + kProduct),
              (std::vector<std::string>{"User/Bank/A", "User/Bank/B"}));
    EXPECT_EQ(Query("SELECT name, comment FROM Preset_Id WHERE key_id = ?", {SqlValue(mKey)}),
              (std::vector<std::string>{"A", "moved"}));
    EXPECT_EQ(Query("SELECT comment FROM Preset_Id WHERE key_id = ?", {SqlValue(b)}),
              std::vector<std::string>{"Warmer"});
}

// An edit that read the preset's row while another instance held the lock, and gets the lock
// once that instance renamed the preset, is refused: it changes nothing and writes no file under
// the name it read.
TEST_F(PresetMoveCrash, AnEditOfAPresetRenamedWhileItWaitedIsRefused)
{
    RestoreSnapshot();
    const pid_t holder = HoldTheLock();
    ASSERT_GT(holder, 0);
    mEdits = Edits("", "");
    mEdits.mFields[SelectedPresetInfo::kComment] = "Warmer";
    mApplyComment = true;
    const pid_t editor = StartMove(1000, SIGKILL);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (!SomeoneWaitsForLock(Presets()) && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    EXPECT_TRUE(SomeoneWaitsForLock(Presets())) << "the edit did not wait for the lock";
    // The other instance's rename, as it leaves the store once done.
    fs::rename(Presets() + "/" + kProduct + "/User/Bank/A", Presets() + "/" + kProduct + "/User/Bank/Elsewhere");
    Execute("UPDATE Preset_Id SET name = 'Elsewhere', file_path = ? WHERE key_id = ?",
            {SqlValue(Stored(kProduct + "/User/Bank/Elsewhere")), SqlValue(mKey)});
    ::kill(holder, SIGKILL);
    int status = 0;
    ASSERT_EQ(::waitpid(holder, &status, 0), holder);
    ASSERT_EQ(::waitpid(editor, &status, 0), editor);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 1) << status;

    EXPECT_EQ(PresetTests::FilesBelow(Presets() + "/" + kProduct),
              (std::vector<std::string>{"User/Bank/B", "User/Bank/Elsewhere"}));
    EXPECT_EQ(Query("SELECT name, comment FROM Preset_Id WHERE key_id = ?", {SqlValue(mKey)}),
              (std::vector<std::string>{"Elsewhere", "moved"}));
    EXPECT_FALSE(fs::exists(RecordPath()));
}

// Another instance that starts while an edit is under way waits for it: its update neither undoes
// the edit nor lists the new file a second time. A bank change, a rename with a new comment and a
// new comment alone, each stopped once its new file is written, before the row commits.
TEST_F(PresetMoveCrash, AStartDuringAnotherInstancesEditWaitsForIt)
{
    SelectedPresetInfo rename = Edits("Renamed", "");
    rename.mFields[SelectedPresetInfo::kComment] = "Warmer";
    SelectedPresetInfo comment = Edits("", "");
    comment.mFields[SelectedPresetInfo::kComment] = "Warmer";
    const std::vector<std::pair<SelectedPresetInfo, bool>> edits{{mEdits, false}, {rename, true}, {comment, true}};
    for (const auto& [edits, applyComment] : edits)
    {
        SCOPED_TRACE("the edit to \"" + edits.mFields[SelectedPresetInfo::kName] + "\", \"" +
                     edits.mFields[SelectedPresetInfo::kPackName] + "\"");
        mEdits = edits;
        mApplyComment = applyComment;
        ExpectAStartDuringTheChangeToLeaveItWhole(2, true);
    }
}

// Another instance that starts while a preset's deletion is under way (its file removed, its rows
// not yet committed) leaves the deletion whole: A's file and rows go, B stays, and the deletion
// reports that it succeeded.
TEST_F(PresetMoveCrash, AStartDuringADeletionLeavesItWhole)
{
    mChange = Change::kDeleteA;
    ExpectAStartDuringTheChangeToLeaveItWhole(1, false);
    // A bank's deletion, and a selection's, stopped once A is gone: the start waits for it to finish.
    for (const Change change : {Change::kDeleteBank, Change::kDeleteSelection})
    {
        SCOPED_TRACE(change == Change::kDeleteBank ? "the bank deleted" : "the selection deleted");
        mChange = change;
        ExpectAStartDuringTheChangeToLeaveItWhole(2, true);
    }
}

// A bank's deletion killed once its presets are gone leaves its record. An instance already
// running then saves a new preset where B was (the database gives it B's old key): the next start
// finishes the deletion and keeps the new preset, whose file was written since the deletion began.
TEST_F(PresetMoveCrash, ASaveAfterADeletionCutShortIsKept)
{
    RestoreSnapshot();
    TestBrowser running(DatabaseFile(), false, false);
    mChange = Change::kDeleteBank;
    int status = 0;
    const pid_t killed = StartMove(4, SIGKILL);
    ASSERT_EQ(::waitpid(killed, &status, 0), killed);
    ASSERT_TRUE(WIFSIGNALED(status)) << status;
    ASSERT_TRUE(fs::exists(Presets() + "/.preset.delete.xml"));

    // The library's part of a save: the file's write begun, the file written, its entry updated.
    const std::string b = Stored(kProduct + "/User/Bank/B");
    {
        const std::shared_ptr<void> write = running.BeginPresetFileWrite(b);
        WritePreset(kProduct + "/User/Bank/B", "new");
        PresetData saved;
        ASSERT_TRUE(PresetData::ReadPresetFile(b, saved, true, false));
        running.UpdatePresetEntry(saved.mId, b, 0, true);
    }
    const std::vector<std::string> state = StartAndList();
    ASSERT_EQ(state.size(), 6u) << ::testing::PrintToString(state);
    EXPECT_EQ(std::vector<std::string>(state.begin() + 1, state.end()),
              (std::vector<std::string>{"B", b, "Bank", "new", "User/Bank/B: new"}));
}

// A rename of A killed once recorded, before its new file is written, leaves its record. An instance
// already running then saves a new preset under the name the rename would have given A: the save
// settles the record first, so that no later settling takes the new preset for the rename's file.
TEST_F(PresetMoveCrash, ASaveWhereAnEditCutShortWouldHavePutItsFileIsKept)
{
    RestoreSnapshot();
    TestBrowser running(DatabaseFile(), false, false);
    mEdits = Edits("Renamed", "");
    int status = 0;
    const pid_t killed = StartMove(1, SIGKILL);
    ASSERT_EQ(::waitpid(killed, &status, 0), killed);
    ASSERT_TRUE(WIFSIGNALED(status)) << status;
    ASSERT_TRUE(fs::exists(RecordPath()));
    const std::string renamed = Stored(kProduct + "/User/Bank/Renamed");
    ASSERT_FALSE(fs::exists(renamed));

    {
        const std::shared_ptr<void> write = running.BeginPresetFileWrite(renamed);
        WritePreset(kProduct + "/User/Bank/Renamed", "new");
        PresetData saved;
        ASSERT_TRUE(PresetData::ReadPresetFile(renamed, saved, true, false));
        running.UpdatePresetEntry(saved.mId, renamed, 0, true);
    }
    // The next start settles any record left.
    const std::vector<std::string> state = StartAndList();
    ASSERT_EQ(state.size(), 18u) << ::testing::PrintToString(state);
    EXPECT_EQ(std::vector<std::string>(state.end() - 3, state.end()),
              (std::vector<std::string>{"User/Bank/A: moved", "User/Bank/B: stays", "User/Bank/Renamed: new"}));
    EXPECT_EQ(state[11], "Renamed");
    EXPECT_EQ(state[12], renamed);
}

// An update that read A's file before another instance edited A (the update stopped between its
// read of the changed files and its writes of their rows) leaves the edit's row alone: after the
// next start, row and file tell the edit, even when the edited file's time is that of its row.
TEST_F(PresetMoveCrash, AnUpdateThatReadAFileBeforeAnEditKeepsTheEdit)
{
    SelectedPresetInfo rename = Edits("Renamed", "");
    rename.mFields[SelectedPresetInfo::kComment] = "Warmer";
    SelectedPresetInfo comment = Edits("", "");
    comment.mFields[SelectedPresetInfo::kComment] = "Warmer";
    mApplyComment = true;
    for (const SelectedPresetInfo& edits : {comment, rename})
    {
        SCOPED_TRACE("the edit to \"" + edits.mFields[SelectedPresetInfo::kName] + "\"");
        mEdits = edits;
        const std::vector<std::string> after = StateAfterTheWholeChange();
        int status = 0;
        RestoreSnapshot();
        // A's row asks to be read again: the update reads A's file.
        Execute("UPDATE Preset_Id SET time_last_save = '0' WHERE key_id = ?", {SqlValue(mKey)});
        const pid_t updater = ::fork();
        if (updater == 0)
        {
            PresetBrowserController::sStoreStepHook = [](const char* inStep) {
                static bool sStopped = false;
                if (!sStopped && std::string(inStep) == "files read")
                {
                    sStopped = true;
                    ::raise(SIGSTOP);
                }
            };
            {
                TestBrowser browser(DatabaseFile(), true, false);
            }
            ::_exit(0);
        }
        ASSERT_EQ(::waitpid(updater, &status, WUNTRACED), updater);
        ASSERT_TRUE(WIFSTOPPED(status)) << status;
        const pid_t editor = StartMove(1000, SIGKILL);
        ASSERT_EQ(::waitpid(editor, &status, 0), editor);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
        ::kill(updater, SIGCONT);
        ASSERT_EQ(::waitpid(updater, &status, 0), updater);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;

        const std::vector<std::string> row =
            Query("SELECT file_path, time_last_save FROM Preset_Id WHERE key_id = ?", {SqlValue(mKey)});
        ASSERT_EQ(row.size(), 2u);
        uint64_t rowTime = 0;
        if (row[1] != "0")
        {
            rowTime = std::stoull(row[1]);
            const timespec times[2] = {{static_cast<time_t>(rowTime), 0}, {static_cast<time_t>(rowTime), 0}};
            ASSERT_EQ(::utimensat(AT_FDCWD, row[0].c_str(), times, 0), 0) << row[0];
        }
        EXPECT_EQ(StartAndList(), after);
    }
}

// An update stopped while it waits for the presets folder's lock, which another instance holds,
// ends without it: the instance's teardown is not held up by the other instance, and the file it
// read is left for the next update.
TEST_F(PresetMoveCrash, AStoppedUpdateDoesNotWaitForAnotherInstancesLock)
{
    RestoreSnapshot();
    WritePreset(kProduct + "/User/Bank/C", "new");
    const pid_t holder = HoldTheLock();
    ASSERT_GT(holder, 0);
    std::promise<void> reached;
    std::atomic<bool> told{false};
    PresetBrowserController::sStoreStepHook = [&](const char* inStep) {
        if (std::string(inStep) == "files read" && !told.exchange(true))
            reached.set_value();
    };
    auto browser = std::make_unique<TestBrowser>(DatabaseFile(), true, true);
    const bool waits = reached.get_future().wait_for(std::chrono::seconds(60)) == std::future_status::ready;
    EXPECT_TRUE(waits) << "the update did not reach its writes";
    auto teardown = std::async(std::launch::async, [&] { browser.reset(); });
    const bool tornDown = teardown.wait_for(std::chrono::seconds(60)) == std::future_status::ready;
    ::kill(holder, SIGKILL);
    ::waitpid(holder, nullptr, 0);
    teardown.wait();
    EXPECT_TRUE(tornDown) << "the teardown waited for the other instance's lock";
    EXPECT_EQ(StoredPaths(), (std::vector<std::string>{Stored(kProduct + "/User/Bank/A"),
                                                       Stored(kProduct + "/User/Bank/B")}));
}

// ---- A save over a preset across a kill and beside another instance ----

namespace DatabaseTests {

// The user saves over "Mine" in "My Bank": a save that wrote "first" and one that writes "second"
// (in a child process where it is to be stopped or killed); the row's comment and the file's tell
// whether the two are in step.
class PresetDatabaseSave : public testing::Test
{
protected:
    void SetUp() override { uitest::EnsureJuceGui(); } // the browser's timers need JUCE's queue

    bool Save(const std::string& inComment, bool inRunUpdate)
    {
        PresetManagerTests::TestManager manager;
        manager.SetPresetsFolder(GetPresetsFolder());
        auto* browser = new PresetBrowserController(mDatabase, &manager, {kProduct}, inRunUpdate, false, false);
        manager.SetPresetBrowserController(browser);
        manager.mWrapper->Add(1, "Gain");
        PresetData preset;
        preset.mId = PresetManagerTests::Id("Mine", 28, 0, "My Bank");
        preset.mId.mComment = inComment;
        manager.SetCurrent(preset);
        return manager.SaveCurrentPresetAs(preset, 0, nullptr);
    }
    // An instance's start: its update runs to its end.
    void Start()
    {
        PresetManagerTests::TestManager manager;
        PresetBrowserController start(mDatabase, &manager, {kProduct}, true, false, false);
    }
    // The row's comment, then the file's.
    std::vector<std::string> RowAndFile()
    {
        std::vector<std::string> state;
        Database connection(mDatabase);
        connection.execute("SELECT comment FROM Preset_Id WHERE file_path = ?", {SqlValue(mPath)}, &AppendRowTexts,
                           &state);
        PresetData preset;
        EXPECT_TRUE(PresetData::ReadPresetFile(mPath, preset, true, false));
        state.push_back(preset.mId.mComment);
        return state;
    }
    std::string RowTime()
    {
        std::string time;
        Database connection(mDatabase);
        connection.QueryText("SELECT time_last_save FROM Preset_Id WHERE file_path = ?", {SqlValue(mPath)}, time);
        return time;
    }
    // Sets the file's time back to a row's: a save within the second of the file's previous write,
    // whose time no update can tell from the row's.
    void SetFileTime(const std::string& inRowTime)
    {
        const timespec times[2] = {{static_cast<time_t>(std::stoll(inRowTime)), 0},
                                   {static_cast<time_t>(std::stoll(inRowTime)), 0}};
        ASSERT_EQ(::utimensat(AT_FDCWD, mPath.c_str(), times, 0), 0);
    }
    // A process saving "second", stopped (SIGSTOP) or killed at the steps given (0: neither).
    pid_t StartSave(int inStopAt, int inKillAt)
    {
        const pid_t child = ::fork();
        if (child != 0)
            return child;
        static int sStopAt = 0;
        static int sKillAt = 0;
        static int sReached = 0;
        sStopAt = inStopAt;
        sKillAt = inKillAt;
        IPresetManager::sSaveStepHook = [](const char*) {
            ++sReached;
            if (sReached == sStopAt)
                ::raise(SIGSTOP);
            if (sReached == sKillAt)
                ::raise(SIGKILL);
        };
        ::_exit(Save("second", false) ? 0 : 1);
    }

    const UserFolder mUser;
    const std::string mPath = NormalizePresetPath(mUser.mPresets + "/" + kProduct + "/User/My Bank/Mine");
    const std::string mDatabase = mUser.mPresets + "/db.db3";
};

} // namespace DatabaseTests

// A save over an existing user preset, killed at each of its steps in turn: after the next start
// the row tells what the file holds, the old save or the new one, even when the new file's time is
// that of the old one.
TEST_F(PresetDatabaseSave, ASaveOverAPresetIsBeforeOrAfterWhereverItIsKilled)
{
    ASSERT_TRUE(Save("first", true));
    ASSERT_EQ(RowAndFile(), (std::vector<std::string>{"first", "first"}));

    int step = 1;
    for (; step < 20; ++step)
    {
        SCOPED_TRACE("killed at step " + std::to_string(step));
        const std::string before = RowTime();
        const pid_t child = StartSave(0, step);
        int status = 0;
        ASSERT_EQ(::waitpid(child, &status, 0), child);
        const bool completed = WIFEXITED(status) && WEXITSTATUS(status) == 0;
        ASSERT_TRUE(completed || (WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL)) << status;
        SetFileTime(before);
        Start();
        const std::vector<std::string> state = RowAndFile();
        ASSERT_EQ(state.size(), 2u);
        EXPECT_EQ(state[0], state[1]) << "the row says \"" << state[0] << "\", the file \"" << state[1] << "\"";
        if (completed)
        {
            EXPECT_EQ(state[1], "second");
            break;
        }
        // The next round starts from the first save again.
        ASSERT_TRUE(Save("first", true));
    }
    EXPECT_GE(step, 3) << "the save has fewer steps than its mark, file and row";
}

// Another instance starts while a save over the preset is under way (the save stopped once it has
// marked the row, before it writes the file); the save then completes, or is killed once the file
// is written. After the next start the row tells what the file holds, even when the new file's
// time is that of the old one.
TEST_F(PresetDatabaseSave, AStartDuringASaveLeavesRowAndFileInStep)
{
    for (const bool killed : {true, false})
    {
        SCOPED_TRACE(killed ? "the save killed once its file is written" : "the save completed");
        ASSERT_TRUE(Save("first", true));
        const std::string before = RowTime();
        const pid_t saver = StartSave(1, killed ? 2 : 0);
        int status = 0;
        ASSERT_EQ(::waitpid(saver, &status, WUNTRACED), saver);
        ASSERT_TRUE(WIFSTOPPED(status)) << status;

        // The start runs to its end, or waits for the save.
        StartingInstance starter([this] { Start(); });
        starter.WaitsForTheLock(60);
        ::kill(saver, SIGCONT);
        ASSERT_EQ(::waitpid(saver, &status, 0), saver);
        if (killed)
            EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << status;
        else
            EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
        starter.Join();
        SetFileTime(before);
        Start();
        const std::vector<std::string> state = RowAndFile();
        ASSERT_EQ(state.size(), 2u);
        EXPECT_EQ(state[0], state[1]) << "the row says \"" << state[0] << "\", the file \"" << state[1] << "\"";
        EXPECT_EQ(state[1], "second");
    }
}
