/*
 * Checks the preset value objects: their default state and text forms, equality, the upgrade of
 * content saved by old versions, and the variation and main instrument derived from stored values.
 * The tests build presets in memory by writing public fields, call one method and compare the
 * fields afterwards, so they need no file and no order among themselves. Log captures show which
 * comparisons and readability checks write a message. The variation tests alone depend on shared
 * state, the instrument variation table, which their fixture fills beforehand and puts back
 * afterwards.
 */
#include "LogCapture.h"

#include "Params/InstrumentVariationTable.h"
#include "Preset/PresetData.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <stdexcept>

using namespace Norvane::JuceNorvaneLib;

TEST(PresetDataId, DefaultsAndDebugText)
{
    const PresetDataId id;
    EXPECT_EQ(id.mType, "Unknown");
    EXPECT_EQ(id.mVariationIndex, -1);
    EXPECT_EQ(id.mInstrumentPart1VariationIdx, -1);
    EXPECT_EQ(id.mInstrumentPart2VariationIdx, -1);
    EXPECT_EQ(id.mInstrumentIndex, 0);
    EXPECT_TRUE(id.mName.empty() && id.mPackName.empty() && id.mMetadata.empty() && id.mTags.empty());
    EXPECT_TRUE(id == PresetDataId());
    // The double space after "i :" comes from the empty name of instrument 0; the default
    // variation index -1 follows it.
    EXPECT_EQ(id.ToDebugString(), "p :  sd :  pk :  i :  -1 t : Unknown m : Single c : [] (User)");

    PresetDataId full("Pack", "Name", "Keys", "Designer");
    full.mInstrumentIndex = 28;
    full.mVariationIndex = 2;
    full.mMode = 1;
    full.mIsFactory = true;
    full.mStyles = {"Warm", "Bright"};
    // "Brisquel 2 2" is two values: the name of instrument 28, then variation index 2.
    EXPECT_EQ(full.ToDebugString(),
              "p : Name sd : Designer pk : Pack i : Brisquel 2 2 t : Keys m : Multi c : [Warm, Bright] (Factory)");
    // Index 50 has no name, so the text goes on with an empty one instead of failing.
    full.mInstrumentIndex = 50;
    EXPECT_NE(full.ToDebugString().find(" pk : Pack i :  2 t : Keys "), std::string::npos);
}

TEST(PresetDataId, EqualityComparesTheStoredIdentityOnly)
{
    // Each function changes one field of a default id, so an unequal result can be put down to
    // that field. A field added to the comparison belongs in this list, one left out of it in the
    // block of ignored fields below.
    const std::vector<std::function<void(PresetDataId&)>> compared = {
        [](PresetDataId& id) { id.mName = "x"; },
        [](PresetDataId& id) { id.mSoundDesigner = "x"; },
        [](PresetDataId& id) { id.mPackName = "x"; },
        [](PresetDataId& id) { id.mType = "x"; },
        [](PresetDataId& id) { id.mInstrumentIndex = 3; },
        [](PresetDataId& id) { id.mIsFavorite = true; },
        [](PresetDataId& id) { id.mStyles = {"a"}; },
        [](PresetDataId& id) { id.mComment = "x"; },
        [](PresetDataId& id) { id.mIsFactory = true; },
        [](PresetDataId& id) { id.mTimeLastSave = 1; },
        [](PresetDataId& id) { id.mSavedWithVersion = "1"; },
        [](PresetDataId& id) { id.mAttribute1 = 1; },
        [](PresetDataId& id) { id.mAttribute2 = 1; },
        [](PresetDataId& id) { id.mAttribute3 = 1; },
        [](PresetDataId& id) { id.mMode = 1; },
    };
    for (std::size_t i = 0; i < compared.size(); ++i)
    {
        PresetDataId changed;
        compared[i](changed);
        // Both operand orders are tried, and the index printed on failure tells which function in
        // the list was at work.
        EXPECT_FALSE(changed == PresetDataId()) << i;
        EXPECT_FALSE(PresetDataId() == changed) << i;
    }

    // The ignored fields are changed together: if a single one were compared, the final check
    // would fail.
    PresetDataId ignored;
    ignored.mVariationIndex = 4;
    ignored.mMetadata["k"] = "v";
    ignored.mTags = {"t"};
    ignored.mPlaylistPreset = 2;
    ignored.mInstrumentPart1 = 3;
    ignored.mExtraIds = {1};
    ignored.mExtraText = "x";
    ignored.mRestoredFromState = true;
    ignored.mConvertedFromSingle = true;
    ignored.mLoadedSlot = 2;
    EXPECT_TRUE(ignored == PresetDataId());
}

TEST(PresetData, FloatValuesCompareWithinATolerance)
{
    LogCapture log("preset info\n");
    PresetData a;
    a.mFloatMap = {{"A", 0.5f}, {"B", 0.25f}};
    PresetData b = a;

    // The difference to 0.5 is 0.000009 here and 0.00002 in the next step, so the limit lies
    // between the two.
    b.mFloatMap["A"] = 0.500009f;
    EXPECT_TRUE(a == b);
    EXPECT_TRUE(log.mMessages.empty());

    b.mFloatMap["A"] = 0.50002f;
    EXPECT_FALSE(a == b);
    // The equal comparison before logged nothing, so this message belongs to the unequal one. The
    // size is asserted because the next line reads the first element.
    ASSERT_EQ(log.mMessages.size(), 1u);
    EXPECT_EQ(log.mMessages[0], "Preset are different A : 0.5 =/= A : 0.50002");

    // A difference that is not a number counts as equal; an infinite one does not.
    b.mFloatMap["A"] = std::numeric_limits<float>::quiet_NaN();
    // Ordering comparisons with a NaN are false, so "differs by more than the limit" and "is not
    // within the limit" give opposite answers here. Rewriting one as the other would break this
    // case.
    EXPECT_TRUE(a == b);
    b.mFloatMap["A"] = std::numeric_limits<float>::infinity();
    EXPECT_FALSE(a == b);

    // Fewer entries differ whichever side is compared first; so do other names.
    b = a;
    // Walking the entries of one side alone would miss a name that just the other side has, hence
    // both orders.
    b.mFloatMap.erase("B");
    EXPECT_FALSE(a == b);
    EXPECT_FALSE(b == a);
    // Both maps now have two entries, A equal and B against C, so comparing sizes and A alone
    // would not be enough.
    b.mFloatMap["C"] = 0.25f;
    EXPECT_FALSE(a == b);
}

TEST(PresetData, DataBlocksChildIdsAndPartListsTakePartInEquality)
{
    PresetData a;
    // The length is given because a string built from the bare literal would end at the leading
    // zero byte and be empty.
    a.mDataMap["D"] = std::string("\0\1", 2);
    a.mChildIds = {PresetDataId("P", "One", "Keys", "")};
    a.mChildParts = {{PresetDataId()}};
    PresetData b = a;
    EXPECT_TRUE(a == b);

    // The blocks differ behind the zero byte, so a comparison that stops there would call them
    // equal.
    b.mDataMap["D"] = std::string("\0\2", 2);
    EXPECT_FALSE(a == b);
    // Starting again from a copy leaves a single difference as the cause of each unequal result.
    b = a;
    b.mChildIds[0].mName = "Two";
    EXPECT_FALSE(a == b);
    b = a;
    // The ids in common are still equal here; the extra default id alone makes the lists differ.
    b.mChildIds.emplace_back();
    EXPECT_FALSE(a == b);
    b = a;
    b.mChildParts[0][0].mMode = 1;
    EXPECT_FALSE(a == b);
    b = a;
    b.mChildParts.emplace_back();
    EXPECT_FALSE(a == b);
    b = a;
    b.mId.mComment = "changed";
    EXPECT_FALSE(a == b);
}

TEST(PresetData, SetValueInsertsOrReplacesADataEntry)
{
    PresetData preset;
    std::string text = "1";
    preset.SetValue("Flag", std::move(text));
    preset.SetValue("Flag", "0");
    preset.SetValue("Block", std::string("\0x", 2));
    // Comparing the whole map shows that the second "Flag" replaced the first and that the zero
    // byte in "Block" was kept.
    EXPECT_EQ(preset.mDataMap, (std::map<std::string, std::string>{{"Block", std::string("\0x", 2)}, {"Flag", "0"}}));
    EXPECT_TRUE(preset.mFloatMap.empty());
}

TEST(PresetData, DeprecatedTypesAreRenamedInEveryId)
{
    PresetData preset;
    preset.mId.mType = "Guitar";
    preset.mChildIds = {PresetDataId("", "", "Percussive", ""), PresetDataId("", "", "Keys", ""),
                        PresetDataId("", "", "Guitars", "")};
    // True does not mean that something was renamed: presets that need no change get the same
    // answer in the upgrade tests below.
    EXPECT_TRUE(preset.UpdateDeprecatedContent());
    EXPECT_EQ(preset.mId.mType, "Keys");
    EXPECT_EQ(preset.mChildIds[0].mType, "Percussion");
    EXPECT_EQ(preset.mChildIds[1].mType, "Keys");
    // "Guitars" stays although "Guitar" is renamed, so the whole type must match, not its
    // beginning.
    EXPECT_EQ(preset.mChildIds[2].mType, "Guitars");
}

// Gives the tests known entries in the shared variation table. An entry holds whether the
// instrument has variations, their names, and the name of the float value that selects one.
class VariationIndexTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        auto& entries = Norvane::WrapperLib::InstrumentVariationTable::GetInstance()->mEntries;
        // The copy must be taken before the writes below, since the reference points at the shared
        // table itself.
        mSaved = entries;
        entries[5] = {true, {"A", "B", "C", "D"}, "Model"};
        entries[7] = {true, {"Upper", "Lower", "Split"}, "Layout"};
        entries[9] = {true, {}, "Model"};
        entries[11] = {false, {"A", "B"}, "Model"};
    }
    // Assigning the whole map also removes entries that SetUp added. GoogleTest calls this even
    // after a failed assertion, so later tests see the original table.
    void TearDown() override { Norvane::WrapperLib::InstrumentVariationTable::GetInstance()->mEntries = mSaved; }

    std::map<uint32_t, Norvane::WrapperLib::InstrumentVariationTable::Entry> mSaved;
};

TEST_F(VariationIndexTest, SelectorValueGivesTheVariationIndex)
{
    struct Case
    {
        int32_t mInstrument;
        bool mHasValue;
        float mValue;
        // False just for the missing selector value of an instrument with variations; the index is
        // still set to 0 then, not left at -1.
        bool mResult;
        int32_t mIndex;
    };
    // The results fit value times number of names, rounded down and limited to the valid indices.
    // With four names 0.5 gives 2, 0.2499 gives 0.9996 and so 0, and 1.0 gives 4, which is limited
    // to 3.
    const Case cases[] = {
        {5, true, 0.99f, true, 3},
        {5, true, 1.0f, true, 3},
        {5, true, 0.5f, true, 2},
        {5, true, 0.2499f, true, 0},
        {5, true, -0.5f, true, 0},
        {5, true, std::numeric_limits<float>::quiet_NaN(), true, 0},
        {5, true, 7.0f, true, 3},
        {5, false, 0.0f, false, 0},
        {9, true, 0.7f, true, 0}, // no variation names
        {11, true, 0.7f, true, 0}, // an instrument without variations
        {3, true, 0.7f, true, 0},  // an instrument without an entry
        {-1, true, 0.7f, true, 0},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.mInstrument << " " << c.mValue);
        PresetData preset;
        preset.mId.mInstrumentIndex = c.mInstrument;
        if (c.mHasValue)
            preset.mFloatMap["Model"] = c.mValue;
        EXPECT_EQ(preset.UpdateVariationIndex(), c.mResult);
        EXPECT_EQ(preset.mId.mVariationIndex, c.mIndex);
    }
}

TEST_F(VariationIndexTest, InstrumentSevenTakesItsModeFromTheVariation)
{
    // With three names 0.1 gives 0.3 and so variation 0, while 0.7 gives 2.1 and so variation 2,
    // which sets mode 1.
    for (const auto& [value, mode] : std::vector<std::pair<float, int32_t>>{{0.1f, 0}, {0.7f, 1}})
    {
        PresetData preset;
        preset.mId.mInstrumentIndex = 7;
        // Neither expected mode is 5, so a mode that was left alone cannot pass.
        preset.mId.mMode = 5;
        preset.mFloatMap["Layout"] = value;
        EXPECT_TRUE(preset.UpdateVariationIndex());
        EXPECT_EQ(preset.mId.mMode, mode) << value;
    }
}

TEST(PresetDataUpgrade, AlgorithmChoiceIsRescaledToThirtyOneSteps)
{
    struct Case
    {
        float mValue;
        float mExpected;
    };
    const float step = 0.032258064f;
    // The cases fit k/32 turning into k/31: 0.5 is 16/32 and becomes 16/31, about 0.516. 0.3 would
    // be step 9.6, not a whole one, and stays as it is.
    for (const Case& c : {Case{0.5f, 16.0f * step}, Case{0.25f, 8.0f * step}, Case{0.0f, 0.0f}, Case{0.3f, 0.3f}})
    {
        PresetData preset;
        preset.mId.mInstrumentIndex = 25;
        preset.mFloatMap["Algorithm"] = c.mValue;
        // The same number under another name must survive exactly, which shows that the rescaling
        // goes by the name.
        preset.mFloatMap["Other"] = c.mValue;
        EXPECT_TRUE(preset.UpdateDeprecatedContent());
        EXPECT_FLOAT_EQ(preset.mFloatMap.at("Algorithm"), c.mExpected) << c.mValue;
        EXPECT_EQ(preset.mFloatMap.at("Other"), c.mValue);
    }
    EXPECT_NEAR(16.0f * step, 0.516129f, 1e-6f);

    // In a slot the name carries the slot prefix.
    PresetData multi;
    multi.mId.mInstrumentIndex = 1;
    // This version is later than the last one whose bus names are changed, so the rescaling is
    // tested alone.
    multi.mId.mSavedWithVersion = "4.0";
    multi.mChildIds.resize(2);
    // Slots count from 1 in the names and from 0 in the list: child 1 owns "_Slot2_". Child 0 has
    // another instrument, so its value stays.
    multi.mChildIds[1].mInstrumentIndex = 25;
    multi.mFloatMap = {{"_Slot2_Algorithm", 0.5f}, {"_Slot1_Algorithm", 0.5f}};
    EXPECT_TRUE(multi.UpdateDeprecatedContent());
    EXPECT_FLOAT_EQ(multi.mFloatMap.at("_Slot2_Algorithm"), 16.0f * step);
    EXPECT_EQ(multi.mFloatMap.at("_Slot1_Algorithm"), 0.5f);
}

TEST(PresetDataUpgrade, MissingAlgorithmValueLeavesThePresetReadable)
{
    PresetData preset;
    preset.mId.mInstrumentIndex = 25;
    preset.mFloatMap["Volume"] = 0.5f;
    EXPECT_TRUE(preset.UpdateDeprecatedContent());
    // The upgrade must not create the missing value with a default.
    EXPECT_EQ(preset.mFloatMap, (std::map<std::string, float>{{"Volume", 0.5f}}));

    // A slot the preset does not have is the caller's error.
    EXPECT_THROW(preset.UpgradeFxBus(1), std::out_of_range);
}

TEST(PresetDataUpgrade, OldMultiPresetsGetTheEffectBusNames)
{
    PresetData preset;
    preset.mId.mInstrumentIndex = 1;
    preset.mId.mSavedWithVersion = "3.2.9.4000";
    // A selector above zero becomes two values, the old number as module type and a selector of 1;
    // a zero selector just gets the new name. "Send3_" would turn into a name that exists, so its
    // 0.4 is dropped and the 0.9 stays.
    preset.mFloatMap = {
        {"Send2_SELECTOR", 0.5f},
        {"Send1_SELECTOR", 0.0f},
        {"Send2_ACTIVE", 1.0f},
        {"Send2_MIX", 0.3f},
        {"Send2_GAIN", 0.7f},
        {"Send2_FXTYPE", 0.2f},
        {"Send3_", 0.4f},
        {"FXBus3_FX1_Deprecated_", 0.9f}, // already there: kept
        {"Send", 0.1f},                   // too short to rename: kept
        {"SendA", 0.1f},
        {"Volume", 0.6f},
    };
    // An old name in the data map shows that the renaming touches float values alone.
    preset.mDataMap["Send2_DATA"] = "kept";
    EXPECT_TRUE(preset.UpgradeFxBus(0));
    const std::map<std::string, float> expected = {
        {"FXBus2_FX1_Deprecated_ModuleType", 0.5f},
        {"FXBus2_FX1_SELECTOR", 1.0f},
        {"FXBus1_FX1_SELECTOR", 0.0f},
        {"FXBus2_FX1_ACTIVE", 1.0f},
        {"FXBus2_FX1_Deprecated_MIX", 0.3f},
        {"Send2_GAIN", 0.7f},
        {"Send2_FXTYPE", 0.2f},
        {"FXBus3_FX1_Deprecated_", 0.9f},
        {"Send", 0.1f},
        {"SendA", 0.1f},
        {"Volume", 0.6f},
    };
    EXPECT_EQ(preset.mFloatMap, expected);
    EXPECT_EQ(preset.mDataMap.at("Send2_DATA"), "kept");

    // A second run finds nothing more to rename.
    EXPECT_TRUE(preset.UpdateDeprecatedContent());
    EXPECT_EQ(preset.mFloatMap, expected);
}

TEST(PresetDataUpgrade, OnlyMultiPresetsUpToTheLastOldVersionAreRenamed)
{
    struct Case
    {
        int32_t mInstrument;
        const char* mVersion;
        bool mRenamed;
    };
    for (const Case& c : {Case{1, "3.3.0.100", false}, Case{1, "3.2.9.4000", true}, Case{1, "", true},
                          Case{1, "10.0.0.1", true}, Case{1, "3.2.Z.B", true}, Case{1, "3.2.Z.C", false},
                          Case{28, "1.0", false}})
    {
        PresetData preset;
        preset.mId.mInstrumentIndex = c.mInstrument;
        preset.mId.mSavedWithVersion = c.mVersion;
        preset.mFloatMap["Send1_MIX"] = 0.3f;
        preset.UpdateDeprecatedContent();
        EXPECT_EQ(preset.mFloatMap.count("FXBus1_FX1_Deprecated_MIX") == 1, c.mRenamed) << c.mVersion;
    }
}

TEST(PresetDataId, ReadabilityOfTheVersionLimitedInstrumentInTheMultiHost)
{
    LogCapture log("preset warning\n");
    struct Case
    {
        uint32_t mCurrent;
        const char* mFormat;
        int32_t mInstrument;
        const char* mSaved;
        bool mReadable;
    };
    const Case cases[] = {
        {1, "2.5.0.3410", 22, "1.9.0.0", false},
        {1, "2.5.0.3410", 22, "2.0", false},
        {1, "4.1.1.0", 22, "1.9.0.0", false},
        {1, "2.5.0.3410", 22, "1.8.9.9", true},
        {1, "2.5.0.3410", 22, "", true},
        {1, "2.5.0.3410", 21, "2.0", true},
        {1, "4.1.1.1", 22, "2.0", true},
        {1, "", 22, "2.0", true},
        {28, "2.5.0.3410", 22, "2.0", true},
    };
    for (const Case& c : cases)
    {
        PresetDataId id("Bank", "Name", "Keys", "");
        id.mInstrumentIndex = c.mInstrument;
        id.mSavedWithVersion = c.mSaved;
        EXPECT_EQ(id.IsReadableFor(c.mCurrent, c.mFormat), c.mReadable) << c.mCurrent << " " << c.mSaved;
    }
    // One message for each of the three refused cases; the readable ones log nothing.
    ASSERT_EQ(log.mMessages.size(), 3u);
    EXPECT_EQ(log.mMessages[0], "Cannot read preset Name in bank Bank[1.9.0.0]");

    // This product is not the multi host: every id is readable.
    PresetDataId id;
    id.mInstrumentIndex = 22;
    id.mSavedWithVersion = "2.0";
    EXPECT_TRUE(id.IsReadable());
}

TEST(PresetDataId, ShortTextNamesTypeAndInstrument)
{
    // The leading space follows the empty name, and instrument 0 leaves its brackets empty.
    EXPECT_EQ(PresetDataId().ToString(), " [Unknown][]");
    PresetDataId id("Bank", "Soft", "Keys", "");
    id.mInstrumentIndex = 28;
    EXPECT_EQ(id.ToString(), "Soft [Keys][Brisquel 2]");
    id.mInstrumentIndex = 50;
    EXPECT_EQ(id.ToString(), "Soft [Keys][]");
}

TEST(PresetData, MainInstrumentIndex)
{
    struct Case
    {
        int32_t mInstrument;
        int32_t mMode;
        int32_t mPart1;
        int32_t mPart2;
        std::vector<int32_t> mChildren;
        int32_t mExpected;
    };
    // Instrument 1 in mode 0 answers with its first part that is not 0, in mode 1 with the first
    // such child of two. Without children it answers with its own index, and a lone child gives 0.
    for (const Case& c : {Case{28, 0, 0, 0, {}, 28}, Case{1, 1, 5, 6, {}, 1}, Case{1, 0, 5, 6, {}, 5},
                          Case{1, 0, 0, 6, {}, 6}, Case{1, 1, 0, 0, {9}, 0}, Case{1, 1, 0, 0, {0, 9}, 9},
                          Case{1, 1, 0, 0, {7, 9}, 7}, Case{1, 1, 0, 0, {0, 0}, 0}})
    {
        PresetData preset;
        preset.mId.mInstrumentIndex = c.mInstrument;
        preset.mId.mMode = c.mMode;
        preset.mId.mInstrumentPart1 = c.mPart1;
        preset.mId.mInstrumentPart2 = c.mPart2;
        for (int32_t child : c.mChildren)
        {
            preset.mChildIds.emplace_back();
            preset.mChildIds.back().mInstrumentIndex = child;
        }
        EXPECT_EQ(preset.GetMainInstrumentIndex(), c.mExpected)
            << c.mInstrument << " " << c.mMode << " " << c.mPart1 << " " << c.mPart2 << " " << c.mChildren.size();
    }
}
