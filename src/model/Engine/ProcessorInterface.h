#pragma once

// The binary interface of the audio-engine library; its definition lives with the engine-facing
// headers so that engines can include it without the program's libraries.
#include "Engine/IProcessor.h"
