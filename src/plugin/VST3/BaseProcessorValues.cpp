// The component's store of parameter values, the side effects of its reserved parameters and the
// loading of a slot's parameters and engine.
#include "VST3/BaseProcessor.h"

#include "CLog.h"
#include "NorvaneProcessor/ContentLoader.h"
#include "NorvaneProcessor/PlugInHandler.h"
#include "NorvaneProcessor/PlugInsManager.h"
#include "NorvaneProcessor/PlugInsMixer.h"
#include "NorvaneProcessor/ProcessDataManager.h"
#include "NorvaneProcessor/ProcessorDescriptors.h"
#include "Params/InstrumentIds.h"
#include "Params/InstrumentParamDesc.h"
#include "Resources.h"

#include <algorithm>
#include <chrono>
#include <cstring>
#include <initializer_list>
#include <new>
#include <stdexcept>
#include <thread>
#include <utility>

namespace Norvane::WrapperLib {

namespace {

constexpr const char* kSetVstValueName = "Norvane::WrapperLib::BaseProcessor::SetVstValue";
constexpr const char* kSetInternalValueName = "Norvane::WrapperLib::BaseProcessor::SetInternalValue";

// The wait for the audio thread to leave its block when the engines to load change.
constexpr int kInProcessWaitSteps = 20;
// The 20 steps of 10 ms bound the wait in ApplyReservedInternalEffects to about 200 ms.
constexpr auto kInProcessWaitStep = std::chrono::milliseconds(10);

// The assignment record of "ParamIdMidiAssignmentChanged".
constexpr uint32_t kMidiAssignmentRecordSize = 22;
// In an assignment record this controller value stands for no controller. ApplyMidiAssignment then
// skips the validity check and sets neither the relative flag nor the range.
constexpr uint32_t kNoController = 0xFFFFFFFFu;

// Reads a float payload by copying its bytes, so inData needs no alignment. A null pointer or
// fewer than four bytes gives 0.0f, which the reserved parameters take as an ordinary zero.
float FloatAt(const void* inData, uint32_t inSize)
{
    float value = 0.0f;
    if (inData && inSize >= sizeof value)
        std::memcpy(&value, inData, sizeof value);
    return value;
}

// clamp(int(n x value), 0, n - 1) for n items.
int32_t ItemIndex(size_t inNbItems, float inValue)
{
    if (inNbItems == 0)
        return 0;
    // With 3 items, 0.5 scales to 1.5 and gives index 1, while 1.0 scales to 3.0 and is held at
    // index 2 by the upper test below.
    const float scaled = static_cast<float>(inNbItems) * inValue;
    // Written as a negated comparison so that NaN also ends up at index 0 instead of reaching the
    // cast.
    if (!(scaled > 0.0f))
        return 0;
    // Tested before the cast, because converting a float outside the int32_t range is undefined.
    if (scaled >= static_cast<float>(inNbItems))
        return static_cast<int32_t>(inNbItems) - 1;
    return static_cast<int32_t>(scaled);
}

} // namespace

// Null means the id cannot be used: its slot is out of range or unmapped, or its descriptor has no
// name. SetVstValue and SetInternalValue both start with this test. The pointer refers to the
// proxy's own descriptor, not to a copy.
const ParamDescriptor* BaseProcessor::FindDescriptor(uint32_t inParamId) const
{
    const uint32_t slot = GetSlotOfParamId(inParamId);
    if (slot >= kNbSlots || mDescProxy.mSlotToDescriptorsIndex[slot] < 0)
        return nullptr;
    // The audio thread asks: a MIDI-CC helper's own descriptor is not made here.
    const ParamDescriptor& descriptor = mDescProxy.PeekDescriptorFromParamId(inParamId);
    return descriptor.mName.empty() ? nullptr : &descriptor;
}

// Null if the slot is out of range or its array has not been allocated yet. The array does not
// carry its length, so callers must check an index against mNbVstValues before they use it.
std::atomic<float>* BaseProcessor::VstValuesOfSlot(uint32_t inSlotId)
{
    return inSlotId < mVstValues.size() ? mVstValues[inSlotId].get() : nullptr;
}

// Null only for a slot out of range. The record is handed out whether or not it has been
// initialized.
InternalParamValues* BaseProcessor::InternalValuesOfSlot(uint32_t inSlotId)
{
    return inSlotId < mInternalValues.size() ? &mInternalValues[inSlotId] : nullptr;
}

// Caches the full ids of slot 0's reserved parameters, so that later writes are recognised by
// comparing integers rather than names. It has to run again whenever slot 0's descriptors change,
// and a name that is not found leaves kNoParamId.
void BaseProcessor::RefreshReservedIds()
{
    auto find = [this](const char* inName) {
        uint32_t localId = 0;
        if (mDescProxy.mSlotToDescriptorsIndex[0] < 0 || !mDescProxy.FindParamIdByName(0, inName, localId))
            return kNoParamId;
        return MakeParamId(0, localId);
    };
    mReserved.mPresetLoading = find("PresetLoading");
    mReserved.mEngineLoading = find("EngineLoading");
    // Only the first chooser is looked up. ApplyReservedInternalEffects takes the next id as the
    // chooser of slot 2, so the two parameters must stay adjacent in slot 0.
    mReserved.mSlotChoice1 = find("SlotChoice1");
    mReserved.mMidiTakeOverMode = find("MIDITakeOverMode");
    mReserved.mMidiAccelerationMode = find("MIDIAccelerationMode");
    mReserved.mStateSynchronisation = find("StateSynchronisation");
    mReserved.mVstPresetLoading = find("VST_PresetLoading");
    mReserved.mMidiController = find("MIDI Controller");
    mReserved.mMidiControllerName = find("MidiControllerName");
    mReserved.mPreviewMode = find("Preview Mode");
    mReserved.mSupportsSamplerate = find("Supports Samplerate");
}

// ---------------------------------------------------------------------------------------------
// Set-up

bool BaseProcessor::AllocateAndInitParameters(uint32_t inSlotId)
{
    // Builds a slot's internal and VST values from its descriptors. The slot must be mapped first,
    // because both the counts and the defaults come from that mapping. Slot 0 keeps the values it
    // already has when this is called again, while the other slots start afresh each time.
    if (inSlotId >= mInternalValues.size() || inSlotId >= kNbSlots)
        return false;
    InternalParamValues& internal = mInternalValues[inSlotId];
    // Another host thread may be copying the slot's data values.
    std::unique_lock<std::mutex> dataLock(mDataValuesMutex);
    if (inSlotId != 0)
        internal.Reset();

    const bool mapped = mDescProxy.mSlotToDescriptorsIndex[inSlotId] >= 0;
    // Always true after the Reset above, provided Reset leaves the record uninitialized; for slot
    // 0 it is true only until the first successful call.
    if (!internal.IsInitialized())
    {
        try
        {
            if (mapped)
                internal.Init(mDescProxy.GetInstrumentParamDesc(inSlotId).mInternalParamDescriptors);
            else
                internal.Init({});
        }
        catch (const std::out_of_range&)
        {
            // The lock is released by its destructor on this path, and the slot's VST values have
            // not been touched.
            return false;
        }
    }
    // The mutex guards the internal data values only. The VST values are atomics, so their
    // allocation and filling need not hold up threads that read data values.
    dataLock.unlock();

    if (inSlotId != 0 || !mVstValues[inSlotId])
    {
        try
        {
            const size_t count = mDescProxy.GetNbVstParams(inSlotId);
            // At least one element is allocated, so the pointer is non-null even for a slot
            // without parameters. Null can therefore mean "never allocated", and mNbVstValues
            // keeps the real count of 0.
            std::unique_ptr<std::atomic<float>[]> values(new std::atomic<float>[count > 0 ? count : 1]);
            if (count > 0)
            {
                // A slot with parameters has its descriptors: looked up once, not per parameter.
                // The list is read directly (as PeekDescriptor reads it within its size); a run of
                // MIDI-CC helpers without a descriptor of their own answers with one shared
                // prototype, whose value is read once for the run.
                const InstrumentParamDesc& descriptors = std::as_const(mDescProxy).GetInstrumentParamDesc(inSlotId);
                const ParamDescriptorList& list = descriptors.mVstParamDescriptors;
                // The descriptor list may be shorter than the parameter count. The first loop
                // covers what is listed, and the second asks PeekDescriptor for the rest.
                const size_t listed = std::min(count, list.size());
                for (size_t index = 0; index < listed;)
                {
                    const ParamValue& value = list.Peek(index).mDefaultValue;
                    // VST values are floats, so a default of another type starts at 0.
                    const float initial = value.IsFloat() ? value.GetFloat() : 0.0f;
                    // The end of a helper run is held to the listed part, so a run that goes past
                    // it cannot write beyond the range of this loop. For an ordinary descriptor
                    // the run is a single index.
                    const size_t end =
                        list.IsHelperByRule(index) ? std::min(list.SkipHelpersByRule(index), listed) : index + 1;
                    for (; index < end; ++index)
                        values[index].store(initial, std::memory_order_relaxed);
                }
                for (size_t index = listed; index < count; ++index)
                {
                    const ParamValue& value = descriptors.PeekDescriptor(static_cast<uint32_t>(index)).mDefaultValue;
                    values[index].store(value.IsFloat() ? value.GetFloat() : 0.0f, std::memory_order_relaxed);
                }
            }
            // The array is moved in only once it is filled. If the allocation throws, the slot
            // keeps its former array and count, and the call returns false.
            mVstValues[inSlotId] = std::move(values);
            mNbVstValues[inSlotId] = count;
        }
        catch (const std::bad_alloc&)
        {
            return false;
        }
    }

    InitReservedParamIds(inSlotId);
    if (inSlotId == 0)
    {
        // Must come before the loop below, which uses the ids it finds.
        RefreshReservedIds();
        // The MIDI modes start from their parameters' values, as the controller's do.
        for (const uint32_t mode : {mReserved.mMidiTakeOverMode, mReserved.mMidiAccelerationMode})
        {
            float value = 0.0f;
            const ParamDescriptor* descriptor = FindDescriptor(mode);
            // The effect is applied directly rather than through SetInternalValue: the value is
            // already stored, and nothing has to be forwarded to the engine.
            if (mode != kNoParamId && descriptor && GetInternalFloatValue(mode, value))
                ApplyReservedInternalEffects(mode, *descriptor, &value, sizeof value);
        }
    }
    return true;
}

// ---------------------------------------------------------------------------------------------
// Reading

float BaseProcessor::GetVstParameterValue(uint32_t inParamId)
{
    const uint32_t slot = GetSlotOfParamId(inParamId);
    const uint32_t index = GetIndexInSlot(inParamId);
    // The index is checked against both the allocated count and the descriptors' count. They can
    // differ while LoadParamsAndEngineOnSlot has mapped a new instrument but not yet replaced the
    // array.
    if (!InternalParamIds::IsInternalParam(inParamId) && slot < kNbSlots && slot < mVstValues.size() &&
        mVstValues[slot] && index < mNbVstValues[slot] && mDescProxy.mSlotToDescriptorsIndex[slot] >= 0 &&
        index < mDescProxy.GetNbVstParams(slot))
        return mVstValues[slot][index].load(std::memory_order_relaxed);
    NLOG("parameters", kLogError, "GetVstParameterValue: bad param id: ", inParamId);
    // Callers have to treat -1 as "no such parameter"; the log line is the only other sign.
    return -1.0f;
}

// Gives the address and size of a value's bytes. For a float this is the address inside the store
// itself, so it must not be kept across a reload of the slot, which resets the record.
void BaseProcessor::GetInternalValue(uint32_t inParamId, uint32_t& outSize, const void*& outData)
{
    // Cleared first, so that a bad id leaves the caller with size 0 and a null pointer.
    outSize = 0;
    outData = nullptr;
    const uint32_t slot = GetSlotOfParamId(inParamId);
    const uint32_t index = GetIndexInSlot(inParamId);
    if (InternalParamIds::IsInternalParam(inParamId) && slot < kNbSlots && slot < mInternalValues.size() &&
        mDescProxy.mSlotToDescriptorsIndex[slot] >= 0 && index < mDescProxy.GetNbInternalParams(slot))
    {
        const InternalParamValues& record = mInternalValues[slot];
        if (const void* floatBytes = record.GetFloatAddress(index))
        {
            outData = floatBytes;
            outSize = sizeof(float);
        }
        else if (const ParamValue* value = record.Get(index))
        {
            value->GetData(outData, outSize);
        }
        return;
    }
    NLOG("parameters", kLogError, "BaseProcessor: internal param id does not exist: ", NLOG_WATCH(inParamId));
}

// Makes the same range and mapping checks as GetInternalValue, but copies the float out and
// reports a bad id only through its result.
bool BaseProcessor::GetInternalFloatValue(uint32_t inParamId, float& outValue)
{
    // No log here: the audio thread asks.
    const uint32_t slot = GetSlotOfParamId(inParamId);
    const uint32_t index = GetIndexInSlot(inParamId);
    if (!InternalParamIds::IsInternalParam(inParamId) || slot >= kNbSlots || slot >= mInternalValues.size() ||
        mDescProxy.mSlotToDescriptorsIndex[slot] < 0 || index >= mDescProxy.GetNbInternalParams(slot))
        return false;
    return mInternalValues[slot].GetFloat(index, outValue);
}

// Holds the mutex that SetInternalValue takes while it copies a data value, so a string is not
// read while its bytes are being replaced.
bool BaseProcessor::GetInternalStringValue(uint32_t inParamId, std::string& outValue)
{
    std::lock_guard<std::mutex> lock(mDataValuesMutex);
    return IParametersModifier::GetInternalStringValue(inParamId, outValue);
}

// ---------------------------------------------------------------------------------------------
// Writing

bool BaseProcessor::SetVstValue(uint32_t inParamId, float inValue, uint32_t inOrigin)
{
    // The order here is check, store, side effect, forward. A true result means the value was
    // stored; it does not promise that the engine received it.
    const ParamDescriptor* descriptor = FindDescriptor(inParamId);
    if (!descriptor)
    {
        NLOG("parameters", kLogError, NLOG_FILE, ":", __LINE__, " [ ", kSetVstValueName, " ] ",
             "descriptor is not initialized ", NLOG_WATCH(inParamId));
        return false;
    }
    const uint32_t slot_id = GetSlotOfParamId(inParamId);
    const uint32_t slot_param_idx = GetIndexInSlot(inParamId);
    std::atomic<float>* values = VstValuesOfSlot(slot_id);
    if (InternalParamIds::IsInternalParam(inParamId) || !values || slot_param_idx >= mNbVstValues[slot_id] ||
        slot_param_idx >= mDescProxy.GetNbVstParams(slot_id))
    {
        NLOG("parameters", kLogError, NLOG_FILE, ":", __LINE__, " [ ", kSetVstValueName, " ] ",
             "BaseProcessor: vst param id does not exist: ", NLOG_WATCH(slot_id), NLOG_WATCH(slot_param_idx));
        return false;
    }
    // Relaxed order is enough because each value stands alone: no other data is published through
    // it.
    values[slot_param_idx].store(inValue, std::memory_order_relaxed);

    if (inParamId == mReserved.mVstPresetLoading)
    {
        const bool loading = inValue > 0.0f;
        // Cleared before the call to SetInternalValue below. If it were still set,
        // ApplyReservedInternalEffects would postpone the end of the preset load once more.
        mVstPresetLoading.store(loading, std::memory_order_release);
        NLOG("audio_engine", kLogNotice, "[Processor] set VstPresetLoading status to ", loading ? 1 : 0);
        // The host has finished sending its VST values, so the preset load that waited for them is
        // ended here by writing 0 to the internal parameter.
        if (inValue == 0.0f && mPresetLoading.load(std::memory_order_acquire) &&
            mReserved.mPresetLoading != kNoParamId)
        {
            const float done = 0.0f;
            SetInternalValue(mReserved.mPresetLoading, sizeof done, &done, kOriginPresetLoading);
        }
    }

    // A value that came from the audio side is not sent back to it, and before initialization
    // there is nothing to forward to. The store above is all that is needed.
    if (inOrigin == kOriginFromAudio || !mIsInitialized.load(std::memory_order_acquire))
        return true;
    if (mPlugInsManager && mProcessDataManager)
    {
        // A failed push is logged but does not change the result, since the value is already in
        // the store.
        if (!mProcessDataManager->PushParamDataFromProcessorNotify(inParamId, &inValue, sizeof inValue,
                                                                   mPlugInsManager.get()))
            NLOG("parameters", kLogError, "Processor: could not process vst paramdata (id:", inParamId, ")");
    }
    else
    {
        NLOG("parameters", kLogError, "Processor: could not process vst paramdata (id:", inParamId,
             ") PluginManager or ProcessDataMgr not initialized");
    }
    return true;
}

// Checks the id and size, applies side effects, stores the value and forwards it. The result is
// not a plain success flag: after the store it is the result of the push, and false also when
// nothing is forwarded, as for audio-origin values or before initialization. True without a store
// means that the end of a preset load was postponed.
bool BaseProcessor::SetInternalValue(uint32_t inParamId, uint32_t inSize, const void* inData, uint32_t inOrigin)
{
    const ParamDescriptor* descriptor = FindDescriptor(inParamId);
    if (!descriptor)
    {
        NLOG("parameters", kLogError, NLOG_FILE, ":", __LINE__, " [ ", kSetInternalValueName, " ] ",
             "descriptor is not initialized");
        return false;
    }
    if (!InternalParamIds::IsInternalParam(inParamId))
    {
        NLOG("parameters", kLogError, NLOG_FILE, ":", __LINE__, " [ ", kSetInternalValueName, " ] ",
             "Not an internal param : id=", inParamId);
        return false;
    }
    const uint32_t slot_id = GetSlotOfParamId(inParamId);
    const uint32_t param_idx = GetIndexInSlot(inParamId);
    InternalParamValues* record = InternalValuesOfSlot(slot_id);
    // The pointer is into the slot's record, and the checks that follow rely on it being null when
    // there is no record for the slot.
    ParamValue* value = record ? record->Get(param_idx) : nullptr;
    if (!value || param_idx >= mDescProxy.GetNbInternalParams(slot_id))
    {
        NLOG("parameters", kLogError, NLOG_FILE, ":", __LINE__, " [ ", kSetInternalValueName, " ] ",
             "BaseProcessor: internal param id does not exist: ", NLOG_WATCH(slot_id), NLOG_WATCH(param_idx));
        return false;
    }
    // The default value's size is the upper limit for a payload. A larger one is refused before
    // any side effect runs; a shorter one passes this test.
    if (inSize > descriptor->mDefaultValue.GetDataSize())
    {
        const uint32_t inByteSize = inSize;
        NLOG("parameters", kLogError, NLOG_FILE, ":", __LINE__, " [ ", kSetInternalValueName, " ] ",
             " desc size shorter than param size received ", NLOG_WATCH(inByteSize),
             CLogWatchItem<size_t>{"desc.mData.GetDataSize()", descriptor->mDefaultValue.GetDataSize()},
             NLOG_WATCH(inParamId));
        return false;
    }

    if (descriptor->mDefaultValue.IsFloat())
    {
        // False means that "PresetLoading" = 0 came too early. It is then neither stored nor
        // forwarded, so the engine does not see the load end before the VST values are in.
        if (!ApplyReservedInternalEffects(inParamId, *descriptor, inData, inSize))
            return true;
    }
    else if (inParamId == (kInternalParamBit | InternalParamIds::kParamIdMidiAssignmentChanged))
    {
        // The assignment is applied before the record is stored and forwarded below.
        ApplyMidiAssignment(inData, inSize);
    }

    const int inDataByteSize = static_cast<int>(inSize);
    if (!(static_cast<int>(value->GetDataSize()) >= inDataByteSize))
        CLog::GetInstance()->LogAssert("parameters", "static_cast<int>(value.GetDataSize()) >= inDataByteSize",
                                       NLOG_FILE, __LINE__);
    if (!(inData != nullptr))
        CLog::GetInstance()->LogAssert("parameters", "inData != nullptr", NLOG_FILE, __LINE__);
    if (value->IsFloat())
    {
        // The float's atomic, for every thread: nothing is read past the payload.
        if (inData && inSize >= sizeof(float))
            record->SetFloat(param_idx, FloatAt(inData, inSize));
        else if (inData)
            NLOG("internal", kLogError, "datasize should be 4");
    }
    else
    {
        // Data values are wider than an atomic, so they are written under the mutex that
        // GetInternalStringValue and AllocateAndInitParameters also take.
        std::lock_guard<std::mutex> lock(mDataValuesMutex);
        ParamValue::CopyData(*value, inData, value->GetType(), inDataByteSize);
    }

    // False here says only that nothing was forwarded; the value may well have been stored above.
    if (inOrigin == kOriginFromAudio || !mIsInitialized.load(std::memory_order_acquire))
        return false;
    if (mPlugInsManager && mProcessDataManager)
        return mProcessDataManager->PushParamDataFromProcessorNotify(inParamId, inData, inSize, mPlugInsManager.get());
    NLOG("parameters", kLogError, "Processor: could not process internal paramdata (id:", inParamId,
         ") PluginManager or ProcessDataMgr not initialized");
    return false;
}

// Carries out what a reserved parameter stands for, before SetInternalValue stores it. It also
// runs at set-up for the two MIDI modes. It returns false in a single case, the postponed end of a
// preset load, and the caller must then drop the value.
bool BaseProcessor::ApplyReservedInternalEffects(uint32_t inParamId, const ParamDescriptor& inDescriptor,
                                                 const void* inData, uint32_t inSize)
{
    const float value = FloatAt(inData, inSize);

    if (inParamId == mReserved.mMidiController && !inDescriptor.mItemTexts.empty())
    {
        // ApplyMidiAssignment changes the same configurations under this mutex, so a reload and a
        // single assignment cannot interleave.
        const std::lock_guard<std::mutex> lock(mMidiConfigsMutex);
        // The item text picks the configuration. With 4 items a value of 0.5 gives index 2; the
        // empty list was ruled out above, so the index is valid.
        LoadControllerConfigs(inDescriptor.mItemTexts[static_cast<size_t>(ItemIndex(inDescriptor.mItemTexts.size(), value))]);
    }

    if (inParamId == mReserved.mPresetLoading)
    {
        const bool loading = value > 0.0f;
        NLOG("audio_engine", kLogNotice, "[Processor] set internal PresetLoading status to ", loading ? 1 : 0);
        if (loading)
        {
            mPresetLoading.store(true, std::memory_order_release);
            // A new load drops any end still pending from an earlier one.
            mPresetLoadingEndPending.store(false, std::memory_order_release);
            // The load then also waits for the host's "VST_PresetLoading" = 0, which only an
            // instrument that declares that parameter can ever send.
            if (mProcessCalled.load(std::memory_order_acquire) && mReserved.mVstPresetLoading != kNoParamId)
                mVstPresetLoading.store(true, std::memory_order_release);
        }
        else if (mPresetLoading.load(std::memory_order_acquire))
        {
            // Two conditions end a load: the internal parameter at 0 and no VST values still to
            // come. If the internal one is first, the end is noted as pending, and SetVstValue
            // repeats the call when "VST_PresetLoading" reaches 0.
            if (mVstPresetLoading.load(std::memory_order_acquire))
            {
                NLOG("audio_engine", kLogNotice,
                     "[Processor] set internal PresetLoading status to false, BUT still some vst parameters loading "
                     "-> dont do anything");
                mPresetLoadingEndPending.store(true, std::memory_order_release);
                return false;
            }
            mPresetLoading.store(false, std::memory_order_release);
            mPresetLoadingEndPending.store(false, std::memory_order_release);
            NLOG("audio_engine", kLogNotice, "[Processor] set GLOBAL PresetLoading status to ", 0);
        }
    }

    if (inParamId == mReserved.mEngineLoading)
    {
        // The value is a plain count, not a normalized one: 2.0 means two engines. Any fraction is
        // cut off.
        const int32_t count = static_cast<int32_t>(value);
        mEnginesToLoad.store(count, std::memory_order_release);
        // A count of 0 leaves the preset-loading flag as it is; only the "PresetLoading" branch
        // above clears it.
        if (count != 0)
            mPresetLoading.store(true, std::memory_order_release);
        // The count and the flag are published before the wait. The wait is bounded, so the caller
        // goes on even if the block has not ended. Run from inside the audio block, this would
        // wait for itself until the time is up.
        for (int step = 0; step < kInProcessWaitSteps && mInProcess.load(std::memory_order_acquire); ++step)
            std::this_thread::sleep_for(kInProcessWaitStep);
        if (mInProcess.load(std::memory_order_acquire))
            NLOG("audio_engine", kLogError, "[Processor] STILL PROCESSING - SHOULD NEVER HAPPEN");
        NLOG("audio_engine", kLogNotice, "[Processor] receive nb engine to load from controller or RunWorkingThread ",
             count);
    }

    // Without the kNoParamId test, kNoParamId + 1 would be compared as if it were the id of the
    // second chooser.
    if (mReserved.mSlotChoice1 != kNoParamId &&
        (inParamId == mReserved.mSlotChoice1 || inParamId == mReserved.mSlotChoice1 + 1))
    {
        const uint32_t slot = inParamId == mReserved.mSlotChoice1 ? 1 : 2;
        const int32_t instrument = ParamDescriptor::GetItemProcessorValue(inDescriptor, value);
        // An item value of 0 or less becomes instrument 0, which empties the slot. The result is
        // not needed here: an engine that failed to load must still be counted off, or the count
        // would never reach 0.
        LoadParamsAndEngineOnSlot(instrument > 0 ? static_cast<uint32_t>(instrument) : 0, slot);

        const int32_t before = mEnginesToLoad.load(std::memory_order_acquire);
        // Counts down without going below zero: 2 gives 1, 1 gives 0, and a choice made with no
        // load announced stays at 0 and still reports the end below.
        const int32_t count = before > 1 ? before - 1 : 0;
        mEnginesToLoad.store(count, std::memory_order_release);
        NLOG("audio_engine", kLogNotice, "[Processor] set param EngineLoading to ", count);
        if (count == 0)
        {
            NLOG("audio_engine", kLogNotice,
                 "[Processor] EngineLoading Done - send it to the controller through asynchronous RunWorkingThread "
                 "call");
            if (mProcessDataManager && mReserved.mEngineLoading != kNoParamId)
            {
                ParameterPacket packet;
                packet.mParamId = static_cast<int32_t>(mReserved.mEngineLoading);
                packet.mTimestamp = 0;
                packet.mValue = 0.0f;
                // If the packet is not accepted, slot 0's queues are emptied and it is offered
                // once more. The end of the load matters more than whatever was waiting there,
                // because the controller would otherwise not learn of it.
                if (!mProcessDataManager->AddParameterPacketOnOutputQueue(packet, 0))
                {
                    mProcessDataManager->ClearSlotQueues(0);
                    mProcessDataManager->AddParameterPacketOnOutputQueue(packet, 0);
                }
            }
        }
    }

    if (inParamId == mReserved.mMidiTakeOverMode || inParamId == mReserved.mMidiAccelerationMode)
    {
        int32_t mode = 0;
        bool apply = true;
        if (!inDescriptor.mItemTexts.empty())
        {
            mode = ItemIndex(inDescriptor.mItemTexts.size(), value);
            // Only modes 0 to 2 are applied. With 3 items a value of 0.5 selects mode 1; with 4
            // items 0.8 gives index 3, and the former mode stays. Without item texts the mode is
            // 0.
            apply = mode <= 2;
        }
        if (apply)
        {
            if (inParamId == mReserved.mMidiTakeOverMode)
                SetTakeOverMode(mode);
            else
                SetAccelerationMode(mode);
        }
    }

    if (inParamId == mReserved.mPreviewMode)
        SetPreviewMode(value > 0.0f);

    if (inParamId == mReserved.mStateSynchronisation)
    {
        // The exact float comparison holds as long as the sender makes its value with the same
        // LoadingStateToParamValue.
        if (value == LoadingStateToParamValue(1))
        {
            NLOG("state", kLogNotice, "[SYNCHRO] P<-C : Controller state loading");
            mControllerStateLoading.store(true, std::memory_order_release);
            // Both flags stay set until the controller reports 2 while mLoadingState is 4. A 2
            // that arrives in another state changes nothing.
            mStateLoading.store(true, std::memory_order_release);
            // Unless a state of its own is being applied, the component's state is what it is
            // already: the controller gets its answer, whether or not a component state comes.
            if (mLoadingState.load(std::memory_order_acquire) != 3)
                ReportProcessorStateLoaded();
        }
        else if (value == LoadingStateToParamValue(2) && mLoadingState.load(std::memory_order_acquire) == 4)
        {
            NLOG("state", kLogNotice, "[SYNCHRO] P<-C : Controller state done and processor state done - process");
            mControllerStateLoading.store(false, std::memory_order_release);
            mStateLoading.store(false, std::memory_order_release);
            mLoadingState.store(5, std::memory_order_release);
            if (mPlugInsManager && mPlugInsManager->GetNbSlots() > 1)
            {
                // Starts at slot 1, so slot 0 is left out, and unmapped slots are skipped.
                for (uint32_t slot = 1; slot < mPlugInsManager->GetNbSlots() && slot < kNbSlots; ++slot)
                    if (mDescProxy.mSlotToDescriptorsIndex[slot] >= 0)
                        SendFeedbackStreamsToController(slot);
            }
        }
    }
    return true;
}

// Applies one packed record: parameter id at byte 0, controller at 4, channel at 8, minimum at 12,
// maximum at 16, then the relative flag at 20 and the controller flag at 21, 22 bytes in all. The
// numbers are in the machine's own byte order.
void BaseProcessor::ApplyMidiAssignment(const void* inData, uint32_t inSize)
{
    // A record too short to hold its fields is not read.
    if (!inData || inSize < kMidiAssignmentRecordSize)
        return;
    const auto* bytes = static_cast<const uint8_t*>(inData);
    uint32_t paramId = 0;
    uint32_t controller = 0;
    int32_t channel = 0;
    float minimum = 0.0f;
    float maximum = 0.0f;
    // Copied field by field because the payload may not be aligned for 32-bit reads.
    std::memcpy(&paramId, bytes, 4);
    std::memcpy(&controller, bytes + 4, 4);
    std::memcpy(&channel, bytes + 8, 4);
    std::memcpy(&minimum, bytes + 12, 4);
    std::memcpy(&maximum, bytes + 16, 4);
    const bool relative = bytes[20] != 0;
    const bool isController = bytes[21] != 0;

    const auto number = static_cast<int32_t>(controller);
    // Held from the validity check to the last setter, so the configurations cannot be reloaded in
    // between.
    const std::lock_guard<std::mutex> lock(mMidiConfigsMutex);
    // A record naming a controller or channel that no config holds changes nothing.
    if (controller != kNoController && !Norvane::JuceNorvaneLib::MidiAssignmentConfig::IsValidController(number, channel))
    {
        NLOG("midi", kLogError, "MIDI assignment refused: controller ", number, " channel ", channel);
        return;
    }
    // The audio thread reads the record's entry once it is whole.
    const PublishHold hold(*this);
    // If the assignment is not made, the relative flag and the range of the existing entry are
    // left alone.
    if (!SetMIDICCAssigned(static_cast<int32_t>(paramId), number, channel, isController))
        return;
    // A record with kNoController changes the assignment alone, as there is no controller entry to
    // give a range.
    if (controller != kNoController)
    {
        SetIsRelative(relative, number, channel, isController);
        SetRange(minimum, maximum, number, channel, isController);
    }
}

// ---------------------------------------------------------------------------------------------
// Slots

bool BaseProcessor::LoadParamsAndEngineOnSlot(uint32_t inInstrumentIndex, uint32_t inSlotId)
{
    // Replaces what a slot holds: find the processor, empty the slot, read the parameter file, map
    // the descriptors, then build values and engine. The old instrument is gone before the new one
    // is read, so a failure leaves the slot without it.
    const std::string name = InstrumentIds::GetInstrumentName(inInstrumentIndex);

    // -1 stands for no processor, which is what instrument 0 asks for.
    int32_t processorId = -1;
    if (inInstrumentIndex != 0)
    {
        const ProcessorDescriptors* processors = ProcessorDescriptors::GetInstance();
        // Used when no library path matches. The load then goes on with the empty descriptor's id
        // after logging the error.
        processorId = processors->GetEmptyDescriptor().mProcessorId;
        bool found = false;
        for (const ProcessorDescriptor& descriptor : processors->GetDescriptors())
        {
            // The first path that contains the name wins, so the order of the descriptors matters
            // when one name is part of another. An empty name is excluded because it would be
            // found in every path.
            if (!name.empty() && descriptor.mLibraryPath.find(name) != std::string::npos)
            {
                processorId = descriptor.mProcessorId;
                found = true;
                break;
            }
        }
        if (!found)
            NLOG("description", kLogError, "The processor fullname has not been found in any libpath xml tags for ",
                 name);
    }

    if (!mPlugInsManager)
    {
        NLOG("audio_engine", kLogError, "[Processor] no engine manager: ", name, " cannot be loaded on slot ",
             inSlotId);
        return false;
    }
    int32_t current = -1;
    if (inSlotId >= mPlugInsManager->GetNbSlots())
        NLOG("process", kLogError, "invalid processor slot id");
    else
        current = mPlugInsManager->GetProcessorIdOfSlot(inSlotId);
    // Choosing the same processor again keeps the engine and the slot's current values; nothing is
    // reset to defaults.
    if (current == processorId)
    {
        NLOG("audio_engine", kLogNotice, "[Processor] ", name, " already loaded on slot ", inSlotId);
        return true;
    }
    if (inSlotId >= kNbSlots || inSlotId >= mPlugInsManager->GetNbSlots())
        return false;

    NLOG("audio_engine", kLogNotice, "[Processor] Loading Params and Engine on slot ", inSlotId,
         " instrument id = ", name);

    if (mProcessDataManager)
    {
        mProcessDataManager->PrepareSlot(inSlotId);
        // Queued packets belong to the old instrument's parameters and would mean something else
        // to the next one.
        mProcessDataManager->ClearSlotQueues(inSlotId);
    }
    // The old engine goes first, while its descriptors are still mapped; only then is the mapping
    // removed.
    mPlugInsManager->CreateSlotHandler(-1, inSlotId, 0);
    mDescProxy.SetInstrumentIndexForSlot(inSlotId, -1);

    if (inInstrumentIndex == 0)
        return true;

    const std::string fileName = name + ".xml";
    std::string folder;
    // The folder comes back through the argument and is joined to the file name as it is, so it
    // has to end with a separator.
    if (Norvane::Resources::GetInstance()->FindFile(fileName, folder, true))
    {
        const std::string path = folder + fileName;
        ContentLoader loader(inInstrumentIndex);
        // Only the result 3 stops the load. The slot then stays unmapped and without an engine.
        if (loader.Load(path, GetHostName(hostContext)) == 3)
        {
            NLOG("parameters", kLogError, "The parameter file '", path, "' has not been parsed correctly");
            return false;
        }
    }

    // Cleared a second time, for packets queued while the file was being read.
    if (mProcessDataManager)
        mProcessDataManager->ClearSlotQueues(inSlotId);
    // An instrument whose file was not found is mapped with no descriptors.
    InstrumentParamDescArray* descriptorTables = InstrumentParamDescArray::GetInstance();
    // The index must be a valid row before the slot is mapped to it: index 5 needs a table of at
    // least 6.
    if (descriptorTables->GetSize() <= inInstrumentIndex)
        descriptorTables->Resize(static_cast<size_t>(inInstrumentIndex) + 1);
    mDescProxy.SetInstrumentIndexForSlot(inSlotId, static_cast<int>(inInstrumentIndex));
    // Needs the mapping made just above, from which it reads the counts and defaults. Its result
    // is kept rather than returned at once, so the engine is still created if the values fail.
    const bool valuesReady = AllocateAndInitParameters(inSlotId);
    const bool handlerReady = mPlugInsManager->CreateSlotHandler(processorId, inSlotId, inInstrumentIndex);
    LoadMidiPreferences(inSlotId, name);

    if (PlugInHandler* handler = mPlugInsManager->GetHandler(inSlotId))
    {
        // The streams are sized from the new engine's info before they are announced to the
        // controller. Without a mixer the sample rate is given as 0.
        if (mProcessDataManager)
            mProcessDataManager->ResizeFeedbackStreams(inSlotId, handler->GetInfo().mFeedbackStreams,
                                                       mPlugInsMixer ? mPlugInsMixer->mSampleRate : 0.0f);
        SendFeedbackStreamsToController(inSlotId);
    }
    return valuesReady && handlerReady;
}

} // namespace Norvane::WrapperLib
