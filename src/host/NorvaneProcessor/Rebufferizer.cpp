/*
 * Gathers host audio and packets in staging buffers until one engine block is full, then hands
 * that block to a call-back. mFillPosition ties the steps together: it is where the next piece is
 * written in the input staging, where it is read in the output staging, and the offset added to
 * packet timestamps. Process copies a piece in, copies the same span of earlier engine output to
 * the host, and only then runs the engine, which writes to that output staging. Init must have
 * succeeded before Process accepts a block; SetBlockSize and Reset restart the gathering at
 * position 0.
 */
#include "NorvaneProcessor/Rebufferizer.h"

#include "CLog.h"

#include <algorithm>
#include <cstring>

namespace Norvane::WrapperLib {

namespace {

// A null source stands for a silent channel. The zeros have to be written, since the staging still
// holds samples of an earlier engine block.
void CopyOrSilence(float* outDestination, const float* inSource, uint32_t inCount)
{
    if (inSource)
        std::memcpy(outDestination, inSource, inCount * sizeof(float));
    else
        std::fill(outDestination, outDestination + inCount, 0.0f);
}

// Where a packet stamped inTimestamp of a host block of inHostLength samples lands in the engine
// block, for the piece [inStart, inStart + inLength) written at fill position inFill; -1 when it
// belongs to no engine block in this piece. Packets stamped at or past the host block's end go
// with its last sample.
int32_t RetimePacket(int32_t inTimestamp, int32_t inStart, int32_t inLength, int32_t inFill, int32_t inHostLength)
{
    // With the piece [64, 100) written at fill position 0, a packet stamped 70 lands at 6; at fill
    // position 10 it would land at 16.
    if (inStart <= inTimestamp && inTimestamp < inStart + inLength)
        return inTimestamp - inStart + inFill;
    // Only the piece that reaches the host block's end takes late packets, so they are delivered
    // once. For a host block of 100 samples and the piece [64, 100) at fill position 0, a stamp of
    // 100 or more gives 100 - 64 + 0 - 1 = 35, the piece's last sample.
    if (inTimestamp >= inHostLength && inStart + inLength == inHostLength)
        return inHostLength - inStart + inFill - 1;
    // Negative stamps end here for every piece, so such packets are dropped.
    return -1;
}

} // namespace

Rebufferizer::Rebufferizer() = default;

Rebufferizer::~Rebufferizer() = default;

bool Rebufferizer::Init(const ProcessorInfo& inInfo)
{
    // Stays false until the end, so that Process refuses to run if an allocation below throws.
    mReady = false;
    mInfo = inInfo;
    // 0 marks an unusable size; Process tests for it before its loop.
    mBlockSize = (inInfo.mBlockSize >= 1 && inInfo.mBlockSize <= kMaxBlockSize) ? inInfo.mBlockSize : 0;
    mInfo.mBlockSize = mBlockSize;
    mFillPosition = 0;
    ClearTransport();
    mEngineBlock = NorvaneProcessData();

    mWrittenLength = mBlockSize;
    auto makeBuffers = [](std::vector<ZeroPageArray<float>>& outBuffers, std::vector<float*>& outTable,
                          uint32_t inCount) {
        // The new buffers are built aside and swapped in, so a throwing allocation leaves the
        // member's old buffers whole. After the swap the local vector frees the old ones.
        std::vector<ZeroPageArray<float>> buffers(inCount);
        for (auto& buffer : buffers)
            buffer.Allocate(kBufferSize);
        outBuffers.swap(buffers);
        // The engine takes channels as an array of pointers; the table must be rebuilt whenever
        // the buffers are, or it would point at freed memory.
        outTable.assign(inCount, nullptr);
        for (uint32_t i = 0; i < inCount; ++i)
            outTable[i] = outBuffers[i].data();
    };
    makeBuffers(mInputBuffers, mInputTable, mInfo.mInputChannels);
    makeBuffers(mSidechainBuffers, mSidechainTable, mInfo.mSidechainChannels);
    makeBuffers(mOutputBuffers, mOutputTable, mInfo.mOutputChannels);
    makeBuffers(mFeedbackBuffers, mFeedbackTable, mInfo.mFeedbackStreams);
    // Entries are written before the engine reads them: zero bytes serve as their start.
    mParamList.Allocate(kListSize);
    mMidiList.Allocate(kListSize);
    mMessageList.Allocate(kListSize);

    mEngineBlock.mInputs = mInputTable.data();
    mEngineBlock.mSidechainInputs = mSidechainTable.data();
    mEngineBlock.mOutputs = mOutputTable.data();
    mEngineBlock.mFeedbackStreams = mFeedbackTable.data();
    mEngineBlock.mParamInputs = mParamList.data();
    mEngineBlock.mMidiInputs = mMidiList.data();
    mEngineBlock.mMessageInputs = mMessageList.data();
    mReady = true;
    return true;
}

bool Rebufferizer::SetBlockSize(uint32_t inBlockSize)
{
    if (inBlockSize == 0 || inBlockSize > kMaxBlockSize)
        return false;
    mBlockSize = inBlockSize;
    mInfo.mBlockSize = inBlockSize;
    // Grows but never shrinks here: after a change from 512 to 64, Reset must still clear all 512
    // samples that may have been written.
    mWrittenLength = std::max(mWrittenLength, inBlockSize);
    mFillPosition = 0;
    ClearTransport();
    // Packets gathered for the abandoned engine block would land at wrong positions.
    mEngineBlock.mParamInputCount = 0;
    mEngineBlock.mMidiInputCount = 0;
    Prefault(true);
    return true;
}

void Rebufferizer::Reset()
{
    // Only output and feedback are cleared, because Process hands them to the host before the
    // engine has written them again. Input staging is overwritten for each channel in use before
    // the call-back sees it.
    for (auto& buffer : mOutputBuffers)
        std::fill(buffer.data(), buffer.data() + mWrittenLength, 0.0f);
    for (auto& buffer : mFeedbackBuffers)
        std::fill(buffer.data(), buffer.data() + mWrittenLength, 0.0f);
    mFillPosition = 0;
    ClearTransport();
    mEngineBlock.mParamInputCount = 0;
    mEngineBlock.mMidiInputCount = 0;
    Prefault(false);
}

void Rebufferizer::Prefault(bool inSetUp)
{
    // A generic lambda, because the audio buffers and the two packet lists have different element
    // types.
    auto bringIn = [inSetUp](auto& ioArray, size_t inCount) {
        if (inSetUp)
            ioArray.PopulateWritable(inCount);
        else
            ioArray.Prefault(inCount);
    };
    for (auto* buffers : {&mInputBuffers, &mSidechainBuffers, &mOutputBuffers, &mFeedbackBuffers})
        for (auto& buffer : *buffers)
            bringIn(buffer, mBlockSize);
    bringIn(mParamList, kPrefaultedParamPackets);
    bringIn(mMidiList, kPrefaultedMidiPackets);
}

void Rebufferizer::Release()
{
    mReady = false;
    mParamList.Free();
    mMidiList.Free();
    mMessageList.Free();
    // Assigning a new vector gives the table's memory back, which clear() would not do.
    mInputTable = std::vector<float*>();
    mSidechainTable = std::vector<float*>();
    mOutputTable = std::vector<float*>();
    mFeedbackTable = std::vector<float*>();
    // Drops the record's pointers to the lists and tables just freed.
    mEngineBlock = NorvaneProcessData();
}

void Rebufferizer::ClearTransport()
{
    mBlockTempo = 0.0f;
    mBlockPosition = 0.0f;
    mBlockPlaying = 0;
}

// Runs once per piece and scans the host's whole list each time; RetimePacket picks the packets of
// this piece. It must run before mFillPosition advances, as the new timestamps are counted from
// it.
void Rebufferizer::AppendParameterPackets(const NorvaneProcessData& inHost, int32_t inStart, int32_t inLength,
                                          int32_t inHostLength)
{
    if (!inHost.mParamInputs)
        return;
    for (int32_t i = 0; i < inHost.mParamInputCount; ++i)
    {
        const ParameterPacket& packet = inHost.mParamInputs[i];
        const int32_t timestamp =
            RetimePacket(packet.mTimestamp, inStart, inLength, static_cast<int32_t>(mFillPosition), inHostLength);
        // A full list drops further packets instead of writing past its end or allocating on the
        // audio thread.
        if (timestamp < 0 || mEngineBlock.mParamInputCount >= static_cast<int32_t>(kListSize))
            continue;
        ParameterPacket& appended = mParamList[static_cast<size_t>(mEngineBlock.mParamInputCount++)];
        // The copy is restamped, not the host's packet, which later pieces of the same host block
        // still compare by its original timestamp.
        appended = packet;
        appended.mTimestamp = timestamp;
    }
}

// Works like AppendParameterPackets, with its own list and count.
void Rebufferizer::AppendMidiPackets(const NorvaneProcessData& inHost, int32_t inStart, int32_t inLength,
                                     int32_t inHostLength)
{
    if (!inHost.mMidiInputs)
        return;
    for (int32_t i = 0; i < inHost.mMidiInputCount; ++i)
    {
        const NorvaneMIDIPacket& packet = inHost.mMidiInputs[i];
        const int32_t timestamp =
            RetimePacket(packet.mTimestamp, inStart, inLength, static_cast<int32_t>(mFillPosition), inHostLength);
        if (timestamp < 0 || mEngineBlock.mMidiInputCount >= static_cast<int32_t>(kListSize))
            continue;
        NorvaneMIDIPacket& appended = mMidiList[static_cast<size_t>(mEngineBlock.mMidiInputCount++)];
        appended = packet;
        appended.mTimestamp = timestamp;
    }
}

bool Rebufferizer::Process(NorvaneProcessData* ioHostBlock, EngineBlockCallback inCallback, void* inUserData)
{
    if (!ioHostBlock || !mReady)
        return false;
    NorvaneProcessData& host = *ioHostBlock;

    // A host may offer fewer inputs or outputs than the info names, but not more, since each
    // channel needs a staging buffer. Feedback streams must match exactly.
    if (host.mInputChannelCount > static_cast<int64_t>(mInfo.mInputChannels))
    {
        NLOG("process", ::kLogError, "Data input (", host.mInputChannelCount, ") bigger than rebufferizer init (",
             mInfo.mInputChannels, ")");
        return false;
    }
    if (host.mOutputChannelCount > static_cast<int64_t>(mInfo.mOutputChannels))
    {
        NLOG("process", ::kLogError, "Data output (", host.mOutputChannelCount, ") bigger than rebufferizer init (",
             mInfo.mOutputChannels, ")");
        return false;
    }
    if (host.mFeedbackStreamCount != static_cast<int64_t>(mInfo.mFeedbackStreams))
    {
        NLOG("process", ::kLogError, "Data feedback (", host.mFeedbackStreamCount,
             ") not equal to rebufferizer init (", mInfo.mFeedbackStreams, ")");
        return false;
    }
    // No engine block size was accepted: the cutting loop could not advance.
    if (mBlockSize == 0 || mBlockSize > kMaxBlockSize || !inCallback)
        return false;

    const uint32_t version = mInfo.mInterfaceVersion;
    NorvaneProcessData& block = mEngineBlock;

    block.mTransport = host.mTransport;
    if (version >= 3)
    {
        block.mTransportV3 = host.mTransportV3;
        block.mMusicalPosition = host.mMusicalPosition;
    }
    const bool hasInputs = host.mInputs != nullptr && host.mInputChannelCount > 0;
    const int32_t inputCount = hasInputs ? host.mInputChannelCount : 0;
    const int32_t outputCount = std::max(host.mOutputChannelCount, 0);
    // The staging holds the info's side-chain channels; a host offering more gives only those.
    int32_t sidechainCount = 0;
    if (version >= 4 && host.mSidechainInputs != nullptr && host.mSidechainChannelCount > 0)
        sidechainCount = static_cast<int32_t>(
            std::min<int64_t>(host.mSidechainChannelCount, static_cast<int64_t>(mInfo.mSidechainChannels)));
    block.mInputChannelCount = inputCount;
    block.mOutputChannelCount = outputCount;
    block.mFeedbackStreamCount = host.mFeedbackStreamCount;
    block.mSidechainChannelCount = sidechainCount;
    block.mSampleCount = static_cast<int32_t>(mBlockSize);
    // Null tells the engine that there is no input, rather than showing it stale staging.
    block.mInputs = hasInputs ? mInputTable.data() : nullptr;

    float tempo = host.mTransport.mTempo;
    uint8_t playing = host.mTransport.mIsPlaying;
    float beatsPerSample = 0.0f;
    float startPosition = 0.0f;
    if (version >= 3)
    {
        tempo = host.mTransportV3.mTempo;
        playing = host.mTransportV3.mIsPlaying;
        startPosition = host.mMusicalPosition;
        const float sampleRate = host.mTransportV3.mSampleRate;
        // The factor is 1/60, turning beats per minute into beats per second. At tempo 120 and
        // 48000 samples per second this gives about 0.0000417 beats per sample; a sample rate of 0
        // gives 0 instead of a division by zero.
        beatsPerSample = sampleRate > 0.0f ? 0.016666668f / sampleRate * tempo : 0.0f;
    }

    const int32_t hostLength = host.mSampleCount;
    // An empty host block succeeds without reaching the engine or moving the fill position.
    if (hostLength <= 0)
        return true;

    int32_t start = 0;
    int32_t remaining = hostLength;
    // Each pass takes what fits in the current engine block. With an engine block of 64, a host
    // block of 100 is cut into 64 and 36; the next one starts at fill position 36 and is cut into
    // 28, 64 and 8, leaving 8 gathered.
    while (remaining > 0)
    {
        // Transport is taken at the engine block's first sample and kept if the block is completed
        // in a later Process call. From version 3 on, a block that starts at host sample 64 while
        // playing gets the host position plus 64 * beatsPerSample; when stopped the position is 0.
        if (mFillPosition == 0)
        {
            mBlockTempo = tempo;
            mBlockPlaying = playing;
            mBlockPosition = playing ? startPosition + static_cast<float>(start) * beatsPerSample : 0.0f;
        }
        // At least 1, because the fill position returns to 0 as soon as a block is full; so the
        // loop always advances.
        const int32_t room = static_cast<int32_t>(mBlockSize - mFillPosition);
        const int32_t length = remaining < room ? remaining : room;
        const uint32_t count = static_cast<uint32_t>(length);

        for (int32_t c = 0; c < inputCount; ++c)
        {
            const float* source = host.mInputs[c];
            CopyOrSilence(mInputBuffers[static_cast<size_t>(c)].data() + mFillPosition, source ? source + start : nullptr,
                          count);
        }
        for (int32_t c = 0; c < sidechainCount; ++c)
        {
            const float* source = host.mSidechainInputs[c];
            CopyOrSilence(mSidechainBuffers[static_cast<size_t>(c)].data() + mFillPosition,
                          source ? source + start : nullptr, count);
        }

        AppendParameterPackets(host, start, length, hostLength);
        AppendMidiPackets(host, start, length, hostLength);

        // Must come before the call-back: this span still holds what the engine produced for the
        // previous block, and that is the one-block delay.
        if (host.mOutputs)
        {
            for (int32_t c = 0; c < outputCount; ++c)
            {
                if (float* destination = host.mOutputs[c])
                    std::memcpy(destination + start, mOutputBuffers[static_cast<size_t>(c)].data() + mFillPosition,
                                count * sizeof(float));
            }
        }
        if (host.mFeedbackStreams)
        {
            for (int32_t s = 0; s < host.mFeedbackStreamCount; ++s)
            {
                if (float* destination = host.mFeedbackStreams[s])
                    std::memcpy(destination + start,
                                mFeedbackBuffers[static_cast<size_t>(s)].data() + mFillPosition,
                                count * sizeof(float));
            }
        }

        // The engine runs only when this piece completes the block; otherwise the samples wait for
        // the next call.
        if (length == room)
        {
            block.mOutputs = mOutputTable.data();
            block.mFeedbackStreams = mFeedbackTable.data();
            block.mParamInputs = mParamList.data();
            block.mMidiInputs = mMidiList.data();
            block.mMessageInputs = mMessageList.data();
            block.mMessageInputCount = 0;
            block.mSampleCount = static_cast<int32_t>(mBlockSize);
            // Replaces the tempo and play state copied from the current host block with those
            // taken at the engine block's first sample.
            block.mTransport.mTempo = mBlockTempo;
            block.mTransport.mIsPlaying = mBlockPlaying;
            if (version >= 3)
            {
                block.mTransportV3.mTempo = mBlockTempo;
                block.mTransportV3.mIsPlaying = mBlockPlaying;
                block.mMusicalPosition = mBlockPosition;
            }
            // What the engine reports of this engine block only.
            block.mMidiOutputCount = 0;

            inCallback(&block, inUserData);

            // The engine has consumed these packets; without the reset they would be delivered
            // again with the next block.
            block.mParamInputCount = 0;
            block.mMidiInputCount = 0;
            if (host.mMidiOutputs && block.mMidiOutputs)
            {
                // Appends after what the host's list already counts, so several engine blocks
                // within one host block add up. Events past the list's capacity are dropped.
                int32_t hostCount = std::max(host.mMidiOutputCount, 0);
                for (int32_t i = 0; i < block.mMidiOutputCount && hostCount < kHostMidiOutputSize; ++i)
                {
                    NorvaneMIDIPacket packet = block.mMidiOutputs[i];
                    packet.mTimestamp += start;
                    host.mMidiOutputs[hostCount++] = packet;
                }
                host.mMidiOutputCount = hostCount;
            }
            mFillPosition = 0;
        }
        else
        {
            mFillPosition += count;
        }
        start += length;
        remaining -= length;
    }
    return true;
}

} // namespace Norvane::WrapperLib
