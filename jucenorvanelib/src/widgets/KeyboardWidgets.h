#pragma once

#include "widgets/Keyboard.h"
#include "widgets/PendingWidget.h"
#include "widgets/SoftKeyboard.h"
#include "widgets/keyboards/EightPositionsKeyboard.h"
#include "widgets/keyboards/KeyboardSelector.h"
#include "widgets/keyboards/PianoRoll.h"
#include "widgets/keyboards/RangeSelector.h"
#include "widgets/keyboards/StepSequencer.h"

// Keyboards, step sequencers and note ranges.
