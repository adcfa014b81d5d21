/*
 * Prepares the preset database for use and holds the browser's rows together with the current and
 * pending selection. The constructor discards a file with an older schema, works out the
 * instrument keys without touching the file, and then runs SetUpFile, which stores version, tables
 * and instruments in one transaction. SetUpFile takes the connection as a parameter, so it can be
 * repeated on another one when the first attempt fails. The status functions follow the same
 * split: free functions work on a given connection, and the members pass the model's own. The
 * parsing helpers at the end turn column texts into numbers and preset identities, with null or
 * malformed text giving an empty or zero value.
 */
#include "PresetBrowser/PresetBrowserModel.h"
#include "PresetBrowser/UnsyncedWrites.h"

#include "Params/InstrumentIds.h"
#include "Preset/IPresetManager.h"

#include "CException.h"
#include "CLog.h"

#include <sqlite3.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <optional>

namespace Norvane::JuceNorvaneLib {

namespace InstrumentIds = Norvane::WrapperLib::InstrumentIds;

namespace {

const char* const kCategory = "database";

// Points at the caller's output variables, so the callback writes straight into them; they must
// stay alive until execute returns.
struct StatusRow
{
    std::string* mValue;
    uint64_t* mTimestamp;
};

int OnStatusRow(void* inContext, int inColumns, char** inTexts, char** /*inNames*/)
{
    if (inColumns != 2)
        return 0;
    auto* row = static_cast<StatusRow*>(inContext);
    *row->mValue = inTexts[0] ? inTexts[0] : "";
    *row->mTimestamp = std::stoull(inTexts[1] ? inTexts[1] : "");
    return 0;
}

// Returns a pointer into the static instrument table, or null for an index beyond its end, so
// callers must test it before use.
const InstrumentIds::InstrumentRow* FindInstrumentRow(uint32_t inIndex)
{
    return inIndex < InstrumentIds::kNbInstruments ? &InstrumentIds::kInstrumentRows[inIndex] : nullptr;
}

// Shuffles the half-open range from inBegin to inEnd in place and leaves rows outside it alone. A
// range of zero or one row is not changed.
void ShuffleRange(std::vector<PresetRow>& ioRows, std::size_t inBegin, std::size_t inEnd)
{
    for (std::size_t index = inBegin + 1; index < inEnd; ++index)
    {
        // The partner is picked from the start of the range up to and including the current row,
        // which gives each order the same chance as far as rand is even. With inBegin 3 and index
        // 5, the remainder is 0 to 2 and the partner is row 3, 4 or 5.
        const std::size_t other = inBegin + static_cast<std::size_t>(std::rand()) % (index - inBegin + 1);
        std::swap(ioRows[index], ioRows[other]);
    }
}

// The tables of the file, or -1 when they could not be counted.
int64_t CountTables(Database& inDatabase)
{
    uint64_t count = 0;
    const int32_t code =
        inDatabase.execute("SELECT COUNT(*) FROM sqlite_master WHERE type = 'table'", &StoreFirstColumnCount, &count);
    return code == 0 ? static_cast<int64_t>(count) : -1;
}

} // namespace

// Pairs each table name with the statement that creates it, in the order CreateTables runs them.
// SQLite accepts a foreign key to a table that does not exist yet, so Preset_Playlists may come
// before Playlists. A file that already has tables does not run these again, so a changed
// statement reaches existing files only if kDatabaseSchemaVersion is raised as well, which makes
// the constructor rebuild them.
const std::vector<std::pair<std::string, std::string>>& GetDatabaseTables()
{
    static const std::vector<std::pair<std::string, std::string>> tables = {
        {"Status", "CREATE TABLE IF NOT EXISTS `Status` ( `name` TEXT NOT NULL, `value` TEXT NOT NULL, "
                   "`timestamp` TEXT NOT NULL, PRIMARY KEY(name) )"},
        {"Characteristics", "CREATE TABLE IF NOT EXISTS `Characteristics` ( `key_id` INTEGER, `name` TEXT UNIQUE "
                            "NOT NULL, PRIMARY KEY(key_id) )"},
        {"Instruments", "CREATE TABLE IF NOT EXISTS `Instruments` ( `key_id` INTEGER, `name` TEXT NOT NULL, "
                        "`version` TEXT NOT NULL, `category_id` INTEGER, PRIMARY KEY(key_id) )"},
        {"Packs", "CREATE TABLE IF NOT EXISTS `Packs` ( `key_id` INTEGER, `name` TEXT NOT NULL, `factory` INTEGER "
                  "DEFAULT 0, PRIMARY KEY(key_id), CONSTRAINT uc_Pack UNIQUE (name,factory) )"},
        {"Preset_Characteristics",
         "CREATE TABLE IF NOT EXISTS `Preset_Characteristics` ( `key_id` INTEGER NOT NULL, `preset_key` INTEGER, "
         "`characteristic_key` INTEGER, PRIMARY KEY(key_id), FOREIGN KEY(`preset_key`) REFERENCES "
         "Preset_Id(key_id), FOREIGN KEY(`characteristic_key`) REFERENCES Characteristics(key_id), CONSTRAINT "
         "uc_Preset_Char UNIQUE (preset_key,characteristic_key) )"},
        {"Preset_Id", "CREATE TABLE IF NOT EXISTS `Preset_Id` ( `key_id` INTEGER, `name`\tTEXT NOT NULL, "
                      "`type`\tINTEGER NOT NULL, `instrument_key` INTEGER NOT NULL, `sound_designer` INTEGER NOT "
                      "NULL, `rating` REAL NOT NULL DEFAULT 0.0, `pack`\tINTEGER NOT NULL, `comment` TEXT NOT NULL "
                      "DEFAULT '', `file_path` TEXT UNIQUE NOT NULL, `time_last_save` TEXT NOT NULL, "
                      "`favorite`\tINTEGER DEFAULT 0, `instrument_variation_key_id`\tINTEGER DEFAULT 1, "
                      "`featured_idx` INTEGER DEFAULT 10000, `mode`\tINTEGER DEFAULT 0, `instrument_key_part1` "
                      "INTEGER DEFAULT 0, `instrument_key_part2` INTEGER DEFAULT 0, "
                      "`instrument_variation_part1_key_id`\tINTEGER DEFAULT 1, "
                      "`instrument_variation_part2_key_id`\tINTEGER DEFAULT 1, `hide_in_browser` INTEGER DEFAULT "
                      "0, `sample_duration` INTEGER DEFAULT 0, PRIMARY KEY(key_id), FOREIGN KEY(`instrument_key`) "
                      "REFERENCES Instruments ( key_id ) )"},
        {"Preset_Recommendation_Names", "CREATE TABLE IF NOT EXISTS `Preset_Recommendation_Names` ( `key_id` "
                                        "INTEGER, `file_path` TEXT UNIQUE NOT NULL, PRIMARY KEY(key_id) )"},
        {"Preset_Recommendation_Coords",
         "CREATE TABLE IF NOT EXISTS `Preset_Recommendation_Coords` ( `key_id` INTEGER, `note_value` INTEGER, "
         "`coordinates` BLOB, `preset_id` INTEGER, `version` INTEGER DEFAULT 1, PRIMARY KEY(key_id), FOREIGN "
         "KEY(`preset_id`) REFERENCES Preset_Recommendation_Names ( key_id ) )"},
        {"Sound_Designers", "CREATE TABLE IF NOT EXISTS `Sound_Designers` ( `key_id` INTEGER, `name` TEXT UNIQUE "
                            "NOT NULL, PRIMARY KEY(key_id) )"},
        {"Types", "CREATE TABLE IF NOT EXISTS `Types` ( `key_id` INTEGER, `name` TEXT UNIQUE NOT NULL, PRIMARY "
                  "KEY(key_id) )"},
        {"Variations", "CREATE TABLE IF NOT EXISTS `Variations` ( `key_id` INTEGER, `name` TEXT NOT NULL, "
                       "`variation_idx` INTEGER DEFAULT 0, `instrument_id` INTEGER DEFAULT 0, PRIMARY KEY(key_id), "
                       "CONSTRAINT uc_Variation UNIQUE (variation_idx,name,instrument_id) )"},
        {"Preset_Playlists", "CREATE TABLE IF NOT EXISTS `Preset_Playlists` ( `key_id` INTEGER NOT NULL, "
                             "`preset_key` INTEGER DEFAULT -1, `playlist_key` INTEGER, `idx` INTEGER DEFAULT 0, "
                             "PRIMARY KEY(key_id), FOREIGN KEY(`preset_key`) REFERENCES Preset_Id(key_id), FOREIGN "
                             "KEY(`playlist_key`) REFERENCES Playlists(key_id) )"},
        {"Playlists", "CREATE TABLE IF NOT EXISTS `Playlists` ( `key_id` INTEGER, `name` TEXT NOT NULL DEFAULT '', "
                      "`idx` INTEGER DEFAULT 0, `instrument_id` INTEGER DEFAULT 0, `factory` INTEGER DEFAULT 0, "
                      "PRIMARY KEY(key_id) )"},
        {"Preset_Metadata", "CREATE TABLE IF NOT EXISTS `Preset_Metadata` ( `key_id` INTEGER NOT NULL, "
                            "`preset_key` INTEGER NOT NULL, `name` TEXT NOT NULL, `value` TEXT NOT NULL, PRIMARY "
                            "KEY(`key_id`), FOREIGN KEY(`preset_key`) REFERENCES Preset_Id(key_id), CONSTRAINT "
                            "uc_Metadata UNIQUE (preset_key,name) )"},
        {"Tags", "CREATE TABLE IF NOT EXISTS `Tags` ( `key_id` INTEGER, `name` TEXT UNIQUE NOT NULL, PRIMARY "
                 "KEY(key_id) )"},
        {"Preset_Tags", "CREATE TABLE `Preset_Tags` ( `key_id` INTEGER NOT NULL, `preset_key` INTEGER, `tag_key` "
                        "INTEGER, PRIMARY KEY(key_id), FOREIGN KEY(`preset_key`) REFERENCES Preset_Id(key_id), "
                        "FOREIGN KEY(`tag_key`) REFERENCES Tags(key_id), CONSTRAINT uc_Preset_tags UNIQUE "
                        "(preset_key,tag_key) )"},
    };
    return tables;
}

// Six int32_t parameters stand in a row from inMode to inVariationPart2, so swapped arguments
// compile without complaint. Members of mId that have no parameter here, such as the comment and
// the last save time, keep the values they had.
void PresetRow::Set(const std::string& inPackName, const std::string& inPresetName, const std::string& inType,
                    const std::string& inSoundDesigner, int32_t inMode, int32_t inInstrumentIndex,
                    int32_t inInstrumentPart1, int32_t inInstrumentPart2, int32_t inVariationPart1,
                    int32_t inVariationPart2, bool inFavorite, bool inFactory, int32_t inVariation, int64_t inKey,
                    const std::string& inPath, bool inFeatured)
{
    mId.mPackName = inPackName;
    mId.mName = inPresetName;
    mId.mType = inType;
    mId.mSoundDesigner = inSoundDesigner;
    mId.mMode = inMode;
    mId.mInstrumentIndex = inInstrumentIndex;
    mId.mInstrumentPart1 = inInstrumentPart1;
    mId.mInstrumentPart2 = inInstrumentPart2;
    mId.mInstrumentPart1VariationIdx = inVariationPart1;
    mId.mInstrumentPart2VariationIdx = inVariationPart2;
    mId.mIsFavorite = inFavorite;
    mId.mIsFactory = inFactory;
    mId.mVariationIndex = inVariation;
    mKey = inKey;
    mPath = inPath;
    mFeatured = inFeatured;
}

// Leaves a usable model behind even when the file cannot be set up at once: a failure code from
// SetUpFile is only logged.
PresetBrowserModel::PresetBrowserModel(const std::string& inDatabasePath,
                                       const std::vector<std::string>& inInstrumentNames)
    : mDatabase(inDatabasePath)
    , mDatabaseFile(inDatabasePath)
    , mInstrumentNames(inInstrumentNames)
{
    std::string versionText;
    mDatabase.QueryText("PRAGMA user_version", versionText);
    const int64_t version = ParseLeadingInteger(versionText.c_str());
    // SQLite reports user_version 0 for a file that never had one set, so 0 means new and not old.
    // Only a version between 0 and the current one leads to a rebuild; a file with a newer schema
    // is left as it is.
    if (version != 0 && version < kDatabaseSchemaVersion)
    {
        NLOG(kCategory, kLogWarning, "The preset database ", inDatabasePath, " has the older schema ", version,
             " (this version uses ", kDatabaseSchemaVersion, "): it is rebuilt from the preset files");
        mDatabase.ReCreateDatabase();
    }

    // With a null database this only computes the keys, so the model knows its instruments whether
    // or not the file can be written.
    mInstrumentKeys = WriteInstruments(inInstrumentNames, nullptr);
    const int32_t code = SetUpFile(mDatabase);
    if (code != 0)
        NLOG(kCategory, kLogWarning, "The preset database ", inDatabasePath, " could not be set up now (code ", code,
             "): the background update tries again");
    // The attempt above holds the host's thread for a short wait only (the background update sets the
    // file up on its own connection); from here on the browser's statements wait for another
    // instance's write with a bound of seconds.
    mDatabase.SetBusyWait(kUserBusyWait);
}

// Brings a file to the state the browser needs and can be repeated on one that is already set up.
// Returns 0 on success, the code of the failed begin, or SQLITE_ERROR when the commit fails. An
// unusable database also gives 0, but mFileSetUp is then not set, so that flag and not the return
// value tells whether the work was done.
int32_t PresetBrowserModel::SetUpFile(Database& inDatabase)
{
    if (!inDatabase.IsUsable())
        return 0;
    // A file without tables is new: its schema goes in without waiting for the disk.
    std::optional<UnsyncedWrites> unsynced;
    // Only a count of exactly 0 marks a new file; -1 means the count failed and says nothing about
    // the content. The optional is declared ahead of the transaction and is therefore destroyed
    // after it, so the setting covers the commit too.
    if (!inDatabase.IsInTransaction() && CountTables(inDatabase) == 0)
        unsynced.emplace(inDatabase);
    Transaction transaction(inDatabase);
    if (!transaction.IsOpen())
        return transaction.GetBeginCode();
    // The version is read inside the transaction, where another instance can no longer change it.
    // It is only ever raised, so a file from a newer schema keeps its number.
    std::string versionText;
    inDatabase.QueryText("PRAGMA user_version", versionText);
    if (ParseLeadingInteger(versionText.c_str()) < kDatabaseSchemaVersion)
        inDatabase.execute("PRAGMA user_version = " + std::to_string(kDatabaseSchemaVersion));

    // Counted again because another instance may have created the tables between the first count
    // and the start of this transaction. Here a failed count also leads to an attempt to create
    // them.
    if (CountTables(inDatabase) <= 0)
        CreateTables(inDatabase);
    WriteInstruments(mInstrumentNames, &inDatabase);
    // The transaction only takes the write lock once for all of these: each statement stands on its
    // own (a file that holds other tables keeps its version even when the instruments cannot go in).
    transaction.AcceptFailures();
    if (!transaction.Commit())
        return SQLITE_ERROR;
    // Set only after the commit succeeded, so a failed attempt leaves the flag as it was.
    mFileSetUp = true;
    return 0;
}

// Creates all tables or none: a statement that throws undoes the ones before it, and the exception
// goes on to the caller after being logged. When SetUpFile calls this, its own transaction is
// already open around it.
void PresetBrowserModel::CreateTables(Database& inDatabase)
{
    Transaction transaction(inDatabase);
    try
    {
        for (const auto& [name, statement] : GetDatabaseTables())
        {
            NLOG(kCategory, kLogNotice, "Creating table ", name, " : ");
            inDatabase.execute(statement);
            NLOG(kCategory, kLogNotice, "-> success");
        }
        transaction.Commit();
    }
    catch (const std::runtime_error&)
    {
        NLOG(kCategory, kLogNotice, "-> fail");
        throw; // the transaction rolls back
    }
}

// Translates instrument names into keys in text form, in the order given, and also stores the
// instruments when a database is passed. An empty list yields no keys and writes nothing. A name
// listed twice yields its key twice, while its second write changes nothing.
std::vector<std::string> PresetBrowserModel::WriteInstruments(const std::vector<std::string>& inNames,
                                                              Database* inDatabase)
{
    std::vector<std::string> keys;
    if (inNames.empty())
        return keys;
    if (inDatabase)
        NLOG(kCategory, kLogNotice, "Adding Instruments : ");
    for (const std::string& name : inNames)
    {
        // Each entry may be an instrument's name or its key; 0 from the first lookup means no
        // match and leads to the second.
        uint32_t index = InstrumentIds::GetInstrumentIndexFromName(name);
        if (index == 0)
            index = InstrumentIds::GetInstrumentIndexFromKey(name);
        const InstrumentIds::InstrumentRow* row = FindInstrumentRow(index);
        // An index without a table row gets generation 0, so the version check below stops unknown
        // instruments as well as rows that carry no generation.
        const int32_t majorVersion = row ? row->mGeneration : 0;
        const int32_t category = row ? row->mType : 0;
        if (name.empty())
            NTHROW("ERROR: Instrument name is not defined");
        if (majorVersion == 0)
            NTHROW("ERROR: Instrument major version will never be 0");
        if (inDatabase)
        {
            // A row that already holds these values is left alone: opening a set-up file writes nothing.
            const SqlValue key(static_cast<int64_t>(index));
            const SqlValue version(std::to_string(majorVersion));
            // The two statements complement each other: the insert adds a missing key and is
            // ignored for an existing one, and the update then corrects an existing row whose
            // values differ. If the file holds version "1" and the table says 2, the insert does
            // nothing and the update writes "2".
            inDatabase->execute(
                "INSERT OR IGNORE INTO Instruments (key_id, name, version, category_id) VALUES (?, ?, ?, ?)",
                {key, name, version, category});
            // IS NOT also compares NULL, which category_id may hold; with <> such a row would
            // never match and never be corrected. The seven values are the three new ones, the
            // key, and the same three again for the comparison.
            inDatabase->execute("UPDATE Instruments SET name = ?, version = ?, category_id = ? WHERE key_id = ? AND "
                                "(name IS NOT ? OR version IS NOT ? OR category_id IS NOT ?)",
                                {name, version, category, key, name, version, category});
        }
        keys.push_back(std::to_string(index));
    }
    if (inDatabase)
        NLOG(kCategory, kLogNotice, "-> success");
    return keys;
}

// With inClear the key list is emptied before the names are checked, so a name that raises an
// error leaves it empty and not with its earlier content.
void PresetBrowserModel::AddInstruments(const std::vector<std::string>& inNames, bool inClear)
{
    if (inClear)
        mInstrumentKeys.clear();
    const std::vector<std::string> keys = WriteInstruments(inNames, &mDatabase);
    if (inClear)
        mInstrumentKeys = keys;
}

// The name is the primary key of Status, so a second write replaces the value and its time and
// adds no row. A DatabaseError is turned into its code, so callers have a return value to check
// and no database exception to handle.
int32_t WriteStatusRow(Database& inDatabase, const std::string& inName, const std::string& inValue)
{
    try
    {
        return inDatabase.execute("INSERT OR REPLACE INTO Status (name, value, timestamp) VALUES (?, ?,?)",
                                  {inName, inValue, std::to_string(GetTimestampInSeconds())});
    }
    catch (const DatabaseError& error)
    {
        return error.GetCode();
    }
}

// Both outputs are reset before the query. A name without a row therefore gives an empty value and
// timestamp 0, and nothing from an earlier call shows through.
int32_t ReadStatusRow(Database& inDatabase, const std::string& inName, std::string& outValue,
                      uint64_t& outTimestamp)
{
    outValue.clear();
    outTimestamp = 0;
    StatusRow row{&outValue, &outTimestamp};
    return inDatabase.execute("SELECT value,timestamp FROM Status WHERE name = ?", {inName}, &OnStatusRow, &row);
}

int32_t PresetBrowserModel::SetStatus(const std::string& inName, const std::string& inValue)
{
    return WriteStatusRow(mDatabase, inName, inValue);
}

int32_t PresetBrowserModel::GetStatus(const std::string& inName, std::string& outValue, uint64_t& outTimestamp)
{
    return ReadStatusRow(mDatabase, inName, outValue, outTimestamp);
}

// An identity without an instrument, or an empty path, is ignored as a whole, so the previous
// current preset stays consistent. Accepting one also clears the pending row that GetRowInfo
// recorded, with -1 standing for none.
void PresetBrowserModel::SetCurrentPreset(const PresetDataId& inId, const std::string& inPath, int32_t inRow)
{
    if (inId.mInstrumentIndex == 0 || inPath.empty())
        return;
    mCurrentId = inId;
    mCurrentPresetPath = inPath;
    mCurrentRow = inRow;
    mPendingRow = -1;
}

// Besides returning the instrument name and preset name, this records the row as pending, so it is
// more than a getter. A row outside the list gives two empty strings and leaves the pending row
// alone.
std::pair<std::string, std::string> PresetBrowserModel::GetRowInfo(int32_t inRow)
{
    if (inRow < 0 || static_cast<std::size_t>(inRow) >= mRows.size())
        return {};
    mPendingRow = inRow;
    const PresetRow& row = mRows[static_cast<std::size_t>(inRow)];
    // A negative index is raised to 0 before the cast; without that, -1 would turn into
    // 4294967295.
    return {InstrumentIds::GetInstrumentName(static_cast<uint32_t>(std::max(row.mId.mInstrumentIndex, 0))),
            row.mId.mName};
}

// Keeping favorites relies on them already standing at the front of the list, since only the
// leading run is counted. With favorites at rows 0, 1 and 3 of five, the count is 2: rows 0 and 1
// are shuffled among themselves, and rows 2 to 4 together, including the favorite at 3.
void PresetBrowserModel::ShuffleRows(bool inKeepFavorites)
{
    if (!inKeepFavorites)
    {
        ShuffleRange(mRows, 0, mRows.size());
        return;
    }
    std::size_t favorites = 0;
    while (favorites < mRows.size() && mRows[favorites].mId.mIsFavorite)
        ++favorites;
    ShuffleRange(mRows, 0, favorites);
    ShuffleRange(mRows, favorites, mRows.size());
}

// Derived from the database path, so the database is expected to lie directly in the presets
// folder. Forward slashes are used on every platform, and a bare file name gives an empty folder.
std::string PresetBrowserModel::GetPresetsFolder() const
{
    return std::filesystem::path(mDatabaseFile).parent_path().generic_string();
}

// Reads an optional sign and the digits after it, and stops at the first other character: "12abc"
// gives 12, "-5" gives -5, and "abc" or " 7" gives 0, as spaces are not skipped. Null and
// out-of-range text give 0 too, so callers cannot tell a stored 0 from no number.
int64_t ParseLeadingInteger(const char* inText)
{
    if (!inText)
        return 0;
    const char* cursor = inText;
    bool negative = false;
    if (*cursor == '-' || *cursor == '+')
    {
        negative = *cursor == '-';
        ++cursor;
    }
    int64_t value = 0;
    for (; *cursor >= '0' && *cursor <= '9'; ++cursor)
    {
        // Tested before multiplying, because signed overflow is undefined. At 922337203685477580 a
        // next digit of 7 still fits and gives INT64_MAX, while an 8 lowers the limit to
        // 922337203685477579 and ends the parse with 0.
        if (value > (INT64_MAX - (*cursor - '0')) / 10)
            return 0; // out of range: no number
        value = value * 10 + (*cursor - '0');
    }
    return negative ? -value : value;
}

// Reads columns 1 to 12 by position, so a query that feeds this must select them in exactly this
// order. A row with fewer than 13 columns leaves outId untouched, and columns after the thirteenth
// are ignored, so a query may append its own. Column 0 is not read here.
void FillPresetIdFromListRow(PresetDataId& outId, int inColumns, char** inTexts)
{
    if (inColumns < 13)
        return;
    const auto text = [inTexts](int inColumn) { return std::string(inTexts[inColumn] ? inTexts[inColumn] : ""); };
    const auto number = [inTexts](int inColumn) { return ParseLeadingInteger(inTexts[inColumn]); };
    outId.mName = text(1);
    outId.mInstrumentIndex = static_cast<int32_t>(number(2));
    outId.mSavedWithVersion = text(3);
    outId.mSoundDesigner = text(4);
    outId.mType = text(5);
    outId.mPackName = text(6);
    // Only the text "1" counts as set; a null column or other text gives false.
    outId.mIsFavorite = text(7) == "1";
    outId.mIsFactory = text(8) == "1";
    outId.mComment = text(9);
    outId.mMode = static_cast<int32_t>(number(10));
    outId.mTimeLastSave = static_cast<uint64_t>(number(11));
    outId.mVariationIndex = static_cast<int32_t>(number(12));
}

} // namespace Norvane::JuceNorvaneLib
