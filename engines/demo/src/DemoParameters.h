#pragma once

#include <cstdint>

namespace Norvane::DemoEngine {

// The engine's parameters. Every value the engine receives is normalised to [0, 1]: continuous
// parameters on the same curves and ranges as the instrument's parameter file, discrete ones as
// index / (number of values - 1).
enum ParamId : int32_t
{
    kParamVolume = 100,      // -60 .. +6 dB, linear in dB
    kParamBrightness,        // -100 .. +100 %
    kParamDecay,             // 0.5 .. 30 s on the Exp(3) curve: time the strings ring while held
    kParamRelease,           // 0.05 .. 5 s on the X(2) curve: time the dampers take
    kParamVelocityCurve,     // 4 values: Soft, Medium, Hard, Fixed
    kParamReverbAmount,      // 0 .. 100 %
    kParamReverbType,        // 4 values: 0 and 1 Room, 2 Hall, 3 Chamber
    kParamTuning,            // 430 .. 450 Hz for A4
    kParamTranspose,         // 25 values: -12 .. +12 semitones
    kParamPolyphony,         // 4 values: 32, 64, 96, 128 voices
    kParamEqLowGain,         // -12 .. +12 dB, low shelf
    kParamEqMidGain,         // -12 .. +12 dB, mid peak
    kParamEqHighGain,        // -12 .. +12 dB, high shelf
    kParamSustainPedal,      // down from 0.5
    kParamSostenutoPedal,    // down from 0.5
    kParamSoftPedal,         // down from 0.5
    kParamExpression,        // output gain, squared
    kParamOutputLevel,       // output: peak level of the output, linear, 1 = full scale
    kParamPluginEnabled,     // from 0.5 the piano sounds
    kParamCpuLoad,           // output: share of the block's duration spent rendering
    // The envelope page's onset and held level.
    kParamAttack,            // 0.0015 .. 2 s on the X(2) curve: time constant of the onset
    kParamSustain,           // 0 .. 100 %: level a held note settles at, of its strike level
    // The body sample's loading, for the editor's progress bar.
    kParamBodyLoading,       // output: 0 before any, 0.1 asked for, 0.5 being read, 1 done
    // The key range: notes played below the low key or above the high key are not played.
    kParamKeyRangeLow,       // 128 values: note 0 .. 127
    kParamKeyRangeHigh,      // 128 values: note 0 .. 127
    // The velocity response drawn on the envelope page, applied after the velocity curve: the
    // number of points (5 values: 0 .. 4, at least 2 used) and each point's input and output, 0 .. 1.
    kParamVelocityPoints,
    kParamVelocityX1,
    kParamVelocityY1,
    kParamVelocityX2,
    kParamVelocityY2,
    kParamVelocityX3,
    kParamVelocityY3,
    kParamVelocityX4,
    kParamVelocityY4,
    // The equaliser's band frequencies (20 .. 20000 Hz on the Exp(ln 1000) curve: 20 x 1000^value)
    // and widths (0.25 .. 16 on the Exp(ln 64) curve: 0.25 x 64^value), band by band.
    kParamEqLowFreq,
    kParamEqLowQ,
    kParamEqMidFreq,
    kParamEqMidQ,
    kParamEqHighFreq,
    kParamEqHighQ,
    kParamEnd
};

// The one data parameter: the path of the body-resonance sample file (text, up to its first zero
// byte; empty: no resonance). Reported after the float parameters.
constexpr int32_t kParamBodySample = 200;
constexpr const char* kBodySampleName = "body_sample";

constexpr int32_t kParamFirst = kParamVolume;
constexpr int32_t kParamCount = kParamEnd - kParamFirst;

struct ParamSpec
{
    ParamId mId;
    const char* mName;
    float mDefault;     // normalised
    uint32_t mValuesNb; // 0 = continuous
    bool mIsOutput;     // reported by the engine, not set by the host
};

// In index order (index = id - kParamFirst).
extern const ParamSpec kParamSpecs[kParamCount];

inline bool IsValidParamId(int32_t inId) { return inId >= kParamFirst && inId < kParamEnd; }
inline int32_t ParamIndex(int32_t inId) { return inId - kParamFirst; }

// Conversions from the normalised value to the engine's units.
float VolumeDb(float inNorm);
float Brightness(float inNorm);
float DecaySeconds(float inNorm);
float ReleaseSeconds(float inNorm);
float AttackSeconds(float inNorm);
float TuningHz(float inNorm);
float EqGainDb(float inNorm);
float EqFrequencyHz(float inNorm);
float EqQ(float inNorm);
// The index of a discrete value among inValuesNb.
int DiscreteIndex(float inNorm, uint32_t inValuesNb);
// The voices the polyphony parameter allows: 32, 64, 96 or 128.
int Polyphony(float inNorm);

enum VelocityCurve
{
    kVelocitySoft = 0,
    kVelocityMedium = 1,
    kVelocityHard = 2,
    kVelocityFixed = 3,
};

// Velocity 1..127 through the curve, to (0, 1].
float ApplyVelocityCurve(int inVelocity, int inCurve);

// The drawn velocity response: up to kMaxVelocityPoints points sorted by input, joined by lines;
// flat before the first and after the last. Two points (0, 0) and (1, 1) change nothing.
constexpr int kMaxVelocityPoints = 4;
struct VelocityResponse
{
    int mCount = 2;
    float mX[kMaxVelocityPoints] = {0.0f, 1.0f, 1.0f, 1.0f};
    float mY[kMaxVelocityPoints] = {0.0f, 1.0f, 1.0f, 1.0f};

    // The point count a normalised count parameter stands for, at least 2.
    static int CountOf(float inNorm);
    float Apply(float inVelocity) const;
};

} // namespace Norvane::DemoEngine
