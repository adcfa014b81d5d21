/*
 * Evaluates a family of one-parameter-set curves, each with a forward form, an inverse form and an
 * in-place buffer form. Buffer calls go through one of two helpers: MapEach runs the curve's own
 * Map on each value, while MapGroups runs a four-lane version of the formula and leaves the
 * remainder to Map. A curve with a lane version therefore has its formula written twice, and a
 * change to one must be carried into the other and into InverseMap. The methods are const and
 * write only to the caller's buffer. Parameters are used as given, so divisors such as a centre or
 * a knee must already be in range.
 */
#include "math/mapping/PotardMappings.h"

#include "math/mapping/VectorMath.h"

#include "CException.h"

#include <cmath>

namespace Norvane {
namespace MappingTools {

namespace {

// Applies Map to every value.
void MapEach(const IPotardMapping& inCurve, float* ioValues, unsigned inCount)
{
    // A null buffer is ignored whatever the count; a zero count leaves the loop below unrun.
    if (ioValues == nullptr)
        return;
    for (unsigned i = 0; i < inCount; ++i)
        ioValues[i] = inCurve.Map(ioValues[i]);
}

// Maps whole groups of four with inVector; values past the last whole group go through Map.
template <typename VectorFn>
void MapGroups(const IPotardMapping& inCurve, float* ioValues, unsigned inCount, VectorFn inVector)
{
    if (ioValues == nullptr)
        return;
    unsigned i = 0;
#if defined(NORVANE_MAPPING_SIMD)
    // Load and Store accept unaligned addresses, so the buffer may start at any float. With 6
    // values, this loop takes 0 to 3 and the loop below takes 4 and 5.
    for (; i + 4 <= inCount; i += 4)
        vecmath::Store(ioValues + i, inVector(vecmath::Load(ioValues + i)));
#else
    (void)inVector;
#endif
    // Without SIMD, i is still 0 here and this loop does the whole buffer. With it, the tail uses
    // the standard library while the groups use vecmath's approximations, so equal inputs can
    // differ slightly by position.
    for (; i < inCount; ++i)
        ioValues[i] = inCurve.Map(ioValues[i]);
}

#if defined(NORVANE_MAPPING_SIMD)
using vecmath::Set;
using vecmath::V4;
#endif

} // namespace

// ---------------------------------------------------------------- reverse

float ReversePotardMapping::Map(float inX) const
{
    return 1.f - inX;
}

// Reversal undoes itself, so this is the same formula as Map: 0.2 becomes 0.8 and 0.8 becomes 0.2.
float ReversePotardMapping::InverseMap(float inY) const
{
    return 1.f - inY;
}

void ReversePotardMapping::MapBuffer(float* ioValues, unsigned inCount) const
{
#if defined(NORVANE_MAPPING_SIMD)
    MapGroups(*this, ioValues, inCount, [](V4 x) { return _mm_sub_ps(Set(1.f), x); });
#else
    MapEach(*this, ioValues, inCount);
#endif
}

// ---------------------------------------------------------------- exponential

ExponentialPotardMapping::ExponentialPotardMapping(float inK)
    : mK(inK)
    , mC(1.f / (std::exp(inK) - 1.f))
{
}

// Takes the scale as given instead of deriving it. Map(1) is 1 only if inC equals 1 / (e^inK - 1);
// both must be nonzero, since InverseMap divides by them.
ExponentialPotardMapping::ExponentialPotardMapping(float inK, float inC)
    : mK(inK)
    , mC(inC)
{
}

// Subtracting 1 pins Map(0) to 0 and mC scales the end to 1. With k = 3, mC is about 0.0524 and
// 0.5 gives (4.4817 - 1) * 0.0524, about 0.182.
float ExponentialPotardMapping::Map(float inX) const
{
    return (std::exp(mK * inX) - 1.f) * mC;
}

// Undoes Map from the outside in: the scale, the offset, the exponential, then k. With k = 3,
// 0.182 leads to ln(4.48) / 3, about 0.5.
float ExponentialPotardMapping::InverseMap(float inY) const
{
    return std::log(inY / mC + 1.f) / mK;
}

void ExponentialPotardMapping::MapBuffer(float* ioValues, unsigned inCount) const
{
#if defined(NORVANE_MAPPING_SIMD)
    const V4 k = Set(mK);
    const V4 c = Set(mC);
    MapGroups(*this, ioValues, inCount,
              [&](V4 x) { return _mm_mul_ps(_mm_sub_ps(vecmath::Exp(_mm_mul_ps(k, x)), Set(1.f)), c); });
#else
    MapEach(*this, ioValues, inCount);
#endif
}

// ---------------------------------------------------------------- bipolar exponential

BipolarExpPotardMapping::BipolarExpPotardMapping(float inK)
    : ExponentialPotardMapping(inK)
{
}

// Each half runs the exponential on its distance from the centre, doubled to span 0 to 1. With k =
// 3, 0.75 gives 0.5 * (1 + 0.182) = 0.591 and its mirror 0.25 gives 0.5 * (1 - 0.182) = 0.409.
// Exactly 0.5 takes the lower branch, where the exponential term is 0.
float BipolarExpPotardMapping::Map(float inX) const
{
    if (inX > 0.5f)
        return 0.5f * ((std::exp((2.f * inX - 1.f) * mK) - 1.f) * mC + 1.f);
    return 0.5f * (1.f - (std::exp((1.f - 2.f * inX) * mK) - 1.f) * mC);
}

// The halves can be told apart by inY because Map keeps each side of 0.5 on its own side.
float BipolarExpPotardMapping::InverseMap(float inY) const
{
    if (inY > 0.5f)
        return 0.5f * (std::log((2.f * inY - 1.f) / mC + 1.f) / mK + 1.f);
    return 0.5f * (1.f - std::log((1.f - 2.f * inY) / mC + 1.f) / mK);
}

void BipolarExpPotardMapping::MapBuffer(float* ioValues, unsigned inCount) const
{
#if defined(NORVANE_MAPPING_SIMD)
    const V4 k = Set(mK);
    const V4 c = Set(mC);
    MapGroups(*this, ioValues, inCount, [&](V4 x) {
        const V4 upper = _mm_cmpgt_ps(x, Set(0.5f));
        const V4 u = _mm_sub_ps(_mm_mul_ps(Set(2.f), x), Set(1.f)); // 2x - 1
        // Each lane gets its distance from the centre, 2x - 1 above and 1 - 2x below, so a single
        // Exp serves both halves. The mask is reused at the end to pick the matching result.
        const V4 arg = vecmath::Select(upper, u, _mm_sub_ps(_mm_setzero_ps(), u));
        const V4 e = _mm_mul_ps(_mm_sub_ps(vecmath::Exp(_mm_mul_ps(arg, k)), Set(1.f)), c);
        const V4 up = _mm_mul_ps(Set(0.5f), _mm_add_ps(e, Set(1.f)));
        const V4 down = _mm_mul_ps(Set(0.5f), _mm_sub_ps(Set(1.f), e));
        return vecmath::Select(upper, up, down);
    });
#else
    MapEach(*this, ioValues, inCount);
#endif
}

// ---------------------------------------------------------------- polynomial

PolynomialPotardMapping::PolynomialPotardMapping(float inPower)
    : mPower(inPower)
{
}

float PolynomialPotardMapping::Map(float inX) const
{
    return std::pow(inX, mPower);
}

// The reciprocal power undoes the power for x of 0 or more; mPower must not be 0.
float PolynomialPotardMapping::InverseMap(float inY) const
{
    return std::pow(inY, 1.f / mPower);
}

void PolynomialPotardMapping::MapBuffer(float* ioValues, unsigned inCount) const
{
#if defined(NORVANE_MAPPING_SIMD)
    const V4 p = Set(mPower);
    MapGroups(*this, ioValues, inCount, [&](V4 x) { return vecmath::Pow(x, p); });
#else
    MapEach(*this, ioValues, inCount);
#endif
}

// ---------------------------------------------------------------- inverted polynomial

InvPolynomialPotardMapping::InvPolynomialPotardMapping(float inPower)
    : mPower(inPower)
{
}

float InvPolynomialPotardMapping::Map(float inX) const
{
    return 1.f - std::pow(1.f - inX, mPower);
}

float InvPolynomialPotardMapping::InverseMap(float inY) const
{
    return 1.f - std::pow(1.f - inY, 1.f / mPower);
}

void InvPolynomialPotardMapping::MapBuffer(float* ioValues, unsigned inCount) const
{
#if defined(NORVANE_MAPPING_SIMD)
    const V4 p = Set(mPower);
    const V4 one = Set(1.f);
    MapGroups(*this, ioValues, inCount,
              [&](V4 x) { return _mm_sub_ps(one, vecmath::Pow(_mm_sub_ps(one, x), p)); });
#else
    MapEach(*this, ioValues, inCount);
#endif
}

// ---------------------------------------------------------------- bipolar power with a movable centre

BipolarVariableCenterInvPowPotardMapping::BipolarVariableCenterInvPowPotardMapping(float inPower, float inCenter)
    : InvPolynomialPotardMapping(inPower)
    , mCenter(inCenter)
{
}

namespace {

// Rescales the side of the centre that holds inX to 0..1, bends it, then scales it back. With
// power 2 and centre 0.3, 0.15 gives 0.5^2 * 0.3 = 0.075, and 0.65 gives (1 - 0.5^2) * 0.7 + 0.3 =
// 0.825. Both sides divide by their width, so inCenter must lie strictly between 0 and 1.
inline float CenteredPow(float inX, float inPower, float inCenter)
{
    if (inX > inCenter)
        return (1.f - std::pow(1.f - (inX - inCenter) / (1.f - inCenter), inPower)) * (1.f - inCenter) + inCenter;
    return std::pow(inX / inCenter, inPower) * inCenter;
}

} // namespace

float BipolarVariableCenterInvPowPotardMapping::Map(float inX) const
{
    return CenteredPow(inX, mPower, mCenter);
}

// The same helper serves as the inverse with the reciprocal power, because each side of the centre
// maps onto itself. With power 2 and centre 0.3, 0.825 becomes (1 - sqrt(0.25)) * 0.7 + 0.3 =
// 0.65.
float BipolarVariableCenterInvPowPotardMapping::InverseMap(float inY) const
{
    return CenteredPow(inY, 1.f / mPower, mCenter);
}

void BipolarVariableCenterInvPowPotardMapping::MapBuffer(float* ioValues, unsigned inCount) const
{
#if defined(NORVANE_MAPPING_SIMD)
    const V4 p = Set(mPower);
    const V4 c = Set(mCenter);
    const V4 oneMinusC = Set(1.f - mCenter);
    const V4 one = Set(1.f);
    MapGroups(*this, ioValues, inCount, [&](V4 x) {
        const V4 upper = _mm_cmpgt_ps(x, c);
        // Both sides raise to the same power: one Pow on the base of each lane's side.
        const V4 upperBase = _mm_sub_ps(one, _mm_div_ps(_mm_sub_ps(x, c), oneMinusC));
        // Both bases are computed in every lane, but the one for the wrong side is dropped before
        // Pow sees it.
        const V4 lowerBase = _mm_div_ps(x, c);
        const V4 power = vecmath::Pow(vecmath::Select(upper, upperBase, lowerBase), p);
        const V4 up = _mm_add_ps(_mm_mul_ps(_mm_sub_ps(one, power), oneMinusC), c);
        const V4 down = _mm_mul_ps(power, c);
        return vecmath::Select(upper, up, down);
    });
#else
    MapEach(*this, ioValues, inCount);
#endif
}

// ---------------------------------------------------------------- bipolar polynomial

BipolarPolynomialPotardMapping::BipolarPolynomialPotardMapping(float inPower)
    : mPower(inPower)
{
}

float BipolarPolynomialPotardMapping::Map(float inX) const
{
    const float u = 2.f * inX - 1.f;
    // With an even integer part the power loses the sign of u: put it back.
    const bool evenPower = std::fmod(std::trunc(mPower), 2.f) == 0.f;
    // With power 2, x = 0.25 gives u = -0.5 and a square of 0.25; the sign turns that into 0.5 -
    // 0.125 = 0.375. With power 3 the cube is already negative, so s stays 1.
    const float s = (evenPower && std::signbit(u)) ? -1.f : 1.f;
    return 0.5f * std::pow(u, mPower) * s + 0.5f;
}

// Works on the distance from the centre, so pow gets no negative base on either side. With power
// 2, 0.375 gives 0.5 - sqrt(0.25) / 2 = 0.25.
float BipolarPolynomialPotardMapping::InverseMap(float inY) const
{
    if (inY > 0.5f)
        return (std::pow(2.f * inY - 1.f, 1.f / mPower) + 1.f) / 2.f;
    return 0.5f - std::pow(1.f - 2.f * inY, 1.f / mPower) / 2.f;
}

void BipolarPolynomialPotardMapping::MapBuffer(float* ioValues, unsigned inCount) const
{
    MapEach(*this, ioValues, inCount);
}

// ---------------------------------------------------------------- piecewise linear

PiecewiseLinearPotardMapping::PiecewiseLinearPotardMapping(float inKnee)
    : mKnee(inKnee)
{
}

float PiecewiseLinearPotardMapping::Map(float inX) const
{
    if (inX >= 0.75f)
        return (inX - 0.75f) * 4.f * (1.f - mKnee) + mKnee;
    return inX * (4.f / 3.f) * mKnee;
}

float PiecewiseLinearPotardMapping::InverseMap(float inY) const
{
    float x;
    // Picks the segment by the knee, the height at which the two meet. The knee must differ from
    // 1, or the upper segment has no height to divide by.
    if (inY >= mKnee)
        x = (inY - mKnee) / (1.f - mKnee) * 0.25f + 0.75f;
    else
        x = inY / mKnee * 0.75f;
    if (x < 0.f)
        return 0.f;
    return x > 1.f ? 1.f : x;
}

void PiecewiseLinearPotardMapping::MapBuffer(float* ioValues, unsigned inCount) const
{
    MapEach(*this, ioValues, inCount);
}

// ---------------------------------------------------------------- inverse

float InversePotardMapping::Map(float inX) const
{
    return (1.f / ((mInvA - mInvB) * inX + mInvB) - mA) / (mB - mA);
}

// Solves Map's equation for x: undoes the scaling by mB - mA, takes the reciprocal, then undoes
// the blend between mInvB and mInvA. Both differences must be nonzero.
float InversePotardMapping::InverseMap(float inY) const
{
    return (1.f / ((mB - mA) * inY + mA) - mInvB) / (mInvA - mInvB);
}

void InversePotardMapping::MapBuffer(float* ioValues, unsigned inCount) const
{
    MapEach(*this, ioValues, inCount);
}

// ---------------------------------------------------------------- harmonic

HarmonicMapping::HarmonicMapping(float inRatio)
    : mRatio(inRatio)
{
}

// Points equally far from the centre give reciprocal results. With a ratio of 4, 0.25 gives 1 /
// 2.5 = 0.4 and 0.75 gives 0.5 * 3 + 1 = 2.5.
float HarmonicMapping::Map(float inX) const
{
    if (inX < 0.5f)
        return 1.f / (2.f * inX * (1.f - mRatio) + mRatio);
    if (inX == 0.5f)
        return 1.f;
    return (2.f * inX - 1.f) * (mRatio - 1.f) + 1.f;
}

// Choosing the half by comparing with 1 relies on a ratio above 1, for which the lower half of the
// travel lies below 1. A ratio of 1 would make the divisors zero.
float HarmonicMapping::InverseMap(float inY) const
{
    if (inY < 1.f)
        return 0.5f / (1.f - mRatio) * (1.f / inY - mRatio);
    if (inY == 1.f)
        return 0.5f;
    return 0.5f / (mRatio - 1.f) * (inY - 1.f) + 0.5f;
}

void HarmonicMapping::MapBuffer(float* ioValues, unsigned inCount) const
{
#if defined(NORVANE_MAPPING_SIMD)
    const V4 h = Set(mRatio);
    const V4 one = Set(1.f);
    const V4 half = Set(0.5f);
    MapGroups(*this, ioValues, inCount, [&](V4 x) {
        const V4 twoX = _mm_add_ps(x, x);
        const V4 low = _mm_div_ps(one, _mm_add_ps(_mm_mul_ps(twoX, _mm_sub_ps(one, h)), h));
        const V4 high = _mm_add_ps(_mm_mul_ps(_mm_sub_ps(twoX, one), _mm_sub_ps(h, one)), one);
        const V4 r = vecmath::Select(_mm_cmplt_ps(x, half), low, high);
        // The centre is overwritten last, so a lane holding exactly 0.5 yields exactly 1, as in
        // Map.
        return vecmath::Select(_mm_cmpeq_ps(x, half), one, r);
    });
#else
    MapEach(*this, ioValues, inCount);
#endif
}

// ---------------------------------------------------------------- semitones to frequency

SemiToneToFreqMapping::SemiToneToFreqMapping(float inBaseFrequency, float inNoteCount)
    : mF0(inBaseFrequency)
    , mSemitones(inNoteCount - 1.f)
    , mOneTwelfth(1.f / 12.f)
    , mInvF0(1.f / inBaseFrequency)
    , mInvSemitones(1.f / (inNoteCount - 1.f))
{
}

// The count includes both end notes, so 13 notes span 12 semitones. From 440 Hz, 1 gives 880 and
// 0.5 gives about 622.25. InverseMap needs a nonzero base and a count other than 1 for its stored
// reciprocals.
float SemiToneToFreqMapping::Map(float inX) const
{
    return mF0 * std::pow(2.f, inX * mSemitones * mOneTwelfth);
}

float SemiToneToFreqMapping::InverseMap(float inY) const
{
    return 12.f * std::log2(inY * mInvF0) * mInvSemitones;
}

void SemiToneToFreqMapping::MapBuffer(float* ioValues, unsigned inCount) const
{
    MapEach(*this, ioValues, inCount);
}

// ---------------------------------------------------------------- time tables

namespace {

// Holds one point more than the 20 steps passed by the callers; the two must change together.
// Equal neighbours would give TableInverseMap a zero divisor.
constexpr float kEnveloppeTable[21] = {
    0.f,          0.00027507564f, 0.0010502888f, 0.0021755984f, 0.0035509765f, 0.005501513f, 0.008077221f,
    0.01192828f,  0.017554827f,   0.025682062f,  0.037835404f,  0.049538624f,  0.07797144f,  0.09225037f,
    0.1501913f,   0.19727924f,    0.29808196f,   0.37982947f,   0.5333717f,    0.6857886f,   1.f};

constexpr float kMixerTable[10] = {0.f,         0.0014065391f, 0.0041949414f, 0.008587291f, 0.019222703f,
                                   0.03842073f, 0.09179519f,   0.28584823f,   0.55262184f,  1.f};

// inTable has inSteps + 1 strictly increasing points from 0 to 1.
float TableMap(const float* inTable, int inSteps, float inX)
{
    if (inX >= 1.f)
        return 1.f;
    // Written as a negated comparison so that NaN also lands here, before the conversion to int.
    if (!(inX >= 0.f))
        return 0.f;
    const float scaled = inX * static_cast<float>(inSteps);
    int i = static_cast<int>(scaled);
    // Keeps i + 1 within the table even if the product rounds up to inSteps.
    if (i > inSteps - 1)
        i = inSteps - 1;
    // The fraction blends the two neighbouring points. For 9 steps, 0.5 scales to 4.5 and gives
    // the mean of points 4 and 5.
    const float f = scaled - static_cast<float>(i);
    return (1.f - f) * inTable[i] + f * inTable[i + 1];
}

float TableInverseMap(const float* inTable, int inSteps, float inY)
{
    if (inY >= 1.f)
        return 1.f;
    if (!(inY >= 0.f))
        return 0.f;
    // Finds the first segment whose upper point reaches inY, stopping at the last one. The
    // position inside it is then added to its index, so halfway through segment 4 of 9 gives 4.5 /
    // 9 = 0.5.
    int i = 0;
    while (i < inSteps - 1 && inY > inTable[i + 1])
        ++i;
    return (static_cast<float>(i) + (inY - inTable[i]) / (inTable[i + 1] - inTable[i])) / static_cast<float>(inSteps);
}

} // namespace

float EnveloppeTimeMapping::Map(float inX) const
{
    return TableMap(kEnveloppeTable, 20, inX);
}

float EnveloppeTimeMapping::InverseMap(float inY) const
{
    return TableInverseMap(kEnveloppeTable, 20, inY);
}

void EnveloppeTimeMapping::MapBuffer(float* ioValues, unsigned inCount) const
{
    MapEach(*this, ioValues, inCount);
}

float MixerTimeMapping::Map(float inX) const
{
    return TableMap(kMixerTable, 9, inX);
}

float MixerTimeMapping::InverseMap(float inY) const
{
    return TableInverseMap(kMixerTable, 9, inY);
}

void MixerTimeMapping::MapBuffer(float* ioValues, unsigned inCount) const
{
    MapEach(*this, ioValues, inCount);
}

// ---------------------------------------------------------------- meter

float VuMeterMapping::Map(float inX) const
{
    return inX == 1.f ? 1.f : 0.f;
}

// Not the inverse of Map. The input is turned into an amplitude over three decades, so the
// logarithm l equals -3 * inY, and a piecewise-linear scale of l is subtracted from 1.
// Neighbouring pieces meet at their thresholds: at l = -1.5 both give 0.3, hence 0.7 for an input
// of 0.5. Input 0 gives 0, and an input past about 1.167 gives 1.
float VuMeterMapping::InverseMap(float inY) const
{
    const float v = std::pow(10.f, -3.f * inY);
    const float l = std::log10(v);
    float r;
    if (v > 0.1f)
        r = 0.5f * l + 1.f;
    else if (v > 0.031622775f)
        r = 0.4f * l + 0.9f;
    else if (v > 0.01f)
        r = 0.3f * l + 0.75f;
    else if (v > 0.0031622776f)
        r = 0.15f * l + 0.45f;
    else if (v > 0.001f)
        r = 0.05f * l + 0.2f;
    else if (v > 0.00031622776f)
        r = 0.1f * l + 0.35f;
    else
        r = 0.f;
    return 1.f - r;
}

void VuMeterMapping::MapBuffer(float* ioValues, unsigned inCount) const
{
    MapEach(*this, ioValues, inCount);
}

} // namespace MappingTools
} // namespace Norvane
