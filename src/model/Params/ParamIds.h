#pragma once

#include <cstdint>
#include <string>

namespace Norvane::WrapperLib {

// A parameter identifier is 32 bits: bit 31 marks an internal parameter (never shown to the host),
// bits 0-30 hold slot * 60000 + the index in the slot's VST or internal list. A slot-local
// identifier is the index with bit 31 for an internal parameter.
constexpr uint32_t kInternalParamBit = 0x80000000u;
constexpr uint32_t kNbParamIdsPerSlot = 60000;
constexpr uint32_t kNbSlots = 3;

// The VST list may end with 16 channels x 130 controllers of MIDI-CC helper parameters.
constexpr uint32_t kNbMidiChannels = 16;
constexpr uint32_t kNbMidiCCPerChannel = 130;
constexpr uint32_t kNbMIDICCHelperParams = kNbMidiChannels * kNbMidiCCPerChannel;

namespace InternalParamIds {

constexpr bool IsInternalParam(uint32_t inParamId)
{
    return (inParamId & kInternalParamBit) != 0;
}

// The identifier without bit 31.
constexpr uint32_t GetParamIndex(uint32_t inParamId)
{
    return inParamId & ~kInternalParamBit;
}

// The indices of the internal parameters every parameter file declares first, in this order.
enum MandatoryParamIndex : uint32_t
{
    kPluginEnabled = 0,
    kMidiAssign = 1,
    kCurrentParamIdSelectedForMidiCCAssignment = 2,
    kMidiChannel = 3, // discrete: all channels, then 1 to 16
    kParamIdMidiAssignmentChanged = 4,
    kCPU = 5,
};

} // namespace InternalParamIds

// The full identifier of a slot-local identifier; bit 31 is kept.
constexpr uint32_t MakeParamId(uint32_t inSlotId, uint32_t inSlotLocalId)
{
    return inSlotLocalId + inSlotId * kNbParamIdsPerSlot;
}

// The slot of an identifier (not range-checked) and its index in the slot's list.
constexpr uint32_t GetSlotOfParamId(uint32_t inParamId)
{
    return InternalParamIds::GetParamIndex(inParamId) / kNbParamIdsPerSlot;
}
constexpr uint32_t GetIndexInSlot(uint32_t inParamId)
{
    return InternalParamIds::GetParamIndex(inParamId) % kNbParamIdsPerSlot;
}

// Whether a VST index is one of the MIDI-CC helpers that start at inFirstHelper.
constexpr bool IsMIDICCHelperParam(uint32_t inFirstHelper, uint32_t inParamId)
{
    return inFirstHelper <= inParamId && inParamId - inFirstHelper < kNbMIDICCHelperParams;
}

// A version of a parameter file or of a versioned parameter entry.
struct VersionNumber
{
    int32_t mMajor = 0;
    int32_t mMinor = 0;
    int32_t mBugfix = 0;
};

bool operator==(const VersionNumber& inLeft, const VersionNumber& inRight);
bool operator!=(const VersionNumber& inLeft, const VersionNumber& inRight);
bool operator<(const VersionNumber& inLeft, const VersionNumber& inRight);

// "major.minor.bugfix": each part is the decimal integer at its start (leading blanks and a sign
// allowed), 0 when it does not begin with a number or is missing; parts after the third are ignored.
VersionNumber ParseVersion(const std::string& inText);

} // namespace Norvane::WrapperLib
