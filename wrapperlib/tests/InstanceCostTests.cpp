// What an instance costs while it waits: lists and rings sized for the worst case take memory only
// as far as they are used (the queue manager's slots without an instrument and the re-blocker's
// packet lists stay out of memory), and the queue manager's timer slows down while it finds
// nothing to do.

#include "ProcessDataTestTools.h"

#include "NorvaneProcessor/Rebufferizer.h"

#include <gtest/gtest.h>

#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#include <vector>

using namespace PdmTests;
using Norvane::WrapperLib::Rebufferizer;

namespace {

// Bytes of [inBegin, inBegin + inSize) on pages that are in memory, counted by whole pages that
// lie inside the range.
size_t ResidentBytes(const void* inBegin, size_t inSize)
{
    const uintptr_t page = static_cast<uintptr_t>(::sysconf(_SC_PAGESIZE));
    const uintptr_t first = (reinterpret_cast<uintptr_t>(inBegin) + page - 1) / page * page;
    const uintptr_t last = (reinterpret_cast<uintptr_t>(inBegin) + inSize) / page * page;
    if (first >= last)
        return 0;
    std::vector<unsigned char> resident((last - first) / page);
    if (::mincore(reinterpret_cast<void*>(first), last - first, resident.data()) != 0)
        return inSize;
    size_t count = 0;
    for (const unsigned char flags : resident)
        count += flags & 1;
    return count * page;
}

template <typename T, size_t N>
size_t ResidentBytes(const T (&inArray)[N])
{
    return ResidentBytes(inArray, sizeof(inArray));
}

// Whether the page that holds inAddress is in memory.
bool PageResident(const void* inAddress)
{
    const uintptr_t page = static_cast<uintptr_t>(::sysconf(_SC_PAGESIZE));
    return ResidentBytes(reinterpret_cast<const void*>(reinterpret_cast<uintptr_t>(inAddress) / page * page), page) != 0;
}

} // namespace

TEST(ResidentMemory, SlotsWithoutInstrumentStayOutOfMemoryUntilPrepared)
{
    ProcessDataManager pdm;
    ProcessDataStorage& storage = pdm.GetStorage();

    for (size_t slot = 1; slot < kNbQueueSlots; ++slot)
    {
        SCOPED_TRACE(slot);
        EXPECT_EQ(ResidentBytes(storage.mParamBlockLists[slot]), 0u);
        EXPECT_EQ(ResidentBytes(storage.mMessageBlockLists[slot]), 0u);
        EXPECT_EQ(ResidentBytes(&storage.mParamInputQueues[slot], sizeof(ParamInputQueue)), 0u);
        EXPECT_EQ(ResidentBytes(&storage.mMessageOutputQueues[slot], sizeof(MessageOutputQueue)), 0u);
    }
    // Nor are the indices of their rings written.
    EXPECT_FALSE(PageResident(&storage.mParamInputQueues[2]));
    EXPECT_FALSE(PageResident(&storage.mMidiInputQueues[2]));
    EXPECT_FALSE(PageResident(&storage.mMessageOutputQueues[2]));
    // Slot 0 keeps the start of its lists; the rest comes as it is written.
    EXPECT_LE(ResidentBytes(storage.mParamBlockLists[0]), kPreparedListBytes);
    EXPECT_GE(ResidentBytes(storage.mParamBlockLists[0]), kPreparedListBytes - 2 * ::sysconf(_SC_PAGESIZE));
    EXPECT_EQ(storage.mParamBlockLists[0][0].mParamId, -1);

    // The rings of a released slot work from their zeroed state.
    MidiInputQueue& ring = storage.mMidiInputQueues[2];
    EXPECT_TRUE(ring.IsEmpty());
    NorvaneMIDIPacket packet;
    packet.mStatus = 0x90;
    packet.mData1 = 60;
    for (int round = 0; round < 3; ++round)
    {
        ASSERT_TRUE(ring.Push(packet));
        NorvaneMIDIPacket popped;
        ASSERT_TRUE(ring.Pop(popped));
        EXPECT_EQ(popped.mData1, 60);
    }
    EXPECT_TRUE(ring.IsEmpty());

    // Loading an instrument in a slot brings the start of its lists in, with their first entries.
    pdm.PrepareSlot(1);
    EXPECT_GE(ResidentBytes(storage.mParamBlockLists[1]), kPreparedListBytes - 2 * ::sysconf(_SC_PAGESIZE));
    EXPECT_EQ(storage.mParamBlockLists[1][0].mParamId, -1);
    EXPECT_EQ(storage.mMessageBlockLists[1][0].mParamId, 0xFFFFFFFFu);
    // And the indices of its rings, which the audio thread reads at every block.
    EXPECT_TRUE(PageResident(&storage.mParamInputQueues[1]));
    EXPECT_TRUE(PageResident(&storage.mMidiInputQueues[1]));
    EXPECT_TRUE(PageResident(&storage.mMessageOutputQueues[1]));
    EXPECT_TRUE(PageResident(&storage.mParamOutputQueues[1]));
    EXPECT_EQ(ResidentBytes(storage.mParamBlockLists[3]), 0u);
}

TEST(ResidentMemory, ReblockingListsTakeMemoryAsTheyFill)
{
    ProcessorInfo info;
    info.mParameterNumber = 1;
    info.mOutputChannels = 2;
    info.mBlockSize = 64;
    info.mInterfaceVersion = 3;
    Rebufferizer rebufferizer;
    ASSERT_TRUE(rebufferizer.Init(info));

    struct Seen
    {
        size_t mResidentParams = 0;
        size_t mResidentMessages = 0;
        int32_t mParams = 0;
    } seen;
    std::vector<float> left(256), right(256);
    float* outputs[2] = {left.data(), right.data()};
    std::vector<ParameterPacket> params(100);
    for (int32_t i = 0; i < 100; ++i)
        params[static_cast<size_t>(i)] = ParameterPacket{7, i / 2, 0.5f};
    NorvaneProcessData host;
    host.mOutputs = outputs;
    host.mOutputChannelCount = 2;
    host.mSampleCount = 256;
    host.mParamInputs = params.data();
    host.mParamInputCount = 100;
    const auto callback = [](NorvaneProcessData* ioBlock, void* inSeen) {
        auto& seenBlock = *static_cast<Seen*>(inSeen);
        seenBlock.mParams += ioBlock->mParamInputCount;
        seenBlock.mResidentParams = ResidentBytes(ioBlock->mParamInputs, Rebufferizer::kListSize * sizeof(ParameterPacket));
        seenBlock.mResidentMessages = ResidentBytes(ioBlock->mMessageInputs, Rebufferizer::kListSize * sizeof(MessagePacket));
        return true;
    };
    ASSERT_TRUE(rebufferizer.Process(&host, callback, &seen));
    EXPECT_EQ(seen.mParams, 100);
    // 100 packets fill one page of the 16,384 entries; the message list is never filled.
    EXPECT_LE(seen.mResidentParams, 2u * static_cast<size_t>(::sysconf(_SC_PAGESIZE)));
    EXPECT_EQ(seen.mResidentMessages, 0u);
}

TEST(IdleTimer, ParksWhenNothingHappensAndWorkWakesIt)
{
    Bridge bridge;
    ProcessDataManager& pdm = bridge.Pdm();
    const auto tick = [&pdm](int inTicks) {
        for (int i = 0; i < inTicks; ++i)
            pdm.timerCallback();
    };
    const auto park = [&] {
        tick(ProcessDataManager::kIdleTicksBeforeParking);
        return pdm.IsTimerParked();
    };
    tick(ProcessDataManager::kIdleTicksBeforeParking - 1);
    EXPECT_FALSE(pdm.IsTimerParked());
    tick(1);
    EXPECT_TRUE(pdm.IsTimerParked());

    // A rendered block wakes it at once (the audio thread's lock-free wake), and the idle ticks
    // count again from the wake.
    pdm.CountAudioBlock();
    EXPECT_FALSE(pdm.IsTimerParked());
    tick(ProcessDataManager::kIdleTicksBeforeParking);
    EXPECT_FALSE(pdm.IsTimerParked());
    tick(1);
    ASSERT_TRUE(pdm.IsTimerParked());

    // So does a value pushed on an output ring, even without a block.
    ParameterPacket packet;
    packet.mParamId = 100;
    ASSERT_TRUE(pdm.AddParameterPacketOnOutputQueue(packet, 0));
    EXPECT_FALSE(pdm.IsTimerParked());

    // Blocks that keep coming keep it ticking; a wake from the host's side brings it back.
    for (int i = 0; i < 2 * ProcessDataManager::kIdleTicksBeforeParking; ++i)
    {
        pdm.CountAudioBlock();
        tick(1);
    }
    EXPECT_FALSE(pdm.IsTimerParked());
    ASSERT_TRUE(park());
    pdm.WakeTimer();
    EXPECT_FALSE(pdm.IsTimerParked());

    // The host starting to process wakes it too.
    ASSERT_TRUE(park());
    bridge.mProcessor->setProcessing(true);
    EXPECT_FALSE(pdm.IsTimerParked());
}
