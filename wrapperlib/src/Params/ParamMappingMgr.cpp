/*
 * Holds the mapping state that the controller side writes and the audio thread reads. Progress
 * flags pass between them as atomics, and base values as whole-list copies under a mutex. The
 * preset manager pointer and the current slot have no such guard. Attaching a preset manager also
 * starts a fresh read of the mapping configuration.
 */
#include "Params/ParamMappingMgr.h"

namespace Norvane::WrapperLib {

ParamMappingMgr::ParamMappingMgr()
{
    for (auto& flag : mMappingInProgress)
        flag.store(false, std::memory_order_relaxed);
}

ParamMappingMgr::~ParamMappingMgr() = default;

bool ParamMappingMgr::IsMappingInProgress(size_t inMode) const
{
    // The bound is tested before indexing, so an unknown mode reads as not in progress. The
    // acquire load pairs with the release store in SetMappingInProgress.
    return inMode < kNbMappingModes && mMappingInProgress[inMode].load(std::memory_order_acquire);
}

bool ParamMappingMgr::IsAnyMappingInProgress() const
{
    for (const auto& flag : mMappingInProgress)
        if (flag.load(std::memory_order_acquire))
            return true;
    return false;
}

void ParamMappingMgr::SetMappingInProgress(size_t inMode, bool inInProgress)
{
    if (inMode < kNbMappingModes)
        mMappingInProgress[inMode].store(inInProgress, std::memory_order_release);
}

void ParamMappingMgr::SetBaseValues(const ParamValueList& inBaseValues)
{
    // Held for the whole assignment, so TryCopyBaseValues sees either the old list or the new one,
    // never a mix.
    std::lock_guard<std::mutex> lock(mBaseValuesMutex);
    mBaseValues = inBaseValues;
}

bool ParamMappingMgr::TryCopyBaseValues(ParamValueList& outBaseValues) const
{
    // Cleared before the lock is tried, so a failed attempt cannot leave stale values from an
    // earlier call.
    outBaseValues.clear();
    std::unique_lock<std::mutex> lock(mBaseValuesMutex, std::try_to_lock);
    if (!lock.owns_lock())
        return false;
    outBaseValues.insert(outBaseValues.end(), mBaseValues.begin(), mBaseValues.end());
    return true;
}

void ParamMappingMgr::ComputeMappedValues(uint32_t, const ParamValue&, ParamValueList&, const ParamValueList&,
                                          ParamValueList&)
{
}

void ParamMappingMgr::AttachPresetManager(Norvane::JuceNorvaneLib::IPresetManager* inPresetManager)
{
    mPresetManager = inPresetManager;
    // Null only detaches: the families and instrument table from the last read stay in place.
    if (!inPresetManager)
        return;
    // A controller initialised again reads the file again, not on top of the first read.
    mFamilies.clear();
    mInstrumentInfo = InstrumentMappingTable();
    LoadConfig();
}

void ParamMappingMgr::SetCurrentSlot(uint32_t inSlot, uint32_t inInstrumentIndex)
{
    mCurrentSlot = inSlot;
    mCurrentSlotInstrumentIndex = inInstrumentIndex;
}

void ParamMappingMgr::ResetSlot(uint32_t /*inSlot*/)
{
}

bool ParamMappingMgr::IsSlotFlagSet(size_t inSlot) const
{
    // Slots 3 and above read as false rather than past the three-element array.
    return inSlot < 3 && mSlotFlags[inSlot];
}

bool ParamMappingMgr::IsAnySlotFlagSet() const
{
    return mSlotFlags[0] || mSlotFlags[1] || mSlotFlags[2];
}

void ParamMappingMgr::ParamChangedNotification(uint32_t /*inParamId*/, const ParamValue* /*inValue*/,
                                               uint32_t /*inOrigin*/)
{
}

bool ParamMappingMgr::GetMappedParamsOfMappable(uint32_t /*inParamId*/, std::vector<uint32_t>& outParamIds) const
{
    outParamIds.clear();
    return false;
}

void ParamMappingMgr::GetAllMappablesAndAmountsForMapped(
    uint32_t /*inParamId*/, std::vector<std::pair<uint32_t, uint32_t>>& outMappables) const
{
    outMappables.clear();
}

} // namespace Norvane::WrapperLib
