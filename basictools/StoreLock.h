#pragma once

#include <string>
#include <utility>

#include <sys/types.h>

namespace Norvane {

// An advisory lock (flock) on the file "store.lock" of a folder of the user store (its "tmp"),
// held from construction to destruction. Every instance writing the store's shared files takes it
// around its read-merge-write, so two instances on one user folder never interleave their writes.
// A lock another process holds is waited for a few seconds. A folder that is a symbolic link is no
// folder of the store: nothing is locked or written there. A lock file that cannot be made (no
// folder yet, a file system without locks) is no lock, and the write goes on without one.
// Within a process the lock is re-entrant on its thread: a thread that holds it takes it again at
// once (released with the outermost), another thread of the process waits as another process does.
class StoreLock
{
public:
    static constexpr const char* kLockFileName = "store.lock";

    explicit StoreLock(const std::string& inFolder, int inTimeoutMilliseconds = 10000);
    ~StoreLock();
    StoreLock(const StoreLock&) = delete;
    StoreLock& operator=(const StoreLock&) = delete;

    // True when another process held the lock for longer than the wait: the caller does not write.
    bool IsBusy() const { return mBusy; }
    // True when inFolder is a symbolic link: the caller writes nothing into it.
    bool IsLinkedFolder() const { return mLinkedFolder; }

private:
    std::pair<dev_t, ino_t> mKey{};
    bool mHeld = false;
    bool mBusy = false;
    bool mLinkedFolder = false;
};

} // namespace Norvane
