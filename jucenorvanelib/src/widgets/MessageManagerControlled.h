#pragma once

#include "DeclarativeUI/TooltipManager.h"
#include "DeclarativeUI/UIBuilderContext.h"

#include <rapidxml/rapidxml.hpp>

#include <string>

namespace Norvane::JuceNorvaneLib {

// The editor's shared message panel as the GUI XML declares it.
class MessageManagerControlled : public MessageManager
{
public:
    using MessageManager::MessageManager;

    static MessageManagerControlled* Create(rapidxml::xml_node<char>* inNode, const std::string& inTitle,
                                            DeclarativeUI::UIBuilderContext& ioContext);
};

} // namespace Norvane::JuceNorvaneLib
