#include "AllocationHooks.h"
#include "ComponentTestTools.h"
#include "LogCapture.h"
#include "Sanitizers.h"
#include "SystemPageMoves.h"

#include "CLog.h"

#include <gtest/gtest.h>

#include <memory>
#include <mutex>
#include <shared_mutex>

#include <sys/resource.h>

using namespace ComponentTests;

namespace {

struct AudioThreadCounts
{
    uint64_t mAllocations = 0;
    uint64_t mLocks = 0;
    // Minor and major: a page fault may wait for the system's memory lock.
    long mPageFaults = 0;
};

// Under the sanitizers their checks fault pages that the code itself never touches:
// UndefinedBehaviorSanitizer's dynamic-type check reads a class's type name and writes its own
// cache the first time it meets a type at a call (the log's text buffer, in the first block that
// logs an event), AddressSanitizer writes its shadow memory. There the count says nothing about
// the code; the allocations and locks are still counted.
constexpr bool kPageFaultsCount = !UnderAddressSanitizer();
// Each test's page faults are counted again, on a fresh instance, when the system moved pages
// meanwhile (testsupport::PageFaultsWhileTheSystemMovesNothing).
constexpr const char* kPageFaultsUncounted =
    "page faults are not counted under the sanitizers: their checks touch memory of their own";

long ThreadPageFaults()
{
    rusage usage{};
    ::getrusage(RUSAGE_THREAD, &usage);
    return usage.ru_minflt + usage.ru_majflt;
}

enum class FirstBlock
{
    kWithEvents,
    kEmpty, // the engine's first block carries no packet: the first block with packets is counted
};

// After its first block, 39 blocks through the component's process call: automation of several
// parameters and a macro, notes on and off, a block of silence while a preset loads, and blocks
// shorter than the set-up's maximum. Counts what the calling thread allocates and locks meanwhile
// (the module's message thread may do either: only the calling thread is counted), and its page
// faults. inBetween runs after each block, uncounted.
template <typename Between>
AudioThreadCounts RunBlocks(Component& ioComponent, HostBlock& ioBlock, Between&& inBetween,
                            FirstBlock inFirstBlock = FirstBlock::kWithEvents)
{
    const uint32_t automated[] = {ioComponent.Id("Volume"), ioComponent.Id("Brightness"), ioComponent.Id("Decay"),
                                  ioComponent.Id("Reverb Amount"), ioComponent.Id("Macro1")};
    const uint32_t presetLoading = ioComponent.Id("PresetLoading");
    const uint32_t vstPresetLoading = ioComponent.Id("VST_PresetLoading");
    auto fill = [&](int inRound) {
        ioBlock.Clear();
        for (int point = 0; point < 16; ++point)
            ioBlock.AddPoint(automated[point % 5], point * 32 + point % 5, 0.2 + 0.04 * ((point + inRound) % 10));
        for (int note = 0; note < 4; ++note)
        {
            ioBlock.AddNoteOn(note * 100, static_cast<int16_t>(48 + (inRound * 7 + note * 5) % 36));
            ioBlock.AddNoteOff(note * 100 + 50, static_cast<int16_t>(48 + ((inRound + 3) * 7 + note * 5) % 36));
        }
    };

    fill(0);
    if (inFirstBlock == FirstBlock::kEmpty)
        ioBlock.Clear();
    EXPECT_EQ(ioComponent.Process(ioBlock), Steinberg::kResultOk);
    inBetween();

    AudioThreadCounts counts;
    for (int round = 1; round < 40; ++round)
    {
        fill(round);
        if (round == 20)
            ioComponent.SendFloat(presetLoading, 1.0f);
        if (round == 22)
        {
            ioComponent.SendFloat(presetLoading, 0.0f);
            ioComponent.SendFloat(vstPresetLoading, 0.0f);
        }
        ioBlock.mData.numSamples = round % 5 == 0 ? 100 : 512;
        {
            TestAllocations::ThreadProbe allocations;
            TestAllocations::ThreadLockProbe locks;
            const long faults = ThreadPageFaults();
            EXPECT_EQ(ioComponent.Process(ioBlock), Steinberg::kResultOk);
            counts.mPageFaults += ThreadPageFaults() - faults;
            counts.mAllocations += allocations.Count();
            counts.mLocks += locks.Count();
        }
        inBetween();
    }
    return counts;
}

// Initialises the component and sets it up for blocks of up to 512 samples at 48 kHz.
void StartProcessing(Component& ioComponent)
{
    ASSERT_EQ(ioComponent.Initialize(), Steinberg::kResultOk);
    ASSERT_EQ(ioComponent.SetUp(48000.0, 512), Steinberg::kResultOk);
}

} // namespace

TEST(BaseProcessorAllocations, TheAudioThreadAllocatesAndLocksNothingAfterTheFirstBlock)
{
    const long faults = testsupport::PageFaultsWhileTheSystemMovesNothing([](long& outFaults) {
        ComponentFolder folder;
        folder.Write();
        Component component;
        ASSERT_NO_FATAL_FAILURE(StartProcessing(component));

        HostBlock block(512);
        const AudioThreadCounts counts = RunBlocks(component, block, [] {});
        EXPECT_EQ(counts.mAllocations, 0u);
        EXPECT_EQ(counts.mLocks, 0u);
        EXPECT_FALSE(block.IsSilent());
        outFaults = counts.mPageFaults;
    });
    if (kPageFaultsCount)
        EXPECT_EQ(faults, 0);
}

// What the audio thread touches is in memory once processing is set up: after an engine start
// whose first block carried nothing, the first blocks with parameter points and notes take no page
// fault, with logging off and with every audio-path category written down to debug.
TEST(BaseProcessorAllocations, TheFirstBlocksWithEventsAfterTheSetUpTakeNoPageFault)
{
    for (const bool logging : {false, true})
    {
        SCOPED_TRACE(logging ? "logging on" : "logging off");
        const long faults = testsupport::PageFaultsWhileTheSystemMovesNothing([logging](long& outFaults) {
            ComponentFolder folder;
            folder.Write();
            std::unique_ptr<LogCapture> log;
            if (logging)
                log = std::make_unique<LogCapture>("process debug\nparameters debug\nmidi debug\n"
                                                   "audio_engine debug\ninternal debug\nmessage debug\n"
                                                   "state debug\ntiming debug\n");
            Component component;
            ASSERT_NO_FATAL_FAILURE(StartProcessing(component));

            HostBlock block(512);
            const AudioThreadCounts counts = RunBlocks(
                component, block, [] { CLog::GetInstance()->DrainRealtimeLines(); }, FirstBlock::kEmpty);
            EXPECT_EQ(counts.mAllocations, 0u);
            EXPECT_EQ(counts.mLocks, 0u);
            EXPECT_FALSE(block.IsSilent());
            outFaults = counts.mPageFaults;
        });
        if (kPageFaultsCount)
            EXPECT_EQ(faults, 0);
    }
    if (!kPageFaultsCount)
        GTEST_SKIP() << kPageFaultsUncounted;
}

// With a configuration that writes every line of the categories the audio path logs in, down to
// debug, the audio thread still neither allocates nor locks: its lines reach the output when the
// message thread drains them, in their order.
TEST(BaseProcessorAllocations, ReleaseLoggingKeepsTheAudioThreadFreeOfAllocationsAndLocks)
{
    const long faults = testsupport::PageFaultsWhileTheSystemMovesNothing([](long& outFaults) {
        ComponentFolder folder;
        folder.Write();
        Component component;
        ASSERT_NO_FATAL_FAILURE(StartProcessing(component));

        LogCapture log("process debug\nparameters debug\nmidi debug\naudio_engine debug\ninternal debug\n"
                       "message debug\nstate debug\ntiming debug\n");
        const uint64_t droppedBefore = CLog::GetInstance()->GetDroppedRealtimeLines();
        HostBlock block(512);
        const AudioThreadCounts counts =
            RunBlocks(component, block, [] { CLog::GetInstance()->DrainRealtimeLines(); });
        EXPECT_EQ(counts.mAllocations, 0u);
        EXPECT_EQ(counts.mLocks, 0u);
        EXPECT_FALSE(block.IsSilent());

        // The audio thread's lines came through, whole.
        EXPECT_TRUE(HasMessage(log, "Create Parameter Packet - proc_id:"));
        EXPECT_TRUE(HasMessage(log, "send note ON "));
        EXPECT_EQ(CLog::GetInstance()->GetDroppedRealtimeLines(), droppedBefore);
        outFaults = counts.mPageFaults;
    });
    if (kPageFaultsCount)
        EXPECT_EQ(faults, 0);
}

// The probe the tests above rely on sees every blocking lock of its thread, also in a sanitized
// build, and passes each to the real lock.
TEST(BaseProcessorAllocations, TheLockProbeCountsBlockingLocks)
{
    std::mutex mutex;
    std::shared_mutex shared;
    TestAllocations::ThreadLockProbe locks;
    {
        std::lock_guard<std::mutex> lock(mutex);
    }
    shared.lock_shared();
    shared.unlock_shared();
    shared.lock();
    shared.unlock();
    EXPECT_EQ(locks.Count(), 3u);
    EXPECT_TRUE(mutex.try_lock());
    mutex.unlock();
}
