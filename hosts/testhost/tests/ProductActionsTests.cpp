// The product's parameter actions inside its bundle, as a host sees them.
//
// Every test runs in a process of its own with its own copy of the bundle (see OwnProcess.h).
#include "ComponentHandler.h"
#include "HostApplication.h"
#include "Module.h"
#include "OwnProcess.h"
#include "PluginInstance.h"
#include "RunLoop.h"

#include "pluginterfaces/vst/ivsteditcontroller.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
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

std::string Text(const Vst::TChar* inText)
{
    std::string text;
    for (int i = 0; inText[i] != 0; ++i)
        text += static_cast<char>(inText[i]);
    return text;
}

// A copy of the bundle with the program-data folder beside it, and one instance of the plug-in.
class ActionsHost
{
public:
    ActionsHost()
    {
        mRoot = fs::temp_directory_path() / ("brisquel-actions-" + std::to_string(::getpid()));
        fs::remove_all(mRoot);
        fs::create_directories(mRoot / "pd" / "Norvane" / "Presets");
        const fs::path bundle = BRISQUEL_PRODUCT_BUNDLE;
        fs::copy(bundle, mRoot / bundle.filename(), fs::copy_options::recursive);
        ::setenv("NORVANE_PROGRAM_DATA", (mRoot / "pd").c_str(), 1);
        std::string error;
        mModule = Module::Load((mRoot / bundle.filename()).string(), error);
        EXPECT_TRUE(mModule) << error;
        mContext->SetRunLoop(mRunLoop);
        if (mModule)
            mInstance = PluginInstance::Create(mModule, mContext, mHandler, error);
        EXPECT_TRUE(mInstance) << error;
    }
    ~ActionsHost()
    {
        mInstance.reset();
        mModule.reset();
        std::error_code ignored;
        fs::remove_all(mRoot, ignored);
    }

    Vst::IEditController* Controller() const { return mInstance->GetController(); }
    // The host parameters by title.
    std::map<std::string, Vst::ParamID> Ids() const
    {
        std::map<std::string, Vst::ParamID> ids;
        for (int32 index = 0; index < Controller()->getParameterCount(); ++index)
        {
            Vst::ParameterInfo info{};
            Controller()->getParameterInfo(index, info);
            ids[Text(info.title)] = info.id;
        }
        return ids;
    }
    std::string TitleOf(Vst::ParamID inId) const
    {
        Vst::ParameterInfo info{};
        Controller()->getParameterInfo(static_cast<int32>(inId), info);
        return Text(info.title);
    }
    bool TitlesRestarted() const
    {
        for (const ComponentHandler::Edit& edit : mHandler->GetEdits())
            if (edit.mKind == ComponentHandler::Kind::RestartComponent && (edit.mFlags & Vst::kParamTitlesChanged))
                return true;
        return false;
    }

    IPtr<RunLoop> mRunLoop = owned(new RunLoop);
    IPtr<HostApplication> mContext = owned(new HostApplication("Norvane Test Host"));
    IPtr<ComponentHandler> mHandler = owned(new ComponentHandler);
    std::shared_ptr<Module> mModule;
    std::unique_ptr<PluginInstance> mInstance;

private:
    fs::path mRoot;
};

} // namespace

// The actions work inside the bundle: a saved state with the upright and a tone of its own comes back
// as it was saved (the restore sets the model without voicing the tone controls again), and the
// restored model renames the tone control, which the host learns through a title refresh.
TEST(ProductActions, ARestoredPianoModelRenamesTheToneControlAndKeepsTheSavedTone)
{
    const auto scenario = [] {
        ActionsHost host;
        ASSERT_TRUE(host.mInstance);
        host.mRunLoop->Pump(50);
        const std::map<std::string, Vst::ParamID> ids = host.Ids();
        ASSERT_EQ(ids.count("Piano Model"), 1u);
        const Vst::ParamID tone = ids.at("Tone");
        const Vst::ParamID model = ids.at("Piano Model");

        host.Controller()->setParamNormalized(model, 0.5);
        host.mRunLoop->Pump(50);
        host.Controller()->setParamNormalized(tone, 0.9);
        host.mRunLoop->Pump(50);
        std::vector<char> state;
        ASSERT_TRUE(host.mInstance->GetControllerState(state));
        host.Controller()->setParamNormalized(model, 1.0);
        host.Controller()->setParamNormalized(tone, 0.2);
        host.mRunLoop->Pump(50);
        host.mHandler->Clear();

        ASSERT_TRUE(host.mInstance->SetControllerState(state));
        host.mRunLoop->Pump(50);
        EXPECT_NEAR(host.Controller()->getParamNormalized(model), 0.5, 1e-6);
        EXPECT_NEAR(host.Controller()->getParamNormalized(tone), 0.9, 1e-6);
        EXPECT_TRUE(host.TitlesRestarted());
        EXPECT_EQ(host.TitleOf(tone), "Hammer Tone");
        Vst::ParameterInfo info{};
        host.Controller()->getParameterInfo(static_cast<int32>(tone), info);
        EXPECT_NEAR(info.defaultNormalizedValue, 0.65, 1e-6);
    };
    EXPECT_IN_OWN_PROCESS(scenario);
}
