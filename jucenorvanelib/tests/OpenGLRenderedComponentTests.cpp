// The OpenGL-rendered smart component on its software side: a plain smart component while no
// OpenGL context exists, an invalidated snapshot while one does, and a fresh image after the
// context comes back; the slot adapter's one context-created step.
#include "DeclarativeUI/ViewRenderState.h"
#include "UITestSupport.h"
#include "widgets/OpenGLRenderedSmartComponent.h"

#include <gtest/gtest.h>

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

TEST(OpenGLRenderedComponent, PaintsInSoftwareUntilAContextExistsAndNeverTurnsOpenGLOn)
{
    Scene scene;
    EXPECT_FALSE(scene.mState.mNeedsOpenGL) << "joining a view does not switch it to OpenGL";
    EXPECT_FALSE(scene.mPanel.NeedsOpenGL());
    EXPECT_TRUE(uitest::Near(uitest::Probe(scene.mParent, 5, 5), juce::Colours::red));

    // With a context its image is installed: JUCE's software path no longer shows it.
    scene.mPanel.OpenGLContextCreated();
    ASSERT_NE(scene.mPanel.GetCachedImage(), nullptr);
    EXPECT_EQ(uitest::Probe(scene.mParent, 5, 5).getAlpha(), 0);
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
