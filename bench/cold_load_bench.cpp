// Cold load: dlopen of the bundle -> audio component and edit controller initialised and
// connected -> processing set up -> first block processed, each time in a fresh process (the
// instance probe), for the product against the minimal instrument loaded the same way, and for the
// test host's own fixture plug-in, as it is and with the product's number of parameters (the
// instrument-sized fixture). The time is the probe's own measurement (process start and exit
// excluded); "median_ms" is the median over the iterations.

#include "BenchReference.h"
#include "InstanceProbe.h"

#include <benchmark/benchmark.h>

#include <string>

#include <algorithm>
#include <cstdlib>
#include <vector>

BENCH_REFERENCE("the minimal instrument (one voice, one parameter, on the platform layer alone), loaded the same way and shown beside the same instrument written from the SDK's interface headers alone; goal: the product within 10 times the minimal instrument (ColdLoadRatio's ratio)");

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

// The one-minute load average of the machine (the figures are only comparable on a quiet one).
double LoadAverage()
{
    double average = -1.0;
    return ::getloadavg(&average, 1) == 1 ? average : -1.0;
}

// The reference: the product, the minimal instrument (one voice, one parameter, on the platform
// layer alone) and the same instrument written from the SDK's interface headers alone, loaded in
// turn so that the three see the same machine. "ratio" is the median of the rounds' product /
// minimal ratios (the target is 10 at most); "minimal_vs_plain" the median of the rounds'
// minimal / plain ratios (about 1: the platform layer costs the load nothing); "load_average"
// the machine's one-minute load average before and after the rounds.
void ColdLoadRatio(benchmark::State& ioState)
{
    const std::string product = BenchProbe::Bundle(BRISQUEL_PRODUCT_BUNDLE, "BENCH_PRODUCT_BUNDLE");
    const std::string minimal = BenchProbe::Bundle(BRISQUEL_MINIMAL_INSTRUMENT_BUNDLE, "BENCH_MINIMAL_INSTRUMENT_BUNDLE");
    const std::string plain = BenchProbe::Bundle(BRISQUEL_PLAIN_INSTRUMENT_BUNDLE, "BENCH_PLAIN_INSTRUMENT_BUNDLE");
    for (const std::string* bundle : {&product, &minimal, &plain})
        BenchProbe::Run("load " + *bundle); // first start, page cache
    const double loadBefore = LoadAverage();
    std::vector<double> products, minimals, plains, ratios, minimalRatios;
    for (auto _ : ioState)
    {
        const double productMs = BenchProbe::Run("load " + product).at("total_ms");
        const double minimalMs = BenchProbe::Run("load " + minimal).at("total_ms");
        const double plainMs = BenchProbe::Run("load " + plain).at("total_ms");
        products.push_back(productMs);
        minimals.push_back(minimalMs);
        plains.push_back(plainMs);
        ratios.push_back(minimalMs > 0.0 ? productMs / minimalMs : 0.0);
        minimalRatios.push_back(plainMs > 0.0 ? minimalMs / plainMs : 0.0);
        ioState.SetIterationTime(productMs / 1000.0);
    }
    ioState.counters["product_ms"] = BenchProbe::Median(products);
    ioState.counters["minimal_ms"] = BenchProbe::Median(minimals);
    ioState.counters["plain_ms"] = BenchProbe::Median(plains);
    ioState.counters["ratio"] = BenchProbe::Median(ratios);
    ioState.counters["minimal_vs_plain"] = BenchProbe::Median(minimalRatios);
    ioState.counters["load_average_before"] = loadBefore;
    ioState.counters["load_average_after"] = LoadAverage();
    ioState.SetLabel("reference: the minimal instrument");
}

} // namespace

BENCHMARK(ColdLoadRatio)->Iterations(21)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(ColdLoad, Product, BenchProbe::Bundle(BRISQUEL_PRODUCT_BUNDLE, "BENCH_PRODUCT_BUNDLE"))
    ->Iterations(15)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(ColdLoad, Fixture, BenchProbe::Bundle(BRISQUEL_FIXTURE_BUNDLE, "BENCH_FIXTURE_BUNDLE"))
    ->Iterations(15)->UseManualTime()->Unit(benchmark::kMillisecond);
// The fixture with the product's number of parameters: what a plug-in that shows its host as much
// and does nothing else costs.
BENCHMARK_CAPTURE(ColdLoad, InstrumentFixture,
                  BenchProbe::Bundle(BRISQUEL_INSTRUMENT_FIXTURE_BUNDLE, "BENCH_INSTRUMENT_FIXTURE_BUNDLE"))
    ->Iterations(15)->UseManualTime()->Unit(benchmark::kMillisecond);
