#include "DeclarativeUI/UIBuilderUtils.h"

#include "CException.h"
#include "xml_tools.h"

namespace Norvane::JuceNorvaneLib::DeclarativeUI::UIBuilderUtils {

void BuildExpandedChildren(XmlNode* inElement, UIBuilderContext& /*ioContext*/, const std::string& inChildName,
                           const ChildCallback& inCallback, uint32_t /*inOptions*/)
{
    if (!inElement)
        return;
    for (XmlNode* child = inElement->first_node(); child; child = child->next_sibling())
    {
        if (child->type() != rapidxml::node_element)
            continue;
        if (!inChildName.empty() && inChildName != std::string(child->name(), child->name_size()))
            continue;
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

} // namespace Norvane::JuceNorvaneLib::DeclarativeUI::UIBuilderUtils
