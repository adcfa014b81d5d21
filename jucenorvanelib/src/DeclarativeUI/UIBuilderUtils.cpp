#include "DeclarativeUI/UIBuilderUtils.h"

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

} // namespace Norvane::JuceNorvaneLib::DeclarativeUI::UIBuilderUtils
