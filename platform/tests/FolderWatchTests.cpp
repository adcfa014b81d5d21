/*
 * Runs a FolderWatch on a fresh temporary folder and on a missing one, and checks which file names
 * reach its callback. Names are gathered in a Reports under its mutex, and the test blocks on the
 * condition variable until enough have come, so reports may arrive from another thread.
 */
#include "juce/FolderWatch.h"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <string>
#include <vector>

using Norvane::Platform::FolderWatch;
namespace fs = std::filesystem;

namespace {

struct Reports
{
    std::mutex mMutex;
    std::condition_variable mArrived;
    std::vector<std::string> mNames;

    // The callback captures this, so the Reports must outlive the watch it is given to; the tests
    // declare it first.
    FolderWatch::Changed Recorder()
    {
        return [this](const std::string& inName) {
            std::lock_guard<std::mutex> lock(mMutex);
            mNames.push_back(inName);
            mArrived.notify_all();
        };
    }
    // The count is checked under the lock before sleeping, so a report that came earlier is not
    // missed. False after ten seconds without enough names.
    bool WaitFor(size_t inCount)
    {
        std::unique_lock<std::mutex> lock(mMutex);
        return mArrived.wait_for(lock, std::chrono::seconds(10), [&] { return mNames.size() >= inCount; });
    }
};

fs::path NewFolder()
{
    // mkdtemp overwrites the X's in this string's own buffer, so pattern then holds the created
    // path; on failure the path is empty.
    std::string pattern = (fs::temp_directory_path() / "folder-watch-XXXXXX").string();
    return ::mkdtemp(pattern.data()) ? fs::path(pattern) : fs::path();
}

} // namespace

// Files of other names change unreported; a write to a watched one is reported with its name, a
// deletion too; nothing is reported once the watch is gone.
TEST(FolderWatch, ReportsChangesToTheFilesOfItsPrefixOnly)
{
    const fs::path folder = NewFolder();
    ASSERT_FALSE(folder.empty());
    Reports reports;
    {
        FolderWatch watch(folder.string(), "db.db3", reports.Recorder());
        ASSERT_TRUE(watch.Valid());
        std::ofstream(folder / "other.txt") << "x";
        std::ofstream(folder / "db.db3-wal") << "x";
        ASSERT_TRUE(reports.WaitFor(1));
        {
            std::lock_guard<std::mutex> lock(reports.mMutex);
            EXPECT_EQ(reports.mNames.front(), "db.db3-wal");
            reports.mNames.clear();
        }
        fs::remove(folder / "db.db3-wal");
        ASSERT_TRUE(reports.WaitFor(1));
    }
    std::ofstream(folder / "db.db3") << "x";
    {
        std::lock_guard<std::mutex> lock(reports.mMutex);
        // The one name left is the deletion's; a report of the write to db.db3 would make it two.
        EXPECT_EQ(reports.mNames.size(), 1u);
    }
    fs::remove_all(folder);
}

TEST(FolderWatch, AFolderThatDoesNotExistIsNotWatched)
{
    Reports reports;
    FolderWatch watch("/nonexistent/folder/for/a/watch", "db", reports.Recorder());
    EXPECT_FALSE(watch.Valid());
}
