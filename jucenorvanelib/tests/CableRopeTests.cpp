// The cable rope: steps per tick, pinned ends, a massless rope, the fade near the pointer, a
// guarded integrator for extreme constants, the redraw threshold and the stroked tube.
#include "UITestSupport.h"
#include "widgets/cables/Cable.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace Norvane::JuceNorvaneLib;

namespace {

class CableRopeTest : public ::testing::Test
{
protected:
    CableRopeTest() { uitest::EnsureJuceGui(); }

    // A cable from (10, 20) to (400, 60).
    Cable MakeCable() { return Cable("Cable", 10.0, 20.0, 400.0, 60.0, &mParameters); }

    // How many simulation steps a call ran, seen on a rope of mass 1 with gravity only (each
    // step adds gravity x dt x dt x k to the middle point's y... counted through the velocity).
    static int StepsRun(Cable& ioCable, int inNow)
    {
        RopePoint& middle = ioCable.GetPoints()[20];
        const double before = middle.vy;
        ioCable.Step(inNow);
        return static_cast<int>(std::lround((middle.vy - before) / 2.0));
    }

    CableParameters mParameters;
};

} // namespace

TEST_F(CableRopeTest, EachTickRunsWholeTenMillisecondStepsBetweenOneAndAHundred)
{
    // Springs off and damping off: each velocity pass adds gravity x dt = 1 to vy, two per step.
    mParameters.spring_strength = 0.0;
    mParameters.air_damping = 0.0;
    mParameters.mass = 1.0;
    mParameters.gravity = 100.0;
    Cable cable = MakeCable();
    struct Case
    {
        int mNow;
        int mSteps;
    };
    const Case cases[] = {
        {5000, 100}, // the first step of a new cable (last step time 0)
        {5025, 2},   // 25 ms ticks
        {5050, 2},   {5055, 1}, // less than 10 ms still runs one
        {4000, 1},   // a clock that went back
        {900000, 100},
    };
    for (const Case& c : cases)
        EXPECT_EQ(StepsRun(cable, c.mNow), c.mSteps) << "at " << c.mNow;
}

TEST_F(CableRopeTest, EndsStayPinnedAndAMasslessRopeStaysStraight)
{
    Cable hanging = MakeCable();
    for (int i = 1; i <= 10; ++i)
        hanging.Step(i * 1000); // 1000 steps
    const auto& points = hanging.GetPoints();
    ASSERT_EQ(points.size(), 40u);
    EXPECT_EQ(points.front().x, 10.0);
    EXPECT_EQ(points.front().y, 20.0);
    EXPECT_EQ(points.back().x, 400.0);
    EXPECT_EQ(points.back().y, 60.0);
    EXPECT_GT(points[20].y, 40.0 + 5.0) << "the rope sags";

    mParameters.mass = 0.0;
    Cable straight = MakeCable();
    for (int i = 1; i <= 10; ++i)
        straight.Step(i * 1000);
    for (int i = 0; i < 40; ++i)
    {
        EXPECT_DOUBLE_EQ(straight.GetPoints()[static_cast<size_t>(i)].x, 10.0 + 390.0 * i / 39.0);
        EXPECT_DOUBLE_EQ(straight.GetPoints()[static_cast<size_t>(i)].y, 20.0 + 40.0 * i / 39.0);
    }
}

TEST_F(CableRopeTest, ExtremeConstantsLeaveEveryPointFinite)
{
    struct Case
    {
        double mMass;
        double mSpring;
        double mDeltaTime;
        int mThickness;
    };
    const Case cases[] = {
        {1e-9, 15.0, 0.01, 2},
        {1e-24, 15.0, 0.01, 5},
        {0.01, 1e12, 0.01, 5},
        {0.01, 15.0, 1e9, 5},
        {0.01, 15.0, std::nan(""), 5},
        {std::nan(""), 15.0, 0.01, 5},
    };
    for (const Case& c : cases)
    {
        mParameters.mass = c.mMass;
        mParameters.spring_strength = c.mSpring;
        mParameters.delta_time = c.mDeltaTime;
        mParameters.pointer_x = 200.0; // the pointer pushes the middle of the rope
        mParameters.pointer_y = 45.0;
        Cable cable = MakeCable();
        cable.GetStyle().SetWidth(c.mThickness);
        for (int i = 1; i <= 20; ++i)
            cable.Step(i * 1000);
        for (const RopePoint& point : cable.GetPoints())
        {
            ASSERT_TRUE(std::isfinite(point.x) && std::isfinite(point.y)) << "mass " << c.mMass;
            ASSERT_TRUE(std::isfinite(point.vx) && std::isfinite(point.vy)) << "mass " << c.mMass;
        }
        cable.UpdateDisplayIfMoved();
        juce::Image image(juce::Image::ARGB, 64, 64, true);
        juce::Graphics g(image);
        cable.GetStyle().PaintBackground(g); // thickness 2 strokes once, from ramp entry 0
    }
}

TEST_F(CableRopeTest, WithoutTheFingerTheRopeFadesNearThePointerAndComesBack)
{
    mParameters.finger_active = false;
    mParameters.mass = 0.0; // the rope stays on its line
    Cable cable("Cable", 0.0, 100.0, 390.0, 100.0, &mParameters);
    CableStyle& style = cable.GetStyle();
    const auto alpha = [&] { return std::lround(style.getAlpha() * 10.0f); };

    cable.Step(1000); // far: rises to 0.8 and stays
    EXPECT_EQ(alpha(), 8);

    mParameters.pointer_x = 200.0; // over the middle
    mParameters.pointer_y = 110.0;
    struct Tick
    {
        int mNow;
        long mTenths;
    };
    const Tick fading[] = {{1100, 8}, {1300, 8}, {1325, 7}, {1350, 6}, {1375, 5}, {1400, 4},
                           {1425, 3}, {1450, 2}, {1475, 2}};
    for (const Tick& t : fading)
    {
        cable.Step(t.mNow);
        EXPECT_EQ(alpha(), t.mTenths) << "at " << t.mNow;
    }

    cable.mHeld = true; // a held cable keeps its opacity
    cable.Step(1500);
    mParameters.pointer_x = 1000.0;
    cable.Step(1525);
    EXPECT_EQ(alpha(), 2);
    cable.mHeld = false;

    mParameters.pointer_x = 5.0; // within 20 px of an end: not near
    mParameters.pointer_y = 100.0;
    for (int now = 1550; now <= 1800; now += 25)
        cable.Step(now);
    EXPECT_EQ(alpha(), 8);
}

TEST_F(CableRopeTest, APushAwayFromThePointerOnlyWithinItsRadius)
{
    mParameters.mass = 1.0;
    mParameters.gravity = 0.0;
    mParameters.spring_strength = 0.0;
    mParameters.air_damping = 0.0;
    Cable cable("Cable", 0.0, 100.0, 390.0, 100.0, &mParameters);
    // Spacing 10 px: radius sqrt(20) x 20 = 89 px.
    RopePoint& middle = cable.GetPoints()[20];
    mParameters.pointer_x = middle.x;
    mParameters.pointer_y = middle.y + 50.0;
    middle.UpdateVelocity(mParameters);
    EXPECT_LT(middle.vy, 0.0) << "pushed up, away from the pointer";
    EXPECT_NEAR(middle.vx, 0.0, 1e-12);

    middle.vy = 0.0;
    mParameters.pointer_y = middle.y + 100.0; // beyond the radius
    middle.UpdateVelocity(mParameters);
    EXPECT_EQ(middle.vy, 0.0);
    mParameters.pointer_y = middle.y; // exactly on the point
    middle.UpdateVelocity(mParameters);
    EXPECT_EQ(middle.vy, 0.0);
}

TEST_F(CableRopeTest, TheRedrawThresholdTheStrokesAndTheRamp)
{
    Cable cable = MakeCable();
    CableStyle& style = cable.GetStyle();
    cable.UpdateDisplayIfMoved();
    const juce::Rectangle<int> drawn = style.getBounds();
    EXPECT_EQ(drawn, juce::Rectangle<int>(0, 10, 410, 60));

    cable.GetPoints()[5].y += 3.0; // sqrt(3) truncates to 1: under the threshold
    cable.UpdateDisplayIfMoved();
    EXPECT_EQ(style.GetDrawnPoints()[5].y, static_cast<int>(cable.GetPoints()[5].y + 0.5) - 3);

    for (int i = 1; i < 39; ++i)
        cable.GetPoints()[static_cast<size_t>(i)].y += 30.0;
    cable.UpdateDisplayIfMoved();
    EXPECT_EQ(style.GetDrawnPoints()[5].y, static_cast<int>(cable.GetPoints()[5].y + 0.5));
    EXPECT_NE(style.getBounds(), drawn);

    struct Case
    {
        int mThickness;
        std::vector<int> mIndexes;
    };
    const Case cases[] = {{5, {0, 170, 255}}, {8, {0, 85, 170, 255}}, {2, {0}}, {1, {0}}};
    for (const Case& c : cases)
        for (size_t i = 0; i < c.mIndexes.size(); ++i)
            EXPECT_EQ(CableStyle::RampIndex(static_cast<int>(i), c.mThickness), c.mIndexes[i]) << c.mThickness;

    const juce::Colour red(0xFFC02020);
    style.SetColour(red);
    for (const juce::Colour& entry : style.GetRamp())
        ASSERT_EQ(entry.getAlpha(), 0xFF);
    const juce::Colour dark = red.withBrightness(red.getBrightness() * 0.5f);
    EXPECT_EQ(style.GetRamp()[0].getARGB(), dark.getARGB());
    EXPECT_GT(style.GetRamp()[255].getBrightness(), style.GetRamp()[0].getBrightness());

    // Thickness 0 paints nothing; 5 paints the tube.
    const auto painted = [&](int inThickness) {
        style.SetWidth(inThickness);
        juce::Image image(juce::Image::ARGB, style.getWidth(), style.getHeight(), true);
        {
            juce::Graphics g(image);
            style.PaintBackground(g);
        }
        int count = 0;
        for (int y = 0; y < image.getHeight(); ++y)
            for (int x = 0; x < image.getWidth(); ++x)
                count += image.getPixelAt(x, y).getAlpha() > 0 ? 1 : 0;
        return count;
    };
    EXPECT_EQ(painted(0), 0);
    EXPECT_GT(painted(5), 100);
}
