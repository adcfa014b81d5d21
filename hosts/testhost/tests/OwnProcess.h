#pragma once

// Scenarios that run in a process of their own: a death test of the "threadsafe" style starts the
// test binary again, so that a module's process-wide tables, its logger and JUCE belong to that
// one scenario.

#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <functional>

namespace Norvane::TestHost::Testing {

// Runs a scenario in this (child) process and ends it with 0 when no expectation failed.
inline void RunIsolated(const std::function<void()>& inScenario)
{
    // The scenario's failures are collected here and written to the error output, which the
    // parent shows when the child ends with another code than 0.
    ::testing::TestPartResultArray results;
    {
        ::testing::ScopedFakeTestPartResultReporter reporter(
            ::testing::ScopedFakeTestPartResultReporter::INTERCEPT_ALL_THREADS, &results);
        inScenario();
    }
    int failures = 0;
    for (int i = 0; i < results.size(); ++i)
    {
        const ::testing::TestPartResult& result = results.GetTestPartResult(i);
        if (result.failed())
        {
            ++failures;
            std::fprintf(stderr, "%s:%d: %s\n", result.file_name() ? result.file_name() : "?", result.line_number(),
                         result.message());
        }
    }
    std::fflush(stdout);
    std::fflush(stderr);
    std::_Exit(failures == 0 ? 0 : 1);
}

} // namespace Norvane::TestHost::Testing

// Runs the scenario (a variable) in a new process of this binary; the test fails with the
// scenario's failures.
#define EXPECT_IN_OWN_PROCESS(scenario)                                                              \
    do                                                                                               \
    {                                                                                                \
        GTEST_FLAG_SET(death_test_style, "threadsafe");                                              \
        EXPECT_EXIT(::Norvane::TestHost::Testing::RunIsolated(scenario), ::testing::ExitedWithCode(0), ""); \
    } while (0)
