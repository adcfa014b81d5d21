// Creates and destroys plug-in instances of a VST3 bundle in one process, the way scanners,
// validators and batch renderers do: audio component and edit controller created through the
// factory, initialised, connected, a few blocks played with a note and a parameter change, then
// disconnected, terminated and released, again and again.
//
//   testhost-instance-cycles <bundle.vst3> <cycles> <no-loop|loop-thread>
//
// no-loop: the host offers no run loop (the module runs its own message thread).
// loop-thread: the host offers a run loop, pumped all along on a thread of its own while the
// instances are made and destroyed on the main thread.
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

#include <unistd.h>

using namespace Steinberg;
using Norvane::TestHost::ComponentHandler;
using Norvane::TestHost::HostApplication;
using Norvane::TestHost::Module;
using Norvane::TestHost::PluginInstance;
using Norvane::TestHost::RunLoop;

namespace fs = std::filesystem;

namespace {

constexpr double kSampleRate = 48000.0;
constexpr int32 kBlockSize = 256;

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

// One instance: made, played for a few blocks, torn down by the destructor of PluginInstance.
bool RunCycle(const std::shared_ptr<Module>& inModule, HostApplication* inHost, ComponentHandler* inHandler,
              int inCycle)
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
    return true;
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
    if (argc != 4 || std::atoi(argv[2]) <= 0 || (std::string(argv[3]) != "no-loop" && std::string(argv[3]) != "loop-thread"))
    {
        std::fprintf(stderr, "usage: testhost-instance-cycles <bundle.vst3> <cycles> <no-loop|loop-thread>\n");
        return 2;
    }
    const fs::path bundle = fs::absolute(argv[1]);
    const int cycles = std::atoi(argv[2]);
    const bool loopThread = std::string(argv[3]) == "loop-thread";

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
            for (int cycle = 1; cycle <= cycles && failures < 5; ++cycle)
            {
                if (!RunCycle(module, host, handler, cycle))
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
            }
            const double seconds =
                std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();

            stop = true;
            if (pump.joinable())
                pump.join();
            host->SetRunLoop(nullptr);
            module.reset();
            std::printf("%d cycles (%s) in %.1f s\n", cycles, argv[3], seconds);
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
