/*
 * Drives one synth from a host, splitting a block of audio into runs at the sample offsets of its
 * timed changes. Process reads the parameter and MIDI lists out of the host's block, while
 * ProcessV3 and ProcessV4 play what SetParameter and ProcessMidiEvent delivered beforehand. Both
 * routes take over the body sample from the loader, render, then close the block with its measured
 * time, from which the output parameters follow. They refuse to render before Initialize and after
 * Terminate. SetUpProcessing sets the sample rate and empties the MIDI queue.
 */
#include "DemoProcessor.h"

#include "Denormals.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstring>
#include <new>
#include <string>

#include <sys/mman.h>

namespace Norvane::DemoEngine {

namespace {

// Brings an event's offset into the block, so that a late one still takes effect in it: with 64
// samples, 64 or more becomes 63 and a negative offset becomes 0. The inner maximum keeps the
// bounds in order for an empty block, as std::clamp requires.
int ClampTimestamp(int32_t inTimestamp, int inSampleCount)
{
    return std::clamp<int>(inTimestamp, 0, std::max(inSampleCount - 1, 0));
}

// The steady clock does not jump when the system time is set, so the load figure derived from it
// cannot turn negative.
double SecondsSince(std::chrono::steady_clock::time_point inStart)
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - inStart).count();
}

// The mapping and its release must use the same length, hence one constant for both.
constexpr size_t kPendingMidiBytes = sizeof(NorvaneMIDIPacket) * kMaxPendingMidi;
static_assert(std::is_trivially_copyable_v<NorvaneMIDIPacket> && std::is_trivially_destructible_v<NorvaneMIDIPacket>,
              "packets are copied into pages that start as zero bytes");

// Zeroed pages, untouched until written. The first kPreparedPendingMidi packets are written here
// (set-up), so that the audio thread finds them in memory.
NorvaneMIDIPacket* MapPendingMidi()
{
    void* pages = ::mmap(nullptr, kPendingMidiBytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    // mmap reports failure with MAP_FAILED, which is not null, so a null test would miss it. The
    // exception leaves the processor's constructor.
    if (pages == MAP_FAILED)
        throw std::bad_alloc();
    auto* packets = static_cast<NorvaneMIDIPacket*>(pages);
    // One request instead of a fault per page; the writes below bring them in where it fails.
    PopulateWritablePages(packets, sizeof(NorvaneMIDIPacket) * kPreparedPendingMidi);
    // The loop touches the first 256 places even where the request above did nothing; the places
    // behind them stay unwritten until an event needs them.
    for (int i = 0; i < kPreparedPendingMidi; ++i)
        new (packets + i) NorvaneMIDIPacket();
    return packets;
}

} // namespace

// Returns the mapping as a whole. No packet destructor runs first, which the assertion on the
// packet type permits.
void DemoProcessor::PendingMidiPages::operator()(NorvaneMIDIPacket* inPackets) const
{
    if (inPackets != nullptr)
        ::munmap(inPackets, kPendingMidiBytes);
}

// The synth is built before the queue is mapped, so a failed mapping releases it through its own
// pointer.
DemoProcessor::DemoProcessor()
    : mSynth(std::make_unique<DemoSynth>(static_cast<int>(kFeedbackStreams), static_cast<int>(kLatency))),
      mPendingMidi(MapPendingMidi())
{
    mOwnInfo.mParameterNumber = kParamCount + 1; // and the body sample
    mOwnInfo.mOutputChannels = kOutputChannels;
    mOwnInfo.mInputChannels = kInputChannels;
    mOwnInfo.mFeedbackStreams = kFeedbackStreams;
    mOwnInfo.mBlockSize = GetPreferredBlockSize(44100.0f);
    mOwnInfo.mInterfaceVersion = kInterfaceVersion;
    mOwnInfo.mSidechainChannels = kSidechainChannels;
    mOwnInfo.mHasMidiOutput = false;
#if BRISQUEL_DEMO_INTERFACE_VERSION >= 2
    // From version 2 on GetInfo hands out the base class's copy, so it has to be filled here with
    // the same values.
    this->mInfo = mOwnInfo;
#endif
}

const ProcessorInfo* DemoProcessor::GetInfo()
{
#if BRISQUEL_DEMO_INTERFACE_VERSION >= 2
    // From version 4 the host writes its settled block size in here.
    return &this->mInfo;
#else
    return &mOwnInfo;
#endif
}

void DemoProcessor::LogToHost(const char* inText, int32_t inType)
{
    if (mHandler != nullptr)
        mHandler->Log(inText, inType);
}

// Starts from silence with an empty queue. Block calls return false until this has run.
bool DemoProcessor::Initialize(Processor::IProcessorHandler* inHandler)
{
    mHandler = inHandler;
    mSynth->Reset();
    mPendingMidiCount = 0;
    mInitialized = true;
    return true;
}

bool DemoProcessor::Terminate()
{
    // Cleared before the loader stops, so that a block call after this point is refused.
    mInitialized = false;
    mBodyLoader.Stop();
    mSynth->Reset();
    mPendingMidiCount = 0;
    return true;
}

bool DemoProcessor::SetUpProcessing(float* inSampleRate)
{
    if (inSampleRate == nullptr)
        return false;
    const float rate = *inSampleRate;
    // Written as a negated range so that NaN, which fails both comparisons, is refused as well.
    if (!(rate >= 8000.0f && rate <= 384000.0f))
    {
        LogToHost(BRISQUEL_DEMO_ENGINE_NAME ": sample rate not supported", Processor::IProcessorHandler::kLogError);
        return false;
    }
    try
    {
        // The synth sizes its reverb before it changes anything else, so when memory runs out it
        // keeps its former rate.
        mSynth->SetSampleRate(rate);
    }
    catch (const std::bad_alloc&)
    {
        LogToHost(BRISQUEL_DEMO_ENGINE_NAME ": no memory for the sample rate", Processor::IProcessorHandler::kLogError);
        return false;
    }
    // Events still queued were timed for a block at the former rate.
    mPendingMidiCount = 0;
    return true;
}

bool DemoProcessor::SetState(const void* /*inData*/, uint32_t* ioSize)
{
    // The engine keeps no state of its own: its parameters are restored by the host.
    return ioSize != nullptr;
}

// Reports a state of zero bytes; SetState in turn accepts whatever data it is given.
bool DemoProcessor::GetState(void* /*outData*/, uint32_t* ioSize)
{
    if (ioSize == nullptr)
        return false;
    *ioSize = 0;
    return true;
}

bool DemoProcessor::GetParameter(int32_t inParamId, float* outValue)
{
    return mSynth->GetParameter(inParamId, outValue);
}

// The synth stores the value here and applies it before its next MIDI event or rendered segment.
bool DemoProcessor::SetParameter(int32_t inParamId, float inValue)
{
    return mSynth->SetParameter(inParamId, inValue);
}

// The body sample: the path of the file in effect once read (empty while none is), with a
// terminating zero when there is room.
bool DemoProcessor::GetParameterData(int32_t inParamId, void* outData, uint32_t* ioSize)
{
    if (inParamId != kParamBodySample || ioSize == nullptr || (outData == nullptr && *ioSize > 0))
        return false;
    const std::string path = mBodyLoader.GetLoadedPath();
    // A path of 10 bytes with room for 8 gives its first 8 bytes, no terminating zero, a size of 8
    // and false. With room for 10 it is complete but unterminated, and with 11 the zero fits too.
    const uint32_t count = static_cast<uint32_t>(std::min<size_t>(path.size(), *ioSize));
    if (count > 0)
        std::memcpy(outData, path.data(), count);
    if (count < *ioSize)
        static_cast<char*>(outData)[count] = '\0';
    *ioSize = count;
    return count == path.size();
}

// The body sample's path: the file is read on the loader's thread and takes effect at the start
// of a later block.
bool DemoProcessor::SetParameterData(int32_t inParamId, const void* inData, uint32_t* ioSize)
{
    if (inParamId != kParamBodySample || ioSize == nullptr)
        return false;
    return mBodyLoader.Request(inData, *ioSize);
}

bool DemoProcessor::GetParameterInfo(uint32_t inIndex, int32_t* outParamId, Processor::ParamInfo* outInfo)
{
    // An index equal to kParamCount is let through: it is the body sample, which follows the float
    // parameters and has no row in kParamSpecs.
    if (inIndex > static_cast<uint32_t>(kParamCount) || outParamId == nullptr || outInfo == nullptr)
        return false;
    if (inIndex == static_cast<uint32_t>(kParamCount))
    {
        *outInfo = Processor::ParamInfo();
        // The copy stops one byte short of the buffer, because strncpy writes no terminating zero
        // when the name fills the space it is given.
        std::strncpy(outInfo->mName, kBodySampleName, sizeof(outInfo->mName) - 1);
        outInfo->mType = Processor::ParamInfo::kType_Data;
        *outParamId = kParamBodySample;
        return true;
    }
    const ParamSpec& spec = kParamSpecs[inIndex];
    *outInfo = Processor::ParamInfo();
    std::strncpy(outInfo->mName, spec.mName, sizeof(outInfo->mName) - 1);
    outInfo->mMinValue = 0.0f;
    outInfo->mMaxValue = 1.0f;
    outInfo->mValuesNb = spec.mValuesNb;
    outInfo->mDefaultValue = spec.mDefault;
    outInfo->mType = Processor::ParamInfo::kType_Float;
    *outParamId = spec.mId;
    return true;
}

bool DemoProcessor::HasUsableOutputs(const NorvaneProcessData* inData)
{
    // A count of zero passes: such a block renders nothing but still applies its events.
    return inData != nullptr && inData->mSampleCount >= 0 && inData->mOutputs != nullptr &&
           inData->mOutputChannelCount > 0;
}

// Copies pointers and counts, not audio, so the result must not outlive the host's block data.
// Negative counts become 0; null tables are passed on, and the synth skips them.
DemoSynth::Block DemoProcessor::MakeBlock(const NorvaneProcessData* inData, bool inWithSidechain) const
{
    DemoSynth::Block block;
    block.mOutputs = inData->mOutputs;
    block.mOutputCount = inData->mOutputChannelCount;
    block.mInputs = inData->mInputs;
    block.mInputCount = std::max(inData->mInputChannelCount, 0);
    if (inWithSidechain && kSidechainChannels > 0)
    {
        block.mSidechain = inData->mSidechainInputs;
        block.mSidechainCount = std::clamp<int>(inData->mSidechainChannelCount, 0, kSidechainChannels);
    }
    block.mFeedback = inData->mFeedbackStreams;
    block.mFeedbackCount = std::max(inData->mFeedbackStreamCount, 0);
    return block;
}

bool DemoProcessor::Process(NorvaneProcessData* ioData)
{
    return ProcessHostBlock(ioData);
}

// A whole host block: the engine reads the block's parameter and MIDI lists itself and applies
// every change at its sample offset.
bool DemoProcessor::ProcessHostBlock(NorvaneProcessData* ioData)
{
    if (!mInitialized || !HasUsableOutputs(ioData))
        return false;
    ScopedFlushDenormals flushDenormals;
    const auto start = std::chrono::steady_clock::now();
    // Taken once, ahead of the first run, so that the resonance stays the same for the whole
    // block.
    mSynth->SetBodyImpulse(mBodyLoader.Acquire());
    mSynth->SetBodyLoading(mBodyLoader.GetProgress());

    const int sampleCount = ioData->mSampleCount;
    const DemoSynth::Block block = MakeBlock(ioData, kInterfaceVersion >= 4);
    const ParameterPacket* params = ioData->mParamInputs;
    const int paramCount = params != nullptr ? std::max(ioData->mParamInputCount, 0) : 0;
    const NorvaneMIDIPacket* midi = ioData->mMidiInputs;
    const int midiCount = midi != nullptr ? std::max(ioData->mMidiInputCount, 0) : 0;

    int p = 0;
    int m = 0;
    int position = 0;
    // With 64 samples, a pedal change at 10 and a note at 40, the runs are 0 to 10, 10 to 40 and
    // 40 to 64. What is due at the position is applied first, so the next event lies beyond it and
    // the position moves forward on each pass. The lists are expected in time order: an event
    // listed behind a later one is applied at that later offset.
    for (;;)
    {
        // Parameters first, so that a note and the pedal change at the same offset meet in order.
        while (p < paramCount && ClampTimestamp(params[p].mTimestamp, sampleCount) <= position)
        {
            mSynth->SetParameter(params[p].mParamId, params[p].mValue);
            ++p;
        }
        while (m < midiCount && ClampTimestamp(midi[m].mTimestamp, sampleCount) <= position)
            mSynth->HandleMidi(midi[m++]);
        // Tested after the events, so that an empty block still delivers its own before the loop
        // ends.
        if (position >= sampleCount)
            break;
        int next = sampleCount;
        if (p < paramCount)
            next = std::min(next, ClampTimestamp(params[p].mTimestamp, sampleCount));
        if (m < midiCount)
            next = std::min(next, ClampTimestamp(midi[m].mTimestamp, sampleCount));
        mSynth->Render(block, position, next);
        position = next;
    }

    mSynth->FinishBlock(sampleCount, SecondsSince(start));
    // The list lives in this object and the next collection writes over it, so the host has to
    // read it before then.
    ioData->mParamOutputCount = mSynth->CollectOutputParameters(mOutputParams, kParamCount);
    ioData->mParamOutputs = mOutputParams;
    return true;
}

// One engine block: its parameters came through SetParameter and its MIDI through
// ProcessMidiEvent, with timestamps inside this block.
bool DemoProcessor::ProcessEngineBlock(NorvaneProcessData* ioData, bool inWithSidechain)
{
    if (!mInitialized || !HasUsableOutputs(ioData))
    {
        // Events of a refused block are dropped, since their offsets have no meaning in the next
        // one.
        mPendingMidiCount = 0;
        return false;
    }
    ScopedFlushDenormals flushDenormals;
    const auto start = std::chrono::steady_clock::now();
    mSynth->SetBodyImpulse(mBodyLoader.Acquire());
    mSynth->SetBodyLoading(mBodyLoader.GetProgress());

    const int sampleCount = ioData->mSampleCount;
    const DemoSynth::Block block = MakeBlock(ioData, inWithSidechain);
    int m = 0;
    int position = 0;
    for (;;)
    {
        // Events play in the order they were queued. Parameters need no walk here, because the
        // synth picks up stored values as it renders.
        while (m < mPendingMidiCount && ClampTimestamp(mPendingMidi.get()[m].mTimestamp, sampleCount) <= position)
            mSynth->HandleMidi(mPendingMidi.get()[m++]);
        if (position >= sampleCount)
            break;
        const int next =
            m < mPendingMidiCount ? ClampTimestamp(mPendingMidi.get()[m].mTimestamp, sampleCount) : sampleCount;
        mSynth->Render(block, position, next);
        position = next;
    }
    // Nothing is left over at this point: clamping placed each queued event inside this block.
    mPendingMidiCount = 0;
    mSynth->FinishBlock(sampleCount, SecondsSince(start));
    return true;
}

bool DemoProcessor::ProcessMidiEvent(const NorvaneMIDIPacket* inPacket)
{
    // A full queue refuses the new event and keeps those already waiting. The count is a plain
    // integer shared with the block calls, so the two must not overlap.
    if (inPacket == nullptr || mPendingMidiCount >= kMaxPendingMidi)
        return false;
    mPendingMidi.get()[mPendingMidiCount++] = *inPacket;
    return true;
}

// Begin and end have nothing to bracket: values are stored one by one, not as a group.
bool DemoProcessor::BeginParameters()
{
    return true;
}

bool DemoProcessor::EndParameters()
{
    return true;
}

// Collecting marks values as reported, so a second call with no change in between succeeds with a
// count of 0. The buffer is the one ProcessHostBlock also hands out.
bool DemoProcessor::GetOutputParameters(ParameterPacket** outList, uint32_t* outCount)
{
    if (outList == nullptr || outCount == nullptr)
        return false;
    *outList = mOutputParams;
    *outCount = static_cast<uint32_t>(mSynth->CollectOutputParameters(mOutputParams, kParamCount));
    return true;
}

bool DemoProcessor::GetOutputMessages(MessagePacket** /*outList*/, uint32_t* /*outCount*/)
{
    return false; // no data parameters, no messages
}

bool DemoProcessor::GetOutputMidiEvents(NorvaneMIDIPacket** /*outList*/, uint32_t* /*outCount*/)
{
    return false; // no MIDI output
}

uint32_t DemoProcessor::GetPreferredBlockSize(float inSampleRate)
{
    // About 0.7 ms whatever the rate.
    return inSampleRate <= 50000.0f ? 32 : inSampleRate <= 100000.0f ? 64 : 128;
}

bool DemoProcessor::ProcessV3(NorvaneProcessData* ioData)
{
    // The version is a compile-time constant, so a build for version 1 or 2 refuses the call
    // whatever the data.
    if (kInterfaceVersion < 3)
        return false;
    return ProcessEngineBlock(ioData, false);
}

bool DemoProcessor::ProcessV4(NorvaneProcessData* ioData)
{
    if (kInterfaceVersion < 4)
        return false;
    // Passing true lets the side-chain channels through, which ProcessV3 leaves out.
    return ProcessEngineBlock(ioData, true);
}

uint32_t DemoProcessor::GetLatency()
{
    return kLatency;
}

} // namespace Norvane::DemoEngine
