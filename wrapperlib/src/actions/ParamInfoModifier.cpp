/*
 * Makes an action from the controller alone, which goes to the IParamAction base; Create leaves
 * the resolver and builder context untouched, and a notification returns without reading the value
 * or changing a parameter.
 */
#include "actions/ParamInfoModifier.h"

namespace Norvane::WrapperLib {

IParamAction* ParamInfoModifier::Create(XmlNode* /*inElement*/, const NameResolver& /*inResolver*/, BaseController* inController,
                                 Norvane::JuceNorvaneLib::DeclarativeUI::UIBuilderContext& /*ioContext*/)
{
    return new ParamInfoModifier(inController);
}

ParamInfoModifier::ParamInfoModifier(BaseController* inController)
    : IParamAction(inController)
{
}

ParamInfoModifier::~ParamInfoModifier() = default;

void ParamInfoModifier::ParamChangedNotification(uint32_t /*inParamId*/, const ParamValue* /*inValue*/, uint32_t /*inOrigin*/)
{
}

} // namespace Norvane::WrapperLib
