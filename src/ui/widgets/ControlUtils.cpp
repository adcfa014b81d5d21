/*
 * Checks and converts small values: configuration names, integer texts, opacities and one-byte
 * attributes. The two attribute readers fetch a double and pass it to CheckedByte, which throws
 * instead of letting the value wrap when it is narrowed. The text checks report a bad text by
 * returning false.
 */
#include "widgets/ControlUtils.h"

#include "CException.h"
#include "DeclarativeUI/UIBuilderUtils.h"

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace Norvane::JuceNorvaneLib {

namespace {

const char* const kLocation = "widgets/ControlUtils";

constexpr const char* kConfigNameCharacters =
    "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789._- (){}[]&'";

std::string WholeNumberText(double inValue)
{
    // The largest double has 309 digits, so with a sign and the terminator "%.0f" needs at most
    // 311 characters.
    char text[400];
    std::snprintf(text, sizeof(text), "%.0f", inValue);
    return text;
}

// The attribute's value truncated toward zero, checked against 0..inMax before it is narrowed.
uint8_t CheckedByte(double inValue, const std::string& inPrefix, const std::string& inName, uint8_t inMax)
{
    const double truncated = std::trunc(inValue);
    // The negated comparison also catches NaN, which a plain "< 0" would let through. Truncation
    // comes first, so -0.5 becomes -0.0 and is accepted as 0, while -1.2 becomes -1 and throws.
    if (!(truncated >= 0.0))
        throw CException(inPrefix + "attribute " + inName + " cannot be negative: " + WholeNumberText(truncated),
                         kLocation, __LINE__);
    if (truncated > static_cast<double>(inMax))
        throw CException(inPrefix + "attribute " + inName + " too big: " + WholeNumberText(truncated) + " (max " +
                             std::to_string(inMax) + ")",
                         kLocation, __LINE__);
    return static_cast<uint8_t>(truncated);
}

} // namespace

bool IsConfigNameValid(const std::string& inName, std::size_t inMaxLength, std::string& outMessage)
{
    if (inName.size() > inMaxLength)
    {
        outMessage = "The name's length cannot exceed " + std::to_string(inMaxLength) + " characters";
        return false;
    }
    if (inName.empty())
    {
        outMessage = "Please enter a name for this config";
        return false;
    }
    // The explicit test for '\0' is needed because strchr also finds the terminator of the list.
    // The check goes byte by byte, so a UTF-8 letter outside ASCII is refused.
    for (const char c : inName)
        if (c == '\0' || std::strchr(kConfigNameCharacters, c) == nullptr)
        {
            outMessage = "Please use alphanumeric characters or any of ' _-.&(){}[]'";
            return false;
        }
    return true;
}

uint8_t AlphaByte(float inAlpha)
{
    if (!(inAlpha > 0.0f))
        return 0;
    if (inAlpha >= 1.0f)
        return 255;
    // A factor just under 256 gives the 256 byte values almost equal shares of the range: 0.5
    // gives 127.998, so 127, and 0.999 gives 255.74, so 255.
    return static_cast<uint8_t>(static_cast<int>(inAlpha * 255.996f));
}

bool IsIntegerString(const std::string& inText)
{
    if (inText.empty())
        return false;
    // strtoll skips leading blanks, so " 12" would pass without this test of the first character.
    const char first = inText.front();
    if (!(first >= '0' && first <= '9') && first != '-' && first != '+')
        return false;
    const char* start = inText.c_str();
    char* end = nullptr;
    // strtoll sets errno when the number is out of range; restoring it keeps this test free of
    // side effects for the caller.
    const int savedErrno = errno;
    (void)std::strtoll(start, &end, 10); // out of range still consumes every digit
    errno = savedErrno;
    // A lone "+" converts nothing and leaves end at start. Comparing with the full size refuses
    // "12a" and a text with an embedded zero byte.
    return end != start && end == start + inText.size();
}

std::u16string GetUserFolderName()
{
    return u"User";
}

namespace DeclarativeUI::UIBuilderUtils {

uint8_t GetUCharAttribute(const rapidxml::xml_node<char>* inNode, const rapidxml::xml_node<char>* inStyle,
                          const UIBuilderContext& inContext, const std::string& inComponentName)
{
    static const std::string kName = "nb-keys";
    const std::string prefix = inComponentName.empty() ? std::string() : inComponentName + ": ";
    const auto [found, value] = GetOptionalDoubleAttribute(kName, inNode, inStyle, inContext);
    if (!found)
        throw CException(prefix + "Attribute (" + kName + ") required not defined", kLocation, __LINE__);
    return CheckedByte(value, prefix, kName, 128);
}

uint8_t GetUCharAttributeOr(const std::string& inName, const rapidxml::xml_node<char>* inNode,
                            const rapidxml::xml_node<char>* inStyle, uint8_t inDefault,
                            const UIBuilderContext& inContext, uint8_t inMax)
{
    const auto [found, value] = GetOptionalDoubleAttribute(inName, inNode, inStyle, inContext);
    // The default is returned as given, without a check against inMax.
    if (!found)
        return inDefault;
    return CheckedByte(value, std::string(), inName, inMax);
}

} // namespace DeclarativeUI::UIBuilderUtils

} // namespace Norvane::JuceNorvaneLib
