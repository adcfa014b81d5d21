#pragma once

#include "actions/IParamAction.h"

namespace Norvane::WrapperLib {

// Changes a parameter's name, default and unit when a source parameter changes.
// Its element is not read yet: the action watches no parameter.
class ParamInfoModifier : public IParamAction
{
public:
    // A new action for the element, owned by the caller.
    static IParamAction* Create(XmlNode* inElement, const NameResolver& inResolver, BaseController* inController,
                                Norvane::JuceNorvaneLib::DeclarativeUI::UIBuilderContext& ioContext);

    explicit ParamInfoModifier(BaseController* inController);
    ~ParamInfoModifier() override;

    void ParamChangedNotification(uint32_t inParamId, const ParamValue* inValue, uint32_t inOrigin) override;
};

} // namespace Norvane::WrapperLib
