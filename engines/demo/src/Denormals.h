#pragma once

#if defined(__SSE__)
#include <xmmintrin.h>
#endif

namespace Norvane::DemoEngine {

// Flushes denormal operands and results to zero for the scope's lifetime, then restores the mode
// the caller had.
class ScopedFlushDenormals
{
public:
#if defined(__SSE__)
    ScopedFlushDenormals() : mSaved(_mm_getcsr()) { _mm_setcsr(mSaved | kFlushToZero | kDenormalsAreZero); }
    ~ScopedFlushDenormals() { _mm_setcsr(mSaved); }
#else
    ScopedFlushDenormals() = default;
#endif
    ScopedFlushDenormals(const ScopedFlushDenormals&) = delete;
    ScopedFlushDenormals& operator=(const ScopedFlushDenormals&) = delete;

private:
#if defined(__SSE__)
    static constexpr unsigned kFlushToZero = 0x8000;
    static constexpr unsigned kDenormalsAreZero = 0x0040;
    unsigned mSaved;
#endif
};

} // namespace Norvane::DemoEngine
