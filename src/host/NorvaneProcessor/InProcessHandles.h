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
// a resolved pointer is valid only as long as its owner keeps the object registered. Register,
// Unregister and Resolve take a lock (set-up code); TryAccess only tries it.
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

    // Forgets the handle; unknown handles are ignored. Waits while a TryAccess holds the registry.
    static void Unregister(uint64_t inHandle);

    // Access for threads that must not wait (the audio thread): the object registered under the
    // handle with the same type, kept registered while the TryAccess lives, so an owner that
    // unregisters before destroying cannot destroy it under the user. Get() is null when the handle
    // does not resolve or when the registry is being changed at that moment (never waits, never
    // allocates). A thread holds at most one TryAccess at a time.
    template <class T>
    class TryAccess
    {
    public:
        explicit TryAccess(uint64_t inHandle)
            : mObject(static_cast<T*>(TryAcquireObject(inHandle, std::type_index(typeid(T)))))
        {
        }
        ~TryAccess()
        {
            if (mObject)
                ReleaseObject();
        }
        TryAccess(const TryAccess&) = delete;
        TryAccess& operator=(const TryAccess&) = delete;

        T* Get() const { return mObject; }

    private:
        T* mObject;
    };

private:
    static uint64_t RegisterObject(void* inObject, std::type_index inType);
    static void* ResolveObject(uint64_t inHandle, std::type_index inType);
    // Holds the registry shared when it answers an object; ReleaseObject lets it go.
    static void* TryAcquireObject(uint64_t inHandle, std::type_index inType);
    static void ReleaseObject();
};

} // namespace Norvane::WrapperLib
