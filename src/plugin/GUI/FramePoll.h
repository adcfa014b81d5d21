#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <cstdint>
#include <functional>

namespace Norvane::WrapperLib {

// Calls a function at most once per interval, on the frames of the window that shows a component
// (JUCE's vertical-blank callbacks). It runs no timer of its own: an open editor then wakes no
// more often than its window's frame clock, and nothing is called while the component is on no
// window. Message thread only.
class FramePoll
{
public:
    FramePoll(juce::Component& inComponent, uint32_t inIntervalMs, std::function<void()> inCallback);

    FramePoll(const FramePoll&) = delete;
    FramePoll& operator=(const FramePoll&) = delete;

    // One frame at inNowMs (JUCE's millisecond counter, which wraps): the first frame calls, then
    // the first one at least the interval (less kFrameSlackMs, FrameInterval.h) after the last call.
    void OnFrame(uint32_t inNowMs);

private:
    const uint32_t mIntervalMs;
    const std::function<void()> mCallback;
    bool mCalled = false;
    uint32_t mLastCallMs = 0;
    // Last: detached first, before the state its callback uses.
    juce::VBlankAttachment mAttachment;
};

// JUCE runs each window's frame clock at its display's refresh rate, and at 100 Hz for a display
// that names no rate (virtual, remote and headless X servers). Such displays get this rate
// instead, the one nearly every monitor shows: an open editor there wakes for 60 frames a second,
// not 100. Displays that name their rate keep it. A window takes the rate when it is put on the
// desktop. Message thread only.
constexpr double kUnnamedDisplayFrameRateHz = 60.0;
void SetUnnamedDisplayFrameRates();

} // namespace Norvane::WrapperLib
