#pragma once

#include "widgets/Keyboard.h"
#include "widgets/PendingWidget.h"
#include "widgets/SoftKeyboard.h"
#include "widgets/keyboards/EightPositionsKeyboard.h"
#include "widgets/keyboards/KeyboardSelector.h"
#include "widgets/keyboards/RangeSelector.h"

// Keyboards, step sequencers and note ranges.
// The keyboards are built; each of the others is a least body under its final name until its own
// drawing and behaviour are built.

namespace Norvane::JuceNorvaneLib {

NORVANE_PENDING_WIDGET(PianoRoll)
NORVANE_PENDING_WIDGET(StepSequencer)

} // namespace Norvane::JuceNorvaneLib
