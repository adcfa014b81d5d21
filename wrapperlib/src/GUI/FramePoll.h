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
    // the first one at least the interval after the last call.
    void OnFrame(uint32_t inNowMs);

private:
    const uint32_t mIntervalMs;
    const std::function<void()> mCallback;
    bool mCalled = false;
    uint32_t mLastCallMs = 0;
    // Last: detached first, before the state its callback uses.
    juce::VBlankAttachment mAttachment;
};

} // namespace Norvane::WrapperLib
