#pragma once

#include <cstdint>
#include <typeindex>
#include <typeinfo>

namespace Norvane::WrapperLib {

// Handles for objects that one part of the plug-in offers another part of the same process through
// a message (the controller's object for the audio component, a feedback stream for the editor).
// A message carries the handle, never the object's address: the receiver resolves it here, and a
// forged, stale or foreign value resolves to null instead of being dereferenced.
//
// Handles are never 0 and never reused. The owner unregisters its object before destroying it;
// a resolved pointer is valid only as long as its owner keeps the object registered. Set-up code
// only: every call takes a lock.
class InProcessHandles
{
public:
    template <class T>
    static uint64_t Register(T* inObject)
    {
        return RegisterObject(inObject, std::type_index(typeid(T)));
    }

    // The object registered under the handle with the same type, or null.
    template <class T>
    static T* Resolve(uint64_t inHandle)
    {
        return static_cast<T*>(ResolveObject(inHandle, std::type_index(typeid(T))));
    }

    // Forgets the handle; unknown handles are ignored.
    static void Unregister(uint64_t inHandle);

private:
    static uint64_t RegisterObject(void* inObject, std::type_index inType);
    static void* ResolveObject(uint64_t inHandle, std::type_index inType);
};

} // namespace Norvane::WrapperLib
