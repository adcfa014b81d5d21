// The browser controller driven the way a hardware controller and the result list drive it:
// stepping through presets with the knob, browsing and validating filter items, the favourite flag
// of presets (database, files, a later instance), and the look-ups of single presets.
#include "BrowserViewRecorders.h"
#include "PresetManagerTestSupport.h"
#include "PresetTestSupport.h"

#include "Preset/PresetFile.h"
#include "PresetBrowser/BrowserViews.h"
#include "PresetBrowser/PresetBrowserController.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

using namespace PresetManagerTests;

namespace {

// Records the delays of the pending-row timer instead of starting it; the test fires it.
class HardwareBrowser : public PresetBrowserController
{
public:
    HardwareBrowser(const std::string& inDatabase, IPresetManager* inManager)
        : PresetBrowserController(inDatabase, inManager, {"Brisquel 2"}, false, false, false)
    {
    }
    void StartPendingRowTimer(int inIntervalMs) override { mTimerStarts.push_back(inIntervalMs); }
    // As in a product without a variation filter: the knob walks types, characteristics, banks.
    void UpdateFilterVisibility() override
    {
        PresetBrowserController::UpdateFilterVisibility();
        GetVariationsController().SetEnabled(false);
    }
    std::vector<int> mTimerStarts;
};

struct PresetSpec
{
    std::string mBank;
    std::string mName;
    std::string mType;
    std::vector<std::string> mCharacteristics;
    bool mFactory;
};

// Six presets in two banks, with files under <root>/Brisquel 2/<Factory|User>/<bank>/<name>.
const std::vector<PresetSpec> kPresets = {
    {"Bank A", "Grand", "Keys", {"Bright"}, false},   {"Bank A", "Upright", "Keys", {"Dark"}, false},
    {"Bank A", "Strings", "Pad", {"Bright", "Dark"}, false}, {"Factory", "Felt", "Keys", {"Bright", "Dark"}, true},
    {"Factory", "It's Soft", "Pad", {}, true},        {"Factory", "Glass", "Pad", {"Bright"}, true},
};

class BrowserHardware : public ::testing::Test
{
protected:
    void SetUp() override
    {
        juce::MessageManager::getInstance();
        mRoot = mFolder.Path() + "/presets";
        std::filesystem::create_directories(mRoot);
        for (const PresetSpec& spec : kPresets)
        {
            PresetData preset;
            preset.mId = Id(spec.mName, 28, 0, spec.mBank);
            preset.mId.mType = spec.mType;
            preset.mId.mStyles = spec.mCharacteristics;
            preset.mId.mIsFactory = spec.mFactory;
            preset.mId.mSoundDesigner = "Designer";
            preset.mFloatMap = {{"Gain", 0.25f}};
            const std::string path = PathOf(spec);
            ASSERT_TRUE(PresetData::WritePresetFile(path, preset));
        }
        mManager.mWrapper->Add(1, "Gain");
        Open();
        Database& database = mBrowser->GetDatabase();
        mBrowser->PopulateAllVariations();
        Transaction transaction(database);
        for (const PresetSpec& spec : kPresets)
        {
            PresetDataId id = Id(spec.mName, 28, 0, spec.mBank);
            id.mType = spec.mType;
            id.mStyles = spec.mCharacteristics;
            id.mIsFactory = spec.mFactory;
            id.mSoundDesigner = "Designer";
            mBrowser->AddOrUpdatePreset(id, PathOf(spec), 1000, false);
        }
        ASSERT_TRUE(transaction.Commit());
        mBrowser->SetSort(1, false, 2, false);
        mBrowser->UpdateSmartFilledControllers(true);

        ASSERT_EQ(mBrowser->GetResultRows().size(), kPresets.size());
    }

    // A controller over the same database file, handed to the manager (which deletes the one before).
    void Open()
    {
        mBrowser = new HardwareBrowser(mRoot + "/db.db3", &mManager);
        mManager.SetPresetBrowserController(mBrowser);
    }

    std::string PathOf(const PresetSpec& inSpec) const
    {
        return mRoot + "/Brisquel 2/" + (inSpec.mFactory ? "Factory/" : "User/") + inSpec.mBank + "/" + inSpec.mName;
    }

    std::vector<std::string> RowNames() const
    {
        std::vector<std::string> names;
        for (const PresetRow& row : mBrowser->GetResultRows())
            names.push_back(row.mId.mName);
        return names;
    }

    int32_t RowOf(const std::string& inName) const
    {
        const std::vector<std::string> names = RowNames();
        return static_cast<int32_t>(std::find(names.begin(), names.end(), inName) - names.begin());
    }

    // The display pair of the item that a step of 0 focuses (the highlighted one).
    PresetBrowserController::DisplayPair Focused() { return mBrowser->BrowseFilterItem(0); }

    PresetTests::TemporaryFolder mFolder;
    std::string mRoot;
    PresetTests::RecordingBrowserView mView; // outlives the controller that may be bound to it
    TestManager mManager;
    HardwareBrowser* mBrowser = nullptr; // owned by the manager
};

using Pair = PresetBrowserController::DisplayPair;

} // namespace

namespace Norvane::JuceNorvaneLib {
void PrintTo(const PresetBrowserController::DisplayPair& inPair, std::ostream* outStream)
{
    *outStream << "{" << inPair.mTitle << ", " << inPair.mValue << ", " << inPair.mSelected << "}";
}
} // namespace Norvane::JuceNorvaneLib

// The knob over the result rows wraps both ways, starts from the current preset when nothing is
// pending, and the displays mark the current preset.
TEST_F(BrowserHardware, KnobStepsThroughPresetsWithWrapping)
{
    const std::vector<std::string> names = RowNames();
    const int32_t last = static_cast<int32_t>(names.size()) - 1;
    PresetData current;
    current.mId = Id(names[2], 28, 0, mBrowser->GetResultRows()[2].mId.mPackName);
    mManager.SetCurrent(current);

    struct Step
    {
        int32_t mPendingBefore;
        int32_t mStep;
        int32_t mExpectedRow;
    };
    const std::vector<Step> steps = {{-1, 1, 3}, {-1, -1, 1}, {-1, 0, 2}, {last, 1, 0}, {0, -1, last}, {1, -3, last - 1}};
    for (const Step& step : steps)
    {
        mBrowser->GetModel().mPendingRow = step.mPendingBefore;
        const auto [instrument, name] = mBrowser->GetNeighbourPreset(step.mStep);
        EXPECT_EQ(instrument, "Brisquel 2");
        EXPECT_EQ(name, names[static_cast<size_t>(step.mExpectedRow)]) << step.mPendingBefore << " " << step.mStep;
        EXPECT_EQ(mBrowser->GetModel().mPendingRow, step.mExpectedRow);
    }

    EXPECT_EQ(mBrowser->GetCurrentPresetDisplay(), "Preset:\n*" + names[2]);
    EXPECT_EQ(mBrowser->GetPresetDisplay(names[2]), "Preset:\n*" + names[2]);
    EXPECT_EQ(mBrowser->GetPresetDisplay(names[0]), "Preset:\n " + names[0]);

    // Activating preset browsing points at the current preset without loading it.
    mBrowser->GetModel().mPendingRow = -1;
    EXPECT_EQ(mBrowser->ActivatePresetBrowsing().second, names[2]);
    EXPECT_FALSE(mBrowser->IsBrowsingFilters());
    EXPECT_TRUE(mManager.mLoaded.empty());
}

// The texts the hardware display shows for the preset the previous/next buttons reached (the
// current one until then), and the active preset and category filter entries.
TEST_F(BrowserHardware, DisplaysOfThePresetReachedAndOfTheActiveFilters)
{
    const std::vector<std::string> names = RowNames();
    PresetData current;
    current.mId = Id(names[2], 28, 0, mBrowser->GetResultRows()[2].mId.mPackName);
    mManager.SetCurrent(current);
    EXPECT_EQ(mBrowser->GetPresetNameDisplay(), "Preset:\n*" + names[2]);
    mBrowser->SelectNext(true);
    EXPECT_EQ(mBrowser->GetPresetNameDisplay(), "Preset:\n " + names[3]);

    EXPECT_EQ(mBrowser->GetActivePresetFilter(), (Pair{"Preset", names[2], true}));
    EXPECT_EQ(mBrowser->GetActiveCategoryFilter(), Pair{});
    SmartFilledController& types = mBrowser->GetTypesController();
    const std::vector<std::string>& items = types.GetItems();
    const auto pad = std::find(items.begin(), items.end(), "Pad");
    ASSERT_NE(pad, items.end());
    types.SetHighlightedIndex(static_cast<int32_t>(pad - items.begin()));
    types.ToggleHighlightedSelection();
    EXPECT_EQ(mBrowser->GetActiveCategoryFilter(), (Pair{types.GetTitle(), "Pad", true}));

    // This browser has no multi-filter mode and no snapshots.
    EXPECT_FALSE(mBrowser->SelectMultiFilter(true));
    EXPECT_FALSE(mBrowser->SelectSnapshot(0, 1));
}

// Turning the knob quickly restarts the one-second delay each time; when it fires only the row the
// knob stopped on is loaded, through the preset loader.
TEST_F(BrowserHardware, OnlyTheRowWhereTheKnobStopsIsLoaded)
{
    const std::vector<std::string> names = RowNames();
    mBrowser->GetModel().mPendingRow = 0;
    mBrowser->SelectNeighbourPresetDelayed(1, false);
    mBrowser->SelectNeighbourPresetDelayed(1, false);
    mBrowser->SelectNeighbourPresetDelayed(1, false);
    EXPECT_EQ(mBrowser->mTimerStarts, (std::vector<int>{1000, 1000, 1000}));
    EXPECT_TRUE(mManager.mLoaded.empty());

    mBrowser->timerCallback(1);
    EXPECT_EQ(mManager.mLoaded, (std::vector<std::pair<std::string, int32_t>>{{names[3], 0}}));
    EXPECT_EQ(mManager.GetCurrentPreset().mId.mName, names[3]);
    EXPECT_EQ(mBrowser->GetModel().mPendingRow, -1);
    EXPECT_EQ(mBrowser->GetModel().mCurrentRow, 3);

    mBrowser->LoadPendingPresetSoon();
    mBrowser->SelectNext(true);
    EXPECT_EQ(mBrowser->mTimerStarts.back(), 100);
    EXPECT_EQ(mBrowser->mTimerStarts.size(), 5u);
    mBrowser->timerCallback(1);
    EXPECT_EQ(mManager.mLoaded.back().first, names[4]);
}

// The knob over the filter items: types, then characteristics, then banks (no variations in this
// database). The focus is clamped at both ends; leaving a grid collapses it, entering one expands it.
TEST_F(BrowserHardware, KnobBrowsesFilterItems)
{
    EXPECT_EQ(mBrowser->ActivateFilterBrowsing(), (Pair{"Types", "Keys", false}));
    EXPECT_TRUE(mBrowser->IsBrowsingFilters());
    EXPECT_EQ(mBrowser->BrowseFilterItem(-5), (Pair{"Types", "Keys", false}));
    EXPECT_EQ(mBrowser->BrowseFilterItem(1), (Pair{"Types", "Pad", false}));
    EXPECT_EQ(mBrowser->BrowseFilterItem(2), (Pair{"Styles", "Dark", false}));
    EXPECT_EQ(mBrowser->BrowseFilterItem(1), (Pair{"Banks", "Factory", false}));
    EXPECT_TRUE(mBrowser->GetPacksController().IsShown());
    EXPECT_EQ(mBrowser->BrowseFilterItem(9), (Pair{"Banks", "Bank A", false}));
    // Back from a bank item to a type item.
    EXPECT_EQ(mBrowser->BrowseFilterItem(-4), (Pair{"Types", "Pad", false}));
    EXPECT_FALSE(mBrowser->GetPacksController().IsShown());
    EXPECT_TRUE(mBrowser->GetTypesController().IsShown());
    EXPECT_EQ(mBrowser->GetFocusedItemDisplay(), "Types:\n Pad");

    // Next and Previous move by groups and stop at the ends.
    mBrowser->SelectNext(false);
    EXPECT_EQ(Focused(), (Pair{"Styles", "Bright", false}));
    mBrowser->SelectNext(false);
    EXPECT_EQ(Focused(), (Pair{"Banks", "Factory", false}));
    mBrowser->SelectNext(false);
    EXPECT_EQ(Focused(), (Pair{"Banks", "Factory", false}));
    mBrowser->SelectPrevious(false);
    EXPECT_EQ(Focused(), (Pair{"Styles", "Bright", false}));
    mBrowser->BrowseFilterItem(1);
    mBrowser->SelectPrevious(false);
    EXPECT_EQ(Focused(), (Pair{"Types", "Keys", false}));
    mBrowser->SelectPrevious(false);
    EXPECT_EQ(Focused(), (Pair{"Types", "Keys", false}));

    // A second activation goes back to the first item.
    mBrowser->BrowseFilterItem(3);
    EXPECT_EQ(mBrowser->ActivateFilterBrowsing(), (Pair{"Types", "Keys", false}));
    EXPECT_EQ(mBrowser->ActivatePresetBrowsing().first, "Brisquel 2");
    EXPECT_EQ(mBrowser->GetFocusedItemDisplay(), "");
}

// Validating: an unselected type replaces the selected one, an unselected characteristic is added,
// a selected item is deselected; the results follow each time. A release only reports.
TEST_F(BrowserHardware, ValidateTogglesTheFocusedItem)
{
    mBrowser->GetTypesController().SetSelectedNames({"Pad"}, true);
    ASSERT_EQ(mBrowser->GetResultRows().size(), 3u);
    mBrowser->ActivateFilterBrowsing(); // Keys
    EXPECT_EQ(mBrowser->ValidateFilterItem(false), (Pair{"Types", "Keys", false}));
    EXPECT_EQ(mBrowser->ValidateFilterItem(true), (Pair{"Types", "Keys", true}));
    EXPECT_EQ(mBrowser->GetTypesController().GetSelectedNames(), std::set<std::string>{"Keys"});
    EXPECT_EQ(RowNames().size(), 3u);
    EXPECT_EQ(RowOf("Grand") < 3, true);

    mBrowser->BrowseFilterItem(2); // Bright
    EXPECT_EQ(mBrowser->ValidateFilterItem(true), (Pair{"Styles", "Bright", true}));
    mBrowser->BrowseFilterItem(1); // Dark
    EXPECT_EQ(mBrowser->ValidateFilterItem(true), (Pair{"Styles", "Dark", true}));
    EXPECT_EQ(mBrowser->GetCharacteristicsController().GetSelectedNames(),
              (std::set<std::string>{"Bright", "Dark"}));
    EXPECT_EQ(RowNames(), std::vector<std::string>{"Felt"});

    EXPECT_EQ(mBrowser->ValidateFilterItem(true), (Pair{"Styles", "Dark", false}));
    EXPECT_EQ(RowNames(), (std::vector<std::string>{"Felt", "Grand"}));
}

// With nothing to browse: empty texts, nothing changes.
TEST_F(BrowserHardware, EmptyListsGiveEmptyTexts)
{
    mBrowser->GetModel().mRows.clear();
    EXPECT_EQ(mBrowser->GetNeighbourPreset(1), (std::pair<std::string, std::string>{}));
    mBrowser->GetTypesController().SetEnabled(false);
    mBrowser->GetCharacteristicsController().SetEnabled(false);
    mBrowser->GetPacksController().SetEnabled(false);
    mBrowser->GetVariationsController().SetEnabled(false);
    EXPECT_EQ(mBrowser->BrowseFilterItem(1), Pair{});
    EXPECT_EQ(mBrowser->ValidateFilterItem(true), Pair{});
}

// A favourite toggled in the result list is kept in the database and in the preset's file (a
// factory preset only in its side file), the current preset follows, and a later instance reads it.
TEST_F(BrowserHardware, FavouritesPersistAcrossInstances)
{
    const int32_t grand = RowOf("Grand");
    const int32_t felt = RowOf("Felt");
    const std::string feltPath = PathOf(kPresets[3]);
    const std::string feltBytes = PresetTests::ReadBytes(feltPath);
    mBrowser->GetModel().mCurrentRow = grand;
    RecordingListener listener;
    mManager.AddListener(&listener);

    PresetRow record = mBrowser->GetResultRows()[static_cast<size_t>(grand)];
    record.mId.mIsFavorite = true;
    mBrowser->OnFavoriteToggled(grand, record);
    EXPECT_TRUE(mManager.GetCurrentPreset().mId.mIsFavorite);
    EXPECT_EQ(listener.mCalls, std::vector<std::string>{"changed"});
    record = mBrowser->GetResultRows()[static_cast<size_t>(felt)];
    record.mId.mIsFavorite = true;
    mBrowser->OnFavoriteToggled(felt, record);
    mBrowser->OnFavoriteToggled(-1, record);
    mBrowser->OnFavoriteToggled(99, record);
    mManager.RemoveListener(&listener);

    PresetData grandFile;
    ASSERT_TRUE(PresetData::ReadPresetFile(PathOf(kPresets[0]), grandFile, true, true));
    EXPECT_TRUE(grandFile.mId.mIsFavorite);
    EXPECT_EQ(PresetTests::ReadBytes(feltPath), feltBytes);
    PresetDataId feltId;
    ASSERT_TRUE(ReadPresetDataIdFromFile(feltPath, feltId));
    EXPECT_TRUE(feltId.mIsFavorite);

    Open();
    mBrowser->SetSort(1, false, 2, false);
    mBrowser->SetFavoritesFirst(true);
    mBrowser->UpdateSmartFilledControllers(true);
    const std::vector<std::string> names = RowNames();
    ASSERT_GE(names.size(), 2u);
    EXPECT_EQ(std::set<std::string>(names.begin(), names.begin() + 2), (std::set<std::string>{"Felt", "Grand"}));
    EXPECT_TRUE(mBrowser->GetPresetInfoByPath(PathOf(kPresets[0])).mIsFavorite);
}

// Favourites re-run the result query unless the list is shuffled without favourites first.
TEST_F(BrowserHardware, FavouriteTogglesRefilterUnlessShuffled)
{
    struct Case
    {
        bool mShuffle;
        bool mFavoritesFirst;
        bool mRefilters;
    };
    for (const Case c : {Case{true, false, false}, Case{true, true, true}, Case{false, false, true}})
    {
        mBrowser->SetShuffle(c.mShuffle);
        mBrowser->SetFavoritesFirst(c.mFavoritesFirst);
        mBrowser->filterResultList(true, false);
        // A row the query would not give back shows whether it ran again.
        mBrowser->GetModel().mRows.push_back(mBrowser->GetResultRows().front());
        const size_t before = mBrowser->GetResultRows().size();
        PresetRow record = mBrowser->GetResultRows().front();
        record.mId.mIsFavorite = !record.mId.mIsFavorite;
        mBrowser->OnFavoriteToggled(0, record);
        EXPECT_EQ(mBrowser->GetResultRows().size() != before, c.mRefilters) << c.mShuffle << c.mFavoritesFirst;
    }
}

// Column choices and clicks of the result-list header set the two sort columns and store the
// choices.
TEST_F(BrowserHardware, HeaderColumnsSetTheSort)
{
    mBrowser->SetSort(1, false, 2, false);
    mBrowser->OnColumnTypeChanged(true, 1);
    EXPECT_EQ(mBrowser->GetSortColumn(), 1);
    EXPECT_EQ(mBrowser->GetSecondSortColumn(), 3);

    mBrowser->SetSort(5, true, 1, false);
    mBrowser->OnColumnClicked(false, 1, true);
    EXPECT_EQ(mBrowser->GetSortColumn(), 1);
    EXPECT_EQ(mBrowser->GetSecondSortColumn(), 5);
    EXPECT_TRUE(mBrowser->IsSecondSortDescending());
    EXPECT_FALSE(mBrowser->IsSortDescending());

    mBrowser->OnColumnClicked(true, 2, false);
    EXPECT_EQ(mBrowser->GetSortColumn(), 5);
    EXPECT_EQ(mBrowser->GetSecondSortColumn(), 1);
    EXPECT_TRUE(mBrowser->IsSortDescending());

    mBrowser->OnColumnTypeChanged(false, 0);
    EXPECT_EQ(mBrowser->GetSecondSortColumn(), 6);

    mBrowser->SetPresetBrowser(&mView);
    mBrowser->OnFavoritesFirstToggled(true);
    EXPECT_TRUE(mBrowser->IsFavoritesFirst());
    EXPECT_EQ(mView.GetScrolledRow(), 0);
}

// Look-ups of single presets: a quoted name, a path that is not in the database, a key.
TEST_F(BrowserHardware, LooksUpSinglePresets)
{
    EXPECT_TRUE(mBrowser->PresetNameExists("It's Soft"));
    EXPECT_FALSE(mBrowser->PresetNameExists("Its Soft"));
    EXPECT_TRUE(mBrowser->PackNameExists("Bank A"));
    EXPECT_FALSE(mBrowser->PackNameExists("Bank B"));

    PresetDataId soft = Id("It's Soft", 28, 0, "Factory");
    soft.mIsFactory = true;
    EXPECT_EQ(mBrowser->GetPresetFilePath(soft), NormalizePresetPath(PathOf(kPresets[4])));
    soft.mIsFactory = false;
    EXPECT_EQ(mBrowser->GetPresetFilePath(soft), "");

    const PresetDataId strings = mBrowser->GetPresetInfoByPath(PathOf(kPresets[2]));
    EXPECT_EQ(strings.mName, "Strings");
    EXPECT_EQ(strings.mType, "Pad");
    EXPECT_EQ(std::set<std::string>(strings.mStyles.begin(), strings.mStyles.end()),
              (std::set<std::string>{"Bright", "Dark"}));
    const int64_t key = mBrowser->GetResultRows()[static_cast<size_t>(RowOf("Strings"))].mKey;
    EXPECT_EQ(mBrowser->GetPresetInfoByKey(static_cast<uint32_t>(key)).mName, "Strings");

    const PresetDataId missing = mBrowser->GetPresetInfoByPath(mRoot + "/nowhere");
    EXPECT_EQ(missing.mName, "");
    EXPECT_TRUE(missing.mStyles.empty());
}
