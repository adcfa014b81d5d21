#pragma once

#include "PresetBrowser/PresetBrowserController.h"

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace PresetTests {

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
