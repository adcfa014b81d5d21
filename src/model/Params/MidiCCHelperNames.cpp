#include "Params/MidiCCHelperNames.h"

#include "Params/ParamIds.h"

#include <cstring>

namespace Norvane::WrapperLib {

namespace {

constexpr char kPrefix[] = "MIDI CC helper ";
constexpr size_t kPrefixSize = sizeof(kPrefix) - 1;

// A decimal number of one to three digits without a leading zero, from ioPosition on.
bool ReadNumber(const std::string& inText, size_t& ioPosition, uint32_t& outValue)
{
    const size_t start = ioPosition;
    outValue = 0;
    while (ioPosition < inText.size() && ioPosition - start < 4 && inText[ioPosition] >= '0' &&
           inText[ioPosition] <= '9')
        outValue = outValue * 10 + static_cast<uint32_t>(inText[ioPosition++] - '0');
    const size_t digits = ioPosition - start;
    return digits >= 1 && digits <= 3 && (digits == 1 || inText[start] != '0');
}

// Appends a number below 1000 in decimal.
char* WriteNumber(char* outText, uint32_t inValue)
{
    if (inValue >= 100)
        *outText++ = static_cast<char>('0' + inValue / 100);
    if (inValue >= 10)
        *outText++ = static_cast<char>('0' + inValue / 10 % 10);
    *outText++ = static_cast<char>('0' + inValue % 10);
    return outText;
}

} // namespace

std::string MakeMIDICCHelperName(uint32_t inChannel, uint32_t inController)
{
    // Made 2,080 times as an instrument loads: no formatting library on the way.
    char name[kPrefixSize + 12];
    std::memcpy(name, kPrefix, kPrefixSize);
    char* end = WriteNumber(name + kPrefixSize, inController % 1000);
    *end++ = ' ';
    *end++ = '[';
    end = WriteNumber(end, inChannel % 1000);
    *end++ = ']';
    return std::string(name, static_cast<size_t>(end - name));
}

bool ParseMIDICCHelperName(const std::string& inName, uint32_t& outOffset)
{
    // Asked of every name added and looked up: most names are told apart by their size or first bytes.
    if (inName.size() < kPrefixSize || std::memcmp(inName.data(), kPrefix, kPrefixSize) != 0)
        return false;
    size_t position = kPrefixSize;
    uint32_t controller = 0;
    uint32_t channel = 0;
    if (!ReadNumber(inName, position, controller) || inName.compare(position, 2, " [") != 0)
        return false;
    position += 2;
    if (!ReadNumber(inName, position, channel) || position + 1 != inName.size() || inName[position] != ']')
        return false;
    if (controller >= kNbMidiCCPerChannel || channel < 1 || channel > kNbMidiChannels)
        return false;
    outOffset = (channel - 1) * kNbMidiCCPerChannel + controller;
    return true;
}

} // namespace Norvane::WrapperLib
