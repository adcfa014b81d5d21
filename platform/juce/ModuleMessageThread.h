#pragma once

#include "pluginterfaces/base/funknown.h"
#include "pluginterfaces/base/smartpointer.h"
#include "pluginterfaces/gui/iplugview.h"

namespace Norvane::Platform {

// JUCE's message loop for a plug-in module. On Linux nothing runs JUCE's queue unless the module
// does: each plug-in object that needs JUCE (audio component, edit controller, editor view) holds
// one ModuleMessageThread and attaches it with whatever host object it has.
//
// - When an attached host object offers Steinberg::Linux::IRunLoop, JUCE's file descriptors are
//   registered with that loop (no timer: JUCE's timers and messages come through its message
//   queue's descriptor, so an idle editor or instance never wakes the host), and the thread the
//   host runs it on becomes JUCE's message thread (HostRunLoop).
// - Otherwise the module runs one message thread of its own for all its objects (OwnThread).
// - The first attachment in the process initialises JUCE's GUI support; when the last one leaves,
//   the module's thread is stopped, the host loop is left and JUCE's GUI support is released
//   (Stopped): the leaving thread becomes JUCE's message thread, delivers what is still queued and
//   shuts JUCE down. A ScopedJuceHold keeps JUCE up without asking for a loop, KeepAlive keeps
//   JUCE and the module's thread up between instances.
//
// Attach and Detach may be called from any host thread; they never throw.
class ModuleMessageThread
{
public:
    enum class Mode
    {
        Stopped,
        OwnThread,
        HostRunLoop,
    };

    ModuleMessageThread() = default;
    ~ModuleMessageThread();
    ModuleMessageThread(const ModuleMessageThread&) = delete;
    ModuleMessageThread& operator=(const ModuleMessageThread&) = delete;

    // Joins the module's loop with the run loop that inHostContext offers, if any (null is
    // allowed). Attaching again replaces this object's earlier attachment. False when JUCE's loop
    // cannot be run (the object is then not attached).
    bool Attach(Steinberg::FUnknown* inHostContext);
    // Leaves the module's loop; nothing when not attached.
    void Detach();

    bool IsAttached() const { return mAttached; }
    bool UsesHostRunLoop() const { return mRunLoop != nullptr; }

    // While kept alive (a module does it from its entry to its exit), JUCE's GUI support and the
    // module's own thread, once started, stay when the last object leaves, so that instances made
    // one after the other neither start nor stop them again; a host's loop is still left with the
    // last object that offered it. Ending the keep-alive with no object attached stops the thread
    // and shuts JUCE down on the calling thread, as the last Detach does otherwise.
    static void KeepAlive(bool inKeepAlive);

    static Mode GetMode();
    // How many objects are attached in the module.
    static int GetClientCount();

    // Delivers every JUCE message posted before the call: on JUCE's message thread by dispatching
    // them here, on any other thread by waiting (up to inTimeoutMs) until the loop that runs JUCE
    // has delivered them. True when they were delivered, or when JUCE is not running.
    static bool Flush(int inTimeoutMs);

private:
    bool mAttached = false;
    Steinberg::IPtr<Steinberg::Linux::IRunLoop> mRunLoop;
};

// Keeps JUCE's GUI support initialised for an object that needs JUCE but no loop of its own (the
// first hold or attachment initialises it on the calling thread). JUCE is shut down only when the
// last hold and the last attachment are gone, in the way ModuleMessageThread::Detach does it, so
// never while another thread still runs JUCE's queue.
class ScopedJuceHold
{
public:
    ScopedJuceHold();
    ~ScopedJuceHold();
    ScopedJuceHold(const ScopedJuceHold&) = delete;
    ScopedJuceHold& operator=(const ScopedJuceHold&) = delete;
};

} // namespace Norvane::Platform
