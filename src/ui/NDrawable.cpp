/*
 * Draws a box with a flat or gradient background, rounded corners, border, inner shadow and text,
 * and reads its settings from GUI XML or through a table of named attributes. Positions and most
 * lengths are kept as fractions of the parent area or of the drawable's width, so that a resize
 * scales them; a length set before the area is known stays in pixels until SetSize sees a size.
 * SetSize must come before GetDrawableAttribute, which throws on a zero area and sets the bounds
 * before the lengths divided by them. Painting goes from background to border to text and turns
 * the fractions back into pixels.
 */
#include "NDrawable.h"

#include "CException.h"
#include "DeclarativeUI/UIBuilderUtils.h"
#include "CLog.h"
#include "JuceText.h"
#include "NColour.h"
#include "NFont.h"
#include "NLookAndFeel.h"
#include "math/ArithmeticExpression.h"
#include "xml_tools.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cerrno>
#include <cstdlib>

namespace Norvane::JuceNorvaneLib {

namespace {

using XmlNode = rapidxml::xml_node<char>;
using XmlAttribute = rapidxml::xml_attribute<char>;

std::string Text(const XmlAttribute* inAttribute)
{
    // The length is passed because a rapidxml value points into the parsed text and need not end
    // in a null character.
    return std::string(inAttribute->value(), inAttribute->value_size());
}

// Every number of a drawable is a length in pixels (or a count or factor held to the same limit).
double Evaluate(const XmlAttribute* inAttribute, const DeclarativeUI::UIBuilderContext& inContext)
{
    namespace Utils = DeclarativeUI::UIBuilderUtils;
    return Utils::ReadNumberInRange(std::string(inAttribute->name(), inAttribute->name_size()), Text(inAttribute),
                                    inContext, -Utils::kMaxPixels, Utils::kMaxPixels);
}

bool ReadBool(const XmlAttribute* inAttribute, const XmlNode* inNode, const DeclarativeUI::UIBuilderContext& inContext)
{
    return xml_tools::GetBoolAttributeWithAllConstants(inAttribute, std::string(inNode->name(), inNode->name_size()),
                                                       inContext.mNumericConstants, inContext.mStringConstants);
}

bool IsUnset(const juce::Colour& inColour)
{
    // Transparent white is the mark for a colour that was not set, so it cannot be asked for as a
    // real one: as an override it falls back to the background, and as a gradient colour it makes
    // DrawBackground derive the blend. Transparent black, 0x00000000, is an ordinary value.
    return inColour.getARGB() == 0x00ffffffu;
}

// The typeface's height-to-points factor of a font.
float PointsFactor(const juce::Font& inFont)
{
    // A font without height would give 0 / 0 here and gets the factor 1 instead.
    return inFont.getHeight() > 0.0f ? inFont.getHeightInPoints() / inFont.getHeight() : 1.0f;
}

// The font's size relative to a text box of inPixels pixels high; -1 (unset) for an empty or
// inverted box, whose text keeps the font as it is.
float RelativeFontSize(const juce::Font& inFont, float inPixels)
{
    // The negated test also turns away NaN, for which every comparison is false.
    if (!(inPixels > 0.0f) || !std::isfinite(inPixels))
        return -1.0f;
    // The height cancels out, which leaves points per pixel of the box: a 12-point font in a box
    // 24 pixels high gives 12 / 24 = 0.5. GetEffectiveFont multiplies this by the box height of
    // the moment, so at 48 pixels the text is drawn with 24 points.
    const float size = inFont.getHeight() * PointsFactor(inFont) / inPixels;
    return std::isfinite(size) ? size : -1.0f;
}

} // namespace

// A new size also puts the origin back to 0, 0, so a position has to be set after the size.
void IDrawable::SetSize(int inWidth, int inHeight)
{
    mX = 0;
    mY = 0;
    mWidth = inWidth;
    mHeight = inHeight;
}

// Width and height are divisors for the relative bounds, so GetDrawableAttribute calls this before
// it computes anything. Only zero is refused.
void IDrawable::CheckParentBounds() const
{
    if (mWidth == 0)
        throw CException("Parent Component WIDTH of drawable " + mName + " is null",
                         "Norvane::JuceNorvaneLib::IDrawable::CheckParentBounds", 32);
    if (mHeight == 0)
        throw CException("Parent Component HEIGHT of drawable " + mName + " is null",
                         "Norvane::JuceNorvaneLib::IDrawable::CheckParentBounds", 34);
}

// The default text colour is read from the colour table once, here; a later change of
// "sc-default-text" does not reach a drawable that is already built. The 15 is a JUCE font height,
// not a size in points.
NDrawable::NDrawable(const std::string& inName)
    : IDrawable(inName)
    , mTextColour(NColour::GetInstance()->GetColour("sc-default-text"))
    , mFont(15.0f)
{
}

NDrawable::NDrawable(const NDrawable& inOther) = default;

NDrawable::~NDrawable() = default;

// Takes the new area and, on the step from no size to a size, turns members that were set in
// pixels into fractions. Width and height are handled apart, each when its own old value was 0.
// Later sizes leave the fractions alone, which is what makes the drawing scale with its area.
void NDrawable::SetSize(int inWidth, int inHeight)
{
    // Kept before the base class overwrites them, as the old values decide below whether the
    // members still hold pixels.
    const int oldWidth = mWidth;
    const int oldHeight = mHeight;
    IDrawable::SetSize(inWidth, inHeight);
    // Only an unset ratio, below 0, is filled in. Computing it anew for each size would keep the
    // font at one size while the box grows.
    if (mRelFontSize < 0.0f && inWidth >= 1 && inHeight >= 1)
        mRelFontSize = RelativeFontSize(mFont, mRelH * static_cast<float>(inHeight));
    if (inWidth >= 1 && oldWidth == 0)
    {
        const float width = static_cast<float>(inWidth);
        // Corner size and dash length are fractions of the drawable's own width: a corner of 10
        // pixels in an area of 200 with mRelW 0.5 becomes 10 / 100 = 0.1. The test for more than 0
        // leaves a negative dash length, which means no dashes, as it is.
        if (mCornerSize > 0.0f && mRelW > 0.0f)
            mCornerSize /= mRelW * width;
        if (mDashLength > 0.0f && mRelW > 0.0f)
            mDashLength /= mRelW * width;
        if (mBorderThickness > 0.0f && mBorderResize)
            mBorderThickness /= width * mRelW;
        // Text offsets and sizes are cut to whole pixels and are fractions of the whole area, not
        // of the drawable: 20.7 in an area of 200 becomes 20 / 200 = 0.1.
        if (mTextX > 0.0f)
            mTextX = static_cast<float>(static_cast<int>(mTextX)) / width;
        if (mTextW > 0.0f)
            mTextW = static_cast<float>(static_cast<int>(mTextW)) / width;
    }
    if (inHeight >= 1 && oldHeight == 0)
    {
        const float height = static_cast<float>(inHeight);
        if (mTextY > 0.0f)
            mTextY = static_cast<float>(static_cast<int>(mTextY)) / height;
        if (mTextH > 0.0f)
            mTextH = static_cast<float>(static_cast<int>(mTextH)) / height;
    }
}

// Takes pixels within the current area and keeps them as fractions. The font ratio, corner size
// and dash length refer to the old bounds, so they are rescaled to keep their size in pixels or
// points.
void NDrawable::SetRelBounds(int inX, int inY, int inW, int inH)
{
    // Both are divisors below, so SetSize has to come first.
    if (mWidth == 0 || mHeight == 0)
        throw CException("Parent Bounds should be defined before parsing the line",
                         "Norvane::JuceNorvaneLib::NDrawable::SetRelBounds", 35);
    const float oldRelW = mRelW;
    const float width = static_cast<float>(mWidth);
    const float height = static_cast<float>(mHeight);
    mRelX = static_cast<float>(inX) / width;
    mRelY = static_cast<float>(inY) / height;
    mRelW = inW == mWidth ? 1.0f : static_cast<float>(inW) / width;
    mRelH = inH == mHeight ? 1.0f : static_cast<float>(inH) / height;
    // Taken again from mFont and the new height, so new bounds keep the point size, while a new
    // area given to SetSize scales it. A height of 0 cannot be divided by and leaves the old
    // ratio.
    if (inH != 0)
        mRelFontSize = RelativeFontSize(mFont, static_cast<float>(inH));
    // A narrower drawable needs a larger fraction for the same pixels. In an area of 200, 0.1 at
    // mRelW 0.5 is 10 pixels; at mRelW 0.25 it becomes 0.1 * 0.5 / 0.25 = 0.2, which is 10 pixels
    // again. A dash length of -1 changes its amount here but not its sign, and goes on meaning
    // none.
    if (oldRelW > 0.0f && mRelW > 0.0f)
    {
        mCornerSize *= oldRelW / mRelW;
        mDashLength *= oldRelW / mRelW;
    }
    else if (inW != 0)
    {
        // Without an old width the members still hold pixels, and the new width makes them
        // fractions: 10 at a width of 50 gives 0.2.
        mCornerSize /= static_cast<float>(inW);
        mDashLength /= static_cast<float>(inW);
    }
}

// Gives the font at the size for the drawable of the moment. mFont itself comes back when scaling
// is off, the ratio is unset or there is no height, so callers need no check of their own.
juce::Font NDrawable::GetEffectiveFont() const
{
    if (mResizeFont && mRelFontSize >= 0.0f && mHeight > 0)
    {
        // An area 100 high with mRelH 0.5 and a ratio of 0.24 gives 100 * 0.5 * 0.24 = 12 points.
        const float points = static_cast<float>(mHeight) * mRelH * mRelFontSize;
        if (points > 0.0f && std::isfinite(points))
            return mFont.withPointHeight(points);
    }
    return mFont;
}

void NDrawable::Draw(juce::Graphics& g)
{
    // The background goes first and the text last, because each is painted over what is already
    // there. The unset override makes the fill use mBgColour.
    DrawBackground(g, false, false, juce::Colour(0x00ffffffu), false);
    DrawBorderIfAny(g);
    PaintText(g, false);
}

void NDrawable::ApplyFontStyleColour(const std::string& inSkinName)
{
    // Without a style name the text colour was given directly and stays. With one, GetSkinColour
    // throws if the skin or the style is not defined, and the old colour is kept.
    if (!mTextColourStyle.empty())
        SetTextColour(NColour::GetInstance()->GetSkinColour(inSkinName, mTextColourStyle));
}

void NDrawable::SetText(const std::string& inText)
{
    mText = inText;
}

void NDrawable::SetTextColour(const juce::Colour& inColour)
{
    mTextColour = inColour;
}

void NDrawable::SetFont(const juce::Font& inFont)
{
    // A size that is no number (an expression divided by zero) keeps the current one.
    mFont = std::isfinite(inFont.getHeight()) ? inFont : inFont.withHeight(mFont.getHeight());
    // The ratio has to follow the new font; with the old one, GetEffectiveFont would scale the new
    // font to the size of the previous one.
    if (mHeight >= 1)
        mRelFontSize = RelativeFontSize(mFont, mRelH * static_cast<float>(mHeight));
}

namespace {

// The value that IsUnset looks for, also used as the default of colour entries in the attribute
// table.
const juce::Colour kUnset(0x00ffffffu);

// Top-left, top-right, bottom-left, bottom-right rounded from the corner bits (1 top, 2 bottom,
// 4 left, 8 right).
void SelectCorners(int inFlags, bool& outTopLeft, bool& outTopRight, bool& outBottomLeft, bool& outBottomRight)
{
    // A side rounds both corners that it touches, and sides add up: 1 rounds the two upper
    // corners, 1 | 4 = 5 rounds all but the bottom right one, and 15 rounds all four.
    const bool top = inFlags & 1, bottom = inFlags & 2, left = inFlags & 4, right = inFlags & 8;
    outTopLeft = top || left;
    outTopRight = top || right;
    outBottomLeft = bottom || left;
    outBottomRight = bottom || right;
}

// The rounded top and square bottom of a shape without a bottom border: open at the bottom.
juce::Path OpenTopShape(float inX, float inY, float inW, float inH, float inRadius)
{
    // A corner may take half the width and half the height at most, or two corners would overlap.
    // The limits are separate, so a flat box gets elliptic corners: radius 20 in a box of 100 by
    // 10 gives rx 20 and ry 5.
    const float rx = std::min(inRadius, inW / 2.0f);
    const float ry = std::min(inRadius, inH / 2.0f);
    juce::Path path;
    // The path goes from the bottom left over the top to the bottom right and is not closed, so a
    // stroke leaves the bottom free, while a fill still covers the whole shape.
    path.startNewSubPath(inX, inY + inH);
    path.lineTo(inX, inY + ry);
    // Control points at 0.45 of the radius from the corner bring the cubic close to a quarter
    // circle, whose usual share is about 0.448.
    path.cubicTo(inX, inY + 0.45f * ry, inX + 0.45f * rx, inY, inX + rx, inY);
    path.lineTo(inX + inW - rx, inY);
    path.cubicTo(inX + inW - 0.45f * rx, inY, inX + inW, inY + 0.45f * ry, inX + inW, inY + ry);
    path.lineTo(inX + inW, inY + inH);
    return path;
}

// Used for the fill and for the border, so that both follow the same kind of outline. Without a
// bottom border the corner flags do not count: the two top corners are rounded whatever the flags
// say.
juce::Path Shape(const NDrawable& inDrawable, float inX, float inY, float inW, float inH, float inRadius)
{
    if (!inDrawable.mBorderBottom)
        return OpenTopShape(inX, inY, inW, inH, inRadius);
    bool tl, tr, bl, br;
    SelectCorners(inDrawable.mCornerFlags, tl, tr, bl, br);
    juce::Path path;
    path.addRoundedRectangle(inX, inY, inW, inH, inRadius, inRadius, tl, tr, bl, br);
    return path;
}

juce::Colour Brightness(const juce::Colour& inColour, float inFactor)
{
    // Hue, saturation and alpha are kept. The cap matters for factors above 1: a brightness of
    // 0.95 times 1.1 would be 1.045 and is held at 1.
    return juce::Colour(inColour.getHue(), inColour.getSaturation(),
                        std::min(1.0f, inColour.getBrightness() * inFactor), inColour.getAlpha());
}

std::string UpperCased(std::string inText)
{
    // Only ASCII letters change. The bytes of a multi-byte UTF-8 character are all above 127 and
    // pass through as they are.
    for (char& c : inText)
        if (c >= 'a' && c <= 'z')
            c = static_cast<char>(c - 'a' + 'A');
    return inText;
}

// Reads an integer with C's base rules; false when no character could be read.
bool ReadInteger(const std::string& inText, long& outValue)
{
    const char* begin = inText.c_str();
    char* end = nullptr;
    // Base 0 reads "0x24" as 36 and "010" as 8, and what follows the number is ignored, so "36px"
    // is 36. Flag letters such as "lt" give no number, and this is how the two attribute parsers
    // below tell them apart.
    outValue = std::strtol(begin, &end, 0);
    return end != begin;
}

std::string Quoted(const std::string& inText)
{
    return "\"" + inText + "\"";
}

} // namespace

// Draws the outline piece by piece: the sides have a flat colour, and the arcs blend where their
// neighbours differ. Without mGradVerticalOutline the first colour lies on the top and right and
// the second on the bottom and left, and inSwap exchanges them for the pressed look. With it the
// colour changes from top to bottom, over a third colour on the sides.
void NDrawable::DrawGradientOutline(juce::Graphics& g, float inX, float inY, float inW, float inH, float inCornerSize,
                                    const juce::Colour& inFirst, const juce::Colour& inSecond, bool inSwap)
{
    const float o = mGradVerticalOutline ? 1.0f : (mBorder ? GetEffectiveBorderThickness() : 0.0f);
    const juce::Colour p = inSwap ? inSecond : inFirst;
    const juce::Colour q = inSwap ? inFirst : inSecond;
    // The path runs along the middle of the stroke, half a thickness inside the box, so the radius
    // shrinks by the same half. It may not pass half of the remaining height or width: thickness 2
    // and corner 30 in a box of 100 by 20 give min(29, 9, 49) = 9.
    const float m = std::min({inCornerSize - o / 2.0f, (inH - o) / 2.0f, (inW - o) / 2.0f});
    // The distance of the control points from the corner, with the same 0.45 as in OpenTopShape,
    // so that this outline lies on the filled shape.
    const float d = 0.45f * m;
    const float left = inX + o / 2.0f, top = inY + o / 2.0f, right = inX + inW - o / 2.0f, bottom = inY + inH - o / 2.0f;
    // Butt ends stop each piece where the next one begins. Longer caps would reach into the
    // neighbour and show with translucent colours.
    const juce::PathStrokeType stroke(o, juce::PathStrokeType::mitered, juce::PathStrokeType::butt);
    auto strokeIn = [&](const juce::Path& inPath, const juce::Colour& inColour) {
        g.setColour(inColour);
        g.strokePath(inPath, stroke);
    };
    auto strokeGradient = [&](const juce::Path& inPath, const juce::Colour& inFrom, juce::Point<float> inFromPoint,
                              const juce::Colour& inTo, juce::Point<float> inToPoint) {
        g.setGradientFill(juce::ColourGradient(inFrom, inFromPoint, inTo, inToPoint, false));
        g.strokePath(inPath, stroke);
    };
    auto arc = [](float x0, float y0, float c1x, float c1y, float c2x, float c2y, float x1, float y1) {
        juce::Path path;
        path.startNewSubPath(x0, y0);
        path.cubicTo(c1x, c1y, c2x, c2y, x1, y1);
        return path;
    };
    auto line = [](float x0, float y0, float x1, float y1) {
        juce::Path path;
        path.startNewSubPath(x0, y0);
        path.lineTo(x1, y1);
        return path;
    };
    const juce::Path topRightArc = arc(right - m, top, right - d, top, right, top + d, right, top + m);
    const juce::Path bottomRightArc = arc(right, bottom - m, right, bottom - d, right - d, bottom, right - m, bottom);
    const juce::Path bottomLeftArc = arc(left + m, bottom, left + d, bottom, left, bottom - d, left, bottom - m);
    const juce::Path topLeftArc = arc(left, top + m, left, top + d, left + d, top, left + m, top);

    if (!mGradVerticalOutline)
    {
        if (inSwap)
        {
            // The pressed shadow: a one-pixel band just inside the top and right edges.
            juce::Path band;
            band.startNewSubPath(left + m, top + 1.0f);
            band.lineTo(right - m, top + 1.0f);
            band.cubicTo(right - 1.0f - d, top + 1.0f, right - 1.0f, top + 1.0f + d, right - 1.0f, top + m);
            band.lineTo(right - 1.0f, bottom - m + 1.0f);
            band.lineTo(right - 2.0f, bottom - m + 1.0f);
            band.lineTo(right - 2.0f, top + m);
            band.lineTo(right - m, top + 2.0f);
            band.lineTo(left + m, top + 2.0f);
            band.closeSubPath();
            // The offset of -1, 1 moves the shadow left and down, from the top and right edges
            // into the box.
            juce::DropShadow(juce::Colours::black.withAlpha(static_cast<juce::uint8>(127)), 2, {-1, 1})
                .drawForPath(g, band);
        }
        // The top side, its right arc and the right side share one colour, so they are stroked as
        // one path without seams. The bottom side, its left arc and the left side are joined in
        // the same way below.
        juce::Path first = line(left + m, top, right - m, top);
        first.addPath(topRightArc);
        first.addPath(line(right, top + m, right, bottom - m));
        strokeIn(first, p);
        strokeGradient(bottomRightArc, p, {right, bottom - m}, q, {right - m, bottom});
        juce::Path second = line(right - m, bottom, left + m, bottom);
        second.addPath(bottomLeftArc);
        second.addPath(line(left, bottom - m, left, top + m));
        strokeIn(second, q);
        strokeGradient(topLeftArc, q, {left, top + m}, p, {left + m, top});
        return;
    }
    // The two sides have a colour of their own, the second one at alpha 204 of 255, and all four
    // arcs blend it into the colours of the top and the bottom.
    const juce::Colour s = inSecond.withAlpha(static_cast<juce::uint8>(0xcc));
    strokeIn(line(left + m, top, right - m, top), p);
    strokeIn(line(left + m, bottom, right - m, bottom), q);
    strokeGradient(topRightArc, p, {right - m, top}, s, {right, top + m});
    strokeGradient(arc(left + m, top, left + d, top, left, top + d, left, top + m), p, {left + m, top}, s,
                   {left, top + m});
    strokeIn(line(right, top + m, right, bottom - m), s);
    strokeIn(line(left, top + m, left, bottom - m), s);
    strokeGradient(bottomRightArc, s, {right, bottom - m}, q, {right - m, bottom});
    strokeGradient(arc(left, bottom - m, left, bottom - d, left + d, bottom, left + m, bottom), s, {left, bottom - m},
                   q, {left + m, bottom});
}

float NDrawable::GetCornerPixels() const
{
    const float width = static_cast<float>(mWidth);
    // The member is a fraction only once there is a width; until then it holds pixels and is
    // returned as it is. A fraction of 0.1 in an area of 200 with mRelW 0.5 gives 10 pixels.
    return width > 0.0f && mRelW > 0.0f ? mCornerSize * width * mRelW : mCornerSize;
}

float NDrawable::GetEffectiveBorderThickness() const
{
    // A relative border shrinks with the drawable but not below 0.1 pixel: 0.01 of a width of 5
    // would be 0.05 and becomes 0.1. A thickness of 0 means no border and is not raised.
    if (mBorderResize && mBorderThickness != 0.0f)
        return std::max(static_cast<float>(mWidth) * mRelW * mBorderThickness, 0.1f);
    return mBorderThickness;
}

void NDrawable::DrawBackground(juce::Graphics& g, bool inPressed, bool inHovered, const juce::Colour& inOverride,
                               bool inUseGradient)
{
    // An unset override stands for the drawable's own colour. If the chosen colour has alpha 0 the
    // method ends at once, so the gradient outline is left out too.
    const juce::Colour colour = IsUnset(inOverride) ? mBgColour : inOverride;
    if (colour.getAlpha() == 0)
        return;
    juce::Graphics::ScopedSaveState state(g);

    // The rectangle, snapped outward to physical pixels.
    const float width = static_cast<float>(mWidth);
    const float height = static_cast<float>(mHeight);
    const float w = width * mRelW;
    const float h = height * mRelH;
    // The factor k turns logical units into physical pixels. The position is cut to a whole
    // physical pixel, and the part cut off is added to the extent before rounding up, so that the
    // far edge stays covered. At k 1, x 10.5 and w 20 give left 10 and extent ceil(20.5) = 21,
    // which reaches 31 where 30.5 is needed.
    const float k = g.getInternalContext().getPhysicalPixelScaleFactor();
    const float x0 = width * mRelX * k;
    const float y0 = height * mRelY * k;
    const float left = std::trunc(x0) / k;
    const float top = std::trunc(y0) / k;
    const float extentW = std::ceil(w * k + (x0 - std::trunc(x0))) / k;
    const float extentH = std::ceil(h * k + (y0 - std::trunc(y0))) / k;

    if (inUseGradient)
    {
        // The gradient size is the share of the height or width that the blend takes. With s 0.5
        // and h 40, direction 0 runs from 0 down to 20 and direction 1 from 40 up to 20; the rest
        // is filled with the end colour.
        const float s = mGradientSize;
        juce::Point<float> p1, p2;
        switch (mGradientDirection)
        {
            case 0: p1 = {0.0f, 0.0f}; p2 = {0.0f, s * h}; break;
            case 1: p1 = {0.0f, h}; p2 = {0.0f, (1.0f - s) * h}; break;
            case 2: p1 = {0.0f, 0.0f}; p2 = {s * w, 0.0f}; break;
            case 3: p1 = {w, 0.0f}; p2 = {(1.0f - s) * w, 0.0f}; break;
            default: break;
        }
        // Exchanging the points reverses the blend under the mouse, while the colours keep their
        // places in the gradient.
        if (inHovered && mGradInvertHover)
            std::swap(p1, p2);
        const juce::Point<float> origin(left, top);
        // Without a gradient colour the blend is made from the fill, from 10 percent brighter to
        // 10 percent darker, and so follows an override. With one it runs from that colour to
        // mBgColour, and the override counts only for the alpha test above.
        const bool derived = IsUnset(mGradientColour);
        const juce::Colour a = derived ? Brightness(colour, 1.1f) : mGradientColour;
        const juce::Colour b = derived ? Brightness(colour, 0.9f) : mBgColour;
        g.setGradientFill(juce::ColourGradient(a, origin + p1, b, origin + p2, false));
    }
    else
    {
        g.setColour(colour);
    }

    // A box without corner flags ends here, so the gradient outline below needs at least one flag.
    if (mCornerFlags == 0)
    {
        g.fillRect(juce::Rectangle<float>(left, top, extentW, extentH));
        return;
    }
    const float cs = GetCornerPixels();
    const juce::Path shape = Shape(*this, left, top, extentW, extentH, cs);
    if (!shape.isEmpty() && !g.getClipBounds().isEmpty())
        g.fillPath(shape);

    // The vertical outline needs no colour of its own: it starts from the background at 1.3 times
    // its brightness. In both looks the second colour is the first at 0.4 of its brightness.
    // mGradDown gives the pressed look even when the caller does not report a press.
    if (!IsUnset(mGradOutlineColour) || mGradVerticalOutline)
    {
        const juce::Colour first = mGradVerticalOutline ? Brightness(mBgColour, 1.3f) : mGradOutlineColour;
        const juce::Colour second = Brightness(first, 0.4f);
        DrawGradientOutline(g, left, top, extentW, extentH, cs, first, second, mGradDown || inPressed);
    }
}

void NDrawable::DrawBorderIfAny(juce::Graphics& g)
{
    // The empty area tells DrawBorder to use the drawable's own bounds.
    if (mBorder)
        DrawBorder(g, mBorderColour, GetEffectiveBorderThickness(), {});
}

// Paints the inner shadow, if there is one, and then the border line over it. The line is centred
// on a path half a thickness inside the area, so its outer edge meets the edge of the area. A
// caller can pass another thickness for the line, but the shadow is computed from the drawable's
// own.
void NDrawable::DrawBorder(juce::Graphics& g, const juce::Colour& inColour, float inThickness,
                           juce::Rectangle<int> inArea)
{
    const float width = static_cast<float>(mWidth);
    const float height = static_cast<float>(mHeight);
    const juce::Rectangle<float> area = inArea.getWidth() <= 0 || inArea.getHeight() <= 0
                                            ? juce::Rectangle<float>(width * mRelX, height * mRelY, width * mRelW,
                                                                     height * mRelH)
                                            : inArea.toFloat();
    const float b = inThickness;
    juce::Graphics::ScopedSaveState state(g);
    g.setColour(inColour);

    const float x = area.getX() + b / 2.0f;
    const float y = area.getY() + b / 2.0f;
    // Held at 0 for an area thinner than the border, whose path would otherwise get a negative
    // size.
    const float w = std::max(area.getWidth() - b, 0.0f);
    const float h = std::max(area.getHeight() - b, 0.0f);
    juce::Path path;
    if (mCornerFlags == 0)
        path.addRectangle(x, y, w, h);
    else
        path = Shape(*this, x, y, w, h, GetCornerPixels());

    // The shadow's radius is a multiple of the border thickness: 2 pixels and a factor of 3 give
    // 6. Without a border there is no shadow.
    const float r = mBorder ? GetEffectiveBorderThickness() * mInnerShadowRadius : 0.0f;
    if (r > 0.0f)
    {
        // Modes 0 and 1 use the same glow with a base alpha of 76 and differ in colour: black for
        // 0, the background at 80 percent of each channel for 1.
        if (mInnerShadowMode == 0)
        {
            DrawPathGlow(g, path, juce::Colours::black.withAlpha(static_cast<juce::uint8>(76)), r, b);
        }
        else if (mInnerShadowMode == 1)
        {
            const juce::Colour shade(static_cast<juce::uint8>(mBgColour.getRed() * 0.8f),
                                     static_cast<juce::uint8>(mBgColour.getGreen() * 0.8f),
                                     static_cast<juce::uint8>(mBgColour.getBlue() * 0.8f), static_cast<juce::uint8>(76));
            DrawPathGlow(g, path, shade, r, b);
        }
        else if (mInnerShadowMode == 2)
        {
            // Mode 2 shades each side with a straight blend: two thirds of the background's
            // channels, at alpha 0x66 on the edge and alpha 0 at the distance r. Both ends have
            // the same colour, so only the alpha changes on the way.
            const juce::Colour e(static_cast<juce::uint8>(mBgColour.getRed() * 0.6666667f),
                                 static_cast<juce::uint8>(mBgColour.getGreen() * 0.6666667f),
                                 static_cast<juce::uint8>(mBgColour.getBlue() * 0.6666667f));
            const juce::Colour e0 = e.withAlpha(static_cast<juce::uint8>(0));
            const juce::Colour e1 = e.withAlpha(static_cast<juce::uint8>(0x66));
            const float ax = area.getX(), ay = area.getY(), aw = area.getWidth(), ah = area.getHeight();
            // Joins the points in the given order into one closed shape. The four bands below have
            // slanted ends that meet on the corner diagonals, so that no corner is shaded twice.
            auto band = [](std::initializer_list<juce::Point<float>> inPoints) {
                juce::Path quad;
                bool first = true;
                for (const auto& point : inPoints)
                {
                    if (first)
                        quad.startNewSubPath(point);
                    else
                        quad.lineTo(point);
                    first = false;
                }
                quad.closeSubPath();
                return quad;
            };
            if (ah > 0.0f)
            {
                // A colour stop has to lie between 0 and 1, so a radius beyond the height is held
                // at 1. With r 5 and a height of 100 the stops are 0.05 and 0.95: one gradient
                // serves the top and the bottom band and is transparent between them.
                const double stop = std::min(static_cast<double>(r / ah), 1.0);
                juce::ColourGradient vertical(e1, ax, ay, e1, ax, ay + ah, false);
                vertical.addColour(stop, e0);
                vertical.addColour(1.0 - stop, e0);
                g.setGradientFill(vertical);
                g.fillPath(band({{ax, ay}, {ax + aw, ay}, {ax + aw - r, ay + r}, {ax + r, ay + r}}));
                g.fillPath(band({{ax, ay + ah}, {ax + aw, ay + ah}, {ax + aw - r, ay + ah - r}, {ax + r, ay + ah - r}}));
            }
            if (aw > 0.0f)
            {
                // The same for the left and right bands, now along the width; the test above keeps
                // a width of 0 from becoming a divisor.
                const double stop = juce::jlimit(0.0, 1.0, static_cast<double>(r / aw));
                juce::ColourGradient horizontal(e1, ax, ay, e1, ax + aw, ay, false);
                horizontal.addColour(stop, e0);
                horizontal.addColour(1.0 - stop, e0);
                g.setGradientFill(horizontal);
                g.fillPath(band({{ax, ay}, {ax + r, ay + r}, {ax + r, ay + ah - r}, {ax, ay + ah}}));
                g.fillPath(band({{ax + aw, ay}, {ax + aw - r, ay + r}, {ax + aw - r, ay + ah - r}, {ax + aw, ay + ah}}));
            }
        }
    }

    // Mode 2 leaves its gradient as the current fill, so the border colour has to be set again.
    g.setColour(inColour);
    // Comes after the shadow, so a line of no thickness does not suppress it.
    if (b <= 0.0f)
        return;
    const juce::PathStrokeType stroke(b, juce::PathStrokeType::mitered, juce::PathStrokeType::butt);
    // A negative length means no dashes. Other lengths are turned from a fraction into pixels
    // where there is a width, and dashes and gaps are equally long.
    if (mDashLength >= 0.0f)
    {
        const float length = width > 0.0f && mRelW > 0.0f ? mDashLength * width * mRelW : mDashLength;
        // A zero length would make the dash pattern never advance: such a border is drawn solid.
        if (length > 0.0f)
        {
            const float pattern[2] = {length, length};
            juce::Path dashed;
            // The result is the outline of the dashes, already widened by the stroke, and
            // therefore has to be filled rather than stroked.
            stroke.createDashedStroke(dashed, path, pattern, 2);
            g.fillPath(dashed);
            return;
        }
    }
    g.strokePath(path, stroke);
}

// Splits a Gaussian falloff into strokes from the widest to the narrowest. They are painted over
// each other, so the alpha of a ring is only what the wider ones have not yet supplied. Radius 2,
// base thickness 3 and alpha 76 give the thicknesses 5, 4 and 3 with the alphas 1, 27 and 76.
std::vector<GlowRing> GetGlowRings(float inRadius, float inBaseThickness, juce::uint8 inAlpha)
{
    std::vector<GlowRing> rings;
    // Below one pixel the Gaussian has no outer ring; a radius of 0 would make it 0 / 0.
    if (!(inRadius >= 1.0f))
    {
        rings.push_back({inBaseThickness, inAlpha});
        return rings;
    }
    // Scales the falloff so that a ring as far out as the radius gets exp(-4), about 2 percent.
    const double q = 2.0 / inRadius;
    double s = 0.0;
    for (int n = static_cast<int>(inRadius); n >= 0; --n)
    {
        const double e = std::exp(-(q * n) * (q * n));
        // Here s is the coverage reached so far and e the one wanted after this ring. Painting u
        // over s gives s + (1 - s) * u = e. For radius 2 and n 1 that is (0.368 - 0.018) / (1 -
        // 0.018) = 0.356. At n 0, e is 1 and the ring gets the full alpha.
        const double u = (e - s) / (1.0 - s);
        const long alpha = std::lround(inAlpha * u);
        rings.push_back({static_cast<float>(n) + inBaseThickness,
                         static_cast<juce::uint8>(juce::jlimit(0L, 255L, alpha))});
        s = e;
    }
    return rings;
}

void DrawPathGlow(juce::Graphics& g, const juce::Path& inPath, const juce::Colour& inColour, float inRadius,
                  float inBaseThickness)
{
    juce::Graphics::ScopedSaveState state(g);
    // The strokes are centred on the path, and the clip keeps their inner halves, which makes this
    // an inner glow. The saved state removes the clip at the end; otherwise the border that
    // DrawBorder strokes along the same path next would lose its outer half.
    g.reduceClipRegion(inPath);
    for (const GlowRing& ring : GetGlowRings(inRadius, inBaseThickness, inColour.getAlpha()))
    {
        g.setColour(inColour.withAlpha(ring.mAlpha));
        g.strokePath(inPath, juce::PathStrokeType(ring.mThickness, juce::PathStrokeType::curved,
                                                  juce::PathStrokeType::rounded));
    }
}

void DrawGlowingText(juce::Graphics& g, const juce::Path& inOutlines, const juce::Colour& inColour, float inRadius)
{
    // Rings of growing alpha towards the letters; an empty box gives the innermost ring alone.
    for (const GlowRing& ring : GetGlowRings(inRadius, 1.0f, 17))
    {
        g.setColour(inColour.withAlpha(ring.mAlpha));
        g.strokePath(inOutlines,
                     juce::PathStrokeType(ring.mThickness, juce::PathStrokeType::curved, juce::PathStrokeType::rounded));
    }
    // The letters go last and cover the parts of the rings that lie inside them, so that an opaque
    // colour shows its glow only around the letters.
    g.setColour(inColour);
    g.fillPath(inOutlines);
}

juce::Rectangle<int> NDrawable::GetTextBox() const
{
    const float width = static_cast<float>(mWidth);
    const float height = static_cast<float>(mHeight);
    // The text offset is a fraction of the whole area and so is added to mRelX before scaling.
    // With an area of 200, mRelX 0.25 and mTextX 0.125 the box starts at 0.375 * 200 = 75.
    const int left = static_cast<int>((mRelX + mTextX) * width);
    const int top = static_cast<int>((mRelY + mTextY) * height);
    // Without a text width the box ends at the drawable's right side. In the same example with
    // mRelW 0.5 that leaves 100 - 25 = 75 pixels, from 75 to 150. The height follows the same rule
    // downwards.
    const int boxWidth = static_cast<int>(mTextW > 0.0f ? mTextW * width * mRelW : width * mRelW - width * mTextX);
    const int boxHeight = static_cast<int>(mTextH > 0.0f ? mTextH * height * mRelH : height * mRelH - height * mTextY);
    return {left, top, boxWidth, boxHeight};
}

void NDrawable::PaintText(juce::Graphics& g, bool inEllipsis)
{
    if (mText.empty() || !mTextDisplay)
        return;
    // Colour, font and above all the rotation would otherwise stay in force for whatever is
    // painted next. The modes below are tried in the order multi-line, fitted, glow and plain, so
    // the glow shows only for text that is neither multi-line nor fitted. inEllipsis counts for
    // the multi-line and the plain mode.
    juce::Graphics::ScopedSaveState state(g);
    g.setColour(mTextColour);
    const juce::Font font = GetEffectiveFont();
    g.setFont(font);
    // Upper case is made for painting only; mText keeps the text as it was set.
    const std::string text = mUpperCase == 1 ? UpperCased(mText) : mText;
    const juce::String juceText = Norvane::ToJuceString(text);
    const juce::Rectangle<int> box = GetTextBox();
    const int left = box.getX(), top = box.getY(), boxWidth = box.getWidth(), boxHeight = box.getHeight();

    if (mTextRotation != 0.0f)
    {
        // Style 1 turns the text about the top left corner of its box, any other value about the
        // centre. The layout below works on the unturned box, and the transform turns the result.
        const float pivotX = mTextRotateStyle == 1 ? static_cast<float>(left) : static_cast<float>(left + boxWidth / 2);
        const float pivotY = mTextRotateStyle == 1 ? static_cast<float>(top) : static_cast<float>(top + boxHeight / 2);
        g.addTransform(juce::AffineTransform::rotation(mTextRotation, pivotX, pivotY));
    }

    const juce::Justification justification(mJustification);
    if (mTextMultiline)
    {
        juce::GlyphArrangement glyphs;
        float yOffset = 0.0f;
        // The glyphs are laid out around y 0, and the offset returned here moves them into the box
        // when they are drawn.
        LayOutText(glyphs, text, left, top, boxWidth, boxHeight, inEllipsis, yOffset);
        glyphs.draw(g, juce::AffineTransform::translation(0.0f, yOffset));
    }
    else if (mTextFitted)
    {
        // A copy is shrunk, so the next paint starts from the full size again.
        juce::Font fitted = font;
        juce::GlyphArrangement glyphs;
        auto layOut = [&] {
            glyphs.clear();
            glyphs.addFittedText(fitted, juceText, static_cast<float>(left), static_cast<float>(top),
                                 static_cast<float>(boxWidth), static_cast<float>(boxHeight), justification,
                                 mFittedMaxLines, mFittedHorizontalSqueeze);
        };
        // Counts the lines by their different glyph tops, cut to whole pixels, because a glyph
        // arrangement has no line count of its own.
        auto countLines = [&] {
            std::vector<int> tops;
            for (int i = 0; i < glyphs.getNumGlyphs(); ++i)
            {
                const int glyphTop = static_cast<int>(glyphs.getGlyph(i).getBaselineY() - fitted.getAscent());
                if (std::find(tops.begin(), tops.end(), glyphTop) == tops.end())
                    tops.push_back(glyphTop);
            }
            return static_cast<int>(tops.size());
        };
        layOut();
        // Shrinks by 0.1 a step and lays the text out anew until its lines fit. The limit of 8
        // ends the loop for text that does not fit at any size, as with a maximum of 0 lines.
        while (countLines() > mFittedMaxLines && fitted.getHeight() > 8.0f)
        {
            fitted.setHeight(fitted.getHeight() - 0.1f);
            layOut();
        }
        glyphs.draw(g);
    }
    else if (mTextGlow && mTextColour.getAlpha() != 0)
    {
        juce::GlyphArrangement glyphs;
        glyphs.addFittedText(font, juceText, static_cast<float>(left), static_cast<float>(top),
                             static_cast<float>(boxWidth), static_cast<float>(boxHeight), justification,
                             mFittedMaxLines, mFittedHorizontalSqueeze);
        // The rings are strokes around the letters, so the glow needs the outlines of the glyphs.
        // Its radius is half the height of the box: 20 pixels give a radius of 10 and 11 rings,
        // for n from 10 down to 0.
        juce::Path outlines;
        glyphs.createPath(outlines);
        DrawGlowingText(g, outlines, mTextColour, static_cast<float>(boxHeight) * 0.5f);
    }
    else
    {
        g.drawText(juceText, box, justification, inEllipsis);
    }
}

// Breaks the text into lines of the width inW, cuts it with "..." if asked to when the lines pass
// the height inH, and works out the vertical place. The glyphs are not moved to that place:
// whoever draws or measures them has to add outYOffset, as PaintText and GetTextBounds do.
void NDrawable::LayOutText(juce::GlyphArrangement& outGlyphs, const std::string& inText, int inX, int inY, int inW,
                           int inH, bool inEllipsis, float& outYOffset) const
{
    const juce::Font font = GetEffectiveFont();
    outGlyphs.clear();
    // The first baseline is at 0, and only the horizontal flags are passed on, since the vertical
    // ones are applied at the end, when the height of the text is known.
    outGlyphs.addJustifiedText(font, Norvane::ToJuceString(inText), static_cast<float>(inX), 0.0f,
                               static_cast<float>(inW),
                               juce::Justification(mJustification).getOnlyHorizontalFlags());
    const int count = outGlyphs.getNumGlyphs();
    if (inEllipsis && count > 0)
    {
        // The lowest y that fits, counted from the top of the first line. Glyph bottoms are
        // measured from the same origin, so inY is not needed yet. The loop finds the first glyph
        // of the first line that passes it.
        const float limit = outGlyphs.getGlyph(0).getBaselineY() - font.getAscent() + static_cast<float>(inH);
        int crossing = -1;
        for (int i = 0; i < count; ++i)
        {
            const float bottom = outGlyphs.getGlyph(i).getBaselineY() - font.getAscent() + font.getHeight();
            if (bottom > limit)
            {
                crossing = i;
                break;
            }
        }
        if (crossing >= 1)
        {
            // Keeps room for the three dots at the right edge, rounded up to a whole pixel.
            const float bound = static_cast<float>(inX + inW) - std::ceil(font.getStringWidthFloat("..."));
            int cut = crossing - 1;
            // If the dots fit behind the last visible glyph, that glyph stays. Otherwise the
            // search goes back to a blank that ends before the bound and cuts in front of it, so
            // no word is split: a blank at index 12 gives cut 11. Without such a blank, i ends at
            // -1 and cut at -2.
            if (!(outGlyphs.getGlyph(cut).getRight() < bound))
            {
                int i = cut;
                while (i >= 0 && !(outGlyphs.getGlyph(i).isWhitespace() && outGlyphs.getGlyph(i).getRight() < bound))
                    --i;
                cut = i - 1;
            }
            // With no more than one glyph left in front of the dots the text stays as it was laid
            // out.
            if (cut >= 1)
            {
                const juce::PositionedGlyph& last = outGlyphs.getGlyph(cut);
                // Read before the removal below, which changes the array that last refers to.
                const float right = last.getRight();
                const float baseline = last.getBaselineY();
                outGlyphs.removeRangeOfGlyphs(cut + 1, -1);
                outGlyphs.addLineOfText(font, "...", right, baseline);
            }
        }
    }
    juce::Rectangle<float> bounds;
    for (int i = 0; i < outGlyphs.getNumGlyphs(); ++i)
    {
        const juce::PositionedGlyph& glyph = outGlyphs.getGlyph(i);
        // Uses the font's ascent and height instead of the letter's shape, so the vertical place
        // does not depend on which letters occur.
        const juce::Rectangle<float> box(glyph.getLeft(), glyph.getBaselineY() - font.getAscent(), glyph.getRight() - glyph.getLeft(),
                                         font.getHeight());
        bounds = i == 0 ? box : bounds.getUnion(box);
    }
    // Moves the top of the text to inY. With inY 10, a text top of -12, a text height of 30 and
    // inH 50, shift is 22 and spare is 20: the offset is 22 for top, 22 + 10 = 32 for centred and
    // 42 for bottom. Text taller than the box has a negative spare, so centred text then sticks
    // out above and below.
    const float shift = static_cast<float>(inY) - bounds.getY();
    const int spare = inH - static_cast<int>(bounds.getHeight());
    // In JUCE's justification flags 16 is the bottom and 32 the vertical centre; the bottom wins
    // if both are set.
    if (mJustification & 16)
        outYOffset = static_cast<float>(spare) + shift;
    else if (mJustification & 32)
        outYOffset = static_cast<float>(spare / 2) + shift;
    else
        outYOffset = shift;
}

juce::Rectangle<float> NDrawable::GetTextBounds(bool /*inLayout*/) const
{
    // Measures mText as the multi-line layout without an ellipsis, whichever mode PaintText would
    // choose, and without upper case or rotation.
    const juce::Rectangle<int> box = GetTextBox();
    juce::GlyphArrangement glyphs;
    float yOffset = 0.0f;
    LayOutText(glyphs, mText, box.getX(), box.getY(), box.getWidth(), box.getHeight(), false, yOffset);
    const juce::Font font = GetEffectiveFont();
    juce::Rectangle<float> bounds;
    for (int i = 0; i < glyphs.getNumGlyphs(); ++i)
    {
        const juce::PositionedGlyph& glyph = glyphs.getGlyph(i);
        const juce::Rectangle<float> one(glyph.getLeft(), glyph.getBaselineY() - font.getAscent(),
                                         glyph.getRight() - glyph.getLeft(), font.getHeight());
        bounds = i == 0 ? one : bounds.getUnion(one);
    }
    // LayOutText left the glyphs around y 0, so the offset is needed to give the bounds in the
    // coordinates of the text box.
    return bounds.translated(0.0f, yOffset);
}

int NDrawable::GetJustificationFromAttribute(const std::string& inText, const std::string& inDrawableName)
{
    static const char* kLocation = "Norvane::JuceNorvaneLib::NDrawable::GetJustificationFromAttribute";
    long number = 0;
    // A number is taken as the JUCE flags themselves. Otherwise one or two letters are read, in
    // upper or lower case and in any order: "lt" gives 1 | 8 = 9 and "r" gives 2 | 32 = 34. Empty
    // text is no number and fails the length test that follows.
    if (ReadInteger(inText, number))
        return static_cast<int>(number);
    if (inText.size() != 1 && inText.size() != 2)
        throw CException("Bad justification type for drawable " + inDrawableName + ": " + Quoted(inText) + ".",
                         kLocation, 1441);
    int flags = 0;
    int horizontal = 0;
    int vertical = 0;
    for (const char letter : inText)
    {
        switch (std::tolower(static_cast<unsigned char>(letter)))
        {
            case 'l': flags |= 1; ++horizontal; break;
            case 'r': flags |= 2; ++horizontal; break;
            case 'j': flags |= 64; ++horizontal; break;
            // Sets no flag, because a direction left open is centred at the end: "c" gives 4 | 32
            // = 36 and "cl" gives 1 | 32 = 33.
            case 'c': break;
            case 't': flags |= 8; ++vertical; break;
            case 'b': flags |= 16; ++vertical; break;
            default:
                throw CException("Unknown justification flag '" + std::string(1, letter) + "' for drawable " +
                                     inDrawableName + ": " + Quoted(inText) + ".",
                                 kLocation, 1472);
        }
    }
    // The letters are counted because the flags cannot show a repeated one: "ll" sets just the
    // flag 1 but counts 2 and throws.
    if (horizontal > 1)
        throw CException("2 horizontal flags in justification type for drawable " + inDrawableName + ": " +
                             Quoted(inText) + ".",
                         kLocation, 1477);
    if (vertical > 1)
        throw CException("2 vertical flags in justification type for drawable " + inDrawableName + ": " +
                             Quoted(inText) + ".",
                         kLocation, 1482);
    if (horizontal == 0)
        flags |= 4;
    if (vertical == 0)
        flags |= 32;
    return flags;
}

int NDrawable::GetCornerFromAttribute(const std::string& inText, const std::string& inDrawableName)
{
    static const char* kLocation = "Norvane::JuceNorvaneLib::NDrawable::GetCornerFromAttribute";
    long number = 0;
    // A number is a switch here and not a set of corner bits: 1 means all four corners, any other
    // number none, so "5" gives 0. Letters name sides and add up: "tl" gives 1 | 4 = 5, which
    // SelectCorners turns into all corners but the bottom right.
    if (ReadInteger(inText, number))
        return number == 1 ? 15 : 0;
    if (inText.size() != 1 && inText.size() != 2)
        throw CException("Bad corner flag for drawable " + inDrawableName + ": " + Quoted(inText) + ".", kLocation,
                         1509);
    int flags = 0;
    for (const char letter : inText)
    {
        switch (std::tolower(static_cast<unsigned char>(letter)))
        {
            case 'a': flags |= 15; break;
            case 't': flags |= 1; break;
            case 'b': flags |= 2; break;
            case 'l': flags |= 4; break;
            case 'r': flags |= 8; break;
            default:
                throw CException("Unknown Corner flag '" + std::string(1, letter) + "' for drawable " + inDrawableName +
                                     ": " + Quoted(inText) + ".",
                                 kLocation, 1531);
        }
    }
    return flags;
}

int GetGradientDirectionFromAttribute(const std::string& inText, const std::string& inDrawableName)
{
    // The comparison is exact, so case counts. The numbers are the cases of the switch in
    // DrawBackground, where the word names the edge at which the blend starts: "up" starts at the
    // top and "right" at the right edge.
    if (inText == "up")
        return 0;
    if (inText == "down")
        return 1;
    if (inText == "left")
        return 2;
    if (inText == "right")
        return 3;
    throw std::invalid_argument(inDrawableName + ": string " + inText + " doesn't represent a gradient direction.");
}

namespace {

// The style names of a font's family (the default placeholders resolved to the real family).
juce::StringArray FamilyStyles(const juce::Font& inFont)
{
    juce::StringArray styles = juce::Font::findAllTypefaceStyles(inFont.getTypefaceName());
    // No styles under the font's own name can mean a placeholder, so the typeface really chosen is
    // asked by its name, and the list of NLookAndFeel comes last. The result can still be empty,
    // which HasBoldFace reads as no bold face.
    if (styles.isEmpty())
        if (juce::Typeface::Ptr typeface = inFont.getTypefacePtr())
        {
            styles = juce::Font::findAllTypefaceStyles(typeface->getName());
            if (styles.isEmpty())
                styles = NLookAndFeel::GetTextFontStyles(typeface->getName());
        }
    return styles;
}

bool HasBoldFace(const juce::StringArray& inStyles)
{
    // The whole name has to match, so a family with only "Bold Italic" does not count as having a
    // bold face.
    for (const juce::String& style : inStyles)
        if (style.equalsIgnoreCase("bold"))
            return true;
    return false;
}

std::string BoldMessage(const std::string& inName, const juce::Font& inFont, const juce::StringArray& inStyles)
{
    return "Component: " + inName + ", bold type not available for the following font : " +
           inFont.getTypefaceName().toStdString() + inFont.getTypefaceStyle().toStdString() + " Available: [" +
           inStyles.joinIntoString(", ").toStdString() + "]";
}

} // namespace

void SetBold(juce::Font& ioFont, bool inBold, const std::string& inComponentName)
{
    // Bold is refused with an exception when the family has no such face. Taking bold away from
    // such a family is accepted and changes nothing.
    const juce::StringArray styles = FamilyStyles(ioFont);
    if (HasBoldFace(styles))
        ioFont.setBold(inBold);
    else if (inBold)
        throw CException(BoldMessage(inComponentName, ioFont, styles), "Norvane::JuceNorvaneLib::SetBold", 1073);
}

void NDrawable::SetFontByName(const std::string& inFontName)
{
    juce::Font font = NFont::GetInstance()->GetFont(inFontName);
    // Keeps the point size now in effect instead of the size that comes with the named font.
    // SetFont then stores the ratio that gives this size again.
    font = font.withPointHeight(GetEffectiveFont().getHeightInPoints());
    SetFont(font);
}

// Reads the node in an order that matters: bounds, then the lengths divided by them, then settings
// that override earlier ones. A missing attribute does not always mean the same: gradient
// settings, justification and bottom border go back to their defaults, while background, text,
// font and corners keep what they had. A bad value throws and leaves the members read up to then
// changed.
void NDrawable::GetDrawableAttribute(XmlNode* inNode, DeclarativeUI::UIBuilderContext& inContext, bool inSkipBounds)
{
    namespace Utils = DeclarativeUI::UIBuilderUtils;
    static const char* kLocation = "Norvane::JuceNorvaneLib::NDrawable::GetDrawableAttribute";
    // 1, 2. The area must be known; the predefined style supplies what the node lacks.
    CheckParentBounds();
    const XmlNode* style = Utils::GetPredefinedStyleNode(inNode->first_attribute("predefined-style"),
                                                         inContext.mPredefinedStyles, inContext.mStringConstants);
    auto attribute = [&](const char* inName) { return Utils::GetAttribute(inName, inNode, style); };
    auto readBool = [&](const XmlAttribute* inValue) { return ReadBool(inValue, inNode, inContext); };
    auto evaluate = [&](const XmlAttribute* inValue) { return Evaluate(inValue, inContext); };
    auto constants = [&](const XmlAttribute* inValue) {
        return ApplyStringConstants(Text(inValue), inContext.mStringConstants);
    };
    auto record = [&](const char* inName) {
        if (inContext.mRecordUsedComponents)
            inContext.mUsedComponents.insert(inName);
    };

    // 3. Bounds.
    double bounds[4] = {0.0, 0.0, static_cast<double>(mWidth), static_cast<double>(mHeight)};
    // Skipping the bounds does not keep the old ones: the drawable then fills the whole area.
    // Values from the XML are cut to whole pixels in the call below.
    if (!inSkipBounds)
    {
        const char* names[4] = {"x", "y", "w", "h"};
        for (int i = 0; i < 4; ++i)
            if (const XmlAttribute* value = attribute(names[i]))
                bounds[i] = evaluate(value);
    }
    SetRelBounds(static_cast<int>(bounds[0]), static_cast<int>(bounds[1]), static_cast<int>(bounds[2]),
                 static_cast<int>(bounds[3]));
    const float width = static_cast<float>(mWidth);
    const float height = static_cast<float>(mHeight);

    // 4, 5. Background and gradient.
    if (const XmlAttribute* value = attribute("bg-color"))
        mBgColour = NColour::GetColourFromAttribute(value, inContext);
    const XmlAttribute* direction = attribute("gradient-direction");
    // Without the attribute the blend starts at the bottom edge.
    mGradientDirection = direction ? GetGradientDirectionFromAttribute(Text(direction), mName) : 1;
    auto boolOr = [&](const char* inName, bool inDefault) {
        const XmlAttribute* value = attribute(inName);
        return value ? readBool(value) : inDefault;
    };
    // The gradient's colours, noted as used when present.
    auto usedColour = [&](const char* inName) {
        const XmlAttribute* value = attribute(inName);
        if (!value)
            return kUnset;
        record(inName);
        return NColour::GetColourFromAttribute(value, inContext);
    };
    mGradDown = boolOr("grad-down", false);
    mGradientColour = usedColour("gradient-color");
    const XmlAttribute* gradientSize = attribute("gradient-size");
    mGradientSize = gradientSize ? static_cast<float>(evaluate(gradientSize)) : 0.0f;
    mGradInvertHover = boolOr("grad-invert-hover", false);
    mGradOutlineColour = usedColour("grad-outline-color");
    mGradVerticalOutline = boolOr("grad-vertical-outline", false);

    // 6-9. Text, upper case, justification and text box.
    if (const XmlAttribute* value = attribute("text"))
    {
        SetText(constants(value));
        mJustification = 36;
    }
    if (attribute("uppercase"))
        mUpperCase = 1;
    const XmlAttribute* justify = attribute("text-justify");
    // The default of 36 is 4 | 32, centred in both directions.
    mJustification = justify ? GetJustificationFromAttribute(Text(justify), mName) : 36;
    // Does what SetSize does for values set before there was an area: cut to whole pixels, then
    // divided by the size of the whole area.
    auto textFraction = [&](const char* inName, float inSize, float& outMember) {
        if (const XmlAttribute* value = attribute(inName))
        {
            const float pixels = static_cast<float>(static_cast<int>(evaluate(value)));
            outMember = inSize >= 1.0f ? pixels / inSize : pixels;
        }
    };
    textFraction("text-x", width, mTextX);
    textFraction("text-w", width, mTextW);
    textFraction("text-y", height, mTextY);
    textFraction("text-h", height, mTextH);

    // 10. Font.
    const XmlAttribute* fontName = attribute("font");
    const XmlAttribute* fontSize = attribute("fontsize");
    const XmlAttribute* bold = attribute("bold");
    const XmlAttribute* italic = attribute("italic");
    const XmlAttribute* underline = attribute("underline");
    // Any one of these five attributes builds a new font. Without a font name it starts from
    // JUCE's default font and not from the present one, so typeface and size have to be given
    // again if they are to stay.
    if (fontName || fontSize || bold || italic || underline)
    {
        juce::Font font = fontName ? NFont::GetInstance()->GetFont(constants(fontName)) : juce::Font();
        if (fontSize)
            font = font.withPointHeight(static_cast<float>(Utils::CheckedInRange(
                "fontsize", evaluate(fontSize), 0.0, Utils::kMaxFontSize)));
        // Only a true value needs the family to have a bold face; false is accepted for every
        // family.
        if (bold && readBool(bold))
        {
            const juce::StringArray styles = FamilyStyles(font);
            if (!HasBoldFace(styles))
                throw CException(BoldMessage(mName, font, styles), kLocation, 1287);
            font.setBold(true);
        }
        if (italic)
            font.setItalic(readBool(italic));
        if (underline)
            font.setUnderline(readBool(underline));
        if (const XmlAttribute* resize = attribute("resize-font"))
            mResizeFont = readBool(resize);
        // Comes after all changes to the font, because SetFont computes the ratio for scaling from
        // the finished size.
        SetFont(font);
    }

    // 11-13. Text colour and display.
    if (const XmlAttribute* value = attribute("text-color"))
        SetTextColour(NColour::GetColourFromAttribute(value, inContext));
    // Read after "text-color", so the style wins when both are present. The name is kept, so that
    // ApplyFontStyleColour can look it up again for another skin.
    if (const XmlAttribute* value = attribute("text-color-style"))
    {
        mTextColourStyle = Text(value);
        ApplyFontStyleColour(inContext.mCurrentSkin);
    }
    if (const XmlAttribute* value = attribute("text-display"))
        mTextDisplay = readBool(value);

    // 14. Rotation.
    if (const XmlAttribute* value = attribute("text-rotate"))
    {
        // The XML has degrees and the member radians: 90 becomes about 1.5708, a quarter turn
        // clockwise.
        mTextRotation = static_cast<float>(evaluate(value) * 0.017453292);
        const XmlAttribute* rotateStyle = attribute("text-rotate-style");
        // Leaving the style out selects the centre as the pivot; text other than "left" throws.
        if (!rotateStyle)
            mTextRotateStyle = 0;
        else if (Text(rotateStyle) == "left")
            mTextRotateStyle = 1;
        else
            throw CException("Component: " + mName + ", " + "text-rotate-style" + " expected string value left.",
                             kLocation, 1325);
    }

    // 15. Multi-line or fitted.
    const XmlAttribute* multiline = attribute("text-multiline");
    const XmlAttribute* fitted = attribute("text-fitted");
    // Both attributes may be present as long as they are not both true.
    if (multiline && fitted && readBool(multiline) && readBool(fitted))
        throw CException("Component: " + mName + ", " + "text-multiline" + " and " + "text-fitted" + " are exclusive.",
                         kLocation, 1335);
    if (multiline)
    {
        mTextMultiline = readBool(multiline);
        // An earlier call may have left the other mode on, and PaintText tries the two in a fixed
        // order, so turning one on clears the other.
        if (mTextMultiline)
            mTextFitted = false;
    }
    else if (fitted)
    {
        mTextFitted = readBool(fitted);
        if (mTextFitted)
            mTextMultiline = false;
        if (const XmlAttribute* value = attribute("fitted-max-lines"))
        {
            const int lines = static_cast<int>(evaluate(value));
            // A negative count is ignored and the limit from before stays.
            if (lines >= 0)
                mFittedMaxLines = lines;
        }
        if (const XmlAttribute* value = attribute("fitted-horizontal-squeeze"))
            mFittedHorizontalSqueeze = static_cast<float>(evaluate(value));
    }

    // 16-18. Glow and border.
    if (const XmlAttribute* value = attribute("text-glow"))
        mTextGlow = readBool(value);
    if (const XmlAttribute* value = attribute("border"))
        mBorder = readBool(value);
    if (const XmlAttribute* value = attribute("border-color"))
    {
        // A border colour is enough to show the border, even after "border" was read as false. The
        // thickness below does the same.
        mBorder = true;
        mBorderColour = NColour::GetColourFromAttribute(value, inContext);
    }

    // 19. Relative or pixel thickness.
    const bool borderResize = boolOr("border-resize", true);
    // The thickness already held is converted before the flag changes, or it would be read in the
    // wrong unit. With an area of 200 and mRelW 0.5, 0.02 becomes 2 pixels, and in the other
    // direction 2 pixels become 0.02.
    if (borderResize != mBorderResize)
    {
        if (mBorderResize)
            mBorderThickness = std::max(width * mRelW * mBorderThickness, 0.1f);
        else if (mWidth != 0)
            mBorderThickness /= width * mRelW;
        mBorderResize = borderResize;
    }

    // 20. Thickness.
    if (const XmlAttribute* value = attribute("border-thickness"))
    {
        mBorder = true;
        mBorderThickness = static_cast<float>(evaluate(value));
        if (mBorderResize && mWidth != 0)
            mBorderThickness /= width * mRelW;
    }
    else if (mBorder)
    {
        // A border without a thickness is one pixel wide, also when an earlier call had set
        // another. In a drawable 100 pixels wide it is kept as 1 / 100 = 0.01 if it is relative.
        mBorderThickness = mBorderResize ? (mWidth != 0 ? 1.0f / (width * mRelW) : 1.0f) : 1.0f;
    }

    // 21-23. Dash and inner shadow.
    if (const XmlAttribute* value = attribute("border-dash-length"))
        GetAttributeEntry(DeclareAttributes(), "border-dash-length").mSetter(*this, evaluate(value));
    if (const XmlAttribute* value = attribute("inner-shadow-radius"))
        mInnerShadowRadius = static_cast<float>(evaluate(value));
    if (const XmlAttribute* value = attribute("inner-shadow"))
    {
        const std::string mode = Text(value);
        // Text other than these two words gives mode 0, the black glow, and does not throw.
        mInnerShadowMode = mode == "backlight" ? 1 : mode == "linear-backlight" ? 2 : 0;
    }

    // 24-26. Corners.
    const XmlAttribute* corners = attribute("rounded-corners");
    if (corners)
        mCornerFlags = Utils::NamingAttribute("rounded-corners", Text(corners),
                                              [&] { return GetCornerFromAttribute(constants(corners), mName); });
    if (const XmlAttribute* value = attribute("rounded-corners-size"))
    {
        // A size without flags asks for rounding as such, so all four corners get it. Flags that
        // were given are kept.
        if (!corners)
            mCornerFlags = 15;
        mCornerSize = static_cast<float>(evaluate(value));
        // The bounds were set at the start, so the pixels can be turned into a fraction of the
        // drawable's width at once.
        if (mWidth > 0 && mRelW > 0.0f)
            mCornerSize /= width * mRelW;
    }
    mBorderBottom = boolOr("border-bottom", true);
}

const AttributeRegistry& NDrawable::GetAttributes() const
{
    return DeclareAttributes();
}

namespace {

using Getter = std::function<AttributeValue(const NDrawable&)>;
using Setter = std::function<void(NDrawable&, const AttributeValue&)>;

AttributeEntry DrawableEntry(AttributeType inType, AttributeValue inDefault, Getter inGetter, Setter inSetter,
                             uint32_t inFlags = 0,
                             std::function<AttributeValue(const std::string&, const std::string&)> inParser = {})
{
    // Wraps functions written for an NDrawable into functions for the base type and casts on each
    // call. The lambdas hold copies, because the entry outlives the arguments of this call.
    return {inType, std::move(inDefault),
            [inGetter](const AttributesHolder& h) { return inGetter(AttributeRegistry::Cast<NDrawable>(h)); },
            [inSetter](AttributesHolder& h, const AttributeValue& v) { inSetter(AttributeRegistry::Cast<NDrawable>(h), v); },
            std::move(inParser), inFlags};
}

// A text-box member kept as a fraction of the area's width or height, read and written in pixels.
AttributeEntry TextBoxEntry(float NDrawable::*inMember, bool inHorizontal)
{
    // One pair of functions serves four members, chosen by the member pointer. In an area of 400,
    // a value of 100 is kept as 0.25 and read back as 100. Without an area the setter keeps
    // pixels, which SetSize converts later.
    return DrawableEntry(
        kAttributeInt, 0,
        [inMember, inHorizontal](const NDrawable& d) {
            const int size = inHorizontal ? d.GetDrawingWidth() : d.GetDrawingHeight();
            return AttributeValue(static_cast<int>(static_cast<float>(size) * (d.*inMember)));
        },
        [inMember, inHorizontal](NDrawable& d, const AttributeValue& v) {
            const int size = inHorizontal ? d.GetDrawingWidth() : d.GetDrawingHeight();
            const float value = static_cast<float>(v.ToInt());
            d.*inMember = size > 0 ? value / static_cast<float>(size) : value;
        });
}

// One of two exclusive text modes: turning it on turns the other off.
AttributeEntry ExclusiveFlagEntry(bool NDrawable::*inMember, bool NDrawable::*inOther)
{
    // Turning a mode off does not touch the other one, so both can be off, which leaves PaintText
    // the glow or the plain text.
    return DrawableEntry(
        kAttributeBool, false, [inMember](const NDrawable& d) { return AttributeValue(d.*inMember); },
        [inMember, inOther](NDrawable& d, const AttributeValue& v) {
            d.*inMember = v.TruthValue();
            if (d.*inMember)
                d.*inOther = false;
        });
}

// A member kept as a fraction of the drawing's width, read and written in pixels.
float ToPixels(const NDrawable& d, float inValue)
{
    const float width = static_cast<float>(d.GetDrawingWidth());
    // The inverse of FromPixels, with the same conditions, so that a value comes back as it was
    // set: in an area of 200 with mRelW 0.5, 10 pixels are kept as 0.1 and read as 10.
    return width > 0.0f && d.mRelW > 0.0f ? inValue * width * d.mRelW : inValue;
}

float FromPixels(const NDrawable& d, float inValue)
{
    const float width = static_cast<float>(d.GetDrawingWidth());
    // Without a usable width the value stays in pixels, and SetSize turns it into a fraction with
    // the first width.
    return width > 0.0f && d.mRelW > 0.0f ? inValue / (width * d.mRelW) : inValue;
}

void SetFontStyle(NDrawable& d, const std::function<void(juce::Font&)>& inChange)
{
    // Starts from the font at its present size; mFont would bring back the unscaled one. SetFont
    // then stores the ratio for this size, so changing a style does not change the size.
    juce::Font font = d.GetEffectiveFont();
    inChange(font);
    d.SetFont(font);
}

} // namespace

AttributeRegistry& AttributeRegistry::AddBoldAttribute()
{
    // The getter looks for the word within the style name, so "Bold Italic" and "SemiBold" count
    // as bold too. The setter goes through SetBold and throws if bold is asked of a family without
    // such a face.
    return Set("bold", DrawableEntry(
                           kAttributeBool, false,
                           [](const NDrawable& d) { return AttributeValue(d.GetEffectiveFont().getTypefaceStyle().containsIgnoreCase("bold")); },
                           [](NDrawable& d, const AttributeValue& v) {
                               const bool bold = v.TruthValue();
                               SetFontStyle(d, [&](juce::Font& f) { SetBold(f, bold, d.GetName()); });
                           }));
}

AttributeRegistry& AttributeRegistry::AddItalicAttribute()
{
    return Set("italic", DrawableEntry(
                             kAttributeBool, false,
                             [](const NDrawable& d) {
                                 // Families name their slanted face either way, so both words
                                 // count.
                                 const juce::String style = d.GetEffectiveFont().getTypefaceStyle();
                                 return AttributeValue(style.containsIgnoreCase("italic") || style.containsIgnoreCase("oblique"));
                             },
                             [](NDrawable& d, const AttributeValue& v) {
                                 const bool italic = v.TruthValue();
                                 SetFontStyle(d, [&](juce::Font& f) { f.setItalic(italic); });
                             }));
}

AttributeRegistry& AttributeRegistry::AddUnderlineAttribute()
{
    // Underlining is a property of the font and not a face of the family, so there is no style
    // name to search and no face to check.
    return Set("underline", DrawableEntry(
                                kAttributeBool, false,
                                [](const NDrawable& d) { return AttributeValue(d.GetEffectiveFont().isUnderlined()); },
                                [](NDrawable& d, const AttributeValue& v) {
                                    const bool underline = v.TruthValue();
                                    SetFontStyle(d, [&](juce::Font& f) { f.setUnderline(underline); });
                                }));
}

AttributeRegistry& AttributeRegistry::AddUppercaseAttribute()
{
    // Only the value 1 counts as on, as in PaintText.
    return Set("uppercase", DrawableEntry(
                                kAttributeBool, false, [](const NDrawable& d) { return AttributeValue(d.mUpperCase == 1); },
                                [](NDrawable& d, const AttributeValue& v) { d.mUpperCase = v.TruthValue() ? 1 : 0; }));
}

const AttributeRegistry& NDrawable::DeclareAttributes()
{
    // Built by the first call and shared by all drawables after that; C++ lets one thread build it
    // while others wait. The entries hold member pointers and functions but no drawable, which is
    // handed in with each access. Where a member holds a fraction, its entry speaks in pixels.
    static const AttributeRegistry table = [] {
        AttributeRegistry r("drawable");
        r.Set("title", DrawableEntry(kAttributeString, std::string(),
                                     [](const NDrawable& d) { return AttributeValue(&d.GetName()); },
                                     [](NDrawable& d, const AttributeValue& v) { d.SetName(v.ToString()); },
                                     kAttributeNotCopied));
        r.AddColourAttribute("bg-color", &NDrawable::mBgColour, kUnset);
        // The value is the number of the direction, and the parser translates the words of the XML
        // into it.
        r.Set("gradient-direction",
              DrawableEntry(kAttributeInt, 1, [](const NDrawable& d) { return AttributeValue(d.mGradientDirection); },
                            [](NDrawable& d, const AttributeValue& v) { d.mGradientDirection = v.ToInt(); }, 0,
                            [](const std::string& t, const std::string& n) {
                                return AttributeValue(GetGradientDirectionFromAttribute(t, n));
                            }));
        r.AddBoolAttribute("grad-down", &NDrawable::mGradDown, false)
            .AddColourAttribute("gradient-color", &NDrawable::mGradientColour, kUnset)
            .AddFloatAttribute("gradient-size", &NDrawable::mGradientSize, 0.0f)
            .AddColourAttribute("grad-outline-color", &NDrawable::mGradOutlineColour, kUnset)
            .AddBoolAttribute("grad-vertical-outline", &NDrawable::mGradVerticalOutline, false)
            .AddBoolAttribute("grad-invert-hover", &NDrawable::mGradInvertHover, false)
            .AddBoolAttribute("border", &NDrawable::mBorder, false)
            .AddColourAttribute("border-color", &NDrawable::mBorderColour, kUnset);
        // The getter gives the thickness as drawn, so a tiny relative border reads as 0.1. The
        // setter divides only when the border is relative and a width is known; otherwise the
        // pixels stay, and SetSize converts those of a relative border.
        r.Set("border-thickness",
              DrawableEntry(kAttributeFloat, 0.0,
                            [](const NDrawable& d) { return AttributeValue(static_cast<double>(d.GetEffectiveBorderThickness())); },
                            [](NDrawable& d, const AttributeValue& v) {
                                const float value = v.ToFloat();
                                const float width = static_cast<float>(d.GetDrawingWidth());
                                d.mBorderThickness = d.mBorderResize && width != 0.0f ? value / (width * d.mRelW) : value;
                            }));
        // A negative member reads as exactly -1, because SetRelBounds may have scaled the stored
        // -1 to another negative number. The negated test in the setter turns NaN into -1 as well.
        // GetDrawableAttribute uses this setter, so the XML follows the same rule.
        r.Set("border-dash-length",
              DrawableEntry(kAttributeFloat, -1.0,
                            [](const NDrawable& d) {
                                return AttributeValue(d.mDashLength < 0.0f ? -1.0 : static_cast<double>(ToPixels(d, d.mDashLength)));
                            },
                            [](NDrawable& d, const AttributeValue& v) {
                                const float value = v.ToFloat();
                                d.mDashLength = !(value >= 0.0f) ? -1.0f : FromPixels(d, value);
                            }));
        // The setter takes the number as the corner bits, so 1 rounds the two top corners. The
        // text "1" goes through the parser instead and gives 15, all four.
        r.Set("rounded-corners",
              DrawableEntry(kAttributeInt, 0, [](const NDrawable& d) { return AttributeValue(d.mCornerFlags); },
                            [](NDrawable& d, const AttributeValue& v) { d.mCornerFlags = v.ToInt(); }, 0,
                            [](const std::string& t, const std::string& n) {
                                return DeclarativeUI::UIBuilderUtils::NamingAttribute("rounded-corners", t, [&] {
                                    return AttributeValue(NDrawable::GetCornerFromAttribute(t, n));
                                });
                            }));
        r.Set("rounded-corners-size",
              DrawableEntry(kAttributeFloat, 0.0,
                            [](const NDrawable& d) { return AttributeValue(static_cast<double>(ToPixels(d, d.mCornerSize))); },
                            [](NDrawable& d, const AttributeValue& v) { d.mCornerSize = FromPixels(d, v.ToFloat()); }));
        r.AddBoolAttribute("border-bottom", &NDrawable::mBorderBottom, false)
            .AddFloatAttribute("inner-shadow-radius", &NDrawable::mInnerShadowRadius, 0.0f)
            .AddIntAttribute("inner-shadow", &NDrawable::mInnerShadowMode, 0);
        r.Set("text", DrawableEntry(kAttributeString, std::string(),
                                    [](const NDrawable& d) { return AttributeValue(&d.GetText()); },
                                    [](NDrawable& d, const AttributeValue& v) { d.SetText(v.ToString()); }));
        r.Set("text-x", TextBoxEntry(&NDrawable::mTextX, true));
        r.Set("text-w", TextBoxEntry(&NDrawable::mTextW, true));
        r.Set("text-y", TextBoxEntry(&NDrawable::mTextY, false));
        r.Set("text-h", TextBoxEntry(&NDrawable::mTextH, false));
        r.Set("text-color", DrawableEntry(kAttributeColour, juce::Colours::black,
                                          [](const NDrawable& d) { return AttributeValue(d.mTextColour); },
                                          [](NDrawable& d, const AttributeValue& v) { d.SetTextColour(v.ToColour()); }));
        r.AddStringAttribute("text-color-style", &NDrawable::mTextColourStyle);
        r.Set("text-justify",
              DrawableEntry(kAttributeInt, 36, [](const NDrawable& d) { return AttributeValue(d.mJustification); },
                            [](NDrawable& d, const AttributeValue& v) { d.mJustification = v.ToInt(); }, 0,
                            [](const std::string& t, const std::string& n) {
                                return AttributeValue(NDrawable::GetJustificationFromAttribute(t, n));
                            }));
        r.AddBoolAttribute("text-display", &NDrawable::mTextDisplay, true)
            .AddFloatAttribute("text-rotate", &NDrawable::mTextRotation, 0.0f)
            .AddIntAttribute("text-rotate-style", &NDrawable::mTextRotateStyle, 0);
        // Each of the two entries names the other member, so that neither can be turned on beside
        // the other.
        r.Set("text-multiline", ExclusiveFlagEntry(&NDrawable::mTextMultiline, &NDrawable::mTextFitted));
        r.Set("text-fitted", ExclusiveFlagEntry(&NDrawable::mTextFitted, &NDrawable::mTextMultiline));
        r.AddIntAttribute("fitted-max-lines", &NDrawable::mFittedMaxLines, 1000)
            .AddFloatAttribute("fitted-horizontal-squeeze", &NDrawable::mFittedHorizontalSqueeze, 0.0f)
            .AddBoolAttribute("text-glow", &NDrawable::mTextGlow, false);
        // Reads and sets the size in effect. It can differ from the size in mFont once the
        // drawable has been scaled, and the setter makes SetFont store a new ratio.
        r.Set("fontsize", DrawableEntry(kAttributeFloat, 14.0,
                                        [](const NDrawable& d) {
                                            return AttributeValue(static_cast<double>(d.GetEffectiveFont().getHeightInPoints()));
                                        },
                                        [](NDrawable& d, const AttributeValue& v) {
                                            d.SetFont(d.GetEffectiveFont().withPointHeight(v.ToFloat()));
                                        }));
        // The setter changes the typeface and keeps the point size, so font and font size can be
        // set in either order.
        r.Set("font", DrawableEntry(kAttributeString, std::string("<Sans-Serif>"),
                                    [](const NDrawable& d) {
                                        return AttributeValue(NFont::GetInstance()->GetFontName(
                                            d.GetFont().getTypefaceName().toStdString()));
                                    },
                                    [](NDrawable& d, const AttributeValue& v) { d.SetFontByName(v.ToString()); }));
        r.AddBoldAttribute().AddItalicAttribute().AddUnderlineAttribute();
        r.AddBoolAttribute("resize-font", &NDrawable::mResizeFont, true);
        r.AddUppercaseAttribute();
        return r;
    }();
    return table;
}

juce::Colour HexStringToColour(const std::string& inText)
{
    // Takes the digits as ARGB and gives the unset colour for text that it cannot use. Six digits
    // get no opaque alpha, unlike in NColour::ParseColourString: "ff0000" gives 0x00ff0000.
    // Reading stops at the first other character, so "80ff0000;" gives 0x80ff0000.
    const char* text = inText.c_str();
    while (std::isspace(static_cast<unsigned char>(*text)))
        ++text;
    // The prefix is skipped only if a digit follows it.
    if (text[0] == '0' && (text[1] == 'x' || text[1] == 'X') && std::isxdigit(static_cast<unsigned char>(text[2])))
        text += 2;
    // The function strtoull would accept a sign here and wrap "-1" to a huge number, so the first
    // character has to be a digit.
    if (!std::isxdigit(static_cast<unsigned char>(*text)))
        return juce::Colour(0x00ffffffu);
    // Cleared first, because strtoull sets errno on overflow but does not reset it, and an older
    // ERANGE would look like one from here.
    errno = 0;
    const unsigned long long value = std::strtoull(text, nullptr, 16);
    // More than 32 bits would lose the upper digits in the cast: "1ff000000" is refused instead of
    // becoming 0xff000000.
    if (errno == ERANGE || value > 0xffffffffULL)
        return juce::Colour(0x00ffffffu);
    return juce::Colour(static_cast<uint32_t>(value));
}

} // namespace Norvane::JuceNorvaneLib
