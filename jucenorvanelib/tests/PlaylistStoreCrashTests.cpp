// The playlist changes that take several steps, killed at each step in turn: a child process runs
// the change and is killed (SIGKILL) at its n-th step, n = 1, 2, ... until it completes; after each
// kill the store starts again as the product does and must be as before the change or after it,
// every listed song loading, no song copy lost. A preset save killed between its steps leaves no
// temporary behind the next start.
#include "BrowserTestSupport.h"
#include "PlaylistTestSupport.h"
#include "PresetManagerTestSupport.h"
#include "PresetTestSupport.h"
#include "StoreCrashTestSupport.h"

#include "FileTools.h"
#include "Preset/PresetData.h"
#include "Preset/UndoSystem.h"
#include "ReplacingFileWriter.h"
#include "PresetBrowser/PlaylistController.h"
#include "PresetBrowser/PresetBrowserController.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <filesystem>
#include <functional>
#include <sys/wait.h>
#include <unistd.h>
#include <utility>

using namespace Norvane::JuceNorvaneLib;
namespace fs = std::filesystem;

namespace {

// A preset manager with a real undo history, a new one each start; its clock moves a second per
// reading.
class HistoryManager : public PresetManagerTests::TestManager
{
public:
    IUndoSystem* GetUndoSystem() override { return mHistory.get(); }
    void StartHistory()
    {
        mHistory = std::make_unique<UndoSystem>([this] { return mNowNs += 1'000'000'000; });
    }
    int64_t mNowNs = 1'000'000'000'000;
    std::unique_ptr<UndoSystem> mHistory;
};

class PlaylistStoreCrash : public storecrash::StoreFixture
{
protected:
    // The browser uses the manager: it goes first.
    ~PlaylistStoreCrash() override { mBrowser.reset(); }

    PlaylistController& Playlists() { return mBrowser->GetPlaylistController(); }

    void Start() override
    {
        Norvane::RemoveStaleTemporaryFiles(Norvane::Resources::GetInstance()->GetUserFolder());
        mManager.StartHistory();
        fs::create_directories(Store() / "presets");
        mBrowser = std::make_unique<PresetBrowserController>((Store() / "presets" / "db.db3").string(), &mManager,
                                                             std::vector<std::string>{"Brisquel 2"}, false, false,
                                                             false);
        mBrowser->PopulateAllVariations();
        mBrowser->InsertCharacteristics(std::vector<std::string>{"Bright", "Dark"});
        PresetTests::RunSongRemovalsInline(Playlists(), &mPauses);
        Playlists().Init();
    }

    // The playlists with their songs' names; each listed song's file must load.
    std::vector<std::string> LoadedNames()
    {
        std::vector<std::string> names;
        for (const PlaylistEntry& entry : Playlists().GetEntries())
        {
            names.push_back(entry.mIsHeader ? "#" + entry.mPlaylist.mName : entry.mSong.mName);
            if (entry.mIsHeader)
                continue;
            PresetData preset;
            EXPECT_TRUE(PresetData::ReadPresetFile(entry.mSong.mPath, preset, false, false)) << entry.mSong.mPath;
        }
        return names;
    }

    // The song copies on disk (files below the playlists' folders' copy folders).
    size_t SongFiles()
    {
        size_t count = 0;
        const fs::path playlists = Store() / "Norvane";
        for (const auto& entry : fs::recursive_directory_iterator(playlists))
            if (entry.is_regular_file() && entry.path().string().find("/User/Playlist/") != std::string::npos &&
                entry.path().filename().string().find("plugin.concert.xml") == std::string::npos)
                ++count;
        return count;
    }

    // The rows of song copies (files in the playlists' folders): one for each file, none left
    // without its file.
    size_t SongRows()
    {
        std::string count;
        const std::string prefix = Playlists().GetPlaylistsFolder() + "/";
        Playlists().GetDatabase().QueryText("SELECT COUNT(*) FROM Preset_Id WHERE substr(file_path, 1, length(?)) = ?",
                                            {prefix, prefix}, count);
        return count.empty() ? 0 : std::stoul(count);
    }

    // The song copies are made two hours old, so that the start's sweep of copies no playlist
    // names would take any that a run leaves unnamed.
    void RestoreSnapshot()
    {
        StoreFixture::RestoreSnapshot();
        const auto old = fs::file_time_type::clock::now() - std::chrono::hours(2);
        for (const auto& entry : fs::recursive_directory_iterator(Store()))
            if (entry.is_directory() && entry.path().string().find("/User/Playlist/") != std::string::npos)
                fs::last_write_time(entry.path(), old);
    }

    // Runs the change in a child killed at its n-th step for n = 1, 2, ... until it completes; each
    // time starts again and compares with the states before and after. Answers the kills made.
    int KillAtEveryStep(const std::function<void(PlaylistController&)>& inChange,
                        const std::vector<std::string>& inBefore, const std::vector<std::string>& inAfter,
                        size_t inSongFilesBefore, size_t inSongFilesAfter)
    {
        TakeSnapshot();
        return playlisttest::KillAtEveryStoreStep(
            [this] { RestoreSnapshot(); },
            [this] {
                mBrowser.release();
                Start();
            },
            [&] { inChange(Playlists()); },
            [&](bool inCompleted) {
                Start();
                const std::vector<std::string> names = LoadedNames();
                if (inCompleted)
                    EXPECT_EQ(names, inAfter);
                else
                    EXPECT_TRUE(names == inBefore || names == inAfter) << ::testing::PrintToString(names);
                EXPECT_EQ(SongFiles(), names == inAfter ? inSongFilesAfter : inSongFilesBefore);
                EXPECT_EQ(SongRows(), SongFiles());
                EXPECT_FALSE(fs::exists(PlaylistController::GetPendingChangePath()));
                // Nothing a killed writer staged stays.
                for (const auto& entry :
                     fs::directory_iterator(fs::path(PlaylistController::GetPendingChangePath()).parent_path()))
                    EXPECT_NE(entry.path().extension(), ".tmp") << entry.path();
                mBrowser.reset();
            });
    }

    HistoryManager mManager;
    int32_t mPauses = 0;
};

} // namespace

TEST_F(PlaylistStoreCrash, RenameIsBeforeOrAfterWhereverItIsKilled)
{
    playlisttest::MakePlaylists(*mBrowser, Store().string(), {{"One", "Two"}, {"Three"}});
    const std::vector<std::string> before{"#A", "One", "Two", "#B", "Three"};
    ASSERT_EQ(LoadedNames(), before);
    const int kills = KillAtEveryStep([](PlaylistController& ioPlaylists) {
        ioPlaylists.CreateOrRenamePlaylist("Live", 0, true, false);
    }, before, {"#Live", "One", "Two", "#B", "Three"}, 3, 3);
    EXPECT_GE(kills, 4);
}

TEST_F(PlaylistStoreCrash, DeletionIsBeforeOrAfterWhereverItIsKilled)
{
    playlisttest::MakePlaylists(*mBrowser, Store().string(), {{"One", "Two"}, {"Three"}});
    const std::vector<std::string> before{"#A", "One", "Two", "#B", "Three"};
    ASSERT_EQ(LoadedNames(), before);
    const int kills = KillAtEveryStep([](PlaylistController& ioPlaylists) {
        ioPlaylists.DeletePlaylist(0, true);
    }, before, {"#B", "Three"}, 3, 1);
    EXPECT_GE(kills, 4);
}

// An archive's playlist imported beside one of the same name (it becomes B_0).
TEST_F(PlaylistStoreCrash, ArchiveImportIsBeforeOrAfterWhereverItIsKilled)
{
    playlisttest::MakePlaylists(*mBrowser, Store().string(), {{"One", "Two"}, {"Three"}});
    const std::string archive = (fs::path(mFolder.Path()) / "B.tbplaylist").string();
    Playlists().ExportPlaylists(archive, {"B"});
    ASSERT_TRUE(fs::exists(archive));
    const std::vector<std::string> before{"#A", "One", "Two", "#B", "Three"};
    ASSERT_EQ(LoadedNames(), before);
    const int kills = KillAtEveryStep([&](PlaylistController& ioPlaylists) {
        ioPlaylists.ImportPlaylistArchive(archive);
    }, before, {"#A", "One", "Two", "#B", "Three", "#B_0", "Three"}, 3, 4);
    EXPECT_GE(kills, 5);
}

// Every change of songs, killed at each of its steps: adding (at the end, at a place, a preset
// saved as a song), removing, the undo of a removal, moving within a playlist and to another,
// renaming.
TEST_F(PlaylistStoreCrash, SongChangesAreBeforeOrAfterWhereverTheyAreKilled)
{
    playlisttest::MakePlaylists(*mBrowser, Store().string(), {{"One", "Two"}, {"Three"}});
    const std::string four = playlisttest::AddLibraryPreset(*mBrowser, Store().string(), "Bank", "Four");
    const std::vector<std::string> before{"#A", "One", "Two", "#B", "Three"};
    ASSERT_EQ(LoadedNames(), before);
    mBrowser.reset();
    const fs::path initial = fs::path(mFolder.Path()) / "initial";
    fs::copy(Store(), initial, fs::copy_options::recursive | fs::copy_options::copy_symlinks);

    struct Case
    {
        const char* mLabel;
        std::function<void(PlaylistController&)> mChange;
        std::vector<std::string> mAfter;
        size_t mSongFilesAfter;
        // The state the killed step starts from when it is not the initial one.
        std::vector<std::string> mBefore = {};
        size_t mSongFilesBefore = 3;
    };
    auto songPath = [](PlaylistController& ioPlaylists, size_t inEntry) {
        return ioPlaylists.GetEntries().at(inEntry).mSong.mPath;
    };
    const std::vector<Case> cases{
        {"append", [&](PlaylistController& p) { p.AppendPresets({four}, 0, true); },
         {"#A", "One", "Two", "Four", "#B", "Three"}, 4},
        {"insert", [&](PlaylistController& p) { p.InsertPresets({four}, 1, true); },
         {"#A", "Four", "One", "Two", "#B", "Three"}, 4},
        {"save as song",
         [&](PlaylistController& p) {
             PresetData preset;
             ASSERT_TRUE(PresetData::ReadPresetFile(four, preset, false, false));
             p.SavePresetAsNewSong(preset, 1);
         },
         {"#A", "One", "Two", "#B", "Three", "Four"}, 4},
        {"remove", [&](PlaylistController& p) { p.RemoveSong(songPath(p, 2), 0, true); }, {"#A", "One", "#B", "Three"},
         2},
        {"remove undoable", [&](PlaylistController& p) { p.RemoveSongUndoable(songPath(p, 1)); },
         {"#A", "Two", "#B", "Three"}, 2},
        // The removal runs whole; the kills fall in the undo that puts the song back.
        {"undo of a removal",
         [&](PlaylistController& p) {
             const auto hook = std::exchange(PlaylistController::sStoreStepHook, nullptr);
             ASSERT_TRUE(p.RemoveSongUndoable(songPath(p, 1)));
             ASSERT_EQ(mManager.mHistory->GetNbTransactions(), 1);
             PlaylistController::sStoreStepHook = hook;
             mManager.mHistory->Undo();
         },
         before, 3, {"#A", "Two", "#B", "Three"}, 2},
        {"move within", [](PlaylistController& p) { p.MoveEntry(1, 3); }, {"#A", "Two", "One", "#B", "Three"}, 3},
        {"move to another", [](PlaylistController& p) { p.MoveEntry(1, 5); }, {"#A", "Two", "#B", "Three", "One"}, 3},
        {"rename", [](PlaylistController& p) { EXPECT_TRUE(p.RenameSong(0, 1, "Finale")); },
         {"#A", "One", "Finale", "#B", "Three"}, 3},
    };
    for (const Case& change : cases)
    {
        SCOPED_TRACE(change.mLabel);
        fs::remove_all(Store());
        fs::copy(initial, Store(), fs::copy_options::recursive | fs::copy_options::copy_symlinks);
        const bool fromInitial = change.mBefore.empty();
        const int kills = KillAtEveryStep(change.mChange, fromInitial ? before : change.mBefore, change.mAfter,
                                          fromInitial ? 3 : change.mSongFilesBefore, change.mSongFilesAfter);
        EXPECT_GE(kills, 3);
    }
}

// A preset save in the shared presets folder killed after each of its steps (the temporary made,
// written, flushed): the next start removes the temporaries of the killed writers and keeps the
// preset as it was; the temporary of a writer that still runs stays.
TEST_F(PlaylistStoreCrash, KilledPresetSavesLeaveNoTemporaryAfterTheNextStart)
{
    const std::string bank = (Store() / "Norvane" / "Presets" / "Brisquel 2" / "User" / "Bank").string();
    fs::create_directories(bank);
    const std::string target = bank + "/Soft Hammer";
    std::string error;
    ASSERT_TRUE(ReplaceFileContent(target, "before", error)) << error;
    auto temporaries = [&] {
        std::vector<std::string> names;
        for (const auto& entry : fs::directory_iterator(bank))
            if (entry.path().filename() != "Soft Hammer")
                names.push_back(entry.path().filename().string());
        return names;
    };

    for (int step = 1; step <= 3; ++step)
    {
        SCOPED_TRACE("killed after step " + std::to_string(step));
        const pid_t child = ::fork();
        if (child == 0)
        {
            ReplacingFileWriter writer(target);
            if (writer.Open() && (step < 2 || writer.Write("after")) && (step < 3 || writer.Finish()))
                ::raise(SIGKILL);
            ::_exit(1);
        }
        int status = 0;
        ASSERT_EQ(::waitpid(child, &status, 0), child);
        ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << status;
    }
    ASSERT_EQ(temporaries().size(), 3u);

    // Another instance in the middle of its save: its temporary is its own.
    int ready[2];
    ASSERT_EQ(::pipe(ready), 0);
    const pid_t writing = ::fork();
    if (writing == 0)
    {
        ReplacingFileWriter writer(bank + "/Bright");
        const char done = writer.Open() ? 'y' : 'n';
        (void)!::write(ready[1], &done, 1);
        ::pause();
        ::_exit(0);
    }
    char answer = 0;
    ASSERT_EQ(::read(ready[0], &answer, 1), 1);
    ASSERT_EQ(answer, 'y');
    const std::vector<std::string> live = [&] {
        std::vector<std::string> names = temporaries();
        names.erase(std::remove_if(names.begin(), names.end(),
                                   [](const std::string& name) { return name.rfind(".Bright.", 0) != 0; }),
                    names.end());
        return names;
    }();
    ASSERT_EQ(live.size(), 1u);

    mBrowser.reset();
    Norvane::Resources::GetInstance()->RemoveStaleTemporaries();
    EXPECT_EQ(temporaries(), live);
    EXPECT_EQ(PresetTests::ReadBytes(target), "before");

    ::kill(writing, SIGKILL);
    ::waitpid(writing, nullptr, 0);
    ::close(ready[0]);
    ::close(ready[1]);
}
