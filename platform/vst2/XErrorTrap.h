#pragma once

namespace Norvane::Vst2 {

// Keeps X errors of the module's own X connections (JUCE's display, and the connection of a window
// check) away from the host's X error handler, which in many hosts is still Xlib's default one
// that ends the process. While at least one trap lives, such errors are counted and dropped;
// errors of every other connection go on to the handler that was in place before. The first trap
// installs the handler, the last one puts the earlier handler back (unless another handler was
// installed after ours meanwhile, which then stays; while it stays, later traps leave it on top and
// get the errors through it). Traps may be made and ended on any thread.
class XErrorTrap
{
public:
    XErrorTrap();
    ~XErrorTrap();
    XErrorTrap(const XErrorTrap&) = delete;
    XErrorTrap& operator=(const XErrorTrap&) = delete;

    // Whether inWindow (an X window id) is a window of the X server of $DISPLAY, asked on a
    // connection of its own. False without a display.
    static bool IsWindow(void* inWindow);

    // How many X errors of the module's own connections were dropped since the process started.
    static unsigned long GetDroppedErrors();
};

} // namespace Norvane::Vst2
