/*
 * Converts through logarithms of the range computed at construction, using neither the curve nor
 * the flip flag.
 */
#include "math/mapping/Log10Mapping.h"

#include <algorithm>
#include <cmath>

namespace Norvane {
namespace MappingTools {

namespace {

constexpr float kSmallestMin = 1e-6f;

} // namespace

// The base is initialised first, so both logarithms see the raised bounds and the ratio is at
// least 1.
Log10Mapping::Log10Mapping(float inMin, float inMax, IPotardMapping* inCurve, bool inFlipped)
    : Mapping(std::max(inMin, kSmallestMin), std::max(inMax, std::max(inMin, kSmallestMin)), inCurve, inFlipped)
    , mLog10Min(std::log10(mMin))
    , mLog10Ratio(std::log10(mMax / mMin))
{
}

Log10Mapping::~Log10Mapping() = default;

float Log10Mapping::PlainToNormalized(float inPlain) const
{
    // Equal bounds give a zero divisor.
    if (!(mLog10Ratio > 0.0f))
        return 0.0f;
    const float x = std::clamp(std::isnan(inPlain) ? mMin : inPlain, mMin, mMax);
    return std::clamp((std::log10(x) - mLog10Min) / mLog10Ratio, 0.0f, 1.0f);
}

float Log10Mapping::NormalizedToPlain(float inNormalized) const
{
    const float n = std::clamp(std::isnan(inNormalized) ? 0.0f : inNormalized, 0.0f, 1.0f);
    // For 20..20000, position 0.5 gives 10^(1.5 + 1.301), about 632; the clamp absorbs rounding at
    // the ends.
    return std::clamp(std::pow(10.0f, n * mLog10Ratio + mLog10Min), mMin, mMax);
}

} // namespace MappingTools
} // namespace Norvane
