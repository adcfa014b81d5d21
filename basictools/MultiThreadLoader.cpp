/*
 * Reads each path once per process and remembers whether that succeeded. Load looks the path up in
 * a shared table under one mutex, calls the derived class's ReadContent when the path is new, and
 * records the outcome for later callers of any loader object.
 */
#include "MultiThreadLoader.h"

#include "CLog.h"

#include <exception>
#include <map>
#include <mutex>

namespace Norvane {

namespace {

const char* const kCategory = "description";

// Process-wide: the paths read so far, and the mutex held for each look-up and read.
std::mutex& LoaderMutex()
{
    static std::mutex sMutex;
    return sMutex;
}

std::map<std::string, MultiThreadLoader::eState>& LoadTable()
{
    static std::map<std::string, MultiThreadLoader::eState> sTable;
    return sTable;
}

} // namespace

MultiThreadLoader::MultiThreadLoader() = default;

MultiThreadLoader::~MultiThreadLoader() = default;

int MultiThreadLoader::Load(const std::string& inPath, void* inArgument)
{
    CLog* log = CLog::GetInstance();
    // Held through ReadContent, so a second caller with the same path waits and then finds the
    // entry.
    std::unique_lock<std::mutex> lock(LoaderMutex());
    auto& table = LoadTable();
    const auto known = table.find(inPath);
    if (known != table.end())
    {
        const bool failed = known->second == eState::kFailed;
        lock.unlock();
        log->Log(kCategory, kLogNotice, "File already initialized ", inPath);
        if (failed)
        {
            log->Log(kCategory, kLogError, "[XML] Earlier read failed, file not loaded ", inPath);
            return 3;
        }
        return 1;
    }

    log->Log(kCategory, kLogNotice, "Read Content Structure with path ", inPath);
    const int64_t start = CLog::NowTicks();
    int result = 3;
    // Set only for a real read; a path already in the table leaves mPath unchanged.
    mPath = inPath;
    try
    {
        result = ReadContent(inArgument);
    }
    catch (const std::exception& exception)
    {
        log->LogXmlParseError(mPath, exception);
        result = 3;
    }
    catch (...)
    {
        log->LogXmlParseFailure(mPath);
        result = 3;
    }
    // Results other than 3 count as success: a first call returning 0 leaves later ones with 1.
    table[inPath] = result == 3 ? eState::kFailed : eState::kInitialized;
    lock.unlock();

    const int64_t elapsed = (CLog::NowTicks() - start) / 10000;
    log->Log("timing", kLogNotice, "[XML] Time to read file : ", elapsed, " ms ", inPath);
    return result;
}

} // namespace Norvane
