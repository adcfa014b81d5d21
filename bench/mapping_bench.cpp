// Buffer form of the curves (four values per step) against mapping value by value.
#include "BenchReference.h"
#include "math/mapping/PotardMappingUtils.h"

#include <benchmark/benchmark.h>

#include <vector>

// Runs the same 512-value ramp through a named curve in two ways, one MapBuffer call or one Map
// call per value, and reports both as items per second under the curve's name so that they can be
// compared directly.
BENCH_REFERENCE("mapping value by value (BM_MapEachValue)");

namespace {

// Indexed by the benchmark argument: the DenseRange bounds at the end of the file must match this
// list, 0 to 4 for five curves.
const char* const kCurves[] = {"Exp(3)", "X(2.5)", "BipolarVariableCenterInvPow(2,0.3)", "Harmonic(4)", "reverse"};

// Evenly spaced values from 0 to 1 with both ends included: for 512 values the step is 1/511.
// Needs at least two, as a count of one would divide zero by zero.
std::vector<float> Ramp(std::size_t inCount)
{
    std::vector<float> values(inCount);
    for (std::size_t i = 0; i < inCount; ++i)
        values[i] = float(i) / float(inCount - 1);
    return values;
}

void BM_MapBuffer(benchmark::State& state)
{
    auto* curve = Norvane::MappingTools::GetPotardMapping(kCurves[state.range(0)]);
    const std::vector<float> source = Ramp(512);
    std::vector<float> values(source.size());
    for (auto _ : state)
    {
        // MapBuffer overwrites its input, so the ramp is restored each time; otherwise the curve
        // would be applied to its own output. This copy is part of the measured time.
        values = source;
        curve->MapBuffer(values.data(), unsigned(values.size()));
        benchmark::DoNotOptimize(values.data());
    }
    state.SetItemsProcessed(state.iterations() * int64_t(source.size()));
    state.SetLabel(kCurves[state.range(0)]);
}

void BM_MapEachValue(benchmark::State& state)
{
    auto* curve = Norvane::MappingTools::GetPotardMapping(kCurves[state.range(0)]);
    const std::vector<float> source = Ramp(512);
    std::vector<float> values(source.size());
    for (auto _ : state)
    {
        for (std::size_t i = 0; i < source.size(); ++i)
            values[i] = curve->Map(source[i]);
        benchmark::DoNotOptimize(values.data());
    }
    state.SetItemsProcessed(state.iterations() * int64_t(source.size()));
    state.SetLabel(kCurves[state.range(0)]);
}

} // namespace

BENCHMARK(BM_MapBuffer)->DenseRange(0, 4);
BENCHMARK(BM_MapEachValue)->DenseRange(0, 4);
