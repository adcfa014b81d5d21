#pragma once

#include "widgets/PendingWidget.h"

// Keyboards, step sequencers and note ranges.
// Each is a least body under its final name until its own drawing and behaviour are built.

namespace Norvane::JuceNorvaneLib {

NORVANE_PENDING_WIDGET(Keyboard)
NORVANE_PENDING_WIDGET(SoftKeyboard)
NORVANE_PENDING_WIDGET(EightPositionsKeyboard)
NORVANE_PENDING_WIDGET(PianoRoll)
NORVANE_PENDING_WIDGET(RangeSelector)
NORVANE_PENDING_WIDGET(KeyboardSelector)
NORVANE_PENDING_WIDGET(StepSequencer)

} // namespace Norvane::JuceNorvaneLib
