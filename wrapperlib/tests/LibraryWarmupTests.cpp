#include "GUI/LibraryWarmup.h"

#include <gtest/gtest.h>

#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

using Norvane::WrapperLib::LibraryWarmup;

namespace {

// Hands out a distinct fake handle per name ("missing" fails) and records the opens and closes.
struct FakeLoader
{
    std::mutex mMutex;
    std::vector<std::string> mOpened;
    std::vector<std::thread::id> mOpenThreads;
    std::vector<std::string> mClosed;
    std::vector<std::string> mNames{"a", "missing", "b", "c"};

    LibraryWarmup::Opener Opener()
    {
        return [this](const std::string& inSoname) -> void* {
            const std::lock_guard<std::mutex> lock(mMutex);
            mOpenThreads.push_back(std::this_thread::get_id());
            if (inSoname == "missing")
                return nullptr;
            mOpened.push_back(inSoname);
            return &mNames[IndexOf(inSoname)];
        };
    }
    LibraryWarmup::Closer Closer()
    {
        return [this](void* inHandle) {
            const std::lock_guard<std::mutex> lock(mMutex);
            mClosed.push_back(*static_cast<std::string*>(inHandle));
        };
    }
    size_t IndexOf(const std::string& inName) const
    {
        for (size_t index = 0; index < mNames.size(); ++index)
            if (mNames[index] == inName)
                return index;
        return 0;
    }
};

} // namespace

TEST(LibraryWarmup, OpensInOrderOffTheCallersThreadKeepsThemOverStopAndClosesThemAtRelease)
{
    FakeLoader loader;
    LibraryWarmup warmup(loader.mNames, loader.Opener(), loader.Closer());
    auto waitForOpens = [&loader](size_t inCount) {
        while (true)
        {
            {
                const std::lock_guard<std::mutex> lock(loader.mMutex);
                if (loader.mOpenThreads.size() == inCount)
                    return;
            }
            std::this_thread::yield();
        }
    };
    warmup.Start();
    warmup.Start(); // running: no second thread
    waitForOpens(4);
    warmup.Stop();
    for (const std::thread::id thread : loader.mOpenThreads)
        EXPECT_NE(thread, std::this_thread::get_id());
    EXPECT_EQ(loader.mOpened, (std::vector<std::string>{"a", "b", "c"}));
    // Stopped, it keeps what it opened and opens nothing again while it holds it.
    EXPECT_TRUE(loader.mClosed.empty());
    warmup.Start();
    warmup.Stop();
    EXPECT_EQ(loader.mOpenThreads.size(), 4u);
    // Released, the failed open is neither kept nor closed; the others close in the reverse order,
    // and a later start opens them again.
    warmup.Release();
    EXPECT_EQ(loader.mClosed, (std::vector<std::string>{"c", "b", "a"}));
    warmup.Start();
    waitForOpens(8);
    warmup.Release();
    EXPECT_EQ(loader.mClosed.size(), 6u);
}

TEST(LibraryWarmup, StopDuringAnOpenWaitsForItAndReleaseClosesWhatWasOpened)
{
    std::mutex mutex;
    std::condition_variable changed;
    bool entered = false;
    bool released = false;
    std::vector<std::string> opened;
    std::vector<void*> closed;
    int handles[3] = {};
    const std::vector<std::string> names{"first", "second", "third"};
    LibraryWarmup warmup(
        names,
        [&](const std::string& inSoname) -> void* {
            std::unique_lock<std::mutex> lock(mutex);
            opened.push_back(inSoname);
            if (inSoname == "first")
            {
                entered = true;
                changed.notify_all();
                changed.wait(lock, [&] { return released; });
            }
            return &handles[opened.size() - 1];
        },
        [&](void* inHandle) {
            const std::lock_guard<std::mutex> lock(mutex);
            closed.push_back(inHandle);
        });
    warmup.Start();
    {
        std::unique_lock<std::mutex> lock(mutex);
        changed.wait(lock, [&] { return entered; });
    }
    // Stop is asked while "first" is being opened, which ends only after that.
    std::thread stopper([&] { warmup.Stop(); });
    {
        const std::lock_guard<std::mutex> lock(mutex);
        released = true;
    }
    changed.notify_all();
    stopper.join();
    warmup.Release();
    // Whatever was opened is closed again, the open under way included.
    ASSERT_FALSE(opened.empty());
    EXPECT_EQ(opened.front(), "first");
    EXPECT_EQ(closed.size(), opened.size());
}
