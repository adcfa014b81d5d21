/*
 * Reads a colour attribute into a local first and replaces the caller's colour only after the
 * check, so a refused value leaves that colour as it was.
 */
#include "widgets/ControlAttributes.h"

#include "CException.h"
#include "NColour.h"

namespace Norvane::JuceNorvaneLib::ControlAttributes {

void ReadSetColour(const rapidxml::xml_attribute<char>* inAttribute, const DeclarativeUI::UIBuilderContext& inContext,
                   juce::Colour& ioColour, const std::string& inRefusal, const char* inLocation)
{
    if (!inAttribute)
        return;
    const juce::Colour colour = NColour::GetColourFromAttribute(inAttribute, inContext);
    if (IsUnset(colour))
        throw CException(inRefusal, inLocation, __LINE__);
    ioColour = colour;
}

} // namespace Norvane::JuceNorvaneLib::ControlAttributes
