/*
 * Creates an action whose only input is the controller, passed on to the IParamAction base; the
 * element name and resolver play no part, and a notification ends without a write, so it cannot
 * trigger further changes.
 */
#include "actions/ParamLinked.h"

namespace Norvane::WrapperLib {

IParamAction* ParamLinked::Create(XmlNode* /*inElement*/, const std::string& /*inElementName*/,
                                 const NameResolver& /*inResolver*/, BaseController* inController,
                                 Norvane::JuceNorvaneLib::DeclarativeUI::UIBuilderContext& /*ioContext*/)
{
    return new ParamLinked(inController);
}

ParamLinked::ParamLinked(BaseController* inController)
    : IParamAction(inController)
{
}

ParamLinked::~ParamLinked() = default;

void ParamLinked::ParamChangedNotification(uint32_t /*inParamId*/, const ParamValue* /*inValue*/, uint32_t /*inOrigin*/)
{
}

} // namespace Norvane::WrapperLib
