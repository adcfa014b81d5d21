#pragma once

#include "HostOptions.h"

#include <string>
#include <vector>

namespace juce {
class AudioPluginInstance;
}

namespace Norvane::JuceHost {

// What a picture of the plug-in's editor came out as.
struct EditorScreenshot
{
    int mWidth = 0;
    int mHeight = 0;
    // Pixels that are not the window's background: some of the editor has been drawn.
    int mDrawnPixels = 0;
};

// Opens the plug-in's editor in a window of its own on the display, lets it draw for inSettleMs of
// JUCE's message loop, then writes the screen's pixels under the window to a PNG file and closes
// the editor. The picture is taken from the X server, so what the plug-in draws in its own window
// inside the host's is in it. Throws Norvane::CException without a display, without an editor or
// when the file cannot be written. Before the picture, inActions are made in turn through the X
// server's test extension as a user's mouse and keyboard make them: drags and clicks of the left
// button, typed text and keys (which the X server sends where the keyboard's focus is: the editor's
// window, or the window under the pointer). A character or key the display's keyboard map lacks
// throws Norvane::CException.
EditorScreenshot WriteEditorScreenshot(juce::AudioPluginInstance& ioPlugin, const std::string& inPngPath,
                                       const std::vector<EditorAction>& inActions = {}, int inSettleMs = 2000);

} // namespace Norvane::JuceHost
