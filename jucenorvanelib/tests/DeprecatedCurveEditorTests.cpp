// The first-generation velocity curve: points placed by their corner in the area reduced by one
// point size, what the mouse does to them and writes, how it follows its parameters (point count
// changes, refused counts), the activity lines, resizing, and the sizes that must not divide by 0.
#include "CException.h"
#include "FirstGenerationTestSupport.h"
#include "UITestSupport.h"
#include "widgets/legacy/DeprecatedVelocityCurveEditor.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>

namespace {

using Norvane::JuceNorvaneLib::DeprecatedVelocityCurveEditor;
using firstgen::ParameterStore;

const juce::ModifierKeys kLeft(juce::ModifierKeys::leftButtonModifier);
const juce::ModifierKeys kRight(juce::ModifierKeys::rightButtonModifier);

// An editor of P pairs, 240 x 140 (the area for corners 200 x 100 with 40-pixel points), holding
// the two end points.
struct Velocity
{
    explicit Velocity(int inPairs = 8, bool inFirstFixed = false, bool inLastFixed = false, int inW = 240,
                      int inH = 140)
    {
        uitest::EnsureJuceGui();
        mStore.mSteps[128] = inPairs;
        // Two points: (0, 0) and (1, 1).
        mStore.mValues = {{128, 2.0f / static_cast<float>(inPairs)}, {131, 1.0f}, {132, 1.0f}};
        mEditor = std::make_unique<DeprecatedVelocityCurveEditor>("velocity", &mStore, firstgen::VelocityIds(inPairs),
                                                                  false, inFirstFixed, inLastFixed, 0);
        mEditor->setSize(inW, inH);
        mEditor->UpdateAfterChildrenLoading();
        mStore.mLog.clear();
    }
    juce::Point<int> Corner(int inIndex) const { return mEditor->GetPoint(inIndex)->getPosition(); }
    void Set(int32_t inId, float inValue)
    {
        mStore.mValues[inId] = inValue;
        mEditor->UpdateViewFromModel(inId);
    }

    ParameterStore mStore;
    std::unique_ptr<DeprecatedVelocityCurveEditor> mEditor;
};

TEST(DeprecatedCurve, TheParameterListNeedsActivityCountAndWholePairs)
{
    uitest::EnsureJuceGui();
    ParameterStore store;
    for (const int count : {0, 128, 130, 129 + 3})
        EXPECT_THROW(DeprecatedVelocityCurveEditor("v", &store, std::vector<int32_t>(static_cast<size_t>(count), 1),
                                                   false, false, false, 0),
                     Norvane::CException)
            << count;
    DeprecatedVelocityCurveEditor editor("v", &store, firstgen::VelocityIds(16), false, false, false, 0);
    EXPECT_EQ(editor.GetMaxPoints(), 16);
}

TEST(DeprecatedCurve, PointsAreCornersInTheReducedAreaAndStayBetweenNeighbours)
{
    struct Case
    {
        bool mFirstFixed, mLastFixed;
        int mIndex;
        juce::Point<int> mTo, mExpected;
    };
    // Points at corners (0, 100), (100, 50), (200, 0).
    const Case cases[] = {
        {false, false, 1, {150, 20}, {150, 20}},
        {false, false, 1, {230, 130}, {200, 100}}, // past its neighbour and the bottom: stops on both
        {false, false, 1, {-5, -5}, {0, 0}},
        {false, false, 0, {150, 30}, {100, 30}},
        {true, false, 0, {150, 30}, {0, 30}},
        {false, true, 2, {120, 70}, {200, 70}},
        {false, false, 2, {120, 70}, {120, 70}},
    };
    for (const Case& c : cases)
    {
        Velocity v(8, c.mFirstFixed, c.mLastFixed);
        v.mEditor->AddPoint(0.5f, 0.5f);
        ASSERT_EQ(v.mEditor->GetNumPoints(), 3);
        ASSERT_EQ(v.Corner(1), juce::Point<int>(100, 50));
        v.mEditor->OnPointDragged(c.mIndex, c.mTo.x, c.mTo.y);
        EXPECT_EQ(v.Corner(c.mIndex), c.mExpected) << c.mIndex << " to " << c.mTo.toString();
    }
    // The drag is written unquantised: a point at the bottom edge is y = 0, at the top y = 1.
    Velocity v;
    v.mEditor->AddPoint(0.5f, 0.5f);
    v.mEditor->OnPointDragged(1, 37, 100);
    EXPECT_FLOAT_EQ(v.mStore.mValues[131], 37.0f / 200.0f);
    EXPECT_FLOAT_EQ(v.mStore.mValues[132], 0.0f);
    EXPECT_FLOAT_EQ(v.mStore.mValues[134], 1.0f);
    EXPECT_FLOAT_EQ(v.mStore.mValues[128], 3.0f / 8.0f);
    EXPECT_TRUE(v.mStore.OpenGestures().empty());
}

TEST(DeprecatedCurve, ClicksAddPointsUpToTheMaximumAndRightClicksRemoveInnerOnes)
{
    Velocity v(3);
    EXPECT_TRUE(v.mEditor->IsModified());
    v.mEditor->SetModified(false);
    // A click adds a point centred on it, not dragged by the same press, and writes the curve.
    v.mEditor->mouseDown(uitest::EventAt(*v.mEditor, 120.0f, 70.0f, kLeft));
    ASSERT_EQ(v.mEditor->GetNumPoints(), 3);
    EXPECT_EQ(v.Corner(1), juce::Point<int>(100, 50));
    EXPECT_TRUE(v.mEditor->IsModified());
    EXPECT_FLOAT_EQ(v.mStore.mValues[128], 1.0f);
    // At the maximum nothing is added, yet the three points are written again.
    v.mStore.mLog.clear();
    v.mEditor->mouseDown(uitest::EventAt(*v.mEditor, 60.0f, 60.0f, kLeft));
    EXPECT_EQ(v.mEditor->GetNumPoints(), 3);
    EXPECT_EQ(v.mStore.mLog.size(), 3u * 7u);
    // Right presses: the end points stay, the inner one goes.
    for (int index : {0, 2})
        v.mEditor->GetPoint(index)->mouseDown(uitest::EventAt(*v.mEditor->GetPoint(index), 1.0f, 1.0f, kRight));
    EXPECT_EQ(v.mEditor->GetNumPoints(), 3);
    v.mEditor->GetPoint(1)->mouseDown(uitest::EventAt(*v.mEditor->GetPoint(1), 1.0f, 1.0f, kRight));
    EXPECT_EQ(v.mEditor->GetNumPoints(), 2);
    EXPECT_FLOAT_EQ(v.mStore.mValues[128], 2.0f / 3.0f);
    // A point dragged through its own mouse moves by the drag distance.
    v.mEditor->AddPoint(0.5f, 0.5f);
    auto* point = v.mEditor->GetPoint(1);
    point->mouseDown(uitest::EventAt(*point, 5.0f, 5.0f, kLeft));
    point->mouseDrag(firstgen::DragEvent(*point, {5.0f, 5.0f}, {25.0f, -15.0f}, kLeft));
    EXPECT_EQ(v.Corner(1), juce::Point<int>(120, 30));
}

TEST(DeprecatedCurve, FollowsItsParametersAndRefusesCountsItCannotHold)
{
    Velocity v(4);
    v.mStore.mValues[131] = 0.25f;
    v.mStore.mValues[132] = 0.75f;
    v.Set(128, 3.0f / 4.0f);
    // A count change rebuilds the points, the new ones at the bottom-right until their pairs arrive.
    ASSERT_EQ(v.mEditor->GetNumPoints(), 3);
    EXPECT_EQ(v.Corner(2), juce::Point<int>(200, 100));
    v.Set(131, 0.25f);
    EXPECT_EQ(v.Corner(1), juce::Point<int>(50, 25));
    v.Set(135, 0.5f); // the x of a point beyond the count
    EXPECT_EQ(v.mEditor->GetNumPoints(), 3);
    // Counts below 2 or above the four pairs change nothing.
    v.mStore.mSteps[128] = 8;
    for (float count : {1.0f / 8.0f, 0.0f, 5.0f / 8.0f, 1.0f})
    {
        v.Set(128, count);
        EXPECT_EQ(v.mEditor->GetNumPoints(), 3) << count;
    }
    EXPECT_TRUE(v.mStore.mLog.empty()); // following parameters writes nothing back
}

TEST(DeprecatedCurve, ActivityLinesFadeInTwentyTicksAndIgnoreValuesOutsideTheRange)
{
    Velocity v;
    for (float outside : {0.0f, -0.5f, 1.5f})
        v.Set(5, outside);
    EXPECT_EQ(v.mEditor->GetActivityStrength(5), 0);
    EXPECT_FALSE(v.mEditor->IsActivityRunning());
    v.Set(5, 0.5f);
    EXPECT_EQ(v.mEditor->GetActivityStrength(5), 20);
    EXPECT_TRUE(v.mEditor->IsActivityRunning());
    // The line at the centre of where a point with x = 0.5 sits: (200 * 0.5 + 20, under the curve).
    juce::Image image(juce::Image::ARGB, 240, 140, true);
    {
        juce::Graphics g(image);
        v.mEditor->PaintBackground(g);
    }
    EXPECT_GT(image.getPixelAt(120, 135).getAlpha(), 200);
    EXPECT_EQ(image.getPixelAt(121, 135).getAlpha(), 0);
    for (int tick = 0; tick < 19; ++tick)
        v.mEditor->timerCallback();
    EXPECT_EQ(v.mEditor->GetActivityStrength(5), 1);
    v.mEditor->timerCallback();
    EXPECT_EQ(v.mEditor->GetActivityStrength(5), 0);
    EXPECT_FALSE(v.mEditor->IsActivityRunning());
}

TEST(DeprecatedCurve, ResizingScalesPointsAndCorners)
{
    struct Case
    {
        int mHeight, mSize;
    };
    for (const Case& c : {Case{210, 60}, Case{175, 50}, Case{140, 40}})
    {
        Velocity v;
        v.mEditor->AddPoint(0.5f, 0.5f);
        v.mEditor->setSize(240, c.mHeight);
        EXPECT_EQ(v.mEditor->GetPoint(1)->getWidth(), c.mSize) << c.mHeight;
        EXPECT_EQ(v.Corner(1).y, 50 * c.mHeight / 140) << c.mHeight;
        // Relayouts at the same size leave the points in place.
        for (int again = 0; again < 3; ++again)
            v.mEditor->UpdateRelativeChildBounds();
        EXPECT_EQ(v.Corner(1).y, 50 * c.mHeight / 140) << c.mHeight;
    }
}

TEST(DeprecatedCurve, AnAreaNoLargerThanAPointNeverDividesByZero)
{
    // 40 x 40 leaves no room for a corner to move; 0 x 0 has no reference height.
    for (const juce::Point<int> size : {juce::Point<int>(40, 40), juce::Point<int>(0, 0), juce::Point<int>(30, 200)})
    {
        Velocity v(8, false, false, size.x, size.y);
        v.mEditor->mouseDown(uitest::EventAt(*v.mEditor, 10.0f, 10.0f, kLeft));
        v.mEditor->OnPointDragged(0, 5, 5);
        ASSERT_FALSE(v.mStore.mValues.empty());
        for (const auto& [id, value] : v.mStore.mValues)
            EXPECT_TRUE(value >= 0.0f && value <= 1.0f) << size.toString() << " id " << id << " = " << value;
        juce::Image image(juce::Image::ARGB, 64, 64, true);
        juce::Graphics g(image);
        v.mEditor->PaintBackground(g);
    }
}

} // namespace
