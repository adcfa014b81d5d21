// Idle CPU: one instance (initialised, connected, processing set up, no audio, no editor) in a
// fresh process (the instance probe), its process's CPU time over IDLE_SECONDS (10 by default)
// after a second of settling; "cpu_percent" of one core. The time is the probe's CPU time.

#include "InstanceProbe.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <string>

namespace {

std::string IdleSeconds()
{
    const char* seconds = std::getenv("IDLE_SECONDS");
    return seconds && std::atof(seconds) > 0.0 ? seconds : "10";
}

void IdleCpu(benchmark::State& ioState, const std::string& inBundle)
{
    BenchProbe::Run("load " + inBundle); // warm-up: first start
    double percent = 0.0;
    for (auto _ : ioState)
    {
        const auto values = BenchProbe::Run("idle " + inBundle + " " + IdleSeconds());
        percent += values.at("cpu_percent");
        ioState.SetIterationTime(values.at("cpu_percent") / 100.0 * values.at("wall_s"));
    }
    ioState.counters["cpu_percent"] = percent / static_cast<double>(ioState.iterations());
}

} // namespace

BENCHMARK_CAPTURE(IdleCpu, Product, BenchProbe::Bundle(BRISQUEL_PRODUCT_BUNDLE, "BENCH_PRODUCT_BUNDLE"))
    ->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(IdleCpu, Fixture, BenchProbe::Bundle(BRISQUEL_FIXTURE_BUNDLE, "BENCH_FIXTURE_BUNDLE"))
    ->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);
