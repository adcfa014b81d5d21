#pragma once

#include "DeclarativeUI/SmartComponent.h"

namespace Norvane::JuceNorvaneLib {

// Draws a glow round its single child's outline (rounded like the child's corners) and a
// 1-pixel outline in the glow's colour. The thickness is kept as a fraction of the height.
class Glower : public DeclarativeUI::SmartComponent
{
public:
    Glower(const std::string& inName, float inGlowThickness, juce::Colour inGlowColour);

    // Reads the required "glow-thickness" and "glow-color".
    static Glower* Create(rapidxml::xml_node<char>* inNode, const std::string& inTitle,
                          DeclarativeUI::UIBuilderContext& ioContext);

    void UpdateAfterChildrenLoading() override;
    void PaintBackground(juce::Graphics& g) override;

    // The outline that glows: the child's bounds, with the child's rounded corners.
    juce::Path GetGlowPath() const;
    float GetGlowThickness() const { return mGlowThickness; }
    juce::Colour GetGlowColour() const { return mGlowColour; }

private:
    float mGlowThickness = 0.0f;
    juce::Colour mGlowColour;
};

} // namespace Norvane::JuceNorvaneLib
