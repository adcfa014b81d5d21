// The edit controller's undo recording, its preset-change bracket and the slot hooks the preset
// manager calls.
#include "VST3/BaseController.h"

namespace Norvane::WrapperLib {

// ---- Not built yet ----

void BaseController::ShowSampleRateWarning() {}
void BaseController::ApplyMonoMode(uint32_t) {}
int BaseController::LoadSlotParameters(uint32_t inSlotId, uint32_t) { return inSlotId == 0 ? -1 : 0; }
void BaseController::OnSlotPresetLoaded(uint32_t) {}
void BaseController::ShowSlotEditor(uint32_t) {}
bool BaseController::GetSnapshotValue(uint32_t, ParamValue&) { return false; }
void BaseController::SetSnapshotValue(uint32_t, const ParamValue&) {}
void BaseController::BeginPresetUndoableChange(int32_t) {}
void BaseController::EndPresetUndoableChange() {}
void BaseController::CancelPresetUndoableChange() {}
void BaseController::ApplyUndoTransactionRules(uint32_t, uint32_t, const ParamValue&) {}

} // namespace Norvane::WrapperLib
