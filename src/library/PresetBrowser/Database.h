#pragma once

#include "FileTools.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

struct sqlite3;

namespace Norvane::JuceNorvaneLib {

class PresetSearchIndex;

// SQLite's row callback: context, number of columns, column texts (null for SQL NULL), column
// names. A non-zero answer stops the statement (SQLite then reports SQLITE_ABORT).
using RowCallback = int (*)(void* inContext, int inColumns, char** inTexts, char** inNames);

// What execute answers when the SQLite library could not be loaded (hexadecimal DEAD).
constexpr int kDatabaseUnusable = 57005;

// The error of opening a database file: SQLite's result code and a message.
class DatabaseError : public std::runtime_error
{
public:
    DatabaseError(const std::string& inMessage, int32_t inCode)
        : std::runtime_error(inMessage)
        , mCode(inCode)
    {
    }
    int32_t GetCode() const { return mCode; }

private:
    int32_t mCode;
};

// One value bound to a "?" of a statement: a text, an integer or NULL. Everything that comes
// from a user, a preset file or an archive reaches SQLite this way, never inside the SQL text.
class SqlValue
{
public:
    enum class Kind
    {
        kText,
        kInteger,
        kNull,
    };

    SqlValue(const std::string& inText)
        : mKind(Kind::kText)
        , mText(inText)
    {
    }
    SqlValue(std::string&& inText)
        : mKind(Kind::kText)
        , mText(std::move(inText))
    {
    }
    SqlValue(const char* inText)
        : mKind(Kind::kText)
        , mText(inText ? inText : "")
    {
    }
    SqlValue(int32_t inValue)
        : mKind(Kind::kInteger)
        , mInteger(inValue)
    {
    }
    SqlValue(int64_t inValue)
        : mKind(Kind::kInteger)
        , mInteger(inValue)
    {
    }
    SqlValue(uint64_t inValue)
        : mKind(Kind::kInteger)
        , mInteger(static_cast<int64_t>(inValue))
    {
    }
    SqlValue(bool) = delete; // write 0 or 1 explicitly
    static SqlValue Null() { return SqlValue(); }

    Kind GetKind() const { return mKind; }
    const std::string& GetText() const { return mText; }
    int64_t GetInteger() const { return mInteger; }
    // The value as a log shows it: a text between single quotes (quotes doubled), a decimal
    // integer or NULL.
    std::string ToLogText() const;

private:
    SqlValue() = default;

    Kind mKind = Kind::kNull;
    std::string mText;
    int64_t mInteger = 0;
};

using SqlValues = std::vector<SqlValue>;

// How long a statement waits for another connection's lock: SQLite's busy timeout, then this many
// more attempts while the answer is still "busy".
struct BusyWait
{
    int32_t mTimeoutMs;
    int32_t mRetries;
};
// The connections of the host's and the message thread give up soon (a write that cannot get the
// lock fails and is reported); the background tasks wait longer and retry.
constexpr BusyWait kShortBusyWait{250, 0};
constexpr BusyWait kLongBusyWait{1000, 3};
// The browser's connection once it is set up: what the user does there (deleting, favourites,
// the lists of an instance that starts while another one writes) waits up to about three seconds
// for another instance's write before it fails and is told.
constexpr BusyWait kUserBusyWait{1000, 2};

// The check of a file when a connection opens it.
enum class IntegrityCheck
{
    kNone,  // not checked (a second connection of the same instance)
    kQuick, // "PRAGMA quick_check"
    kFull,  // "PRAGMA integrity_check": the first opening in this process, or after a process
            // that had the file open ended without closing it
};

// One SQLite connection to one database file. The SQLite library is loaded at run time; while it
// is not loaded every operation does nothing and execute answers kDatabaseUnusable. Statement
// failures are logged and returned as SQLite result codes, never thrown.
class Database
{
public:
    // Loads the library, binds the entry points, opens the file (WAL journal, the busy wait given)
    // and checks it (when asked: fully the first time this process opens the file or after an
    // unclean end of a process that had it open, quickly otherwise); a damaged file is recreated
    // empty. A DatabaseError of opening the file leaves the constructor. An empty or relative path
    // opens nothing: the object is unusable.
    explicit Database(const std::string& inDatabasePath, BusyWait inBusyWait = kShortBusyWait,
                      bool inCheck = true);
    ~Database();

    Database(const Database&) = delete;
    Database& operator=(const Database&) = delete;

    // Opens (or creates) the file, applies the busy timeout and switches the journal to WAL.
    // Throws DatabaseError when the file cannot be opened.
    void openDatabase(const std::string& inPath, int32_t inBusyTimeoutMs);
    // Closes the connection, deletes the file (and its WAL and shared-memory files) and opens it again.
    void ReCreateDatabase();

    // Runs one or several SQL statements; every row goes to the callback (which may be null).
    // Returns SQLite's result code, 0 for success. Never throws.
    int32_t execute(const std::string& inSql, RowCallback inCallback = nullptr, void* inContext = nullptr);
    // The same with values bound, in order, to the "?" of the statements. Never throws.
    int32_t execute(const std::string& inSql, const SqlValues& inValues, RowCallback inCallback = nullptr,
                    void* inContext = nullptr);
    // execute with StoreFirstColumnText into outText.
    int32_t QueryText(const std::string& inSql, std::string& outText);
    int32_t QueryText(const std::string& inSql, const SqlValues& inValues, std::string& outText);

    // Updates the row of the table that the key columns designate, or inserts it when there is
    // none. Column names are the caller's constants; every value is bound. Returns the code of
    // the UPDATE or the INSERT.
    using ColumnValues = std::vector<std::pair<std::string, SqlValue>>;
    int32_t InsertOrUpdate(const std::string& inTable, const ColumnValues& inKeys, const ColumnValues& inValues);

    // A WAL checkpoint of every attached database: 0 passive, 1 full. The result is not reported.
    void Checkpoint(uint8_t inMode);

    // Rows changed by the last INSERT, UPDATE or DELETE of this connection; 0 while unusable.
    int64_t GetChanges();

    // Whether a transaction is open on this connection.
    bool IsInTransaction();

    // Gives back the pages the connection keeps cached (the file stays in the system's cache):
    // called when a burst of work ends, so that an idle connection holds little more than the
    // file's schema. Does nothing inside a transaction.
    void ReleaseMemory();
    // The bytes of the connection's page cache; 0 while unusable or when the library cannot tell.
    int64_t GetCacheBytes();

    bool IsUsable() const { return mFunctionsLoaded; }
    const std::string& GetPath() const { return mDatabasePath; }
    // Whether the file was found damaged and recreated empty when it was opened.
    bool WasRecreated() const { return mRecreated; }
    // The check that ran when the file was opened.
    IntegrityCheck GetIntegrityCheck() const { return mIntegrityCheck; }
    const BusyWait& GetBusyWait() const { return mBusyWait; }
    // Changes the wait of the statements run from now on.
    void SetBusyWait(BusyWait inBusyWait);
    // While the flag is set, a busy statement is not attempted again (a task that is stopped).
    void SetAbortFlag(const std::atomic<bool>* inFlag) { mAbortFlag = inFlag; }
    // How many statements of this connection have failed so far; a transaction compares it at
    // its start and its commit.
    uint64_t GetFailureCount() const { return mFailureCount.load(std::memory_order_acquire); }
    // The in-memory preset columns of the file, shared by this process's connections to it; every
    // row this connection writes is reported to it once the connection's transaction has ended.
    // Null while unusable.
    PresetSearchIndex* GetSearchIndex() const { return mSearchIndex.get(); }

private:
    friend class Transaction;

    void LoadLibrary();
    void CheckIntegrity(IntegrityCheck inCheck);
    // A statement run while this answers non-zero fails with that code, unrun.
    int32_t RefusedStatement(const std::string& inSql, const SqlValues* inValues);
    // Calls the function while it reports SQLITE_BUSY, at most the busy wait's retries more times,
    // 50 ms apart.
    template <typename Attempt>
    int32_t RetryWhileBusy(Attempt&& inAttempt);
    // Runs the attempt (which reports SQLite's error text and whether the row callback threw)
    // with the busy retries, and logs a failure.
    template <typename Attempt>
    int32_t RunStatement(const std::string& inSql, const SqlValues* inValues, Attempt&& inAttempt);
    int32_t ExecuteBound(const std::string& inSql, const SqlValues& inValues, RowCallback inCallback,
                         void* inContext, std::string& outError, bool& outThrew);
    void LogFailure(int32_t inResult, const std::string& inError, const std::string& inSql,
                    const SqlValues* inValues);
    // SQLite's update hook: notes a row of a tracked table this connection changed.
    static void OnRowChanged(void* inDatabase, int inOperation, const char* inDatabaseName, const char* inTable,
                             long long inRowId);
    // Hands the noted rows to the search index once no transaction is open.
    void PublishRowChanges();

    DynamicLibrary mSharedSQLite;
    sqlite3* mConnection = nullptr;
    std::string mDatabasePath;
    BusyWait mBusyWait;
    bool mFunctionsLoaded = false;
    bool mRecreated = false;
    // Whether this connection counts in the process's record of open files (its marker file).
    bool mRegistered = false;
    IntegrityCheck mIntegrityCheck = IntegrityCheck::kNone;
    const std::atomic<bool>* mAbortFlag = nullptr;
    // The code of a BEGIN that failed, while its Transaction lives: the statements meant for it
    // fail instead of running one by one without it.
    int32_t mRefusedCode = 0;
    std::atomic<uint64_t> mFailureCount{0};
    std::shared_ptr<PresetSearchIndex> mSearchIndex;
    // Rows changed by statements of the open transaction (table, rowid), and whether there were
    // too many to note one by one.
    std::vector<std::pair<int32_t, int64_t>> mRowChanges;
    bool mRowChangesOverflow = false;
};

// The SQLite library files tried in order: beside the presets folder's "Shared" folder, beside
// the resources folder's "Shared" folder, then the system's library by name. File candidates
// are only absolute paths: nothing is loaded from the working directory.
std::vector<std::string> GetSqliteLibraryCandidates(const std::string& inDatabasePath,
                                                    const std::string& inResourcesFolder);

// A scoped write transaction: "BEGIN IMMEDIATE" at construction, "ROLLBACK" at destruction unless
// committed.
// Opened while the connection is already inside a transaction, it runs inside that one and
// neither commits nor rolls back.
// When "BEGIN IMMEDIATE" fails (another connection holds the write lock longer than the busy
// wait), the transaction is not open: every statement of the connection fails, unrun, until it is
// destroyed, and Commit answers false. Callers check IsOpen and report the failure.
class Transaction
{
public:
    explicit Transaction(Database& inDatabase);
    ~Transaction();

    Transaction(const Transaction&) = delete;
    Transaction& operator=(const Transaction&) = delete;

    // False when "BEGIN IMMEDIATE" failed; GetBeginCode then holds its code.
    bool IsOpen() const { return mBeginCode == 0; }
    int32_t GetBeginCode() const { return mBeginCode; }

    // Runs "COMMIT" when no statement of the connection failed since "BEGIN"; otherwise rolls
    // back (logged), so that a write is never kept half done. True when committed.
    bool Commit();
    bool IsCommitted() const { return mCommitted; }
    // Failures so far were handled by the caller (rolled back to a savepoint): Commit keeps the rest.
    void AcceptFailures() { mFailuresAtBegin = mDatabase->GetFailureCount(); }

private:
    Database* mDatabase;
    bool mCommitted = false;
    bool mEnded = false;
    int32_t mBeginCode = 0;
    // Whether this transaction set the connection's refusal (and lifts it when it goes).
    bool mRefuses = false;
    uint64_t mFailuresAtBegin = 0;
};

// Doubles every single quote of a text put between single quotes in SQL.
std::string EscapeSqlQuotes(const std::string& inText);
// A bound text for a LIKE pattern that names the backslash as its escape character: its "%", "_"
// and backslashes match themselves.
std::string EscapeLikeText(const std::string& inText);

// Row callbacks.
// A row of one column replaces the string (context) with its text (NULL gives ""); the last row wins.
int StoreFirstColumnText(void* inContext, int inColumns, char** inTexts, char** inNames);
// Appends the text of every non-null column to a std::vector<std::string> (context).
int AppendRowTexts(void* inContext, int inColumns, char** inTexts, char** inNames);
// A row of one column is parsed as an unsigned decimal number into a uint64_t (context); a text
// that is no number throws, which execute absorbs as a failure.
int StoreFirstColumnCount(void* inContext, int inColumns, char** inTexts, char** inNames);

} // namespace Norvane::JuceNorvaneLib
