/*
 * Parses a line's end points from pixel expressions into fractions of mWidth and mHeight, then
 * multiplies them back when drawing, so the line follows a change of size.
 */
#include "widgets/DrawableLine.h"

#include "CException.h"
#include "NColour.h"
#include "math/ArithmeticExpression.h"

namespace Norvane::JuceNorvaneLib {

void DrawableLine::Draw(juce::Graphics& g)
{
    if (mColour.getAlpha() == 0 || mThickness <= 0.0f)
        return;
    const float width = static_cast<float>(mWidth);
    const float height = static_cast<float>(mHeight);
    g.setColour(mColour);
    g.drawLine(mX1 * width, mY1 * height, mX2 * width, mY2 * height, mThickness);
}

void DrawableLine::GetDrawableLineAttribute(rapidxml::xml_node<char>* inNode, DrawableLine& ioLine,
                                            DeclarativeUI::UIBuilderContext& inContext)
{
    // Both sizes are divisors below, so they must be set before this call; a zero would make the
    // coordinates infinite or not a number.
    if (ioLine.mWidth == 0 || ioLine.mHeight == 0)
        throw CException("Parent Bounds should be defined before parsing the line", __FILE__, __LINE__);
    const auto constants = inContext.GetConstantsAndVariables();
    auto number = [&](const char* inName, float inDefault) {
        const auto* attribute = inNode->first_attribute(inName);
        return attribute ? static_cast<float>(ArithmeticExpression::evaluate(attribute->value(), constants)) : inDefault;
    };
    const float width = static_cast<float>(ioLine.mWidth);
    const float height = static_cast<float>(ioLine.mHeight);
    // With mWidth 200, x1="50" is stored as 0.25; Draw puts it at pixel 100 once mWidth is 400.
    ioLine.mX1 = number("x1", 0.0f) / width;
    ioLine.mY1 = number("y1", 0.0f) / height;
    ioLine.mX2 = number("x2", 0.0f) / width;
    ioLine.mY2 = number("y2", 0.0f) / height;
    // The thickness stays in drawing units and does not grow with the size.
    ioLine.mThickness = number("line-thickness", 1.0f);
    if (const auto* colour = inNode->first_attribute("line-color"))
        ioLine.mColour = NColour::GetColourFromAttribute(colour, inContext);
}

} // namespace Norvane::JuceNorvaneLib
