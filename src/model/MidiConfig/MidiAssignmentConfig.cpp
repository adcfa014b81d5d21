#include "MidiConfig/MidiAssignmentConfig.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>

namespace Norvane::JuceNorvaneLib {

namespace {

const char* const kTakeoverKeywords[] = {"none", "hook", "scale", "legacy_relative", "knob", "global"};

// FNV-1a over the name and the fields of the entries that are not fresh (the padding bytes of an
// entry are not part of its value).
class ContentHasher
{
public:
    explicit ContentHasher(const char (&inName)[MidiAssignmentConfig::kNameSize])
    {
        for (std::size_t i = 0; i < MidiAssignmentConfig::kNameSize && inName[i] != '\0'; ++i)
            Mix(static_cast<uint8_t>(inName[i]));
    }
    void Add(int32_t inIndex, const MidiAssignmentEntry& inEntry)
    {
        if (!inEntry.mAssigned && inEntry == MidiAssignmentEntry())
            return;
        Mix(static_cast<uint64_t>(inIndex));
        Mix(static_cast<uint64_t>(static_cast<uint32_t>(inEntry.mParamId)) | (uint64_t{inEntry.mAssigned} << 32) |
            (uint64_t{static_cast<uint8_t>(inEntry.mRelative)} << 40));
        Mix(uint64_t{inEntry.mMinimum} | (uint64_t{inEntry.mMaximum} << 8) |
            (uint64_t{static_cast<uint8_t>(inEntry.mTakeover)} << 16));
    }
    std::size_t Get() const { return static_cast<std::size_t>(mHash); }

private:
    void Mix(uint64_t inValue)
    {
        mHash ^= inValue;
        mHash *= 1099511628211ull;
    }
    uint64_t mHash = 14695981039346656037ull;
};

void CopyName(const std::string& inName, char (&outName)[MidiAssignmentConfig::kNameSize])
{
    std::memset(outName, 0, MidiAssignmentConfig::kNameSize);
    std::memcpy(outName, inName.data(),
                inName.size() < MidiAssignmentConfig::kNameSize ? inName.size() : MidiAssignmentConfig::kNameSize - 1);
}

} // namespace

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
    CopyName(inName, mName);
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
    ContentHasher hasher(mName);
    for (int32_t i = 0; i < kNbAssignableControllers; ++i)
        hasher.Add(i, mEntries[i]);
    return hasher.Get();
}

uint8_t MidiAssignmentConfig::NormalisedToByte(float inValue)
{
    // NaN and values outside [0, 1] are held to the range the byte can hold.
    const float value = inValue > 0.0f ? (inValue < 1.0f ? inValue : 1.0f) : 0.0f;
    const float scaled = value * 127.0f;
    return static_cast<uint8_t>(static_cast<int32_t>(scaled >= 0.0f ? scaled + 0.5f : scaled - 0.5f));
}

// ---------------------------------------------------------------------------------------------

void SparseMidiAssignmentConfig::Reset(const std::string& inName)
{
    CopyName(inName, mName);
    mEntries.clear();
}

void SparseMidiAssignmentConfig::Set(int32_t inIndex, const MidiAssignmentEntry& inEntry)
{
    // Files list their assignments in index order: the entry goes at the end, mostly.
    auto place = mEntries.end();
    if (!mEntries.empty() && mEntries.back().first >= inIndex)
        place = std::lower_bound(mEntries.begin(), mEntries.end(), inIndex,
                                 [](const auto& inHeld, int32_t inWanted) { return inHeld.first < inWanted; });
    if (place != mEntries.end() && place->first == inIndex)
        place->second = inEntry;
    else
        mEntries.insert(place, {inIndex, inEntry});
}

void SparseMidiAssignmentConfig::FillFreshConfig(MidiAssignmentConfig& ioConfig) const
{
    std::memcpy(ioConfig.mName, mName, MidiAssignmentConfig::kNameSize);
    for (const auto& [index, entry] : mEntries)
        ioConfig.mEntries[index] = entry;
}

std::size_t SparseMidiAssignmentConfig::ContentHash() const
{
    ContentHasher hasher(mName);
    for (const auto& [index, entry] : mEntries)
        hasher.Add(index, entry);
    return hasher.Get();
}

namespace {

// The fields after mAssigned, read together: the parameter id and the four one-byte fields lie
// side by side, without padding between them.
static_assert(offsetof(MidiAssignmentEntry, mRelative) == offsetof(MidiAssignmentEntry, mParamId) + 4 &&
                  offsetof(MidiAssignmentEntry, mMinimum) == offsetof(MidiAssignmentEntry, mParamId) + 5 &&
                  offsetof(MidiAssignmentEntry, mMaximum) == offsetof(MidiAssignmentEntry, mParamId) + 6 &&
                  offsetof(MidiAssignmentEntry, mTakeover) == offsetof(MidiAssignmentEntry, mParamId) + 7,
              "the fields after mAssigned are contiguous");

uint64_t FieldsAfterAssigned(const MidiAssignmentEntry& inEntry)
{
    uint64_t fields = 0;
    std::memcpy(&fields, &inEntry.mParamId, sizeof fields);
    return fields;
}

// Whether every entry of [inBegin, inEnd) equals a fresh one.
bool AreFresh(const MidiAssignmentEntry* inBegin, const MidiAssignmentEntry* inEnd)
{
    const MidiAssignmentEntry fresh;
    const uint64_t freshFields = FieldsAfterAssigned(fresh);
    for (const MidiAssignmentEntry* entry = inBegin; entry != inEnd; ++entry)
        if (entry->mAssigned != fresh.mAssigned || FieldsAfterAssigned(*entry) != freshFields)
            return false;
    return true;
}

} // namespace

bool SparseMidiAssignmentConfig::HasSameContent(const MidiAssignmentConfig& inConfig) const
{
    if (std::strncmp(mName, inConfig.mName, MidiAssignmentConfig::kNameSize) != 0)
        return false;
    // The runs of fresh entries between the set ones, and the set ones. An index out of order or
    // out of range ends the set ones: each index after the last in order is compared as fresh.
    const MidiAssignmentEntry* const entries = inConfig.mEntries;
    int32_t next = 0;
    for (const auto& [index, entry] : mEntries)
    {
        if (index < next || index >= MidiAssignmentConfig::kNbAssignableControllers)
            break;
        if (!AreFresh(entries + next, entries + index) || entries[index] != entry)
            return false;
        next = index + 1;
    }
    return AreFresh(entries + next, entries + MidiAssignmentConfig::kNbAssignableControllers);
}

} // namespace Norvane::JuceNorvaneLib
