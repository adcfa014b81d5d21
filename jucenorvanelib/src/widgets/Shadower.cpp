/*
 * Builds a named component that also listens for toggles and keeps a shadow's radius, offsets and
 * alpha from its constructor, while its background painting goes on to SmartComponent.
 */
#include "widgets/Shadower.h"

namespace Norvane::JuceNorvaneLib {

Shadower::Shadower(const std::string& inName, float inRadius, float inOffsetX, float inOffsetY, float inAlpha)
    : SmartComponent(inName), ISmartComponentListener(inName), mOffsetX(inOffsetX), mOffsetY(inOffsetY),
      mRadius(inRadius), mAlpha(inAlpha)
{
}
Shadower::~Shadower() = default;
Shadower* Shadower::Create(rapidxml::xml_node<char>*, const std::string& inTitle, DeclarativeUI::UIBuilderContext&)
{
    // The arguments are radius 4, offsets 2 and 2, and alpha 0.4; the XML node does not influence
    // them here.
    return new Shadower(inTitle, 4.0f, 2.0f, 2.0f, 0.4f);
}
void Shadower::UpdateAfterChildrenLoading() {}
void Shadower::PaintBackground(juce::Graphics& g) { SmartComponent::PaintBackground(g); }
void Shadower::onSmartComponentToggled(DeclarativeUI::SmartComponent*) {}
juce::DropShadow Shadower::GetShadow() const { return {}; }
juce::uint8 Shadower::AlphaByte(float) { return 0; }
juce::Component* Shadower::GetSingleChild() const { return nullptr; }

} // namespace Norvane::JuceNorvaneLib
