#pragma once

// Four-wide single-precision helpers for the curves' buffer forms: polynomial approximations of
// exp and ln (Cephes-style range reduction and coefficients), no library calls.

#if defined(__SSE2__)
#include <emmintrin.h>
#define NORVANE_MAPPING_SIMD 1

namespace Norvane {
namespace MappingTools {
namespace vecmath {

using V4 = __m128;

inline V4 Set(float inValue) { return _mm_set1_ps(inValue); }
inline V4 Load(const float* inPtr) { return _mm_loadu_ps(inPtr); }
inline void Store(float* outPtr, V4 inValue) { _mm_storeu_ps(outPtr, inValue); }
// Per lane: inMask ? inA : inB.
inline V4 Select(V4 inMask, V4 inA, V4 inB) { return _mm_or_ps(_mm_and_ps(inMask, inA), _mm_andnot_ps(inMask, inB)); }

// e^x; the argument is clamped to [-88.37626, 88.37626].
inline V4 Exp(V4 inX)
{
    V4 x = _mm_min_ps(_mm_max_ps(inX, Set(-88.3762626647949f)), Set(88.3762626647949f));

    // n = round(x / ln 2), x = x - n ln 2 (in two steps for accuracy).
    V4 fx = _mm_add_ps(_mm_mul_ps(x, Set(1.44269504088896341f)), Set(0.5f));
    __m128i n = _mm_cvttps_epi32(fx);
    V4 tn = _mm_cvtepi32_ps(n);
    tn = _mm_sub_ps(tn, _mm_and_ps(_mm_cmpgt_ps(tn, fx), Set(1.f))); // floor
    n = _mm_cvttps_epi32(tn);
    x = _mm_sub_ps(x, _mm_mul_ps(tn, Set(0.693359375f)));
    x = _mm_sub_ps(x, _mm_mul_ps(tn, Set(-2.12194440e-4f)));

    const V4 z = _mm_mul_ps(x, x);
    V4 y = Set(1.9875691500E-4f);
    y = _mm_add_ps(_mm_mul_ps(y, x), Set(1.3981999507E-3f));
    y = _mm_add_ps(_mm_mul_ps(y, x), Set(8.3334519073E-3f));
    y = _mm_add_ps(_mm_mul_ps(y, x), Set(4.1665795894E-2f));
    y = _mm_add_ps(_mm_mul_ps(y, x), Set(1.6666665459E-1f));
    y = _mm_add_ps(_mm_mul_ps(y, x), Set(5.0000001201E-1f));
    y = _mm_add_ps(_mm_mul_ps(y, z), _mm_add_ps(x, Set(1.f)));

    // Multiply by 2^n, in two halves so that n = 128 stays representable.
    const __m128i half = _mm_srai_epi32(n, 1);
    const __m128i rest = _mm_sub_epi32(n, half);
    const __m128i bias = _mm_set1_epi32(127);
    const V4 s1 = _mm_castsi128_ps(_mm_slli_epi32(_mm_add_epi32(half, bias), 23));
    const V4 s2 = _mm_castsi128_ps(_mm_slli_epi32(_mm_add_epi32(rest, bias), 23));
    return _mm_mul_ps(_mm_mul_ps(y, s1), s2);
}

// Natural logarithm; a value at or below zero (or NaN) gives NaN.
inline V4 Log(V4 inX)
{
    const V4 invalid = _mm_cmpnle_ps(inX, _mm_setzero_ps()); // false for x <= 0 and NaN
    V4 x = _mm_max_ps(inX, _mm_castsi128_ps(_mm_set1_epi32(0x00800000))); // smallest normal

    __m128i bits = _mm_castps_si128(x);
    __m128i e = _mm_sub_epi32(_mm_srli_epi32(bits, 23), _mm_set1_epi32(126));
    // Mantissa in [0.5, 1).
    x = _mm_castsi128_ps(_mm_or_si128(_mm_and_si128(bits, _mm_set1_epi32(0x007fffff)), _mm_set1_epi32(0x3f000000)));
    V4 fe = _mm_cvtepi32_ps(e);

    const V4 small = _mm_cmplt_ps(x, Set(0.707106781186547524f));
    fe = _mm_sub_ps(fe, _mm_and_ps(small, Set(1.f)));
    x = _mm_sub_ps(_mm_add_ps(x, _mm_and_ps(small, x)), Set(1.f));

    const V4 z = _mm_mul_ps(x, x);
    V4 y = Set(7.0376836292E-2f);
    y = _mm_add_ps(_mm_mul_ps(y, x), Set(-1.1514610310E-1f));
    y = _mm_add_ps(_mm_mul_ps(y, x), Set(1.1676998740E-1f));
    y = _mm_add_ps(_mm_mul_ps(y, x), Set(-1.2420140846E-1f));
    y = _mm_add_ps(_mm_mul_ps(y, x), Set(1.4249322787E-1f));
    y = _mm_add_ps(_mm_mul_ps(y, x), Set(-1.6668057665E-1f));
    y = _mm_add_ps(_mm_mul_ps(y, x), Set(2.0000714765E-1f));
    y = _mm_add_ps(_mm_mul_ps(y, x), Set(-2.4999993993E-1f));
    y = _mm_add_ps(_mm_mul_ps(y, x), Set(3.3333331174E-1f));
    y = _mm_mul_ps(_mm_mul_ps(y, x), z);
    y = _mm_add_ps(y, _mm_mul_ps(fe, Set(-2.12194440e-4f)));
    y = _mm_sub_ps(y, _mm_mul_ps(z, Set(0.5f)));
    x = _mm_add_ps(x, y);
    x = _mm_add_ps(x, _mm_mul_ps(fe, Set(0.693359375f)));

    // +inf stays +inf.
    const V4 inf = Set(__builtin_huge_valf());
    x = Select(_mm_cmpeq_ps(inX, inf), inf, x);
    return Select(invalid, x, Set(__builtin_nanf("")));
}

// inBase^inPower for a base >= 0; a zero base gives 0, a negative base NaN.
inline V4 Pow(V4 inBase, V4 inPower)
{
    const V4 r = Exp(_mm_mul_ps(inPower, Log(inBase)));
    return _mm_andnot_ps(_mm_cmpeq_ps(inBase, _mm_setzero_ps()), r);
}

} // namespace vecmath
} // namespace MappingTools
} // namespace Norvane

#endif
