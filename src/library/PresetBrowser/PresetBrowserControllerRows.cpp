// The referenced rows of a preset (packs, sound designers, types, instruments, variations), the
// batch inserts of names and the writers of a preset's links.
#include "PresetBrowser/BrowserUtilities.h"
#include "PresetBrowser/PresetBrowserController.h"

#include "Params/InstrumentIds.h"
#include "Params/InstrumentVariationTable.h"

#include "CLog.h"

#include <algorithm>
#include <optional>

namespace Norvane::JuceNorvaneLib {

namespace InstrumentIds = Norvane::WrapperLib::InstrumentIds;
using Norvane::WrapperLib::InstrumentVariationTable;

namespace {

// Log category of this file's messages.
const char* const kCategory = "database";
// Rows per multi-row statement: far below SQLite's limit of bound values per statement.
constexpr std::size_t kRowsPerStatement = 300;

// Runs inPrefix followed by inRowPlaceholder once per row (joined by ", "), kRowsPerStatement
// rows at a time; inValues holds inValuesPerRow values per row.
void InsertRowsInChunks(Database& inDatabase, const std::string& inPrefix, const std::string& inRowPlaceholder,
                        const SqlValues& inValues, std::size_t inValuesPerRow)
{
    // The value count should be a multiple of inValuesPerRow, which must not be 0; values left
    // over after the last full row are not written.
    const std::size_t rows = inValues.size() / inValuesPerRow;
    // 700 rows of two values give statements of 300, 300 and 100 rows, the last one starting at
    // value 1200. No rows means no statement. Each chunk is a statement of its own, so they form
    // one unit only inside a transaction of the caller.
    for (std::size_t first = 0; first < rows; first += kRowsPerStatement)
    {
        const std::size_t count = std::min(kRowsPerStatement, rows - first);
        const auto begin = inValues.begin() + static_cast<std::ptrdiff_t>(first * inValuesPerRow);
        const SqlValues chunk(begin, begin + static_cast<std::ptrdiff_t>(count * inValuesPerRow));
        inDatabase.execute(inPrefix + JoinPlaceholders(inRowPlaceholder, ", ", count), chunk);
    }
}

// A template so that sets and vectors of names share one path. The table name becomes part of the
// SQL text and must be a fixed name, while the names themselves are bound.
template <typename Names>
void InsertNames(Database& inDatabase, const std::string& inTable, const Names& inNames)
{
    if (inNames.empty())
        return;
    SqlValues values;
    values.reserve(inNames.size());
    for (const std::string& name : inNames)
        values.emplace_back(name);
    InsertRowsInChunks(inDatabase, "INSERT OR IGNORE INTO " + inTable + " (name) VALUES ", "(?)", values, 1);
}

// Null means that the instrument has no variation list of its own. A returned pointer refers into
// the shared table and must not be deleted.
const InstrumentVariationTable::Entry* FindVariationList(int32_t inInstrumentIndex)
{
    // Checked before the cast, as -1 would otherwise be looked up as 4294967295.
    if (inInstrumentIndex < 0)
        return nullptr;
    const auto& entries = InstrumentVariationTable::GetInstance()->mEntries;
    const auto found = entries.find(static_cast<uint32_t>(inInstrumentIndex));
    return found != entries.end() && found->second.mHasVariations ? &found->second : nullptr;
}

// A negative index gives an empty text instead of being cast to a huge unsigned one.
std::string InstrumentKeyText(int32_t inInstrumentIndex)
{
    return inInstrumentIndex >= 0 ? InstrumentIds::GetInstrumentKey(static_cast<uint32_t>(inInstrumentIndex))
                                  : std::string();
}

// Rows with another number of columns are ignored, a NULL becomes empty text, and with several
// rows the last one stays.
int StoreFirstOfTwoColumns(void* inContext, int inColumns, char** inTexts, char** /*inNames*/)
{
    if (inColumns == 2)
        *static_cast<std::string*>(inContext) = inTexts[0] ? inTexts[0] : "";
    return 0;
}

} // namespace

// The value arrives as text, is parsed and then narrowed to 32 bits, so the queries used here must
// yield numbers that fit.
int32_t PresetBrowserController::QueryInt(const std::string& inSql, const SqlValues& inValues)
{
    std::string text;
    GetDatabase().QueryText(inSql, inValues, text);
    return static_cast<int32_t>(ParseLeadingInteger(text.c_str()));
}

// Inserting first and selecting afterwards gives the key in both cases: an existing row is left
// alone by OR IGNORE and found by the query. An empty name inserts nothing and gives 0.
int32_t PresetBrowserController::GetOrInsertPack(const std::string& inName, bool inFactory)
{
    if (inName.empty())
        return 0;
    GetDatabase().execute(std::string("INSERT OR IGNORE INTO Packs (name, factory) VALUES (?, ") +
                              (inFactory ? "1" : "0") + " )",
                          {inName});
    // The factory flag is part of the search, so a factory pack and a user pack of the same name
    // are kept apart.
    return QueryInt(std::string("SELECT key_id FROM Packs WHERE name = ? AND factory = ") + (inFactory ? "1" : "0"),
                    {inName});
}

// Same insert-then-select pattern as for packs, with 0 for an empty name; types below follow it
// too.
int32_t PresetBrowserController::GetOrInsertSoundDesigner(const std::string& inName)
{
    if (inName.empty())
        return 0;
    GetDatabase().execute("INSERT OR IGNORE INTO Sound_Designers (name) VALUES (?)", {inName});
    return QueryInt("SELECT key_id FROM Sound_Designers WHERE name = ?", {inName});
}

int32_t PresetBrowserController::GetOrInsertType(const std::string& inName)
{
    if (inName.empty())
        return 0;
    GetDatabase().execute("INSERT OR IGNORE INTO Types (name) VALUES (?)", {inName});
    return QueryInt("SELECT key_id FROM Types WHERE name = ?", {inName});
}

// Rewrites the instrument's row from the built-in table, so changed names, versions or categories
// reach an existing database. Index 0 gets no row.
void PresetBrowserController::EnsureInstrumentRow(int32_t inInstrumentIndex)
{
    if (inInstrumentIndex == 0)
        return;
    // The positive test guards the cast and the array access below. An index outside the table
    // still gets a row, with version "0" and category 0, and a negative one has an empty name.
    const bool inTable =
        inInstrumentIndex > 0 && static_cast<uint32_t>(inInstrumentIndex) < InstrumentIds::kNbInstruments;
    const InstrumentIds::InstrumentRow* row =
        inTable ? &InstrumentIds::kInstrumentRows[static_cast<std::size_t>(inInstrumentIndex)] : nullptr;
    GetDatabase().execute("INSERT OR REPLACE INTO Instruments (key_id, name, version, category_id) VALUES (?, ?, ?, ?)",
                          {inInstrumentIndex, InstrumentKeyText(inInstrumentIndex),
                           std::to_string(row ? row->mGeneration : 0), row ? row->mType : 0});
}

// Looks up the row of an instrument's variation and, when inWrite is set, creates it or corrects
// its name. The instrument's key text serves as the name unless the table lists variations.
int32_t PresetBrowserController::GetOrInsertVariation(int32_t inVariationIndex, int32_t inInstrumentIndex, bool inWrite)
{
    std::string name = InstrumentKeyText(inInstrumentIndex);
    int32_t variation = inVariationIndex;
    if (const InstrumentVariationTable::Entry* list = FindVariationList(inInstrumentIndex))
    {
        // A list of 4 names accepts 0 to 3. Other indices end here with 1, before the database is
        // touched.
        if (variation < 0 || static_cast<std::size_t>(variation) >= list->mVariationNames.size())
            return 1;
        name = list->mVariationNames[static_cast<std::size_t>(variation)];
    }
    else
    {
        // Without a list there is a single variation, so whatever index came in is stored and
        // searched as 0.
        variation = 0;
        // Instrument 0 has no key of its own: its single variation is the "Undefined" one.
        if (inInstrumentIndex == 0)
            name = "Undefined";
    }

    KeyAndText found;
    GetDatabase().execute("SELECT key_id,name FROM Variations WHERE variation_idx = ? AND instrument_id = ?",
                          {variation, inInstrumentIndex}, &StoreKeyAndText, &found);
    const int32_t key = static_cast<int32_t>(found.mKey);
    // Look-ups end here, with 0 standing for no row.
    if (!inWrite)
        return key;
    if (key != 0)
    {
        // Only the name is changed and the key stays, so rows that refer to this variation remain
        // valid. An unchanged name costs no write.
        if (found.mText != name)
            GetDatabase().execute("UPDATE Variations SET name=? WHERE key_id=?", {name, key});
        return key;
    }
    GetDatabase().execute("INSERT OR IGNORE INTO Variations (name, variation_idx, instrument_id) VALUES (?, ?, ?)",
                          {name, variation, inInstrumentIndex});
    return 0;
}

// Writes the variations of the whole instrument table, starting with instrument 0. Running it
// again adds no second row for a pair already stored, as each is looked up first.
void PresetBrowserController::PopulateAllVariations()
{
    for (int32_t instrument = 0; instrument < static_cast<int32_t>(InstrumentIds::kNbInstruments); ++instrument)
    {
        const InstrumentVariationTable::Entry* list = FindVariationList(instrument);
        if (!list)
        {
            // An instrument without a list still gets its single variation 0.
            GetOrInsertVariation(0, instrument, true);
            continue;
        }
        for (std::size_t variation = 0; variation < list->mVariationNames.size(); ++variation)
            GetOrInsertVariation(static_cast<int32_t>(variation), instrument, true);
    }
}

int32_t PresetBrowserController::GetPresetKeyByPath(const std::string& inPath)
{
    std::string key;
    // hide_in_browser is requested because the callback accepts rows of exactly two columns; its
    // value is not used.
    GetDatabase().execute("SELECT key_id, hide_in_browser FROM Preset_Id WHERE file_path=?", {inPath},
                          &StoreFirstOfTwoColumns, &key);
    return std::stoi(key);
}

void PresetBrowserController::InsertPacks(const std::map<std::string, bool>& inPacks)
{
    if (inPacks.empty())
        return;
    // The factory flag is written into each row's text, so the rows are grouped by flag.
    for (const bool factory : {false, true})
    {
        // One pass collects the user packs, the next the factory packs. As the map holds a name
        // once, a name lands in just one of the two groups.
        SqlValues names;
        for (const auto& [name, isFactory] : inPacks)
            if (isFactory == factory)
                names.emplace_back(name);
        if (!names.empty())
            InsertRowsInChunks(GetDatabase(), "INSERT OR IGNORE INTO Packs (name,factory) VALUES ",
                               factory ? "(?,1)" : "(?,0)", names, 1);
    }
}

// The set and vector overloads for characteristics and tags end in InsertNames. Names have to be
// inserted this way before presets are linked to them, since linking does not create them.
void PresetBrowserController::InsertCharacteristics(const std::set<std::string>& inNames)
{
    InsertNames(GetDatabase(), "Characteristics", inNames);
}

void PresetBrowserController::InsertCharacteristics(const std::vector<std::string>& inNames)
{
    InsertNames(GetDatabase(), "Characteristics", inNames);
}

void PresetBrowserController::InsertTags(const std::set<std::string>& inNames)
{
    InsertNames(GetDatabase(), "Tags", inNames);
}

void PresetBrowserController::InsertTags(const std::vector<std::string>& inNames)
{
    InsertNames(GetDatabase(), "Tags", inNames);
}

void PresetBrowserController::linkPresetToCharacteristics(const std::vector<std::string>& inNames,
                                                          const std::string& inKey, bool inUseTransaction)
{
    LinkPresetToNames(inNames, inKey, inUseTransaction, "Characteristics", "Preset_Characteristics",
                      "characteristic_key",
                      "Norvane::JuceNorvaneLib::PresetBrowserController::linkPresetToCharacteristics");
}

void PresetBrowserController::LinkPresetToTags(const std::vector<std::string>& inNames, const std::string& inKey,
                                               bool inUseTransaction)
{
    LinkPresetToNames(inNames, inKey, inUseTransaction, "Tags", "Preset_Tags", "tag_key",
                      "Norvane::JuceNorvaneLib::PresetBrowserController::LinkPresetToTags");
}

// Makes a preset's links match inNames: surplus links go, missing ones are added, and those
// already right stay untouched. The table and column names become SQL text and must be fixed
// names.
void PresetBrowserController::LinkPresetToNames(const std::vector<std::string>& inNames, const std::string& inKey,
                                                bool inUseTransaction, const char* inNameTable,
                                                const char* inLinkTable, const char* inLinkColumn,
                                                const char* inFunctionName)
{
    Database& database = GetDatabase();
    if (!database.IsUsable())
        return;
    // Opened only on request, so a caller that already runs a transaction passes false and keeps
    // control of the commit.
    std::optional<Transaction> transaction;
    if (inUseTransaction)
        transaction.emplace(database);
    if (transaction && !transaction->IsOpen())
        return; // logged by the transaction
    // The key arrives as text and is bound as a number, like the key columns it is compared with.
    const int64_t key = ParseLeadingInteger(inKey.c_str());
    const std::string linkTable = inLinkTable;
    const std::string linkColumn = inLinkColumn;

    // No names means no links at all. The case is handled apart because the NOT IN list below
    // needs at least one key.
    if (inNames.empty())
    {
        database.execute("DELETE FROM " + linkTable + " WHERE preset_key = ?", {key});
        // Needed before the early return, otherwise the opened transaction would roll the deletion
        // back.
        if (transaction)
            transaction->Commit();
        return;
    }

    const SqlValues names(inNames.begin(), inNames.end());
    std::vector<std::string> foundKeys;
    database.execute(std::string("SELECT key_id FROM ") + inNameTable + " WHERE name IN (" +
                         JoinPlaceholders("?", ",", names.size()) + ")",
                     names, &AppendRowTexts, &foundKeys);
    // Every name must have been found before links are changed. The test compares counts, so
    // inNames must not repeat a name: the same name given twice yields one key for two names and
    // ends here.
    if (foundKeys.size() != inNames.size())
    {
        CLog::GetInstance()->LogAssert(kCategory, "foundKeys.size() == inNames.size()", NLOG_FILE, __LINE__,
                                       linkTable == "Preset_Tags" ? "Some tags are missing in the database"
                                                                  : "Some characteristics are missing in the database",
                                       " in ", inFunctionName);
        return; // an opened transaction rolls back
    }

    // The order follows the placeholders. For preset 7 and found keys 3 and 5, deleteValues holds
    // 7, 3, 5 and linkValues holds the pairs 7, 3 and 7, 5.
    SqlValues deleteValues{key};
    SqlValues linkValues;
    for (const std::string& found : foundKeys)
    {
        deleteValues.emplace_back(ParseLeadingInteger(found.c_str()));
        linkValues.emplace_back(key);
        linkValues.emplace_back(ParseLeadingInteger(found.c_str()));
    }
    database.execute("DELETE FROM " + linkTable + " WHERE preset_key = ? AND " + linkColumn + " NOT IN (" +
                         JoinPlaceholders("?", ",", foundKeys.size()) + ")",
                     deleteValues);
    // Links that survived the deletion are offered again and skipped by OR IGNORE, so there is no
    // need to work out which ones are new.
    InsertRowsInChunks(database, "INSERT OR IGNORE INTO " + linkTable + " (preset_key, " + linkColumn + ") VALUES ",
                       "(?,?)", linkValues, 2);
    if (transaction)
        transaction->Commit();
}

// A preset's styles are what the database calls characteristics. No transaction is opened here, so
// the caller decides whether this belongs to a larger one.
void PresetBrowserController::LinkCharacteristicsOfPreset(const PresetDataId& inId, int32_t inKey)
{
    linkPresetToCharacteristics(inId.mStyles, std::to_string(inKey), false);
}

void PresetBrowserController::WritePresetMetadata(const std::string& inKey,
                                                  const std::map<std::string, std::string>& inMetadata)
{
    const int64_t key = ParseLeadingInteger(inKey.c_str());
    // The stored set is replaced as a whole, so names missing from the map disappear. This comes
    // before the empty test, so an empty map clears the preset's metadata.
    GetDatabase().execute("DELETE FROM Preset_Metadata WHERE preset_key = ?", {key});
    if (inMetadata.empty())
        return;
    // Three values per row, in the column order of the statement below; two entries give six
    // values. Deletion and insert are separate statements, so a caller that needs them as one unit
    // must open the transaction.
    SqlValues values;
    for (const auto& [name, value] : inMetadata)
    {
        values.emplace_back(key);
        values.emplace_back(name);
        values.emplace_back(value);
    }
    InsertRowsInChunks(GetDatabase(), "INSERT OR REPLACE INTO Preset_Metadata (preset_key, name, value) VALUES ",
                       "(?,?,?)", values, 3);
}

} // namespace Norvane::JuceNorvaneLib
