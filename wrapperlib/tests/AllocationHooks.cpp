#include "AllocationHooks.h"

#include <atomic>
#include <cstdlib>
#include <new>

namespace {

std::atomic<bool> gArmed{false};
std::atomic<uint64_t> gCount{0};
std::atomic<std::size_t> gLargest{0};

void* Allocate(std::size_t inSize) noexcept
{
    if (gArmed.load(std::memory_order_relaxed))
    {
        gCount.fetch_add(1, std::memory_order_relaxed);
        std::size_t largest = gLargest.load(std::memory_order_relaxed);
        while (inSize > largest && !gLargest.compare_exchange_weak(largest, inSize))
        {
        }
    }
    return std::malloc(inSize ? inSize : 1);
}

} // namespace

namespace TestAllocations {

Probe::Probe()
{
    gCount = 0;
    gLargest = 0;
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
void operator delete(void* inPointer) noexcept { std::free(inPointer); }
void operator delete[](void* inPointer) noexcept { std::free(inPointer); }
void operator delete(void* inPointer, std::size_t) noexcept { std::free(inPointer); }
void operator delete[](void* inPointer, std::size_t) noexcept { std::free(inPointer); }
void operator delete(void* inPointer, const std::nothrow_t&) noexcept { std::free(inPointer); }
void operator delete[](void* inPointer, const std::nothrow_t&) noexcept { std::free(inPointer); }
