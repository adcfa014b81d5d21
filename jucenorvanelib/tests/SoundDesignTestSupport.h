#pragma once

// The sound design tool over a copy of the test pack "Demo Checks" (written by
// scripts/make-sound-design-pack.sh) in a temporary presets folder with a real database.
#include "PresetManagerTestSupport.h"
#include "PresetTestSupport.h"
#include "SoundDesignManager/SoundDesignController.h"
#include "UITestSupport.h"

#include "Params/InstrumentIds.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <future>
#include <memory>
#include <random>
#include <string>
#include <thread>

namespace SoundDesignTests {

using namespace Norvane::JuceNorvaneLib;
using SoundDesignManager::SoundDesignController;
namespace fs = std::filesystem;

inline const std::string kPack = "Demo Checks";

class PackFixture
{
public:
    PackFixture()
    {
        uitest::EnsureJuceGui();
        mPresets = mFolder.Path() + "/presets";
        fs::create_directories(mPresets);
        fs::copy(fs::path(BRISQUEL_TEST_DATA_DIR) / "sound-design-pack", mPresets, fs::copy_options::recursive);
        mManager.SetPresetsFolder(mPresets);
        mManager.mSoundDesign = true;
        mBrowser = new PresetBrowserController(mPresets + "/db.db3", &mManager,
                                               {Norvane::WrapperLib::InstrumentIds::kProductFullName}, false, false,
                                               false);
        mManager.SetPresetBrowserController(mBrowser);
        mBrowser->WaitForUpdateTask();
        mBrowser->PopulateAllVariations();
        for (const auto& entry : fs::recursive_directory_iterator(mPresets))
        {
            PresetData preset;
            if (entry.is_regular_file() && PresetData::ReadPresetFile(entry.path().string(), preset, false, false))
                mBrowser->AddOrUpdatePreset(preset.mId, entry.path().string(), 1000, true);
        }
        mBrowser->UpdateSmartFilledControllers(true);
        mController = std::make_unique<SoundDesignController>(&mManager);
        SelectPack(kPack);
    }

    void SelectPack(const std::string& inPack) { mBrowser->GetPacksController().SetSelectedNames({inPack}, false); }

    std::string PresetPath(const std::string& inBank, const std::string& inPack, const std::string& inName) const
    {
        return mPresets + "/" + Norvane::WrapperLib::InstrumentIds::kProductFullName + "/" + inBank + "/" + inPack + "/" +
               inName;
    }

    // Waits (at most a minute, whatever the load) until the job has ended, then acknowledges it as
    // the status bar's timer does.
    static bool WaitForJob(SoundDesignController& ioController)
    {
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        while (ioController.GetTaskState() != SoundDesignController::kFinished)
        {
            if (std::chrono::steady_clock::now() > end)
                return false;
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        return ioController.AcknowledgeFinishedTask();
    }

    bool Validate()
    {
        return mController->StartValidation() && WaitForJob(*mController);
    }

    // Every exported preset carries a sample of inBytes random bytes, written into inFolder.
    void CarrySamples(const std::string& inFolder, size_t inBytes)
    {
        auto bytes = std::make_shared<std::string>(inBytes, '\0');
        std::mt19937 random(7);
        for (char& byte : *bytes)
            byte = static_cast<char>(random());
        mManager.mFilesToExport = [inFolder, bytes](PresetData& ioPreset, std::vector<FileToExport>& ioFiles) {
            const fs::path sample = fs::path(inFolder) / (ioPreset.mId.mName + ".wav");
            std::ofstream(sample, std::ios::binary) << *bytes;
            ioFiles.push_back({sample.wstring(), (fs::path("Samples") / sample.filename()).wstring(), L""});
        };
    }

    // Waits (at most two minutes) until the running job's status starts with the text; false when the
    // job ended first.
    static bool WaitForStatus(SoundDesignController& ioController, const std::string& inStart)
    {
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(120);
        while (ioController.GetStatus().first.rfind(inStart, 0) != 0)
        {
            if (ioController.GetTaskState() != SoundDesignController::kRunning ||
                std::chrono::steady_clock::now() > end)
                return false;
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        return ioController.GetTaskState() == SoundDesignController::kRunning;
    }

    PresetTests::TemporaryFolder mFolder;
    std::string mPresets;
    PresetManagerTests::TestManager mManager;
    PresetBrowserController* mBrowser = nullptr; // owned by the manager
    std::unique_ptr<SoundDesignController> mController;
};

} // namespace SoundDesignTests
