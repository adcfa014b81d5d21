/*
 * Checks how a SmartComponent places and finds its children, resolves and paints images and
 * colours, and takes part in the snapshot and OpenGL passes. A test builds a small tree, with
 * children made on the heap and handed to RegisterChild, changes a size, flag or colour, and
 * compares the resulting bounds, pixels, counters or log lines. Scales and the need for OpenGL
 * travel through a ViewRenderState given to the root. The skin lives in a process-wide singleton
 * instead, so a test that sets it puts the empty one back.
 */
#include "DeclarativeUI/SmartComponent.h"
#include "DeclarativeUI/ViewRenderState.h"
#include "NColour.h"
#include "NorvaneImageManager.h"
#include "LogCapture.h"
#include "UITestSupport.h"

#include <gtest/gtest.h>

using namespace Norvane::JuceNorvaneLib;
using namespace Norvane::JuceNorvaneLib::DeclarativeUI;

namespace {

class SmartComponentLayoutTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        uitest::EnsureJuceGui();
        mFolder = uitest::FixtureFolder();
    }
    std::string mFolder;
};

// Bounds and mode are set before the child is registered, so RegisterChild sees the final values.
// The result is a bare heap pointer meant for a parent; UnregisterChild later hands it back to a
// new owner.
SmartComponent* Child(const std::string& inName, juce::Rectangle<int> inBounds, int inMode)
{
    auto* child = new SmartComponent(inName);
    child->setBounds(inBounds);
    child->mRelativeBoundsMode = inMode;
    return child;
}

} // namespace

TEST_F(SmartComponentLayoutTest, ChildrenFollowTheirParentByMode)
{
    // Declared before the parent and so destroyed after it, because the parent refers to it by
    // pointer.
    ViewRenderState state;
    SmartComponent parent("parent");
    parent.SetRenderState(&state);
    parent.setBounds(0, 0, 100, 200);
    // Mode 1 keeps the share of the parent's size: 10/100, 20/200, 30/100 and 40/200 are 0.1, 0.1,
    // 0.3 and 0.2, which in a parent of 200 by 400 give 20, 40, 60 and 80.
    SmartComponent* fractions = Child("fractions", {10, 20, 30, 40}, 1);
    SmartComponent* scaled = Child("scaled", {10, 10, 50, 50}, 2);
    SmartComponent* fixed = Child("fixed", {5, 5, 5, 5}, 0);
    SmartComponent* desktop = Child("desktop", {100, 0, 200, 50}, 3);
    for (SmartComponent* child : {fractions, scaled, fixed, desktop})
        parent.RegisterChild(child);
    EXPECT_EQ("desktop", parent.GetLastChildName());

    // The scales are set before setSize because the resize is what lays the children out again.
    // Mode 2 then gives twice the original bounds, while mode 0 leaves them alone.
    state.mScale = 2.0f;
    state.mMaxDisplayScale = 2.0f;
    parent.setSize(200, 400);
    EXPECT_EQ(juce::Rectangle<int>(20, 40, 60, 80), fractions->getBounds());
    EXPECT_EQ(juce::Rectangle<int>(20, 20, 100, 100), scaled->getBounds());
    EXPECT_EQ(juce::Rectangle<int>(5, 5, 5, 5), fixed->getBounds());
    EXPECT_EQ(juce::Rectangle<int>(100, 0, 200, 50), desktop->getBounds());

    // mScale stays at 2 while mMaxDisplayScale is halved, and the mode 3 child is halved with it:
    // 100, 200 and 50 become 50, 100 and 25.
    state.mMaxDisplayScale = 1.0f;
    parent.setSize(100, 200);
    EXPECT_EQ(juce::Rectangle<int>(50, 0, 100, 25), desktop->getBounds());
    EXPECT_EQ(juce::Rectangle<int>(10, 20, 30, 40), fractions->getBounds());
}

TEST_F(SmartComponentLayoutTest, ChildSearchIsRecursiveOnlyWhenAsked)
{
    LogCapture log("gui info\n");
    SmartComponent root("root");
    root.setBounds(0, 0, 100, 100);
    SmartComponent* middle = Child("middle", {0, 0, 50, 50}, 1);
    root.RegisterChild(middle);
    middle->RegisterChild(Child("leaf", {0, 0, 10, 10}, 1));

    EXPECT_EQ(nullptr, root.GetChildComponent("leaf"));
    ASSERT_EQ(1u, log.mMessages.size());
    EXPECT_EQ("Child leaf not found for component root - recursive search : 0", log.mMessages[0]);
    SmartComponent* leaf = root.GetChildComponent("leaf", true);
    ASSERT_NE(nullptr, leaf);
    EXPECT_EQ(1u, log.mMessages.size());
    EXPECT_EQ(nullptr, root.GetChildComponent("none", true));
    EXPECT_EQ(2u, log.mMessages.size()); // one line, from the outermost call

    // Ownership passes to the caller, so the unique_ptr has to take the leaf or it would leak. A
    // second call finds no such name and returns null.
    std::unique_ptr<SmartComponent> taken(middle->UnregisterChild("leaf"));
    EXPECT_EQ(leaf, taken.get());
    EXPECT_EQ(nullptr, middle->UnregisterChild("leaf"));
}

TEST_F(SmartComponentLayoutTest, ImagesResolveThroughTheImageCache)
{
    SmartComponent component("image");
    // A file that can't be loaded and an empty path both make AddImage return false, and the
    // failed key is not registered.
    EXPECT_FALSE(component.AddImage("bg-image", "missing.png", true));
    EXPECT_FALSE(component.HasImage("bg-image"));
    EXPECT_FALSE(component.AddImage("bg-image", "", true));

    EXPECT_TRUE(component.AddImage("bg-image", "bg.png", true));
    EXPECT_TRUE(component.AddImage("bg-image", "hover.png", true));
    EXPECT_EQ(mFolder + "hover.png", component.GetImagePath("bg-image"));
    int width = 0;
    int height = 0;
    ASSERT_TRUE(component.GetImageSize("bg-image", width, height));
    EXPECT_EQ(200, width);
    EXPECT_EQ(50, height);
    ASSERT_NE(nullptr, component.GetImageByKey("bg-image"));

    EXPECT_TRUE(component.AddImageStrip("image", "strip.png"));
    ASSERT_TRUE(component.GetImageStripFrameSize("image", 2, width, height));
    EXPECT_EQ(10, width);
    // GetImage yields a single frame of the strip, so (5, 5) counts from that frame's own corner
    // and lies inside its 10 pixels of width.
    const juce::Image frame = component.GetImage("image", 3);
    ASSERT_TRUE(frame.isValid());
    EXPECT_TRUE(uitest::Near(juce::Colour::greyLevel(0.75f), frame.getPixelAt(5, 5)));

    component.SetSizeFromImage("bg-image");
    EXPECT_EQ(juce::Rectangle<int>(0, 0, 200, 50), component.getBounds());
}

TEST_F(SmartComponentLayoutTest, DisplayedTextSignalsOnlyChangesAndFitsTheWidth)
{
    struct Counter : Slots
    {
        int mCalls = 0;
        Counter() { RegisterSlot("count", std::function<void()>([this] { ++mCalls; })); }
    } counter;
    SmartComponent label("label");
    label.setBounds(0, 0, 10, 20);
    SignalSlotEntry entry;
    ASSERT_TRUE(label.GetSignal("TextChangedVoid", entry));
    boost::any_cast<SignalVoid*>(entry.mValue)->connect([&counter] { ++counter.mCalls; });
    label.SetDisplayedText("ab");
    label.SetDisplayedText("ab");
    EXPECT_EQ(1, counter.mCalls);

    // The width is measured with one space on either side of the text and rounded up: a measured
    // 20.2 would give 21.
    label.mFitWidthToText = true;
    label.SetDisplayedText("abc");
    const juce::Font font = label.GetComponentEffectiveFont();
    EXPECT_EQ(static_cast<int>(std::ceil(font.getStringWidthFloat(" abc "))), label.getWidth());
}

TEST_F(SmartComponentLayoutTest, PaintProbesOfBackgroundHoverDisabledAndBorder)
{
    SmartComponent component("face");
    component.setBounds(0, 0, 40, 40);
    component.mBgColour = juce::Colours::white;
    component.mHoverColour = juce::Colours::red;
    component.mBackgroundDisableColour = juce::Colours::blue;
    EXPECT_TRUE(uitest::Near(juce::Colours::white, uitest::Probe(component, 20, 20)));

    component.mForcedHover = true;
    EXPECT_TRUE(uitest::Near(juce::Colours::red, uitest::Probe(component, 20, 20)));

    // Disabled: the disabled background, never the hover colour.
    component.setEnabled(false);
    EXPECT_TRUE(uitest::Near(juce::Colours::blue, uitest::Probe(component, 20, 20)));
    component.setEnabled(true);
    component.mForcedHover = false;

    // A 4-pixel border: relative to the width (0.1 of 40).
    component.mBorder = true;
    component.mBorderColour = juce::Colours::black;
    // Columns 0 to 3 are border, so x = 3 is its last pixel and x = 5 is clear of the edge.
    component.mBorderThickness = 0.1f;
    const juce::Image image = component.createComponentSnapshot(component.getLocalBounds(), true, 1.0f);
    EXPECT_TRUE(uitest::Near(juce::Colours::black, image.getPixelAt(3, 20)));
    EXPECT_TRUE(uitest::Near(juce::Colours::white, image.getPixelAt(5, 20)));

    // The excluded region is not painted.
    component.mBorder = false;
    // Fractions of the size, as x, y, width and height: 0.25 and 0.5 of 40 leave a hole from 10 to
    // 30 both ways. (20, 20) lies in it and stays transparent, (2, 2) lies outside.
    component.mExcludedRegion[0] = 0.25f;
    component.mExcludedRegion[1] = 0.25f;
    component.mExcludedRegion[2] = 0.5f;
    component.mExcludedRegion[3] = 0.5f;
    EXPECT_EQ(0, uitest::Probe(component, 20, 20).getAlpha());
    EXPECT_TRUE(uitest::Near(juce::Colours::white, uitest::Probe(component, 2, 2)));
}

TEST_F(SmartComponentLayoutTest, SvgBackgroundIsTintedWithTheTextColour)
{
    SmartComponent icon("icon");
    icon.setBounds(0, 0, 40, 40);
    ASSERT_TRUE(icon.AddImage("bg-image", "icon.svg", true));
    icon.SetTextColour(juce::Colours::orange);
    EXPECT_TRUE(uitest::Near(juce::Colours::orange, uitest::Probe(icon, 20, 20)));
    // The drawable is shared: it is black again for the next user.
    icon.SetTextColour(juce::Colours::cyan);
    EXPECT_TRUE(uitest::Near(juce::Colours::cyan, uitest::Probe(icon, 20, 20)));
}

TEST_F(SmartComponentLayoutTest, HoverImageReplacesTheBackgroundImage)
{
    SmartComponent button("button");
    button.setBounds(0, 0, 100, 25);
    ASSERT_TRUE(button.AddImage("bg-image", "bg.png", true));
    ASSERT_TRUE(button.AddImage("bg-image-hover", "hover.png", true));
    EXPECT_TRUE(uitest::Near(juce::Colours::blue, uitest::Probe(button, 50, 12)));
    // The same pixel is read again with just the hover flag changed, so its colour tells which of
    // the two images was drawn.
    button.mForcedHover = true;
    EXPECT_TRUE(uitest::Near(juce::Colours::lime, uitest::Probe(button, 50, 12)));
}

TEST_F(SmartComponentLayoutTest, NothingIsPaintedUnderASnapshottedAncestor)
{
    SmartComponent parent("parent");
    parent.setBounds(0, 0, 20, 20);
    SmartComponent* child = Child("child", {0, 0, 20, 20}, 1);
    parent.RegisterChild(child);
    child->mBgColour = juce::Colours::red;
    EXPECT_TRUE(uitest::Near(juce::Colours::red, uitest::Probe(parent, 10, 10)));

    // Green occurs nowhere else in the tree, so a green probe proves that the pixel came from the
    // stored image and the red child was not painted.
    parent.mSnapshotImage = std::make_shared<juce::Image>(juce::Image::ARGB, 20, 20, true);
    parent.mSnapshotImage->clear({0, 0, 20, 20}, juce::Colours::green);
    child->mSnapshotImage = std::make_shared<juce::Image>(juce::Image::ARGB, 1, 1, true);
    parent.mSnapshotMode = true;
    EXPECT_TRUE(uitest::Near(juce::Colours::green, uitest::Probe(parent, 10, 10)));
    EXPECT_NE(nullptr, child->mSnapshotImage); // kept under the snapshotted ancestor

    parent.mSnapshotRefreshAllowed = true;
    // The refresh takes the picture again from the live components, so the stored green gives way
    // to the child's red, and the snapshot mode is still on afterwards.
    parent.RefreshSnapshots();
    EXPECT_TRUE(parent.mSnapshotMode);
    EXPECT_TRUE(uitest::Near(juce::Colours::red, parent.mSnapshotImage->getPixelAt(10, 10)));
}

TEST_F(SmartComponentLayoutTest, AnExceptionWhilePaintingIsLoggedAndThePaintGoesOn)
{
    struct Failing : IDrawable
    {
        Failing() : IDrawable("failing") {}
        void Draw(juce::Graphics&) override { throw std::runtime_error("drawing failed"); }
    };
    LogCapture log("gui error\n");
    SmartComponent component("broken");
    component.setBounds(0, 0, 10, 10);
    component.mExtraDrawables.push_back(std::make_unique<Failing>());
    // The exception has to be caught inside paint, before it reaches JUCE's painting code.
    EXPECT_NO_THROW(uitest::Probe(component, 5, 5));
    EXPECT_TRUE(HasMessage(log, "Exception in paint of component broken: drawing failed"));
}

TEST_F(SmartComponentLayoutTest, OpenGLUseIsSharedThroughTheRenderState)
{
    // Counts its renders. mUsesOpenGL is set in the constructor, ahead of AttachRenderState, after
    // which the shared state shows the need.
    struct GLChild : SmartComponent
    {
        int mRendered = 0;
        GLChild() : SmartComponent("gl") { mUsesOpenGL = true; }
        void RenderOpenGLContent() override { ++mRendered; }
    };
    ViewRenderState state;
    SmartComponent root("root");
    root.setBounds(0, 0, 50, 50);
    root.SetRenderState(&state);
    auto* gl = new GLChild;
    gl->setBounds(0, 0, 10, 10);
    root.RegisterChild(gl);
    gl->AttachRenderState();
    EXPECT_EQ(&state, gl->GetRenderState());
    EXPECT_TRUE(state.mNeedsOpenGL);
    EXPECT_TRUE(root.NeedsOpenGL());
    root.RenderOpenGL({0, 0});
    EXPECT_EQ(1, gl->mRendered);
    // A closed OpenGL user no longer counts for the root, though its mUsesOpenGL is still set. It
    // is reopened below so that the root's snapshot mode is what keeps the count at 1.
    gl->Close("");
    EXPECT_FALSE(root.NeedsOpenGL());
    root.mSnapshotMode = true;
    gl->Open("");
    root.RenderOpenGL({0, 0});
    EXPECT_EQ(1, gl->mRendered); // a snapshotted tree is not rendered
}

// A frame of the OpenGL pass that repainted a component would ask for the next frame: the view
// would draw without end while nothing changes.
TEST_F(SmartComponentLayoutTest, TheOpenGLPassRepaintsNothing)
{
    // JUCE reports repaints to a component's cached image through these invalidate calls, and a
    // child's repaint passes up to its parent, so one counter on the root covers the tree. The
    // comma operator counts first and then returns true, which lets the repaint continue.
    struct CountingImage : juce::CachedComponentImage
    {
        int* mCount;
        explicit CountingImage(int* inCount) : mCount(inCount) {}
        void paint(juce::Graphics&) override {}
        bool invalidateAll() override { return ++*mCount, true; }
        bool invalidate(const juce::Rectangle<int>&) override { return ++*mCount, true; }
        void releaseResources() override {}
    };
    ViewRenderState state;
    SmartComponent root("root");
    root.setBounds(0, 0, 50, 50);
    root.setVisible(true);
    root.SetRenderState(&state);
    state.mRootComponent = &root;
    SmartComponent* child = Child("child", {5, 5, 20, 10}, 0);
    root.RegisterChild(child);
    child->RegisterChild(Child("grandchild", {0, 0, 5, 5}, 0));
    int repaints = 0;
    root.setCachedComponentImage(new CountingImage(&repaints));
    repaints = 0; // installing the image repaints once
    for (int frame = 0; frame < 3; ++frame)
        root.RenderOpenGL({0, 0});
    EXPECT_EQ(0, repaints);
    EXPECT_TRUE(state.mRepaintAreas.empty());
    // The component owns the image, and the image points at a local counter that dies before root
    // does. Removing it here ends that link while the counter still exists.
    root.setCachedComponentImage(nullptr);
}

TEST_F(SmartComponentLayoutTest, SkinColoursReachTheTextOfTheTree)
{
    NColour::GetInstance()->SetSkinColour("dark", "title", juce::Colours::yellow);
    SmartComponent root("root");
    root.setBounds(0, 0, 50, 50);
    auto* child = new SmartComponent("child");
    child->mTextColourStyle = "title";
    root.RegisterChild(child);
    root.SetSkin("dark");
    EXPECT_EQ("dark", NorvaneImageManager::GetInstance()->GetSkin());
    EXPECT_EQ(juce::Colours::yellow, child->mTextColour);
    // The manager is a singleton, so the skin would otherwise stay set for later tests.
    NorvaneImageManager::GetInstance()->SetSkin("");
}

TEST_F(SmartComponentLayoutTest, AChildMovedByProgramKeepsItsNewPlace)
{
    SmartComponent parent("parent");
    parent.setBounds(0, 0, 100, 100);
    SmartComponent* child = Child("child", {0, 0, 10, 10}, 1);
    parent.RegisterChild(child);
    child->setBounds(50, 50, 20, 20);
    // Records the present bounds as new shares of the parent: 50/100 and 20/100 are 0.5 and 0.2,
    // which at 200 give 100 and 40.
    SmartComponent::UpdateBoundsInParent(child);
    EXPECT_EQ(&parent, child->FindParentSmartComponent());
    parent.setSize(200, 200);
    EXPECT_EQ(juce::Rectangle<int>(100, 100, 40, 40), child->getBounds());
}

TEST_F(SmartComponentLayoutTest, AParentWithoutASizeGivesNoInfiniteBounds)
{
    SmartComponent parent("parent");
    SmartComponent* child = Child("child", {1, 2, 3, 4}, 1);
    parent.RegisterChild(child);
    // With a parent of 0 by 0 the shares would be divisions by zero. They end up as 0 instead, so
    // the child stays empty even when the parent gets a size later.
    SmartComponent::UpdateBoundsInParent(child);
    parent.setSize(100, 100);
    EXPECT_EQ(juce::Rectangle<int>(0, 0, 0, 0), child->getBounds());
}
