#pragma once

#include "FeedbackStream.h"
#include "MessageOutputQueue.h"
#include "NorvanePackets.h"
#include "SpscRing.h"

#include <cstddef>
#include <vector>

namespace Norvane::WrapperLib {

// Sizes of the per-slot block lists and rings between the host's threads and the engines.
constexpr size_t kNbQueueSlots = 4;
constexpr size_t kParamBlockListSize = 16384;
constexpr size_t kMessageBlockListSize = 4096;
constexpr size_t kMidiInputBlockListSize = 1024;
constexpr size_t kMidiOutputBlockListSize = 256;
constexpr size_t kParamInputQueueSize = 16384;
constexpr size_t kMidiInputQueueSize = 1024;
constexpr size_t kParamOutputQueueSize = 512;
constexpr size_t kMessageOutputQueueSize = MessageOutputQueue::kCapacity;

using ParamInputQueue = SpscRing<ParameterPacket, kParamInputQueueSize>;
using MidiInputQueue = SpscRing<NorvaneMIDIPacket, kMidiInputQueueSize>;
using ParamOutputQueue = SpscRing<ParameterPacket, kParamOutputQueueSize>;

// Everything the queue manager keeps for its four slots, allocated once in one record and never
// resized while it lives (the feedback-stream lists excepted, which follow the engine loaded in a
// slot). Block lists start as: parameters id -1, timestamp 0, value 0; messages id -1; MIDI zeroed.
//
// The queue manager gives the pages of the lists and rings back to the system right after it made
// the record (ReleaseStoragePages), so that a slot costs memory only once it is used: a list entry
// or ring cell is always written before it is read, and a released page reads as zeros.
struct ProcessDataStorage
{
    ParameterPacket mParamBlockLists[kNbQueueSlots][kParamBlockListSize];
    MessagePacket mMessageBlockLists[kNbQueueSlots][kMessageBlockListSize];
    NorvaneMIDIPacket mMidiInputBlockLists[kNbQueueSlots][kMidiInputBlockListSize];
    NorvaneMIDIPacket mMidiOutputBlockLists[kNbQueueSlots][kMidiOutputBlockListSize];
    ParamInputQueue mParamInputQueues[kNbQueueSlots];
    MidiInputQueue mMidiInputQueues[kNbQueueSlots];
    MessageOutputQueue mMessageOutputQueues[kNbQueueSlots];
    ParamOutputQueue mParamOutputQueues[kNbQueueSlots];
    std::vector<FeedbackStream> mFeedbackStreams[kNbQueueSlots];
};

// How much of each block list of a slot in use stays in memory from the start (PrepareSlotLists).
constexpr size_t kPreparedListBytes = 16384;

// Gives back to the system the pages that lie wholly inside the slot's block lists and rings past
// their first inKeptBytes bytes; they read as zeros from then on. Only while no other thread uses
// the slot, and only before anything was pushed on its rings.
void ReleaseStoragePages(ProcessDataStorage& ioStorage, size_t inSlot, size_t inKeptBytes);
// Writes the first kPreparedListBytes of the slot's block lists with their initial entries, so
// that the audio thread finds them in memory. Only while the audio thread does not use the slot.
void PrepareSlotLists(ProcessDataStorage& ioStorage, size_t inSlot);

} // namespace Norvane::WrapperLib
