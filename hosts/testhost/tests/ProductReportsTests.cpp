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

#include "pluginterfaces/vst/ivsteditcontroller.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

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
    explicit ReportsBundle(const std::vector<std::pair<std::string, std::string>>& inParamFileEdits = {})
    {
        mRoot = fs::temp_directory_path() / ("brisquel-reports-" + std::to_string(::getpid()));
        fs::remove_all(mRoot);
        fs::create_directories(mRoot / "pd" / "Norvane" / "Presets");
        const fs::path bundle = BRISQUEL_PRODUCT_BUNDLE;
        fs::copy(bundle, mBundle = mRoot / bundle.filename(), fs::copy_options::recursive);
        ::setenv("NORVANE_PROGRAM_DATA", (mRoot / "pd").c_str(), 1);
        std::ofstream(Resources() / "log.conf") << "OutputFile " << LogPath().string()
                                                << "\nExtendedFilename 0\nLogInRelease 1\nstate notice\n";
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
        ASSERT_TRUE(host.mInstance->SetComponentState(componentState));
        ASSERT_TRUE(host.mInstance->SetControllerComponentState(componentState));
        ASSERT_TRUE(host.mInstance->SetControllerState(controllerState));
        const std::string done = "[SYNCHRO] C<-P : Processor done";
        EXPECT_TRUE(host.mRunLoop->PumpUntil([&] { return CountLines(bundle.LogPath(), done) > 0; }, 10000));
        for (int tick = 0; tick < 10; ++tick)
        {
            host.mInstance->Process(512);
            host.mRunLoop->Pump(25);
        }
        EXPECT_EQ(CountLines(bundle.LogPath(), done), 1);
    };
    EXPECT_IN_OWN_PROCESS(scenario);
}

// "Tuning" is made preference-backed here: a host parameter, so that the host can change it and
// read it back.
TEST(ProductReports, PreferenceBackedValuesOutliveTheInstanceAndAFailedSaveKeepsTheFile)
{
    const auto scenario = [] {
        const std::string tuning = R"(<param name="Tuning" processor_paramname="tuning")";
        ReportsBundle bundle({{tuning, tuning + R"( savedinpreffile="1")"}});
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
