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

} // namespace Norvane::WrapperLib
