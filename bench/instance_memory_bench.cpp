// Memory per extra instance: ten instances made in one fresh process (the instance probe), each
// initialised, connected, set up for processing and one block processed; "per_extra_kb" is the
// growth of the resident memory from the first to the tenth instance divided by nine, measured
// right after the instances were made, and "settled_per_extra_kb" the same once their background
// work (each opens the preset database a second after it was made and brings it up to date) has
// ended and the memory holds still. With the database left to that second: 1061 to 1147 KB right
// after (before, 1282 KB with every instance's database open at once), settled 1019 to 1028 KB
// (before, 1037 KB), load average 1 to 4. Later, with the stale temporaries swept a second after
// the start and the MIDI configs read without a whole table per read: 1139 to 1146 KB right after
// and 1026 to 1029 KB settled against the previous build's 1138 to 1141 and 1024 KB (two
// interleaved runs, load average 0.7): unchanged. The time is the mean time to make one more
// instance. The test host's fixture plug-in is measured the same way, as it is and with the
// product's number of parameters (the instrument-sized fixture).

#include "BenchReference.h"
#include "InstanceProbe.h"

#include <benchmark/benchmark.h>

#include <string>

BENCH_REFERENCE("the test host's fixture plug-ins made the same way (Fixture, InstrumentFixture); goal: at most 1 MiB per extra instance");

namespace {

constexpr int kInstances = 10;

void InstanceMemory(benchmark::State& ioState, const std::string& inBundle)
{
    BenchProbe::Run("load " + inBundle); // warm-up: first start
    double perExtra = 0.0;
    double settled = 0.0;
    for (auto _ : ioState)
    {
        const auto values =
            BenchProbe::Run("memory " + inBundle + " " + std::to_string(kInstances));
        perExtra += values.at("per_extra_kb");
        settled += values.at("settled_per_extra_kb");
        ioState.SetIterationTime(values.at("create_ms") / 1000.0);
    }
    ioState.counters["per_extra_kb"] = perExtra / static_cast<double>(ioState.iterations());
    ioState.counters["settled_per_extra_kb"] = settled / static_cast<double>(ioState.iterations());
}

// The product and the instrument-sized fixture measured in turn: "ratio" is the mean product's
// growth per instance over the mean fixture's, "settled_ratio" the same once both held still.
void InstanceMemoryRatio(benchmark::State& ioState)
{
    const auto [product, reference] = BenchProbe::ProductAndInstrumentFixture();
    double productKb = 0.0;
    double referenceKb = 0.0;
    double productSettledKb = 0.0;
    double referenceSettledKb = 0.0;
    for (auto _ : ioState)
    {
        const auto values = BenchProbe::Run("memory " + product + " " + std::to_string(kInstances));
        const auto referenceValues = BenchProbe::Run("memory " + reference + " " + std::to_string(kInstances));
        productKb += values.at("per_extra_kb");
        referenceKb += referenceValues.at("per_extra_kb");
        productSettledKb += values.at("settled_per_extra_kb");
        referenceSettledKb += referenceValues.at("settled_per_extra_kb");
        ioState.SetIterationTime(values.at("create_ms") / 1000.0);
    }
    const double n = static_cast<double>(ioState.iterations());
    ioState.counters["product_kb"] = productKb / n;
    ioState.counters["instrument_fixture_kb"] = referenceKb / n;
    ioState.counters["ratio"] = referenceKb > 0.0 ? productKb / referenceKb : 0.0;
    ioState.counters["settled_product_kb"] = productSettledKb / n;
    ioState.counters["settled_instrument_fixture_kb"] = referenceSettledKb / n;
    ioState.counters["settled_ratio"] = referenceSettledKb > 0.0 ? productSettledKb / referenceSettledKb : 0.0;
}

} // namespace

BENCHMARK(InstanceMemoryRatio)->Iterations(3)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(InstanceMemory, Product, BenchProbe::Bundle(BRISQUEL_PRODUCT_BUNDLE, "BENCH_PRODUCT_BUNDLE"))
    ->Iterations(3)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(InstanceMemory, Fixture, BenchProbe::Bundle(BRISQUEL_FIXTURE_BUNDLE, "BENCH_FIXTURE_BUNDLE"))
    ->Iterations(3)->UseManualTime()->Unit(benchmark::kMillisecond);
// The fixture with the product's number of parameters: what a plug-in that shows its host as much
// and does nothing else costs.
BENCHMARK_CAPTURE(InstanceMemory, InstrumentFixture,
                  BenchProbe::Bundle(BRISQUEL_INSTRUMENT_FIXTURE_BUNDLE, "BENCH_INSTRUMENT_FIXTURE_BUNDLE"))
    ->Iterations(3)->UseManualTime()->Unit(benchmark::kMillisecond);
