#pragma once

#include "DeclarativeUI/IViewControlled.h"
#include "DeclarativeUI/SmartComponent.h"

#include <cstdint>
#include <string>

namespace Norvane::JuceNorvaneLib {

// A read-only text that shows the value of its default parameter as text (a time in milliseconds
// beside a knob, say). Any change of a bound parameter, whatever its origin, refreshes it.
class ParamTextDisplay : public DeclarativeUI::SmartComponent, public DeclarativeUI::IViewControlled
{
public:
    ParamTextDisplay(const std::string& inName, DeclarativeUI::IParameterControllerGenerator* inGenerator,
                     int32_t inParamId);
    ~ParamTextDisplay() override;

    void UpdateViewFromModel(int32_t inParamId) override;
};

} // namespace Norvane::JuceNorvaneLib
