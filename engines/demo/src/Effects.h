#pragma once

#include <cstddef>
#include <memory>

namespace Norvane::DemoEngine {

// A small stereo reverb: four damped feedback combs and two all-passes per channel, fed with the
// mono sum. The delay memory holds the largest room at the current rate: it is taken at
// construction (for 44,100 Hz) and taken again by SetSampleRate when the rate needs another size
// (set-up only, never while processing); Process never allocates.
class Reverb
{
public:
    static constexpr float kMaxSampleRate = 384000.0f;

    enum Type
    {
        kRoom = 1,
        kHall = 2,
        kChamber = 3,
    };

    Reverb();
    // Rates are held to [1000, kMaxSampleRate]. Throws std::bad_alloc, the reverb unchanged, when
    // the memory for the rate can not be had.
    void SetSampleRate(float inSampleRate);
    // 0 and unknown values are taken as a room. A new type starts from silence.
    void SetType(int inType);
    void Clear();
    // Adds the wet signal of the block, times inAmount, to both channels.
    void Process(float* ioLeft, float* ioRight, int inCount, float inAmount);

private:
    struct Comb
    {
        float* mBuffer = nullptr;
        int mCapacity = 0;
        int mLength = 1;
        int mPosition = 0;
        float mStore = 0.0f;
    };
    struct Allpass
    {
        float* mBuffer = nullptr;
        int mCapacity = 0;
        int mLength = 1;
        int mPosition = 0;
    };

    // Sizes the delay memory for the largest room at inSampleRate (the block is kept when its size
    // is the same) and lays the delays out in it.
    void Allocate(float inSampleRate);
    void UpdateLengths();

    std::unique_ptr<float[]> mMemory; // left uninitialised: Clear() zeroes what the lengths use
    size_t mMemorySize = 0;
    Comb mCombs[2][4];
    Allpass mAllpasses[2][2];
    float mSampleRate = 44100.0f;
    int mType = kHall;
    float mSize = 1.0f;
    float mFeedback = 0.85f;
    float mDamp = 0.25f;
};

// Three bands: a low shelf, a mid peak and a high shelf, each -12 .. +12 dB at its own frequency
// and width. Each band is the bilinear transform (with the frequency prewarped) of the analog
// shelf or peak prototype whose magnitude the editor's multi-band curve draws.
class Equalizer
{
public:
    static constexpr int kNbBands = 3;

    void SetSampleRate(float inSampleRate);
    void SetGains(float inLowDb, float inMidDb, float inHighDb);
    // A band's frequency in hertz and its width (Q).
    void SetBand(int inBand, float inHertz, float inQ);
    void Clear();
    void Process(float* ioLeft, float* ioRight, int inCount);

private:
    struct Biquad
    {
        float mB0 = 1.0f, mB1 = 0.0f, mB2 = 0.0f, mA1 = 0.0f, mA2 = 0.0f;
        float mZ1[2] = {0.0f, 0.0f};
        float mZ2[2] = {0.0f, 0.0f};
    };

    void UpdateCoefficients();

    Biquad mBands[3];
    float mSampleRate = 44100.0f;
    float mGainsDb[3] = {0.0f, 0.0f, 0.0f};
    float mFrequencies[3] = {220.0f, 1200.0f, 4500.0f};
    float mQs[3] = {0.70710678f, 0.7f, 0.70710678f};
};

} // namespace Norvane::DemoEngine
