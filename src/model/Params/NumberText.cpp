/*
 * Writes and reads numbers alike under any process locale: to_chars uses none, and the parsers
 * pass a "C" locale made once.
 */
#include "Params/NumberText.h"

#include <charconv>
#include <clocale>
#include <cstdlib>
#include <locale.h>

namespace Norvane::WrapperLib::NumberText {

namespace {

locale_t CLocale()
{
    static const locale_t sLocale = ::newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(nullptr));
    return sLocale;
}

} // namespace

std::string FormatFixed(double inValue, int inDecimals)
{
    // The largest double has 309 digits before the point; with sign and point, 89 decimals still
    // fit. A longer result gives an empty string.
    char buffer[400];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, inValue, std::chars_format::fixed, inDecimals);
    if (result.ec != std::errc())
        return std::string();
    return std::string(buffer, result.ptr);
}

bool ParseLeadingDouble(const char* inText, double& outValue)
{
    if (!inText)
        return false;
    char* end = nullptr;
    const double value = ::strtod_l(inText, &end, CLocale());
    // Nothing was converted: "dB" fails and leaves outValue alone, while "3.5 dB" gives 3.5.
    if (end == inText)
        return false;
    outValue = value;
    return true;
}

bool ParseLeadingInteger(const char* inText, long long& outValue)
{
    if (!inText)
        return false;
    char* end = nullptr;
    const long long value = ::strtoll_l(inText, &end, 10, CLocale());
    if (end == inText)
        return false;
    outValue = value;
    return true;
}

} // namespace Norvane::WrapperLib::NumberText
