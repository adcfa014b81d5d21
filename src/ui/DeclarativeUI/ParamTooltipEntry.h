#pragma once

#include <cstdint>
#include <string>

namespace Norvane::JuceNorvaneLib {

// One line of a tooltip: the parameter it is about, its label, its text (the value or the
// description), an ARGB colour of its own (transparent white: none) and a flag (the line a
// bubble shows).
struct ParamTooltipEntry
{
    static constexpr uint32_t kNoColour = 0x00ffffffu;

    int32_t mParamId = -1;
    std::string mName;
    std::string mValue;
    uint32_t mColour = kNoColour;
    bool mFlag = false;
};

} // namespace Norvane::JuceNorvaneLib
