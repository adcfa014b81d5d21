// Rendering the demo MIDI file through the engine manager, the slot mixer and the queue manager's
// rings, against calling the demo engine directly with the same events and the same number of
// samples. "manager_over_direct" is the ratio of the two times.

#include "DirectDemoEngine.h"
#include "MidiFile.h"
#include "RenderSession.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <memory>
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

// The demo engine called directly with the file's events: the pedal through SetParameter, the
// notes through ProcessMidiEvent.
class DirectEngine
{
public:
    DirectEngine() : mEngine(std::string(BRISQUEL_RENDER_RESOURCES) + "/Engines/BrisquelDemoEngine.so", kSampleRate) {}

    void Render(const MidiFileContents& inMidi, uint64_t inFrames)
    {
        const uint32_t blockSize = mEngine.GetBlockSize();
        size_t next = 0;
        float sink = 0.0f;
        for (uint64_t position = 0; position < inFrames; position += blockSize)
        {
            mParams.clear();
            mMidi.clear();
            while (next < inMidi.mEvents.size() &&
                   static_cast<uint64_t>(std::llround(inMidi.mEvents[next].mSeconds * kSampleRate)) <
                       position + blockSize)
            {
                const MidiFileEvent& event = inMidi.mEvents[next++];
                const uint64_t frame = static_cast<uint64_t>(std::llround(event.mSeconds * kSampleRate));
                const uint8_t kind = event.mStatus & 0xF0;
                if (kind == 0xB0 && event.mData1 == 64)
                {
                    ParameterPacket pedal;
                    pedal.mParamId = kSustainPedalId;
                    pedal.mValue = event.mData2 / 127.0f;
                    mParams.push_back(pedal);
                }
                else if (kind == 0x80 || kind == 0x90)
                {
                    NorvaneMIDIPacket packet;
                    packet.mStatus = kind == 0x90 && event.mData2 > 0 ? event.mStatus : (0x80 | (event.mStatus & 0x0F));
                    packet.mData1 = event.mData1;
                    packet.mData2 = event.mData2;
                    packet.mTimestamp = static_cast<int32_t>(frame > position ? frame - position : 0);
                    packet.mLength = 3;
                    mMidi.push_back(packet);
                }
            }
            sink += mEngine.RunBlock(mParams.data(), static_cast<uint32_t>(mParams.size()), mMidi.data(),
                                     static_cast<uint32_t>(mMidi.size()));
        }
        benchmark::DoNotOptimize(sink);
    }

private:
    BenchTools::DirectDemoEngine mEngine;
    std::vector<ParameterPacket> mParams;
    std::vector<NorvaneMIDIPacket> mMidi;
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
