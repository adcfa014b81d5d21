// Rendering the demo MIDI file through the engine manager, the slot mixer and the queue manager's
// rings, against calling the demo engine directly with the same events and the same number of
// samples. Only the process calls are timed on both sides: the session's own loop (building the
// host's lists, its peak and silence scan) and the filling of the direct side's lists are not.
// "manager_over_direct" is the ratio of the two times.

#include "BenchReference.h"
#include "DirectDemoEngine.h"
#include "MidiFile.h"
#include "RenderSession.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <algorithm>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

BENCH_REFERENCE("the demo engine called directly with the same events and samples (BM_RenderDemoDirect)");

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

// One render; answers the time spent in the slot mixer's process calls (the session's own work
// around them, building the host's lists, its peak and silence scan, is not counted).
double RenderThroughManager()
{
    float sink = 0.0f;
    const RenderResult result = Session().Render(DemoMidi(), [&sink](const float* const* inChannels, size_t inFrames) {
        sink += inChannels[0][inFrames - 1];
    });
    benchmark::DoNotOptimize(sink);
    return result.mProcessSeconds;
}

uint64_t FramesOfOneRender()
{
    static const uint64_t sFrames = [] {
        const RenderResult result = Session().Render(DemoMidi(), [](const float* const*, size_t) {});
        return result.mFrames;
    }();
    return sFrames;
}

// The demo engine called directly with the file's events, engine block by engine block: the pedal
// through SetParameter, the notes through ProcessMidiEvent with the velocity the session's note
// events carry once converted to seven bits. The lists are filled once, before any timing.
class DirectEngine
{
public:
    DirectEngine(const MidiFileContents& inMidi, uint64_t inFrames)
        : mEngine(std::string(BRISQUEL_RENDER_RESOURCES) + "/Engines/BrisquelDemoEngine.so", kSampleRate)
    {
        const uint32_t blockSize = mEngine.GetBlockSize();
        size_t next = 0;
        for (uint64_t position = 0; position < inFrames; position += blockSize)
        {
            EngineBlockLists lists;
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
                    pedal.mValue = static_cast<float>(event.mData2 / 127.0);
                    lists.mParams.push_back(pedal);
                }
                else if (kind == 0x80 || kind == 0x90)
                {
                    const bool on = kind == 0x90 && event.mData2 > 0;
                    NorvaneMIDIPacket packet;
                    packet.mStatus = on ? event.mStatus : (0x80 | (event.mStatus & 0x0F));
                    packet.mData1 = event.mData1;
                    packet.mData2 = on || kind == 0x80 ? SevenBits(event.mData2 / 127.0f) : 0;
                    packet.mTimestamp = static_cast<int32_t>(frame > position ? frame - position : 0);
                    packet.mLength = 3;
                    lists.mMidi.push_back(packet);
                }
            }
            mLists.push_back(std::move(lists));
        }
    }

    // Answers the time spent in the engine's calls.
    double Render()
    {
        const auto start = std::chrono::steady_clock::now();
        float sink = 0.0f;
        const size_t blocksPerHostBlock = std::max<size_t>(1, kHostBlock / mEngine.GetBlockSize());
        for (size_t b = 0; b < mLists.size(); ++b)
        {
            const EngineBlockLists& lists = mLists[b];
            sink += mEngine.ProcessEngineBlock(lists.mParams.data(), static_cast<uint32_t>(lists.mParams.size()),
                                               lists.mMidi.data(), static_cast<uint32_t>(lists.mMidi.size()));
            if ((b + 1) % blocksPerHostBlock == 0)
                mEngine.CollectOutputs();
        }
        benchmark::DoNotOptimize(sink);
        return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    }

private:
    // The seven bits a host's note velocity becomes.
    static uint8_t SevenBits(float inValue)
    {
        const float scaled = inValue * 127.0f;
        if (!(scaled > 0.0f))
            return 0;
        return scaled >= 127.0f ? 127 : static_cast<uint8_t>(scaled);
    }

    using EngineBlockLists = BenchTools::DirectDemoEngine::EngineBlockLists;

    BenchTools::DirectDemoEngine mEngine;
    std::vector<EngineBlockLists> mLists;
};

void BM_RenderDemoThroughPlugInsManager(benchmark::State& state)
{
    for (auto _ : state)
        state.SetIterationTime(RenderThroughManager());
    state.counters["audio_seconds"] = static_cast<double>(FramesOfOneRender()) / kSampleRate;
}
BENCHMARK(BM_RenderDemoThroughPlugInsManager)->UseManualTime()->Unit(benchmark::kMillisecond);

void BM_RenderDemoDirect(benchmark::State& state)
{
    const uint64_t frames = FramesOfOneRender();
    DirectEngine engine(DemoMidi(), frames);
    for (auto _ : state)
        state.SetIterationTime(engine.Render());
    state.counters["audio_seconds"] = static_cast<double>(frames) / kSampleRate;
}
BENCHMARK(BM_RenderDemoDirect)->UseManualTime()->Unit(benchmark::kMillisecond);

// Both paths in each iteration, in alternating order; the iteration time is the manager's.
void BM_RenderDemoManagerOverDirect(benchmark::State& state)
{
    const uint64_t frames = FramesOfOneRender();
    DirectEngine engine(DemoMidi(), frames);
    double managerSeconds = 0.0;
    double directSeconds = 0.0;
    bool managerFirst = true;
    for (auto _ : state)
    {
        double manager = 0.0;
        if (managerFirst)
        {
            manager = RenderThroughManager();
            directSeconds += engine.Render();
        }
        else
        {
            directSeconds += engine.Render();
            manager = RenderThroughManager();
        }
        managerSeconds += manager;
        managerFirst = !managerFirst;
        state.SetIterationTime(manager);
    }
    state.counters["manager_over_direct"] = directSeconds > 0.0 ? managerSeconds / directSeconds : 0.0;
}
BENCHMARK(BM_RenderDemoManagerOverDirect)->UseManualTime()->Unit(benchmark::kMillisecond);

} // namespace
