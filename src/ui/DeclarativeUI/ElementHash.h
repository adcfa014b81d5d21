#pragma once

#include <cstdint>
#include <string_view>

namespace Norvane::JuceNorvaneLib::DeclarativeUI {

// The 64-bit key under which the component and action factories know an element name: h = 5381,
// then h = h * 33 + b for every byte b of the name as written, taken as a signed char, wrapping.
// Names differing only in case have different keys.
constexpr uint64_t HashElementName(std::string_view inName)
{
    uint64_t hash = 5381u;
    for (const char c : inName)
        hash = hash * 33u + static_cast<uint64_t>(static_cast<int64_t>(static_cast<signed char>(c)));
    return hash;
}

namespace ElementHashLiterals {
constexpr uint64_t operator""_element(const char* inText, size_t inLength)
{
    return HashElementName(std::string_view(inText, inLength));
}
} // namespace ElementHashLiterals

} // namespace Norvane::JuceNorvaneLib::DeclarativeUI
