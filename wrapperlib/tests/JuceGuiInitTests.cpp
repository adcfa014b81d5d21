#include "VST3/JuceGuiInit.h"

#include "LogCapture.h"
#include "NLookAndFeel.h"
#include "juce/ModuleMessageThread.h"

#include <gtest/gtest.h>

#include <array>
#include <thread>
#include <vector>

using namespace Norvane::WrapperLib;
using Norvane::JuceNorvaneLib::NLookAndFeel;

namespace {

// Stand-ins for controllers: the list only keeps their addresses.
BaseController* FakeController(std::array<char, 64>& ioStorage, size_t inIndex)
{
    return reinterpret_cast<BaseController*>(&ioStorage[inIndex]);
}

} // namespace

TEST(JuceGuiUsers, OnlyTheLastControllerToLeaveDeletesTheLookAndFeel)
{
    Norvane::Platform::ScopedJuceHold juce;
    std::array<char, 64> storage{};
    BaseController* first = FakeController(storage, 0);
    BaseController* second = FakeController(storage, 1);
    LogCapture log("gui notice\n");

    JuceGuiInit(first);
    // A controller does not make the look-and-feel: its editor does when it first draws.
    EXPECT_FALSE(NLookAndFeel::HasInstance());
    NLookAndFeel::GetInstance();
    JuceGuiInit(second);
    JuceGuiShutdown(first);
    EXPECT_TRUE(NLookAndFeel::HasInstance());
    EXPECT_EQ(GetJuceGuiUserCount(), 1u);
    JuceGuiShutdown(second);
    Norvane::Platform::ModuleMessageThread::Flush(2000);
    EXPECT_FALSE(NLookAndFeel::HasInstance());
    EXPECT_EQ(GetJuceGuiUserCount(), 0u);

    const std::vector<std::string> expected{"JUCE INITIALIZE GUI", "JUCE already initialized, 1 running.",
                                            "JUCE shutdowned asked, still 1 running.", "JUCE SHUTDOWN GUI 0 instance"};
    EXPECT_EQ(log.mMessages, expected);
}

// Hosts start and end instances on threads of their own: the list stays whole.
TEST(JuceGuiUsers, ControllersJoiningAndLeavingOnManyThreadsAreCountedExactly)
{
    Norvane::Platform::ScopedJuceHold juce;
    std::array<char, 64> storage{};
    // Keeps the list from becoming empty, so that the look-and-feel is made and deleted once.
    BaseController* keeper = FakeController(storage, 63);
    JuceGuiInit(keeper);
    NLookAndFeel::GetInstance();

    constexpr size_t kThreads = 6;
    constexpr int kRounds = 5000;
    std::vector<std::thread> threads;
    for (size_t t = 0; t < kThreads; ++t)
        threads.emplace_back([&storage, t] {
            for (int round = 0; round < kRounds; ++round)
            {
                JuceGuiInit(FakeController(storage, t));
                JuceGuiShutdown(FakeController(storage, t));
            }
            JuceGuiInit(FakeController(storage, t));
        });
    for (std::thread& thread : threads)
        thread.join();

    EXPECT_EQ(GetJuceGuiUserCount(), kThreads + 1);
    for (size_t t = 0; t < kThreads; ++t)
    {
        EXPECT_TRUE(IsJuceGuiUser(FakeController(storage, t)));
        JuceGuiShutdown(FakeController(storage, t));
    }
    JuceGuiShutdown(keeper);
    Norvane::Platform::ModuleMessageThread::Flush(2000);
    EXPECT_EQ(GetJuceGuiUserCount(), 0u);
    EXPECT_FALSE(NLookAndFeel::HasInstance());
}
