#pragma once

#include "DeclarativeUI/IViewControlled.h"
#include "DeclarativeUI/SmartComponent.h"
#include "DeclarativeUI/UIBuilderContext.h"

#include <rapidxml/rapidxml.hpp>

#include <cstdint>
#include <string>

namespace Norvane::JuceNorvaneLib {

// What a "param-label" element gives its label.
struct ParamLabelAttributes
{
    std::string mUnit;  // "unit": the text after the number
    int mMinVal = 0;    // "min-val": shown for a normalised value of 0
    int mMaxVal = 0;    // "max-val": shown for a normalised value of 1
};

// A read-only label that shows its parameter as a whole number on the element's scale, then a
// blank and the unit: a normalised value v shows trunc((max - min) * v + min). Not MIDI-learnable,
// no mouse behaviour of its own.
class ParamLabel : public DeclarativeUI::SmartComponent, public DeclarativeUI::IViewControlled
{
public:
    ParamLabel(const std::string& inName, DeclarativeUI::IParameterControllerGenerator* inGenerator, int32_t inParamId,
               const ParamLabelAttributes& inAttributes);
    ~ParamLabel() override;

    static ParamLabel* Create(rapidxml::xml_node<char>* inNode, const std::string& inName,
                              DeclarativeUI::UIBuilderContext& ioContext);
    // "min-val" and "max-val" are required (atoi: a text that is no number reads 0).
    static ParamLabelAttributes GetParamLabelAttribute(rapidxml::xml_node<char>* inNode,
                                                       DeclarativeUI::UIBuilderContext& ioContext);

    // Shows the label's own parameter, whichever parameter changed.
    void UpdateViewFromModel(int32_t inParamId) override;

    const ParamLabelAttributes& GetLabelAttributes() const { return mAttributes; }

private:
    int32_t mParamId = -1;
    ParamLabelAttributes mAttributes;
};

} // namespace Norvane::JuceNorvaneLib
