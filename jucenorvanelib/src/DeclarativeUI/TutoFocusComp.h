#pragma once

// The tutorial's focus component now lives beside the tutorial action; this header only keeps
// the component factory's include working until it includes the new path.
#include "GUIActions/TutoFocusComp.h"
