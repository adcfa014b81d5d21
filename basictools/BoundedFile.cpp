/*
 * Loads a whole regular file into a string under a byte limit, or returns false with a reason and
 * an empty string. The type and size are checked first, the string is sized to match, and reading
 * then goes on to the end of the file.
 */
#include "BoundedFile.h"

#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace Norvane {

bool ReadBoundedFile(const std::string& inPath, uint64_t inLimit, std::string& outBytes, std::string& outReason)
{
    outBytes.clear();
    const int fd = ::open(inPath.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
    if (fd < 0)
    {
        outReason = std::strerror(errno);
        return false;
    }
    struct Closer
    {
        int mFd;
        ~Closer() { ::close(mFd); }
    } closer{fd};
    // Asking the open descriptor, not the path, makes these checks hold for the very file that is
    // read.
    struct stat status{};
    if (::fstat(fd, &status) != 0 || !S_ISREG(status.st_mode))
    {
        outReason = kNotRegularFile;
        return false;
    }
    const std::string tooLarge = "larger than " + std::to_string(inLimit) + " bytes";
    if (static_cast<uint64_t>(status.st_size) > inLimit)
    {
        outReason = tooLarge;
        return false;
    }
    outBytes.resize(static_cast<size_t>(status.st_size));
    size_t filled = 0;
    char probe = 0;
    for (;;)
    {
        // The byte after the size seen tells a file that grew since.
        char* into = filled < outBytes.size() ? &outBytes[filled] : &probe;
        // For 10 bytes seen, the last read asks for 1 byte into probe.
        const size_t wanted = filled < outBytes.size() ? outBytes.size() - filled : 1;
        const ssize_t got = ::read(fd, into, wanted);
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0)
        {
            outReason = std::strerror(errno);
            outBytes.clear();
            return false;
        }
        if (got == 0)
            break;
        if (into == &probe)
        {
            outReason = tooLarge;
            outBytes.clear();
            return false;
        }
        filled += static_cast<size_t>(got);
    }
    // A file that shrank meanwhile, 7 bytes read of 10, gives a string of 7.
    outBytes.resize(filled);
    return true;
}

} // namespace Norvane
