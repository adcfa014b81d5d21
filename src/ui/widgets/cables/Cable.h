#pragma once

#include "DeclarativeUI/SmartComponent.h"

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace Norvane::JuceNorvaneLib {

// The physics constants that every cable of one panel shares (the panel owns the record and its
// attributes of the same names set the fields).
struct CableParameters
{
    double gravity = 500.0;
    double spring_damping = 2.0; // kept, unused by the simulation
    double air_damping = 0.04;
    double spring_strength = 15.0;
    double delta_time = 0.01;
    double mass = 0.01;
    bool finger_active = true;
    double pointer_x = -40.0;
    double pointer_y = -40.0;
    double finger_strength = 50.0;
    double finger_size = 20.0;
    double cable_tension = 1.3; // kept, unused by the simulation
};

// One simulated point of a rope.
struct RopePoint
{
    double x = 0.0;
    double y = 0.0;
    double vx = 0.0;
    double vy = 0.0;
    double mass = 0.0;
    double inverse_mass = 0.0;
    bool pinned = false;
    RopePoint* previous = nullptr;
    RopePoint* next = nullptr;

    void UpdateVelocity(const CableParameters& inParameters);
};

// The drawn tube of one cable: a polyline through the rope's rounded points, stroked from a dark,
// half-transparent outside to a bright core in the colour of the cable's output. Clicks go through
// it to what lies beneath.
class CableStyle : public DeclarativeUI::SmartComponent
{
public:
    static constexpr int kPointCount = 40;

    explicit CableStyle(const std::string& inName);

    void SetColour(juce::Colour inColour);
    // The stroke thickness; the bounds stay as they are.
    void SetWidth(int inValue) override;
    void UpdatePath(const std::vector<RopePoint>& inPoints);
    void PaintBackground(juce::Graphics& g) override;

    int GetThickness() const { return mThickness; }
    const std::array<juce::Colour, 256>& GetRamp() const { return mRamp; }
    const std::array<juce::Point<int>, kPointCount>& GetDrawnPoints() const { return mDrawnPoints; }
    const juce::Path& GetPath() const { return mPath; }
    // The ramp entry of the stroke i of a cable this thick.
    static int RampIndex(int inStroke, int inThickness);

private:
    std::array<juce::Colour, 256> mRamp{};
    int mThickness = 5;
    std::array<juce::Point<int>, kPointCount> mDrawnPoints{};
    juce::Path mPath;
};

// A hanging, springy rope of 40 points between two pinned ends, stepped in whole 10 ms steps on
// the panel's clock. Message thread only.
class Cable
{
public:
    static constexpr int kPointCount = CableStyle::kPointCount;
    static constexpr int kMaxStepsPerTick = 100;

    Cable(const std::string& inName, double inX0, double inY0, double inX1, double inY1,
          CableParameters* inParameters);

    void SetEnds(double inX0, double inY0, double inX1, double inY1);
    void Step(int inNow);
    void UpdateDisplayIfMoved();

    CableStyle& GetStyle() { return *mStyle; }
    // Hands the component to the panel's tree (once).
    std::unique_ptr<CableStyle> TakeStyle() { return std::move(mOwnedStyle); }
    std::vector<RopePoint>& GetPoints() { return mPoints; }
    const std::vector<RopePoint>& GetPoints() const { return mPoints; }

    int mLastStepTime = 0;
    int mLastFarTime = 0;
    bool mHeld = false;

private:
    void UpdateFade(int inNow);

    std::unique_ptr<CableStyle> mOwnedStyle;
    CableStyle* mStyle = nullptr;
    std::vector<RopePoint> mPoints;
    CableParameters* mParameters = nullptr;
};

} // namespace Norvane::JuceNorvaneLib
