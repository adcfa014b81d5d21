#pragma once

#include <cstdint>

namespace Norvane::WrapperLib {

// Whether the calling thread's floating-point unit flushes denormal results to zero and reads
// denormal operands as zero (both modes on).
bool IsFlushingDenormals();
// Turns both modes on or off for the calling thread, leaving every other control and status bit.
void SetFlushDenormals(bool inFlush);

// Flushes denormals to zero on the calling thread for its lifetime, then puts back exactly the
// denormal mode it found (also when the scope is left by an exception). Allocates nothing.
class ScopedFlushDenormals
{
public:
    ScopedFlushDenormals();
    ~ScopedFlushDenormals();

    ScopedFlushDenormals(const ScopedFlushDenormals&) = delete;
    ScopedFlushDenormals& operator=(const ScopedFlushDenormals&) = delete;

private:
    uint64_t mSavedMode;
};

} // namespace Norvane::WrapperLib
