#pragma once

#include <string>
#include <vector>

#include <ctime>
#include <sys/types.h>

namespace Norvane {

// Path helpers. Paths use "/" as separator; GetDirectoryOfPath also accepts "\".
std::string GetDirectoryOfPath(std::string inPath);
std::string GetFileNameOfPath(const std::string& inPath);
std::string RemoveFileExtension(const std::string& inPath);
std::string GetFileExtension(const std::string& inPath);
std::string RemoveLibPrefix(const std::string& inName);
std::string GetPathSeparator();

// Environment values that are not absolute paths are ignored.
enum class KnownFolder
{
    ProgramData, // $NORVANE_PROGRAM_DATA, else $XDG_DATA_HOME, else ~/.local/share
    Desktop,     // $XDG_DESKTOP_DIR, else ~/Desktop
};
bool GetKnownFolderPath(KnownFolder inFolder, std::string& outPath);

// The folder of a path, or the folder above it when that folder is named "data" (then true).
bool GetFolderOrParentOfData(const std::string& inPath, std::string& outFolder);

// The full path of the module (shared object or executable) that holds this code.
std::string GetDyLibFullPath();
// The full path of the process's executable.
std::string GetHostFullPath();
// Whether the module is the UI library's test runner.
bool IsTestHost();

// Whether the file is a regular file and an ELF shared object for the machine and word size of
// this build, in its byte order, whose program headers and loadable segments lie inside the file,
// with one dynamic segment inside them whose entries end, whose string table the file holds and
// whose tables lie in the loadable segments. When it is not, outReason says why. The type is
// checked before the file is opened; nothing of the file is mapped.
bool CheckSharedLibraryFile(const std::string& inPath, std::string& outReason);

// What tells one state of a regular file from another without reading it: a rewrite, a
// replacement or a rename over it changes one of these.
struct FileState
{
    dev_t mDevice = 0;
    ino_t mInode = 0;
    off_t mSize = 0;
    timespec mModified{};
    timespec mChanged{};

    bool operator==(const FileState& inOther) const;
};
// False when the path names no regular file (links followed).
bool ReadFileState(const std::string& inPath, FileState& outState);
// Whether the file's modification time (and its change time too, with inChangeToo) lies more than
// two seconds back. Times advance in steps of the kernel's clock tick: a file written within the
// last seconds could be written again keeping its size and times, so what was read of it is not
// kept.
bool IsFileStateSettled(const FileState& inState, bool inChangeToo);

// Removes, in the folder and its sub-folders (links are not followed), the regular files named as
// our writers name a file before renaming it over its target ("<target>.tmp<pid>_<n>",
// ".<target>.<pid>.<n>.tmp": a non-empty target, decimal numbers) whose writing process no longer
// runs: what a crash in the middle of a save leaves. Nothing else is touched, neither a file of a
// live process nor one of this process. Returns the paths removed.
// Folders of the same naming (made by MakeStagingFolder) whose process no longer runs are removed
// with their content.
std::vector<std::string> RemoveStaleTemporaryFiles(const std::string& inFolder);

// Makes a new, empty folder inside inParent, named ".<purpose>.<pid>.<n>.tmp" (mode 0700), where a
// writer of ours stages work before publishing it; the name is new (made like mkdtemp, never an
// existing folder or link). Empty when inParent is not a folder (a link is refused) or nothing
// could be made. The caller removes it by its exact path.
std::string MakeStagingFolder(const std::string& inParent, const std::string& inPurpose);

// A library loaded at run time; freed on destruction. An absolute path or a bare name (searched
// on the system's library path) is loaded; an empty or relative path with a folder is refused, so
// nothing is loaded from the working directory. A file given by its path is checked with
// CheckSharedLibraryFile before it is loaded. A failed load keeps a null handle and the reason
// in mLastError. Loading again overwrites the handle without freeing the first library (code of
// it may still be in use).
struct DynamicLibrary
{
    DynamicLibrary() = default;
    ~DynamicLibrary();
    DynamicLibrary(const DynamicLibrary&) = delete;
    DynamicLibrary& operator=(const DynamicLibrary&) = delete;

    bool LoadLib(const std::string& inPath, bool inFlag);
    void* GetSymbol(const char* inName) const;

    void* mHandle = nullptr;
    bool mFlag = false;
    std::string mLastError;
};

} // namespace Norvane
