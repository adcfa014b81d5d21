// process() through the product's audio component as a host calls it (the bundle loaded, the edit
// controller connected, a process context with the transport playing) against the demo engine
// driven directly with the same work: the same notes and velocities, the same parameter values and
// the same cut into engine blocks. Host blocks of 32, 128 and 512 samples. In every iteration both
// sides process one host block, in alternating order, and only their process calls are timed: the
// host's lists and the engine's packet lists are filled before. The times are the thread's CPU
// time, so that a busy machine's preemptions count on neither side. "component_over_engine" is the
// ratio of the summed times.

#include "BenchReference.h"
#include "DirectDemoEngine.h"
#include "HostApplication.h"
#include "Module.h"
#include "PluginInstance.h"

#include "vst3/EventList.h"
#include "vst3/ParameterChanges.h"

#include "pluginterfaces/vst/ivstaudioprocessor.h"
#include "pluginterfaces/vst/ivstprocesscontext.h"

#include <benchmark/benchmark.h>

#include <ctime>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

BENCH_REFERENCE("the demo engine driven directly with the same work; goals: component_over_engine at most 1.03 at 32 samples and 1.01 at 512");

namespace {

using namespace Steinberg;

double ThreadSeconds()
{
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) + 1e-9 * static_cast<double>(now.tv_nsec);
}

constexpr double kSampleRate = 48000.0;
constexpr int32 kMaxBlock = 512;
// One automation point every 32 samples, cycling through the first four host parameters (volume,
// brightness, decay, release; engine ids 100 to 103); one note every 128 samples, released 64
// samples later.
constexpr int32 kPointSpacing = 32;
constexpr int32 kNoteSpacing = 128;
constexpr int32 kNoteLength = 64;
constexpr Vst::ParamID kAutomated[] = {0, 1, 2, 3};
constexpr int32_t kEngineIds[] = {100, 101, 102, 103};
constexpr float kVelocity = 0.8f;

// The events of the timeline, by absolute sample position.
struct TimelinePoint
{
    int64 mPosition;
    int mParam;
    double mValue;
};
struct TimelineNote
{
    int64 mPosition;
    int16 mPitch;
    bool mOn;
};

TimelinePoint PointAt(int64 inIndex)
{
    return {inIndex * kPointSpacing + inIndex % 4, static_cast<int>(inIndex % 4),
            0.3 + 0.02 * static_cast<double>((inIndex / 4 + inIndex) % 10)};
}
int16 PitchOf(int64 inNote)
{
    return static_cast<int16>(48 + (inNote * 7) % 36);
}

// The events of [inStart, inStart + inLength).
void EventsOf(int64 inStart, int32 inLength, std::vector<TimelinePoint>& outPoints, std::vector<TimelineNote>& outNotes)
{
    outPoints.clear();
    outNotes.clear();
    for (int64 index = inStart / kPointSpacing; index * kPointSpacing < inStart + inLength; ++index)
    {
        const TimelinePoint point = PointAt(index);
        if (point.mPosition >= inStart && point.mPosition < inStart + inLength)
            outPoints.push_back(point);
    }
    // Offs before ons at equal positions never happen: ons sit at 5 mod 128, offs at 69 mod 128.
    for (int64 note = inStart / kNoteSpacing - 1; note * kNoteSpacing < inStart + inLength; ++note)
    {
        if (note < 0)
            continue;
        const int64 on = note * kNoteSpacing + 5;
        const int64 off = on + kNoteLength;
        if (on >= inStart && on < inStart + inLength)
            outNotes.push_back({on, PitchOf(note), true});
        if (off >= inStart && off < inStart + inLength)
            outNotes.push_back({off, PitchOf(note), false});
    }
}

// The component made from the bundle with its controller, set up for processing.
class HostedComponent
{
public:
    explicit HostedComponent(int32 inBlock) : mBlock(inBlock)
    {
        std::string error;
        mModule = Norvane::TestHost::Module::Load(BRISQUEL_PRODUCT_BUNDLE, error);
        if (!mModule)
            throw std::runtime_error(error);
        mInstance = Norvane::TestHost::PluginInstance::Create(mModule, &mHost, nullptr, error);
        if (!mInstance || !mInstance->IsConnected())
            throw std::runtime_error("no connected instance: " + error);
        if (!mInstance->StartProcessing(kSampleRate, kMaxBlock))
            throw std::runtime_error("the component refused the set-up");

        mChannels[0] = mLeft.data();
        mChannels[1] = mRight.data();
        mOutput.numChannels = 2;
        mOutput.channelBuffers32 = mChannels;
        mContext.state = Vst::ProcessContext::kPlaying | Vst::ProcessContext::kTempoValid;
        mContext.sampleRate = kSampleRate;
        mContext.tempo = 120.0;
        mData.processMode = Vst::kRealtime;
        mData.symbolicSampleSize = Vst::kSample32;
        mData.numSamples = mBlock;
        mData.numOutputs = 1;
        mData.outputs = &mOutput;
        mData.inputParameterChanges = &mChanges;
        mData.outputParameterChanges = &mOutputChanges;
        mData.inputEvents = &mEvents;
        mData.processContext = &mContext;
    }

    // Fills the host's lists for the block at inStart (untimed).
    void Prepare(int64 inStart)
    {
        mChanges.Clear();
        mEvents.Clear();
        mOutputChanges.Clear();
        EventsOf(inStart, mBlock, mPoints, mNotes);
        for (const TimelinePoint& point : mPoints)
        {
            int32 index = 0;
            if (Vst::IParamValueQueue* queue = mChanges.addParameterData(kAutomated[point.mParam], index))
                queue->addPoint(static_cast<int32>(point.mPosition - inStart), point.mValue, index);
        }
        for (const TimelineNote& note : mNotes)
        {
            Vst::Event event{};
            event.sampleOffset = static_cast<int32>(note.mPosition - inStart);
            if (note.mOn)
            {
                event.type = Vst::Event::kNoteOnEvent;
                event.noteOn.pitch = note.mPitch;
                event.noteOn.velocity = kVelocity;
                event.noteOn.noteId = -1;
            }
            else
            {
                event.type = Vst::Event::kNoteOffEvent;
                event.noteOff.pitch = note.mPitch;
                event.noteOff.noteId = -1;
            }
            mEvents.addEvent(event);
        }
        mContext.projectTimeSamples = inStart;
    }

    float Process()
    {
        mInstance->GetProcessor()->process(mData);
        return mLeft[static_cast<size_t>(mBlock - 1)];
    }

private:
    int32 mBlock;
    // The SDK's host application counts no references: it lives as long as the instance.
    Norvane::TestHost::HostApplication mHost;
    std::shared_ptr<Norvane::TestHost::Module> mModule;
    std::unique_ptr<Norvane::TestHost::PluginInstance> mInstance;
    std::vector<float> mLeft = std::vector<float>(kMaxBlock);
    std::vector<float> mRight = std::vector<float>(kMaxBlock);
    float* mChannels[2] = {};
    Vst::AudioBusBuffers mOutput{};
    Vst::ProcessContext mContext{};
    Norvane::Vst3::ParameterChanges mChanges{32, 32};
    Norvane::Vst3::ParameterChanges mOutputChanges{64, 16};
    Norvane::Vst3::EventList mEvents{64};
    Vst::ProcessData mData{};
    std::vector<TimelinePoint> mPoints;
    std::vector<TimelineNote> mNotes;
};

// The demo engine with the same events, engine block by engine block: what the component's engine
// receives after its conversion (values as floats, velocities in seven bits).
class DirectEngine
{
public:
    explicit DirectEngine(int32 inBlock)
        : mBlock(inBlock),
          mEngine(std::string(BRISQUEL_PRODUCT_BUNDLE) + "/Contents/Resources/Engines/BrisquelDemoEngine.so",
                  static_cast<float>(kSampleRate))
    {
        mEngineBlock = static_cast<int32>(mEngine.GetBlockSize());
        if (mEngineBlock <= 0 || mBlock % mEngineBlock != 0)
            throw std::runtime_error("host blocks must hold whole engine blocks");
        mLists.resize(static_cast<size_t>(mBlock / mEngineBlock));
        for (EngineBlockLists& lists : mLists)
        {
            lists.mParams.reserve(64);
            lists.mMidi.reserve(64);
        }
    }

    // Fills the packet lists of the host block at inStart (untimed).
    void Prepare(int64 inStart)
    {
        for (size_t b = 0; b < mLists.size(); ++b)
        {
            EngineBlockLists& lists = mLists[b];
            const int64 start = inStart + static_cast<int64>(b) * mEngineBlock;
            EventsOf(start, mEngineBlock, mPoints, mNotes);
            lists.mParams.clear();
            lists.mMidi.clear();
            for (const TimelinePoint& point : mPoints)
            {
                ParameterPacket packet;
                packet.mParamId = kEngineIds[point.mParam];
                packet.mTimestamp = static_cast<int32_t>(point.mPosition - start);
                packet.mValue = static_cast<float>(point.mValue);
                lists.mParams.push_back(packet);
            }
            for (const TimelineNote& note : mNotes)
            {
                NorvaneMIDIPacket packet;
                packet.mStatus = note.mOn ? 0x90 : 0x80;
                packet.mData1 = static_cast<uint8_t>(note.mPitch);
                packet.mData2 = note.mOn ? static_cast<uint8_t>(kVelocity * 127.0f) : 0;
                packet.mTimestamp = static_cast<int32_t>(note.mPosition - start);
                packet.mLength = 3;
                lists.mMidi.push_back(packet);
            }
        }
    }

    float Process() { return mEngine.ProcessHostBlock(mLists); }

private:
    using EngineBlockLists = BenchTools::DirectDemoEngine::EngineBlockLists;

    int32 mBlock;
    int32 mEngineBlock = 0;
    BenchTools::DirectDemoEngine mEngine;
    std::vector<EngineBlockLists> mLists;
    std::vector<TimelinePoint> mPoints;
    std::vector<TimelineNote> mNotes;
};

void BM_ComponentOverEngine(benchmark::State& state)
{
    const auto block = static_cast<int32>(state.range(0));
    HostedComponent component(block);
    DirectEngine engine(block);
    double componentSeconds = 0.0;
    double engineSeconds = 0.0;
    float sink = 0.0f;
    int64 position = 0;
    bool componentFirst = true;
    for (auto _ : state)
    {
        component.Prepare(position);
        engine.Prepare(position);
        double times[2] = {};
        for (int side = 0; side < 2; ++side)
        {
            const bool isComponent = (side == 0) == componentFirst;
            const double start = ThreadSeconds();
            sink += isComponent ? component.Process() : engine.Process();
            times[isComponent ? 0 : 1] = ThreadSeconds() - start;
        }
        componentSeconds += times[0];
        engineSeconds += times[1];
        state.SetIterationTime(times[0]);
        position += block;
        componentFirst = !componentFirst;
    }
    benchmark::DoNotOptimize(sink);
    state.counters["component_over_engine"] = engineSeconds > 0.0 ? componentSeconds / engineSeconds : 0.0;
    state.counters["engine_us"] = state.iterations() > 0 ? 1e6 * engineSeconds / static_cast<double>(state.iterations()) : 0.0;
}
BENCHMARK(BM_ComponentOverEngine)->Arg(32)->Arg(128)->Arg(512)->UseManualTime()->Unit(benchmark::kMicrosecond);

} // namespace
