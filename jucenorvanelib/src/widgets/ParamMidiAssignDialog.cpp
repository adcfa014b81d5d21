/*
 * Keeps the two interfaces as plain pointers that it does not delete, and takes over the parameter
 * ids by moving the list.
 */
#include "widgets/ParamMidiAssignDialog.h"

namespace Norvane::JuceNorvaneLib {

ParamMidiAssignDialog::ParamMidiAssignDialog(IMidiAssignmentManager* inManager,
                                             DeclarativeUI::IParameterControllerGenerator* inGenerator,
                                             std::vector<int32_t> inParamIds)
    : SmartComponent("ParamMidiAssignDialog"), mManager(inManager), mGenerator(inGenerator),
      mParamIds(std::move(inParamIds))
{
}

} // namespace Norvane::JuceNorvaneLib
