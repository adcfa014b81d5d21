/*
 * Produces an action that stores only the controller, by way of the IParamAction base; the element
 * is not looked at, so a null one is accepted, and a notification leaves the controller and its
 * parameters alone.
 */
#include "actions/XMLDataLoader.h"

namespace Norvane::WrapperLib {

IParamAction* XMLDataLoader::Create(XmlNode* /*inElement*/, const std::string& /*inElementName*/,
                                 const NameResolver& /*inResolver*/, BaseController* inController,
                                 Norvane::JuceNorvaneLib::DeclarativeUI::UIBuilderContext& /*ioContext*/)
{
    return new XMLDataLoader(inController);
}

XMLDataLoader::XMLDataLoader(BaseController* inController)
    : IParamAction(inController)
{
}

XMLDataLoader::~XMLDataLoader() = default;

void XMLDataLoader::ParamChangedNotification(uint32_t /*inParamId*/, const ParamValue* /*inValue*/, uint32_t /*inOrigin*/)
{
}

} // namespace Norvane::WrapperLib
