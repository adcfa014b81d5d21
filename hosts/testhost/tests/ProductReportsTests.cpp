// What the product's audio component reports reaching the edit controller and the host, and the
// preference-backed parameters that outlive an instance, through the test host alone.
//
// Every scenario runs in a process of its own with its own copy of the bundle (see
// ProductControllerTests.cpp).
#include "ComponentHandler.h"
#include "HostApplication.h"
#include "Module.h"
#include "OwnProcess.h"
#include "PluginInstance.h"
#include "RunLoop.h"

#include "pluginterfaces/vst/ivstaudioprocessor.h"
#include "pluginterfaces/vst/ivsteditcontroller.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include <grp.h>
#include <sys/resource.h>
#include <unistd.h>

using namespace Steinberg;
using Norvane::TestHost::ComponentHandler;
using Norvane::TestHost::HostApplication;
using Norvane::TestHost::Module;
using Norvane::TestHost::PluginInstance;
using Norvane::TestHost::RunLoop;

namespace fs = std::filesystem;

namespace {

std::string ReadFile(const fs::path& inPath)
{
    std::ifstream file(inPath, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
}

std::string Text(const Vst::TChar* inText)
{
    std::string text;
    for (int i = 0; inText[i] != 0; ++i)
        text += static_cast<char>(inText[i]);
    return text;
}

int CountLines(const fs::path& inPath, const std::string& inText)
{
    int count = 0;
    std::ifstream file(inPath);
    for (std::string line; std::getline(file, line);)
        if (line.find(inText) != std::string::npos)
            ++count;
    return count;
}

// A copy of the bundle with the program-data folder beside it and the module's log in a file.
class ReportsBundle
{
public:
    explicit ReportsBundle(const std::vector<std::pair<std::string, std::string>>& inParamFileEdits = {},
                           const std::string& inLogLevels = "state notice\n")
    {
        mRoot = fs::temp_directory_path() / ("brisquel-reports-" + std::to_string(::getpid()));
        fs::remove_all(mRoot);
        fs::create_directories(mRoot / "pd" / "Norvane" / "Presets");
        const fs::path bundle = BRISQUEL_PRODUCT_BUNDLE;
        fs::copy(bundle, mBundle = mRoot / bundle.filename(), fs::copy_options::recursive);
        ::setenv("NORVANE_PROGRAM_DATA", (mRoot / "pd").c_str(), 1);
        std::ofstream(Resources() / "log.conf") << "OutputFile " << LogPath().string()
                                                << "\nExtendedFilename 0\nLogInRelease 1\n" << inLogLevels;
        const fs::path params = Resources() / "Brisquel 2.xml";
        std::string text = ReadFile(params);
        for (const auto& [from, to] : inParamFileEdits)
        {
            const size_t at = text.find(from);
            EXPECT_NE(at, std::string::npos) << from;
            if (at != std::string::npos)
                text.replace(at, from.size(), to);
        }
        std::ofstream(params, std::ios::binary) << text;
        std::string error;
        mModule = Module::Load(mBundle.string(), error);
        EXPECT_TRUE(mModule) << error;
    }
    ~ReportsBundle()
    {
        mModule.reset();
        std::error_code ignored;
        fs::remove_all(mRoot, ignored);
    }

    fs::path Resources() const { return mBundle / "Contents" / "Resources"; }
    fs::path PreferencesFile() const { return mRoot / "pd" / "Norvane" / "Brisquel 2" / "tmp" / "plugin.pref.xml"; }
    fs::path LogPath() const { return mRoot / "module.log"; }
    const std::shared_ptr<Module>& GetModule() const { return mModule; }

private:
    fs::path mRoot;
    fs::path mBundle;
    std::shared_ptr<Module> mModule;
};

// One instance with its run loop and component handler.
struct Instance
{
    explicit Instance(const ReportsBundle& inBundle)
    {
        mContext->SetRunLoop(mRunLoop);
        std::string error;
        mInstance = PluginInstance::Create(inBundle.GetModule(), mContext, mHandler, error);
        EXPECT_TRUE(mInstance) << error;
    }

    // The host parameter with that title; kNoParamId when there is none.
    Vst::ParamID IdOf(const std::string& inTitle) const
    {
        Vst::IEditController* controller = mInstance->GetController();
        for (int32 index = 0; index < controller->getParameterCount(); ++index)
        {
            Vst::ParameterInfo info{};
            controller->getParameterInfo(index, info);
            std::string title;
            for (int i = 0; info.title[i] != 0; ++i)
                title += static_cast<char>(info.title[i]);
            if (title == inTitle)
                return info.id;
        }
        return Vst::kNoParamId;
    }
    double ValueOf(Vst::ParamID inId) const { return mInstance->GetController()->getParamNormalized(inId); }

    // A host state restore as hosts make it (the component's state, then the controller's), waited
    // for until the handshake ends (logged at category "state"), then ten blocks played.
    void RestoreState(const std::vector<char>& inComponentState, const std::vector<char>& inControllerState,
                      const fs::path& inLog)
    {
        ASSERT_TRUE(mInstance->SetComponentState(inComponentState));
        ASSERT_TRUE(mInstance->SetControllerComponentState(inComponentState));
        ASSERT_TRUE(mInstance->SetControllerState(inControllerState));
        EXPECT_TRUE(mRunLoop->PumpUntil([&] { return CountLines(inLog, kProcessorDone) > 0; }, 10000));
        for (int tick = 0; tick < 10; ++tick)
        {
            mInstance->Process(512);
            mRunLoop->Pump(25);
        }
    }
    static constexpr const char* kProcessorDone = "[SYNCHRO] C<-P : Processor done";

    IPtr<RunLoop> mRunLoop = owned(new RunLoop);
    IPtr<HostApplication> mContext = owned(new HostApplication("Norvane Test Host"));
    IPtr<ComponentHandler> mHandler = owned(new ComponentHandler);
    std::unique_ptr<PluginInstance> mInstance;
};

} // namespace

TEST(ProductReports, AMeterReachesTheHostAndTheStateHandshakeEndsOnce)
{
    const auto scenario = [] {
        ReportsBundle bundle;
        ASSERT_TRUE(bundle.GetModule());
        Instance host(bundle);
        ASSERT_TRUE(host.mInstance);
        const Vst::ParamID meter = host.IdOf("Output Level");
        ASSERT_NE(meter, Vst::kNoParamId);
        ASSERT_TRUE(host.mInstance->StartProcessing(48000.0, 512));
        EXPECT_EQ(host.ValueOf(meter), 0.0);

        // The engine's level of a struck key comes back through the component's messages.
        host.mInstance->AddNoteOn(0, 60, 1.0f);
        ASSERT_EQ(host.mInstance->Process(512), kResultOk);
        const bool reached = host.mRunLoop->PumpUntil([&] { return host.ValueOf(meter) > 0.0; }, 10000);
        EXPECT_TRUE(reached);

        // A host state restore: the component reports its state done at every tick until the
        // controller answers, which it does once.
        std::vector<char> componentState;
        std::vector<char> controllerState;
        ASSERT_TRUE(host.mInstance->GetComponentState(componentState));
        ASSERT_TRUE(host.mInstance->GetControllerState(controllerState));
        host.RestoreState(componentState, controllerState, bundle.LogPath());
        EXPECT_EQ(CountLines(bundle.LogPath(), Instance::kProcessorDone), 1);
    };
    EXPECT_IN_OWN_PROCESS(scenario);
}

namespace {

// "Tuning" made preference-backed: a host parameter, so that the host can change it and read it
// back.
std::vector<std::pair<std::string, std::string>> PreferenceBackedTuning()
{
    const std::string tuning = R"(<param name="Tuning" processor_paramname="tuning")";
    return {{tuning, tuning + R"( savedinpreffile="1")"}};
}

} // namespace

TEST(ProductReports, PreferenceBackedValuesOutliveTheInstanceAndAFailedSaveKeepsTheFile)
{
    const auto scenario = [] {
        ReportsBundle bundle(PreferenceBackedTuning());
        ASSERT_TRUE(bundle.GetModule());
        {
            Instance first(bundle);
            ASSERT_TRUE(first.mInstance);
            first.mInstance->GetController()->setParamNormalized(first.IdOf("Tuning"), 0.8);
        }
        const std::string saved = ReadFile(bundle.PreferencesFile());
        EXPECT_NE(saved.find("\"Tuning\""), std::string::npos) << saved;
        EXPECT_NE(saved.find("\"GUI Size\""), std::string::npos) << saved;

        {
            Instance second(bundle);
            ASSERT_TRUE(second.mInstance);
            const Vst::ParamID id = second.IdOf("Tuning");
            EXPECT_TRUE(second.mRunLoop->PumpUntil([&] { return std::abs(second.ValueOf(id) - 0.8) < 1e-6; }, 10000))
                << second.ValueOf(id);

            // The host's change is saved at once, and again by the instance at its end: neither
            // can write the file.
            struct rlimit previous{};
            ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &previous), 0);
            std::signal(SIGXFSZ, SIG_IGN);
            struct rlimit small = previous;
            small.rlim_cur = 16;
            ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
            second.mInstance->GetController()->setParamNormalized(id, 0.3);
            second.mRunLoop->PumpUntil([&] { return std::abs(second.ValueOf(id) - 0.3) < 1e-6; }, 10000);
            second.mInstance.reset();
            ::setrlimit(RLIMIT_FSIZE, &previous);
        }
        EXPECT_EQ(ReadFile(bundle.PreferencesFile()), saved);

        Instance third(bundle);
        ASSERT_TRUE(third.mInstance);
        const Vst::ParamID id = third.IdOf("Tuning");
        EXPECT_TRUE(third.mRunLoop->PumpUntil([&] { return std::abs(third.ValueOf(id) - 0.8) < 1e-6; }, 10000));
    };
    EXPECT_IN_OWN_PROCESS(scenario);
}

// Two instances on one fresh user folder: the one that closes last, whose "Tuning" and "GUI Size"
// never left their defaults, keeps the value the other instance saved.
TEST(ProductReports, AnInstanceClosingLastKeepsThePreferenceAnotherOneSaved)
{
    const auto scenario = [] {
        ReportsBundle bundle(PreferenceBackedTuning());
        ASSERT_TRUE(bundle.GetModule());
        {
            Instance untouched(bundle);
            Instance changed(bundle);
            ASSERT_TRUE(untouched.mInstance && changed.mInstance);
            const Vst::ParamID id = changed.IdOf("Tuning");
            changed.mInstance->GetController()->setParamNormalized(id, 0.8);
            EXPECT_TRUE(changed.mRunLoop->PumpUntil([&] { return std::abs(changed.ValueOf(id) - 0.8) < 1e-6; }, 10000));
            changed.mInstance.reset();
            untouched.mInstance.reset();
        }
        const std::string saved = ReadFile(bundle.PreferencesFile());
        EXPECT_NE(saved.find("\"GUI Size\""), std::string::npos) << saved;

        Instance next(bundle);
        ASSERT_TRUE(next.mInstance);
        const Vst::ParamID id = next.IdOf("Tuning");
        EXPECT_TRUE(next.mRunLoop->PumpUntil([&] { return std::abs(next.ValueOf(id) - 0.8) < 1e-6; }, 10000))
            << next.ValueOf(id) << "\n" << saved;
    };
    EXPECT_IN_OWN_PROCESS(scenario);
}

namespace {

// The edits of a kind the handler recorded, and the restarts that carry a flag.
size_t CountEdits(const ComponentHandler& inHandler, ComponentHandler::Kind inKind, int32 inFlag = 0)
{
    size_t count = 0;
    for (const ComponentHandler::Edit& edit : inHandler.GetEdits())
        if (edit.mKind == inKind && (inFlag == 0 || (edit.mFlags & inFlag) != 0))
            ++count;
    return count;
}

// The loudest sample of every output channel of the last block.
float BlockPeak(const PluginInstance& inInstance)
{
    float peak = 0.0f;
    for (int32 channel = 0; channel < 2; ++channel)
        if (const float* samples = inInstance.GetOutputChannel(0, channel))
            for (int32 frame = 0; frame < 512; ++frame)
                peak = std::max(peak, std::abs(samples[frame]));
    return peak;
}

} // namespace

// A fresh instance holds the initial preset's values, not its parameters' defaults: the host is
// told once, when its handler arrives. A host state restore then tells the host to read the values
// again, and is no edit of the user's: no gesture, no performEdit.
TEST(ProductReports, TheInitialPresetIsAnnouncedOnceAndAHostRestoreMakesNoEdits)
{
    const auto scenario = [] {
        ReportsBundle bundle;
        ASSERT_TRUE(bundle.GetModule());
        Instance host(bundle);
        ASSERT_TRUE(host.mInstance);
        ASSERT_TRUE(host.mInstance->StartProcessing(48000.0, 512));
        host.mRunLoop->Pump(200);
        EXPECT_EQ(CountEdits(*host.mHandler, ComponentHandler::Kind::RestartComponent, Vst::kParamValuesChanged), 1u);

        const Vst::ParamID tuning = host.IdOf("Tuning");
        ASSERT_NE(tuning, Vst::kNoParamId);
        const double saved = host.ValueOf(tuning);
        std::vector<char> componentState;
        std::vector<char> controllerState;
        ASSERT_TRUE(host.mInstance->GetComponentState(componentState));
        ASSERT_TRUE(host.mInstance->GetControllerState(controllerState));
        // The user moves it after the save; the restore brings the saved value back.
        const double moved = saved > 0.5 ? 0.1 : 0.9;
        ASSERT_EQ(host.mInstance->GetController()->setParamNormalized(tuning, moved), kResultOk);
        host.mInstance->AddParameterChange(tuning, 0, moved);
        ASSERT_EQ(host.mInstance->Process(512), kResultOk);
        host.mRunLoop->Pump(100);

        host.mHandler->Clear();
        host.RestoreState(componentState, controllerState, bundle.LogPath());
        EXPECT_NEAR(host.ValueOf(tuning), saved, 1e-6);
        EXPECT_EQ(CountEdits(*host.mHandler, ComponentHandler::Kind::PerformEdit), 0u);
        EXPECT_EQ(CountEdits(*host.mHandler, ComponentHandler::Kind::BeginEdit), 0u);
        EXPECT_EQ(CountEdits(*host.mHandler, ComponentHandler::Kind::EndEdit), 0u);
        EXPECT_GE(CountEdits(*host.mHandler, ComponentHandler::Kind::RestartComponent, Vst::kParamValuesChanged), 1u);
    };
    EXPECT_IN_OWN_PROCESS(scenario);
}

// Velocities as hosts compute them in single precision, n / 127 or n times 1 / 127 (which lands a
// hair under the step for 13, 18, 26, 36, 52, 72 and 104), reach the engine as n.
TEST(ProductReports, EveryMidiVelocityArrivesAsTheStepTheHostMeant)
{
    const auto scenario = [] {
        ReportsBundle bundle({}, "state notice\nmidi notice\n");
        ASSERT_TRUE(bundle.GetModule());
        Instance host(bundle);
        ASSERT_TRUE(host.mInstance);
        ASSERT_TRUE(host.mInstance->StartProcessing(48000.0, 512));
        const float step = 1.f / 127.f;
        std::vector<int> sent;
        for (int form = 0; form < 2; ++form)
            for (int velocity = 1; velocity <= 127; ++velocity)
            {
                sent.push_back(velocity);
                const volatile float n = static_cast<float>(velocity);
                host.mInstance->AddNoteOn(0, 60, form == 0 ? n / 127.f : n * step);
                host.mInstance->AddNoteOff(256, 60);
                ASSERT_EQ(host.mInstance->Process(512), kResultOk);
                host.mRunLoop->Pump(2);
            }
        // "send note ON <note> <velocity>", one line a note.
        const std::string noteOn = "send note ON 60 ";
        std::vector<int> received;
        host.mRunLoop->PumpUntil([&] { return CountLines(bundle.LogPath(), noteOn) >= 254; }, 10000);
        std::ifstream log(bundle.LogPath());
        for (std::string line; std::getline(log, line);)
            if (const size_t at = line.find(noteOn); at != std::string::npos)
                received.push_back(std::atoi(line.c_str() + at + noteOn.size()));
        EXPECT_EQ(received, sent);
    };
    EXPECT_IN_OWN_PROCESS(scenario);
}

// A host's reset (processing off, deactivated, active again) ends the notes that were sounding.
TEST(ProductReports, AResetSilencesAHeldNote)
{
    const auto scenario = [] {
        ReportsBundle bundle;
        ASSERT_TRUE(bundle.GetModule());
        Instance host(bundle);
        ASSERT_TRUE(host.mInstance);
        ASSERT_TRUE(host.mInstance->StartProcessing(48000.0, 512));
        host.mInstance->AddNoteOn(0, 60, 1.0f);
        float peak = 0.0f;
        for (int block = 0; block < 20 && peak == 0.0f; ++block)
        {
            ASSERT_EQ(host.mInstance->Process(512), kResultOk);
            peak = BlockPeak(*host.mInstance);
            host.mRunLoop->Pump(5);
        }
        ASSERT_GT(peak, 0.0f) << "the key never sounded";

        Vst::IAudioProcessor* processor = host.mInstance->GetProcessor();
        Vst::IComponent* component = host.mInstance->GetComponent();
        processor->setProcessing(false);
        ASSERT_EQ(component->setActive(false), kResultOk);
        ASSERT_EQ(component->setActive(true), kResultOk);
        processor->setProcessing(true);
        // The key is still held: nothing but the reset ends it.
        for (int block = 0; block < 20; ++block)
        {
            ASSERT_EQ(host.mInstance->Process(512), kResultOk);
            EXPECT_LT(BlockPeak(*host.mInstance), 1e-6f) << "block " << block << " after the reset";
            host.mRunLoop->Pump(5);
        }
    };
    EXPECT_IN_OWN_PROCESS(scenario);
}

// The tail a host leaves the instrument after the last note: the release the engine plays, at the
// processing rate, following the "Release" parameter.
TEST(ProductReports, TheTailIsTheReleaseTime)
{
    const auto scenario = [] {
        ReportsBundle bundle;
        ASSERT_TRUE(bundle.GetModule());
        Instance host(bundle);
        ASSERT_TRUE(host.mInstance);
        constexpr double kRate = 48000.0;
        ASSERT_TRUE(host.mInstance->StartProcessing(kRate, 512));
        const Vst::ParamID release = host.IdOf("Release");
        ASSERT_NE(release, Vst::kNoParamId);
        // The release in seconds, as the host shows it.
        const auto seconds = [&] {
            Vst::String128 text{};
            Vst::IEditController* controller = host.mInstance->GetController();
            EXPECT_EQ(controller->getParamStringByValue(release, controller->getParamNormalized(release), text), kResultOk);
            std::string plain;
            for (int i = 0; text[i] != 0; ++i)
                plain += static_cast<char>(text[i]);
            return std::atof(plain.c_str());
        };
        const double initial = seconds();
        ASSERT_GT(initial, 0.0);
        EXPECT_NEAR(host.mInstance->GetProcessor()->getTailSamples(), initial * kRate, 0.01 * kRate);

        ASSERT_EQ(host.mInstance->GetController()->setParamNormalized(release, 1.0), kResultOk);
        host.mInstance->AddParameterChange(release, 0, 1.0);
        ASSERT_EQ(host.mInstance->Process(512), kResultOk);
        EXPECT_NEAR(seconds(), 5.0, 1e-6);
        EXPECT_NEAR(host.mInstance->GetProcessor()->getTailSamples(), 5.0 * kRate, 0.01 * kRate);
    };
    EXPECT_IN_OWN_PROCESS(scenario);
}

namespace {

// Gives a tree to a user (the plug-in's user when the tests run as root).
void GiveTree(const fs::path& inRoot, uid_t inUser, gid_t inGroup)
{
    EXPECT_EQ(::lchown(inRoot.c_str(), inUser, inGroup), 0) << inRoot;
    for (const auto& entry : fs::recursive_directory_iterator(inRoot))
        EXPECT_EQ(::lchown(entry.path().c_str(), inUser, inGroup), 0) << entry.path();
}

} // namespace

// An ordinary user whose home cannot be written (the user folder cannot be made): the instrument
// still loads in a host that needs both halves, with the initial preset's values, says once that
// nothing will be saved, and writes nothing anywhere.
TEST(ProductReadOnlyHome, TheInstrumentLoadsWithTheInitialPresetAndWritesNothing)
{
    const auto scenario = [] {
        // Root may write anywhere: the scenario goes on as the user nobody.
        const bool asNobody = ::geteuid() == 0;
        const uid_t user = asNobody ? 65534 : ::geteuid();
        const gid_t group = asNobody ? 65534 : ::getegid();
        const fs::path root = fs::temp_directory_path() / ("brisquel-readonly-home-" + std::to_string(::getpid()));
        fs::remove_all(root);
        const fs::path home = root / "home";
        const fs::path bundle = root / fs::path(BRISQUEL_PRODUCT_BUNDLE).filename();
        const fs::path log = root / "module.log";
        fs::create_directories(home);
        fs::copy(BRISQUEL_PRODUCT_BUNDLE, bundle, fs::copy_options::recursive);
        std::ofstream(bundle / "Contents" / "Resources" / "log.conf")
            << "OutputFile " << log.string() << "\nExtendedFilename 0\nLogInRelease 1\nconfig notice\ninit notice\n";
        std::ofstream(log).flush();
        GiveTree(root, user, group);
        fs::permissions(home, fs::perms::owner_read | fs::perms::owner_exec | fs::perms::group_read |
                                  fs::perms::group_exec | fs::perms::others_read | fs::perms::others_exec);
        if (asNobody)
        {
            ASSERT_EQ(::setgroups(0, nullptr), 0);
            ASSERT_EQ(::setresgid(group, group, group), 0);
            ASSERT_EQ(::setresuid(user, user, user), 0);
        }
        ASSERT_NE(::access(home.c_str(), W_OK), 0) << "the home can be written";
        ::unsetenv("NORVANE_PROGRAM_DATA");
        ::unsetenv("XDG_DATA_HOME");
        ::setenv("HOME", home.c_str(), 1);
        {
            std::string error;
            std::shared_ptr<Module> module = Module::Load(bundle.string(), error);
            ASSERT_TRUE(module) << error;
            IPtr<RunLoop> runLoop = owned(new RunLoop);
            IPtr<HostApplication> context = owned(new HostApplication("Norvane Test Host"));
            IPtr<ComponentHandler> handler = owned(new ComponentHandler);
            context->SetRunLoop(runLoop);
            std::unique_ptr<PluginInstance> instance = PluginInstance::Create(module, context, handler, error);
            ASSERT_TRUE(instance) << error;
            ASSERT_TRUE(instance->StartProcessing(48000.0, 512));
            runLoop->Pump(200);
            // The initial preset's release differs from the parameter's default.
            Vst::IEditController* controller = instance->GetController();
            bool found = false;
            for (int32 index = 0; index < controller->getParameterCount(); ++index)
            {
                Vst::ParameterInfo info{};
                controller->getParameterInfo(index, info);
                if (Text(info.title) != "Release")
                    continue;
                found = true;
                EXPECT_GT(std::abs(controller->getParamNormalized(info.id) - info.defaultNormalizedValue), 1e-3);
            }
            EXPECT_TRUE(found);
            // A host's edit and the end of the instance save nothing, and say nothing more.
            instance->AddNoteOn(0, 60, 0.8f);
            EXPECT_EQ(instance->Process(512), kResultOk);
            instance.reset();
        }
        EXPECT_EQ(CountLines(log, "nothing will be saved"), 1) << ReadFile(log);
        EXPECT_TRUE(fs::is_empty(home));
        fs::permissions(home, fs::perms::owner_write, fs::perm_options::add);
        std::error_code ignored;
        fs::remove_all(root, ignored);
    };
    EXPECT_IN_OWN_PROCESS(scenario);
}
