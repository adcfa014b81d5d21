// The point handles of the curve and envelope editors: what a press, a drag and a release report to
// the owner (clamped to its bounds), the hover animation, the style read from a GUI XML node, the
// drawing of circles, squares and their images, the drag record of the scrolling owners and the
// randomness marker.
#include "UITestSupport.h"
#include "widgets/curves/DraggablePoint.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

namespace DUI = Norvane::JuceNorvaneLib::DeclarativeUI;
using Norvane::JuceNorvaneLib::DraggablePoint;
using Norvane::JuceNorvaneLib::IMouseBoundsScrollComp;
using Norvane::JuceNorvaneLib::PointStyle;
using Norvane::JuceNorvaneLib::RandomnessMarker;

// An owner that records what its points report, as "pressed x y", "dragged x y", "released x y".
struct RecordingOwner : DUI::SmartComponent, DraggablePoint::Owner
{
    RecordingOwner() : DUI::SmartComponent("owner") { setSize(200, 100); }
    void OnPointDragged(DraggablePoint*, int, juce::Point<int> inAt, const juce::MouseEvent&) override
    {
        Record("dragged", inAt);
    }
    void OnPointPressed(DraggablePoint*, int, juce::Point<int> inAt, const juce::MouseEvent&) override
    {
        Record("pressed", inAt);
    }
    void OnPointReleased(DraggablePoint*, int, juce::Point<int> inAt, const juce::MouseEvent&) override
    {
        Record("released", inAt);
    }
    void Record(const char* inWhat, juce::Point<int> inAt)
    {
        mCalls.push_back(std::string(inWhat) + " " + std::to_string(inAt.x) + " " + std::to_string(inAt.y));
    }
    std::vector<std::string> mCalls;
};

// A drag event on the point: pressed at its centre, now moved by (dx, dy).
juce::MouseEvent DragEvent(DraggablePoint& inPoint, float inDx, float inDy)
{
    const juce::Point<float> down(13.0f, 13.0f);
    return juce::MouseEvent(juce::Desktop::getInstance().getMainMouseSource(), down + juce::Point<float>(inDx, inDy),
                            {}, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, &inPoint, &inPoint, juce::Time(), down, juce::Time(), 1,
                            true);
}

TEST(DraggablePoint, ReportsPressDragAndReleaseInOwnerCoordinatesClampedToItsBounds)
{
    uitest::EnsureJuceGui();
    struct Case
    {
        float mDx, mDy;
        const char* mDragged;
    };
    const Case cases[] = {
        {10.0f, 5.0f, "dragged 60 45"},   {500.0f, 0.0f, "dragged 200 40"}, {-100.0f, -100.0f, "dragged 0 0"},
        {0.0f, 300.0f, "dragged 50 100"}, {2.6f, -0.4f, "dragged 53 40"},
    };
    for (const Case& c : cases)
    {
        RecordingOwner owner;
        DraggablePoint point("pt", &owner, 0, {50, 40});
        owner.addAndMakeVisible(point);
        EXPECT_EQ(point.getBounds(), juce::Rectangle<int>(37, 27, 26, 26));
        EXPECT_FLOAT_EQ(point.GetRelativePosition().x, 0.25f);
        EXPECT_FLOAT_EQ(point.GetRelativePosition().y, 0.4f);
        point.mouseDown(uitest::EventAt(point, 13.0f, 13.0f));
        point.mouseDrag(DragEvent(point, c.mDx, c.mDy));
        // The point never moves itself: the release reports where the owner left it.
        point.mouseUp(DragEvent(point, c.mDx, c.mDy));
        EXPECT_EQ(owner.mCalls, (std::vector<std::string>{"pressed 50 40", c.mDragged, "released 50 40"}))
            << c.mDx << "," << c.mDy;
    }
}

TEST(DraggablePoint, HoverGrowsToItsMaximumThenShrinksBackAndAResizeResetsTheDiameter)
{
    uitest::EnsureJuceGui();
    RecordingOwner owner;
    DraggablePoint point("pt", &owner, 0, {50, 50});
    EXPECT_FLOAT_EQ(point.GetDiameter(), 10.4f);
    point.mouseEnter(uitest::EventAt(point, 13.0f, 13.0f));
    point.mouseExit(uitest::EventAt(point, 40.0f, 40.0f));
    std::vector<float> diameters;
    for (int tick = 0; tick < 20; ++tick)
    {
        point.timerCallback();
        diameters.push_back(point.GetDiameter());
    }
    EXPECT_FLOAT_EQ(diameters[5], 15.6f);
    EXPECT_FLOAT_EQ(diameters.back(), 10.4f);
    EXPECT_FALSE(point.IsGrowing());
    EXPECT_FALSE(point.IsShrinking());

    point.mouseEnter(uitest::EventAt(point, 13.0f, 13.0f));
    point.timerCallback();
    EXPECT_GT(point.GetDiameter(), 10.4f);
    point.setSize(52, 52);
    EXPECT_FLOAT_EQ(point.GetDiameter(), 20.8f);
}

TEST(DraggablePoint, StyleAttributesComeFromTheNodeThenItsStyle)
{
    uitest::EnsureJuceGui();
    DUI::UIBuilderContext context;
    uitest::XmlFragment style("<style pt-shape=\"square\" pt-fill=\"1\"/>");
    context.mPredefinedStyles["pts"] = style.Node();
    struct Case
    {
        const char* mXml;
        int mShape;
        bool mFill, mShadow;
    };
    const Case cases[] = {
        {"<e/>", 0, false, false},
        {"<e pt-shape=\"square\" display-pt-shadow=\"1\"/>", 1, false, true},
        {"<e pt-shape=\"Square\"/>", 7, false, false}, // letter case differs: shape unchanged
        {"<e predefined-style=\"pts\"/>", 1, true, false},
        {"<e predefined-style=\"pts\" pt-shape=\"circle\" pt-fill=\"0\"/>", 0, false, false},
    };
    for (const Case& c : cases)
    {
        uitest::XmlFragment node(c.mXml);
        PointStyle read;
        read.mShape = 7;
        DraggablePoint::GetPointStyleAttribute(read, node.Node(), context);
        EXPECT_EQ(read.mShape, c.mShape) << c.mXml;
        EXPECT_EQ(read.mFill, c.mFill) << c.mXml;
        EXPECT_EQ(read.mDisplayShadow, c.mShadow) << c.mXml;
    }
    uitest::XmlFragment coloured("<e pt-color=\"FF0000\"/>");
    PointStyle read;
    DraggablePoint::GetPointStyleAttribute(read, coloured.Node(), context);
    EXPECT_EQ(read.mColour.getRed(), 255);
    EXPECT_EQ(read.mColour.getGreen(), 0);
}

TEST(DraggablePoint, DrawsItsBodyRingAndImageAsItsShapeAsks)
{
    uitest::EnsureJuceGui();
    uitest::FixtureFolder();
    RecordingOwner owner;
    owner.mPointStyle.mColour = juce::Colours::red;
    owner.mPointStyle.mDisplayShadow = false;
    {
        // Unfilled circle: the body takes the colour at alpha 0x4C; outside it nothing is drawn.
        DraggablePoint point("pt", &owner, 0, {13, 13});
        EXPECT_TRUE(uitest::Near(uitest::Probe(point, 13, 13), juce::Colours::red.withAlpha(uint8_t{0x4C}), 3));
        EXPECT_EQ(uitest::Probe(point, 1, 13).getAlpha(), 0);
        point.SetCircled(true);
        // The ring of 23.4 pixels crosses the middle row near x = 1.3.
        EXPECT_GT(uitest::Probe(point, 1, 13).getAlpha(), 0);
    }
    owner.mPointStyle.mImagePath = "bg.png";
    for (int shape : {0, 1})
    {
        owner.mPointStyle.mShape = shape;
        DraggablePoint point("pt", &owner, 0, {13, 13});
        const juce::Colour centre = uitest::Probe(point, 13, 13);
        // A square draws its image without being asked; a circle only with "display image".
        EXPECT_EQ(uitest::Near(centre, juce::Colours::blue, 3), shape == 1) << shape;
        point.SetDisplayImage(true);
        EXPECT_TRUE(uitest::Near(uitest::Probe(point, 13, 13), juce::Colours::blue, 3)) << shape;
    }
}

TEST(DraggablePoint, DragInfoKeepsOnlyTheLastEvent)
{
    uitest::EnsureJuceGui();
    RecordingOwner owner;
    DraggablePoint point("pt", &owner, 0, {50, 50});
    IMouseBoundsScrollComp::PointDragInfo info;
    EXPECT_EQ(info.mIndex, -1);
    info.Set(10, 1, uitest::EventAt(point, 1.0f, 2.0f));
    info.Set(20, 2, uitest::EventAt(point, 5.0f, 6.0f));
    ASSERT_NE(info.mEvent, nullptr);
    EXPECT_EQ(info.mPosition, 20);
    EXPECT_EQ(info.mIndex, 2);
    EXPECT_EQ(info.mEvent->position, juce::Point<float>(5.0f, 6.0f));
}

TEST(RandomnessMarker, DrawsOnlyTheWedgesWhoseRangeExceedsThePoint)
{
    uitest::EnsureJuceGui();
    RandomnessMarker marker("marker", 0, {50, 50});
    marker.setSize(100, 100);
    marker.mPointSize = 20;
    marker.mColour = juce::Colours::white;
    const auto alphaAt = [&](int x, int y) { return uitest::Probe(marker, x, y).getAlpha(); };
    EXPECT_EQ(alphaAt(50, 40), 0); // no amounts
    marker.mVerticalAmount = 0.15f;  // 15 pixels: not above the point size
    marker.mHorizontalAmount = 0.8f; // 80 pixels
    EXPECT_EQ(alphaAt(50, 20), 0);
    EXPECT_EQ(alphaAt(50, 85), 0);
    EXPECT_GT(alphaAt(20, 50), 0);
    EXPECT_GT(alphaAt(80, 50), 0);
    marker.mVerticalAmount = 0.8f;
    EXPECT_GT(alphaAt(50, 20), 0);
    EXPECT_GT(alphaAt(50, 80), 0);
}

} // namespace
