#pragma once

#include "DeclarativeUI/UIBuilderContext.h"

#include <rapidxml/rapidxml.hpp>

#include <cstdint>
#include <functional>
#include <string>

namespace Norvane::JuceNorvaneLib::DeclarativeUI::UIBuilderUtils {

using XmlNode = rapidxml::xml_node<char>;
using XmlAttribute = rapidxml::xml_attribute<char>;
using ChildCallback = std::function<void(XmlNode*)>;

// Option bits of the walks.
constexpr uint32_t kExpandNumericConstants = 1;
constexpr uint32_t kExpandTimed = 2;
constexpr uint32_t kExpandForOnly = 4;

// The most rounds a <for> may make; a longer range is refused before its first round.
constexpr int64_t kMaxForValues = 10000;

// Calls inCallback for every element among inElement's children, in document order, after the
// template elements are expanded: <for> repeats its children over counted ranges with its loop
// constants (string constants, and numeric ones with kExpandNumericConstants), <with> defines
// constants for its children, <if> keeps its children when its "constant" evaluates to 1. A
// non-empty child name restricts the calls to elements of exactly that name. <array>, <replace>
// and <group> are refused. Errors throw CException; the constants of an interrupted template are
// left in the context.
void BuildExpandedChildren(XmlNode* inElement, UIBuilderContext& ioContext, const std::string& inChildName,
                           const ChildCallback& inCallback, uint32_t inOptions);
// The same with no child name.
void ForEachChildNode(XmlNode* inElement, UIBuilderContext& ioContext, const ChildCallback& inCallback,
                      uint32_t inOptions);

// The style named by a node's "predefined-style" attribute (string constants applied), or null.
XmlNode* GetPredefinedStyleNode(const XmlAttribute* inStyleAttribute,
                                const std::map<std::string, XmlNode*>& inPredefinedStyles,
                                const std::map<std::string, std::string>& inStringConstants);
// The element's attribute of that name, else the style element's, else null. A null element throws.
XmlAttribute* GetAttribute(const std::string& inName, const XmlNode* inElement, const XmlNode* inStyle);
// A boolean attribute ("0" or "1", constants allowed), the default when absent.
bool GetBoolAttribute(const std::string& inName, const XmlNode* inElement, const XmlNode* inStyle, bool inDefault,
                      const UIBuilderContext& inContext);
// A text attribute with the string constants applied, the default when absent.
std::string GetStringAttribute(const std::string& inName, const XmlNode* inElement, const XmlNode* inStyle,
                               const std::string& inDefault, const UIBuilderContext& inContext);

// Gives existing string constants new values (string constants applied to them); an override
// naming no defined constant throws CException.
void OverrideConstants(const std::map<std::string, std::string>& inOverrides,
                       std::map<std::string, std::string>& ioStringConstants);

} // namespace Norvane::JuceNorvaneLib::DeclarativeUI::UIBuilderUtils
