// The product's editor in a window of the test host, whose run loop serves it, under a display
// (CTest starts Xvfb for these tests). Each scenario runs in a process of its own (see
// OwnProcess.h): the module is unloaded at its end, as a host does when it exits.
#include "ComponentHandler.h"
#include "HostApplication.h"
#include "Module.h"
#include "OwnProcess.h"
#include "PluginInstance.h"
#include "RunLoop.h"
#include "X11HostWindow.h"

#include "pluginterfaces/gui/iplugview.h"
#include "pluginterfaces/vst/ivsteditcontroller.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

#include <unistd.h>

using namespace Steinberg;
using Norvane::TestHost::ComponentHandler;
using Norvane::TestHost::HostApplication;
using Norvane::TestHost::Module;
using Norvane::TestHost::PluginInstance;
using Norvane::TestHost::RunLoop;
using Norvane::TestHost::X11HostWindow;

namespace fs = std::filesystem;

namespace {

constexpr int kWaitMs = 30000;

bool HasDisplay()
{
    const char* display = std::getenv("DISPLAY");
    return display && *display;
}

} // namespace

// A host's loop that removes one registration per unregister call: once the editor was closed
// and the instance released, the loop holds nothing of the module, and unloading the module
// before the loop goes (a host exiting) ends cleanly.
TEST(ProductEditor, AHostLoopRemovingOneRegistrationPerCallKeepsNothingOfTheModuleAfterTheEditorCloses)
{
    if (!HasDisplay())
        GTEST_SKIP() << "needs a display (the test command starts Xvfb)";
    const auto scenario = [] {
        const fs::path programData = fs::temp_directory_path() / ("brisquel-editor-" + std::to_string(::getpid()));
        fs::create_directories(programData);
        ::setenv("NORVANE_PROGRAM_DATA", programData.c_str(), 1);
        X11HostWindow::CreateWindowManagerAtoms();

        IPtr<RunLoop> loop = owned(new RunLoop(RunLoop::Unregistering::OnePerCall));
        {
            std::string error;
            std::shared_ptr<Module> module = Module::Load(BRISQUEL_PRODUCT_BUNDLE, error);
            ASSERT_TRUE(module) << error;
            IPtr<HostApplication> context = owned(new HostApplication("Norvane Test Host"));
            IPtr<ComponentHandler> handler = owned(new ComponentHandler);
            context->SetRunLoop(loop);
            std::unique_ptr<PluginInstance> instance = PluginInstance::Create(module, context, handler, error);
            ASSERT_TRUE(instance) << error;

            IPtr<IPlugView> view = owned(instance->GetController()->createView(Vst::ViewType::kEditor));
            ASSERT_TRUE(view);
            ViewRect size;
            ASSERT_EQ(view->getSize(&size), kResultOk);
            IPtr<X11HostWindow> window = owned(new X11HostWindow(size.getWidth(), size.getHeight(), loop));
            ASSERT_TRUE(window->Valid());
            EXPECT_EQ(view->setFrame(window), kResultOk);
            ASSERT_EQ(view->attached(window->GetParentHandle(), kPlatformTypeX11EmbedWindowID), kResultOk);
            EXPECT_TRUE(loop->PumpUntil([&] { return window->CountChildren() > 0; }, kWaitMs))
                << "the editor never came into the host's window";
            // JUCE's queue, then its X connection, handed over at a tick of the module's timer.
            EXPECT_TRUE(loop->PumpUntil([&] { return loop->GetDescriptorCount() > 1; }, kWaitMs));
            loop->PumpUntil([] { return false; }, 200);

            EXPECT_EQ(view->removed(), kResultOk);
            view->setFrame(nullptr);
            view = nullptr;
            window = nullptr;
            loop->PumpUntil([] { return false; }, 100);
            instance.reset();
            EXPECT_EQ(loop->GetDescriptorCount(), 0);
            EXPECT_EQ(loop->GetTimerCount(), 0);
            module.reset();
        }
        // The module is gone: a registration left would call into it here, or when released.
        loop->Pump(50);
        loop = nullptr;
        std::error_code ignored;
        fs::remove_all(programData, ignored);
    };
    EXPECT_IN_OWN_PROCESS(scenario);
}
