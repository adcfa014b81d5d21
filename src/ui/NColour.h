#pragma once

#include "CSingleton.h"
#include "DeclarativeUI/UIBuilderContext.h"

#include <juce_graphics/juce_graphics.h>
#include <rapidxml/rapidxml.hpp>

#include <map>
#include <string>

namespace Norvane::JuceNorvaneLib {

// The process-wide table of named colours and skins, and the colour syntax of the GUI XML.
class NColour : public CSingleton<NColour>
{
public:
    NColour();
    ~NColour() override;

    // The named colour; an unknown name is logged and gives opaque red.
    juce::Colour GetColour(const std::string& inName);
    // Replaces the colour of an existing name; an unknown name throws.
    void SetColour(const std::string& inName, juce::Colour inColour);
    // Reads one "skin" element of the look-and-feel node: its "style" children, from the first one
    // on, each with "name" and "color".
    void SetSkinColours(const rapidxml::xml_node<char>* inSkinNode, const DeclarativeUI::UIBuilderContext& inContext);
    // Stores the colour of a font style in a skin.
    void SetSkinColour(const std::string& inSkin, const std::string& inStyle, juce::Colour inColour);
    // The colour of a font style in a skin; throws when either is not defined.
    juce::Colour GetSkinColour(const std::string& inSkin, const std::string& inStyle);

    // The literal syntax: a JUCE colour name, "white", or 6 or 8 hexadecimal digits after an
    // optional "0x" or "0X" (6 digits are opaque).
    static juce::Colour ParseColourString(const std::string& inText);
    // Colour constants first (as written, then with the string constants applied), then the
    // literal syntax.
    static juce::Colour GetColourFromString(const DeclarativeUI::UIBuilderContext& inContext, const std::string& inText);
    static juce::Colour GetColourFromAttribute(const rapidxml::xml_attribute<char>* inAttribute,
                                               const DeclarativeUI::UIBuilderContext& inContext);
    static juce::Colour GetColourAttribute(const std::string& inName, const rapidxml::xml_node<char>* inNode,
                                           const rapidxml::xml_node<char>* inStyle, juce::Colour inDefault,
                                           const DeclarativeUI::UIBuilderContext& inContext);

private:
    std::map<std::string, juce::Colour> mColours;
    std::map<std::string, std::map<std::string, juce::Colour>> mSkins;
};

} // namespace Norvane::JuceNorvaneLib
