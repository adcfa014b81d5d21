#pragma once

#include <cstddef>
#include <string>

namespace Norvane::JuceNorvaneLib {

// Whether a name that a user typed for a configuration (a curve, a MIDI config) is acceptable: not
// empty, at most inMaxLength bytes of UTF-8, and only letters, digits and " _-.&(){}[]'". When it is
// not, outMessage says why (and is left alone otherwise).
bool IsConfigNameValid(const std::string& inName, std::size_t inMaxLength, std::string& outMessage);

} // namespace Norvane::JuceNorvaneLib
