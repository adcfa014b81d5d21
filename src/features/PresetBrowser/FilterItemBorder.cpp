// The frame of the filter grids' items.
#include "PresetBrowser/EditableButton.h"

#include <algorithm>

namespace Norvane::JuceNorvaneLib {

float FilterItem::BorderRadius(float inCornerSize, float inW, float inH)
{
    // The two halves keep opposite corners from overlapping on the inset frame, which is one pixel
    // smaller than the item each way. Corner size 6 on a 100 by 9 item gives min(5.5, 4, 49.5) =
    // 4.
    return std::min({inCornerSize - 0.5f, (inH - 1.0f) * 0.5f, (inW - 1.0f) * 0.5f});
}

void FilterItem::DrawGradientOutline(juce::Graphics& g, float inX, float inY, float inW, float inH,
                                     float inCornerSize, const juce::Colour& inFirst, const juce::Colour& inSecond,
                                     bool inSwap)
{
    // Swapping exchanges the top and bottom colours; the sides stay grey either way.
    DrawBorder(g, inX, inY, inW, inH, inCornerSize, inSwap ? inSecond : inFirst, inSwap ? inFirst : inSecond);
}

void FilterItem::DrawBorder(juce::Graphics& g, float inX, float inY, float inW, float inH, float inCornerSize,
                            const juce::Colour& inTop, const juce::Colour& inBottom)
{
    // isEnabled() is false while the item or any parent is disabled.
    if (!isEnabled())
        return;
    // A corner size of 0 gives a radius of -0.5, which is raised to 0 for square corners.
    const float r = std::max(BorderRadius(inCornerSize, inW, inH), 0.0f);
    // Leaves each control point 0.55 r from its end of the arc, close to the 0.552 that makes a
    // cubic curve follow a quarter circle.
    const float k = 0.45f * r;
    // Half a pixel in, a one pixel stroke fills whole pixels: with inX 0 and inW 100 the sides run
    // at 0.5 and 99.5 and stay inside the item.
    const float x = inX + 0.5f;
    const float y = inY + 0.5f;
    const float right = x + inW - 1.0f;
    const float bottom = y + inH - 1.0f;
    const juce::Colour grey(kSideColour);
    const juce::PathStrokeType stroke(1.0f);

    auto line = [](float inX0, float inY0, float inX1, float inY1) {
        juce::Path path;
        path.startNewSubPath(inX0, inY0);
        path.lineTo(inX1, inY1);
        return path;
    };
    auto arc = [](juce::Point<float> inFrom, juce::Point<float> inControl1, juce::Point<float> inControl2,
                  juce::Point<float> inTo) {
        juce::Path path;
        path.startNewSubPath(inFrom);
        path.cubicTo(inControl1, inControl2, inTo);
        return path;
    };
    auto strokeIn = [&](const juce::Path& inPath, juce::Colour inColour) {
        g.setColour(inColour);
        g.strokePath(inPath, stroke);
    };
    auto strokeBlend = [&](const juce::Path& inPath, juce::Colour inFrom, juce::Point<float> inFromPoint,
                           juce::Point<float> inToPoint) {
        // Linear from the edge's colour to the grey, which is reached where the side line begins,
        // so the joint shows no step.
        g.setGradientFill(juce::ColourGradient(inFrom, inFromPoint, grey, inToPoint, false));
        g.strokePath(inPath, stroke);
    };

    // Puts the caller's colour and fill back when the method returns.
    juce::Graphics::ScopedSaveState state(g);
    strokeIn(line(x + r, y, right - r, y), inTop);
    strokeIn(line(x + r, bottom, right - r, bottom), inBottom);
    strokeBlend(arc({right - r, y}, {right - k, y}, {right, y + k}, {right, y + r}), inTop, {right - r, y},
                {right, y + r});
    strokeBlend(arc({x + r, y}, {x + k, y}, {x, y + k}, {x, y + r}), inTop, {x + r, y}, {x, y + r});
    strokeIn(line(right, y + r, right, bottom - r), grey);
    strokeIn(line(x, y + r, x, bottom - r), grey);
    strokeBlend(arc({right, bottom - r}, {right, bottom - k}, {right - k, bottom}, {right - r, bottom}), inBottom,
                {right - r, bottom}, {right, bottom - r});
    strokeBlend(arc({x, bottom - r}, {x, bottom - k}, {x + k, bottom}, {x + r, bottom}), inBottom, {x + r, bottom},
                {x, bottom - r});
}

} // namespace Norvane::JuceNorvaneLib
