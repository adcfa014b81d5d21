#pragma once

#include <cstdint>

// Counts the allocations of the calling thread between Arm and Disarm (the test binary's global
// operator new, in SampleRecordsTests.cpp, does the counting).
namespace AllocationCounter {

void Arm();
uint64_t Disarm();

} // namespace AllocationCounter
