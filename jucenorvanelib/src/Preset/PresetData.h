#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace Norvane::JuceNorvaneLib {

// The identity and metadata of a preset, or of one slot of a multi preset.
class PresetDataId
{
public:
    PresetDataId();
    PresetDataId(const std::string& inPackName, const std::string& inName, const std::string& inType,
                 const std::string& inSoundDesigner);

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

    std::map<std::string, float> mFloatMap;
    std::map<std::string, std::string> mDataMap; // arbitrary bytes
    PresetDataId mId;
    std::vector<PresetDataId> mChildIds; // child i is slot i + 1
    std::vector<std::vector<PresetDataId>> mChildParts;
};

} // namespace Norvane::JuceNorvaneLib
