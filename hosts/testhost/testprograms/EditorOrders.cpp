// Opens a plug-in's editor in a host window and closes it in one of the orders a host may choose,
// in a process that keeps Xlib's default X error handler (which ends the process at the first X
// error that reaches it), as many hosts do:
//
//   testhost-editor-orders <bundle.vst3> <order> <no-loop|frame-loop>
//
// parent-destroyed: the host destroys its window (and with it the editor's windows), then calls
// removed().
// server-closed: the host's X connection closes (the X server destroys its windows), then the host
// calls removed().
// no-wm-atoms: an ordinary open and close on an X server where no window manager ever ran, so none
// of its atoms exist (the host makes none either); the plug-in must have made them.
//
// no-loop: the host offers no run loop; frame-loop: the editor's frame offers one, pumped by the
// main thread. Audio blocks are played while the editor is open. Exit code 0 when the process
// lived through it all, 1 when a step failed, 2 for a bad command line (and Xlib's handler exits
// with 1 on an X error).

#include "ComponentHandler.h"
#include "HostApplication.h"
#include "Module.h"
#include "PluginInstance.h"
#include "RunLoop.h"
#include "X11HostWindow.h"

#include "pluginterfaces/gui/iplugview.h"

#include <X11/Xlib.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>

#include <unistd.h>

using namespace Steinberg;
using Norvane::TestHost::ComponentHandler;
using Norvane::TestHost::HostApplication;
using Norvane::TestHost::Module;
using Norvane::TestHost::PluginInstance;
using Norvane::TestHost::RunLoop;
using Norvane::TestHost::X11HostWindow;

namespace fs = std::filesystem;

namespace {

constexpr int32 kBlockSize = 256;

// Plays blocks and lets the editor's message thread work for about inMs milliseconds.
bool Play(PluginInstance& ioInstance, RunLoop* inLoop, int inMs)
{
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(inMs);
    bool played = true;
    for (int block = 0; std::chrono::steady_clock::now() < end; ++block)
    {
        if (block == 0)
            ioInstance.AddNoteOn(0, 64, 0.7f);
        played = ioInstance.Process(kBlockSize) == kResultOk && played;
        if (inLoop)
            inLoop->Pump(5);
        else
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return played;
}

// Whether the X server knows an atom (asked on a connection of its own).
bool AtomExists(const char* inName)
{
    Display* display = XOpenDisplay(nullptr);
    if (!display)
        return false;
    const bool exists = XInternAtom(display, inName, True) != None;
    XCloseDisplay(display);
    return exists;
}

bool Run(const fs::path& inBundle, const std::string& inOrder, bool inFrameLoop)
{
    std::string error;
    std::shared_ptr<Module> module = Module::Load(inBundle.string(), error);
    if (!module)
    {
        std::fprintf(stderr, "the bundle did not load: %s\n", error.c_str());
        return false;
    }
    IPtr<HostApplication> host = owned(new HostApplication("Norvane Test Host"));
    IPtr<ComponentHandler> handler = owned(new ComponentHandler);
    IPtr<RunLoop> loop = inFrameLoop ? owned(new RunLoop) : nullptr;
    bool passed = true;
    {
        std::unique_ptr<PluginInstance> instance = PluginInstance::Create(module, host, handler, error);
        if (!instance || !instance->StartProcessing(48000.0, kBlockSize))
        {
            std::fprintf(stderr, "no instance: %s\n", error.c_str());
            return false;
        }
        IPtr<IPlugView> view = owned(instance->GetController()->createView(Vst::ViewType::kEditor));
        ViewRect size;
        if (!view || view->getSize(&size) != kResultOk)
        {
            std::fprintf(stderr, "no editor view\n");
            return false;
        }
        IPtr<X11HostWindow> window =
            owned(new X11HostWindow(size.getWidth(), size.getHeight(), loop, inOrder != "no-wm-atoms"));
        if (!window->Valid())
        {
            std::fprintf(stderr, "no host window (no display?)\n");
            return false;
        }
        view->setFrame(window);
        if (view->attached(window->GetParentHandle(), kPlatformTypeX11EmbedWindowID) != kResultOk)
        {
            std::fprintf(stderr, "the editor did not attach\n");
            passed = false;
        }
        passed = Play(*instance, loop, 500) && passed;
        if (inOrder == "no-wm-atoms" && !AtomExists("WM_STATE"))
        {
            std::fprintf(stderr, "the plug-in did not make the window manager's atoms before using them\n");
            passed = false;
        }

        if (inOrder == "parent-destroyed")
            window->DestroyWindow();
        else if (inOrder == "server-closed")
            window->CloseConnection();
        // The editor's timers, frames and render thread meet the gone windows before removed().
        passed = Play(*instance, loop, 300) && passed;

        if (view->removed() != kResultOk)
        {
            std::fprintf(stderr, "removed() failed\n");
            passed = false;
        }
        view->setFrame(nullptr);
        view = nullptr;
        passed = Play(*instance, loop, 100) && passed;
        instance.reset();
    }
    module.reset();
    return passed;
}

} // namespace

int main(int argc, char** argv)
{
    const std::string order = argc == 4 ? argv[2] : "";
    const std::string mode = argc == 4 ? argv[3] : "";
    if ((order != "parent-destroyed" && order != "server-closed" && order != "no-wm-atoms") ||
        (mode != "no-loop" && mode != "frame-loop"))
    {
        std::fprintf(stderr, "usage: testhost-editor-orders <bundle.vst3> "
                             "<parent-destroyed|server-closed|no-wm-atoms> <no-loop|frame-loop>\n");
        return 2;
    }
    // Xlib's default handlers: an X error that reaches them ends the process.
    XSetErrorHandler(nullptr);
    XSetIOErrorHandler(nullptr);
    // Where a window manager's atoms are wanted, they exist before the plug-in's toolkit first
    // opens the display.
    if (order != "no-wm-atoms" && !X11HostWindow::CreateWindowManagerAtoms())
    {
        std::fprintf(stderr, "no display\n");
        return 1;
    }

    std::string pattern = (fs::temp_directory_path() / "brisquel-orders-XXXXXX").string();
    if (!::mkdtemp(pattern.data()))
    {
        std::perror("mkdtemp");
        return 1;
    }
    const fs::path root = pattern;
    ::setenv("NORVANE_PROGRAM_DATA", (root / "pd").c_str(), 1);
    bool passed = false;
    try
    {
        passed = Run(fs::absolute(argv[1]), order, mode == "frame-loop");
    }
    catch (const std::exception& e)
    {
        std::fprintf(stderr, "testhost-editor-orders: %s\n", e.what());
    }
    std::error_code ignored;
    fs::remove_all(root, ignored);
    std::printf("%s (%s): %s\n", order.c_str(), mode.c_str(), passed ? "passed" : "FAILED");
    std::fflush(stdout);
    return passed ? 0 : 1;
}
