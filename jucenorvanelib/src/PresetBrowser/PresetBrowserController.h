#pragma once

#include "Preset/PresetData.h"
#include "PresetBrowser/PlaylistController.h"
#include "PresetBrowser/PresetBrowserModel.h"

#include <array>
#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <vector>

namespace Norvane::JuceNorvaneLib {

class IPresetManager;

// The preset browser's controller over the preset database of a set of instruments. Owned by the
// preset manager that it browses for. It owns the browser model and its database connection.
class PresetBrowserController
{
public:
    PresetBrowserController(const std::string& inDatabasePath, IPresetManager* inPresetManager,
                            const std::vector<std::string>& inInstrumentNames, bool inFlag0, bool inFlag1,
                            bool inFlag2);
    virtual ~PresetBrowserController();

    PresetBrowserController(const PresetBrowserController&) = delete;
    PresetBrowserController& operator=(const PresetBrowserController&) = delete;

    const std::string& GetDatabasePath() const { return mDatabasePath; }
    IPresetManager* GetPresetManager() const { return mPresetManager; }
    const std::vector<std::string>& GetInstrumentNames() const { return mInstrumentNames; }

    // One of the three boolean options (index 0 to 2); other indexes are ignored.
    void SetBrowserFlag(int inIndex, bool inOn);
    bool GetBrowserFlag(int inIndex) const;

    PlaylistController& GetPlaylistController() { return mPlaylistController; }

    // Shows the slot's current preset as the selected one; no list is built yet, so there is
    // nothing to select.
    void SelectCurrentPreset(int32_t /*inSlot*/) {}

    // The database's answers. Without a database yet: no preset file is known, no bank or preset
    // name is taken, entries and filter lists have nothing to update, and every preset may load.
    // The preset file of an identity; empty when the database has no such preset.
    virtual std::string GetPresetFilePath(const PresetDataId& /*inId*/) { return std::string(); }
    virtual bool PackNameExists(const std::string& /*inName*/) { return false; }
    virtual bool PresetNameExists(const std::string& /*inName*/) { return false; }
    // Adds or updates a preset's rows; time 0 takes the file's last-write time.
    virtual void UpdatePresetEntry(const PresetDataId& inId, const std::string& inFilePath, int64_t inTime,
                                   bool /*inRefresh*/)
    {
        if (GetDatabase().IsUsable())
            AddOrUpdatePreset(inId, inFilePath, inTime, true);
    }
    virtual void UpdateSmartFilledControllers(bool /*inRerunQuery*/) {}
    virtual bool CanLoadPreset(const PresetDataId& /*inId*/) { return true; }

    PresetBrowserModel& GetModel() { return mModel; }
    Database& GetDatabase() { return mModel.GetDatabase(); }

    // ---- Reference rows and links of a preset ----
    // Runs the query and reads the leading decimal digits of the single column of its last row;
    // 0 when there is no row or no digit.
    int32_t QueryInt(const std::string& inSql, const SqlValues& inValues = {});
    // Find or create a referenced row; 0 for an empty name.
    int32_t GetOrInsertPack(const std::string& inName, bool inFactory);
    int32_t GetOrInsertSoundDesigner(const std::string& inName);
    int32_t GetOrInsertType(const std::string& inName);
    // Writes the Instruments row of an instrument index; nothing for index 0.
    void EnsureInstrumentRow(int32_t inInstrumentIndex);
    // The Variations key of (variation index, instrument index); with write on, the row is
    // created or renamed. 1 for a variation index outside the instrument's list, 0 when no row
    // exists (and right after inserting one).
    int32_t GetOrInsertVariation(int32_t inVariationIndex, int32_t inInstrumentIndex, bool inWrite);
    // Writes the Variations rows of every instrument.
    void PopulateAllVariations();
    // The key of the preset row of a file path; std::invalid_argument when there is none.
    int32_t GetPresetKeyByPath(const std::string& inPath);
    // Batch inserts of names (rows that exist are kept).
    void InsertPacks(const std::map<std::string, bool>& inPacks);
    void InsertCharacteristics(const std::set<std::string>& inNames);
    void InsertCharacteristics(const std::vector<std::string>& inNames);
    void InsertTags(const std::set<std::string>& inNames);
    void InsertTags(const std::vector<std::string>& inNames);
    // Replace a preset's characteristic or tag links by the named ones (which must exist; a
    // missing one is logged and nothing is written).
    void linkPresetToCharacteristics(const std::vector<std::string>& inNames, const std::string& inKey,
                                     bool inUseTransaction);
    void LinkPresetToTags(const std::vector<std::string>& inNames, const std::string& inKey, bool inUseTransaction);
    void LinkCharacteristicsOfPreset(const PresetDataId& inId, int32_t inKey);
    // Replaces the preset's metadata rows.
    void WritePresetMetadata(const std::string& inKey, const std::map<std::string, std::string>& inMetadata);

    // ---- Writing one preset ----
    // Writes a preset the program has just saved: creates the referenced rows, inserts the row or
    // updates the row of the same file path, rewrites the links. Time 0 takes the file's time.
    // Returns the row's key_id.
    virtual int32_t AddOrUpdatePreset(const PresetDataId& inId, const std::string& inFilePath, int64_t inTime,
                                      bool inUseTransaction);
    // Adds a preset file the scan found for the first time (its names were inserted by the scan).
    // Returns the key_id, or -1 when anything failed; never throws.
    virtual int32_t addPresetFromFile(const PresetDataId& inId, const std::string& inFilePath, int64_t inTime,
                                      bool inUseTransaction, bool inHide);
    // Rewrites the row of a preset file the scan found changed. Never throws.
    void updatePresetFromFile(const PresetDataId& inId, const std::string& inKey, int64_t inTime, bool inHide);

    // The columns of one preset row, as the row writers take them.
    struct PresetRowValues
    {
        std::string mName;
        int32_t mTypeKey = 0;
        int32_t mInstrumentIndex = 0;
        int32_t mSoundDesignerKey = 0;
        int32_t mPackKey = 0;
        int32_t mVariationKey = 0;
        std::string mFilePath;
        std::string mComment;
        uint64_t mTime = 0;
        std::string mMode;
        bool mFavorite = false;
        bool mHide = false;
        int32_t mInstrumentPart1 = 0;
        int32_t mInstrumentPart2 = 0;
        int32_t mVariationPart1Key = 0;
        int32_t mVariationPart2Key = 0;
        std::map<std::string, std::string> mMetadata;
    };
    // Inserts one new row (replacing a row of the same path) and its metadata; returns its key.
    int32_t InsertPresetRow(const PresetRowValues& inValues);
    // Rewrites an existing row. Empty key texts, name, path and mode leave those columns as they
    // are; the comment is written only with inUpdateComment, the metadata only with inWriteMetadata.
    void UpdatePresetRow(const std::string& inKey, const std::string& inSoundDesignerKey, bool inFavorite,
                         const std::string& inComment, uint64_t inTime, const std::string& inMode,
                         const std::string& inTypeKey, const std::string& inPackKey,
                         const std::string& inVariationKey, const std::string& inName, const std::string& inFilePath,
                         bool inUpdateComment, bool inHide, int32_t inInstrumentPart1, int32_t inInstrumentPart2,
                         int32_t inVariationPart1Key, int32_t inVariationPart2Key,
                         const std::map<std::string, std::string>& inMetadata, bool inWriteMetadata);
    // The last-write time of a file in whole seconds since 1970 (UTC); the current time when the
    // file's time cannot be read. A non-zero time is returned unchanged.
    static uint64_t GetPresetTime(const std::string& inFilePath, int64_t inTime);

protected:
    // Whether an operation may open a transaction of its own: not while the background database
    // update may still run on the shared connection.
    bool MayOpenTransaction() const;

private:
    // Looks up (without inserting) the pack, sound designer and type keys of an identity.
    void LookUpReferenceKeys(const PresetDataId& inId, int32_t& outPackKey, int32_t& outSoundDesignerKey,
                             int32_t& outTypeKey);
    // Replaces the links of one kind (characteristics or tags).
    void LinkPresetToNames(const std::vector<std::string>& inNames, const std::string& inKey, bool inUseTransaction,
                           const char* inNameTable, const char* inLinkTable, const char* inLinkColumn,
                           const char* inFunctionName);

    std::string mDatabasePath;
    IPresetManager* mPresetManager; // not owned
    PresetBrowserModel mModel;
    std::vector<std::string> mInstrumentNames;
    std::array<bool, 3> mFlags;
    PlaylistController mPlaylistController;
};

} // namespace Norvane::JuceNorvaneLib
