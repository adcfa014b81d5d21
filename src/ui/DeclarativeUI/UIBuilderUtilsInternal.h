#pragma once

// Helpers shared by the attribute reader and the template expander.

#include "CException.h"
#include "xml_tools.h"

#include <rapidxml/rapidxml.hpp>

#include <string>

namespace Norvane::JuceNorvaneLib::DeclarativeUI::UIBuilderUtils::Internal {

constexpr const char* kLocation = "jucenorvanelib/src/DeclarativeUI/UIBuilderUtils";

[[noreturn]] inline void Fail(const std::string& inMessage, int inLine)
{
    throw CException(inMessage, kLocation, inLine);
}

inline std::string NameOf(const rapidxml::xml_node<char>* inNode)
{
    return std::string(inNode->name(), inNode->name_size());
}

inline std::string ValueOf(const rapidxml::xml_attribute<char>* inAttribute)
{
    return std::string(inAttribute->value(), inAttribute->value_size());
}

inline const rapidxml::xml_attribute<char>* OwnAttribute(const rapidxml::xml_node<char>* inNode,
                                                         const std::string& inName)
{
    return inNode->first_attribute(inName.c_str(), inName.size());
}

// The element's own attribute of that name; absent throws the required-attribute error located
// at inLocation.
inline std::string RequiredOwnValue(const rapidxml::xml_node<char>* inNode, const std::string& inName,
                                    const char* inLocation = kLocation)
{
    const rapidxml::xml_attribute<char>* attribute = OwnAttribute(inNode, inName);
    xml_tools::CheckRequiredAttribute(attribute, inLocation, __LINE__, inName);
    return ValueOf(attribute);
}

inline std::string RequiredMessage(const std::string& inName, const std::string& inErrorContext)
{
    return (inErrorContext.empty() ? std::string() : inErrorContext + ": ") + "Attribute (" + inName +
           ") required not defined";
}

// An existing constant whose name equals inName, contains it or is contained in it: the first in
// name order, or null.
template <typename Map>
const std::string* FindOverlappingName(const Map& inConstants, const std::string& inName)
{
    for (const auto& entry : inConstants)
        if (entry.first.find(inName) != std::string::npos || inName.find(entry.first) != std::string::npos)
            return &entry.first;
    return nullptr;
}

// Counts the elements and loop rounds of the outermost walk under way on this thread; the walks
// nested in it share its count. Charge() throws once the count passes kMaxExpansionSteps.
class ExpansionBudget
{
public:
    ExpansionBudget();
    ~ExpansionBudget();
    ExpansionBudget(const ExpansionBudget&) = delete;
    ExpansionBudget& operator=(const ExpansionBudget&) = delete;

    static void Charge();
};

// 32-bit truncation toward zero; a value the type cannot hold throws.
int32_t TruncatedInt(double inValue, const std::string& inWhat);

} // namespace Norvane::JuceNorvaneLib::DeclarativeUI::UIBuilderUtils::Internal
