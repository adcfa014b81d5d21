/*
 * Sends slot 0's parameter listeners one delayed refresh in NKS hosts, and opens the about box
 * when the host asks for it. AttachNKSHostNotifier has to come first, since StartNKSColorUpdater
 * does nothing until the attached notifier reports an NKS host. Each start makes a new timer,
 * which refreshes once and then stays stopped.
 */
#include "VST3/BaseController.h"

#include "CLog.h"
#include "GUI/JucedBaseView.h"
#include "juce/MessageThreadTimer.h"
#include "vst2/NKSHostNotifier.h"

namespace Norvane::WrapperLib {

using namespace Steinberg;

BaseController::NKSColorUpdaterTimer::NKSColorUpdaterTimer(BaseController& inController) : mController(inController)
{
    mTimer = std::make_unique<Norvane::Platform::MessageThreadTimer>([this] {
        try
        {
            // Stopping before the refresh makes the timer one-shot: if RefreshSlotParams throws,
            // it still does not fire again.
            mTimer->Stop();
            mController.RefreshSlotParams(0);
        }
        catch (const std::exception& e)
        {
            NLOG("gui", kLogError, "NKS colour update failed: ", e.what());
        }
        catch (...)
        {
            NLOG("gui", kLogError, "NKS colour update failed");
        }
    });
}

BaseController::NKSColorUpdaterTimer::~NKSColorUpdaterTimer()
{
    mTimer->Stop();
}

void BaseController::NKSColorUpdaterTimer::Start(int inIntervalMs)
{
    mTimer->Start(inIntervalMs);
}

bool BaseController::NKSColorUpdaterTimer::IsRunning() const
{
    return mTimer->IsRunning();
}

bool BaseController::AttachNKSHostNotifier(Vst::IEditController* inController, Norvane::NKSHostNotifier* inNotifier)
{
    auto* controller = dynamic_cast<BaseController*>(inController);
    if (!controller)
        return false;
    controller->SetNKSHostNotifier(inNotifier);
    return true;
}

bool BaseController::IsNKSHost() const
{
    return mNKSHostNotifier && mNKSHostNotifier->IsNKSHost();
}

void BaseController::StartNKSColorUpdater()
{
    if (!IsNKSHost())
        return;
    // A call while a timer is pending destroys the old one, whose destructor stops it, so the full
    // interval starts again.
    mNKSColorUpdaterTimer.reset();
    mNKSColorUpdaterTimer = std::make_unique<NKSColorUpdaterTimer>(*this);
    mNKSColorUpdaterTimer->Start(kNKSColorUpdateIntervalMs);
}

bool BaseController::IsNKSColorUpdaterRunning() const
{
    return mNKSColorUpdaterTimer && mNKSColorUpdaterTimer->IsRunning();
}

tresult PLUGIN_API BaseController::openAboutBox(TBool inOnlyCheck)
{
    // The about box is a panel of the editor: without an open view there is nothing to show.
    if (!inOnlyCheck)
        if (auto* view = dynamic_cast<JucedBaseView*>(mPlugView))
            view->OpenAboutBoxForHost();
    // A check and a real request get the same answer, whether or not a view is open.
    return kResultOk;
}

} // namespace Norvane::WrapperLib
