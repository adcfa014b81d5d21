#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <thread>
#include <string>
#include <vector>

#include <sys/types.h>
#include <unistd.h>

extern char** environ;

namespace testsupport {

// Runs this test program again in a process of its own, filtered by inFilter, with
// inVariable=inValue added to its environment: the child sees the variable and plays its part of a
// two-process test. A fresh program, not a fork: no thread or lock of this process goes with it.
// Answers the child's pid (-1 when it could not be started).
inline pid_t RunTestsInChild(const std::string& inFilter, const std::string& inVariable, const std::string& inValue)
{
    const std::string self = std::filesystem::read_symlink("/proc/self/exe").string();
    const std::string filter = "--gtest_filter=" + inFilter;
    // Everything the child needs is made before the fork: it only replaces itself.
    std::vector<std::string> variables{inVariable + "=" + inValue};
    for (char** variable = environ; *variable; ++variable)
        variables.emplace_back(*variable);
    std::vector<char*> environment;
    for (std::string& variable : variables)
        environment.push_back(variable.data());
    environment.push_back(nullptr);
    const pid_t pid = ::fork();
    if (pid == 0)
    {
        ::execle(self.c_str(), self.c_str(), filter.c_str(), static_cast<char*>(nullptr), environment.data());
        ::_exit(127);
    }
    return pid;
}

// The current test again in a child, as above.
inline pid_t RunCurrentTestInChild(const std::string& inVariable, const std::string& inValue)
{
    const ::testing::TestInfo* test = ::testing::UnitTest::GetInstance()->current_test_info();
    return RunTestsInChild(std::string(test->test_suite_name()) + "." + test->name(), inVariable, inValue);
}

// The two sides of a start together: the child makes the file when it is ready, the parent waits
// for it (a minute at most: a loaded machine starts a program slowly) before it starts its part.
inline void SignalReady(const std::string& inPath)
{
    std::ofstream(inPath) << "ready";
}
inline bool WaitUntilReady(const std::string& inPath)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::minutes(1);
    while (!std::filesystem::exists(inPath))
    {
        if (std::chrono::steady_clock::now() > deadline)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return true;
}

} // namespace testsupport
