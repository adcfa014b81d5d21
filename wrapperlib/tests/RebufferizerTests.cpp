/*
 * Feeds a Rebufferizer with host blocks of varying length and checks how it regroups them into
 * engine blocks of a fixed size, which delays the output by one engine block. ReblockingHost plays
 * both ends: RunBlock stores the packets, lets Prepare build the sample lists and pointer tables,
 * then calls Process, which calls EngineBlock back for each completed engine block. The call-back
 * records what it saw in mSeen, and RunBlock appends the returned samples to mOutput. Tests that
 * alter a block or measure Process call Prepare and Process themselves, so the host position and
 * block index stay put. The packet lists have to be set before Prepare, which takes pointers into
 * them.
 */
#include "NorvaneProcessor/Rebufferizer.h"

#include "AllocationHooks.h"
#include "CLog.h"
#include "LogCapture.h"
#include "SystemPageMoves.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <iostream>
#include <sstream>
#include <thread>
#include <utility>
#include <vector>

#include <sys/resource.h>

using Norvane::WrapperLib::Rebufferizer;
using ::testing::ElementsAre;
using ::testing::Pair;

namespace {

// The defaults match the tables of ReblockingHost: one input, two outputs, no feedback. Side-chain
// channels are not set here; tests that need them change the returned record before Init.
ProcessorInfo MakeInfo(uint32_t inVersion, uint32_t inBlockSize, uint32_t inInputs = 1, uint32_t inOutputs = 2,
                       uint32_t inFeedback = 0)
{
    ProcessorInfo info;
    info.mParameterNumber = 1;
    info.mInputChannels = inInputs;
    info.mOutputChannels = inOutputs;
    info.mFeedbackStreams = inFeedback;
    info.mBlockSize = inBlockSize;
    info.mInterfaceVersion = inVersion;
    return info;
}

// What the engine-block call-back saw of one engine block.
struct EngineBlockSeen
{
    // Index, from 0, of the RunBlock call during which this engine block ran.
    int mHostBlock;
    float mTempo;
    float mPosition;
    uint8_t mPlaying;
    std::vector<std::pair<int32_t, int32_t>> mParams; // id, timestamp
    std::vector<std::pair<int, int32_t>> mMidi;       // note, timestamp
};

// A host around the re-blocker: host blocks with one input and two outputs; the engine copies
// input 0 to both outputs and to a feedback stream, and reports one MIDI packet per engine block.
class ReblockingHost
{
public:
    // The result of Init is not checked, so a host can also be built with a block size that Init
    // refuses; the refused-size test depends on that.
    explicit ReblockingHost(const ProcessorInfo& inInfo) : mInfo(inInfo)
    {
        mRebufferizer.Init(inInfo);
        // Keeps push_back in the call-back from moving the list for the first 64 engine blocks.
        // The packet lists inside each entry still allocate, hence mRecordSeen.
        mSeen.reserve(64);
    }

    bool RunBlock(int32_t inLength, const std::vector<ParameterPacket>& inParams = {},
                  const std::vector<NorvaneMIDIPacket>& inMidi = {})
    {
        // Copied into members because Prepare hands out raw pointers to them, which must stay
        // valid until Process returns.
        mParams = inParams;
        mMidi = inMidi;
        NorvaneProcessData host;
        Prepare(host, inLength);
        const bool result = mRebufferizer.Process(&host, &ReblockingHost::EngineBlock, this);
        // Appended even when Process answered false, so a refused block shows up in mOutput as the
        // -1 that Prepare wrote.
        mOutput.insert(mOutput.end(), mOut[0].begin(), mOut[0].begin() + inLength);
        // Replaced, not appended: mMidiOut holds the packets of the latest host block only. The
        // count is the one Process left in the record after Prepare had set it to 0.
        mMidiOut.assign(mMidiOutList.begin(), mMidiOutList.begin() + host.mMidiOutputCount);
        // Advanced only after Process, since Prepare and EngineBlock need the start position and
        // index of the block in progress.
        mHostPosition += inLength;
        ++mHostBlock;
        return result;
    }

    // Points outHost at this object's lists, so the record is usable until the next Prepare or
    // until mParams or mMidi is assigned again. It does not advance the host position: calling it
    // twice gives the same input samples.
    void Prepare(NorvaneProcessData& outHost, int32_t inLength)
    {
        // Input never yields a negative value, so a -1 left in an output means that nothing wrote
        // that sample.
        for (int c = 0; c < 2; ++c)
            mOut[c].assign(static_cast<size_t>(inLength), -1.0f);
        mIn.assign(static_cast<size_t>(inLength), 0.0f);
        for (int32_t i = 0; i < inLength; ++i)
            mIn[static_cast<size_t>(i)] = Input(mHostPosition + i);
        mFeedback.assign(static_cast<size_t>(inLength), -1.0f);
        mOutTable[0] = mOut[0].data();
        mOutTable[1] = mOut[1].data();
        mInTable[0] = mIn.data();
        mFeedbackTable[0] = mFeedback.data();
        mMidiOutList.assign(Rebufferizer::kHostMidiOutputSize, NorvaneMIDIPacket());

        outHost.mTransport.mTempo = 100.0f;
        outHost.mTransport.mIsPlaying = mPlaying;
        // Copied once tempo and playing state are set, so both transport records agree on them;
        // the sample rate is then set in the second record alone.
        outHost.mTransportV3 = outHost.mTransport;
        outHost.mTransportV3.mSampleRate = 48000.0f;
        // The position of the block's first sample. A host block starting at sample 200 gets about
        // 10.0069.
        outHost.mMusicalPosition = 10.0f + static_cast<float>(mHostPosition) * kBeatsPerSample;
        outHost.mInputs = mInTable;
        outHost.mInputChannelCount = mInputCount;
        outHost.mOutputs = mOutTable;
        outHost.mOutputChannelCount = 2;
        outHost.mFeedbackStreams = mFeedbackTable;
        // Taken from the init record because a differing count makes Process refuse the block. The
        // feedback table has a single entry, so the record may ask for one stream at most.
        outHost.mFeedbackStreamCount = static_cast<int32_t>(mInfo.mFeedbackStreams);
        outHost.mSampleCount = inLength;
        outHost.mParamInputs = mParams.data();
        outHost.mParamInputCount = static_cast<int32_t>(mParams.size());
        outHost.mMidiInputs = mMidi.data();
        outHost.mMidiInputCount = static_cast<int32_t>(mMidi.size());
        outHost.mMidiOutputs = mMidiOutList.data();
        outHost.mMidiOutputCount = 0;
    }

    // A distinct value per host sample: its position + 1, or an impulse at 0.
    float Input(int64_t inPosition) const
    {
        if (mImpulse)
            return inPosition == 0 ? 1.0f : 0.0f;
        // The + 1 keeps the first sample apart from silence. The positions used here stay far
        // below 2^24, where float still holds whole numbers exactly, so tests can compare with ==.
        return static_cast<float>(inPosition + 1);
    }

    // Static so that it can be passed as a plain function; inUser must be the ReblockingHost that
    // Process was called with.
    static bool EngineBlock(NorvaneProcessData* ioBlock, void* inUser)
    {
        auto* host = static_cast<ReblockingHost*>(inUser);
        // Recording allocates, so the tests that count allocations or page faults switch it off.
        if (host->mRecordSeen)
        {
            EngineBlockSeen seen{host->mHostBlock, ioBlock->mTransportV3.mTempo, ioBlock->mMusicalPosition,
                                 ioBlock->mTransportV3.mIsPlaying, {}, {}};
            for (int32_t i = 0; i < ioBlock->mParamInputCount; ++i)
                seen.mParams.emplace_back(ioBlock->mParamInputs[i].mParamId, ioBlock->mParamInputs[i].mTimestamp);
            for (int32_t i = 0; i < ioBlock->mMidiInputCount; ++i)
                seen.mMidi.emplace_back(ioBlock->mMidiInputs[i].mData1, ioBlock->mMidiInputs[i].mTimestamp);
            host->mSeen.push_back(std::move(seen));
        }
        for (int32_t s = 0; s < ioBlock->mSampleCount; ++s)
        {
            // A record without an input table counts as silence.
            const float in = ioBlock->mInputs ? ioBlock->mInputs[0][s] : 0.0f;
            ioBlock->mOutputs[0][s] = in;
            ioBlock->mOutputs[1][s] = in;
            for (int32_t f = 0; f < ioBlock->mFeedbackStreamCount; ++f)
                ioBlock->mFeedbackStreams[f][s] = in;
        }
        // A member, not a local, so that the pointer handed back is still valid once the call-back
        // has returned. The next engine block overwrites it.
        host->mEngineMidi = NorvaneMIDIPacket();
        host->mEngineMidi.mStatus = 0x90;
        // Relative to the start of the engine block; the 1,000-sample test checks how it is
        // shifted into host time.
        host->mEngineMidi.mTimestamp = 7;
        ioBlock->mMidiOutputs = &host->mEngineMidi;
        ioBlock->mMidiOutputCount = 1;
        return true;
    }

    // 100 beats per minute over 60 seconds and 48,000 samples, about 3.47e-5 beats. It has to
    // change together with the tempo and sample rate set in Prepare.
    static constexpr float kBeatsPerSample = 0.016666668f / 48000.0f * 100.0f;

    ProcessorInfo mInfo;
    Rebufferizer mRebufferizer;
    bool mImpulse = false;
    uint8_t mPlaying = 1;
    int32_t mInputCount = 1;
    bool mRecordSeen = true;
    // Samples handed over by earlier RunBlock calls; it numbers the input samples and sets the
    // musical position.
    int64_t mHostPosition = 0;
    int mHostBlock = 0;
    std::vector<float> mOutput; // output channel 0 of every host block, in order
    std::vector<EngineBlockSeen> mSeen;
    std::vector<NorvaneMIDIPacket> mMidiOut;

    std::vector<float> mOut[2];
    std::vector<float> mIn;
    std::vector<float> mFeedback;
    // Raw pointers into the lists above. Prepare refreshes them each time because assigning a
    // longer block may move a list.
    float* mOutTable[2] = {};
    float* mInTable[1] = {};
    float* mFeedbackTable[1] = {};
    std::vector<ParameterPacket> mParams;
    std::vector<NorvaneMIDIPacket> mMidi;
    std::vector<NorvaneMIDIPacket> mMidiOutList;
    NorvaneMIDIPacket mEngineMidi;
};

// The value is fixed because the tests tell packets apart by id and timestamp. The timestamp is
// passed on as given, also when negative or past the end of the block.
ParameterPacket Param(int32_t inId, int32_t inTimestamp)
{
    ParameterPacket packet;
    packet.mParamId = inId;
    packet.mTimestamp = inTimestamp;
    packet.mValue = 0.5f;
    return packet;
}

// The note number doubles as the packet's identity: it is what EngineBlock records in mMidi.
NorvaneMIDIPacket Note(uint8_t inNote, int32_t inTimestamp)
{
    NorvaneMIDIPacket packet;
    packet.mStatus = 0x90;
    packet.mData1 = inNote;
    packet.mData2 = 100;
    packet.mTimestamp = inTimestamp;
    packet.mLength = 3;
    return packet;
}

} // namespace

// Six blocks make 600 samples. The totals 256 and 512 are reached inside host blocks 2 (samples
// 200 to 299) and 5 (500 to 599), which leaves 88 samples gathered.
TEST(Rebufferizer, ImpulseThroughHundredSampleHostBlocksIsDelayedByOneEngineBlock)
{
    ReblockingHost host(MakeInfo(3, 256));
    host.mImpulse = true;
    for (int block = 0; block < 6; ++block)
        ASSERT_TRUE(host.RunBlock(100));

    // The engine runs first in the third host block, after 56 of its samples completed 256.
    ASSERT_EQ(host.mSeen.size(), 2u);
    EXPECT_EQ(host.mSeen[0].mHostBlock, 2);
    EXPECT_EQ(host.mSeen[1].mHostBlock, 5);
    // The engine block's position is the one of host sample 0; the next one starts 256 samples on.
    EXPECT_FLOAT_EQ(host.mSeen[0].mPosition, 10.0f);
    // Sample 256 lies 56 samples into host block 2, so this position has to be worked out within a
    // host block. The tolerance covers float rounding.
    EXPECT_NEAR(host.mSeen[1].mPosition, 10.0f + 256 * ReblockingHost::kBeatsPerSample, 1e-5);
    EXPECT_FLOAT_EQ(host.mSeen[0].mTempo, 100.0f);

    // Zeros for the first 256 samples, the impulse at 256, then zeros.
    ASSERT_EQ(host.mOutput.size(), 600u);
    for (size_t i = 0; i < host.mOutput.size(); ++i)
        ASSERT_EQ(host.mOutput[i], i == 256 ? 1.0f : 0.0f) << "sample " << i;
    EXPECT_EQ(host.mRebufferizer.GetFillPosition(), 600u - 512u);
}

// 1,000 samples are 3 * 256 + 232. The second block starts from those 232, and 1,232 is 4 * 256 +
// 208, hence four more engine blocks.
TEST(Rebufferizer, ThousandSampleHostBlocksRunThreeOrFourEngineBlocks)
{
    ReblockingHost host(MakeInfo(3, 256));
    ASSERT_TRUE(host.RunBlock(1000));
    EXPECT_EQ(host.mSeen.size(), 3u);
    EXPECT_EQ(host.mRebufferizer.GetFillPosition(), 232u);
    ASSERT_TRUE(host.RunBlock(1000));
    EXPECT_EQ(host.mSeen.size(), 7u);
    EXPECT_EQ(host.mRebufferizer.GetFillPosition(), 208u);

    // Every host sample comes back exactly one engine block later.
    for (size_t i = 256; i < host.mOutput.size(); ++i)
        ASSERT_EQ(host.mOutput[i], host.Input(static_cast<int64_t>(i) - 256)) << "sample " << i;

    // The engine's MIDI output of each engine block reaches the host shifted by the piece start.
    std::vector<int32_t> stamps;
    // Only the second host block's packets are left, so four stamps and not seven. Its first 24
    // samples complete the engine block begun earlier, and later pieces start at 24, 280 and 536.
    // Each packet gets the start of the piece that completed its engine block added to its 7.
    for (const NorvaneMIDIPacket& packet : host.mMidiOut)
        stamps.push_back(packet.mTimestamp);
    EXPECT_THAT(stamps, ElementsAre(7, 7 + 24, 7 + 280, 7 + 536));
}

// The boundary case 200 + 56 = 256: the engine runs in the host block that brings the last missing
// sample, without waiting for one more, and the fill position returns to 0.
TEST(Rebufferizer, ExactRemainingRoomCompletesTheEngineBlock)
{
    ReblockingHost host(MakeInfo(3, 256));
    ASSERT_TRUE(host.RunBlock(200));
    EXPECT_TRUE(host.mSeen.empty());
    ASSERT_TRUE(host.RunBlock(56));
    EXPECT_EQ(host.mSeen.size(), 1u);
    EXPECT_EQ(host.mRebufferizer.GetFillPosition(), 0u);
}

TEST(Rebufferizer, PacketsAreRetimedIntoTheirEngineBlock)
{
    // After 200 gathered samples a host block of N = 100 is cut into [0, 56) completing engine
    // block 0 at fill 200, and [56, 100) starting engine block 1 at fill 0.
    struct Case
    {
        int32_t mTimestamp;
        int mEngineBlock; // -1: dropped
        int32_t mEngineTimestamp;
    };
    // Timestamp 55 becomes 200 + 55 = 255 and 56 opens the next engine block at 0. 99 becomes 99 -
    // 56 = 43, and 100 and 105 are first held to 99 and so land on 43 too.
    const std::vector<Case> cases = {
        {0, 0, 200},  {55, 0, 255}, {56, 1, 0}, {99, 1, 43},
        {105, 1, 43}, // at or past N: the engine-block position of the host block's last sample
        {100, 1, 43},  {-1, -1, 0},
    };
    ReblockingHost host(MakeInfo(3, 256));
    ASSERT_TRUE(host.RunBlock(200));
    std::vector<ParameterPacket> params;
    std::vector<NorvaneMIDIPacket> midi;
    for (size_t i = 0; i < cases.size(); ++i)
    {
        // Each case goes in once as a parameter and once as a note, with its index as identity, so
        // both kinds of packet have to follow the same rule.
        params.push_back(Param(static_cast<int32_t>(i), cases[i].mTimestamp));
        midi.push_back(Note(static_cast<uint8_t>(i), cases[i].mTimestamp));
    }
    ASSERT_TRUE(host.RunBlock(100, params, midi));
    // Engine block 1 has only 44 samples so far, and its packets are seen when it runs. This block
    // brings the missing 212 and carries no packets of its own.
    ASSERT_TRUE(host.RunBlock(256));
    ASSERT_EQ(host.mSeen.size(), 2u);

    // Filled in case order, so the comparison also demands that packets ending on the same
    // timestamp, here cases 3, 4 and 5, keep their order of arrival.
    std::vector<std::pair<int32_t, int32_t>> expected[2];
    std::vector<std::pair<int, int32_t>> expectedMidi[2];
    for (size_t i = 0; i < cases.size(); ++i)
    {
        if (cases[i].mEngineBlock < 0)
            continue;
        expected[cases[i].mEngineBlock].emplace_back(static_cast<int32_t>(i), cases[i].mEngineTimestamp);
        expectedMidi[cases[i].mEngineBlock].emplace_back(static_cast<int>(i), cases[i].mEngineTimestamp);
    }
    for (int block = 0; block < 2; ++block)
    {
        EXPECT_EQ(host.mSeen[static_cast<size_t>(block)].mParams, expected[block]) << "engine block " << block;
        EXPECT_EQ(host.mSeen[static_cast<size_t>(block)].mMidi, expectedMidi[block]) << "engine block " << block;
    }
}

TEST(Rebufferizer, TransportBelowVersionThreeAndWhenStopped)
{
    ReblockingHost stopped(MakeInfo(3, 64));
    stopped.mPlaying = 0;
    ASSERT_TRUE(stopped.RunBlock(100));
    ASSERT_EQ(stopped.mSeen.size(), 1u);
    // Prepare offered a position of 10, but a stopped transport reports 0 to the engine.
    EXPECT_EQ(stopped.mSeen[0].mPosition, 0.0f);
    EXPECT_EQ(stopped.mSeen[0].mPlaying, 0);

    // Version 2 carries no second transport record: position stays at the record's default.
    ReblockingHost older(MakeInfo(2, 64));
    ASSERT_TRUE(older.RunBlock(100));
    ASSERT_EQ(older.mSeen.size(), 1u);
    EXPECT_EQ(older.mSeen[0].mPosition, 0.0f);
}

// The line goes through the log's real-time path on the audio thread (no lock, no allocation, no
// write to the standard output there) and reaches the log when the ring is drained.
TEST(Rebufferizer, MismatchedChannelCountsSkipTheBlockWithOneLogLine)
{
    struct Case
    {
        int32_t mInputs;
        int32_t mOutputs;
        int32_t mFeedback;
        std::string mLine;
    };
    const std::vector<Case> cases = {
        {2, 2, 1, "Data input (2) bigger than rebufferizer init (1)"},
        {1, 3, 1, "Data output (3) bigger than rebufferizer init (2)"},
        {1, 2, 0, "Data feedback (0) not equal to rebufferizer init (1)"},
    };
    // The re-blocker is set up for one input, two outputs and one feedback stream, and each case
    // departs from that in a single count.
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.mLine);
        ReblockingHost host(MakeInfo(3, 64, 1, 2, 1));
        NorvaneProcessData block;
        host.Prepare(block, 100);
        block.mInputChannelCount = c.mInputs;
        block.mOutputChannelCount = c.mOutputs;
        block.mFeedbackStreamCount = c.mFeedback;
        // Three entries, so that the case announcing three outputs has a valid pointer for each;
        // the third repeats channel 1.
        float* extra[3] = {host.mOut[0].data(), host.mOut[1].data(), host.mOut[1].data()};
        block.mOutputs = extra;

        LogCapture log("process debug\n");
        std::ostringstream captured;
        // The swap affects the whole process. The old buffer is put back after the join and before
        // the checks, so their failure messages are not captured and std::cout never refers to a
        // destroyed stream.
        std::streambuf* saved = std::cout.rdbuf(captured.rdbuf());
        bool result = true;
        uint64_t allocations = 0;
        uint64_t locks = 0;
        // The probes live on the thread that runs Process, and their counts are copied out before
        // they go out of scope. The join makes those copies visible to the checks below.
        std::thread audio([&] {
            CLog::RealtimeScope realtime;
            TestAllocations::ThreadProbe allocationProbe;
            TestAllocations::ThreadLockProbe lockProbe;
            result = host.mRebufferizer.Process(&block, &ReblockingHost::EngineBlock, &host);
            allocations = allocationProbe.Count();
            locks = lockProbe.Count();
        });
        audio.join();
        std::cout.rdbuf(saved);
        CLog::GetInstance()->DrainRealtimeLines();

        EXPECT_FALSE(result);
        EXPECT_EQ(captured.str(), "");
        EXPECT_EQ(allocations, 0u);
        EXPECT_EQ(locks, 0u);
        EXPECT_THAT(log.mMessages, ElementsAre(c.mLine));
        EXPECT_TRUE(host.mSeen.empty());
        // A refused block has no effect: the outputs keep their -1 and none of its 100 samples
        // counts as gathered.
        EXPECT_EQ(host.mOut[0], std::vector<float>(100, -1.0f));
        EXPECT_EQ(host.mRebufferizer.GetFillPosition(), 0u);
    }
}

// What the audio thread touches of the re-blocker is in memory once processing is set up: host
// blocks of 512 samples carrying 4,000 parameter packets and 1,000 notes, on engine blocks of 256,
// take no page fault from the first block on (a page fault may wait for the system's memory
// lock). The host's own lists are written before the blocks are counted; a count taken while the
// system moved pages is taken again.
TEST(Rebufferizer, BlocksAfterTheSetUpTakeNoPageFault)
{
    for (const bool reset : {false, true})
    {
        SCOPED_TRACE(reset ? "set up, then reset" : "set up");
        // The measurement may be run again, so the lambda builds everything it needs and each
        // attempt starts from a new host. A failing ASSERT inside leaves only the lambda.
        const long faults = testsupport::PageFaultsWhileTheSystemMovesNothing([reset](long& outFaults) {
            // Starts at 64 and is set to 256 below, so the change to the longer block size falls
            // before the counting begins.
            ReblockingHost host(MakeInfo(3, 64, 1, 2, 1));
            host.mRecordSeen = false;
            std::vector<ParameterPacket> params;
            for (int32_t i = 0; i < 4000; ++i)
                params.push_back(Param(i % 50, i % 512));
            std::vector<NorvaneMIDIPacket> midi;
            for (int32_t i = 0; i < 1000; ++i)
                midi.push_back(Note(static_cast<uint8_t>(i % 128), i % 512));
            // Assigned directly because Prepare, unlike RunBlock, takes no packets and points the
            // record at these members.
            host.mParams = params;
            host.mMidi = midi;
            {
                // The code runs once first (its pages are the program's, not the re-blocker's).
                ReblockingHost warm(MakeInfo(3, 256, 1, 2, 1));
                warm.mRecordSeen = false;
                warm.RunBlock(512, params, midi);
            }
            NorvaneProcessData block;
            host.Prepare(block, 512);
            // The set-up: the engine's block size, and the manager's reset after it.
            ASSERT_TRUE(host.mRebufferizer.SetBlockSize(256));
            if (reset)
                host.mRebufferizer.Reset();

            // Counts the faults of the calling thread alone, so other threads cannot disturb the
            // result.
            rusage before{};
            ::getrusage(RUSAGE_THREAD, &before);
            for (int i = 0; i < 4; ++i)
            {
                // Process leaves its packet count here and Prepare is not called again, so the
                // count has to go back to 0 by hand before each block.
                block.mMidiOutputCount = 0;
                ASSERT_TRUE(host.mRebufferizer.Process(&block, &ReblockingHost::EngineBlock, &host));
            }
            rusage after{};
            ::getrusage(RUSAGE_THREAD, &after);
            // Minor faults, served without disk access, count as much as major ones.
            outFaults = (after.ru_minflt - before.ru_minflt) + (after.ru_majflt - before.ru_majflt);
        });
        EXPECT_EQ(faults, 0);
    }
}

TEST(Rebufferizer, UnusableEngineBlockSizesAreRefusedBeforeAnythingIsWritten)
{
    // Zero and both sides of the upper limit: 4,095 is accepted below and 4,096 is not. After a
    // refused Init the block size reads 0 and Process answers false.
    for (uint32_t size : {0u, 4096u, 5000u})
    {
        SCOPED_TRACE(size);
        ReblockingHost host(MakeInfo(3, size));
        EXPECT_EQ(host.mRebufferizer.GetBlockSize(), 0u);
        EXPECT_FALSE(host.RunBlock(100));
        EXPECT_EQ(host.mOutput, std::vector<float>(100, -1.0f));

        EXPECT_FALSE(host.mRebufferizer.SetBlockSize(0));
        EXPECT_FALSE(host.mRebufferizer.SetBlockSize(4096));
        // A usable size is enough to recover from the refused Init; no second Init is needed.
        EXPECT_TRUE(host.mRebufferizer.SetBlockSize(4095));
        // A refused size leaves the one in force untouched, which the next check reads back.
        EXPECT_FALSE(host.mRebufferizer.SetBlockSize(0));
        EXPECT_EQ(host.mRebufferizer.GetBlockSize(), 4095u);
        EXPECT_TRUE(host.RunBlock(4095));
        EXPECT_EQ(host.mSeen.size(), 1u);
    }
}

TEST(Rebufferizer, ResetSilencesTheAccumulatedOutputAndReleaseStopsProcessing)
{
    ReblockingHost host(MakeInfo(3, 64));
    ASSERT_TRUE(host.RunBlock(96)); // one engine block done, 32 gathered
    host.mRebufferizer.Reset();
    EXPECT_EQ(host.mRebufferizer.GetFillPosition(), 0u);
    // Fills exactly one engine block, so the host gets back the whole accumulated output. Without
    // the reset it would contain samples of the engine block already run.
    ASSERT_TRUE(host.RunBlock(64));
    EXPECT_EQ(std::vector<float>(host.mOutput.begin() + 96, host.mOutput.end()), std::vector<float>(64, 0.0f));

    // After a release Process answers false until Init is called again.
    host.mRebufferizer.Release();
    EXPECT_FALSE(host.RunBlock(64));
    EXPECT_TRUE(host.mRebufferizer.Init(MakeInfo(3, 64)));
    EXPECT_TRUE(host.RunBlock(64));
}

// A reset clears every sample an engine block ever wrote, also past a block size since made
// shorter: a longer block size afterwards starts from silence.
TEST(Rebufferizer, ResetSilencesWhatALongerEarlierEngineBlockWrote)
{
    ReblockingHost host(MakeInfo(3, 256));
    ASSERT_TRUE(host.RunBlock(256));
    ASSERT_TRUE(host.RunBlock(256)); // the first engine block's output, all non-zero
    // The delay maps output 511 to input 255, whose value is 256. This proves that the buffer
    // really holds sound before the reset.
    ASSERT_EQ(host.mOutput[511], 256.0f);
    // The order is the point: shrink, reset, grow. A reset that cleared just the current 64
    // samples would let values 65 to 256 come back in the last block.
    ASSERT_TRUE(host.mRebufferizer.SetBlockSize(64));
    host.mRebufferizer.Reset();
    ASSERT_TRUE(host.mRebufferizer.SetBlockSize(256));
    ASSERT_TRUE(host.RunBlock(256));
    EXPECT_EQ(std::vector<float>(host.mOutput.begin() + 512, host.mOutput.end()), std::vector<float>(256, 0.0f));
}

TEST(Rebufferizer, ProcessAllocatesNothing)
{
    ProcessorInfo info = MakeInfo(4, 256, 1, 2, 1);
    // The set-up declares two side-chain channels while the host record keeps its count of 0, so
    // Process also has to cope with side-chain channels that are not supplied.
    info.mSidechainChannels = 2;
    ReblockingHost host(info);
    host.mRecordSeen = false;
    // The second timestamp lies past the 1,000-sample block, so the path that holds late packets
    // back to the last sample is measured too.
    std::vector<ParameterPacket> params = {Param(1, 5), Param(2, 5000)};
    std::vector<NorvaneMIDIPacket> midi = {Note(60, 3)};
    NorvaneProcessData block;
    host.mParams = params;
    host.mMidi = midi;
    host.Prepare(block, 1000);

    // Starts after Prepare, so the host's own lists are not counted. Twenty blocks make 20,000
    // samples, which run 78 engine blocks and leave 32 gathered.
    TestAllocations::Probe probe;
    for (int i = 0; i < 20; ++i)
    {
        block.mMidiOutputCount = 0;
        ASSERT_TRUE(host.mRebufferizer.Process(&block, &ReblockingHost::EngineBlock, &host));
    }
    EXPECT_EQ(probe.Count(), 0u);
}

TEST(Rebufferizer, SideChainChannelsBeyondTheInfoAreNotCopied)
{
    ProcessorInfo info = MakeInfo(4, 64);
    info.mSidechainChannels = 1;
    Rebufferizer rebufferizer;
    rebufferizer.Init(info);

    // As long as one engine block, so a single Process call runs the engine once. Each list has
    // its own value, which shows which one the engine was given.
    std::vector<float> left(64, 1.0f), right(64, 2.0f), side0(64, 3.0f), side1(64, 4.0f);
    float* outputs[2] = {left.data(), right.data()};
    float* sidechain[2] = {side0.data(), side1.data()};
    // No inputs are set although the info declares one: a count below the declared one is
    // accepted.
    NorvaneProcessData host;
    host.mOutputs = outputs;
    host.mOutputChannelCount = 2;
    host.mSidechainInputs = sidechain;
    host.mSidechainChannelCount = 2;
    host.mSampleCount = 64;

    struct Seen
    {
        // A value the engine cannot report, so a call-back that never ran would fail the check.
        int32_t mCount = -1;
        float mFirst = 0.0f;
    } seen;
    // Captures nothing, so it converts to a plain function pointer; the result travels through the
    // user pointer instead.
    auto engine = [](NorvaneProcessData* ioBlock, void* inUser) {
        auto* result = static_cast<Seen*>(inUser);
        result->mCount = ioBlock->mSidechainChannelCount;
        result->mFirst = ioBlock->mSidechainInputs[0][0];
        return true;
    };
    ASSERT_TRUE(rebufferizer.Process(&host, engine, &seen));
    EXPECT_EQ(seen.mCount, 1);
    EXPECT_EQ(seen.mFirst, 3.0f);
}
