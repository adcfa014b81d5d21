#pragma once

#include <cstdint>
#include <string>

#include <sys/stat.h>
#include <sys/types.h>

namespace Norvane::JuceNorvaneLib {

// Which file a path names, and which write of it: a file replaced whole (a new one renamed over
// it) has another stamp, as has one written anew in place.
struct FileStamp
{
    dev_t mDevice = 0;
    ino_t mInode = 0;
    off_t mSize = -1; // -1: no file could be read there
    timespec mWritten{};

    bool operator==(const FileStamp& inOther) const
    {
        return mDevice == inOther.mDevice && mInode == inOther.mInode && mSize == inOther.mSize &&
               mWritten.tv_sec == inOther.mWritten.tv_sec && mWritten.tv_nsec == inOther.mWritten.tv_nsec;
    }
    bool operator!=(const FileStamp& inOther) const { return !(*this == inOther); }
    // Whole seconds since 1970-01-01 UTC of the file's last write, -1 when there was no file.
    int64_t Seconds() const { return mSize < 0 ? -1 : static_cast<int64_t>(mWritten.tv_sec); }

    // The stamp of the file at a path; the empty stamp when there is none.
    static FileStamp Of(const std::string& inPath)
    {
        struct stat info
        {
        };
        FileStamp stamp;
        if (::stat(inPath.c_str(), &info) != 0)
            return stamp;
        stamp.mDevice = info.st_dev;
        stamp.mInode = info.st_ino;
        stamp.mSize = info.st_size;
        stamp.mWritten = info.st_mtim;
        return stamp;
    }
};

} // namespace Norvane::JuceNorvaneLib
