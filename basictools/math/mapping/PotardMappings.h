#pragma once

#include "math/mapping/IPotardMapping.h"

namespace Norvane {
namespace MappingTools {

// Identity curve.
class LinearPotardMapping : public IPotardMapping
{
public:
    float Map(float inX) const override { return inX; }
    float InverseMap(float inY) const override { return inY; }
    void MapBuffer(float*, unsigned) const override {}
    bool IsOutputAbsolute() const override { return false; }
};

} // namespace MappingTools
} // namespace Norvane
