/*
 * Keeps the record the info panel shows for the selected presets and turns edits of it into
 * database reads and writes through the controller. The record, mInfo, is filled in one of two
 * ways: LoadPackFactoryFlags merges the database rows of a selection into it, while FindPresetKey
 * copies a description and looks up its key. The name readers and savers work on mInfo.mKeys, so
 * one of those two has to run before them. The row callbacks get their target as an untyped
 * context pointer, whose real type must be the one each callback casts to.
 */
#include "PresetBrowser/PresetInfoModel.h"

#include "PresetBrowser/BrowserUtilities.h"
#include "PresetBrowser/PresetBrowserController.h"

#include "Preset/IPresetManager.h"

#include <algorithm>
#include <set>

namespace Norvane::JuceNorvaneLib {

namespace {

// A column that is NULL in the database arrives as a null pointer, from which a std::string must
// not be built; it becomes an empty text.
std::string Text(char* inText)
{
    return inText ? inText : "";
}

// The selection query's column n goes into field kSelectionFields[n] (column 0 is the key).
constexpr int kSelectionFields[11] = {-1,
                                      SelectedPresetInfo::kComment,
                                      SelectedPresetInfo::kName,
                                      SelectedPresetInfo::kPackKey,
                                      SelectedPresetInfo::kInstrumentKey,
                                      SelectedPresetInfo::kSoundDesigner,
                                      SelectedPresetInfo::kTypeKey,
                                      SelectedPresetInfo::kTypeName,
                                      SelectedPresetInfo::kPackName,
                                      SelectedPresetInfo::kFavorite,
                                      SelectedPresetInfo::kFilePath};

// Yields one value per key, so the count matches the placeholders built from the same list. An
// empty key is not dropped but becomes 0.
SqlValues KeyValues(const std::vector<std::string>& inKeys)
{
    SqlValues values;
    for (const std::string& key : inKeys)
        values.emplace_back(ParseLeadingInteger(key.c_str()));
    return values;
}

// The names a preset keeps after the edits: its current names that no edit unselects, then every
// name an edit selects.
std::vector<std::string> ApplyEdits(const std::vector<std::string>& inCurrent,
                                    const std::vector<std::pair<std::string, bool>>& inEdits)
{
    const std::map<std::string, bool> edits(inEdits.begin(), inEdits.end());
    // The set removes duplicates and sorts. Current names A and B with the edits B unselected and
    // C selected give A and C.
    std::set<std::string> names;
    for (const std::string& name : inCurrent)
    {
        const auto found = edits.find(name);
        if (found == edits.end() || found->second)
            names.insert(name);
    }
    for (const auto& [name, selected] : edits)
        if (selected)
            names.insert(name);
    return {names.begin(), names.end()};
}

} // namespace

void SelectedPresetInfo::Clear()
{
    for (std::string& field : mFields)
        field.clear();
    mKeys.clear();
    mFactory = false;
    mMixed = 0;
}

// An empty value leaves an empty field as it is, but counts as different once the field is filled.
// With kFavorite (7), "1" followed by "0" empties the text and sets bit 7, which adds 128 to
// mMixed.
void SelectedPresetInfo::MergeField(int inField, const std::string& inValue)
{
    // A mixed field has an empty text, so without the IsMixed test a third value would fill it
    // again as if the presets agreed. The bit stays set until Clear.
    if (inField < 0 || inField >= kNbFields || IsMixed(inField))
        return;
    std::string& field = mFields[static_cast<std::size_t>(inField)];
    if (inValue == field)
        return;
    if (!field.empty())
    {
        field.clear();
        mMixed |= 1u << inField;
        return;
    }
    field = inValue;
}

int OnNameKeyRow(void* inContext, int inColumns, char** inTexts, char** inNames)
{
    if (inColumns != 2)
        return 0;
    std::string name;
    std::string key;
    for (int column = 0; column < 2; ++column)
    {
        // Columns are matched by name, so the query may select them in either order. A name that
        // comes twice keeps the key of its later row.
        const std::string columnName = Text(inNames[column]);
        if (columnName == "name")
            name = Text(inTexts[column]);
        else if (columnName == "key_id")
            key = Text(inTexts[column]);
    }
    if (!name.empty() && !key.empty())
        (*static_cast<std::map<std::string, std::string>*>(inContext))[name] = key;
    return 0;
}

// Columns are taken by position: the order of the SELECT in LoadPackFactoryFlags and
// kSelectionFields must change together. Column 1, the comment, goes to field 9, for example.
int OnSelectedPresetRow(void* inContext, int inColumns, char** inTexts, char** /*inNames*/)
{
    if (inColumns != 11)
        return 0;
    auto* info = static_cast<SelectedPresetInfo*>(inContext);
    info->mKeys.push_back(Text(inTexts[0]));
    for (int column = 1; column < 11; ++column)
        info->MergeField(kSelectionFields[column], Text(inTexts[column]));
    return 0;
}

// The controller is used without a null check and must outlive this object; the preset manager may
// be null.
PresetInfoModel::PresetInfoModel(PresetBrowserController* inController, IPresetManager* inPresetManager)
    : mController(inController)
    , mPresetManager(inPresetManager)
{
}

void PresetInfoModel::LoadPackFactoryFlags(const std::vector<int32_t>& inRows)
{
    // With no selected rows or an empty result list the previous record stays in place, because
    // the return comes before Clear.
    const std::vector<PresetRow>& rows = mController->GetModel().mRows;
    if (inRows.empty() || rows.empty())
        return;
    mInfo.Clear();
    SqlValues keys;
    // Indexes outside the result list are skipped: of 2 and 50 in a list of 10 rows, only row 2
    // gives a key.
    for (int32_t row : inRows)
        if (row >= 0 && static_cast<std::size_t>(row) < rows.size())
            keys.emplace_back(rows[static_cast<std::size_t>(row)].mKey);
    const std::string keyList = JoinPlaceholders("?", ", ", keys.size());

    // The inner joins drop a preset whose type, instrument, sound designer or pack row does not
    // exist, so mKeys can be shorter than the selection. Without an ORDER BY, its order need not
    // be that of inRows.
    Database& database = mController->GetDatabase();
    database.execute("SELECT pi.key_id AS pID, pi.comment, pi.name AS pName,  pack AS pack_id, i.key_id AS iName, "
                     "sd.name AS sdName, pi.type AS type_id, t.name AS tName, p.name AS pkName, pi.favorite AS pFav, "
                     "pi.file_path AS pPath FROM Preset_Id pi INNER JOIN Types t ON t.key_id = pi.type INNER JOIN "
                     "Instruments i ON i.key_id = pi.instrument_key INNER JOIN Sound_Designers sd ON sd.key_id = "
                     "pi.sound_designer INNER JOIN Packs p ON p.key_id = pi.pack WHERE pi.key_id IN (" +
                         keyList + ")",
                     keys, &OnSelectedPresetRow, &mInfo);

    std::vector<std::string> factoryFlags;
    database.execute(
        "SELECT factory FROM Packs WHERE key_id IN ( SELECT DISTINCT pack FROM Preset_Id WHERE key_id IN (" + keyList +
            "))",
        keys, &AppendRowTexts, &factoryFlags);
    // One factory pack among the selected presets is enough to set the flag for the whole record.
    for (const std::string& flag : factoryFlags)
        if (flag == "1")
            mInfo.mFactory = true;
}

bool PresetInfoModel::FindPresetKey(const SelectedPresetInfo& inDescription)
{
    // The description must not be mInfo itself, since Clear would empty it before the copy. It
    // should bring no keys of its own: the new key is appended after them, and FindMissingKey
    // retries only when there is exactly one.
    mInfo.Clear();
    mInfo = inDescription;
    // LookUpKey reads mInfo, so the copy has to come first. An empty result is stored too, which
    // is what FindMissingKey later recognises.
    mInfo.mKeys.push_back(LookUpKey());
    return true;
}

bool PresetInfoModel::FindMissingKey()
{
    if (mInfo.mKeys.size() == 1 && mInfo.mKeys.front().empty())
        mInfo.mKeys.front() = LookUpKey();
    // A record without any keys also gives true, as it holds no empty one.
    return std::find(mInfo.mKeys.begin(), mInfo.mKeys.end(), std::string()) == mInfo.mKeys.end();
}

// A file path decides together with the name, and hidden presets are found as well. Without a
// path, pack, factory flag, instrument and name must all match, and hidden presets are left out.
std::string PresetInfoModel::LookUpKey()
{
    const auto& fields = mInfo.mFields;
    std::string key;
    Database& database = mController->GetDatabase();
    if (!fields[SelectedPresetInfo::kFilePath].empty())
    {
        database.QueryText("SELECT pi.key_id FROM Preset_Id pi WHERE pi.file_path=? AND pi.name=? ",
                           {fields[SelectedPresetInfo::kFilePath], fields[SelectedPresetInfo::kName]}, key);
    }
    else
    {
        database.QueryText(std::string("SELECT pi.key_id FROM Preset_Id pi INNER JOIN Packs p ON p.key_id = pi.pack "
                                       "INNER JOIN Instruments i ON i.key_id = pi.instrument_key WHERE p.name=? AND "
                                       "i.key_id=? AND pi.name=? AND p.factory='") +
                               (mInfo.mFactory ? "1" : "0") + "' AND pi.hide_in_browser = 0",
                           {fields[SelectedPresetInfo::kPackName], fields[SelectedPresetInfo::kInstrumentKey],
                            fields[SelectedPresetInfo::kName]},
                           key);
    }
    return key;
}

// An index outside mKeys, such as -1, selects all keys and gives the union of their names. Nothing
// here clears outNames first.
void PresetInfoModel::GetCharacteristicNames(std::vector<std::string>& outNames, int32_t inIndex)
{
    std::vector<std::string> keys = mInfo.mKeys;
    if (inIndex >= 0 && static_cast<std::size_t>(inIndex) < mInfo.mKeys.size())
        keys = {mInfo.mKeys[static_cast<std::size_t>(inIndex)]};
    mController->GetDatabase().execute(
        "SELECT DISTINCT c.name FROM Characteristics c INNER JOIN Preset_Characteristics pc ON "
        "pc.characteristic_key = c.key_id WHERE pc.preset_key IN (" +
            JoinPlaceholders("?", ", ", keys.size()) + ") ORDER BY c.name ASC",
        KeyValues(keys), &AppendRowTexts, &outNames);
}

void PresetInfoModel::GetTagNames(std::vector<std::string>& outNames, int32_t inIndex)
{
    std::vector<std::string> keys = mInfo.mKeys;
    if (inIndex >= 0 && static_cast<std::size_t>(inIndex) < mInfo.mKeys.size())
        keys = {mInfo.mKeys[static_cast<std::size_t>(inIndex)]};
    mController->GetDatabase().execute("SELECT DISTINCT ta.name FROM Tags ta INNER JOIN Preset_Tags pt ON pt.tag_key = "
                                       "ta.key_id WHERE pt.preset_key IN (" +
                                           JoinPlaceholders("?", ", ", keys.size()) + ") ORDER BY ta.name ASC",
                                       KeyValues(keys), &AppendRowTexts, &outNames);
}

namespace {

// One preset gets exactly the chosen names; each of several keeps its own names as the edits
// change them. inRead(names, index) reads a preset's names, inLink(names, key) writes them.
template <typename Read, typename Link>
void SaveNames(const std::vector<std::string>& inKeys, const std::vector<std::string>& inChosen,
               const std::vector<std::pair<std::string, bool>>& inEdits, Read&& inRead, Link&& inLink)
{
    // For a single preset the edits are ignored, since inChosen is already its full list. With
    // several, each preset's names are read just before its own are written; with no keys nothing
    // is linked.
    if (inKeys.size() == 1)
    {
        inLink(inChosen, inKeys.front());
        return;
    }
    for (std::size_t index = 0; index < inKeys.size(); ++index)
    {
        std::vector<std::string> current;
        inRead(current, static_cast<int32_t>(index));
        inLink(ApplyEdits(current, inEdits), inKeys[index]);
    }
}

} // namespace

bool PresetInfoModel::SaveCharacteristics(const std::vector<std::string>& inChosen,
                                          const std::vector<std::pair<std::string, bool>>& inEdits)
{
    // Inserted before the links are made, so that a new name has a row to link to. Only inChosen
    // is inserted here, not the names in inEdits.
    mController->InsertCharacteristics(inChosen);
    // Keys are handed on unchecked, even an empty one; FindMissingKey tells beforehand whether
    // there is one.
    SaveNames(
        mInfo.mKeys, inChosen, inEdits,
        [this](std::vector<std::string>& outNames, int32_t inIndex) { GetCharacteristicNames(outNames, inIndex); },
        [this](const std::vector<std::string>& inNames, const std::string& inKey) {
            mController->linkPresetToCharacteristics(inNames, inKey, true);
        });
    return true;
}

bool PresetInfoModel::SaveTags(const std::vector<std::string>& inChosen,
                               const std::vector<std::pair<std::string, bool>>& inEdits)
{
    mController->InsertTags(inChosen);
    SaveNames(
        mInfo.mKeys, inChosen, inEdits,
        [this](std::vector<std::string>& outNames, int32_t inIndex) { GetTagNames(outNames, inIndex); },
        [this](const std::vector<std::string>& inNames, const std::string& inKey) {
            mController->LinkPresetToTags(inNames, inKey, true);
        });
    return true;
}

void PresetInfoModel::AddPackOrType(IPresetInfoChooser& inChooser, const std::string& inTable)
{
    const int32_t selected = inChooser.GetSelectedIndex();
    // Index 0 and -1 do not count as a picked entry; their text goes on to the insertion, which
    // adds no second bank of the same name.
    if (selected > 0 && inChooser.GetCurrentText() == inChooser.GetSelectedItemText())
        return; // an existing entry was picked
    const std::string text = inChooser.GetCurrentText();
    if (text.empty())
        return;
    if (inTable == "Packs")
    {
        const bool factory = mPresetManager && mPresetManager->IsSoundDesignMode();
        // The name is bound twice, for the new row and for the existence test. That test compares
        // the name alone, whatever the factory flag.
        mController->GetDatabase().execute(std::string("INSERT INTO Packs (name, factory) SELECT ?,") +
                                               (factory ? "1" : "0") +
                                               " WHERE NOT EXISTS(SELECT name from Packs WHERE name = ?)",
                                           {text, text});
    }
    else if (inTable == "Types")
    {
        mController->GetOrInsertType(text);
    }
    else
    {
        return;
    }
    // The reloaded list may lack the new entry, as types are listed by category, so it is then
    // added by hand.
    inChooser.ReloadItems();
    if (!inChooser.HasItem(text))
        inChooser.AddItem(text);
}

// The factory flag has to match as well as the name.
std::string PresetInfoModel::GetPackKey(const std::string& inName, bool inFactory)
{
    std::string key;
    if (!inName.empty())
        mController->GetDatabase().QueryText(
            std::string("SELECT key_id FROM Packs WHERE name = ? AND factory = ") + (inFactory ? "1" : "0"), {inName},
            key);
    return key;
}

std::string PresetInfoModel::GetTypeKey(const std::string& inName)
{
    std::string key;
    if (!inName.empty())
        mController->GetDatabase().QueryText("SELECT key_id FROM Types WHERE name = ?", {inName}, key);
    return key;
}

// The map is not cleared first: a repeated load overwrites the keys of known names and keeps names
// that have left the table.
void PresetInfoModel::LoadCharacteristicKeys()
{
    mController->GetDatabase().execute("SELECT key_id, name FROM Characteristics", &OnNameKeyRow,
                                       &mCharacteristicKeys);
}

} // namespace Norvane::JuceNorvaneLib
