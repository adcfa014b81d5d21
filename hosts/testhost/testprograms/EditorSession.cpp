// Opens a VST3 bundle's editor in a top-level window of the test host and keeps it open for a user
// (or a program driving the display as a user does) until told to stop:
//
//   testhost-editor-session <bundle.vst3> [--refuse-resize | --clamp-resize WxH | --fixed-unless-resizable]
//
// --refuse-resize answers every resizeView of the editor with kResultFalse and leaves the window
// as it is; --clamp-resize gives the window at most W x H and tells the editor that size (onSize);
// --fixed-unless-resizable asks the editor canResize when it opens and, when it answers false,
// keeps the window at its first size while answering every resizeView with kResultTrue.
//
// The host offers its run loop through the editor's frame and pumps it on the main thread, which
// also makes every editor call, as a host's UI thread does; the audio component plays blocks of
// silence meanwhile. The window is named "Norvane Test Host" and follows the editor's resizeView.
// Commands, one per line on the standard input:
//   open    opens the editor (again) when it is closed
//   close   closes the editor (removed, released), the instance stays
//   quit    closes everything and ends (so does the end of the input)
// Each command is answered on the standard output with one line: "session: open W H",
// "session: closed" or "session: quit"; every resize the editor asks for is told as
// "session: resize W H". Exit code 0, 1 when the bundle or the editor fails, 2 for a bad command line.

#include "ComponentHandler.h"
#include "HostApplication.h"
#include "Module.h"
#include "PluginInstance.h"
#include "RunLoop.h"
#include "X11HostWindow.h"

#include "pluginterfaces/gui/iplugview.h"
#include "pluginterfaces/vst/ivsteditcontroller.h"

#include <chrono>
#include <cstdio>
#include <memory>
#include <string>

#include <poll.h>
#include <unistd.h>

using namespace Steinberg;
using Norvane::TestHost::ComponentHandler;
using Norvane::TestHost::HostApplication;
using Norvane::TestHost::Module;
using Norvane::TestHost::PluginInstance;
using Norvane::TestHost::RunLoop;
using Norvane::TestHost::X11HostWindow;

namespace {

constexpr double kSampleRate = 48000.0;
constexpr int32 kBlockSize = 256;

void Say(const std::string& inLine)
{
    std::printf("session: %s\n", inLine.c_str());
    std::fflush(stdout);
}

// The editor of one instance in its host window.
struct OpenEditor
{
    IPtr<IPlugView> mView;
    IPtr<X11HostWindow> mWindow;
    size_t mResizesTold = 0;
};

struct ResizeAnswer
{
    X11HostWindow::ResizePolicy mPolicy = X11HostWindow::ResizePolicy::Grant;
    int mMaxWidth = 0;
    int mMaxHeight = 0;
};

std::unique_ptr<OpenEditor> Open(PluginInstance& ioInstance, RunLoop* inLoop, const ResizeAnswer& inAnswer)
{
    auto editor = std::make_unique<OpenEditor>();
    editor->mView = owned(ioInstance.GetController()->createView(Vst::ViewType::kEditor));
    ViewRect size;
    if (!editor->mView || editor->mView->getSize(&size) != kResultOk || size.getWidth() <= 0 || size.getHeight() <= 0)
        return nullptr;
    editor->mWindow = owned(new X11HostWindow(size.getWidth(), size.getHeight(), inLoop));
    if (!editor->mWindow->Valid())
        return nullptr;
    editor->mWindow->SetResizePolicy(inAnswer.mPolicy, inAnswer.mMaxWidth, inAnswer.mMaxHeight);
    if (inAnswer.mPolicy == X11HostWindow::ResizePolicy::FixedUnlessResizable)
        editor->mWindow->SetViewResizable(editor->mView->canResize() == kResultTrue);
    editor->mView->setFrame(editor->mWindow);
    if (editor->mView->attached(editor->mWindow->GetParentHandle(), kPlatformTypeX11EmbedWindowID) != kResultOk)
    {
        editor->mView->setFrame(nullptr);
        return nullptr;
    }
    Say("open " + std::to_string(size.getWidth()) + " " + std::to_string(size.getHeight()));
    return editor;
}

void Close(std::unique_ptr<OpenEditor>& ioEditor)
{
    if (!ioEditor)
        return;
    ioEditor->mView->removed();
    ioEditor->mView->setFrame(nullptr);
    ioEditor.reset();
}

// A line of the standard input when one is there; false at its end.
bool ReadCommand(std::string& ioPending, std::string& outCommand, bool& outGot)
{
    outGot = false;
    pollfd input{STDIN_FILENO, POLLIN, 0};
    if (::poll(&input, 1, 0) > 0)
    {
        char buffer[256];
        const ssize_t count = ::read(STDIN_FILENO, buffer, sizeof(buffer));
        if (count <= 0)
            return false;
        ioPending.append(buffer, static_cast<size_t>(count));
    }
    const size_t end = ioPending.find('\n');
    if (end != std::string::npos)
    {
        outCommand = ioPending.substr(0, end);
        ioPending.erase(0, end + 1);
        outGot = true;
    }
    return true;
}

} // namespace

int main(int argc, char** argv)
{
    ResizeAnswer answer;
    bool usage = argc != 2;
    if (argc == 3 && std::string(argv[2]) == "--refuse-resize")
    {
        answer.mPolicy = X11HostWindow::ResizePolicy::Refuse;
        usage = false;
    }
    if (argc == 3 && std::string(argv[2]) == "--fixed-unless-resizable")
    {
        answer.mPolicy = X11HostWindow::ResizePolicy::FixedUnlessResizable;
        usage = false;
    }
    if (argc == 4 && std::string(argv[2]) == "--clamp-resize")
    {
        char x = 0;
        char rest = 0;
        answer.mPolicy = X11HostWindow::ResizePolicy::Clamp;
        usage = std::sscanf(argv[3], "%d%c%d%c", &answer.mMaxWidth, &x, &answer.mMaxHeight, &rest) != 3 ||
                x != 'x' || answer.mMaxWidth <= 0 || answer.mMaxHeight <= 0;
    }
    if (usage)
    {
        std::fprintf(stderr, "usage: testhost-editor-session <bundle.vst3> [--refuse-resize | --clamp-resize WxH | "
                             "--fixed-unless-resizable]\n");
        return 2;
    }
    if (!X11HostWindow::CreateWindowManagerAtoms())
    {
        std::fprintf(stderr, "testhost-editor-session: no display\n");
        return 1;
    }
    std::string error;
    std::shared_ptr<Module> module = Module::Load(argv[1], error);
    if (!module)
    {
        std::fprintf(stderr, "testhost-editor-session: the bundle did not load: %s\n", error.c_str());
        return 1;
    }
    int status = 0;
    {
        IPtr<HostApplication> host = owned(new HostApplication("Norvane Test Host"));
        IPtr<ComponentHandler> handler = owned(new ComponentHandler);
        IPtr<RunLoop> loop = owned(new RunLoop);
        std::unique_ptr<PluginInstance> instance = PluginInstance::Create(module, host, handler, error);
        if (!instance || !instance->StartProcessing(kSampleRate, kBlockSize))
        {
            std::fprintf(stderr, "testhost-editor-session: no instance: %s\n", error.c_str());
            return 1;
        }
        std::unique_ptr<OpenEditor> editor = Open(*instance, loop, answer);
        if (!editor)
        {
            std::fprintf(stderr, "testhost-editor-session: the editor did not open\n");
            status = 1;
        }
        std::string pending;
        auto lastBlock = std::chrono::steady_clock::now();
        while (status == 0)
        {
            loop->Pump(10);
            // Blocks at about the real rate, so that the editor's meters and reports move.
            const auto now = std::chrono::steady_clock::now();
            if (now - lastBlock >= std::chrono::milliseconds(5))
            {
                instance->Process(kBlockSize);
                lastBlock = now;
            }
            if (editor)
            {
                const auto requests = editor->mWindow->GetResizeRequests();
                for (; editor->mResizesTold < requests.size(); ++editor->mResizesTold)
                {
                    const ViewRect& size = requests[editor->mResizesTold];
                    Say("resize " + std::to_string(size.getWidth()) + " " + std::to_string(size.getHeight()));
                }
            }
            std::string command;
            bool got = false;
            if (!ReadCommand(pending, command, got))
                break;
            if (!got)
                continue;
            if (command == "quit")
                break;
            if (command == "close")
            {
                Close(editor);
                Say("closed");
            }
            else if (command == "open" && !editor)
            {
                editor = Open(*instance, loop, answer);
                if (!editor)
                {
                    std::fprintf(stderr, "testhost-editor-session: the editor did not open again\n");
                    status = 1;
                }
            }
        }
        Close(editor);
        Say("quit");
    }
    module.reset();
    return status;
}
