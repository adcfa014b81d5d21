/*
 * Shows a parameter's value as a whole number followed by a unit. Create reads the parameter and
 * the label's attributes from the XML node, builds the label and registers its tooltip. From then
 * on each UpdateViewFromModel call reads the normalised value from the default controller, maps it
 * to the configured range through ScaledValue and replaces the text.
 */
#include "widgets/ParamLabel.h"

#include "DeclarativeUI/ParametersAttributes.h"
#include "DeclarativeUI/TooltipManager.h"
#include "DeclarativeUI/UIBuilderUtils.h"
#include "widgets/BoundController.h"
#include "xml_tools.h"

#include <cmath>
#include <cstdlib>
#include <limits>
#include <memory>

namespace Norvane::JuceNorvaneLib {

namespace {

const char* const kParamLabelLocation = "widgets/ParamLabel";

// The shown number: trunc((max - min) * v + min) in single precision, kept within int.
int ScaledValue(int inMin, int inMax, float inNormalised)
{
    // Truncation goes towards zero: with -50 to 50, a value of 0.255 gives -24.5 and shows -24.
    // With 0 to 10, 0.99 still shows 9, and 10 appears only once the value reaches 1.
    const float scaled = std::trunc(static_cast<float>(inMax - inMin) * inNormalised + static_cast<float>(inMin));
    if (!std::isfinite(scaled))
        return inMin;
    if (scaled <= static_cast<float>(std::numeric_limits<int>::min()))
        return std::numeric_limits<int>::min();
    // The largest int rounds up to 2147483648 as a float, which no longer fits an int, so equality
    // has to be caught here as well before the cast.
    if (scaled >= static_cast<float>(std::numeric_limits<int>::max()))
        return std::numeric_limits<int>::max();
    return static_cast<int>(scaled);
}

} // namespace

ParamLabel::ParamLabel(const std::string& inName, DeclarativeUI::IParameterControllerGenerator* inGenerator,
                       int32_t inParamId, const ParamLabelAttributes& inAttributes)
    : SmartComponent(inName)
    , IViewControlled(inGenerator, inParamId, this)
    , mParamId(inParamId)
    , mAttributes(inAttributes)
{
    // Fills in the text at once, so the label isn't blank until the first model change.
    UpdateViewFromModel(mParamId);
}

ParamLabel::~ParamLabel()
{
    // Done in the destructor body, while the label's own members still exist.
    ExpireSlotConnections();
}

ParamLabelAttributes ParamLabel::GetParamLabelAttribute(rapidxml::xml_node<char>* inNode,
                                                        DeclarativeUI::UIBuilderContext& ioContext)
{
    namespace U = DeclarativeUI::UIBuilderUtils;
    const U::XmlNode* style = U::GetPredefinedStyleNode(inNode->first_attribute("predefined-style"),
                                                        ioContext.mPredefinedStyles, ioContext.mStringConstants);
    ParamLabelAttributes attributes;
    attributes.mUnit = U::GetStringAttribute("unit", inNode, style, std::string(), ioContext.mStringConstants);
    const U::XmlAttribute* minimum = U::GetAttribute("min-val", inNode, style);
    const U::XmlAttribute* maximum = U::GetAttribute("max-val", inNode, style);
    // Both attributes are checked before the lambda below dereferences them.
    xml_tools::CheckRequiredAttribute(minimum, kParamLabelLocation, __LINE__, "min-val");
    xml_tools::CheckRequiredAttribute(maximum, kParamLabelLocation, __LINE__, "max-val");
    // The leading whole number, 0 when there is none, within the magnitude limit.
    const auto leading = [](const char* inName, const U::XmlAttribute* inAttribute) {
        // Parsing stops at the first character that isn't part of a decimal integer: "12.7" gives
        // 12 and "abc" gives 0.
        const double value = static_cast<double>(std::strtol(inAttribute->value(), nullptr, 10));
        return static_cast<int>(U::CheckedInRange(inName, value, -U::kMaxMagnitude, U::kMaxMagnitude));
    };
    attributes.mMinVal = leading("min-val", minimum);
    // A maximum below the minimum isn't rejected here; the label then counts down, so 100 to 0 at
    // 0.25 shows 75.
    attributes.mMaxVal = leading("max-val", maximum);
    return attributes;
}

ParamLabel* ParamLabel::Create(rapidxml::xml_node<char>* inNode, const std::string& inName,
                               DeclarativeUI::UIBuilderContext& ioContext)
{
    const DeclarativeUI::ParametersAttributes parameters(inNode, inName, ioContext, "param");
    const ParamLabelAttributes attributes = GetParamLabelAttribute(inNode, ioContext);
    // The unique_ptr keeps ownership while the tooltip is registered, so an exception there would
    // delete the label; after release() it belongs to the caller.
    auto label = std::make_unique<ParamLabel>(inName, ioContext.mGenerator, parameters.mId, attributes);
    RegisterParamTooltip(label.get(), label.get(), ioContext.mParamTooltipManager, parameters);
    return label.release();
}

void ParamLabel::UpdateViewFromModel(int32_t /*inParamId*/)
{
    IParameterController* controller = FindDefaultController(*this);
    // Without a controller the value counts as 0, which shows the minimum. For example, 0 to 200
    // with unit "ms" at 0.5 reads "100 ms"; the space is added even when the unit is empty.
    const float value = controller ? controller->GetValue() : 0.0f;
    SetDisplayedText(std::to_string(ScaledValue(mAttributes.mMinVal, mAttributes.mMaxVal, value)) + " " +
                     mAttributes.mUnit);
    repaint();
}

} // namespace Norvane::JuceNorvaneLib
