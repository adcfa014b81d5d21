/*
 * Turns the text of XML attributes into strings, floats and booleans, and evaluates numeric
 * expressions, keeping nothing between calls. The float readers try ReadPlainInteger first and
 * build a string for the standard conversion only when it declines. Both RequiredValue forms
 * differ just in how they find the attribute and share one path for the missing case.
 * CheckAttributeSizes walks a whole tree, so one call bounds the text the other helpers may copy
 * from it.
 */
#include "Params/LoaderTools.h"

#include "CException.h"
#include "CLog.h"
#include "math/ArithmeticExpression.h"
#include "xml_tools.h"

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>

namespace Norvane::WrapperLib::LoaderTools {

std::string ValueOf(const XmlAttribute* inAttribute)
{
    // The size is passed because a rapidxml value need not end in a zero byte.
    return std::string(inAttribute->value(), inAttribute->value_size());
}

bool ReadPlainInteger(const XmlAttribute* inAttribute, float& outValue)
{
    const char* const text = inAttribute->value();
    const size_t size = inAttribute->value_size();
    const bool negative = size > 0 && text[0] == '-';
    const size_t first = negative ? 1 : 0;
    // Nine digits at most keep the largest value, 999999999, within int32_t. An empty text or a
    // lone '-' is refused here too.
    if (size == first || size - first > 9)
        return false;
    int32_t value = 0;
    for (size_t index = first; index < size; ++index)
    {
        // A character below '0' wraps to a huge unsigned number, so one comparison refuses both
        // sides: '/' gives 4294967295 and ':' gives 10.
        const unsigned digit = static_cast<unsigned>(static_cast<unsigned char>(text[index])) - '0';
        if (digit > 9)
            return false;
        value = value * 10 + static_cast<int32_t>(digit);
    }
    // The sign is applied after the conversion to float, so "-0" gives -0.0f, which an integer
    // could not hold.
    const float magnitude = static_cast<float>(value);
    outValue = negative ? -magnitude : magnitude;
    return true;
}

float ReadStof(const XmlAttribute* inAttribute)
{
    float value = 0.0f;
    return ReadPlainInteger(inAttribute, value) ? value : std::stof(ValueOf(inAttribute));
}

// Text that starts with no number gives 0 here, where ReadStof throws.
float ReadAtofAsFloat(const XmlAttribute* inAttribute)
{
    float value = 0.0f;
    return ReadPlainInteger(inAttribute, value) ? value
                                                : static_cast<float>(std::atof(ValueOf(inAttribute).c_str()));
}

namespace {

std::string RequiredValueOf(const XmlAttribute* inAttribute, const char* inName, const std::string& inContext,
                            const char* inFile, int inLine)
{
    // ValueOf reads through the pointer, so this call must not return when the attribute is null.
    if (!inAttribute)
        xml_tools::CheckRequiredAttribute(inAttribute, CLog::SourceFileName(inFile), inLine, inName, inContext);
    return ValueOf(inAttribute);
}

} // namespace

std::string RequiredValue(const XmlNode* inNode, const char* inName, const std::string& inContext, const char* inFile,
                          int inLine)
{
    return RequiredValueOf(FindAttribute(inNode, inName), inName, inContext, inFile, inLine);
}

std::string RequiredValue(const AttributeLookup& inAttributes, const char* inName, const std::string& inContext,
                          const char* inFile, int inLine)
{
    return RequiredValueOf(inAttributes.Find(inName), inName, inContext, inFile, inLine);
}

std::string OptionalValue(const AttributeLookup& inAttributes, const char* inName, const std::string& inDefault)
{
    const XmlAttribute* attribute = inAttributes.Find(inName);
    return attribute ? ValueOf(attribute) : inDefault;
}

bool ReadBoolValue(const XmlAttribute* inAttribute, const std::string& inContext)
{
    // A missing attribute or a longer text such as "true" or "01" falls through to
    // GetBoolAttribute.
    if (inAttribute && inAttribute->value_size() == 1)
    {
        if (inAttribute->value()[0] == '0')
            return false;
        if (inAttribute->value()[0] == '1')
            return true;
    }
    return xml_tools::GetBoolAttribute(inAttribute, inContext);
}

std::string OptionalValue(const XmlNode* inNode, const char* inName, const std::string& inDefault)
{
    const XmlAttribute* attribute = FindAttribute(inNode, inName);
    return attribute ? ValueOf(attribute) : inDefault;
}

void CheckAttributeSizes(const XmlNode* inRoot, const std::string& inPath)
{
    // Walked without recursion: every element, then its children, then its next sibling.
    const XmlNode* node = inRoot;
    while (node)
    {
        for (const XmlAttribute* attribute = node->first_attribute(); attribute; attribute = attribute->next_attribute())
            if (attribute->value_size() > kMaxAttributeSize)
                throw CException("Attribute (" + std::string(attribute->name(), attribute->name_size()) +
                                     ") too long: " + std::to_string(attribute->value_size()) +
                                     " characters, at most " + std::to_string(kMaxAttributeSize) + ", in " + inPath,
                                 NLOG_FILE, __LINE__);
        if (const XmlNode* child = node->first_node())
        {
            node = child;
            continue;
        }
        // Climbs from a childless node to the nearest one with a next sibling: under a root
        // holding a(b) and c, b climbs to a, then the walk moves to c. The root is tested before
        // next_sibling, which rapidxml allows only on a node with a parent, and its own siblings
        // are not visited.
        while (node && node != inRoot && !node->next_sibling())
            node = node->parent();
        node = node && node != inRoot ? node->next_sibling() : nullptr;
    }
}

double EvaluateExpression(const std::string& inText, const std::map<std::string, double>& inConstants)
{
    // The parser bounds its own nesting depth, so no text can exhaust the stack.
    return Norvane::ArithmeticExpression::evaluate(inText, inConstants);
}

int32_t TruncateToInt32(double inValue)
{
    const double truncated = std::trunc(inValue);
    // The negated test also catches NaN, which fails both comparisons. Casting such a value would
    // be undefined. 2147483647.9 truncates to 2147483647 and passes; 2147483648.0 gives INT32_MIN.
    if (!(truncated >= static_cast<double>(INT32_MIN) && truncated <= static_cast<double>(INT32_MAX)))
        return INT32_MIN;
    return static_cast<int32_t>(truncated);
}

} // namespace Norvane::WrapperLib::LoaderTools
