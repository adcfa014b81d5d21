/*
 * Loads engine libraries through PlugInsManager and checks what that leaves behind: slots,
 * handlers, bound parameter values and log lines. The tests follow one path: link a library into a
 * temporary resources folder, put an instrument XML beside it, load that instrument, then call
 * Init and LoadPlugIns and ask a slot's handler for values by engine parameter id. The instrument
 * is loaded before the manager starts, because its XML names the library and the parameters to
 * bind. A log capture must be open before the calls whose lines it should catch.
 */
#include "EngineHostingTestTools.h"
#include "ParamsTestLog.h"

#include "NorvaneProcessor/PlugInHandler.h"
#include "NorvaneProcessor/PlugInsManager.h"
#include "Params/InstrumentIds.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

using namespace Norvane::WrapperLib;
using namespace EngineHostingTest;
using ::testing::Contains;
using ::testing::HasSubstr;
using ::testing::IsSubsetOf;
using ::testing::Not;
using ::testing::StartsWith;

namespace {

const std::string kProductFile = std::string(BRISQUEL_PRODUCT_RESOURCES_DIR) + "/Brisquel 2.xml";
const uint32_t kCurrentInstrument = InstrumentIds::GetCurrentInstrumentIndex();

// Engine parameter ids of the demo engine and of the test engine.
constexpr int32_t kDemoVolume = 100;
constexpr int32_t kDemoReverbType = 106;
// GetParameter is asked by number, so these must stay equal to the ids the test engine answers to.
constexpr int32_t kTestLevel = 10;
constexpr int32_t kTestMode = 11;
constexpr int32_t kTestBlob = 12;

// The messages of inLog that equal one of inExpected, in the order logged.
std::vector<std::string> Matching(const std::vector<std::string>& inMessages, const std::vector<std::string>& inExpected)
{
    // Repeated messages are kept, so comparing the result with the expected list checks order and
    // number of occurrences, while unrelated messages in between do not matter.
    std::vector<std::string> found;
    for (const std::string& message : inMessages)
        if (std::find(inExpected.begin(), inExpected.end(), message) != inExpected.end())
            found.push_back(message);
    return found;
}

bool AnyStartsWith(const std::vector<std::string>& inMessages, const std::string& inPrefix)
{
    // rfind with position 0 can match only at the very start, so a prefix found later in a message
    // does not count.
    return std::any_of(inMessages.begin(), inMessages.end(),
                       [&](const std::string& inMessage) { return inMessage.rfind(inPrefix, 0) == 0; });
}

class PlugInsManagerTest : public ::testing::Test
{
protected:
    // Writes a test-engine instrument for the library and links the library under its name.
    void SetUpTestInstrument(const std::string& inLibName, const std::string& inExtraVst = "")
    {
        // The link carries the library name, so the manager finds it as Engines/<name>.so under
        // the resources folder, the path the XML leads to.
        mFolder.LinkEngine(inLibName, TestEnginePath(inLibName));
        mFolder.WriteFile("Test.xml", TestInstrumentXml(inLibName, inExtraVst));
        ASSERT_EQ(mFolder.LoadInstrument("Test.xml"), 0);
    }

    // Each test's manager is a local variable, so it is destroyed before the component it points
    // to and before the folder that holds its library.
    ResourcesFolder mFolder;
    TestComponent mComponent;
};

} // namespace

TEST_F(PlugInsManagerTest, ProductEngineLoadsLogsItsFactoryAndBindsEveryParameter)
{
    std::filesystem::copy_file(kProductFile, mFolder.Path("Brisquel 2.xml"));
    mFolder.LinkEngine("BrisquelDemoEngine", BRISQUEL_DEMO_ENGINE_PATH);
    ASSERT_EQ(mFolder.LoadInstrument("Brisquel 2.xml"), 0);

    ScopedLogCapture log("process info\nparameters info\ninternal info\n");
    PlugInsManager manager;
    ASSERT_TRUE(manager.Init(&mComponent));
    ASSERT_TRUE(manager.LoadPlugIns());

    const std::string loading = "Loading PlugIn " + mFolder.Path("Engines/BrisquelDemoEngine.so") + "...";
    // The loading line stands here twice because it is logged twice; since Matching keeps repeats,
    // a lost or an additional occurrence fails the comparison.
    const std::vector<std::string> expected = {loading,
                                               loading,
                                               "Loaded.",
                                               "Factory Create Ptr found.",
                                               "Factory loaded",
                                               " -- Version : 2.0.0",
                                               " -- Vendor  : Norvane",
                                               " -- Name    : BrisquelDemoEngine",
                                               "[XML] Binding between vst3 and engine parameters OK"};
    EXPECT_EQ(Matching(log.Messages(), expected), expected);
    for (const ScopedLogCapture::Entry& entry : log.Entries())
        EXPECT_NE(entry.mLevel, "error") << entry.mMessage;

    EXPECT_EQ(manager.GetNbSlots(), 1u);
    EXPECT_EQ(manager.GetProcessorIdOfSlot(0), 0);
    PlugInHandler* handler = manager.GetHandler(0);
    ASSERT_NE(handler, nullptr);
    EXPECT_TRUE(handler->IsInitialized());

    // Values arrive on the engine's scale: "Volume" passes as it is, the discrete "Reverb Type"
    // (Hall, processor value 2 of the engine's 4) arrives as 2/3.
    const InstrumentParamDesc& descriptors = mComponent.GetDescProxy().GetInstrumentParamDesc(0);
    // The reads below go by engine id, while the component is asked by descriptor id; the
    // descriptor found by name ties the two together. The -1 preset lies outside the 0 to 1 scale,
    // so an output left unwritten would show.
    uint32_t volumeId = 0;
    ASSERT_TRUE(descriptors.FindParamIdByName("Volume", volumeId));
    EXPECT_EQ(descriptors.GetDescriptor(volumeId).mProcessorParamId, kDemoVolume);
    float value = -1.0f;
    ASSERT_TRUE(handler->GetParameter(kDemoVolume, &value));
    EXPECT_FLOAT_EQ(value, mComponent.GetVstParameterValue(volumeId));
    ASSERT_TRUE(handler->GetParameter(kDemoReverbType, &value));
    EXPECT_FLOAT_EQ(value, 2.0f / 3.0f);

    // The reserved parameters the engine does not know stop being sent; "CPU" listens to it.
    uint32_t guiVisible = 0;
    ASSERT_TRUE(descriptors.FindParamIdByName("GUI Visible", guiVisible));
    EXPECT_FALSE(descriptors.GetDescriptor(guiVisible).mSentToEngine);
    EXPECT_THAT(descriptors.mEngineListenerParamIds, Contains(kInternalParamBit | 5u));

    // A second load loads nothing and says so.
    EXPECT_TRUE(manager.LoadPlugIns());
    // LoadPlugIns repeats the outcome of the first load: true here, and false in the test of
    // libraries that give no factory, with this same line in both.
    EXPECT_THAT(log.Messages(), Contains("Plugins already loaded, no need to reload"));
}

// The MIDI-CC helpers without a descriptor of their own are passed by as their prototype is; one
// with its own descriptor is bound as that descriptor says, wherever it sits among them.
TEST_F(PlugInsManagerTest, AHelperWithItsOwnDescriptorIsBoundByItsOwnFlags)
{
    std::filesystem::copy_file(kProductFile, mFolder.Path("Brisquel 2.xml"));
    mFolder.LinkEngine("BrisquelDemoEngine", BRISQUEL_DEMO_ENGINE_PATH);
    ASSERT_EQ(mFolder.LoadInstrument("Brisquel 2.xml"), 0);
    InstrumentParamDesc& descriptors = mComponent.GetDescProxy().GetInstrumentParamDesc(0);
    // The indexes below are computed from mFirstMIDIHelper, so the value with all bits set has to
    // be ruled out first.
    ASSERT_NE(descriptors.mFirstMIDIHelper, static_cast<uint32_t>(~0));
    const ParamDescriptorList& list = descriptors.mVstParamDescriptors;
    // The first helper, one inside the range and the last entry of the list: a binding that steps
    // over helpers in runs must still stop at both ends and in the middle.
    const uint32_t helpers[] = {descriptors.mFirstMIDIHelper, descriptors.mFirstMIDIHelper + 700,
                                static_cast<uint32_t>(list.size() - 1)};
    for (const uint32_t index : helpers)
    {
        // Indexing the non-const list gives a descriptor that can be written. The check after the
        // loop confirms that the neighbour of a changed helper still follows the rule, so the list
        // really mixes both kinds.
        ParamDescriptor& own = descriptors.mVstParamDescriptors[index];
        own.mProcessorId = 0;
        own.mIsStream = true;
        own.mSentToEngine = false;
    }
    ASSERT_TRUE(list.IsHelperByRule(descriptors.mFirstMIDIHelper + 1));

    PlugInsManager manager;
    ASSERT_TRUE(manager.Init(&mComponent));
    ASSERT_TRUE(manager.LoadPlugIns());
    std::vector<uint32_t> streams;
    // Internal ids share this list and are sorted out first, because comparing them with a
    // helper's index would mean nothing.
    for (const uint32_t id : descriptors.mStreamParamIds)
        if (!InternalParamIds::IsInternalParam(id) && id >= descriptors.mFirstMIDIHelper)
            streams.push_back(id);
    // Comparing whole vectors also demands ascending order and no repeats, so each changed helper
    // is bound exactly once.
    EXPECT_EQ(streams, std::vector<uint32_t>(std::begin(helpers), std::end(helpers)));
}

TEST_F(PlugInsManagerTest, BindingSendsValuesOnTheEngineScaleAndTheComponentsCurrentValues)
{
    SetUpTestInstrument("TestEngine");
    // Both values are set before the manager exists, so the engine can only show them if the
    // binding sends the component's current values instead of the defaults from the XML.
    mComponent.SetVstValue(0, 0.75f, 2); // "Level"
    const uint8_t blob[4] = {1, 2, 3, 4};
    mComponent.SetInternalValue(kInternalParamBit | 6u, sizeof(blob), blob, 2); // "Blob"

    PlugInsManager manager;
    ASSERT_TRUE(manager.Init(&mComponent));
    ASSERT_TRUE(manager.LoadPlugIns());
    PlugInHandler* handler = manager.GetHandler(0);
    ASSERT_NE(handler, nullptr);

    float value = 0.0f;
    ASSERT_TRUE(handler->GetParameter(kTestLevel, &value));
    EXPECT_FLOAT_EQ(value, 0.75f);
    // A discrete value reaches the engine as its index divided by the item count less one: index 2
    // of 3 items gives 2 / 2 = 1.0, just as index 2 of 4 gives 2 / 3 for the demo engine.
    ASSERT_TRUE(handler->GetParameter(kTestMode, &value)); // item "C": processor value 2 of 3
    EXPECT_FLOAT_EQ(value, 1.0f);
    uint8_t received[8] = {};
    // The size goes in as the capacity, 8 bytes, and comes back as the number written. Building
    // the vector from the returned size makes a wrong length fail as well as wrong bytes.
    uint32_t size = sizeof(received);
    ASSERT_TRUE(handler->GetParameterData(kTestBlob, received, &size));
    EXPECT_EQ(std::vector<uint8_t>(received, received + size), std::vector<uint8_t>(blob, blob + 4));

    // A manager never given a component fills no slot.
    PlugInsManager withoutComponent;
    EXPECT_FALSE(withoutComponent.CreateSlotHandler(0, 0, kCurrentInstrument));
}

TEST_F(PlugInsManagerTest, ParameterMissingInTheEngineFailsTheBindingWithItsLines)
{
    // The added parameter names an engine parameter that the test engine does not have, while the
    // rest of the instrument stays valid.
    SetUpTestInstrument("TestEngine", R"(<param name="Missing" processor_paramname="nothing_here" />)");

    ScopedLogCapture log("process info\nparameters info\n");
    PlugInsManager manager;
    ASSERT_TRUE(manager.Init(&mComponent));
    // One unmatched parameter makes the whole load answer false, although the handler remains
    // usable, as the end of the test shows. A false result therefore does not mean that the slot
    // is empty.
    EXPECT_FALSE(manager.LoadPlugIns());

    EXPECT_THAT(log.Messages(), Contains("param nothing_here not found in the engine TestEngine. Meaning VST not recognized"));
    EXPECT_THAT(log.Messages(), Contains("[XML] Binding between vst3 and engine parameters FAILED"));
    EXPECT_THAT(log.Messages(), Not(Contains("[XML] Binding between vst3 and engine parameters OK")));
    // The engine stays loaded, with every other parameter bound.
    ASSERT_NE(manager.GetHandler(0), nullptr);
    EXPECT_TRUE(manager.GetHandler(0)->IsInitialized());
    float value = 0.0f;
    EXPECT_TRUE(manager.GetHandler(0)->GetParameter(kTestLevel, &value));
}

TEST_F(PlugInsManagerTest, LibraryThatCannotGiveAFactoryFailsCleanlyAndStaysAFailure)
{
    struct Case
    {
        std::string mLibName;
        std::string mLinkTarget; // empty: no file at all; "text": a file that is no library
        std::string mExpectedPrefix; // the library's path and " Error : " follow "Path = "
        std::string mSlotLine;       // CreateSlotHandler's line afterwards
    };
    // The cases get further one by one: no file, a file the loader rejects, a library without the
    // factory function, and a factory function that yields no factory. Only the missing file leads
    // to the "invalid processorid" line later; the three files that exist lead to "invalid
    // handler".
    const std::vector<Case> cases = {
        {"NoSuchEngine", "", "unable to find lib: Engines/NoSuchEngine.so", "invalid processorid 0 for mPlugInFactories"},
        {"TextEngine", "text", "Library not loaded - Path = ", "invalid handler 0 for mPlugInFactories"},
        {"TestEngineNoFactory", TestEnginePath("TestEngineNoFactory"), "Factory Create Error : ",
         "invalid handler 0 for mPlugInFactories"},
        {"TestEngineNullFactory", TestEnginePath("TestEngineNullFactory"), "ERROR : Factory could not be created",
         "invalid handler 0 for mPlugInFactories"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.mLibName);
        // Each case has its own folder and component, so no library, instrument or parameter of an
        // earlier case can affect the next.
        ResourcesFolder folder;
        if (c.mLinkTarget == "text")
            folder.WriteFile("Engines/" + c.mLibName + ".so", "not a library");
        else if (!c.mLinkTarget.empty())
            folder.LinkEngine(c.mLibName, c.mLinkTarget);
        folder.WriteFile("Test.xml", TestInstrumentXml(c.mLibName));
        ASSERT_EQ(folder.LoadInstrument("Test.xml"), 0);
        TestComponent component;

        ScopedLogCapture log("process info\ninternal info\n");
        PlugInsManager manager;
        ASSERT_TRUE(manager.Init(&component));
        EXPECT_FALSE(manager.LoadPlugIns());
        // The folder's path is known only now, so the text case's prefix is completed here. The
        // loader's own explanation follows " Error : " and depends on the platform, which is why
        // only the start is compared.
        const std::string prefix = c.mExpectedPrefix == "Library not loaded - Path = "
                                       ? c.mExpectedPrefix + folder.Path("Engines/TextEngine.so") + " Error : "
                                       : c.mExpectedPrefix;
        EXPECT_TRUE(AnyStartsWith(log.Messages(), prefix));
        // The line break and the expression text belong to one single message, and Contains
        // compares the message as a whole.
        EXPECT_THAT(log.Messages(), Contains("could not load the engine \n[LOG] ## processor_name.c_str() = Main"));
        EXPECT_EQ(manager.GetHandler(0), nullptr);

        // Asking again does not turn the failure into a success.
        EXPECT_FALSE(manager.LoadPlugIns());
        EXPECT_THAT(log.Messages(), Contains("Plugins already loaded, no need to reload"));

        // A failed load also bars the direct way: creating the slot's handler answers false and
        // leaves the slot without one.
        EXPECT_FALSE(manager.CreateSlotHandler(0, 0, kCurrentInstrument));
        EXPECT_THAT(log.Messages(), Contains(c.mSlotLine));
        EXPECT_EQ(manager.GetHandler(0), nullptr);
    }
}

TEST_F(PlugInsManagerTest, SlotPlacesFollowTheNumberOfProcessors)
{
    SetUpTestInstrument("TestEngine");
    ScopedLogCapture log("process info\n");
    PlugInsManager manager;
    ASSERT_TRUE(manager.Init(&mComponent));
    ASSERT_TRUE(manager.LoadPlugIns());
    ASSERT_EQ(manager.GetNbSlots(), 1u);

    // One processor gives one place, so slot 0 is the only valid one. Slot 1, the first past the
    // end, and slot 3 are refused with differently worded lines, so both are tried.
    EXPECT_FALSE(manager.CreateSlotHandler(0, 1, kCurrentInstrument));
    EXPECT_THAT(log.Messages(), Contains("invalid processor slot id:1 (mSlotIdToProcessorIdCache Size:1)"));
    EXPECT_FALSE(manager.CreateSlotHandler(0, 3, kCurrentInstrument));
    EXPECT_THAT(log.Messages(), Contains("invalid processor slot id:3"));
    // A slot out of range answers -1, the same as an emptied slot further down, so -1 alone does
    // not tell the two apart.
    EXPECT_EQ(manager.GetProcessorIdOfSlot(1), -1);
    EXPECT_EQ(manager.GetHandler(2), nullptr);
    EXPECT_THAT(log.Messages(), Contains("invalid processor slot id"));
    EXPECT_FALSE(manager.AcquireHandler(1));

    // -1 empties the slot.
    EXPECT_TRUE(manager.CreateSlotHandler(-1, 0, kCurrentInstrument));
    EXPECT_EQ(manager.GetHandler(0), nullptr);
    EXPECT_EQ(manager.GetProcessorIdOfSlot(0), -1);
}

TEST_F(PlugInsManagerTest, ThreeProcessorsGiveThreeSlotsEachBindingItsOwnParameters)
{
    mFolder.LinkEngine("TestEngine", TestEnginePath("TestEngine"));
    // All three processors use the same library and the same engine parameter "level"; only
    // processor_instance decides which slot a value goes to. The raw string is split to insert the
    // internal parameters an instrument must have.
    mFolder.WriteFile("Multi.xml", std::string(R"(<?xml version="1.0" encoding="utf-8"?>
<rootnode version="1.0.0">
	<processor instance="Main" libname="TestEngine" libpath="Engines" libpath64="Engines" is_main="1" />
	<processor instance="Second" libname="TestEngine" libpath="Engines" libpath64="Engines" />
	<processor instance="Third" libname="TestEngine" libpath="Engines" libpath64="Engines" />
	<vst>
		<param name="Level" processor_paramname="level" defaultvalnorm="0.125" />
		<param name="Level2" processor_instance="Second" processor_paramname="level" defaultvalnorm="0.5" />
		<param name="Level3" processor_instance="Third" processor_paramname="level" defaultvalnorm="0.25" />
	</vst>
	<internal>)") + MandatoryInternalParams() + R"(
	</internal>
</rootnode>
)");
    ASSERT_EQ(mFolder.LoadInstrument("Multi.xml"), 0);

    PlugInsManager manager;
    ASSERT_TRUE(manager.Init(&mComponent));
    ASSERT_TRUE(manager.LoadPlugIns());
    ASSERT_EQ(manager.GetNbSlots(), 3u);
    EXPECT_NE(manager.GetHandler(0), nullptr);
    EXPECT_EQ(manager.GetHandler(1), nullptr); // only the main instance gets a slot at once

    // Each further slot is assigned instrument 0 before its handler is created. The slot number
    // doubles as the processor id here, so slot 1 runs "Second" and slot 2 runs "Third".
    for (uint32_t slot : {1u, 2u})
    {
        ASSERT_TRUE(mComponent.GetDescProxy().SetInstrumentIndexForSlot(slot, 0));
        ASSERT_TRUE(manager.CreateSlotHandler(static_cast<int32_t>(slot), slot, kCurrentInstrument));
        EXPECT_EQ(manager.GetProcessorIdOfSlot(slot), static_cast<int32_t>(slot));
    }
    // Three different levels read through one engine id: had a slot bound another processor's
    // parameter, its value would be off. The fractions are exact in binary.
    const float expected[3] = {0.125f, 0.5f, 0.25f};
    for (uint32_t slot = 0; slot < 3; ++slot)
    {
        float value = 0.0f;
        ASSERT_TRUE(manager.GetHandler(slot)->GetParameter(kTestLevel, &value));
        EXPECT_FLOAT_EQ(value, expected[slot]) << "slot " << slot;
    }

    // A binding asked for a slot past the places is refused.
    ScopedLogCapture log("parameters info\n");
    // With three slots the valid ids are 0 to 2, so 3 is the first one refused.
    EXPECT_FALSE(manager.InitBindingParamId(0, 3, 0, mComponent.GetDescProxy().GetInstrumentParamDesc(0)));
    EXPECT_THAT(log.Messages(), Contains("InitBindingParamId: slot id out of range: 3"));
}

TEST_F(PlugInsManagerTest, RefusedEngineBlockSizesAreCheckedBeforeAnythingIsWritten)
{
    for (const char* engine : {"TestEngineBlock4096", "TestEngineBlock0"})
    {
        SCOPED_TRACE(engine);
        ResourcesFolder folder;
        folder.LinkEngine(engine, TestEnginePath(engine));
        folder.WriteFile("Test.xml", TestInstrumentXml(engine));
        ASSERT_EQ(folder.LoadInstrument("Test.xml"), 0);
        TestComponent component;

        ScopedLogCapture log("process info\ninit info\nexternal debug\nparameters info\n");
        {
            // The inner scope destroys the manager while the log capture is still open, because
            // the engine writes its "info block size" line only when it is terminated.
            PlugInsManager manager;
            ASSERT_TRUE(manager.Init(&component));
            // The engine loads, but its set-up fails, and so does the load.
            EXPECT_FALSE(manager.LoadPlugIns());
            PlugInHandler* handler = manager.GetHandler(0);
            ASSERT_NE(handler, nullptr);
            // The handler keeps its block size of 64 for both engines, here after the failed load
            // and again after the failed SetUpProcessing.
            EXPECT_EQ(handler->GetInfo().mBlockSize, 64u);

            float rate = 48000.0f;
            EXPECT_FALSE(manager.SetUpProcessing(&rate));
            // The engine name and the source file name follow each other without a space in this
            // line.
            EXPECT_TRUE(AnyStartsWith(log.Messages(),
                                      std::string("error when setting processor::setup on plug in handler ") + engine +
                                          "PlugInsManager.cpp:"));
            EXPECT_EQ(handler->GetInfo().mBlockSize, 64u);
            // The sample rate is kept although the set-up failed; only the block size is held
            // back.
            EXPECT_EQ(manager.GetSampleRate(), 48000.0f);
        }
        // The limit itself is already refused: 4096 is reported as too big for a maximum of 4096.
        // For the engine with block size 0 no such line is expected.
        if (std::string(engine) == "TestEngineBlock4096")
            EXPECT_THAT(log.Messages(), Contains("New buffer size (4096) is bigger than max allowed (4096)"));
        // The engine's own info never received the refused size (it reports it when terminated).
        EXPECT_THAT(log.Messages(), Contains("info block size 64"));
    }
}

TEST_F(PlugInsManagerTest, ReplacedHandlerIsDeletedOnlyOnceTheAudioThreadLetsGoOfIt)
{
    SetUpTestInstrument("TestEngine");
    PlugInsManager manager;
    ASSERT_TRUE(manager.Init(&mComponent));
    ASSERT_TRUE(manager.LoadPlugIns());

    // The audio thread holds the slot's handler for a block.
    auto use = std::make_unique<PlugInHandlerSlot::Use>(manager.AcquireHandler(0));
    PlugInHandler* held = use->Get();
    ASSERT_NE(held, nullptr);

    std::atomic<bool> replaced{false};
    // CreateSlotHandler does not return while the old handler is in use. It needs a thread of its
    // own, since this one holds the use and would wait for itself.
    std::thread loader([&] {
        EXPECT_TRUE(manager.CreateSlotHandler(0, 0, kCurrentInstrument));
        replaced = true;
    });
    // While the block runs, the slot may already show the new handler, but the held one lives on.
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    EXPECT_FALSE(replaced.load());
    EXPECT_TRUE(held->IsInitialized());
    float value = 0.0f;
    EXPECT_TRUE(held->GetParameter(kTestLevel, &value));

    // The hold must end before the join, or both threads would wait for each other. After this
    // line the held pointer must not be used any more.
    use.reset(); // the block ends
    loader.join();
    EXPECT_TRUE(replaced.load());
    ASSERT_NE(manager.GetHandler(0), nullptr);
    EXPECT_TRUE(manager.GetHandler(0)->IsInitialized());
}
