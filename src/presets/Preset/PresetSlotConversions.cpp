/*
 * Converts a preset in place between a single instrument and a slot of a two-slot tonebay preset,
 * and also clears slots and renames parts. A slot's values are told apart by a name prefix in the
 * float and data maps, so a conversion adds, strips or swaps prefixes while ids move between the
 * preset's own id and its child lists. Slots count from 1 and slot n uses index n - 1 of those
 * lists; slot 0 stands for the preset itself. The checks that return false come before the first
 * change, so a refused call leaves the preset as it was.
 */
#include "Preset/PresetData.h"

#include "CLog.h"
#include "Params/InstrumentIds.h"

#include <algorithm>
#include <cstring>
#include <utility>

namespace Norvane::JuceNorvaneLib {

namespace {

namespace InstrumentIds = Norvane::WrapperLib::InstrumentIds;

const char* const kCategory = "preset";
const std::string kHardwareMappingPrefix = "__HW_Mapped__";
// Slot 2 of a multi stores its hardware mapping indexes this much higher than the single preset.
constexpr int32_t kSlot2HardwareMappingOffset = 20;
// An index with this value is never shifted; otherwise an unmapped entry would turn into index 19
// on its way into slot 2.
constexpr int32_t kNotMapped = -1;

std::string SlotPrefix(uint32_t inSlot)
{
    return InstrumentIds::GetSlotNaming(inSlot, InstrumentIds::kTonebayIndex).first;
}

bool StartsWith(const std::string& inText, const std::string& inPrefix)
{
    // A text shorter than the prefix compares unequal, so no length check is needed; an empty
    // prefix matches everything.
    return inText.compare(0, inPrefix.size(), inPrefix) == 0;
}

// Moves the index of a hardware mapping entry by the offset; entries that map nothing stay as
// they are. The result is exactly four bytes. Entries shorter than an index are left alone.
void ShiftHardwareMapping(const std::string& inName, std::string& ioData, int32_t inOffset)
{
    // The name must come without its slot prefix, so callers pass it before adding the prefix or
    // after stripping it.
    if (!StartsWith(inName, kHardwareMappingPrefix) || ioData.size() < sizeof(int32_t))
        return;
    // The index is put together byte by byte, lowest first, so the result depends on neither the
    // host's byte order nor the alignment of the string data.
    const auto* bytes = reinterpret_cast<const unsigned char*>(ioData.data());
    const uint32_t stored = uint32_t(bytes[0]) | uint32_t(bytes[1]) << 8 | uint32_t(bytes[2]) << 16 |
                            uint32_t(bytes[3]) << 24;
    if (static_cast<int32_t>(stored) == kNotMapped)
        return;
    // Unsigned arithmetic wraps where a signed sum would overflow; +offset and -offset still cancel.
    const uint32_t shifted = stored + static_cast<uint32_t>(inOffset);
    // Written back in the same byte order: index 3 moved by 20 is stored as the bytes 23, 0, 0, 0.
    std::string result(sizeof(int32_t), '\0');
    for (size_t i = 0; i < sizeof(int32_t); ++i)
        result[i] = static_cast<char>((shifted >> (8 * i)) & 0xFF);
    ioData = std::move(result);
}

} // namespace

bool PresetData::ConvertPresetToTonebaySlot(uint32_t inSlot, int32_t inMode)
{
    if (inSlot == 0)
    {
        NLOG(kCategory, kLogInfo, "Cannot load a preset on slot 0 ", mId.ToDebugString());
        return false;
    }
    if (inSlot > 2)
    {
        NLOG(kCategory, kLogError, NLOG_LOCATION, "Cannot convert on slot bigger than 2 (tonebay slots nb)",
             mId.ToDebugString());
        return false;
    }

    // Putting the same prefix before every name keeps the sorted order, so the end of the new map
    // is the right hint for each insertion.
    const std::string prefix = SlotPrefix(inSlot);
    std::map<std::string, float> floats;
    for (const auto& [name, value] : mFloatMap)
        floats.emplace_hint(floats.end(), prefix + name, value);
    std::map<std::string, std::string> data;
    for (const auto& [name, bytes] : mDataMap)
    {
        std::string value = bytes;
        if (inSlot == 2)
            ShiftHardwareMapping(name, value, kSlot2HardwareMappingOffset);
        data.emplace_hint(data.end(), prefix + name, std::move(value));
    }

    // Copied before the id is changed, since the single's own id becomes the child entry of the
    // slot.
    PresetDataId single = mId;
    std::vector<PresetDataId> singleChildren = std::move(mChildIds);
    mChildIds.assign(2, PresetDataId());
    mChildParts.assign(2, std::vector<PresetDataId>());
    // What were the children of the single are now the parts of the slot's instrument, one level
    // further down; the other slot starts with an empty id and no parts.
    mChildParts[inSlot - 1] = std::move(singleChildren);
    if (inSlot == 1)
    {
        mId.mInstrumentPart1 = single.mInstrumentIndex;
        mId.mInstrumentPart1VariationIdx = single.mVariationIndex;
    }
    else
    {
        mId.mInstrumentPart2 = single.mInstrumentIndex;
        mId.mInstrumentPart2VariationIdx = single.mVariationIndex;
    }
    // Moved only now, because the part fields above still read from it.
    mChildIds[inSlot - 1] = std::move(single);
    // Just the instrument, the mode and the part fields of this slot change; the remaining fields
    // of the id carry over from the single.
    mId.mInstrumentIndex = InstrumentIds::kTonebayIndex;
    mId.mMode = inMode;
    mFloatMap = std::move(floats);
    mDataMap = std::move(data);
    return true;
}

bool PresetData::ConvertTonebaySlotToPluginSingle(uint32_t inSlot)
{
    if (inSlot == 0)
    {
        NLOG(kCategory, kLogInfo, "Cannot convert slot 0 (Not supported) - ", mId.ToDebugString());
        return false;
    }
    if (mId.mInstrumentIndex != static_cast<int32_t>(InstrumentIds::kTonebayIndex))
    {
        NLOG(kCategory, kLogError, NLOG_LOCATION, "Can convert ONLY tonebay - ", mId.ToDebugString());
        return false;
    }
    // Mode 0 marks a tonebay preset with a single slot, so only slot 1 can be taken out of it.
    if (inSlot >= 2 && mId.mMode == 0)
    {
        NLOG(kCategory, kLogError, NLOG_LOCATION, "Cannot convert slot ", inSlot,
             " as the current slot is a Single - ", mId.ToDebugString());
        return false;
    }
    if (mChildIds.size() < inSlot)
    {
        NLOG(kCategory, kLogError, NLOG_LOCATION, "Trying to extract slot ", inSlot, " to single when preset only has ",
             mChildIds.size(), " children - ", mId.ToDebugString());
        return false;
    }

    // Only entries with this slot's prefix are carried over; those of the other slot and those
    // without a prefix are dropped. Stripping a shared prefix keeps the order, so the end hint
    // holds here too.
    const std::string prefix = SlotPrefix(inSlot);
    std::map<std::string, float> floats;
    for (const auto& [name, value] : mFloatMap)
        if (StartsWith(name, prefix))
            floats.emplace_hint(floats.end(), name.substr(prefix.size()), value);
    std::map<std::string, std::string> data;
    for (const auto& [name, bytes] : mDataMap)
    {
        if (!StartsWith(name, prefix))
            continue;
        std::string stripped = name.substr(prefix.size());
        std::string value = bytes;
        // Undoes the shift made when the preset was put into slot 2: 23 becomes 3 again.
        if (inSlot == 2)
            ShiftHardwareMapping(stripped, value, -kSlot2HardwareMappingOffset);
        data.emplace_hint(data.end(), std::move(stripped), std::move(value));
    }

    // The record does not force one part list per child: a slot without one has no parts.
    std::vector<PresetDataId> parts;
    if (mChildParts.size() >= inSlot)
        parts = mChildParts[inSlot - 1];
    // A copy, taken before the child list it comes from is replaced. If slot 2 holds instrument B
    // with parts p and q, the preset's id becomes B, its children p and q, and its part lists two
    // empty ones.
    PresetDataId slotId = mChildIds[inSlot - 1];

    mId = std::move(slotId);
    mChildIds = std::move(parts);
    // The multi's part lists describe its slots, not the parts of the extracted instrument: the
    // single gets one empty list per part.
    mChildParts.assign(mChildIds.size(), std::vector<PresetDataId>());
    mFloatMap = std::move(floats);
    mDataMap = std::move(data);
    return true;
}

bool PresetData::RemoveSlot(uint32_t inSlot)
{
    if (inSlot == 0)
    {
        NLOG(kCategory, kLogError, NLOG_LOCATION, "This preset is a Single - cannot remove slot - ",
             mId.ToDebugString());
        return false;
    }
    if (mId.mInstrumentIndex != static_cast<int32_t>(InstrumentIds::kTonebayIndex))
    {
        NLOG(kCategory, kLogError, NLOG_LOCATION, "Can remove slot ONLY on tonebay - ", mId.ToDebugString());
        return false;
    }
    if (mChildIds.size() < inSlot)
    {
        NLOG(kCategory, kLogError, NLOG_LOCATION, "Trying to remove slot ", inSlot, " when preset only has ",
             mChildIds.size(), " children - ", mId.ToDebugString());
        return false;
    }

    if (inSlot == 1)
    {
        // The same pair, 0 and -1, that UpdatePartInstruments gives a slot without a child entry.
        mId.mInstrumentPart1 = 0;
        mId.mInstrumentPart1VariationIdx = -1;
    }
    else if (inSlot == 2)
    {
        mId.mInstrumentPart2 = 0;
        mId.mInstrumentPart2VariationIdx = -1;
    }
    // Emptied rather than erased, so that the other slot keeps its index in the lists.
    mChildIds[inSlot - 1] = PresetDataId();
    if (mChildParts.size() >= inSlot)
        mChildParts[inSlot - 1].clear();

    const std::string prefix = SlotPrefix(inSlot);
    // erase returns the following entry and leaves other iterators valid, so the loop can remove
    // while it walks.
    for (auto it = mFloatMap.begin(); it != mFloatMap.end();)
        it = StartsWith(it->first, prefix) ? mFloatMap.erase(it) : std::next(it);
    for (auto it = mDataMap.begin(); it != mDataMap.end();)
        it = StartsWith(it->first, prefix) ? mDataMap.erase(it) : std::next(it);
    return true;
}

bool PresetData::ConvertPresetChildXToChildY(uint32_t inSourcePart, uint32_t inDestinationPart)
{
    if (inSourcePart == inDestinationPart)
    {
        NLOG(kCategory, kLogInfo, "Do not convert when src and dest are identical");
        return false;
    }
    // A negative index is no instrument kind; as unsigned it names no kind with parts either.
    const uint32_t kind = static_cast<uint32_t>(mId.mInstrumentIndex);
    // An empty prefix for slot 0 is taken as the sign that the index names no instrument with
    // parts.
    if (InstrumentIds::GetSlotNaming(0, kind).first.empty())
    {
        NLOG(kCategory, kLogError, NLOG_LOCATION, "Cannot convert slot when no instrument specified - ",
             mId.ToDebugString());
        return false;
    }

    // Parts count from 0 but slot namings from 1, so moving part 0 to part 1 replaces the prefix
    // of naming 1 with that of naming 2.
    const std::string source = InstrumentIds::GetSlotNaming(inSourcePart + 1, kind).first;
    const std::string destination = InstrumentIds::GetSlotNaming(inDestinationPart + 1, kind).first;
    std::map<std::string, float> floats;
    // Only the source part's entries survive, under the destination's prefix; old values of the
    // destination and entries without the source prefix are dropped. Without a match both maps end
    // up empty and the call still returns true. Ids and child lists are not touched.
    for (const auto& [name, value] : mFloatMap)
        if (StartsWith(name, source))
            floats[destination + name.substr(source.size())] = value;
    std::map<std::string, std::string> data;
    for (const auto& [name, bytes] : mDataMap)
        if (StartsWith(name, source))
            data[destination + name.substr(source.size())] = bytes;
    mFloatMap = std::move(floats);
    mDataMap = std::move(data);
    return true;
}

int32_t PresetData::GetInstrumentIndexOfSlot(uint32_t inSlot) const
{
    if (inSlot == 0)
        return mId.mInstrumentIndex;
    // Valid slots run from 1 to the number of children; a higher one is logged and gives 0.
    if (inSlot <= mChildIds.size())
        return mChildIds[inSlot - 1].mInstrumentIndex;
    NLOG(kCategory, kLogInfo, "Cannot get instrument on slot ", inSlot, " - only ", mChildIds.size(),
         " slots availables");
    return 0;
}

bool PresetData::UpdatePartInstruments()
{
    if (mId.mInstrumentIndex != static_cast<int32_t>(InstrumentIds::kTonebayIndex))
        return false;

    // The part fields are derived again from the child ids, so call this after those have changed.
    // With one child, part 2 gets instrument 0 and variation -1.
    mId.mInstrumentPart1 = GetInstrumentIndexOfSlot(1);
    mId.mInstrumentPart2 = GetInstrumentIndexOfSlot(2);
    // The variation look-ups report a missing child as the instrument look-ups do.
    auto variationOfSlot = [this](uint32_t inSlot) -> int32_t {
        // A negative variation of an existing child is raised to 0, which leaves -1 to mean that
        // there is no child entry.
        if (inSlot <= mChildIds.size())
            return std::max<int32_t>(mChildIds[inSlot - 1].mVariationIndex, 0);
        NLOG(kCategory, kLogInfo, "Cannot get instrument on slot ", inSlot, " - only ", mChildIds.size(),
             " slots availables");
        return -1;
    };
    mId.mInstrumentPart1VariationIdx = variationOfSlot(1);
    mId.mInstrumentPart2VariationIdx = variationOfSlot(2);
    return true;
}

} // namespace Norvane::JuceNorvaneLib
