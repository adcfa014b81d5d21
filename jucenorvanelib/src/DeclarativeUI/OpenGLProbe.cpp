#include "DeclarativeUI/OpenGLProbe.h"

#include <GL/glx.h>
#include <X11/Xlib.h>

#include <cstdlib>
#include <mutex>

namespace Norvane::JuceNorvaneLib::DeclarativeUI {

namespace {

// Asks the X server (a connection of our own) for GLX and a frame-buffer configuration of the
// editor's pixel format (8-bit channels, 16-bit depth); the windowing library would crash trying
// to make a context without one.
bool ProbeGLX()
{
    const char* name = std::getenv("DISPLAY");
    if (!name || !*name)
        return false;
    Display* display = XOpenDisplay(nullptr);
    if (!display)
        return false;
    bool usable = false;
    int errorBase = 0;
    int eventBase = 0;
    if (glXQueryExtension(display, &errorBase, &eventBase))
    {
        const int attributes[] = {GLX_RENDER_TYPE, GLX_RGBA_BIT, GLX_DRAWABLE_TYPE, GLX_WINDOW_BIT,
                                  GLX_DOUBLEBUFFER, True, GLX_RED_SIZE, 8, GLX_GREEN_SIZE, 8, GLX_BLUE_SIZE, 8,
                                  GLX_ALPHA_SIZE, 8, GLX_DEPTH_SIZE, 16, None};
        int count = 0;
        if (GLXFBConfig* configs = glXChooseFBConfig(display, DefaultScreen(display), attributes, &count))
        {
            usable = count > 0;
            XFree(configs);
        }
    }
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
