#pragma once

#include <string>

namespace Norvane::WrapperLib {

// One entry of a hardware controller's two-line display.
struct HardwareDisplayLines
{
    std::string mValue;     // the second line
    std::string mLabel;     // the first line
    bool mModified = false; // shows the "*" mark

    // The first line: a label shorter than 15 characters followed by ":", one of 15 as it is, a
    // longer one cut to 16 characters. "\n". The second line: "*" when modified, else a blank,
    // then the value cut to 15 characters when modified and 16 otherwise.
    static std::string ToText(const HardwareDisplayLines& inEntry);
};

} // namespace Norvane::WrapperLib
