/*
 * Resolves parameter identifiers, names, engine ids and VST3 controller numbers to parameter
 * descriptors. A full identifier is split into a slot and an index; the proxy's slot map gives the
 * slot's entry in the process-wide array, and that entry's VST or internal list gives the
 * descriptor. The slot map belongs to one proxy, while the entries are shared by the instances in
 * the process, so linking or binding through one instance is seen by the others. The array has to
 * be grown to hold an entry before a slot mapped to it finds anything. Controller links and engine
 * bindings are written per instrument and read back by the proxy's reverse lookups.
 */
#include "Params/InstrumentParamDesc.h"
#include "Params/MidiCCHelperNames.h"

#include "CException.h"
#include "CLog.h"
#include "Params/InstrumentIds.h"
#include "Params/ParamsAssert.h"

#include <stdexcept>
#include <utility>

namespace Norvane::WrapperLib {

namespace {

// Equal to the default of InstrumentParamDesc::mFirstMIDIHelper, so a caller sees the same value
// whether slot 0 has no descriptors or its helpers were not set.
constexpr uint32_t kUnsetMIDIHelper = static_cast<uint32_t>(~0);

std::string VstNotFoundInTonebay(const std::string& inName)
{
    return "The parameter " + inName + " has not been found. All VST3 should be defined in Tonebay.";
}

} // namespace

// ---------------------------------------------------------------------------------------------
// InstrumentParamDesc

ParamDescriptor* InstrumentParamDesc::FindDescriptor(uint32_t inId)
{
    // The bare list index: bit 31, which marks an internal identifier, has to be off before the
    // value is compared with a list size.
    const uint32_t index = InternalParamIds::GetParamIndex(inId);
    if (InternalParamIds::IsInternalParam(inId))
        return index < mInternalParamDescriptors.size() ? &mInternalParamDescriptors[index] : nullptr;
    return index < mVstParamDescriptors.size() ? &mVstParamDescriptors[index] : nullptr;
}

const ParamDescriptor& InstrumentParamDesc::GetDescriptor(uint32_t inId) const
{
    return GetDescriptor(inId, false);
}

const ParamDescriptor& InstrumentParamDesc::PeekDescriptor(uint32_t inId) const
{
    return GetDescriptor(inId, true);
}

// Both public lookups end here. Peeking matters only for the VST list, because that is where the
// MIDI-CC helpers live; internal descriptors are answered alike either way.
const ParamDescriptor& InstrumentParamDesc::GetDescriptor(uint32_t inId, bool inPeek) const
{
    if (InternalParamIds::IsInternalParam(inId))
    {
        const uint32_t param_idx = InternalParamIds::GetParamIndex(inId);
        if (param_idx < mInternalParamDescriptors.size())
            return mInternalParamDescriptors[param_idx];
        NLOG("internal", kLogError, NLOG_LOCATION, "out of range internal param idx ", NLOG_WATCH(param_idx),
             NLOG_WATCH(mInternalParamDescriptors.size()));
        return mEmptyDescriptor;
    }
    // Bit 31 is known to be clear here, so the identifier is itself the index into the VST list.
    if (inId < mVstParamDescriptors.size())
        return inPeek ? mVstParamDescriptors.Peek(inId) : mVstParamDescriptors[inId];
    NLOG("internal", kLogError, NLOG_LOCATION, "out of range vst param id ", NLOG_WATCH(inId),
         NLOG_WATCH(mVstParamDescriptors.size()));
    return mEmptyDescriptor;
}

ParamDescriptor& InstrumentParamDesc::GetDescriptorForInternalNorvaneMandatoryParameter(uint32_t inId)
{
    // A VST identifier is turned into null here rather than looked up, so a wrong kind and an
    // index out of range end in the same exception.
    ParamDescriptor* descriptor = InternalParamIds::IsInternalParam(inId) ? FindDescriptor(inId) : nullptr;
    if (!descriptor)
        throw CException("GetDescriptorForInternalNorvaneMandatoryParameter",
                         CLog::QualifiedFunctionName(__PRETTY_FUNCTION__), __LINE__);
    return *descriptor;
}

bool InstrumentParamDesc::FindParamIdByName(const std::string& inName, uint32_t& outId) const
{
    // Names held in the map win over the helper rule below. outId is written only on success.
    auto found = mParamNameToId.find(inName);
    if (found != mParamNameToId.end())
    {
        outId = found->second;
        return true;
    }
    // The MIDI-CC helpers are found by their name's rule.
    uint32_t offset = 0;
    // The unset test has to come first: the sum is 32-bit and wraps, so an unset index of ~0 plus
    // an offset of 5 would give 4 and pass the size check as an ordinary parameter.
    if (mFirstMIDIHelper == static_cast<uint32_t>(~0) || !ParseMIDICCHelperName(inName, offset) ||
        mFirstMIDIHelper + offset >= mVstParamDescriptors.size())
        return false;
    outId = mFirstMIDIHelper + offset;
    return true;
}

int InstrumentParamDesc::GetSteinbergIdFromParamId(uint32_t inId, int& outSteinbergId) const
{
    // The map is keyed by controller number, so finding one by parameter means walking it. When
    // several controllers link to one parameter, the lowest number is returned.
    for (const auto& [steinbergId, paramId] : mSteinbergIdToParamIndex)
    {
        // Identifiers are stored as int, which makes an internal one negative; casting back
        // restores bit 31 for the comparison.
        if (static_cast<uint32_t>(paramId) == inId)
        {
            outSteinbergId = steinbergId;
            return 0;
        }
    }
    NLOG("midi", kLogInfo, "BaseController::getMidiControllerAssignment : cannot found steinberg id for parameter", inId);
    return 1;
}

void InstrumentParamDesc::LinkParamToSteinbergId(const std::string& inName, int inSteinbergId, bool inIsOwnInstrument,
                                                 uint32_t inCurrentInstrument)
{
    // Missing names are refused only for the multi-instrument host's own instrument, and only once
    // its version string is filled. Otherwise an unknown name is skipped without a link.
    const bool strict =
        inIsOwnInstrument && inCurrentInstrument == InstrumentIds::kTonebayIndex && !mInstrumentVersionGenerated.empty();
    // The location of a refusal, worked out only when one is thrown.
    const char* const function = __PRETTY_FUNCTION__;
    const auto location = [function] { return CLog::QualifiedFunctionName(function); };

    uint32_t paramId = 0;
    if (!FindParamIdByName(inName, paramId))
    {
        if (strict)
            throw CException(VstNotFoundInTonebay(inName), location(), __LINE__);
        return;
    }
    // A later link of the same controller number replaces this one. The link is recorded before
    // the twins are looked up, so it is already in place if one of them is refused.
    mSteinbergIdToParamIndex[inSteinbergId] = static_cast<int>(paramId);
    // Kept apart because the loop below reuses paramId. Without the strict check both stay equal,
    // and the last loop simply writes the same values twice.
    const uint32_t linkedId = paramId;

    if (strict)
    {
        // The order counts: paramId keeps the result of the last lookup, so "OnlySlot2_" has to
        // come last for that twin to be the one changed below. The "OnlySlot1_" twin is only
        // required to exist.
        for (const char* prefix : {"OnlySlot1_", "OnlySlot2_"})
        {
            const std::string slotName = prefix + inName;
            if (!FindParamIdByName(slotName, paramId))
                throw CException(VstNotFoundInTonebay(slotName), location(), __LINE__);
        }
    }

    // The controller's own parameter stops being automatable and learnable; under the strict check
    // its "OnlySlot2_" twin (the last one looked up) does too, so that the twin never keeps what the
    // parameter it stands for has lost. An internal identifier (bit 31) never lies within the VST list.
    for (uint32_t id : {linkedId, paramId})
        if (id < mVstParamDescriptors.size())
        {
            ParamDescriptor& descriptor = mVstParamDescriptors[id];
            descriptor.mMidiAssignable = false;
            descriptor.mVstFlags = ParamDescriptor::kVstNoFlags;
        }
}

// Keeps three records in step: the descriptor's engine id, the map from engine id to parameter,
// and the table that mirrors the map for small ids. FindParamIdOfEngineId asks the table first, so
// a change made to the map alone would go unnoticed for those ids.
bool InstrumentParamDesc::SetDescriptorPlugInsBinding(uint32_t inParamId, int inEngineParamId)
{
    ParamDescriptor* descriptor = FindDescriptor(inParamId);
    if (!descriptor)
    {
        if (InternalParamIds::IsInternalParam(inParamId))
        {
            const uint32_t param_index = InternalParamIds::GetParamIndex(inParamId);
            NLOG("parameters", kLogError, NLOG_LOCATION, "out of range internal param index ", NLOG_WATCH(param_index));
        }
        else
            NLOG("parameters", kLogError, NLOG_LOCATION, "out of range vst param index ", NLOG_WATCH(inParamId));
        return false;
    }
    // The tables are the process's: an instance that binds them as another one already did writes
    // nothing, so the threads of the instances running meanwhile read them undisturbed.
    if (descriptor->mProcessorParamId != inEngineParamId)
        descriptor->mProcessorParamId = inEngineParamId;
    // try_emplace leaves an existing entry as it is, hence the separate overwrite. The last
    // binding wins: engine id 5 bound to parameter 10 and then to 12 is found as 12.
    const auto [entry, added] = mEngineIdToParamId.try_emplace(inEngineParamId, inParamId);
    if (!added && entry->second != inParamId)
        entry->second = inParamId;
    // Engine id 1023 is the last to go into the table; 1024 and up, and negative ids, are held by
    // the map alone.
    if (inEngineParamId >= 0 && static_cast<size_t>(inEngineParamId) < kEngineIdTableSize &&
        mEngineIdTable[static_cast<size_t>(inEngineParamId)] != inParamId)
        mEngineIdTable[static_cast<size_t>(inEngineParamId)] = inParamId;
    return true;
}

bool InstrumentParamDesc::SetShouldBeSentToEngine(uint32_t inParamId)
{
    ParamDescriptor* descriptor = FindDescriptor(inParamId);
    if (!descriptor)
    {
        if (InternalParamIds::IsInternalParam(inParamId))
        {
            const uint32_t param_index = InternalParamIds::GetParamIndex(inParamId);
            NLOG("parameters", kLogError, NLOG_LOCATION, "out of range internal param index ", NLOG_WATCH(param_index));
        }
        else
            NLOG("parameters", kLogError, NLOG_LOCATION, "out of range vst param index ", NLOG_WATCH(inParamId));
        return false;
    }
    // Written only when it changes, as in SetDescriptorPlugInsBinding, so that repeating the call
    // on the shared tables is a plain read.
    if (descriptor->mSentToEngine)
        descriptor->mSentToEngine = false;
    return true;
}

uint32_t InstrumentParamDesc::GetFirstMIDICCHelperVstIndex() const
{
    // The index is returned even when the assertion fails, so a caller can still receive ~0.
    NASSERT_MSG("internal", mFirstMIDIHelper != static_cast<uint32_t>(~0), "First midi helper index is not initialized ");
    return mFirstMIDIHelper;
}

// ---------------------------------------------------------------------------------------------
// InstrumentParamDescArray

InstrumentParamDescArray::InstrumentParamDescArray()
{
    // Room for every instrument-table row: growing up to it never moves the list.
    mEntries.reserve(InstrumentIds::kNbInstruments);
}

void InstrumentParamDescArray::Resize(size_t inSize)
{
    // Within the reserved room the entries never move; a new one is counted once it is made.
    while (mEntries.size() < inSize)
    {
        mEntries.push_back(std::make_unique<InstrumentParamDesc>());
        // The release store pairs with the acquire load in GetSize: a thread that sees the new
        // count also sees the finished entry. Readers therefore have to check GetSize and not
        // mEntries.size(), which changes without that guarantee.
        mSize.store(mEntries.size(), std::memory_order_release);
    }
}

InstrumentParamDesc* InstrumentParamDescArray::GetInstrumentParamDesc(size_t inIndex) const
{
    // Row 0 stands for "no instrument", although entry 0 exists and holds this product's
    // descriptors; GetEntry and FindEntry are the ways to reach it.
    if (inIndex == 0 || inIndex >= GetSize())
        return nullptr;
    return mEntries[inIndex].get();
}

InstrumentParamDesc& InstrumentParamDescArray::GetEntry(size_t inIndex) const
{
    if (inIndex >= GetSize())
        throw std::out_of_range("instrument descriptors entry out of range");
    return *mEntries[inIndex];
}

// ---------------------------------------------------------------------------------------------
// InstrumentParamDescProxy

InstrumentParamDescProxy::InstrumentParamDescProxy()
{
    // -1 marks an empty slot. Slot 0 is then mapped to entry 0, so it has descriptors from the
    // start while the other slots wait for SetInstrumentIndexForSlot.
    for (std::atomic<int>& index : mSlotToDescriptorsIndex)
        index = -1;
    mSlotToDescriptorsIndex[0] = 0;
    // Makes sure that entry 0 exists; this changes nothing when an earlier proxy already created
    // it.
    InstrumentParamDescArray::GetInstance()->Resize(1);
}

// Only the slot is checked. The entry index is stored as given, and until the array holds that
// entry the slot's lookups find nothing.
bool InstrumentParamDescProxy::SetInstrumentIndexForSlot(uint32_t inSlotId, int inDescriptorsIndex)
{
    if (inSlotId >= mSlotToDescriptorsIndex.size())
    {
        NLOG("internal", kLogError, "out of range slot id ", NLOG_WATCH(inSlotId), NLOG_WATCH(mSlotToDescriptorsIndex.size()));
        return false;
    }
    mSlotToDescriptorsIndex[inSlotId] = inDescriptorsIndex;
    return true;
}

int InstrumentParamDescProxy::SlotDescriptorsIndex(uint32_t inSlotId, const char** outWhy) const
{
    if (inSlotId >= mSlotToDescriptorsIndex.size())
    {
        NLOG("parameters", kLogError, "out of range slot id ", NLOG_WATCH(inSlotId),
             NLOG_WATCH(mSlotToDescriptorsIndex.size()));
        *outWhy = "out of range slot id";
        return -1;
    }
    // Read once into a local: another thread may remap the slot, and the value tested has to be
    // the value returned.
    const int index = mSlotToDescriptorsIndex[inSlotId];
    if (index < 0)
    {
        NLOG("parameters", kLogError, "slot ", inSlotId, " is not mapped to an InstrumentParamDesc");
        *outWhy = "empty slot";
    }
    return index;
}

// The silent lookup runs first, so the usual case costs no logging. Only a failure goes through
// SlotDescriptorsIndex, which is called for its log line alone.
const InstrumentParamDesc* InstrumentParamDescProxy::FindInstrumentParamDesc(uint32_t inSlotId) const
{
    if (const InstrumentParamDesc* desc = DescriptorsOfSlot(inSlotId))
        return desc;
    // The slot's index says in the log why it has none.
    const char* why = nullptr;
    SlotDescriptorsIndex(inSlotId, &why);
    return nullptr;
}

const ParamDescriptor* InstrumentParamDescProxy::FindInDescriptors(const InstrumentParamDesc& inDesc, uint32_t inSlotId,
                                                                   uint32_t inSlotParamIdx, bool inIsInternal, bool inPeek)
{
    if (inIsInternal)
    {
        if (inSlotParamIdx < inDesc.mInternalParamDescriptors.size())
            return &inDesc.mInternalParamDescriptors[inSlotParamIdx];
        NLOG("parameters", kLogError, "InstrumentParamDescProxy: out of range internal param index ",
             NLOG_WATCH(inSlotParamIdx), NLOG_WATCH(inSlotId));
        return nullptr;
    }
    if (inSlotParamIdx < inDesc.mVstParamDescriptors.size())
        return inPeek ? &inDesc.mVstParamDescriptors.Peek(inSlotParamIdx)
                      : &inDesc.mVstParamDescriptors[inSlotParamIdx];
    NLOG("parameters", kLogError, "InstrumentParamDescProxy: out of range vst param index ", NLOG_WATCH(inSlotParamIdx),
         NLOG_WATCH(inSlotId));
    return nullptr;
}

// Two cases throw std::out_of_range: a negative index here, and an entry the array does not hold
// in GetEntry. The lookups below that catch this type cover both.
const InstrumentParamDesc& InstrumentParamDescProxy::GetInstrumentParamDesc(uint32_t inSlotId) const
{
    const char* why = nullptr;
    const int index = SlotDescriptorsIndex(inSlotId, &why);
    if (index < 0)
        throw std::out_of_range(why);
    return InstrumentParamDescArray::GetInstance()->GetEntry(static_cast<size_t>(index));
}

InstrumentParamDesc& InstrumentParamDescProxy::GetInstrumentParamDesc(uint32_t inSlotId)
{
    // std::as_const picks the const overload; without it the method would call itself endlessly.
    // Casting const away is valid because GetEntry hands out a non-const entry.
    return const_cast<InstrumentParamDesc&>(std::as_const(*this).GetInstrumentParamDesc(inSlotId));
}

// A bad slot is answered with the proxy's own empty descriptor, a bad parameter in a good slot
// with that of the InstrumentParamDesc. The two are different objects, so comparing addresses does
// not reliably tell a miss.
const ParamDescriptor& InstrumentParamDescProxy::GetDescriptorFromSlot(uint32_t inSlotId, uint32_t inSlotParamId) const
{
    try
    {
        return GetInstrumentParamDesc(inSlotId).GetDescriptor(inSlotParamId);
    }
    catch (const std::out_of_range&)
    {
        return mEmptyDescriptor;
    }
}

const ParamDescriptor& InstrumentParamDescProxy::PeekDescriptorFromSlot(uint32_t inSlotId, uint32_t inSlotParamId) const
{
    try
    {
        return GetInstrumentParamDesc(inSlotId).PeekDescriptor(inSlotParamId);
    }
    catch (const std::out_of_range&)
    {
        return mEmptyDescriptor;
    }
}

const ParamDescriptor& InstrumentParamDescProxy::GetDescriptorFromParamId(uint32_t inParamId) const
{
    return FindFromParamId(inParamId, false);
}

const ParamDescriptor& InstrumentParamDescProxy::PeekDescriptorFromParamId(uint32_t inParamId) const
{
    return FindFromParamId(inParamId, true);
}

const ParamDescriptor& InstrumentParamDescProxy::FindFromParamId(uint32_t inParamId, bool inPeek) const
{
    // Slots are 60000 identifiers apart: 120005 is index 5 of slot 2. The internal flag is read
    // separately, because the index no longer carries it.
    const uint32_t slot = GetSlotOfParamId(inParamId);
    const uint32_t index = GetIndexInSlot(inParamId);
    const bool internal = InternalParamIds::IsInternalParam(inParamId);
    // One look-up of the slot's descriptors for the range check and the answer (the audio thread
    // asks for every value it stores).
    const InstrumentParamDesc* desc = FindInstrumentParamDesc(slot);
    // A missing slot and an index out of range both end in the proxy's empty descriptor, and
    // neither throws on the way.
    const ParamDescriptor* descriptor = desc ? FindInDescriptors(*desc, slot, index, internal, inPeek) : nullptr;
    return descriptor ? *descriptor : mEmptyDescriptor;
}

bool InstrumentParamDescProxy::GetSlotIdFromParamId(uint32_t inParamId, uint32_t& outSlotId) const
{
    // Written before the range check, so the caller gets the decoded slot even when it is refused:
    // 180005 gives slot 3 and false.
    outSlotId = GetSlotOfParamId(inParamId);
    if (outSlotId < mSlotToDescriptorsIndex.size())
        return true;
    NLOG("internal", kLogError, "out of range slot id ", NLOG_WATCH(outSlotId), NLOG_WATCH(mSlotToDescriptorsIndex.size()));
    return false;
}

bool InstrumentParamDescProxy::ReportParamIndexOutOfRange(uint32_t inSlotId, uint32_t inSlotParamIdx,
                                                          bool inIsInternal) const
{
    // The lookups say in the log why the index is out of range.
    if (const InstrumentParamDesc* desc = FindInstrumentParamDesc(inSlotId))
        FindInDescriptors(*desc, inSlotId, inSlotParamIdx, inIsInternal, true);
    // HoldsParamIndex has already settled the answer, and this method only adds the log. The
    // constant true lets the && in IsParamIndexOutOfRange pass that answer on.
    return true;
}

bool InstrumentParamDescProxy::FindParamIdByName(uint32_t inSlotId, const std::string& inName,
                                                 uint32_t& outSlotParamId) const
{
    // The throwing lookup is turned into false, with outSlotParamId left untouched as it is for an
    // unknown name.
    try
    {
        return GetInstrumentParamDesc(inSlotId).FindParamIdByName(inName, outSlotParamId);
    }
    catch (const std::out_of_range&)
    {
        return false;
    }
}

bool InstrumentParamDescProxy::GetParamIdFromProcessorId(uint32_t inSlotId, int inEngineParamId,
                                                         uint32_t& outParamId) const
{
    try
    {
        const InstrumentParamDesc& desc = GetInstrumentParamDesc(inSlotId);
        uint32_t slotParamId = 0;
        if (!desc.FindParamIdOfEngineId(inEngineParamId, slotParamId))
            return false;
        // A binding can name a parameter of either list, so the index is checked against the list
        // that bit 31 selects before an identifier is handed out.
        const uint32_t index = InternalParamIds::GetParamIndex(slotParamId);
        const size_t size = InternalParamIds::IsInternalParam(slotParamId) ? desc.mInternalParamDescriptors.size()
                                                                            : desc.mVstParamDescriptors.size();
        if (index >= size)
            return false;
        // The slot's offset is added here: slot-local VST identifier 7 in slot 1 becomes 60007. On
        // failure outParamId keeps its old value.
        outParamId = MakeParamId(inSlotId, slotParamId);
        return true;
    }
    catch (const std::out_of_range&)
    {
        return false;
    }
}

int InstrumentParamDescProxy::GetParamIdFromSteinbergId(int inSteinbergId, uint32_t& outSlotParamId) const
{
    try
    {
        // Controller numbers are resolved through slot 0 alone, whatever the other slots hold, so
        // the identifier found needs no slot offset.
        const InstrumentParamDesc& desc = GetInstrumentParamDesc(0);
        auto found = desc.mSteinbergIdToParamIndex.find(inSteinbergId);
        if (found != desc.mSteinbergIdToParamIndex.end())
        {
            // Undoes the cast to int made when the link was stored, which brings back bit 31 of an
            // internal identifier.
            outSlotParamId = static_cast<uint32_t>(found->second);
            return 0;
        }
    }
    catch (const std::out_of_range&)
    {
        return 1;
    }
    NLOG("midi", kLogInfo, "BaseController::getMidiControllerAssignment : VST reserved not defined in parameter for steinberg id",
         inSteinbergId);
    return 1;
}

uint32_t InstrumentParamDescProxy::GetFirstMIDICCHelperVstIndex() const
{
    try
    {
        // Reads the field rather than calling the descriptor's method of the same name, so an
        // unset index comes back as ~0 without a failed assertion.
        return GetInstrumentParamDesc(0).mFirstMIDIHelper;
    }
    catch (const std::out_of_range&)
    {
        return kUnsetMIDIHelper;
    }
}

size_t InstrumentParamDescProxy::CountOfMissingDescriptors(uint32_t inSlotId) const
{
    try
    {
        // Called only for what it logs; the result is dropped and the exception swallowed. The
        // count stays 0 even if another thread fills the slot between the caller's check and this
        // call.
        GetInstrumentParamDesc(inSlotId);
    }
    catch (const std::out_of_range&)
    {
    }
    return 0;
}

} // namespace Norvane::WrapperLib
