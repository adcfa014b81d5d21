#pragma once

#include "DeclarativeUI/UIBuilderContext.h"
#include "xml_tools.h"

#include <rapidxml/rapidxml.hpp>

#include <cstdint>
#include <exception>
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

// ---- Limits ------------------------------------------------------------------------------------
// The limits the numbers of a GUI file are held to where they are read (see "Numbers" below).

// A position, size, margin or offset in pixels.
constexpr double kMaxPixels = 16384.0;
// A count of items, points, keys, lines, slots or steps of one widget.
constexpr double kMaxCount = 4096.0;
// The rounds of one drawing or building loop (graduations, ticks).
constexpr double kMaxLoopSteps = 100000.0;
// A font's height in pixels.
constexpr double kMaxFontSize = 1024.0;
// Any other plain value (a parameter's value, a factor): a float holds it and an int its truncation.
constexpr double kMaxMagnitude = 1000000.0;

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
// Whatever the bound, a value beyond kMaxMagnitude either way is refused, so that every caller may
// convert it to a float or an int.
double GetBoundedDoubleAttribute(const std::string& inName, const XmlNode* inElement, const XmlNode* inStyle,
                                 double inDefault, const UIBuilderContext& inContext, double inMax = kMaxMagnitude);
double GetRequiredBoundedDoubleAttribute(const std::string& inName, const XmlNode* inElement, const XmlNode* inStyle,
                                         const UIBuilderContext& inContext, const std::string& inErrorContext,
                                         double inMax = kMaxMagnitude);
// The evaluated value truncated toward zero; the default (never compared) when absent. A value the
// type cannot hold throws (a negative one for the unsigned form).
int32_t GetIntAttributeBounded(const std::string& inName, const XmlNode* inElement, const XmlNode* inStyle,
                               int32_t inDefault, const UIBuilderContext& inContext,
                               int32_t inMax = std::numeric_limits<int32_t>::max());
uint64_t GetIntAttributeBounded(const std::string& inName, const XmlNode* inElement, const XmlNode* inStyle,
                                uint64_t inDefault, const UIBuilderContext& inContext,
                                uint64_t inMax = std::numeric_limits<uint64_t>::max());

// Evaluates an arithmetic expression over the context's numeric constants (string constants are
// not substituted).
double EvaluateExpression(const std::string& inText, const UIBuilderContext& inContext);

// ---- Numbers -----------------------------------------------------------------------------------
// Every number a GUI file gives is read through these: a value is a plain decimal, which may carry
// an exponent ("1e-9", "-2.5E3"), or an expression over the numeric constants and variables; a
// value that is not a finite number is refused, and a refusal names the attribute and its value
// (the builder adds the file, line and element). Widgets bound their numbers with the limits below.


// The value of a number written in a GUI file, over the numeric constants and the variables;
// inName names it in errors.
double ReadNumber(const std::string& inName, const std::string& inText, const UIBuilderContext& inContext);
// The same over an explicit table of constants (null: none).
double ReadNumber(const std::string& inName, const std::string& inText, const NumericConstants* inConstants);
// A number within [inMin, inMax]: else the error "attribute " name " out of range: " value
// " (min " min ", max " max ")".
double CheckedInRange(const std::string& inName, double inValue, double inMin, double inMax);
// A number read from a text within [inMin, inMax], truncated toward zero for the integer form.
double ReadNumberInRange(const std::string& inName, const std::string& inText, const UIBuilderContext& inContext,
                         double inMin, double inMax);
int32_t ReadIntInRange(const std::string& inName, const std::string& inText, const UIBuilderContext& inContext,
                       int32_t inMin, int32_t inMax);
// An attribute already found, read as above (its own name in errors).
double ReadNumberInRange(const XmlAttribute& inAttribute, const UIBuilderContext& inContext, double inMin, double inMax);
int32_t ReadIntInRange(const XmlAttribute& inAttribute, const UIBuilderContext& inContext, int32_t inMin,
                       int32_t inMax);
// The attribute (the element's, else the style's) as a number within [inMin, inMax]; the default,
// never compared, when absent.
double GetNumberInRange(const std::string& inName, const XmlNode* inElement, const XmlNode* inStyle, double inDefault,
                        const UIBuilderContext& inContext, double inMin, double inMax);
int32_t GetIntInRange(const std::string& inName, const XmlNode* inElement, const XmlNode* inStyle, int32_t inDefault,
                      const UIBuilderContext& inContext, int32_t inMin, int32_t inMax);
// "path:line: <name title="...">" naming where an element is written (the path and line when its
// document is being read, the title when it has one).
std::string DescribeElement(const XmlNode* inElement);
// Throws inError's text located at the element ("path:line: <name title=...>: " first), unless it
// is located there already; inLocation is the thrower's.
[[noreturn]] void ThrowLocatedAt(const XmlNode* inElement, const std::exception& inError, const std::string& inLocation,
                                 int inLine);

// Throws inError's text with the attribute named first ("attribute " name "=\"" value "\": "),
// unless it names the attribute already ("attribute " name, then "=" or a blank): then inError
// goes on unchanged. Called only in the handler of inError.
[[noreturn]] void ThrowNamingAttribute(const std::string& inName, const std::string& inValue,
                                       const std::exception& inError);
// Runs inUse, which reads, converts or checks the value of the attribute: whatever it throws is
// thrown again naming the attribute and its value (for checks whose own message names neither).
template <typename Use>
auto NamingAttribute(const std::string& inName, const std::string& inValue, Use&& inUse) -> decltype(inUse())
{
    try
    {
        return inUse();
    }
    catch (const std::exception& error)
    {
        ThrowNamingAttribute(inName, inValue, error);
    }
}
// The same for the attribute of an element (the element's, else the style's); inUse runs alone
// when neither has it.
template <typename Use>
auto NamingAttribute(const std::string& inName, const XmlNode* inElement, const XmlNode* inStyle, Use&& inUse)
    -> decltype(inUse())
{
    const XmlAttribute* attribute = GetAttribute(inName, inElement, inStyle);
    if (!attribute)
        return inUse();
    return NamingAttribute(inName, std::string(attribute->value(), attribute->value_size()), std::forward<Use>(inUse));
}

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

// The walk above over a context, for the readers that know xml_tools only (the parameter actions):
// every walk runs with the options given here; the context must outlive the reader.
class ContextTemplateReader : public xml_tools::ITemplateReader
{
public:
    ContextTemplateReader(UIBuilderContext& ioContext, uint32_t inOptions)
        : mContext(ioContext)
        , mOptions(inOptions)
    {
    }

    const StringConstants& GetStringConstants() const override { return mContext.mStringConstants; }
    const NumericConstants& GetNumericConstants() const override { return mContext.mNumericConstants; }
    void ForEachExpandedChild(XmlNode* inElement, const std::string& inChildName,
                              const ChildCallback& inCallback) override
    {
        BuildExpandedChildren(inElement, mContext, inChildName, inCallback, mOptions);
    }

private:
    UIBuilderContext& mContext;
    uint32_t mOptions;
};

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
