#pragma once

// For the code built with JUCE: the one way text from outside (GUI files, parameter and preset
// names, paths, command lines) becomes a juce::String. JUCE reads UTF-8 without checking it, and a
// broken sequence makes it read past the text's end.
#include "StringTools.h"

#include <juce_core/juce_core.h>

#include <string>
#include <string_view>

namespace Norvane {

// The text as a juce::String, invalid UTF-8 sequences replaced by U+FFFD (see ValidUtf8); the
// string ends at the first NUL, as a C string would.
inline juce::String ToJuceString(std::string_view inText)
{
    const std::string valid = ValidUtf8(inText.substr(0, inText.find('\0')));
    return juce::String::fromUTF8(valid.data(), static_cast<int>(valid.size()));
}

} // namespace Norvane
