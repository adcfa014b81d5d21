#pragma once

#include <functional>
#include <string>

namespace Norvane::JuceNorvaneLib {

// Replaces a file only once its new content is complete: the content goes to a temporary file in
// the target's folder, which Commit renames over the target. Until then the target is untouched;
// a writer destroyed without Commit removes its temporary file. Failures answer false and leave the
// reason (the system's error text) in GetError.
class ReplacingFileWriter
{
public:
    explicit ReplacingFileWriter(std::string inTargetPath);
    ~ReplacingFileWriter();
    ReplacingFileWriter(const ReplacingFileWriter&) = delete;
    ReplacingFileWriter& operator=(const ReplacingFileWriter&) = delete;

    // Creates the temporary file (with the target's permissions when the target exists).
    bool Open();
    bool Write(const std::string& inBytes);
    bool Write(const char* inData, size_t inSize);
    // Flushes the content to the disk and closes the temporary file; it may then be read back.
    bool Finish();
    // Renames the finished temporary file over the target.
    bool Commit();

    const std::string& GetTargetPath() const { return mTargetPath; }
    const std::string& GetTemporaryPath() const { return mTemporaryPath; }
    const std::string& GetError() const { return mError; }

    // Asked with the target's path before each write: a non-zero answer fails the write with that
    // error number, as a full disk does (ENOSPC). A place where tests make disks full; empty in
    // the product.
    static std::function<int(const std::string&)> sWriteFault;

private:
    bool Fail(int inErrno);

    std::string mTargetPath;
    std::string mTemporaryPath;
    std::string mError;
    int mFd = -1;
    bool mFinished = false;
    bool mCommitted = false;
};

// Open, Write, Finish and Commit in one call.
bool ReplaceFileContent(const std::string& inPath, const std::string& inBytes, std::string& outError);

} // namespace Norvane::JuceNorvaneLib
