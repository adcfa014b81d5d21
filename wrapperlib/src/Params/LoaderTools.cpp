/*
 * Small helpers that turn XML attributes into strings, and expression text into numbers. A lookup
 * yields null for a missing node or attribute, which the required and optional readers then handle
 * differently.
 */
#include "Params/LoaderTools.h"

#include "math/ArithmeticExpression.h"
#include "xml_tools.h"

#include <cmath>
#include <cstring>

namespace Norvane::WrapperLib::LoaderTools {

XmlAttribute* FindAttribute(const XmlNode* inNode, const char* inName)
{
    return inNode ? inNode->first_attribute(inName, std::strlen(inName)) : nullptr;
}

std::string ValueOf(const XmlAttribute* inAttribute)
{
    return std::string(inAttribute->value(), inAttribute->value_size());
}

std::string RequiredValue(const XmlNode* inNode, const char* inName, const std::string& inContext, const char* inFile,
                          int inLine)
{
    const XmlAttribute* attribute = FindAttribute(inNode, inName);
    // Must precede ValueOf, which dereferences the attribute without a null test.
    xml_tools::CheckRequiredAttribute(attribute, inFile, inLine, inName, inContext);
    return ValueOf(attribute);
}

std::string OptionalValue(const XmlNode* inNode, const char* inName, const std::string& inDefault)
{
    const XmlAttribute* attribute = FindAttribute(inNode, inName);
    return attribute ? ValueOf(attribute) : inDefault;
}

double EvaluateExpression(const std::string& inText, const std::map<std::string, double>& inConstants)
{
    // The parser bounds its own nesting depth, so no text can exhaust the stack.
    return Norvane::ArithmeticExpression::evaluate(inText, inConstants);
}

int32_t TruncateToInt32(double inValue)
{
    const double truncated = std::trunc(inValue);
    // Casting an out-of-range double is undefined, so the range is tested first. The negated form
    // also catches NaN, which fails both comparisons: 2147483647.9 truncates to 2147483647 and is
    // kept, while 2147483648.0 gives INT32_MIN.
    if (!(truncated >= static_cast<double>(INT32_MIN) && truncated <= static_cast<double>(INT32_MAX)))
        return INT32_MIN;
    return static_cast<int32_t>(truncated);
}

} // namespace Norvane::WrapperLib::LoaderTools
