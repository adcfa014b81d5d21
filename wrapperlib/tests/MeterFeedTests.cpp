// The editor's level meter fed by the engine: the demo engine reports its output level, the audio
// component sends it to the controller from its own threads, and the meter bound to "Output Level"
// receives it on the message thread.
#include "ComponentTestTools.h"
#include "ControllerTestTools.h"

#include "JucedGuiParamController.h"
#include "widgets/VuMeterViews.h"

#include <gtest/gtest.h>
#include <juce_events/juce_events.h>

#include <algorithm>
#include <chrono>
#include <thread>

using namespace ControllerTests;
using namespace Steinberg;
using namespace Norvane::JuceNorvaneLib;

namespace {

// A drawn meter that notes on which thread each model update arrives.
struct WatchedMeter : SoftVuMeter
{
    using SoftVuMeter::SoftVuMeter;
    void UpdateViewFromModel(int32_t inParamId) override
    {
        ++mUpdates;
        mOffThread += juce::MessageManager::getInstance()->isThisTheMessageThread() ? 0 : 1;
        SoftVuMeter::UpdateViewFromModel(inParamId);
    }
    int mUpdates = 0;
    int mOffThread = 0;
};

} // namespace

TEST(MeterFeed, TheDemoEnginesOutputLevelReachesTheMeterOnTheMessageThread)
{
    BaseController::ResetHardwareInputTables();
    ControllerFolder folder;
    folder.WriteParamFile();
    folder.WriteFile(ControllerFolder::ModuleBaseName() + "_gui.xml", "<rootnode/>");
    ControllerHost host;
    ASSERT_EQ(host.Initialize(), kResultOk);
    BaseController& controller = *host.Controller();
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
    host.Pump();
    EXPECT_GE(meter.mUpdates, 1);
    EXPECT_EQ(meter.mOffThread, 0);
    EXPECT_FLOAT_EQ(meter.mTarget, IVuMeter::MapPpm(loudest));
    meter.timerCallback();
    EXPECT_FLOAT_EQ(meter.mLevel, meter.mTarget);
    EXPECT_GT(meter.mLevel, 0.0f);
    BaseController::ResetHardwareInputTables();
}
