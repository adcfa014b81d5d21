#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace Norvane::JuceNorvaneLib {

// The text field every widget of ours uses. JUCE's text editor registers itself with the desktop
// as a global mouse listener for as long as it lives, only to know whether the last press was
// inside it (which matters for dismissing a virtual keyboard, and only when asked to). Any global
// listener keeps the desktop asking the X server for the pointer ten times a second, so an editor
// kept with its text fields, open or closed, would never let the plug-in sleep. This field gives
// that registration back at once; a virtual keyboard then never closes on outside presses, which
// none of our fields asks for.
class NTextEditor : public juce::TextEditor
{
public:
    explicit NTextEditor(const juce::String& inName = {}, juce::juce_wchar inPasswordCharacter = 0);
};

// Whether the desktop polls the pointer for its global mouse listeners (for tests and probes).
bool IsDesktopPollingThePointer();

} // namespace Norvane::JuceNorvaneLib
