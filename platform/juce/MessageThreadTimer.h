#pragma once

#include <functional>
#include <memory>

namespace Norvane::Platform {

// A timer whose function runs on JUCE's message thread, for an object that may be stopped and
// destroyed on any thread: once Stop or the destructor has returned, the function is not running
// on another thread and is never called again.
//
// The module's timers share one thread of their own that sleeps until the next deadline and then
// queues the due calls on JUCE's message queue (JUCE's own timer thread would wake ten times a
// second for as long as it exists). A call is queued only after the previous one ran.
//
// JUCE must be running (a ModuleMessageThread attached, or JUCE's GUI support initialised) while
// the timer runs; calls that fall due while it is not are dropped.
class MessageThreadTimer
{
public:
    explicit MessageThreadTimer(std::function<void()> inCallback);
    ~MessageThreadTimer();
    MessageThreadTimer(const MessageThreadTimer&) = delete;
    MessageThreadTimer& operator=(const MessageThreadTimer&) = delete;

    // Starts the timer, or starts its period again from now.
    void Start(int inIntervalMs);
    // Waits for a call in progress on another thread; a call of the function may stop its own timer.
    void Stop();
    bool IsRunning() const;
    // Gives a started timer another period, counted from now (any thread, also from the function
    // itself); false, changing nothing, once Stop was called. Also ends a Park.
    bool ChangeInterval(int inIntervalMs);
    // Keeps a started timer on the schedule with no deadline: nothing wakes for it until Wake,
    // ChangeInterval or Start (any thread but a real-time one, also from the function itself);
    // false, changing nothing, once Stop was called.
    bool Park();
    bool IsParked() const;
    // Real-time safe (no lock, no allocation, no wait; any thread, the audio thread included): a
    // parked timer falls due one period after the schedule's thread saw the request. Does nothing
    // to a timer that runs or was stopped.
    void Wake();

    // Whether calls may be queued on JUCE's message queue: closed by whoever shuts JUCE down,
    // before it does (waiting for a call being queued), and opened again when JUCE is started.
    static void SetJuceQueueOpen(bool inOpen);

    struct Entry;

private:
    std::shared_ptr<Entry> mEntry;
};

// Takes away a timer whose function reads the pointer that owns it (to stop itself, say), from any
// thread: the timer is stopped first, which waits for a call under way, and only then destroyed.
// A plain reset empties the pointer before the destructor waits, under that call's feet.
void StopAndReset(std::unique_ptr<MessageThreadTimer>& ioTimer);

} // namespace Norvane::Platform
