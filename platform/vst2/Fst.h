#pragma once

// The VST2 types of Debian's fst-dev, without the notes its header prints for GCC while compiling
// (the header then also leaves out the deprecation marks of its guessed names).
#pragma push_macro("__GNUC__")
#undef __GNUC__
#include "pluginterfaces/fst/fst.h"
#pragma pop_macro("__GNUC__")
