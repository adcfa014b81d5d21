#include "juce/ModuleMessageThread.h"

#include "juce/CallGate.h"
#include "juce/MessageThreadCall.h"
#include "juce/MessageThreadTimer.h"

// Xlib's own event queue is checked after each dispatch (the X headers JUCE keeps to itself).
#define JUCE_GUI_BASICS_INCLUDE_XHEADERS 1
#include <juce_events/juce_events.h>
#include <juce_events/native/juce_linux_EventLoopInternal.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <cstdlib>
#include <iterator>
#include <deque>
#include <future>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace juce {
// JUCE's Linux queue: runs the callbacks of every ready file descriptor (the message queue among
// them) on the calling thread; with true it returns false at once when none is ready. It must
// only be called while JUCE's message manager exists (it spins otherwise).
bool dispatchNextMessageOnSystemQueue(bool returnIfNoPendingMessages);
} // namespace juce

namespace Norvane::Platform {

namespace {

using namespace Steinberg;

// Rounds of dispatching per call: each round delivers everything that is ready; a message that
// keeps posting itself cannot hold the calling thread for ever.
constexpr int kMaxDispatchRounds = 64;

bool JuceIsRunning()
{
    return juce::MessageManager::getInstanceWithoutCreating() != nullptr;
}

// On an X server where no window manager has run yet, the atoms of the window manager's protocols
// do not exist, and JUCE, which looks them up only if they exist when it opens its display, would
// then ask for properties of atom 0. They are made first, on a connection of our own that stays
// open while JUCE runs (a server that loses its last client forgets them). Null without a display.
::Display* MakeWindowManagerAtoms()
{
    const char* name = std::getenv("DISPLAY");
    if (!name || !*name)
        return nullptr;
    ::Display* display = XOpenDisplay(nullptr);
    if (!display)
        return nullptr;
    const char* names[] = {"WM_PROTOCOLS", "WM_TAKE_FOCUS", "WM_DELETE_WINDOW", "_NET_WM_PING", "WM_CHANGE_STATE",
                           "WM_STATE", "_NET_WM_WINDOW_TYPE", "_NET_WM_STATE", "_NET_WM_STATE_HIDDEN",
                           "_NET_WM_WINDOW_TYPE_NORMAL", "_NET_WM_STATE_SKIP_TASKBAR", "_MOTIF_WM_HINTS"};
    Atom atoms[std::size(names)];
    XInternAtoms(display, const_cast<char**>(names), static_cast<int>(std::size(names)), False, atoms);
    return display;
}

void BecomeMessageThread()
{
    if (auto* manager = juce::MessageManager::getInstanceWithoutCreating())
    {
        if (!manager->isThisTheMessageThread())
            manager->setCurrentThreadAsMessageThread();
    }
}

// The X connection's descriptor when Xlib holds events that it already read from the connection
// (another X call read them along with its reply, so the descriptor is not readable for them);
// -1 otherwise. Message thread only.
int QueuedXInputFd()
{
    auto* system = juce::XWindowSystem::getInstanceWithoutCreating();
    ::Display* display = system ? system->getDisplay() : nullptr;
    if (!display)
        return -1;
    auto* x = juce::X11Symbols::getInstance();
    juce::XWindowSystemUtilities::ScopedXLock lock;
    return x->xEventsQueued(display, QueuedAlready) > 0 ? x->xConnectionNumber(display) : -1;
}

// Delivers the X events that Xlib queued while the message thread made other X calls: the loops
// that run JUCE sleep until a descriptor is readable, so nothing else would deliver them.
void DispatchQueuedXInput()
{
    for (int round = 0; round < kMaxDispatchRounds && JuceIsRunning(); ++round)
    {
        const int fd = QueuedXInputFd();
        if (fd < 0)
            break;
        juce::LinuxEventLoopInternal::invokeEventLoopCallbackForFd(fd);
    }
}

void DispatchPending()
{
    for (int round = 0; round < kMaxDispatchRounds && JuceIsRunning(); ++round)
    {
        if (!juce::dispatchNextMessageOnSystemQueue(true))
            break;
    }
    if (JuceIsRunning())
        DispatchQueuedXInput();
}

// A handler that the host's loop holds: it lives as long as the module, the host's references
// never delete it.
template <typename Interface>
class ModuleHandler : public Interface
{
public:
    tresult PLUGIN_API queryInterface(const TUID inIid, void** outObject) override
    {
        if (!outObject)
            return kInvalidArgument;
        QUERY_INTERFACE(inIid, outObject, FUnknown::iid, Interface)
        QUERY_INTERFACE(inIid, outObject, Interface::iid, Interface)
        *outObject = nullptr;
        return kNoInterface;
    }
    uint32 PLUGIN_API addRef() override { return 1; }
    uint32 PLUGIN_API release() override { return 1; }
};

// The handler of one of JUCE's descriptors in the host's loop. Each descriptor gets a handler of
// its own: a host's loop may remove only one registration of a handler per unregister call, and
// one handler registered for several descriptors would then stay registered with the host.
class HostFdHandler final : public ModuleHandler<Linux::IEventHandler>
{
public:
    void PLUGIN_API onFDIsSet(Linux::FileDescriptor inFd) override;
};

// The module-wide loop state. `mMutex` guards the clients, the offered run loops and every mode
// change; `mHostMutex` guards the registrations with the host's loop, which a handler call
// refreshes on the host's thread when JUCE's descriptors changed. The module's thread is never joined with `mHostMutex` held.
//
// The host calls the loop's handlers on its own thread, possibly another one than the thread that
// leaves the loop, and possibly once more after they were unregistered: they run inside
// `mHostCalls`, which leaving the loop shuts after waiting for a call under way. Only then may the
// leaving thread take JUCE over (and shut it down).
class LoopState final : public juce::LinuxEventLoopInternal::Listener
{
public:
    using Mode = ModuleMessageThread::Mode;

    ~LoopState() override
    {
        // Only reached with objects still attached when the module goes: the thread must not
        // outlive the code, JUCE is left alone (its own statics may be gone already).
        StopOwnThread();
        (void)mJuceGui.release();
    }

    // fdCallbacksChanged may come from any thread that registers a descriptor with JUCE. The
    // host's loop takes the change at the end of its next handler call: an empty message makes
    // sure that one comes.
    void fdCallbacksChanged() override
    {
        mFdsChanged = true;
        Wake();
        if (mInHostLoop.load())
            juce::MessageManager::callAsync([] {});
    }

    // Brings the mode in line with the clients and the offered loops. False when the module's
    // thread could not be started.
    bool Update()
    {
        Linux::IRunLoop* const wantedLoop = mRunLoops.empty() ? nullptr : mRunLoops.front();
        // Kept alive without clients, the module's own thread goes on running JUCE's queue; a host's
        // loop is left all the same (the host may end it), JUCE stays initialised.
        const Mode idle = mKeepAlive && mMode == Mode::OwnThread ? Mode::OwnThread : Mode::Stopped;
        const Mode wanted = mClients == 0 ? idle : (wantedLoop ? Mode::HostRunLoop : Mode::OwnThread);

        if (mMode == Mode::HostRunLoop && (wanted != Mode::HostRunLoop || mHostLoop != wantedLoop))
            LeaveHostLoop();
        if (mMode == Mode::OwnThread && wanted != Mode::OwnThread && !StopOwnThread())
            return true; // called on the module's own thread: it keeps running until a later change

        if (wanted == Mode::Stopped)
        {
            mMode = Mode::Stopped;
            if (!mJuceGui)
                return true;
            // Nothing else runs JUCE's queue any more: the calling thread becomes its message
            // thread and delivers what the objects that left posted (their mailboxes and timers
            // know they are gone; what they let go of on the message thread goes now, not when the
            // next instance comes). Once nobody holds JUCE, it shuts JUCE down.
            BecomeMessageThread();
            const bool shutDown = mHolds == 0 && !mKeepAlive;
            if (shutDown)
                StopListening();
            if (JuceIsRunning())
                DispatchPending();
            if (shutDown)
            {
                MessageThreadTimer::SetJuceQueueOpen(false);
                mJuceGui.reset();
                CloseAtomConnection();
            }
            return true;
        }

        StartJuce();
        if (wanted == Mode::OwnThread && mMode != Mode::OwnThread)
            return StartOwnThread();
        if (wanted == Mode::HostRunLoop && mMode != Mode::HostRunLoop)
            EnterHostLoop(wantedLoop);
        return true;
    }

    void StartJuce()
    {
        if (!mJuceGui)
        {
            if (!mAtomConnection)
                mAtomConnection = MakeWindowManagerAtoms();
            mJuceGui = std::make_unique<juce::ScopedJuceInitialiser_GUI>();
            MessageThreadTimer::SetJuceQueueOpen(true);
            StartListening();
        }
    }

    void RemoveLoop(Linux::IRunLoop* inLoop)
    {
        if (!inLoop)
            return;
        const auto found = std::find(mRunLoops.begin(), mRunLoops.end(), inLoop);
        if (found != mRunLoops.end())
            mRunLoops.erase(found);
    }

    // Host loop callbacks (the host's thread). The host's loop wakes only for a readable
    // descriptor: JUCE's timers and posted messages come through its message queue's.
    void OnFdIsSet(int inFd)
    {
        Norvane::Platform::CallGate::Pass pass(mHostCalls);
        if (!pass || !JuceIsRunning())
            return;
        if (!juce::MessageManager::getInstance()->isThisTheMessageThread())
        {
            // The thread that runs JUCE now may be in the middle of a call (an editor being
            // built or destroyed): JUCE is taken over at a later handler call, after it. The
            // descriptor stays readable meanwhile.
            std::unique_lock<std::recursive_mutex> turn(MessageThreadTurn(), std::try_to_lock);
            if (!turn.owns_lock())
                return;
            BecomeMessageThread();
        }
        juce::LinuxEventLoopInternal::invokeEventLoopCallbackForFd(inFd);
        if (JuceIsRunning())
            DispatchQueuedXInput();
        if (mFdsChanged)
        {
            // A mode change in progress holds the mutex: it registers the descriptors itself.
            std::unique_lock<std::mutex> lock(mHostMutex, std::try_to_lock);
            if (lock.owns_lock() && mHostLoop)
            {
                UnregisterFds();
                RegisterFds();
            }
        }
    }

    std::recursive_mutex mMutex;
    bool mKeepAlive = false; // JUCE and the module's thread outlive the last client
    int mClients = 0;
    int mHolds = 0; // ScopedJuceHold objects: JUCE without a loop
    std::vector<Linux::IRunLoop*> mRunLoops; // one entry per attached object offering a loop
    Mode mMode = Mode::Stopped;

private:
    void StartListening()
    {
        if (!mListening)
        {
            juce::LinuxEventLoopInternal::registerLinuxEventLoopListener(*this);
            mListening = true;
        }
    }

    void StopListening()
    {
        if (mListening)
        {
            juce::LinuxEventLoopInternal::deregisterLinuxEventLoopListener(*this);
            mListening = false;
        }
    }

    void Wake()
    {
        const int fd = mWakeFd.load();
        if (fd >= 0)
        {
            const uint64_t one = 1;
            [[maybe_unused]] const ssize_t written = ::write(fd, &one, sizeof one);
        }
    }

    bool StartOwnThread()
    {
        const int fd = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
        if (fd < 0)
            return false;
        mWakeFd = fd;
        mOwnThreadExit = false;
        auto started = std::make_shared<std::promise<void>>();
        std::future<void> ready = started->get_future();
        try
        {
            mOwnThread = std::thread([this, started] {
                BecomeMessageThread();
                started->set_value();
                RunOwnThread();
            });
        }
        catch (...)
        {
            mWakeFd = -1;
            ::close(fd);
            return false;
        }
        ready.wait();
        mMode = Mode::OwnThread;
        return true;
    }

    // False when called on the module's own thread, which cannot wait for itself.
    bool StopOwnThread()
    {
        if (!mOwnThread.joinable())
            return true;
        if (mOwnThread.get_id() == std::this_thread::get_id())
            return false;
        mOwnThreadExit = true;
        Wake();
        mOwnThread.join();
        const int fd = mWakeFd.exchange(-1);
        if (fd >= 0)
            ::close(fd);
        mMode = Mode::Stopped;
        return true;
    }

    void RunOwnThread()
    {
        std::vector<pollfd> descriptors;
        while (!mOwnThreadExit)
        {
            descriptors.clear();
            descriptors.push_back({mWakeFd.load(), POLLIN, 0});
            for (const int fd : juce::LinuxEventLoopInternal::getRegisteredFds())
                descriptors.push_back({fd, POLLIN, 0});
            // Sleeps until a descriptor is readable: every posted message, JUCE's timers included,
            // wakes it, and an idle instance (an editor open or not) wakes for nothing.
            ::poll(descriptors.data(), descriptors.size(), -1);
            if (descriptors[0].revents != 0)
            {
                uint64_t count = 0;
                [[maybe_unused]] const ssize_t got = ::read(descriptors[0].fd, &count, sizeof count);
            }
            if (mOwnThreadExit)
                break;
            DispatchPending();
        }
    }

    void EnterHostLoop(Linux::IRunLoop* inLoop)
    {
        {
            std::lock_guard<std::mutex> lock(mHostMutex);
            mHostLoop = inLoop;
            RegisterFds();
        }
        // The host calls its loop's handlers on its own thread, usually the one attaching. The
        // attaching thread takes JUCE over before the handlers may run: a host that pumps its loop
        // on another thread takes it over at the first handler call, and is not overruled after.
        BecomeMessageThread();
        mHostCalls.Open();
        mInHostLoop = true;
        mMode = Mode::HostRunLoop;
    }

    void LeaveHostLoop()
    {
        // A handler running on the host's thread ends first; later calls do nothing. (A handler
        // must therefore never wait for a thread that leaves the loop.)
        mInHostLoop = false;
        mHostCalls.Close();
        std::lock_guard<std::mutex> lock(mHostMutex);
        if (mHostLoop)
            UnregisterFds();
        mHostLoop = nullptr;
        mMode = Mode::Stopped;
    }

    // With mHostMutex held: one handler per descriptor, each unregistered on its own.
    void RegisterFds()
    {
        mFdsChanged = false;
        const std::vector<int> fds = juce::LinuxEventLoopInternal::getRegisteredFds();
        while (mFdHandlers.size() < fds.size())
            mFdHandlers.emplace_back();
        mRegisteredFds = 0;
        for (const int fd : fds)
            mHostLoop->registerEventHandler(&mFdHandlers[mRegisteredFds++], fd);
    }

    void UnregisterFds()
    {
        for (size_t i = 0; i < mRegisteredFds; ++i)
            mHostLoop->unregisterEventHandler(&mFdHandlers[i]);
        mRegisteredFds = 0;
    }

    void CloseAtomConnection()
    {
        if (mAtomConnection)
            XCloseDisplay(mAtomConnection);
        mAtomConnection = nullptr;
    }

    std::unique_ptr<juce::ScopedJuceInitialiser_GUI> mJuceGui;
    ::Display* mAtomConnection = nullptr; // keeps the window manager's atoms while JUCE runs
    bool mListening = false;

    std::thread mOwnThread;
    std::atomic<bool> mOwnThreadExit{false};
    std::atomic<int> mWakeFd{-1};

    std::mutex mHostMutex;
    Linux::IRunLoop* mHostLoop = nullptr; // held by the client that offered it
    Norvane::Platform::CallGate mHostCalls{false}; // open while the host's loop drives JUCE
    std::atomic<bool> mFdsChanged{false};
    std::atomic<bool> mInHostLoop{false};
    // Only ever grows (a deque keeps their addresses): the host may still hold or call a handler
    // after it was unregistered.
    std::deque<HostFdHandler> mFdHandlers;
    size_t mRegisteredFds = 0; // the first ones are registered with mHostLoop
};

LoopState& GetState()
{
    static LoopState state;
    return state;
}

void PLUGIN_API HostFdHandler::onFDIsSet(Linux::FileDescriptor inFd)
{
    try
    {
        GetState().OnFdIsSet(inFd);
    }
    catch (...)
    {
    }
}

// Set once by the message thread when the messages posted before it have been delivered.
struct DeliveryMark
{
    std::mutex mMutex;
    std::condition_variable mCondition;
    bool mDelivered = false;
};

} // namespace

ModuleMessageThread::~ModuleMessageThread()
{
    Detach();
}

bool ModuleMessageThread::Attach(FUnknown* inHostContext)
{
    try
    {
        IPtr<Linux::IRunLoop> loop;
        if (inHostContext)
        {
            Linux::IRunLoop* offered = nullptr;
            if (inHostContext->queryInterface(Linux::IRunLoop::iid, reinterpret_cast<void**>(&offered)) == kResultOk
                && offered)
                loop = owned(offered);
        }

        LoopState& state = GetState();
        std::lock_guard<std::recursive_mutex> lock(state.mMutex);
        // Released after the loop state no longer uses it.
        IPtr<Linux::IRunLoop> previous = mRunLoop;
        if (mAttached)
            state.RemoveLoop(mRunLoop);
        else
            ++state.mClients;
        mAttached = true;
        mRunLoop = loop;
        if (loop)
            state.mRunLoops.push_back(loop.get());

        if (!state.Update())
        {
            state.RemoveLoop(mRunLoop);
            --state.mClients;
            mAttached = false;
            mRunLoop = nullptr;
            state.Update();
            return false;
        }
        return true;
    }
    catch (...)
    {
        return false;
    }
}

void ModuleMessageThread::Detach()
{
    if (!mAttached)
        return;
    try
    {
        LoopState& state = GetState();
        std::lock_guard<std::recursive_mutex> lock(state.mMutex);
        state.RemoveLoop(mRunLoop);
        --state.mClients;
        mAttached = false;
        state.Update();
        mRunLoop = nullptr;
    }
    catch (...)
    {
        mAttached = false;
    }
}

ScopedJuceHold::ScopedJuceHold()
{
    LoopState& state = GetState();
    std::lock_guard<std::recursive_mutex> lock(state.mMutex);
    ++state.mHolds;
    state.StartJuce();
}

ScopedJuceHold::~ScopedJuceHold()
{
    try
    {
        LoopState& state = GetState();
        std::lock_guard<std::recursive_mutex> lock(state.mMutex);
        --state.mHolds;
        state.Update();
    }
    catch (...)
    {
    }
}

void ModuleMessageThread::KeepAlive(bool inKeepAlive)
{
    try
    {
        LoopState& state = GetState();
        std::lock_guard<std::recursive_mutex> lock(state.mMutex);
        state.mKeepAlive = inKeepAlive;
        state.Update();
    }
    catch (...)
    {
    }
}

ModuleMessageThread::Mode ModuleMessageThread::GetMode()
{
    LoopState& state = GetState();
    std::lock_guard<std::recursive_mutex> lock(state.mMutex);
    return state.mMode;
}

int ModuleMessageThread::GetClientCount()
{
    LoopState& state = GetState();
    std::lock_guard<std::recursive_mutex> lock(state.mMutex);
    return state.mClients;
}

bool ModuleMessageThread::Flush(int inTimeoutMs)
{
    try
    {
        if (!JuceIsRunning())
            return true;
        if (const auto turn = TakeTurnIfMessageThread())
        {
            DispatchPending();
            return true;
        }
        auto mark = std::make_shared<DeliveryMark>();
        const bool posted = juce::MessageManager::callAsync([mark] {
            std::lock_guard<std::mutex> lock(mark->mMutex);
            mark->mDelivered = true;
            mark->mCondition.notify_all();
        });
        if (!posted)
            return false;
        std::unique_lock<std::mutex> lock(mark->mMutex);
        return mark->mCondition.wait_for(lock, std::chrono::milliseconds(std::max(inTimeoutMs, 0)),
                                         [&mark] { return mark->mDelivered; });
    }
    catch (...)
    {
        return false;
    }
}

} // namespace Norvane::Platform
