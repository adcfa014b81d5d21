/*
 * Checks the bus lists, arrangements and processing setup of AudioEffect by calling it directly,
 * as a host would, with no host or audio running. Each test builds its own effect, so no state
 * passes from one test to the next. Within a test the order of calls matters: a first call that
 * succeeds sets the state, and a later refused call is then checked against it, so a refusal that
 * still changed something would show.
 */
#include "vst3/AudioEffect.h"

#include "pluginterfaces/base/ustring.h"

#include <gtest/gtest.h>

using namespace Steinberg;
using namespace Steinberg::Vst;

namespace {

// Reads up to the first zero character, so the name must be terminated; the cast gives the
// characters the type that u"" literals compare with.
std::u16string BusName(const BusInfo& inInfo)
{
    return std::u16string(reinterpret_cast<const char16_t*>(inInfo.name));
}

} // namespace

TEST(AudioEffect, StartsWithTheDefaultSetUpAndNoBuses)
{
    // The new object already carries one reference; owned takes it over without adding another, so
    // the effect is freed when the pointer leaves scope.
    IPtr<AudioEffect> effect = owned(new AudioEffect);
    for (MediaType type : {kAudio, kEvent})
    {
        for (BusDirection direction : {kInput, kOutput})
            EXPECT_EQ(effect->getBusCount(type, direction), 0);
    }
    EXPECT_EQ(effect->canProcessSampleSize(kSample32), kResultOk);
    EXPECT_EQ(effect->canProcessSampleSize(kSample64), kResultFalse);
    EXPECT_EQ(effect->getLatencySamples(), 0u);
    EXPECT_EQ(effect->getTailSamples(), 0u);
    EXPECT_EQ(effect->setActive(true), kResultOk);
    RoutingInfo in{};
    RoutingInfo out{};
    EXPECT_EQ(effect->getRoutingInfo(in, out), kNotImplemented);
    EXPECT_EQ(effect->setIoMode(kSimple), kNotImplemented);

    void* processor = nullptr;
    // A successful query adds a reference, which the release below gives back. The cast must name
    // the interface that was asked for, since the void pointer addresses that interface within the
    // object.
    ASSERT_EQ(effect->queryInterface(IAudioProcessor::iid, &processor), kResultOk);
    static_cast<IAudioProcessor*>(processor)->release();
    void* component = nullptr;
    ASSERT_EQ(effect->queryInterface(IComponent::iid, &component), kResultOk);
    static_cast<IComponent*>(component)->release();
}

TEST(AudioEffect, AddsBusesThatTheHostSees)
{
    IPtr<AudioEffect> effect = owned(new AudioEffect);
    // Both returned pointers are borrowed: the test releases neither and leaves them alone once
    // terminate has run.
    AudioBus* out = effect->addAudioOutput(STR16("Stereo Out"), SpeakerArr::kStereo);
    effect->addAudioInput(STR16("Sidechain"), SpeakerArr::kMono, kAux);
    EventBus* midi = effect->addEventInput(STR16("Midi In"), 0);
    ASSERT_NE(out, nullptr);
    ASSERT_NE(midi, nullptr);
    EXPECT_EQ(effect->getAudioOutput(0), out);
    EXPECT_EQ(effect->getEventInput(0), midi);
    EXPECT_EQ(effect->getAudioOutput(1), nullptr);
    EXPECT_EQ(effect->getEventOutput(0), nullptr);

    BusInfo info{};
    ASSERT_EQ(effect->getBusInfo(kAudio, kOutput, 0, info), kResultOk);
    EXPECT_EQ(BusName(info), u"Stereo Out");
    EXPECT_EQ(info.channelCount, 2);
    EXPECT_EQ(info.busType, kMain);
    EXPECT_EQ(info.flags, static_cast<uint32>(BusInfo::kDefaultActive));
    ASSERT_EQ(effect->getBusInfo(kAudio, kInput, 0, info), kResultOk);
    EXPECT_EQ(info.channelCount, 1);
    EXPECT_EQ(info.busType, kAux);
    ASSERT_EQ(effect->getBusInfo(kEvent, kInput, 0, info), kResultOk);
    EXPECT_EQ(BusName(info), u"Midi In");
    EXPECT_EQ(info.channelCount, 0);

    // The buses go with the component's termination.
    EXPECT_EQ(effect->terminate(), kResultOk);
    EXPECT_EQ(effect->getBusCount(kAudio, kOutput), 0);
    EXPECT_EQ(effect->getBusCount(kEvent, kInput), 0);
}

TEST(AudioEffect, TakesBusArrangementsItCanHold)
{
    IPtr<AudioEffect> effect = owned(new AudioEffect);
    effect->addAudioInput(STR16("In"), SpeakerArr::kStereo);
    effect->addAudioOutput(STR16("Out"), SpeakerArr::kStereo);

    SpeakerArrangement mono = SpeakerArr::kMono;
    SpeakerArrangement two[2] = {SpeakerArr::kMono, SpeakerArr::kMono};
    EXPECT_EQ(effect->setBusArrangements(&mono, 1, &mono, 1), kResultOk);
    // Zero differs from kMono, so a call that reported success without writing a result would fail
    // the comparison.
    SpeakerArrangement arrangement = 0;
    ASSERT_EQ(effect->getBusArrangement(kOutput, 0, arrangement), kResultOk);
    EXPECT_EQ(arrangement, SpeakerArr::kMono);

    // More buses than the component has: refused, nothing changes.
    SpeakerArrangement stereo = SpeakerArr::kStereo;
    // The single input would fit by itself; only the two outputs exceed the one that exists. The
    // input staying mono, not stereo, shows that no part of a refused request is applied.
    EXPECT_EQ(effect->setBusArrangements(&stereo, 1, two, 2), kResultFalse);
    ASSERT_EQ(effect->getBusArrangement(kInput, 0, arrangement), kResultOk);
    EXPECT_EQ(arrangement, SpeakerArr::kMono);

    EXPECT_EQ(effect->setBusArrangements(nullptr, 1, &mono, 1), kInvalidArgument);
    EXPECT_EQ(effect->setBusArrangements(&mono, -1, &mono, 1), kInvalidArgument);
    EXPECT_EQ(effect->getBusArrangement(kOutput, 1, arrangement), kInvalidArgument);
}

TEST(AudioEffect, KeepsOnlyProcessSetUpsItCanProcess)
{
    class Probe : public AudioEffect
    {
    public:
        // Returns a reference, so each call sees the setup as it stands then.
        const ProcessSetup& SetUp() const { return processSetup; }
    };
    IPtr<Probe> effect = owned(new Probe);
    EXPECT_EQ(effect->SetUp().processMode, kRealtime);
    EXPECT_EQ(effect->SetUp().symbolicSampleSize, kSample32);
    EXPECT_EQ(effect->SetUp().maxSamplesPerBlock, 1024);
    EXPECT_DOUBLE_EQ(effect->SetUp().sampleRate, 44100.0);

    ProcessSetup setup{kOffline, kSample32, 256, 48000.0};
    EXPECT_EQ(effect->setupProcessing(setup), kResultOk);
    EXPECT_EQ(effect->SetUp().maxSamplesPerBlock, 256);
    // Differs from the accepted setup in rate too: 48000 read back afterwards, not 96000, proves
    // that the refused one was not stored.
    ProcessSetup wide{kRealtime, kSample64, 512, 96000.0};
    EXPECT_EQ(effect->setupProcessing(wide), kResultFalse);
    EXPECT_DOUBLE_EQ(effect->SetUp().sampleRate, 48000.0);
}
