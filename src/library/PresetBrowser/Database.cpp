/*
 * Runs the SQL of the preset database through an SQLite library that is loaded at run time.
 * Construction loads the library, notes the connection in a table shared by the process, opens the
 * file and, if asked, checks it and replaces it when damaged. Both forms of execute refuse, retry
 * or run a statement, count its failure and then pass the rows gathered by the update hook to the
 * search index, once no transaction is open. Transaction compares that failure count to choose
 * between commit and rollback. SqliteEntryPoints must be bound before a connection is used.
 */
#include "PresetBrowser/Database.h"

#include "PresetBrowser/PresetSearchIndex.h"
#include "PresetBrowser/SqliteEntryPoints.h"
#include "PresetBrowser/UnsyncedWrites.h"

#include "CLog.h"
#include "Resources.h"

#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <exception>
#include <filesystem>
#include <fstream>
#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <system_error>
#include <thread>
#include <type_traits>

namespace Norvane::JuceNorvaneLib {

namespace {

const char* const kCategory = "database";
// The bundled library's file name, and the system's library searched on its library path.
const char* const kBundledLibraryName = "sqlite.so";
const char* const kSystemLibraryName = "libsqlite3.so.0";
// The page cache of a connection, in KiB.
constexpr int kCacheKibibytes = 64;
constexpr auto kBusyRetryDelay = std::chrono::milliseconds(50);
// OnRowChanged takes the row id as long long; with another type its signature would no longer
// match the one SQLite calls.
static_assert(std::is_same_v<sqlite3_int64, long long>, "the update hook's rowid type");

SqliteEntryPoints& Sqlite()
{
    return SqliteEntryPoints::Get();
}

// An empty result means that no value was added yet, since ToLogText gives at least two quotes for
// an empty text.
std::string FormatValues(const SqlValues& inValues)
{
    std::string text;
    for (const SqlValue& value : inValues)
    {
        if (!text.empty())
            text += ", ";
        text += value.ToLogText();
    }
    return text;
}

// The text a log shows for a statement: the SQL and, when there are any, the bound values.
std::string DescribeStatement(const std::string& inSql, const SqlValues* inValues)
{
    if (!inValues || inValues->empty())
        return inSql;
    return inSql + " -- bound: " + FormatValues(*inValues);
}

// A row callback runs inside SQLite's C code, which exceptions must not cross: the trampoline
// calls it, catches what it throws and stops the statement.
struct CallbackFrame
{
    RowCallback mCallback;
    void* mContext;
    bool mThrew = false;
};

// The answer 1 makes sqlite3_exec end with SQLITE_ABORT, as a callback's own refusal would. mThrew
// lets RunStatement tell the two apart.
int CallbackTrampoline(void* inFrame, int inColumns, char** inTexts, char** inNames)
{
    auto* frame = static_cast<CallbackFrame*>(inFrame);
    try
    {
        return frame->mCallback(frame->mContext, inColumns, inTexts, inNames);
    }
    catch (...)
    {
        frame->mThrew = true;
        return 1;
    }
}

bool IsAbsolute(const std::string& inPath)
{
    return !inPath.empty() && inPath.front() == '/';
}

// A name without a folder gives an empty text, which IsAbsolute rejects.
std::string ParentFolder(const std::string& inPath)
{
    return std::filesystem::path(inPath).parent_path().generic_string();
}

// The files this process has open, with their connections, and the files it has checked fully
// since it started. Every process that has a file open keeps a marker beside it,
// "<file>-open-<process id>", removed when its last connection closes: a marker whose process is
// gone tells of an end without closing.
struct OpenFiles
{
    // Guards both containers, and is also held while markers are looked for, created and removed,
    // so that the connection count and the marker on disk change together within this process.
    std::mutex mMutex;
    // Open connections per path. The entry is erased when its count returns to 0.
    std::map<std::string, int> mConnections;
    // Paths stay in here until the process ends, so closing and reopening a file does not bring
    // back the full check.
    std::set<std::string> mChecked;
};

OpenFiles& GetOpenFiles()
{
    static OpenFiles files;
    return files;
}

const char* const kMarkerInfix = "-open-";

// RemoveMarkersOfEndedProcesses reads the process id back from this name, so the two must keep the
// same format.
std::string MarkerOfThisProcess(const std::string& inPath)
{
    return inPath + kMarkerInfix + std::to_string(::getpid());
}

bool IsProcessAlive(long inProcessId)
{
    // For kill, 0 and negative numbers mean process groups and not a single process.
    if (inProcessId <= 0)
        return false;
    // Signal 0 delivers nothing and only tests whether the process exists. EPERM also proves that
    // it exists, under another user.
    return ::kill(static_cast<pid_t>(inProcessId), 0) == 0 || errno == EPERM;
}

// Removes the markers of the file whose processes are gone; true when there was one.
bool RemoveMarkersOfEndedProcesses(const std::string& inPath)
{
    namespace fs = std::filesystem;
    const fs::path file(inPath);
    const std::string prefix = file.filename().string() + kMarkerInfix;
    bool found = false;
    // With the error codes a folder that cannot be read ends the loop instead of throwing, and the
    // answer is then what was found so far.
    std::error_code error;
    for (fs::directory_iterator entry(file.parent_path(), error), end; !error && entry != end;
         entry.increment(error))
    {
        const std::string name = entry->path().filename().string();
        // The name must be longer than the prefix, so at least one character of a process id is
        // left. For presets.db the marker presets.db-open-123 passes, while presets.db-open- does
        // not.
        if (name.size() <= prefix.size() || name.compare(0, prefix.size(), prefix) != 0)
            continue;
        const std::string digits = name.substr(prefix.size());
        // Ten digits at most keep the number within a 64-bit long, so stol cannot throw. Names
        // with other characters are not markers and stay on disk.
        if (digits.size() > 10 || digits.find_first_not_of("0123456789") != std::string::npos)
            continue;
        if (IsProcessAlive(std::stol(digits)))
            continue;
        std::error_code removeError;
        fs::remove(entry->path(), removeError);
        // Set even if the removal failed, because the marker's presence alone shows that a process
        // ended without closing.
        found = true;
    }
    return found;
}

} // namespace

// The text is meant for logs; statements get the value itself through binding. Quotes are doubled,
// so it's is shown as 'it''s'.
std::string SqlValue::ToLogText() const
{
    switch (mKind)
    {
        case Kind::kText:
            return "'" + EscapeSqlQuotes(mText) + "'";
        case Kind::kInteger:
            return std::to_string(mInteger);
        case Kind::kNull:
            break;
    }
    return "NULL";
}

// Lists the places in order of preference. For /a/Presets/x.db the first is
// /a/Presets/../Shared/x64/sqlite.so. A relative folder is left out, since it would be resolved
// against the host's working directory.
std::vector<std::string> GetSqliteLibraryCandidates(const std::string& inDatabasePath,
                                                    const std::string& inResourcesFolder)
{
    std::vector<std::string> candidates;
    const std::string databaseFolder = ParentFolder(inDatabasePath);
    if (IsAbsolute(databaseFolder))
        candidates.push_back(databaseFolder + "/../Shared" + "/x64/" + kBundledLibraryName);
    if (IsAbsolute(inResourcesFolder))
    {
        std::string folder = inResourcesFolder;
        // back() needs a non-empty text, which IsAbsolute has just ensured.
        if (folder.back() != '/')
            folder += '/';
        candidates.push_back(folder + "../Shared" + "/x64/" + kBundledLibraryName);
    }
    // Must stay the last entry: LoadLibrary takes the last one without looking for it on disk.
    candidates.push_back(kSystemLibraryName);
    return candidates;
}

Database::Database(const std::string& inDatabasePath, BusyWait inBusyWait, bool inCheck)
    : mDatabasePath(inDatabasePath)
    , mBusyWait(inBusyWait)
{
    if (mDatabasePath.empty())
    {
        NLOG(kCategory, kLogNotice, "No preset database: no database path given");
        return;
    }
    // A relative path would put the file in the host's working directory.
    if (!IsAbsolute(mDatabasePath))
    {
        NLOG(kCategory, kLogError, "No preset database: the path ", mDatabasePath, " is not absolute");
        return;
    }
    // On failure this logs and leaves the functions unloaded. The object still exists, and its
    // statements answer kDatabaseUnusable.
    LoadLibrary();
    if (!mFunctionsLoaded)
        return;
    mSearchIndex = PresetSearchIndex::ForFile(mDatabasePath);

    // Which check this opening runs, decided before this process's marker is written.
    IntegrityCheck check = IntegrityCheck::kNone;
    {
        OpenFiles& files = GetOpenFiles();
        std::lock_guard<std::mutex> lock(files.mMutex);
        const bool uncleanEnd = RemoveMarkersOfEndedProcesses(mDatabasePath);
        const bool firstInProcess = files.mChecked.count(mDatabasePath) == 0;
        if (inCheck)
        {
            // The first checked opening in a process gets the full check and later ones the quick
            // check, unless an ended process has left a marker in the meantime.
            check = firstInProcess || uncleanEnd ? IntegrityCheck::kFull : IntegrityCheck::kQuick;
            // Noted before the check has run, so an instance opened at the same time on another
            // thread settles for the quick check.
            if (check == IntegrityCheck::kFull)
                files.mChecked.insert(mDatabasePath);
        }
        // The count before the increment is 0 for the first connection alone, which creates the
        // marker as an empty file. The destructor takes the count back.
        if (files.mConnections[mDatabasePath]++ == 0)
            std::ofstream marker(MarkerOfThisProcess(mDatabasePath));
        // Tells the destructor that there is a count to take back; the early returns above come
        // before this point.
        mRegistered = true;
        if (uncleanEnd)
            NLOG(kCategory, kLogWarning, "The preset database ", mDatabasePath,
                 " was not closed by a process that had it open");
    }

    openDatabase(mDatabasePath, mBusyWait.mTimeoutMs);
    if (check == IntegrityCheck::kNone)
        return;
    CheckIntegrity(check);
    // The check read every page of the file: give the connection's cache back (each instance
    // keeps its own connection).
    try
    {
        if (mConnection)
            execute("PRAGMA shrink_memory");
    }
    catch (const DatabaseError&)
    {
    }
}

Database::~Database()
{
    if (mFunctionsLoaded && mConnection)
    {
        // The hook holds a pointer to this object, so it is detached before the connection is
        // closed.
        Sqlite().mUpdateHook(mConnection, nullptr, nullptr);
        Sqlite().mClose(mConnection);
    }
    // Cleared before publishing: without a connection PublishRowChanges skips its transaction test
    // and hands over whatever is still gathered.
    mConnection = nullptr;
    PublishRowChanges();
    if (!mRegistered)
        return;
    OpenFiles& files = GetOpenFiles();
    std::lock_guard<std::mutex> lock(files.mMutex);
    // Other connections of this process still have the file open, and the marker speaks for all of
    // them.
    if (--files.mConnections[mDatabasePath] > 0)
        return;
    files.mConnections.erase(mDatabasePath);
    std::error_code error;
    std::filesystem::remove(MarkerOfThisProcess(mDatabasePath), error);
}

namespace {

// By default every connection takes a block of twenty pages (about 87 KB with this file's page
// size) with its first page, before the connection's small cache limit applies: most of an idle
// connection's memory. Asked once, before the library is first used in this process, connections
// take their pages one by one instead. A library the host set up earlier stays as it is (the call
// then only answers SQLITE_MISUSE).
void LeaveOutInitialPageBlocks(const DynamicLibrary& inLibrary)
{
    static std::once_flag once;
    std::call_once(once, [&inLibrary] {
        using Config = int (*)(int, ...);
        // Looked up by name, and without the symbol nothing is changed. The attempt counts as made
        // either way, because call_once has then run.
        if (auto* config = reinterpret_cast<Config>(inLibrary.GetSymbol("sqlite3_config")))
        {
            // The function takes variable arguments, so the null must be passed with a pointer
            // type; a bare 0 would go over as an int.
            const int result = config(SQLITE_CONFIG_PAGECACHE, static_cast<void*>(nullptr), 0, 0);
            NLOG(kCategory, kLogNotice, "Page blocks of the database connections: ",
                 result == SQLITE_OK ? "left out" : "as set up before");
        }
    });
}

} // namespace

void Database::LoadLibrary()
{
    const std::vector<std::string> candidates =
        GetSqliteLibraryCandidates(mDatabasePath, Resources::GetInstance()->GetResourcesFolder());
    // The first candidate that exists is the one loaded; a failed load does not fall back to the
    // next one. The system's library (the last, by name) counts as existing.
    std::string chosen;
    for (std::size_t index = 0; index < candidates.size(); ++index)
    {
        const std::string& candidate = candidates[index];
        if (index + 1 == candidates.size())
        {
            chosen = candidate;
            break;
        }
        std::error_code error;
        const auto status = std::filesystem::status(candidate, error);
        // A candidate whose status cannot be read is passed over like one that does not exist.
        if (!error && status.type() != std::filesystem::file_type::not_found)
        {
            chosen = candidate;
            break;
        }
    }

    if (!mSharedSQLite.LoadLib(chosen, false))
    {
        // Serves the log entry only: it selects the expression that tells which kind of path
        // failed to load.
        const bool fromDatabaseFolder =
            candidates.size() > 1 && chosen == candidates.front() && IsAbsolute(ParentFolder(mDatabasePath));
        const char* expression = chosen == kSystemLibraryName
                                     ? "loadLibrarySuccess = mSharedSQLite.LoadLib(sysPath.c_str(), false)"
                                 : fromDatabaseFolder
                                     ? "loadLibrarySuccess = mSharedSQLite.LoadLib(resPath.c_str(), false)"
                                     : "loadLibrarySuccess = mSharedSQLite.LoadLib(devPath.c_str(), false)";
        CLog::GetInstance()->LogAssert(kCategory, expression, NLOG_FILE, __LINE__,
                                       "Failed to load sqlite dynamic library from ", chosen, " : ",
                                       mSharedSQLite.mLastError);
        return;
    }

    std::string missing;
    // On failure Bind names what it could not find, and mFunctionsLoaded is left as it was, so no
    // connection is opened. ReleaseMemory and GetCacheBytes ask IsBound for their functions
    // themselves.
    if (!SqliteEntryPoints::Get().Bind(mSharedSQLite, missing))
    {
        NLOG(kCategory, kLogError, "Failed to load sqlite functions (", missing, ")");
        return;
    }
    mFunctionsLoaded = true;
    // Has to come before the first connection is opened, as SQLite refuses this setting once it is
    // initialised. The constructor calls openDatabase after this method.
    LeaveOutInitialPageBlocks(mSharedSQLite);
}

void Database::CheckIntegrity(IntegrityCheck inCheck)
{
    mIntegrityCheck = inCheck;
    std::string answer;
    // A damaged file can answer with several rows. StoreFirstColumnText keeps the last, which is
    // the one shown in the log below.
    const int32_t result =
        QueryText(inCheck == IntegrityCheck::kFull ? "PRAGMA integrity_check" : "PRAGMA quick_check", answer);
    if (result == SQLITE_OK && answer == "ok")
        return;
    // Only a file that is found damaged is rebuilt: a check that could not run because another
    // connection holds the file (busy, locked) says nothing about the file, which is shared.
    const bool damaged = (result == SQLITE_OK && answer != "ok") || (result & 0xFF) == SQLITE_CORRUPT ||
                         (result & 0xFF) == SQLITE_NOTADB;
    if (!damaged)
    {
        NLOG(kCategory, kLogWarning, "The integrity of the preset database ", mDatabasePath,
             " could not be checked (code ", result, ")");
        return;
    }
    NLOG(kCategory, kLogWarning, "The preset database ", mDatabasePath,
         " is damaged (integrity check: ", answer.empty() ? std::to_string(result) : answer,
         "): it is rebuilt from the preset files");
    ReCreateDatabase();
    // Reached only when the new file could be opened; an exception from ReCreateDatabase skips it.
    mRecreated = true;
}

void Database::openDatabase(const std::string& inPath, int32_t inBusyTimeoutMs)
{
    if (!mFunctionsLoaded)
        return;
    NLOG(kCategory, kLogNotice, "openDatabase");
    // SQLite usually hands out a connection even when opening fails. It carries the error text and
    // has to be closed as well.
    const int result = Sqlite().mOpen(inPath.c_str(), &mConnection);
    if (result != SQLITE_OK)
    {
        std::string message = "Failed to open/create database : " + inPath + " : ";
        if (mConnection)
        {
            // Copied into the message before the close below, because the text belongs to the
            // connection.
            const char* text = Sqlite().mErrmsg(mConnection);
            message += text ? text : "";
            Sqlite().mClose(mConnection);
            mConnection = nullptr;
        }
        throw DatabaseError(message, result);
    }
    mBusyWait.mTimeoutMs = inBusyTimeoutMs;
    Sqlite().mBusyTimeout(mConnection, mBusyWait.mTimeoutMs);
    // SQLite keeps this pointer, so the object must stay at its address while the connection is
    // open.
    Sqlite().mUpdateHook(mConnection, &Database::OnRowChanged, this);
    // These settings only tune the connection: a DatabaseError thrown here is dropped and the
    // connection stays in use. In the cache size a negative number means KiB, where a positive one
    // would count pages.
    try
    {
        // Every instance holds a connection: a small page cache each (the file stays in the
        // system's cache), instead of up to 2 MB each.
        execute("PRAGMA cache_size = -" + std::to_string(kCacheKibibytes));
        std::string mode;
        // Write-ahead logging is recorded in the file itself, so a file that already has it is
        // left alone and the switch, which needs a lock, is not made at each opening.
        if (QueryText("PRAGMA journal_mode", mode) == SQLITE_OK && mode != "wal" && mode != "WAL")
        {
            std::string pages;
            QueryText("PRAGMA page_count", pages);
            std::optional<UnsyncedWrites> unsynced;
            // Only a file without a single page, thus a new one, gets the UnsyncedWrites object.
            // It lives to the end of this block and so covers the change of journal mode.
            if (pages == "0")
                unsynced.emplace(*this);
            execute("PRAGMA journal_mode=WAL");
        }
    }
    catch (const DatabaseError&)
    {
    }
}

void Database::ReCreateDatabase()
{
    if (!mFunctionsLoaded)
        return;
    NLOG(kCategory, kLogNotice, "ReCreateDatabase");
    // Closed before the files are removed, so that SQLite does not go on working with files that
    // no longer have a name.
    if (mConnection)
        Sqlite().mClose(mConnection);
    mConnection = nullptr;
    // The gathered row ids belong to the old file. MarkAllChanged below takes their place.
    mRowChanges.clear();
    mRowChangesOverflow = false;
    if (mSearchIndex)
        mSearchIndex->MarkAllChanged();
    // The write-ahead log and its index belong to the old file: a new file must not replay them.
    for (const char* suffix : {"", "-wal", "-shm", "-journal"})
    {
        // The empty suffix is the database file itself. A file that does not exist is no obstacle,
        // and other errors are ignored here too.
        std::error_code error;
        std::filesystem::remove(mDatabasePath + suffix, error);
    }
    // Sets the timeout and the update hook again, as both belong to a connection and went with the
    // old one. If it throws, mConnection stays null.
    openDatabase(mDatabasePath, mBusyWait.mTimeoutMs);
}

void Database::SetBusyWait(BusyWait inBusyWait)
{
    // Kept even without a connection: RetryWhileBusy reads the number of retries from it and
    // ReCreateDatabase the timeout.
    mBusyWait = inBusyWait;
    if (mFunctionsLoaded && mConnection)
        Sqlite().mBusyTimeout(mConnection, mBusyWait.mTimeoutMs);
}

// Each attempt may already wait inside SQLite for the busy timeout, so the waits add up. With a
// timeout of 1000 ms and 3 retries there are 4 attempts and 3 pauses of 50 ms, about 4150 ms at
// worst for a single statement that meets one lock.
template <typename Attempt>
int32_t Database::RetryWhileBusy(Attempt&& inAttempt)
{
    int32_t result = inAttempt();
    for (int retry = 0; result == SQLITE_BUSY && retry < mBusyWait.mRetries; ++retry)
    {
        // The flag is looked at between attempts only; it does not cut short a running attempt or
        // a pause.
        if (mAbortFlag && mAbortFlag->load())
            break;
        std::this_thread::sleep_until(std::chrono::steady_clock::now() + kBusyRetryDelay);
        result = inAttempt();
    }
    return result;
}

void Database::LogFailure(int32_t inResult, const std::string& inError, const std::string& inSql,
                          const SqlValues* inValues)
{
    // Transaction::Commit compares this count, so a failure must pass through here to prevent a
    // commit. Retries are not counted one by one: RunStatement reports the final result.
    mFailureCount.fetch_add(1, std::memory_order_acq_rel);
    NLOG(kCategory, kLogError, "[execute] query failed with error code ", inResult, " (",
         inError.empty() ? std::string("Unknown sqlite error") : inError, "): ", DescribeStatement(inSql, inValues));
}

// Common frame of both execute forms: inAttempt runs the SQL once and reports its error text and
// whether a callback threw. Failures are logged and returned as codes, not thrown.
template <typename Attempt>
int32_t Database::RunStatement(const std::string& inSql, const SqlValues* inValues, Attempt&& inAttempt)
{
    // A statement without a connection counts as a failure, so a transaction around it will not
    // commit.
    if (!mConnection)
    {
        LogFailure(SQLITE_MISUSE, "no open connection", inSql, inValues);
        return SQLITE_MISUSE;
    }
    std::string errorText;
    bool threw = false;
    int32_t previous = SQLITE_ERROR;
    const int32_t result = RetryWhileBusy([&]() -> int32_t {
        // Cleared for each attempt, so the log shows the error of the last one and not of an
        // earlier busy attempt.
        errorText.clear();
        bool attemptThrew = false;
        const int32_t code = inAttempt(errorText, attemptThrew);
        if (attemptThrew)
        {
            // The row callback threw: the answer is the one of the attempt before (1 for the first).
            threw = true;
            return previous;
        }
        previous = code;
        return code;
    });
    if (threw)
        NLOG(kCategory, kLogNotice, "[execute] PREVIOUS CMD THROW");
    if (result != SQLITE_OK)
        LogFailure(result, errorText, inSql, inValues);
    return result;
}

// Answers 0 when the statement may run. Otherwise the code of the failed BEGIN becomes the answer,
// and the refusal is counted as a failure. Transaction sets mRefusedCode and clears it again.
int32_t Database::RefusedStatement(const std::string& inSql, const SqlValues* inValues)
{
    if (mRefusedCode == 0)
        return 0;
    LogFailure(mRefusedCode, "not run: its transaction could not begin", inSql, inValues);
    return mRefusedCode;
}

int32_t Database::execute(const std::string& inSql, RowCallback inCallback, void* inContext)
{
    if (!mFunctionsLoaded)
        return kDatabaseUnusable;
    if (const int32_t refused = RefusedStatement(inSql, nullptr))
        return refused;
    NLOG(kCategory, kLogNotice, "[execute] ", inSql);
    // Its destructor runs after the statement has finished, on whichever way the method is left.
    // COMMIT passes through here as well, and this is when the rows gathered during a transaction
    // are published.
    struct PublishOnExit
    {
        Database& mDatabase;
        ~PublishOnExit() { mDatabase.PublishRowChanges(); }
    } publish{*this};
    return RunStatement(inSql, nullptr, [&](std::string& outError, bool& outThrew) -> int32_t {
        // Made anew for each attempt, so an exception noted in an earlier one does not carry over.
        CallbackFrame frame{inCallback, inContext};
        char* error = nullptr;
        const int code = Sqlite().mExec(mConnection, inSql.c_str(), inCallback ? &CallbackTrampoline : nullptr,
                                        inCallback ? &frame : nullptr, &error);
        // SQLite allocated the text, so it is copied and then released with SQLite's own function.
        outError = error ? error : "";
        if (error)
            Sqlite().mFree(error);
        outThrew = frame.mThrew;
        return code;
    });
}

// Runs a text of one or more statements. The values are used up across all of them in order:
// "UPDATE a SET x=?; DELETE FROM b WHERE y=?" with two values gives the first to x and the second
// to y. Statements before a failing one have already run, and undoing them is the task of a
// surrounding transaction.
int32_t Database::ExecuteBound(const std::string& inSql, const SqlValues& inValues, RowCallback inCallback,
                               void* inContext, std::string& outError, bool& outThrew)
{
    SqliteEntryPoints& sqlite = Sqlite();
    const char* cursor = inSql.c_str();
    const char* const end = cursor + inSql.size();
    std::size_t nextValue = 0;
    std::vector<char*> texts;
    std::vector<char*> names;
    while (cursor < end)
    {
        sqlite3_stmt* statement = nullptr;
        const char* tail = nullptr;
        int code = sqlite.mPrepareV2(mConnection, cursor, static_cast<int>(end - cursor), &statement, &tail);
        if (code != SQLITE_OK)
        {
            const char* text = sqlite.mErrmsg(mConnection);
            outError = text ? text : "";
            if (statement)
                sqlite.mFinalize(statement);
            return code;
        }
        // SQLite compiles one statement at a time and points at the rest. Moving on before the
        // test below lets the loop get past blanks and comments.
        cursor = tail ? tail : end;
        if (!statement)
            continue; // blanks or a comment

        const int parameters = sqlite.mBindParameterCount(statement);
        // SQLite numbers placeholders from 1, while nextValue counts from 0 and is not reset
        // between statements.
        for (int parameter = 1; parameter <= parameters && code == SQLITE_OK; ++parameter)
        {
            if (nextValue >= inValues.size())
            {
                outError = "fewer bound values than placeholders";
                code = SQLITE_RANGE;
                break;
            }
            const SqlValue& value = inValues[nextValue++];
            switch (value.GetKind())
            {
                case SqlValue::Kind::kText:
                    // SQLITE_TRANSIENT makes SQLite take its own copy of the text. The explicit
                    // length keeps zero bytes inside the text from ending it early.
                    code = sqlite.mBindText(statement, parameter, value.GetText().c_str(),
                                            static_cast<int>(value.GetText().size()), SQLITE_TRANSIENT);
                    break;
                case SqlValue::Kind::kInteger:
                    code = sqlite.mBindInt64(statement, parameter, value.GetInteger());
                    break;
                case SqlValue::Kind::kNull:
                    code = sqlite.mBindNull(statement, parameter);
                    break;
            }
        }

        if (code == SQLITE_OK)
        {
            code = sqlite.mStep(statement);
            // Rows are stepped through even without a callback, because the statement has finished
            // only at SQLITE_DONE.
            while (code == SQLITE_ROW)
            {
                if (inCallback)
                {
                    const int columns = sqlite.mColumnCount(statement);
                    texts.assign(static_cast<std::size_t>(columns), nullptr);
                    names.assign(static_cast<std::size_t>(columns), nullptr);
                    for (int column = 0; column < columns; ++column)
                    {
                        // A NULL column gives a null pointer. The texts are valid until the next
                        // step or the finalize, so a callback has to copy what it keeps. The casts
                        // serve the callback's signature, which is the one of sqlite3_exec.
                        texts[static_cast<std::size_t>(column)] = const_cast<char*>(
                            reinterpret_cast<const char*>(sqlite.mColumnText(statement, column)));
                        names[static_cast<std::size_t>(column)] =
                            const_cast<char*>(sqlite.mColumnName(statement, column));
                    }
                    int answer = 0;
                    try
                    {
                        answer = inCallback(inContext, columns, texts.data(), names.data());
                    }
                    catch (...)
                    {
                        // Noted for RunStatement in the same way as the trampoline does. Catching
                        // here also lets the statement reach its finalize.
                        outThrew = true;
                        answer = 1;
                    }
                    if (answer != 0)
                    {
                        // Matches what sqlite3_exec answers when a callback stops it, so both
                        // execute forms behave alike.
                        outError = "query aborted";
                        code = SQLITE_ABORT;
                        break;
                    }
                }
                code = sqlite.mStep(statement);
            }
            if (code == SQLITE_DONE)
                code = SQLITE_OK;
            if (code != SQLITE_OK && outError.empty())
            {
                const char* text = sqlite.mErrmsg(mConnection);
                outError = text ? text : "";
            }
        }
        // Reached on success and on failure, after the error text was read. A statement that is
        // not finalized would keep sqlite3_close from closing the connection.
        sqlite.mFinalize(statement);
        if (code != SQLITE_OK)
            return code;
    }
    // Found out only after the statements have run, so their effects are there despite the error
    // code. Inside a Transaction the counted failure leads to a rollback.
    if (nextValue != inValues.size())
    {
        outError = "more bound values than placeholders";
        return SQLITE_RANGE;
    }
    return SQLITE_OK;
}

int32_t Database::execute(const std::string& inSql, const SqlValues& inValues, RowCallback inCallback,
                          void* inContext)
{
    if (!mFunctionsLoaded)
        return kDatabaseUnusable;
    if (const int32_t refused = RefusedStatement(inSql, &inValues))
        return refused;
    NLOG(kCategory, kLogNotice, "[execute] ", DescribeStatement(inSql, &inValues));
    struct PublishOnExit
    {
        Database& mDatabase;
        ~PublishOnExit() { mDatabase.PublishRowChanges(); }
    } publish{*this};
    return RunStatement(inSql, &inValues, [&](std::string& outError, bool& outThrew) {
        return ExecuteBound(inSql, inValues, inCallback, inContext, outError, outThrew);
    });
}

// Without a row outText is left as it was; with several rows the last one remains. A row of more
// than one column is ignored.
int32_t Database::QueryText(const std::string& inSql, std::string& outText)
{
    return execute(inSql, &StoreFirstColumnText, &outText);
}

int32_t Database::QueryText(const std::string& inSql, const SqlValues& inValues, std::string& outText)
{
    return execute(inSql, inValues, &StoreFirstColumnText, &outText);
}

// Updates the rows that match the keys, or inserts one if there are none. Only the values are
// bound: table and column names become part of the SQL and must be identifiers of the schema. Both
// lists need at least one column, otherwise the SQL is incomplete. For table T, key a=1 and value
// b=2 the update is UPDATE `T` SET b=? WHERE a=?, bound to 2, 1.
int32_t Database::InsertOrUpdate(const std::string& inTable, const ColumnValues& inKeys, const ColumnValues& inValues)
{
    const std::string table = "`" + inTable + "`";
    std::string condition;
    SqlValues keyValues;
    for (const auto& [column, value] : inKeys)
    {
        if (!condition.empty())
            condition += " AND ";
        condition += column + "=?";
        keyValues.push_back(value);
    }

    uint64_t count = 0;
    execute("SELECT COUNT(*) FROM " + table + " WHERE " + condition, keyValues, &StoreFirstColumnCount, &count);

    if (count != 0)
    {
        std::string assignments;
        SqlValues values;
        for (const auto& [column, value] : inValues)
        {
            if (!assignments.empty())
                assignments += ", ";
            assignments += column + "=?";
            values.push_back(value);
        }
        // The key values go last because the condition stands behind the assignments.
        values.insert(values.end(), keyValues.begin(), keyValues.end());
        return execute("UPDATE " + table + " SET " + assignments + " WHERE " + condition, values);
    }

    std::string keyNames;
    std::string valueNames;
    std::string placeholders;
    // In the insert the key columns come first, so their values do too; the example above gives
    // (a,b) VALUES (?, ?), bound to 1, 2.
    SqlValues values = keyValues;
    for (const auto& pair : inKeys)
    {
        keyNames += (keyNames.empty() ? "" : ", ") + pair.first;
        placeholders += placeholders.empty() ? "?" : ", ?";
    }
    for (const auto& [column, value] : inValues)
    {
        valueNames += (valueNames.empty() ? "" : ", ") + column;
        placeholders += placeholders.empty() ? "?" : ", ?";
        values.push_back(value);
    }
    return execute("INSERT OR REPLACE INTO " + table + " (" + keyNames + "," + valueNames + ") VALUES (" +
                       placeholders + ")",
                   values);
}

void Database::Checkpoint(uint8_t inMode)
{
    if (!mFunctionsLoaded || !mConnection)
        return;
    int logFrames = 0;
    int checkpointedFrames = 0;
    // A null database name stands for all attached databases. The two counters are filled but not
    // read, and the result is not passed on.
    Sqlite().mWalCheckpointV2(mConnection, nullptr, inMode, &logFrames, &checkpointedFrames);
}

// SQLite calls this in the middle of a write, when the connection must not be used, so the row is
// only noted here. PublishRowChanges hands it on after the statement.
void Database::OnRowChanged(void* inDatabase, int /*inOperation*/, const char* /*inDatabaseName*/,
                            const char* inTable, long long inRowId)
{
    const PresetSearchIndex::Table table = PresetSearchIndex::TableOfName(inTable);
    if (table == PresetSearchIndex::kUntracked)
        return;
    auto* database = static_cast<Database*>(inDatabase);
    if (database->mRowChangesOverflow)
        return;
    // Bounds the memory of a large write. The list can grow to kRowReadLimit + 1 entries; the next
    // tracked row drops it, and from then on the whole index counts as changed until the next
    // publication.
    if (database->mRowChanges.size() > PresetSearchIndex::kRowReadLimit)
    {
        database->mRowChanges.clear();
        database->mRowChanges.shrink_to_fit();
        database->mRowChangesOverflow = true;
        return;
    }
    database->mRowChanges.emplace_back(table, inRowId);
}

// Runs after each statement and on closing. Inside a transaction it returns with the rows kept,
// and the statement that ends the transaction publishes them, whether it commits or rolls back.
void Database::PublishRowChanges()
{
    if (mRowChanges.empty() && !mRowChangesOverflow)
        return;
    // Another connection reads the rows only once they are committed.
    if (mConnection && IsInTransaction())
        return;
    try
    {
        if (mSearchIndex)
        {
            if (mRowChangesOverflow)
                mSearchIndex->MarkAllChanged();
            else
                mSearchIndex->Publish(mRowChanges);
        }
    }
    catch (const std::exception& exception)
    {
        NLOG(kCategory, kLogError, "Written rows not reported to the preset search: ", exception.what());
        // Publish did not finish, so everything is marked as changed and no written row is lost to
        // the search.
        if (mSearchIndex)
            mSearchIndex->MarkAllChanged();
    }
    mRowChanges.clear();
    mRowChangesOverflow = false;
}

// Asks SQLite instead of keeping a flag of its own, so it also notices when SQLite has rolled back
// a transaction by itself after an error.
bool Database::IsInTransaction()
{
    return mFunctionsLoaded && mConnection && Sqlite().mGetAutocommit(mConnection) == 0;
}

void Database::ReleaseMemory()
{
    if (!mFunctionsLoaded || !mConnection || IsInTransaction() || !Sqlite().mDbReleaseMemory.IsBound())
        return;
    Sqlite().mDbReleaseMemory(mConnection);
}

int64_t Database::GetCacheBytes()
{
    if (!mFunctionsLoaded || !mConnection || !Sqlite().mDbStatus.IsBound())
        return 0;
    int current = 0;
    int highest = 0;
    // The last argument 0 leaves SQLite's highest value as it is. An answer of 0 bytes from this
    // method can also mean that the figure is not available.
    if (Sqlite().mDbStatus(mConnection, SQLITE_DBSTATUS_CACHE_USED, &current, &highest, 0) != SQLITE_OK)
        return 0;
    return current;
}

int64_t Database::GetChanges()
{
    if (!mFunctionsLoaded || !mConnection)
        return 0;
    // SQLite counts the rows of the latest INSERT, UPDATE or DELETE here, not a sum over several
    // statements.
    return Sqlite().mChanges(mConnection);
}

Transaction::Transaction(Database& inDatabase)
    : mDatabase(&inDatabase)
{
    // Inside a transaction of the connection the writes belong to that one: ending it here would
    // commit or drop someone else's writes.
    // The write lock is taken at the start (waiting for another connection's writer): a deferred
    // transaction that read first could not write any more once another connection committed, and
    // all its writes would fail.
    if (mDatabase->IsInTransaction())
    {
        // Makes Commit and the destructor leave the outer transaction alone.
        mEnded = true;
    }
    else if (mDatabase->IsUsable())
    {
        const int32_t code = mDatabase->execute("BEGIN IMMEDIATE");
        if (code != SQLITE_OK)
        {
            // The writes meant for the transaction must not run one by one without it.
            NLOG(kCategory, kLogError, "A transaction could not begin (code ", code, "): its writes are refused");
            mBeginCode = code;
            mEnded = true;
            // Inside an outer transaction that failed too, the outer one keeps refusing.
            mRefuses = mDatabase->mRefusedCode == 0;
            if (mRefuses)
                mDatabase->mRefusedCode = code;
        }
    }
    // Taken after BEGIN, so only failures of the statements that follow it can prevent the commit.
    mFailuresAtBegin = mDatabase->GetFailureCount();
}

Transaction::~Transaction()
{
    // Cleared by the object that set it. A nested one leaves the code in place, and the outer one
    // goes on refusing.
    if (mRefuses)
        mDatabase->mRefusedCode = 0;
    // Past this test the transaction is still open, so leaving a scope early or by an exception
    // drops its writes.
    if (mCommitted || mEnded)
        return;
    try
    {
        mDatabase->execute("ROLLBACK");
    }
    catch (...)
    {
    }
}

bool Transaction::Commit()
{
    if (mCommitted || mEnded)
        return mCommitted;
    // One failed statement is enough, even if its caller ignored the result. With 4 failures at
    // the beginning and 5 now, all writes are rolled back.
    if (mDatabase->GetFailureCount() != mFailuresAtBegin)
    {
        NLOG(kCategory, kLogError, "A statement failed inside a transaction: its writes are rolled back");
        mDatabase->execute("ROLLBACK");
        mEnded = true;
        return false;
    }
    // On an unusable database COMMIT cannot succeed, yet the answer is true, as there was nothing
    // to commit. If COMMIT fails on a usable one, mCommitted stays false and the destructor sends
    // ROLLBACK.
    mCommitted = mDatabase->execute("COMMIT") == SQLITE_OK || !mDatabase->IsUsable();
    return mCommitted;
}

// Puts a backslash before the LIKE wildcards and before the backslash itself, so 50%_a becomes
// 50\%\_a. This works only in a LIKE with ESCAPE '\', since SQLite has no escape character by
// default. Quotes are left as they are.
std::string EscapeLikeText(const std::string& inText)
{
    std::string escaped;
    escaped.reserve(inText.size());
    for (char character : inText)
    {
        if (character == '%' || character == '_' || character == '\\')
            escaped += '\\';
        escaped += character;
    }
    return escaped;
}

// Doubles each single quote, so it's becomes it''s. The quotes around the literal are left to the
// caller.
std::string EscapeSqlQuotes(const std::string& inText)
{
    std::string escaped;
    escaped.reserve(inText.size());
    for (char character : inText)
    {
        escaped += character;
        if (character == '\'')
            escaped += '\'';
    }
    return escaped;
}

int StoreFirstColumnText(void* inContext, int inColumns, char** inTexts, char** /*inNames*/)
{
    if (inColumns == 1)
        *static_cast<std::string*>(inContext) = inTexts[0] ? inTexts[0] : "";
    return 0;
}

// NULL columns are left out, so a position in the list need not match a column number. Several
// rows are appended one after another.
int AppendRowTexts(void* inContext, int inColumns, char** inTexts, char** /*inNames*/)
{
    auto* texts = static_cast<std::vector<std::string>*>(inContext);
    for (int column = 0; column < inColumns; ++column)
        if (inTexts[column])
            texts->emplace_back(inTexts[column]);
    return 0;
}

int StoreFirstColumnCount(void* inContext, int inColumns, char** inTexts, char** /*inNames*/)
{
    // stoul throws on a NULL or on text without a number. Both execute forms catch that around the
    // callback, and the count keeps its former value. COUNT(*) itself gives a number in every
    // case.
    if (inColumns == 1)
        *static_cast<uint64_t*>(inContext) = std::stoul(inTexts[0] ? inTexts[0] : "");
    return 0;
}

} // namespace Norvane::JuceNorvaneLib
