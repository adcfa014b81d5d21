/*
 * Switches denormal flushing through the calling thread's floating-point control register. Each
 * platform supplies a bit mask and a read and write pair, and the functions built on them alter
 * only the masked bits of a freshly read value. On other targets the mask is 0, so nothing changes
 * and the query answers false.
 */
#include "NorvaneProcessor/DenormalGuard.h"

#if defined(__SSE__) || defined(__x86_64__)
#include <xmmintrin.h>
#endif

namespace Norvane::WrapperLib {

namespace {

#if defined(__SSE__) || defined(__x86_64__)
// MXCSR: flush-to-zero (bit 15) and denormals-are-zero (bit 6).
constexpr uint64_t kDenormalBits = 0x8000u | 0x0040u;

uint64_t ReadControl()
{
    return _mm_getcsr();
}

void WriteControl(uint64_t inValue)
{
    _mm_setcsr(static_cast<unsigned int>(inValue));
}
#elif defined(__aarch64__)
// FPCR: flush-to-zero (bit 24) covers operands and results.
constexpr uint64_t kDenormalBits = uint64_t{1} << 24;

uint64_t ReadControl()
{
    uint64_t value;
    __asm__ __volatile__("mrs %0, fpcr" : "=r"(value));
    return value;
}

void WriteControl(uint64_t inValue)
{
    __asm__ __volatile__("msr fpcr, %0" : : "r"(inValue));
}
#else
constexpr uint64_t kDenormalBits = 0;

uint64_t ReadControl()
{
    return 0;
}

void WriteControl(uint64_t)
{
}
#endif

} // namespace

bool IsFlushingDenormals()
{
    return kDenormalBits != 0 && (ReadControl() & kDenormalBits) == kDenormalBits;
}

void SetFlushDenormals(bool inFlush)
{
    const uint64_t control = ReadControl();
    WriteControl(inFlush ? (control | kDenormalBits) : (control & ~kDenormalBits));
}

ScopedFlushDenormals::ScopedFlushDenormals() : mSavedMode(ReadControl() & kDenormalBits)
{
    WriteControl(ReadControl() | kDenormalBits);
}

ScopedFlushDenormals::~ScopedFlushDenormals()
{
    // Reads the register again so that other bits changed during the scope survive. On x86, a
    // saved 0x0040 turns 0x8040 back into 0x0040.
    WriteControl((ReadControl() & ~kDenormalBits) | mSavedMode);
}

} // namespace Norvane::WrapperLib
