#include "MidiConfig/MidiAssignmentConfig.h"

#include <cstring>

namespace Norvane::JuceNorvaneLib {

namespace {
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
    std::memcpy(mName, inName.data(), inName.size() < kNameSize ? inName.size() : kNameSize - 1);
}

bool MidiAssignmentConfig::HasSameContent(const MidiAssignmentConfig& inOther) const
{
    if (std::strncmp(mName, inOther.mName, kNameSize) != 0)
        return false;
    for (int32_t i = 0; i < kNbAssignableControllers; ++i)
        if (mEntries[i] != inOther.mEntries[i])
            return false;
    return true;
}

std::size_t MidiAssignmentConfig::ContentHash() const
{
    // FNV-1a over the name and the fields of the assigned entries (the padding bytes of an entry
    // are not part of its value).
    uint64_t hash = 14695981039346656037ull;
    const auto mix = [&hash](uint64_t inValue) {
        hash ^= inValue;
        hash *= 1099511628211ull;
    };
    for (std::size_t i = 0; i < kNameSize && mName[i] != '\0'; ++i)
        mix(static_cast<uint8_t>(mName[i]));
    for (int32_t i = 0; i < kNbAssignableControllers; ++i)
    {
        const MidiAssignmentEntry& entry = mEntries[i];
        if (!entry.mAssigned && entry == MidiAssignmentEntry())
            continue;
        mix(static_cast<uint64_t>(i));
        mix(static_cast<uint64_t>(static_cast<uint32_t>(entry.mParamId)) | (uint64_t{entry.mAssigned} << 32) |
            (uint64_t{static_cast<uint8_t>(entry.mRelative)} << 40));
        mix(uint64_t{entry.mMinimum} | (uint64_t{entry.mMaximum} << 8) |
            (uint64_t{static_cast<uint8_t>(entry.mTakeover)} << 16));
    }
    return static_cast<std::size_t>(hash);
}

uint8_t MidiAssignmentConfig::NormalisedToByte(float inValue)
{
    // NaN and values outside [0, 1] are held to the range the byte can hold.
    const float value = inValue > 0.0f ? (inValue < 1.0f ? inValue : 1.0f) : 0.0f;
    const float scaled = value * 127.0f;
    return static_cast<uint8_t>(static_cast<int32_t>(scaled >= 0.0f ? scaled + 0.5f : scaled - 0.5f));
}

} // namespace Norvane::JuceNorvaneLib
