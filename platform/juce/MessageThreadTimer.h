#pragma once

#include <functional>
#include <memory>

namespace Norvane::Platform {

// A JUCE timer for an object that may be stopped and destroyed on any thread. A juce::Timer
// destroyed off the message thread can still be called once: JUCE's message thread picks the timer,
// then calls it without its lock. Here, once Stop or the destructor has returned, the function is
// not running on another thread and is never called again; the JUCE timer itself is deleted on the
// message thread, after any call of it that was already under way.
//
// JUCE must be running (a ModuleMessageThread attached, or JUCE's GUI support initialised) while
// the timer is started.
class MessageThreadTimer
{
public:
    explicit MessageThreadTimer(std::function<void()> inCallback);
    ~MessageThreadTimer();
    MessageThreadTimer(const MessageThreadTimer&) = delete;
    MessageThreadTimer& operator=(const MessageThreadTimer&) = delete;

    void Start(int inIntervalMs);
    // Waits for a call in progress on another thread; a call of the function may stop its own timer.
    void Stop();
    bool IsRunning() const;
    // Gives a started timer another period (any thread, also from the function itself); false,
    // changing nothing, once Stop was called.
    bool ChangeInterval(int inIntervalMs);

private:
    class JuceTimer;
    std::unique_ptr<JuceTimer> mTimer;
};

} // namespace Norvane::Platform
