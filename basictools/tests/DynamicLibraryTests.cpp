#include "FileTools.h"

#include <gtest/gtest.h>

using Norvane::DynamicLibrary;

TEST(DynamicLibrary, LoadsALibraryAndResolvesASymbol)
{
    DynamicLibrary library;
    ASSERT_TRUE(library.LoadLib(BRISQUEL_TEST_LIB_PATH, false)) << library.mLastError;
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
