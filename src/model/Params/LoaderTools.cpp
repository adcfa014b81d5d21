#include "Params/LoaderTools.h"

#include "CException.h"
#include "CLog.h"
#include "math/ArithmeticExpression.h"
#include "xml_tools.h"

#include <cmath>
#include <cstring>
#include <string>

namespace Norvane::WrapperLib::LoaderTools {

std::string ValueOf(const XmlAttribute* inAttribute)
{
    return std::string(inAttribute->value(), inAttribute->value_size());
}

namespace {

std::string RequiredValueOf(const XmlAttribute* inAttribute, const char* inName, const std::string& inContext,
                            const char* inFile, int inLine)
{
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
    if (!(truncated >= static_cast<double>(INT32_MIN) && truncated <= static_cast<double>(INT32_MAX)))
        return INT32_MIN;
    return static_cast<int32_t>(truncated);
}

} // namespace Norvane::WrapperLib::LoaderTools
