#pragma once

#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

namespace Norvane::Platform {

// Keeps the calls that reach a plug-in object on threads it does not control (JUCE's message
// thread delivering what it posted, a peer's messages) away from it while it is torn down. Such a
// call runs inside the gate (a Pass); Close shuts the gate and waits until no other thread is
// inside, so that after it returns nothing of the object runs elsewhere and no new call gets in
// until Open. Entering never waits, so gates of several objects can be nested in any order.
//
// A thread that closes the gate from inside it (a host tearing the object down from one of these
// calls) does not wait for itself.
class CallGate
{
public:
    // Inside the gate for its lifetime when the gate was open; test it before doing anything.
    class Pass
    {
    public:
        explicit Pass(CallGate& inGate) : mGate(inGate), mInside(inGate.Enter()) {}
        ~Pass()
        {
            if (mInside)
                mGate.Leave();
        }
        Pass(const Pass&) = delete;
        Pass& operator=(const Pass&) = delete;

        explicit operator bool() const { return mInside; }

    private:
        CallGate& mGate;
        const bool mInside;
    };

    explicit CallGate(bool inOpen = true) : mOpen(inOpen) {}
    CallGate(const CallGate&) = delete;
    CallGate& operator=(const CallGate&) = delete;

    void Open();
    // Shuts the gate, then waits until every other thread inside has left.
    void Close();
    bool IsOpen() const;

private:
    bool Enter();
    void Leave();
    bool OthersInside() const;

    mutable std::mutex mMutex;
    std::condition_variable mLeft;
    bool mOpen;
    std::vector<std::thread::id> mInside; // one entry per pass, nested ones included
};

} // namespace Norvane::Platform
