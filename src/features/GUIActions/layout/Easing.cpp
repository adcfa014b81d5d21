/*
 * Turns a linear progress into an eased one, and maps curve names to enum values and back. The
 * numeric value of EasingType links the parts: it is the index into the name table and the case
 * label in ApplyEasing, so the enum and the table must keep the same order. A caller resolves a
 * name once with GetEasingFromName, then calls ApplyEasing for each frame. Nothing here keeps
 * state.
 */
#include "GUIActions/layout/Easing.h"

#include <cmath>

namespace Norvane::JuceNorvaneLib {

namespace {

// Indexed by EasingType. A new curve needs its name at the same position as its enumerator; a
// missing one would leave a null pointer at the end, which the string comparison in
// GetEasingFromName must not meet.
constexpr const char* kEasingNames[kEasingCount] = {
    "Linear",           "InQuad",          "OutQuad",           "InOutQuad",         "InCubic",
    "OutCubic",         "InOutCubic",      "InQuart",           "OutQuart",          "InOutQuart",
    "InQuint",          "OutQuint",        "InOutQuint",        "SineEaseIn",        "SineEaseOut",
    "SineEaseInOut",    "CircularEaseIn",  "CircularEaseOut",   "CircularEaseInOut", "ExponentialEaseIn",
    "ExponentialEaseOut", "ExponentialEaseInOut", "ElasticEaseIn", "ElasticEaseOut", "ElasticEaseInOut",
    "BackEaseIn",       "BackEaseOut",     "BackEaseInOut",     "BounceEaseIn",      "BounceEaseOut",
    "BounceEaseInOut"};

constexpr float kPi = 3.14159265358979f;
constexpr float kHalfPi = kPi / 2.0f;
// The sine of 13 pi / 2 is 1, so the elastic ease-in ends at exactly the full progress when x is
// 1.
constexpr float kElastic = 20.420353f;       // 13 pi / 2
constexpr float kElasticDouble = 40.840706f; // 2 x 13 pi / 2

float Cube(float inX)
{
    return inX * inX * inX;
}

// The overshooting curve of the "back" family, without the one-sixth damping of its ease-out.
float Back(float inF)
{
    // At 0.5 this gives 0.125 - 0.5 = -0.375, so the in-out curve dips to -0.1875 at x = 0.25.
    return Cube(inF) - inF * std::sin(inF * kPi);
}

} // namespace

EasingType GetEasingFromName(const std::string& inName)
{
    for (int i = 0; i < kEasingCount; ++i)
        if (inName == kEasingNames[i])
            return static_cast<EasingType>(i);
    return kEasingLinear;
}

const char* GetEasingName(int inType)
{
    return inType >= 0 && inType < kEasingCount ? kEasingNames[inType] : kEasingNames[0];
}

float EaseBounceOut(float inX)
{
    // The limits below are double constants, so the comparisons are made in double.
    const double x = inX;
    // Four parabolas that meet at about 1: at x = 4/11 the first gives 7.5625 * 0.1322 = 1 and the
    // second 1.2 - 3.6 + 3.4 = 1. Changing one coefficient makes the curve jump at a limit.
    if (x < 0.36363636363636365)
        return 7.5625f * inX * inX;
    if (x < 0.7272727272727273)
        return 9.075f * inX * inX - 9.9f * inX + 3.4f;
    if (x < 0.9)
        return 12.066482f * inX * inX - 19.635458f * inX + 8.898061f;
    return 10.8f * inX * inX - 20.52f * inX + 10.72f;
}

float EaseInOutQuart(float inX)
{
    if (inX < 0.5f)
        return 8.0f * inX * inX * inX * inX;
    // f is negative here, but the even power drops its sign. Both halves give 0.5 at x = 0.5.
    const float f = inX - 1.0f;
    return 1.0f - 8.0f * f * f * f * f;
}

float ApplyEasing(float x, int inType)
{
    // x is not clamped and should lie in [0, 1]: at 1.1 the circular ease-in would take the root
    // of a negative number and return NaN.
    switch (inType)
    {
    case kEasingInQuad: return x * x;
    case kEasingOutQuad: return (2.0f - x) * x;
    case kEasingInOutQuad: return x < 0.5f ? 2.0f * x * x : (4.0f - 2.0f * x) * x - 1.0f;
    case kEasingInCubic: return Cube(x);
    case kEasingOutCubic: return Cube(x - 1.0f) + 1.0f;
    case kEasingInOutCubic: return x < 0.5f ? 4.0f * Cube(x) : 0.5f * Cube(2.0f * x - 2.0f) + 1.0f;
    case kEasingInQuart: return x * x * x * x;
    // The factor (1 - x) supplies the minus sign that an even power loses: at x = 0 this is -1 * 1
    // + 1 = 0.
    case kEasingOutQuart: return Cube(x - 1.0f) * (1.0f - x) + 1.0f;
    case kEasingInOutQuart: return EaseInOutQuart(x);
    case kEasingInQuint: return x * x * x * x * x;
    case kEasingOutQuint:
    {
        const float f = x - 1.0f;
        return f * f * f * f * f + 1.0f;
    }
    case kEasingInOutQuint:
    {
        if (x < 0.5f)
            return 16.0f * x * x * x * x * x;
        const float f = 2.0f * x - 2.0f;
        return 0.5f * f * f * f * f * f + 1.0f;
    }
    case kEasingSineIn: return std::sin((x - 1.0f) * kHalfPi) + 1.0f;
    case kEasingSineOut: return std::sin(x * kHalfPi);
    case kEasingSineInOut: return 0.5f * (1.0f - std::cos(x * kPi));
    case kEasingCircularIn: return 1.0f - std::sqrt(1.0f - x * x);
    case kEasingCircularOut: return std::sqrt((2.0f - x) * x);
    case kEasingCircularInOut:
        return x < 0.5f ? 0.5f * (1.0f - std::sqrt(1.0f - 4.0f * x * x))
                        : 0.5f * (std::sqrt((2.0f * x - 3.0f) * (1.0f - 2.0f * x)) + 1.0f);
    // The power is 2^-10, about 0.001, at x = 0, so the end point is returned directly to start at
    // exactly 0. The ease-out does the same at 1.
    case kEasingExponentialIn: return x == 0.0f ? x : std::pow(2.0f, 10.0f * (x - 1.0f));
    case kEasingExponentialOut: return x == 1.0f ? x : 1.0f - std::pow(2.0f, -10.0f * x);
    case kEasingExponentialInOut:
        if (x == 0.0f || x == 1.0f)
            return x;
        return x < 0.5f ? 0.5f * std::pow(2.0f, 20.0f * x - 10.0f) : 1.0f - 0.5f * std::pow(2.0f, 10.0f - 20.0f * x);
    case kEasingElasticIn: return std::sin(kElastic * x) * std::pow(2.0f, 10.0f * (x - 1.0f));
    case kEasingElasticOut: return std::sin(-kElastic * (x + 1.0f)) * std::pow(2.0f, -10.0f * x) + 1.0f;
    case kEasingElasticInOut:
        return x < 0.5f ? 0.5f * std::sin(kElasticDouble * x) * std::pow(2.0f, 10.0f * (2.0f * x - 1.0f))
                        : 0.5f * std::sin(-kElasticDouble * x) * std::pow(2.0f, 10.0f - 20.0f * x) + 1.0f;
    case kEasingBackIn:
        // The mirror of the ease-out: starts at 0, dips slightly below, ends at 1.
        return Cube(x) - x * std::sin(x * kPi) / 6.0f;
    case kEasingBackOut:
    {
        const float f = 1.0f - x;
        return 1.0f - (Cube(f) - f * std::sin(f * kPi) / 6.0f);
    }
    case kEasingBackInOut:
    {
        if (x < 0.5f)
            return 0.5f * Back(2.0f * x);
        return 0.5f * (1.0f - Back(2.0f - 2.0f * x)) + 0.5f;
    }
    // The ease-in is the ease-out turned around both axes; the in-out below squeezes one of each
    // into half the range, meeting at 0.5.
    case kEasingBounceIn: return 1.0f - EaseBounceOut(1.0f - x);
    case kEasingBounceOut: return EaseBounceOut(x);
    case kEasingBounceInOut:
        return x < 0.5f ? 0.5f * (1.0f - EaseBounceOut(1.0f - 2.0f * x)) : 0.5f * (EaseBounceOut(2.0f * x - 1.0f) + 1.0f);
    default: return x;
    }
}

} // namespace Norvane::JuceNorvaneLib
