/*
 * Opens an X connection and a top-level window that can hold a plug-in's editor, and answers the
 * editor's resize requests as its IPlugFrame. Other calls play the window manager's part (a frame
 * around the window, WM_STATE, size hints) or look at the result through child windows and
 * captured pixels. Without a usable DISPLAY the display pointer stays null and the object still
 * exists, so the methods check before they talk to the server. Changes to windows end in Sync, so
 * that the server has carried them out before a client on another connection looks. The mutex
 * covers the resize policy and the recorded requests, not the X calls.
 */
#include "X11HostWindow.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>

namespace Norvane::TestHost {

using namespace Steinberg;

namespace {

// The child windows of a window, bottom-most first.
std::vector<Window> Children(Display* inDisplay, Window inWindow)
{
    Window root = 0;
    Window parent = 0;
    Window* children = nullptr;
    unsigned int count = 0;
    std::vector<Window> result;
    // The list stays null for a window without children, and the call answers 0 on failure; both
    // give an empty result.
    if (XQueryTree(inDisplay, inWindow, &root, &parent, &children, &count) && children)
        result.assign(children, children + count);
    if (children)
        XFree(children);
    return result;
}

} // namespace

bool X11HostWindow::CreateWindowManagerAtoms()
{
    // Made once per process and deliberately left open: atoms last until the server resets, which
    // can happen when its last client leaves. The first outcome is final, so a first call without
    // a display makes later calls answer false too.
    static Display* connection = [] {
        const char* name = std::getenv("DISPLAY");
        Display* display = name && *name ? XOpenDisplay(nullptr) : nullptr;
        if (display)
        {
            for (const char* atom : {"WM_PROTOCOLS", "WM_TAKE_FOCUS", "WM_DELETE_WINDOW", "_NET_WM_PING",
                                     "WM_CHANGE_STATE", "WM_STATE", "_NET_WM_WINDOW_TYPE", "_NET_WM_STATE",
                                     "_NET_WM_STATE_HIDDEN", "_NET_WM_WINDOW_TYPE_NORMAL",
                                     "_NET_WM_STATE_SKIP_TASKBAR", "_MOTIF_WM_HINTS"})
                XInternAtom(display, atom, False);
            XFlush(display);
        }
        return display;
    }();
    return connection != nullptr;
}

X11HostWindow::X11HostWindow(int inWidth, int inHeight, RunLoop* inRunLoop, bool inMakeWindowManagerAtoms)
    : mRunLoop(inRunLoop)
{
    // Done before this object's own connection opens, so the atoms already exist when the window
    // appears.
    if (inMakeWindowManagerAtoms)
        CreateWindowManagerAtoms();
    const char* name = std::getenv("DISPLAY");
    if (!name || !*name)
        return;
    mDisplay = XOpenDisplay(nullptr);
    if (!mDisplay)
        return;
    const int screen = DefaultScreen(mDisplay);
    mWindow = XCreateSimpleWindow(mDisplay, RootWindow(mDisplay, screen), 0, 0, static_cast<unsigned>(inWidth),
                                  static_cast<unsigned>(inHeight), 0, BlackPixel(mDisplay, screen),
                                  BlackPixel(mDisplay, screen));
    XStoreName(mDisplay, mWindow, "Norvane Test Host");
    XMapWindow(mDisplay, mWindow);
    // Xlib only queues the requests above. Another connection can use the window's id once the
    // server has created it, which this waits for.
    Sync();
}

X11HostWindow::~X11HostWindow()
{
    if (mDisplay)
    {
        // The window goes before the frame, since it may be the frame's child: destroying the
        // frame first would take the window with it, and the second destroy would then name a
        // window that no longer exists.
        if (mWindow)
            XDestroyWindow(mDisplay, mWindow);
        if (mFrame)
            XDestroyWindow(mDisplay, mFrame);
        XCloseDisplay(mDisplay);
    }
}

void X11HostWindow::DestroyWindow()
{
    if (!Valid())
        return;
    XDestroyWindow(mDisplay, mWindow);
    // Cleared so that the destructor does not destroy it a second time. The connection and a
    // frame, if there is one, stay.
    mWindow = 0;
    Sync();
}

void X11HostWindow::CloseConnection()
{
    if (!mDisplay)
        return;
    // The server destroys a client's windows when its connection closes, so the ids only need to
    // be forgotten.
    XCloseDisplay(mDisplay);
    mDisplay = nullptr;
    mWindow = 0;
    mFrame = 0;
}

void X11HostWindow::Sync() const
{
    // False keeps events that have already arrived in the queue instead of discarding them.
    if (mDisplay)
        XSync(mDisplay, False);
}

bool X11HostWindow::GetSize(int& outWidth, int& outHeight) const
{
    if (!Valid())
        return false;
    XWindowAttributes attributes{};
    if (!XGetWindowAttributes(mDisplay, mWindow, &attributes))
        return false;
    outWidth = attributes.width;
    outHeight = attributes.height;
    return true;
}

int X11HostWindow::CountChildren() const
{
    if (!Valid())
        return 0;
    return static_cast<int>(Children(mDisplay, mWindow).size());
}

bool X11HostWindow::GetFirstChildSize(int& outWidth, int& outHeight) const
{
    if (!Valid())
        return false;
    // Direct children, bottom-most first, so front() is the lowest in the stack; with a single
    // child it is that child.
    const std::vector<Window> children = Children(mDisplay, mWindow);
    if (children.empty())
        return false;
    XWindowAttributes attributes{};
    const bool got = XGetWindowAttributes(mDisplay, children.front(), &attributes) != 0;
    outWidth = attributes.width;
    outHeight = attributes.height;
    return got;
}

void X11HostWindow::SetMapped(bool inMapped)
{
    if (!Valid())
        return;
    if (inMapped)
        XMapWindow(mDisplay, mWindow);
    else
        XUnmapWindow(mDisplay, mWindow);
    Sync();
}

unsigned long X11HostWindow::PutInFrame()
{
    // A second call answers the existing frame rather than nesting another one.
    if (!Valid() || mFrame)
        return mFrame;
    XWindowAttributes attributes{};
    if (!XGetWindowAttributes(mDisplay, mWindow, &attributes))
        return 0;
    const int screen = DefaultScreen(mDisplay);
    // Takes the window's size at this moment; resizeView later resizes mWindow and not the frame.
    mFrame = XCreateSimpleWindow(mDisplay, RootWindow(mDisplay, screen), 0, 0,
                                 static_cast<unsigned>(attributes.width), static_cast<unsigned>(attributes.height), 0,
                                 BlackPixel(mDisplay, screen), BlackPixel(mDisplay, screen));
    XMapWindow(mDisplay, mFrame);
    XReparentWindow(mDisplay, mWindow, mFrame, 0, 0);
    // Reparenting maps again only a window that was mapped before; this call also shows one that
    // SetMapped(false) had hidden.
    XMapWindow(mDisplay, mWindow);
    Sync();
    return mFrame;
}

void X11HostWindow::SetWindowManagerState(unsigned long inWindow, long inState)
{
    if (!Valid())
        return;
    // 0 means the host's own window; a frame from PutInFrame can be passed instead.
    const Window window = inWindow ? inWindow : mWindow;
    const Atom wmState = XInternAtom(mDisplay, "WM_STATE", False);
    if (inState == 0)
    {
        // State 0 is the withdrawn state, expressed by the property being absent.
        XDeleteProperty(mDisplay, window, wmState);
    }
    else
    {
        // The state and the icon window (none).
        const long data[2] = {inState, 0};
        // Format 32 makes Xlib read an array of long, even where long has 64 bits, so data must
        // not become an array of int32_t. The final 2 counts elements, not bytes.
        XChangeProperty(mDisplay, window, wmState, wmState, 32, PropModeReplace,
                        reinterpret_cast<const unsigned char*>(data), 2);
    }
    Sync();
}

std::vector<uint32_t> X11HostWindow::Capture(int& outWidth, int& outHeight, bool inDeepest, int inTop, int inRows) const
{
    outWidth = 0;
    outHeight = 0;
    if (!Valid())
        return {};
    Window target = mWindow;
    if (inDeepest)
    {
        // Goes down through the topmost child at each level, which is the one seen where siblings
        // overlap, for at most 16 levels.
        for (int depth = 0; depth < 16; ++depth)
        {
            const std::vector<Window> children = Children(mDisplay, target);
            if (children.empty())
                break;
            target = children.back();
        }
    }
    XWindowAttributes attributes{};
    // XGetImage raises an X error for a window that is not viewable, for instance one whose parent
    // is unmapped, so such a window gives an empty result.
    if (!XGetWindowAttributes(mDisplay, target, &attributes) || attributes.map_state != IsViewable)
        return {};
    const int top = std::clamp(inTop, 0, attributes.height);
    // A height of 600 with inTop 550 and inRows 100 gives 50 rows; inRows 0 or less takes all rows
    // from top down. An inTop at or past the height leaves none, and the result is empty.
    const int rows = inRows > 0 ? std::min(inRows, attributes.height - top) : attributes.height - top;
    if (rows <= 0 || attributes.width <= 0)
        return {};
    XImage* image = XGetImage(mDisplay, target, 0, top, static_cast<unsigned>(attributes.width),
                              static_cast<unsigned>(rows), AllPlanes, ZPixmap);
    if (!image)
        return {};
    const size_t width = static_cast<size_t>(attributes.width);
    std::vector<uint32_t> pixels(width * static_cast<size_t>(rows));
    // 32-bit pixels in this machine's byte order are read straight from the rows (a window of the
    // editor's size reads in a few milliseconds instead of tens); other formats pixel by pixel.
    const uint32_t one = 1;
    // The first byte of a 1 in memory is 1 only on a little-endian machine.
    const int hostOrder = *reinterpret_cast<const unsigned char*>(&one) == 1 ? LSBFirst : MSBFirst;
    const bool direct = image->bits_per_pixel == 32 && image->byte_order == hostOrder;
    for (int y = 0; y < rows; ++y)
    {
        uint32_t* out = pixels.data() + static_cast<size_t>(y) * width;
        if (direct)
        {
            // Copied row by row because bytes_per_line may include padding after the last pixel.
            std::memcpy(out, image->data + static_cast<size_t>(y) * static_cast<size_t>(image->bytes_per_line),
                        width * sizeof(uint32_t));
            // The top byte carries no defined colour in a 24-bit window, so it is set to opaque:
            // 0x00123456 becomes 0xff123456. Both branches do the same, so captures compare equal
            // whichever was taken.
            for (size_t x = 0; x < width; ++x)
                out[x] = 0xff000000u | (out[x] & 0x00ffffffu);
        }
        else
            for (int x = 0; x < attributes.width; ++x)
                out[x] = 0xff000000u | (static_cast<uint32_t>(XGetPixel(image, x, y)) & 0x00ffffffu);
    }
    XDestroyImage(image);
    outWidth = attributes.width;
    outHeight = rows;
    return pixels;
}

std::vector<ViewRect> X11HostWindow::GetResizeRequests() const
{
    // The copy is made under the lock, so the caller can read it while resizeView appends more.
    std::lock_guard<std::mutex> lock(mMutex);
    return mResizeRequests;
}

void X11HostWindow::SetResizePolicy(ResizePolicy inPolicy, int inMaxWidth, int inMaxHeight)
{
    std::lock_guard<std::mutex> lock(mMutex);
    mResizePolicy = inPolicy;
    mMaxWidth = inMaxWidth;
    mMaxHeight = inMaxHeight;
}

void X11HostWindow::SetViewResizable(bool inResizable)
{
    {
        // Stored even when there is no window, because resizeView reads it under
        // FixedUnlessResizable. The lock ends before the X calls.
        std::lock_guard<std::mutex> lock(mMutex);
        mViewResizable = inResizable;
    }
    int width = 0;
    int height = 0;
    if (!Valid() || !GetSize(width, height))
        return;
    XSizeHints* hints = XAllocSizeHints();
    if (!hints)
        return;
    if (!inResizable)
    {
        // Equal minimum and maximum tell the window manager that the size is fixed, at the size
        // the window has now. When resizable, the flags stay 0 as allocated, and setting those
        // hints replaces earlier limits.
        hints->flags = PMinSize | PMaxSize;
        hints->min_width = hints->max_width = width;
        hints->min_height = hints->max_height = height;
    }
    XSetWMNormalHints(mDisplay, mWindow, hints);
    XFree(hints);
    Sync();
}

tresult PLUGIN_API X11HostWindow::resizeView(IPlugView* inView, ViewRect* inNewSize)
{
    if (!inView || !inNewSize || inNewSize->getWidth() <= 0 || inNewSize->getHeight() <= 0)
        return kInvalidArgument;
    ViewRect size = *inNewSize;
    {
        std::lock_guard<std::mutex> lock(mMutex);
        // Recorded before the policy decides, so refused and ignored requests are listed too;
        // invalid ones have already returned.
        mResizeRequests.push_back(size);
        if (mResizePolicy == ResizePolicy::Refuse)
            return kResultFalse;
        // The window keeps its size; the answer does not say so.
        if (mResizePolicy == ResizePolicy::FixedUnlessResizable && !mViewResizable)
            return kResultTrue;
        // Each side is limited by itself: 1000x500 with a maximum of 800x600 becomes 800x500, with
        // the origin unchanged.
        if (mResizePolicy == ResizePolicy::Clamp)
            size = ViewRect(size.left, size.top, size.left + std::min(size.getWidth(), mMaxWidth),
                            size.top + std::min(size.getHeight(), mMaxHeight));
    }
    if (Valid())
    {
        // Resized and synchronised before onSize, so the view finds its parent already at the new
        // size.
        XResizeWindow(mDisplay, mWindow, static_cast<unsigned>(size.getWidth()),
                      static_cast<unsigned>(size.getHeight()));
        Sync();
    }
    // Called with the lock free, since a view may ask for another resize from within onSize. It
    // receives the clamped size, also when there is no window, and its answer becomes the result.
    return inView->onSize(&size);
}

tresult PLUGIN_API X11HostWindow::queryInterface(const TUID inIid, void** outObject)
{
    if (!outObject)
        return kInvalidArgument;
    if (FUnknownPrivate::iidEqual(inIid, FUnknown::iid) || FUnknownPrivate::iidEqual(inIid, IPlugFrame::iid))
    {
        addRef();
        *outObject = static_cast<IPlugFrame*>(this);
        return kResultOk;
    }
    // The run loop is a separate object with its own count, so the reference is added there and
    // must be released through the returned pointer. Without a run loop the query ends in
    // kNoInterface.
    if (mRunLoop && FUnknownPrivate::iidEqual(inIid, Linux::IRunLoop::iid))
    {
        mRunLoop->addRef();
        *outObject = static_cast<Linux::IRunLoop*>(mRunLoop.get());
        return kResultOk;
    }
    *outObject = nullptr;
    return kNoInterface;
}

uint32 PLUGIN_API X11HostWindow::addRef()
{
    return ++mRefCount;
}

uint32 PLUGIN_API X11HostWindow::release()
{
    const uint32 count = --mRefCount;
    if (count == 0)
        delete this;
    return count;
}

} // namespace Norvane::TestHost
