#include "juce/CallGate.h"
#include "juce/MessageThreadTimer.h"
#include "juce/ModuleMessageThread.h"

#include <juce_events/juce_events.h>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <future>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

using Norvane::Platform::CallGate;
using Norvane::Platform::MessageThreadTimer;
using Norvane::Platform::ModuleMessageThread;

namespace {

// How long a test lets the other side get ahead when it checks that something waits: a wrong
// order shows up within it, a right one never fails for want of time.
constexpr auto kHeadStart = std::chrono::milliseconds(300);
constexpr auto kLongWait = std::chrono::seconds(20);

// What happened, in order, across threads.
class Events
{
public:
    void Add(const std::string& inEvent)
    {
        std::lock_guard<std::mutex> lock(mMutex);
        mEvents.push_back(inEvent);
    }
    std::vector<std::string> Get()
    {
        std::lock_guard<std::mutex> lock(mMutex);
        return mEvents;
    }

private:
    std::mutex mMutex;
    std::vector<std::string> mEvents;
};

} // namespace

TEST(CallGate, CloseWaitsForACallUnderWayAndLetsNoneInUntilOpen)
{
    CallGate gate;
    Events events;
    std::promise<void> inside;
    std::promise<void> leave;
    std::thread caller([&] {
        CallGate::Pass pass(gate);
        EXPECT_TRUE(pass);
        inside.set_value();
        leave.get_future().wait();
        events.Add("call ends");
    });
    inside.get_future().wait();

    auto closed = std::async(std::launch::async, [&] {
        gate.Close();
        events.Add("closed");
    });
    EXPECT_EQ(closed.wait_for(kHeadStart), std::future_status::timeout);
    leave.set_value();
    ASSERT_EQ(closed.wait_for(kLongWait), std::future_status::ready);
    caller.join();
    EXPECT_EQ(events.Get(), (std::vector<std::string>{"call ends", "closed"}));

    EXPECT_FALSE(CallGate::Pass(gate));
    EXPECT_FALSE(gate.IsOpen());
    gate.Open();
    EXPECT_TRUE(CallGate::Pass(gate));
}

TEST(CallGate, AThreadInsideClosesWithoutWaitingForItself)
{
    CallGate gate;
    {
        CallGate::Pass outer(gate);
        CallGate::Pass nested(gate);
        ASSERT_TRUE(outer && nested);
        gate.Close(); // would never return if it waited for this thread
        EXPECT_FALSE(CallGate::Pass(gate));
    }
    // Another thread may close it now without waiting.
    std::thread([&gate] { gate.Close(); }).join();
}

// A JUCE timer stopped or destroyed on another thread than the one running JUCE's queue.
class MessageThreadTimerTest : public ::testing::Test
{
protected:
    void SetUp() override { ASSERT_TRUE(mLoop.Attach(nullptr)); } // the module's own message thread
    void TearDown() override { mLoop.Detach(); }

    ModuleMessageThread mLoop;
};

TEST_F(MessageThreadTimerTest, StopWaitsForATickUnderWayAndNoTickFollows)
{
    Events events;
    std::promise<void> ticking;
    std::promise<void> finish;
    std::shared_future<void> finishFuture = finish.get_future().share();
    std::atomic<int> ticks{0};
    auto timer = std::make_unique<MessageThreadTimer>([&] {
        if (++ticks == 1)
        {
            ticking.set_value();
            finishFuture.wait();
            events.Add("tick ends");
        }
    });
    timer->Start(1);
    ASSERT_EQ(ticking.get_future().wait_for(kLongWait), std::future_status::ready);

    auto stopped = std::async(std::launch::async, [&] {
        timer.reset();
        events.Add("timer gone");
    });
    EXPECT_EQ(stopped.wait_for(kHeadStart), std::future_status::timeout);
    finish.set_value();
    ASSERT_EQ(stopped.wait_for(kLongWait), std::future_status::ready);
    EXPECT_EQ(events.Get(), (std::vector<std::string>{"tick ends", "timer gone"}));

    const int ticksAtStop = ticks;
    EXPECT_TRUE(ModuleMessageThread::Flush(10000));
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_TRUE(ModuleMessageThread::Flush(10000));
    EXPECT_EQ(ticks, ticksAtStop);
}

TEST_F(MessageThreadTimerTest, ANewIntervalNeverBringsAStoppedTimerBack)
{
    std::promise<void> ticking;
    std::promise<void> finish;
    std::shared_future<void> finishFuture = finish.get_future().share();
    std::atomic<int> ticks{0};
    std::unique_ptr<MessageThreadTimer> timer;
    timer = std::make_unique<MessageThreadTimer>([&] {
        if (++ticks == 1)
        {
            ticking.set_value();
            finishFuture.wait();
            // Stop runs meanwhile on another thread: the tick's change of pace comes after it.
            timer->ChangeInterval(1);
        }
    });
    timer->Start(1);
    ASSERT_EQ(ticking.get_future().wait_for(kLongWait), std::future_status::ready);
    auto stopped = std::async(std::launch::async, [&] { timer->Stop(); });
    EXPECT_EQ(stopped.wait_for(kHeadStart), std::future_status::timeout);
    finish.set_value();
    ASSERT_EQ(stopped.wait_for(kLongWait), std::future_status::ready);

    EXPECT_FALSE(timer->ChangeInterval(1));
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_TRUE(ModuleMessageThread::Flush(10000));
    EXPECT_EQ(ticks, 1);
    EXPECT_FALSE(timer->IsRunning());
}

TEST_F(MessageThreadTimerTest, RunsOnTheMessageThreadAndMayStopItself)
{
    std::atomic<int> ticks{0};
    std::atomic<bool> onMessageThread{true};
    std::unique_ptr<MessageThreadTimer> timer;
    timer = std::make_unique<MessageThreadTimer>([&] {
        onMessageThread = onMessageThread && juce::MessageManager::getInstance()->isThisTheMessageThread();
        if (++ticks == 3)
            timer->Stop();
    });
    timer->Start(1);
    const auto end = std::chrono::steady_clock::now() + kLongWait;
    while (ticks < 3 && std::chrono::steady_clock::now() < end)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
    EXPECT_TRUE(ModuleMessageThread::Flush(10000));
    EXPECT_EQ(ticks, 3);
    EXPECT_TRUE(onMessageThread);
    EXPECT_FALSE(timer->IsRunning());
    timer.reset();
}

// An owner that takes its timer away on a host's thread while the timer's function, on the message
// thread, is about to read the owner's pointer to stop itself.
TEST_F(MessageThreadTimerTest, ATimerTakenAwayOnAnotherThreadStaysInItsPointerForTheCallUnderWay)
{
    std::promise<void> ticking;
    std::atomic<int> ticks{0};
    std::atomic<bool> foundItsTimer{false};
    std::unique_ptr<MessageThreadTimer> timer;
    MessageThreadTimer* self = nullptr;
    timer = std::make_unique<MessageThreadTimer>([&] {
        if (++ticks != 1)
            return;
        ticking.set_value();
        // The other thread has begun taking the timer away once it is off the schedule.
        const auto end = std::chrono::steady_clock::now() + kLongWait;
        while (self->IsRunning() && std::chrono::steady_clock::now() < end)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        foundItsTimer = timer != nullptr;
        if (timer)
            timer->Stop();
    });
    self = timer.get();
    timer->Start(1);
    ASSERT_EQ(ticking.get_future().wait_for(kLongWait), std::future_status::ready);
    auto taken = std::async(std::launch::async, [&] { Norvane::Platform::StopAndReset(timer); });
    ASSERT_EQ(taken.wait_for(kLongWait), std::future_status::ready);
    EXPECT_TRUE(foundItsTimer);
    EXPECT_EQ(timer, nullptr);
    EXPECT_TRUE(ModuleMessageThread::Flush(10000));
    EXPECT_EQ(ticks, 1);
}

namespace {

// The threads of this process by name, and how often each has gone to sleep.
std::vector<std::pair<std::string, long>> ThreadSleeps()
{
    std::vector<std::pair<std::string, long>> threads;
    for (const auto& task : std::filesystem::directory_iterator("/proc/self/task"))
    {
        std::string name;
        std::getline(std::ifstream(task.path() / "comm"), name);
        long sleeps = -1;
        std::ifstream status(task.path() / "status");
        for (std::string line; std::getline(status, line);)
        {
            if (line.rfind("voluntary_ctxt_switches:", 0) == 0)
                sleeps = std::stol(line.substr(line.find(':') + 1));
        }
        threads.emplace_back(name, sleeps);
    }
    return threads;
}

long SleepsOf(const std::string& inName)
{
    for (const auto& [name, sleeps] : ThreadSleeps())
    {
        if (name == inName)
            return sleeps;
    }
    return -1;
}

} // namespace

TEST_F(MessageThreadTimerTest, TimersWakeNoThreadBeforeTheirDeadline)
{
    std::atomic<int> ticks{0};
    MessageThreadTimer slow([] {});
    MessageThreadTimer fast([&] { ++ticks; });
    slow.Start(600000);
    fast.Start(1);
    const auto end = std::chrono::steady_clock::now() + kLongWait;
    while (ticks < 3 && std::chrono::steady_clock::now() < end)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    fast.Stop();
    ASSERT_GE(ticks, 3);

    // JUCE's timer thread wakes ten times a second whatever its timers' periods: it never started.
    for (const auto& thread : ThreadSleeps())
        EXPECT_NE(thread.first, "JUCE Timer");
    // The timers' own thread sleeps until the slow timer's deadline.
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    const long before = SleepsOf("Module timers");
    ASSERT_GE(before, 0);
    std::this_thread::sleep_for(kHeadStart);
    EXPECT_EQ(SleepsOf("Module timers"), before);
    EXPECT_TRUE(slow.IsRunning());
}

TEST_F(MessageThreadTimerTest, AParkedTimerNeverTicksUntilAWakeFromAnyThread)
{
    std::atomic<int> ticks{0};
    std::promise<void> parked;
    std::promise<void> woken;
    std::unique_ptr<MessageThreadTimer> timer;
    timer = std::make_unique<MessageThreadTimer>([&] {
        const int tick = ++ticks;
        if (tick == 3)
        {
            // A loaded machine: the function is held up while its period passes many times over,
            // and the schedule's thread runs meanwhile. Nothing may be queued behind it.
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
            EXPECT_TRUE(timer->Park());
            parked.set_value();
        }
        else if (tick == 4)
        {
            woken.set_value();
        }
    });
    timer->Start(1);
    ASSERT_EQ(parked.get_future().wait_for(kLongWait), std::future_status::ready);
    EXPECT_TRUE(timer->IsParked());
    EXPECT_TRUE(timer->IsRunning());

    // At 1 ms a timer that still ran would have ticked many times meanwhile.
    std::this_thread::sleep_for(kHeadStart);
    EXPECT_TRUE(ModuleMessageThread::Flush(10000));
    EXPECT_EQ(ticks, 3);

    // The wake a real-time thread gives: no lock on its side, the schedule's thread takes it up.
    std::thread([&] { timer->Wake(); }).join();
    ASSERT_EQ(woken.get_future().wait_for(kLongWait), std::future_status::ready);
    timer->Stop();
    EXPECT_FALSE(timer->IsParked());

    // A stopped timer neither parks nor wakes.
    EXPECT_FALSE(timer->Park());
    timer->Wake();
    EXPECT_FALSE(timer->IsRunning());
}
