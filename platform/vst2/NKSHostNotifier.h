#pragma once

#include "vst2/Fst.h"

#include <cstddef>
#include <cstdint>

namespace Norvane {

// Notifications to a VST2 host that takes the vendor-specific callbacks of NKS keyboards: key
// colours, key states and single bytes, sent through the host callback as vendor-specific calls
// of family 'KI'. One per VST2 adapter, which hands it to the edit controller (never owned there).
class NKSHostNotifier
{
public:
    // The host's vendor-specific call and the sub-opcodes of the notifications.
    static constexpr int32_t kHostVendorSpecific = 35;
    static constexpr int32_t kFamily = 0x4B49; // 'KI'
    static constexpr uint16_t kKeyState = 19;
    static constexpr uint16_t kKeyColor = 20;
    static constexpr uint16_t kSingleByte = 22;
    // The can-do text of hosts that take the callbacks.
    static constexpr const char* kVendorCallbacksCanDo = "NIMKPIVendorSpecificCallbacks";

    NKSHostNotifier() = default;
    NKSHostNotifier(AEffect* inEffect, audioMasterCallback inHostCallback);
    virtual ~NKSHostNotifier() = default;

    void Set(AEffect* inEffect, audioMasterCallback inHostCallback);

    virtual void SendKeyColor(uint8_t inNote, uint8_t inColor);
    virtual void SendKeyState(uint8_t inNote, uint8_t inOn);
    virtual void SendSingleByte(uint8_t inValue);
    // False without an effect or host callback, or when the host is no NKS host; otherwise the
    // host's answer is exactly 1.
    virtual bool SendVendorNotification(uint16_t inSubOpcode, const void* inData, size_t inByteCount);

    // Whether the host answers the can-do query of the vendor callbacks with any non-zero value.
    bool IsNKSHost() const;

private:
    AEffect* mEffect = nullptr;
    audioMasterCallback mHostCallback = nullptr;
};

} // namespace Norvane
