// One host block through the product's audio component, as a host calls it: the bundle loaded,
// its component made by the factory and called through IAudioProcessor::process with 16
// automation points and 8 note events per 512-sample block; against the demo engine called directly
// with the same values and notes. Both sides fill their lists before the timed region. "component_over_engine" is the ratio of the two times.

#include "BenchReference.h"
#include "DirectDemoEngine.h"
#include "HostApplication.h"
#include "Module.h"

#include "vst3/EventList.h"
#include "vst3/ParameterChanges.h"

#include "pluginterfaces/vst/ivstaudioprocessor.h"
#include "pluginterfaces/vst/ivstcomponent.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

// Compares the cost of a 512-sample block sent through the hosted component with the cost of the
// same block handed straight to the engine. A block number is the sole input: shared formulas turn
// it into offsets, values and pitches, so both wrapper classes build matching work without
// exchanging data. Each wrapper is used in two steps, Prepare to fill its lists and then Process
// to render them. Two benchmarks time one side each, and the third runs both in the same iteration
// to form the ratio.
BENCH_REFERENCE("the demo engine called directly with the same values and notes (BM_DemoEngineDirect)");

namespace {

using namespace Steinberg;

constexpr double kSampleRate = 48000.0;
constexpr int32 kBlock = 512;
// Sixteen points over four parameters give each parameter four points per block.
constexpr int kNbPoints = 16;
constexpr int kNbNotePairs = 4;
constexpr float kVelocity = 0.8f;
// The first four host parameters (volume, brightness, decay, release) and their engine ids.
constexpr Vst::ParamID kAutomated[] = {0, 1, 2, 3};
// Runs parallel to kAutomated: both are indexed by point % 4, so point 6 moves host parameter 2
// and engine parameter 102. Change the two arrays together.
constexpr int32_t kEngineIds[] = {100, 101, 102, 103};

// The point p of block b: its parameter, offset and value.
int32 PointOffset(int inPoint)
{
    // The spacing is 512 / 16 = 32 samples, plus 0 to 3 so that points do not all sit on multiples
    // of 32. Point 5 lands at 5 * 32 + 1 = 161 and the last, point 15, at 483, still inside the
    // block. Offsets rise with the point number.
    return inPoint * (kBlock / kNbPoints) + inPoint % 4;
}
double PointValue(int inBlock, int inPoint)
{
    // Steps through ten values from 0.30 to 0.48, inside the normalised 0 to 1 range. Adding the
    // block number shifts the pattern, so a given point changes value from one block to the next:
    // point 15 is 0.40 in block 0 and 0.42 in block 1.
    return 0.3 + 0.02 * ((inBlock + inPoint) % 10);
}
int16 NotePitch(int inBlock, int inNote)
{
    // Keeps pitches between 48 and 83. Block 5, note 1 gives 35 + 5 = 40, which wraps to 4 and so
    // to pitch 52.
    return static_cast<int16>(48 + (inBlock * 7 + inNote * 5) % 36);
}

// The product's component made from its bundle and set up for processing.
class HostedComponent
{
public:
    HostedComponent()
    {
        std::string error;
        mModule = Norvane::TestHost::Module::Load(BRISQUEL_PRODUCT_BUNDLE, error);
        if (!mModule)
            throw std::runtime_error(error);
        TUID cid;
        if (!mModule->FindClass(kVstAudioEffectClass, cid))
            throw std::runtime_error("no audio component class");
        mComponent = mModule->CreateInstance<Vst::IComponent>(cid);
        if (!mComponent || mComponent->initialize(mHost) != kResultOk)
            throw std::runtime_error("the component did not initialise");
        // queryInterface hands over a reference of its own, and mProcessor is a raw pointer, so
        // the destructor has to release it.
        mComponent->queryInterface(Vst::IAudioProcessor::iid, reinterpret_cast<void**>(&mProcessor));
        Vst::ProcessSetup setup{Vst::kRealtime, Vst::kSample32, kBlock, kSampleRate};
        // VST 3 wants setupProcessing while the component is inactive, hence before setActive and
        // setProcessing.
        if (!mProcessor || mProcessor->setupProcessing(setup) != kResultOk)
            throw std::runtime_error("the component refused the set-up");
        mComponent->setActive(true);
        mProcessor->setProcessing(true);

        // mData and mOutput hold pointers into this object and its sample vectors. The vectors
        // must not be resized, nor the object copied or moved, or process would use stale
        // addresses.
        mChannels[0] = mLeft.data();
        mChannels[1] = mRight.data();
        mOutput.numChannels = 2;
        mOutput.channelBuffers32 = mChannels;
        mData.processMode = Vst::kRealtime;
        mData.symbolicSampleSize = Vst::kSample32;
        mData.numSamples = kBlock;
        mData.numOutputs = 1;
        mData.outputs = &mOutput;
        mData.inputParameterChanges = &mChanges;
        mData.inputEvents = &mEvents;
    }
    ~HostedComponent()
    {
        // Undoes the set-up in reverse: processing stops before deactivation, and terminate comes
        // last. The component reference is then dropped while mModule still holds the module.
        if (mProcessor)
        {
            mProcessor->setProcessing(false);
            mProcessor->release();
        }
        if (mComponent)
        {
            mComponent->setActive(false);
            mComponent->terminate();
        }
        mComponent = nullptr;
    }

    // Fills the lists of block b (untimed).
    void Prepare(int inBlock)
    {
        // Without clearing, the events of earlier blocks would be played again and the work would
        // grow with each iteration.
        mChanges.Clear();
        mEvents.Clear();
        for (int point = 0; point < kNbPoints; ++point)
        {
            int32 index = 0;
            // Points of one parameter share a queue, so the 16 points end up in four queues.
            // Parameter 1 gets offsets 33, 161, 289 and 417, in the rising order a queue needs.
            if (Vst::IParamValueQueue* queue = mChanges.addParameterData(kAutomated[point % 4], index))
                queue->addPoint(PointOffset(point), PointValue(inBlock, point), index);
        }
        for (int note = 0; note < kNbNotePairs; ++note)
        {
            Vst::Event on{};
            on.type = Vst::Event::kNoteOnEvent;
            on.sampleOffset = note * 128;
            on.noteOn.pitch = NotePitch(inBlock, note);
            on.noteOn.velocity = kVelocity;
            // In VST 3 a noteId of -1 means that no id is given, so notes are matched by pitch and
            // channel.
            on.noteOn.noteId = -1;
            mEvents.addEvent(on);
            Vst::Event off{};
            off.type = Vst::Event::kNoteOffEvent;
            off.sampleOffset = note * 128 + 64;
            off.noteOff.pitch = NotePitch(inBlock + 3, note);
            off.noteOff.noteId = -1;
            mEvents.addEvent(off);
        }
    }

    float Process()
    {
        mProcessor->process(mData);
        return mLeft[kBlock - 1];
    }

private:
    IPtr<Norvane::TestHost::HostApplication> mHost = owned(new Norvane::TestHost::HostApplication);
    std::shared_ptr<Norvane::TestHost::Module> mModule;
    IPtr<Vst::IComponent> mComponent;
    Vst::IAudioProcessor* mProcessor = nullptr;
    std::vector<float> mLeft = std::vector<float>(kBlock);
    std::vector<float> mRight = std::vector<float>(kBlock);
    float* mChannels[2] = {};
    Vst::AudioBusBuffers mOutput{};
    Norvane::Vst3::ParameterChanges mChanges{32, 16};
    Norvane::Vst3::EventList mEvents{32};
    Vst::ProcessData mData{};
};

// The same values and notes handed to the engine directly, engine block by engine block.
class DirectBlock
{
public:
    DirectBlock()
        : mEngine(std::string(BRISQUEL_PRODUCT_BUNDLE) + "/Contents/Resources/Engines/BrisquelDemoEngine.so",
                  static_cast<float>(kSampleRate))
    {
    }

    // Fills the packet lists of block b, engine block by engine block (untimed): the values as
    // floats and the velocity in seven bits, as the component hands them on.
    void Prepare(int inBlock)
    {
        const int32_t engineBlock = static_cast<int32_t>(mEngine.GetBlockSize());
        // Rounds up so that a partial last engine block still gets a list: a size of 64 gives 8
        // lists, a size of 100 gives 6. The engine's block size must be positive.
        mLists.resize(static_cast<size_t>((kBlock + engineBlock - 1) / engineBlock));
        for (size_t b = 0; b < mLists.size(); ++b)
        {
            const int32_t start = static_cast<int32_t>(b) * engineBlock;
            std::vector<ParameterPacket>& params = mLists[b].mParams;
            std::vector<NorvaneMIDIPacket>& midi = mLists[b].mMidi;
            params.clear();
            midi.clear();
            for (int point = 0; point < kNbPoints; ++point)
            {
                // The window includes its start and excludes its end, so neighbouring engine
                // blocks never both take a point. With 64-sample engine blocks, offset 161 belongs
                // to list 2, which covers 128 to 191.
                if (PointOffset(point) < start || PointOffset(point) >= start + engineBlock)
                    continue;
                ParameterPacket packet;
                packet.mParamId = kEngineIds[point % 4];
                packet.mValue = static_cast<float>(PointValue(inBlock, point));
                params.push_back(packet);
            }
            for (int note = 0; note < kNbNotePairs; ++note)
            {
                for (const bool on : {true, false})
                {
                    const int32_t offset = note * 128 + (on ? 0 : 64);
                    if (offset < start || offset >= start + engineBlock)
                        continue;
                    NorvaneMIDIPacket packet;
                    packet.mStatus = on ? 0x90 : 0x80;
                    packet.mData1 = static_cast<uint8_t>(on ? NotePitch(inBlock, note) : NotePitch(inBlock + 3, note));
                    // The cast truncates: 0.8 * 127 = 101.6 becomes 101.
                    packet.mData2 = on ? static_cast<uint8_t>(kVelocity * 127.0f) : 0;
                    // Timestamps count from the start of the engine block, not the host block:
                    // offset 448 in a 128-sample engine block starting at 384 becomes 64.
                    packet.mTimestamp = offset - start;
                    packet.mLength = 3;
                    midi.push_back(packet);
                }
            }
        }
    }

    float Process() { return mEngine.ProcessHostBlock(mLists); }

private:
    using EngineBlockLists = BenchTools::DirectDemoEngine::EngineBlockLists;

    BenchTools::DirectDemoEngine mEngine;
    std::vector<EngineBlockLists> mLists;
};

void BM_ProcessThroughComponent(benchmark::State& state)
{
    HostedComponent component;
    int block = 0;
    float sink = 0.0f;
    for (auto _ : state)
    {
        state.PauseTiming();
        component.Prepare(block++);
        state.ResumeTiming();
        // Summing a sample of each block and passing the sum to DoNotOptimize keeps the results in
        // use.
        sink += component.Process();
    }
    benchmark::DoNotOptimize(sink);
    // Items are samples, so the reported rate is samples per second.
    state.SetItemsProcessed(state.iterations() * kBlock);
}
BENCHMARK(BM_ProcessThroughComponent)->Unit(benchmark::kMicrosecond);

void BM_DemoEngineDirect(benchmark::State& state)
{
    DirectBlock engine;
    int block = 0;
    float sink = 0.0f;
    for (auto _ : state)
    {
        state.PauseTiming();
        engine.Prepare(block++);
        state.ResumeTiming();
        sink += engine.Process();
    }
    benchmark::DoNotOptimize(sink);
    state.SetItemsProcessed(state.iterations() * kBlock);
}
BENCHMARK(BM_DemoEngineDirect)->Unit(benchmark::kMicrosecond);

// Both in each iteration; the iteration time is the component's.
void BM_ComponentOverEngine(benchmark::State& state)
{
    HostedComponent component;
    DirectBlock engine;
    int block = 0;
    double componentSeconds = 0.0;
    double engineSeconds = 0.0;
    float sink = 0.0f;
    for (auto _ : state)
    {
        // Both sides get the same block number, and both lists are filled before the first clock
        // reading.
        component.Prepare(block);
        engine.Prepare(block);
        const auto start = std::chrono::steady_clock::now();
        sink += component.Process();
        // One reading ends the component's span and starts the engine's.
        const auto middle = std::chrono::steady_clock::now();
        sink += engine.Process();
        const auto end = std::chrono::steady_clock::now();
        ++block;
        componentSeconds += std::chrono::duration<double>(middle - start).count();
        engineSeconds += std::chrono::duration<double>(end - middle).count();
        state.SetIterationTime(std::chrono::duration<double>(middle - start).count());
    }
    benchmark::DoNotOptimize(sink);
    // Divides the summed times, so long iterations weigh more than in a mean of per-iteration
    // ratios; 30 ms over 20 ms gives 1.5. A zero engine time reports 0.
    state.counters["component_over_engine"] = engineSeconds > 0.0 ? componentSeconds / engineSeconds : 0.0;
}
// UseManualTime makes the library use the value given to SetIterationTime, which leaves out
// Prepare and the engine's run.
BENCHMARK(BM_ComponentOverEngine)->UseManualTime()->Unit(benchmark::kMicrosecond);

} // namespace
