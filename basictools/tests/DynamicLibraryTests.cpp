/*
 * Loads shared libraries through DynamicLibrary and checks both outcomes: a good file gives
 * working symbols, a bad one gives false, a null handle and an error text. The refusal tests build
 * their files in a temporary folder named with the process id, ask CheckSharedLibraryFile first
 * and then expect LoadLib to refuse the same path with a text that begins with it.
 */
#include "DamagedLibraries.h"
#include "FileTools.h"
#include "NamedPipe.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include <unistd.h>

using Norvane::DynamicLibrary;

TEST(DynamicLibrary, LoadsALibraryAndResolvesASymbol)
{
    DynamicLibrary library;
    ASSERT_TRUE(library.LoadLib(BRISQUEL_TEST_LIB_PATH, false)) << library.mLastError;
    // The lookup goes by name alone, so the cast has to state the function's true signature;
    // calling through a wrong one is undefined.
    auto answer = reinterpret_cast<int (*)()>(library.GetSymbol("BrisquelTestLibAnswer"));
    ASSERT_NE(answer, nullptr);
    EXPECT_EQ(answer(), 42);
    EXPECT_EQ(library.GetSymbol("NoSuchSymbol"), nullptr);
}

TEST(DynamicLibrary, MissingFileGivesFalseAndAnErrorText)
{
    DynamicLibrary library;
    EXPECT_FALSE(library.LoadLib("/nonexistent/folder/libnothing.so", false));
    EXPECT_EQ(library.mHandle, nullptr);
    EXPECT_FALSE(library.mLastError.empty());
    EXPECT_EQ(library.GetSymbol("BrisquelTestLibAnswer"), nullptr);
}

// A damaged library file given by its path is refused before the system loader maps it (which
// would fault on a segment cut short): a clear reason naming the file, and no signal.
TEST(DynamicLibrary, DamagedFilesAreRefusedBeforeLoading)
{
    std::string reason;
    EXPECT_TRUE(Norvane::CheckSharedLibraryFile(BRISQUEL_TEST_LIB_PATH, reason)) << reason;

    const std::filesystem::path folder =
        std::filesystem::temp_directory_path() / ("damaged_libs_" + std::to_string(::getpid()));
    std::filesystem::create_directories(folder);
    int index = 0;
    for (const testsupport::DamagedLibrary& damaged : testsupport::DamagedCopiesOf(BRISQUEL_TEST_LIB_PATH))
    {
        SCOPED_TRACE(damaged.mName);
        // The index gives each damaged copy a file of its own: libdamaged0.so, libdamaged1.so and
        // so on.
        const std::string path = (folder / ("libdamaged" + std::to_string(index++) + ".so")).string();
        // The stream is a temporary, so the file is flushed and closed at the end of this
        // statement, before the check below reads it.
        std::ofstream(path, std::ios::binary) << damaged.mBytes;
        EXPECT_FALSE(Norvane::CheckSharedLibraryFile(path, reason));
        EXPECT_FALSE(reason.empty());
        DynamicLibrary library;
        EXPECT_FALSE(library.LoadLib(path, false));
        EXPECT_EQ(library.mHandle, nullptr);
        // With a start position of 0, rfind can match only at the beginning, so a result of 0
        // means the text starts with the path and the fixed words. The detailed reason after them
        // is left open.
        EXPECT_EQ(library.mLastError.rfind(path + ": not a shared library for this machine: ", 0), 0u)
            << library.mLastError;
    }
    std::filesystem::remove_all(folder);
}

// What is not a regular file is refused by its type before anything opens it: opening a named pipe
// would wait for a writer that never comes.
TEST(DynamicLibrary, FilesThatAreNotRegularAreRefusedWithoutBlocking)
{
    const std::filesystem::path folder =
        std::filesystem::temp_directory_path() / ("irregular_libs_" + std::to_string(::getpid()));
    std::filesystem::create_directories(folder / "libfolder.so");
    const std::string pipePath = (folder / "libpipe.so").string();
    testsupport::NamedPipe pipe(pipePath);
    ASSERT_TRUE(pipe.IsMade());

    for (const std::string& path : {pipePath, (folder / "libfolder.so").string()})
    {
        SCOPED_TRACE(path);
        std::string reason;
        // Both flags start as true, the wrong answer, so a call that never ran can not pass the
        // checks below.
        bool checked = true;
        DynamicLibrary library;
        bool loaded = true;
        EXPECT_TRUE(pipe.ReturnsWithoutWriter([&] {
            checked = Norvane::CheckSharedLibraryFile(path, reason);
            loaded = library.LoadLib(path, false);
        }));
        EXPECT_FALSE(checked);
        EXPECT_EQ(reason, "not a regular file");
        EXPECT_FALSE(loaded);
        EXPECT_EQ(library.mLastError, path + ": not a shared library for this machine: not a regular file");
    }
    std::filesystem::remove_all(folder);
}
