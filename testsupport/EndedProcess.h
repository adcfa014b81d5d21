#pragma once

#include <filesystem>
#include <fstream>
#include <functional>
#include <string>

#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

namespace testsupport {

// The pid of a child process that has ended and been waited for: no process runs under it (until
// the system hands the number out again); -1 when no child could be started.
inline pid_t PidOfAnEndedProcess()
{
    const pid_t child = ::fork();
    if (child == 0)
        ::_exit(0);
    if (child < 0 || ::waitpid(child, nullptr, 0) != child)
        return -1;
    return child;
}

// Two temporaries of saves in a folder (made when missing), named by inName from the writer's pid:
// one of an ended process, as a crash in the middle of a save leaves it, and one of a running
// process (this one's parent), as a save under way has it. Both paths are empty when no ended
// process could be had.
struct SaveTemporaries
{
    std::filesystem::path mStale;
    std::filesystem::path mUnderWay;
};

inline SaveTemporaries WriteSaveTemporaries(const std::filesystem::path& inFolder,
                                            const std::function<std::string(pid_t)>& inName)
{
    const pid_t ended = PidOfAnEndedProcess();
    if (ended <= 0)
        return {};
    std::filesystem::create_directories(inFolder);
    SaveTemporaries files{inFolder / inName(ended), inFolder / inName(::getppid())};
    std::ofstream(files.mStale) << "partly written";
    std::ofstream(files.mUnderWay) << "partly written";
    return files;
}

} // namespace testsupport
