/*
 * Loads whole parameter files through ContentLoader and checks the result code, the log lines and
 * the process-wide tables the load fills: instrument descriptors, names, identifiers and
 * processors. Load answers 0 for a first read, 1 when the path was already read, and 3 for a
 * failure. A test usually copies a file to a path of its own, loads it, then reads the tables
 * through Entry and Named. The fixture destroys those tables before and after each test, and tests
 * that load several files also reset them between loads. Two further tests compare the attribute
 * look-up and number reading helpers with the standard ones.
 */
#include "LoaderTestTools.h"
#include "ParamsTestLog.h"

#include "Common/HostApplication.h"
#include "NorvaneProcessor/ContentLoader.h"
#include "NorvaneProcessor/ProcessorDescriptors.h"
#include "Params/InstrumentIds.h"
#include "Params/InstrumentParamDesc.h"
#include "Params/LoaderTools.h"
#include "Params/ParamDescriptor.h"
#include "Resources.h"
#include "xml_tools.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <iterator>
#include <fstream>
#include <map>
#include <ostream>
#include <sstream>
#include <stdexcept>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

using namespace Norvane::WrapperLib;
using ::testing::Contains;
using ::testing::ElementsAre;
using ::testing::ElementsAreArray;
using ::testing::Not;
using ::testing::StartsWith;
using Flag = ParamDescriptor::Flag;

namespace {

// The closing slash matters, because file names are appended to this text directly.
const std::string kDataFolder = std::string(BRISQUEL_TEST_DATA_DIR) + "/loader/";
const std::string kProductFile = std::string(BRISQUEL_PRODUCT_RESOURCES_DIR) + "/Brisquel 2.xml";

constexpr size_t kNbProductVstParams = 37;      // in the "vst" node of the product's file
constexpr size_t kNbProductInternalParams = 257; // in its "internal" node (128 keyboard notes, 3 of the body sample, 5 of its markers, 24 of the macros, 3 of the editor's displays of the engine, 25 of the sequencer page (its steps' link groups among them), 9 of the velocity response, 9 of the demo editor's read-outs, link, EQ copy and page, 27 of the MSEG page, the bass band switch, 4 of the sound design tips)
// Appended right after the file's own VST parameters, from VST_ProgramChange at offset 0 to "Oct
// Plus" at offset 16.
constexpr size_t kNbReservedVst = 17;
// 16 MIDI channels with 130 controllers each, numbered 0 to 129: 16 * 130 = 2080.
constexpr size_t kNbHelpers = 2080;
// Closes the internal list: offset 0 is __Mapped__0, offset 39 is __HW_Mapped__19 and offset 45,
// the last, is "Supports Samplerate".
constexpr size_t kNbReservedInternal = 46;

// CopyToFreshFolder adds to this list and TearDown deletes the folders and empties it. It has no
// lock, so files are copied on the test's own thread before any other thread starts.
std::vector<std::filesystem::path>& CreatedFolders()
{
    static std::vector<std::filesystem::path> sFolders;
    return sFolders;
}

// The load-once state is process-wide and keyed by path: every load of a test gets a path of its
// own, a copy of the file in a fresh folder (removed when the test ends).
std::string CopyToFreshFolder(const std::string& inSource, const std::string& inName)
{
    // The process id separates concurrent test processes, and the counter separates the loads
    // inside one process.
    static std::atomic<int> sCounter{0};
    const std::filesystem::path folder = std::filesystem::temp_directory_path() /
                                         ("content_loader_tests_" + std::to_string(::getpid()) + "_" +
                                          std::to_string(sCounter++));
    std::filesystem::create_directories(folder);
    // Registered before the copy, which throws on failure, so TearDown removes the folder even
    // then.
    CreatedFolders().push_back(folder);
    const std::filesystem::path target = folder / inName;
    std::filesystem::copy_file(inSource, target, std::filesystem::copy_options::overwrite_existing);
    return target.string();
}

// Index 0 is the instrument a default-constructed loader fills. The reference points into the
// singleton, so it must not be kept across ResetTables.
InstrumentParamDesc& Entry(size_t inIndex = 0)
{
    return InstrumentParamDescArray::GetInstance()->GetEntry(inIndex);
}

std::vector<std::string> VstNames(const InstrumentParamDesc& inInstrument, size_t inCount)
{
    std::vector<std::string> names;
    // Stops at the end of the list, so a load that produced too few parameters shows up as a
    // failed comparison and not as a read past the end.
    for (size_t i = 0; i < inCount && i < inInstrument.mVstParamDescriptors.size(); ++i)
        names.push_back(inInstrument.mVstParamDescriptors[i].mName);
    return names;
}

// Works for both lists, since the identifier tells VST and internal parameters apart. An unknown
// name records a failure but does not stop the test, which then goes on with the descriptor of
// whatever identifier is left.
const ParamDescriptor& Named(const InstrumentParamDesc& inInstrument, const std::string& inName)
{
    uint32_t id = 0;
    EXPECT_TRUE(inInstrument.FindParamIdByName(inName, id)) << inName;
    return inInstrument.GetDescriptor(id);
}

// The message of a logged "[XML] Error on parse file <path> : <text>" line, with the
// "(location::Line n)" that a CException appends cut off; empty when no such line was logged.
std::string LoggedParseError(const ScopedLogCapture& inLog, const std::string& inPath)
{
    // The path is part of the prefix, so error lines about other files are passed over.
    const std::string prefix = "[XML] Error on parse file " + inPath + " : ";
    for (const std::string& message : inLog.Messages())
    {
        if (message.compare(0, prefix.size(), prefix) != 0)
            continue;
        std::string text = message.substr(prefix.size());
        const size_t line = text.rfind("::Line ");
        if (line != std::string::npos && text.back() == ')' &&
            text.find_first_not_of("0123456789", line + 7) == text.size() - 1)
        {
            // Searches backwards from the location, so parentheses inside the message itself, as
            // in "Node (rootnode) required", are kept.
            const size_t open = text.rfind('(', line);
            if (open != std::string::npos)
                text.erase(open);
        }
        return text;
    }
    return {};
}

// Gives each test empty tables, a known resources folder and host type 0. All of these are
// process-wide, so TearDown has to undo them or the next test would inherit them.
class ContentLoaderTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ResetTables();
        Norvane::Resources::GetInstance()->SetResourcesFolder(kDataFolder);
        SetHostApplicationType(0);
    }
    void TearDown() override
    {
        for (const std::filesystem::path& folder : CreatedFolders())
        {
            // This overload reports through the error code and does not throw on a folder that
            // cannot be removed, so the rest of the clean-up still runs.
            std::error_code ignored;
            std::filesystem::remove_all(folder, ignored);
        }
        CreatedFolders().clear();
        ResetTables();
        Norvane::Resources::GetInstance()->SetResourcesFolder("");
        ClearHostApplicationType();
    }
    // Both tables go together, because parameter descriptors refer to processors by id. Destroying
    // them does not replace the need for a new path: a test that loads in a loop calls this and
    // also copies the file afresh.
    static void ResetTables()
    {
        InstrumentParamDescArray::DestroyInstance();
        ProcessorDescriptors::DestroyInstance();
    }

    // The product's file, loaded for the own instrument from a path of its own.
    int LoadProduct(const std::string& inHostName = "Test Host")
    {
        // The loader can go away after the call, since what was read stays in the singletons,
        // where the tests look it up through Entry.
        ContentLoader loader;
        return loader.Load(CopyToFreshFolder(kProductFile, "Brisquel 2.xml"), inHostName);
    }
};

} // namespace

TEST_F(ContentLoaderTest, ProductFileLoadsWithTheCountsOfItsListsAndTheReservedParameters)
{
    // Each line of this text names a log category and the lowest level to capture. The capture has
    // to exist before the load, or the lines checked below would be lost.
    ScopedLogCapture log("description info\nparameters info\n");
    const std::string path = CopyToFreshFolder(kProductFile, "Brisquel 2.xml");
    ContentLoader loader;
    ASSERT_EQ(loader.Load(path, "Test Host"), 0);

    // 37 + 17 + 2080 = 2134 VST parameters, and 257 + 46 = 303 internal ones.
    const size_t nbVst = kNbProductVstParams + kNbReservedVst + kNbHelpers;
    const size_t nbInternal = kNbProductInternalParams + kNbReservedInternal;
    const std::vector<std::string> messages = log.Messages();
    EXPECT_THAT(messages, Contains("[XML] Parse file OK"));
    EXPECT_THAT(messages, Contains("[XML] Nb Vst      Params = " + std::to_string(nbVst)));
    EXPECT_THAT(messages, Contains("[XML] Nb Internal Params = " + std::to_string(nbInternal)));
    EXPECT_THAT(messages, Contains("Parsing processor contents file " + path));
    // The errors of the mandatory parameter check begin with this text, so none of them may appear
    // for the product's file.
    EXPECT_THAT(messages, Not(Contains(StartsWith("[XML] Internal Params"))));

    const InstrumentParamDesc& piano = Entry();
    // These two are assertions because the code below indexes both lists by position.
    ASSERT_EQ(piano.mVstParamDescriptors.size(), nbVst);
    ASSERT_EQ(piano.mInternalParamDescriptors.size(), nbInternal);
    EXPECT_EQ(piano.mVersion.mMajor, 2);
    EXPECT_EQ(piano.mVersion.mMinor, 0);
    EXPECT_EQ(piano.mInstrumentVersionGenerated, "");

    // The engine named by the file is the main instance of every parameter.
    const auto& processors = ProcessorDescriptors::GetInstance()->GetDescriptors();
    ASSERT_EQ(processors.size(), 1u);
    EXPECT_EQ(processors[0].mProcessorInstanceName, "BrisquelPiano");
    EXPECT_EQ(processors[0].mLibraryPath, "Engines/BrisquelDemoEngine.so");
    EXPECT_EQ(loader.GetMainProcessorInstanceName(), "BrisquelPiano");

    // Reserved VST parameters after the file's own, then the MIDI-CC helpers channel by channel.
    const auto& vst = piano.mVstParamDescriptors;
    EXPECT_EQ(vst[kNbProductVstParams].mName, "VST_ProgramChange");
    EXPECT_EQ(vst[kNbProductVstParams].mItemTexts.size(), 128u);
    EXPECT_EQ(vst[kNbProductVstParams + 12].mName, "Previous Preset");
    EXPECT_EQ(vst[kNbProductVstParams + 13].mName, "Next Preset");
    EXPECT_EQ(vst[kNbProductVstParams + 16].mName, "Oct Plus");
    EXPECT_EQ(piano.mFirstMIDIHelper, kNbProductVstParams + kNbReservedVst);
    // A helper sits at (channel - 1) * 130 + controller after the first one: controller 0 of
    // channel 2 is at 130, and controller 129 of channel 16 is at 15 * 130 + 129 = 2079, the last
    // parameter of the list.
    EXPECT_EQ(vst[piano.mFirstMIDIHelper + 7].mName, "MIDI CC helper 7 [1]");
    EXPECT_EQ(vst[piano.mFirstMIDIHelper + 130].mName, "MIDI CC helper 0 [2]");
    EXPECT_EQ(vst.back().mName, "MIDI CC helper 129 [16]");
    EXPECT_EQ(vst.back().mDisplayName, "MIDI CC helper 129 [16]");
    EXPECT_EQ(vst.back().mVstFlags, ParamDescriptor::kVstMidiCCHelper);
    EXPECT_FALSE(vst.back().mSentToEngine);
    EXPECT_EQ(vst.back().mDefaultValue.GetFloat(), -1.0f);
    EXPECT_TRUE(vst.back().mFlags.none());
    // Each helper is found by its exact name, and no other text is taken for one.
    const std::pair<const char*, uint32_t> names[] = {
        {"MIDI CC helper 0 [1]", 0},      {"MIDI CC helper 7 [1]", 7},   {"MIDI CC helper 0 [2]", 130},
        {"MIDI CC helper 129 [16]", 2079}, {"MIDI CC helper 07 [1]", ~0u}, {"MIDI CC helper 7 [01]", ~0u},
        {"MIDI CC helper 130 [1]", ~0u},   {"MIDI CC helper 0 [0]", ~0u},  {"MIDI CC helper 0 [17]", ~0u},
        {"MIDI CC helper 7 [1] ", ~0u},    {"MIDI CC helper 7 [1", ~0u},   {"MIDI CC helper  7 [1]", ~0u},
        {"midi CC helper 7 [1]", ~0u},     {"MIDI CC helper -1 [1]", ~0u}, {"MIDI CC helper 4294967303 [1]", ~0u}};
    // An offset of ~0u marks a text that must not be found. These differ from a real name by a
    // leading zero, a blank, the case of a letter or a number out of range. 4294967303 is 2^32 +
    // 7, which would pass for controller 7 if it were cut to 32 bits.
    for (const auto& [name, offset] : names)
    {
        SCOPED_TRACE(name);
        uint32_t found = 0;
        ASSERT_EQ(piano.FindParamIdByName(name, found), offset != ~0u);
        if (offset != ~0u)
        {
            EXPECT_EQ(found, piano.mFirstMIDIHelper + offset);
            EXPECT_EQ(vst[found].mName, name);
        }
    }

    // The mandatory internal parameters open the internal list; the reserved ones close it.
    const auto& internal = piano.mInternalParamDescriptors;
    EXPECT_EQ(internal[0].mName, "PluginEnabled");
    EXPECT_EQ(internal[5].mName, "CPU");
    EXPECT_EQ(internal[kNbProductInternalParams].mName, "__Mapped__0");
    EXPECT_EQ(internal[kNbProductInternalParams + 39].mName, "__HW_Mapped__19");
    EXPECT_EQ(internal.back().mName, "Supports Samplerate");
    EXPECT_EQ(internal.back().mProcessorId, 0);
    // A loader built without a list of controllers falls back to the single item "None"; a slot
    // loader puts its own list here.
    EXPECT_EQ(Named(piano, "MIDI Controller").mItemTexts, std::vector<std::string>{"None"});
    uint32_t id = 0;
    ASSERT_TRUE(piano.FindParamIdByName("MIDI Channel", id));
    // An internal identifier is the position in the internal list with one extra bit set, so
    // position 3 cannot be confused with VST parameter 3.
    EXPECT_EQ(id, 3u | kInternalParamBit);
}

TEST_F(ContentLoaderTest, ProductFileParametersCarryTheirAttributes)
{
    ASSERT_EQ(LoadProduct(), 0);
    const InstrumentParamDesc& piano = Entry();

    // The order is part of the contract, since a VST parameter is identified by its position in
    // this list.
    EXPECT_THAT(VstNames(piano, kNbProductVstParams),
                ElementsAre("Volume", "Brightness", "Decay", "Release", "Velocity Curve", "Reverb Amount",
                            "Reverb Type", "Tuning", "Transpose", "Polyphony", "EQ_Low_Gain", "EQ_Mid_Gain",
                            "EQ_High_Gain", "VST3_CtrlSustainOnOff", "VST3_CtrlSustenutoOnOff",
                            "VST3_CtrlSoftPedalOnOff", "VST3_CtrlExpression", "Piano Model", "Macro1", "Macro2", "Macro3",
                            "Macro4", "Macro5", "Macro6", "Macro7", "Macro8", "Attack", "Sustain", "Key Range Low", "Key Range High",
                            "EQ_Low_Freq", "EQ_Low_Q", "EQ_Mid_Freq", "EQ_Mid_Q", "EQ_High_Freq", "EQ_High_Q",
                            "Output Level"));

    const ParamDescriptor& volume = Named(piano, "Volume");
    EXPECT_EQ(volume.mProcessorParamName, "volume");
    EXPECT_EQ(volume.mUnit, "dB");
    // The file gives the default as 0 dB on a range from -60 to 6, so the normalized value is (0 +
    // 60) / 66.
    EXPECT_FLOAT_EQ(volume.mDefaultValue.GetFloat(), 60.0f / 66.0f);
    EXPECT_TRUE(volume.mResetable);
    EXPECT_EQ(volume.mVstFlags, ParamDescriptor::kVstCanAutomate);

    const ParamDescriptor& decay = Named(piano, "Decay");
    // An assertion, because the first version entry is read next.
    ASSERT_EQ(decay.mVersionedItems.size(), 2u);
    EXPECT_EQ(decay.mVersionedItems[0].mVersion.mMajor, 1); // from the string constant FIRST_RELEASE
    EXPECT_FLOAT_EQ(decay.mMapping.mMax, 30.0f);

    EXPECT_EQ(Named(piano, "Brightness").mDisplayName, "Tone");
    EXPECT_THAT(Named(piano, "Velocity Curve").mItemTexts, ElementsAre("Soft", "Medium", "Hard", "Fixed"));
    EXPECT_THAT(Named(piano, "Reverb Type").mDiscreteProcessorValues, ElementsAre(1, 2, 3));
    EXPECT_EQ(Named(piano, "Transpose").mItemTexts.size(), 25u);
    // With 25 items the positions run from 0 to 24, and 0.5 selects the middle one, 12.
    EXPECT_FLOAT_EQ(Named(piano, "Transpose").mDefaultValue.GetFloat(), 0.5f);
    EXPECT_THAT(Named(piano, "Polyphony").mItemTexts, ElementsAre("32", "64", "96", "128"));

    // Nested blocks with a name list and engine-name parts.
    const ParamDescriptor& bass = Named(piano, "EQ_Low_Gain");
    // The internal name, the displayed name and the engine's name of a block parameter are
    // composed separately: Low, Bass and band1 all stand for the same repetition.
    EXPECT_EQ(bass.mDisplayName, "EQ Bass Gain");
    EXPECT_EQ(bass.mProcessorParamName, "eq_band1_gain");
    EXPECT_EQ(Named(piano, "EQ_High_Gain").mProcessorParamName, "eq_band3_gain");

    // The sustain pedal is linked to controller 64 and is no longer automatable or learnable.
    const ParamDescriptor& sustain = Named(piano, "VST3_CtrlSustainOnOff");
    EXPECT_EQ(sustain.mDisplayName, "Sustain Pedal");
    EXPECT_EQ(sustain.mVstFlags, ParamDescriptor::kVstNoFlags);
    EXPECT_FALSE(sustain.mMidiAssignable);
    // 13 is the position of the pedal in the list above, counted from 0. No parameter is linked to
    // 129, so the map has no entry for it.
    EXPECT_EQ(piano.mSteinbergIdToParamIndex.at(64), 13);
    EXPECT_EQ(piano.mSteinbergIdToParamIndex.count(129), 0u);

    const ParamDescriptor& meter = Named(piano, "Output Level");
    EXPECT_EQ(meter.mVstFlags, ParamDescriptor::kVstMeterValue);
    EXPECT_FALSE(meter.HasFlag(Flag::kSavedInPreset));

    // Internal parameters: keyboard notes, completed mandatory flags, "PresetLoading".
    for (const char* name : {"KeyboardNote1", "KeyboardNote128"})
    {
        const ParamDescriptor& note = Named(piano, name);
        // The two flags are independent: a note goes to the processor but stops there and is not
        // passed on to the engine.
        EXPECT_TRUE(note.HasFlag(Flag::kTransmittedToProcessor)) << name;
        EXPECT_FALSE(note.mSentToEngine) << name;
    }
    const ParamDescriptor& assignment = Named(piano, "ParamIdMidiAssignmentChanged");
    EXPECT_EQ(assignment.mDefaultValue.GetDataSize(), 24u);
    EXPECT_TRUE(assignment.HasFlag(Flag::kTransmittedToProcessor));
    // One item for all channels and 16 for the single ones.
    EXPECT_EQ(Named(piano, "MIDI Channel").mItemTexts.size(), 17u);
    const ParamDescriptor& presetLoading = Named(piano, "PresetLoading");
    EXPECT_TRUE(presetLoading.HasFlag(Flag::kIgnoreOnLoad));
    EXPECT_FALSE(presetLoading.HasFlag(Flag::kSavedInState));
    EXPECT_TRUE(Named(piano, "GUI Size").HasFlag(Flag::kSavedInPrefFile));
    // The body sample's markers: saved in presets, kept from the engine, trims and loop over the whole sample.
    for (const auto& [name, value] : std::vector<std::pair<const char*, float>>{
             {"Sample Start", 0.0f}, {"Sample End", 1.0f}, {"Loop Start", 0.0f}, {"Loop End", 1.0f}, {"Loop Active", 0.0f}})
    {
        const ParamDescriptor& marker = Named(piano, name);
        EXPECT_TRUE(marker.HasFlag(Flag::kSavedInPreset)) << name;
        EXPECT_FALSE(marker.mSentToEngine) << name;
        EXPECT_FLOAT_EQ(marker.mDefaultValue.GetFloat(), value) << name;
    }
    EXPECT_THAT(Named(piano, "Loop Active").mItemTexts, ElementsAre("Off", "On"));
    EXPECT_TRUE(Named(piano, "CPU").mEngineListener);
}

TEST_F(ContentLoaderTest, VstParameterListIsLoggedUpToTheFirstNonAutomatableOne)
{
    ScopedLogCapture log("parameters info\n");
    ASSERT_EQ(LoadProduct(), 0);
    std::string expected = "VST Parameters:\n";
    const char* const names[] = {"Volume", "Tone", "Decay", "Release", "Velocity Curve", "Reverb Amount",
                                 "Reverb Type", "Tuning", "Transpose", "Polyphony", "EQ Bass Gain",
                                 "EQ Middle Gain", "EQ Treble Gain", "Sustain Pedal", "Sostenuto Pedal",
                                 "Soft Pedal", "Expression", "Piano Model", "Macro 1", "Macro 2", "Macro 3",
                                 "Macro 4", "Macro 5", "Macro 6", "Macro 7", "Macro 8", "Attack", "Sustain", "Key Range Low",
                                 "Key Range High", "EQ Bass Freq", "EQ Bass Q", "EQ Middle Freq", "EQ Middle Q",
                                 "EQ Treble Freq", "EQ Treble Q"};
    // The list uses displayed names and ends at index 35, just before the meter Output Level at
    // 36. Sustain Pedal is still in it at 13, although its link to a controller has taken away its
    // automatable flag by the end of the load.
    for (size_t i = 0; i < std::size(names); ++i)
        expected += std::to_string(i) + ": " + names[i] + "\n";
    EXPECT_THAT(log.Messages(), Contains(expected));
}

TEST_F(ContentLoaderTest, SecondLoadOfAPathReadsNothing)
{
    ScopedLogCapture log("description notice\n");
    // One path for both loaders on purpose: a second copy would count as a new file and be read
    // again.
    const std::string path = CopyToFreshFolder(kProductFile, "Brisquel 2.xml");
    ContentLoader processorSide;
    ASSERT_EQ(processorSide.Load(path, "Test Host"), 0);
    const size_t nbVst = Entry().mVstParamDescriptors.size();

    // Drops the lines of the first load, so the exact comparison below covers the second one
    // alone.
    log.Clear();
    ContentLoader controllerSide;
    EXPECT_EQ(controllerSide.Load(path, "Test Host"), 1);
    EXPECT_THAT(log.Messages(), ElementsAre("File already initialized " + path));
    EXPECT_EQ(Entry().mVstParamDescriptors.size(), nbVst);
}

TEST_F(ContentLoaderTest, ConcurrentLoadsOfOnePathReadItOnce)
{
    const std::string path = CopyToFreshFolder(kProductFile, "Brisquel 2.xml");
    // -1 is not an answer of Load, so a thread that did not store its result would be noticed. The
    // vector has its full size from the start, and each thread writes its own element, so no lock
    // is needed.
    std::vector<int> results(4, -1);
    std::vector<std::thread> threads;
    for (size_t i = 0; i < results.size(); ++i)
        threads.emplace_back([&, i] {
            ContentLoader loader;
            results[i] = loader.Load(path, "Test Host");
        });
    for (std::thread& thread : threads)
        thread.join();
    // Which thread does the reading is left to chance, so the results are sorted before the
    // comparison: one 0 for the reader and 1 for the three others.
    std::sort(results.begin(), results.end());
    EXPECT_THAT(results, ElementsAre(0, 1, 1, 1));
    // A second read of the file would show here as extra parameters.
    EXPECT_EQ(Entry().mVstParamDescriptors.size(), kNbProductVstParams + kNbReservedVst + kNbHelpers);
}

TEST_F(ContentLoaderTest, FailedLoadIsReportedAsFailedToEveryLaterCaller)
{
    ScopedLogCapture log("description notice\n");
    const std::string path = CopyToFreshFolder(kDataFolder + "ids_automatable_order.xml", "ids_automatable_order.xml");
    ContentLoader first;
    // The refused file breaks a rule after some parameters were already stored, which makes it
    // possible to see what a failed load leaves behind.
    EXPECT_EQ(first.Load(path, ""), 3);
    // What was read before the error stays in the tables...
    EXPECT_EQ(Entry().mVstParamDescriptors.size(), 2u);

    // ...but no second plug-in object takes them for a loaded instrument.
    log.Clear();
    ContentLoader second;
    EXPECT_EQ(second.Load(path, ""), 3);
    // The first line is the same as after a successful read. The second line and the result 3 are
    // what tell the caller that the tables cannot be used.
    EXPECT_THAT(log.Messages(), ElementsAre("File already initialized " + path,
                                            "[XML] Earlier read failed, file not loaded " + path));
    EXPECT_EQ(Entry().mVstParamDescriptors.size(), 2u);
}

TEST_F(ContentLoaderTest, EmptyPathFailsWithoutReading)
{
    // What the load-once step runs for a path never seen before.
    struct Loader : ContentLoader
    {
        using ContentLoader::ContentLoader;
        using ContentLoader::ReadContent;
    };
    ScopedLogCapture log("description notice\n");
    // The loader is for index 2, and the instrument table must then have rows 0 to 2 even though
    // the read fails.
    Loader loader(2);
    EXPECT_EQ(loader.ReadContent(nullptr), 3);
    EXPECT_THAT(log.Messages(), Contains("[XML] File not initialized, unlock and exit."));
    EXPECT_EQ(InstrumentParamDescArray::GetInstance()->GetSize(), 3u);
}

TEST_F(ContentLoaderTest, SlotInstrumentHasNoHelpersAndTheFirstGenerationKeepsItsUnusedControls)
{
    // The own instrument has to be loaded first, because its file supplies the processor list that
    // the slot instrument relies on.
    ASSERT_EQ(LoadProduct(), 0);
    // The first generation's file, loaded into a slot as the instrument of row 16: its engine is
    // listed by the own file (here the same instance name), its own "processor" node is not read.
    ContentLoader slotLoader(InstrumentIds::kBrisquelIndex, {"Keys 49", "Keys 61"});
    ASSERT_EQ(slotLoader.Load(CopyToFreshFolder(kProductFile, "Brisquel.xml"), "Test Host"), 0);

    // The table grows up to the slot's row, so its size is the index plus one. The processor list
    // stays at one entry, since the slot's file adds none.
    EXPECT_EQ(InstrumentParamDescArray::GetInstance()->GetSize(), InstrumentIds::kBrisquelIndex + 1u);
    EXPECT_EQ(ProcessorDescriptors::GetInstance()->GetDescriptors().size(), 1u);
    const InstrumentParamDesc& slot = Entry(InstrumentIds::kBrisquelIndex);
    EXPECT_EQ(slot.mVstParamDescriptors.size(), kNbProductVstParams + kNbReservedVst);
    // All bits set means that the instrument has no helpers, so the look-up by name below must
    // fail as well.
    EXPECT_EQ(slot.mFirstMIDIHelper, static_cast<uint32_t>(~0));
    uint32_t helper = 0;
    EXPECT_FALSE(slot.FindParamIdByName("MIDI CC helper 0 [1]", helper));
    // In the own instrument these two positions are "Previous Preset" and "Next Preset". Here they
    // keep their places under other names, so the parameters after them do not move.
    EXPECT_EQ(slot.mVstParamDescriptors[kNbProductVstParams + 12].mName, "Unused");
    EXPECT_EQ(slot.mVstParamDescriptors[kNbProductVstParams + 13].mName, "Unused2");
    EXPECT_THAT(Named(slot, "MIDI Controller").mItemTexts, ElementsAre("Keys 49", "Keys 61"));
}

// One small file per refusal: the load answers 3 and logs the error with its exact text.
TEST_F(ContentLoaderTest, RefusedFilesAndTheirMessages)
{
    struct Case
    {
        const char* mFile;
        std::string mMessage;
    };
    const std::string data = kDataFolder;
    // Messages are compared in full, including a closing blank where there is one. Some rows sit
    // right at a limit: a minor version must stay below 127, an item of 257 characters is too
    // long, and default_item 5 is refused for 5 values because items are counted from 0.
    const Case cases[] = {
        // The document.
        {"doc_version_minor.xml", "Version minor should be inferior to 127"},
        {"doc_two_vst.xml", "Only one vst node is allowed"},
        {"doc_two_internal.xml", "Only one internal node is allowed"},
        {"doc_no_internal.xml", "Node (internal) required not defined "},
        {"doc_no_rootnode.xml", "Node (rootnode) required not defined "},
        {"doc_constants_kind.xml", "[Param XML] Couldn't parse constants node."},
        {"doc_item_list_twice.xml", "Duplicated Item List name Modes"},
        // Parameter attributes.
        {"param_name_missing.xml", "Attribute (name) required not defined"},
        {"param_processor_unknown.xml", "Processor name not defined Soundboard"},
        {"param_processor_required.xml", "Attribute (processor_instance) required not defined"},
        {"param_data_in_vst.xml", "Param Data not allowed in vst params Blob"},
        {"param_variablesize.xml", "Blob: variablesize param MUST have transmittedtoprocessor=\"0\""},
        {"param_datainit_float.xml", "Blob: When using datainitval, the datasize should be a multiple of 4"},
        {"param_datainit_byte.xml", "Blob: byte datainitval must be between 0 and 255."},
        {"param_internal_midiassignable.xml", "An internal parameter cannot be midiassignable : Level"},
        {"param_mapping_param_missing.xml", "Attribute (mapping_param) required not defined"},
        {"param_mapping_and_amount.xml",
         "Param Map can't have is_mapping_param and is_mapping_amount_param at the same time."},
        {"param_macro_and_mapping.xml", "Param Macro can't have is_macro_name_param and is_mapping_param or "
                                        "is_mapping_amount_param at the same time."},
        {"param_macro_not_data.xml",
         "Parameter with is_macro_name_param must be a data parameter. (requires attribute datasize)"},
        {"param_default_both.xml", "Param Volume: can't have both defaultvalnorm and defaultvalmapped."},
        {"param_useless_vstnoflag.xml", "Useless parameters vstnoflag"},
        {"param_useless_bypass.xml", "Useless parameters bypass"},
        {"param_useless_automatable.xml", "Useless parameters CanAutomate"},
        {"param_useless_midicc.xml", "Useless parameters IsMidiCCHelper"},
        {"param_useless_meter.xml", "Useless parameters metervalue"},
        {"param_vst_flags_exclusive.xml",
         "Attributes vstnoflag, bypass, automatable, midicc, and isprogramchange are exclusive."},
        {"param_internal_vst_flags.xml", "Internal parameter Level can't have vst flags."},
        {"param_optimizesave.xml", "Volume: Can't have optimizesave if optimizesaveload is present."},
        {"param_optimizeload.xml", "Volume: Can't have optimizeload if optimizesaveload is present."},
        {"param_optimizeload_ignore.xml", "Volume: Can't have optimizeload and ignoreonload on a parameter."},
        {"param_file_indexer.xml", "Folders: file indexer param MUST have transmittedtoprocessor=\"0\""},
        {"param_audio_sample.xml",
         "Sample: audio sample object param MUST have processor_paramname=\"DONT_TRANSMIT_TO_ENGINE\""},
        {"param_bool_invalid.xml",
         "Invalid argument for attribute resetable in node Volume: required 0 or 1 instead of : yes"},
        // Blocks and included files.
        {"block_node_not_enabled.xml", "Node not enabled parm under parent vst"},
        {"block_name_missing.xml", "Attribute (name) required not defined"},
        {"block_nbblock_missing.xml", "Attribute (nbblock) required not defined"},
        {"block_nbblock_negative.xml", "Bad nbblock in block Osc: -1"},
        {"block_firstblock_invalid.xml", "invalid stoul argument"},
        {"block_name_list_missing.xml", "can't find item_list OscNames for block Osc"},
        {"block_name_list_count.xml", "item_list OscNames has 3 values but block Osc expects 4"},
        {"block_paramid.xml", "Missing param id 1 (Block Osc has id 3)"},
        {"block_filename_missing.xml", "Attribute (filename) required not defined"},
        {"block_include_no_rootnode.xml", "Node (rootnode) required not defined "},
        {"block_include_empty.xml", "Node (rootnode) required not defined "},
        {"block_include_self.xml", "Parameter file includes itself: " + data + "include_self.xml"},
        {"block_include_cycle.xml", "Parameter file includes itself: " + data + "include_cycle_a.xml"},
        // Items and item lists.
        {"items_versioned_in_list.xml", "Modes: can't have versionned item_list inside another item_list."},
        {"items_versioned_and_normal.xml", "Mode: can't have versionned item_list and normal items in the same param."},
        {"items_text_missing.xml", "Attribute (text) required not defined"},
        {"items_list_name_missing.xml", "Attribute (name) required not defined"},
        {"items_too_long.xml", "Item too long " + std::string(257, 'x')},
        {"items_processorvalue_missing.xml", "Attribute (processorvalue) required not defined"},
        {"items_non_int.xml",
         "Mode uses a non int discrete value, the items should be mapped to int values for the processor"},
        {"items_to_and_nb.xml", "Voices: 'to' and 'nb' are mutually exclusive."},
        {"items_from_alone.xml", "Voices: 'from' requires 'to' or 'nb'."},
        {"items_list_not_existing.xml", "Item List Modes not existing"},
        {"items_not_only_node.xml", "Can't use item_list with processor_value attributes when it's not the only node."},
        {"items_versions_order.xml", "Versionned item lists must be ordered by version number"},
        {"items_default_item.xml", "Mode: default_item 5 invalid. Parameter has 5 discrete values."},
        // Identifiers and names.
        {"ids_missing.xml", "Missing param id 0 (Volume has id 1)"},
        {"ids_duplicate.xml", "Duplicate param id 0 in Tone"},
        {"ids_duplicate_name.xml", "Volume: duplicate parameter name."},
        {"ids_automatable_order.xml",
         "Parameter Tone can't be automatable because the previous parameter  is non automatable."},
        // Reserved parameters.
        {"reserved_no_main.xml", "No main processor !"},
        {"reserved_name_taken.xml", "VST_ProgramChange: duplicate parameter name."},
        {"reserved_helper_name_taken.xml", "MIDI CC helper 5 [3]: duplicate parameter name."},
        {"reserved_helper_name_internal.xml", "MIDI CC helper 129 [16]: duplicate parameter name."},
        {"reserved_preset_loading_vst.xml", "GetDescriptorForInternalNorvaneMandatoryParameter"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.mFile);
        // The rows share one test, so the tables are emptied by hand; parameters kept from the
        // previous row could cause duplicate name errors of their own.
        ResetTables();
        ScopedLogCapture log("description error\n");
        const std::string path = CopyToFreshFolder(data + c.mFile, c.mFile);
        ContentLoader loader;
        // The result is the same 3 for each refusal, so the logged text is what shows that the
        // intended rule was the one that fired.
        EXPECT_EQ(loader.Load(path, "Test Host"), 3);
        EXPECT_EQ(LoggedParseError(log, path), c.mMessage);
    }
}

// A missing required attribute is refused with the loader's source file as location: its file
// name alone, never the path it was built from.
TEST_F(ContentLoaderTest, MissingAttributesNameTheSourceFileOnly)
{
    // The opening parenthesis belongs to the searched text: with a folder in front of the file
    // name the parenthesis would no longer touch it, and the search would fail.
    const std::pair<const char*, const char*> cases[] = {
        {"param_name_missing.xml", "(ContentLoaderParamAttributes.cpp::Line "},
        {"block_name_missing.xml", "(ContentLoaderBlocks.cpp::Line "},
        {"items_text_missing.xml", "(ContentLoaderItems.cpp::Line "},
    };
    for (const auto& [file, location] : cases)
    {
        SCOPED_TRACE(file);
        ResetTables();
        ScopedLogCapture log("description error\n");
        const std::string path = CopyToFreshFolder(std::string(kDataFolder) + file, file);
        ContentLoader loader;
        EXPECT_EQ(loader.Load(path, "Test Host"), 3);
        // The raw line is searched here, because LoggedParseError cuts off the very location that
        // this test is about.
        const std::string prefix = "[XML] Error on parse file " + path + " : ";
        const std::vector<std::string> messages = log.Messages();
        const auto logged = std::find_if(messages.begin(), messages.end(), [&](const std::string& m) {
            return m.compare(0, prefix.size(), prefix) == 0;
        });
        ASSERT_NE(logged, messages.end());
        EXPECT_NE(logged->find(location), std::string::npos) << *logged;
    }
}

// The product's file with one value a host cannot take, or with an attribute so long that copying
// it into every parameter of a block would take seconds: refused, each with its message.
TEST_F(ContentLoaderTest, ValuesHostsCannotTakeAndOversizedAttributesAreRefused)
{
    // Read once in binary mode and kept, so each row edits a fresh copy of the same bytes.
    const std::string product = [] {
        std::ifstream file(kProductFile, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
    }();
    // These texts must appear in the product's file exactly as written. Each includes a
    // neighbouring attribute, so that the first match is the parameter meant and not another one
    // with the same value.
    const std::string expression = R"(processor_paramname="expression" defaultvalnorm="1")";
    const std::string volumeRange = R"(mapping-min="-60" mapping-max="6")";
    const std::string volumeDefault = R"(unit="dB" defaultvalmapped="0")";
    const std::string decayRange = R"(mapping-min="0.5" mapping-max="30")";
    const std::string keyboardNote = R"(<param name="" processor_paramname="DONT_TRANSMIT_TO_ENGINE")";
    // Adds a description of the given length to the keyboard note, which is declared once but
    // repeated for 128 notes, so a long text would be copied that many times.
    auto keyboardNoteWith = [&](size_t inSize) {
        return R"(<param name="" text_desc=")" + std::string(inSize, 'k') + R"(" processor_paramname="DONT_TRANSMIT_TO_ENGINE")";
    };
    struct Case
    {
        std::string mFrom;
        std::string mTo;
        std::string mMessage; // empty: the file loads; "<path>" stands for the file's path
    };
    // The last three rows fix the length limit: 10 * 1024 * 1024 = 10485760 and 4097 characters
    // are refused, and 4096 loads. Equal ends of a range are refused like infinite ones, since a
    // mapping between them would have no width.
    const Case cases[] = {
        {expression, R"(processor_paramname="expression" defaultvalnorm="7")",
         "Param VST3_CtrlExpression: defaultvalnorm must be a number between 0 and 1 (7)."},
        {expression, R"(processor_paramname="expression" defaultvalnorm="-0.5")",
         "Param VST3_CtrlExpression: defaultvalnorm must be a number between 0 and 1 (-0.5)."},
        {expression, R"(processor_paramname="expression" defaultvalnorm="nan")",
         "Param VST3_CtrlExpression: defaultvalnorm must be a number between 0 and 1 (nan)."},
        {expression, R"(processor_paramname="expression" defaultvalnorm="1" resetvalnorm="inf")",
         "Param VST3_CtrlExpression: resetvalnorm must be a number between 0 and 1 (inf)."},
        {volumeDefault, R"(unit="dB" defaultvalmapped="nan")",
         "Param Volume: defaultvalmapped must be a finite number (nan)."},
        {volumeDefault, R"(unit="dB" defaultvalmapped="-inf")",
         "Param Volume: defaultvalmapped must be a finite number (-inf)."},
        {volumeRange, R"(mapping-min="nan" mapping-max="6")",
         "Volume: mapping-min and mapping-max must be two different finite numbers (nan, 6)."},
        {volumeRange, R"(mapping-min="-60" mapping-max="inf")",
         "Volume: mapping-min and mapping-max must be two different finite numbers (-60, inf)."},
        {volumeRange, R"(mapping-min="6" mapping-max="6")",
         "Volume: mapping-min and mapping-max must be two different finite numbers (6, 6)."},
        {decayRange, R"(mapping-min="30" mapping-max="30")",
         "Decay: mapping-min and mapping-max must be two different finite numbers (30, 30)."},
        {keyboardNote, keyboardNoteWith(10 * 1024 * 1024),
         "Attribute (text_desc) too long: 10485760 characters, at most 4096, in <path>"},
        {keyboardNote, keyboardNoteWith(4097), "Attribute (text_desc) too long: 4097 characters, at most 4096, in <path>"},
        {keyboardNote, keyboardNoteWith(4096), ""},
    };
    for (const Case& c : cases)
    {
        // Shortened, because one of the replacements is more than ten million characters long.
        SCOPED_TRACE(c.mTo.substr(0, 100));
        ResetTables();
        std::string text = product;
        const size_t at = text.find(c.mFrom);
        // Stops the test when the product's file no longer holds the text; otherwise the row would
        // load an unchanged file.
        ASSERT_NE(at, std::string::npos);
        text.replace(at, c.mFrom.size(), c.mTo);
        const std::string path = CopyToFreshFolder(kProductFile, "Brisquel 2.xml");
        // The copy just made is overwritten in place, which keeps its folder on the clean-up list.
        // The stream is a temporary that closes at the end of this statement, so the whole text is
        // on disk before Load opens it.
        std::ofstream(path, std::ios::binary | std::ios::trunc) << text;

        ScopedLogCapture log("description error\n");
        ContentLoader loader;
        if (c.mMessage.empty())
        {
            EXPECT_EQ(loader.Load(path, "Test Host"), 0);
            continue;
        }
        EXPECT_EQ(loader.Load(path, "Test Host"), 3);
        std::string message = c.mMessage;
        // The path is new for each row, so the expected message can only be completed here.
        if (const size_t marker = message.find("<path>"); marker != std::string::npos)
            message.replace(marker, 6, path);
        EXPECT_EQ(LoggedParseError(log, path), message);
    }
}

TEST_F(ContentLoaderTest, IncludedFileThatDoesNotParseFailsWithTheParserMessage)
{
    ScopedLogCapture log("description error\n");
    const std::string path = CopyToFreshFolder(kDataFolder + "block_include_malformed.xml", "block_include_malformed.xml");
    ContentLoader loader;
    EXPECT_EQ(loader.Load(path, ""), 3);
    // Only the loader's own part of the message is compared; the parser's words follow after the
    // quotation mark.
    EXPECT_THAT(LoggedParseError(log, path),
                StartsWith("Failed to parse file: " + kDataFolder + "include_malformed.xml\nwith message: \""));
}

// Files whose parameters all read but whose mandatory internal parameters are wrong: no exception,
// the check's own error lines, then result 3.
TEST_F(ContentLoaderTest, MandatoryParameterChecks)
{
    struct Case
    {
        const char* mFile;
        std::string mError;
    };
    // The numbers in the messages are internal identifiers, 2^31 plus the position: 2147483651 is
    // position 3 and 2147483653 is position 5. When a file declares just five mandatory
    // parameters, the first reserved one, __Mapped__0, moves into position 5, where CPU is
    // expected.
    const Case cases[] = {
        {"mandatory_wrong_name.xml", "[XML] Internal Params Mandatory (2147483651) shoud be MIDI Channel but is MIDI Port"},
        {"mandatory_five_only.xml", "[XML] Internal Params Mandatory (2147483653) shoud be CPU but is __Mapped__0"},
        {"mandatory_midi_channel_16.xml",
         "[XML] Internal Params Mandatory kMidiChannel support only a list of 17 channel [All, 1, ..., 16]"},
        {"mandatory_keyboard_gap.xml", "[XML] One parameter KeyboardNote is defined - 128 need to be defined to "
                                       "handle the keyboard gui automatically"},
        {"mandatory_keyboard_not_sent.xml",
         "[XML] Internal Params KeyboardNote1 shoud be transmitted to the processor : add attribute "
         "processor_paramname=\"DONT_TRANSMIT_TO_ENGINE\""},
        {"mandatory_note_color_gap.xml", "[XML] One parameter KeyboardNote is defined - 128 need to be defined to "
                                         "handle the keyboard gui automatically"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.mFile);
        ResetTables();
        ScopedLogCapture log("description notice\n");
        const std::string path = CopyToFreshFolder(kDataFolder + c.mFile, c.mFile);
        ContentLoader loader;
        EXPECT_EQ(loader.Load(path, ""), 3);
        const std::vector<std::string> messages = log.Messages();
        const auto error = std::find(messages.begin(), messages.end(), c.mError);
        ASSERT_NE(error, messages.end());
        // The search starts at the error already found, which proves that the summary line comes
        // after it.
        EXPECT_NE(std::find(error, messages.end(),
                            "[XML] CheckInternalNorvaneMandatoryParameterDescriptors failed, exit." + path),
                  messages.end());
        // Empty because this check reports through its own log lines and the result, without an
        // exception.
        EXPECT_EQ(LoggedParseError(log, path), "");
        // The flags the rest of the system relies on are completed whatever the answer.
        const ParamDescriptor& assignment = Entry().mInternalParamDescriptors[4];
        EXPECT_TRUE(assignment.HasFlag(Flag::kNotSetModified));
        EXPECT_EQ(assignment.mDefaultValue.GetDataSize(), 24u);
    }
}

TEST_F(ContentLoaderTest, BlocksComposeNamesAndIncludedFilesReadInPlace)
{
    ScopedLogCapture log("description notice\n");
    ContentLoader loader;
    ASSERT_EQ(loader.Load(CopyToFreshFolder(kDataFolder + "blocks.xml", "blocks.xml"), ""), 0);
    const InstrumentParamDesc& instrument = Entry();

    // Repetitions come out one after the other with the inner block running fastest:
    // Layer1_Split1, Layer1_Split2, then Layer2. A parameter without a name of its own takes the
    // bare name of its block, as Zone1Key1 does, and a repetition can have a name in place of its
    // number, as Lead does between Voice0 and Voice2.
    const std::vector<std::string> names = {
        "Volume",
        "Env_Attack",
        "Osc1_Level", "Osc2_Level", "Osc3_Level",
        "Voice0_Pan", "Lead_Pan", "Voice2_Pan",
        "Layer1_Split1_P", "Layer1_Split2_P", "Layer2_Split1_P", "Layer2_Split2_P",
        "Zone1Key1_P", "Zone1Key1", "Zone1Key2_P", "Zone1Key2", "Zone2Key1_P", "Zone2Key1", "Zone2Key2_P", "Zone2Key2",
        "Close_Level", "Player_Level", "Ambient_Level",
        "Filter1_Cutoff", "Filter2_Cutoff",
        "Shared", "Pedal_Depth", "Part_Gain",
        "Tone",
    };
    EXPECT_THAT(VstNames(instrument, names.size()), ElementsAreArray(names));
    // The first reserved parameter comes right after the file's own, so nothing else was added by
    // the blocks or the included files.
    EXPECT_EQ(instrument.mVstParamDescriptors[names.size()].mName, "VST_ProgramChange");

    struct Expected
    {
        const char* mName;
        const char* mDisplay;
        const char* mEngine;
    };
    // Displayed names have blanks where internal names have underscores, and can use other words
    // for the block. The engine's name follows the internal one unless the file gives another:
    // "OSC2_gain" still carries the index, while "pan" is the same for all voices.
    const Expected expected[] = {
        {"Env_Attack", "Envelope Attack", "Env_Attack"},
        {"Osc2_Level", "Oscillator2 Level", "OSC2_gain"},
        {"Voice0_Pan", "Voice0 Pan", "pan"},
        {"Lead_Pan", "Lead Pan", "pan"},
        {"Layer2_Split1_P", "Layer2 Split1 P", "Layer2_Split1_P"},
        {"Zone1Key2_P", "Zone1Key2 P", "Zone1Key2_P"},
        {"Zone2Key1", "Zone2Key1", "Zone2Key1"},
        {"Close_Level", "Close mics Level", "Close_Level"},
        {"Ambient_Level", "Room mics Level", "Ambient_Level"},
        {"Filter2_Cutoff", "Filter2 Filter 2 cutoff", "Filter2_Cutoff"},
        {"Pedal_Depth", "Pedal Depth", "Pedal_Depth"},
    };
    for (const Expected& e : expected)
    {
        SCOPED_TRACE(e.mName);
        const ParamDescriptor& descriptor = Named(instrument, e.mName);
        EXPECT_EQ(descriptor.mDisplayName, e.mDisplay);
        EXPECT_EQ(descriptor.mProcessorParamName, e.mEngine);
    }
    // The single id counts from 0, while the block names count from 1.
    EXPECT_EQ(Named(instrument, "Filter1_Cutoff").mSingleId, 0);
    EXPECT_EQ(Named(instrument, "Filter2_Cutoff").mSingleId, 1);
    // Identifiers are positions in the list.
    uint32_t id = 0;
    ASSERT_TRUE(instrument.FindParamIdByName("Tone", id));
    EXPECT_EQ(id, names.size() - 1);
}

// Calls LinkParamToSteinbergId on a table built by hand, so that the instrument index is the one
// thing that differs between the two calls.
TEST_F(ContentLoaderTest, ControllerParameterTwinsOfTheMultiInstrumentHost)
{
    InstrumentParamDesc desc;
    desc.mInstrumentVersionGenerated = "4.0.0";
    for (const char* name : {"VST3_CtrlModWheel", "OnlySlot1_VST3_CtrlModWheel", "OnlySlot2_VST3_CtrlModWheel"})
    {
        // The size is taken before the element is added, so the identifier equals the position the
        // new descriptor gets.
        desc.mParamNameToId[name] = static_cast<uint32_t>(desc.mVstParamDescriptors.size());
        desc.mVstParamDescriptors.emplace_back();
        desc.mVstParamDescriptors.back().mName = name;
    }
    const auto& vst = desc.mVstParamDescriptors;

    // Elsewhere only the controller's own parameter is touched.
    desc.LinkParamToSteinbergId("VST3_CtrlModWheel", 1, true, InstrumentIds::kBrisquel2Index);
    EXPECT_EQ(vst[0].mVstFlags, ParamDescriptor::kVstNoFlags);
    EXPECT_FALSE(vst[0].mMidiAssignable);
    // A new descriptor is automatable by default, so this value shows that the twin was left
    // alone.
    EXPECT_EQ(vst[2].mVstFlags, ParamDescriptor::kVstCanAutomate);

    // In the host's own file the "OnlySlot2_" twin loses the same, and so does the parameter itself.
    desc.mVstParamDescriptors[0] = ParamDescriptor();
    // Puts back the defaults that the first call cleared; otherwise the checks after the second
    // call would pass without it doing anything. The name has to be set again, since the
    // assignment replaced it.
    desc.mVstParamDescriptors[0].mName = "VST3_CtrlModWheel";
    desc.LinkParamToSteinbergId("VST3_CtrlModWheel", 1, true, InstrumentIds::kTonebayIndex);
    EXPECT_EQ(desc.mSteinbergIdToParamIndex.at(1), 0);
    for (size_t index : {0u, 2u})
    {
        EXPECT_EQ(vst[index].mVstFlags, ParamDescriptor::kVstNoFlags) << index;
        EXPECT_FALSE(vst[index].mMidiAssignable) << index;
    }
    // The first slot's twin keeps its flags even in the host's own file.
    EXPECT_EQ(vst[1].mVstFlags, ParamDescriptor::kVstCanAutomate);
    EXPECT_TRUE(vst[1].mMidiAssignable);
}

TEST_F(ContentLoaderTest, FilesIncludingEachOtherManyTimesOverAreReadOnceEach)
{
    const std::string main = CopyToFreshFolder(kDataFolder + "include_fan.xml", "include_fan.xml");
    const std::filesystem::path folder = std::filesystem::path(main).parent_path();
    // The generated files go beside the copied main file, and the resources folder is moved there
    // so that the includes are found. TearDown deletes them with the folder.
    WriteIncludeFan(folder, 40);
    Norvane::Resources::GetInstance()->SetResourcesFolder(folder.string());

    ContentLoader loader;
    ASSERT_EQ(loader.Load(main, ""), 0);
    EXPECT_EQ(Entry().mVstParamDescriptors[0].mName, "P");
    // The reserved list starts directly after P, so the chain of 40 files was followed to its end
    // and added no parameter.
    EXPECT_EQ(Entry().mVstParamDescriptors[1].mName, "VST_ProgramChange");
}

namespace {

// Reads every repetition of a block in full, as every repetition was read before derivation.
class FullRepetitionLoader : public ContentLoader
{
public:
    // The switch has to be off before Load, since it decides how blocks are read; apart from it
    // the loader is unchanged.
    FullRepetitionLoader() { mDeriveRepetitions = false; }
};

// Every field of a descriptor, floats exactly.
void DumpDescriptor(std::ostream& ioOut, const ParamDescriptor& inDescriptor)
{
    // The curve is written as an address, which is comparable within one run of the program but
    // not between runs, so dumps are compared at once and not stored.
    const auto mapping = [&ioOut](const Norvane::MappingTools::Mapping& inMapping) {
        ioOut << " mapping " << inMapping.mMin << ' ' << inMapping.mMax << ' ' << inMapping.mPrecision << ' '
              << inMapping.mPrecisionFinetune << ' ' << static_cast<const void*>(inMapping.mCurve) << ' '
              << inMapping.mFlipped;
    };
    const auto items = [&ioOut](const std::vector<std::string>& inTexts, const std::vector<int32_t>& inValues) {
        ioOut << " items";
        for (const std::string& text : inTexts)
            ioOut << " [" << text << ']';
        for (int32_t value : inValues)
            ioOut << ' ' << value;
    };
    const ParamDescriptor& d = inDescriptor;
    // hexfloat stays set on the stream, so the mappings written later are exact too, and two
    // floats that differ in the last bit give different text. The brackets keep empty names and
    // blanks at the ends visible.
    ioOut << std::hexfloat << '[' << d.mName << "] [" << d.mDisplayName << "] [" << d.mUnit << "] ["
          << d.mTextDescription << "] [" << d.mProcessorParamName << "] [" << d.mMappingParamName << "] ["
          << d.mAmountParamName << "] " << d.mMidiAssignable << d.mMappable << d.mMapAssignable << d.mIsMappingParam
          << d.mIsMappingAmountParam << d.mIsMacroNameParam << d.mIsDiscrete << d.mResetable << d.mEngineListener
          << d.mCanLoseMessageFromProcessor << d.mIsStream << d.mSentToEngine << ' ' << d.mNbMapping << ' '
          << d.mMappedSlot << ' ' << d.mResetValueNormalized << ' ' << d.mVstFlags << ' ' << d.mSingleId << ' '
          << d.mVstUnitId << ' ' << d.mFlags << ' ' << d.mStreamIndex << ' ' << d.mProcessorId << ' '
          << d.mProcessorParamId;
    const void* data = nullptr;
    uint32_t size = 0;
    d.mDefaultValue.GetData(data, size);
    ioOut << " value " << d.mDefaultValue.GetType() << ' ' << d.mDefaultValue.GetDataSize();
    // The default value is written byte by byte, which covers floats and data blocks alike
    // whatever their type.
    for (uint32_t i = 0; i < size; ++i)
        ioOut << ' ' << static_cast<int>(static_cast<const uint8_t*>(data)[i]);
    items(d.mItemTexts, d.mDiscreteProcessorValues);
    mapping(d.mMapping);
    for (const VersionedEntry& entry : d.mVersionedItems)
    {
        // The parts of the version are converted to int so that they print as numbers even if
        // their type is a character type.
        ioOut << " version " << int(entry.mVersion.mMajor) << '.' << int(entry.mVersion.mMinor) << '.'
              << int(entry.mVersion.mBugfix);
        items(entry.mItemTexts, entry.mDiscreteProcessorValues);
        mapping(entry.mMapping);
    }
    ioOut << '\n';
}

// The outcome of loading a copy of the file: the result, every log line of the parameter
// categories (the copy's path written as "<file>") and every table the load fills.
std::string LoadAndDump(ContentLoader& ioLoader, const std::string& inSource)
{
    std::ostringstream out;
    const std::string path = CopyToFreshFolder(inSource, std::filesystem::path(inSource).filename().string());
    {
        // The capture ends with this inner block, so what happens while the tables are dumped
        // below cannot add lines to the text.
        ScopedLogCapture log("description info\nparameters info\n");
        out << "result " << ioLoader.Load(path, "Test Host") << '\n';
        for (const ScopedLogCapture::Entry& entry : log.Entries())
        {
            // Timing lines hold measured durations, which differ from one load to the next.
            if (entry.mCategory == "timing")
                continue;
            std::string message = entry.mMessage;
            for (size_t at = message.find(path); at != std::string::npos; at = message.find(path, at))
                message.replace(at, path.size(), "<file>");
            out << "log " << entry.mCategory << ' ' << entry.mLevel << ' ' << message << '\n';
        }
    }
    const InstrumentParamDesc& instrument = Entry();
    for (size_t i = 0; i < instrument.mVstParamDescriptors.size(); ++i)
    {
        // The mark becomes part of the dump, so both ways of loading must also agree on which
        // helpers are given by rule.
        out << "vst " << i << (instrument.mVstParamDescriptors.IsHelperByRule(i) ? " by rule " : " ");
        DumpDescriptor(out, instrument.mVstParamDescriptors.Peek(i));
    }
    for (size_t i = 0; i < instrument.mInternalParamDescriptors.size(); ++i)
    {
        out << "internal " << i << ' ';
        DumpDescriptor(out, instrument.mInternalParamDescriptors[i]);
    }
    // Copied into a sorted map, so the order in which the table happens to store its names does
    // not show in the dump.
    const std::map<std::string, uint32_t> ids(instrument.mParamNameToId.begin(), instrument.mParamNameToId.end());
    for (const auto& [name, id] : ids)
        out << "id [" << name << "] " << id << '\n';
    for (const auto& [steinberg, index] : instrument.mSteinbergIdToParamIndex)
        out << "steinberg " << steinberg << ' ' << index << '\n';
    for (uint32_t id : instrument.mEngineListenerParamIds)
        out << "listener " << id << '\n';
    for (uint32_t id : instrument.mStreamParamIds)
        out << "stream " << id << '\n';
    out << "first helper " << instrument.mFirstMIDIHelper << " version " << int(instrument.mVersion.mMajor) << '.'
        << int(instrument.mVersion.mMinor) << '.' << int(instrument.mVersion.mBugfix) << " generated ["
        << instrument.mInstrumentVersionGenerated << "]\n";
    return out.str();
}

} // namespace

// Deriving the later repetitions of a block from the first one is a shortcut that must not change
// any outcome. Each data file is loaded both ways and the complete dumps are compared, including
// those of files that are refused.
TEST_F(ContentLoaderTest, RepetitionsDerivedFromTheFirstAreThoseReadInFull)
{
    std::vector<std::string> files = {kProductFile};
    for (const auto& entry : std::filesystem::directory_iterator(kDataFolder))
        if (entry.path().extension() == ".xml")
            files.push_back(entry.path().string());
    // Directory order is not defined, so the files are sorted. The product's file stays first
    // because the sort begins after it.
    std::sort(files.begin() + 1, files.end());
    // The first look-up for a file logs where the resources are looked for: it comes before both
    // reads, so that it is in neither dump.
    std::string folder;
    Norvane::Resources::GetInstance()->FindFile("include_cycle_b.xml", folder, true);

    for (const std::string& file : files)
    {
        ResetTables();
        ContentLoader derived;
        const std::string derivedDump = LoadAndDump(derived, file);
        // The second load must start from empty tables, or it would add to what the first one left
        // there.
        ResetTables();
        FullRepetitionLoader full;
        const std::string fullDump = LoadAndDump(full, file);
        EXPECT_EQ(derivedDump, fullDump) << file;
        // Two equal failures would also give equal dumps, so the files that matter most for
        // repetitions must be seen to load.
        if (file == kProductFile || file == kDataFolder + "block_repetitions.xml")
            EXPECT_THAT(derivedDump, StartsWith("result 0\n")) << file;
    }

    // A later repetition that breaks a rule fails the load with the error of its own full read.
    const struct
    {
        const char* mFile;
        const char* mError;
    } failures[] = {
        {"block_repetition_index.xml", "Block index out of range in block Big for parameter Big2147483648_Level"},
        {"block_repetition_name.xml", "Couldn't find idx in block Band for parameter Two_Gain"},
    };
    // In both files the repetition named in the error breaks the rule. 2147483648 is one more than
    // the largest 32-bit signed integer, and the name "Two" holds no digit after Band to take an
    // index from.
    for (const auto& failure : failures)
    {
        ResetTables();
        ScopedLogCapture log("description info\n");
        const std::string path = CopyToFreshFolder(kDataFolder + failure.mFile, failure.mFile);
        ContentLoader loader;
        EXPECT_EQ(loader.Load(path, "Test Host"), 3) << failure.mFile;
        EXPECT_EQ(LoggedParseError(log, path), failure.mError) << failure.mFile;
    }
}

// AttributeLookup must give the same answers as a walk along the element's own attribute list, for
// names that are there, names that occur twice and names that are not there.
TEST(LoaderToolsTest, AttributeTableFindsWhatTheElementsListFinds)
{
    // Many names, so that some share a slot; two of them twice, where the first must be found.
    const std::vector<std::string> names = {
        "name", "display_name", "processor_paramname", "processor_instance", "transmittedtoprocessor", "datasize",
        "variablesize", "datainitval", "datainittype", "singleid", "midiassignable", "mappable", "mapping_param",
        "amount_param", "nb_mapping", "mapped_slot", "map_assignable", "is_mapping_param", "vstunitid", "mapping",
        "mapping-min", "mapping-max", "mapping-precision", "defaultvalnorm", "defaultvalmapped", "resetable",
        "resetvalnorm", "vstnoflag", "bypass", "automatable", "midicc", "ismetervalue", "isprogramchange", "unit",
        "savedinpreffile", "notsetmodified", "savedinstate", "savedinpreset", "ignoreonload", "resetonload",
        "enginelistener", "optimizesave", "optimizeload", "stream", "hide-on-mono", "is_file_indexer", "text_desc"};
    std::string text = "<param";
    for (size_t index = 0; index < names.size(); ++index)
        text += " " + names[index] + "=\"" + std::to_string(index) + "\"";
    // These repeat two names at the end of the element with another value, so finding the last
    // occurrence instead of the first would be noticed.
    text += " name=\"second\" unit=\"second\"/>";
    xml_tools::Document document;
    // The parser gets the string's own buffer, so the text has to stay in place for as long as the
    // document is used.
    document.parse<0>(&text[0]);
    const LoaderTools::XmlNode* element = document.first_node();
    const LoaderTools::AttributeLookup table(element);

    std::vector<std::string> asked = names;
    // These are near misses of real names: cut short, one letter longer or with a letter changed.
    // A look-up that compared only part of the name would accept some of them.
    for (const char* absent : {"a", "nam", "namf", "unitt", "mapping-", "stream2", "displayname", "e", "omap"})
        asked.push_back(absent);
    // Names of every length and end letters, to meet each slot with names the element does not have.
    for (char first = 'a'; first <= 'z'; ++first)
        for (size_t size = 1; size < 12; ++size)
            asked.push_back(std::string(size, first) + "x");
    for (const std::string& name : asked)
        EXPECT_EQ(table.Find(name.c_str()), element->first_attribute(name.c_str(), name.size())) << name;
    // The comparison of pointers accepts whatever the element's list answers, so this checks the
    // value itself: 0 is the index of the first "name", not "second".
    EXPECT_EQ(LoaderTools::ValueOf(table.Find("name")), "0");
}

TEST(LoaderToolsTest, PlainIntegersReadAsTheStandardConversionsReadThem)
{
    // Plain integers (the fast reading) and texts the standard conversions read.
    const char* const texts[] = {"0",      "-0",        "7",         "-12",         "007",   "440",
                                 "16777217", "123456789", "-999999999", "1234567890", "0.5",   "1e3",
                                 "+1",     " 1",        "12abc",      "1.0",   "2147483647"};
    // 16777217 is 2^24 + 1, the first whole number that a float cannot hold, so the quick reading
    // has to round as the standard one does. "-0" must keep its sign.
    for (const char* value : texts)
    {
        std::string text = std::string("<a v=\"") + value + "\"/>";
        xml_tools::Document document;
        document.parse<0>(&text[0]);
        const LoaderTools::XmlAttribute* attribute = document.first_node()->first_attribute();
        // Reads through a double and then narrows to float, whereas stof converts straight to
        // float. The two helpers are compared with their own counterparts for that reason.
        const float expectedAtof = static_cast<float>(std::atof(value));
        const float atofValue = LoaderTools::ReadAtofAsFloat(attribute);
        // Compares the bits, because == would take -0 and 0 for equal.
        EXPECT_EQ(std::memcmp(&atofValue, &expectedAtof, sizeof(float)), 0) << value;
        const float expectedStof = std::stof(value);
        const float stofValue = LoaderTools::ReadStof(attribute);
        EXPECT_EQ(std::memcmp(&stofValue, &expectedStof, sizeof(float)), 0) << value;
    }
    // A text without a number keeps the standard conversion's exception.
    std::string text = "<a v=\"-\"/>";
    xml_tools::Document document;
    document.parse<0>(&text[0]);
    // atof would answer 0 for this text, while stof throws, and the helper modelled on stof has to
    // keep that difference.
    EXPECT_THROW(LoaderTools::ReadStof(document.first_node()->first_attribute()), std::invalid_argument);
}
