// Rendering the demo MIDI file through the engine manager, the slot mixer and the queue manager's
// rings, against calling the demo engine directly with the same events and the same number of
// samples. "manager_over_direct" is the ratio of the two times.

#include "FileTools.h"
#include "MidiFile.h"
#include "RenderSession.h"

#include "NorvaneProcessor/IProcessor.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

using namespace Norvane;
using namespace Norvane::Render;

constexpr float kSampleRate = 48000.0f;
constexpr int32_t kHostBlock = 512;
constexpr int32_t kSustainPedalId = 113; // the demo engine's "sustain_pedal"

const MidiFileContents& DemoMidi()
{
    static const MidiFileContents sMidi = ReadMidiFile(BRISQUEL_DEMO_MIDI);
    return sMidi;
}

// The session is opened once: the descriptor tables are process-wide.
RenderSession& Session()
{
    static std::unique_ptr<RenderSession> sSession = [] {
        RenderSettings settings;
        settings.mSampleRate = kSampleRate;
        settings.mBlockSize = kHostBlock;
        auto session = std::make_unique<RenderSession>(settings);
        session->Open(BRISQUEL_RENDER_RESOURCES);
        return session;
    }();
    return *sSession;
}

uint64_t RenderThroughManager()
{
    float sink = 0.0f;
    const RenderResult result = Session().Render(DemoMidi(), [&sink](const float* const* inChannels, size_t inFrames) {
        sink += inChannels[0][inFrames - 1];
    });
    benchmark::DoNotOptimize(sink);
    return result.mFrames;
}

class SilentHandler : public Processor::IProcessorHandler
{
public:
    void Log(const char*, int32_t) override {}
    void DumpData(const void*, size_t) override {}
};

// The demo engine called the way a minimal host would: engine blocks of its preferred size, its
// MIDI through ProcessMidiEvent and the pedal through SetParameter, no queues, no re-blocking.
class DirectEngine
{
public:
    DirectEngine()
    {
        const std::string path = std::string(BRISQUEL_RENDER_RESOURCES) + "/Engines/BrisquelDemoEngine.so";
        if (!mLibrary.LoadLib(path, false))
            throw std::runtime_error(mLibrary.mLastError);
        auto create = reinterpret_cast<Processor::GetProcessorFactoryFunction>(
            mLibrary.GetSymbol(Processor::kGetProcessorFactoryName));
        mFactory.reset(create ? create() : nullptr);
        mProcessor.reset(mFactory ? mFactory->CreateProcessor() : nullptr);
        mEngine = dynamic_cast<Processor::IProcessor_V2*>(mProcessor.get());
        if (!mEngine || !mEngine->Initialize(&mHandler))
            throw std::runtime_error("the demo engine did not start");
        float rate = kSampleRate;
        mBlockSize = mEngine->GetPreferredBlockSize(rate);
        mEngine->mInfo.mBlockSize = mBlockSize;
        mEngine->SetUpProcessing(&rate);
        mLeft.resize(mBlockSize);
        mRight.resize(mBlockSize);
        mFeedback[0].resize(mBlockSize);
        mFeedback[1].resize(mBlockSize);
    }
    ~DirectEngine()
    {
        if (mEngine)
            mEngine->Terminate();
        mProcessor.reset();
        mFactory.reset();
    }

    void Render(const MidiFileContents& inMidi, uint64_t inFrames)
    {
        float* outputs[2] = {mLeft.data(), mRight.data()};
        float* feedback[2] = {mFeedback[0].data(), mFeedback[1].data()};
        size_t next = 0;
        float sink = 0.0f;
        for (uint64_t position = 0; position < inFrames; position += mBlockSize)
        {
            mEngine->BeginParameters();
            while (next < inMidi.mEvents.size() &&
                   static_cast<uint64_t>(std::llround(inMidi.mEvents[next].mSeconds * kSampleRate)) <
                       position + mBlockSize)
            {
                const MidiFileEvent& event = inMidi.mEvents[next++];
                const uint64_t frame = static_cast<uint64_t>(std::llround(event.mSeconds * kSampleRate));
                const uint8_t kind = event.mStatus & 0xF0;
                if (kind == 0xB0 && event.mData1 == 64)
                    mEngine->SetParameter(kSustainPedalId, event.mData2 / 127.0f);
                else if (kind == 0x80 || kind == 0x90)
                {
                    NorvaneMIDIPacket packet;
                    packet.mStatus = kind == 0x90 && event.mData2 > 0 ? event.mStatus : (0x80 | (event.mStatus & 0x0F));
                    packet.mData1 = event.mData1;
                    packet.mData2 = event.mData2;
                    packet.mTimestamp = static_cast<int32_t>(frame > position ? frame - position : 0);
                    packet.mLength = 3;
                    mEngine->ProcessMidiEvent(&packet);
                }
            }
            mEngine->EndParameters();

            NorvaneProcessData data;
            data.mTransport.mSampleRate = kSampleRate;
            data.mTransportV3 = data.mTransport;
            data.mOutputs = outputs;
            data.mOutputChannelCount = 2;
            data.mSampleCount = static_cast<int32_t>(mBlockSize);
            data.mFeedbackStreams = feedback;
            data.mFeedbackStreamCount = 2;
            mEngine->ProcessV4(&data);
            ParameterPacket* list = nullptr;
            uint32_t count = 0;
            mEngine->GetOutputParameters(&list, &count);
            sink += mLeft[mBlockSize - 1];
        }
        benchmark::DoNotOptimize(sink);
    }

private:
    DynamicLibrary mLibrary;
    SilentHandler mHandler;
    std::unique_ptr<Processor::IProcessorFactory> mFactory;
    std::unique_ptr<Processor::IProcessor> mProcessor;
    Processor::IProcessor_V2* mEngine = nullptr;
    uint32_t mBlockSize = 0;
    std::vector<float> mLeft, mRight, mFeedback[2];
};

uint64_t FramesOfOneRender()
{
    static const uint64_t sFrames = RenderThroughManager();
    return sFrames;
}

void BM_RenderDemoThroughPlugInsManager(benchmark::State& state)
{
    for (auto _ : state)
        RenderThroughManager();
    state.counters["audio_seconds"] = static_cast<double>(FramesOfOneRender()) / kSampleRate;
}
BENCHMARK(BM_RenderDemoThroughPlugInsManager)->Unit(benchmark::kMillisecond);

void BM_RenderDemoDirect(benchmark::State& state)
{
    DirectEngine engine;
    const uint64_t frames = FramesOfOneRender();
    for (auto _ : state)
        engine.Render(DemoMidi(), frames);
    state.counters["audio_seconds"] = static_cast<double>(frames) / kSampleRate;
}
BENCHMARK(BM_RenderDemoDirect)->Unit(benchmark::kMillisecond);

// Both paths in each iteration; the iteration time is the manager's.
void BM_RenderDemoManagerOverDirect(benchmark::State& state)
{
    DirectEngine engine;
    const uint64_t frames = FramesOfOneRender();
    double managerSeconds = 0.0;
    double directSeconds = 0.0;
    for (auto _ : state)
    {
        const auto start = std::chrono::steady_clock::now();
        RenderThroughManager();
        const auto middle = std::chrono::steady_clock::now();
        engine.Render(DemoMidi(), frames);
        const auto end = std::chrono::steady_clock::now();
        managerSeconds += std::chrono::duration<double>(middle - start).count();
        directSeconds += std::chrono::duration<double>(end - middle).count();
        state.SetIterationTime(std::chrono::duration<double>(middle - start).count());
    }
    state.counters["manager_over_direct"] = directSeconds > 0.0 ? managerSeconds / directSeconds : 0.0;
}
BENCHMARK(BM_RenderDemoManagerOverDirect)->UseManualTime()->Unit(benchmark::kMillisecond);

} // namespace
