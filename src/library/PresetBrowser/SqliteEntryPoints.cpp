/*
 * Fills one process-wide table with the addresses of SQLite functions, looked up by name in a
 * library loaded at run time. Bind passes each required name through BindOne, which stores the
 * address and notes the first miss; that note alone decides the result. Entries are replaced one
 * by one, and a failed Bind does not bring the earlier addresses back.
 */
#include "PresetBrowser/SqliteEntryPoints.h"

#include "FileTools.h"

namespace Norvane::JuceNorvaneLib {

SqliteEntryPoints& SqliteEntryPoints::Get()
{
    // Built once, on the first call, even when several threads arrive together; its entries start
    // out null.
    static SqliteEntryPoints table;
    return table;
}

namespace {

// Function is deduced from the entry, so nothing checks that inName matches the member it is
// paired with.
template <typename Function>
void BindOne(const DynamicLibrary& inLibrary, SqliteEntryPoint<Function>& ioEntry, const char* inName,
             std::string& ioMissing)
{
    // Stored even when null, so no address from an earlier Bind outlives a failed lookup.
    ioEntry.Set(inLibrary.GetSymbol(inName));
    // With sqlite3_step and sqlite3_changes both absent, ioMissing stays "sqlite3_step", the one
    // looked up first.
    if (!ioEntry.IsBound() && ioMissing.empty())
        ioMissing = inName;
}

} // namespace

bool SqliteEntryPoints::Bind(const DynamicLibrary& inLibrary, std::string& outMissing)
{
    // Leftover text would hide the first miss and make a complete Bind return false.
    outMissing.clear();
    BindOne(inLibrary, mClose, "sqlite3_close", outMissing);
    BindOne(inLibrary, mOpen, "sqlite3_open", outMissing);
    BindOne(inLibrary, mBusyTimeout, "sqlite3_busy_timeout", outMissing);
    BindOne(inLibrary, mExec, "sqlite3_exec", outMissing);
    BindOne(inLibrary, mFree, "sqlite3_free", outMissing);
    BindOne(inLibrary, mWalCheckpointV2, "sqlite3_wal_checkpoint_v2", outMissing);
    BindOne(inLibrary, mErrmsg, "sqlite3_errmsg", outMissing);
    BindOne(inLibrary, mPrepare, "sqlite3_prepare", outMissing);
    BindOne(inLibrary, mPrepareV2, "sqlite3_prepare_v2", outMissing);
    BindOne(inLibrary, mBindBlob, "sqlite3_bind_blob", outMissing);
    BindOne(inLibrary, mStep, "sqlite3_step", outMissing);
    BindOne(inLibrary, mFinalize, "sqlite3_finalize", outMissing);
    BindOne(inLibrary, mColumnBytes, "sqlite3_column_bytes", outMissing);
    BindOne(inLibrary, mColumnBlob, "sqlite3_column_blob", outMissing);
    BindOne(inLibrary, mBindText, "sqlite3_bind_text", outMissing);
    BindOne(inLibrary, mBindInt64, "sqlite3_bind_int64", outMissing);
    BindOne(inLibrary, mBindNull, "sqlite3_bind_null", outMissing);
    BindOne(inLibrary, mBindParameterCount, "sqlite3_bind_parameter_count", outMissing);
    BindOne(inLibrary, mColumnCount, "sqlite3_column_count", outMissing);
    BindOne(inLibrary, mColumnText, "sqlite3_column_text", outMissing);
    BindOne(inLibrary, mColumnName, "sqlite3_column_name", outMissing);
    BindOne(inLibrary, mChanges, "sqlite3_changes", outMissing);
    BindOne(inLibrary, mGetAutocommit, "sqlite3_get_autocommit", outMissing);
    BindOne(inLibrary, mUpdateHook, "sqlite3_update_hook", outMissing);
    // Set directly, not through BindOne, so a miss leaves outMissing alone; check IsBound before
    // calling these two.
    mDbReleaseMemory.Set(inLibrary.GetSymbol("sqlite3_db_release_memory"));
    mDbStatus.Set(inLibrary.GetSymbol("sqlite3_db_status"));
    return outMissing.empty();
}

} // namespace Norvane::JuceNorvaneLib
