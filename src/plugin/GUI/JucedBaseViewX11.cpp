// The host window's X11 state, with the X headers that JUCE keeps to itself unless asked.
#define JUCE_GUI_BASICS_INCLUDE_XHEADERS 1
#include <juce_gui_basics/juce_gui_basics.h>

#include "GUI/JucedBaseView.h"

namespace Norvane::WrapperLib {

namespace {

// The ICCCM state of a top-level window that the window manager reduced to an icon.
constexpr long kIconicState = 3;
constexpr int kMaxDepth = 64;

} // namespace

bool JucedBaseView::IsHostWindowShowing(void* inWindow, HostWindowWatch& ioWatch, uint32_t inNowMs)
{
    if (!inWindow)
        return false;
    auto* system = juce::XWindowSystem::getInstanceWithoutCreating();
    ::Display* display = system ? system->getDisplay() : nullptr;
    if (!display)
        return false;
    auto* x = juce::X11Symbols::getInstance();
    juce::XWindowSystemUtilities::ScopedXLock lock;
    const auto window = static_cast<::Window>(reinterpret_cast<uintptr_t>(inWindow));
    XWindowAttributes attributes{};
    if (!x->xGetWindowAttributes(display, window, &attributes) || attributes.map_state != IsViewable)
        return false;

    // Iconic: the window manager's state of the nearest ancestor that has one.
    const Atom wmState = x->xInternAtom(display, "WM_STATE", True);
    if (wmState == None)
        return true;
    // The state of one window; false when it has none (or is gone: JUCE's X error handler takes
    // the error, the call fails).
    auto readState = [&](::Window inHolder, long& outState) {
        Atom type = None;
        int format = 0;
        unsigned long items = 0;
        unsigned long after = 0;
        unsigned char* data = nullptr;
        if (x->xGetWindowProperty(display, inHolder, wmState, 0, 1, False, wmState, &type, &format, &items, &after,
                                  &data) != Success ||
            !data)
            return false;
        outState = items > 0 ? *reinterpret_cast<long*>(data) : 0;
        x->xFree(data);
        return true;
    };

    if (ioWatch.mWindow != static_cast<uintptr_t>(window))
        ioWatch = HostWindowWatch{static_cast<uintptr_t>(window)};
    long state = 0;
    // Unsigned difference: right across the counter's wrap.
    if (ioWatch.mWalked && inNowMs - ioWatch.mWalkedAtMs < kStateHolderWalkMs)
    {
        if (ioWatch.mHolder == 0)
            return true;
        if (readState(static_cast<::Window>(ioWatch.mHolder), state))
            return state != kIconicState;
        // The holder lost its state, or went: walk again.
    }

    ioWatch.mWalked = true;
    ioWatch.mWalkedAtMs = inNowMs;
    ioWatch.mHolder = 0;
    ::Window current = window;
    for (int depth = 0; depth < kMaxDepth; ++depth)
    {
        if (readState(current, state))
        {
            ioWatch.mHolder = static_cast<uintptr_t>(current);
            return state != kIconicState;
        }
        ::Window root = 0;
        ::Window parent = 0;
        ::Window* children = nullptr;
        unsigned int count = 0;
        if (!x->xQueryTree(display, current, &root, &parent, &children, &count))
            break;
        if (children)
            x->xFree(children);
        if (parent == root || parent == 0)
            break;
        current = parent;
    }
    return true;
}

bool JucedBaseView::IsOwnWindowAlive() const
{
    juce::ComponentPeer* peer = getPeer();
    auto* system = juce::XWindowSystem::getInstanceWithoutCreating();
    ::Display* display = system ? system->getDisplay() : nullptr;
    if (!peer || !display)
        return false;
    auto* x = juce::X11Symbols::getInstance();
    juce::XWindowSystemUtilities::ScopedXLock lock;
    XWindowAttributes attributes{};
    // A gone window answers BadWindow, which the view's error trap keeps from the host.
    const auto window = static_cast<::Window>(reinterpret_cast<uintptr_t>(peer->getNativeHandle()));
    return x->xGetWindowAttributes(display, window, &attributes) != 0;
}

void JucedBaseView::SyncJuceDisplay()
{
    auto* system = juce::XWindowSystem::getInstanceWithoutCreating();
    ::Display* display = system ? system->getDisplay() : nullptr;
    if (!display)
        return;
    juce::XWindowSystemUtilities::ScopedXLock lock;
    juce::X11Symbols::getInstance()->xSync(display, False);
}

} // namespace Norvane::WrapperLib
