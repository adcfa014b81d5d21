// The preset browser's result query, search, sort, filters, list queries and navigation, over a
// generated database of a few hundred presets.
#include "Preset/PresetFile.h"
#include "PresetBrowser/BrowserViews.h"
#include "PresetBrowser/PresetBrowserController.h"

#include "BrowserViewRecorders.h"
#include "PresetTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <set>

using namespace Norvane::JuceNorvaneLib;
using PresetTests::TemporaryFolder;

namespace {

// The position in this list is the bank of a generated preset, index % 4. "Rock'n Roll" holds an
// apostrophe on purpose of the queries: put into SQL text unbound it would end the string literal
// early.
const std::vector<std::string> kBanks = {"Factory", "Rock'n Roll", "Bank A", "Bank B"};
const std::vector<std::string> kTypes = {"Keys", "Pad", "Lead"};
// 240 is a multiple of 60, so every mix of bank, type and "Soft" occurs equally often. The
// expected counts rest on that: 60 presets in a bank, 80 of a type, 20 of one type in one bank.
constexpr int kGenerated = 240;

// The number is padded to three digits, so text order equals index order. It also lets the search
// "preset 1" match 100 to 199 and not 12, which is named "Preset 012".
std::string GeneratedName(int inIndex)
{
    char name[16];
    std::snprintf(name, sizeof(name), "Preset %03d", inIndex);
    return name;
}

// Preset i: bank i % 4, type i % 3, "Bright" when odd, "Dark" when a multiple of 3, "Soft" when a
// multiple of 5; one tag, three for multiples of 7. Then a few presets named for the search cases.
struct Fixture
{
    // The folder must exist before the controller opens its database in it. The filter lists are
    // refilled last, after the commit, because the tests read bank and type names from them.
    Fixture()
    {
        std::filesystem::create_directories(mFolder.Path() + "/presets");
        mController = std::make_unique<PresetBrowserController>(mFolder.Path() + "/presets/db.db3", nullptr,
                                                                std::vector<std::string>{"Brisquel 2"}, false, false,
                                                                false);
        Database& database = mController->GetDatabase();
        mController->PopulateAllVariations();
        Transaction transaction(database);
        for (int i = 0; i < kGenerated; ++i)
        {
            PresetDataId id(kBanks[i % 4], GeneratedName(i), kTypes[i % 3], "Designer " + std::to_string(i % 5));
            // The factory flag goes with the bank "Factory", as i % 4 == 0 picks both. The pack
            // name queries for 0 and 1 split the banks along this line.
            id.mIsFactory = i % 4 == 0;
            if (i % 2)
                id.mStyles.push_back("Bright");
            if (i % 3 == 0)
                id.mStyles.push_back("Dark");
            if (i % 5 == 0)
                id.mStyles.push_back("Soft");
            id.mTags = {"tag" + std::to_string(i % 4)};
            // A preset with several tags would appear several times in a query that joins tags
            // without care. Index 21, for example, is Bright and Dark and carries tag1, Shiny and
            // Glass.
            if (i % 7 == 0)
                id.mTags.insert(id.mTags.end(), {"Shiny", "Glass"});
            Add(id);
        }
        // Each entry is name, comment and tag. The search words stand in the name, in the comment
        // ("Cold Lead"), in the tag ("Glassy"), or in two of them ("Warm Pad Deluxe"), which must
        // still give one row.
        const std::vector<std::tuple<std::string, std::string, std::string>> named = {
            {"WarmPad", "plain", ""},          {"Warm Pad", "plain", ""},
            {"Pad Warm", "plain", ""},         {"It's Warm", "quoted", ""},
            {"Cold Lead", "a warm pad sound", ""}, {"Glassy", "plain", "Warm Padding"},
            {"Warm Pad Deluxe", "warm pad too", ""}};
        for (const auto& [name, comment, tag] : named)
        {
            // All seven go into Bank A with type Pad and without characteristics. A filter on
            // another bank, on another type or on a characteristic therefore leaves generated
            // presets only.
            PresetDataId id("Bank A", name, "Pad", "Designer 9");
            id.mComment = comment;
            if (!tag.empty())
                id.mTags = {tag};
            Add(id);
        }
        // A constructor cannot use the ASSERT macros, which return from the function, so a failed
        // commit is reported and the set-up continues.
        EXPECT_TRUE(transaction.Commit());
        mController->UpdateSmartFilledControllers(false);
    }

    // Every preset belongs to instrument 28, so a query for that instrument finds all 247. The
    // path is built from bank and name and is only recorded here; the fixture writes no preset
    // file to it.
    void Add(PresetDataId& ioId)
    {
        ioId.mInstrumentIndex = 28;
        mController->AddOrUpdatePreset(ioId, mFolder.Path() + "/presets/" + ioId.mPackName + "/" + ioId.mName, 1000,
                                       true);
    }

    // Declared before the controller, so it is destroyed after it: the database is closed while
    // its folder object still exists.
    TemporaryFolder mFolder;
    std::unique_ptr<PresetBrowserController> mController;
};

// All tests of this suite share one controller and one database. Filter, search and sort state is
// reset before each test, but rows changed by SQL are not, so a test that updates the database has
// to put the values back itself.
class PresetBrowserQuery : public ::testing::Test
{
protected:
    static void SetUpTestSuite() { sFixture = new Fixture(); }
    static void TearDownTestSuite()
    {
        delete sFixture;
        sFixture = nullptr;
    }
    // Clears what an earlier test may have left in the shared controller. The tag filter is
    // cleared by its own call. The default sort is featured index and name (6), then type (2),
    // both ascending.
    void SetUp() override
    {
        Browser().ClearAllFilters(false);
        Browser().GetTagsController().ClearSelection(false);
        Browser().SetFavoritesFirst(false);
        Browser().SetShuffle(false);
        Browser().SetSort(6, false, 2, false);
    }
    static PresetBrowserController& Browser() { return *sFixture->mController; }
    static Database& Db() { return Browser().GetDatabase(); }

    // Runs the result query with the current state and answers the rows' names in order.
    static std::vector<std::string> Names()
    {
        // The rows are stale until this runs: a setter or a clear called with false changes the
        // state and leaves the previous result in place. Tests that need only the refreshed rows
        // or available names call Names() and drop its answer.
        Browser().filterResultList(true, false);
        std::vector<std::string> names;
        for (const PresetRow& row : Browser().GetResultRows())
            names.push_back(row.mId.mName);
        return names;
    }
    // Order and duplicates are lost here. A test that must notice a preset listed twice has to
    // compare the size of Names() as well.
    static std::set<std::string> NameSet()
    {
        const std::vector<std::string> names = Names();
        return std::set<std::string>(names.begin(), names.end());
    }
    // Computes the expected names from the index rules of the fixture, without the database. The
    // seven named presets are never included, so the filters under test must exclude them. The
    // plain function pointer takes only lambdas without captures.
    static std::set<std::string> GeneratedWhere(bool (*inKeep)(int))
    {
        std::set<std::string> names;
        for (int i = 0; i < kGenerated; ++i)
            if (inKeep(i))
                names.insert(GeneratedName(i));
        return names;
    }

    static Fixture* sFixture;
};

Fixture* PresetBrowserQuery::sFixture = nullptr;

// Folds case as the LOWER() in the ORDER BY does, so that the order checks compare like with like.
// The parameter is unsigned char because std::tolower is undefined for negative values.
std::string Lower(std::string inText)
{
    std::transform(inText.begin(), inText.end(), inText.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return inText;
}

} // namespace

TEST_F(PresetBrowserQuery, SearchIgnoresCaseAndBlanksBindsTheTextAndRanksNameCommentTag)
{
    // Taken before the searches and compared again after them: the search text that contains a
    // DELETE statement must be looked for as text and leave the number of presets unchanged.
    ASSERT_EQ(Browser().CountAllPresets(), static_cast<uint64_t>(kGenerated + 7));
    struct Case
    {
        std::string mText;
        std::vector<std::string> mExpected; // in order (secondary sort on: the rank leads)
    };
    const std::vector<Case> cases = {
        // Name matches rank 1, the comment match 2, the tag match 3; "Pad Warm" is not a run of "warmpad".
        {"warm pad", {"Warm Pad", "Warm Pad Deluxe", "WarmPad", "Cold Lead", "Glassy"}},
        {"  WARMPAD ", {"Warm Pad", "Warm Pad Deluxe", "WarmPad", "Cold Lead", "Glassy"}},
        {"it's", {"It's Warm"}},
        {"x'); DELETE FROM Preset_Id; --", {}},
        {"Rock'n", {}}, // bank names are not searched
    };
    for (const Case& test : cases)
    {
        Browser().SetSearchText(test.mText);
        // Name order with type as the secondary column, which lets the search rank lead. Within
        // rank 1 the blank sorts before letters, so "Warm Pad" and "Warm Pad Deluxe" come before
        // "WarmPad".
        Browser().SetSort(1, false, 2, false);
        EXPECT_EQ(Names(), test.mExpected) << test.mText;
    }
    EXPECT_EQ(Browser().CountAllPresets(), static_cast<uint64_t>(kGenerated + 7));

    // Empty text: every preset, no search term. LIKE's wildcards are searched as typed.
    Browser().SetSearchText("");
    EXPECT_EQ(Names().size(), static_cast<size_t>(kGenerated + 7));
    for (const char* text : {"%", "_", "warm_pad"})
    {
        // None of the stored texts contains % or _, so the right answer is no rows. Passed on to
        // LIKE unescaped, "%" would match every preset.
        Browser().SetSearchText(text);
        EXPECT_EQ(Names(), std::vector<std::string>()) << text;
    }
    // Without a secondary column the rank does not lead: plain name order.
    Browser().SetSearchText("warm pad");
    // Secondary code 0 means no second column. "Cold Lead", found only through its comment, now
    // comes first because the name alone decides.
    Browser().SetSort(1, false, 0, false);
    EXPECT_EQ(Names(), (std::vector<std::string>{"Cold Lead", "Glassy", "Warm Pad", "Warm Pad Deluxe", "WarmPad"}));
}

TEST_F(PresetBrowserQuery, FiltersBindTheirNamesAndCombineBanksWithOrCharacteristicsWithAnd)
{
    SmartFilledController& banks = Browser().GetPacksController();
    SmartFilledController& characteristics = Browser().GetCharacteristicsController();
    ASSERT_NE(std::find(banks.GetItems().begin(), banks.GetItems().end(), "Rock'n Roll"), banks.GetItems().end());

    // One bank gives the 60 presets with i % 4 == 1. Adding "Bank B" below widens the result to
    // 120, as no preset is in two banks and an AND would give none.
    banks.SetSelectedNames({"Rock'n Roll"}, false);
    EXPECT_EQ(NameSet(), GeneratedWhere([](int i) { return i % 4 == 1; }));

    banks.SetSelectedNames({"Rock'n Roll", "Bank B"}, false);
    EXPECT_EQ(NameSet(), GeneratedWhere([](int i) { return i % 4 == 1 || i % 4 == 3; }));

    // Both characteristics: each preset once, whatever its number of tags.
    banks.ClearSelection(false);
    // Odd and a multiple of 3 means i % 6 == 3: 3, 9 and so on up to 237, which makes 40 presets.
    characteristics.SetSelectedNames({"Bright", "Dark"}, false);
    const std::vector<std::string> both = Names();
    EXPECT_EQ(std::set<std::string>(both.begin(), both.end()), GeneratedWhere([](int i) { return i % 6 == 3; }));
    // The set comparison above hides repeated rows; this count exposes them. Index 21 with its
    // three tags would otherwise be able to appear three times.
    EXPECT_EQ(both.size(), 40u);

    // Three filters and a search: bank, type, characteristic, text.
    banks.SetSelectedNames({"Rock'n Roll"}, false);
    // Bank and type together leave i % 12 == 5, and the search cuts that to 101, 113 and so on up
    // to 197, nine presets. "Bright" removes none of them, since every index with i % 4 == 1 is
    // odd.
    Browser().GetTypesController().SetSelectedNames({"Lead"}, false);
    characteristics.SetSelectedNames({"Bright"}, false);
    Browser().SetSearchText("preset 1");
    EXPECT_EQ(NameSet(), GeneratedWhere([](int i) { return i % 4 == 1 && i % 3 == 2 && i >= 100 && i < 200; }));

    // A selected name that no longer exists contributes nothing; none existing leaves no term.
    Browser().ClearAllFilters(false);
    banks.SetSelectedNames({"Gone", "Bank B"}, false);
    EXPECT_EQ(NameSet(), GeneratedWhere([](int i) { return i % 4 == 3; }));
    banks.SetSelectedNames({"Gone"}, false);
    EXPECT_EQ(Names().size(), static_cast<size_t>(kGenerated + 7));
}

TEST_F(PresetBrowserQuery, EachFilterListsTheNamesLeftUnderTheOtherFiltersAndTheSearch)
{
    Browser().SetSearchText("glassy");
    // Called for its side effect: the available names of each filter are worked out with the
    // result query. "Glassy" is a Pad in Bank A, so one type and one bank remain.
    Names();
    EXPECT_EQ(Browser().GetTypesController().GetAvailableNames(), std::set<std::string>{"Pad"});
    EXPECT_EQ(Browser().GetPacksController().GetAvailableNames(), std::set<std::string>{"Bank A"});
    // A refill of the lists (another instance changed the presets) makes every listed name available
    // until the next result query: none is dimmed or skipped by the hardware browsing meanwhile.
    Browser().UpdateSmartFilledControllers(false);
    for (SmartFilledController* filter : {&Browser().GetTypesController(), &Browser().GetPacksController()})
    {
        const std::vector<std::string>& listed = filter->GetItems();
        // With a single listed name the next check could not tell a full refill from the one name
        // the search had left available.
        EXPECT_GT(listed.size(), 1u);
        EXPECT_EQ(filter->GetAvailableNames(), std::set<std::string>(listed.begin(), listed.end()));
    }

    // A bank's own selection does not narrow the bank list; it narrows the others.
    Browser().SetSearchText("");
    Browser().GetPacksController().SetSelectedNames({"Rock'n Roll"}, false);
    Browser().GetCharacteristicsController().SetSelectedNames({"Soft"}, false);
    Names();
    // Soft presets exist in every bank, for example 0 in Factory, 5 in Rock'n Roll, 10 in Bank A
    // and 15 in Bank B. If the bank selection narrowed its own list, only "Rock'n Roll" would be
    // left and no second bank could be added.
    EXPECT_EQ(Browser().GetPacksController().GetAvailableNames(),
              (std::set<std::string>{"Factory", "Rock'n Roll", "Bank A", "Bank B"}));
    // Rock'n Roll presets that are soft: i % 20 == 5 -> i % 3 covers all three types.
    EXPECT_EQ(Browser().GetTypesController().GetAvailableNames(), (std::set<std::string>{"Keys", "Pad", "Lead"}));
    Browser().GetTypesController().SetSelectedNames({"Pad"}, false);
    Names();
    // Soft Pads of Rock'n Roll: i in {25, 85, 145, 205}, all odd (Bright), none a multiple of 3 (Dark).
    EXPECT_EQ(Browser().GetCharacteristicsController().GetAvailableNames(),
              (std::set<std::string>{"Bright", "Soft"}));
}

TEST_F(PresetBrowserQuery, SortOrdersByTheChosenColumnsFeaturedFirstAndFavouritesWhenAsked)
{
    // Written straight to the shared database, past the controller. The last statement of this
    // test resets both columns for the tests that follow.
    ASSERT_EQ(Db().execute("UPDATE Preset_Id SET featured_idx = 1 WHERE name = 'Preset 008'"), 0);
    ASSERT_EQ(Db().execute("UPDATE Preset_Id SET featured_idx = 2 WHERE name = 'Preset 005'"), 0);
    ASSERT_EQ(Db().execute("UPDATE Preset_Id SET favorite = 1 WHERE name IN ('Preset 200', 'Preset 201')"), 0);
    // Bank A is left out because it holds the named presets: "Cold Lead" would otherwise come
    // before "Preset 000" in name order. The four updated presets are all in the chosen banks.
    Browser().GetPacksController().SetSelectedNames({"Bank B", "Factory", "Rock'n Roll"}, false);

    // Featured descending: featured index ascending, then name descending.
    Browser().SetSort(6, true, 0, false);
    std::vector<std::string> names = Names();
    ASSERT_GE(names.size(), 3u);
    EXPECT_EQ(names[0], "Preset 008");
    EXPECT_EQ(names[1], "Preset 005");
    // The first two rows are ordered by featured index. The others share one index, so from the
    // third row on the descending flag shows in the names alone.
    EXPECT_TRUE(std::is_sorted(names.begin() + 2, names.end(),
                               [](const std::string& a, const std::string& b) { return Lower(a) > Lower(b); }));

    // Favourites lead only with a secondary column.
    Browser().SetFavoritesFirst(true);
    Browser().SetSort(1, false, 2, false);
    names = Names();
    EXPECT_EQ(std::vector<std::string>(names.begin(), names.begin() + 2),
              (std::vector<std::string>{"Preset 200", "Preset 201"}));
    // The favourites flag is still on, yet without a secondary column it has no effect and plain
    // name order starts with "Preset 000".
    Browser().SetSort(1, false, 0, false);
    names = Names();
    EXPECT_EQ(names.front(), "Preset 000");

    // Type then name: Keys < Lead < Pad, names ascending inside a type.
    Browser().SetFavoritesFirst(false);
    Browser().SetSort(2, false, 1, false);
    // The comma operator runs the query first and then fetches the rows. Fetching them before the
    // query would check the previous sort.
    const std::vector<PresetRow>& rows = (Names(), Browser().GetResultRows());
    EXPECT_TRUE(std::is_sorted(rows.begin(), rows.end(), [](const PresetRow& a, const PresetRow& b) {
        return std::make_pair(Lower(a.mId.mType), Lower(a.mId.mName)) <
               std::make_pair(Lower(b.mId.mType), Lower(b.mId.mName));
    }));

    // No sort at all for codes 0 and 7.
    for (int code : {0, 7})
        EXPECT_EQ(BuildResultOrderBy(true, code, false, 2, false, true), "") << code;
    // 10000 is the index of presets outside the featured list, and no preset was a favourite
    // before this test.
    Db().execute("UPDATE Preset_Id SET featured_idx = 10000, favorite = 0");
}

// Checks the ORDER BY text alone, without a database. The whole string is compared, so its blanks
// count too.
TEST(PresetBrowserOrder, TheSearchRankAndFavouritesLeadOnlyWithASecondaryColumn)
{
    struct Case
    {
        bool mFavorites;
        int32_t mPrimary, mSecondary;
        bool mSearch;
        std::string mExpected;
    };
    // In order: no secondary column drops both rank and favourites; featured (6) brings the name
    // along as second key; with everything on, the rank precedes favourites and both precede the
    // columns; primary 0 gives no clause even when a secondary column and a search are set.
    const std::vector<Case> cases = {
        {true, 1, 0, true, " ORDER BY LOWER(pi.name) ASC "},
        {false, 6, 2, false, " ORDER BY pi.featured_idx, LOWER(pi.name) ASC , LOWER(t.name) ASC "},
        {true, 5, 3, true,
         " ORDER BY  cast(search_found as text) ASC,  favorite DESC, LOWER(p.name) ASC , LOWER(sd.name) ASC "},
        {false, 0, 2, true, ""},
    };
    for (const Case& test : cases)
        EXPECT_EQ(BuildResultOrderBy(test.mFavorites, test.mPrimary, false, test.mSecondary, false, test.mSearch),
                  test.mExpected);
}

TEST_F(PresetBrowserQuery, NextAndPreviousWalkTheFilteredRowsSkipRowsWithoutPathAndDoNotWrap)
{
    // In name order, row r of this bank is preset 4 * r + 1, so row 7 is "Preset 029".
    Browser().GetPacksController().SetSelectedNames({"Rock'n Roll"}, false);
    Browser().SetSort(1, false, 0, false);
    Names();
    PresetBrowserModel& model = Browser().GetModel();
    ASSERT_EQ(model.mRows.size(), 60u);
    // A row without a path cannot be loaded, so walking in either direction has to step over row
    // 6.
    model.mRows[6].mPath.clear();

    struct Step
    {
        bool mNext;
        int32_t mStart;
        int32_t mExpectedRow; // -2: unchanged
    };
    // The start row is itself the first candidate: next from 5 stays at 5, while next from 6 moves
    // on to 7 and previous from 6 goes back to 5. The ends 0 and 59 stay put, and the starts -1
    // and 60 lie outside the 60 rows and change nothing.
    const std::vector<Step> steps = {
        {true, 5, 5}, {true, 6, 7}, {true, 59, 59}, {true, 60, -2}, {true, -1, -2},
        {false, 6, 5}, {false, 0, 0}, {false, 60, -2}, {false, -1, -2},
    };
    for (const Step& step : steps)
    {
        // Set anew for each step. No step leads to row 30, so finding it afterwards proves that
        // the position was left alone.
        model.mCurrentRow = 30;
        step.mNext ? Browser().LoadNextPreset(step.mStart) : Browser().LoadPreviousPreset(step.mStart);
        const int32_t expected = step.mExpectedRow == -2 ? 30 : step.mExpectedRow;
        EXPECT_EQ(model.mCurrentRow, expected) << step.mNext << " from " << step.mStart;
        if (step.mExpectedRow >= 0)
            EXPECT_EQ(model.mCurrentPresetPath, model.mRows[static_cast<size_t>(expected)].mPath);
    }
    // Rows are Rock'n Roll presets only, in name order.
    EXPECT_EQ(model.mRows[7].mId.mName, GeneratedName(29));
}

TEST_F(PresetBrowserQuery, ClearingFiltersKeepsTheRowsUnlessAskedAndActiveFiltersCountTwoTypes)
{
    SmartFilledController& types = Browser().GetTypesController();
    struct Case
    {
        std::vector<std::string> mTypes, mBanks;
        std::string mSearch;
        bool mActive;
    };
    // A single selected type does not count as an active filter, two do; one bank or a search text
    // is enough.
    const std::vector<Case> cases = {
        {{"Pad"}, {}, "", false},
        {{"Pad", "Lead"}, {}, "", true},
        {{}, {"Bank A"}, "", true},
        {{}, {}, "warm", true},
        {{}, {}, "", false},
    };
    for (const Case& test : cases)
    {
        Browser().ClearAllFilters(false);
        types.SetSelectedNames(test.mTypes, false);
        Browser().GetPacksController().SetSelectedNames(test.mBanks, false);
        Browser().SetSearchText(test.mSearch);
        EXPECT_EQ(Browser().HasActiveFilters(), test.mActive) << test.mSearch << test.mTypes.size();
    }
    // The last case left types, banks and search empty, so the tag selection is the only filter
    // set at this point.
    Browser().GetTagsController().SetSelectedNames({"Shiny"}, false);
    EXPECT_FALSE(Browser().HasActiveFilters()) << "the tag filter is not consulted";

    types.SetSelectedNames({"Lead"}, false);
    Browser().SetSearchText("preset");
    // All generated presets match "preset" and 80 of them are Leads. Clearing with false empties
    // the selections and the search but keeps these 80 rows; clearing with true queries again and
    // brings back all 247.
    const size_t filtered = Names().size();
    Browser().ClearAllFilters(false);
    EXPECT_EQ(Browser().GetResultRows().size(), filtered);
    EXPECT_TRUE(types.GetSelectedNames().empty());
    EXPECT_EQ(Browser().GetSearchText(), "");
    Browser().ClearAllFilters(true);
    EXPECT_EQ(Browser().GetResultRows().size(), static_cast<size_t>(kGenerated + 7));
}

namespace {

// A browser view with two filter grids and the playlist label; it asks for a refresh while the
// controller pushes rows into it.
class RecordingBrowser : public PresetTests::RecordingBrowserView
{
public:
    explicit RecordingBrowser(PresetBrowserController& inController)
        : mController(inController)
    {
    }
    // Only two filters get a grid. For any other name the answer is null, and that filter stays
    // without a component.
    SmartFilledComponent* FindFilterComponent(const std::string& inName) override
    {
        if (inName == "Packs Filter")
            return &mPacks;
        if (inName == "Types Filter")
            return &mTypes;
        return nullptr;
    }
    // The colour is written for every name, but only the playlist label is reported as found. It
    // is black with alpha 0x80, which shows whether lightening keeps the alpha.
    bool FindComponentColour(const std::string& inName, uint32_t& outArgb) override
    {
        outArgb = 0x80000000u;
        return inName == "Playlists Filter Label";
    }
    // The rows are stored before the nested request is made. If the controller obeyed that request
    // it would push rows again from inside this call, so mPushes staying at 1 proves that it was
    // ignored.
    void SetResultRows(std::vector<PresetRow>&& inRows) override
    {
        ++mPushes;
        RecordingBrowserView::SetResultRows(std::move(inRows));
        mController.filterResultList(true, true); // ignored: a refresh is running
    }

    PresetBrowserController& mController;
    PresetTests::RecordingFilterGrid mPacks{"Packs Filter"};
    PresetTests::RecordingFilterGrid mTypes{"Types Filter"};
    int mPushes = 0;
};

} // namespace

TEST_F(PresetBrowserQuery, BindingTheViewFillsItsGridsAndANestedRefreshIsIgnored)
{
    // Both setters refuse null by throwing, so a view cannot be unbound by passing null; the end
    // of this test binds another view instead.
    EXPECT_THROW(Browser().SetPresetBrowser(nullptr), std::runtime_error);
    EXPECT_THROW(Browser().SetToolbar(nullptr), std::runtime_error);
    RecordingBrowser view(Browser());
    Browser().SetPresetBrowser(&view);
    EXPECT_TRUE(view.mPacks.IsExpanded());
    EXPECT_EQ(view.mPacks.GetController(), &Browser().GetPacksController());
    EXPECT_EQ(view.mTypes.GetItems(), (std::vector<std::string>{"Keys", "Lead", "Pad"}));
    EXPECT_EQ(view.mPacks.GetItems().front(), "Factory");
    EXPECT_EQ(Browser().GetPlaylistLabelLightColour(), 0x80484848u);

    // With true the selection runs the query and pushes the rows at once, 60 for Bank B. The count
    // stays at 1 in spite of the nested request made during the push.
    Browser().GetPacksController().SetSelectedNames({"Bank B"}, true);
    EXPECT_EQ(view.mPushes, 1);
    EXPECT_EQ(view.GetResultRows().size(), 60u);
    EXPECT_EQ(view.GetHeaderUpdates(), 1);

    // Even without a new query the visible controls follow the cleared state: the search box is
    // emptied, the favourites button is off and the grid is redrawn.
    Browser().ClearAllFilters(false);
    EXPECT_EQ(view.GetSearchClears(), 1);
    EXPECT_FALSE(view.GetFavoritesButton());
    EXPECT_GE(view.mPacks.GetRefreshCount(), 1);

    // The bindings stay for the controller's life; this test unbinds by rebuilding nothing, so
    // point the controller at a view that outlives the test's checks.
    static PresetTests::RecordingBrowserView sIdleView;
    Browser().SetPresetBrowser(&sIdleView);
    // The grids are members of the local view and are destroyed with it, while the filter
    // controllers live on in the shared fixture. They must let go of the grids before this test
    // returns.
    Browser().GetPacksController().SetComponent(nullptr);
    Browser().GetTypesController().SetComponent(nullptr);
}

TEST_F(PresetBrowserQuery, ListQueriesBindBankAndTypeNamesAndRefuseUnknownCategories)
{
    EXPECT_EQ(Browser().GetTypeNames(kAnyMode, "Rock'n Roll", kAnyFactory, kAnyInstrumentKey),
              (std::vector<std::string>{"Keys", "Lead", "Pad"}));
    // Bank index 1 and type index 1 meet at i % 12 == 1: 1, 13 and so on up to 229, which makes 20
    // presets.
    EXPECT_EQ(Browser().QueryPresets(kAnyMode, "Rock'n Roll", kAnyFactory, "Pad", 28).size(), 20u);
    EXPECT_EQ(Browser().QueryPresetsOfInstrument(0, 28).size(), static_cast<size_t>(kGenerated + 7));
    EXPECT_EQ(Browser().GetPackNames(0), std::vector<std::string>{"Factory"});
    // The banks come in the order in which the fixture first added them, not in alphabetical
    // order.
    EXPECT_EQ(Browser().GetPackNames(1), (std::vector<std::string>{"Rock'n Roll", "Bank A", "Bank B"}));

    // Category 2 lists its fixed types after those found; 5 adds none; ids outside 0 to 5 give nothing.
    const std::vector<std::string> guitar = Browser().GetTypeNamesForCategory(2);
    EXPECT_EQ(std::vector<std::string>(guitar.end() - 3, guitar.end()),
              (std::vector<std::string>{"Standard", "Processed", "Experimental"}));
    const std::vector<std::string> none = Browser().GetTypeNamesForCategory(5);
    EXPECT_EQ(none, (std::vector<std::string>{"Keys", "Lead", "Pad"}));
    // Even when an instrument row carries such an id.
    for (int32_t category : {-1, 6, 1000})
    {
        // Gives the instrument of all presets the category under test. There would then be presets
        // to find, so the empty lists come from the refused id and not from a lack of matches.
        ASSERT_EQ(Db().execute("UPDATE Instruments SET category_id = ? WHERE key_id = 28", {SqlValue(category)}), 0);
        EXPECT_TRUE(Browser().GetTypeNamesForCategory(category).empty()) << category;
        EXPECT_TRUE(Browser().GetCharacteristicsForCategory(category).empty()) << category;
        EXPECT_TRUE(Browser().GetTagsForCategory(category).empty()) << category;
    }
    // Needed for the next query, which has to find the presets under category 1, and it leaves no
    // refused id in the shared database.
    ASSERT_EQ(Db().execute("UPDATE Instruments SET category_id = 1 WHERE key_id = 28"), 0);
    const std::vector<std::string> characteristics = Browser().GetCharacteristicsForCategory(1);
    EXPECT_EQ(characteristics.front(), "Bright");
    // No preset of the fixture has this characteristic, so it cannot come from the presets found;
    // "Bright", which they do have, is listed first.
    EXPECT_NE(std::find(characteristics.begin(), characteristics.end(), "Vintage Factory"), characteristics.end());
}

TEST(PresetBrowserNames, FileNamesRefuseSeparatorsDotsReservedDevicesAndEdgeBlanks)
{
    // Device names are matched without regard to case, and "COM0" is not one of them. A dot is
    // refused at the end but not inside a name. The string with a zero byte is built with its
    // length, as the literal would otherwise end after "a".
    const std::vector<std::pair<std::string, bool>> cases = {
        {"", false},          {"con", false},       {"Com9", false},     {"LPT1", false},  {"nul", false},
        {"COM0", true},       {"Pad.1", true},      {"CON.txt", true},   {" Pad", false},  {"Pad.", false},
        {".", false},         {"..", false},        {"a/b", false},      {"a\\b", false},  {std::string("a\0b", 3), false},
        {"Rock'n Roll", true}, {"Warm Pad", true},
    };
    for (const auto& [name, allowed] : cases)
        EXPECT_EQ(IsFileNameAllowed(name), allowed) << '"' << name << '"';
}

TEST(PresetBrowserColours, TheLabelColourIsLightenedKeepingItsAlpha)
{
    // The expected values fit each colour channel moving about 72/255 of its distance to 255: 0x00
    // becomes 0x48, 0x80 becomes 0xA4 and 0xFF stays. The top byte, the alpha, is not touched.
    EXPECT_EQ(PresetBrowserController::LightenLabelColour(0xFF000000u), 0xFF484848u);
    EXPECT_EQ(PresetBrowserController::LightenLabelColour(0x20FFFFFFu), 0x20FFFFFFu);
    EXPECT_EQ(PresetBrowserController::LightenLabelColour(0xFF806040u), 0xFFA48D76u);
}

TEST(PresetBrowserFavorites, TheDatabaseFavouritesAreWrittenToTheSideFilesOncePerPresetsFolder)
{
    TemporaryFolder folder;
    const std::string presets = folder.Path() + "/presets";
    const std::string path = presets + "/Brisquel 2/Factory/Bank A/Loved";
    PresetData preset;
    preset.mId = PresetDataId("Bank A", "Loved", "Keys", "Designer");
    preset.mId.mInstrumentIndex = 28;
    preset.mId.mIsFactory = true;
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    // Written before the favourite flag is set, so the preset file does not carry it. Afterwards
    // the flag is known to the database alone.
    ASSERT_TRUE(PresetData::WritePresetFile(path, preset));
    {
        // The last argument is false here, and no side file appears. The inner scope closes this
        // controller before the later ones open the same database.
        PresetBrowserController controller(presets + "/db.db3", nullptr, {"Brisquel 2"}, false, false, false);
        preset.mId.mIsFavorite = true;
        controller.AddOrUpdatePreset(preset.mId, path, 1000, true);
    }
    // The side file repeats the preset's path below the presets folder, with FactoryEdit in front
    // and .info appended. The marker stands once for the whole "Brisquel 2" folder.
    const std::string sideFile = presets + "/FactoryEdit/Brisquel 2/Factory/Bank A/Loved.info";
    const std::string marker = presets + "/FactoryEdit/Brisquel 2/info.txt";
    ASSERT_FALSE(std::filesystem::exists(sideFile));

    // The first start writes the side file and the marker, so the preset reads as a favourite. The
    // side file is then removed; the second start finds the marker, writes nothing, and the preset
    // reads as no favourite although the database still says so.
    for (int run = 0; run < 2; ++run)
    {
        PresetBrowserController controller(presets + "/db.db3", nullptr, {"Brisquel 2"}, false, false, true);
        PresetDataId id;
        ASSERT_TRUE(ReadPresetDataIdFromFile(path, id));
        EXPECT_EQ(id.mIsFavorite, run == 0) << run;
        EXPECT_TRUE(std::filesystem::exists(marker));
        std::filesystem::remove(sideFile); // the second start does not write it again
    }
}
