#include "DeclarativeUI/UIBuilderUtils.h"

#include "CException.h"
#include "math/ArithmeticExpression.h"
#include "xml_tools.h"

#include <cctype>
#include <vector>

namespace Norvane::JuceNorvaneLib::DeclarativeUI::UIBuilderUtils {

namespace {

constexpr const char* kForOnlyMessage = "<array> and <replace> nodes are not supported in this context. Use <for> instead.";

void Fail(const std::string& inMessage, int inLine)
{
    throw CException(inMessage, "jucenorvanelib/src/DeclarativeUI/UIBuilderUtils", inLine);
}

std::string NameOf(const XmlNode* inNode) { return std::string(inNode->name(), inNode->name_size()); }

const XmlAttribute* FindAttribute(const XmlNode* inNode, const std::string& inName)
{
    return inNode->first_attribute(inName.c_str(), inName.size());
}

std::string ValueOf(const XmlAttribute* inAttribute)
{
    return std::string(inAttribute->value(), inAttribute->value_size());
}

bool HasChildNamed(const XmlNode* inNode, const char* inName)
{
    return inNode->first_node(inName) != nullptr;
}

// An existing constant whose name equals inName, contains it or is contained in it: the first in
// name order, or null.
template <typename Map>
const std::string* FindOverlappingName(const Map& inConstants, const std::string& inName)
{
    for (const auto& entry : inConstants)
        if (entry.first == inName || entry.first.find(inName) != std::string::npos ||
            inName.find(entry.first) != std::string::npos)
            return &entry.first;
    return nullptr;
}

// Refuses a new constant whose name would be mistaken for another one's in substitutions.
template <typename Map>
void CheckNewConstant(const Map& inConstants, const std::string& inName, const std::string& inTemplate,
                      const char* inSameNameEnd)
{
    const std::string* other = FindOverlappingName(inConstants, inName);
    if (!other)
        return;
    if (*other == inName)
        Fail("<" + inTemplate + ">: constant " + inName + " must not exist " + inSameNameEnd, __LINE__);
    Fail("Conflict in constant names in <" + inTemplate + "> node (one is a substring of the other): " + inName +
             " vs " + *other + " ",
         __LINE__);
}

int32_t TruncatedInt(double inValue)
{
    if (!(inValue > -2147483649.0 && inValue < 2147483648.0))
        Fail("Value out of the 32-bit range: " + std::to_string(inValue), __LINE__);
    return static_cast<int32_t>(inValue);
}

double Evaluate(const std::string& inText, const UIBuilderContext& inContext)
{
    return ArithmeticExpression::evaluate(ApplyStringConstants(inText, inContext.mStringConstants),
                                          inContext.mNumericConstants);
}

struct ForLoopSource
{
    std::string mConstantName;
    std::string mFirst;
    std::string mLast;
    std::string mCurrent;
    bool mDescending = false;
    bool mInclusive = true;
    int32_t mIncrement = 1;
    bool mLetters = false;
};

std::vector<ForLoopSource> ReadForLoopSources(const XmlNode* inFor, const UIBuilderContext& inContext)
{
    std::vector<ForLoopSource> sources;
    const XmlAttribute* inclusiveAttribute = FindAttribute(inFor, "inclusive");
    const bool inclusive = !inclusiveAttribute ||
                           xml_tools::GetBoolAttributeWithAllConstants(inclusiveAttribute, "for", inContext.mNumericConstants,
                                                                       inContext.mStringConstants);
    int64_t previousCount = 0;
    for (int index = 1;; ++index)
    {
        const std::string suffix = index == 1 ? std::string() : std::to_string(index);
        const XmlAttribute* source = FindAttribute(inFor, "src" + suffix);
        if (!source)
        {
            if (index == 1)
                Fail("<for>: requires at least one src.", __LINE__);
            break;
        }
        const XmlAttribute* from = FindAttribute(inFor, "from" + suffix);
        const XmlAttribute* to = FindAttribute(inFor, "to" + suffix);
        if (!from || !to)
            Fail("<for>: src" + suffix + " needs from" + suffix + " and to" + suffix + ".", __LINE__);

        ForLoopSource loop;
        loop.mConstantName = ValueOf(source);
        loop.mInclusive = inclusive;
        if (const XmlAttribute* increment = FindAttribute(inFor, "inc" + suffix))
        {
            const double value = Evaluate(ValueOf(increment), inContext);
            if (!(value >= 1.0 && value <= 2147483647.0))
                Fail("<for>: inc" + suffix + " must be a whole number from 1 to 2147483647: " + ValueOf(increment),
                     __LINE__);
            loop.mIncrement = static_cast<int32_t>(value);
        }
        const std::string fromText = ValueOf(from);
        const std::string toText = ValueOf(to);
        int64_t first = 0;
        int64_t last = 0;
        if (fromText.size() == 1 && toText.size() == 1 && std::isalpha(static_cast<unsigned char>(fromText[0])) &&
            std::isalpha(static_cast<unsigned char>(toText[0])))
        {
            loop.mLetters = true;
            const char firstLetter = fromText[0];
            const char lastLetter = std::isupper(static_cast<unsigned char>(firstLetter))
                                        ? static_cast<char>(std::toupper(static_cast<unsigned char>(toText[0])))
                                        : static_cast<char>(std::tolower(static_cast<unsigned char>(toText[0])));
            loop.mFirst = std::string(1, firstLetter);
            loop.mLast = std::string(1, lastLetter);
            first = firstLetter;
            last = lastLetter;
        }
        else
        {
            first = TruncatedInt(Evaluate(fromText, inContext));
            last = TruncatedInt(Evaluate(toText, inContext));
            loop.mFirst = std::to_string(first);
            loop.mLast = std::to_string(last);
        }
        loop.mDescending = last < first;
        const int64_t span = (last > first ? last - first : first - last) + 1;
        const int64_t count = span / loop.mIncrement;
        if ((span + loop.mIncrement - 1) / loop.mIncrement > kMaxForValues)
            Fail("<for>: src" + suffix + " (" + loop.mConstantName + ") runs over more than " +
                     std::to_string(kMaxForValues) + " values: from " + fromText + " to " + toText,
                 __LINE__);
        if (previousCount >= 1 && count != previousCount)
            Fail("<for>: All src must have the same number of values (" + std::to_string(count) + " values for " +
                     loop.mConstantName + " conflicts with " + std::to_string(previousCount) + " for previous srcs.",
                 __LINE__);
        previousCount = count;
        sources.push_back(std::move(loop));
    }
    return sources;
}

void EndForLoopSource(const ForLoopSource& inSource, UIBuilderContext& ioContext, bool inNumeric)
{
    ioContext.mStringConstants.erase(inSource.mConstantName);
    if (inNumeric && !inSource.mLetters)
        ioContext.mNumericConstants.erase(inSource.mConstantName);
}

// One step of a source; false at the end of the loop. A range that is no whole multiple of the
// increment ends at the first value past its last one.
bool StepForLoopSource(ForLoopSource& ioSource, UIBuilderContext& ioContext, bool inNumeric)
{
    if (ioSource.mCurrent == ioSource.mLast)
    {
        EndForLoopSource(ioSource, ioContext, inNumeric);
        return false;
    }
    if (ioSource.mCurrent.empty())
    {
        CheckNewConstant(ioContext.mStringConstants, ioSource.mConstantName, "for", "!!");
        if (inNumeric)
            CheckNewConstant(ioContext.mNumericConstants, ioSource.mConstantName, "for", "!");
        ioSource.mCurrent = ioSource.mFirst;
    }
    else
    {
        const int64_t current = ioSource.mLetters ? ioSource.mCurrent[0] : std::stoll(ioSource.mCurrent);
        const int64_t last = ioSource.mLetters ? ioSource.mLast[0] : std::stoll(ioSource.mLast);
        const int64_t next = ioSource.mDescending ? current - ioSource.mIncrement : current + ioSource.mIncrement;
        if (ioSource.mDescending ? next < last : next > last)
        {
            EndForLoopSource(ioSource, ioContext, inNumeric);
            return false;
        }
        ioSource.mCurrent = ioSource.mLetters ? std::string(1, static_cast<char>(next)) : std::to_string(next);
    }
    if (!ioSource.mInclusive && ioSource.mCurrent == ioSource.mLast)
    {
        EndForLoopSource(ioSource, ioContext, inNumeric);
        return false;
    }
    if (inNumeric && !ioSource.mLetters)
        ioContext.mNumericConstants[ioSource.mConstantName] = static_cast<double>(std::stoll(ioSource.mCurrent));
    ioContext.mStringConstants[ioSource.mConstantName] = ioSource.mCurrent;
    return true;
}

void ExpandFor(XmlNode* inFor, UIBuilderContext& ioContext, const std::string& inChildName,
               const ChildCallback& inCallback, uint32_t inOptions)
{
    std::vector<ForLoopSource> sources = ReadForLoopSources(inFor, ioContext);
    const bool numeric = (inOptions & kExpandNumericConstants) != 0;
    for (;;)
    {
        bool goesOn = true;
        for (ForLoopSource& source : sources)
            if (!StepForLoopSource(source, ioContext, numeric))
                goesOn = false;
        if (!goesOn)
        {
            // Sources that stepped on in the last round lose their constant too.
            for (const ForLoopSource& source : sources)
                EndForLoopSource(source, ioContext, numeric);
            return;
        }
        BuildExpandedChildren(inFor, ioContext, inChildName, inCallback, inOptions);
    }
}

void ExpandIf(XmlNode* inIf, UIBuilderContext& ioContext, const std::string& inChildName,
              const ChildCallback& inCallback, uint32_t inOptions)
{
    const XmlAttribute* constant = FindAttribute(inIf, "constant");
    xml_tools::CheckRequiredAttribute(constant, __FILE__, __LINE__, "constant", "if");
    const int32_t value = TruncatedInt(Evaluate(ValueOf(constant), ioContext));
    bool expand = false;
    if (FindAttribute(inIf, "positive_or_negative"))
        expand = value >= 1;
    else if (value == 1)
        expand = true;
    else if (value != 0)
        Fail("<if>: constant must evaluate to 0 or 1.", __LINE__);
    if (expand)
        BuildExpandedChildren(inIf, ioContext, inChildName, inCallback, inOptions);
}

void ExpandWith(XmlNode* inWith, UIBuilderContext& ioContext, const std::string& inChildName,
                const ChildCallback& inCallback, uint32_t inOptions)
{
    std::vector<std::pair<std::string, std::string>> strings;
    std::vector<std::pair<std::string, double>> numbers;
    for (int index = 1;; ++index)
    {
        const std::string suffix = index == 1 ? std::string() : std::to_string(index);
        const XmlAttribute* source = FindAttribute(inWith, "src" + suffix);
        if (!source)
            break;
        const XmlAttribute* text = FindAttribute(inWith, "string" + suffix);
        const XmlAttribute* number = FindAttribute(inWith, "double" + suffix);
        if (text && number)
            Fail("<with>: src" + suffix + " can't have both string" + suffix + " and double" + suffix + ".", __LINE__);
        if (!text && !number)
            Fail("<with>: src" + suffix + " needs string" + suffix + " or double" + suffix + ".", __LINE__);
        if (text)
            strings.emplace_back(ValueOf(source), ApplyStringConstants(ValueOf(text), ioContext.mStringConstants));
        else
            numbers.emplace_back(ValueOf(source),
                                 ArithmeticExpression::evaluate(ValueOf(number), ioContext.mNumericConstants));
    }
    for (const auto& [name, value] : strings)
    {
        CheckNewConstant(ioContext.mStringConstants, name, "with", "!!");
        ioContext.mStringConstants[name] = value;
    }
    for (const auto& [name, value] : numbers)
    {
        CheckNewConstant(ioContext.mNumericConstants, name, "with", "!");
        ioContext.mNumericConstants[name] = value;
    }
    BuildExpandedChildren(inWith, ioContext, inChildName, inCallback, inOptions);
    for (const auto& definition : strings)
        ioContext.mStringConstants.erase(definition.first);
    for (const auto& definition : numbers)
        ioContext.mNumericConstants.erase(definition.first);
}

} // namespace

void BuildExpandedChildren(XmlNode* inElement, UIBuilderContext& ioContext, const std::string& inChildName,
                           const ChildCallback& inCallback, uint32_t inOptions)
{
    if (!inElement)
        return;
    if (HasChildNamed(inElement, "replace") || HasChildNamed(inElement, "group"))
    {
        if (!(inOptions & kExpandForOnly) && HasChildNamed(inElement, "for"))
            Fail("Can't mix <for> and <replace> inside the same node", __LINE__);
        // Blocks with aliases are not expanded by this builder in any context yet.
        Fail(kForOnlyMessage, __LINE__);
    }
    for (XmlNode* child = inElement->first_node(); child; child = child->next_sibling())
    {
        if (child->type() != rapidxml::node_element)
            continue;
        const std::string name = NameOf(child);
        if (name == "for")
            ExpandFor(child, ioContext, inChildName, inCallback, inOptions);
        else if (name == "if")
            ExpandIf(child, ioContext, inChildName, inCallback, inOptions);
        else if (name == "with")
            ExpandWith(child, ioContext, inChildName, inCallback, inOptions);
        else if (name == "array")
            Fail(kForOnlyMessage, __LINE__);
        else if (inChildName.empty() || inChildName == name)
            inCallback(child);
    }
}

void ForEachChildNode(XmlNode* inElement, UIBuilderContext& ioContext, const ChildCallback& inCallback,
                      uint32_t inOptions)
{
    BuildExpandedChildren(inElement, ioContext, std::string(), inCallback, inOptions);
}

XmlNode* GetPredefinedStyleNode(const XmlAttribute* inStyleAttribute,
                                const std::map<std::string, XmlNode*>& inPredefinedStyles,
                                const std::map<std::string, std::string>& inStringConstants)
{
    if (!inStyleAttribute)
        return nullptr;
    const std::string name = ApplyStringConstants(
        std::string(inStyleAttribute->value(), inStyleAttribute->value_size()), inStringConstants);
    const auto found = inPredefinedStyles.find(name);
    return found == inPredefinedStyles.end() ? nullptr : found->second;
}

XmlAttribute* GetAttribute(const std::string& inName, const XmlNode* inElement, const XmlNode* inStyle)
{
    if (!inElement)
        throw CException("Node null when accessing to attribute " + inName, __FILE__, __LINE__);
    if (XmlAttribute* attribute = inElement->first_attribute(inName.c_str(), inName.size()))
        return attribute;
    return inStyle ? inStyle->first_attribute(inName.c_str(), inName.size()) : nullptr;
}

bool GetBoolAttribute(const std::string& inName, const XmlNode* inElement, const XmlNode* inStyle, bool inDefault,
                      const UIBuilderContext& inContext)
{
    const XmlAttribute* attribute = GetAttribute(inName, inElement, inStyle);
    if (!attribute)
        return inDefault;
    return xml_tools::GetBoolAttributeWithAllConstants(attribute, std::string(inElement->name(), inElement->name_size()),
                                                       inContext.mNumericConstants, inContext.mStringConstants);
}

std::string GetStringAttribute(const std::string& inName, const XmlNode* inElement, const XmlNode* inStyle,
                               const std::string& inDefault, const UIBuilderContext& inContext)
{
    const XmlAttribute* attribute = GetAttribute(inName, inElement, inStyle);
    if (!attribute)
        return inDefault;
    return ApplyStringConstants(std::string(attribute->value(), attribute->value_size()), inContext.mStringConstants);
}

void OverrideConstants(const std::map<std::string, std::string>& inOverrides,
                       std::map<std::string, std::string>& ioStringConstants)
{
    for (const auto& [name, value] : inOverrides)
    {
        const auto found = ioStringConstants.find(name);
        if (found == ioStringConstants.end())
            NTHROW("Constants " + name + " has not be defined in constants");
        found->second = ApplyStringConstants(value, ioStringConstants);
    }
}

} // namespace Norvane::JuceNorvaneLib::DeclarativeUI::UIBuilderUtils
