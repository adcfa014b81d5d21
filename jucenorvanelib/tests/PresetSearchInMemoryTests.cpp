// The browser's search over the preset columns kept in memory against its SQL queries, over a
// randomized database of a few thousand presets: the same rows in the same order, the same names
// left in each filter and the same instruments, for a table of filters, texts and sorts; and the
// columns follow every writer (the controller's rows, another connection, another process).
#include "PresetBrowser/PresetBrowserController.h"
#include "PresetBrowser/PresetSearchIndex.h"
#include "PresetBrowser/SqliteEntryPoints.h"

#include "PresetTestSupport.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <random>
#include <set>
#include <tuple>

using namespace Norvane::JuceNorvaneLib;
using PresetTests::TemporaryFolder;

namespace {

// Also the floor for the rows seen over all filter cases, so raising it raises that expectation
// too.
constexpr int kPresets = 3000;
constexpr int64_t kInstrument = 28;

// Keeps the instruments the last search reported.
class RecordingBrowser : public PresetBrowserController
{
public:
    using PresetBrowserController::PresetBrowserController;
    // Replaces the set instead of adding to it. Search empties it first, so a search that reports
    // nothing cannot pass with the instruments of the one before.
    void OnInstrumentsPresent(const std::set<std::tuple<int64_t, int64_t, int64_t>>& inInstruments) override
    {
        mInstruments = inInstruments;
    }
    std::set<std::tuple<int64_t, int64_t, int64_t>> mInstruments;
};

// Everything one search shows.
struct Outcome
{
    // Key, name, bank, type, designer and path, in result order. Being a vector, it makes a
    // difference in order a difference in outcome.
    std::vector<std::tuple<int64_t, std::string, std::string, std::string, std::string, std::string>> mRows;
    // The remaining columns of the same rows, in the same order. They are kept apart so that tests
    // can compare or search mRows alone.
    std::vector<std::tuple<int32_t, int32_t, int32_t, int32_t, int32_t, int32_t, bool, bool, int32_t, bool>> mFields;
    // The names left in each filter. As sets they are compared without regard to order.
    std::set<std::string> mPacks, mTypes, mCharacteristics, mVariations;
    std::set<std::tuple<int64_t, int64_t, int64_t>> mInstruments;

    bool operator==(const Outcome& inOther) const
    {
        return mRows == inOther.mRows && mFields == inOther.mFields && mPacks == inOther.mPacks &&
               mTypes == inOther.mTypes && mCharacteristics == inOther.mCharacteristics &&
               mVariations == inOther.mVariations && mInstruments == inOther.mInstruments;
    }
};

// GoogleTest prints an outcome through this operator when a comparison fails. It shows at most 12
// rows by key and name and just the sizes of the sets, because a result can hold thousands of
// rows.
std::ostream& operator<<(std::ostream& ioStream, const Outcome& inOutcome)
{
    ioStream << inOutcome.mRows.size() << " rows:";
    for (size_t i = 0; i < inOutcome.mRows.size() && i < 12; ++i)
        ioStream << " [" << std::get<0>(inOutcome.mRows[i]) << " " << std::get<1>(inOutcome.mRows[i]) << "]";
    ioStream << " packs " << inOutcome.mPacks.size() << " types " << inOutcome.mTypes.size() << " styles "
             << inOutcome.mCharacteristics.size() << " variations " << inOutcome.mVariations.size()
             << " instruments " << inOutcome.mInstruments.size();
    return ioStream;
}

// Names chosen to meet the search's edges: letter case, accents, blanks, LIKE's wildcards.
const std::vector<std::string> kWords = {"Warm", "warm", "WARM", "Pad", "pad", "Bright", "Élan", "élan", "Café",
                                         "CAFÉ", "50%", "a_b", "ab", "Deep Bass", "deepbass", "Glass", "Ωmega",
                                         "x", "Rock'n", "Soft"};
// A name's place in the list plus one is its key, so "Zed" is 6. "Bank A" and "bank a" differ in
// case alone.
const std::vector<std::string> kBankNames = {"Factory", "Rock'n Roll", "Bank A", "bank a", "Élite", "Zed"};
// FollowsTheRowWritersWithoutReadingEverythingAgain renames "Pad" and "Lead" in the shared
// database, so tests that select them by name have to stand before it.
const std::vector<std::string> kTypeNames = {"Keys", "keys", "Pad", "Lead", "Bass", "Évolution", "Strings"};
// "bob" and "Bob " differ in case and in a trailing blank, which a sort or comparison may treat
// differently in SQL and in memory.
const std::vector<std::string> kDesignerNames = {"Ann", "bob", "Bob ", "Éve", "Zoe"};
const std::vector<std::string> kCharacteristicNames = {"Bright", "Dark", "Soft", "Ambient", "Élégant", "Long"};
// Some of these overlap with the texts searched for, such as "glass" and "Warm Pad", and two carry
// LIKE's wildcards.
const std::vector<std::string> kTagNames = {"Warm Pad", "glass", "Deep", "café au lait", "tag_1", "100%"};

class PresetSearchInMemory : public ::testing::Test
{
protected:
    // The database and the browser are made once and shared by the tests of this suite. What one
    // test writes is still there for the tests after it; SetUp resets the browser's settings but
    // not the rows.
    static void SetUpTestSuite()
    {
        sFolder = new TemporaryFolder();
        // SQLite creates a missing database file but not its folder, so the folder has to exist
        // before the browser opens the database.
        std::filesystem::create_directories(sFolder->Path() + "/presets");
        sBrowser = new RecordingBrowser(DatabasePath(), nullptr, std::vector<std::string>{"Brisquel 2"}, false, false,
                                        false);
        // Has to come before Generate, which reads the variation keys from the database and stops
        // if there are none.
        sBrowser->PopulateAllVariations();
        Generate(Db());
        // Generate writes its rows with plain SQL, past the controller, so the filters are brought
        // up to date afterwards.
        sBrowser->UpdateSmartFilledControllers(false);
    }
    static void TearDownTestSuite()
    {
        // The browser has its database open inside the folder, so it has to go first.
        delete sBrowser;
        delete sFolder;
        sBrowser = nullptr;
        sFolder = nullptr;
    }
    void SetUp() override
    {
        // Undoes what the test before may have left in the shared browser: a selection, shuffled
        // order, the search path, or filters that were disabled.
        sBrowser->ClearAllFilters(false);
        sBrowser->SetShuffle(false);
        sBrowser->SetSearchPath(PresetBrowserController::SearchPath::kMemory);
        for (SmartFilledController* filter : Filters())
            filter->SetEnabled(true);
    }

    static std::string DatabasePath() { return sFolder->Path() + "/presets/db.db3"; }
    static Database& Db() { return sBrowser->GetDatabase(); }
    static std::vector<SmartFilledController*> Filters()
    {
        return {&sBrowser->GetPacksController(), &sBrowser->GetTypesController(),
                &sBrowser->GetCharacteristicsController(), &sBrowser->GetVariationsController()};
    }

    static void Run(Database& inDatabase, const std::string& inSql, const SqlValues& inValues = {})
    {
        // An ASSERT returns from this helper alone. A failing statement marks the test as failed,
        // but the caller carries on with its next line.
        ASSERT_EQ(inDatabase.execute(inSql, inValues), 0) << inSql;
    }

    // Name tables with names that differ only in case or by accents, presets that refer to rows
    // that do not exist, hidden presets, presets of other instruments, links to missing names, and
    // repeated names (the sort's ties).
    static void Generate(Database& ioDatabase)
    {
        // The seed is fixed, so each run has the same presets and a failure can be repeated.
        // Adding, removing or moving a draw changes the rows that follow, and with them the rows
        // the tests address by key.
        std::mt19937 random(20261215);
        // Gives 0 to inCount - 1, so inCount must not be 0. As a condition, pick(3) holds in about
        // two of three cases. The plain remainder gives the same numbers with each standard
        // library, which std::uniform_int_distribution does not promise.
        const auto pick = [&](int inCount) { return static_cast<int>(random() % static_cast<unsigned>(inCount)); };
        // One transaction around the thousands of inserts; outside one, SQLite would commit each
        // statement by itself.
        Transaction transaction(ioDatabase);
        for (size_t i = 0; i < kBankNames.size(); ++i)
            Run(ioDatabase, "INSERT INTO Packs (key_id, name, factory) VALUES (?, ?, ?)",
                {SqlValue(static_cast<int64_t>(i + 1)), SqlValue(kBankNames[i]), SqlValue(static_cast<int32_t>(i % 2))});
        // The same bank name as a user bank too.
        Run(ioDatabase, "INSERT INTO Packs (key_id, name, factory) VALUES (7, 'Bank A', 1)");
        // Table names cannot be bound as SQL parameters, so they are joined into the statement
        // text, while the names themselves are bound.
        const std::pair<const char*, const std::vector<std::string>*> nameTables[] = {
            {"Types", &kTypeNames}, {"Sound_Designers", &kDesignerNames},
            {"Characteristics", &kCharacteristicNames}, {"Tags", &kTagNames}};
        for (const auto& [table, names] : nameTables)
            for (size_t i = 0; i < names->size(); ++i)
                Run(ioDatabase, std::string("INSERT INTO ") + table + " (key_id, name) VALUES (?, ?)",
                    {SqlValue(static_cast<int64_t>(i + 1)), SqlValue((*names)[i])});
        // Takes in the variations of two instruments, so a preset may refer to a variation that
        // belongs to another instrument than its own.
        std::vector<std::string> variationKeys;
        ioDatabase.execute("SELECT key_id FROM Variations WHERE instrument_id = 28 OR instrument_id = 1", {},
                           &AppendRowTexts, &variationKeys);
        // An empty list would make pick below divide by zero.
        ASSERT_FALSE(variationKeys.empty());

        for (int i = 0; i < kPresets; ++i)
        {
            // A name has one to three parts, for example "Warm", "Warm Pad" or "Warm Pad 17".
            std::string name = kWords[static_cast<size_t>(pick(static_cast<int>(kWords.size())))];
            if (pick(3))
                name += " " + kWords[static_cast<size_t>(pick(static_cast<int>(kWords.size())))];
            if (pick(4))
                name += " " + std::to_string(pick(300)); // some names repeat
            // About one preset in three gets a comment such as "a Glass sound", so a text can be
            // found there when the name does not hold it.
            std::string comment = pick(3) ? "" : "a " + kWords[static_cast<size_t>(pick(static_cast<int>(kWords.size())))] + " sound";
            // About one preset in 40 refers to type 99, which has no row in Types. A query that
            // joins the tables and a lookup in memory must treat such a preset alike.
            const int64_t type = pick(40) ? 1 + pick(static_cast<int>(kTypeNames.size())) : 99;
            const int64_t instrument = pick(25) ? kInstrument : (pick(2) ? 16 : 1);
            // Key 77 plays the same part for the designers, in about one preset of 60.
            const int64_t designer = pick(60) ? 1 + pick(static_cast<int>(kDesignerNames.size())) : 77;
            // Keys 1 to 7 all exist; 3 and 7 are both named "Bank A".
            const int64_t pack = 1 + pick(7);
            // About one preset in 50 has no usable variation: half of these hold NULL, the others
            // a key without a row.
            SqlValue variation = pick(50) ? SqlValue(variationKeys[static_cast<size_t>(pick(static_cast<int>(variationKeys.size())))])
                                          : (pick(2) ? SqlValue::Null() : SqlValue(static_cast<int64_t>(99999)));
            SqlValue variation1 = pick(3) ? SqlValue(variationKeys[static_cast<size_t>(pick(static_cast<int>(variationKeys.size())))])
                                          : SqlValue::Null();
            // Three of four presets share one value and the others spread over 0 to 4, so a sort
            // by this column meets many ties.
            const int64_t featured = pick(4) ? 10000 : pick(5);
            // Besides true and false, about one preset in 30 holds NULL, which has to come out the
            // same in the favourite flag and in the sort on both paths.
            SqlValue favorite = pick(30) ? SqlValue(static_cast<int64_t>(pick(3) == 0)) : SqlValue::Null();
            const int64_t hide = pick(20) ? 0 : 1;
            // The bound values follow the question marks in order. The time '1000' and the NULL
            // for the second part's variation stand in the text itself and take no value, so a new
            // column has to be added in both places.
            Run(ioDatabase,
                "INSERT INTO Preset_Id (key_id, name, type, instrument_key, sound_designer, pack, comment, file_path, "
                "time_last_save, favorite, instrument_variation_key_id, featured_idx, mode, instrument_key_part1, "
                "instrument_key_part2, instrument_variation_part1_key_id, instrument_variation_part2_key_id, "
                "hide_in_browser) VALUES (?, ?, ?, ?, ?, ?, ?, ?, '1000', ?, ?, ?, ?, ?, ?, ?, NULL, ?)",
                {SqlValue(static_cast<int64_t>(i + 1)), SqlValue(name), SqlValue(type), SqlValue(instrument),
                 SqlValue(designer), SqlValue(pack), SqlValue(comment), SqlValue("/presets/" + std::to_string(i)),
                 favorite, variation, SqlValue(featured), SqlValue(static_cast<int64_t>(pick(2))),
                 SqlValue(static_cast<int64_t>(pick(3))), SqlValue(static_cast<int64_t>(pick(2))), variation1,
                 SqlValue(hide)});
            // Up to three links for a preset. The keys run from 1 to 7 for six names, so key 7 is
            // a link to a missing name. The same pair can be drawn twice, hence OR IGNORE.
            for (int c = pick(4); c > 0; --c)
                Run(ioDatabase,
                    "INSERT OR IGNORE INTO Preset_Characteristics (preset_key, characteristic_key) VALUES (?, ?)",
                    {SqlValue(static_cast<int64_t>(i + 1)),
                     SqlValue(static_cast<int64_t>(1 + pick(static_cast<int>(kCharacteristicNames.size()) + 1)))});
            // Up to two tags, drawn in the same way, with key 7 again naming no row.
            for (int t = pick(3); t > 0; --t)
                Run(ioDatabase, "INSERT OR IGNORE INTO Preset_Tags (preset_key, tag_key) VALUES (?, ?)",
                    {SqlValue(static_cast<int64_t>(i + 1)),
                     SqlValue(static_cast<int64_t>(1 + pick(static_cast<int>(kTagNames.size()) + 1)))});
        }
        ASSERT_TRUE(transaction.Commit());
    }

    static Outcome Search(PresetBrowserController::SearchPath inPath, const std::string& inText, bool inFavoritesFirst,
                          int32_t inSort, bool inDescending, int32_t inSecondSort, bool inSecondDescending)
    {
        sBrowser->SetSearchPath(inPath);
        sBrowser->mInstruments.clear();
        // Puts a marker into the filters before the search. A filter whose names this search does
        // not compute cannot then show those of an earlier one, and the two paths must also agree
        // on which filters they leave alone.
        for (SmartFilledController* filter : Filters())
            filter->SetExcludedNames({"(not computed)"});
        sBrowser->filterPresetList(inText, inFavoritesFirst, inSort, inDescending, inSecondSort, inSecondDescending);
        Outcome outcome;
        // The values are copied out, because the next search replaces the browser's rows while the
        // caller still compares both outcomes.
        for (const PresetRow& row : sBrowser->GetResultRows())
        {
            const PresetDataId& id = row.mId;
            outcome.mRows.emplace_back(row.mKey, id.mName, id.mPackName, id.mType, id.mSoundDesigner, row.mPath);
            outcome.mFields.emplace_back(id.mMode, id.mInstrumentIndex, id.mInstrumentPart1, id.mInstrumentPart2,
                                         id.mInstrumentPart1VariationIdx, id.mInstrumentPart2VariationIdx,
                                         id.mIsFavorite, id.mIsFactory, id.mVariationIndex, row.mFeatured);
        }
        outcome.mPacks = sBrowser->GetPacksController().GetAvailableNames();
        outcome.mTypes = sBrowser->GetTypesController().GetAvailableNames();
        outcome.mCharacteristics = sBrowser->GetCharacteristicsController().GetAvailableNames();
        outcome.mVariations = sBrowser->GetVariationsController().GetAvailableNames();
        outcome.mInstruments = sBrowser->mInstruments;
        return outcome;
    }

    // Both ways give the same outcome for the browser's current filters; answers the row count.
    static size_t ExpectSameOutcome(const std::string& inText, bool inFavoritesFirst, int32_t inSort,
                                    bool inDescending, int32_t inSecondSort, bool inSecondDescending,
                                    const std::string& inCase)
    {
        // The queries are the reference and the columns in memory are measured against them. The
        // second call leaves the browser on the memory path.
        const Outcome sql = Search(PresetBrowserController::SearchPath::kSql, inText, inFavoritesFirst, inSort,
                                   inDescending, inSecondSort, inSecondDescending);
        const Outcome memory = Search(PresetBrowserController::SearchPath::kMemory, inText, inFavoritesFirst, inSort,
                                      inDescending, inSecondSort, inSecondDescending);
        // The failure text names the case in short: "sort 6a/2d" is column 6 ascending, then
        // column 2 descending. EXPECT is needed here, since ASSERT cannot be used in a function
        // that returns a value.
        EXPECT_EQ(memory, sql) << inCase << " text '" << inText << "' sort " << inSort << (inDescending ? "d" : "a")
                               << "/" << inSecondSort << (inSecondDescending ? "d" : "a")
                               << (inFavoritesFirst ? " favourites first" : "");
        return sql.mRows.size();
    }

    static TemporaryFolder* sFolder;
    static RecordingBrowser* sBrowser;
};

TemporaryFolder* PresetSearchInMemory::sFolder = nullptr;
RecordingBrowser* PresetSearchInMemory::sBrowser = nullptr;

// One selection for the four filters. An empty list selects nothing in that filter, and the flag
// has a default so that most rows can leave it out.
struct FilterCase
{
    const char* mName;
    std::vector<std::string> mBanks, mTypes, mCharacteristics, mVariations;
    bool mCharacteristicsEnabled = true;
};

// The sort test picks rows 0, 3 and 8 by position, which are "no filter", "one style" and "three
// filters". New cases belong at the end, or those positions have to change too.
const std::vector<FilterCase> kFilterCases = {
    {"no filter", {}, {}, {}, {}},
    {"banks named twice", {"Bank A", "Rock'n Roll"}, {}, {}, {}},
    {"types by case", {}, {"keys", "Évolution"}, {}, {}},
    {"one style", {}, {}, {"Bright"}, {}},
    {"two styles, all of them", {}, {}, {"Bright", "Dark"}, {}},
    {"two styles, filter disabled", {}, {}, {"Bright", "Dark"}, {}, false},
    {"a style that does not exist", {}, {}, {"Nowhere"}, {}},
    {"a bank that does not exist", {"Nowhere"}, {}, {}, {}},
    {"three filters", {"Bank A", "Factory"}, {"Pad"}, {"Soft"}, {}},
    {"four filters", {"Zed", "Élite", "bank a"}, {"Keys", "Lead", "Bass"}, {"Ambient"}, {"Undefined"}},
};

// The empty text keeps everything the filters allow, and "zzz" occurs in none of the generated
// words. In between are pairs that differ in case or accent, a lone blank, and wildcards alone and
// inside a word.
const std::vector<std::string> kTexts = {"",    "warm", "WARM PAD", "é",  "É",     "cafe", "café", "a_b",
                                         "50%", "%",    " ",        "_",  "glass", "deep b", "zzz"};

// Every filter case with every text under the browser's default sort, then every sort column with
// and without favourites first for a few of them.
TEST_F(PresetSearchInMemory, GivesTheQueriesRowsOrderAndAvailableNames)
{
    // Adds up the rows found, because two paths that both return nothing would agree as well.
    size_t rowsSeen = 0;
    for (const FilterCase& filters : kFilterCases)
    {
        sBrowser->GetPacksController().SetSelectedNames(filters.mBanks, false);
        sBrowser->GetTypesController().SetSelectedNames(filters.mTypes, false);
        sBrowser->GetCharacteristicsController().SetSelectedNames(filters.mCharacteristics, false);
        sBrowser->GetVariationsController().SetSelectedNames(filters.mVariations, false);
        sBrowser->GetCharacteristicsController().SetEnabled(filters.mCharacteristicsEnabled);
        for (const std::string& text : kTexts)
            rowsSeen += ExpectSameOutcome(text, false, 6, false, 2, false, filters.mName);
        // Ends after the first filter case that fails, so that one fault does not print the
        // failures of the remaining cases too.
        if (HasFailure())
            return;
    }
    // The 10 filter cases with 15 texts make 150 comparisons; together they must show more rows
    // than there are presets.
    EXPECT_GT(rowsSeen, static_cast<size_t>(kPresets));

    const std::vector<std::tuple<int32_t, int32_t>> sorts = {{6, 2}, {1, 3}, {2, 1}, {3, 5}, {4, 1},
                                                             {5, 6}, {1, 0}, {0, 2}, {6, 4}};
    for (const size_t filterCase : {size_t(0), size_t(3), size_t(8)})
    {
        const FilterCase& filters = kFilterCases[filterCase];
        sBrowser->GetPacksController().SetSelectedNames(filters.mBanks, false);
        sBrowser->GetTypesController().SetSelectedNames(filters.mTypes, false);
        sBrowser->GetCharacteristicsController().SetSelectedNames(filters.mCharacteristics, false);
        sBrowser->GetVariationsController().SetSelectedNames(filters.mVariations, false);
        sBrowser->GetCharacteristicsController().SetEnabled(true);
        // In flags, bit 1 turns the first sort around and bit 2 the second, so 3 has both
        // descending. The value 4 sets neither bit and asks for favourites first with both
        // ascending.
        for (const auto& [primary, secondary] : sorts)
            for (const std::string text : {"", "warm", "glass"})
                for (const int flags : {0, 1, 2, 3, 4})
                    ExpectSameOutcome(text, flags == 4, primary, flags & 1, secondary, flags & 2, filters.mName);
        if (HasFailure())
            return;
    }
}

// With the other filters disabled only the characteristics still get their names.
TEST_F(PresetSearchInMemory, DisabledFiltersKeepTheirNames)
{
    // A type is selected and its filter then disabled, so both paths have to treat a selection in
    // a disabled filter alike.
    sBrowser->GetTypesController().SetSelectedNames({"Pad"}, false);
    for (SmartFilledController* filter : {&sBrowser->GetPacksController(), &sBrowser->GetTypesController(),
                                          &sBrowser->GetVariationsController()})
        filter->SetEnabled(false);
    // The marker that Search puts into the filters makes this comparison strict: names computed by
    // one path and not by the other would differ.
    ExpectSameOutcome("warm", false, 6, false, 2, false, "three filters disabled");
}

// Shuffled rows keep the favourites in front and hold the same presets.
TEST_F(PresetSearchInMemory, ShuffledRowsHoldTheSamePresets)
{
    sBrowser->SetShuffle(true);
    const Outcome sql = Search(PresetBrowserController::SearchPath::kSql, "a", true, 6, false, 2, false);
    const Outcome memory = Search(PresetBrowserController::SearchPath::kMemory, "a", true, 6, false, 2, false);
    // Each search may come in its own order, so the rows are compared as multisets. These ignore
    // the order but still notice a row that is missing or doubled.
    EXPECT_EQ(std::multiset(memory.mRows.begin(), memory.mRows.end()),
              std::multiset(sql.mRows.begin(), sql.mRows.end()));
}

// The columns follow the controller's writers (a new preset, a favourite, a renamed type, a
// preset written again under its path, a deleted preset, new links) without being read again in
// full, and another connection's writes once committed.
TEST_F(PresetSearchInMemory, FollowsTheRowWritersWithoutReadingEverythingAgain)
{
    PresetSearchIndex* index = Db().GetSearchIndex();
    ASSERT_NE(index, nullptr);
    // Makes sure the columns have been read once before the count is taken; otherwise their first
    // reading would count against the check at the end.
    Search(PresetBrowserController::SearchPath::kMemory, "", false, 6, false, 2, false);
    const uint64_t fullReads = index->GetFullReadCount();

    PresetDataId id("Zed", "Written Warm One", "Pad", "Ann");
    id.mInstrumentIndex = static_cast<int32_t>(kInstrument);
    id.mStyles = {"Bright", "Dark"};
    id.mTags = {"glass"};
    id.mComment = "written by the controller";
    const std::string path = sFolder->Path() + "/presets/Zed/Written Warm One";
    // The key is needed later for the favourite and for the deletion, so the test stops here if
    // the write failed.
    const int32_t key = sBrowser->AddOrUpdatePreset(id, path, 1000, true);
    ASSERT_GT(key, 0);
    sBrowser->GetCharacteristicsController().SetSelectedNames({"Bright", "Dark"}, false);
    // The selected filter asks for both styles and the new preset has both. None of the generated
    // words contains "written", so exactly this one row is left.
    EXPECT_EQ(ExpectSameOutcome("written", false, 6, false, 2, false, "added"), 1u);

    sBrowser->SetFavorites({std::to_string(key)}, true);
    Run(Db(), "UPDATE Types SET name = 'Pads' WHERE name = 'Pad'");
    // The preset loses "Dark" while the filter still asks for "Bright" and "Dark", so the next
    // search finds nothing. Once the filters are cleared it is found again, which shows that the
    // link went and not the preset.
    id.mStyles = {"Bright"};
    sBrowser->AddOrUpdatePreset(id, path, 2000, true);
    EXPECT_EQ(ExpectSameOutcome("written", true, 2, false, 1, false, "changed"), 0u);
    sBrowser->ClearAllFilters(false);
    EXPECT_EQ(ExpectSameOutcome("written", true, 2, false, 1, false, "changed"), 1u);

    {
        // Another connection of this process, as the background update has.
        Database other(DatabasePath(), kLongBusyWait, false);
        Transaction transaction(other);
        Run(other, "UPDATE Preset_Id SET name = 'Renamed Warm' WHERE key_id = 5");
        Run(other, "DELETE FROM Preset_Tags WHERE preset_key = 7");
        // Tag 2 is "glass", which is why that text is compared after the commit as well as "warm".
        Run(other, "INSERT INTO Preset_Tags (preset_key, tag_key) VALUES (9, 2)");
        // The other connection's transaction is still open, so its changes must not make the two
        // paths differ yet.
        ExpectSameOutcome("warm", false, 1, false, 2, false, "while another connection writes");
        ASSERT_TRUE(transaction.Commit());
    }
    ExpectSameOutcome("warm", false, 1, false, 2, false, "after another connection wrote");
    ExpectSameOutcome("glass", false, 1, false, 2, false, "after another connection wrote");

    sBrowser->DeletePreset(std::to_string(key), path);
    EXPECT_EQ(ExpectSameOutcome("written", false, 6, false, 2, false, "deleted"), 0u);
    // One changed row in Types concerns each preset of that type, so the complete list is compared
    // with an empty text.
    Run(Db(), "UPDATE Types SET name = 'Zz Lead' WHERE name = 'Lead'");
    ExpectSameOutcome("", false, 2, false, 1, false, "type renamed");
    // An unchanged count shows that the writes above reached the columns without a complete
    // reload.
    EXPECT_EQ(index->GetFullReadCount(), fullReads);
}

// A writer this process does not know of (another process: a plain SQLite connection here) changes
// the file and counts the update up; the status poll has the columns read again.
TEST_F(PresetSearchInMemory, AnotherProcessChangesAreReadAfterTheStatusPoll)
{
    // Another process's database update counts the counter up; a user's edit there (a favourite,
    // a rename) commits without it.
    const char* const cases[][2] = {
        {"an update", "UPDATE Preset_Id SET name = 'From Another Process' WHERE key_id = 11; "
                      "INSERT OR REPLACE INTO Status (name, value, timestamp) VALUES ('UpdateCounter', '4242', '0')"},
        {"an edit", "UPDATE Preset_Id SET name = 'Edited Elsewhere', favorite = 1 WHERE key_id = 12"},
    };
    for (const auto& [what, sql] : cases)
    {
        SCOPED_TRACE(what);
        sBrowser->timerCallback(0); // takes the current status
        // Reads the columns before the foreign write. The search after it can then succeed only if
        // they are brought up to date.
        ExpectSameOutcome("", false, 1, false, 2, false, "before");

        // Uses the SQLite functions directly instead of the Database class, so that this process
        // sees the write as it would see one from outside.
        SqliteEntryPoints& sqlite = SqliteEntryPoints::Get();
        sqlite3* foreign = nullptr;
        ASSERT_EQ(sqlite.mOpen(DatabasePath().c_str(), &foreign), SQLITE_OK);
        // Waits up to five seconds for a lock instead of failing at once when the browser's
        // connection holds one.
        sqlite.mBusyTimeout(foreign, 5000);
        // One call runs all statements in the text, and the first case holds two, parted by a
        // semicolon.
        const int code = sqlite.mExec(foreign, sql, nullptr, nullptr, nullptr);
        // Closed before the result is checked, so a failed statement does not leave the connection
        // open.
        sqlite.mClose(foreign);
        ASSERT_EQ(code, SQLITE_OK);

        sBrowser->timerCallback(0);
        // The text is typed in lower case, while the names written above have capitals. The two
        // cases are told apart by their text, not by the pointers.
        const std::string name = std::string(what) == "an update" ? "another process" : "edited elsewhere";
        // The single row is preset 11 or 12 of the generated data, so this expectation depends on
        // what the seed makes of those two.
        EXPECT_EQ(ExpectSameOutcome(name, false, 1, false, 2, false, "after"), 1u);
        // The edit also sets a favourite, which a search without favourites first need not reveal
        // in its order.
        ExpectSameOutcome("", true, 1, false, 2, false, "favourites first");
    }
}

// The typed text is taken as it is on both ways: "%" and "_" are no wildcards, and an apostrophe
// finds the names that hold one.
TEST_F(PresetSearchInMemory, WildcardsAndApostrophesAreTakenLiterally)
{
    for (SmartFilledController* filter : Filters())
        filter->SetSelectedNames({}, false);
    sBrowser->GetCharacteristicsController().SetEnabled(true);
    for (const auto path : {PresetBrowserController::SearchPath::kSql, PresetBrowserController::SearchPath::kMemory})
    {
        SCOPED_TRACE(path == PresetBrowserController::SearchPath::kSql ? "queries" : "memory");
        // The number of rows without a text, against which the wildcards are measured.
        const size_t all = Search(path, "", false, 6, false, 2, false).mRows.size();
        const Outcome underscore = Search(path, "_", false, 6, false, 2, false);
        // Taken as a wildcard, "_" would match any name that is not empty, so it would find as
        // many rows as no text at all. Taken literally it finds some rows, but fewer.
        EXPECT_GT(underscore.mRows.size(), 0u);
        EXPECT_LT(underscore.mRows.size(), all);
        EXPECT_LT(Search(path, "%", false, 6, false, 2, false).mRows.size(), all);
        // A row that holds "a_b" also holds "_", so it must be among the rows found before. Read
        // as a wildcard, the text would let in names with another character between "a" and "b".
        for (const auto& row : Search(path, "a_b", false, 6, false, 2, false).mRows)
            EXPECT_NE(std::find(underscore.mRows.begin(), underscore.mRows.end(), row), underscore.mRows.end());
        // An apostrophe pasted into the SQL text unescaped would end the string there. Both a word
        // and a bank name in the generated data contain "Rock'n".
        EXPECT_GT(Search(path, "rock'n", false, 6, false, 2, false).mRows.size(), 0u);
    }
}

} // namespace
