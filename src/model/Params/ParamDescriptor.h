#pragma once

#include "Params/ParamIds.h"
#include "Params/ParamValue.h"
#include "math/mapping/Mapping.h"

#include <bitset>
#include <cstdint>
#include <string>
#include <vector>

namespace Norvane::WrapperLib {

// The item set and value mapping that a parameter has from one version of its file on.
struct VersionedEntry
{
    VersionNumber mVersion;
    std::vector<std::string> mItemTexts;          // empty in a mapping entry
    std::vector<int32_t> mDiscreteProcessorValues; // empty in a mapping entry
    Norvane::MappingTools::Mapping mMapping;       // the default mapping in an item-list entry
};

// The description of one parameter of an instrument.
struct ParamDescriptor
{
    // Behaviour flags: bit numbers in mFlags.
    enum Flag : size_t
    {
        kSavedInState = 0,
        kSavedInPreset = 1,
        kSavedInPrefFile = 2,
        kTransmittedToProcessor = 3,
        kNotSetModified = 4,
        kIgnoreOnLoad = 5,
        kIsFileIndexer = 6,
        kIsAudioSampleObject = 7,
        kIsAudioSamplePath = 8,
        kResetOnLoad = 9,
        kVariableSize = 10,
        kOptimizeSave = 11,
        kOptimizeLoad = 12,
        kHideOnMono = 13,
        kHistoryIgnoreFromUI = 14,
        kHistoryIgnoreFromProcessor = 15,
        kNbFlags = 16,
    };
    using Flags = std::bitset<kNbFlags>;

    // VST3 parameter flag bits reported to the host.
    enum VstFlag : int32_t
    {
        kVstNoFlags = 0,
        kVstCanAutomate = 0x1,
        kVstIsReadOnly = 0x2,
        kVstMidiCCHelper = 0x10,
        kVstMeterValue = 0x22,
        kVstIsProgramChange = 0x8000,
        kVstIsBypass = 0x10000,
    };

    static Flags DefaultFlags();

    bool HasFlag(Flag inFlag) const { return mFlags.test(inFlag); }

    // The engine value of a discrete parameter's normalized value: the entry trunc(n * value) of
    // the n item processor values, limited to 0 ... n - 1; 0 when there are none.
    static int32_t GetItemProcessorValue(const ParamDescriptor& inDescriptor, float inNormalizedValue);

    bool mMidiAssignable = true;
    bool mMappable = false;
    std::string mMappingParamName;
    std::string mAmountParamName;
    int32_t mNbMapping = 1;
    int32_t mMappedSlot = -1;
    bool mMapAssignable = false;
    bool mIsMappingParam = false;
    bool mIsMappingAmountParam = false;
    bool mIsMacroNameParam = false;
    bool mIsDiscrete = false;
    std::vector<std::string> mItemTexts;
    std::vector<int32_t> mDiscreteProcessorValues;
    std::vector<VersionedEntry> mVersionedItems;
    ParamValue mDefaultValue{0.5f};
    bool mResetable = false;
    float mResetValueNormalized = 0.5f;
    int32_t mVstFlags = kVstCanAutomate;
    std::string mName;
    std::string mDisplayName;
    std::string mUnit;
    std::string mTextDescription;
    Norvane::MappingTools::Mapping mMapping;
    int32_t mSingleId = -1;
    int32_t mVstUnitId = 0;
    Flags mFlags = DefaultFlags();
    bool mEngineListener = false;
    bool mCanLoseMessageFromProcessor = false;
    bool mIsStream = false;
    int32_t mStreamIndex = -1; // meaningful only with mIsStream
    int32_t mProcessorId = -1;
    std::string mProcessorParamName;
    int32_t mProcessorParamId = -1;
    bool mSentToEngine = true;
};

} // namespace Norvane::WrapperLib
