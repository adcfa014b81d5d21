#pragma once

#include "juce/ModuleMessageThread.h"

namespace Norvane::WrapperLib::Detail {

// Keeps JUCE's GUI support initialised (the first such object in the process initialises it; it is
// shut down once the last one and the module's message loop are gone). A base of its own so that it
// outlives what is built after it.
struct JuceGuiSupport
{
    Norvane::Platform::ScopedJuceHold mGuiSupport;
};

} // namespace Norvane::WrapperLib::Detail
