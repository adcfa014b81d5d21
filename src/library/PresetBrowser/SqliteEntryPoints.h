#pragma once

// Only the types and constants of the header are used: the library itself is loaded at run time.
#include <sqlite3.h>

#include <atomic>
#include <string>
#include <utility>

namespace Norvane {
struct DynamicLibrary;
}

namespace Norvane::JuceNorvaneLib {

// One function of the SQLite library, looked up by name. Constructors of several databases may
// rebind it while another thread calls it: the pointer is atomic.
template <typename Function>
class SqliteEntryPoint
{
public:
    void Set(void* inSymbol) { mFunction.store(reinterpret_cast<Function*>(inSymbol), std::memory_order_release); }
    Function* Get() const { return mFunction.load(std::memory_order_acquire); }
    bool IsBound() const { return Get() != nullptr; }

    template <typename... Args>
    auto operator()(Args&&... inArgs) const
    {
        return Get()(std::forward<Args>(inArgs)...);
    }

private:
    std::atomic<Function*> mFunction{nullptr};
};

// The process-wide table of the SQLite functions the preset database calls, shared by every
// Database. Every Database that loads the library binds the table again, so all of them call
// the same library. The library is usable only when every entry was found.
struct SqliteEntryPoints
{
    // The fourteen functions of the text interface.
    SqliteEntryPoint<decltype(::sqlite3_close)> mClose;
    SqliteEntryPoint<decltype(::sqlite3_open)> mOpen;
    SqliteEntryPoint<decltype(::sqlite3_busy_timeout)> mBusyTimeout;
    SqliteEntryPoint<decltype(::sqlite3_exec)> mExec;
    SqliteEntryPoint<decltype(::sqlite3_free)> mFree;
    SqliteEntryPoint<decltype(::sqlite3_wal_checkpoint_v2)> mWalCheckpointV2;
    SqliteEntryPoint<decltype(::sqlite3_errmsg)> mErrmsg;
    SqliteEntryPoint<decltype(::sqlite3_prepare)> mPrepare;
    SqliteEntryPoint<decltype(::sqlite3_prepare_v2)> mPrepareV2;
    SqliteEntryPoint<decltype(::sqlite3_bind_blob)> mBindBlob;
    SqliteEntryPoint<decltype(::sqlite3_step)> mStep;
    SqliteEntryPoint<decltype(::sqlite3_finalize)> mFinalize;
    SqliteEntryPoint<decltype(::sqlite3_column_bytes)> mColumnBytes;
    SqliteEntryPoint<decltype(::sqlite3_column_blob)> mColumnBlob;

    // The functions of statements with bound values (Database::execute with values).
    SqliteEntryPoint<decltype(::sqlite3_bind_text)> mBindText;
    SqliteEntryPoint<decltype(::sqlite3_bind_int64)> mBindInt64;
    SqliteEntryPoint<decltype(::sqlite3_bind_null)> mBindNull;
    SqliteEntryPoint<decltype(::sqlite3_bind_parameter_count)> mBindParameterCount;
    SqliteEntryPoint<decltype(::sqlite3_column_count)> mColumnCount;
    SqliteEntryPoint<decltype(::sqlite3_column_text)> mColumnText;
    SqliteEntryPoint<decltype(::sqlite3_column_name)> mColumnName;
    SqliteEntryPoint<decltype(::sqlite3_changes)> mChanges;
    SqliteEntryPoint<decltype(::sqlite3_get_autocommit)> mGetAutocommit;
    // The report of written rows (the browser's in-memory preset columns).
    SqliteEntryPoint<decltype(::sqlite3_update_hook)> mUpdateHook;
    // Optional (a library without them still binds): giving back a connection's cached pages and
    // reading how much memory it holds.
    SqliteEntryPoint<decltype(::sqlite3_db_release_memory)> mDbReleaseMemory;
    SqliteEntryPoint<decltype(::sqlite3_db_status)> mDbStatus;

    static SqliteEntryPoints& Get();

    // Looks every name up in the loaded library and replaces the entries (a name that is not
    // found leaves its entry empty). True when every entry is bound; otherwise outMissing names
    // the first missing function.
    bool Bind(const DynamicLibrary& inLibrary, std::string& outMissing);
};

} // namespace Norvane::JuceNorvaneLib
