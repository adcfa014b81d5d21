#pragma once

#include "DeclarativeUI/UIBuilderContext.h"

#include <rapidxml/rapidxml.hpp>

#include <string>

namespace Norvane::JuceNorvaneLib::DecorationAttributes {

// The attributes of one element of the GUI XML as the decorations read them: the element's own
// attribute first, then its predefined style's; numbers are expressions over the constants.
class Reader
{
public:
    Reader(const rapidxml::xml_node<char>* inNode, const DeclarativeUI::UIBuilderContext& inContext);

    const rapidxml::xml_attribute<char>* Find(const std::string& inName) const;
    // Throws the builder's required-attribute error when the attribute is absent.
    const rapidxml::xml_attribute<char>& Require(const std::string& inName) const;
    double Evaluate(const rapidxml::xml_attribute<char>& inAttribute) const;
    bool GetBool(const std::string& inName, bool inDefault) const;
    // An optional number, at most the largest float ("attribute x too big: ..." beyond).
    float GetFloat(const std::string& inName, float inDefault) const;
    // A required number, at most the largest float.
    float GetRequiredFloat(const std::string& inName) const;
    juce::Colour GetRequiredColour(const std::string& inName) const;

private:
    const rapidxml::xml_node<char>* mNode;
    const rapidxml::xml_node<char>* mStyle;
    const DeclarativeUI::UIBuilderContext& mContext;
};

} // namespace Norvane::JuceNorvaneLib::DecorationAttributes
