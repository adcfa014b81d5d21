/*
 * Checks when the controller's delayed refresh starts and how often it fires, against a fake host.
 * HostCallback answers the capability question with whatever sCanDoAnswer holds, and the notifier
 * built on it is attached to the controller, which then decides whether its timer starts.
 * OriginListener sits on one parameter and records the origin of each notification, while the test
 * pumps the host so that the timer can fire.
 */
#include "ControllerTestTools.h"

#include "vst2/NKSHostNotifier.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <thread>
#include <vector>

using namespace Norvane::WrapperLib;
using namespace Steinberg;
using namespace ControllerTests;

namespace {

intptr_t sCanDoAnswer = 0;

intptr_t HostCallback(AEffect*, int inOpcode, int, intptr_t, void* inPtr, float)
{
    if (inOpcode == audioMasterCanDo && inPtr && std::strcmp(static_cast<const char*>(inPtr), "NIMKPIVendorSpecificCallbacks") == 0)
        return sCanDoAnswer;
    return 0;
}

class OriginListener : public IParamListener
{
public:
    void ParamChangedNotification(uint32_t, const ParamValue*, uint32_t inOrigin) override { mOrigins.push_back(inOrigin); }
    std::vector<uint32_t> mOrigins;
};

} // namespace

// Once the editor opened in an NKS host, the slot's parameters tell their listeners once more after
// half a second; in other hosts no timer runs.
TEST(ControllerNKS, TheColourTimerRefreshesTheSlotOnceAndOnlyInAnNKSHost)
{
    ControllerFolder folder;
    folder.WriteParamFile();
    ControllerHost host;
    ASSERT_EQ(host.Initialize(), kResultOk);
    BaseController* controller = host.Controller();
    EXPECT_EQ(controller->openAboutBox(true), kResultOk);
    EXPECT_EQ(controller->openAboutBox(false), kResultOk);

    // A VST3 host: no notifier at all.
    EXPECT_EQ(controller->GetNKSHostNotifier(), nullptr);
    controller->StartNKSColorUpdater();
    EXPECT_FALSE(controller->IsNKSColorUpdaterRunning());

    AEffect effect{};
    Norvane::NKSHostNotifier notifier(&effect, &HostCallback);
    // The adapter hands its notifier to a BaseController, to nothing else.
    Vst::EditController other;
    EXPECT_FALSE(BaseController::AttachNKSHostNotifier(&other, &notifier));
    EXPECT_FALSE(BaseController::AttachNKSHostNotifier(nullptr, &notifier));
    EXPECT_TRUE(BaseController::AttachNKSHostNotifier(controller, &notifier));
    EXPECT_EQ(controller->GetNKSHostNotifier(), &notifier);
    sCanDoAnswer = 0;
    controller->StartNKSColorUpdater();
    EXPECT_FALSE(controller->IsNKSColorUpdaterRunning());

    // Same notifier, new answer: HostCallback reads the variable at each call, so nothing has to
    // be attached again.
    sCanDoAnswer = -1;
    OriginListener listener;
    controller->GetParameter(0)->AddListener(&listener);
    controller->StartNKSColorUpdater();
    EXPECT_TRUE(controller->IsNKSColorUpdaterRunning());
    // The deadline only bounds the wait on a slow machine; the loop normally ends as soon as the
    // timer stops itself.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (controller->IsNKSColorUpdaterRunning() && std::chrono::steady_clock::now() < deadline)
    {
        host.Pump();
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    EXPECT_FALSE(controller->IsNKSColorUpdaterRunning());
    EXPECT_EQ(listener.mOrigins, std::vector<uint32_t>{2});

    // One tick only.
    const auto later = std::chrono::steady_clock::now() + std::chrono::milliseconds(700);
    // 700 ms is longer than the half-second delay, so a repeating timer would add a second entry
    // here.
    while (std::chrono::steady_clock::now() < later)
    {
        host.Pump();
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    EXPECT_EQ(listener.mOrigins.size(), 1u);
    // The listener is destroyed before the host, so it must leave the parameter first.
    controller->GetParameter(0)->RemoveListener(&listener);
    sCanDoAnswer = 0;
}
