#pragma once

#include <juce_events/juce_events.h>

namespace Norvane::WrapperLib::Detail {

// Keeps JUCE's GUI support initialised (the first such object in the process initialises it, the
// last one shuts it down). A base of its own so that it outlives what is built after it.
struct JuceGuiSupport
{
    juce::ScopedJuceInitialiser_GUI mGuiSupport;
};

} // namespace Norvane::WrapperLib::Detail
