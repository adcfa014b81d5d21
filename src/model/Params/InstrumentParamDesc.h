#pragma once

#include "CSingleton.h"
#include "Params/InstrumentIds.h"
#include "Params/ParamDescriptor.h"
#include "Params/ParamDescriptorList.h"
#include "Params/ParamIds.h"

#include <array>
#include <atomic>
#include <cstdint>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <unordered_map>
#include <vector>

namespace Norvane::WrapperLib {

// The version of a parameter file: major, minor and bugfix, each at most 127.
struct ParamFileVersion
{
    uint8_t mMajor = 0;
    uint8_t mMinor = 0;
    uint8_t mBugfix = 0;
};

// All parameter descriptors of one instrument. Identifiers here are slot-local: the index in the
// VST or internal list, with bit 31 for an internal parameter.
class InstrumentParamDesc
{
public:
    // The descriptor of a slot-local identifier; the empty descriptor (logged) when out of range.
    const ParamDescriptor& GetDescriptor(uint32_t inId) const;
    // As GetDescriptor, but a MIDI-CC helper without a descriptor of its own yet is answered by
    // the helpers' prototype (ParamDescriptorList::Peek): for the passes over every parameter that
    // read anything but a helper's exact name. Never makes a descriptor.
    const ParamDescriptor& PeekDescriptor(uint32_t inId) const;
    // The internal descriptor of a mandatory parameter; throws CException when the identifier is
    // not internal or out of range.
    ParamDescriptor& GetDescriptorForInternalNorvaneMandatoryParameter(uint32_t inId);

    bool FindParamIdByName(const std::string& inName, uint32_t& outId) const;
    // 0 and the VST3 controller number linked to the identifier; 1 (logged) when there is none.
    int GetSteinbergIdFromParamId(uint32_t inId, int& outSteinbergId) const;
    // Links a VST3 MIDI-controller parameter to its controller number; throws CException when the
    // multi-instrument host's own file lacks one of the names it requires. The linked parameter
    // can no longer be automated or learnt; in the multi-instrument host's own file that holds for
    // its "OnlySlot2_" twin as well. inCurrentInstrument is the product's row in the instrument table.
    void LinkParamToSteinbergId(const std::string& inName, int inSteinbergId, bool inIsOwnInstrument,
                                uint32_t inCurrentInstrument = InstrumentIds::GetCurrentInstrumentIndex());
    // Binds a descriptor to an engine parameter id; false (logged) when out of range.
    bool SetDescriptorPlugInsBinding(uint32_t inParamId, int inEngineParamId);
    // Stops sending the descriptor's values to the engine; false (logged) when out of range.
    bool SetShouldBeSentToEngine(uint32_t inParamId);
    // The VST index of the first MIDI-CC helper; ~0 (with a failed assertion) while unset.
    uint32_t GetFirstMIDICCHelperVstIndex() const;

    ParamDescriptorList mVstParamDescriptors;
    std::map<int, int> mSteinbergIdToParamIndex;
    std::vector<ParamDescriptor> mInternalParamDescriptors;
    std::set<uint32_t> mEngineListenerParamIds;
    std::set<uint32_t> mStreamParamIds;
    std::string mInstrumentVersionGenerated;
    ParamDescriptor mEmptyDescriptor;
    uint32_t mFirstMIDIHelper = static_cast<uint32_t>(~0);
    ParamFileVersion mVersion;
    // Hashed: the names of repeated blocks share long prefixes, which make ordered look-ups slow.
    std::unordered_map<std::string, uint32_t> mParamNameToId;
    std::map<int, uint32_t> mEngineIdToParamId;
    // The bindings of engine ids below kEngineIdTableSize again, by id (~0 where there is none), so
    // that the audio thread finds one with an index; the others are looked up in the map.
    static constexpr size_t kEngineIdTableSize = 1024;
    std::array<uint32_t, kEngineIdTableSize> mEngineIdTable = MakeEmptyEngineIdTable();

    // The slot-local identifier bound to an engine id, from the table or the map.
    bool FindParamIdOfEngineId(int inEngineParamId, uint32_t& outSlotParamId) const
    {
        if (inEngineParamId >= 0 && static_cast<size_t>(inEngineParamId) < kEngineIdTableSize)
        {
            const uint32_t bound = mEngineIdTable[static_cast<size_t>(inEngineParamId)];
            if (bound != static_cast<uint32_t>(~0))
            {
                outSlotParamId = bound;
                return true;
            }
        }
        auto found = mEngineIdToParamId.find(inEngineParamId);
        if (found == mEngineIdToParamId.end())
            return false;
        outSlotParamId = found->second;
        return true;
    }

private:
    static constexpr std::array<uint32_t, kEngineIdTableSize> MakeEmptyEngineIdTable()
    {
        std::array<uint32_t, kEngineIdTableSize> table{};
        for (uint32_t& entry : table)
            entry = static_cast<uint32_t>(~0);
        return table;
    }
    ParamDescriptor* FindDescriptor(uint32_t inId);
    // inPeek: through ParamDescriptorList::Peek.
    const ParamDescriptor& GetDescriptor(uint32_t inId, bool inPeek) const;
};

// The process-wide descriptor tables: entry 0 is this product's instrument, entry n > 0 the
// instrument of instrument-table row n once it was loaded into a slot. Entries are never removed.
class InstrumentParamDescArray : public CSingleton<InstrumentParamDescArray>
{
public:
    InstrumentParamDescArray();

    // Appends empty entries up to inSize; never shrinks.
    void Resize(size_t inSize);
    // The entry of an instrument-table row; null for 0 ("no instrument") and past the end.
    InstrumentParamDesc* GetInstrumentParamDesc(size_t inIndex) const;
    // Any entry, 0 included; throws std::out_of_range past the end.
    InstrumentParamDesc& GetEntry(size_t inIndex) const;
    // Read by the threads of every instance while a host thread may be adding an entry.
    size_t GetSize() const { return mSize.load(std::memory_order_acquire); }
    // Any entry, 0 included; null past the end.
    const InstrumentParamDesc* FindEntry(size_t inIndex) const
    {
        return inIndex < GetSize() ? mEntries[inIndex].get() : nullptr;
    }

private:
    std::vector<std::unique_ptr<InstrumentParamDesc>> mEntries;
    std::atomic<size_t> mSize{0};
};

// The slot-to-instrument view of one audio component or edit controller. Lookups never fail hard:
// a bad slot or index is logged and answered with the empty descriptor, false, 0 or -1.
class InstrumentParamDescProxy
{
public:
    InstrumentParamDescProxy();

    // Maps a slot to an entry of InstrumentParamDescArray; -1 empties it.
    bool SetInstrumentIndexForSlot(uint32_t inSlotId, int inDescriptorsIndex);

    // The slot's descriptors; throws std::out_of_range (logged) for a bad or empty slot.
    const InstrumentParamDesc& GetInstrumentParamDesc(uint32_t inSlotId) const;
    InstrumentParamDesc& GetInstrumentParamDesc(uint32_t inSlotId);

    const ParamDescriptor& GetDescriptorFromSlot(uint32_t inSlotId, uint32_t inSlotParamId) const;
    // As GetDescriptorFromSlot through InstrumentParamDesc::PeekDescriptor.
    const ParamDescriptor& PeekDescriptorFromSlot(uint32_t inSlotId, uint32_t inSlotParamId) const;
    const ParamDescriptor& GetDescriptorFromParamId(uint32_t inParamId) const;
    // As GetDescriptorFromParamId through ParamDescriptorList::Peek (for the audio thread: never
    // makes a MIDI-CC helper's descriptor).
    const ParamDescriptor& PeekDescriptorFromParamId(uint32_t inParamId) const;
    // Always writes the decoded slot; false (logged) when it is 3 or more.
    bool GetSlotIdFromParamId(uint32_t inParamId, uint32_t& outSlotId) const;
    bool IsParamIndexOutOfRange(uint32_t inSlotId, uint32_t inSlotParamIdx, bool inIsInternal) const
    {
        return !HoldsParamIndex(inSlotId, inSlotParamIdx, inIsInternal) &&
               ReportParamIndexOutOfRange(inSlotId, inSlotParamIdx, inIsInternal);
    }
    // Whether the slot's descriptors hold the index; logs nothing (for lookups that expect misses).
    bool HoldsParamIndex(uint32_t inSlotId, uint32_t inSlotParamIdx, bool inIsInternal) const
    {
        const InstrumentParamDesc* desc = DescriptorsOfSlot(inSlotId);
        return desc && inSlotParamIdx < (inIsInternal ? desc->mInternalParamDescriptors.size()
                                                      : desc->mVstParamDescriptors.size());
    }
    bool FindParamIdByName(uint32_t inSlotId, const std::string& inName, uint32_t& outSlotParamId) const;
    // The full identifier (slot * 60000 added) of an engine parameter of a slot.
    bool GetParamIdFromProcessorId(uint32_t inSlotId, int inEngineParamId, uint32_t& outParamId) const;
    // 0 and slot 0's identifier linked to a VST3 controller number; 1 (logged) when there is none.
    int GetParamIdFromSteinbergId(int inSteinbergId, uint32_t& outSlotParamId) const;
    uint32_t GetFirstMIDICCHelperVstIndex() const;
    // 0 (logged) for a bad or empty slot.
    size_t GetNbVstParams(uint32_t inSlotId) const
    {
        const InstrumentParamDesc* desc = DescriptorsOfSlot(inSlotId);
        return desc ? desc->mVstParamDescriptors.size() : CountOfMissingDescriptors(inSlotId);
    }
    size_t GetNbInternalParams(uint32_t inSlotId) const
    {
        const InstrumentParamDesc* desc = DescriptorsOfSlot(inSlotId);
        return desc ? desc->mInternalParamDescriptors.size() : CountOfMissingDescriptors(inSlotId);
    }

    // A state loads a slot on a host thread while the audio thread and the message thread's timer
    // read which entry the slot shows.
    std::array<std::atomic<int>, kNbSlots> mSlotToDescriptorsIndex;
    ParamDescriptor mEmptyDescriptor;

private:
    // The slot's index in the descriptor array; -1 (logged, *outWhy naming why) for a bad or empty slot.
    int SlotDescriptorsIndex(uint32_t inSlotId, const char** outWhy) const;
    // The slot's descriptors, null for a bad or empty slot (logged as GetInstrumentParamDesc does)
    // or an entry the array does not hold; no exception on the way, as the audio thread asks.
    const InstrumentParamDesc* FindInstrumentParamDesc(uint32_t inSlotId) const;
    // The same without a word in the log. Inline: every parameter look-up asks.
    const InstrumentParamDesc* DescriptorsOfSlot(uint32_t inSlotId) const
    {
        if (inSlotId >= mSlotToDescriptorsIndex.size())
            return nullptr;
        const int index = mSlotToDescriptorsIndex[inSlotId];
        return index < 0 ? nullptr : InstrumentParamDescArray::GetInstance()->FindEntry(static_cast<size_t>(index));
    }
    // IsParamIndexOutOfRange for an index the slot's descriptors do not hold: logs why, true.
    bool ReportParamIndexOutOfRange(uint32_t inSlotId, uint32_t inSlotParamIdx, bool inIsInternal) const;
    // The count of a slot without descriptors (GetInstrumentParamDesc refuses it): 0, logged as it logs.
    size_t CountOfMissingDescriptors(uint32_t inSlotId) const;
    // The descriptors' own answer to the slot index, or null (logged) when it is out of range.
    // inPeek: through ParamDescriptorList::Peek.
    static const ParamDescriptor* FindInDescriptors(const InstrumentParamDesc& inDesc, uint32_t inSlotId,
                                                    uint32_t inSlotParamIdx, bool inIsInternal, bool inPeek);
    const ParamDescriptor& FindFromParamId(uint32_t inParamId, bool inPeek) const;
};

} // namespace Norvane::WrapperLib
