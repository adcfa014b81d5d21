#pragma once

#include <iterator>
#include <stdexcept>
#include <string>
#include <string_view>
#include <type_traits>

namespace Norvane {

// The display name of a MIDI note: pitch class (sharps only) and octave, note 60 is "C3";
// "" outside 0..127.
std::string GetMidiNoteName(int inNote);

// (high - low) * value + low in single precision, rounded half away from zero; not clamped to the
// range (only to what an int holds).
int NormalizedToInt(float inValue, int inLow, int inHigh);

// The item of count equal shares of [0, 1] that holds the value, clamped to [0, count - 1];
// 0 when count is below 1.
int NormalizedToIndex(float inValue, int inCount);

} // namespace Norvane

namespace stlutils {

// The strings of [begin, end) with the separator between them.
template <typename Iterator>
std::string join(const std::string& inSeparator, Iterator inBegin, Iterator inEnd)
{
    using Category = typename std::iterator_traits<Iterator>::iterator_category;
    if constexpr (std::is_base_of_v<std::random_access_iterator_tag, Category>)
    {
        if (inEnd < inBegin)
            throw std::invalid_argument("stlutils::join : end must be reachable from begin");
    }
    if (inBegin == inEnd)
        return "";

    size_t length = 0;
    size_t count = 0;
    for (Iterator it = inBegin; it != inEnd; ++it, ++count)
        length += std::string_view(*it).size();
    std::string result;
    result.reserve(length + (count - 1) * inSeparator.size());

    Iterator it = inBegin;
    result += *it;
    for (++it; it != inEnd; ++it)
    {
        result += inSeparator;
        result += *it;
    }
    return result;
}

} // namespace stlutils

namespace Norvane {

// The text as valid UTF-8: every invalid or truncated sequence (and every overlong form or
// surrogate) is replaced by U+FFFD; valid text comes back unchanged.
std::string ValidUtf8(std::string_view inText);

// std::stoi whose failures carry fixed texts whatever the standard library says:
// std::invalid_argument "invalid stoi argument" and std::out_of_range "stoi argument out of range".
int StoiWithFixedTexts(const std::string& inText);

} // namespace Norvane
