#pragma once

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
// when the file cannot be written. With inDrag (groups of x0, y0, x1, y1 in fractions of the
// editor's size), the left mouse button is dragged from the first point to the second of each group
// in turn before the picture, or clicked where the two points are the same, through the X server's
// test extension.
EditorScreenshot WriteEditorScreenshot(juce::AudioPluginInstance& ioPlugin, const std::string& inPngPath,
                                       const std::vector<double>& inDrag = {}, int inSettleMs = 2000);

} // namespace Norvane::JuceHost
