#pragma once

#include "TestFiles.h"

#include <cstdio>
#include <string>
#include <vector>

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

namespace testsupport {

struct ProgramRun
{
    int exitCode = -1; // -1 when the program could not be waited for or did not exit by itself
    std::string out;
    std::string err;
};

// Runs a program (inArguments[0], looked up in PATH when it has no '/') with DISPLAY unset and its
// standard output and error in files of inFolder (no pipes to fill), and waits for it.
inline ProgramRun RunProgram(std::vector<std::string> inArguments, const std::string& inFolder)
{
    const std::string outPath = inFolder + "/stdout.txt";
    const std::string errPath = inFolder + "/stderr.txt";
    std::vector<char*> argv;
    for (std::string& argument : inArguments)
        argv.push_back(argument.data());
    argv.push_back(nullptr);

    const pid_t child = ::fork();
    if (child == 0)
    {
        const int out = ::open(outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        const int err = ::open(errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        if (out < 0 || err < 0 || ::dup2(out, 1) < 0 || ::dup2(err, 2) < 0)
            ::_exit(126);
        ::unsetenv("DISPLAY");
        ::execvp(argv[0], argv.data());
        std::fprintf(stderr, "cannot run %s\n", argv[0]);
        ::_exit(127);
    }
    ProgramRun run;
    int status = 0;
    if (child > 0 && ::waitpid(child, &status, 0) == child && WIFEXITED(status))
        run.exitCode = WEXITSTATUS(status);
    run.out = ReadFile(outPath);
    run.err = ReadFile(errPath);
    return run;
}

} // namespace testsupport
