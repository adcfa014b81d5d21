/*
 * Runs a view as a plain SmartComponent: size, scale and child bounds go straight to the base
 * class, the OpenGL hooks do nothing, and IsOpenGLAvailable answers false. The constructor creates
 * the render state the view owns and a shared atomic pointer to the view itself. RenderPacer lets
 * a frame begin exactly when its view is showing, and stores the clock and sleeper it is handed.
 */
#include "DeclarativeUI/ViewComp.h"

#include "DeclarativeUI/BaseView.h"

namespace Norvane::JuceNorvaneLib::DeclarativeUI {

RenderPacer::RenderPacer() = default;
bool RenderPacer::Begin(bool inShowing, bool) { return inShowing; }
void RenderPacer::SetClock(std::function<Clock::time_point()> inNow, Sleeper inSleep)
{
    mNow = std::move(inNow);
    mSleep = std::move(inSleep);
}

ViewComp::ViewComp(const std::string& inName)
    : SmartComponent(inName), mRenderStateOwned(std::make_unique<ViewRenderState>()),
      mAlive(std::make_shared<std::atomic<ViewComp*>>(this))
{
}

ViewComp::~ViewComp()
{
    // Whoever holds a copy of this shared pointer reads null from here on instead of a dangling
    // view. It is cleared before the members and the base class are destroyed.
    mAlive->store(nullptr);
}

void ViewComp::AttachRenderState() {}
void ViewComp::CreateOpenGLContext() {}
void ViewComp::ConfigureOpenGLContext() {}
void ViewComp::SetFrameRate(int inFramesPerSecond) { mFramesPerSecond = inFramesPerSecond; }
void ViewComp::DestroyOpenGLContext() {}
int ViewComp::ResizeBaseView() { return 0; }
void ViewComp::SetSize(int inWidth, int inHeight) { SmartComponent::SetSize(inWidth, inHeight); }
int ViewComp::GetMaxHeightOnScreen() { return SmartComponent::GetMaxHeightOnScreen(); }
void ViewComp::UpdateRelativeChildBounds() { SmartComponent::UpdateRelativeChildBounds(); }
void ViewComp::UpdateScale() { SmartComponent::UpdateScale(); }
void ViewComp::PaintForeground(juce::Graphics&) {}
void ViewComp::newOpenGLContextCreated() {}
void ViewComp::renderOpenGL() {}
void ViewComp::openGLContextClosing() {}
bool ViewComp::ShouldRender() const { return true; }
void ViewComp::RequestRender() {}
bool ViewComp::IsOpenGLAvailable() { return false; }
void ViewComp::FinishContextCreation(const std::string&) {}

} // namespace Norvane::JuceNorvaneLib::DeclarativeUI
