// Creates and destroys plug-in instances of a VST3 bundle in one process, the way scanners,
// validators and batch renderers do: audio component and edit controller created through the
// factory, initialised, connected, a few blocks played with a note and a parameter change, then
// disconnected, terminated and released, again and again.
//
//   testhost-instance-cycles <bundle.vst3> <cycles> <no-loop|loop-thread|frame-loop> [editor [at-once]]
//
// no-loop: the host offers no run loop (the module runs its own message thread).
// loop-thread: the host offers a run loop, pumped all along on a thread of its own while the
// instances are made and destroyed on the main thread.
// frame-loop: a run loop offered only by the editor's frame (so only while an editor is open),
// pumped by the main thread, which calls the editor, as a host's UI thread does.
// editor: each instance also opens its editor in a host window, plays while it is open and closes
// it before it goes (needs a display).
// at-once: the editor is closed as soon as it is open, before it may have drawn a frame.
// With the editor, the heap in use after the last cycle may exceed the heap after the first few
// (caches filled) by less than kHeapGrowthPerCycle per cycle between.
//
// The program works on a copy of the bundle in a new temporary folder, with the program data
// folder beside it, and runs in an empty working folder there: a file that appears in the working
// folder fails the run. The plug-in logs its warnings and errors (and its initialisation steps) to
// a file in the temporary folder; when a cycle first fails, the end of that log is printed.
// Exit code 0 when every cycle passed, 1 otherwise, 2 for a bad command line.

#include "ComponentHandler.h"
#include "HostApplication.h"
#include "Module.h"
#include "PluginInstance.h"
#include "RunLoop.h"
#include "X11HostWindow.h"

#include "pluginterfaces/gui/iplugview.h"
#include "pluginterfaces/vst/ivsteditcontroller.h"

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <exception>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <malloc.h>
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

constexpr double kSampleRate = 48000.0;
constexpr int32 kBlockSize = 256;
// An editor window's buffers are 1.6 MB (800 x 520 x 4 bytes): one kept per editor opened is far
// above this.
constexpr size_t kHeapGrowthPerCycle = 400 * 1024;
constexpr int kWarmUpCycles = 3;

// The bytes the process's allocator hands out now.
size_t HeapInUse()
{
    const struct mallinfo2 info = ::mallinfo2();
    return info.uordblks + info.hblkhd;
}

// The heap once the module's message thread has let go of what the last instance left to it: the
// least in use, sampled until it has not fallen for a while (the module's queue is not ours to
// flush).
size_t SettledHeapInUse()
{
    using Clock = std::chrono::steady_clock;
    constexpr auto kQuiet = std::chrono::milliseconds(250);
    constexpr auto kAtMost = std::chrono::seconds(3);
    const auto start = Clock::now();
    size_t least = HeapInUse();
    auto lastFall = start;
    while (Clock::now() - lastFall < kQuiet && Clock::now() - start < kAtMost)
    {
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
        if (const size_t now = HeapInUse(); now < least)
        {
            least = now;
            lastFall = Clock::now();
        }
    }
    return least;
}

// The first host parameter that can be automated, or kNoParamId.
Vst::ParamID FirstAutomatableParameter(Vst::IEditController* inController)
{
    const int32 count = inController->getParameterCount();
    for (int32 index = 0; index < count; ++index)
    {
        Vst::ParameterInfo info{};
        if (inController->getParameterInfo(index, info) == kResultOk && (info.flags & Vst::ParameterInfo::kCanAutomate))
            return info.id;
    }
    return Vst::kNoParamId;
}

// Opens the instance's editor in a host window whose frame offers inFrameLoop (may be null), plays
// a few blocks while it shows (none with inAtOnce), closes and releases it. inPumpHere: this
// thread runs the loop.
bool RunEditor(PluginInstance& ioInstance, RunLoop* inFrameLoop, bool inPumpHere, bool inAtOnce, int inCycle)
{
    IPtr<IPlugView> view = owned(ioInstance.GetController()->createView(Vst::ViewType::kEditor));
    if (!view)
    {
        std::fprintf(stderr, "cycle %d: no editor view\n", inCycle);
        return false;
    }
    ViewRect size;
    if (view->getSize(&size) != kResultOk || size.getWidth() <= 0 || size.getHeight() <= 0)
    {
        std::fprintf(stderr, "cycle %d: the editor has no size\n", inCycle);
        return false;
    }
    IPtr<X11HostWindow> window = owned(new X11HostWindow(size.getWidth(), size.getHeight(), inFrameLoop));
    if (!window->Valid())
    {
        std::fprintf(stderr, "cycle %d: no host window (no display?)\n", inCycle);
        return false;
    }
    view->setFrame(window);
    bool passed = view->attached(window->GetParentHandle(), kPlatformTypeX11EmbedWindowID) == kResultOk;
    if (!passed)
        std::fprintf(stderr, "cycle %d: the editor did not attach\n", inCycle);
    for (int block = 0; block < 4 && passed && !inAtOnce; ++block)
    {
        if (block == 0)
            ioInstance.AddNoteOn(0, 64, 0.7f);
        if (block == 3)
            ioInstance.AddNoteOff(0, 64);
        passed = ioInstance.Process(kBlockSize) == kResultOk;
        // The editor's message thread paints and runs its timers meanwhile.
        if (inPumpHere && inFrameLoop)
            inFrameLoop->Pump(5);
        else
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    if (view->removed() != kResultOk)
        passed = false;
    view->setFrame(nullptr);
    return passed;
}

// One instance: made, played for a few blocks (with its editor open when asked), torn down by the
// destructor of PluginInstance.
bool RunCycle(const std::shared_ptr<Module>& inModule, HostApplication* inHost, ComponentHandler* inHandler,
              int inCycle, bool inEditor, bool inAtOnce, RunLoop* inFrameLoop, bool inPumpHere)
{
    std::string error;
    std::unique_ptr<PluginInstance> instance = PluginInstance::Create(inModule, inHost, inHandler, error);
    if (!instance)
    {
        std::fprintf(stderr, "cycle %d: %s\n", inCycle, error.c_str());
        return false;
    }
    if (!instance->StartProcessing(kSampleRate, kBlockSize))
    {
        std::fprintf(stderr, "cycle %d: processing did not start\n", inCycle);
        return false;
    }
    const Vst::ParamID parameter = FirstAutomatableParameter(instance->GetController());
    for (int block = 0; block < 4; ++block)
    {
        if (block == 0)
            instance->AddNoteOn(0, 60, 0.8f);
        if (block == 1 && parameter != Vst::kNoParamId)
            instance->AddParameterChange(parameter, 16, (inCycle % 10) / 10.0);
        if (block == 3)
            instance->AddNoteOff(0, 60);
        if (instance->Process(kBlockSize) != kResultOk)
        {
            std::fprintf(stderr, "cycle %d: process failed\n", inCycle);
            return false;
        }
    }
    return !inEditor || RunEditor(*instance, inFrameLoop, inPumpHere, inAtOnce, inCycle);
}

std::vector<std::string> FolderEntries(const fs::path& inFolder)
{
    std::vector<std::string> names;
    std::error_code ignored;
    for (const auto& entry : fs::directory_iterator(inFolder, ignored))
        names.push_back(entry.path().filename().string());
    return names;
}

// The last lines of the plug-in's log, to stderr.
void PrintLogEnd(const fs::path& inLog, size_t inLines)
{
    std::ifstream file(inLog);
    std::deque<std::string> last;
    for (std::string line; std::getline(file, line);)
    {
        last.push_back(line);
        if (last.size() > inLines)
            last.pop_front();
    }
    std::fprintf(stderr, "---- the end of the plug-in's log (%s)\n", inLog.c_str());
    for (const std::string& line : last)
        std::fprintf(stderr, "%s\n", line.c_str());
}

} // namespace

int main(int argc, char** argv)
{
    const std::string mode = argc >= 4 ? argv[3] : "";
    const bool editor = (argc == 5 || argc == 6) && std::string(argv[4]) == "editor";
    const bool atOnce = editor && argc == 6 && std::string(argv[5]) == "at-once";
    if ((argc != 4 && !editor) || (argc == 6 && !atOnce) || std::atoi(argv[2]) <= 0 ||
        (mode != "no-loop" && mode != "loop-thread" && mode != "frame-loop"))
    {
        std::fprintf(stderr,
                     "usage: testhost-instance-cycles <bundle.vst3> <cycles> <no-loop|loop-thread|frame-loop> [editor [at-once]]\n");
        return 2;
    }
    const fs::path bundle = fs::absolute(argv[1]);
    const int cycles = std::atoi(argv[2]);
    const bool loopThread = mode == "loop-thread";
    // A bare X server has no window manager: the atoms toolkits look up are made first.
    if (editor && !X11HostWindow::CreateWindowManagerAtoms())
    {
        std::fprintf(stderr, "the editor cycles need a display\n");
        return 1;
    }

    fs::path root;
    fs::path logPath;
    int failures = 0;
    try
    {
        std::string pattern = (fs::temp_directory_path() / "brisquel-cycles-XXXXXX").string();
        if (!::mkdtemp(pattern.data()))
        {
            std::perror("mkdtemp");
            return 1;
        }
        root = pattern;
        const fs::path copy = root / bundle.filename();
        fs::copy(bundle, copy, fs::copy_options::recursive);
        logPath = root / "cycles.log";
        std::ofstream(copy / "Contents" / "Resources" / "log.conf")
            << "OutputFile " << logPath.string() << "\nExtendedFilename 0\nLogInRelease 1\ninit debug\n";
        fs::create_directories(root / "pd");
        ::setenv("NORVANE_PROGRAM_DATA", (root / "pd").c_str(), 1);
        const fs::path workingFolder = root / "cwd";
        fs::create_directories(workingFolder);
        fs::current_path(workingFolder);

        {
            std::string error;
            std::shared_ptr<Module> module = Module::Load(copy.string(), error);
            if (!module)
            {
                std::fprintf(stderr, "the bundle did not load: %s\n", error.c_str());
                return 1;
            }

            IPtr<HostApplication> host = owned(new HostApplication("Norvane Test Host"));
            IPtr<ComponentHandler> handler = owned(new ComponentHandler);
            IPtr<RunLoop> loop;
            std::atomic<bool> stop{false};
            std::thread pump;
            if (mode == "frame-loop")
                loop = owned(new RunLoop);
            if (loopThread)
            {
                loop = owned(new RunLoop);
                host->SetRunLoop(loop);
                pump = std::thread([&loop, &stop] {
                    while (!stop)
                        loop->Pump(2);
                });
            }

            const auto start = std::chrono::steady_clock::now();
            size_t warmHeap = 0;
            for (int cycle = 1; cycle <= cycles && failures < 5; ++cycle)
            {
                if (!RunCycle(module, host, handler, cycle, editor, atOnce, loop, !loopThread))
                {
                    // The log starts again with each instance made after none was alive: its end
                    // tells about the cycle that failed, so it is shown at once.
                    if (failures++ == 0)
                        PrintLogEnd(logPath, 60);
                }
                const std::vector<std::string> written = FolderEntries(workingFolder);
                if (!written.empty())
                {
                    std::fprintf(stderr, "cycle %d: %zu file(s) in the working folder, the first \"%s\"\n", cycle,
                                 written.size(), written.front().c_str());
                    ++failures;
                    break;
                }
                if (cycle == kWarmUpCycles && editor)
                    warmHeap = SettledHeapInUse();
            }
            const int measured = cycles - kWarmUpCycles;
            if (editor && measured > 0 && failures == 0)
            {
                const size_t heap = SettledHeapInUse();
                const size_t bound = warmHeap + kHeapGrowthPerCycle * static_cast<size_t>(measured);
                if (heap > bound)
                {
                    std::fprintf(stderr, "the heap grew by %zu bytes over the last %d cycles (bound %zu)\n",
                                 heap - warmHeap, measured, bound - warmHeap);
                    ++failures;
                }
            }
            const double seconds =
                std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();

            stop = true;
            if (pump.joinable())
                pump.join();
            host->SetRunLoop(nullptr);
            module.reset();
            std::printf("%d cycles (%s%s) in %.1f s\n", cycles, mode.c_str(),
                        atOnce ? ", editor closed at once" : editor ? ", editor" : "", seconds);
        }

        const std::vector<std::string> written = FolderEntries(workingFolder);
        if (!written.empty())
        {
            std::fprintf(stderr, "%zu file(s) in the working folder after the run, the first \"%s\"\n", written.size(),
                         written.front().c_str());
            ++failures;
        }
    }
    catch (const std::exception& e)
    {
        std::fprintf(stderr, "testhost-instance-cycles: %s\n", e.what());
        ++failures;
    }
    if (!root.empty())
    {
        std::error_code ignored;
        fs::current_path(root.parent_path(), ignored);
        fs::remove_all(root, ignored);
    }
    std::fflush(stdout);
    return failures == 0 ? 0 : 1;
}
