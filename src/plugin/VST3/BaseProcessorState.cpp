// The component's state, the whole presets applied to it, and its traffic with the edit controller.
#include "VST3/BaseProcessor.h"

#include "CLog.h"
#include "NorvaneProcessor/PlugInHandler.h"
#include "NorvaneProcessor/PlugInsManager.h"
#include "NorvaneProcessor/ProcessDataManager.h"
#include "NorvaneProcessor/WrapperMessage.h"
#include "Params/InstrumentIds.h"
#include "VST3/PluginPresetManager/PresetManager.h"
#include "VST3/StateBlob.h"

#include "pluginterfaces/base/ibstream.h"
#include "public.sdk/source/vst/hosting/hostclasses.h"

#include <cstring>
#include <exception>
#include <string>
#include <vector>

namespace Norvane::WrapperLib {

using namespace Steinberg;
using Norvane::JuceNorvaneLib::PresetData;
using Norvane::JuceNorvaneLib::PresetDataId;
using Norvane::JuceNorvaneLib::PresetParamWrapper;

namespace {

// Restores and saves the processor's preset state and exchanges parameter values with the edit
// controller. A received blob becomes a stored preset that is applied in two steps: the engines of
// slots above 0 are loaded, then the parameter values. Atomic loading flags mark the work in
// progress. When a synchronisation parameter exists, a numbered loading state (3 while loading, 4
// while waiting for the controller, 5 once the wait ends) and a periodic tick decide when the
// flags drop. Incoming messages pass through one decoder; outgoing ones share one send method, and
// engine values are stored here before they are sent.
constexpr const char* kProcessorSetStateName = "Norvane::WrapperLib::BaseProcessor::setState";
constexpr const char* kProcessorGetStateName = "Norvane::WrapperLib::BaseProcessor::getState";
constexpr const char* kProcessorSetStateFromPresetDataName = "Norvane::WrapperLib::BaseProcessor::setStateFromPresetData";

// Numbers the debug copies of received states, process-wide.
int sStateDumpCounter = 0;

} // namespace

// ---------------------------------------------------------------------------------------------
// Host state

tresult PLUGIN_API BaseProcessor::setState(IBStream* inState)
{
    // Exceptions are turned into kResultFalse, so none crosses into the host. A null or empty
    // stream returns kResultOk before anything is touched: the current preset, the loading flags
    // and mStateReceived all stay as they were.
    try
    {
        NLOG("state", kLogDebug, "In : ", NLOG_FILE, ":", __LINE__, " [ ", kProcessorSetStateName, " ] ");
        if (!inState)
        {
            NLOG("state", kLogNotice, NLOG_FILE, ":", __LINE__, " [ ", kProcessorSetStateName, " ] ", "Empty state");
            return kResultOk;
        }
        if (!StateStreamHasBytes(inState))
        {
            NLOG("state", kLogNotice, NLOG_FILE, ":", __LINE__, " [ ", kProcessorSetStateName, " ] ", "Size null");
            return kResultOk;
        }

        if (CLog::GetInstance()->IsEnabled("state", kLogDebug))
            WriteStateDebugFile(inState, "debug_setStateProcessorIBStream" + std::to_string(sStateDumpCounter) + ".bin");
        // Set before the blob is parsed, so it stays true even if reading throws.
        // setStateFromPresetData tests it before reloading the MIDI controller configuration.
        mStateReceived = true;

        // A blob that cannot be read leaves the preset received before as it was.
        PresetData received;
        ReadPresetDataFromIBStream(received, inState);
        mStatePreset = received;
        // These fields describe how the preset got here rather than its content, so whatever the
        // blob carried for them is overwritten on each restore.
        mStatePreset.mId.mRestoredFromState = true;
        mStatePreset.mId.mConvertedFromSingle = false;
        mStatePreset.mId.mLoadedSlot = 0;
        mStatePreset.mId.mPlaylistPreset = 0;
        mStatePreset.UpdateDeprecatedContent();

        if (CLog::GetInstance()->IsEnabled("state", kLogDebug))
            WriteStateText(mStatePreset, "debug_setStateProcessor" + std::to_string(sStateDumpCounter) + ".bin");
        ++sStateDumpCounter;

        // With no synchronisation parameter there is no controller to wait for, so the load is
        // told to drop the loading flags itself. The path below passes false instead and keeps
        // mStateLoading raised until the controller's side has been checked.
        if (mReserved.mStateSynchronisation == kNoParamId)
            return setStateFromPresetData(mStatePreset, true);

        NLOG("state", kLogNotice, "[SYNCHRO] Processor state received");
        mStateLoading.store(true, std::memory_order_release);
        mLoadingState.store(3, std::memory_order_release);
        const tresult result = setStateFromPresetData(mStatePreset, false);
        // Done, or failed with what could not be loaded left as it was. The engines play again
        // unless the controller is loading a state of its own (they wait for its "done" then), and
        // the controller is told either way.
        if (!mControllerStateLoading.load(std::memory_order_acquire))
        {
            // The controller may start its own load between the check above and this store, which
            // would then wipe out a flag that is still needed. Reading mControllerStateLoading a
            // second time catches that case and raises mStateLoading again.
            mStateLoading.store(false, std::memory_order_release);
            if (mControllerStateLoading.load(std::memory_order_acquire))
                mStateLoading.store(true, std::memory_order_release);
        }
        // Reached on failure too, because setStateFromPresetData catches its own exceptions and
        // returns a result. Skipping it would leave mLoadingState at 3, and OnSynchronisationTick
        // does nothing in that state.
        ReportProcessorStateLoaded();
        return result;
    }
    catch (...)
    {
        LogStateException(NLOG_FILE, __LINE__);
    }
    return kResultFalse;
}

// Builds a preset from the current values through a PresetManager and writes it to the stream.
// Slot 0 is described by the preset's own id and each further slot by an entry in mChildIds, the
// layout setStateFromPresetData reads back.
tresult PLUGIN_API BaseProcessor::getState(IBStream* outState)
{
    try
    {
        NLOG("state", kLogInfo, "In : ", NLOG_FILE, ":", __LINE__, " [ ", kProcessorGetStateName, " ] ");
        if (!outState)
            return kInvalidArgument;
        tresult result = kResultOk;
        {
            PresetManager manager(this, nullptr);
            PresetParamWrapper& wrapper = manager.GetParamWrapper();
            // The same mask is set before ApplyPresetData in setStateFromPresetData. Keep the two
            // equal, so that what is saved and what is restored cover the same parameters.
            wrapper.SetParamMask(PresetParamWrapper::kParamMaskProcessorState);
            PresetData preset = wrapper.GetCurrentPresetData(0);
            preset.mId.mSavedWithVersion = wrapper.GetVersion(preset.mId.mInstrumentIndex);

            if (mPlugInsManager && mPlugInsManager->GetNbSlots() > 1)
            {
                // The slot number indexes mSlotToDescriptorsIndex below, so the count is capped at
                // kNbSlots whatever the manager reports.
                const uint32_t nbSlots = std::min<uint32_t>(mPlugInsManager->GetNbSlots(), kNbSlots);
                // Slot 0 has no child entry, so slot n is stored at n - 1. With 4 slots the vector
                // holds 3 entries, and slot 3 lands in mChildIds[2].
                preset.mChildIds.resize(nbSlots - 1);
                for (uint32_t slot = 1; slot < nbSlots; ++slot)
                {
                    PresetDataId& child = preset.mChildIds[slot - 1];
                    const int index = mDescProxy.mSlotToDescriptorsIndex[slot];
                    // A slot with no descriptor (negative index) or an index past the known
                    // instruments is saved as instrument 0. The sign is tested before the cast,
                    // and the loading side likewise maps anything not above 0 to instrument 0.
                    child.mInstrumentIndex =
                        index < 0 || static_cast<uint32_t>(index) >= InstrumentIds::kNbInstruments ? 0 : index;
                    child.mSavedWithVersion = wrapper.GetVersion(child.mInstrumentIndex);
                }
            }

            WritePresetDataToIBStream(outState, preset);
            if (CLog::GetInstance()->IsEnabled("state", kLogDebug))
                WriteStateText(preset, "debug_getStateProcessor.bin");
        }
        NLOG("state", kLogDebug, "Out : ", NLOG_FILE, ":", __LINE__, " [ ", kProcessorGetStateName, " ] ");
        return result;
    }
    catch (...)
    {
        LogStateException(NLOG_FILE, __LINE__);
    }
    return kResultFalse;
}

// Applies a whole preset: engines of the slots above 0 first, then the values, so that the values
// meet the engines they belong to. inEndOfLoad says who ends the load: true drops mStateLoading
// here on every way out, false leaves it raised for the caller, as setState does when it
// synchronises with the controller.
tresult BaseProcessor::setStateFromPresetData(PresetData& inPreset, bool inEndOfLoad)
{
    NLOG("state", kLogDebug, "In : ", NLOG_FILE, ":", __LINE__, " [ ", kProcessorSetStateFromPresetDataName, " ] ");
    try
    {
        PresetManager manager(this, nullptr);
        if (mInProcess.load(std::memory_order_acquire))
            NLOG("audio_engine", kLogError, "[Processor] STILL PROCESSING ON SET_STATE - SHOULD NEVER HAPPEN");
        // Raised here as well as in setState, because the path without synchronisation arrives
        // with the flag not yet set.
        mStateLoading.store(true, std::memory_order_release);

        bool failed = false;
        if (mPlugInsManager && mPlugInsManager->GetNbSlots() > 1)
        {
            // The loop stops at the shorter of the two lists. With 4 slots and a preset holding 1
            // child, only slot 1 is loaded, from mChildIds[0], and slots 2 and 3 keep what they
            // had.
            for (uint32_t slot = 1; slot < mPlugInsManager->GetNbSlots() && slot - 1 < inPreset.mChildIds.size();
                 ++slot)
            {
                const int32_t index = inPreset.mChildIds[slot - 1].mInstrumentIndex;
                const uint32_t instrument = index > 0 ? static_cast<uint32_t>(index) : 0;
                NLOG("process", kLogNotice, "Loading Params and Engine on slot ", slot, " instrument id = ",
                     InstrumentIds::GetInstrumentName(instrument));
                if (LoadParamsAndEngineOnSlot(instrument, slot))
                {
                    NLOG("process", kLogNotice, "Loading OK on slot ", slot);
                }
                else
                {
                    NLOG("process", kLogError, "Loading FAILED on slot ", slot);
                    // A failure does not stop the loop: the remaining slots still get their
                    // engine, and the failure is returned afterwards.
                    failed = true;
                }
            }
        }

        // Done before the failure test below, so a slot that could not be loaded does not leave
        // the flags raised.
        if (inEndOfLoad)
        {
            mStateLoading.store(false, std::memory_order_release);
            mPresetLoading.store(false, std::memory_order_release);
        }
        // After a failed slot no parameter value is applied at all, so the values in place before
        // the call remain.
        if (failed)
            return kResultFalse;

        ResetProcessStarted();
        // The preset-loading parameter is held at 1 while the values are applied and put back to 0
        // afterwards, so whoever observes it can tell a bulk change from single edits. Both writes
        // carry kOriginPresetLoading, and both are skipped when the parameter does not exist.
        if (mReserved.mPresetLoading != kNoParamId)
        {
            const float loading = 1.0f;
            SetInternalValue(mReserved.mPresetLoading, sizeof loading, &loading, kOriginPresetLoading);
        }
        PresetParamWrapper& wrapper = manager.GetParamWrapper();
        wrapper.SetParamMask(PresetParamWrapper::kParamMaskProcessorState);
        wrapper.ApplyPresetData(inPreset, 0);
        if (mReserved.mPresetLoading != kNoParamId)
        {
            const float done = 0.0f;
            SetInternalValue(mReserved.mPresetLoading, sizeof done, &done, kOriginPresetLoading);
        }
        mPresetLoading.store(false, std::memory_order_release);

        // Runs after ApplyPresetData so that the name is read as it stands once the preset is in.
        // A standalone host is excluded and keeps its current controller configuration, as does a
        // processor that has not received a state.
        if (mStateReceived && !IsStandaloneHost(hostContext) && mReserved.mMidiControllerName != kNoParamId)
        {
            std::string stored;
            if (GetInternalStringValue(mReserved.mMidiControllerName, stored))
            {
                // Going through c_str() cuts the value at its first zero byte. A stored block of
                // "abc" followed by zero padding gives a name of 3 characters, and a block of
                // zeros only gives an empty name, which the test below rejects.
                const std::string name(stored.c_str());
                if (!name.empty())
                {
                    {
                        // The lock covers the reload of the configurations only and is released
                        // before logging.
                        const std::lock_guard<std::mutex> lock(mMidiConfigsMutex);
                        LoadControllerConfigs(name);
                    }
                    NLOG("state", kLogNotice, "Reset the midi controller config to ", name,
                         " for state except for standalone");
                }
                else
                {
                    NLOG("state", kLogNotice, "The midi controller name should be stored into the state");
                }
            }
        }
        NLOG("state", kLogDebug, "Out : ", NLOG_FILE, ":", __LINE__, " [ ", kProcessorSetStateFromPresetDataName, " ] ");
        return kResultOk;
    }
    catch (const std::exception& exception)
    {
        NLOG("state", kLogError, "exception caught in ", NLOG_FILE, ":", __LINE__, " [ ", kProcessorSetStateFromPresetDataName,
             " ] ", " what : ", exception.what());
    }
    catch (...)
    {
        NLOG("state", kLogError, "unknown exception caught in ", NLOG_FILE, ":", __LINE__, " [ ",
             kProcessorSetStateFromPresetDataName, " ] ");
    }
    // A load that ends here must not leave the outputs silenced for good.
    if (inEndOfLoad)
    {
        mStateLoading.store(false, std::memory_order_release);
        mPresetLoading.store(false, std::memory_order_release);
    }
    return kResultFalse;
}

// Moves the handshake to state 4, processor loaded and waiting for the controller, then announces
// it. OnSynchronisationTick repeats the announcement until the state changes or the wait runs out.
void BaseProcessor::ReportProcessorStateLoaded()
{
    // The tick count is cleared before state 4 is published. In the other order a tick could see
    // state 4 with the count of an earlier wait and give up too early.
    mSynchronisationTicks.store(0, std::memory_order_release);
    mSynchronisationReports.fetch_add(1, std::memory_order_acq_rel);
    mLoadingState.store(4, std::memory_order_release);
    // The handshake is ticked every 20 ms.
    if (mProcessDataManager)
        mProcessDataManager->WakeTimer();
    // Said at once, not only at the next tick: a controller that is done already answers now.
    if (mReserved.mStateSynchronisation != kNoParamId && IsConnectedToController())
    {
        NLOG("state", kLogNotice, "[SYNCHRO] P->C : Processor state loaded");
        const float loaded = LoadingStateToParamValue(4);
        SendMessageToController(&loaded, sizeof loaded, mReserved.mStateSynchronisation);
    }
}

// Ends the wait in state 4 and returns true only to the caller that ended it. The flags are
// cleared by that caller alone.
bool BaseProcessor::StopWaitingForController()
{
    int32_t waiting = 4;
    // The exchange succeeds only from state 4. If a new setState has already moved the state to 3,
    // nothing changes and the flags of that new load stay raised; if two threads call at once, one
    // gets true and the other false.
    if (!mLoadingState.compare_exchange_strong(waiting, 5, std::memory_order_acq_rel))
        return false;
    mControllerStateLoading.store(false, std::memory_order_release);
    mStateLoading.store(false, std::memory_order_release);
    return true;
}

// One step of the wait: does nothing outside state 4, otherwise counts the tick and either repeats
// the announcement or gives up.
void BaseProcessor::OnSynchronisationTick(uint32_t inSynchronisationId)
{
    if (mLoadingState.load(std::memory_order_acquire) != 4)
        return;
    // fetch_add returns the old count, so 1 is added to number this tick. With a limit of 3, ticks
    // 1 to 3 may resend the message and tick 4 ends the wait.
    const int32_t ticks = mSynchronisationTicks.fetch_add(1, std::memory_order_acq_rel) + 1;
    if (ticks > kSynchronisationWaitTicks)
    {
        if (StopWaitingForController())
            NLOG("state", kLogWarning, "[SYNCHRO] no answer from the controller after ", kSynchronisationWaitTicks,
                 " ticks: the processor stops waiting for it");
        return;
    }
    // Tested after counting, so the wait also runs out when no controller is connected, and the
    // engines are not held back forever.
    if (!IsConnectedToController())
        return;
    NLOG("state", kLogNotice, "[SYNCHRO] P->C : Processor state loaded");
    const float loaded = LoadingStateToParamValue(4);
    SendMessageToController(&loaded, sizeof loaded, inSynchronisationId);
}

// ---------------------------------------------------------------------------------------------
// Messages from the controller

tresult PLUGIN_API BaseProcessor::notify(Vst::IMessage* inMessage)
{
    // Nothing reaches a component being torn down.
    const Norvane::Platform::CallGate::Pass pass(mCallGate);
    // The pass is kept in a local for the whole method, so it is held until the message has been
    // dealt with. A refused pass returns before any member other than the gate is used.
    if (!pass)
        return kResultFalse;
    uint32_t paramid = 0;
    try
    {
        // What the controller says may give the queue manager's timer work (loads, the handshake,
        // values the engine reports back).
        if (mProcessDataManager)
            mProcessDataManager->WakeTimer();
        // DoNotify reports the parameter id through a reference, so the log below can name the
        // parameter even when the message was refused.
        const tresult result = DoNotify(inMessage, paramid);
        if (result != kResultOk)
            CLog::GetInstance()->LogAssert("message", "res == Steinberg::kResultOk", NLOG_FILE, __LINE__,
                                           "could not convert message", NLOG_WATCH(paramid),
                                           CLogWatchItem<uint32_t>{"InternalParamIds::GetParamIndex(paramid)",
                                                                   InternalParamIds::GetParamIndex(paramid)});
        return result;
    }
    catch (const std::exception& exception)
    {
        NLOG("message", kLogError, "exception in notify : ", exception.what());
    }
    catch (...)
    {
        NLOG("message", kLogError, "exception in notify");
    }
    return kResultFalse;
}

// Tries the message first as a parameter value, then as a mapping manager handle, and hands it to
// the base class if neither applied. A parameter message that was recognised but could not be
// stored is logged and also goes on to the base class.
tresult BaseProcessor::DoNotify(Vst::IMessage* inMessage, uint32_t& outParamId)
{
    if (!inMessage)
    {
        NLOG("message", kLogError, "input message ptr is null");
        return kResultFalse;
    }

    bool handled = false;
    const void* data = nullptr;
    uint32_t size = 0;
    if (ReadWrapperParamMessage(inMessage, outParamId, data, size))
    {
        if (InternalParamIds::IsInternalParam(outParamId))
        {
            // An internal parameter can have any size, so the raw bytes and their length are
            // passed on and SetInternalValue decides whether they fit. Other parameters are plain
            // floats and are accepted only at exactly 4 bytes.
            handled = SetInternalValue(outParamId, size, data, kOriginFromController);
        }
        else if (size == sizeof(float))
        {
            float value = 0.0f;
            // Copied byte by byte because the message buffer is untyped and need not be aligned
            // for a float.
            std::memcpy(&value, data, sizeof value);
            SetVstValue(outParamId, value, kOriginFromController);
            handled = true;
        }
        if (!handled)
            NLOG("message", kLogError, "could not process the paramdata (id:", outParamId,
                 ", name:", mDescProxy.GetDescriptorFromParamId(outParamId).mName, ")");
    }

    uint64_t handle = 0;
    // A handle of 0 counts as no handle. A non-zero one settles the message with kResultOk,
    // whatever happened to a parameter value above.
    if (ReadControllerHandleMessage(inMessage, handle) && handle != 0)
    {
        SetMappingMgrHandle(handle);
        return kResultOk;
    }
    // Can also be reached after a parameter value was handled, so this log line alone does not
    // mean that the message was lost.
    if (GetWrapperMessageAttributes(inMessage))
        NLOG("internal", kLogInfo, "get binary of ControllerToProcessor message failed, maybe no attribute of this type ");
    return handled ? kResultOk : IBaseProcessor::notify(inMessage);
}

// ---------------------------------------------------------------------------------------------
// Messages to the controller

bool BaseProcessor::SendMessageToController(const void* inData, uint32_t inSize, uint32_t inParamId)
{
    // The descriptor, index and internal flag serve only the error logs; the message itself is
    // built from the id and the bytes. True is returned only when the peer answered kResultOk, so
    // a missing peer, a message that could not be written and a refusal all give false.
    const ParamDescriptor& descriptor = GetDescProxy().GetDescriptorFromParamId(inParamId);
    const uint32_t index = InternalParamIds::GetParamIndex(inParamId);
    const int internal = InternalParamIds::IsInternalParam(inParamId) ? 1 : 0;

    // The component makes the message itself; it lives for this call only.
    IPtr<Vst::HostMessage> message = owned(new Vst::HostMessage());
    if (!WriteWrapperParamMessage(inParamId, inData, inSize, message))
    {
        NLOG("message", kLogError, "BP::could not process message to steinberg message - idx = ", index,
             " internal = ", internal, " name : ", descriptor.mName);
        return false;
    }
    const IPtr<Vst::IConnectionPoint> peer = getPeer();
    if (!peer || peer->notify(message) != kResultOk)
    {
        NLOG("message", kLogError, "BP::could not send message to the controller - idx = ", index,
             " internal = ", internal, " name : ", descriptor.mName);
        return false;
    }
    return true;
}

// Reads one parameter back from a slot's engine, stores it and sends it to the controller.
// inSlotParamId is relative to the slot. Four-byte values that have not changed are dropped, while
// data blocks are sent on every call.
void BaseProcessor::SendEngineParamToController(uint32_t inSlotId, uint32_t inSlotParamId)
{
    if (!mPlugInsManager)
        return;
    if (inSlotId >= mPlugInsManager->GetNbSlots())
    {
        NLOG("process", kLogError, "invalid processor slot id");
        return;
    }
    // Held to the end of the method, since the handler is called again further down for data
    // parameters.
    PlugInHandlerSlot::Use handler = mPlugInsManager->AcquireHandler(inSlotId);
    if (!handler)
        return;

    const bool internal = InternalParamIds::IsInternalParam(inSlotParamId);
    const uint32_t index = InternalParamIds::GetParamIndex(inSlotParamId);
    if (GetDescProxy().IsParamIndexOutOfRange(inSlotId, index, internal))
    {
        NLOG("parameters", kLogError, "Can't send engine value to controller: param ", inSlotParamId,
             " doesn't exist in slot ", inSlotId);
        return;
    }
    // GetParamIndex gives the bare index, so the internal bit has to be put back after the slot is
    // merged in. Without it an internal parameter would be taken for the ordinary one with the
    // same index.
    const uint32_t paramId = MakeParamId(inSlotId, index) | (internal ? kInternalParamBit : 0u);
    const ParamDescriptor& descriptor = GetDescProxy().GetDescriptorFromSlot(inSlotId, inSlotParamId);

    // Four bytes may be a float or another 4-byte type. The float variable is then just storage
    // for the engine's bits, and only real floats are scaled.
    if (descriptor.mDefaultValue.GetDataSize() == 4)
    {
        float value = 0.0f;
        if (!handler->GetParameter(descriptor.mProcessorParamId, &value))
            return;
        if (descriptor.mDefaultValue.IsFloat())
            value = handler->ScaleIProcessorValueToParam(descriptor, value);
        if (internal)
        {
            // The stored value, read as the audio thread may be writing it (a float) or as another
            // host thread may be (the bytes of a data value).
            float current = 0.0f;
            std::string stored;
            if (GetInternalFloatValue(paramId, current))
            {
                // Compared as bytes because the bits may not be a float: some integer patterns
                // read as NaN, which never equals itself, and would be sent again on each call.
                if (std::memcmp(&current, &value, 4) == 0)
                    return;
            }
            else if (!GetInternalStringValue(paramId, stored) || stored.empty())
            {
                return;
            }
            else if (stored.size() == 4 && std::memcmp(stored.data(), &value, 4) == 0)
            {
                return;
            }
            // Stored before it is sent, so the next call compares against this value and stays
            // silent until the engine's changes again.
            SetInternalValue(paramId, 4, &value, kOriginFromAudio);
        }
        else
        {
            if (GetVstParameterValue(paramId) == value)
                return;
            SetVstValue(paramId, value, kOriginFromAudio);
        }
        SendMessageToController(&value, 4, paramId);
        return;
    }

    // A data parameter: the engine fills a block of the stored size.
    uint32_t storedSize = 0;
    const void* storedData = nullptr;
    GetInternalValue(paramId, storedSize, storedData);
    std::vector<uint8_t> data(storedSize);
    // Passed in as the room available and read back as the length the engine reports.
    uint32_t size = storedSize;
    if (!handler->GetParameterData(descriptor.mProcessorParamId, data.data(), &size))
        return;
    // The buffer holds storedSize bytes, so a larger reported length would read past its end. With
    // 16 bytes stored, a report of 24 sends 16 and a report of 8 sends 8.
    if (size > storedSize)
        size = storedSize;
    SetInternalValue(paramId, size, data.data(), kOriginFromAudio);
    SendMessageToController(data.data(), size, paramId);
}

// Publishes a handle for each feedback stream parameter of the slot. Each handle is written into
// the stored value first and then sent. A slot outside the table or without an instrument is
// ignored, and the slot number is checked before it is used as an index.
void BaseProcessor::SendFeedbackStreamsToController(uint32_t inSlotId)
{
    if (!mProcessDataManager || inSlotId >= kNbSlots || mDescProxy.mSlotToDescriptorsIndex[inSlotId] < 0)
        return;
    std::vector<uint32_t> streamParams;
    try
    {
        const InstrumentParamDesc& descriptors = mDescProxy.GetInstrumentParamDesc(inSlotId);
        // Copied so that the loop below does not walk the descriptor's own list while messages are
        // going out.
        streamParams.assign(descriptors.mStreamParamIds.begin(), descriptors.mStreamParamIds.end());
    }
    catch (const std::out_of_range&)
    {
        return;
    }

    const size_t nbStreams = mProcessDataManager->GetNbFeedbackStreams(inSlotId);
    for (uint32_t slotParamId : streamParams)
    {
        const bool internal = InternalParamIds::IsInternalParam(slotParamId);
        const uint32_t index = InternalParamIds::GetParamIndex(slotParamId);
        if (mDescProxy.IsParamIndexOutOfRange(inSlotId, index, internal))
        {
            NLOG("parameters", kLogError, "Can't send engine value to controller: param ", slotParamId,
                 " doesn't exist in slot ", inSlotId);
            break;
        }
        const uint32_t paramId = MakeParamId(inSlotId, slotParamId);
        const ParamDescriptor& descriptor = mDescProxy.GetDescriptorFromSlot(inSlotId, slotParamId);
        InternalParamValues* record = InternalValuesOfSlot(inSlotId);
        ParamValue* value = internal && record ? record->Get(index) : nullptr;
        // The handle is a 64-bit integer, so only an existing internal data value of exactly 8
        // bytes can take it. Anything else is skipped and the next stream is tried.
        if (!value || !value->IsData() || value->GetDataSize() != sizeof(uint64_t))
            continue;
        // The negative case is tested before the cast, which would otherwise turn -1 into a huge
        // index.
        if (descriptor.mStreamIndex < 0 || static_cast<size_t>(descriptor.mStreamIndex) >= nbStreams)
            continue;
        // The controller receives the stream's in-process handle, never its address.
        const uint64_t handle =
            mProcessDataManager->GetFeedbackStreamHandle(inSlotId, static_cast<uint32_t>(descriptor.mStreamIndex));
        {
            // The lock covers the copy only. It is released before sending, so the controller's
            // handling of the message does not run under it.
            std::lock_guard<std::mutex> lock(mDataValuesMutex);
            ParamValue::CopyData(*value, &handle, value->GetType(), sizeof handle);
        }
        SendMessageToController(&handle, sizeof handle, paramId);
    }
}

} // namespace Norvane::WrapperLib
