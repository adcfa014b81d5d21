// The playlist model: the entry list built from the database, the playlist file read at start-up and
// written after changes (round trip, a damaged file kept, the legacy file converted once), the slots
// of a playlist rewritten, the current song restored by its path, and the navigation.
#include "PresetBrowser/PlaylistController.h"

#include "PresetBrowser/Database.h"
#include "PresetBrowser/PresetBrowserController.h"
#include "Preset/PresetData.h"
#include "Resources.h"

#include "BrowserTestSupport.h"
#include "PlaylistEntries.h"
#include "PresetTestSupport.h"
#include "ScopedEnv.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <optional>
#include <thread>

using namespace Norvane::JuceNorvaneLib;
using PresetTests::ReadBytes;
using PresetTests::WriteBytes;
namespace fs = std::filesystem;

namespace {

class PlaylistCore : public ::testing::Test
{
protected:
    void SetUp() override
    {
        mProgramData.emplace("NORVANE_PROGRAM_DATA", mFolder.Path());
        Norvane::Resources::GetInstance()->ResetForModulePath(mFolder.Path() + "/Brisquel 2.so");
        PlaylistController::InitPlaylistFilePath();
        mPlaylists = mFolder.Path() + "/Norvane/Brisquel 2/User/Playlist";
        mFile = mPlaylists + "/plugin.concert.xml";
        mBrowser = PresetTests::MakeFolderBrowser(mFolder.Path());
    }
    void TearDown() override
    {
        mBrowser.reset();
        PlaylistController::sPlaylistConfFile.clear();
        mProgramData.reset();
        Norvane::Resources::GetInstance()->ResetForModulePath("");
    }
    PlaylistController& P() { return mBrowser->GetPlaylistController(); }

    // A preset file at the path with its database row, hidden from the browser as song copies are.
    void WritePreset(const std::string& inPath, const std::string& inName)
    {
        PresetData preset;
        preset.mId.mName = inName;
        preset.mId.mPackName = "Pack";
        preset.mId.mType = "Keys";
        preset.mId.mInstrumentIndex = 28;
        preset.mId.mPlaylistPreset = 1;
        fs::create_directories(fs::path(inPath).parent_path());
        ASSERT_TRUE(PresetData::WritePresetFile(inPath, preset));
        const int32_t key = mBrowser->AddOrUpdatePreset(preset.mId, inPath, 1000, true);
        ASSERT_GE(key, 0);
    }
    // A song copy of a playlist: its relative path in the playlist file.
    std::string Song(const std::string& inPlaylist, const std::string& inName, const std::string& inCopy)
    {
        const std::string relative = inCopy + "/User/Pack/" + inName;
        WritePreset(mPlaylists + "/" + inPlaylist + "/" + relative, inName);
        return relative;
    }
    std::string SongPath(const std::string& inPlaylist, const std::string& inRelative)
    {
        return mPlaylists + "/" + inPlaylist + "/" + inRelative;
    }
    // The playlists with their songs as the entry list shows them: "Name:song,song".
    std::vector<std::string> Listed()
    {
        std::vector<std::string> listed;
        for (const PlaylistEntry& entry : P().GetEntries())
            if (entry.mIsHeader)
                listed.push_back(std::to_string(entry.mPlaylist.mIndex) + " " + entry.mPlaylist.mName + ":");
            else
                listed.back() += (listed.back().back() == ':' ? "" : ",") + entry.mSong.mName;
        return listed;
    }
    std::vector<std::string> Parsed(const std::string& inPath = std::string())
    {
        std::vector<SPlaylistInfo> playlists;
        EXPECT_TRUE(P().ParseFromFile(playlists, inPath));
        std::vector<std::string> parsed;
        for (const SPlaylistInfo& playlist : playlists)
        {
            parsed.push_back(std::to_string(playlist.mIndex) + " " + playlist.mName + ":");
            for (const SPresetInfo& song : playlist.mPresets)
                parsed.back() += std::to_string(song.mIndex) + "=" + song.mPath + ";";
        }
        return parsed;
    }
    std::string CurrentIndexInFile()
    {
        const std::string text = ReadBytes(mFile);
        const size_t at = text.find("current_index=\"");
        return at == std::string::npos ? "" : text.substr(at + 15, text.find('"', at + 15) - at - 15);
    }

    PresetTests::TemporaryFolder mFolder;
    std::optional<ScopedEnv> mProgramData;
    std::string mPlaylists;
    std::string mFile;
    std::unique_ptr<PresetBrowserController> mBrowser;
};

// Start-up reads the file into the database: playlists numbered without gaps, songs in slots from
// 0, a song whose copy is missing left out (the file kept aside in ".bck"), the entry list of headers
// and songs; the file is written back, carrying its "current_index" until shutdown stores the
// current entry, and the next start reads the same playlists.
TEST_F(PlaylistCore, StartupReadsTheFileAndEveryChangeWritesItBack)
{
    const std::string a1 = Song("Gig", "Intro", "00000000a1");
    const std::string a2 = Song("Gig", "Ballad", "00000000a2");
    const std::string b1 = Song("Encore's", "Finale", "00000000b1");
    WriteBytes(mFile, "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<rootnode>"
                      "<playlist index=\"0\" name=\"Gig\"><preset name=\"Intro\" path=\"" + a1 + "\" index=\"0\"/>"
                      "<preset path=\"00000000zz/User/Pack/Gone\" index=\"1\"/>"
                      "<preset name=\"Ballad\" path=\"" + a2 + "\" index=\"2\"/></playlist>"
                      "<playlist index=\"2x\" name=\"Empty\"/>"
                      "<playlist index=\"5\" name=\"Encore's\"><preset path=\"" + b1 + "\" index=\"0\"/></playlist>"
                      "<info current_index=\"5\"/></rootnode>");
    P().Init();

    EXPECT_EQ(Listed(), (std::vector<std::string>{"0 Gig:Intro,Ballad", "1 Empty:", "2 Encore's:Finale"}));
    EXPECT_EQ(P().GetPlaylistRow(0).mSongCount, 2);
    EXPECT_EQ(P().GetPlaylistRow(1).mSongCount, 0);
    EXPECT_EQ(P().GetPlaylistRow(3).mIndex, -1);
    EXPECT_EQ(P().GetPlaylistIndexOfEntry(static_cast<int32_t>(P().GetEntries().size())), 3);
    EXPECT_EQ(P().FindEntryByPath(SongPath("Encore's", b1)), 5);
    EXPECT_EQ(P().FindEntryByPath(""), -1);
    EXPECT_TRUE(fs::exists(mFile + ".bck"));
    const std::vector<std::string> written = {"0 Gig:0=" + a1 + ";1=" + a2 + ";", "1 Empty:",
                                              "2 Encore's:0=" + b1 + ";"};
    EXPECT_EQ(Parsed(), written);
    EXPECT_EQ(CurrentIndexInFile(), "5");

    ASSERT_TRUE(P().SetCurrentIndex(2, false, true));
    P().RemoveSong(SongPath("Gig", a1), 0, true);
    EXPECT_EQ(Parsed(), (std::vector<std::string>{"0 Gig:0=" + a2 + ";", "1 Empty:", "2 Encore's:0=" + b1 + ";"}));
    EXPECT_EQ(CurrentIndexInFile(), "5") << "only shutdown stores the current entry";
    EXPECT_EQ(P().GetCurrentIndex(), 1) << "the current song is found again by its path";

    mBrowser = PresetTests::MakeFolderBrowser(mFolder.Path());
    EXPECT_EQ(CurrentIndexInFile(), "1");
    P().Init();
    EXPECT_EQ(Listed(), (std::vector<std::string>{"0 Gig:Ballad", "1 Empty:", "2 Encore's:Finale"}));
}

// A file that cannot be read is the user's work: it stays as it was, the database keeps its
// playlists, and neither an edit's save nor shutdown replaces it. A file that fails to parse (bad
// XML, a playlist without "name") is also kept aside in ".bck"; an empty file or one without
// "rootnode" is reported as not opened.
TEST_F(PlaylistCore, AFileThatFailsToParseIsNeverReplaced)
{
    struct Case
    {
        std::string mText;
        bool mBackedUp;
        const char* mLogged;
    };
    const Case cases[] = {
        {"<?xml version=\"1.0\"?><rootnode><playlist index=\"0\"><preset path=\"x\" index=\"0\"/></playlist></rootnode>",
         true, "Attribute (name) required not defined"},
        {"<?xml version=\"1.0\"?><rootnode><playlist index=\"0\" name=\"Gig\"><preset index=\"0\">", true,
         "Error on parse playlist file"},
        {"", false, "Error on opening playlist XML file"},
        {"<?xml version=\"1.0\"?><playlists><playlist index=\"0\" name=\"Gig\"/></playlists>", false,
         "Error on opening playlist XML file"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.mText);
        mBrowser = PresetTests::MakeFolderBrowser(mFolder.Path());
        WriteBytes(mFile, c.mText);
        fs::remove(mFile + ".bck");
        PresetTests::LogLines log("init debug\ngui debug\n");
        P().Init();
        EXPECT_FALSE(P().IsStartupDone());
        EXPECT_EQ(fs::exists(mFile + ".bck"), c.mBackedUp);
        if (c.mBackedUp)
            EXPECT_EQ(ReadBytes(mFile + ".bck"), c.mText);
        P().SaveToFile(false);
        mBrowser.reset();
        EXPECT_EQ(ReadBytes(mFile), c.mText);
        bool failed = false;
        bool logged = false;
        for (const auto& entry : log.mEntries)
        {
            failed = failed || entry.mMessage.find("Failed to parse playlist file.") != std::string::npos;
            logged = logged || entry.mMessage.find(c.mLogged) != std::string::npos;
        }
        EXPECT_TRUE(failed);
        EXPECT_TRUE(logged);
    }
}

// The playlist file and the playlists' folders are in the user folder, never beside the module's
// resources (the bundle is read-only).
TEST(PlaylistFileLocation, ThePlaylistsLiveInTheUserFolder)
{
    PresetTests::TemporaryFolder folder;
    const fs::path user = fs::path(folder.Path()) / "user";
    const fs::path bundle = fs::path(folder.Path()) / "Brisquel 2.vst3";
    fs::create_directories(bundle / "Contents" / "Resources");
    ScopedEnv programData("NORVANE_PROGRAM_DATA", user.string());
    Norvane::Resources::GetInstance()->ResetForModulePath((bundle / "Contents" / "x86_64-linux" / "Brisquel 2.so").string());
    PlaylistController::InitPlaylistFilePath();
    EXPECT_EQ(PlaylistController::sPlaylistConfFile,
              (user / "Norvane" / "Brisquel 2" / "User" / "Playlist" / "plugin.concert.xml").string());
    EXPECT_TRUE(fs::is_directory(user / "Norvane" / "Brisquel 2" / "User" / "Playlist"));
    for (const auto& entry : fs::recursive_directory_iterator(bundle))
        EXPECT_TRUE(entry.path() == bundle / "Contents" || entry.path() == bundle / "Contents" / "Resources")
            << entry.path();
    Norvane::Resources::GetInstance()->ResetForModulePath("");
}

// A missing file is made at start-up from an empty database: only "info" with -1.
TEST_F(PlaylistCore, AMissingFileIsCreatedEmpty)
{
    P().Init();
    EXPECT_TRUE(P().IsStartupDone());
    EXPECT_TRUE(Parsed().empty());
    EXPECT_EQ(CurrentIndexInFile(), "-1");
}

// The legacy file is converted once: its presets copied into the playlists' folders as songs, the
// playlist file written, the legacy file deleted; the next start has nothing to convert.
TEST_F(PlaylistCore, TheLegacyFileIsConvertedOnce)
{
    const std::string source = mFolder.Path() + "/presets/User/Pack/Grand";
    WritePreset(source, "Grand");
    // A preset whose name cannot name a file is not copied (its copy would land outside the playlist).
    const std::string unsafe = mFolder.Path() + "/presets/User/Pack/Unsafe";
    PresetData escaping;
    escaping.mId.mName = "../../../Escaped";
    escaping.mId.mPackName = "Pack";
    escaping.mId.mInstrumentIndex = 28;
    ASSERT_TRUE(PresetData::WritePresetFile(unsafe, escaping));
    const std::string legacy = PlaylistController::GetLegacyPlaylistFilePath();
    WriteBytes(legacy, "<rootnode><playlist idx=\"0\" name=\"Old Set\"><item idx=\"0\" path=\"" + source +
                           "\"/><item idx=\"1\" path=\"" + mFolder.Path() + "/presets/User/Pack/Missing\"/>"
                           "<item idx=\"2\" path=\"" + unsafe + "\"/></playlist></rootnode>");

    EXPECT_TRUE(P().LoadLegacyPlaylists());
    EXPECT_FALSE(fs::exists(legacy));
    P().Init();
    ASSERT_EQ(Listed(), (std::vector<std::string>{"0 Old Set:Grand"}));
    const std::string copy = P().GetEntry(1).mPath;
    EXPECT_EQ(copy.rfind(mPlaylists + "/Old Set/", 0), 0u) << copy;
    EXPECT_TRUE(fs::exists(copy));
    EXPECT_TRUE(fs::exists(source)) << "the source preset stays";
    for (const auto& file : fs::recursive_directory_iterator(mFolder.Path()))
        EXPECT_NE(file.path().filename(), "Escaped") << file.path();
    PresetData read;
    ASSERT_TRUE(PresetData::ReadPresetFile(copy, read, false, false));
    EXPECT_FALSE(read.mId.mIsFactory);
    EXPECT_NE(read.mId.mPlaylistPreset, 0);

    EXPECT_TRUE(P().LoadLegacyPlaylists());
    EXPECT_EQ(Listed(), (std::vector<std::string>{"0 Old Set:Grand"}));
}

// The slots of a playlist: its songs' keys in slots 0..n-1 on consecutive slot keys, -1 after them;
// a removed song leaves a hole until the slots are rewritten. Only a song's own copy folder inside
// the playlists folder is ever deleted.
TEST_F(PlaylistCore, SlotsAreRewrittenFromTheEntryList)
{
    const std::string s1 = Song("Gig", "One", "0000000001");
    const std::string s2 = Song("Gig", "Two", "0000000002");
    const std::string s3 = Song("Gig", "Three", "0000000003");
    WriteBytes(mFile, "<rootnode><playlist index=\"0\" name=\"Gig\"><preset path=\"" + s1 +
                          "\" index=\"0\"/><preset path=\"" + s2 + "\" index=\"1\"/><preset path=\"" + s3 +
                          "\" index=\"2\"/></playlist></rootnode>");
    P().Init();
    std::vector<std::string> rows;
    P().GetDatabase().execute("SELECT pp.key_id - (SELECT MIN(key_id) FROM Preset_Playlists), pp.idx, "
                              "COALESCE(pi.name, pp.preset_key) FROM Preset_Playlists pp LEFT OUTER JOIN Preset_Id pi "
                              "ON pi.key_id = pp.preset_key ORDER BY pp.idx",
                              AppendRowTexts, &rows);
    ASSERT_EQ(rows.size(), 128u * 3);
    EXPECT_EQ(std::vector<std::string>(rows.begin(), rows.begin() + 12),
              (std::vector<std::string>{"0", "0", "One", "1", "1", "Two", "2", "2", "Three", "3", "3", "-1"}));
    EXPECT_EQ(std::vector<std::string>(rows.end() - 3, rows.end()), (std::vector<std::string>{"127", "127", "-1"}));

    P().RemoveSong(SongPath("Gig", s2), 0, false);
    EXPECT_FALSE(fs::exists(mPlaylists + "/Gig/0000000002"));
    auto slots = [&] {
        std::vector<int32_t> indexes;
        for (const SPresetInfo& song : P().QuerySongs(0))
            indexes.push_back(song.mIndex);
        return indexes;
    };
    EXPECT_EQ(slots(), (std::vector<int32_t>{0, 2}));
    P().RefreshViews();
    EXPECT_EQ(slots(), (std::vector<int32_t>{0, 1}));
    EXPECT_EQ(P().GetNextSongPosition(0), 2);
    EXPECT_EQ(P().GetNextSongPosition(1), -1);

    for (const std::string& outside : {mFolder.Path() + "/Keep/User/Pack/Song", std::string("a/b/c/d")})
    {
        fs::create_directories(fs::path(mFolder.Path()) / "Keep" / "User");
        P().RemoveSong(outside, 0, false);
        EXPECT_TRUE(fs::exists(mFolder.Path() + "/Keep/User")) << outside;
    }
}

// A song made current loads its copy through the browser, whose own clearing of the current entry
// is refused meanwhile; a header keeps the current song; out of range is refused.
TEST_F(PlaylistCore, MakingASongCurrentKeepsItCurrentThroughItsLoad)
{
    Norvane::TestSupport::FillPlaylistEntries(P(), {{"Gig", {"Gig/Pack/One", "Gig/Pack/Two"}}, {"Late", {}}});
    EXPECT_TRUE(P().SetCurrentIndex(2, false, false));
    EXPECT_EQ(P().GetCurrentIndex(), 2);
    EXPECT_FALSE(P().mChangingCurrent);
    EXPECT_TRUE(P().SetCurrentIndex(3, false, false)) << "a header";
    EXPECT_EQ(P().GetCurrentIndex(), 2);
    EXPECT_FALSE(P().SetCurrentIndex(4, false, false));
    EXPECT_FALSE(P().SetCurrentIndex(-2, false, false));
    EXPECT_FALSE(P().mChangingCurrent);
    EXPECT_EQ(P().GetCurrentSongLabel(), (std::pair<std::string, std::string>{"Gig", "Two"}));
    mBrowser->LoadPreset(0, "elsewhere", false);
    EXPECT_EQ(P().GetCurrentIndex(), -1) << "a preset loaded from the browser ends the song";
    EXPECT_EQ(P().GetCurrentSongLabel(), (std::pair<std::string, std::string>{}));
}

// Previous and next over songs stop at the last song and rest on the first header; playlists skip
// empty ones and wrap around at both ends.
TEST_F(PlaylistCore, NavigationOverSongsAndPlaylists)
{
    // 0 A, 1 a1, 2 a2, 3 B (empty), 4 C, 5 c1, 6 D (empty)
    Norvane::TestSupport::FillPlaylistEntries(
        P(), {{"A", {"A/a1", "A/a2"}}, {"B", {}}, {"C", {"C/c1"}}, {"D", {}}});
    enum Step { kNextSong, kPreviousSong, kNextPlaylist, kPreviousPlaylist };
    struct Case
    {
        int32_t mFrom;
        Step mStep;
        int32_t mTo;
    };
    for (const Case& c : {Case{2, kNextSong, 5}, Case{5, kNextSong, 6}, Case{1, kPreviousSong, 0},
                          Case{5, kPreviousSong, 2}, Case{1, kNextPlaylist, 5}, Case{5, kNextPlaylist, 5}, Case{6, kNextPlaylist, 1},
                          Case{1, kPreviousPlaylist, 5}, Case{-1, kPreviousPlaylist, 5}, Case{-1, kNextPlaylist, 1},
                          Case{5, kPreviousPlaylist, 1}})
    {
        P().mCurrentIndex = c.mFrom;
        switch (c.mStep)
        {
        case kNextSong: P().SelectNextSong(); break;
        case kPreviousSong: P().SelectPreviousSong(); break;
        case kNextPlaylist: P().SelectNextPlaylist(); break;
        case kPreviousPlaylist: P().SelectPreviousPlaylist(); break;
        }
        EXPECT_EQ(P().GetCurrentIndex(), c.mTo) << c.mFrom << " step " << c.mStep;
    }
    P().mCurrentIndex = 5;
    EXPECT_FALSE(P().SelectNextSong());
    EXPECT_EQ(P().GetCurrentIndex(), 6) << "rests on the last header passed";
    EXPECT_EQ(P().GetCurrentSongLabel(), (std::pair<std::string, std::string>{"D", "No preset"}));
}

} // namespace

// Another instance (here another connection) holds the database's write lock: while it is held for
// about a second at start and during an edit, the playlists come up and the edit is made; held
// longer than the wait's bound, the edit fails and says so.
TEST_F(PlaylistCore, ABusyDatabaseIsWaitedForWithABound)
{
    WriteBytes(mFile, "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<rootnode>"
                      "<playlist index=\"0\" name=\"Gig\"/><playlist index=\"1\" name=\"Encore\"/></rootnode>");
    Database other(mFolder.Path() + "/presets/db.db3", kShortBusyWait, false);
    const auto holdFor = [&](std::chrono::milliseconds inTime) {
        EXPECT_EQ(other.execute("BEGIN IMMEDIATE"), 0);
        return std::thread([&other, inTime] {
            std::this_thread::sleep_for(inTime);
            other.execute("COMMIT");
        });
    };

    std::thread holder = holdFor(std::chrono::milliseconds(1000));
    P().Init();
    holder.join();
    EXPECT_EQ(Listed(), (std::vector<std::string>{"0 Gig:", "1 Encore:"}));

    holder = holdFor(std::chrono::milliseconds(1000));
    EXPECT_NO_THROW(P().CreateOrRenamePlaylist("Late Set", 2, true, false));
    holder.join();
    EXPECT_EQ(Listed(), (std::vector<std::string>{"0 Gig:", "1 Encore:", "2 Late Set:"}));

    EXPECT_EQ(other.execute("BEGIN IMMEDIATE"), 0);
    try
    {
        P().CreateOrRenamePlaylist("Never", 3, true, false);
        ADD_FAILURE() << "the playlist was made while another connection held the write lock";
    }
    catch (const DatabaseError& error)
    {
        EXPECT_NE(std::string(error.what()).find("could not be created"), std::string::npos) << error.what();
    }
    other.execute("COMMIT");
    EXPECT_EQ(Listed(), (std::vector<std::string>{"0 Gig:", "1 Encore:", "2 Late Set:"}));
}
