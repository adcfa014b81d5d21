/*
 * Checks the containers that pass parameters, MIDI, messages and feedback samples from one thread
 * to another, and the start values of the records shared with the engine. Ring tests pin down
 * capacity, order and refusal when full; the threaded ones run one producer against one consumer.
 * The message tests share a fixture whose Push and PopChecked derive the payload from the same
 * seed, so content is verified without being stored. A popped arena message has to go back through
 * Free before the next one is popped, because the arena's read position advances only on Free.
 */
#include "NorvaneProcessor/FeedbackStream.h"
#include "Engine/IProcessor.h"
#include "NorvaneProcessor/MessageOutputQueue.h"
#include "NorvaneProcessor/ProcessDataStorage.h"
#include "NorvaneProcessor/SpscRing.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <cstring>
#include <memory>
#include <numeric>
#include <stdexcept>
#include <thread>
#include <vector>

using namespace Norvane::WrapperLib;

namespace {

// Runs the statement and answers the text of the std::logic_error it raised ("" when none).
template <typename F>
std::string LogicErrorOf(F&& inStatement)
{
    // Only std::logic_error is turned into text; an exception of another type passes through and
    // fails the test.
    try
    {
        inStatement();
    }
    catch (const std::logic_error& e)
    {
        return e.what();
    }
    return "";
}

// Byte i is (seed * 31 + i * 7) modulo 256: seed 1 starts 31, 38, 45 and seed 2 starts 62.
// Messages that were swapped or shifted by a byte therefore compare unequal.
std::vector<uint8_t> Pattern(size_t inSize, uint32_t inSeed)
{
    std::vector<uint8_t> bytes(inSize);
    for (size_t i = 0; i < inSize; ++i)
        bytes[i] = static_cast<uint8_t>((inSeed * 31u + i * 7u) & 0xFF);
    return bytes;
}

} // namespace

// ---------------------------------------------------------------------------------------------
// Records shared with the engine

TEST(EngineRecords, ProcessDataStartsWithTheHostDefaults)
{
    // Callers may fill in just the fields they use, as the re-blocker's test host does when it
    // leaves out the side-chain. That works because the counts start at 0 and the pointers at
    // null.
    const NorvaneProcessData data;
    for (const NorvaneTransport* transport : {&data.mTransport, &data.mTransportV3})
    {
        EXPECT_EQ(transport->mIsOffline, 0);
        EXPECT_EQ(transport->mSampleRate, 44100.0f);
        EXPECT_EQ(transport->mTempo, 120.0f);
        EXPECT_EQ(transport->mIsPlaying, 0);
    }
    EXPECT_EQ(data.mMusicalPosition, 0.0f);
    EXPECT_EQ(data.mSampleCount + data.mInputChannelCount + data.mOutputChannelCount + data.mMidiInputCount +
                  data.mParamInputCount + data.mMessageInputCount + data.mParamOutputCount +
                  data.mMessageOutputCount + data.mMidiOutputCount + data.mFeedbackStreamCount +
                  data.mSidechainChannelCount,
              0);
    EXPECT_TRUE(data.mOutputs == nullptr && data.mInputs == nullptr && data.mMidiInputs == nullptr &&
                data.mParamInputs == nullptr && data.mMessageInputs == nullptr && data.mParamOutputs == nullptr &&
                data.mMessageOutputs == nullptr && data.mMidiOutputs == nullptr && data.mFeedbackStreams == nullptr &&
                data.mSidechainInputs == nullptr);
}

TEST(EngineRecords, InfoBytesReadPerInterfaceVersion)
{
    using Norvane::Processor::GetProcessorInfoSize;
    // The size grows in steps, so a record of an older version is read no further than that
    // version defines. Versions above 5 are read like version 5.
    EXPECT_EQ(GetProcessorInfoSize(0), 12u);
    EXPECT_EQ(GetProcessorInfoSize(1), 12u);
    EXPECT_EQ(GetProcessorInfoSize(2), 24u);
    EXPECT_EQ(GetProcessorInfoSize(3), 24u);
    EXPECT_EQ(GetProcessorInfoSize(4), 28u);
    EXPECT_EQ(GetProcessorInfoSize(5), 32u);
    EXPECT_EQ(GetProcessorInfoSize(9), 32u);
    // The handler's preset of a parameter description: empty name, 0, 1.0, continuous, 0, float.
    const Norvane::Processor::ParamInfo info;
    EXPECT_EQ(info.mName[0], '\0');
    EXPECT_EQ(info.mMinValue, 0.0f);
    EXPECT_EQ(info.mMaxValue, 1.0f);
    EXPECT_EQ(info.mValuesNb, 0u);
    EXPECT_EQ(info.mType, Norvane::Processor::ParamInfo::kType_Float);
}

TEST(EngineRecords, StorageStartsWithEmptyListsAndRings)
{
    // On the heap because of its size: with 12-byte packets, one parameter input ring of 16,384
    // entries alone takes 196,608 bytes, and there is one per slot.
    auto storage = std::make_unique<ProcessDataStorage>();
    for (size_t slot = 0; slot < kNbQueueSlots; ++slot)
    {
        // An unfilled packet carries the id -1 (0xFFFFFFFF in the unsigned message id), which
        // keeps it apart from parameter 0.
        for (const ParameterPacket& packet : storage->mParamBlockLists[slot])
            ASSERT_TRUE(packet.mParamId == -1 && packet.mTimestamp == 0 && packet.mValue == 0.0f);
        for (const MessagePacket& packet : storage->mMessageBlockLists[slot])
            ASSERT_TRUE(packet.mParamId == 0xFFFFFFFFu && packet.mData == nullptr);
        for (const NorvaneMIDIPacket& packet : storage->mMidiOutputBlockLists[slot])
            ASSERT_TRUE(packet.mStatus == 0 && packet.mData1 == 0 && packet.mLength == 0);
        EXPECT_TRUE(storage->mParamInputQueues[slot].IsEmpty());
        EXPECT_TRUE(storage->mMidiInputQueues[slot].IsEmpty());
        EXPECT_TRUE(storage->mParamOutputQueues[slot].IsEmpty());
        // The message queue is asked for a free cell, since this is what its Push depends on.
        EXPECT_TRUE(storage->mMessageOutputQueues[slot].HasFreeCell());
        EXPECT_TRUE(storage->mFeedbackStreams[slot].empty());
    }
    EXPECT_EQ(ParamInputQueue::Capacity(), 16384u);
    EXPECT_EQ(MidiInputQueue::Capacity(), 1024u);
    EXPECT_EQ(ParamOutputQueue::Capacity(), 512u);
}

// ---------------------------------------------------------------------------------------------
// SpscRing

TEST(SpscRing, IndicesSitOnTheirOwnCacheLinesAheadOfTheCells)
{
    using Layout = SpscRingLayout<ParameterPacket, 512>;
    // The write and read indices lie 64 bytes apart, so the producer updating one does not keep
    // taking the cache line of the other away from the consumer.
    EXPECT_EQ(Layout::kWriteIndex, 0u);
    EXPECT_EQ(Layout::kReadIndex, 64u);
    EXPECT_EQ(Layout::kCells, 72u);
    // 513 cells for 512 entries: one cell stays unused so that a full ring can be told from an
    // empty one. 72 + 513 * 12 is 6,228 bytes, rounded up to the next multiple of 64, 6,272.
    EXPECT_EQ(sizeof(SpscRing<ParameterPacket, 512>), (72u + 513u * 12u + 63u) / 64u * 64u);
}

TEST(SpscRing, HoldsNEntriesAndRefusesTheNext)
{
    auto ring = std::make_unique<SpscRing<ParameterPacket, 512>>();
    for (int i = 0; i < 512; ++i)
        ASSERT_TRUE(ring->Push({i, i, float(i)})) << i;
    EXPECT_TRUE(ring->IsFull());
    // A full ring refuses the new entry and keeps the old ones; the id 999 must not turn up when
    // the ring is emptied below.
    EXPECT_FALSE(ring->Push({999, 0, 0.0f}));
    EXPECT_EQ(ring->Size(), 512u);

    ParameterPacket packet;
    ASSERT_TRUE(ring->Pop(packet));
    EXPECT_EQ(packet.mParamId, 0);
    // One Pop makes room for exactly one more entry, and the Push after it is refused again.
    EXPECT_TRUE(ring->Push({512, 512, 512.0f}));
    EXPECT_FALSE(ring->Push({999, 0, 0.0f}));

    // First in, first out, the refused entries nowhere.
    for (int expected = 1; expected <= 512; ++expected)
    {
        ASSERT_TRUE(ring->Pop(packet));
        ASSERT_EQ(packet.mParamId, expected);
        ASSERT_EQ(packet.mValue, float(expected));
    }
    EXPECT_FALSE(ring->Pop(packet));
    EXPECT_TRUE(ring->IsEmpty());
}

TEST(SpscRing, WrapsAroundAndClears)
{
    // Three entries take four cells. Ten rounds of two pushes move each index 20 cells, five times
    // around the ring, and the entries must keep their order across every wrap.
    SpscRing<int, 3> ring;
    int value = 0;
    for (int round = 0; round < 10; ++round)
    {
        ASSERT_TRUE(ring.Push(round));
        ASSERT_TRUE(ring.Push(round + 100));
        ASSERT_TRUE(ring.Pop(value));
        ASSERT_EQ(value, round);
        ASSERT_TRUE(ring.Pop(value));
        ASSERT_EQ(value, round + 100);
    }
    // Clear is tried on a full ring, the state in which an index left behind would still block the
    // next Push.
    ASSERT_TRUE(ring.Push(1) && ring.Push(2) && ring.Push(3));
    EXPECT_FALSE(ring.Push(4));
    ring.Clear();
    EXPECT_TRUE(ring.IsEmpty());
    EXPECT_FALSE(ring.Pop(value));
    EXPECT_TRUE(ring.Push(5));
    ASSERT_TRUE(ring.Pop(value));
    EXPECT_EQ(value, 5);
}

TEST(SpscRing, TwoThreadsPassAMillionPacketsInOrder)
{
    // Far more packets than the 512 entries of the ring, so its cells are reused about two
    // thousand times while both threads are running.
    constexpr int kCount = 1000000;
    auto ring = std::make_unique<SpscRing<ParameterPacket, 512>>();
    std::thread producer([&ring] {
        for (int i = 0; i < kCount; ++i)
        {
            // All three fields follow from i, so a packet mixed from two writes is noticed. The
            // mask keeps the value below 65,536, which float holds exactly.
            const ParameterPacket packet{i, i ^ 0x5A5A5A5A, float(i & 0xFFFF)};
            // Push does not wait when the ring is full, it answers false; retrying the same packet
            // is what keeps the sequence without gaps.
            while (!ring->Push(packet))
                std::this_thread::yield();
        }
    });
    int next = 0;
    // Counted instead of asserted: leaving the test inside the loop would destroy a thread that is
    // still joinable, which ends the program.
    int mismatches = 0;
    ParameterPacket packet;
    while (next < kCount)
    {
        if (!ring->Pop(packet))
        {
            std::this_thread::yield();
            continue;
        }
        // Each packet arrives exactly once, in order, with its fields intact.
        if (packet.mParamId != next || packet.mTimestamp != (next ^ 0x5A5A5A5A) ||
            packet.mValue != float(next & 0xFFFF))
            ++mismatches;
        // Advances on a mismatch too, so the loop ends after kCount packets whatever they contain.
        ++next;
    }
    producer.join();
    EXPECT_EQ(mismatches, 0);
    EXPECT_FALSE(ring->Pop(packet));
}

// ---------------------------------------------------------------------------------------------
// MessageOutputQueue

class MessageQueueTest : public ::testing::Test
{
protected:
    // Pushes a message of inSize bytes (content from inSeed); answers whether it was queued.
    bool Push(uint64_t inSize, uint32_t inSeed = 1, bool inCanLose = false)
    {
        // The seed is also used as the message id. The bytes are gone when this returns, yet
        // PopChecked has to find them, so the queue must have taken a copy.
        const auto bytes = Pattern(size_t(inSize), inSeed);
        return mQueue->Push(inSeed, bytes.data(), inSize, inCanLose);
    }

    // Checks id, size and content, and hands the packet back still held: the caller has to Free it
    // before popping the next arena message. An empty message must have a non-null data pointer
    // too. EXPECT is used because ASSERT cannot return from a function with a result.
    MessagePacket PopChecked(uint64_t inSize, uint32_t inSeed)
    {
        MessagePacket packet;
        EXPECT_TRUE(mQueue->Pop(packet));
        EXPECT_EQ(packet.mParamId, inSeed);
        EXPECT_EQ(packet.mSize, inSize);
        const auto bytes = Pattern(size_t(inSize), inSeed);
        EXPECT_TRUE(packet.mData != nullptr && (inSize == 0 || std::memcmp(packet.mData, bytes.data(), size_t(inSize)) == 0));
        return packet;
    }

    const uint8_t* Arena() const { return mQueue->GetArena(); }

    // Held by pointer so that a test can exchange it for a fresh queue halfway through.
    std::unique_ptr<MessageOutputQueue> mQueue = std::make_unique<MessageOutputQueue>();
};

TEST_F(MessageQueueTest, SmallMessagesFollowEachOtherInTheArena)
{
    ASSERT_TRUE(Push(100, 1));
    ASSERT_TRUE(Push(0, 2));
    ASSERT_TRUE(Push(3072, 3));
    // 100 + 0 + 3,072: the empty message takes a cell but no arena bytes, and nothing is added for
    // alignment.
    EXPECT_EQ(mQueue->GetWritePosition(), 3172u);

    MessagePacket first = PopChecked(100, 1);
    EXPECT_EQ(first.mInArena, 1);
    EXPECT_EQ(first.mData, Arena());
    mQueue->Free(first);
    // Free empties the caller's packet and moves the read position past its payload, here from 0
    // to 100.
    EXPECT_EQ(first.mData, nullptr);
    EXPECT_EQ(first.mSize, 0u);
    EXPECT_EQ(mQueue->GetReadPosition(), 100u);

    MessagePacket empty = PopChecked(0, 2);
    EXPECT_EQ(empty.mData, Arena() + 100);
    mQueue->Free(empty);
    MessagePacket large = PopChecked(3072, 3);
    EXPECT_EQ(large.mData, Arena() + 100);
    mQueue->Free(large);
    EXPECT_EQ(mQueue->GetReadPosition(), 3172u);
}

TEST_F(MessageQueueTest, SpareBytesTakeTheLastMessageThenTheWriterWrapsOrUsesTheHeap)
{
    // 32 messages of 1 KiB fill the main area up to 32,768; nothing is freed yet.
    for (uint32_t i = 0; i < 32; ++i)
        ASSERT_TRUE(Push(1024, 100 + i));
    // The write position now stands at the end of the main area; from here on the queue has to
    // choose between spare bytes, the start of the arena and the heap.
    ASSERT_EQ(mQueue->GetWritePosition(), 32768u);

    // A 3,072-byte message written at 32,768 lies in the spare bytes.
    ASSERT_TRUE(Push(3072, 1));
    // 32,768 + 3,072. The spare bytes are as long as the largest arena message, so one that starts
    // at 32,768 at the latest always fits without being split.
    EXPECT_EQ(mQueue->GetWritePosition(), 35840u);

    // Read position 0: no room at the start, so the next message goes to the heap...
    ASSERT_TRUE(Push(100, 2));
    // ...and once the first message is freed (read position 1,024), a smaller one wraps.
    MessagePacket oldest = PopChecked(1024, 100);
    mQueue->Free(oldest);
    ASSERT_TRUE(Push(100, 3));
    ASSERT_TRUE(Push(1000, 4)); // 100 + 1,000 is not below 1,024: heap

    // Messages come out in the order they were pushed, wherever their payload lies, so the two
    // heap messages appear between arena ones.
    for (uint32_t i = 1; i < 32; ++i)
    {
        MessagePacket packet = PopChecked(1024, 100 + i);
        mQueue->Free(packet);
    }
    MessagePacket spare = PopChecked(3072, 1);
    EXPECT_EQ(spare.mInArena, 1);
    EXPECT_EQ(spare.mData, Arena() + 32768);
    mQueue->Free(spare);
    EXPECT_EQ(mQueue->GetReadPosition(), 35840u);

    // A heap payload has no part in the arena's order: freeing it leaves the read position where
    // it was.
    MessagePacket heap = PopChecked(100, 2);
    EXPECT_EQ(heap.mInArena, 0);
    mQueue->Free(heap);

    // Its payload lies at the start of the arena, so the reader has to wrap as the writer did: the
    // read position goes from 35,840 back to the start and ends at 100.
    MessagePacket wrapped = PopChecked(100, 3);
    EXPECT_EQ(wrapped.mInArena, 1);
    EXPECT_EQ(wrapped.mData, Arena());
    mQueue->Free(wrapped);
    EXPECT_EQ(mQueue->GetReadPosition(), 100u);

    MessagePacket second = PopChecked(1000, 4);
    EXPECT_EQ(second.mInArena, 0);
    mQueue->Free(second);
}

TEST_F(MessageQueueTest, OversizedOrUnplaceableMessagesGoToTheHeapOrAreDropped)
{
    struct Case
    {
        uint64_t mSize;
        bool mCanLose;
        bool mQueued;
        uint8_t mInArena;
    };
    // 3,072 bytes is the largest message the arena takes. One byte more goes to the heap when it
    // must arrive, and is refused when it may be lost.
    for (const Case& c : {Case{3073, false, true, 0}, Case{3073, true, false, 0}, Case{3072, true, true, 1},
                          Case{100000, false, true, 0}})
    {
        MessageOutputQueue& queue = *mQueue;
        // Remembered to show that a refused message takes no arena bytes.
        const uint64_t before = queue.GetWritePosition();
        EXPECT_EQ(Push(c.mSize, 7, c.mCanLose), c.mQueued) << c.mSize;
        MessagePacket packet;
        EXPECT_EQ(queue.Pop(packet), c.mQueued);
        if (c.mQueued)
        {
            EXPECT_EQ(packet.mInArena, c.mInArena) << c.mSize;
            EXPECT_EQ(packet.mSize, c.mSize);
            queue.Free(packet);
        }
        else
        {
            EXPECT_EQ(queue.GetWritePosition(), before);
        }
    }

    // With the arena full between the write and the read position, a message that does not fit
    // is dropped when it may be lost.
    mQueue = std::make_unique<MessageOutputQueue>();
    // The eleventh message starts at 30,000, still inside the main area, and ends at 33,000. The
    // next one can no longer start there and has to wrap.
    for (uint32_t i = 0; i < 11; ++i)
        ASSERT_TRUE(Push(3000, i)); // write position 33,000: past the main area
    for (uint32_t i = 0; i < 2; ++i)
    {
        MessagePacket packet = PopChecked(3000, i);
        mQueue->Free(packet); // read position 6,000
    }
    ASSERT_TRUE(Push(3000, 20)); // wraps: 0 .. 3,000
    EXPECT_EQ(mQueue->GetWritePosition(), 3000u);
    // A wrapped writer has to stay strictly below the reader. Equal positions also occur when the
    // arena holds nothing, as after the last Free of the first test, so full would look like
    // empty.
    EXPECT_FALSE(Push(3000, 21, true)); // 6,000 is not below the read position
    EXPECT_TRUE(Push(2999, 22, true));  // 5,999 is
    EXPECT_TRUE(Push(3000, 23, false)); // no room: heap
    // Still where the 2,999-byte message ended: the heap message did not move it.
    EXPECT_EQ(mQueue->GetWritePosition(), 5999u);
}

TEST_F(MessageQueueTest, RefusesWhenAllCellsAreTakenBeforePlacingThePayload)
{
    // 512 messages of 10 bytes use only 5,120 bytes of the arena, so it is the cells that run out,
    // not the space.
    for (uint32_t i = 0; i < 512; ++i)
        ASSERT_TRUE(Push(10, i));
    EXPECT_FALSE(mQueue->HasFreeCell());
    const uint64_t before = mQueue->GetWritePosition();
    EXPECT_FALSE(Push(10, 999));
    EXPECT_FALSE(Push(5000, 999)); // no heap block either
    EXPECT_EQ(mQueue->GetWritePosition(), before);

    mQueue->Clear();
    EXPECT_TRUE(mQueue->HasFreeCell());
    // Clear moves the read position up to the write position, here 5,120, instead of taking both
    // back to 0.
    EXPECT_EQ(mQueue->GetReadPosition(), before);
    MessagePacket packet;
    EXPECT_FALSE(mQueue->Pop(packet));
}

TEST_F(MessageQueueTest, BrokenArenaOrderRaisesTheThreeErrors)
{
    MessagePacket none;
    // A packet that was never popped has no payload to give back.
    EXPECT_EQ(LogicErrorOf([&] { mQueue->Free(none); }), "invalid free");

    ASSERT_TRUE(Push(64, 1));
    ASSERT_TRUE(Push(64, 2));
    MessagePacket first = PopChecked(64, 1);
    // Free empties the packet it is given, so a second Free of the same payload needs a copy that
    // still has the old pointer. By then the reader stands at 64 and the copy points at 0.
    MessagePacket copy = first;
    mQueue->Free(first);
    // The same payload again: it is no longer where the arena's reader stands.
    EXPECT_EQ(LogicErrorOf([&] { mQueue->Free(copy); }), "double free");

    // Queued so that the Pop below has a message to find.
    ASSERT_TRUE(Push(64, 3));
    MessagePacket second = PopChecked(64, 2);
    // Popping the next in-arena packet while the previous one is still held.
    MessagePacket third;
    // The third payload lies at 128 while the read position is still 64, because the second
    // message has not been freed.
    EXPECT_EQ(LogicErrorOf([&] { mQueue->Pop(third); }), "forgot to free");
    // The failed Pop has not disturbed the queue: the held message can still be freed.
    EXPECT_EQ(LogicErrorOf([&] { mQueue->Free(second); }), "");
}

TEST_F(MessageQueueTest, TwoThreadsPassEveryMessageIntact)
{
    // Sizes from 0 to 4,000 bytes: most in the arena, some on the heap, none may be lost.
    constexpr uint32_t kCount = 200000;
    // The size follows from the index alone, so both threads work it out without sharing anything.
    // The product wraps at 32 bits, which spreads the sizes: message 0 is empty and message 1 has
    // 318 bytes.
    auto sizeOf = [](uint32_t inIndex) { return uint64_t((inIndex * 2654435761u) % 4001u); };
    std::thread producer([&] {
        // One buffer serves all messages and is overwritten for the next one as soon as Push has
        // succeeded, so a queue that kept the pointer would deliver wrong bytes.
        std::vector<uint8_t> bytes(4001);
        for (uint32_t i = 0; i < kCount; ++i)
        {
            const uint64_t size = sizeOf(i);
            for (uint64_t b = 0; b < size; ++b)
                bytes[b] = static_cast<uint8_t>(i + b);
            // Even a message that may not be lost is refused while all cells are taken, so the
            // producer tries again.
            while (!mQueue->Push(i, bytes.data(), size, false))
                std::this_thread::yield();
        }
    });
    uint32_t next = 0;
    uint32_t bad = 0;
    uint32_t inArena = 0;
    MessagePacket packet;
    while (next < kCount)
    {
        if (!mQueue->Pop(packet))
        {
            std::this_thread::yield();
            continue;
        }
        const uint64_t size = sizeOf(next);
        // The bytes are compared only if id and size are right, so a wrong size cannot lead the
        // loop past the end of the payload.
        bool ok = packet.mParamId == next && packet.mSize == size;
        const auto* data = static_cast<const uint8_t*>(packet.mData);
        for (uint64_t b = 0; ok && b < size; ++b)
            ok = data[b] == static_cast<uint8_t>(next + b);
        bad += ok ? 0 : 1;
        inArena += packet.mInArena;
        // Freed only after the comparison, since the producer may then write over these bytes, and
        // before the next Pop, which would otherwise raise "forgot to free".
        mQueue->Free(packet);
        ++next;
    }
    producer.join();
    EXPECT_EQ(bad, 0u);
    // Both roads were taken.
    EXPECT_GT(inArena, 0u);
    // Sizes above 3,072 bytes go to the heap, so the count of arena messages must stay below the
    // total.
    EXPECT_LT(inArena, kCount);
    EXPECT_FALSE(mQueue->Pop(packet));
}

TEST(MessageOutputQueue, DestructionFreesQueuedHeapPayloads)
{
    // Checked by the leak checkers of sanitizer builds; here it must simply not fail.
    auto queue = std::make_unique<MessageOutputQueue>();
    std::vector<uint8_t> bytes(5000, 1);
    // 5,000 bytes go to the heap and the 10 bytes below to the arena. Neither is popped, so the
    // queue's destructor meets one payload of each kind.
    ASSERT_TRUE(queue->Push(1, bytes.data(), bytes.size(), false));
    ASSERT_TRUE(queue->Push(2, bytes.data(), 10, false));
    queue.reset();
}

// ---------------------------------------------------------------------------------------------
// Feedback streams

TEST(FeedbackRing, HoldsEightyMillisecondsOfTheSampleRate)
{
    struct Case
    {
        float mRate;
        // Cells, not samples: a ring holds one sample fewer than it has cells.
        uint64_t mCells;
    };
    // 44,100 * 0.08 is 3,528, plus the spare cell 3,529. A rate of zero, below zero or not a
    // number gives the single spare cell and so no room for samples, and a huge rate is held to
    // 122,880 samples plus one.
    for (const Case& c : {Case{44100.0f, 3529}, Case{48000.0f, 3841}, Case{96000.0f, 7681}, Case{0.0f, 1},
                          Case{-48000.0f, 1}, Case{std::nanf(""), 1}, Case{1.0e30f, 122881}})
        EXPECT_EQ(FeedbackRing::CapacityForSampleRate(c.mRate), c.mCells) << c.mRate;
}

TEST(FeedbackRing, DropsWhatDoesNotFitAndNeverOverwrites)
{
    FeedbackRing ring(FeedbackRing::CapacityForSampleRate(44100.0f));
    std::vector<float> in(5000);
    std::iota(in.begin(), in.end(), 0.0f);
    // Write answers how many samples it stored. Of the 5,000 offered, the first 3,528 fit and the
    // rest are dropped.
    EXPECT_EQ(ring.Write(in.data(), in.size()), 3528u);
    EXPECT_EQ(ring.Write(in.data(), 10), 0u);

    std::vector<float> out(4000, -1.0f);
    EXPECT_EQ(ring.Read(out.data(), 1000), 1000u);
    EXPECT_EQ(out[0], 0.0f);
    EXPECT_EQ(out[999], 999.0f);
    // Room again: the new samples wrap around the end of the buffer.
    EXPECT_EQ(ring.Write(in.data() + 4000, 1000), 1000u);
    // 2,528 old samples, values 1,000 to 3,527, are followed by the 1,000 new ones, so the ring
    // was exactly full again. Read answers what it had, not the 4,000 asked for.
    EXPECT_EQ(ring.Read(out.data(), 4000), 3528u);
    EXPECT_EQ(out[0], 1000.0f);
    EXPECT_EQ(out[2527], 3527.0f);
    EXPECT_EQ(out[2528], 4000.0f);
    EXPECT_EQ(out[3527], 4999.0f);
    EXPECT_EQ(ring.Read(out.data(), 10), 0u);
}

TEST(FeedbackStream, KeepsItsRingForTheSameRateAndReplacesItForANewOne)
{
    FeedbackStream stream;
    const float samples[4] = {1.0f, 2.0f, 3.0f, 4.0f};
    EXPECT_EQ(stream.Write(samples, 4), 0u); // no ring before the first rate
    stream.SetSampleRate(44100.0f);
    ASSERT_NE(stream.GetRing(), nullptr);
    EXPECT_EQ(stream.GetRing()->GetCapacity(), 3529u);
    EXPECT_EQ(stream.Write(samples, 4), 4u);

    // The same pointer afterwards shows that the ring was kept, along with the four samples not
    // read yet.
    FeedbackRing* ring = stream.GetRing();
    stream.SetSampleRate(44100.0f);
    EXPECT_EQ(stream.GetRing(), ring);
    float out[8] = {};
    EXPECT_EQ(stream.Read(out, 8), 4u);
    EXPECT_EQ(out[3], 4.0f);

    // Written to be lost: changing the rate replaces the ring together with its unread samples.
    EXPECT_EQ(stream.Write(samples, 4), 4u);
    stream.SetSampleRate(48000.0f);
    EXPECT_EQ(stream.GetSampleRate(), 48000.0f);
    EXPECT_EQ(stream.GetRing()->GetCapacity(), 3841u);
    EXPECT_EQ(stream.Read(out, 8), 0u); // the new ring starts empty

    // Moving a stream (a list being resized) keeps its ring.
    std::vector<FeedbackStream> streams;
    streams.push_back(std::move(stream));
    // May make the list grow and move the first stream once more; its rate and ring have to
    // survive that too.
    streams.emplace_back();
    EXPECT_EQ(streams[0].GetSampleRate(), 48000.0f);
    EXPECT_EQ(streams[0].GetRing()->GetCapacity(), 3841u);
    EXPECT_EQ(streams[1].GetRing(), nullptr);
}

TEST(FeedbackStream, ReaderNeverSeesAFreedRingWhileTheRateChanges)
{
    FeedbackStream stream;
    stream.SetSampleRate(44100.0f);
    std::atomic<bool> stop{false};
    std::atomic<uint64_t> reads{0};
    std::thread reader([&] {
        // Longer than either ring's capacity, so one Read can empty the ring in use.
        std::vector<float> out(8000);
        while (!stop.load())
        {
            stream.Read(out.data(), out.size());
            reads.fetch_add(1);
        }
    });
    const float samples[64] = {};
    // Swaps until the reader has been through many of them (bounded).
    for (int i = 0; i < 100000 && (i < 200 || reads.load() < 50); ++i)
    {
        // The rates alternate because setting the same rate again keeps the ring and would swap
        // nothing. At least 200 swaps are made, and more, up to 100,000, until the reader has
        // finished 50 reads.
        stream.SetSampleRate(i % 2 == 0 ? 48000.0f : 44100.0f);
        stream.Write(samples, 64);
    }
    // The reader has to be stopped and joined before the stream it uses goes out of scope.
    stop.store(true);
    reader.join();
    EXPECT_GT(reads.load(), 0u);

    // The flag is free again.
    stream.Lock();
    stream.Unlock();
}
