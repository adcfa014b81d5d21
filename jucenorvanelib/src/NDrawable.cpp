/*
 * Paints a rectangle with background, border and text, and keeps its geometry as fractions so that
 * it scales with its parent. SetSize supplies the parent's pixel size, SetRelBounds turns pixel
 * bounds into fractions of it, and the drawing helpers multiply them back into pixels. Corner and
 * dash sizes are fractions of the drawable's own width, while the text area is measured against
 * the parent. GetDrawableAttribute fills the same fields from an XML node and needs a parent size
 * first. An attribute table exposes some of the fields by name.
 */
#include "NDrawable.h"

#include "CException.h"
#include "DeclarativeUI/UIBuilderUtils.h"
#include "NColour.h"
#include "math/ArithmeticExpression.h"
#include "xml_tools.h"

#include <cctype>
#include <cerrno>
#include <cstdlib>

namespace Norvane::JuceNorvaneLib {

namespace {

using XmlNode = rapidxml::xml_node<char>;
using XmlAttribute = rapidxml::xml_attribute<char>;

std::string Text(const XmlAttribute* inAttribute)
{
    // The length is passed explicitly because rapidxml can leave values without a terminating
    // zero. The attribute must not be null; callers test it first.
    return std::string(inAttribute->value(), inAttribute->value_size());
}

double Evaluate(const XmlAttribute* inAttribute, const DeclarativeUI::UIBuilderContext& inContext)
{
    // The value may be a formula over the context's constants and variables, not just a number.
    return ArithmeticExpression::evaluate(Text(inAttribute), inContext.GetConstantsAndVariables());
}

bool ReadBool(const XmlAttribute* inAttribute, const XmlNode* inNode, const DeclarativeUI::UIBuilderContext& inContext)
{
    return xml_tools::GetBoolAttributeWithAllConstants(inAttribute, std::string(inNode->name(), inNode->name_size()),
                                                       inContext.mNumericConstants, inContext.mStringConstants);
}

bool IsUnset(const juce::Colour& inColour)
{
    // Transparent white stands for "no colour given". Transparent black, 0x00000000, differs from
    // it and counts as a colour that was set.
    return inColour.getARGB() == 0x00ffffffu;
}

// The typeface's height-to-points factor of a font.
float PointsFactor(const juce::Font& inFont)
{
    // The fallback of 1 avoids a division by zero for a font without height.
    return inFont.getHeight() > 0.0f ? inFont.getHeightInPoints() / inFont.getHeight() : 1.0f;
}

} // namespace

void IDrawable::SetSize(int inWidth, int inHeight)
{
    // The drawable is laid over the whole parent, so its origin returns to zero whenever the size
    // is set.
    mX = 0;
    mY = 0;
    mWidth = inWidth;
    mHeight = inHeight;
}

void IDrawable::CheckParentBounds() const
{
    if (mWidth == 0)
        throw CException("Parent Component WIDTH of drawable " + mName + " is null",
                         "Norvane::JuceNorvaneLib::IDrawable::CheckParentBounds", 32);
    if (mHeight == 0)
        throw CException("Parent Component HEIGHT of drawable " + mName + " is null",
                         "Norvane::JuceNorvaneLib::IDrawable::CheckParentBounds", 34);
}

// The default text colour is copied from the colour table at construction, so replacing the named
// colour later does not reach this drawable.
NDrawable::NDrawable(const std::string& inName)
    : IDrawable(inName)
    , mTextColour(NColour::GetInstance()->GetColour("sc-default-text"))
    , mFont(15.0f)
{
}

NDrawable::NDrawable(const NDrawable& inOther) = default;

NDrawable::~NDrawable() = default;

void NDrawable::SetSize(int inWidth, int inHeight)
{
    // The old size has to be saved before the base class overwrites it; it tells below whether
    // this is the step from no size to a real one.
    const int oldWidth = mWidth;
    const int oldHeight = mHeight;
    IDrawable::SetSize(inWidth, inHeight);
    // A negative ratio means that none has been worked out yet. A 12 point font in a drawable
    // filling half of a 200 pixel parent gives 12 / (0.5 * 200) = 0.12.
    if (mRelFontSize < 0.0f && inWidth >= 1 && inHeight >= 1)
        mRelFontSize = mFont.getHeight() * PointsFactor(mFont) / (mRelH * static_cast<float>(inHeight));
    // Sizes given before the parent width was known are still pixels and are turned into fractions
    // here. The test on the old width keeps later resizes from dividing them again. A corner of 10
    // with relative width 0.5 in a 200 pixel parent becomes 10 / 100 = 0.1.
    if (inWidth >= 1 && oldWidth == 0)
    {
        const float width = static_cast<float>(inWidth);
        if (mCornerSize > 0.0f && mRelW > 0.0f)
            mCornerSize /= mRelW * width;
        if (mDashLength > 0.0f && mRelW > 0.0f)
            mDashLength /= mRelW * width;
        if (mBorderThickness > 0.0f && mBorderResize)
            mBorderThickness /= width * mRelW;
        // The text position is cut to whole pixels before the division: 10.7 in a parent of 100 is
        // stored as 0.1.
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

// Takes pixel bounds within the parent and stores them as fractions. The parent size must be
// known, since it is the divisor; a zero width or height throws.
void NDrawable::SetRelBounds(int inX, int inY, int inW, int inH)
{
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
    // The font keeps its point size when the bounds change, so its ratio is taken again from the
    // new height. A zero height leaves the former ratio in place.
    if (inH != 0)
        mRelFontSize = PointsFactor(mFont) * mFont.getHeight() / static_cast<float>(inH);
    // Corner and dash are fractions of the drawable's width, so a new width has to be offset to
    // keep their pixel size. In a 200 pixel parent, a corner of 0.1 at relative width 0.5 is 10
    // pixels; at 0.25 it becomes 0.2, and 0.2 * 50 is 10 again.
    if (oldRelW > 0.0f && mRelW > 0.0f)
    {
        mCornerSize *= oldRelW / mRelW;
        mDashLength *= oldRelW / mRelW;
    }
    else if (inW != 0)
    {
        // Without two positive relative widths to compare, the sizes are taken as pixels and
        // divided by the new pixel width.
        mCornerSize /= static_cast<float>(inW);
        mDashLength /= static_cast<float>(inW);
    }
}

juce::Font NDrawable::GetEffectiveFont() const
{
    // Reverses the ratio stored by SetFont, SetSize or SetRelBounds: 0.12 at relative height 0.5
    // gives 12 points in a parent 200 high and 24 in one 400 high. A fixed-size font, or one
    // without a ratio yet, is returned as it was set.
    if (mResizeFont && mRelFontSize >= 0.0f && mHeight > 0)
        return mFont.withPointHeight(static_cast<float>(mHeight) * mRelH * mRelFontSize);
    return mFont;
}

void NDrawable::Draw(juce::Graphics& g)
{
    // The order is the stacking order: the border covers the background's edge and the text lies
    // on top. The unset override selects the drawable's own background colour.
    DrawBackground(g, false, false, juce::Colour(0x00ffffffu), false);
    DrawBorderIfAny(g);
    PaintText(g, false);
}

void NDrawable::ApplyFontStyleColour(const std::string& inSkinName)
{
    // The skin is consulted just for drawables that name a colour style; others keep their present
    // text colour.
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
    mFont = inFont;
    // The ratio is relative to the current bounds, so it depends on mRelH being set before the
    // font. Without a parent height it is left to SetSize, which fills it while it is still
    // negative.
    if (mHeight >= 1)
        mRelFontSize = inFont.getHeight() * PointsFactor(inFont) / (mRelH * static_cast<float>(mHeight));
}

void NDrawable::DrawGradientOutline(juce::Graphics&, float, float, float, float, float, const juce::Colour&,
                                    const juce::Colour&, bool)
{
}

namespace {

// Scales the fractions by the drawing size, not by mWidth and mHeight directly, so fill and border
// follow whatever size the getters report.
juce::Rectangle<float> DrawingRectangle(const NDrawable& inDrawable)
{
    const float width = static_cast<float>(inDrawable.GetDrawingWidth());
    const float height = static_cast<float>(inDrawable.GetDrawingHeight());
    return {inDrawable.mRelX * width, inDrawable.mRelY * height, inDrawable.mRelW * width, inDrawable.mRelH * height};
}

// Turns the corner fraction back into pixels: 0.1 at relative width 0.5 and a drawing width of 400
// gives 20. Without a usable width the stored value is returned unchanged, since it has not been
// converted yet.
float CornerPixels(const NDrawable& inDrawable)
{
    const float width = static_cast<float>(inDrawable.GetDrawingWidth());
    return width > 0.0f && inDrawable.mRelW > 0.0f ? inDrawable.mCornerSize * width * inDrawable.mRelW
                                                   : inDrawable.mCornerSize;
}

} // namespace

void NDrawable::DrawBackground(juce::Graphics& g, bool /*inPressed*/, bool /*inHovered*/,
                               const juce::Colour& inOverride, bool inUseGradient)
{
    // An override that is set but fully transparent suppresses the background; an unset one falls
    // back to mBgColour. The alpha test below comes before the gradient, so a transparent start
    // colour also means no gradient.
    const juce::Colour colour = IsUnset(inOverride) ? mBgColour : inOverride;
    if (colour.getAlpha() == 0)
        return;
    juce::Graphics::ScopedSaveState state(g);
    const juce::Rectangle<float> area = DrawingRectangle(*this);
    if (inUseGradient && !IsUnset(mGradientColour))
    {
        // Directions 0 and 1 run vertically, the others horizontally, and 0 and 2 swap the ends.
        // With 0 the base colour is therefore at the bottom, with 1 at the top, with 2 at the
        // right and with 3 at the left.
        const bool vertical = mGradientDirection <= 1;
        const bool reversed = mGradientDirection == 0 || mGradientDirection == 2;
        juce::Point<float> from = area.getTopLeft();
        juce::Point<float> to = vertical ? area.getBottomLeft() : area.getTopRight();
        if (reversed)
            std::swap(from, to);
        g.setGradientFill(juce::ColourGradient(colour, from, mGradientColour, to, false));
    }
    else
    {
        g.setColour(colour);
    }
    const float corner = CornerPixels(*this);
    if (corner > 0.0f)
        g.fillRoundedRectangle(area, corner);
    else
        g.fillRect(area);
}

void NDrawable::DrawBorderIfAny(juce::Graphics& g)
{
    if (!mBorder)
        return;
    const float width = static_cast<float>(mWidth);
    // A resizable thickness is a fraction of the drawable's width: 0.02 at relative width 0.5 in a
    // 200 pixel parent is 2 pixels. The floor of 0.1 keeps a shrunken border from vanishing, while
    // a thickness of exactly zero stays zero and DrawBorder then paints nothing.
    const float thickness = mBorderResize && mBorderThickness != 0.0f
                                ? std::max(width * mRelW * mBorderThickness, 0.1f)
                                : mBorderThickness;
    DrawBorder(g, mBorderColour, thickness, {});
}

void NDrawable::DrawBorder(juce::Graphics& g, const juce::Colour& inColour, float inThickness,
                           juce::Rectangle<int> inArea)
{
    if (inThickness <= 0.0f)
        return;
    juce::Graphics::ScopedSaveState state(g);
    // An empty area, as DrawBorderIfAny passes, selects the drawable's own rectangle.
    const juce::Rectangle<float> area =
        inArea.getWidth() <= 0 || inArea.getHeight() <= 0 ? DrawingRectangle(*this) : inArea.toFloat();
    g.setColour(inColour);
    const float corner = CornerPixels(*this);
    // JUCE strokes a rounded outline centred on its path, so the path is moved inwards by half the
    // thickness to stay within the area. drawRect already draws its lines inside the rectangle.
    if (corner > 0.0f)
        g.drawRoundedRectangle(area.reduced(inThickness * 0.5f), corner, inThickness);
    else
        g.drawRect(area, inThickness);
}

juce::Rectangle<int> NDrawable::GetTextBox() const
{
    const float width = static_cast<float>(mWidth);
    const float height = static_cast<float>(mHeight);
    // The text area is relative to the parent, not to the drawable's own rectangle, so text may be
    // placed outside the background.
    if (HasTextArea())
        return juce::Rectangle<float>(mTextX * width, mTextY * height, mTextW * width, mTextH * height).toNearestInt();
    return DrawingRectangle(*this).toNearestInt();
}

void NDrawable::PaintText(juce::Graphics& g, bool inEllipsis)
{
    if (mText.empty() || !mTextDisplay)
        return;
    juce::Graphics::ScopedSaveState state(g);
    g.setColour(mTextColour);
    g.setFont(GetEffectiveFont());
    std::string text = mText;
    // Works on the UTF-8 bytes of a copy, leaving mText as it was. Bytes of multi-byte characters
    // lie outside a to z and pass through, so accented letters keep their case.
    if (mUpperCase == 1)
        for (char& c : text)
            if (c >= 'a' && c <= 'z')
                c = static_cast<char>(c - 'a' + 'A');
    const juce::Rectangle<int> box = GetTextBox();
    if (box.isEmpty())
        return;
    const juce::String juceText = juce::String::fromUTF8(text.c_str());
    // Multiline text wraps over up to 1000 lines, and the scale of 1.0 forbids squeezing the
    // glyphs horizontally. The ellipsis choice applies to single-line text alone.
    if (mTextMultiline)
        g.drawFittedText(juceText, box, juce::Justification(mJustification), 1000, 1.0f);
    else
        g.drawText(juceText, box, juce::Justification(mJustification), inEllipsis);
}

juce::Rectangle<float> NDrawable::GetTextBounds(bool /*inLayout*/) const
{
    const juce::Rectangle<int> box = GetTextBox();
    juce::GlyphArrangement glyphs;
    // The text is laid out with the same font, box and justification as PaintText uses. The result
    // is in the same coordinates as the box, not relative to it.
    glyphs.addFittedText(GetEffectiveFont(), juce::String::fromUTF8(mText.c_str()), static_cast<float>(box.getX()),
                         static_cast<float>(box.getY()), static_cast<float>(box.getWidth()),
                         static_cast<float>(box.getHeight()), juce::Justification(mJustification),
                         mTextMultiline ? 1000 : 1, 1.0f);
    // A count of -1 takes in the glyphs to the end, and whitespace counts towards the bounds.
    return glyphs.getBoundingBox(0, -1, true);
}

// Reads the node's attributes, with its predefined style as a second source. The bounds must come
// first because the font, border and corner conversions further down divide by or scale with them.
void NDrawable::GetDrawableAttribute(XmlNode* inNode, DeclarativeUI::UIBuilderContext& inContext, bool inSkipBounds)
{
    namespace Utils = DeclarativeUI::UIBuilderUtils;
    CheckParentBounds();
    const XmlNode* style = Utils::GetPredefinedStyleNode(inNode->first_attribute("predefined-style"),
                                                         inContext.mPredefinedStyles, inContext.mStringConstants);
    auto attribute = [&](const char* inName) { return Utils::GetAttribute(inName, inNode, style); };

    // Missing bounds default to the whole parent, and so do skipped ones.
    double bounds[4] = {0.0, 0.0, static_cast<double>(mWidth), static_cast<double>(mHeight)};
    if (!inSkipBounds)
    {
        const char* names[4] = {"x", "y", "w", "h"};
        for (int i = 0; i < 4; ++i)
            if (const XmlAttribute* value = attribute(names[i]))
                bounds[i] = Evaluate(value, inContext);
    }
    // Fractions of a pixel are cut off, not rounded: a computed width of 10.9 becomes 10.
    SetRelBounds(static_cast<int>(bounds[0]), static_cast<int>(bounds[1]), static_cast<int>(bounds[2]),
                 static_cast<int>(bounds[3]));

    if (const XmlAttribute* value = attribute("bg-color"))
        mBgColour = NColour::GetColourFromAttribute(value, inContext);
    const XmlAttribute* gradient = attribute("gradient-color");
    // A missing gradient attribute resets the gradient, whereas a missing background colour leaves
    // the earlier one in place.
    mGradientColour = gradient ? NColour::GetColourFromAttribute(gradient, inContext) : juce::Colour(0x00ffffffu);
    if (const XmlAttribute* value = attribute("text"))
    {
        SetText(ApplyStringConstants(Text(value), inContext.mStringConstants));
        mJustification = 36;
    }
    // Presence alone turns this on; the attribute's value is not read.
    if (attribute("uppercase"))
        mUpperCase = 1;
    const XmlAttribute* justify = attribute("text-justify");
    // Base 0 accepts decimal and 0x notation, so "0x24" and "36" mean the same. Text that is not a
    // number gives 0.
    mJustification = justify ? static_cast<int>(std::strtol(Text(justify).c_str(), nullptr, 0)) : 36;
    const float width = static_cast<float>(mWidth);
    const float height = static_cast<float>(mHeight);
    if (const XmlAttribute* value = attribute("text-x"))
        mTextX = static_cast<float>(static_cast<int>(Evaluate(value, inContext))) / width;
    if (const XmlAttribute* value = attribute("text-w"))
        mTextW = static_cast<float>(static_cast<int>(Evaluate(value, inContext))) / width;
    if (const XmlAttribute* value = attribute("text-y"))
        mTextY = static_cast<float>(static_cast<int>(Evaluate(value, inContext))) / height;
    if (const XmlAttribute* value = attribute("text-h"))
        mTextH = static_cast<float>(static_cast<int>(Evaluate(value, inContext))) / height;
    // Starts from the effective font so that typeface and style survive and just the size changes.
    // SetFont then records the ratio against the bounds set above.
    if (const XmlAttribute* value = attribute("fontsize"))
        SetFont(GetEffectiveFont().withPointHeight(static_cast<float>(Evaluate(value, inContext))));
    if (const XmlAttribute* value = attribute("text-color"))
        SetTextColour(NColour::GetColourFromAttribute(value, inContext));
    if (const XmlAttribute* value = attribute("text-display"))
        mTextDisplay = ReadBool(value, inNode, inContext);
    if (const XmlAttribute* value = attribute("text-multiline"))
    {
        mTextMultiline = ReadBool(value, inNode, inContext);
        if (mTextMultiline)
            mTextFitted = false;
    }
    if (const XmlAttribute* value = attribute("border"))
        mBorder = ReadBool(value, inNode, inContext);
    // Naming a border colour or thickness switches the border on. Both are read after "border", so
    // they win over a false value there.
    if (const XmlAttribute* value = attribute("border-color"))
    {
        mBorder = true;
        mBorderColour = NColour::GetColourFromAttribute(value, inContext);
    }
    if (const XmlAttribute* value = attribute("border-thickness"))
    {
        mBorder = true;
        mBorderThickness = static_cast<float>(Evaluate(value, inContext));
        if (mBorderResize && mWidth != 0)
            mBorderThickness /= width * mRelW;
    }
    else if (mBorder)
    {
        // A border without an explicit thickness gets one pixel at the present size, stored as a
        // fraction when it resizes: at relative width 0.5 in a 200 pixel parent that is 0.01.
        mBorderThickness = mBorderResize ? (mWidth != 0 ? 1.0f / (width * mRelW) : 1.0f) : 1.0f;
    }
    if (const XmlAttribute* value = attribute("rounded-corners-size"))
    {
        mCornerFlags = 15;
        // The attribute is in pixels and is converted to the fraction that CornerPixels expects.
        mCornerSize = static_cast<float>(Evaluate(value, inContext));
        if (mWidth > 0 && mRelW > 0.0f)
            mCornerSize /= width * mRelW;
    }
}

const AttributeRegistry& NDrawable::GetAttributes() const
{
    return DeclareAttributes();
}

const AttributeRegistry& NDrawable::DeclareAttributes()
{
    // The table is built by the lambda on the first call and shared by all drawables afterwards;
    // C++ makes this initialisation thread-safe.
    static const AttributeRegistry table = [] {
        AttributeRegistry registry("drawable");
        // The title is the drawable's name and is flagged as not copied, unlike the text below.
        // Both go through accessors, while the other entries are bound directly to their member.
        registry.Set("title", {kAttributeString, std::string(),
                               [](const AttributesHolder& h) { return AttributeValue(&AttributeRegistry::Cast<NDrawable>(h).GetName()); },
                               [](AttributesHolder& h, const AttributeValue& v) { AttributeRegistry::Cast<NDrawable>(h).SetName(v.ToString()); },
                               {}, kAttributeNotCopied});
        registry.AddColourAttribute("bg-color", &NDrawable::mBgColour, juce::Colour(0x00ffffffu))
            .AddColourAttribute("gradient-color", &NDrawable::mGradientColour, juce::Colour(0x00ffffffu))
            .AddBoolAttribute("border", &NDrawable::mBorder, false)
            .AddColourAttribute("border-color", &NDrawable::mBorderColour, juce::Colour(0x00ffffffu))
            .AddColourAttribute("text-color", &NDrawable::mTextColour, juce::Colours::black)
            .AddIntAttribute("text-justify", &NDrawable::mJustification, 36)
            .AddBoolAttribute("text-display", &NDrawable::mTextDisplay, true)
            .AddBoolAttribute("text-multiline", &NDrawable::mTextMultiline, false);
        registry.Set("text", {kAttributeString, std::string(),
                              [](const AttributesHolder& h) { return AttributeValue(&AttributeRegistry::Cast<NDrawable>(h).GetText()); },
                              [](AttributesHolder& h, const AttributeValue& v) { AttributeRegistry::Cast<NDrawable>(h).SetText(v.ToString()); },
                              {}, 0});
        return registry;
    }();
    return table;
}

// Reads a hexadecimal colour in ARGB order, with or without 0x, and gives the unset colour for
// unusable text. Alpha is not implied: "ffff0000" is opaque red, but "ff0000" has alpha 0 and is
// invisible. Characters after the digits are ignored.
juce::Colour HexStringToColour(const std::string& inText)
{
    const char* text = inText.c_str();
    while (std::isspace(static_cast<unsigned char>(*text)))
        ++text;
    if (text[0] == '0' && (text[1] == 'x' || text[1] == 'X') && std::isxdigit(static_cast<unsigned char>(text[2])))
        text += 2;
    // strtoull would accept a sign and wrap "-1" round to a huge value; demanding a digit here
    // rejects it.
    if (!std::isxdigit(static_cast<unsigned char>(*text)))
        return juce::Colour(0x00ffffffu);
    // strtoull sets errno on overflow but does not clear it on success, so an old value has to be
    // reset first.
    errno = 0;
    const unsigned long long value = std::strtoull(text, nullptr, 16);
    if (errno == ERANGE || value > 0xffffffffULL)
        return juce::Colour(0x00ffffffu);
    return juce::Colour(static_cast<uint32_t>(value));
}

} // namespace Norvane::JuceNorvaneLib
