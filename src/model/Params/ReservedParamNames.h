#pragma once

#include "Params/IParametersModifier.h"

#include <array>
#include <cstdint>
#include <cstring>

namespace Norvane::WrapperLib {

// The position of a name in one of the reserved-name tables; the table's size when it is not there.
template <size_t N>
uint32_t ReservedNameIndex(const std::array<const char*, N>& inTable, const char* inName)
{
    for (size_t i = 0; i < N; ++i)
        if (std::strcmp(inTable[i], inName) == 0)
            return static_cast<uint32_t>(i);
    return static_cast<uint32_t>(N);
}

inline uint32_t ReservedParamIndex(const char* inName)
{
    return ReservedNameIndex(kReservedParamNames, inName);
}
inline uint32_t ReservedControlParamIndex(const char* inName)
{
    return ReservedNameIndex(kReservedControlParamNames, inName);
}
inline uint32_t ReservedStateParamIndex(const char* inName)
{
    return ReservedNameIndex(kReservedStateParamNames, inName);
}

} // namespace Norvane::WrapperLib
