/*
 * Keeps one process-wide table from a number to an object's address and registered type, guarded
 * by a reader-writer lock. Resolving copies the pointer out and lets the lock go, whereas a
 * successful acquire leaves the shared lock held until the matching release. Removal needs the
 * exclusive lock and so waits for those holders.
 */
#include "NorvaneProcessor/InProcessHandles.h"

#include <map>
#include <mutex>
#include <shared_mutex>

namespace Norvane::WrapperLib {

namespace {

struct Registry
{
    struct Entry
    {
        void* mObject;
        std::type_index mType;
    };

    // Exclusive to change the entries, shared to read them.
    std::shared_mutex mMutex;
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
    if (!inObject)
        return 0;
    Registry& registry = GetRegistry();
    std::unique_lock<std::shared_mutex> lock(registry.mMutex);
    const uint64_t handle = registry.mNextHandle++;
    registry.mEntries.emplace(handle, Registry::Entry{inObject, inType});
    return handle;
}

void* InProcessHandles::ResolveObject(uint64_t inHandle, std::type_index inType)
{
    Registry& registry = GetRegistry();
    std::shared_lock<std::shared_mutex> lock(registry.mMutex);
    auto found = registry.mEntries.find(inHandle);
    // The type must match exactly: an object registered as its base class does not resolve as the
    // derived one.
    if (found == registry.mEntries.end() || found->second.mType != inType)
        return nullptr;
    return found->second.mObject;
}

void InProcessHandles::Unregister(uint64_t inHandle)
{
    Registry& registry = GetRegistry();
    std::unique_lock<std::shared_mutex> lock(registry.mMutex);
    registry.mEntries.erase(inHandle);
}

void* InProcessHandles::TryAcquireObject(uint64_t inHandle, std::type_index inType)
{
    if (inHandle == 0)
        return nullptr;
    Registry& registry = GetRegistry();
    if (!registry.mMutex.try_lock_shared())
        return nullptr;
    auto found = registry.mEntries.find(inHandle);
    if (found == registry.mEntries.end() || found->second.mType != inType)
    {
        registry.mMutex.unlock_shared();
        return nullptr;
    }
    // Returns with the shared lock still held; the same thread must release it, and must not
    // register or unregister before that.
    return found->second.mObject;
}

void InProcessHandles::ReleaseObject()
{
    GetRegistry().mMutex.unlock_shared();
}

} // namespace Norvane::WrapperLib
