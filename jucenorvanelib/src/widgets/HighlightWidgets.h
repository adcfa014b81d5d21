#pragma once

#include "widgets/PendingWidget.h"

// The sound design tips: highlight container, overlay and menu.
// Each is a least body under its final name until its own drawing and behaviour are built.

namespace Norvane::JuceNorvaneLib {

NORVANE_PENDING_WIDGET(HighlightContainer)
NORVANE_PENDING_WIDGET(HighlightOverlay)
NORVANE_PENDING_WIDGET(HighlightMenu)

} // namespace Norvane::JuceNorvaneLib
