#pragma once

#include "widgets/PendingWidget.h"

namespace Norvane::JuceNorvaneLib::DeclarativeUI {

// The component that a tutorial step focuses. A least body until the tutorials are built.
NORVANE_PENDING_WIDGET(TutoFocusComp)

} // namespace Norvane::JuceNorvaneLib::DeclarativeUI
