#pragma once

#include "DeclarativeUI/UIBuilderContext.h"
#include "NDrawable.h"

namespace Norvane::JuceNorvaneLib {

// A line between two points kept as fractions of the drawable's size (a "line" among a
// component's drawables), optionally ending in an arrowhead at its second point; a horizontal or
// vertical "straight-line" is filled as a pixel rectangle.
class DrawableLine : public IDrawable
{
public:
    explicit DrawableLine(const std::string& inName) : IDrawable(inName) {}
    DrawableLine(const DrawableLine&) = default;

    void Draw(juce::Graphics& g) override;

    // Reads a "line" element; the line must have a size first.
    static void GetDrawableLineAttribute(rapidxml::xml_node<char>* inNode, DrawableLine& ioLine,
                                         DeclarativeUI::UIBuilderContext& inContext);
    // Moves the end points, given in pixels of the line's size. Throws while the size is still 0.
    static void SetRelPoints(DrawableLine& ioLine, int inX1, int inX2, int inY1, int inY2);

    float mX1 = 0.0f;
    float mY1 = 0.0f;
    float mX2 = 0.0f;
    float mY2 = 0.0f;
    float mThickness = 1.0f;
    juce::Colour mColour{0x00ffffffu};
    // Fractions of the width and of the height.
    float mArrowWidth = 0.0f;
    float mArrowLength = 0.0f;
    bool mArrow = false;
    bool mStraightLine = false;
};

} // namespace Norvane::JuceNorvaneLib
