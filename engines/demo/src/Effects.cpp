/*
 * Adds a reverb tail to a stereo block and shapes a block with three filters in series, both in
 * place. The reverb cuts one memory block into delay lines, so capacities come first, then the
 * lengths for the current size and rate, then zeroing; SetSampleRate runs all three steps, SetType
 * the last two. The equaliser turns its stored settings into coefficients when a setter changes
 * them, and its Process only reads those. Both effects carry their state between calls, so a
 * stream may be cut into blocks of any length. No member is guarded, so setters and Process must
 * not overlap on one object.
 */
#include "Effects.h"

#include "ZeroPageArray.h"

#include <algorithm>
#include <cmath>

namespace Norvane::DemoEngine {

namespace {

constexpr float kPi = 3.14159265358979f;
// Delay lengths at 44,100 Hz for the largest room; the right channel is 23 samples longer.
constexpr int kCombLengths[4] = {1116, 1188, 1277, 1356};
constexpr int kAllpassLengths[2] = {556, 441};
constexpr int kStereoSpread = 23;
// Offsets the build-up in the combs: with the hall's feedback of 0.85, a constant input of 1
// settles at 0.05 * 4 / (1 - 0.85), about 1.33, before inAmount.
constexpr float kInputGain = 0.05f;
constexpr float kAllpassFeedback = 0.5f;

// The samples a delay of inLength (at 44,100 Hz, largest room) needs at inSampleRate: room for the
// right channel's spread and for rounding.
int CapacityFor(int inLength, float inSampleRate)
{
    // For 1116 at 44,100 Hz this gives 1139 + 1 = 1140 samples.
    return static_cast<int>(std::ceil((inLength + kStereoSpread) * inSampleRate / 44100.0f)) + 1;
}

} // namespace

Reverb::Reverb()
{
    // The capacities must exist before SetType, which clamps the lengths to them and zeroes the
    // buffers.
    Allocate(mSampleRate);
    SetType(kHall);
}

void Reverb::Allocate(float inSampleRate)
{
    size_t total = 0;
    for (int c = 0; c < 4; ++c)
        total += 2 * static_cast<size_t>(CapacityFor(kCombLengths[c], inSampleRate));
    for (int a = 0; a < 2; ++a)
        total += 2 * static_cast<size_t>(CapacityFor(kAllpassLengths[a], inSampleRate));
    // The new array is obtained before reset gives up the old one, so a throw leaves the delay
    // lines pointing at valid memory.
    if (!mMemory || total != mMemorySize)
    {
        mMemory.reset(new float[total]);
        mMemorySize = total;
        // Construction and SetSampleRate run at set-up: one request brings the delay lines in,
        // rather than a fault per page when Clear first writes them.
        PopulateWritablePages(mMemory.get(), total * sizeof(float));
    }

    // The layout takes the same CapacityFor sizes as the total above, so the last delay line ends
    // exactly at the end of the block. Changing one loop means changing the other.
    float* next = mMemory.get();
    for (int ch = 0; ch < 2; ++ch)
    {
        for (int c = 0; c < 4; ++c)
        {
            mCombs[ch][c].mBuffer = next;
            mCombs[ch][c].mCapacity = CapacityFor(kCombLengths[c], inSampleRate);
            next += mCombs[ch][c].mCapacity;
        }
        for (int a = 0; a < 2; ++a)
        {
            mAllpasses[ch][a].mBuffer = next;
            mAllpasses[ch][a].mCapacity = CapacityFor(kAllpassLengths[a], inSampleRate);
            next += mAllpasses[ch][a].mCapacity;
        }
    }
}

void Reverb::SetSampleRate(float inSampleRate)
{
    const float rate = std::clamp(inSampleRate, 1000.0f, kMaxSampleRate);
    Allocate(rate); // first: should it throw, the reverb stays as it was
    mSampleRate = rate;
    UpdateLengths();
    Clear();
}

void Reverb::SetType(int inType)
{
    // A size above 1 would not fit the capacities, and UpdateLengths would cut the delays short.
    // Feedback must stay below 1 for the tail to die away.
    switch (inType)
    {
    case kHall:
        mSize = 1.0f, mFeedback = 0.85f, mDamp = 0.25f;
        break;
    case kChamber:
        mSize = 0.8f, mFeedback = 0.80f, mDamp = 0.5f;
        break;
    default:
        inType = kRoom;
        mSize = 0.6f, mFeedback = 0.76f, mDamp = 0.4f;
        break;
    }
    mType = inType;
    UpdateLengths();
    // This also runs when the type is unchanged, so setting the same type again cuts off a
    // sounding tail.
    Clear();
}

void Reverb::UpdateLengths()
{
    const float scale = mSize * mSampleRate / 44100.0f;
    for (int ch = 0; ch < 2; ++ch)
    {
        const int spread = ch * kStereoSpread;
        for (int c = 0; c < 4; ++c)
        {
            Comb& comb = mCombs[ch][c];
            // In a room (0.6) at 44,100 Hz the first comb gets 670 samples on the left and, with
            // the spread, 683 on the right. The lower bound of 1 keeps position 0 valid.
            comb.mLength = std::clamp(static_cast<int>(std::lround((kCombLengths[c] + spread) * scale)), 1, comb.mCapacity);
            comb.mPosition = 0;
        }
        for (int a = 0; a < 2; ++a)
        {
            Allpass& allpass = mAllpasses[ch][a];
            allpass.mLength =
                std::clamp(static_cast<int>(std::lround((kAllpassLengths[a] + spread) * scale)), 1, allpass.mCapacity);
            allpass.mPosition = 0;
        }
    }
}

// Only the samples within the lengths are ever read: every change of the lengths clears.
void Reverb::Clear()
{
    for (auto& channel : mCombs)
    {
        for (auto& comb : channel)
        {
            std::fill(comb.mBuffer, comb.mBuffer + comb.mLength, 0.0f);
            // The filter memory feeds the buffer, so leaving it would start a new tail from old
            // sound. Positions can stay where they are, as every sample they can reach is zero.
            comb.mStore = 0.0f;
        }
    }
    for (auto& channel : mAllpasses)
        for (auto& allpass : channel)
            std::fill(allpass.mBuffer, allpass.mBuffer + allpass.mLength, 0.0f);
}

void Reverb::Process(float* ioLeft, float* ioRight, int inCount, float inAmount)
{
    float* io[2] = {ioLeft, ioRight};
    for (int i = 0; i < inCount; ++i)
    {
        // Taken before either channel is written, so the right channel's reverb does not pick up
        // the left's wet signal.
        const float input = (ioLeft[i] + ioRight[i]) * 0.5f * kInputGain;
        for (int ch = 0; ch < 2; ++ch)
        {
            float wet = 0.0f;
            for (auto& comb : mCombs[ch])
            {
                const float out = comb.mBuffer[comb.mPosition];
                // A one-pole low-pass in the feedback path makes high frequencies fade sooner than
                // low ones. Its gain at DC is 1, so mFeedback alone sets how long the lowest ones
                // last.
                comb.mStore = out * (1.0f - mDamp) + comb.mStore * mDamp;
                comb.mBuffer[comb.mPosition] = input + comb.mStore * mFeedback;
                if (++comb.mPosition >= comb.mLength)
                    comb.mPosition = 0;
                wet += out;
            }
            for (auto& allpass : mAllpasses[ch])
            {
                const float delayed = allpass.mBuffer[allpass.mPosition];
                allpass.mBuffer[allpass.mPosition] = wet + delayed * kAllpassFeedback;
                if (++allpass.mPosition >= allpass.mLength)
                    allpass.mPosition = 0;
                // The buffer write above needs the incoming wet value, so it has to come before
                // this line replaces it. A single 1 comes out as -1 at once, then 1 after mLength
                // samples, then 0.5 after as many again.
                wet = delayed - wet;
            }
            io[ch][i] += wet * inAmount;
        }
    }
}

void Equalizer::SetSampleRate(float inSampleRate)
{
    mSampleRate = inSampleRate;
    UpdateCoefficients();
    Clear();
}

void Equalizer::SetGains(float inLowDb, float inMidDb, float inHighDb)
{
    // Skips the trigonometry for repeated values. When a gain does change, the filter memories are
    // kept, so the sound carries on through the change.
    if (inLowDb == mGainsDb[0] && inMidDb == mGainsDb[1] && inHighDb == mGainsDb[2])
        return;
    mGainsDb[0] = inLowDb;
    mGainsDb[1] = inMidDb;
    mGainsDb[2] = inHighDb;
    UpdateCoefficients();
}

void Equalizer::SetBand(int inBand, float inHertz, float inQ)
{
    if (inBand < 0 || inBand >= kNbBands)
        return;
    if (inHertz == mFrequencies[inBand] && inQ == mQs[inBand])
        return;
    mFrequencies[inBand] = inHertz;
    mQs[inBand] = inQ;
    UpdateCoefficients();
}

void Equalizer::Clear()
{
    for (auto& band : mBands)
    {
        band.mZ1[0] = band.mZ1[1] = 0.0f;
        band.mZ2[0] = band.mZ2[1] = 0.0f;
    }
}

void Equalizer::UpdateCoefficients()
{
    for (int b = 0; b < kNbBands; ++b)
    {
        // Holds the frequency below half the sample rate, where the formulas stop working: at
        // 44,100 Hz the limit is 19,845 Hz.
        const float f0 = std::clamp(mFrequencies[b], 1.0f, 0.45f * mSampleRate);
        const float q = std::max(mQs[b], 0.01f);
        // This is the square root of the band's amplitude gain, as the formulas apply it twice:
        // +12 dB gives about 1.995, and its square, 3.98, is the gain reached. At 0 dB it is 1,
        // the b and a terms match, and the band passes its input unchanged.
        const float a = std::pow(10.0f, mGainsDb[b] / 40.0f);
        const float w0 = 2.0f * kPi * f0 / mSampleRate;
        const float cosw = std::cos(w0);
        const float sinw = std::sin(w0);
        float b0, b1, b2, a0, a1, a2;
        // The middle band is the peak: far from its frequency the gain returns to 1, and a larger
        // Q narrows it.
        if (b == 1)
        {
            const float alpha = sinw / (2.0f * q);
            b0 = 1.0f + alpha * a;
            b1 = -2.0f * cosw;
            b2 = 1.0f - alpha * a;
            a0 = 1.0f + alpha / a;
            a1 = -2.0f * cosw;
            a2 = 1.0f - alpha / a;
        }
        else
        {
            const float alpha = sinw / (2.0f * q);
            const float twoSqrtAAlpha = 2.0f * std::sqrt(a) * alpha;
            // Band 0 is the low shelf; the last band mirrors it by flipping the sign of the cosine
            // terms, which swaps the low and high ends.
            if (b == 0)
            {
                b0 = a * ((a + 1.0f) - (a - 1.0f) * cosw + twoSqrtAAlpha);
                b1 = 2.0f * a * ((a - 1.0f) - (a + 1.0f) * cosw);
                b2 = a * ((a + 1.0f) - (a - 1.0f) * cosw - twoSqrtAAlpha);
                a0 = (a + 1.0f) + (a - 1.0f) * cosw + twoSqrtAAlpha;
                a1 = -2.0f * ((a - 1.0f) + (a + 1.0f) * cosw);
                a2 = (a + 1.0f) + (a - 1.0f) * cosw - twoSqrtAAlpha;
            }
            else
            {
                b0 = a * ((a + 1.0f) + (a - 1.0f) * cosw + twoSqrtAAlpha);
                b1 = -2.0f * a * ((a - 1.0f) + (a + 1.0f) * cosw);
                b2 = a * ((a + 1.0f) + (a - 1.0f) * cosw - twoSqrtAAlpha);
                a0 = (a + 1.0f) - (a - 1.0f) * cosw + twoSqrtAAlpha;
                a1 = 2.0f * ((a - 1.0f) - (a + 1.0f) * cosw);
                a2 = (a + 1.0f) - (a - 1.0f) * cosw - twoSqrtAAlpha;
            }
        }
        Biquad& band = mBands[b];
        // Dividing by a0 here spares Process a division per sample; it takes the leading feedback
        // coefficient as 1.
        band.mB0 = b0 / a0;
        band.mB1 = b1 / a0;
        band.mB2 = b2 / a0;
        band.mA1 = a1 / a0;
        band.mA2 = a2 / a0;
    }
}

void Equalizer::Process(float* ioLeft, float* ioRight, int inCount)
{
    float* io[2] = {ioLeft, ioRight};
    // Each band filters the whole block before the next one reads it, so their gains in dB add up.
    for (auto& band : mBands)
    {
        for (int ch = 0; ch < 2; ++ch)
        {
            float* x = io[ch];
            float z1 = band.mZ1[ch];
            float z2 = band.mZ2[ch];
            for (int i = 0; i < inCount; ++i)
            {
                const float in = x[i];
                const float out = band.mB0 * in + z1;
                // Uses z2 from the previous sample, so it must run before z2 is updated.
                z1 = band.mB1 * in - band.mA1 * out + z2;
                z2 = band.mB2 * in - band.mA2 * out;
                x[i] = out;
            }
            // Hands the filter memory to the next call; without it each block would start with a
            // click.
            band.mZ1[ch] = z1;
            band.mZ2[ch] = z2;
        }
    }
}

} // namespace Norvane::DemoEngine
