// The preset database at the controller's start: the factory presets in the presets folder are in
// the database once the start's background update has ended.
#include "ControllerTestTools.h"
#include "LogCapture.h"
#include "Preset/PresetData.h"
#include "Preset/PresetManager.h"
#include "PresetBrowser/PresetBrowserController.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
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

} // namespace

TEST(ControllerPresetDatabase, TheFactoryPresetsAreFoundAfterAFirstStart)
{
    ControllerFolder folder;
    std::string presetsFolder;
    ASSERT_NO_FATAL_FAILURE(StartOnceWithoutADatabase(folder, presetsFolder));
    // The factory content as the install leaves it, and no database yet.
    const std::vector<std::string> names = {"Concert Grand", "Soft Felt"};
    for (const std::string& name : names)
    {
        PresetData preset;
        preset.mId.mName = name;
        preset.mId.mPackName = "Factory";
        preset.mId.mInstrumentIndex = 28;
        preset.mId.mIsFactory = true;
        preset.mFloatMap["Gain"] = 0.5f;
        const fs::path path = fs::path(presetsFolder) / "Brisquel 2" / "Factory" / "Factory" / name;
        fs::create_directories(path.parent_path());
        ASSERT_TRUE(PresetData::WritePresetFile(path.string(), preset));
    }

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
    EXPECT_TRUE(HasMessage(log, "The preset database could not be opened, the presets are not browsable: "));
    EXPECT_GT(host.Controller()->getParameterCount(), 0);
}
