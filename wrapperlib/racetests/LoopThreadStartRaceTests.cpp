// A host that pumps its run loop on a thread of its own while it makes the instance's halves on
// another one. The making thread becomes JUCE's message thread when the first half joins the
// host's loop; the loop's thread takes JUCE over at one of its handler calls. When that call comes
// while the edit controller's start runs in place on the making thread, the takeover must wait for
// the start's end: the loop's thread would otherwise deliver what the start posts (preset
// notifications, parameter values) while the start still builds what those messages change.
//
// Under ThreadSanitizer (scripts/tsan.sh) this shows the two threads working on the controller at
// once; in the normal build it checks that the instance starts and stops cleanly in this host.
#include "ControllerTestTools.h"

#include "VST3/BaseController.h"
#include "VST3/BaseProcessor.h"

#include "ComponentHandler.h"
#include "HostApplication.h"
#include "RunLoop.h"

#include "pluginterfaces/vst/ivstcomponent.h"
#include "pluginterfaces/vst/ivsteditcontroller.h"

#include <juce_events/juce_events.h>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <thread>

namespace {

using namespace Steinberg;
using namespace Norvane::WrapperLib;

// The host's thread: it starts pumping the loop inDelay after Start, until the pump goes.
class LoopPump
{
public:
    LoopPump(Norvane::TestHost::RunLoop& ioLoop, std::chrono::microseconds inDelay)
        : mThread([this, &ioLoop, inDelay] {
              while (!mGo.load() && !mStop.load())
                  std::this_thread::yield();
              std::this_thread::sleep_for(inDelay);
              while (!mStop.load())
                  ioLoop.Pump(1);
          })
    {
    }
    ~LoopPump()
    {
        mStop = true;
        mThread.join();
    }
    void Start() { mGo = true; }

private:
    std::atomic<bool> mGo{false};
    std::atomic<bool> mStop{false};
    std::thread mThread;
};

TEST(LoopThreadStartRace, TheLoopsThreadTakesJuceOverOnlyAfterTheControllersStart)
{
    ControllerTests::ControllerFolder folder;
    folder.WriteParamFile();
    // The hardware controllers' file: the start then also chooses a controller and lays the
    // mapping pages out for it, posting values for the message thread as it goes.
    std::filesystem::create_directories(folder.GetPath() / "controllers");
    std::filesystem::copy_file(std::filesystem::path(BRISQUEL_PRODUCT_RESOURCES_DIR) / "controllers/controllers.prefmidi.xml",
                               folder.GetPath() / "controllers/controllers.prefmidi.xml");

    // The loop's first handler call comes at a different moment of the controller's start in each
    // round (the start takes a few milliseconds).
    for (int round = 0; round < 40; ++round)
    {
        const std::chrono::microseconds delay(round * 200);
        SCOPED_TRACE(delay.count());
        IPtr<Norvane::TestHost::RunLoop> loop = owned(new Norvane::TestHost::RunLoop);
        IPtr<Norvane::TestHost::HostApplication> context =
            owned(new Norvane::TestHost::HostApplication("Norvane Test Host"));
        IPtr<Norvane::TestHost::ComponentHandler> handler = owned(new Norvane::TestHost::ComponentHandler);
        context->SetRunLoop(loop);
        IPtr<BaseProcessor> component = owned(new BaseProcessor());
        IPtr<BaseController> controller = owned(static_cast<BaseController*>(
            static_cast<Vst::IEditController*>(BaseController::createInstance(nullptr))));
        ASSERT_NE(controller, nullptr);
        {
            LoopPump pump(*loop, delay);
            ASSERT_EQ(component->initialize(context), kResultOk);
            // This thread runs JUCE since the component joined the loop: a message waits in JUCE's
            // queue, so the loop's first handler call takes JUCE over.
            auto* manager = juce::MessageManager::getInstanceWithoutCreating();
            ASSERT_NE(manager, nullptr);
            EXPECT_TRUE(manager->isThisTheMessageThread());
            juce::MessageManager::callAsync([] {});
            pump.Start();
            EXPECT_EQ(controller->initialize(context), kResultOk);

            controller->setComponentHandler(handler);
            EXPECT_EQ(component->connect(controller), kResultOk);
            EXPECT_EQ(controller->connect(component), kResultOk);
            EXPECT_TRUE(Norvane::Platform::ModuleMessageThread::Flush(10000));

            controller->disconnect(component);
            component->disconnect(controller);
            controller->setComponentHandler(nullptr);
            controller->terminate();
            component->terminate();
        }
    }
}

} // namespace
