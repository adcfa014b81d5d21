#include "GUI/FramePoll.h"

#include "FrameInterval.h"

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
    if (mCalled && !Norvane::JuceNorvaneLib::FrameIntervalElapsed(inNowMs, mLastCallMs, mIntervalMs))
        return;
    mCalled = true;
    mLastCallMs = inNowMs;
    if (mCallback)
        mCallback();
}

void SetUnnamedDisplayFrameRates()
{
    // The desktop owns its display list as a plain (non-const) object; JUCE reads a window's rate
    // from it whenever the window's bounds are set.
    auto& displays = const_cast<juce::Displays&>(juce::Desktop::getInstance().getDisplays());
    for (juce::Displays::Display& display : displays.displays)
    {
        // Not a number, none or below one frame a second: JUCE would round it to no rate.
        if (!(display.verticalFrequencyHz.value_or(0.0) >= 1.0))
            display.verticalFrequencyHz = kUnnamedDisplayFrameRateHz;
    }
}

} // namespace Norvane::WrapperLib
