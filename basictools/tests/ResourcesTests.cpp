#include "ScopedEnv.h"
#include "EndedProcess.h"
#include "CLog.h"
#include "Resources.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

#include <unistd.h>

namespace fs = std::filesystem;
using Norvane::Resources;

namespace {


class LineCollector : public CLog::Output
{
public:
    void ReceiveLine(const std::string& inLine) override { lines.push_back(inLine); }
    std::vector<std::string> lines;
};

void Touch(const fs::path& inPath)
{
    fs::create_directories(inPath.parent_path());
    std::ofstream(inPath) << "x";
}

// A module in a bundle of a temporary folder, a program-data folder of its own, and a logger
// whose lines are collected (standard output captured); all of it is undone afterwards.
class ResourcesTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        mRoot = fs::path(::testing::TempDir()) /
                ("brisquel_res_" + std::to_string(::getpid()) + "_" +
                 ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(mRoot);
        fs::create_directories(mRoot);
        mBinary = (mRoot / "Bundle.vst3" / "Contents" / "x86_64-linux").string() + "/";
        fs::create_directories(mBinary);
        mProgramData = std::make_unique<ScopedEnv>("NORVANE_PROGRAM_DATA", (mRoot / "pd").string() + "//");

        mSavedCout = std::cout.rdbuf(mCaptured.rdbuf());
        CLog::DestroyInstance();
        Resources::DestroyInstance();
        CLog::GetInstance()->SetOutput(&mCollector);
        ConfigureLog("LogInRelease 1\n");
        mResources = Resources::GetInstance();
        mResources->ResetForModulePath(mBinary + "Brisquel 2.so");
        mCollector.lines.clear();
    }

    void TearDown() override
    {
        Resources::DestroyInstance();
        CLog::GetInstance()->SetOutput(nullptr);
        CLog::DestroyInstance();
        std::cout.rdbuf(mSavedCout);
        mProgramData.reset();
        fs::remove_all(mRoot);
    }

    void ConfigureLog(const std::string& inConf)
    {
        std::ofstream(mRoot / "log.conf") << inConf;
        CLog::GetInstance()->Configure((mRoot / "log.conf").string(), "");
    }

    fs::path mRoot;
    std::string mBinary;
    std::unique_ptr<ScopedEnv> mProgramData;
    std::ostringstream mCaptured;
    std::streambuf* mSavedCout = nullptr;
    LineCollector mCollector;
    Resources* mResources = nullptr;
};

} // namespace

TEST_F(ResourcesTest, DefaultSearchFoldersFollowTheModuleLocation)
{
    EXPECT_EQ(mResources->GetProductName(), "Brisquel 2");
    EXPECT_EQ(mResources->GetProgramDataPath(), (mRoot / "pd").string());
    EXPECT_TRUE(mResources->GetSearchFolders().empty());

    mResources->BuildDefaultSearchFolders();
    const std::string bundle = (mRoot / "Bundle.vst3").string();
    const std::string pd = (mRoot / "pd").string();
    const std::vector<std::string> expected = {
        mBinary,
        mBinary + "resources/",
        bundle + "/Contents/resources/",
        bundle + "/Contents/Resources/",
        bundle + "/Contents/",
        "",
        bundle + "/data/resources/",
        pd + "/Norvane/Brisquel 2/",
        pd + "/Norvane/Brisquel 2/resources/",
    };
    EXPECT_EQ(mResources->GetSearchFolders(), expected);
}

TEST_F(ResourcesTest, Tonebay3IsRenamedTonebay4)
{
    mResources->ResetForModulePath(mBinary + "Tonebay 3.so");
    EXPECT_EQ(mResources->GetProductName(), "Tonebay 4");
    mResources->BuildDefaultSearchFolders();
    const auto folders = mResources->GetSearchFolders();
    ASSERT_EQ(folders.size(), 9u);
    EXPECT_EQ(folders[7], (mRoot / "pd").string() + "/Norvane/Tonebay 4/");
    EXPECT_EQ(folders[8], (mRoot / "pd").string() + "/Norvane/Tonebay 4/resources/");
}

TEST_F(ResourcesTest, ResourcesFolderIsTriedFirstAndFoldersAreFound)
{
    const fs::path resources = mRoot / "instrument";
    Touch(resources / "a.xml");
    Touch(fs::path(mBinary) / "a.xml");
    Touch(fs::path(mBinary) / "b.xml");
    fs::create_directories(fs::path(mBinary) / "resources" / "images");

    mResources->SetResourcesFolder(resources.string());
    EXPECT_TRUE(mResources->GetSearchFolders().empty()); // setting the folder leaves the list alone
    std::string folder = "unchanged";
    ASSERT_TRUE(mResources->FindFile("a.xml", folder, true));
    EXPECT_EQ(folder, resources.string() + "/");
    ASSERT_TRUE(mResources->FindFile("b.xml", folder, true));
    EXPECT_EQ(folder, mBinary);
    ASSERT_TRUE(mResources->FindFile("images", folder, true));
    EXPECT_EQ(folder, mBinary + "resources/");
}

TEST_F(ResourcesTest, EmptyResourcesFolderTriesTheBareNameFirst)
{
    const fs::path savedCwd = fs::current_path();
    Touch(mRoot / "cwd" / "c.xml");
    Touch(fs::path(mBinary) / "c.xml");
    fs::current_path(mRoot / "cwd");
    std::string folder = "unchanged";
    const bool found = mResources->FindFile("c.xml", folder, true);
    fs::current_path(savedCwd);
    ASSERT_TRUE(found);
    EXPECT_EQ(folder, ""); // the working directory, before the module's folder
}

TEST_F(ResourcesTest, ALibraryIsNeverFoundInTheWorkingDirectory)
{
    const fs::path savedCwd = fs::current_path();
    Touch(mRoot / "cwd" / "libEngine.so");
    Touch(mRoot / "cwd" / "libOther.so.1");
    Touch(mRoot / "cwd" / "notes.so.txt");
    fs::current_path(mRoot / "cwd");
    std::string folder = "unchanged";
    const bool engine = mResources->FindFile("libEngine.so", folder, true);
    const bool other = mResources->FindFile("libOther.so.1", folder, true);
    const std::string folderAfterLibraries = folder;
    const bool text = mResources->FindFile("notes.so.txt", folder, true);
    fs::current_path(savedCwd);
    EXPECT_FALSE(engine);
    EXPECT_FALSE(other);
    EXPECT_EQ(folderAfterLibraries, "unchanged");
    EXPECT_TRUE(text); // not a library: the working directory still counts

    Touch(fs::path(mBinary) / "libEngine.so");
    fs::current_path(mRoot / "cwd");
    const bool inModuleFolder = mResources->FindFile("libEngine.so", folder, true);
    fs::current_path(savedCwd);
    EXPECT_TRUE(inModuleFolder);
    EXPECT_EQ(folder, mBinary);
}

TEST_F(ResourcesTest, MissingFileIsReportedWithTheTriedSearchPaths)
{
    mResources->SetResourcesFolder((mRoot / "instrument").string());
    std::string folder = "unchanged";
    EXPECT_FALSE(mResources->FindFile("none.xml", folder, true));
    EXPECT_EQ(folder, "unchanged");

    std::string tried;
    for (const auto& searchFolder : mResources->GetSearchFolders())
        tried += searchFolder + "none.xml\n";
    ASSERT_EQ(mCollector.lines.size(), 1u);
    const std::string& line = mCollector.lines[0];
    EXPECT_NE(line.find(" | description     | warning | [CONF] File not found on " + tried + "\n"), std::string::npos)
        << line;

    // Without the warning flag the report is at "info": absent from a log that passes warnings.
    mCollector.lines.clear();
    EXPECT_FALSE(mResources->FindFile("none.xml", folder, false));
    EXPECT_TRUE(mCollector.lines.empty());
    ConfigureLog("LogInRelease 1\ndescription info\n");
    EXPECT_FALSE(mResources->FindFile("none.xml", folder, false));
    ASSERT_EQ(mCollector.lines.size(), 1u);
    EXPECT_NE(mCollector.lines[0].find(" | info   | [CONF] File not found on "), std::string::npos);
}

TEST_F(ResourcesTest, AddNewResourcesPathPutsOneCopyFirst)
{
    const std::string added = (mRoot / "added").string();
    mResources->AddNewResourcesPath(added);
    mResources->AddNewResourcesPath(added + "/");
    auto folders = mResources->GetSearchFolders();
    ASSERT_EQ(folders.size(), 10u);
    EXPECT_EQ(folders[0], added + "/");
    EXPECT_EQ(mResources->GetResourcesFolder(), added + "/");

    // A folder already in the list moves to the front; the others keep their order.
    const std::string contents = (mRoot / "Bundle.vst3" / "Contents").string();
    mResources->AddNewResourcesPath(contents);
    folders = mResources->GetSearchFolders();
    ASSERT_EQ(folders.size(), 10u);
    EXPECT_EQ(folders[0], contents + "/");
    EXPECT_EQ(folders[1], added + "/");
    EXPECT_EQ(folders[2], mBinary);
    EXPECT_EQ(folders[6], "");
    EXPECT_EQ(mResources->GetResourcesFolder(), contents + "/");
}

TEST_F(ResourcesTest, AddNewResourcesPathWithEmptyFolderOnlyBuildsTheList)
{
    mResources->SetResourcesFolder((mRoot / "instrument").string());
    mResources->AddNewResourcesPath("");
    const auto folders = mResources->GetSearchFolders();
    ASSERT_EQ(folders.size(), 9u);
    EXPECT_EQ(folders[0], mBinary);
    EXPECT_EQ(mResources->GetResourcesFolder(), (mRoot / "instrument").string() + "/");
}

TEST_F(ResourcesTest, UnsetResourcesFolderIsReportedAsError)
{
    EXPECT_EQ(mResources->GetResourcesFolder(), "");
    ASSERT_EQ(mCollector.lines.size(), 1u);
    EXPECT_NE(mCollector.lines[0].find(" | description     | error  | Resources Folder not yet defined\n"),
              std::string::npos);
}

// What the module writes goes to the user folder under program data, never beside the module;
// it is made on first use, with its parents.
TEST_F(ResourcesTest, TheUserFolderLiesUnderProgramDataAndIsMadeOnFirstUse)
{
    const std::string userFolder = (mRoot / "pd").string() + "/Norvane/Brisquel 2";
    EXPECT_EQ(mResources->GetUserFolder(), userFolder);
    EXPECT_FALSE(fs::exists(mRoot / "pd"));

    EXPECT_EQ(mResources->MakeUserFolder("tmp"), userFolder + "/tmp");
    EXPECT_TRUE(fs::is_directory(userFolder + "/tmp"));
    EXPECT_EQ(mResources->MakeUserFolder(""), userFolder);

    // A folder that cannot be made (a file is in the way) is reported, not answered.
    Touch(userFolder + "/preset");
    mCollector.lines.clear();
    EXPECT_EQ(mResources->MakeUserFolder("preset"), "");
    ASSERT_FALSE(mCollector.lines.empty());
    EXPECT_NE(mCollector.lines.back().find("[CONF] Cannot make the folder " + userFolder + "/preset"),
              std::string::npos);

    // Without a program data folder there is no user folder at all (never one at the root).
    ScopedEnv noProgramData("NORVANE_PROGRAM_DATA", nullptr);
    ScopedEnv noXdg("XDG_DATA_HOME", nullptr);
    ScopedEnv noHome("HOME", nullptr);
    mResources->ResetForModulePath(mBinary + "Brisquel 2.so");
    EXPECT_EQ(mResources->GetUserFolder(), "");
    EXPECT_EQ(mResources->MakeUserFolder("tmp"), "");
}

// A save cut short by a crash leaves its temporary file beside the target. At start-up those of
// writers that no longer run are removed below the user folder, and so are their staging folders
// with what they hold; nothing else is: not a file or folder of a live process, not a name that only
// looks like ours, not a link or another folder, nothing outside.
TEST_F(ResourcesTest, StaleTemporariesOfDeadWritersAreRemovedOnceBelowTheUserFolder)
{
    const pid_t ended = testsupport::PidOfAnEndedProcess();
    ASSERT_GT(ended, 0);
    const std::string dead = std::to_string(ended);
    const std::string own = std::to_string(::getpid());
    const std::string parent = std::to_string(::getppid());

    const fs::path user = mRoot / "pd" / "Norvane" / "Brisquel 2";
    const std::string bank = "presets/Brisquel 2/User/My Bank/";
    struct Case
    {
        std::string mPath; // below the user folder
        bool mRemoved;
    };
    const std::vector<Case> cases = {
        {"tmp/plugin.pref.xml.tmp" + dead + "_0", true},
        {"tmp/.midi.xml." + dead + ".12.tmp", true},
        {bank + ".Soft Hammer." + dead + ".3.tmp", true},
        {bank + "Soft Hammer.tmp" + dead + "_7", true},
        {"tmp/plugin.pref.xml.tmp" + own + "_0", false},
        {"tmp/.midi.xml." + parent + ".1.tmp", false},
        {"tmp/plugin.pref.xml", false},
        {"tmp/plugin.pref.xml.tmp", false},
        {"tmp/notes.tmp" + dead + "_", false},
        {"tmp/.tmp" + dead + "_1", false},
        {"tmp/.." + dead + ".1.tmp", false},
        {"tmp/.midi.xml." + dead + ".tmp", false},
        {"tmp/plugin.pref.xml.tmp" + dead + "_0.bak", false},
        {"tmp/plugin.pref.xml.TMP" + dead + "_0", false},
        {"tmp/plugin.pref.xml.tmp-" + dead + "_0", false},
        {"tmp/plugin.pref.xml.tmp0_0", false},
    };
    for (const Case& test : cases)
        Touch(user / test.mPath);
    // A link and a folder named like a temporary, a stale-looking file outside the user folder.
    Touch(mRoot / "pd" / "Norvane" / ("Other.xml.tmp" + dead + "_1"));
    fs::create_symlink(mRoot / "pd" / "Norvane" / ("Other.xml.tmp" + dead + "_1"),
                       user / "tmp" / ("link.xml.tmp" + dead + "_1"));
    fs::create_directories(user / "tmp" / ("folder.tmp" + dead + "_2"));
    // Staging folders: a dead process's goes with its content, a live one's stays; a link of that
    // name is not followed.
    Touch(user / "tmp" / (".playlist-import." + dead + ".5.tmp") / "Gig.tbplaylist" / "song");
    Touch(user / "tmp" / (".playlist-import." + parent + ".6.tmp") / "song");
    fs::create_directories(mRoot / "outside");
    Touch(mRoot / "outside" / "keep");
    fs::create_directory_symlink(mRoot / "outside", user / "tmp" / (".playlist-import." + dead + ".7.tmp"));

    ConfigureLog("LogInRelease 1\ndescription notice\n");
    mCollector.lines.clear();
    mResources->RemoveStaleTemporaries();
    for (const Case& test : cases)
        EXPECT_EQ(fs::exists(user / test.mPath), !test.mRemoved) << test.mPath;
    EXPECT_TRUE(fs::exists(mRoot / "pd" / "Norvane" / ("Other.xml.tmp" + dead + "_1")));
    EXPECT_TRUE(fs::is_symlink(user / "tmp" / ("link.xml.tmp" + dead + "_1")));
    EXPECT_TRUE(fs::is_directory(user / "tmp" / ("folder.tmp" + dead + "_2")));
    EXPECT_FALSE(fs::exists(user / "tmp" / (".playlist-import." + dead + ".5.tmp")));
    EXPECT_TRUE(fs::exists(user / "tmp" / (".playlist-import." + parent + ".6.tmp") / "song"));
    EXPECT_TRUE(fs::exists(mRoot / "outside" / "keep"));
    size_t logged = 0;
    for (const std::string& line : mCollector.lines)
        if (line.find("[CONF] Removed the temporary file of an interrupted save: " + user.string()) !=
            std::string::npos)
            ++logged;
    EXPECT_EQ(logged, 5u);

    // Once per user folder: a later instance of the same process leaves the folder alone, also
    // after an instance of another user folder swept that one.
    const fs::path stale = user / "tmp" / ("plugin.pref.xml.tmp" + dead + "_9");
    Touch(stale);
    mResources->RemoveStaleTemporaries();
    EXPECT_TRUE(fs::exists(stale));
    const fs::path otherStale = mRoot / "pd2" / "Norvane" / "Brisquel 2" / "tmp" / ("plugin.pref.xml.tmp" + dead + "_1");
    Touch(otherStale);
    {
        ScopedEnv other("NORVANE_PROGRAM_DATA", (mRoot / "pd2").string());
        mResources->ResetForModulePath(mBinary + "Brisquel 2.so");
        mResources->RemoveStaleTemporaries();
        EXPECT_FALSE(fs::exists(otherStale));
    }
    mResources->ResetForModulePath(mBinary + "Brisquel 2.so");
    ASSERT_EQ(mResources->GetUserFolder(), user.string());
    mResources->RemoveStaleTemporaries();
    EXPECT_TRUE(fs::exists(stale));

    // The module loaded anew (as in a later process) sweeps again.
    Resources::DestroyInstance();
    mResources = Resources::GetInstance();
    mResources->ResetForModulePath(mBinary + "Brisquel 2.so");
    mResources->RemoveStaleTemporaries();
    EXPECT_FALSE(fs::exists(stale));
}

// A sweep reserved for later (an audio component's, done once it stayed): the immediate sweep leaves
// the folder to it meanwhile, a reservation never swept is taken again by the next caller, and the
// folder is swept once.
TEST_F(ResourcesTest, AReservedSweepOfStaleTemporariesLeavesTheFolderToIt)
{
    const pid_t ended = testsupport::PidOfAnEndedProcess();
    ASSERT_GT(ended, 0);
    const fs::path user = mRoot / "pd" / "Norvane" / "Brisquel 2";
    const fs::path stale = user / "tmp" / ("plugin.pref.xml.tmp" + std::to_string(ended) + "_0");
    Touch(stale);

    const std::vector<std::string> reserved = mResources->ReserveStaleTemporariesSweep();
    ASSERT_EQ(reserved.size(), 2u);
    EXPECT_EQ(reserved.front(), user.string());
    mResources->RemoveStaleTemporaries();
    EXPECT_TRUE(fs::exists(stale));

    // The first reservation was never swept (its instance closed at once): the next takes it.
    const std::vector<std::string> again = mResources->ReserveStaleTemporariesSweep();
    EXPECT_EQ(again, reserved);
    mResources->SweepReservedStaleTemporaries(again);
    EXPECT_FALSE(fs::exists(stale));

    Touch(stale);
    mResources->SweepReservedStaleTemporaries(reserved);
    EXPECT_TRUE(mResources->ReserveStaleTemporariesSweep().empty());
    mResources->RemoveStaleTemporaries();
    EXPECT_TRUE(fs::exists(stale));
}
