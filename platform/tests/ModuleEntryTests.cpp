/*
 * Checks how the module finds its own folder and how its entry and exit calls are counted. The
 * count and the handle are shared by the whole process, so each test pairs its entries with exits
 * and leaves the count at zero for the next one.
 */
#include "vst3/ModuleEntry.h"

#include <gtest/gtest.h>

#include <limits.h>
#include <unistd.h>

extern "C" {
bool ModuleEntry(void* sharedLibraryHandle);
bool ModuleExit();
bool InitDll();
bool ExitDll();
}

using Norvane::Vst3::CutAfterLastSeparator;

TEST(ModuleEntry, CutsThePathAfterItsLastSeparator)
{
    // A path without a separator comes back whole, not empty; one ending in a separator is
    // unchanged.
    const std::pair<std::string, std::string> cases[] = {
        {"/usr/lib/vst3/Brisquel 2.vst3/Contents/x86_64-linux/Brisquel 2.so",
         "/usr/lib/vst3/Brisquel 2.vst3/Contents/x86_64-linux/"},
        {"/module.so", "/"},
        {"module.so", "module.so"},
        {"", ""},
        {"/folder/", "/folder/"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(CutAfterLastSeparator(c.first), c.second) << c.first;
}

TEST(ModuleEntry, FindsTheFolderOfTheFileHoldingTheCode)
{
    // Linked into this test program: its folder.
    char buffer[PATH_MAX];
    // readlink writes no terminating zero, so the string below is built from the returned length.
    const ssize_t length = readlink("/proc/self/exe", buffer, sizeof buffer - 1);
    ASSERT_GT(length, 0);
    const std::string executable(buffer, static_cast<size_t>(length));
    EXPECT_EQ(Norvane::Vst3::GetModuleFolder(), executable.substr(0, executable.rfind('/') + 1));
}

TEST(ModuleEntry, KeepsTheFirstHandleUntilTheLastExit)
{
    // Only the addresses of these two serve, as handles that can be told apart.
    int first = 0;
    int second = 0;
    EXPECT_TRUE(InitDll());
    EXPECT_TRUE(ModuleEntry(&first));
    EXPECT_TRUE(ModuleEntry(&second));
    EXPECT_EQ(Norvane::Vst3::GetModuleHandle(), &first);
    EXPECT_EQ(Norvane::Vst3::GetModuleEntryCount(), 2);
    EXPECT_TRUE(ModuleExit());
    EXPECT_EQ(Norvane::Vst3::GetModuleHandle(), &first);
    EXPECT_TRUE(ModuleExit());
    EXPECT_EQ(Norvane::Vst3::GetModuleHandle(), nullptr);
    // An exit without entry changes nothing and still answers true.
    EXPECT_TRUE(ModuleExit());
    // The extra exit must not take the count to -1, or the next entry would bring it to 0 and not
    // count as the first.
    EXPECT_EQ(Norvane::Vst3::GetModuleEntryCount(), 0);
    EXPECT_TRUE(ExitDll());
}

namespace {
// The action lambdas capture nothing, so their counters need static storage.
int sFirstEntries = 0;
int sLastExits = 0;
} // namespace

TEST(ModuleEntry, RunsItsActionsAtTheFirstEntryAndTheLastExit)
{
    Norvane::Vst3::SetModuleActions([] { ++sFirstEntries; }, [] { ++sLastExits; });
    int handle = 0;
    // The second round shows that the actions run again once the count has been back at zero.
    for (int round = 1; round <= 2; ++round)
    {
        EXPECT_TRUE(ModuleEntry(&handle));
        EXPECT_TRUE(ModuleEntry(&handle));
        EXPECT_TRUE(ModuleExit());
        EXPECT_EQ(sFirstEntries, round);
        // In round 1, two entries and one exit leave one entry open, so the exit action has run 0
        // times; the next exit makes it 1.
        EXPECT_EQ(sLastExits, round - 1);
        EXPECT_TRUE(ModuleExit());
        EXPECT_TRUE(ModuleExit()); // unbalanced: nothing
        EXPECT_EQ(sLastExits, round);
    }
    // Removes the actions, so the entry below leaves sFirstEntries at 2 and later tests do not run
    // them.
    Norvane::Vst3::SetModuleActions(nullptr, nullptr);
    EXPECT_TRUE(ModuleEntry(&handle));
    EXPECT_TRUE(ModuleExit());
    EXPECT_EQ(sFirstEntries, 2);
}
