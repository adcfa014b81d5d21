/*
 * Lists preset files by name, checks and shortens those names, and converts bytes to and from
 * Base64 text. The functions share no state, and the folder scans use the std::error_code forms of
 * the filesystem calls, so an unreadable folder gives a shorter or empty list instead of an
 * exception.
 */
#include "GUIActions/presets/LocalPresetFiles.h"

#include <algorithm>
#include <filesystem>
#include <system_error>

namespace Norvane::JuceNorvaneLib::LocalPresetFiles {

namespace fs = std::filesystem;

namespace {

constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

// Gives the 6-bit value of a character, the inverse of kAlphabet: 'A' is 0, 'a' 26, '0' 52. The
// padding '=' gives -1 like a foreign character, so the decoder has to test for it first.
int SextetOf(char inCharacter)
{
    if (inCharacter >= 'A' && inCharacter <= 'Z')
        return inCharacter - 'A';
    if (inCharacter >= 'a' && inCharacter <= 'z')
        return inCharacter - 'a' + 26;
    if (inCharacter >= '0' && inCharacter <= '9')
        return inCharacter - '0' + 52;
    if (inCharacter == '+')
        return 62;
    if (inCharacter == '/')
        return 63;
    return -1;
}

// The stems of the matching regular files directly in the folder, unsorted.
std::vector<std::string> StemsOf(const fs::path& inFolder, const std::string& inExtension)
{
    std::vector<std::string> names;
    std::error_code error;
    fs::directory_iterator it(inFolder, error);
    if (error)
        return names;
    const std::string wanted = "." + inExtension;
    for (; it != fs::directory_iterator(); it.increment(error))
    {
        if (error)
            break;
        std::error_code typeError;
        if (!it->is_regular_file(typeError) || typeError)
            continue;
        const fs::path& path = it->path();
        // Only the last extension counts: "Pad.v2.env" matches "env" and is listed as "Pad.v2".
        if (path.extension().string() != wanted)
            continue;
        names.push_back(path.stem().string());
    }
    return names;
}

} // namespace

std::string EncodeBase64(const uint8_t* inBytes, size_t inSize)
{
    std::string text;
    // Rounds up to whole groups of three: 4 bytes reserve (4 + 2) / 3 * 4 = 8 characters.
    text.reserve((inSize + 2) / 3 * 4);
    for (size_t i = 0; i < inSize; i += 3)
    {
        const uint32_t b0 = inBytes[i];
        const uint32_t b1 = i + 1 < inSize ? inBytes[i + 1] : 0;
        const uint32_t b2 = i + 2 < inSize ? inBytes[i + 2] : 0;
        // Bytes past the end count as zero and their characters become '='. The single byte 0x4D
        // makes the group 0x4D0000, whose first sextets are 19 and 16, giving "TQ==".
        const uint32_t group = (b0 << 16) | (b1 << 8) | b2;
        text += kAlphabet[(group >> 18) & 63];
        text += kAlphabet[(group >> 12) & 63];
        text += i + 1 < inSize ? kAlphabet[(group >> 6) & 63] : '=';
        text += i + 2 < inSize ? kAlphabet[group & 63] : '=';
    }
    return text;
}

bool DecodeBase64(const std::string& inText, std::vector<uint8_t>& outBytes)
{
    outBytes.clear();
    for (size_t i = 0; i < inText.size(); i += 4)
    {
        if (i + 4 > inText.size())
            return false;
        const int s0 = SextetOf(inText[i]);
        const int s1 = SextetOf(inText[i + 1]);
        if (s0 < 0 || s1 < 0)
            return false;
        const char c2 = inText[i + 2];
        const char c3 = inText[i + 3];
        // Stored before the third character is checked, so the failure paths below take it out
        // again and no part of a bad group remains. For "TQ==" this is 19 << 2 | 16 >> 4 = 77, or
        // 0x4D.
        outBytes.push_back(static_cast<uint8_t>((s0 << 2) | (s1 >> 4)));
        if (c2 == '=')
            continue;
        const int s2 = SextetOf(c2);
        if (s2 < 0)
        {
            outBytes.pop_back();
            return false;
        }
        if (c3 == '=')
        {
            outBytes.push_back(static_cast<uint8_t>(((s1 & 15) << 4) | (s2 >> 2)));
            continue;
        }
        const int s3 = SextetOf(c3);
        if (s3 < 0)
        {
            outBytes.pop_back();
            return false;
        }
        outBytes.push_back(static_cast<uint8_t>(((s1 & 15) << 4) | (s2 >> 2)));
        // "TWFu" has the sextets 19, 22, 5 and 46 and yields 77, 97 and, from this line, (5 & 3)
        // << 6 | 46 = 110.
        outBytes.push_back(static_cast<uint8_t>(((s2 & 3) << 6) | s3));
    }
    return true;
}

std::vector<std::string> ListPresets(const std::string& inFolder, const std::string& inExtension, bool inSubfolders,
                                     bool inDefaultFirst)
{
    const fs::path folder(inFolder);
    std::vector<std::string> names = StemsOf(folder, inExtension);
    std::sort(names.begin(), names.end());
    if (inDefaultFirst)
    {
        const auto found = std::find(names.begin(), names.end(), "Default");
        // Moves the one entry to the front and keeps the order of the rest: Bass, Default, Lead
        // becomes Default, Bass, Lead.
        if (found != names.end())
            std::rotate(names.begin(), found, found + 1);
    }
    if (!inSubfolders)
        return names;

    std::vector<std::string> nested;
    std::error_code error;
    fs::directory_iterator it(folder, error);
    if (error)
        return names;
    for (; it != fs::directory_iterator(); it.increment(error))
    {
        if (error)
            break;
        std::error_code typeError;
        if (!it->is_directory(typeError) || typeError)
            continue;
        const std::string sub = it->path().filename().string();
        // StemsOf does not descend, so folders inside a subfolder are not searched.
        for (const std::string& name : StemsOf(it->path(), inExtension))
            nested.push_back(sub + "/" + name);
    }
    std::sort(nested.begin(), nested.end());
    names.insert(names.end(), nested.begin(), nested.end());
    return names;
}

bool IsPresetNameValid(const std::string& inName)
{
    if (inName.empty() || inName.size() > 200 || inName.front() == '.')
        return false;
    return std::none_of(inName.begin(), inName.end(), [](char inCharacter) {
        // Where char is signed, the bytes of accented UTF-8 letters are negative and would pass
        // for control characters without this cast.
        const auto byte = static_cast<unsigned char>(inCharacter);
        return inCharacter == '/' || inCharacter == '\\' || byte < 0x20 || byte == 0x7F;
    });
}

// "Pads/Warm" becomes "Warm", and an entry without a slash comes back unchanged.
std::string DisplayName(const std::string& inEntry, bool inSubfolders)
{
    if (!inSubfolders)
        return inEntry;
    const size_t slash = inEntry.find('/');
    return slash == std::string::npos ? inEntry : inEntry.substr(slash + 1);
}

} // namespace Norvane::JuceNorvaneLib::LocalPresetFiles
