/*
 * Pins down the path helpers with tables of inputs and expected texts, then the lookups that
 * depend on the environment, the path of the running module, the state of a file on disk and the
 * loading of libraries by name. The environment cases hold their changes in ScopedEnv objects, one
 * block for each combination of variables. The file state test works on one path and compares the
 * states read before and after each change to it.
 */
#include "ScopedEnv.h"
#include "FileTools.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <string>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace Norvane;

namespace {


struct PathCase
{
    std::string input;
    std::string expected;
};

} // namespace

TEST(FileTools, GetDirectoryOfPath)
{
    // Separators at the end belong to the name before them, so "/a/b//" gives "/a". What lies
    // directly under the root gives an empty text, not "/".
    const PathCase cases[] = {
        {"C:/a/b/file.txt", "C:/a/b"},
        {"/a/b/", "/a"}, // a folder path yields its parent
        {"/a/b//", "/a"},
        {"C:\\a\\b\\file.txt", "C:/a/b"}, // backslashes are separators too
        {"/file", ""},
        {"", ""},
        {"/", ""},
        {"\\", ""},
        {"file.txt", ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(GetDirectoryOfPath(c.input), c.expected) << c.input;
}

TEST(FileTools, GetFileNameOfPath)
{
    const PathCase cases[] = {
        {"/a/b.txt", "b.txt"},
        {"/a/b/", ""},
        {"C:\\a\\b.txt", "C:\\a\\b.txt"}, // only "/" separates here
        {"name", "name"},
        {"", ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(GetFileNameOfPath(c.input), c.expected) << c.input;
}

TEST(FileTools, RemoveFileExtension)
{
    // The last dot counts, and only inside the last part of the path: "/a/b.c.d" loses ".d", while
    // ".hidden" is all extension and leaves nothing.
    const PathCase cases[] = {
        {"/a.b/c", "/a.b/c"}, // the dot belongs to a folder
        {"/a/b.c.d", "/a/b.c"},
        {".hidden", ""},
        {"noext", "noext"},
        {"/a/b.", "/a/b"},
        {"Brisquel 2.so", "Brisquel 2"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(RemoveFileExtension(c.input), c.expected) << c.input;
}

TEST(FileTools, GetFileExtension)
{
    // The dot is part of the result. Since a path without an extension comes back whole, a result
    // that is not empty does not prove that there is one.
    const PathCase cases[] = {
        {"x.tar.gz", ".gz"},
        {"/a/b.", "."},
        {"/a.b/c", "/a.b/c"}, // no extension: the whole path
        {"noext", "noext"},
        {"/a/.conf", ".conf"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(GetFileExtension(c.input), c.expected) << c.input;
}

TEST(FileTools, RemoveLibPrefix)
{
    // The three letters are cut whatever follows them, so "library" becomes "rary". The comparison
    // minds upper case, and a text shorter than the prefix stays as it is.
    const PathCase cases[] = {
        {"libengine.so", "engine.so"}, {"library", "rary"}, {"lib", ""},
        {"Libengine.so", "Libengine.so"}, {"li", "li"}, {"", ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(RemoveLibPrefix(c.input), c.expected) << c.input;
    EXPECT_EQ(GetPathSeparator(), "/");
}

TEST(FileTools, GetFolderOrParentOfData)
{
    struct Case
    {
        std::string input;
        std::string folder;
        bool result;
    };
    // Only a folder named exactly "data" is stepped over: "/x/data/file.xml" gives "/x" and true.
    // Otherwise the file's own folder is given, with false.
    const Case cases[] = {
        {"/x/data/file.xml", "/x", true},
        {"/x/Data/file.xml", "/x/Data", false},
        {"/x/mydata/file.xml", "/x/mydata", false},
        {"file.xml", "", false},
    };
    for (const auto& c : cases)
    {
        // The old value shows that the output is overwritten even when the result is false;
        // "file.xml" leaves it empty.
        std::string folder = "old";
        EXPECT_EQ(GetFolderOrParentOfData(c.input, folder), c.result) << c.input;
        EXPECT_EQ(folder, c.folder) << c.input;
    }
}

TEST(FileTools, KnownFoldersComeFromTheEnvironment)
{
    ScopedEnv home("HOME", "/home/u");
    std::string path;
    {
        ScopedEnv pd("NORVANE_PROGRAM_DATA", "/pd");
        // With both variables set, NORVANE_PROGRAM_DATA wins over XDG_DATA_HOME.
        ScopedEnv xdg("XDG_DATA_HOME", "/xdg");
        ASSERT_TRUE(GetKnownFolderPath(KnownFolder::ProgramData, path));
        EXPECT_EQ(path, "/pd");
    }
    {
        ScopedEnv pd("NORVANE_PROGRAM_DATA", nullptr);
        ScopedEnv xdg("XDG_DATA_HOME", "/xdg");
        ASSERT_TRUE(GetKnownFolderPath(KnownFolder::ProgramData, path));
        EXPECT_EQ(path, "/xdg");
    }
    {
        // A relative value would depend on the working directory: it is ignored.
        ScopedEnv pd("NORVANE_PROGRAM_DATA", "relative/pd");
        // With this one unset as well, the folder is derived from HOME.
        ScopedEnv xdg("XDG_DATA_HOME", nullptr);
        ASSERT_TRUE(GetKnownFolderPath(KnownFolder::ProgramData, path));
        EXPECT_EQ(path, "/home/u/.local/share");
    }
    {
        ScopedEnv desktop("XDG_DESKTOP_DIR", "/desk");
        ASSERT_TRUE(GetKnownFolderPath(KnownFolder::Desktop, path));
        EXPECT_EQ(path, "/desk");
    }
    {
        ScopedEnv desktop("XDG_DESKTOP_DIR", nullptr);
        ASSERT_TRUE(GetKnownFolderPath(KnownFolder::Desktop, path));
        EXPECT_EQ(path, "/home/u/Desktop");
        // With neither variable there is nothing to derive the Desktop from: the call fails and
        // has to leave the caller's text untouched.
        ScopedEnv noHome("HOME", nullptr);
        path = "kept";
        EXPECT_FALSE(GetKnownFolderPath(KnownFolder::Desktop, path));
        EXPECT_EQ(path, "kept");
    }
}

TEST(FileTools, ModuleAndHostPaths)
{
    // The tests link the library statically: the module is the test executable.
    const std::string host = GetHostFullPath();
    ASSERT_FALSE(host.empty());
    EXPECT_EQ(host.front(), '/');
    EXPECT_EQ(GetDyLibFullPath(), host);
    EXPECT_FALSE(IsTestHost());
}

// A file's state tells a rewrite or a replacement from the file as it was, and only a file left
// alone for some seconds counts as settled: its change time can not be set back, so a fresh file is
// never settled when the change time counts.
TEST(FileTools, FileStateTellsChangesAndSettlesOnlyOldFiles)
{
    namespace fs = std::filesystem;
    const fs::path folder = fs::path(::testing::TempDir()) / ("filestate-" + std::to_string(::getpid()));
    fs::remove_all(folder);
    fs::create_directories(folder);
    const std::string path = (folder / "a.xml").string();
    std::ofstream(path) << "one";

    FileState first;
    ASSERT_TRUE(ReadFileState(path, first));
    FileState again;
    ASSERT_TRUE(ReadFileState(path, again));
    EXPECT_TRUE(first == again);
    EXPECT_FALSE(ReadFileState(folder.string(), again)) << "a folder is no regular file";
    EXPECT_FALSE(ReadFileState((folder / "missing").string(), again));

    // The new text has five bytes against three before, so the difference does not hang on how
    // finely the file system records times.
    std::ofstream(path) << "three";
    ASSERT_TRUE(ReadFileState(path, again));
    EXPECT_FALSE(first == again) << "rewritten with another size";
    const std::string other = (folder / "b.xml").string();
    // The replacement is a separate file moved over the old path, and it holds three bytes where
    // the old one held five.
    std::ofstream(other) << "one";
    fs::rename(other, path);
    FileState replaced;
    ASSERT_TRUE(ReadFileState(path, replaced));
    EXPECT_FALSE(again == replaced) << "replaced by a rename";

    EXPECT_FALSE(IsFileStateSettled(replaced, false));
    // Ten seconds back is old enough to settle. The call sets the access and modification times
    // only; the system stamps the change time with the present moment, which the last check relies
    // on.
    const timespec old[2] = {{std::time(nullptr) - 10, 0}, {std::time(nullptr) - 10, 0}};
    ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), old, 0), 0);
    FileState aged;
    ASSERT_TRUE(ReadFileState(path, aged));
    EXPECT_TRUE(IsFileStateSettled(aged, false));
    EXPECT_FALSE(IsFileStateSettled(aged, true)) << "its change time is now";
    fs::remove_all(folder);
}

TEST(DynamicLibrary, LoadsByBareNameFromTheSystemPathAndNamesAFailedPath)
{
    DynamicLibrary library;
    ASSERT_TRUE(library.LoadLib("libm.so.6", false)) << library.mLastError;
    EXPECT_NE(library.GetSymbol("cos"), nullptr);

    DynamicLibrary missing;
    EXPECT_FALSE(missing.LoadLib("/nonexistent/libnothing.so", false));
    EXPECT_THAT(missing.mLastError, ::testing::HasSubstr("/nonexistent/libnothing.so"));
}

TEST(DynamicLibrary, RefusesPathsResolvedAgainstTheWorkingDirectory)
{
    // A path with a slash that does not begin with one would be resolved by the system loader
    // against the working directory. These are refused, as is an empty name, while a bare name
    // goes to the loader's own search.
    for (const char* path : {"sub/libm.so.6", "./libm.so.6", ""})
    {
        DynamicLibrary library;
        EXPECT_FALSE(library.LoadLib(path, false)) << path;
        EXPECT_EQ(library.mHandle, nullptr);
        EXPECT_FALSE(library.mLastError.empty());
    }
}
