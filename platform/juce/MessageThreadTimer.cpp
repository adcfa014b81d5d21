#include "juce/MessageThreadTimer.h"

#include "juce/CallGate.h"

#include <juce_events/juce_events.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cerrno>
#include <ctime>
#include <mutex>
#include <thread>
#include <vector>

#include <pthread.h>
#include <semaphore.h>

namespace Norvane::Platform {

using Clock = std::chrono::steady_clock;

// What a timer shares with the schedule and with the calls queued on JUCE's message thread: a
// queued call keeps it alive after the timer object is gone, and finds its gate shut.
struct MessageThreadTimer::Entry
{
    explicit Entry(std::function<void()> inCallback) : mCallback(std::move(inCallback)) {}

    void Call()
    {
        {
            CallGate::Pass pass(mGate);
            // Called from JUCE's queue: nothing may leave it.
            if (pass && mCallback)
            {
                try
                {
                    mCallback();
                }
                catch (...)
                {
                }
            }
        }
        // Only now may the next call be queued: none waits on the queue while this one runs, so a
        // Park made by the function holds from the moment it returns.
        mQueued.store(false, std::memory_order_release);
    }

    CallGate mGate;
    const std::function<void()> mCallback;
    // A call is on JUCE's queue or running: the next one is not queued before it returned, so a
    // busy message thread never finds a pile of calls.
    std::atomic<bool> mQueued{false};
    // Raised by Wake (maybe on the audio thread), taken by the schedule's thread.
    std::atomic<bool> mWakeRequested{false};
    // Under the schedule's mutex.
    bool mScheduled = false;
    bool mParked = false;
    int mIntervalMs = 1;
    Clock::time_point mDue;
};

namespace {

using Entry = MessageThreadTimer::Entry;

constexpr const char* kThreadName = "Module timers";

// One thread for every timer of the module: it sleeps until the earliest deadline (for ever when
// no timer runs or every timer is parked) and queues each due timer's call on JUCE's message
// thread. JUCE's own timer thread wakes ten times a second as long as it exists; nothing here wakes
// without a deadline. The thread sleeps on a semaphore, which a real-time thread may post.
class Schedule
{
public:
    Schedule() { ::sem_init(&mWake, 0, 0); }
    // The thread ends with the module (or the process): static destruction runs this before the
    // code is unmapped. Timers belong to instances, which are all gone by then.
    ~Schedule()
    {
        EndThread();
        ::sem_destroy(&mWake);
    }
    Schedule(const Schedule&) = delete;
    Schedule& operator=(const Schedule&) = delete;

    void Start(const std::shared_ptr<Entry>& inEntry, int inIntervalMs)
    {
        std::lock_guard<std::mutex> lock(mMutex);
        Place(inEntry, inIntervalMs);
    }

    bool ChangeInterval(const std::shared_ptr<Entry>& inEntry, int inIntervalMs)
    {
        std::lock_guard<std::mutex> lock(mMutex);
        if (!inEntry->mScheduled)
            return false;
        Place(inEntry, inIntervalMs);
        return true;
    }

    void Stop(const std::shared_ptr<Entry>& inEntry)
    {
        std::lock_guard<std::mutex> lock(mMutex);
        if (!inEntry->mScheduled)
            return;
        inEntry->mScheduled = false;
        mEntries.erase(std::remove(mEntries.begin(), mEntries.end(), inEntry), mEntries.end());
    }

    bool IsScheduled(const std::shared_ptr<Entry>& inEntry)
    {
        std::lock_guard<std::mutex> lock(mMutex);
        return inEntry->mScheduled;
    }

    bool Park(const std::shared_ptr<Entry>& inEntry)
    {
        std::lock_guard<std::mutex> lock(mMutex);
        if (!inEntry->mScheduled)
            return false;
        inEntry->mParked = true;
        return true;
    }

    bool IsParked(const std::shared_ptr<Entry>& inEntry)
    {
        std::lock_guard<std::mutex> lock(mMutex);
        return inEntry->mScheduled && inEntry->mParked;
    }

    // No lock: sem_post is safe from any thread.
    void Wake(Entry& ioEntry)
    {
        ioEntry.mWakeRequested.store(true, std::memory_order_release);
        ::sem_post(&mWake);
    }

    void SetQueueOpen(bool inOpen)
    {
        std::lock_guard<std::mutex> lock(mMutex);
        mQueueOpen = inOpen;
    }

private:
    void EndThread()
    {
        std::thread thread;
        {
            std::lock_guard<std::mutex> lock(mMutex);
            mEnded = true;
            thread.swap(mThread);
        }
        ::sem_post(&mWake);
        if (thread.joinable() && thread.get_id() != std::this_thread::get_id())
            thread.join();
        else if (thread.joinable())
            thread.detach();
    }

    // With mMutex held.
    void Place(const std::shared_ptr<Entry>& inEntry, int inIntervalMs)
    {
        inEntry->mIntervalMs = std::max(1, inIntervalMs);
        inEntry->mDue = Clock::now() + std::chrono::milliseconds(inEntry->mIntervalMs);
        inEntry->mParked = false;
        if (!inEntry->mScheduled)
        {
            inEntry->mScheduled = true;
            mEntries.push_back(inEntry);
        }
        if (!mThread.joinable() && !mEnded)
        {
            try
            {
                mThread = std::thread([this] { Run(); });
            }
            catch (...)
            {
                // No thread, no calls: the timer stays scheduled and the next start tries again.
            }
        }
        ::sem_post(&mWake);
    }

    void Run()
    {
        pthread_setname_np(pthread_self(), kThreadName);
        std::unique_lock<std::mutex> lock(mMutex);
        while (!mEnded)
        {
            const Clock::time_point now = Clock::now();
            Clock::time_point next = Clock::time_point::max();
            for (const auto& entry : mEntries)
            {
                if (entry->mWakeRequested.exchange(false, std::memory_order_acq_rel) && entry->mParked)
                {
                    entry->mParked = false;
                    entry->mDue = now + std::chrono::milliseconds(entry->mIntervalMs);
                }
                if (entry->mParked)
                    continue;
                if (entry->mDue <= now)
                {
                    entry->mDue = now + std::chrono::milliseconds(entry->mIntervalMs);
                    if (mQueueOpen && !entry->mQueued.exchange(true, std::memory_order_acq_rel))
                        Queue(entry);
                }
                next = std::min(next, entry->mDue);
            }
            lock.unlock();
            Sleep(next);
            lock.lock();
        }
    }

    // Until the deadline or a post; the posts that came meanwhile are taken together, the caller
    // looks at every timer again anyway.
    void Sleep(Clock::time_point inUntil)
    {
        if (inUntil == Clock::time_point::max())
        {
            while (::sem_wait(&mWake) != 0 && errno == EINTR)
            {
            }
        }
        else
        {
            // steady_clock is CLOCK_MONOTONIC on Linux.
            const auto since = std::chrono::duration_cast<std::chrono::nanoseconds>(inUntil.time_since_epoch());
            timespec deadline{};
            deadline.tv_sec = static_cast<time_t>(since.count() / 1000000000);
            deadline.tv_nsec = static_cast<long>(since.count() % 1000000000);
            while (::sem_clockwait(&mWake, CLOCK_MONOTONIC, &deadline) != 0 && errno == EINTR)
            {
            }
        }
        while (::sem_trywait(&mWake) == 0)
        {
        }
    }

    // With mMutex held, so that closing the queue waits for a call being queued.
    static void Queue(const std::shared_ptr<Entry>& inEntry)
    {
        bool queued = false;
        try
        {
            queued = juce::MessageManager::getInstanceWithoutCreating() != nullptr &&
                     juce::MessageManager::callAsync([inEntry] { inEntry->Call(); });
        }
        catch (...)
        {
        }
        if (!queued)
            inEntry->mQueued.store(false, std::memory_order_release);
    }

    std::mutex mMutex;
    sem_t mWake{};
    std::vector<std::shared_ptr<Entry>> mEntries;
    std::thread mThread;
    bool mEnded = false;
    bool mQueueOpen = true;
};

Schedule sSchedule;

} // namespace

MessageThreadTimer::MessageThreadTimer(std::function<void()> inCallback)
    : mEntry(std::make_shared<Entry>(std::move(inCallback)))
{
}

MessageThreadTimer::~MessageThreadTimer()
{
    Stop();
}

void MessageThreadTimer::Start(int inIntervalMs)
{
    mEntry->mGate.Open();
    sSchedule.Start(mEntry, inIntervalMs);
}

void MessageThreadTimer::Stop()
{
    sSchedule.Stop(mEntry);
    mEntry->mGate.Close();
}

void StopAndReset(std::unique_ptr<MessageThreadTimer>& ioTimer)
{
    if (!ioTimer)
        return;
    ioTimer->Stop();
    ioTimer.reset();
}

bool MessageThreadTimer::ChangeInterval(int inIntervalMs)
{
    // Never starts a timer that Stop took off the schedule.
    return sSchedule.ChangeInterval(mEntry, inIntervalMs);
}

bool MessageThreadTimer::Park()
{
    return sSchedule.Park(mEntry);
}

bool MessageThreadTimer::IsParked() const
{
    return sSchedule.IsParked(mEntry);
}

void MessageThreadTimer::Wake()
{
    sSchedule.Wake(*mEntry);
}

bool MessageThreadTimer::IsRunning() const
{
    return sSchedule.IsScheduled(mEntry);
}

void MessageThreadTimer::SetJuceQueueOpen(bool inOpen)
{
    sSchedule.SetQueueOpen(inOpen);
}

} // namespace Norvane::Platform
