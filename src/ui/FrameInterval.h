#pragma once

#include <cstdint>

namespace Norvane::JuceNorvaneLib {

// Work paced on a window's frames (JUCE's vertical-blank callbacks) counts a frame up to this much
// early as a full interval: a frame clock whose period is the interval (an idle window's) then
// calls on every frame despite the timers' jitter.
constexpr uint32_t kFrameSlackMs = 10;

// Whether a frame at inNowMs comes at least inIntervalMs, less the slack, after inLastMs, on JUCE's
// millisecond counter (an unsigned difference: right across its wrap).
constexpr bool FrameIntervalElapsed(uint32_t inNowMs, uint32_t inLastMs, uint32_t inIntervalMs)
{
    return inNowMs - inLastMs + kFrameSlackMs >= inIntervalMs;
}

} // namespace Norvane::JuceNorvaneLib
