#pragma once

#include <string>

namespace Norvane::JuceNorvaneLib {

// The named progress curves of the timed GUI animations.
enum EasingType : int
{
    kEasingLinear = 0,
    kEasingInQuad,
    kEasingOutQuad,
    kEasingInOutQuad,
    kEasingInCubic,
    kEasingOutCubic,
    kEasingInOutCubic,
    kEasingInQuart,
    kEasingOutQuart,
    kEasingInOutQuart,
    kEasingInQuint,
    kEasingOutQuint,
    kEasingInOutQuint,
    kEasingSineIn,
    kEasingSineOut,
    kEasingSineInOut,
    kEasingCircularIn,
    kEasingCircularOut,
    kEasingCircularInOut,
    kEasingExponentialIn,
    kEasingExponentialOut,
    kEasingExponentialInOut,
    kEasingElasticIn,
    kEasingElasticOut,
    kEasingElasticInOut,
    kEasingBackIn,
    kEasingBackOut,
    kEasingBackInOut,
    kEasingBounceIn,
    kEasingBounceOut,
    kEasingBounceInOut,
    kEasingCount
};

// The curve of that exact (case-sensitive) name; "Linear" for any other text.
EasingType GetEasingFromName(const std::string& inName);
// The name of a curve ("Linear" outside the table).
const char* GetEasingName(int inType);
// Maps a linear progress in [0, 1] to the eased progress; types outside 1..30 return x as is.
float ApplyEasing(float inX, int inType);
float EaseBounceOut(float inX);
float EaseInOutQuart(float inX);

} // namespace Norvane::JuceNorvaneLib
