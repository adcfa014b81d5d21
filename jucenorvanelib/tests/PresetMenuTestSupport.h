#pragma once

// A preset manager whose browser controller runs over a real database in a temporary folder, a
// launcher that keeps a menu instead of showing it, and a text picture of a menu.
#include "Preset/PresetPopupMenu.h"
#include "PresetBrowser/PresetBrowserController.h"

#include "PresetManagerTestSupport.h"
#include "PresetTestSupport.h"

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace PresetMenuTests {

using namespace Norvane::JuceNorvaneLib;

// A manager with a browser over the folder's own database; presets are written as rows only.
struct PresetsFixture
{
    PresetsFixture()
    {
        std::filesystem::create_directories(mFolder.Path() + "/presets");
        mController = new PresetBrowserController(mFolder.Path() + "/presets/db.db3", &mManager,
                                                  std::vector<std::string>{"Brisquel 2"}, false, false, false);
        mController->PopulateAllVariations();
        mManager.SetPresetBrowserController(mController);
    }
    ~PresetsFixture() { mManager.SetPresetBrowserController(nullptr); }

    PresetDataId Add(const std::string& inBank, const std::string& inName, const std::string& inType,
                     bool inFactory, int32_t inInstrument = 28, int32_t inMode = 0)
    {
        PresetDataId id(inBank, inName, inType, "Designer");
        id.mIsFactory = inFactory;
        id.mInstrumentIndex = inInstrument;
        id.mMode = inMode;
        mController->AddOrUpdatePreset(id, Path(id), 1000, true);
        return id;
    }
    std::string Path(const PresetDataId& inId) const
    {
        return mFolder.Path() + "/presets/" + (inId.mIsFactory ? "F/" : "U/") + inId.mPackName + "/" + inId.mName;
    }
    // The current preset's instrument sets the menu's instrument filter.
    void SetCurrentInstrument(int32_t inInstrument)
    {
        PresetData current;
        current.mId.mInstrumentIndex = inInstrument;
        mManager.SetCurrent(current);
    }

    PresetTests::TemporaryFolder mFolder;
    PresetManagerTests::TestManager mManager;
    PresetBrowserController* mController; // owned by the manager
};

// Keeps the last menu it was asked to show and its callback; Choose hands an id to the callback.
struct KeptMenu
{
    PopupMenuLauncher Launcher()
    {
        return [this](const juce::PopupMenu& inMenu, const juce::PopupMenu::Options& inOptions,
                      std::function<void(int)> inOnResult) {
            mMenu = inMenu;
            mTarget = inOptions.getTargetComponent();
            mMinimumWidth = inOptions.getMinimumWidth();
            mOnResult = std::move(inOnResult);
            ++mShown;
        };
    }
    void Choose(int inId)
    {
        ASSERT_TRUE(mOnResult);
        auto onResult = std::move(mOnResult);
        mOnResult = nullptr;
        onResult(inId);
    }

    juce::PopupMenu mMenu;
    juce::Component* mTarget = nullptr;
    int mMinimumWidth = 0;
    std::function<void(int)> mOnResult;
    int mShown = 0;
};

// One line per item: the submenu path joined with "/", then "#id" for an item, "*" when ticked,
// "-" when disabled; separators read "---".
inline void Describe(const juce::PopupMenu& inMenu, const std::string& inPath, std::vector<std::string>& outLines)
{
    for (juce::PopupMenu::MenuItemIterator it(inMenu); it.next();)
    {
        const juce::PopupMenu::Item& item = it.getItem();
        if (item.isSeparator)
        {
            outLines.push_back(inPath + "---");
            continue;
        }
        std::string line = inPath + item.text.toStdString();
        if (item.subMenu == nullptr)
            line += "#" + std::to_string(item.itemID);
        if (item.isTicked)
            line += "*";
        if (!item.isEnabled)
            line += "-";
        outLines.push_back(line);
        if (item.subMenu != nullptr)
            Describe(*item.subMenu, inPath + item.text.toStdString() + "/", outLines);
    }
}

inline std::vector<std::string> Describe(const juce::PopupMenu& inMenu)
{
    std::vector<std::string> lines;
    Describe(inMenu, "", lines);
    return lines;
}

// The lines of the top level only.
inline std::vector<std::string> TopLevel(const juce::PopupMenu& inMenu)
{
    std::vector<std::string> lines;
    for (const std::string& line : Describe(inMenu))
        if (line.find('/') == std::string::npos)
            lines.push_back(line);
    return lines;
}

} // namespace PresetMenuTests
