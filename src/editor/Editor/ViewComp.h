#pragma once

#include "DeclarativeUI/SmartComponent.h"
#include "DeclarativeUI/ViewRenderState.h"

#include <juce_opengl/juce_opengl.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <mutex>
#include <string>

namespace Norvane::JuceNorvaneLib::DeclarativeUI {

class BaseView;

// Paces the frames of an OpenGL context on its render thread: what the context itself cannot do
// here (render only when the view shows, at most at a given rate). Before each frame the render
// thread asks Begin: while the view does not show it waits 50 ms and answers false (no frame);
// otherwise it waits out the rest of the repaint interval since the previous frame and answers
// true. A thread that holds JUCE's message-manager lock never waits (it would stall the message
// thread): such frames were asked for by a repaint of the components and go at once.
class RenderPacer
{
public:
    using Clock = std::chrono::steady_clock;
    using Sleeper = std::function<void(std::chrono::milliseconds)>;

    static constexpr int kHiddenWaitMs = 50;

    RenderPacer();

    // The repaint interval in milliseconds (0: no pacing).
    void SetInterval(int inMilliseconds) { mIntervalMs = inMilliseconds; }
    int GetInterval() const { return mIntervalMs; }

    // inShowing: the view shows; inMayWait: the calling thread may wait.
    bool Begin(bool inShowing, bool inMayWait);

    // For tests: the clock and the waiting.
    void SetClock(std::function<Clock::time_point()> inNow, Sleeper inSleep);

private:
    std::atomic<int> mIntervalMs{0};
    Clock::time_point mLastFrame{};
    bool mHadFrame = false;
    std::function<Clock::time_point()> mNow;
    Sleeper mSleep;
};

// The persistent top component of an editor: the GUI is built into it once, and every editor
// window (a BaseView) hosts it while it exists. It owns the editor's OpenGL side: the context
// (while attached to a base view, and only when OpenGL 2 or later is available; otherwise the
// same tree paints in software), the OpenGL pass over the components that draw with OpenGL, and
// the render state that all components of the view share.
class ViewComp : public SmartComponent, public juce::DragAndDropContainer, public juce::OpenGLRenderer
{
public:
    static constexpr int kDefaultFramesPerSecond = 50;
    static constexpr size_t kImageCacheSize = 31457280;

    explicit ViewComp(const std::string& inName);
    ~ViewComp() override;

    // The view's override of the render-state attachment: a new OpenGL context for the base view.
    void AttachRenderState() override;
    void CreateOpenGLContext();
    void ConfigureOpenGLContext();
    void SetFrameRate(int inFramesPerSecond);
    void DestroyOpenGLContext();
    // Sizes the base view to the view (plus the debug toolbar when it shows); answers the new
    // height (0 when nothing was resized).
    virtual int ResizeBaseView();

    void SetSize(int inWidth, int inHeight) override;
    int GetMaxHeightOnScreen() override;
    void UpdateRelativeChildBounds() override;
    void UpdateScale() override;
    void PaintForeground(juce::Graphics& g) override;

    // juce::OpenGLRenderer (render thread).
    void newOpenGLContextCreated() override;
    void renderOpenGL() override;
    void openGLContextClosing() override;
    // Asked before each frame: false suspends rendering (the base view does not show).
    virtual bool ShouldRender() const;

    BaseView* GetBaseView() const { return mBaseView; }
    ViewRenderState& GetViewRenderState() { return *mRenderStateOwned; }
    juce::OpenGLContext* GetOpenGLContext() const { return mOpenGLContext.get(); }
    bool HasOpenGLContext() const { return mOpenGLContext != nullptr; }
    bool IsOpenGLPassOn() const { return mOpenGLPassOn.load(); }
    bool GetMultisampling() const { return mMultisampling; }
    void SetMultisampling(bool inOn) { mMultisampling = inOn; }
    int GetFrameRate() const { return mFramesPerSecond; }
    // The context's repaint interval in milliseconds (1000 / frames per second).
    int GetRepaintInterval() const { return mPacer.GetInterval(); }
    int GetRequestedHeight() const { return mRequestedHeight; }
    // Asks the context for a frame (nothing without one).
    void RequestRender();
    // Frames rendered by the OpenGL pass since the view was made (any thread).
    int GetRenderedFrameCount() const { return mRenderedFrames.load(); }

    // Whether OpenGL may be used at all in this process: false when the X server offers no GLX or
    // no frame-buffer configuration for the view's pixel format (then no context is ever made:
    // the editor paints in software).
    static bool IsOpenGLAvailable();
    // A process-wide refusal of OpenGL (true by default): false makes every later context
    // creation fall back to software.
    static void SetOpenGLAllowed(bool inAllowed);
    static bool IsOpenGLAllowed();
    // How long a new context may take to come up on its thread before the editor gives up on it
    // (kContextWaitMs unless set; a test on a loaded machine gives it longer).
    static constexpr int kContextWaitMs = 5000;
    static void SetContextWaitMs(int inMs);

    // A size given from outside SetSize (a zoom, the resizable corner, the host) becomes the size
    // asked for: the height the view limits to the screen afterwards is that one, not an older one.
    void resized() override;

protected:
    // Sets the height the view limits itself to (the screen's room), keeping the height asked for.
    void ApplyHeight(int inHeight);
    // The outcome of a context creation, on the message thread: the version text that the
    // context's thread read (empty when none). Reports of an older context are dropped.
    void FinishContextCreation(int inGeneration, const std::string& inVersion);

    std::unique_ptr<juce::OpenGLContext> mOpenGLContext;
    std::atomic<bool> mOpenGLPassOn{true};
    bool mMultisampling = false;
    int mFramesPerSecond = kDefaultFramesPerSecond;
    BaseView* mBaseView = nullptr;
    bool mResizing = false;
    int mRequestedHeight = 0;
    std::unique_ptr<ViewRenderState> mRenderStateOwned;
    RenderPacer mPacer;
    std::atomic<int> mRenderedFrames{0};
    // Bumped by every context creation and destruction: a late report of an older context is
    // dropped.
    std::atomic<int> mContextGeneration{0};
    // The current context has reported its version (message thread).
    bool mContextReported = false;
    // Gives up on a context that does not come up in time (message thread).
    struct ContextWatchdog : juce::Timer
    {
        explicit ContextWatchdog(ViewComp& inView) : mView(inView) {}
        void timerCallback() override;
        ViewComp& mView;
        int mGeneration = 0;
    };
    ContextWatchdog mContextWatchdog{*this};
    // Guards the life of this object against the render thread's posted reports.
    std::shared_ptr<std::atomic<ViewComp*>> mAlive;
};

} // namespace Norvane::JuceNorvaneLib::DeclarativeUI
