// Loading presets into slots, the operations on parts and the single/multi conversion.
#include "LogCapture.h"
#include "PresetManagerTestSupport.h"

#include <gtest/gtest.h>

using namespace PresetManagerTests;

namespace {

// These ids key the live values, while a preset's float map is keyed by the parameter's name; the
// wrapper's registrations in SetUp join the two.
constexpr uint32_t kSlot1Gain = 60000;
constexpr uint32_t kSlot2Gain = 120000;

// The manager holds a two-slot multi whose slots' gains are live at 0.1 and 0.2, edited.
class SlotLoads : public testing::Test
{
protected:
    // The listener is added last, so the calls a test sees come from its own load and not from
    // this preparation.
    void SetUp() override
    {
        juce::MessageManager::getInstance();
        mManager.mWrapper->Add(kSlot1Gain, "_Slot1_Gain");
        mManager.mWrapper->Add(kSlot2Gain, "_Slot2_Gain");
        PresetData current;
        current.mId = Id("Current multi", 1, 1);
        current.mChildIds = {Id("Slot one"), Id("Slot two")};
        // One part list per child, both empty, keeps the lists in step with the child ids.
        current.mChildParts.resize(2);
        current.mFloatMap = {{"_Slot1_Gain", 0.1f}, {"_Slot2_Gain", 0.2f}};
        mManager.SetCurrent(current);
        mManager.mWrapper->mLive = {{kSlot1Gain, 0.1f}, {kSlot2Gain, 0.2f}};
        mManager.SetModified(true);
        mManager.AddListener(&mListener);
    }
    // The fixture's listener is destroyed before its manager, being declared after it, so it has
    // to be taken off the manager first.
    void TearDown() override { mManager.RemoveListener(&mListener); }

    TestManager mManager;
    RecordingListener mListener;
};

} // namespace

TEST_F(SlotLoads, SinglePresetIntoSlot2ReplacesEverythingAndClearsTheMark)
{
    PresetData single;
    single.mId = Id("Single", 28, 0);
    single.mFloatMap = {{"_Slot2_Gain", 0.5f}};
    // The slot number does not confine a preset of mode 0 without children: it takes the place of
    // the whole multi, and the loaded slot is recorded as 0.
    ASSERT_TRUE(mManager.Load(single, 2));

    const PresetData& current = mManager.GetCurrentPreset();
    EXPECT_EQ(current.mId.mName, "Single");
    EXPECT_TRUE(current.mChildIds.empty());
    // Slot 1's gain is gone from the map, not merged into it.
    EXPECT_EQ(current.mFloatMap, single.mFloatMap);
    EXPECT_EQ(current.mId.mLoadedSlot, 0u);
    // The version goes with the instrument index of the loaded id: 28 gives "v28" here, and the
    // child of 26 in the next test gives "v26".
    EXPECT_EQ(current.mId.mSavedWithVersion, "v28");
    EXPECT_FALSE(mManager.IsModified());
    EXPECT_EQ(mListener.mCalls, std::vector<std::string>{"changed"});
}

TEST_F(SlotLoads, MultiLayoutPresetIntoSlot2KeepsSlot1AndTheMark)
{
    PresetData laid;
    laid.mId = Id("Laid", 1, 1);
    // The default id only holds slot 1's place, so that slot 2's instrument sits at index 1. The
    // load must not copy that placeholder over "Slot one".
    laid.mChildIds = {PresetDataId(), Id("New two", 26, 1)};
    laid.mChildParts = {{}, {Id("Part", 26)}};
    laid.mFloatMap = {{"_Slot2_Gain", 0.9f}};
    ASSERT_TRUE(mManager.Load(laid, 2));

    // The loaded preset has no value for slot 1, and the live one is left alone instead of being
    // reset.
    EXPECT_EQ(mManager.mWrapper->mLive[kSlot1Gain], 0.1f);
    EXPECT_EQ(mManager.mWrapper->mLive[kSlot2Gain], 0.9f);
    const PresetData& current = mManager.GetCurrentPreset();
    EXPECT_EQ(current.mId.mName, "Current multi");
    EXPECT_EQ(current.mId.mLoadedSlot, 2u);
    ASSERT_EQ(current.mChildIds.size(), 2u);
    EXPECT_EQ(current.mChildIds[0].mName, "Slot one");
    EXPECT_EQ(current.mChildIds[1].mName, "New two");
    EXPECT_EQ(current.mChildIds[1].mSavedWithVersion, "v26");
    EXPECT_EQ(current.mChildParts[1].size(), 1u);
    // The maps are merged by slot: 0.9 replaces slot 2's 0.2, and slot 1 keeps its 0.1.
    EXPECT_EQ(current.mFloatMap, (std::map<std::string, float>{{"_Slot1_Gain", 0.1f}, {"_Slot2_Gain", 0.9f}}));
    // Slot 1 still carries what was edited before the load, so the mark stays, unlike after a load
    // that replaces the whole preset.
    EXPECT_TRUE(mManager.IsModified());
    EXPECT_EQ(mListener.mCalls, std::vector<std::string>{"changed"});
}

// A current preset with one child has no slot 2: the load is refused and logged, nothing is read
// out of range and the current preset stays.
TEST_F(SlotLoads, IntoASlotTheCurrentPresetLacksIsRefused)
{
    PresetData parts;
    parts.mId = Id("Parts", 7, 1);
    parts.mChildIds = {Id("Only part", 7)};
    mManager.SetCurrent(parts);

    PresetData laid;
    laid.mId = Id("Laid", 1, 1);
    laid.mChildIds = {PresetDataId(), Id("New two")};
    laid.mFloatMap = {{"_Slot2_Gain", 0.9f}};
    LogCapture log("preset error\n");
    // Slot 2 needs a child at index 1, and the current preset ends at index 0. The handler is
    // called directly, so the refusal is its own and not an earlier step's.
    mManager.OnPresetLoaded(laid, 2);
    EXPECT_TRUE(HasMessage(log, "can not load a preset into slot 2"));
    const PresetData& current = mManager.GetCurrentPreset();
    EXPECT_EQ(current.mId.mName, "Parts");
    EXPECT_EQ(current.mId.mLoadedSlot, 0u);
    ASSERT_EQ(current.mChildIds.size(), 1u);
    EXPECT_EQ(current.mChildIds[0].mName, "Only part");
    EXPECT_TRUE(current.mFloatMap.empty());
    // A refused load does not tell listeners of a change.
    EXPECT_TRUE(mListener.mCalls.empty());
}

// An instrument of ten parts becomes a multi of ten copies of its id; part 0's values are copied
// onto the nine others inside one transaction.
TEST(PresetManagerConversion, SingleToMultiWithCopiedPartsIsOneTransaction)
{
    juce::MessageManager::getInstance();
    TestManager manager;
    // Parts are numbered from 0, the voices in the names from 1: part 0 owns "Voice1_Gain" and
    // part 9 "Voice10_Gain".
    for (uint32_t part = 0; part < 10; ++part)
        manager.mWrapper->Add(part, "Voice" + std::to_string(part + 1) + "_Gain", static_cast<int32_t>(part));
    // Only part 0 is given this value, so finding 0.7 on the other parts proves that they were
    // copied.
    manager.mWrapper->mLive[0] = 0.7f;
    PresetData preset;
    preset.mId = Id("Voices", 26, 0);
    manager.SetCurrent(preset);

    manager.ConvertCurrentEditedPresetFromSingleToMulti(true);

    const PresetData& current = manager.GetCurrentPreset();
    EXPECT_EQ(current.mId.mMode, 1);
    ASSERT_EQ(current.mChildIds.size(), 10u);
    for (const PresetDataId& part : current.mChildIds)
        EXPECT_EQ(part.mName, "Voices");
    EXPECT_EQ(current.mChildParts.size(), 10u);
    for (uint32_t part = 0; part < 10; ++part)
        EXPECT_EQ(manager.mWrapper->mLive[part], 0.7f) << part;
    // There is a single "begin": the nine copies run inside the open transaction and start none of
    // their own. The preset change opened first is cancelled, and the transaction is closed by
    // merging.
    EXPECT_EQ(manager.mUndo.mCalls, std::vector<std::string>({"preset change 0", "begin Convert to Multi reverse",
                                                              "preset change cancel", "end merge"}));
    // Each copy runs as a load of the edited slot.
    EXPECT_EQ(manager.mLoading.size(), 18u);

    // Already a multi: nothing more.
    manager.mUndo.mCalls.clear();
    manager.ConvertCurrentEditedPresetFromSingleToMulti(true);
    EXPECT_TRUE(manager.mUndo.mCalls.empty());

    // Back to single: only the mode changes.
    manager.ConvertCurrentEditedPresetFromMultiToSingle();
    // The ten child ids survive the way back, so the mode and not the child list tells a single
    // from a multi.
    EXPECT_EQ(manager.GetCurrentPreset().mId.mMode, 0);
    EXPECT_EQ(manager.GetCurrentPreset().mChildIds.size(), 10u);
}

// The count depends on the instrument index alone, which is why it can be asked without a manager.
// Indexes 28 and 0 have no parts.
TEST(PresetManagerConversion, PartCountsByInstrument)
{
    for (const auto& [instrument, parts] :
         std::vector<std::pair<int32_t, int32_t>>{{13, 12}, {7, 2}, {26, 10}, {1, 2}, {28, 0}, {0, 0}})
        EXPECT_EQ(IPresetManager::GetNbPartsOfInstrument(instrument), parts) << instrument;
}

TEST(PresetManagerParts, LoadOnPartNamesItsTransactionAndOpensNoneInsideAnother)
{
    juce::MessageManager::getInstance();
    TestManager manager;
    // The default of 0.3 differs from the live 0.6, so a part that was reset can be told from one
    // left alone.
    manager.mWrapper->Add(0, "Voice1_Gain", 0, 0.3f);
    manager.mWrapper->Add(1, "Voice2_Gain", 1, 0.3f);
    manager.mWrapper->mLive = {{0, 0.6f}, {1, 0.6f}};
    PresetData preset;
    preset.mId = Id("Voices", 26, 1);
    preset.mChildIds = {Id("Voices", 26), Id("Voices", 26)};
    manager.SetCurrent(preset);

    // Without a browser no file is found: the destination part gets its defaults.
    EXPECT_TRUE(manager.LoadPresetOnPart(Id("Loaded", 26), -1, 0));
    // The transaction's name counts parts from 1, so destination part 0 appears as "Single 1".
    EXPECT_EQ(manager.mUndo.mCalls, std::vector<std::string>({"begin Single 1 Load : Loaded reverse", "end"}));
    EXPECT_EQ(manager.mLoading, std::vector<std::string>({"on 0", "off 0"}));
    EXPECT_EQ(manager.mWrapper->mLive[0], 0.3f);
    // The other part keeps its live value: the defaults go to the destination part only.
    EXPECT_EQ(manager.mWrapper->mLive[1], 0.6f);
    EXPECT_EQ(manager.GetCurrentPreset().mChildIds[0].mName, "Loaded");

    manager.mUndo.mCalls.clear();
    // With a transaction already open, the load must join it. A second "begin" would split one
    // user action into several undo steps.
    manager.mUndo.mOpen = true;
    EXPECT_TRUE(manager.LoadPresetOnPart(Id("Again", 26), 0, 1));
    EXPECT_TRUE(manager.mUndo.mCalls.empty());
    EXPECT_EQ(manager.GetCurrentPreset().mChildIds[1].mName, "Again");

    // A part is reset to its defaults.
    manager.mWrapper->mLive[1] = 0.9f;
    // The undo double still reports an open transaction here; the reset works within it.
    EXPECT_TRUE(manager.ResetPart(1));
    EXPECT_EQ(manager.mWrapper->mLive[1], 0.3f);
}

// Copying a part of slot 2 strips the slot's prefix and lays the values back into that slot.
TEST(PresetManagerParts, CopyPartOnSlot2)
{
    juce::MessageManager::getInstance();
    TestManager manager;
    manager.mWrapper->Add(120000, "_Slot2_Voice1_Gain", 0);
    manager.mWrapper->Add(120001, "_Slot2_Voice2_Gain", 1);
    // The source and destination values differ, so the 0.4 found later on the second voice can
    // only come from the copy.
    manager.mWrapper->mLive = {{120000, 0.4f}, {120001, 0.0f}};
    PresetData preset;
    preset.mId = Id("Multi", 1, 1);
    preset.mChildIds = {Id("One"), Id("Voices", 26, 1)};
    preset.mChildParts = {{}, {Id("Voices", 26), Id("Voices", 26)}};
    manager.SetCurrent(preset);
    // CopyPart takes part numbers without a slot, so the edited slot has to be set first.
    manager.SetCurrentSlot(2);

    EXPECT_TRUE(manager.CopyPart(0, 1));
    // The value travels from "_Slot2_Voice1_Gain" by way of the first and second voice's plain
    // names to "_Slot2_Voice2_Gain", which is id 120001.
    EXPECT_EQ(manager.mWrapper->mLive[120001], 0.4f);
    // The loading state is raised and lowered for slot 2, the edited slot, and not for the part
    // number.
    EXPECT_EQ(manager.mLoading, std::vector<std::string>({"on 2", "off 2"}));
}
