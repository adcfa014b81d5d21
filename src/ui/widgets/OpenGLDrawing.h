#pragma once

#include <juce_opengl/juce_opengl.h>

#include <vector>

namespace Norvane::JuceNorvaneLib {

// Immediate-mode drawing helpers of the view's OpenGL pass (the context current, fixed pipeline).
// The point builders touch no OpenGL and may run anywhere.

// The current colour, each ARGB byte divided by 255.
void SetGLColour(juce::Colour inColour);

// Draws the texture over (0, 0, width, height) of inArea in an orthographic projection of that
// size (y upwards); inFlip turns the texture half a turn, inClear clears the colour buffer first.
void DrawTexturedQuad(GLuint inTextureId, juce::Rectangle<int> inArea, bool inFlip, bool inClear);

// Appends inCount + 1 points of the arc from inStart to inEnd (radians); nothing when
// inStart >= inEnd.
void AddArcPoints(std::vector<juce::Point<float>>& ioPoints, juce::Point<float> inCentre, float inRadius, int inCount,
                  float inStart, float inEnd);

// The outline of a rounded rectangle (screen coordinates, y downwards), clockwise from the left
// edge: four arcs of 16 points and the closing point (x, y + r), 65 points.
std::vector<juce::Point<float>> BuildRoundedRectPoints(juce::Rectangle<float> inArea, float inRadius);

// Quads between two polylines of equal length (at least two points): inColour1 along the first,
// inColour2 along the second.
void DrawGradientBand(const std::vector<juce::Point<float>>& inFirst, const std::vector<juce::Point<float>>& inSecond,
                      juce::Colour inColour1, juce::Colour inColour2);

// The area of a widget in the view's root, origin at the bottom-left (the OpenGL viewport's way);
// empty without a root or when the widget is not inside it. Message thread.
juce::Rectangle<int> GetOpenGLViewArea(juce::Component& inWidget, juce::Component* inRoot);

// A band between two concentric arcs, inColour1 along the arc of inRadius1 and inColour2 along the
// arc of inRadius2; nothing when inStart >= inEnd.
void DrawArcBand(int inCount, juce::Point<float> inCentre, float inRadius1, juce::Colour inColour1, float inRadius2,
                 juce::Colour inColour2, float inStart, float inEnd);

} // namespace Norvane::JuceNorvaneLib
