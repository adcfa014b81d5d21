#include "VST3/BaseController.h"

namespace Norvane::WrapperLib {

// The least body until the controller reports the editor's state to its parameters.
void BaseController::SetEditorOpen(bool) {}

} // namespace Norvane::WrapperLib
