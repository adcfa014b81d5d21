/*
 * Lets a closing thread wait until the other threads have left. Enter admits and records a thread
 * while the gate is open, and Leave removes one record and wakes the waiter; a mutex guards both
 * the flag and the records.
 */
#include "juce/CallGate.h"

#include <algorithm>

namespace Norvane::Platform {

void CallGate::Open()
{
    std::lock_guard<std::mutex> lock(mMutex);
    mOpen = true;
}

void CallGate::Close()
{
    std::unique_lock<std::mutex> lock(mMutex);
    mOpen = false;
    mLeft.wait(lock, [this] { return !OthersInside(); });
}

bool CallGate::IsOpen() const
{
    std::lock_guard<std::mutex> lock(mMutex);
    return mOpen;
}

bool CallGate::Enter()
{
    std::lock_guard<std::mutex> lock(mMutex);
    if (!mOpen)
        return false;
    mInside.push_back(std::this_thread::get_id());
    return true;
}

void CallGate::Leave()
{
    {
        std::lock_guard<std::mutex> lock(mMutex);
        const auto found = std::find(mInside.begin(), mInside.end(), std::this_thread::get_id());
        if (found != mInside.end())
            mInside.erase(found);
    }
    mLeft.notify_all();
}

// Call with mMutex held. The caller's own entries don't count, so a thread closing the gate from
// inside doesn't wait for itself.
bool CallGate::OthersInside() const
{
    const std::thread::id self = std::this_thread::get_id();
    return std::any_of(mInside.begin(), mInside.end(), [self](std::thread::id inId) { return inId != self; });
}

} // namespace Norvane::Platform
