// Opening the product's editor as a host does, each time in a fresh process (the instance probe,
// "editor" mode): dlopen of the bundle -> an instance -> createView -> attached into an X window
// of the test host, whose run loop serves the editor -> the first painted frame the X server shows.
// "first_ms" is the first open in the process (median over the runs), "later_ms" the median of the
// later opens of the same instance; then the process's CPU with the editor open and idle, and once
// it closed (the instance stays).
//
// Each run starts its own X server with xvfb-run: without GLX (the editor's software path) and
// with it (OpenGL through Mesa), side by side. The frame's time has the resolution of one read of
// the window's pixels ("poll_ms"). Goal: the first open under 150 ms.

#include "InstanceProbe.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <string>
#include <vector>

namespace {

constexpr int kOpens = 6;
constexpr double kIdleSeconds = 3.0;

void EditorOpen(benchmark::State& ioState, bool inOpenGL)
{
    const std::string launcher = std::string("xvfb-run -a -s '-screen 0 1280x1024x24 ") + (inOpenGL ? "+" : "-")
        + "extension GLX'";
    const std::string arguments = "editor " + BenchProbe::Bundle(BRISQUEL_PRODUCT_BUNDLE, "BENCH_PRODUCT_BUNDLE") + " "
        + std::to_string(kOpens) + " " + std::to_string(kIdleSeconds);
    BenchProbe::Run(arguments, launcher); // warm-up: first start, page cache
    std::vector<double> first, later, create, attach, poll, cpu, wakeups, closedCpu, closedWakeups;
    for (auto _ : ioState)
    {
        const auto values = BenchProbe::Run(arguments, launcher);
        first.push_back(values.at("first_ms"));
        later.push_back(values.at("later_ms"));
        create.push_back(values.at("first_create_ms"));
        attach.push_back(values.at("first_attach_ms"));
        poll.push_back(values.at("poll_ms"));
        cpu.push_back(values.at("open_cpu_percent"));
        wakeups.push_back(values.at("open_wakeups_per_s"));
        closedCpu.push_back(values.at("closed_cpu_percent"));
        closedWakeups.push_back(values.at("closed_wakeups_per_s"));
        ioState.SetIterationTime(values.at("first_ms") / 1000.0);
    }
    ioState.counters["first_ms"] = BenchProbe::Median(first);
    ioState.counters["later_ms"] = BenchProbe::Median(later);
    ioState.counters["create_ms"] = BenchProbe::Median(create);
    ioState.counters["attach_ms"] = BenchProbe::Median(attach);
    ioState.counters["poll_ms"] = BenchProbe::Median(poll);
    ioState.counters["open_cpu_pct"] = BenchProbe::Median(cpu);
    ioState.counters["open_wakeups_s"] = BenchProbe::Median(wakeups);
    ioState.counters["closed_cpu_pct"] = BenchProbe::Median(closedCpu);
    ioState.counters["closed_wakeups_s"] = BenchProbe::Median(closedWakeups);
}

} // namespace

BENCHMARK_CAPTURE(EditorOpen, Software, false)->Iterations(5)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(EditorOpen, OpenGL, true)->Iterations(5)->UseManualTime()->Unit(benchmark::kMillisecond);
