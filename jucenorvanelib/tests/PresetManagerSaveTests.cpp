// Saving, importing and exporting presets through the preset manager, and its temporary copies.
#include "LogCapture.h"
#include "PresetManagerTestSupport.h"
#include "PresetTestSupport.h"
#include "ScopedEnv.h"

#include "Preset/ArchivePaths.h"
#include "Preset/PresetFile.h"
#include "Preset/PresetImportExport.h"
#include "Resources.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>

#include <ctime>
#include <filesystem>
#include <optional>

namespace fs = std::filesystem;
using namespace PresetManagerTests;
using PresetTests::TemporaryFolder;

namespace {

// A manager with a browser over a user folder of its own; its presets go to
// <folder>/Norvane/Presets/Brisquel 2.
class ManagerSaves : public testing::Test
{
protected:
    void SetUp() override
    {
        juce::MessageManager::getInstance();
        mProgramData.emplace("NORVANE_PROGRAM_DATA", mFolder.Path());
        Norvane::Resources::GetInstance()->ResetForModulePath("");
        mPresets = mFolder.Path() + "/Norvane/Presets";
        fs::create_directories(mPresets);
        mManager.SetPresetsFolder(GetPresetsFolder());
        mBrowser = new FakeBrowser(&mManager);
        mManager.SetPresetBrowserController(mBrowser);
        mManager.mWrapper->Add(1, "Gain");
    }
    void TearDown() override
    {
        mProgramData.reset();
        Norvane::Resources::GetInstance()->ResetForModulePath("");
    }

    std::string UserPath(const std::string& inBank, const std::string& inName) const
    {
        return mPresets + "/Brisquel 2/User/" + inBank + "/" + inName;
    }

    // Every file written under the test's folder lies inside the presets folder.
    void ExpectNothingWrittenOutsideThePresets() const
    {
        for (const auto& entry : fs::recursive_directory_iterator(mFolder.Path()))
            if (!entry.is_directory())
                EXPECT_EQ(entry.path().string().rfind(mPresets + "/", 0), 0u) << entry.path();
    }

    static PresetData Preset(const std::string& inBank, const std::string& inName, float inGain = 0.5f)
    {
        PresetData preset;
        preset.mId = Id(inName, 28, 0, inBank);
        preset.mId.mIsFactory = true;
        preset.mFloatMap["Gain"] = inGain;
        return preset;
    }

    TemporaryFolder mFolder;
    std::optional<ScopedEnv> mProgramData;
    std::string mPresets;
    TestManager mManager;
    FakeBrowser* mBrowser = nullptr; // owned by the manager
};

} // namespace

TEST(PresetNames, StripNumberSuffix)
{
    for (const auto& [text, expected] : std::vector<std::pair<std::string, std::string>>{
             {"Grand_12", "Grand"},
             {"Grand_12x", "Grand"},
             {"Grand_x", "Grand_x"},
             {"Grand_", "Grand_"},
             {"Grand", "Grand"},
             {"Grand_2_3", "Grand_2"},
             {"Grand_ -4", "Grand"},
             {"Grand_2147483647", "Grand"},
             {"Grand_2147483648", "Grand_2147483648"},
             {"Grand_-2147483648", "Grand"},
         })
        EXPECT_EQ(Norvane::JuceNorvaneLib::StripNumberSuffix(text), expected) << text;
}

TEST(PresetNames, TimestampIsTheSystemTimeInSeconds)
{
    // The system clock read the same way: std::time may read a coarser clock, a tick behind it
    // across a second's turn.
    const auto now = [] {
        using namespace std::chrono;
        return duration_cast<seconds>(system_clock::now().time_since_epoch()).count();
    };
    const int64_t before = now();
    const int64_t stamp = Norvane::JuceNorvaneLib::GetTimestampInSeconds();
    EXPECT_GE(stamp, before);
    EXPECT_LE(stamp, now());
    // Seconds of the calendar's time, as std::time gives them.
    EXPECT_LE(std::llabs(stamp - static_cast<int64_t>(std::time(nullptr))), 2);
}

// The bank exists already: the whole import goes to the next free bank name, and a name used
// earlier in the same import gets a number.
TEST_F(ManagerSaves, ImportLandsInAFreeBankWithUniqueNames)
{
    mBrowser->mRows = {{"Keys Pack", "Grand"}};
    std::vector<PresetData> presets = {Preset("Keys Pack", "Grand"), Preset("Keys Pack", "Upright"),
                                       Preset("Keys Pack", "Grand")};
    mManager.AddPresetsToDataBase(presets, false);

    std::vector<std::string> names;
    for (const PresetData& preset : presets)
    {
        EXPECT_EQ(preset.mId.mPackName, "Keys Pack_1");
        EXPECT_FALSE(preset.mId.mIsFactory);
        names.push_back(preset.mId.mName);
        PresetData read;
        ASSERT_TRUE(PresetData::ReadPresetFile(UserPath("Keys Pack_1", preset.mId.mName), read, true, true));
        EXPECT_EQ(read.mId.mSavedWithVersion, "v28");
    }
    EXPECT_EQ(names, std::vector<std::string>({"Grand", "Upright", "Grand_1"}));
    EXPECT_EQ(mBrowser->mUpdatedPaths.size(), 3u);
    EXPECT_EQ(mBrowser->mFilterRefreshes, 1);

    // Presets found nowhere keep their bank and names.
    std::vector<PresetData> fresh = {Preset("Strings", "Warm")};
    mManager.AddPresetsToDataBase(fresh, true);
    EXPECT_EQ(fresh[0].mId.mPackName, "Strings");
    EXPECT_TRUE(fs::is_regular_file(UserPath("Strings", "Warm")));
}

// Presets that an archive brought as factory presets are saved as the user's: a preset of the
// user's with the same bank and name is never replaced, the whole import takes the next free bank.
TEST_F(ManagerSaves, FactoryPresetsOfAnArchiveNeverReplaceTheUsersOwn)
{
    PresetData own = Preset("Keys Pack", "Grand", 0.9f);
    own.mId.mIsFactory = false;
    ASSERT_TRUE(own.SaveToFileFromFullPath(UserPath("Keys Pack", "Grand")));
    mBrowser->mRows = {{"Keys Pack", "Grand"}};

    std::vector<PresetData> presets = {Preset("Keys Pack", "Grand", 0.2f)};
    mManager.AddPresetsToDataBase(presets, false);
    EXPECT_EQ(presets[0].mId.mPackName, "Keys Pack_1");
    PresetData read;
    ASSERT_TRUE(PresetData::ReadPresetFile(UserPath("Keys Pack", "Grand"), read, true, true));
    EXPECT_FLOAT_EQ(read.mFloatMap["Gain"], 0.9f) << "the user's own preset is kept";
    ASSERT_TRUE(PresetData::ReadPresetFile(UserPath("Keys Pack_1", "Grand"), read, true, true));
    EXPECT_FLOAT_EQ(read.mFloatMap["Gain"], 0.2f);
}

// A preset file that was a playlist's song copy (a song file picked for import) goes into the user
// bank it is given, with a current song or none, and never over the current song's own file.
TEST_F(ManagerSaves, AnImportedSongCopyLandsInItsBankNotOverTheCurrentSong)
{
    PlaylistController& playlists = mBrowser->GetPlaylistController();
    const std::string song = mPresets + "/Playlists/Set/Song";
    PresetData current = Preset("Bank", "Song preset", 0.4f);
    current.mId.mPlaylistPreset = 1;
    fs::create_directories(mPresets + "/Playlists/Set");
    ASSERT_TRUE(current.SaveToFileFromFullPath(song));
    for (const bool withSong : {true, false})
    {
        SCOPED_TRACE(withSong ? "a current song" : "no current song");
        PlaylistEntry entry;
        entry.mSong = {0, song, "Song"};
        playlists.mEntries = {entry};
        if (withSong)
            ASSERT_TRUE(playlists.SetCurrentIndex(0, false, true));
        else
            playlists.mEntries.clear();

        std::vector<PresetData> presets = {Preset("Imports", withSong ? "Downloaded" : "Other", 0.8f)};
        presets[0].mId.mPlaylistPreset = 1;
        mManager.AddPresetsToDataBase(presets, false);
        PresetData read;
        ASSERT_TRUE(PresetData::ReadPresetFile(song, read, true, true));
        EXPECT_FLOAT_EQ(read.mFloatMap["Gain"], 0.4f) << "the song keeps its own sound";
        ASSERT_TRUE(PresetData::ReadPresetFile(UserPath("Imports", presets[0].mId.mName), read, true, true));
        EXPECT_FLOAT_EQ(read.mFloatMap["Gain"], 0.8f);
        EXPECT_EQ(read.mId.mPlaylistPreset, 0);
    }
}

// Names that become path components: "." , ".." and separators are refused, an apostrophe is an
// ordinary character; nothing lands outside the presets folder.
TEST_F(ManagerSaves, NamesThatCannotBeFileNamesAreRefused)
{
    LogCapture log("preset error\n");
    std::vector<PresetData> presets = {Preset("Imports", ".."), Preset("Imports", "a/b"), Preset("Imports", "x'y")};
    mManager.AddPresetsToDataBase(presets, false);
    EXPECT_TRUE(HasMessage(log, "Import : refused a preset whose bank or name can not be a file name : " +
                                    presets[0].mId.ToDebugString()));
    EXPECT_TRUE(HasMessage(log, presets[1].mId.ToDebugString()));
    EXPECT_TRUE(fs::is_regular_file(UserPath("Imports", "x'y")));
    EXPECT_EQ(mBrowser->mRows, (std::set<std::pair<std::string, std::string>>{{"Imports", "x'y"}}));

    for (const std::string& bank : {"..", "a/b", "."})
    {
        std::vector<PresetData> inBadBank = {Preset(bank, "Fine")};
        mManager.AddPresetsToDataBase(inBadBank, false);
    }
    EXPECT_EQ(mBrowser->mRows.size(), 1u);
    // A numbered name never strips down to one that is no file name.
    EXPECT_EQ(mManager.MakeUniquePresetName(".._1"), ".._1");
    EXPECT_EQ(mManager.MakeUniqueBankName("_7"), "_7");

    // Temporary copies.
    std::string out = "unchanged";
    PresetData current = Preset("Bank", "..");
    for (const std::string& name : {"..", "../../Escaped", "."})
    {
        current.mId.mName = name;
        mManager.SetCurrent(current);
        EXPECT_FALSE(mManager.SaveCurrentPresetToTempFile(out)) << name;
        EXPECT_EQ(out, "unchanged");
    }
    current.mId.mName = "x'y";
    mManager.SetCurrent(current);
    EXPECT_TRUE(mManager.SaveCurrentPresetToTempFile(out));
    EXPECT_EQ(out, mPresets + "/tmp/x'y");
    EXPECT_TRUE(fs::is_regular_file(out));
    ExpectNothingWrittenOutsideThePresets();
}

// A playlist's copy of a preset goes to the path of the playlist's current entry, which must lie
// inside the presets folder.
TEST_F(ManagerSaves, PlaylistCopiesStayInsideThePresetsFolder)
{
    const auto SongEntry = [](const std::string& inPath) {
        PlaylistEntry entry;
        entry.mSong = {0, inPath, "Song"};
        return entry;
    };
    PlaylistController& playlists = mBrowser->GetPlaylistController();
    PresetData copy = Preset("Bank", "Song preset");
    copy.mId.mPlaylistPreset = 1;

    for (const std::string& outside :
         {mPresets + "/../Escaped", mFolder.Path() + "/Elsewhere", std::string("relative/Song"), mPresets})
    {
        playlists.mEntries = {SongEntry(outside)};
        ASSERT_TRUE(playlists.SetCurrentIndex(0, false, true));
        EXPECT_FALSE(mManager.SavePresetFileAndUpdatePresetList(copy, 0, false)) << outside;
    }
    EXPECT_TRUE(mBrowser->mUpdatedPaths.empty());

    const std::string inside = mPresets + "/Playlists/Set/../Set/Song";
    playlists.mEntries = {SongEntry(inside)};
    ASSERT_TRUE(mManager.SavePresetFileAndUpdatePresetList(copy, 0, false));
    PresetData read;
    ASSERT_TRUE(PresetData::ReadPresetFile(inside, read, false, false));
    EXPECT_TRUE(read.mId.mPlaylistPresetMappingInitialized);
    EXPECT_FALSE(copy.mId.mPlaylistPresetMappingInitialized);
    ExpectNothingWrittenOutsideThePresets();

    // A link inside the presets folder that leads out of it does not let a copy out.
    fs::create_directories(mFolder.Path() + "/Outside");
    fs::create_directory_symlink(mFolder.Path() + "/Outside", mPresets + "/Link");
    playlists.mEntries = {SongEntry(mPresets + "/Link/Song")};
    EXPECT_FALSE(mManager.SavePresetFileAndUpdatePresetList(copy, 0, false));
    EXPECT_FALSE(fs::exists(mFolder.Path() + "/Outside/Song"));
}

TEST_F(ManagerSaves, SaveAsUnderANewIdentityIsOnePresetChange)
{
    mManager.SetCurrent(Preset("Bank", "Grand", 0.1f));
    mManager.mWrapper->mLive[1] = 0.6f;
    mManager.SetModified(true);

    ASSERT_TRUE(mManager.SaveCurrentPresetAs(Preset("Bank", "Grand"), 0, nullptr));
    EXPECT_TRUE(mManager.mUndo.mCalls.empty());
    EXPECT_FALSE(mManager.IsModified());

    ASSERT_TRUE(mManager.SaveCurrentPresetAs(Preset("Mine", "Bright"), 0, nullptr));
    EXPECT_EQ(mManager.mUndo.mCalls, std::vector<std::string>({"preset change 0", "preset change end"}));
    EXPECT_EQ(mManager.GetCurrentPreset().mId.mName, "Bright");
    EXPECT_EQ(mManager.GetCurrentPreset().mFloatMap.at("Gain"), 0.6f);
    EXPECT_EQ(mManager.mWrapper->mSavePreparations, 2);
    PresetData read;
    ASSERT_TRUE(PresetData::ReadPresetFile(UserPath("Mine", "Bright"), read, true, true));
    EXPECT_EQ(read.mFloatMap.at("Gain"), 0.6f);

    // In sound-design mode presets are saved as factory presets.
    mManager.mSoundDesign = true;
    ASSERT_TRUE(mManager.SaveCurrentPresetAs(Preset("Mine", "Designed"), 0, nullptr));
    EXPECT_TRUE(fs::is_regular_file(mPresets + "/Brisquel 2/Factory/Mine/Designed"));

    // A failed save changes nothing.
    mManager.mUndo.mCalls.clear();
    EXPECT_FALSE(mManager.SaveCurrentPresetAs(Preset("Mine", "a/b"), 0, nullptr));
    EXPECT_EQ(mManager.GetCurrentPreset().mId.mName, "Designed");
    EXPECT_TRUE(mManager.mUndo.mCalls.empty());
}

TEST_F(ManagerSaves, ExportOfTheCurrentPresetTakesItsLiveValues)
{
    mManager.SetCurrent(Preset("Bank", "Grand", 0.1f));
    mManager.mWrapper->mLive[1] = 0.8f;
    std::vector<PresetData> presets = {Preset("Other", "Upright", 0.3f), Preset("Bank", "Grand", 0.1f)};
    const std::string archive = mFolder.Path() + "/export.zip";
    ASSERT_TRUE(mManager.ExportPresets(archive, presets, SPlaylists()));

    std::vector<PresetData> read;
    SPlaylists playlists;
    const std::wstring target = ArchivePaths::Utf8ToWide(mFolder.Path() + "/imported");
    ASSERT_TRUE(Import(ArchivePaths::Utf8ToWide(archive), read, playlists,
                       [](PresetData&, std::vector<FileToImport>&) {}, target));
    std::map<std::string, float> gains;
    for (const PresetData& preset : read)
        gains[preset.mId.mName] = preset.mFloatMap.at("Gain");
    EXPECT_EQ(gains, (std::map<std::string, float>{{"Grand", 0.8f}, {"Upright", 0.3f}}));
}

TEST_F(ManagerSaves, TemporaryCopiesAndFileExistence)
{
    std::string out = "unchanged";
    EXPECT_FALSE(mManager.SaveFileSlotToTempFile(out, 1, mFolder.Path() + "/missing"));
    EXPECT_EQ(out, "unchanged");

    // Slot 2 of a multi file becomes a single named after that slot.
    PresetData multi;
    multi.mId = Id("Multi", 1, 1);
    multi.mChildIds = {Id("One"), Id("Two")};
    multi.mFloatMap = {{"_Slot1_Gain", 0.1f}, {"_Slot2_Gain", 0.2f}};
    const std::string source = mPresets + "/multi";
    ASSERT_TRUE(PresetData::WritePresetFile(source, multi));
    ASSERT_TRUE(mManager.SaveFileSlotToTempFile(out, 2, source));
    EXPECT_EQ(out, mPresets + "/tmp/Two");
    PresetData read;
    ASSERT_TRUE(PresetData::ReadPresetFile(out, read, false, false));
    EXPECT_EQ(read.mFloatMap, (std::map<std::string, float>{{"Gain", 0.2f}}));

    PresetDataId id = Id("Grand", 28, 0, "Bank");
    EXPECT_FALSE(mManager.PresetFileExists(id));
    fs::create_directories(UserPath("Bank", "Grand"));
    EXPECT_TRUE(mManager.PresetFileExists(id));
}
