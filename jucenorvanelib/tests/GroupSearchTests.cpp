#include "LogCapture.h"

#include "Preset/MultiLoaderGroupSearch.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <vector>

using namespace Norvane::JuceNorvaneLib;

namespace {

struct FakeButton
{
    bool mOn = false;
    bool getToggleState() const { return mOn; }
};

struct Entry
{
    int32_t mGroup = -1;
    const FakeButton* mSingleButton = nullptr;
};

// A voice: its group and its Single button (none, off or on).
enum class Single
{
    kNone,
    kOff,
    kOn
};
struct Voice
{
    int32_t mGroup;
    Single mSingle;
};

const FakeButton kOff{false};
const FakeButton kOn{true};

// What the loader does for "EditNextGroup" (+1) and "EditPreviousGroup" (-1): builds the per-group
// list, finds the start, searches, and answers the new active group (the old one when the end came back).
int32_t EditGroup(const std::vector<Voice>& inVoices, int32_t inActive, int inDirection)
{
    std::vector<Entry> perGroup(inVoices.size());
    for (const Voice& voice : inVoices)
    {
        if (voice.mGroup < 0 || voice.mGroup >= static_cast<int32_t>(perGroup.size()) ||
            perGroup[voice.mGroup].mGroup != -1)
            continue;
        perGroup[voice.mGroup].mGroup = voice.mGroup;
        perGroup[voice.mGroup].mSingleButton =
            voice.mSingle == Single::kNone ? nullptr : (voice.mSingle == Single::kOn ? &kOn : &kOff);
    }
    const auto isActive = [inActive](const Entry& inEntry) { return inEntry.mGroup == inActive; };
    if (inDirection > 0)
    {
        const auto start = std::find_if(perGroup.begin(), perGroup.end(), isActive);
        const auto found = FindNextFreeGroup(start, perGroup.begin(), perGroup.end());
        return found == perGroup.end() ? inActive : found->mGroup;
    }
    const auto start = std::find_if(perGroup.rbegin(), perGroup.rend(), isActive);
    const auto found = FindPreviousFreeGroup(start, perGroup.rbegin(), perGroup.rend());
    return found == perGroup.rend() ? inActive : found->mGroup;
}

} // namespace

TEST(GroupSearch, NextAndPreviousGroup)
{
    const std::vector<Voice> threeGroups = {{0, Single::kOn}, {1, Single::kOn}, {2, Single::kOn}};
    // Group 1 off, group 3 without a button; voice 5 belongs to no group; group 2's later voice is ignored.
    const std::vector<Voice> mixed = {{0, Single::kOn}, {1, Single::kOff}, {2, Single::kOn},
                                      {3, Single::kNone}, {-1, Single::kOn}, {2, Single::kOff}};
    const std::vector<Voice> onlyOne = {{0, Single::kOn}, {1, Single::kOff}, {-1, Single::kNone}};
    struct Case
    {
        const std::vector<Voice>* mVoices;
        int32_t mActive;
        int32_t mNext;
        int32_t mPrevious;
    };
    const Case cases[] = {
        {&threeGroups, 1, 2, 0},
        {&threeGroups, 2, 0, 1}, // next wraps around
        {&threeGroups, 0, 1, 2}, // previous wraps around
        {&mixed, 0, 2, 3},       // group 1 is skipped, group 3 (no button) is taken
        {&mixed, 2, 3, 0},
        {&mixed, 3, 0, 2},
        {&onlyOne, 0, 0, 0},     // only the active group qualifies: it comes back
        {&mixed, 1, 2, 0},       // the active group's Single button is off
        {&mixed, 4, 0, 3},       // the active group has no entry: lowest and highest qualifying
        {&mixed, -1, 0, 3},
    };
    LogCapture log("gui notice\n");
    for (const Case& c : cases)
    {
        EXPECT_EQ(EditGroup(*c.mVoices, c.mActive, +1), c.mNext) << c.mActive;
        EXPECT_EQ(EditGroup(*c.mVoices, c.mActive, -1), c.mPrevious) << c.mActive;
    }
    EXPECT_TRUE(log.mMessages.empty());
}

TEST(GroupSearch, NothingQualifiesAndTheActiveGroupHasNoEntry)
{
    LogCapture log("gui notice\n");
    const std::vector<Voice> noneOn = {{0, Single::kOff}, {-1, Single::kOn}, {1, Single::kOff}};
    for (int direction : {+1, -1})
    {
        EXPECT_EQ(EditGroup(noneOn, 2, direction), 2);
        EXPECT_EQ(EditGroup({}, 0, direction), 0);
    }
    ASSERT_EQ(log.mMessages.size(), 4u);
    EXPECT_EQ(log.mMessages[0], "PresetMultiLoaderComponent : No free group - dont change the active one's");

    // The end position itself comes back.
    std::vector<Entry> empty(3);
    EXPECT_TRUE(FindNextFreeGroup(empty.end(), empty.begin(), empty.end()) == empty.end());
    EXPECT_TRUE(FindPreviousFreeGroup(empty.rend(), empty.rbegin(), empty.rend()) == empty.rend());
}

TEST(GroupSearch, EveryOtherEntryIsExaminedInCircularOrderFromTheStart)
{
    std::vector<Entry> perGroup(6);
    for (int32_t g : {1, 4})
    {
        perGroup[g].mGroup = g;
        perGroup[g].mSingleButton = &kOn;
    }
    perGroup[2].mGroup = 2;
    perGroup[2].mSingleButton = &kOff;
    EXPECT_EQ(FindNextFreeGroup(perGroup.begin() + 2, perGroup.begin(), perGroup.end())->mGroup, 4);
    EXPECT_EQ(FindNextFreeGroup(perGroup.begin() + 4, perGroup.begin(), perGroup.end())->mGroup, 1);
    EXPECT_EQ(FindPreviousFreeGroup(perGroup.rbegin() + 3, perGroup.rbegin(), perGroup.rend())->mGroup, 1);
    EXPECT_EQ(FindPreviousFreeGroup(perGroup.rbegin() + 4, perGroup.rbegin(), perGroup.rend())->mGroup, 4);
}
