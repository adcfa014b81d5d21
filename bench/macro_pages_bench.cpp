// What the audio thread pays for host automation of macros: eight macros of sixteen destinations
// each on an edit controller built from the product's parameters, one block's worth of
// ComputeMappedValues (the base values copied once, then every macro moved). Compare with the cost
// of one engine block (process_bench).
#include "BenchReference.h"
#include "ControllerTestTools.h"

#include "Params/ParamMappingMgr.h"

#include <benchmark/benchmark.h>

#include <string>
#include <vector>

// Measures how long one block takes when every macro knob moves at once. Fixture writes a
// parameter file and a mapping page, starts a controller host on them and assigns every knob to
// every destination; the benchmark then works only through that controller's ParamMappingMgr. In
// each iteration a single copy of the base values feeds one ComputeMappedValues call per knob, and
// the number of values produced is summed for a counter. Setup has to finish before the timed
// loop, because the knob ids and assignments it uses come from there.
BENCH_REFERENCE("one engine block of the demo engine (process_bench's BM_DemoEngineDirect)");

using namespace ControllerTests;

namespace {

constexpr int kNbMacros = 8;
constexpr int kNbDestinations = 16;
const char* const kDestinations[kNbDestinations] = {
    "Volume", "Brightness", "Decay", "Release", "Velocity Curve", "Reverb Amount", "Reverb Type", "Tuning",
    "Transpose", "Polyphony", "EQ_Low_Gain", "EQ_Mid_Gain", "EQ_High_Gain", "VST3_CtrlSustainOnOff",
    "VST3_CtrlExpression", "Piano Model"};

// Construction order matters: the parameter and mapping files are written first, then the host is
// initialised, the current slot loaded, the knob ids looked up and the assignments made with those
// ids.
class Fixture
{
public:
    Fixture()
    {
        std::string macros;
        std::string internal;
        std::string page;
        for (int k = 0; k < kNbMacros; ++k)
        {
            // Map parameters are numbered across all knobs, so a knob's range starts at k * 16:
            // Knob3 (k = 2) takes Map32 to Map47.
            const std::string first = std::to_string(k * kNbDestinations);
            macros += "<param name=\"Knob" + std::to_string(k + 1) +
                      "\" processor_paramname=\"DONT_TRANSMIT_TO_ENGINE\" mappable=\"1\" mapping_param=\"Map" + first +
                      "\" amount_param=\"Knob" + std::to_string(k + 1) + "_Amount1\" nb_mapping=\"" +
                      std::to_string(kNbDestinations) + "\" defaultvalnorm=\"0\" />";
            // The sixteen names are repeated for each knob, giving 128 entries in the same order
            // as Map0 to Map127.
            for (int d = 0; d < kNbDestinations; ++d)
                page += std::string("<dest name=\"") + kDestinations[d] + "\" />";
        }
        for (int j = 0; j < kNbMacros * kNbDestinations; ++j)
            internal += "<param name=\"Map" + std::to_string(j) +
                        "\" is_mapping_param=\"1\" datasize=\"4\" transmittedtoprocessor=\"0\" "
                        "processor_paramname=\"DONT_TRANSMIT_TO_ENGINE\" />";
        // Amounts count from 1 within each knob, unlike the Map numbers: Knob1_Amount1 to
        // Knob8_Amount16.
        for (int k = 0; k < kNbMacros; ++k)
            for (int d = 0; d < kNbDestinations; ++d)
                internal += "<param name=\"Knob" + std::to_string(k + 1) + "_Amount" + std::to_string(d + 1) +
                            "\" is_mapping_amount_param=\"1\" transmittedtoprocessor=\"0\" "
                            "processor_paramname=\"DONT_TRANSMIT_TO_ENGINE\" defaultvalnorm=\"0.6\" />";
        // Each replacement ends with the text it searched for, so the new parameters go in before
        // it and the original element stays.
        mFolder.WriteParamFile({{"<param name=\"Output Level\"", macros + "<param name=\"Output Level\""},
                                {"</internal>", internal + "</internal>"}});
        mFolder.WriteFile("mapping.pref.xml", "<rootnode><param name=\"Map\" dest_slot=\"current\" default_mapping=\"1\">" + page +
                                                  "</param></rootnode>");
        mHost.Initialize();
        ParamMappingMgr& manager = Manager();
        manager.LoadCurrentSlot(true);
        for (int k = 0; k < kNbMacros; ++k)
        {
            uint32_t id = 0;
            mHost.Controller()->GetDescProxy().FindParamIdByName(0, "Knob" + std::to_string(k + 1), id);
            mKnobs.push_back(id);
        }
        // Every knob drives all sixteen destinations, assigned as the user does it.
        for (int d = 0; d < kNbDestinations; ++d)
        {
            uint32_t destination = 0;
            mHost.Controller()->GetDescProxy().FindParamIdByName(0, kDestinations[d], destination);
            for (uint32_t knob : mKnobs)
                manager.AssignMapping(knob, destination, d);
        }
    }
    ParamMappingMgr& Manager() { return mHost.Controller()->GetParamMappingMgr(); }
    const std::vector<uint32_t>& Knobs() const { return mKnobs; }

private:
    // Declared before the host so that it is destroyed after it.
    ControllerFolder mFolder;
    ControllerHost mHost;
    std::vector<uint32_t> mKnobs;
};

void BM_ComputeMappedValuesPerBlock(benchmark::State& state)
{
    Fixture fixture;
    ParamMappingMgr& manager = fixture.Manager();
    ParamMappingMgr::ParamValueList base;
    ParamMappingMgr::ParamValueList out;
    ParamMappingMgr::ParamValueList scratch;
    // Reserved up front so that growing the lists does not add allocations to the timed loop.
    base.reserve(1024);
    out.reserve(1024);
    scratch.reserve(1024);
    float value = 0.0f;
    size_t written = 0;
    for (auto _ : state)
    {
        manager.TryCopyBaseValues(base);
        for (uint32_t knob : fixture.Knobs())
        {
            // Emptied for each knob, so out.size() counts that knob's values alone; base is kept,
            // as all eight calls share it.
            out.clear();
            scratch.clear();
            manager.ComputeMappedValues(knob, ParamValue(value), out, base, scratch);
            written += out.size();
        }
        // Steps from 0 to about 1 and starts again, so successive blocks carry different knob
        // positions.
        value = value > 0.99f ? 0.0f : value + 0.01f;
        benchmark::DoNotOptimize(out.data());
    }
    state.counters["values_per_block"] =
        benchmark::Counter(static_cast<double>(written) / static_cast<double>(state.iterations()));
}

} // namespace

BENCHMARK(BM_ComputeMappedValuesPerBlock)->Unit(benchmark::kMicrosecond);
