#pragma once

#include "DeclarativeUI/UIBuilderContext.h"

#include <rapidxml/rapidxml.hpp>

#include <cstdint>
#include <functional>
#include <limits>
#include <map>
#include <string>
#include <utility>
#include <vector>

// Reading the GUI XML: the attributes of an element with its predefined style's as fallback, text
// values with the string constants substituted, numeric values as arithmetic expressions over the
// numeric constants; and the walk of an element's children with its templates (<for>, <with>,
// <if>, <array>, and blocks of <replace> and <group> children). Every error throws CException.
namespace Norvane::JuceNorvaneLib::DeclarativeUI::UIBuilderUtils {

using XmlNode = rapidxml::xml_node<char>;
using XmlAttribute = rapidxml::xml_attribute<char>;
using ChildCallback = std::function<void(XmlNode*)>;
using StringConstants = std::map<std::string, std::string>;
using NumericConstants = std::map<std::string, double>;

// ---- Attributes --------------------------------------------------------------------------------

// The element's attribute of that name, else the style element's (one level, no chain), else null.
// A null element throws.
XmlAttribute* GetAttribute(const std::string& inName, const XmlNode* inElement, const XmlNode* inStyle);
// The style named by a "predefined-style" attribute: looked up as written, then with the string
// constants substituted; null for a null attribute; an unknown style throws.
XmlNode* GetPredefinedStyleNode(const XmlAttribute* inStyleAttribute,
                                const std::map<std::string, XmlNode*>& inPredefinedStyles,
                                const StringConstants& inStringConstants);
// A text attribute with the string constants substituted; absent throws the required-attribute
// error, prefixed with inErrorContext and ": " when that is not empty.
std::string GetRequiredStringAttribute(const std::string& inName, const XmlNode* inElement, const XmlNode* inStyle,
                                       const StringConstants& inStringConstants, const std::string& inErrorContext);
// A text attribute with the string constants substituted; the default, untouched, when absent.
std::string GetStringAttribute(const std::string& inName, const XmlNode* inElement, const XmlNode* inStyle,
                               const std::string& inDefault, const StringConstants& inStringConstants);
std::string GetStringAttribute(const std::string& inName, const XmlNode* inElement, const XmlNode* inStyle,
                               std::string&& inDefault, const StringConstants& inStringConstants);
// "0" or "1", or the name of a numeric constant (rounded); the default when absent.
bool GetBoolAttribute(const std::string& inName, const XmlNode* inElement, const XmlNode* inStyle, bool inDefault,
                      const UIBuilderContext& inContext);
// (found, value): the value evaluated over the numeric constants; (false, 0.0) when absent.
std::pair<bool, double> GetOptionalDoubleAttribute(const std::string& inName, const XmlNode* inElement,
                                                   const XmlNode* inStyle, const UIBuilderContext& inContext);
// The evaluated value, which may equal inMax but not pass it; the default (never compared) when absent.
double GetBoundedDoubleAttribute(const std::string& inName, const XmlNode* inElement, const XmlNode* inStyle,
                                 double inDefault, const UIBuilderContext& inContext,
                                 double inMax = std::numeric_limits<double>::max());
double GetRequiredBoundedDoubleAttribute(const std::string& inName, const XmlNode* inElement, const XmlNode* inStyle,
                                         const UIBuilderContext& inContext, const std::string& inErrorContext,
                                         double inMax = std::numeric_limits<double>::max());
// The evaluated value truncated toward zero (an unsigned one takes a negative value modulo 2^64);
// the default (never compared) when absent. A value the type cannot hold throws.
int32_t GetIntAttributeBounded(const std::string& inName, const XmlNode* inElement, const XmlNode* inStyle,
                               int32_t inDefault, const UIBuilderContext& inContext,
                               int32_t inMax = std::numeric_limits<int32_t>::max());
uint64_t GetIntAttributeBounded(const std::string& inName, const XmlNode* inElement, const XmlNode* inStyle,
                                uint64_t inDefault, const UIBuilderContext& inContext,
                                uint64_t inMax = std::numeric_limits<uint64_t>::max());

// Evaluates an arithmetic expression over the context's numeric constants (string constants are
// not substituted).
double EvaluateExpression(const std::string& inText, const UIBuilderContext& inContext);

// ---- Templates ---------------------------------------------------------------------------------

// Option bits of the walks.
constexpr uint32_t kExpandNumericConstants = 1; // loop and alias values are numeric constants too
constexpr uint32_t kExpandTimed = 2;            // a <for> or <array> with a "title" logs its time
constexpr uint32_t kExpandForOnly = 4;          // <array>, <replace> and <group> are refused

// The most values a <for> source may run over, and the most copies an alias block may make.
constexpr int64_t kMaxForValues = 10000;
// The most elements and loop rounds one walk (nested walks included) may produce: templates nested
// in one another multiply their rounds.
constexpr int64_t kMaxExpansionSteps = 200000;

// One source of a <for>: its constant steps from mFirst to mLast by mIncrement.
struct ForLoopSource
{
    std::string mConstantName;
    std::string mFirst;
    std::string mLast;
    std::string mCurrent; // empty before the first step
    bool mDescending = false;
    bool mInclusive = true;
    int32_t mIncrement = 1;

    // A source over letters: its first value is one letter.
    bool IsLetterMode() const;
};

// The sources of a <for> element ("src", "from", "to", "inc", then src2, from2, ...). A range that
// is no whole number of steps, or a step below 1, is refused here, before any round.
std::vector<ForLoopSource> ReadForLoopSources(const XmlNode* inFor, const UIBuilderContext& inContext);
// One step of a source: true while the loop goes on. At its end the constant is removed. The
// numeric constants, when given, hold the numeric values as well.
bool StepForLoopSource(ForLoopSource& ioSource, StringConstants& ioStringConstants,
                       NumericConstants* ioNumericConstants);

// The constants one <with> defines, in attribute order.
struct WithDefinitions
{
    std::vector<std::pair<std::string, std::string>> mStrings;
    std::vector<std::pair<std::string, double>> mNumbers;
};
// Reads and evaluates every definition against the constants as they are before the <with>.
WithDefinitions ReadWithDefinitions(const XmlNode* inWith, const UIBuilderContext& inContext);
// Adds the definitions to the context, refusing names that exist or overlap another.
void InstallWithDefinitions(const WithDefinitions& inDefinitions, UIBuilderContext& ioContext);

// Calls inCallback for every element among inElement's children, in document order, after the
// templates are expanded. A non-empty child name restricts the calls to elements of exactly that
// name; templates are expanded whatever the filter. The constants of an interrupted template are
// left in the context.
void BuildExpandedChildren(XmlNode* inElement, UIBuilderContext& ioContext, const std::string& inChildName,
                           const ChildCallback& inCallback, uint32_t inOptions);
// The same with no child name.
void ForEachChildNode(XmlNode* inElement, UIBuilderContext& ioContext, const ChildCallback& inCallback,
                      uint32_t inOptions);

// ---- Alias blocks (<array>, <replace>, <group>, <item>) ----------------------------------------

// Alias name -> text of one copy.
using AliasMap = std::map<std::string, std::string>;

// Makes one copy's values current: each alias must be an existing string constant, whose value
// becomes the alias text with the string constants substituted.
void ApplyAliasMap(const AliasMap& inAliases, StringConstants& ioStringConstants);
// Builds every copy that inElement's <replace> and <group> children ask for and hands each copy's
// children (but <replace>) to inCallback. The aliases keep the last copy's values afterwards.
void ExpandReplaceNode(XmlNode* inElement, UIBuilderContext& ioContext, const std::string& inChildName,
                       const ChildCallback& inCallback, bool inNumericConstants);

} // namespace Norvane::JuceNorvaneLib::DeclarativeUI::UIBuilderUtils

namespace Norvane::JuceNorvaneLib::DeclarativeUI {

// One copy of an alias block: its aliases and the element whose children it repeats (the block
// itself or one of its <group> children).
struct AliasMapEntry
{
    UIBuilderUtils::AliasMap mAliases;
    rapidxml::xml_node<char>* mElement = nullptr;
};

// Every copy asked for by inElement's <replace> and <group> children, in order, computed with the
// numeric constants as they stand now.
std::vector<AliasMapEntry> ReplaceNodeGetListOfAliasMap(rapidxml::xml_node<char>* inElement,
                                                        const UIBuilderContext& inContext);

// A required integer read from the element itself (no style): the evaluated value truncated
// toward zero. Errors start with inErrorContext and ": ", even an empty one.
int32_t GetBoundedIntAttribute(const std::string& inName, const rapidxml::xml_node<char>* inElement,
                               const rapidxml::xml_node<char>* inIgnored, const UIBuilderContext& inContext,
                               const std::string& inErrorContext,
                               int32_t inMax = std::numeric_limits<int32_t>::max());

} // namespace Norvane::JuceNorvaneLib::DeclarativeUI

namespace Norvane::JuceNorvaneLib {

// The string constant of that name; a missing one throws.
std::string GetConstStringAlias(const DeclarativeUI::UIBuilderContext& inContext, const std::string& inName);
// The numeric constant of that name as a float (font sizes); a missing one throws.
float GetConstFloatAlias(const DeclarativeUI::UIBuilderContext& inContext, const std::string& inName);

} // namespace Norvane::JuceNorvaneLib
