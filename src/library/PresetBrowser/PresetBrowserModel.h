#pragma once

#include "Preset/PresetData.h"
#include "PresetBrowser/Database.h"

#include <atomic>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace Norvane::JuceNorvaneLib {

// The schema version of the preset database, kept in SQLite's user version.
constexpr int32_t kDatabaseSchemaVersion = 28;
// featured_idx of a preset that is not featured.
constexpr int32_t kDBNbPresetFeaturedMax = 10000;
// The database file in the presets folder.
inline const std::string kDatabaseFileName = "db.db3";

// The tables of the preset database, in the order they are created, with their creating statements.
const std::vector<std::pair<std::string, std::string>>& GetDatabaseTables();

// One row of the browser's result list.
struct PresetRow
{
    // Sets every member at once.
    void Set(const std::string& inPackName, const std::string& inPresetName, const std::string& inType,
             const std::string& inSoundDesigner, int32_t inMode, int32_t inInstrumentIndex,
             int32_t inInstrumentPart1, int32_t inInstrumentPart2, int32_t inVariationPart1,
             int32_t inVariationPart2, bool inFavorite, bool inFactory, int32_t inVariation, int64_t inKey,
             const std::string& inPath, bool inFeatured);

    PresetDataId mId;
    int64_t mKey = 0;
    std::string mPath;
    bool mFeatured = false;
};

// The browser's data: the database connection, the schema, the instruments, the Status rows,
// the result rows and the current preset.
class PresetBrowserModel
{
public:
    // Opens the database (recreating a file of an older schema) and sets the file up (SetUpFile).
    // A file whose write lock another connection holds is left as it is: the set-up is retried by
    // the background update. A DatabaseError of opening the file or a CException of an instrument
    // name that is not known leaves the constructor.
    PresetBrowserModel(const std::string& inDatabasePath, const std::vector<std::string>& inInstrumentNames);

    // Under one write lock on the connection given (the model's or a task's): the schema version of a
    // file that has none, every table of a file that holds none, the Instruments rows (a statement
    // that fails is logged, the others are kept). Returns 0 when committed, else the SQLite code (the
    // code of "BEGIN" when the write lock could not be had, and then nothing ran).
    int32_t SetUpFile(Database& inDatabase);
    bool IsFileSetUp() const { return mFileSetUp.load(); }
    // Creates every table in one transaction.
    void CreateTables(Database& inDatabase);
    // Writes one Instruments row per name; with the clear flag the instrument keys start afresh.
    void AddInstruments(const std::vector<std::string>& inNames, bool inClear);
    // Writes a Status row with the current time; returns SQLite's result code.
    int32_t SetStatus(const std::string& inName, const std::string& inValue);
    // Reads a Status row; empty value and timestamp 0 when it does not exist.
    int32_t GetStatus(const std::string& inName, std::string& outValue, uint64_t& outTimestamp);

    // Makes the preset current; nothing for instrument index 0 or an empty path.
    void SetCurrentPreset(const PresetDataId& inId, const std::string& inPath, int32_t inRow);
    // The instrument name and preset name of a row, which becomes the pending row; two empty texts
    // for an invalid index.
    std::pair<std::string, std::string> GetRowInfo(int32_t inRow);
    // Reorders the rows at random; with the flag the leading favourites stay in front.
    void ShuffleRows(bool inKeepFavorites);
    // The claim of the database update on a connection (the model's or the update task's): writes the
    // value ("1") into "DBUpdate" and answers the value and timestamp the row held before, in one
    // transaction between full checkpoints. Returns SQLite's code (the code of "BEGIN" when the
    // write lock could not be had).
    int32_t AcquireUpdateLock(Database& ioDatabase, std::string& ioValue, uint64_t& outTimestamp);

    Database& GetDatabase() { return mDatabase; }
    const std::string& GetDatabaseFile() const { return mDatabaseFile; }
    // The folder that holds the database file.
    std::string GetPresetsFolder() const;

    PresetDataId mCurrentId;
    int32_t mCurrentRow = -1;
    int32_t mPendingRow = -1;
    std::vector<PresetRow> mRows;
    std::vector<std::string> mInstrumentKeys;
    std::string mCurrentPresetPath;

private:
    // Checks the names (a CException for one that is not known), answers their instrument keys and,
    // with a connection, writes their Instruments rows on it.
    std::vector<std::string> WriteInstruments(const std::vector<std::string>& inNames, Database* inDatabase);

    Database mDatabase;
    std::string mDatabaseFile;
    std::vector<std::string> mInstrumentNames;
    std::atomic<bool> mFileSetUp{false};
};

// The Status rows on any connection (the background update has a connection of its own): the
// write stamps the current time; the read resets its outputs first and leaves them empty and 0
// when the row does not exist. Both return SQLite's result code.
int32_t WriteStatusRow(Database& inDatabase, const std::string& inName, const std::string& inValue);
int32_t ReadStatusRow(Database& inDatabase, const std::string& inName, std::string& outValue,
                      uint64_t& outTimestamp);

// Fills an identity from one row of the controller's 13-column preset list query (column 0, the
// key, is not read).
void FillPresetIdFromListRow(PresetDataId& outId, int inColumns, char** inTexts);

// Reads a number from the leading decimal digits of a text, with an optional sign; 0 when none.
int64_t ParseLeadingInteger(const char* inText);

} // namespace Norvane::JuceNorvaneLib
