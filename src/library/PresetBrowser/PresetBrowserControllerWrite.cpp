// Writing one preset into the database: the row of Preset_Id, its referenced rows and its links.
#include "PresetBrowser/BrowserUtilities.h"
#include "PresetBrowser/PresetBrowserController.h"
#include "PresetBrowser/PresetFolderLock.h"

#include "Preset/IPresetManager.h"

#include "CLog.h"

#include <optional>

#include <sys/stat.h>

namespace Norvane::JuceNorvaneLib {

namespace {

const char* const kCategory = "database";

// Holds the one row that the lookup by file path can return. mKey stays empty when no row matched,
// and AddOrUpdatePreset chooses between insert and update by that alone.
struct KeyAndHidden
{
    std::string mKey;
    bool mHidden = false;
};

// Row callback for a query of exactly two columns, key first and hidden mark second. A row of
// another width is ignored, which leaves the destination at its defaults.
int StoreKeyAndHidden(void* inContext, int inColumns, char** inTexts, char** /*inNames*/)
{
    if (inColumns == 2)
    {
        auto* destination = static_cast<KeyAndHidden*>(inContext);
        destination->mKey = inTexts[0] ? inTexts[0] : "";
        // The only text that means visible is "0". Other text, and a null column read as an empty
        // string, counts as hidden.
        destination->mHidden = std::string(inTexts[1] ? inTexts[1] : "") != "0";
    }
    return 0;
}

} // namespace

// Tries three sources in turn: the caller's time, the file's modification time and the current
// time. An inTime of 0 therefore means "not given" and leads to the stat call, and a file that
// cannot be examined still gets a usable number.
uint64_t PresetBrowserController::GetPresetTime(const std::string& inFilePath, int64_t inTime)
{
    if (inTime != 0)
        return static_cast<uint64_t>(inTime);
    struct stat status
    {
    };
    if (::stat(inFilePath.c_str(), &status) == 0)
        return static_cast<uint64_t>(status.st_mtime);
    return static_cast<uint64_t>(GetTimestampInSeconds());
}

// Reads keys and inserts nothing, unlike the GetOrInsert calls in AddOrUpdatePreset. The rows for
// the pack, sound designer and type are expected to be there already when this runs.
void PresetBrowserController::LookUpReferenceKeys(const PresetDataId& inId, int32_t& outPackKey,
                                                  int32_t& outSoundDesignerKey, int32_t& outTypeKey)
{
    // A pack is identified by its name and its factory flag together, as the unique constraint on
    // Packs says: a factory pack and a user pack may share a name and still have different keys.
    outPackKey = QueryInt(std::string("SELECT key_id FROM Packs WHERE name = ? AND factory = ") +
                              (inId.mIsFactory ? "1" : "0"),
                          {inId.mPackName});
    outSoundDesignerKey = QueryInt("SELECT key_id FROM Sound_Designers WHERE name = ?", {inId.mSoundDesigner});
    outTypeKey = QueryInt("SELECT key_id FROM Types WHERE name = ?", {inId.mType});
}

// Writes the row in three steps that depend on their order: clear what hangs on the old key,
// replace the row, then read the new key back for the metadata. The deletes find the old key
// through file_path, so they must run while the old row still exists. No transaction is opened
// here; the callers decide whether one surrounds these statements.
int32_t PresetBrowserController::InsertPresetRow(const PresetRowValues& inValues)
{
    Database& database = GetDatabase();
    // INSERT OR REPLACE gives a path that already has a row a new row with a new key: the links
    // and metadata of the row it replaces would be left pointing at nothing.
    for (const char* table : {"Preset_Characteristics", "Preset_Tags", "Preset_Metadata"})
        database.execute(std::string("DELETE FROM ") + table +
                             " WHERE preset_key IN (SELECT key_id FROM Preset_Id WHERE file_path=?)",
                         {inValues.mFilePath});

    // The fourteen placeholders stand for the first fourteen columns in the order listed, and the
    // two flags follow as literal 1 or 0, so a new column needs its place in both lists. Columns
    // that are not named, such as rating and featured_idx, take their defaults, also when an
    // existing row is replaced.
    database.execute(
        std::string("INSERT OR REPLACE INTO Preset_Id (name, type, instrument_key, sound_designer, pack, "
                    "instrument_variation_key_id, file_path, time_last_save, comment, mode, instrument_key_part1, "
                    "instrument_key_part2, instrument_variation_part1_key_id, instrument_variation_part2_key_id, "
                    "favorite, hide_in_browser) SELECT ?,?,?,?,?,?,?,?, ?, ?,?,?,?,?, ") +
            (inValues.mFavorite ? "1" : "0") + ", " + (inValues.mHide ? "1" : "0"),
        {inValues.mName, inValues.mTypeKey, inValues.mInstrumentIndex, inValues.mSoundDesignerKey, inValues.mPackKey,
         inValues.mVariationKey, inValues.mFilePath, std::to_string(inValues.mTime), inValues.mComment,
         ParseLeadingInteger(inValues.mMode.c_str()), inValues.mInstrumentPart1, inValues.mInstrumentPart2,
         inValues.mVariationPart1Key, inValues.mVariationPart2Key});

    // file_path is unique in Preset_Id, so this finds the row just written and no other.
    const int32_t key = QueryInt("SELECT key_id FROM Preset_Id WHERE file_path=?", {inValues.mFilePath});
    WritePresetMetadata(std::to_string(key), inValues.mMetadata);
    return key;
}

// Builds one UPDATE from the parts the caller supplies. An empty text for a key, the mode, the
// name or the path means "leave that column alone", while the time, favorite, hidden mark and both
// instrument parts are written on every call. Each "?" added to the SQL must be matched by a value
// appended at the same point, since binding goes by position.
void PresetBrowserController::UpdatePresetRow(const std::string& inKey, const std::string& inSoundDesignerKey,
                                              bool inFavorite, const std::string& inComment, uint64_t inTime,
                                              const std::string& inMode, const std::string& inTypeKey,
                                              const std::string& inPackKey, const std::string& inVariationKey,
                                              const std::string& inName, const std::string& inFilePath,
                                              bool inUpdateComment, bool inHide, int32_t inInstrumentPart1,
                                              int32_t inInstrumentPart2, int32_t inVariationPart1Key,
                                              int32_t inVariationPart2Key,
                                              const std::map<std::string, std::string>& inMetadata,
                                              bool inWriteMetadata)
{
    // Keys and mode arrive as text so that an empty string can mean "unchanged"; here they become
    // integers again for their INTEGER columns, "12" giving 12.
    const auto number = [](const std::string& inText) { return ParseLeadingInteger(inText.c_str()); };
    std::string sql = "UPDATE Preset_Id SET time_last_save=?";
    SqlValues values{std::to_string(inTime)};
    if (!inSoundDesignerKey.empty())
    {
        sql += ", sound_designer=?";
        values.emplace_back(number(inSoundDesignerKey));
    }
    sql += std::string(", favorite=") + (inFavorite ? "1" : "0");
    // The comment needs a flag of its own because an empty comment is a valid new value and cannot
    // also mean "unchanged".
    if (inUpdateComment)
    {
        sql += ", comment=?";
        values.emplace_back(inComment);
    }
    if (!inTypeKey.empty())
    {
        sql += ", type=?";
        values.emplace_back(number(inTypeKey));
    }
    if (!inPackKey.empty())
    {
        sql += ", pack=?";
        values.emplace_back(number(inPackKey));
    }
    if (!inVariationKey.empty())
    {
        sql += ", instrument_variation_key_id=?";
        values.emplace_back(number(inVariationKey));
    }
    if (!inName.empty())
    {
        sql += ", name=?";
        values.emplace_back(inName);
    }
    if (!inFilePath.empty())
    {
        sql += ", file_path=?";
        values.emplace_back(inFilePath);
    }
    if (!inMode.empty())
    {
        sql += ", mode=?";
        values.emplace_back(number(inMode));
    }
    // No "unchanged" value exists for the parts: a caller that passes 0 stores 0, so it must hand
    // over the current values to keep them.
    sql += ", instrument_key_part1=?, instrument_key_part2=?";
    values.emplace_back(inInstrumentPart1);
    values.emplace_back(inInstrumentPart2);
    sql += ", instrument_variation_part1_key_id=?, instrument_variation_part2_key_id=?";
    values.emplace_back(inVariationPart1Key);
    values.emplace_back(inVariationPart2Key);
    sql += std::string(", hide_in_browser=") + (inHide ? "1" : "0");
    sql += " WHERE key_id = ?";
    // The key belongs to the last placeholder, so it is appended after all the others. With sound
    // designer "4" as the only optional value, the list is time, 4, the two parts, the two part
    // variations and then the key: seven values for seven placeholders.
    values.emplace_back(number(inKey));
    GetDatabase().execute(sql, values);

    if (inWriteMetadata)
        WritePresetMetadata(inKey, inMetadata);
}

// To be called before a preset file is written, with the returned pointer kept until the write is
// over, because it owns the lock object. The row's time is set to 0 first, so if the process ends
// halfway, the row no longer matches the file's time and shows as out of date. The pointer is
// returned even when the lock could not be taken, and the row is marked in that case too.
std::shared_ptr<void> PresetBrowserController::BeginPresetFileWrite(const std::string& inFilePath)
{
    auto lock = std::make_shared<PresetFolderLock>(GetPresetFolderLockPath());
    // An edit that a kill cut short in another instance is settled before the file is written: its
    // record may name this very path as the edit's new file, which a later settling would remove.
    if (lock->IsHeld() && GetDatabase().IsUsable())
        RepairCutShortPresetMoveLocked();
    // Any number that is not a file's time will do: the update compares the two for equality.
    if (GetDatabase().IsUsable())
        GetDatabase().execute("UPDATE Preset_Id SET time_last_save = '0' WHERE file_path = ?",
                              {SqlValue(NormalizePresetPath(inFilePath))});
    return lock;
}

// Saves a preset under its path, updating the row that has this path or inserting one. The work
// runs from referenced rows to the preset row to the links, since each stage needs keys from the
// one before. Returns the preset's key, or -1 when its own transaction could not be opened or
// committed. With inUseTransaction false, grouping the statements is left to the caller.
int32_t PresetBrowserController::AddOrUpdatePreset(const PresetDataId& inId, const std::string& inFilePath,
                                                   int64_t inTime, bool inUseTransaction)
{
    Database& database = GetDatabase();
    std::optional<Transaction> transaction;
    if (inUseTransaction)
        transaction.emplace(database);
    if (transaction && !transaction->IsOpen())
        return -1; // nothing written, logged by the transaction
    const uint64_t time = GetPresetTime(inFilePath, inTime);

    // Preset_Id declares instrument_key as a reference to Instruments, so the instrument rows are
    // seen to before the preset row is written.
    EnsureInstrumentRow(inId.mInstrumentIndex);
    EnsureInstrumentRow(inId.mInstrumentPart1);
    EnsureInstrumentRow(inId.mInstrumentPart2);

    const int32_t packKey = GetOrInsertPack(inId.mPackName, inId.mIsFactory);
    const int32_t soundDesignerKey = GetOrInsertSoundDesigner(inId.mSoundDesigner);
    const int32_t typeKey = GetOrInsertType(inId.mType);
    // A variation is unique per index, name and instrument, so the same index under two
    // instruments means two rows. Each of the three calls must therefore pair a variation with its
    // own instrument.
    const int32_t variationKey = GetOrInsertVariation(inId.mVariationIndex, inId.mInstrumentIndex, false);
    const int32_t part1VariationKey =
        GetOrInsertVariation(inId.mInstrumentPart1VariationIdx, inId.mInstrumentPart1, false);
    const int32_t part2VariationKey =
        GetOrInsertVariation(inId.mInstrumentPart2VariationIdx, inId.mInstrumentPart2, false);

    KeyAndHidden existing;
    database.execute("SELECT key_id, hide_in_browser FROM Preset_Id WHERE file_path=?", {inFilePath},
                     &StoreKeyAndHidden, &existing);

    int32_t key = 0;
    if (!existing.mKey.empty())
    {
        // The stored hidden mark is passed back in because the UPDATE writes that column each
        // time; passing false would bring a hidden preset back into view on every save.
        UpdatePresetRow(existing.mKey, std::to_string(soundDesignerKey), inId.mIsFavorite, inId.mComment, time,
                        std::to_string(inId.mMode), std::to_string(typeKey), std::to_string(packKey),
                        std::to_string(variationKey), inId.mName, inFilePath, true, existing.mHidden,
                        inId.mInstrumentPart1, inId.mInstrumentPart2, part1VariationKey, part2VariationKey,
                        inId.mMetadata, true);
        key = static_cast<int32_t>(ParseLeadingInteger(existing.mKey.c_str()));
    }
    else
    {
        PresetRowValues values;
        values.mName = inId.mName;
        values.mTypeKey = typeKey;
        values.mInstrumentIndex = inId.mInstrumentIndex;
        values.mSoundDesignerKey = soundDesignerKey;
        values.mPackKey = packKey;
        values.mVariationKey = variationKey;
        values.mFilePath = inFilePath;
        values.mComment = inId.mComment;
        values.mTime = time;
        values.mMode = std::to_string(inId.mMode);
        values.mFavorite = inId.mIsFavorite;
        values.mHide = false; // the identity carries no hidden mark
        values.mInstrumentPart1 = inId.mInstrumentPart1;
        values.mInstrumentPart2 = inId.mInstrumentPart2;
        values.mVariationPart1Key = part1VariationKey;
        values.mVariationPart2Key = part2VariationKey;
        values.mMetadata = inId.mMetadata;
        key = InsertPresetRow(values);
    }

    // Names go in before links: a link row stores the key of the characteristic or tag, so that
    // row has to exist first.
    InsertCharacteristics(inId.mStyles);
    LinkCharacteristicsOfPreset(inId, key);
    InsertTags(inId.mTags);
    LinkPresetToTags(inId.mTags, std::to_string(key), false);

    // A rolled-back row has no key: its number would be handed to the next insert.
    if (transaction && !transaction->Commit())
        return -1;
    return key;
}

// Adds a row for a preset whose pack, sound designer, type, characteristics and tags were stored
// beforehand: it looks their keys up and inserts only missing variations. It goes straight to
// InsertPresetRow, so a path that already has a row ends up with a new key. An exception is logged
// and turned into -1.
int32_t PresetBrowserController::addPresetFromFile(const PresetDataId& inId, const std::string& inFilePath,
                                                   int64_t inTime, bool inUseTransaction, bool inHide)
{
    // Declared outside the try block so that it is still alive in the handler; the rollback
    // happens when the function returns, after the error has been logged.
    std::optional<Transaction> transaction;
    try
    {
        if (inUseTransaction)
            transaction.emplace(GetDatabase());
        if (transaction && !transaction->IsOpen())
            return -1;
        PresetRowValues values;
        values.mTime = GetPresetTime(inFilePath, inTime);
        LookUpReferenceKeys(inId, values.mPackKey, values.mSoundDesignerKey, values.mTypeKey);
        values.mVariationKey = GetOrInsertVariation(inId.mVariationIndex, inId.mInstrumentIndex, false);
        values.mVariationPart1Key =
            GetOrInsertVariation(inId.mInstrumentPart1VariationIdx, inId.mInstrumentPart1, false);
        values.mVariationPart2Key =
            GetOrInsertVariation(inId.mInstrumentPart2VariationIdx, inId.mInstrumentPart2, false);
        values.mName = inId.mName;
        values.mInstrumentIndex = inId.mInstrumentIndex;
        values.mFilePath = inFilePath;
        values.mComment = inId.mComment;
        values.mMode = std::to_string(inId.mMode);
        values.mFavorite = inId.mIsFavorite;
        values.mHide = inHide;
        values.mInstrumentPart1 = inId.mInstrumentPart1;
        values.mInstrumentPart2 = inId.mInstrumentPart2;
        values.mMetadata = inId.mMetadata;

        const int32_t key = InsertPresetRow(values);
        LinkCharacteristicsOfPreset(inId, key);
        LinkPresetToTags(inId.mTags, std::to_string(key), false);
        if (transaction)
            transaction->Commit();
        return key;
    }
    catch (...)
    {
        NLOG(kCategory, kLogError, "Error on addPresetFromFile ", inId.ToDebugString());
        return -1; // an opened transaction rolls back
    }
}

// Refreshes the row of a known key from what was read out of the file. Name and path are passed as
// empty strings and so stay as they are, whereas the comment is overwritten even by an empty one.
// inTime is stored as given, without the fallbacks of GetPresetTime. A failure is logged and not
// reported to the caller.
void PresetBrowserController::updatePresetFromFile(const PresetDataId& inId, const std::string& inKey, int64_t inTime,
                                                   bool inHide)
{
    try
    {
        int32_t packKey = 0;
        int32_t soundDesignerKey = 0;
        int32_t typeKey = 0;
        LookUpReferenceKeys(inId, packKey, soundDesignerKey, typeKey);
        const int32_t variationKey = GetOrInsertVariation(inId.mVariationIndex, inId.mInstrumentIndex, false);
        const int32_t part1VariationKey =
            GetOrInsertVariation(inId.mInstrumentPart1VariationIdx, inId.mInstrumentPart1, false);
        const int32_t part2VariationKey =
            GetOrInsertVariation(inId.mInstrumentPart2VariationIdx, inId.mInstrumentPart2, false);
        UpdatePresetRow(inKey, std::to_string(soundDesignerKey), inId.mIsFavorite, inId.mComment,
                        static_cast<uint64_t>(inTime), std::to_string(inId.mMode), std::to_string(typeKey),
                        std::to_string(packKey), std::to_string(variationKey), std::string(), std::string(), true,
                        inHide, inId.mInstrumentPart1, inId.mInstrumentPart2, part1VariationKey, part2VariationKey,
                        inId.mMetadata, true);
        linkPresetToCharacteristics(inId.mStyles, inKey, false);
        LinkPresetToTags(inId.mTags, inKey, false);
    }
    catch (...)
    {
        NLOG(kCategory, kLogError, "Error on updatePresetFromFile ", inId.ToDebugString());
    }
}

} // namespace Norvane::JuceNorvaneLib
