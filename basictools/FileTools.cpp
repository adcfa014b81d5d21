#include "FileTools.h"

#include <cerrno>
#include <climits>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <system_error>
#include <type_traits>
#include <utility>
#include <vector>

#include <dlfcn.h>
#include <elf.h>
#include <fcntl.h>
#include <signal.h>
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
using DynamicEntry = std::conditional_t<kIs64Bit, Elf64_Dyn, Elf32_Dyn>;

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

bool IsPowerOfTwoOrNone(uint64_t inAlignment)
{
    return (inAlignment & (inAlignment - 1)) == 0;
}

// Whether the addresses [inAddress, inAddress + inSize) are mapped from the file by one loadable
// segment; outOffset is then the file offset of inAddress.
bool FileBackedAddress(const std::vector<ProgramHeader>& inPrograms, uint64_t inAddress, uint64_t inSize,
                       uint64_t& outOffset)
{
    for (const ProgramHeader& program : inPrograms)
        if (program.p_type == PT_LOAD && inAddress >= program.p_vaddr &&
            InsideFile(inAddress - program.p_vaddr, inSize, program.p_filesz))
        {
            outOffset = program.p_offset + (inAddress - program.p_vaddr);
            return true;
        }
    return false;
}

// Whether the addresses [inAddress, inAddress + inSize) lie in the memory of one loadable segment.
bool MappedAddress(const std::vector<ProgramHeader>& inPrograms, uint64_t inAddress, uint64_t inSize)
{
    for (const ProgramHeader& program : inPrograms)
        if (program.p_type == PT_LOAD && inAddress >= program.p_vaddr &&
            InsideFile(inAddress - program.p_vaddr, inSize, program.p_memsz))
            return true;
    return false;
}

// The loader reads the dynamic entries, the string table and the tables they point to straight
// from the mapped segments: each must lie inside them, or dlopen faults instead of failing.
bool CheckDynamicSection(int inFd, const std::vector<ProgramHeader>& inPrograms, uint64_t inFileSize,
                         std::string& outReason)
{
    const ProgramHeader* dynamic = nullptr;
    for (const ProgramHeader& program : inPrograms)
        if (program.p_type == PT_DYNAMIC)
        {
            if (dynamic)
            {
                outReason = "more than one dynamic segment";
                return false;
            }
            dynamic = &program;
        }
    if (!dynamic)
    {
        outReason = "no dynamic segment";
        return false;
    }
    uint64_t offset = 0;
    if (dynamic->p_filesz < sizeof(DynamicEntry) || dynamic->p_filesz % sizeof(DynamicEntry) != 0 ||
        dynamic->p_vaddr % alignof(DynamicEntry) != 0 || !InsideFile(dynamic->p_offset, dynamic->p_filesz, inFileSize) ||
        !FileBackedAddress(inPrograms, dynamic->p_vaddr, dynamic->p_filesz, offset) || offset != dynamic->p_offset)
    {
        outReason = "dynamic segment misplaced, misaligned or outside the loadable segments";
        return false;
    }
    std::vector<DynamicEntry> entries(dynamic->p_filesz / sizeof(DynamicEntry));
    if (!ReadAt(inFd, entries.data(), entries.size() * sizeof(DynamicEntry), offset))
    {
        outReason = "dynamic segment not readable";
        return false;
    }

    // Address entries, and the size entry that goes with each (DT_NULL when the size is not given).
    static const std::pair<int64_t, int64_t> kAddresses[] = {
        {DT_STRTAB, DT_STRSZ},   {DT_SYMTAB, DT_NULL},        {DT_HASH, DT_NULL},
        {DT_GNU_HASH, DT_NULL},  {DT_RELA, DT_RELASZ},        {DT_REL, DT_RELSZ},
        {DT_JMPREL, DT_PLTRELSZ}, {DT_INIT_ARRAY, DT_INIT_ARRAYSZ}, {DT_FINI_ARRAY, DT_FINI_ARRAYSZ},
        {DT_PREINIT_ARRAY, DT_PREINIT_ARRAYSZ}, {DT_INIT, DT_NULL},  {DT_FINI, DT_NULL},
        {DT_VERSYM, DT_NULL},    {DT_VERDEF, DT_NULL},        {DT_VERNEED, DT_NULL},
    };
    auto valueOf = [&entries](int64_t inTag, uint64_t& outValue) {
        for (const DynamicEntry& entry : entries)
        {
            if (entry.d_tag == DT_NULL)
                break;
            if (entry.d_tag == inTag)
            {
                outValue = entry.d_un.d_val;
                return true;
            }
        }
        return false;
    };
    bool ended = false;
    for (const DynamicEntry& entry : entries)
        if (entry.d_tag == DT_NULL)
        {
            ended = true;
            break;
        }
    if (!ended)
    {
        outReason = "dynamic entries without an end";
        return false;
    }
    for (const auto& [addressTag, sizeTag] : kAddresses)
    {
        uint64_t address = 0;
        uint64_t size = 1;
        if (!valueOf(addressTag, address))
            continue;
        if (sizeTag != DT_NULL)
            valueOf(sizeTag, size);
        if (!MappedAddress(inPrograms, address, size))
        {
            outReason = "dynamic entry " + std::to_string(addressTag) + " points outside the loadable segments";
            return false;
        }
    }

    // Names (needed libraries, own name, search paths) are offsets into the string table, which the
    // file must hold.
    uint64_t strings = 0;
    uint64_t stringsSize = 0;
    uint64_t stringsOffset = 0;
    if (!valueOf(DT_STRTAB, strings) || !valueOf(DT_STRSZ, stringsSize) || stringsSize == 0 ||
        !FileBackedAddress(inPrograms, strings, stringsSize, stringsOffset))
    {
        outReason = "string table missing or outside the file";
        return false;
    }
    std::vector<char> table(static_cast<size_t>(stringsSize));
    if (!ReadAt(inFd, table.data(), table.size(), stringsOffset) || table.back() != '\0')
    {
        outReason = "string table not readable or not ended";
        return false;
    }
    for (const DynamicEntry& entry : entries)
    {
        if (entry.d_tag == DT_NULL)
            break;
        const bool name = entry.d_tag == DT_NEEDED || entry.d_tag == DT_SONAME || entry.d_tag == DT_RPATH ||
                          entry.d_tag == DT_RUNPATH;
        if (name && entry.d_un.d_val >= stringsSize)
        {
            outReason = "a name of the dynamic entries lies outside the string table";
            return false;
        }
    }
    return true;
}

} // namespace

namespace {

// A decimal number of at most nine digits (a pid fits), no sign.
bool ParseDecimal(const std::string& inText, size_t inBegin, size_t inEnd, long& outValue)
{
    if (inEnd <= inBegin || inEnd - inBegin > 9)
        return false;
    long value = 0;
    for (size_t i = inBegin; i < inEnd; ++i)
    {
        if (inText[i] < '0' || inText[i] > '9')
            return false;
        value = value * 10 + (inText[i] - '0');
    }
    outValue = value;
    return true;
}

bool IsProcessRunning(long inPid)
{
    return ::kill(static_cast<pid_t>(inPid), 0) == 0 || errno == EPERM;
}

// Whether the file name is one our writers give a file before renaming it over its target;
// outPid is then the writing process (positive).
bool ParseTemporaryFileName(const std::string& inName, long& outPid)
{
    long pid = 0;
    long counter = 0;
    const std::string ending = ".tmp";
    // ".<target>.<pid>.<n>.tmp"
    if (inName.size() > 1 + ending.size() && inName[0] == '.' &&
        inName.compare(inName.size() - ending.size(), ending.size(), ending) == 0)
    {
        const size_t counterEnd = inName.size() - ending.size();
        const size_t counterDot = inName.rfind('.', counterEnd - 1);
        const size_t pidDot = counterDot == std::string::npos || counterDot == 0 ? std::string::npos
                                                                                 : inName.rfind('.', counterDot - 1);
        if (pidDot != std::string::npos && pidDot > 1 && ParseDecimal(inName, pidDot + 1, counterDot, pid) &&
            ParseDecimal(inName, counterDot + 1, counterEnd, counter) && pid > 0)
        {
            outPid = pid;
            return true;
        }
    }
    // "<target>.tmp<pid>_<n>"
    const size_t marker = inName.rfind(ending);
    const size_t underscore = inName.rfind('_');
    if (marker != std::string::npos && marker > 0 && underscore != std::string::npos && underscore > marker &&
        ParseDecimal(inName, marker + ending.size(), underscore, pid) &&
        ParseDecimal(inName, underscore + 1, inName.size(), counter) && pid > 0)
    {
        outPid = pid;
        return true;
    }
    return false;
}

} // namespace

std::vector<std::string> RemoveStaleTemporaryFiles(const std::string& inFolder)
{
    namespace fs = std::filesystem;
    std::vector<std::string> removed;
    std::error_code error;
    fs::recursive_directory_iterator entry(inFolder, fs::directory_options::skip_permission_denied, error);
    for (; !error && entry != fs::recursive_directory_iterator(); entry.increment(error))
    {
        long pid = 0;
        const std::string name = entry->path().filename().string();
        // The name first: a folder of presets holds many files and few temporaries, and only these
        // are looked at on disk.
        if (!ParseTemporaryFileName(name, pid))
            continue;
        std::error_code statusError;
        const fs::file_status status = entry->symlink_status(statusError);
        const bool file = fs::is_regular_file(status);
        // Only the staging folders' form (".<purpose>.<pid>.<n>.tmp") is a folder of ours.
        const bool folder = fs::is_directory(status) && name.front() == '.' && name.size() > 4 &&
                            name.compare(name.size() - 4, 4, ".tmp") == 0;
        if ((!file && !folder) || statusError || pid == ::getpid() || IsProcessRunning(pid))
            continue;
        std::error_code removeError;
        if (folder)
        {
            // A staging folder goes with what it holds; its content is not visited.
            entry.disable_recursion_pending();
            if (fs::remove_all(entry->path(), removeError) > 0 && !removeError)
                removed.push_back(entry->path().string());
        }
        else if (fs::remove(entry->path(), removeError))
            removed.push_back(entry->path().string());
    }
    return removed;
}

std::string MakeStagingFolder(const std::string& inParent, const std::string& inPurpose)
{
    namespace fs = std::filesystem;
    std::error_code error;
    // The parent must be a folder of its own, not a link that leads elsewhere.
    if (inParent.empty() || inPurpose.empty() || !fs::is_directory(fs::symlink_status(inParent, error)) || error)
        return std::string();
    const unsigned long seed = static_cast<unsigned long>(::getpid()) * 2654435761UL ^
                               static_cast<unsigned long>(reinterpret_cast<uintptr_t>(&error));
    for (unsigned long attempt = 0; attempt < 1000; ++attempt)
    {
        const std::string path = inParent + "/." + inPurpose + "." + std::to_string(::getpid()) + "." +
                                 std::to_string((seed + attempt * 7919UL) % 1000000000UL) + ".tmp";
        // mkdir makes the folder or fails: an existing folder, file or link is never taken over.
        if (::mkdir(path.c_str(), 0700) == 0)
            return path;
        if (errno != EEXIST)
            return std::string();
    }
    return std::string();
}

bool CheckSharedLibraryFile(const std::string& inPath, std::string& outReason)
{
    // The type is checked before the file is opened: opening a named pipe waits for a writer, and
    // a device may act on being opened. The pipe that takes the file's place in between is opened
    // without waiting and refused by the second check.
    struct stat before{};
    if (::stat(inPath.c_str(), &before) != 0)
    {
        outReason = std::strerror(errno);
        return false;
    }
    if (!S_ISREG(before.st_mode))
    {
        outReason = "not a regular file";
        return false;
    }
    const int fd = ::open(inPath.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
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
        if (program.p_memsz < program.p_filesz || !IsPowerOfTwoOrNone(program.p_align) ||
            (program.p_align > 1 && (program.p_vaddr - program.p_offset) % program.p_align != 0))
        {
            outReason = "a loadable segment with inconsistent sizes or alignment";
            return false;
        }
    }
    if (!anyLoadable)
    {
        outReason = "no loadable segment";
        return false;
    }
    return CheckDynamicSection(fd, programs, fileSize, outReason);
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

bool FileState::operator==(const FileState& inOther) const
{
    return mDevice == inOther.mDevice && mInode == inOther.mInode && mSize == inOther.mSize &&
           mModified.tv_sec == inOther.mModified.tv_sec && mModified.tv_nsec == inOther.mModified.tv_nsec &&
           mChanged.tv_sec == inOther.mChanged.tv_sec && mChanged.tv_nsec == inOther.mChanged.tv_nsec;
}

bool ReadFileState(const std::string& inPath, FileState& outState)
{
    struct stat status{};
    if (::stat(inPath.c_str(), &status) != 0 || !S_ISREG(status.st_mode))
        return false;
    outState.mDevice = status.st_dev;
    outState.mInode = status.st_ino;
    outState.mSize = status.st_size;
    outState.mModified = status.st_mtim;
    outState.mChanged = status.st_ctim;
    return true;
}

bool IsFileStateSettled(const FileState& inState, bool inChangeToo)
{
    constexpr time_t kSettledSeconds = 2;
    timespec now{};
    ::clock_gettime(CLOCK_REALTIME, &now);
    return inState.mModified.tv_sec + kSettledSeconds < now.tv_sec &&
           (!inChangeToo || inState.mChanged.tv_sec + kSettledSeconds < now.tv_sec);
}

} // namespace Norvane
