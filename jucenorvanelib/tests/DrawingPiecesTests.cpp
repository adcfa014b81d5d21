// The image drawable (image, rounded clipping, tint) and the point builders of the OpenGL drawing
// helpers.
#include "UITestSupport.h"
#include "widgets/DrawableImage.h"
#include "widgets/OpenGLDrawing.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

using namespace Norvane::JuceNorvaneLib;
namespace DUI = Norvane::JuceNorvaneLib::DeclarativeUI;

namespace {

class DrawableImageTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        uitest::EnsureJuceGui();
        uitest::FixtureFolder();
        mParent.setBounds(0, 0, 100, 100);
    }

    // A white 40 x 40 component whose graphics hold one image drawable with the attributes.
    DUI::SmartComponent* Read(const std::string& inAttributes)
    {
        uitest::XmlFragment fragment("<c x=\"0\" y=\"0\" w=\"40\" h=\"40\" bg-color=\"FFFFFFFF\"><graphics>"
                                     "<drawable-image title=\"img\" " + inAttributes + "/></graphics></c>");
        auto child = std::make_unique<DUI::SmartComponent>("face" + std::to_string(++mCount));
        mParent.addChildComponent(child.get());
        DUI::SmartComponent::GetSmartComponentAttribute(fragment.Node(), child.get(), mContext);
        mParent.RegisterChild(child.get());
        return child.release();
    }
    DrawableImage& ImageOf(DUI::SmartComponent& inFace)
    {
        return dynamic_cast<DrawableImage&>(*inFace.mExtraDrawables.at(0));
    }

    DUI::SmartComponent mParent{"parent"};
    DUI::UIBuilderContext mContext;
    int mCount = 0;
};

} // namespace

TEST_F(DrawableImageTest, TheImageItsCornersAndItsTint)
{
    const juce::Colour white = juce::Colours::white;
    const juce::Colour blue = juce::Colours::blue;
    const juce::Colour tinted = blue.overlaidWith(juce::Colour(0x80ff0000u));
    const struct
    {
        const char* mAttributes;
        juce::Colour mCorner;
        juce::Colour mCentre;
    } cases[] = {
        {"bg-image=\"bg.png\"", blue, blue},
        {"bg-image=\"bg.png\" rounded-corners-size=\"10\"", white, blue},
        {"bg-image=\"bg.png\" fg-color=\"80FF0000\"", tinted, tinted},
        // A path that does not resolve keeps the drawable empty: its background alone.
        {"bg-image=\"none.png\" bg-color=\"FF00FF00\"", juce::Colours::lime, juce::Colours::lime},
    };
    for (const auto& c : cases)
    {
        DUI::SmartComponent* face = Read(c.mAttributes);
        EXPECT_TRUE(uitest::Near(uitest::Probe(*face, 0, 0), c.mCorner, 3)) << c.mAttributes;
        EXPECT_TRUE(uitest::Near(uitest::Probe(*face, 20, 20), c.mCentre, 3)) << c.mAttributes;
    }
    DrawableImage& missing = ImageOf(*Read("bg-image=\"none.png\""));
    EXPECT_TRUE(missing.GetImagePath().empty());
    EXPECT_FALSE(missing.SetImagePath("none.png"));
    EXPECT_TRUE(missing.SetImagePath("bg.png"));
    EXPECT_FALSE(missing.GetImagePath().empty());
    EXPECT_TRUE(missing.SetImagePath(""));
    EXPECT_TRUE(missing.GetImagePath().empty());
}

TEST(OpenGLDrawingPoints, ArcPoints)
{
    std::vector<juce::Point<float>> points{{9.0f, 9.0f}};
    const float pi = juce::MathConstants<float>::pi;
    AddArcPoints(points, {10.0f, 20.0f}, 5.0f, 4, 0.0f, pi);
    ASSERT_EQ(points.size(), 6u) << "count + 1 points appended";
    EXPECT_NEAR(points[1].x, 15.0f, 1e-4f);
    EXPECT_NEAR(points[1].y, 20.0f, 1e-4f);
    EXPECT_NEAR(points[3].x, 10.0f, 1e-4f);
    EXPECT_NEAR(points[3].y, 25.0f, 1e-4f);
    EXPECT_NEAR(points[5].x, 5.0f, 1e-4f);
    for (const auto& range : {std::pair<float, float>{1.0f, 1.0f}, {2.0f, 1.0f}})
    {
        AddArcPoints(points, {0.0f, 0.0f}, 1.0f, 8, range.first, range.second);
        EXPECT_EQ(points.size(), 6u) << "no arc from " << range.first << " to " << range.second;
    }
    // No GL call either: this runs without a context.
    DrawArcBand(8, {0.0f, 0.0f}, 1.0f, juce::Colours::red, 2.0f, juce::Colours::blue, 1.0f, 1.0f);
}

TEST(OpenGLDrawingPoints, RoundedRectangleOutline)
{
    const juce::Rectangle<float> area(10.0f, 20.0f, 100.0f, 50.0f);
    const auto square = BuildRoundedRectPoints(area, 0.0f);
    ASSERT_EQ(square.size(), 65u);
    const juce::Point<float> corners[] = {{10.0f, 20.0f}, {110.0f, 20.0f}, {110.0f, 70.0f}, {10.0f, 70.0f}};
    for (int corner = 0; corner < 4; ++corner)
        for (int i = 0; i < 16; ++i)
        {
            const auto& p = square[static_cast<std::size_t>(corner * 16 + i)];
            EXPECT_NEAR(p.x, corners[corner].x, 1e-4f) << corner << " " << i;
            EXPECT_NEAR(p.y, corners[corner].y, 1e-4f) << corner << " " << i;
        }
    EXPECT_EQ(square.back(), juce::Point<float>(10.0f, 20.0f));

    // Clockwise on screen from the left edge: left, top, right, bottom extremes of each arc.
    const auto round = BuildRoundedRectPoints(area, 10.0f);
    ASSERT_EQ(round.size(), 65u);
    EXPECT_NEAR(round[0].x, 10.0f, 1e-4f);
    EXPECT_NEAR(round[0].y, 30.0f, 1e-4f);
    EXPECT_NEAR(round[15].x, 20.0f, 1e-4f);
    EXPECT_NEAR(round[15].y, 20.0f, 1e-4f);
    EXPECT_NEAR(round[31].x, 110.0f, 1e-4f);
    EXPECT_NEAR(round[31].y, 30.0f, 1e-4f);
    EXPECT_NEAR(round[47].x, 100.0f, 1e-4f);
    EXPECT_NEAR(round[47].y, 70.0f, 1e-4f);
    EXPECT_EQ(round.back(), juce::Point<float>(10.0f, 30.0f));
    for (const auto& p : round)
        EXPECT_TRUE(area.expanded(1e-3f).contains(p)) << p.x << "," << p.y;
}
