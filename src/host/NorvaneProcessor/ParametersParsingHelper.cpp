// How parameters enter an instrument's tables: identifier checks, unique names, the automatable
// order of the VST list and the name map.

#include "NorvaneProcessor/ContentLoader.h"
#include "Params/InstrumentParamDesc.h"
#include "Params/LoaderTools.h"
#include "Params/MidiCCHelperNames.h"
#include "Params/ParamDescriptor.h"

#include "CException.h"
#include "CLog.h"

#include <climits>
#include <cstdlib>
#include <utility>

namespace Norvane::WrapperLib {

using namespace LoaderTools;

// Enters parameter descriptors into the VST or internal table of an instrument description, and
// checks identifiers claimed in its XML. Both AddParamDescriptor overloads end in Add, which
// reserves the name in the map, runs its checks, then writes the identifier and appends the
// descriptor. The table sizes taken at construction divide the entries already present from those
// added later, which decides whether a repeated name is refused or redirected. ReadParamId and
// CheckParamId stand apart from that path and hold claimed identifiers to an unbroken sequence.
ContentLoader::ParametersParsingHelper::ParametersParsingHelper(InstrumentParamDesc* inParamDesc, bool inIsVst,
                                                                bool inIsOwnInstrument)
    : mParamDesc(inParamDesc)
    , mIsVst(inIsVst)
    , mIsOwnInstrument(inIsOwnInstrument)
    , mFirstOwnVstIndex(inParamDesc->mVstParamDescriptors.size())
    , mFirstOwnInternalIndex(inParamDesc->mInternalParamDescriptors.size())
{
}

bool ContentLoader::ParametersParsingHelper::IsOwnParamId(uint32_t inId) const
{
    // An index is compared only with the start of its own table. With 10 VST parameters present at
    // construction, VST index 3 is inherited and index 12 is own, whatever the internal table
    // holds.
    const size_t index = InternalParamIds::GetParamIndex(inId);
    return index >= (InternalParamIds::IsInternalParam(inId) ? mFirstOwnInternalIndex : mFirstOwnVstIndex);
}

size_t ContentLoader::ParametersParsingHelper::GetNbParamsAdded() const
{
    // The subtractions are unsigned, so neither table may shrink below its size at construction
    // while this object is in use.
    return mParamDesc->mVstParamDescriptors.size() - mFirstOwnVstIndex +
           mParamDesc->mInternalParamDescriptors.size() - mFirstOwnInternalIndex;
}

ContentLoader::ParametersParsingHelper::~ParametersParsingHelper() = default;

void ContentLoader::ParametersParsingHelper::OnParamDescriptorRead(ParamDescriptor& /*ioDescriptor*/,
                                                                   XmlNode* /*inElement*/)
{
}

void ContentLoader::ParametersParsingHelper::AddParamDescriptor(ParamDescriptor&& inDescriptor)
{
    Add(std::move(inDescriptor), false);
}

void ContentLoader::ParametersParsingHelper::AddParamDescriptor(const ParamDescriptor& inDescriptor,
                                                                bool inIsMidiHelper)
{
    // Add fills in the display name and moves the descriptor into a table, so it gets a copy and
    // the caller's object stays as it was.
    ParamDescriptor copy(inDescriptor);
    Add(std::move(copy), inIsMidiHelper);
}

void ContentLoader::ParametersParsingHelper::Add(ParamDescriptor&& ioDescriptor, bool inIsMidiHelper)
{
    // Once the helpers are in, their names are taken without being in the map.
    uint32_t helperOffset = 0;
    // The name's entry is made at once (its identifier is set once every check passed), so that
    // the name is hashed once; a refusal takes a new entry out again.
    auto& names = mParamDesc->mParamNameToId;
    const auto [named, isNew] = names.try_emplace(ioDescriptor.mName, 0u);
    struct NewEntryGuard
    {
        std::unordered_map<std::string, uint32_t>& mNames;
        std::unordered_map<std::string, uint32_t>::iterator mEntry;
        bool mActive;
        ~NewEntryGuard()
        {
            if (mActive)
                mNames.erase(mEntry);
        }
    } guard{names, named, isNew};

    // A name from before this helper may come again: its entry is redirected to the new index,
    // while the old descriptor stays in its table. Only a name whose index lies at or past the
    // starting size counts as a duplicate.
    if ((!isNew && IsOwnParamId(named->second)) ||
        (!inIsMidiHelper && mParamDesc->mFirstMIDIHelper != static_cast<uint32_t>(~0) &&
         ParseMIDICCHelperName(ioDescriptor.mName, helperOffset)))
        throw CException(ioDescriptor.mName + ": duplicate parameter name.", NLOG_FILE, __LINE__);

    if (ioDescriptor.mDisplayName.empty())
        ioDescriptor.mDisplayName = ioDescriptor.mName;

    const size_t size = mIsVst ? mParamDesc->mVstParamDescriptors.size() : mParamDesc->mInternalParamDescriptors.size();
    // An index must stay below the identifier range of a slot, or it would name a parameter of
    // the next slot.
    if (size >= kNbParamIdsPerSlot)
        throw CException("Too many parameters: " + ioDescriptor.mName + " would get index " +
                             std::to_string(size) + " (at most " + std::to_string(kNbParamIdsPerSlot - 1) +
                             ")",
                         NLOG_FILE, __LINE__);
    const uint32_t index = static_cast<uint32_t>(size);

    if (mIsVst)
    {
        // Once a VST parameter without the automate flag has gone in, a later one with the flag is
        // refused, MIDI helpers included.
        const bool automatable = (ioDescriptor.mVstFlags & ParamDescriptor::kVstCanAutomate) != 0;
        if (!mAllAutomatable && automatable)
            throw CException("Parameter " + ioDescriptor.mName +
                                 " can't be automatable because the previous parameter  is non automatable.",
                             NLOG_FILE, __LINE__);
        if (!automatable)
            mAllAutomatable = false;
        // Keeps the index of the first helper only; from then on the name test above refuses
        // ordinary parameters that carry a helper's name.
        if (inIsMidiHelper && mParamDesc->mFirstMIDIHelper == static_cast<uint32_t>(~0))
            mParamDesc->mFirstMIDIHelper = index;
        named->second = index;
    }
    else
        named->second = index | kInternalParamBit;
    guard.mActive = false;

    // The move comes last because the messages above still read the descriptor's name, and the
    // index given out equals the table size only before the push.
    if (mIsVst)
        mParamDesc->mVstParamDescriptors.push_back(std::move(ioDescriptor));
    else
        mParamDesc->mInternalParamDescriptors.push_back(std::move(ioDescriptor));
}

ContentLoader::ParametersParsingHelper* ContentLoader::CreateParametersParsingHelper(InstrumentParamDesc* inParamDesc,
                                                                                     bool inIsVst,
                                                                                     bool inIsOwnInstrument)
{
    // Nothing here keeps the pointer, so the caller has to delete the object.
    return new ParametersParsingHelper(inParamDesc, inIsVst, inIsOwnInstrument);
}

// Works in 64 bits, so that neither previous + 1 nor base + claimed overflows. With base 100, "7"
// gives 107 and text without a number gives 100; a missing attribute or "next" ignores the base
// and follows the previous identifier.
int64_t ContentLoader::ReadParamId(const XmlNode* inElement, int32_t inPrevious, int32_t inBase)
{
    const XmlAttribute* attribute = FindAttribute(inElement, "paramid");
    if (!attribute)
        return static_cast<int64_t>(inPrevious) + 1;
    const std::string value = ValueOf(attribute);
    if (value == "next")
        return static_cast<int64_t>(inPrevious) + 1;
    // The leading decimal number (blanks and a sign allowed), 0 when there is none; kept within
    // the int range.
    long claimed = std::strtol(value.c_str(), nullptr, 10);
    if (claimed > INT_MAX)
        claimed = INT_MAX;
    if (claimed < INT_MIN)
        claimed = INT_MIN;
    return static_cast<int64_t>(inBase) + claimed;
}

// Accepts only the identifier right after the previous one. After 4, a claimed 5 passes, 4 is
// reported as a duplicate, and both 7 and 3 are reported as missing 5.
int32_t ContentLoader::CheckParamId(const XmlNode* inElement, const std::string& inContext, int32_t inPrevious,
                                    int32_t inBase)
{
    const int64_t claimed = ReadParamId(inElement, inPrevious, inBase);
    if (claimed == inPrevious)
        throw CException("Duplicate param id " + std::to_string(inPrevious) + " in " + inContext, NLOG_FILE,
                         __LINE__);
    const int64_t expected = static_cast<int64_t>(inPrevious) + 1;
    if (claimed != expected)
        throw CException("Missing param id " + std::to_string(expected) + " (" + inContext + " has id " +
                             std::to_string(claimed) + ")",
                         NLOG_FILE, __LINE__);
    return static_cast<int32_t>(expected);
}

} // namespace Norvane::WrapperLib
