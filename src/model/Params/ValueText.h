#pragma once

#include <cstdint>
#include <string>

namespace Norvane::WrapperLib {

// The value rounded half away from zero to the given number of decimals and printed with exactly
// that many. With -1 the count follows the magnitude: 2 for 0, 3 below 1, 2 below 10, 1 below 100,
// else 0.
std::string ValueToStringWithPrecision(float inValue, int32_t inDecimals);

// The unit shown beside a value: a unit text beginning with "s-ms" shows "s", one beginning with
// "ms-s" shows "ms" (what follows, such as a precision note, is not shown); any other as it is.
std::string ShownUnitText(const std::string& inUnit);

} // namespace Norvane::WrapperLib
