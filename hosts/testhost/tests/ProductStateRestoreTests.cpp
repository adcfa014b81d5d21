// The product's state restored by a host, through the test host: the restored values are there
// when the restore calls return, and a restore of which one half fails or is missing never leaves
// the instrument silent. Every scenario runs in a process of its own (the module's tables, logger
// and JUCE are the scenario's alone), once with a host run loop (the test's thread is then the
// module's message thread) and once with the module's own message thread.
#include "ComponentHandler.h"
#include "HostApplication.h"
#include "Module.h"
#include "OwnProcess.h"
#include "PluginInstance.h"
#include "RunLoop.h"
#include "ScopedEnv.h"

#include "pluginterfaces/vst/ivsteditcontroller.h"
#include "pluginterfaces/vst/ivstmessage.h"
#include "public.sdk/source/vst/hosting/hostclasses.h"

#include <gtest/gtest.h>

#include <algorithm>

#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <memory>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include <unistd.h>

using namespace Steinberg;
using Norvane::TestHost::ComponentHandler;
using Norvane::TestHost::HostApplication;
using Norvane::TestHost::Module;
using Norvane::TestHost::PluginInstance;
using Norvane::TestHost::RunLoop;

namespace fs = std::filesystem;

namespace {

constexpr double kSampleRate = 48000.0;
constexpr int32 kBlock = 512;
// 100 ms of playback.
constexpr int64_t kSoundWithinFrames = 4800;

// One instance of the product's bundle as a host makes it, with its program data in a folder of
// its own, and the host's message loop run either by the test's thread or by the module.
class RestoringHost
{
public:
    explicit RestoringHost(bool inWithRunLoop)
        : mDataFolder(fs::temp_directory_path() / ("brisquel-restore-" + std::to_string(::getpid()))),
          mProgramData("NORVANE_PROGRAM_DATA", (mDataFolder / "pd").string())
    {
        fs::create_directories(mDataFolder / "pd" / "Norvane" / "Presets");
        std::string error;
        mModule = Module::Load(BRISQUEL_PRODUCT_BUNDLE, error);
        EXPECT_TRUE(mModule) << error;
        if (inWithRunLoop)
        {
            mRunLoop = owned(new RunLoop);
            mContext->SetRunLoop(mRunLoop);
        }
        if (mModule)
            mInstance = PluginInstance::Create(mModule, mContext, mHandler, error);
        EXPECT_TRUE(mInstance) << error;
        if (mInstance)
            EXPECT_TRUE(mInstance->StartProcessing(kSampleRate, kBlock));
    }
    ~RestoringHost()
    {
        mInstance.reset();
        std::error_code ignored;
        fs::remove_all(mDataFolder, ignored);
    }

    bool IsReady() const { return mInstance && mInstance->IsProcessing(); }
    PluginInstance& Instance() { return *mInstance; }
    Vst::IEditController& Controller() { return *mInstance->GetController(); }

    // The host parameters a user sets and a project keeps: automatable, writable and shown.
    std::vector<Vst::ParameterInfo> UserParameters()
    {
        std::vector<Vst::ParameterInfo> parameters;
        for (int32 index = 0; index < Controller().getParameterCount(); ++index)
        {
            Vst::ParameterInfo info{};
            if (Controller().getParameterInfo(index, info) != kResultOk)
                continue;
            constexpr int32 kNotSet = Vst::ParameterInfo::kIsReadOnly | Vst::ParameterInfo::kIsHidden |
                                      Vst::ParameterInfo::kIsProgramChange | Vst::ParameterInfo::kIsBypass;
            if ((info.flags & Vst::ParameterInfo::kCanAutomate) && !(info.flags & kNotSet))
                parameters.push_back(info);
        }
        return parameters;
    }

    // Sets values as a host does: on the controller, and on the component with the next block.
    void SetValues(const std::vector<std::pair<Vst::ParamID, double>>& inValues)
    {
        for (const auto& [id, value] : inValues)
        {
            EXPECT_EQ(Controller().setParamNormalized(id, value), kResultOk);
            mInstance->AddParameterChange(id, 0, value);
        }
        EXPECT_EQ(mInstance->Process(kBlock), kResultOk);
    }

    // Lets the host's message loop run for about that long: the test's thread pumps the run loop,
    // or the module's own message thread runs meanwhile.
    void RunMessages(int inMilliseconds)
    {
        if (mRunLoop)
            mRunLoop->PumpUntil([] { return false; }, inMilliseconds);
        else
            std::this_thread::sleep_for(std::chrono::milliseconds(inMilliseconds));
    }

    // Strikes a key and plays on in real time (the message loop runs a block's time after each
    // block); the first frame at which the instrument sounds, -1 when it did not within inFrames.
    int64_t FramesUntilSound(int64_t inFrames)
    {
        mInstance->AddNoteOn(0, 60, 0.9f);
        for (int64_t start = 0; start < inFrames; start += kBlock)
        {
            EXPECT_EQ(mInstance->Process(kBlock), kResultOk);
            const float* left = mInstance->GetOutputChannel(0, 0);
            const float* right = mInstance->GetOutputChannel(0, 1);
            for (int32 frame = 0; left && right && frame < kBlock; ++frame)
                if (left[frame] != 0.0f || right[frame] != 0.0f)
                    return start + frame;
            RunMessages(static_cast<int>(std::lround(1000.0 * kBlock / kSampleRate)));
        }
        return -1;
    }

private:
    fs::path mDataFolder;
    ScopedEnv mProgramData;
    std::shared_ptr<Module> mModule;
    IPtr<RunLoop> mRunLoop;
    IPtr<HostApplication> mContext = owned(new HostApplication("Norvane Test Host"));
    IPtr<ComponentHandler> mHandler = owned(new ComponentHandler);
    std::unique_ptr<PluginInstance> mInstance;
};

// Stands between the edit controller and the audio component as a host's connection does: the
// controller's messages go on to the component, except its "done" of the state handshake
// ("StateSynchronisation", the eighth internal parameter, at 0.2), which is kept until the test
// lets it go: a host that delivers it late, or never.
class AnswerHoldingConnection : public Vst::IConnectionPoint
{
public:
    explicit AnswerHoldingConnection(Vst::IConnectionPoint* inComponent) : mComponent(inComponent) {}

    tresult PLUGIN_API connect(Vst::IConnectionPoint*) override { return kResultOk; }
    tresult PLUGIN_API disconnect(Vst::IConnectionPoint*) override { return kResultOk; }
    tresult PLUGIN_API notify(Vst::IMessage* inMessage) override
    {
        const void* data = nullptr;
        uint32 size = 0;
        if (mHolding && inMessage && inMessage->getAttributes() &&
            inMessage->getAttributes()->getBinary("setInternalParam", data, size) == kResultOk && size == 12)
        {
            uint32_t id = 0;
            float value = 0.0f;
            std::memcpy(&id, data, 4);
            std::memcpy(&value, static_cast<const char*>(data) + 8, 4);
            if (id == kStateSynchronisation && value == 0.2f)
            {
                mHeld.assign(static_cast<const char*>(data), static_cast<const char*>(data) + size);
                return kResultOk;
            }
        }
        return mComponent->notify(inMessage);
    }
    bool IsHolding() const { return !mHeld.empty(); }
    // Delivers the kept answer now.
    void Deliver()
    {
        mHolding = false;
        if (mHeld.empty())
            return;
        IPtr<Vst::IMessage> message = owned(new Vst::HostMessage);
        message->setMessageID("norvanewrapperlibmsg");
        message->getAttributes()->setBinary("setInternalParam", mHeld.data(), static_cast<uint32>(mHeld.size()));
        mHeld.clear();
        EXPECT_EQ(mComponent->notify(message), kResultOk);
    }

    tresult PLUGIN_API queryInterface(const TUID inIid, void** outObject) override
    {
        if (FUnknownPrivate::iidEqual(inIid, Vst::IConnectionPoint::iid) || FUnknownPrivate::iidEqual(inIid, FUnknown::iid))
        {
            *outObject = this;
            return kResultOk;
        }
        *outObject = nullptr;
        return kNoInterface;
    }
    uint32 PLUGIN_API addRef() override { return 1; }
    uint32 PLUGIN_API release() override { return 1; }

private:
    static constexpr uint32_t kStateSynchronisation = 0x80000007u;
    Vst::IConnectionPoint* mComponent;
    bool mHolding = true;
    std::vector<char> mHeld;
};

// A normalised value for a parameter: on one of its steps when it has steps.
double RandomValue(const Vst::ParameterInfo& inInfo, std::mt19937& ioRandom)
{
    if (inInfo.stepCount > 0)
        return static_cast<double>(std::uniform_int_distribution<int32>(0, inInfo.stepCount)(ioRandom)) /
               inInfo.stepCount;
    return std::uniform_real_distribution<double>(0.0, 1.0)(ioRandom);
}

constexpr size_t kControllerNameBytes = 32;

// Where a state's name of the hardware controller ("MidiControllerName", 32 bytes) starts; the
// state's size when it has none.
size_t ControllerNameAt(const std::vector<char>& inState)
{
    const std::string key = " MidiControllerName 32 ";
    const auto at = std::search(inState.begin(), inState.end(), key.begin(), key.end());
    if (at == inState.end() || inState.end() - at < static_cast<std::ptrdiff_t>(key.size() + kControllerNameBytes))
        return inState.size();
    return static_cast<size_t>(at - inState.begin()) + key.size();
}

// A state's name of the hardware controller, empty when it has none.
std::string ControllerName(const std::vector<char>& inState)
{
    const size_t at = ControllerNameAt(inState);
    return at == inState.size() ? std::string() : std::string(inState.data() + at, kControllerNameBytes);
}

// A component state without the name of the hardware controller: the good controller half hands
// the component the controller it restored, in its own time.
std::vector<char> WithoutControllerName(std::vector<char> inState)
{
    const size_t at = ControllerNameAt(inState);
    if (at != inState.size())
        std::fill_n(inState.begin() + static_cast<std::ptrdiff_t>(at), kControllerNameBytes, '\0');
    return inState;
}

// Another value of the same kind, far enough from inValue to show whether a restore happened.
double OtherValue(const Vst::ParameterInfo& inInfo, double inValue)
{
    if (inInfo.stepCount > 0)
    {
        const long step = std::lround(inValue * inInfo.stepCount);
        return static_cast<double>((step + 1) % (inInfo.stepCount + 1)) / inInfo.stepCount;
    }
    return std::fmod(inValue + 0.5, 1.0);
}

} // namespace

// A host sets values, saves both halves, sets other values, restores both halves (the component,
// the controller's copy of the component state, the controller) and reads every value at once on
// its own thread: each is the saved one. Twenty times with different values.
TEST(ProductStateRestore, RestoredValuesAreReadableWhenTheRestoreReturns)
{
    for (const bool withRunLoop : {true, false})
    {
        const auto scenario = [withRunLoop] {
            RestoringHost host(withRunLoop);
            ASSERT_TRUE(host.IsReady());
            // The parameters whose change sets others through the instrument's actions (the piano
            // model voices the tone controls, the pedal-noise link and the global key noise switch
            // move their partners, a macro moves its destinations) stay as they are: the values a
            // host reads right after setting them would otherwise race with those actions.
            std::vector<Vst::ParameterInfo> parameters;
            for (const Vst::ParameterInfo& info : host.UserParameters())
            {
                std::string title;
                for (size_t c = 0; c < 128 && info.title[c]; ++c)
                    title += static_cast<char>(info.title[c]);
                if (title != "Piano Model" && title != "Link Pedal Noises" && title != "Global Key Noise" &&
                    title.rfind("Macro", 0) != 0)
                    parameters.push_back(info);
            }
            ASSERT_GE(parameters.size(), 10u);
            std::mt19937 random(2024);
            for (int repetition = 0; repetition < 20; ++repetition)
            {
                SCOPED_TRACE("repetition " + std::to_string(repetition));
                std::vector<std::pair<Vst::ParamID, double>> chosen;
                for (const Vst::ParameterInfo& info : parameters)
                    chosen.emplace_back(info.id, RandomValue(info, random));
                host.SetValues(chosen);
                std::vector<double> saved;
                for (const Vst::ParameterInfo& info : parameters)
                    saved.push_back(host.Controller().getParamNormalized(info.id));
                std::vector<char> componentState;
                std::vector<char> controllerState;
                ASSERT_TRUE(host.Instance().GetComponentState(componentState));
                ASSERT_TRUE(host.Instance().GetControllerState(controllerState));

                std::vector<std::pair<Vst::ParamID, double>> others;
                for (size_t i = 0; i < parameters.size(); ++i)
                    others.emplace_back(parameters[i].id, OtherValue(parameters[i], saved[i]));
                host.SetValues(others);

                ASSERT_TRUE(host.Instance().SetComponentState(componentState));
                ASSERT_TRUE(host.Instance().SetControllerComponentState(componentState));
                ASSERT_TRUE(host.Instance().SetControllerState(controllerState));
                for (size_t i = 0; i < parameters.size(); ++i)
                    EXPECT_NEAR(host.Controller().getParamNormalized(parameters[i].id), saved[i], 1e-6)
                        << "parameter " << parameters[i].id;
            }
        };
        SCOPED_TRACE(withRunLoop ? "with the host's run loop" : "with the module's own message thread");
        EXPECT_IN_OWN_PROCESS(scenario);
    }
}

// A project saved while the instrument plays and restored at once, as a host saves and reopens
// it. Both halves name the same hardware controller (the controller's choice made while it
// initialised included), and once what the restore posts is delivered and the audio has gone on,
// both read back byte for byte as they were saved.
TEST(ProductStateRestore, BothHalvesReadBackAsSavedAfterARestoreWhilePlaying)
{
    for (const bool withRunLoop : {true, false})
    {
        const auto scenario = [withRunLoop] {
            RestoringHost host(withRunLoop);
            ASSERT_TRUE(host.IsReady());
            // A note struck and played on, the messages delivered meanwhile.
            EXPECT_GE(host.FramesUntilSound(4 * kSoundWithinFrames), 0);
            std::vector<char> componentState;
            std::vector<char> controllerState;
            ASSERT_TRUE(host.Instance().GetComponentState(componentState));
            ASSERT_TRUE(host.Instance().GetControllerState(controllerState));
            const std::string name = ControllerName(controllerState);
            ASSERT_FALSE(name.empty());
            EXPECT_NE(name[0], '\0') << "the controller has chosen no hardware controller";
            EXPECT_EQ(ControllerName(componentState), name);

            ASSERT_TRUE(host.Instance().SetComponentState(componentState));
            ASSERT_TRUE(host.Instance().SetControllerComponentState(componentState));
            ASSERT_TRUE(host.Instance().SetControllerState(controllerState));
            host.RunMessages(200);
            EXPECT_EQ(host.Instance().Process(kBlock), kResultOk);

            std::vector<char> componentBack;
            std::vector<char> controllerBack;
            ASSERT_TRUE(host.Instance().GetComponentState(componentBack));
            ASSERT_TRUE(host.Instance().GetControllerState(controllerBack));
            EXPECT_TRUE(componentBack == componentState) << "the component's half changed";
            EXPECT_TRUE(controllerBack == controllerState) << "the controller's half changed";
        };
        SCOPED_TRACE(withRunLoop ? "with the host's run loop" : "with the module's own message thread");
        EXPECT_IN_OWN_PROCESS(scenario);
    }
}

// Restores of which one half is cut short or missing. The half that fails answers the failure and
// keeps what it had; whatever happens, a key struck right after the restore sounds within 100 ms of
// playback.
TEST(ProductStateRestore, ARestoreWithAFailedOrMissingHalfLeavesTheInstrumentPlaying)
{
    enum class Half
    {
        Good,
        Truncated,
        Missing,
    };
    struct Case
    {
        const char* mName;
        Half mComponent;
        Half mController;
    };
    const Case cases[] = {
        {"a truncated component state with a good controller state", Half::Truncated, Half::Good},
        {"a good component state with a truncated controller state", Half::Good, Half::Truncated},
        {"a controller state with no component state before it", Half::Missing, Half::Good},
        {"a component state alone, as a preset file without a controller chunk", Half::Good, Half::Missing},
    };
    for (const bool withRunLoop : {true, false})
    {
        for (const Case& c : cases)
        {
            const auto scenario = [withRunLoop, c] {
                RestoringHost host(withRunLoop);
                ASSERT_TRUE(host.IsReady());
                constexpr Vst::ParamID kVolume = 0;
                host.SetValues({{kVolume, 0.8}});
                std::vector<char> componentState;
                std::vector<char> controllerState;
                ASSERT_TRUE(host.Instance().GetComponentState(componentState));
                ASSERT_TRUE(host.Instance().GetControllerState(controllerState));
                host.SetValues({{kVolume, 0.95}});
                std::vector<char> componentBefore;
                ASSERT_TRUE(host.Instance().GetComponentState(componentBefore));

                auto given = [](const std::vector<char>& inState, Half inHalf) {
                    return inHalf == Half::Truncated ? std::vector<char>(inState.begin(), inState.begin() + inState.size() / 2)
                                                     : inState;
                };
                if (c.mComponent != Half::Missing)
                {
                    const std::vector<char> state = given(componentState, c.mComponent);
                    EXPECT_EQ(host.Instance().SetComponentState(state), c.mComponent == Half::Good);
                    EXPECT_TRUE(host.Instance().SetControllerComponentState(state));
                }
                if (c.mController != Half::Missing)
                    EXPECT_EQ(host.Instance().SetControllerState(given(controllerState, c.mController)),
                              c.mController == Half::Good);

                // The failed half kept what it had.
                if (c.mComponent == Half::Truncated)
                {
                    std::vector<char> componentAfter;
                    ASSERT_TRUE(host.Instance().GetComponentState(componentAfter));
                    EXPECT_EQ(WithoutControllerName(componentAfter), WithoutControllerName(componentBefore));
                }
                if (c.mController == Half::Truncated)
                    EXPECT_NEAR(host.Controller().getParamNormalized(kVolume), 0.95, 1e-6);
                if (c.mController == Half::Good)
                    EXPECT_NEAR(host.Controller().getParamNormalized(kVolume), 0.8, 1e-6);

                const int64_t frames = host.FramesUntilSound(4 * kSoundWithinFrames);
                EXPECT_GE(frames, 0) << "silent";
                EXPECT_LT(frames, kSoundWithinFrames);
            };
            SCOPED_TRACE(std::string(c.mName) + (withRunLoop ? ", with the host's run loop" : ", with the module's own message thread"));
            EXPECT_IN_OWN_PROCESS(scenario);
        }
    }
}

// A project restored and played at once, its first note at the first sample of the first block,
// while the host delivers the controller's answer to the state handshake late or never, and its
// message loop does not run meanwhile (busy, or rendering faster than real time). The note is kept
// while the engines wait, and sounds from the first block they render: at the answer, or once the
// audio rendered meanwhile is worth the handshake's wait (one second).
TEST(ProductStateRestore, ANoteStruckWhileTheControllersAnswerIsLateOrLostSoundsOnceTheEnginesPlay)
{
    struct Case
    {
        const char* mName;
        int64_t mAnswerBlock; // -1: never
        int64_t mSoundBlock;
    };
    const Case cases[] = {
        {"the answer comes ten blocks late", 10, 10},
        {"the answer never comes", -1, static_cast<int64_t>(kSampleRate) / kBlock},
    };
    for (const Case& c : cases)
    {
        const auto scenario = [c] {
            RestoringHost host(true);
            ASSERT_TRUE(host.IsReady());
            std::vector<char> componentState;
            std::vector<char> controllerState;
            ASSERT_TRUE(host.Instance().GetComponentState(componentState));
            ASSERT_TRUE(host.Instance().GetControllerState(controllerState));

            FUnknownPtr<Vst::IConnectionPoint> component(host.Instance().GetComponent());
            FUnknownPtr<Vst::IConnectionPoint> controller(host.Instance().GetController());
            ASSERT_TRUE(component && controller);
            AnswerHoldingConnection connection(component);
            controller->disconnect(component);
            controller->connect(&connection);

            ASSERT_TRUE(host.Instance().SetComponentState(componentState));
            ASSERT_TRUE(host.Instance().SetControllerComponentState(componentState));
            ASSERT_TRUE(host.Instance().SetControllerState(controllerState));
            EXPECT_TRUE(connection.IsHolding());

            int64_t soundBlock = -1;
            for (int64_t block = 0; block < 3 * static_cast<int64_t>(kSampleRate) / kBlock && soundBlock < 0; ++block)
            {
                if (block == c.mAnswerBlock)
                    connection.Deliver();
                if (block == 0)
                    host.Instance().AddNoteOn(0, 60, 0.9f);
                ASSERT_EQ(host.Instance().Process(kBlock), kResultOk);
                const float* left = host.Instance().GetOutputChannel(0, 0);
                for (int32 frame = 0; left && frame < kBlock && soundBlock < 0; ++frame)
                    if (left[frame] != 0.0f)
                        soundBlock = block;
            }
            EXPECT_EQ(soundBlock, c.mSoundBlock);

            connection.Deliver();
            controller->disconnect(&connection);
            controller->connect(component);
        };
        SCOPED_TRACE(c.mName);
        EXPECT_IN_OWN_PROCESS(scenario);
    }
}
