// The edit controller's connection to the audio component and its message-thread mailbox.
#include "VST3/BaseController.h"

#include "CLog.h"
#include "NorvaneProcessor/InProcessHandles.h"
#include "NorvaneProcessor/WrapperMessage.h"
#include "Params/ParamChangeOrigin.h"
#include "Params/ReservedParamNames.h"
#include "VST3/PluginPresetManager/PresetManager.h"
#include "VST3/BaseControllerMessageListener.h"
#include "VST3/PeerConnection.h"
#include "juce/MessageThreadCall.h"

#include "public.sdk/source/vst/hosting/hostclasses.h"


#include <cmath>
#include <cstring>
#include <exception>
#include <memory>
#include <string>
#include <utility>

namespace Norvane::WrapperLib {

namespace {

using namespace Steinberg;

bool IsWrapperMessage(Vst::IMessage* inMessage)
{
    const char* id = inMessage->getMessageID();
    return id && std::strcmp(id, kWrapperMessageId) == 0;
}

} // namespace

tresult PLUGIN_API BaseController::connect(Vst::IConnectionPoint* inOther)
{
    try
    {
        NLOG("init", kLogDebug, NLOG_FILE, "Norvane::WrapperLib::BaseController::connect", __LINE__,
             "BaseController connect()\n");
        // The stored peer is the only channel to the audio component.
        tresult result = kResultFalse;
        {
            std::lock_guard<std::mutex> lock(mPeerMutex);
            result = EditControllerEx1::connect(inOther);
        }

        if (IsProductTonebay())
        {
            // The audio component receives a handle of the mapping pages, never their address.
            if (!mParamMappingMgrHandle)
                mParamMappingMgrHandle = InProcessHandles::Register<ParamMappingMgr>(&mParamMappingMgr);
            Vst::HostMessage message;
            if (!WriteControllerHandleMessage(mParamMappingMgrHandle, &message))
            {
                NLOG("internal", kLogError, "set binary of ControllerToProcessor message failed");
                return kResultOk;
            }
            const IPtr<Vst::IConnectionPoint> peer = GetPeer();
            if (!peer || peer->notify(&message) != kResultOk)
                NLOG("message", kLogError, "BC::could not send steinberg ControllerToProcessor");
        }

        ResolveSamplesOnMessageThread();
        LoadPreferenceParams(0);
        SendControllerNameToProcessor();
        return result;
    }
    catch (...)
    {
        return kResultFalse;
    }
}

tresult PLUGIN_API BaseController::disconnect(Vst::IConnectionPoint* inOther)
{
    try
    {
        NLOG("exit", kLogDebug, NLOG_FILE, "Norvane::WrapperLib::BaseController::disconnect", __LINE__,
             "BaseController::disconnect()\n");
        // The message thread may be sending through the peer: it keeps its own reference.
        return TakePeerIf(mPeerMutex, peerConnection, inOther) ? kResultOk : kResultFalse;
    }
    catch (...)
    {
        return kResultFalse;
    }
}

tresult PLUGIN_API BaseController::notify(Vst::IMessage* inMessage)
{
    try
    {
        if (!inMessage)
        {
            NLOG("message", kLogError, "input message ptr is null");
            return kResultFalse;
        }
        // The audio component sends from its own threads: nothing reaches a controller being torn
        // down.
        const Norvane::Platform::CallGate::Pass pass(*mCallGate);
        if (!pass)
            return kResultFalse;
        bool applied = false;
        // Only value messages are read here: the handle of "ContToProc" means nothing to this side.
        if (IsWrapperMessage(inMessage))
        {
            uint32_t paramId = 0;
            const void* data = nullptr;
            uint32_t size = 0;
            if (ReadWrapperParamMessage(inMessage, paramId, data, size))
            {
                ApplyParameterFromProcessor(data, size, paramId);
                applied = true;
            }
        }
        const tresult baseResult = EditControllerEx1::notify(inMessage);
        if (!applied && baseResult != kResultOk)
        {
            NLOG("message", kLogError, "could not convert message");
            return kResultFalse;
        }
        return kResultOk;
    }
    catch (...)
    {
        try
        {
            NLOG("message", kLogError, "exception when sending message");
        }
        catch (...)
        {
        }
        return kResultFalse;
    }
}

void BaseController::PostParamToMessageThread(int32_t inKind, uint32_t inOrigin, uint32_t inParamId,
                                              const ParamValue& inValue)
{
    const std::shared_ptr<BaseControllerMessageListener> mailbox = std::atomic_load(&mMailbox);
    if (!mailbox)
        return;
    // In place on the message thread, with its turn held to the end (see RunInitializeSteps).
    if (const auto turn = Norvane::Platform::TakeTurnIfMessageThread())
    {
        const BaseControllerMessageListener::PostParamMessage message(inKind, inOrigin, inParamId, inValue);
        mailbox->handleMessage(message);
        return;
    }
    mailbox->Post(new BaseControllerMessageListener::PostParamMessage(inKind, inOrigin, inParamId, inValue));
}

void BaseController::RunOnMessageThread(std::function<void()> inTask, bool inLater)
{
    const std::shared_ptr<BaseControllerMessageListener> mailbox = std::atomic_load(&mMailbox);
    if (!mailbox)
        return;
    auto* message = new BaseControllerMessageListener::PostParamMessage(BaseControllerMessageListener::kRunTask, 0,
                                                                        0, ParamValue());
    message->mTask = std::move(inTask);
    if (!inLater)
    {
        if (const auto turn = Norvane::Platform::TakeTurnIfMessageThread())
        {
            const std::unique_ptr<BaseControllerMessageListener::PostParamMessage> owned(message);
            mailbox->handleMessage(*owned);
            return;
        }
    }
    mailbox->Post(message);
}

void BaseController::ResolveSamplesOnMessageThread()
{
    // The samples managers work on the file system: never on the thread of whoever reported (the
    // audio component's report may come on any of its threads, the audio thread included).
    RunOnMessageThread([this] {
        for (SlotRecord& slot : mSlots)
        {
            if (!slot.mSamplesManager)
                continue;
            for (uint32_t paramId : slot.mSamplesManager->GetSampleParamIds())
            {
                try
                {
                    std::string path;
                    slot.mSamplesManager->UpdateSample(slot.mSamplesManager->GetAudioSample(paramId), paramId, true,
                                                       path);
                }
                catch (const std::exception& error)
                {
                    NLOG("internal", kLogError, "sample not resolved: ", error.what());
                }
            }
        }
    });
}

IPtr<Vst::IConnectionPoint> BaseController::GetPeer() const
{
    std::lock_guard<std::mutex> lock(mPeerMutex);
    return peerConnection;
}

bool BaseController::ApplyPresetOnMessageThread(std::shared_ptr<const Norvane::JuceNorvaneLib::PresetData> inPreset,
                                                bool inFromHostState)
{
    const std::shared_ptr<BaseControllerMessageListener> mailbox = std::atomic_load(&mMailbox);
    if (!mailbox)
        return false;
    auto* message = new BaseControllerMessageListener::PostParamMessage(
        BaseControllerMessageListener::kEndOfPreload,
        inFromHostState ? ParamChangeOrigin::kHostState : ParamChangeOrigin::kPresetLoading, static_cast<uint32_t>(-1),
        ParamValue(1.0f));
    message->mPreset = std::move(inPreset);
    std::shared_ptr<std::atomic<int>> announcer;
    if (inFromHostState)
        message->mAnnouncer = announcer = std::make_shared<std::atomic<int>>(0);
    if (const auto turn = Norvane::Platform::TakeTurnIfMessageThread())
    {
        const std::unique_ptr<BaseControllerMessageListener::PostParamMessage> owned(message);
        mailbox->handleMessage(*owned);
        return true;
    }
    if (mailbox->PostAndWait(message, mStateApplyTimeout))
        return true;
    // Applied meanwhile after all, or left to tell the host itself once it is applied.
    int waiting = 0;
    if (announcer && !announcer->compare_exchange_strong(waiting, 2))
        return true;
    // The message thread may be waiting for this very thread (a host that hands the edits made
    // during the apply to the thread that restores the state): the apply comes when it is free.
    NLOG("state", kLogWarning, "[SYNCHRO] the message thread did not apply the state within ",
         mStateApplyTimeout.count(), " ms: it is applied later");
    return false;
}

void BaseController::ApplyPostedValue(uint32_t inParamId, const ParamValue& inValue, uint32_t inOrigin)
{
    // A MIDI-CC helper without an object takes the value as its object would; it has no listeners.
    uint32_t helperIndex = 0;
    if (MidiCCHelperTable* helpers = FindTableHelper(inParamId, helperIndex))
    {
        if (!FitsDescriptor(mDescProxy.GetDescriptorFromParamId(inParamId), inValue))
        {
            NLOG("internal", kLogError, "value refused: it does not fit the parameter ", NLOG_WATCH(inParamId));
            return;
        }
        helpers->ApplyValue(helperIndex, inValue.GetFloat(), inOrigin);
        return;
    }
    BaseParameter* parameter = GetParameter(inParamId);
    if (!parameter)
        return;
    // A value that does not fit the parameter never reaches it, whoever sent it.
    if (!FitsDescriptor(mDescProxy.GetDescriptorFromParamId(inParamId), inValue))
    {
        NLOG("internal", kLogError, "value refused: it does not fit the parameter ", NLOG_WATCH(inParamId));
        return;
    }
    parameter->SetValue(inValue, inOrigin);
}

void BaseController::ApplyPreloadedPreset(const ParamValue& inValue,
                                          const Norvane::JuceNorvaneLib::PresetData* inPreset, uint32_t inOrigin,
                                          std::atomic<int>* inAnnouncer)
{
    PresetManager* manager = mPresetManager.get();
    if (!manager)
        return;
    if (inPreset)
        manager->mPreloadPreset = *inPreset;
    Norvane::JuceNorvaneLib::PresetParamWrapper& wrapper = manager->GetParamWrapper();
    wrapper.SetStateParamMode();
    manager->SetPresetLoading(true, 0);
    // A named preset's load ends with OnPresetLoaded, which reloads the mapping pages: they are
    // not reloaded a first time halfway through its values as well.
    const bool endsWithPresetLoaded = inValue.IsFloat() && inValue.GetFloat() == 1.0f &&
                                      !manager->mPreloadPreset.mId.mName.empty() &&
                                      !manager->mPreloadPreset.mId.mPackName.empty();
    struct PresetApplyScope
    {
        PresetApplyScope(ParamMappingMgr& ioPages, bool inOn) : mPages(inOn ? &ioPages : nullptr)
        {
            if (mPages)
                mPages->BeginPresetApply();
        }
        ~PresetApplyScope()
        {
            if (mPages)
                mPages->EndPresetApply();
        }
        ParamMappingMgr* mPages;
    } pagesScope(mParamMappingMgr, endsWithPresetLoaded);
    {
        // The host's own values are no user edit: they are not performed back to the host.
        struct HostStateScope
        {
            HostStateScope(bool& ioFlag, bool inOn) : mFlag(ioFlag), mWas(ioFlag) { mFlag = mWas || inOn; }
            ~HostStateScope() { mFlag = mWas; }
            bool& mFlag;
            const bool mWas;
        } scope(mApplyingHostState, inOrigin == ParamChangeOrigin::kHostState);
        wrapper.ApplyPresetData(manager->mPreloadPreset, 0);
    }
    const Norvane::JuceNorvaneLib::PresetData& preset = manager->mPreloadPreset;
    if (inValue.IsFloat() && inValue.GetFloat() == 1.0f && !preset.mId.mName.empty() && !preset.mId.mPackName.empty())
    {
        manager->OnPresetLoaded(preset, 0);
        manager->GetCurrentPreset().mChildIds = preset.mChildIds;
        manager->GetCurrentPreset().mChildParts = preset.mChildParts;
    }
    manager->SetPresetLoading(false, 0);
    // A host's state applied after its restore returned (the host held the message thread) ends
    // as one applied at once does: with the state's modified mark, and no history from before it.
    if (inOrigin == ParamChangeOrigin::kHostState && inAnnouncer && inAnnouncer->load() == 2)
    {
        ApplyStateModifiedMark(preset);
        mUndoSystem->Clear();
    }
    // The restoring thread tells the host unless it stopped waiting.
    int waiting = 0;
    if (inAnnouncer && !inAnnouncer->compare_exchange_strong(waiting, 1))
        AnnounceRestoredValues();
}

void BaseController::AnnounceRestoredValues()
{
    if (componentHandler && mIsInitialized.load())
        componentHandler->restartComponent(Steinberg::Vst::kParamValuesChanged);
}

bool BaseController::SendInternalParamToProcessor(const void* inData, uint32_t inSize, uint32_t inParamId)
{
    const ParamDescriptor& descriptor = mDescProxy.GetDescriptorFromParamId(inParamId);
    const uint32_t index = InternalParamIds::GetParamIndex(inParamId);
    if (descriptor.mName.empty())
    {
        NLOG("description", kLogError, "BC::paramid descriptor not found - idx = ", index, " name : ", descriptor.mName);
        return false;
    }
    if (!inData || inSize > descriptor.mDefaultValue.GetDataSize())
    {
        NLOG("description", kLogError, "BC::incoherent datasizeof no data - idx = ", index, " name : ",
             descriptor.mName);
        return false;
    }
    if (!descriptor.HasFlag(ParamDescriptor::kTransmittedToProcessor))
    {
        NLOG("message", kLogError, "BC::this message should not be send to the processor - idx = ", index,
             " name : ", descriptor.mName);
        return false;
    }
    Vst::HostMessage message;
    if (!WriteWrapperParamMessage(inParamId, inData, inSize, &message))
    {
        NLOG("message", kLogError, "BC::could not convert data to steinberg msg - idx = ", index, " name : ",
             descriptor.mName);
        return false;
    }
    const IPtr<Vst::IConnectionPoint> peer = GetPeer();
    if (!peer || peer->notify(&message) != kResultOk)
    {
        NLOG("message", kLogError, "BC::could not send steinberg msg - idx = ", index, " name : ", descriptor.mName);
        return false;
    }
    return true;
}

void BaseController::SendControllerNameToProcessor()
{
    // The controller chooses its hardware controller while it initialises, before it has a peer:
    // without this the component would keep no name, and the component's half of a saved state
    // would name another controller than the controller's half.
    try
    {
        uint32_t nameId = kNoParamId;
        std::string name;
        if (!GetReservedStateParamId(ReservedStateParamIndex("MidiControllerName"), nameId, 0) ||
            !GetInternalStringValue(nameId, name) || name.empty() || name[0] == '\0')
            return;
        name.resize(mDescProxy.GetDescriptorFromParamId(nameId).mDefaultValue.GetDataSize());
        SendInternalParamToProcessor(name.data(), static_cast<uint32_t>(name.size()), nameId);
    }
    catch (const std::exception& error)
    {
        NLOG("message", kLogError, "the hardware controller's name was not sent to the component: ", error.what());
    }
}

bool BaseController::ApplyParameterFromProcessor(const void* inData, uint32_t inSize, uint32_t inParamId)
{
    if (!inData)
    {
        NLOG("internal", kLogError, "feedback data parameter of applyprocessing feedback is null");
        return false;
    }
    if (!mIsInitialized.load())
    {
        NLOG("internal", kLogError, "[P->C] do not process as Controller not yet initialized [Id:", inParamId, "]");
        return true;
    }

    // The first float of the data; only read when there are 4 bytes.
    float floatValue = 0.0f;
    const bool hasFloat = inSize >= sizeof floatValue;
    if (hasFloat)
        std::memcpy(&floatValue, inData, sizeof floatValue);

    uint32_t reservedId = 0;
    if (GetReservedStateParamId(ReservedStateParamIndex("Supports Samplerate"), reservedId, 0) && reservedId == inParamId)
    {
        if (hasFloat && floatValue == 0.0f)
            RunOnMessageThread([this] { ShowSampleRateWarning(); });
        SetInternalValue(inParamId, inSize, inData, ParamChangeOrigin::kProgram);
    }

    if (GetReservedParamId(ReservedParamIndex("StateSynchronisation"), reservedId, 0) && reservedId == inParamId &&
        hasFloat && floatValue == LoadingStateToParamValue(4))
    {
        // The component's state is done. The answer goes once the controller's own state is in
        // place; while it is being applied the report is kept for the end of setState. After a
        // component state with no controller state following it (setComponentState), the second
        // report is answered: a first one may still cross the host's next call.
        switch (mStateLoadingStatus.load())
        {
        case 2:
            CompleteStateHandshake(inParamId);
            break;
        case 1:
            mProcessorDonePending = true;
            break;
        default:
        {
            int32_t reports = mComponentStateReports.load();
            while (reports >= 0 && !mComponentStateReports.compare_exchange_weak(reports, reports + 1))
            {
            }
            if (reports >= 1)
            {
                int32_t idle = mStateLoadingStatus.load();
                if (idle != 1 && idle != 2 && mStateLoadingStatus.compare_exchange_strong(idle, 2))
                {
                    NLOG("state", kLogNotice, "[SYNCHRO] C<-P : no controller state came with the processor state");
                    CompleteStateHandshake(inParamId);
                }
            }
            break;
        }
        }
    }

    uint32_t slotId = 0;
    if (!mDescProxy.GetSlotIdFromParamId(inParamId, slotId))
    {
        NLOG("internal", kLogError, "[P->C] cannot find slot id associated to parameter [Id:", inParamId, "]");
        return false;
    }
    const ParamDescriptor& descriptor = mDescProxy.GetDescriptorFromParamId(inParamId);
    if (mStateLoading.load() && !descriptor.mIsStream)
    {
        NLOG("internal", kLogNotice, "[P->C] do not process as Controller is loading its state [Id:", inParamId,
             "][State Status ", mStateLoadingStatus.load(), "]");
        return true;
    }
    if (mPresetManager && mPresetManager->IsPreloadInProgress() && slotId != 0 && !descriptor.mIsStream)
    {
        NLOG("internal", kLogNotice, "[P->C] do not process other parameter than slot 0 during engine loading [Id:",
             inParamId, "][SlotId:", slotId, "]");
        return true;
    }
    BaseParameter* parameter = GetParameter(inParamId);
    if (!parameter)
    {
        NLOG("process", kLogError, "can' t apply param ", NLOG_WATCH(inParamId), " as parameter is not found ",
             NLOG_LOCATION);
        return true;
    }

    // The value in the parameter's shape. A float needs 4 bytes; a data block may not be longer
    // than the declared size unless the parameter is of variable size.
    ParamValue value;
    if (descriptor.mDefaultValue.IsFloat())
    {
        if (!hasFloat)
        {
            NLOG("internal", kLogError, "[P->C] value refused: fewer than 4 bytes for a float parameter [Id:",
                 inParamId, "]");
            return false;
        }
        value = ParamValue(floatValue);
    }
    else
    {
        if (!descriptor.HasFlag(ParamDescriptor::kVariableSize) && inSize > descriptor.mDefaultValue.GetDataSize())
        {
            NLOG("internal", kLogError, "[P->C] value refused: larger than the declared size [Id:", inParamId, "]");
            return false;
        }
        value.SetData(inData, static_cast<int32_t>(inSize));
    }
    // The history and the snapshot belong to the message thread: the change is recorded there,
    // just before the value reaches the parameter.
    RunOnMessageThread([this, inParamId, value] { RecordParamChange(ParamChangeOrigin::kProcessor, inParamId, value); });
    NLOG("parameters", kLogDebug, "BaseController::Apply internal parameter (Proc->Cont) ", inParamId,
         " name:", parameter->GetName());
    PostParamToMessageThread(BaseControllerMessageListener::kSetValue, ParamChangeOrigin::kProgram, inParamId, value);

    if (descriptor.mName == "Mono" && value.IsFloat() && value.GetFloat() == 1.0f)
        RunOnMessageThread([this, slotId] { ApplyMonoReport(slotId); });

    if (GetReservedControlParamId(ReservedControlParamIndex("VST_ProgramChange"), reservedId, 0) &&
        reservedId == inParamId)
        PostParamToMessageThread(BaseControllerMessageListener::kSetParamFromX, ParamChangeOrigin::kProgram, inParamId,
                                 value);
    return true;
}

bool BaseController::FitsDescriptor(const ParamDescriptor& inDescriptor, const ParamValue& inValue)
{
    if (inValue.GetType() != inDescriptor.mDefaultValue.GetType())
        return false;
    return inDescriptor.HasFlag(ParamDescriptor::kVariableSize) ||
           inValue.GetDataSize() <= inDescriptor.mDefaultValue.GetDataSize();
}

} // namespace Norvane::WrapperLib
