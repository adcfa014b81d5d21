#pragma once

#include "DeclarativeUI/SmartComponent.h"

#include <cstdint>
#include <string>
#include <vector>

namespace Norvane::JuceNorvaneLib {

class IMidiAssignmentManager;
namespace DeclarativeUI {
class IParameterControllerGenerator;
}

// The dialog in which the user assigns a MIDI controller to the parameter being learnt. It lives
// hidden under the editor's root until MIDI learn shows it; this body holds what it is made from.
class ParamMidiAssignDialog : public DeclarativeUI::SmartComponent
{
public:
    ParamMidiAssignDialog(IMidiAssignmentManager* inManager, DeclarativeUI::IParameterControllerGenerator* inGenerator,
                          std::vector<int32_t> inParamIds);

    const std::vector<int32_t>& GetParamIds() const { return mParamIds; }

private:
    IMidiAssignmentManager* mManager;
    DeclarativeUI::IParameterControllerGenerator* mGenerator;
    std::vector<int32_t> mParamIds;
};

} // namespace Norvane::JuceNorvaneLib
