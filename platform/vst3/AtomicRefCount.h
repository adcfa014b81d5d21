#pragma once

#include "pluginterfaces/base/funknown.h"

namespace Norvane::Vst3 {

// Reference counting for objects that several threads hold and release (the component and the
// controller: the host's threads, the message thread's timer and the peer's connection point).
// The SDK's Linux count adds atomically but reads the result back with a plain load, so two
// threads dropping the last references can both, or neither, delete the object.
inline Steinberg::uint32 AtomicAddRef(Steinberg::int32& ioCount)
{
    return static_cast<Steinberg::uint32>(__atomic_add_fetch(&ioCount, 1, __ATOMIC_ACQ_REL));
}

template <class T>
Steinberg::uint32 AtomicRelease(T* inSelf, Steinberg::int32& ioCount)
{
    const Steinberg::int32 left = __atomic_sub_fetch(&ioCount, 1, __ATOMIC_ACQ_REL);
    if (left == 0)
    {
        __atomic_store_n(&ioCount, -1000, __ATOMIC_RELAXED);
        delete inSelf;
        return 0;
    }
    return static_cast<Steinberg::uint32>(left);
}

} // namespace Norvane::Vst3

// addRef and release of an FObject-derived class, on the atomic count above.
#define NORVANE_ATOMIC_REFCOUNT_METHODS                                                                        \
    Steinberg::uint32 PLUGIN_API addRef() SMTG_OVERRIDE { return Norvane::Vst3::AtomicAddRef(refCount); }     \
    Steinberg::uint32 PLUGIN_API release() SMTG_OVERRIDE { return Norvane::Vst3::AtomicRelease(this, refCount); }
