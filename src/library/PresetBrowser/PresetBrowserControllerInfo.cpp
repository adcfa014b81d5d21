// The browser controller's look-ups of single presets, the favourite flag of presets (database
// and files), and its reactions to the result list and its header.
#include "PresetBrowser/PresetBrowserController.h"

#include "CLog.h"
#include "Preset/IPresetManager.h"
#include "Preset/PresetFile.h"
#include "PresetBrowser/BrowserViews.h"

namespace Norvane::JuceNorvaneLib {

namespace {

const char* const kPresetCategory = "preset";
// Preference names under which OnColumnTypeChanged stores the sort code of the two columns'
// choices.
const char* const kColumn1Preference = "Pref_presetbrowserresultlist_column1_type";
const char* const kColumn2Preference = "Pref_presetbrowserresultlist_column2_type";

// The preset list query's rows: the identity of the last row and its key.
struct PresetInfoRows
{
    // Points to the caller's identity and is not owned; it must be set before the query runs. mKey
    // stays empty when no row arrives, which is how GetPresetInfo tells that nothing was found.
    PresetDataId* mId = nullptr;
    std::string mKey;
};

// Returning 0 lets the query go on, so with several rows the last one overwrites the earlier ones.
int OnPresetInfoRow(void* inContext, int inColumns, char** inTexts, char** /*inNames*/)
{
    auto* rows = static_cast<PresetInfoRows*>(inContext);
    // Shorter rows are skipped before the fill, which expects the list query's columns.
    if (inColumns < 13)
        return 0;
    FillPresetIdFromListRow(*rows->mId, inColumns, inTexts);
    rows->mKey = inTexts[0] ? inTexts[0] : "";
    return 0;
}

// Exactly two columns: name -> value; a name already present keeps its first value.
int OnMetadataRow(void* inContext, int inColumns, char** inTexts, char** /*inNames*/)
{
    // A row without a name is skipped, while a missing value is stored as empty text.
    if (inColumns == 2 && inTexts[0])
        static_cast<std::map<std::string, std::string>*>(inContext)->emplace(inTexts[0], inTexts[1] ? inTexts[1] : "");
    return 0;
}

// Codes 1 and 6 are the ones ColumnCode gives for the first column, Name and Featured. The sort
// handlers use this to tell which of the two columns leads the sort.
bool IsPrimaryNameColumn(int32_t inCode)
{
    return inCode == 1 || inCode == 6;
}

// The sort code of a column choice: the first column offers Featured (0) and Name (1), the second
// Type, Designer, Bank and Instrument; anything else sorts nothing.
int32_t ColumnCode(bool inSecond, int32_t inType)
{
    if (!inSecond)
        return inType == 0 ? 6 : (inType == 1 ? 1 : 0);
    // The position is the type and the entry its sort code: type 2 (Bank) gives 5 and type 3
    // (Instrument) gives 4.
    static const int32_t kSecondColumnCodes[] = {2, 3, 5, 4};
    return inType >= 0 && inType < 4 ? kSecondColumnCodes[inType] : 0;
}

} // namespace

// ---- Preset look-ups ----

PresetDataId PresetBrowserController::GetPresetInfo(const std::string& inCondition, const SqlValues& inValues)
{
    PresetDataId id;
    PresetInfoRows rows{&id, std::string()};
    Database& database = GetDatabase();
    std::string sql = std::string(kPresetListSelect) + " FROM Preset_Id pi " + kPresetListJoins;
    // The condition becomes part of the statement's text, so it must be fixed SQL with a ? for
    // each value in inValues. An empty condition reads the whole list and keeps its last row.
    if (!inCondition.empty())
        sql += " WHERE " + inCondition;
    database.execute(sql, inValues, &OnPresetInfoRow, &rows);
    // The list query gives the variation's key; the identity holds its index.
    id.mVariationIndex = GetVariationIndex(id.mVariationIndex);
    // Without a key the linked tables have nothing to match, so the identity is returned without
    // styles, tags or metadata from them.
    if (rows.mKey.empty())
        return id;

    const SqlValues key = {SqlValue(rows.mKey)};
    database.execute("SELECT name FROM Characteristics WHERE key_id IN (SELECT Characteristic_key FROM "
                     "Preset_Characteristics WHERE preset_key IN (?) )",
                     key, &AppendRowTexts, &id.mStyles);
    database.execute("SELECT name FROM Tags WHERE key_id IN (SELECT tag_key FROM Preset_Tags WHERE preset_key IN (?) )",
                     key, &AppendRowTexts, &id.mTags);
    // OnMetadataRow does not replace a name that is already present, so old entries have to go
    // before the stored ones are read.
    id.mMetadata.clear();
    database.execute("SELECT name,value FROM Preset_Metadata WHERE preset_key = ?", key, &OnMetadataRow,
                     &id.mMetadata);
    return id;
}

// The key is widened from unsigned, so values above the signed 32-bit range stay positive.
PresetDataId PresetBrowserController::GetPresetInfoByKey(uint32_t inKey)
{
    return GetPresetInfo("pi.key_id=?", {SqlValue(static_cast<int64_t>(inKey))});
}

// The comparison is on exact text, so the path is normalized before it is bound.
PresetDataId PresetBrowserController::GetPresetInfoByPath(const std::string& inPath)
{
    return GetPresetInfo("pi.file_path=?", {SqlValue(NormalizePresetPath(inPath))});
}

std::string PresetBrowserController::GetPresetFilePath(const PresetDataId& inId)
{
    // The identity's hidden field (a playlist copy of a preset) chooses between hidden and shown rows.
    const bool hidden = inId.mPlaylistPreset != 0;
    std::string path;
    // The index is bound as an unsigned 32-bit number, so -1 would be looked up as 4294967295.
    // Name, instrument, pack, factory flag and hidden flag must all match, otherwise the path
    // stays empty.
    GetDatabase().execute(
        "SELECT file_path FROM Preset_Id pi INNER JOIN Packs p ON p.key_id = pi.pack WHERE pi.name=? AND "
        "pi.instrument_key=? AND p.factory=? AND p.name=? AND pi.hide_in_browser = ?",
        {SqlValue(inId.mName), SqlValue(static_cast<int64_t>(static_cast<uint32_t>(inId.mInstrumentIndex))),
         SqlValue(static_cast<int64_t>(inId.mIsFactory ? 1 : 0)), SqlValue(inId.mPackName),
         SqlValue(static_cast<int64_t>(hidden ? 1 : 0))},
        &StoreFirstColumnText, &path);
    return path;
}

// Existence is read from the stored path, so a row counts only if its file_path is not empty.
bool PresetBrowserController::PresetNameExists(const std::string& inName)
{
    std::string path;
    GetDatabase().execute("SELECT file_path FROM Preset_Id WHERE name=?", {SqlValue(inName)}, &StoreFirstColumnText,
                          &path);
    return !path.empty();
}

bool PresetBrowserController::PackNameExists(const std::string& inName)
{
    std::string name;
    GetDatabase().execute("SELECT name FROM Packs WHERE name=?", {SqlValue(inName)}, &StoreFirstColumnText, &name);
    return !name.empty();
}

// ---- Favourites ----

bool PresetBrowserController::SetFavorites(const std::vector<std::string>& inKeys, bool inFavorite)
{
    // The files follow the row: a refused row keeps both as they were.
    if (SetColumnForPresets(inKeys, "favorite", inFavorite ? "1" : "0") != 0)
    {
        // The database has refused the change and no file has been touched yet, so the user can
        // simply try again. The false result makes OnFavoriteToggled reload the list.
        if (mPresetBrowser)
            mPresetBrowser->ShowFailure(std::string("The favourite could not be ") +
                                        (inFavorite ? "set" : "removed") +
                                        ": the preset database is busy.\nPlease try again.");
        return false;
    }
    for (const std::string& key : inKeys)
        SetFavorite(key, inFavorite);
    // Files that could not be read or written are logged by SetFavorite and do not change this
    // result, which speaks for the database.
    return true;
}

// Brings one preset's file in line with the flag. SetFavorites calls it after the database row has
// been changed.
void PresetBrowserController::SetFavorite(const std::string& inKey, bool inFavorite)
{
    const std::string path = GetPresetPathByKey(inKey);
    PresetData preset;
    // The whole preset is read because a user preset is written back whole below. The empty path
    // is tested first, so no read is tried for an unknown key.
    if (path.empty() || !PresetData::ReadPresetFile(path, preset, true, true))
    {
        NLOG(kPresetCategory, kLogError, "[PresetBrowserController::SetFavorite] Cannot read preset ", path);
        return;
    }
    preset.mId.mIsFavorite = inFavorite;
    if (mPresetBrowser)
        mPresetBrowser->MarkFavorite(preset.mId.mName, inFavorite);
    // A factory preset's own file is not written here; its identity, flag included, goes to the
    // info file instead.
    const bool written = preset.mId.mIsFactory ? WriteFactoryPresetInfoFile(path, preset.mId)
                                               : PresetData::WritePresetFile(path, preset);
    if (!written)
        NLOG(kPresetCategory, kLogError, "[PresetBrowserController::SetFavorite] Cannot write preset ", path);
}

// ---- Result-list events ----

void PresetBrowserController::OnRowClicked(int32_t inRow)
{
    // The row is selected first, since the counter's text is taken from the model's current id
    // afterwards.
    SelectRow(inRow);
    if (mPresetManager)
        mPresetManager->IncrementUsageCounter("Preset", "[Clicked] " + mModel.mCurrentId.ToString());
}

void PresetBrowserController::OnFavoriteToggled(int32_t inRow, const PresetRow& inRecord)
{
    if (inRow < 0 || inRow >= static_cast<int32_t>(mModel.mRows.size()))
        return;
    // The record already carries the wanted state, not the old one, so it is stored as it is and
    // not inverted.
    const bool favorite = inRecord.mId.mIsFavorite;
    if (!SetFavorites({std::to_string(mModel.mRows[static_cast<size_t>(inRow)].mKey)}, favorite))
    {
        // The list shows the stored marks again.
        filterResultList(true, true);
        return;
    }
    // The loaded preset keeps a favourite flag of its own in the manager, so it is updated along
    // with the stored one and listeners are told.
    if (inRow == mModel.mCurrentRow && mPresetManager)
    {
        mPresetManager->SetCurrentPresetFavourite(favorite);
        mPresetManager->NotifyPresetChanged();
    }
    // A shuffled list is left as it is unless favourites come first, in which case the toggled row
    // may belong elsewhere.
    if (!mShuffle || mFavoritesFirst)
        filterResultList(true, true);
}

void PresetBrowserController::OnColumnTypeChanged(bool inSecond, int32_t inType)
{
    // A first-column choice other than Featured or Name is a choice of the second column.
    const bool second = inSecond || (inType != 0 && inType != 1);
    const int32_t code = ColumnCode(second, inType);
    const bool primaryIsName = IsPrimaryNameColumn(mSortColumn);
    // What is stored is the sort code, not the type: choosing Featured stores 6, not 0.
    if (mPresetManager)
        mPresetManager->SetGuiValue(second ? kColumn2Preference : kColumn1Preference, static_cast<float>(code));
    // The code goes to whichever sort the changed column holds now. If Name (1) leads and Bank is
    // chosen in the second column, 5 becomes the second sort; if the second column already leads,
    // 5 becomes the leading one.
    if (primaryIsName != second)
        mSortColumn = code;
    else
        mSecondSortColumn = code;
    filterResultList(true, true);
}

void PresetBrowserController::OnColumnClicked(bool inSecond, int32_t inType, bool inAscending)
{
    const bool second = inSecond || (inType != 0 && inType != 1);
    // A first-column title with another type than Featured or Name sorts nothing.
    const int32_t code = inSecond ? ColumnCode(true, inType) : ColumnCode(false, inType);
    // Clicking the column that does not lead makes it lead and moves the old leader to second
    // place: with Name (1) leading, a click on Designer gives 3 first and 1 second. Clicking the
    // leading column changes only the direction.
    if (second && IsPrimaryNameColumn(mSortColumn))
    {
        mSecondSortColumn = mSortColumn;
        mSortColumn = code;
    }
    else if (!second && !IsPrimaryNameColumn(mSortColumn))
    {
        mSecondSortColumn = mSortColumn;
        mSecondSortDescending = mSortDescending;
        mSortColumn = code;
    }
    // The direction applies to the leading column, so it is set after a possible swap.
    mSortDescending = !inAscending;
    filterResultList(true, true);
}

void PresetBrowserController::OnFavoritesFirstToggled(bool inOn)
{
    mFavoritesFirst = inOn;
    filterResultList(true, true);
    // Filtering can move rows, so the current preset's row is looked up again afterwards. When the
    // option goes on, the list jumps to the top, where the favourites start.
    if (mPresetBrowser)
        mPresetBrowser->ScrollToRow(inOn ? 0 : FindPresetRow(mModel.mCurrentId, mModel.mCurrentRow));
}

// This and the following handlers translate the list view's events into the calls above.
void PresetBrowserController::OnRowClicked(int32_t inRow, bool /*inSingle*/)
{
    OnRowClicked(inRow);
}

void PresetBrowserController::OnSelectionChanged(const std::vector<int32_t>& /*inRows*/)
{
    if (mPresetBrowser)
        mPresetBrowser->UpdateSelectionCount();
}

void PresetBrowserController::OnFavoriteToggled(int32_t inRow, const SBrowserRow& inRecord)
{
    if (inRow < 0 || inRow >= static_cast<int32_t>(mModel.mRows.size()))
        return;
    // A copy of the model's row, in which only the favourite flag comes from the view. The model
    // itself is left unchanged until the database has accepted the flag.
    PresetRow record = mModel.mRows[static_cast<size_t>(inRow)];
    record.mId.mIsFavorite = inRecord.mFavorite;
    OnFavoriteToggled(inRow, record);
}

// Column 0 is the first column; other numbers are treated as the second.
void PresetBrowserController::OnColumnOptionChanged(int32_t inColumn, int32_t inOption)
{
    OnColumnTypeChanged(inColumn != 0, inOption);
}

void PresetBrowserController::OnSortChanged(int32_t inColumn, int32_t inOption, bool inDescending)
{
    // The view reports descending while OnColumnClicked expects ascending, hence the negation.
    OnColumnClicked(inColumn != 0, inOption, !inDescending);
}

void PresetBrowserController::OnFavoritesOnlyChanged(bool inOn)
{
    // Set before the call below, because that call filters the list.
    mFavoritesOnly = inOn;
    OnFavoritesFirstToggled(inOn);
}

void PresetBrowserController::RefreshFiltersAndResults()
{
    UpdateSmartFilledControllers(false);
    filterResultList(true, true);
}

} // namespace Norvane::JuceNorvaneLib
