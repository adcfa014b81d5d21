/*
 * Converts parts of a MIDI assignment between stored and working form: take-over modes and
 * keywords, a fixed-size name buffer and a string, a normalised value and a byte from 0 to 127.
 */
#include "Midi/MidiAssignmentConfig.h"

#include <cstring>

namespace Norvane::JuceNorvaneLib {

namespace {
// Indexed by mode, so the order has to follow the modes from kTakeoverNone to kTakeoverGlobal.
const char* const kTakeoverKeywords[] = {"none", "hook", "scale", "legacy_relative", "knob", "global"};
}

const char* GetTakeoverModeKeyword(int32_t inMode)
{
    return inMode >= kTakeoverNone && inMode <= kTakeoverGlobal ? kTakeoverKeywords[inMode] : "";
}

int32_t GetTakeoverModeFromKeyword(const std::string& inKeyword)
{
    for (int32_t mode = kTakeoverNone; mode <= kTakeoverGlobal; ++mode)
        if (inKeyword == kTakeoverKeywords[mode])
            return mode;
    return -1;
}

std::string MidiAssignmentConfig::GetName() const
{
    return std::string(mName, ::strnlen(mName, kNameSize));
}

void MidiAssignmentConfig::SetName(const std::string& inName)
{
    std::memset(mName, 0, kNameSize);
    // A longer name is cut to kNameSize - 1 bytes, which leaves the last zero as terminator.
    std::memcpy(mName, inName.data(), inName.size() < kNameSize ? inName.size() : kNameSize - 1);
}

uint8_t MidiAssignmentConfig::NormalisedToByte(float inValue)
{
    // NaN and values outside [0, 1] are held to the range the byte can hold.
    const float value = inValue > 0.0f ? (inValue < 1.0f ? inValue : 1.0f) : 0.0f;
    // Rounds to the nearest step: 0.5 becomes 63.5 and then 64.
    const float scaled = value * 127.0f;
    return static_cast<uint8_t>(static_cast<int32_t>(scaled >= 0.0f ? scaled + 0.5f : scaled - 0.5f));
}

} // namespace Norvane::JuceNorvaneLib
