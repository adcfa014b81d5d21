/*
 * Simulates a hanging rope as point masses joined by springs and draws it as a shaded tube. Cable
 * owns the points; Step turns elapsed clock time into a number of fixed steps, moves the points
 * and fades the tube near the pointer. UpdateDisplayIfMoved then compares the points with what was
 * last drawn and calls CableStyle::UpdatePath once they differ enough, which rebuilds the path
 * that PaintBackground strokes. Cable keeps a plain pointer to its CableStyle after TakeStyle
 * gives the ownership away, so the component must outlive further calls on the Cable.
 */
#include "widgets/cables/Cable.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <limits>

namespace Norvane::JuceNorvaneLib {

namespace {

// Whatever the constants, a step never throws a point further than this, and no point or
// velocity leaves these bounds: a stiff or nearly massless rope jitters but stays finite.
constexpr double kMaxTimeStep = 0.1;
constexpr double kMaxSpeed = 1.0e5;
constexpr double kMaxCoordinate = 1.0e6;

// A non-finite step becomes 0, which freezes the rope instead of spreading NaN into every point; a
// negative one also becomes 0.
double TimeStep(const CableParameters& inParameters)
{
    const double dt = inParameters.delta_time;
    return std::isfinite(dt) ? std::clamp(dt, 0.0, kMaxTimeStep) : 0.0;
}

// Infinity takes the fallback as NaN does, not the limit, because the finite test comes before the
// clamp.
double Bounded(double inValue, double inLimit, double inFallback)
{
    return std::isfinite(inValue) ? std::clamp(inValue, -inLimit, inLimit) : inFallback;
}

// A zero, negative, tiny or non-finite mass gives 0, so forces no longer change the velocity and
// there is no division by zero.
double InverseMass(double inMass)
{
    return std::isfinite(inMass) && inMass > 1e-25 ? 1.0 / inMass : 0.0;
}

} // namespace

// Sums the two spring pulls, damping, gravity and the finger's push, then adds force times inverse
// mass times the time step to the velocity. Only the velocity is written, so the order in which
// Step visits the points does not matter.
void RopePoint::UpdateVelocity(const CableParameters& inParameters)
{
    if (pinned || !previous || !next)
        return;
    const double s = inParameters.spring_strength;
    const double c = inParameters.air_damping;
    double fx = s * (previous->x - x) + s * (next->x - x);
    double fy = s * (previous->y - y) + s * (next->y - y);
    fx -= c * vx;
    fy = inParameters.gravity * mass + fy - c * vy;
    if (inParameters.finger_active)
    {
        // The reach grows with the gap between the two neighbours: 4 px apart horizontally with
        // finger_size 20 gives sqrt(4) * 20 = 40 px.
        const double radius =
            std::sqrt(std::abs(previous->y - next->y) + std::abs(previous->x - next->x)) * inParameters.finger_size;
        const double px = x - inParameters.pointer_x;
        const double py = y - inParameters.pointer_y;
        const double d2 = px * px + py * py;
        // The lower bound keeps the division by d below away from zero when the pointer sits right
        // on the point.
        if (d2 < radius * radius && d2 > 1e-25)
        {
            const double d = std::sqrt(d2);
            // The force falls linearly from finger_strength at the pointer to 0 at the radius;
            // dividing by d makes px and py a unit direction. With strength 50 and radius 40, a
            // point 20 px away is pushed with 25.
            const double push = inParameters.finger_strength * (1.0 - d / radius) / d;
            fx += px * push;
            fy += py * push;
        }
    }
    const double dt = TimeStep(inParameters);
    // Adding and removing 1e-50 rounds vanishing velocities to zero, so a rope at rest does not
    // compute with slow denormal numbers. Ordinary values are unaffected.
    vx = Bounded(fx * inverse_mass * dt + 1e-50 + vx - 1e-50, kMaxSpeed, 0.0);
    vy = Bounded(fy * inverse_mass * dt + 1e-50 + vy - 1e-50, kMaxSpeed, 0.0);
}

// ---- CableStyle ----

CableStyle::CableStyle(const std::string& inName) : SmartComponent(inName)
{
    setInterceptsMouseClicks(false, false);
}

void CableStyle::SetColour(juce::Colour inColour)
{
    const juce::Colour bright = inColour.withBrightness(std::min(inColour.getBrightness() * 2.0f, 1.0f));
    const juce::Colour highlight = bright.withSaturation(std::min(bright.getSaturation() * 0.5f, 1.0f));
    const juce::Colour dark = inColour.withBrightness(inColour.getBrightness() * 0.5f);
    // Blends one channel from dark at index 0 to highlight at 255. For highlight 200, dark 100 and
    // index 51 the offset is 100 * 204 / 255 = 80, giving 120.
    const auto channel = [](juce::uint8 inHigh, juce::uint8 inDark, int inIndex) {
        const float difference = static_cast<float>(static_cast<int>(inHigh) - static_cast<int>(inDark));
        const int offset = static_cast<int>(difference * static_cast<float>(255 - inIndex) / 255.0f);
        return static_cast<juce::uint8>(std::clamp(static_cast<int>(inHigh) - offset, 0, 255));
    };
    for (int i = 0; i < 256; ++i)
        mRamp[static_cast<size_t>(i)] = juce::Colour(channel(highlight.getRed(), dark.getRed(), i),
                                                     channel(highlight.getGreen(), dark.getGreen(), i),
                                                     channel(highlight.getBlue(), dark.getBlue(), i),
                                                     highlight.getAlpha());
}

void CableStyle::SetWidth(int inValue)
{
    mThickness = inValue;
}

int CableStyle::RampIndex(int inStroke, int inThickness)
{
    // Thin cables (2 px or less) draw a single stroke, from the dark end of the ramp.
    const int spread = inThickness - 2;
    if (spread <= 0)
        return 0;
    // Thickness 5 has a spread of 3, so strokes 0, 1 and 2 take entries 0, 170 and 255 (341
    // capped).
    return std::min(inStroke * 512 / spread, 255);
}

void CableStyle::UpdatePath(const std::vector<RopePoint>& inPoints)
{
    const int t = mThickness;
    const juce::Rectangle<int> old = getBounds();
    // The union of the old and new segment boxes, in panel coordinates.
    juce::Rectangle<int> dirty;
    const auto addSegment = [&](juce::Point<int> inA, juce::Point<int> inB) {
        const auto box = juce::Rectangle<int>(inA, inB).expanded(t);
        if (box.getWidth() <= 0 || box.getHeight() <= 0)
            return;
        dirty = dirty.isEmpty() ? box : dirty.getUnion(box);
    };
    // The old segments must be collected before the loop below overwrites mDrawnPoints, or the
    // place the cable has left would not be repainted.
    for (size_t i = 1; i < mDrawnPoints.size(); ++i)
        addSegment(mDrawnPoints[i - 1], mDrawnPoints[i]);

    const size_t count = std::min(inPoints.size(), mDrawnPoints.size());
    int minX = std::numeric_limits<int>::max();
    int minY = std::numeric_limits<int>::max();
    int maxX = 0;
    int maxY = 0;
    for (size_t i = 0; i < count; ++i)
    {
        // Adding 0.5 before the truncation rounds non-negative coordinates to the nearest pixel;
        // UpdateDisplayIfMoved must round the same way to compare like with like.
        const juce::Point<int> p(static_cast<int>(inPoints[i].x + 0.5), static_cast<int>(inPoints[i].y + 0.5));
        mDrawnPoints[i] = p;
        minX = std::min(minX, p.x);
        minY = std::min(minY, p.y);
        maxX = std::max(maxX, p.x);
        maxY = std::max(maxY, p.y);
    }
    if (count == 0)
        return;
    if (std::abs(minX - old.getX()) > 5 || std::abs(minY - old.getY()) > 5 || std::abs(maxX - old.getRight()) > 5 ||
        std::abs(maxY - old.getBottom()) > 5)
        setBounds(minX - 10, minY - 10, maxX - minX + 20, maxY - minY + 20);

    // Read after setBounds, since the path and the repaint area are relative to the component's
    // final position.
    const juce::Point<int> origin = getPosition();
    mPath.clear();
    mPath.setUsingNonZeroWinding(true);
    mPath.startNewSubPath((mDrawnPoints[0] - origin).toFloat());
    for (size_t i = 1; i < count; ++i)
    {
        mPath.lineTo((mDrawnPoints[i] - origin).toFloat());
        addSegment(mDrawnPoints[i - 1], mDrawnPoints[i]);
    }
    if (isVisible() && !dirty.isEmpty())
        repaint(dirty - origin);
}

void CableStyle::PaintBackground(juce::Graphics& g)
{
    const int t = mThickness;
    // Strokes go from wide and dark to narrow and bright, each painted over the one before.
    // Thickness 5 gives three, about 3.3, 2.3 and 1.3 px wide.
    for (int i = 0; static_cast<double>(i) < t * 0.5; ++i)
    {
        juce::Colour colour = mRamp[static_cast<size_t>(RampIndex(i, t))];
        if (i == 0)
            colour = colour.withAlpha(static_cast<juce::uint8>(0x7F));
        g.setColour(colour);
        const float width = static_cast<float>(t) * 2.0f / 3.0f - static_cast<float>(i);
        g.strokePath(mPath, juce::PathStrokeType(width, juce::PathStrokeType::beveled, juce::PathStrokeType::rounded));
    }
}

// ---- Cable ----

Cable::Cable(const std::string& inName, double inX0, double inY0, double inX1, double inY1,
             CableParameters* inParameters)
    : mOwnedStyle(std::make_unique<CableStyle>(inName))
    , mStyle(mOwnedStyle.get())
    , mParameters(inParameters)
{
    mPoints.reserve(kPointCount);
    SetEnds(inX0, inY0, inX1, inY1);
}

// Lays the rope out again as a straight, motionless line: ends 390 px apart put the 40 points 10
// px apart. The mass is copied into the points here, so a later change of the shared mass needs
// another call, while the other constants are read at each step.
void Cable::SetEnds(double inX0, double inY0, double inX1, double inY1)
{
    mPoints.clear();
    const double mass = mParameters ? mParameters->mass : 0.0;
    for (int i = 0; i < kPointCount; ++i)
    {
        RopePoint point;
        point.x = inX0 + (inX1 - inX0) * i / (kPointCount - 1);
        point.y = inY0 + (inY1 - inY0) * i / (kPointCount - 1);
        point.mass = mass;
        point.inverse_mass = InverseMass(mass);
        point.pinned = i == 0 || i == kPointCount - 1;
        mPoints.push_back(point);
    }
    // The links point into mPoints itself, so they are set only after the last push_back; growing
    // or copying the vector would leave them aimed at the old storage.
    for (size_t i = 0; i < mPoints.size(); ++i)
    {
        mPoints[i].previous = i > 0 ? &mPoints[i - 1] : nullptr;
        mPoints[i].next = i + 1 < mPoints.size() ? &mPoints[i + 1] : nullptr;
    }
}

// Fades the cable down to 0.2 once the pointer has stayed near for more than 300 ms, and back up
// to 0.8 when it is not near, by 0.1 per call. Near means closer than finger_strength to some
// point but over 20 px (400 squared) from both ends. Needs mParameters to be set.
void Cable::UpdateFade(int inNow)
{
    const CableParameters& parameters = *mParameters;
    float nearest = 2147483648.0f;
    for (const RopePoint& point : mPoints)
    {
        const double dx = point.x - parameters.pointer_x;
        const double dy = point.y - parameters.pointer_y;
        nearest = std::min(nearest, static_cast<float>(std::sqrt(dx * dx + dy * dy)));
    }
    const auto squaredTo = [&](const RopePoint& inPoint) {
        const double dx = inPoint.x - parameters.pointer_x;
        const double dy = inPoint.y - parameters.pointer_y;
        return dx * dx + dy * dy;
    };
    const bool near = !mPoints.empty() && nearest < parameters.finger_strength && squaredTo(mPoints.front()) > 400.0 &&
                      squaredTo(mPoints.back()) > 400.0;
    const double alpha = mStyle->getAlpha();
    if (near)
    {
        if (static_cast<int64_t>(inNow) - mLastFarTime > 300)
            mStyle->SetAlpha(static_cast<float>(std::max(alpha - 0.1, 0.2)), false);
        return;
    }
    mLastFarTime = inNow;
    mStyle->SetAlpha(static_cast<float>(std::min(alpha + 0.1, 0.8)), false);
}

void Cable::Step(int inNow)
{
    const double elapsed = static_cast<double>(static_cast<int64_t>(inNow) - mLastStepTime);
    // 35 ms gives 3 steps and the remainder is dropped; a very short or backward interval still
    // gives 1, and a long pause is cut to kMaxStepsPerTick.
    const int steps = static_cast<int>(std::clamp(elapsed * 0.1, 1.0, static_cast<double>(kMaxStepsPerTick)));
    mLastStepTime = inNow;
    if (!mParameters)
        return;
    if (!mParameters->finger_active && !mHeld)
        UpdateFade(inNow);
    const double dt = TimeStep(*mParameters);
    for (int step = 0; step < steps; ++step)
    {
        // Velocities advance twice before each move. With the default constants and no spring
        // pull, a resting point reaches 5, then 9.8 after damping, and moves 0.098 px.
        for (RopePoint& point : mPoints)
            point.UpdateVelocity(*mParameters);
        for (RopePoint& point : mPoints)
            point.UpdateVelocity(*mParameters);
        for (RopePoint& point : mPoints)
        {
            if (point.pinned)
                continue;
            // A non-finite result leaves the point where it was.
            point.x = Bounded(dt * point.vx + 1e-50 + point.x - 1e-50, kMaxCoordinate, point.x);
            point.y = Bounded(dt * point.vy + 1e-50 + point.y - 1e-50, kMaxCoordinate, point.y);
        }
    }
}

void Cable::UpdateDisplayIfMoved()
{
    const auto& drawn = mStyle->GetDrawnPoints();
    int sum = 0;
    for (size_t i = 0; i < mPoints.size() && i < drawn.size(); ++i)
    {
        const int dx = static_cast<int>(mPoints[i].x + 0.5) - drawn[i].x;
        const int dy = static_cast<int>(mPoints[i].y + 0.5) - drawn[i].y;
        // Each point adds the truncated root of its shift, so 1 to 3 px count as 1. Eleven points
        // off by 1 px trigger a redraw, ten do not; the comparison is with the last drawn state,
        // so slow drift adds up until it shows.
        sum += static_cast<int>(std::sqrt(static_cast<double>(std::abs(dx) + std::abs(dy))));
        if (sum > 10)
        {
            mStyle->UpdatePath(mPoints);
            return;
        }
    }
}

} // namespace Norvane::JuceNorvaneLib
