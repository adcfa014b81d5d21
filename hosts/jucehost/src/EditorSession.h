#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

namespace Norvane::JuceHost {

// Keeps a plug-in's editor open in a top-level window of its own, as a DAW's plug-in window: the
// window is named "<plug-in name> - brisquel-host" and takes the editor's size whenever the editor
// changes it (the plug-in asks through the host's frame). Commands, one per line on the standard
// input, run on JUCE's message thread:
//   open    opens the editor (again) when it is closed
//   close   closes the window and deletes the editor; the plug-in stays
//   quit    closes it and returns (so does the end of the input)
// Each is answered on the standard output with "session: open W H", "session: closed" or
// "session: quit"; each size the window takes from the editor with "session: resize W H".
// Runs JUCE's message loop until then; throws Norvane::CException when the editor cannot open.
void RunEditorSession(juce::AudioPluginInstance& ioPlugin);

} // namespace Norvane::JuceHost
