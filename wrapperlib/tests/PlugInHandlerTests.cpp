/*
 * Drives a real PlugInHandler against a scripted fake engine and checks its results, the engine
 * calls it makes and the lines it logs. A test fills an EngineScript; HandlerFixture initialises
 * and sets up a handler over it, then Prepare and Process, or Run for both, send host blocks
 * through it. The engine's side is read back from EngineRecord, and the log from ScopedLogCapture,
 * which has to be opened before the calls whose lines are wanted. The threaded tests park the
 * engine inside a script hook to hold the handler busy, and the last test covers swapping handlers
 * in a PlugInHandlerSlot.
 */
#include "NorvaneProcessor/DenormalGuard.h"
#include "NorvaneProcessor/PlugInHandler.h"
#include "NorvaneProcessor/PlugInHandlerSlot.h"

#include "AllocationHooks.h"
#include "FakeEngine.h"
#include "ParamsTestLog.h"
#include "FileTools.h"
#include "Resources.h"
#include "ScopedEnv.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <condition_variable>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <fstream>
#include <limits>
#include <mutex>
#include <thread>
#include <unistd.h>

using namespace FakeEngineTests;
using Norvane::WrapperLib::ParamDescriptor;
using Norvane::WrapperLib::PlugInHandler;
using Norvane::WrapperLib::PlugInHandlerSlot;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::StartsWith;

namespace {

// A handler over a scripted engine, initialised and set up.
struct HandlerFixture
{
    // Set-up is attempted even when Initialize fails, and both results are kept instead of
    // asserted, so tests of refusing engines can use the same fixture.
    explicit HandlerFixture(EngineScript inScript, bool inLegacy = false) : mScript(std::move(inScript))
    {
        mHandler = std::make_unique<PlugInHandler>("Fake", &mFactory);
        mInitialized = mHandler->Initialize(nullptr, inLegacy);
        float rate = 48000.0f;
        mSetUp = mHandler->SetUpProcessing(&rate);
        // Drops the calls made by Initialize and SetUpProcessing, so a test that compares mCalls
        // sees just what its own steps caused.
        mRecord.mCalls.clear();
    }

    // One host block of n samples with two output channels.
    bool Run(int32_t inLength, std::vector<ParameterPacket> inParams = {}, std::vector<NorvaneMIDIPacket> inMidi = {})
    {
        // The packets are moved into members because mData holds bare pointers to them, and tests
        // still look at mData after Run has returned.
        mParams = std::move(inParams);
        mMidi = std::move(inMidi);
        Prepare(inLength);
        return mHandler->Process(&mData);
    }

    // Builds the block description from scratch around the current mParams and mMidi. Fill those
    // two first, since their data pointers and counts are taken here. Set other fields of mData,
    // such as the message inputs, afterwards, because a later Prepare wipes them.
    void Prepare(int32_t inLength)
    {
        mLeft.assign(static_cast<size_t>(inLength), 0.0f);
        mRight.assign(static_cast<size_t>(inLength), 0.0f);
        mOutputs[0] = mLeft.data();
        mOutputs[1] = mRight.data();
        // Starting from a fresh value also clears the output lists which an earlier block left in
        // mData.
        mData = NorvaneProcessData();
        mData.mOutputs = mOutputs;
        mData.mOutputChannelCount = 2;
        mData.mSampleCount = inLength;
        mData.mParamInputs = mParams.data();
        mData.mParamInputCount = static_cast<int32_t>(mParams.size());
        mData.mMidiInputs = mMidi.data();
        mData.mMidiInputCount = static_cast<int32_t>(mMidi.size());
    }

    // Order matters from here to mHandler: mFactory is built from mScript and mRecord, so they
    // come first, and members are destroyed in reverse, so the handler goes while the record that
    // notes the engine's destruction still exists. Tests change mScript after construction to
    // steer the running engine.
    EngineScript mScript;
    EngineRecord mRecord;
    FakeFactory mFactory{mScript, mRecord};
    std::unique_ptr<PlugInHandler> mHandler;
    bool mInitialized = false;
    bool mSetUp = false;

    NorvaneProcessData mData;
    std::vector<float> mLeft, mRight;
    // mData.mOutputs points at this array itself, so a test can null one channel after Prepare and
    // the handler will see it.
    float* mOutputs[2] = {};
    std::vector<ParameterPacket> mParams;
    std::vector<NorvaneMIDIPacket> mMidi;
};

// Builds a discrete parameter with inItems entries. The item count and the list of processor
// values are independent, so a test can make lists that are too short or hold values outside the
// engine's range.
ParamDescriptor Discrete(int32_t inEngineId, size_t inItems, std::vector<int32_t> inProcessorValues)
{
    ParamDescriptor descriptor;
    descriptor.mName = "Mode";
    descriptor.mIsDiscrete = true;
    descriptor.mItemTexts.assign(inItems, "item");
    descriptor.mDiscreteProcessorValues = std::move(inProcessorValues);
    descriptor.mProcessorParamId = inEngineId;
    return descriptor;
}

} // namespace

// Two engine parameters share the name "gain", with ids 10 and 13. The lookup by name keeps just
// the later one, while id 10 stays reachable through GetParameter.
TEST(PlugInHandler, InitializeLearnsTheEngineParametersAndItsInfo)
{
    const std::string longName(300, 'n');
    HandlerFixture fixture(MakeScript(5, {{"gain", 10, 0}, {"mode", 11, 5}, {longName, 12, 0}, {"gain", 13, 0}}));
    ASSERT_TRUE(fixture.mInitialized);
    PlugInHandler& handler = *fixture.mHandler;
    EXPECT_EQ(handler.GetInterfaceVersion(), 5u);
    // Asking a null handler for its version is allowed and gives 0.
    EXPECT_EQ(Norvane::WrapperLib::GetInterfaceVersion(nullptr), 0u);
    EXPECT_EQ(fixture.mRecord.mHandler, &handler);

    int32_t id = 0;
    EXPECT_TRUE(handler.FindProcessorParamId("gain", &id));
    EXPECT_EQ(id, 13); // a later name replaces an earlier one
    EXPECT_TRUE(handler.FindProcessorParamId("mode", &id));
    EXPECT_EQ(id, 11);
    EXPECT_FALSE(handler.FindProcessorParamId("missing", &id));
    // A name filling all 256 bytes is cut to 255 characters, never read past its array.
    EXPECT_TRUE(handler.FindProcessorParamId(longName.substr(0, 255), &id));
    EXPECT_EQ(id, 12);
    EXPECT_EQ(handler.GetParamInfos().at(11).mValuesNb, 5u);

    float value = 0.0f;
    EXPECT_TRUE(handler.GetParameter(10, &value));
    EXPECT_EQ(value, 0.25f);
}

TEST(PlugInHandler, InitializeFailuresAreLoggedAndReported)
{
    // Opened before the handlers are built, because the fixture's constructor already runs
    // Initialize and the lines come from there.
    ScopedLogCapture log;
    {
        PlugInHandler noEngine("None", nullptr);
        EXPECT_FALSE(noEngine.Initialize(nullptr, false));
    }
    EngineScript refusing = MakeScript(5);
    refusing.mInitializeResult = false;
    HandlerFixture refused(refusing);
    EXPECT_FALSE(refused.mInitialized);

    EngineScript brokenInfo = MakeScript(5, {{"a", 1, 0}, {"b", 2, 0}});
    // The index counts from 0, so "a" is read and entered before reading "b" fails. Initialize
    // then returns false without taking "a" out again.
    brokenInfo.mFailParamInfoAt = 1;
    HandlerFixture broken(brokenInfo);
    EXPECT_FALSE(broken.mInitialized);
    int32_t id = 0;
    EXPECT_TRUE(broken.mHandler->FindProcessorParamId("a", &id)); // what was entered stays

    EXPECT_THAT(log.Messages(), ::testing::Contains("Processor has not been initialized"));
    EXPECT_THAT(log.Messages(), ::testing::Contains("Processor init failed"));
    EXPECT_THAT(log.Messages(), ::testing::Contains("ERROR : Processor Parameters info can not be accessed for idx 1"));

    // No parameter at all: the assertion line only, and the handler works.
    log.Clear();
    HandlerFixture empty(MakeScript(5, {}));
    EXPECT_TRUE(empty.mInitialized);
    ASSERT_FALSE(log.Messages().empty());
    EXPECT_THAT(log.Messages()[0], StartsWith("assert fail  => mProcessor->GetInfo().mParameterNumber!=0"));
    EXPECT_THAT(log.Messages()[0], HasSubstr("ERROR : mProcessor->GetInfo().mParameterNumber empty !"));
}

// A normalised value picks an item, the item gives a processor value, and that is divided by the
// engine's value count minus one. With items {0, 2, 4} and 5 engine values, 0.5 picks item 1, its
// value is 2, and 2 / 4 = 0.5. The way back turns the engine value into 2, finds it at item 1 and
// returns 1 / 2 = 0.5.
TEST(PlugInHandler, DiscreteValuesMapBothWays)
{
    HandlerFixture fixture(MakeScript(5, {{"mode5", 1, 5}, {"mode1", 2, 1}, {"free", 3, 0}}));
    ASSERT_TRUE(fixture.mInitialized);
    const PlugInHandler& handler = *fixture.mHandler;

    struct Case
    {
        int32_t mEngineId;
        size_t mItems;
        std::vector<int32_t> mProcessorValues;
        // What the host side supplies; mEngineValue is what the packet must carry for it.
        float mNormalized;
        float mEngineValue;
        float mBack; // the normalised value the engine value maps back to
    };
    // In the last case 0.9 of two items picks item 1 with value 0. The engine has a single value,
    // so the divisor would be 1 - 1 = 0, and the expected result is a plain 0 rather than a NaN.
    // Going back, value 0 occurs twice in the list and the first item is taken.
    const std::vector<Case> cases = {
        {1, 3, {0, 2, 4}, 0.5f, 0.5f, 0.5f},   // index 1 -> value 2 of 5 -> 0.5, and back
        {1, 3, {0, 2, 4}, 1.0f, 1.0f, 1.0f},   // the last item
        {1, 3, {0, 2, 4}, -0.3f, 0.0f, 0.0f},  // below 0 reads as the first item
        {2, 2, {0, 0}, 0.9f, 0.0f, 0.0f},      // one engine value: divisor 0
    };
    for (size_t i = 0; i < cases.size(); ++i)
    {
        const Case& c = cases[i];
        SCOPED_TRACE(i);
        ParamDescriptor descriptor = Discrete(c.mEngineId, c.mItems, c.mProcessorValues);
        ParameterPacket packet;
        ASSERT_TRUE(handler.CreateParameterPacket(descriptor, c.mNormalized, &packet));
        EXPECT_EQ(packet.mParamId, c.mEngineId);
        EXPECT_EQ(packet.mTimestamp, 0);
        EXPECT_FLOAT_EQ(packet.mValue, c.mEngineValue);
        EXPECT_FLOAT_EQ(handler.ScaleIProcessorValueToParam(descriptor, c.mEngineValue), c.mBack);
    }
    // An engine without a value count takes the item count: 0.99 of 3 items -> item 2 -> value 2 of
    // 3 -> 1.0; engine value 0.99 -> 2 -> item 2 -> 1.0.
    ParamDescriptor free = Discrete(3, 3, {0, 1, 2});
    ParameterPacket packet;
    ASSERT_TRUE(handler.CreateParameterPacket(free, 0.99f, &packet));
    EXPECT_FLOAT_EQ(packet.mValue, 1.0f);
    EXPECT_FLOAT_EQ(handler.ScaleIProcessorValueToParam(free, 0.99f), 1.0f);

    // Continuous parameters pass unchanged.
    ParamDescriptor continuous;
    continuous.mProcessorParamId = 3;
    ASSERT_TRUE(handler.CreateParameterPacket(continuous, 0.37f, &packet));
    EXPECT_FLOAT_EQ(packet.mValue, 0.37f);
    EXPECT_FLOAT_EQ(handler.ScaleIProcessorValueToParam(continuous, 0.37f), 0.37f);
}

// A value with no place on the engine's scale is never sent as a made-up value: no packet.
TEST(PlugInHandler, UnmappableValuesAreRefusedAndLogged)
{
    // The fixture is complete before the capture starts, so the entry count below covers the
    // refused conversions alone.
    HandlerFixture fixture(MakeScript(5, {{"mode5", 1, 5}, {"", 4, 0}}));
    const PlugInHandler& handler = *fixture.mHandler;
    ScopedLogCapture log;
    ParameterPacket packet;

    // Processor value 7 is not below the engine's 5 values.
    packet.mValue = 0.25f;
    // The value 1.0 picks the last item, whose processor value is 7, while an engine with 5 values
    // takes 0 to 4. The 0.25 stored beforehand is a marker: finding it again shows that the
    // refusal left mValue untouched.
    EXPECT_FALSE(handler.CreateParameterPacket(Discrete(1, 2, {0, 7}), 1.0f, &packet));
    EXPECT_EQ(packet.mValue, 0.25f);
    // Fewer processor values than items.
    EXPECT_FALSE(handler.CreateParameterPacket(Discrete(1, 3, {0}), 1.0f, &packet));
    EXPECT_EQ(packet.mValue, 0.25f);
    // Engine value with no item.
    EXPECT_EQ(handler.ScaleIProcessorValueToParam(Discrete(1, 2, {0, 1}), 0.9f), 0.0f);
    // Unknown engine id and a nameless engine parameter: no packet.
    EXPECT_FALSE(handler.CreateParameterPacket(Discrete(99, 2, {0, 1}), 0.5f, &packet));
    // The id is already written when the lookup fails, so a filled-in mParamId doesn't mean the
    // packet is usable. Callers have to go by the return value.
    EXPECT_EQ(packet.mParamId, 99);
    EXPECT_FALSE(handler.CreateParameterPacket(Discrete(4, 2, {0, 1}), 0.5f, &packet));

    const auto entries = log.Entries();
    // Five refused conversions give seven entries: each of the two unmappable packets logs a line
    // with the details and then a second one, and the other three conversions log one each.
    // Several "[LOG] ##" rows can sit inside one entry, because the logger hands them over as a
    // single line with newlines in it.
    ASSERT_EQ(entries.size(), 7u);
    EXPECT_THAT(entries[0].mMessage, HasSubstr("] wrong value to map\n[LOG] ## desc.mName = Mode\n"
                                               "[LOG] ## desc.mDiscreteProcessorValues.size() = 2\n"
                                               "[LOG] ## _desc_value_mapped = 7\n[LOG] ## paraminfo.mValuesNb = 5"));
    EXPECT_THAT(entries[0].mMessage, StartsWith("PlugInHandler.cpp:"));
    EXPECT_THAT(entries[1].mMessage, HasSubstr("couldnot map"));
    // Here 1.0 of three items picks item 2, but the processor value list has just one element, so
    // the index is refused before it is used.
    EXPECT_EQ(entries[2].mMessage,
              "wrong value to map\n[LOG] ## _tmp = 2\n[LOG] ## desc.mDiscreteProcessorValues.size() = 1");
    // On the way back, 0.9 on a scale of 5 values becomes processor value 4, which is not in the
    // list {0, 1}. The result is then 0.0, and the log line is what tells this apart from a real
    // first item.
    EXPECT_THAT(entries[4].mMessage, HasSubstr("wrong value to map\n[LOG] ## inDesc.mName = Mode\n"
                                               "[LOG] ## inDesc.mDiscreteProcessorValues.size() = 2\n"
                                               "[LOG] ## processor_int = 4\n[LOG] ## info.mValuesNb = 5\n"
                                               "[LOG] ## nb_processor_values = 5"));
    EXPECT_THAT(entries[5].mMessage, HasSubstr("] processor param id 99 (Fake) not found on audio engine"));
    EXPECT_EQ(entries[5].mCategory, "internal");
    EXPECT_THAT(entries[6].mMessage, HasSubstr("] error paramid unknown"));
    EXPECT_EQ(entries[6].mCategory, "process");
}

// The audio thread's twin refuses the same packets without a log line and says why.
TEST(PlugInHandler, QuietPacketsRefuseWithTheirReasonAndLogNothing)
{
    HandlerFixture fixture(MakeScript(5, {{"mode5", 1, 5}, {"", 4, 0}}));
    using Refusal = PlugInHandler::PacketRefusal;
    // mRefusal also decides the expected return value: the call returns true exactly when the
    // reason is kNone.
    struct Case
    {
        ParamDescriptor mDescriptor;
        float mValue;
        Refusal mRefusal;
    };
    const Case cases[] = {
        {Discrete(1, 3, {0, 2, 4}), 0.5f, Refusal::kNone},
        {Discrete(1, 2, {0, 7}), 1.0f, Refusal::kUnmappable},
        {Discrete(1, 3, {0}), 1.0f, Refusal::kUnmappable},
        {Discrete(99, 2, {0, 1}), 0.5f, Refusal::kUnknownEngineParam},
        {Discrete(4, 2, {0, 1}), 0.5f, Refusal::kUnnamedEngineParam},
    };
    ScopedLogCapture log;
    for (const Case& c : cases)
    {
        ParameterPacket packet;
        Refusal refusal = Refusal::kNone;
        EXPECT_EQ(fixture.mHandler->CreateParameterPacketQuietly(c.mDescriptor, c.mValue, &packet, refusal),
                  c.mRefusal == Refusal::kNone);
        EXPECT_EQ(refusal, c.mRefusal) << c.mDescriptor.mProcessorParamId;
    }
    EXPECT_TRUE(log.Entries().empty());

    // Without a factory and without Initialize there is no engine to ask, and that has a reason of
    // its own, separate from an unknown parameter.
    PlugInHandler idle("Idle", nullptr);
    ParameterPacket packet;
    Refusal refusal = Refusal::kNone;
    EXPECT_FALSE(idle.CreateParameterPacketQuietly(Discrete(1, 2, {0, 1}), 0.5f, &packet, refusal));
    EXPECT_EQ(refusal, Refusal::kNotInitialized);
}

// The audio thread finds an engine parameter's info by its id in a table: ids below zero, gaps and
// ids far beyond the others are all found as the map holds them, and nothing after Terminate.
TEST(PlugInHandler, ParamInfosAreFoundByIdWhateverTheirSpread)
{
    HandlerFixture fixture(MakeScript(5, {{"low", -3, 0}, {"zero", 0, 2}, {"seven", 7, 0}, {"far", 200000, 4}}));
    ASSERT_TRUE(fixture.mInitialized);
    const PlugInHandler& handler = *fixture.mHandler;
    for (const int32_t id : {-3, 0, 7, 200000})
    {
        const Norvane::Processor::ParamInfo* info = handler.FindParamInfo(id);
        ASSERT_NE(info, nullptr) << id;
        // Compares addresses, not contents: FindParamInfo returns a pointer into the same map that
        // GetParamInfos exposes. Such a pointer must not be kept across Terminate, after which the
        // ids are no longer found.
        EXPECT_EQ(info, &handler.GetParamInfos().at(id)) << id;
    }
    // Neighbours of the known ids, the gaps between them and both ends of the int32_t range, where
    // computing an offset from the lowest id could overflow. 65533 equals -3 modulo 65536, so a
    // table that kept only the low 16 bits of an id would mix the two up.
    for (const int32_t id : {-4, 1, 6, 8, 65533, 199999, 200001, std::numeric_limits<int32_t>::min(),
                             std::numeric_limits<int32_t>::max()})
        EXPECT_EQ(handler.FindParamInfo(id), nullptr) << id;

    ParameterPacket packet;
    PlugInHandler::PacketRefusal refusal = PlugInHandler::PacketRefusal::kNone;
    // Item 1 has processor value 3 and this engine parameter has 4 values, so the packet carries 3
    // / (4 - 1) = 1.0.
    EXPECT_TRUE(fixture.mHandler->CreateParameterPacketQuietly(Discrete(200000, 2, {0, 3}), 1.0f, &packet, refusal));
    EXPECT_EQ(packet.mValue, 1.0f);

    ASSERT_TRUE(fixture.mHandler->Terminate());
    fixture.mInitialized = false;
    EXPECT_EQ(handler.FindParamInfo(0), nullptr);
    EXPECT_EQ(handler.FindParamInfo(200000), nullptr);
}

// Accepted sizes run from 1 to 4095. A refused size makes SetUpProcessing return false, but the
// handler keeps its former block size of 256 and still processes blocks with it.
TEST(PlugInHandler, PreferredBlockSizeLimit)
{
    // The extra configuration line lets notices of the "process" category through, which the check
    // for the changed buffer size relies on.
    ScopedLogCapture log("process notice\n");
    EngineScript accepted = MakeScript(4);
    accepted.mPreferredBlockSize = 4095;
    HandlerFixture ok(accepted);
    EXPECT_TRUE(ok.mSetUp);
    EXPECT_EQ(ok.mHandler->GetRebufferizer().GetBlockSize(), 4095u);
    EXPECT_EQ(ok.mHandler->GetInfo().mBlockSize, 4095u);
    EXPECT_THAT(log.Messages(), ::testing::Contains("Changed rebufferized buffer size to 4095 samples"));

    for (uint32_t refusedSize : {4096u, 0u})
    {
        SCOPED_TRACE(refusedSize);
        log.Clear();
        EngineScript script = MakeScript(4);
        script.mPreferredBlockSize = refusedSize;
        HandlerFixture refused(script);
        EXPECT_FALSE(refused.mSetUp);
        // Nothing took the refused size: the handler's info, the engine's info, the re-blocker.
        EXPECT_EQ(refused.mHandler->GetInfo().mBlockSize, 256u);
        EXPECT_EQ(refused.mHandler->GetRebufferizer().GetBlockSize(), 256u);
        EXPECT_TRUE(refused.Run(300));
        // The engine's own copy of the info stays at 0, which shows that the host didn't pass the
        // refused size on to it.
        EXPECT_EQ(refused.mRecord.mInfoWrittenByHost.mBlockSize, 0u);
        const std::string expected = refusedSize == 4096
                                         ? "New buffer size (4096) is bigger than max allowed (4096)"
                                         : "New buffer size (0) is smaller than min allowed (1)";
        EXPECT_THAT(log.Messages(), ::testing::Contains(expected));
    }
}

// Both ways lead to interface version 0: the legacy flag given to Initialize, and an engine that
// reports version 1. Such an engine receives the host's block as it is, 100 samples in one call,
// instead of blocks cut to a fixed size.
TEST(PlugInHandler, LegacyFlagAndVersionOneEnginesGetWholeBlocks)
{
    HandlerFixture legacy(MakeScript(5), true);
    ASSERT_TRUE(legacy.mInitialized);
    EXPECT_EQ(legacy.mHandler->GetInterfaceVersion(), 0u); // only 12 bytes of the info were taken
    EXPECT_EQ(legacy.mHandler->GetInfo().mOutputChannels, 2u);
    EXPECT_EQ(legacy.mHandler->GetInfo().mBlockSize, 0u);
    EXPECT_TRUE(legacy.Run(100));
    EXPECT_EQ(legacy.mRecord.mWholeBlocks, 1);
    EXPECT_EQ(legacy.mRecord.mEngineBlocks, 0);

    // Set-up asked no block size.
    float rate = 44100.0f;
    legacy.mRecord.mCalls.clear();
    EXPECT_TRUE(legacy.mHandler->SetUpProcessing(&rate));
    // The exact list shows that no call for a preferred block size went along with the set-up.
    EXPECT_THAT(legacy.mRecord.mCalls, ElementsAre("SetUpProcessing"));

    HandlerFixture versionOne(MakeScript(1));
    ASSERT_TRUE(versionOne.mInitialized);
    EXPECT_EQ(versionOne.mHandler->GetInterfaceVersion(), 0u);
    EXPECT_TRUE(versionOne.Run(100));
    EXPECT_EQ(versionOne.mRecord.mWholeBlocks, 1);
}

// A host block of 128 samples is cut into two engine blocks of 64. The parameter at sample 5
// belongs to the first. The note at sample 70 falls into the second and is restamped to 70 - 64 =
// 6. Message data goes to the engine once, ahead of the first block, and its MIDI output is
// fetched once, after the last. The begin and end calls also surround a block without parameters.
TEST(PlugInHandler, EngineBlocksGetParametersMidiAndTheRightProcessCall)
{
    for (uint32_t version : {3u, 4u})
    {
        SCOPED_TRACE(version);
        EngineScript script = MakeScript(version);
        script.mPreferredBlockSize = 64;
        HandlerFixture fixture(script);
        ParameterPacket param;
        param.mParamId = 10;
        param.mTimestamp = 5;
        param.mValue = 0.5f;
        NorvaneMIDIPacket note;
        note.mStatus = 0x90;
        note.mData1 = 60;
        note.mTimestamp = 70;
        MessagePacket message;
        message.mParamId = 10;
        message.mSize = 3;
        uint8_t bytes[3] = {1, 2, 3};
        message.mData = bytes;

        // Set before Prepare, which takes pointers to the lists; the message fields come after it,
        // because Prepare resets mData.
        fixture.mParams = {param};
        fixture.mMidi = {note};
        fixture.Prepare(128);
        fixture.mData.mMessageInputs = &message;
        fixture.mData.mMessageInputCount = 1;
        ASSERT_TRUE(fixture.mHandler->Process(&fixture.mData));
        const std::string process = version == 3 ? "ProcessV3" : "ProcessV4";
        EXPECT_THAT(fixture.mRecord.mCalls,
                    ElementsAre("SetParameterData 10 3", "BeginParameters", "SetParameter 10 0.500000",
                                "EndParameters", process, "BeginParameters", "EndParameters", "Midi 60 @6", process,
                                "GetOutputMidiEvents"));
    }
}

TEST(PlugInHandler, EngineOutputListsReplaceTheBlockLists)
{
    EngineScript script = MakeScript(5);
    script.mOutputParams = {ParameterPacket{3, 0, 0.75f}};
    script.mOutputMidi = {NorvaneMIDIPacket{}};
    HandlerFixture fixture(script);
    ASSERT_TRUE(fixture.Run(256));
    EXPECT_EQ(fixture.mData.mParamOutputCount, 1);
    // The pointers are compared with the lists inside fixture.mScript, not the local script, since
    // the fixture owns its own copy. The host is given the engine's arrays directly, so they have
    // to stay alive while the host reads them.
    EXPECT_EQ(fixture.mData.mParamOutputs, fixture.mScript.mOutputParams.data());
    EXPECT_EQ(fixture.mData.mMidiOutputs, fixture.mScript.mOutputMidi.data());

    // An engine reporting MIDI output of its own is not asked for it.
    script.mInfo.mHasMidiOutput = true;
    HandlerFixture withMidi(script);
    ASSERT_TRUE(withMidi.Run(256));
    EXPECT_EQ(withMidi.mData.mMidiOutputs, nullptr);
    EXPECT_THAT(withMidi.mRecord.mCalls, ::testing::Not(::testing::Contains("GetOutputMidiEvents")));
}

// Both the channel array and each channel pointer are checked before the engine is called, so a
// block with a missing output fails with an error line and no engine block is counted.
TEST(PlugInHandler, MissingOutputChannelsAreReportedAsTheEngineWould)
{
    HandlerFixture fixture(MakeScript(5));
    ScopedLogCapture log;
    fixture.Prepare(64);
    fixture.mData.mOutputs = nullptr;
    EXPECT_FALSE(fixture.mHandler->Process(&fixture.mData));
    fixture.Prepare(64);
    fixture.mOutputs[1] = nullptr;
    EXPECT_FALSE(fixture.mHandler->Process(&fixture.mData));
    EXPECT_THAT(log.Messages(), ElementsAre("Ctor failed or no output channel",
                                            "Output channel 1 empty (2 should have been allocated)"));
    EXPECT_EQ(log.Entries()[0].mCategory, "external");
    EXPECT_EQ(log.Entries()[0].mLevel, "error");
    EXPECT_EQ(fixture.mRecord.mEngineBlocks, 0);
}

TEST(PlugInHandler, DenormalModeFoundOnEntryIsRestoredAfterEngineBlocks)
{
    // The flush mode belongs to the thread, which the other tests run on too, so it is noted here
    // and put back at the end.
    const bool original = Norvane::WrapperLib::IsFlushingDenormals();
    for (bool entryMode : {false, true})
    {
        SCOPED_TRACE(entryMode);
        HandlerFixture fixture(MakeScript(5));
        fixture.mScript.mOnEngineBlock = [](NorvaneProcessData*) {
            // The product is 1e-40, below the smallest normal float of about 1.2e-38, so it reads
            // as 0 just when denormals are flushed. The volatile variables keep the compiler from
            // working out the product in advance.
            volatile float tiny = 1e-30f;
            volatile float product = tiny * 1e-10f;
            EXPECT_EQ(product, 0.0f); // flushed inside the engine
        };
        Norvane::WrapperLib::SetFlushDenormals(entryMode);
        ASSERT_TRUE(fixture.Run(512));
        // 512 samples at the default block size of 256 make two engine blocks.
        EXPECT_EQ(fixture.mRecord.mEngineBlocks, 2);
        EXPECT_TRUE(fixture.mRecord.mFlushingInEngineBlock);
        EXPECT_EQ(Norvane::WrapperLib::IsFlushingDenormals(), entryMode);

        // Also when the engine throws; the handler's lock is free again afterwards.
        fixture.mScript.mThrowInProcess = true;
        EXPECT_THROW(fixture.Run(256), std::runtime_error);
        EXPECT_EQ(Norvane::WrapperLib::IsFlushingDenormals(), entryMode);
        fixture.mScript.mThrowInProcess = false;
        EXPECT_TRUE(fixture.Run(256));
    }
    Norvane::WrapperLib::SetFlushDenormals(original);
}

// The audio thread is parked inside an engine block, so the handler is busy for as long as the
// test wants. A second Process call must then return at once with false rather than wait, whereas
// Terminate has to wait until the running block is done.
TEST(PlugInHandler, ABlockArrivingDuringAnotherIsSkippedAndTerminateWaits)
{
    HandlerFixture fixture(MakeScript(5));
    std::mutex mutex;
    std::condition_variable changed;
    bool inside = false;
    bool release = false;
    fixture.mScript.mOnEngineBlock = [&](NorvaneProcessData*) {
        std::unique_lock<std::mutex> lock(mutex);
        inside = true;
        changed.notify_all();
        // The predicate covers spurious wake-ups and a notification sent before the wait began. As
        // release stays true, later blocks pass straight through the hook.
        changed.wait(lock, [&] { return release; });
    };

    std::thread audio([&] { fixture.Run(256); });
    {
        std::unique_lock<std::mutex> lock(mutex);
        changed.wait(lock, [&] { return inside; });
    }
    ScopedLogCapture log;
    // A separate copy of the block description, because the audio thread is still inside Process
    // with fixture.mData.
    NorvaneProcessData other = fixture.mData;
    EXPECT_FALSE(fixture.mHandler->Process(&other));
    EXPECT_THAT(log.Messages(), ElementsAre("Trying to process while terminating processor"));

    bool terminated = false;
    std::thread terminating([&] { terminated = fixture.mHandler->Terminate(); });
    {
        std::lock_guard<std::mutex> lock(mutex);
        release = true;
        changed.notify_all();
    }
    audio.join();
    terminating.join();
    // Written by the terminating thread without a lock; reading it is sound because join comes
    // first.
    EXPECT_TRUE(terminated);
    // The engine was terminated only after its block had finished.
    ASSERT_GE(fixture.mRecord.mCalls.size(), 2u);
    EXPECT_EQ(fixture.mRecord.mCalls.back(), "Terminate");

    log.Clear();
    EXPECT_FALSE(fixture.Run(256)); // after Terminate: refused without a line
    EXPECT_TRUE(log.Messages().empty());
    EXPECT_FALSE(fixture.mHandler->SetParameter(10, 0.5f));
}

// A block that arrives while the engine is being initialised or processing is being set up (the
// handler is held for that work) is skipped, and its line says which work it gave way to.
TEST(PlugInHandler, ABlockDuringInitializeOrSetUpIsSkippedWithItsReason)
{
    // mRun starts the work that holds the handler, and mLine is the exact text which the skipped
    // block must log for it.
    struct Case
    {
        const char* mWork;
        std::function<void(HandlerFixture&)> mRun;
        std::string mLine;
    };
    const std::vector<Case> cases = {
        {"initialize", [](HandlerFixture& ioFixture) { ioFixture.mHandler->Initialize(nullptr, false); },
         "Skipped a block: the audio engine is being initialised"},
        {"set up",
         [](HandlerFixture& ioFixture) {
             float rate = 44100.0f;
             ioFixture.mHandler->SetUpProcessing(&rate);
         },
         "Skipped a block: processing is being set up"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.mWork);
        HandlerFixture fixture(MakeScript(5));
        ASSERT_TRUE(fixture.mSetUp);
        std::mutex mutex;
        std::condition_variable changed;
        bool inside = false;
        bool release = false;
        auto hold = [&] {
            std::unique_lock<std::mutex> lock(mutex);
            inside = true;
            changed.notify_all();
            changed.wait(lock, [&] { return release; });
        };
        // The hooks are installed after the fixture is built. Its constructor runs Initialize and
        // SetUpProcessing itself, and with the hooks in place it would wait for a release that
        // nobody could give.
        fixture.mScript.mOnInitialize = hold;
        fixture.mScript.mOnSetUp = hold;
        fixture.Prepare(256);

        std::thread work([&] { c.mRun(fixture); });
        {
            std::unique_lock<std::mutex> lock(mutex);
            // Process may be called only once the engine has reported that it is inside the work;
            // earlier, the block could simply run and the test would fail.
            changed.wait(lock, [&] { return inside; });
        }
        ScopedLogCapture log;
        EXPECT_FALSE(fixture.mHandler->Process(&fixture.mData));
        EXPECT_THAT(log.Messages(), ElementsAre(c.mLine));
        {
            std::lock_guard<std::mutex> lock(mutex);
            release = true;
            changed.notify_all();
        }
        work.join();
        // The hooks refer to the mutex and flags above, which are destroyed before the fixture, so
        // they are removed while those still exist.
        fixture.mScript.mOnInitialize = nullptr;
        fixture.mScript.mOnSetUp = nullptr;

        // Once the work is done, blocks run again.
        log.Clear();
        EXPECT_TRUE(fixture.Run(256));
        EXPECT_TRUE(log.Messages().empty());
    }
}

// When the engine refuses to terminate, the handler still counts as initialised but no longer
// processes blocks. IsInitialized alone therefore doesn't tell whether Process will work.
TEST(PlugInHandler, RefusedTerminateKeepsTheHandlerInitialized)
{
    EngineScript script = MakeScript(5);
    script.mTerminateResult = false;
    HandlerFixture fixture(script);
    EXPECT_FALSE(fixture.mHandler->Terminate());
    EXPECT_TRUE(fixture.mHandler->IsInitialized());
    EXPECT_FALSE(fixture.Run(256)); // the re-blocker was released
    fixture.mHandler.reset();
    EXPECT_TRUE(fixture.mRecord.mDestroyed); // deleted even though it refused
}

// The handler is built by hand here, since HandlerFixture would initialise it.
TEST(PlugInHandler, CallsBeforeInitializationAreRefused)
{
    EngineScript script = MakeScript(5);
    EngineRecord record;
    FakeFactory factory(script, record);
    PlugInHandler handler("Fake", &factory);
    ScopedLogCapture log;
    float rate = 48000.0f;
    uint32_t size = 4;
    EXPECT_FALSE(handler.SetUpProcessing(&rate));
    EXPECT_FALSE(handler.SetState(&size, &size));
    EXPECT_FALSE(handler.GetState(&size, &size));
    EXPECT_FALSE(handler.Terminate());
    EXPECT_FALSE(handler.SetParameter(10, 0.5f));
    ParameterPacket packet;
    EXPECT_FALSE(handler.CreateParameterPacket(ParamDescriptor(), 0.5f, &packet));
    const auto messages = log.Messages();
    // Six calls are refused but five lines appear, because SetParameter returns false without
    // logging.
    ASSERT_EQ(messages.size(), 5u);
    EXPECT_EQ(messages[0], "PlugInHandler : audio engine not yet initialized");
    EXPECT_EQ(messages[1], "call SetState before plug engine initialization");
    EXPECT_EQ(messages[2], "call GetState before plug engine initialization");
    EXPECT_EQ(messages[3], "ERROR : Handler is not initialized, always call initialize first");
    EXPECT_THAT(messages[4], StartsWith(" The Pluginhandler is not initialized PlugInHandler.cpp:"));
}

TEST(PlugInHandler, EngineCallbacks)
{
    HandlerFixture fixture(MakeScript(5));
    ScopedLogCapture log("external info\n");
    fixture.mHandler->Log("one", 1);
    fixture.mHandler->Log("two", 2);
    fixture.mHandler->Log("seven", 7);
    const auto entries = log.Entries();
    ASSERT_EQ(entries.size(), 3u);
    // The engine's level numbers are translated: 1 is a warning, 2 an error, and 7 arrives as a
    // notice.
    EXPECT_EQ(entries[0].mLevel, "warning");
    EXPECT_EQ(entries[1].mLevel, "error");
    EXPECT_EQ(entries[2].mLevel, "notice");
    EXPECT_EQ(entries[2].mCategory, "external");

    // The dump goes to the user folder, as text up to the first zero byte.
    const std::filesystem::path folder =
        std::filesystem::temp_directory_path() / ("handler_dump_" + std::to_string(::getpid()));
    // Clears what an earlier run may have left, as the test expects exactly one dump in the
    // folder.
    std::filesystem::remove_all(folder);
    const std::string modulePath = Norvane::GetDyLibFullPath();
    {
        ScopedEnv programData("NORVANE_PROGRAM_DATA", folder.string());
        // The resources are reset while the variable is set, so that the user folder is worked out
        // from it. The second reset, after this scope, makes them work it out again for the tests
        // that follow.
        Norvane::Resources::GetInstance()->ResetForModulePath(modulePath);
        const char data[] = {'a', 'b', 'c', '\0', 'd'};
        fixture.mHandler->DumpData(data, sizeof(data));
    }
    Norvane::Resources::GetInstance()->ResetForModulePath(modulePath);

    const std::filesystem::path userFolder =
        folder / "Norvane" / Norvane::RemoveFileExtension(Norvane::GetFileNameOfPath(modulePath));
    std::vector<std::filesystem::path> dumps;
    for (const auto& entry : std::filesystem::directory_iterator(userFolder))
        dumps.push_back(entry.path());
    ASSERT_EQ(dumps.size(), 1u);
    const std::string name = dumps[0].filename().string();
    // The name is weekday, month, day, time and year run together without spaces, so the digits of
    // the day touch those of the hour.
    EXPECT_THAT(name, ::testing::MatchesRegex("[A-Z][a-z][a-z][A-Z][a-z][a-z][0-9]+[0-9][0-9]:[0-9][0-9]:[0-9][0-9]"
                                              "[0-9][0-9][0-9][0-9]\\.dumplog"));
    std::ifstream file(dumps[0]);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(file), {}), "abc");
    EXPECT_THAT(log.Messages(), ::testing::Contains("Dump data in file " + dumps[0].string()));
    std::filesystem::remove_all(folder);
}

// Everything that needs memory is built before the probe starts counting. The loop then covers
// processing, a packet that succeeds and a quiet refusal, the three things the audio thread does.
TEST(PlugInHandler, AudioThreadPathAllocatesNothing)
{
    EngineScript script = MakeScript(5);
    script.mPreferredBlockSize = 128;
    HandlerFixture fixture(script);
    // Noting each call as text would itself allocate and spoil the count.
    fixture.mRecord.mRecordCalls = false;
    ParameterPacket param{10, 3, 0.5f};
    NorvaneMIDIPacket note;
    note.mStatus = 0x90;
    fixture.mParams = {param};
    fixture.mMidi = {note};
    fixture.Prepare(1000);
    ParamDescriptor descriptor;
    descriptor.mProcessorParamId = 10;
    ParamDescriptor unmappable = Discrete(10, 2, {0, 7});
    ParameterPacket packet;

    TestAllocations::Probe probe;
    for (int i = 0; i < 10; ++i)
    {
        ASSERT_TRUE(fixture.mHandler->Process(&fixture.mData));
        ASSERT_TRUE(fixture.mHandler->CreateParameterPacket(descriptor, 0.5f, &packet));
        PlugInHandler::PacketRefusal refusal = PlugInHandler::PacketRefusal::kNone;
        ASSERT_FALSE(fixture.mHandler->CreateParameterPacketQuietly(unmappable, 1.0f, &packet, refusal));
    }
    EXPECT_EQ(probe.Count(), 0u);
    // Ten blocks of 1000 samples are 10000 samples, and 10000 / 128 gives 78 whole engine blocks
    // with 16 samples left over. Samples that don't fill an engine block are carried from one host
    // block to the next.
    EXPECT_EQ(fixture.mRecord.mEngineBlocks, 78);
}

TEST(PlugInHandlerSlot, AReplacedHandlerLivesUntilItsLastUseEnds)
{
    EngineScript script = MakeScript(5);
    EngineRecord oldRecord, newRecord;
    FakeFactory oldFactory(script, oldRecord), newFactory(script, newRecord);
    auto oldHandler = std::make_unique<PlugInHandler>("Old", &oldFactory);
    auto newHandler = std::make_unique<PlugInHandler>("New", &newFactory);
    // The addresses are noted now, as the unique_ptrs are empty once they have been moved into the
    // slot.
    PlugInHandler* oldAddress = oldHandler.get();
    PlugInHandler* newAddress = newHandler.get();

    PlugInHandlerSlot slot;
    slot.Replace(std::move(oldHandler));
    EXPECT_EQ(slot.GetUnprotected(), oldAddress);

    {
        PlugInHandlerSlot::Use use = slot.Acquire();
        ASSERT_EQ(use.Get(), oldAddress);
        // Replacing runs on its own thread, so this one can go on holding its Use whether or not
        // Replace waits for it.
        std::thread replacing([&] { slot.Replace(std::move(newHandler)); });
        // Once swapped, new users get the new handler while the old one is still alive.
        while (slot.Acquire().Get() != newAddress)
            std::this_thread::yield();
        EXPECT_FALSE(oldRecord.mDestroyed);
        EXPECT_EQ(use->GetName(), "Old");
        // Moving a Use hands over its hold on the handler: the source becomes empty, and the old
        // handler stays alive through the new owner.
        PlugInHandlerSlot::Use moved = std::move(use);
        EXPECT_FALSE(use);
        EXPECT_FALSE(oldRecord.mDestroyed);
        // Assigning an empty Use ends the last hold. This has to come before the join, which could
        // otherwise wait for a replacement that is itself waiting for this Use.
        moved = PlugInHandlerSlot::Use();
        replacing.join();
    }
    EXPECT_TRUE(oldRecord.mDestroyed);

    // Exchange gives the handler back to the caller instead of destroying it. The slot is empty
    // afterwards, and Acquire then yields a Use that tests as false.
    std::unique_ptr<PlugInHandler> taken = slot.Exchange(nullptr);
    EXPECT_EQ(taken.get(), newAddress);
    EXPECT_FALSE(slot.Acquire());
    EXPECT_FALSE(newRecord.mDestroyed);
}
