// Opening the product's editor as a host does, each time in a fresh process (the instance probe,
// "editor" mode): dlopen of the bundle -> an instance -> createView -> attached into an X window
// of the test host, whose run loop serves the editor -> the first painted frame the X server shows.
// "first_ms" is the first open in the process, "later_ms" the median of the later opens of the
// same instance; then the process's CPU and wake-ups with the editor open and idle for
// EDITOR_IDLE_SECONDS (30 by default: a stray wake-up or a millisecond of CPU weighs little), and
// the same once it closed (the instance stays).
//
// Each round runs the probe twice, each with its own X server from xvfb-run: without GLX (the
// editor's software path), then with it (OpenGL through Mesa). The rounds interleave the two paths
// so that a change of the machine's load falls on both; every figure is the median over the rounds
// ("sw_" and "gl_" counters), with the load average (1 minute) at the start of the rounds
// ("load_1m" its median, "load_1m_max" its highest). The frame's time has the resolution of one
// read of the window's pixels ("poll_ms").
//
// On a 15-core machine at rest (load average 0.4, 5 rounds): the software path's first open 66 ms
// (createView 46 ms, attached 2.6 ms), the later opens 19 ms; the OpenGL path's first open 277 ms.
// Under load the first open grows (111 to 151 ms in single runs at load average 2 to 10). A
// trial left out: the text fonts without their kerning table, so that JUCE skips the walk over
// every character of the font that it makes for each glyph it loads, gave 72 against 78 ms (10
// interleaved rounds at rest) for text drawn without its kerning.

#include "BenchReference.h"
#include "InstanceProbe.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdlib>
#include <map>
#include <string>
#include <vector>

BENCH_REFERENCE("goals: the first open, createView to the first painted frame, within 100 ms on a quiet machine (software path); an open editor at rest within 0.5 % of a core and 10 wake-ups a second");

namespace {

constexpr int kOpens = 6;

std::string IdleSeconds()
{
    const char* seconds = std::getenv("EDITOR_IDLE_SECONDS");
    return seconds && std::atof(seconds) > 0.0 ? seconds : "30";
}

std::string Launcher(bool inOpenGL)
{
    return std::string("xvfb-run -a -s '-screen 0 1280x1024x24 ") + (inOpenGL ? "+" : "-") + "extension GLX'";
}

// The probe's figures that the rounds collect, by the counter's name.
const std::map<std::string, std::string> kFigures{
    {"first_ms", "first_ms"},
    {"later_ms", "later_ms"},
    {"create_ms", "first_create_ms"},
    {"attach_ms", "first_attach_ms"},
    {"poll_ms", "poll_ms"},
    {"open_cpu_pct", "open_cpu_percent"},
    {"open_wakeups_s", "open_wakeups_per_s"},
    {"closed_cpu_pct", "closed_cpu_percent"},
    {"closed_wakeups_s", "closed_wakeups_per_s"},
};

void EditorOpen(benchmark::State& ioState)
{
    const std::string bundle = BenchProbe::Bundle(BRISQUEL_PRODUCT_BUNDLE, "BENCH_PRODUCT_BUNDLE");
    const std::string arguments = "editor " + bundle + " " + std::to_string(kOpens) + " " + IdleSeconds();
    // Warm-up: first start, page cache (a short idle is enough).
    BenchProbe::Run("editor " + bundle + " 2 0.1", Launcher(false));
    std::map<std::string, std::vector<double>> rounds;
    std::vector<double> loads;
    for (auto _ : ioState)
    {
        loads.push_back(BenchContext::ReadLoadAverage().mOne);
        for (const bool openGL : {false, true})
        {
            const auto values = BenchProbe::Run(arguments, Launcher(openGL));
            for (const auto& [counter, figure] : kFigures)
                rounds[(openGL ? "gl_" : "sw_") + counter].push_back(values.at(figure));
            if (!openGL)
                ioState.SetIterationTime(values.at("first_ms") / 1000.0);
        }
    }
    for (const auto& [counter, values] : rounds)
        ioState.counters[counter] = BenchProbe::Median(values);
    ioState.counters["load_1m"] = BenchProbe::Median(loads);
    ioState.counters["load_1m_max"] = loads.empty() ? 0.0 : *std::max_element(loads.begin(), loads.end());
}

} // namespace

// The time is the software path's first open.
BENCHMARK(EditorOpen)->Iterations(5)->UseManualTime()->Unit(benchmark::kMillisecond);
