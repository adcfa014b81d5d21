/*
 * Converts paths between UTF-8 and UTF-16, putting a replacement in place of malformed input.
 */
#include "WidePath.h"

#include <utf8.h>

#include <cstdint>
#include <iterator>

namespace Norvane {

std::u16string ToWidePath(const std::string& inPath)
{
    // Bad UTF-8 sequences are replaced instead of failing.
    std::string valid;
    // utf8to16 throws on malformed input, so it must get the repaired copy.
    utf8::replace_invalid(inPath.begin(), inPath.end(), std::back_inserter(valid));
    std::u16string wide;
    utf8::utf8to16(valid.begin(), valid.end(), std::back_inserter(wide));
    return wide;
}

std::string FromWidePath(const std::u16string& inPath)
{
    std::string narrow;
    for (size_t i = 0; i < inPath.size(); ++i)
    {
        // A surrogate pair becomes one code point: D83D DE00 gives 0x10000 + 0xF400 + 0x200 =
        // 0x1F600, and ++i consumes its second half.
        uint32_t code = inPath[i];
        if (code >= 0xD800 && code <= 0xDBFF && i + 1 < inPath.size() && inPath[i + 1] >= 0xDC00 &&
            inPath[i + 1] <= 0xDFFF)
            code = 0x10000 + ((code - 0xD800) << 10) + (inPath[++i] - 0xDC00);
        else if (code >= 0xD800 && code <= 0xDFFF)
            code = 0xFFFD;
        utf8::append(code, std::back_inserter(narrow));
    }
    return narrow;
}

} // namespace Norvane
