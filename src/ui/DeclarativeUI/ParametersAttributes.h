#pragma once

#include "DeclarativeUI/UIBuilderContext.h"
#include "DeclarativeUI/UIBuilderUtils.h"

#include <rapidxml/rapidxml.hpp>

#include <cstdint>
#include <string>
#include <vector>

namespace Norvane::JuceNorvaneLib::DeclarativeUI {

class IViewControlled;

// The parameter binding of a widget as its GUI XML element describes it, read before the widget
// is made: the parameter's name and id, the lists of a "multi-param" range and of the
// "multiple_params" children, and the tooltip switches.
struct ParametersAttributes
{
    // The most parameters one "multi-param" range may name.
    static constexpr int64_t kMaxMultiParamCount = 4096;

    ParametersAttributes() = default;
    // The full reading of a widget element; inMainAttribute is "param".
    ParametersAttributes(rapidxml::xml_node<char>* inElement, const std::string& inComponentName,
                         UIBuilderContext& ioContext, const std::string& inMainAttribute);
    // The reading of one parameter attribute of an element.
    ParametersAttributes(rapidxml::xml_node<char>* inElement, const std::string& inComponentName,
                         rapidxml::xml_attribute<char>* inAttribute, UIBuilderContext& ioContext);
    ParametersAttributes(ParametersAttributes&&) = default;
    ParametersAttributes& operator=(ParametersAttributes&&) = default;

    // Index of the first name equal to the title; -1 when none.
    int32_t FindParamName(const std::string& inTitle) const;

    std::string mName;
    int32_t mId = -1;
    std::vector<int32_t> mIds;
    std::vector<std::string> mNames;
    bool mInternal = false;
    bool mTooltip = true;
    // 2 when "param-tooltip-popup" is not given, else 1 or 0.
    int32_t mTooltipPopup = 2;
};

// Applies the rest of the record to a widget made with the record's id: the list of parameters
// (with inUseList), the macro parameter and the tooltip name.
void InitFromParametersAttributes(rapidxml::xml_node<char>* inElement, const std::string& inComponentName,
                                  UIBuilderContext& ioContext, const ParametersAttributes& inAttributes,
                                  IViewControlled* ioWidget, bool inUseList);

// Runs inUse, which reads or checks the parameters of a "multi-param" range: what it throws names
// the range's "param-idx-min" and "param-idx-max".
template <typename Use>
void NamingMultiParamRange(const rapidxml::xml_node<char>* inElement, Use&& inUse)
{
    UIBuilderUtils::NamingAttribute("param-idx-min", inElement, nullptr, [&] {
        UIBuilderUtils::NamingAttribute("param-idx-max", inElement, nullptr, [&] { inUse(); });
    });
}

} // namespace Norvane::JuceNorvaneLib::DeclarativeUI
