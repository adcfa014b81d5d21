/*
 * Converts by scaling to the range, applying the curve and flipping, with the steps in opposite
 * order for the two directions. A curve with absolute output bypasses the range both ways.
 */
#include "math/mapping/Mapping.h"

#include "math/mapping/PotardMappingUtils.h"

#include <cmath>

namespace Norvane {
namespace MappingTools {

namespace {

// Clamps into [0, 1]; NaN becomes 0.
inline float ClampUnit(float inValue)
{
    if (!(inValue >= 0.f))
        return 0.f;
    return inValue > 1.f ? 1.f : inValue;
}

} // namespace

Mapping::Mapping()
    : Mapping(0.f, 1.f, nullptr)
{
}

Mapping::Mapping(float inMin, float inMax, IPotardMapping* inCurve, bool inFlipped, int inPrecision,
                 int inPrecisionFinetune)
    : mMin(inMin)
    , mMax(inMax)
    , mPrecision(inPrecision)
    , mPrecisionFinetune(inPrecisionFinetune)
    , mCurve(inCurve ? inCurve : GetDefaultLinearMapping())
    , mFlipped(inFlipped)
{
}

Mapping::~Mapping() = default;

float Mapping::PlainToNormalized(float inPlain) const
{
    const IPotardMapping* curve = mCurve ? mCurve : GetDefaultLinearMapping();
    float x;
    if (curve->IsOutputAbsolute())
    {
        x = inPlain;
    }
    else
    {
        // Sorted bounds serve the clamp only; the division keeps the signed span, so a reversed
        // range works: 2.5 in 10..0 gives -7.5 / -10 = 0.75.
        const float bottom = mMin < mMax ? mMin : mMax;
        const float top = mMin < mMax ? mMax : mMin;
        float v = inPlain;
        // The negated test also sends NaN to the bottom.
        if (!(v >= bottom))
            v = bottom;
        else if (v > top)
            v = top;
        x = (mMax == mMin) ? 0.f : (v - mMin) / (mMax - mMin);
    }
    float r = curve->InverseMap(x);
    if (mFlipped)
        r = 1.f - r;
    return ClampUnit(r);
}

float Mapping::NormalizedToPlain(float inNormalized) const
{
    const IPotardMapping* curve = mCurve ? mCurve : GetDefaultLinearMapping();
    // Flipping before the clamp makes NaN end at curve position 0 whether flipped or not.
    float n = mFlipped ? 1.f - inNormalized : inNormalized;
    n = ClampUnit(n);
    const float y = curve->Map(n);
    if (curve->IsOutputAbsolute())
        return y;
    return mMin + y * (mMax - mMin);
}

} // namespace MappingTools
} // namespace Norvane
