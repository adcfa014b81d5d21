/*
 * Compares versions from major down to bugfix and reads them from dotted text, leaving at zero the
 * parts that the text lacks.
 */
#include "Params/ParamIds.h"

#include <climits>
#include <cstdlib>
#include <tuple>

namespace Norvane::WrapperLib {

namespace {

// The leading integer of a text as strtol reads it, kept within the int32 range.
int32_t LeadingInteger(const char* inText)
{
    // Gives 0 when no digits are found. Where long has 64 bits, a large text can exceed int32,
    // hence the limits below.
    const long value = std::strtol(inText, nullptr, 10);
    if (value > INT32_MAX)
        return INT32_MAX;
    if (value < INT32_MIN)
        return INT32_MIN;
    return static_cast<int32_t>(value);
}

} // namespace

bool operator==(const VersionNumber& inLeft, const VersionNumber& inRight)
{
    return std::tie(inLeft.mMajor, inLeft.mMinor, inLeft.mBugfix) ==
           std::tie(inRight.mMajor, inRight.mMinor, inRight.mBugfix);
}

bool operator!=(const VersionNumber& inLeft, const VersionNumber& inRight)
{
    return !(inLeft == inRight);
}

bool operator<(const VersionNumber& inLeft, const VersionNumber& inRight)
{
    // The parts compare as numbers, not as text, so 1.9.5 comes before 1.10.0.
    return std::tie(inLeft.mMajor, inLeft.mMinor, inLeft.mBugfix) <
           std::tie(inRight.mMajor, inRight.mMinor, inRight.mBugfix);
}

VersionNumber ParseVersion(const std::string& inText)
{
    VersionNumber version;
    // Reading stops at the first character that is not a digit, so "2.5b.7" gives 2, 5 and 7.
    version.mMajor = LeadingInteger(inText.c_str());
    const size_t firstDot = inText.find('.');
    if (firstDot == std::string::npos)
        return version;
    version.mMinor = LeadingInteger(inText.c_str() + firstDot + 1);
    const size_t secondDot = inText.find('.', firstDot + 1);
    if (secondDot == std::string::npos)
        return version;
    version.mBugfix = LeadingInteger(inText.c_str() + secondDot + 1);
    return version;
}

} // namespace Norvane::WrapperLib
