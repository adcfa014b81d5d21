/*
 * Answers the host's plug-in view calls with fixed results: attaching, size queries, wheel and key
 * input are declined, while removal and resize notices are accepted without further work. The
 * state kept here is the host's frame, stored by setFrame, and the visibility flag that
 * SetHostWindowVisible writes and IsShowing reads. Work given to RunOnJuceThread runs at once,
 * inside the call.
 */
#include "GUI/JucedBaseView.h"

#include "GUI/JucedViewComp.h"
#include "VST3/BaseController.h"

namespace Norvane::WrapperLib {

using namespace Steinberg;

JucedBaseView::JucedBaseView(BaseController* inController, ViewRect* inRect, UIBuilder* inBuilder,
                             JucedViewComp* inViewComp, bool inGuiLoaded)
    : EditorView(inController, inRect), BaseView(kName, inViewComp, inBuilder, inGuiLoaded), mController(inController)
{
}

JucedBaseView::~JucedBaseView() = default;

tresult PLUGIN_API JucedBaseView::isPlatformTypeSupported(FIDString) { return kResultFalse; }
tresult PLUGIN_API JucedBaseView::attached(void*, FIDString) { return kResultFalse; }
tresult PLUGIN_API JucedBaseView::removed() { return kResultOk; }
tresult PLUGIN_API JucedBaseView::onWheel(float) { return kResultFalse; }
tresult PLUGIN_API JucedBaseView::onKeyDown(char16, int16, int16) { return kResultFalse; }
tresult PLUGIN_API JucedBaseView::onKeyUp(char16, int16, int16) { return kResultFalse; }
// The rectangle is left unwritten, so a caller must check the result before it reads a size from
// it.
tresult PLUGIN_API JucedBaseView::getSize(ViewRect*) { return kResultFalse; }
tresult PLUGIN_API JucedBaseView::onSize(ViewRect*) { return kResultOk; }
tresult PLUGIN_API JucedBaseView::onFocus(TBool) { return kResultFalse; }
tresult PLUGIN_API JucedBaseView::setFrame(IPlugFrame* inFrame)
{
    // Null is stored like any other frame, which is how a host takes its frame back before it lets
    // go of the view.
    plugFrame = inFrame;
    return kResultOk;
}
tresult PLUGIN_API JucedBaseView::canResize() { return kResultFalse; }
tresult PLUGIN_API JucedBaseView::checkSizeConstraint(ViewRect*) { return kResultFalse; }

void JucedBaseView::ShowMidiAssignDialog(uint32_t, juce::Component*) {}
void JucedBaseView::HideMidiAssignDialog() {}
void JucedBaseView::RefreshMidiAssignDialog(uint32_t) {}
void JucedBaseView::OpenAboutBox() {}
bool JucedBaseView::keyPressed(const juce::KeyPress&) { return false; }
bool JucedBaseView::keyStateChanged(bool) { return false; }
void JucedBaseView::focusLost(FocusChangeType) {}
void JucedBaseView::focusOfChildComponentChanged(FocusChangeType) {}
// The base class name is needed: without it the call would find this same method and recurse
// without end.
void JucedBaseView::UpdateRelativeChildBounds() { BaseView::UpdateRelativeChildBounds(); }
bool JucedBaseView::IsShowing() const { return mHostWindowVisible.load(); }
void JucedBaseView::Rebuild() {}
void JucedBaseView::timerCallback() {}
// The handle is not looked at, so the answer is the same for null and does not depend on
// mHostWindowVisible.
bool JucedBaseView::IsHostWindowShowing(void*) { return true; }
bool JucedBaseView::RunOnJuceThread(const std::function<void()>& inWork)
{
    // The work has finished when this returns, so it may capture the caller's locals by reference.
    // An empty function throws std::bad_function_call here.
    inWork();
    return true;
}
tresult JucedBaseView::AttachOnJuceThread(void*, FIDString) { return kResultFalse; }
tresult JucedBaseView::RemoveOnJuceThread() { return kResultOk; }
void JucedBaseView::SetHostWindowVisible(bool inVisible) { mHostWindowVisible = inVisible; }

} // namespace Norvane::WrapperLib
