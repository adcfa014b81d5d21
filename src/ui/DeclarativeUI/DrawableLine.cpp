/*
 * Reads a line's ends, thickness, colour and arrowhead from XML and paints it either as a pixel
 * rectangle or as a filled path. Ends and arrowhead sizes are given in pixels but stored as
 * fractions of the drawable's size, and painting multiplies them by the size of that moment, so
 * the line scales with the drawable. The size must therefore be set before the element is read.
 * Thickness stays in pixels and does not scale.
 */
#include "DeclarativeUI/DrawableLine.h"

#include "CException.h"
#include "DeclarativeUI/UIBuilderUtils.h"
#include "NColour.h"
#include "xml_tools.h"

#include <cmath>
#include <cstdlib>

namespace Norvane::JuceNorvaneLib {

namespace {

constexpr const char* kReaderLocation = "Norvane::JuceNorvaneLib::DrawableLine::GetDrawableLineAttribute";

} // namespace

void DrawableLine::Draw(juce::Graphics& g)
{
    const float width = static_cast<float>(mWidth);
    const float height = static_cast<float>(mHeight);
    const float x1 = width * mX1;
    const float y1 = height * mY1;
    const float x2 = width * mX2;
    const float y2 = height * mY2;
    const float t = mThickness;
    juce::Graphics::ScopedSaveState state(g);
    g.setColour(mColour);
    // Exact float comparison works here because ends read from the same pixel value were divided
    // by the same size and give identical fractions. This branch returns before the arrow code, so
    // a horizontal or vertical straight line gets no arrowhead.
    if (mStraightLine && (x1 == x2 || y1 == y2))
    {
        // Rounding half the thickness down keeps the edge on a whole offset: with y1 = 10,
        // thickness 3 fills rows 9 to 11 and thickness 2 fills rows 9 and 10.
        const float half = std::floor(t / 2.0f);
        juce::Rectangle<int> area;
        if (x1 != x2)
            area = {static_cast<int>(x1), static_cast<int>(y1 - half), static_cast<int>(x2 - x1),
                    static_cast<int>(std::round(t))};
        else
            area = {static_cast<int>(x1 - half), static_cast<int>(y1), static_cast<int>(std::round(t)),
                    static_cast<int>(y2 - y1)};
        // A line given from its second end is the same rectangle.
        if (area.getWidth() < 0)
            area = area.withX(area.getX() + area.getWidth()).withWidth(-area.getWidth());
        // Besides swapped ends, this covers a negative thickness on a horizontal line: -3 at y1 =
        // 10 gives top 12 and height -3, which becomes rows 9 to 11, the same as for 3.
        if (area.getHeight() < 0)
            area = area.withY(area.getY() + area.getHeight()).withHeight(-area.getHeight());
        g.fillRect(area);
        return;
    }
    const juce::Line<float> line(x1, y1, x2, y2);
    juce::Path path;
    // The arrowhead's width follows the drawable's width and its length the drawable's height,
    // whatever the direction of the line.
    if (mArrow)
        path.addArrow(line, t, width * mArrowWidth, height * mArrowLength);
    else
        path.addLineSegment(line, t);
    if (!g.isClipEmpty() && !path.isEmpty())
        g.fillPath(path);
}

// The arguments come as both x values, then both y values, not point by point.
void DrawableLine::SetRelPoints(DrawableLine& ioLine, int inX1, int inX2, int inY1, int inY2)
{
    // Both sizes are divisors below; throwing first also leaves the old end points untouched.
    if (ioLine.mWidth == 0 || ioLine.mHeight == 0)
        throw CException("Parent Bounds should be defined before parsing the line",
                         "Norvane::JuceNorvaneLib::DrawableLine::SetRelPoints", __LINE__);
    const float width = static_cast<float>(ioLine.mWidth);
    const float height = static_cast<float>(ioLine.mHeight);
    // Pixel 50 in a width of 200 is stored as 0.25, and is drawn at 100 once the width is 400.
    ioLine.mX1 = static_cast<float>(inX1) / width;
    ioLine.mX2 = static_cast<float>(inX2) / width;
    ioLine.mY1 = static_cast<float>(inY1) / height;
    ioLine.mY2 = static_cast<float>(inY2) / height;
}

void DrawableLine::GetDrawableLineAttribute(rapidxml::xml_node<char>* inNode, DrawableLine& ioLine,
                                            DeclarativeUI::UIBuilderContext& inContext)
{
    using namespace DeclarativeUI::UIBuilderUtils;
    ioLine.CheckParentBounds();
    XmlNode* style = GetPredefinedStyleNode(inNode->first_attribute("predefined-style"), inContext.mPredefinedStyles,
                                            inContext.mStringConstants);
    auto point = [&](const char* inName) {
        const XmlAttribute* attribute = GetAttribute(inName, inNode, style);
        if (!attribute)
            throw CException(std::string("Attribute (") + inName + ") required not defined", kReaderLocation,
                             __LINE__);
        // The text is built from pointer and size, so it does not rely on a terminating zero.
        const double value = ReadNumber(inName, std::string(attribute->value(), attribute->value_size()), inContext);
        // Ends in pixels: the straight form adds and subtracts them as ints.
        if (std::fabs(value) > DeclarativeUI::UIBuilderUtils::kMaxPixels)
            throw CException(std::string("Attribute (") + inName + ") of line " + ioLine.GetName() + " is out of range",
                             kReaderLocation, __LINE__);
        // The fraction is cut off towards zero: 12.9 becomes 12 and -12.9 becomes -12.
        return static_cast<int>(value);
    };
    const int x1 = point("x1");
    const int x2 = point("x2");
    const int y1 = point("y1");
    const int y2 = point("y2");
    SetRelPoints(ioLine, x1, x2, y1, y2);

    if (const XmlAttribute* colour = GetAttribute("line-color", inNode, style))
        ioLine.mColour = NColour::GetColourFromAttribute(colour, inContext);
    if (const XmlAttribute* thickness = GetAttribute("line-thickness", inNode, style))
    {
        ioLine.mThickness = static_cast<float>(
            ReadNumberInRange(*thickness, inContext, -kMaxPixels, kMaxPixels));
    }
    const XmlAttribute* arrowWidth = GetAttribute("arrow-width", inNode, style);
    const XmlAttribute* arrowLength = GetAttribute("arrow-length", inNode, style);
    // Both attributes are needed; one alone is ignored and leaves the arrow settings as they were.
    if (arrowWidth && arrowLength)
    {
        ioLine.mArrow = true;
        const auto pixels = [&](const XmlAttribute* inAttribute) {
            return static_cast<float>(ReadIntInRange(*inAttribute, inContext,
                                                                     -static_cast<int32_t>(kMaxPixels),
                                                                     static_cast<int32_t>(kMaxPixels)));
        };
        ioLine.mArrowWidth = pixels(arrowWidth) / static_cast<float>(ioLine.mWidth);
        ioLine.mArrowLength = pixels(arrowLength) / static_cast<float>(ioLine.mHeight);
    }
    const XmlAttribute* straight = GetAttribute("straight-line", inNode, style);
    // Assigned on every read, so a missing attribute turns the straight form off, whereas a
    // missing colour or thickness keeps its former value.
    ioLine.mStraightLine =
        straight && xml_tools::GetBoolAttributeWithConstants(straight, ioLine.GetName(), inContext.mNumericConstants);
}

} // namespace Norvane::JuceNorvaneLib
