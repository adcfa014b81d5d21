// The log view and the threads that log: built on their own so that the sanitizer stages can run
// them without building every widget test.
#include "LogCapture.h"
#include "widgets/LoggerOutputView.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <iostream>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

using namespace Norvane::JuceNorvaneLib;

namespace {

// Takes what the logger also writes to standard output.
struct NullBuffer : std::streambuf
{
    int overflow(int inCharacter) override { return inCharacter; }
};

class LoggerOutputViewRace : public ::testing::Test
{
protected:
    void SetUp() override
    {
        mGui = std::make_unique<juce::ScopedJuceInitialiser_GUI>();
        mSavedCout = std::cout.rdbuf(&mNull);
    }
    void TearDown() override
    {
        std::cout.rdbuf(mSavedCout);
        mGui.reset();
    }

    std::unique_ptr<juce::ScopedJuceInitialiser_GUI> mGui;
    NullBuffer mNull;
    std::streambuf* mSavedCout = nullptr;
};

// Four threads log all the time while the message thread makes and destroys the view: a line in
// flight when the view goes must not reach the destroyed view, and no thread waits for another.
TEST_F(LoggerOutputViewRace, FourThreadsLogWhileTheViewIsMadeAndDestroyed200Times)
{
    LogCapture logging("race error\n");
    // Only the views collect lines here (the capture is not made for several threads).
    CLog::GetInstance()->SetOutput(nullptr);
    std::atomic<bool> stop{false};
    std::atomic<long> written{0};
    std::vector<std::thread> threads;
    for (int thread = 0; thread < 4; ++thread)
        threads.emplace_back([&, thread] {
            while (!stop.load())
            {
                NLOG("race", kLogError, "thread ", thread, " line ", written.fetch_add(1));
                // Keeps the document of one round small; the threads still overlap every step.
                std::this_thread::sleep_for(std::chrono::microseconds(20));
            }
        });
    // The rounds start once the threads log: on a loaded machine a new thread may first run well
    // after the rounds would have ended. At least 200 rounds, then more until a view has shown the
    // threads' lines (a minute at most).
    while (written.load() < 4)
        std::this_thread::yield();
    int drained = 0;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::minutes(1);
    for (int round = 0; round < 200 || (drained == 0 && std::chrono::steady_clock::now() < deadline); ++round)
    {
        auto view = std::make_unique<LoggerOutputView>("log");
        view->setBounds(0, 0, 300, 120);
        std::this_thread::yield();
        view->DrainLines();
        drained += view->GetDocument().getNumLines() > 1 ? 1 : 0;
        view.reset();
    }
    stop = true;
    for (std::thread& thread : threads)
        thread.join();
    EXPECT_GT(written.load(), 0);
    EXPECT_GT(drained, 0) << "some view showed the threads' lines";
    EXPECT_EQ(nullptr, CLog::GetInstance()->GetOutput()) << "the last view leaves no output behind";
}

// A thread logs while it holds a lock that the message thread then waits for: the line is queued
// without the message thread, which gets the lock, and the line shows at the next drain.
TEST_F(LoggerOutputViewRace, AThreadLoggingUnderALockTheMessageThreadWaitsForIsNotBlocked)
{
    LogCapture logging("race error\n");
    LoggerOutputView view("log");
    std::mutex shared;
    std::atomic<bool> held{false};
    std::thread logger([&] {
        std::lock_guard<std::mutex> lock(shared);
        held = true;
        NLOG("race", kLogError, "logged under the lock");
    });
    while (!held.load())
        std::this_thread::yield();
    // The message thread waits for the lock, up to a generous bound.
    bool got = false;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (!got && std::chrono::steady_clock::now() < deadline)
    {
        got = shared.try_lock();
        if (!got)
            std::this_thread::yield();
    }
    if (got)
        shared.unlock();
    else
        // Let a logger that waits for the message thread finish, so that the thread can be joined.
        juce::MessageManager::getInstance()->runDispatchLoopUntil(200);
    logger.join();
    EXPECT_TRUE(got) << "the logging thread waited for the message thread";
    EXPECT_FALSE(view.GetDocument().getAllContent().contains("logged under the lock")) << "not before the drain";
    view.DrainLines();
    EXPECT_TRUE(view.GetDocument().getAllContent().contains("logged under the lock"));
}

} // namespace
