#pragma once

#include "RunLoop.h"

#include "pluginterfaces/base/smartpointer.h"
#include "pluginterfaces/gui/iplugview.h"

#include <atomic>
#include <cstdint>
#include <mutex>
#include <vector>

struct _XDisplay;

namespace Norvane::TestHost {

// A top-level X window of the host for a plug-in's editor, on an X connection of its own, and
// the host's plug-in frame for it: resizeView resizes the window and tells the view (onSize), or
// refuses or clamps the size as its policy says, and the frame offers the host's run loop when it has one.
//
// Reference counted; create it with Steinberg::owned(new X11HostWindow(...)). Valid() is false
// without a display.
class X11HostWindow : public Steinberg::IPlugFrame
{
public:
    // inMakeWindowManagerAtoms false: the atoms are left as the server has them (a bare server
    // that no window manager ever ran on has none).
    X11HostWindow(int inWidth, int inHeight, RunLoop* inRunLoop, bool inMakeWindowManagerAtoms = true);
    virtual ~X11HostWindow();
    X11HostWindow(const X11HostWindow&) = delete;
    X11HostWindow& operator=(const X11HostWindow&) = delete;

    // A bare X server has no window manager: the atoms that toolkits look up only if they exist
    // are made on a connection kept open for the process (the server keeps them while it lives).
    // False without a display. Call it before the plug-in's toolkit first opens the display.
    static bool CreateWindowManagerAtoms();

    bool Valid() const { return mDisplay != nullptr && mWindow != 0; }
    // What attached() takes as the parent.
    void* GetParentHandle() const { return reinterpret_cast<void*>(static_cast<uintptr_t>(mWindow)); }
    unsigned long GetWindow() const { return mWindow; }

    // The window's current size as the X server has it.
    bool GetSize(int& outWidth, int& outHeight) const;
    // The children the plug-in put into the window, and the size of the first one.
    int CountChildren() const;
    bool GetFirstChildSize(int& outWidth, int& outHeight) const;
    // Maps or unmaps the window (a host hiding its editor window).
    void SetMapped(bool inMapped);
    // Puts the window into a new top-level frame window (as a window manager or a docking host
    // does) and answers the frame; the window goes with the frame. 0 when there is none.
    unsigned long PutInFrame();
    // Destroys the window (and with it every child window the plug-in put into it), as a host does
    // that closes its window before it removes the plug-in's view. The frame stays a valid
    // IPlugFrame.
    void DestroyWindow();
    // Closes the host's X connection: the X server destroys the window and all its children.
    void CloseConnection();
    // Sets the window manager's state of the window (inWindow 0) or of its frame: 1 normal,
    // 3 iconic, 0 none (the property is removed).
    void SetWindowManagerState(unsigned long inWindow, long inState);

    // The window's pixels as 0xAARRGGBB (alpha 0xff), row by row; inDeepest reads the deepest
    // descendant that covers the window's top-left corner (an OpenGL child has its own depth).
    // inRows > 0 reads only that many rows from inTop (fewer at the bottom edge); outHeight says
    // how many were read.
    std::vector<uint32_t> Capture(int& outWidth, int& outHeight, bool inDeepest = false, int inTop = 0,
                                  int inRows = 0) const;

    // The sizes resizeView was asked for, in order.
    std::vector<Steinberg::ViewRect> GetResizeRequests() const;

    // How resizeView answers: Grant resizes the window to the size asked for; Refuse leaves the
    // window as it is and answers kResultFalse; Clamp resizes the window to the size asked for cut
    // to a largest width and height and tells the view that size. FixedUnlessResizable is a host
    // that asks the view whether it can resize once it opens it (SetViewResizable): a view that
    // can is granted its sizes; for one that cannot, the window keeps its first size (the window
    // manager is told so) while resizeView still answers kResultTrue.
    enum class ResizePolicy
    {
        Grant,
        Refuse,
        Clamp,
        FixedUnlessResizable
    };
    void SetResizePolicy(ResizePolicy inPolicy, int inMaxWidth = 0, int inMaxHeight = 0);
    // What the view answered to canResize (FixedUnlessResizable): false fixes the window's size.
    void SetViewResizable(bool inResizable);

    // IPlugFrame; kInvalidArgument for an empty size.
    Steinberg::tresult PLUGIN_API resizeView(Steinberg::IPlugView* inView, Steinberg::ViewRect* inNewSize) override;

    Steinberg::tresult PLUGIN_API queryInterface(const Steinberg::TUID inIid, void** outObject) override;
    Steinberg::uint32 PLUGIN_API addRef() override;
    Steinberg::uint32 PLUGIN_API release() override;

private:
    void Sync() const;

    ::_XDisplay* mDisplay = nullptr;
    unsigned long mWindow = 0;
    unsigned long mFrame = 0;
    Steinberg::IPtr<RunLoop> mRunLoop;
    mutable std::mutex mMutex;
    std::vector<Steinberg::ViewRect> mResizeRequests;
    ResizePolicy mResizePolicy = ResizePolicy::Grant;
    bool mViewResizable = true;
    int mMaxWidth = 0;
    int mMaxHeight = 0;
    std::atomic<Steinberg::uint32> mRefCount{1};
};

} // namespace Norvane::TestHost
