#pragma once

#include "DeclarativeUI/UIBuilderContext.h"

#include <rapidxml/rapidxml.hpp>

#include <cstdint>
#include <functional>
#include <string>

namespace Norvane::JuceNorvaneLib::DeclarativeUI::UIBuilderUtils {

using XmlNode = rapidxml::xml_node<char>;
using ChildCallback = std::function<void(XmlNode*)>;

// Option bits of the walks.
constexpr uint32_t kExpandNumericConstants = 1;
constexpr uint32_t kExpandTimed = 2;
constexpr uint32_t kExpandForOnly = 4;

// Calls inCallback for every child element of inElement, in document order; a non-empty child
// name restricts the calls to elements of exactly that name. Template elements are not expanded
// yet: they reach the callback like any other element.
void BuildExpandedChildren(XmlNode* inElement, UIBuilderContext& ioContext, const std::string& inChildName,
                           const ChildCallback& inCallback, uint32_t inOptions);
// The same with no child name.
void ForEachChildNode(XmlNode* inElement, UIBuilderContext& ioContext, const ChildCallback& inCallback,
                      uint32_t inOptions);

} // namespace Norvane::JuceNorvaneLib::DeclarativeUI::UIBuilderUtils
