#pragma once

#include <cstdint>
#include <type_traits>

namespace Norvane::DemoEngine {

// Longest stretch of samples rendered in one go.
constexpr int kMaxSegment = 64;

// What a note takes from the parameters when it starts.
struct NoteSettings
{
    float mSampleRate = 44100.0f;
    float mTuningHz = 440.0f;     // A4
    float mDecaySeconds = 8.0f;   // ring time of middle C while held
    float mBrightness = 0.0f;     // -1 .. 1
    bool mSoftPedal = false;
    float mAttackSeconds = 0.0015f; // time constant of the onset
    float mSustainLevel = 0.0f;     // share of each partial's strike level it keeps while held; 0: none
};

// One struck note: two slightly detuned strings, each a sum of decaying inharmonic partials, plus
// the hammer's noise. Every partial is a complex phasor turned and shrunk by a fixed factor per
// sample, so a sample costs one complex multiplication per partial and nothing is allocated.
// Plain data: zero bytes are a free voice, and Start sets everything a sounding voice reads.
class PianoVoice
{
public:
    enum State : uint8_t
    {
        kFree,      // silent, available
        kHeld,      // key down
        kSustained, // key up, held by a pedal
        kReleased,  // damped, dying out
        kFading,    // stolen: dying out within a few milliseconds
    };

    static constexpr int kMaxPartials = 24;
    static constexpr int kStrings = 2;
    static constexpr int kMaxOscillators = kMaxPartials * kStrings;
    static constexpr int kGroups = kMaxOscillators / 4;

    // inNote is the note as played (matched by note-offs), inKey the sounding key after
    // transposition, inVelocity the curved velocity in (0, 1].
    void Start(int inNote, int inKey, float inVelocity, const NoteSettings& inSettings, uint64_t inAge);
    // The dampers fall: every partial dies within the release time (or sooner if it already did).
    void Release(float inReleaseSeconds);
    // Dies within inSeconds: used when the voice is stolen or its key is struck again.
    void Fade(float inSeconds);
    void Kill() { mState = kFree; }

    // Adds inCount (at most kMaxSegment) samples to the two channels.
    void Render(float* ioLeft, float* ioRight, int inCount);

    // An upper bound of the voice's output amplitude.
    float LevelEstimate() const;
    bool IsSilent() const { return LevelEstimate() < kSilence; }
    // Whether the voice is silent after inRendered more samples: the same answer as IsSilent, but
    // the level is estimated only once the voice may have come near silence. After each estimate
    // the voice knows for how many samples it stays loud, from the level and its fastest decay;
    // starting, releasing or fading it starts the count again.
    bool EndsSilent(int inRendered);

    State GetState() const { return mState; }
    void SetState(State inState) { mState = inState; }
    bool IsActive() const { return mState != kFree; }
    // Whether the voice counts against the polyphony (fading voices do not).
    bool IsCounted() const { return mState == kHeld || mState == kSustained || mState == kReleased; }
    int GetNote() const { return mNote; }
    uint64_t GetAge() const { return mAge; }
    bool IsSostenutoHeld() const { return mSostenuto; }
    void SetSostenutoHeld(bool inHeld) { mSostenuto = inHeld; }

    static constexpr float kSilence = 2.0e-5f; // about -94 dBFS
    // The decay time of a partial held at its sustain level: long enough to sound steady, short
    // enough that rounding never makes it grow.
    static constexpr float kHeldT60 = 600.0f;
    // The longest stretch a voice is known to stay loud without estimating its level again: bounds
    // the rounding of its turning partials.
    static constexpr int kMaxLoudSamples = 4096;

private:
    typedef float Vec4 __attribute__((vector_size(16)));

    // What the oscillators' turning is made of, from the key, the tuning and the rate: kept out of
    // the voice (160 voices of 48 oscillators) and worked out again when a decay changes.
    struct Strings
    {
        float mF0 = 0.0f;
        float mInharmonicity = 0.0f;
        float mDetune = 1.0f;
        float mNyquistGuard = 0.0f;
    };
    static Strings StringsOf(int inKey, float inTuningHz, float inSampleRate);
    // The per-sample turn of an oscillator without its decay (cos, sin of its angular step); an
    // oscillator past the partials stands still.
    void Turn(const Strings& inStrings, int inOscillator, float& outCos, float& outSin) const;
    void SetDecay(int inOscillator, float inT60Seconds, float inCos, float inSin);
    void SetDecay(const Strings& inStrings, int inOscillator, float inT60Seconds);
    // How many samples the voice stays above kSilence, at least, from an estimated level: nothing
    // decays faster than mShortestT60, and an estimate can be up to sqrt(2) above the partials'
    // amplitudes (|re| + |im|) plus the hammer noise cut at its floor. A factor 4 covers both.
    int LoudSamplesAfter(float inLevel) const;
    // While the key is held, stops the decay of every partial that came down to its sustain level.
    void HoldAtSustainLevel();

    Vec4 mRe[kGroups];
    Vec4 mIm[kGroups];
    Vec4 mRotRe[kGroups]; // per-sample rotation including the decay
    Vec4 mRotIm[kGroups];
    float mT60[kMaxOscillators]; // current decay time of each oscillator, seconds
    // The squared amplitude each oscillator stops decaying at while held (0: none), and whether
    // any oscillator still decays towards its level.
    float mSustainFloor[kMaxOscillators];
    bool mSustainPending;
    int mGroupCount;
    int mOscillators;
    int mKey;
    float mTuningHz;
    bool mAboveRange; // a single quiet partial below the guard: no partial of the key fits
    float mShortestT60; // of the oscillators and the hammer noise, seconds
    int mLoudSamples;   // samples still known to be loud; negative: estimate again

    float mSampleRate;
    float mGainLeft;
    float mGainRight;
    float mAttack;
    float mAttackCoef;

    float mNoiseLevel;
    float mNoiseDecay;
    float mNoiseCoef;
    float mNoiseGain;
    float mNoiseLow1;
    float mNoiseLow2;
    uint32_t mNoiseSeed;

    State mState;
    bool mSostenuto;
    int mNote;
    uint64_t mAge;
};

static_assert(PianoVoice::kFree == 0 && std::is_trivially_copyable_v<PianoVoice>,
              "a voice of zero bytes is free");

} // namespace Norvane::DemoEngine
