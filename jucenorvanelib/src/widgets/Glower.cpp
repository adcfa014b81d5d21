/*
 * Keeps a glow thickness and colour on a SmartComponent, whose own background painting it uses.
 */
#include "widgets/Glower.h"

namespace Norvane::JuceNorvaneLib {

Glower::Glower(const std::string& inName, float inGlowThickness, juce::Colour inGlowColour)
    : SmartComponent(inName), mGlowThickness(inGlowThickness), mGlowColour(inGlowColour)
{
}
Glower* Glower::Create(rapidxml::xml_node<char>*, const std::string& inTitle, DeclarativeUI::UIBuilderContext&)
{
    // The XML node is not read: the glow starts with thickness 0 and the default colour,
    // transparent black.
    return new Glower(inTitle, 0.0f, {});
}
void Glower::UpdateAfterChildrenLoading() {}
void Glower::PaintBackground(juce::Graphics& g) { SmartComponent::PaintBackground(g); }
juce::Path Glower::GetGlowPath() const { return {}; }

} // namespace Norvane::JuceNorvaneLib
