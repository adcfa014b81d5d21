/*
 * Turns inotify events on a folder into calls of mChanged. The constructor starts Run only once
 * both descriptors and the watch are in place. Run polls the two descriptors without a timeout,
 * and the destructor writes to the eventfd to end it, joins the thread and only then closes what
 * it was polling.
 */
#include "juce/FolderWatch.h"

#include <poll.h>
#include <sys/eventfd.h>
#include <sys/inotify.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstring>

namespace Norvane::Platform {

FolderWatch::FolderWatch(const std::string& inFolder, std::string inPrefix, Changed inChanged)
    : mPrefix(std::move(inPrefix)), mChanged(std::move(inChanged))
{
    mWatchFd = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    mStopFd = ::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
    constexpr uint32_t kEvents = IN_MODIFY | IN_CLOSE_WRITE | IN_CREATE | IN_DELETE | IN_MOVED_FROM | IN_MOVED_TO;
    if (mWatchFd >= 0 && mStopFd >= 0 && mChanged && ::inotify_add_watch(mWatchFd, inFolder.c_str(), kEvents) >= 0)
    {
        try
        {
            mThread = std::thread([this] { Run(); });
            return;
        }
        catch (...)
        {
        }
    }
    // Reached when any step failed, the thread's start included: without a joinable thread the
    // destructor returns early, so the descriptors are closed here.
    if (mWatchFd >= 0)
        ::close(mWatchFd);
    if (mStopFd >= 0)
        ::close(mStopFd);
    mWatchFd = mStopFd = -1;
}

FolderWatch::~FolderWatch()
{
    if (!mThread.joinable())
        return;
    const uint64_t one = 1;
    // A write lost to a signal would leave Run asleep and the join waiting for ever.
    while (::write(mStopFd, &one, sizeof(one)) < 0 && errno == EINTR)
    {
    }
    mThread.join();
    ::close(mWatchFd);
    ::close(mStopFd);
}

void FolderWatch::Run()
{
    // Events are read whole: the buffer holds several, aligned as the system writes them.
    alignas(inotify_event) char buffer[4096];
    for (;;)
    {
        pollfd fds[2] = {{mWatchFd, POLLIN, 0}, {mStopFd, POLLIN, 0}};
        if (::poll(fds, 2, -1) < 0)
        {
            if (errno == EINTR)
                continue;
            return;
        }
        if (fds[1].revents != 0)
            return;
        if (fds[0].revents & (POLLERR | POLLHUP | POLLNVAL))
            return;
        std::string changed;
        // Reads until the non-blocking descriptor has nothing left, so a burst of events ends in
        // one call, carrying the first matching name only.
        for (;;)
        {
            const ssize_t length = ::read(mWatchFd, buffer, sizeof(buffer));
            if (length <= 0)
                break;
            for (ssize_t offset = 0; offset < length;)
            {
                const auto* event = reinterpret_cast<const inotify_event*>(buffer + offset);
                // len includes the padding after the name: a 16-byte header with len 16 moves
                // offset on by 32.
                offset += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
                const char* name = event->len > 0 ? event->name : "";
                // Events the system dropped may have been ours.
                if (changed.empty() && (event->mask & IN_Q_OVERFLOW) != 0)
                    changed = mPrefix;
                else if (changed.empty() && event->len > 0 && std::strncmp(name, mPrefix.c_str(), mPrefix.size()) == 0)
                    changed = name;
            }
        }
        if (!changed.empty())
            mChanged(changed);
    }
}

} // namespace Norvane::Platform
