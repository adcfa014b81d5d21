// Reading a state from the host's stream: an honest stream against streams that claim far more
// than they hold, which must be refused at once (a few microseconds, nothing allocated for the
// claimed size).
#include "BenchReference.h"
#include "HostStream.h"

#include "Preset/PresetDataArchive.h"
#include "VST3/StateBlob.h"

#include <benchmark/benchmark.h>

#include <sstream>
#include <string>

BENCH_REFERENCE("an honest stream of the same state (ReadState/-1)");

namespace {

std::string SmallBlob()
{
    Norvane::JuceNorvaneLib::PresetData preset;
    preset.mId.mName = "Warm Room";
    for (int i = 0; i < 50; ++i)
        preset.mFloatMap["Param " + std::to_string(i)] = 0.5f;
    std::ostringstream text;
    Norvane::JuceNorvaneLib::WritePresetDataToStream(text, preset);
    return text.str();
}

void ReadState(benchmark::State& ioState)
{
    const std::string blob = SmallBlob();
    const auto claimed = static_cast<Steinberg::int64>(ioState.range(0));
    for (auto _ : ioState)
    {
        testsupport::HostStream stream(blob);
        stream.mClaimedSize = claimed < 0 ? -1 : claimed;
        Norvane::JuceNorvaneLib::PresetData preset;
        bool refused = false;
        try
        {
            Norvane::WrapperLib::ReadPresetDataFromIBStream(preset, &stream);
        }
        catch (...)
        {
            refused = true;
        }
        benchmark::DoNotOptimize(refused);
    }
}

} // namespace

// -1: the stream's true size; then 4 KiB (more than the blob), 100 MiB and 4 GiB claimed.
BENCHMARK(ReadState)->Arg(-1)->Arg(4096)->Arg(int64_t{100} << 20)->Arg(int64_t{4} << 30)->Unit(benchmark::kMicrosecond);
