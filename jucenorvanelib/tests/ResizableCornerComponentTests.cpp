// The resizable corner: how a drag resizes the parent in each mode, within the scaled limits and
// the room on the screen, and that the handle follows the parent's bottom-right corner.
#include "BoundControlTestSupport.h"
#include "UITestSupport.h"

#include "DeclarativeUI/ViewRenderState.h"
#include "widgets/ResizableCornerComponent.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

using namespace Norvane::JuceNorvaneLib;
namespace DUI = Norvane::JuceNorvaneLib::DeclarativeUI;

namespace {

constexpr int kUnlimited = ResizableCornerComponent::kNoLimit;

// A parent of 400 x 200 holding a 20 x 20 corner built from the XML, at the given scale and with
// the given room below the parent's top.
class CornerTest : public ::testing::Test
{
protected:
    void Build(const std::string& inXml, float inScale = 1.0f, int inRoom = kUnlimited)
    {
        uitest::EnsureJuceGui();
        DUI::UIBuilderContext context = boundtest::MakeContext();
        uitest::XmlFragment xml(inXml);
        mParent = std::make_unique<DUI::SmartComponent>("parent");
        mParent->setBounds(10, 20, 400, 200);
        mCorner.reset(ResizableCornerComponent::Create(xml.Node(), "corner", context));
        mState.mScale = inScale;
        mCorner->SetRenderState(&mState);
        mCorner->setSize(20, 20);
        mParent->addAndMakeVisible(mCorner.get());
        mCorner->UpdateAfterChildrenLoading();
        mCorner->SetScreenRoomSource([inRoom](const juce::Component&) { return inRoom; });
    }

    ~CornerTest() override
    {
        if (mCorner && mParent)
            mParent->removeChildComponent(mCorner.get());
        mCorner.reset();
        mParent.reset();
    }

    // Presses the handle and drags it by (dx, dy).
    void Drag(float inDx, float inDy)
    {
        const juce::Point<float> down(5.0f, 5.0f);
        mCorner->mouseDown(uitest::EventAt(*mCorner, down.x, down.y));
        const juce::MouseEvent drag(juce::Desktop::getInstance().getMainMouseSource(), down + juce::Point<float>(inDx, inDy),
                                    juce::ModifierKeys(juce::ModifierKeys::leftButtonModifier), 0.0f, 0.0f, 0.0f, 0.0f,
                                    0.0f, mCorner.get(), mCorner.get(), juce::Time(), down, juce::Time(), 1, false);
        mCorner->mouseDrag(drag);
        mCorner->mouseUp(drag);
    }

    DUI::ViewRenderState mState;
    std::unique_ptr<DUI::SmartComponent> mParent;
    std::unique_ptr<ResizableCornerComponent> mCorner;
};

struct DragCase
{
    const char* mXml;
    float mScale;
    int mRoom;
    float mDx;
    float mDy;
    int mWidth;
    int mHeight;
};

TEST_F(CornerTest, ADragResizesTheParentWithinItsModeAndLimits)
{
    const DragCase cases[] = {
        // Free: both sides follow.
        {"<resizablecornercomponent/>", 1.0f, kUnlimited, 30, 40, 430, 240},
        {"<resizablecornercomponent mode=\"vertical\"/>", 1.0f, kUnlimited, 30, 40, 400, 240},
        {"<resizablecornercomponent mode=\"horizontal\"/>", 1.0f, kUnlimited, 30, 40, 430, 200},
        // The current shape (2.0) is not wider than the wanted one (2.5): the height follows the width.
        {"<resizablecornercomponent mode=\"uniform\"/>", 1.0f, kUnlimited, 100, 0, 500, 250},
        // The scaled maximum (1000) is beyond the room on the screen (700).
        {"<resizablecornercomponent max-height=\"500\"/>", 2.0f, 700, 0, 900, 400, 700},
        {"<resizablecornercomponent max-height=\"500\"/>", 2.0f, 2000, 0, 900, 400, 1000},
        // Minimums are scaled.
        {"<resizablecornercomponent min-width=\"150\" min-height=\"50+10\"/>", 2.0f, kUnlimited, -300, -150, 300,
         120},
        // The unlimited maximum height times a scale above 2 still means no limit.
        {"<resizablecornercomponent/>", 3.0f, kUnlimited, 10, 20, 410, 220},
        {"<resizablecornercomponent mode=\"uniform\"/>", 4.0f, kUnlimited, 100, 0, 500, 250},
    };
    for (const DragCase& c : cases)
    {
        SCOPED_TRACE(std::string(c.mXml) + " scale " + std::to_string(c.mScale));
        Build(c.mXml, c.mScale, c.mRoom);
        Drag(c.mDx, c.mDy);
        EXPECT_EQ(mParent->getBounds(), juce::Rectangle<int>(10, 20, c.mWidth, c.mHeight));
        // The handle followed into the new corner.
        EXPECT_EQ(mCorner->getBounds(), juce::Rectangle<int>(c.mWidth - 20, c.mHeight - 20, 20, 20));
    }
}

TEST(CornerSizeLimits, TheAspectRatioKeepsTheSizeInsideTheLimits)
{
    struct Case
    {
        ResizableCornerComponent::SizeLimits mLimits;
        int mCurrentWidth, mCurrentHeight, mWidth, mHeight, mExpectedWidth, mExpectedHeight;
    };
    const Case cases[] = {
        // No aspect ratio: clamped only.
        {{0, 500, 0, 300, 0.0}, 400, 200, 600, 100, 500, 100},
        // Width leads: the height follows it.
        {{0, kUnlimited, 0, kUnlimited, 2.0}, 400, 200, 500, 200, 500, 250},
        // Height leads when the current shape is wider than the wanted one.
        {{0, kUnlimited, 0, kUnlimited, 2.0}, 400, 100, 400, 300, 600, 300},
        // The height the width asks for is beyond its maximum: clamped, the width follows (rounded).
        {{0, kUnlimited, 0, 220, 2.0}, 400, 200, 500, 200, 440, 220},
        // The width the height asks for is beyond its maximum: clamped, the height follows.
        {{0, 450, 0, kUnlimited, 2.0}, 400, 100, 400, 300, 450, 225},
        // An empty size is left as clamped.
        {{0, kUnlimited, 0, kUnlimited, 2.0}, 400, 200, 0, 200, 0, 200},
        // Limits at the top of the range multiply without overflowing.
        {{0, kUnlimited, 0, kUnlimited, 4.0}, 400, 100, 400, kUnlimited, kUnlimited, 268435456},
    };
    for (const Case& c : cases)
    {
        int width = c.mWidth;
        int height = c.mHeight;
        ResizableCornerComponent::ApplySizeLimits(c.mLimits, c.mCurrentWidth, c.mCurrentHeight, width, height);
        EXPECT_EQ(width, c.mExpectedWidth) << c.mWidth << " x " << c.mHeight;
        EXPECT_EQ(height, c.mExpectedHeight) << c.mWidth << " x " << c.mHeight;
    }
}

TEST_F(CornerTest, TheHandleFollowsAResizeOfItsParentAndPaintsWithAZeroSize)
{
    Build("<resizablecornercomponent/>");
    mParent->setSize(300, 150);
    EXPECT_EQ(mCorner->getBounds(), juce::Rectangle<int>(280, 130, 20, 20));
    mCorner->setSize(0, 0);
    juce::Image image(juce::Image::ARGB, 4, 4, true);
    juce::Graphics g(image);
    EXPECT_NO_THROW(mCorner->PaintBackground(g));
}

} // namespace
