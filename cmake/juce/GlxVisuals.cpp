// JUCE's OpenGL context on Linux asks GLX for the visual of its frame-buffer configuration each
// time it makes its window and never frees the answer (an XVisualInfo list that Xlib allocated).
// Every link that takes JUCE's library routes that call here (-Wl,--wrap): the answer handed out
// before is freed at the next call, so at most one list is alive instead of one per editor
// opened, and none once the library is unloaded. The context reads the list only while it makes
// its window, on the same thread, and each call is made with JUCE's X lock held.

#include <GL/glx.h>
#include <X11/Xlib.h>

#include <mutex>

extern "C" XVisualInfo* __real_glXGetVisualFromFBConfig(Display* inDisplay, GLXFBConfig inConfig);

namespace {

std::mutex gMutex;
XVisualInfo* gLast = nullptr; // guarded by gMutex

// The last list goes with the library (a module unloaded by its host).
struct FreeLastVisual
{
    ~FreeLastVisual()
    {
        std::lock_guard<std::mutex> lock(gMutex);
        if (gLast)
            XFree(gLast);
        gLast = nullptr;
    }
} gFreeLastVisual;

} // namespace

extern "C" XVisualInfo* __wrap_glXGetVisualFromFBConfig(Display* inDisplay, GLXFBConfig inConfig)
{
    XVisualInfo* visual = __real_glXGetVisualFromFBConfig(inDisplay, inConfig);
    std::lock_guard<std::mutex> lock(gMutex);
    if (gLast)
        XFree(gLast);
    gLast = visual;
    return visual;
}
