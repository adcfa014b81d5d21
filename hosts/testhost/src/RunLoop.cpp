/*
 * Waits for registered descriptors and timers with poll() and calls their handlers on the thread
 * that pumps. The registrations sit in two lists behind one non-recursive mutex. Pump copies what
 * it needs under that lock and calls handlers with the lock free, since a handler that registers
 * or unregisters would otherwise deadlock. The copies hold references, so a handler outlives its
 * own call even when it unregisters itself, and each call is preceded by a check that the
 * registration still stands. PumpUntil repeats short Pump calls around a condition.
 */
#include "RunLoop.h"

#include <poll.h>

#include <algorithm>

using namespace Steinberg;

namespace Norvane::TestHost {

int RunLoop::Pump(int inTimeoutMs)
{
    std::vector<EventEntry> events;
    // A negative timeout counts as 0. Timers can only shorten the wait: with inTimeoutMs 50 and a
    // timer due in 12 ms, poll waits no longer than 12 ms.
    Clock::time_point nextDue = Clock::now() + std::chrono::milliseconds(std::max(inTimeoutMs, 0));
    {
        std::lock_guard<std::mutex> lock(mMutex);
        events = mEvents;
        for (const TimerEntry& timer : mTimers)
            nextDue = std::min(nextDue, timer.mDue);
    }

    std::vector<pollfd> descriptors;
    descriptors.reserve(events.size());
    // Built in the order of events, so descriptors[i] belongs to events[i] in the loop below.
    // Errors and hang-ups, which poll reports unasked, reach the handler as well.
    for (const EventEntry& event : events)
        descriptors.push_back({event.mFd, POLLIN, 0});
    // Negative when a timer is overdue; raised to 0 for the call, because poll takes a negative
    // timeout as waiting without end.
    const auto wait = std::chrono::duration_cast<std::chrono::milliseconds>(nextDue - Clock::now());
    ::poll(descriptors.data(), descriptors.size(), static_cast<int>(std::max<int64_t>(wait.count(), 0)));

    int calls = 0;
    for (size_t i = 0; i < events.size(); ++i)
    {
        // A handler called before may have unregistered this one.
        if (descriptors[i].revents != 0 && IsEventRegistered(events[i].mHandler, events[i].mFd))
        {
            events[i].mHandler->onFDIsSet(events[i].mFd);
            ++calls;
        }
    }

    std::vector<IPtr<Linux::ITimerHandler>> due;
    {
        std::lock_guard<std::mutex> lock(mMutex);
        const Clock::time_point now = Clock::now();
        for (TimerEntry& timer : mTimers)
        {
            if (timer.mDue <= now)
            {
                due.push_back(timer.mHandler);
                // Counted from now, so missed periods are not made up: a 10 ms timer due at 100
                // and pumped at 135 is called once and falls due again at 145.
                timer.mDue = now + timer.mInterval;
            }
        }
    }
    for (const auto& handler : due)
    {
        if (IsTimerRegistered(handler))
        {
            handler->onTimer();
            ++calls;
        }
    }
    return calls;
}

bool RunLoop::PumpUntil(const std::function<bool()>& inDone, int inTimeoutMs)
{
    const Clock::time_point end = Clock::now() + std::chrono::milliseconds(std::max(inTimeoutMs, 0));
    for (;;)
    {
        if (inDone())
            return true;
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - Clock::now()).count();
        // A timeout of 0 or less ends here without a single Pump.
        if (left <= 0)
            return inDone();
        // Slices of at most 10 ms let inDone be asked again even if no handler runs in the
        // meantime.
        Pump(static_cast<int>(std::min<int64_t>(left, 10)));
    }
}

int RunLoop::GetDescriptorCount() const
{
    std::lock_guard<std::mutex> lock(mMutex);
    return static_cast<int>(mEvents.size());
}

int RunLoop::GetTimerCount() const
{
    std::lock_guard<std::mutex> lock(mMutex);
    return static_cast<int>(mTimers.size());
}

// One entry per registration, so a descriptor that two handlers share appears twice.
std::vector<int> RunLoop::GetDescriptors() const
{
    std::lock_guard<std::mutex> lock(mMutex);
    std::vector<int> fds;
    for (const EventEntry& event : mEvents)
        fds.push_back(event.mFd);
    return fds;
}

bool RunLoop::IsEventRegistered(Linux::IEventHandler* inHandler, int inFd) const
{
    std::lock_guard<std::mutex> lock(mMutex);
    return std::any_of(mEvents.begin(), mEvents.end(), [&](const EventEntry& inEntry) {
        return inEntry.mHandler == inHandler && inEntry.mFd == inFd;
    });
}

bool RunLoop::IsTimerRegistered(Linux::ITimerHandler* inHandler) const
{
    std::lock_guard<std::mutex> lock(mMutex);
    return std::any_of(mTimers.begin(), mTimers.end(),
                       [&](const TimerEntry& inEntry) { return inEntry.mHandler == inHandler; });
}

tresult PLUGIN_API RunLoop::registerEventHandler(Linux::IEventHandler* inHandler, Linux::FileDescriptor inFd)
{
    if (!inHandler || inFd < 0)
        return kInvalidArgument;
    // Takes mMutex itself, so it has to run before the lock below.
    if (IsEventRegistered(inHandler, inFd))
        return kResultFalse;
    std::lock_guard<std::mutex> lock(mMutex);
    mEvents.push_back({IPtr<Linux::IEventHandler>(inHandler), inFd});
    return kResultOk;
}

tresult PLUGIN_API RunLoop::unregisterEventHandler(Linux::IEventHandler* inHandler)
{
    if (!inHandler)
        return kInvalidArgument;
    std::vector<EventEntry> removed; // released outside the lock
    std::lock_guard<std::mutex> lock(mMutex);
    const auto first = std::stable_partition(mEvents.begin(), mEvents.end(),
                                             [&](const EventEntry& inEntry) { return inEntry.mHandler != inHandler; });
    if (first == mEvents.end())
        return kResultFalse;
    // The partition kept the order of the handler's registrations: the first one leads.
    const auto last = mUnregistering == Unregistering::OnePerCall ? first + 1 : mEvents.end();
    // With A on 3, B on 4 and A on 5, unregistering A partitions to B4, A3, A5: OnePerCall removes
    // A3, AllOfTheHandler both. The copies keep the erase from dropping a last reference under the
    // lock.
    removed.assign(first, last);
    mEvents.erase(first, last);
    return kResultOk;
}

tresult PLUGIN_API RunLoop::registerTimer(Linux::ITimerHandler* inHandler, Linux::TimerInterval inMilliseconds)
{
    if (!inHandler || inMilliseconds == 0)
        return kInvalidArgument;
    // A handler has one timer at most; a second request leaves the running interval as it is.
    if (IsTimerRegistered(inHandler))
        return kResultFalse;
    const std::chrono::milliseconds interval(inMilliseconds);
    std::lock_guard<std::mutex> lock(mMutex);
    mTimers.push_back({IPtr<Linux::ITimerHandler>(inHandler), interval, Clock::now() + interval});
    return kResultOk;
}

tresult PLUGIN_API RunLoop::unregisterTimer(Linux::ITimerHandler* inHandler)
{
    if (!inHandler)
        return kInvalidArgument;
    std::lock_guard<std::mutex> lock(mMutex);
    const auto found = std::find_if(mTimers.begin(), mTimers.end(),
                                    [&](const TimerEntry& inEntry) { return inEntry.mHandler == inHandler; });
    if (found == mTimers.end())
        return kResultFalse;
    mTimers.erase(found);
    return kResultOk;
}

tresult PLUGIN_API RunLoop::queryInterface(const TUID inIid, void** outObject)
{
    if (!outObject)
        return kInvalidArgument;
    QUERY_INTERFACE(inIid, outObject, FUnknown::iid, Linux::IRunLoop)
    QUERY_INTERFACE(inIid, outObject, Linux::IRunLoop::iid, Linux::IRunLoop)
    *outObject = nullptr;
    return kNoInterface;
}

uint32 PLUGIN_API RunLoop::addRef()
{
    return ++mRefCount;
}

uint32 PLUGIN_API RunLoop::release()
{
    // Kept in a local, because mRefCount is gone once the object deletes itself.
    const uint32 count = --mRefCount;
    if (count == 0)
        delete this;
    return count;
}

} // namespace Norvane::TestHost
