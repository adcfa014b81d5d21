// The OpenGL-rendered smart component on its software side: painted by JUCE's component painting
// with or without an OpenGL context, an invalidated snapshot while one exists, and a fresh image
// after the context comes back; the slot adapter's one context-created step.
#include "DeclarativeUI/ViewRenderState.h"
#include "UITestSupport.h"
#include "widgets/OpenGLRenderedSmartComponent.h"

#include <gtest/gtest.h>

#include <atomic>
#include <memory>

using namespace Norvane::JuceNorvaneLib;
namespace DUI = Norvane::JuceNorvaneLib::DeclarativeUI;

namespace {

// A red panel under a transparent parent; the parent's snapshot shows what JUCE paints of it.
struct Scene
{
    Scene() : mParent((uitest::EnsureJuceGui(), "parent")), mPanel("panel")
    {
        mParent.setSize(40, 20);
        mPanel.setBounds(0, 0, 40, 20);
        mPanel.mBgColour = juce::Colours::red;
        mParent.addAndMakeVisible(mPanel);
        mParent.RegisterChild(&mPanel);
        mState.mRootComponent = &mParent;
        mParent.SetRenderState(&mState);
        mPanel.AttachRenderState();
    }
    ~Scene() { mParent.UnregisterChild("panel"); }

    DUI::SmartComponent mParent;
    OpenGLRenderedSmartComponent mPanel;
    DUI::ViewRenderState mState;
};

struct CountingChild : DUI::SmartComponent
{
    using SmartComponent::SmartComponent;
    void OpenGLContextCreated() override { ++mCreated; }
    int mCreated = 0;
};

} // namespace

TEST(OpenGLRenderedComponent, PaintsInSoftwareWithOrWithoutAContextAndNeverTurnsOpenGLOn)
{
    Scene scene;
    EXPECT_FALSE(scene.mState.mNeedsOpenGL) << "joining a view does not switch it to OpenGL";
    EXPECT_FALSE(scene.mPanel.NeedsOpenGL());
    EXPECT_TRUE(uitest::Near(uitest::Probe(scene.mParent, 5, 5), juce::Colours::red));

    // With a context its image is installed, and JUCE's component painting still shows it: the
    // view's context lays that painting over its OpenGL pass, where the pop-up would be hidden.
    scene.mPanel.OpenGLContextCreated();
    ASSERT_NE(scene.mPanel.GetCachedImage(), nullptr);
    EXPECT_TRUE(uitest::Near(uitest::Probe(scene.mParent, 5, 5), juce::Colours::red));
    EXPECT_EQ(scene.mPanel.GetCachedImage()->mInvalid.getBounds(), juce::Rectangle<int>(0, 0, 40, 20));

    // Closing the context gives the software painting back and asks for a fresh image.
    scene.mPanel.OpenGLContextClosing();
    EXPECT_EQ(scene.mPanel.GetCachedImage(), nullptr);
    EXPECT_TRUE(scene.mPanel.NeedsNewImage());
    EXPECT_TRUE(uitest::Near(uitest::Probe(scene.mParent, 5, 5), juce::Colours::red));
}

// Only invalidated areas are painted again into the snapshot; a resize invalidates it all; a
// component of no size keeps neither a snapshot nor an invalid area.
TEST(OpenGLRenderedComponent, TheSnapshotFollowsTheInvalidatedAreas)
{
    Scene scene;
    scene.mPanel.OpenGLContextCreated();
    NCachedComponentImage* image = scene.mPanel.GetCachedImage();
    EXPECT_TRUE(scene.mPanel.RefreshSnapshot()) << "the first snapshot";
    EXPECT_TRUE(image->mInvalid.isEmpty());
    EXPECT_TRUE(uitest::Near(image->mSnapshot.getPixelAt(5, 5), juce::Colours::red));
    EXPECT_FALSE(scene.mPanel.RefreshSnapshot()) << "nothing invalid, nothing changed";

    scene.mPanel.mBgColour = juce::Colours::blue;
    scene.mPanel.repaint(0, 0, 10, 20);
    EXPECT_EQ(image->mInvalid.getBounds(), juce::Rectangle<int>(0, 0, 10, 20));
    EXPECT_TRUE(scene.mPanel.RefreshSnapshot());
    EXPECT_TRUE(uitest::Near(image->mSnapshot.getPixelAt(5, 5), juce::Colours::blue));
    EXPECT_TRUE(uitest::Near(image->mSnapshot.getPixelAt(30, 5), juce::Colours::red)) << "outside the area";

    scene.mPanel.UpdateRelativeChildBounds();
    EXPECT_EQ(image->mInvalid.getBounds(), juce::Rectangle<int>(0, 0, 40, 20));

    scene.mPanel.setSize(0, 20);
    image->invalidateAll();
    EXPECT_TRUE(image->mInvalid.isEmpty());
    scene.mPanel.RefreshSnapshot();
    EXPECT_FALSE(image->mSnapshot.isValid());
}

TEST(OpenGLRenderedComponent, TheSlotAdapterRunsTheContextCreatedStepOnce)
{
    uitest::EnsureJuceGui();
    BaseViewOpenGLAdapter adapter("Slot 1 View Comp");
    auto* child = new CountingChild("child");
    adapter.addAndMakeVisible(child);
    adapter.RegisterChild(child);
    EXPECT_FALSE(adapter.IsOpenGLInitialised());
    for (int render = 0; render < 3; ++render)
        adapter.RenderSelfOpenGL();
    EXPECT_TRUE(adapter.IsOpenGLInitialised());
    EXPECT_EQ(child->mCreated, 1);
}

namespace {

// Paints its top half in a colour that the test changes, its bottom half blue.
struct TwoTone : OpenGLRenderedSmartComponent
{
    using OpenGLRenderedSmartComponent::OpenGLRenderedSmartComponent;
    void PaintBackground(juce::Graphics& g) override
    {
        g.fillAll(juce::Colours::blue);
        g.setColour(mTop);
        g.fillRect(0, 0, getWidth(), getHeight() / 2);
    }
    juce::Colour mTop = juce::Colours::red;
};

// Runs the component's pass as the view does and reads back a pixel of each half.
struct PassRenderer : juce::OpenGLRenderer
{
    PassRenderer(TwoTone& inPanel, DUI::ViewRenderState& inState) : mPanel(inPanel), mState(inState) {}
    // As the view does: the component takes up the context on the message thread.
    void newOpenGLContextCreated() override
    {
        juce::MessageManager::callAsync([panel = juce::Component::SafePointer<TwoTone>(&mPanel)] {
            if (panel != nullptr)
                panel->OpenGLContextCreated();
        });
    }
    void renderOpenGL() override
    {
        using namespace juce::gl;
        // The view's frames driven by repaints hold the message thread's lock. A paused renderer
        // takes no lock, so that a detach on the message thread never waits for a frame that
        // waits for the message thread.
        if (mPaused)
            return;
        // Unlocked: a frame timed by the view's pacer, which holds no lock.
        std::unique_ptr<juce::MessageManagerLock> lock;
        if (!mUnlocked)
            lock = std::make_unique<juce::MessageManagerLock>();
        const int w = mPanel.getWidth();
        const int h = mPanel.getHeight();
        glViewport(0, 0, w, h);
        glDisable(GL_BLEND);
        glClearColor(0.0f, 0.0f, 0.0f, 1.0f);
        glClear(GL_COLOR_BUFFER_BIT);
        mPanel.RenderSelfOpenGL();
        unsigned char top[4] = {};
        unsigned char bottom[4] = {};
        glPixelStorei(GL_PACK_ALIGNMENT, 1);
        glReadPixels(w / 2, h * 3 / 4, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, top); // origin at the bottom
        glReadPixels(w / 2, h / 4, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, bottom);
        mTop = juce::Colour(top[0], top[1], top[2]);
        mBottom = juce::Colour(bottom[0], bottom[1], bottom[2]);
        ++mFrames;
    }
    void openGLContextClosing() override
    {
        mPanel.OpenGLContextClosing();
        mState.ReleasePrograms();
    }

    TwoTone& mPanel;
    DUI::ViewRenderState& mState;
    juce::Colour mTop;
    juce::Colour mBottom;
    std::atomic<int> mFrames{0};
    std::atomic<bool> mPaused{false};
    std::atomic<bool> mUnlocked{false};
};

} // namespace

// Under Xvfb with Mesa: the pass draws the snapshot upright, follows a repaint in frames that hold
// the message thread's lock, and after the context closed and came back shows the current content,
// not the old texture.
TEST(OpenGLRenderedDisplay, ThePassShowsTheCurrentSoftwarePainting)
{
    if (!std::getenv("DISPLAY"))
        GTEST_SKIP() << "needs a display with GLX (the test command starts Xvfb)";
    juce::Component host;
    uitest::ShowOnDesktop(host, 64, 32);
    TwoTone panel("panel");
    panel.setBounds(host.getLocalBounds());
    host.addAndMakeVisible(panel);
    DUI::ViewRenderState state;
    state.mRootComponent = &host;
    panel.SetRenderState(&state);

    PassRenderer renderer(panel, state);
    juce::OpenGLContext context;
    context.setRenderer(&renderer);
    context.setComponentPaintingEnabled(false);
    context.setContinuousRepainting(true);
    const auto frameAfter = [&](int inFrames) {
        for (int wait = 0; wait < 600 && renderer.mFrames.load() <= inFrames; ++wait)
            juce::MessageManager::getInstance()->runDispatchLoopUntil(50);
        return renderer.mFrames.load() > inFrames;
    };
    const auto detach = [&] {
        renderer.mPaused = true;
        juce::MessageManager::getInstance()->runDispatchLoopUntil(200); // lets a waiting frame finish
        context.detach();
        renderer.mPaused = false;
    };

    context.attachTo(host);
    EXPECT_TRUE(frameAfter(0)) << "no OpenGL frame";
    EXPECT_TRUE(uitest::Near(renderer.mTop, juce::Colours::red, 8)) << renderer.mTop.toString();
    EXPECT_TRUE(uitest::Near(renderer.mBottom, juce::Colours::blue, 8)) << renderer.mBottom.toString();

    panel.mTop = juce::Colours::lime;
    panel.repaint();
    EXPECT_TRUE(frameAfter(renderer.mFrames.load() + 1));
    EXPECT_TRUE(uitest::Near(renderer.mTop, juce::Colours::lime, 8)) << renderer.mTop.toString();

    // Frames that hold no lock draw the snapshot they have and leave the invalidated area to the
    // next frame that holds the lock: painting the components there would race the message thread.
    renderer.mUnlocked = true;
    EXPECT_TRUE(frameAfter(renderer.mFrames.load() + 1));
    panel.mTop = juce::Colours::magenta;
    panel.repaint();
    EXPECT_TRUE(frameAfter(renderer.mFrames.load() + 3));
    EXPECT_TRUE(uitest::Near(renderer.mTop, juce::Colours::lime, 8)) << renderer.mTop.toString();
    EXPECT_FALSE(panel.GetCachedImage()->mInvalid.isEmpty());
    renderer.mUnlocked = false;
    EXPECT_TRUE(frameAfter(renderer.mFrames.load() + 2));
    EXPECT_TRUE(uitest::Near(renderer.mTop, juce::Colours::magenta, 8)) << renderer.mTop.toString();

    detach();
    EXPECT_EQ(panel.GetCachedImage(), nullptr);
    panel.mTop = juce::Colours::yellow;
    renderer.mFrames = 0;
    context.attachTo(host);
    EXPECT_TRUE(frameAfter(0)) << "no OpenGL frame after the context came back";
    EXPECT_TRUE(uitest::Near(renderer.mTop, juce::Colours::yellow, 8)) << renderer.mTop.toString();
    detach();
    host.removeFromDesktop();
}
