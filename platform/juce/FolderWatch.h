#pragma once

#include <functional>
#include <string>
#include <thread>

namespace Norvane::Platform {

// Reports changes to the files of one folder whose names begin with a prefix (written, created,
// moved in or out, deleted), on a thread of its own that sleeps until the system reports one: a
// watch of files that do not change wakes nothing. The function runs on that thread, once per
// batch of changes: it must be quick and safe there (waking a parked MessageThreadTimer is).
class FolderWatch
{
public:
    using Changed = std::function<void(const std::string& inName)>;

    // Valid() is false when the folder cannot be watched (it does not exist, or the system has no
    // watch left); nothing is reported then.
    FolderWatch(const std::string& inFolder, std::string inPrefix, Changed inChanged);
    // Ends the thread: once it returns, the function is not running and is never called again.
    ~FolderWatch();
    FolderWatch(const FolderWatch&) = delete;
    FolderWatch& operator=(const FolderWatch&) = delete;

    bool Valid() const { return mThread.joinable(); }

private:
    void Run();

    const std::string mPrefix;
    const Changed mChanged;
    int mWatchFd = -1;
    int mStopFd = -1;
    std::thread mThread;
};

} // namespace Norvane::Platform
