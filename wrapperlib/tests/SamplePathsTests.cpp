/*
 * Tests the path helpers on texts alone and on real folders and links, then the choice of a
 * samples folder by GetSamplesFolderPath. TempFolder gives a test its own place on disk and
 * deletes it afterwards. The SamplesFolder fixture points NORVANE_PROGRAM_DATA at such a folder
 * and resets the Resources singleton, so the tests using it change state of the whole process.
 * SetUp works out both candidate folders without creating either, and TearDown restores the
 * variable and resets the singleton again.
 */
#include "actions/SamplePaths.h"

#include "FileTools.h"
#include "LogCapture.h"
#include "Resources.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>

#include <unistd.h>

namespace fs = std::filesystem;
using namespace Norvane::WrapperLib;

namespace {

// A fresh folder under the system's temporary folder, removed with everything in it.
struct TempFolder
{
    TempFolder()
    {
        static int sCounter = 0;
        // The process id keeps test processes running side by side apart, the counter keeps
        // folders of one process apart.
        mPath = fs::temp_directory_path() /
                ("brisquel-samples-" + std::to_string(::getpid()) + "-" + std::to_string(++sCounter));
        fs::create_directories(mPath);
        // The temporary folder may itself be reached through a link. The tests compare with
        // resolved paths, so the base has to be resolved too, and canonical throws unless the
        // folder exists already.
        mPath = fs::canonical(mPath);
    }
    ~TempFolder()
    {
        std::error_code ignored;
        // The overload with an error code is used because an exception leaving a destructor would
        // end the program.
        fs::remove_all(mPath, ignored);
    }
    fs::path mPath;
};

} // namespace

TEST(SamplePaths, LexicalNormalisation)
{
    struct Case
    {
        const char* path;
        const char* normal;
    };
    // In "a/../../b" the first ".." cancels "a" and the second has nothing left to cancel, so it
    // stays; below a root it is dropped instead. Unlike std's lexically_normal, a path that
    // cancels out becomes empty rather than "." and a trailing slash goes.
    const Case cases[] = {
        {"a/./b/../c", "a/c"}, {"../x", "../x"}, {".", "."},         {"a/b/", "a/b"},
        {"a//b", "a/b"},       {"a/../../b", "../b"}, {"/x/./y/", "/x/y"}, {"/a/../../b", "/b"},
        {"", ""},              {"a/b/../..", ""},    {"../../a/../b", "../../b"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(NormalizePathLexically(c.path).u8string(), c.normal) << c.path;
}

TEST(SamplePaths, SeparatorsAndIndexTexts)
{
    EXPECT_EQ(NormalizePathSeparators(fs::u8path("C:\\Data\\Samples/x.wav")), "C:/Data/Samples/x.wav");
    EXPECT_EQ(NormalizePathSeparators(fs::u8path("/ü/é")), "/ü/é");

    // Stored texts from another machine may use backslashes: they are separators here too.
    EXPECT_EQ(NormalizePathForIndex("C:\\Data\\Samples\\..\\Inst\\"), "C:/Data/Inst");
    EXPECT_EQ(NormalizePathForIndex("/home/u/./s/"), "/home/u/s");
    EXPECT_EQ(NormalizePathForIndex("/home/u/Sons/Cordes/"), "/home/u/Sons/Cordes");
    // Backslashes have to become separators before the dots are handled: rel/../../x loses "rel"
    // to the first ".." and keeps the second.
    EXPECT_EQ(NormalizePathForIndex("rel\\..\\..\\x"), "../x");
}

TEST(SamplePaths, WeaklyCanonicalForm)
{
    TempFolder temp;
    fs::create_directories(temp.mPath / "real" / "sub");
    fs::create_directory_symlink(temp.mPath / "real", temp.mPath / "link");
    std::ofstream(temp.mPath / "real" / "sub" / "f.wav") << "x";

    // The existing head is resolved (link and ".."), the missing tail normalised.
    EXPECT_EQ(MakePathWeaklyCanonical(temp.mPath / "link" / "sub" / ".." / "missing" / "." / "f.wav"),
              temp.mPath / "real" / "missing" / "f.wav");
    EXPECT_EQ(MakePathWeaklyCanonical(temp.mPath / "link" / "sub" / "f.wav"), temp.mPath / "real" / "sub" / "f.wav");
    // Appending an empty path adds a trailing separator, which must not survive.
    EXPECT_EQ(MakePathWeaklyCanonical(temp.mPath / "link" / "sub" / ""), temp.mPath / "real" / "sub");
    // A file used as a folder: the head stops at the file.
    EXPECT_EQ(MakePathWeaklyCanonical(temp.mPath / "real" / "sub" / "f.wav" / ".." / "g.wav"),
              temp.mPath / "real" / "sub" / "f.wav" / ".." / "g.wav");

    // A relative path of which nothing exists is taken below the current folder.
    EXPECT_EQ(MakePathWeaklyCanonical("brisquel-missing-folder/../k.wav"), fs::canonical(fs::current_path()) / "k.wav");
    // Empty stays empty and is not taken as the current folder.
    EXPECT_EQ(MakePathWeaklyCanonical(""), fs::path());
}

namespace {

class SamplesFolder : public ::testing::Test
{
protected:
    void SetUp() override
    {
        if (const char* previous = std::getenv("NORVANE_PROGRAM_DATA"))
            mPrevious = previous;
        ::setenv("NORVANE_PROGRAM_DATA", mProgramData.mPath.c_str(), 1);
        Norvane::Resources::GetInstance()->ResetForModulePath(Norvane::GetDyLibFullPath());
        // The second folder lies outside the temporary one, so its name must not collide with that
        // of another test process.
        mName = "BrisquelTestInstrument-" + std::to_string(::getpid());
        mFirst = mProgramData.mPath.u8string() + "/Norvane/Samples/" + mName;
        using Norvane::GetDirectoryOfPath;
        mAbove = GetDirectoryOfPath(GetDirectoryOfPath(GetDirectoryOfPath(Norvane::GetDyLibFullPath())));
        mSecond = mAbove + "/data/sample/" + mName;
    }
    void TearDown() override
    {
        // Removal starts at the topmost folder the test made: if "data" was there before, only
        // "data/sample" and what is below it goes.
        if (!mCreatedAbove.empty())
        {
            std::error_code ignored;
            fs::remove_all(mCreatedAbove, ignored);
        }
        if (mPrevious.empty())
            ::unsetenv("NORVANE_PROGRAM_DATA");
        else
            ::setenv("NORVANE_PROGRAM_DATA", mPrevious.c_str(), 1);
        Norvane::Resources::GetInstance()->ResetForModulePath(Norvane::GetDyLibFullPath());
    }

    // Creates the folder three levels above the module, remembering the first folder that was new.
    void CreateSecond()
    {
        // Parents come first, since create_directory makes a single level.
        for (const std::string folder : {mAbove + "/data", mAbove + "/data/sample", mSecond})
            if (!fs::exists(folder))
            {
                if (mCreatedAbove.empty())
                    mCreatedAbove = folder;
                fs::create_directory(folder);
            }
    }

    // As a member it exists before SetUp and is removed only after TearDown.
    TempFolder mProgramData;
    // Stays empty when the variable was not set, and TearDown then unsets it.
    std::string mPrevious;
    std::string mName;
    std::string mFirst;
    std::string mAbove;
    std::string mSecond;
    std::string mCreatedAbove;
};

} // namespace

TEST_F(SamplesFolder, ProgramDataFolderIsCreatedWhenNeitherExists)
{
    // A leftover second folder would be chosen and defeat the test.
    ASSERT_FALSE(fs::exists(mSecond));
    LogCapture log("description info\n");
    EXPECT_EQ(GetSamplesFolderPath(mName), mFirst);
    EXPECT_TRUE(fs::is_directory(mFirst));
    EXPECT_THAT(log.mMessages, ::testing::Contains("[CONF] Samples located on " + mFirst));

    // Without a name: the Samples folder itself, which now holds a folder.
    EXPECT_EQ(GetSamplesFolderPath(""), mProgramData.mPath.u8string() + "/Norvane/Samples");
}

TEST_F(SamplesFolder, FolderBesideTheModuleReplacesAMissingOrEmptyOne)
{
    CreateSecond();
    EXPECT_EQ(GetSamplesFolderPath(mName), mSecond);
    // Choosing the second folder must not create the first as a side effect.
    EXPECT_FALSE(fs::exists(mFirst));

    fs::create_directories(mFirst); // empty: still the second
    EXPECT_EQ(GetSamplesFolderPath(mName), mSecond);

    std::ofstream(mFirst + "/a.wav") << "x"; // not empty: the first
    EXPECT_EQ(GetSamplesFolderPath(mName), mFirst);
}
