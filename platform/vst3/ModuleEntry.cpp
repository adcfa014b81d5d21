/*
 * Answers a host's entry and exit calls on Linux and keeps the state behind them: a count of open
 * entries, the host's handle and two actions, guarded by one mutex. The first entry stores the
 * handle and picks the first action; the exit that balances it clears the handle and picks the
 * other. The module's folder is found apart from that state and then kept.
 */
#include "vst3/ModuleEntry.h"

#include "pluginterfaces/base/fplatform.h"

#include <dlfcn.h>
#include <errno.h>
#include <limits.h>
#include <stdlib.h>
#include <unistd.h>

#include <mutex>

namespace Norvane::Vst3 {

namespace {

std::mutex sEntryMutex;
void* sModuleHandle = nullptr;
int sEntryCount = 0;
ModuleAction sOnFirstEntry = nullptr;
ModuleAction sOnLastExit = nullptr;

std::string FindModuleFolder()
{
    // dladdr reports the file that an address was mapped from, so a function of this code leads to
    // the file that contains it.
    Dl_info info{};
    if (dladdr(reinterpret_cast<void*>(&GetModuleFolder), &info) == 0 || !info.dli_fname)
        return std::string();
    std::string path = info.dli_fname;
    if (!path.empty() && path.front() != '/')
    {
        // A program reports the name it was started with, a library the path it was loaded by:
        // either may be relative to the working directory, which can change later.
        char resolved[PATH_MAX];
        if (path == program_invocation_name)
        {
            // readlink writes no terminating zero, so the length it returns sets the string's end;
            // if it fails, the path stays as reported.
            const ssize_t length = readlink("/proc/self/exe", resolved, sizeof resolved - 1);
            if (length > 0)
                path.assign(resolved, static_cast<size_t>(length));
        }
        else if (realpath(path.c_str(), resolved))
        {
            path = resolved;
        }
    }
    return CutAfterLastSeparator(path);
}

} // namespace

void* GetModuleHandle()
{
    std::lock_guard<std::mutex> lock(sEntryMutex);
    return sModuleHandle;
}

void SetModuleActions(ModuleAction inOnFirstEntry, ModuleAction inOnLastExit)
{
    std::lock_guard<std::mutex> lock(sEntryMutex);
    sOnFirstEntry = inOnFirstEntry;
    sOnLastExit = inOnLastExit;
}

int GetModuleEntryCount()
{
    std::lock_guard<std::mutex> lock(sEntryMutex);
    return sEntryCount;
}

const std::string& GetModuleFolder()
{
    // A local static is initialised once, even when threads race. This path must not take
    // sEntryMutex, which ModuleEntry holds while calling here.
    static const std::string folder = FindModuleFolder();
    return folder;
}

std::string CutAfterLastSeparator(const std::string& inPath)
{
    const size_t last = inPath.rfind('/');
    if (last == std::string::npos)
        return inPath;
    return inPath.substr(0, last + 1);
}

} // namespace Norvane::Vst3

extern "C" {

SMTG_EXPORT_SYMBOL bool ModuleEntry(void* sharedLibraryHandle)
{
    // Chosen under the lock but called after it is released, so an action can use GetModuleHandle
    // or SetModuleActions, which lock the same non-recursive mutex.
    Norvane::Vst3::ModuleAction action = nullptr;
    try
    {
        std::lock_guard<std::mutex> lock(Norvane::Vst3::sEntryMutex);
        if (Norvane::Vst3::sEntryCount++ == 0)
        {
            Norvane::Vst3::sModuleHandle = sharedLibraryHandle;
            action = Norvane::Vst3::sOnFirstEntry;
        }
        // Reads the folder now, while the module is certainly mapped at its path.
        Norvane::Vst3::GetModuleFolder();
    }
    catch (...)
    {
    }
    if (action)
        action();
    return true;
}

SMTG_EXPORT_SYMBOL bool ModuleExit()
{
    Norvane::Vst3::ModuleAction action = nullptr;
    try
    {
        std::lock_guard<std::mutex> lock(Norvane::Vst3::sEntryMutex);
        // The test for a positive count keeps a surplus exit from going below zero: from 2, the
        // exits give 1, then 0 with the action, and a third changes nothing.
        if (Norvane::Vst3::sEntryCount > 0 && --Norvane::Vst3::sEntryCount == 0)
        {
            Norvane::Vst3::sModuleHandle = nullptr;
            action = Norvane::Vst3::sOnLastExit;
        }
    }
    catch (...)
    {
    }
    if (action)
        action();
    return true;
}

SMTG_EXPORT_SYMBOL bool InitDll()
{
    return true;
}

SMTG_EXPORT_SYMBOL bool ExitDll()
{
    return true;
}

} // extern "C"
