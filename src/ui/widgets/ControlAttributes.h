#pragma once

#include "DeclarativeUI/UIBuilderContext.h"

#include <juce_graphics/juce_graphics.h>
#include <rapidxml/rapidxml.hpp>

#include <string>

// What the controls share in reading their elements.
namespace Norvane::JuceNorvaneLib::ControlAttributes {

// Transparent white: the colour value that means "not set".
constexpr uint32_t kUnsetColour = 0x00ffffffu;

inline bool IsUnset(juce::Colour inColour)
{
    return inColour.getARGB() == kUnsetColour;
}

// An attribute's text as written.
inline std::string Text(const rapidxml::xml_attribute<char>* inAttribute)
{
    return std::string(inAttribute->value(), inAttribute->value_size());
}

// Reads a colour attribute into ioColour (left alone when the attribute is absent); a value of
// transparent white is refused with CException(inRefusal, inLocation).
void ReadSetColour(const rapidxml::xml_attribute<char>* inAttribute, const DeclarativeUI::UIBuilderContext& inContext,
                   juce::Colour& ioColour, const std::string& inRefusal, const char* inLocation);

} // namespace Norvane::JuceNorvaneLib::ControlAttributes
