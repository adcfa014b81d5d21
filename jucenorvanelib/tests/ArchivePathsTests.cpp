/*
 * Checks the rules that keep paths taken from an archive inside one folder. A check on the text
 * alone comes first, then the separator and UTF-8 conversions, then the resolving of destinations
 * against a real directory tree with symbolic links. The fixture puts a "target" folder beside an
 * "outside" folder, so that a link can lead from one to the other, and deletes both when a test
 * ends.
 */
#include "Preset/ArchivePaths.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include <unistd.h>

namespace fs = std::filesystem;
using namespace Norvane::JuceNorvaneLib::ArchivePaths;

namespace {

class ArchivePathsTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The process id and the test name make the folder unique, so test processes running at
        // once don't delete each other's trees.
        mFolder = fs::path(::testing::TempDir()) /
                  ("brisquel_paths_" + std::to_string(::getpid()) + "_" +
                   ::testing::UnitTest::GetInstance()->current_test_info()->name());
        // A tree left by an earlier run that had the same process id would make the link creation
        // fail.
        fs::remove_all(mFolder);
        fs::create_directories(mFolder / "target" / "sub");
        fs::create_directories(mFolder / "outside");
    }
    void TearDown() override { fs::remove_all(mFolder); }

    fs::path mFolder;
};

} // namespace

TEST(ArchivePaths, RelativeArchivePaths)
{
    for (const char* good : {"x", "Samples/a.wav", "Samples\\User\\a.wav", "a/./b", "..x/y", "x..", "C:/x"})
        EXPECT_TRUE(IsSafeRelativePath(good)) << good;
    // The length 3 keeps the embedded null in the last text; without it the string would end at
    // "a" and be a good path. "a/.." is refused although it climbs no higher than its start.
    for (const std::string& bad : {std::string(), std::string("/tmp/x"), std::string("\\tmp\\x"),
                                   std::string("../x"), std::string("..\\x"), std::string("a/../../x"),
                                   std::string("a/.."), std::string(".."), std::string("a\0b", 3)})
        EXPECT_FALSE(IsSafeRelativePath(bad)) << bad;
}

TEST(ArchivePaths, SeparatorsAndWideTextConvertAtTheBoundary)
{
    EXPECT_EQ(ToFileSystemSeparators("key\\User\\Pack\\Name"), "key/User/Pack/Name");
    EXPECT_EQ(Utf8ToWide("Fl\xc3\xbcgel/\xe2\x82\xac"), L"Fl\u00fcgel/\u20ac");
    EXPECT_EQ(WideToUtf8(L"Fl\u00fcgel/\u20ac"), "Fl\xc3\xbcgel/\xe2\x82\xac");
    // The byte 0xff occurs nowhere in valid UTF-8.
    EXPECT_THROW(Utf8ToWide("\xff"), std::runtime_error);
}

TEST_F(ArchivePathsTest, DestinationsMustStayInsideTheFolder)
{
    const fs::path target = mFolder / "target";
    fs::create_directory_symlink(mFolder / "outside", target / "escape");
    fs::create_directory_symlink(target / "sub", target / "inner");
    fs::create_symlink(mFolder / "outside" / "victim", target / "leaf");
    // A relative link is read from the folder that holds it, so this one leads from target/sub up
    // two levels to "outside".
    fs::create_directory_symlink("../../outside", target / "sub" / "relative");
    // This link names itself, so following it never reaches a folder.
    fs::create_symlink("loop", target / "loop");

    struct Case
    {
        std::string path;
        bool inside;
    };
    const Case cases[] = {
        {"a.wav", true},
        {"sub/new/a.wav", true},
        {"sub\\a.wav", true},
        {(target / "sub" / "a.wav").string(), true},
        {"inner/a.wav", true}, // a link that stays inside
        {"../x", false},
        {"sub/../../x", false},
        {"/tmp/x", false},
        {(mFolder / "outside" / "x").string(), false},
        {"escape/x", false}, // a link that leads out
        {"escape/deeper/x", false},
        {"leaf", false}, // a file link that leads out, even to a file not there yet
        {"sub/relative/x", false},
        {"loop/x", false},
        {".", false},
        {"sub/..", false},
        {"", false},
    };
    for (const Case& c : cases)
    {
        fs::path resolved;
        EXPECT_EQ(ResolveInsideFolder(target, c.path, resolved), c.inside) << c.path;
        // A path outside the target would need ".." as its first step when written relative to it.
        if (c.inside)
            EXPECT_EQ(resolved.lexically_relative(target).begin()->string() == "..", false) << resolved;
    }

    // The folder itself may be reached through a link.
    fs::create_directory_symlink(target, mFolder / "alias");
    fs::path resolved;
    EXPECT_TRUE(ResolveInsideFolder(mFolder / "alias", "sub/x", resolved));
    // The base is given by its alias and the path by its real name, so a comparison of the two
    // texts would refuse it.
    EXPECT_TRUE(ResolveInsideFolder(mFolder / "alias", (target / "sub" / "x").string(), resolved));
    EXPECT_FALSE(ResolveInsideFolder(mFolder / "alias", "escape/x", resolved));
}
