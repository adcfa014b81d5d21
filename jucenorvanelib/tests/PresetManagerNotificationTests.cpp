// The preset manager's notifications reach its listeners on JUCE's message thread only.
#include "PresetManagerTestSupport.h"

#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

using namespace PresetManagerTests;

TEST(PresetManagerNotifications, EditsAreToldOnTheMessageThreadAtOnceOrWhenPosted)
{
    juce::MessageManager::getInstance();
    IPresetManager manager;
    manager.GetCurrentPreset().mId.mName = "Glass";

    // No listener: the preset is marked, nothing is posted.
    manager.SetPresetModified(0);
    EXPECT_TRUE(manager.IsModified());
    RecordingListener listener;
    manager.AddListener(&listener);
    Pump();
    EXPECT_TRUE(listener.mCalls.empty());

    // On the message thread: before the call returns.
    manager.SetPresetModified(0);
    EXPECT_EQ(listener.mCalls, std::vector<std::string>({"edited Glass 0 -1"}));

    // From another thread: later, on the message thread; kinds 1 and 2 in posting order, any other
    // kind reaches nobody.
    listener.mCalls.clear();
    std::thread other([&] {
        manager.SetPresetModified(0);
        manager.PostNotification(IPresetManager::kPresetChanged);
        manager.PostNotification(7);
        manager.PostNotification(IPresetManager::kPresetListChanged);
    });
    other.join();
    EXPECT_TRUE(listener.mCalls.empty());
    Pump();
    EXPECT_EQ(listener.mCalls, std::vector<std::string>({"edited Glass 0 -1", "changed", "list"}));
    EXPECT_TRUE(listener.mOnMessageThread);

    // Posted but not yet delivered when the manager goes: dropped with it.
    {
        IPresetManager shortLived;
        RecordingListener gone;
        shortLived.AddListener(&gone);
        std::thread([&] { shortLived.PostNotification(IPresetManager::kPresetChanged); }).join();
    }
    Pump();
    manager.RemoveListener(&listener);
}

// Each edit posted from another thread reports the id, slot and part it was made with, even when
// the next edit is posted before the first is delivered.
TEST(PresetManagerNotifications, EachPostedEditCarriesItsOwnValues)
{
    juce::MessageManager::getInstance();
    IPresetManager manager;
    RecordingListener listener;
    manager.AddListener(&listener);

    PresetDataId first;
    first.mName = "First";
    PresetDataId second;
    second.mName = "Second";
    std::thread([&] {
        manager.NotifyPresetEdited(first, 1, 0);
        manager.NotifyPresetEdited(second, 2, 3);
    }).join();
    Pump();
    EXPECT_EQ(listener.mCalls, std::vector<std::string>({"edited First 1 0", "edited Second 2 3"}));
    EXPECT_EQ(manager.GetEditedPresetId().mName, "Second");
    EXPECT_EQ(manager.GetEditedSlot(), 2);
    EXPECT_EQ(manager.GetEditedPart(), 3);
    manager.RemoveListener(&listener);
}
