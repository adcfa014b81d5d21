// Instances in one process share the instruments' descriptor tables. One instance plays (its audio
// thread renders notes, its timer drains the engine's outputs on the message thread, both reading
// the tables) while the host makes more instances on its own thread: each binds the tables to its
// engine again, its state loads an instrument not loaded before into its extra slot, which adds a
// table, and its edit controller makes its parameters from them. Under ThreadSanitizer
// (scripts/tsan.sh) this shows any data race on the shared tables; in the normal build it checks
// that the playing instance processes every block meanwhile.
#include "ComponentTestTools.h"
#include "ControllerTestTools.h"
#include "RaceRunTime.h"

#include "NorvaneProcessor/PlugInsManager.h"
#include "Params/InstrumentIds.h"
#include "Params/InstrumentParamDesc.h"
#include "Preset/PresetDataArchive.h"
#include "VST3/BaseProcessor.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace {

using namespace Steinberg;
using namespace Norvane::WrapperLib;
using ComponentTests::Component;
using ComponentTests::ComponentFolder;
using ComponentTests::HostBlock;

// The product's parameter file with a second slot, and without the state handshake, which would
// hold the engines until an edit controller answers.
const std::pair<std::string, std::string> kNoHandshake = {
    "\t\t<param name=\"StateSynchronisation\" processor_paramname=\"DONT_TRANSMIT_TO_ENGINE\" savedinstate=\"0\" "
    "savedinpreset=\"0\" notsetmodified=\"1\" defaultvalnorm=\"0\" />\n",
    ""};
const std::pair<std::string, std::string> kSecondSlot = {
    "<processor instance=\"BrisquelPiano\" libname=\"BrisquelDemoEngine\" libpath=\"Engines\" libpath64=\"Engines\" />",
    "<processor instance=\"BrisquelPiano\" libname=\"BrisquelDemoEngine\" libpath=\"Engines\" libpath64=\"Engines\" "
    "is_main=\"1\" />\n"
    "\t<processor instance=\"Second\" libname=\"BrisquelDemoEngine\" libpath=\"Engines\" libpath64=\"Engines\" />"};

// The state of inComponent with its extra slot holding the instrument of row inInstrument.
std::vector<char> StateWithSecondSlot(Component& inComponent, uint32_t inInstrument)
{
    const std::vector<char> blob = ComponentTests::GetStateBytes(*inComponent.mProcessor);
    Norvane::JuceNorvaneLib::PresetData preset;
    std::istringstream in(std::string(blob.begin(), blob.end()));
    Norvane::JuceNorvaneLib::ReadPresetDataFromStream(preset, in);
    if (preset.mChildIds.empty())
        return {};
    preset.mChildIds[0].mInstrumentIndex = static_cast<int32_t>(inInstrument);
    std::ostringstream out;
    Norvane::JuceNorvaneLib::WritePresetDataToStream(out, preset);
    const std::string bytes = out.str();
    return std::vector<char>(bytes.begin(), bytes.end());
}

TEST(SharedDescriptorRace, InstancesAreMadeAndLoadedWhileAnotherPlays)
{
    ComponentFolder folder;
    folder.Write("BrisquelDemoEngine", {kSecondSlot, kNoHandshake});
    Component playing;
    ASSERT_EQ(playing.Initialize(), kResultOk);
    ASSERT_EQ(playing.SetUp(), kResultOk);
    ASSERT_GT(playing.mProcessor->GetPlugInsManager()->GetNbSlots(), 1u);

    // The instrument the engine library is named after, which the extra slot takes; its file
    // cannot be read, so its load fails once its table was added.
    uint32_t instrument = 0;
    for (uint32_t index = 1; index < InstrumentIds::kNbInstruments; ++index)
        if (InstrumentIds::GetInstrumentName(index) == "Brisquel")
            instrument = index;
    ASSERT_NE(instrument, 0u);
    std::ofstream(folder.GetPath() / "Brisquel.xml") << "<rootnode><vst><param name=";
    InstrumentParamDescArray* tables = InstrumentParamDescArray::GetInstance();
    ASSERT_LE(tables->GetSize(), instrument) << "loaded before: no table would be added";

    std::atomic<bool> done{false};
    int blocks = 0;
    int refused = 0;
    std::thread audio([&] {
        HostBlock block;
        for (; !done.load(std::memory_order_acquire); ++blocks)
        {
            block.Clear();
            if (blocks % 16 == 0)
                block.AddNoteOn(0, static_cast<int16_t>(48 + blocks / 16 % 24));
            else if (blocks % 16 == 8)
                block.AddNoteOff(0, static_cast<int16_t>(48 + blocks / 16 % 24));
            if (playing.Process(block) != kResultOk)
                ++refused;
        }
    });

    // Each made instance binds the tables again; the first one adds the table of the instrument.
    const auto end = std::chrono::steady_clock::now() + RaceTests::RunTime();
    for (int made = 0; made < 3 || std::chrono::steady_clock::now() < end; ++made)
    {
        Component other;
        if (other.Initialize() != kResultOk || other.SetUp() != kResultOk)
        {
            ADD_FAILURE() << "instance " << made << " did not start";
            break;
        }
        const std::vector<char> state = StateWithSecondSlot(other, instrument);
        EXPECT_FALSE(state.empty());
        EXPECT_EQ(ComponentTests::SetStateBytes(*other.mProcessor, state), kResultFalse);
        EXPECT_GT(tables->GetSize(), instrument);
        // Its edit controller reads the tables too as it makes its parameters.
        ControllerTests::ControllerHost controller(false);
        controller.Create();
        EXPECT_EQ(controller.Initialize(), kResultOk);
    }
    done.store(true, std::memory_order_release);
    audio.join();
    EXPECT_GT(blocks, 0);
    EXPECT_EQ(refused, 0);
}

} // namespace
