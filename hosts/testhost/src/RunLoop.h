#pragma once

#include "pluginterfaces/base/smartpointer.h"
#include "pluginterfaces/gui/iplugview.h"

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <mutex>
#include <vector>

namespace Norvane::TestHost {

// The host's Linux run loop, offered to plug-ins through the host application (and so through
// every object they query it from). Nothing runs by itself: the host thread that calls Pump is the
// loop's thread and the one on which the plug-in's handlers are called.
//
// Reference counted; create it with Steinberg::owned(new RunLoop).
class RunLoop : public Steinberg::Linux::IRunLoop
{
public:
    // What unregisterEventHandler removes: every registration of the handler, or only its first
    // one (as some hosts' loops do, so that a handler registered for several descriptors needs as
    // many calls).
    enum class Unregistering
    {
        AllOfTheHandler,
        OnePerCall,
    };

    explicit RunLoop(Unregistering inUnregistering = Unregistering::AllOfTheHandler) : mUnregistering(inUnregistering) {}
    virtual ~RunLoop() = default;
    RunLoop(const RunLoop&) = delete;
    RunLoop& operator=(const RunLoop&) = delete;

    // Waits up to inTimeoutMs (0: not at all) for a registered descriptor to become readable or a
    // timer to fall due, then calls the handlers of every readable descriptor and every due timer
    // once. Handlers may register and unregister during the call. Answers the number of calls.
    int Pump(int inTimeoutMs);
    // Pumps until inDone answers true or inTimeoutMs has passed; answers inDone's last answer.
    bool PumpUntil(const std::function<bool()>& inDone, int inTimeoutMs);

    int GetDescriptorCount() const;
    int GetTimerCount() const;
    std::vector<int> GetDescriptors() const;

    // IRunLoop. kInvalidArgument for a null handler, a negative descriptor or a zero interval;
    // kResultFalse when the handler (timer) or the pair (descriptor) is already registered, or
    // when unregistering something that is not.
    Steinberg::tresult PLUGIN_API registerEventHandler(Steinberg::Linux::IEventHandler* inHandler,
                                                       Steinberg::Linux::FileDescriptor inFd) override;
    Steinberg::tresult PLUGIN_API unregisterEventHandler(Steinberg::Linux::IEventHandler* inHandler) override;
    Steinberg::tresult PLUGIN_API registerTimer(Steinberg::Linux::ITimerHandler* inHandler,
                                                Steinberg::Linux::TimerInterval inMilliseconds) override;
    Steinberg::tresult PLUGIN_API unregisterTimer(Steinberg::Linux::ITimerHandler* inHandler) override;

    Steinberg::tresult PLUGIN_API queryInterface(const Steinberg::TUID inIid, void** outObject) override;
    Steinberg::uint32 PLUGIN_API addRef() override;
    Steinberg::uint32 PLUGIN_API release() override;

private:
    using Clock = std::chrono::steady_clock;

    struct EventEntry
    {
        Steinberg::IPtr<Steinberg::Linux::IEventHandler> mHandler;
        int mFd;
    };
    struct TimerEntry
    {
        Steinberg::IPtr<Steinberg::Linux::ITimerHandler> mHandler;
        std::chrono::milliseconds mInterval;
        Clock::time_point mDue;
    };

    bool IsEventRegistered(Steinberg::Linux::IEventHandler* inHandler, int inFd) const;
    bool IsTimerRegistered(Steinberg::Linux::ITimerHandler* inHandler) const;

    const Unregistering mUnregistering;
    mutable std::mutex mMutex;
    std::vector<EventEntry> mEvents;
    std::vector<TimerEntry> mTimers;
    std::atomic<Steinberg::uint32> mRefCount{1};
};

} // namespace Norvane::TestHost
