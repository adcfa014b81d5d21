// The preset menu by banks and by types over a real preset database: which presets each mode
// lists, ticks, picks delivered through the asynchronous menu, and the entries dropped when the
// list of presets changes.
#include "Preset/PresetPopupMenu.h"

#include "PresetMenuTestSupport.h"
#include "UITestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>

using namespace Norvane::JuceNorvaneLib;
using namespace PresetMenuTests;

namespace {

// Instrument 28: factory banks "Factory", "Multis" (one multi preset) and "Vintage", and a user bank
// also named "Vintage".
struct MenuFixture : PresetsFixture
{
    MenuFixture()
    {
        uitest::EnsureJuceGui();
        Add("Factory", "Grand", "Keys", true);
        Add("Factory", "Bright", "Pad", true);
        mWarm = Add("Vintage", "Warm", "Keys", true);
        Add("Vintage", "Mine", "Keys", false);
        Add("Multis", "Combo", "Keys", true, 28, 1);
        SetCurrentInstrument(28);
    }
    PresetDataId mWarm;
};

// The id of the item at that path of the menu; 0 when there is none.
int IdOf(const juce::PopupMenu& inMenu, const std::string& inPath)
{
    for (const std::string& line : Describe(inMenu))
        if (line.rfind(inPath + "#", 0) == 0)
            return std::stoi(line.substr(inPath.size() + 1));
    return 0;
}

bool Has(const std::vector<std::string>& inLines, const std::string& inLine)
{
    return std::find(inLines.begin(), inLines.end(), inLine) != inLines.end();
}

} // namespace

// By banks, for each mode: a multi preset is listed in "multi" and "all"; in "single" it needs the
// show-children flag and child slots, else it and a bank holding only it are left out.
TEST(PresetPopupMenu, BanksMenuByMode)
{
    struct Case
    {
        int32_t mMode;
        bool mShowChildren;
        std::vector<std::string> mTop;
        std::string mComboLine; // how "Combo" reads under ALL PACKS / ALL TYPES; empty: absent
    };
    const std::vector<Case> cases = {
        {2, true, {"ALL PACKS", "---", "Factory", "Multis", "Vintage", "---", "Vintage"}, "Combo#2"},
        {1, false, {"ALL PACKS", "---", "Factory", "Multis", "Vintage", "---", "Vintage"}, "Combo#2"},
        {0, false, {"ALL PACKS", "---", "Factory", "Vintage", "---", "Vintage"}, ""},
        // Instrument 28 has no child slots: an empty, disabled child submenu keeps its bank out.
        {0, true, {"ALL PACKS", "---", "Factory", "Vintage", "---", "Vintage"}, "Combo-"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE("mode " + std::to_string(c.mMode) + (c.mShowChildren ? " children" : ""));
        MenuFixture f;
        PresetPopupMenu menu(&f.mManager, c.mMode, c.mShowChildren);
        EXPECT_EQ(menu.ShowPopupMenu(PresetPopupMenu::kByBanks, false), -1);
        EXPECT_EQ(TopLevel(menu.GetMenu()), c.mTop);
        const std::vector<std::string> lines = Describe(menu.GetMenu());
        std::string combo;
        for (const std::string& line : lines)
            if (line.rfind("ALL PACKS/ALL TYPES/Combo", 0) == 0)
                combo = line.substr(std::string("ALL PACKS/ALL TYPES/").size());
        EXPECT_EQ(combo, c.mComboLine);
        // Every item id has its entry, and the entry is the preset the item names.
        for (const std::string& line : lines)
        {
            const size_t hash = line.find('#');
            if (hash == std::string::npos)
                continue;
            const int id = std::stoi(line.substr(hash + 1));
            ASSERT_LE(static_cast<size_t>(id), menu.GetEntries().size()) << line;
            const std::string name = line.substr(line.rfind('/') + 1, hash - line.rfind('/') - 1);
            EXPECT_EQ(menu.GetEntries()[static_cast<size_t>(id - 1)].mId.mName, name) << line;
        }
    }
}

// By types: the browser's current results first ("FILTER", entries of slot -1), all types, then one
// submenu per type; a pick from "FILTER" keeps slot -1.
TEST(PresetPopupMenu, TypesMenuWithTheFilterResults)
{
    MenuFixture f;
    PresetPopupMenu menu(&f.mManager, 2, true);
    EXPECT_EQ(menu.ShowPopupMenu(PresetPopupMenu::kByTypes, false), -1);
    EXPECT_EQ(TopLevel(menu.GetMenu()), (std::vector<std::string>{"ALL TYPES", "---", "Keys", "Pad"}));

    f.mController->UpdateSmartFilledControllers(false);
    f.mController->SetSort(1, false, 2, false);
    f.mController->filterResultList(true, false);
    ASSERT_FALSE(f.mController->GetResultRows().empty());
    KeptMenu kept;
    menu.SetLauncher(kept.Launcher());
    EXPECT_EQ(menu.ShowPopupMenu(PresetPopupMenu::kByTypes, true), 0);
    EXPECT_EQ(TopLevel(kept.mMenu), (std::vector<std::string>{"FILTER", "ALL TYPES", "---", "Keys", "Pad"}));
    const std::vector<std::string> lines = Describe(kept.mMenu);
    EXPECT_TRUE(Has(lines, "Keys/Grand#" + std::to_string(IdOf(kept.mMenu, "Keys/Grand"))));
    const int firstRow = IdOf(kept.mMenu, "FILTER/" + f.mController->GetResultRows().front().mId.mName);
    ASSERT_GT(firstRow, 0);
    kept.Choose(firstRow);
    EXPECT_EQ(menu.GetSelectedSlot(), -1);
    EXPECT_EQ(menu.GetSelectedPreset().mName, f.mController->GetResultRows().front().mId.mName);

    EXPECT_EQ(menu.ShowPopupMenu(7, false), -1); // any other kind: an empty menu
    EXPECT_TRUE(Describe(menu.GetMenu()).empty());
    EXPECT_TRUE(menu.GetEntries().empty());
}

// A pick through the asynchronous menu: the owner's callback gets the id, the preset and slot are
// remembered and logged, and the next build ticks the factory bank (not the user bank of the same
// name), the type and the preset.
TEST(PresetPopupMenu, PickRemembersAndTicks)
{
    MenuFixture f;
    PresetTests::LogLines log("gui notice\n");
    PresetPopupMenu menu(&f.mManager, 2, true);
    KeptMenu kept;
    menu.SetLauncher(kept.Launcher());
    std::vector<int32_t> results;
    menu.ShowPopupMenu(PresetPopupMenu::kByBanks, true, [&](int32_t inResult) { results.push_back(inResult); });
    EXPECT_EQ(kept.mTarget, nullptr);
    const int warm = IdOf(kept.mMenu, "Vintage/Keys/Warm");
    ASSERT_GT(warm, 0);
    kept.Choose(warm);
    EXPECT_EQ(results, std::vector<int32_t>{warm});
    EXPECT_EQ(menu.GetSelectedPreset().mName, "Warm");
    EXPECT_TRUE(menu.GetSelectedPreset().mIsFactory);
    EXPECT_EQ(menu.GetSelectedSlot(), 0);
    EXPECT_TRUE(Has(log.Messages("notice"), "presetselected on popupmenu : Name [ Warm ] - Pack [ Vintage ] - Idx [ 0 ]"));

    menu.ShowPopupMenu(PresetPopupMenu::kByBanks, false);
    EXPECT_EQ(TopLevel(menu.GetMenu()),
              (std::vector<std::string>{"ALL PACKS", "---", "Factory", "Multis", "Vintage*", "---", "Vintage"}));
    const std::vector<std::string> lines = Describe(menu.GetMenu());
    EXPECT_TRUE(Has(lines, "Vintage/Keys*"));
    EXPECT_TRUE(Has(lines, "Vintage/Keys/Warm#" + std::to_string(IdOf(menu.GetMenu(), "Vintage/Keys/Warm")) + "*"));
    EXPECT_TRUE(Has(lines, "Factory/Keys*")); // the type is ticked wherever it is listed
    EXPECT_TRUE(Has(lines, "Factory/Keys/Grand#" + std::to_string(IdOf(menu.GetMenu(), "Factory/Keys/Grand"))));

    // Dismissing the menu changes nothing.
    menu.ShowPopupMenu(PresetPopupMenu::kByBanks, true, [&](int32_t inResult) { results.push_back(inResult); });
    kept.Choose(0);
    EXPECT_EQ(results.back(), 0);
    EXPECT_EQ(menu.GetSelectedPreset().mName, "Warm");
}

// Instrument 26 lists its multi presets only, each with ten voice slots in mode "single"; picking
// the third slot selects slot 2. A current preset of instrument 0 queries every instrument (50).
TEST(PresetPopupMenu, ChildSlotsAndInstrumentFilters)
{
    MenuFixture f;
    f.Add("Stage", "Duo", "Keys", true, 26, 1);
    f.Add("Stage", "Solo", "Keys", true, 26, 0);
    f.SetCurrentInstrument(26);
    PresetPopupMenu menu(&f.mManager, 0, true);
    KeptMenu kept;
    menu.SetLauncher(kept.Launcher());
    menu.ShowPopupMenu(PresetPopupMenu::kByBanks, true);
    EXPECT_EQ(menu.GetInstrumentFilter(), 26);
    EXPECT_EQ(menu.GetModeFilter(), 1);
    EXPECT_EQ(TopLevel(kept.mMenu), (std::vector<std::string>{"ALL PACKS", "---", "Stage", "---"}));
    const int third = IdOf(kept.mMenu, "Stage/Keys/Duo/Voice 3");
    ASSERT_GT(third, 0);
    EXPECT_GT(IdOf(kept.mMenu, "Stage/Keys/Duo/Voice 10"), 0);
    EXPECT_EQ(IdOf(kept.mMenu, "Stage/Keys/Solo"), 0);
    kept.Choose(third);
    EXPECT_EQ(menu.GetSelectedPreset().mName, "Duo");
    EXPECT_EQ(menu.GetSelectedSlot(), 2);
    menu.ShowPopupMenu(PresetPopupMenu::kByBanks, false);
    const std::vector<std::string> lines = Describe(menu.GetMenu());
    EXPECT_TRUE(Has(lines, "Stage/Keys/Duo*"));
    EXPECT_TRUE(Has(lines, "Stage/Keys/Duo/Voice 3#" + std::to_string(IdOf(menu.GetMenu(), "Stage/Keys/Duo/Voice 3")) + "*"));
    EXPECT_TRUE(Has(lines, "Stage/Keys/Duo/Voice 4#" + std::to_string(IdOf(menu.GetMenu(), "Stage/Keys/Duo/Voice 4"))));

    f.SetCurrentInstrument(0);
    PresetPopupMenu all(&f.mManager, 2, true);
    EXPECT_EQ(all.ShowPopupMenu(PresetPopupMenu::kByBanks, false), -1);
    EXPECT_EQ(all.GetInstrumentFilter(), 50);
    EXPECT_EQ(all.GetModeFilter(), 2);
    EXPECT_GT(IdOf(all.GetMenu(), "Stage/Keys/Solo"), 0);
    EXPECT_GT(IdOf(all.GetMenu(), "Factory/Keys/Grand"), 0);
}

// A change of the preset list drops the entries: a pick that arrives afterwards finds none, is
// logged and counts as no pick. A menu that closes after its owner has gone calls nobody.
TEST(PresetPopupMenu, StalePicksAreRefused)
{
    MenuFixture f;
    PresetTests::LogLines log("gui notice\n");
    PresetPopupMenu menu(&f.mManager, 2, true);
    KeptMenu kept;
    menu.SetLauncher(kept.Launcher());
    std::vector<int32_t> results;
    menu.ShowPopupMenu(PresetPopupMenu::kByTypes, true, [&](int32_t inResult) { results.push_back(inResult); });
    ASSERT_FALSE(menu.GetEntries().empty());
    f.mManager.NotifyPresetListChanged();
    EXPECT_TRUE(menu.GetEntries().empty());
    kept.Choose(1);
    EXPECT_EQ(results, std::vector<int32_t>{0});
    EXPECT_EQ(menu.GetSelectedPreset().mName, "");
    EXPECT_TRUE(log.HasError("PresetPopupMenu.cpp", "Norvane::JuceNorvaneLib::PresetPopupMenu::ShowPopupMenu",
                             "could not find the preset from index 1"));

    auto owned = std::make_unique<PresetPopupMenu>(&f.mManager, 2, true);
    owned->SetLauncher(kept.Launcher());
    owned->ShowPopupMenu(PresetPopupMenu::kByTypes, true, [&](int32_t inResult) { results.push_back(inResult); });
    owned.reset();
    kept.Choose(1);
    EXPECT_EQ(results.size(), 1u);
    f.mManager.NotifyPresetListChanged(); // the destroyed menu is no listener any more
}

// Attached to the owner's component when one is set: at least as wide as it. Without a browser
// controller building throws.
TEST(PresetPopupMenu, TargetAndMissingController)
{
    MenuFixture f;
    PresetPopupMenu menu(&f.mManager, 2, true);
    KeptMenu kept;
    menu.SetLauncher(kept.Launcher());
    juce::Component target;
    target.setSize(240, 20);
    menu.SetTargetComponent(&target);
    menu.ShowPopupMenu(PresetPopupMenu::kByBanks, true);
    EXPECT_EQ(kept.mTarget, &target);
    EXPECT_EQ(kept.mMinimumWidth, 240);

    PresetManagerTests::TestManager bare;
    PresetPopupMenu orphan(&bare, 2, true);
    try
    {
        orphan.ShowPopupMenu(PresetPopupMenu::kByBanks, false);
        ADD_FAILURE() << "no exception";
    }
    catch (const std::runtime_error& e)
    {
        EXPECT_STREQ(e.what(), "The preset Browser Controller hasn't been created yet");
    }
}
