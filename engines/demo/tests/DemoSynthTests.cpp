#include "DemoSynth.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

using Norvane::DemoEngine::BodyImpulse;
using Norvane::DemoEngine::DemoSynth;

namespace {

constexpr int kSamples = 3 * 2048 + 100; // the body's history wraps around several times
constexpr int kBodyFrom = 1024;

// The left output of a chord at 48 kHz with the reverb off. The body impulse, if any, is set after
// kBodyFrom samples, so that its first taps reach back to samples played without it.
std::vector<float> RenderChord(const BodyImpulse* inBody)
{
    auto synth = std::make_unique<DemoSynth>(0, 0);
    synth->SetSampleRate(48000.0f);
    EXPECT_TRUE(synth->SetParameter(Norvane::DemoEngine::kParamReverbAmount, 0.0f));
    NorvaneMIDIPacket packet;
    packet.mStatus = 0xB0; // a controller the synth ignores: the parameters apply, and Reset keeps them
    packet.mData1 = 1;
    synth->HandleMidi(packet);
    synth->Reset();
    packet.mStatus = 0x90;
    packet.mData2 = 100;
    for (int key : {36, 55, 64, 79})
    {
        packet.mData1 = static_cast<uint8_t>(key);
        synth->HandleMidi(packet);
    }
    std::vector<float> left(kSamples), right(kSamples);
    float* outputs[2] = {left.data(), right.data()};
    DemoSynth::Block block;
    block.mOutputs = outputs;
    block.mOutputCount = 2;
    synth->Render(block, 0, kBodyFrom);
    synth->SetBodyImpulse(inBody);
    synth->Render(block, kBodyFrom, kSamples);
    return left;
}

} // namespace

// An impulse of a single tap at delay d adds half the sound of d samples before, whichever part of
// the history ring the tap falls in, the samples played before the impulse was set included.
TEST(DemoSynthBody, AOneTapImpulseAddsHalfTheSoundOfItsDelayBefore)
{
    const std::vector<float> dry = RenderChord(nullptr);
    for (int delay : {1, 700, 1023, 1500, BodyImpulse::kMaxTaps - 1})
    {
        BodyImpulse body;
        body.mTaps.assign(static_cast<size_t>(delay) + 1, 0.0f);
        body.mTaps.back() = 1.0f;
        const std::vector<float> wet = RenderChord(&body);
        for (int n = 0; n < kSamples; ++n)
        {
            // Before the first sample the history holds silence.
            const float echo = n >= kBodyFrom && n >= delay ? 0.5f * dry[n - delay] : 0.0f;
            const float expected = dry[n] + echo;
            ASSERT_NEAR(wet[n], expected, 1.0e-5f) << "delay " << delay << ", sample " << n;
        }
    }
}
