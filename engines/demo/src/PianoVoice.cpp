/*
 * Synthesises one piano note as a bank of decaying, rotating phasors plus a burst of filtered
 * noise. Start fixes the partials, their amplitudes and their decays, and the later calls build on
 * what it stored. A change of decay goes through SetDecay, which needs the oscillator's frequency
 * again; StringsOf and Turn derive it from the stored key, tuning and rate. Render advances the
 * phasors and adds them to the caller's channels, while EndsSilent tells when the voice has died
 * away.
 */
#include "PianoVoice.h"

#include <algorithm>
#include <cmath>

namespace Norvane::DemoEngine {

namespace {

constexpr float kPi = 3.14159265358979f;
constexpr float kLn1000 = 6.90775528f; // a T60 decay is a factor 1000 in amplitude

// Per-key detune of the second string in cents, fixed and different from key to key.
float StringDetuneCents(int inKey)
{
    // The product wraps modulo 2^32, and bits 16 to 23 give 0 to 255, so the detune lies between
    // 0.35 and 0.95 cents. Key 0 hashes to 0 and gets exactly 0.35.
    const uint32_t h = static_cast<uint32_t>(inKey) * 2654435761u;
    return 0.35f + 0.6f * static_cast<float>((h >> 16) & 0xFF) / 255.0f;
}

// Uniform in [0, 1).
float NextRandom(uint32_t& ioSeed)
{
    ioSeed = ioSeed * 1664525u + 1013904223u;
    // Keeping the top 24 bits lets a float hold the value exactly, so it cannot round up to 1.
    return static_cast<float>(ioSeed >> 8) * (1.0f / 16777216.0f);
}

// Partial n of a stiff string sits at n f0 sqrt(1 + B n^2).
float PartialFrequency(int inPartial, float inF0, float inInharmonicity)
{
    // With B = 0.0004 the tenth partial is stretched by sqrt(1.04), about 1.02, or 34 cents sharp
    // of 10 f0.
    return inPartial * inF0 * std::sqrt(1.0f + inInharmonicity * inPartial * inPartial);
}

} // namespace

PianoVoice::Strings PianoVoice::StringsOf(int inKey, float inTuningHz, float inSampleRate)
{
    Strings strings;
    strings.mF0 = inTuningHz * std::exp2((inKey - 69) / 12.0f);
    // The 18 kHz limit applies from a rate of 40 kHz upwards; at 32 kHz the guard is 14.4 kHz.
    strings.mNyquistGuard = std::min(0.45f * inSampleRate, 18000.0f);
    // B grows towards the treble.
    strings.mInharmonicity = std::clamp(0.0004f * std::exp2((inKey - 60) / 14.0f), 0.00002f, 0.01f);
    strings.mDetune = std::exp2(StringDetuneCents(inKey) / 1200.0f);
    return strings;
}

// Oscillators are stored in pairs, one per string: index 5 is the second string of the third
// partial.
void PianoVoice::Turn(const Strings& inStrings, int inOscillator, float& outCos, float& outSin) const
{
    if (inOscillator >= mOscillators)
    {
        outCos = 1.0f;
        outSin = 0.0f;
        return;
    }
    const int partial = inOscillator / kStrings;
    // This must match the frequency Start chose for such a key, or a later change of decay would
    // also shift its pitch.
    const float fn = mAboveRange ? inStrings.mNyquistGuard * 0.9f
                                 : PartialFrequency(partial + 1, inStrings.mF0, inStrings.mInharmonicity);
    const float freq = inOscillator % kStrings == 0 ? fn : fn * inStrings.mDetune;
    const float omega = 2.0f * kPi * freq / mSampleRate;
    outCos = std::cos(omega);
    outSin = std::sin(omega);
}

// Stores the turn and the shrink as one complex factor. A T60 of 1 s at 48 kHz shrinks by about
// 0.999856 per sample, which multiplies up to 1/1000 after 48000 samples.
void PianoVoice::SetDecay(int inOscillator, float inT60Seconds, float inCos, float inSin)
{
    const int g = inOscillator / 4;
    const int lane = inOscillator % 4;
    const float t60 = std::max(inT60Seconds, 0.001f);
    mT60[inOscillator] = t60;
    // The minimum is not raised when a decay gets longer, so it may be shorter than the true one;
    // that makes LoudSamplesAfter more cautious, not wrong.
    mShortestT60 = std::min(mShortestT60, t60);
    // With the count at zero, the next EndsSilent after rendering estimates the level afresh.
    mLoudSamples = 0;
    const float shrink = std::exp(-kLn1000 / (t60 * mSampleRate));
    mRotRe[g][lane] = shrink * inCos;
    mRotIm[g][lane] = shrink * inSin;
}

void PianoVoice::SetDecay(const Strings& inStrings, int inOscillator, float inT60Seconds)
{
    float cosine = 1.0f;
    float sine = 0.0f;
    Turn(inStrings, inOscillator, cosine, sine);
    SetDecay(inOscillator, inT60Seconds, cosine, sine);
}

// The order matters: the rate, mAboveRange and mOscillators must be set before Turn runs, and
// mShortestT60 must be reset before SetDecay lowers it.
void PianoVoice::Start(int inNote, int inKey, float inVelocity, const NoteSettings& inSettings, uint64_t inAge)
{
    mSampleRate = inSettings.mSampleRate;
    mNote = inNote;
    mAge = inAge;
    mSostenuto = false;
    mState = kHeld;

    const int key = std::clamp(inKey, 0, 127);
    const float v = std::clamp(inVelocity, 0.0f, 1.0f);
    const float bright = std::clamp(inSettings.mBrightness, -1.0f, 1.0f);
    const float soft = inSettings.mSoftPedal ? 1.0f : 0.0f;
    mKey = key;
    mTuningHz = inSettings.mTuningHz;
    const Strings strings = StringsOf(key, mTuningHz, mSampleRate);
    const float f0 = strings.mF0;
    const float nyquistGuard = strings.mNyquistGuard;
    // Spectral slope: hard and bright strokes keep more of the upper partials.
    const float slope = std::clamp(1.9f - 1.1f * v - 0.7f * bright + 0.35f * soft, 0.45f, 3.0f);
    // Loudness over about 34 dB of velocity; the soft pedal takes some away.
    const float amplitude = 0.45f * std::pow(10.0f, -34.0f * (1.0f - v) / 20.0f) * (1.0f - 0.3f * soft);
    // Ring time: lower strings ring longer.
    const float ringTime = std::clamp(inSettings.mDecaySeconds * std::exp2(-(key - 60) / 18.0f), 0.2f, 60.0f);
    const float detune = strings.mDetune;

    float partialAmp[kMaxPartials];
    float partialFreq[kMaxPartials];
    int partials = 0;
    float energy = 0.0f;
    for (int n = 1; n <= kMaxPartials; ++n)
    {
        const float fn = PartialFrequency(n, f0, strings.mInharmonicity);
        // The detuned second string is the higher of the pair, so testing it keeps both below the
        // guard. Frequencies rise with n, so no later partial could fit either.
        if (fn * detune >= nyquistGuard)
            break;
        // The hammer strikes at 12% of the string, which weakens the partials with a node there.
        const float strike = 0.25f + 0.75f * std::fabs(std::sin(kPi * n * 0.12f));
        const float a = std::pow(static_cast<float>(n), -slope) * strike;
        partialAmp[partials] = a;
        partialFreq[partials] = fn;
        energy += a * a;
        ++partials;
    }
    mAboveRange = partials == 0;
    if (mAboveRange)
    {
        // A key above the audible range: keep a single quiet partial below the guard.
        partialAmp[0] = 1.0f;
        partialFreq[0] = nyquistGuard * 0.9f;
        energy = 1.0f;
        partials = 1;
    }
    // Dividing by the root of the summed squares keeps the loudness independent of how many
    // partials fit and how steep the slope is.
    const float scale = amplitude / std::sqrt(energy);

    const int oscillators = partials * kStrings;
    mOscillators = oscillators;
    // Rounds up to whole vectors: 3 partials give 6 oscillators in 2 groups, leaving two padding
    // lanes.
    mGroupCount = (oscillators + 3) / 4;
    mShortestT60 = 60.0f;
    // Padding lanes must be zero because Render sums whole groups.
    for (int g = 0; g < mGroupCount; ++g)
    {
        mRe[g] = Vec4{0.0f, 0.0f, 0.0f, 0.0f};
        mIm[g] = Vec4{0.0f, 0.0f, 0.0f, 0.0f};
        mRotRe[g] = Vec4{0.0f, 0.0f, 0.0f, 0.0f};
        mRotIm[g] = Vec4{0.0f, 0.0f, 0.0f, 0.0f};
    }
    // Seeded from key and velocity alone, so repeating a stroke repeats its phases.
    uint32_t phaseSeed = 0x2545F491u ^ static_cast<uint32_t>(key * 131 + inVelocity * 1000.0f);
    for (int p = 0; p < partials; ++p)
    {
        const float fn = partialFreq[p];
        // Upper partials lose their energy sooner.
        const float t60 = std::clamp(ringTime / (1.0f + fn / 1200.0f), 0.03f, 60.0f);
        for (int s = 0; s < kStrings; ++s)
        {
            const int k = p * kStrings + s;
            float cosine = 1.0f;
            float sine = 0.0f;
            Turn(strings, k, cosine, sine);
            // The first string carries the prompt sound, the second the long aftersound. Phases are
            // scattered so that the partials do not all peak together.
            const float amp = scale * partialAmp[p] * (s == 0 ? 0.68f : 0.32f);
            // The fundamental starts at phase 0 on both strings. Render outputs the imaginary
            // part, so it rises from zero.
            const float phase = p == 0 ? 0.0f : 2.0f * kPi * NextRandom(phaseSeed);
            mRe[k / 4][k % 4] = amp * std::cos(phase);
            mIm[k / 4][k % 4] = amp * std::sin(phase);
            // Stored squared so that HoldAtSustainLevel can compare without a square root.
            const float floor = inSettings.mSustainLevel * amp;
            mSustainFloor[k] = floor * floor;
            // The unequal decays give a two-stage fall: a partial with a T60 of 4 s rings 2 s on
            // the first string and 6 s on the second.
            SetDecay(k, s == 0 ? 0.5f * t60 : 1.5f * t60, cosine, sine);
        }
    }
    mSustainPending = inSettings.mSustainLevel > 0.0f;
    // A zero T60 makes Release pass over the padding lanes, and a zero floor makes
    // HoldAtSustainLevel do the same.
    for (int k = oscillators; k < mGroupCount * 4; ++k)
    {
        mSustainFloor[k] = 0.0f;
        mT60[k] = 0.0f;
    }

    // Hammer noise: brighter and louder with velocity, shorter in the treble.
    mNoiseLevel = amplitude * (0.05f + 0.2f * v) * (1.0f + 0.5f * bright);
    // Middle C at 440 Hz tuning, full velocity and neutral brightness gives 261.6 * 15, about 3.9
    // kHz.
    const float cutoff = std::clamp(f0 * (3.0f + 12.0f * v) * std::exp2(bright), 200.0f, 0.4f * mSampleRate);
    mNoiseCoef = 1.0f - std::exp(-2.0f * kPi * cutoff / mSampleRate);
    // The low-pass takes power away in proportion to its coefficient: give it back.
    mNoiseGain = std::min(0.7f / std::sqrt(mNoiseCoef), 8.0f);
    // From 75 ms at key 0 down to 15 ms at key 127.
    const float noiseT60 = 0.015f + 0.06f * (1.0f - key / 127.0f);
    mNoiseDecay = std::exp(-kLn1000 / (noiseT60 * mSampleRate));
    mShortestT60 = std::min(mShortestT60, noiseT60);
    mLoudSamples = 0;
    mNoiseLow1 = 0.0f;
    mNoiseLow2 = 0.0f;
    mNoiseSeed = 0x9E3779B9u ^ (static_cast<uint32_t>(inAge) * 747796405u) ^ static_cast<uint32_t>(key);
    // Xorshift stays at zero forever once it is there, which would silence the noise.
    if (mNoiseSeed == 0)
        mNoiseSeed = 1;

    // A short onset so that the scattered phases do not click.
    mAttack = 0.0f;
    // A one-pole rise: the gain reaches about 63% after the attack time.
    mAttackCoef = 1.0f - std::exp(-1.0f / (std::max(inSettings.mAttackSeconds, 0.0001f) * mSampleRate));

    // Bass to the left, treble to the right, at equal power.
    const float pan = std::clamp((key - 64) / 64.0f, -1.0f, 1.0f) * 0.5f;
    // The pan is limited to half the width, so key 0 gives gains of about 0.92 left and 0.38
    // right, and key 64 gives 0.71 in both.
    const float angle = (pan + 1.0f) * kPi * 0.25f;
    mGainLeft = std::cos(angle);
    mGainRight = std::sin(angle);
}

// Shortens decays without touching the phasors, so the sound continues without a jump. The state
// is left to the caller.
void PianoVoice::Release(float inReleaseSeconds)
{
    const Strings strings = StringsOf(mKey, mTuningHz, mSampleRate);
    const int oscillators = mGroupCount * 4;
    for (int k = 0; k < oscillators; ++k)
    {
        if (mT60[k] > inReleaseSeconds)
            SetDecay(strings, k, inReleaseSeconds);
    }
}

void PianoVoice::Fade(float inSeconds)
{
    Release(inSeconds);
    // The smaller factor is the faster decay, so noise that already dies sooner keeps its pace.
    mNoiseDecay = std::min(mNoiseDecay, std::exp(-kLn1000 / (inSeconds * mSampleRate)));
    mShortestT60 = std::min(mShortestT60, inSeconds);
    // Needed here as well, because Release may have found no partial to shorten and so not reset
    // the count.
    mLoudSamples = 0;
    mState = kFading;
}

void PianoVoice::Render(float* ioLeft, float* ioRight, int inCount)
{
    if (mState == kFree)
        return;
    const int count = std::min(inCount, kMaxSegment);
    float mono[kMaxSegment];
    for (int i = 0; i < count; ++i)
    {
        Vec4 sum = {0.0f, 0.0f, 0.0f, 0.0f};
        for (int g = 0; g < mGroupCount; ++g)
        {
            // Both old values are copied first, since each new component depends on the two of
            // them.
            const Vec4 re = mRe[g];
            const Vec4 im = mIm[g];
            const Vec4 nextIm = re * mRotIm[g] + im * mRotRe[g];
            mRe[g] = re * mRotRe[g] - im * mRotIm[g];
            mIm[g] = nextIm;
            sum += nextIm;
        }
        mono[i] = (sum[0] + sum[1]) + (sum[2] + sum[3]);
    }
    // Below this level the noise is set to zero instead of decaying on towards denormal numbers.
    if (mNoiseLevel > 1.0e-7f)
    {
        for (int i = 0; i < count; ++i)
        {
            mNoiseSeed ^= mNoiseSeed << 13;
            mNoiseSeed ^= mNoiseSeed >> 17;
            mNoiseSeed ^= mNoiseSeed << 5;
            const float white = static_cast<float>(static_cast<int32_t>(mNoiseSeed)) * (1.0f / 2147483648.0f);
            mNoiseLow1 += mNoiseCoef * (white - mNoiseLow1);
            mNoiseLow2 += mNoiseCoef * (mNoiseLow1 - mNoiseLow2);
            mono[i] += mNoiseLow2 * mNoiseLevel * mNoiseGain;
            mNoiseLevel *= mNoiseDecay;
        }
    }
    else
    {
        mNoiseLevel = 0.0f;
    }
    // Applied after the noise is mixed in, so the onset shapes strings and hammer alike. Once the
    // gain is within 0.0001 of 1 it is skipped.
    if (mAttack < 0.9999f)
    {
        for (int i = 0; i < count; ++i)
        {
            mAttack += (1.0f - mAttack) * mAttackCoef;
            mono[i] *= mAttack;
        }
    }
    for (int i = 0; i < count; ++i)
    {
        ioLeft[i] += mono[i] * mGainLeft;
        ioRight[i] += mono[i] * mGainRight;
    }
    if (mSustainPending && mState == kHeld)
        HoldAtSustainLevel();
}

void PianoVoice::HoldAtSustainLevel()
{
    // Worked out once an oscillator comes down to its level, which most segments do not see.
    Strings strings;
    bool haveStrings = false;
    bool pending = false;
    for (int k = 0; k < mGroupCount * 4; ++k)
    {
        // Skips oscillators without a level and those already held.
        if (mSustainFloor[k] <= 0.0f || mT60[k] >= kHeldT60)
            continue;
        const float re = mRe[k / 4][k % 4];
        const float im = mIm[k / 4][k % 4];
        if (re * re + im * im <= mSustainFloor[k])
        {
            if (!haveStrings)
                strings = StringsOf(mKey, mTuningHz, mSampleRate);
            haveStrings = true;
            SetDecay(strings, k, kHeldT60);
        }
        else
            pending = true;
    }
    // Once no oscillator is left to wait for, Render stops calling this.
    mSustainPending = pending;
}

// The sum |re| + |im| is at least the phasor's length, so no square root is needed for a bound.
// The attack gain is left out, so a voice still rising is not taken for silent.
float PianoVoice::LevelEstimate() const
{
    if (mState == kFree)
        return 0.0f;
    float sum = mNoiseLevel * mNoiseGain;
    for (int g = 0; g < mGroupCount; ++g)
    {
        for (int lane = 0; lane < 4; ++lane)
            sum += std::fabs(mRe[g][lane]) + std::fabs(mIm[g][lane]);
    }
    return sum * std::max(mGainLeft, mGainRight);
}

// Counts down first: with 100 loud samples known, a segment of 64 leaves 36 and the next leaves
// -28, which triggers an estimate.
bool PianoVoice::EndsSilent(int inRendered)
{
    mLoudSamples -= inRendered;
    if (mLoudSamples >= 0)
        return false;
    const float level = LevelEstimate();
    if (level < kSilence)
        return true;
    mLoudSamples = LoudSamplesAfter(level);
    return false;
}

int PianoVoice::LoudSamplesAfter(float inLevel) const
{
    // A level of 0.08 gives a margin of 1000, which is one whole shortest T60: 1440 samples for
    // 0.03 s at 48 kHz.
    const float margin = inLevel / (4.0f * kSilence);
    // Written as negated comparisons so that a NaN also returns 0.
    if (!(margin > 1.0f) || !(mShortestT60 > 0.0f))
        return 0;
    // The level falls by a factor 1000 per shortest T60 at most.
    const float samples = std::log(margin) / kLn1000 * mShortestT60 * mSampleRate;
    // Compared as floats before the cast, because converting a float too large for int is
    // undefined.
    return samples >= static_cast<float>(kMaxLoudSamples) ? kMaxLoudSamples : static_cast<int>(samples);
}

} // namespace Norvane::DemoEngine
