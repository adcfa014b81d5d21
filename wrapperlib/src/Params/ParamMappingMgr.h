#pragma once

#include "Params/IParamListener.h"
#include "Params/ParamValue.h"

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <utility>
#include <vector>

namespace Norvane::JuceNorvaneLib {
class IPresetManager;
}

namespace Norvane::WrapperLib {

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

    // Keeps the preset manager whose presets the pages follow.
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

protected:
    mutable std::mutex mBaseValuesMutex;
    ParamValueList mBaseValues;
    std::atomic<bool> mMappingInProgress[kNbMappingModes];

    Norvane::JuceNorvaneLib::IPresetManager* mPresetManager = nullptr; // not owned
    uint32_t mCurrentSlot = 0;
    uint32_t mCurrentSlotInstrumentIndex = 0;
    bool mSlotFlags[3] = {false, false, false};
};

} // namespace Norvane::WrapperLib
