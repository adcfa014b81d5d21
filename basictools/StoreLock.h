#pragma once

#include <string>

namespace Norvane {

// An advisory lock (flock) on the file "store.lock" of a folder, held from construction to
// destruction. Every instance writing the user store's shared files takes it around its
// read-merge-write, so two instances on one user folder never interleave their writes. A lock
// another process holds is waited for a few seconds; a file system without locks is written
// without one.
class StoreLock
{
public:
    static constexpr const char* kLockFileName = "store.lock";

    explicit StoreLock(const std::string& inFolder, int inTimeoutMilliseconds = 10000);
    ~StoreLock();
    StoreLock(const StoreLock&) = delete;
    StoreLock& operator=(const StoreLock&) = delete;

    // True when another process held the lock for longer than the wait: the caller does not write.
    // A lock file that cannot be made (no folder yet, a file system without locks) is no lock.
    bool IsBusy() const { return mBusy; }

private:
    int mDescriptor = -1;
    bool mBusy = false;
};

} // namespace Norvane
