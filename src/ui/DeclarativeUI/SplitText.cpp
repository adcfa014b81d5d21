/*
 * Cuts a string into pieces by searching for one separator character again and again.
 */
#include "DeclarativeUI/SplitText.h"

namespace Norvane::JuceNorvaneLib {

std::vector<std::string> SplitAt(const std::string& inText, char inSeparator)
{
    std::vector<std::string> parts;
    std::size_t start = 0;
    while (true)
    {
        const std::size_t end = inText.find(inSeparator, start);
        parts.push_back(inText.substr(start, end == std::string::npos ? std::string::npos : end - start));
        if (end == std::string::npos)
            return parts;
        // After a trailing separator, start equals the text's length; substr accepts that and
        // gives the last empty piece.
        start = end + 1;
    }
}

} // namespace Norvane::JuceNorvaneLib
