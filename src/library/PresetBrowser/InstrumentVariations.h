#pragma once

namespace Norvane::JuceNorvaneLib {

// Fills the process-wide table of instrument variations (which preset parameter selects the
// variation of an instrument, the names of its variations, and whether the browser shows a
// variations filter for it). The first call fills it; later calls do nothing.
void InstallInstrumentVariations();

} // namespace Norvane::JuceNorvaneLib
