#pragma once

namespace Norvane {
namespace MappingTools {

// A curve between a normalised position in [0, 1] and a curve output.
// Curve objects are immutable once built and shared through the curve caches
// (see PotardMappingUtils.h); their operations may run on any thread.
class IPotardMapping
{
public:
    virtual ~IPotardMapping() = default;

    // Normalised position to curve output.
    virtual float Map(float inX) const = 0;
    // Curve output to normalised position.
    virtual float InverseMap(float inY) const = 0;
    // Maps inCount values in place. Callers should pass a 16-byte aligned buffer whose count is
    // a multiple of four; other buffers are accepted too.
    virtual void MapBuffer(float* ioValues, unsigned inCount) const = 0;
    // True when the curve output is the plain value itself (the owning Mapping does not scale it).
    virtual bool IsOutputAbsolute() const = 0;
};

} // namespace MappingTools
} // namespace Norvane
