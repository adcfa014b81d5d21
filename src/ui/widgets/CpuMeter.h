#pragma once

#include "DeclarativeUI/IViewControlled.h"
#include "DeclarativeUI/SmartComponent.h"

#include <juce_graphics/juce_graphics.h>

#include <cstdint>
#include <string>

namespace Norvane::JuceNorvaneLib {

// The processing-load meter (element "cpumeter"): up to 11 vertical bars in "fg-color" on a
// "bg-color" ground, showing its bound parameter (the engine's load, 0..1) in tenths. A level of 0
// still shows one bar. Message thread only.
class CpuMeter : public DeclarativeUI::SmartComponent, public DeclarativeUI::IViewControlled
{
public:
    static constexpr int32_t kMaxLevel = 10;

    CpuMeter(const std::string& inName, DeclarativeUI::IParameterControllerGenerator* inGenerator, int32_t inParamId);
    ~CpuMeter() override;

    // The level of the default parameter's value; repaints when it changes.
    void UpdateViewFromModel(int32_t inParamId) override;
    void PaintBackground(juce::Graphics& g) override;

    int32_t GetLevel() const { return mLevel; }
    // The level a normalised value shows: tenths rounded half up, kept within 0..kMaxLevel.
    static int32_t LevelOf(float inNormalised);
    // Bar i (0 .. level) of a meter of the given size; empty when the meter is too small to draw
    // bars (under 33 pixels wide, or not higher than its margins).
    static juce::Rectangle<int> BarBounds(int inWidth, int inHeight, int32_t inIndex);

private:
    int32_t mLevel = 0;
};

} // namespace Norvane::JuceNorvaneLib
