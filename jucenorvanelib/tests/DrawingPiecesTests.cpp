// The image drawable (image, rounded clipping, tint), the line drawable (straight lines, arrows,
// required points) and the point builders of the OpenGL drawing helpers.
#include "CException.h"
#include "DeclarativeUI/DrawableImage.h"
#include "DeclarativeUI/DrawableLine.h"
#include "GoldenSupport.h"
#include "UITestSupport.h"
#include "widgets/OpenGLDrawing.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

using namespace Norvane::JuceNorvaneLib;
namespace DUI = Norvane::JuceNorvaneLib::DeclarativeUI;

namespace {

// Each test reads a small component from XML into mParent, snapshots it and compares pixels, so
// parsing and painting are checked together. mParent and mContext are shared by the reads within
// one test, and gtest builds a new fixture for the next.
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
        // The white background is opaque, so wherever the image is clipped away a probe finds
        // white rather than transparent pixels.
        uitest::XmlFragment fragment("<c x=\"0\" y=\"0\" w=\"40\" h=\"40\" bg-color=\"FFFFFFFF\"><graphics>"
                                     "<drawable-image title=\"img\" " + inAttributes + "/></graphics></c>");
        // The counter gives each child its own name, since one test reads several into the same
        // parent. Until release() the unique_ptr deletes the child if reading its attributes
        // throws.
        auto child = std::make_unique<DUI::SmartComponent>("face" + std::to_string(++mCount));
        mParent.addChildComponent(child.get());
        DUI::SmartComponent::GetSmartComponentAttribute(fragment.Node(), child.get(), mContext);
        mParent.RegisterChild(child.get());
        // The caller gets a plain pointer to use, and the tests here do not delete it.
        return child.release();
    }
    DrawableImage& ImageOf(DUI::SmartComponent& inFace)
    {
        // Both steps throw instead of returning null: at() when no drawable was read, the
        // reference cast when the first one is not an image. A wrong setup therefore fails the
        // test at this point.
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
    // The tint has alpha 0x80, which is 128 of 255, so laid over opaque blue it gives roughly half
    // red and half blue.
    const juce::Colour tinted = blue.overlaidWith(juce::Colour(0x80ff0000u));
    const struct
    {
        const char* mAttributes;
        // mCorner is expected at pixel (0, 0) and mCentre at (20, 20). With radius 10 the corner
        // arc is centred on (10, 10) and the middle of pixel (0, 0) is about 13.4 away, so it is
        // clipped and shows the white background, while the centre stays blue.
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
        // The tolerance of 3 per probe leaves room for rounding when the translucent tint is
        // blended.
        EXPECT_TRUE(uitest::Near(uitest::Probe(*face, 0, 0), c.mCorner, 3)) << c.mAttributes;
        EXPECT_TRUE(uitest::Near(uitest::Probe(*face, 20, 20), c.mCentre, 3)) << c.mAttributes;
    }
    DrawableImage& missing = ImageOf(*Read("bg-image=\"none.png\""));
    EXPECT_TRUE(missing.GetImagePath().empty());
    // A path that cannot be resolved returns false, and a later valid path still loads into the
    // same drawable.
    EXPECT_FALSE(missing.SetImagePath("none.png"));
    EXPECT_TRUE(missing.SetImagePath("bg.png"));
    EXPECT_FALSE(missing.GetImagePath().empty());
    // An empty path counts as success: it clears the image, whereas an unresolved one reports
    // failure.
    EXPECT_TRUE(missing.SetImagePath(""));
    EXPECT_TRUE(missing.GetImagePath().empty());
}

TEST_F(DrawableImageTest, GoldenRoundedAndTinted)
{
    // Two images side by side on a grey panel: rounded corners, then rounded and tinted red.
    uitest::XmlFragment fragment("<c x=\"0\" y=\"0\" w=\"120\" h=\"60\" bg-color=\"FF303030\"><graphics>"
                                 "<drawable-image title=\"a\" bg-image=\"bg.png\" x=\"5\" y=\"5\" w=\"50\" h=\"50\""
                                 " rounded-corners-size=\"12\"/>"
                                 "<drawable-image title=\"b\" bg-image=\"bg.png\" x=\"65\" y=\"5\" w=\"50\" h=\"50\""
                                 " rounded-corners-size=\"12\" fg-color=\"80FF0000\"/>"
                                 "</graphics></c>");
    DUI::SmartComponent face("golden");
    DUI::SmartComponent::GetSmartComponentAttribute(fragment.Node(), &face, mContext);
    // The scale of 1.0 keeps one image pixel per component unit, so the golden image is 120 x 60
    // whatever the display scale.
    uitest::ExpectMatchesGolden(face.createComponentSnapshot(face.getLocalBounds(), true, 1.0f), "drawable_image");
}

namespace {

class DrawableLineTest : public ::testing::Test
{
protected:
    void SetUp() override { uitest::EnsureJuceGui(); }

    // A black 200 x 100 component whose graphics hold the lines given.
    std::unique_ptr<DUI::SmartComponent> Read(const std::string& inLines, int inW = 200, int inH = 100)
    {
        uitest::XmlFragment fragment("<c x=\"0\" y=\"0\" w=\"" + std::to_string(inW) + "\" h=\"" +
                                     std::to_string(inH) + "\" bg-color=\"FF000000\"><graphics>" + inLines +
                                     "</graphics></c>");
        auto face = std::make_unique<DUI::SmartComponent>("lines");
        DUI::SmartComponent::GetSmartComponentAttribute(fragment.Node(), face.get(), mContext);
        // The caller owns the component and, through it, the drawables. A reference taken from
        // mExtraDrawables is valid only while this pointer is held.
        return face;
    }
    static std::string Line(const std::string& inAttributes)
    {
        return "<line title=\"l\" line-color=\"FFFFFFFF\" " + inAttributes + "/>";
    }
    // Lines here are white on black, so the red channel alone tells them apart. The threshold of
    // 128 ignores faint antialiased edges.
    static bool Lit(const juce::Image& inImage, int inX, int inY) { return inImage.getPixelAt(inX, inY).getRed() > 128; }

    DUI::UIBuilderContext mContext;
};

} // namespace

TEST_F(DrawableLineTest, StraightLinesFillTheirPixelRectangles)
{
    const struct
    {
        const char* mAttributes;
        // Position, then size. A thickness of 3 around y = 50 covers rows 49 to 51, a thickness of
        // 2 around x = 100 covers columns 99 and 100, and a thickness of 1 covers just row 20.
        juce::Rectangle<int> mFilled;
    } cases[] = {
        {"x1=\"0\" x2=\"200\" y1=\"50\" y2=\"50\" line-thickness=\"3\" straight-line=\"1\"", {0, 49, 200, 3}},
        {"x1=\"100\" x2=\"100\" y1=\"10\" y2=\"90\" line-thickness=\"2\" straight-line=\"1\"", {99, 10, 2, 80}},
        // Given from its second end: the same rectangle.
        {"x1=\"150\" x2=\"50\" y1=\"20\" y2=\"20\" line-thickness=\"1\" straight-line=\"1\"", {50, 20, 100, 1}},
    };
    for (const auto& c : cases)
    {
        const auto face = Read(Line(c.mAttributes));
        const juce::Image image = face->createComponentSnapshot(face->getLocalBounds(), true, 1.0f);
        int outside = 0;
        for (int y = 0; y < image.getHeight(); ++y)
            for (int x = 0; x < image.getWidth(); ++x)
            {
                const bool lit = image.getPixelAt(x, y) == juce::Colours::white;
                // Inside the rectangle a pixel must be pure white, so a blurred edge fails too,
                // and the assertion ends the test at the first miss. Outside pixels are only
                // counted, which gives one message per case instead of thousands.
                if (c.mFilled.contains(x, y))
                    ASSERT_TRUE(lit) << c.mAttributes << " at " << x << "," << y;
                else if (image.getPixelAt(x, y) != juce::Colours::black)
                    ++outside;
            }
        EXPECT_EQ(outside, 0) << c.mAttributes << ": pixels touched outside the rectangle";
    }
}

TEST_F(DrawableLineTest, ArrowsColoursPathsAndResizes)
{
    // A diagonal "straight" line is a path like any other.
    auto face = Read(Line("x1=\"0\" x2=\"200\" y1=\"0\" y2=\"100\" line-thickness=\"4\" straight-line=\"1\""));
    juce::Image image = face->createComponentSnapshot(face->getLocalBounds(), true, 1.0f);
    // The line runs from (0, 0) to (200, 100), so at x = 100 it passes y = 50 and is far from y =
    // 10.
    EXPECT_TRUE(Lit(image, 100, 50));
    EXPECT_FALSE(Lit(image, 100, 10));

    // The arrowhead needs both its width and its length.
    const char* const horizontal = "x1=\"10\" x2=\"150\" y1=\"50\" y2=\"50\" line-thickness=\"2\" ";
    face = Read(Line(std::string(horizontal) + "arrow-width=\"30\" arrow-length=\"20\""));
    // This reference dies with the component when face is assigned again in the loop below, so use
    // it only before that.
    auto& arrow = dynamic_cast<DrawableLine&>(*face->mExtraDrawables.at(0));
    EXPECT_TRUE(arrow.mArrow);
    // The arrow sizes are stored as fractions of the owner: the width against its 200 px width,
    // giving 0.15, and the length against its 100 px height, giving 0.2, although the line is
    // horizontal.
    EXPECT_FLOAT_EQ(arrow.mArrowWidth, 30.0f / 200.0f);
    EXPECT_FLOAT_EQ(arrow.mArrowLength, 20.0f / 100.0f);
    image = face->createComponentSnapshot(face->getLocalBounds(), true, 1.0f);
    // The tip is at x = 150 and the head is 20 long, so its base is at x = 130 with a half width
    // of 15. At x = 134 the half width is still 12, which covers y = 58, 8 px off the axis. At x =
    // 100 there is only the 2 px shaft.
    EXPECT_TRUE(Lit(image, 134, 58)) << "the arrowhead is wider than the line";
    EXPECT_FALSE(Lit(image, 100, 58));
    for (const char* half : {"arrow-width=\"30\"", "arrow-length=\"20\""})
    {
        face = Read(Line(std::string(horizontal) + half));
        EXPECT_FALSE(dynamic_cast<DrawableLine&>(*face->mExtraDrawables.at(0)).mArrow) << half;
        image = face->createComponentSnapshot(face->getLocalBounds(), true, 1.0f);
        EXPECT_FALSE(Lit(image, 134, 58)) << half;
    }

    // Without a colour the line is transparent.
    face = Read("<line title=\"l\" x1=\"0\" x2=\"200\" y1=\"50\" y2=\"50\" line-thickness=\"5\"/>");
    image = face->createComponentSnapshot(face->getLocalBounds(), true, 1.0f);
    EXPECT_EQ(image.getPixelAt(100, 50), juce::Colours::black);

    // The points are fractions of the owner: twice the size, twice the coordinates.
    face = Read(Line("x1=\"0\" x2=\"200\" y1=\"20\" y2=\"20\" line-thickness=\"2\" straight-line=\"1\""));
    // Resizing happens after the XML was read. y = 20 of 100 was kept as 0.2, so at height 200 the
    // line moves to y = 40 and leaves row 20 black.
    face->setSize(400, 200);
    image = face->createComponentSnapshot(face->getLocalBounds(), true, 1.0f);
    EXPECT_TRUE(Lit(image, 300, 40));
    EXPECT_FALSE(Lit(image, 300, 20));
}

TEST_F(DrawableLineTest, RequiredPointsAndAnOwnerWithASize)
{
    const struct
    {
        std::string mXml;
        const char* mError;
    } cases[] = {
        {Line("x1=\"0\" y1=\"0\" y2=\"5\""), "Attribute (x2) required not defined"},
        {Line("x1=\"0\" x2=\"1\" y1=\"0\""), "Attribute (y2) required not defined"},
    };
    for (const auto& c : cases)
    {
        // A try block is used rather than EXPECT_THROW because the message must be checked as
        // well. ADD_FAILURE is reached only if the read succeeds, and it lets the next case run.
        try
        {
            Read(c.mXml);
            ADD_FAILURE() << c.mXml << " was accepted";
        }
        catch (const Norvane::CException& e)
        {
            EXPECT_NE(std::string(e.what()).find(c.mError), std::string::npos) << e.what();
        }
    }
    // The points may come from the element's style and may be expressions over the owner's size.
    uitest::XmlFragment style("<s x2=\"PW / 2\" y2=\"PH\"/>");
    mContext.mPredefinedStyles["half"] = style.Node();
    const auto face = Read("<line title=\"l\" predefined-style=\"half\" x1=\"0\" y1=\"0\"/>");
    const auto& line = dynamic_cast<DrawableLine&>(*face->mExtraDrawables.at(0));
    // On the 200 x 100 owner PW / 2 is 100, stored as 100 / 200 = 0.5, and PH is 100, stored as
    // 100 / 100 = 1.
    EXPECT_FLOAT_EQ(line.mX2, 0.5f);
    EXPECT_FLOAT_EQ(line.mY2, 1.0f);

    // A thickness is a number: one that is no finite number, or none at all, is refused by name.
    const auto lined = Read(Line("x1=\"0\" x2=\"9\" y1=\"0\" y2=\"9\" line-thickness=\"2.5\""));
    // Unlike the points and arrow sizes, the thickness is kept as given and not divided by the
    // owner's size.
    EXPECT_FLOAT_EQ(dynamic_cast<DrawableLine&>(*lined->mExtraDrawables.at(0)).mThickness, 2.5f);
    // "abc" is not a number and "nan" is not finite. "1e9" is finite, yet it is refused as well.
    for (const char* text : {"abc", "nan", "1e9"})
    {
        try
        {
            Read(Line("x1=\"0\" x2=\"9\" y1=\"0\" y2=\"9\" line-thickness=\"" + std::string(text) + "\""));
            ADD_FAILURE() << text << " was taken";
        }
        catch (const std::exception& error)
        {
            EXPECT_NE(std::string(error.what()).find("attribute line-thickness"), std::string::npos) << error.what();
        }
    }

    // A line whose owner has no size yet.
    DrawableLine loose("loose");
    // All four points are present, so the missing owner size is what makes the read throw.
    uitest::XmlFragment element(Line("x1=\"0\" x2=\"5\" y1=\"0\" y2=\"5\""));
    try
    {
        DrawableLine::GetDrawableLineAttribute(element.Node(), loose, mContext);
        ADD_FAILURE() << "a line without a size was read";
    }
    catch (const Norvane::CException& e)
    {
        EXPECT_NE(std::string(e.what()).find("Parent Component WIDTH of drawable loose is null"), std::string::npos)
            << e.what();
    }
    // Setting the points directly meets the same condition as reading them from XML: without an
    // owner size there is nothing to take fractions of.
    EXPECT_THROW(DrawableLine::SetRelPoints(loose, 0, 1, 0, 1), Norvane::CException);
}

TEST_F(DrawableLineTest, GoldenLinesAndArrows)
{
    const auto face = Read(Line("x1=\"10\" x2=\"190\" y1=\"15\" y2=\"15\" line-thickness=\"3\" straight-line=\"1\"") +
                           "<line title=\"d\" line-color=\"FFC8A45A\" x1=\"10\" x2=\"120\" y1=\"30\" y2=\"90\""
                           " line-thickness=\"2\"/>"
                           "<line title=\"a\" line-color=\"FF5FB760\" x1=\"130\" x2=\"190\" y1=\"90\" y2=\"40\""
                           " line-thickness=\"3\" arrow-width=\"16\" arrow-length=\"14\"/>");
    uitest::ExpectMatchesGolden(face->createComponentSnapshot(face->getLocalBounds(), true, 1.0f), "drawable_line");
}

TEST(OpenGLDrawingPoints, ArcPoints)
{
    // The point already in the vector shows that the arc is appended and nothing is cleared. It
    // keeps index 0, so the arc starts at index 1.
    std::vector<juce::Point<float>> points{{9.0f, 9.0f}};
    const float pi = juce::MathConstants<float>::pi;
    // Four segments over half a turn step by pi / 4. Index 1 is angle 0 at (15, 20), index 3 is pi
    // / 2 at (10, 25), below the centre because y grows downwards, and index 5 is pi at x = 5.
    AddArcPoints(points, {10.0f, 20.0f}, 5.0f, 4, 0.0f, pi);
    // A fatal assertion, because the checks below index up to points[5].
    ASSERT_EQ(points.size(), 6u) << "count + 1 points appended";
    EXPECT_NEAR(points[1].x, 15.0f, 1e-4f);
    EXPECT_NEAR(points[1].y, 20.0f, 1e-4f);
    EXPECT_NEAR(points[3].x, 10.0f, 1e-4f);
    EXPECT_NEAR(points[3].y, 25.0f, 1e-4f);
    EXPECT_NEAR(points[5].x, 5.0f, 1e-4f);
    // An empty range and a reversed one both append nothing, so the size stays at 6.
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
    // Four corners of 16 points each, plus one that closes the outline: 4 * 16 + 1 = 65. The count
    // does not depend on the radius.
    ASSERT_EQ(square.size(), 65u);
    const juce::Point<float> corners[] = {{10.0f, 20.0f}, {110.0f, 20.0f}, {110.0f, 70.0f}, {10.0f, 70.0f}};
    for (int corner = 0; corner < 4; ++corner)
        for (int i = 0; i < 16; ++i)
        {
            // With radius 0 each arc collapses onto its corner. For example, corner 2 with i = 3
            // is index 35 and lies at (110, 70).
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
    // Index 15 ends the first arc, and 31 and 47 end the second and third. Each lies where a
    // straight edge begins, one radius of 10 in from the corner.
    EXPECT_NEAR(round[15].x, 20.0f, 1e-4f);
    EXPECT_NEAR(round[15].y, 20.0f, 1e-4f);
    EXPECT_NEAR(round[31].x, 110.0f, 1e-4f);
    EXPECT_NEAR(round[31].y, 30.0f, 1e-4f);
    EXPECT_NEAR(round[47].x, 100.0f, 1e-4f);
    EXPECT_NEAR(round[47].y, 70.0f, 1e-4f);
    EXPECT_EQ(round.back(), juce::Point<float>(10.0f, 30.0f));
    // The slight expansion is needed for more than rounding: a JUCE rectangle does not contain
    // points on its right and bottom edges, and the outline touches x = 110 and y = 70.
    for (const auto& p : round)
        EXPECT_TRUE(area.expanded(1e-3f).contains(p)) << p.x << "," << p.y;
}
