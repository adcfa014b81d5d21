#pragma once

#include "math/mapping/IPotardMapping.h"

#include "CException.h"

namespace Norvane {
namespace MappingTools {

// The reciprocal of the value moves linearly: output 1 at x = 0 (value b), 0 at x = 1 (value a):
// "Inverse(a,b)". The bounds must have the same sign, neither zero, and a < b (else CException).
class InversePotardMapping : public IPotardMapping
{
public:
    InversePotardMapping(float inMin, float inMax)
        : mA(inMin)
        , mInvB(1.f / inMax)
        , mB(inMax)
        , mInvA(1.f / inMin)
    {
        const bool sameSign = (inMin > 0.f && inMax > 0.f) || (inMin < 0.f && inMax < 0.f);
        if (!sameSign)
            throw CException("Inverse Mapping range should not cross 0 value", "InversePotardMapping.h", __LINE__);
        if (!(inMin < inMax))
            throw CException("Max value must be bigger than min value", "InversePotardMapping.h", __LINE__);
    }

    float Map(float inX) const override;
    float InverseMap(float inY) const override;
    void MapBuffer(float* ioValues, unsigned inCount) const override;
    bool IsOutputAbsolute() const override { return false; }

protected:
    float mA;
    float mInvB;
    float mB;
    float mInvA;
};

} // namespace MappingTools
} // namespace Norvane
