#include "StoreLock.h"

#include <cerrno>
#include <chrono>
#include <thread>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace Norvane {

StoreLock::StoreLock(const std::string& inFolder, int inTimeoutMilliseconds)
{
    if (inFolder.empty())
        return;
    struct stat status{};
    if (::lstat(inFolder.c_str(), &status) == 0 && S_ISLNK(status.st_mode))
    {
        mLinkedFolder = true;
        return;
    }
    const std::string path = inFolder + "/" + kLockFileName;
    // Never through a link: the lock file is the store's own.
    mDescriptor = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK, 0644);
    if (mDescriptor < 0)
        return;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(inTimeoutMilliseconds);
    for (;;)
    {
        if (::flock(mDescriptor, LOCK_EX | LOCK_NB) == 0)
            return;
        if (errno == EINTR)
            continue;
        if (errno != EWOULDBLOCK)
            return;
        if (std::chrono::steady_clock::now() >= deadline)
        {
            mBusy = true;
            return;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
}

StoreLock::~StoreLock()
{
    if (mDescriptor >= 0)
        ::close(mDescriptor);
}

} // namespace Norvane
