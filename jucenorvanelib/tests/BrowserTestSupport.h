#pragma once

#include "PresetBrowser/PresetBrowserController.h"
#include "PresetBrowser/ResultListHeader.h"
#include "PresetTestSupport.h"
#include "Resources.h"
#include "ScopedEnv.h"
#include "UITestSupport.h"

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <future>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace PresetTests {

// The removal of a renamed song's old file runs at once, on the calling thread, without pauses
// (counted when a counter is given).
inline void RunSongRemovalsInline(Norvane::JuceNorvaneLib::PlaylistController& ioPlaylists, int32_t* outPauses = nullptr)
{
    ioPlaylists.SetBackgroundRunner(
        [](std::function<void()> inTask) {
            inTask();
            std::promise<void> done;
            done.set_value();
            return done.get_future();
        },
        [outPauses](std::chrono::milliseconds) {
            if (outPauses)
                ++*outPauses;
        });
}

// The user folder of a GUI test: JUCE's GUI started, the program-data variable pointing at a fresh
// folder while it lives, and the resources searched afresh on both ends.
struct GuiUserFolder : TemporaryFolder
{
    GuiUserFolder()
    {
        uitest::EnsureJuceGui();
        mProgramData.emplace("NORVANE_PROGRAM_DATA", Path());
        Norvane::Resources::GetInstance()->ResetForModulePath("");
    }
    ~GuiUserFolder()
    {
        mProgramData.reset();
        Norvane::Resources::GetInstance()->ResetForModulePath("");
    }
    std::optional<ScopedEnv> mProgramData;
};

// The look a result list needs to lay out its rows: the default sans-serif font, 14 pixels, rows
// of 20 pixels.
inline Norvane::JuceNorvaneLib::ResultListAttributes PlainListAttributes()
{
    Norvane::JuceNorvaneLib::ResultListAttributes a;
    a.mFont = juce::Font::getDefaultSansSerifFontName().toStdString();
    a.mTitleFont = a.mFont;
    a.mTitleFontSize = 14.0f;
    a.mFontSize = 14.0f;
    a.mRowHeight = 20.0f;
    return a;
}

// A browser controller over a fresh database in the folder's "presets", with the instrument's
// variations written, and no preset manager.
inline std::unique_ptr<Norvane::JuceNorvaneLib::PresetBrowserController> MakeFolderBrowser(const std::string& inFolder)
{
    std::filesystem::create_directories(inFolder + "/presets");
    auto browser = std::make_unique<Norvane::JuceNorvaneLib::PresetBrowserController>(
        inFolder + "/presets/db.db3", nullptr, std::vector<std::string>{"Brisquel 2"}, false, false, false);
    browser->PopulateAllVariations();
    return browser;
}

} // namespace PresetTests
