// The preset browser panel built from a GUI file over a real preset database: how it binds its
// children to the browser controller, keeps the counter and the selection in step with the current
// preset, chooses the list's second column, and what its search slots and clear button do; the
// texts of a GUI that lacks a mandatory part.
#include "FactoryTestSupport.h"
#include "PresetManagerTestSupport.h"
#include "PresetTestSupport.h"
#include "UITestSupport.h"

#include "DeclarativeUI/SignalsSlots.h"
#include "PresetBrowser/PresetBrowserController.h"
#include "PresetBrowser/PresetBrowserPanel.h"
#include "PresetBrowser/PresetBrowserResultList.h"
#include "PresetBrowser/SmartFilledComponentWidget.h"
#include "PresetBrowser/SmartSearchBar.h"
#include "widgets/Button.h"
#include "widgets/PlaylistComponent.h"
#include "widgets/ZoomableComponent.h"

#include <gtest/gtest.h>

#include <boost/any.hpp>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <fstream>
#include <map>
#include <memory>
#include <string>
#include <vector>
#include "PlaylistEntries.h"

using namespace PresetManagerTests;
namespace DUI = Norvane::JuceNorvaneLib::DeclarativeUI;
using PresetTests::TemporaryFolder;

namespace {

const char* const kListLook =
    R"(title-color="ffc8a45a" header-color="ffa49c8c" bar-color="ff5c5850" font="&lt;Sans-Serif&gt;" )"
    R"(fontsize-title="13" fontsize="12" scrollbar-width="8" row-height="20" bg-hover-color="ff2c2c32" )"
    R"(bg-active-color="ff3a3a40" text-hover-color="ffffffff" text-active-color="ffc8a45a" )"
    R"(text-color-grey="ff8a8478" padding-x="0.02" text-color="ffe8dcc0" bg-color="ff141417")";
const char* const kGridLook =
    R"(item-h="20" padding="2" fontsize="13" text-color="ffe8dcc0" item-bg-color="ff2c2c32" )"
    R"(item-active-color="ffc8a45a" text-color-active="ff141417")";

struct GuiParts
{
    bool mBody = true;
    bool mHeader = true;
    bool mPopup = true;
};

// The browser panel of the tests: search bar and clear button, the header, the list in a scroll area
// 100 pixels high (five rows), the filter grids in "Filter Viewport", a playlist view, and the
// root's message popup.
std::string PanelGui(const GuiParts& inParts)
{
    std::string gui = "<rootnode><components>";
    gui += R"(<presetbrowser title="Browser" x="0" y="0" w="600" h="400" highlight-color="ff336699" darker-color-coef="0.25">)";
    gui += R"(<smartsearchbarpresetbrowser title="searchbar" x="10" y="10" w="300" h="30" />)";
    gui += R"(<button title="clear_searchbar_button" x="320" y="10" w="30" h="30" />)";
    gui += R"(<button title="filter_button" x="360" y="10" w="30" h="30" />)";
    if (inParts.mHeader)
        gui += std::string(R"(<presetbrowserresultlistheader title="PRL Header" x="0" y="50" w="400" h="40" )") + kListLook +
               R"(><button title="PRL Header Fav Button" x="370" y="4" w="20" h="16" /></presetbrowserresultlistheader>)";
    if (inParts.mBody)
        gui += std::string(R"(<zoomablecomponent title="PRL Scroll" x="0" y="90" w="400" h="100" attached_comp="PRL Body">)"
                           R"(<presetbrowserresultlist title="PRL Body" x="0" y="0" w="400" h="100" )") +
               kListLook + " /></zoomablecomponent>";
    gui += R"(<zoomablecomponent title="Filter Viewport" x="400" y="50" w="200" h="150" attached_comp="Filter Panel">)"
           R"(<smartcomponent title="Filter Panel" x="0" y="0" w="200" h="400" check-bounds="0">)";
    gui += std::string(R"(<smartfilledcomponent title="Types Filter" x="0" y="0" w="200" h="100" )") + kGridLook + " />";
    gui += std::string(R"(<smartfilledbank title="Packs Filter" x="0" y="100" w="200" h="100" )") + kGridLook + " />";
    gui += "</smartcomponent></zoomablecomponent>";
    gui += R"(<playlistcomponent title="Playlists Filter" x="0" y="200" w="400" h="100" />)";
    gui += "</presetbrowser>";
    if (inParts.mPopup)
        gui += R"(<message-popup title="MessagePopup" x="100" y="100" w="300" h="160" hide="1">)"
               R"(<button title="MessagePopup Title" x="0" y="0" w="300" h="20" />)"
               R"(<smartcomponent title="MessagePopup Message" x="0" y="30" w="300" h="40" />)"
               R"(<button title="MessagePopup Buttons 1" x="200" y="120" w="80" h="20" /></message-popup>)";
    gui += "</components></rootnode>";
    return gui;
}

// 15 presets in the banks "Factory", "Vintage" (factory) and "Mine" (user), four types, two designers.
PresetDataId PresetId(int inIndex)
{
    const char* const banks[] = {"Factory", "Vintage", "Mine"};
    const char* const types[] = {"Keys", "Pad", "Lead", "Bass"};
    char name[16];
    std::snprintf(name, sizeof(name), "Preset %02d", inIndex);
    PresetDataId id(banks[inIndex % 3], name, types[inIndex % 4], "Designer " + std::to_string(inIndex % 2));
    id.mIsFactory = inIndex % 3 != 2;
    id.mInstrumentIndex = 28;
    return id;
}

// Records the reserved filter-mode parameter the browser sets; GUI values from a table.
class PanelManager : public TestManager
{
public:
    void SetMapFilterMode(float inMode) override { mMapFilterMode = inMode; }
    bool GetGuiValue(const std::string& inName, float& outValue) override
    {
        const auto found = mGuiValues.find(inName);
        if (found == mGuiValues.end())
            return false;
        outValue = found->second;
        return true;
    }
    float mMapFilterMode = -1.0f;
    std::map<std::string, float> mGuiValues;
};

bool RunUntil(const std::function<bool()>& inCondition)
{
    for (int wait = 0; wait < 200 && !inCondition(); ++wait)
        juce::MessageManager::getInstance()->runDispatchLoopUntil(50);
    return inCondition();
}

class BrowserPanel : public ::testing::Test
{
protected:
    void SetUp() override
    {
        uitest::EnsureJuceGui();
        std::filesystem::create_directories(mFolder.Path() + "/presets");
        mController = new PresetBrowserController(mFolder.Path() + "/presets/db.db3", &mManager,
                                                  std::vector<std::string>{"Brisquel 2"}, false, false, false);
        mManager.SetPresetBrowserController(mController);
        mController->PopulateAllVariations();
        for (int i = 0; i < 15; ++i)
            mController->AddOrUpdatePreset(PresetId(i), PathOf(i), 1000, true);
        mController->UpdateSmartFilledControllers(false);
        // As the controller does once its database is up to date.
        mController->filterResultList(true, false);
        Norvane::TestSupport::FillPlaylistEntries(mController->GetPlaylistController(), {{"Set", {"Set/One", "Set/Two"}}});
        mController->GetPlaylistController().SetCurrentIndex(1, false, true);
    }
    void TearDown() override
    {
        // The tree goes first, as in the editor.
        mRoot.reset();
        mBuilder.reset();
    }

    std::string PathOf(int inIndex) const
    {
        const PresetDataId id = PresetId(inIndex);
        return mFolder.Path() + "/presets/" + id.mPackName + "/" + id.mName;
    }

    // Builds the GUI; false with the builder's error.
    bool Build(const GuiParts& inParts = GuiParts())
    {
        const std::string path = mFolder.Path() + "/browser_gui.xml";
        std::ofstream(path) << PanelGui(inParts);
        mRoot = std::make_unique<DUI::SmartComponent>("root");
        mRoot->setSize(600, 400);
        mBuilder = std::make_unique<factorytest::TestBuilder>(mRoot.get(), 0, &mManager);
        if (!mBuilder->BuildUI(path, "", false))
            return false;
        mPanel = dynamic_cast<PresetBrowser*>(mBuilder->FindComponent("Browser"));
        EXPECT_NE(mPanel, nullptr);
        return mPanel != nullptr;
    }
    std::string Error() const { return mBuilder->GetLastError(); }

    PresetBrowserResultList& List() const { return *mPanel->GetResultList(); }
    std::string Counter() const { return mPanel->GetResultHeader()->GetSecondText(); }
    int32_t RowOf(const std::string& inName) const
    {
        const std::vector<PresetRow>& rows = mController->GetResultRows();
        for (size_t r = 0; r < rows.size(); ++r)
            if (rows[r].mId.mName == inName)
                return static_cast<int32_t>(r);
        return -1;
    }
    template <typename Signature>
    std::function<Signature> Slot(const std::string& inName) const
    {
        DUI::SignalSlotEntry entry;
        EXPECT_TRUE(mPanel->GetSlot(inName, entry)) << inName;
        return boost::any_cast<std::function<Signature>>(entry.mValue);
    }

    TemporaryFolder mFolder;
    PanelManager mManager;
    PresetBrowserController* mController = nullptr; // the manager's
    std::unique_ptr<factorytest::TestBuilder> mBuilder;
    std::unique_ptr<DUI::SmartComponent> mRoot;
    PresetBrowser* mPanel = nullptr;
};

} // namespace

// The panel binds its children to the controller once built, fills the list and the counter, and
// unbinds everything when it goes.
TEST_F(BrowserPanel, BindsItsChildrenToTheControllerAndLetsGoWhenDestroyed)
{
    mController->SetFavoritesFirst(true);
    mController->SetSort(1, false, 5, false);
    ASSERT_TRUE(Build()) << Error();
    EXPECT_EQ(mController->GetPresetBrowser(), mPanel);
    ASSERT_NE(mPanel->GetResultList(), nullptr);
    ASSERT_NE(mPanel->GetSearchBar(), nullptr);
    ASSERT_NE(mPanel->GetFilterViewport(), nullptr);
    ASSERT_NE(mPanel->GetMessagePopup(), nullptr);
    EXPECT_EQ(List().GetRowCount(), 15);
    EXPECT_EQ(Counter(), "15 presets");
    EXPECT_EQ(mPanel->GetHighlightColour().getARGB(), 0xff336699u);
    EXPECT_FLOAT_EQ(mPanel->GetDarkerColourCoefficient(), 0.25f);
    EXPECT_EQ(mManager.mMapFilterMode, 1.0f);

    // The header shows the controller's columns (Name; Bank) and its favourites switch.
    EXPECT_EQ(mPanel->GetResultHeader()->GetColumns()[0].mLabel, "Name");
    EXPECT_EQ(mPanel->GetResultHeader()->GetColumns()[1].mLabel, "Bank");
    EXPECT_TRUE(mPanel->GetResultHeader()->GetFavoritesButton()->GetToggleState());

    // The grids inside the filter viewport are the controller's.
    auto* types = dynamic_cast<SmartFilledComponentWidget*>(mPanel->FindFilterComponent("Types Filter"));
    ASSERT_NE(types, nullptr);
    EXPECT_EQ(types->GetController(), &mController->GetTypesController());
    EXPECT_EQ(mController->GetTypesController().GetComponent(), types);
    EXPECT_EQ(FindPlaylistComponent(mController->GetPlaylistController()), mBuilder->FindComponent("Playlists Filter"));

    // The filter panel scrolls as the controller asks (hardware browsing keeps its item in view).
    mPanel->ScrollFilterPanelTo(50);
    EXPECT_EQ(mPanel->GetFilterPanelScroll(), 50);
    // The visible height of the 150-pixel area (less a scroll bar).
    EXPECT_GT(mPanel->GetFilterPanelHeight(), 100);
    EXPECT_LE(mPanel->GetFilterPanelHeight(), 150);
    // "filter_button" runs the query with the filters' selections.
    mController->GetTypesController().SetSelectedNames({"Keys"}, false);
    DUI::SmartComponent& filter = *mBuilder->FindComponent("filter_button");
    mPanel->onSmartComponentClicked(&filter, uitest::EventAt(filter, 2.0f, 2.0f));
    EXPECT_EQ(List().GetRowCount(), 4); // 0, 4, 8, 12
    mController->GetTypesController().SetSelectedNames({}, true);

    // The list's events reach the controller: a changed selection updates the counter.
    List().SetSelection({1, 2, 3}, false);
    List().NotifySelectionChanged(List().GetSelection());
    EXPECT_EQ(Counter(), "15 presets ( 3 selected )");

    mRoot.reset();
    EXPECT_EQ(mController->GetPresetBrowser(), nullptr);
    EXPECT_EQ(mController->GetTypesController().GetComponent(), nullptr);
    EXPECT_EQ(mController->GetPlaylistController().GetPlaylistView(), nullptr);
}

// Where the current preset is among the rows decides the selection, the scroll and the playlist's
// current entry; a playlist copy of a preset is never selected in the browser.
TEST_F(BrowserPanel, TheSelectionAndTheCounterFollowTheCurrentPreset)
{
    mController->SetSort(1, false, 2, false);
    ASSERT_TRUE(Build()) << Error();
    std::vector<int> signals;
    DUI::SignalSlotEntry entry;
    ASSERT_TRUE(mPanel->GetSignal("NewPresetToDisplay", entry));
    boost::any_cast<DUI::Signal<void(const std::string&, int)>*>(entry.mValue)->connect(
        [&signals](const std::string& inText, int inValue) {
            EXPECT_EQ(inText, "");
            signals.push_back(inValue);
        });
    const PresetDataId atRow5 = PresetId(5); // names sort as they are numbered
    ASSERT_EQ(RowOf(atRow5.mName), 5);
    PresetDataId elsewhere = PresetId(3);
    elsewhere.mPackName = "Unknown Bank";
    PresetDataId playlistCopy = atRow5;
    playlistCopy.mPlaylistPreset = 1;
    struct Case
    {
        const char* mWhat;
        PresetDataId mCurrent;
        std::vector<int32_t> mSelection;
        int32_t mPlaylistEntry;
    };
    const Case cases[] = {
        {"not among the rows", elsewhere, {}, 1},
        {"at row 5", atRow5, {5}, -1},
        {"a playlist copy", playlistCopy, {}, 1},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.mWhat);
        mController->GetPlaylistController().SetCurrentIndex(1, false, true);
        List().GetViewport()->setViewPosition(0, 0);
        PresetData current;
        current.mId = c.mCurrent;
        mManager.SetCurrent(current);
        signals.clear();
        mPanel->ClearSearch();
        EXPECT_EQ(List().GetSelection(), c.mSelection);
        EXPECT_EQ(Counter(), "15 presets");
        EXPECT_EQ(mController->GetPlaylistController().GetCurrentIndex(), c.mPlaylistEntry);
        EXPECT_EQ(signals, std::vector<int>{0});
        EXPECT_EQ(List().GetHighlightedRow(), -1);
        if (!c.mSelection.empty())
        {
            // Row 5 is below the five rows in view: the list scrolled to it, and it became the model's.
            EXPECT_GT(List().GetViewport()->getViewPositionY(), 0);
            EXPECT_EQ(mController->GetModel().mCurrentRow, 5);
            EXPECT_EQ(mController->GetModel().mCurrentPresetPath, PathOf(5));
        }
    }
}

// The second column follows the sort codes; whatever the codes, every controller row gets a row.
TEST_F(BrowserPanel, TheSecondColumnFollowsTheSortCodes)
{
    ASSERT_TRUE(Build()) << Error();
    struct Case
    {
        int32_t mPrimary;
        int32_t mSecondary;
        std::string PresetDataId::*mShown;
    };
    const Case cases[] = {
        {6, 3, &PresetDataId::mSoundDesigner},
        {1, 5, &PresetDataId::mPackName},
        {2, 1, &PresetDataId::mType},
        // Name and featured name no second-column value, unknown codes count as the defaults (6, 2):
        // the type.
        {1, 6, &PresetDataId::mType},
        {9, 0, &PresetDataId::mType},
        {0, 5, &PresetDataId::mPackName},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(std::to_string(c.mPrimary) + ", " + std::to_string(c.mSecondary));
        mController->SetSort(c.mPrimary, false, c.mSecondary, false);
        mController->filterResultList(true, true);
        const std::vector<PresetRow>& rows = mController->GetResultRows();
        ASSERT_EQ(rows.size(), 15u);
        ASSERT_EQ(List().GetRows().size(), rows.size());
        for (size_t r = 0; r < rows.size(); ++r)
        {
            EXPECT_EQ(List().GetRows()[r].mName, rows[r].mId.mName);
            EXPECT_EQ(List().GetRows()[r].mSecond, rows[r].mId.*c.mShown) << r;
        }
    }
}

// The codes kept in the preferences: one that names no value of its header column (or no number)
// leaves the default of that column.
TEST(BrowserPanelSortCodes, StoredCodesThatNameNoColumnOfTheirHeaderColumnKeepTheDefaults)
{
    struct Case
    {
        float mFirst;
        float mSecond;
        int32_t mPrimary;
        int32_t mSecondary;
    };
    const Case cases[] = {{1.0f, 5.0f, 1, 5}, {9.0f, 0.0f, 6, 2}, {3.0f, 1.0f, 6, 2},
                          {std::nanf(""), 4.0f, 6, 4}, {6.0f, 1.0e30f, 6, 2}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(std::to_string(c.mFirst) + ", " + std::to_string(c.mSecond));
        TemporaryFolder folder;
        PanelManager manager;
        manager.mGuiValues = {{"Pref_presetbrowserresultlist_column1_type", c.mFirst},
                              {"Pref_presetbrowserresultlist_column2_type", c.mSecond}};
        const PresetBrowserController controller(folder.Path() + "/db.db3", &manager,
                                                 std::vector<std::string>{"Brisquel 2"}, false, false, false);
        EXPECT_EQ(controller.GetSortColumn(), c.mPrimary);
        EXPECT_EQ(controller.GetSecondSortColumn(), c.mSecondary);
    }
}

// "UpdateSearchBar" gives the bar's text to the controller and marks row 0; with an empty bar the
// whole list comes back.
TEST_F(BrowserPanel, UpdateSearchBarRunsTheQueryWithTheBarsTextAndMarksRowZero)
{
    ASSERT_TRUE(Build()) << Error();
    mPanel->GetSearchBar()->SetText("Preset 1");
    Slot<void()>("UpdateSearchBar")();
    EXPECT_EQ(mController->GetSearchText(), "Preset 1");
    EXPECT_EQ(List().GetRowCount(), 5); // 10 to 14
    EXPECT_EQ(Counter(), "5 presets");

    mPanel->GetSearchBar()->Clear();
    Slot<void()>("UpdateSearchBar")();
    EXPECT_EQ(mController->GetSearchText(), "");
    EXPECT_EQ(List().GetRowCount(), 15);
    EXPECT_EQ(List().GetHighlightedRow(), 0);

    // ClearAllFilters: the filters' selections and the bar go, the list shows its top.
    mController->GetTypesController().SetSelectedNames({"Keys"}, false);
    mPanel->GetSearchBar()->SetText("Preset 1");
    Slot<void()>("UpdateSearchBar")();
    mPanel->GetResultHeader()->GetFavoritesButton()->SetToggleState(true);
    Slot<void()>("ClearAllFilters")();
    EXPECT_FALSE(mPanel->GetResultHeader()->GetFavoritesButton()->GetToggleState());
    EXPECT_TRUE(mController->GetTypesController().GetSelectedNames().empty());
    EXPECT_EQ(mPanel->GetSearchBar()->GetEditor().getText(), "");
    EXPECT_EQ(List().GetRowCount(), 15);
    EXPECT_EQ(List().GetViewport()->getViewPositionY(), 0);
    EXPECT_FALSE(mBuilder->FindComponent("Playlists Filter")->isVisible());
    Slot<void(int)>("ExpandFilterPlaylists")(1);
    EXPECT_TRUE(mBuilder->FindComponent("Playlists Filter")->isVisible());
}

// The header's star lists the favourites only, and stays lit while it does; off, every preset again.
TEST_F(BrowserPanel, TheFavouritesStarListsTheFavouritesOnly)
{
    ASSERT_TRUE(Build()) << Error();
    std::vector<std::string> keys;
    for (const char* name : {"Preset 03", "Preset 07"})
    {
        ASSERT_GE(RowOf(name), 0) << name;
        keys.push_back(std::to_string(mController->GetResultRows()[static_cast<size_t>(RowOf(name))].mKey));
    }
    mController->SetFavorites(keys, true);
    mController->filterResultList(true, true);
    ASSERT_EQ(List().GetRowCount(), 15);

    PresetBrowserResultListHeader& header = *mPanel->GetResultHeader();
    Button& star = *header.GetFavoritesButton();
    const auto press = [&](bool inOn) {
        star.SetToggleState(inOn); // as the button's own click does before it tells its listeners
        header.onSmartComponentClicked(&star, uitest::EventAt(star, 2.0f, 2.0f));
    };
    press(true);
    std::vector<std::string> names;
    for (const PresetRow& row : mController->GetResultRows())
        names.push_back(row.mId.mName);
    EXPECT_EQ(names, (std::vector<std::string>{"Preset 03", "Preset 07"}));
    EXPECT_EQ(List().GetRowCount(), 2);
    EXPECT_EQ(Counter(), "2 presets");
    EXPECT_TRUE(star.GetToggleState());
    press(false);
    EXPECT_EQ(List().GetRowCount(), 15);
    EXPECT_EQ(Counter(), "15 presets");
}

// A GUI without a mandatory part is refused with a text that names it.
TEST_F(BrowserPanel, MissingMandatoryPartsAreNamed)
{
    struct Case
    {
        GuiParts mParts;
        const char* mText;
    };
    const Case cases[] = {
        {{false, true, true}, "Failed to load mandatory component PRL Body"},
        {{true, false, true}, "Failed to load mandatory component PRL Header"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.mText);
        mRoot.reset();
        mBuilder.reset();
        EXPECT_FALSE(Build(c.mParts));
        // Located at the browser's element, whose children lack the part.
        EXPECT_NE(Error().find(std::string(">: ") + c.mText), std::string::npos) << Error();
    }
    // The builder logs what the last pass throws; the panel's own text names the popup and itself.
    mRoot.reset();
    mBuilder.reset();
    ASSERT_TRUE(Build({true, true, false})) << Error();
    try
    {
        mPanel->InitAfterAllGUILoaded(mBuilder.get());
        ADD_FAILURE() << "no message popup, no error";
    }
    catch (const std::runtime_error& inError)
    {
        EXPECT_STREQ(inError.what(), "Mandatory component MessagePopup not found  in PresetBrowser");
    }
    mRoot.reset();
    mBuilder.reset();
    mManager.SetPresetBrowserController(nullptr);
    mController = nullptr;
    try
    {
        PresetBrowser browser("Browser", &mManager);
        ADD_FAILURE() << "built without a controller";
    }
    catch (const std::runtime_error& inError)
    {
        EXPECT_STREQ(inError.what(), "The preset Browser Controller hasn't been created yet");
    }
}

class BrowserPanelDisplay : public BrowserPanel
{
};

// In a window: the clear button empties the search bar and gives the keyboard to the result list, so
// that the arrows move its selection at once.
TEST_F(BrowserPanelDisplay, ClearSearchLeavesTheKeyboardOnTheResultList)
{
    if (!std::getenv("DISPLAY"))
        GTEST_SKIP() << "needs a display (the test command starts Xvfb)";
    ASSERT_TRUE(Build()) << Error();
    uitest::ShowOnDesktop(*mRoot, 600, 400);
    mRoot->toFront(true);
    ASSERT_TRUE(RunUntil([this] { return mRoot->getPeer() && mRoot->getPeer()->isFocused(); }))
        << "the window got no focus";
    SmartSearchBarPresetBrowser& bar = *mPanel->GetSearchBar();
    bar.SetEditMode(true);
    bar.SetText("Preset");
    bar.Focus();
    ASSERT_TRUE(RunUntil([&bar] { return bar.GetEditor().hasKeyboardFocus(false); }));
    // The current preset is at row 2: the new results select it again.
    PresetData current;
    current.mId = PresetId(2);
    mManager.SetCurrent(current);

    Button& clear = *mPanel->GetClearSearchButton();
    // The button's click, as it reports it to its listeners.
    mPanel->onSmartComponentClicked(&clear, uitest::EventAt(clear, 5.0f, 5.0f));
    EXPECT_EQ(bar.GetEditor().getText(), "");
    ASSERT_TRUE(RunUntil([this] { return List().hasKeyboardFocus(false); }));
    EXPECT_EQ(List().GetSelection(), std::vector<int32_t>{2});
    juce::Component::getCurrentlyFocusedComponent()->keyPressed(juce::KeyPress(juce::KeyPress::downKey));
    EXPECT_EQ(List().GetSelection(), std::vector<int32_t>{3});
    mRoot->removeFromDesktop();
}
