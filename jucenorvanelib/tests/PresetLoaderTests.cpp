// The delayed preset loader: it loads once its manager lets it, gives up after its limit of
// refusals and tells the manager so, and its timer goes with it.
#include "LogCapture.h"
#include "PresetManagerTestSupport.h"

#include "PresetBrowser/PresetLoader.h"

#include <gtest/gtest.h>

#include <chrono>

using namespace PresetManagerTests;

namespace {

PresetData Named(const std::string& inName)
{
    PresetData preset;
    preset.mId = Id(inName);
    return preset;
}

} // namespace

TEST(PresetLoader, LoadsWhenAllowedAndGivesUpAfterItsLimit)
{
    juce::MessageManager::getInstance();
    TestManager manager;
    PresetLoader& loader = manager.GetPresetLoader();

    manager.mAllowLoad = false;
    loader.LoadDelayed(Named("Late"), 2);
    EXPECT_TRUE(loader.HasPendingPreset());
    EXPECT_FALSE(loader.TryLoad());
    manager.mAllowLoad = true;
    EXPECT_TRUE(loader.TryLoad());
    EXPECT_EQ(manager.mLoaded, (std::vector<std::pair<std::string, int32_t>>{{"Late", 2}}));
    EXPECT_FALSE(loader.HasPendingPreset());

    LogCapture log("preset error\n");
    manager.mAllowLoad = false;
    loader.LoadDelayed(Named("Never"), 1);
    for (int i = 1; i < PresetLoader::kMaxRefusals; ++i)
        ASSERT_FALSE(loader.TryLoad()) << i;
    EXPECT_TRUE(manager.mAbandoned.empty());
    EXPECT_TRUE(loader.TryLoad());
    EXPECT_EQ(manager.mAbandoned, std::vector<int32_t>{1});
    EXPECT_FALSE(loader.HasPendingPreset());
    EXPECT_TRUE(HasMessage(log, "gave up loading preset"));
    EXPECT_EQ(manager.mLoaded.size(), 1u);

    // A reset forgets the pending load.
    loader.LoadDelayed(Named("Dropped"), 1);
    loader.Reset();
    EXPECT_FALSE(loader.HasPendingPreset());
    manager.mAllowLoad = true;
    EXPECT_TRUE(loader.TryLoad());
    EXPECT_EQ(manager.mLoaded.size(), 1u);
}

// Through the timer on the message thread; a try that throws abandons the load; a loader whose
// manager goes while its timer runs is never called again.
TEST(PresetLoader, TimerLoadsOnTheMessageThread)
{
    juce::MessageManager::getInstance();
    TestManager manager;
    manager.mWrapper->Add(1, "Gain");
    manager.GetPresetLoader().LoadDelayed(Named("Timed"), 0);
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (manager.mLoaded.empty() && std::chrono::steady_clock::now() < deadline)
        Pump(10);
    EXPECT_EQ(manager.mLoaded, (std::vector<std::pair<std::string, int32_t>>{{"Timed", 0}}));
    EXPECT_EQ(manager.GetCurrentPreset().mId.mName, "Timed");

    manager.mThrowOnPrepare = true;
    manager.GetPresetLoader().LoadDelayed(Named("Failing"), 2);
    deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (manager.mAbandoned.empty() && std::chrono::steady_clock::now() < deadline)
        Pump(10);
    EXPECT_EQ(manager.mAbandoned, std::vector<int32_t>{2});
    EXPECT_FALSE(manager.GetPresetLoader().HasPendingPreset());

    {
        TestManager shortLived;
        shortLived.mAllowLoad = false;
        shortLived.GetPresetLoader().LoadDelayed(Named("Gone"), 0);
        Pump(50);
    }
    Pump(50);
}
