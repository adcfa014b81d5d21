/*
 * Each vertical blank hands the millisecond counter to OnFrame, which drops frames that come too
 * soon after the last accepted one.
 */
#include "GUI/FramePoll.h"

#include <utility>

namespace Norvane::WrapperLib {

FramePoll::FramePoll(juce::Component& inComponent, uint32_t inIntervalMs, std::function<void()> inCallback)
    : mIntervalMs(inIntervalMs),
      mCallback(std::move(inCallback)),
      mAttachment(&inComponent, [this] { OnFrame(juce::Time::getMillisecondCounter()); })
{
}

void FramePoll::OnFrame(uint32_t inNowMs)
{
    // Unsigned difference: right across the counter's wrap.
    if (mCalled && inNowMs - mLastCallMs < mIntervalMs)
        return;
    mCalled = true;
    // Stored before the callback runs, so the callback's own duration counts towards the interval:
    // with 100 ms, a call at 1000 lets the next through from 1100.
    mLastCallMs = inNowMs;
    if (mCallback)
        mCallback();
}

} // namespace Norvane::WrapperLib
