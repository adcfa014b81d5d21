#pragma once

// Keeps JUCE's message thread (another thread than the test's) busy from construction until
// Release or destruction, so that what the test posts meanwhile waits in the queue.

#include <juce_events/juce_events.h>

#include <atomic>
#include <future>
#include <memory>

class BusyMessageThread
{
public:
    BusyMessageThread()
    {
        auto started = std::make_shared<std::promise<void>>();
        std::future<void> running = started->get_future();
        juce::MessageManager::callAsync([started, release = mRelease.get_future().share()] {
            started->set_value();
            release.wait();
        });
        running.wait();
    }
    ~BusyMessageThread() { Release(); }
    BusyMessageThread(const BusyMessageThread&) = delete;
    BusyMessageThread& operator=(const BusyMessageThread&) = delete;

    void Release()
    {
        if (!mReleased.exchange(true))
            mRelease.set_value();
    }

private:
    std::promise<void> mRelease;
    std::atomic<bool> mReleased{false};
};
