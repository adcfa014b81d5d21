#pragma once

#include <atomic>
#include <functional>
#include <string>

namespace Norvane::JuceNorvaneLib {

// Held while a preset's edit runs, while the start repairs one, while a preset file is saved over
// until its row is updated, and while the update writes a batch of rows: an advisory lock on the
// presets folder itself (no file of its own to leave behind), which the system lets go when the
// process ends, however it ends. Two holders exclude each other in one process as in two; a holder
// on the thread that already holds it (a change made of changes) holds it too and lets go of
// nothing.
class PresetFolderLock
{
public:
    // Waits for the lock; not held when the folder cannot be opened. With inStop, the wait ends
    // without the lock as soon as *inStop is true (a background task asked to stop).
    explicit PresetFolderLock(const std::string& inFolder, const std::atomic<bool>* inStop = nullptr);
    ~PresetFolderLock();
    PresetFolderLock(const PresetFolderLock&) = delete;
    PresetFolderLock& operator=(const PresetFolderLock&) = delete;

    bool IsHeld() const { return mFd >= 0 || mNested; }

    // Called when a wait with inStop first finds the lock held: a place where tests see the wait
    // (which the system's table of locks does not show). Empty in the product.
    static std::function<void()> sWaitHook;

private:
    int mFd = -1;
    bool mNested = false;  // held by an outer holder on this thread
    bool mOutermost = false; // the holder nested ones find
};

} // namespace Norvane::JuceNorvaneLib
