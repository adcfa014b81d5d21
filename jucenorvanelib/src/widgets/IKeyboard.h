#pragma once

#include <cstdint>

namespace Norvane::JuceNorvaneLib {

// What every on-screen keyboard shares: the velocity of a click from its height on the key.
class IKeyboard
{
public:
    virtual ~IKeyboard() = default;

    // 1 ... 127 from the click's y over the key's height: the white-key rule
    // trunc(127 x clamp(y / height)), unless the key is black and the white rule is not forced, in
    // which case the keyboard's own black-key rule applies.
    virtual int32_t ComputeVelocity(bool inIsBlackKey, bool inForceWhiteRule, int32_t& inY, int32_t& inHeight) = 0;

    // y / height limited to [1/127, 1]; a ratio that is not a number counts as 1/127.
    static float ClampVelocityRatio(float inRatio);
    // trunc(127 x clamp(inRatio)).
    static int32_t VelocityOfRatio(float inRatio);
    // A note is black when its pitch class is 1, 3, 6, 8 or 10.
    static bool IsBlackNote(int32_t inNote);

    // velocity / 127 as the keys write it (the 32-bit float 1/127).
    static constexpr float kVelocityStep = 0.007874016f;
};

} // namespace Norvane::JuceNorvaneLib
