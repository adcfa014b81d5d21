#pragma once

#include "DeclarativeUI/IViewControlled.h"
#include "DeclarativeUI/SmartComponent.h"

#include <deque>

namespace Norvane::JuceNorvaneLib {

// A round dial for a position that runs round a cycle (element "liveclock"): a hand at value × 2π
// clockwise from twelve o'clock, a fixed twelve o'clock mark and a fading trail over the hand's
// last positions. Message thread only.
class LiveClock : public DeclarativeUI::SmartComponent, public DeclarativeUI::IViewControlled
{
public:
    static constexpr std::size_t kHistory = 16;

    LiveClock(const std::string& inName, DeclarativeUI::IParameterControllerGenerator* inGenerator, int32_t inParamId);
    ~LiveClock() override;

    void UpdateViewFromModel(int32_t inParamId) override;
    void paint(juce::Graphics& g) override;
    void Paint(juce::Graphics& g);

    // The hand's angles in radians, newest first; a wrap keeps the older ones below the newest.
    std::deque<float> mAngles;
};

} // namespace Norvane::JuceNorvaneLib
