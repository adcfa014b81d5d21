#pragma once

// A named pipe put where a file is expected, and a call run against it with an upper bound: a call
// that opens the pipe for reading waits for a writer, so when the bound passes the pipe is opened
// for writing once to let the call go on, and the hang is reported.

#include <chrono>
#include <future>
#include <string>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace testsupport {

class NamedPipe
{
public:
    explicit NamedPipe(std::string inPath) : mPath(std::move(inPath)), mMade(::mkfifo(mPath.c_str(), 0600) == 0) {}
    ~NamedPipe() { ::unlink(mPath.c_str()); }
    NamedPipe(const NamedPipe&) = delete;
    NamedPipe& operator=(const NamedPipe&) = delete;

    bool IsMade() const { return mMade; }

    // Runs the call on another thread; true when it returned within the bound by itself.
    template <typename Call>
    bool ReturnsWithoutWriter(Call inCall, std::chrono::seconds inBound = std::chrono::seconds(60)) const
    {
        std::future<void> done = std::async(std::launch::async, inCall);
        if (done.wait_for(inBound) == std::future_status::ready)
        {
            done.get();
            return true;
        }
        while (done.wait_for(std::chrono::milliseconds(100)) != std::future_status::ready)
        {
            const int writer = ::open(mPath.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
            if (writer >= 0)
                ::close(writer);
        }
        done.get();
        return false;
    }

private:
    std::string mPath;
    bool mMade;
};

} // namespace testsupport
