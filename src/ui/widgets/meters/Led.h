#pragma once

#include "DeclarativeUI/IViewControlled.h"
#include "DeclarativeUI/SmartComponent.h"

#include <rapidxml/rapidxml.hpp>

namespace Norvane::JuceNorvaneLib {

// A light whose brightness follows its parameter's value (element "led"): its "image" faded by
// the value, or a "bg-color" disc whose inner disc in "fg-color" becomes opaque with the value.
// Nothing is drawn before the parameter's first notification. Message thread only.
class Led : public DeclarativeUI::SmartComponent, public DeclarativeUI::IViewControlled
{
public:
    Led(const std::string& inName, DeclarativeUI::IParameterControllerGenerator* inGenerator, int32_t inParamId);
    ~Led() override;

    static Led* Create(rapidxml::xml_node<char>* inNode, const std::string& inName,
                       DeclarativeUI::UIBuilderContext& ioContext);

    void UpdateViewFromModel(int32_t inParamId) override;
    void paint(juce::Graphics& g) override;
    void Paint(juce::Graphics& g);

    bool mHasValue = false;
};

} // namespace Norvane::JuceNorvaneLib
