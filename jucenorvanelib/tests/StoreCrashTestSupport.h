#pragma once

// What the playlist and concert store tests that kill a change at each of its steps share: a store
// folder the product's user folder points at, a snapshot of it to start each run from, and the
// browser an instance of the product opens on it.
#include "BrowserTestSupport.h"
#include "PresetTestSupport.h"
#include "ScopedEnv.h"
#include "UITestSupport.h"

#include "PresetBrowser/PlaylistController.h"
#include "PresetBrowser/PresetBrowserController.h"
#include "Resources.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <optional>

namespace storecrash {

class StoreFixture : public ::testing::Test
{
protected:
    ~StoreFixture() override = default;

    void SetUp() override
    {
        uitest::EnsureJuceGui();
        mProgramData.emplace("NORVANE_PROGRAM_DATA", Store().string());
        std::filesystem::create_directories(Store());
        Norvane::Resources::GetInstance()->ResetForModulePath(Store().string() + "/module/Brisquel 2.so");
        Norvane::JuceNorvaneLib::PlaylistController::InitPlaylistFilePath();
        Start();
    }
    void TearDown() override
    {
        Norvane::JuceNorvaneLib::PlaylistController::sStoreStepHook = nullptr;
        mBrowser.reset();
        mProgramData.reset();
        Norvane::Resources::GetInstance()->ResetForModulePath("");
    }

    // An instance starts on the user folder as the product's does.
    virtual void Start() = 0;

    std::filesystem::path Store() const { return std::filesystem::path(mFolder.Path()) / "store"; }
    std::filesystem::path Snapshot() const { return std::filesystem::path(mFolder.Path()) / "snapshot"; }

    // The store as it is made the start of every run (the instance closed first).
    void TakeSnapshot()
    {
        namespace fs = std::filesystem;
        mBrowser.reset();
        fs::remove_all(Snapshot());
        fs::copy(Store(), Snapshot(), fs::copy_options::recursive | fs::copy_options::copy_symlinks);
    }
    void RestoreSnapshot()
    {
        namespace fs = std::filesystem;
        fs::remove_all(Store());
        fs::copy(Snapshot(), Store(), fs::copy_options::recursive | fs::copy_options::copy_symlinks);
    }

    PresetTests::TemporaryFolder mFolder;
    std::optional<ScopedEnv> mProgramData;
    std::unique_ptr<Norvane::JuceNorvaneLib::PresetBrowserController> mBrowser;
};

} // namespace storecrash
