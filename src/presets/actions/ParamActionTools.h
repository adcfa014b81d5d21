#pragma once

// What the creators of the parameter actions share: reading their elements' attributes, resolving
// parameter names and the reserved parameters that tell a preset load.

#include "actions/IParamAction.h"

#include "Params/IParametersModifier.h"
#include "Params/ParamDescriptor.h"
#include "xml_tools.h"

#include <cstdint>
#include <string>

namespace Norvane::WrapperLib::ParamActionTools {

using XmlNode = IParamAction::XmlNode;
using XmlAttribute = rapidxml::xml_attribute<char>;
using Context = IParamAction::Context;

std::string NodeName(const XmlNode* inNode);
const XmlAttribute* FindAttribute(const XmlNode* inNode, const char* inName);
std::string AttributeText(const XmlAttribute* inAttribute);
// The attribute's text; throws "Attribute (" name ") required not defined" when it is missing.
std::string RequiredText(const XmlNode* inNode, const char* inName);
// A parameter name (string constants applied) to its identifier through the resolver;
// kNoParamId when the slot has no such parameter.
uint32_t Resolve(const std::string& inName, const IParamAction::NameResolver& inResolver, const Context& inContext);
// The same for a required attribute; an unknown name throws inTag + " Unknown parameter: " + name.
uint32_t ResolveRequired(const XmlNode* inNode, const char* inAttribute, const IParamAction::NameResolver& inResolver,
                         const Context& inContext, const std::string& inTag);
// The expression's value over the context's numeric constants (string constants applied first).
double Evaluate(const std::string& inText, const Context& inContext);

const ParamDescriptor& Descriptor(IParamActionHost* inController, uint32_t inParamId);
// The name of a parameter for messages: its descriptor's name, else the identifier.
std::string ParamName(IParamActionHost* inController, uint32_t inParamId);
// Slot 0's "PresetLoading" and "VST_PresetLoading"; kNoParamId when the instrument lacks it.
uint32_t PresetLoadingId(IParamActionHost* inController);
uint32_t VstPresetLoadingId(IParamActionHost* inController);
// A normalised value through the controller with origin 2: an internal parameter as 4 bytes, a
// host parameter through SetVstValue.
void WriteFloat(IParamActionHost* inController, uint32_t inParamId, float inValue);
// A host parameter's value, or an internal parameter's float (-1 when it holds no 4-byte float).
float ReadFloat(IParamActionHost* inController, uint32_t inParamId);
// The index of a discrete value: (nb - 1) x value in single precision, truncated; clamped to the
// items.
size_t ItemIndex(float inValue, size_t inNbItems);

} // namespace Norvane::WrapperLib::ParamActionTools
