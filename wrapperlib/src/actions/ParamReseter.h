#pragma once

#include "actions/IParamAction.h"

namespace Norvane::WrapperLib {

// Resets a group of parameters when a source parameter changes.
// Its element is not read yet: the action watches no parameter.
class ParamReseter : public IParamAction
{
public:
    // A new action for the element, owned by the caller.
    static IParamAction* Create(XmlNode* inElement, const std::string& inElementName, const NameResolver& inResolver,
                                BaseController* inController,
                                Norvane::JuceNorvaneLib::DeclarativeUI::UIBuilderContext& ioContext);

    explicit ParamReseter(BaseController* inController);
    ~ParamReseter() override;

    void ParamChangedNotification(uint32_t inParamId, const ParamValue* inValue, uint32_t inOrigin) override;
};

} // namespace Norvane::WrapperLib
