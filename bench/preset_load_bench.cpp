// A preset load through the plug-in's preset manager, as the browser asks for it: the preset file
// read from disk, PresetManager::Load on an initialised edit controller (every parameter applied on
// the message thread, the loading state around it) and the values sent on to the audio
// component's connection. The product's demo preset is its parameter file's own values; two
// versions of it (the defaults and every value moved) are loaded in turn, so that every load
// changes every parameter. "peer_messages" counts the messages the audio component received per
// load.
#include "BenchReference.h"
#include "ControllerTestTools.h"

#include "VST3/PluginPresetManager/PresetManager.h"

#include <benchmark/benchmark.h>

#include <filesystem>
#include <stdexcept>
#include <string>

BENCH_REFERENCE("none measured beside it: times of this machine, to compare builds run on it in turn");

namespace {

using namespace ControllerTests;
using Norvane::JuceNorvaneLib::PresetData;

void LoadDemoPreset(benchmark::State& ioState)
{
    ControllerFolder folder;
    folder.WriteParamFile();
    ControllerHost host;
    if (host.Initialize() != Steinberg::kResultOk)
        throw std::runtime_error("the controller did not initialise");
    PresetManager& manager = *host.Controller()->GetPresetManager();

    // The demo preset (every host parameter at its initial value) and its other version, written
    // once as preset files.
    BaseController& controller = *host.Controller();
    PresetData demo = manager.GetCurrentPreset();
    for (uint32_t id = 0; id < controller.GetDescProxy().GetNbVstParams(0); ++id)
        demo.mFloatMap[controller.GetDescProxy().GetDescriptorFromParamId(id).mName] = controller.GetVstParameterValue(id);
    demo.mId.mName = "Demo";
    demo.mId.mPackName = "Factory";
    PresetData moved = demo;
    moved.mId.mName = "Demo moved";
    for (auto& [name, value] : moved.mFloatMap)
        value = value < 0.5f ? value + 0.25f : value - 0.25f;
    const std::string paths[2] = {(folder.GetRoot() / "Demo.preset").string(),
                                  (folder.GetRoot() / "Demo moved.preset").string()};
    if (!PresetData::WritePresetFile(paths[0], demo) || !PresetData::WritePresetFile(paths[1], moved))
        throw std::runtime_error("the demo preset could not be written");

    const size_t messagesBefore = host.Peer().MessageIds().size();
    int64_t loads = 0;
    for (auto _ : ioState)
    {
        PresetData preset;
        if (!PresetData::ReadPresetFile(paths[loads % 2], preset, false, true))
            throw std::runtime_error("the demo preset could not be read");
        benchmark::DoNotOptimize(manager.Load(preset, 0));
        host.Pump();
        ++loads;
    }
    const size_t messages = host.Peer().MessageIds().size() - messagesBefore;
    ioState.counters["peer_messages"] = loads ? static_cast<double>(messages) / static_cast<double>(loads) : 0.0;
    ioState.counters["parameters"] = static_cast<double>(demo.mFloatMap.size());
}

} // namespace

BENCHMARK(LoadDemoPreset)->Unit(benchmark::kMicrosecond);
