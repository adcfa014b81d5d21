#include "juce/MessageThreadTimer.h"

#include "juce/CallGate.h"

#include <juce_events/juce_events.h>

namespace Norvane::Platform {

class MessageThreadTimer::JuceTimer final : public juce::Timer
{
public:
    explicit JuceTimer(std::function<void()> inCallback) : mCallback(std::move(inCallback)) {}

    void timerCallback() override
    {
        CallGate::Pass pass(mGate);
        if (!pass || !mCallback)
            return;
        // Called from JUCE's queue: nothing may leave it.
        try
        {
            mCallback();
        }
        catch (...)
        {
        }
    }

    CallGate mGate;
    const std::function<void()> mCallback;
};

MessageThreadTimer::MessageThreadTimer(std::function<void()> inCallback)
    : mTimer(std::make_unique<JuceTimer>(std::move(inCallback)))
{
}

MessageThreadTimer::~MessageThreadTimer()
{
    Stop();
    // The message thread may have picked the JUCE timer already and call it after this: it is
    // deleted there, after whatever it is doing now (its gate is shut, so the call does nothing).
    // Without JUCE's queue nothing can call it any more.
    if (juce::MessageManager::getInstanceWithoutCreating())
    {
        std::shared_ptr<JuceTimer> last(mTimer.release());
        juce::MessageManager::callAsync([last] {});
    }
}

void MessageThreadTimer::Start(int inIntervalMs)
{
    mTimer->mGate.Open();
    mTimer->startTimer(inIntervalMs);
}

void MessageThreadTimer::Stop()
{
    mTimer->stopTimer();
    mTimer->mGate.Close();
}

bool MessageThreadTimer::ChangeInterval(int inIntervalMs)
{
    // Never opens the gate: a timer being stopped stays stopped (if the JUCE timer is started
    // again after Stop, its calls find the gate shut).
    if (!mTimer->mGate.IsOpen())
        return false;
    mTimer->startTimer(inIntervalMs);
    return true;
}

bool MessageThreadTimer::IsRunning() const
{
    return mTimer->isTimerRunning() && mTimer->mGate.IsOpen();
}

} // namespace Norvane::Platform
