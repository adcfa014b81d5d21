#include "juce/ModuleMessageThread.h"

#include "juce/MessageThreadCall.h"

#include <juce_events/juce_events.h>

#include <gtest/gtest.h>

#include <poll.h>
#include <sys/types.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <fstream>
#include <chrono>
#include <functional>
#include <future>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

using namespace Steinberg;
using Norvane::Platform::ModuleMessageThread;
using Mode = ModuleMessageThread::Mode;

namespace {

constexpr int kWaitMs = 10000;

// A host run loop that runs only when the test pumps it: every readable descriptor's handler,
// then every timer once. Unregistering a handler removes all its registrations, or with
// inOnePerCall only the first of them, as some hosts' loops do.
class FakeRunLoop : public Linux::IRunLoop
{
public:
    explicit FakeRunLoop(bool inOnePerCall = false) : mOnePerCall(inOnePerCall) {}

    tresult PLUGIN_API registerEventHandler(Linux::IEventHandler* inHandler, Linux::FileDescriptor inFd) override
    {
        mEvents.push_back({IPtr<Linux::IEventHandler>(inHandler), inFd});
        return kResultOk;
    }
    tresult PLUGIN_API unregisterEventHandler(Linux::IEventHandler* inHandler) override
    {
        if (mOnePerCall)
        {
            const auto found = std::find_if(mEvents.begin(), mEvents.end(),
                                            [&](const auto& inEntry) { return inEntry.first == inHandler; });
            if (found == mEvents.end())
                return kResultFalse;
            mEvents.erase(found);
            return kResultOk;
        }
        mEvents.erase(std::remove_if(mEvents.begin(), mEvents.end(),
                                     [&](const auto& inEntry) { return inEntry.first == inHandler; }),
                      mEvents.end());
        return kResultOk;
    }
    tresult PLUGIN_API registerTimer(Linux::ITimerHandler* inHandler, Linux::TimerInterval inMs) override
    {
        mTimers.push_back(IPtr<Linux::ITimerHandler>(inHandler));
        mInterval = inMs;
        return kResultOk;
    }
    tresult PLUGIN_API unregisterTimer(Linux::ITimerHandler* inHandler) override
    {
        mTimers.erase(std::remove(mTimers.begin(), mTimers.end(), inHandler), mTimers.end());
        return kResultOk;
    }

    void Pump(int inTimeoutMs)
    {
        const auto events = mEvents;
        std::vector<pollfd> descriptors;
        for (const auto& event : events)
            descriptors.push_back({event.second, POLLIN, 0});
        ::poll(descriptors.data(), descriptors.size(), inTimeoutMs);
        for (size_t i = 0; i < events.size(); ++i)
        {
            if (descriptors[i].revents != 0)
                events[i].first->onFDIsSet(events[i].second);
        }
        const auto timers = mTimers;
        for (const auto& timer : timers)
            timer->onTimer();
    }

    bool PumpUntil(const std::function<bool()>& inDone)
    {
        const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(kWaitMs);
        while (!inDone() && std::chrono::steady_clock::now() < end)
            Pump(10);
        return inDone();
    }

    bool HasDescriptor(int inFd) const
    {
        return std::any_of(mEvents.begin(), mEvents.end(), [&](const auto& inEntry) { return inEntry.second == inFd; });
    }
    size_t DescriptorCount() const { return mEvents.size(); }
    // The first descriptor registered and its handler (the module's live as long as the module).
    std::pair<Linux::IEventHandler*, int> FirstEvent() const
    {
        return mEvents.empty() ? std::pair<Linux::IEventHandler*, int>{nullptr, -1}
                               : std::pair<Linux::IEventHandler*, int>{mEvents.front().first.get(), mEvents.front().second};
    }
    size_t TimerCount() const { return mTimers.size(); }
    Linux::TimerInterval Interval() const { return mInterval; }

    tresult PLUGIN_API queryInterface(const TUID inIid, void** outObject) override
    {
        QUERY_INTERFACE(inIid, outObject, FUnknown::iid, Linux::IRunLoop)
        QUERY_INTERFACE(inIid, outObject, Linux::IRunLoop::iid, Linux::IRunLoop)
        *outObject = nullptr;
        return kNoInterface;
    }
    uint32 PLUGIN_API addRef() override { return ++mRefCount; }
    uint32 PLUGIN_API release() override
    {
        const uint32 count = --mRefCount;
        if (count == 0)
            delete this;
        return count;
    }

private:
    const bool mOnePerCall;
    std::vector<std::pair<IPtr<Linux::IEventHandler>, int>> mEvents;
    std::vector<IPtr<Linux::ITimerHandler>> mTimers;
    Linux::TimerInterval mInterval = 0;
    std::atomic<uint32> mRefCount{1};
};

// Posts a message to JUCE's queue that records the thread it ran on.
struct Posted
{
    std::atomic<bool> mRan{false};
    std::thread::id mThread;

    void Post()
    {
        ASSERT_TRUE(juce::MessageManager::callAsync([this] {
            mThread = std::this_thread::get_id();
            mRan = true;
        }));
    }
    bool WaitFromAnotherThread()
    {
        const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(kWaitMs);
        while (!mRan && std::chrono::steady_clock::now() < end)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        return mRan;
    }
};

bool JuceRunning()
{
    return juce::MessageManager::getInstanceWithoutCreating() != nullptr;
}

// How often a thread of this process went to sleep by itself (-1 when it cannot be read).
long VoluntarySwitches(pid_t inThread)
{
    std::ifstream status("/proc/self/task/" + std::to_string(inThread) + "/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind("voluntary_ctxt_switches:", 0) == 0)
            return std::stol(line.substr(line.find(':') + 1));
    return -1;
}

} // namespace

TEST(ModuleMessageThread, RunsItsOwnThreadWhenTheHostOffersNoLoop)
{
    ASSERT_FALSE(JuceRunning());
    ModuleMessageThread client;
    ASSERT_TRUE(client.Attach(nullptr));
    EXPECT_TRUE(client.IsAttached());
    EXPECT_FALSE(client.UsesHostRunLoop());
    EXPECT_EQ(ModuleMessageThread::GetMode(), Mode::OwnThread);
    EXPECT_EQ(ModuleMessageThread::GetClientCount(), 1);
    ASSERT_TRUE(JuceRunning());
    EXPECT_FALSE(juce::MessageManager::getInstance()->isThisTheMessageThread());

    Posted posted;
    posted.Post();
    ASSERT_TRUE(posted.WaitFromAnotherThread());
    EXPECT_NE(posted.mThread, std::this_thread::get_id());

    // Flush returns once what was posted before it has run.
    std::atomic<int> count{0};
    for (int i = 0; i < 100; ++i)
        juce::MessageManager::callAsync([&count] { ++count; });
    EXPECT_TRUE(ModuleMessageThread::Flush(kWaitMs));
    EXPECT_EQ(count, 100);

    // The last client stops the thread and releases JUCE.
    client.Detach();
    EXPECT_FALSE(client.IsAttached());
    EXPECT_EQ(ModuleMessageThread::GetMode(), Mode::Stopped);
    EXPECT_EQ(ModuleMessageThread::GetClientCount(), 0);
    EXPECT_FALSE(JuceRunning());
    EXPECT_TRUE(ModuleMessageThread::Flush(0));
    client.Detach(); // again: nothing
    EXPECT_EQ(ModuleMessageThread::GetClientCount(), 0);
}

// The module's own thread sleeps until one of JUCE's descriptors is readable, also once JUCE holds
// descriptors besides its message queue's (an editor's X connection): an idle instance, after an
// editor was shown, wakes for nothing.
TEST(ModuleMessageThread, TheOwnThreadSleepsUntilADescriptorIsReadable)
{
    ModuleMessageThread client;
    ASSERT_TRUE(client.Attach(nullptr));
    int pipe[2];
    ASSERT_EQ(::pipe(pipe), 0);
    std::atomic<int> calls{0};
    juce::LinuxEventLoop::registerFdCallback(pipe[0], [&](int inFd) {
        char byte = 0;
        [[maybe_unused]] const ssize_t got = ::read(inFd, &byte, 1);
        ++calls;
    });
    std::atomic<pid_t> thread{0};
    ASSERT_TRUE(juce::MessageManager::callAsync([&thread] { thread = ::gettid(); }));
    ASSERT_TRUE(ModuleMessageThread::Flush(kWaitMs));
    ASSERT_NE(thread.load(), 0);

    const long before = VoluntarySwitches(thread);
    ASSERT_GE(before, 0);
    std::this_thread::sleep_for(std::chrono::milliseconds(3500));
    EXPECT_LE(VoluntarySwitches(thread) - before, 1);

    ASSERT_EQ(::write(pipe[1], "x", 1), 1);
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(kWaitMs);
    while (calls.load() == 0 && std::chrono::steady_clock::now() < end)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    EXPECT_EQ(calls.load(), 1);
    juce::LinuxEventLoop::unregisterFdCallback(pipe[0]);
    client.Detach();
    ::close(pipe[0]);
    ::close(pipe[1]);
}

TEST(ModuleMessageThread, KeptAliveItOutlivesItsClientsUntilTheKeepAliveEnds)
{
    ASSERT_FALSE(JuceRunning());
    ModuleMessageThread::KeepAlive(true);
    std::thread::id ownThread;
    for (int instance = 0; instance < 3; ++instance)
    {
        SCOPED_TRACE(instance);
        ModuleMessageThread client;
        ASSERT_TRUE(client.Attach(nullptr));
        Posted posted;
        posted.Post();
        ASSERT_TRUE(posted.WaitFromAnotherThread());
        // One thread runs JUCE's queue for every instance made one after the other.
        if (instance == 0)
            ownThread = posted.mThread;
        EXPECT_EQ(posted.mThread, ownThread);
        client.Detach();
        EXPECT_EQ(ModuleMessageThread::GetClientCount(), 0);
        EXPECT_EQ(ModuleMessageThread::GetMode(), Mode::OwnThread);
        EXPECT_TRUE(JuceRunning());
    }

    // The host's loop is left with its last client, JUCE stays; what the client posted and the
    // loop did not deliver is delivered as it leaves.
    IPtr<FakeRunLoop> loop = owned(new FakeRunLoop);
    Posted lastWords;
    {
        ModuleMessageThread client;
        ASSERT_TRUE(client.Attach(loop));
        EXPECT_EQ(ModuleMessageThread::GetMode(), Mode::HostRunLoop);
        lastWords.Post();
    }
    EXPECT_TRUE(lastWords.mRan);
    EXPECT_EQ(lastWords.mThread, std::this_thread::get_id());
    EXPECT_EQ(loop->DescriptorCount(), 0u);
    EXPECT_EQ(loop->TimerCount(), 0u);
    EXPECT_EQ(ModuleMessageThread::GetMode(), Mode::Stopped);
    EXPECT_TRUE(JuceRunning());

    // Messages posted meanwhile are delivered by the next client's loop.
    Posted waiting;
    waiting.Post();
    {
        ModuleMessageThread client;
        ASSERT_TRUE(client.Attach(nullptr));
        EXPECT_TRUE(waiting.WaitFromAnotherThread());
    }
    EXPECT_TRUE(JuceRunning());

    // The end of the keep-alive (the module's exit) stops the thread and JUCE.
    ModuleMessageThread::KeepAlive(false);
    EXPECT_EQ(ModuleMessageThread::GetMode(), Mode::Stopped);
    EXPECT_FALSE(JuceRunning());
}

TEST(ModuleMessageThread, IsDrivenByTheHostsRunLoopOnTheHostsThread)
{
    IPtr<FakeRunLoop> loop = owned(new FakeRunLoop);
    {
        ModuleMessageThread client;
        ASSERT_TRUE(client.Attach(loop));
        EXPECT_TRUE(client.UsesHostRunLoop());
        EXPECT_EQ(ModuleMessageThread::GetMode(), Mode::HostRunLoop);
        EXPECT_GE(loop->DescriptorCount(), 1u);
        // No timer: the host's loop wakes for JUCE's descriptors only, never periodically.
        EXPECT_EQ(loop->TimerCount(), 0u);

        // Nothing runs JUCE's queue but the host's loop.
        Posted posted;
        posted.Post();
        EXPECT_FALSE(posted.mRan);
        ASSERT_TRUE(loop->PumpUntil([&] { return posted.mRan.load(); }));
        EXPECT_EQ(posted.mThread, std::this_thread::get_id());
        EXPECT_TRUE(juce::MessageManager::getInstance()->isThisTheMessageThread());

        // On the message thread Flush delivers at once.
        Posted flushed;
        flushed.Post();
        EXPECT_TRUE(ModuleMessageThread::Flush(0));
        EXPECT_TRUE(flushed.mRan);
    }
    // The destructor detached the last client: the loop holds nothing of the module any more.
    EXPECT_EQ(loop->DescriptorCount(), 0u);
    EXPECT_EQ(loop->TimerCount(), 0u);
    EXPECT_EQ(ModuleMessageThread::GetMode(), Mode::Stopped);
    EXPECT_FALSE(JuceRunning());
}

TEST(ModuleMessageThread, FollowsTheClientsBetweenTheHostsLoopAndItsOwnThread)
{
    IPtr<FakeRunLoop> loop = owned(new FakeRunLoop);
    ModuleMessageThread withLoop;
    ModuleMessageThread withoutLoop;
    ASSERT_TRUE(withoutLoop.Attach(nullptr));
    EXPECT_EQ(ModuleMessageThread::GetMode(), Mode::OwnThread);
    ASSERT_TRUE(withLoop.Attach(loop));
    EXPECT_EQ(ModuleMessageThread::GetMode(), Mode::HostRunLoop);
    EXPECT_EQ(ModuleMessageThread::GetClientCount(), 2);

    // Messages posted while the module's thread stopped are delivered by the host's loop.
    Posted hosted;
    hosted.Post();
    ASSERT_TRUE(loop->PumpUntil([&] { return hosted.mRan.load(); }));
    EXPECT_EQ(hosted.mThread, std::this_thread::get_id());

    // The client that brought the loop leaves: the module's thread takes over.
    withLoop.Detach();
    EXPECT_EQ(ModuleMessageThread::GetMode(), Mode::OwnThread);
    EXPECT_EQ(loop->DescriptorCount(), 0u);
    EXPECT_EQ(loop->TimerCount(), 0u);
    Posted own;
    own.Post();
    ASSERT_TRUE(own.WaitFromAnotherThread());
    EXPECT_NE(own.mThread, std::this_thread::get_id());

    // Attaching an attached object again replaces its attachment.
    ASSERT_TRUE(withoutLoop.Attach(loop));
    EXPECT_EQ(ModuleMessageThread::GetClientCount(), 1);
    EXPECT_EQ(ModuleMessageThread::GetMode(), Mode::HostRunLoop);
    withoutLoop.Detach();
    EXPECT_EQ(ModuleMessageThread::GetMode(), Mode::Stopped);
    EXPECT_EQ(loop->DescriptorCount(), 0u);
    EXPECT_FALSE(JuceRunning());
}

// Also with a loop that removes one registration per unregister call: the module leaves no
// registration behind, neither when the descriptors change nor when it leaves the loop (a host
// would otherwise keep and call a handler of an unloaded module).
TEST(ModuleMessageThread, HandsDescriptorsJuceAddsLaterToTheHostsLoop)
{
    for (const bool onePerCall : {false, true})
    {
        SCOPED_TRACE(onePerCall ? "one registration removed per call" : "all registrations removed per call");
        IPtr<FakeRunLoop> loop = owned(new FakeRunLoop(onePerCall));
        ModuleMessageThread client;
        ASSERT_TRUE(client.Attach(loop));
        const size_t juceDescriptors = loop->DescriptorCount();

        int pipe[2];
        ASSERT_EQ(::pipe(pipe), 0);
        std::atomic<int> calls{0};
        std::thread::id callThread;
        juce::LinuxEventLoop::registerFdCallback(pipe[0], [&](int inFd) {
            char byte = 0;
            [[maybe_unused]] const ssize_t got = ::read(inFd, &byte, 1);
            callThread = std::this_thread::get_id();
            ++calls;
        });
        // The next handler call registers it with the host (a message is posted for it).
        EXPECT_TRUE(loop->PumpUntil([&] { return loop->HasDescriptor(pipe[0]); }));
        EXPECT_EQ(loop->DescriptorCount(), juceDescriptors + 1);
        ASSERT_EQ(::write(pipe[1], "x", 1), 1);
        EXPECT_TRUE(loop->PumpUntil([&] { return calls.load() == 1; }));
        EXPECT_EQ(callThread, std::this_thread::get_id());

        juce::LinuxEventLoop::unregisterFdCallback(pipe[0]);
        EXPECT_TRUE(loop->PumpUntil([&] { return !loop->HasDescriptor(pipe[0]); }));
        EXPECT_EQ(loop->DescriptorCount(), juceDescriptors);
        client.Detach();
        ::close(pipe[0]);
        ::close(pipe[1]);
        EXPECT_EQ(loop->DescriptorCount(), 0u);
    }
}

// The host pumps its loop on another thread than the one that lets the module go: a handler call
// under way ends before JUCE is shut down, and a call after that (a host may call a handler once
// more after unregistering it) does nothing.
TEST(ModuleMessageThread, LeavingTheHostsLoopWaitsForAHandlerCallUnderWayOnTheHostsThread)
{
    IPtr<FakeRunLoop> loop = owned(new FakeRunLoop);
    ModuleMessageThread client;
    ASSERT_TRUE(client.Attach(loop));
    const auto [handler, fd] = loop->FirstEvent();
    ASSERT_NE(handler, nullptr);

    std::mutex orderMutex;
    std::vector<std::string> order;
    auto record = [&](const char* inEvent) {
        std::lock_guard<std::mutex> lock(orderMutex);
        order.push_back(inEvent);
    };
    std::promise<void> running;
    std::promise<void> finish;
    std::shared_future<void> finishFuture = finish.get_future().share();
    ASSERT_TRUE(juce::MessageManager::callAsync([&, finishFuture] {
        running.set_value();
        finishFuture.wait();
        record("message ends");
    }));
    // JUCE's message queue's descriptor is readable: its handler delivers the message.
    std::thread host([handler = handler, fd = fd] { handler->onFDIsSet(fd); });
    ASSERT_EQ(running.get_future().wait_for(std::chrono::milliseconds(kWaitMs)), std::future_status::ready);

    auto detached = std::async(std::launch::async, [&] {
        client.Detach();
        record(JuceRunning() ? "detached, JUCE still up" : "detached");
    });
    EXPECT_EQ(detached.wait_for(std::chrono::milliseconds(300)), std::future_status::timeout);
    finish.set_value();
    ASSERT_EQ(detached.wait_for(std::chrono::milliseconds(kWaitMs)), std::future_status::ready);
    host.join();
    EXPECT_EQ(order, (std::vector<std::string>{"message ends", "detached"}));

    std::thread([handler = handler, fd = fd] { handler->onFDIsSet(fd); }).join();
    EXPECT_FALSE(JuceRunning());
    EXPECT_EQ(loop->DescriptorCount(), 0u);
}

// The host pumps its loop on a thread of its own while the thread that attached, JUCE's message
// thread until the host's thread first calls a handler, runs a call in place (an editor being
// built): the host's thread takes JUCE over only after that call, never in its middle, so the two
// never run JUCE at once.
TEST(ModuleMessageThread, TheHostsThreadTakesJuceOverOnlyBetweenCallsRunInPlace)
{
    IPtr<FakeRunLoop> loop = owned(new FakeRunLoop);
    ModuleMessageThread client;
    ASSERT_TRUE(client.Attach(loop));
    const auto [handler, fd] = loop->FirstEvent();
    ASSERT_NE(handler, nullptr);
    ASSERT_TRUE(juce::MessageManager::getInstance()->isThisTheMessageThread());

    Posted posted;
    bool ranDuringTheCall = true;
    bool stillTheMessageThread = false;
    const auto outcome = Norvane::Platform::CallOnMessageThread(
        [&] {
            posted.Post();
            // JUCE's queue is readable: the host's thread calls its handler meanwhile.
            std::thread([handler = handler, fd = fd] { handler->onFDIsSet(fd); }).join();
            ranDuringTheCall = posted.mRan;
            stillTheMessageThread = juce::MessageManager::getInstance()->isThisTheMessageThread();
        },
        std::chrono::milliseconds(kWaitMs), Norvane::Platform::OnTimeout::Withdraw);
    EXPECT_EQ(outcome, Norvane::Platform::CallOutcome::Ran);
    EXPECT_FALSE(ranDuringTheCall);
    EXPECT_TRUE(stillTheMessageThread);

    // After the call the host's thread takes over and delivers what is queued.
    std::thread::id hostThread;
    std::thread([&, handler = handler, fd = fd] {
        hostThread = std::this_thread::get_id();
        handler->onFDIsSet(fd);
    }).join();
    EXPECT_TRUE(posted.mRan);
    EXPECT_EQ(posted.mThread, hostThread);
    EXPECT_FALSE(juce::MessageManager::getInstance()->isThisTheMessageThread());
    client.Detach();
    EXPECT_FALSE(JuceRunning());
}

// Work run in place because its caller finds itself on the message thread holds the turn as a
// call run in place does; a thread that is not the message thread gets no turn. Nobody waits for
// it (the audio thread reaches such code, callers hold locks of their own).
TEST(ModuleMessageThread, TheTurnIsTakenOnlyOnTheMessageThreadAndHoldsTheHostsThreadOff)
{
    EXPECT_FALSE(Norvane::Platform::TakeTurnIfMessageThread().owns_lock());
    IPtr<FakeRunLoop> loop = owned(new FakeRunLoop);
    ModuleMessageThread client;
    ASSERT_TRUE(client.Attach(loop));
    const auto [handler, fd] = loop->FirstEvent();
    ASSERT_NE(handler, nullptr);

    // Held by another thread, the turn is that thread's to take JUCE over with: the message thread
    // gets none, at once.
    {
        std::promise<void> held;
        std::promise<void> release;
        std::thread taker([&held, done = release.get_future()] {
            const std::lock_guard<std::recursive_mutex> turn(Norvane::Platform::MessageThreadTurn());
            held.set_value();
            done.wait();
        });
        held.get_future().wait();
        EXPECT_FALSE(Norvane::Platform::TakeTurnIfMessageThread().owns_lock());
        release.set_value();
        taker.join();
    }

    Posted posted;
    {
        const auto turn = Norvane::Platform::TakeTurnIfMessageThread();
        EXPECT_TRUE(turn.owns_lock());
        posted.Post();
        auto other = std::async(std::launch::async, [handler = handler, fd = fd] {
            handler->onFDIsSet(fd);
            return Norvane::Platform::TakeTurnIfMessageThread().owns_lock();
        });
        ASSERT_EQ(other.wait_for(std::chrono::milliseconds(kWaitMs)), std::future_status::ready);
        EXPECT_FALSE(other.get());
        EXPECT_FALSE(posted.mRan);
        EXPECT_TRUE(juce::MessageManager::getInstance()->isThisTheMessageThread());
    }

    // Once it is free the host's thread takes over: this thread gets no turn any more.
    std::thread([handler = handler, fd = fd] { handler->onFDIsSet(fd); }).join();
    EXPECT_TRUE(posted.mRan);
    EXPECT_FALSE(Norvane::Platform::TakeTurnIfMessageThread().owns_lock());
    client.Detach();
}

// What the objects posted before the last one left is delivered, on the thread that shuts JUCE
// down, rather than dropped with JUCE's queue.
TEST(ModuleMessageThread, DeliversWhatIsStillQueuedBeforeShuttingJuceDown)
{
    IPtr<FakeRunLoop> loop = owned(new FakeRunLoop);
    Posted posted;
    {
        ModuleMessageThread client;
        ASSERT_TRUE(client.Attach(loop));
        posted.Post();
        EXPECT_FALSE(posted.mRan);
    }
    EXPECT_FALSE(JuceRunning());
    EXPECT_TRUE(posted.mRan);
    EXPECT_EQ(posted.mThread, std::this_thread::get_id());
}

TEST(ModuleMessageThread, AHoldKeepsJuceUpWithoutALoopUntilTheLastHoldAndClientGo)
{
    Posted posted;
    {
        Norvane::Platform::ScopedJuceHold hold;
        ASSERT_TRUE(JuceRunning());
        EXPECT_EQ(ModuleMessageThread::GetMode(), Mode::Stopped);
        EXPECT_TRUE(juce::MessageManager::getInstance()->isThisTheMessageThread());
        {
            ModuleMessageThread client;
            ASSERT_TRUE(client.Attach(nullptr));
            EXPECT_EQ(ModuleMessageThread::GetMode(), Mode::OwnThread);
        }
        // The module's thread stopped; JUCE stays, run by this thread.
        EXPECT_EQ(ModuleMessageThread::GetMode(), Mode::Stopped);
        ASSERT_TRUE(JuceRunning());
        EXPECT_TRUE(juce::MessageManager::getInstance()->isThisTheMessageThread());
        posted.Post();
    }
    EXPECT_FALSE(JuceRunning());
    EXPECT_TRUE(posted.mRan);
}
