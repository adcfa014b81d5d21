// Two instances (two processes) on one user folder changing the playlists at once: a change in
// several steps (a rename's folder, rows and file) never lets the other instance's change fall
// between its steps, and a start never takes another instance's live change for one a kill cut
// short. The other instance is this test program run again in a child process.
#include "BrowserTestSupport.h"
#include "ChildTestRun.h"
#include "PlaylistTestSupport.h"
#include "PresetTestSupport.h"

#include "Preset/PresetData.h"
#include "PresetBrowser/PlaylistController.h"
#include "PresetBrowser/PresetBrowserController.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <thread>
#include <sys/wait.h>
#include <unistd.h>

using namespace Norvane::JuceNorvaneLib;
namespace fs = std::filesystem;

namespace {

// In the child: "<role>|<store folder>".
const char* const kRoleVariable = "BRISQUEL_PLAYLIST_OTHER_INSTANCE";

class PlaylistTwoInstances : public ::testing::Test
{
protected:
    void SetUp() override
    {
        uitest::EnsureJuceGui();
        if (const char* role = std::getenv(kRoleVariable))
        {
            const std::string value = role;
            mRole = value.substr(0, value.find('|'));
            mStore = value.substr(value.find('|') + 1);
        }
        else
            mStore = (fs::path(mFolder.Path()) / "store").string();
        mProgramData.emplace("NORVANE_PROGRAM_DATA", mStore);
        fs::create_directories(mStore);
        Norvane::Resources::GetInstance()->ResetForModulePath(mStore + "/module/Brisquel 2.so");
        PlaylistController::InitPlaylistFilePath();
        // The instances wait for each other as long as a loaded machine may need.
        mLockWait = PlaylistController::sStoreLockMilliseconds;
        PlaylistController::sStoreLockMilliseconds = 120000;
        Start();
    }
    void TearDown() override
    {
        PlaylistController::sStoreStepHook = nullptr;
        PlaylistController::sStoreLockMilliseconds = mLockWait;
        mBrowser.reset();
        mProgramData.reset();
        Norvane::Resources::GetInstance()->ResetForModulePath("");
    }

    PlaylistController& Playlists() { return mBrowser->GetPlaylistController(); }
    std::string Ready() const { return mStore + "/ready"; }
    std::string Done() const { return mStore + "/done"; }

    // An instance starts on the user folder as the product's does.
    void Start()
    {
        mBrowser = PresetTests::MakeFolderBrowser(mStore);
        mBrowser->InsertCharacteristics(std::vector<std::string>{"Bright", "Dark"});
        PresetTests::RunSongRemovalsInline(Playlists(), &mPauses);
        Playlists().Init();
    }

    // The child plays the other instance; answers whether it ended well.
    bool WaitForChild(pid_t inChild)
    {
        int status = 0;
        EXPECT_EQ(::waitpid(inChild, &status, 0), inChild);
        return WIFEXITED(status) && WEXITSTATUS(status) == 0;
    }

    // The entries after a new start, every listed song's file loading.
    std::vector<std::string> NamesAfterRestart()
    {
        mBrowser.reset();
        Start();
        for (const PlaylistEntry& entry : Playlists().GetEntries())
        {
            PresetData preset;
            if (!entry.mIsHeader)
                EXPECT_TRUE(PresetData::ReadPresetFile(entry.mSong.mPath, preset, false, false)) << entry.mSong.mPath;
        }
        EXPECT_FALSE(fs::exists(PlaylistController::GetPendingChangePath()));
        return playlisttest::EntryNames(Playlists());
    }

    PresetTests::TemporaryFolder mFolder;
    std::string mRole;
    std::string mStore;
    std::optional<ScopedEnv> mProgramData;
    std::unique_ptr<PresetBrowserController> mBrowser;
    int32_t mPauses = 0;
    int mLockWait = 0;
};

} // namespace

// One instance renames a playlist over and over, each rename held a moment between moving the
// folder and changing the rows, while the other adds songs to it: every song added is listed after
// a new start and loads.
TEST_F(PlaylistTwoInstances, SongsAddedWhileTheOtherInstanceRenamesThePlaylistAreKept)
{
    if (mRole == "rename")
    {
        PlaylistController::sStoreStepHook = [](const char* inStep) {
            if (std::string(inStep) == "folder moved")
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
        };
        testsupport::SignalReady(Ready());
        // A pause between the renames, as between a user's: the other instance gets the store too.
        for (int round = 0; round < 2000 && !fs::exists(Done()); ++round)
        {
            Playlists().CreateOrRenamePlaylist(round % 2 == 0 ? "Z" : "A", 0, true, false);
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        ::_exit(testsupport::WaitUntilReady(Done()) ? 0 : 1);
    }
    playlisttest::MakePlaylists(*mBrowser, mStore, {{"One"}});
    constexpr int kSongs = 40;
    std::vector<std::string> songs;
    for (int song = 0; song < kSongs; ++song)
        songs.push_back(playlisttest::AddLibraryPreset(*mBrowser, mStore, "Bank", "Song" + std::to_string(song)));

    const pid_t child = testsupport::RunCurrentTestInChild(kRoleVariable, "rename|" + mStore);
    ASSERT_GT(child, 0);
    EXPECT_TRUE(testsupport::WaitUntilReady(Ready()));
    for (const std::string& song : songs)
        Playlists().AppendPresets({song}, 0, true);
    testsupport::SignalReady(Done());
    EXPECT_TRUE(WaitForChild(child));

    const std::vector<std::string> names = NamesAfterRestart();
    ASSERT_EQ(names.size(), static_cast<size_t>(kSongs + 2)) << ::testing::PrintToString(names);
    EXPECT_TRUE(names[0] == "#A" || names[0] == "#Z") << names[0];
    EXPECT_EQ(names[1], "One");
    for (int song = 0; song < kSongs; ++song)
        EXPECT_EQ(names[static_cast<size_t>(song + 2)], "Song" + std::to_string(song));
}

// An instance starts while the other's rename is between its steps (its record written, the folder
// moved, the rows not yet changed): the start waits for the rename instead of undoing it, and the
// playlist is renamed with its songs after both.
TEST_F(PlaylistTwoInstances, AStartDuringTheOtherInstancesRenameWaitsForIt)
{
    if (mRole == "hold")
    {
        PlaylistController::sStoreStepHook = [this](const char* inStep) {
            if (std::string(inStep) != "folder moved")
                return;
            testsupport::SignalReady(Ready());
            // Long enough for the other instance's start to reach the record.
            std::this_thread::sleep_for(std::chrono::seconds(1));
        };
        Playlists().CreateOrRenamePlaylist("Live", 0, true, false);
        ::_exit(0);
    }
    playlisttest::MakePlaylists(*mBrowser, mStore, {{"One", "Two"}});
    mBrowser.reset();

    const pid_t child = testsupport::RunCurrentTestInChild(kRoleVariable, "hold|" + mStore);
    ASSERT_GT(child, 0);
    EXPECT_TRUE(testsupport::WaitUntilReady(Ready()));
    Start();
    EXPECT_TRUE(WaitForChild(child));
    EXPECT_EQ(NamesAfterRestart(), (std::vector<std::string>{"#Live", "One", "Two"}));
}

// The other instance adds a song to a playlist after this one read it: a move asked from the list
// as this instance shows it never writes that playlist's slots without the added song.
TEST_F(PlaylistTwoInstances, ASongTheOtherInstanceAddedSurvivesAMoveHere)
{
    if (mRole == "add")
    {
        const std::string three = playlisttest::AddLibraryPreset(*mBrowser, mStore, "Bank", "Three");
        Playlists().AppendPresets({three}, 0, true);
        ::_exit(playlisttest::EntryNames(Playlists()).size() == 4 ? 0 : 1);
    }
    playlisttest::MakePlaylists(*mBrowser, mStore, {{"One", "Two"}});
    const pid_t child = testsupport::RunCurrentTestInChild(kRoleVariable, "add|" + mStore);
    ASSERT_GT(child, 0);
    ASSERT_TRUE(WaitForChild(child));

    // The list is read again first: the places it was given are not the stored ones any more.
    Playlists().MoveEntry(1, 3);
    EXPECT_EQ(playlisttest::EntryNames(Playlists()), (std::vector<std::string>{"#A", "One", "Two", "Three"}));
    EXPECT_EQ(NamesAfterRestart(), (std::vector<std::string>{"#A", "One", "Two", "Three"}));
}

// The other instance puts a song between two this one lists, above its current song, while this
// one inserts a song higher up: the current song stays the one the user chose, not the other
// instance's song that took its place in the list.
TEST_F(PlaylistTwoInstances, TheCurrentSongStaysItsOwnWhenTheOtherInstanceAddedASongAboveIt)
{
    if (mRole == "insert")
    {
        const std::string other = playlisttest::AddLibraryPreset(*mBrowser, mStore, "Bank", "Other");
        Playlists().InsertPresets({other}, 2, true);
        ::_exit(playlisttest::EntryNames(Playlists()) == std::vector<std::string>{"#A", "One", "Other", "Two"} ? 0 : 1);
    }
    playlisttest::MakePlaylists(*mBrowser, mStore, {{"One", "Two"}});
    ASSERT_TRUE(Playlists().SetCurrentIndex(2, false, true));
    const std::string added = playlisttest::AddLibraryPreset(*mBrowser, mStore, "Bank", "New");
    const pid_t child = testsupport::RunCurrentTestInChild(kRoleVariable, "insert|" + mStore);
    ASSERT_GT(child, 0);
    ASSERT_TRUE(WaitForChild(child));

    Playlists().InsertPresets({added}, 1, true);
    const std::vector<std::string> names = playlisttest::EntryNames(Playlists());
    ASSERT_EQ(names, (std::vector<std::string>{"#A", "New", "One", "Other", "Two"}));
    ASSERT_GE(Playlists().GetCurrentIndex(), 0);
    EXPECT_EQ(names[static_cast<size_t>(Playlists().GetCurrentIndex())], "Two");
}
