#pragma once

#include <cstddef>
#include <cstdint>

// The test binary replaces the global operator new (AllocationHooks.cpp) so that tests can see
// what a piece of code allocates: the number of allocations and the largest one while a probe is
// armed, on every thread, or the allocations of one thread.
namespace TestAllocations {

class Probe
{
public:
    Probe();
    ~Probe();
    Probe(const Probe&) = delete;
    Probe& operator=(const Probe&) = delete;

    uint64_t Count() const;
    std::size_t Largest() const;
};

// Counts the allocations of the thread that made it, while it lives: for code that must not
// allocate on its thread whatever other threads do meanwhile.
class ThreadProbe
{
public:
    ThreadProbe();
    ~ThreadProbe();
    ThreadProbe(const ThreadProbe&) = delete;
    ThreadProbe& operator=(const ThreadProbe&) = delete;

    uint64_t Count() const;
};

} // namespace TestAllocations
