/*
 * Holds the parameter table and converts normalised values from 0 to 1 into the units the engine
 * works in. The table's values are normalised too, so each is tied to its conversion function:
 * changing a range or curve changes what the stored number means. The conversions keep no state;
 * VelocityResponse alone reads members, the points of its curve. The frequency, Q and stepped
 * conversions clamp their input or result, while the others extrapolate beyond 0 to 1, so their
 * callers must stay in range.
 */
#include "DemoParameters.h"

#include <algorithm>
#include <cmath>

namespace Norvane::DemoEngine {

// The fourth column is the number of steps, 0 for a continuous value. Step k of n is stored as k /
// (n - 1): 1/3 with 4 steps is index 1, and 0.5 with 25 steps is index 12, the middle. Volume's
// 60/66 gives -60 + 60 = 0 dB.
const ParamSpec kParamSpecs[kParamCount] = {
    {kParamVolume, "volume", 60.0f / 66.0f, 0, false},           // 0 dB
    {kParamBrightness, "brightness", 0.5f, 0, false},            // 0 %
    {kParamDecay, "decay", 0.58894236f, 0, false},               // 8 s
    {kParamRelease, "release", 0.26590801f, 0, false},           // 0.4 s
    {kParamVelocityCurve, "velocity_curve", 1.0f / 3.0f, 4, false}, // Medium
    {kParamReverbAmount, "reverb_amount", 0.2f, 0, false},       // 20 %
    {kParamReverbType, "reverb_type", 2.0f / 3.0f, 4, false},    // Hall
    {kParamTuning, "tuning", 0.5f, 0, false},                    // 440 Hz
    {kParamTranspose, "transpose", 0.5f, 25, false},             // 0
    {kParamPolyphony, "polyphony", 1.0f / 3.0f, 4, false},       // 64 voices
    {kParamEqLowGain, "eq_band1_gain", 0.5f, 0, false},          // 0 dB
    {kParamEqMidGain, "eq_band2_gain", 0.5f, 0, false},
    {kParamEqHighGain, "eq_band3_gain", 0.5f, 0, false},
    {kParamSustainPedal, "sustain_pedal", 0.0f, 0, false},
    {kParamSostenutoPedal, "sostenuto_pedal", 0.0f, 0, false},
    {kParamSoftPedal, "soft_pedal", 0.0f, 0, false},
    {kParamExpression, "expression", 1.0f, 0, false},
    {kParamOutputLevel, "output_level", 0.0f, 0, true},
    {kParamPluginEnabled, "plugin_enabled", 1.0f, 0, false},
    {kParamCpuLoad, "cpu_load", 0.0f, 0, true},
    {kParamAttack, "attack", 0.0f, 0, false},                    // 1.5 ms: the piano's own onset
    {kParamSustain, "sustain", 0.0f, 0, false},                  // none: held notes ring out
    {kParamBodyLoading, "body_loading", 0.0f, 0, true},
    {kParamKeyRangeLow, "key_range_low", 0.0f, 128, false},   // note 0
    {kParamKeyRangeHigh, "key_range_high", 1.0f, 128, false}, // note 127
    {kParamVelocityPoints, "velocity_points", 0.5f, 5, false},   // two points: no change
    {kParamVelocityX1, "velocity_x1", 0.0f, 0, false},
    {kParamVelocityY1, "velocity_y1", 0.0f, 0, false},
    {kParamVelocityX2, "velocity_x2", 1.0f, 0, false},
    {kParamVelocityY2, "velocity_y2", 1.0f, 0, false},
    {kParamVelocityX3, "velocity_x3", 1.0f, 0, false},
    {kParamVelocityY3, "velocity_y3", 1.0f, 0, false},
    {kParamVelocityX4, "velocity_x4", 1.0f, 0, false},
    {kParamVelocityY4, "velocity_y4", 1.0f, 0, false},
    {kParamEqLowFreq, "eq_band1_freq", 0.34713090f, 0, false},   // 220 Hz
    {kParamEqLowQ, "eq_band1_q", 0.25f, 0, false},        // 0.7071
    {kParamEqMidFreq, "eq_band2_freq", 0.59271708f, 0, false},  // 1200 Hz
    {kParamEqMidQ, "eq_band2_q", 0.24757114f, 0, false},        // 0.7
    {kParamEqHighFreq, "eq_band3_freq", 0.78406084f, 0, false}, // 4500 Hz
    {kParamEqHighQ, "eq_band3_q", 0.25f, 0, false},       // 0.7071
};

float VolumeDb(float inNorm) { return -60.0f + 66.0f * inNorm; }

float Brightness(float inNorm) { return 2.0f * inNorm - 1.0f; }

float DecaySeconds(float inNorm)
{
    // Exp(3): (e^(3x) - 1) / (e^3 - 1)
    const float c = 1.0f / (std::exp(3.0f) - 1.0f);
    // Runs from 0.5 s to 30 s with more travel for short times: 0.5 gives about 5.9 s, where a
    // straight line would give 15.25 s.
    return 0.5f + 29.5f * (std::exp(3.0f * inNorm) - 1.0f) * c;
}

// The square gives finer control of short times: 0.5 is about 1.29 s within 0.05 s to 5 s.
float ReleaseSeconds(float inNorm) { return 0.05f + 4.95f * inNorm * inNorm; }

// Zero still leaves 1.5 ms, so the attack time never becomes 0.
float AttackSeconds(float inNorm) { return 0.0015f + 1.9985f * inNorm * inNorm; }

float TuningHz(float inNorm) { return 430.0f + 20.0f * inNorm; }

float EqGainDb(float inNorm) { return -12.0f + 24.0f * inNorm; }

// Exp(k) over min .. max with k = ln(max / min) is min x (max / min)^value: a logarithmic axis.
float EqFrequencyHz(float inNorm) { return 20.0f * std::pow(1000.0f, std::clamp(inNorm, 0.0f, 1.0f)); }

// Logarithmic from 0.25 to 16: the table's 0.25 gives 0.25 x 64^0.25 = 0.7071.
float EqQ(float inNorm) { return 0.25f * std::pow(64.0f, std::clamp(inNorm, 0.0f, 1.0f)); }

int DiscreteIndex(float inNorm, uint32_t inValuesNb)
{
    // Without this, a count of 0 would make last negative and give the clamp below reversed
    // bounds.
    if (inValuesNb < 2)
        return 0;
    const int last = static_cast<int>(inValuesNb) - 1;
    // Rounds to the nearest step: with 25 values, 0.52 x 24 = 12.48 gives index 12.
    return std::clamp(static_cast<int>(std::lround(inNorm * static_cast<float>(last))), 0, last);
}

// Four choices: 32, 64, 96 or 128 voices.
int Polyphony(float inNorm) { return 32 * (DiscreteIndex(inNorm, 4) + 1); }

float ApplyVelocityCurve(int inVelocity, int inCurve)
{
    // Velocity 0 is treated as 1, so x lies between 1/127 and 1.
    const float x = std::clamp(inVelocity, 1, 127) / 127.0f;
    switch (inCurve)
    {
    // An exponent below 1 lifts the middle and one above 1 lowers it, both leaving 1 in place:
    // velocity 64 (0.504) becomes about 0.66 with Soft and 0.31 with Hard.
    case kVelocitySoft:
        return std::pow(x, 0.6f);
    case kVelocityHard:
        return std::pow(x, 1.7f);
    case kVelocityFixed:
        return 0.8f;
    // Medium and any unknown index are linear.
    default:
        return x;
    }
}

int VelocityResponse::CountOf(float inNorm)
{
    // A curve needs two points, so lower counts are raised to 2.
    return std::clamp(static_cast<int>(std::lround(inNorm * kMaxVelocityPoints)), 2, kMaxVelocityPoints);
}

// Joins the points with straight lines and stays flat outside them. The X values are expected in
// ascending order.
float VelocityResponse::Apply(float inVelocity) const
{
    // Clamped again here because the count indexes the point arrays.
    const int count = std::clamp(mCount, 2, kMaxVelocityPoints);
    if (inVelocity <= mX[0])
        return std::clamp(mY[0], 0.0f, 1.0f);
    for (int i = 1; i < count; ++i)
    {
        if (inVelocity > mX[i])
            continue;
        // Here the velocity is above point i - 1 and not above point i. Between (0.2, 0.1) and
        // (0.6, 0.5), velocity 0.3 gives 0.1 + 0.1 x 0.4 / 0.4 = 0.2. Two points at the same X
        // make a step: that exact velocity takes the earlier Y.
        const float span = mX[i] - mX[i - 1];
        const float y = span > 0.0f ? mY[i - 1] + (inVelocity - mX[i - 1]) * (mY[i] - mY[i - 1]) / span : mY[i];
        return std::clamp(y, 0.0f, 1.0f);
    }
    return std::clamp(mY[count - 1], 0.0f, 1.0f);
}

} // namespace Norvane::DemoEngine
