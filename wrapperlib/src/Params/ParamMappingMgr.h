#pragma once

#include "Params/IParamListener.h"
#include "Params/ParamMappingInstrumentData.h"
#include "Params/ParamValue.h"

#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

namespace Norvane::JuceNorvaneLib {
class IPresetManager;
}

namespace Norvane::WrapperLib {

// One "param" element of the mapping file: a mappable control's family and the destinations it may
// drive, the same for every instrument, per instrument or per slot.
struct MappingFamily
{
    enum Kind : int32_t
    {
        kDefault = 0,       // "dest" children: one page, index 0
        kPerInstrument = 1, // "instrument" children: 50 pages, by instrument index
        kPerSlot = 2,       // "slot" children: pages by slot id
    };
    // Destination slots besides a slot number.
    static constexpr int32_t kDestSlotCurrent = -1;
    static constexpr int32_t kDestSlotAny = -2;

    std::string mName;
    int32_t mKind = kDefault;
    MappingPages mDestinations;
    bool mDefaultMapping = true;
    std::array<std::string, 3> mPrefixLabels; // per slot
    bool mAllowEmpty = true;
    int32_t mDestSlot = kDestSlotCurrent;
};

// The mapping pages: macro controls whose moves set the parameters mapped to them. This is the part
// the engine bridge reads; the pages themselves (slots, pages, mapped entries) are built on it.
//
// The audio component reaches the controller's object through an in-process handle, on the audio
// thread. The base values are guarded by a mutex that the audio thread only ever tries; the mapping
// flags are atomic.
class ParamMappingMgr : public IParamListener
{
public:
    using ParamValuePair = std::pair<uint32_t, float>;
    using ParamValueList = std::vector<ParamValuePair>;

    // The three mapping modes; while the first is in progress MIDI does not reach slots 1 and 2.
    enum MappingMode : size_t
    {
        kMappingModeAssign = 0,
        kMappingModeControllerAssign = 1,
        kMappingModeMacroEdit = 2,
        kNbMappingModes = 3,
    };

    ParamMappingMgr();
    virtual ~ParamMappingMgr();

    ParamMappingMgr(const ParamMappingMgr&) = delete;
    ParamMappingMgr& operator=(const ParamMappingMgr&) = delete;

    bool IsMappingInProgress(size_t inMode) const;
    bool IsAnyMappingInProgress() const;
    void SetMappingInProgress(size_t inMode, bool inInProgress);

    // Replaces the base values (the values the mapped parameters had before any macro moved them).
    void SetBaseValues(const ParamValueList& inBaseValues);
    // Copies the base values into outBaseValues (cleared first) unless a writer holds them: then
    // false and outBaseValues is left empty. Never waits; allocates only when outBaseValues has less
    // room than the list.
    bool TryCopyBaseValues(ParamValueList& outBaseValues) const;

    // For every destination that the current page maps to the source, appends the destination's new
    // value: its base value plus the mapped amount, clamped to [0, 1], recursing into destinations
    // that are themselves mappable. Allocates only into the lists it is given. Without pages nothing
    // is mapped.
    virtual void ComputeMappedValues(uint32_t inSourceParamId, const ParamValue& inNewValue,
                                     ParamValueList& outMappedValues, const ParamValueList& inBaseValues,
                                     ParamValueList& ioScratch);

    // ---- The edit controller's side. The pages are not loaded yet: nothing is mapped. ----

    // Keeps the preset manager whose presets the pages follow; with one, the mapping configuration
    // is read again (what an earlier read left is dropped first).
    void AttachPresetManager(Norvane::JuceNorvaneLib::IPresetManager* inPresetManager);
    Norvane::JuceNorvaneLib::IPresetManager* GetPresetManager() const { return mPresetManager; }
    // Selects the slot whose pages are shown (3 or more: none).
    void SetCurrentSlot(uint32_t inSlot, uint32_t inInstrumentIndex);
    uint32_t GetCurrentSlot() const { return mCurrentSlot; }
    uint32_t GetCurrentSlotInstrumentIndex() const { return mCurrentSlotInstrumentIndex; }
    // Forgets what the pages show of a slot.
    void ResetSlot(uint32_t inSlot);
    bool HasMappedEntries() const { return false; }
    // Whether slot k (0-2) follows the changes of slot 0 ("ControllerTabSelect1" + k at 1).
    bool IsSlotFlagSet(size_t inSlot) const;
    bool IsAnySlotFlagSet() const;
    // A mappable control changed: its destinations follow.
    void ParamChangedNotification(uint32_t inParamId, const ParamValue* inValue, uint32_t inOrigin) override;
    // The destinations mapped to a mappable control; false when there are none.
    bool GetMappedParamsOfMappable(uint32_t inParamId, std::vector<uint32_t>& outParamIds) const;
    // The mappable controls (with their amount parameters) of the three pages that map onto a
    // parameter; outMappables is emptied first.
    void GetAllMappablesAndAmountsForMapped(uint32_t inParamId,
                                            std::vector<std::pair<uint32_t, uint32_t>>& outMappables) const;
    // Whether the parameter is a page control whose mapped destination can be selected.
    bool CanSelectMappedParam(uint32_t /*inParamId*/) const { return false; }
    // The destination of such a control when the current page (below 3) holds it with at most one
    // destination; false otherwise.
    bool GetMappedParamId(uint32_t /*inParamId*/, uint32_t& /*outDestinationId*/) const { return false; }

    // ---- The mapping configuration "mapping.pref.xml" of the resources folder. ----

    // Reads the file; true only when it exists, parses, has a "rootnode" and every family was read.
    // Logs what went wrong and never throws; a failed read keeps the families read before it.
    bool LoadConfig();
    // Reads the families of one element (the root, or a repeated "block") with the prefix of their
    // names (empty for the root), appending them. False when a "param" has not exactly one kind of
    // children or a data reader failed; a missing attribute, a malformed number or a repetition
    // count above kMaxMappingRepetitions throws.
    bool LoadMappedParams(const rapidxml::xml_node<char>* inNode, const std::string& inPrefix);
    // Reads the "slot" children of a per-slot "param" element. A slot id of 50 or more throws
    // std::out_of_range before the family's pages are sized.
    bool LoadSlotMappings(const rapidxml::xml_node<char>* inNode, MappingFamily& ioFamily);

    const std::vector<MappingFamily>& GetFamilies() const { return mFamilies; }
    const InstrumentMappingTable& GetInstrumentInfo() const { return mInstrumentInfo; }

protected:
    // The names of the mapping file's elements and attributes.
    const std::string mKeyBlock = "block";
    const std::string mKeyNbBlock = "nbblock";
    const std::string mKeyParam = "param";
    const std::string mKeyInstrument = "instrument";
    const std::string mKeySlot = "slot";
    const std::string mKeyDestSlot = "dest_slot";
    const std::string mKeyAllowEmpty = "allow_empty";
    const std::string mKeyPrefixSlot = "prefix_slot";
    const std::string mKeyCurrent = "current";
    const std::string mKeyAny = "any";
    const std::string mKeyDefaultMapping = "default_mapping";
    const std::string mKeyId = "id";
    const std::string mKeyDest = "dest";
    const std::string mKeyParamMapping = "param_mapping";
    const std::string mKeyMappedTo = "mapped_to";
    const std::string mKeyName = "name";
    const std::string mKeySelectable = "selectable";

    // Filled by LoadConfig, on the message thread.
    std::vector<MappingFamily> mFamilies;
    InstrumentMappingTable mInstrumentInfo;

    mutable std::mutex mBaseValuesMutex;
    ParamValueList mBaseValues;
    std::atomic<bool> mMappingInProgress[kNbMappingModes];

    Norvane::JuceNorvaneLib::IPresetManager* mPresetManager = nullptr; // not owned
    uint32_t mCurrentSlot = 0;
    uint32_t mCurrentSlotInstrumentIndex = 0;
    bool mSlotFlags[3] = {false, false, false};
};

} // namespace Norvane::WrapperLib
