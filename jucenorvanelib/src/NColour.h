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
    // Stores the colour of a font style in a skin.
    void SetSkinColour(const std::string& inSkin, const std::string& inStyle, juce::Colour inColour);
    // The colour of a font style in a skin; throws when either is not defined.
    juce::Colour GetSkinColour(const std::string& inSkin, const std::string& inStyle);

    static juce::Colour ParseColourString(const std::string& inText);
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
