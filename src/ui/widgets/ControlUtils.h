#pragma once

#include "DeclarativeUI/SplitText.h"
#include "DeclarativeUI/UIBuilderContext.h"

#include <rapidxml/rapidxml.hpp>

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

// Small helpers that controls and dialogs share: the check of a name the user gives a
// configuration, the whole-integer test of a text, the readers of one-byte attributes and the name
// of the user-preset folder (and, from the framework, the splitting of a text at a separator).
namespace Norvane::JuceNorvaneLib {

// True when the name is at most inMaxLength bytes, not empty and made only of letters, digits and
// "._- (){}[]&'"; otherwise false with the reason in outMessage (left as is when valid).
bool IsConfigNameValid(const std::string& inName, std::size_t inMaxLength, std::string& outMessage);

// True when the whole text is a base-10 integer with an optional sign, of any length; no blanks.
bool IsIntegerString(const std::string& inText);

// The name of the user-preset folder: "User".
std::u16string GetUserFolderName();

// An opacity of 0..1 as a colour's alpha byte: 0 at or below 0 (and for NaN), 255 at or above 1.
uint8_t AlphaByte(float inAlpha);

namespace DeclarativeUI::UIBuilderUtils {

// The required "nb-keys" attribute (element, then its style; expressions allowed) as a byte of at
// most 128. Missing, negative or too big values throw, naming the attribute; errors start with the
// component's name and ": " when it is not empty.
uint8_t GetUCharAttribute(const rapidxml::xml_node<char>* inNode, const rapidxml::xml_node<char>* inStyle,
                          const UIBuilderContext& inContext, const std::string& inComponentName);

// An optional byte attribute: the default when absent; a negative value or one above inMax throws,
// naming the attribute.
uint8_t GetUCharAttributeOr(const std::string& inName, const rapidxml::xml_node<char>* inNode,
                            const rapidxml::xml_node<char>* inStyle, uint8_t inDefault,
                            const UIBuilderContext& inContext, uint8_t inMax);

} // namespace DeclarativeUI::UIBuilderUtils

} // namespace Norvane::JuceNorvaneLib
