#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace Norvane::JuceNorvaneLib {

// The two preset kinds, also the names of their folders.
inline const std::string kFactoryText = "Factory";
inline const std::string kUserText = "User";
// Joins the tags in the metadata entry "Tags".
inline const std::string kTagSeparator = "|";
// Appended to the name of a modified preset.
inline const std::string kModifiedPresetMark = "*";

// Metadata keys that carry fields of PresetDataId, and the one that carries an old sample duration.
inline const std::string kMetadataTags = "Tags";
inline const std::string kMetadataPlaylistPreset = "PlaylistPreset";
inline const std::string kMetadataPlaylistPresetMappingInitialized = "PlaylistPresetMappingInitialized";
inline const std::string kMetadataInstrumentPart1 = "InstrumentPart1";
inline const std::string kMetadataInstrumentPart2 = "InstrumentPart2";
inline const std::string kMetadataInstrumentPart1VariationIdx = "InstrumentPart1VariationIdx";
inline const std::string kMetadataInstrumentPart2VariationIdx = "InstrumentPart2VariationIdx";
inline const std::string kMetadataOriginalPackName = "OriginalPackName";
inline const std::string kMetadataOriginalPresetName = "OriginalPresetName";
inline const std::string kMetadataSampleDuration = "SampleDuration";

// The version of the preset format this product writes and reads.
inline const std::string kPresetFormatVersion = "2.5.0.3410";
// Preset types that were renamed: old name -> new name (exact, case matters).
extern const std::map<std::string, std::string> kPresetTypeReplacements;

// The identity and metadata of a preset, or of one slot of a multi preset.
class PresetDataId
{
public:
    PresetDataId();
    PresetDataId(const std::string& inPackName, const std::string& inName, const std::string& inType,
                 const std::string& inSoundDesigner);
    PresetDataId(const PresetDataId&) = default;
    PresetDataId& operator=(const PresetDataId&) = default;
    ~PresetDataId();

    // Compares the stored identity: name, sound designer, pack, type, instrument, favourite, styles,
    // comment, factory mark, time of last save, saved-with version, attributes and mode. The
    // variation index, the metadata, the fields carried in it and the run-time fields are not compared.
    bool operator==(const PresetDataId& inOther) const;
    bool operator!=(const PresetDataId& inOther) const { return !(*this == inOther); }

    std::string ToDebugString() const;
    // "name [type][instrument name]".
    std::string ToString() const;
    // Replaces a type that was renamed; always true.
    bool UpdateDeprecatedType();
    // False, with a warning, for an id this product cannot read.
    bool IsReadable() const;
    // The same check for a given current product and format version.
    bool IsReadableFor(uint32_t inCurrentInstrumentIndex, const std::string& inFormatVersion) const;

    // Metadata <-> fields: writes the carried fields into mMetadata (removing the entries of fields
    // at their defaults), and reads them back from it. The reading throws std::invalid_argument or
    // std::out_of_range for a number-valued entry that is not a 32-bit decimal number.
    void UpdateMetadataFromFields();
    void UpdateFieldsFromMetadata();

    std::string mName;
    std::string mPackName;
    int32_t mInstrumentIndex = 0; // row of the instrument table; 1 is the multi layout
    std::string mSoundDesigner;
    std::string mType = "Unknown";
    std::vector<std::string> mStyles;
    bool mIsFactory = false;
    bool mIsFavorite = false;
    std::string mComment;
    uint64_t mTimeLastSave = 0; // whole seconds since 1970-01-01 UTC
    std::string mSavedWithVersion;
    int32_t mVariationIndex = -1;
    uint8_t mAttribute1 = 0;
    uint8_t mAttribute2 = 0;
    uint8_t mAttribute3 = 0;
    int32_t mMode = 0; // 0 single, nonzero multi

    // Run-time fields that no file carries.
    bool mRestoredFromState = false;
    std::string mRestoredSavedWithVersion;
    bool mConvertedFromSingle = false;
    uint32_t mLoadedSlot = 0;

    std::vector<int32_t> mExtraIds;
    std::string mExtraText;
    std::map<std::string, std::string> mMetadata;

    // Carried in files as entries of mMetadata.
    std::vector<std::string> mTags;
    int32_t mPlaylistPreset = 0;
    bool mPlaylistPresetMappingInitialized = false;
    std::string mOriginalPackName;
    std::string mOriginalPresetName;
    int32_t mInstrumentPart1 = 0;
    int32_t mInstrumentPart2 = 0;
    int32_t mInstrumentPart1VariationIdx = -1;
    int32_t mInstrumentPart2VariationIdx = -1;

    // The preset file's path under a root folder: root, "Factory" or "User", pack, name, joined
    // with the separator; empty components are left out. Archive entry names use '\\'.
    std::string GetFilePath(const std::string& inRoot, char inSeparator = '/') const;
};

// One preset: parameter values by name (slot prefixes included), its identity, and the
// identities of the slots and parts of a multi preset.
class PresetData
{
public:
    PresetData();
    virtual ~PresetData();
    PresetData(const PresetData&) = default;
    PresetData& operator=(const PresetData&) = default;

    // Ids compared with PresetDataId::operator==, float values equal within 0.00001 (the first
    // differing value is logged at info in "preset"), data blocks byte for byte, child ids and part
    // lists element by element.
    bool operator==(const PresetData& inOther) const;
    bool operator!=(const PresetData& inOther) const { return !(*this == inOther); }

    // Stores the text as the data entry of the name.
    void SetValue(const std::string& inName, std::string inText);

    // The main id's variation index from the value of the instrument's variation selector; false
    // when the instrument has variations and the preset holds no selector value.
    bool UpdateVariationIndex();
    // Renames the effect-bus values of old multi presets and rescales an old algorithm choice.
    // Slot 0 is the main id, slot k >= 1 child k - 1, which must exist (std::out_of_range otherwise).
    bool UpgradeFxBus(uint32_t inSlot);
    // Deprecated types of every id, then the effect-bus upgrade of every slot; always true.
    bool UpdateDeprecatedContent();

    std::map<std::string, float> mFloatMap;
    std::map<std::string, std::string> mDataMap; // arbitrary bytes
    PresetDataId mId;
    std::vector<PresetDataId> mChildIds; // child i is slot i + 1
    std::vector<std::vector<PresetDataId>> mChildParts;

    // Preset files. Reads and writes report failure by logging and answering false; only the
    // creation of a missing parent folder throws (std::filesystem::filesystem_error).
    // A read never writes: a stored name or pack that differs from the file's name or folder is
    // corrected in memory when the check is on.
    static bool ReadPresetFile(const std::string& inPath, PresetData& outPreset, bool inCheckAgainstFileSystem,
                               bool inUpdateDeprecatedContent);
    // Writes a temporary file beside the target, reads it back, compares, and only then renames it
    // over the target: on any failure the previous file stays as it was.
    static bool WritePresetFile(const std::string& inPath, const PresetData& inPreset);
    // Writes to mId.GetFilePath(root); refuses an empty pack or name, and names that cannot be a
    // single path component (IsValidPresetPathComponent).
    bool SaveToFile(const std::string& inRoot) const;
    bool SaveToFileFromFullPath(const std::string& inPath) const;
    // Brings the id's name and pack in line with the file's name and folder and rewrites the file
    // with them (through WritePresetFile); a factory preset's file is never rewritten. Throws when
    // the file cannot be read or rewritten.
    static void CheckPresetDataAgainstFileSystem(const std::string& inPath, PresetDataId& ioId);

    // Slot conversions between a single preset and the multi layout (slot n's names carry the
    // prefix "_Slot" n "_"). A refused call logs and leaves the preset unchanged.
    bool ConvertPresetToTonebaySlot(uint32_t inSlot, int32_t inMode);
    bool ConvertTonebaySlotToPluginSingle(uint32_t inSlot);
    bool RemoveSlot(uint32_t inSlot);
    // Keeps only part x's values and data, renamed to part y (0-based parts of a multi-part instrument).
    bool ConvertPresetChildXToChildY(uint32_t inSourcePart, uint32_t inDestinationPart);
    int32_t GetInstrumentIndexOfSlot(uint32_t inSlot) const;
    // The instrument the preset is filed under: its own, or for a multi the one of its slots (1
    // when a multi in multi mode has both).
    int32_t GetMainInstrumentIndex() const;
    // Refreshes the main id's part instruments and variations from the child ids; false for a single.
    bool UpdatePartInstruments();
};

} // namespace Norvane::JuceNorvaneLib
