#include "MessageOutputQueue.h"

#include <cstring>
#include <new>
#include <stdexcept>

namespace Norvane::WrapperLib {

MessageOutputQueue::~MessageOutputQueue()
{
    // No arena checks here: a destructor must not throw. Only heap payloads need freeing.
    MessagePacket packet;
    while (mRing.Pop(packet))
    {
        if (packet.mInArena == 0)
            delete[] static_cast<uint8_t*>(packet.mData);
    }
}

uint8_t* MessageOutputQueue::AllocateInArena(uint64_t inSize)
{
    const uint64_t w = mWritePosition.load(std::memory_order_relaxed);
    const uint64_t r = mReadPosition.load(std::memory_order_acquire);
    if (w < r)
    {
        // The free space lies between the write and the read position.
        if (w <= kArenaMainSize && w + inSize < r)
        {
            mWritePosition.store(w + inSize, std::memory_order_release);
            return mArena + w;
        }
        return nullptr;
    }
    if (w <= kArenaMainSize)
    {
        // The spare bytes past the main area guarantee that the message fits.
        mWritePosition.store(w + inSize, std::memory_order_release);
        return mArena + w;
    }
    // Past the main area: wrap to the start when the reader has left room there.
    if (inSize < r)
    {
        mWritePosition.store(inSize, std::memory_order_release);
        return mArena;
    }
    return nullptr;
}

bool MessageOutputQueue::Push(uint32_t inParamId, const void* inData, uint64_t inSize, bool inCanLoseMessage)
{
    if (mRing.IsFull())
        return false;
    if (inData == nullptr && inSize != 0)
        return false;

    MessagePacket packet;
    packet.mParamId = inParamId;
    packet.mSize = inSize;

    uint8_t* payload = inSize <= kMaxArenaMessageSize ? AllocateInArena(inSize) : nullptr;
    if (payload != nullptr)
    {
        packet.mInArena = 1;
    }
    else
    {
        if (inCanLoseMessage)
            return false;
        // A block of its own, freed by the consumer; at least one byte so that it has an address.
        payload = new (std::nothrow) uint8_t[inSize == 0 ? 1 : inSize];
        if (payload == nullptr)
            return false;
        packet.mInArena = 0;
    }
    if (inSize != 0)
        std::memcpy(payload, inData, inSize);
    packet.mData = payload;
    // Cannot fail: this is the only producer and a free cell was seen above.
    return mRing.Push(packet);
}

const uint8_t* MessageOutputQueue::ExpectedArenaStart(uint64_t inReadPosition) const
{
    return inReadPosition <= kArenaMainSize ? mArena + inReadPosition : mArena;
}

bool MessageOutputQueue::Pop(MessagePacket& outPacket)
{
    if (!mRing.Pop(outPacket))
        return false;
    if (outPacket.mInArena != 0 &&
        outPacket.mData != ExpectedArenaStart(mReadPosition.load(std::memory_order_relaxed)))
        throw std::logic_error("forgot to free");
    return true;
}

void MessageOutputQueue::Free(MessagePacket& ioPacket)
{
    if (ioPacket.mData == nullptr)
        throw std::logic_error("invalid free");
    if (ioPacket.mInArena != 0)
    {
        const uint64_t r = mReadPosition.load(std::memory_order_relaxed);
        if (ioPacket.mData != ExpectedArenaStart(r))
            throw std::logic_error("double free");
        const uint64_t next = r <= kArenaMainSize ? r + ioPacket.mSize : ioPacket.mSize;
        mReadPosition.exchange(next, std::memory_order_acq_rel);
    }
    else
    {
        delete[] static_cast<uint8_t*>(ioPacket.mData);
    }
    ioPacket = MessagePacket();
    ioPacket.mParamId = 0;
}

void MessageOutputQueue::Clear()
{
    MessagePacket packet;
    while (Pop(packet))
        Free(packet);
}

void MessageOutputQueue::PrefaultIndices()
{
    mRing.PrefaultIndices();
    mWritePosition.fetch_add(0, std::memory_order_relaxed);
    mReadPosition.fetch_add(0, std::memory_order_relaxed);
}

void MessageOutputQueue::DiscardAll()
{
    MessagePacket packet;
    while (mRing.Pop(packet))
    {
        if (packet.mInArena == 0)
            delete[] static_cast<uint8_t*>(packet.mData);
    }
    mReadPosition.exchange(mWritePosition.load(std::memory_order_acquire), std::memory_order_acq_rel);
}

} // namespace Norvane::WrapperLib
