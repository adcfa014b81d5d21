/*
 * Drives one audio processor block by block and records what it produces. Start finds the
 * interface version, maps parameter names to ids and sizes the buffers, so it must succeed before
 * Param or Render is called. Scheduled events wait in one queue until RenderBlock reaches their
 * sample position; it then fills the inputs, hands over parameters and MIDI by the route the
 * version takes, and appends the results. The running sample position ties this together: events,
 * input signals and reported parameters are all placed by it.
 */
#include "EngineHost.h"

#include <algorithm>
#include <cstring>

namespace EngineTests {

using Norvane::Processor::IProcessor_V2;
using Norvane::Processor::ParamInfo;

// A null processor gives 0. The version a processor states about itself is read only once the cast
// has shown it to be an IProcessor_V2.
uint32_t InterfaceVersionOf(IProcessor* inProcessor)
{
    if (inProcessor == nullptr)
        return 0;
    auto* v2 = dynamic_cast<IProcessor_V2*>(inProcessor);
    return v2 == nullptr ? 1 : v2->GetInfo()->mInterfaceVersion;
}

// A failed step leaves mFactory null and its reason in mError, so IsLoaded is false.
EngineLibrary::EngineLibrary(const std::string& inPath)
{
    if (!mLibrary.LoadLib(inPath, false))
    {
        mError = "not loaded: " + mLibrary.mLastError;
        return;
    }
    auto entry = reinterpret_cast<Norvane::Processor::GetProcessorFactoryFunction>(
        mLibrary.GetSymbol(Norvane::Processor::kGetProcessorFactoryName));
    if (entry == nullptr)
    {
        mError = "no factory entry";
        return;
    }
    mFactory = entry();
    if (mFactory == nullptr)
        mError = "null factory";
}

EngineLibrary::~EngineLibrary()
{
    delete mFactory; // before the library goes
}

// The caller owns the result, which is null when loading failed. It must be destroyed before this
// EngineLibrary, because the processor's code, its destructor included, lives in the library.
std::unique_ptr<IProcessor> EngineLibrary::CreateProcessor() const
{
    return std::unique_ptr<IProcessor>(mFactory != nullptr ? mFactory->CreateProcessor() : nullptr);
}

EngineHost::EngineHost(IProcessor* inProcessor, float inSampleRate, int inHostBlock)
    : mProcessor(inProcessor), mSampleRate(inSampleRate), mHostBlock(inHostBlock)
{
}

bool EngineHost::Start()
{
    mVersion = InterfaceVersionOf(mProcessor);
    if (!mProcessor->Initialize(&mHandler))
        return false;
    const int32_t count = mProcessor->GetInfo()->mParameterNumber;
    for (int32_t i = 0; i < count; ++i)
    {
        int32_t id = -1;
        ParamInfo info;
        if (!mProcessor->GetParameterInfo(static_cast<uint32_t>(i), &id, &info))
            return false;
        // Names are the keys, so if two parameters share a name the later index replaces the
        // earlier one.
        mParamIds[info.mName] = id;
        mValueCounts[info.mName] = info.mValuesNb;
    }
    float rate = mSampleRate;
    if (!mProcessor->SetUpProcessing(&rate))
        return false;
    if (mVersion >= 2)
    {
        auto* v2 = dynamic_cast<IProcessor_V2*>(mProcessor);
        mEngineBlock = static_cast<int>(v2->GetPreferredBlockSize(mSampleRate));
        // Accepts 1 to 4095 samples. A block of zero would keep Render from ever advancing from
        // version 3 on, where this is the block length.
        if (mEngineBlock <= 0 || mEngineBlock >= 4096)
            return false;
        if (mVersion >= 4)
        {
            // The block size is changed in a full copy, but only the first
            // kProcessorInfoWrittenByHost bytes go back into mInfo; whatever follows them stays as
            // the processor set it.
            ProcessorInfo info = *mProcessor->GetInfo();
            info.mBlockSize = static_cast<uint32_t>(mEngineBlock);
            std::memcpy(&v2->mInfo, &info, Norvane::Processor::kProcessorInfoWrittenByHost);
        }
    }
    // The larger size serves whichever block length Render picks: a host block of 256 and an
    // engine block of 64 give room for 256.
    const size_t room = static_cast<size_t>(std::max(mHostBlock, mEngineBlock));
    for (auto& buffer : mOutBuffers)
        buffer.assign(room, 0.0f);
    for (auto& buffer : mInBuffers)
        buffer.assign(room, 0.0f);
    for (auto& buffer : mSideBuffers)
        buffer.assign(room, 0.0f);
    for (auto& buffer : mFeedbackBuffers)
        buffer.assign(room, 0.0f);
    // The tables hold raw pointers into the buffers, so the buffers must not be resized after this
    // point.
    for (int c = 0; c < 2; ++c)
    {
        mOutTable[c] = mOutBuffers[c].data();
        mSideTable[c] = mSideBuffers[c].data();
        mFeedbackTable[c] = mFeedbackBuffers[c].data();
    }
    for (int c = 0; c < 4; ++c)
        mInTable[c] = mInBuffers[c].data();
    mParamList.reserve(16384);
    mMidiList.reserve(1024);
    mMidiOutList.assign(256, NorvaneMIDIPacket());
    return true;
}

int32_t EngineHost::ParamId(const std::string& inName) const
{
    auto it = mParamIds.find(inName);
    return it == mParamIds.end() ? -1 : it->second;
}

void EngineHost::Midi(int64_t inAt, uint8_t inStatus, uint8_t inData1, uint8_t inData2)
{
    Event event{};
    event.mAt = inAt;
    event.mIsParam = false;
    event.mMidi.mStatus = inStatus;
    event.mMidi.mData1 = inData1;
    event.mMidi.mData2 = inData2;
    event.mMidi.mLength = 3;
    mEvents.push_back(event);
}

void EngineHost::NoteOn(int64_t inAt, int inNote, int inVelocity)
{
    Midi(inAt, 0x90, static_cast<uint8_t>(inNote), static_cast<uint8_t>(inVelocity));
}

void EngineHost::NoteOff(int64_t inAt, int inNote)
{
    Midi(inAt, 0x80, static_cast<uint8_t>(inNote), 0);
}

// The name is resolved now, not when the event is due: an unknown name, or a call before Start,
// queues the event with id -1.
void EngineHost::Param(int64_t inAt, const std::string& inName, float inValue)
{
    Event event{};
    event.mAt = inAt;
    event.mIsParam = true;
    event.mParam.mParamId = ParamId(inName);
    event.mParam.mValue = inValue;
    mEvents.push_back(event);
}

// Channels without a signal, and positions past a signal's end, read as silence, so a short signal
// needs no padding.
void EngineHost::FillInputs(int inCount)
{
    for (int c = 0; c < 4; ++c)
        for (int i = 0; i < inCount; ++i)
        {
            const size_t at = static_cast<size_t>(mPosition + i);
            mInBuffers[c][i] = at < mInputSignals[c].size() ? mInputSignals[c][at] : 0.0f;
        }
    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < inCount; ++i)
        {
            const size_t at = static_cast<size_t>(mPosition + i);
            mSideBuffers[c][i] = at < mSidechainSignals[c].size() ? mSidechainSignals[c][at] : 0.0f;
        }
}

void EngineHost::CollectOutputs(const NorvaneProcessData& inData, int inCount)
{
    mLeft.insert(mLeft.end(), mOutBuffers[0].begin(), mOutBuffers[0].begin() + inCount);
    mRight.insert(mRight.end(), mOutBuffers[1].begin(), mOutBuffers[1].begin() + inCount);
    for (int s = 0; s < 2; ++s)
    {
        if (s < inData.mFeedbackStreamCount)
            mFeedback[s].insert(mFeedback[s].end(), mFeedbackBuffers[s].begin(), mFeedbackBuffers[s].begin() + inCount);
    }
}

// Must run before mPosition advances, since each packet is stamped with the first sample of its
// block.
void EngineHost::TakeOutputParams(const ParameterPacket* inList, uint32_t inCount)
{
    for (uint32_t i = 0; inList != nullptr && i < inCount; ++i)
        mOutputParams.push_back({mPosition, inList[i].mParamId, inList[i].mValue});
}

bool EngineHost::RenderBlock(int inCount)
{
    FillInputs(inCount);
    std::fill(mOutBuffers[0].begin(), mOutBuffers[0].end(), 0.0f);
    std::fill(mOutBuffers[1].begin(), mOutBuffers[1].end(), 0.0f);

    // The events that fall in this block (or were scheduled before it), in scheduling order.
    mParamList.clear();
    mMidiList.clear();
    std::vector<Event> later;
    for (const Event& event : mEvents)
    {
        // With mPosition 512 and 256 samples, an event at 767 belongs here with timestamp 255,
        // while one at 768 waits for the next block. An event at 500 is already late and gets
        // timestamp 0.
        if (event.mAt >= mPosition + inCount)
        {
            later.push_back(event);
            continue;
        }
        const int32_t timestamp = static_cast<int32_t>(std::max<int64_t>(event.mAt - mPosition, 0));
        if (event.mIsParam)
        {
            ParameterPacket packet = event.mParam;
            packet.mTimestamp = timestamp;
            mParamList.push_back(packet);
        }
        else
        {
            NorvaneMIDIPacket packet = event.mMidi;
            packet.mTimestamp = timestamp;
            mMidiList.push_back(packet);
        }
    }
    mEvents.swap(later);

    const ProcessorInfo& info = *mProcessor->GetInfo();
    int inputs = 0;
    // The count is the highest channel with a signal plus one: a signal on channel 2 alone gives
    // 3, with channels 0 and 1 silent.
    for (int c = 0; c < 4; ++c)
        if (!mInputSignals[c].empty())
            inputs = c + 1;
    int sidechain = 0;
    for (int c = 0; c < 2; ++c)
        if (!mSidechainSignals[c].empty())
            sidechain = c + 1;

    NorvaneProcessData data;
    data.mOutputs = mOutTable;
    data.mOutputChannelCount = 2;
    data.mInputs = inputs > 0 ? mInTable : nullptr;
    data.mInputChannelCount = inputs;
    data.mSampleCount = inCount;
    data.mTransport.mSampleRate = mSampleRate;
    data.mTransportV3.mSampleRate = mSampleRate;
    data.mMidiOutputs = mMidiOutList.data();
    data.mFeedbackStreams = mFeedbackTable;
    // Capped at 2 because mFeedbackTable has two entries.
    data.mFeedbackStreamCount = mVersion >= 2 ? static_cast<int32_t>(std::min<uint32_t>(info.mFeedbackStreams, 2)) : 0;
    if (mVersion >= 4)
    {
        data.mSidechainInputs = mSideTable;
        data.mSidechainChannelCount = sidechain;
    }

    bool result = false;
    if (mVersion < 3)
    {
        data.mParamInputs = mParamList.data();
        data.mParamInputCount = static_cast<int32_t>(mParamList.size());
        data.mMidiInputs = mMidiList.data();
        data.mMidiInputCount = static_cast<int32_t>(mMidiList.size());
        // Counting encloses just the processor's own call; TakeOutputParams comes after it because
        // growing mOutputParams may allocate.
        StartCountingAllocations();
        result = mProcessor->Process(&data);
        mAllocationsInProcess += StopCountingAllocations();
        // A negative count is raised to 0 first, as the unsigned conversion would turn -1 into
        // 4294967295.
        TakeOutputParams(data.mParamOutputs, static_cast<uint32_t>(std::max(data.mParamOutputCount, 0)));
    }
    else
    {
        auto* v2 = dynamic_cast<IProcessor_V2*>(mProcessor);
        StartCountingAllocations();
        // All parameters of the block go in before its MIDI, whatever order they were scheduled
        // in. SetParameter takes no timestamp, so a change due mid-block applies to the block as a
        // whole.
        mProcessor->BeginParameters();
        for (const ParameterPacket& packet : mParamList)
            mProcessor->SetParameter(packet.mParamId, packet.mValue);
        mProcessor->EndParameters();
        for (const NorvaneMIDIPacket& packet : mMidiList)
            mProcessor->ProcessMidiEvent(&packet);
        result = mVersion == 3 ? v2->ProcessV3(&data) : v2->ProcessV4(&data);
        ParameterPacket* list = nullptr;
        uint32_t count = 0;
        const bool hasOutputs = mProcessor->GetOutputParameters(&list, &count);
        mAllocationsInProcess += StopCountingAllocations();
        if (hasOutputs)
            TakeOutputParams(list, count);
    }
    CollectOutputs(data, inCount);
    mPosition += inCount;
    return result;
}

bool EngineHost::Render(int64_t inSamples)
{
    bool result = true;
    const int block = mVersion >= 3 ? mEngineBlock : mHostBlock;
    for (int64_t done = 0; done < inSamples;)
    {
        // From version 3 on the engine gets only whole blocks, so the total can overshoot: 100
        // samples with a block of 64 render 128. Earlier versions get a shorter last block
        // instead.
        const int count = mVersion >= 3 ? block : static_cast<int>(std::min<int64_t>(block, inSamples - done));
        // RenderBlock stands first so that it still runs after a failure; one failed block makes
        // the final result false without stopping the rendering.
        result = RenderBlock(count) && result;
        done += count;
    }
    return result;
}

} // namespace EngineTests
