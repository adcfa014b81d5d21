// The config lists of the MIDI config manager, single-assignment edits and the snapshot the
// audio thread reads.
#include "MidiConfig/MidiConfigManager.h"
#include "MidiConfigTestSupport.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <functional>
#include <memory>
#include <new>
#include <thread>
#include <vector>

using Norvane::JuceNorvaneLib::MidiAssignmentConfig;
using Norvane::JuceNorvaneLib::MidiConfigManager;
using Norvane::JuceNorvaneLib::ShareMidiConfig;
using namespace MidiConfigTests;

// Counts the allocations made by the thread that asks for it; the read path of the manager must
// make none.
namespace {
thread_local bool tCountAllocations = false;
thread_local int tAllocations = 0;
} // namespace

void* operator new(std::size_t inSize)
{
    if (tCountAllocations)
        ++tAllocations;
    if (void* memory = std::malloc(inSize ? inSize : 1))
        return memory;
    throw std::bad_alloc();
}

void operator delete(void* inMemory) noexcept
{
    std::free(inMemory);
}

void operator delete(void* inMemory, std::size_t) noexcept
{
    std::free(inMemory);
}

// The non-throwing form too (the standard library's temporary buffers use it), so that what it
// returns is freed by the replacements above from the same heap.
void* operator new(std::size_t inSize, const std::nothrow_t&) noexcept
{
    if (tCountAllocations)
        ++tAllocations;
    return std::malloc(inSize ? inSize : 1);
}

void operator delete(void* inMemory, const std::nothrow_t&) noexcept
{
    std::free(inMemory);
}

namespace {

MidiAssignmentConfig MakeConfig(const std::string& inName, int32_t inParamId = -1, int32_t inCC = 0, int32_t inChannel = 0)
{
    MidiAssignmentConfig config;
    config.SetName(inName);
    if (inParamId != -1)
    {
        auto& entry = config.mEntries[inCC + inChannel * 130];
        entry.mAssigned = true;
        entry.mParamId = inParamId;
    }
    return config;
}

// What the edit controller does for one edit: switch to "Currently Used", then edit.
void ControllerAssign(MidiConfigManager& ioManager, int32_t inParamId, int32_t inCC, int32_t inChannel)
{
    ioManager.SwitchToCurrentlyUsedConfig(false);
    ioManager.SetMIDICCAssigned(inParamId, inCC, inChannel, false);
}

} // namespace

TEST(MidiAssignmentConfig, FreshConfigNameAndRounding)
{
    MidiAssignmentConfig config;
    EXPECT_EQ(config.GetName(), "");
    for (const auto& entry : config.mEntries)
    {
        EXPECT_FALSE(entry.mAssigned);
        EXPECT_EQ(entry.mParamId, -1);
        EXPECT_EQ(entry.mRelative, -1);
        EXPECT_EQ(entry.mMinimum, 0);
        EXPECT_EQ(entry.mMaximum, 127);
        EXPECT_EQ(entry.mTakeover, 0);
    }
    config.SetName(std::string(200, 'x'));
    EXPECT_EQ(config.GetName(), std::string(127, 'x'));

    struct Case
    {
        float mValue;
        int mByte;
    };
    for (const Case& c : {Case{0.0f, 0}, Case{1.0f, 127}, Case{0.5f, 64}, Case{0.3f, 38}, Case{-0.5f, 0},
                          Case{1.5f, 127}, Case{10.0f / 127.0f, 10}})
        EXPECT_EQ(MidiAssignmentConfig::NormalisedToByte(c.mValue), c.mByte) << c.mValue;
    EXPECT_EQ(MidiAssignmentConfig::ByteToNormalised(127), 1.0f);
    EXPECT_EQ(MidiAssignmentConfig::ByteToNormalised(0), 0.0f);
}

// A config as a file gives it matches a full config exactly when the full config filled from it
// does: every field of every entry counts, before, between and after the entries that are set.
TEST(MidiAssignmentConfig, ASparseConfigMatchesTheFullConfigOfTheSameContent)
{
    using Norvane::JuceNorvaneLib::MidiAssignmentEntry;
    using Norvane::JuceNorvaneLib::SparseMidiAssignmentConfig;
    constexpr int32_t kLast = MidiAssignmentConfig::kNbAssignableControllers - 1;
    SparseMidiAssignmentConfig sparse;
    sparse.Reset("Config");
    MidiAssignmentEntry set;
    set.mAssigned = true;
    set.mParamId = 7;
    set.mRelative = 0;
    for (const int32_t index : {3, 4, 700})
        sparse.Set(index, set);
    MidiAssignmentConfig filled;
    sparse.FillFreshConfig(filled);
    ASSERT_TRUE(sparse.HasSameContent(filled));

    const auto edits = std::vector<std::function<void(MidiAssignmentEntry&)>>{
        [](MidiAssignmentEntry& e) { e.mAssigned = !e.mAssigned; },
        [](MidiAssignmentEntry& e) { e.mParamId += 1; },
        [](MidiAssignmentEntry& e) { e.mRelative = 1; },
        [](MidiAssignmentEntry& e) { e.mMinimum = 1; },
        [](MidiAssignmentEntry& e) { e.mMaximum = 100; },
        [](MidiAssignmentEntry& e) { e.mTakeover = 2; },
    };
    for (const int32_t index : {0, 3, 4, 5, 699, 700, 701, kLast})
        for (std::size_t edit = 0; edit < edits.size(); ++edit)
        {
            MidiAssignmentConfig other = filled;
            edits[edit](other.mEntries[index]);
            EXPECT_FALSE(sparse.HasSameContent(other)) << "entry " << index << ", edit " << edit;
        }
    MidiAssignmentConfig renamed = filled;
    renamed.SetName("Other");
    EXPECT_FALSE(sparse.HasSameContent(renamed));
    // One set at the last index, and none set.
    sparse.Set(kLast, set);
    sparse.FillFreshConfig(filled);
    EXPECT_TRUE(sparse.HasSameContent(filled));
    sparse.Reset("Config");
    MidiAssignmentConfig fresh;
    fresh.SetName("Config");
    EXPECT_TRUE(sparse.HasSameContent(fresh));
    fresh.mEntries[kLast].mTakeover = 1;
    EXPECT_FALSE(sparse.HasSameContent(fresh));
}

TEST(MidiConfigManager, TheFirstEditWhileLiveIsSelectedGoesToCurrentlyUsed)
{
    MidiConfigManager manager;
    manager.SaveConfig("Live", MakeConfig("Live", 11, 1, 0), false);
    manager.SetCurrentConfig("Live");

    ControllerAssign(manager, 42, 7, 3);
    EXPECT_EQ(manager.GetCurrentConfigName(), "Currently Used");
    const MidiAssignmentConfig used = manager.GetConfig("Currently Used");
    EXPECT_EQ(used.GetName(), "Currently Used");
    EXPECT_EQ(ParamAt(used, 1, 0), 11); // a copy of Live...
    EXPECT_EQ(ParamAt(used, 7, 3), 42); // ...with the edit
    const MidiAssignmentConfig live = manager.GetConfig("Live");
    EXPECT_EQ(ParamAt(live, 1, 0), 11);
    EXPECT_EQ(ParamAt(live, 7, 3), -1);

    // The next edit changes only "Currently Used".
    ControllerAssign(manager, 43, 8, 3);
    manager.SwitchToCurrentlyUsedConfig(false);
    manager.SetRange(0.8f, 0.2f, 8, 3, false); // given the wrong way round
    manager.SetIsRelative(true, 8, 3, false);
    EXPECT_EQ(ParamAt(manager.GetConfig("Currently Used"), 8, 3), 43);
    EXPECT_EQ(ParamAt(manager.GetConfig("Live"), 8, 3), -1);
    EXPECT_EQ(manager.GetConfigNames(), (std::vector<std::string>{"Live", "Currently Used"}));

    const auto& edited = manager.GetCurrentConfig(false).mEntries[8 + 3 * 130];
    EXPECT_EQ(edited.mMinimum, 25);
    EXPECT_EQ(edited.mMaximum, 102);
    EXPECT_EQ(edited.mRelative, 1);

    // The controller family is edited in place.
    manager.SaveConfig("Keys", MakeConfig("Keys"), true);
    manager.SetCurrentControllerConfig("Keys");
    manager.SwitchToCurrentlyUsedConfig(true);
    manager.SetMIDICCAssigned(44, 9, 0, true);
    EXPECT_EQ(ParamAt(manager.GetCurrentConfig(true), 9, 0), 44);
    EXPECT_EQ(manager.GetNbConfigs(), 2u);
}

TEST(MidiConfigManager, AssignKeepsOtherAssignmentsAndUnassignRemovesOnlyTheFirstMatch)
{
    MidiConfigManager manager;
    MidiAssignmentConfig live = MakeConfig("Live");
    auto& entry = live.mEntries[7 + 1 * 130];
    entry.mTakeover = 2;
    entry.mRelative = 1;
    entry.mMinimum = 30;
    manager.SaveConfig("Live", live, false);
    manager.SetCurrentConfig("Live");

    ASSERT_TRUE(manager.SetMIDICCAssigned(42, 7, 1, false));
    ASSERT_TRUE(manager.SetMIDICCAssigned(42, 3, 5, false));
    // A new assignment: full range, absolute, the entry's takeover mode kept.
    const auto& assigned = manager.GetCurrentConfig(false).mEntries[7 + 1 * 130];
    EXPECT_EQ(assigned.mMinimum, 0);
    EXPECT_EQ(assigned.mMaximum, 127);
    EXPECT_EQ(assigned.mRelative, 0);
    EXPECT_EQ(assigned.mTakeover, 2);

    int32_t cc = 0;
    int32_t channel = 0;
    manager.FindAssignedController(42, cc, channel, false);
    EXPECT_EQ(cc, 3);
    EXPECT_EQ(channel, 5);

    // Lowest controller first, then lowest channel: (3, 5) goes, (7, 1) stays.
    EXPECT_TRUE(manager.SetMIDICCAssigned(42, -1, 0, false));
    EXPECT_EQ(ParamAt(manager.GetCurrentConfig(false), 3, 5), -1);
    EXPECT_EQ(ParamAt(manager.GetCurrentConfig(false), 7, 1), 42);
    EXPECT_EQ(manager.GetCurrentConfig(false).mEntries[7 + 1 * 130].mTakeover, 2);
    EXPECT_TRUE(manager.SetMIDICCAssigned(42, -1, 0, false));
    EXPECT_FALSE(manager.SetMIDICCAssigned(42, -1, 0, false));
    manager.FindAssignedController(42, cc, channel, false);
    EXPECT_EQ(cc, -1);
    EXPECT_EQ(channel, -1);
}

// "Currently Used" deleted while it is current (the last config): the next learnt controller makes
// it again, instead of going to a config of no name that no lookup reads.
TEST(MidiConfigManager, AnEditAfterCurrentlyUsedWasDeletedMakesItAgain)
{
    MidiConfigManager manager;
    manager.SaveConfig("Live", MakeConfig("Live", 11, 1, 0), false);
    manager.SetCurrentConfig("Live");
    ControllerAssign(manager, 7, 21, 0);
    ASSERT_EQ(manager.GetCurrentConfigName(), "Currently Used");
    manager.DeleteConfig("Currently Used");

    ControllerAssign(manager, 8, 22, 0);
    EXPECT_EQ(manager.GetCurrentConfigName(), "Currently Used");
    EXPECT_EQ(ParamAt(manager.GetCurrentConfig(false), 22, 0), 8);
    EXPECT_EQ(manager.GetConfigNames(), (std::vector<std::string>{"Live", "Currently Used"}));
}

TEST(MidiConfigManager, SelectingDeletingAndReplacingConfigs)
{
    MidiConfigManager manager;
    manager.SaveConfig("A", MakeConfig("A", 1), false);
    manager.SaveConfig("B", MakeConfig("B", 2), false);
    manager.SaveConfig("C", MakeConfig("C", 3), false);

    // An unknown name selects nothing.
    manager.SetCurrentConfig("Nope");
    EXPECT_EQ(manager.GetCurrentConfigName(), "");
    EXPECT_EQ(manager.GetCurrentConfig(false).GetName(), "");
    EXPECT_EQ(ParamAt(manager.GetCurrentConfig(false), 0, 0), -1);

    // Replacing keeps the position.
    manager.SaveConfig("A", MakeConfig("A", 9), false);
    EXPECT_EQ(manager.GetConfigNames(), (std::vector<std::string>{"A", "B", "C"}));
    EXPECT_EQ(ParamAt(manager.GetConfig("A"), 0, 0), 9);
    EXPECT_TRUE(manager.ConfigExists("B"));
    EXPECT_EQ(manager.FindConfigIndex("C", MidiConfigManager::ConfigList{ShareMidiConfig(MakeConfig("X")),
                                                                       ShareMidiConfig(MakeConfig("C"))}),
              1);
    EXPECT_EQ(manager.FindConfigIndex("Cx", MidiConfigManager::ConfigList{ShareMidiConfig(MakeConfig("C"))}), -1);

    // Deleting the current config selects the one that follows it...
    manager.SetCurrentConfig("B");
    manager.DeleteConfig("B");
    EXPECT_EQ(manager.GetCurrentConfigName(), "C");
    EXPECT_EQ(ParamAt(manager.GetCurrentConfig(false), 0, 0), 3);
    // ...and, at the end of the list, leaves a name that selects no config.
    manager.DeleteConfig("C");
    EXPECT_EQ(manager.GetCurrentConfigName(), "C");
    EXPECT_EQ(manager.GetCurrentConfig(false).GetName(), "");
    EXPECT_EQ(AssignedParam(manager, 0, 0), -1);
    manager.DeleteConfig("Nope");
    EXPECT_EQ(manager.GetConfigNames(), (std::vector<std::string>{"A"}));

    // Controller configs.
    manager.SaveConfig("Keys", MakeConfig("Keys", 5), true);
    EXPECT_TRUE(manager.ControllerConfigExists("Keys"));
    EXPECT_FALSE(manager.ConfigExists("Keys"));
    manager.SetCurrentControllerConfig("Keys");
    EXPECT_EQ(manager.GetCurrentControllerConfigName(), "Keys");
    EXPECT_FALSE(manager.IsKnownController());
    manager.SetCurrentControllerConfig("Padrail Pro");
    EXPECT_EQ(manager.GetCurrentControllerConfigName(), "");
    EXPECT_TRUE(manager.IsKnownController());
}

// The audio thread reads a published snapshot: an edit neither changes nor frees the one a read
// holds, and the read allocates nothing.
TEST(MidiConfigManagerSnapshot, AnEditLeavesTheSnapshotAReadHoldsAlone)
{
    MidiConfigManager manager;
    manager.SaveConfig("Live", MakeConfig("Live", 11, 7, 0), false);
    manager.SetCurrentConfig("Live");
    EXPECT_EQ(manager.GetNbRetiredSnapshots(), 0u);
    {
        const MidiConfigManager::ConfigsReader reader(manager);
        const MidiAssignmentConfig* held = &reader.Get().mUser;
        for (int i = 0; i < 20; ++i)
            manager.SetMIDICCAssigned(100 + i, 7, 0, false);
        manager.SaveConfig("Other", MakeConfig("Other"), false);
        // Still the snapshot of before the edits, whole and untouched.
        EXPECT_EQ(&reader.Get().mUser, held);
        EXPECT_EQ(ParamAt(reader.Get().mUser, 7, 0), 11);
        EXPECT_EQ(reader.Get().mUser.GetName(), "Live");
        EXPECT_EQ(manager.GetNbRetiredSnapshots(), 1u);
    }
    // Freed at the next edit once no read holds it.
    manager.SetMIDICCAssigned(5, 8, 0, false);
    EXPECT_EQ(manager.GetNbRetiredSnapshots(), 0u);

    int32_t id = 0;
    float minimum = 0.0f;
    float maximum = 0.0f;
    bool relative = false;
    int32_t mode = 0;
    float value = 0.5f;
    tAllocations = 0;
    tCountAllocations = true;
    manager.GetAssignment(7, 0, id, minimum, maximum, relative, mode);
    manager.ComputeTakeoverValue(7, 0, 1, 0.9f, value);
    manager.ComputeTakeoverValue(7, 0, 2, 0.7f, value);
    tCountAllocations = false;
    EXPECT_EQ(id, 119);
    EXPECT_EQ(tAllocations, 0);
}

// A config shared with other managers lives as long as a snapshot being read holds it, even once
// every list in the process let it go.
TEST(MidiConfigManagerSnapshot, ASharedConfigOutlivesItsListsWhileAReadHoldsIt)
{
    MidiConfigManager reading;
    reading.SaveConfig("Live", MakeConfig("Live", 11, 7, 0), false);
    reading.SetCurrentConfig("Live");
    {
        auto other = std::make_unique<MidiConfigManager>();
        other->SaveConfig("Live", MakeConfig("Live", 11, 7, 0), false);
        other->SetCurrentConfig("Live");
        const MidiConfigManager::ConfigsReader mine(reading);
        const MidiConfigManager::ConfigsReader theirs(*other);
        ASSERT_EQ(&mine.Get().mUser, &theirs.Get().mUser);
    }
    {
        const MidiConfigManager::ConfigsReader reader(reading);
        const MidiAssignmentConfig* held = &reader.Get().mUser;
        // Replaced in the list (an edit makes a new config) and deleted: only the snapshot holds it.
        reading.SetMIDICCAssigned(12, 7, 0, false);
        reading.DeleteConfig("Live");
        EXPECT_EQ(&reader.Get().mUser, held);
        EXPECT_EQ(ParamAt(reader.Get().mUser, 7, 0), 11);
        EXPECT_EQ(reader.Get().mUser.GetName(), "Live");
    }
    reading.SaveConfig("Other", MakeConfig("Other"), false);
    EXPECT_EQ(reading.GetNbRetiredSnapshots(), 0u);
    EXPECT_EQ(ParamAt(reading.GetConfig("Live"), 7, 0), -1);
}

TEST(MidiConfigManagerSnapshot, ReadsOnAnotherThreadSeeWholeConfigsWhileEditsGoOn)
{
    // Every config written assigns controller 7 and controller 8 to the same parameter: a read
    // that mixed two configs, or read freed memory, would see them differ.
    MidiConfigManager manager;
    manager.SaveConfig("Live", MakeConfig("Live"), false);
    manager.SetCurrentConfig("Live");
    std::atomic<bool> done{false};
    std::atomic<int> mismatches{0};
    std::atomic<int> reads{0};
    std::thread reader([&] {
        while (!done.load())
        {
            int32_t first = 0;
            int32_t second = 0;
            float minimum = 0.0f;
            float maximum = 0.0f;
            bool relative = false;
            int32_t mode = 0;
            {
                const MidiConfigManager::ConfigsReader snapshot(manager);
                first = ParamAt(snapshot.Get().mUser, 7, 0);
                second = ParamAt(snapshot.Get().mUser, 8, 0);
            }
            if (first != second)
                ++mismatches;
            manager.GetAssignment(9, 0, first, minimum, maximum, relative, mode);
            float value = 0.5f;
            manager.ComputeTakeoverValue(9, 0, 1, 0.6f, value);
            ++reads;
        }
    });
    for (int i = 0; i < 300; ++i)
    {
        MidiAssignmentConfig config = MakeConfig("Live", i, 7, 0);
        config.mEntries[8].mAssigned = true;
        config.mEntries[8].mParamId = i;
        manager.SaveConfig("Live", config, false);
        manager.SetCurrentConfig(i % 2 ? "Live" : "Nope");
        manager.ResetTakeoverState(9, 0);
    }
    // Let the reader see at least a few snapshots, without relying on timing.
    while (reads.load() < 10)
        std::this_thread::yield();
    done.store(true);
    reader.join();
    EXPECT_EQ(mismatches.load(), 0);
    EXPECT_LE(manager.GetNbRetiredSnapshots(), 1u);
}
