// Idle CPU: one instance (initialised, connected, processing set up, no audio, no editor) in a
// fresh process (the instance probe), its process's CPU time over IDLE_SECONDS (30 by default: a
// few milliseconds of CPU are 0.01 % of it) after a second of settling; "cpu_percent" of one core,
// "wakeups_per_s" of the module's threads and the process's "threads". The time is the probe's CPU
// time.

#include "InstanceProbe.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <string>

namespace {

std::string IdleSeconds()
{
    const char* seconds = std::getenv("IDLE_SECONDS");
    return seconds && std::atof(seconds) > 0.0 ? seconds : "30";
}

void IdleCpu(benchmark::State& ioState, const std::string& inBundle)
{
    BenchProbe::Run("load " + inBundle); // warm-up: first start
    double percent = 0.0;
    double wakeups = 0.0;
    double threads = 0.0;
    for (auto _ : ioState)
    {
        const auto values = BenchProbe::Run("idle " + inBundle + " " + IdleSeconds());
        percent += values.at("cpu_percent");
        wakeups += values.at("wakeups_per_s");
        threads = values.at("threads");
        ioState.SetIterationTime(values.at("cpu_percent") / 100.0 * values.at("wall_s"));
    }
    const double iterations = static_cast<double>(ioState.iterations());
    ioState.counters["cpu_percent"] = percent / iterations;
    ioState.counters["wakeups_per_s"] = wakeups / iterations;
    ioState.counters["threads"] = threads;
}

} // namespace

BENCHMARK_CAPTURE(IdleCpu, Product, BenchProbe::Bundle(BRISQUEL_PRODUCT_BUNDLE, "BENCH_PRODUCT_BUNDLE"))
    ->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(IdleCpu, Fixture, BenchProbe::Bundle(BRISQUEL_FIXTURE_BUNDLE, "BENCH_FIXTURE_BUNDLE"))
    ->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);
