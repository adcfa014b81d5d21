#pragma once

#include <cstdint>

// The binary interface of the audio-engine library, as far as the parameter model uses it so far.
namespace Norvane::Processor {

// An engine parameter's description. Only the value-type numbering is defined here; the values
// travel with the same numbering between the host side and the engine.
struct ParamInfo
{
    enum : int32_t
    {
        kType_Data = 0,
        kType_Float = 1,
    };
};

} // namespace Norvane::Processor
