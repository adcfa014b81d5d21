// The sound design tool's validation job on its worker while the message thread keeps filtering
// the preset browser and reading the status line and the findings: no shared state without a lock.
#include "Preset/IPresetManager.h"
#include "PresetBrowser/PresetBrowserController.h"
#include "SoundDesignManager/SoundDesignController.h"

#include "Params/InstrumentIds.h"

#include <gtest/gtest.h>

#include <juce_events/juce_events.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <thread>

using namespace Norvane::JuceNorvaneLib;
using SoundDesignManager::SoundDesignController;
namespace fs = std::filesystem;
namespace InstrumentIds = Norvane::WrapperLib::InstrumentIds;

namespace {

// Temporary folder that is removed, with all it holds, when it goes out of scope. The test
// declares it before the manager and the controller, so it is destroyed after them and their files
// stay in place until then.
class Folder
{
public:
    Folder()
    {
        std::string pattern = (fs::temp_directory_path() / "sdrace-XXXXXX").string();
        // mkdtemp writes the final name over the X characters in place, which is why it gets the
        // string's own buffer. ADD_FAILURE records the failure without leaving, as a constructor
        // cannot use the ASSERT macros.
        if (::mkdtemp(pattern.data()) == nullptr)
            ADD_FAILURE() << "mkdtemp failed";
        mPath = pattern;
    }
    ~Folder()
    {
        // The error_code overload reports a failed removal here instead of throwing out of the
        // destructor.
        std::error_code error;
        fs::remove_all(mPath, error);
    }
    std::string mPath;
};

class Manager : public IPresetManager
{
public:
    bool IsSoundDesignMode() override { return true; }
};

} // namespace

TEST(SoundDesignRace, ValidationWhileTheMessageThreadFiltersTheBrowser)
{
    juce::ScopedJuceInitialiser_GUI gui;
    Folder folder;
    const std::string presets = folder.mPath + "/presets";
    fs::create_directories(presets);
    Manager manager;
    manager.SetPresetsFolder(presets);
    auto* browser = new PresetBrowserController(presets + "/db.db3", &manager, {InstrumentIds::kProductFullName}, false,
                                                false, false);
    manager.SetPresetBrowserController(browser);
    browser->WaitForUpdateTask();
    browser->PopulateAllVariations();
    for (int i = 0; i < 60; ++i)
    {
        PresetData preset;
        preset.mId.mName = "Preset " + std::to_string(100 + i);
        preset.mId.mPackName = "Race Pack";
        preset.mId.mSoundDesigner = "Norvane";
        preset.mId.mInstrumentIndex = static_cast<int32_t>(InstrumentIds::GetCurrentInstrumentIndex());
        preset.mId.mType = "Keys";
        // Odd values of i get the short comment, so 30 of the 60 presets have it; the 30 findings
        // expected after each run match that half.
        preset.mId.mComment = i % 2 ? "short" : "A comment long enough to pass.";
        preset.mId.mIsFactory = true;
        const std::string path = presets + "/" + InstrumentIds::kProductFullName + "/Factory/Race Pack/" + preset.mId.mName;
        // A failed write ends the test at once, since the counts checked below need all 60 files.
        ASSERT_TRUE(PresetData::WritePresetFile(path, preset));
        browser->AddOrUpdatePreset(preset.mId, path, 1000, true);
    }
    browser->UpdateSmartFilledControllers(true);
    browser->GetPacksController().SetSelectedNames({"Race Pack"}, false);

    SoundDesignController controller(&manager);
    ASSERT_EQ(controller.GetPackPresets().size(), 60u);
    for (int run = 0; run < 3; ++run)
    {
        ASSERT_TRUE(controller.StartValidation());
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(120);
        // The message thread's work goes on for as long as the worker runs, and the deadline ends
        // the loop if the job never finishes.
        while (controller.GetTaskState() != SoundDesignController::kFinished && std::chrono::steady_clock::now() < end)
        {
            // The values read in this loop are dropped on purpose: only the access at the same
            // time as the worker matters.
            browser->filterResultList(true, true);
            (void)controller.GetStatus();
            (void)controller.GetProgress();
            (void)controller.GetWarnings();
        }
        // Each run acknowledges its finished task before the next pass starts a new validation.
        ASSERT_TRUE(controller.AcknowledgeFinishedTask());
        EXPECT_EQ(controller.GetWarnings().mResults[12].size(), 30u) << controller.GetStatus().first;
    }
}
