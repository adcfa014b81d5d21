/*
 * Turns parameter values and their units into display text: a combined unit is cut to its first
 * part, and a number is rounded and printed with a given or magnitude-based count of decimals.
 */
#include "Params/ValueText.h"

#include <cmath>
#include <cstdio>

namespace Norvane::WrapperLib {

std::string ShownUnitText(const std::string& inUnit)
{
    if (inUnit.compare(0, 4, "s-ms") == 0)
        return "s";
    if (inUnit.compare(0, 4, "ms-s") == 0)
        return "ms";
    return inUnit;
}

std::string ValueToStringWithPrecision(float inValue, int32_t inDecimals)
{
    if (inDecimals == -1)
    {
        const float magnitude = std::fabs(inValue);
        if (magnitude == 0.0f)
            inDecimals = 2;
        else if (magnitude < 1.0f)
            inDecimals = 3;
        else if (magnitude < 10.0f)
            inDecimals = 2;
        else if (magnitude < 100.0f)
            inDecimals = 1;
        else
            inDecimals = 0;
    }
    // Rounding here takes halves away from zero: 0.125 with 2 decimals becomes 13 / 100 and prints
    // "0.13", where printf alone would commonly give "0.12".
    const double scale = std::pow(10.0, inDecimals);
    double rounded = std::round(static_cast<double>(inValue) * scale) / scale;
    // No "-0.00".
    if (std::fabs(rounded) < 2.220446049250313e-16)
        rounded = 0.0;
    char buffer[256];
    std::snprintf(buffer, sizeof buffer, "%.*f", static_cast<int>(inDecimals), rounded);
    return buffer;
}

} // namespace Norvane::WrapperLib
