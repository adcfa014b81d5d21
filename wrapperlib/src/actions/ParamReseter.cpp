/*
 * Supplies an action that keeps just the controller, through the IParamAction base; Create looks
 * up no names, so it cannot fail on an unknown one, and a notification returns without writing to
 * any parameter.
 */
#include "actions/ParamReseter.h"

namespace Norvane::WrapperLib {

IParamAction* ParamReseter::Create(XmlNode* /*inElement*/, const std::string& /*inElementName*/,
                                 const NameResolver& /*inResolver*/, BaseController* inController,
                                 Norvane::JuceNorvaneLib::DeclarativeUI::UIBuilderContext& /*ioContext*/)
{
    return new ParamReseter(inController);
}

ParamReseter::ParamReseter(BaseController* inController)
    : IParamAction(inController)
{
}

ParamReseter::~ParamReseter() = default;

void ParamReseter::ParamChangedNotification(uint32_t /*inParamId*/, const ParamValue* /*inValue*/, uint32_t /*inOrigin*/)
{
}

} // namespace Norvane::WrapperLib
