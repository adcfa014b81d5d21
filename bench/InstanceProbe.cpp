// The probe the instance benchmarks run in a fresh process each time: it loads a VST3 bundle with
// the test host and measures one thing, printed on standard output as "name value" lines.
//
//   instance-probe load <bundle.vst3>
//       dlopen -> both halves initialised and connected -> processing set up -> first block
//       processed, in milliseconds ("total_ms", and the steps); then the instance's teardown
//       ("teardown_ms": processing stopped, the halves disconnected, terminated and released).
//   instance-probe steps <bundle.vst3>
//       the host's calls of a load and a teardown, each timed on its own, with the calling
//       thread's CPU time of the two initialize calls ("..._cpu_ms": what is left of their time
//       waited for another thread or the system) and the whole process's ("..._process_cpu_ms":
//       what is left waited for the system or a core): the module's load, the audio component's and the
//       edit controller's initialize, the two connects with the controller given the component's
//       state, then disconnect and the two terminate calls with the release of both halves; and the
//       page faults of the whole process during the load and each initialize ("..._faults").
//   instance-probe memory <bundle.vst3> <instances>
//       resident memory after one instance and after <instances>, each made as a host makes it
//       and one block processed ("per_extra_kb"), and the time to make one more ("create_ms");
//       the same memory once the instances' background work has ended ("settled_" values).
//   instance-probe idle <bundle.vst3> <seconds>
//       the process's CPU time while one instance (initialised, connected, processing set up but
//       never called, no editor) sits idle for <seconds> after a second of settling
//       ("cpu_percent" of one core, "wakeups_per_s" of the module's threads, "threads").
//   instance-probe editor <bundle.vst3> <opens> <idle seconds>
//       the editor as a host opens it (needs a display): createView -> attached into a window of
//       the host, whose run loop the probe pumps -> the first painted frame, seen by reading three
//       bands of the window's pixels back from the X server (the first read that is not one
//       colour; a band reads in a fraction of a millisecond, the whole window in several), for the
//       first open in this process ("first_ms", and the steps; "first_thread_cpu_ms" the CPU time of
//       the probe's thread, which runs createView, attached and the first paint, and
//       "first_process_cpu_ms" that of the whole process meanwhile, "first_run_queue_ms" how long
//       that thread was ready but waited for a core) and the median of the later
//       opens ("later_ms"); "poll_ms" is the mean time of one read, the resolution of the frame's
//       time.
//       Then, with the editor open, the process's CPU and the wake-ups of all its threads (the
//       host's loop included) over <idle seconds> after a second of settling ("open_..."), and
//       the same once the editor closed ("closed_...").
//   instance-probe describe <bundle.vst3>
//       what a host sees of a fresh instance, to compare two builds: every parameter's info,
//       normalized value and conversions (text and plain value at 0, 0.37 and 1, read back),
//       then the component's and the controller's state bytes after a note and an automation
//       point were processed (hexadecimal).
//
// Exit code 0 on success, 1 when the bundle or an instance fails, 2 for a bad command line.

#include "ComponentHandler.h"
#include "HostApplication.h"
#include "Module.h"
#include "PluginInstance.h"
#include "RunLoop.h"
#include "X11HostWindow.h"

#include "pluginterfaces/gui/iplugview.h"
#include "pluginterfaces/vst/ivstaudioprocessor.h"
#include "pluginterfaces/vst/ivsteditcontroller.h"
#include "pluginterfaces/vst/ivstmessage.h"

#include <algorithm>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <iostream> // a C++ host has its standard streams set up before it loads a module
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <sys/resource.h>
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
constexpr int32 kBlockSize = 512;

double MillisecondsSince(std::chrono::steady_clock::time_point inStart)
{
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - inStart).count();
}

// Resident memory of the process in kilobytes.
long ResidentKilobytes()
{
    std::ifstream statm("/proc/self/statm");
    long size = 0;
    long resident = 0;
    statm >> size >> resident;
    return resident * (::sysconf(_SC_PAGESIZE) / 1024);
}

double ProcessCpuSeconds()
{
    timespec now{};
    ::clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) * 1e-9;
}

// The page faults the whole process has taken so far (each costs the load a trap into the system,
// and a fresh page of memory or a read of the file).
long ProcessMinorFaults()
{
    rusage usage{};
    ::getrusage(RUSAGE_SELF, &usage);
    return usage.ru_minflt;
}

// The time this thread waited on a run queue, ready but not running (the scheduler's own count).
double ThreadRunQueueSeconds()
{
    std::FILE* file = std::fopen("/proc/thread-self/schedstat", "r");
    if (file == nullptr)
        return 0.0;
    unsigned long long running = 0, waiting = 0;
    const int read = std::fscanf(file, "%llu %llu", &running, &waiting);
    std::fclose(file);
    return read == 2 ? static_cast<double>(waiting) * 1e-9 : 0.0;
}

double ThreadCpuSeconds()
{
    timespec now{};
    ::clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) * 1e-9;
}

// The context switches of every thread but the probe's own (which sleeps through the measure):
// how often the module's threads woke. Threads that end during a measure count with what they did
// in it, not with their whole life: the switches each live thread had at the start are kept.
// inWithOwn counts the probe's thread too (it runs the host's loop while an editor is open).
struct Switches
{
    long mProcess = 0;                  // every thread's, those that ended included
    std::map<std::string, long> mTasks; // each live thread's
    int mThreads = 0;
};

long TaskSwitches(const std::filesystem::path& inTask)
{
    std::ifstream status(inTask / "status");
    long total = 0;
    for (std::string line; std::getline(status, line);)
        if (line.find("ctxt_switches:") != std::string::npos)
            total += std::atol(line.c_str() + line.find(':') + 1);
    return total;
}

Switches TakeSwitches(bool inWithOwn = false)
{
    Switches taken;
    std::error_code error;
    for (auto task = std::filesystem::directory_iterator("/proc/self/task", error);
         !error && task != std::filesystem::directory_iterator(); task.increment(error))
    {
        ++taken.mThreads;
        taken.mTasks[task->path().filename().string()] = TaskSwitches(task->path());
    }
    rusage process{};
    ::getrusage(RUSAGE_SELF, &process);
    taken.mProcess = process.ru_nvcsw + process.ru_nivcsw;
    if (!inWithOwn)
    {
        rusage own{};
        ::getrusage(RUSAGE_THREAD, &own);
        taken.mProcess -= own.ru_nvcsw + own.ru_nivcsw;
        taken.mTasks.erase(std::to_string(::gettid()));
    }
    return taken;
}

long SwitchesBetween(const Switches& inStart, const Switches& inEnd)
{
    long switches = inEnd.mProcess - inStart.mProcess;
    for (const auto& [task, count] : inStart.mTasks)
        if (inEnd.mTasks.find(task) == inEnd.mTasks.end())
            switches -= count;
    return switches;
}

struct Host
{
    IPtr<HostApplication> mApplication = owned(new HostApplication("Norvane Test Host"));
    IPtr<ComponentHandler> mHandler = owned(new ComponentHandler);
};

// The bundle's module; null, with the reason on standard error, when it does not load.
std::shared_ptr<Module> LoadModule(const std::string& inBundle)
{
    std::string error;
    std::shared_ptr<Module> module = Module::Load(inBundle, error);
    if (!module)
        std::fprintf(stderr, "the bundle did not load: %s\n", error.c_str());
    return module;
}

std::unique_ptr<PluginInstance> MakeInstance(const std::shared_ptr<Module>& inModule, Host& inHost, bool inProcess)
{
    std::string error;
    std::unique_ptr<PluginInstance> instance =
        PluginInstance::Create(inModule, inHost.mApplication, inHost.mHandler, error);
    if (!instance)
    {
        std::fprintf(stderr, "no instance: %s\n", error.c_str());
        return nullptr;
    }
    if (!instance->StartProcessing(kSampleRate, kBlockSize))
    {
        std::fprintf(stderr, "processing did not start\n");
        return nullptr;
    }
    if (inProcess && instance->Process(kBlockSize) != kResultOk)
    {
        std::fprintf(stderr, "the first block failed\n");
        return nullptr;
    }
    return instance;
}

int MeasureLoad(const std::string& inBundle)
{
    const auto start = std::chrono::steady_clock::now();
    std::shared_ptr<Module> module = LoadModule(inBundle);
    if (!module)
        return 1;
    const double loaded = MillisecondsSince(start);
    Host host;
    std::string error;
    std::unique_ptr<PluginInstance> instance = PluginInstance::Create(module, host.mApplication, host.mHandler, error);
    if (!instance)
    {
        std::fprintf(stderr, "no instance: %s\n", error.c_str());
        return 1;
    }
    const double created = MillisecondsSince(start);
    if (!instance->StartProcessing(kSampleRate, kBlockSize))
        return 1;
    const double setUp = MillisecondsSince(start);
    instance->AddNoteOn(0, 60, 0.8f);
    if (instance->Process(kBlockSize) != kResultOk)
        return 1;
    const double total = MillisecondsSince(start);
    // The instance's teardown as a host does it (processing stopped, the halves disconnected,
    // terminated and released); the module stays loaded.
    const auto teardownStart = std::chrono::steady_clock::now();
    instance.reset();
    const double teardown = MillisecondsSince(teardownStart);
    std::printf("total_ms %.3f\nload_ms %.3f\ninstance_ms %.3f\nsetup_ms %.3f\nblock_ms %.3f\nteardown_ms %.3f\n", total,
                loaded, created - loaded, setUp - created, total - setUp, teardown);
    std::fflush(stdout);
    return 0;
}

int MeasureSteps(const std::string& inBundle)
{
    long faults = ProcessMinorFaults();
    auto start = std::chrono::steady_clock::now();
    std::shared_ptr<Module> module = LoadModule(inBundle);
    if (!module)
        return 1;
    const double loadMs = MillisecondsSince(start);
    const long loadFaults = ProcessMinorFaults() - faults;
    Host host;
    TUID componentId;
    if (!module->FindClass(kVstAudioEffectClass, componentId))
        return 1;
    IPtr<Vst::IComponent> component = module->CreateInstance<Vst::IComponent>(componentId);
    if (!component)
        return 1;
    start = std::chrono::steady_clock::now();
    double cpu = ThreadCpuSeconds();
    double processCpu = ProcessCpuSeconds();
    faults = ProcessMinorFaults();
    if (component->initialize(host.mApplication) != kResultOk)
        return 1;
    const long componentFaults = ProcessMinorFaults() - faults;
    const double componentMs = MillisecondsSince(start);
    const double componentCpuMs = (ThreadCpuSeconds() - cpu) * 1000.0;
    const double componentProcessCpuMs = (ProcessCpuSeconds() - processCpu) * 1000.0;
    TUID controllerId;
    if (component->getControllerClassId(controllerId) != kResultOk)
        return 1;
    IPtr<Vst::IEditController> controller = module->CreateInstance<Vst::IEditController>(controllerId);
    if (!controller)
        return 1;
    start = std::chrono::steady_clock::now();
    cpu = ThreadCpuSeconds();
    processCpu = ProcessCpuSeconds();
    faults = ProcessMinorFaults();
    if (controller->initialize(host.mApplication) != kResultOk)
        return 1;
    const long controllerFaults = ProcessMinorFaults() - faults;
    const double controllerMs = MillisecondsSince(start);
    const double controllerCpuMs = (ThreadCpuSeconds() - cpu) * 1000.0;
    const double controllerProcessCpuMs = (ProcessCpuSeconds() - processCpu) * 1000.0;
    controller->setComponentHandler(host.mHandler);
    FUnknownPtr<Vst::IConnectionPoint> componentPoint(component);
    FUnknownPtr<Vst::IConnectionPoint> controllerPoint(controller);
    if (!componentPoint || !controllerPoint)
        return 1;
    start = std::chrono::steady_clock::now();
    componentPoint->connect(controllerPoint);
    controllerPoint->connect(componentPoint);
    const double connectMs = MillisecondsSince(start);

    start = std::chrono::steady_clock::now();
    componentPoint->disconnect(controllerPoint);
    controllerPoint->disconnect(componentPoint);
    controller->setComponentHandler(nullptr);
    const double disconnectMs = MillisecondsSince(start);
    start = std::chrono::steady_clock::now();
    controller->terminate();
    const double controllerTerminateMs = MillisecondsSince(start);
    start = std::chrono::steady_clock::now();
    component->terminate();
    const double componentTerminateMs = MillisecondsSince(start);
    start = std::chrono::steady_clock::now();
    componentPoint = nullptr;
    controllerPoint = nullptr;
    controller = nullptr;
    component = nullptr;
    const double releaseMs = MillisecondsSince(start);
    std::printf("component_initialize_process_cpu_ms %.3f\ncontroller_initialize_process_cpu_ms %.3f\n",
                componentProcessCpuMs, controllerProcessCpuMs);
    std::printf("load_ms %.3f\ncomponent_initialize_ms %.3f\ncomponent_initialize_cpu_ms %.3f\n"
                "controller_initialize_ms %.3f\ncontroller_initialize_cpu_ms %.3f\nconnect_ms %.3f\n"
                "disconnect_ms %.3f\ncontroller_terminate_ms %.3f\ncomponent_terminate_ms %.3f\nrelease_ms %.3f\n",
                loadMs, componentMs, componentCpuMs, controllerMs, controllerCpuMs, connectMs, disconnectMs,
                controllerTerminateMs, componentTerminateMs, releaseMs);
    std::printf("load_faults %ld\ncomponent_initialize_faults %ld\ncontroller_initialize_faults %ld\n", loadFaults,
                componentFaults, controllerFaults);
    std::fflush(stdout);
    return 0;
}

// Resident memory once the instances' background work has ended (a new instance opens its preset
// database a second after it was made, then brings it up to date on a task of its own): after two
// seconds, sampled every 100 ms until it holds still for half a second, or 15 seconds have passed.
long SettledResidentKilobytes()
{
    std::this_thread::sleep_for(std::chrono::seconds(2));
    long last = ResidentKilobytes();
    int still = 0;
    for (int sample = 0; sample < 150 && still < 5; ++sample)
    {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        const long now = ResidentKilobytes();
        still = now == last ? still + 1 : 0;
        last = now;
    }
    return last;
}

int MeasureMemory(const std::string& inBundle, int inInstances)
{
    std::shared_ptr<Module> module = LoadModule(inBundle);
    if (!module)
        return 1;
    Host host;
    std::vector<std::unique_ptr<PluginInstance>> instances;
    instances.push_back(MakeInstance(module, host, true));
    if (!instances.back())
        return 1;
    const long first = ResidentKilobytes();
    const long firstSettled = SettledResidentKilobytes();
    double createMs = 0.0;
    for (int i = 1; i < inInstances; ++i)
    {
        const auto start = std::chrono::steady_clock::now();
        instances.push_back(MakeInstance(module, host, true));
        createMs += MillisecondsSince(start);
        if (!instances.back())
            return 1;
    }
    const long all = ResidentKilobytes();
    const long allSettled = SettledResidentKilobytes();
    std::printf("first_kb %ld\nall_kb %ld\nper_extra_kb %.1f\ncreate_ms %.3f\n", first, all,
                static_cast<double>(all - first) / (inInstances - 1), createMs / (inInstances - 1));
    std::printf("settled_first_kb %ld\nsettled_all_kb %ld\nsettled_per_extra_kb %.1f\n", firstSettled, allSettled,
                static_cast<double>(allSettled - firstSettled) / (inInstances - 1));
    std::fflush(stdout);
    instances.clear();
    return 0;
}

int MeasureIdle(const std::string& inBundle, double inSeconds)
{
    std::shared_ptr<Module> module = LoadModule(inBundle);
    if (!module)
        return 1;
    Host host;
    std::unique_ptr<PluginInstance> instance = MakeInstance(module, host, false);
    if (!instance)
        return 1;
    std::this_thread::sleep_for(std::chrono::seconds(1));
    const Switches switches0 = TakeSwitches();
    const double cpu0 = ProcessCpuSeconds();
    const auto start = std::chrono::steady_clock::now();
    std::this_thread::sleep_for(std::chrono::duration<double>(inSeconds));
    const double cpu = ProcessCpuSeconds() - cpu0;
    const double wall = MillisecondsSince(start) / 1000.0;
    const Switches switches1 = TakeSwitches();
    const long switches = SwitchesBetween(switches0, switches1);
    std::printf("cpu_percent %.4f\nwall_s %.3f\nwakeups_per_s %.3f\nthreads %d\n", 100.0 * cpu / wall, wall,
                static_cast<double>(switches) / wall, switches1.mThreads);
    std::fflush(stdout);
    instance.reset();
    return 0;
}

struct EditorOpen
{
    IPtr<IPlugView> mView;
    IPtr<X11HostWindow> mWindow;
    double mCreateMs = 0.0;
    double mAttachMs = 0.0;
    double mTotalMs = 0.0;
};

constexpr int kEditorWaitMs = 30000;
constexpr int kBandRows = 8;

// createView -> attached into a new window of the host -> the first frame the X server shows.
bool OpenEditor(Vst::IEditController* inController, RunLoop* inLoop, EditorOpen& outOpen, double& ioPollMs, int& ioPolls)
{
    const auto start = std::chrono::steady_clock::now();
    outOpen.mView = owned(inController->createView(Vst::ViewType::kEditor));
    if (!outOpen.mView)
    {
        std::fprintf(stderr, "no editor view\n");
        return false;
    }
    ViewRect size;
    if (outOpen.mView->getSize(&size) != kResultOk)
        return false;
    outOpen.mWindow = owned(new X11HostWindow(size.getWidth(), size.getHeight(), inLoop));
    if (!outOpen.mWindow->Valid())
    {
        std::fprintf(stderr, "no host window (no display?)\n");
        return false;
    }
    outOpen.mView->setFrame(outOpen.mWindow);
    outOpen.mCreateMs = MillisecondsSince(start);
    if (outOpen.mView->attached(outOpen.mWindow->GetParentHandle(), kPlatformTypeX11EmbedWindowID) != kResultOk)
    {
        std::fprintf(stderr, "attached failed\n");
        return false;
    }
    outOpen.mAttachMs = MillisecondsSince(start) - outOpen.mCreateMs;
    const auto end = start + std::chrono::milliseconds(kEditorWaitMs);
    while (std::chrono::steady_clock::now() < end)
    {
        inLoop->Pump(1);
        // The frame was on the server by the time it answered this read.
        const double at = MillisecondsSince(start);
        // Three bands across the window: the whole of it would take as long to read as a paint.
        std::vector<uint32_t> pixels;
        for (const int band : {1, 2, 3})
        {
            int width = 0;
            int rows = 0;
            const std::vector<uint32_t> part =
                outOpen.mWindow->Capture(width, rows, true, size.getHeight() * band / 4, kBandRows);
            pixels.insert(pixels.end(), part.begin(), part.end());
        }
        ioPollMs += MillisecondsSince(start) - at;
        ++ioPolls;
        if (!pixels.empty() && std::any_of(pixels.begin(), pixels.end(), [&](uint32_t p) { return p != pixels[0]; }))
        {
            outOpen.mTotalMs = at;
            return true;
        }
    }
    std::fprintf(stderr, "the editor never painted\n");
    return false;
}

void CloseEditor(RunLoop* inLoop, EditorOpen& ioOpen)
{
    ioOpen.mView->removed();
    ioOpen.mView->setFrame(nullptr);
    ioOpen.mView = nullptr;
    ioOpen.mWindow = nullptr;
    inLoop->PumpUntil([] { return false; }, 100);
}

int MeasureEditor(const std::string& inBundle, int inOpens, double inIdleSeconds)
{
    X11HostWindow::CreateWindowManagerAtoms();
    std::shared_ptr<Module> module = LoadModule(inBundle);
    if (!module)
        return 1;
    Host host;
    IPtr<RunLoop> loop = owned(new RunLoop);
    host.mApplication->SetRunLoop(loop);
    {
        std::unique_ptr<PluginInstance> instance = MakeInstance(module, host, true);
        if (!instance)
            return 1;
        double pollMs = 0.0;
        int polls = 0;
        EditorOpen first;
        // The first open's CPU on this thread (createView, attached and the first paint run here) and
        // in the whole process: what is left of first_ms waited for the X server or other threads.
        const double ownCpu0 = ThreadCpuSeconds();
        const double processCpu0 = ProcessCpuSeconds();
        const double runQueue0 = ThreadRunQueueSeconds();
        if (!OpenEditor(instance->GetController(), loop, first, pollMs, polls))
            return 1;
        const double firstOwnCpuMs = (ThreadCpuSeconds() - ownCpu0) * 1000.0;
        const double firstProcessCpuMs = (ProcessCpuSeconds() - processCpu0) * 1000.0;
        const double firstRunQueueMs = (ThreadRunQueueSeconds() - runQueue0) * 1000.0;
        CloseEditor(loop, first);
        std::vector<double> later;
        EditorOpen open;
        for (int i = 1; i < inOpens; ++i)
        {
            if (!OpenEditor(instance->GetController(), loop, open, pollMs, polls))
                return 1;
            later.push_back(open.mTotalMs);
            if (i + 1 < inOpens)
                CloseEditor(loop, open);
        }
        std::sort(later.begin(), later.end());
        std::printf("first_ms %.3f\nfirst_create_ms %.3f\nfirst_attach_ms %.3f\nfirst_thread_cpu_ms %.3f\n"
                    "first_process_cpu_ms %.3f\nfirst_run_queue_ms %.3f\nlater_ms %.3f\npoll_ms %.3f\n",
                    first.mTotalMs, first.mCreateMs, first.mAttachMs, firstOwnCpuMs, firstProcessCpuMs,
                    firstRunQueueMs,
                    later.empty() ? 0.0 : later[later.size() / 2], pollMs / std::max(polls, 1));
        // The process's CPU and the wake-ups of its threads while the host's loop sleeps until the
        // module's descriptors or timers need it, after a second of settling.
        auto measureIdle = [&](const char* inPrefix) {
            loop->PumpUntil([] { return false; }, 1000);
            const Switches switches0 = TakeSwitches(true);
            const double cpu0 = ProcessCpuSeconds();
            const auto start = std::chrono::steady_clock::now();
            const auto end = start + std::chrono::duration_cast<std::chrono::steady_clock::duration>(
                                         std::chrono::duration<double>(inIdleSeconds));
            for (auto now = start; now < end; now = std::chrono::steady_clock::now())
                loop->Pump(static_cast<int>(
                    std::max<int64_t>(1, std::chrono::duration_cast<std::chrono::milliseconds>(end - now).count())));
            const double cpu = ProcessCpuSeconds() - cpu0;
            const double wall = MillisecondsSince(start) / 1000.0;
            const Switches switches1 = TakeSwitches(true);
            const long switches = SwitchesBetween(switches0, switches1);
            const int threads = switches1.mThreads;
            std::printf("%s_cpu_percent %.4f\n%s_wakeups_per_s %.3f\n%s_threads %d\n", inPrefix, 100.0 * cpu / wall,
                        inPrefix, static_cast<double>(switches) / wall, inPrefix, threads);
        };
        // The editor stays open (the last later one), served by the host's loop; then it closes and
        // the instance stays, its editor shown once.
        if (open.mView)
        {
            measureIdle("open");
            CloseEditor(loop, open);
            measureIdle("closed");
        }
        std::fflush(stdout);
    }
    loop->PumpUntil([] { return false; }, 100);
    module.reset();
    loop->Pump(10);
    return 0;
}

std::string Utf8(const Vst::String128 inText)
{
    std::string text;
    for (int i = 0; i < 128 && inText[i] != 0; ++i)
        text += inText[i] < 0x80 ? static_cast<char>(inText[i]) : '?';
    return text;
}

void PrintHex(const char* inName, const std::vector<char>& inBytes)
{
    std::printf("%s %zu ", inName, inBytes.size());
    for (const char byte : inBytes)
        std::printf("%02x", static_cast<unsigned char>(byte));
    std::printf("\n");
}

int Describe(const std::string& inBundle)
{
    std::shared_ptr<Module> module = LoadModule(inBundle);
    if (!module)
        return 1;
    Host host;
    std::unique_ptr<PluginInstance> instance = MakeInstance(module, host, true);
    if (!instance)
        return 1;
    Vst::IEditController* controller = instance->GetController();
    const int32 count = controller->getParameterCount();
    std::printf("parameters %d\n", count);
    Vst::ParamID automated = Vst::kNoParamId;
    for (int32 index = 0; index < count; ++index)
    {
        Vst::ParameterInfo info{};
        if (controller->getParameterInfo(index, info) != kResultOk)
        {
            std::printf("parameter %d: no info\n", index);
            continue;
        }
        if (automated == Vst::kNoParamId && (info.flags & Vst::ParameterInfo::kCanAutomate))
            automated = info.id;
        std::printf("parameter %d id %u title \"%s\" short \"%s\" units \"%s\" steps %d default %.9g unit %d flags %d value %.9g\n",
                    index, info.id, Utf8(info.title).c_str(), Utf8(info.shortTitle).c_str(), Utf8(info.units).c_str(),
                    info.stepCount, info.defaultNormalizedValue, info.unitId, info.flags,
                    controller->getParamNormalized(info.id));
        // The conversions at a few points: text, the text read back, plain and back.
        for (const Vst::ParamValue normalized : {0.0, 0.37, 1.0})
        {
            Vst::String128 text{};
            const tresult shown = controller->getParamStringByValue(info.id, normalized, text);
            Vst::ParamValue readBack = -1.0;
            const tresult read = controller->getParamValueByString(info.id, text, readBack);
            const Vst::ParamValue plain = controller->normalizedParamToPlain(info.id, normalized);
            std::printf("  at %.2f text %d \"%s\" read %d %.9g plain %.9g back %.9g\n", normalized, shown,
                        Utf8(text).c_str(), read, readBack, plain, controller->plainParamToNormalized(info.id, plain));
        }
    }
    instance->AddNoteOn(0, 60, 0.8f);
    if (automated != Vst::kNoParamId)
        instance->AddParameterChange(automated, 16, 0.25);
    for (int block = 0; block < 8; ++block)
        instance->Process(kBlockSize);
    std::vector<char> component;
    std::vector<char> controllerState;
    instance->GetComponentState(component);
    instance->GetControllerState(controllerState);
    PrintHex("component_state", component);
    PrintHex("controller_state", controllerState);
    std::fflush(stdout);
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    const std::string mode = argc >= 3 ? argv[1] : "";
    if (mode == "describe" && argc == 3)
        return Describe(argv[2]);
    if (mode == "load" && argc == 3)
        return MeasureLoad(argv[2]);
    if (mode == "steps" && argc == 3)
        return MeasureSteps(argv[2]);
    if (mode == "memory" && argc == 4 && std::atoi(argv[3]) >= 2)
        return MeasureMemory(argv[2], std::atoi(argv[3]));
    if (mode == "idle" && argc == 4 && std::atof(argv[3]) > 0.0)
        return MeasureIdle(argv[2], std::atof(argv[3]));
    if (mode == "editor" && argc == 5 && std::atoi(argv[3]) >= 2 && std::atof(argv[4]) > 0.0)
        return MeasureEditor(argv[2], std::atoi(argv[3]), std::atof(argv[4]));
    std::fprintf(stderr, "usage: instance-probe load <bundle> | steps <bundle> | memory <bundle> <instances> | idle <bundle> <seconds> | editor <bundle> <opens> <idle seconds> | describe <bundle>\n");
    return 2;
}
