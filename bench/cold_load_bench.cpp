// Cold load: dlopen of the bundle -> audio component and edit controller initialised and
// connected -> processing set up -> first block processed, each time in a fresh process, measured
// two ways:
// - cold, by the cold-load probe (ColdLoadProbe.cpp): a program that has nothing loaded but the C
//   library, so the dynamic loader also brings in the C++ runtime and every other library the
//   module needs, as in a host that is not itself written in C++;
// - with the runtime loaded, by the instance probe (InstanceProbe.cpp, on the test host): the C++
//   runtime and X11 are loaded before the module is.
// For the product against the minimal instrument and the plain instrument loaded the same way,
// and for the test host's own fixture plug-in, as it is and with the product's number of
// parameters (the instrument-sized fixture). The time is the probe's own measurement (process
// start and exit excluded); "median_ms" is the median over the iterations.
//
// Figures on the shared 15-core build machine (load average 12.6 to 12.9, other builds running),
// medians of 21 interleaved rounds, two runs: the product 10.1 ms against the minimal
// instrument's 0.35 ms loaded ("loaded_ratio" 28.4 and 28.9, goal 10); teardown 8.7 and 9.6 ms
// against 0.02 ms (goal 2 ms). Of the product's load: dlopen 2.4 ms, the audio component's
// initialize 3.8 to 3.9 ms (nearly all CPU on the calling thread once the module's message thread
// runs; its first start waits for that thread, 1 to 5.7 ms at load 23), the edit controller's
// initialize 3.0 to 3.1 ms (0.15 ms on the calling thread, 1.0 to 1.1 ms in the whole process:
// its steps run on the message thread, the rest is hand-over and run-queue time). The teardown
// then waited for the preset database update of the new instance to stop (its SQLite commits and
// checkpoint wait for the disk).
//
// The teardown ("loaded_product_teardown_ms"), medians of 21 interleaved rounds: 6.8 to 9.4 ms at
// load average 7.9 to 8.9 before a browser made while its instance closes started no update and a
// terminate with no editor stopped waiting for the message thread; then 3.1 to 3.6 ms, nearly all
// of it waiting for the preset browser that initialize had handed to the message thread (opening
// the database about 3 ms with the SQLite library's load and its check, closing it 0.6 ms). Now an
// instance opens its database only when something needs the browser or once it has stayed a
// second, so a teardown right after the load has none: 0.78 to 0.89 ms against the previous
// build's 3.75 to 3.87 ms in the same rounds (three runs, load average 5.4 to 6.1), the minimal
// instrument's 0.02 ms (goal 2 ms: reached).
//
// The load, the same three runs: the product 8.7 to 10.3 ms against the previous build's 10.7 to
// 11.4 ms and the minimal instrument's 0.35 to 0.38 ms ("loaded_ratio" 24.2 to 28.4, the previous
// build 29.1 to 29.8: still about 2.5 times the goal). LoadSteps, two runs at load average 4.6 to
// 4.9: dlopen 2.4 to 2.5 ms (unchanged), the component's initialize 3.5 to 3.9 ms (the previous
// build 3.9 to 4.2: the parameter description's reading about 40 % cheaper), the controller's
// 2.4 to 2.7 ms (3.0 to 3.1: the mapping pages loaded twice instead of five times), the
// controller's terminate 0.39 ms (3.6 to 3.9).
//
// Then (load average 0.8 to 1.0, three runs of each build interleaved with the previous one): the
// audio component's initialize 2.98 to 3.66 ms against 3.08 to 3.86 ms (the stale temporaries swept
// on the message thread once the instance stayed, the controllers file read once, MIDI configs read
// without building a whole table per read, the initial preset parsed once for both halves), the
// controller's 1.91 to 2.46 ms against 1.98 to 2.62 ms, dlopen 1.94 to 2.24 ms against 2.00 to
// 2.28 ms (no serialization library loaded). The whole load: 8.0 to 9.1 ms against 7.9 to 10.2 ms
// in the same runs, within their spread; 41 interleaved rounds of the instance probe gave 8.05
// against 8.50 ms. "loaded_ratio" 23.4 to 26.7 against the minimal instrument's 0.34 to 0.36 ms:
// still well above the goal. The instance probe now has its standard streams set up before it
// loads a module, as a C++ host has (JUCE's own headers set them up in every JUCE host); the
// module's first stream set-up had been charged to its dlopen (2.49 against 2.36 ms for the same
// bundle at load 0.8, 3.05 against 2.30 ms at load 10). A unity build of the editor's libraries,
// one copy of JUCE's named colours per eight sources (10,013 objects instead of 36,039), gained
// 0.05 ms of dlopen in 83 interleaved pairs (within the noise) and was left out.
// Link-time optimisation of the module and its libraries (the lazy-library trampolines left out of
// it) gave dlopen 1.80 against 2.33 ms and the component's initialize 3.81 against 3.98 ms, the
// controller's 2.48 against 2.47 ms (medians of 60 interleaved rounds of the instance probe, load
// average 2.5): about 0.7 ms of 8, for a module whose code would no longer be the code the tests
// run. It was left out.
// Then every function and object in a section of its own and the module's link leaving out what
// nothing reaches (text 13.1 to 11.4 MB, relocated read-only data 588 to 483 KB); in the component,
// the queue storage's message arenas no longer zeroed twice, the parameter names' uniqueness checked
// in a hashed set, and the pages of the lists filled next made present in one request each; in the
// controller, the preset's parameter list and the MIDI-CC helpers' shared descriptor looked up once.
// 60 interleaved rounds of the instance probe against the previous build (both modules read afresh
// into the page cache first: a module the linker has just written loads faster than one read back),
// load average 6.1: dlopen 1.88 against 2.01 ms, the component's initialize 2.91 against 3.16 ms,
// the controller's 1.97 against 1.99 ms; the four steps together 6.82 against 7.22 ms (the new build
// faster in 47 of the 60 rounds). "loaded_ratio" at load 6.2: 24.2 (8.23 ms against the minimal
// instrument's 0.33 ms), teardown 0.74 ms: the load is still well above its goal.
// Then the unity build of the four libraries whose sources include JUCE's graphics (a folder's
// sources compiled eight at a time): each such source had cost about 2.9 us of dlopen (120 extra
// sources holding only that include added 0.35 ms in 200 interleaved rounds of a bare dlopen), 252
// of them; the module now has 190 static initialisers instead of 387, 10.2 MB of text instead of
// 11.4 and 68 KB of zeroed data instead of 173. With it, parameter names looked up in a hashed
// table and built without extra copies, and the mapping pages' selectors updated only when one
// shows: 2 x 400 interleaved rounds of the instance probe against the previous build (one core,
// both modules written back and read afresh into the page cache, load average 3 to 5): dlopen
// 1.71 and 1.72 against 2.13 and 2.12 ms, the component's initialize 3.33 and 3.31 against 3.37,
// the controller's 2.25 and 2.23 against 2.28 and 2.27; the three together 7.37 and 7.32 against
// 7.85 and 7.83 ms (the new build faster in 275 and 278 of the 400 rounds). ColdLoadRatio pinned
// to one core, three runs of each build in turn (load average 1.7): "loaded_ratio" 22.0 to 23.7
// against 23.9 to 25.4 (the product 7.45 to 8.16 ms, the minimal instrument 0.33 to 0.36 ms),
// teardown 0.71 to 0.78 ms. (The unity trial above, 0.05 ms, came before modules were read afresh.)
// The load is still well above its goal.
// Then the module's link placing the code a load runs (static initialisers, both initialize calls,
// set-up and first block) first in its .text (product/load-order.txt): the code faults of one load
// 89 to 25, the faults of a whole load 896 to 796; a block's repetitions derived from the
// first's descriptors; the queue storage's rings of slots without an instrument left untouched; the
// controller's descriptor look-ups inline and the controller config no longer copied twice.
// 2 x 400 interleaved rounds of the instance probe against the previous build, in both orders (one
// core, both modules written back and read afresh, load average 2 to 3): dlopen 1.52 and 1.54
// against 1.72 and 1.73 ms, the component's initialize 2.86 and 2.85 against 3.32 and 3.28, the
// controller's 1.98 and 1.98 against 2.23 and 2.23; the three together 6.39 and 6.44 against 7.32
// and 7.31 ms (the new build faster in 349 and 345 of the 400 rounds). ColdLoadRatio pinned to one
// core, three runs of each build in turn (load average 1.8 to 1.9): "loaded_ratio" 21.2 to 21.5
// against 22.0 to 22.8 (the product 6.93 to 7.09 ms against 7.82 to 8.33, the minimal instrument
// 0.32 to 0.36 ms), teardown 0.65 to 0.72 ms. The load is still about twice its goal. For scale:
// the test host's instrument-sized fixture (as many parameters as the product shows its host, in the
// SDK's own parameter objects, and nothing else) takes about 2 ms in its controller's initialize.
// Then, with the probe counting the page faults of each step (a fresh page costs this machine about
// 4.4 us, a read of the zero page 2.2 us; one load takes about 555 faults): the engine's voices and
// reverb lines, its pending MIDI and the re-blocker's engine block brought in at set-up by one
// request each instead of a fault per page, the parameter file read without a second copy of its
// text or temporary strings, the mapping pages renamed from one read of the mapped pairs, the
// descriptor lists read once per loop and the parameter texts made in blocks. Instructions of one
// load (callgrind): the component's initialize 4.44 to 4.08 M, the controller's 4.84 to 4.00 M;
// faults of the component's initialize 302 to 251. 2 x 200 interleaved rounds of the instance probe
// against the previous build, in both orders (one core, load average 2 to 5, on a machine slower
// than for the figures above: the previous build's three steps took 9.2 ms there against 6.4 ms
// before): the component's initialize 3.76 and 3.69 against 4.18 and 4.13 ms, the controller's 2.75
// and 2.70 against 3.11 and 3.07, dlopen unchanged (2.0 ms); the three together 8.57 and 8.38
// against 9.28 and 9.22 ms (the new build faster in 183 and 194 of the 200 rounds). ColdLoadRatio
// pinned to one core, five runs of each build in turn: "loaded_ratio" 20.3 to 21.9 against 22.5 to
// 23.3 (the product 8.7 to 10.0 ms against 10.5 to 11.1, the minimal instrument 0.38 to 0.48 ms),
// teardown 0.94 to 1.10 ms. The load is still about twice its goal.
// Then: the parameter file's attributes found from a table of slots and its plain integers read
// directly; the MIDI-CC helpers that answer as their shared prototype (2,080 of the 2,400
// parameters) passed over as one run wherever a loop over every parameter only reads them; the
// mapping pages' reserved names found by position and their pairs read once per page load; the
// initial preset's changes, which are never recorded, kept out of the undo step's copies; the
// featured lists' versions kept while their files stay unchanged; the controller's internal
// parameters made in one block; the samples' indexers read once; the demo engine's lines not
// cleared again before anything was rendered. Instructions of one load (callgrind): the
// component's initialize 4.07 to 3.02 M, the controller's 3.98 to 2.75 M, dlopen 1.4 M unchanged;
// faults 167, 251 to 249 and 86 to 80. 2 x 150 interleaved rounds of the instance probe against the
// previous build, in both orders (one core, load average 4.7 to 5.5): the three steps 5.74 and 5.52
// against 6.20 and 5.98 ms (the new build faster in 137 and 140 of the 150 rounds), dlopen 1.5 ms
// unchanged. ColdLoadRatio pinned to one core, three runs of each build in turn (load average 3.8
// to 4.3): "loaded_ratio" 19.2 to 19.4 against 20.4 to 21.0 (the product 6.4 to 6.9 ms against 6.8
// to 7.0, the minimal instrument 0.34 to 0.36 ms), teardown 0.66 to 0.73 ms; memory per extra
// instance once settled 999 to 1011 KB against 993 to 1020. The load is still about twice its goal:
// dlopen alone (1.5 ms, of which relocating 53,600 pointers of the editor's and JUCE's tables and
// the 118 pages they dirty is most) is four times the minimal instrument's whole load.
// Then the look-and-feel made when an editor first draws with it (on the message thread) rather
// than by the controller's initialize on the host's thread: that initialize's CPU on the calling
// thread 0.086 to 0.040 ms and 0.073 to 0.036 ms (2 x 150 interleaved rounds of the instance probe
// against the previous build, in both orders, one core, load average 3.3 to 4.6); the three steps
// together 5.74 against 5.68 ms and 5.48 against 5.50 ms, the new build faster in 73 and 76 of the
// 150 rounds: no change of the whole load beyond the noise. ColdLoadRatio, three runs of each
// build in turn: "loaded_ratio" 18.8 to 18.9 against 18.5 to 19.4 (the product 6.21 to 6.38 ms
// against 6.38 to 6.55, the minimal instrument 0.33 to 0.35 ms), teardown 0.67 to 0.70 ms.
// Two trials left out: the C++ runtime linked into the module (-static-libstdc++) gave the three
// steps 5.40 against 5.59 ms (41 interleaved rounds, 3.5 %) for a second C++ runtime in the host's
// process (its own streams, locale and exception support) that nothing here had tested; and
// a module whose controller makes no editor view keeps 10.14 of its 10.22 MB of text, the editor's
// code being reached from the controller by many other ways, so a lazily loaded editor library is
// not a change of the link alone. Of the 483 KB of relocated read-only data, whose pages dlopen
// copies at one fault each (117 of a load's faults are dlopen writing the module's data), 307 KB are
// the virtual tables of the editor library's classes (nearly all of them widgets) and 67 KB JUCE's,
// most of which no load uses. Where one load's time goes now (callgrind and perf, one core):
// about 7.2 M instructions (dlopen 1.4 M, the component's initialize 3.0 M, the controller's
// 2.75 M; no function of the module above about 3 % of them on its own, the XML parse of the
// parameter file the largest) and about 495 page faults at 2.2 to 4.4 us each; the load is still
// about twice its goal.
// On another 15-core machine of the same kind, at rest (load average 0.3, after a clean CI had
// passed there): ColdLoadRatio pinned to one core, three runs: "loaded_ratio" 18.4 to 18.6 (the
// product 6.65 to 6.71 ms, the minimal instrument 0.36 to 0.37 ms), teardown 0.71 to 0.74 ms; memory
// per extra instance once settled 981 KB. 41 interleaved rounds of the instance probe's load, one
// core: the product 6.41 ms, the test host's instrument-sized fixture 3.57 ms (10.0 times the
// minimal instrument: the host parameters alone, in the SDK's own parameter objects and with nothing
// else, take the whole budget), its plain fixture 1.30 ms (3.6 times, most of it its dlopen), the
// minimal instrument 0.36 ms. A trial left out: the whole build at -Os (text 13.1 to 8.0 MB) gave
// the three steps 5.79 against 5.43 ms and 6.26 against 5.73 ms (2 x 150 interleaved rounds in both
// orders, load average 5), the -O2 build faster in 138 of each 150.
//
// Earlier (load average 8.9, before the changes above): the product 8.7 and 8.9 ms against
// the minimal instrument's 0.32 and 0.33 ms ("loaded_ratio" 28.0 and 26.4: still about 2.7 times
// the goal) and the plain instrument's 0.22 and 0.23 ms ("loaded_ratio_vs_plain" 41.5 and 38.8);
// the minimal instrument is the one loaded the same way (platform layer, module entry and probe
// alike), the plain one the floor of any module. Of it (LoadSteps): dlopen 1.9 to 2.1 ms (the
// module exports only its entry points and packs its relative relocations; about 0.3 ms goes to
// the Boost serialization library it needs, 0.6 ms to the module's 388 static initialisers, JUCE's
// named colours made anew in each file that includes them among them, the rest to relocating and
// mapping it); the audio component's initialize 3.2 to 3.4 ms, CPU on the calling thread (the
// parameter description's parse 1.5 ms, the engine's load and set-up 0.6 ms, the processing
// buffers made and touched before the first block 0.3 ms); the edit controller's initialize 2.4
// to 2.5 ms on the message thread (the initial preset about 0.6 ms, the parameters 0.5 ms). The
// component's first attachment waits for the module's message thread to start: 0.1 to 8.4 ms at
// load 18 to 23, 0.1 to 0.3 ms at load 9.

#include "BenchReference.h"
#include "InstanceProbe.h"

#include <benchmark/benchmark.h>

#include <string>

#include <algorithm>
#include <cstdlib>
#include <map>
#include <vector>

BENCH_REFERENCE("the minimal instrument (one voice, one parameter, on the platform layer alone) and the same instrument written from the SDK's interface headers alone (the plain instrument), loaded the same way in the same rounds; goal: the product within 10 times the minimal instrument loaded into a process that already has the C++ runtime and X11 (\"loaded_ratio\", what a host is), and an instance's teardown within 2 ms (\"loaded_product_teardown_ms\"). ColdLoadRatio's \"cold_ratio\" is the cold load (a fresh probe process with only the C library loaded: the C++ runtime and every library come with the module), \"loaded_ratio\" the load into a fresh process that already has the C++ runtime and X11 loaded (the instance probe); \"_vs_plain\" the same against the plain instrument");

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
// layer alone) and the same instrument written from the SDK's interface headers alone (plain),
// each round loading the three cold (the cold-load probe) and then the three with the runtime
// loaded (the instance probe), so that all six see the same machine. Each figure is the median of
// the rounds: "cold_..." and "loaded_..." the times, "..._ratio" the rounds' product / minimal
// ratios (the target is 10 at most for "loaded_ratio"), "..._ratio_vs_plain" product / plain,
// "..._minimal_vs_plain" minimal / plain (about 1: the platform layer costs the load nothing);
// "loaded_..._teardown_ms" the instance probe's teardown of each (the target is 2 ms at most for
// the product); "load_average" the machine's one-minute load average before and after the rounds.
void ColdLoadRatio(benchmark::State& ioState)
{
    const std::string bundles[] = {BenchProbe::Bundle(BRISQUEL_PRODUCT_BUNDLE, "BENCH_PRODUCT_BUNDLE"),
                                   BenchProbe::Bundle(BRISQUEL_MINIMAL_INSTRUMENT_BUNDLE, "BENCH_MINIMAL_INSTRUMENT_BUNDLE"),
                                   BenchProbe::Bundle(BRISQUEL_PLAIN_INSTRUMENT_BUNDLE, "BENCH_PLAIN_INSTRUMENT_BUNDLE")};
    const char* const probes[] = {BRISQUEL_COLD_LOAD_PROBE, BRISQUEL_INSTANCE_PROBE};
    const char* const ways[] = {"cold", "loaded"};
    for (const char* probe : probes)
        for (const std::string& bundle : bundles)
            BenchProbe::RunProbe(probe, (probe == probes[1] ? "load " : "") + bundle); // first start, page cache
    const double loadBefore = LoadAverage();
    // [way][product, minimal, plain, ratio, ratio vs plain, minimal vs plain]
    std::vector<double> figures[2][6];
    // The instance probe's teardown of each (the cold probe does not time it).
    std::vector<double> teardowns[3];
    for (auto _ : ioState)
    {
        for (int way = 0; way < 2; ++way)
        {
            double ms[3];
            for (int bundle = 0; bundle < 3; ++bundle)
            {
                const auto values = BenchProbe::RunProbe(probes[way], (way == 1 ? "load " : "") + bundles[bundle]);
                ms[bundle] = values.at("total_ms");
                if (way == 1)
                    teardowns[bundle].push_back(values.at("teardown_ms"));
            }
            const double values[6] = {ms[0], ms[1], ms[2], ms[1] > 0.0 ? ms[0] / ms[1] : 0.0,
                                      ms[2] > 0.0 ? ms[0] / ms[2] : 0.0, ms[2] > 0.0 ? ms[1] / ms[2] : 0.0};
            for (int figure = 0; figure < 6; ++figure)
                figures[way][figure].push_back(values[figure]);
            if (way == 0)
                ioState.SetIterationTime(ms[0] / 1000.0);
        }
    }
    const char* const names[] = {"_product_ms", "_minimal_ms", "_plain_ms", "_ratio", "_ratio_vs_plain", "_minimal_vs_plain"};
    for (int way = 0; way < 2; ++way)
        for (int figure = 0; figure < 6; ++figure)
            ioState.counters[std::string(ways[way]) + names[figure]] = BenchProbe::Median(figures[way][figure]);
    const char* const bundleNames[] = {"product", "minimal", "plain"};
    for (int bundle = 0; bundle < 3; ++bundle)
        ioState.counters[std::string("loaded_") + bundleNames[bundle] + "_teardown_ms"] = BenchProbe::Median(teardowns[bundle]);
    ioState.counters["load_average_before"] = loadBefore;
    ioState.counters["load_average_after"] = LoadAverage();
    ioState.SetLabel("reference: the minimal instrument; cold = C library only, loaded = C++ runtime and X11 loaded");
}

// Each host call of a load and a teardown timed on its own by the instance probe ("steps"), the
// product and the minimal instrument in turn; each figure is the median of the rounds, prefixed
// "product_" or "minimal_". The "..._cpu_ms" figures are the calling thread's CPU time during the
// two initialize calls: the rest of their time waited for another thread or the system.
void LoadSteps(benchmark::State& ioState)
{
    const std::string bundles[] = {BenchProbe::Bundle(BRISQUEL_PRODUCT_BUNDLE, "BENCH_PRODUCT_BUNDLE"),
                                   BenchProbe::Bundle(BRISQUEL_MINIMAL_INSTRUMENT_BUNDLE, "BENCH_MINIMAL_INSTRUMENT_BUNDLE")};
    const char* const names[] = {"product_", "minimal_"};
    for (const std::string& bundle : bundles)
        BenchProbe::Run("steps " + bundle); // first start, page cache
    std::map<std::string, std::vector<double>> figures;
    for (auto _ : ioState)
    {
        for (int bundle = 0; bundle < 2; ++bundle)
        {
            const auto values = BenchProbe::Run("steps " + bundles[bundle]);
            for (const auto& [name, value] : values)
                figures[names[bundle] + name].push_back(value);
            if (bundle == 0)
                ioState.SetIterationTime((values.at("component_initialize_ms") + values.at("controller_initialize_ms")) / 1000.0);
        }
    }
    for (const auto& [name, values] : figures)
        ioState.counters[name] = BenchProbe::Median(values);
    ioState.counters["load_average_after"] = LoadAverage();
}

} // namespace

BENCHMARK(LoadSteps)->Iterations(15)->UseManualTime()->Unit(benchmark::kMillisecond);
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
