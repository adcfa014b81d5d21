// The preset loader: what it refuses when it reads a file, how it prepares a whole preset or a slot,
// and how it waits for the preload on its ticks, gives up after its limit and tells the browser.
#include "LogCapture.h"
#include "PresetManagerTestSupport.h"
#include "PresetTestSupport.h"

#include "PresetBrowser/PresetLoader.h"

#include <gtest/gtest.h>

#include <chrono>
#include <memory>

using namespace PresetManagerTests;

namespace {

// Ticks only when the test says so.
class ManualTicker : public PresetLoader::Ticker
{
public:
    void Start(int inIntervalMs) override
    {
        mIntervals.push_back(inIntervalMs);
        mRunning = true;
    }
    void Stop() override { mRunning = false; }
    bool IsRunning() const override { return mRunning; }

    std::vector<int> mIntervals;
    bool mRunning = false;
};

class RecordingBrowser : public FakeBrowser
{
public:
    using FakeBrowser::FakeBrowser;
    void OnPresetLoaded(bool inOnSlot) override { mLoadedOnSlot.push_back(inOnSlot); }
    std::vector<bool> mLoadedOnSlot;
};

PresetData Single(const std::string& inName, const std::string& inVersion = "2.5.0", int32_t inInstrument = 28)
{
    PresetData preset;
    preset.mId = Id(inName, inInstrument);
    preset.mId.mSavedWithVersion = inVersion;
    preset.mFloatMap = {{"Gain", 0.5f}};
    return preset;
}

PresetData Multi(const std::string& inName)
{
    PresetData multi;
    multi.mId = Id(inName, 1, 1);
    multi.mChildIds = {Id("One"), Id("Two")};
    multi.mChildParts = {{}, {}};
    multi.mFloatMap = {{"_Slot1_Gain", 0.1f}, {"_Slot2_Gain", 0.2f}};
    return multi;
}

class Loader : public ::testing::Test
{
protected:
    void SetUp() override
    {
        juce::MessageManager::getInstance();
        auto ticker = std::make_unique<ManualTicker>();
        mTicker = ticker.get();
        mLoader.SetTicker(std::move(ticker));
        mBrowser = new RecordingBrowser(&mManager);
        mManager.SetPresetBrowserController(mBrowser);
        mManager.mWrapper->Add(1, "Gain");
        mManager.mWrapper->Add(60001, "_Slot1_Gain");
        mManager.mWrapper->Add(120001, "_Slot2_Gain");
    }

    std::string Write(const std::string& inName, const PresetData& inPreset)
    {
        const std::string path = mFolder.Path() + "/" + inName;
        EXPECT_TRUE(PresetData::WritePresetFile(path, inPreset));
        return path;
    }

    // Runs phase two as the timer would until it stops asking to be called again.
    int TickUntilDone()
    {
        int ticks = 0;
        while (mTicker->IsRunning())
        {
            mTicker->Stop();
            mLoader.OnTimerTick();
            ++ticks;
        }
        return ticks;
    }

    PresetTests::TemporaryFolder mFolder;
    TestManager mManager;
    PresetLoader& mLoader = mManager.GetPresetLoader();
    ManualTicker* mTicker = nullptr;
    RecordingBrowser* mBrowser = nullptr; // owned by the manager
};

} // namespace

// Files that cannot be loaded: a missing one, one that is no preset, one of a newer major version
// than the instrument table allows, or a version whose major part is no number. Nothing is left
// pending and the preset change opened for undo is closed again.
TEST_F(Loader, RefusesWhatItCannotRead)
{
    PresetTests::WriteBytes(mFolder.Path() + "/garbage", "not a preset at all");
    struct Case
    {
        std::string mPath;
        int32_t mExpected;
        bool mLogged;
    };
    const std::vector<Case> cases = {
        {mFolder.Path() + "/missing", 1, false},
        {mFolder.Path() + "/garbage", 2, false},
        {Write("newer", Single("Newer", "3.0.1.100")), 2, false},
        {Write("same", Single("Same", "2.9.9")), 0, false},
        {Write("nodot", Single("NoDot", "17")), 0, false},
        {Write("nodigits", Single("NoDigits", "abc.1")), 2, true},
        // The host (generation 4) reads its own version 3 presets.
        {Write("host", Single("Host", "3.0", 1)), 0, false},
        // Outside the instrument table every version with a major part is too new.
        {Write("unknown", Single("Unknown", "1.0", 50)), 2, false},
    };
    const PresetData current = mManager.GetCurrentPreset();
    for (const Case& c : cases)
    {
        PresetTests::LogLines log("preset error\n");
        mManager.mUndo.mCalls.clear();
        EXPECT_EQ(mLoader.InitPresetToLoad(0, c.mPath, 28, false, false), c.mExpected) << c.mPath;
        EXPECT_EQ(mLoader.HasPendingPreset(), c.mExpected == 0) << c.mPath;
        EXPECT_EQ(mLoader.IsWaiting(), false);
        EXPECT_EQ(log.HasError("PresetLoader.cpp", "Norvane::JuceNorvaneLib::PresetLoader::InitPresetToLoad",
                               "Error while checking if the current plugin's version is compatible with the "
                               "preset's version" + std::string("stoi")),
                  c.mLogged)
            << c.mPath;
        const std::vector<std::string> undo =
            c.mExpected == 0 ? std::vector<std::string>{"preset change 0"}
                             : std::vector<std::string>{"preset change 0", "preset change cancel"};
        EXPECT_EQ(mManager.mUndo.mCalls, undo) << c.mPath;
        EXPECT_EQ(mManager.GetCurrentPreset(), current);
    }
    EXPECT_TRUE(mManager.mLoaded.empty());
}

// A whole preset waits for the preload on 20 ms ticks, then is applied once; the browser hears of
// it, nothing stays pending, and a mark-modified load leaves the preset modified and notified.
TEST_F(Loader, AppliesOnceThePreloadIsDone)
{
    const std::string path = Write("grand", Single("Grand"));
    RecordingListener listener;
    mManager.AddListener(&listener);
    LogCapture log("preset info\n");

    mManager.mAllowLoad = false;
    ASSERT_EQ(mLoader.InitPresetToLoad(0, path, 28, false, true), 0);
    mLoader.timerCallback();
    EXPECT_TRUE(mLoader.IsWaiting());
    EXPECT_EQ(mTicker->mIntervals, std::vector<int>{20});
    EXPECT_TRUE(mManager.mLoaded.empty());
    EXPECT_TRUE(HasMessage(log, "Waiting for preload to succeed"));
    mTicker->Stop();
    mLoader.OnTimerTick();
    mLoader.OnTimerTick();
    EXPECT_EQ(mLoader.GetTickCount(), 3u);

    mManager.mAllowLoad = true;
    EXPECT_EQ(TickUntilDone(), 1);
    EXPECT_EQ(mManager.mLoaded, (std::vector<std::pair<std::string, int32_t>>{{"Grand", 0}}));
    EXPECT_EQ(mManager.GetCurrentPreset().mId.mName, "Grand");
    EXPECT_EQ(mManager.mWrapper->mLive[1], 0.5f);
    EXPECT_TRUE(mManager.IsModified());
    EXPECT_EQ(listener.mCalls.back(), "changed");
    EXPECT_EQ(mBrowser->mLoadedOnSlot, std::vector<bool>{false});
    EXPECT_FALSE(mLoader.HasPendingPreset());
    EXPECT_EQ(mLoader.GetTickCount(), 0u);
    EXPECT_TRUE(mManager.mAbandoned.empty());

    // Nothing pending: another call does nothing.
    mLoader.timerCallback();
    EXPECT_EQ(mManager.mLoaded.size(), 1u);
    mManager.RemoveListener(&listener);
}

// A preload that is never confirmed: after 600 ticks the loading state is cleared, one error says
// so, and the preset is applied; the gate was not asked on the last tick.
TEST_F(Loader, GivesUpWaitingAfterItsLimit)
{
    const std::string path = Write("late", Multi("Late"));
    mManager.mAllowLoad = false;
    PresetTests::LogLines log("preset error\n");

    ASSERT_EQ(mLoader.InitPresetToLoad(0, path, 28, false, false), 0);
    mLoader.timerCallback();
    EXPECT_EQ(TickUntilDone(), 599);
    EXPECT_EQ(mTicker->mIntervals.size(), 599u);
    EXPECT_EQ(mManager.mAbandoned, std::vector<int32_t>{0});
    EXPECT_EQ(mManager.mLoaded, (std::vector<std::pair<std::string, int32_t>>{{"Late", 0}}));
    EXPECT_EQ(log.Messages("error").size(), 1u);
    EXPECT_TRUE(log.HasError("PresetLoader.cpp", "Norvane::JuceNorvaneLib::PresetLoader::timerCallback",
                             "Preload takes too much time to succeed"));
    EXPECT_FALSE(mLoader.HasPendingPreset());
    EXPECT_FALSE(mLoader.IsWaiting());
    EXPECT_EQ(mLoader.GetTickCount(), 0u);
}

// Slot loads: a missing slot file removes the slot from the current multi preset and marks it
// modified; a readable one becomes that slot; a slot no multi preset has is refused.
TEST_F(Loader, PreparesSlots)
{
    mManager.Load(Multi("Layered"), 0);
    ASSERT_EQ(mManager.GetCurrentPreset().mChildIds.size(), 2u);

    ASSERT_EQ(mLoader.InitPresetToLoad(2, mFolder.Path() + "/vanished", 28, false, false), 0);
    EXPECT_TRUE(mManager.IsModified());
    mLoader.timerCallback();
    EXPECT_EQ(mManager.mLoaded.back(), (std::pair<std::string, int32_t>{"Layered", 2}));
    EXPECT_EQ(mManager.GetCurrentPreset().mChildIds[1].mName, "");
    EXPECT_EQ(mManager.GetCurrentPreset().mChildIds[0].mName, "One");
    EXPECT_EQ(mManager.GetCurrentPreset().mId.mInstrumentPart2, 0);
    EXPECT_EQ(mBrowser->mLoadedOnSlot, std::vector<bool>{true});

    const std::string upright = Write("upright", Single("Upright"));
    ASSERT_EQ(mLoader.InitPresetToLoad(1, upright, 28, false, false), 0);
    EXPECT_EQ(mLoader.GetPresetToLoad().mFloatMap, (std::map<std::string, float>{{"_Slot1_Gain", 0.5f}}));
    mLoader.timerCallback();
    EXPECT_EQ(mManager.mLoaded.back(), (std::pair<std::string, int32_t>{"Upright", 1}));
    EXPECT_EQ(mManager.mWrapper->mLive[60001], 0.5f);

    EXPECT_EQ(mLoader.InitPresetToLoad(3, upright, 28, false, false), 2);
    EXPECT_FALSE(mLoader.HasPendingPreset());

    // In the multi-instrument host a single preset becomes slot 1 of a host preset.
    ASSERT_EQ(mLoader.InitPresetToLoad(0, upright, 1, false, false), 0);
    EXPECT_EQ(mLoader.GetPresetToLoad().mId.mInstrumentIndex, 1);
    EXPECT_EQ(mLoader.GetPresetToLoad().mChildIds.at(0).mName, "Upright");
}

// A manager without a browser: the preset is applied, then phase two throws; on the timer that is
// logged. A gate that throws on the timer drops the load and clears what it marked.
TEST_F(Loader, FailuresOnTheTimerAreContained)
{
    const std::string path = Write("grand", Single("Grand"));
    mManager.SetPresetBrowserController(nullptr);
    ASSERT_EQ(mLoader.InitPresetToLoad(0, path, 28, false, false), 0);
    EXPECT_THROW(mLoader.timerCallback(), std::runtime_error);
    EXPECT_EQ(mManager.mLoaded.size(), 1u);

    LogCapture log("preset error\n");
    ASSERT_EQ(mLoader.InitPresetToLoad(0, path, 28, false, false), 0);
    mManager.mUndo.mCalls.clear();
    mManager.mThrowOnPrepare = true;
    mLoader.OnTimerTick();
    EXPECT_TRUE(HasMessage(log, "delayed preset load failed: engine gone"));
    EXPECT_FALSE(mLoader.HasPendingPreset());
    EXPECT_EQ(mManager.mAbandoned, std::vector<int32_t>{0});
    EXPECT_EQ(mManager.mUndo.mCalls, std::vector<std::string>{"preset change cancel"});
    EXPECT_EQ(mManager.mLoaded.size(), 1u);
}

// The real timer delivers the ticks on the message thread; a manager destroyed while its loader
// waits is never called again.
TEST(PresetLoader, TimerRunsOnTheMessageThread)
{
    juce::MessageManager::getInstance();
    PresetTests::TemporaryFolder folder;
    const std::string path = folder.Path() + "/timed";
    ASSERT_TRUE(PresetData::WritePresetFile(path, Single("Timed")));
    TestManager manager;
    manager.SetPresetBrowserController(new FakeBrowser(&manager));
    manager.mWrapper->Add(1, "Gain");
    manager.mAllowLoad = false;
    ASSERT_EQ(manager.GetPresetLoader().InitPresetToLoad(0, path, 28, false, false), 0);
    manager.GetPresetLoader().timerCallback();
    manager.mAllowLoad = true;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (manager.mLoaded.empty() && std::chrono::steady_clock::now() < deadline)
        Pump(10);
    EXPECT_EQ(manager.mLoaded, (std::vector<std::pair<std::string, int32_t>>{{"Timed", 0}}));
    EXPECT_FALSE(manager.GetPresetLoader().IsWaiting());

    {
        TestManager shortLived;
        shortLived.mAllowLoad = false;
        ASSERT_EQ(shortLived.GetPresetLoader().InitPresetToLoad(0, path, 28, false, false), 0);
        shortLived.GetPresetLoader().timerCallback();
        Pump(50);
    }
    Pump(50);
}
