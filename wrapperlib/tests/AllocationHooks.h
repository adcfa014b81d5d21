#pragma once

#include <cstddef>
#include <cstdint>

// The test binary replaces the global operator new (AllocationHooks.cpp) so that tests can see
// what a piece of code allocates: the number of allocations and the largest one while a probe is
// armed, on every thread.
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

} // namespace TestAllocations
