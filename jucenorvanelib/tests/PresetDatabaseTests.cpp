// The preset database: access layer, schema and model, reference rows and links, writing presets.
#include "PresetBrowser/Database.h"
#include "PresetBrowser/PresetBrowserController.h"
#include "PresetBrowser/PresetBrowserModel.h"

#include "PresetTestSupport.h"

#include "CException.h"
#include "Params/InstrumentVariationTable.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <set>

using namespace Norvane::JuceNorvaneLib;
using PresetTests::LogLines;
using PresetTests::TemporaryFolder;
using PresetTests::WriteBytes;

namespace {

// In the order the schema creates them, because the tests compare this list with the tables in
// creation order. A new table has to be added at the matching position.
const std::vector<std::string> kTables = {"Status",
                                          "Characteristics",
                                          "Instruments",
                                          "Packs",
                                          "Preset_Characteristics",
                                          "Preset_Id",
                                          "Preset_Recommendation_Names",
                                          "Preset_Recommendation_Coords",
                                          "Sound_Designers",
                                          "Types",
                                          "Variations",
                                          "Preset_Playlists",
                                          "Playlists",
                                          "Preset_Metadata",
                                          "Tags",
                                          "Preset_Tags"};

// Texts that would break SQL built by pasting: quotes, semicolons and an injected statement.
const std::vector<std::string> kHostileTexts = {"it's", "a;b", "x'); DELETE FROM Preset_Id; --", "\"quoted\" ''",
                                                "semi;colon'; DROP TABLE Packs; --"};

// Returns the texts of all columns of all rows in one flat list: one row with four columns gives
// four elements. A failed statement is recorded as a test failure, with the SQL as its message,
// and the test goes on.
std::vector<std::string> Column(Database& inDatabase, const std::string& inSql, const SqlValues& inValues = {})
{
    std::vector<std::string> texts;
    EXPECT_EQ(inDatabase.execute(inSql, inValues, &AppendRowTexts, &texts), 0) << inSql;
    return texts;
}

std::string Text(Database& inDatabase, const std::string& inSql, const SqlValues& inValues = {})
{
    std::string text;
    EXPECT_EQ(inDatabase.QueryText(inSql, inValues, text), 0) << inSql;
    return text;
}

std::vector<std::string> TableNames(Database& inDatabase)
{
    // SQLite adds a row to sqlite_master for each table it creates, so ordering by rowid gives the
    // order of creation.
    return Column(inDatabase, "SELECT name FROM sqlite_master WHERE type = 'table' ORDER BY rowid");
}

// Searches for a part of a message, so callers can leave out what varies, such as paths or the
// error text of the library.
bool Logged(const LogLines& inLog, const std::string& inText)
{
    for (const auto& entry : inLog.mEntries)
        if (entry.mMessage.find(inText) != std::string::npos)
            return true;
    return false;
}

PresetDataId MakePreset(const std::string& inName, const std::string& inPack)
{
    PresetDataId id(inPack, inName, "Keys", "Designer");
    id.mInstrumentIndex = 28;
    id.mComment = "comment of " + inName;
    // Tests count link rows by these lists: two styles, one tag and one metadata entry for each
    // preset made here.
    id.mStyles = {"Bright", "Warm"};
    id.mTags = {"tag1"};
    id.mMetadata = {{"Key", "Value"}};
    return id;
}

// Gives each test its own folder and a controller whose database lies in the "presets" subfolder.
// The controller is created at first use, so a test can start a log capture before the file is
// opened.
class PresetDatabase : public ::testing::Test
{
protected:
    std::string DatabasePath() const { return mFolder.Path() + "/presets/db.db3"; }

    PresetBrowserController& Controller()
    {
        if (!mController)
        {
            // SQLite creates a missing database file but not a missing folder, so this has to come
            // before the controller.
            std::filesystem::create_directories(mFolder.Path() + "/presets");
            mController = std::make_unique<PresetBrowserController>(
                DatabasePath(), nullptr, std::vector<std::string>{"Brisquel 2"}, false, false, false);
        }
        return *mController;
    }
    // Opens the database too when it is the first call of a test.
    Database& Db() { return Controller().GetDatabase(); }

    // Link and metadata rows whose preset has no row.
    int64_t OrphanLinks()
    {
        // Adds up the three tables, so the sum is 0 exactly when none of them has an orphan. COUNT
        // gives a row even for an empty table, so there is a number to parse.
        int64_t orphans = 0;
        for (const char* table : {"Preset_Characteristics", "Preset_Tags", "Preset_Metadata"})
            orphans += std::stoll(Text(Db(), std::string("SELECT COUNT(*) FROM ") + table +
                                                 " WHERE preset_key NOT IN (SELECT key_id FROM Preset_Id)"));
        return orphans;
    }

    // Declared before the controller, because members are destroyed in reverse order: the database
    // has to be closed before its folder goes away.
    TemporaryFolder mFolder;
    std::unique_ptr<PresetBrowserController> mController;
};

} // namespace

TEST(DatabaseAccess, OpensInWalModeRunsBoundStatementsAndReportsFailuresAsCodes)
{
    TemporaryFolder folder;
    LogLines log("database debug\n");
    Database database(folder.Path() + "/db.db3");
    ASSERT_TRUE(database.IsUsable());
    EXPECT_EQ(Text(database, "PRAGMA journal_mode"), "wal");

    ASSERT_EQ(database.execute("CREATE TABLE t (a TEXT, b INTEGER)"), 0);
    for (const std::string& text : kHostileTexts)
        ASSERT_EQ(database.execute("INSERT INTO t (a, b) VALUES (?, ?)", {text, int64_t{7}}), 0);
    // The rows come back in the order of insertion, so the list can be compared as it is: no text
    // was cut or changed.
    EXPECT_EQ(Column(database, "SELECT a FROM t ORDER BY rowid"), kHostileTexts);
    // The text with the DELETE statement is found as a plain value, in one row.
    EXPECT_EQ(Text(database, "SELECT COUNT(*) FROM t WHERE a = ? AND b = ?", {kHostileTexts[2], 7}), "1");
    // Logged statements show the text and the bound values.
    EXPECT_TRUE(Logged(log, "[execute] INSERT INTO t (a, b) VALUES (?, ?) -- bound: 'x''); DELETE FROM Preset_Id; --', 7"));

    // Failures are answered, logged and never thrown; so are placeholder/value mismatches.
    EXPECT_EQ(database.execute("SELEC nothing"), 1);
    EXPECT_TRUE(Logged(log, "[execute] query failed with error code 1 ("));
    // SQLite itself would take a placeholder without a value as NULL, so a wrong number of values
    // has to be noticed by the wrapper.
    EXPECT_EQ(database.execute("INSERT INTO t (a, b) VALUES (?, ?)", {"only one"}), 25 /* SQLITE_RANGE */);
    EXPECT_EQ(database.execute("SELECT 1", {"one too many"}), 25 /* SQLITE_RANGE */);
    // Still the five rows from the loop: the insert with one value missing did not run.
    EXPECT_EQ(Text(database, "SELECT COUNT(*) FROM t"), "5");

    // A row callback that throws stops the statement: code 1, for both kinds of execute.
    uint64_t count = 0;
    // The callback cannot turn the text into a number and throws. The exception must not travel
    // through SQLite's C code, so it ends as a return code.
    EXPECT_EQ(database.execute("SELECT 'not a number'", &StoreFirstColumnCount, &count), 1);
    EXPECT_EQ(database.execute("SELECT ?", {"not a number"}, &StoreFirstColumnCount, &count), 1);
    EXPECT_TRUE(Logged(log, "[execute] PREVIOUS CMD THROW"));
    // Statements of several parts take their values in order.
    EXPECT_EQ(database.execute("DELETE FROM t WHERE a = ?; DELETE FROM t WHERE a = ?", {"it's", "a;b"}), 0);
    // The two DELETE parts removed one row each, 5 - 2 = 3, so the second part got the second
    // value.
    EXPECT_EQ(Text(database, "SELECT COUNT(*) FROM t"), "3");
}

TEST(DatabaseAccess, AConnectionGivesBackItsCachedPagesOutsideTransactionsAndStillReads)
{
    TemporaryFolder folder;
    Database database(folder.Path() + "/db.db3");
    ASSERT_TRUE(database.IsUsable());
    ASSERT_EQ(database.execute("CREATE TABLE t (a TEXT)"), 0);
    {
        Transaction transaction(database);
        // 400 rows of 200 letters are 80,000 bytes, well above the 32 KiB expected in the cache
        // below.
        for (int row = 0; row < 400; ++row)
            ASSERT_EQ(database.execute("INSERT INTO t (a) VALUES (?)", {std::string(200, 'a' + row % 26)}), 0);
        ASSERT_TRUE(transaction.Commit());
    }
    // The letter b belongs to the rows 1, 27, 53 and so on up to 391, which are 16. There is no
    // index, so the query reads the whole table and fills the cache.
    ASSERT_EQ(Text(database, "SELECT COUNT(*) FROM t WHERE a LIKE 'b%'"), "16");
    const int64_t filled = database.GetCacheBytes();
    ASSERT_GT(filled, 32 * 1024);

    // Inside a transaction the pages stay: the transaction's reads and writes go on with them.
    {
        Transaction transaction(database);
        // The transaction is open, so this call must change nothing; the byte count has to be
        // exactly the same.
        database.ReleaseMemory();
        EXPECT_EQ(database.GetCacheBytes(), filled);
    }
    database.ReleaseMemory();
    EXPECT_LT(database.GetCacheBytes(), filled / 2);
    // The released pages are read from the file again, so the answer must be the one from before.
    EXPECT_EQ(Text(database, "SELECT COUNT(*) FROM t WHERE a LIKE 'b%'"), "16");

    // Without a usable connection both calls must still be possible and report an empty cache.
    Database unusable("");
    unusable.ReleaseMemory();
    EXPECT_EQ(unusable.GetCacheBytes(), 0);
}

TEST(DatabaseAccess, WithoutALibraryOrPathEveryStatementAnswersUnusable)
{
    TemporaryFolder folder;
    LogLines log("database debug\n");
    // A library file that exists beside the presets folder but cannot be loaded: the system's
    // library is not tried instead.
    WriteBytes(folder.Path() + "/Shared/x64/sqlite.so", "not a library");
    // The library is looked up through "presets/../Shared", and such a path can be followed only
    // if the presets folder exists.
    std::filesystem::create_directories(folder.Path() + "/presets");
    Database broken(folder.Path() + "/presets/db.db3");
    EXPECT_FALSE(broken.IsUsable());
    EXPECT_TRUE(Logged(log, "Failed to load sqlite dynamic library from " + folder.Path() + "/presets/../Shared/x64/sqlite.so"));
    // What is logged from here on comes from the two refused statements, which must not reach the
    // point where a statement is logged.
    log.Clear();
    EXPECT_EQ(broken.execute("SELECT 1"), kDatabaseUnusable);
    EXPECT_EQ(broken.execute("SELECT ?", {"x"}), kDatabaseUnusable);
    EXPECT_FALSE(Logged(log, "[execute]"));
    // The database file must not appear as a side effect of a failed start.
    EXPECT_FALSE(std::filesystem::exists(folder.Path() + "/presets/db.db3"));

    Database noPath("");
    EXPECT_EQ(noPath.execute("SELECT 1"), kDatabaseUnusable);
    // Nothing is written relative to the working directory.
    const auto workingFolder = std::filesystem::current_path();
    // The working directory belongs to the whole process. It is restored below, and the check in
    // between is an EXPECT, since leaving the test early would keep later tests in this folder.
    std::filesystem::current_path(folder.Path());
    {
        // A relative path is refused as a whole instead of being resolved against the working
        // directory.
        Database relative("db");
        EXPECT_EQ(relative.execute("SELECT 1"), kDatabaseUnusable);
    }
    std::filesystem::current_path(workingFolder);
    EXPECT_FALSE(std::filesystem::exists(folder.Path() + "/db"));
}

TEST(DatabaseAccess, LibraryCandidatesAreAbsoluteFilesThenTheSystemLibrary)
{
    // The list is in order of preference: beside the database's folder, beside the resources, then
    // the system. "/u/presets/db.db3" loses its file name and gets "/../Shared/x64/sqlite.so" in
    // its place.
    EXPECT_EQ(GetSqliteLibraryCandidates("/u/presets/db.db3", "/bundle/Resources/"),
              (std::vector<std::string>{"/u/presets/../Shared/x64/sqlite.so", "/bundle/Resources/../Shared/x64/sqlite.so",
                                        "libsqlite3.so.0"}));
    // Nothing relative to the working directory.
    EXPECT_EQ(GetSqliteLibraryCandidates("presets/db.db3", "Resources/"),
              (std::vector<std::string>{"libsqlite3.so.0"}));
}

TEST(DatabaseAccess, DamagedFileIsRebuiltAndTheUserIsTold)
{
    TemporaryFolder folder;
    const std::string path = folder.Path() + "/db.db3";
    // These bytes lack the header that a SQLite file starts with, so the file cannot be opened as
    // a database.
    WriteBytes(path, std::string(8192, 'x'));
    // A log file left beside the damaged file must not get in the way of the new database.
    WriteBytes(path + "-wal", std::string(4096, 'y'));
    LogLines log("database debug\n");
    PresetBrowserModel model(path, {"Brisquel 2"});
    // The flag tells the owner of the model that the rows are gone and have to be read from the
    // preset files again.
    EXPECT_TRUE(model.GetDatabase().WasRecreated());
    EXPECT_TRUE(Logged(log, "is damaged"));
    EXPECT_TRUE(Logged(log, "it is rebuilt from the preset files"));
    EXPECT_EQ(TableNames(model.GetDatabase()), kTables);
    EXPECT_EQ(Text(model.GetDatabase(), "PRAGMA integrity_check"), "ok");
}

TEST(DatabaseAccess, TransactionsCommitRollBackAndNeverKeepHalfAWrite)
{
    TemporaryFolder folder;
    Database database(folder.Path() + "/db.db3");
    // NOT NULL gives the third block below a statement that is certain to fail.
    ASSERT_EQ(database.execute("CREATE TABLE t (a TEXT NOT NULL)"), 0);
    {
        Transaction transaction(database);
        database.execute("INSERT INTO t (a) VALUES ('kept')");
        EXPECT_TRUE(transaction.Commit());
    }
    {
        // Commit is not called, so the end of the block has to roll the row back.
        Transaction transaction(database);
        database.execute("INSERT INTO t (a) VALUES ('dropped')");
    }
    {
        // A failed statement inside the transaction: the commit rolls everything back.
        Transaction transaction(database);
        database.execute("INSERT INTO t (a) VALUES ('half')");
        // SQLite undoes just the failing statement and leaves the transaction open, so a plain
        // COMMIT would keep 'half'. The transaction has to remember the failure and refuse.
        EXPECT_NE(database.execute("INSERT INTO t (a) VALUES (NULL)"), 0);
        EXPECT_FALSE(transaction.Commit());
    }
    {
        // A transaction opened inside another neither commits nor ends the outer one.
        Transaction outer(database);
        {
            Transaction inner(database);
            database.execute("INSERT INTO t (a) VALUES ('inner')");
            // The inner object does not own the transaction, so its commit answers false although
            // its statement worked.
            EXPECT_FALSE(inner.Commit());
        }
        // The inner object has been destroyed by now, and the outer transaction must have survived
        // that.
        EXPECT_TRUE(database.IsInTransaction());
    }
    EXPECT_FALSE(database.IsInTransaction());
    // 'inner' is gone as well: the outer object ended without a commit, and that rolls back what
    // was written through the inner one.
    EXPECT_EQ(Column(database, "SELECT a FROM t"), (std::vector<std::string>{"kept"}));
}

// A transaction whose BEGIN cannot have the write lock is not open: the statements meant for it fail
// unrun (also once the lock is free again) instead of running one by one, and nothing is committed.
TEST(DatabaseAccess, ATransactionThatCannotBeginRefusesItsStatements)
{
    TemporaryFolder folder;
    const std::string path = folder.Path() + "/db.db3";
    Database database(path);
    ASSERT_EQ(database.execute("CREATE TABLE t (a TEXT)"), 0);
    Database other(path);
    // A second connection holds the write lock, so the transaction below cannot get it.
    ASSERT_EQ(other.execute("BEGIN EXCLUSIVE"), 0);
    {
        Transaction transaction(database);
        EXPECT_FALSE(transaction.IsOpen());
        // SQLite may answer with an extended code whose low byte is the basic one: 261 & 0xFF is
        // 5, for example.
        EXPECT_EQ(transaction.GetBeginCode() & 0xFF, 5 /* SQLITE_BUSY */);
        // The lock is free from here on, so the refusals below come from the failed transaction
        // and no longer from the other connection.
        ASSERT_EQ(other.execute("COMMIT"), 0);
        EXPECT_NE(database.execute("INSERT INTO t (a) VALUES (?)", {"alone"}), 0);
        {
            // When this inner object ends it must not lift the refusal, which the insert after the
            // block checks.
            Transaction inner(database);
            EXPECT_FALSE(inner.IsOpen());
        }
        EXPECT_NE(database.execute("INSERT INTO t (a) VALUES ('after the inner one')"), 0);
        EXPECT_FALSE(transaction.Commit());
    }
    // With the failed transaction object gone, the same connection takes statements again.
    EXPECT_EQ(database.execute("INSERT INTO t (a) VALUES ('later')"), 0);
    // Read through the other connection, which sees what was really committed to the file.
    EXPECT_EQ(Column(other, "SELECT a FROM t"), std::vector<std::string>{"later"});
}

namespace {

// A process id that no process has: ids stay below the system's maximum.
long NoSuchProcess()
{
    // If the file cannot be read, the value stays 0 and the fixed number below is used.
    long maximum = 0;
    std::ifstream("/proc/sys/kernel/pid_max") >> maximum;
    return maximum > 0 ? maximum : 4194304;
}

} // namespace

// The full check runs the first time the process opens a file, and again only after a process that
// had it open ended without closing it (its marker is left); other openings run the quick check.
TEST(DatabaseAccess, TheFullIntegrityCheckRunsOncePerProcessOrAfterAnUncleanEnd)
{
    TemporaryFolder folder;
    const std::string path = folder.Path() + "/db.db3";
    // The process id is part of the name, so markers of several processes can lie side by side.
    const std::string ownMarker = path + "-open-" + std::to_string(::getpid());
    {
        Database first(path);
        EXPECT_EQ(first.GetIntegrityCheck(), IntegrityCheck::kFull);
        // Opened while the first connection is still open, so it shares the marker of the process.
        Database second(path);
        EXPECT_EQ(second.GetIntegrityCheck(), IntegrityCheck::kQuick);
        EXPECT_TRUE(std::filesystem::exists(ownMarker));
    }
    // Both connections have been closed, and the marker went with them.
    EXPECT_FALSE(std::filesystem::exists(ownMarker));

    // The marker of a process that still runs tells nothing; the one of a process that is gone does.
    const std::string running = path + "-open-" + std::to_string(::getppid());
    const std::string gone = path + "-open-" + std::to_string(NoSuchProcess());
    WriteBytes(running, "");
    {
        Database again(path);
        // The connections from the first block are closed, but this process has checked the file
        // once, so the quick check is enough.
        EXPECT_EQ(again.GetIntegrityCheck(), IntegrityCheck::kQuick);
    }
    WriteBytes(gone, "");
    {
        LogLines log("database debug\n");
        Database afterCrash(path);
        // The marker of the ended process outweighs the earlier check by this process.
        EXPECT_EQ(afterCrash.GetIntegrityCheck(), IntegrityCheck::kFull);
        EXPECT_TRUE(Logged(log, "was not closed by a process that had it open"));
        EXPECT_TRUE(Logged(log, "PRAGMA integrity_check"));
    }
    // The marker has done its work and is removed, otherwise each later opening would run the full
    // check again. The one of the running process is not ours to delete.
    EXPECT_FALSE(std::filesystem::exists(gone));
    EXPECT_TRUE(std::filesystem::exists(running));
}

TEST(DatabaseAccess, InsertOrUpdateAndEscape)
{
    TemporaryFolder folder;
    Database database(folder.Path() + "/db.db3");
    // The key has two columns, so the update has to match on both of them.
    ASSERT_EQ(database.execute("CREATE TABLE t (k TEXT, j INTEGER, v TEXT, PRIMARY KEY(k, j))"), 0);
    const std::string key = kHostileTexts[2];
    EXPECT_EQ(database.InsertOrUpdate("t", {{"k", key}, {"j", 1}}, {{"v", "first"}}), 0);
    EXPECT_EQ(database.InsertOrUpdate("t", {{"k", key}, {"j", 1}}, {{"v", kHostileTexts[0]}}), 0);
    // One row after two calls with the same key: the second call replaced the value instead of
    // adding a row.
    EXPECT_EQ(Column(database, "SELECT k, v FROM t"), (std::vector<std::string>{key, kHostileTexts[0]}));

    EXPECT_EQ(EscapeSqlQuotes("plain"), "plain");
    // Each quote is doubled on its own, also where two already stand together: two become four and
    // one becomes two. Escaping a text twice therefore changes it twice.
    EXPECT_EQ(EscapeSqlQuotes("a''b'"), "a''''b''");
}

TEST(PresetDatabaseModel, SchemaVersionsDecideWhatIsKept)
{
    struct Case
    {
        int mVersion;
        bool mMarkerKept;
        int mVersionAfter;
    };
    // Version 0 with a table keeps its content and is marked 28, the older 27 is dropped and built
    // anew, and the newer 29 is left as it is.
    for (const Case& test : {Case{0, true, 28}, Case{27, false, 28}, Case{29, true, 29}})
    {
        SCOPED_TRACE(test.mVersion);
        TemporaryFolder folder;
        const std::string path = folder.Path() + "/db.db3";
        {
            // The block closes this connection before the model opens the file.
            Database database(path);
            database.execute("CREATE TABLE Marker (a INTEGER)");
            database.execute("PRAGMA user_version = " + std::to_string(test.mVersion));
        }
        LogLines log("database debug\n");
        PresetBrowserModel model(path, {"Brisquel 2"});
        Database& database = model.GetDatabase();
        EXPECT_EQ(Text(database, "PRAGMA user_version"), std::to_string(test.mVersionAfter));
        const std::vector<std::string> tables = TableNames(database);
        EXPECT_EQ(std::count(tables.begin(), tables.end(), "Marker") == 1, test.mMarkerKept);
        // A file that holds any table is not completed; a recreated one gets the whole schema.
        EXPECT_EQ(tables == kTables, !test.mMarkerKept);
        // The message must appear for version 27 and for no other case.
        EXPECT_EQ(Logged(log, "has the older schema 27"), test.mVersion == 27);
    }
}

TEST(PresetDatabaseModel, NewFileGetsTheSchemaInstrumentsAndStatusRows)
{
    TemporaryFolder folder;
    LogLines log("database debug\n");
    PresetBrowserModel model(folder.Path() + "/db.db3", {"Brisquel 2"});
    Database& database = model.GetDatabase();
    EXPECT_EQ(TableNames(database), kTables);
    EXPECT_EQ(Text(database, "PRAGMA journal_mode"), "wal");
    // The new file's first writes did not wait for the disk; the connection's later ones do.
    EXPECT_EQ(Text(database, "PRAGMA synchronous"), "2");
    EXPECT_TRUE(Logged(log, "Creating table Preset_Tags : "));
    // The model was given a name alone; the key, version and category of the row come from the
    // product's table.
    EXPECT_EQ(Column(database, "SELECT key_id, name, version, category_id FROM Instruments"),
              (std::vector<std::string>{"28", "Brisquel 2", "2", "1"}));
    EXPECT_EQ(model.mInstrumentKeys, (std::vector<std::string>{"28"}));

    // Both variables start with values that are not expected, so the checks show that GetStatus
    // overwrites them even for a row without a value.
    std::string value = "stale";
    uint64_t timestamp = 5;
    EXPECT_EQ(model.GetStatus("DBUpdate", value, timestamp), 0);
    EXPECT_EQ(value, "");
    EXPECT_EQ(timestamp, 0u);
    EXPECT_EQ(model.SetStatus("DBUpdate", "1"), 0);
    EXPECT_EQ(model.GetStatus("DBUpdate", value, timestamp), 0);
    EXPECT_EQ(value, "1");
    // A lower bound only: it shows that writing the status stores a clock time in place of the 0
    // from before.
    EXPECT_GT(timestamp, 1700000000u);

    EXPECT_THROW(model.AddInstruments({""}, false), Norvane::CException);
    // With true the list is replaced rather than extended, so an empty list leaves no keys.
    model.AddInstruments({}, true);
    EXPECT_TRUE(model.mInstrumentKeys.empty());

    // A row that differs from the product's table is written again when the file is next opened.
    ASSERT_EQ(database.execute("UPDATE Instruments SET name = 'Old', version = '1', category_id = 7"), 0);
    // The first model is still open, so the correction also works with a second connection to the
    // same file.
    PresetBrowserModel reopened(folder.Path() + "/db.db3", {"Brisquel 2"});
    EXPECT_EQ(Column(reopened.GetDatabase(), "SELECT key_id, name, version, category_id FROM Instruments"),
              (std::vector<std::string>{"28", "Brisquel 2", "2", "1"}));
}

// The favourites (the first ten rows) are shuffled among themselves in front, the other rows
// among themselves behind them; without keeping the favourites every row may go anywhere.
TEST(PresetDatabaseModel, ShuffleKeepsFavoritesInFront)
{
    TemporaryFolder folder;
    PresetBrowserModel model(folder.Path() + "/db.db3", {});
    std::vector<std::string> names;
    for (int index = 0; index < 40; ++index)
    {
        PresetRow row;
        // The rows 0 to 9 are made favourites, in the same order as in the list of names.
        row.Set("pack", "p" + std::to_string(index), "Keys", "", 0, 28, 0, 0, -1, -1, index < 10, false, 0, index,
                "", false);
        model.mRows.push_back(row);
        names.push_back(row.mId.mName);
    }
    // Takes the rows from the first index up to but not including the second.
    const auto namesOf = [&model](std::size_t inBegin, std::size_t inEnd) {
        std::vector<std::string> part;
        for (std::size_t index = inBegin; index < inEnd; ++index)
            part.push_back(model.mRows[index].mId.mName);
        return part;
    };
    // Works on a copy. Comparing sorted lists tells whether the same rows are there, whatever
    // their order.
    const auto sorted = [](std::vector<std::string> inNames) {
        std::sort(inNames.begin(), inNames.end());
        return inNames;
    };
    const std::vector<std::string> favorites(names.begin(), names.begin() + 10);
    const std::vector<std::string> others(names.begin() + 10, names.end());

    // Fixed seed: each order below has a chance of 1 in 10! or less to come out unchanged.
    std::srand(1);
    model.ShuffleRows(true);
    ASSERT_EQ(model.mRows.size(), 40u);
    for (int index = 0; index < 40; ++index)
        EXPECT_EQ(model.mRows[static_cast<std::size_t>(index)].mId.mIsFavorite, index < 10);
    // Same names but another order: the shuffle must neither lose nor repeat a row, and it must
    // really move them.
    EXPECT_EQ(sorted(namesOf(0, 10)), sorted(favorites));
    EXPECT_NE(namesOf(0, 10), favorites) << "the favourites are shuffled";
    EXPECT_EQ(sorted(namesOf(10, 40)), sorted(others));
    EXPECT_NE(namesOf(10, 40), others) << "the other rows are shuffled";

    const std::vector<std::string> before = namesOf(0, 40);
    model.ShuffleRows(false);
    const std::vector<std::string> after = namesOf(0, 40);
    EXPECT_EQ(sorted(after), sorted(before));
    EXPECT_NE(after, before);
    // Ten places out of 40 can be filled in about 848 million ways, so the same ten favourites in
    // front would mean they were kept there.
    EXPECT_NE(sorted(namesOf(0, 10)), sorted(favorites)) << "favourites and others mixed";
}

TEST_F(PresetDatabase, HostileTextsRoundTripAndLeaveTheSchemaIntact)
{
    for (std::size_t index = 0; index < kHostileTexts.size(); ++index)
    {
        const std::string& text = kHostileTexts[index];
        // The number makes the preset name differ from the pack and type, which carry the bare
        // text, so mixed-up columns would show.
        PresetDataId id(text, text + std::to_string(index), text, text);
        id.mInstrumentIndex = 28;
        id.mComment = text;
        id.mStyles = {text};
        id.mTags = {text};
        id.mMetadata = {{text, text}};
        // The path is stored and searched as well, so it carries the same text.
        const std::string path = mFolder.Path() + "/presets/" + text + std::to_string(index);
        const int32_t key = Controller().AddOrUpdatePreset(id, path, 1234, true);
        ASSERT_GT(key, 0);
        // The joins drop the row if its pack, designer or type is missing, so a result also proves
        // that these three references exist.
        EXPECT_EQ(Column(Db(),
                         "SELECT pi.name, p.name, sd.name, t.name, pi.comment, pi.file_path FROM Preset_Id pi "
                         "JOIN Packs p ON p.key_id = pi.pack JOIN Sound_Designers sd ON sd.key_id = pi.sound_designer "
                         "JOIN Types t ON t.key_id = pi.type WHERE pi.key_id = ?",
                         {key}),
                  (std::vector<std::string>{id.mName, text, text, text, text, path}));
        EXPECT_EQ(Column(Db(),
                         "SELECT c.name FROM Characteristics c JOIN Preset_Characteristics pc ON "
                         "pc.characteristic_key = c.key_id WHERE pc.preset_key = ?",
                         {key}),
                  (std::vector<std::string>{text}));
        EXPECT_EQ(Column(Db(), "SELECT ta.name FROM Tags ta JOIN Preset_Tags pt ON pt.tag_key = ta.key_id WHERE pt.preset_key = ?",
                         {key}),
                  (std::vector<std::string>{text}));
        EXPECT_EQ(Column(Db(), "SELECT name, value FROM Preset_Metadata WHERE preset_key = ?", {key}),
                  (std::vector<std::string>{text, text}));
        EXPECT_EQ(Controller().GetPresetKeyByPath(path), key);
    }
    // The texts contain a DELETE on this table and a DROP of Packs; the full count and the
    // complete table list show that neither was run.
    EXPECT_EQ(Text(Db(), "SELECT COUNT(*) FROM Preset_Id"), std::to_string(kHostileTexts.size()));
    EXPECT_EQ(TableNames(Db()), kTables);
}

TEST_F(PresetDatabase, AddOrUpdateKeepsTheRowOfAPathAndRewritesIt)
{
    const std::string path = mFolder.Path() + "/presets/a";
    const int32_t key = Controller().AddOrUpdatePreset(MakePreset("A", "Bank"), path, 100, true);
    // Set directly in the table because the preset does not carry this column. Rewriting the row
    // must leave it alone.
    Db().execute("UPDATE Preset_Id SET hide_in_browser = 1 WHERE key_id = ?", {key});
    PresetDataId renamed = MakePreset("A2", "Bank2");
    renamed.mStyles = {"Warm"};
    renamed.mTags = {};
    EXPECT_EQ(Controller().AddOrUpdatePreset(renamed, path, 200, true), key);
    // There is no WHERE, so four texts also prove that the path still has a single row.
    EXPECT_EQ(Column(Db(), "SELECT pi.name, p.name, time_last_save, hide_in_browser FROM Preset_Id pi JOIN Packs p ON "
                           "p.key_id = pi.pack"),
              (std::vector<std::string>{"A2", "Bank2", "200", "1"}));
    // "Bright" from the first write is no longer linked; the links follow the new lists instead of
    // growing.
    EXPECT_EQ(Text(Db(), "SELECT COUNT(*) FROM Preset_Characteristics WHERE preset_key = ?", {key}), "1");
    EXPECT_EQ(Text(Db(), "SELECT COUNT(*) FROM Preset_Tags"), "0");
}

TEST_F(PresetDatabase, ReAddedPathGetsANewRowWithoutOrphanLinks)
{
    const std::string path = mFolder.Path() + "/presets/a";
    const PresetDataId id = MakePreset("A", "Bank");
    const int32_t first = Controller().AddOrUpdatePreset(id, path, 100, true);
    // A value that belongs to the old row; the new row must start with 10000 instead of inheriting
    // it.
    Db().execute("UPDATE Preset_Id SET featured_idx = 3 WHERE key_id = ?", {first});
    const int32_t second = Controller().addPresetFromFile(id, path, 100, true, false);
    // SQLite may give a freed highest key to the next row, so a different key does not come by
    // itself.
    EXPECT_NE(second, first);
    EXPECT_GT(second, 0);
    EXPECT_EQ(Text(Db(), "SELECT featured_idx FROM Preset_Id WHERE key_id = ?", {second}), "10000");
    EXPECT_EQ(Text(Db(), "SELECT COUNT(*) FROM Preset_Characteristics WHERE preset_key = ?", {second}), "2");
    EXPECT_EQ(Text(Db(), "SELECT COUNT(*) FROM Preset_Metadata WHERE preset_key = ?", {second}), "1");
    // The links of the first key must have been removed together with its row.
    EXPECT_EQ(OrphanLinks(), 0);
}

TEST_F(PresetDatabase, AFailedStatementInsideAWriteKeepsNothingOfThePreset)
{
    // Creates the database with its schema; the trigger below needs the Preset_Tags table.
    Controller();
    // The trigger makes the insert of the one tag fail, while the rows of the preset and its pack
    // are part of the same write.
    ASSERT_EQ(Db().execute("CREATE TRIGGER refuse_tags BEFORE INSERT ON Preset_Tags BEGIN SELECT RAISE(ABORT, 'no'); END"),
              0);
    Controller().AddOrUpdatePreset(MakePreset("A", "Bank"), mFolder.Path() + "/presets/a", 100, true);
    EXPECT_EQ(Text(Db(), "SELECT COUNT(*) FROM Preset_Id"), "0");
    // The pack row must go too, or the browser would hold a pack without a preset.
    EXPECT_EQ(Text(Db(), "SELECT COUNT(*) FROM Packs"), "0");
    EXPECT_EQ(OrphanLinks(), 0);
}

TEST_F(PresetDatabase, LinkWritersReplaceLinksAndRefuseUnknownNames)
{
    LogLines log("database debug\n");
    const int32_t key = Controller().AddOrUpdatePreset(MakePreset("A", "Bank"), mFolder.Path() + "/presets/a", 1, true);
    // The link writer takes the key as text, while the queries here bind it as a number.
    const std::string keyText = std::to_string(key);
    const auto names = [&] {
        return Column(Db(), "SELECT c.name FROM Characteristics c JOIN Preset_Characteristics pc ON "
                            "pc.characteristic_key = c.key_id WHERE pc.preset_key = ? ORDER BY c.name",
                      {key});
    };
    // A name twice finds fewer keys than names: logged, links unchanged.
    Controller().linkPresetToCharacteristics({"Warm", "Warm"}, keyText, true);
    EXPECT_TRUE(Logged(log, "Some characteristics are missing in the database"));
    EXPECT_EQ(names(), (std::vector<std::string>{"Bright", "Warm"}));
    Controller().linkPresetToCharacteristics({"Warm"}, keyText, true);
    EXPECT_EQ(names(), (std::vector<std::string>{"Warm"}));
    // An empty list is a valid request that removes the links, unlike the list with a repeated
    // name above, which changes nothing.
    Controller().linkPresetToCharacteristics({}, keyText, true);
    EXPECT_TRUE(names().empty());

    EXPECT_THROW(Controller().GetPresetKeyByPath("/nowhere"), std::invalid_argument);
    // An empty pack name stands for no pack and gives key 0, even when inserting is allowed.
    EXPECT_EQ(Controller().GetOrInsertPack("", true), 0);
    // Index 0 means no instrument, so no row may be made for it.
    Controller().EnsureInstrumentRow(0);
    EXPECT_EQ(Text(Db(), "SELECT COUNT(*) FROM Instruments WHERE key_id = 0"), "0");
}

TEST_F(PresetDatabase, VariationsAreFoundCreatedAndRenamed)
{
    using Norvane::WrapperLib::InstrumentVariationTable;
    auto& entries = InstrumentVariationTable::GetInstance()->mEntries;
    // A copy, while entries refers to the shared table. It is put back at the end, so nothing in
    // between may leave the test early.
    const auto saved = entries;
    InstrumentVariationTable::Entry entry;
    entry.mHasVariations = true;
    entry.mVariationNames = {"Grand", "Upright"};
    entries[40] = entry;

    // The two names have the indices 0 and 1, so 2 lies past the end; the call answers 1 and does
    // not throw.
    EXPECT_EQ(Controller().GetOrInsertVariation(2, 40, true), 1);
    // This call and the next both answer 0, and the key comes from the lookup after them. A caller
    // must not take the 0 for a failed insert.
    EXPECT_EQ(Controller().GetOrInsertVariation(1, 40, false), 0);
    EXPECT_EQ(Controller().GetOrInsertVariation(1, 40, true), 0);
    const int32_t key = Controller().GetOrInsertVariation(1, 40, false);
    EXPECT_GT(key, 0);
    entries[40].mVariationNames[1] = "Upright's";
    // The row is found by instrument and index, not by name, so a changed name keeps the key and
    // is written into the same row.
    EXPECT_EQ(Controller().GetOrInsertVariation(1, 40, true), key);
    EXPECT_EQ(Text(Db(), "SELECT name FROM Variations WHERE key_id = ?", {key}), "Upright's");
    entries = saved;
}
