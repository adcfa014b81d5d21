/*
 * Keeps named colours and the font colours of skins in maps, and turns colour text from the GUI
 * XML into JUCE colours. Attribute reading goes from GetColourAttribute through
 * GetColourFromAttribute to GetColourFromString, which tries the constants of the context and ends
 * in ParseColourString. The constructor fills a fixed set of names; SetColour can change but not
 * add them, while skins are added freely by SetSkinColours and SetSkinColour.
 */
#include "NColour.h"

#include "CException.h"
#include "CLog.h"
#include "DeclarativeUI/UIBuilderUtils.h"
#include "JuceText.h"
#include "xml_tools.h"

#include <cstdlib>
#include <stdexcept>

namespace Norvane::JuceNorvaneLib {

namespace {

// JUCE's colour names, matched ignoring case and surrounding blanks. JUCE 7.0.5's table lacks the
// two transparent colours that its Colours class defines, so they are looked up here first.
juce::Colour FindJuceColourForName(const std::string& inText)
{
    // Blanks and case are removed here because the two names below are compared exactly.
    const juce::String name = Norvane::ToJuceString(inText).trim().toLowerCase();
    if (name == "transparentblack")
        return juce::Colours::transparentBlack;
    if (name == "transparentwhite")
        return juce::Colours::transparentWhite;
    return juce::Colours::findColourForName(name, juce::Colours::white);
}

} // namespace

NColour::NColour()
{
    const std::pair<const char*, uint32_t> defaults[] = {
        {"combobox-text", 0xffffffff},       {"combobox-bg", 0xff050505},      {"popupmenu-bg", 0xff2a2f39},
        {"popupmenu-active-bg", 0xffd3d3d3}, {"popupmenu-text", 0xffd3d3d3},   {"popupmenu-active-text", 0xff2a2f39},
        {"scrollbar-bg", 0x00ffffff},        {"scrollbar-thumb", 0xff6b6b6f},  {"label-passive", 0xff7aacde},
        {"label-active-blue", 0xffbfdfff},   {"label-active-orange", 0xffff9900}, {"bg-darkblue", 0xff0f1d2a},
        {"drumlet-darkgrey", 0xff1a1a1a},    {"drumlet-grey", 0xffd1d1d1},     {"drumlet-blue", 0xff008ff7},
        {"sc-default-text", 0xff000000},     {"sc-hover", 0x00ffffff},         {"window-bg", 0xff27272d},
        {"window-title-text", 0xffb3b3b3},   {"window-title-text-inactive", 0xffb3b3b3},
        {"window-title-bg", 0xff111015},
    };
    for (const auto& [name, argb] : defaults)
        mColours.emplace(name, juce::Colour(argb));
}

NColour::~NColour() = default;

juce::Colour NColour::GetColour(const std::string& inName)
{
    const auto found = mColours.find(inName);
    if (found != mColours.end())
        return found->second;
    // A missing name is not added to the table, so each lookup of it logs again.
    NLOG("gui", kLogError, NLOG_LOCATION, "Colour ", inName, " not found.");
    return juce::Colour(0xffff0000);
}

void NColour::SetColour(const std::string& inName, juce::Colour inColour)
{
    const auto found = mColours.find(inName);
    if (found == mColours.end())
        NTHROW("Colour " + inName + " not defined.");
    found->second = inColour;
}

void NColour::SetSkinColours(const rapidxml::xml_node<char>* inSkinNode, const DeclarativeUI::UIBuilderContext& inContext)
{
    const auto* nameAttribute = inSkinNode->first_attribute("name");
    const std::string skin = nameAttribute ? std::string(nameAttribute->value(), nameAttribute->value_size()) : "";
    // Only the first child is looked up by name; the siblings after it are taken whatever they are
    // called.
    for (const auto* style = inSkinNode->first_node("style"); style; style = style->next_sibling())
    {
        // Comments and text between the elements are nodes too and have no attributes to read.
        if (style->type() != rapidxml::node_element)
            continue;
        // A style entry without a name is skipped (its colour is still checked).
        const auto* styleName = style->first_attribute("name");
        const juce::Colour colour = GetColourFromAttribute(style->first_attribute("color"), inContext);
        // The map entries are made on the way; a later style of the same name replaces the earlier
        // one.
        if (styleName)
            mSkins[skin][std::string(styleName->value(), styleName->value_size())] = colour;
    }
}

void NColour::SetSkinColour(const std::string& inSkin, const std::string& inStyle, juce::Colour inColour)
{
    mSkins[inSkin][inStyle] = inColour;
}

juce::Colour NColour::GetSkinColour(const std::string& inSkin, const std::string& inStyle)
{
    const auto skin = mSkins.find(inSkin);
    // An empty skin counts as missing. Searching with find adds no entry on a failed lookup, as
    // the index operator would.
    if (skin == mSkins.end() || skin->second.empty())
        throw CException("This skin doesn't exist", "jucenorvanelib/src/NColour", __LINE__);
    const auto style = skin->second.find(inStyle);
    if (style == skin->second.end())
        throw CException("This font style doesn't exist", "jucenorvanelib/src/NColour", __LINE__);
    return style->second;
}

juce::Colour NColour::ParseColourString(const std::string& inText)
{
    const juce::Colour named = FindJuceColourForName(inText);
    // White is also what the lookup gives for an unknown name, so that result proves nothing and
    // the text is examined further.
    if (named.getARGB() != 0xffffffff)
        return named;
    if (inText == "white")
        return juce::Colours::white;
    // The prefix does not count as digits: "0xff8000" has 8 characters, so skip is 2 and digits is
    // 6.
    const std::size_t skip = inText.size() >= 2 && inText[0] == '0' && (inText[1] == 'x' || inText[1] == 'X') ? 2 : 0;
    const std::size_t digits = inText.size() - skip;
    if (digits != 6 && digits != 8)
        throw CException("Attribute color malformed " + inText, "jucenorvanelib/src/NColour", __LINE__);
    // Base 16 accepts the 0x prefix itself, so the whole text is passed. Six letters that are no
    // digits, such as "zzzzzz", pass the length test and make stoul throw.
    const unsigned long value = std::stoul(inText, nullptr, 16);
    const uint32_t argb = static_cast<uint32_t>(value);
    // Six digits carry no alpha and get ff: "ff8000" becomes 0xffff8000. Eight digits are taken as
    // ARGB, so "80ff8000" is about half transparent.
    return juce::Colour(digits == 6 ? (argb | 0xff000000u) : argb);
}

juce::Colour NColour::GetColourFromString(const DeclarativeUI::UIBuilderContext& inContext, const std::string& inText)
{
    const auto constant = inContext.mColorConstants.find(inText);
    if (constant != inContext.mColorConstants.end())
        return constant->second;
    const std::string substituted = ApplyStringConstants(inText, inContext.mStringConstants);
    const auto substitutedConstant = inContext.mColorConstants.find(substituted);
    if (substitutedConstant != inContext.mColorConstants.end())
        return substitutedConstant->second;
    try
    {
        // The text as written comes first; only if it is no colour is the substituted text tried,
        // and an error from that second attempt reaches the caller.
        return ParseColourString(inText);
    }
    catch (const std::exception&)
    {
        return ParseColourString(substituted);
    }
}

juce::Colour NColour::GetColourFromAttribute(const rapidxml::xml_attribute<char>* inAttribute,
                                             const DeclarativeUI::UIBuilderContext& inContext)
{
    if (!inAttribute)
        throw CException("Attribute color empty - should be tested before calling function",
                         "jucenorvanelib/src/NColour", __LINE__);
    const std::string text(inAttribute->value(), inAttribute->value_size());
    return DeclarativeUI::UIBuilderUtils::NamingAttribute(
        std::string(inAttribute->name(), inAttribute->name_size()), text,
        [&] { return GetColourFromString(inContext, text); });
}

juce::Colour NColour::GetColourAttribute(const std::string& inName, const rapidxml::xml_node<char>* inNode,
                                         const rapidxml::xml_node<char>* inStyle, juce::Colour inDefault,
                                         const DeclarativeUI::UIBuilderContext& inContext)
{
    const auto* attribute = DeclarativeUI::UIBuilderUtils::GetAttribute(inName, inNode, inStyle);
    // The default serves only a missing attribute; one that is present but malformed throws.
    return attribute ? GetColourFromAttribute(attribute, inContext) : inDefault;
}

} // namespace Norvane::JuceNorvaneLib
