// A preset that uses a sample file, exported by one user and imported by another into a clean user
// folder: the archive carries the file, the import places it below the samples folder and the
// record follows, and the demo engine sounds the same with either copy.
#include "ControllerTestTools.h"

#include "FileTools.h"
#include "Engine/IProcessor.h"
#include "Params/InstrumentIds.h"
#include "Preset/ArchivePaths.h"
#include "Preset/PlaylistRecords.h"
#include "Preset/PresetImportExport.h"
#include "VST3/PluginPresetManager/PresetManager.h"
#include "actions/ISamplesManager.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace fs = std::filesystem;
using namespace ControllerTests;
using Norvane::JuceNorvaneLib::FileToImport;
using Norvane::JuceNorvaneLib::ISamplesManager;
using Norvane::JuceNorvaneLib::PresetData;
using Norvane::JuceNorvaneLib::PresetDataId;
using Norvane::JuceNorvaneLib::SPlaylists;
namespace ArchivePaths = Norvane::JuceNorvaneLib::ArchivePaths;

namespace {

const std::string kResources = BRISQUEL_PRODUCT_RESOURCES_DIR;
const std::string kSampleName = "Body Resonance.wav";
constexpr float kRate = 48000.0f;
constexpr int kBlock = 512;

std::string ReadFile(const fs::path& inPath)
{
    std::ifstream file(inPath, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
}

ISamplesManager::AudioSample SampleOf(const PresetData& inPreset)
{
    const std::string& bytes = inPreset.mDataMap.at("Body Sample");
    return ISamplesManager::AudioSample(bytes.data(), bytes.size());
}

class NullHandler : public Norvane::Processor::IProcessorHandler
{
public:
    void Log(const char*, int32_t) override {}
    void DumpData(const void*, size_t) override {}
};

// One second of a chord from the demo engine with the body sample at the path (none when empty):
// whole host blocks, no reverb; the left channel.
std::vector<float> RenderChord(const std::string& inBodySample)
{
    Norvane::DynamicLibrary library;
    EXPECT_TRUE(library.LoadLib(BRISQUEL_DEMO_ENGINE_PATH, false));
    auto entry = reinterpret_cast<Norvane::Processor::GetProcessorFactoryFunction>(
        library.GetSymbol(Norvane::Processor::kGetProcessorFactoryName));
    if (entry == nullptr)
        return {};
    std::unique_ptr<Norvane::Processor::IProcessorFactory> factory(entry());
    std::unique_ptr<Norvane::Processor::IProcessor> processor(factory->CreateProcessor());
    NullHandler handler;
    float rate = kRate;
    EXPECT_TRUE(processor->Initialize(&handler));
    EXPECT_TRUE(processor->SetUpProcessing(&rate));

    int32_t bodyId = -1;
    int32_t reverbId = -1;
    for (uint32_t i = 0; i < static_cast<uint32_t>(processor->GetInfo()->mParameterNumber); ++i)
    {
        int32_t id = -1;
        Norvane::Processor::ParamInfo info;
        if (!processor->GetParameterInfo(i, &id, &info))
            continue;
        if (std::strcmp(info.mName, "body_sample") == 0)
            bodyId = id;
        if (std::strcmp(info.mName, "reverb_amount") == 0)
            reverbId = id;
    }
    processor->SetParameter(reverbId, 0.0f);
    if (!inBodySample.empty())
    {
        uint32_t size = static_cast<uint32_t>(inBodySample.size() + 1);
        EXPECT_TRUE(processor->SetParameterData(bodyId, inBodySample.c_str(), &size));
        // The engine reads the file on a thread of its own: wait, generously, until it is ready.
        bool ready = false;
        for (int i = 0; i < 3000 && !ready; ++i)
        {
            char text[1100] = {};
            uint32_t room = sizeof text;
            ready = processor->GetParameterData(bodyId, text, &room) && std::string(text, room) == inBodySample;
            if (!ready)
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        EXPECT_TRUE(ready) << inBodySample;
    }

    std::vector<float> rendered;
    std::vector<float> left(kBlock), right(kBlock);
    float* outputs[2] = {left.data(), right.data()};
    const int blocks = static_cast<int>(kRate) / kBlock;
    for (int b = 0; b < blocks; ++b)
    {
        std::vector<NorvaneMIDIPacket> midi;
        for (uint8_t note : {48, 55, 64})
        {
            NorvaneMIDIPacket packet;
            packet.mLength = 3;
            packet.mData1 = note;
            if (b == 0)
            {
                packet.mStatus = 0x90;
                packet.mData2 = 100;
                midi.push_back(packet);
            }
            else if (b == blocks / 2)
            {
                packet.mStatus = 0x80;
                midi.push_back(packet);
            }
        }
        NorvaneProcessData data;
        data.mOutputs = outputs;
        data.mOutputChannelCount = 2;
        data.mSampleCount = kBlock;
        data.mMidiInputs = midi.data();
        data.mMidiInputCount = static_cast<int32_t>(midi.size());
        EXPECT_TRUE(processor->Process(&data));
        rendered.insert(rendered.end(), left.begin(), left.end());
    }
    processor->Terminate();
    processor.reset();
    factory.reset();
    return rendered;
}

double RmsDb(const std::vector<float>& inSignal)
{
    double sum = 0.0;
    for (float value : inSignal)
        sum += double(value) * value;
    return 10.0 * std::log10(sum / double(std::max<size_t>(inSignal.size(), 1)) + 1.0e-30);
}

double DifferenceRmsDb(const std::vector<float>& inFirst, const std::vector<float>& inSecond)
{
    std::vector<float> difference(inFirst.size());
    for (size_t i = 0; i < inFirst.size() && i < inSecond.size(); ++i)
        difference[i] = inFirst[i] - inSecond[i];
    return RmsDb(difference);
}

// A temporary folder that outlives the user folders of the test.
struct ScratchFolder
{
    ScratchFolder() : mPath(fs::temp_directory_path() / ("brisquel-archive-" + std::to_string(::getpid())))
    {
        fs::remove_all(mPath);
        fs::create_directories(mPath);
    }
    ~ScratchFolder()
    {
        std::error_code error;
        fs::remove_all(mPath, error);
    }
    fs::path mPath;
};

void SetUpInstrument(ControllerFolder& ioFolder)
{
    ioFolder.WriteParamFile();
    ioFolder.WriteProductActionsFile();
}

// An instrument's controller in a user folder of its own, initialised, with its samples manager.
struct Instrument
{
    ControllerFolder mFolder;
    ControllerHost mHost;
};

void StartInstrument(Instrument& ioInstrument)
{
    SetUpInstrument(ioInstrument.mFolder);
    ioInstrument.mHost.Create();
    ASSERT_EQ(ioInstrument.mHost.Initialize(), Steinberg::kResultOk);
    ASSERT_NE(ioInstrument.mHost.Controller()->GetSlot(0).mSamplesManager, nullptr);
}

} // namespace

TEST(PresetSampleArchive, ExportedPresetPlaysTheSameAfterImportIntoACleanUserFolder)
{
    ScratchFolder scratch;
    const fs::path ownSample = scratch.mPath / "Own" / kSampleName;
    fs::create_directories(ownSample.parent_path());
    fs::copy_file(kResources + "/" + kSampleName, ownSample);
    const std::string archive = (scratch.mPath / "Warm Body.nvp").string();

    {
        Instrument source;
        ASSERT_NO_FATAL_FAILURE(StartInstrument(source));
        ControllerHost& host = source.mHost;
        // Only files inside the samples folder are exported: the user's own sample lies there.
        const fs::path exported =
            fs::path(host.Controller()->GetSlot(0).mSamplesManager->GetSamplesFolder()) / "Own" / kSampleName;
        fs::create_directories(exported.parent_path());
        fs::copy_file(ownSample, exported);

        PresetData preset;
        preset.mId = PresetDataId("Mine", "Warm Body", "Keys", "Me");
        preset.mId.mInstrumentIndex = static_cast<int32_t>(InstrumentIds::GetCurrentInstrumentIndex());
        ISamplesManager::AudioSample chosen;
        chosen.SetPath(exported.string());
        chosen.mIndexerId = 0;
        chosen.mPathIndex = -1;
        preset.mDataMap["Body Sample"] = Norvane::JuceNorvaneLib::SerializeAudioSample(chosen);
        std::vector<PresetData> presets = {preset};
        ASSERT_TRUE(host.Controller()->GetPresetManager()->ExportPresets(archive, presets, SPlaylists()));
        EXPECT_EQ(std::string(SampleOf(presets[0]).mPath), "User/" + kSampleName);
    }

    // Imported as the browser imports it (into the folder the manager places the files in), and
    // with the samples manager's folder given.
    std::vector<fs::path> placedFiles;
    for (const bool givenFolder : {false, true})
    {
        SCOPED_TRACE(givenFolder ? "the samples folder given" : "the manager's folder");
        Instrument importing;
        ASSERT_NO_FATAL_FAILURE(StartInstrument(importing));
        ControllerFolder& clean = importing.mFolder;
        ControllerHost& host = importing.mHost;
        const std::string samplesFolder = host.Controller()->GetSlot(0).mSamplesManager->GetSamplesFolder();
        ASSERT_EQ(samplesFolder.rfind(clean.GetRoot().string(), 0), 0u) << samplesFolder;

        PresetManager* manager = host.Controller()->GetPresetManager();
        std::vector<PresetData> imported;
        SPlaylists playlists;
        ASSERT_TRUE(Norvane::JuceNorvaneLib::Import(
            ArchivePaths::Utf8ToWide(archive), imported, playlists,
            [manager](PresetData& ioPreset, std::vector<FileToImport>& ioFiles) {
                manager->ImportPresetFiles(ioPreset, ioFiles);
            },
            ArchivePaths::Utf8ToWide(givenFolder ? samplesFolder : manager->GetImportedFilesFolder())));
        EXPECT_EQ(fs::weakly_canonical(manager->GetImportedFilesFolder()), fs::weakly_canonical(samplesFolder));
        ASSERT_EQ(imported.size(), 1u);

        // The file lands in the preset's pack folder and the record names it there, relative to the
        // samples folder that entry 0 of indexer 0 always holds.
        const ISamplesManager::AudioSample record = SampleOf(imported[0]);
        EXPECT_EQ(std::string(record.mPath), "User/Mine/" + kSampleName);
        EXPECT_EQ(record.mIndexerId, 0);
        EXPECT_EQ(record.mPathIndex, 0);
        // The importing instance's samples manager finds it there.
        std::string resolved;
        EXPECT_EQ(host.Controller()->GetSlot(0).mSamplesManager->ResolveSample(record, resolved), 0);
        const fs::path placed = fs::path(samplesFolder) / record.mPath;
        EXPECT_EQ(fs::weakly_canonical(resolved), fs::weakly_canonical(placed));
        EXPECT_EQ(ReadFile(placed), ReadFile(ownSample));
        EXPECT_FALSE(fs::exists(scratch.mPath / "User")) << "nothing is written beside the archive";
        // Kept for the sound's comparison below, once this user folder is gone.
        if (givenFolder)
        {
            placedFiles.push_back(scratch.mPath / ("placed-" + kSampleName));
            fs::copy_file(placed, placedFiles.back());
        }
    }
    ASSERT_EQ(placedFiles.size(), 1u);
    const fs::path placed = placedFiles.front();

    const std::vector<float> before = RenderChord(ownSample.string());
    const std::vector<float> after = RenderChord(placed.string());
    const std::vector<float> dry = RenderChord("");
    ASSERT_EQ(before.size(), after.size());
    EXPECT_GT(RmsDb(before), -40.0);
    EXPECT_NEAR(RmsDb(after), RmsDb(before), 0.1);
    // The same sound, and not the dry one: the sample really plays.
    EXPECT_LT(DifferenceRmsDb(after, before), RmsDb(before) - 60.0);
    EXPECT_GT(DifferenceRmsDb(dry, before), RmsDb(before) - 40.0);
}
