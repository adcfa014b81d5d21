#pragma once

#include <string>

namespace Norvane {

// Base of the loaders of files shared by every plug-in object of the process: a given path is read
// once per process, and all reads are serialised by one process-wide mutex.
class MultiThreadLoader
{
public:
    enum class eState
    {
        kInitialized = 2, // the path's first read has ended and succeeded
        kFailed = 3,      // the path's first read has ended and failed
    };

    MultiThreadLoader();
    virtual ~MultiThreadLoader();

    // Reads inPath through ReadContent unless it was read before in this process: then 1 when that
    // read succeeded, and 3 again when it failed, so that no caller takes the tables a failed read
    // left half-filled for loaded ones. An exception leaving ReadContent is logged and gives 3;
    // otherwise ReadContent's result. Callers treat 3 as failure. Must not be called from inside
    // ReadContent.
    int Load(const std::string& inPath, void* inArgument);

    const std::string& GetPath() const { return mPath; }

protected:
    // Reads the file named by mPath. May throw.
    virtual int ReadContent(void* inArgument) = 0;

    std::string mPath;

private:
    MultiThreadLoader(const MultiThreadLoader&) = delete;
    MultiThreadLoader& operator=(const MultiThreadLoader&) = delete;
};

} // namespace Norvane
