#pragma once

#include "actions/IParamAction.h"

namespace Norvane::WrapperLib {

// Keeps linked parameters in step.
// Its element is not read yet: the action watches no parameter.
class ParamLinked : public IParamAction
{
public:
    // A new action for the element, owned by the caller.
    static IParamAction* Create(XmlNode* inElement, const std::string& inElementName, const NameResolver& inResolver,
                                BaseController* inController,
                                Norvane::JuceNorvaneLib::DeclarativeUI::UIBuilderContext& ioContext);

    explicit ParamLinked(BaseController* inController);
    ~ParamLinked() override;

    void ParamChangedNotification(uint32_t inParamId, const ParamValue* inValue, uint32_t inOrigin) override;
};

} // namespace Norvane::WrapperLib
