/*
 * Takes an exclusive flock on a folder's lock file in the constructor and gives it back in the
 * destructor. A process-wide table under one mutex keeps the descriptor, owning thread and depth
 * of each held lock; the constructor asks it before trying the file, and the destructor counts
 * down in it. The constructor reports through flags: neither is set when the folder or its lock
 * file cannot be used.
 */
#include "StoreLock.h"

#include <cerrno>
#include <chrono>
#include <map>
#include <mutex>
#include <thread>
#include <utility>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace Norvane {

namespace {

// The locks this process holds, by the folder's device and inode: flock on a second descriptor of
// the same file would wait for this process's own lock, so a thread that holds it counts again.
struct HeldLock
{
    int mDescriptor = -1;
    std::thread::id mOwner;
    int mDepth = 0;
};

std::mutex& HeldLocksMutex()
{
    static std::mutex mutex;
    return mutex;
}

std::map<std::pair<dev_t, ino_t>, HeldLock>& HeldLocks()
{
    static std::map<std::pair<dev_t, ino_t>, HeldLock> locks;
    return locks;
}

} // namespace

StoreLock::StoreLock(const std::string& inFolder, int inTimeoutMilliseconds)
{
    if (inFolder.empty())
        return;
    struct stat status{};
    // lstat sees the link itself, so this test must come before stat, which follows it.
    if (::lstat(inFolder.c_str(), &status) == 0 && S_ISLNK(status.st_mode))
    {
        mLinkedFolder = true;
        return;
    }
    if (::stat(inFolder.c_str(), &status) != 0 || !S_ISDIR(status.st_mode))
        return;
    // Device and inode name the folder itself, so different spellings of its path share one entry.
    const std::pair<dev_t, ino_t> key{status.st_dev, status.st_ino};
    const std::string path = inFolder + "/" + kLockFileName;
    // Checked only after an attempt, so a timeout of 0 still tries once.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(inTimeoutMilliseconds);
    int descriptor = -1;
    for (;;)
    {
        {
            const std::lock_guard<std::mutex> guard(HeldLocksMutex());
            auto& locks = HeldLocks();
            const auto held = locks.find(key);
            if (held != locks.end() && held->second.mOwner == std::this_thread::get_id())
            {
                ++held->second.mDepth;
                mKey = key;
                mHeld = true;
                if (descriptor >= 0)
                    ::close(descriptor);
                return;
            }
            if (held == locks.end())
            {
                // Never through a link: the lock file is the store's own.
                if (descriptor < 0)
                    descriptor = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK, 0644);
                if (descriptor < 0)
                    return;
                // Must not block: the mutex is held here, and a holder in this process needs it to
                // release its lock.
                int result = -1;
                do
                    result = ::flock(descriptor, LOCK_EX | LOCK_NB);
                while (result != 0 && errno == EINTR);
                if (result == 0)
                {
                    // The table now owns the descriptor; closing it is what releases the lock.
                    locks[key] = {descriptor, std::this_thread::get_id(), 1};
                    mKey = key;
                    mHeld = true;
                    return;
                }
                // EWOULDBLOCK means that another holder has the lock and leads to the wait below;
                // other errors end without a lock.
                if (errno != EWOULDBLOCK)
                {
                    ::close(descriptor);
                    return;
                }
            }
        }
        // Another process, or another thread of this one, holds it.
        if (std::chrono::steady_clock::now() >= deadline)
        {
            if (descriptor >= 0)
                ::close(descriptor);
            mBusy = true;
            return;
        }
        // Sleeps with the mutex released, so that a holding thread can get through its destructor.
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
}

StoreLock::~StoreLock()
{
    if (!mHeld)
        return;
    const std::lock_guard<std::mutex> guard(HeldLocksMutex());
    auto& locks = HeldLocks();
    const auto held = locks.find(mKey);
    // With two nested locks the inner one takes the depth from 2 to 1 and returns; the outer one
    // reaches 0 and closes.
    if (held == locks.end() || --held->second.mDepth > 0)
        return;
    ::close(held->second.mDescriptor);
    locks.erase(held);
}

} // namespace Norvane
