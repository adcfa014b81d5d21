#pragma once

#include "math/mapping/Mapping.h"

namespace Norvane {
namespace MappingTools {

// A logarithmic value mapping: equal normalised steps are equal ratios of the plain value. The
// minimum must be above 0 (a minimum of 0 or below is taken as 1e-6, the maximum at least that).
class Log10Mapping : public Mapping
{
public:
    Log10Mapping(float inMin, float inMax, IPotardMapping* inCurve, bool inFlipped = false);
    ~Log10Mapping() override;

    Log10Mapping(const Log10Mapping&) = default;
    Log10Mapping& operator=(const Log10Mapping&) = default;

    float PlainToNormalized(float inPlain) const override;
    float NormalizedToPlain(float inNormalized) const override;

    float mLog10Min;   // log10 of the minimum
    float mLog10Ratio; // log10 of maximum / minimum
};

} // namespace MappingTools
} // namespace Norvane
