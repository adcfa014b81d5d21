/*
 * Wraps the UI builder's attribute utilities for slider feature code: the style node found for an
 * element is passed, with that element, to the float reader.
 */
#pragma once

#include "DeclarativeUI/UIBuilderContext.h"
#include "DeclarativeUI/UIBuilderUtils.h"

#include <limits>

// How the slider features read their attributes: from the element, else from its predefined style.
namespace Norvane::JuceNorvaneLib::SliderFeatureXml {

// The element must not be null, since its attribute is looked up right here.
inline rapidxml::xml_node<char>* StyleOf(rapidxml::xml_node<char>* inElement,
                                         const DeclarativeUI::UIBuilderContext& inContext)
{
    return DeclarativeUI::UIBuilderUtils::GetPredefinedStyleNode(inElement->first_attribute("predefined-style"),
                                                                 inContext.mPredefinedStyles,
                                                                 inContext.mStringConstants);
}

inline float ReadFloat(const char* inName, rapidxml::xml_node<char>* inElement, rapidxml::xml_node<char>* inStyle,
                       float inDefault, const DeclarativeUI::UIBuilderContext& inContext)
{
    // The limit is the largest finite float because the double result is narrowed: 1e39 fits a
    // double but no finite float.
    return static_cast<float>(DeclarativeUI::UIBuilderUtils::GetBoundedDoubleAttribute(
        inName, inElement, inStyle, inDefault, inContext, std::numeric_limits<float>::max()));
}

} // namespace Norvane::JuceNorvaneLib::SliderFeatureXml
