/*
 * Answers database calls without running any SQL: a Database keeps its path, and each statement or
 * query returns kDatabaseUnusable. Output texts and row callbacks are left untouched, so callers
 * must test the result before they read an output. Transaction keeps a pointer to its database,
 * and its Commit reports false.
 */
#include "PresetBrowser/Database.h"

namespace Norvane::JuceNorvaneLib {

std::string SqlValue::ToLogText() const { return {}; }

Database::Database(const std::string& inDatabasePath)
    : mDatabasePath(inDatabasePath)
{
}
Database::~Database() = default;
void Database::openDatabase(const std::string&, int32_t) {}
void Database::ReCreateDatabase() {}
int32_t Database::execute(const std::string&, RowCallback, void*) { return kDatabaseUnusable; }
int32_t Database::execute(const std::string&, const SqlValues&, RowCallback, void*) { return kDatabaseUnusable; }
int32_t Database::QueryText(const std::string&, std::string&) { return kDatabaseUnusable; }
int32_t Database::QueryText(const std::string&, const SqlValues&, std::string&) { return kDatabaseUnusable; }
int32_t Database::InsertOrUpdate(const std::string&, const ColumnValues&, const ColumnValues&) { return kDatabaseUnusable; }
void Database::Checkpoint(uint8_t) {}
int64_t Database::GetChanges() { return 0; }

std::vector<std::string> GetSqliteLibraryCandidates(const std::string&, const std::string&) { return {}; }

// Stores the address of the caller's database without owning it, so the Database must outlive the
// Transaction.
Transaction::Transaction(Database& inDatabase)
    : mDatabase(&inDatabase)
{
}
Transaction::~Transaction() = default;
bool Transaction::Commit() { return false; }

std::string EscapeSqlQuotes(const std::string& inText) { return inText; }
// As row callbacks these return 0, which in SQLite means carry on with the next row.
int StoreFirstColumnText(void*, int, char**, char**) { return 0; }
int AppendRowTexts(void*, int, char**, char**) { return 0; }
int StoreFirstColumnCount(void*, int, char**, char**) { return 0; }

} // namespace Norvane::JuceNorvaneLib
