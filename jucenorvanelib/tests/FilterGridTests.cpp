// The browser's filter grids over a real preset database: clicks narrow the result list as an
// independent query says, unavailable names are dimmed, bank deletion from the right-click menu,
// the grid's layout and its sizes before the first real width, and the editable button's rename box.
#include "PresetBrowser/BrowserSharedPieces.h"
#include "PresetBrowser/EditableButton.h"
#include "PresetBrowser/PresetBrowserController.h"
#include "PresetBrowser/SmartFilledComponentWidget.h"
#include "PresetBrowser/SmartFilledController.h"

#include "BrowserViewRecorders.h"
#include "PresetManagerTestSupport.h"
#include "PresetTestSupport.h"
#include "ControlTestSupport.h"
#include "UITestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <memory>
#include <set>
#include <string>
#include <vector>

using namespace Norvane::JuceNorvaneLib;
using PresetTests::TemporaryFolder;

namespace {

// One row of the preset table. FilterGrid's constructor turns each row into a PresetDataId and
// also uses mBank and mName to build the preset's path. An empty mStyles, as in P04 and P15, gives
// a preset that drops out as soon as one style is selected.
struct PresetLine
{
    const char* mName;
    const char* mBank;
    const char* mType;
    std::vector<std::string> mStyles;
};

// Two factory banks and a user bank; "Bass" only in "Factory".
const std::vector<PresetLine> kPresets = {
    {"P01", "Factory", "Keys", {"Bright"}},         {"P02", "Factory", "Keys", {"Dark"}},
    {"P03", "Factory", "Pad", {"Bright", "Soft"}},  {"P04", "Factory", "Lead", {}},
    {"P05", "Factory", "Bass", {"Dark", "Soft"}},   {"P06", "Factory", "Bass", {"Bright", "Dark"}},
    {"P07", "Studio", "Keys", {"Bright", "Dark"}},  {"P08", "Studio", "Pad", {"Soft"}},
    {"P09", "Studio", "Pad", {"Bright"}},           {"P10", "Studio", "Lead", {"Bright", "Dark", "Soft"}},
    {"P11", "Mine", "Keys", {"Bright"}},            {"P12", "Mine", "Keys", {"Soft"}},
    {"P13", "Mine", "Pad", {"Dark"}},               {"P14", "Mine", "Lead", {"Bright", "Soft"}},
    {"P15", "Mine", "Pad", {}},
};

// Attributes shared by the grids here. mElemByRow keeps its default, so a test that wants fixed
// columns sets it itself. The item height of 20 is the base of the pixel figures checked in the
// layout tests.
SmartFilledAttributes GridAttributes()
{
    SmartFilledAttributes a;
    a.mItemHeight = 20;
    a.mItemBgColour = juce::Colours::black;
    // The red of this colour is 0x20, well below that of dimmed text, so a selected item's
    // background cannot pass for text in BrightestRed.
    a.mItemActiveColour = juce::Colour(0xff202060u);
    return a;
}

// The browser view of the test: the three grids found by name.
class GridBrowser : public PresetTests::RecordingBrowserView
{
public:
    GridBrowser()
    {
        // The cast gives the braced list one element type; without it the type of the list could
        // not be deduced, since mPacks is a SmartFilledBank.
        for (auto* grid : {&mTypes, static_cast<SmartFilledComponentWidget*>(&mPacks), &mStyles})
        {
            // A real width from the start, so the filter tests do not depend on the zero-width
            // case that SizesStayFiniteAtEveryWidth covers.
            grid->setBounds(0, 0, 300, 20);
            grid->SetTextColour(juce::Colours::white);
        }
    }
    // Hands out pointers to this view's own members, and null for a name it does not have. Whoever
    // keeps such a pointer must let go of it before the view is destroyed.
    SmartFilledComponent* FindFilterComponent(const std::string& inName) override
    {
        if (inName == "Types Filter")
            return &mTypes;
        if (inName == "Packs Filter")
            return &mPacks;
        if (inName == "Characteristics Filter")
            return &mStyles;
        return nullptr;
    }

    SmartFilledComponentWidget mTypes{"Types Filter", GridAttributes()};
    SmartFilledBank mPacks{"Packs Filter", GridAttributes()};
    SmartFilledComponentWidget mStyles{"Characteristics Filter", GridAttributes()};
};

// Fixture with a controller over a fresh database of the kPresets rows, attached to a view with
// three real grids. The tests click items through Click, then compare what the controller lists
// (ResultNames) with what SQL finds (Expected).
class FilterGrid : public ::testing::Test
{
protected:
    // The order matters: the rows are committed first, then the filter controllers read them, then
    // the view is attached and its grids completed, and last the result list is made for the first
    // time.
    FilterGrid()
    {
        uitest::EnsureJuceGui();
        // The database file is to lie in this folder, so the folder has to exist before the
        // controller opens it.
        std::filesystem::create_directories(mFolder.Path() + "/presets");
        mBrowser = std::make_unique<PresetBrowserController>(mFolder.Path() + "/presets/db.db3", &mManager,
                                                             std::vector<std::string>{"Brisquel 2"}, false, false,
                                                             false);
        mBrowser->PopulateAllVariations();
        {
            // All rows go in under one transaction. The inner block ends it before the controllers
            // are refreshed below.
            Transaction transaction(mBrowser->GetDatabase());
            for (const PresetLine& line : kPresets)
            {
                // The bank comes first here, while a table row starts with the preset's name.
                PresetDataId id(line.mBank, line.mName, line.mType, "Designer");
                // Compared as std::string because mBank is a char pointer; a plain != would
                // compare addresses. Only "Mine" becomes a user bank.
                id.mIsFactory = std::string(line.mBank) != "Mine";
                id.mStyles = line.mStyles;
                id.mInstrumentIndex = 28;
                // Only the path is recorded, such as presets/Studio/P07; the fixture writes no
                // preset file there.
                mBrowser->AddOrUpdatePreset(id, mFolder.Path() + "/presets/" + line.mBank + "/" + line.mName, 1000,
                                            true);
            }
            EXPECT_TRUE(transaction.Commit());
        }
        mBrowser->UpdateSmartFilledControllers(false);
        mBrowser->SetPresetBrowser(&mView);
        for (auto* grid : {&mView.mTypes, static_cast<SmartFilledComponentWidget*>(&mView.mPacks), &mView.mStyles})
            grid->CompleteGui(nullptr);
        mBrowser->filterResultList(true, true);
    }
    // Detaches the view while it still exists. Members are destroyed in reverse order, so mView
    // goes before mBrowser, and the controller would otherwise be left holding a destroyed view
    // during its own destruction.
    ~FilterGrid() override { mBrowser->ClearViews(); }

    // A click on the named item of a grid, as the item reports it: its state flips, then the grid hears.
    static void Click(SmartFilledComponentWidget& ioGrid, const std::string& inName, bool inCtrl = false)
    {
        // A failed ASSERT leaves Click only: the failure is recorded, but the calling test carries
        // on with its next line.
        FilterItem* item = Item(ioGrid, inName);
        ASSERT_NE(item, nullptr) << inName;
        item->SetToggleState(!item->GetToggleState());
        ioGrid.onSmartComponentClicked(
            item, uitest::EventAt(*item, 2.0f, 2.0f,
                                  inCtrl ? juce::ModifierKeys(juce::ModifierKeys::ctrlModifier) : juce::ModifierKeys()));
    }
    // Returns the first item in use whose text is exactly the name, or null if there is none. The
    // item still belongs to the grid. The deletion test relies on the null to see that a bank has
    // gone.
    static FilterItem* Item(const SmartFilledComponentWidget& inGrid, const std::string& inName)
    {
        for (size_t i = 0; i < inGrid.GetVisibleCount(); ++i)
            if (inGrid.GetItem(i)->GetText() == inName)
                return inGrid.GetItem(i);
        return nullptr;
    }

    // A set, so the order of the rows is not checked. The names in kPresets are all different, so
    // the size of the set can be compared with the number of presets.
    std::set<std::string> ResultNames() const
    {
        std::set<std::string> names;
        for (const PresetRow& row : mBrowser->GetResultRows())
            names.insert(row.mId.mName);
        return names;
    }

    // The presets that match, asked of the database directly: any of the banks, any of the types,
    // every one of the styles.
    std::set<std::string> Expected(const std::vector<std::string>& inBanks, const std::vector<std::string>& inTypes,
                                   const std::vector<std::string>& inStyles)
    {
        // Turns names into a quoted SQL list: {"Keys", "Pad"} becomes 'Keys','Pad'.
        auto list = [](const std::vector<std::string>& inNames) {
            std::string text;
            for (const std::string& name : inNames)
                text += (text.empty() ? "'" : ",'") + name + "'";
            return text;
        };
        // "WHERE 1" is true for every row, so each filter below can be added as " AND ...". With
        // three empty lists the query returns all the presets.
        std::string sql = "SELECT pi.name FROM Preset_Id pi JOIN Packs p ON p.key_id = pi.pack JOIN Types t ON "
                          "t.key_id = pi.type WHERE 1";
        // An empty list adds no condition, just as a grid with nothing selected does not narrow
        // the results.
        if (!inBanks.empty())
            sql += " AND p.name IN (" + list(inBanks) + ")";
        if (!inTypes.empty())
            sql += " AND t.name IN (" + list(inTypes) + ")";
        // One subquery per style, so a preset must have them all; a single IN list would accept
        // any one of them. "Bright" with "Dark" leaves P06, P07 and P10.
        for (const std::string& style : inStyles)
            sql += " AND pi.key_id IN (SELECT pc.preset_key FROM Preset_Characteristics pc JOIN Characteristics c "
                   "ON c.key_id = pc.characteristic_key WHERE c.name = '" + style + "')";
        std::vector<std::string> rows;
        // The query selects a single column, so each text appended to rows is one preset name.
        mBrowser->GetDatabase().execute(sql, {}, &AppendRowTexts, &rows);
        return std::set<std::string>(rows.begin(), rows.end());
    }

    // The order of these members counts. The folder and the manager are declared before the
    // controller that uses them and so outlive it.
    TemporaryFolder mFolder;
    PresetManagerTests::TestManager mManager;
    std::unique_ptr<PresetBrowserController> mBrowser;
    GridBrowser mView;
};

// The brightest red of a component painted headless (white text on black: the text's own alpha).
int BrightestRed(juce::Component& inComponent)
{
    const juce::Image image = inComponent.createComponentSnapshot(inComponent.getLocalBounds(), true, 1.0f);
    // The maximum is taken because the smoothed edges of the letters are darker than the text
    // colour; one fully covered pixel is enough to show the real strength.
    int brightest = 0;
    for (int y = 0; y < image.getHeight(); ++y)
        for (int x = 0; x < image.getWidth(); ++x)
            brightest = std::max(brightest, static_cast<int>(image.getPixelAt(x, y).getRed()));
    return brightest;
}

} // namespace

// Each case is checked at three levels: the selection the controllers hold, the selection and
// toggle states the type grid shows, and the resulting presets against the SQL query.
TEST_F(FilterGrid, ClicksNarrowTheResultsAsTheDatabaseSays)
{
    struct Case
    {
        const char* mWhat;
        std::vector<std::pair<std::string, std::string>> mClicks; // (grid, name); a '+' before the name: Ctrl
        // The selection expected once all clicks are done, not the clicks themselves. The same
        // three lists are then passed to Expected.
        std::vector<std::string> mBanks;
        std::vector<std::string> mTypes;
        std::vector<std::string> mStyles;
    };
    // A plain click on a second type replaces the first, while styles add up without Ctrl. Two
    // results by hand: "Studio" with "Pad" gives P08 and P09; "Factory" with "Dark" and "Soft"
    // gives P05 alone.
    const Case cases[] = {
        {"nothing", {}, {}, {}, {}},
        {"user bank", {{"bank", "Mine"}}, {"Mine"}, {}, {}},
        {"one type", {{"type", "Keys"}}, {}, {"Keys"}, {}},
        {"a second type replaces the first", {{"type", "Keys"}, {"type", "Pad"}}, {}, {"Pad"}, {}},
        {"Ctrl adds a type", {{"type", "Keys"}, {"type", "+Pad"}}, {}, {"Keys", "Pad"}, {}},
        {"a second click deselects", {{"type", "Keys"}, {"type", "Keys"}}, {}, {}, {}},
        {"one style", {{"style", "Bright"}}, {}, {}, {"Bright"}},
        {"two styles combine with AND", {{"style", "Bright"}, {"style", "Dark"}}, {}, {}, {"Bright", "Dark"}},
        {"bank and type", {{"bank", "Studio"}, {"type", "Pad"}}, {"Studio"}, {"Pad"}, {}},
        {"bank and two styles", {{"bank", "Factory"}, {"style", "Dark"}, {"style", "Soft"}}, {"Factory"}, {},
         {"Dark", "Soft"}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.mWhat);
        // The cases share one controller, so each has to start without the selection left by the
        // one before.
        mBrowser->ClearAllFilters(true);
        for (const auto& [grid, name] : c.mClicks)
        {
            // Any grid word other than "bank" or "type" means the styles grid.
            SmartFilledComponentWidget& target =
                grid == "bank" ? mView.mPacks : grid == "type" ? mView.mTypes : mView.mStyles;
            const bool ctrl = name[0] == '+';
            // The '+' is only a mark of the table and is cut off before the item is looked up:
            // "+Pad" is a Ctrl click on "Pad".
            Click(target, ctrl ? name.substr(1) : name, ctrl);
        }
        // Copies the controller's names into a vector that can be compared with the lists of the
        // case. The order counts in that comparison.
        auto selected = [](const SmartFilledController& inController) {
            return std::vector<std::string>(inController.GetSelectedNames().begin(),
                                            inController.GetSelectedNames().end());
        };
        EXPECT_EQ(selected(mBrowser->GetPacksController()), c.mBanks);
        EXPECT_EQ(selected(mBrowser->GetTypesController()), c.mTypes);
        EXPECT_EQ(selected(mBrowser->GetCharacteristicsController()), c.mStyles);
        EXPECT_EQ(mView.mTypes.GetSelectedNames(), c.mTypes);
        const std::set<std::string> expected = Expected(c.mBanks, c.mTypes, c.mStyles);
        // Keeps a case from passing merely because the query and the browser both found nothing.
        EXPECT_FALSE(expected.empty());
        EXPECT_EQ(ResultNames(), expected);
        // The items' toggle states follow the controller's selection.
        for (size_t i = 0; i < mView.mTypes.GetVisibleCount(); ++i)
        {
            const FilterItem& item = *mView.mTypes.GetItem(i);
            EXPECT_EQ(item.GetToggleState(),
                      std::find(c.mTypes.begin(), c.mTypes.end(), item.GetText()) != c.mTypes.end())
                << item.GetText();
        }
    }
}

// A type is unavailable when no preset of the selected bank has it. "Bass" exists only as P05 and
// P06 in "Factory", so selecting "Mine" rules it out, while "Keys" remains through P11 and P12.
TEST_F(FilterGrid, AnUnavailableNameIsDimmedAndDisabled)
{
    Click(mView.mPacks, "Mine"); // the user bank has no "Bass"
    FilterItem* bass = Item(mView.mTypes, "Bass");
    FilterItem* keys = Item(mView.mTypes, "Keys");
    ASSERT_NE(bass, nullptr);
    ASSERT_NE(keys, nullptr);
    EXPECT_FALSE(bass->isEnabled());
    EXPECT_TRUE(keys->isEnabled());
    // 0x66 is 102, or 0.4 of 255: white text over black at 40 percent. The margin of 2 allows for
    // rounding in the painting.
    EXPECT_NEAR(BrightestRed(*bass), 0x66, 2);
    EXPECT_EQ(BrightestRed(*keys), 0xff);

    // Selected, an unavailable name stays enabled at full strength.
    Click(mView.mTypes, "Keys");
    // Set through the controller, not by a click. The checks below reuse the bass pointer found
    // earlier, so they depend on the grid keeping its items when the selection changes.
    mBrowser->GetTypesController().SetSelectedNames({"Bass"}, false);
    EXPECT_TRUE(bass->isEnabled());
    EXPECT_EQ(BrightestRed(*bass), 0xff);
}

// Checks the rule in two places: the entries the menu offers, and DeleteBank itself, which has to
// refuse even when called without the menu.
TEST_F(FilterGrid, FactoryBanksOfferNoDeleteOutsideSoundDesign)
{
    struct Case
    {
        const char* mBank;
        bool mSoundDesign;
        std::vector<std::string> mEntries;
    };
    // "Factory" offers nothing in either mode, "Studio" can be deleted only in sound design, and
    // the user bank offers both deletion and export outside it.
    const Case cases[] = {
        {"Factory", false, {}},
        {"Factory", true, {}},
        {"Studio", false, {}},
        {"Studio", true, {"Delete bank Studio"}},
        {"Mine", false, {"Delete bank Mine", "Export bank Mine"}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(std::string(c.mBank) + (c.mSoundDesign ? " in sound design" : ""));
        mManager.mSoundDesign = c.mSoundDesign;
        std::vector<std::string> entries;
        // The menu is built but not shown, so its entries can be read without a window or a user's
        // choice.
        const juce::PopupMenu menu = mView.mPacks.BuildBankMenu(c.mBank);
        // The iterator starts before the first entry, so next() comes before getItem(), and an
        // empty menu leaves entries empty.
        for (juce::PopupMenu::MenuItemIterator it(menu); it.next();)
            entries.push_back(it.getItem().text.toStdString());
        EXPECT_EQ(entries, c.mEntries);
    }

    // A right click on a factory bank does nothing; the controller refuses the deletion too.
    mManager.mSoundDesign = false;
    for (const char* bank : {"Factory", "Studio"})
        mView.mPacks.onSmartComponentClicked(
            Item(mView.mPacks, bank),
            uitest::EventAt(*Item(mView.mPacks, bank), 2.0f, 2.0f,
                            juce::ModifierKeys(juce::ModifierKeys::rightButtonModifier)));
    // DeleteBank is called on the derived type, hence the cast. static_cast does no check at run
    // time, so this holds only while the controller really is a PacksController.
    auto& packs = static_cast<PacksController&>(mBrowser->GetPacksController());
    // Outside sound design both factory banks must survive, and an unknown name must change
    // nothing: three banks and all fifteen presets are still there afterwards.
    packs.DeleteBank("Studio");
    packs.DeleteBank("Factory");
    packs.DeleteBank("No such bank");
    EXPECT_EQ(mBrowser->GetPackNames(2), (std::vector<std::string>{"Factory", "Studio", "Mine"}));
    EXPECT_EQ(ResultNames().size(), kPresets.size());

    // The user bank may be deleted outside sound design. P11 to P15 go with it and ten presets
    // remain, listed without the test asking for a new filtering.
    packs.DeleteBank("Mine");
    EXPECT_EQ(mBrowser->GetPackNames(2), (std::vector<std::string>{"Factory", "Studio"}));
    EXPECT_EQ(ResultNames(), Expected({"Factory", "Studio"}, {}, {}));
    // The grid has to drop the name too, not only the database and the result list.
    EXPECT_EQ(Item(mView.mPacks, "Mine"), nullptr);
}

// Closing a section has two outcomes: with nothing selected the whole grid is hidden, and with a
// selection the grid stays and shows the selected items alone.
TEST_F(FilterGrid, ClosingASectionKeepsOnlyItsSelection)
{
    mBrowser->GetTypesController().SetVisible(false);
    EXPECT_FALSE(mView.mTypes.isVisible());

    mBrowser->GetTypesController().SetVisible(true);
    Click(mView.mTypes, "Pad");
    mBrowser->GetTypesController().SetVisible(false);
    EXPECT_TRUE(mView.mTypes.isVisible());
    EXPECT_TRUE(mView.mTypes.IsShowingSelectedOnly());
    // isVisible reads the item's own flag. The comparison works both ways: "Pad" has to be shown
    // and every other item counted has to be hidden.
    for (size_t i = 0; i < mView.mTypes.GetVisibleCount(); ++i)
        EXPECT_EQ(mView.mTypes.GetItem(i)->isVisible(), mView.mTypes.GetItem(i)->GetText() == "Pad");
    // With only "Pad" left to place, the grid must shrink to one row.
    EXPECT_EQ(mView.mTypes.GetRowCount(), 1);
}

// Sizes before the first real width and at the smallest zoom: never a 0-high row, never a NaN font.
TEST(FilterGridLayout, SizesStayFiniteAtEveryWidth)
{
    uitest::EnsureJuceGui();
    struct Case
    {
        // The width while the names are loaded, then the width the grid is resized to. A width of
        // 0 stands for a grid that has not been laid out yet.
        int mWidthAtLoad;
        int mWidthAfter;
    };
    for (const Case& c : {Case{0, 300}, Case{300, 0}, Case{300, 10}, Case{0, 0}, Case{300, 1}})
    {
        SCOPED_TRACE(std::to_string(c.mWidthAtLoad) + " then " + std::to_string(c.mWidthAfter));
        SmartFilledAttributes attributes = GridAttributes();
        // With a fixed number of columns the cells have to share the grid's width, which is where
        // a width of 0 or 1 is hardest.
        attributes.mElemByRow = 3;
        SmartFilledComponentWidget grid("grid", attributes);
        grid.setBounds(0, 0, c.mWidthAtLoad, 20);
        // Here the names arrive before CompleteGui, while ColumnsAndFlow completes the grid first,
        // so both orders are exercised.
        grid.SetNames({"Keys", "Pad", "Lead", "Bass"}, false, true);
        grid.CompleteGui(nullptr);
        // Only the width changes; the height stays the one the grid has at this point.
        grid.setBounds(0, 0, c.mWidthAfter, grid.getHeight());
        // Both checks are needed: an infinite scale would pass the test for more than 0, and a
        // finite one could still be 0 or negative.
        EXPECT_TRUE(std::isfinite(grid.GetItemScale()));
        EXPECT_GT(grid.GetItemScale(), 0.0f);
        EXPECT_GE(grid.getHeight(), 1);
        for (size_t i = 0; i < grid.GetVisibleCount(); ++i)
        {
            const FilterItem& item = *grid.GetItem(i);
            EXPECT_GE(item.getHeight(), 1);
            EXPECT_TRUE(std::isfinite(item.GetFont().getHeight()));
            EXPECT_GT(item.GetFont().getHeight(), 0.0f);
        }
    }
}

// Covers the two ways of placing items: equal cells when mElemByRow is set, and items as wide as
// their text needs, wrapped to the next row, when it is not.
TEST(FilterGridLayout, ColumnsAndFlow)
{
    uitest::EnsureJuceGui();
    SmartFilledAttributes attributes = GridAttributes();
    attributes.mElemByRow = 3;
    SmartFilledComponentWidget columns("columns", attributes);
    columns.setBounds(0, 0, 300, 20);
    columns.CompleteGui(nullptr);
    columns.SetNames({"A", "B", "C", "D"}, false, true);
    // Cells of 99 pixels, 1.5 pixels apart; the fourth item starts the second row.
    EXPECT_EQ(columns.GetItem(0)->getBounds(), juce::Rectangle<int>(0, 0, 99, 20));
    // The cells start 99 + 1.5 = 100.5 pixels apart and lose the fraction: the second is at 100,
    // the third at 2 x 100.5 = 201. Three cells and two gaps fill the width exactly: 3 x 99 + 2 x
    // 1.5 = 300.
    EXPECT_EQ(columns.GetItem(1)->getX(), 100);
    EXPECT_EQ(columns.GetItem(2)->getX(), 201);
    EXPECT_EQ(columns.GetItem(3)->getBounds(), juce::Rectangle<int>(0, 21, 99, 20));
    EXPECT_EQ(columns.GetRowCount(), 2);
    // 43 pixels: two rows of 20 and three spacings of 1. The last item ends at 21 + 20 = 41, so
    // the grid reaches a little below it.
    EXPECT_EQ(columns.getHeight(), 1 * 3 + 2 * 20);

    SmartFilledComponentWidget flow("flow", GridAttributes());
    flow.setBounds(0, 0, 120, 20);
    flow.CompleteGui(nullptr);
    flow.SetNames({"A", "A rather long name", "B"}, false, true);
    EXPECT_GE(flow.GetItem(0)->getWidth(), 40); // at least twice as wide as high
    EXPECT_EQ(flow.GetItem(0)->getY(), 0);
    EXPECT_GT(flow.GetItem(1)->getY(), 0); // too wide for what is left of the first row
    // One row for each item: the long name does not fit beside "A", and "B" does not fit beside
    // the long name.
    EXPECT_EQ(flow.GetRowCount(), 3);

    // An empty list: no item in use, the grid as high as the scale truncated.
    flow.SetNames({}, false, true);
    EXPECT_EQ(flow.GetRowCount(), 0);
    EXPECT_EQ(flow.getHeight(), 1);
}

// The " + " item follows the names and serves for adding one. It counts as an item in use but must
// not appear among the selected names, even when it is asked for.
TEST(FilterGridLayout, LastElementIsNeverSelected)
{
    uitest::EnsureJuceGui();
    SmartFilledAttributes attributes = GridAttributes();
    attributes.mLastElement = true;
    attributes.mLastElementName = " + ";
    EditableSmartFilledComponent grid("tags", attributes, 100);
    grid.setBounds(0, 0, 300, 20);
    grid.CompleteGui(nullptr);
    grid.SetNames({"Warm", "Soft", "Wide"}, false, true);
    // Three names and " + ". This is an ASSERT because GetItem(3) on the next line needs the
    // fourth item.
    ASSERT_EQ(grid.GetVisibleCount(), 4u);
    EXPECT_EQ(grid.GetItem(3)->GetText(), " + ");
    grid.SelectNames({"Soft", " + "}, false);
    EXPECT_EQ(grid.GetSelectedNames(), std::vector<std::string>{"Soft"});

    // Typing an existing name and closing the box restores " + " without a duplicate; a new name is added.
    for (const auto& [typed, expected] :
         std::vector<std::pair<std::string, std::vector<std::string>>>{
             {"Warm", {"Warm", "Soft", "Wide", " + "}},
             {"", {"Warm", "Soft", "Wide", " + "}},
             {"Dark", {"Warm", "Soft", "Wide", "Dark", " + "}}})
    {
        SCOPED_TRACE("typed \"" + typed + "\"");
        // Looked up again in each pass, since a newly added name moves " + " to another position.
        // The passes share one grid, so "Dark" comes last, after the two that must leave the list
        // as it was.
        FilterItem& add = *grid.GetItem(grid.GetVisibleCount() - 1);
        // Stands in for the user's actions: on opens the item for typing, SetText gives the typed
        // name, and off closes it, which is when the grid takes the name in.
        add.SetToggleState(true);
        add.SetText(typed);
        add.SetToggleState(false);
        std::vector<std::string> texts;
        // Read through the grid and not through add, which need not be the last item once "Dark"
        // has joined the list.
        for (size_t i = 0; i < grid.GetVisibleCount(); ++i)
            texts.push_back(grid.GetItem(i)->GetText());
        EXPECT_EQ(texts, expected);
    }
}

// The rename box accepts only the name characters, and at most its length.
TEST(EditableButtonBox, TypedNamesAreLimited)
{
    uitest::EnsureJuceGui();
    struct Case
    {
        int32_t mMaxLength;
        std::string mTyped;
        std::string mKept;
    };
    // Characters that are not allowed are dropped one by one and the rest is kept, so the second
    // text shrinks to "abcdefg". Text that is too long is cut, not refused: 40 letters become 32,
    // and "A name of twenty" is exactly 16 characters.
    const Case cases[] = {
        {32, "Grand (Soft) [v2] {x} & Tom's_-.", "Grand (Soft) [v2] {x} & Tom's_-."},
        {32, "a/b,c;d:e\"f\\g", "abcdefg"},
        {32, std::string(40, 'x'), std::string(32, 'x')},
        {16, "A name of twenty chars", "A name of twenty"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.mTyped);
        FilterItem button("item", true);
        button.setBounds(0, 0, 200, 20);
        button.SetInputRestrictions(c.mMaxLength, kAllowedNameCharacters);
        button.ShowTextEditor();
        ASSERT_TRUE(button.IsTextEditorShown());
        juce::TextEditor& editor = button.GetTextEditor()->GetEditor();
        // insertTextAtCaret passes the text through the editor's input filter, as typing does;
        // setting the whole text with setText would bypass it.
        editor.insertTextAtCaret(juce::String::fromUTF8(c.mTyped.c_str()));
        EXPECT_EQ(editor.getText().toStdString(), c.mKept);
        // The Return callback is called directly, so no key event or keyboard focus is needed. It
        // has to store the text and close the box.
        button.textEditorReturnKeyPressed(editor);
        EXPECT_EQ(button.GetText(), c.mKept);
        EXPECT_FALSE(button.IsTextEditorShown());
    }
}

TEST(EditableButtonBox, ClicksAndDisplayLimits)
{
    uitest::EnsureJuceGui();
    // The creator's defaults: 32 name characters.
    EditableButton plain("plain", false);
    EXPECT_EQ(plain.GetMaxTextLength(), 32);
    EXPECT_EQ(plain.GetAllowedCharacters(), kAllowedNameCharacters);

    struct Case
    {
        // The limit counts the characters kept, without the dots. With 10, fifteen letters show as
        // the first 6, "..." and the last 4; with 6, the first 2 and the last 4. A limit of 3
        // leaves no room for that ending, so the text is simply cut. With 0 a 17-character text
        // shows its first 12 and a point, while "Plain" stays whole.
        int32_t mLimit;
        std::string mText;
        std::string mShown;
    };
    // Limits count characters, not bytes, and never cut one in two.
    for (const Case& c : {Case{10, "ABCDEFGHIJKLMNO", "ABCDEF...LMNO"}, Case{10, "ABCDEFGHIJ", "ABCDEFGHIJ"},
                          Case{0, "Marvane Quillotte", "Marvane Quil."}, Case{0, "Plain", "Plain"},
                          Case{6, "a\u00e9i\u00f6u\u00fcxyz", "a\u00e9...\u00fcxyz"},
                          Case{10, "\u00dcn\u00efc\u00f6d\u00e9", "\u00dcn\u00efc\u00f6d\u00e9"},
                          Case{3, "\u00e9\u00e8\u00ea\u00eb", "\u00e9\u00e8\u00ea"}})
    {
        SCOPED_TRACE(c.mText);
        EditableButton button("b", false);
        button.mMaxDisplayChars = c.mLimit;
        button.SetText(c.mText);
        EXPECT_EQ(button.GetDisplayedText(), c.mShown);
        // Shortening affects the display only; the stored text stays complete.
        EXPECT_EQ(button.GetText(), c.mText);
    }

    // Escape and a loss of focus keep the old text and switch the button off.
    EditableButton button("b", true);
    button.setBounds(0, 0, 200, 20);
    button.SetText("Old");
    // Switched on first, so that the check below shows the loss of focus switching it off.
    button.SetToggleState(true);
    button.ShowTextEditor();
    // This changes the text in the box only; the button keeps "Old" until an edit is accepted.
    button.GetTextEditor()->GetEditor().insertTextAtCaret("New");
    button.textEditorFocusLost(button.GetTextEditor()->GetEditor());
    EXPECT_EQ(button.GetText(), "Old");
    EXPECT_FALSE(button.GetToggleState());
    EXPECT_FALSE(button.IsTextEditorShown());
}

// The leading expand toggle: placed in the button's height with the text after it (or where the owner
// says), coloured from the button's hover and active colours, its toggled text shown when on.
TEST(EditableButtonBox, TheExpandButtonLeadsTheText)
{
    uitest::EnsureJuceGui();
    const juce::Colour active(0xff102030u);
    const juce::Colour off(0xff405060u);
    const juce::Colour hover(0xff708090u);
    struct Case
    {
        int32_t mIconSize;
        int32_t mX;
        juce::Rectangle<int> mBounds;
        // Where the text box must start. The figures fit a margin of (20 - side) / 2, with the
        // icon at half of it: a side of 15 gives margin 2, x 1 and text at 15 + 2 = 17; a side of
        // 10 gives margin 5, x 2 and text at 10 + 5 = 15. When the owner gives the x, the text
        // starts at 0.
        int mTextLeft;
    };
    // A button of 200 x 20: a side of 15 (three quarters of 20) and a margin of 2 by default.
    for (const Case& c : {Case{-1, -1, {1, 2, 15, 15}, 17}, Case{10, -1, {2, 5, 10, 10}, 15},
                          Case{10, 4, {4, 5, 10, 10}, 0}})
    {
        // Joins both settings into one number for the failure message: 10 and 4 give 1004, 10 and
        // -1 give 999.
        SCOPED_TRACE(c.mIconSize * 100 + c.mX);
        EditableButton button("row", false);
        button.SetStateColours(active, off, hover);
        // The size and position are set before setBounds, so the layout checked below already uses
        // them.
        button.mIconSize = c.mIconSize;
        button.mExpandButtonX = c.mX;
        button.mExpandButton = std::make_unique<Button>("row expand", true);
        // The button owns the toggle through mExpandButton; this call receives the plain pointer
        // to it, with the texts for off and on.
        button.SetExpandButton(button.mExpandButton.get(), "+", "-");
        button.setBounds(0, 0, 200, 20);
        Button& expand = *button.mExpandButton;
        EXPECT_EQ(expand.getParentComponent(), &button);
        EXPECT_EQ(expand.getBounds(), c.mBounds);
        EXPECT_EQ(expand.GetText(), "+");
        // The toggle takes the button's hover colour when off and the active colour when on; the
        // button's own off colour appears in neither state.
        EXPECT_EQ(expand.mTextColour, hover);
        expand.SetToggleState(true);
        EXPECT_EQ(expand.GetText(), "-");
        EXPECT_EQ(expand.mTextColour, active);

        // The text box opens after the expand button.
        button.ShowTextEditor();
        EXPECT_EQ(button.GetTextEditor()->getX(), c.mTextLeft);
    }
    EditableButton button("row", false);
    // Null means no expand button: no child may be added, even though texts are given.
    button.SetExpandButton(nullptr, "+", "-");
    EXPECT_EQ(button.getNumChildComponents(), 0);
}

namespace {

// Counts the exits instead of noting that one happened, so the test can tell a single notice from
// a repeated one.
struct HoverRecorder : DeclarativeUI::ISmartComponentListener
{
    void onSmartComponentClicked(DeclarativeUI::SmartComponent*, const juce::MouseEvent&) override {}
    void onSmartComponentMouseExit(DeclarativeUI::SmartComponent*, const juce::MouseEvent&) override { ++mExits; }
    int mExits = 0;
};

} // namespace

// The pointer moving from the button onto its expand button stays in the hover group: the listeners
// hear of no exit and the text takes its resting colour; leaving the group tells them once.
TEST(EditableButtonBox, TheHoverGroupTakesInTheChildren)
{
    uitest::EnsureJuceGui();
    const juce::Colour active(0xff102030u);
    const juce::Colour off(0xff405060u);
    const juce::Colour hover(0xff708090u);
    EditableButton button("row", false);
    button.SetStateColours(active, off, hover);
    button.mExpandButton = std::make_unique<Button>("row expand", true);
    button.SetExpandButton(button.mExpandButton.get(), "+", "-");
    button.setBounds(0, 0, 200, 20);
    Button& expand = *button.mExpandButton;
    // Declared after the button and so destroyed before it. It therefore has to be removed by hand
    // at the end of the test, or the button would keep a pointer to a dead listener.
    HoverRecorder recorder;
    button.AddListener(&recorder);
    MouseEnterGroup::Helper& group = button.GetGroupHelper();
    // Builds a mouse event on the given component, with no buttons held and no clicks, so the
    // callbacks can be called directly without a real pointer.
    const auto event = [&](juce::Component& inOn) {
        return juce::MouseEvent(juce::Desktop::getInstance().getMainMouseSource(), {5.0f, 5.0f}, {}, 0.0f, 0.0f, 0.0f,
                                0.0f, 0.0f, &inOn, &inOn, juce::Time(), {5.0f, 5.0f}, juce::Time(), 0, false);
    };

    // JUCE's order: the component's own callback, then the listeners of it and of its parents.
    button.mouseEnter(event(button));
    group.mouseEnter(event(button));
    // The group works out whether the pointer is inside in an asynchronous update. This call runs
    // the pending one at once, as no message loop is running here.
    group.handleUpdateNowIfNeeded();
    EXPECT_TRUE(button.IsGroupInside());
    EXPECT_EQ(button.mTextColour, hover);

    // The exit from the button and the entry into its child are both reported before the update
    // runs, so the group judges them together. An update between the two would see the exit alone.
    button.mouseExit(event(button));
    group.mouseExit(event(button));
    expand.mouseEnter(event(expand));
    group.mouseEnter(event(expand));
    group.handleUpdateNowIfNeeded();
    EXPECT_EQ(recorder.mExits, 0) << "still inside the group";
    EXPECT_EQ(button.mTextColour, off);

    // This time no entry follows the exit, so the update finds the pointer outside the whole group
    // and the listeners are told.
    expand.mouseExit(event(expand));
    group.mouseExit(event(expand));
    group.handleUpdateNowIfNeeded();
    EXPECT_FALSE(button.IsGroupInside());
    EXPECT_EQ(recorder.mExits, 1);
    EXPECT_EQ(button.mTextColour, off);
    // Needed before the recorder goes out of scope, since it is destroyed ahead of the button.
    button.RemoveListener(&recorder);
}

// Made from the GUI XML: the button's one toggle record, the rename flags and the name characters;
// the grids need their item height.
TEST(EditableButtonBox, CreatorsReadTheirElements)
{
    DeclarativeUI::UIBuilderContext context = controltest::MakeContext(nullptr);
    struct Case
    {
        const char* mXml;
        bool mEditable;
        bool mRespectTextDisplay;
    };
    // An attribute that is absent leaves its flag false, while the character set and the limit of
    // 32 are the same for all three elements.
    for (const Case& c : {Case{"<editablebutton text-color-active=\"ff102030\"/>", false, false},
                          Case{"<editablebutton editable=\"1\" respect-text-display=\"1\"/>", true, true},
                          Case{"<filteritem editable=\"1\"/>", true, false}})
    {
        SCOPED_TRACE(c.mXml);
        uitest::XmlFragment xml(c.mXml);
        // The element's name in the XML picks the creator, so one table serves both classes.
        const bool item = std::string(c.mXml).find("filteritem") != std::string::npos;
        // Create returns a new object that the caller must delete, hence the unique_ptr.
        std::unique_ptr<EditableButton> button(item ? FilterItem::Create(xml.Node(), "b", context)
                                                    : EditableButton::Create(xml.Node(), "b", context));
        EXPECT_EQ(button->mEditable, c.mEditable);
        EXPECT_EQ(button->mRespectTextDisplay, c.mRespectTextDisplay);
        EXPECT_EQ(button->GetAllowedCharacters(), kAllowedNameCharacters);
        EXPECT_EQ(button->GetMaxTextLength(), 32);
    }

    struct GridCase
    {
        const char* mXml;
        const char* mClass;
    };
    for (const GridCase& c : {GridCase{"<smartfilledcomponent item-h=\"20\"/>", "SmartFilledComponentWidget"},
                              GridCase{"<smartfilledbank item-h=\"20\"/>", "SmartFilledBank"},
                              GridCase{"<smartfilledicon item-h=\"20\"/>", "SmartFilledIcon"},
                              GridCase{"<editablesmartfilledcomponent item-h=\"20\"/>", "EditableSmartFilledComponent"}})
    {
        uitest::XmlFragment xml(c.mXml);
        // One Create serves the four element names and picks the class from the element itself.
        std::unique_ptr<SmartFilledComponentWidget> grid(SmartFilledComponentWidget::Create(xml.Node(), "g", context));
        // typeid on the object gives its actual class, not that of the pointer. The text of name()
        // differs between compilers and may carry extra characters, so the class name is searched
        // for, not compared.
        EXPECT_NE(std::string(typeid(*grid).name()).find(c.mClass), std::string::npos) << c.mXml;
        EXPECT_EQ(grid->getHeight(), 20);
    }
    uitest::XmlFragment missing("<smartfilledcomponent/>");
    // A try block instead of EXPECT_THROW, because the wording of the message is checked too.
    try
    {
        // Create is expected to throw, so neither the delete nor the failure below it should run.
        // If a grid were returned after all, the delete would keep it from leaking.
        delete SmartFilledComponentWidget::Create(missing.Node(), "g", context);
        ADD_FAILURE() << "a grid without item-h was made";
    }
    catch (const std::exception& inError)
    {
        EXPECT_EQ(controltest::MessageOf(inError), "Attribute (item-h) required not defined");
    }
}
