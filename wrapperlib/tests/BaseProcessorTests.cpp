// The audio component driven as a host drives it: lifecycle and buses, processing, parameter values
// and their handshakes, state and the controller's messages.
#include "ComponentTestTools.h"
#include "EndedProcess.h"
#include "LogCapture.h"
#include "MidiConfig/MidiOutputDevices.h"
#include "Resources.h"
#include "TestFiles.h"

#include "NorvaneProcessor/FeedbackStream.h"
#include "NorvaneProcessor/InProcessHandles.h"
#include "NorvaneProcessor/PlugInsManager.h"
#include "NorvaneProcessor/ProcessDataManager.h"
#include "NorvaneProcessor/WrapperMessage.h"
#include "Params/InstrumentIds.h"
#include "Params/InstrumentParamDesc.h"
#include "Preset/PresetDataArchive.h"

#include "pluginterfaces/vst/ivstaudioprocessor.h"
#include "pluginterfaces/vst/vstspeaker.h"
#include "public.sdk/source/common/memorystream.h"
#include "public.sdk/source/vst/hosting/hostclasses.h"

#include <gtest/gtest.h>

#include <set>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <random>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

using namespace ComponentTests;
using namespace Steinberg;

namespace {

std::string BusName(Vst::IComponent& inComponent, Vst::MediaType inType, Vst::BusDirection inDirection, int32 inIndex,
                    Vst::BusInfo& outInfo)
{
    if (inComponent.getBusInfo(inType, inDirection, inIndex, outInfo) != kResultTrue)
        return "<none>";
    std::string name;
    // The name is a zero-terminated array of 16-bit characters. The cast keeps the low byte of a
    // character, so the comparison holds for plain ASCII names such as "Stereo Out".
    for (int i = 0; outInfo.name[i] != 0; ++i)
        name += static_cast<char>(outInfo.name[i]);
    return name;
}

// Waits (pumping nothing: the module's message thread runs the timers) until inDone holds.
template <typename Condition>
bool WaitFor(Condition inDone, int inTimeoutMs = 2000)
{
    // The steady clock is used so that a change of the system time during the wait can neither
    // shorten nor lengthen it.
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(inTimeoutMs);
    while (std::chrono::steady_clock::now() < end)
    {
        if (inDone())
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    // One more look after the deadline: a condition that came true during the last 5 ms sleep
    // still counts, and a timeout of 0 still tests the condition once.
    return inDone();
}

// Renders inBlocks blocks with one note at inNoteOffset of the first block, and optionally host
// automation points in the first block; returns the left channel.
std::vector<float> Render(int32_t inNoteOffset, const std::vector<std::pair<int32_t, double>>& inVolumePoints = {},
                          int inBlocks = 2, int32_t inBlockSize = 512)
{
    // A fresh component for every call, so two renders differ by their arguments alone and can be
    // compared sample by sample. The caller must have written its ComponentFolder before, because
    // the component looks for its parameter file when it is made.
    Component component;
    component.Initialize();
    component.SetUp(48000.0, inBlockSize);
    HostBlock block(inBlockSize);
    std::vector<float> left;
    for (int i = 0; i < inBlocks; ++i)
    {
        // The same block object serves every pass, so it is cleared first; the note and the
        // automation points belong to block 0 alone.
        block.Clear();
        if (i == 0)
        {
            block.AddNoteOn(inNoteOffset, 60, 1.0f);
            for (const auto& point : inVolumePoints)
                block.AddPoint(component.Id("Volume"), point.first, point.second);
        }
        component.Process(block);
        // The blocks are joined end to end, so an index in the result is a sample position counted
        // from the start of the first block. With blocks of 512, sample 10 of the second block is
        // found at index 522.
        left.insert(left.end(), block.mLeft.begin(), block.mLeft.end());
    }
    return left;
}

// The comparison with 0.0f is exact, so the faintest output counts as sound. An empty or wholly
// silent vector gives -1, which the callers' lower bounds turn into a failure.
int32_t FirstNonZero(const std::vector<float>& inSamples)
{
    for (size_t i = 0; i < inSamples.size(); ++i)
        if (inSamples[i] != 0.0f)
            return static_cast<int32_t>(i);
    return -1;
}

// Compares bit-exact values over the length both vectors share, so it relies on two renders of the
// same notes being identical. A difference in length alone is not seen: -1 means equal up to the
// end of the shorter one.
int32_t FirstDifference(const std::vector<float>& inLeft, const std::vector<float>& inRight)
{
    for (size_t i = 0; i < inLeft.size() && i < inRight.size(); ++i)
        if (inLeft[i] != inRight[i])
            return static_cast<int32_t>(i);
    return -1;
}

} // namespace

// ---------------------------------------------------------------------------------------------
// Lifecycle

TEST(BaseProcessorLifecycle, InitializeGivesTheDemoEngineItsBusesAndSlot)
{
    // The order matters in nearly every test here: the folder is written before the component is
    // made, since the constructor already looks for the parameter file. Declared first, the folder
    // is also destroyed last, after the component that reads from it.
    ComponentFolder folder;
    folder.Write();
    Component component;
    // The paths are known before Initialize, which shows that the constructor finds them. The
    // controllers path is empty because this folder has no controllers file.
    EXPECT_EQ(component.mProcessor->GetParamXMLPath(), folder.GetParamFilePath());
    EXPECT_TRUE(component.mProcessor->GetControllersPath().empty());
    ASSERT_EQ(component.Initialize(), kResultOk);

    Vst::IComponent& host = *component.mProcessor;
    EXPECT_EQ(host.getBusCount(Vst::kAudio, Vst::kOutput), 1);
    EXPECT_EQ(host.getBusCount(Vst::kAudio, Vst::kInput), 0);
    EXPECT_EQ(host.getBusCount(Vst::kEvent, Vst::kInput), 1);
    EXPECT_EQ(host.getBusCount(Vst::kEvent, Vst::kOutput), 0);
    Vst::BusInfo info{};
    EXPECT_EQ(BusName(host, Vst::kAudio, Vst::kOutput, 0, info), "Stereo Out");
    EXPECT_EQ(info.channelCount, 2);
    EXPECT_EQ(info.busType, Vst::kMain);
    EXPECT_TRUE(info.flags & Vst::BusInfo::kDefaultActive);
    EXPECT_EQ(BusName(host, Vst::kEvent, Vst::kInput, 0, info), "Midi In");
    EXPECT_EQ(info.channelCount, 0);

    TUID controller;
    ASSERT_EQ(host.getControllerClassId(controller), kResultOk);
    // A class id is 16 raw bytes without a terminating zero, hence the explicit length; building
    // the string from the pointer alone would read past the array.
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(controller), 16), "qzeXVASIBrq2Ctrl");
    EXPECT_TRUE(component.mProcessor->IsInitialized());
    // An ASSERT and not an EXPECT, because the next lines dereference the manager.
    ASSERT_NE(component.mProcessor->GetPlugInsManager(), nullptr);
    EXPECT_EQ(component.mProcessor->GetPlugInsManager()->GetNbSlots(), 1u);
    EXPECT_EQ(component.mProcessor->GetPlugInsManager()->GetProcessorIdOfSlot(0), 0);
    // No latency of its own: only the engine block of 32 samples that re-blocking holds back.
    EXPECT_EQ(component.mProcessor->getLatencySamples(), 32u);
}

// The name the host gives decides how the side-chain bus is declared. It is an auxiliary stereo
// bus by default, a main bus under the VST2 wrapper and a mono auxiliary bus under the AAX
// wrapper. Input 0, "Stereo In", and the output stay the same in all three cases.
TEST(BaseProcessorLifecycle, ASideChainEngineAddsItsInputAsTheHostNeedsIt)
{
    // This variant also takes the stereo inputs of a multi-instrument slot 0.
    ComponentFolder folder;
    folder.Write("BrisquelDemoEngineSidechain");
    struct Case
    {
        const char* mHost;
        Vst::BusType mType;
        int32 mChannels;
    };
    const Case cases[] = {
        {"Norvane Test Host", Vst::kAux, 2},
        {"VST2 Wrapper", Vst::kMain, 2},
        {"Norvane AAX Wrapper", Vst::kAux, 1},
    };
    for (const Case& test : cases)
    {
        SCOPED_TRACE(test.mHost);
        // The host name goes in at construction and the buses are added by Initialize, so each
        // case needs a component of its own.
        Component component(test.mHost);
        ASSERT_EQ(component.Initialize(), kResultOk);
        Vst::IComponent& host = *component.mProcessor;
        // Asserted before the buses are read: with fewer than two inputs the checks on index 1
        // would only repeat the same failure.
        ASSERT_EQ(host.getBusCount(Vst::kAudio, Vst::kInput), 2);
        Vst::BusInfo info{};
        EXPECT_EQ(BusName(host, Vst::kAudio, Vst::kInput, 0, info), "Stereo In");
        EXPECT_EQ(info.busType, Vst::kMain);
        EXPECT_EQ(info.channelCount, 2);
        EXPECT_EQ(BusName(host, Vst::kAudio, Vst::kInput, 1, info), "Sidechain");
        EXPECT_EQ(info.busType, test.mType);
        EXPECT_EQ(info.channelCount, test.mChannels);
        EXPECT_TRUE(info.flags & Vst::BusInfo::kDefaultActive);
        EXPECT_EQ(BusName(host, Vst::kAudio, Vst::kOutput, 0, info), "Stereo Out");
        EXPECT_EQ(host.getBusCount(Vst::kEvent, Vst::kOutput), 0);
    }
}

// The latency is the engine's own plus, for engines fed in engine blocks (interface version 3
// and later), the one engine block that re-blocking holds back: the demo engine's blocks are 32
// samples up to 50 kHz and 64 up to 100 kHz.
TEST(BaseProcessorLifecycle, ReportsTheEnginesOwnLatencyAndTheEngineBlockOfReblocking)
{
    // Both numbers are in samples: the latency right after Initialize, before any SetUp, and the
    // one after a set-up at 96 kHz.
    struct Case
    {
        const char* mEngine;
        uint32_t mAtInitialize;
        uint32_t mAt96k;
    };
    // The version 2 engine is fed whole host blocks and holds nothing back, so it reports 0 at
    // both rates. The version 3 engine reports its block, 32 and then 64. The third adds 128
    // samples of its own: 160 after Initialize and 192 at 96 kHz.
    const Case cases[] = {
        {"BrisquelDemoEngineV2", 0, 0},
        {"BrisquelDemoEngineV3", 32, 64},
        {"BrisquelDemoEngineLatency", 128 + 32, 128 + 64},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.mEngine);
        ComponentFolder folder;
        folder.Write(c.mEngine);
        Component component;
        EXPECT_EQ(component.mProcessor->getLatencySamples(), 0u); // no engine yet
        ASSERT_EQ(component.Initialize(), kResultOk);
        EXPECT_EQ(component.mProcessor->getLatencySamples(), c.mAtInitialize);
        // The rate change moves the engine block from 32 to 64 samples, so the latency read before
        // a set-up is out of date afterwards and has to be asked for again.
        ASSERT_EQ(component.SetUp(96000.0, 512), kResultOk);
        EXPECT_EQ(component.mProcessor->getLatencySamples(), c.mAt96k);
    }
}

// Without its parameter file the component refuses to initialize, yet it still shows the host one
// stereo output and one event input, accepts a set-up and renders silence. It has no engine
// manager in that state, so code reached from process must cope with a null one.
TEST(BaseProcessorLifecycle, AMissingParameterFileFailsCleanly)
{
    ComponentFolder folder; // nothing written
    // The capture starts before the component is made, because the messages expected below come
    // from the constructor's search for the file and not from Initialize.
    LogCapture log("description error\n");
    Component component;
    EXPECT_TRUE(component.mProcessor->GetParamXMLPath().empty());
    EXPECT_TRUE(HasMessage(log, "assert fail  => fileStatus"));
    EXPECT_TRUE(HasMessage(log, "[XML] File not found, unlock and exit."));

    EXPECT_EQ(component.Initialize(), kResultFalse);
    Vst::IComponent& host = *component.mProcessor;
    EXPECT_EQ(host.getBusCount(Vst::kAudio, Vst::kOutput), 1);
    EXPECT_EQ(host.getBusCount(Vst::kEvent, Vst::kInput), 1);
    EXPECT_FALSE(component.mProcessor->IsInitialized());
    EXPECT_EQ(component.mProcessor->GetPlugInsManager(), nullptr);

    // The host may still set up and process: every block is silence.
    EXPECT_EQ(component.SetUp(), kResultOk);
    HostBlock block;
    // The buffers are filled with 0.5 first, so silence afterwards proves that process wrote zeros
    // and did not merely leave untouched buffers behind.
    block.Fill(0.5f);
    block.AddNoteOn(0, 60);
    EXPECT_EQ(component.Process(block), kResultOk);
    EXPECT_TRUE(block.IsSilent());
    EXPECT_EQ(component.mProcessor->terminate(), kResultOk);
}

// A refused second initialize must change nothing, while terminate must take everything down. The
// output bus count shows both: it stays 1 after the refusal, drops to 0 after terminate and is 1
// again after the new start, not 2.
TEST(BaseProcessorLifecycle, ASecondInitializeIsRefusedAndTerminateLetsItStartAgain)
{
    ComponentFolder folder;
    folder.Write();
    Component component;
    ASSERT_EQ(component.Initialize(), kResultOk);
    // The addresses are kept to compare identity. If the refused call had rebuilt the engine
    // manager or the queue manager, the pointers would differ even though their contents looked
    // the same.
    PlugInsManager* engines = component.mProcessor->GetPlugInsManager();
    ProcessDataManager* queues = component.mProcessor->GetProcessDataManager();
    LogCapture log("init error\n");
    EXPECT_EQ(component.mProcessor->initialize(&component.mHost), kResultFalse);
    EXPECT_TRUE(HasMessage(log, "AudioEffect::initialize(context) failed: "));
    // Refused as the controller refuses it: no bus is added again, the engines stay.
    EXPECT_EQ(component.mProcessor->getBusCount(Vst::kAudio, Vst::kOutput), 1);
    EXPECT_EQ(component.mProcessor->getBusCount(Vst::kEvent, Vst::kInput), 1);
    EXPECT_EQ(component.mProcessor->GetPlugInsManager(), engines);
    EXPECT_EQ(component.mProcessor->GetProcessDataManager(), queues);
    EXPECT_TRUE(component.mProcessor->IsInitialized());

    // After terminate both managers are gone, so the two pointers taken above must no longer be
    // dereferenced.
    EXPECT_EQ(component.mProcessor->terminate(), kResultOk);
    EXPECT_FALSE(component.mProcessor->IsInitialized());
    EXPECT_EQ(component.mProcessor->GetPlugInsManager(), nullptr);
    EXPECT_EQ(component.mProcessor->GetProcessDataManager(), nullptr);
    EXPECT_EQ(component.mProcessor->getBusCount(Vst::kAudio, Vst::kOutput), 0);

    ASSERT_EQ(component.mProcessor->initialize(&component.mHost), kResultOk);
    EXPECT_EQ(component.mProcessor->getBusCount(Vst::kAudio, Vst::kOutput), 1);
    // The restarted component has to be set up again before it plays. The note is struck in the
    // first block and the second one is checked, where it is still sounding.
    component.SetUp();
    HostBlock block;
    block.AddNoteOn(0, 64);
    component.Process(block);
    block.Clear();
    component.Process(block);
    EXPECT_FALSE(block.IsSilent());
}

// The descriptors are loaded for the first instance and reused by the second, so anything that
// writes to a descriptor would reach both instances. Parameter values and engines, in contrast,
// belong to one instance.
TEST(BaseProcessorLifecycle, TwoInstancesShareTheDescriptorTablesAndPlayAlone)
{
    ComponentFolder folder;
    folder.Write();
    // Captured from before the first instance, so that the second one's notice that the file is
    // already initialized is caught whenever it is logged.
    LogCapture log("description notice\n");
    Component first;
    ASSERT_EQ(first.Initialize(), kResultOk);
    const size_t nbVst = first.mProcessor->GetDescProxy().GetNbVstParams(0);
    Component second;
    ASSERT_EQ(second.Initialize(), kResultOk);
    EXPECT_TRUE(HasMessage(log, "File already initialized " + folder.GetParamFilePath()));
    // The addresses are compared and not the contents: two separate tables with equal contents
    // would fail here.
    EXPECT_EQ(&first.mProcessor->GetDescProxy().GetInstrumentParamDesc(0),
              &second.mProcessor->GetDescProxy().GetInstrumentParamDesc(0));
    EXPECT_EQ(second.mProcessor->GetDescProxy().GetNbVstParams(0), nbVst);

    // Each keeps its own values and engine.
    first.mProcessor->SetVstValue(first.Id("Volume"), 0.25f, 2);
    EXPECT_EQ(first.mProcessor->GetVstParameterValue(first.Id("Volume")), 0.25f);
    // This relies on the default of Volume in the parameter file not being 0.25. With that default
    // the check would fail although nothing is shared.
    EXPECT_NE(second.mProcessor->GetVstParameterValue(second.Id("Volume")), 0.25f);
    first.SetUp();
    second.SetUp();
    HostBlock playing;
    playing.AddNoteOn(0, 60);
    first.Process(playing);
    playing.Clear();
    first.Process(playing);
    HostBlock quiet;
    second.Process(quiet);
    second.Process(quiet);
    EXPECT_FALSE(playing.IsSilent());
    EXPECT_TRUE(quiet.IsSilent());
}

// The MIDI devices are reached (and, on a machine without a sequencer, error lines printed on the
// host's output) only when the controllers file makes a hardware controller the default one.
TEST(BaseProcessorLifecycle, AnInstanceWithoutAHardwareControllerLeavesTheMidiDevicesAlone)
{
    const std::string controllers =
        testsupport::ReadFile(std::filesystem::path(BRISQUEL_PRODUCT_RESOURCES_DIR) / "controllers/controllers.prefmidi.xml");
    // These two checks guard the edit below. If the default entry were missing, find would give
    // npos and replace would throw; if "Keydesk 49" were missing, the second pass would name a
    // controller that the file does not describe.
    ASSERT_NE(controllers.find("<defaultcontroller name=\"None\"/>"), std::string::npos);
    ASSERT_NE(controllers.find("<controller name=\"Keydesk 49\""), std::string::npos);
    ComponentFolder folder;
    folder.Write();
    std::filesystem::create_directories(folder.GetPath() / "controllers");
    for (const bool hardware : {false, true})
    {
        SCOPED_TRACE(hardware);
        std::string text = controllers;
        if (hardware)
        {
            const std::string none = "<defaultcontroller name=\"None\"/>";
            text.replace(text.find(none), none.size(), "<defaultcontroller name=\"Keydesk 49\"/>");
        }
        // The stream is a temporary, so the file is flushed and closed at the end of this
        // statement, before the component below reads it. Truncation removes the text that the
        // previous pass wrote.
        std::ofstream(folder.GetPath() / "controllers/controllers.prefmidi.xml", std::ios::binary | std::ios::trunc)
            << text;
        // The count keeps running for as long as the process lives, so its value says nothing by
        // itself. It must stay the same across the start without hardware and grow across the one
        // with hardware.
        const uint64_t before = Norvane::JuceNorvaneLib::GetJuceMidiDeviceQueries();
        Component component;
        ASSERT_EQ(component.Initialize(), kResultOk);
        EXPECT_EQ(Norvane::JuceNorvaneLib::GetJuceMidiDeviceQueries() > before, hardware);
    }
}

// The controllers file, read once for the names, the controller configs and the outputs, gives the
// component its controller configs; a file that is no XML fails the start.
TEST(BaseProcessorLifecycle, TheControllersFileGivesItsConfigsAndABrokenOneFailsTheStart)
{
    ComponentFolder folder;
    folder.Write();
    std::filesystem::create_directories(folder.GetPath() / "controllers");
    const std::filesystem::path path = folder.GetPath() / "controllers/controllers.prefmidi.xml";
    std::filesystem::copy_file(std::filesystem::path(BRISQUEL_PRODUCT_RESOURCES_DIR) / "controllers/controllers.prefmidi.xml",
                               path);
    {
        // The inner block destroys this component before the file is overwritten, so the second
        // one starts from the broken text with no earlier instance alive.
        Component component;
        ASSERT_EQ(component.Initialize(), kResultOk);
        EXPECT_TRUE(component.mProcessor->ControllerConfigExists("Keydesk 49"));
        EXPECT_TRUE(component.mProcessor->ControllerConfigExists("None"));
        EXPECT_EQ(component.mProcessor->GetCurrentControllerConfigName(), "None");
    }
    // The controller element is not closed before the end of the root element, so the text is not
    // well-formed XML. That stops the start, whereas a missing controllers file does not, as the
    // other tests show.
    testsupport::WriteFile(path, "<rootnode><controller name=\"Pad\"></rootnode>");
    Component component;
    EXPECT_EQ(component.Initialize(), kResultFalse);
}

// The component takes the instrument's own controllers file, else the common one, else none.
TEST(BaseProcessorLifecycle, TheControllersFileIsTheInstrumentsOwnElseTheCommonOne)
{
    // The four combinations of the two files. With both present the instrument's own file wins, so
    // the first and second rows expect the same name; the empty name stands for no file at all.
    const struct
    {
        bool mOwn;
        bool mCommon;
        const char* mExpected;
    } cases[] = {{true, true, "controllers.prefmidi.xml"},
                 {true, false, "controllers.prefmidi.xml"},
                 {false, true, "controllers-common.prefmidi.xml"},
                 {false, false, ""}};
    for (const auto& test : cases)
    {
        SCOPED_TRACE(test.mExpected);
        ComponentFolder folder;
        folder.Write();
        // The controllers folder lies beside the parameter file, wherever that one is, so its path
        // is derived from the parameter file's and not spelled out again.
        const std::filesystem::path controllers = std::filesystem::path(folder.GetParamFilePath()).parent_path() / "controllers";
        std::filesystem::create_directories(controllers);
        if (test.mOwn)
            testsupport::WriteFile(controllers / "controllers.prefmidi.xml", "<rootnode/>");
        if (test.mCommon)
            testsupport::WriteFile(controllers / "controllers-common.prefmidi.xml", "<rootnode/>");
        Component component;
        // The path is already known after construction, so this test needs no Initialize and the
        // bare root elements written above are enough.
        const std::string found = component.mProcessor->GetControllersPath();
        // The empty case is kept apart because appending an empty name to the folder would give
        // the folder's own path with a trailing separator, not an empty string.
        if (*test.mExpected == '\0')
            EXPECT_EQ(found, "");
        else
            EXPECT_EQ(std::filesystem::path(found).lexically_normal(), (controllers / test.mExpected).lexically_normal());
    }
}

// Counts references through the COM-style interface. The factory hands over one and queryInterface
// adds one, so releasing the component interface leaves 1, and releasing the object leaves 0 and
// destroys it. Neither pointer may be used after that.
TEST(BaseProcessorLifecycle, CreateInstanceGivesTheAudioProcessorInterface)
{
    ComponentFolder folder;
    folder.Write();
    FUnknown* object = BaseProcessor::createInstance(nullptr);
    ASSERT_NE(object, nullptr);
    Vst::IComponent* component = nullptr;
    ASSERT_EQ(object->queryInterface(Vst::IComponent::iid, reinterpret_cast<void**>(&component)), kResultOk);
    EXPECT_EQ(component->release(), 1u);
    EXPECT_EQ(object->release(), 0u);
}

// ---------------------------------------------------------------------------------------------
// Processing

TEST(BaseProcessorProcessing, ZeroSamplesRenderNothing)
{
    ComponentFolder folder;
    folder.Write();
    Component component;
    component.Initialize();
    component.SetUp();
    HostBlock block;
    // The sample count is set to zero while the buffers keep their size, so a write into them
    // would still show in the checks below.
    block.mData.numSamples = 0;
    block.Fill(0.5f);
    block.AddNoteOn(0, 60);
    // The flag is raised even by a call without samples. The preset-loading handshake depends on
    // whether process has been called, so an empty call counts for it too.
    EXPECT_FALSE(component.mProcessor->IsProcessCalled());
    EXPECT_EQ(component.Process(block), kResultOk);
    EXPECT_TRUE(component.mProcessor->IsProcessCalled());
    // The first left and the last right sample keep the 0.5 of the fill: with zero samples the
    // component must not even clear the buffers, in contrast to the silent blocks of the other
    // tests.
    EXPECT_EQ(block.mLeft[0], 0.5f);
    EXPECT_EQ(block.mRight[511], 0.5f);
}

// Two renders that differ in the note's offset alone. The start may come later than the offset by
// the engine block of 32 samples plus 2 samples of tolerance, so a note at 100 has to be heard
// between 100 and 134.
TEST(BaseProcessorProcessing, ANoteSoundsFromItsSampleOffset)
{
    ComponentFolder folder;
    folder.Write();
    const std::vector<float> early = Render(100);
    const std::vector<float> late = Render(300);
    const int32_t earlyStart = FirstNonZero(early);
    const int32_t lateStart = FirstNonZero(late);
    ASSERT_GE(earlyStart, 100);
    // The engine hears the note at its offset, one engine block (32 samples at 48 kHz) later.
    EXPECT_LE(earlyStart, 100 + 32 + 2);
    // Whatever the delay is, it is the same for both notes, so the distance between the starts
    // must be exactly 300 - 100 = 200 samples. A note rounded to an engine block would miss this.
    EXPECT_EQ(lateStart - earlyStart, 200);
}

TEST(BaseProcessorProcessing, AutomationPointsReachTheEngineAtTheirOffsets)
{
    // An engine of interface version 2 reads the packets of the whole host block with their
    // offsets; from version 3 the host gives them per engine block (32 samples at 48 kHz, one block
    // of latency), before the block that holds their offset.
    struct Case
    {
        // An engine block of 0 marks the engine that gets whole host blocks, where a point takes
        // effect at its own offset.
        const char* mEngine;
        int32_t mEngineBlock;
    };
    for (const Case& test : {Case{"BrisquelDemoEngineV2", 0}, Case{"BrisquelDemoEngine", 32}})
    {
        SCOPED_TRACE(test.mEngine);
        ComponentFolder folder;
        folder.Write(test.mEngine);
        // One plain render serves as the reference for all three offsets of this engine. Because
        // the renders are bit-identical up to the automation, the first difference is the sample
        // at which the volume change arrives.
        const std::vector<float> plain = Render(0);
        for (int32_t offset : {100, 300, 511})
        {
            SCOPED_TRACE(offset);
            const std::vector<float> automated = Render(0, {{offset, 0.0}});
            // The offset is rounded down to its engine block and then moved on by the one block of
            // latency. With blocks of 32, 100 gives 96 + 32 = 128, 300 gives 288 + 32 = 320 and
            // 511 gives 480 + 32 = 512. The last falls into the second host block, which is why
            // Render makes two by default.
            const int32_t expected =
                test.mEngineBlock == 0 ? offset : offset / test.mEngineBlock * test.mEngineBlock + test.mEngineBlock;
            EXPECT_EQ(FirstDifference(plain, automated), expected);
        }
    }
}

// The component must give silence before initialize, while any of three loading flags is up, and
// after terminate. Each flag is also released again and a new note must then sound, so a flag that
// stayed stuck would be noticed.
TEST(BaseProcessorProcessing, SilenceWhileLoadingOrNotInitialised)
{
    ComponentFolder folder;
    folder.Write();
    Component component;
    HostBlock block;
    // Before initialize.
    block.Fill(0.5f);
    component.Process(block);
    EXPECT_TRUE(block.IsSilent());

    component.Initialize();
    component.SetUp();
    const uint32_t presetLoading = component.Id("PresetLoading");
    const uint32_t engineLoading = component.Id("EngineLoading");
    const uint32_t stateSync = component.Id("StateSynchronisation");

    // Raises a flag, plays a note over two blocks and notes whether the second one was audible,
    // then releases the flag and requires a new note to sound. It returns true if the component
    // played while the flag was up, so the callers expect false.
    auto playsWhile = [&](const std::function<void()>& inSet, const std::function<void()>& inReset) {
        inSet();
        HostBlock held;
        held.AddNoteOn(0, 60);
        component.Process(held);
        held.Clear();
        component.Process(held);
        const bool silent = held.IsSilent();
        inReset();
        HostBlock after;
        after.AddNoteOn(0, 67);
        component.Process(after);
        after.Clear();
        component.Process(after);
        EXPECT_FALSE(after.IsSilent());
        return !silent;
    };
    const uint32_t vstPresetLoading = component.Id("VST_PresetLoading");
    // Releasing this flag takes two messages. Once process has been called, an end of
    // PresetLoading is held back until VST_PresetLoading is cleared as well, so the first message
    // alone would leave the component silent.
    EXPECT_FALSE(playsWhile([&] { component.SendFloat(presetLoading, 1.0f); },
                            [&] {
                                component.SendFloat(presetLoading, 0.0f);
                                component.SendFloat(vstPresetLoading, 0.0f);
                            }));
    // Engines waiting to load also count as a preset load, so the release clears EngineLoading and
    // then PresetLoading.
    EXPECT_FALSE(playsWhile([&] { component.SendFloat(engineLoading, 1.0f); },
                            [&] {
                                component.SendFloat(engineLoading, 0.0f);
                                component.SendFloat(presetLoading, 0.0f);
                            }));
    // The values of StateSynchronisation are loading states in tenths: 0.1 announces the
    // controller's load and 0.2 ends it. The end is accepted when the processor's own state is
    // marked as in place, which is loading state 4.
    EXPECT_FALSE(playsWhile([&] { component.SendFloat(stateSync, 0.1f); },
                            [&] {
                                component.mProcessor->SetLoadingState(4);
                                component.SendFloat(stateSync, 0.2f);
                            }));

    component.mProcessor->terminate();
    // Filled again, since the buffers may still hold zeros from the first check; the silence must
    // be written by this call.
    block.Fill(0.5f);
    component.Process(block);
    EXPECT_TRUE(block.IsSilent());
}

// Covers host blocks that equal an engine block of 32, one that is no multiple of it (100) and one
// far larger (4096), at four rates. Each pair gets its own component, so nothing carries over from
// one set-up to the next.
TEST(BaseProcessorProcessing, SetsUpAtEveryRateAndBlockSize)
{
    ComponentFolder folder;
    folder.Write();
    for (double rate : {44100.0, 48000.0, 96000.0, 192000.0})
    {
        for (int32_t size : {32, 100, 512, 4096})
        {
            SCOPED_TRACE(std::to_string(rate) + " Hz, " + std::to_string(size));
            Component component;
            component.Initialize();
            ASSERT_EQ(component.SetUp(rate, size), kResultOk);
            EXPECT_EQ(component.mProcessor->GetProcessSetup().sampleRate, rate);
            EXPECT_EQ(component.mProcessor->GetProcessSetup().maxSamplesPerBlock, size);
            HostBlock block(size);
            // Gathered over all blocks and not required of the first one: with 32 samples per
            // block the engine block held back can fill the whole first block with silence. The
            // finite flag works the other way round and stays false after one bad sample.
            bool sounded = false;
            bool finite = true;
            // Renders at least 8192 samples whatever the block size: 258 blocks of 32, 83 of 100,
            // 18 of 512 or 4 of 4096. The added 2 makes up for the remainder that the integer
            // division drops.
            for (int i = 0; i < 8192 / size + 2; ++i)
            {
                block.Clear();
                if (i == 0)
                    block.AddNoteOn(0, 60);
                ASSERT_EQ(component.Process(block), kResultOk);
                sounded = sounded || !block.IsSilent();
                for (float sample : block.mLeft)
                    finite = finite && std::isfinite(sample);
            }
            EXPECT_TRUE(sounded);
            EXPECT_TRUE(finite);
        }
    }
}

// A refusal here is an answer to the host, not a broken state: the component keeps 32-bit samples
// and its stereo output throughout.
TEST(BaseProcessorProcessing, RefusesSampleSizesAndBusArrangementsItCannotProcess)
{
    ComponentFolder folder;
    folder.Write();
    Component component;
    component.Initialize();
    LogCapture log("init error\n");
    // The fields are the process mode, the sample size, the largest block and the rate. The sample
    // size is the one thing the component cannot do, so the refusal can have no other cause.
    Vst::ProcessSetup setup{Vst::kRealtime, Vst::kSample64, 256, 96000.0};
    EXPECT_EQ(component.mProcessor->setupProcessing(setup), kResultFalse);
    EXPECT_TRUE(HasMessage(log, "AudioEffect::setupProcessing failed "));
    // The rate and block size are still taken.
    EXPECT_EQ(component.mProcessor->GetProcessSetup().sampleRate, 96000.0);
    // Although the call failed, the new rate and block size are stored while the sample size stays
    // at 32 bits. A caller must not take the failure to mean that nothing has changed.
    EXPECT_EQ(component.mProcessor->GetProcessSetup().symbolicSampleSize, Vst::kSample32);
    EXPECT_EQ(component.mProcessor->canProcessSampleSize(Vst::kSample64), kResultFalse);

    struct Case
    {
        std::vector<Vst::SpeakerArrangement> mInputs;
        std::vector<Vst::SpeakerArrangement> mOutputs;
        tresult mResult;
    };
    // The first output and, where one is given, the first input must be stereo. A second output
    // may be something else, as stereo plus mono is accepted, and empty lists pass because there
    // is nothing to object to. A stereo input passes even though this engine has no audio input
    // bus.
    const Case cases[] = {
        {{}, {Vst::SpeakerArr::kStereo}, kResultOk},
        {{Vst::SpeakerArr::kStereo}, {Vst::SpeakerArr::kStereo}, kResultOk},
        {{}, {Vst::SpeakerArr::kMono}, kResultFalse},
        {{}, {Vst::SpeakerArr::k51}, kResultFalse},
        {{Vst::SpeakerArr::kEmpty}, {Vst::SpeakerArr::kStereo}, kResultFalse},
        {{Vst::SpeakerArr::kMono}, {Vst::SpeakerArr::kStereo}, kResultFalse},
        {{}, {Vst::SpeakerArr::kStereo, Vst::SpeakerArr::kMono}, kResultOk},
        {{}, {}, kResultOk},
    };
    for (const Case& test : cases)
    {
        // Copied because setBusArrangements takes pointers to non-const arrays and the cases are
        // const. For an empty list data() may be null, and the count of 0 passed with it keeps it
        // from being read.
        auto inputs = test.mInputs;
        auto outputs = test.mOutputs;
        EXPECT_EQ(component.mProcessor->setBusArrangements(inputs.data(), static_cast<int32>(inputs.size()),
                                                           outputs.data(), static_cast<int32>(outputs.size())),
                  test.mResult);
    }
    // Starts at 0, which is not stereo, so the comparison proves that the call filled it in and
    // that no refused case altered the output bus.
    Vst::SpeakerArrangement arrangement = 0;
    component.mProcessor->getBusArrangement(Vst::kOutput, 0, arrangement);
    EXPECT_EQ(arrangement, Vst::SpeakerArr::kStereo);
}

// The report goes out at every set-up and not just when the answer changes: two set-ups give two
// values of 1.0, and the list must hold exactly these two.
TEST(BaseProcessorProcessing, ReportsTheSupportedSampleRateToTheController)
{
    ComponentFolder folder;
    folder.WriteWithExtraParams(kExtraInternalParams);
    Component component;
    ASSERT_EQ(component.Initialize(), kResultOk);
    // The parameter comes from the extra ones written into the folder, so a wrong folder shows up
    // here as an unknown id and not as an empty list of reports.
    const uint32_t id = component.Id("Supports Samplerate");
    ASSERT_NE(id, kNoParamId);
    component.SetUp(96000.0);
    component.SetUp(192000.0);
    EXPECT_EQ(component.mPeer.ValuesOf(id), (std::vector<float>{1.0f, 1.0f}));
}

// ---------------------------------------------------------------------------------------------
// Parameter values

namespace {

// A folder written before the component that reads it is made.
struct ExtraParamsFolder : ComponentFolder
{
    // Written in the constructor so that, as a member declared ahead of a component, the folder is
    // complete before that component's constructor runs. Writing it in a fixture's SetUp would
    // come too late, since the members are built before it.
    ExtraParamsFolder() { WriteWithExtraParams(kExtraInternalParams); }
};

// Drives the loading handshake by direct calls on the processor, without messages in between, so
// the flags can be read as soon as a call returns. Each test gets a new fixture and so starts with
// process not yet called, a fact that the handshake depends on.
struct HandshakeFixture : testing::Test
{
    void SetUp() override
    {
        // The capture serves the failure text alone: if the component does not start, its own log
        // lines are printed with the failed assertion. An ASSERT that fails in SetUp also keeps
        // the test body from running.
        LogCapture log("description notice\ninit error\nparameters error\ninternal error\nprocess error\n");
        const tresult result = mComponent.Initialize();
        std::string lines;
        for (const std::string& line : log.mMessages)
            lines += line + "\n";
        ASSERT_EQ(result, kResultOk) << lines;
        mPresetLoading = mComponent.Id("PresetLoading");
        mEngineLoading = mComponent.Id("EngineLoading");
        mVstPresetLoading = mComponent.Id("VST_PresetLoading");
        ASSERT_NE(mVstPresetLoading, kNoParamId);
    }

    // Passes the float as four raw bytes, the form in which internal parameters of any size are
    // stored; the size given must fit the parameter's description.
    void Internal(uint32_t inId, float inValue) { mComponent.mProcessor->SetInternalValue(inId, 4, &inValue, 2); }
    void Host(uint32_t inId, float inValue) { mComponent.mProcessor->SetVstValue(inId, inValue, 0); }
    // An empty block is enough. What counts is that process has been called, since from then on a
    // preset load also raises the flag that the host has to confirm.
    void ProcessOnce()
    {
        HostBlock block;
        mComponent.Process(block);
    }

    // The declaration order is part of the set-up: the folder is built before the component that
    // reads it and destroyed after it. Swapping the two would leave the component without its
    // parameter file.
    ExtraParamsFolder mFolder;
    Component mComponent;
    uint32_t mPresetLoading = kNoParamId;
    uint32_t mEngineLoading = kNoParamId;
    uint32_t mVstPresetLoading = kNoParamId;
};

} // namespace

// Follows two flags: the component's own and the one the host has to clear. Before the first
// process call a load begins and ends by itself. Afterwards its beginning raises both flags, and
// its end waits until the host has cleared VST_PresetLoading.
TEST_F(HandshakeFixture, PresetLoadingFlagsFollowTheHandshake)
{
    BaseProcessor& processor = *mComponent.mProcessor;
    struct Step
    {
        const char* mName;
        std::function<void()> mAction;
        bool mPresetLoading;
        bool mVstPresetLoading;
    };
    // The steps run in this order on one processor and each starts from the flags the previous one
    // left, so a step cannot be moved or removed on its own. The first load passes with the host
    // flag down, while the same load after "first process" raises it.
    const std::vector<Step> steps = {
        {"PresetLoading on before the first process", [&] { Internal(mPresetLoading, 1.0f); }, true, false},
        {"PresetLoading off with the host flag clear", [&] { Internal(mPresetLoading, 0.0f); }, false, false},
        {"first process", [&] { ProcessOnce(); }, false, false},
        {"PresetLoading on after process", [&] { Internal(mPresetLoading, 1.0f); }, true, true},
        {"PresetLoading off while the host still loads", [&] { Internal(mPresetLoading, 0.0f); }, true, true},
        {"VST_PresetLoading off ends the load", [&] { Host(mVstPresetLoading, 0.0f); }, false, false},
        {"VST_PresetLoading on from the host", [&] { Host(mVstPresetLoading, 1.0f); }, false, true},
        {"VST_PresetLoading off", [&] { Host(mVstPresetLoading, 0.0f); }, false, false},
        {"engines to load", [&] { Internal(mEngineLoading, 2.0f); }, true, false},
        {"engines loaded", [&] {
             // EngineLoading carries the number of engines still to load, so 2 counts as a preset
             // load although PresetLoading was never sent. Setting it to 0 and then ending
             // PresetLoading leaves both flags clear.
             Internal(mEngineLoading, 0.0f);
             Internal(mPresetLoading, 0.0f);
         }, false, false},
        {"a preset applied with the end of the load", [&] {
             // The load raises both flags again, as process has been called. Applying the preset
             // with true clears the component's own flag at once and leaves the host's flag up for
             // the host to clear.
             Internal(mPresetLoading, 1.0f);
             Norvane::JuceNorvaneLib::PresetData preset;
             processor.setStateFromPresetData(preset, true);
         }, false, true},
    };
    for (const Step& step : steps)
    {
        SCOPED_TRACE(step.mName);
        step.mAction();
        EXPECT_EQ(processor.IsPresetLoading(), step.mPresetLoading);
        EXPECT_EQ(processor.IsVstPresetLoading(), step.mVstPresetLoading);
    }
    EXPECT_EQ(processor.GetEnginesToLoad(), 0);
}

// Complements the flag test by looking at the stored value: while the end of the load is held
// back, PresetLoading must still read 1.0, so that value and flag agree. Clearing the host's
// parameter then brings both down, without another message for PresetLoading.
TEST_F(HandshakeFixture, ADroppedPresetLoadingEndIsNotStored)
{
    ProcessOnce();
    Internal(mPresetLoading, 1.0f);
    Internal(mPresetLoading, 0.0f);
    EXPECT_EQ(mComponent.mProcessor->GetParamValue(mPresetLoading), 1.0f);
    Host(mVstPresetLoading, 0.0f);
    EXPECT_EQ(mComponent.mProcessor->GetParamValue(mPresetLoading), 0.0f);
}

TEST_F(HandshakeFixture, ReservedParametersDriveTheMidiModesControllerAndPreview)
{
    BaseProcessor& processor = *mComponent.mProcessor;
    // Without a hardware-controller description the choice holds "None" alone.
    Internal(mComponent.Id("MIDI Controller"), 1.0f);
    EXPECT_EQ(processor.GetControllerName(), "None");

    // The normalised value picks an entry: 1.0 gives take-over mode 2, while 0.0 gives 0 and the
    // default is 1, as the test of the take-over mode's default shows.
    Internal(mComponent.Id("MIDITakeOverMode"), 1.0f);
    EXPECT_EQ(processor.GetTakeOverMode(), 2);
    Internal(mComponent.Id("MIDIAccelerationMode"), 0.5f);
    EXPECT_EQ(processor.GetAccelerationMode(), 2);
    // A value that picks an entry past the known modes is ignored and the previous mode stays, so
    // the second check reads 2 again.
    Internal(mComponent.Id("MIDIAccelerationMode"), 1.0f); // item 3 is beyond the modes
    EXPECT_EQ(processor.GetAccelerationMode(), 2);

    Internal(mComponent.Id("Preview Mode"), 1.0f);
    EXPECT_TRUE(processor.IsPreviewMode());
    Internal(mComponent.Id("Preview Mode"), 0.0f);
    EXPECT_FALSE(processor.IsPreviewMode());
}

// A preset load that the controller ended while the host never hands back "VST_PresetLoading" 0
// (a host that drops that edit): the outputs are silenced no longer than a second of rendered
// audio, and the chord struck at the first sample of the first block is heard then.
TEST_F(HandshakeFixture, APresetLoadEndThatTheHostNeverConfirmsSilencesAtMostASecondOfAudio)
{
    BaseProcessor& processor = *mComponent.mProcessor;
    mComponent.SetUp();
    // Process is called before the load begins; without it the end of the load would take effect
    // at once and there would be nothing to wait for.
    ProcessOnce();
    Internal(mPresetLoading, 1.0f);
    Internal(mPresetLoading, 0.0f);
    ASSERT_TRUE(processor.IsPresetLoading());

    constexpr int32_t kBlock = 512;
    HostBlock block(kBlock);
    int32_t firstSoundBlock = -1;
    // The limit of 300 blocks is far beyond the expected 93 and ends the loop if the sound never
    // comes back; firstSoundBlock is then still -1 and the check fails.
    for (int32_t index = 0; index < 300 && firstSoundBlock < 0; ++index)
    {
        block.Clear();
        // The chord goes into block 0 only, deep inside the silent stretch. Sound in a later block
        // therefore proves that the notes were kept and not dropped with the silenced output.
        if (index == 0)
            for (int16_t pitch : {48, 55, 60, 64})
                block.AddNoteOn(0, pitch);
        mComponent.Process(block);
        if (!block.IsSilent())
            firstSoundBlock = index;
    }
    // The division gives 93. Blocks 0 to 92 hold 93 * 512 = 47616 samples, less than a second, and
    // stay silent; the next block passes 48000 and is the first one rendered.
    EXPECT_EQ(firstSoundBlock, 48000 / kBlock);
    EXPECT_FALSE(processor.IsPresetLoading());
    EXPECT_FALSE(processor.IsVstPresetLoading());
}

// The component starts with the take-over mode its parameter holds ("Pick-up"), as the controller
// does, and follows the controller's messages.
TEST_F(HandshakeFixture, TheTakeOverModeStartsAtItsParametersDefault)
{
    BaseProcessor& processor = *mComponent.mProcessor;
    EXPECT_EQ(processor.GetTakeOverMode(), 1);
    // The same parameter is now changed through a message, the way the controller does it, to show
    // that the mode follows and is not fixed by its default.
    EXPECT_EQ(mComponent.SendFloat(mComponent.Id("MIDITakeOverMode"), 0.0f), kResultOk);
    EXPECT_EQ(processor.GetTakeOverMode(), 0);
}

// The end of the controller's load counts only in the right order. Sent with loading state 0, the
// value 0.2 is stored but the loading state does not move. After an announcement of 0.1 and with
// the processor's state in place (4), the same value leads to 5 and ends the wait.
TEST_F(HandshakeFixture, StateSynchronisationNeedsTheProcessorStateFirst)
{
    BaseProcessor& processor = *mComponent.mProcessor;
    const uint32_t sync = mComponent.Id("StateSynchronisation");
    Internal(sync, 0.2f);
    EXPECT_FALSE(processor.IsStateLoading());
    EXPECT_EQ(processor.GetLoadingState(), 0);
    EXPECT_EQ(processor.GetParamValue(sync), 0.2f);
    Internal(sync, 0.1f);
    EXPECT_TRUE(processor.IsStateLoading());
    processor.SetLoadingState(4);
    Internal(sync, 0.2f);
    EXPECT_FALSE(processor.IsStateLoading());
    EXPECT_EQ(processor.GetLoadingState(), 5);
}

// Host values and internal values are kept apart, and each access is checked against the
// parameter's description: an unknown id, a value that is too long and a parameter of the wrong
// kind are refused with a log line.
TEST_F(HandshakeFixture, ValuesAreKeptPerParameterAndCheckedAgainstTheirDescriptors)
{
    BaseProcessor& processor = *mComponent.mProcessor;
    const uint32_t volume = mComponent.Id("Volume");
    const uint32_t name = mComponent.Id("MidiControllerName");
    LogCapture log("parameters error\n");

    // The last id of slot 0's range belongs to no parameter in this file. The getter answers -1,
    // which lies outside the normalised range of 0 to 1 and cannot be mistaken for a value.
    EXPECT_EQ(processor.GetVstParameterValue(kNbParamIdsPerSlot - 1), -1.0f);
    EXPECT_TRUE(HasMessage(log, "GetVstParameterValue: bad param id: "));
    EXPECT_FALSE(processor.SetVstValue(kNbParamIdsPerSlot - 1, 0.5f, 2));
    EXPECT_TRUE(processor.SetVstValue(volume, 0.5f, 2));
    EXPECT_EQ(processor.GetVstParameterValue(volume), 0.5f);

    // The parameter holds 32 bytes, so 40 are refused as a whole and not cut to fit.
    const std::string text(40, 'x');
    EXPECT_FALSE(processor.SetInternalValue(name, static_cast<uint32_t>(text.size()), text.data(), 2));
    EXPECT_TRUE(HasMessage(log, " desc size shorter than param size received "));
    // Four bytes is the size of a host value, so the size is no ground for a refusal here; the
    // call fails because Volume is not an internal parameter.
    EXPECT_FALSE(processor.SetInternalValue(volume, 4, "abcd", 2));
    EXPECT_TRUE(HasMessage(log, "Not an internal param : id="));

    // A shorter value is accepted, but reading it back gives the full 32 bytes of the description.
    // That is why the first five characters and the length are checked separately.
    processor.SetInternalValue(name, 5, "Hello", 2);
    std::string stored;
    ASSERT_TRUE(processor.GetInternalStringValue(name, stored));
    EXPECT_EQ(stored.substr(0, 5), "Hello");
    EXPECT_EQ(stored.size(), 32u);

    // Both outputs start with wrong values, 7 and a valid pointer, so the 0 and the nullptr below
    // must have been written by the call. A caller with an unknown id therefore never goes on with
    // old data.
    uint32_t size = 7;
    const void* data = &size;
    // Subtraction binds more tightly than the bitwise or, so this is internal id 59999, one that
    // no parameter here uses.
    processor.GetInternalValue(kInternalParamBit | 60000u - 1u, size, data);
    EXPECT_EQ(size, 0u);
    EXPECT_EQ(data, nullptr);
    EXPECT_TRUE(HasMessage(log, "BaseProcessor: internal param id does not exist: "));
}

// ---------------------------------------------------------------------------------------------
// Messages

TEST(BaseProcessorMessages, WrapperMessagesSetValuesOfTheirSize)
{
    ComponentFolder folder;
    folder.WriteWithExtraParams(kExtraInternalParams);
    Component component;
    ASSERT_EQ(component.Initialize(), kResultOk);
    BaseProcessor& processor = *component.mProcessor;
    const uint32_t volume = component.Id("Volume");
    const uint32_t name = component.Id("MidiControllerName");
    const uint32_t preview = component.Id("Preview Mode");

    EXPECT_EQ(component.SendFloat(volume, 0.125f), kResultOk);
    EXPECT_EQ(processor.GetVstParameterValue(volume), 0.125f);
    // Seven bytes for a 32-byte parameter: shorter values pass, longer ones are refused, as the
    // 33-byte name further down shows.
    EXPECT_EQ(component.SendValue(name, "Padrail", 7), kResultOk);
    // A value that is not for the engine has its effect, and the message is reported unhandled.
    EXPECT_EQ(component.SendFloat(preview, 1.0f), kResultFalse);
    EXPECT_TRUE(processor.IsPreviewMode());

    LogCapture log("message error\n");
    // A double has 8 bytes where Volume takes 4. The message must be refused whole, since taking
    // the first four bytes would store a meaningless number; the value set before, 0.125, has to
    // remain.
    const double wide = 0.5;
    EXPECT_EQ(component.SendValue(volume, &wide, sizeof wide), kResultFalse);
    EXPECT_TRUE(HasMessage(log, "could not process the paramdata (id:" + std::to_string(volume) + ", name:Volume)"));
    EXPECT_TRUE(HasMessage(log, "assert fail  => res == Steinberg::kResultOk"));
    EXPECT_EQ(processor.GetVstParameterValue(volume), 0.125f);

    // One byte more than the 32 the parameter holds, so this checks the exact limit.
    const std::string tooLong(33, 'n');
    EXPECT_EQ(component.SendValue(name, tooLong.data(), static_cast<uint32_t>(tooLong.size())), kResultFalse);
    EXPECT_TRUE(HasMessage(log, "could not process the paramdata (id:" + std::to_string(name) +
                                    ", name:MidiControllerName)"));

    // A declared size that is not the attribute's.
    IPtr<Vst::HostMessage> forged = owned(new Vst::HostMessage());
    forged->setMessageID(kWrapperMessageId);
    // The layout is four bytes of parameter id, four of size and then the data. The 12 bytes leave
    // room for 4 bytes of data while the size field says 8, so believing that field would mean
    // reading past the end of the attribute.
    uint8_t bytes[12] = {};
    std::memcpy(bytes, &volume, 4);
    bytes[4] = 8;
    forged->getAttributes()->setBinary(kWrapperParamAttribute, bytes, sizeof bytes);
    EXPECT_EQ(processor.notify(forged), kResultFalse);

    EXPECT_EQ(processor.notify(nullptr), kResultFalse);
    EXPECT_TRUE(HasMessage(log, "input message ptr is null"));

    // A message with a foreign id is answered with kResultFalse and a log line. It has no
    // attributes, so the id must be checked before the parameter data is looked for.
    IPtr<Vst::HostMessage> other = owned(new Vst::HostMessage());
    other->setMessageID("SomethingElse");
    EXPECT_EQ(processor.notify(other), kResultFalse);
    EXPECT_TRUE(HasMessage(log, "the msg id received is not correct"));
}

TEST(BaseProcessorMessages, TheControllerHandleArrivesOnce)
{
    ComponentFolder folder;
    folder.Write();
    Component component;
    component.Initialize();
    IPtr<Vst::HostMessage> message = owned(new Vst::HostMessage());
    // Builds the message with the wrapper's own helper, so writer and reader are tested together.
    // The number is kept as it came: 0x1234 belongs to no real object, and storing it does not
    // require that it can be resolved.
    ASSERT_TRUE(WriteControllerHandleMessage(0x1234u, message));
    EXPECT_EQ(component.mProcessor->notify(message), kResultOk);
    EXPECT_EQ(component.mProcessor->GetMappingMgrHandle(), 0x1234u);
}

TEST(BaseProcessorMessages, FeedbackStreamsAreOfferedAsHandles)
{
    // Two 8-byte parameters bound to the engine's two feedback streams (left and right output).
    ComponentFolder folder;
    // A size of 8 bytes is what a 64-bit handle needs; a smaller size in the description would
    // make the component refuse the value.
    folder.WriteWithExtraParams(R"(
		<param name="Scope Left" datasize="8" stream="0" processor_paramname="DONT_TRANSMIT_TO_ENGINE" notsetmodified="1" />
		<param name="Scope Right" datasize="8" stream="1" processor_paramname="DONT_TRANSMIT_TO_ENGINE" notsetmodified="1" />)");
    Component component;
    LogCapture log("description error\nparameters error\ninit error\nprocess error\ninternal error\n");
    // On failure the first captured log line is printed as the reason; the empty case is tested
    // first because front() on an empty vector is undefined.
    ASSERT_EQ(component.Initialize(), kResultOk) << (log.mMessages.empty() ? "" : log.mMessages.front());
    // With the product's own "Scope Stream" (the left output too).
    const auto& streams = component.mProcessor->GetDescProxy().GetInstrumentParamDesc(0).mStreamParamIds;
    ASSERT_EQ(streams.size(), 3u);

    // The handles are offered again at every set-up, so a receiver has to take the newest ones
    // after a change of rate.
    for (double rate : {48000.0, 96000.0})
    {
        SCOPED_TRACE(rate);
        // The peer keeps every message since it was made. Starting from this count limits the
        // check to those sent by this one set-up; otherwise the second pass would find six
        // handles.
        const size_t before = component.mPeer.Messages().size();
        component.SetUp(rate);
        const std::vector<RecordingPeer::Message> messages = component.mPeer.Messages();
        std::vector<uint64_t> handles;
        for (size_t i = before; i < messages.size(); ++i)
        {
            if (streams.count(messages[i].mParamId) == 0)
                continue;
            // The size is checked before the copy, which would otherwise read past a shorter
            // message. The copy goes through memcpy because the bytes need not be aligned for a
            // 64-bit number.
            ASSERT_EQ(messages[i].mData.size(), 8u);
            uint64_t handle = 0;
            std::memcpy(&handle, messages[i].mData.data(), 8);
            handles.push_back(handle);
            // The stored value is the handle too.
            std::string stored;
            ASSERT_TRUE(component.mProcessor->GetInternalStringValue(messages[i].mParamId, stored));
            EXPECT_EQ(stored, std::string(messages[i].mData.begin(), messages[i].mData.end()));
        }
        ASSERT_EQ(handles.size(), 3u);
        for (uint64_t handle : handles)
        {
            // A handle has to lead back to a live stream in this process, not just be a number
            // other than zero.
            const FeedbackStream* stream = InProcessHandles::Resolve<FeedbackStream>(handle);
            EXPECT_NE(stream, nullptr);
        }
        // Three parameters share two streams: "Scope Left" and the product's own "Scope Stream"
        // both follow stream 0 and must get the same handle, so the set holds two different
        // values.
        EXPECT_EQ(std::set<uint64_t>(handles.begin(), handles.end()).size(), 2u) << "one handle per stream";
    }
}

// ---------------------------------------------------------------------------------------------
// State

namespace {

// Sets some bound host values through the host's automation and the controller's messages.
void Edit(Component& ioComponent)
{
    // Uses both ways a value can arrive: Decay and Reverb Type as automation inside a processed
    // block, Volume and Brightness as messages. A state saved afterwards must contain all four,
    // whichever way they came.
    HostBlock block;
    block.AddPoint(ioComponent.Id("Decay"), 0, 0.75);
    block.AddPoint(ioComponent.Id("Reverb Type"), 10, 1.0);
    ioComponent.Process(block);
    ioComponent.SendFloat(ioComponent.Id("Volume"), 0.3f);
    ioComponent.SendFloat(ioComponent.Id("Brightness"), 0.9f);
}

// The host parameters of slot 0 have consecutive ids from 0, so the vector is ordered by id and
// those of two instances can be compared directly. Internal parameters are not included.
std::vector<float> HostValues(Component& inComponent)
{
    std::vector<float> values;
    const size_t count = inComponent.mProcessor->GetDescProxy().GetNbVstParams(0);
    for (uint32_t id = 0; id < count; ++id)
        values.push_back(inComponent.mProcessor->GetVstParameterValue(id));
    return values;
}

} // namespace

TEST(BaseProcessorState, AStateRestoresEqualValuesInAnotherInstance)
{
    ComponentFolder folder;
    // Takes the StateSynchronisation line out of the parameter file, so there is no handshake with
    // a controller. A restored state then counts as complete when setState returns, which is why
    // the test can check flags and sound straight away.
    folder.Write("BrisquelDemoEngine", {{"\t\t<param name=\"StateSynchronisation\" processor_paramname=\"DONT_TRANSMIT_TO_ENGINE\" savedinstate=\"0\" savedinpreset=\"0\" notsetmodified=\"1\" defaultvalnorm=\"0\" />\n", ""}});
    Component source;
    source.Initialize();
    source.SetUp();
    Edit(source);
    const std::vector<char> blob = GetStateBytes(*source.mProcessor);
    ASSERT_FALSE(blob.empty());
    // The opening of a Boost text archive: 22 is the length of the word that follows, and 10 is
    // the archive version. Saved states depend on this format, so a change in how they are written
    // shows here first.
    const std::string header = "22 serialization::archive 10";
    EXPECT_EQ(std::string(blob.begin(), blob.begin() + header.size()), header);
    EXPECT_EQ(blob.back(), '\n');

    Norvane::JuceNorvaneLib::PresetData saved;
    std::istringstream text(std::string(blob.begin(), blob.end()));
    Norvane::JuceNorvaneLib::ReadPresetDataFromStream(saved, text);
    EXPECT_EQ(saved.mId.mSavedWithVersion, "2.5.0.3410");
    EXPECT_TRUE(saved.mChildIds.empty());
    // Compared with a float tolerance because the values have passed through text.
    EXPECT_FLOAT_EQ(saved.mFloatMap.at("Volume"), 0.3f);
    EXPECT_FLOAT_EQ(saved.mFloatMap.at("Decay"), 0.75f);

    Component restored;
    restored.Initialize();
    restored.SetUp();
    // The two instances must differ beforehand; otherwise their equality after the restore would
    // prove nothing.
    EXPECT_NE(HostValues(restored), HostValues(source));
    ASSERT_EQ(SetStateBytes(*restored.mProcessor, blob), kResultOk);
    EXPECT_EQ(HostValues(restored), HostValues(source));
    // Saving the restored instance has to reproduce the original bytes, so a save, load and save
    // cycle neither loses nor adds anything.
    EXPECT_EQ(GetStateBytes(*restored.mProcessor), blob);
    EXPECT_FALSE(restored.mProcessor->IsStateLoading());
    EXPECT_FALSE(restored.mProcessor->IsPresetLoading());

    // The restored instance plays at once.
    HostBlock block;
    block.AddNoteOn(0, 60);
    restored.Process(block);
    block.Clear();
    restored.Process(block);
    EXPECT_FALSE(block.IsSilent());
}

// Two kinds of bad input are told apart. A missing or empty stream is accepted as nothing to do,
// while data that cannot be read is refused. In both cases the values from before must survive and
// the component must still play.
TEST(BaseProcessorState, BadStreamsAreRefusedOrIgnoredAndTheComponentKeepsWorking)
{
    ComponentFolder folder;
    folder.Write();
    Component component;
    component.Initialize();
    component.SetUp();
    Edit(component);
    const std::vector<float> before = HostValues(component);
    const std::vector<char> blob = GetStateBytes(*component.mProcessor);
    // Makes sure that the cut and altered copies made below are really long enough to test
    // something.
    ASSERT_GT(blob.size(), 100u);

    LogCapture log("state notice\n");
    EXPECT_EQ(component.mProcessor->setState(nullptr), kResultOk);
    EXPECT_TRUE(HasMessage(log, "Empty state"));
    EXPECT_EQ(SetStateBytes(*component.mProcessor, {}), kResultOk);
    EXPECT_TRUE(HasMessage(log, "Size null"));

    // A fixed seed gives the same noise in every run, so a failure can be repeated.
    std::mt19937 random(7);
    std::vector<char> noise(blob.size());
    for (char& byte : noise)
        byte = static_cast<char>(random());
    // The first half keeps a valid header and breaks off inside the data, so reading starts well
    // and fails later. This is the case in which values read early could have been applied
    // already.
    const std::vector<char> truncated(blob.begin(), blob.begin() + static_cast<std::ptrdiff_t>(blob.size() / 2));
    std::vector<char> wrongHeader = blob;
    // Index 3 is the "s" after "22 ", the first letter of the archive's signature; everything
    // behind it remains valid.
    wrongHeader[3] = 'X';
    for (const std::vector<char>* bad : std::vector<const std::vector<char>*>{&noise, &truncated, &wrongHeader})
    {
        EXPECT_EQ(SetStateBytes(*component.mProcessor, *bad), kResultFalse);
        EXPECT_FALSE(component.mProcessor->IsStateLoading());
        EXPECT_FALSE(component.mProcessor->IsPresetLoading());
    }
    // Checked after all three failures: a state that breaks off half way must not leave part of
    // its values behind.
    EXPECT_EQ(HostValues(component), before);

    EXPECT_EQ(GetStateBytes(*component.mProcessor), blob);
    // Unlike setState, which treats a null stream as an empty state, getState answers a null
    // stream with an error, as it has nowhere to write.
    EXPECT_EQ(component.mProcessor->getState(nullptr), kInvalidArgument);
    HostBlock block;
    block.AddNoteOn(0, 60);
    component.Process(block);
    block.Clear();
    component.Process(block);
    EXPECT_FALSE(block.IsSilent());
}

// Walks through a restore in which the controller announces its state first. The processor's
// loading state goes to 4 when its own state is in place and to 5 when the controller says it is
// done; until then the output is silent.
TEST(BaseProcessorState, ASynchronisedRestoreWaitsForTheControllerInOrder)
{
    ComponentFolder folder;
    folder.Write();
    std::vector<char> blob;
    {
        // The source lives in its own scope, so just one component is alive while the handshake is
        // observed.
        Component source;
        source.Initialize();
        Edit(source);
        blob = GetStateBytes(*source.mProcessor);
    }

    Component component;
    component.Initialize();
    component.SetUp();
    const uint32_t sync = component.Id("StateSynchronisation");
    LogCapture log("state notice\n");

    component.SendFloat(sync, 0.1f); // the controller loads its state
    ASSERT_EQ(SetStateBytes(*component.mProcessor, blob), kResultOk);
    // Loading state 4 means that the processor's part is done. The component still waits, because
    // the controller announced a load that it has not ended.
    EXPECT_EQ(component.mProcessor->GetLoadingState(), 4);
    EXPECT_TRUE(component.mProcessor->IsStateLoading());

    HostBlock block;
    block.AddNoteOn(0, 60);
    component.Process(block);
    block.Clear();
    component.Process(block);
    EXPECT_TRUE(block.IsSilent());

    // The queue manager's timer reports the processor's state until the controller answers.
    ASSERT_TRUE(WaitFor([&] { return !component.mPeer.ValuesOf(sync).empty(); }));
    // The report is the loading state in tenths, so 4 travels as 0.4, on the same parameter that
    // the controller uses for its own messages.
    EXPECT_FLOAT_EQ(component.mPeer.ValuesOf(sync).front(), 0.4f);
    component.SendFloat(sync, 0.2f);
    EXPECT_EQ(component.mProcessor->GetLoadingState(), 5);
    EXPECT_FALSE(component.mProcessor->IsStateLoading());

    // The timer may report any number of times before the test answers, so repeats that follow
    // each other are reduced to one line. The two "Processor state loaded" lines in the expected
    // list both remain, because "Processor state received" stands between them.
    std::vector<std::string> synchro;
    for (const std::string& message : log.mMessages)
        if (message.rfind("[SYNCHRO]", 0) == 0 && (synchro.empty() || synchro.back() != message))
            synchro.push_back(message);
    // The component says at once that its state is in place: in answer to the announcement, and
    // again once its own state is applied.
    const std::vector<std::string> expected = {
        "[SYNCHRO] P<-C : Controller state loading",
        "[SYNCHRO] P->C : Processor state loaded",
        "[SYNCHRO] Processor state received",
        "[SYNCHRO] P->C : Processor state loaded",
        "[SYNCHRO] P<-C : Controller state done and processor state done - process",
    };
    EXPECT_EQ(synchro, expected);

    // A note struck after the answer must sound, which shows that the engines really run again and
    // that the flag alone has not changed.
    block.AddNoteOn(0, 62);
    component.Process(block);
    block.Clear();
    component.Process(block);
    EXPECT_FALSE(block.IsSilent());
}

namespace {

// A folder written before the component that reads it is made.
struct WrittenFolder : ComponentFolder
{
    WrittenFolder() { Write(); }
};

// An initialised and set-up component whose queue-manager ticks the test gives itself, and the
// state of another instance.
struct TickedComponent : testing::Test
{
    void SetUp() override
    {
        {
            // The source has its own scope and is destroyed before the tested component starts.
            // Its bytes are kept in the fixture, so several tests can restore the same state.
            Component source;
            ASSERT_EQ(source.Initialize(), kResultOk);
            mBlob = GetStateBytes(*source.mProcessor);
        }
        ASSERT_EQ(mComponent.Initialize(), kResultOk);
        mComponent.SetUp();
        // From here on a tick happens only when a test calls OnSynchronisationTick. With the timer
        // running, the exact counts of reports in these tests would depend on timing.
        mComponent.mProcessor->GetProcessDataManager()->StopTimer();
        mSync = mComponent.Id("StateSynchronisation");
    }

    // The folder stands first so that it is written before the component is built and outlives it.
    WrittenFolder mFolder;
    Component mComponent;
    std::vector<char> mBlob;
    uint32_t mSync = kNoParamId;
};

} // namespace

// The component says at once that its state is in place: after its own setState, and in answer
// to the controller's announcement when it applies no state of its own (a restore without a
// component state, or with one that failed), so that the controller never waits for a report that
// only a later tick would bring.
TEST_F(TickedComponent, TheControllerHearsAtOnceThatTheProcessorStateIsInPlace)
{
    Component& component = mComponent;
    BaseProcessor& processor = *component.mProcessor;
    const std::vector<char>& blob = mBlob;
    const uint32_t sync = mSync;

    // A controller state with no component state before it.
    component.SendFloat(sync, 0.1f);
    // Exactly one report, sent during the call itself: no tick can have run, as the timer is
    // stopped.
    EXPECT_EQ(component.mPeer.ValuesOf(sync), std::vector<float>({0.4f}));
    EXPECT_EQ(processor.GetLoadingState(), 4);
    component.SendFloat(sync, 0.2f);
    EXPECT_EQ(processor.GetLoadingState(), 5);
    EXPECT_FALSE(processor.IsStateLoading());

    // A component state that cannot be read answers the failure and changes nothing; the
    // controller's announcement after it is answered all the same.
    EXPECT_EQ(SetStateBytes(processor, std::vector<char>(blob.begin(), blob.begin() + blob.size() / 2)), kResultFalse);
    // The failed restore leaves the loading state at the 5 that the earlier handshake reached; a
    // bad file must not put the component back into waiting.
    EXPECT_EQ(processor.GetLoadingState(), 5);
    EXPECT_FALSE(processor.IsStateLoading());
    component.SendFloat(sync, 0.1f);
    EXPECT_EQ(component.mPeer.ValuesOf(sync), std::vector<float>({0.4f, 0.4f}));

    // A good component state reports at once as well. With no controller state loading, the
    // engines play as soon as it is applied (a preset file without a controller chunk).
    component.SendFloat(sync, 0.2f);
    ASSERT_EQ(SetStateBytes(processor, blob), kResultOk);
    EXPECT_EQ(component.mPeer.ValuesOf(sync), std::vector<float>({0.4f, 0.4f, 0.4f}));
    // Loading state 4 alone does not mean waiting. The controller has ended its load and announced
    // no other, so the component reports its state and plays on.
    EXPECT_EQ(processor.GetLoadingState(), 4);
    EXPECT_FALSE(processor.IsStateLoading());
}

// The controller announced its state and never says it is done (a controller that failed half
// way): the component reports at every tick and, after a bounded number of ticks, stops waiting
// with a log line; the engines play again.
TEST_F(TickedComponent, WithoutAnAnswerTheProcessorStopsWaitingAfterABoundedNumberOfTicks)
{
    Component& component = mComponent;
    BaseProcessor& processor = *component.mProcessor;
    const std::vector<char>& blob = mBlob;
    const uint32_t sync = mSync;
    LogCapture log("state notice\n");
    // The announcement and the restored state bring one report each. These are the 2 in the counts
    // below, before any tick has been given.
    component.SendFloat(sync, 0.1f);
    ASSERT_EQ(SetStateBytes(processor, blob), kResultOk);

    // Strikes a note and tells whether the following block is audible. The calls use different
    // pitches, so the second one does not strike a key that is already held.
    auto sounds = [&](int16_t inPitch) {
        HostBlock block;
        block.AddNoteOn(0, inPitch);
        component.Process(block);
        block.Clear();
        component.Process(block);
        return !block.IsSilent();
    };
    for (int tick = 0; tick < BaseProcessor::kSynchronisationWaitTicks; ++tick)
        processor.OnSynchronisationTick(sync);
    EXPECT_EQ(processor.GetLoadingState(), 4);
    // Every tick of the wait sends one report, so 50 ticks make 52 with the two immediate ones.
    // The last allowed tick still waits: the state is 4 and the output is silent.
    EXPECT_EQ(component.mPeer.ValuesOf(sync).size(), 2u + BaseProcessor::kSynchronisationWaitTicks);
    EXPECT_FALSE(sounds(60));
    EXPECT_FALSE(HasMessage(log, "[SYNCHRO] no answer from the controller"));

    // The tick after the limit ends the wait: the loading state goes to 5 as if the controller had
    // answered, and no further report is sent. The expected log line spells out 50, so it has to
    // be changed together with kSynchronisationWaitTicks.
    processor.OnSynchronisationTick(sync);
    EXPECT_EQ(processor.GetLoadingState(), 5);
    EXPECT_FALSE(processor.IsStateLoading());
    EXPECT_TRUE(HasMessage(log, "[SYNCHRO] no answer from the controller after 50 ticks: the processor stops waiting for it"));
    EXPECT_TRUE(sounds(64));
    // A tick after the end of the wait must be harmless: the count is still 52.
    processor.OnSynchronisationTick(sync);
    EXPECT_EQ(component.mPeer.ValuesOf(sync).size(), 2u + BaseProcessor::kSynchronisationWaitTicks);
}

// A host that restores a state and plays at once, its first note at the first sample of the first
// block, while the controller's answer to the handshake comes late or never and no tick runs (a
// message thread kept busy, or a render faster than real time). The note is kept while the engines
// wait and sounds from the first block they render: at the answer, or once the audio rendered
// meanwhile is worth the ticks' wait. A note struck after the answer is not delayed.
TEST_F(TickedComponent, NotesStruckWhileTheEnginesWaitForTheControllerSoundOnceTheyPlay)
{
    constexpr int32_t kBlock = 512;
    constexpr int32_t kNever = -1;
    // The ticks' wait at 48 kHz (1 s) in blocks of 512: the block that passes it renders.
    const int32_t waitBlocks = 48000 * BaseProcessor::kSynchronisationWaitTicks * BaseProcessor::kSynchronisationTickMs /
                               1000 / kBlock;
    struct Case
    {
        const char* mName;
        int32_t mAnswerBlock;  // the block before which the controller answers, or kNever
        int32_t mSoundBlock;   // the first block that sounds
        Steinberg::Vst::ProcessModes mMode;
    };
    // An answer before block n makes block n itself sound, so the two numbers are equal. Without
    // an answer the limit is 48000 samples, and 48000 / 512 gives 93: blocks 0 to 92 stay silent
    // and block 93, which passes the second, is rendered. The limit is the same offline, since it
    // counts rendered audio and not time on the clock.
    const Case cases[] = {
        {"an answer before the first block", 0, 0, Steinberg::Vst::kRealtime},
        {"an answer after ten blocks", 10, 10, Steinberg::Vst::kRealtime},
        {"an answer after ten blocks of an offline render", 10, 10, Steinberg::Vst::kOffline},
        {"no answer", kNever, waitBlocks, Steinberg::Vst::kRealtime},
        {"no answer in an offline render", kNever, waitBlocks, Steinberg::Vst::kOffline},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.mName);
        Component component;
        ASSERT_EQ(component.Initialize(), kResultOk);
        component.SetUp();
        // Stopped so that the tick limit cannot end the wait first; the cases without an answer
        // must be ended by the amount of audio alone.
        component.mProcessor->GetProcessDataManager()->StopTimer();
        const uint32_t sync = component.Id("StateSynchronisation");
        // The controller announces its state, then the component gets its own.
        component.SendFloat(sync, 0.1f);
        ASSERT_EQ(SetStateBytes(*component.mProcessor, mBlob), kResultOk);
        ASSERT_TRUE(component.mProcessor->IsStateLoading());

        HostBlock block(kBlock);
        block.mData.processMode = c.mMode;
        int32_t firstSoundBlock = -1;
        // The 20 blocks beyond the longest wait end the loop if the note was lost; the result then
        // stays -1 and the check fails.
        for (int32_t index = 0; index < waitBlocks + 20 && firstSoundBlock < 0; ++index)
        {
            // Sent before the block is processed, so the block with this index already plays.
            // kNever is -1 and matches no index.
            if (index == c.mAnswerBlock)
                component.SendFloat(sync, 0.2f);
            block.Clear();
            if (index == 0)
                block.AddNoteOn(0, 60);
            ASSERT_EQ(component.Process(block), kResultOk);
            if (!block.IsSilent())
                firstSoundBlock = index;
        }
        EXPECT_EQ(firstSoundBlock, c.mSoundBlock);
        EXPECT_FALSE(component.mProcessor->IsStateLoading());

        // The held note is played once: it dies away after its release, and a new note sounds in
        // its own block, from its own sample on.
        block.Clear();
        block.AddNoteOff(0, 60);
        component.Process(block);
        // Gives the released note and its tail up to 2000 blocks, about 21 seconds at 48 kHz, to
        // fade to exact silence. The new note below can be located only in a silent output.
        for (int32_t index = 0; index < 2000 && !block.IsSilent(); ++index)
        {
            block.Clear();
            component.Process(block);
        }
        ASSERT_TRUE(block.IsSilent());
        block.Clear();
        block.AddNoteOn(100, 64);
        component.Process(block);
        // The start lies at or after the note's offset and inside the same block, so the earlier
        // wait has left no lasting delay on new notes.
        EXPECT_GE(block.FirstSound(), 100);
        EXPECT_LT(block.FirstSound(), kBlock);
    }
}

// A state whose extra slot cannot be loaded (its instrument's parameter file is broken): the
// component's setState answers the failure, with and without the state handshake.
TEST(BaseProcessorState, AStateWhoseExtraSlotFailsToLoadAnswersTheFailure)
{
    // Replaces the file's single processor line by two, with the first marked as the main one.
    // This gives the component the extra slot on which the load is to fail.
    const std::pair<std::string, std::string> secondSlot = {
        "<processor instance=\"BrisquelPiano\" libname=\"BrisquelDemoEngine\" libpath=\"Engines\" libpath64=\"Engines\" />",
        "<processor instance=\"BrisquelPiano\" libname=\"BrisquelDemoEngine\" libpath=\"Engines\" libpath64=\"Engines\" "
        "is_main=\"1\" />\n"
        "\t<processor instance=\"Second\" libname=\"BrisquelDemoEngine\" libpath=\"Engines\" libpath64=\"Engines\" />"};
    const std::pair<std::string, std::string> noSync = {
        "\t\t<param name=\"StateSynchronisation\" processor_paramname=\"DONT_TRANSMIT_TO_ENGINE\" savedinstate=\"0\" "
        "savedinpreset=\"0\" notsetmodified=\"1\" defaultvalnorm=\"0\" />\n",
        ""};
    for (const bool synchronised : {true, false})
    {
        SCOPED_TRACE(synchronised ? "with the handshake" : "without the handshake");
        ComponentFolder folder;
        std::vector<std::pair<std::string, std::string>> edits = {secondSlot};
        if (!synchronised)
            edits.push_back(noSync);
        folder.Write("BrisquelDemoEngine", edits);
        // The instrument the engine library is named after, with a parameter file that cannot be read.
        uint32_t brokenInstrument = 0;
        // The search starts at 1 so that 0 can stand for "not found", which the assertion below
        // catches before the index is used.
        for (uint32_t index = 1; index < Norvane::WrapperLib::InstrumentIds::kNbInstruments; ++index)
            if (Norvane::WrapperLib::InstrumentIds::GetInstrumentName(index) == "Brisquel")
                brokenInstrument = index;
        ASSERT_NE(brokenInstrument, 0u);
        // The text breaks off inside an attribute, so it cannot be parsed. The temporary stream
        // closes the file at the end of the statement, before the state is applied.
        std::ofstream(folder.GetPath() / "Brisquel.xml") << "<rootnode><vst><param name=";

        Component component;
        {
            LogCapture log("description error\ninit error\nparameters error\ninternal error\nprocess error\n");
            const tresult initialised = component.Initialize();
            std::string lines;
            for (const std::string& line : log.mMessages)
                lines += line + "\n";
            ASSERT_EQ(initialised, kResultOk) << lines;
        }
        ASSERT_GT(component.mProcessor->GetPlugInsManager()->GetNbSlots(), 1u);
        // The component's own saved state is read back, and a single field, the instrument of the
        // first child, is changed before it is written again. All the rest stays valid, so a
        // failure can be traced to the broken instrument alone.
        Norvane::JuceNorvaneLib::PresetData preset;
        {
            const std::vector<char> blob = GetStateBytes(*component.mProcessor);
            std::istringstream text(std::string(blob.begin(), blob.end()));
            Norvane::JuceNorvaneLib::ReadPresetDataFromStream(preset, text);
        }
        // Checked before the first child is accessed; without the second slot the list would be
        // empty and index 0 out of range.
        ASSERT_FALSE(preset.mChildIds.empty());
        preset.mChildIds[0].mInstrumentIndex = static_cast<int32_t>(brokenInstrument);
        std::ostringstream text;
        Norvane::JuceNorvaneLib::WritePresetDataToStream(text, preset);
        const std::string bytes = text.str();
        LogCapture log("process error\n");
        // The failure of one extra slot must reach the host as the result of setState and not just
        // the log. The log line names slot 1, which shows that the main slot is not the one that
        // failed.
        EXPECT_EQ(SetStateBytes(*component.mProcessor, std::vector<char>(bytes.begin(), bytes.end())), kResultFalse);
        EXPECT_TRUE(HasMessage(log, "Loading FAILED on slot 1"));
    }
}

// Without an engine manager no slot can be loaded: the answer says so.
TEST(BaseProcessorSlots, NoSlotLoadsWithoutAnEngineManager)
{
    ComponentFolder folder;
    folder.Write();
    // Made without Initialize, so there is no engine manager yet. The call must answer false and
    // not follow the null pointer; owned takes over the first reference, so the object is released
    // at the end.
    IPtr<BaseProcessor> processor = owned(new BaseProcessor);
    EXPECT_FALSE(processor->LoadParamsAndEngineOnSlot(1, 1));
}

// ---------------------------------------------------------------------------------------------
// MIDI assignments, slots and the debug copies of states

namespace {

// Stands in for the MIDI configs: each override notes its call as text and does not pass it on to
// the base class. One list for all three methods lets the test check the order of the calls as
// well as their arguments.
class RecordingAssignments : public BaseProcessor
{
public:
    bool SetMIDICCAssigned(int32_t inParamId, int32_t inMidiCC, int32_t inChannel, bool inIsController) override
    {
        mCalls.push_back("assigned " + std::to_string(inParamId) + " " + std::to_string(inMidiCC) + " " +
                         std::to_string(inChannel) + " " + std::to_string(inIsController));
        // Answers that the assignment was accepted, so the caller goes on to the relative flag and
        // the range.
        return true;
    }
    void SetIsRelative(bool inRelative, int32_t inMidiCC, int32_t inChannel, bool inIsController) override
    {
        mCalls.push_back("relative " + std::to_string(inRelative) + " " + std::to_string(inMidiCC) + " " +
                         std::to_string(inChannel) + " " + std::to_string(inIsController));
    }
    // The channel and the controller flag are left out of the note, so the test says nothing about
    // them for the range.
    void SetRange(float inMinimum, float inMaximum, int32_t inMidiCC, int32_t, bool) override
    {
        std::ostringstream text;
        // A stream prints 0.25 and 0.5 in short form, whereas to_string would give 0.250000; the
        // expected strings depend on this.
        text << "range " << inMinimum << " " << inMaximum << " " << inMidiCC;
        mCalls.push_back(text.str());
    }
    std::vector<std::string> mCalls;
};

// Lays out the 24 bytes that the changed-assignment parameter carries: id, controller number,
// channel, minimum and maximum at offsets 0, 4, 8, 12 and 16, then one byte each for relative and
// controller at 20 and 21. The last two bytes stay zero. Numbers are in the machine's own byte
// order.
std::vector<uint8_t> AssignmentRecord(uint32_t inParamId, uint32_t inController, int32_t inChannel, float inMinimum,
                                      float inMaximum, bool inRelative, bool inIsController)
{
    std::vector<uint8_t> record(24, 0);
    std::memcpy(&record[0], &inParamId, 4);
    std::memcpy(&record[4], &inController, 4);
    std::memcpy(&record[8], &inChannel, 4);
    std::memcpy(&record[12], &inMinimum, 4);
    std::memcpy(&record[16], &inMaximum, 4);
    record[20] = inRelative ? 1 : 0;
    record[21] = inIsController ? 1 : 0;
    return record;
}

} // namespace

TEST(BaseProcessorMidi, AnAssignmentRecordReachesTheMidiConfigs)
{
    ComponentFolder folder;
    folder.Write();
    IPtr<RecordingAssignments> processor = owned(new RecordingAssignments());
    // Wraps the given processor and not one of its own, so the overrides are active while the
    // component is driven as usual.
    Component component(processor);
    ASSERT_EQ(component.Initialize(), kResultOk);
    const uint32_t changed = processor->GetMidiAssignmentChangedParamId();
    EXPECT_EQ(changed, 0x80000004u);

    // A full record leads to three calls in a fixed order: the assignment of CC 74 on channel 2 to
    // parameter 7, then the relative flag, then the range 0.25 to 0.5.
    const auto assign = AssignmentRecord(7, 74, 2, 0.25f, 0.5f, true, false);
    processor->SetInternalValue(changed, 24, assign.data(), 2);
    // Controllers and channels that no config holds are refused whole.
    for (const auto& [controller, channel] : {std::pair<uint32_t, int32_t>{130, 0}, {74, 16}, {74, -1}, {0x80000000u, 3}})
    {
        // None of the four may add a call: 130 is no CC number, 16 and -1 are no channels, and
        // 0x80000000 becomes negative as a signed number without being the -1 that clears an
        // assignment.
        const auto refused = AssignmentRecord(7, controller, channel, 0.0f, 1.0f, true, false);
        processor->SetInternalValue(changed, 24, refused.data(), 2);
    }
    // All bits set reads as CC -1, which removes the assignment. Just the first call is made; the
    // relative flag and the range in the record are ignored, as nothing is left to apply them to.
    const auto clear = AssignmentRecord(7, 0xFFFFFFFFu, 0, 0.0f, 1.0f, true, true);
    processor->SetInternalValue(changed, 24, clear.data(), 2);
    const std::vector<std::string> expected = {"assigned 7 74 2 0", "relative 1 74 2 0", "range 0.25 0.5 74",
                                               "assigned 7 -1 0 1"};
    EXPECT_EQ(processor->mCalls, expected);

    // The component answers the controller's questions trivially.
    EXPECT_TRUE(processor->IsAftertouchController(3));
    EXPECT_TRUE(processor->IsPitchBendController(3));
    EXPECT_TRUE(processor->MatchesConfigLayout(1, 1));
    EXPECT_TRUE(processor->IsMidiLearnActive());
    EXPECT_EQ(processor->GetMidiLearnParamId(), 0u);
    EXPECT_EQ(processor->GetParamName(changed), "");
}

// A component that looks the assignment of CC 74, channel 2 up as the audio thread does, from
// inside each step of applying a record.
class ObservingAssignments : public BaseProcessor
{
public:
    // Looks before and after the base class does its work, so a value that becomes visible between
    // two steps is caught. The look happens on the calling thread at fixed points, which makes the
    // result repeatable, unlike a real second thread.
    void SetIsRelative(bool inRelative, int32_t inMidiCC, int32_t inChannel, bool inIsController) override
    {
        Look();
        BaseProcessor::SetIsRelative(inRelative, inMidiCC, inChannel, inIsController);
        Look();
    }
    void SetRange(float inMinimum, float inMaximum, int32_t inMidiCC, int32_t inChannel, bool inIsController) override
    {
        Look();
        BaseProcessor::SetRange(inMinimum, inMaximum, inMidiCC, inChannel, inIsController);
        Look();
    }
    // Puts id, range and relative flag into one string, so a mixture of old and new values differs
    // from the expected whole. The id starts at -1 and is not mistaken for parameter 7 if nothing
    // is found. The mode is read but not compared.
    void Look()
    {
        int32_t id = -1;
        float minimum = 0.0f;
        float maximum = 0.0f;
        bool relative = false;
        int32_t mode = 0;
        GetAssignment(74, 2, id, minimum, maximum, relative, mode, false);
        std::ostringstream text;
        text << id << " " << minimum << " " << maximum << " " << relative;
        mSeen.push_back(text.str());
    }
    std::vector<std::string> mSeen;
};

TEST(BaseProcessorMidi, TheAudioThreadSeesAnAssignmentRecordWholeOrNotAtAll)
{
    ComponentFolder folder;
    folder.Write();
    IPtr<ObservingAssignments> processor = owned(new ObservingAssignments());
    Component component(processor);
    ASSERT_EQ(component.Initialize(), kResultOk);
    const uint32_t changed = processor->GetMidiAssignmentChangedParamId();
    // The record once, then again (as the dialog's range slider sends it at each step).
    const auto assign = AssignmentRecord(7, 74, 2, 0.25f, 0.5f, true, false);
    processor->SetInternalValue(changed, 24, assign.data(), 2);
    // The looks of the first application are dropped, as the assignment did not exist before it.
    // During the second one the old and the new record are equal, so every look must show the
    // complete record; a step that cleared it for a moment would be seen.
    processor->mSeen.clear();
    processor->SetInternalValue(changed, 24, assign.data(), 2);
    // Guards the loop below: without any look it would pass without having checked anything.
    ASSERT_FALSE(processor->mSeen.empty());
    // The range as a config keeps it (in 128 steps).
    const std::string whole = "7 0.251969 0.503937 1";
    // The kept range is on the 0 to 127 scale of a controller: 0.25 becomes 32 / 127 = 0.251969
    // and 0.5 becomes 64 / 127 = 0.503937.
    for (const std::string& seen : processor->mSeen)
        EXPECT_EQ(seen, whole);
    processor->Look();
    EXPECT_EQ(processor->mSeen.back(), whole);
}

TEST(BaseProcessorSlots, EmptyingOrReloadingASlotKeepsWhatItHas)
{
    ComponentFolder folder;
    folder.Write();
    Component component;
    ASSERT_EQ(component.Initialize(), kResultOk);
    BaseProcessor& processor = *component.mProcessor;
    // The product has one slot: slot 1 has nothing to empty.
    EXPECT_TRUE(processor.LoadParamsAndEngineOnSlot(0, 1));
    // The main slot must not be touched by a call for another slot, so its processor id is still
    // 0.
    EXPECT_EQ(processor.GetPlugInsManager()->GetProcessorIdOfSlot(0), 0);
    // Preparing the parameters of the existing slot a second time succeeds, while slot 3, which
    // the product does not have, is refused.
    EXPECT_TRUE(processor.AllocateAndInitParameters(0));
    EXPECT_FALSE(processor.AllocateAndInitParameters(3));
}

// A save cut short by a crash leaves its temporary beside the target; an audio component that stays
// removes it (a preset's temporary here) on the message thread after a delay, and leaves that of a
// running process. One closed before the delay (a host's scan) leaves the folder to the next one,
// and meanwhile the edit controller leaves it to the component.
TEST(BaseProcessorLifecycle, AnInstanceThatStaysRemovesTheTemporariesOfInterruptedSaves)
{
    ComponentFolder folder;
    folder.Write();
    // Creates one file left by a process that is gone and one of a save still under way. The
    // process id in the name is what lets the clean-up tell the two apart.
    const testsupport::SaveTemporaries files = testsupport::WriteSaveTemporaries(
        folder.GetUserFolder() / "preset" / "User" / "Bank",
        [](pid_t inPid) { return ".Warm." + std::to_string(inPid) + ".0.tmp"; });
    ASSERT_FALSE(files.mStale.empty());
    {
        Component closedAtOnce;
        // An hour, far longer than the test runs, so the delayed clean-up cannot come while this
        // component lives. It is set before Initialize, as for the second component below.
        closedAtOnce.mProcessor->SetStaleTemporariesDelay(3600 * 1000);
        ASSERT_EQ(closedAtOnce.Initialize(), kResultOk);
        // The edit controller's start, which sweeps at once, leaves it to the component.
        Norvane::Resources::GetInstance()->RemoveStaleTemporaries();
        EXPECT_TRUE(std::filesystem::exists(files.mStale));
        // Closing the component before its delay must not remove the file, and neither may a
        // second start that ends with this scope; the check after the scope covers both.
        EXPECT_EQ(closedAtOnce.mProcessor->terminate(), kResultOk);
        EXPECT_EQ(closedAtOnce.Initialize(), kResultOk);
    }
    EXPECT_TRUE(std::filesystem::exists(files.mStale));

    Component stays;
    stays.mProcessor->SetStaleTemporariesDelay(20);
    ASSERT_EQ(stays.Initialize(), kResultOk);
    // The test's thread only waits: the sweep comes from the message thread.
    for (int i = 0; i < 3000 && std::filesystem::exists(files.mStale); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    // The loop above gives the message thread up to 3000 * 10 ms = 30 seconds but ends as soon as
    // the file is gone. The file of the save under way must still be there afterwards, so the
    // clean-up is selective.
    EXPECT_FALSE(std::filesystem::exists(files.mStale));
    EXPECT_TRUE(std::filesystem::exists(files.mUnderWay));
}

// The copies go to the user folder: the resources folder lies in the read-only bundle.
TEST(BaseProcessorState, DebugCopiesAreWrittenOnlyWhenStateLogsAtDebugLevel)
{
    ComponentFolder folder;
    folder.Write();
    Component component;
    ASSERT_EQ(component.Initialize(), kResultOk);
    const std::vector<char> blob = GetStateBytes(*component.mProcessor);
    namespace fs = std::filesystem;
    // Lists the debug files in the user folder. The error code form makes a folder that does not
    // exist yet an empty list and not an exception. The names are sorted because a directory is
    // read in no fixed order, and the checks below go by position.
    auto copies = [&] {
        std::vector<std::string> names;
        std::error_code noFolderYet;
        for (const auto& entry : fs::directory_iterator(folder.GetUserFolder(), noFolderYet))
            if (entry.path().filename().string().rfind("debug_", 0) == 0)
                names.push_back(entry.path().filename().string());
        std::sort(names.begin(), names.end());
        return names;
    };
    ASSERT_EQ(SetStateBytes(*component.mProcessor, blob), kResultOk);
    // The same restore without the debug level leaves no file, so the copies found below come from
    // the changed log level.
    EXPECT_TRUE(copies().empty());

    // Capturing the state category at debug level is also what switches the copies on, so this
    // object has to live until the files have been written.
    LogCapture log("state debug\n");
    ASSERT_EQ(SetStateBytes(*component.mProcessor, blob), kResultOk);
    GetStateBytes(*component.mProcessor);
    const std::vector<std::string> names = copies();
    // One copy from getState and two from setState, one of them the raw stream. For the last two
    // just the start of the name is compared, so whatever follows it may vary.
    ASSERT_EQ(names.size(), 3u);
    EXPECT_EQ(names[0], "debug_getStateProcessor.bin");
    EXPECT_EQ(names[1].rfind("debug_setStateProcessor", 0), 0u);
    EXPECT_EQ(names[2].rfind("debug_setStateProcessorIBStream", 0), 0u);
    std::ifstream raw(folder.GetUserFolder() / names[2], std::ios::binary);
    // The extra parentheses round the first argument keep this from being read as the declaration
    // of a function. The raw copy must match the bytes given to setState exactly.
    const std::string rawText((std::istreambuf_iterator<char>(raw)), std::istreambuf_iterator<char>());
    EXPECT_EQ(rawText, std::string(blob.begin(), blob.end()));
    for (const auto& entry : fs::directory_iterator(folder.GetPath()))
        EXPECT_NE(entry.path().filename().string().rfind("debug_", 0), 0u) << entry.path();
}
