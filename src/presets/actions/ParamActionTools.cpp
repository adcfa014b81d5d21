/*
 * Holds the listener bookkeeping of the parameter actions and the helpers their creators share.
 * Listen records each parameter it registers with, and the destructor walks that record to
 * unregister. The helpers take an attribute's text, apply the context's string constants and turn
 * the result into a parameter id or a number, while others read and write values through the
 * controller's parameters modifier.
 */
#include "actions/ParamActionTools.h"

#include "CException.h"
#include "CLog.h"
#include "Params/IParamManager.h"
#include "Params/ReservedParamNames.h"
#include "math/ArithmeticExpression.h"
#include "xml_tools.h"

#include <algorithm>

namespace Norvane::WrapperLib {

IParamAction::~IParamAction()
{
    // A parameter may have gone before the action, in which case GetParameter answers null and
    // there is nothing to unregister from. The controller itself must still be alive here.
    for (uint32_t paramId : mListenedParamIds)
        if (BaseParameter* parameter = mController->GetParameter(paramId))
            parameter->RemoveListener(this);
}

void IParamAction::Listen(uint32_t inParamId)
{
    mController->GetParamManager().GetParamInterface(inParamId)->AddListener(this);
    // Recorded after the registration, so an id whose lookup threw never reaches the destructor's
    // loop.
    mListenedParamIds.push_back(inParamId);
}

namespace ParamActionTools {

// Built from pointer and length because rapidxml can leave names and values without a terminating
// zero, depending on its parse flags.
std::string NodeName(const XmlNode* inNode) { return std::string(inNode->name(), inNode->name_size()); }

const XmlAttribute* FindAttribute(const XmlNode* inNode, const char* inName) { return inNode->first_attribute(inName); }

std::string AttributeText(const XmlAttribute* inAttribute)
{
    return std::string(inAttribute->value(), inAttribute->value_size());
}

std::string RequiredText(const XmlNode* inNode, const char* inName)
{
    const XmlAttribute* attribute = FindAttribute(inNode, inName);
    // Has to come before AttributeText, which dereferences the attribute.
    xml_tools::CheckRequiredAttribute(attribute, NLOG_FILE, __LINE__, inName);
    return AttributeText(attribute);
}

uint32_t Resolve(const std::string& inName, const IParamAction::NameResolver& inResolver, const Context& inContext)
{
    return inResolver(ApplyStringConstants(inName, inContext.GetStringConstants()));
}

uint32_t ResolveRequired(const XmlNode* inNode, const char* inAttribute, const IParamAction::NameResolver& inResolver,
                         const Context& inContext, const std::string& inTag)
{
    const std::string name = ApplyStringConstants(RequiredText(inNode, inAttribute), inContext.GetStringConstants());
    const uint32_t paramId = inResolver(name);
    if (paramId == kNoParamId)
        NTHROW(inTag + " Unknown parameter: " + name);
    return paramId;
}

double Evaluate(const std::string& inText, const Context& inContext)
{
    return ArithmeticExpression::evaluate(ApplyStringConstants(inText, inContext.GetStringConstants()),
                                          inContext.GetNumericConstants());
}

const ParamDescriptor& Descriptor(IParamActionHost* inController, uint32_t inParamId)
{
    return inController->GetParametersModifier().GetDescProxy().GetDescriptorFromParamId(inParamId);
}

std::string ParamName(IParamActionHost* inController, uint32_t inParamId)
{
    const std::string& name = Descriptor(inController, inParamId).mName;
    return name.empty() ? std::to_string(inParamId) : name;
}

uint32_t PresetLoadingId(IParamActionHost* inController)
{
    uint32_t paramId = kNoParamId;
    const IParametersModifier& parameters = inController->GetParametersModifier();
    // The answer decides, not the content of paramId, so a failed lookup gives kNoParamId whatever
    // it wrote there.
    return parameters.GetReservedParamId(ReservedParamIndex("PresetLoading"), paramId, 0) ? paramId : kNoParamId;
}

uint32_t VstPresetLoadingId(IParamActionHost* inController)
{
    uint32_t paramId = kNoParamId;
    const IParametersModifier& parameters = inController->GetParametersModifier();
    return parameters.GetReservedControlParamId(ReservedControlParamIndex("VST_PresetLoading"), paramId, 0)
               ? paramId
               : kNoParamId;
}

void WriteFloat(IParamActionHost* inController, uint32_t inParamId, float inValue)
{
    inController->GetParametersModifier().SetParamValue(inParamId, inValue);
}

float ReadFloat(IParamActionHost* inController, uint32_t inParamId)
{
    return inController->GetParametersModifier().GetParamValue(inParamId);
}

size_t ItemIndex(float inValue, size_t inNbItems)
{
    if (inNbItems == 0)
        return 0;
    // With 5 items, 0.5 gives 4 x 0.5 = 2 and 0.99 gives 3.96, truncated to 3; the last item needs
    // the full 1.0.
    const float scaled = static_cast<float>(inNbItems - 1) * inValue;
    // Written as a negation so that NaN, like zero and negative values, gives index 0 instead of
    // reaching the cast.
    if (!(scaled > 0.0f))
        return 0;
    // Values above 1 end here: 1.5 with 5 items gives 6, clamped to 4.
    return std::min(static_cast<size_t>(scaled), inNbItems - 1);
}

} // namespace ParamActionTools

} // namespace Norvane::WrapperLib
