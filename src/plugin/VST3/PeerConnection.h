#pragma once

#include "pluginterfaces/base/smartpointer.h"
#include "pluginterfaces/vst/ivstmessage.h"

#include <mutex>

namespace Norvane::WrapperLib {

// The SDK keeps the connected peer in a plain member, which the host changes on its thread
// (connect, disconnect, terminate) while JUCE's message thread sends through it: both sides go
// through one lock. The peer taken out is released by the caller, outside the lock.

// Takes the peer out; null when there was none.
inline Steinberg::IPtr<Steinberg::Vst::IConnectionPoint> TakePeer(std::mutex& inMutex,
                                                                  Steinberg::IPtr<Steinberg::Vst::IConnectionPoint>& ioPeer)
{
    std::lock_guard<std::mutex> lock(inMutex);
    Steinberg::IPtr<Steinberg::Vst::IConnectionPoint> taken = ioPeer;
    ioPeer = nullptr;
    return taken;
}

// Takes the peer out only when it is inOther (disconnect); null otherwise.
inline Steinberg::IPtr<Steinberg::Vst::IConnectionPoint> TakePeerIf(std::mutex& inMutex,
                                                                    Steinberg::IPtr<Steinberg::Vst::IConnectionPoint>& ioPeer,
                                                                    Steinberg::Vst::IConnectionPoint* inOther)
{
    std::lock_guard<std::mutex> lock(inMutex);
    if (!ioPeer || ioPeer != inOther)
        return nullptr;
    Steinberg::IPtr<Steinberg::Vst::IConnectionPoint> taken = ioPeer;
    ioPeer = nullptr;
    return taken;
}

} // namespace Norvane::WrapperLib
