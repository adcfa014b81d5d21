#pragma once

#include "FeedbackStream.h"
#include "MessageOutputQueue.h"
#include "Engine/NorvanePackets.h"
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
// The record's memory comes from the system as zero pages of its own (operator new). The queue
// manager makes it with kSlotZeroPrepared: only the start of slot 0's lists and the indices of its
// rings are written, the rest is left as the system gave it, so that a slot costs memory only once
// it is used: a list entry or ring cell is always written before it is read, and a page not yet
// written reads as zeros (the rings' indices and the message arenas start as zeros).
struct ProcessDataStorage
{
    struct SlotZeroPrepared
    {
    };
    static constexpr SlotZeroPrepared kSlotZeroPrepared{};

    // Every list of every slot holds its starting entries.
    ProcessDataStorage();
    // Only the first kPreparedListBytes of slot 0's lists hold their starting entries (the rest
    // reads as zeros until it is written), and only slot 0's rings have their indices in memory
    // (PrepareSlotLists).
    explicit ProcessDataStorage(SlotZeroPrepared);
    ProcessDataStorage(const ProcessDataStorage&) = delete;
    ProcessDataStorage& operator=(const ProcessDataStorage&) = delete;

    static void* operator new(size_t inSize);
    static void operator delete(void* inMemory, size_t inSize) noexcept;

private:
    // The lists' bytes; the lists below name them. Entries are plain records, made in place.
    alignas(64) unsigned char mParamBlockListBytes[sizeof(ParameterPacket) * kNbQueueSlots * kParamBlockListSize];
    alignas(64) unsigned char mMessageBlockListBytes[sizeof(MessagePacket) * kNbQueueSlots * kMessageBlockListSize];
    alignas(64) unsigned char
        mMidiInputBlockListBytes[sizeof(NorvaneMIDIPacket) * kNbQueueSlots * kMidiInputBlockListSize];
    alignas(64) unsigned char
        mMidiOutputBlockListBytes[sizeof(NorvaneMIDIPacket) * kNbQueueSlots * kMidiOutputBlockListSize];

    template <typename T>
    static T& ListsIn(unsigned char* inBytes)
    {
        return *reinterpret_cast<T*>(inBytes);
    }

    template <typename T>
    static T InZeroedMemory()
    {
        return T(T::kInZeroedMemory);
    }

public:
    ParameterPacket (&mParamBlockLists)[kNbQueueSlots][kParamBlockListSize] =
        ListsIn<ParameterPacket[kNbQueueSlots][kParamBlockListSize]>(mParamBlockListBytes);
    MessagePacket (&mMessageBlockLists)[kNbQueueSlots][kMessageBlockListSize] =
        ListsIn<MessagePacket[kNbQueueSlots][kMessageBlockListSize]>(mMessageBlockListBytes);
    NorvaneMIDIPacket (&mMidiInputBlockLists)[kNbQueueSlots][kMidiInputBlockListSize] =
        ListsIn<NorvaneMIDIPacket[kNbQueueSlots][kMidiInputBlockListSize]>(mMidiInputBlockListBytes);
    NorvaneMIDIPacket (&mMidiOutputBlockLists)[kNbQueueSlots][kMidiOutputBlockListSize] =
        ListsIn<NorvaneMIDIPacket[kNbQueueSlots][kMidiOutputBlockListSize]>(mMidiOutputBlockListBytes);
    // The record's memory reads as zeros (operator new): the rings and the arenas are not written
    // again, and their pages stay out of memory until they are used or prepared.
    static_assert(kNbQueueSlots == 4, "one initializer per slot");
    ParamInputQueue mParamInputQueues[kNbQueueSlots] = {
        InZeroedMemory<ParamInputQueue>(), InZeroedMemory<ParamInputQueue>(), InZeroedMemory<ParamInputQueue>(),
        InZeroedMemory<ParamInputQueue>()};
    MidiInputQueue mMidiInputQueues[kNbQueueSlots] = {
        InZeroedMemory<MidiInputQueue>(), InZeroedMemory<MidiInputQueue>(), InZeroedMemory<MidiInputQueue>(),
        InZeroedMemory<MidiInputQueue>()};
    MessageOutputQueue mMessageOutputQueues[kNbQueueSlots] = {
        InZeroedMemory<MessageOutputQueue>(), InZeroedMemory<MessageOutputQueue>(),
        InZeroedMemory<MessageOutputQueue>(), InZeroedMemory<MessageOutputQueue>()};
    ParamOutputQueue mParamOutputQueues[kNbQueueSlots] = {
        InZeroedMemory<ParamOutputQueue>(), InZeroedMemory<ParamOutputQueue>(), InZeroedMemory<ParamOutputQueue>(),
        InZeroedMemory<ParamOutputQueue>()};
    std::vector<FeedbackStream> mFeedbackStreams[kNbQueueSlots];
};

// How much of each block list of a slot in use stays in memory from the start (PrepareSlotLists).
constexpr size_t kPreparedListBytes = 16384;

// Writes the first kPreparedListBytes of the slot's block lists with their initial entries, and
// the pages of its rings' indices (of the whole parameter output ring), so that the audio thread
// finds them in memory. Only while the audio thread does not use the slot.
void PrepareSlotLists(ProcessDataStorage& ioStorage, size_t inSlot);

} // namespace Norvane::WrapperLib
