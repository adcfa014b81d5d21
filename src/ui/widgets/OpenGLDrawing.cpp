/*
 * Draws textured quads and two-colour bands with fixed-pipeline OpenGL, and computes the point
 * lists and widget areas such drawing needs. Arcs are first sampled into plain point lists by
 * AddArcPoints; BuildRoundedRectPoints joins four of them into an outline, and DrawArcBand pairs
 * two of them and passes them to DrawGradientBand, which issues the quads. The OpenGL calls change
 * the state of the current context, so matrices and colour stay as the last call left them.
 */
#include "widgets/OpenGLDrawing.h"

#include <algorithm>
#include <cmath>

namespace Norvane::JuceNorvaneLib {

using namespace juce::gl;

void SetGLColour(juce::Colour inColour)
{
    glColor4f(static_cast<float>(inColour.getRed()) / 255.0f, static_cast<float>(inColour.getGreen()) / 255.0f,
              static_cast<float>(inColour.getBlue()) / 255.0f, static_cast<float>(inColour.getAlpha()) / 255.0f);
}

// Only the size of inArea counts; where the quad lands is up to the viewport in force. The
// projection and modelview matrices are replaced and not restored.
void DrawTexturedQuad(GLuint inTextureId, juce::Rectangle<int> inArea, bool inFlip, bool inClear)
{
    const float w = static_cast<float>(inArea.getWidth());
    const float h = static_cast<float>(inArea.getHeight());
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    glOrtho(0.0, static_cast<double>(w), 0.0, static_cast<double>(h), -1.0, 1.0);
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    glActiveTexture(GL_TEXTURE0);
    glEnable(GL_TEXTURE_2D);
    glBindTexture(GL_TEXTURE_2D, inTextureId);
    if (inClear)
        glClear(GL_COLOR_BUFFER_BIT);
    // Unflipped, a is 0 and b is 1, so texture corner (0, 0) meets the bottom-left vertex.
    // Flipped, that vertex takes (1, 1), which reverses both axes.
    const float a = inFlip ? 1.0f : 0.0f;
    const float b = inFlip ? 0.0f : 1.0f;
    glBegin(GL_QUADS);
    glTexCoord2f(a, a);
    glVertex2f(0.0f, 0.0f);
    glTexCoord2f(a, b);
    glVertex2f(0.0f, h);
    glTexCoord2f(b, b);
    glVertex2f(w, h);
    glTexCoord2f(b, a);
    glVertex2f(w, 0.0f);
    glEnd();
    glDisable(GL_TEXTURE_2D);
    glBindTexture(GL_TEXTURE_2D, 0);
}

void AddArcPoints(std::vector<juce::Point<float>>& ioPoints, juce::Point<float> inCentre, float inRadius, int inCount,
                  float inStart, float inEnd)
{
    // Must come before the cast below, which would turn a count such as -5 into a huge size.
    if (inCount < 0)
        return;
    ioPoints.reserve(ioPoints.size() + static_cast<std::size_t>(inCount) + 1);
    if (inStart >= inEnd)
        return;
    // A count of 0 gives the start point alone (no division by it).
    const float span = inCount > 0 ? (inEnd - inStart) / static_cast<float>(inCount) : 0.0f;
    // The end is included: a count of 4 from 0 to pi gives 0, pi/4, pi/2, 3pi/4 and pi. Each angle
    // is computed from inStart, so rounding errors don't add up.
    for (int i = 0; i <= inCount; ++i)
    {
        const float angle = inStart + static_cast<float>(i) * span;
        ioPoints.emplace_back(inCentre.x + std::cos(angle) * inRadius, inCentre.y + std::sin(angle) * inRadius);
    }
}

std::vector<juce::Point<float>> BuildRoundedRectPoints(juce::Rectangle<float> inArea, float inRadius)
{
    constexpr float pi = juce::MathConstants<float>::pi;
    constexpr int kSteps = 15;
    const float x = inArea.getX();
    const float y = inArea.getY();
    const float w = inArea.getWidth();
    const float h = inArea.getHeight();
    const float r = inRadius;
    std::vector<juce::Point<float>> points;
    points.reserve(4 * (kSteps + 1) + 1);
    AddArcPoints(points, {x + r, y + r}, r, kSteps, pi, 1.5f * pi);
    AddArcPoints(points, {x + w - r, y + r}, r, kSteps, 1.5f * pi, 2.0f * pi);
    // Starts at 0 rather than 2 pi, the same direction, because AddArcPoints needs a start below
    // its end.
    AddArcPoints(points, {x + w - r, y + h - r}, r, kSteps, 0.0f, 0.5f * pi);
    AddArcPoints(points, {x + r, y + h - r}, r, kSteps, 0.5f * pi, pi);
    // Repeats the first arc's starting position without the rounding of cos and sin. The straight
    // edges are just the gaps between neighbouring arcs.
    points.emplace_back(x, y + r);
    return points;
}

void DrawArcBand(int inCount, juce::Point<float> inCentre, float inRadius1, juce::Colour inColour1, float inRadius2,
                 juce::Colour inColour2, float inStart, float inEnd)
{
    if (inStart >= inEnd)
        return;
    std::vector<juce::Point<float>> inner;
    std::vector<juce::Point<float>> outer;
    // The same count and angles for both radii make equal indices lie on the same ray, which the
    // pairing in DrawGradientBand relies on.
    AddArcPoints(inner, inCentre, inRadius1, inCount, inStart, inEnd);
    AddArcPoints(outer, inCentre, inRadius2, inCount, inStart, inEnd);
    DrawGradientBand(inner, outer, inColour1, inColour2);
}

void DrawGradientBand(const std::vector<juce::Point<float>>& inFirst, const std::vector<juce::Point<float>>& inSecond,
                      juce::Colour inColour1, juce::Colour inColour2)
{
    // Surplus points of the longer list are ignored; n pairs make n - 1 quads.
    const std::size_t count = std::min(inFirst.size(), inSecond.size());
    if (count < 2)
        return;
    glBegin(GL_QUADS);
    for (std::size_t i = 0; i + 1 < count; ++i)
    {
        SetGLColour(inColour1);
        glVertex2f(inFirst[i].x, inFirst[i].y);
        glVertex2f(inFirst[i + 1].x, inFirst[i + 1].y);
        // The second edge is walked backwards so that the four vertices go round the quad; the
        // other order would cross its sides.
        SetGLColour(inColour2);
        glVertex2f(inSecond[i + 1].x, inSecond[i + 1].y);
        glVertex2f(inSecond[i].x, inSecond[i].y);
    }
    glEnd();
}

juce::Rectangle<int> GetOpenGLViewArea(juce::Component& inWidget, juce::Component* inRoot)
{
    if (!inRoot || !inRoot->isParentOf(&inWidget))
        return {};
    const juce::Rectangle<int> area = inRoot->getLocalArea(&inWidget, inWidget.getLocalBounds());
    // Flips y: in a root 600 high, an area whose bottom is at 150 gets y = 450.
    return {area.getX(), inRoot->getHeight() - area.getBottom(), area.getWidth(), area.getHeight()};
}

} // namespace Norvane::JuceNorvaneLib
