/*
 * Creates the message panel for the GUI XML from its title alone; neither the node nor the builder
 * context is read.
 */
#include "widgets/MessageManagerControlled.h"

namespace Norvane::JuceNorvaneLib {

MessageManagerControlled* MessageManagerControlled::Create(rapidxml::xml_node<char>* /*inNode*/,
                                                           const std::string& inTitle,
                                                           DeclarativeUI::UIBuilderContext& /*ioContext*/)
{
    return new MessageManagerControlled(inTitle);
}

} // namespace Norvane::JuceNorvaneLib
