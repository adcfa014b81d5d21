/*
 * Replaces the global new and delete operators and three pthread lock functions with versions that
 * count, then do the real work. Every form of new goes through Allocate or AllocateAligned, which
 * report to Count; the lock functions report to CountLock. The probe classes hold no data: they
 * reset and arm the counters here, which are process-wide for Probe and per thread for the other
 * two. Two live probes of the same kind therefore disturb each other, while different kinds can be
 * used together.
 */
#include "AllocationHooks.h"

#include <atomic>
#include <cstdlib>
#include <new>

#include <dlfcn.h>
#include <pthread.h>

namespace {

std::atomic<bool> gArmed{false};
std::atomic<uint64_t> gCount{0};
std::atomic<std::size_t> gLargest{0};

// Being thread-local, these need no atomics, but a thread probe must be read and destroyed on the
// thread that made it.
thread_local bool tThreadArmed = false;
thread_local uint64_t tThreadCount = 0;
thread_local bool tLocksArmed = false;
thread_local uint64_t tLockCount = 0;

// The definition the replacements below stand in front of: the C library's, or a sanitizer
// runtime's interceptor in front of it. (The C library's "__pthread_*" compatibility names are no
// way to it in a sanitized build: the runtime intercepts them too and finds no real function.)
template <typename Function>
Function NextDefinition(const char* inName) noexcept
{
    void* found = dlsym(RTLD_NEXT, inName);
    // Without a next definition there is nothing to forward to, and a lock call that did nothing
    // would break its callers silently.
    if (!found)
        std::abort();
    return reinterpret_cast<Function>(found);
}

void CountLock() noexcept
{
    if (tLocksArmed)
        ++tLockCount;
}

// Runs inside every operator new, so it must not allocate: that would call it again without end.
void Count(std::size_t inSize) noexcept
{
    if (tThreadArmed)
        ++tThreadCount;
    if (gArmed.load(std::memory_order_relaxed))
    {
        gCount.fetch_add(1, std::memory_order_relaxed);
        std::size_t largest = gLargest.load(std::memory_order_relaxed);
        // A failed exchange reloads largest. With 64 against a stored 16, if another thread stores
        // 128 first, the exchange fails, largest becomes 128 and the loop ends with the greater
        // value kept.
        while (inSize > largest && !gLargest.compare_exchange_weak(largest, inSize))
        {
        }
    }
}

void* Allocate(std::size_t inSize) noexcept
{
    Count(inSize);
    // malloc(0) may return null, which the callers would take for a failed allocation.
    return std::malloc(inSize ? inSize : 1);
}

void* AllocateAligned(std::size_t inSize, std::align_val_t inAlignment) noexcept
{
    Count(inSize);
    const std::size_t alignment = static_cast<std::size_t>(inAlignment);
    // Rounds up to a multiple of the alignment, as C11 asks for aligned_alloc: 100 bytes at 64
    // become 163 / 64 * 64 = 128. Zero stays zero and is replaced by one full alignment below.
    // Count has already seen the size asked for, not the rounded one.
    const std::size_t size = (inSize + alignment - 1) / alignment * alignment;
    return std::aligned_alloc(alignment, size ? size : alignment);
}

} // namespace

namespace TestAllocations {

Probe::Probe()
{
    gCount = 0;
    gLargest = 0;
    // Armed last, so that no allocation is counted and then wiped by the resets.
    gArmed = true;
}

Probe::~Probe()
{
    gArmed = false;
}

uint64_t Probe::Count() const
{
    return gCount.load();
}

std::size_t Probe::Largest() const
{
    return gLargest.load();
}

ThreadProbe::ThreadProbe()
{
    tThreadCount = 0;
    tThreadArmed = true;
}

ThreadProbe::~ThreadProbe()
{
    tThreadArmed = false;
}

uint64_t ThreadProbe::Count() const
{
    return tThreadCount;
}

ThreadLockProbe::ThreadLockProbe()
{
    tLockCount = 0;
    tLocksArmed = true;
}

ThreadLockProbe::~ThreadLockProbe()
{
    tLocksArmed = false;
}

uint64_t ThreadLockProbe::Count() const
{
    return tLockCount;
}

} // namespace TestAllocations

void* operator new(std::size_t inSize)
{
    if (void* p = Allocate(inSize))
        return p;
    throw std::bad_alloc();
}

void* operator new[](std::size_t inSize)
{
    if (void* p = Allocate(inSize))
        return p;
    throw std::bad_alloc();
}

void* operator new(std::size_t inSize, const std::nothrow_t&) noexcept { return Allocate(inSize); }
void* operator new[](std::size_t inSize, const std::nothrow_t&) noexcept { return Allocate(inSize); }
// free takes memory from malloc and from aligned_alloc alike, so all the delete forms can share
// it.
void operator delete(void* inPointer) noexcept { std::free(inPointer); }
void operator delete[](void* inPointer) noexcept { std::free(inPointer); }
void operator delete(void* inPointer, std::size_t) noexcept { std::free(inPointer); }
void operator delete[](void* inPointer, std::size_t) noexcept { std::free(inPointer); }
void operator delete(void* inPointer, const std::nothrow_t&) noexcept { std::free(inPointer); }
void operator delete[](void* inPointer, const std::nothrow_t&) noexcept { std::free(inPointer); }

// Over-aligned objects.
void* operator new(std::size_t inSize, std::align_val_t inAlignment)
{
    if (void* p = AllocateAligned(inSize, inAlignment))
        return p;
    throw std::bad_alloc();
}

void* operator new[](std::size_t inSize, std::align_val_t inAlignment)
{
    if (void* p = AllocateAligned(inSize, inAlignment))
        return p;
    throw std::bad_alloc();
}

void operator delete(void* inPointer, std::align_val_t) noexcept { std::free(inPointer); }
void operator delete[](void* inPointer, std::align_val_t) noexcept { std::free(inPointer); }
void operator delete(void* inPointer, std::size_t, std::align_val_t) noexcept { std::free(inPointer); }
void operator delete[](void* inPointer, std::size_t, std::align_val_t) noexcept { std::free(inPointer); }

// The blocking lock calls, counted for a ThreadLockProbe.
extern "C" int pthread_mutex_lock(pthread_mutex_t* inMutex) noexcept
{
    // Looked up on the first call and kept, so later locks do not pay for dlsym.
    static const auto sNext = NextDefinition<int (*)(pthread_mutex_t*)>("pthread_mutex_lock");
    // Counted before the wait, so a lock counts whether or not it was contended.
    CountLock();
    return sNext(inMutex);
}

extern "C" int pthread_rwlock_rdlock(pthread_rwlock_t* inLock) noexcept
{
    static const auto sNext = NextDefinition<int (*)(pthread_rwlock_t*)>("pthread_rwlock_rdlock");
    CountLock();
    return sNext(inLock);
}

extern "C" int pthread_rwlock_wrlock(pthread_rwlock_t* inLock) noexcept
{
    static const auto sNext = NextDefinition<int (*)(pthread_rwlock_t*)>("pthread_rwlock_wrlock");
    CountLock();
    return sNext(inLock);
}
