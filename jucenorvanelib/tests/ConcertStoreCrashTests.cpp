// Concert changes killed at each step in turn: a child process runs the change and is killed
// (SIGKILL) at its n-th step, n = 1, 2, ... until it completes; after each kill the instance starts
// again as the product does (the sweep of dead writers' temporaries, the concert manager's and the
// playlist store's start) and must show the concerts, the current one and the playlists wholly as
// before the change or after it, every listed concert loadable, nothing of the change's staging left.
// Then two processes: what one reports done while the other starts or saves is never lost.
#include "BrowserTestSupport.h"
#include "ChildTestRun.h"
#include "PlaylistTestSupport.h"
#include "PresetTestSupport.h"
#include "StoreCrashTestSupport.h"

#include "FileTools.h"
#include "Preset/PresetData.h"
#include "PresetBrowser/PlaylistController.h"
#include "PresetBrowser/PresetBrowserController.h"
#include "Project/ProjectManager.h"
#include "ZipFile.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <optional>
#include <sstream>
#include <sys/wait.h>
#include <unistd.h>
#include <utility>

using namespace Norvane::JuceNorvaneLib;
namespace fs = std::filesystem;

namespace {

// The two-process test's worker finds its part here.
constexpr const char* kWorkerEnv = "NORVANE_CONCERT_WORKER";

// Whether the archive loads whole: a zip whose playlist file reads and whose every listed song is
// in it. The playlist file is read through the playlist controller's own parser.
bool LoadsWhole(PlaylistController& ioPlaylists, const fs::path& inArchive, const fs::path& inScratch)
{
    std::istringstream stream(PresetTests::ReadBytes(inArchive));
    Norvane::zip::ZipFile zip;
    try
    {
        zip.Read(stream);
    }
    catch (const std::exception&)
    {
        return false;
    }
    // The top folder keeps the name the concert was saved under (an imported one's may differ).
    const std::map<std::string, std::string>& data = zip.GetData();
    const std::string needed = "/Playlist/plugin.concert.xml";
    const auto file = std::find_if(data.begin(), data.end(), [&](const auto& inEntry) {
        return inEntry.first.size() > needed.size() &&
               inEntry.first.compare(inEntry.first.size() - needed.size(), std::string::npos, needed) == 0;
    });
    if (file == data.end())
        return false;
    const std::string top = file->first.substr(0, file->first.size() - std::string("plugin.concert.xml").size());
    fs::create_directories(inScratch);
    const fs::path copy = inScratch / "plugin.concert.xml";
    std::ofstream(copy, std::ios::binary) << file->second;
    std::vector<SPlaylistInfo> playlists;
    if (!ioPlaylists.ParseFromFile(playlists, copy.string()))
        return false;
    for (const SPlaylistInfo& playlist : playlists)
        for (const SPresetInfo& song : playlist.mPresets)
            if (data.count(top + playlist.mName + "/" + song.mPath) == 0)
                return false;
    return true;
}

// What a start shows: the concerts in list order, the current one, the playlists with their songs.
struct Shown
{
    std::vector<std::string> mConcerts;
    std::string mCurrent;
    std::vector<std::string> mPlaylists;
    bool operator==(const Shown& inOther) const
    {
        return mConcerts == inOther.mConcerts && mCurrent == inOther.mCurrent && mPlaylists == inOther.mPlaylists;
    }
};

std::ostream& operator<<(std::ostream& ioStream, const Shown& inShown)
{
    return ioStream << ::testing::PrintToString(inShown.mConcerts) << " current \"" << inShown.mCurrent << "\" "
                    << ::testing::PrintToString(inShown.mPlaylists);
}

class ConcertStoreCrash : public storecrash::StoreFixture
{
protected:
    fs::path Scratch() const { return fs::path(mFolder.Path()) / "scratch"; }
    PlaylistController& Playlists() { return mBrowser->GetPlaylistController(); }
    ProjectManager& Concerts() { return *mBrowser->GetProjectManager(); }

    void Start() override
    {
        Norvane::RemoveStaleTemporaryFiles(Norvane::Resources::GetInstance()->GetUserFolder());
        mBrowser = PresetTests::MakeFolderBrowser(Store().string());
        mBrowser->InitPlaylistAndProjects();
    }

    void MakePlaylist(const std::string& inName, const std::vector<std::string>& inSongs)
    {
        playlisttest::MakePlaylistOfCopies(Playlists(), inName, inSongs);
    }

    Shown Show()
    {
        Shown shown{Concerts().GetProjectNames(), Concerts().GetCurrentProjectName(), {}};
        for (const PlaylistEntry& entry : Playlists().GetEntries())
        {
            shown.mPlaylists.push_back(entry.mIsHeader ? "#" + entry.mPlaylist.mName : entry.mSong.mName);
            PresetData preset;
            if (!entry.mIsHeader)
                EXPECT_TRUE(PresetData::ReadPresetFile(entry.mSong.mPath, preset, false, false)) << entry.mSong.mPath;
        }
        for (const std::string& concert : shown.mConcerts)
            EXPECT_TRUE(LoadsWhole(Playlists(), Concerts().GetProjectFilePath(concert), Scratch())) << concert;
        return shown;
    }

    // What a change leaves only while it runs: staging folders, temporaries, replaced copies, records.
    std::vector<std::string> Leftovers()
    {
        std::vector<std::string> left;
        for (const auto& entry : fs::recursive_directory_iterator(Store() / "Norvane"))
        {
            const std::string name = entry.path().filename().string();
            const bool temporary = name.size() > 4 && name.compare(name.size() - 4, 4, ".tmp") == 0;
            if (temporary || name == "tmp_loadproject" || name.find(".restore") != std::string::npos ||
                name.find(".replaced") != std::string::npos || name.find(".change.xml") != std::string::npos)
                left.push_back(entry.path().string());
        }
        return left;
    }

    // Runs the change in a child killed at its n-th step for n = 1, 2, ... until it completes; each
    // time starts again and compares with the states before and after; inCheck looks at more.
    // Answers the kills made.
    int KillAtEveryStep(const std::function<void(ProjectManager&)>& inChange, const Shown& inBefore,
                        const Shown& inAfter, const std::function<void()>& inCheck = {})
    {
        TakeSnapshot();
        return playlisttest::KillAtEveryStoreStep(
            [this] { RestoreSnapshot(); },
            [this] {
                mBrowser.release();
                Start();
            },
            [&] { inChange(Concerts()); },
            [&](bool inCompleted) {
                Start();
                const Shown shown = Show();
                if (inCompleted)
                    EXPECT_EQ(shown, inAfter);
                else
                    EXPECT_TRUE(shown == inBefore || shown == inAfter) << shown;
                EXPECT_EQ(Leftovers(), std::vector<std::string>{});
                if (inCheck)
                    inCheck();
                mBrowser.reset();
            });
    }

};

} // namespace

// Two concerts, Spring (one playlist) and Summer (two), Spring current; each change is killed at
// every one of its steps.
TEST_F(ConcertStoreCrash, EveryConcertChangeIsBeforeOrAfterWhereverItIsKilled)
{
    MakePlaylist("Gig", {"Intro", "Ballad"});
    ASSERT_TRUE(Concerts().SaveProject("Spring"));
    MakePlaylist("Encore", {"Finale"});
    ASSERT_TRUE(Concerts().SaveProject("Summer"));
    ASSERT_TRUE(Concerts().LoadProject("Spring", false, true));
    const std::vector<std::string> spring{"#Gig", "Intro", "Ballad"};
    const std::vector<std::string> summer{"#Gig", "Intro", "Ballad", "#Encore", "Finale"};
    const Shown before{{"Spring", "Summer"}, "Spring", spring};
    ASSERT_EQ(Show(), before);
    const fs::path out = fs::path(mFolder.Path()) / "out";
    fs::create_directories(out);
    const fs::path shared = out / "Spring.tbconcert";
    fs::copy_file(Concerts().GetProjectFilePath("Spring"), shared);
    const std::string summerArchive = PresetTests::ReadBytes(Concerts().GetProjectFilePath("Summer"));

    // The factory demo: a concert archive of its own name in the reserved folder.
    fs::create_directories(fs::path(Concerts().GetFactoryDemoPath()).parent_path());
    fs::copy_file(Concerts().GetProjectFilePath("Summer"), Concerts().GetFactoryDemoPath());
    const Shown demo{{"Spring", "Summer", "Demo Concert"}, "Demo Concert", summer};

    struct Case
    {
        const char* mName;
        std::function<void(ProjectManager&)> mChange;
        Shown mAfter;
        int mSteps;
        // The state the killed steps start from when it is not the one above.
        std::optional<Shown> mBefore = std::nullopt;
    };
    // Runs what brings the start state of a change with no step counted.
    const auto unhooked = [](const std::function<void()>& inSetUp) {
        const auto hook = std::exchange(PlaylistController::sStoreStepHook, nullptr);
        inSetUp();
        PlaylistController::sStoreStepHook = hook;
    };
    const Case cases[] = {
        {"save as", [](ProjectManager& ioConcerts) { ioConcerts.SaveProject("Autumn"); },
         {{"Spring", "Summer", "Autumn"}, "Autumn", spring}, 3},
        {"load", [](ProjectManager& ioConcerts) { ioConcerts.LoadProject("Summer", false, true); },
         {{"Spring", "Summer"}, "Summer", summer}, 6},
        {"rename", [](ProjectManager& ioConcerts) { ioConcerts.RenameProject("Spring", "Winter"); },
         {{"Summer", "Winter"}, "Winter", spring}, 6},
        {"import", [&](ProjectManager& ioConcerts) { ioConcerts.ImportProject(shared.string()); },
         {{"Spring", "Summer", "Spring (1)"}, "Spring", spring}, 3},
        {"delete", [](ProjectManager& ioConcerts) { ioConcerts.DeleteProject("Summer"); },
         {{"Spring"}, "Spring", spring}, 3},
        {"delete the current one", [](ProjectManager& ioConcerts) { ioConcerts.DeleteProject("Spring"); },
         {{"Summer"}, "", spring}, 3},
        {"demo load", [](ProjectManager& ioConcerts) { ioConcerts.LoadDemoProject(); }, demo, 6},
        {"demo restore",
         [&](ProjectManager& ioConcerts) {
             unhooked([&] { ASSERT_TRUE(ioConcerts.LoadDemoProject()); });
             ioConcerts.RestoreUserDemoProject();
         },
         before, 6, demo},
    };
    const fs::path base = fs::path(mFolder.Path()) / "base";
    mBrowser.reset();
    fs::copy(Store(), base, fs::copy_options::recursive | fs::copy_options::copy_symlinks);
    auto startFromBase = [&] {
        mBrowser.reset();
        fs::remove_all(Store());
        fs::copy(base, Store(), fs::copy_options::recursive | fs::copy_options::copy_symlinks);
        Start();
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.mName);
        startFromBase();
        EXPECT_GE(KillAtEveryStep(c.mChange, c.mBefore.value_or(before), c.mAfter), c.mSteps);
    }
    startFromBase();

    // An export never touches the saved archive; its destination is whole or not there.
    const fs::path exported = out / "Summer copy.tbconcert";
    KillAtEveryStep([&](ProjectManager& ioConcerts) { ioConcerts.ExportProject("Summer", exported.string()); },
                    before, before, [&] {
                        EXPECT_EQ(PresetTests::ReadBytes(Concerts().GetProjectFilePath("Summer")), summerArchive);
                        EXPECT_TRUE(!fs::exists(exported) || PresetTests::ReadBytes(exported) == summerArchive);
                        for (const fs::directory_entry& entry : fs::directory_iterator(out))
                            EXPECT_EQ(entry.path().extension(), ".tbconcert") << entry.path();
                    });
}

// The bundle's demo installed by a first start, killed at each of its steps: the user folder shows
// no concert or the demo, whole, and the next start installs what is left, the demo listed once.
TEST_F(ConcertStoreCrash, TheDemoInstallOfAFirstStartIsWholeWhereverItIsKilled)
{
    // A saved concert stands for the bundle's demo; the user folder then has no concert left.
    MakePlaylist("Gig", {"Intro", "Ballad"});
    ASSERT_TRUE(Concerts().SaveProject("Spring"));
    const fs::path bundled = fs::path(mFolder.Path()) / "bundle" / "Demo Concert.tbconcert";
    fs::create_directories(bundled.parent_path());
    fs::copy_file(Concerts().GetProjectFilePath("Spring"), bundled);
    const std::string bytes = PresetTests::ReadBytes(bundled);
    ASSERT_TRUE(Concerts().DeleteProject("Spring"));
    const fs::path listFile = fs::path(Concerts().GetProjectsFolder()) / "project_info.xml";
    mBrowser.reset();
    fs::remove(listFile);
    Start();
    const Shown before = Show();
    ASSERT_TRUE(before.mConcerts.empty()) << before;
    Shown after = before;
    after.mConcerts = {"Demo Concert"};
    const int kills = KillAtEveryStep(
        [&](ProjectManager& ioConcerts) { ioConcerts.InstallFactoryDemo(bundled.string()); }, before, after, [&] {
            Concerts().InstallFactoryDemo(bundled.string());
            EXPECT_EQ(Concerts().GetProjectNames(), std::vector<std::string>{"Demo Concert"});
            EXPECT_EQ(PresetTests::ReadBytes(Concerts().GetFactoryDemoPath()), bytes);
            EXPECT_EQ(PresetTests::ReadBytes(Concerts().GetProjectFilePath("Demo Concert")), bytes);
            // Never listed twice (a start may have written the list file before the demo's entry).
            const std::vector<ProjectInfoEntry> entries = Concerts().ReadProjectInfo();
            EXPECT_LE(std::count_if(entries.begin(), entries.end(),
                                    [](const ProjectInfoEntry& inEntry) { return inEntry.name == "Demo Concert"; }),
                      1);
        });
    EXPECT_GE(kills, 3);
}

// One side of the two-process test below (skipped when run on its own): starts on the shared user
// folder and does its part over and over, checking each success at once; writes how many it had.
// Parts: "save N", "load A B" (in turn), "rename A B" (back and forth), "import FILE", "demo FILE"
// (the factory demo loaded and the user's own put back), "start".
TEST(ConcertWorker, EverySuccessHolds)
{
    const char* job = std::getenv(kWorkerEnv);
    if (!job)
        GTEST_SKIP() << "started by ConcertStoreCrash.TwoProcessesLoseNothingEitherReportsDone";
    std::istringstream words(job);
    std::string folder, report, part, first, second;
    std::getline(words, folder, '|');
    std::getline(words, report, '|');
    std::getline(words, part, '|');
    std::getline(words, first, '|');
    std::getline(words, second, '|');
    uitest::EnsureJuceGui();
    Norvane::Resources::GetInstance()->ResetForModulePath(folder + "/module/Brisquel 2.so");
    PlaylistController::InitPlaylistFilePath();
    const fs::path scratch = fs::path(report).parent_path() / ("scratch." + std::to_string(::getpid()));
    auto browser = PresetTests::MakeFolderBrowser(folder);
    browser->InitPlaylistAndProjects();
    int done = 0;
    for (int round = 0; round < 15; ++round)
    {
        SCOPED_TRACE(part + " round " + std::to_string(round));
        ProjectManager& concerts = *browser->GetProjectManager();
        PlaylistController& playlists = browser->GetPlaylistController();
        if (part == "save" && concerts.SaveProject(first))
        {
            ++done;
            EXPECT_TRUE(LoadsWhole(playlists, concerts.GetProjectFilePath(first), scratch));
        }
        else if (part == "load" && concerts.LoadProject(round % 2 ? second : first, true, true))
        {
            ++done;
            for (const PlaylistEntry& entry : playlists.GetEntries())
                EXPECT_TRUE(entry.mIsHeader || fs::exists(entry.mSong.mPath)) << entry.mSong.mPath;
        }
        else if (part == "rename")
        {
            const std::string from = round % 2 ? second : first;
            const std::string to = round % 2 ? first : second;
            if (round == 0)
                concerts.LoadProject(from, true, true);
            if (concerts.RenameProject(from, to))
            {
                ++done;
                EXPECT_TRUE(LoadsWhole(playlists, concerts.GetProjectFilePath(to), scratch));
                EXPECT_FALSE(fs::exists(concerts.GetProjectFilePath(from)));
            }
        }
        else if (part == "import" && concerts.ImportProject(first))
            ++done;
        else if (part == "demo" && concerts.LoadDemoProject())
        {
            // The factory demo swapped in and out: the user's own demo (a copy of it in FILE) comes
            // back whole each time.
            concerts.RestoreUserDemoProject();
            ++done;
            EXPECT_TRUE(PresetTests::ReadBytes(concerts.GetProjectFilePath("Demo Concert")) ==
                        PresetTests::ReadBytes(first))
                << "the user's own demo is lost";
            EXPECT_FALSE(fs::exists(concerts.GetSetAsideDemoPath()));
        }
        else if (part == "start")
        {
            browser.reset();
            browser = PresetTests::MakeFolderBrowser(folder);
            browser->InitPlaylistAndProjects();
            ++done;
            for (const PlaylistEntry& entry : browser->GetPlaylistController().GetEntries())
                EXPECT_TRUE(entry.mIsHeader || fs::exists(entry.mSong.mPath)) << entry.mSong.mPath;
        }
    }
    std::ofstream(report) << done;
    browser.reset();
    Norvane::Resources::GetInstance()->ResetForModulePath("");
}

// Two instances on one user folder, each doing one of the pairs that meet in the same files (the
// playlists folder, the concerts folder, the list file): nothing either reports done is lost or
// fails to load afterwards, and nothing either staged stays.
TEST_F(ConcertStoreCrash, TwoProcessesLoseNothingEitherReportsDone)
{
    MakePlaylist("Gig", {"Intro", "Ballad"});
    ASSERT_TRUE(Concerts().SaveProject("Spring"));
    MakePlaylist("Encore", {"Finale"});
    ASSERT_TRUE(Concerts().SaveProject("Summer"));
    ASSERT_TRUE(Concerts().SaveProject("Autumn"));
    const fs::path shared = fs::path(mFolder.Path()) / "Shared.tbconcert";
    fs::copy_file(Concerts().GetProjectFilePath("Spring"), shared);
    // The user's own "Demo Concert" (a copy kept aside to compare) and a factory demo.
    ASSERT_TRUE(Concerts().SaveProject("Demo Concert"));
    const fs::path ownDemo = fs::path(mFolder.Path()) / "own demo.tbconcert";
    fs::copy_file(Concerts().GetProjectFilePath("Demo Concert"), ownDemo);
    fs::create_directories(fs::path(Concerts().GetFactoryDemoPath()).parent_path());
    fs::copy_file(Concerts().GetProjectFilePath("Summer"), Concerts().GetFactoryDemoPath());
    mBrowser.reset();

    struct Pair
    {
        std::string mFirst;
        std::string mSecond;
    };
    const std::string file = shared.string();
    const Pair pairs[] = {
        {"rename|Autumn|Fall", "save|Summer"},
        {"load|Spring|Summer", "save|Autumn"},
        {"load|Spring|Summer", "start"},
        {"import|" + file, "import|" + file},
        {"import|" + file, "start"},
        {"demo|" + ownDemo.string(), "start"},
    };
    int run = 0;
    for (const Pair& pair : pairs)
    {
        SCOPED_TRACE(pair.mFirst + " with " + pair.mSecond);
        Start();
        size_t sharedBefore = 0;
        for (const std::string& name : Concerts().GetProjectNames())
            sharedBefore += name.rfind("Shared", 0) == 0;
        mBrowser.reset();
        std::vector<std::pair<pid_t, std::string>> workers;
        for (const std::string& part : {pair.mFirst, pair.mSecond})
        {
            const std::string report = (fs::path(mFolder.Path()) / ("report" + std::to_string(run++))).string();
            workers.emplace_back(testsupport::RunTestsInChild("ConcertWorker.*", kWorkerEnv,
                                                              Store().string() + "|" + report + "|" + part),
                                 report);
        }
        int imported = 0;
        for (const auto& [pid, report] : workers)
        {
            int status = 0;
            ASSERT_EQ(::waitpid(pid, &status, 0), pid);
            EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "worker status " << status;
            const int done = std::atoi(PresetTests::ReadBytes(report).c_str());
            EXPECT_GT(done, 0) << report;
            if (&report == &workers.front().second ? pair.mFirst.rfind("import", 0) == 0
                                                   : pair.mSecond.rfind("import", 0) == 0)
                imported += done;
        }
        Start();
        size_t sharedAfter = 0;
        for (const std::string& name : Concerts().GetProjectNames())
        {
            sharedAfter += name.rfind("Shared", 0) == 0;
            EXPECT_TRUE(LoadsWhole(Playlists(), Concerts().GetProjectFilePath(name), Scratch())) << name;
        }
        // Every import reported done is a concert of its own.
        EXPECT_EQ(sharedAfter, sharedBefore + static_cast<size_t>(imported));
        EXPECT_EQ(Leftovers(), std::vector<std::string>{});
        mBrowser.reset();
    }
}
