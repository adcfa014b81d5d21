#pragma once

#include "DeclarativeUI/ParametersAttributes.h"
#include "DeclarativeUI/UIBuilderContext.h"

#include <rapidxml/rapidxml.hpp>

#include <cstdint>
#include <string>
#include <vector>

namespace Norvane::JuceNorvaneLib {

// The parameters a pad-like widget binds, read from its binding attributes: the list when the
// element gives one, else its default parameter. An element that binds nothing gets one unbound
// entry (its widget shows nothing); one that binds fewer than inMinimum throws CException. The
// attributes read are copied to outAttributes when given.
std::vector<int32_t> ReadBoundParamIds(rapidxml::xml_node<char>* inNode, const std::string& inName,
                                       DeclarativeUI::UIBuilderContext& ioContext, const char* inClassName,
                                       std::size_t inMinimum,
                                       DeclarativeUI::ParametersAttributes* outAttributes = nullptr);

} // namespace Norvane::JuceNorvaneLib
