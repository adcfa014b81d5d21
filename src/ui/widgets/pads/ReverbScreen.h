#pragma once

#include "DeclarativeUI/IViewControlled.h"
#include "DeclarativeUI/SmartComponent.h"

#include <rapidxml/rapidxml.hpp>

namespace Norvane::JuceNorvaneLib {

// A reverb's room as a wire-frame box in perspective (element "reverb-screen"): the first bound
// parameter sets the box's size, the second the opacity of its fill. Draws only the box, in
// "color". Message thread only.
class ReverbScreen : public DeclarativeUI::SmartComponent, public DeclarativeUI::IViewControlled
{
public:
    ReverbScreen(const std::string& inName, DeclarativeUI::IParameterControllerGenerator* inGenerator,
                 const std::vector<int32_t>& inParamIds, juce::Colour inColour);
    ~ReverbScreen() override;

    static ReverbScreen* Create(rapidxml::xml_node<char>* inNode, const std::string& inName,
                                DeclarativeUI::UIBuilderContext& ioContext);

    void UpdateViewFromModel(int32_t inParamId) override;
    void paint(juce::Graphics& g) override;
    void Paint(juce::Graphics& g);

    // The box's two faces for a size value (front against the bottom-left, back against the
    // top-right), in whole pixels.
    static juce::Rectangle<int> FrontRect(int inWidth, int inHeight, float inSize);
    static juce::Rectangle<int> BackRect(int inWidth, int inHeight, float inSize);

    float mSize = 0.0f;
    float mFill = 0.0f;
    juce::Colour mColour{0xFF808080u};

private:
    void ReadValues();
};

} // namespace Norvane::JuceNorvaneLib
