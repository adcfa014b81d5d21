/*
 * Plays the built engine libraries through a test host and checks their interface, parameters and
 * sound. A test typically loads a variant, queues notes and parameter changes at sample positions,
 * renders, and then measures the two recorded channels. Most sound checks compare levels between
 * time windows or between two renders that differ in one setting, so they do not depend on exact
 * sample values. Others demand exact equality, where signals pass through unchanged or a setting
 * must have no effect.
 */
#include "EngineHost.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstring>
#include <limits>
#include <set>
#include <string>
#include <thread>

using namespace EngineTests;
using Norvane::Processor::IProcessor_V2;
using Norvane::Processor::IProcessor_V5;
using ::testing::ElementsAre;

namespace {

constexpr float kRate = 48000.0f;

// Converts seconds to a sample position at the test rate, dropping any fraction: 0.25 s is sample
// 12000.
int64_t At(double inSeconds) { return static_cast<int64_t>(inSeconds * kRate); }

// RMS of both channels over [inFrom, inTo) seconds, in dBFS (-300 for silence).
double LevelDb(const EngineHost& inHost, double inFrom, double inTo)
{
    const size_t from = static_cast<size_t>(At(inFrom));
    // The end is cut to what was rendered, so a window reaching past it measures just the part
    // that exists, and one wholly outside counts as silence.
    const size_t to = std::min(static_cast<size_t>(At(inTo)), inHost.mLeft.size());
    double sum = 0.0;
    for (size_t i = from; i < to; ++i)
        sum += double(inHost.mLeft[i]) * inHost.mLeft[i] + double(inHost.mRight[i]) * inHost.mRight[i];
    // The 2 counts both channels: a constant 0.1 on left and right gives an RMS of 0.1, which is
    // -20 dB.
    const double rms = to > from ? std::sqrt(sum / (2.0 * double(to - from))) : 0.0;
    // Zero is handled apart because its logarithm is minus infinity, which would spoil the
    // subtractions made with these levels.
    return rms > 0.0 ? 20.0 * std::log10(rms) : -300.0;
}

// A library to load and what it is expected to report: interface version, side-chain channels,
// latency in samples, feedback streams and audio input channels.
struct Variant
{
    const char* mName;
    const char* mPath;
    uint32_t mVersion;
    uint32_t mSidechain;
    uint32_t mLatency;
    uint32_t mStreams;
    // The rows below rely on this default except for kMain, which sets 0.
    uint32_t mInputs = 4;
};

// The product's own engine takes no audio input.
const Variant kMain{"BrisquelDemoEngine", BRISQUEL_ENGINE_PATH_BrisquelDemoEngine, 5, 0, 0, 2, 0};
const Variant kV1{"BrisquelDemoEngineV1", BRISQUEL_ENGINE_PATH_BrisquelDemoEngineV1, 1, 0, 0, 2};
const Variant kV2{"BrisquelDemoEngineV2", BRISQUEL_ENGINE_PATH_BrisquelDemoEngineV2, 2, 0, 0, 2};
const Variant kV3{"BrisquelDemoEngineV3", BRISQUEL_ENGINE_PATH_BrisquelDemoEngineV3, 3, 0, 0, 2};
const Variant kV4{"BrisquelDemoEngineV4", BRISQUEL_ENGINE_PATH_BrisquelDemoEngineV4, 4, 0, 0, 2};
// This variant and the two after it stay at interface version 5 and each change one of the listed
// traits: two side-chain channels, 128 samples of latency, or no feedback streams.
const Variant kSidechain{"BrisquelDemoEngineSidechain", BRISQUEL_ENGINE_PATH_BrisquelDemoEngineSidechain, 5, 2, 0, 2};
const Variant kLatency{"BrisquelDemoEngineLatency", BRISQUEL_ENGINE_PATH_BrisquelDemoEngineLatency, 5, 0, 128, 2};
const Variant kNoStreams{"BrisquelDemoEngineNoStreams", BRISQUEL_ENGINE_PATH_BrisquelDemoEngineNoStreams, 5, 0, 0, 0};

// A variant loaded, its processor created and started in a host.
struct Loaded
{
    // The members are built in the order they are declared, so the library is open before it is
    // asked for a processor, and the host receives a processor that exists or is null. Start
    // checks for null before it uses the host.
    explicit Loaded(const Variant& inVariant, int inHostBlock = 256)
        : mLibrary(inVariant.mPath), mProcessor(mLibrary.CreateProcessor()), mHost(mProcessor.get(), kRate, inHostBlock)
    {
    }
    // Must succeed before anything is rendered, so tests assert its result. A test that wants
    // reverb sends its own amount afterwards.
    bool Start()
    {
        if (mProcessor == nullptr || !mHost.Start())
            return false;
        mHost.Param(0, "reverb_amount", 0.0f); // measurements without the tail of the room
        return true;
    }
    // The library is declared first so that it is destroyed last: the processor's code lives in it
    // and must still be loaded while the processor is deleted.
    EngineLibrary mLibrary;
    std::unique_ptr<Norvane::Processor::IProcessor> mProcessor;
    EngineHost mHost;
};

// GoogleTest appends this to the test name, so the variant names must be unique and made of
// letters, digits and underscores.
std::string PrintVariant(const ::testing::TestParamInfo<Variant>& inInfo) { return inInfo.param.mName; }

class EngineVariants : public ::testing::TestWithParam<Variant>
{
};

} // namespace

// Takes one variant through its whole life: load, create, inspect, start, play a note, terminate.
// It does not use Loaded because the info has to be read before a host starts the processor.
TEST_P(EngineVariants, AnswersItsInterfaceVersionAndPlaysANote)
{
    const Variant& variant = GetParam();
    EngineLibrary library(variant.mPath);
    // An assertion rather than an expectation, since the factory is dereferenced right after it.
    ASSERT_TRUE(library.IsLoaded()) << library.GetError();
    EXPECT_STREQ(library.GetFactory()->mName, variant.mName);
    EXPECT_STREQ(library.GetFactory()->mVendor, "Norvane");
    EXPECT_STREQ(library.GetFactory()->mVersion, "2.0.0");

    StartCountingAllocations();
    auto processor = library.CreateProcessor();
    // The library's allocations are seen by the counter, so the zero below means something.
    EXPECT_GT(StopCountingAllocations(), 0u);
    ASSERT_NE(processor, nullptr);

    ASSERT_EQ(InterfaceVersionOf(processor.get()), variant.mVersion);
    // Each interface is looked up by a cast, which gives null where the engine does not implement
    // it. A version 1 engine has no v2, so v2 is used below only under a version check.
    auto* v2 = dynamic_cast<IProcessor_V2*>(processor.get());
    auto* v5 = dynamic_cast<IProcessor_V5*>(processor.get());
    EXPECT_EQ(v2 != nullptr, variant.mVersion >= 2);
    EXPECT_EQ(v5 != nullptr, variant.mVersion >= 5);
    if (v5 != nullptr)
        EXPECT_EQ(v5->GetLatency(), variant.mLatency);

    // What the host reads of the info at this version.
    const ProcessorInfo& info = *processor->GetInfo();
    EXPECT_EQ(info.mParameterNumber, 41); // 40 values and the body sample
    EXPECT_EQ(info.mOutputChannels, 2u);
    EXPECT_EQ(info.mInputChannels, variant.mInputs);
    // Later fields of the info are read only from the version at which the engine is expected to
    // fill them.
    if (variant.mVersion >= 2)
    {
        EXPECT_EQ(info.mFeedbackStreams, variant.mStreams);
        EXPECT_EQ(info.mInterfaceVersion, variant.mVersion);
        // Before the host has set a rate, the block size in the info matches the one preferred at
        // 44.1 kHz.
        EXPECT_EQ(info.mBlockSize, v2->GetPreferredBlockSize(44100.0f));
        // The preferred block doubles with the rate, from 32 samples at 48 kHz to 64 at 96 kHz, so
        // it lasts two thirds of a millisecond at both.
        EXPECT_EQ(v2->GetPreferredBlockSize(48000.0f), 32u);
        EXPECT_EQ(v2->GetPreferredBlockSize(96000.0f), 64u);
    }
    if (variant.mVersion >= 4)
        EXPECT_EQ(info.mSidechainChannels, variant.mSidechain);
    if (variant.mVersion >= 5)
        EXPECT_FALSE(info.mHasMidiOutput);

    EngineHost host(processor.get(), kRate);
    ASSERT_TRUE(host.Start());
    if (variant.mVersion >= 4)
    {
        // The host's settled block size is what the engine now tells.
        EXPECT_EQ(processor->GetInfo()->mBlockSize, 32u);
    }
    host.Param(0, "reverb_amount", 0.0f);
    host.NoteOn(0, 60, 100);
    // The key is held for a quarter of a second, and the render goes on for half a second more so
    // that the release can be measured.
    host.NoteOff(At(0.25), 60);
    ASSERT_TRUE(host.Render(At(0.75)));

    // The window starts after the onset and ends before the note-off, so it covers the held note
    // alone.
    EXPECT_GT(LevelDb(host, 0.02, 0.2), -40.0);
    // Released with the default 0.4 s release time.
    EXPECT_LT(LevelDb(host, 0.65, 0.75), LevelDb(host, 0.02, 0.2) - 40.0);
    // Playing, releasing and reporting must all work without touching the heap.
    EXPECT_EQ(host.mAllocationsInProcess, 0u);

    const int32_t meter = host.ParamId("output_level");
    const int32_t load = host.ParamId("cpu_load");
    float loudest = 0.0f;
    // One packet with a load above 0 and up to 1 is enough. The meter is judged by its highest
    // value, since it falls again after the release.
    bool loadReported = false;
    for (const OutputPacket& packet : host.mOutputParams)
    {
        if (packet.mParamId == meter)
            loudest = std::max(loudest, packet.mValue);
        loadReported = loadReported || (packet.mParamId == load && packet.mValue > 0.0f && packet.mValue <= 1.0f);
    }
    EXPECT_GT(loudest, 0.02f);
    EXPECT_LE(loudest, 1.0f);
    EXPECT_TRUE(loadReported);

    // Feedback streams carry the two outputs (none for a version 1 engine: the host cannot know).
    const size_t streams = variant.mVersion >= 2 ? variant.mStreams : 0;
    // The first stream must be filled exactly when at least one is expected, and the second when
    // at least two are.
    EXPECT_EQ(host.mFeedback[0].empty(), streams < 1);
    EXPECT_EQ(host.mFeedback[1].empty(), streams < 2);
    // Compared sample for sample: the feedback is the output itself, not a processed copy.
    if (streams >= 1)
        EXPECT_EQ(host.mFeedback[0], host.mLeft);
    if (streams >= 2)
        EXPECT_EQ(host.mFeedback[1], host.mRight);

    if (variant.mVersion == 2)
    {
        // A version 2 engine processes whole host blocks only.
        float* outputs[2] = {host.mLeft.data(), host.mRight.data()};
        // A well-formed request, so that a refusal comes from the call not being supported and not
        // from bad data.
        NorvaneProcessData data;
        data.mOutputs = outputs;
        data.mOutputChannelCount = 2;
        data.mSampleCount = 32;
        EXPECT_FALSE(v2->ProcessV3(&data));
        EXPECT_FALSE(v2->ProcessV4(&data));
    }
    EXPECT_TRUE(processor->Terminate());
}

// Runs the test above once for each listed variant.
INSTANTIATE_TEST_SUITE_P(DemoEngine, EngineVariants,
                         ::testing::Values(kMain, kV1, kV2, kV3, kV4, kSidechain, kLatency, kNoStreams), PrintVariant);

TEST(DemoEngine, ExportsTheFactoryUnderItsName)
{
    // Opened directly instead of through EngineLibrary so that single symbols can be looked up.
    Norvane::DynamicLibrary library;
    ASSERT_TRUE(library.LoadLib(kMain.mPath, false)) << library.mLastError;
    EXPECT_NE(library.GetSymbol("GetProcessorFactory"), nullptr);
    // Internal symbols stay inside the library.
    EXPECT_EQ(library.GetSymbol("_ZN7Norvane10DemoEngine11kParamSpecsE"), nullptr);
}

TEST(DemoEngine, DescribesTheParametersOfTheInstrumentFile)
{
    Loaded engine(kMain);
    ASSERT_TRUE(engine.Start());
    // The names are gathered in the order the host's table yields them, and ElementsAre checks
    // order as well as content. A new parameter therefore has to be inserted at its alphabetical
    // place below.
    std::vector<std::string> names;
    std::set<int32_t> ids;
    for (const auto& [name, id] : engine.mHost.GetParamIds())
    {
        names.push_back(name);
        ids.insert(id);
    }
    EXPECT_THAT(names, ElementsAre("attack", "body_loading", "body_sample", "brightness", "cpu_load", "decay", "eq_band1_freq", "eq_band1_gain",
                                   "eq_band1_q", "eq_band2_freq", "eq_band2_gain", "eq_band2_q", "eq_band3_freq",
                                   "eq_band3_gain", "eq_band3_q", "expression", "key_range_high", "key_range_low", "output_level", "plugin_enabled", "polyphony",
                                   "release", "reverb_amount", "reverb_type", "soft_pedal", "sostenuto_pedal",
                                   "sustain", "sustain_pedal", "transpose", "tuning", "velocity_curve", "velocity_points",
                                   "velocity_x1", "velocity_x2", "velocity_x3", "velocity_x4", "velocity_y1",
                                   "velocity_y2", "velocity_y3", "velocity_y4", "volume"));
    // The set drops duplicates, so equal sizes prove that no two parameters share an id.
    EXPECT_EQ(ids.size(), names.size());

    for (const auto& [name, count] : engine.mHost.GetValueCounts())
    {
        // The number of steps of a stepped parameter, with 0 for the others. Transpose has 25
        // steps for -12 to +12 semitones, and the key range has one per MIDI key.
        const uint32_t expected = name == "velocity_curve" || name == "reverb_type" || name == "polyphony" ? 4u
                                  : name == "transpose"                                                  ? 25u
                                  : name == "key_range_low" || name == "key_range_high"                  ? 128u
                                  : name == "velocity_points"                                            ? 5u
                                                                                                         : 0u;
        EXPECT_EQ(count, expected) << name;
    }

    // Defaults on the normalised scale: 0 dB volume, Hall, 64 voices, no transposition.
    float value = -1.0f;
    ASSERT_TRUE(engine.mProcessor->GetParameter(engine.mHost.ParamId("volume"), &value));
    // The expected value is 60 parts of 66, about 0.909, and not the top of the scale: there is
    // room above 0 dB.
    EXPECT_FLOAT_EQ(value, 60.0f / 66.0f);
    ASSERT_TRUE(engine.mProcessor->GetParameter(engine.mHost.ParamId("reverb_type"), &value));
    // Four types are spread over 0 to 1 in thirds, so 2/3 is the third of them.
    EXPECT_FLOAT_EQ(value, 2.0f / 3.0f);
    ASSERT_TRUE(engine.mProcessor->GetParameter(engine.mHost.ParamId("transpose"), &value));
    // The middle of the 25 steps, 12 of 24.
    EXPECT_FLOAT_EQ(value, 0.5f);
}

// Covers calls made too early, malformed requests, values out of range and unusable sample rates.
// A refusal must leave the processor working, as the later checks use the same one.
TEST(DemoEngine, RefusesBadValuesAndCallsOutOfOrder)
{
    Loaded engine(kMain);
    // Start is deliberately not called yet. The processor exists but has not been set up.
    ASSERT_NE(engine.mProcessor, nullptr);
    auto& processor = *engine.mProcessor;

    // Not initialised yet: no processing.
    float left[64] = {};
    float right[64] = {};
    float* outputs[2] = {left, right};
    NorvaneProcessData data;
    data.mOutputs = outputs;
    data.mOutputChannelCount = 2;
    data.mSampleCount = 64;
    EXPECT_FALSE(processor.Process(&data));

    ASSERT_TRUE(engine.Start());
    // The same request that was refused before Start is now accepted, so the order of calls was
    // the reason for the refusal.
    EXPECT_TRUE(processor.Process(&data));
    // The variations below are copies of the valid request with a single field changed.
    NorvaneProcessData empty = data;
    empty.mSampleCount = 0;
    // An empty block is valid and succeeds, unlike missing outputs or a missing request.
    EXPECT_TRUE(processor.Process(&empty));
    NorvaneProcessData noOutputs = data;
    noOutputs.mOutputs = nullptr;
    EXPECT_FALSE(processor.Process(&noOutputs));
    EXPECT_FALSE(processor.Process(nullptr));

    const int32_t volume = engine.mHost.ParamId("volume");
    float value = 0.0f;
    EXPECT_FALSE(processor.SetParameter(99, 0.5f));
    // NaN has to be refused outright: comparisons with it are false, so a plain range check could
    // let it through.
    EXPECT_FALSE(processor.SetParameter(volume, std::numeric_limits<float>::quiet_NaN()));
    // A value beyond the scale is accepted but limited, so 2 is read back as exactly 1.
    EXPECT_TRUE(processor.SetParameter(volume, 2.0f));
    ASSERT_TRUE(processor.GetParameter(volume, &value));
    EXPECT_EQ(value, 1.0f);
    EXPECT_FALSE(processor.GetParameter(volume, nullptr));
    EXPECT_FALSE(processor.GetParameter(12345, &value));
    // Output parameters take what the host sends at binding and keep their own value.
    EXPECT_TRUE(processor.SetParameter(engine.mHost.ParamId("output_level"), 0.7f));
    ASSERT_TRUE(processor.GetParameter(engine.mHost.ParamId("output_level"), &value));
    EXPECT_NE(value, 0.7f);

    uint32_t size = 8;
    char bytes[8] = {};
    // Volume is a plain value, so the data calls must refuse it in both directions.
    EXPECT_FALSE(processor.SetParameterData(volume, bytes, &size));
    EXPECT_FALSE(processor.GetParameterData(volume, bytes, &size));
    int32_t id = 0;
    Norvane::Processor::ParamInfo info;
    // Indices run from 0 to 40, which makes 41 the first one past the end.
    EXPECT_FALSE(processor.GetParameterInfo(41, &id, &info));
    EXPECT_FALSE(processor.GetParameterInfo(0, nullptr, &info));
    // The size is both input and output, so it is set to the buffer's capacity again before the
    // call.
    size = 8;
    EXPECT_TRUE(processor.GetState(bytes, &size));
    // Success with zero bytes: the engine has no state of its own to save.
    EXPECT_EQ(size, 0u);

    EXPECT_FALSE(processor.SetUpProcessing(nullptr));
    // Zero, negative, far too high and NaN. Each must be refused and reported.
    for (float rate : {0.0f, -44100.0f, 1.0e6f, std::numeric_limits<float>::quiet_NaN()})
    {
        // Cleared for each rate, so that exactly one new line is expected from each refusal.
        engine.mHost.mHandler.mLines.clear();
        EXPECT_FALSE(processor.SetUpProcessing(&rate)) << rate;
        ASSERT_EQ(engine.mHost.mHandler.mLines.size(), 1u);
        EXPECT_EQ(engine.mHost.mHandler.mLines[0].first, 2);
    }
    // The failed set-ups must not have detached the handler that Start connected.
    EXPECT_EQ(processor.mHandler, &engine.mHost.mHandler);
}

// An event inside a block must take effect at its own sample and not at the start of the block.
TEST(DemoEngine, NotesStartAtTheirSampleOffset)
{
    // Whole host blocks (version 1), engine blocks (version 5), and with the engine's own latency.
    struct Case
    {
        Variant mVariant;
        int64_t mFirstSound;
    };
    // Sound is expected at the sample of the note-on. The last variant adds its 128 samples of
    // latency: 100 + 128 = 228.
    for (const Case& c : {Case{kV1, 100}, Case{kMain, 100}, Case{kLatency, 228}})
    {
        Loaded engine(c.mVariant);
        ASSERT_TRUE(engine.Start()) << c.mVariant.mName;
        engine.mHost.NoteOn(100, 64, 90);
        ASSERT_TRUE(engine.mHost.Render(512));
        const auto& left = engine.mHost.mLeft;
        // Finds the first sample that is not exactly zero. If the render is silent the search ends
        // at 512, which matches no case and fails.
        const auto first = std::find_if(left.begin(), left.end(), [](float x) { return x != 0.0f; }) - left.begin();
        EXPECT_EQ(first, c.mFirstSound) << c.mVariant.mName;
    }
}

TEST(DemoEngine, AudioInputsAndSidechainPassThrough)
{
    // Input channels 0 and 2 go left, 1 and 3 right; the side-chain only where the engine has one.
    struct Case
    {
        Variant mVariant;
        int64_t mDelay;
        bool mHearsSidechain;
    };
    // kMain is absent because it takes no audio input. The first three variants are given a
    // side-chain signal too and must ignore it.
    for (const Case& c : {Case{kV4, 0, false}, Case{kV1, 0, false}, Case{kLatency, 128, false},
                          Case{kSidechain, 0, true}})
    {
        Loaded engine(c.mVariant);
        ASSERT_TRUE(engine.Start()) << c.mVariant.mName;
        for (int channel = 0; channel < 4; ++channel)
        {
            std::vector<float> impulse(400, 0.0f);
            // The channels get their impulses at samples 10, 20, 30 and 40, so the position of a
            // peak in the output tells which input it came from.
            impulse[10 + 10 * channel] = 0.5f;
            engine.mHost.SetInput(channel, impulse);
        }
        std::vector<float> side(400, 0.0f);
        // A different place and height keep the side-chain apart from the four inputs.
        side[60] = 0.25f;
        engine.mHost.SetSidechain(0, side);
        ASSERT_TRUE(engine.mHost.Render(512));

        // Lists every non-zero sample with its position. Since the lists must match exactly, the
        // test also proves that nothing is added, scaled or smeared.
        auto peaks = [](const std::vector<float>& inSignal) {
            std::vector<std::pair<int64_t, float>> found;
            for (size_t i = 0; i < inSignal.size(); ++i)
                if (inSignal[i] != 0.0f)
                    found.emplace_back(int64_t(i), inSignal[i]);
            return found;
        };
        const int64_t d = c.mDelay;
        // Samples 10 and 30 are channels 0 and 2, moved by the engine's latency.
        std::vector<std::pair<int64_t, float>> left{{10 + d, 0.5f}, {30 + d, 0.5f}};
        if (c.mHearsSidechain)
            left.emplace_back(60 + d, 0.25f);
        EXPECT_EQ(peaks(engine.mHost.mLeft), left) << c.mVariant.mName;
        // The right side is the same in every case, because the side-chain signal is fed to its
        // first channel alone and that one goes left.
        EXPECT_EQ(peaks(engine.mHost.mRight), (std::vector<std::pair<int64_t, float>>{{20 + d, 0.5f}, {40 + d, 0.5f}}))
            << c.mVariant.mName;
    }
}

TEST(DemoEngine, SustainPedalHoldsTheNoteUntilItIsLifted)
{
    // The pedal as a parameter and as MIDI controller 64, with whole host blocks and engine blocks.
    for (const Variant& variant : {kMain, kV1})
    {
        for (bool byController : {false, true})
        {
            SCOPED_TRACE(std::string(variant.mName) + (byController ? " CC 64" : " parameter"));
            // Sends the pedal in either form, so the rest of the test is the same for both. 0xB0
            // is a control change on the first MIDI channel.
            auto press = [byController](EngineHost& ioHost, int64_t inAt, bool inDown) {
                if (byController)
                    ioHost.Midi(inAt, 0xB0, 64, inDown ? 127 : 0);
                else
                    ioHost.Param(inAt, "sustain_pedal", inDown ? 1.0f : 0.0f);
            };

            // The reference: the same note and note-off without the pedal.
            Loaded free(variant);
            ASSERT_TRUE(free.Start());
            free.mHost.NoteOn(0, 57, 100);
            free.mHost.NoteOff(At(0.2), 57);
            ASSERT_TRUE(free.mHost.Render(At(0.8)));

            Loaded held(variant);
            ASSERT_TRUE(held.Start());
            // The pedal goes down at 0.1 s, while the key is held, and must still be down at the
            // note-off at 0.2 s.
            press(held.mHost, At(0.1), true);
            held.mHost.NoteOn(0, 57, 100);
            held.mHost.NoteOff(At(0.2), 57);
            press(held.mHost, At(0.8), false);
            ASSERT_TRUE(held.mHost.Render(At(1.5)));

            // Measured just before the pedal is lifted, 0.5 s after the key was let go. The free
            // note is measured in the same window.
            const double heldLevel = LevelDb(held.mHost, 0.7, 0.8);
            EXPECT_GT(heldLevel, -40.0);
            EXPECT_LT(LevelDb(free.mHost, 0.7, 0.8), heldLevel - 40.0);
            // Lifted: the dampers fall.
            EXPECT_LT(LevelDb(held.mHost, 1.4, 1.5), heldLevel - 40.0);
        }
    }
}

// Plays the same note struck before or after the pedal goes down. In both runs the pedal stays
// down to the end, so the moment of the strike decides the outcome.
TEST(DemoEngine, SostenutoHoldsOnlyTheKeysDownWhenPressed)
{
    for (bool keyBeforePedal : {true, false})
    {
        Loaded engine(kMain);
        ASSERT_TRUE(engine.Start());
        // The pedal goes down at 0.05 s, so a note at 0 is caught by it and a note at 0.1 s is
        // not.
        engine.mHost.NoteOn(keyBeforePedal ? 0 : At(0.1), 60, 100);
        engine.mHost.Param(At(0.05), "sostenuto_pedal", 1.0f);
        engine.mHost.NoteOff(At(0.3), 60);
        ASSERT_TRUE(engine.mHost.Render(At(1.0)));
        // The key has been up for 0.6 s by then, so a sound this loud can come only from the
        // pedal.
        if (keyBeforePedal)
            EXPECT_GT(LevelDb(engine.mHost, 0.9, 1.0), -40.0);
        else
            EXPECT_LT(LevelDb(engine.mHost, 0.9, 1.0), -80.0);
    }
}

TEST(DemoEngine, PolyphonyLimitStealsVoices)
{
    // 32 held notes, then 32 more: with 32 voices the first ones make way, with 128 they keep
    // sounding after the second ones are released.
    double levels[2] = {};
    // The first and last of the four polyphony settings, sent as 0 and 1.
    for (int polyphonyIndex : {0, 3})
    {
        Loaded engine(kMain);
        ASSERT_TRUE(engine.Start());
        engine.mHost.Param(0, "polyphony", polyphonyIndex / 3.0f);
        // Keys 30 to 61 here and 70 to 101 below do not overlap, so no key is struck twice and a
        // note can end early only through the voice limit.
        for (int n = 0; n < 32; ++n)
            engine.mHost.NoteOn(0, 30 + n, 100);
        for (int n = 0; n < 32; ++n)
            engine.mHost.NoteOn(At(0.1), 70 + n, 100);
        // The second group is released while the first is not, so whatever still sounds at 0.8 s
        // belongs to the first.
        for (int n = 0; n < 32; ++n)
            engine.mHost.NoteOff(At(0.2), 70 + n);
        ASSERT_TRUE(engine.mHost.Render(At(0.9)));
        levels[polyphonyIndex == 0 ? 0 : 1] = LevelDb(engine.mHost, 0.8, 0.9);
        // Stealing voices must not allocate either.
        EXPECT_EQ(engine.mHost.mAllocationsInProcess, 0u);
        // Many voices at once and abrupt fades must not produce infinities or NaN.
        for (float x : engine.mHost.mLeft)
            ASSERT_TRUE(std::isfinite(x));
    }
    // With 32 voices the first group has been replaced and the second released, leaving near
    // silence; with 128 all 64 notes fit and the first group rings on.
    EXPECT_LT(levels[0], -80.0);
    EXPECT_GT(levels[1], -30.0);
}

// Only the keys played inside the key range sound; the range is of the played key, before the
// transposition, and a low key above the high one leaves none.
TEST(DemoEngine, KeyRangeSilencesTheKeysOutsideIt)
{
    struct Case
    {
        int mLow;
        int mHigh;
        int mTranspose; // semitones
        int mNote;
        bool mSounds;
    };
    // Both ends of a range belong to it, and 60..60 leaves a single key. With a transposition of
    // 12, note 66 sounds as 78, above the range, yet plays because 66 is what counts; with -12,
    // note 47 stays silent.
    const Case cases[] = {
        {0, 127, 0, 0, true},   {0, 127, 0, 127, true}, {48, 72, 0, 47, false}, {48, 72, 0, 48, true},
        {48, 72, 0, 72, true},  {48, 72, 0, 73, false}, {60, 60, 0, 60, true},  {60, 60, 0, 61, false},
        {70, 50, 0, 60, false}, {48, 72, 12, 66, true}, {48, 72, 12, 73, false}, {48, 72, -12, 47, false},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(::testing::Message() << "range " << c.mLow << ".." << c.mHigh << " transpose " << c.mTranspose
                                          << " note " << c.mNote);
        Loaded engine(kMain);
        ASSERT_TRUE(engine.Start());
        // Keys are sent as a fraction of 127, and the transposition below as steps from the
        // lowest: -12 gives 0, 0 gives 0.5 and 12 gives 1.
        engine.mHost.Param(0, "key_range_low", c.mLow / 127.0f);
        engine.mHost.Param(0, "key_range_high", c.mHigh / 127.0f);
        engine.mHost.Param(0, "transpose", (c.mTranspose + 12) / 24.0f);
        // Struck a little after the parameters, so they are in effect by then.
        engine.mHost.NoteOn(At(0.01), c.mNote, 100);
        ASSERT_TRUE(engine.mHost.Render(At(0.2)));
        // The bound for sounding is low enough for the extreme keys. For the silent cases -200 dB
        // means practically exact zero, since even a very faint note would lie far above it.
        if (c.mSounds)
            EXPECT_GT(LevelDb(engine.mHost, 0.02, 0.2), -60.0);
        else
            EXPECT_LT(LevelDb(engine.mHost, 0.0, 0.2), -200.0);
    }
}

// Denormal numbers make arithmetic slow on many processors, and they arise when a decay runs on
// towards zero, so the test looks at a long tail.
TEST(DemoEngine, FallsSilentWithoutDenormals)
{
    Loaded engine(kMain);
    ASSERT_TRUE(engine.Start());
    // Full reverb replaces the zero that Start sent, which gives the longest tail to examine.
    engine.mHost.Param(0, "reverb_amount", 1.0f);
    engine.mHost.NoteOn(0, 40, 127);
    engine.mHost.NoteOff(At(0.3), 40);
    ASSERT_TRUE(engine.mHost.Render(At(8.0)));
    // Each sample is checked, since a few denormals in the middle of the tail would not show in
    // any level.
    for (const auto* channel : {&engine.mHost.mLeft, &engine.mHost.mRight})
        for (float x : *channel)
            ASSERT_FALSE(std::fpclassify(x) == FP_SUBNORMAL);
    EXPECT_LT(LevelDb(engine.mHost, 7.9, 8.0), -120.0);
}

TEST(DemoEngine, AttackSlowsTheOnsetAndSustainHoldsTheHeldNote)
{
    // A note held for three seconds, with the given ring time, attack and sustain (normalised; a
    // negative value leaves the parameter at its default).
    auto play = [](float inDecay, float inAttack, float inSustain) {
        auto engine = std::make_unique<Loaded>(kMain);
        // An expectation and not an assertion, because a failing assertion returns without a value
        // and this lambda has to return the engine.
        EXPECT_TRUE(engine->Start());
        if (inDecay >= 0.0f)
            engine->mHost.Param(0, "decay", inDecay);
        if (inAttack >= 0.0f)
            engine->mHost.Param(0, "attack", inAttack);
        if (inSustain >= 0.0f)
            engine->mHost.Param(0, "sustain", inSustain);
        engine->mHost.NoteOn(0, 60, 100);
        engine->mHost.NoteOff(At(3.0), 60);
        EXPECT_TRUE(engine->mHost.Render(At(3.5)));
        return engine;
    };
    // The four renders form two pairs. The first pair has the shortest ring time and differs in
    // sustain, so that the held level stands out; the second pair differs in attack.
    const auto plain = play(0.0f, -1.0f, -1.0f);
    const auto held = play(0.0f, -1.0f, 0.5f);
    const auto prompt = play(-1.0f, -1.0f, -1.0f);
    const auto slow = play(-1.0f, 0.5f, -1.0f);

    // The defaults are the piano's own: a prompt onset, and a held note that rings out.
    EXPECT_GT(LevelDb(plain->mHost, 0.0, 0.02), -30.0);
    // With the shortest ring time the note must have fallen by 40 dB although the key is still
    // down.
    EXPECT_LT(LevelDb(plain->mHost, 2.5, 3.0), LevelDb(plain->mHost, 0.0, 0.1) - 40.0);
    // A half-way attack (about half a second) starts far quieter and still comes up.
    EXPECT_LT(LevelDb(slow->mHost, 0.0, 0.02), LevelDb(prompt->mHost, 0.0, 0.02) - 15.0);
    // The slow note must be rising while a prompt one would already be decaying.
    EXPECT_GT(LevelDb(slow->mHost, 0.3, 0.5), LevelDb(slow->mHost, 0.0, 0.02) + 6.0);
    // Half sustain: the held note settles about 6 dB under its strike and stays there until the
    // key is let go; then the dampers fall as usual.
    const double settled = LevelDb(held->mHost, 2.5, 3.0);
    // The bound of 12 dB leaves room around the expected 6, because partials beating against each
    // other move the level.
    EXPECT_GT(settled, LevelDb(held->mHost, 0.0, 0.1) - 12.0);
    // Two windows a second apart agree within 1 dB, which shows that the level stands still and is
    // not merely falling slowly.
    EXPECT_NEAR(LevelDb(held->mHost, 1.5, 2.0), settled, 1.0);
    // The key goes up at 3.0 s. If a partial held at its level were missed by the release, it
    // would still sound here.
    EXPECT_LT(LevelDb(held->mHost, 3.4, 3.5), settled - 40.0);
}

TEST(DemoEngine, TheDrawnVelocityResponseReshapesWhatIsPlayed)
{
    // Middle C at velocity 100 through a response (normalised point count and coordinates).
    auto level = [](const std::vector<std::pair<const char*, float>>& inResponse) {
        // A new engine for each response, so no setting carries over from one measurement to the
        // next.
        Loaded engine(kMain);
        EXPECT_TRUE(engine.Start());
        for (const auto& [name, value] : inResponse)
            engine.mHost.Param(0, name, value);
        engine.mHost.NoteOn(0, 60, 100);
        EXPECT_TRUE(engine.mHost.Render(At(0.3)));
        return LevelDb(engine.mHost, 0.0, 0.3);
    };
    // Measured with the untouched response. The comparisons below are relative to it, so the
    // instrument's own loudness cancels out.
    const double plain = level({});
    // Two points, the second lowered to a quarter: far softer.
    EXPECT_LT(level({{"velocity_y2", 0.25f}}), plain - 10.0);
    // Three points, full output from half the input on: louder.
    EXPECT_GT(level({{"velocity_points", 0.75f}, {"velocity_x2", 0.5f}, {"velocity_y2", 1.0f}}), plain + 3.0);
    // The identity drawn with a third point changes nothing.
    EXPECT_NEAR(level({{"velocity_points", 0.75f}, {"velocity_x2", 0.5f}, {"velocity_y2", 0.5f}}), plain, 1e-6);
}

TEST(DemoEngine, BrightnessAndVelocityShapeTheSound)
{
    // Harder and brighter strokes carry more high-frequency energy (measured as the RMS of the
    // first difference relative to the signal's RMS).
    auto brightness = [](float inBrightness, int inVelocity) {
        Loaded engine(kMain);
        EXPECT_TRUE(engine.Start());
        engine.mHost.Param(0, "brightness", inBrightness);
        engine.mHost.NoteOn(0, 60, inVelocity);
        EXPECT_TRUE(engine.mHost.Render(At(0.3)));
        double signal = 0.0;
        double difference = 0.0;
        const auto& x = engine.mHost.mLeft;
        // Starting at 0.05 s leaves out the hammer noise, whose T60 at key 60 is about 0.047 s, so
        // the strings alone are judged. It also keeps i - 1 inside the signal.
        for (size_t i = At(0.05); i < size_t(At(0.3)); ++i)
        {
            signal += double(x[i]) * x[i];
            difference += double(x[i] - x[i - 1]) * (x[i] - x[i - 1]);
        }
        // The ratio does not depend on the volume, so a hard stroke cannot win by being louder.
        // For a sine it is 2 sin(pi f / rate): about 0.13 at 1 kHz and 0.26 at 2 kHz. Silence
        // would give NaN, which fails both comparisons.
        return std::sqrt(difference / signal);
    };
    // Here the velocity is fixed and the brightness changes; in the next line it is the other way
    // round.
    EXPECT_GT(brightness(1.0f, 100), brightness(0.0f, 100) * 1.3);
    EXPECT_GT(brightness(0.5f, 127), brightness(0.5f, 30) * 1.3);
}

namespace {

std::string BodySampleInEffect(IProcessor& inProcessor, int32_t inId)
{
    char text[1100] = {};
    // Goes in as the buffer's capacity and comes back as the length of the text, which is then
    // used instead of a terminating zero.
    uint32_t size = sizeof text;
    if (!inProcessor.GetParameterData(inId, text, &size))
        return "<refused>";
    return std::string(text, size);
}

// Gives the engine a body sample path and waits, generously, until its loader has made it ready.
bool SetBodySample(Loaded& ioEngine, const std::string& inPath, const std::string& inExpected)
{
    const int32_t id = ioEngine.mHost.ParamId("body_sample");
    // Counts the terminating zero as part of the data.
    uint32_t size = static_cast<uint32_t>(inPath.size() + 1);
    if (!ioEngine.mProcessor->SetParameterData(id, inPath.c_str(), &size))
        return false;
    // Up to 3000 tries 10 ms apart, so about 30 seconds before giving up. No audio is rendered
    // meanwhile, so the loading must not depend on it.
    for (int i = 0; i < 3000; ++i)
    {
        // The expected text is separate from the path that was sent, because a path that cannot be
        // read ends up as an empty one.
        if (BodySampleInEffect(*ioEngine.mProcessor, id) == inExpected)
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return false;
}

// A chord held for half a second, one second in all.
void PlayChord(Loaded& ioEngine)
{
    for (int note : {48, 55, 64})
    {
        ioEngine.mHost.NoteOn(0, note, 100);
        ioEngine.mHost.NoteOff(At(0.5), note);
    }
    // A failed assertion leaves this helper but not the calling test, which goes on to its own
    // checks.
    ASSERT_TRUE(ioEngine.mHost.Render(At(1.0)));
}

} // namespace

TEST(DemoEngine, BodySampleIsReadOffTheAudioThreadAndColoursTheSound)
{
    const std::string sample = BRISQUEL_BODY_SAMPLE_PATH;
    // Derived from the real path, so the folder exists and just the file is absent.
    const std::string notSound = std::string(BRISQUEL_BODY_SAMPLE_PATH) + ".missing";
    for (const Variant& variant : {kMain, kV1})
    {
        SCOPED_TRACE(variant.mName);
        // The reference without a body sample, against which the coloured and the cleared renders
        // are compared.
        Loaded dry(variant);
        ASSERT_TRUE(dry.Start());
        PlayChord(dry);

        Loaded body(variant);
        ASSERT_TRUE(body.Start());
        // Waits until the sample is in effect, so that the chord is coloured from its first note
        // on.
        ASSERT_TRUE(SetBodySample(body, sample, sample));
        // Reset so that the count covers the chord alone.
        body.mHost.mAllocationsInProcess = 0;
        PlayChord(body);
        EXPECT_EQ(body.mHost.mAllocationsInProcess, 0u);
        // The loading's progress reaches the host as an output parameter: done before the chord.
        const int32_t loading = body.mHost.ParamId("body_loading");
        // Overwritten by each packet, so the last reported progress is what counts.
        float progress = 0.0f;
        for (const OutputPacket& packet : body.mHost.mOutputParams)
            if (packet.mParamId == loading)
                progress = packet.mValue;
        EXPECT_EQ(progress, 1.0f);
        double difference = 0.0;
        for (size_t i = 0; i < dry.mHost.mLeft.size(); ++i)
            difference = std::max(difference, double(std::fabs(dry.mHost.mLeft[i] - body.mHost.mLeft[i])));
        // The largest difference at any sample must exceed 0.001, well above rounding. The level
        // check after it makes sure the coloured chord is not simply silent.
        EXPECT_GT(difference, 1.0e-3);
        EXPECT_GT(LevelDb(body.mHost, 0.0, 0.5), -40.0);

        // A file that cannot be read, or an empty path, leaves the dry piano.
        for (const std::string& path : {notSound, std::string()})
        {
            SCOPED_TRACE(path);
            Loaded cleared(variant);
            ASSERT_TRUE(cleared.Start());
            // Loads the good sample first, so the test shows that it is removed again and not
            // merely that nothing was loaded.
            ASSERT_TRUE(SetBodySample(cleared, sample, sample));
            ASSERT_TRUE(SetBodySample(cleared, path, ""));
            PlayChord(cleared);
            // Equal to the last bit: no trace of the sample may remain, and the engine must render
            // the same chord identically each time.
            EXPECT_EQ(cleared.mHost.mLeft, dry.mHost.mLeft);
        }
    }

    // Paths longer than the engine takes, and other data parameters, are refused.
    Loaded engine(kMain);
    ASSERT_TRUE(engine.Start());
    // The characters are harmless, so the length is what the body sample call has to object to.
    const std::string tooLong(2000, 'a');
    uint32_t size = static_cast<uint32_t>(tooLong.size());
    EXPECT_FALSE(engine.mProcessor->SetParameterData(engine.mHost.ParamId("body_sample"), tooLong.data(), &size));
    EXPECT_FALSE(engine.mProcessor->SetParameterData(engine.mHost.ParamId("volume"), tooLong.data(), &size));
}
