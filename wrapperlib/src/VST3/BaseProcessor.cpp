/*
 * Keeps the audio component's link to its edit controller, owns the engine and queue managers, and
 * carries engine values across that link. SendEngineParamToController asks a slot's engine for a
 * value, stores it under kOriginFromAudio and hands it to SendMessageToController, which wraps it
 * in a message for the connected peer. Until an engine manager has been set, engine values are not
 * sent at all.
 */
#include "VST3/BaseProcessor.h"

#include "CLog.h"
#include "NorvaneProcessor/PlugInHandler.h"
#include "NorvaneProcessor/PlugInsManager.h"
#include "NorvaneProcessor/ProcessDataManager.h"
#include "NorvaneProcessor/WrapperMessage.h"

#include "public.sdk/source/vst/hosting/hostclasses.h"

#include <cstring>
#include <vector>

namespace Norvane::WrapperLib {

BaseProcessor::BaseProcessor() = default;

BaseProcessor::~BaseProcessor()
{
    // The queue manager goes first: its timer must not run while the engines are released.
    mProcessDataManager.reset();
    mPlugInsManager.reset();
}

Steinberg::tresult BaseProcessor::connect(Steinberg::Vst::IConnectionPoint* inOther)
{
    if (!inOther)
        return Steinberg::kInvalidArgument;
    mPeer = inOther;
    return Steinberg::kResultOk;
}

Steinberg::tresult BaseProcessor::disconnect(Steinberg::Vst::IConnectionPoint* inOther)
{
    // Only the current peer can end the connection; after a second connect, a late disconnect from
    // the first one changes nothing.
    if (!mPeer || mPeer != inOther)
        return Steinberg::kResultFalse;
    mPeer = nullptr;
    return Steinberg::kResultOk;
}

void BaseProcessor::SetPlugInsManager(std::unique_ptr<PlugInsManager> inManager)
{
    mPlugInsManager = std::move(inManager);
}

void BaseProcessor::SetProcessDataManager(std::unique_ptr<ProcessDataManager> inManager)
{
    mProcessDataManager = std::move(inManager);
}

bool BaseProcessor::SendMessageToController(const void* inData, uint32_t inSize, uint32_t inParamId)
{
    // The descriptor, index and internal flag serve only the error logs below.
    const ParamDescriptor& descriptor = GetDescProxy().GetDescriptorFromParamId(inParamId);
    const uint32_t index = InternalParamIds::GetParamIndex(inParamId);
    const int internal = InternalParamIds::IsInternalParam(inParamId) ? 1 : 0;

    // The component makes the message itself; it lives for this call only.
    Steinberg::IPtr<Steinberg::Vst::HostMessage> message = Steinberg::owned(new Steinberg::Vst::HostMessage());
    if (!WriteWrapperParamMessage(inParamId, inData, inSize, message))
    {
        NLOG("message", kLogError, "BP::could not process message to steinberg message - idx = ", index,
             " internal = ", internal, " name : ", descriptor.mName);
        return false;
    }
    // The local counted reference keeps the peer alive until notify returns, even if that call
    // leads to disconnect and clears mPeer.
    Steinberg::IPtr<Steinberg::Vst::IConnectionPoint> peer = mPeer;
    if (!peer || peer->notify(message) != Steinberg::kResultOk)
    {
        NLOG("message", kLogError, "BP::could not send message to the controller - idx = ", index,
             " internal = ", internal, " name : ", descriptor.mName);
        return false;
    }
    return true;
}

void BaseProcessor::SendEngineParamToController(uint32_t inSlotId, uint32_t inSlotParamId)
{
    if (!mPlugInsManager)
        return;
    // Slot ids start at 0, so with 4 slots an id of 4 is already refused, before a handler is
    // asked for.
    if (inSlotId >= mPlugInsManager->GetNbSlots())
    {
        NLOG("process", kLogError, "invalid processor slot id");
        return;
    }
    PlugInHandlerSlot::Use handler = mPlugInsManager->AcquireHandler(inSlotId);
    if (!handler)
        return;

    const bool internal = InternalParamIds::IsInternalParam(inSlotParamId);
    const uint32_t index = InternalParamIds::GetParamIndex(inSlotParamId);
    // The range check has to come before the descriptor lookup, which takes the same slot and
    // parameter.
    if (GetDescProxy().IsParamIndexOutOfRange(inSlotId, index, internal))
    {
        NLOG("parameters", kLogError, "Can't send engine value to controller: param ", inSlotParamId,
             " doesn't exist in slot ", inSlotId);
        return;
    }
    // MakeParamId gets only the slot and index, so the internal bit is put back to keep the full
    // id pointing at the same kind of parameter.
    const uint32_t paramId = MakeParamId(inSlotId, index) | (internal ? kInternalParamBit : 0u);
    const ParamDescriptor& descriptor = GetDescProxy().GetDescriptorFromSlot(inSlotId, inSlotParamId);

    // The size of the default value picks the path: exactly 4 bytes is handled as one number, any
    // other size as a data block.
    if (descriptor.mDefaultValue.GetDataSize() == 4)
    {
        float value = 0.0f;
        if (!handler->GetParameter(descriptor.mProcessorParamId, &value))
            return;
        // Only float parameters are scaled from the engine's range; another 4-byte value is passed
        // on as the engine gave it.
        if (descriptor.mDefaultValue.IsFloat())
            value = handler->ScaleIProcessorValueToParam(descriptor, value);
        if (internal)
        {
            uint32_t size = 0;
            const void* data = nullptr;
            GetInternalValue(paramId, size, data);
            if (size == 0 || data == nullptr)
                return;
            // Internal values are compared byte by byte, so 0.0 and -0.0 count as a change here,
            // while the == used for the other parameters treats them as equal.
            if (size == 4 && std::memcmp(data, &value, 4) == 0)
                return;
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
    // The stored block sets the capacity of the buffer. Unlike the 4-byte path, there is no
    // comparison with the old content: each successful read is stored and sent.
    const void* storedData = nullptr;
    GetInternalValue(paramId, storedSize, storedData);
    std::vector<uint8_t> data(storedSize);
    uint32_t size = storedSize;
    if (!handler->GetParameterData(descriptor.mProcessorParamId, data.data(), &size))
        return;
    // The engine may report a different size: with 16 bytes stored, a reported 20 is cut to 16,
    // while 12 stays 12.
    if (size > storedSize)
        size = storedSize;
    SetInternalValue(paramId, size, data.data(), kOriginFromAudio);
    SendMessageToController(data.data(), size, paramId);
}

} // namespace Norvane::WrapperLib
