// Idle CPU: one instance (initialised, connected, processing set up, no audio, no editor) in a
// fresh process (the instance probe), its process's CPU time over IDLE_SECONDS (30 by default: a
// few milliseconds of CPU are 0.01 % of it) after a second of settling, in IDLE_RUNS fresh
// processes (3 by default); "cpu_percent" of one core (the mean of the runs, "cpu_percent_max" the
// highest: a periodic wake-up shows in every run, a stray one in one), "wakeups_per_s" of the
// module's threads (threads that ended during the measure included) and the process's "threads".
// The time is the probe's CPU time.

#include "BenchReference.h"
#include "InstanceProbe.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdlib>
#include <string>

BENCH_REFERENCE("the test host's fixture plug-in, loaded and left idle the same way (IdleCpu/Fixture)");

namespace {

std::string IdleSeconds()
{
    const char* seconds = std::getenv("IDLE_SECONDS");
    return seconds && std::atof(seconds) > 0.0 ? seconds : "30";
}

int IdleRuns()
{
    const char* runs = std::getenv("IDLE_RUNS");
    return runs && std::atoi(runs) > 0 ? std::atoi(runs) : 3;
}

void IdleCpu(benchmark::State& ioState, const std::string& inBundle)
{
    BenchProbe::Run("load " + inBundle); // warm-up: first start
    double percent = 0.0;
    double percentMax = 0.0;
    double wakeups = 0.0;
    double threads = 0.0;
    for (auto _ : ioState)
    {
        const auto values = BenchProbe::Run("idle " + inBundle + " " + IdleSeconds());
        percent += values.at("cpu_percent");
        percentMax = std::max(percentMax, values.at("cpu_percent"));
        wakeups += values.at("wakeups_per_s");
        threads = values.at("threads");
        ioState.SetIterationTime(values.at("cpu_percent") / 100.0 * values.at("wall_s"));
    }
    const double iterations = static_cast<double>(ioState.iterations());
    ioState.counters["cpu_percent"] = percent / iterations;
    ioState.counters["cpu_percent_max"] = percentMax;
    ioState.counters["wakeups_per_s"] = wakeups / iterations;
    ioState.counters["threads"] = threads;
}

} // namespace

BENCHMARK_CAPTURE(IdleCpu, Product, BenchProbe::Bundle(BRISQUEL_PRODUCT_BUNDLE, "BENCH_PRODUCT_BUNDLE"))
    ->Iterations(IdleRuns())->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(IdleCpu, Fixture, BenchProbe::Bundle(BRISQUEL_FIXTURE_BUNDLE, "BENCH_FIXTURE_BUNDLE"))
    ->Iterations(IdleRuns())->UseManualTime()->Unit(benchmark::kMillisecond);
