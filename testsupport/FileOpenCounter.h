#pragma once

// Counts how often the program opens a given file through the C library's fopen (what the
// standard library's file streams use) or open (what the bounded reads use), to show that a file is
// read once. A test binary that uses it puts BRISQUEL_COUNT_FILE_OPENS() in one of its sources: the
// program's own fopen, fopen64, open and open64 then stand before the C library's, count, and pass
// the call on (the C library's fopen does not call them, so nothing is counted twice).
//
//   testsupport::FileOpenCounter counter(path);
//   ... // code under test
//   EXPECT_EQ(counter.Count(), 1);

#include <cstdarg>
#include <cstdio>
#include <map>
#include <mutex>
#include <string>

#include <dlfcn.h>
#include <fcntl.h>
#include <sys/types.h>

namespace testsupport {

class FileOpenCounter
{
public:
    // Counts the opens of inPath from now until the counter goes (one counter per path at a time).
    explicit FileOpenCounter(std::string inPath)
        : mPath(std::move(inPath))
    {
        const std::lock_guard<std::mutex> lock(Lock());
        Opens()[mPath] = 0;
    }
    ~FileOpenCounter()
    {
        const std::lock_guard<std::mutex> lock(Lock());
        Opens().erase(mPath);
    }
    FileOpenCounter(const FileOpenCounter&) = delete;
    FileOpenCounter& operator=(const FileOpenCounter&) = delete;

    int Count() const
    {
        const std::lock_guard<std::mutex> lock(Lock());
        return Opens()[mPath];
    }

    // Called by the program's fopen for every file it opens.
    static void Note(const char* inPath)
    {
        if (!inPath)
            return;
        const std::lock_guard<std::mutex> lock(Lock());
        const auto watched = Opens().find(inPath);
        if (watched != Opens().end())
            ++watched->second;
    }

private:
    // Never destroyed: files are still opened while the program's statics go.
    static std::mutex& Lock()
    {
        static std::mutex* lock = new std::mutex;
        return *lock;
    }
    static std::map<std::string, int>& Opens()
    {
        static auto* opens = new std::map<std::string, int>;
        return *opens;
    }

    std::string mPath;
};

using FopenFunction = FILE* (*)(const char*, const char*);

inline FILE* CountedFopen(const char* inName, const char* inPath, const char* inMode)
{
    FileOpenCounter::Note(inPath);
    static const auto next = reinterpret_cast<FopenFunction>(::dlsym(RTLD_NEXT, inName));
    return next ? next(inPath, inMode) : nullptr;
}

using OpenFunction = int (*)(const char*, int, ...);

inline int CountedOpen(const char* inName, const char* inPath, int inFlags, mode_t inMode)
{
    FileOpenCounter::Note(inPath);
    static const auto next = reinterpret_cast<OpenFunction>(::dlsym(RTLD_NEXT, inName));
    return next ? next(inPath, inFlags, inMode) : -1;
}

// The mode argument that open takes only when it may create the file.
#define BRISQUEL_OPEN_MODE(inFlags)                                                                 \
    mode_t mode = 0;                                                                                \
    if ((inFlags) & (O_CREAT | O_TMPFILE))                                                          \
    {                                                                                               \
        va_list arguments;                                                                          \
        va_start(arguments, inFlags);                                                               \
        mode = static_cast<mode_t>(va_arg(arguments, int));                                         \
        va_end(arguments);                                                                          \
    }

} // namespace testsupport

#define BRISQUEL_COUNT_FILE_OPENS()                                                                 \
    extern "C" __attribute__((visibility("default"))) FILE* fopen(const char* inPath, const char* inMode)                                \
    {                                                                                               \
        return testsupport::CountedFopen("fopen", inPath, inMode);                                  \
    }                                                                                               \
    extern "C" __attribute__((visibility("default"))) FILE* fopen64(const char* inPath, const char* inMode)                                \
    {                                                                                               \
        return testsupport::CountedFopen("fopen64", inPath, inMode);                                \
    }                                                                                               \
    extern "C" __attribute__((visibility("default"))) int open(const char* inPath, int inFlags, ...) \
    {                                                                                               \
        BRISQUEL_OPEN_MODE(inFlags)                                                                 \
        return testsupport::CountedOpen("open", inPath, inFlags, mode);                             \
    }                                                                                               \
    extern "C" __attribute__((visibility("default"))) int open64(const char* inPath, int inFlags, ...) \
    {                                                                                               \
        BRISQUEL_OPEN_MODE(inFlags)                                                                 \
        return testsupport::CountedOpen("open64", inPath, inFlags, mode);                           \
    }
