// The audio component's MIDI config manager: the host thread edits the assignments while the audio
// thread looks them up and applies the takeover, as when a learnt assignment arrives during
// playback. Under ThreadSanitizer (scripts/tsan.sh) this shows any data race between the two; in
// the normal build it checks that every lookup sees one whole config.
#include "MidiConfig/MidiConfigManager.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

using Norvane::JuceNorvaneLib::MidiAssignmentConfig;
using Norvane::JuceNorvaneLib::MidiConfigManager;

TEST(MidiConfigRace, EditsOnTheHostThreadLookupsOnTheAudioThread)
{
    MidiConfigManager manager;
    MidiAssignmentConfig live;
    live.SetName("Live");
    manager.SaveConfig("Live", live, false);
    manager.SetCurrentConfig("Live");

    std::atomic<bool> done{false};
    std::atomic<int> lookups{0};
    std::atomic<int> torn{0};
    std::thread audio([&] {
        float value = 0.5f;
        while (!done.load(std::memory_order_acquire))
        {
            // Controllers 7 and 8 are always assigned to the same parameter with the same range.
            int32_t first = 0;
            int32_t second = 0;
            float minimum = 0.0f;
            float maximum = 0.0f;
            float secondMaximum = 0.0f;
            bool relative = false;
            int32_t mode = 0;
            manager.GetAssignment(7, 0, first, minimum, maximum, relative, mode);
            {
                const MidiConfigManager::ConfigsReader reader(manager);
                const auto& a = reader.Get().mUser.mEntries[7];
                const auto& b = reader.Get().mUser.mEntries[8];
                if (a.mParamId != b.mParamId || a.mMaximum != b.mMaximum)
                    torn.fetch_add(1);
            }
            manager.GetAssignment(8, 0, second, minimum, secondMaximum, relative, mode);
            // Parameter ids only grow: a lookup never goes back to an older config.
            if (second != -1 && second < first)
                torn.fetch_add(1);
            manager.ComputeTakeoverValue(7, 0, 2, 0.3f + 0.001f * static_cast<float>(lookups.load() % 100), value);
            manager.ComputeTakeoverValue(8, 0, 5, 0.7f, value);
            if (lookups.load() % 50 == 0)
                manager.ResetAllTakeoverStatesFromReader();
            lookups.fetch_add(1);
        }
    });

    for (int i = 0; i < 400; ++i)
    {
        manager.SwitchToCurrentlyUsedConfig(false);
        MidiAssignmentConfig config = manager.GetCurrentConfig(false);
        for (int32_t cc : {7, 8})
        {
            config.mEntries[cc].mAssigned = true;
            config.mEntries[cc].mParamId = i;
            config.mEntries[cc].mMaximum = static_cast<uint8_t>(i % 128);
        }
        manager.SaveConfig(config.GetName(), config, false);
        manager.SetRange(0.1f, 0.9f, 9, 0, false);
        manager.SetMIDICCAssigned(i, 10, 0, false);
        manager.ResetTakeoverState(7, 0);
        manager.SetTakeOverMode(i % 3);
        if (i % 40 == 0)
            manager.SetCurrentConfig(i % 80 ? "Live" : "Currently Used");
    }
    while (lookups.load() < 20)
        std::this_thread::yield();
    done.store(true, std::memory_order_release);
    audio.join();
    EXPECT_EQ(torn.load(), 0);
    EXPECT_LE(manager.GetNbRetiredSnapshots(), 1u);
}
