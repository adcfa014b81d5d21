// The preset database at the controller's start: the factory presets in the presets folder are in
// the database once the start's background update has ended.
#include "ComponentTestTools.h"
#include "ControllerTestTools.h"
#include "LogCapture.h"
#include "PlaylistEntries.h"
#include "Preset/PresetUndoableChange.h"
#include "Preset/PresetData.h"
#include "VST3/PluginPresetManager/PresetManager.h"
#include "PresetBrowser/PresetBrowserController.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <future>
#include <string>
#include <thread>
#include <vector>

namespace fs = std::filesystem;
using namespace ControllerTests;
using namespace Norvane::JuceNorvaneLib;
using Steinberg::kResultOk;

namespace {

// A controller with a GUI description started and stopped once (which installs the factory
// content), then its database files removed: outPresetsFolder is its presets folder.
void StartOnceWithoutADatabase(ControllerFolder& ioFolder, std::string& outPresetsFolder)
{
    ioFolder.WriteParamFile();
    ioFolder.WriteFile(ControllerFolder::ModuleBaseName() + "_gui.xml", "<rootnode/>");
    {
        ControllerHost host;
        ASSERT_EQ(host.Initialize(), kResultOk);
        outPresetsFolder = host.Controller()->GetPresetManager()->GetPresetsFolder();
    }
    for (const char* suffix : {"", "-wal", "-shm"})
        fs::remove(outPresetsFolder + "/db.db3" + suffix);
}

// A factory preset as the install leaves it in the presets folder.
bool WriteFactoryPreset(const std::string& inPresetsFolder, const std::string& inName)
{
    PresetData preset;
    preset.mId.mName = inName;
    preset.mId.mPackName = "Factory";
    preset.mId.mInstrumentIndex = 28;
    preset.mId.mIsFactory = true;
    preset.mFloatMap["Gain"] = 0.5f;
    const fs::path path = fs::path(inPresetsFolder) / "Brisquel 2" / "Factory" / "Factory" / inName;
    fs::create_directories(path.parent_path());
    return PresetData::WritePresetFile(path.string(), preset);
}

} // namespace

TEST(ControllerPresetDatabase, TheFactoryPresetsAreFoundAfterAFirstStart)
{
    ControllerFolder folder;
    std::string presetsFolder;
    ASSERT_NO_FATAL_FAILURE(StartOnceWithoutADatabase(folder, presetsFolder));
    // The factory content as the install leaves it, and no database yet.
    const std::vector<std::string> names = {"Concert Grand", "Soft Felt"};
    for (const std::string& name : names)
        ASSERT_TRUE(WriteFactoryPreset(presetsFolder, name));

    ControllerHost host;
    ASSERT_EQ(host.Initialize(), kResultOk);
    PresetBrowserController& browser = host.Controller()->GetPresetManager()->GetPresetBrowserController();
    browser.WaitForUpdateTask();
    std::vector<std::string> found;
    browser.GetDatabase().execute("SELECT pi.name FROM Preset_Id pi INNER JOIN Packs p ON p.key_id = pi.pack "
                                  "WHERE p.factory = 1 AND pi.instrument_key = 28 ORDER BY pi.name",
                                  &AppendRowTexts, &found);
    EXPECT_EQ(found, names);
}

// A database file that cannot be opened leaves the plug-in without a browser, not without sound.
TEST(ControllerPresetDatabase, ADatabaseThatCannotBeOpenedDoesNotStopTheStart)
{
    ControllerFolder folder;
    std::string presetsFolder;
    ASSERT_NO_FATAL_FAILURE(StartOnceWithoutADatabase(folder, presetsFolder));
    fs::create_directories(presetsFolder + "/db.db3/inside");

    LogCapture log("init error\n");
    ControllerHost host;
    ASSERT_EQ(host.Initialize(), kResultOk);
    EXPECT_FALSE(host.Controller()->GetPresetManager()->HasPresetBrowserController());
    EXPECT_TRUE(HasMessage(log, "The preset database could not be opened, the presets are not browsable: "));
    EXPECT_GT(host.Controller()->getParameterCount(), 0);
}

// Another connection, on a thread of its own, holds the database's write lock: the controller still
// starts at once (the file's set-up, the update's claim and the update wait on the background task),
// and the update takes in the presets once the lock is free.
TEST(ControllerPresetDatabase, AControllerStartsWhileAnotherConnectionHoldsTheWriteLock)
{
    ControllerFolder folder;
    std::string presetsFolder;
    ASSERT_NO_FATAL_FAILURE(StartOnceWithoutADatabase(folder, presetsFolder));
    {
        ControllerHost host;
        ASSERT_EQ(host.Initialize(), kResultOk);
        host.Controller()->GetPresetManager()->GetPresetBrowserController().WaitForUpdateTask();
    }

    std::promise<void> locked;
    std::promise<void> release;
    std::shared_future<void> released = release.get_future().share();
    std::thread holder([&] {
        Database other(presetsFolder + "/db.db3");
        const int32_t begin = other.execute("BEGIN EXCLUSIVE");
        locked.set_value();
        released.wait();
        if (begin == 0)
            other.execute("COMMIT");
        EXPECT_EQ(begin, 0);
    });
    locked.get_future().wait();

    EXPECT_TRUE(WriteFactoryPreset(presetsFolder, "Late Arrival"));

    ControllerHost host;
    const auto start = std::chrono::steady_clock::now();
    const Steinberg::tresult started = host.Initialize();
    const auto elapsed = std::chrono::steady_clock::now() - start;
    release.set_value();
    holder.join();
    ASSERT_EQ(started, kResultOk);
    EXPECT_LT(elapsed, std::chrono::seconds(1))
        << std::chrono::duration_cast<std::chrono::milliseconds>(elapsed).count() << " ms";

    PresetBrowserController& browser = host.Controller()->GetPresetManager()->GetPresetBrowserController();
    browser.WaitForUpdateTask();
    std::vector<std::string> found;
    browser.GetDatabase().execute("SELECT name FROM Preset_Id WHERE name = 'Late Arrival'", &AppendRowTexts, &found);
    EXPECT_EQ(found, std::vector<std::string>{"Late Arrival"});
}

namespace {

// The mean square of both channels over a few blocks of a held note.
double RenderNoteEnergy(ComponentTests::Component& ioComponent, ComponentTests::HostBlock& ioBlock)
{
    double energy = 0.0;
    for (int b = 0; b < 8; ++b)
    {
        if (b == 0)
            ioBlock.AddNoteOn(0, 60, 0.8f);
        EXPECT_EQ(ioComponent.Process(ioBlock), kResultOk);
        for (int32_t s = 0; s < ioBlock.mSamples; ++s)
            energy += ioBlock.mLeft[static_cast<size_t>(s)] * ioBlock.mLeft[static_cast<size_t>(s)] +
                      ioBlock.mRight[static_cast<size_t>(s)] * ioBlock.mRight[static_cast<size_t>(s)];
        ioBlock.Clear();
    }
    ioBlock.AddNoteOff(0, 60);
    for (int b = 0; b < 40; ++b) // the release ends before the next note
    {
        EXPECT_EQ(ioComponent.Process(ioBlock), kResultOk);
        ioBlock.Clear();
    }
    return energy;
}

} // namespace

// A preset found by a search of the browser and selected there is loaded: the host hears of the
// new values and hands them to the audio component, whose sound follows.
TEST(ControllerPresetDatabase, APresetChosenByASearchChangesTheHostsValuesAndTheSound)
{
    ControllerFolder folder;
    std::string presetsFolder;
    ASSERT_NO_FATAL_FAILURE(StartOnceWithoutADatabase(folder, presetsFolder));

    ControllerHost host;
    ASSERT_EQ(host.Initialize(), kResultOk);
    BaseController& controller = *host.Controller();
    PresetManager& manager = *controller.GetPresetManager();
    uint32_t volume = 0;
    ASSERT_TRUE(controller.GetDescProxy().FindParamIdByName(0, "Volume", volume));

    // Two user presets: every parameter at its current value, one of them much quieter.
    PresetData preset = manager.GetCurrentPreset();
    for (uint32_t id = 0; id < controller.GetDescProxy().GetNbVstParams(0); ++id)
        preset.mFloatMap[controller.GetDescProxy().GetDescriptorFromParamId(id).mName] =
            controller.GetVstParameterValue(id);
    const float loudVolume = controller.GetVstParameterValue(volume);
    ASSERT_GT(loudVolume, 0.3f);
    PresetBrowserController& browser = manager.GetPresetBrowserController();
    browser.WaitForUpdateTask();
    preset.mId.mPackName = "Rock'n Roll";
    preset.mId.mInstrumentIndex = 28;
    preset.mId.mIsFactory = false;
    preset.mId.mSoundDesigner = "Norvane";
    for (const auto& [name, value] : std::vector<std::pair<std::string, float>>{{"Loud Keys", loudVolume},
                                                                                 {"Whisper Keys", 0.05f}})
    {
        preset.mId.mName = name;
        preset.mFloatMap["Volume"] = value;
        const fs::path path = fs::path(presetsFolder) / "Brisquel 2" / "User" / "Rock'n Roll" / name;
        fs::create_directories(path.parent_path());
        ASSERT_TRUE(PresetData::WritePresetFile(path.string(), preset));
        // As the save of a preset enters it.
        browser.AddOrUpdatePreset(preset.mId, NormalizePresetPath(path.string()), 0, true);
    }
    browser.UpdateSmartFilledControllers(false);

    // The audio component as the host runs it, before the load.
    ComponentTests::Component component;
    ASSERT_EQ(component.Initialize(), kResultOk);
    ASSERT_EQ(component.SetUp(), kResultOk);
    ComponentTests::HostBlock block;
    const double before = RenderNoteEnergy(component, block);
    ASSERT_GT(before, 0.0);

    // Search, with the bank filter on, then select the one row found.
    browser.GetPacksController().SetSelectedNames({"Rock'n Roll"}, false);
    browser.SetSearchText("whisper");
    browser.filterResultList(true, false);
    ASSERT_EQ(browser.CountInstrumentPresets(), 2u);
    ASSERT_EQ(browser.GetResultRows().size(), 1u);
    // A playlist's song is current: the row chosen replaces it, in the undo history too (a redo of
    // the choice makes no song current again).
    Norvane::TestSupport::FillPlaylistEntries(browser.GetPlaylistController(), {{"Gig", {"Gig/Opening"}}});
    browser.GetPlaylistController().SetCurrentIndex(1, false, true);
    host.Handler().Clear();
    ASSERT_TRUE(browser.SelectRow(0));
    host.Pump();
    EXPECT_EQ(browser.GetPlaylistController().GetCurrentIndex(), -1);
    const Norvane::JuceNorvaneLib::UndoSystem& history = controller.GetUndoSystem();
    ASSERT_GT(history.GetNbTransactions(), 0);
    const Norvane::JuceNorvaneLib::PresetUndoableChange* choice = nullptr;
    for (const auto& change : history.GetTransaction(history.GetNbTransactions() - 1).mChanges)
        if (const auto* preset = dynamic_cast<const Norvane::JuceNorvaneLib::PresetUndoableChange*>(change.get()))
            choice = preset;
    ASSERT_NE(choice, nullptr);
    EXPECT_EQ(choice->mPlaylistEntryBefore, "Gig/Opening");
    EXPECT_EQ(choice->mPlaylistEntryAfter, "");

    EXPECT_EQ(manager.GetCurrentPreset().mId.mName, "Whisper Keys");
    EXPECT_NEAR(controller.GetVstParameterValue(volume), 0.05f, 1e-6f);
    const auto performed = EditsOfKind(host.Handler(), Norvane::TestHost::ComponentHandler::Kind::PerformEdit);
    bool volumeSent = false;
    for (const auto& edit : performed)
    {
        block.AddPoint(edit.mId, 0, edit.mValue);
        volumeSent = volumeSent || edit.mId == volume;
    }
    EXPECT_TRUE(volumeSent);
    const double after = RenderNoteEnergy(component, block);
    EXPECT_LT(after, before * 0.5) << "before " << before << ", after " << after;
}
