// The preset toolbars over a temporary presets folder with a real database: the element's
// attributes, the children it needs, previous and next with the deferred load, the lists and menus
// (driven through their answers), saving, and the import and export files.
#include "PresetManagerTestSupport.h"
#include "PresetTestSupport.h"

#include "ControlTestSupport.h"
#include "FactoryTestSupport.h"
#include "MessagePopupTestSupport.h"
#include "PresetMenuTestSupport.h"
#include "SavePopupTestSupport.h"
#include "ScopedEnv.h"
#include "UITestSupport.h"

#include "CException.h"
#include "JuceText.h"
#include "Params/InstrumentIds.h"
#include "Preset/ArchivePaths.h"
#include "Preset/PresetImportExport.h"
#include "Resources.h"
#include "PresetBrowser/BrowserToolbarPreset.h"
#include "PresetBrowser/BrowserCombobox.h"
#include "PresetBrowser/PlaylistController.h"
#include "PresetBrowser/PresetBrowserController.h"
#include "PresetBrowser/PresetSavePopup.h"
#include "widgets/TextBox.h"
#include "dialogs/MessagePopup.h"
#include "widgets/Button.h"
#include "widgets/PlaylistComponent.h"
#include "SoundDesignManager/ContentWindow.h"

#include <gtest/gtest.h>

#include <boost/any.hpp>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <tuple>
#include "PlaylistEntries.h"

using namespace PresetManagerTests;
namespace DUI = Norvane::JuceNorvaneLib::DeclarativeUI;
namespace InstrumentIds = Norvane::WrapperLib::InstrumentIds;

namespace {

struct PresetSpec
{
    std::string mBank;
    std::string mName;
    std::string mType;
    bool mFactory;
};

// Five presets in two banks, sorted by name: Bright, Dark, Felt, Glass, Upright.
const std::vector<PresetSpec> kPresets = {
    {"Bank A", "Upright", "Keys", false}, {"Bank A", "Dark", "Keys", false}, {"Bank A", "Bright", "Pad", false},
    {"Factory", "Felt", "Keys", true},    {"Factory", "Glass", "Pad", true},
};

int32_t ProductIndex()
{
    return static_cast<int32_t>(InstrumentIds::GetCurrentInstrumentIndex());
}

// A toolbar with its five buttons under a root that holds the message popup, a manager whose
// browser controller opens the folder's database, and the presets' files and rows.
template <typename Toolbar>
class ToolbarFixture
{
public:
    explicit ToolbarFixture(bool inWithPresets = true, const std::string& inExtension = "")
    {
        uitest::EnsureJuceGui();
        mPresets = mFolder.Path() + "/presets";
        std::filesystem::create_directories(mPresets);
        mManager.SetPresetsFolder(mPresets);
        mManager.mWrapper->Add(1, "Gain");
        mBrowser = new PresetBrowserController(mPresets + "/db.db3", &mManager, {InstrumentIds::kProductFullName},
                                               false, false, false);
        mManager.SetPresetBrowserController(mBrowser);
        mBrowser->PopulateAllVariations();
        if (inWithPresets)
            for (const PresetSpec& spec : kPresets)
                AddPreset(spec);
        mBrowser->SetSort(1, false, 2, false);
        mBrowser->UpdateSmartFilledControllers(true);

        mPopup = popuptest::AddMessagePopup(mRoot);
        mToolbar = new Toolbar("Toolbar", &mManager, inExtension, false, 0);
        mRoot.RegisterChild(mToolbar);
        for (const char* name : {"Toolbar_Preset_Type", "Toolbar_Preset_Preset", "Toolbar_Settings_Button",
                                 "Toolbar_Preset_Previous", "Toolbar_Preset_Next"})
        {
            auto* button = new Button(name);
            button->setBounds(0, 0, 80, 20);
            mToolbar->RegisterChild(button);
        }
        mToolbar->UpdateAfterChildrenLoading();
        mToolbar->InitAfterAllGUILoaded(&mBuilder);
    }

    void AddPreset(const PresetSpec& inSpec)
    {
        PresetData preset;
        preset.mId = Id(inSpec.mName, ProductIndex(), 0, inSpec.mBank);
        preset.mId.mType = inSpec.mType;
        preset.mId.mIsFactory = inSpec.mFactory;
        preset.mId.mSoundDesigner = "Designer";
        preset.mFloatMap = {{"Gain", 0.5f}};
        const std::string path = PathOf(inSpec);
        ASSERT_TRUE(PresetData::WritePresetFile(path, preset));
        mBrowser->AddOrUpdatePreset(preset.mId, path, 1000, true);
    }

    std::string PathOf(const PresetSpec& inSpec) const
    {
        return mPresets + "/" + InstrumentIds::kProductFullName + (inSpec.mFactory ? "/Factory/" : "/User/") +
               inSpec.mBank + "/" + inSpec.mName;
    }

    std::vector<std::string> RowNames() const
    {
        std::vector<std::string> names;
        for (const PresetRow& row : mBrowser->GetResultRows())
            names.push_back(row.mId.mName);
        return names;
    }

    // The result row becomes the model's current preset, as the controller does after a load.
    void MakeCurrent(int32_t inRow)
    {
        const PresetRow& row = mBrowser->GetResultRows().at(static_cast<size_t>(inRow));
        mBrowser->GetModel().SetCurrentPreset(row.mId, row.mPath, inRow);
    }

    Button& Child(const char* inName) { return *dynamic_cast<Button*>(mToolbar->GetChildComponent(inName)); }

    PresetTests::TemporaryFolder mFolder;
    std::string mPresets;
    TestManager mManager;
    PresetBrowserController* mBrowser = nullptr; // owned by the manager
    DUI::SmartComponent mRoot{"root"};
    factorytest::TestBuilder mBuilder{&mRoot, 0, &mManager};
    MessagePopup* mPopup = nullptr; // owned by the root
    Toolbar* mToolbar = nullptr;    // owned by the root
};

using Fixture = ToolbarFixture<BrowserToolbarPreset>;

// The items of one level of a menu: text, id, ticked, enabled, submenu item count (-1: none).
struct MenuItem
{
    std::string mText;
    int mId;
    bool mTicked;
    bool mEnabled;
    int mSubItems;
    bool operator==(const MenuItem& inOther) const
    {
        return mText == inOther.mText && mId == inOther.mId && mTicked == inOther.mTicked &&
               mEnabled == inOther.mEnabled && mSubItems == inOther.mSubItems;
    }
};

void PrintTo(const MenuItem& inItem, std::ostream* outStream)
{
    *outStream << "{" << inItem.mText << ", " << inItem.mId << ", " << inItem.mTicked << ", " << inItem.mEnabled
               << ", " << inItem.mSubItems << "}";
}

std::vector<MenuItem> Items(const juce::PopupMenu& inMenu)
{
    std::vector<MenuItem> items;
    for (juce::PopupMenu::MenuItemIterator it(inMenu); it.next();)
    {
        const juce::PopupMenu::Item& item = it.getItem();
        int sub = -1;
        if (item.subMenu)
        {
            sub = 0;
            for (juce::PopupMenu::MenuItemIterator subIt(*item.subMenu); subIt.next();)
                ++sub;
        }
        items.push_back({item.isSeparator ? "-" : item.text.toStdString(), item.itemID, item.isTicked,
                         item.isEnabled, sub});
    }
    return items;
}

const juce::PopupMenu* SubMenu(const juce::PopupMenu& inMenu, const std::string& inText)
{
    for (juce::PopupMenu::MenuItemIterator it(inMenu); it.next();)
        if (it.getItem().text.toStdString() == inText)
            return it.getItem().subMenu.get();
    return nullptr;
}

} // namespace

// ---- Creation ----

// The creators read their attributes from the element, the saving ones also from its style; a
// boolean that is neither "0" nor "1" fails the build.
TEST(BrowserToolbarCreate, ReadsTheAttributesFromTheElementAndOnlySomeFromItsStyle)
{
    DUI::UIBuilderContext context = controltest::MakeContext(nullptr);
    uitest::XmlFragment style("<style enable-save='0' select-after-import='0' inline-delete='1' show-playlist-io='0'/>");
    context.mPredefinedStyles["Bar"] = style.Node();
    context.mSlotIndex = 2;

    uitest::XmlFragment styled("<simple_browser_toolbar_preset predefined-style='Bar' extension='tbp'/>");
    std::unique_ptr<SimpleBrowserToolbarPreset> simple(
        SimpleBrowserToolbarPreset::Create(styled.Node(), "Simple", context, nullptr, nullptr));
    EXPECT_FALSE(simple->IsSaveEnabled());
    EXPECT_FALSE(simple->SelectsAfterImport());
    EXPECT_FALSE(simple->IsInlineDelete());
    EXPECT_TRUE(simple->ShowsPlaylistIo());
    EXPECT_EQ(simple->GetPresetFilePattern(), "*.tbp");
    EXPECT_EQ(simple->GetSlotIndex(), 2u);
    EXPECT_EQ(simple->GetMenuFilterMode(), SimpleBrowserToolbarPreset::kNoFilter);

    uitest::XmlFragment plain("<browser_toolbar_preset inline-delete='1' show-playlist-io='0'/>");
    std::unique_ptr<BrowserToolbarPreset> toolbar(BrowserToolbarPreset::Create(plain.Node(), "T", context, nullptr, nullptr));
    EXPECT_TRUE(toolbar->IsSaveEnabled());
    EXPECT_TRUE(toolbar->IsInlineDelete());
    EXPECT_FALSE(toolbar->ShowsPlaylistIo());
    EXPECT_EQ(toolbar->GetPresetFilePattern(), "*");

    uitest::XmlFragment bad("<browser_toolbar_preset enable-save='yes'/>");
    EXPECT_THROW(BrowserToolbarPreset::Create(bad.Node(), "T", context, nullptr, nullptr), Norvane::CException);
}

// The preset, previous, next and settings buttons are required (by their names, or prefixed by the
// toolbar's); so is the message popup.
TEST(BrowserToolbarCreate, RefusesAMissingButtonOrMessagePopup)
{
    uitest::EnsureJuceGui();
    PresetTests::TemporaryFolder folder;
    TestManager manager;
    manager.SetPresetBrowserController(new PresetBrowserController(folder.Path() + "/db.db3", &manager,
                                                                   {InstrumentIds::kProductFullName}, false, false, false));
    const std::vector<std::string> all = {"Toolbar_Preset_Preset", "Toolbar_Settings_Button", "Toolbar_Preset_Previous",
                                          "Toolbar_Preset_Next"};
    for (const std::string& missing : all)
    {
        BrowserToolbarPreset toolbar("T", &manager, "", false, 0);
        for (const std::string& name : all)
            if (name != missing)
                toolbar.RegisterChild(new Button(name));
        try
        {
            toolbar.UpdateAfterChildrenLoading();
            ADD_FAILURE() << missing;
        }
        catch (const Norvane::CException& e)
        {
            EXPECT_EQ(controltest::MessageOf(e).rfind("Missing at least one mandatory button", 0), 0u) << e.what();
        }
    }

    // Children named after their toolbar are found too.
    {
        BrowserToolbarPreset named("T", &manager, "", false, 0);
        for (const std::string& name : all)
            named.RegisterChild(new Button("T " + name));
        named.UpdateAfterChildrenLoading();
        EXPECT_EQ(named.GetNextButton()->getName(), "T Toolbar_Preset_Next");
    }

    DUI::SmartComponent root("root");
    factorytest::TestBuilder builder(&root, 0, &manager);
    auto* toolbar = new BrowserToolbarPreset("T", &manager, "", false, 0);
    root.RegisterChild(toolbar);
    for (const std::string& name : all)
        toolbar->RegisterChild(new Button(name));
    toolbar->UpdateAfterChildrenLoading();
    try
    {
        toolbar->InitAfterAllGUILoaded(&builder);
        ADD_FAILURE();
    }
    catch (const std::runtime_error& e)
    {
        EXPECT_STREQ(e.what(), "Mandatory component MessagePopup not found  in BrowserToolbarPreset");
    }

    // A slot's toolbar looks up nothing and registers no view.
    BrowserToolbarPreset slotToolbar("S", &manager, "", false, 1);
    slotToolbar.UpdateAfterChildrenLoading();
    EXPECT_EQ(manager.GetPresetBrowserController().GetToolbar(), toolbar);
}

// ---- Previous and next ----

// Three presses within the delay move the selection three rows and show each name; only the last
// preset is loaded, when the timer fires.
TEST(BrowserToolbarNavigation, PressesMoveTheSelectionAndTheLastOneLoads)
{
    Fixture f;
    const std::vector<std::string> names = f.RowNames();
    ASSERT_EQ(names, (std::vector<std::string>{"Bright", "Dark", "Felt", "Glass", "Upright"}));
    f.MakeCurrent(0);
    for (int press = 1; press <= 3; ++press)
    {
        f.mToolbar->onSmartComponentClicked(&f.Child("Toolbar_Preset_Next"), uitest::EventAt(f.Child("Toolbar_Preset_Next"), 1, 1));
        EXPECT_EQ(f.Child("Toolbar_Preset_Preset").GetText(), names[static_cast<size_t>(press)]);
        EXPECT_TRUE(f.mToolbar->isTimerRunning(BrowserToolbarPreset::kDeferredLoadTimer));
        EXPECT_EQ(f.mToolbar->getTimerInterval(BrowserToolbarPreset::kDeferredLoadTimer), 150);
    }
    EXPECT_TRUE(f.mManager.mLoaded.empty());
    f.mToolbar->timerCallback(BrowserToolbarPreset::kDeferredLoadTimer);
    EXPECT_FALSE(f.mToolbar->isTimerRunning(BrowserToolbarPreset::kDeferredLoadTimer));
    EXPECT_EQ(f.mManager.mLoaded, (std::vector<std::pair<std::string, int32_t>>{{"Glass", 0}}));
    EXPECT_EQ(f.mManager.GetCurrentPreset().mId.mName, "Glass");
    // The toolbar now shows the loaded preset.
    EXPECT_EQ(f.Child("Toolbar_Preset_Preset").GetText(), "Glass");
}

// Where a step starts and where it ends: no wrap-around at either end; without a current name the
// first row with a file; a value of 0 does nothing.
TEST(BrowserToolbarNavigation, StepsStopAtTheEndsAndStartFromTheFirstRow)
{
    struct Case
    {
        const char* mWhat;
        int32_t mCurrentRow; // -1: no current preset
        bool mNext;
        double mValue;
        int32_t mExpectedRow; // -1: nothing scheduled
    };
    const std::vector<Case> cases = {
        {"next in the middle", 2, true, 1.0, 3},   {"previous in the middle", 2, false, 1.0, 1},
        {"next on the last row", 4, true, 1.0, -1}, {"previous on the first row", 0, false, 1.0, -1},
        {"next without a current preset", -1, true, 1.0, 0},
        {"previous without a current preset", -1, false, 1.0, 0},
        {"a released button", 2, true, 0.0, -1},
    };
    for (const Case& c : cases)
    {
        Fixture f;
        if (c.mCurrentRow >= 0)
            f.MakeCurrent(c.mCurrentRow);
        if (c.mNext)
            f.mToolbar->LoadNextPreset(c.mValue);
        else
            f.mToolbar->LoadPreviousPreset(c.mValue);
        if (c.mExpectedRow < 0)
        {
            EXPECT_FALSE(f.mToolbar->isTimerRunning(BrowserToolbarPreset::kDeferredLoadTimer)) << c.mWhat;
            EXPECT_EQ(f.mToolbar->GetSelectedPath(), "") << c.mWhat;
            continue;
        }
        EXPECT_EQ(f.mBrowser->GetModel().mCurrentRow, c.mExpectedRow) << c.mWhat;
        EXPECT_EQ(f.mToolbar->GetSelectedPath(), f.mBrowser->GetResultRows()[static_cast<size_t>(c.mExpectedRow)].mPath)
            << c.mWhat;
    }
}

// With a playlist song current, the buttons step through the songs; the results stay as they are.
TEST(BrowserToolbarNavigation, APlaylistSongStepsThroughTheSongs)
{
    Fixture f;
    f.MakeCurrent(2);
    PlaylistController& playlists = f.mBrowser->GetPlaylistController();
    Norvane::TestSupport::FillPlaylistEntries(playlists, {{"Set", {"Set/One", "Set/Two"}}});
    ASSERT_TRUE(playlists.SetCurrentIndex(1, false, true));
    f.mToolbar->LoadNextPreset(1.0);
    EXPECT_EQ(playlists.GetCurrentIndex(), 2);
    f.mToolbar->LoadPreviousPreset(1.0);
    EXPECT_EQ(playlists.GetCurrentIndex(), 1);
    EXPECT_EQ(f.mBrowser->GetModel().mCurrentRow, 2);
    EXPECT_FALSE(f.mToolbar->isTimerRunning(BrowserToolbarPreset::kDeferredLoadTimer));
    f.mToolbar->UpdateSongLabel();
    EXPECT_EQ(f.Child("Toolbar_Preset_Type").GetText(), "Set");
}

// "GetNext" is refused while steps are blocked; a click on the next button still steps.
TEST(BrowserToolbarNavigation, TheNextSlotIsGuardedButTheButtonIsNot)
{
    Fixture f;
    f.MakeCurrent(1);
    f.mManager.mStepBlocked = true;
    DUI::SignalSlotEntry entry;
    ASSERT_TRUE(f.mToolbar->GetSlot("GetNext", entry));
    boost::any_cast<std::function<void(double)>>(entry.mValue)(1.0);
    EXPECT_EQ(f.mBrowser->GetModel().mCurrentRow, 1);
    f.mToolbar->onSmartComponentClicked(&f.Child("Toolbar_Preset_Next"), uitest::EventAt(f.Child("Toolbar_Preset_Next"), 1, 1));
    EXPECT_EQ(f.mBrowser->GetModel().mCurrentRow, 2);
}

// ---- The preset list ----

// One item per named row (id = row + 1), the current row ticked; a choice schedules its load;
// "Delete current" asks first and then deletes the file and its row.
// The results change while the list is open (a database update lands, a shuffle): the pick loads the
// preset whose name was clicked, and a pick whose preset is gone from the results loads nothing.
TEST(BrowserToolbarPresetList, APickAfterTheResultsChangedLoadsThePresetClicked)
{
    Fixture f;
    f.MakeCurrent(1);
    f.mToolbar->BuildPresetListMenu();
    const std::string glass = f.mBrowser->GetResultRows()[3].mPath;
    auto& rows = f.mBrowser->GetModel().mRows;
    std::reverse(rows.begin(), rows.end());
    f.mToolbar->HandlePresetListChoice(4);
    EXPECT_EQ(f.mToolbar->GetSelectedPath(), glass);
    EXPECT_EQ(f.Child("Toolbar_Preset_Preset").GetText(), "Glass");

    f.mToolbar->BuildPresetListMenu();
    const std::string gone = rows[0].mPath;
    rows.erase(rows.begin());
    f.mToolbar->HandlePresetListChoice(1);
    EXPECT_NE(f.mToolbar->GetSelectedPath(), gone);
    EXPECT_EQ(f.mToolbar->GetSelectedPath(), glass);
}

TEST(BrowserToolbarPresetList, ListsTheRowsAndDeletesAfterAsking)
{
    Fixture f;
    f.MakeCurrent(1);
    std::vector<MenuItem> items = Items(f.mToolbar->BuildPresetListMenu());
    ASSERT_EQ(items.size(), 5u);
    EXPECT_EQ(items[1], (MenuItem{"Dark", 2, true, true, -1}));
    EXPECT_EQ(items[4], (MenuItem{"Upright", 5, false, true, -1}));

    f.mToolbar->HandlePresetListChoice(4);
    EXPECT_EQ(f.Child("Toolbar_Preset_Preset").GetText(), "Glass");
    EXPECT_EQ(f.mToolbar->GetSelectedPath(), f.mBrowser->GetResultRows()[3].mPath);
    f.mToolbar->HandlePresetListChoice(0);
    f.mToolbar->HandlePresetListChoice(99);
    EXPECT_EQ(f.mToolbar->GetSelectedPath(), f.mBrowser->GetResultRows()[3].mPath);

    // With inline delete: a separator and "Delete current" (-1).
    uitest::XmlFragment xml("<browser_toolbar_preset inline-delete='1'/>");
    DUI::UIBuilderContext context = controltest::MakeContext(nullptr);
    BrowserToolbarPreset::ReadAttributes(*f.mToolbar, xml.Node(), context, &f.mBuilder);
    items = Items(f.mToolbar->BuildPresetListMenu());
    ASSERT_EQ(items.size(), 7u);
    EXPECT_EQ(items[6], (MenuItem{"Delete current", -1, false, true, -1}));

    // A factory preset outside sound-design mode is not deleted.
    PresetData factory;
    factory.mId = f.mBrowser->GetResultRows()[2].mId; // Felt
    f.mManager.SetCurrent(factory);
    f.mToolbar->HandlePresetListChoice(BrowserToolbarPreset::kDeleteCurrentId);
    EXPECT_EQ(f.mPopup->GetMessage()->GetText(), "You are not allowed to delete the selected preset");
    EXPECT_FALSE(f.mPopup->GetButton(1).button->isVisible());

    PresetData user;
    user.mId = f.mBrowser->GetResultRows()[1].mId; // Dark
    f.mManager.SetCurrent(user);
    f.mToolbar->HandlePresetListChoice(BrowserToolbarPreset::kDeleteCurrentId);
    EXPECT_EQ(f.mPopup->GetMessage()->GetText(), "Are you sure you want to delete preset Dark?");
    const std::string dark = f.mBrowser->GetResultRows()[1].mPath;
    f.mPopup->GetButton(1).callback(); // Cancel
    EXPECT_TRUE(std::filesystem::exists(dark));
    f.mPopup->GetButton(0).callback(); // Ok
    EXPECT_FALSE(std::filesystem::exists(dark));
    EXPECT_EQ(f.RowNames(), (std::vector<std::string>{"Bright", "Felt", "Glass", "Upright"}));
}

// ---- The type menu ----

// A preset under a type makes that type the only filter; one under "ALL TYPES" clears the filters;
// one under "FILTER" (the current results) keeps them. Each schedules the preset's load, and the
// type button is on while the menu is open.
TEST(BrowserToolbarTypeMenu, TheSubmenuOfThePickDecidesTheFilters)
{
    Fixture f;
    PresetMenuTests::KeptMenu kept;
    f.mToolbar->GetPresetPopupMenu().SetLauncher(kept.Launcher());
    PresetData current;
    current.mId = f.mBrowser->GetResultRows()[0].mId;
    f.mManager.SetCurrent(current);
    f.MakeCurrent(0);
    Button& type = f.Child("Toolbar_Preset_Type");
    EXPECT_EQ(type.GetText(), "ALL TYPES");
    const auto open = [&] {
        f.mToolbar->onSmartComponentClicked(&type, uitest::EventAt(type, 1, 1));
        EXPECT_TRUE(type.GetToggleState());
        EXPECT_EQ(kept.mTarget, &type);
    };
    const auto idOf = [&](const std::string& inLine) {
        for (const std::string& line : PresetMenuTests::Describe(kept.mMenu))
            if (line.rfind(inLine + "#", 0) == 0)
                return std::stoi(line.substr(inLine.size() + 1));
        ADD_FAILURE() << inLine;
        return 0;
    };
    const auto pathOf = [&](const std::string& inName) {
        for (const PresetSpec& spec : kPresets)
            if (spec.mName == inName)
                return f.PathOf(spec);
        return std::string();
    };

    f.mBrowser->GetPacksController().SetSelectedNames({"Factory"}, true);
    open();
    kept.Choose(idOf("Pad/Bright"));
    EXPECT_FALSE(type.GetToggleState());
    EXPECT_EQ(type.GetText(), "Pad");
    EXPECT_TRUE(f.mBrowser->GetPacksController().GetSelectedNames().empty());
    EXPECT_EQ(f.RowNames(), (std::vector<std::string>{"Bright", "Glass"}));
    EXPECT_EQ(f.mToolbar->GetSelectedPath(), pathOf("Bright"));

    open();
    kept.Choose(idOf("FILTER/Glass"));
    EXPECT_EQ(f.RowNames(), (std::vector<std::string>{"Bright", "Glass"}));
    EXPECT_EQ(f.mToolbar->GetSelectedPath(), pathOf("Glass"));

    open();
    std::string last; // the last entry of "ALL TYPES"
    for (const std::string& line : PresetMenuTests::Describe(kept.mMenu))
        if (line.rfind("ALL TYPES/", 0) == 0)
            last = line.substr(10, line.find('#') - 10);
    kept.Choose(idOf("ALL TYPES/" + last));
    EXPECT_EQ(type.GetText(), "ALL TYPES");
    EXPECT_TRUE(f.mBrowser->GetTypesController().GetSelectedNames().empty());
    EXPECT_EQ(f.RowNames().size(), kPresets.size());
    EXPECT_EQ(f.mToolbar->GetSelectedPath(), pathOf(last));

    // Dismissed: nothing changes.
    open();
    kept.Choose(0);
    EXPECT_EQ(f.mToolbar->GetSelectedPath(), pathOf(last));
}

// ---- The simple toolbar's menu of banks and types ----

// With no banks and no types the menu is "ALL", ticked, over two empty submenus.
TEST(SimpleBrowserToolbarMenu, AnEmptyDatabaseShowsAllTickedAndEmptySubmenus)
{
    ToolbarFixture<SimpleBrowserToolbarPreset> f(false);
    const SimpleBrowserToolbarPreset::PresetMenu menu = f.mToolbar->BuildPresetMenu();
    EXPECT_EQ(Items(menu.mMenu), (std::vector<MenuItem>{{"ALL", 1, true, true, -1},
                                                        {"-", 0, false, true, -1},
                                                        {"Banks", 0, false, false, 0},
                                                        {"Types", 0, false, false, 0}}));
}

// A bank, then a type, then "ALL": each choice sets the filters, ticks its item and queries the
// results again.
TEST(SimpleBrowserToolbarMenu, ABankThenAllClearsBothFiltersAndQueriesAgain)
{
    ToolbarFixture<SimpleBrowserToolbarPreset> f;
    SimpleBrowserToolbarPreset& toolbar = *f.mToolbar;
    SimpleBrowserToolbarPreset::PresetMenu menu = toolbar.BuildPresetMenu();
    ASSERT_EQ(menu.mBanks, (std::vector<std::string>{"Bank A", "Factory"}));
    ASSERT_EQ(menu.mTypes.size(), 2u);
    EXPECT_EQ(Items(*SubMenu(menu.mMenu, "Types"))[0].mId, 4); // ids go on after the banks

    toolbar.HandlePresetMenuChoice(3, menu.mBanks, menu.mTypes); // Factory
    EXPECT_EQ(toolbar.GetMenuFilterMode(), SimpleBrowserToolbarPreset::kBankFilter);
    EXPECT_EQ(f.RowNames(), (std::vector<std::string>{"Felt", "Glass"}));
    menu = toolbar.BuildPresetMenu();
    EXPECT_FALSE(Items(menu.mMenu)[0].mTicked);
    EXPECT_EQ(Items(*SubMenu(menu.mMenu, "Banks"))[1], (MenuItem{"Factory", 3, true, true, -1}));

    const int pad = 4 + static_cast<int>(std::find(menu.mTypes.begin(), menu.mTypes.end(), "Pad") - menu.mTypes.begin());
    toolbar.HandlePresetMenuChoice(pad, menu.mBanks, menu.mTypes);
    EXPECT_EQ(toolbar.GetMenuFilterMode(), SimpleBrowserToolbarPreset::kTypeFilter);
    EXPECT_TRUE(f.mBrowser->GetPacksController().GetSelectedNames().empty());
    EXPECT_EQ(f.RowNames(), (std::vector<std::string>{"Bright", "Glass"}));

    toolbar.HandlePresetMenuChoice(SimpleBrowserToolbarPreset::kAllId, menu.mBanks, menu.mTypes);
    EXPECT_EQ(toolbar.GetMenuFilterMode(), SimpleBrowserToolbarPreset::kNoFilter);
    EXPECT_TRUE(f.mBrowser->GetPacksController().GetSelectedNames().empty());
    EXPECT_TRUE(f.mBrowser->GetTypesController().GetSelectedNames().empty());
    EXPECT_EQ(f.RowNames().size(), kPresets.size());
    EXPECT_TRUE(Items(toolbar.BuildPresetMenu().mMenu)[0].mTicked);

    // Dismissing changes nothing.
    toolbar.HandlePresetMenuChoice(3, menu.mBanks, menu.mTypes);
    toolbar.HandlePresetMenuChoice(0, menu.mBanks, menu.mTypes);
    EXPECT_EQ(toolbar.GetMenuFilterMode(), SimpleBrowserToolbarPreset::kBankFilter);
}

// ---- Saving ----

// Save writes the live values in place for a user preset; a success refreshes the results and
// emits "SaveDone" once. A factory preset outside sound-design mode, or a preset without a bank,
// must go through Save As (logged): without a save popup that is refused with a message, and the
// factory file keeps its bytes.
TEST(BrowserToolbarSave, SavesInPlaceOrRefusesWhatOnlySaveAsMaySave)
{
    PresetTests::LogLines log;
    Fixture f;
    uitest::SignalRecorder recorder({"SaveDone"}, {});
    recorder.Listen(*f.mToolbar, {"SaveDone"});
    PlaylistController& playlists = f.mBrowser->GetPlaylistController();
    Norvane::TestSupport::FillPlaylistEntries(playlists, {{"Set", {"Set/One"}}});

    PresetData user;
    user.mId = f.mBrowser->GetResultRows()[1].mId; // Dark, user
    f.mManager.SetCurrent(user);
    f.mManager.mWrapper->mLive[1] = 0.75f;
    ASSERT_TRUE(playlists.SetCurrentIndex(1, false, true));
    f.mToolbar->Save(false);
    PresetData saved;
    ASSERT_TRUE(PresetData::ReadPresetFile(f.mBrowser->GetResultRows()[1].mPath, saved, false, false));
    EXPECT_FLOAT_EQ(saved.mFloatMap["Gain"], 0.75f);
    EXPECT_GT(saved.mId.mTimeLastSave, 1000u);
    EXPECT_EQ(recorder.mEvents, (std::vector<std::string>{"SaveDone"}));
    EXPECT_EQ(playlists.GetCurrentIndex(), -1);

    const std::string refused =
        std::string("Save Preset | ") + BrowserToolbarPreset::kSaveAsUnavailableMessage;
    const std::string feltPath = f.PathOf(kPresets[3]);
    const std::string feltBytes = PresetTests::ReadBytes(feltPath);
    const std::vector<std::string> before = PresetTests::FilesBelow(f.mPresets);
    for (const bool saveAs : {false, true})
    {
        PresetData factory;
        factory.mId = f.mBrowser->GetResultRows()[2].mId; // Felt, factory
        f.mManager.SetCurrent(factory);
        f.mManager.mWrapper->mLive[1] = 0.25f;
        f.mToolbar->Save(saveAs);
        EXPECT_EQ(popuptest::Shown(*f.mPopup), refused) << saveAs;
        EXPECT_TRUE(f.mPopup->isVisible());
        popuptest::Answer(*f.mPopup, 0);
    }
    const std::vector<std::string> notices = log.Messages("notice");
    EXPECT_NE(std::find(notices.begin(), notices.end(), "can t save factory preset, use save as instead"), notices.end());
    EXPECT_EQ(PresetTests::ReadBytes(feltPath), feltBytes);
    EXPECT_EQ(PresetTests::FilesBelow(f.mPresets), before);

    PresetData nameless;
    nameless.mId = Id("Loose", ProductIndex(), 0, "");
    f.mManager.SetCurrent(nameless);
    f.mToolbar->Save(false);
    EXPECT_TRUE(log.Messages("notice").back().rfind(
                    "can t save preset with no name or bank or type, use save as instead p b t ", 0) == 0);
    EXPECT_EQ(popuptest::Shown(*f.mPopup), refused);
    EXPECT_EQ(PresetTests::FilesBelow(f.mPresets), before);
    EXPECT_EQ(recorder.mEvents.size(), 1u);
}

// A single preset of the slot layout is saved into its first slot: a preset without that slot is
// not saved at all (no file, no "SaveDone"), and nothing throws out of the save.
TEST(BrowserToolbarSave, APresetWithoutTheSlotToSaveIsNotSaved)
{
    Fixture f;
    uitest::SignalRecorder recorder({"SaveDone"}, {});
    recorder.Listen(*f.mToolbar, {"SaveDone"});
    PresetData single;
    single.mId = Id("Lonely", static_cast<int32_t>(InstrumentIds::kTonebayIndex), 0, "Bank A");
    f.mManager.SetCurrent(single);
    const std::vector<std::string> before = PresetTests::FilesBelow(f.mPresets);
    EXPECT_NO_THROW(f.mToolbar->Save(false));
    EXPECT_NO_THROW(f.mToolbar->PopupSaveOk(single.mId));
    EXPECT_EQ(PresetTests::FilesBelow(f.mPresets), before);
    EXPECT_TRUE(recorder.mEvents.empty());
}

// The data saved into a slot or as the whole preset: the identity, the children the instrument
// lays out, and the two load marks cleared.
TEST(BrowserToolbarSave, MakesTheDataToSaveForTheSlotAndInstrument)
{
    PresetData current;
    current.mId = Id("Multi", 1, 1);
    current.mId.mConvertedFromSingle = true;
    current.mId.mLoadedSlot = 2;
    current.mChildIds = {Id("A"), Id("B")};
    const PresetDataId target = Id("New", 28, 0, "Mine");

    const PresetData intoSlot = BrowserToolbarPreset::MakePresetDataToSave(target, current, 2, 28);
    EXPECT_EQ(intoSlot.mId.mName, "Multi");
    EXPECT_EQ(intoSlot.mChildIds[1].mName, "New");
    EXPECT_FALSE(intoSlot.mId.mConvertedFromSingle);
    EXPECT_EQ(intoSlot.mId.mLoadedSlot, 0u);

    struct Case
    {
        int32_t mInstrument;
        int32_t mMode;
        size_t mChildren;
    };
    for (const Case& c : {Case{1, 0, 2}, Case{26, 1, 10}, Case{28, 0, 2}})
    {
        const PresetData whole = BrowserToolbarPreset::MakePresetDataToSave(target, current, 0, c.mInstrument);
        EXPECT_EQ(whole.mId.mName, "New");
        EXPECT_EQ(whole.mId.mInstrumentIndex, c.mInstrument);
        EXPECT_EQ(whole.mId.mMode, c.mMode) << c.mInstrument;
        EXPECT_EQ(whole.mChildIds.size(), c.mChildren) << c.mInstrument;
    }
    EXPECT_THROW(BrowserToolbarPreset::MakePresetDataToSave(target, current, 3, 28), std::out_of_range);
}

// ---- The main menu ----

// With two banks and three resolutions the ids follow the lists; enable-save off removes the save,
// import and export items; a dismissed menu reaches the custom handler with 0.
TEST(BrowserToolbarMainMenu, ItemsAndIdsFollowTheListsAndTheOptions)
{
    Fixture f;
    auto& context = f.mBuilder.GetContext();
    for (const char* name : {"Small", "Medium", "Large"})
    {
        DUI::Resolution resolution;
        resolution.mName = name;
        context.mResolutions.push_back(resolution);
    }
    context.mCurrentResolution = "Medium";
    f.mManager.mSoundDesign = true; // the factory bank is listed too

    BrowserToolbarPreset::MainMenuLayout layout;
    const juce::PopupMenu menu = f.mToolbar->BuildMainMenu(layout);
    EXPECT_EQ(layout.mBanks, (std::vector<std::string>{"Bank A", "Factory"}));
    EXPECT_EQ(layout.FirstResolutionId(), 19);
    EXPECT_EQ(layout.UserManualId(), 22);
    std::vector<std::string> texts;
    for (const MenuItem& item : Items(menu))
        texts.push_back(item.mText);
    EXPECT_EQ(texts, (std::vector<std::string>{"Save (SD)", "Save Preset As...", "Import...", "Export", "-",
                                               "Resize Window", "Help", "About", "-", "Open Sound Design Window "}));
    const std::vector<MenuItem> resize = Items(*SubMenu(menu, "Resize Window"));
    EXPECT_EQ(resize[3], (MenuItem{"Medium", 20, true, true, -1}));
    const juce::PopupMenu* exports = SubMenu(menu, "Export");
    EXPECT_EQ(Items(*SubMenu(*exports, "Export Bank")).size(), 2u);

    uitest::SignalRecorder recorder({"ZoomIn", "OpenAbout"}, {"Save"});
    recorder.Listen(*f.mToolbar, {"ZoomIn", "OpenAbout", "Save"});
    for (int id : {15, 8, 1, 0})
        f.mToolbar->HandleMainMenuChoice(id, layout);
    EXPECT_EQ(recorder.mEvents, (std::vector<std::string>{"ZoomIn", "OpenAbout", "Save(1)"}));
    f.mToolbar->HandleMainMenuChoice(21, layout);
    EXPECT_EQ(context.mCurrentResolution, "Large");

    // Saving off, user banks only: no save, import or export items.
    f.mManager.mSoundDesign = false;
    uitest::XmlFragment xml("<browser_toolbar_preset enable-save='0'/>");
    DUI::UIBuilderContext attributes = controltest::MakeContext(nullptr);
    BrowserToolbarPreset::ReadAttributes(*f.mToolbar, xml.Node(), attributes, &f.mBuilder);
    texts.clear();
    for (const MenuItem& item : Items(f.mToolbar->BuildMainMenu(layout)))
        texts.push_back(item.mText);
    EXPECT_EQ(texts, (std::vector<std::string>{"Resize Window", "Help", "About", "-"}));
    EXPECT_EQ(layout.mBanks, (std::vector<std::string>{"Bank A"}));
}

// The resolutions' tick follows the editor's size: on the chosen resolution while the editor has its
// size, on the resolution whose size the corner gave the editor, on none between two.
TEST(BrowserToolbarMainMenu, TheResolutionsTickFollowsTheEditorsSize)
{
    Fixture f;
    auto& context = f.mBuilder.GetContext();
    for (const auto& [name, width, height] : {std::make_tuple("100%", 800, 520), std::make_tuple("150%", 1200, 780)})
    {
        DUI::Resolution resolution;
        resolution.mName = name;
        resolution.mWidth = width;
        resolution.mHeight = height;
        context.mResolutions.push_back(resolution);
    }
    context.mCurrentResolution = "100%";
    const struct
    {
        int mWidth;
        int mHeight;
        std::vector<bool> mTicks;
    } cases[] = {{800, 520, {true, false}}, {1200, 780, {false, true}}, {1000, 650, {false, false}}};
    for (const auto& c : cases)
    {
        f.mRoot.setSize(c.mWidth, c.mHeight);
        BrowserToolbarPreset::MainMenuLayout layout;
        const std::vector<MenuItem> resize = Items(*SubMenu(f.mToolbar->BuildMainMenu(layout), "Resize Window"));
        ASSERT_EQ(resize.size(), 4u);
        EXPECT_EQ((std::vector<bool>{resize[2].mTicked, resize[3].mTicked}), c.mTicks) << c.mWidth;
    }
}

// ---- Import and export ----

// The default export names carry the date stamp of local time; names cannot leave the folder.
TEST(BrowserToolbarExport, DefaultFileNames)
{
    const juce::Time time(2024, 2, 2, 9, 5, 0, 0, true);
    EXPECT_EQ(BrowserToolbarPreset::GetDateStamp(time), "20240302_09h05");
    EXPECT_EQ(BrowserToolbarPreset::DefaultBankExportName("Keys", time),
              std::string(InstrumentIds::kProductFullName) + "_Bank_Keys_20240302_09h05");
    EXPECT_EQ(BrowserToolbarPreset::DefaultBankExportName("../Up/Out", time).find('/'), std::string::npos);
}

// The file dialogs start in a folder that exists: the last folder, or the home folder when the
// last one (the Documents folder at first) is missing.
TEST(BrowserToolbarExport, TheDialogsStartInAnExistingFolder)
{
    Fixture f;
    const juce::File home = juce::File::getSpecialLocation(juce::File::userHomeDirectory);
    const juce::File existing(f.mFolder.Path());
    const struct
    {
        juce::File mLast;
        juce::File mStart;
    } cases[] = {
        {existing, existing},
        {existing.getChildFile("gone"), home},
        {juce::File("/nonexistent-folder/Documents"), home},
    };
    for (const auto& c : cases)
    {
        f.mToolbar->SetLastFolder(c.mLast);
        EXPECT_EQ(f.mToolbar->GetDialogFolder(), c.mStart) << c.mLast.getFullPathName();
        EXPECT_TRUE(f.mToolbar->GetDialogFolder().isDirectory());
    }
}

// A bank exported to an archive comes back through the import, with its presets in a bank of
// their own selected in the bank filter; the success message's button emits "ImportSuccessful".
// An unreadable file and a ".SYX" file without a converter end with their error messages.
TEST(BrowserToolbarExport, ABankExportedThenImportedComesBackSelected)
{
    Fixture f;
    const juce::File archive(Norvane::ToJuceString(f.mFolder.Path() + "/out/bank.tbp"));
    ASSERT_TRUE(archive.getParentDirectory().createDirectory());
    f.mToolbar->ExportBankToFile("Bank A", archive);
    ASSERT_TRUE(archive.existsAsFile());
    EXPECT_EQ(f.mToolbar->GetLastFolder(), archive.getParentDirectory());

    std::vector<PresetData> read;
    SPlaylists playlists;
    ASSERT_TRUE(Import(ArchivePaths::Utf8ToWide(archive.getFullPathName().toStdString()), read, playlists,
                       [](PresetData&, std::vector<FileToImport>&) {}, ArchivePaths::Utf8ToWide(f.mFolder.Path() + "/x")));
    EXPECT_EQ(read.size(), 3u);

    uitest::SignalRecorder recorder({"ImportSuccessful"}, {});
    recorder.Listen(*f.mToolbar, {"ImportSuccessful"});
    f.mToolbar->ImportFile(archive);
    EXPECT_EQ(f.mPopup->GetMessage()->GetText(), "Presets imported successfully.");
    const std::set<std::string>& selected = f.mBrowser->GetPacksController().GetSelectedNames();
    ASSERT_EQ(selected.size(), 1u);
    EXPECT_NE(*selected.begin(), "Bank A"); // the imported bank is a new one
    EXPECT_EQ(f.RowNames(), (std::vector<std::string>{"Bright", "Dark", "Upright"}));
    f.mPopup->GetButton(0).callback();
    EXPECT_EQ(recorder.mEvents, (std::vector<std::string>{"ImportSuccessful"}));

    const std::string garbage = f.mFolder.Path() + "/garbage.tbp";
    PresetTests::WriteBytes(garbage, "not a preset");
    f.mToolbar->ImportFile(juce::File(Norvane::ToJuceString(garbage)));
    EXPECT_EQ(f.mPopup->GetMessage()->GetText(), "An error occured while importing " + garbage);

    const std::string sysex = f.mFolder.Path() + "/patch.SYX";
    PresetTests::WriteBytes(sysex, "\xF0\xF7");
    f.mToolbar->ImportFile(juce::File(Norvane::ToJuceString(sysex)));
    EXPECT_EQ(f.mPopup->GetMessage()->GetText(), "The Sysex file could not be converted.");
}

// A preset file that was a playlist's song copy, imported on its own, never replaces the user's
// preset of its bank and name: it lands in a new bank, and the user's keeps its sound.
TEST(BrowserToolbarExport, AnImportedSongCopyNeverReplacesTheUsersPresetOfItsName)
{
    Fixture f;
    PresetData song;
    song.mId = Id("Bright", ProductIndex(), 0, "Bank A");
    song.mId.mPlaylistPreset = 1;
    song.mFloatMap = {{"Gain", 0.9f}};
    const std::string file = f.mFolder.Path() + "/in/Bright";
    std::filesystem::create_directories(f.mFolder.Path() + "/in");
    ASSERT_TRUE(PresetData::WritePresetFile(file, song));
    f.mToolbar->ImportFile(juce::File(Norvane::ToJuceString(file)));
    EXPECT_EQ(f.mPopup->GetMessage()->GetText(), "Presets imported successfully.");
    PresetData own;
    ASSERT_TRUE(PresetData::ReadPresetFile(f.PathOf(kPresets[2]), own, false, false));
    EXPECT_FLOAT_EQ(own.mFloatMap["Gain"], 0.5f);
    PresetData imported;
    ASSERT_TRUE(PresetData::ReadPresetFile(f.PathOf({"Bank A_1", "Bright", "Pad", false}), imported, false, false));
    EXPECT_FLOAT_EQ(imported.mFloatMap["Gain"], 0.9f);
}

// The files an archive's presets carry land where the manager places them (the instrument's
// samples folder), wherever the archive was saved, and nothing is written beside the archive.
TEST(BrowserToolbarExport, AnImportedPresetsFilesLandWhereTheManagerPlacesThem)
{
    Fixture f;
    const std::string source = f.mFolder.Path() + "/Own/body.wav";
    std::filesystem::create_directories(f.mFolder.Path() + "/Own");
    PresetTests::WriteBytes(source, "sample");
    f.mManager.mFilesToExport = [&](PresetData&, std::vector<FileToExport>& ioFiles) {
        ioFiles.push_back({ArchivePaths::Utf8ToWide(source), L"User/body.wav", std::wstring()});
    };
    const juce::File archive(Norvane::ToJuceString(f.mFolder.Path() + "/Downloads/bank.tbp"));
    ASSERT_TRUE(archive.getParentDirectory().createDirectory());
    f.mToolbar->ExportBankToFile("Bank A", archive);
    ASSERT_TRUE(archive.existsAsFile());

    f.mManager.mImportedFilesFolder = f.mFolder.Path() + "/Samples";
    std::filesystem::create_directories(f.mManager.mImportedFilesFolder);
    f.mToolbar->ImportFile(archive);
    EXPECT_EQ(f.mPopup->GetMessage()->GetText(), "Presets imported successfully.");
    EXPECT_EQ(PresetTests::ReadBytes(f.mManager.mImportedFilesFolder + "/User/body.wav"), "sample");
    EXPECT_FALSE(std::filesystem::exists(f.mFolder.Path() + "/Downloads/User"));
}

// A concert archive given to the preset import is refused with a message saying what it is; no
// preset file is added (its songs would otherwise land in a user bank of their own).
TEST(BrowserToolbarExport, AConcertArchiveIsRefusedAndLeavesThePresetsAlone)
{
    Fixture f;
    const juce::File bank(Norvane::ToJuceString(f.mFolder.Path() + "/out/bank.tbp"));
    ASSERT_TRUE(bank.getParentDirectory().createDirectory());
    f.mToolbar->ExportBankToFile("Bank A", bank);
    // A concert archive holds preset files as a preset archive does.
    const juce::File concert = bank.getSiblingFile("Spring.tbconcert");
    ASSERT_TRUE(bank.copyFileTo(concert));
    const auto files = [&] {
        std::set<std::string> out;
        for (const auto& entry : std::filesystem::recursive_directory_iterator(f.mPresets))
            out.insert(entry.path().string());
        return out;
    };
    const std::set<std::string> before = files();
    const std::vector<std::string> rows = f.RowNames();

    f.mToolbar->ImportFile(concert);
    EXPECT_EQ(popuptest::Shown(*f.mPopup),
              "Error | " + concert.getFullPathName().toStdString() + " is a concert, not a preset archive.");
    EXPECT_EQ(files(), before);
    f.mBrowser->RefreshResults();
    EXPECT_EQ(f.RowNames(), rows);
}

// A preset or a bank exported under a name typed without the archive's extension is written with
// it, so the import offers it again; a name that has it keeps it.
TEST(BrowserToolbarExport, AnArchiveNamedWithoutTheExtensionGetsIt)
{
    Fixture f(true, "tbx");
    const juce::File out(Norvane::ToJuceString(f.mFolder.Path() + "/out"));
    ASSERT_TRUE(out.createDirectory());
    const struct
    {
        const char* mChosen;
        const char* mWritten;
        bool mBank;
    } cases[] = {
        {"mine", "mine.tbx", false},
        {"bank", "bank.tbx", true},
        {"kept.tbx", "kept.tbx", false},
        {"two.parts", "two.parts.tbx", true},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.mChosen);
        const juce::File chosen = out.getChildFile(c.mChosen);
        if (c.mBank)
            f.mToolbar->ExportBankToFile("Bank A", chosen);
        else
            f.mToolbar->ExportPresetToFile(chosen);
        EXPECT_TRUE(out.getChildFile(c.mWritten).existsAsFile());
        if (chosen.getFileName() != c.mWritten)
            EXPECT_FALSE(chosen.exists());
    }
}

// A bank exported, deleted and imported again comes back under its own name with the values and
// fields it had.
TEST(BrowserToolbarExport, ABankExportedDeletedAndImportedComesBackAsItWas)
{
    Fixture f;
    std::vector<PresetData> before;
    for (size_t i = 0; i < 3; ++i)
    {
        PresetData preset;
        preset.mId = Id(kPresets[i].mName, ProductIndex(), 0, kPresets[i].mBank);
        preset.mId.mType = kPresets[i].mType;
        preset.mId.mComment = "take " + std::to_string(i);
        preset.mFloatMap = {{"Gain", 0.1f * static_cast<float>(i + 1)}};
        ASSERT_TRUE(PresetData::WritePresetFile(f.PathOf(kPresets[i]), preset));
        before.push_back(preset);
    }
    const juce::File archive(Norvane::ToJuceString(f.mFolder.Path() + "/out/bank.tbp"));
    ASSERT_TRUE(archive.getParentDirectory().createDirectory());
    f.mToolbar->ExportBankToFile("Bank A", archive);
    ASSERT_TRUE(archive.existsAsFile());
    for (size_t i = 0; i < 3; ++i)
        f.mBrowser->DeletePresetByPath(f.PathOf(kPresets[i]));
    f.mBrowser->RefreshResults();
    ASSERT_EQ(f.RowNames(), (std::vector<std::string>{"Felt", "Glass"}));

    f.mToolbar->ImportFile(archive);
    EXPECT_EQ(popuptest::Shown(*f.mPopup), "Import | Presets imported successfully.");
    EXPECT_EQ(f.mBrowser->GetPacksController().GetSelectedNames(), (std::set<std::string>{"Bank A"}));
    for (const PresetData& original : before)
    {
        SCOPED_TRACE(original.mId.mName);
        PresetData back;
        ASSERT_TRUE(PresetData::ReadPresetFile(
            f.mBrowser->GetPresetFilePath(original.mId), back, false, false));
        EXPECT_EQ(back.mId.mName, original.mId.mName);
        EXPECT_EQ(back.mId.mPackName, "Bank A");
        EXPECT_EQ(back.mId.mType, original.mId.mType);
        EXPECT_EQ(back.mId.mComment, original.mId.mComment);
        ASSERT_EQ(back.mFloatMap.size(), original.mFloatMap.size());
        for (const auto& [name, value] : original.mFloatMap)
            EXPECT_FLOAT_EQ(back.mFloatMap[name], value) << name;
    }
}

// An import whose presets cannot all be saved (a name that cannot name a file, a bank whose folder
// cannot be made) or whose archive is damaged ends with "Error", never with the success message.
// A bank export with a preset whose file is gone ends with "Error" and writes no archive.
TEST(BrowserToolbarExport, FailedImportsAndExportsEndWithAnError)
{
    Fixture f;
    const std::string in = f.mFolder.Path() + "/in";
    const juce::File archive(Norvane::ToJuceString(in + "/bank.tbp"));
    ASSERT_TRUE(archive.getParentDirectory().createDirectory());
    f.mToolbar->ExportBankToFile("Bank A", archive);
    ASSERT_TRUE(archive.existsAsFile());
    const std::string bytes = PresetTests::ReadBytes(archive.getFullPathName().toStdString());

    const auto presetFile = [&](const std::string& inFile, const std::string& inName, const std::string& inBank) {
        PresetData preset;
        preset.mId = Id(inName, ProductIndex(), 0, inBank);
        preset.mFloatMap = {{"Gain", 0.5f}};
        EXPECT_TRUE(PresetData::WritePresetFile(in + "/" + inFile, preset));
        return in + "/" + inFile;
    };
    // A file where the bank's folder would go.
    PresetTests::WriteBytes(f.mPresets + "/" + InstrumentIds::kProductFullName + "/User/Blocked", "a file");
    const std::string truncated = in + "/truncated.tbp";
    PresetTests::WriteBytes(truncated, bytes.substr(0, bytes.size() / 2));
    for (const std::string& path :
         {presetFile("escape", "../Escape", "Bank Z"), presetFile("blocked", "Walled", "Blocked"), truncated})
    {
        SCOPED_TRACE(path);
        f.mToolbar->ImportFile(juce::File(Norvane::ToJuceString(path)));
        EXPECT_EQ(popuptest::Shown(*f.mPopup), "Error | An error occured while importing " + path);
        popuptest::Answer(*f.mPopup, 0);
    }
    EXPECT_FALSE(std::filesystem::exists(f.mPresets + "/" + InstrumentIds::kProductFullName + "/User/Escape"));

    ASSERT_TRUE(std::filesystem::remove(f.PathOf(kPresets[1]))); // Dark
    const juce::File second(Norvane::ToJuceString(f.mFolder.Path() + "/out/second.tbp"));
    ASSERT_TRUE(second.getParentDirectory().createDirectory());
    f.mToolbar->ExportBankToFile("Bank A", second);
    EXPECT_EQ(popuptest::Shown(*f.mPopup), "Error | An error occured while exporting the bank.");
    EXPECT_FALSE(second.exists());
}

// A preset archive that carries playlists brings them in as playlists, each song a copy of the
// preset it names: one of the archive (under the name its import gave it) or one of the library.
// What cannot come in (a song whose preset is nowhere) is named in the result, never passed over
// with the success message.
TEST(BrowserToolbarExport, APresetArchiveBringsItsPlaylists)
{
    PresetTests::TemporaryFolder user;
    ScopedEnv programData("NORVANE_PROGRAM_DATA", user.Path());
    Norvane::Resources::GetInstance()->ResetForModulePath(user.Path() + "/module/Brisquel 2.so");
    PlaylistController::InitPlaylistFilePath();
    {
        Fixture f;
        PlaylistController& playlists = f.mBrowser->GetPlaylistController();
        playlists.Init(); // as at the start: the playlist file is read, then kept up to date
        const std::string product = InstrumentIds::kProductFullName;
        const auto archiveOf = [&](const std::string& inFile, const SPlaylistInfo& inPlaylist) {
            std::vector<PresetData> presets(1);
            presets[0].mId = Id("Warm", ProductIndex(), 0, "Bank A");
            presets[0].mFloatMap = {{"Gain", 0.25f}};
            const std::string path = f.mFolder.Path() + "/" + inFile;
            EXPECT_TRUE(Export(ArchivePaths::Utf8ToWide(path), presets, SPlaylists{{inPlaylist}}, nullptr));
            return juce::File(Norvane::ToJuceString(path));
        };
        const auto listed = [&] {
            std::vector<std::string> names;
            for (const PlaylistEntry& entry : playlists.GetEntries())
                names.push_back(entry.mIsHeader ? "#" + entry.mPlaylist.mName : entry.mSong.mName);
            return names;
        };

        // The archive's Warm and the library's factory Felt.
        f.mToolbar->ImportFile(archiveOf("gig.tbp", {0, "Gig", {{0, product + "\\User\\Bank A\\Warm", "Warm"},
                                                                 {1, product + "\\Factory\\Factory\\Felt", "Felt"}}}));
        EXPECT_EQ(popuptest::Shown(*f.mPopup), "Import | Presets imported successfully.");
        EXPECT_EQ(listed(), (std::vector<std::string>{"#Gig", "Warm", "Felt"}));
        popuptest::Answer(*f.mPopup, 0);

        // Warm again: saved as Warm_1, and its song follows it; the song of a preset that is nowhere
        // is named.
        f.mToolbar->ImportFile(archiveOf("lost.tbp", {0, "Lost", {{0, product + "\\User\\Bank A\\Warm", "Warm"},
                                                                  {1, product + "\\User\\Nowhere\\Gone", "Gone"}}}));
        EXPECT_EQ(popuptest::Shown(*f.mPopup),
                  "Import | Presets imported. Left out: the song Gone of the playlist Lost.");
        EXPECT_EQ(listed(), (std::vector<std::string>{"#Gig", "Warm", "Felt", "#Lost", "Warm_1"}));
        for (const PlaylistEntry& entry : playlists.GetEntries())
        {
            PresetData song;
            EXPECT_TRUE(entry.mIsHeader || PresetData::ReadPresetFile(entry.mSong.mPath, song, false, false))
                << entry.mSong.mPath;
        }
    }
    Norvane::Resources::GetInstance()->ResetForModulePath("");
}

// "Export Playlists" is offered and writes the playlist archive at the chosen path; importing the
// archive adds its playlist; a playlist archive that cannot be imported (damaged, or gone) ends
// with the error text naming the file.
TEST(BrowserToolbarExport, PlaylistArchiveExportedThenImported)
{
    PresetTests::TemporaryFolder user;
    ScopedEnv programData("NORVANE_PROGRAM_DATA", user.Path());
    Norvane::Resources::GetInstance()->ResetForModulePath(user.Path() + "/module/Brisquel 2.so");
    PlaylistController::InitPlaylistFilePath();
    {
        Fixture f;
        PlaylistController& playlists = f.mBrowser->GetPlaylistController();
        playlists.CreateOrRenamePlaylist("Gig", 0, true, false);
        playlists.AppendPresets({f.PathOf(kPresets[0])}, 0, true);

        BrowserToolbarPreset::MainMenuLayout layout;
        const juce::PopupMenu menu = f.mToolbar->BuildMainMenu(layout);
        const std::vector<MenuItem> exports = Items(*SubMenu(menu, "Export"));
        EXPECT_EQ(exports[1], (MenuItem{"Export Playlists", BrowserToolbarPreset::kExportPlaylistsId, false, true, -1}));

        const juce::File archive(Norvane::ToJuceString(f.mFolder.Path() + "/Gig.tbplaylist"));
        f.mToolbar->ExportPlaylistsToFile(archive);
        ASSERT_TRUE(archive.existsAsFile());
        f.mToolbar->ImportFile(archive);
        EXPECT_EQ(f.mPopup->GetMessage()->GetText(), "Presets imported successfully.");
        ASSERT_EQ(playlists.GetPlaylists().size(), 2u);
        EXPECT_EQ(playlists.GetPlaylistName(1), "Gig_0");

        for (const std::string& name : {"damaged.tbplaylist", "gone.TBPLAYLIST"})
        {
            const std::string path = f.mFolder.Path() + "/" + name;
            if (name == "damaged.tbplaylist")
                PresetTests::WriteBytes(path, std::string("PK\x03\x04 not an archive"));
            f.mToolbar->ImportFile(juce::File(Norvane::ToJuceString(path)));
            EXPECT_EQ(f.mPopup->GetTitle()->GetText(), "Error");
            EXPECT_EQ(f.mPopup->GetMessage()->GetText(), "An error occured while importing " + path);
        }
        EXPECT_EQ(playlists.GetPlaylists().size(), 2u);

        // An archive that cannot be written says so.
        const std::string unwritable = f.mFolder.Path() + "/no such folder/Gig.tbplaylist";
        f.mToolbar->ExportPlaylistsToFile(juce::File(Norvane::ToJuceString(unwritable)));
        EXPECT_EQ(f.mPopup->GetTitle()->GetText(), "Error");
        EXPECT_EQ(f.mPopup->GetMessage()->GetText(), "An error occured while exporting the playlists to " + unwritable);
    }
    Norvane::Resources::GetInstance()->ResetForModulePath("");
}

// ---- Built from GUI XML, with the save popup ----

namespace {

const std::string kToolbarGui = std::string("<rootnode><components>") + popuptest::kSavePopupComponents + R"(
  <simple_browser_toolbar_preset title="Bar" x="0" y="0" w="260" h="40">
    <button title="Toolbar_Preset_Previous" x="0" y="0" w="30" h="40" monostable="1" />
    <button title="Toolbar_Preset_Preset" x="30" y="0" w="170" h="40" monostable="1" />
    <button title="Toolbar_Preset_Next" x="200" y="0" w="30" h="40" monostable="1" />
    <button title="Toolbar_Settings_Button" x="230" y="0" w="30" h="40" />
  </simple_browser_toolbar_preset>
</components></rootnode>)";

} // namespace

// The GUI builder makes the simple toolbar, which binds the popups; Save on a factory preset opens
// the save popup, whose Ok saves the live values under the identity typed there.
TEST(BrowserToolbarSave, SaveAsGoesThroughTheSavePopup)
{
    PresetTests::LogLines log;
    ToolbarFixture<SimpleBrowserToolbarPreset> f;
    ScopedEnv programData("NORVANE_PROGRAM_DATA", f.mFolder.Path());
    DUI::SmartComponent root("root");
    root.setBounds(0, 0, 1000, 700);
    factorytest::TestBuilder builder(&root, 0, &f.mManager);
    const std::string gui = f.mFolder.Path() + "/toolbar_gui.xml";
    std::ofstream(gui) << kToolbarGui;
    ASSERT_TRUE(builder.BuildUI(gui, "", false)) << builder.GetLastError();
    auto* toolbar = dynamic_cast<SimpleBrowserToolbarPreset*>(builder.FindComponent("Bar"));
    ASSERT_NE(toolbar, nullptr);
    EXPECT_EQ(f.mBrowser->GetToolbar(), toolbar);
    PresetSavePopup* popup = toolbar->GetSavePopup();
    ASSERT_NE(popup, nullptr);
    uitest::SignalRecorder recorder({"SaveDone"}, {});
    recorder.Listen(*toolbar, {"SaveDone"});

    PresetData factory;
    factory.mId = f.mBrowser->GetResultRows()[2].mId; // Felt, factory
    f.mManager.SetCurrent(factory);
    toolbar->Save(false);
    const std::vector<std::string> notices = log.Messages("notice");
    EXPECT_NE(std::find(notices.begin(), notices.end(), "can t save factory preset, use save as instead"), notices.end());
    ASSERT_TRUE(popup->isVisible());
    EXPECT_EQ(popup->GetNameEditor()->GetText(), "Felt");
    EXPECT_TRUE(recorder.mEvents.empty());

    popup->GetNameEditor()->SetText("Mine");
    popup->GetPackSelector()->GetTextBox()->SetText("My Bank");
    toolbar->GetNextButton()->SetToggleState(true);
    DUI::SmartComponent* ok = popup->GetChildComponent("Save Buttons Ok");
    ASSERT_NE(ok, nullptr);
    popup->onSmartComponentClicked(ok, uitest::EventAt(*ok, 1.0f, 1.0f));
    EXPECT_FALSE(popup->isVisible());
    EXPECT_TRUE(std::filesystem::exists(f.mPresets + "/" + InstrumentIds::kProductFullName + "/User/My Bank/Mine"));
    EXPECT_EQ(recorder.mEvents, (std::vector<std::string>{"SaveDone"}));
    EXPECT_EQ(f.mManager.GetCurrentPreset().mId.mName, "Mine");
    EXPECT_FALSE(toolbar->GetNextButton()->GetToggleState()); // the popup's close
    // The toolbar shows the saved preset, the results list it, and another instance's controller
    // over the same database finds it too.
    EXPECT_EQ(toolbar->GetPresetButton()->GetText(), "Mine");
    const std::vector<std::string> rows = f.RowNames();
    EXPECT_NE(std::find(rows.begin(), rows.end(), "Mine"), rows.end());
    PresetBrowserController other(f.mPresets + "/db.db3", nullptr, {InstrumentIds::kProductFullName}, false, false,
                                  false);
    other.PopulateAllVariations();
    other.RefreshResults();
    bool seen = false;
    for (const PresetRow& row : other.GetResultRows())
        seen = seen || (row.mId.mName == "Mine" && row.mId.mPackName == "My Bank");
    EXPECT_TRUE(seen);
}

// ---- Menus on a display ----

// The preset list opens asynchronously with its button on, and its answer comes back on the
// message thread: a dismissed menu turns the button off; a toolbar deleted while its menu is up is
// not called back.
TEST(BrowserToolbarMenuDisplay, TheMenuOpensAndClosesAsynchronouslyAndMayOutliveTheToolbar)
{
    if (!std::getenv("DISPLAY"))
        GTEST_SKIP() << "needs a display (the test command starts Xvfb)";
    uitest::CreateWindowManagerAtoms(); // before the fixture's pieces start JUCE's windowing
    Fixture f;
    uitest::ShowOnDesktop(f.mRoot, 400, 200);
    f.mToolbar->setBounds(0, 0, 300, 40);
    f.mToolbar->setVisible(true);
    Button& preset = f.Child("Toolbar_Preset_Preset");
    preset.setVisible(true);
    const auto pumpUntil = [](const std::function<bool()>& inDone) {
        for (int i = 0; i < 400 && !inDone(); ++i)
            juce::MessageManager::getInstance()->runDispatchLoopUntil(25);
        return inDone();
    };

    bool sawMenu = false;
    bool buttonOn = false;
    uitest::WhenModalShows([&](juce::Component&) {
        sawMenu = true;
        buttonOn = preset.GetToggleState();
        juce::PopupMenu::dismissAllActiveMenus();
    });
    f.mToolbar->onSmartComponentClicked(&preset, uitest::EventAt(preset, 1, 1));
    EXPECT_TRUE(preset.GetToggleState()); // the click returned at once, the menu still up
    EXPECT_TRUE(pumpUntil([&] { return sawMenu && !preset.GetToggleState(); }));
    EXPECT_TRUE(buttonOn);
    EXPECT_EQ(f.mToolbar->GetSelectedPath(), "");

    bool deleted = false;
    uitest::WhenModalShows([&](juce::Component&) {
        delete f.mRoot.UnregisterChild("Toolbar");
        deleted = true;
        juce::PopupMenu::dismissAllActiveMenus();
    });
    f.mToolbar->ShowPresetListMenu();
    EXPECT_TRUE(pumpUntil([&] { return deleted && juce::ModalComponentManager::getInstance()->getNumModalComponents() == 0; }));
    EXPECT_EQ(f.mRoot.GetChildComponent("Toolbar"), nullptr);
    f.mRoot.removeFromDesktop();
}

// The preset export's file dialog is titled with the current preset's origin ("User" or
// "Factory"), its bank and its name; closed, the export ends.
TEST(BrowserToolbarMenuDisplay, TheExportDialogIsTitledWithTheCurrentPresetsOriginBankAndName)
{
    if (!std::getenv("DISPLAY"))
        GTEST_SKIP() << "needs a display (the test command starts Xvfb)";
    uitest::CreateWindowManagerAtoms();
    Fixture f;
    uitest::ShowOnDesktop(f.mRoot, 400, 200);
    struct Case
    {
        bool mFactory;
        const char* mBank;
        const char* mName;
        const char* mTitle;
    };
    const Case cases[] = {
        {false, "User", "Scenario Keys", "Export Preset User/User/Scenario Keys"},
        {false, "Mine", "Late Set", "Export Preset User/Mine/Late Set"},
        {true, "Factory", "Concert Grand", "Export Preset Factory/Factory/Concert Grand"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.mTitle);
        PresetData preset;
        preset.mId = Id(c.mName, ProductIndex(), 0, c.mBank);
        preset.mId.mIsFactory = c.mFactory;
        f.mManager.OnPresetLoaded(preset, 0);
        std::string title;
        uitest::WhenModalShows([&](juce::Component& inDialog) {
            title = inDialog.getName().toStdString();
            inDialog.exitModalState(0);
        });
        f.mToolbar->ExportPreset();
        for (int i = 0; i < 400 && (title.empty() || juce::ModalComponentManager::getInstance()->getNumModalComponents() > 0); ++i)
            juce::MessageManager::getInstance()->runDispatchLoopUntil(25);
        EXPECT_EQ(title, c.mTitle);
    }
    f.mRoot.removeFromDesktop();
}

// ---- Menu icons, Save As of a playlist copy, the sound designers' window ----

namespace {

// The glyph of an item's icon, 0 without one; every icon is a centred text drawable.
juce::juce_wchar IconGlyph(const juce::PopupMenu::Item& inItem)
{
    const auto* text = dynamic_cast<const juce::DrawableText*>(inItem.image.get());
    if (!text)
        return 0;
    EXPECT_EQ(text->getJustification().getFlags(), 36) << inItem.text;
    return text->getText().isEmpty() ? 0 : text->getText()[0];
}

void CollectIcons(const juce::PopupMenu& inMenu, std::map<std::string, juce::juce_wchar>& outIcons)
{
    for (juce::PopupMenu::MenuItemIterator it(inMenu); it.next();)
    {
        const juce::PopupMenu::Item& item = it.getItem();
        if (!item.isSeparator)
            outIcons[item.text.toStdString()] = IconGlyph(item);
        if (item.subMenu)
            CollectIcons(*item.subMenu, outIcons);
    }
}

// A playlist view that records the Save As requests it gets.
class RecordingPlaylist : public PlaylistComponent
{
public:
    using PlaylistComponent::PlaylistComponent;
    void SaveSelectedAsPreset() override { ++mSaveRequests; }
    int mSaveRequests = 0;
};

} // namespace

// The main menu's items carry their icons, glyphs of the icon font; the sound-design window's item
// is there in sound-design mode only.
TEST(BrowserToolbarMainMenu, ItemsCarryTheirIcons)
{
    Fixture f;
    f.mToolbar->SetAudioSettingsEnabled(true);
    f.mManager.mSoundDesign = true;
    BrowserToolbarPreset::MainMenuLayout layout;
    std::map<std::string, juce::juce_wchar> icons;
    CollectIcons(f.mToolbar->BuildMainMenu(layout), icons);
    const std::map<std::string, juce::juce_wchar> expected = {
        {"Save (SD)", 0xE910},     {"Save Preset As...", 0xE911},   {"Import...", 0xE912},
        {"Export", 0xE911},        {"Export Preset...", 0xE911},    {"Export Bank", 0xE911},
        {"Resize Window", 0xE90F}, {"Audio Midi Settings", 0xE914}, {"Help", 0xE9F5},
        {"About", 0xE90E},         {"Open Sound Design Window ", 0},
    };
    for (const auto& [text, glyph] : expected)
    {
        ASSERT_EQ(icons.count(text), 1u) << text;
        EXPECT_EQ(icons[text], glyph) << text;
    }

    f.mManager.mSoundDesign = false;
    icons.clear();
    CollectIcons(f.mToolbar->BuildMainMenu(layout), icons);
    EXPECT_EQ(icons.count("Open Sound Design Window "), 0u);
    EXPECT_EQ(icons["Save Preset"], 0xE910);
}

// "Save Preset As..." on a playlist copy goes to the playlist view, which saves its selected song;
// on any other preset it is the toolbar's Save As.
TEST(BrowserToolbarMainMenu, SaveAsOfAPlaylistCopyGoesToThePlaylistView)
{
    Fixture f;
    RecordingPlaylist playlist("Playlist", f.mBrowser);
    BrowserToolbarPreset::MainMenuLayout layout;
    f.mToolbar->BuildMainMenu(layout);
    for (const int32_t copy : {3, 0})
    {
        PresetData current;
        current.mId = f.mBrowser->GetResultRows()[0].mId;
        current.mId.mPlaylistPreset = copy;
        f.mManager.SetCurrent(current);
        f.mToolbar->HandleMainMenuChoice(BrowserToolbarPreset::kSaveAsId, layout);
    }
    EXPECT_EQ(playlist.mSaveRequests, 1);
}

// The playlist view's Save As: a song's playlist copy is read from its file and, once confirmed,
// saved under the new identity as a user preset that is no playlist copy; an unreadable copy ends
// with the error message.
TEST(PlaylistSaveAsPreset, ASongsCopyIsSavedAsAnOrdinaryPreset)
{
    Fixture f;
    PlaylistComponent playlist("Playlist", f.mBrowser);
    // The fixture's GUI has the message popup but no save popup, which the view then names.
    EXPECT_THROW(playlist.InitAfterAllGUILoaded(&f.mBuilder), std::runtime_error);
    PresetData copy;
    copy.mId = Id("Song Copy", ProductIndex(), 0, "Bank A");
    copy.mId.mPlaylistPreset = 4;
    copy.mFloatMap = {{"Gain", 0.8f}};
    const std::string copyPath = f.mFolder.Path() + "/copies/Song Copy";
    ASSERT_TRUE(PresetData::WritePresetFile(copyPath, copy));
    PlaylistController& playlists = f.mBrowser->GetPlaylistController();
    Norvane::TestSupport::FillPlaylistEntries(playlists, {{"Live", {copyPath, "/nowhere"}}});

    playlist.SaveEntryAsPreset(1);
    EXPECT_EQ(playlist.GetPresetToSave().mId.mName, "Song Copy");
    PresetDataId identity = Id("Kept", ProductIndex(), 0, "Mine");
    identity.mPlaylistPreset = 4;
    identity.mIsFactory = true;
    playlist.PopupSaveOk(identity);
    PresetData saved;
    ASSERT_TRUE(PresetData::ReadPresetFile(f.mPresets + "/" + InstrumentIds::kProductFullName + "/User/Mine/Kept", saved,
                                           false, false));
    EXPECT_EQ(saved.mId.mPlaylistPreset, 0);
    EXPECT_FALSE(saved.mId.mIsFactory);
    EXPECT_EQ(saved.mFloatMap.at("Gain"), 0.8f);

    playlist.SaveEntryAsPreset(2);
    EXPECT_EQ(popuptest::Shown(*f.mPopup), "Error | An error occured while reading preset file.");
}

// The sound designers' window, a real top-level window: opened from the menu command, sized from
// the display, replaced by a second opening, deleted with its page when its close button is pressed
// and when the toolbar goes.
TEST(SoundDesignWindowDisplay, OpensReplacesAndForgetsItsWindow)
{
    if (!std::getenv("DISPLAY"))
        GTEST_SKIP() << "needs a display (the test command starts Xvfb)";
    uitest::CreateWindowManagerAtoms();
    auto f = std::make_unique<Fixture>();
    f->mManager.mSoundDesign = true;
    BrowserToolbarPreset::MainMenuLayout layout;
    f->mToolbar->BuildMainMenu(layout);
    using SoundDesignManager::ContentWindow;
    using SoundDesignManager::SoundDesignerWindow;

    f->mToolbar->HandleMainMenuChoice(BrowserToolbarPreset::kSoundDesignWindowId, layout);
    juce::Component::SafePointer<juce::DocumentWindow> first(f->mToolbar->GetSoundDesignWindow());
    ASSERT_NE(first.getComponent(), nullptr);
    EXPECT_EQ(first->getName(), "Sound Design Manager");
    EXPECT_TRUE(first->isOnDesktop());
    EXPECT_TRUE(first->isVisible());
    EXPECT_TRUE(first->isAlwaysOnTop());
    EXPECT_TRUE(first->isResizable());
    EXPECT_EQ(first->getBackgroundColour(), juce::Colour(0xfff0f0f0u));
    const juce::Rectangle<int> area = juce::Desktop::getInstance().getDisplays().getPrimaryDisplay()->userArea;
    auto* page = dynamic_cast<ContentWindow*>(first->getContentComponent());
    ASSERT_NE(page, nullptr);
    EXPECT_EQ(page->GetPresetManager(), &f->mManager);
    EXPECT_EQ(page->GetDisplayWidth(), area.getWidth());
    EXPECT_EQ(SoundDesignerWindow::BoundsFor(1000, 800), juce::Rectangle<int>(313, 50, 375, 700));

    f->mToolbar->HandleMainMenuChoice(BrowserToolbarPreset::kSoundDesignWindowId, layout);
    juce::Component::SafePointer<juce::DocumentWindow> second(f->mToolbar->GetSoundDesignWindow());
    EXPECT_EQ(first.getComponent(), nullptr);
    ASSERT_NE(second.getComponent(), nullptr);

    juce::Component::SafePointer<juce::Component> secondPage(second->getContentComponent());
    second->closeButtonPressed();
    EXPECT_EQ(f->mToolbar->GetSoundDesignWindow(), nullptr);
    EXPECT_EQ(second.getComponent(), nullptr);
    EXPECT_EQ(secondPage.getComponent(), nullptr);

    f->mToolbar->OpenSoundDesignWindow(&f->mManager);
    juce::Component::SafePointer<juce::DocumentWindow> third(f->mToolbar->GetSoundDesignWindow());
    ASSERT_NE(third.getComponent(), nullptr);
    f.reset();
    EXPECT_EQ(third.getComponent(), nullptr);
}
