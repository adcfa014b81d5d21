#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <string>
#include <utility>
#include <vector>

namespace Norvane::JuceNorvaneLib {

class IPresetManager;
class PresetBrowserController;

// The common values of the presets selected in the browser. A field on which they disagree is
// mixed: its bit is set and its text is empty.
struct SelectedPresetInfo
{
    enum Field
    {
        kName = 0,
        kTypeKey = 1,
        kTypeName = 2,
        kPackKey = 3,
        kPackName = 4,
        kSoundDesigner = 5,
        kInstrumentKey = 6,
        kFavorite = 7,
        kFilePath = 8,
        kComment = 9,
        kNbFields = 10,
    };

    void Clear();
    // Merges the value of one more selected preset into field n (0 to 9; others are ignored): the
    // first non-empty value fills the field, a later different one marks it mixed.
    void MergeField(int inField, const std::string& inValue);
    bool IsMixed(int inField) const { return inField >= 0 && inField < kNbFields && (mMixed >> inField) & 1u; }

    std::array<std::string, kNbFields> mFields;
    std::vector<std::string> mKeys; // decimal key_ids, in the order loaded
    bool mFactory = false;
    uint32_t mMixed = 0;
};

// The info panel's bank or type chooser (a combo box of the browser view).
class IPresetInfoChooser
{
public:
    virtual ~IPresetInfoChooser() = default;
    // The index of the selected item (-1 when none) and the text of that item.
    virtual int32_t GetSelectedIndex() const = 0;
    virtual std::string GetSelectedItemText() const = 0;
    // The text the user typed or picked.
    virtual std::string GetCurrentText() const = 0;
    // Rebuilds the item list from the database (banks: every bank; types: the chooser's category).
    virtual void ReloadItems() = 0;
    virtual bool HasItem(const std::string& inText) const = 0;
    virtual void AddItem(const std::string& inText) = 0;
};

// Row callbacks of the info panel.
// Exactly 2 columns named "name" and "key_id": context std::map<std::string, std::string>,
// map[name] = key when both are non-empty.
int OnNameKeyRow(void* inContext, int inColumns, char** inTexts, char** inNames);
// One row of the 11-column selection query into a SelectedPresetInfo (context).
int OnSelectedPresetRow(void* inContext, int inColumns, char** inTexts, char** inNames);

// The database side of the browser's info panel: loads the common values of the selection,
// finds a preset's key, reads and saves characteristics and tags, adds banks and types.
class PresetInfoModel
{
public:
    PresetInfoModel(PresetBrowserController* inController, IPresetManager* inPresetManager);

    // Loads the panel's record for the result rows at these indexes.
    void LoadPackFactoryFlags(const std::vector<int32_t>& inRows);
    // Copies the description into the panel's record and appends the key of the preset it
    // describes (empty when not found). Returns true.
    bool FindPresetKey(const SelectedPresetInfo& inDescription);
    // Looks the one described preset's key up again when it was not found when shown: the panel may
    // show the loaded preset before the database update has written its row. True when the record
    // holds no empty key afterwards.
    bool FindMissingKey();
    // Names of the characteristics (tags) of the selected presets, or of the one at the index.
    void GetCharacteristicNames(std::vector<std::string>& outNames, int32_t inIndex);
    void GetTagNames(std::vector<std::string>& outNames, int32_t inIndex);
    // Saves the chosen names: one preset gets exactly them; with several, selected edits are
    // added to every preset, unselected ones removed, others kept per preset. Return true.
    bool SaveCharacteristics(const std::vector<std::string>& inChosen,
                             const std::vector<std::pair<std::string, bool>>& inEdits);
    bool SaveTags(const std::vector<std::string>& inChosen, const std::vector<std::pair<std::string, bool>>& inEdits);
    // Adds the bank or type typed into the chooser; inTable is "Packs" or "Types".
    void AddPackOrType(IPresetInfoChooser& inChooser, const std::string& inTable);
    // The key_id text of a bank (type); empty when not found or when the name is empty.
    std::string GetPackKey(const std::string& inName, bool inFactory);
    std::string GetTypeKey(const std::string& inName);
    // Fills the characteristic name -> key map.
    void LoadCharacteristicKeys();

    SelectedPresetInfo mInfo;
    std::map<std::string, std::string> mCharacteristicKeys;

private:
    // The key of the preset the record describes (its file, else its bank, instrument and name); empty
    // when the database has no such row.
    std::string LookUpKey();
    PresetBrowserController* mController; // not owned
    IPresetManager* mPresetManager;       // not owned
};

} // namespace Norvane::JuceNorvaneLib
