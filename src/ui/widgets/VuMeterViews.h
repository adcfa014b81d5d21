#pragma once

#include "widgets/IVuMeter.h"

#include <juce_graphics/juce_graphics.h>

#include <vector>

namespace Norvane::JuceNorvaneLib {

// The drawn level meter (element "softvumeter"): a bar on a track in colour zones that start at
// given decibel thresholds, with an optional backlight stripe, glow, gaps between the zones and a
// peak cursor.
class SoftVuMeter : public IVuMeter
{
public:
    struct Zone
    {
        float mStart;
        juce::Colour mColour;
    };

    using IVuMeter::IVuMeter;

    void InitFromXml(rapidxml::xml_node<char>* inNode, DeclarativeUI::UIBuilderContext& ioContext) override;
    bool NeedsRepaint(float inOld, float inNew, bool inIsPeak) override;
    void paint(juce::Graphics& g) override;
    void Paint(juce::Graphics& g);
    // Draws the stretch from position inFrom to inTo (inFrom <= inTo).
    void DrawSegment(juce::Graphics& g, float inFrom, float inTo, juce::Colour inColour, bool inFirst);

    std::vector<Zone> mZones;
    float mBacklight = 0.0f;
    float mGlow = 0.0f;
    float mSeparationThickness = 1.0f;

private:
    // The bar's rectangle across its thickness (the whole length).
    juce::Rectangle<int> BarBounds() const;
    // The part of inBar between two positions along the axis.
    juce::Rectangle<int> Stretch(juce::Rectangle<int> inBar, float inFrom, float inTo, float inStartInset) const;
    void Fill(juce::Graphics& g, juce::Rectangle<int> inArea, juce::Colour inColour);
};

} // namespace Norvane::JuceNorvaneLib
