/*
 * Compares presets and their ids, moves id fields to and from the metadata map, and brings old
 * preset content up to date in memory. UpdateDeprecatedContent drives that upgrade: it renames old
 * types and calls UpgradeFxBus for the main id and for each child, which changes mFloatMap. The
 * variation index is derived from a value in mFloatMap, so UpdateVariationIndex has to run again
 * when that value or the instrument changes. In the same way, UpdateMetadataFromFields has to run
 * after a carried field changes, or the map still holds the earlier value.
 */
#include "Preset/PresetData.h"

#include "CLog.h"
#include "Params/InstrumentIds.h"
#include "Params/InstrumentVariationTable.h"

#include <cmath>
#include <sstream>

namespace Norvane::JuceNorvaneLib {

const std::map<std::string, std::string> kPresetTypeReplacements = {
    {"Guitar", "Keys"},
    {"Percussive", "Percussion"},
};

namespace {

namespace InstrumentIds = WrapperLib::InstrumentIds;

// These numbers are compared with instrument indexes, so they must stay in step with the rows of
// the instrument table.
constexpr int32_t kMultiHostInstrument = 1;
constexpr int32_t kModeFromVariationInstrument = 7;
constexpr int32_t kAlgorithmRescaleInstrument = 25;
constexpr int32_t kVersionLimitedInstrument = 22;
// Multi presets saved up to this version keep their effect-bus values under the old names.
const std::string kLastVersionWithOldFxBus = "3.2.Z.B";
// The multi host reads presets of the version-limited instrument only up to this format version,
// and only those saved before the second version.
const std::string kLastFormatReadingOldPresetsOnly = "4.1.1.0";
const std::string kFirstUnreadableSavedVersion = "1.9.0.0";

const std::map<std::string, std::string>& DeprecatedTypes()
{
    return kPresetTypeReplacements;
}

bool StartsWith(const std::string& inText, const std::string& inPrefix)
{
    // compare() shortens the range to the text's length, so a text shorter than the prefix gives
    // false and does not throw.
    return inText.compare(0, inPrefix.size(), inPrefix) == 0;
}

// Float values within this distance are equal; a difference that is not a number counts as equal.
bool FloatsMatch(float inA, float inB)
{
    const float difference = inA - inB;
    // Two infinities of the same sign also end here, since their difference is not a number;
    // without this test a preset holding one would differ from its own copy.
    if (std::isnan(difference))
        return true;
    return std::fabs(static_cast<double>(difference)) < 0.00001;
}

bool IdListsEqual(const std::vector<PresetDataId>& inA, const std::vector<PresetDataId>& inB)
{
    if (inA.size() != inB.size())
        return false;
    for (std::size_t i = 0; i < inA.size(); ++i)
        if (!(inA[i] == inB[i]))
            return false;
    return true;
}

// A field at its default has its entry erased, so a missing entry means the default. The condition
// at each call must therefore agree with the default that UpdateFieldsFromMetadata uses for the
// same key.
void SetOrRemove(std::map<std::string, std::string>& ioMap, const std::string& inKey, bool inSet,
                 const std::string& inText)
{
    if (inSet)
        ioMap[inKey] = inText;
    else
        ioMap.erase(inKey);
}

int32_t NumberOr(const std::map<std::string, std::string>& inMap, const std::string& inKey, int32_t inDefault)
{
    const auto found = inMap.find(inKey);
    return found == inMap.end() ? inDefault : std::stoi(found->second);
}

std::string TextOr(const std::map<std::string, std::string>& inMap, const std::string& inKey)
{
    const auto found = inMap.find(inKey);
    return found == inMap.end() ? std::string() : found->second;
}

} // namespace

// ---------------------------------------------------------------------------------------------
// PresetDataId

PresetDataId::PresetDataId() = default;

PresetDataId::PresetDataId(const std::string& inPackName, const std::string& inName, const std::string& inType,
                           const std::string& inSoundDesigner)
    : mName(inName)
    , mPackName(inPackName)
    , mSoundDesigner(inSoundDesigner)
    , mType(inType)
{
}

PresetDataId::~PresetDataId() = default;

bool PresetDataId::operator==(const PresetDataId& inOther) const
{
    // The time of the last save takes part, so two presets with the same content saved at
    // different seconds are not equal.
    return mName == inOther.mName && mSoundDesigner == inOther.mSoundDesigner && mPackName == inOther.mPackName &&
           mType == inOther.mType && mInstrumentIndex == inOther.mInstrumentIndex &&
           mIsFavorite == inOther.mIsFavorite && mStyles == inOther.mStyles && mComment == inOther.mComment &&
           mIsFactory == inOther.mIsFactory && mTimeLastSave == inOther.mTimeLastSave &&
           mSavedWithVersion == inOther.mSavedWithVersion && mAttribute1 == inOther.mAttribute1 &&
           mAttribute2 == inOther.mAttribute2 && mAttribute3 == inOther.mAttribute3 && mMode == inOther.mMode;
}

std::string PresetDataId::ToString() const
{
    // A negative index gets an empty name and is not looked up, because the cast would turn it
    // into a very large row number.
    const std::string instrumentName =
        mInstrumentIndex < 0 ? std::string() : InstrumentIds::GetInstrumentName(static_cast<uint32_t>(mInstrumentIndex));
    return mName + " [" + mType + "][" + instrumentName + "]";
}

std::string PresetDataId::ToDebugString() const
{
    std::string styles;
    for (std::size_t i = 0; i < mStyles.size(); ++i)
    {
        if (i > 0)
            styles += ", ";
        styles += mStyles[i];
    }
    const std::string instrumentName =
        mInstrumentIndex < 0 ? std::string() : InstrumentIds::GetInstrumentName(static_cast<uint32_t>(mInstrumentIndex));
    return "p : " + mName + " sd : " + mSoundDesigner + " pk : " + mPackName + " i : " + instrumentName + " " +
           std::to_string(mVariationIndex) + " t : " + mType + " m : " + (mMode != 0 ? "Multi" : "Single") +
           " c : [" + styles + "] (" + (mIsFactory ? kFactoryText : kUserText) + ")";
}

bool PresetDataId::UpdateDeprecatedType()
{
    const auto& table = DeprecatedTypes();
    // One exact lookup, with no second pass over the result: "Guitar" becomes "Keys", while
    // "guitar" and types not in the table stay as they are.
    const auto found = table.find(mType);
    if (found != table.end())
        mType = found->second;
    return true;
}

bool PresetDataId::IsReadable() const
{
    return IsReadableFor(InstrumentIds::GetCurrentInstrumentIndex(), kPresetFormatVersion);
}

bool PresetDataId::IsReadableFor(uint32_t inCurrentInstrumentIndex, const std::string& inFormatVersion) const
{
    if (inCurrentInstrumentIndex != static_cast<uint32_t>(kMultiHostInstrument) || inFormatVersion.empty() ||
        inFormatVersion > kLastFormatReadingOldPresetsOnly || mInstrumentIndex != kVersionLimitedInstrument ||
        mSavedWithVersion < kFirstUnreadableSavedVersion)
        return true;
    NLOG("preset", kLogWarning, "Cannot read preset ", mName, " in bank ", mPackName, "[", mSavedWithVersion, "]");
    return false;
}

void PresetDataId::UpdateMetadataFromFields()
{
    // Tags "a" and "b" become "a|b". Metadata entries under keys not named in this method are left
    // alone.
    std::string tags;
    for (std::size_t i = 0; i < mTags.size(); ++i)
    {
        if (i > 0)
            tags += kTagSeparator;
        tags += mTags[i];
    }
    SetOrRemove(mMetadata, kMetadataTags, !mTags.empty(), tags);
    // Only positive numbers are stored; zero or less removes the entry and reads back as 0.
    SetOrRemove(mMetadata, kMetadataPlaylistPreset, mPlaylistPreset > 0, std::to_string(mPlaylistPreset));
    SetOrRemove(mMetadata, kMetadataPlaylistPresetMappingInitialized, mPlaylistPresetMappingInitialized, "1");
    SetOrRemove(mMetadata, kMetadataInstrumentPart1, mInstrumentPart1 != 0, std::to_string(mInstrumentPart1));
    SetOrRemove(mMetadata, kMetadataInstrumentPart2, mInstrumentPart2 != 0, std::to_string(mInstrumentPart2));
    SetOrRemove(mMetadata, kMetadataInstrumentPart1VariationIdx, mInstrumentPart1VariationIdx != -1,
                std::to_string(mInstrumentPart1VariationIdx));
    SetOrRemove(mMetadata, kMetadataInstrumentPart2VariationIdx, mInstrumentPart2VariationIdx != -1,
                std::to_string(mInstrumentPart2VariationIdx));
    SetOrRemove(mMetadata, kMetadataOriginalPackName, !mOriginalPackName.empty(), mOriginalPackName);
    SetOrRemove(mMetadata, kMetadataOriginalPresetName, !mOriginalPresetName.empty(), mOriginalPresetName);
}

void PresetDataId::UpdateFieldsFromMetadata()
{
    // Every carried field is overwritten, and one without an entry returns to its default, so
    // field changes not yet written to the metadata are lost. If a number cannot be parsed, the
    // fields before it have already been replaced.
    mTags.clear();
    const auto tags = mMetadata.find(kMetadataTags);
    if (tags != mMetadata.end())
    {
        const std::string& text = tags->second;
        std::size_t start = 0;
        while (start <= text.size())
        {
            std::size_t end = text.find(kTagSeparator, start);
            if (end == std::string::npos)
                end = text.size();
            // Empty pieces are skipped, so "a||b" gives the two tags "a" and "b". After the last
            // piece, start lies past the end of the text and the loop stops.
            if (end > start)
                mTags.push_back(text.substr(start, end - start));
            start = end + kTagSeparator.size();
        }
    }
    mPlaylistPreset = NumberOr(mMetadata, kMetadataPlaylistPreset, 0);
    mPlaylistPresetMappingInitialized = NumberOr(mMetadata, kMetadataPlaylistPresetMappingInitialized, 0) > 0;
    mInstrumentPart1 = NumberOr(mMetadata, kMetadataInstrumentPart1, 0);
    mInstrumentPart2 = NumberOr(mMetadata, kMetadataInstrumentPart2, 0);
    mInstrumentPart1VariationIdx = NumberOr(mMetadata, kMetadataInstrumentPart1VariationIdx, -1);
    mInstrumentPart2VariationIdx = NumberOr(mMetadata, kMetadataInstrumentPart2VariationIdx, -1);
    mOriginalPackName = TextOr(mMetadata, kMetadataOriginalPackName);
    mOriginalPresetName = TextOr(mMetadata, kMetadataOriginalPresetName);
}

// ---------------------------------------------------------------------------------------------
// PresetData

PresetData::PresetData() = default;

PresetData::~PresetData() = default;

bool PresetData::operator==(const PresetData& inOther) const
{
    if (!(mId == inOther.mId))
        return false;
    if (mFloatMap.size() != inOther.mFloatMap.size())
        return false;
    // Both maps are sorted by name and have the same size, so walking them in step pairs equal
    // names, and the second iterator cannot run past its end.
    for (auto mine = mFloatMap.begin(), theirs = inOther.mFloatMap.begin(); mine != mFloatMap.end(); ++mine, ++theirs)
    {
        if (mine->first != theirs->first || !FloatsMatch(mine->second, theirs->second))
        {
            NLOG("preset", kLogInfo, "Preset are different ", mine->first, " : ", mine->second, " =/= ",
                 theirs->first, " : ", theirs->second);
            return false;
        }
    }
    if (mDataMap != inOther.mDataMap)
        return false;
    if (!IdListsEqual(mChildIds, inOther.mChildIds))
        return false;
    if (mChildParts.size() != inOther.mChildParts.size())
        return false;
    for (std::size_t i = 0; i < mChildParts.size(); ++i)
        if (!IdListsEqual(mChildParts[i], inOther.mChildParts[i]))
            return false;
    return true;
}

void PresetData::SetValue(const std::string& inName, std::string inText)
{
    mDataMap[inName] = std::move(inText);
}

bool PresetData::UpdateVariationIndex()
{
    // Set first, so an instrument without variations ends at 0 and not at the unset value -1. When
    // the selector value is missing, the index also stays 0 and the mode is not touched.
    mId.mVariationIndex = 0;
    const auto& entries = WrapperLib::InstrumentVariationTable::GetInstance()->mEntries;
    const auto entry = mId.mInstrumentIndex < 0 ? entries.end() : entries.find(static_cast<uint32_t>(mId.mInstrumentIndex));
    if (entry != entries.end() && entry->second.mHasVariations)
    {
        const auto selector = mFloatMap.find(entry->second.mSelectorParamName);
        if (selector == mFloatMap.end())
            return false;
        const std::size_t count = entry->second.mVariationNames.size();
        int32_t index = 0;
        if (count > 0)
        {
            // The selector value is spread over equal steps: with 4 variations, 0.5 gives 2.0 and
            // index 2. A value of 1.0 gives 4.0, one past the last, and is held at index 3.
            const float scaled = static_cast<float>(count) * selector->second;
            if (scaled >= static_cast<float>(count))
                index = static_cast<int32_t>(count - 1);
            else if (scaled > 0.0f) // also false for a value that is not a number
                index = static_cast<int32_t>(scaled);
        }
        mId.mVariationIndex = index;
    }
    // For this instrument the variation decides the mode: index 0 is single, any other is multi.
    // It must come after the index has been computed.
    if (mId.mInstrumentIndex == kModeFromVariationInstrument)
        mId.mMode = mId.mVariationIndex != 0 ? 1 : 0;
    return true;
}

int32_t PresetData::GetMainInstrumentIndex() const
{
    if (mId.mInstrumentIndex != kMultiHostInstrument)
        return mId.mInstrumentIndex;
    // A part number of 0 means an empty part. In multi mode with both parts filled the multi host
    // itself is the answer; otherwise the first filled part wins, so parts 0 and 7 give 7.
    if (mId.mMode == 1 && mId.mInstrumentPart1 != 0 && mId.mInstrumentPart2 != 0)
        return kMultiHostInstrument;
    if (mId.mInstrumentPart1 != 0)
        return mId.mInstrumentPart1;
    if (mId.mInstrumentPart2 != 0)
        return mId.mInstrumentPart2;
    // The part fields are both 0 here, so the child ids decide. With fewer than two of them the
    // answer is 0.
    if (mChildIds.size() < 2)
        return 0;
    return mChildIds[0].mInstrumentIndex != 0 ? mChildIds[0].mInstrumentIndex : mChildIds[1].mInstrumentIndex;
}

bool PresetData::UpgradeFxBus(uint32_t inSlot)
{
    const int32_t instrument = inSlot == 0 ? mId.mInstrumentIndex : mChildIds.at(inSlot - 1).mInstrumentIndex;

    if (instrument == kAlgorithmRescaleInstrument)
    {
        // Slot 0 uses the bare name "Algorithm"; a slot of a multi preset has its own prefix
        // before it.
        const std::string name = (inSlot >= 1 ? InstrumentIds::GetSlotNaming(inSlot, kMultiHostInstrument).first
                                              : std::string()) + "Algorithm";
        const auto found = mFloatMap.find(name);
        // A preset without the value has nothing to rescale; the rest of it stays readable.
        if (found == mFloatMap.end())
            return true;
        const float value = found->second;
        const float step = 0.032258064f; // 1/31
        // A value that is a whole number of 1/32 steps is moved to the same step on the 1/31
        // scale: 0.5 is step 16 and becomes 16/31, about 0.516.
        const float times32 = value * 32.0f;
        if (times32 == std::trunc(times32))
            found->second = times32 * step;
        // Tested on the original value and after the 1/32 case, so this result wins when both
        // match. A value of 1.0 would otherwise become 32/31; here it ends at about 1.
        const float times31 = value * 31.0f;
        if (times31 == std::trunc(times31))
            found->second = times31 * step;
        return true;
    }

    if (mId.mInstrumentIndex != kMultiHostInstrument || mId.mSavedWithVersion > kLastVersionWithOldFxBus)
        return true;

    static const std::string kSendPrefix = "Send";
    // "Send" + bus character + separator: the shortest name the renaming applies to.
    constexpr std::size_t kSendNameMinLength = 6;
    // Keys of a map cannot be changed in place, so the values go into a new one. emplace keeps the
    // first value of a name, and names starting with "FXBus" sort before "Send", so a value
    // already stored under a new name is kept over a renamed one.
    std::map<std::string, float> upgraded;
    for (const auto& [name, storedValue] : mFloatMap)
    {
        if (!StartsWith(name, kSendPrefix) || name.size() < kSendNameMinLength)
        {
            upgraded.emplace(name, storedValue);
            continue;
        }
        float value = storedValue;
        const std::string bus = "FXBus" + std::string(1, name[4]) + "_";
        const std::string rest = name.substr(6);
        if (StartsWith(rest, "SELECTOR"))
        {
            // The old selector held the choice of module and the on state in one value.
            // "SendA_SELECTOR" at 0.4 becomes a module type of 0.4 and "FXBusA_FX1_SELECTOR" at 1;
            // at 0 only the selector is written.
            if (value != 0.0f)
            {
                upgraded.emplace(bus + "FX1_Deprecated_ModuleType", value);
                value = 1.0f;
            }
            upgraded.emplace(bus + "FX1_" + rest, value);
        }
        else if (StartsWith(rest, "ACTIVE"))
            upgraded.emplace(bus + "FX1_" + rest, value);
        else if (StartsWith(rest, "FX") || StartsWith(rest, "GAIN"))
            upgraded.emplace(name, value);
        else
            upgraded.emplace(bus + "FX1_Deprecated_" + rest, value);
    }
    mFloatMap = std::move(upgraded);
    return true;
}

bool PresetData::UpdateDeprecatedContent()
{
    mId.UpdateDeprecatedType();
    UpgradeFxBus(0);
    for (PresetDataId& child : mChildIds)
        child.UpdateDeprecatedType();
    // In an old multi preset the bus renaming may run again for a slot. That changes nothing,
    // because renamed values no longer start with "Send" and the others keep their names.
    for (std::size_t slot = 1; slot <= mChildIds.size(); ++slot)
        UpgradeFxBus(static_cast<uint32_t>(slot));
    return true;
}

} // namespace Norvane::JuceNorvaneLib
