/*
 * Looks up attributes of one XML element, with its predefined style as fallback, and turns them
 * into booleans, floats and colours. The style is resolved once in the constructor, and lookups
 * then go through Find or hand the same node and style pair to the builder's helpers. Numbers pass
 * through Evaluate as expressions and then through Bounded, which refuses values too large for a
 * float.
 */
#include "widgets/DecorationAttributes.h"

#include "CException.h"
#include "CLog.h"
#include "DeclarativeUI/UIBuilderUtils.h"
#include "NColour.h"
#include "math/ArithmeticExpression.h"
#include "xml_tools.h"

#include <cfloat>
#include <cstdio>

namespace Norvane::JuceNorvaneLib::DecorationAttributes {

namespace {

std::string Text(const rapidxml::xml_attribute<char>& inAttribute)
{
    // The length is passed explicitly because rapidxml can be told to leave its strings without a
    // terminator.
    return std::string(inAttribute.value(), inAttribute.value_size());
}

std::string Fixed(double inValue)
{
    // The largest double prints as 309 digits, a point and 6 decimals, so 400 characters hold it
    // with sign and terminator.
    char text[400];
    std::snprintf(text, sizeof(text), "%.6f", inValue);
    return text;
}

float Bounded(const std::string& inPrefix, const std::string& inName, double inValue)
{
    // Checked while still a double, since converting a value beyond the float range is undefined.
    // FLT_MAX itself passes; 1e39 throws.
    if (inValue > static_cast<double>(FLT_MAX))
        throw CException(inPrefix + "attribute " + inName + " too big: " + Fixed(inValue) + " (max " +
                             Fixed(static_cast<double>(FLT_MAX)) + ")",
                         "jucenorvanelib/src/DeclarativeUI/UIBuilderUtils", __LINE__);
    return static_cast<float>(inValue);
}

} // namespace

// The node is dereferenced here, so it must not be null. The reader keeps only pointers and a
// reference: the XML document and the context must outlive it.
Reader::Reader(const rapidxml::xml_node<char>* inNode, const DeclarativeUI::UIBuilderContext& inContext)
    : mNode(inNode),
      mStyle(DeclarativeUI::UIBuilderUtils::GetPredefinedStyleNode(inNode->first_attribute("predefined-style"),
                                                                   inContext.mPredefinedStyles,
                                                                   inContext.mStringConstants)),
      mContext(inContext)
{
}

const rapidxml::xml_attribute<char>* Reader::Find(const std::string& inName) const
{
    return DeclarativeUI::UIBuilderUtils::GetAttribute(inName, mNode, mStyle);
}

const rapidxml::xml_attribute<char>& Reader::Require(const std::string& inName) const
{
    const auto* attribute = Find(inName);
    // This throws when the attribute is absent, which is what makes the dereference below valid.
    xml_tools::CheckRequiredAttribute(attribute, NLOG_FILE, __LINE__, inName);
    return *attribute;
}

double Reader::Evaluate(const rapidxml::xml_attribute<char>& inAttribute) const
{
    // Read by name: a refusal names the attribute and its value; the bounds follow.
    return DeclarativeUI::UIBuilderUtils::ReadNumber(std::string(inAttribute.name(), inAttribute.name_size()),
                                                     Text(inAttribute), mContext);
}

bool Reader::GetBool(const std::string& inName, bool inDefault) const
{
    return DeclarativeUI::UIBuilderUtils::GetBoolAttribute(inName, mNode, mStyle, inDefault, mContext);
}

float Reader::GetFloat(const std::string& inName, float inDefault) const
{
    const auto* attribute = Find(inName);
    // The default is returned as given; only a value read from the XML goes through the bound.
    return attribute ? Bounded("", inName, Evaluate(*attribute)) : inDefault;
}

float Reader::GetRequiredFloat(const std::string& inName) const
{
    return Bounded(": ", inName, Evaluate(Require(inName)));
}

juce::Colour Reader::GetRequiredColour(const std::string& inName) const
{
    return NColour::GetColourFromAttribute(&Require(inName), mContext);
}

} // namespace Norvane::JuceNorvaneLib::DecorationAttributes
