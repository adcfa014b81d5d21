/*
 * Gives the same neutral answers whatever the arguments: no parameter controller, no custom
 * component, no parameter id and an empty list path.
 */
#include "GUI/JucedUIBuilder.h"

#include "DeclarativeUI/SmartComponent.h"

namespace Norvane::WrapperLib {

JucedUIBuilder::~JucedUIBuilder() = default;

std::unique_ptr<JucedUIBuilder::IParameterController>
JucedUIBuilder::CreateParameterController(int32_t /*inParamId*/, SmartComponent* /*inComponent*/,
                                          IViewControlled* /*inOwner*/)
{
    // The empty pointer leaves the caller owning nothing, so it must be tested before use.
    return nullptr;
}

void JucedUIBuilder::SetControllerParamId(IParameterController* /*inController*/, int32_t /*inParamId*/) {}

void JucedUIBuilder::DumpParametersInfo(bool /*inIncludeMidiHelpers*/) {}

JucedUIBuilder::SmartComponent* JucedUIBuilder::CreateCustomComponent(XmlNode* /*inElement*/, const std::string& /*inTitle*/)
{
    return nullptr;
}

int32_t JucedUIBuilder::GetParamIdFromName(const std::string& /*inComponentName*/, const std::string& /*inParamName*/,
                                           bool& /*ioInternal*/)
{
    // ioInternal keeps the value the caller gave it, so only the negative result tells that no id
    // was found.
    return -1;
}

std::string JucedUIBuilder::GetParamListPath() const
{
    return {};
}

} // namespace Norvane::WrapperLib
