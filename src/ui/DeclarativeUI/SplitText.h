#pragma once

#include <string>
#include <vector>

namespace Norvane::JuceNorvaneLib {

// The text cut at every separator, empty pieces kept: "a||b" gives "a", "", "b"; "" gives one "".
std::vector<std::string> SplitAt(const std::string& inText, char inSeparator);

} // namespace Norvane::JuceNorvaneLib
