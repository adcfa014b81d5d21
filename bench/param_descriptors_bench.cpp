// The parameters the loader adds to every instrument's VST list: the reserved ones, and for the
// product's own instrument the 2,080 MIDI-CC helpers after them. Built once per process as an
// instance first loads, so their cost is part of the cold load.
#include "BenchReference.h"

#include "NorvaneProcessor/ContentLoader.h"
#include "Params/InstrumentParamDesc.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <vector>

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

BENCH_REFERENCE("the reserved parameters of another instrument, which has no MIDI-CC helpers (.../0)");

namespace {

using Norvane::WrapperLib::ContentLoader;
using Norvane::WrapperLib::InstrumentParamDesc;

// range(0): 1 for the product's own instrument (reserved parameters and helpers), 0 for another.
// In a process that has built them before: its allocator reuses memory already touched.
void ReservedParams(benchmark::State& ioState)
{
    const bool own = ioState.range(0) != 0;
    ContentLoader loader;
    for (auto _ : ioState)
    {
        ioState.PauseTiming();
        auto instrument = std::make_unique<InstrumentParamDesc>();
        ContentLoader::ParametersParsingHelper helper(instrument.get(), true, own);
        ioState.ResumeTiming();
        loader.InitVstReservedParams(helper, own);
        benchmark::DoNotOptimize(instrument->mVstParamDescriptors.size());
        ioState.PauseTiming();
        instrument.reset(); // freed outside the measure: an instrument's tables live as long as the process
        ioState.ResumeTiming();
    }
}

// The same built once in a fresh child process each iteration, as at an instance's first load: the
// memory the descriptors take is new to the process and each page of it costs a fault.
// "minor_faults" is the median count of page faults during the build.
void ReservedParamsFresh(benchmark::State& ioState)
{
    const bool own = ioState.range(0) != 0;
    std::vector<double> faults;
    for (auto _ : ioState)
    {
        int channel[2];
        if (::pipe(channel) != 0)
        {
            ioState.SkipWithError("no pipe");
            return;
        }
        const pid_t child = ::fork();
        if (child == 0)
        {
            ::close(channel[0]);
            ContentLoader loader;
            auto* instrument = new InstrumentParamDesc(); // left to the exit
            ContentLoader::ParametersParsingHelper helper(instrument, true, own);
            rusage before{};
            rusage after{};
            ::getrusage(RUSAGE_SELF, &before);
            const auto start = std::chrono::steady_clock::now();
            loader.InitVstReservedParams(helper, own);
            const auto end = std::chrono::steady_clock::now();
            ::getrusage(RUSAGE_SELF, &after);
            const double result[2] = {std::chrono::duration<double>(end - start).count(),
                                      static_cast<double>(after.ru_minflt - before.ru_minflt)};
            const bool written = ::write(channel[1], result, sizeof result) == static_cast<ssize_t>(sizeof result);
            ::_exit(written ? 0 : 1);
        }
        ::close(channel[1]);
        double result[2] = {0.0, 0.0};
        const bool read = child > 0 && ::read(channel[0], result, sizeof result) == static_cast<ssize_t>(sizeof result);
        ::close(channel[0]);
        int status = 0;
        if (child > 0)
            ::waitpid(child, &status, 0);
        if (!read || !WIFEXITED(status) || WEXITSTATUS(status) != 0)
        {
            ioState.SkipWithError("the child did not report");
            return;
        }
        ioState.SetIterationTime(result[0]);
        faults.push_back(result[1]);
    }
    std::sort(faults.begin(), faults.end());
    ioState.counters["minor_faults"] = faults.empty() ? 0.0 : faults[faults.size() / 2];
}

} // namespace

BENCHMARK(ReservedParams)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);
BENCHMARK(ReservedParamsFresh)->Arg(0)->Arg(1)->Iterations(31)->UseManualTime()->Unit(benchmark::kMicrosecond);
