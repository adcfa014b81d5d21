/*
 * Builds a display entry's text, trimming label and value separately before joining them with a
 * newline.
 */
#include "Common/HardwareDisplayLines.h"

#include <algorithm>

namespace Norvane::WrapperLib {

std::string HardwareDisplayLines::ToText(const HardwareDisplayLines& inEntry)
{
    constexpr size_t kLineLength = 16;
    // A 14-character label reaches 15 with its colon; a 20-character one keeps 16.
    std::string label = inEntry.mLabel;
    if (label.size() < kLineLength - 1)
        label += ":";
    else if (label.size() > kLineLength - 1)
        label.resize(std::min(label.size(), kLineLength));

    std::string value = inEntry.mModified ? "*" : " ";
    value += inEntry.mValue.substr(0, inEntry.mModified ? kLineLength - 1 : kLineLength);
    return label + "\n" + value;
}

} // namespace Norvane::WrapperLib
