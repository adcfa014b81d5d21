/*
 * Implements a variant value that holds a bool, a 64-bit integer, a double, a string, a pointer to
 * a string or a colour, and converts it on request. Numeric kinds convert among each other with
 * range checks, while strings and colours are not converted implicitly to or from other kinds. A
 * refused kind throws std::invalid_argument and a number that does not fit throws
 * std::out_of_range. The int, unsigned and float conversions go through the 64-bit or double ones,
 * and Equals uses the same conversions.
 */
#include "DeclarativeUI/AttributeValue.h"

#include <cfloat>
#include <cmath>
#include <cstdio>
#include <stdexcept>

namespace Norvane::JuceNorvaneLib {

namespace {

std::string DoubleText(double inValue)
{
    // The longest finite double needs 317 characters with "%f" (sign, 309 digits, point and 6
    // decimals), so the text is not cut.
    char buffer[512];
    std::snprintf(buffer, sizeof(buffer), "%f", inValue);
    return buffer;
}

// Being noreturn lets the switch cases below end in a call to it without a return value.
[[noreturn]] void Refuse(const char* inOpening, const std::string& inValue, const char* inClosing)
{
    throw std::invalid_argument(inOpening + inValue + inClosing);
}

[[noreturn]] void OutOfRange(const std::string& inValue, const char* inClosing)
{
    throw std::out_of_range("Attribute value '" + inValue + inClosing);
}

// Both powers of two are exact as doubles, whereas the largest int64 and uint64 values would round
// up to them. The checks therefore use a strict "less than" against these limits.
constexpr double kTwoTo63 = 9223372036854775808.0;
constexpr double kTwoTo64 = 18446744073709551616.0;

} // namespace

// Doubles get six decimals, so 0.5 reads "0.500000". Colours include the alpha, so opaque red
// reads "FFFF0000". A referenced string is read through its pointer and must still exist.
std::string AttributeValue::GetValueText() const
{
    switch (GetKind())
    {
    case kBool: return std::get<bool>(mValue) ? "1" : "0";
    case kInt64: return std::to_string(std::get<int64_t>(mValue));
    case kUInt64: return std::to_string(std::get<uint64_t>(mValue));
    case kDouble: return DoubleText(std::get<double>(mValue));
    case kString: return std::get<std::string>(mValue);
    case kStringRef: return *std::get<const std::string*>(mValue);
    default: return std::get<juce::Colour>(mValue).toDisplayString(true).toUpperCase().toStdString();
    }
}

bool AttributeValue::TruthValue() const
{
    switch (GetKind())
    {
    case kBool: return std::get<bool>(mValue);
    case kInt64: return std::get<int64_t>(mValue) != 0;
    case kUInt64: return std::get<uint64_t>(mValue) != 0;
    // Any non-zero fraction counts as true, and so does NaN.
    case kDouble: return std::get<double>(mValue) != 0.0;
    case kString:
    case kStringRef: Refuse("std::string attribute '", GetValueText(), "' can't convert to bool.");
    default: Refuse("Colour attribute '", GetValueText(), "' can't convert to bool");
    }
}

AttributeValue::operator int64_t() const
{
    switch (GetKind())
    {
    case kBool: return std::get<bool>(mValue) ? 1 : 0;
    case kInt64: return std::get<int64_t>(mValue);
    case kUInt64:
    {
        const uint64_t value = std::get<uint64_t>(mValue);
        if (value >= (uint64_t(1) << 63))
            OutOfRange(std::to_string(value), "' doesn't fit in an int64.");
        return static_cast<int64_t>(value);
    }
    case kDouble:
    {
        const double value = std::get<double>(mValue);
        // Written as a negated range so that NaN, which fails both comparisons, is refused too.
        // The cast then truncates toward zero: 3.9 gives 3 and -3.9 gives -3.
        if (!(value >= -kTwoTo63 && value < kTwoTo63))
            OutOfRange(DoubleText(value), "' doesn't fit in an int64.");
        return static_cast<int64_t>(value);
    }
    case kString:
    case kStringRef: Refuse("std::string attribute '", GetValueText(), "' can't implicitly convert to int. Use ToInt()");
    default: Refuse("Colour attribute '", GetValueText(), "' can't convert to int");
    }
}

AttributeValue::operator uint64_t() const
{
    switch (GetKind())
    {
    case kBool: return std::get<bool>(mValue) ? 1 : 0;
    case kInt64:
    {
        const int64_t value = std::get<int64_t>(mValue);
        if (value < 0)
            OutOfRange(std::to_string(value), "' doesn't fit in an uint64.");
        return static_cast<uint64_t>(value);
    }
    case kUInt64: return std::get<uint64_t>(mValue);
    case kDouble:
    {
        const double value = std::get<double>(mValue);
        // The check comes before truncation, so -0.5 is refused although it would truncate to 0.
        if (!(value >= 0.0 && value < kTwoTo64))
            OutOfRange(DoubleText(value), "' doesn't fit in an uint64.");
        return static_cast<uint64_t>(value);
    }
    case kString:
    case kStringRef:
        Refuse("std::string attribute '", GetValueText(), "' can't implicitly convert to unsigned. Use ToUnsigned()");
    default: Refuse("Colour attribute '", GetValueText(), "' can't convert to int");
    }
}

AttributeValue::operator double() const
{
    switch (GetKind())
    {
    case kBool: return std::get<bool>(mValue) ? 1.0 : 0.0;
    // Integers beyond 2^53 may be rounded: 9007199254740993 becomes 9007199254740992.
    case kInt64: return static_cast<double>(std::get<int64_t>(mValue));
    case kUInt64: return static_cast<double>(std::get<uint64_t>(mValue));
    case kDouble: return std::get<double>(mValue);
    case kString:
    case kStringRef:
        Refuse("std::string attribute '", GetValueText(), "' can't implicitly convert to double. Use ToDouble()");
    default: Refuse("Colour attribute '", GetValueText(), "' can't convert to double");
    }
}

AttributeValue::operator int() const
{
    // A double is truncated before the int range is checked, so 2147483647.9 passes as 2147483647.
    // One beyond the int64 range already throws in this step, with the int64 message.
    const int64_t value = static_cast<int64_t>(*this);
    if (value < -2147483648LL || value > 2147483647LL)
        OutOfRange(std::to_string(value), "' doesn't fit in an int.");
    return static_cast<int>(value);
}

AttributeValue::operator unsigned() const
{
    // A negative number is refused in this step, with the uint64 message.
    const uint64_t value = static_cast<uint64_t>(*this);
    if (value > 4294967295ULL)
        OutOfRange(std::to_string(value), "' doesn't fit in an unsigned.");
    return static_cast<unsigned>(value);
}

AttributeValue::operator float() const
{
    const double value = static_cast<double>(*this);
    // Infinities and NaN are refused along with finite values beyond FLT_MAX; values in range are
    // rounded to float precision.
    if (!(value >= -static_cast<double>(FLT_MAX) && value <= static_cast<double>(FLT_MAX)))
        OutOfRange(DoubleText(value), "' doesn't fit in a float.");
    return static_cast<float>(value);
}

// Returns a reference, not a copy: into this object for an owned string, or to the outside string
// for a referenced one. It must not be used after that owner is gone. Numbers and colours hold no
// text to refer to, so they are refused.
AttributeValue::operator const std::string&() const
{
    switch (GetKind())
    {
    case kString: return std::get<std::string>(mValue);
    case kStringRef: return *std::get<const std::string*>(mValue);
    case kColour:
        Refuse("Colour attribute '", GetValueText(), "' can't implicitly convert to string. Use ToString().");
    default: Refuse("Number attribute '", GetValueText(), "' can't implicitly convert to string. Use ToString().");
    }
}

AttributeValue::operator juce::Colour() const
{
    switch (GetKind())
    {
    case kColour: return std::get<juce::Colour>(mValue);
    case kString:
    case kStringRef:
        Refuse("std::string attribute '", GetValueText(), "' can't implicitly convert to Colour. Use ToColour()");
    default: Refuse("Number attribute '", GetValueText(), "' can't convert to juce::Colour.");
    }
}

// This value's kind decides the comparison and the other side is converted to it, so the order
// matters: true equals 5, but 5 does not equal true, which converts to 1. A side that cannot be
// converted throws instead of giving false.
bool AttributeValue::Equals(const AttributeValue& inOther) const
{
    switch (GetKind())
    {
    case kBool: return std::get<bool>(mValue) == inOther.TruthValue();
    case kInt64: return std::get<int64_t>(mValue) == static_cast<int64_t>(inOther);
    case kUInt64: return std::get<uint64_t>(mValue) == static_cast<uint64_t>(inOther);
    case kDouble: return std::get<double>(mValue) == static_cast<double>(inOther);
    case kString:
    case kStringRef: return static_cast<const std::string&>(*this) == static_cast<const std::string&>(inOther);
    default: return std::get<juce::Colour>(mValue) == static_cast<juce::Colour>(inOther);
    }
}

} // namespace Norvane::JuceNorvaneLib
