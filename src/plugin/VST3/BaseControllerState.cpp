// The edit controller's state in the host's project, and the presets applied to the controller.
#include "VST3/BaseController.h"
#include "juce/MessageThreadCall.h"

#include "CException.h"
#include "CLog.h"
#include "Params/InstrumentIds.h"
#include "Params/ParamChangeOrigin.h"
#include "Params/ReservedParamNames.h"
#include "VST3/PluginPresetManager/PresetManager.h"
#include "PresetBrowser/PresetBrowserController.h"
#include "VST3/BaseControllerMessageListener.h"
#include "VST3/StateBlob.h"

#include "pluginterfaces/base/ibstream.h"

#include <memory>
#include <string>

namespace Norvane::WrapperLib {

using namespace Steinberg;
using Norvane::JuceNorvaneLib::PresetData;
using Norvane::JuceNorvaneLib::PresetParamWrapper;

namespace {

constexpr const char* kGetStateName = "Norvane::WrapperLib::BaseController::getState";
constexpr const char* kSetStateName = "Norvane::WrapperLib::BaseController::setState";
constexpr const char* kSetStateFromPresetDataName = "Norvane::WrapperLib::BaseController::setStateFromPresetData";
// The entry of a state preset that says whether the exporting controller's preset was modified.
constexpr const char* kModifiedEntry = "__STATE__RESERVED__MODIFIED";

// Numbers the debug copies of the states the controllers receive, process-wide.
int sControllerStateDumpCounter = 0;

} // namespace

tresult PLUGIN_API BaseController::getState(IBStream* outState)
{
    try
    {
        NLOG("state", kLogInfo, NLOG_FILE, ":", __LINE__, " [ ", kGetStateName, " ] ");
        if (!outState)
            return kInvalidArgument;
        if (!mPresetManager)
            NTHROW("no preset manager: the controller is not initialized");

        PresetData preset;
        const auto read = [this, &preset] {
            PresetParamWrapper& wrapper = mPresetManager->GetParamWrapper();
            // The parameters saved in the state; the wrapper keeps this selection afterwards.
            wrapper.SetParamMask(PresetParamWrapper::kParamMaskState);
            preset = wrapper.GetCurrentPresetData(0);
            const PresetData& current = mPresetManager->GetCurrentPreset();
            preset.mId = current.mId;
            // The values are this product's: restoring them must not take them for an older
            // version's (a fresh instance's preset carries no version at all).
            preset.mId.mSavedWithVersion = wrapper.GetVersion(
                preset.mId.mInstrumentIndex > 0 ? preset.mId.mInstrumentIndex
                                                : static_cast<int32_t>(InstrumentIds::GetCurrentInstrumentIndex()));
            preset.mChildIds = current.mChildIds;
            preset.mChildParts = current.mChildParts;
            preset.SetValue(kModifiedEntry, mPresetManager->IsModified() ? "1" : "0");
            StateWritten(preset);
        };
        // Read on the message thread, where presets are loaded and saved: a load or a save there
        // changes what the wrapper selects and the current preset under a read on another thread.
        // A message thread that does not answer in time leaves the read to this thread.
        using Norvane::Platform::CallOutcome;
        const CallOutcome outcome = Norvane::Platform::CallOnMessageThread(read, mStateApplyTimeout,
                                                                           Norvane::Platform::OnTimeout::Withdraw);
        if (outcome != CallOutcome::Ran)
        {
            if (outcome == CallOutcome::Withdrawn)
                NLOG("state", kLogError, "JUCE's message thread did not answer: the state is read on the host's thread");
            read();
        }

        WritePresetDataToIBStream(outState, preset);
        if (CLog::GetInstance()->IsEnabled("state", kLogDebug))
            WriteStateText(preset, "debug_getStateController.bin");
        return kResultOk;
    }
    catch (...)
    {
        LogStateException(NLOG_FILE, __LINE__);
    }
    return kResultFalse;
}

tresult PLUGIN_API BaseController::setState(IBStream* inState)
{
    // Without the handshake parameter nothing waits for this controller.
    uint32_t synchronisationId = 0;
    bool synchronised = false;
    try
    {
        NLOG("state", kLogInfo, NLOG_FILE, ":", __LINE__, " [ ", kSetStateName, " ] ");
        if (!inState)
        {
            NLOG("state", kLogNotice, NLOG_FILE, ":", __LINE__, " [ ", kSetStateName, " ] ", "Empty state");
            return kResultOk;
        }
        if (CLog::GetInstance()->IsEnabled("state", kLogDebug))
            WriteStateDebugFile(inState,
                                "debug_setStateControllerIBStream" + std::to_string(sControllerStateDumpCounter) + ".bin");

        if (!StateStreamHasBytes(inState))
        {
            NLOG("state", kLogNotice, NLOG_FILE, ":", __LINE__, " [ ", kSetStateName, " ] ", "Size null");
            return kResultOk;
        }

        synchronised = GetReservedParamId(ReservedParamIndex("StateSynchronisation"), synchronisationId, 0);
        if (synchronised)
        {
            // A report of the component from before this state is not an answer to it: the
            // component answers the announcement below again.
            mComponentStateReports = -1;
            mProcessorDonePending = false;
            mStateLoadingStatus = 1;
        }

        mStateReceived = true;
        // A blob that cannot be read leaves the state preset received before as it was, and
        // nothing is applied.
        PresetData received;
        try
        {
            ReadPresetDataFromIBStream(received, inState);
        }
        catch (...)
        {
            LogStateException(NLOG_FILE, __LINE__);
            if (synchronised)
            {
                // The component may be waiting for this state: the handshake still runs, with the
                // controller's state as it was.
                NLOG("state", kLogNotice, "[SYNCHRO] Controller state failed, the previous one stays host= ", mHostName);
                const float loading = LoadingStateToParamValue(1);
                SendInternalParamToProcessor(&loading, sizeof loading, synchronisationId);
                WaitForProcessorState(synchronisationId);
            }
            return kResultFalse;
        }
        mStatePreset = received;
        mStatePreset.mId.mRestoredFromState = true;
        mStatePreset.mId.mRestoredSavedWithVersion = mStatePreset.mId.mSavedWithVersion;
        mStatePreset.mId.mConvertedFromSingle = false;
        mStatePreset.mId.mLoadedSlot = 0;
        mStatePreset.mId.mPlaylistPreset = 0;
        mStatePreset.UpdateDeprecatedContent();

        if (CLog::GetInstance()->IsEnabled("state", kLogDebug))
            WriteStateText(mStatePreset, "debug_setStateController" + std::to_string(sControllerStateDumpCounter) + ".bin");
        ++sControllerStateDumpCounter;

        if (!synchronised)
            return setStateFromPresetData(mStatePreset, true, true);

        NLOG("state", kLogNotice, "[SYNCHRO] Controller state received host= ", mHostName);
        const float loading = LoadingStateToParamValue(1);
        SendInternalParamToProcessor(&loading, sizeof loading, synchronisationId);
        // The state-loading mark stays set until the audio component reports its state done.
        const tresult result = setStateFromPresetData(mStatePreset, false, true);
        WaitForProcessorState(synchronisationId);
        return result;
    }
    catch (...)
    {
        LogStateException(NLOG_FILE, __LINE__);
    }
    // Whatever failed, the component's report is answered rather than waited for in vain.
    if (synchronised && mStateLoadingStatus.load() == 1)
    {
        try
        {
            WaitForProcessorState(synchronisationId);
        }
        catch (...)
        {
        }
    }
    return kResultFalse;
}

tresult PLUGIN_API BaseController::setComponentState(IBStream* inState)
{
    try
    {
        uint32_t synchronisationId = 0;
        if (inState && mStateLoadingStatus.load() != 1 &&
            GetReservedParamId(ReservedParamIndex("StateSynchronisation"), synchronisationId, 0))
        {
            // Hosts give the controller's own state right after this call, when they have one.
            // Until it comes, the component's reports are counted; see ApplyParameterFromProcessor.
            mComponentStateReports = 0;
        }
    }
    catch (...)
    {
    }
    return kResultOk;
}

void BaseController::WaitForProcessorState(uint32_t inSynchronisationId)
{
    mStateLoadingStatus = 2;
    if (mProcessorDonePending.exchange(false))
        CompleteStateHandshake(inSynchronisationId);
}

void BaseController::CompleteStateHandshake(uint32_t inSynchronisationId)
{
    int32_t waiting = 2;
    if (!mStateLoadingStatus.compare_exchange_strong(waiting, 5))
        return;
    mComponentStateReports = -1;
    NLOG("state", kLogNotice, "[SYNCHRO] C<-P : Processor done");
    mStateLoading = false;
    const float answer = LoadingStateToParamValue(2);
    SendInternalParamToProcessor(&answer, sizeof answer, inSynchronisationId);
    ResolveSamplesOnMessageThread();
}

tresult BaseController::setStateFromPresetData(PresetData& ioPreset, bool inEndOfLoad, bool inFromHostState)
{
    NLOG("state", kLogInfo, "In : ", NLOG_FILE, ":", __LINE__, " [ ", kSetStateFromPresetDataName, " ] ");
    if (!mPresetManager)
        NTHROW("no preset manager: the controller is not initialized");
    mStateLoading = true;

    if (mHostName == kAaxWrapperHostName)
    {
        mPresetManager->ResetEngineLoading();
        mPresetManager->SetPresetLoading(false, 0);
    }
    if (IsProductTonebay())
        mPresetManager->PreparePresetLoad(ioPreset, 0);
    // The preset reaches the parameters on the message thread; the caller gets them applied when
    // this returns, so that a host reading the parameters right after a restore reads the
    // restored values. The preset travels with the message: the preloaded preset is only ever
    // written on the message thread, however quickly presets follow one another.
    // The host's own values are not performed back to it: it reads them again, on its own thread
    // as it restores (once the apply is in), so that what it shows is the restored state.
    if (ApplyPresetOnMessageThread(std::make_shared<const PresetData>(ioPreset), inFromHostState) && inFromHostState)
        AnnounceRestoredValues();

    mHardwareDisplay.SendDisplayText("Preset:\n" + ioPreset.mId.mName);

    if (inFromHostState)
        ApplyStateModifiedMark(ioPreset);

    if (mStateReceived && !IsStandaloneHost(hostContext))
    {
        // Both lookups throw for an instrument without these parameters.
        ParamInterface* nameParam = GetReservedStateParam(ReservedStateParamIndex("MidiControllerName"), 0);
        ParamInterface* controllerParam = GetReservedStateParam(ReservedStateParamIndex("MIDI Controller"), 0);
        const uint32_t nameId = nameParam ? nameParam->GetId() : kNoParamId;
        const uint32_t controllerId = controllerParam ? controllerParam->GetId() : kNoParamId;
        // The output is opened, its first frames sent and the configs changed on the message thread,
        // where the output is in use: a host restoring on a thread of its own would otherwise close
        // it under a frame being sent. Queued after the preset's apply, the name read is the
        // restored one.
        RunOnMessageThread([this, nameId, controllerId] {
            std::string name;
            if (nameId != kNoParamId)
                GetInternalStringValue(nameId, name);
            name = name.substr(0, name.find('\0'));
            LoadControllerConfigs(name);
            mOutputMidiManager.OpenControllerOutput(mOutputMidiManager.FindController(name), -1);
            NLOG("state", kLogNotice, "Reset the midi controller config to ", name, " for state except for standalone");
            float value = 0.0f;
            if (controllerId != kNoParamId && FindItemValue(controllerId, name, value))
                SetParamValue(controllerId, value);
        });
    }

    // The browser's model and views are the message thread's: shown there, after the apply.
    RunOnMessageThread([this] { SelectCurrentPresetInBrowser(); });
    mPresetManager->ResetEngineLoading();
    if (inEndOfLoad)
        mStateLoading = false;
    NLOG("state", kLogInfo, "Out : ", NLOG_FILE, ":", __LINE__, " [ ", kSetStateFromPresetDataName, " ] ");
    return kResultOk;
}

void BaseController::ApplyStateModifiedMark(const Norvane::JuceNorvaneLib::PresetData& inState)
{
    const auto modified = inState.mDataMap.find(kModifiedEntry);
    if (mPresetManager && modified != inState.mDataMap.end() && modified->second == "1")
        mPresetManager->SetPresetModified(0);
}

} // namespace Norvane::WrapperLib
