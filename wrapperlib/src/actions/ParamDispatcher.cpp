/*
 * Builds an action that holds nothing of its own beyond the controller handed to the IParamAction
 * base; Create ignores its other arguments, and a change notification returns at once, so its
 * value pointer is never read.
 */
#include "actions/ParamDispatcher.h"

namespace Norvane::WrapperLib {

IParamAction* ParamDispatcher::Create(XmlNode* /*inElement*/, const std::string& /*inElementName*/,
                                 const NameResolver& /*inResolver*/, BaseController* inController,
                                 Norvane::JuceNorvaneLib::DeclarativeUI::UIBuilderContext& /*ioContext*/)
{
    return new ParamDispatcher(inController);
}

ParamDispatcher::ParamDispatcher(BaseController* inController)
    : IParamAction(inController)
{
}

ParamDispatcher::~ParamDispatcher() = default;

void ParamDispatcher::ParamChangedNotification(uint32_t /*inParamId*/, const ParamValue* /*inValue*/, uint32_t /*inOrigin*/)
{
}

} // namespace Norvane::WrapperLib
