// The multi preset loader built by the GUI builder over a real preset database: its voices and
// groups, the signals of the current group, loading into a group, previous and next, the group
// menu, stepping the current group, saving, resetting and renaming a voice, with their undo entries.
#include "PresetManagerTestSupport.h"
#include "PresetTestSupport.h"

#include "FactoryTestSupport.h"
#include "PresetMenuTestSupport.h"
#include "SavePopupTestSupport.h"
#include "ScopedEnv.h"
#include "UITestSupport.h"
#include "MessagePopupTestSupport.h"

#include "CException.h"
#include "Params/InstrumentIds.h"
#include "Preset/PresetLoaderComponent.h"
#include "Preset/PresetMultiLoaderComponent.h"
#include "PresetBrowser/BrowserCombobox.h"
#include "PresetBrowser/PresetSavePopup.h"
#include "dialogs/MessagePopup.h"
#include "widgets/Button.h"
#include "widgets/TextBox.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>

using namespace PresetManagerTests;
namespace DUI = Norvane::JuceNorvaneLib::DeclarativeUI;
namespace InstrumentIds = Norvane::WrapperLib::InstrumentIds;

namespace {

// Records the lambda changes too (description; their functions kept to run them).
class RecordingUndo : public FakeUndoSystem
{
public:
    void AddLambdaChange(std::function<bool()> inRedo, std::function<bool()> inUndo,
                         const std::string& inDescription) override
    {
        mChanges.push_back({std::move(inRedo), std::move(inUndo), inDescription});
    }
    // True while the history replays one of its changes.
    bool IsBusy() const override { return mBusy; }
    bool mBusy = false;
    struct Change
    {
        std::function<bool()> mRedo;
        std::function<bool()> mUndo;
        std::string mDescription;
    };
    std::vector<Change> mChanges;
};

// Loads into a part by recording the call and filing the id as the part's preset.
class PartsManager : public TestManager
{
public:
    IUndoSystem* GetUndoSystem() override { return &mRecordingUndo; }
    bool LoadPresetOnPart(const PresetDataId& inId, int32_t inSourcePart, int32_t inDestinationPart) override
    {
        mPartLoads.push_back(inId.mName + " " + std::to_string(inSourcePart) + "->" + std::to_string(inDestinationPart));
        std::vector<PresetDataId>& parts = GetCurrentPartIds();
        if (inDestinationPart >= 0 && static_cast<size_t>(inDestinationPart) < parts.size())
            parts[static_cast<size_t>(inDestinationPart)] = inId;
        return true;
    }
    RecordingUndo mRecordingUndo;
    std::vector<std::string> mPartLoads;
};

// Voice n has a loader, previous, next, save, reset and single buttons; voices 1 and 2 a group
// selector, voice 3 none.
std::string Gui(int inVoices, const std::string& inExtra = "")
{
    std::string voices;
    for (int n = 1; n <= inVoices; ++n)
    {
        const std::string s = std::to_string(n);
        const std::string y = std::to_string(n * 30);
        voices += "<presetloader title='PresetMultiLoader_Preset_Single" + s + "' x='0' y='" + y +
                  "' w='160' h='24' mode='all'/>";
        for (const char* button : {"previous", "next", "save", "reset", "Single"})
            voices += std::string("<button title='PresetMultiLoader_Button_") + button + s + "' x='170' y='" + y +
                      "' w='20' h='20'" + (std::string(button) == "Single" ? " toggle='1'" : "") + "/>";
        if (n < 3 || inVoices > 3) // the small layouts leave the third voice without a group selector
            voices += "<label title='PresetMultiLoader_SC_Group" + s + "' x='300' y='" + y + "' w='20' h='20'/>";
    }
    return std::string("<rootnode><components>") + popuptest::kSavePopupComponents +
           "<presetmultiloader title='Multi' x='0' y='0' w='400' h='" + std::to_string(std::max(200, (inVoices + 1) * 30)) +
           "' nb-child='" + std::to_string(inVoices) +
           "' single-type='layer'" + inExtra + ">" + voices + "</presetmultiloader></components></rootnode>";
}

struct MultiFixture
{
    explicit MultiFixture(int inVoices = 3, const std::string& inExtra = "",
                          std::vector<std::string> inParts = {"Grand", "Grand", "Grand"})
    {
        uitest::EnsureJuceGui();
        mPresets = mFolder.Path() + "/presets";
        std::filesystem::create_directories(mPresets);
        mManager.SetPresetsFolder(mPresets);
        for (uint32_t part = 0; part < 3; ++part)
            mManager.mWrapper->Add(part + 1, "Level" + std::to_string(part), static_cast<int32_t>(part), 0.25f);
        mBrowser = new PresetBrowserController(mPresets + "/db.db3", &mManager, {InstrumentIds::kProductFullName},
                                               false, false, false);
        mManager.SetPresetBrowserController(mBrowser);
        mBrowser->PopulateAllVariations();
        for (const char* name : {"Bright", "Grand", "Upright"})
            AddRow(name, 0);
        AddRow("Layers", 1);
        // The ids as the database gives them back, as the loaders' menus list them.
        PresetPopupMenu rows(&mManager, 2, true);
        SetCurrent({});
        rows.ShowPopupMenu(PresetPopupMenu::kByBanks, false);
        for (const PresetPopupMenu::Entry& entry : rows.GetEntries())
            mRowIds[entry.mId.mName] = entry.mId;
        SetCurrent(inParts);

        mRoot.setBounds(0, 0, 1000, 700);
        const std::string gui = mFolder.Path() + "/multi_gui.xml";
        std::ofstream(gui) << Gui(inVoices, inExtra);
        mBuilt = mBuilder.BuildUI(gui, "", false);
        mMulti = dynamic_cast<PresetMultiLoaderComponent*>(mBuilder.FindComponent("Multi"));
        if (!mMulti)
            return;
        mMulti->SetMenuLauncher(mKept.Launcher());
        for (const char* name : {"CurrentGroupChanged_PresetName", "CurrentGroupChanged_Id"})
            mSignals.Listen(*mMulti, {name});
        mSignals.Listen(*mMulti, {"SingleWasReset"});
        mStates.RegisterSlot("Children_State_Changed", std::function<void(int, int)>([this](int inVoice, int inActive) {
                                 mSignals.mEvents.push_back("State(" + std::to_string(inVoice) + "," +
                                                            std::to_string(inActive) + ")");
                             }));
        DUI::SignalConnector(mMulti, &mStates).Connect("Children_State_Changed", "Children_State_Changed");
    }

    PresetDataId AddRow(const std::string& inName, int32_t inMode)
    {
        PresetDataId id("Keys", inName, "Piano", "Designer");
        id.mInstrumentIndex = ProductIndex();
        id.mMode = inMode;
        mBrowser->AddOrUpdatePreset(id, mPresets + "/" + inName, 1000, true);
        return id;
    }
    static int32_t ProductIndex() { return static_cast<int32_t>(InstrumentIds::GetCurrentInstrumentIndex()); }
    PresetDataId Id(const std::string& inName, int32_t inMode = 0) const
    {
        const auto row = mRowIds.find(inName);
        if (row != mRowIds.end())
            return row->second;
        PresetDataId id("Keys", inName, "Piano", "Designer");
        id.mInstrumentIndex = ProductIndex();
        id.mMode = inMode;
        return id;
    }
    // A multi preset of those parts; none makes a single preset.
    void SetCurrent(const std::vector<std::string>& inParts)
    {
        PresetData current;
        current.mId = Id("Current", inParts.empty() ? 0 : 1);
        for (const std::string& part : inParts)
            current.mChildIds.push_back(Id(part));
        mManager.SetCurrent(current);
    }
    std::vector<std::string> PartNames()
    {
        std::vector<std::string> names;
        for (const PresetDataId& id : mManager.GetCurrentPartIds())
            names.push_back(id.mName);
        return names;
    }
    std::vector<int32_t> Groups() const
    {
        std::vector<int32_t> groups;
        for (const auto& voice : mMulti->GetVoices())
            groups.push_back(voice.group);
        return groups;
    }
    const PresetMultiLoaderComponent::VoiceEntry& Voice(int inIndex) const
    {
        return mMulti->GetVoices().at(static_cast<size_t>(inIndex));
    }
    void Click(DUI::SmartComponent* inChild) { mMulti->onSmartComponentClicked(inChild, uitest::EventAt(*inChild, 1, 1)); }
    std::vector<std::string> Undo() const
    {
        std::vector<std::string> lines = mManager.mRecordingUndo.mCalls;
        for (const auto& change : mManager.mRecordingUndo.mChanges)
            lines.push_back(change.mDescription);
        return lines;
    }

    PresetTests::TemporaryFolder mFolder;
    ScopedEnv mProgramData{"NORVANE_PROGRAM_DATA", mFolder.Path()};
    std::string mPresets;
    PartsManager mManager;
    PresetBrowserController* mBrowser = nullptr; // owned by the manager
    std::map<std::string, PresetDataId> mRowIds;
    DUI::SmartComponent mRoot{"root"};
    factorytest::TestBuilder mBuilder{&mRoot, 0, &mManager};
    bool mBuilt = false;
    PresetMultiLoaderComponent* mMulti = nullptr; // owned by the root
    PresetMenuTests::KeptMenu mKept;
    uitest::SignalRecorder mSignals{{}, {"SingleWasReset"}, {"CurrentGroupChanged_PresetName", "CurrentGroupChanged_Id"}};
    DUI::Slots mStates;
};

} // namespace

// The voices follow the current preset: a single disables every loader, closes the buttons and
// makes voice 0 the only active one; a multi's parts of the same name share a group unless the voice
// has no group selector; the current group is the first voice's and its name and number are told.
TEST(PresetMultiLoader, VoicesGroupsAndSignalsFollowTheCurrentPreset)
{
    struct Case
    {
        std::vector<std::string> mParts;
        std::vector<int32_t> mGroups;
        std::vector<std::string> mSignals;
        bool mEnabled;
    };
    const std::vector<Case> cases = {
        {{}, {0, 0, 0}, {"State(0,1)", "State(1,0)", "State(2,0)", "CurrentGroupChanged_PresetName(Current)",
                         "CurrentGroupChanged_Id(1)"}, false},
        // Voice 3 has no group selector: a group of its own despite the same name.
        {{"Grand", "Grand", "Grand"}, {0, 0, 1}, {"State(0,1)", "State(1,1)", "State(2,0)",
                                                  "CurrentGroupChanged_PresetName(Grand)", "CurrentGroupChanged_Id(1)"}, true},
        {{"Upright", "Grand", "Grand"}, {0, 1, 2}, {"State(0,1)", "State(1,0)", "State(2,0)",
                                                    "CurrentGroupChanged_PresetName(Upright)", "CurrentGroupChanged_Id(1)"}, true},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.mParts.empty() ? "single" : c.mParts[0]);
        MultiFixture f(3, "", c.mParts);
        ASSERT_TRUE(f.mBuilt) << f.mBuilder.GetLastError();
        ASSERT_NE(f.mMulti, nullptr);
        f.mSignals.mEvents.clear();
        f.mMulti->OnPresetChanged();
        EXPECT_EQ(f.Groups(), c.mGroups);
        EXPECT_EQ(f.mSignals.mEvents, c.mSignals);
        EXPECT_EQ(f.mMulti->GetCurrentGroup(), 0);
        for (int v = 0; v < 3; ++v)
        {
            EXPECT_EQ(f.Voice(v).loader->isEnabled(), c.mEnabled) << v;
            EXPECT_EQ(f.Voice(v).nextButton->isVisible(), c.mEnabled) << v;
            EXPECT_EQ(f.Voice(v).loader->GetText(), c.mParts.empty() ? "Current" : c.mParts[static_cast<size_t>(v)]);
        }
        EXPECT_EQ(f.Voice(1).groupSelector->GetText(), std::to_string(c.mGroups[1] + 1));
    }
}

// The parts the builder needs: every voice's loader, and the save popup after the GUI is loaded.
TEST(PresetMultiLoader, MissingLoaderOrSavePopupStopsTheBuild)
{
    MultiFixture withoutLoader(3, "", {"Grand"});
    // nb-child above the voices defined: voice 4 has no loader.
    PresetTests::TemporaryFolder folder;
    DUI::SmartComponent root("root");
    root.setBounds(0, 0, 1000, 700);
    factorytest::TestBuilder builder(&root, 0, &withoutLoader.mManager);
    std::string gui = Gui(3);
    gui.replace(gui.find("nb-child='3'"), 12, "nb-child='4'");
    std::ofstream(folder.Path() + "/a.xml") << gui;
    EXPECT_FALSE(builder.BuildUI(folder.Path() + "/a.xml", "", false));
    EXPECT_NE(builder.GetLastError().find("The PresetLoaderComponent has not been defined - PresetMultiLoader_Preset_Single4"),
              std::string::npos)
        << builder.GetLastError();

    DUI::SmartComponent root2("root");
    root2.setBounds(0, 0, 1000, 700);
    factorytest::TestBuilder builder2(&root2, 0, &withoutLoader.mManager);
    std::ofstream(folder.Path() + "/b.xml")
        << "<rootnode><components><presetmultiloader title='Multi' x='0' y='0' w='10' h='10' nb-child='0'/>"
           "</components></rootnode>";
    // The builder logs what a component's set-up after the load throws and goes on.
    ASSERT_TRUE(builder2.BuildUI(folder.Path() + "/b.xml", "", false)) << builder2.GetLastError();
    auto* multi = dynamic_cast<PresetMultiLoaderComponent*>(builder2.FindComponent("Multi"));
    ASSERT_NE(multi, nullptr);
    try
    {
        multi->InitAfterAllGUILoaded(&builder2);
        ADD_FAILURE() << "no error";
    }
    catch (const std::runtime_error& error)
    {
        EXPECT_STREQ(error.what(), "Mandatory component preset save popup not found in PresetMultiLoaderComponent");
    }
}

// A preset picked in a voice's loader goes into every voice of its group, in one undo transaction
// named after the group; the parts of the current preset follow and it is marked modified. A whole
// multi preset is refused.
TEST(PresetMultiLoader, PickingAPresetLoadsItIntoTheGroup)
{
    PresetTests::LogLines log("gui debug\n");
    MultiFixture f;
    ASSERT_NE(f.mMulti, nullptr);
    f.Voice(1).loader->SelectPreset(f.Id("Upright"), 0, true);
    EXPECT_EQ(f.mManager.mPartLoads, (std::vector<std::string>{"Upright -1->0", "Upright -1->1"}));
    EXPECT_EQ(f.PartNames(), (std::vector<std::string>{"Upright", "Upright", "Grand"}));
    EXPECT_EQ(f.Voice(0).loader->GetText(), "Upright");
    EXPECT_TRUE(f.mManager.IsModified());
    EXPECT_EQ(f.Undo(), (std::vector<std::string>{"begin Group 1 Load : Upright", "end"}));

    f.mManager.mPartLoads.clear();
    f.Voice(2).loader->SelectPreset(f.Id("Layers", 1), 0, true);
    EXPECT_TRUE(f.mManager.mPartLoads.empty());
    const std::vector<std::string> errors = log.Messages("error");
    EXPECT_NE(std::find(errors.begin(), errors.end(), "Cannot copy a complete multi into a part of a multi"), errors.end());
}

// Previous and next step from the first entry of the loader's list that holds the voice's preset,
// without wrapping around, and load the preset into the voice's group.
TEST(PresetMultiLoader, PreviousAndNextStepThroughTheListWithoutWrapping)
{
    struct Case
    {
        const char* mFrom;
        bool mNext;
        const char* mLoaded; // empty: nothing happens
    };
    // The list by banks: Bright, Grand, Layers, Upright (then the same under the types).
    const std::vector<Case> cases = {
        {"Grand", false, "Bright"}, {"Layers", true, "Upright"}, {"Bright", false, ""}, {"Missing", true, ""}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(std::string(c.mFrom) + (c.mNext ? " next" : " previous"));
        MultiFixture f(3, "", {"Grand", "Grand", c.mFrom});
        ASSERT_NE(f.mMulti, nullptr);
        f.Click(c.mNext ? f.Voice(2).nextButton : f.Voice(2).previousButton);
        if (*c.mLoaded == '\0')
            EXPECT_TRUE(f.mManager.mPartLoads.empty());
        else
        {
            EXPECT_EQ(f.mManager.mPartLoads, std::vector<std::string>{std::string(c.mLoaded) + " -1->2"});
            EXPECT_EQ(f.Voice(2).loader->GetText(), c.mLoaded);
        }
    }
}

// The group menu lists the groups and "Create New group"; a voice moved to a new group whose
// preset name another group shows gets the group's index appended, replaced on the next move; with
// every group taken "Create New group" is a dismissal; a dismissal still records an undo change.
TEST(PresetMultiLoader, GroupMenuAssignsVoicesToGroups)
{
    MultiFixture f(3, "", {"Grand", "Grand", "Upright"});
    ASSERT_NE(f.mMulti, nullptr);
    f.Click(f.Voice(0).groupSelector);
    ASSERT_EQ(f.mKept.mShown, 1);
    EXPECT_EQ(f.mKept.mTarget, f.Voice(0).groupSelector);
    EXPECT_EQ(PresetMenuTests::Describe(f.mKept.mMenu),
              (std::vector<std::string>{"Assign To#0", "G1: Grand#1", "G2: Upright#2", "---", "Create New group#3"}));
    f.mKept.Choose(3);
    EXPECT_EQ(f.Groups(), (std::vector<int32_t>{2, 0, 1}));
    EXPECT_EQ(f.Voice(0).groupSelector->GetText(), "3");
    EXPECT_EQ(f.Voice(0).loader->GetPresetMenu().GetSelectedPreset().mName, "Grand (2)");
    EXPECT_EQ(f.PartNames()[0], "Grand (2)");

    // Back into group 1 with Grand: the voice copies voice 1's part.
    f.mMulti->AssignVoiceToGroup(0, 0);
    EXPECT_EQ(f.Groups(), (std::vector<int32_t>{0, 0, 1}));
    EXPECT_EQ(f.PartNames()[0], "Grand");
    // Moved to a new group again: the earlier suffix is not there any more, a new one is added.
    f.mMulti->AssignVoiceToGroup(1, 2);
    EXPECT_EQ(f.PartNames()[1], "Grand (2)");
    f.mMulti->OnPresetChanged(); // the names now differ: three groups
    f.mMulti->AssignVoiceToGroup(2, 1);
    EXPECT_EQ(f.Groups(), (std::vector<int32_t>{0, 1, 1}));
    EXPECT_EQ(f.PartNames()[2], "Grand (2)");

    f.mManager.mRecordingUndo.mChanges.clear();
    f.Click(f.Voice(0).groupSelector);
    EXPECT_EQ(PresetMenuTests::Describe(f.mKept.mMenu).back(), "Create New group#3");
    f.mKept.Choose(0); // dismissed: nothing changes, nothing is recorded
    EXPECT_EQ(f.Groups(), (std::vector<int32_t>{0, 1, 1}));
    EXPECT_TRUE(f.mManager.mRecordingUndo.mChanges.empty());

    // Full: three groups of three voices.
    MultiFixture full(3, "", {"Grand", "Upright", "Bright"});
    full.Click(full.Voice(1).groupSelector);
    EXPECT_EQ(PresetMenuTests::Describe(full.mKept.mMenu).back(), "Create New group#0");
}

// Moving a voice to a new group: the undo change's functions move it there and back.
TEST(PresetMultiLoader, GroupAssignmentUndoesAndRedoes)
{
    MultiFixture f(3, "", {"Grand", "Upright", "Bright"});
    ASSERT_NE(f.mMulti, nullptr);
    f.mMulti->AssignVoiceToGroup(1, 0);
    EXPECT_EQ(f.Groups(), (std::vector<int32_t>{0, 0, 2}));
    ASSERT_EQ(f.mManager.mRecordingUndo.mChanges.size(), 1u);
    EXPECT_EQ(f.mManager.mRecordingUndo.mChanges[0].mDescription, "Assign Voice 2 to Group : 2 --> 1");
    f.mManager.mRecordingUndo.mChanges[0].mUndo();
    EXPECT_EQ(f.Groups(), (std::vector<int32_t>{0, 1, 2}));
    f.mManager.mRecordingUndo.mChanges[0].mRedo();
    EXPECT_EQ(f.Groups(), (std::vector<int32_t>{0, 0, 2}));
}

// A dismissed group menu and a move into the voice's own group change nothing and record nothing;
// replaying a change records no new one.
TEST(PresetMultiLoader, OnlyRealGroupChangesAreRecorded)
{
    MultiFixture f(3, "", {"Grand", "Upright", "Bright"});
    ASSERT_NE(f.mMulti, nullptr);
    RecordingUndo& undo = f.mManager.mRecordingUndo;
    f.mMulti->HandleGroupMenuResult(1, 0);
    f.mMulti->AssignVoiceToGroup(1, 1);
    EXPECT_TRUE(undo.mChanges.empty());
    EXPECT_EQ(f.Groups(), (std::vector<int32_t>{0, 1, 2}));

    f.mMulti->AssignVoiceToGroup(1, 0);
    ASSERT_EQ(undo.mChanges.size(), 1u);
    undo.mBusy = true;
    undo.mChanges[0].mUndo();
    undo.mChanges[0].mRedo();
    undo.mBusy = false;
    EXPECT_EQ(undo.mChanges.size(), 1u);
    EXPECT_EQ(f.Groups(), (std::vector<int32_t>{0, 0, 2}));
}

// A voice moved from one new group to another keeps its name with the new group's number only,
// also past group 10 and for a one-letter name.
TEST(PresetMultiLoader, GroupSuffixesSurviveTwoDigitGroupsAndShortNames)
{
    MultiFixture f(13, "", {"A", "B", "C", "D", "E", "F", "G", "H", "I", "J", "K", "K", "K"});
    ASSERT_NE(f.mMulti, nullptr) << f.mBuilder.GetLastError();
    ASSERT_EQ(f.Groups()[11], 10);
    f.mMulti->AssignVoiceToGroup(11, 11);
    EXPECT_EQ(f.PartNames()[11], "K (11)");
    f.mMulti->AssignVoiceToGroup(12, 11); // joins it, taking its part
    EXPECT_EQ(f.PartNames()[12], "K (11)");
    f.mMulti->AssignVoiceToGroup(11, 12);
    EXPECT_EQ(f.PartNames()[11], "K (12)");
}

// Stepping the current group skips groups whose single toggle is off and wraps around; with no
// other eligible group a notice is logged and the current group stays.
TEST(PresetMultiLoader, EditGroupStepsOverEnabledGroups)
{
    PresetTests::LogLines log("gui debug\n");
    MultiFixture f(3, "", {"Grand", "Upright", "Bright"});
    ASSERT_NE(f.mMulti, nullptr);
    struct Case
    {
        std::vector<bool> mSingles;
        const char* mSlot;
        int32_t mExpected;
    };
    const std::vector<Case> cases = {
        {{true, true, true}, "EditNextGroup", 1},
        {{true, true, true}, "EditPreviousGroup", 2},   // wraps to the end
        {{true, false, true}, "EditNextGroup", 2},      // skips the group that is off
        {{true, false, false}, "EditNextGroup", 0},     // nothing else: stays
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.mSlot);
        f.mMulti->OnPresetChanged();
        for (int v = 0; v < 3; ++v)
            f.Voice(v).singleButton->SetToggleState(c.mSingles[static_cast<size_t>(v)]);
        DUI::SignalSlotEntry slot;
        ASSERT_TRUE(f.mMulti->GetSlot(c.mSlot, slot));
        boost::any_cast<std::function<void(const std::string&)>>(slot.mValue)(std::string());
        EXPECT_EQ(f.mMulti->GetCurrentGroup(), c.mExpected);
    }
    const std::vector<std::string> notices = log.Messages("notice");
    EXPECT_EQ(std::count(notices.begin(), notices.end(),
                         "PresetMultiLoaderComponent : No free group - dont change the active one's"),
              1);
}

// Save opens the save popup for the voice's preset; a confirmation with a name and a bank writes
// that part as a single preset and loads it into the voice's group; without a bank nothing is
// written.
TEST(PresetMultiLoader, SaveWritesTheVoiceAsASinglePreset)
{
    MultiFixture f(3, "", {"Grand", "Upright", "Bright"});
    ASSERT_NE(f.mMulti, nullptr);
    f.mManager.mWrapper->mLive[2] = 0.75f; // part 1's level
    f.Click(f.Voice(1).saveButton);
    EXPECT_EQ(f.mMulti->GetSaveVoiceIndex(), 1);
    auto* popup = dynamic_cast<PresetSavePopup*>(f.mBuilder.FindComponent("PresetSavePopup"));
    ASSERT_NE(popup, nullptr);
    EXPECT_TRUE(popup->isVisible());
    EXPECT_EQ(popup->GetNameEditor()->GetText(), "Upright");

    PresetDataId noBank = f.Id("Nowhere");
    noBank.mPackName.clear();
    f.mMulti->PopupSaveOk(noBank);
    EXPECT_TRUE(f.mManager.mPartLoads.empty());

    PresetDataId mine = f.Id("Mine");
    mine.mPackName = "My Bank";
    f.mMulti->PopupSaveOk(mine);
    const std::string path = mine.GetFilePath(f.mPresets + "/" + InstrumentIds::kProductFullName);
    PresetData saved;
    ASSERT_TRUE(PresetData::ReadPresetFile(path, saved, false, false)) << path;
    EXPECT_EQ(saved.mId.mMode, 0);
    // Only part 1's values (this instrument's parts carry no name prefix to move).
    EXPECT_EQ(saved.mFloatMap, (std::map<std::string, float>{{"Level1", 0.75f}}));
    EXPECT_EQ(f.mManager.mPartLoads, std::vector<std::string>{"Mine -1->1"});
}

// Reset asks first ("Reset" / "Cancel"); the reset clears the voice's parameters, or with a reset
// preset name loads that factory preset into the part; "SingleWasReset" tells the voice.
TEST(PresetMultiLoader, ResetAsksThenResetsTheVoice)
{
    for (const bool named : {false, true})
    {
        SCOPED_TRACE(named ? "reset preset" : "parameters");
        MultiFixture f(3, named ? " reset-preset-name='Init'" : "", {"Grand", "Upright", "Bright"});
        ASSERT_NE(f.mMulti, nullptr);
        f.mManager.mWrapper->mLive[3] = 0.9f;
        auto* popup = dynamic_cast<MessagePopup*>(f.mBuilder.FindComponent("MessagePopup"));
        ASSERT_NE(popup, nullptr);
        f.Click(f.Voice(2).resetButton);
        EXPECT_EQ(popuptest::Shown(*popup), "Reset | Are you sure you want to reset this layer ?");
        EXPECT_EQ(popup->GetButton(1).button->GetText(), "Cancel");
        popuptest::Answer(*popup, 1);
        EXPECT_EQ(f.mManager.mWrapper->mLive[3], 0.9f);

        f.Click(f.Voice(2).resetButton);
        f.mSignals.mEvents.clear();
        popuptest::Answer(*popup, 0);
        EXPECT_EQ(f.mSignals.mEvents.front(), "SingleWasReset(2)");
        if (named)
        {
            EXPECT_EQ(f.mManager.mPartLoads, std::vector<std::string>{"Init 0->2"});
            EXPECT_EQ(f.PartNames()[2], "Init");
        }
        else
            EXPECT_EQ(f.mManager.mWrapper->mLive[3], 0.25f);
    }
}

// "SetSingleName" renames the part of every voice in the group, marks the preset modified and
// records an undo change per renamed voice.
TEST(PresetMultiLoader, RenameRenamesTheGroupsParts)
{
    MultiFixture f(3, "", {"Grand", "Grand", "Upright"});
    ASSERT_NE(f.mMulti, nullptr);
    DUI::SignalSlotEntry slot;
    ASSERT_TRUE(f.mMulti->GetSlot("SetSingleName", slot));
    boost::any_cast<std::function<void(const std::string&, int)>>(slot.mValue)("Soft", 0);
    EXPECT_EQ(f.PartNames(), (std::vector<std::string>{"Soft", "Soft", "Upright"}));
    EXPECT_TRUE(f.mManager.IsModified());
    EXPECT_EQ(f.Voice(1).loader->GetText(), "Soft*");
    EXPECT_EQ(f.Undo(), (std::vector<std::string>{"Single 1 rename : Grand --> Soft", "Single 1 rename : Grand --> Soft"}));
    f.mManager.mRecordingUndo.mChanges[0].mUndo();
    EXPECT_EQ(f.PartNames(), (std::vector<std::string>{"Grand", "Grand", "Upright"}));
}
