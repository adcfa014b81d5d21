// The editor's meters fed by the audio component: the demo engine reports its output level and the
// component its processing load; the component sends them to the controller from its own threads,
// and the meters bound to "Output Level" and to "CPU" receive them on the message thread.
#include "ComponentTestTools.h"
#include "ControllerTestTools.h"

#include "JucedGuiParamController.h"
#include "NorvaneProcessor/PlugInsMixer.h"
#include "widgets/CpuMeter.h"
#include "widgets/VuMeterViews.h"

#include <gtest/gtest.h>
#include <juce_events/juce_events.h>

#include <algorithm>
#include <chrono>
#include <thread>
#include <vector>

using namespace ControllerTests;
using namespace Steinberg;
using namespace Norvane::JuceNorvaneLib;

namespace {

// A meter that notes on which thread each model update arrives.
template <typename Meter>
struct Watched : Meter
{
    using Meter::Meter;
    void UpdateViewFromModel(int32_t inParamId) override
    {
        ++mUpdates;
        mOffThread += juce::MessageManager::getInstance()->isThisTheMessageThread() ? 0 : 1;
        Meter::UpdateViewFromModel(inParamId);
    }
    int mUpdates = 0;
    int mOffThread = 0;
};
using WatchedMeter = Watched<SoftVuMeter>;

// A controller of the demo instrument with an empty editor file, for meters made by the test.
class MeterFeed : public ControllerTests::EmptyEditorControllerTest
{
};

} // namespace

TEST_F(MeterFeed, TheDemoEnginesOutputLevelReachesTheMeterOnTheMessageThread)
{
    BaseController& controller = *mController;
    uint32_t meterId = 0;
    ASSERT_TRUE(controller.GetDescProxy().FindParamIdByName(0, "Output Level", meterId));
    JucedParamControllerGenerator generator(controller, controller.GetDescProxy());
    WatchedMeter meter("Output Meter", &generator, static_cast<int32_t>(meterId));
    meter.setBounds(0, 0, 10, 100);
    meter.UpdateAfterChildrenLoading();

    // The demo engine plays a chord; its level comes out of the audio component as messages.
    ComponentTests::Component component;
    ASSERT_EQ(component.Initialize(), kResultOk);
    ASSERT_EQ(component.SetUp(), kResultOk);
    const uint32_t levelId = component.Id("Output Level");
    ASSERT_EQ(levelId, meterId);
    ComponentTests::HostBlock block;
    for (int16_t pitch : {60, 64, 67})
        block.AddNoteOn(0, pitch, 0.9f);
    float loudest = 0.0f;
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (loudest <= 0.0f && std::chrono::steady_clock::now() < end)
    {
        ASSERT_EQ(component.Process(block), kResultOk);
        block.Clear();
        // The component's queue timer runs on JUCE's message thread: this one.
        juce::MessageManager::getInstance()->runDispatchLoopUntil(5);
        for (float value : component.mPeer.ValuesOf(levelId))
            loudest = std::max(loudest, value);
    }
    ASSERT_GT(loudest, 0.0f) << "the engine reports its output level";
    ASSERT_LE(loudest, 1.0f);

    // The component sends from a thread of its own; the controller takes the value to the
    // message thread, where the meter hears of it.
    std::thread([&] {
        const ValueMessage message(meterId, &loudest, sizeof loudest);
        EXPECT_EQ(controller.notify(message.Get()), kResultOk);
    }).join();
    EXPECT_EQ(meter.mUpdates, 0) << "the value waits for the message thread";
    mHost.Pump();
    EXPECT_GE(meter.mUpdates, 1);
    EXPECT_EQ(meter.mOffThread, 0);
    EXPECT_FLOAT_EQ(meter.mTarget, IVuMeter::MapPpm(loudest));
    meter.timerCallback();
    EXPECT_FLOAT_EQ(meter.mLevel, meter.mTarget);
    EXPECT_GT(meter.mLevel, 0.0f);
}

TEST_F(MeterFeed, TheLoadOfTheDemoEnginesBlocksReachesTheCpuMeterOnTheMessageThread)
{
    BaseController& controller = *mController;
    uint32_t cpuId = 0;
    ASSERT_TRUE(controller.GetDescProxy().FindParamIdByName(0, "CPU", cpuId));
    ASSERT_EQ(cpuId, static_cast<uint32_t>(Norvane::WrapperLib::PlugInsMixer::kCpuParamId));
    JucedParamControllerGenerator generator(controller, controller.GetDescProxy());
    Watched<CpuMeter> meter("CPU Meter", &generator, static_cast<int32_t>(cpuId));
    meter.setBounds(0, 0, 93, 18);
    const int updatesAtStart = meter.mUpdates;

    // The demo engine plays; about every half second of audio the component reports the share of
    // the blocks' duration it took.
    ComponentTests::Component component;
    ASSERT_EQ(component.Initialize(), kResultOk);
    ASSERT_EQ(component.SetUp(), kResultOk);
    ComponentTests::HostBlock block;
    for (int16_t pitch : {48, 60, 64, 67, 72})
        block.AddNoteOn(0, pitch, 0.9f);
    std::vector<float> loads;
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (loads.empty() && std::chrono::steady_clock::now() < end)
    {
        ASSERT_EQ(component.Process(block), kResultOk);
        block.Clear();
        juce::MessageManager::getInstance()->runDispatchLoopUntil(1);
        loads = component.mPeer.ValuesOf(cpuId);
    }
    ASSERT_FALSE(loads.empty()) << "the component reports the load";
    const float load = loads.front();
    EXPECT_GT(load, 0.0f) << "rendering a block takes time";

    std::thread([&] {
        const ValueMessage message(cpuId, &load, sizeof load);
        EXPECT_EQ(controller.notify(message.Get()), kResultOk);
    }).join();
    EXPECT_EQ(meter.mUpdates, updatesAtStart) << "the value waits for the message thread";
    mHost.Pump();
    EXPECT_GT(meter.mUpdates, updatesAtStart);
    EXPECT_EQ(meter.mOffThread, 0);
    EXPECT_EQ(meter.GetLevel(), CpuMeter::LevelOf(load));

    // A heavier load than a tenth shows in the bars.
    const float heavy = 0.62f;
    const ValueMessage message(cpuId, &heavy, sizeof heavy);
    ASSERT_EQ(controller.notify(message.Get()), kResultOk);
    mHost.Pump();
    EXPECT_EQ(meter.GetLevel(), 6);
}
