#pragma once

#include "Engine/NorvanePackets.h"
#include "SpscRing.h"

#include <atomic>
#include <cstddef>
#include <cstdint>

namespace Norvane::WrapperLib {

// The ring of data messages from the audio thread to the message thread, with the byte arena
// that lets messages of up to 3,072 bytes travel without the heap.
//
// The audio thread (producer) checks for a free cell, places the payload, copies the data and
// pushes. The message thread (consumer) pops and must Free every popped packet, in pop order,
// before it pops the next in-arena one: Free gives the arena bytes back by advancing the read
// position. A broken order raises std::logic_error ("forgot to free", "double free",
// "invalid free"), on the message thread only.
class MessageOutputQueue
{
public:
    static constexpr size_t kCapacity = 512;
    static constexpr uint64_t kArenaMainSize = 32768;       // a write position past it wraps
    static constexpr uint64_t kMaxArenaMessageSize = 3072; // larger messages always go to the heap
    static constexpr uint64_t kArenaSize = kArenaMainSize + kMaxArenaMessageSize + 1; // 35,841

    // A tag for a queue made in memory that reads as zeros already (fresh pages from the system).
    struct InZeroedMemory
    {
    };
    static constexpr InZeroedMemory kInZeroedMemory{};

    MessageOutputQueue()
        : mWritePosition(0)
        , mReadPosition(0)
        , mArena{}
    {
    }
    // Nothing is written, the arena, the ring and the positions: their zeros are the memory's own,
    // and their pages are not taken from the system before a message needs them (or
    // PrefaultIndices).
    explicit MessageOutputQueue(InZeroedMemory)
        : mRing(decltype(mRing)::kInZeroedMemory)
    {
    }
    // Frees the payloads of the packets still queued.
    ~MessageOutputQueue();
    MessageOutputQueue(const MessageOutputQueue&) = delete;
    MessageOutputQueue& operator=(const MessageOutputQueue&) = delete;

    // Consumer: whether no message is queued.
    bool IsEmpty() const { return mRing.IsEmpty(); }

    // Producer: whether the ring has a free cell.
    bool HasFreeCell() const { return !mRing.IsFull(); }

    // Producer: queues a copy of the message. False when it was skipped: no free cell (checked
    // before any payload is placed), data missing for a non-zero size, no arena room or a message
    // above 3,072 bytes when inCanLoseMessage is set, or a heap block that could not be had.
    bool Push(uint32_t inParamId, const void* inData, uint64_t inSize, bool inCanLoseMessage);

    // Consumer: false when empty. An in-arena packet must start where the arena order expects it,
    // else std::logic_error "forgot to free" (the packet has then been taken off the ring).
    bool Pop(MessagePacket& outPacket);

    // Consumer: gives the payload back (to the arena, or to the heap) and zeroes the packet.
    // std::logic_error "invalid free" for a packet without payload, "double free" for an in-arena
    // payload that is not the next one of the arena.
    void Free(MessagePacket& ioPacket);

    // Consumer: pops and frees every queued packet.
    void Clear();

    // Consumer: the way back after a broken arena order. Drops every queued packet without any
    // check (heap payloads are freed) and moves the arena's read position to where the producer
    // places the next payload. Never throws. A packet that the producer was queueing meanwhile is
    // refused by the next Pop's check, after which a second call settles the order.
    void DiscardAll();

    // Writes the pages of the ring's indices and of the arena positions, values unchanged, so that
    // they are in memory before the audio thread pushes.
    void PrefaultIndices();

    // Inspection.
    uint64_t GetWritePosition() const { return mWritePosition.load(std::memory_order_acquire); }
    uint64_t GetReadPosition() const { return mReadPosition.load(std::memory_order_acquire); }
    const uint8_t* GetArena() const { return mArena; }

private:
    // Producer: where the payload of s bytes goes; null when it has no place in the arena.
    uint8_t* AllocateInArena(uint64_t inSize);
    const uint8_t* ExpectedArenaStart(uint64_t inReadPosition) const;

    SpscRing<MessagePacket, kCapacity> mRing;
    std::atomic<uint64_t> mWritePosition; // written by the producer only; 0 when made
    std::atomic<uint64_t> mReadPosition;  // replaced by the consumer, read by the producer; 0 when made
    alignas(16) uint8_t mArena[kArenaSize]; // zeros when made (see the constructors)
};

} // namespace Norvane::WrapperLib
