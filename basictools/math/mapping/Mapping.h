#pragma once

#include "math/mapping/IPotardMapping.h"

namespace Norvane {
namespace MappingTools {

// A parameter's conversion between its normalised position and its plain value: a plain range,
// a shared curve, a direction flag and two display precisions. A plain value: copies share the curve.
class Mapping
{
public:
    // Range 0..1, both precisions -1, the default linear curve, not flipped.
    Mapping();
    // A null curve stands for the default linear curve.
    Mapping(float inMin, float inMax, IPotardMapping* inCurve, bool inFlipped = false, int inPrecision = -1,
            int inPrecisionFinetune = -1);
    virtual ~Mapping();

    Mapping(const Mapping&) = default;
    Mapping& operator=(const Mapping&) = default;

    // Plain value to normalised position in [0, 1] (never NaN).
    virtual float PlainToNormalized(float inPlain) const;
    // Normalised position (clamped to [0, 1]) to plain value.
    virtual float NormalizedToPlain(float inNormalized) const;

    float mMin;                // plain value at the bottom of the range
    float mMax;                // plain value at the top of the range (may be below mMin)
    int mPrecision;            // display precision, -1 when none
    int mPrecisionFinetune;    // display precision while fine-tuning, -1 when none
    IPotardMapping* mCurve;    // shared, owned by the curve caches
    bool mFlipped;             // direction reversed
};

} // namespace MappingTools
} // namespace Norvane
