// The preset database's update at start: a full scan of 10,000 preset files into a new database,
// and the update after 100 of them changed. The counter "presets/s" gives the files written per
// second (all of them for the full scan, the changed ones for the update).
#include "BenchReference.h"
#include "Preset/PresetData.h"
#include "PresetBrowser/PresetBrowserController.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include <unistd.h>

BENCH_REFERENCE("none measured beside it: times of this machine, to compare builds run on it in turn");

namespace fs = std::filesystem;
using namespace Norvane::JuceNorvaneLib;

namespace {

constexpr int kBanks = 100;
constexpr int kPresetsPerBank = 100;
constexpr int kChanged = 100;
const std::string kProduct = "Brisquel 2";

// 10,000 preset files of the product under a temporary presets folder, made once per process:
// one written preset copied under every name (the scan takes name and bank from the path).
class GeneratedPresets
{
public:
    GeneratedPresets()
    {
        mRoot = fs::temp_directory_path() / ("brisquel-preset-db-bench-" + std::to_string(::getpid()));
        fs::remove_all(mRoot);
        const fs::path product = mRoot / kProduct / "User";
        PresetData preset;
        preset.mId.mName = "Template";
        preset.mId.mPackName = "Bank";
        preset.mId.mInstrumentIndex = 28;
        preset.mId.mType = "Piano";
        preset.mId.mSoundDesigner = "Norvane";
        preset.mId.mStyles = {"Bright", "Warm"};
        preset.mId.mTags = {"Bench"};
        for (int i = 0; i < 64; ++i)
            preset.mFloatMap["Param " + std::to_string(i)] = static_cast<float>(i) / 64.0f;
        fs::create_directories(mRoot);
        const fs::path templatePath = mRoot / "template";
        if (!PresetData::WritePresetFile(templatePath.string(), preset))
            std::abort();
        std::ifstream in(templatePath, std::ios::binary);
        const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        fs::remove(templatePath);
        for (int bank = 0; bank < kBanks; ++bank)
        {
            const fs::path folder = product / ("Bank " + std::to_string(bank));
            fs::create_directories(folder);
            for (int index = 0; index < kPresetsPerBank; ++index)
                std::ofstream(folder / ("Preset " + std::to_string(index)), std::ios::binary) << bytes;
        }
    }
    ~GeneratedPresets()
    {
        std::error_code ignored;
        fs::remove_all(mRoot, ignored);
    }

    std::string Database() const { return (mRoot / "db.db3").string(); }
    void RemoveDatabase() const
    {
        for (const char* suffix : {"", "-wal", "-shm"})
            fs::remove(Database() + suffix);
    }
    // Moves the write time of 100 files (one per bank) forward by a further second each call.
    void TouchChangedFiles()
    {
        ++mTouches;
        for (int bank = 0; bank < kChanged; ++bank)
        {
            const fs::path file = mRoot / kProduct / "User" / ("Bank " + std::to_string(bank % kBanks)) / "Preset 0";
            fs::last_write_time(file, fs::last_write_time(file) + std::chrono::seconds(1));
        }
    }

private:
    fs::path mRoot;
    int mTouches = 0;
};

GeneratedPresets& Presets()
{
    static GeneratedPresets presets;
    return presets;
}

// A first start: a new database file, every preset file read and written.
void BM_FullScan(benchmark::State& ioState)
{
    GeneratedPresets& presets = Presets();
    for (auto _ : ioState)
    {
        ioState.PauseTiming();
        presets.RemoveDatabase();
        ioState.ResumeTiming();
        PresetBrowserController browser(presets.Database(), nullptr, {kProduct}, true, false, false);
        benchmark::DoNotOptimize(&browser);
    }
    ioState.counters["presets/s"] =
        benchmark::Counter(kBanks * kPresetsPerBank, benchmark::Counter::kIsIterationInvariantRate);
}
BENCHMARK(BM_FullScan)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

// A later start after 100 files changed: every file's time is checked, the changed ones rewritten.
void BM_UpdateAfter100Changes(benchmark::State& ioState)
{
    GeneratedPresets& presets = Presets();
    presets.RemoveDatabase();
    {
        PresetBrowserController first(presets.Database(), nullptr, {kProduct}, true, false, false);
    }
    for (auto _ : ioState)
    {
        ioState.PauseTiming();
        presets.TouchChangedFiles();
        ioState.ResumeTiming();
        PresetBrowserController browser(presets.Database(), nullptr, {kProduct}, true, false, false);
        benchmark::DoNotOptimize(&browser);
    }
    ioState.counters["presets/s"] = benchmark::Counter(kChanged, benchmark::Counter::kIsIterationInvariantRate);
}
BENCHMARK(BM_UpdateAfter100Changes)->Unit(benchmark::kMillisecond)->Iterations(5)->UseRealTime();

} // namespace
