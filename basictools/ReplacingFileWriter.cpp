/*
 * Builds new file content in a hidden temporary beside the target and swaps it in with one rename,
 * so the target's path leads to either the old content or the finished new one. The steps run in
 * one order, Open, Write, Finish, Commit; mFd, mFinished and mCommitted record how far a writer
 * got, and each step checks them first. The destructor removes a temporary that was not committed.
 */
#include "ReplacingFileWriter.h"

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <system_error>
#include <utility>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace Norvane::JuceNorvaneLib {

namespace {

// Bytes of the target's name kept in the temporary name, so that it stays below the name limit.
constexpr size_t kMaxNameBytesInTemporary = 64;
constexpr int kMaxCreateAttempts = 100;

// Shared by the writers of all threads, so two of them saving one target get different temporary
// names; the process id does the same between processes.
std::atomic<unsigned> gTemporaryCounter{0};

std::string FolderOf(const std::string& inPath)
{
    const size_t slash = inPath.rfind('/');
    if (slash == std::string::npos)
        return ".";
    return slash == 0 ? "/" : inPath.substr(0, slash);
}

std::string NameOf(const std::string& inPath)
{
    const size_t slash = inPath.rfind('/');
    return slash == std::string::npos ? inPath : inPath.substr(slash + 1);
}

// A rename changes the folder, so the folder itself is synced to bring it to disk. Errors are
// ignored: the new content is already in place by then.
void SyncFolder(const std::string& inFolder)
{
    const int fd = ::open(inFolder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return;
    ::fsync(fd);
    ::close(fd);
}

} // namespace

std::function<int(const std::string&)> ReplacingFileWriter::sWriteFault;

ReplacingFileWriter::ReplacingFileWriter(std::string inTargetPath)
    : mTargetPath(std::move(inTargetPath))
{
}

ReplacingFileWriter::~ReplacingFileWriter()
{
    if (mFd >= 0)
        ::close(mFd);
    if (!mCommitted && !mTemporaryPath.empty())
        ::unlink(mTemporaryPath.c_str());
}

bool ReplacingFileWriter::Fail(int inErrno)
{
    mError = std::system_category().message(inErrno);
    return false;
}

bool ReplacingFileWriter::Open()
{
    if (mFd >= 0 || mFinished || mCommitted)
        return false;
    if (mTargetPath.empty() || mTargetPath.back() == '/')
        return Fail(EISDIR);

    const std::string folder = FolderOf(mTargetPath);
    const std::string name = NameOf(mTargetPath).substr(0, kMaxNameBytesInTemporary);
    for (int attempt = 0; attempt < kMaxCreateAttempts; ++attempt)
    {
        // For "/p/a.xml", process 812 and counter 3 this gives "/p/.a.xml.812.3.tmp". Staying in
        // the target's folder lets Commit rename without crossing file systems.
        const std::string candidate = (folder == "/" ? std::string() : folder) + "/." + name + "." +
                                      std::to_string(::getpid()) + "." + std::to_string(gTemporaryCounter++) + ".tmp";
        const int fd = ::open(candidate.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd < 0)
        {
            if (errno == EEXIST)
                continue;
            return Fail(errno);
        }
        mFd = fd;
        mTemporaryPath = candidate;
        struct stat target{};
        // The umask cuts the mode given to open, so the target's mode is set again here: 0640
        // stays 0640.
        if (::stat(mTargetPath.c_str(), &target) == 0 && S_ISREG(target.st_mode))
            ::fchmod(mFd, target.st_mode & 07777);
        return true;
    }
    return Fail(EEXIST);
}

bool ReplacingFileWriter::Write(const std::string& inBytes)
{
    return Write(inBytes.data(), inBytes.size());
}

bool ReplacingFileWriter::Write(const char* inData, size_t inSize)
{
    if (mFd < 0)
        return Fail(EBADF);
    if (sWriteFault)
        if (const int fault = sWriteFault(mTargetPath))
            return Fail(fault);
    const char* data = inData;
    size_t left = inSize;
    while (left > 0)
    {
        const ssize_t written = ::write(mFd, data, left);
        if (written < 0)
        {
            if (errno == EINTR)
                continue;
            return Fail(errno);
        }
        // write may take only a part: with 10000 bytes left and 4096 taken, the next round has
        // 5904 left.
        data += written;
        left -= static_cast<size_t>(written);
    }
    return true;
}

bool ReplacingFileWriter::Finish()
{
    if (mFd < 0)
        return Fail(EBADF);
    const int syncResult = ::fsync(mFd);
    // Saved at once, since close may overwrite errno.
    const int syncErrno = errno;
    const int closeResult = ::close(mFd);
    const int closeErrno = errno;
    // Forgotten even when close failed, so the destructor cannot close a number that may since
    // belong to another file.
    mFd = -1;
    if (syncResult != 0)
        return Fail(syncErrno);
    if (closeResult != 0)
        return Fail(closeErrno);
    mFinished = true;
    return true;
}

bool ReplacingFileWriter::Commit()
{
    if (!mFinished || mCommitted)
        return Fail(EBADF);
    if (::rename(mTemporaryPath.c_str(), mTargetPath.c_str()) != 0)
        return Fail(errno);
    mCommitted = true;
    SyncFolder(FolderOf(mTargetPath));
    return true;
}

bool ReplaceFileContent(const std::string& inPath, const std::string& inBytes, std::string& outError)
{
    ReplacingFileWriter writer(inPath);
    // The chain must stop at the first failure: after a failed Write the descriptor is still open,
    // and Finish would accept the partial content.
    const bool done = writer.Open() && writer.Write(inBytes) && writer.Finish() && writer.Commit();
    if (!done)
        outError = writer.GetError();
    return done;
}

} // namespace Norvane::JuceNorvaneLib
