// The trampolines of platform/lazylibs/ over the tests' own library (lazylibs/LazyTestLibrary.c),
// which this binary does not link: the first call opens it.

#include <dlfcn.h>

#include <gtest/gtest.h>

#include <cstring>

extern "C" {
int LazyTestFormat(char* outText, unsigned long inSize, const char* inFormat, ...);
void LazyTestAbsentLibraryFunction();
void LazyTestNotInZlib();
}

namespace {

bool IsLoaded(const char* inSoname)
{
    void* handle = dlopen(inSoname, RTLD_NOW | RTLD_NOLOAD);
    if (handle)
        dlclose(handle);
    return handle != nullptr;
}

} // namespace

TEST(LazyLibrary, TheFirstCallOpensTheLibraryWithEveryArgumentKept)
{
    ASSERT_FALSE(IsLoaded("libnorvane_lazytest.so"));
    char text[128] = {};
    // All six integer argument registers, the eight vector ones and the variadic count go through
    // the resolver, which calls into the dynamic loader before the library is reached.
    const int length = LazyTestFormat(text, sizeof text, "%d %d %d %g %g %g %g %g %g %g %g", 1, 2, 3,
        0.5, 1.5, 2.5, 3.5, 4.5, 5.5, 6.5, 7.5);
    EXPECT_STREQ(text, "1 2 3 0.5 1.5 2.5 3.5 4.5 5.5 6.5 7.5");
    EXPECT_EQ(length, static_cast<int>(std::strlen(text)));
    EXPECT_TRUE(IsLoaded("libnorvane_lazytest.so"));
    EXPECT_EQ(LazyTestFormat(text, sizeof text, "%s", "again"), 5);
    EXPECT_STREQ(text, "again");
}

TEST(LazyLibraryDeathTest, AMissingLibraryOrFunctionStopsWithOneLineNamingIt)
{
    struct Case
    {
        void (*mCall)();
        const char* mMessage;
    };
    const Case cases[] = {
        {LazyTestAbsentLibraryFunction, "cannot load libnorvane_absent\\.so "},
        {LazyTestNotInZlib, "cannot find LazyTestNotInZlib in libz\\.so\\.1 "},
    };
    for (const Case& c : cases)
        EXPECT_DEATH(c.mCall(), c.mMessage);
}
