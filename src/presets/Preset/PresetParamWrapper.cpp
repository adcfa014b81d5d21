/*
 * Moves parameter values between a live instrument, reached through IParametersModifier, and the
 * two maps of a PresetData: floats by name and byte blocks by name. One of the mode methods first
 * sets the mask and the change origin; GetParamIds then lists the parameters the mask selects, and
 * ExportParam or ImportParam handles them one id at a time. Resolve turns an id into its
 * descriptor and its name in the preset for both directions, so saved and loaded names agree.
 * Import also converts values saved under older item lists or ranges, and falls back to the
 * default for a parameter the preset does not hold.
 */
#include "Preset/PresetParamWrapper.h"

#include "CLog.h"
#include "Params/IParametersModifier.h"
#include "Params/InstrumentIds.h"
#include "Params/ParamDescriptor.h"
#include "Params/ParamIds.h"

#include <algorithm>
#include <cstring>

namespace Norvane::JuceNorvaneLib {

using Norvane::WrapperLib::IParametersModifier;
using Norvane::WrapperLib::ParamDescriptor;
using Norvane::WrapperLib::VersionNumber;
namespace WL = Norvane::WrapperLib;

namespace {

// Exact single-precision equality in which a comparison with a NaN counts as equal.
bool SameFloat(float inLeft, float inRight)
{
    // With the optimize flags a NaN therefore passes for unchanged: it is not stored on save and
    // not sent on load.
    return !(inLeft < inRight) && !(inLeft > inRight);
}

bool IsFloatDescriptor(const ParamDescriptor& inDescriptor)
{
    // The type of the default value decides which map of the preset an imported parameter is
    // looked up in.
    return inDescriptor.mDefaultValue.IsFloat();
}

float DefaultFloat(const ParamDescriptor& inDescriptor)
{
    return inDescriptor.mDefaultValue.IsFloat() ? inDescriptor.mDefaultValue.GetFloat() : 0.0f;
}

std::string DefaultBlock(const ParamDescriptor& inDescriptor)
{
    const void* data = nullptr;
    uint32_t size = 0;
    inDescriptor.mDefaultValue.GetData(data, size);
    // A default without data gives an empty block, so it can be compared with the exported bytes
    // without a null test.
    return data ? std::string(static_cast<const char*>(data), size) : std::string();
}

// The item of an entry that a normalized value selects; empty when the entry has none.
std::string ItemOfEntry(const WL::VersionedEntry& inEntry, float inValue)
{
    const size_t count = inEntry.mItemTexts.size();
    if (count == 0)
        return std::string();
    // The range is cut into equal parts: with 4 items, 0.3 gives 1.2 and item 1, while 1.0 gives 4
    // and is clamped to item 3.
    const float scaled = static_cast<float>(count) * inValue;
    // Limiting the float before the cast keeps a huge value from overflowing the integer; a
    // negative or NaN value takes item 0.
    int64_t index = scaled >= 0.0f ? static_cast<int64_t>(std::min(scaled, static_cast<float>(count))) : 0;
    index = std::clamp<int64_t>(index, 0, static_cast<int64_t>(count) - 1);
    return inEntry.mItemTexts[static_cast<size_t>(index)];
}

} // namespace

// The modifier may be null: Resolve, GetParamIds and the getters at the end test for it, and the
// import helpers rely on Resolve having done so.
PresetParamWrapper::PresetParamWrapper(IPresetManager* inPresetManager, IParametersModifier* inParamsModifier)
    : IPresetParamWrapper(inPresetManager)
    , mParamsModifier(inParamsModifier)
{
}

PresetParamWrapper::~PresetParamWrapper() = default;

void PresetParamWrapper::ClearParamMode()
{
    // The change origin is left as it was; with this mask GetParamIds returns an empty list.
    mParamMask = kParamMaskNone;
}

void PresetParamWrapper::SetStateParamMode()
{
    // The origin accompanies each value that the import methods set from here on, until another
    // mode is chosen.
    mChangeOrigin = kOriginState;
    mParamMask = kParamMaskState;
}

void PresetParamWrapper::PrepareForPresetLoad(const PresetData& /*inPreset*/, int32_t /*inSlot*/)
{
    // The preset and the slot are not used: the mode is the same whatever is loaded.
    mChangeOrigin = kOriginPresetLoading;
    mParamMask = kParamMaskPreset;
}

void PresetParamWrapper::PrepareForPresetSave(const PresetData& /*inPreset*/, int32_t /*inSlot*/,
                                              const void* /*inExtra*/)
{
    // Must use the same mask as loading, so that the parameters saved are the ones that a load
    // asks for. The origin matters only to the setters, which ExportParam does not call.
    mChangeOrigin = kOriginPresetLoading;
    mParamMask = kParamMaskPreset;
}

bool PresetParamWrapper::Resolve(uint32_t inParamId, const ParamDescriptor*& outDescriptor, uint32_t& outSlot,
                                 std::string& ioSlotName, const std::string*& outPresetName) const
{
    // On success outPresetName points either into the descriptor or at the caller's ioSlotName, so
    // that string must outlive the use of the name.
    if (!mParamsModifier)
        return false;
    const WL::InstrumentParamDescProxy& proxy = mParamsModifier->GetDescProxy();
    // The slot is looked up first because it indexes the table; a negative index there marks a
    // slot without descriptors.
    if (!proxy.GetSlotIdFromParamId(inParamId, outSlot) || proxy.mSlotToDescriptorsIndex[outSlot] < 0)
        return false;
    const ParamDescriptor& descriptor = proxy.GetDescriptorFromParamId(inParamId);
    // A descriptor without a name has no key in the preset maps, so it is neither saved nor
    // loaded.
    if (descriptor.mName.empty())
        return false;
    outDescriptor = &descriptor;
    // Slot 0's preset name is the descriptor's own: no copy of it is made for each parameter.
    if (outSlot == 0)
    {
        outPresetName = &descriptor.mName;
    }
    else
    {
        ioSlotName = WL::InstrumentIds::GetSlotParamName(outSlot, descriptor.mName);
        outPresetName = &ioSlotName;
    }
    return true;
}

bool PresetParamWrapper::IsSelected(const ParamDescriptor& inDescriptor) const
{
    // Tested apart because a mask without bits would otherwise match every descriptor in the
    // comparison below.
    if (mParamMask == kParamMaskNone)
        return false;
    // All bits of the mask are required: for a mask of 6, flags 7 are selected and flags 2 are
    // not.
    return (static_cast<uint32_t>(inDescriptor.mFlags.to_ulong()) & mParamMask) == mParamMask;
}

void PresetParamWrapper::ExportParam(PresetData& ioPreset, uint32_t inParamId)
{
    const ParamDescriptor* descriptor = nullptr;
    uint32_t slot = 0;
    std::string slotName;
    const std::string* presetName = nullptr;
    if (!Resolve(inParamId, descriptor, slot, slotName, presetName))
        return;
    const std::string& name = *presetName;

    const bool internal = WL::InternalParamIds::IsInternalParam(inParamId);
    // Parameters that are not internal are floats here; an internal one is a float or a byte block
    // depending on its default value.
    if (!internal || IsFloatDescriptor(*descriptor))
    {
        const float value =
            internal ? mParamsModifier->GetParamValue(inParamId) : mParamsModifier->GetVstParameterValue(inParamId);
        // Erasing, rather than just not writing, removes a value the preset already held; a later
        // import finds no entry and applies the default.
        if (descriptor->HasFlag(ParamDescriptor::kResetOnLoad) ||
            (descriptor->HasFlag(ParamDescriptor::kOptimizeSave) && SameFloat(value, DefaultFloat(*descriptor))))
            ioPreset.mFloatMap.erase(name);
        else
            ioPreset.mFloatMap[name] = value;
        return;
    }

    std::string bytes;
    mParamsModifier->GetInternalStringValue(inParamId, bytes);
    // The whole block is compared, so a difference in length alone is enough to store it.
    if (descriptor->HasFlag(ParamDescriptor::kOptimizeSave) && bytes == DefaultBlock(*descriptor))
        ioPreset.mDataMap.erase(name);
    else
        ioPreset.mDataMap[name] = bytes;
}

void PresetParamWrapper::ImportParam(const PresetData& inPreset, uint32_t inParamId)
{
    const ParamDescriptor* descriptor = nullptr;
    uint32_t slot = 0;
    std::string slotName;
    const std::string* presetName = nullptr;
    if (!Resolve(inParamId, descriptor, slot, slotName, presetName))
        return;
    const std::string& name = *presetName;

    if (IsFloatDescriptor(*descriptor))
    {
        auto floatEntry = inPreset.mFloatMap.find(name);
        if (floatEntry != inPreset.mFloatMap.end())
        {
            ImportFloat(inPreset, inParamId, slot, *descriptor, name, floatEntry->second);
            return;
        }
        // The name exists but in the other map, as in the older layout: the parameter keeps its
        // current value and is not set to the default.
        if (inPreset.mDataMap.count(name) != 0)
        {
            NLOG("preset", kLogNotice, "This preset [", inPreset.mId.ToDebugString(),
                 "] is deprecated. [Vst/Internal map has been changed to Float/Data]");
            return;
        }
    }
    else
    {
        auto dataEntry = inPreset.mDataMap.find(name);
        if (dataEntry != inPreset.mDataMap.end())
        {
            ImportData(inPreset, inParamId, *descriptor, name, dataEntry->second);
            return;
        }
    }
    // Reached when the preset has no entry, which is how a value left out by kOptimizeSave comes
    // back.
    ImportDefault(inParamId, *descriptor);
}

void PresetParamWrapper::ImportFloat(const PresetData& inPreset, uint32_t inParamId, uint32_t inSlot,
                                     const ParamDescriptor& inDescriptor, const std::string& inPresetName, float inValue)
{
    // For a kResetOnLoad parameter the stored value is ignored, even when the preset holds one.
    // The reset value then goes through the same version conversion as a stored value.
    float value = inDescriptor.HasFlag(ParamDescriptor::kResetOnLoad) ? inDescriptor.mResetValueNormalized : inValue;

    const std::vector<WL::VersionedEntry>& entries = inDescriptor.mVersionedItems;
    if (!entries.empty())
    {
        // Slot n reads the version of child n - 1, so slot 3 uses mChildIds[2]; slot 0, or a slot
        // without a child, uses the preset's own identity.
        const PresetDataId& id =
            inSlot >= 1 && inSlot - 1 < inPreset.mChildIds.size() ? inPreset.mChildIds[inSlot - 1] : inPreset.mId;
        // A preset without a version counts as older than all numbered ones, so it matches only
        // entries that start at 0.0.0.
        const std::string versionText = id.mSavedWithVersion.empty() ? std::string("0.0.0") : id.mSavedWithVersion;
        const VersionNumber version = WL::ParseVersion(versionText);
        // An entry applies from its version onwards. Both loops keep the last match, so entries
        // must be ordered from old to new: with 1.0, 1.2 and 2.0, a preset of 1.5 uses 1.2.
        auto matches = [&version](const WL::VersionedEntry& inEntry) { return !(version < inEntry.mVersion); };

        if (!inDescriptor.mItemTexts.empty())
        {
            // List parameters are matched by text, since items may have moved. From Off, Slow,
            // Fast, 0.5 selects Slow; in Off, Slow, Medium, Fast it has index 1 and becomes 1/3.
            std::string item;
            for (const WL::VersionedEntry& entry : entries)
                if (matches(entry))
                    item = ItemOfEntry(entry, value);
            const std::vector<std::string>& currentItems = entries.back().mItemTexts;
            int64_t found = -1;
            for (size_t i = 0; i < currentItems.size(); ++i)
                if (currentItems[i] == item)
                    found = static_cast<int64_t>(i);
            // The parameter keeps its current value, neither the old number nor the default.
            // Without a matching entry the item is empty and normally ends here too.
            if (found < 0)
            {
                NLOG("preset", kLogError, NLOG_LOCATION, "This preset [", inPresetName, "] Had value [", item,
                     "] for parameter [", inDescriptor.mName, "] which does not exist anymore.");
                return;
            }
            // The index was found in the newest entry but is scaled by the descriptor's own list,
            // so the two lists must agree in length and order.
            const size_t count = inDescriptor.mItemTexts.size();
            // A list of one item has no steps, and dividing by count - 1 would divide by zero;
            // with 5 items, index 2 gives 0.5.
            value = count <= 1 ? 0.0f : static_cast<float>(found) / static_cast<float>(count - 1);
        }
        else
        {
            bool matched = false;
            float plain = 0.0f;
            for (const WL::VersionedEntry& entry : entries)
            {
                if (!matches(entry))
                    continue;
                // The saved number is turned back into a plain value by the mapping it was saved
                // under. With linear mappings, 0.5 of 0 to 10 is 5, which becomes 0.25 in a range
                // of 0 to 20.
                plain = entry.mMapping.NormalizedToPlain(value);
                matched = true;
            }
            if (matched)
            {
                const Norvane::MappingTools::Mapping& current = entries.back().mMapping;
                // A mapping may run downwards, with mMin above mMax, while clamp needs its lower
                // bound first.
                const float low = std::min(current.mMin, current.mMax);
                const float high = std::max(current.mMin, current.mMax);
                value = current.PlainToNormalized(std::clamp(plain, low, high));
            }
            else
            {
                // Unlike a missing item, this does not stop the import: the stored value is used
                // unconverted.
                NLOG("preset", kLogError, NLOG_LOCATION, "Preset [", inPresetName, "] was saved with version '",
                     versionText, "', which is not found in versionned descriptor for param ", inDescriptor.mName);
            }
        }
    }

    // Compared after the conversion, since the live parameter holds a value in the current range.
    if (inDescriptor.HasFlag(ParamDescriptor::kOptimizeLoad) &&
        SameFloat(mParamsModifier->GetParamValue(inParamId), value))
        return;
    SetFloat(inParamId, value);
}

void PresetParamWrapper::ImportData(const PresetData& inPreset, uint32_t inParamId,
                                    const ParamDescriptor& inDescriptor, const std::string& inPresetName,
                                    const std::string& inBlock)
{
    const size_t declared = inDescriptor.mDefaultValue.GetDataSize();
    std::string block = inBlock;
    if (block.empty())
    {
        // An empty block becomes zeros of the declared size, also for a kVariableSize parameter;
        // it does not bring back the default data.
        block.assign(declared, '\0');
    }
    else if (block.size() != declared && !inDescriptor.HasFlag(ParamDescriptor::kVariableSize))
    {
        if (block.size() > declared)
            NLOG("preset", kLogError, NLOG_LOCATION, "Data size too big for parameter ", inPresetName,
                 " in preset: ", inPreset.mId.mName, ", in bank: ", inPreset.mId.mPackName, ", expected:", declared,
                 ", received: ", block.size());
        else
            NLOG("preset", kLogWarning, "Unexpected data size for parameter ", inPresetName, " in preset: ",
                 inPreset.mId.mName, ", in bank: ", inPreset.mId.mPackName, ", expected:", declared,
                 ", received: ", block.size());
        // With 16 bytes declared, a block of 20 loses its last 4 and one of 12 gains 4 zero bytes.
        // Blocks of kVariableSize parameters skip this and keep their length.
        block.resize(declared, '\0');
    }
    mParamsModifier->SetInternalValue(inParamId, static_cast<uint32_t>(block.size()), block.data(), mChangeOrigin);
}

void PresetParamWrapper::ImportDefault(uint32_t inParamId, const ParamDescriptor& inDescriptor)
{
    // Only floats can be skipped this way; a default byte block is sent each time.
    if (IsFloatDescriptor(inDescriptor) && inDescriptor.HasFlag(ParamDescriptor::kOptimizeLoad) &&
        SameFloat(mParamsModifier->GetParamValue(inParamId), DefaultFloat(inDescriptor)))
        return;
    if (WL::InternalParamIds::IsInternalParam(inParamId))
    {
        const void* data = nullptr;
        uint32_t size = 0;
        inDescriptor.mDefaultValue.GetData(data, size);
        mParamsModifier->SetInternalValue(inParamId, size, data, mChangeOrigin);
    }
    else
    {
        mParamsModifier->SetVstValue(inParamId, DefaultFloat(inDescriptor), mChangeOrigin);
    }
}

void PresetParamWrapper::SetFloat(uint32_t inParamId, float inValue)
{
    // Internal values travel as raw bytes with a size, so a float is passed by address; the others
    // take the float itself.
    if (WL::InternalParamIds::IsInternalParam(inParamId))
        mParamsModifier->SetInternalValue(inParamId, sizeof inValue, &inValue, mChangeOrigin);
    else
        mParamsModifier->SetVstValue(inParamId, inValue, mChangeOrigin);
}

std::string PresetParamWrapper::GetParamDisplayName(uint32_t inParamId)
{
    // This getter and the three below look the id up directly, without the slot and name checks of
    // Resolve; only a missing modifier is covered.
    return mParamsModifier ? mParamsModifier->GetDescProxy().GetDescriptorFromParamId(inParamId).mDisplayName
                           : std::string();
}

std::string PresetParamWrapper::GetParamName(uint32_t inParamId)
{
    return mParamsModifier ? mParamsModifier->GetDescProxy().GetDescriptorFromParamId(inParamId).mName
                           : std::string();
}

std::string PresetParamWrapper::GetProcessorParamName(uint32_t inParamId)
{
    return mParamsModifier ? mParamsModifier->GetDescProxy().GetDescriptorFromParamId(inParamId).mProcessorParamName
                           : std::string();
}

int32_t PresetParamWrapper::GetParamSingleId(uint32_t inParamId)
{
    // Without a modifier the answer is -1, not 0, which would read as an id.
    return mParamsModifier ? mParamsModifier->GetDescProxy().GetDescriptorFromParamId(inParamId).mSingleId : -1;
}

std::vector<uint32_t> PresetParamWrapper::GetParamIds(int32_t inSlot)
{
    std::vector<uint32_t> ids;
    // The slot is tested for a negative value before the cast, which would turn it into a large
    // number.
    if (!mParamsModifier || mParamMask == kParamMaskNone || inSlot < 0 ||
        static_cast<uint32_t>(inSlot) >= WL::kNbSlots)
        return ids;
    const WL::InstrumentParamDescProxy& proxy = mParamsModifier->GetDescProxy();
    const uint32_t first = static_cast<uint32_t>(inSlot);
    // Slot 0 stands for the whole instrument and walks through all slots; another slot lists just
    // its own parameters.
    const uint32_t last = inSlot == 0 ? WL::kNbSlots - 1 : first;
    for (uint32_t slot = first; slot <= last; ++slot)
    {
        if (proxy.mSlotToDescriptorsIndex[slot] < 0)
            continue;
        // The slot's descriptors are looked up once, not once for each of its parameters (the MIDI-CC
        // helpers make them thousands); a slot with none has no parameter to look up.
        const size_t nbInternal = proxy.GetNbInternalParams(slot);
        const size_t nbVst = proxy.GetNbVstParams(slot);
        if (nbInternal == 0 && nbVst == 0)
            continue;
        const WL::InstrumentParamDesc& descriptors = proxy.GetInstrumentParamDesc(slot);
        // Within a slot the internal parameters come before the others. The added bit keeps
        // internal index 5 apart from ordinary index 5 of the same slot.
        for (uint32_t index = 0; index < nbInternal; ++index)
            if (IsSelected(descriptors.mInternalParamDescriptors[index]))
                ids.push_back(WL::MakeParamId(slot, index | WL::kInternalParamBit));
        // A run of MIDI-CC helpers without a descriptor of their own shares one prototype: its
        // flags are read once for the run.
        const WL::ParamDescriptorList& vstDescriptors = descriptors.mVstParamDescriptors;
        for (uint32_t index = 0; index < nbVst;)
        {
            const bool selected = IsSelected(vstDescriptors.Peek(index)); // flags only
            // A run may reach past the slot's count, so it is cut there. The run end must lie
            // beyond index, or the loop would not advance.
            const uint32_t end = static_cast<uint32_t>(std::min<size_t>(vstDescriptors.PeekRunEnd(index), nbVst));
            if (!selected)
            {
                index = end;
                continue;
            }
            for (; index < end; ++index)
                ids.push_back(WL::MakeParamId(slot, index));
        }
    }
    return ids;
}

} // namespace Norvane::JuceNorvaneLib
