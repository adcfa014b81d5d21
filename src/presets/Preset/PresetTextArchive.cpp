/*
 * Writes and reads preset values as one line of blank-separated text, the writer and the reader
 * mirroring each other. Nothing in the stream names or types an item, so loads must follow the
 * order and types of the saves. Both constructors deal with the header, a signature and a library
 * version, before any value passes. On the writing side everything but a text's bytes goes through
 * PutToken; on the reading side numbers come from NextToken, and texts are taken by their
 * announced length. Each side remembers the class keys it has met, because class information
 * stands in the stream only at the first use of a key.
 */
#include "Preset/PresetTextArchive.h"

#include "PortableBinaryArchive.h"

#include <algorithm>
#include <cmath>
#include <charconv>
#include <exception>
#include <limits>
#include <stdexcept>
#include <system_error>

namespace Norvane::JuceNorvaneLib {

namespace {

const std::string kSignature = "serialization::archive";

// Longest item other than a text: a number never needs more.
constexpr std::size_t kMaxTokenLength = 64;
// Texts are read in pieces of this size, so memory follows the bytes that really arrive.
constexpr std::size_t kTextChunk = 64 * 1024;

[[noreturn]] void ThrowInputError()
{
    throw PortableArchiveException(PortableArchiveException::kInputStreamError);
}

// The test is fixed to these six characters, whatever the locale. NextToken rules out end of input
// before asking.
bool IsBlank(int inChar)
{
    return inChar == ' ' || inChar == '\t' || inChar == '\n' || inChar == '\v' || inChar == '\f' || inChar == '\r';
}

} // namespace

// Gives the shortest decimal that reads back as the same float if eight digits are enough, else
// the value rounded to eight significant digits. Starting from the shortest form keeps 0.1f as
// "0.1".
std::string FormatFloat(float inValue)
{
    constexpr int kPrecision = 8;
    char buffer[48];
    // Infinities and NaN have no exponent mark, which the digit handling below depends on, so they
    // leave here as words such as "inf".
    if (!std::isfinite(inValue))
    {
        const auto result = std::to_chars(buffer, buffer + sizeof(buffer), static_cast<double>(inValue),
                                          std::chars_format::general, kPrecision);
        return std::string(buffer, result.ptr);
    }
    // The shortest digits that give the float back, e.g. "1e-05" or "3.3333334e-01".
    const auto shortest = std::to_chars(buffer, buffer + sizeof(buffer), inValue, std::chars_format::scientific);
    const std::string scientific(buffer, shortest.ptr);
    const bool negative = scientific[0] == '-';
    const std::size_t exponentMark = scientific.find('e');
    std::string digits;
    for (std::size_t i = negative ? 1 : 0; i < exponentMark; ++i)
        if (scientific[i] != '.')
            digits.push_back(scientific[i]);
    if (digits.size() > static_cast<std::size_t>(kPrecision))
    {
        const auto result = std::to_chars(buffer, buffer + sizeof(buffer), static_cast<double>(inValue),
                                          std::chars_format::general, kPrecision);
        return std::string(buffer, result.ptr);
    }
    // The sign is part of the substring and std::stoi accepts it: "1.2345e+03" gives 3, with
    // digits "12345".
    const int exponent = std::stoi(scientific.substr(exponentMark + 1));

    // Laid out as the default notation at precision 8 lays out a value with these digits.
    std::string text = negative ? "-" : "";
    // Exponents from -4 to 7 are written without an exponent: 0.00025 has digits "25" and exponent
    // -4, so three zeros follow "0.". Outside that range 1e8 becomes "1e+08", its exponent padded
    // to at least two digits.
    if (exponent < -4 || exponent >= kPrecision)
    {
        text += digits[0];
        if (digits.size() > 1)
            text += "." + digits.substr(1);
        const int magnitude = exponent < 0 ? -exponent : exponent;
        text += exponent < 0 ? "e-" : "e+";
        if (magnitude < 10)
            text += '0';
        text += std::to_string(magnitude);
    }
    else if (exponent >= 0)
    {
        // With exponent 3 there are four integer digits, so "12345" becomes "1234.5"; with
        // exponent 2 a lone "1" is filled up to "100".
        const std::size_t integerDigits = static_cast<std::size_t>(exponent) + 1;
        if (digits.size() <= integerDigits)
            text += digits + std::string(integerDigits - digits.size(), '0');
        else
            text += digits.substr(0, integerDigits) + "." + digits.substr(integerDigits);
    }
    else
        text += "0." + std::string(static_cast<std::size_t>(-exponent - 1), '0') + digits;
    return text;
}

// ---------------------------------------------------------------------------------------------
// Writer

PresetTextOArchive::PresetTextOArchive(std::ostream& inStream)
    : mStream(inStream)
{
    // The header starts with "22 serialization::archive", 22 being the signature's length.
    SaveText(kSignature);
    SaveUInt32(kArchiveLibraryVersion);
}

// A destructor must not throw, so a failure of this implicit Close is swallowed; a caller who
// needs to know of it calls Close first. During unwinding the ending is left out altogether.
PresetTextOArchive::~PresetTextOArchive()
{
    if (mClosed || std::uncaught_exceptions() > 0)
        return;
    try
    {
        Close();
    }
    catch (...)
    {
    }
}

void PresetTextOArchive::Close()
{
    if (mClosed)
        return;
    // Set before writing, so that a Close that throws is not tried again by the destructor.
    mClosed = true;
    mStream.put('\n');
    mStream.flush();
    Check();
}

void PresetTextOArchive::Check()
{
    if (!mStream)
        throw PortableArchiveException(PortableArchiveException::kOutputStreamError);
}

void PresetTextOArchive::PutToken(const char* inBegin, const char* inEnd)
{
    // The separator goes before a token, not after it, so the archive starts directly with its
    // first digit.
    if (!mFirstToken)
        mStream.put(' ');
    mFirstToken = false;
    mStream.write(inBegin, inEnd - inBegin);
    Check();
}

void PresetTextOArchive::SaveBool(bool inValue)
{
    const char digit = inValue ? '1' : '0';
    PutToken(&digit, &digit + 1);
}

// Goes through the integer path so that 65 is stored as "65" and not as the character "A".
void PresetTextOArchive::SaveUInt8(uint8_t inValue)
{
    SaveUInt32(inValue);
}

void PresetTextOArchive::SaveInt32(int32_t inValue)
{
    char buffer[16];
    const auto result = std::to_chars(buffer, buffer + sizeof(buffer), inValue);
    PutToken(buffer, result.ptr);
}

void PresetTextOArchive::SaveUInt32(uint32_t inValue)
{
    SaveUInt64(inValue);
}

void PresetTextOArchive::SaveUInt64(uint64_t inValue)
{
    char buffer[24];
    const auto result = std::to_chars(buffer, buffer + sizeof(buffer), inValue);
    PutToken(buffer, result.ptr);
}

void PresetTextOArchive::SaveFloat(float inValue)
{
    const std::string text = FormatFloat(inValue);
    PutToken(text.data(), text.data() + text.size());
}

// The bytes are written raw, blanks and line breaks included; only the length marks the end. An
// empty text leaves "0" and a space, and the next token adds its own space, which the reader skips
// as a run of blanks.
void PresetTextOArchive::SaveText(const std::string& inText)
{
    SaveUInt64(inText.size());
    mStream.put(' ');
    mStream.write(inText.data(), static_cast<std::streamsize>(inText.size()));
    Check();
}

// The key itself is not written, so the reader has to meet the classes in the same order.
void PresetTextOArchive::SaveClassInfo(const std::string& inClassKey, uint32_t inClassVersion)
{
    if (!mSeenClasses.insert(inClassKey).second)
        return;
    SaveBool(false); // tracking: no object of these classes is tracked
    SaveUInt32(inClassVersion);
}

void PresetTextOArchive::SaveCount(uint64_t inCount)
{
    SaveUInt64(inCount);
}

void PresetTextOArchive::SaveItemVersion(uint32_t inItemVersion)
{
    SaveUInt32(inItemVersion);
}

// ---------------------------------------------------------------------------------------------
// Reader

PresetTextIArchive::PresetTextIArchive(std::istream& inStream)
    : mStream(inStream)
{
    std::string signature;
    // The signature's announced length is checked before anything is read into memory.
    const uint64_t length = LoadUnsigned(std::numeric_limits<uint64_t>::max());
    if (length != kSignature.size())
        throw PortableArchiveException(PortableArchiveException::kInvalidSignature);
    signature.resize(kSignature.size());
    // Takes the single separator after the length; the signature's bytes start right behind it.
    if (mStream.get() == std::char_traits<char>::eof())
        ThrowInputError();
    mStream.read(signature.data(), static_cast<std::streamsize>(signature.size()));
    if (static_cast<std::size_t>(mStream.gcount()) != signature.size())
        ThrowInputError();
    if (signature != kSignature)
        throw PortableArchiveException(PortableArchiveException::kInvalidSignature);
    const uint64_t version = LoadUnsigned(std::numeric_limits<uint64_t>::max());
    if (version > kArchiveLibraryVersion)
        throw PortableArchiveException(PortableArchiveException::kUnsupportedVersion);
    mLibraryVersion = static_cast<uint32_t>(version);
}

// Stops in front of the blank that ends the token and leaves it in the stream. LoadText and the
// constructor count on this when they take exactly one separator after a length.
std::string PresetTextIArchive::NextToken()
{
    int c = mStream.peek();
    while (c != std::char_traits<char>::eof() && IsBlank(c))
    {
        mStream.get();
        c = mStream.peek();
    }
    if (c == std::char_traits<char>::eof())
        ThrowInputError();
    std::string token;
    while (c != std::char_traits<char>::eof() && !IsBlank(c))
    {
        // A 65th character is an error, so input without blanks cannot make the token grow
        // endlessly.
        if (token.size() >= kMaxTokenLength)
            ThrowInputError();
        token.push_back(static_cast<char>(mStream.get()));
        c = mStream.peek();
    }
    return token;
}

// The whole token must be a number of at most inMax: "12x", "-1" and a value beyond 64 bits all
// throw, as does "256" when LoadUInt8 asks. std::from_chars accepts no plus sign, so one is
// stepped over first.
uint64_t PresetTextIArchive::LoadUnsigned(uint64_t inMax)
{
    const std::string token = NextToken();
    const char* begin = token.data();
    const char* end = begin + token.size();
    if (begin != end && *begin == '+')
        ++begin;
    uint64_t value = 0;
    const auto result = std::from_chars(begin, end, value);
    if (result.ec != std::errc() || result.ptr != end || value > inMax)
        ThrowInputError();
    return value;
}

int64_t PresetTextIArchive::LoadSigned(int64_t inMin, int64_t inMax)
{
    const std::string token = NextToken();
    const char* begin = token.data();
    const char* end = begin + token.size();
    if (begin != end && *begin == '+')
        ++begin;
    int64_t value = 0;
    const auto result = std::from_chars(begin, end, value);
    if (result.ec != std::errc() || result.ptr != end || value < inMin || value > inMax)
        ThrowInputError();
    return value;
}

bool PresetTextIArchive::LoadBool()
{
    return LoadUnsigned(1) != 0;
}

uint8_t PresetTextIArchive::LoadUInt8()
{
    return static_cast<uint8_t>(LoadUnsigned(std::numeric_limits<uint8_t>::max()));
}

int32_t PresetTextIArchive::LoadInt32()
{
    return static_cast<int32_t>(LoadSigned(std::numeric_limits<int32_t>::min(), std::numeric_limits<int32_t>::max()));
}

uint32_t PresetTextIArchive::LoadUInt32()
{
    return static_cast<uint32_t>(LoadUnsigned(std::numeric_limits<uint32_t>::max()));
}

uint64_t PresetTextIArchive::LoadUInt64()
{
    return LoadUnsigned(std::numeric_limits<uint64_t>::max());
}

// A number outside float's range, such as "1e40", throws instead of becoming infinity, while the
// words "inf" and "nan" are accepted.
float PresetTextIArchive::LoadFloat()
{
    const std::string token = NextToken();
    const char* begin = token.data();
    const char* end = begin + token.size();
    if (begin != end && *begin == '+')
        ++begin;
    float value = 0.0f;
    const auto result = std::from_chars(begin, end, value, std::chars_format::general);
    if (result.ec != std::errc() || result.ptr != end)
        ThrowInputError();
    return value;
}

void PresetTextIArchive::LoadText(std::string& outText)
{
    const uint64_t length = LoadUInt64();
    outText.clear();
    // Returns without taking the separator; the next token's search skips it.
    if (length == 0)
        return;
    if (length > outText.max_size())
        throw std::length_error("basic_string::_M_create");
    // The one separator after the length.
    if (mStream.get() == std::char_traits<char>::eof())
        ThrowInputError();
    uint64_t remaining = length;
    while (remaining > 0)
    {
        // A length of 150000 is read as 65536, 65536 and 18928 bytes. A false huge length
        // therefore fails at the first short piece, before more memory is taken.
        const std::size_t piece = static_cast<std::size_t>(std::min<uint64_t>(remaining, kTextChunk));
        const std::size_t start = outText.size();
        outText.resize(start + piece);
        mStream.read(outText.data() + start, static_cast<std::streamsize>(piece));
        if (static_cast<std::size_t>(mStream.gcount()) != piece)
            ThrowInputError();
        remaining -= piece;
    }
}

// Only the first call for a key consumes tokens; later calls answer from the map, matching
// SaveClassInfo.
uint32_t PresetTextIArchive::LoadClassInfo(const std::string& inClassKey)
{
    const auto found = mClassVersions.find(inClassKey);
    if (found != mClassVersions.end())
        return found->second;
    LoadBool(); // tracking: these classes are never saved through pointers, so no object ids follow
    const uint32_t version = LoadUInt32();
    mClassVersions.emplace(inClassKey, version);
    return version;
}

uint64_t PresetTextIArchive::LoadCount()
{
    const uint64_t count = LoadUInt64();
    if (count > static_cast<uint64_t>(std::numeric_limits<std::ptrdiff_t>::max()))
        throw std::length_error("collection count too large");
    return count;
}

uint32_t PresetTextIArchive::LoadItemVersion()
{
    // Archives up to library version 3 are read as having no item version; loading one would
    // swallow the token that follows.
    if (mLibraryVersion <= 3)
        return 0;
    return LoadUInt32();
}

} // namespace Norvane::JuceNorvaneLib
