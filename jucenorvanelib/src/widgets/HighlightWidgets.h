#pragma once

#include "widgets/highlight/HighlightTips.h"

// The sound design tips: highlight container, overlay and menu.
