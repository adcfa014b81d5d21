// Replaces the global operator new of the test binary so that the tests can count the allocations
// made by an engine library during its process calls (the library's calls resolve to these).
#include "EngineHost.h"

#include <atomic>
#include <cstdlib>
#include <new>

namespace {
std::atomic<bool> gCounting{false};
std::atomic<uint64_t> gAllocations{0};

void* Allocate(std::size_t inSize)
{
    if (gCounting.load(std::memory_order_relaxed))
        gAllocations.fetch_add(1, std::memory_order_relaxed);
    return std::malloc(inSize == 0 ? 1 : inSize);
}
} // namespace

namespace EngineTests {

void StartCountingAllocations()
{
    gAllocations.store(0);
    gCounting.store(true);
}

uint64_t StopCountingAllocations()
{
    gCounting.store(false);
    return gAllocations.load();
}

} // namespace EngineTests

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
void operator delete(void* inPointer) noexcept { std::free(inPointer); }
void operator delete[](void* inPointer) noexcept { std::free(inPointer); }
void operator delete(void* inPointer, std::size_t) noexcept { std::free(inPointer); }
void operator delete[](void* inPointer, std::size_t) noexcept { std::free(inPointer); }
void operator delete(void* inPointer, const std::nothrow_t&) noexcept { std::free(inPointer); }
void operator delete[](void* inPointer, const std::nothrow_t&) noexcept { std::free(inPointer); }
