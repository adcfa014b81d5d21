#pragma once

#include <juce_graphics/juce_graphics.h>

#include <cstdint>
#include <string>
#include <variant>

namespace Norvane::JuceNorvaneLib {

// The value of a widget attribute, as attribute tables read and write it: bool, signed or unsigned
// 64-bit integer, double, text, a reference to a text owned by the widget, or colour. The
// conversions apply the implicit rules of the attribute tables and throw std::invalid_argument for
// a kind that does not convert and std::out_of_range for a value that does not fit.
class AttributeValue
{
public:
    enum Kind : int32_t
    {
        kBool = 0,
        kInt64 = 1,
        kUInt64 = 2,
        kDouble = 3,
        kString = 4,
        kStringRef = 5,
        kColour = 6,
    };

    AttributeValue() : mValue(false) {}
    AttributeValue(bool inValue) : mValue(inValue) {}
    AttributeValue(int inValue) : mValue(static_cast<int64_t>(inValue)) {}
    AttributeValue(long inValue) : mValue(static_cast<int64_t>(inValue)) {}
    AttributeValue(long long inValue) : mValue(static_cast<int64_t>(inValue)) {}
    AttributeValue(unsigned inValue) : mValue(static_cast<uint64_t>(inValue)) {}
    AttributeValue(unsigned long inValue) : mValue(static_cast<uint64_t>(inValue)) {}
    AttributeValue(unsigned long long inValue) : mValue(static_cast<uint64_t>(inValue)) {}
    AttributeValue(float inValue) : mValue(static_cast<double>(inValue)) {}
    AttributeValue(double inValue) : mValue(inValue) {}
    AttributeValue(const char* inValue) : mValue(std::string(inValue)) {}
    AttributeValue(std::string inValue) : mValue(std::move(inValue)) {}
    // A reference to a text that the holder owns and keeps alive.
    AttributeValue(const std::string* inReference) : mValue(inReference) {}
    AttributeValue(juce::Colour inValue) : mValue(inValue) {}

    int32_t GetKind() const { return static_cast<int32_t>(mValue.index()); }
    // The kind with a text reference counted as a text.
    int32_t GetComparedKind() const { return GetKind() == kStringRef ? kString : GetKind(); }

    bool TruthValue() const;
    operator int64_t() const;
    operator uint64_t() const;
    operator double() const;
    operator int() const;
    operator unsigned() const;
    operator float() const;
    operator const std::string&() const;
    operator juce::Colour() const;

    // The same conversions, named.
    int64_t ToInt64() const { return *this; }
    uint64_t ToUInt64() const { return *this; }
    int ToInt() const { return *this; }
    unsigned ToUnsigned() const { return *this; }
    double ToDouble() const { return *this; }
    float ToFloat() const { return *this; }
    const std::string& ToString() const { return *this; }
    juce::Colour ToColour() const { return *this; }

    // Whether the other value, converted to this value's kind, equals this one.
    bool Equals(const AttributeValue& inOther) const;

    // The value as it appears in the conversion messages.
    std::string GetValueText() const;

private:
    std::variant<bool, int64_t, uint64_t, double, std::string, const std::string*, juce::Colour> mValue;
};

} // namespace Norvane::JuceNorvaneLib
