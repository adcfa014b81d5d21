// One plug-in instance driven by a host thread and an audio thread at once, as hosts do: the host
// thread saves and restores the audio component's state, sets the edit controller's parameters and
// sends the component the controller's value messages (data values of more than 8 bytes among
// them), or opens and closes the editor, while the audio thread processes blocks with parameter
// changes and notes.
//
// Under ThreadSanitizer (scripts/tsan.sh) this shows any data race between the host's threads and
// the audio thread; in the normal build it checks that the instance still works after a short run.
// BRISQUEL_RACE_SECONDS sets how long each scenario runs (default 1).
#include "ComponentTestTools.h"
#include "ControllerTestTools.h"
#include "RaceRunTime.h"

#include "Params/InstrumentParamDesc.h"
#include "Params/ParamIds.h"
#include "VST3/BaseController.h"
#include "VST3/BaseProcessor.h"

#include "ComponentHandler.h"
#include "HostApplication.h"
#include "RunLoop.h"
#include "X11HostWindow.h"

#include "pluginterfaces/gui/iplugview.h"
#include "pluginterfaces/vst/ivstcomponent.h"
#include "pluginterfaces/vst/ivsteditcontroller.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

namespace {

using namespace Steinberg;
using namespace Norvane::WrapperLib;
using ComponentTests::HostBlock;
using Clock = std::chrono::steady_clock;

constexpr float kStateDone = 0.2f; // "StateSynchronisation": the controller has its state

// How the instance's JUCE messages and timers run: on the host thread through its run loop, or on
// the module's own message thread (a host without a run loop).
enum class Loop
{
    HostRunLoop,
    ModuleThread,
};

class ValueRace : public ::testing::TestWithParam<Loop>
{
protected:
    void SetUp() override
    {
        mFolder.WriteParamFile();
        if (GetParam() == Loop::HostRunLoop)
            mContext->SetRunLoop(mRunLoop);

        mComponent = owned(new BaseProcessor());
        ASSERT_EQ(mComponent->initialize(mContext), kResultOk);
        mController = static_cast<BaseController*>(
            static_cast<Vst::IEditController*>(BaseController::createInstance(nullptr)));
        ASSERT_NE(mController, nullptr);
        ASSERT_EQ(mController->initialize(mContext), kResultOk);
        mControllerInitialised = true;
        mController->setComponentHandler(mHandler);
        ASSERT_EQ(mComponent->connect(mController), kResultOk);
        ASSERT_EQ(mController->connect(mComponent), kResultOk);
        mConnected = true;

        Vst::ProcessSetup setup{Vst::kRealtime, Vst::kSample32, kBlock, 48000.0};
        ASSERT_EQ(mComponent->setupProcessing(setup), kResultOk);
        mComponent->setActive(true);
        mComponent->setProcessing(true);
        Pump();
    }

    void TearDown() override
    {
        if (mComponent)
            Pump();
        if (mConnected)
        {
            mController->disconnect(mComponent);
            mComponent->disconnect(mController);
        }
        if (mComponent)
        {
            mComponent->setProcessing(false);
            mComponent->setActive(false);
        }
        if (mController)
        {
            if (mControllerInitialised)
            {
                mController->setComponentHandler(nullptr);
                mController->terminate();
            }
            mController->release();
        }
        if (mComponent)
            mComponent->terminate();
        mComponent = nullptr;
    }

    void Pump()
    {
        if (GetParam() == Loop::HostRunLoop)
            mRunLoop->Pump(0);
        Norvane::Platform::ModuleMessageThread::Flush(2000);
    }

    uint32_t Id(const std::string& inName) const
    {
        uint32_t id = kNoParamId;
        EXPECT_TRUE(mComponent->GetDescProxy().FindParamIdByName(0, inName, id)) << inName;
        return id;
    }

    tresult Send(uint32_t inParamId, const void* inData, uint32_t inSize)
    {
        ControllerTests::ValueMessage message(inParamId, inData, inSize);
        return mComponent->notify(message.Get());
    }

    static constexpr int32_t kBlock = 256;

    ControllerTests::ControllerFolder mFolder;
    IPtr<Norvane::TestHost::RunLoop> mRunLoop = owned(new Norvane::TestHost::RunLoop);
    IPtr<Norvane::TestHost::HostApplication> mContext = owned(new Norvane::TestHost::HostApplication("Norvane Test Host"));
    IPtr<Norvane::TestHost::ComponentHandler> mHandler = owned(new Norvane::TestHost::ComponentHandler);
    IPtr<BaseProcessor> mComponent;
    BaseController* mController = nullptr;
    bool mControllerInitialised = false;
    bool mConnected = false;
};

TEST_P(ValueRace, HostThreadAndAudioThreadShareTheValuesSafely)
{
    const uint32_t volume = Id("Volume");
    const uint32_t brightness = Id("Brightness");
    const uint32_t decay = Id("Decay");
    const uint32_t midiChannel = Id("MIDI Channel");
    const uint32_t controllerName = Id("MidiControllerName");
    const uint32_t mapped = Id("__Mapped__0");
    const uint32_t stateSync = Id("StateSynchronisation");
    const uint32_t assignment = kInternalParamBit | InternalParamIds::kParamIdMidiAssignmentChanged;
    ASSERT_NE(controllerName, kNoParamId);

    // The data values the host thread sends: a controller name longer than 8 bytes (held on the
    // heap) and a MIDI assignment record of 24 bytes, each of its declared size.
    const ParamDescriptor& nameDescriptor = mComponent->GetDescProxy().GetDescriptorFromParamId(controllerName);
    const size_t nameSize = nameDescriptor.mDefaultValue.GetDataSize();
    ASSERT_GT(nameSize, 8u);
    std::vector<std::vector<char>> names{std::vector<char>(nameSize, 0), std::vector<char>(nameSize, 0)};
    const std::string first = "Keyboard with a long name";
    const std::string second = "Another keyboard, not short";
    std::memcpy(names[0].data(), first.data(), std::min(first.size(), nameSize - 1));
    std::memcpy(names[1].data(), second.data(), std::min(second.size(), nameSize - 1));
    uint8_t record[24] = {};
    const uint32_t noController = 0xFFFFFFFFu;
    std::memcpy(record, &volume, 4);
    std::memcpy(record + 4, &noController, 4);

    const std::vector<char> savedState = ComponentTests::GetStateBytes(*mComponent);
    ASSERT_FALSE(savedState.empty());

    std::atomic<bool> stop{false};
    std::atomic<int64_t> blocks{0};
    std::atomic<int64_t> failedBlocks{0};
    std::thread audio([&] {
        HostBlock block(kBlock);
        int64_t count = 0;
        while (!stop.load(std::memory_order_acquire))
        {
            block.Clear();
            const double position = static_cast<double>(count % 100) / 100.0;
            block.AddPoint(volume, 0, 0.5 + 0.3 * position);
            block.AddPoint(brightness, kBlock / 2, position);
            block.AddPoint(decay, kBlock - 1, 1.0 - position);
            if (count % 8 == 0)
                block.AddNoteOn(10, static_cast<int16_t>(48 + count % 24));
            else if (count % 8 == 4)
                block.AddNoteOff(10, static_cast<int16_t>(48 + (count - 4) % 24));
            if (mComponent->process(block.mData) != kResultOk)
                failedBlocks.fetch_add(1);
            ++count;
            blocks.store(count, std::memory_order_release);
        }
    });

    // The run time, and at least a few rounds on each side however loaded the machine is.
    constexpr int64_t kMinRounds = 20;
    constexpr int64_t kMinBlocks = 20;
    const Clock::time_point end = Clock::now() + RaceTests::RunTime();
    const Clock::time_point limit = end + std::chrono::seconds(60);
    int64_t rounds = 0;
    int64_t failures = 0;
    auto check = [&failures](tresult inResult) { failures += inResult == kResultOk ? 0 : 1; };
    while ((Clock::now() < end || rounds < kMinRounds || blocks.load(std::memory_order_acquire) < kMinBlocks) &&
           Clock::now() < limit)
    {
        const float value = static_cast<float>(rounds % 50) / 50.0f;
        if (ComponentTests::GetStateBytes(*mComponent).empty())
            ++failures;
        check(mController->setParamNormalized(volume, value));
        check(mController->setParamNormalized(brightness, 1.0f - value));
        check(Send(volume, &value, sizeof value));
        const float channel = static_cast<float>(rounds % 17) / 16.0f;
        check(Send(midiChannel, &channel, sizeof channel));
        const std::vector<char>& name = names[static_cast<size_t>(rounds % 2)];
        check(Send(controllerName, name.data(), static_cast<uint32_t>(name.size())));
        check(Send(assignment, record, sizeof record));
        // A 4-byte data value the component keeps but does not hand on (the answer says so).
        const int32_t slot = static_cast<int32_t>(rounds % 3) - 1;
        Send(mapped, &slot, sizeof slot);
        if (rounds % 10 == 0)
        {
            check(ComponentTests::SetStateBytes(*mComponent, savedState));
            // As the controller does once it has its own state: the engines run again.
            check(Send(stateSync, &kStateDone, sizeof kStateDone));
        }
        Pump();
        ++rounds;
    }
    stop.store(true, std::memory_order_release);
    audio.join();

    EXPECT_EQ(failures, 0);
    EXPECT_EQ(failedBlocks.load(), 0);
    EXPECT_GE(rounds, kMinRounds);
    EXPECT_GE(blocks.load(), kMinBlocks);

    // The instance still plays after all this.
    ASSERT_EQ(ComponentTests::SetStateBytes(*mComponent, savedState), kResultOk);
    ASSERT_EQ(Send(stateSync, &kStateDone, sizeof kStateDone), kResultOk);
    HostBlock block(kBlock);
    block.AddNoteOn(0, 60, 0.9f);
    bool sounded = false;
    for (int i = 0; i < 8 && !sounded; ++i)
    {
        ASSERT_EQ(mComponent->process(block.mData), kResultOk);
        block.Clear();
        sounded = !block.IsSilent();
    }
    EXPECT_TRUE(sounded);
}

// The host opens and closes the editor on its thread while audio runs: the GUI is built, shown and
// torn down on JUCE's message thread only (embedded in a host window when there is a display; the
// frame offers the host's loop when the host has one).
TEST_P(ValueRace, TheEditorOpensAndClosesWhileAudioRuns)
{
    const uint32_t volume = Id("Volume");
    const char* display = std::getenv("DISPLAY");
    const bool embed = display && *display && Norvane::TestHost::X11HostWindow::CreateWindowManagerAtoms();

    std::atomic<bool> stop{false};
    std::atomic<int64_t> blocks{0};
    std::thread audio([&] {
        HostBlock block(kBlock);
        int64_t count = 0;
        while (!stop.load(std::memory_order_acquire))
        {
            block.Clear();
            block.AddPoint(volume, 0, static_cast<double>(count % 100) / 100.0);
            if (count % 8 == 0)
                block.AddNoteOn(10, static_cast<int16_t>(48 + count % 24));
            else if (count % 8 == 4)
                block.AddNoteOff(10, static_cast<int16_t>(48 + (count - 4) % 24));
            mComponent->process(block.mData);
            blocks.store(++count, std::memory_order_release);
        }
    });

    constexpr int64_t kMinRounds = 10;
    const Clock::time_point end = Clock::now() + RaceTests::RunTime();
    const Clock::time_point limit = end + std::chrono::seconds(120);
    int64_t rounds = 0;
    int64_t failures = 0;
    while ((Clock::now() < end || rounds < kMinRounds) && Clock::now() < limit)
    {
        IPtr<IPlugView> view = owned(mController->createView(Vst::ViewType::kEditor));
        if (!view)
        {
            ++failures;
            break;
        }
        if (embed)
        {
            ViewRect size;
            failures += view->getSize(&size) == kResultOk ? 0 : 1;
            IPtr<Norvane::TestHost::X11HostWindow> window = owned(new Norvane::TestHost::X11HostWindow(
                std::max(size.getWidth(), 1), std::max(size.getHeight(), 1),
                GetParam() == Loop::HostRunLoop ? mRunLoop.get() : nullptr));
            view->setFrame(window);
            failures += view->attached(window->GetParentHandle(), kPlatformTypeX11EmbedWindowID) == kResultOk ? 0 : 1;
            for (int i = 0; i < 3; ++i)
                Pump();
            view->removed();
            view->setFrame(nullptr);
        }
        failures += mController->setParamNormalized(volume, static_cast<float>(rounds % 10) / 10.0f) == kResultOk ? 0 : 1;
        view = nullptr;
        Pump();
        ++rounds;
    }
    stop.store(true, std::memory_order_release);
    audio.join();
    EXPECT_EQ(failures, 0);
    EXPECT_GE(rounds, kMinRounds);
    EXPECT_GT(blocks.load(), 0);
}

// The host restores the component's state on its thread while the controller's messages choose
// the hardware controller on the message thread: both make the component load that controller's
// MIDI configs, which must never run at once (each frees the configs it replaces).
TEST_P(ValueRace, AStateAndTheControllersChoiceOfHardwareLoadTheMidiConfigsOneAtATime)
{
    const uint32_t controllerName = Id("MidiControllerName");
    const uint32_t controllerChoice = Id("MIDI Controller");
    const uint32_t stateSync = Id("StateSynchronisation");
    ASSERT_NE(controllerChoice, kNoParamId);
    // A state with a controller name: restoring it loads that controller's configs.
    std::vector<char> name(mComponent->GetDescProxy().GetDescriptorFromParamId(controllerName).mDefaultValue.GetDataSize(), 0);
    const std::string text = "Keys";
    std::memcpy(name.data(), text.data(), std::min(text.size(), name.size() - 1));
    ASSERT_EQ(Send(controllerName, name.data(), static_cast<uint32_t>(name.size())), kResultOk);
    const std::vector<char> savedState = ComponentTests::GetStateBytes(*mComponent);
    ASSERT_FALSE(savedState.empty());

    std::atomic<bool> stop{false};
    std::atomic<int64_t> choices{0};
    std::thread messages([&] {
        int64_t count = 0;
        while (!stop.load(std::memory_order_acquire))
        {
            const float value = static_cast<float>(count % 2);
            Send(controllerChoice, &value, sizeof value);
            choices.store(++count, std::memory_order_release);
        }
    });

    constexpr int64_t kMinRounds = 200;
    const Clock::time_point end = Clock::now() + RaceTests::RunTime();
    const Clock::time_point limit = end + std::chrono::seconds(60);
    int64_t rounds = 0;
    int64_t failures = 0;
    while ((Clock::now() < end || rounds < kMinRounds || choices.load(std::memory_order_acquire) < kMinRounds) &&
           Clock::now() < limit)
    {
        failures += ComponentTests::SetStateBytes(*mComponent, savedState) == kResultOk ? 0 : 1;
        Send(stateSync, &kStateDone, sizeof kStateDone);
        ++rounds;
    }
    stop.store(true, std::memory_order_release);
    messages.join();
    EXPECT_EQ(failures, 0);
    EXPECT_GE(rounds, kMinRounds);
}

INSTANTIATE_TEST_SUITE_P(Loops, ValueRace, ::testing::Values(Loop::HostRunLoop, Loop::ModuleThread),
                         [](const ::testing::TestParamInfo<Loop>& inInfo) {
                             return inInfo.param == Loop::HostRunLoop ? std::string("HostRunLoop")
                                                                      : std::string("ModuleThread");
                         });

} // namespace
