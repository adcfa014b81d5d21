/*
 * Turns the attributes of a GUI XML element into strings, booleans and numbers, with a style
 * element as fallback. The typed getters look the attribute up through GetAttribute; text then has
 * its string constants substituted, while numbers pass through GetOptionalDoubleAttribute, so
 * integers too are evaluated as doubles before being truncated and compared with their limit. A
 * default is returned before any of these checks, so the caller answers for its range. No state is
 * kept here: constants and variables come from the context passed in, which is only read. The last
 * two functions look constants up directly by name.
 */
#include "DeclarativeUI/UIBuilderUtils.h"

#include "DeclarativeUI/UIBuilderUtilsInternal.h"

#include "CException.h"
#include "math/ArithmeticExpression.h"
#include "xml_tools.h"

#include <cmath>
#include <cstdio>

namespace Norvane::JuceNorvaneLib::DeclarativeUI::UIBuilderUtils {

using namespace Internal;

namespace Internal {

// Truncates toward zero after checking that the result fits, since converting an out-of-range
// double to an integer is undefined behaviour.
int32_t TruncatedInt(double inValue, const std::string& inWhat)
{
    // The bounds are exclusive and one beyond the integer limits, because the fraction is dropped:
    // 2147483647.9 passes and gives 2147483647, -2147483648.5 gives -2147483648. The negated form
    // also catches NaN, for which both comparisons are false.
    if (!(inValue > -2147483649.0 && inValue < 2147483648.0))
        Fail(inWhat + " out of the 32-bit range: " + std::to_string(inValue), __LINE__);
    return static_cast<int32_t>(inValue);
}

} // namespace Internal

namespace {

std::string SixDecimals(double inValue)
{
    // Large enough for any double: "%f" writes up to 309 digits before the point, plus a sign, the
    // point, six decimals and the terminator.
    char text[400];
    std::snprintf(text, sizeof(text), "%f", inValue);
    return text;
}

// Overload resolution prefers this one to the template below for a double; int32_t and uint64_t
// take the template. Both must stay declared ahead of NotAbove, as argument-dependent lookup finds
// nothing for built-in types.
std::string Written(double inValue)
{
    return SixDecimals(inValue);
}

template <typename Integer>
std::string Written(Integer inValue)
{
    return std::to_string(inValue);
}

} // namespace

namespace Internal {

// The value, unless it passes the bound: then the error, after inPrefix.
template <typename T>
T NotAbove(const std::string& inPrefix, const std::string& inName, T inValue, T inMax)
{
    // The bound itself is accepted: with a maximum of 10, 10 is returned and 11 gives "too big: 11
    // (max 10)".
    if (inValue > inMax)
        Fail(inPrefix + "attribute " + inName + " too big: " + Written(inValue) + " (max " + Written(inMax) + ")",
             __LINE__);
    return inValue;
}

} // namespace Internal

namespace {

} // namespace

XmlAttribute* GetAttribute(const std::string& inName, const XmlNode* inElement, const XmlNode* inStyle)
{
    if (!inElement)
        Fail("Node null when accessing to attribute " + inName, __LINE__);
    // An attribute present on the element wins even when its value is empty; the style is
    // consulted only if the name is missing here.
    if (XmlAttribute* attribute = inElement->first_attribute(inName.c_str(), inName.size()))
        return attribute;
    return inStyle ? inStyle->first_attribute(inName.c_str(), inName.size()) : nullptr;
}

XmlNode* GetPredefinedStyleNode(const XmlAttribute* inStyleAttribute,
                                const std::map<std::string, XmlNode*>& inPredefinedStyles,
                                const StringConstants& inStringConstants)
{
    if (!inStyleAttribute)
        return nullptr;
    const std::string written = ValueOf(inStyleAttribute);
    auto found = inPredefinedStyles.find(written);
    // Substitution is the second try, so a style whose own name happens to contain a constant's
    // name is still found as written.
    if (found == inPredefinedStyles.end())
        found = inPredefinedStyles.find(ApplyStringConstants(written, inStringConstants));
    if (found == inPredefinedStyles.end())
        Fail("Style " + written + " not existing", __LINE__);
    return found->second;
}

std::string GetRequiredStringAttribute(const std::string& inName, const XmlNode* inElement, const XmlNode* inStyle,
                                       const StringConstants& inStringConstants, const std::string& inErrorContext)
{
    const XmlAttribute* attribute = GetAttribute(inName, inElement, inStyle);
    // Has to come before ValueOf, since the attribute is null here when neither the element nor
    // the style has it.
    xml_tools::CheckRequiredAttribute(attribute, kLocation, __LINE__, inName, inErrorContext);
    return ApplyStringConstants(ValueOf(attribute), inStringConstants);
}

std::string GetStringAttribute(const std::string& inName, const XmlNode* inElement, const XmlNode* inStyle,
                               const std::string& inDefault, const StringConstants& inStringConstants)
{
    const XmlAttribute* attribute = GetAttribute(inName, inElement, inStyle);
    return attribute ? ApplyStringConstants(ValueOf(attribute), inStringConstants) : inDefault;
}

// Chosen for temporaries, string literals included: the default is moved out instead of copied,
// and is left alone when the attribute exists.
std::string GetStringAttribute(const std::string& inName, const XmlNode* inElement, const XmlNode* inStyle,
                               std::string&& inDefault, const StringConstants& inStringConstants)
{
    const XmlAttribute* attribute = GetAttribute(inName, inElement, inStyle);
    return attribute ? ApplyStringConstants(ValueOf(attribute), inStringConstants) : std::move(inDefault);
}

bool GetBoolAttribute(const std::string& inName, const XmlNode* inElement, const XmlNode* inStyle, bool inDefault,
                      const UIBuilderContext& inContext)
{
    const XmlAttribute* attribute = GetAttribute(inName, inElement, inStyle);
    if (!attribute)
        return inDefault;
    // Only the numeric constants are passed on; unlike in EvaluateExpression, the context's
    // variables are not visible to a boolean.
    return xml_tools::GetBoolAttributeWithConstants(attribute, inName, inContext.mNumericConstants);
}

double EvaluateExpression(const std::string& inText, const UIBuilderContext& inContext)
{
    // Without variables the constants can be used directly, which spares asking the context for
    // the combined table.
    if (inContext.mVariables.empty())
        return ArithmeticExpression::evaluate(inText, inContext.mNumericConstants);
    return ArithmeticExpression::evaluate(inText, inContext.GetConstantsAndVariables());
}

std::pair<bool, double> GetOptionalDoubleAttribute(const std::string& inName, const XmlNode* inElement,
                                                   const XmlNode* inStyle, const UIBuilderContext& inContext)
{
    const XmlAttribute* attribute = GetAttribute(inName, inElement, inStyle);
    if (!attribute)
        return {false, 0.0};
    // The flag tells a written "0", which gives (true, 0.0), from a missing attribute, which gives
    // (false, 0.0).
    return {true, ReadNumber(inName, ValueOf(attribute), inContext)};
}

double GetBoundedDoubleAttribute(const std::string& inName, const XmlNode* inElement, const XmlNode* inStyle,
                                 double inDefault, const UIBuilderContext& inContext, double inMax)
{
    const auto [found, value] = GetOptionalDoubleAttribute(inName, inElement, inStyle, inContext);
    if (!found)
        return inDefault;
    // Two checks in turn: with inMax 16384, 20000 fails the first as "too big", while -2000000
    // passes it and is refused by the second. The second also holds when a caller gives an inMax
    // above kMaxMagnitude.
    return CheckedInRange(inName, NotAbove(std::string(), inName, value, inMax), -kMaxMagnitude, kMaxMagnitude);
}

double GetRequiredBoundedDoubleAttribute(const std::string& inName, const XmlNode* inElement, const XmlNode* inStyle,
                                         const UIBuilderContext& inContext, const std::string& inErrorContext,
                                         double inMax)
{
    const auto [found, value] = GetOptionalDoubleAttribute(inName, inElement, inStyle, inContext);
    if (!found)
        Fail(RequiredMessage(inName, inErrorContext), __LINE__);
    // The error context prefixes the "too big" message; CheckedInRange receives the attribute name
    // alone.
    return CheckedInRange(inName, NotAbove(inErrorContext + ": ", inName, value, inMax), -kMaxMagnitude,
                          kMaxMagnitude);
}

int32_t GetIntAttributeBounded(const std::string& inName, const XmlNode* inElement, const XmlNode* inStyle,
                               int32_t inDefault, const UIBuilderContext& inContext, int32_t inMax)
{
    const auto [found, value] = GetOptionalDoubleAttribute(inName, inElement, inStyle, inContext);
    if (!found)
        return inDefault;
    // Truncation precedes the comparison, so with a maximum of 10 a value of 10.9 becomes 10 and
    // is accepted. Below, only the 32-bit range limits the value.
    return NotAbove(std::string(), inName, TruncatedInt(value, "attribute " + inName), inMax);
}

// Values strictly between -1 and 0 truncate to 0 and are accepted. The number travels as a double,
// so above 2^53 not every integer can be told from its neighbours.
uint64_t GetIntAttributeBounded(const std::string& inName, const XmlNode* inElement, const XmlNode* inStyle,
                                uint64_t inDefault, const UIBuilderContext& inContext, uint64_t inMax)
{
    const auto [found, value] = GetOptionalDoubleAttribute(inName, inElement, inStyle, inContext);
    if (!found)
        return inDefault;
    // A negative value is refused as such, not counted as a very large number.
    if (value <= -1.0)
        Fail("attribute " + inName + " negative: " + Written(value), __LINE__);
    // The literal is 2^64, the first value uint64_t cannot hold, and a double represents it
    // exactly. This must precede the cast, which is undefined for larger values; the negation
    // refuses NaN too.
    if (!(value < 18446744073709551616.0))
        Fail("attribute " + inName + " out of the 64-bit range: " + std::to_string(value), __LINE__);
    return NotAbove(std::string(), inName, static_cast<uint64_t>(value), inMax);
}

} // namespace Norvane::JuceNorvaneLib::DeclarativeUI::UIBuilderUtils

namespace Norvane::JuceNorvaneLib::DeclarativeUI {

int32_t GetBoundedIntAttribute(const std::string& inName, const rapidxml::xml_node<char>* inElement,
                               const rapidxml::xml_node<char>* /*inIgnored*/, const UIBuilderContext& inContext,
                               const std::string& inErrorContext, int32_t inMax)
{
    using namespace UIBuilderUtils::Internal;
    // The null style switches the fallback off, so an attribute given only by a style counts as
    // missing.
    const auto [found, value] = UIBuilderUtils::GetOptionalDoubleAttribute(inName, inElement, nullptr, inContext);
    if (!found)
        Fail(RequiredMessage(inName, inErrorContext), __LINE__);
    // The context goes into both messages, so the 32-bit range error carries it as well as the
    // "too big" one.
    return NotAbove(inErrorContext + ": ", inName, TruncatedInt(value, inErrorContext + ": attribute " + inName),
                    inMax);
}

} // namespace Norvane::JuceNorvaneLib::DeclarativeUI

namespace Norvane::JuceNorvaneLib {

std::string GetConstStringAlias(const DeclarativeUI::UIBuilderContext& inContext, const std::string& inName)
{
    const auto found = inContext.mStringConstants.find(inName);
    if (found == inContext.mStringConstants.end())
        throw CException("String constant is missing : " + inName, "Norvane::JuceNorvaneLib::GetConstStringAlias",
                         __LINE__);
    // Returned by value, so the result stays valid if the constant is later changed or removed;
    // the text is handed over as stored, with no further substitution.
    return found->second;
}

// Searches the numeric constants only, not the variables. The error speaks of a font size whatever
// the name asked for.
float GetConstFloatAlias(const DeclarativeUI::UIBuilderContext& inContext, const std::string& inName)
{
    const auto found = inContext.mNumericConstants.find(inName);
    if (found == inContext.mNumericConstants.end())
        throw CException("Font size constant is missing : " + inName, "Norvane::JuceNorvaneLib::GetConstFloatAlias",
                         __LINE__);
    // Narrowing to float can round: a float keeps about seven significant digits.
    return static_cast<float>(found->second);
}

} // namespace Norvane::JuceNorvaneLib
