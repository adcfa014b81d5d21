/*
 * Tests a typed name for length, then emptiness, then characters, and stops at the first failure,
 * so outMessage holds one reason.
 */
#include "widgets/ControlUtilities.h"

namespace Norvane::JuceNorvaneLib {

bool IsConfigNameValid(const std::string& inName, std::size_t inMaxLength, std::string& outMessage)
{
    static const std::string kAllowed =
        "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789._- (){}[]&'";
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
    // The search goes byte by byte, so an accented letter in UTF-8 is refused: none of its bytes
    // is listed.
    if (inName.find_first_not_of(kAllowed) != std::string::npos)
    {
        outMessage = "Please use alphanumeric characters or any of ' _-.&(){}[]'";
        return false;
    }
    return true;
}

} // namespace Norvane::JuceNorvaneLib
