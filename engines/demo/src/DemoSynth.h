#pragma once

#include "BodySample.h"
#include "DemoParameters.h"
#include "Effects.h"
#include "PianoVoice.h"

#include "NorvanePackets.h"
#include "ZeroPageArray.h"

#include <atomic>
#include <cstdint>
#include <memory>

namespace Norvane::DemoEngine {

// The piano itself, whatever interface version carries it: voices, pedals, equaliser, reverb,
// output gain, meters. Parameter values are atomics, so the value operations may come from any
// thread; everything else runs on the audio thread, or on the set-up thread while nothing is
// processed. Nothing here allocates or locks after construction, but SetSampleRate (set-up only),
// which sizes the reverb for the rate.
class DemoSynth
{
public:
    static constexpr int kVoicePool = 160; // 128 counted voices and room for stolen ones to fade
    static constexpr int kFadingRoom = kVoicePool - 128;
    static constexpr int kMaxLatency = 4095;

    // The audio of one block as the engine sees it; null tables and channels are skipped.
    struct Block
    {
        float* const* mOutputs = nullptr;
        int mOutputCount = 0;
        float* const* mInputs = nullptr;
        int mInputCount = 0;
        float* const* mSidechain = nullptr;
        int mSidechainCount = 0;
        float* const* mFeedback = nullptr;
        int mFeedbackCount = 0;
    };

    DemoSynth(int inFeedbackStreams, int inLatency);

    // The object (the body history is most of it) is brought into memory in one request before
    // the constructor writes it, rather than a fault per page.
    static void* operator new(std::size_t inSize) { return NewPopulated(inSize); }
    static void operator delete(void* inMemory) noexcept { ::operator delete(inMemory); }

    // Set-up only. Throws std::bad_alloc, the synth unchanged, when the reverb's memory for the
    // rate can not be had.
    void SetSampleRate(float inSampleRate);
    float GetSampleRate() const { return mSampleRate; }
    // Silences every voice and clears the effects, the meters and the latency line.
    void Reset();

    // Any thread. False for an unknown id or a value that is not a number; values are clamped to
    // [0, 1]. Output parameters accept any value and keep theirs.
    bool SetParameter(int32_t inId, float inValue);
    bool GetParameter(int32_t inId, float* outValue) const;

    // Audio thread.
    void HandleMidi(const NorvaneMIDIPacket& inPacket);
    // Renders samples [inStart, inEnd) of the block into its outputs and feedback buffers.
    void Render(const Block& inBlock, int inStart, int inEnd);
    // The body resonance for the next segments (null: none). The impulse must stay valid until
    // another is set.
    void SetBodyImpulse(const BodyImpulse* inImpulse) { mBody = inImpulse; }
    // The body sample's loading progress, reported as an output parameter.
    void SetBodyLoading(float inProgress) { mBodyLoading.store(inProgress, std::memory_order_relaxed); }
    // After a process call of inSampleCount samples that took inSeconds: meters and load.
    void FinishBlock(int inSampleCount, double inSeconds);
    // Output parameter packets whose value changed since the last call (at most kParamCount).
    int CollectOutputParameters(ParameterPacket* outPackets, int inMaximum);

    // Inspection for tests and meters.
    int CountActiveVoices() const;
    int CountCountedVoices() const;

private:
    void UpdateParameters();
    void NoteOn(int inNote, int inVelocity);
    void NoteOff(int inNote);
    void SetSustain(bool inDown);
    void SetSostenuto(bool inDown);
    void ReleaseVoice(PianoVoice& ioVoice);
    void StealVoice();
    void EnforcePolyphony();
    PianoVoice* FindFreeVoice();
    void KillAllVoices();
    void RenderSegment(const Block& inBlock, int inOffset, int inCount);
    void ApplyBody(float* ioLeft, float* ioRight, int inCount);

    // Host side: written from any thread.
    std::atomic<float> mValues[kParamCount];
    std::atomic<float> mOutputLevel{0.0f};
    std::atomic<float> mCpuLoad{0.0f};
    std::atomic<float> mBodyLoading{0.0f};

    // Audio side.
    float mApplied[kParamCount];
    float mSampleRate = 44100.0f;
    int mFeedbackStreams;
    int mLatency;

    // Zero bytes are free voices: a voice's memory is taken when it first sounds. SetSampleRate
    // writes in those the polyphony can use (and room to fade), so the audio thread finds them in
    // memory; more are taken only if the polyphony is raised while processing.
    ZeroPageArray<PianoVoice> mVoices;
    uint64_t mAgeCounter = 0;
    int mPolyphony = 64;
    int mTranspose = 0;
    int mKeyRangeLow = 0;    // played notes from mKeyRangeLow to mKeyRangeHigh sound
    int mKeyRangeHigh = 127;
    int mVelocityCurve = kVelocityMedium;
    VelocityResponse mVelocityResponse;
    float mReleaseSeconds = 0.4f;
    NoteSettings mNoteSettings;
    bool mEnabled = true;
    bool mSustainParam = false;
    bool mSustainMidi = false;
    bool mSustainDown = false;
    bool mSostenutoParam = false;
    bool mSostenutoMidi = false;
    bool mSostenutoDown = false;
    bool mSoftParam = false;
    bool mSoftMidi = false;

    Equalizer mEqualizer;
    Reverb mReverb;
    int mReverbType = Reverb::kHall;
    float mReverbTarget = 0.2f;
    float mReverbAmount = 0.2f;
    float mGainTarget = 1.0f;
    float mGain = 1.0f;
    float mSmoothing = 0.002f;

    static constexpr int kBodyHistory = 2048; // a power of two, at least BodyImpulse::kMaxTaps
    static constexpr float kBodyMix = 0.5f;
    static_assert(kBodyHistory >= BodyImpulse::kMaxTaps, "the history holds every tap");
    const BodyImpulse* mBody = nullptr;
    float mBodyHistory[2][kBodyHistory] = {}; // a ring: the taps read up to its start, then from its end
    int mBodyPosition = 0;

    // A ring of mLatency + 1 samples per channel, taken at construction (none without latency);
    // Reset clears it.
    std::unique_ptr<float[]> mDelay[2];
    int mDelayPosition = 0;
    // The reverb's delays, mDelay and mBodyHistory hold only zeros: Reset cleared them and nothing
    // was rendered since.
    bool mDelaysSilent = false;

    float mBlockPeak = 0.0f;
    float mMeter = 0.0f;
    float mLoad = 0.0f;
    float mReportedLevel = -1.0f;
    float mReportedLoad = -1.0f;
    float mReportedBodyLoading = 0.0f;
};

} // namespace Norvane::DemoEngine
