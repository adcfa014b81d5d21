// The preset manager's edit bookkeeping: which id an edit of a slot and part reports, the modified
// mark, and the ids of the edited slot.
#include "LogCapture.h"
#include "PresetManagerTestSupport.h"

#include <gtest/gtest.h>

using namespace PresetManagerTests;

namespace {

// A multi of two slots: slot 1 holds an instrument with parts, slot 2 a single.
PresetData TwoSlotMulti()
{
    // The child ids and the part lists run in parallel: entry 0 of both belongs to slot 1 and
    // entry 1 to slot 2. The empty second list keeps the two the same length, although Right has
    // no parts.
    PresetData preset;
    preset.mId = Id("Multi", 1, 1);
    preset.mChildIds = {Id("Left", 26, 1), Id("Right", 28, 0)};
    preset.mChildParts = {{Id("Left part 0", 26), Id("Left part 1", 26)}, {}};
    return preset;
}

} // namespace

// A slot above 0 is looked up at index slot - 1 in the children and their part lists. In slot 0
// the preset's own children serve as the parts.
TEST(PresetManagerEdits, AnEditOfSlotNReportsChildNMinusOneAndItsParts)
{
    // Creating the message manager here makes this thread JUCE's message thread, so an edit
    // reaches the listener before the call returns and the calls can be compared at once.
    juce::MessageManager::getInstance();
    TestManager manager;
    RecordingListener listener;
    manager.AddListener(&listener);

    PresetData parts;
    parts.mId = Id("Parts", 7, 1);
    parts.mChildIds = {Id("Part A", 7), Id("Part B", 7)};

    struct Case
    {
        PresetData mPreset;
        int32_t mSlot;
        int32_t mPart;
        // Calls in the listener's text form: "edited", name, slot, part. An empty list means that
        // no listener is told.
        std::vector<std::string> mExpected;
    };
    // Slot 1, part 1 finds entry 1 of Left's list. Part 7 is past its two entries, so the edit
    // falls back to Left itself with part -1. Slot 3 has no child, hence no call.
    const std::vector<Case> cases = {
        {TwoSlotMulti(), 1, 1, {"edited Left part 1 1 1"}},
        {TwoSlotMulti(), 1, 7, {"edited Left 1 -1"}},
        {TwoSlotMulti(), 2, 0, {"edited Right 2 -1"}},
        {TwoSlotMulti(), 3, 0, {}},
        {parts, 0, 1, {"edited Part B 0 1"}},
        {parts, 0, 2, {"edited Parts 0 -1"}},
    };
    for (const Case& c : cases)
    {
        // The mark and the recorded calls are cleared after the preset is set, so that what is
        // checked below comes from the edit alone.
        manager.SetCurrent(c.mPreset);
        manager.SetModified(false);
        listener.mCalls.clear();
        manager.SetPresetModifiedOnPart(c.mSlot, c.mPart);
        EXPECT_EQ(listener.mCalls, c.mExpected) << c.mSlot << " " << c.mPart;
        // This holds for slot 3 too: an edit that names no child still marks the preset.
        EXPECT_TRUE(manager.IsModified());
    }
    manager.RemoveListener(&listener);
}

TEST(PresetManagerEdits, ModifiedMarkFollowsEditsAndLoads)
{
    juce::MessageManager::getInstance();
    TestManager manager;
    manager.mWrapper->Add(1, "Gain");
    RecordingListener listener;
    manager.AddListener(&listener);

    // No preset has been set yet, so the reported name is empty. That gives the two spaces in
    // "edited  0 -1" below.
    manager.SetPresetModified(0);
    EXPECT_EQ(manager.GetModifiedMark(), "*");

    PresetData preset;
    preset.mId = Id("Grand");
    preset.mFloatMap["Gain"] = 0.25f;
    ASSERT_TRUE(manager.Load(preset, 0));
    EXPECT_EQ(manager.GetModifiedMark(), "");
    EXPECT_EQ(manager.mWrapper->mLive[1], 0.25f);
    // The one import of values ran while the manager counted as applying a preset; the flag is
    // down again once the load returns.
    EXPECT_EQ(manager.mWrapper->mImportsWhileApplying, std::vector<bool>{true});
    EXPECT_FALSE(manager.IsApplyingPreset());
    EXPECT_EQ(listener.mCalls, std::vector<std::string>({"edited  0 -1", "changed"}));

    // A preset without bank or name is not loaded.
    LogCapture log("preset error\ntiming notice\n");
    listener.mCalls.clear();
    manager.SetPresetModified(0);
    // The gain differs from the loaded 0.25, so a live value still at 0.25 shows that nothing of
    // this preset was applied.
    PresetData unnamed = preset;
    unnamed.mId.mPackName.clear();
    unnamed.mFloatMap["Gain"] = 0.75f;
    EXPECT_FALSE(manager.Load(unnamed, 0));
    EXPECT_TRUE(HasMessage(log, "can not load a preset that has no bank nor preset name : " +
                                    unnamed.mId.ToDebugString()));
    EXPECT_FALSE(HasMessage(log, "Load Preset"));
    EXPECT_EQ(manager.GetCurrentPreset().mId.mPackName, "Bank");
    EXPECT_EQ(manager.GetModifiedMark(), "*");
    EXPECT_EQ(manager.mWrapper->mLive[1], 0.25f);
    // The listener is declared after the manager and so destroyed before it; removing it keeps the
    // manager from holding a dangling pointer.
    manager.RemoveListener(&listener);
}

TEST(PresetManagerEdits, IdsOfTheEditedSlot)
{
    TestManager manager;
    manager.SetCurrent(TwoSlotMulti());
    manager.SetCurrentSlot(1);
    EXPECT_EQ(manager.GetCurrentEditedPresetId().mName, "Left");
    EXPECT_EQ(manager.GetCurrentPartIds().size(), 2u);
    manager.SetCurrentSlot(2);
    EXPECT_EQ(manager.GetCurrentEditedPresetId().mName, "Right");
    EXPECT_TRUE(manager.GetCurrentPartIds().empty());
    // Slot 3 is past both children, so the preset's own id and child list are used instead.
    manager.SetCurrentSlot(3);
    EXPECT_EQ(manager.GetCurrentEditedPresetId().mName, "Multi");
    EXPECT_EQ(manager.GetCurrentPartIds().size(), 2u); // the child list itself

    // Mode 1 lays a single out as slot 1 of the multi; a multi keeps its children.
    manager.SetCurrentSlot(0);
    manager.SetCurrentPresetId(Id("Solo", 28, 0), 1);
    const PresetData& current = manager.GetCurrentPreset();
    EXPECT_EQ(current.mId.mInstrumentIndex, 1);
    EXPECT_EQ(current.mId.mMode, 0);
    ASSERT_EQ(current.mChildIds.size(), 2u);
    EXPECT_EQ(current.mChildIds[0].mName, "Solo");
    // Slot 2 is left with a default id, as the single fills only slot 1.
    EXPECT_EQ(current.mChildIds[1], PresetDataId());
    manager.SetCurrent(TwoSlotMulti());
    manager.SetCurrentPresetId(Id("Other multi", 1, 1), 1);
    EXPECT_EQ(manager.GetCurrentPreset().mChildIds[0].mName, "Left");

    // Removing a slot of a two-slot multi keeps the other slot's name.
    for (const auto& [slot, name] : std::vector<std::pair<int32_t, std::string>>{{2, "Left"}, {1, "Right"}, {0, "Right"}})
    {
        // Each round needs a fresh multi, because the conversion turns the current preset into a
        // single. Removing slot 0 acts as removing slot 1 does: Right stays.
        manager.SetCurrent(TwoSlotMulti());
        EXPECT_TRUE(manager.ConvertMultiToSingleByRemovingSlot(slot));
        EXPECT_EQ(manager.GetCurrentPreset().mId.mName, name);
        EXPECT_EQ(manager.GetCurrentPreset().mId.mMode, 0);
    }

    // Slot 1's single becomes the multi's first part: marked as converted and modified.
    manager.SetCurrent(TwoSlotMulti());
    // The mode is written straight into the current preset, so the conversion finds a single whose
    // children are still in place.
    manager.GetCurrentPreset().mId.mMode = 0;
    manager.SetModified(false);
    EXPECT_TRUE(manager.ConvertSingleOnSlot1ToMulti());
    EXPECT_EQ(manager.GetCurrentPreset().mId.mMode, 1);
    EXPECT_TRUE(manager.GetCurrentPreset().mId.mConvertedFromSingle);
    EXPECT_TRUE(manager.IsModified());

    // Names through the wrapper; none without one.
    manager.mWrapper->Add(60001, "_Slot1_Gain");
    EXPECT_EQ(manager.GetParamName(60001), "_Slot1_Gain");
    EXPECT_EQ(manager.GetProcessorParamName(60001), "engine._Slot1_Gain");
    EXPECT_EQ(manager.GetParamIdsOfSlot(1), std::vector<uint32_t>{60001});
    // This manager was given no wrapper, and the lookups answer with an empty name.
    IPresetManager bare;
    EXPECT_EQ(bare.GetParamName(60001), "");
    EXPECT_EQ(bare.GetProcessorParamName(60001), "");
}
