/*
 * Sends short byte messages to the host through its VST2 callback, provided the host says that it
 * takes them. The typed senders pack their arguments into local bytes and share
 * SendVendorNotification, whose result they drop. The host is asked before each message. Effect
 * and callback are borrowed and have to outlive their use here.
 */
#include "vst2/NKSHostNotifier.h"

namespace Norvane {

NKSHostNotifier::NKSHostNotifier(AEffect* inEffect, audioMasterCallback inHostCallback)
    : mEffect(inEffect), mHostCallback(inHostCallback)
{
}

void NKSHostNotifier::Set(AEffect* inEffect, audioMasterCallback inHostCallback)
{
    mEffect = inEffect;
    mHostCallback = inHostCallback;
}

bool NKSHostNotifier::IsNKSHost() const
{
    if (!mEffect || !mHostCallback)
        return false;
    return mHostCallback(mEffect, audioMasterCanDo, 0, 0, const_cast<char*>(kVendorCallbacksCanDo), 0.0f) != 0;
}

bool NKSHostNotifier::SendVendorNotification(uint16_t inSubOpcode, const void* inData, size_t inByteCount)
{
    if (!mHostCallback || !mEffect || !IsNKSHost())
        return false;
    // Key colour, sub-opcode 20, gives 0x4B490014.
    const int index = (kFamily << 16) + inSubOpcode;
    // The pointer refers to the sender's local bytes, so it is good for the length of this call.
    return mHostCallback(mEffect, kHostVendorSpecific, index, static_cast<VstIntPtr>(inByteCount),
                         const_cast<void*>(inData), 0.0f) == 1;
}

void NKSHostNotifier::SendKeyColor(uint8_t inNote, uint8_t inColor)
{
    const uint8_t bytes[2] = {inNote, inColor};
    SendVendorNotification(kKeyColor, bytes, sizeof bytes);
}

void NKSHostNotifier::SendKeyState(uint8_t inNote, uint8_t inOn)
{
    const uint8_t bytes[2] = {inNote, inOn};
    SendVendorNotification(kKeyState, bytes, sizeof bytes);
}

void NKSHostNotifier::SendSingleByte(uint8_t inValue)
{
    SendVendorNotification(kSingleByte, &inValue, 1);
}

} // namespace Norvane
