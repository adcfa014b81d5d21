// The mapping pages: queries, assignment, selection, display names and selectors.
#include "Params/ParamMappingMgr.h"

#include "DeclarativeUI/IUndoSystem.h"
#include "Params/IParamManager.h"
#include "Params/InstrumentIds.h"
#include "Params/InstrumentParamDesc.h"
#include "Params/ParamChangeOrigin.h"
#include "Params/ParamIds.h"

#include "CLog.h"

#include <algorithm>
#include <cstring>
#include <iostream>
#include <limits>

namespace Norvane::WrapperLib {

namespace {

// Answers questions about which parameter drives which, and changes those links. Each slot holds
// groups keyed by family name, with parallel arrays of sources and mapping parameters, and a
// mapping parameter in turn yields the destination. Queries scan these arrays, while display names
// and macro numbers follow the links from one mappable to the next up to a depth limit.
// AssignMapping is where a link changes: it refuses loops, records undo, stores the new
// destination, then refreshes selectors and names and publishes a snapshot. Selection state lives
// in mSelectedParam and is mirrored to a reserved parameter as a float, with -1 for none.
constexpr const char* kCategory = "parameters";

// Reads a parameter's raw data as text. A null parameter, a missing value and empty data each give
// an empty string, so callers need no checks of their own.
std::string DataText(ParamInterface* inParam)
{
    const ParamValue* value = inParam ? inParam->GetValue() : nullptr;
    if (!value)
        return std::string();
    const void* data = nullptr;
    uint32_t size = 0;
    value->GetData(data, size);
    if (!data || size == 0)
        return std::string();
    const char* text = static_cast<const char*>(data);
    // The data may fill its buffer without a terminating zero, so the length is bounded by size.
    // With size 8 and "Cut" followed by zeros, the result is the three letters.
    return std::string(text, strnlen(text, size));
}

} // namespace

// ---- Queries ----

bool ParamMappingMgr::GetMappedParamId(uint32_t inMappable, const MappableInfo& inInfo, uint32_t& outDestination,
                                       int32_t inIndex) const
{
    // This also rejects a mappable without a family, because the family name is the key of the
    // group lookup below.
    if (inIndex < 0 || inIndex >= inInfo.mNbMapping || !inInfo.mFamily)
        return false;
    const int32_t slot = EffectiveSlot(inInfo);
    if (slot < 0 || slot >= static_cast<int32_t>(kNbSlots))
        return false;
    const auto& groups = mSlots[static_cast<size_t>(slot)].mGroups;
    auto group = groups.find(inInfo.mFamily->mName);
    if (group == groups.end())
        return false;
    // Families marked kDestSlotCurrent resolve to the slot the mappable itself works on. Other
    // values, including kDestSlotAny, are passed on unchanged.
    const int32_t destSlot =
        inInfo.mFamily->mDestSlot == MappingFamily::kDestSlotCurrent ? slot : inInfo.mFamily->mDestSlot;
    int32_t n = inIndex;
    for (size_t j = 0; j < group->second.mSources.size(); ++j)
    {
        if (group->second.mSources[j] != inMappable)
            continue;
        // The counter drops on matching rows alone, so inIndex counts occurrences of this source
        // and not positions in the array. With sources {A, B, A} and index 1, the first A is
        // skipped and the third row is used.
        if (n-- > 0)
            continue;
        outDestination = GetMappedDestination(group->second.mMappingParams[j], destSlot);
        // A row that exists but has no destination counts as unmapped. In that case outDestination
        // has been overwritten with kNone, unlike the earlier failures, which leave it untouched.
        return outDestination != kNone;
    }
    return false;
}

// Fails for mappables with two or more mappings, since a single destination would be ambiguous for
// them. Chain walks such as GetMacroNumber therefore end at a macro with several mappings.
bool ParamMappingMgr::GetSingleMappedParam(uint32_t inMappable, uint32_t& outDestination) const
{
    auto found = mMappables.find(inMappable);
    if (found == mMappables.end() || mCurrentSlot >= static_cast<int32_t>(kNbSlots) || found->second.mNbMapping >= 2)
        return false;
    return GetMappedParamId(inMappable, found->second, outDestination, 0);
}

bool ParamMappingMgr::GetMappedParamIdAt(uint32_t inMappable, uint32_t& outDestination, int32_t inIndex) const
{
    auto found = mMappables.find(inMappable);
    if (found == mMappables.end() || mCurrentSlot >= static_cast<int32_t>(kNbSlots))
        return false;
    return GetMappedParamId(inMappable, found->second, outDestination, inIndex);
}

// The result tells whether the group was found, not whether anything is mapped: true can come with
// an empty list. The list is cleared first, even on failure.
bool ParamMappingMgr::GetMappedParamsOfMappable(uint32_t inMappable, std::vector<uint32_t>& outDestinations) const
{
    outDestinations.clear();
    auto found = mMappables.find(inMappable);
    if (found == mMappables.end() || mCurrentSlot >= static_cast<int32_t>(kNbSlots))
        return false;
    return AppendMappedDestinations(inMappable, found->second, std::numeric_limits<int32_t>::max(), outDestinations);
}

// Appends without clearing, so a caller can gather the destinations of several mappables in one
// vector.
bool ParamMappingMgr::AppendMappedDestinations(uint32_t inMappable, const MappableInfo& inInfo, int32_t inLimit,
                                               std::vector<uint32_t>& ioDestinations) const
{
    const int32_t slot = EffectiveSlot(inInfo);
    if (!inInfo.mFamily || slot < 0 || slot >= static_cast<int32_t>(kNbSlots))
        return false;
    const auto& groups = mSlots[static_cast<size_t>(slot)].mGroups;
    auto group = groups.find(inInfo.mFamily->mName);
    if (group == groups.end())
        return false;
    const int32_t destSlot = DestinationSlot(inInfo);
    int32_t taken = 0;
    for (size_t j = 0; j < group->second.mSources.size() && taken < inLimit; ++j)
        if (group->second.mSources[j] == inMappable)
        {
            // The limit counts matching rows, including those without a destination. With a limit
            // of 2 and three matching rows of which the second is unset, one destination is
            // appended.
            ++taken;
            const uint32_t destination = GetMappedDestination(group->second.mMappingParams[j], destSlot);
            if (destination != kNone)
                ioDestinations.push_back(destination);
        }
    return true;
}

// Gives the parameters that store the mapping, not the destination they lead to. AssignMapping
// needs these to write a new destination. On failure both outputs keep their previous values.
bool ParamMappingMgr::GetMappingParamsAt(uint32_t inMappable, int32_t inIndex, uint32_t& outMappingParam,
                                         uint32_t& outAmountParam) const
{
    auto found = mMappables.find(inMappable);
    if (found == mMappables.end() || inIndex < 0 || mCurrentSlot < 0 || mCurrentSlot >= static_cast<int32_t>(kNbSlots))
        return false;
    const auto& groups = mSlots[static_cast<size_t>(mCurrentSlot)].mGroups;
    auto group = groups.find(found->second.mFamily->mName);
    if (group == groups.end())
        return false;
    int32_t n = inIndex;
    for (size_t j = 0; j < group->second.mSources.size(); ++j)
    {
        // The order of the two tests matters: the counter must be decremented for rows of this
        // source alone, which the short circuit ensures.
        if (group->second.mSources[j] != inMappable || n-- > 0)
            continue;
        outMappingParam = group->second.mMappingParams[j];
        // The amount array may be shorter than the source array, and a row beyond its end is
        // reported as having no amount parameter.
        outAmountParam = j < group->second.mAmountParams.size() ? group->second.mAmountParams[j] : kNone;
        return true;
    }
    return false;
}

// Looks one link ahead, at the first mapping. The destination counts as a macro when it is itself
// a mappable with more than one mapping.
bool ParamMappingMgr::IsMappedToMacro(uint32_t inMappable) const
{
    uint32_t destination = kNone;
    if (!GetMappedParamIdAt(inMappable, destination, 0))
        return false;
    auto found = mMappables.find(destination);
    return found != mMappables.end() && found->second.mNbMapping > 1;
}

bool ParamMappingMgr::CanSelectMappedParam(uint32_t inMappable) const
{
    if (mMappables.find(inMappable) == mMappables.end())
        return false;
    uint32_t destination = kNone;
    // An unmapped mappable has no destination to judge, so the answer depends on the selected slot
    // alone. Otherwise the destination must not be mappable itself.
    if (!GetMappedParamIdAt(inMappable, destination, 0))
        return mSelectedSlot == 0;
    const ParamDescriptor* descriptor = Descriptor(destination);
    return !(descriptor && descriptor->mMappable);
}

// Follows single mappings from the parameter until one of mMacros is reached. The number is the
// position plus one: if a knob maps to the second entry of mMacros, the result is 2. outNumber is
// written on success alone.
bool ParamMappingMgr::GetMacroNumber(uint32_t inParamId, int32_t& outNumber) const
{
    uint32_t current = inParamId;
    // The depth limit ends the walk even if the stored mappings form a loop, which data not set
    // through AssignMapping could contain.
    for (int depth = 0; depth < kMaxChainDepth && current != kNone; ++depth)
    {
        auto macro = std::find(mMacros.begin(), mMacros.end(), current);
        if (macro != mMacros.end())
        {
            outNumber = static_cast<int32_t>(macro - mMacros.begin()) + 1;
            return true;
        }
        uint32_t next = kNone;
        if (!GetSingleMappedParam(current, next))
            return false;
        current = next;
    }
    return false;
}

bool ParamMappingMgr::WouldCloseCycle(uint32_t inMappable, uint32_t inDestination) const
{
    // Walks every mappable reachable from the destination; reaching the source closes a loop.
    std::vector<uint32_t> pending{inDestination};
    // Two branches can meet at the same parameter. Remembering the visited ones keeps them from
    // being expanded twice and ends the walk on loops that don't contain the source.
    std::set<uint32_t> seen;
    size_t steps = 0;
    while (!pending.empty())
    {
        const uint32_t current = pending.back();
        pending.pop_back();
        // Tested before the visited check, so mapping a parameter to itself is caught on the first
        // pass.
        if (current == inMappable)
            return true;
        if (current == kNone || !seen.insert(current).second)
            continue;
        // A walk this long is a loop in all but name.
        if (++steps > static_cast<size_t>(kMaxChainDepth) * 64)
            return true;
        std::vector<uint32_t> next;
        if (GetMappedParamsOfMappable(current, next))
            pending.insert(pending.end(), next.begin(), next.end());
    }
    return false;
}

// ---- Display names ----

const ParamMappingMgr::DisplayIds* ParamMappingMgr::DisplayIdsOf(uint32_t inSlot, int32_t inInstrument,
                                                                  DisplayIds& ioIds) const
{
    if (!mDescriptors || inSlot >= kNbSlots || inInstrument < 0 || inInstrument >= static_cast<int32_t>(kNbMappingIndices))
        return nullptr;
    // The lists are reused as long as slot and instrument match. The cache doesn't notice edits to
    // the instrument's tables, so ioIds should not outlive one run.
    if (ioIds.mSlot == inSlot && ioIds.mInstrument == inInstrument)
        return &ioIds;
    // Without descriptors, FindParam reports the slot at each look-up: those are kept as they were.
    if (!mDescriptors->HoldsParamIndex(inSlot, 0, false) && !mDescriptors->HoldsParamIndex(inSlot, 0, true))
        return nullptr;
    const InstrumentMappingInfo& info = mInstrumentInfo[static_cast<size_t>(inInstrument)];
    ioIds.mSlot = inSlot;
    ioIds.mInstrument = inInstrument;
    ioIds.mDisplays.clear();
    ioIds.mDisplays.reserve(info.mDisplays.size());
    // An entry is pushed for each table row, found or not, because DisplayNameAt reads these lists
    // with the index of the row in info.
    for (const MappingDisplay& entry : info.mDisplays)
        ioIds.mDisplays.push_back(FindParam(inSlot, entry.mParam));
    ioIds.mNames.clear();
    ioIds.mNames.reserve(info.mNames.size());
    for (const MappingParamName& entry : info.mNames)
        ioIds.mNames.push_back(FindParam(inSlot, entry.mName));
    return &ioIds;
}

// Sets ioName but appends to ioPrefix, so the caller decides what the prefix starts with. The name
// begins as the descriptor's, can be replaced by the instrument's tables, and for a mappable
// finally comes from its destination or its macro name.
void ParamMappingMgr::DisplayNameAt(uint32_t inParamId, std::string& ioName, std::string& ioPrefix, int inDepth,
                                    DisplayIds* ioIds) const
{
    const ParamDescriptor* descriptor = Descriptor(inParamId);
    ioName = descriptor ? descriptor->mDisplayName : std::string();
    if (!descriptor)
        return;
    if (mCurrentSlot >= 0 && mCurrentSlot < static_cast<int32_t>(kNbSlots))
    {
        const uint32_t current = static_cast<uint32_t>(mCurrentSlot);
        const int32_t k = mSlots[current].mInstrument;
        if (k >= 0 && k < static_cast<int32_t>(kNbMappingIndices))
        {
            const InstrumentMappingInfo& info = mInstrumentInfo[static_cast<size_t>(k)];
            const DisplayIds* ids = ioIds ? DisplayIdsOf(current, k, *ioIds) : nullptr;
            const MappingDisplay* display = nullptr;
            for (size_t i = 0; i < info.mDisplays.size(); ++i)
            {
                const MappingDisplay& entry = info.mDisplays[i];
                if ((ids ? ids->mDisplays[i] : FindParam(current, entry.mParam)) != inParamId)
                    continue;
                // The first usable row wins and ends the search. A conditional row must therefore
                // stand before an unconditional one for the same parameter, or it is never
                // reached.
                if (entry.mCondParam.empty())
                {
                    display = &entry;
                    break;
                }
                ParamInterface* condition = Param(FindParam(current, entry.mCondParam));
                // The condition compares item indexes, not raw values, so it can hold for discrete
                // parameters alone. A missing condition parameter makes the row fail and the
                // search goes on.
                if (condition && condition->IsDiscrete() &&
                    ItemIndex(condition, CurrentValue(condition->GetId())) == entry.mCondDiscreteValue)
                {
                    display = &entry;
                    break;
                }
            }
            const MappingParamName* named = nullptr;
            for (size_t i = 0; i < info.mNames.size(); ++i)
                if ((ids ? ids->mNames[i] : FindParam(current, info.mNames[i].mName)) == inParamId)
                {
                    named = &info.mNames[i];
                    break;
                }
            // A name held in another parameter takes priority over the display table. If that
            // holder can't be found, the descriptor's name stays and the display row isn't used as
            // a substitute.
            if (named)
            {
                if (ParamInterface* holder = Param(FindParam(current, named->mDisplayParamName)))
                    ioName = DataText(holder);
            }
            else if (display)
                ioName = display->mDisplayName;
        }
    }
    // Parameters that can't be mapped are finished here, which is also how the recursion below
    // ends at a plain destination.
    auto found = mMappables.find(inParamId);
    if (!descriptor->mMappable || found == mMappables.end())
        return;
    if (found->second.mNbMapping < 2)
    {
        uint32_t destination = kNone;
        if (inDepth < kMaxChainDepth && GetMappedParamId(inParamId, found->second, destination, 0))
        {
            uint32_t slot = 0;
            // Each link adds the label for the slot of its destination, taken from the family of
            // its source. For A mapped to B mapped to C, the prefix is A's label for B's slot,
            // then B's label for C's slot, and the name is C's.
            if (SlotOf(destination, slot) && found->second.mFamily)
                ioPrefix += found->second.mFamily->mPrefixLabels[slot];
            DisplayNameAt(destination, ioName, ioPrefix, inDepth + 1, ioIds);
        }
        else
            ioName.clear();
        return;
    }
    // A mappable with several mappings has no single destination to be named after. It takes its
    // macro name if one is set, otherwise the plain descriptor name, which discards anything the
    // instrument tables gave above.
    auto macro = std::find(mMacros.begin(), mMacros.end(), inParamId);
    const size_t position = static_cast<size_t>(macro - mMacros.begin());
    if (macro != mMacros.end() && position < mMacroNames.size() && !mMacroNames[position].empty())
        ioName = mMacroNames[position];
    else
        ioName = descriptor->mDisplayName;
}

// outPrefix is appended to, not reset. UpdateSelectors relies on this by putting the first label
// in it beforehand.
void ParamMappingMgr::GetParamDisplayNameAndPrefix(uint32_t inParamId, std::string& outName,
                                                   std::string& outPrefix) const
{
    DisplayNameAt(inParamId, outName, outPrefix, 0);
}

std::string ParamMappingMgr::GetParamDisplayName(uint32_t inParamId, bool inWithPrefix) const
{
    if (inParamId == kNone)
        return std::string();
    std::string name;
    std::string prefix;
    DisplayNameAt(inParamId, name, prefix, 0);
    if (!inWithPrefix)
        return name;
    // An unmapped end of a chain clears the name but can leave labels in the prefix. Dropping both
    // avoids showing a prefix with nothing after it.
    return name.empty() ? std::string() : prefix + name;
}

// Lists what the mappable may be assigned to on the current page of its family, as pairs of
// parameter name and shown label. The order is the page's entries, then the slot's extra names,
// then "-" where empty is allowed.
std::vector<std::pair<std::string, std::string>> ParamMappingMgr::GetSelectableParams(uint32_t inMappable,
                                                                                      bool inWithPrefix)
{
    std::vector<std::pair<std::string, std::string>> result;
    auto found = mMappables.find(inMappable);
    if (mCurrentSlot < 0 || mCurrentSlot >= static_cast<int32_t>(kNbSlots) || found == mMappables.end())
        return result;
    const MappingFamily& family = *found->second.mFamily;
    const int32_t page = GetCurrentMappingPage(family.mKind);
    if (page < 0 || static_cast<size_t>(page) >= family.mDestinations.size())
        return result;
    // A copy, because the extra names and the empty entry are appended for this call and must not
    // end up in the family's own page.
    std::vector<MappingDest> entries = family.mDestinations[static_cast<size_t>(page)];
    // Indexing mGroups with brackets creates an empty group if the slot has none for this family,
    // so this call can add to the slot's groups.
    for (const std::string& name : mSlots[static_cast<size_t>(mCurrentSlot)].mGroups[family.mName].mExtraNames)
    {
        MappingDest extra;
        extra.mName = name;
        entries.push_back(extra);
    }
    // The page may already list "-", and adding another would offer the empty choice twice.
    if (family.mAllowEmpty &&
        std::none_of(entries.begin(), entries.end(), [](const MappingDest& inDest) { return inDest.mName == "-"; }))
    {
        MappingDest empty;
        empty.mName = "-";
        entries.push_back(empty);
    }
    int32_t destSlot = family.mDestSlot;
    // A negative family slot isn't a real slot index, so the mappable's own slot is used for the
    // lookups.
    if (destSlot < 0)
        destSlot = EffectiveSlot(found->second);
    for (const MappingDest& entry : entries)
    {
        if (!entry.mSelectable)
            continue;
        // Added before the slot check below, so the empty choice is still offered when there is no
        // valid destination slot.
        if (entry.mName == "-")
            result.emplace_back("-", "-");
        if (destSlot < 0 || destSlot >= static_cast<int32_t>(kNbSlots))
            continue;
        const uint32_t param = FindParam(static_cast<uint32_t>(destSlot), entry.mName);
        if (param == kNone)
            continue;
        const std::string label = (inWithPrefix ? family.mPrefixLabels[static_cast<size_t>(destSlot)] : std::string()) +
                                  GetParamDisplayName(param, inWithPrefix);
        if (!label.empty())
            result.emplace_back(entry.mName, label);
    }
    return result;
}

// Looks for stored hardware mappings in the current preset data, under keys made of the slot's
// naming prefix, kHardwareFamily and a number from 0 to 19. One stored value other than -1 is
// enough. Parts other than 1 and 2 give false.
bool ParamMappingMgr::PresetHasHardwareMappings(int32_t inPart) const
{
    if ((inPart != 1 && inPart != 2) || !mPresetManager)
        return false;
    const std::string prefix = InstrumentIds::GetSlotNaming(static_cast<uint32_t>(inPart), 1).first;
    for (int k = 0; k < 20; ++k)
    {
        const std::string* found = mPresetManager->FindCurrentPresetData(prefix + kHardwareFamily + std::to_string(k));
        // Shorter data can't hold the integer copied below, so it is treated as absent. The copy
        // goes through memcpy because the string's bytes needn't be aligned for an int32_t.
        if (!found || found->size() < sizeof(int32_t))
            continue;
        int32_t stored = -1;
        std::memcpy(&stored, found->data(), sizeof(stored));
        if (stored != -1)
            return true;
    }
    return false;
}

// Prints at most two links of the chain. A mappable with several mappings stops after the first
// line, because GetSingleMappedParam refuses it.
void ParamMappingMgr::DumpParamMapping(uint32_t inParamId) const
{
    const ParamDescriptor* descriptor = Descriptor(inParamId);
    if (!descriptor)
        return;
    std::cout << "ParamName: " << descriptor->mName << " mappable : " << (descriptor->mMappable ? 1 : 0) << "\n";
    uint32_t destination = kNone;
    if (!GetSingleMappedParam(inParamId, destination))
        return;
    const ParamDescriptor* mapped = Descriptor(destination);
    if (!mapped)
        return;
    std::cout << "Mapped: " << mapped->mName << "\n";
    std::cout << "Mapped - NbMapping: " << mapped->mNbMapping << "\n";
    std::cout << "Mapped - Mappable:" << (mapped->mMappable ? 1 : 0) << "\n";
    if (mapped->mMappable)
    {
        uint32_t next = kNone;
        const ParamDescriptor* last = GetSingleMappedParam(destination, next) ? Descriptor(next) : nullptr;
        std::cout << "MappedMapped: " << (last ? last->mName : std::string("NONE")) << "\n";
    }
}

// ---- Changes ----

void ParamMappingMgr::AssignMapping(uint32_t inMappable, uint32_t inDestination, int32_t inIndex)
{
    auto found = mMappables.find(inMappable);
    if (found == mMappables.end())
        return;
    // A copy and not a reference, so the values stay valid through the calls below even if they
    // alter mMappables.
    const MappableInfo info = found->second;
    if (inIndex >= info.mNbMapping)
        return;
    // Here -1 stands for "the one mapping" and becomes index 0. With several mappings it would be
    // ambiguous, so nothing is assigned.
    if (inIndex == -1)
    {
        if (info.mNbMapping > 1)
            return;
        inIndex = 0;
    }
    if (inIndex < 0)
        return;
    uint32_t mappingParam = kNone;
    uint32_t amountParam = kNone;
    if (!GetMappingParamsAt(inMappable, inIndex, mappingParam, amountParam))
        return;
    const int32_t destSlot = DestinationSlot(info);
    const uint32_t old = GetMappedDestination(mappingParam, destSlot);

    // Clearing a mapping can't close a loop, so the walk is skipped for kNone. The test comes
    // before the undo entry, so a refused mapping leaves nothing to undo.
    if (inDestination != kNone && WouldCloseCycle(inMappable, inDestination))
    {
        NLOG(kCategory, kLogError, "Can't map ", GetParamDisplayName(inMappable, false), " to ",
             GetParamDisplayName(inDestination, false), ": the mapping would drive itself");
        return;
    }

    if (mPresetManager)
        if (auto* undo = mPresetManager->GetUndoSystem(); undo && !undo->IsBusy() && inDestination != old)
        {
            const ParamDescriptor* descriptor = Descriptor(inMappable);
            const std::string description = (descriptor ? descriptor->mDisplayName : std::string()) + " : " +
                                            GetParamDisplayName(old, true) + " --> " +
                                            GetParamDisplayName(inDestination, true);
            // Both directions run AssignMapping again, so selectors, names and the snapshot are
            // refreshed on undo and redo too. inIndex is captured after -1 was turned into 0.
            undo->AddLambdaChange(
                [this, inMappable, inDestination, inIndex]() {
                    AssignMapping(inMappable, inDestination, inIndex);
                    SetSelectedParam(inMappable, true);
                    return true;
                },
                [this, inMappable, old, inIndex]() {
                    AssignMapping(inMappable, old, inIndex);
                    SetSelectedParam(inMappable, true);
                    return true;
                },
                description);
        }

    const float value = CurrentValue(inMappable);
    // The old destination is handled while its mapping is still in place. After SetMappingParam
    // the link to it is gone.
    if (old != kNone && info.mNbMapping > 1)
        ApplyMapping(inMappable, value, old, ParamChangeOrigin::kProgram, true, false);
    SetMappingParam(mappingParam, destSlot, inDestination);
    if (inDestination != kNone)
    {
        ListenTo(inDestination);
        // The two kinds take their values in opposite directions. With a single mapping the
        // destination's value is reported as a change, while with several the source's own value
        // is applied to the new destination.
        if (info.mNbMapping < 2)
            OnDestinationChanged(inDestination, BaseOrCurrent(inDestination));
        else
            ApplyMapping(inMappable, value, inDestination, ParamChangeOrigin::kProgram, false, false);
    }
    UpdateSelectors(inMappable, inDestination, inIndex);
    UpdateParamNames(inMappable);
    // The source of a hardware chain reaches its target through this mappable, so its selectors
    // show a name that has just changed. The first chain with this intermediate is refreshed.
    for (const HardwareChain& chain : GetHardwareChains())
        if (chain.mIntermediate == inMappable)
        {
            UpdateSelectors(chain.mSource, inMappable, inIndex);
            break;
        }
    // Comes last so that the snapshot holds the finished mapping.
    PublishSnapshot();
}

// Chooses the parameter that later assignments act on. An assignable mappable is selected itself,
// and one that isn't but has exactly one mapping passes the selection on to its destination. With
// inPublish, the selected mapping's destination is also written to a reserved parameter.
uint32_t ParamMappingMgr::SetSelectedParam(uint32_t inParamId, bool inPublish)
{
    auto found = mMappables.find(inParamId);
    const ParamDescriptor* descriptor = Descriptor(inParamId);
    if (found == mMappables.end() || !descriptor || !descriptor->mMappable)
        mSelectedParam = kNone;
    else if (descriptor->mMapAssignable)
        mSelectedParam = inParamId;
    else if (found->second.mNbMapping != 1)
        mSelectedParam = kNone;
    else
    {
        uint32_t destination = kNone;
        // The inner call doesn't publish, so the reserved parameter is written once, by the
        // outermost call.
        if (mCurrentSlot < static_cast<int32_t>(kNbSlots) && GetMappedParamId(inParamId, found->second, destination, 0))
            SetSelectedParam(destination, false);
    }

    const uint32_t target = ReservedIdAt(Reserved().mCurrentMapAssignTargetParamId);
    if (!inPublish || target == kNone)
        return mSelectedParam;
    float published = -1.0f;
    if (mSelectedParam != kNone)
    {
        int32_t index = 0;
        if (found != mMappables.end() && found->second.mNbMapping >= 2)
        {
            if (ParamInterface* assignIndex = ReservedParamAt(Reserved().mMacroAssignIndex))
            {
                const float value = CurrentValue(assignIndex->GetId());
                // Value 0 of the assign index means that no mapping of the macro is chosen. The
                // items after it count from one, so item 3 gives mapping index 2.
                if (value == 0.0f)
                    mSelectedParam = kNone;
                index = ItemIndex(assignIndex, value) - 1;
            }
            else
            {
                mSelectedParam = kNone;
                index = 0;
            }
        }
        uint32_t destination = kNone;
        if (mSelectedParam != kNone && index >= 0 && GetMappedParamIdAt(mSelectedParam, destination, index))
            published = static_cast<float>(destination);
    }
    Write(target, published, ParamChangeOrigin::kProgram);
    return mSelectedParam;
}

// Returns kNone and drops the selection when the mappable leads to a macro, the destination when
// it can be selected, and otherwise inFallback with the selection left as it was.
uint32_t ParamMappingMgr::SelectMappedParamOfMappable(uint32_t inMappable, uint32_t inFallback)
{
    if (IsMappedToMacro(inMappable))
    {
        mSelectedParam = kNone;
        return kNone;
    }
    uint32_t destination = kNone;
    if (CanSelectMappedParam(inMappable) && mCurrentSlot < static_cast<int32_t>(kNbSlots) &&
        GetMappedParamIdAt(inMappable, destination, 0))
    {
        mSelectedParam = inMappable;
        WriteReservedAt(Reserved().mCurrentMapAssignTargetParamId, static_cast<float>(destination), ParamChangeOrigin::kProgram);
        return destination;
    }
    return inFallback;
}

void ParamMappingMgr::AssignSelectedParamTo(uint32_t inDestination)
{
    const uint32_t selected = mSelectedParam;
    auto found = mMappables.find(selected);
    if (selected == kNone || found == mMappables.end())
        return;
    const MappableInfo& info = found->second;
    const int32_t destSlot = info.mFamily->mDestSlot == MappingFamily::kDestSlotCurrent ? EffectiveSlot(info)
                                                                                        : info.mFamily->mDestSlot;
    uint32_t slot = 0;
    const bool slotKnown = SlotOf(inDestination, slot);
    // kDestSlotAny accepts a destination on any known slot. Otherwise the destination must lie on
    // the slot the family points to, which for kDestSlotCurrent is the mappable's effective slot.
    if (!slotKnown || (destSlot != MappingFamily::kDestSlotAny && destSlot != static_cast<int32_t>(slot)))
    {
        NLOG("gui", kLogWarning, "Cannot assign parameter ", selected, " to parameter ", inDestination, " on slot ",
             destSlot == MappingFamily::kDestSlotAny ? static_cast<int32_t>(slot) : destSlot);
    }
    else
    {
        int32_t index = 0;
        bool assign = true;
        if (info.mNbMapping >= 2)
        {
            ParamInterface* assignIndex = ReservedParamAt(Reserved().mMacroAssignIndex);
            const float value = assignIndex ? CurrentValue(assignIndex->GetId()) : 0.0f;
            // Without a chosen macro mapping there is no index to assign to, so the method returns
            // below before touching the mapping or the published target.
            if (!assignIndex || value == 0.0f)
                assign = false;
            else
                index = ItemIndex(assignIndex, value) - 1;
        }
        if (!assign)
            return;
        AssignMapping(selected, inDestination, index);
    }
    WriteReservedAt(Reserved().mCurrentMapAssignTargetParamId,
                  inDestination == kNone ? -1.0f : static_cast<float>(inDestination), ParamChangeOrigin::kProgram);
}

// Maps by parameter names, looking up the source in slot 0. The result tells whether the
// destination name was found, not whether the assignment was accepted: an unknown name returns
// false and still calls AssignMapping with kNone, which clears the mapping.
bool ParamMappingMgr::MapParamByName(const std::string& inSourceName, const std::string& inDestinationName,
                                     int32_t inIndex, int32_t inFollowCount)
{
    WriteReservedAt(Reserved().mMapAssignModeOn, 0.0f, ParamChangeOrigin::kProgram);
    const uint32_t source = FindParam(0, inSourceName);
    auto found = mMappables.find(source);
    if (source == kNone || found == mMappables.end())
        return false;
    const MappableInfo& info = found->second;
    int32_t destSlot = info.mFamily->mDestSlot;
    if (destSlot < 0)
        destSlot = EffectiveSlot(info);
    uint32_t destination =
        destSlot >= 0 && destSlot < static_cast<int32_t>(kNbSlots) ? FindParam(static_cast<uint32_t>(destSlot), inDestinationName) : kNone;
    const bool result = destination != kNone;
    int32_t follow = inFollowCount;
    // Replaces the named destination by what it is mapped to, up to inFollowCount links. With a
    // count of 1 and X mapped to Y, naming X assigns Y. A parameter that can't be mapped ends the
    // walk early and is kept.
    for (int depth = 0; follow > 0 && destination != kNone && depth < kMaxChainDepth; ++depth)
    {
        const ParamDescriptor* descriptor = Descriptor(destination);
        if (!descriptor || !descriptor->mMappable)
            break;
        uint32_t next = kNone;
        if (mCurrentSlot < static_cast<int32_t>(kNbSlots) && GetSingleMappedParam(destination, next))
        {
            destination = next;
            --follow;
        }
        else
            destination = kNone;
    }
    AssignMapping(source, destination, inIndex);
    if (mPresetManager)
        mPresetManager->SetPresetModifiedOnPart(0, -1);
    return result;
}

void ParamMappingMgr::SetMacroEdited(int32_t inMacro)
{
    // Macro numbers are spread over the parameter's range in steps of an eighth: 3 becomes 0.375
    // and 8 becomes 1. Zero stays 0 and so doesn't count as an edit below.
    const float value = static_cast<float>(inMacro) * 0.125f;
    WriteReservedAt(Reserved().mMacroEdited, value, ParamChangeOrigin::kProgram);
    // A macro the user edits in a multi made from a single preset no longer follows the parts.
    if (value > 0.0f && mPresetManager && mPresetManager->IsPartMacro())
        mMacrosEditedByUser = true;
}

// ---- Selectors ----

void ParamMappingMgr::UpdateSelectors(uint32_t inMappable, uint32_t inDestination, int32_t inIndex)
{
    auto found = mMappables.find(inMappable);
    if (found == mMappables.end())
        return;
    const MappableInfo& info = found->second;
    // The names are only for the selectors: with none (no editor open), nothing is worked out.
    auto selectors = mSelectors.find(inMappable);
    if (selectors == mSelectors.end() || selectors->second.empty())
        return;
    std::string name;
    std::string prefix;
    uint32_t slot = 0;
    if (inDestination != kNone && SlotOf(inDestination, slot))
    {
        // DisplayNameAt adds labels for the links after the destination, so the label of this
        // first link has to be put in beforehand.
        prefix = info.mFamily->mPrefixLabels[slot];
        GetParamDisplayNameAndPrefix(inDestination, name, prefix);
    }
    for (IParamSelectionView* selector : selectors->second)
    {
        const int32_t index = selector->GetMappingIndex();
        // A selector with index -1 stands for the mappable as a whole. With one mapping that is
        // the same as index 0, and with several it shows the macro's own name in the branch below.
        if (index == inIndex || (index == -1 && info.mNbMapping == 1))
        {
            const std::string text = selector->ShowsPrefix() ? (name.empty() ? std::string() : prefix + name) : name;
            selector->SetDisplayedText(text);
            selector->Repaint();
        }
        else if (index == -1 && info.mNbMapping > 1)
        {
            auto macro = std::find(mMacros.begin(), mMacros.end(), inMappable);
            const size_t position = static_cast<size_t>(macro - mMacros.begin());
            const ParamDescriptor* descriptor = Descriptor(inMappable);
            std::string text = macro != mMacros.end() && position < mMacroNames.size() ? mMacroNames[position] : std::string();
            if (text.empty() && descriptor)
                text = descriptor->mDisplayName;
            selector->SetDisplayedText(text);
            selector->Repaint();
        }
        if (inDestination == kNone)
            continue;
        bool mapped = false;
        auto destinationInfo = mMappables.find(inDestination);
        if (destinationInfo == mMappables.end() || destinationInfo->second.mNbMapping < 2)
            mapped = !name.empty();
        else
        {
            // The destination is a macro here, and it counts as mapped once one of its own
            // mappings has a destination. The loop adds to the first identifier, so a macro's
            // mapping parameters must have consecutive identifiers.
            const uint32_t first = FindParam(0, destinationInfo->second.mMappingParam);
            if (first != kNone)
                for (int32_t n = 0; n < destinationInfo->second.mNbMapping && !mapped; ++n)
                    mapped = GetMappedDestination(first + static_cast<uint32_t>(n), MappingFamily::kDestSlotAny) != kNone;
        }
        selector->SetMapped(mapped);
        selector->Emit("SetParamDefined", mapped ? 1 : 0);
    }
}

void ParamMappingMgr::UpdateParamNames(uint32_t inMappable)
{
    UpdateParamNamesAt(inMappable, 0);
}

// Renames a mappable, then the mappables that lead to it, since their shown names come from the
// end of the chain. A caller with many updates can pass the pairs and an identifier cache, which
// spares a search for sources at each level. The depth limit ends the recursion on looped
// mappings.
void ParamMappingMgr::UpdateParamNamesAt(uint32_t inMappable, int inDepth, const std::vector<MappedPair>* inPairs,
                                         DisplayIds* ioIds)
{
    if (inMappable == kNone || !mParamManager || inDepth >= kMaxChainDepth)
        return;
    if (inPairs)
    {
        // GetParamDisplayName(inMappable, true) with the run's identifiers.
        std::string name;
        std::string prefix;
        // The name starts at depth 0 whatever inDepth is: inDepth counts steps back towards the
        // sources, while the name is found by walking forward.
        DisplayNameAt(inMappable, name, prefix, 0, ioIds);
        mParamManager->SetParamName(inMappable, name.empty() ? std::string() : prefix + name);
        for (const MappedPair& pair : *inPairs)
            if (pair.mDestination == inMappable && pair.mSource != kNone && pair.mAmount == kNone)
                UpdateParamNamesAt(pair.mSource, inDepth + 1, inPairs, ioIds);
        return;
    }
    mParamManager->SetParamName(inMappable, GetParamDisplayName(inMappable, true));
    MappableAmountList pairs;
    GetAllMappablesAndAmountsForMapped(inMappable, pairs);
    // Pairs with an amount parameter are left out, in line with the test on the supplied pairs
    // above. Both branches must apply the same filter or they would rename different parameters.
    for (const auto& [source, amount] : pairs)
        if (source != kNone && amount == kNone)
            UpdateParamNamesAt(source, inDepth + 1);
}

// A mappable's entry can remain with an empty list, so testing whether the map itself is empty
// would not be enough.
bool ParamMappingMgr::HasSelectors() const
{
    return std::any_of(mSelectors.begin(), mSelectors.end(),
                       [](const auto& inEntry) { return !inEntry.second.empty(); });
}

} // namespace Norvane::WrapperLib
