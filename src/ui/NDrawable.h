#pragma once

#include "AttributesHolder.h"
#include "DeclarativeUI/UIBuilderContext.h"

#include <juce_gui_basics/juce_gui_basics.h>
#include <rapidxml/rapidxml.hpp>

#include <string>
#include <vector>

namespace Norvane::JuceNorvaneLib {

// Something drawn inside an area whose size it knows.
class IDrawable
{
public:
    explicit IDrawable(std::string inName) : mName(std::move(inName)) {}
    IDrawable(const IDrawable&) = default;
    virtual ~IDrawable() = default;

    virtual void SetSize(int inWidth, int inHeight);
    virtual void Draw(juce::Graphics& g) = 0;
    virtual void ApplyFontStyleColour(const std::string& /*inSkinName*/) {}

    // Throws when the area's width or height is still 0.
    void CheckParentBounds() const;

    const std::string& GetName() const { return mName; }
    void SetName(const std::string& inName) { mName = inName; }
    int GetDrawingWidth() const { return mWidth; }
    int GetDrawingHeight() const { return mHeight; }

protected:
    std::string mName;
    int mX = 0;
    int mY = 0;
    int mWidth = 0;
    int mHeight = 0;
};

// The drawing attributes of a widget's face or of a stand-alone drawable: background, border and
// one text. Sizes are kept relative to the area so that a resize rescales them.
class NDrawable : public IDrawable, public AttributesHolder
{
public:
    explicit NDrawable(const std::string& inName);
    NDrawable(const NDrawable& inOther);
    ~NDrawable() override;

    void SetSize(int inWidth, int inHeight) override;
    void Draw(juce::Graphics& g) override;
    void ApplyFontStyleColour(const std::string& inSkinName) override;
    virtual void SetText(const std::string& inText);
    virtual void SetTextColour(const juce::Colour& inColour);
    virtual const std::string& GetText() const { return mText; }
    virtual void SetFont(const juce::Font& inFont);
    virtual void DrawGradientOutline(juce::Graphics& g, float inX, float inY, float inW, float inH, float inCornerSize,
                                     const juce::Colour& inFirst, const juce::Colour& inSecond, bool inSwap);

    const AttributeRegistry& GetAttributes() const override;
    static const AttributeRegistry& DeclareAttributes();

    void SetRelBounds(int inX, int inY, int inW, int inH);
    // Fills the background with inOverride, or with the background colour when inOverride is unset.
    void DrawBackground(juce::Graphics& g, bool inPressed, bool inHovered, const juce::Colour& inOverride,
                        bool inUseGradient);
    void DrawBorderIfAny(juce::Graphics& g);
    // Strokes a border around inArea, or around the drawing when inArea is empty.
    void DrawBorder(juce::Graphics& g, const juce::Colour& inColour, float inThickness, juce::Rectangle<int> inArea);
    void PaintText(juce::Graphics& g, bool inEllipsis);
    // Lays the text out as justified lines in the box; outYOffset is the shift to apply when drawing.
    void LayOutText(juce::GlyphArrangement& outGlyphs, const std::string& inText, int inX, int inY, int inW, int inH,
                    bool inEllipsis, float& outYOffset) const;
    juce::Rectangle<float> GetTextBounds(bool inLayout = false) const;
    // Reads the drawing attributes of a GUI XML node.
    void GetDrawableAttribute(rapidxml::xml_node<char>* inNode, DeclarativeUI::UIBuilderContext& inContext,
                              bool inSkipBounds);
    void SetFontByName(const std::string& inFontName);

    static int GetJustificationFromAttribute(const std::string& inText, const std::string& inDrawableName);
    static int GetCornerFromAttribute(const std::string& inText, const std::string& inDrawableName);

    // The font used for painting: the stored font scaled to the area's height when it resizes.
    juce::Font GetEffectiveFont() const;
    const juce::Font& GetFont() const { return mFont; }
    bool HasTextArea() const { return mTextW > 0.0f && mTextH > 0.0f; }
    // The text box in pixels of the area.
    juce::Rectangle<int> GetTextBox() const;
    // The border thickness in pixels.
    float GetEffectiveBorderThickness() const;
    // The corner size in pixels.
    float GetCornerPixels() const;

    juce::Colour mBgColour{0x00ffffff};
    juce::Colour mBorderColour{0x00ffffff};
    juce::Colour mGradientColour{0x00ffffff};
    juce::Colour mGradOutlineColour{0x00ffffff};
    juce::Colour mTextColour;
    bool mBorder = false;
    bool mBorderResize = true;
    bool mBorderBottom = true;
    float mBorderThickness = 0.0f;
    float mInnerShadowRadius = 0.0f;
    int mInnerShadowMode = 0;
    float mDashLength = -1.0f;
    float mCornerSize = 0.0f;
    int mCornerFlags = 0;
    float mRelX = 0.0f;
    float mRelY = 0.0f;
    float mRelW = 1.0f;
    float mRelH = 1.0f;
    int mGradientDirection = 1;
    bool mGradDown = false;
    float mGradientSize = 0.0f;
    bool mGradInvertHover = false;
    bool mGradVerticalOutline = false;
    bool mTextDisplay = true;
    float mRelFontSize = -1.0f;
    bool mResizeFont = true;
    int mJustification = 36;
    float mTextRotation = 0.0f;
    int mTextRotateStyle = 0;
    float mTextX = 0.0f;
    float mTextY = 0.0f;
    float mTextW = 0.0f;
    float mTextH = 0.0f;
    bool mTextMultiline = false;
    bool mTextFitted = false;
    int mFittedMaxLines = 1000;
    float mFittedHorizontalSqueeze = 0.0f;
    std::string mTextColourStyle;
    int mUpperCase = 0;
    bool mTextGlow = false;
    std::string mTooltip;

protected:
    juce::Font mFont;
    std::string mText;
};

// One ring of a soft glow: stroke thickness and alpha.
struct GlowRing
{
    float mThickness;
    juce::uint8 mAlpha;
};
// The rings of a glow of radius inRadius, from the outermost (thickness int(radius) + base) to the
// innermost (thickness base), each carrying the Gaussian's increment of inAlpha. A radius below 1
// gives the innermost ring alone.
std::vector<GlowRing> GetGlowRings(float inRadius, float inBaseThickness, juce::uint8 inAlpha);

// A soft glow inside a path (the glow is clipped to it).
void DrawPathGlow(juce::Graphics& g, const juce::Path& inPath, const juce::Colour& inColour, float inRadius,
                  float inBaseThickness);

// Glowing letters: glow rings of alpha 17 around the text's outlines (radius inRadius), then the
// outlines filled in the colour.
void DrawGlowingText(juce::Graphics& g, const juce::Path& inOutlines, const juce::Colour& inColour, float inRadius);

// The gradient direction of a "gradient-direction" text ("up", "down", "left", "right").
int GetGradientDirectionFromAttribute(const std::string& inText, const std::string& inDrawableName);
// Makes a font bold or not; throws when bold is asked of a family without a bold face.
void SetBold(juce::Font& ioFont, bool inBold, const std::string& inComponentName);

// A hexadecimal ARGB text as a colour; transparent white when it is none.
juce::Colour HexStringToColour(const std::string& inText);

} // namespace Norvane::JuceNorvaneLib
