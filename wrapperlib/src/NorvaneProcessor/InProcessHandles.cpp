/*
 * Maps handles to an object's address and registered type in one table per process, guarded by one
 * mutex, so that a lookup yields the address only when both handle and type match.
 */
#include "NorvaneProcessor/InProcessHandles.h"

#include <map>
#include <mutex>

namespace Norvane::WrapperLib {

namespace {

struct Registry
{
    struct Entry
    {
        void* mObject;
        std::type_index mType;
    };

    std::mutex mMutex;
    std::map<uint64_t, Entry> mEntries;
    uint64_t mNextHandle = 1;
};

Registry& GetRegistry()
{
    static Registry registry;
    return registry;
}

} // namespace

uint64_t InProcessHandles::RegisterObject(void* inObject, std::type_index inType)
{
    // A null object uses up no number; counting starts at 1, which leaves 0 free to mean no
    // object.
    if (!inObject)
        return 0;
    Registry& registry = GetRegistry();
    std::lock_guard<std::mutex> lock(registry.mMutex);
    const uint64_t handle = registry.mNextHandle++;
    registry.mEntries.emplace(handle, Registry::Entry{inObject, inType});
    return handle;
}

void* InProcessHandles::ResolveObject(uint64_t inHandle, std::type_index inType)
{
    Registry& registry = GetRegistry();
    std::lock_guard<std::mutex> lock(registry.mMutex);
    auto found = registry.mEntries.find(inHandle);
    // The types must be equal: an object registered as a derived class is not found as its base,
    // which keeps the cast in Resolve exact.
    if (found == registry.mEntries.end() || found->second.mType != inType)
        return nullptr;
    return found->second.mObject;
}

void InProcessHandles::Unregister(uint64_t inHandle)
{
    Registry& registry = GetRegistry();
    std::lock_guard<std::mutex> lock(registry.mMutex);
    registry.mEntries.erase(inHandle);
}

} // namespace Norvane::WrapperLib
