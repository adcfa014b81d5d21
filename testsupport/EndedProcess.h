#pragma once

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

} // namespace testsupport
