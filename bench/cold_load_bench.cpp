// Cold load: dlopen of the bundle -> audio component and edit controller initialised and
// connected -> processing set up -> first block processed, each time in a fresh process (the
// instance probe), for the product and for the test host's own fixture plug-in loaded the same
// way, as it is and with the product's number of parameters (the instrument-sized fixture). The time is the probe's own measurement (process start and exit excluded); "median_ms"
// is the median over the iterations.

#include "InstanceProbe.h"

#include <benchmark/benchmark.h>

#include <string>

#include <algorithm>
#include <vector>

namespace {

void ColdLoad(benchmark::State& ioState, const std::string& inBundle)
{
    BenchProbe::Run("load " + inBundle); // warm-up: first start, page cache
    std::vector<double> totals;
    double steps[4] = {};
    for (auto _ : ioState)
    {
        const auto values = BenchProbe::Run("load " + inBundle);
        totals.push_back(values.at("total_ms"));
        steps[0] += values.at("load_ms");
        steps[1] += values.at("instance_ms");
        steps[2] += values.at("setup_ms");
        steps[3] += values.at("block_ms");
        ioState.SetIterationTime(values.at("total_ms") / 1000.0);
    }
    const double n = static_cast<double>(totals.size());
    ioState.counters["median_ms"] = BenchProbe::Median(totals);
    ioState.counters["dlopen_ms"] = steps[0] / n;
    ioState.counters["instance_ms"] = steps[1] / n;
    ioState.counters["setup_ms"] = steps[2] / n;
    ioState.counters["block_ms"] = steps[3] / n;
}

// The product and the instrument-sized fixture loaded in turn, so that both see the same machine:
// the medians of each and "ratio", the median of the pairs' ratios (product / fixture).
void ColdLoadRatio(benchmark::State& ioState)
{
    const auto [product, reference] = BenchProbe::ProductAndInstrumentFixture();
    std::vector<double> products, references, ratios;
    for (auto _ : ioState)
    {
        const double productMs = BenchProbe::Run("load " + product).at("total_ms");
        const double referenceMs = BenchProbe::Run("load " + reference).at("total_ms");
        products.push_back(productMs);
        references.push_back(referenceMs);
        ratios.push_back(referenceMs > 0.0 ? productMs / referenceMs : 0.0);
        ioState.SetIterationTime(productMs / 1000.0);
    }
    ioState.counters["product_ms"] = BenchProbe::Median(products);
    ioState.counters["instrument_fixture_ms"] = BenchProbe::Median(references);
    ioState.counters["ratio"] = BenchProbe::Median(ratios);
}

} // namespace

BENCHMARK(ColdLoadRatio)->Iterations(15)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(ColdLoad, Product, BenchProbe::Bundle(BRISQUEL_PRODUCT_BUNDLE, "BENCH_PRODUCT_BUNDLE"))
    ->Iterations(15)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(ColdLoad, Fixture, BenchProbe::Bundle(BRISQUEL_FIXTURE_BUNDLE, "BENCH_FIXTURE_BUNDLE"))
    ->Iterations(15)->UseManualTime()->Unit(benchmark::kMillisecond);
// The fixture with the product's number of parameters: what a plug-in that shows its host as much
// and does nothing else costs.
BENCHMARK_CAPTURE(ColdLoad, InstrumentFixture,
                  BenchProbe::Bundle(BRISQUEL_INSTRUMENT_FIXTURE_BUNDLE, "BENCH_INSTRUMENT_FIXTURE_BUNDLE"))
    ->Iterations(15)->UseManualTime()->Unit(benchmark::kMillisecond);
