#include "Editor/BaseView.h"
#include "DeclarativeUI/OpenGLProbe.h"
#include "Editor/ViewComp.h"
#include "DeclarativeUI/ViewRenderState.h"
#include "LogCapture.h"
#include "LongContextWait.h"
#include "UITestSupport.h"

#include <GL/glx.h>
#include <X11/Xlib.h>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <string>
#include <vector>

using namespace Norvane::JuceNorvaneLib;
using namespace Norvane::JuceNorvaneLib::DeclarativeUI;


// Viewports are scaled by the display scale and rounded outward; nested ones clip to each other.
TEST(ViewRenderState, ViewportsScaleOutwardAndNestedScissorsIntersect)
{
    struct Case
    {
        float mScale;
        juce::Rectangle<int> mOuter;
        juce::Rectangle<int> mInner;
        juce::Rectangle<int> mViewport;
        juce::Rectangle<int> mScissor;
    };
    const std::vector<Case> cases{
        {1.5f, {1, 1, 3, 3}, {}, {1, 1, 5, 5}, {1, 1, 5, 5}},
        {1.0f, {0, 0, 100, 50}, {10, 10, 20, 20}, {10, 10, 20, 20}, {10, 10, 20, 20}},
        {1.0f, {0, 0, 100, 50}, {90, 40, 40, 40}, {90, 40, 40, 40}, {90, 40, 10, 10}},
        // No overlap: the inner component draws nothing.
        {1.0f, {0, 0, 10, 10}, {20, 20, 5, 5}, {20, 20, 5, 5}, {}},
        {2.0f, {0, 0, 10, 10}, {1, 1, 2, 2}, {2, 2, 4, 4}, {2, 2, 4, 4}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.mOuter.toString() + " / " + c.mInner.toString());
        ViewRenderState state;
        state.mDisplayScale = c.mScale;
        state.PushViewport(c.mOuter);
        if (!c.mInner.isEmpty())
            state.PushViewport(c.mInner);
        EXPECT_EQ(state.GetAppliedViewport(), c.mViewport);
        EXPECT_EQ(state.GetAppliedScissor(), c.mScissor);
        if (!c.mInner.isEmpty())
        {
            state.PopViewport();
            EXPECT_EQ(state.GetAppliedViewport(), ScaleOutward(c.mOuter, c.mScale));
        }
        state.PopViewport();
        EXPECT_TRUE(state.mViewportStack.empty());
        EXPECT_TRUE(state.mScissorStack.empty());
    }
}

// The last pop restores the view's whole (scaled) area.
TEST(ViewRenderState, TheLastPopRestoresTheViewsArea)
{
    juce::Component view;
    view.setSize(200, 100);
    ViewRenderState state;
    state.mRootComponent = &view;
    state.mDisplayScale = 2.0f;
    state.PushViewport({5, 5, 10, 10});
    state.PopViewport();
    EXPECT_EQ(state.GetAppliedViewport(), juce::Rectangle<int>(0, 0, 400, 200));
    EXPECT_EQ(state.GetAppliedScissor(), juce::Rectangle<int>(0, 0, 400, 200));
}

TEST(ViewRenderState, ProgramIndicesOutsideTheTableChangeNothing)
{
    ViewRenderState state;
    state.UseShaderProgram(7);
    EXPECT_EQ(state.mCurrentProgram, ViewRenderState::kNoProgram);
    state.UseShaderProgram(0);
    EXPECT_EQ(state.mCurrentProgram, ViewRenderState::kFixedPipeline);
    state.UseShaderProgram(6);
    EXPECT_EQ(state.mCurrentProgram, ViewRenderState::kFixedPipeline);
    EXPECT_STREQ(ViewRenderState::GetProgramSource(0).mName, "Default Useless Shader");
    EXPECT_STREQ(ViewRenderState::GetProgramSource(5).mName, "Convo Blur Y");
}

// The offscreen image exists only while some component draws with OpenGL, and only grows.
TEST(ViewRenderState, TheOffscreenImageFollowsTheViewAndOnlyGrows)
{
    uitest::EnsureJuceGui();
    juce::Component view;
    view.setSize(100, 50);
    ViewRenderState state;
    state.mRootComponent = &view;
    state.EnsureOffscreenImage();
    EXPECT_EQ(state.mOffscreenImage, nullptr);

    state.mNeedsOpenGL = true;
    state.mDisplayScale = 1.5f;
    state.EnsureOffscreenImage();
    ASSERT_NE(state.mOffscreenImage, nullptr);
    EXPECT_EQ(state.mOffscreenImage->getWidth(), 150);
    EXPECT_EQ(state.mOffscreenImage->getHeight(), 75);
    EXPECT_NE(state.mPixels, nullptr);
    const auto* first = state.mOffscreenImage.get();
    view.setSize(50, 20);
    state.EnsureOffscreenImage();
    EXPECT_EQ(state.mOffscreenImage.get(), first);
    view.setSize(200, 20);
    state.EnsureOffscreenImage();
    EXPECT_EQ(state.mOffscreenImage->getWidth(), 300);
}

// The frames of the render thread: hidden, it waits 50 ms and renders nothing; shown, it waits
// out the rest of the interval, unless it holds the message thread's lock.
TEST(RenderPacer, WaitsOutTheIntervalAndIdlesWhileHidden)
{
    using Clock = RenderPacer::Clock;
    Clock::time_point now{};
    std::vector<int> waits;
    RenderPacer pacer;
    pacer.SetClock([&] { return now; },
                   [&](std::chrono::milliseconds inTime) {
                       waits.push_back(static_cast<int>(inTime.count()));
                       now += inTime;
                   });
    pacer.SetInterval(1000 / 60);
    EXPECT_EQ(pacer.GetInterval(), 16);

    EXPECT_TRUE(pacer.Begin(true, true));
    now += std::chrono::milliseconds(5);
    EXPECT_TRUE(pacer.Begin(true, true));
    EXPECT_FALSE(pacer.Begin(false, true));
    now += std::chrono::milliseconds(3);
    EXPECT_TRUE(pacer.Begin(true, false));
    EXPECT_FALSE(pacer.Begin(false, false));
    EXPECT_EQ(waits, (std::vector<int>{11, 50}));
}

TEST(ViewComp, StartsAsTheViewsDefaultsSay)
{
    uitest::EnsureJuceGui();
    ViewComp view("JUCED_VIEW_COMP");
    EXPECT_EQ(view.mBgColour, juce::Colour(0xEE2A2A2Au));
    EXPECT_TRUE(view.isOpaque());
    EXPECT_EQ(view.GetFrameRate(), 50);
    EXPECT_EQ(view.GetRepaintInterval(), 20);
    EXPECT_EQ(view.GetRenderState(), &view.GetViewRenderState());
    view.SetFrameRate(60);
    EXPECT_EQ(view.GetRepaintInterval(), 16);
    view.SetFrameRate(0);
    EXPECT_EQ(view.GetRepaintInterval(), 16);
    // Without a base view there is no context to make.
    view.AttachRenderState();
    EXPECT_FALSE(view.HasOpenGLContext());
    EXPECT_TRUE(view.ShouldRender());
}

TEST(ViewComp, TheOpenGLRenderingSlotSwitchesTheViewsOwnPass)
{
    uitest::EnsureJuceGui();
    ViewComp view("view");
    SignalSlotEntry entry;
    ASSERT_TRUE(view.GetSlot("SetOpenGLRendering", entry));
    auto* slot = boost::any_cast<std::function<void(int)>>(&entry.mValue);
    ASSERT_NE(slot, nullptr);
    (*slot)(1);
    EXPECT_FALSE(view.IsOpenGLPassOn());
    (*slot)(0);
    EXPECT_TRUE(view.IsOpenGLPassOn());
    (*slot)(-3);
    EXPECT_FALSE(view.IsOpenGLPassOn());
}

// The view component asks for a size; the base view follows with the debug toolbar above it.
TEST(ViewComp, SizingTheViewSizesTheBaseView)
{
    uitest::EnsureJuceGui();
    ViewComp view("view");
    BaseView base("base", &view, nullptr, true);
    view.SetSize(300, 200);
    EXPECT_EQ(view.GetRequestedHeight(), 200);
    EXPECT_EQ(base.getBounds(), juce::Rectangle<int>());
    // Only a hosted view resizes its base view.
    struct Hosted : ViewComp
    {
        using ViewComp::ViewComp;
        void Host(BaseView* inBase) { mBaseView = inBase; }
    } hosted("hosted");
    BaseView hostBase("base", &hosted, nullptr, true);
    hosted.Host(&hostBase);
    hosted.SetSize(320, 240);
    EXPECT_EQ(hostBase.getBounds(), juce::Rectangle<int>(0, 0, 320, 240));
    hostBase.SetDebugToolbarVisible(true);
    hosted.SetSize(320, 250);
    EXPECT_EQ(hostBase.getBounds(), juce::Rectangle<int>(0, 0, 320, 250 + DebugToolbar::kHeight));
    EXPECT_EQ(hostBase.GetDebugToolbar().getWidth(), 320);
    hosted.Host(nullptr);
}

// The error screen: the view darkened, a black box in the middle with a white outline and the
// heading, the error text below it.
TEST(BaseView, AGuiThatFailedToLoadShowsTheErrorScreen)
{
    uitest::EnsureJuceGui();
    BaseView view("base", nullptr, nullptr, false);
    view.mBgColour = juce::Colours::white;
    view.setSize(400, 400);
    EXPECT_EQ(view.GetErrorText(), "Unkwown error");
    const juce::Image image = view.createComponentSnapshot(view.getLocalBounds());
    // Outside the box: white under black at alpha 0x7F.
    const juce::Colour outside = image.getPixelAt(10, 10);
    EXPECT_NEAR(outside.getRed(), 0x80, 2);
    // Inside the box, away from the text: black; its outline: white.
    EXPECT_EQ(image.getPixelAt(200, 290).getARGB(), 0xff000000u);
    EXPECT_EQ(image.getPixelAt(100, 200).getARGB(), 0xffffffffu);
    // Some white text in the heading's band and in the message's band.
    auto hasWhiteIn = [&](juce::Rectangle<int> inArea) {
        for (int y = inArea.getY(); y < inArea.getBottom(); ++y)
            for (int x = inArea.getX(); x < inArea.getRight(); ++x)
                if (image.getPixelAt(x, y).getBrightness() > 0.5f)
                    return true;
        return false;
    };
    EXPECT_TRUE(hasWhiteIn({110, 110, 180, 40}));
    EXPECT_TRUE(hasWhiteIn({125, 152, 150, 30}));

    view.SetGuiLoaded(true);
    const juce::Image loaded = view.createComponentSnapshot(view.getLocalBounds());
    EXPECT_EQ(loaded.getPixelAt(200, 290).getARGB(), 0xffffffffu);
}

// Showing the toolbar twice leaves two buttons, each registered once with the view.
TEST(BaseView, TheDebugToolbarHoldsSaveAndRebuildOnce)
{
    uitest::EnsureJuceGui();
    ViewComp view("view");
    BaseView base("base", &view, nullptr, true);
    LogCapture log("gui error\n");
    base.SetDebugToolbarVisible(true);
    base.SetDebugToolbarVisible(true);
    const auto& buttons = base.GetDebugToolbar().GetButtons();
    ASSERT_EQ(buttons.size(), 2u);
    EXPECT_EQ(buttons[0]->getName(), "Save_Button");
    EXPECT_EQ(buttons[0]->getX(), 550);
    EXPECT_EQ(buttons[1]->getName(), "Rebuild_Button");
    EXPECT_EQ(buttons[1]->getX(), 652);
    EXPECT_TRUE(base.isParentOf(&base.GetDebugToolbar()));

    // "Rebuild" arms the timer instead of rebuilding inside the click.
    base.onSmartComponentClicked(buttons[1].get(), uitest::EventAt(*buttons[1], 1.0f, 1.0f));
    EXPECT_TRUE(base.IsRebuildPending());

    base.SetDebugToolbarVisible(false);
    EXPECT_FALSE(base.isParentOf(&base.GetDebugToolbar()));
    EXPECT_EQ(base.GetDebugToolbarHeight(), 0);
}

// Once JUCE's windowing is up (an editor opening), the GLX question goes over JUCE's connection:
// it is answered even when no connection of its own could be opened (DISPLAY names no server now).
TEST(OpenGLProbeDisplay, AnswersOverTheWindowingsOwnConnection)
{
    const char* display = std::getenv("DISPLAY");
    ::Display* own = display ? XOpenDisplay(nullptr) : nullptr;
    int errorBase = 0;
    int eventBase = 0;
    const bool serverHasGLX = own && glXQueryExtension(own, &errorBase, &eventBase);
    if (own)
        XCloseDisplay(own);
    if (!serverHasGLX)
        GTEST_SKIP() << "needs a display with GLX (the test command starts Xvfb)";
    uitest::CreateWindowManagerAtoms();
    uitest::EnsureJuceGui();
    ASSERT_GT(juce::Desktop::getInstance().getDisplays().displays.size(), 0);
    const std::string server = display;
    ::setenv("DISPLAY", ":none", 1);
    const bool usable = IsGLXUsable();
    ::setenv("DISPLAY", server.c_str(), 1);
    EXPECT_TRUE(usable);
}

// A program that fails to build is not used and its log reaches the logger (OpenGL on Mesa under
// Xvfb; the test command starts it).
TEST(ViewRenderStateDisplay, AProgramThatFailsToBuildIsNotUsed)
{
    if (!std::getenv("DISPLAY") || !IsGLXUsable())
        GTEST_SKIP() << "needs a display with GLX (the test command starts Xvfb)";
    uitest::CreateWindowManagerAtoms();
    uitest::EnsureJuceGui();
    juce::Component host;
    host.setSize(32, 32);
    host.addToDesktop(0);
    host.setVisible(true);

    struct Renderer : juce::OpenGLRenderer
    {
        ViewRenderState mState;
        std::atomic<int> mFrames{0};
        int mBroken = -1;
        int mBrokenBound = -1;
        int mGood = -1;
        int mGoodBound = -1;
        void newOpenGLContextCreated() override {}
        void renderOpenGL() override
        {
            using namespace juce::gl;
            if (mFrames.load() > 0)
                return;
            mState.SetProgramSource(ViewRenderState::kBlurX,
                                    {"Broken", ViewRenderState::GetProgramSource(1).mVertex, "void main() { nope }"});
            mState.UseShaderProgram(ViewRenderState::kBlurX);
            GLint bound = -1;
            glGetIntegerv(GL_CURRENT_PROGRAM, &bound);
            mBroken = mState.mCurrentProgram;
            mBrokenBound = bound;
            mState.UseShaderProgram(ViewRenderState::kTexture);
            glGetIntegerv(GL_CURRENT_PROGRAM, &bound);
            mGood = mState.mCurrentProgram;
            mGoodBound = bound;
            mState.UseShaderProgram(ViewRenderState::kFixedPipeline);
            ++mFrames;
        }
        void openGLContextClosing() override { mState.ReleasePrograms(); }
    } renderer;

    LogCapture log("gui error\n");
    juce::OpenGLContext context;
    context.setRenderer(&renderer);
    context.setComponentPaintingEnabled(false);
    context.setContinuousRepainting(true);
    context.attachTo(host);
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (renderer.mFrames.load() == 0 && std::chrono::steady_clock::now() < end)
        juce::MessageManager::getInstance()->runDispatchLoopUntil(20);
    context.detach();
    ASSERT_GT(renderer.mFrames.load(), 0);
    EXPECT_EQ(renderer.mBroken, ViewRenderState::kNoProgram);
    EXPECT_EQ(renderer.mBrokenBound, 0);
    EXPECT_EQ(renderer.mGood, ViewRenderState::kTexture);
    EXPECT_GT(renderer.mGoodBound, 0);
    EXPECT_TRUE(HasMessage(log, "Shader program \"Broken\" failed to build"));
}

// The components learn of the view's new OpenGL context on the message thread (they change their
// cached images and repaint), never on the render thread that made the context (OpenGL on Mesa
// under Xvfb).
TEST(ViewRenderStateDisplay, TheComponentsTakeUpANewContextOnTheMessageThread)
{
    if (!std::getenv("DISPLAY") || !IsGLXUsable())
        GTEST_SKIP() << "needs a display with GLX (the test command starts Xvfb)";
    uitest::CreateWindowManagerAtoms();
    uitest::EnsureJuceGui();
    struct Hosted : ViewComp
    {
        using ViewComp::ViewComp;
        void Host(BaseView* inBase) { mBaseView = inBase; }
    };
    struct Recorder : SmartComponent
    {
        using SmartComponent::SmartComponent;
        void OpenGLContextCreated() override
        {
            auto* manager = juce::MessageManager::getInstanceWithoutCreating();
            ++(manager && manager->isThisTheMessageThread() ? mOnMessageThread : mElsewhere);
        }
        std::atomic<int> mOnMessageThread{0};
        std::atomic<int> mElsewhere{0};
    };
    const testsupport::LongContextWait longWait;
    Hosted view("view");
    auto* child = new Recorder("child");
    view.addAndMakeVisible(child);
    view.RegisterChild(child);
    BaseView base("base", &view, nullptr, true);
    base.setSize(64, 64);
    base.addToDesktop(0);
    base.setVisible(true);
    view.Host(&base);
    view.AttachRenderState();
    ASSERT_TRUE(view.HasOpenGLContext());
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(testsupport::LongContextWait::kMs);
    while (child->mOnMessageThread.load() + child->mElsewhere.load() == 0 && std::chrono::steady_clock::now() < end)
        juce::MessageManager::getInstance()->runDispatchLoopUntil(20);
    view.DestroyOpenGLContext();
    view.Host(nullptr);
    EXPECT_EQ(child->mElsewhere.load(), 0) << "the render thread changed the components";
    EXPECT_EQ(child->mOnMessageThread.load(), 1);
}
