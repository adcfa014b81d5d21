// Editing the playlists over a real preset database and user folder: songs added as hidden
// copies, moved and copied within and across playlists, playlists created, renamed and deleted,
// songs renamed (the old file removed by the background task) and saved, unsafe names refused.
#include "BrowserTestSupport.h"
#include "PlaylistTestSupport.h"
#include "PresetTestSupport.h"

#include "Preset/PresetData.h"
#include "ReplacingFileWriter.h"
#include "PresetBrowser/PlaylistController.h"
#include "PresetBrowser/PresetBrowserController.h"
#include "PresetBrowser/SqliteEntryPoints.h"
#include "widgets/PlaylistComponent.h"
#include "Resources.h"
#include "StoreLock.h"
#include "ZipFile.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <future>
#include <regex>
#include <thread>

using namespace Norvane::JuceNorvaneLib;
namespace fs = std::filesystem;

namespace {

// A playlist view that keeps the controller's messages instead of showing them.
class MessageRecordingView : public PlaylistComponent
{
public:
    using PlaylistComponent::PlaylistComponent;
    void ShowMessage(const std::string& inTitle, const std::string& inText) override
    {
        mMessages.emplace_back(inTitle, inText);
    }
    std::vector<std::pair<std::string, std::string>> mMessages;
};

// While it lives, the database takes nothing and answers nothing, as on a full disk: every
// statement fails with SQLITE_FULL.
class FullDatabase
{
public:
    FullDatabase()
    {
        SqliteEntryPoints& sqlite = SqliteEntryPoints::Get();
        sStep = sqlite.mStep.Get();
        sExec = sqlite.mExec.Get();
        sqlite.mStep.Set(reinterpret_cast<void*>(&Step));
        sqlite.mExec.Set(reinterpret_cast<void*>(&Exec));
    }
    ~FullDatabase()
    {
        SqliteEntryPoints::Get().mStep.Set(reinterpret_cast<void*>(sStep));
        SqliteEntryPoints::Get().mExec.Set(reinterpret_cast<void*>(sExec));
    }
    FullDatabase(const FullDatabase&) = delete;
    FullDatabase& operator=(const FullDatabase&) = delete;

private:
    static int Step(sqlite3_stmt*) { return SQLITE_FULL; }
    static int Exec(sqlite3*, const char*, int (*)(void*, int, char**, char**), void*, char** outError)
    {
        if (outError)
            *outError = nullptr;
        return SQLITE_FULL;
    }
    static inline decltype(::sqlite3_step)* sStep = nullptr;
    static inline decltype(::sqlite3_exec)* sExec = nullptr;
};

class PlaylistEdit : public ::testing::Test
{
protected:
    void SetUp() override
    {
        uitest::EnsureJuceGui();
        mProgramData.emplace("NORVANE_PROGRAM_DATA", mFolder.Path());
        Norvane::Resources::GetInstance()->ResetForModulePath(mFolder.Path() + "/module/Brisquel 2.so");
        PlaylistController::InitPlaylistFilePath();
        mBrowser = PresetTests::MakeFolderBrowser(mFolder.Path());
        mBrowser->InsertCharacteristics(std::vector<std::string>{"Bright", "Dark"});
        PresetTests::RunSongRemovalsInline(Playlists(), &mPauses);
        // Start-up reads (here: makes) the playlist file; until then the model never rewrites it.
        Playlists().Init();
    }
    void TearDown() override
    {
        mBrowser.reset();
        mProgramData.reset();
        Norvane::Resources::GetInstance()->ResetForModulePath("");
    }

    PlaylistController& Playlists() { return mBrowser->GetPlaylistController(); }
    std::string Folder() const { return Playlists0().mPlaylistsFolder; }
    const PlaylistController& Playlists0() const { return mBrowser->GetPlaylistController(); }

    // A user preset file in the library, with its database row; answers its stored path.
    std::string AddLibraryPreset(const std::string& inBank, const std::string& inName, bool inFactory = false)
    {
        return playlisttest::AddLibraryPreset(*mBrowser, mFolder.Path(), inBank, inName, inFactory);
    }

    std::vector<std::string> Query(const std::string& inSql, const SqlValues& inValues = {})
    {
        std::vector<std::string> texts;
        EXPECT_EQ(Playlists().GetDatabase().execute(inSql, inValues, &AppendRowTexts, &texts), 0) << inSql;
        return texts;
    }
    std::string One(const std::string& inSql, const SqlValues& inValues = {})
    {
        const std::vector<std::string> texts = Query(inSql, inValues);
        return texts.empty() ? std::string() : texts.back();
    }

    // A preset row of its own with only a name and a path.
    void InsertBareRow(const std::string& inName, const std::string& inPath)
    {
        Query("INSERT INTO Preset_Id (name, type, instrument_key, sound_designer, pack, file_path, time_last_save, "
              "hide_in_browser) VALUES (?, 1, 28, 1, 1, ?, '0', 1)",
              {inName, inPath});
    }

    // Names of the flat list: "#name" for a header, the song's preset name otherwise.
    std::vector<std::string> Names()
    {
        return playlisttest::EntryNames(Playlists());
    }
    // The preset keys of a playlist's 128 slots, in slot order.
    std::vector<std::string> Slots(const std::string& inPlaylist)
    {
        return Query("SELECT pp.preset_key FROM Preset_Playlists pp INNER JOIN Playlists pl ON pl.key_id = "
                     "pp.playlist_key WHERE pl.name = ? ORDER BY pp.idx",
                     {inPlaylist});
    }
    std::string SongPath(int32_t inEntry) { return Playlists().GetEntry(inEntry).mPath; }

    // Playlists "A", "B" (and "C"), the given songs appended to each.
    void MakePlaylists(const std::vector<std::vector<std::string>>& inSongs)
    {
        playlisttest::MakePlaylists(*mBrowser, mFolder.Path(), inSongs);
    }

    PresetTests::TemporaryFolder mFolder;
    std::optional<ScopedEnv> mProgramData;
    std::unique_ptr<PresetBrowserController> mBrowser;
    int32_t mPauses = 0;
};

const std::regex kCopyFolder("[0-9a-f]{10}");

} // namespace

// A preset added to a playlist is copied into a new folder of ten hexadecimal digits below the
// playlist's folder, with a hidden row of its own and the source's characteristics; the slots and
// the playlist file follow. The same preset twice gives two copies.
TEST_F(PlaylistEdit, AddedSongIsAHiddenCopyInItsOwnFolder)
{
    MakePlaylists({{}});
    const std::string source = AddLibraryPreset("Bank", "Grand");
    Playlists().AppendPresets({source, source}, 0, true);

    ASSERT_EQ(Names(), (std::vector<std::string>{"#A", "Grand", "Grand"}));
    const std::string first = SongPath(1);
    const std::string second = SongPath(2);
    EXPECT_NE(first, second);
    for (const std::string& path : {first, second})
    {
        const fs::path relative = fs::path(path).lexically_relative(fs::path(Folder()) / "A");
        const std::vector<fs::path> parts(relative.begin(), relative.end());
        ASSERT_EQ(parts.size(), 4u) << path;
        EXPECT_TRUE(std::regex_match(parts[0].string(), kCopyFolder)) << path;
        EXPECT_EQ(parts[1], "User");
        EXPECT_EQ(parts[2], "Bank");
        EXPECT_EQ(parts[3], "Grand");
        EXPECT_TRUE(fs::is_regular_file(path));
        EXPECT_EQ(One("SELECT hide_in_browser FROM Preset_Id WHERE file_path = ?", {path}), "1");
        EXPECT_EQ(One("SELECT COUNT(*) FROM Preset_Characteristics pc INNER JOIN Preset_Id pi ON pi.key_id = "
                      "pc.preset_key WHERE pi.file_path = ?",
                      {path}),
                  "2");
        PresetData copy;
        ASSERT_TRUE(PresetData::ReadPresetFile(path, copy, false, false));
        EXPECT_FALSE(copy.mId.mIsFactory);
        EXPECT_NE(copy.mId.mPlaylistPreset, 0);
    }
    EXPECT_EQ(One("SELECT hide_in_browser FROM Preset_Id WHERE file_path = ?", {source}), "0");

    const std::vector<std::string> slots = Slots("A");
    ASSERT_EQ(slots.size(), 128u);
    EXPECT_EQ(slots[0], One("SELECT key_id FROM Preset_Id WHERE file_path = ?", {first}));
    EXPECT_EQ(slots[1], One("SELECT key_id FROM Preset_Id WHERE file_path = ?", {second}));
    EXPECT_EQ(std::count(slots.begin(), slots.end(), "-1"), 126);
    const std::string file = PresetTests::ReadBytes(Folder() + "/plugin.concert.xml");
    EXPECT_NE(file.find(fs::path(first).parent_path().parent_path().parent_path().filename().string()),
              std::string::npos);
}

// Songs inserted before the current song, or appended to an earlier playlist, keep that song
// current; a path that fails is not counted. Inserting at a header's place puts the songs first in
// that playlist (not at the end of the one before).
TEST_F(PlaylistEdit, AddingSongsKeepsTheCurrentSong)
{
    MakePlaylists({{"One"}, {"Two", "Three"}});
    ASSERT_EQ(Names(), (std::vector<std::string>{"#A", "One", "#B", "Two", "Three"}));
    Playlists().mCurrentIndex = 4;
    const std::string current = SongPath(4);
    const std::string extra = AddLibraryPreset("Bank", "Extra");

    Playlists().InsertPresets({extra, mFolder.Path() + "/missing", extra}, 4, true);
    EXPECT_EQ(Names(), (std::vector<std::string>{"#A", "One", "#B", "Two", "Extra", "Extra", "Three"}));
    EXPECT_EQ(Playlists().GetCurrentIndex(), 6);
    Playlists().AppendPresets({extra}, 0, true);
    EXPECT_EQ(Playlists().GetCurrentIndex(), 7);
    Playlists().AppendPresets({extra}, 1, true);
    EXPECT_EQ(Playlists().GetCurrentIndex(), 7);
    EXPECT_EQ(SongPath(7), current);

    Playlists().InsertPresets({AddLibraryPreset("Bank", "Opening")}, 3, true);
    EXPECT_EQ(Names(), (std::vector<std::string>{"#A", "One", "Extra", "#B", "Opening", "Two", "Extra", "Extra",
                                                 "Three", "Extra"}));
    EXPECT_EQ(SongPath(8), current);
    EXPECT_EQ(Slots("B")[0], One("SELECT key_id FROM Preset_Id WHERE file_path = ?", {SongPath(4)}));

    Playlists().InsertPresets({extra}, -1, true);
    EXPECT_EQ(Names().size(), 10u);
}

// Moves inside one playlist and onto headers and past the end, with the current entry following
// its song.
TEST_F(PlaylistEdit, MovesWithinPlaylists)
{
    struct Case
    {
        int32_t mSource;
        int32_t mDrop;
        int32_t mCurrent;
        std::vector<std::string> mNames;
        int32_t mCurrentAfter;
    };
    const std::vector<std::string> start{"#A", "S1", "S2", "S3", "S4", "S5", "#B", "T1"};
    const std::vector<Case> cases = {
        {2, 5, 4, {"#A", "S1", "S3", "S4", "S2", "S5", "#B", "T1"}, 3},
        {2, 5, 5, {"#A", "S1", "S3", "S4", "S2", "S5", "#B", "T1"}, 5},
        {5, 2, 2, {"#A", "S1", "S5", "S2", "S3", "S4", "#B", "T1"}, 3},
        {2, 2, 2, start, 2},
        {0, 3, 2, start, 2}, // a header is no source
        {1, 0, 1, start, 1}, // dropped on the first header: nothing
    };
    MakePlaylists({{"S1", "S2", "S3", "S4", "S5"}, {"T1"}});
    ASSERT_EQ(Names(), start);
    for (const Case& c : cases)
    {
        // Back to the start order: every case moves its songs back by name.
        Playlists().mCurrentIndex = c.mCurrent;
        const std::string current = SongPath(c.mCurrent);
        Playlists().MoveEntry(c.mSource, c.mDrop);
        EXPECT_EQ(Names(), c.mNames) << c.mSource << " -> " << c.mDrop;
        EXPECT_EQ(Playlists().GetCurrentIndex(), c.mCurrentAfter) << c.mSource << " -> " << c.mDrop;
        EXPECT_EQ(SongPath(Playlists().GetCurrentIndex()), current);
        // Slots follow the list.
        const std::vector<std::string> slots = Slots("A");
        for (int32_t song = 0; song < 5; ++song)
            EXPECT_EQ(slots[static_cast<size_t>(song)],
                      One("SELECT key_id FROM Preset_Id WHERE file_path = ?", {SongPath(song + 1)}));
        // Undo by sorting the songs of A back.
        for (int32_t position = 1; position <= 5; ++position)
        {
            const std::string wanted = "S" + std::to_string(position);
            const std::vector<std::string> names = Names();
            const int32_t at = static_cast<int32_t>(std::find(names.begin(), names.end(), wanted) - names.begin());
            if (at != position)
                Playlists().MoveEntry(at, position);
        }
        ASSERT_EQ(Names(), start);
    }

    // Dropped on the second header: the end of the first playlist; past the end: the last one.
    Playlists().MoveEntry(7, 6);
    EXPECT_EQ(Names(), (std::vector<std::string>{"#A", "S1", "S2", "S3", "S4", "S5", "T1", "#B"}));
    Playlists().MoveEntry(1, 8);
    EXPECT_EQ(Names(), (std::vector<std::string>{"#A", "S2", "S3", "S4", "S5", "T1", "#B", "S1"}));
}

// A song moved to another playlist takes its copy folder along and its row follows, the current
// song stays current; only that song's row is rewritten, and a copy folder of the same name in the
// target is kept.
TEST_F(PlaylistEdit, MoveAcrossPlaylistsMovesTheCopy)
{
    MakePlaylists({{"One", "Two"}, {"Three"}});
    Playlists().mCurrentIndex = 1;
    const std::string oldPath = SongPath(1);
    const fs::path copyFolder = fs::path(oldPath).parent_path().parent_path().parent_path();
    // A row whose path only begins with the song's path, and a folder of the same name in B.
    InsertBareRow("Other", oldPath + " 2");
    const fs::path clash = fs::path(Folder()) / "B" / copyFolder.filename();
    PresetTests::WriteBytes((clash / "keep").string(), "kept");

    Playlists().MoveEntry(1, 5);
    ASSERT_EQ(Names(), (std::vector<std::string>{"#A", "Two", "#B", "Three", "One"}));
    EXPECT_EQ(Playlists().GetCurrentIndex(), 4);
    const std::string newPath = SongPath(4);
    EXPECT_EQ(newPath.rfind(Folder() + "/B/", 0), 0u) << newPath;
    EXPECT_TRUE(fs::is_regular_file(newPath));
    EXPECT_FALSE(fs::exists(copyFolder));
    EXPECT_EQ(PresetTests::ReadBytes((clash / "keep").string()), "kept");
    EXPECT_EQ(One("SELECT COUNT(*) FROM Preset_Id WHERE file_path = ?", {newPath}), "1");
    EXPECT_EQ(One("SELECT COUNT(*) FROM Preset_Id WHERE file_path = ?", {oldPath + " 2"}), "1");
    EXPECT_EQ(Slots("A")[1], "-1");
    EXPECT_EQ(Slots("B")[1], One("SELECT key_id FROM Preset_Id WHERE file_path = ?", {newPath}));

    // Copying a song into another playlist: a fresh copy of the song's copy.
    Playlists().AppendPresets({newPath}, 0, true);
    EXPECT_EQ(Names(), (std::vector<std::string>{"#A", "Two", "One", "#B", "Three", "One"}));
    EXPECT_EQ(SongPath(2).rfind(Folder() + "/A/", 0), 0u);
    EXPECT_TRUE(fs::is_regular_file(newPath));
}

// Playlist names: file names only, unique (or numbered), a rename moves the folder and the paths
// of its songs and no others; renaming to the same name changes nothing.
TEST_F(PlaylistEdit, CreateAndRenamePlaylists)
{
    MessageRecordingView view("Playlist", mBrowser.get());
    for (const char* refused : {"con", "Lpt9", " Set", "Set.", "../Set", "a/b", ".."})
    {
        Playlists().CreateOrRenamePlaylist(refused, 0, true, false);
        EXPECT_TRUE(Playlists().GetPlaylists().empty()) << refused;
    }
    EXPECT_EQ(view.mMessages.size(), 7u);
    EXPECT_EQ(view.mMessages.back(), std::make_pair(std::string("Action canceled"),
                                                    std::string("This playlist name is not allowed")));
    for (const char* allowed : {"CONCERT", "COM10"})
        Playlists().CreateOrRenamePlaylist(allowed, static_cast<int32_t>(Playlists().GetPlaylists().size()), true,
                                           false);
    ASSERT_EQ(Playlists().GetPlaylists().size(), 2u);
    EXPECT_EQ(Query("SELECT pp.idx || ':' || preset_key FROM Preset_Playlists pp INNER JOIN Playlists pl ON pl.key_id "
                    "= pp.playlist_key WHERE pl.name = 'CONCERT' AND (pp.idx = 0 OR pp.idx = 127) ORDER BY pp.idx"),
              (std::vector<std::string>{"0:-1", "127:-1"}));
    EXPECT_EQ(Slots("COM10").size(), 128u);
    EXPECT_TRUE(fs::is_directory(Folder() + "/CONCERT"));

    // Unique names.
    view.mMessages.clear();
    Playlists().CreateOrRenamePlaylist("CONCERT", 1, true, false);
    EXPECT_EQ(Playlists().GetPlaylistName(1), "COM10");
    EXPECT_EQ(view.mMessages.size(), 1u);
    struct Case
    {
        std::string mRequested;
        std::string mStored;
    };
    for (const Case& c : std::vector<Case>{{"Song (3)", "Song"}, {"Song (3)", "Song (1)"}, {"Song", "Song (2)"},
                                           {"Song (3a)", "Song (3a)"}, {"Song(3)", "Song(3)"}, {"Song ()", "Song ()"}})
    {
        Playlists().AddUntitledPlaylist();
        const int32_t last = static_cast<int32_t>(Playlists().GetPlaylists().size()) - 1;
        Playlists().CreateOrRenamePlaylist(c.mRequested, last, true, true);
        EXPECT_EQ(Playlists().GetPlaylistName(last), c.mStored) << c.mRequested;
    }
    EXPECT_EQ(Playlists().GetPlaylistName(0), "CONCERT");
    // The same name again: nothing changes, no message.
    view.mMessages.clear();
    Playlists().CreateOrRenamePlaylist("CONCERT", 0, true, false);
    Playlists().CreateOrRenamePlaylist("CONCERT", 0, true, true);
    EXPECT_EQ(Playlists().GetPlaylistName(0), "CONCERT");
    EXPECT_TRUE(view.mMessages.empty());
}

TEST_F(PlaylistEdit, RenamedPlaylistTakesItsSongsAlong)
{
    MakePlaylists({{"One"}, {"Two"}});
    Playlists().CreateOrRenamePlaylist("AB", 1, true, false);
    const std::string otherPath = SongPath(3);
    fs::create_directories(Folder() + "/__TMP__/leftover");

    Playlists().CreateOrRenamePlaylist("Live", 0, true, false);
    EXPECT_EQ(Names(), (std::vector<std::string>{"#Live", "One", "#AB", "Two"}));
    EXPECT_EQ(SongPath(1).rfind(Folder() + "/Live/", 0), 0u) << SongPath(1);
    EXPECT_TRUE(fs::is_regular_file(SongPath(1)));
    EXPECT_FALSE(fs::exists(Folder() + "/A"));
    // A folder beside the playlists is nobody's to remove: a rename passes through no other folder.
    EXPECT_TRUE(fs::is_directory(Folder() + "/__TMP__/leftover"));
    EXPECT_EQ(SongPath(3), otherPath);
    EXPECT_EQ(Query("SELECT file_path FROM Preset_Id WHERE file_path LIKE ?", {Folder() + "/A/%"}).size(), 0u);
}

// Deleting playlists removes their rows, the copies' rows and folders; after the renumbering the
// numbers are contiguous again. Removing songs leaves contiguous slots.
// A song taken out above the current one (dragged out onto the browser): the current song's slot
// and label follow its new place, and a rename of the current song renames that song.
TEST_F(PlaylistEdit, ASongTakenOutAboveTheCurrentOneLeavesItCurrentByItsNewSlot)
{
    MakePlaylists({{"S0", "S1", "S2", "S3"}});
    const std::string s2 = SongPath(3);
    Playlists().SetCurrentIndex(3, false, true);
    ASSERT_TRUE(Playlists().RemoveSongUndoable(SongPath(2)));
    ASSERT_EQ(Names(), (std::vector<std::string>{"#A", "S0", "S2", "S3"}));
    ASSERT_EQ(SongPath(Playlists().GetCurrentIndex()), s2);
    EXPECT_EQ(Playlists().GetCurrentSongIndex(), 1);
    EXPECT_NE(Playlists().GetCurrentSongLabel().second.find("S2"), std::string::npos)
        << Playlists().GetCurrentSongLabel().second;
}

TEST_F(PlaylistEdit, RemovingSongsAndPlaylists)
{
    MakePlaylists({{"One", "Two", "Three"}, {"Four"}, {"Five"}});
    const std::string removed = SongPath(2);
    const std::string fourPath = SongPath(6);
    Playlists().RemoveSong(removed, 0, false);
    Playlists().RefreshViews();
    EXPECT_EQ(Names(), (std::vector<std::string>{"#A", "One", "Three", "#B", "Four", "#C", "Five"}));
    EXPECT_FALSE(fs::exists(fs::path(removed).parent_path().parent_path().parent_path()));
    EXPECT_EQ(Slots("A")[1], One("SELECT key_id FROM Preset_Id WHERE file_path = ?", {SongPath(2)}));
    EXPECT_EQ(Slots("A")[2], "-1");

    Playlists().DeletePlaylist(1, false);
    Playlists().RefreshViews();
    EXPECT_EQ(Names(), (std::vector<std::string>{"#A", "One", "Three", "#C", "Five"}));
    EXPECT_EQ(Query("SELECT idx FROM Playlists ORDER BY idx"), (std::vector<std::string>{"0", "1"}));
    EXPECT_FALSE(fs::exists(Folder() + "/B"));
    EXPECT_EQ(One("SELECT COUNT(*) FROM Preset_Id WHERE file_path = ?", {fourPath}), "0");
    EXPECT_EQ(One("SELECT COUNT(*) FROM Preset_Playlists pp WHERE pp.playlist_key NOT IN (SELECT key_id FROM "
                  "Playlists)"),
              "0");
    EXPECT_NE(PresetTests::ReadBytes(Folder() + "/plugin.concert.xml").find("Five"), std::string::npos);

    // A header whose name is no file name never removes a folder beside the playlists.
    fs::create_directories(Folder() + "/keep");
    Playlists().mEntries[3].mPlaylist.mName = "..";
    Playlists().DeletePlaylist(1, true);
    EXPECT_TRUE(fs::is_directory(Folder() + "/keep"));
    EXPECT_EQ(Names(), (std::vector<std::string>{"#A", "One", "Three"}));
}

// With A, B and C and A deleted, B and C keep their numbers 1 and 2 at places 0 and 1: an append
// to B, a rename of B and a deletion of C, each named by its number, act on that playlist alone; the
// one mapping from places gives those numbers.
TEST_F(PlaylistEdit, PlaylistsAreNamedByTheirNumbersAfterADeletion)
{
    MakePlaylists({{"One"}, {"Two"}, {"Three"}});
    Playlists().DeletePlaylist(0, true);
    ASSERT_EQ(Names(), (std::vector<std::string>{"#B", "Two", "#C", "Three"}));
    EXPECT_EQ(Playlists().GetPlaylistNumber(0), 1);
    EXPECT_EQ(Playlists().GetPlaylistNumber(1), 2);
    EXPECT_EQ(Playlists().GetPlaylistNumber(2), -1);
    EXPECT_EQ(Playlists().GetPlaceOfNumber(2), 1);
    EXPECT_EQ(Playlists().GetPlaceOfNumber(0), -1);

    Playlists().AppendPresets({AddLibraryPreset("Bank", "Four")}, 1, true);
    EXPECT_EQ(Names(), (std::vector<std::string>{"#B", "Two", "Four", "#C", "Three"}));
    Playlists().CreateOrRenamePlaylist("Live", 1, true, false);
    EXPECT_EQ(Names(), (std::vector<std::string>{"#Live", "Two", "Four", "#C", "Three"}));
    const std::string two = SongPath(1);
    const std::string three = SongPath(4);
    Playlists().DeletePlaylist(2, true);
    EXPECT_EQ(Names(), (std::vector<std::string>{"#Live", "Two", "Four"}));
    EXPECT_TRUE(fs::is_regular_file(two));
    EXPECT_FALSE(fs::exists(three));
    EXPECT_EQ(Slots("Live")[1], One("SELECT key_id FROM Preset_Id WHERE file_path = ?", {SongPath(2)}));

    mBrowser = PresetTests::MakeFolderBrowser(mFolder.Path());
    PresetTests::RunSongRemovalsInline(Playlists(), &mPauses);
    Playlists().Init();
    EXPECT_EQ(Names(), (std::vector<std::string>{"#Live", "Two", "Four"}));
}

// A playlist that another instance renamed since this list was read is read again before anything
// is done to it: a deletion or a rename asked from the old list leaves it (and its songs) as it is.
TEST_F(PlaylistEdit, APlaylistChangedByAnotherInstanceIsReadAgainFirst)
{
    MakePlaylists({{"One"}, {"Two"}});
    std::unique_ptr<PresetBrowserController> second = PresetTests::MakeFolderBrowser(mFolder.Path());
    PlaylistController& other = second->GetPlaylistController();
    PresetTests::RunSongRemovalsInline(other, &mPauses);
    other.Init();

    other.CreateOrRenamePlaylist("Theirs", 1, true, false);
    Playlists().DeletePlaylist(1, true);
    EXPECT_EQ(Names(), (std::vector<std::string>{"#A", "One", "#Theirs", "Two"}));
    EXPECT_TRUE(fs::is_regular_file(SongPath(3)));

    other.CreateOrRenamePlaylist("Again", 1, true, false);
    Playlists().CreateOrRenamePlaylist("Mine", 1, true, false);
    EXPECT_EQ(Names(), (std::vector<std::string>{"#A", "One", "#Again", "Two"}));
    EXPECT_TRUE(fs::is_regular_file(SongPath(3)));
}

// A song added from a list read before another instance renamed the playlist lands in the playlist
// under its new name: its copy lies in the renamed folder, no song of the playlist shows twice, and
// the next start finds every song.
TEST_F(PlaylistEdit, ASongAddedToAPlaylistAnotherInstanceRenamedLandsInIt)
{
    MakePlaylists({{"One"}});
    std::unique_ptr<PresetBrowserController> second = PresetTests::MakeFolderBrowser(mFolder.Path());
    PlaylistController& other = second->GetPlaylistController();
    PresetTests::RunSongRemovalsInline(other, &mPauses);
    other.Init();

    other.CreateOrRenamePlaylist("Theirs", 0, true, false);
    Playlists().AppendPresets({AddLibraryPreset("Bank", "Appended")}, 0, true);
    other.CreateOrRenamePlaylist("Again", 0, true, false);
    Playlists().InsertPresets({AddLibraryPreset("Bank", "Inserted")}, 2, true);
    const std::vector<std::string> expected{"#Again", "One", "Inserted", "Appended"};
    EXPECT_EQ(Names(), expected);
    for (int32_t entry = 1; entry <= 3; ++entry)
    {
        EXPECT_EQ(SongPath(entry).rfind(Folder() + "/Again/", 0), 0u) << SongPath(entry);
        EXPECT_TRUE(fs::is_regular_file(SongPath(entry))) << SongPath(entry);
    }
    EXPECT_FALSE(fs::exists(fs::path(Folder()) / "A"));
    EXPECT_FALSE(fs::exists(fs::path(Folder()) / "Theirs"));

    second.reset();
    mBrowser = PresetTests::MakeFolderBrowser(mFolder.Path());
    PresetTests::RunSongRemovalsInline(Playlists(), &mPauses);
    Playlists().Init();
    EXPECT_EQ(Names(), expected);
}

// A removed song's characteristics go with its row: the next row, which SQLite gives the same key
// when the removed song was the newest, takes its own without a clash and the song added stays.
TEST_F(PlaylistEdit, ASongAddedAfterTheNewestWasRemovedStays)
{
    MakePlaylists({{"One", "Two"}});
    Playlists().RemoveSong(SongPath(2), 0, true);
    EXPECT_EQ(One("SELECT COUNT(*) FROM Preset_Characteristics WHERE preset_key NOT IN (SELECT key_id FROM "
                  "Preset_Id)"),
              "0");
    Playlists().AppendPresets({AddLibraryPreset("Bank", "Three")}, 0, true);
    ASSERT_EQ(Names(), (std::vector<std::string>{"#A", "One", "Three"}));
    EXPECT_EQ(One("SELECT COUNT(*) FROM Preset_Characteristics pc INNER JOIN Preset_Id pi ON pi.key_id = "
                  "pc.preset_key WHERE pi.file_path = ?",
                  {SongPath(2)}),
              "2");
}

// A rename or a deletion whose playlist file cannot be written (a full disk) changes nothing: the
// folder, the rows and the file stay as they were, the view is told, and the next start finds each
// playlist with its songs.
TEST_F(PlaylistEdit, ARenameOrDeletionThatCannotWriteTheFileChangesNothing)
{
    // Goes before the browser it shows is replaced.
    auto view = std::make_unique<MessageRecordingView>("Playlist", mBrowser.get());
    MakePlaylists({{"One", "Two"}, {"Three"}});
    const std::vector<std::string> before = Names();
    const std::string file = Folder() + "/plugin.concert.xml";
    const std::string bytes = PresetTests::ReadBytes(file);
    const std::vector<std::pair<std::function<void()>, std::string>> changes{
        {[&] { Playlists().CreateOrRenamePlaylist("Live", 0, true, false); }, "The playlist could not be renamed"},
        {[&] { Playlists().DeletePlaylist(0, true); }, "The playlist could not be deleted"}};
    for (const auto& [change, message] : changes)
    {
        SCOPED_TRACE(message);
        // A folder stands where the file is replaced.
        fs::remove(file);
        fs::create_directory(file);
        view->mMessages.clear();
        change();
        EXPECT_EQ(Names(), before);
        EXPECT_EQ(view->mMessages, (std::vector<std::pair<std::string, std::string>>{{"Action canceled", message}}));
        EXPECT_EQ(Query("SELECT name FROM Playlists ORDER BY idx"), (std::vector<std::string>{"A", "B"}));
        for (const PlaylistEntry& entry : Playlists().GetEntries())
            if (!entry.mIsHeader)
                EXPECT_TRUE(fs::is_regular_file(entry.mSong.mPath)) << entry.mSong.mPath;
        EXPECT_FALSE(fs::exists(Folder() + "/Live"));
        fs::remove(file);
        PresetTests::WriteBytes(file, bytes);
    }
    view.reset();
    mBrowser = PresetTests::MakeFolderBrowser(mFolder.Path());
    PresetTests::RunSongRemovalsInline(Playlists(), &mPauses);
    Playlists().Init();
    EXPECT_EQ(Names(), before);
}

// While another instance holds the store (here another thread) past an edit's wait, every edit is
// refused with a message and changes nothing: the file keeps its bytes, no song copy goes.
TEST_F(PlaylistEdit, EditsWhileAnotherInstanceHoldsTheStoreAreRefusedAndSaySo)
{
    MakePlaylists({{"One", "Two"}, {"Three"}});
    const std::string source = AddLibraryPreset("Bank", "Four");
    const std::string file = Folder() + "/plugin.concert.xml";
    const std::vector<std::string> songs{SongPath(1), SongPath(2), SongPath(4)};
    MessageRecordingView view("Playlist", mBrowser.get());
    const std::string before = PresetTests::ReadBytes(file);
    const int wait = PlaylistController::sStoreLockMilliseconds;
    PlaylistController::sStoreLockMilliseconds = 50;
    std::promise<void> release;
    std::promise<void> held;
    std::thread other([&] {
        const Norvane::StoreLock lock(Norvane::Resources::GetInstance()->MakeUserFolder("tmp"));
        held.set_value();
        release.get_future().wait();
    });
    held.get_future().wait();

    const std::pair<std::string, std::string> busy{"Action canceled",
                                                   "Another instance is changing the playlists: try again in a moment"};
    const std::vector<std::pair<std::string, std::function<void()>>> edits{
        {"add", [&] { Playlists().AppendPresets({source}, 0, true); }},
        {"insert", [&] { Playlists().InsertPresets({source}, 0, true); }},
        {"remove", [&] { Playlists().RemoveSong(songs[0], 0, true); }},
        {"remove undoable", [&] { Playlists().RemoveSongUndoable(songs[1]); }},
        {"rename song", [&] { Playlists().RenameSong(0, 0, "Finale"); }},
        {"new playlist", [&] { Playlists().AddUntitledPlaylist(); }},
        {"rename playlist", [&] { Playlists().CreateOrRenamePlaylist("Live", 0, true, false); }},
        {"delete playlist", [&] { Playlists().DeletePlaylist(0, true); }},
        {"move playlist", [&] { Playlists().MovePlaylist("A", 0, 1); }},
        {"move song", [&] { Playlists().MoveEntry(1, 3); }},
        {"place", [&] { Playlists().PlacePresets({source}, 0, 5, true); }},
        // The view's renumbering after its deletions and moves writes the slots and the file.
        {"refresh", [&] { Playlists().RefreshViews(); }},
    };
    for (const auto& [label, edit] : edits)
    {
        SCOPED_TRACE(label);
        view.mMessages.clear();
        edit();
        EXPECT_EQ(view.mMessages, (std::vector<std::pair<std::string, std::string>>{busy}));
        EXPECT_EQ(PresetTests::ReadBytes(file), before);
        for (const std::string& song : songs)
            EXPECT_TRUE(fs::is_regular_file(song)) << song;
        EXPECT_FALSE(fs::exists(Folder() + "/Live"));
    }
    release.set_value();
    other.join();
    PlaylistController::sStoreLockMilliseconds = wait;
}

// A playlist file that the start could not read stays the user's: every edit asked afterwards is
// refused with a message naming the file, the file keeps its bytes and no song copy goes.
TEST_F(PlaylistEdit, EditsAfterAnUnreadablePlaylistFileAreRefusedAndSaySo)
{
    MakePlaylists({{"One", "Two"}, {"Three"}});
    const std::string source = AddLibraryPreset("Bank", "Four");
    const std::string file = Folder() + "/plugin.concert.xml";
    const std::vector<std::string> songs{SongPath(1), SongPath(2), SongPath(4)};
    const std::string damaged = "<?xml version=\"1.0\"?><rootnode><playlist index=\"0\" name=";
    mBrowser.reset();
    PresetTests::WriteBytes(file, damaged);
    mBrowser = PresetTests::MakeFolderBrowser(mFolder.Path());
    PresetTests::RunSongRemovalsInline(Playlists(), &mPauses);
    MessageRecordingView view("Playlist", mBrowser.get());
    Playlists().Init();

    const std::string refusal = "The playlist file " + PlaylistController::sPlaylistConfFile +
                                " could not be read: the playlists cannot be changed until it is repaired or removed";
    const std::vector<std::pair<std::string, std::function<void()>>> edits{
        {"add", [&] { Playlists().AppendPresets({source}, 0, true); }},
        {"insert", [&] { Playlists().InsertPresets({source}, 0, true); }},
        {"remove", [&] { Playlists().RemoveSong(songs[0], 0, true); }},
        {"remove undoable", [&] { Playlists().RemoveSongUndoable(songs[1]); }},
        {"rename song", [&] { Playlists().RenameSong(0, 0, "Finale"); }},
        {"new playlist", [&] { Playlists().AddUntitledPlaylist(); }},
        {"rename playlist", [&] { Playlists().CreateOrRenamePlaylist("Live", 0, true, false); }},
        {"delete playlist", [&] { Playlists().DeletePlaylist(0, true); }},
        {"move playlist", [&] { Playlists().MovePlaylist("A", 0, 1); }},
        {"move song", [&] { Playlists().MoveEntry(1, 3); }},
        {"place", [&] { Playlists().PlacePresets({source}, 0, 5, true); }},
    };
    for (const auto& [label, edit] : edits)
    {
        SCOPED_TRACE(label);
        view.mMessages.clear();
        edit();
        EXPECT_EQ(view.mMessages, (std::vector<std::pair<std::string, std::string>>{{"Action canceled", refusal}}));
        EXPECT_EQ(PresetTests::ReadBytes(file), damaged);
        for (const std::string& song : songs)
            EXPECT_TRUE(fs::is_regular_file(song)) << song;
        EXPECT_FALSE(fs::exists(Folder() + "/Live"));
    }
}

// On a full disk the start goes on: the database that takes nothing leaves the playlist file
// unread, and the edits asked then say so; once there is room the next start reads it. A song whose
// copy cannot be written is not added, and the view names it.
TEST_F(PlaylistEdit, OnAFullDiskTheStartGoesOnAndAFailedAddSaysSo)
{
    MakePlaylists({{"One"}});
    const std::string source = AddLibraryPreset("Bank", "Two");
    const std::string file = Folder() + "/plugin.concert.xml";
    const std::string bytes = PresetTests::ReadBytes(file);
    const std::vector<std::string> before = Names();
    mBrowser.reset();
    mBrowser = PresetTests::MakeFolderBrowser(mFolder.Path());
    PresetTests::RunSongRemovalsInline(Playlists(), &mPauses);
    MessageRecordingView view("Playlist", mBrowser.get());
    {
        FullDatabase full;
        EXPECT_NO_THROW(Playlists().Init());
    }
    Playlists().AppendPresets({source}, 0, true);
    EXPECT_EQ(view.mMessages,
              (std::vector<std::pair<std::string, std::string>>{
                  {"Action canceled", "The playlist file " + PlaylistController::sPlaylistConfFile +
                                          " could not be loaded into the preset database: the playlists cannot be "
                                          "changed until the next start"}}));
    EXPECT_EQ(PresetTests::ReadBytes(file), bytes);

    Playlists().Init();
    EXPECT_EQ(Names(), before);
    view.mMessages.clear();
    ReplacingFileWriter::sWriteFault = [](const std::string&) { return ENOSPC; };
    Playlists().AppendPresets({source}, 0, true);
    ReplacingFileWriter::sWriteFault = nullptr;
    // The same when the database takes nothing either: the add fails, it does not throw.
    {
        FullDatabase full;
        EXPECT_NO_THROW(Playlists().AppendPresets({source}, 0, true));
    }
    ASSERT_EQ(view.mMessages.size(), 2u);
    EXPECT_EQ(view.mMessages[0], (std::pair<std::string, std::string>{"Action canceled",
                                                                       "Could not be added to the playlist A: Two"}));
    EXPECT_EQ(view.mMessages[1].first, "Action canceled");
    EXPECT_EQ(view.mMessages[1].second.rfind("The songs could not be added to the playlist A: ", 0), 0u)
        << view.mMessages[1].second;
    EXPECT_EQ(Names(), before);
    EXPECT_EQ(PresetTests::ReadBytes(file), bytes);
}

// Nothing is deleted without its row: a number that no playlist has (after a deletion, before the
// renumbering) leaves the playlist shown at that position with its folder and songs, and a song path
// that no row has, or that no slot of the given playlist names, leaves its copy folder.
TEST_F(PlaylistEdit, NothingIsDeletedWithoutItsRow)
{
    MakePlaylists({{"One"}, {"Two"}, {"Three"}});
    Playlists().DeletePlaylist(1, true);
    ASSERT_EQ(Names(), (std::vector<std::string>{"#A", "One", "#C", "Three"}));
    const std::string three = SongPath(3);

    Playlists().DeletePlaylist(1, true);
    EXPECT_TRUE(fs::is_regular_file(three));
    EXPECT_EQ(Names(), (std::vector<std::string>{"#A", "One", "#C", "Three"}));

    // A song with its row, asked of a number no playlist has, or of a playlist that does not hold it.
    for (const int32_t number : {1, 0, 7})
    {
        Playlists().RemoveSong(three, number, false);
        EXPECT_TRUE(fs::is_regular_file(three)) << number;
    }
    EXPECT_EQ(Names(), (std::vector<std::string>{"#A", "One", "#C", "Three"}));

    const fs::path stray = fs::path(Folder()) / "C" / "00000000ff" / "User" / "Bank" / "Stray";
    PresetTests::WriteBytes(stray.string(), "stray");
    Playlists().RemoveSong(stray.string(), 1, true);
    EXPECT_TRUE(fs::is_regular_file(stray));
    EXPECT_TRUE(fs::is_regular_file(three));
}

// 130 songs appended to a playlist: it holds 128, no copy is made for the others, and the slot rows
// of the playlist after it are the same before and after.
TEST_F(PlaylistEdit, APlaylistStopsAt128SongsAndTheNextKeepsItsRows)
{
    MakePlaylists({{}, {"b1"}});
    const std::string source = AddLibraryPreset("Bank", "Many");
    const std::string rowsOfB = "SELECT pp.key_id || ':' || pp.preset_key || ':' || pp.idx FROM Preset_Playlists pp "
                                "INNER JOIN Playlists pl ON pl.key_id = pp.playlist_key WHERE pl.name = 'B' ORDER BY "
                                "pp.key_id";
    const std::vector<std::string> before = Query(rowsOfB);
    ASSERT_EQ(before.size(), 128u);

    Playlists().AppendPresets(std::vector<std::string>(130, source), 0, true);
    EXPECT_EQ(Playlists().GetPlaylistRow(0).mSongCount, 128);
    EXPECT_EQ(Names().size(), 1u + 128u + 2u);
    const std::vector<std::string> slots = Slots("A");
    EXPECT_EQ(std::count(slots.begin(), slots.end(), "-1"), 0);
    int copies = 0;
    for (const auto& entry : fs::directory_iterator(fs::path(Folder()) / "A"))
        copies += entry.is_directory() ? 1 : 0;
    EXPECT_EQ(copies, 128);
    EXPECT_EQ(Query(rowsOfB), before);
}

// Slot rows are found by their playlist and index: with the two playlists' rows interleaved (as two
// instances creating playlists at once leave them), songs written into one leave the other's rows
// as they were.
TEST_F(PlaylistEdit, SlotsOfInterleavedPlaylistsStayApart)
{
    MakePlaylists({{}, {"b1"}});
    Query("UPDATE Preset_Playlists SET key_id = key_id + 100000");
    Query("UPDATE Preset_Playlists SET key_id = 2 * idx + (SELECT CASE WHEN pl.name = 'A' THEN 1 ELSE 2 END FROM "
          "Playlists pl WHERE pl.key_id = playlist_key)");
    const std::string rowsOfB = "SELECT pp.key_id || ':' || pp.preset_key || ':' || pp.idx FROM Preset_Playlists pp "
                                "INNER JOIN Playlists pl ON pl.key_id = pp.playlist_key WHERE pl.name = 'B' ORDER BY "
                                "pp.key_id";
    const std::vector<std::string> before = Query(rowsOfB);
    ASSERT_EQ(before.size(), 128u);

    Playlists().AppendPresets({AddLibraryPreset("Bank", "One"), AddLibraryPreset("Bank", "Two")}, 0, true);
    EXPECT_EQ(Names(), (std::vector<std::string>{"#A", "One", "Two", "#B", "b1"}));
    EXPECT_EQ(Query(rowsOfB), before);
    const std::vector<std::string> slots = Slots("A");
    ASSERT_EQ(slots.size(), 128u);
    EXPECT_EQ(slots[1], One("SELECT key_id FROM Preset_Id WHERE file_path = ?", {SongPath(2)}));
    EXPECT_EQ(std::count(slots.begin(), slots.end(), "-1"), 126);
}

// A renamed song moves to a file of its new name (element of the playlist file and row updated),
// the old file goes through the background task, the playlist file keeps its declaration; a new file
// that cannot be written changes nothing; its own name keeps the file; unsafe names are refused and
// change nothing.
TEST_F(PlaylistEdit, RenameSong)
{
    MakePlaylists({{"One"}, {"Two", "Three", "Four"}});
    MessageRecordingView view("Playlist", mBrowser.get());
    Playlists().mCurrentIndex = 5;
    const std::string oldPath = SongPath(5);
    ASSERT_TRUE(Playlists().RenameSong(1, 2, "Finale"));
    const std::string newPath = SongPath(5);
    EXPECT_EQ(Names(), (std::vector<std::string>{"#A", "One", "#B", "Two", "Three", "Finale"}));
    EXPECT_EQ(newPath, (fs::path(oldPath).parent_path() / "Finale").string());
    EXPECT_TRUE(fs::is_regular_file(newPath));
    EXPECT_FALSE(fs::exists(oldPath));
    EXPECT_EQ(Playlists().GetCurrentIndex(), 5);
    EXPECT_EQ(One("SELECT name FROM Preset_Id WHERE file_path = ?", {newPath}), "Finale");
    PresetData renamed;
    ASSERT_TRUE(PresetData::ReadPresetFile(newPath, renamed, false, false));
    EXPECT_EQ(renamed.mId.mName, "Finale");
    EXPECT_FALSE(renamed.mId.mIsFactory);
    EXPECT_NE(renamed.mId.mPlaylistPreset, 0);
    const std::string file = PresetTests::ReadBytes(Folder() + "/plugin.concert.xml");
    const std::string relative = fs::path(newPath).lexically_relative(fs::path(Folder()) / "B").string();
    EXPECT_TRUE(std::regex_search(file, std::regex("<preset name=\"Finale\" path=\"" + relative + "\" index=\"")))
        << file;
    EXPECT_EQ(file.rfind("<?xml version=\"1.0\" encoding=\"utf-8\"?>", 0), 0u) << file;

    // A new file that cannot take its place (a folder holds the name): the playlist file, the row and
    // the song's file stay as they were.
    fs::create_directories(fs::path(newPath).parent_path() / "Blocked" / "inside");
    bool blocked = true;
    try
    {
        blocked = Playlists().RenameSong(1, 2, "Blocked");
    }
    catch (const std::exception&)
    {
        blocked = false;
    }
    EXPECT_FALSE(blocked);
    EXPECT_EQ(PresetTests::ReadBytes(Folder() + "/plugin.concert.xml"), file);
    EXPECT_EQ(One("SELECT name FROM Preset_Id WHERE file_path = ?", {newPath}), "Finale");
    EXPECT_TRUE(fs::is_regular_file(newPath));

    // The name it has: the file stays.
    ASSERT_TRUE(Playlists().RenameSong(1, 2, "Finale"));
    EXPECT_TRUE(fs::is_regular_file(newPath));

    for (const char* refused : {"CON", "../Finale", "a/b", "."})
    {
        EXPECT_FALSE(Playlists().RenameSong(1, 2, refused)) << refused;
        EXPECT_EQ(SongPath(5), newPath);
    }
    EXPECT_EQ(view.mMessages.back(), std::make_pair(std::string("Action canceled"),
                                                    std::string("This preset name is not allowed")));
    EXPECT_FALSE(Playlists().RenameSong(1, 3, "Nowhere"));
    EXPECT_FALSE(Playlists().RenameSong(2, 0, "Nowhere"));
}

// The removal retries a file that cannot go, ten times with a pause after each attempt, and stops
// at once when the file is gone.
TEST_F(PlaylistEdit, RemovalOfTheOldFileRetries)
{
    PresetTests::LogLines log("internal debug\n");
    const std::string stuck = mFolder.Path() + "/stuck";
    PresetTests::WriteBytes(stuck + "/inside", "x");
    int32_t pauses = 0;
    PlaylistController::RemoveRenamedSongFile(stuck, [&](std::chrono::milliseconds inPause) {
        EXPECT_EQ(inPause.count(), 250);
        ++pauses;
    });
    EXPECT_EQ(pauses, 10);
    const std::vector<std::string> warnings = log.Messages("warning");
    ASSERT_EQ(warnings.size(), 10u);
    EXPECT_EQ(warnings[0].rfind("Failed to rename preset artefacts of the renamed preset:", 0), 0u);

    pauses = 0;
    PresetTests::WriteBytes(mFolder.Path() + "/old", "x");
    PlaylistController::RemoveRenamedSongFile(mFolder.Path() + "/old", [&](std::chrono::milliseconds) { ++pauses; });
    EXPECT_FALSE(fs::exists(mFolder.Path() + "/old"));
    EXPECT_EQ(pauses, 1);
}

// A preset held in memory saved as a new song: a hidden copy at the end of the playlist.
TEST_F(PlaylistEdit, SavePresetAsNewSong)
{
    MakePlaylists({{"One"}, {"Two"}});
    Playlists().mCurrentIndex = 3;
    PresetData preset;
    preset.mId.mName = "Imported";
    preset.mId.mPackName = "Bank";
    preset.mId.mIsFactory = true;
    preset.mId.mInstrumentIndex = 28;
    preset.mId.mType = "Piano";
    Playlists().SavePresetAsNewSong(preset, 0);
    EXPECT_EQ(Names(), (std::vector<std::string>{"#A", "One", "Imported", "#B", "Two"}));
    EXPECT_EQ(Playlists().GetCurrentIndex(), 4);
    const std::string path = SongPath(2);
    EXPECT_EQ(path.rfind(Folder() + "/A/", 0), 0u);
    EXPECT_NE(path.find("/User/Bank/Imported"), std::string::npos);
    EXPECT_EQ(One("SELECT hide_in_browser FROM Preset_Id WHERE file_path = ?", {path}), "1");
}

// Existing files written into given slots: exactly those slots change, a file without a row gets
// one first.
TEST_F(PlaylistEdit, PlacePresetsIntoSlots)
{
    MakePlaylists({{}});
    const std::string known = AddLibraryPreset("Bank", "Known");
    const fs::path loose = fs::path(Folder()) / "A" / "0123456789" / "User" / "Bank" / "Loose";
    PresetData preset;
    preset.mId.mName = "Loose";
    preset.mId.mPackName = "Bank";
    preset.mId.mInstrumentIndex = 28;
    fs::create_directories(loose.parent_path());
    ASSERT_TRUE(PresetData::WritePresetFile(loose.string(), preset));

    const std::vector<std::string> before = Slots("A");
    Playlists().PlacePresets({known, loose.string()}, 0, 3, true);
    const std::vector<std::string> after = Slots("A");
    for (size_t slot = 0; slot < 128; ++slot)
    {
        if (slot != 3 && slot != 4)
            EXPECT_EQ(after[slot], before[slot]) << slot;
    }
    EXPECT_EQ(after[3], One("SELECT key_id FROM Preset_Id WHERE file_path = ?", {known}));
    const std::string looseKey = One("SELECT key_id FROM Preset_Id WHERE file_path = ?", {NormalizePresetPath(loose.string())});
    EXPECT_EQ(after[4], looseKey);
    EXPECT_EQ(One("SELECT hide_in_browser FROM Preset_Id WHERE key_id = ?", {looseKey}), "1");
}

// Names from the outside never lead out of the playlists folder: a preset whose bank or name is a
// path, a quote in a name.
TEST_F(PlaylistEdit, UnsafePresetNamesAreNotCopied)
{
    MakePlaylists({{}});
    for (const auto& [bank, name] : std::vector<std::pair<std::string, std::string>>{
             {"../../../../Escaped", "Grand"}, {"Bank", "../../../../Escaped"}})
    {
        const fs::path path = fs::path(mFolder.Path()) / "presets" / "User" / "Bank" / "Unsafe";
        PresetData preset;
        preset.mId.mName = name;
        preset.mId.mPackName = bank;
        preset.mId.mInstrumentIndex = 28;
        fs::create_directories(path.parent_path());
        ASSERT_TRUE(PresetData::WritePresetFile(path.string(), preset));
        Query("DELETE FROM Preset_Id WHERE file_path = ?", {NormalizePresetPath(path.string())});
        InsertBareRow("Unsafe", NormalizePresetPath(path.string()));
        EXPECT_EQ(Playlists().DropInConcert(NormalizePresetPath(path.string()), 0), "");
    }
    EXPECT_FALSE(fs::exists(Folder() + "/Escaped"));
    EXPECT_FALSE(fs::exists(fs::path(Folder()).parent_path() / "Escaped"));
    EXPECT_EQ(Names(), (std::vector<std::string>{"#A"}));

    const std::string quoted = AddLibraryPreset("Rock 'n' Roll", "Player's Grand");
    Playlists().AppendPresets({quoted}, 0, true);
    EXPECT_EQ(Names(), (std::vector<std::string>{"#A", "Player's Grand"}));
    ASSERT_TRUE(Playlists().RenameSong(0, 0, "It's Late"));
    EXPECT_EQ(Names(), (std::vector<std::string>{"#A", "It's Late"}));
}


// Edits of a session come back whole in the next instance: two playlists, three drops, a rename, a
// reorder and a removal, then a new controller reads the same list, and each playlist's 128 slot
// rows name exactly its own songs in order.
TEST_F(PlaylistEdit, ASessionsEditsAreWhatTheNextInstanceReads)
{
    MakePlaylists({{}, {}});
    Playlists().AppendPresets({AddLibraryPreset("Bank", "First")}, 0, true);
    Playlists().AppendPresets({AddLibraryPreset("Bank", "Second"), AddLibraryPreset("Bank", "Third")}, 0, true);
    Playlists().AppendPresets({AddLibraryPreset("Bank", "Fourth")}, 1, true);
    ASSERT_EQ(Names(), (std::vector<std::string>{"#A", "First", "Second", "Third", "#B", "Fourth"}));
    ASSERT_TRUE(Playlists().RenameSong(0, 0, "Opener"));
    Playlists().MoveEntry(3, 1);
    Playlists().RemoveSong(SongPath(3), 0, true);
    const std::vector<std::string> edited{"#A", "Third", "Opener", "#B", "Fourth"};
    ASSERT_EQ(Names(), edited);

    mBrowser = PresetTests::MakeFolderBrowser(mFolder.Path());
    PresetTests::RunSongRemovalsInline(Playlists(), &mPauses);
    Playlists().Init();
    EXPECT_EQ(Names(), edited);
    const std::vector<std::pair<std::string, std::vector<int32_t>>> songsOf = {{"A", {1, 2}}, {"B", {4}}};
    for (const auto& [playlist, entries] : songsOf)
    {
        SCOPED_TRACE(playlist);
        const std::vector<std::string> slots = Slots(playlist);
        ASSERT_EQ(slots.size(), 128u);
        for (size_t song = 0; song < entries.size(); ++song)
            EXPECT_EQ(slots[song], One("SELECT key_id FROM Preset_Id WHERE file_path = ?", {SongPath(entries[song])}));
        EXPECT_EQ(std::count(slots.begin(), slots.end(), "-1"), static_cast<long>(128 - entries.size()));
    }
}

// Names that look like our own folders or stretch what a folder name may be: each playlist keeps its
// songs through an import, a rename of itself and of another playlist, an export and a restart; the
// names no folder can have are refused when the playlist is made.
TEST_F(PlaylistEdit, EveryPlaylistNameKeepsItsSongsOrIsRefused)
{
    // Goes before the browser it shows is replaced.
    auto view = std::make_unique<MessageRecordingView>("Playlist", mBrowser.get());
    const std::string longest(255, 'n');
    for (const std::string& refused : std::vector<std::string>{"CON", ".", "..", "a/b", std::string(256, 'n'),
                                                               "bad \xff\xfe name", "cut \xe2\x82"})
    {
        view->mMessages.clear();
        Playlists().CreateOrRenamePlaylist(refused, static_cast<int32_t>(Playlists().GetPlaylists().size()), true,
                                           false);
        EXPECT_TRUE(Playlists().GetPlaylists().empty()) << refused;
        EXPECT_EQ(view->mMessages, (std::vector<std::pair<std::string, std::string>>{
                                      {"Action canceled", "This playlist name is not allowed"}}))
            << refused;
    }

    const std::vector<std::string> kept{"Evening Set", "tmp", "__TMP__", longest};
    for (size_t p = 0; p < kept.size(); ++p)
    {
        Playlists().CreateOrRenamePlaylist(kept[p], static_cast<int32_t>(p), true, false);
        Playlists().AppendPresets({AddLibraryPreset("Bank", "Song " + std::to_string(p))}, static_cast<int32_t>(p),
                                  true);
    }
    // Each playlist named holds its one song, whose file is in that playlist's folder.
    auto expectSongs = [&](const std::vector<std::string>& inPlaylists, const std::string& inStep) {
        SCOPED_TRACE(inStep);
        std::vector<std::string> expected;
        for (const std::string& name : inPlaylists)
            expected.push_back("#" + name);
        std::vector<std::string> headers;
        for (const PlaylistEntry& entry : Playlists().GetEntries())
            if (entry.mIsHeader)
            {
                headers.push_back("#" + entry.mPlaylist.mName);
                ASSERT_EQ(entry.mPlaylist.mPresets.size(), 1u) << entry.mPlaylist.mName;
                const std::string& song = entry.mPlaylist.mPresets[0].mPath;
                EXPECT_TRUE(fs::is_regular_file(song)) << song;
                EXPECT_EQ(song.rfind(Folder() + "/" + entry.mPlaylist.mName + "/", 0), 0u) << song;
            }
        EXPECT_EQ(headers, expected);
    };
    expectSongs(kept, "made");

    const fs::path archive = fs::path(mFolder.Path()) / "out" / "Gig.tbplaylist";
    fs::create_directories(archive.parent_path());
    ASSERT_TRUE(Playlists().ExportPlaylistArchive(archive.string()));
    ASSERT_TRUE(Playlists().ImportPlaylistArchive(archive.string()));
    std::vector<std::string> all = kept;
    // The imported copy of the longest name is shortened to take its "_0".
    for (const std::string& name :
         std::vector<std::string>{"Evening Set_0", "tmp_0", "__TMP___0", std::string(253, 'n') + "_0"})
        all.push_back(name);
    expectSongs(all, "imported");

    // Each renamed, then back; every other playlist is renamed meanwhile as well.
    for (size_t p = 0; p < kept.size(); ++p)
    {
        const std::string other = std::string(kept[p]).replace(0, 1, "R");
        Playlists().CreateOrRenamePlaylist(other, static_cast<int32_t>(p), true, false);
        std::vector<std::string> renamed = all;
        renamed[p] = other;
        expectSongs(renamed, "renamed " + kept[p].substr(0, 20));
        Playlists().CreateOrRenamePlaylist(kept[p], static_cast<int32_t>(p), true, false);
        expectSongs(all, "renamed back " + kept[p].substr(0, 20));
    }

    const fs::path chosen = fs::path(mFolder.Path()) / "out" / "Chosen.tbplaylist";
    Playlists().ExportPlaylists(chosen.string(), kept);
    std::ifstream stream(chosen, std::ios::binary);
    Norvane::zip::ZipFile zip;
    zip.Read(stream);
    for (const std::string& name : kept)
    {
        const std::string prefix = "Chosen.tbplaylist/" + name + "/";
        EXPECT_TRUE(std::any_of(zip.GetData().begin(), zip.GetData().end(), [&](const auto& inEntry) {
            return inEntry.first.rfind(prefix, 0) == 0 && inEntry.first.back() != '/';
        })) << name.substr(0, 20);
    }
    expectSongs(all, "exported");

    view.reset();
    mBrowser = PresetTests::MakeFolderBrowser(mFolder.Path());
    PresetTests::RunSongRemovalsInline(Playlists(), &mPauses);
    Playlists().Init();
    expectSongs(all, "restarted");
}

// Two instances on one user folder: a playlist made in each while neither has seen the other's gets a
// number of its own (neither renames the other's), songs added by each to one playlist all stay, and
// an instance that starts meanwhile leaves both sets of playlists in the database.
TEST_F(PlaylistEdit, TwoInstancesOnOneUserFolderLoseNothing)
{
    std::unique_ptr<PresetBrowserController> second = PresetTests::MakeFolderBrowser(mFolder.Path());
    PlaylistController& other = second->GetPlaylistController();
    PresetTests::RunSongRemovalsInline(other, &mPauses);
    other.Init();

    Playlists().CreateOrRenamePlaylist("One", 0, true, false);
    other.CreateOrRenamePlaylist("Two", 0, true, false);
    Playlists().Reload();
    EXPECT_EQ(Names(), (std::vector<std::string>{"#One", "#Two"}));
    EXPECT_EQ(Query("SELECT name || ':' || idx FROM Playlists ORDER BY idx"),
              (std::vector<std::string>{"One:0", "Two:1"}));

    // Each adds a song to "One" from the list it read before the other's song came in.
    other.Reload();
    Playlists().AppendPresets({AddLibraryPreset("Bank", "Mine")}, 0, true);
    other.AppendPresets({AddLibraryPreset("Bank", "Yours")}, 0, true);
    Playlists().Reload();
    EXPECT_EQ(Names(), (std::vector<std::string>{"#One", "Mine", "Yours", "#Two"}));
    EXPECT_EQ(playlisttest::EntryNames(other), Names());

    // A third instance starts (again and again) while the second reads the database on its own
    // connection: the reader always finds both playlists, never a cleared table.
    std::unique_ptr<PresetBrowserController> third = PresetTests::MakeFolderBrowser(mFolder.Path());
    std::atomic<bool> starting{true};
    std::atomic<int> fewest{2};
    std::thread reader([&] {
        Database& database = other.GetDatabase();
        while (starting)
        {
            std::vector<std::string> count;
            if (database.execute("SELECT COUNT(*) FROM Playlists", {}, &AppendRowTexts, &count) == 0 &&
                !count.empty())
                fewest = std::min(fewest.load(), std::stoi(count.back()));
        }
    });
    for (int start = 0; start < 20; ++start)
        third->GetPlaylistController().Init();
    starting = false;
    reader.join();
    EXPECT_EQ(fewest.load(), 2);
    Playlists().Reload();
    EXPECT_EQ(Names(), (std::vector<std::string>{"#One", "Mine", "Yours", "#Two"}));
}
