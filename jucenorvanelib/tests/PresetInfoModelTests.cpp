// The info panel's database side, and the browser's small utilities and shared constants.
#include "PresetBrowser/BrowserSharedPieces.h"
#include "PresetBrowser/BrowserUtilities.h"
#include "PresetBrowser/PresetBrowserController.h"
#include "PresetBrowser/PresetInfoModel.h"

#include "PresetTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <regex>

using namespace Norvane::JuceNorvaneLib;
using PresetTests::TemporaryFolder;

namespace {

// Exercises the info panel's model against a real database file in a temporary folder, and calls
// the browser's helper functions directly. The fixture puts each preset into both the database and
// the controller's result rows, because a selection is given as row positions that must lead back
// to stored keys. A test then loads a selection, edits through the model and reads the outcome
// back through the model's lookups. The chooser below takes the place of the panel's drop-down
// list, so typed text and picked entries can be set by hand.
class Chooser : public IPresetInfoChooser
{
public:
    int32_t GetSelectedIndex() const override { return mSelected; }
    std::string GetSelectedItemText() const override
    {
        // Index -1 or one past the end yields an empty text; with the items "first" and "Picked",
        // index 1 yields "Picked".
        return mSelected >= 0 && static_cast<std::size_t>(mSelected) < mItems.size() ? mItems[mSelected] : "";
    }
    std::string GetCurrentText() const override { return mText; }
    // Only counts the call and leaves mItems alone, so entries passed to AddItem remain for
    // HasItem to find.
    void ReloadItems() override { ++mReloads; }
    bool HasItem(const std::string& inText) const override
    {
        return std::find(mItems.begin(), mItems.end(), inText) != mItems.end();
    }
    void AddItem(const std::string& inText) override { mItems.push_back(inText); }

    // -1 stands for no selection: mText then counts as typed rather than picked.
    int32_t mSelected = -1;
    std::string mText;
    std::vector<std::string> mItems;
    int mReloads = 0;
};

class PresetInfo : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Must come before the controller is built: SQLite can create a missing database file, but
        // not the folder it lies in.
        std::filesystem::create_directories(mFolder.Path() + "/presets");
        mController = std::make_unique<PresetBrowserController>(mFolder.Path() + "/presets/db.db3", nullptr,
                                                                std::vector<std::string>{"Brisquel 2"}, false, false,
                                                                false);
        mInfo = std::make_unique<PresetInfoModel>(mController.get(), nullptr);
    }

    // Writes a preset and adds it to the result rows; returns its key.
    int32_t Add(PresetDataId inId)
    {
        // Overrides whatever index the caller set, so every preset added here can be looked up
        // with the instrument key "28".
        inId.mInstrumentIndex = 28;
        const std::string path = mFolder.Path() + "/presets/" + inId.mPackName + "/" + inId.mName;
        const int32_t key = mController->AddOrUpdatePreset(inId, path, 10, true);
        PresetRow row;
        row.mId = inId;
        row.mKey = key;
        row.mPath = path;
        // Rows keep the order of the Add calls: the first preset added is row 0, the second row 1,
        // and the tests select by these numbers.
        mController->GetModel().mRows.push_back(row);
        return key;
    }

    std::vector<std::string> Characteristics(int32_t inIndex)
    {
        std::vector<std::string> names;
        mInfo->GetCharacteristicNames(names, inIndex);
        return names;
    }

    // Members are destroyed in reverse order, so the model goes before the controller whose raw
    // pointer it was given, and the folder object goes last.
    TemporaryFolder mFolder;
    std::unique_ptr<PresetBrowserController> mController;
    std::unique_ptr<PresetInfoModel> mInfo;
};

// Type and designer are the same for each preset, which gives a multiple selection fields to agree
// on. The name comes first here, but the id's constructor takes the bank first.
PresetDataId Preset(const std::string& inName, const std::string& inPack, bool inFactory,
                    const std::vector<std::string>& inStyles)
{
    PresetDataId id(inPack, inName, "Keys", "Designer");
    id.mIsFactory = inFactory;
    id.mStyles = inStyles;
    return id;
}

} // namespace

TEST(SelectedPresetInfo, MergeMarksDisagreementsMixedAndIgnoresEarlierEmptyValues)
{
    SelectedPresetInfo info;
    info.MergeField(SelectedPresetInfo::kName, "A");
    info.MergeField(SelectedPresetInfo::kName, "B");
    // Repeating the first value must not fill the field again: once "A" and "B" have disagreed,
    // the name stays empty and mixed.
    info.MergeField(SelectedPresetInfo::kName, "A");
    info.MergeField(SelectedPresetInfo::kComment, "");
    info.MergeField(SelectedPresetInfo::kComment, "note");
    info.MergeField(SelectedPresetInfo::kTypeName, "Keys");
    info.MergeField(SelectedPresetInfo::kTypeName, "Keys");
    // An index that belongs to no field must be dropped without touching the mask, which is
    // compared whole at the end and may hold the name's bit only.
    info.MergeField(10, "ignored");
    EXPECT_EQ(info.mFields[SelectedPresetInfo::kName], "");
    EXPECT_TRUE(info.IsMixed(SelectedPresetInfo::kName));
    EXPECT_EQ(info.mFields[SelectedPresetInfo::kComment], "note");
    EXPECT_FALSE(info.IsMixed(SelectedPresetInfo::kComment));
    EXPECT_EQ(info.mFields[SelectedPresetInfo::kTypeName], "Keys");
    EXPECT_EQ(info.mMixed, 1u << SelectedPresetInfo::kName);
}

TEST_F(PresetInfo, SelectionLoadsCommonFieldsAndTheFactoryFlag)
{
    Add(Preset("One", "User bank", false, {}));
    Add(Preset("Two", "Factory bank", true, {}));
    // Only rows 0 and 1 exist, so 7 and -1 are skipped and two keys remain. One factory preset
    // among the two is enough to set the flag.
    mInfo->LoadPackFactoryFlags({0, 1, 7, -1});
    EXPECT_EQ(mInfo->mInfo.mKeys.size(), 2u);
    EXPECT_TRUE(mInfo->mInfo.mFactory);
    EXPECT_TRUE(mInfo->mInfo.IsMixed(SelectedPresetInfo::kName));
    EXPECT_EQ(mInfo->mInfo.mFields[SelectedPresetInfo::kTypeName], "Keys");
    EXPECT_EQ(mInfo->mInfo.mFields[SelectedPresetInfo::kTypeKey], mInfo->GetTypeKey("Keys"));

    SelectedPresetInfo description;
    description.mFields[SelectedPresetInfo::kName] = "Two";
    description.mFields[SelectedPresetInfo::kPackName] = "Factory bank";
    description.mFields[SelectedPresetInfo::kInstrumentKey] = "28";
    description.mFactory = true;
    // Replaces the two selected keys with the single one matching name, bank, instrument and
    // factory flag, here that of row 1.
    mInfo->FindPresetKey(description);
    EXPECT_EQ(mInfo->mInfo.mKeys, (std::vector<std::string>{std::to_string(mController->GetModel().mRows[1].mKey)}));
    // The factory flag is part of a bank's identity: the same name asked for as a user bank finds
    // nothing.
    EXPECT_EQ(mInfo->GetPackKey("Factory bank", false), "");
    EXPECT_NE(mInfo->GetPackKey("Factory bank", true), "");
}

TEST_F(PresetInfo, SavingCharacteristicsOfSeveralPresetsAppliesOnlyTheEdits)
{
    Add(Preset("One", "Bank", false, {"Bright", "Dark"}));
    Add(Preset("Two", "Bank", false, {"Dark", "Soft"}));
    Add(Preset("Three", "Bank", false, {"Soft"}));
    mInfo->LoadPackFactoryFlags({0, 1, 2});
    ASSERT_EQ(mInfo->mInfo.mKeys.size(), 3u);
    // The map of edits decides, not the list: "Bright" and "Soft" survive although the list holds
    // only "Warm". The first preset goes from Bright, Dark to Bright, Warm; the third never had
    // "Dark" and just gains "Warm".
    mInfo->SaveCharacteristics({"Warm"}, {{"Warm", true}, {"Dark", false}});
    EXPECT_EQ(Characteristics(0), (std::vector<std::string>{"Bright", "Warm"}));
    EXPECT_EQ(Characteristics(1), (std::vector<std::string>{"Soft", "Warm"}));
    EXPECT_EQ(Characteristics(2), (std::vector<std::string>{"Soft", "Warm"}));
}

TEST_F(PresetInfo, TypedBanksAndTypesAreAddedOnce)
{
    Add(Preset("One", "It's mine", true, {}));
    Chooser chooser;
    chooser.mText = "It's mine"; // exists as a factory bank: no user bank of that name
    mInfo->AddPackOrType(chooser, "Packs");
    EXPECT_EQ(mInfo->GetPackKey("It's mine", false), "");
    // A name that reads like SQL must be stored as plain text. The bank added earlier is looked up
    // again afterwards to show that the DELETE inside the name did not run.
    chooser.mText = "x'); DELETE FROM Packs; --";
    mInfo->AddPackOrType(chooser, "Packs");
    EXPECT_NE(mInfo->GetPackKey(chooser.mText, false), "");
    EXPECT_NE(mInfo->GetPackKey("It's mine", true), "");
    EXPECT_TRUE(chooser.HasItem(chooser.mText));
    chooser.mText = "New type";
    mInfo->AddPackOrType(chooser, "Types");
    EXPECT_NE(mInfo->GetTypeKey("New type"), "");

    // Picking an existing entry adds nothing.
    chooser.mItems = {"first", "Picked"};
    // The selected item and the current text now agree, which marks a pick. "Picked" is not in the
    // database, so a missing type key afterwards proves nothing was inserted.
    chooser.mSelected = 1;
    chooser.mText = "Picked";
    const int reloads = chooser.mReloads;
    mInfo->AddPackOrType(chooser, "Types");
    EXPECT_EQ(chooser.mReloads, reloads);
    EXPECT_EQ(mInfo->GetTypeKey("Picked"), "");
}

TEST(BrowserUtilities, TextsAndListBuilders)
{
    EXPECT_EQ(MakeRandomHexId("abc"), "abc");
    // Each percent sign becomes one lower-case hex digit, so ten signs give ten digits; text
    // without the sign comes back unchanged.
    EXPECT_TRUE(std::regex_match(MakeRandomHexId("%%%%%%%%%%"), std::regex("[0-9a-f]{10}")));
    EXPECT_EQ(GetPlaylistTerm(true), "Playlists");
    EXPECT_EQ(JoinEscapedTexts(", ", {"it's"}), "it''s");
    EXPECT_EQ(JoinEscapedTexts(", ", {}), "");
    // The separator closes one group and opens the next, so the caller supplies the outermost
    // parentheses. The quote in A' is doubled inside its own quotes, giving 'A'''.
    EXPECT_EQ(JoinPackValues("), (", {{"A'", true}, {"B", false}}), "'A''',1), ('B',0");
    EXPECT_EQ(BuildInstrumentValues(28), "28,'Brisquel 2','2',1");
    EXPECT_EQ(BuildInstrumentValues(60), "60,'','0',0");
    EXPECT_EQ(JoinPlaceholders("(?,?)", ", ", 3), "(?,?), (?,?), (?,?)");
    // The two UTF-8 bytes C3 A9 become the single UTF-16 unit 00E9.
    EXPECT_EQ(ToWidePath("a\xC3\xA9"), u"a\u00e9");

    EXPECT_EQ(ApplyPlaylistGenerationReplacements("/p/Tonebay 2/x/Tonebay 2.preset"), "/p/Tonebay 3/x/Tonebay 3.preset");
    // The match is on text, not on a whole number, so the "2" of "21" is replaced as well; every
    // occurrence in a path changes, folder and file name alike.
    EXPECT_EQ(ApplyPlaylistGenerationReplacements("/p/Tonebay 21"), "/p/Tonebay 31");
    EXPECT_EQ(ApplyPlaylistGenerationReplacements("/p/Tonebay 4"), "/p/Tonebay 4");

    PresetDataId guitar("p", "n", "Guitar", "");
    guitar.UpdateDeprecatedType();
    EXPECT_EQ(guitar.mType, "Keys");
    // The comparison is case-sensitive: only "Guitar" is turned into "Keys".
    PresetDataId lower("p", "n", "guitar", "");
    lower.UpdateDeprecatedType();
    EXPECT_EQ(lower.mType, "guitar");
}

TEST(BrowserUtilities, RowReadersOverARealStatement)
{
    TemporaryFolder folder;
    Database database(folder.Path() + "/db.db3");
    std::vector<std::string> texts;
    // A row of two columns stops the statement of a single-column reader.
    EXPECT_NE(database.execute("SELECT 1, 2", &AppendSingleColumnText, &texts), 0);
    EXPECT_EQ(database.execute("SELECT 'a' UNION ALL SELECT 'b'", &AppendSingleColumnText, &texts), 0);
    EXPECT_EQ(texts, (std::vector<std::string>{"a", "b"}));

    std::vector<NameWithIndex> names;
    database.execute("SELECT 'x', 5", &AppendNameWithIndexBelow, &names);
    // The two readers shift the index by one in opposite directions: 5 is stored as 4, and the
    // text '-2' is read as a number and stored as -1.
    database.execute("SELECT 'y', '-2'", &AppendNameWithIndexAbove, &names);
    ASSERT_EQ(names.size(), 2u);
    EXPECT_EQ(names[0].mIndex, 4);
    EXPECT_EQ(names[1].mIndex, -1);

    // The first column of each row, null ones skipped, whatever else the row holds.
    SmartFilledController filter;
    filter.SetItems({"Old"});
    database.execute("SELECT 'Keys', 7 UNION ALL SELECT NULL, 8 UNION ALL SELECT 'Pad', 9", &AppendFirstColumnToItems,
                     &filter);
    EXPECT_EQ(filter.GetItems(), (std::vector<std::string>{"Old", "Keys", "Pad"}));
    // A list query's extra columns never become names of the filter.
    filter.LoadItems(database, SqlPiece("SELECT 'Keys', 'extra' UNION ALL SELECT 'Lead', 'more'"));
    EXPECT_EQ(filter.GetItems(), (std::vector<std::string>{"Keys", "Lead"}));

    std::map<std::string, std::string> metadata{{"k", "kept"}};
    // A key already in the map keeps its value, so "k" stays "kept" and only "q" is added.
    database.execute("SELECT 'k', 'new' UNION ALL SELECT 'q', 'it''s'", &OnPresetMetadataRow, &metadata);
    EXPECT_EQ(metadata, (std::map<std::string, std::string>{{"k", "kept"}, {"q", "it's"}}));
}
