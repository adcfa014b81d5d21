// The plug-in's preset manager: its defaults without a controller, the sound-design switch, usage
// counters, GUI values, and, on an initialised controller, the loading state and engine preload as
// the reserved parameters see them.
#include "ControllerTestTools.h"
#include "LogCapture.h"

#include "NorvaneProcessor/ContentLoader.h"
#include "Params/InstrumentIds.h"
#include "VST3/PluginPresetManager/PresetManager.h"
#include "PresetBrowser/PresetLoader.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include <unistd.h>

using namespace ControllerTests;
using Norvane::JuceNorvaneLib::PresetData;
using Norvane::JuceNorvaneLib::PresetDataId;
namespace fs = std::filesystem;

namespace {

// A multi-layout preset whose slots play the given instruments.
PresetData MultiPreset(const std::vector<int32_t>& inSlotInstruments, const std::string& inName = "Layered")
{
    // Mode 1 is what makes this a multi; callers that need something else overwrite the field
    // afterwards. Each entry becomes one child in the given order, so child index 0 stands for
    // slot 1: {16, 28} puts instrument 16 in slot 1 and 28 in slot 2. The children keep their
    // default mode and carry no name.
    PresetData preset;
    preset.mId.mInstrumentIndex = Norvane::WrapperLib::InstrumentIds::kTonebayIndex;
    preset.mId.mMode = 1;
    preset.mId.mName = inName;
    preset.mId.mPackName = "Bank";
    for (int32_t instrument : inSlotInstruments)
    {
        PresetDataId child;
        child.mInstrumentIndex = instrument;
        preset.mChildIds.push_back(child);
    }
    return preset;
}

int CountOf(const LogCapture& inLog, const std::string& inText)
{
    // Counts messages, not occurrences: a message that holds the text twice still adds 1. The
    // match is on a substring, so unrelated messages in the same capture do not disturb the count.
    int count = 0;
    for (const std::string& message : inLog.mMessages)
        count += message.find(inText) != std::string::npos ? 1 : 0;
    return count;
}

// Lets a test put a counter text the manager would never write.
class CounterPresetManager : public PresetManager
{
public:
    CounterPresetManager() : PresetManager(nullptr, nullptr) {}
    void SetCounterText(const std::string& inSection, const std::string& inProperty, const std::string& inText)
    {
        // Writes straight into the counter map and so bypasses IncrementUsageCounter. A missing
        // section or property is created, an existing text is replaced.
        mUsageCounters[inSection][inProperty] = inText;
    }
};

} // namespace

// ---- Without controller ----

TEST(PresetManagerAlone, EveryOperationGivesItsDefault)
{
    // Both pointers are null, so every call below has to answer without a controller behind it.
    PresetManager manager(nullptr, nullptr);

    // Recognisable start values: a getter that returns false but still writes its output would
    // change 7.0 or "kept", and the checks further down would show it.
    float value = 7.0f;
    std::string text = "kept";
    EXPECT_FALSE(manager.GetGuiValue("Zoom", value));
    EXPECT_FALSE(manager.GetGuiString("Tab", text));
    manager.SetGuiValue("Zoom", 2.0f);
    manager.SetGuiString("Tab", "Mixer");
    EXPECT_FALSE(manager.GetGuiValue("Zoom", value));
    EXPECT_EQ(value, 7.0f);
    EXPECT_EQ(text, "kept");

    EXPECT_FALSE(manager.IsMidiLearnOn());
    EXPECT_EQ(manager.GetParamNameFromProcessorName("volume"), "");
    EXPECT_EQ(manager.GetUndoSystem(), nullptr);
    EXPECT_FALSE(manager.IsFxBusUsed());
    EXPECT_FALSE(manager.GetControllerSlotFlag(1));
    EXPECT_TRUE(manager.CanLoadPreset(PresetDataId()));

    // One default preset goes in, so the size check after the import shows that the list is
    // neither filled nor emptied.
    std::vector<PresetData> presets(1);
    EXPECT_FALSE(manager.CanImportSysExPresets("bank.syx", presets, "Bank"));
    manager.ImportSysExPresets("bank.syx", presets, "Bank");
    EXPECT_EQ(presets.size(), 1u);

    // The preload gate lets every load through; the loading flag is still kept.
    const PresetData multi = MultiPreset({28, 28});
    // With a controller the first call for a multi returns false and starts a preload; here it
    // returns true at once, so a caller that waits for the gate is never stuck.
    EXPECT_TRUE(manager.PreparePresetLoad(multi, 0));
    EXPECT_FALSE(manager.IsPreloadInProgress());
    manager.SetPresetLoading(true, 0);
    EXPECT_TRUE(manager.IsPresetLoading());
    manager.ResetEngineLoading();
    EXPECT_FALSE(manager.IsPresetLoading());

    // Nothing to forward to, nothing to post.
    manager.BeginPresetChange(1);
    manager.EndPresetChange();
    manager.CancelPresetChange();
    manager.PublishPresetMode(0);
    manager.SetMapFilterMode(1.0f);
    manager.SetHardwareFilterDisplay(3.0f);
    manager.AbandonPresetLoad(0);
    // The slot number is held by the manager itself, so it can be read back without a controller.
    manager.SetCurrentSlot(2);
    EXPECT_EQ(manager.GetCurrentSlot(), 2);

    // A preset without a bank keeps its slots.
    manager.GetCurrentPreset().mChildIds = multi.mChildIds;
    manager.RemoveSlot(1);
    EXPECT_EQ(manager.GetCurrentPreset().mChildIds.size(), 2u);
}

TEST(PresetManagerAlone, UsageCountersCountAndRestartAfterText)
{
    CounterPresetManager manager;
    // The capture has to exist before the first increment, because this test reads the counts from
    // the log messages alone.
    LogCapture log("stats info\n");
    for (int i = 0; i < 3; ++i)
        manager.IncrementUsageCounter("Preset", "CC MSB");
    manager.IncrementUsageCounter("Browser", "Search");
    // The counters are kept per section and property: Search starts at 1 although CC MSB already
    // stands at 3.
    EXPECT_EQ(log.mMessages, (std::vector<std::string>{"[Section] Preset [Property] CC MSB : 1",
                                                        "[Section] Preset [Property] CC MSB : 2",
                                                        "[Section] Preset [Property] CC MSB : 3",
                                                        "[Section] Browser [Property] Search : 1"}));

    // A count that is not a whole number starts again instead of failing.
    for (const std::string bad : {"", "abc", "12x", "-4", "99999999999999999999"})
    {
        // Emptied for each text, so the comparison below sees just the message of this one
        // increment.
        log.mMessages.clear();
        // Each text would break a simple conversion in its own way: "12x" must not be read as 12
        // and logged as 13, "-4" must not become -3, and the twenty-digit number does not fit in
        // 64 bits. The logged count of 1 shows the restart.
        manager.SetCounterText("Preset", "CC MSB", bad);
        EXPECT_NO_THROW(manager.IncrementUsageCounter("Preset", "CC MSB")) << bad;
        EXPECT_EQ(log.mMessages, std::vector<std::string>{"[Section] Preset [Property] CC MSB : 1"}) << bad;
    }
}

TEST(PresetManagerAlone, SoundDesignFileSetsTheMode)
{
    struct Case
    {
        // An empty optional and an empty string are different cases: the first leaves the mode
        // off, the second creates an empty file, which turns it on.
        std::optional<std::string> mContent; // none: no file
        bool mHasFile;
        bool mMode;
    };
    // Once the file exists, "0" is the one content listed here that keeps the mode off; "1", "x"
    // and an empty file all turn it on.
    const Case cases[] = {
        {std::nullopt, false, false}, {std::string("0"), true, false}, {std::string("1"), true, true},
        {std::string("x"), true, true},  {std::string(""), true, true},
    };
    for (const Case& c : cases)
    {
        // Must be built before the path is asked for, since the expected path lies beside this
        // folder's user folder.
        ComponentTests::ComponentFolder folder;
        const fs::path path = PresetManager::GetSoundDesignModeFilePath();
        EXPECT_EQ(path, folder.GetUserFolder().parent_path() / "sounddesignmode.txt");
        // An output stream does not create missing directories; without this the write would fail
        // silently and the cases with content would run without a file.
        fs::create_directories(path.parent_path());
        // The stream is a temporary, so it is flushed and closed at the end of the statement,
        // before the manager below can look at the file.
        if (c.mContent)
            std::ofstream(path, std::ios::binary) << *c.mContent;

        // A new manager for each case, made once the file is in place, so no mode is carried over
        // from the case before.
        PresetManager manager(nullptr, nullptr);
        EXPECT_EQ(manager.HasSoundDesignModeFile(), c.mHasFile) << c.mContent.value_or("(none)");
        EXPECT_EQ(manager.IsSoundDesignMode(), c.mMode) << c.mContent.value_or("(none)");
    }
}

TEST(PresetManagerAlone, SoundDesignModeWritesOneByte)
{
    ComponentTests::ComponentFolder folder;
    const fs::path path = PresetManager::GetSoundDesignModeFilePath();
    // Reads the whole file again on each call, in binary, so leftover bytes or line ends would
    // show up in the comparison.
    auto content = [&] {
        std::ifstream file(path, std::ios::binary);
        std::stringstream text;
        text << file.rdbuf();
        return text.str();
    };
    PresetManager manager(nullptr, nullptr);

    // No folder: the mode changes, no file appears, nothing fails.
    manager.SetSoundDesignMode(true);
    EXPECT_TRUE(manager.IsSoundDesignMode());
    EXPECT_FALSE(fs::exists(path));

    fs::create_directories(path.parent_path());
    // The old content is longer than the new one on purpose: a write that did not truncate would
    // leave "1\r\nold" instead of "1".
    std::ofstream(path, std::ios::binary) << "0\r\nold";
    // The mode is already on from the call above, so this also shows that setting an unchanged
    // mode still writes the file.
    manager.SetSoundDesignMode(true);
    EXPECT_EQ(content(), "1");
    manager.SetSoundDesignMode(false);
    EXPECT_EQ(content(), "0");
    // A second manager has just the file to go by, so this shows that the stored "0" is read back
    // as off.
    EXPECT_FALSE(PresetManager(nullptr, nullptr).IsSoundDesignMode());
}

TEST(PresetManagerAlone, ConversionsWaitForAPendingLoad)
{
    PresetManager manager(nullptr, nullptr);
    // The process id keeps test processes running at the same time from sharing one file.
    const fs::path file = fs::temp_directory_path() / ("pending-load-" + std::to_string(::getpid()));
    ASSERT_TRUE(PresetData::WritePresetFile(file.string(), MultiPreset({28})));
    LogCapture log("preset warning\n");
    // Returns 0 on success and leaves the preset pending. The file can be removed right after, as
    // the pending state checked below does not depend on it.
    ASSERT_EQ(manager.GetPresetLoader().InitPresetToLoad(0, file.string(), 28, false, false), 0);
    fs::remove(file);
    // A copy, not a reference, so it can prove that the refused conversions left the current
    // preset untouched.
    const PresetData before = manager.GetCurrentPreset();

    EXPECT_FALSE(manager.ConvertSingleOnSlot1ToMulti());
    EXPECT_FALSE(manager.ConvertMultiToSingleByRemovingSlot(1));
    EXPECT_TRUE(manager.GetPresetLoader().HasPendingPreset());
    EXPECT_EQ(manager.GetCurrentPreset(), before);
    // One warning for each refused conversion, in the order of the calls.
    EXPECT_EQ(log.mMessages, (std::vector<std::string>{"Cannot convert to multi during a preset load",
                                                        "Cannot come back to single during a preset load"}));

    // Dropping the pending preset is the one change before the same conversion succeeds, so the
    // pending load was what blocked it.
    manager.GetPresetLoader().Reset();
    EXPECT_TRUE(manager.ConvertSingleOnSlot1ToMulti());
}

// ---- On an initialised controller ----

namespace {

// Every value posted to the watched parameters, in the order they arrived.
class PostRecorder : public IParamListener
{
public:
    // Values are compared exactly, without tolerance. That works because the expected values are
    // the very floats that get posted, such as 0.0341f.
    struct Post
    {
        std::string mName;
        float mValue;
        bool operator==(const Post& inOther) const { return mName == inOther.mName && mValue == inOther.mValue; }
    };

    // The name is stored before registering, so a notification that arrived during registration
    // would already find it. Watching the same id again replaces its name.
    void Watch(BaseController& ioController, uint32_t inParamId, const std::string& inName)
    {
        mNames[inParamId] = inName;
        ioController.RegisterParamListener(inParamId, this);
    }
    void ParamChangedNotification(uint32_t inParamId, const ParamValue* inValue, uint32_t) override
    {
        mPosts.push_back({mNames[inParamId], FloatOf(inValue)});
    }
    // Hands over the posts and leaves the list empty, so each call returns what arrived since the
    // previous one. Tests also call it just to discard posts they do not want in the next
    // comparison.
    std::vector<Post> Take() { return std::exchange(mPosts, {}); }

private:
    std::map<uint32_t, std::string> mNames;
    std::vector<Post> mPosts;
};

// Lets a failed comparison print posts as name=value; without it the test framework would fall
// back to dumping raw bytes.
std::ostream& operator<<(std::ostream& os, const PostRecorder::Post& inPost)
{
    return os << inPost.mName << "=" << inPost.mValue;
}

// Added to the parameter file before the controller is initialised, because the fixture looks
// these names up afterwards and a missing one fails the lookup.
const char* const kExtraParams = R"(
		<param name="BuildNumber" processor_paramname="DONT_TRANSMIT_TO_ENGINE" defaultvalnorm="0" />
		<param name="PresetMode" processor_paramname="DONT_TRANSMIT_TO_ENGINE" defaultvalnorm="0" />
		<param name="MapFilterMode" processor_paramname="DONT_TRANSMIT_TO_ENGINE" defaultvalnorm="0" />
		<param name="VST3_CtrlAllNotesOff" processor_paramname="DONT_TRANSMIT_TO_ENGINE" defaultvalnorm="0" />)";

// Slots 1 and 2 play this product's first generation, described by the same file.
class PresetManagerOnController : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The order of the set-up matters: parameter file, controller, content for the slots, slot
        // parameters, and the recorder last, so that posts from the set-up itself are not
        // recorded.
        mFolder.WriteParamFileWithExtraParams(kExtraParams);
        ASSERT_EQ(mHost.Initialize(), Steinberg::kResultOk);
        mController = mHost.Controller();
        mManager = mController->GetPresetManager();

        const uint32_t instrument = InstrumentIds::kBrisquelIndex;
        const fs::path slotFile = mFolder.GetPath() / "slot" / "Brisquel.xml";
        // Copying does not create directories, so the target folder has to exist first.
        fs::create_directories(slotFile.parent_path());
        fs::copy_file(mFolder.GetParamFilePath(), slotFile, fs::copy_options::overwrite_existing);
        // Must load before the two LoadSlotParameters calls, which are given just the instrument
        // index and not the file. The loader itself is gone when the set-up ends, while the slots
        // stay in use.
        ContentLoader loader(instrument);
        ASSERT_EQ(loader.Load(slotFile.string(), ""), 0);
        ASSERT_EQ(mController->LoadSlotParameters(1, instrument), 0);
        ASSERT_EQ(mController->LoadSlotParameters(2, instrument), 0);

        // The slot number becomes part of the label, as in "PresetLoading/1", because the same
        // parameter name exists in all three slots.
        for (uint32_t slot = 0; slot < 3; ++slot)
            for (const char* name : {"PresetLoading", "PresetMode", "BuildNumber"})
                mRecorder.Watch(*mController, Reserved(name, slot), name + std::string("/") + std::to_string(slot));
        mRecorder.Watch(*mController, Reserved("EngineLoading", 0), "EngineLoading");
        mRecorder.Watch(*mController, Reserved("MapFilterMode", 0), "MapFilterMode");
        uint32_t id = 0;
        // This parameter is fetched by its reserved index instead of by name, and its id is used
        // as returned, without MakeParamId.
        ASSERT_TRUE(mController->GetReservedControlParamId(1, id, 0)); // "VST_PresetLoading"
        mRecorder.Watch(*mController, id, "VST_PresetLoading");
        for (uint32_t slot = 0; slot < 3; ++slot)
            mRecorder.Watch(*mController, Reserved("VST3_CtrlAllNotesOff", slot), "AllNotesOff/" + std::to_string(slot));
    }

    uint32_t Reserved(const std::string& inName, uint32_t inSlot)
    {
        // The name lookup gives an id local to the slot, which MakeParamId turns into the id the
        // controller uses. The check is an EXPECT because an ASSERT cannot be used in a function
        // that returns a value; after a failure the test goes on with local id 0, already marked
        // as failed.
        uint32_t localId = 0;
        EXPECT_TRUE(mController->GetDescProxy().FindParamIdByName(inSlot, inName, localId)) << inName << " " << inSlot;
        return MakeParamId(inSlot, localId);
    }
    // What the audio component does once the engines of a preload are loaded.
    void EnginesLoaded()
    {
        // Zero in EngineLoading is the signal that the engines are ready. The post it causes is
        // thrown away, so later comparisons hold just what the manager posted.
        const float none = 0.0f;
        mController->SetInternalValue(Reserved("EngineLoading", 0), sizeof none, &none, 3);
        mRecorder.Take();
    }

    // Declared before the host and therefore destroyed after it: the controller keeps a pointer to
    // the recorder as listener, which must not outlive the recorder.
    PostRecorder mRecorder;
    ControllerFolder mFolder;
    ControllerHost mHost;
    BaseController* mController = nullptr;
    PresetManager* mManager = nullptr;
};

using Post = PostRecorder::Post;

} // namespace

TEST_F(PresetManagerOnController, PreloadLoadAndSavePostInOrder)
{
    const PresetData multi = MultiPreset({16, 16});
    // The gate takes two calls: the first starts the preload and returns false, and the load may
    // proceed when a later call returns true. The loading flag is already on during the preload.
    EXPECT_FALSE(mManager->PreparePresetLoad(multi, 0));
    EXPECT_TRUE(mManager->IsPreloadInProgress());
    EXPECT_TRUE(mManager->IsPresetLoading());
    EXPECT_EQ(mRecorder.Take(), (std::vector<Post>{{"EngineLoading", 2.0f}}));

    EnginesLoaded();
    EXPECT_TRUE(mManager->PreparePresetLoad(multi, 0));
    // The mapped parameters' base values are those of the new preset.
    ParamMappingMgr& mapping = mController->GetParamMappingMgr();
    // Gives the mapping a base value first; otherwise the empty list checked after the load would
    // prove nothing.
    mapping.SetBaseValues({{0u, 0.5f}});
    mManager->Load(multi, 0);
    ParamMappingMgr::ParamValueList baseValues;
    EXPECT_TRUE(mapping.TryCopyBaseValues(baseValues));
    EXPECT_TRUE(baseValues.empty());
    // The recorder is not emptied between the load and the save, so the order of posts is checked
    // across both.
    mManager->SaveCurrentPresetAs(multi, 0, nullptr);
    // The loading marks and the build numbers, whatever else the load itself sets.
    std::vector<Post> marks;
    // Searching backwards from position 0 is a starts-with test, so "PresetLoading/" does not
    // match "VST_PresetLoading" and no post is added twice. EngineLoading is kept although none is
    // expected, so a stray one during the load would fail the test.
    for (const Post& post : mRecorder.Take())
        for (const char* prefix : {"EngineLoading", "VST_PresetLoading", "PresetLoading/", "BuildNumber/"})
            if (post.mName.rfind(prefix, 0) == 0)
                marks.push_back(post);
    // The build numbers of the preset must arrive between the two sets of loading marks, while the
    // load is still flagged. The new build number comes after the marks are cleared, and for slot
    // 0 alone.
    EXPECT_EQ(marks, (std::vector<Post>{{"VST_PresetLoading", 1.0f},
                                         {"PresetLoading/0", 1.0f},
                                         {"PresetLoading/1", 1.0f},
                                         {"PresetLoading/2", 1.0f},
                                         // the preset's own build numbers (none stored: the default)
                                         {"BuildNumber/0", 0.0f},
                                         {"BuildNumber/1", 0.0f},
                                         {"BuildNumber/2", 0.0f},
                                         {"VST_PresetLoading", 0.0f},
                                         {"PresetLoading/0", 0.0f},
                                         {"PresetLoading/1", 0.0f},
                                         {"PresetLoading/2", 0.0f},
                                         {"BuildNumber/0", 0.0341f}}));
    EXPECT_FALSE(mManager->IsPresetLoading());
}

TEST_F(PresetManagerOnController, LoadingMarksTheLoadedSlotsOnly)
{
    struct Case
    {
        int32_t mSlot;
        std::vector<Post> mStartPosts;
    };
    // Loading slot 0 marks all three slots, while loading slot 1 or 2 marks that slot and slot 0
    // and leaves the other one alone.
    const Case cases[] = {
        // Slot 0's all-notes-off reaches the instruments of slots 1 and 2, linked to it when they were loaded.
        {0, {{"AllNotesOff/0", 1.0f}, {"AllNotesOff/1", 1.0f}, {"AllNotesOff/2", 1.0f}, {"VST_PresetLoading", 1.0f},
             {"PresetLoading/0", 1.0f}, {"PresetLoading/1", 1.0f}, {"PresetLoading/2", 1.0f}}},
        {1, {{"AllNotesOff/1", 1.0f}, {"VST_PresetLoading", 1.0f}, {"PresetLoading/0", 1.0f}, {"PresetLoading/1", 1.0f}}},
        {2, {{"AllNotesOff/2", 1.0f}, {"VST_PresetLoading", 1.0f}, {"PresetLoading/0", 1.0f}, {"PresetLoading/2", 1.0f}}},
    };
    for (const Case& c : cases)
    {
        mManager->SetPresetLoading(true, c.mSlot);
        EXPECT_EQ(mRecorder.Take(), c.mStartPosts) << "slot " << c.mSlot;
        EXPECT_TRUE(mManager->IsPresetLoading());
        mManager->SetPresetLoading(false, c.mSlot);
        // The end is derived from the start: the same marks in the same order, now 0, without the
        // all-notes-off posts, which are sent when a load begins. For slot 1 that leaves
        // VST_PresetLoading, PresetLoading/0 and PresetLoading/1.
        std::vector<Post> endPosts;
        for (Post post : c.mStartPosts)
            if (post.mName.rfind("AllNotesOff", 0) != 0)
                endPosts.push_back({post.mName, 0.0f});
        EXPECT_EQ(mRecorder.Take(), endPosts) << "slot " << c.mSlot;
        EXPECT_FALSE(mManager->IsPresetLoading());
    }
}

TEST_F(PresetManagerOnController, PreloadWithTheSameInstrumentsEndsWhenTheEnginesAreLoaded)
{
    LogCapture log("audio_engine notice\n");
    const PresetData multi = MultiPreset({16, 16});
    EXPECT_FALSE(mManager->PreparePresetLoad(multi, 0));
    EXPECT_FALSE(mManager->PreparePresetLoad(multi, 0)); // the engines still load
    // Two calls but one post: asking again for the same instruments while the engines load does
    // not restart them.
    EXPECT_EQ(mRecorder.Take(), (std::vector<Post>{{"EngineLoading", 2.0f}}));

    EnginesLoaded();
    // The preset name differs but the instruments match, so the finished preload counts for this
    // preset too.
    EXPECT_TRUE(mManager->PreparePresetLoad(MultiPreset({16, 16}, "Other name"), 0));
    EXPECT_FALSE(mManager->IsPreloadInProgress());
    EXPECT_EQ(CountOf(log, "[Controller] Preload on preset "), 1);
    EXPECT_EQ(CountOf(log, "[Controller] Preload done."), 1);
    EXPECT_EQ(CountOf(log, "Another preload"), 0);
    // EnginesLoaded has already discarded its own post, so an empty list means that the accepted
    // call posted nothing.
    EXPECT_TRUE(mRecorder.Take().empty());

    // A single preset is never preloaded.
    PresetData single;
    single.mId.mInstrumentIndex = InstrumentIds::kBrisquel2Index;
    EXPECT_TRUE(mManager->PreparePresetLoad(single, 0));
}

TEST_F(PresetManagerOnController, PreloadOfOtherInstrumentsStartsAgain)
{
    LogCapture log("audio_engine notice\n");
    EXPECT_FALSE(mManager->PreparePresetLoad(MultiPreset({16, 16}), 0));
    EnginesLoaded();

    // Slot 0 compares every child; slot 2 only its own instrument.
    EXPECT_FALSE(mManager->PreparePresetLoad(MultiPreset({16}), 0));
    // One child still posts 2, so the value is not the number of children: a multi for slot 0
    // gives 2, and the load into slot 2 below gives 1.
    EXPECT_EQ(mRecorder.Take(), (std::vector<Post>{{"EngineLoading", 2.0f}}));
    EnginesLoaded();
    EXPECT_FALSE(mManager->PreparePresetLoad(MultiPreset({16, 28}), 2));
    EXPECT_EQ(mRecorder.Take(), (std::vector<Post>{{"EngineLoading", 1.0f}}));
    EXPECT_TRUE(mManager->IsPreloadInProgress());
    // Two, not three: the very first preload replaces nothing, while the change to {16} and the
    // one to {16, 28} in slot 2 each do.
    EXPECT_EQ(CountOf(log, "[Controller] Another preload has been asked."), 2);
    EXPECT_EQ(CountOf(log, "[Controller] set param EngineLoading to 1 on slot 2"), 1);

    // Another load while the first one's preload runs waits.
    mManager->ResetEngineLoading();
    // The reset clears the mark left by the preload, so the mark set here stands for a load
    // already running. That makes the next call wait instead of starting a preload.
    mManager->SetPresetLoading(true, 0);
    EXPECT_FALSE(mManager->PreparePresetLoad(MultiPreset({16, 16}), 0));
    EXPECT_EQ(CountOf(log, "[Controller] Preset loading in progress, waiting..."), 1);
}

TEST_F(PresetManagerOnController, AbandonedPreloadNeverBlocksLaterLoads)
{
    LogCapture log("audio_engine notice\n");
    EXPECT_FALSE(mManager->PreparePresetLoad(MultiPreset({16, 16}), 0));
    mManager->ResetEngineLoading();
    EXPECT_FALSE(mManager->IsPresetLoading());
    // The reset has to clear the parameter as well as the flag, otherwise the controller would
    // still show engines loading.
    EXPECT_EQ(mController->GetParamValue(Reserved("EngineLoading", 0)), 0.0f);
    mRecorder.Take();

    // False here means that a new preload has started, not that the call is waiting; the log count
    // and the new post below tell the two apart.
    EXPECT_FALSE(mManager->PreparePresetLoad(MultiPreset({16}), 0));
    EXPECT_EQ(CountOf(log, "Preset loading in progress"), 0);
    EXPECT_EQ(mRecorder.Take(), (std::vector<Post>{{"EngineLoading", 2.0f}}));

    // The delayed loader gives up: the engines and the loading mark are told.
    mManager->AbandonPresetLoad(0);
    EXPECT_FALSE(mManager->IsPresetLoading());
    EXPECT_FALSE(mManager->IsPreloadInProgress());
    // The engines are told first, then the loading marks of all three slots are cleared.
    EXPECT_EQ(mRecorder.Take(), (std::vector<Post>{{"EngineLoading", 0.0f},
                                                    {"VST_PresetLoading", 0.0f},
                                                    {"PresetLoading/0", 0.0f},
                                                    {"PresetLoading/1", 0.0f},
                                                    {"PresetLoading/2", 0.0f}}));
    // The same preset as before the abandon, yet it is refused again: an abandoned preload is not
    // remembered as finished, so the engines have to be loaded anew.
    EXPECT_FALSE(mManager->PreparePresetLoad(MultiPreset({16}), 0));
    EXPECT_EQ(CountOf(log, "Preset loading in progress"), 0);
}

TEST_F(PresetManagerOnController, PresetModeAndFilterValues)
{
    // Slot 0 of a multi preset whose slot 1 holds a multi and slot 2 a single.
    PresetData& current = mManager->GetCurrentPreset();
    // The reference points at the manager's own preset, so this assignment changes what
    // PublishPresetMode reads.
    current = MultiPreset({16, 16});
    current.mChildIds[0].mMode = 1;
    // Slot 0 takes the mode of the preset itself and slot n that of child n - 1. Slot 3 has no
    // child here and must post nothing, which is why three posts are expected from four calls.
    for (int32_t slot : {0, 1, 2, 3})
        mManager->PublishPresetMode(slot);
    EXPECT_EQ(mRecorder.Take(), (std::vector<Post>{{"PresetMode/0", 1.0f}, {"PresetMode/1", 1.0f},
                                                    {"PresetMode/2", 0.0f}}));

    // A single preset loaded into slot 0 of the multi layout is slot 1's.
    PresetData layered = MultiPreset({16});
    // The two modes differ on purpose: the expected 1 can come from the child alone, as the
    // preset's own mode is 0. No post for slot 0 is expected.
    layered.mId.mMode = 0;
    layered.mChildIds[0].mMode = 1;
    mManager->OnPresetLoaded(layered, 0);
    EXPECT_EQ(mRecorder.Take(), (std::vector<Post>{{"PresetMode/1", 1.0f}}));

    mManager->SetMapFilterMode(0.75f);
    EXPECT_EQ(mRecorder.Take(), (std::vector<Post>{{"MapFilterMode", 0.75f}}));

    // Ten items: item 2 is 2 / 9.
    uint32_t display = 0;
    ASSERT_TRUE(mController->GetReservedStateParamId(5, display, 0)); // "Hardware PadrailPro Filter Display"
    // The fraction is cut off, not rounded: 2.7 becomes item 2 and gives 2 / 9, about 0.222, where
    // rounding would give 3 / 9.
    mManager->SetHardwareFilterDisplay(2.7f);
    EXPECT_FLOAT_EQ(mController->GetParamValue(display), 2.0f / 9.0f);
}

TEST_F(PresetManagerOnController, GuiValuesLiveInTheSlotPreferences)
{
    float value = -1.0f;
    std::string text = "kept";
    EXPECT_FALSE(mManager->GetGuiValue("Zoom", value));
    EXPECT_FALSE(mManager->GetGuiString("Tab", text));
    EXPECT_EQ(value, -1.0f);
    EXPECT_EQ(text, "kept");

    mManager->SetGuiValue("Zoom", 1.5f);
    // The second write to the same name replaces the first, so the map below holds one entry with
    // 2.0.
    mManager->SetGuiValue("Zoom", 2.0f);
    mManager->SetGuiString("Tab", "Mixer");
    EXPECT_TRUE(mManager->GetGuiValue("Zoom", value));
    EXPECT_TRUE(mManager->GetGuiString("Tab", text));
    EXPECT_EQ(value, 2.0f);
    EXPECT_EQ(text, "Mixer");
    const Preferences& preferences = mController->GetSlot(0).mPreferences;
    // Comparing the whole map also shows that the failed reads at the start added no entries.
    // Numbers and strings are kept in separate maps.
    EXPECT_EQ(preferences.mGuiValues, (std::map<std::string, float>{{"Zoom", 2.0f}}));
    EXPECT_EQ(preferences.mGuiStrings, (std::map<std::string, std::string>{{"Tab", "Mixer"}}));
    EXPECT_FALSE(fs::exists(preferences.mFilePath)); // memory only
}

TEST_F(PresetManagerOnController, QuestionsAnsweredFromTheParameters)
{
    {
        // The inner scope ends the capture before the later questions, so the six messages belong
        // to this one call.
        LogCapture log("parameters error\n");
        EXPECT_FALSE(mManager->IsFxBusUsed());
        // Three buses with two selectors each. The fixture's file has none of them, so each is
        // reported and counts as unused, and the search goes on to the last one instead of
        // stopping at the first.
        ASSERT_EQ(log.mMessages.size(), 6u);
        EXPECT_EQ(log.mMessages.front(), "Unknown parameter FXBus1_FX1_SELECTOR");
        EXPECT_EQ(log.mMessages.back(), "Unknown parameter FXBus3_FX2_SELECTOR");
    }
    // A second layer counts as an effect bus in use.
    mManager->GetCurrentPreset().mChildIds = MultiPreset({16, 16}).mChildIds;
    EXPECT_TRUE(mManager->IsFxBusUsed());

    EXPECT_EQ(mManager->GetParamNameFromProcessorName("volume"), "Volume");
    EXPECT_EQ(mManager->GetParamNameFromProcessorName("no such"), "");
    // Compares addresses: the manager hands out the controller's own undo system, not a second
    // one.
    EXPECT_EQ(mManager->GetUndoSystem(), &mController->GetUndoSystem());
    EXPECT_FALSE(mManager->IsMidiLearnOn());
}
