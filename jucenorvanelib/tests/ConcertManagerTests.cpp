// Concerts over a real preset database and user folder: saving and loading the playlists, failed
// and hostile archives, the list file, import, export, delete, rename and the demo concert.
#include "BrowserTestSupport.h"
#include "ChildTestRun.h"
#include "PlaylistTestSupport.h"
#include "PresetTestSupport.h"

#include "Preset/PresetData.h"
#include "PresetBrowser/PlaylistController.h"
#include "PresetBrowser/PresetBrowserController.h"
#include "Project/ProjectManager.h"
#include "ZipFile.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <filesystem>
#include <functional>
#include <fstream>
#include <random>
#include <sstream>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>

using namespace Norvane::JuceNorvaneLib;
namespace fs = std::filesystem;

namespace {

// A path that cannot be opened gives an empty string and no error. An equality check against bytes
// known to be non-empty therefore also proves that the file exists.
std::string ReadBytes(const fs::path& inPath)
{
    std::ifstream stream(inPath, std::ios::binary);
    std::ostringstream bytes;
    bytes << stream.rdbuf();
    return bytes.str();
}

// Creates missing parent folders and replaces earlier contents. The stream is a temporary, so it
// is flushed and closed at the end of its statement, and the bytes can be read back on the next
// line.
void WriteBytes(const fs::path& inPath, const std::string& inBytes)
{
    fs::create_directories(inPath.parent_path());
    std::ofstream(inPath, std::ios::binary) << inBytes;
}

// Entry names go to the zip exactly as given, which lets a test write names that climb out of the
// folder. A name ending in a slash with empty content stands for a folder. The function must
// return void because ASSERT_TRUE leaves it with a plain return; the calling test goes on after
// such a failure.
void WriteZip(const fs::path& inArchive, const std::vector<std::pair<std::string, std::string>>& inEntries)
{
    Norvane::zip::ZipFile zip;
    for (const auto& [name, content] : inEntries)
    {
        std::istringstream stream(content);
        ASSERT_TRUE(zip.AddFile(name, stream)) << name;
    }
    fs::create_directories(inArchive.parent_path());
    std::ofstream out(inArchive, std::ios::binary);
    zip.Write(out);
}

// While it lives, this process writes no file past inBytes: a write beyond fails as on a full disk.
class FullDiskAt
{
public:
    // Going past RLIMIT_FSIZE raises SIGXFSZ, which by default ends the process. With the signal
    // ignored, the write fails with an error the code under test can handle. The handler that was
    // in place is kept for the destructor.
    explicit FullDiskAt(rlim_t inBytes) : mPrevious(std::signal(SIGXFSZ, SIG_IGN))
    {
        getrlimit(RLIMIT_FSIZE, &mOld);
        struct rlimit limited = mOld;
        // Only the soft limit is lowered. The hard limit keeps its old value, so a process without
        // privileges may raise the soft one again in the destructor.
        limited.rlim_cur = inBytes;
        setrlimit(RLIMIT_FSIZE, &limited);
    }
    // The limit is lifted before the old signal handler returns. The other way round, a write
    // between the two calls could end the process.
    ~FullDiskAt()
    {
        setrlimit(RLIMIT_FSIZE, &mOld);
        std::signal(SIGXFSZ, mPrevious);
    }
    // A copy would put the old limit and handler back at the end of its own life, while the
    // original still counts on them being changed.
    FullDiskAt(const FullDiskAt&) = delete;
    FullDiskAt& operator=(const FullDiskAt&) = delete;

private:
    struct rlimit mOld{};
    void (*mPrevious)(int);
};

// How many entries of the concert list file name the concert.
size_t ListedTimes(ProjectManager& ioConcerts, const std::string& inName)
{
    const std::vector<ProjectInfoEntry> entries = ioConcerts.ReadProjectInfo();
    return static_cast<size_t>(
        std::count_if(entries.begin(), entries.end(), [&](const ProjectInfoEntry& e) { return e.name == inName; }));
}

// A demo archive larger than a few pages, of bytes that do not compress.
std::string WriteLargeDemo(const fs::path& inBundled)
{
    // The fixed seed gives the same noise on each run. Its 64 KiB do not shrink in the archive, so
    // copying it under a 16 KiB limit has to stop partway.
    std::mt19937 random(11);
    std::string noise(64 * 1024, '\0');
    for (char& byte : noise)
        byte = static_cast<char>(random());
    WriteZip(inBundled, {{"Demo Concert.tbconcert/", ""},
                         {"Demo Concert.tbconcert/Playlist/", ""},
                         {"Demo Concert.tbconcert/Playlist/notes.bin", noise}});
    // The bytes are read back from disk so that callers can compare later copies with them. Call
    // this before a FullDiskAt is in force, or the archive itself is cut short.
    return ReadBytes(inBundled);
}

// Records what the manager tells the views; answers every save question with the given choice.
struct FakeViews : IProjectPanelView, IProjectListView
{
    void UpdateProjectName(const std::string& inName) override { mShownName = inName; }
    // Asking runs nothing: the continuation is only stored, and the test gives the answer by
    // calling mPending. That lets it check the state while the question is still open as well as
    // afterwards. A second question would replace the stored continuation, while both texts stay
    // in mQuestions.
    void AskToSave(const std::string& inMessage, std::function<void()> inContinuation) override
    {
        mQuestions.push_back(inMessage);
        mPending = std::move(inContinuation);
    }
    void Refresh() override { ++mRefreshes; }
    void SetCurrentProject(const std::string& inName) override { mListCurrent = inName; }
    void EmitOpenPlaylistView() override {}
    void EmitClosePlaylistView() override {}

    // The name told to the panel and the one told to the list are kept apart, because a single
    // object can be registered for both roles.
    std::string mShownName;
    std::string mListCurrent;
    std::vector<std::string> mQuestions;
    // Empty until a question is asked, and calling an empty std::function throws. Tests therefore
    // assert the number of questions before they call it.
    std::function<void()> mPending;
    int mRefreshes = 0;
};

// Gives each test its own temporary user folder with a browser working on it. Tests may destroy
// mBrowser and build another on the same folder to act out a restart; what the new one knows then
// has to come from disk.
class ConcertManager : public ::testing::Test
{
protected:
    // The environment variable and the module path point into the temporary folder before the
    // browser is made, and the static playlist path is set before the playlists are initialised.
    // Keep this order when adding steps, since each later step runs in the surroundings set up by
    // the earlier ones.
    void SetUp() override
    {
        uitest::EnsureJuceGui();
        mProgramData.emplace("NORVANE_PROGRAM_DATA", mFolder.Path());
        Norvane::Resources::GetInstance()->ResetForModulePath(mFolder.Path() + "/module/Brisquel 2.so");
        mBrowser = PresetTests::MakeFolderBrowser(mFolder.Path());
        PlaylistController::InitPlaylistFilePath();
        Playlists().Init();
    }
    // Undoes SetUp backwards: the browser goes while its environment is still in place, then the
    // variable is restored, and last the process-wide resources drop the path into the temporary
    // folder.
    void TearDown() override
    {
        mBrowser.reset();
        mProgramData.reset();
        Norvane::Resources::GetInstance()->ResetForModulePath("");
    }

    // These helpers go through mBrowser on each call, so they follow a browser that a test has
    // rebuilt. They must not be called between mBrowser.reset() and the rebuild, and a reference
    // taken before the reset dangles after it.
    PlaylistController& Playlists() { return mBrowser->GetPlaylistController(); }
    ProjectManager& Concerts() { return *mBrowser->GetProjectManager(); }
    fs::path PlaylistFile() { return fs::path(Playlists().GetPlaylistsFolder()) / "plugin.concert.xml"; }
    fs::path Projects() { return fs::path(Concerts().GetProjectsFolder()); }

    // Playlists are made in the order given, each with its songs in order. For example, {{"Gig",
    // {"Intro", "Ballad"}}} makes one playlist holding two songs.
    void MakePlaylists(const std::vector<std::pair<std::string, std::vector<std::string>>>& inPlaylists)
    {
        for (const auto& [name, songs] : inPlaylists)
            playlisttest::MakePlaylistOfCopies(Playlists(), name, songs);
    }

    // Flattens the playlists into one list in display order, with a "#" before each header so that
    // a playlist cannot be taken for a song of the same name. Gig with Intro and Ballad gives
    // "#Gig", "Intro", "Ballad".
    std::vector<std::string> Names()
    {
        std::vector<std::string> names;
        for (const PlaylistEntry& entry : Playlists().GetEntries())
            names.push_back(entry.mIsHeader ? "#" + entry.mPlaylist.mName : entry.mSong.mName);
        return names;
    }

    // Declared first and so destroyed last: the folder outlives the environment setting and the
    // browser that use it, even when a test ends early.
    PresetTests::TemporaryFolder mFolder;
    std::optional<ScopedEnv> mProgramData;
    std::unique_ptr<PresetBrowserController> mBrowser;
};

TEST_F(ConcertManager, SaveThenLoadBringsBackThePlaylistsAndTheirFileByteForByte)
{
    MakePlaylists({{"Gig", {"Intro", "Ballad"}}, {"Encore", {"Finale"}}});
    ASSERT_TRUE(Concerts().SaveProject("Spring"));
    const std::string saved = ReadBytes(PlaylistFile());
    const std::vector<std::string> savedNames = Names();
    EXPECT_FALSE(Concerts().IsModified());
    EXPECT_EQ(Concerts().ReadCurrentProjectName(), "Spring");
    EXPECT_FALSE(Concerts().CheckModified());

    // Index 0 is Gig. With Gig gone and Other added, the load has to restore something missing and
    // also remove something extra; a load that merely merged would fail the checks below.
    Playlists().DeletePlaylist(0, true);
    MakePlaylists({{"Other", {"Noise"}}});
    EXPECT_TRUE(Concerts().IsModified());
    EXPECT_TRUE(Concerts().CheckModified());

    // The first flag reloads a concert that is already current. The second goes ahead without the
    // save question, although the playlists are modified at this point.
    ASSERT_TRUE(Concerts().LoadProject("Spring", true, true));
    EXPECT_EQ(ReadBytes(PlaylistFile()), saved);
    EXPECT_EQ(Names(), savedNames);
    // Looks at the folders themselves, because the names in the playlist file could be right while
    // the songs' files were missing or old ones remained.
    EXPECT_TRUE(fs::exists(fs::path(Playlists().GetPlaylistsFolder()) / "Gig" / "0000000010" / "Intro"));
    EXPECT_FALSE(fs::exists(fs::path(Playlists().GetPlaylistsFolder()) / "Other"));
    EXPECT_FALSE(Concerts().IsModified());
    // Nothing of the work folders stays behind.
    EXPECT_FALSE(fs::exists(Projects() / "tmp"));
    EXPECT_FALSE(fs::exists(Projects() / "tmp_loadproject"));
}

// A concert loaded again (a revert) brings back its songs' files under the same paths: the song
// that was current is not shown current any more, since the sound playing is not the restored one.
TEST_F(ConcertManager, ALoadLeavesNoSongCurrentThatItsFilesReplaced)
{
    MakePlaylists({{"Gig", {"Intro", "Ballad"}}});
    ASSERT_TRUE(Concerts().SaveProject("Spring"));
    // Entry indices count the headers too: 0 is "#Gig" and 1 is "Intro". Index 1 still exists
    // after the reload, so the -1 expected below means the current song was cleared and not merely
    // out of range.
    ASSERT_TRUE(Playlists().SetCurrentIndex(1, false, true));
    ASSERT_EQ(Playlists().GetCurrentIndex(), 1);

    ASSERT_TRUE(Concerts().LoadProject("Spring", true, true));
    EXPECT_EQ(Playlists().GetCurrentIndex(), -1);
    EXPECT_EQ(Names(), (std::vector<std::string>{"#Gig", "Intro", "Ballad"}));
}

TEST_F(ConcertManager, StartUpLoadsTheCurrentConcertWhenThePlaylistFileIsMissing)
{
    MakePlaylists({{"Gig", {"Intro", "Ballad"}}});
    ASSERT_TRUE(Concerts().SaveProject("Spring"));
    const std::vector<std::string> savedNames = Names();
    mBrowser.reset();
    // Removes the folder around the playlist file and not just the file, after the browser using
    // it is gone. What the next start shows can then come only from the saved archive.
    fs::remove_all(fs::path(PlaylistController::sPlaylistConfFile).parent_path());

    mBrowser = PresetTests::MakeFolderBrowser(mFolder.Path());
    // Uses the start-up call for playlists and concerts together, where SetUp initialises the
    // playlists alone. This is the step that has to notice the missing file and load Spring.
    mBrowser->InitPlaylistAndProjects();
    EXPECT_EQ(Concerts().GetCurrentProjectName(), "Spring");
    EXPECT_EQ(Names(), savedNames);
    EXPECT_TRUE(fs::exists(PlaylistFile()));
    EXPECT_FALSE(Concerts().IsModified());
}

TEST_F(ConcertManager, AFailedSaveKeepsTheOldArchive)
{
    MakePlaylists({{"Gig", {"Intro"}}});
    ASSERT_TRUE(Concerts().SaveProject("Spring"));
    const fs::path archive = Concerts().GetProjectFilePath("Spring");
    const std::string before = ReadBytes(archive);
    const fs::path gig = fs::path(Playlists().GetPlaylistsFolder()) / "Gig";

    // Writes are limited to 128 KiB during the save. Four incompressible files below the limit copy
    // well but make the archive outgrow it; one file above the limit cannot even be copied.
    std::mt19937 random(7);
    std::string noise(48 * 1024, '\0');
    for (char& byte : noise)
        byte = static_cast<char>(random());
    // The limit is 131072 bytes. Each noise file has about 49152, so every copy fits, but four of
    // them come to about 196608 in the archive and overrun it. The 262144 bytes of 'x' would
    // compress to very little, so that case can fail only while copying.
    const std::vector<std::vector<std::pair<std::string, std::string>>> cases = {
        {{"a.bin", noise}, {"b.bin", noise + "b"}, {"c.bin", noise + "c"}, {"d.bin", noise + "d"}},
        {{"big.bin", std::string(256 * 1024, 'x')}},
    };
    for (const auto& files : cases)
    {
        for (const auto& [name, bytes] : files)
            WriteBytes(gig / name, bytes);
        // Declared outside the block so that the limit is lifted before the checks run; they and
        // their messages are not subject to it.
        bool saved = false;
        {
            const FullDiskAt full(128 * 1024);
            saved = Concerts().SaveProject("Spring");
        }

        EXPECT_FALSE(saved) << files.front().first;
        EXPECT_EQ(ReadBytes(archive), before) << files.front().first;
        // A failed save must leave the old archive unchanged and also no half-written file beside
        // it. Any name containing ".tmp" counts as such a leftover.
        for (const fs::directory_entry& entry : fs::directory_iterator(Projects()))
            EXPECT_EQ(entry.path().filename().string().find(".tmp"), std::string::npos) << entry.path();
        EXPECT_FALSE(fs::exists(Projects() / "tmp")) << files.front().first;
        // Takes this case's files away again, so that the next case fails for its own reason and
        // not because the earlier noise is still in the folder.
        for (const auto& [name, bytes] : files)
            fs::remove(gig / name);
    }
}

TEST_F(ConcertManager, HostileArchivesWriteNothingOutsideAndKeepThePlaylists)
{
    MakePlaylists({{"Gig", {"Intro"}}});
    const std::string file = ReadBytes(PlaylistFile());
    const fs::path outside = fs::path(mFolder.Path()) / "escaped.txt";
    // Three ways out of the unpack folder are tried: climbing from inside the archive's own root,
    // climbing from the very start, and an absolute path. There is no playlists folder among the
    // entries, so the load must also report failure.
    WriteZip(Projects() / "Evil.tbconcert", {{"Evil.tbconcert/", ""},
                                             {"Evil.tbconcert/../../../../escaped.txt", "x"},
                                             {"../escaped.txt", "x"},
                                             {outside.string(), "x"}});
    EXPECT_FALSE(Concerts().LoadProject("Evil", false, true)) << "an archive without the playlists";
    EXPECT_FALSE(fs::exists(outside));
    EXPECT_FALSE(fs::exists(Projects().parent_path() / "escaped.txt"));
    // The playlists folder is replaced only by one the archive holds.
    EXPECT_EQ(ReadBytes(PlaylistFile()), file);

    // Bytes that are no zip and a name with no archive at all must both fail in the same quiet
    // way: false is returned, the playlist file is unchanged and no concert becomes current.
    WriteBytes(Projects() / "Garbage.tbconcert", "not a zip at all");
    EXPECT_FALSE(Concerts().LoadProject("Garbage", false, true));
    EXPECT_FALSE(Concerts().LoadProject("Missing", false, true));
    EXPECT_EQ(ReadBytes(PlaylistFile()), file);
    EXPECT_EQ(Concerts().GetCurrentProjectName(), "");
}

TEST_F(ConcertManager, AnArchiveSavedUnderAnotherNameLoadsUnderItsFileName)
{
    MakePlaylists({{"Gig", {"Intro"}}});
    ASSERT_TRUE(Concerts().SaveProject("Spring"));
    // The copy holds the bytes written for Spring, so any concert name stored inside it is not
    // Shared. The load has to work from the file name given by the import.
    fs::copy_file(Concerts().GetProjectFilePath("Spring"), fs::path(mFolder.Path()) / "Shared.tbconcert");
    // Empties the list first, so that the names checked at the end can come only from the loaded
    // archive.
    Playlists().DeletePlaylist(0, true);
    ASSERT_TRUE(Concerts().ImportProject((fs::path(mFolder.Path()) / "Shared.tbconcert").string()));
    ASSERT_TRUE(Concerts().LoadProject("Shared", false, true));
    EXPECT_EQ(Names(), (std::vector<std::string>{"#Gig", "Intro"}));
    EXPECT_EQ(Concerts().GetCurrentProjectName(), "Shared");
}

TEST_F(ConcertManager, NamesFollowTheListFileAndAHandPlacedArchiveComesLast)
{
    EXPECT_TRUE(Concerts().GetProjectNames().empty());
    EXPECT_TRUE(fs::is_directory(Projects()));
    // Saved in reverse alphabetical order on purpose: the expected "Beta", "Alpha" shows that the
    // list file's order is kept and nothing is sorted. Hand was never saved through the manager,
    // so it follows the listed ones, and the file with the upper-case extension is left out.
    ASSERT_TRUE(Concerts().SaveProject("Beta"));
    ASSERT_TRUE(Concerts().SaveProject("Alpha"));
    WriteZip(Projects() / "Hand.tbconcert", {{"Hand.tbconcert/", ""}});
    WriteBytes(Projects() / "upper.TBCONCERT", "x");
    EXPECT_EQ(Concerts().GetProjectNames(), (std::vector<std::string>{"Beta", "Alpha", "Hand"}));
    // Names are compared without regard to case: "alpha" is taken because Alpha exists.
    EXPECT_FALSE(Concerts().IsProjectNameFree("alpha"));
    EXPECT_TRUE(Concerts().IsProjectNameFree("Gamma"));
    // Names that are no plain file name are refused.
    for (const std::string& name : std::vector<std::string>{"", ".", "..", "a/b", "a\\b", std::string("a\0b", 3)})
        EXPECT_FALSE(Concerts().SaveProject(name)) << name;
    EXPECT_FALSE(fs::exists(Projects().parent_path() / "b.tbconcert"));
}

// An import lists the archive under the first free name; a file that could not load (truncated,
// random bytes, a zip without the playlists) is refused and leaves nothing in the concerts folder.
TEST_F(ConcertManager, ImportTakesTheFirstFreeName)
{
    MakePlaylists({{"Gig", {"Intro"}}});
    ASSERT_TRUE(Concerts().SaveProject("Live"));
    ASSERT_TRUE(Concerts().SaveProject("Live (1)"));
    const fs::path in = fs::path(mFolder.Path()) / "in";
    const std::string saved = ReadBytes(Concerts().GetProjectFilePath("Live"));
    // Lower-case "live" clashes with Live, and "live (1)" with Live (1), so the first free name is
    // "live (2)". The number is added to the imported file's own spelling.
    WriteBytes(in / "live.tbconcert", saved);
    WriteBytes(in / "cut.tbconcert", saved.substr(0, saved.size() / 2));
    // A zip keeps its directory at the end, so dropping the last 30 bytes damages that while the
    // entries' data before it stays whole. The cut at half the size loses data as well.
    WriteBytes(in / "cut short.tbconcert", saved.substr(0, saved.size() - 30));
    std::mt19937 random(7);
    std::string noise(1 << 20, '\0');
    for (char& byte : noise)
        byte = static_cast<char>(random());
    WriteBytes(in / "noise.tbconcert", noise);
    WriteZip(in / "empty.tbconcert", {{"empty.tbconcert/", ""}});
    WriteZip(in / "other.tbconcert", {{"other.tbconcert/", ""}, {"other.tbconcert/Elsewhere/x", "x"}});
    WriteBytes(in / "x.TBCONCERT", "x");
    struct Case
    {
        std::string path;
        bool result;
        std::string added;
    };
    // The files x.tbplaylist and gone.tbconcert are never written, so those rows cover paths that
    // do not exist. An empty added name marks a row that must change nothing.
    const Case cases[] = {
        {(in / "live.tbconcert").string(), true, "live (2)"},
        {(in / "cut.tbconcert").string(), false, ""},
        {(in / "cut short.tbconcert").string(), false, ""},
        {(in / "noise.tbconcert").string(), false, ""},
        {(in / "empty.tbconcert").string(), false, ""},
        {(in / "other.tbconcert").string(), false, ""},
        {(in / "x.TBCONCERT").string(), false, ""},
        {(in / "x.tbplaylist").string(), false, ""},
        {(in / "gone.tbconcert").string(), false, ""},
    };
    for (const Case& c : cases)
    {
        const std::vector<std::string> before = Concerts().GetProjectNames();
        // Both the listed names and the files on disk are noted before each import, since a
        // refused one might leave a stray file that the list does not show.
        const std::vector<std::string> filesBefore = PresetTests::FilesBelow(Projects().string());
        EXPECT_EQ(Concerts().ImportProject(c.path), c.result) << c.path;
        std::vector<std::string> after = Concerts().GetProjectNames();
        if (c.added.empty())
        {
            EXPECT_EQ(after, before) << c.path;
            EXPECT_EQ(PresetTests::FilesBelow(Projects().string()), filesBefore) << c.path;
        }
        else
            EXPECT_EQ(after.back(), c.added) << c.path;
    }
    ASSERT_TRUE(Concerts().LoadProject("live (2)", false, true));
    EXPECT_EQ(Names(), (std::vector<std::string>{"#Gig", "Intro"}));
}

TEST_F(ConcertManager, ExportCopiesTheSavedArchiveAndAsksOnlyForTheModifiedCurrentConcert)
{
    FakeViews views;
    // The manager is given plain pointers to a local object. They are set back to nullptr at the
    // end of the test, before views goes out of scope and while the manager still lives.
    Concerts().SetProjectComponent(&views);
    Concerts().SetProjectList(&views);
    ASSERT_TRUE(Concerts().SaveProject("Other"));
    ASSERT_TRUE(Concerts().SaveProject("Live"));
    // Live is current because it was saved last. Marking it modified by hand, with no real edit,
    // is enough to make its export ask, while Other is exported at once.
    Concerts().SetModified(true);
    const fs::path out = fs::path(mFolder.Path()) / "out";
    fs::create_directories(out);

    EXPECT_TRUE(Concerts().ExportProject("Other", (out / "a.tbconcert").string()));
    EXPECT_TRUE(views.mQuestions.empty());
    EXPECT_EQ(ReadBytes(out / "a.tbconcert"), ReadBytes(Concerts().GetProjectFilePath("Other")));

    // True here means the export was accepted, not finished: the question is open and no file
    // exists until the continuation runs.
    EXPECT_TRUE(Concerts().ExportProject("Live", (out / "b.tbconcert").string()));
    ASSERT_EQ(views.mQuestions.size(), 1u);
    EXPECT_EQ(views.mQuestions[0], "Do you want to save the current Concert before exporting ?");
    EXPECT_FALSE(fs::exists(out / "b.tbconcert"));
    views.mPending();
    EXPECT_TRUE(fs::exists(out / "b.tbconcert"));

    // A missing folder or concert exports nothing, and says so.
    EXPECT_FALSE(Concerts().ExportProject("Other", (out / "no" / "c.tbconcert").string()));
    EXPECT_FALSE(fs::exists(out / "no"));
    Concerts().SetProjectComponent(nullptr);
    Concerts().SetProjectList(nullptr);
}

TEST_F(ConcertManager, DeleteAndRenameKeepTheRightConcertCurrent)
{
    ASSERT_TRUE(Concerts().SaveProject("Other"));
    ASSERT_TRUE(Concerts().SaveProject("Old"));
    // The list file is compared byte for byte, so deleting an unknown concert may not even rewrite
    // it in another form.
    const std::string listBefore = ReadBytes(Projects() / "project_info.xml");
    EXPECT_FALSE(Concerts().DeleteProject("Nowhere"));
    EXPECT_EQ(ReadBytes(Projects() / "project_info.xml"), listBefore);

    // A rename: saved under the new name, then the old one deleted.
    ASSERT_TRUE(Concerts().SaveProject("New"));
    ASSERT_TRUE(Concerts().DeleteProject("Old"));
    EXPECT_EQ(Concerts().GetCurrentProjectName(), "New");
    EXPECT_EQ(Concerts().ReadCurrentProjectName(), "New");
    EXPECT_EQ(Concerts().GetProjectNames(), (std::vector<std::string>{"Other", "New"}));

    // Deleting the current concert leaves none current.
    ASSERT_TRUE(Concerts().DeleteProject("New"));
    EXPECT_EQ(Concerts().GetCurrentProjectName(), "");
    EXPECT_EQ(Concerts().ReadCurrentProjectName(), "");
}

// A damaged list file counts as absent: it is kept aside with the suffix ".damaged" (numbered when
// taken), the list is made again from the concerts folder, and every concert operation goes on.
TEST_F(ConcertManager, ADamagedListFileIsSetAsideAndMadeAgain)
{
    ASSERT_TRUE(Concerts().SaveProject("Beta"));
    ASSERT_TRUE(Concerts().SaveProject("Alpha"));
    const fs::path list = Projects() / "project_info.xml";
    // The order matters: the first damaged list is kept as ".damaged" and stays there, so the
    // second finds that name taken and must go to ".damaged2" without overwriting it.
    const std::vector<std::pair<std::string, fs::path>> damages{
        {"<rootnode><project name=\"Beta\" date=", Projects() / "project_info.xml.damaged"},
        {"not a list at all", Projects() / "project_info.xml.damaged2"}};
    for (const auto& [bytes, aside] : damages)
    {
        SCOPED_TRACE(bytes);
        WriteBytes(list, bytes);
        std::vector<std::string> names = Concerts().GetProjectNames();
        // A list rebuilt from the folder has lost the order in which the concerts were saved, so
        // only the set of names is compared.
        std::sort(names.begin(), names.end());
        EXPECT_EQ(names, (std::vector<std::string>{"Alpha", "Beta"}));
        EXPECT_EQ(ReadBytes(aside), bytes);
        EXPECT_NE(ReadBytes(list), bytes);
    }
    for (const auto& change : std::vector<std::function<void()>>{
             [&] { EXPECT_EQ(Concerts().ReadCurrentProjectName(), "Alpha"); },
             [&] { EXPECT_TRUE(Concerts().SaveProject("Gamma")); },
             [&] { EXPECT_TRUE(Concerts().DeleteProject("Beta")); },
             [&] { EXPECT_FALSE(Concerts().IsProjectNameFree("Alpha")); }})
    {
        // The list is damaged anew before each step, so every one of the four operations has to
        // cope with the damage itself and cannot profit from a repair made by the step before.
        WriteBytes(list, "<rootnode><project");
        EXPECT_NO_THROW(change());
    }
    EXPECT_TRUE(Concerts().LoadProject("Alpha", true, true));
    EXPECT_EQ(Concerts().ReadCurrentProjectName(), "Alpha");
}

// A concert load killed while it replaced the playlists folder: the next start finds the folder as
// before the load (its copy not yet whole) or after it (the old folder set aside, the whole copy
// beside it), never none, and what the load left (the copy, the old folder, the unpacked archive)
// is gone.
TEST_F(ConcertManager, AStartRepairsAConcertLoadCutShort)
{
    MakePlaylists({{"Set", {"One", "Two"}}});
    const std::vector<std::string> playlists = Names();
    const fs::path folder = Playlists().GetPlaylistsFolder();
    const fs::path copy = folder.string() + ".restore";
    const fs::path old = folder.string() + ".replaced";
    const fs::path unpack = Projects() / "tmp_loadproject";
    // With true, the old folder has been moved aside and the copy is complete, so the start must
    // finish the load. With false, the folder is still in place and the copy lacks "Set", so the
    // start must keep the folder and drop the copy.
    for (const bool copyWhole : {true, false})
    {
        SCOPED_TRACE(copyWhole ? "after" : "before");
        mBrowser.reset();
        // The first round ends with this marker in the playlists folder. Left there, it would make
        // the second round look as if the unfinished copy had been taken.
        fs::remove(folder / "loaded");
        fs::copy(folder, copy, fs::copy_options::recursive);
        // Both folders hold the same playlists, so the names cannot tell which one won. This file
        // exists only in the copy and shows it.
        WriteBytes(copy / "loaded", "the concert's");
        WriteBytes(unpack / "Gig.tbconcert" / "x", "x");
        if (copyWhole)
            fs::rename(folder, old);
        else
            fs::remove_all(copy / "Set");

        mBrowser = PresetTests::MakeFolderBrowser(mFolder.Path());
        PlaylistController::InitPlaylistFilePath();
        Playlists().Init();
        EXPECT_EQ(Names(), playlists);
        EXPECT_EQ(fs::exists(folder / "loaded"), copyWhole);
        for (const fs::path& leftover : {copy, old, unpack})
            EXPECT_FALSE(fs::exists(leftover)) << leftover;
    }
}

TEST_F(ConcertManager, LoadAsksBeforeDiscardingChangesAndReportsTheOutcome)
{
    FakeViews views;
    Concerts().SetProjectComponent(&views);
    MakePlaylists({{"Gig", {"Intro"}}});
    ASSERT_TRUE(Concerts().SaveProject("A"));
    ASSERT_TRUE(Concerts().SaveProject("B"));
    // Both concerts were saved with Gig alone, and B is current as the last one saved. Adding More
    // makes the playlists differ from B, which is what brings up the question.
    MakePlaylists({{"More", {"Song"}}});
    ASSERT_TRUE(Concerts().IsModified());

    EXPECT_FALSE(Concerts().LoadProject("B", false, false)) << "the current one without a forced reload";
    EXPECT_TRUE(Concerts().LoadProject("A", false, false)) << "pending on the question";
    ASSERT_EQ(views.mQuestions.size(), 1u);
    EXPECT_EQ(Concerts().GetCurrentProjectName(), "B");
    // Acts as the answer to the question. Only now does A become current, and the unsaved More
    // disappears with the load.
    views.mPending();
    EXPECT_EQ(Concerts().GetCurrentProjectName(), "A");
    EXPECT_EQ(views.mShownName, "A");
    EXPECT_EQ(Names(), (std::vector<std::string>{"#Gig", "Intro"}));
    Concerts().SetProjectComponent(nullptr);
}

TEST_F(ConcertManager, TheDemoConcertNeverLosesTheUsersOwnDemo)
{
    WriteZip(Concerts().GetFactoryDemoPath(), {{"Demo Concert.tbconcert/", ""},
                                               {"Demo Concert.tbconcert/Playlist/", ""}});
    MakePlaylists({{"Gig", {"Intro"}}});
    // The user owns a concert with the very name the demo uses, so loading the demo has to move
    // this archive aside first. Mine, saved after it, is the concert to return to.
    ASSERT_TRUE(Concerts().SaveProject("Demo Concert"));
    const std::string userDemo = ReadBytes(Concerts().GetProjectFilePath("Demo Concert"));
    ASSERT_TRUE(Concerts().SaveProject("Mine"));

    ASSERT_TRUE(Concerts().LoadDemoProject());
    EXPECT_EQ(Concerts().GetCurrentProjectName(), "Demo Concert");
    EXPECT_EQ(Concerts().GetNameBeforeDemo(), "Mine");
    // A second load happens while the demo is already current. It must not put the factory archive
    // over the user's one set aside, nor note "Demo Concert" as the name to return to.
    ASSERT_TRUE(Concerts().LoadDemoProject());
    EXPECT_EQ(ReadBytes(Concerts().GetSetAsideDemoPath()), userDemo);
    EXPECT_EQ(Concerts().GetNameBeforeDemo(), "Mine");

    Concerts().RestoreUserDemoProject();
    EXPECT_EQ(ReadBytes(Concerts().GetProjectFilePath("Demo Concert")), userDemo);
    EXPECT_FALSE(fs::exists(Concerts().GetSetAsideDemoPath()));
    EXPECT_EQ(Concerts().GetCurrentProjectName(), "Mine");
    EXPECT_EQ(Names(), (std::vector<std::string>{"#Gig", "Intro"}));
}

// The demo's load on a disk that fills up: the failed copy raises as before, no damaged demo is
// listed under the user's concert's name, and the next start puts the user's own demo back.
TEST_F(ConcertManager, ADemoLoadOnAFullDiskListsNoDamagedDemo)
{
    const std::string factory = WriteLargeDemo(Concerts().GetFactoryDemoPath());
    MakePlaylists({{"Gig", {"Intro"}}});
    ASSERT_TRUE(Concerts().SaveProject("Demo Concert"));
    const std::string userDemo = ReadBytes(Concerts().GetProjectFilePath("Demo Concert"));
    ASSERT_TRUE(Concerts().SaveProject("Mine"));

    bool raised = false;
    try
    {
        // The limit ends with the try block, also when the load throws, so the checks after it run
        // with normal writes.
        const FullDiskAt full(16 * 1024);
        Concerts().LoadDemoProject();
    }
    catch (const std::exception&)
    {
        raised = true;
    }

    EXPECT_TRUE(raised);
    const fs::path listed = Concerts().GetProjectFilePath("Demo Concert");
    // Three states are acceptable after the failure: no file, the whole factory demo or the user's
    // own one. EXPECT_TRUE on a comparison keeps a failure from printing 64 KiB of noise. The file
    // size in the message is read only on failure, when the file must exist.
    EXPECT_TRUE(!fs::exists(listed) || ReadBytes(listed) == factory || ReadBytes(listed) == userDemo)
        << "a damaged demo of " << fs::file_size(listed) << " bytes is listed";
    for (const fs::directory_entry& entry : fs::recursive_directory_iterator(Projects()))
        EXPECT_EQ(entry.path().filename().string().find(".tmp"), std::string::npos) << entry.path();

    // The next start undoes the swap that the failure cut short.
    mBrowser.reset();
    mBrowser = PresetTests::MakeFolderBrowser(mFolder.Path());
    mBrowser->InitPlaylistAndProjects();
    EXPECT_TRUE(ReadBytes(Concerts().GetProjectFilePath("Demo Concert")) == userDemo);
    EXPECT_FALSE(fs::exists(Concerts().GetSetAsideDemoPath()));
}

TEST_F(ConcertManager, NoFactoryDemoChangesNothing)
{
    ASSERT_TRUE(Concerts().SaveProject("Mine"));
    EXPECT_FALSE(Concerts().LoadDemoProject());
    EXPECT_EQ(Concerts().GetCurrentProjectName(), "Mine");
    EXPECT_EQ(Concerts().GetNameBeforeDemo(), "");
}

TEST_F(ConcertManager, ANewConcertStartsWithOneUntitledPlaylist)
{
    MakePlaylists({{"Gig", {"Intro"}}});
    ASSERT_TRUE(Concerts().NewProject("Fresh"));
    EXPECT_EQ(Concerts().GetCurrentProjectName(), "Fresh");
    ASSERT_EQ(Playlists().GetPlaylists().size(), 1u);
    // Searching backwards from position 0 can match only at the very start, so this is a prefix
    // test: "Untitled 1" gives 0, while "My Untitled" gives npos.
    EXPECT_EQ(Playlists().GetPlaylists()[0].mName.rfind("Untitled", 0), 0u);
    EXPECT_TRUE(fs::exists(Concerts().GetProjectFilePath("Fresh")));
    // The playlist file before it is kept as backup.
    EXPECT_TRUE(fs::exists(PlaylistFile().string() + ".bck"));
}

} // namespace

namespace {

TEST_F(ConcertManager, TheBundledDemoIsCopiedIntoTheUserFolderAndListedOnFirstUseOnly)
{
    const fs::path bundled = fs::path(mFolder.Path()) / "bundle" / "Demo Concert.tbconcert";
    WriteZip(bundled, {{"Demo Concert.tbconcert/", ""}, {"Demo Concert.tbconcert/Playlist/", ""}});
    const std::string bytes = ReadBytes(bundled);
    // The concert list has already made the (empty) projects folder.
    EXPECT_TRUE(Concerts().GetProjectNames().empty());
    ASSERT_TRUE(fs::is_directory(Projects()));
    Concerts().InstallFactoryDemo(bundled.string());
    EXPECT_EQ(ReadBytes(Concerts().GetFactoryDemoPath()), bytes);
    EXPECT_EQ(Concerts().GetProjectNames(), (std::vector<std::string>{"Demo Concert"}));

    // A demo the user deleted does not come back.
    ASSERT_TRUE(Concerts().DeleteProject("Demo Concert"));
    // With the factory copy gone as well, the second install has to restore that one and still not
    // bring back the concert the user deleted. The two copies are decided separately.
    fs::remove(Concerts().GetFactoryDemoPath());
    Concerts().InstallFactoryDemo(bundled.string());
    EXPECT_TRUE(fs::exists(Concerts().GetFactoryDemoPath()));
    EXPECT_TRUE(Concerts().GetProjectNames().empty());
    EXPECT_EQ(ReadBytes(bundled), bytes);
}

// A first start on a disk that fills up during the install: the copy that did not fit leaves
// nothing under the demo's names, and the next start installs the demo whole and lists it once.
TEST_F(ConcertManager, ADemoInstallCutShortByAFullDiskIsDoneWholeByTheNextStart)
{
    const fs::path bundled = fs::path(mFolder.Path()) / "bundle" / "Demo Concert.tbconcert";
    const std::string bytes = WriteLargeDemo(bundled);
    ASSERT_GT(bytes.size(), 48u * 1024u);
    const fs::path userDemo = Concerts().GetProjectFilePath("Demo Concert");
    struct Case
    {
        const char* mWhat;
        bool mFactoryThere; // the factory copy fitted at an earlier start
    };
    for (const Case& c : {Case{"the factory copy does not fit", false}, Case{"the user's copy does not fit", true}})
    {
        SCOPED_TRACE(c.mWhat);
        // Puts the folder back to a first start. The first case ends with the demo installed and
        // listed, and without removing the list file the second would not count as a first use.
        fs::remove(Concerts().GetFactoryDemoPath());
        fs::remove(userDemo);
        fs::remove(Projects() / "project_info.xml");
        if (c.mFactoryThere)
        {
            fs::create_directories(fs::path(Concerts().GetFactoryDemoPath()).parent_path());
            fs::copy_file(bundled, Concerts().GetFactoryDemoPath());
        }
        {
            const FullDiskAt full(16 * 1024);
            // Unlike loading the demo, the install is expected to return normally when the disk is
            // full; an exception here would fail the test.
            Concerts().InstallFactoryDemo(bundled.string());
        }

        EXPECT_EQ(fs::exists(Concerts().GetFactoryDemoPath()), c.mFactoryThere);
        EXPECT_FALSE(fs::exists(userDemo));
        EXPECT_TRUE(Concerts().GetProjectNames().empty());
        for (const fs::directory_entry& entry : fs::recursive_directory_iterator(Projects()))
            EXPECT_EQ(entry.path().filename().string().find(".tmp"), std::string::npos) << entry.path();

        Concerts().InstallFactoryDemo(bundled.string());
        EXPECT_TRUE(ReadBytes(Concerts().GetFactoryDemoPath()) == bytes) << "the factory copy is not whole";
        EXPECT_TRUE(ReadBytes(userDemo) == bytes) << "the user's copy is not whole";
        EXPECT_EQ(Concerts().GetProjectNames(), (std::vector<std::string>{"Demo Concert"}));
        EXPECT_EQ(ListedTimes(Concerts(), "Demo Concert"), 1u);
    }
}

} // namespace

namespace {

constexpr const char* kSaveWorkerEnv = "NORVANE_CONCERT_SAVE_WORKER";

// Runs this test program again as a second process that works on the same user folder.
pid_t StartSaveWorker(const std::string& inFolder, const std::string& inConcert)
{
    return testsupport::RunTestsInChild("ConcertSaveWorker.*", kSaveWorkerEnv, inFolder + "|" + inConcert);
}

// An archive that cannot be read gives an empty list and no exception. In the worker, each needed
// name then fails with its concert and round in the message.
std::vector<std::string> EntryNames(const fs::path& inArchive)
{
    std::vector<std::string> names;
    std::istringstream stream(ReadBytes(inArchive));
    Norvane::zip::ZipFile zip;
    try
    {
        zip.Read(stream);
    }
    catch (const std::exception&)
    {
        return names;
    }
    for (const Norvane::zip::ZipDirectoryEntry& entry : zip.GetEntries())
        names.push_back(entry.mFileName);
    return names;
}

} // namespace

// One side of the two-process test below (skipped when run on its own): starts on the shared user
// folder, then saves its concert and compares it with the archive over and over; every save that
// reports success must have written an archive that loads.
TEST(ConcertSaveWorker, EverySuccessfulSaveIsLoadable)
{
    const char* job = std::getenv(kSaveWorkerEnv);
    if (!job)
        GTEST_SKIP() << "started by ConcertManager.SimultaneousSavesOfTwoProcessesAreLoadable";
    const std::string text(job);
    // Split at the first '|', so the folder's path must not contain one, whereas the concert's
    // name could.
    const std::string folder = text.substr(0, text.find('|'));
    const std::string concert = text.substr(text.find('|') + 1);
    uitest::EnsureJuceGui();
    Norvane::Resources::GetInstance()->ResetForModulePath(folder + "/module/Brisquel 2.so");
    auto browser = PresetTests::MakeFolderBrowser(folder);
    PlaylistController::InitPlaylistFilePath();
    browser->GetPlaylistController().Init();
    ProjectManager& concerts = *browser->GetProjectManager();
    int saved = 0;
    for (int round = 0; round < 40; ++round)
    {
        concerts.CheckModified();
        // A save may fail while the other process is at work, and that round is simply skipped.
        // The count checked after the loop makes sure the test does not pass without a single
        // successful save.
        if (!concerts.SaveProject(concert))
            continue;
        ++saved;
        const std::vector<std::string> held = EntryNames(concerts.GetProjectFilePath(concert));
        // Each needed name is matched against the end of the entry names, whatever folders come
        // before it. The leading slash makes it a whole file name: ".../Intro" matches,
        // ".../MyIntro" does not.
        for (const std::string needed : {"/plugin.concert.xml", "/Intro", "/Ballad", "/Finale"})
            EXPECT_TRUE(std::any_of(held.begin(), held.end(),
                                    [&](const std::string& name) {
                                        return name.size() > needed.size() &&
                                               name.compare(name.size() - needed.size(), std::string::npos,
                                                            needed) == 0;
                                    }))
                << concert << " round " << round << ": the archive holds no " << needed;
    }
    EXPECT_GT(saved, 0) << concert;
    browser.reset();
    Norvane::Resources::GetInstance()->ResetForModulePath("");
}

constexpr const char* kInstallWorkerEnv = "NORVANE_CONCERT_INSTALL_WORKER";

// One side of the two-process test below (skipped when run on its own): starts on the shared user
// folder and, once the parent says go, installs the bundled demo as a first start does.
TEST(ConcertInstallWorker, InstallsTheDemo)
{
    const char* job = std::getenv(kInstallWorkerEnv);
    if (!job)
        GTEST_SKIP() << "started by ConcertManager.TwoFirstStartsTogetherInstallTheDemoOnce";
    std::istringstream parts(job);
    std::string folder, bundled, go;
    std::getline(parts, folder, '|');
    std::getline(parts, bundled, '|');
    std::getline(parts, go, '|');
    uitest::EnsureJuceGui();
    Norvane::Resources::GetInstance()->ResetForModulePath(folder + "/module/Brisquel 2.so");
    auto browser = PresetTests::MakeFolderBrowser(folder);
    // The slow preparation is done before this wait, so that the installs of all workers start as
    // close together as possible and really compete.
    ASSERT_TRUE(testsupport::WaitUntilReady(go));
    browser->GetProjectManager()->InstallFactoryDemo(bundled);
    browser.reset();
    Norvane::Resources::GetInstance()->ResetForModulePath("");
}

TEST_F(ConcertManager, TwoFirstStartsTogetherInstallTheDemoOnce)
{
    const fs::path bundled = fs::path(mFolder.Path()) / "bundle" / "Demo Concert.tbconcert";
    const std::string bytes = WriteLargeDemo(bundled);
    const std::string go = (fs::path(mFolder.Path()) / "go").string();
    const std::string job = mFolder.Path() + "|" + bundled.string() + "|" + go;
    std::vector<pid_t> workers;
    // The job string has three parts, "folder|bundled|go", the last being the path for the start
    // signal. All four workers are started before the signal is given.
    for (int i = 0; i < 4; ++i)
        workers.push_back(testsupport::RunTestsInChild("ConcertInstallWorker.*", kInstallWorkerEnv, job));
    testsupport::SignalReady(go);
    for (const pid_t pid : workers)
    {
        // A pid of 0 or -1 must not reach waitpid, where it would mean a group of children or any
        // child instead of one worker.
        ASSERT_GT(pid, 0);
        int status = 0;
        ASSERT_EQ(waitpid(pid, &status, 0), pid);
        // The exit code has meaning only if the worker ended normally, hence the order of the two
        // tests. A failed check inside a worker makes its test program exit with a code other than
        // 0, which is how it reaches this process.
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "worker " << pid << " status " << status;
    }
    EXPECT_TRUE(ReadBytes(Concerts().GetFactoryDemoPath()) == bytes) << "the factory copy is not whole";
    EXPECT_TRUE(ReadBytes(Concerts().GetProjectFilePath("Demo Concert")) == bytes) << "the user's copy is not whole";
    EXPECT_EQ(Concerts().GetProjectNames(), (std::vector<std::string>{"Demo Concert"}));
    EXPECT_EQ(ListedTimes(Concerts(), "Demo Concert"), 1u);
    for (const fs::directory_entry& entry : fs::recursive_directory_iterator(Projects()))
        EXPECT_EQ(entry.path().filename().string().find(".tmp"), std::string::npos) << entry.path();
}

TEST_F(ConcertManager, SimultaneousSavesOfTwoProcessesAreLoadable)
{
    MakePlaylists({{"Gig", {"Intro", "Ballad"}}, {"Encore", {"Finale"}}});
    // The playlists must be in the shared file before the workers start, because each worker
    // builds its own browser and reads them from there.
    Playlists().SaveToFile(true);
    const pid_t first = StartSaveWorker(mFolder.Path(), "First");
    const pid_t second = StartSaveWorker(mFolder.Path(), "Second");
    ASSERT_GT(first, 0);
    ASSERT_GT(second, 0);
    for (const pid_t pid : {first, second})
    {
        int status = 0;
        ASSERT_EQ(waitpid(pid, &status, 0), pid);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "worker " << pid << " status " << status;
    }
    // Nothing either process staged stays behind.
    std::vector<std::string> left;
    // With an error code given, a folder that does not exist yields an empty loop and no
    // exception; a missing folder is as good as one without leftovers.
    std::error_code error;
    for (const fs::directory_entry& entry :
         fs::directory_iterator(fs::path(mFolder.Path()) / "Norvane" / "Brisquel 2" / "tmp", error))
        if (entry.path().filename().string().find("concert") != std::string::npos)
            left.push_back(entry.path().string());
    // The front element is read only when the check fails, that is, when there is at least one.
    EXPECT_TRUE(left.empty()) << left.front();
    EXPECT_FALSE(fs::exists(Projects() / "tmp"));
}
