#include "EngineHostingTestTools.h"
#include "ParamsTestLog.h"

#include "NorvaneProcessor/PlugInHandler.h"
#include "NorvaneProcessor/PlugInsManager.h"
#include "NorvaneProcessor/PlugInsMixer.h"
#include "NorvaneProcessor/ProcessDataManager.h"
#include "Params/InstrumentIds.h"

#include "pluginterfaces/vst/ivstprocesscontext.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

using namespace Norvane::WrapperLib;
using namespace EngineHostingTest;
using ::testing::Contains;

namespace {

constexpr int32_t kLevel = 10;
// What the test engine reports of the transport it received.
constexpr int32_t kSeenRate = 20;
constexpr int32_t kSeenTempo = 21;
constexpr int32_t kSeenPlaying = 22;
constexpr int32_t kSeenOffline = 23;

// Three processors of the test engine: "Level" (0.125) for slot 0, "Level2" (0.5) for slot 1 and
// "Level3" (0.25) for slot 2.
std::string ThreeProcessorXml()
{
    return std::string(R"(<?xml version="1.0" encoding="utf-8"?>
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
)";
}

// The audio component's engine objects, wired as its initialize and setupProcessing do.
class PlugInsMixerTest : public ::testing::Test
{
protected:
    void Wire(bool inThreeSlots, float inSampleRate = 48000.0f)
    {
        mFolder.LinkEngine("TestEngine", TestEnginePath("TestEngine"));
        mFolder.WriteFile("Test.xml", inThreeSlots ? ThreeProcessorXml() : TestInstrumentXml("TestEngine"));
        ASSERT_EQ(mFolder.LoadInstrument("Test.xml"), 0);
        mComponent.InitReservedParamIds(0);

        mManager = std::make_unique<PlugInsManager>();
        mMixer = std::make_unique<PlugInsMixer>();
        mQueues = std::make_unique<ProcessDataManager>();
        ASSERT_TRUE(mManager->Init(&mComponent));
        ASSERT_TRUE(mManager->LoadPlugIns());
        if (inThreeSlots)
            for (uint32_t slot : {1u, 2u})
            {
                ASSERT_TRUE(mComponent.GetDescProxy().SetInstrumentIndexForSlot(slot, 0));
                ASSERT_TRUE(mManager->CreateSlotHandler(static_cast<int32_t>(slot), slot,
                                                        InstrumentIds::GetCurrentInstrumentIndex()));
            }
        mQueues->SetUp(&mComponent);
        mMixer->SetPlugInsManager(mManager.get());
        mMixer->SetProcessDataManager(mQueues.get());
        mMixer->SetProcessor(&mComponent);
        mMixer->mSampleRate = inSampleRate;
        ASSERT_TRUE(mManager->SetUpProcessing(&mMixer->mSampleRate));
    }

    // A host block of n samples into stereo outputs, without events.
    Steinberg::Vst::ProcessData Block(int32_t inSamples, Steinberg::Vst::ProcessContext* inContext = nullptr)
    {
        mLeft.assign(static_cast<size_t>(inSamples), -9.0f);
        mRight.assign(static_cast<size_t>(inSamples), -9.0f);
        mChannels[0] = mLeft.data();
        mChannels[1] = mRight.data();
        mOutput.numChannels = 2;
        mOutput.channelBuffers32 = mChannels;
        Steinberg::Vst::ProcessData data;
        data.processMode = Steinberg::Vst::kRealtime;
        data.symbolicSampleSize = Steinberg::Vst::kSample32;
        data.numSamples = inSamples;
        data.numOutputs = 1;
        data.outputs = &mOutput;
        data.processContext = inContext;
        return data;
    }

    float Seen(uint32_t inSlot, int32_t inWhat)
    {
        float value = -1.0f;
        EXPECT_TRUE(mManager->GetHandler(inSlot)->GetParameter(inWhat, &value));
        return value;
    }

    void TearDown() override
    {
        // The component's order: the queue manager, the mixer, the engine manager.
        mQueues.reset();
        mMixer.reset();
        mManager.reset();
    }

    ResourcesFolder mFolder;
    TestComponent mComponent;
    std::unique_ptr<PlugInsManager> mManager;
    std::unique_ptr<PlugInsMixer> mMixer;
    std::unique_ptr<ProcessDataManager> mQueues;
    std::vector<float> mLeft, mRight;
    float* mChannels[2] = {nullptr, nullptr};
    Steinberg::Vst::AudioBusBuffers mOutput{};
};

} // namespace

TEST_F(PlugInsMixerTest, SlotsRenderLastToFirstIntoTheInputsOfSlotZero)
{
    Wire(true);
    Steinberg::Vst::ProcessData data = Block(64);
    ASSERT_TRUE(mMixer->Process(data));
    // Slot 0 adds its inputs (slot 1 left, slot 1 right, slot 2 left, slot 2 right) to its level:
    // in the very first block it already hears both other slots, so they ran before it.
    for (size_t i = 0; i < mLeft.size(); ++i)
    {
        ASSERT_FLOAT_EQ(mLeft[i], 0.125f + 0.5f + 0.25f) << i;
        ASSERT_FLOAT_EQ(mRight[i], 0.125f + 0.5f + 0.25f) << i;
    }

    // Without slot 2, its scratch buffers are cleared for the next block.
    ASSERT_TRUE(mManager->CreateSlotHandler(-1, 2, InstrumentIds::GetCurrentInstrumentIndex()));
    data = Block(64);
    ASSERT_TRUE(mMixer->Process(data));
    EXPECT_FLOAT_EQ(mLeft[0], 0.125f + 0.5f);
    EXPECT_FLOAT_EQ(mLeft[63], 0.125f + 0.5f);
}

// The set-up writes the scratch buffers ahead for the host's largest block only: a longer block
// (up to 4096 samples) still mixes every sample, before and after a short one.
TEST_F(PlugInsMixerTest, BlocksLongerThanTheSetUpsLargestMixWhole)
{
    Wire(true);
    mMixer->PrepareScratch(64, mManager->GetNbSlots());
    for (int32_t samples : {64, 4096, 100, 4096})
    {
        Steinberg::Vst::ProcessData data = Block(samples);
        ASSERT_TRUE(mMixer->Process(data)) << samples;
        for (size_t i = 0; i < mLeft.size(); ++i)
        {
            ASSERT_FLOAT_EQ(mLeft[i], 0.125f + 0.5f + 0.25f) << samples << " " << i;
            ASSERT_FLOAT_EQ(mRight[i], 0.125f + 0.5f + 0.25f) << samples << " " << i;
        }
    }
}

TEST_F(PlugInsMixerTest, SingleSlotWritesTheHostOutputs)
{
    Wire(false);
    ASSERT_EQ(mManager->GetNbSlots(), 1u);
    Steinberg::Vst::ProcessData data = Block(128);
    ASSERT_TRUE(mMixer->Process(data));
    EXPECT_FLOAT_EQ(mLeft[0], 0.25f);
    EXPECT_FLOAT_EQ(mRight[127], 0.25f);
}

TEST_F(PlugInsMixerTest, BlocksOfUpTo4096SamplesAreProcessedAndLongerOnesRefused)
{
    Wire(false);
    ScopedLogCapture log("process info\n");
    Steinberg::Vst::ProcessData data = Block(4096);
    EXPECT_TRUE(mMixer->Process(data));
    EXPECT_FLOAT_EQ(mLeft[4095], 0.25f);

    data = Block(4097);
    EXPECT_FALSE(mMixer->Process(data));
    EXPECT_THAT(log.Messages(), Contains("PlugInsMixer : the requested buffer period is too high : 4097"));
    EXPECT_FLOAT_EQ(mLeft[0], -9.0f); // the engines never saw it

    PlugInsMixer unwired;
    data = Block(16);
    EXPECT_FALSE(unwired.Process(data));
}

TEST_F(PlugInsMixerTest, EnginesReceiveTheHostTransportOrItsDefaults)
{
    Wire(false);
    Steinberg::Vst::ProcessData data = Block(32);
    ASSERT_TRUE(mMixer->Process(data));
    EXPECT_FLOAT_EQ(Seen(0, kSeenRate), 44100.0f);
    EXPECT_FLOAT_EQ(Seen(0, kSeenTempo), 120.0f);
    EXPECT_FLOAT_EQ(Seen(0, kSeenPlaying), 0.0f);
    EXPECT_FLOAT_EQ(Seen(0, kSeenOffline), 0.0f);

    Steinberg::Vst::ProcessContext context{};
    context.sampleRate = 96000.0;
    context.tempo = 90.0;
    context.state = Steinberg::Vst::ProcessContext::kPlaying | Steinberg::Vst::ProcessContext::kTempoValid;
    // Controller 7 waits for its parameter (hook take-over): it has a take-over record.
    float parameter = 0.5f;
    mComponent.ComputeTakeoverValue(7, 0, 1, 0.25f, parameter);
    ASSERT_FLOAT_EQ(mComponent.GetTakeoverState(7, 0).mLastControllerValue, 0.25f);
    data = Block(32, &context);
    data.processMode = Steinberg::Vst::kOffline;
    ASSERT_TRUE(mMixer->Process(data));
    EXPECT_FLOAT_EQ(Seen(0, kSeenRate), 96000.0f);
    EXPECT_FLOAT_EQ(Seen(0, kSeenTempo), 90.0f);
    EXPECT_FLOAT_EQ(Seen(0, kSeenPlaying), 1.0f);
    EXPECT_FLOAT_EQ(Seen(0, kSeenOffline), 1.0f);
    // While the host plays, the take-over records start afresh.
    EXPECT_FLOAT_EQ(mComponent.GetTakeoverState(7, 0).mLastControllerValue, -1.0f);
    EXPECT_FLOAT_EQ(mComponent.GetTakeoverState(7, 0).mLastParamValue, -1.0f);

    // A tempo without its valid flag reads as 120; a stopped transport keeps the records.
    context.state = 0;
    mComponent.ComputeTakeoverValue(7, 0, 1, 0.25f, parameter);
    data = Block(32, &context);
    ASSERT_TRUE(mMixer->Process(data));
    EXPECT_FLOAT_EQ(Seen(0, kSeenTempo), 120.0f);
    EXPECT_FLOAT_EQ(Seen(0, kSeenPlaying), 0.0f);
    EXPECT_FLOAT_EQ(mComponent.GetTakeoverState(7, 0).mLastControllerValue, 0.25f);
}

TEST_F(PlugInsMixerTest, LoadIsReportedAsCpuAboutTwiceASecond)
{
    Wire(false, 48000.0f);
    auto& ring = mQueues->GetStorage().mParamOutputQueues[0];
    ParameterPacket packet;
    // 46 blocks of 512 samples are 23,552 samples, short of half a second at 48 kHz.
    for (int block = 1; block <= 46; ++block)
    {
        Steinberg::Vst::ProcessData data = Block(512);
        ASSERT_TRUE(mMixer->Process(data));
    }
    EXPECT_FALSE(ring.Pop(packet));
    Steinberg::Vst::ProcessData data = Block(512);
    ASSERT_TRUE(mMixer->Process(data));
    ASSERT_TRUE(ring.Pop(packet));
    EXPECT_EQ(packet.mParamId, PlugInsMixer::kCpuParamId);
    EXPECT_EQ(packet.mTimestamp, 0);
    EXPECT_FLOAT_EQ(packet.mValue, mMixer->GetSmoothedLoad());
    EXPECT_GT(packet.mValue, 0.0f);
    EXPECT_GT(mMixer->GetMicrosecondsPerTick(), 0.0);
}
