#pragma once

// Counts how often the program opens a given file through the C library's fopen (what the
// standard library's file streams use), to show that a file is read once. A test binary that uses
// it puts BRISQUEL_COUNT_FILE_OPENS() in one of its sources: the program's own fopen and fopen64
// then stand before the C library's, count, and pass the call on.
//
//   testsupport::FileOpenCounter counter(path);
//   ... // code under test
//   EXPECT_EQ(counter.Count(), 1);

#include <cstdio>
#include <map>
#include <mutex>
#include <string>

#include <dlfcn.h>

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
    static std::mutex& Lock()
    {
        static std::mutex lock;
        return lock;
    }
    static std::map<std::string, int>& Opens()
    {
        static std::map<std::string, int> opens;
        return opens;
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

} // namespace testsupport

#define BRISQUEL_COUNT_FILE_OPENS()                                                                 \
    extern "C" __attribute__((visibility("default"))) FILE* fopen(const char* inPath, const char* inMode)                                \
    {                                                                                               \
        return testsupport::CountedFopen("fopen", inPath, inMode);                                  \
    }                                                                                               \
    extern "C" __attribute__((visibility("default"))) FILE* fopen64(const char* inPath, const char* inMode)                                \
    {                                                                                               \
        return testsupport::CountedFopen("fopen64", inPath, inMode);                                \
    }
