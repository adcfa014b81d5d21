// The store's lock: re-entrant on the thread that holds it, exclusive against other threads and
// processes until the outermost holder lets it go.
#include "StoreLock.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <future>
#include <string>

namespace fs = std::filesystem;
using Norvane::StoreLock;

namespace {

bool BusyForAnotherThread(const std::string& inFolder)
{
    return std::async(std::launch::async, [&] { return StoreLock(inFolder, 50).IsBusy(); }).get();
}

} // namespace

TEST(StoreLock, TheHoldingThreadTakesItAgainAndOthersWaitForTheOutermost)
{
    char pattern[] = "/tmp/store-lock-XXXXXX";
    ASSERT_NE(::mkdtemp(pattern), nullptr);
    const std::string folder = pattern;
    {
        const StoreLock outer(folder, 50);
        ASSERT_FALSE(outer.IsBusy());
        {
            const StoreLock inner(folder, 50);
            EXPECT_FALSE(inner.IsBusy());
            EXPECT_TRUE(BusyForAnotherThread(folder));
        }
        // The inner one's end lets nothing go.
        EXPECT_TRUE(BusyForAnotherThread(folder));
    }
    EXPECT_FALSE(BusyForAnotherThread(folder));
    fs::remove_all(folder);
}
