#include "FileTools.h"

#include <cerrno>
#include <climits>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <type_traits>
#include <vector>

#include <dlfcn.h>
#include <elf.h>
#include <fcntl.h>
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

namespace {

// The ELF machine this code is built for; 0 when the list below does not know it (the process's
// own executable then tells it).
constexpr uint16_t kBuildMachine =
#if defined(__x86_64__)
    EM_X86_64;
#elif defined(__aarch64__)
    EM_AARCH64;
#elif defined(__i386__)
    EM_386;
#elif defined(__arm__)
    EM_ARM;
#elif defined(__riscv)
    EM_RISCV;
#elif defined(__powerpc64__)
    EM_PPC64;
#else
    0;
#endif

constexpr bool kIs64Bit = sizeof(void*) == 8;
using ElfHeader = std::conditional_t<kIs64Bit, Elf64_Ehdr, Elf32_Ehdr>;
using ProgramHeader = std::conditional_t<kIs64Bit, Elf64_Phdr, Elf32_Phdr>;

bool IsLittleEndian()
{
    const uint16_t probe = 1;
    unsigned char first = 0;
    std::memcpy(&first, &probe, 1);
    return first == 1;
}

// Reads exactly inSize bytes at inOffset.
bool ReadAt(int inFd, void* outData, size_t inSize, uint64_t inOffset)
{
    auto* bytes = static_cast<char*>(outData);
    while (inSize > 0)
    {
        const ssize_t done = ::pread(inFd, bytes, inSize, static_cast<off_t>(inOffset));
        if (done < 0 && errno == EINTR)
            continue;
        if (done <= 0)
            return false;
        bytes += done;
        inSize -= static_cast<size_t>(done);
        inOffset += static_cast<uint64_t>(done);
    }
    return true;
}

uint16_t BuildMachine()
{
    if (kBuildMachine != 0)
        return kBuildMachine;
    ElfHeader own{};
    const int fd = ::open("/proc/self/exe", O_RDONLY | O_CLOEXEC);
    const bool read = fd >= 0 && ReadAt(fd, &own, sizeof own, 0);
    if (fd >= 0)
        ::close(fd);
    return read ? own.e_machine : 0;
}

// Whether [inOffset, inOffset + inSize) lies inside a file of inFileSize bytes.
bool InsideFile(uint64_t inOffset, uint64_t inSize, uint64_t inFileSize)
{
    return inOffset <= inFileSize && inSize <= inFileSize - inOffset;
}

} // namespace

bool CheckSharedLibraryFile(const std::string& inPath, std::string& outReason)
{
    const int fd = ::open(inPath.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
    {
        outReason = std::strerror(errno);
        return false;
    }
    struct FdCloser
    {
        int mFd;
        ~FdCloser() { ::close(mFd); }
    } closer{fd};

    struct stat status{};
    if (::fstat(fd, &status) != 0 || !S_ISREG(status.st_mode))
    {
        outReason = "not a regular file";
        return false;
    }
    const auto fileSize = static_cast<uint64_t>(status.st_size);
    ElfHeader header{};
    if (fileSize < sizeof header || !ReadAt(fd, &header, sizeof header, 0))
    {
        outReason = "too short for an ELF header";
        return false;
    }
    if (std::memcmp(header.e_ident, ELFMAG, SELFMAG) != 0)
    {
        outReason = "not an ELF file";
        return false;
    }
    if (header.e_ident[EI_CLASS] != (kIs64Bit ? ELFCLASS64 : ELFCLASS32))
    {
        outReason = kIs64Bit ? "not a 64-bit ELF file" : "not a 32-bit ELF file";
        return false;
    }
    if (header.e_ident[EI_DATA] != (IsLittleEndian() ? ELFDATA2LSB : ELFDATA2MSB) ||
        header.e_ident[EI_VERSION] != EV_CURRENT)
    {
        outReason = "ELF byte order or version of another machine";
        return false;
    }
    if (header.e_type != ET_DYN)
    {
        outReason = "not an ELF shared object";
        return false;
    }
    if (header.e_machine != BuildMachine())
    {
        outReason = "built for another machine (ELF machine " + std::to_string(header.e_machine) + ")";
        return false;
    }
    if (header.e_phentsize != sizeof(ProgramHeader) || header.e_phnum == 0 || header.e_phnum == PN_XNUM ||
        !InsideFile(header.e_phoff, static_cast<uint64_t>(header.e_phnum) * sizeof(ProgramHeader), fileSize))
    {
        outReason = "program headers missing or outside the file";
        return false;
    }
    std::vector<ProgramHeader> programs(header.e_phnum);
    if (!ReadAt(fd, programs.data(), programs.size() * sizeof(ProgramHeader), header.e_phoff))
    {
        outReason = "program headers not readable";
        return false;
    }
    bool anyLoadable = false;
    for (const ProgramHeader& program : programs)
    {
        if (program.p_type != PT_LOAD)
            continue;
        anyLoadable = true;
        if (!InsideFile(program.p_offset, program.p_filesz, fileSize))
        {
            outReason = "a loadable segment ends past the end of the file (truncated?)";
            return false;
        }
    }
    if (!anyLoadable)
    {
        outReason = "no loadable segment";
        return false;
    }
    return true;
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
    // A damaged file given by its path is refused before the loader maps it: the loader would
    // fault on a segment that ends past the end of the file.
    std::string reason;
    if (inPath.front() == '/' && !CheckSharedLibraryFile(inPath, reason))
    {
        mHandle = nullptr;
        mLastError = inPath + ": not a shared library for this machine: " + reason;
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
