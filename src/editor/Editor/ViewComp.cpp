#include "Editor/ViewComp.h"

#include "CLog.h"
#include "Editor/BaseView.h"
#include "DeclarativeUI/OpenGLProbe.h"
#include "NorvaneImageManager.h"

#include <algorithm>
#include <limits>
#include <thread>

namespace Norvane::JuceNorvaneLib::DeclarativeUI {

using namespace juce::gl;

namespace {

std::atomic<bool> sOpenGLAllowed{true};
std::atomic<int> sContextWaitMs{ViewComp::kContextWaitMs};

// The largest scale of all displays, at least 1.
float GetMaxDisplayScale()
{
    float largest = 1.0f;
    for (const auto& display : juce::Desktop::getInstance().getDisplays().displays)
        largest = std::max(largest, static_cast<float>(display.scale));
    return largest;
}

} // namespace

// RenderPacer

RenderPacer::RenderPacer()
    : mNow([] { return Clock::now(); }), mSleep([](std::chrono::milliseconds inTime) { std::this_thread::sleep_for(inTime); })
{
}

void RenderPacer::SetClock(std::function<Clock::time_point()> inNow, Sleeper inSleep)
{
    mNow = std::move(inNow);
    mSleep = std::move(inSleep);
}

bool RenderPacer::Begin(bool inShowing, bool inMayWait)
{
    if (!inShowing)
    {
        if (inMayWait)
            mSleep(std::chrono::milliseconds(kHiddenWaitMs));
        return false;
    }
    const int interval = mIntervalMs.load();
    if (inMayWait && mHadFrame && interval > 0)
    {
        const auto due = mLastFrame + std::chrono::milliseconds(interval);
        const auto now = mNow();
        if (now < due)
            mSleep(std::chrono::duration_cast<std::chrono::milliseconds>(due - now));
    }
    mLastFrame = mNow();
    mHadFrame = true;
    return true;
}

// ViewComp

ViewComp::ViewComp(const std::string& inName)
    : SmartComponent(inName), mRenderStateOwned(std::make_unique<ViewRenderState>()),
      mAlive(std::make_shared<std::atomic<ViewComp*>>(this))
{
    mPacer.SetInterval(1000 / kDefaultFramesPerSecond);
    mBgColour = juce::Colour(0xEE2A2A2Au);
    setOpaque(true);
    mRenderState = mRenderStateOwned.get();
    mRenderStateOwned->mRootComponent = this;
    RegisterSlot<void(int)>("SetOpenGLRendering", [this](int inValue) { mOpenGLPassOn = inValue == 0; });
}

ViewComp::~ViewComp()
{
    mAlive->store(nullptr);
    DestroyOpenGLContext();
    // The children share the render state: they must not see it after it is gone.
    mRenderStateOwned.reset();
    mRenderState = nullptr;
}

void ViewComp::SetOpenGLAllowed(bool inAllowed)
{
    sOpenGLAllowed = inAllowed;
}

void ViewComp::SetContextWaitMs(int inMs)
{
    sContextWaitMs = inMs;
}

bool ViewComp::IsOpenGLAllowed()
{
    return sOpenGLAllowed.load();
}

bool ViewComp::IsOpenGLAvailable()
{
    return sOpenGLAllowed.load() && IsGLXUsable();
}

void ViewComp::AttachRenderState()
{
    CreateOpenGLContext();
}

void ViewComp::CreateOpenGLContext()
{
    if (!mBaseView)
        return;
    DestroyOpenGLContext();
    mRenderStateOwned->mRootComponent = this;
    if (!IsOpenGLAvailable())
    {
        // No context can be made here: the same tree paints in software.
        NLOG("gui", kLogWarning, "glGetString returned nullptr");
        return;
    }
    mOpenGLContext = std::make_unique<juce::OpenGLContext>();
    mOpenGLContext->setContinuousRepainting(false);
    mOpenGLContext->setImageCacheSize(kImageCacheSize);
    mOpenGLContext->setRenderer(this);
    ConfigureOpenGLContext();
    mPacer.SetInterval(1000 / std::max(1, mFramesPerSecond));
    mRenderStateOwned->mOpenGLContext = mOpenGLContext.get();

    // The context is made on its own thread, which reports its version (newOpenGLContextCreated)
    // under the generation it reads then. The render thread may make it before attachTo returns,
    // so the new generation is set first: a report under the old one would be dropped, and the
    // watchdog would then take the working context for none.
    // A context that never comes up within the delay counts as none: the editor paints in software.
    const int generation = ++mContextGeneration;
    mContextWatchdog.mGeneration = generation;
    mContextWatchdog.startTimer(sContextWaitMs.load());
    mOpenGLContext->attachTo(*mBaseView);
}

void ViewComp::ConfigureOpenGLContext()
{
    if (!mOpenGLContext)
        return;
    const bool wasAttached = mOpenGLContext->isAttached();
    if (wasAttached)
        mOpenGLContext->detach();
    mOpenGLContext->setMultisamplingEnabled(mMultisampling);
    juce::OpenGLPixelFormat format(8, 8, 16, 1);
    format.multisamplingLevel = mMultisampling ? 4 : 0;
    mOpenGLContext->setPixelFormat(format);
    if (wasAttached && mBaseView)
    {
        mContextReported = false;
        mOpenGLContext->attachTo(*mBaseView);
        mPacer.SetInterval(1000 / std::max(1, mFramesPerSecond));
    }
}

void ViewComp::SetFrameRate(int inFramesPerSecond)
{
    if (inFramesPerSecond <= 0)
        return;
    mFramesPerSecond = inFramesPerSecond;
    mPacer.SetInterval(1000 / inFramesPerSecond);
}

void ViewComp::ContextWatchdog::timerCallback()
{
    stopTimer();
    if (mView.mOpenGLContext && !mView.mContextReported && mView.mContextGeneration.load() == mGeneration)
        mView.FinishContextCreation(mGeneration, {});
}

void ViewComp::DestroyOpenGLContext()
{
    mContextWatchdog.stopTimer();
    if (!mOpenGLContext)
        return;
    ++mContextGeneration;
    // Detaching closes the context (the closing hooks run with it current) before it goes.
    mOpenGLContext->detach();
    mOpenGLContext.reset();
    mContextReported = false;
    if (mRenderStateOwned)
        mRenderStateOwned->mOpenGLContext = nullptr;
}

void ViewComp::FinishContextCreation(int inGeneration, const std::string& inVersion)
{
    if (inGeneration != mContextGeneration.load() || !mOpenGLContext)
        return;
    mContextWatchdog.stopTimer();
    mContextReported = true;
    if (inVersion.empty())
    {
        NLOG("gui", kLogWarning, "glGetString returned nullptr");
        DestroyOpenGLContext();
        return;
    }
    if (mBaseView)
        mBaseView->SetOpenGLVersion(inVersion);
    const char major = inVersion[0];
    if (major >= '2')
        mRenderStateOwned->EnsureOffscreenImage();
    else
        DestroyOpenGLContext();
    NLOG("gui", kLogWarning, "Found OpenGl version : ", major - '0');
    NLOG("timing", kLogNotice, "[Images] Total Loading time : ",
         NorvaneImageManager::GetInstance()->GetTotalLoadTimeUs() / 1000, " ms.");
}

int ViewComp::ResizeBaseView()
{
    if (!mBaseView)
        return 0;
    const int height = getHeight() + mBaseView->GetDebugToolbarHeight();
    mBaseView->setBounds(0, 0, getWidth(), height);
    return height;
}

void ViewComp::SetSize(int inWidth, int inHeight)
{
    mRequestedHeight = inHeight;
    const int available = GetMaxHeightOnScreen();
    const bool nested = mResizing;
    mResizing = true;
    setBounds(getX(), getY(), inWidth, std::min(available, inHeight));
    if (!nested)
    {
        ResizeBaseView();
        mResizing = false;
    }
}

void ViewComp::ApplyHeight(int inHeight)
{
    const bool nested = mResizing;
    mResizing = true;
    setBounds(getX(), getY(), getWidth(), inHeight);
    if (!nested)
    {
        ResizeBaseView();
        mResizing = false;
    }
}

void ViewComp::resized()
{
    if (!mResizing && getHeight() > 0)
        mRequestedHeight = getHeight();
    SmartComponent::resized();
}

int ViewComp::GetMaxHeightOnScreen()
{
    const juce::Rectangle<int> area = GetDisplayUserArea(getScreenPosition());
    // No display (headless): nothing limits the height.
    if (area.isEmpty())
        return std::numeric_limits<int>::max() / 2;
    // An X11 embedded window has no frame or caption of its own to subtract.
    return area.getHeight() - getY();
}

void ViewComp::UpdateRelativeChildBounds()
{
    SmartComponent::UpdateRelativeChildBounds();
    mRenderStateOwned->EnsureOffscreenImage();
    if (!mResizing)
        ResizeBaseView();
}

void ViewComp::UpdateScale()
{
    SmartComponent::UpdateScale();
    if (getWidth() > 0 && getHeight() > 0)
    {
        const float scale = GetDisplayScale(getScreenBounds().getCentre());
        if (scale > 0.0f)
            mRenderStateOwned->mDisplayScale = scale;
        mRenderStateOwned->mMaxDisplayScale = GetMaxDisplayScale();
    }
    mRenderStateOwned->EnsureOffscreenImage();
}

void ViewComp::PaintForeground(juce::Graphics&)
{
    // The view component has no border.
}

void ViewComp::newOpenGLContextCreated()
{
    // Render thread, with the new context current.
    const int generation = mContextGeneration.load();
    const auto* text = reinterpret_cast<const char*>(glGetString(GL_VERSION));
    const std::string version = text ? text : "";
    // JUCE leaves the new context current on its render thread until a frame makes it current and
    // releases it again; a context closed before its first frame (an editor shut at once) stays
    // current there, so the closing cannot make it current elsewhere and GLX keeps it, with its
    // window's buffers, past the render thread's end. Each frame makes it current again.
    juce::OpenGLContext::deactivateCurrentContext();
    // The components learn of the context on the message thread: they change their cached images
    // and repaint, which the render thread never does.
    std::weak_ptr<std::atomic<ViewComp*>> alive = mAlive;
    juce::MessageManager::callAsync([alive, generation, version] {
        if (auto token = alive.lock())
            if (ViewComp* view = token->load())
            {
                try
                {
                    if (generation == view->mContextGeneration.load() && view->mOpenGLContext)
                        view->OpenGLContextCreated();
                    view->FinishContextCreation(generation, version);
                }
                catch (...)
                {
                    NLOG("gui", kLogError, "The components could not take up the new OpenGL context");
                }
            }
    });
}

void ViewComp::renderOpenGL()
{
    auto* manager = juce::MessageManager::getInstanceWithoutCreating();
    // A frame asked for by a repaint of the components holds the message thread's lock: it goes
    // at once. The others wait for the view to show and for the frame interval.
    const bool holdsMessageThread = manager && manager->currentThreadHasLockedMessageManager();
    if (!mPacer.Begin(ShouldRender(), !holdsMessageThread))
        return;
    ++mRenderedFrames;
    if (!mOpenGLPassOn.load() || !mRenderStateOwned || !isVisible())
        return;
    if (holdsMessageThread)
    {
        const float scale = GetDisplayScale(getScreenBounds().getCentre());
        if (scale > 0.0f)
            mRenderStateOwned->mDisplayScale = scale;
        mRenderStateOwned->mMaxDisplayScale = GetMaxDisplayScale();
    }
    glClear(GL_DEPTH_BUFFER_BIT);
    mRenderStateOwned->PushViewport(getLocalBounds());
    RenderOpenGL({0, 0});
    mRenderStateOwned->PopViewport();
}

void ViewComp::openGLContextClosing()
{
    OpenGLContextClosing();
    if (mRenderStateOwned)
        mRenderStateOwned->ReleasePrograms();
}

bool ViewComp::ShouldRender() const
{
    return mBaseView ? mBaseView->IsShowing() : true;
}

void ViewComp::RequestRender()
{
    if (mOpenGLContext)
        mOpenGLContext->triggerRepaint();
}

} // namespace Norvane::JuceNorvaneLib::DeclarativeUI
