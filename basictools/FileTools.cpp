#include "FileTools.h"

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include <dlfcn.h>
#include <sys/stat.h>
#include <unistd.h>

namespace Norvane {

std::string GetDirectoryOfPath(std::string inPath)
{
    while (!inPath.empty() && (inPath.back() == '/' || inPath.back() == '\\'))
        inPath.pop_back();
    for (char& c : inPath)
        if (c == '\\')
            c = '/';
    const size_t last = inPath.rfind('/');
    if (last == std::string::npos)
        return "";
    return inPath.substr(0, last);
}

std::string GetFileNameOfPath(const std::string& inPath)
{
    const size_t last = inPath.rfind('/');
    if (last == std::string::npos)
        return inPath;
    return inPath.substr(last + 1);
}

std::string RemoveFileExtension(const std::string& inPath)
{
    const size_t dot = inPath.rfind('.');
    if (dot == std::string::npos)
        return inPath;
    const size_t separator = inPath.rfind('/');
    if (separator != std::string::npos && separator > dot)
        return inPath;
    return inPath.substr(0, dot);
}

std::string GetFileExtension(const std::string& inPath)
{
    const size_t dot = inPath.rfind('.');
    if (dot == std::string::npos)
        return inPath;
    const size_t separator = inPath.rfind('/');
    if (separator != std::string::npos && separator > dot)
        return inPath;
    return inPath.substr(dot);
}

std::string RemoveLibPrefix(const std::string& inName)
{
    if (inName.compare(0, 3, "lib") == 0)
        return inName.substr(3);
    return inName;
}

std::string GetPathSeparator()
{
    return "/";
}

namespace {

std::string EnvOrEmpty(const char* inName)
{
    const char* value = std::getenv(inName);
    return value ? std::string(value) : std::string();
}

// A folder variable counts only when it holds an absolute path; a relative one would make the
// folder depend on the host's working directory.
std::string FolderFromEnv(const char* inName)
{
    std::string value = EnvOrEmpty(inName);
    if (value.empty() || value.front() != '/')
        return "";
    return value;
}

std::string HomeFolder()
{
    return EnvOrEmpty("HOME");
}

} // namespace

bool GetKnownFolderPath(KnownFolder inFolder, std::string& outPath)
{
    std::string path;
    switch (inFolder)
    {
    case KnownFolder::ProgramData:
        path = FolderFromEnv("NORVANE_PROGRAM_DATA");
        if (path.empty())
            path = FolderFromEnv("XDG_DATA_HOME");
        if (path.empty() && !HomeFolder().empty())
            path = HomeFolder() + "/.local/share";
        break;
    case KnownFolder::Desktop:
        path = FolderFromEnv("XDG_DESKTOP_DIR");
        if (path.empty() && !HomeFolder().empty())
            path = HomeFolder() + "/Desktop";
        break;
    }
    if (path.empty())
        return false;
    outPath = path;
    return true;
}

bool GetFolderOrParentOfData(const std::string& inPath, std::string& outFolder)
{
    const std::string folder = GetDirectoryOfPath(inPath);
    if (GetFileNameOfPath(folder) == "data")
    {
        outFolder = GetDirectoryOfPath(folder);
        return true;
    }
    outFolder = folder;
    return false;
}

std::string GetDyLibFullPath()
{
    Dl_info info{};
    if (dladdr(reinterpret_cast<void*>(&GetDyLibFullPath), &info) == 0 || !info.dli_fname)
    {
        std::fprintf(stderr, "GetModuleHandle returned %d\n", 0);
        return "";
    }
    std::string path = info.dli_fname;
    // The main executable is reported by the name it was started with, which may be relative or
    // a bare name found through PATH: its own path is then the process's executable.
    if (path == program_invocation_name)
        return GetHostFullPath();
    if (!path.empty() && path.front() != '/')
    {
        char resolved[PATH_MAX];
        if (realpath(path.c_str(), resolved))
            path = resolved;
    }
    return path;
}

std::string GetHostFullPath()
{
    char buffer[PATH_MAX];
    const ssize_t length = readlink("/proc/self/exe", buffer, sizeof buffer - 1);
    if (length <= 0)
    {
        std::fprintf(stderr, "GetHostFullPath failed\n");
        return "";
    }
    return std::string(buffer, static_cast<size_t>(length));
}

bool IsTestHost()
{
    return RemoveFileExtension(GetFileNameOfPath(GetDyLibFullPath())) == "jucenorvanelibtests";
}

DynamicLibrary::~DynamicLibrary()
{
    if (mHandle)
        dlclose(mHandle);
    mHandle = nullptr;
}

bool DynamicLibrary::LoadLib(const std::string& inPath, bool inFlag)
{
    mFlag = inFlag;
    // A bare name is searched on the system's library path only (dlopen never looks in the working
    // directory for a name without "/"). A relative path with a folder would be resolved against
    // the host's working directory: it is refused.
    // An empty name would give the handle of the main program.
    if (inPath.empty())
    {
        mHandle = nullptr;
        mLastError = "no library path given";
        return false;
    }
    if (inPath.front() != '/' && inPath.find('/') != std::string::npos)
    {
        mHandle = nullptr;
        mLastError = inPath + ": relative library paths are not loaded";
        return false;
    }
    mHandle = dlopen(inPath.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!mHandle)
    {
        const char* error = dlerror();
        mLastError = error ? error : "dlopen failed";
    }
    return mHandle != nullptr;
}

void* DynamicLibrary::GetSymbol(const char* inName) const
{
    if (!mHandle)
        return nullptr;
    return dlsym(mHandle, inName);
}

} // namespace Norvane
