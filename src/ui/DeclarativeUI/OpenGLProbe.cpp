#include "DeclarativeUI/OpenGLProbe.h"

// JUCE's display connection, with the X headers that JUCE keeps to itself unless asked.
#define JUCE_GUI_BASICS_INCLUDE_XHEADERS 1
#include <juce_gui_basics/juce_gui_basics.h>

#include <GL/glx.h>
#include <X11/Xlib.h>

#include <cstdlib>
#include <mutex>

namespace Norvane::JuceNorvaneLib::DeclarativeUI {

namespace {

// Asks the X server for GLX and a frame-buffer configuration of the editor's pixel format (8-bit
// channels, 16-bit depth); the windowing library would crash trying to make a context without one.
bool ProbeGLXOn(Display* inDisplay)
{
    int errorBase = 0;
    int eventBase = 0;
    if (!glXQueryExtension(inDisplay, &errorBase, &eventBase))
        return false;
    const int attributes[] = {GLX_RENDER_TYPE, GLX_RGBA_BIT, GLX_DRAWABLE_TYPE, GLX_WINDOW_BIT,
                              GLX_DOUBLEBUFFER, True, GLX_RED_SIZE, 8, GLX_GREEN_SIZE, 8, GLX_BLUE_SIZE, 8,
                              GLX_ALPHA_SIZE, 8, GLX_DEPTH_SIZE, 16, None};
    int count = 0;
    GLXFBConfig* configs = glXChooseFBConfig(inDisplay, DefaultScreen(inDisplay), attributes, &count);
    if (!configs)
        return false;
    XFree(configs);
    return count > 0;
}

bool ProbeGLX()
{
    // Once JUCE's windowing is up (an editor opening), its own connection answers: the display its
    // windows and contexts use, and no second connection set up and torn down while the editor
    // waits for its first frame.
    if (auto* system = juce::XWindowSystem::getInstanceWithoutCreating())
        if (::Display* display = system->getDisplay())
        {
            juce::XWindowSystemUtilities::ScopedXLock lock;
            return ProbeGLXOn(display);
        }
    const char* name = std::getenv("DISPLAY");
    if (!name || !*name)
        return false;
    Display* display = XOpenDisplay(nullptr);
    if (!display)
        return false;
    const bool usable = ProbeGLXOn(display);
    XCloseDisplay(display);
    return usable;
}

} // namespace

bool IsGLXUsable()
{
    static std::once_flag once;
    static bool usable = false;
    std::call_once(once, [] { usable = ProbeGLX(); });
    return usable;
}

} // namespace Norvane::JuceNorvaneLib::DeclarativeUI
