#include "GUI/JucedBaseView.h"

namespace Norvane::WrapperLib {

// The least body until the controller can load its GUI again: the debug toolbar's "Rebuild" does
// nothing.
void JucedBaseView::Rebuild() {}

} // namespace Norvane::WrapperLib
