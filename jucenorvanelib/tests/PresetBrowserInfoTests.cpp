// The browser controller's result rows and the file path of a preset's identity.
#include "PresetBrowser/PresetBrowserController.h"

#include "PresetTestSupport.h"

#include <gtest/gtest.h>

#include <filesystem>

using namespace Norvane::JuceNorvaneLib;
using PresetTests::TemporaryFolder;

namespace {

// One row of the result query: 22 columns, of which the callback is given the first inColumns.
struct RowTexts
{
    RowTexts()
    {
        const char* values[] = {"7",     "Grand", "Piano", "Factory", "7",  "/p/Grand", "Norvane", "Factory",
                                "Piano", "Gr",    "7",     "28",      "1",  "1",        "0",       "3",
                                "2",     "0",     "0",     "4",       "5",  "1"};
        for (size_t i = 0; i < 22; ++i)
            mTexts[i] = const_cast<char*>(values[i]);
    }
    char* mTexts[24] = {};
};

} // namespace

// Rows of fewer than 20 or more than 22 columns are no result rows; a missing column reads as its
// default; flags are set by the exact text "1"; a NULL featured index is not featured, and neither
// is the index 10000 of presets outside the list.
TEST(PresetBrowserResultRows, OnlyRowsOf20To22ColumnsBecomeResultRowsWithTheirFields)
{
    struct Case
    {
        int mColumns;
        bool mKept;
        int32_t mPart2Variation;
    };
    for (const Case& c : {Case{19, false, 0}, Case{20, true, 0}, Case{21, true, 5}, Case{22, true, 5},
                          Case{23, false, 0}})
    {
        RowTexts row;
        std::vector<PresetRow> rows;
        EXPECT_EQ(PresetBrowserController::OnResultRow(&rows, c.mColumns, row.mTexts, nullptr), 0);
        ASSERT_EQ(rows.size(), c.mKept ? 1u : 0u) << c.mColumns;
        if (!c.mKept)
            continue;
        const PresetRow& r = rows[0];
        EXPECT_EQ(r.mId.mName, "Grand");
        EXPECT_EQ(r.mId.mType, "Piano");
        EXPECT_EQ(r.mId.mPackName, "Factory");
        EXPECT_EQ(r.mKey, 7);
        EXPECT_EQ(r.mPath, "/p/Grand");
        EXPECT_EQ(r.mId.mSoundDesigner, "Norvane");
        EXPECT_EQ(r.mId.mInstrumentIndex, 28);
        EXPECT_TRUE(r.mId.mIsFavorite);
        EXPECT_TRUE(r.mId.mIsFactory);
        EXPECT_TRUE(r.mFeatured);
        EXPECT_EQ(r.mId.mVariationIndex, 2);
        EXPECT_EQ(r.mId.mInstrumentPart1VariationIdx, 4);
        EXPECT_EQ(r.mId.mInstrumentPart2VariationIdx, c.mPart2Variation) << c.mColumns;
    }

    struct FieldCase
    {
        int mColumn;
        const char* mText; // null: SQL NULL
        bool mFavorite, mFactory, mFeatured;
    };
    for (const FieldCase& c : {FieldCase{12, "01", false, true, true}, FieldCase{12, nullptr, false, true, true},
                               FieldCase{13, "2", true, false, true}, FieldCase{15, nullptr, true, true, false},
                               FieldCase{15, "10000", true, true, false}, FieldCase{15, "0", true, true, true}})
    {
        RowTexts row;
        row.mTexts[c.mColumn] = const_cast<char*>(c.mText);
        std::vector<PresetRow> rows;
        PresetBrowserController::OnResultRow(&rows, 22, row.mTexts, nullptr);
        ASSERT_EQ(rows.size(), 1u);
        const std::string label = std::to_string(c.mColumn) + " " + (c.mText ? c.mText : "NULL");
        EXPECT_EQ(rows[0].mId.mIsFavorite, c.mFavorite) << label;
        EXPECT_EQ(rows[0].mId.mIsFactory, c.mFactory) << label;
        EXPECT_EQ(rows[0].mFeatured, c.mFeatured) << label;
    }
}

// The file path of an identity matches the hidden flag too: a playlist copy (hidden) and the preset
// shown in the browser can share name, instrument, factory flag and bank.
TEST(PresetBrowserResultRows, ThePresetFilePathOfAnIdentityHonoursItsHiddenFlag)
{
    TemporaryFolder folder;
    std::filesystem::create_directories(folder.Path() + "/presets");
    PresetBrowserController browser(folder.Path() + "/presets/db.db3", nullptr, {"Brisquel 2"}, false, false,
                                    false);
    browser.PopulateAllVariations();
    PresetDataId id("Bank A", "It's Grand", "Keys", "Designer");
    id.mInstrumentIndex = 28;
    const std::string shown = folder.Path() + "/presets/Bank A/It's Grand";
    const std::string hidden = folder.Path() + "/presets/Playlists/It's Grand";
    browser.AddOrUpdatePreset(id, shown, 1000, true);
    browser.AddOrUpdatePreset(id, hidden, 1000, true);
    ASSERT_EQ(browser.GetDatabase().execute("UPDATE Preset_Id SET hide_in_browser = 1 WHERE file_path = ?",
                                            {SqlValue(hidden)}),
              0);

    struct Case
    {
        int32_t mHiddenField;
        bool mFactory;
        std::string mExpected;
    };
    for (const Case& c : {Case{0, false, shown}, Case{1, false, hidden}, Case{0, true, ""}})
    {
        PresetDataId query = id;
        query.mPlaylistPreset = c.mHiddenField;
        query.mIsFactory = c.mFactory;
        EXPECT_EQ(browser.GetPresetFilePath(query), c.mExpected) << c.mHiddenField << " " << c.mFactory;
    }
}
