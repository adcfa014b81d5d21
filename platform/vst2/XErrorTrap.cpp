#include "vst2/XErrorTrap.h"

// JUCE's display, with the X headers that JUCE keeps to itself unless asked.
#define JUCE_GUI_BASICS_INCLUDE_XHEADERS 1
#include <juce_gui_basics/juce_gui_basics.h>

#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <mutex>

namespace Norvane::Vst2 {

namespace {

std::mutex gInstallMutex;
int gTraps = 0; // guarded by gInstallMutex
std::atomic<XErrorHandler> gPrevious{nullptr};
// The handler that was installed over ours when the last trap ended and that stayed, chaining to
// ours; null once ours is on top again. Guarded by gInstallMutex.
XErrorHandler gChainedUnder = nullptr;
std::atomic<unsigned long> gDropped{0};
// The connection of a window check under way on this thread: its errors arrive on this thread,
// inside the call that caused them.
thread_local Display* tCheckDisplay = nullptr;
// Set while this thread's error is being handled here: an error that comes back through another
// module's handler, which forwards to ours, ends instead of going round again.
thread_local bool tHandling = false;

bool IsOwnDisplay(Display* inDisplay)
{
    if (!inDisplay)
        return false;
    if (inDisplay == tCheckDisplay)
        return true;
    auto* system = juce::XWindowSystem::getInstanceWithoutCreating();
    return system && system->getDisplay() == inDisplay;
}

int HandleError(Display* inDisplay, XErrorEvent* inError)
{
    if (IsOwnDisplay(inDisplay))
    {
        gDropped.fetch_add(1, std::memory_order_relaxed);
        return 0;
    }
    if (tHandling)
        return 0;
    const XErrorHandler previous = gPrevious.load();
    if (!previous)
        return 0;
    tHandling = true;
    const int result = previous(inDisplay, inError);
    tHandling = false;
    return result;
}

} // namespace

XErrorTrap::XErrorTrap()
{
    std::lock_guard<std::mutex> lock(gInstallMutex);
    if (gTraps++ != 0)
        return;
    const XErrorHandler current = XSetErrorHandler(&HandleError);
    if (current == &HandleError)
    {
        // Ours was put back on top by whoever replaced it; it still forwards to the handler before.
        gChainedUnder = nullptr;
        return;
    }
    if (current == gChainedUnder)
    {
        // The handler left over ours still chains to it: errors reach ours through it, and ours
        // forwarding to it would make a loop.
        XSetErrorHandler(current);
        return;
    }
    gChainedUnder = nullptr;
    gPrevious.store(current);
}

XErrorTrap::~XErrorTrap()
{
    std::lock_guard<std::mutex> lock(gInstallMutex);
    if (--gTraps != 0)
        return;
    const XErrorHandler current = XSetErrorHandler(gPrevious.load());
    // A handler installed after ours may chain to it: it stays, and ours keeps forwarding.
    if (current != &HandleError)
        XSetErrorHandler(current);
    // Only a handler installed after ours can chain to it: the host's own one put back (the one
    // ours forwards to) does not, and the next trap goes on top of it again.
    gChainedUnder = current != &HandleError && current != gPrevious.load() ? current : nullptr;
}

bool XErrorTrap::IsWindow(void* inWindow)
{
    if (!inWindow)
        return false;
    const char* name = std::getenv("DISPLAY");
    if (!name || !*name)
        return false;
    XErrorTrap trap;
    Display* display = XOpenDisplay(nullptr);
    if (!display)
        return false;
    tCheckDisplay = display;
    XWindowAttributes attributes{};
    const auto window = static_cast<::Window>(reinterpret_cast<uintptr_t>(inWindow));
    const bool exists = XGetWindowAttributes(display, window, &attributes) != 0;
    XSync(display, False);
    XCloseDisplay(display);
    tCheckDisplay = nullptr;
    return exists;
}

unsigned long XErrorTrap::GetDroppedErrors()
{
    return gDropped.load(std::memory_order_relaxed);
}

} // namespace Norvane::Vst2
