/*
 * Draws and runs a button with an on and an off state, each with its own images, label, icon text
 * and colours. The parsers turn an XML element and its predefined style into attribute structs,
 * which the setters copy into the button; once loading is done, UpdateAfterChildrenLoading keeps
 * the look reached as the off look and fills unset on colours from it. Mouse handlers and slots
 * then go through SetToggleState, which swaps the look, updates mOn and emits the signals. Icon
 * sizes start in pixels and become fractions of the button's size as soon as it is loaded and has
 * one, so the layout follows a resize.
 */
#include "widgets/Button.h"

#include "CException.h"
#include "CLog.h"
#include "DeclarativeUI/UIBuilderUtils.h"
#include "widgets/ControlAttributes.h"
#include "NFont.h"
#include "NorvaneImageManager.h"
#include "xml_tools.h"

#include <algorithm>
#include <cmath>

namespace Norvane::JuceNorvaneLib {

namespace {

using XmlNode = rapidxml::xml_node<char>;
using XmlAttribute = rapidxml::xml_attribute<char>;
namespace Utils = DeclarativeUI::UIBuilderUtils;

using ControlAttributes::IsUnset;
using ControlAttributes::kUnsetColour;

// Any other text, the empty one included, gives 0.
int InnerShadowStyle(const std::string& inText)
{
    if (inText == "backlight")
        return 1;
    if (inText == "linear-backlight")
        return 2;
    return 0;
}

// The attribute table's functions receive the general holder type; this gives them the button
// behind it.
Button& Self(AttributesHolder& inHolder)
{
    return AttributeRegistry::Cast<Button>(inHolder);
}

const Button& Self(const AttributesHolder& inHolder)
{
    return AttributeRegistry::Cast<Button>(inHolder);
}

} // namespace

Button::Button(const std::string& inName, bool inToggle) : SmartComponent(inName), mToggle(inToggle) {}

Button::~Button() = default;

// The toggle mode has to be known before construction, so the attributes are parsed first. The
// unique_ptr deletes the button if a later step throws, for instance on an image that can't be
// found; the caller gets the bare pointer only at the end.
Button* Button::Create(XmlNode* inNode, const std::string& inName, DeclarativeUI::UIBuilderContext& ioContext)
{
    const ButtonToggleAttributes attributes = GetToggleAttribute(inNode, ioContext);
    auto button = std::make_unique<Button>(inName, attributes.mToggle);
    button->SetToggleAttributes(attributes);
    button->ReadIconAttributesOf(inNode, "icon-button", ioContext);
    return button.release();
}

void Button::ReadIconAttributesOf(XmlNode* inNode, const char* inIconElement, DeclarativeUI::UIBuilderContext& ioContext)
{
    const XmlNode* style = Utils::GetPredefinedStyleNode(inNode->first_attribute("predefined-style"),
                                                         ioContext.mPredefinedStyles, ioContext.mStringConstants);
    // Built from pointer and length because rapidxml names need not end in a zero. Either the
    // element's name or a true "is-icon" makes it an icon button; otherwise no icon attribute is
    // read.
    if (std::string(inNode->name(), inNode->name_size()) == inIconElement ||
        Utils::GetBoolAttribute("is-icon", inNode, style, false, ioContext))
        SetButtonAttributes(GetIconAttribute(inNode, ioContext));
}

// Reads the on, off and hover attributes from the element and its predefined style. The order of
// the reads sets the precedence: general attributes fill several fields first, and more specific
// ones overwrite them afterwards.
ButtonToggleAttributes Button::GetToggleAttribute(XmlNode* inNode, DeclarativeUI::UIBuilderContext& ioContext)
{
    const XmlNode* style = Utils::GetPredefinedStyleNode(inNode->first_attribute("predefined-style"),
                                                         ioContext.mPredefinedStyles, ioContext.mStringConstants);
    auto find = [&](const char* inName) { return Utils::GetAttribute(inName, inNode, style); };
    auto path = [&](const char* inName) {
        return Utils::GetStringAttribute(inName, inNode, style, std::string(), ioContext.mStringConstants);
    };
    auto flag = [&](const char* inName, bool inDefault) {
        return Utils::GetBoolAttribute(inName, inNode, style, inDefault, ioContext);
    };

    ButtonToggleAttributes a;
    // One prefix names four files: "play" gives playOn.png, playOff.png, playHoverOn.png and
    // playHoverOff.png. With "no-hover-img" the hover names equal the plain ones, so pointing at
    // the button shows no other picture.
    if (find("img-path"))
    {
        const std::string prefix = path("img-path");
        const bool noHover = flag("no-hover-img", false);
        a.mImageOn = prefix + "On.png";
        a.mImageOff = prefix + "Off.png";
        a.mImageHoverOn = prefix + (noHover ? "" : "Hover") + "On.png";
        a.mImageHoverOff = prefix + (noHover ? "" : "Hover") + "Off.png";
    }
    // Also replaces the hover image, so a prefix's hover picture does not stay beside a new plain
    // one. The explicit hover attributes are therefore read after this.
    if (find("img-on"))
        a.mImageOn = a.mImageHoverOn = path("img-on");
    if (find("img-off"))
        a.mImageOff = a.mImageHoverOff = path("img-off");
    if (find("img-disable"))
        a.mImageDisable = path("img-disable");
    if (find("img-hover-off"))
        a.mImageHoverOff = path("img-hover-off");
    if (find("img-hover-on"))
        a.mImageHoverOn = path("img-hover-on");
    // Stricter than the other flags: after string constants are applied, only "0" and "1" are
    // accepted and other text throws. "1" makes a momentary button that goes on at the press and
    // off at the release; "0" keeps the defaults.
    if (const XmlAttribute* monostable = find("monostable"))
    {
        const std::string text = ApplyStringConstants(ControlAttributes::Text(monostable), ioContext.mStringConstants);
        if (text != "0" && text != "1")
            throw CException("Bad boolean value for attribute monostable: " + text,
                             "Norvane::JuceNorvaneLib::Button::GetToggleAttribute", __LINE__);
        if (text == "1")
        {
            a.mToggle = false;
            a.mTriggerOnMouseDown = true;
        }
    }
    a.mRightClickOnly = flag("right-click-only", false);
    // The default is whatever "monostable" has just set, so this read has to follow it; an
    // explicit value still wins.
    a.mTriggerOnMouseDown = flag("istrigonmousedown", a.mTriggerOnMouseDown);
    if (const XmlAttribute* text = find("text-active"))
        a.mTextOn = ControlAttributes::Text(text);
    if (const XmlAttribute* text = find("icon-text-active"))
        a.mIconTextOn = ControlAttributes::Text(text);
    a.mGlowWhenOn = flag("text-glow-active", false);
    if (const XmlAttribute* shadow = find("inner-shadow-active"))
        a.mInnerShadowOn = InnerShadowStyle(ControlAttributes::Text(shadow));

    const std::string element(inNode->name(), inNode->name_size());
    // One colour value stands for "not set", so it can't be given as a real colour; the message
    // passed along is for that case.
    auto colour = [&](const char* inName, juce::Colour& outColour) {
        ControlAttributes::ReadSetColour(find(inName), ioContext, outColour,
                                         "Cannot use transparentwhite colour for attribute " + std::string(inName) +
                                             " on component " + element + "as it is the default value",
                                         "Norvane::JuceNorvaneLib::Button::GetToggleAttribute");
    };
    colour("text-color-active", a.mTextColourOn);
    colour("text-color-hover", a.mTextColourHover);
    colour("bg-active-color", a.mBackgroundOn);
    colour("border-active-color", a.mBorderOn);
    colour("border-hover-color", a.mBorderHover);
    colour("hover-active-color", a.mHoverColourOn);
    return a;
}

// Copies the parsed attributes into the button. The toggle mode is not among them, because the
// constructor has already taken it. On colours may still be unset here and are filled in by
// UpdateAfterChildrenLoading.
void Button::SetToggleAttributes(const ButtonToggleAttributes& inAttributes)
{
    const std::pair<const char*, const std::string*> images[] = {
        {"img-on", &inAttributes.mImageOn},
        {"img-off", &inAttributes.mImageOff},
        {"img-hover-on", &inAttributes.mImageHoverOn},
        {"img-hover-off", &inAttributes.mImageHoverOff},
        {"img-disable", &inAttributes.mImageDisable},
    };
    // An empty path means the attribute was not given and is skipped; a path that was given but
    // can't be loaded stops the build of the button.
    for (const auto& [key, path] : images)
        if (!path->empty() && !AddImage(key, *path, true))
            throw CException("Can't find image for button " + GetName(),
                             "Norvane::JuceNorvaneLib::Button::SetToggleAttributes", __LINE__);
    // Has to follow the loop, which loads the image that the size is taken from.
    SetSizeFromImage("img-on");

    mClickOnMouseDown = inAttributes.mTriggerOnMouseDown;
    // From here on SetToggleState manages the text colour. The background and border flags below
    // do the same for theirs; without its flag, a colour is left alone when the state changes.
    mHasTextColours = true;
    mTextColourOn = inAttributes.mTextColourOn;
    if (mOn)
        SetTextColour(mTextColourOn);
    mTextColourHover = inAttributes.mTextColourHover;
    mHasBackgroundColours = true;
    mBackgroundOn = inAttributes.mBackgroundOn;
    if (mOn)
        mBgColour = mBackgroundOn;
    mHasBorderColours = true;
    mBorderOn = inAttributes.mBorderOn;
    if (mOn)
        mBorderColour = mBorderOn;
    mBorderHover = inAttributes.mBorderHover;
    SetToggledText(inAttributes.mTextOn);
    mIconTextOn = inAttributes.mIconTextOn;
    mRightClickOnly = inAttributes.mRightClickOnly;
    mHoverColourOn = inAttributes.mHoverColourOn;
    mGlowWhenOn = inAttributes.mGlowWhenOn;
    mTextGlow = mGlowWhenOn && mOn;
    mInnerShadowOn = inAttributes.mInnerShadowOn;
}

// An empty text means there is no separate on label, so the label shown is left as it is.
void Button::SetToggledText(const std::string& inText)
{
    mTextOn = inText;
    if (mOn && !mTextOn.empty())
        SetText(mTextOn);
}

void Button::SetStateTextColours(juce::Colour inOn, juce::Colour inOff)
{
    mHasTextColours = true;
    mTextColourOn = inOn;
    mTextColourOff = inOff;
    SetTextColour(mOn ? mTextColourOn : mTextColourOff);
    repaint();
}

// Reads the icon attributes for one of two layouts that exclude each other: a fixed box from
// icon-x, y, w and h, or an automatic placement steered by margins and flags. Mixing them throws,
// since one would silently override the other.
ButtonIconAttributes Button::GetIconAttribute(XmlNode* inNode, DeclarativeUI::UIBuilderContext& ioContext)
{
    const char* const location = "Norvane::JuceNorvaneLib::Button::GetIconAttribute";
    const XmlNode* style = Utils::GetPredefinedStyleNode(inNode->first_attribute("predefined-style"),
                                                         ioContext.mPredefinedStyles, ioContext.mStringConstants);
    auto find = [&](const char* inName) { return Utils::GetAttribute(inName, inNode, style) != nullptr; };
    auto number = [&](const char* inName) {
        return static_cast<float>(
            Utils::GetNumberInRange(inName, inNode, style, 0.0, ioContext, -Utils::kMaxPixels, Utils::kMaxPixels));
    };
    auto flag = [&](const char* inName) { return Utils::GetBoolAttribute(inName, inNode, style, false, ioContext); };
    const std::string element(inNode->name(), inNode->name_size());

    ButtonIconAttributes a;
    a.mIsIcon = true;
    a.mFontName = Utils::GetStringAttribute("icon-font", inNode, style, std::string("fontawesome-webfont.ttf"),
                                            ioContext.mStringConstants);
    // Left at 0 when absent, which GetIconFontHeight takes as "use the label's font height".
    if (find("icon-fontsize"))
        a.mFontSizeRead = a.mFontSize = static_cast<float>(
            Utils::GetNumberInRange("icon-fontsize", inNode, style, 0.0, ioContext, 0.0, Utils::kMaxFontSize));
    if (const XmlAttribute* text = Utils::GetAttribute("icon-text", inNode, style))
        a.mIconText = ControlAttributes::Text(text);
    // A single one of the four is enough to choose the fixed box. Those left out read as 0, and
    // for the width and height ConvertIconSizes turns 0 into the rest of the button.
    if (find("icon-x") || find("icon-y") || find("icon-w") || find("icon-h"))
    {
        if (find("icon-margin") || find("icon-margin-before") || find("icon-margin-after") || find("vertical-icon") ||
            find("text-before-icon"))
            throw CException(element + ": icon-[x/y/w/h] incompatible with icon-margin, vertical-icon and "
                                       "text-before-icon.",
                             location, __LINE__);
        a.mAutomaticLayout = false;
        a.mBoxX = number("icon-x");
        a.mBoxY = number("icon-y");
        a.mBoxW = number("icon-w");
        a.mBoxH = number("icon-h");
    }
    else
    {
        // The common margin sets both sides, so giving one side as well would be ambiguous.
        if (find("icon-margin") && (find("icon-margin-before") || find("icon-margin-after")))
            throw CException(element + ": Can't set icon-margin if icon-margin-before or icon-margin-after is set.",
                             location, __LINE__);
        if (find("icon-margin"))
            a.mMarginBefore = a.mMarginAfter = number("icon-margin");
        if (find("icon-margin-before"))
            a.mMarginBefore = number("icon-margin-before");
        if (find("icon-margin-after"))
            a.mMarginAfter = number("icon-margin-after");
        // Given margins are in pixels. The flag makes UpdateTextLayout divide them by the width,
        // once, when the width is known.
        if (find("icon-margin") || find("icon-margin-before") || find("icon-margin-after"))
            a.mMarginsRelative = false;
        a.mVertical = flag("vertical-icon");
        a.mTextBeforeIcon = flag("text-before-icon");
    }
    // Given in degrees and kept in radians, as JUCE's rotation expects: 90 becomes about 1.571.
    a.mRotation = static_cast<float>(Utils::GetBoundedDoubleAttribute("icon-rotation", inNode, style, 0.0, ioContext,
                                                                      360.0) *
                                     juce::MathConstants<double>::pi / 180.0);
    return a;
}

juce::Font Button::LoadIconFont() const
{
    // A font file that is missing is logged; the icon is then drawn in the default font.
    try
    {
        return NFont::GetInstance()->GetFont(mIcon.mFontName).withHeight(GetIconFontHeight());
    }
    catch (const CException& exception)
    {
        NLOG("gui", kLogError, exception.what());
        return juce::Font(GetIconFontHeight());
    }
}

// A size of 0 means none was read. ConvertIconSizes calls this while mFontSize is still in pixels;
// after that, mFontSize is a fraction of the width.
float Button::GetIconFontHeight() const
{
    return mIcon.mFontSize > 0.0f ? mIcon.mFontSize : GetEffectiveFont().getHeight();
}

void Button::SetButtonAttributes(const ButtonIconAttributes& inAttributes)
{
    mIcon = inAttributes;
    mIcon.mFont = LoadIconFont();
    // The new sizes are in pixels again, whatever the former icon's were, so both axes have to be
    // converted anew. Before loading is done, the layout call below only repaints and the
    // conversion waits.
    mIconWidthInPixels = mIconHeightInPixels = true;
    UpdateTextLayout();
    // The drawing of an icon button; the element's own attributes, applied afterwards, come first.
    mCornerFlags = 15;
    mHoverColour = juce::Colour(0x44ffffffu);
    // The hover colour is drawn by the paint code, so JUCE has to repaint when the mouse enters or
    // leaves.
    setRepaintsOnMouseActivity(true);
    mBgColour = juce::Colour(0xff000000u);
    mDisableColour = juce::Colours::white.withAlpha(static_cast<juce::uint8>(0x7f));
}

// The text also decides whether there is an icon at all: an empty one switches it off, any other
// switches it on. UpdateTextLayout returns early without an icon, so the label's area has to be
// reset here, while mIsIcon still tells that there was one.
void Button::SetIconText(const std::string& inText)
{
    if (inText.empty() && mIcon.mIsIcon && mIcon.mAutomaticLayout)
    {
        // The label takes back the room the icon had.
        mIcon.mBoxW = 0.0f;
        mTextX = 0.0f;
        mTextW = 1.0f;
        mTextH = 1.0f;
        if (mIcon.mVertical)
            mTextY = 0.0f;
    }
    mIcon.mIconText = inText;
    mIcon.mIsIcon = !inText.empty();
    UpdateTextLayout();
}

// Turns pixel sizes into fractions of the button, once for each axis. An axis waits until loading
// is done and its extent is above zero, and its flag then stops a second division. In a button 200
// wide, a font size of 14 becomes 0.07, and icon-x 20 without icon-w gives x = 0.1 and w = 0.9.
void Button::ConvertIconSizes()
{
    if (!mIconLoaded || !mIcon.mIsIcon)
        return;
    const float width = static_cast<float>(getWidth());
    const float height = static_cast<float>(getHeight());
    if (mIconWidthInPixels && width > 0.0f)
    {
        // The font height is a fraction of the width, not of the height, so it is converted with
        // the horizontal sizes.
        mIcon.mFontSize = GetIconFontHeight() / width;
        if (!mIcon.mAutomaticLayout)
        {
            // Divided first, because the default width on the next line subtracts the fraction,
            // not the pixels. An automatic layout needs none of this: UpdateTextLayout works its
            // box out in fractions.
            mIcon.mBoxX /= width;
            mIcon.mBoxW = mIcon.mBoxW != 0.0f ? mIcon.mBoxW / width : 1.0f - mIcon.mBoxX;
        }
        mIconWidthInPixels = false;
    }
    if (mIconHeightInPixels && height > 0.0f)
    {
        if (!mIcon.mAutomaticLayout)
        {
            mIcon.mBoxY /= height;
            mIcon.mBoxH = mIcon.mBoxH != 0.0f ? mIcon.mBoxH / height : 1.0f - mIcon.mBoxY;
        }
        mIconHeightInPixels = false;
    }
}

// Places the icon and the label, both as fractions of the button. It is called after each change
// of text, font, margin, flag or size, and can be repeated because it computes the automatic
// layout from the current values each time.
void Button::UpdateTextLayout()
{
    ConvertIconSizes();
    const float width = static_cast<float>(getWidth());
    // Without an icon there is nothing to place, and without a width or converted sizes the
    // fractions below would have no meaning. A later call, after loading or a resize, does the
    // work.
    if (!mIcon.mIsIcon || !(width > 0.0f) || mIconWidthInPixels)
    {
        repaint();
        return;
    }
    // Back from a fraction to pixels: 0.07 of a width of 300 gives a font 21 high. The font is
    // rebuilt only when its height differs.
    const float fontHeight = width * mIcon.mFontSize;
    if (mFontFollowsWidth && fontHeight > 0.0f && mIcon.mFont.getHeight() != fontHeight)
        mIcon.mFont = mIcon.mFont.withHeight(fontHeight);
    if (!mIcon.mMarginsRelative)
    {
        // The value -1 means "not given" and must survive undivided, since the code below compares
        // with it exactly.
        for (float* margin : {&mIcon.mMarginBefore, &mIcon.mMarginAfter})
            if (*margin != -1.0f)
                *margin /= width;
        mIcon.mMarginsRelative = true;
    }
    if (mIcon.mAutomaticLayout)
    {
        mIcon.mBoxX = 0.0f;
        mIcon.mBoxY = 0.0f;
        mIcon.mBoxH = 1.0f;
        mTextH = 1.0f;
        // An icon button without a glyph: the icon takes no room and the label gets all that lies
        // right of its start.
        if (mIcon.mIconText.empty())
        {
            mIcon.mBoxW = 0.0f;
            mTextW = 1.0f - mTextX;
        }
        else
        {
            // Rounded up to whole pixels before the division, so the glyph is not cut: 15.3 pixels
            // in a button 200 wide count as 16, a fraction of 0.08.
            const float w =
                std::ceil(mIcon.mFont.getStringWidthFloat(juce::String::fromUTF8(mIcon.mIconText.c_str()))) / width;
            if (GetText().empty())
            {
                mIcon.mBoxW = w;
                // An icon alone is centred unless a margin places it: at 0.08 wide it starts at
                // 0.46.
                mIcon.mBoxX = mIcon.mMarginBefore != -1.0f ? mIcon.mMarginBefore : (1.0f - w) / 2.0f;
            }
            else if (mIcon.mVertical)
            {
                // Stacked: each part is half the height, the upper one starting at 0.1 and the
                // lower one at 0.45, and the flag chooses which is on top. The areas overlap a
                // little, between 0.45 and 0.6; the margins play no part.
                mIcon.mBoxW = w;
                mIcon.mBoxH = 0.5f;
                mIcon.mBoxX = (1.0f - w) / 2.0f;
                mTextX = 0.0f;
                mTextW = 1.0f;
                mTextH = 0.5f;
                mTextY = mIcon.mTextBeforeIcon ? 0.1f : 0.45f;
                mIcon.mBoxY = mIcon.mTextBeforeIcon ? 0.45f : 0.1f;
            }
            else
            {
                // A margin that was not given counts as 8 pixels, written as a fraction of the
                // current width.
                const float before = mIcon.mMarginBefore != -1.0f ? mIcon.mMarginBefore : 8.0f / width;
                const float after = mIcon.mMarginAfter != -1.0f ? mIcon.mMarginAfter : 8.0f / width;
                if (mIcon.mTextBeforeIcon)
                {
                    mTextX = 0.0f;
                    // The icon ends one margin short of the right edge. With w = 0.08 and both
                    // margins 0.04, it starts at 0.88 and the label gets 0.84.
                    mIcon.mBoxX = 1.0f - w - after;
                    mIcon.mBoxW = w;
                    mTextW = 1.0f - w - after - before;
                }
                else
                {
                    // The box includes the leading margin, because DrawIconText aligns the glyph
                    // to the box's right edge. With w = 0.08 and margins of 0.04 it is 0.12 wide,
                    // the label starts at 0.16 and gets 0.84. The minimum stops a large margin
                    // from pushing the icon beyond the centre.
                    mIcon.mBoxW = std::min((1.0f - w) / 2.0f, before) + w;
                    mTextX = mIcon.mBoxX + mIcon.mBoxW + after;
                    mTextW = 1.0f - mTextX;
                }
            }
        }
    }
    repaint();
}

// Draws the icon's glyphs in the box UpdateTextLayout or the attributes left. A disabled button
// tints its colour with mDisableColour. The hover colour applies only while no mouse button is
// down, and a button that is on keeps its on colour if it has state colours.
void Button::DrawIconText(juce::Graphics& g)
{
    if (!mIcon.mIsIcon || mIcon.mIconText.empty())
        return;
    juce::Colour colour = mTextColour;
    if (!isEnabled())
        colour = (IsUnset(mTextDisableColour) ? mTextColour : mTextDisableColour).overlaidWith(mDisableColour);
    else if (!IsUnset(mTextColourHover) && IsHovered() && !isMouseButtonDown() && (!mOn || !mHasTextColours))
        colour = mTextColourHover;
    // The automatic side-by-side box holds the leading margin on its left, so the glyph goes to
    // the right edge; the other layouts centre it.
    const juce::Justification justification = mIcon.mAutomaticLayout && !mIcon.mVertical
                                                  ? juce::Justification::centredRight
                                                  : juce::Justification::centred;
    const float width = static_cast<float>(getWidth());
    const float height = static_cast<float>(getHeight());
    const juce::Rectangle<float> box(mIcon.mBoxX * width, mIcon.mBoxY * height, mIcon.mBoxW * width,
                                     mIcon.mBoxH * height);
    // Restores the graphics state on return, so the rotation does not reach what is drawn
    // afterwards.
    juce::Graphics::ScopedSaveState state(g);
    if (mIcon.mRotation > 0.0f)
        g.addTransform(juce::AffineTransform::rotation(mIcon.mRotation, box.getCentreX(), box.getCentreY()));
    const juce::String text = juce::String::fromUTF8(mIcon.mIconText.c_str());
    if (!mTextGlow)
    {
        g.setColour(colour);
        g.setFont(mIcon.mFont);
        g.drawText(text,
                   juce::Rectangle<int>(static_cast<int>(box.getX()), static_cast<int>(box.getY()),
                                        static_cast<int>(box.getWidth()), static_cast<int>(box.getHeight())),
                   justification, false);
        return;
    }
    // The glow is drawn from outlines rather than from text, so the glyphs are first laid out in
    // the same box and turned into a path.
    juce::GlyphArrangement glyphs;
    glyphs.addFittedText(mIcon.mFont, text, box.getX(), box.getY(), box.getWidth(), box.getHeight(), justification,
                         mFittedMaxLines, 0.0f);
    juce::Path outlines;
    glyphs.createPath(outlines);
    DrawGlowingText(g, outlines, colour, height * 0.5f);
}

// Without a visible border and a shadow radius the mode is left untouched;
// UpdateAfterChildrenLoading saves the off mode under the same condition.
void Button::ApplyInnerShadow(bool inOn)
{
    if (mBorder && mBorderThickness > 0.0f && mInnerShadowRadius > 0.0f)
        mInnerShadowMode = inOn ? mInnerShadowOn : mInnerShadowOff;
}

// Ends the loading. The colours the button has now are kept as those of the off state, and an on
// colour that was never given takes the same value, so such a button looks alike in both states.
void Button::UpdateAfterChildrenLoading()
{
    mTextColourOff = mTextColour;
    if (IsUnset(mTextColourOn))
        mTextColourOn = mTextColourOff;
    mBackgroundOff = mBgColour;
    if (IsUnset(mBackgroundOn))
        mBackgroundOn = mBackgroundOff;
    mBorderOff = mBorderColour;
    if (IsUnset(mBorderOn))
        mBorderOn = mBorderOff;
    // enablementChanged puts this colour back when the button is enabled again.
    mForegroundSaved = mForegroundColour;
    // Lets ConvertIconSizes work from now on, so it has to be set before the calls below.
    mIconLoaded = true;
    // A button switched on by its parameter before its "text" was read shows that text, the off
    // one, and would lose it at the next switch: the label becomes the on text again and the text
    // read is kept for off.
    if (mOn && !mTextOn.empty() && GetText() != mTextOn && (!mIconTextOn.empty() || !ShowsIcon()))
    {
        mTextOff = GetText();
        SetText(mTextOn);
    }
    ConvertIconSizes();
    if (mBorder && mBorderThickness > 0.0f && mInnerShadowRadius > 0.0f)
    {
        // The off mode has to be saved first, because ApplyInnerShadow overwrites the current one.
        mInnerShadowOff = mInnerShadowMode;
        ApplyInnerShadow(mOn);
    }
    UpdateTextLayout();
}

// Applies the look of a state, and on a real change also swaps the texts and tells the signals and
// listeners. Colours, glow and shadow are applied even when the state stays the same, which brings
// the look up to date after an attribute changed.
void Button::SetToggleState(bool inOn)
{
    const bool changed = inOn != mOn;
    // Only on a change: switching on twice would save the on label as the off one and lose the
    // real off text.
    if (changed)
        SwapStateTexts(inOn);
    if (mHasTextColours)
        SetTextColour(inOn ? mTextColourOn : mTextColourOff);
    if (mHasBackgroundColours)
    {
        mBgColour = inOn ? mBackgroundOn : mBackgroundOff;
        // Saved at the first call, before the on state can replace it, and never overwritten here
        // afterwards, so switching off brings the original hover colour back.
        if (!mHoverColourSavedValid)
        {
            mHoverColourSaved = mHoverColour;
            mHoverColourSavedValid = true;
        }
        // An on state without a hover colour of its own uses the on background.
        mHoverColour = inOn ? (IsUnset(mHoverColourOn) ? mBackgroundOn : mHoverColourOn) : mHoverColourSaved;
        setRepaintsOnMouseActivity(mHoverColour.getAlpha() != 0);
    }
    if (mHasBorderColours)
        mBorderColour = inOn ? mBorderOn : mBorderOff;
    if (mGlowWhenOn)
        mTextGlow = inOn;
    ApplyInnerShadow(inOn);
    if (changed)
    {
        // Set before the signals go out, so a handler that reads the state already sees the new
        // one.
        mOn = inOn;
        Emit(mSignalToggleStateChanged, inOn ? 1 : 0);
        Emit(mSignalToggleStateChangedInverted, inOn ? 0 : 1);
        Emit(inOn ? mSignalToggleOn : mSignalToggleOff);
        ForEachListener([this](DeclarativeUI::ISmartComponentListener* l) { l->onSmartComponentToggled(this); });
        repaint();
    }
    // Sent at each call, changed or not, unlike the signals above. It reads mOn again, so it
    // reports the current state even if a handler has switched the button meanwhile.
    Emit(mSignalToggleStatus, mOn ? 1 : 0);
}

// Exchanges the label and the icon text for those of the new state. Switching on saves what is
// shown at that moment, so a text changed while the button was off comes back later. With an icon
// text for the on state, label and icon change separately; with only an on label, it goes to the
// icon if there is one and to the label otherwise.
void Button::SwapStateTexts(bool inOn)
{
    const auto swapLabel = [this, inOn] {
        if (inOn)
        {
            mTextOff = GetText();
            SetText(mTextOn);
        }
        else
            SetText(mTextOff);
    };
    if (!mIconTextOn.empty())
    {
        if (!mTextOn.empty())
            swapLabel();
        if (ShowsIcon())
        {
            // Saved before SetIconText overwrites it.
            if (inOn)
                mIconTextOff = mIcon.mIconText;
            SetIconText(inOn ? mIconTextOn : mIconTextOff);
        }
    }
    else if (!mTextOn.empty())
    {
        // Without an icon text of its own, a button with an icon shows the on text as its icon.
        if (!ShowsIcon())
            swapLabel();
        else
        {
            if (inOn)
                mTextOff = mIcon.mIconText;
            SetIconText(inOn ? mTextOn : mTextOff);
        }
    }
}

// No image counts as transparent, and one without an alpha channel as opaque. Otherwise the scan
// stops at the first pixel that shows, so only a wholly clear image is read to its end.
bool Button::IsFullyTransparentImage(const juce::Image& inImage)
{
    if (inImage.isNull())
        return true;
    if (!inImage.hasAlphaChannel())
        return false;
    const juce::Image::BitmapData pixels(inImage, juce::Image::BitmapData::readOnly);
    for (int y = 0; y < pixels.height; ++y)
        for (int x = 0; x < pixels.width; ++x)
            if (pixels.getPixelColour(x, y).getAlpha() != 0)
                return false;
    return true;
}

// The disabled image comes first if there is one; a disabled button without it goes on to the
// hover and plain images. A null result sends PaintBackground to its SVG drawing.
juce::Image* Button::GetCurrentImage(bool inOn)
{
    if (!isEnabled() && HasImage("img-disable"))
        return GetImageByKey("img-disable");
    if (IsHovered())
        return GetImageByKey(inOn ? "img-hover-on" : "img-hover-off");
    return GetImageByKey(inOn ? "img-on" : "img-off");
}

void Button::mouseDown(const juce::MouseEvent& inEvent)
{
    Guard("mouseDown", [&] {
        if (!isEnabled())
            return;
        // A button that acts at the press changes here, and mouseUp then leaves it alone, so one
        // click makes one change. With mRightClickOnly a left press changes nothing but still
        // reaches the base class.
        if (mClickOnMouseDown && (!mRightClickOnly || inEvent.mods.isRightButtonDown()))
            SetToggleState(!mOn);
        SmartComponent::mouseDown(inEvent);
    });
}

void Button::mouseUp(const juce::MouseEvent& inEvent)
{
    Guard("mouseUp", [&] {
        if (!isEnabled())
            return;
        // Runs before the position is checked: a momentary button dragged off and released
        // elsewhere would otherwise stay on.
        if (!mToggle)
            SetToggleState(false);
        // The release point decides: while JUCE delivers the release, the pressed button still
        // counts as the component under the mouse wherever the pointer went.
        const juce::Point<int> at = inEvent.getEventRelativeTo(this).getPosition();
        // Both tests are needed: the release may be outside the bounds, or inside them on a pixel
        // too transparent to count as the button.
        if (!getLocalBounds().contains(at) || !hitTest(at.x, at.y))
        {
            // Released elsewhere: no click, but a button that clicked at the press tells its
            // listeners the gesture is over (a drag across a row ends away from its first button).
            if (mClickOnMouseDown)
                ForEachListener([&](DeclarativeUI::ISmartComponentListener* l) { l->onSmartComponentMouseUp(this, inEvent); });
            return;
        }
        if (mToggle && !mClickOnMouseDown && (!mRightClickOnly || inEvent.mods.isRightButtonDown()))
            SetToggleState(!mOn);
        SmartComponent::mouseUp(inEvent);
    });
}

// Sets the text and border colours for the mouse entering or leaving. The on colours win over
// hovering. Entering a disabled button changes nothing, while leaving restores the off colours
// even if it was disabled in between. A hover colour that is unset leaves its part alone.
void Button::ApplyHoverColours(bool inHovered)
{
    if (!IsUnset(mTextColourHover))
    {
        if (mHasTextColours && mOn)
            SetTextColour(mTextColourOn);
        else if (inHovered && isEnabled())
            SetTextColour(mTextColourHover);
        else if (!inHovered)
            SetTextColour(mTextColourOff);
    }
    if (!IsUnset(mBorderHover))
    {
        if (mHasBorderColours && mOn)
            mBorderColour = mBorderOn;
        else if (inHovered && isEnabled())
            mBorderColour = mBorderHover;
        else if (!inHovered)
            mBorderColour = mBorderOff;
    }
}

void Button::mouseEnter(const juce::MouseEvent& inEvent)
{
    Guard("mouseEnter", [&] {
        ApplyHoverColours(true);
        // A hover image with the same path as the plain one, as "no-hover-img" gives, looks no
        // different and needs no repaint.
        const bool hoverImage = HasImage("img-hover-off") && GetImagePath("img-hover-off") != GetImagePath("img-off");
        if (!IsUnset(mTextColourHover) || !IsUnset(mBorderHover) || hoverImage)
            repaint();
        SmartComponent::mouseEnter(inEvent);
    });
}

void Button::mouseExit(const juce::MouseEvent& inEvent)
{
    Guard("mouseExit", [&] {
        ApplyHoverColours(false);
        const bool hoverImage = HasImage("img-hover-off") && GetImagePath("img-hover-off") != GetImagePath("img-off");
        if (!IsUnset(mTextColourHover) || !IsUnset(mBorderHover) || !IsUnset(mHoverColour) || hoverImage)
            repaint();
        SmartComponent::mouseExit(inEvent);
    });
}

// Lets clicks through where the button is transparent. The plain on or off image decides, not the
// hover one, so the clickable shape does not change as the pointer comes in. Without an image, a
// background that is not wholly transparent takes clicks over the full bounds.
bool Button::hitTest(int inX, int inY)
{
    if (mAlphaHitTestDisabled || !juce::Component::hitTest(inX, inY))
        return juce::Component::hitTest(inX, inY);
    juce::Image* image = GetImageByKey(mOn ? "img-on" : "img-off");
    if (!image)
        return mBgColour.getAlpha() != 0;
    if (getWidth() <= 0 || getHeight() <= 0)
        return false;
    // Scales the point to the image's own pixels: x = 30 in a button 100 wide reads column 60 of
    // an image 200 wide. The product is formed in 64 bits so that it can't overflow.
    const int x = static_cast<int>(static_cast<int64_t>(inX) * image->getWidth() / getWidth());
    const int y = static_cast<int>(static_cast<int64_t>(inY) * image->getHeight() / getHeight());
    if (x < 0 || y < 0 || x >= image->getWidth() || y >= image->getHeight())
        return false;
    // The alpha is brought to 0..1 first; a threshold of 0 accepts wholly clear pixels too.
    return static_cast<float>(image->getPixelAt(x, y).getAlpha()) / 255.0f >= mAlphaHitTestThreshold;
}

// Recolours the foreground only for a button without a picture: with an image, PaintBackground
// shows the disabled state by itself.
void Button::enablementChanged()
{
    SmartComponent::enablementChanged();
    Guard("enablementChanged", [this] {
        if (!isEnabled() && HasImage("img-disable"))
            return;
        if (HasImage(mOn ? "img-on" : "img-off"))
            return;
        mForegroundColour = isEnabled() ? mForegroundSaved : mDisableColour;
        repaint();
    });
}

// Paints the image of the current state, or an SVG when no image is loaded for it, then the base
// class's background over it and the icon text on top.
void Button::PaintBackground(juce::Graphics& g)
{
    const juce::Rectangle<float> area = getLocalBounds().toFloat();
    if (juce::Image* image = GetCurrentImage(mOn))
    {
        g.drawImage(*image, area);
        if (IsHovered() && !isMouseButtonDown() && isEnabled() && mHoverColour.getAlpha() != 0)
        {
            g.setColour(mHoverColour);
            // Normally the image's alpha is the mask for the hover colour, so only its visible
            // shape lights up. A wholly clear image would mask everything away, so the full area
            // is filled instead.
            if (IsFullyTransparentImage(*image))
                g.fillAll();
            else
                g.drawImage(*image, area, juce::RectanglePlacement::stretchToFit, true);
        }
        else if (!isEnabled())
        {
            g.drawImage(*image, area);
            g.setColour(mDisableColour);
            g.drawImage(*image, area, juce::RectanglePlacement::stretchToFit, true);
        }
    }
    else
    {
        // Follows the choice made in GetCurrentImage, except that a disabled button looks only for
        // "img-disable". Paths that don't end in ".svg" draw nothing here.
        const char* key = !isEnabled() ? "img-disable"
                          : IsHovered() ? (mOn ? "img-hover-on" : "img-hover-off")
                                        : (mOn ? "img-on" : "img-off");
        const std::string path = GetImagePath(key);
        const std::size_t dot = path.find_last_of('.');
        if (dot != std::string::npos && path.substr(dot) == ".svg")
            if (juce::Drawable* drawable = NorvaneImageManager::GetInstance()->GetDrawable(path))
            {
                // Black parts take the text colour for this one drawing and are turned back
                // afterwards, so the next paint finds black to replace again, perhaps with another
                // colour.
                drawable->replaceColour(juce::Colours::black, mTextColour);
                drawable->drawWithin(g, area, juce::RectanglePlacement::centred, 1.0f);
                drawable->replaceColour(mTextColour, juce::Colours::black);
            }
    }
    SmartComponent::PaintBackground(g);
    DrawIconText(g);
}

// PaintBackground has already tinted the image, so the overlay is left out; it would darken the
// button twice and cover the clear parts of the picture.
void Button::PaintDisabledOverlay(juce::Graphics& g)
{
    if (HasImage(mOn ? "img-on" : "img-off"))
        return;
    SmartComponent::PaintDisabledOverlay(g);
}

void Button::UpdateRelativeChildBounds()
{
    SmartComponent::UpdateRelativeChildBounds();
    // The font height and the default margins depend on the width, so a change of size needs the
    // layout again.
    UpdateTextLayout();
}

void Button::InitAfterAllGUILoaded(DeclarativeUI::UIBuilder* inBuilder)
{
    SmartComponent::InitAfterAllGUILoaded(inBuilder);
    // Announces the starting state once, so that whatever is connected to this signal can begin in
    // step with the button.
    Emit(mSignalToggleStatus, mOn ? 1 : 0);
}

// Makes a built-in signal the first time its name is asked for; names unknown here go to the base
// class.
bool Button::CreateSignalOnDemand(const std::string& inName)
{
    if (inName == "ToggleStateChanged")
        return CreateBuiltInSignal(mSignalToggleStateChanged, inName);
    if (inName == "ToggleStateChangedInverted")
        return CreateBuiltInSignal(mSignalToggleStateChangedInverted, inName);
    if (inName == "ToggleOn")
        return CreateBuiltInSignal(mSignalToggleOn, inName);
    if (inName == "ToggleOff")
        return CreateBuiltInSignal(mSignalToggleOff, inName);
    if (inName == "ToggleStatus")
        return CreateBuiltInSignal(mSignalToggleStatus, inName);
    return SmartComponent::CreateSignalOnDemand(inName);
}

bool Button::CreateSlotOnDemand(const std::string& inName)
{
    using VoidSlot = std::function<void()>;
    using IntSlot = std::function<void(int)>;
    using DoubleSlot = std::function<void(double)>;
    using StringSlot = std::function<void(const std::string&)>;
    // A colour pair member set from hexadecimal text, applied at once in its state.
    auto colourSlot = [this](bool Button::*inHas, juce::Colour Button::*inMember, bool inOnState,
                             std::function<void(juce::Colour)> inApply) {
        // Setting the flag makes later state changes use the colour. It is shown at once only if
        // the button is in the state it belongs to; otherwise it waits for the next switch.
        return StringSlot([this, inHas, inMember, inOnState, inApply](const std::string& inText) {
            this->*inHas = true;
            this->*inMember = HexStringToColour(inText);
            if (mOn == inOnState)
                inApply(this->*inMember);
            repaint();
        });
    };
    auto text = [this](juce::Colour c) { SetTextColour(c); };
    auto background = [this](juce::Colour c) { mBgColour = c; };
    auto border = [this](juce::Colour c) { mBorderColour = c; };

    if (inName == "SwitchOn")
        RegisterSlot(inName, VoidSlot([this] { SetToggleState(true); }));
    else if (inName == "SwitchOff")
        RegisterSlot(inName, VoidSlot([this] { SetToggleState(false); }));
    else if (inName == "InverseToggleState")
        RegisterSlot(inName, VoidSlot([this] { SetToggleState(!mOn); }));
    else if (inName == "ChangeToggleState")
        RegisterSlot(inName, IntSlot([this](int v) { SetToggleState(v != 0); }));
    else if (inName == "ChangeToggleStateReversed")
        RegisterSlot(inName, IntSlot([this](int v) { SetToggleState(v == 0); }));
    else if (inName == "ChangeToggleStateBasedOnMiddle")
        RegisterSlot(inName, DoubleSlot([this](double v) { SetToggleState(!(v <= 0.5)); }));
    else if (inName == "SetTextInactive")
        RegisterSlot(inName, StringSlot([this](const std::string& v) {
                         // Kept for the next switch to off, and shown now only if the button is
                         // off.
                         mTextOff = v;
                         if (!mOn)
                             SetText(v);
                         repaint();
                     }));
    else if (inName == "SetTextActive")
        RegisterSlot(inName, StringSlot([this](const std::string& v) {
                         mTextOn = v;
                         if (mOn)
                             SetText(v);
                         repaint();
                     }));
    else if (inName == "SetIconText")
        RegisterSlot(inName, StringSlot([this](const std::string& v) {
                         SetIconText(v);
                         repaint();
                     }));
    else if (inName == "SetTextColorInactive")
        RegisterSlot(inName, colourSlot(&Button::mHasTextColours, &Button::mTextColourOff, false, text));
    else if (inName == "SetTextColorActive")
        RegisterSlot(inName, colourSlot(&Button::mHasTextColours, &Button::mTextColourOn, true, text));
    else if (inName == "SetBackgroundColorInactive")
        RegisterSlot(inName, colourSlot(&Button::mHasBackgroundColours, &Button::mBackgroundOff, false, background));
    else if (inName == "SetBackgroundColorActive")
        RegisterSlot(inName, colourSlot(&Button::mHasBackgroundColours, &Button::mBackgroundOn, true, background));
    else if (inName == "SetBorderColorInactive")
        RegisterSlot(inName, colourSlot(&Button::mHasBorderColours, &Button::mBorderOff, false, border));
    else if (inName == "SetBorderColorActive")
        RegisterSlot(inName, colourSlot(&Button::mHasBorderColours, &Button::mBorderOn, true, border));
    else
        return SmartComponent::CreateSlotOnDemand(inName);
    return true;
}

// The table is built once, at the first call, and shared by all buttons. The captured pointer
// serves only to reach the base class's table during that build; the getters and setters work on
// the holder they are handed, so they must not capture a button.
const AttributeRegistry& Button::GetAttributes() const
{
    static const AttributeRegistry table = [this] {
        AttributeRegistry r = SmartComponent::GetAttributes().Derive("button");
        const juce::Colour unset(kUnsetColour);
        for (const char* key : {"img-on", "img-off", "img-disable", "img-hover-on", "img-hover-off"})
            DeclareImageAttribute(r, key);
        // The attribute is the opposite of mToggle. Writing it changes that field alone, while the
        // XML parser also turns on the trigger at the press.
        r.Set("monostable", {kAttributeBool, false,
                             [](const AttributesHolder& h) { return AttributeValue(!Self(h).mToggle); },
                             [](AttributesHolder& h, const AttributeValue& v) { Self(h).mToggle = !v.TruthValue(); },
                             {}, 0});
        r.Set("istrigonmousedown", {kAttributeBool, false,
                                    [](const AttributesHolder& h) { return AttributeValue(Self(h).mClickOnMouseDown); },
                                    [](AttributesHolder& h, const AttributeValue& v) {
                                        Self(h).mClickOnMouseDown = v.TruthValue();
                                    },
                                    {}, 0});
        r.AddBoolAttribute("right-click-only", &Button::mRightClickOnly, false);
        r.Set("text-color-active", {kAttributeColour, unset,
                                    [](const AttributesHolder& h) { return AttributeValue(Self(h).mTextColourOn); },
                                    [](AttributesHolder& h, const AttributeValue& v) {
                                        // Setting the flag puts the colour under SetToggleState's
                                        // control, and a button that is already on shows it at
                                        // once. The background and border attributes below follow
                                        // the same pattern.
                                        Button& b = Self(h);
                                        b.mHasTextColours = true;
                                        b.mTextColourOn = v.ToColour();
                                        if (b.mOn)
                                            b.SetTextColour(b.mTextColourOn);
                                    },
                                    {}, 0});
        r.Set("text-active", {kAttributeString, std::string(),
                              [](const AttributesHolder& h) { return AttributeValue(&Self(h).mTextOn); },
                              [](AttributesHolder& h, const AttributeValue& v) { Self(h).SetToggledText(v.ToString()); },
                              {}, 0});
        r.AddColourAttribute("text-color-hover", &Button::mTextColourHover, unset);
        r.Set("bg-active-color", {kAttributeColour, unset,
                                  [](const AttributesHolder& h) { return AttributeValue(Self(h).mBackgroundOn); },
                                  [](AttributesHolder& h, const AttributeValue& v) {
                                      Button& b = Self(h);
                                      b.mHasBackgroundColours = true;
                                      b.mBackgroundOn = v.ToColour();
                                      if (b.mOn)
                                          b.mBgColour = b.mBackgroundOn;
                                  },
                                  {}, 0});
        r.AddColourAttribute("border-hover-color", &Button::mBorderHover, unset);
        r.Set("border-active-color", {kAttributeColour, unset,
                                      [](const AttributesHolder& h) { return AttributeValue(Self(h).mBorderOn); },
                                      [](AttributesHolder& h, const AttributeValue& v) {
                                          Button& b = Self(h);
                                          b.mHasBorderColours = true;
                                          b.mBorderOn = v.ToColour();
                                          if (b.mOn)
                                              b.mBorderColour = b.mBorderOn;
                                      },
                                      {}, 0});
        r.AddColourAttribute("hover-active-color", &Button::mHoverColourOn, unset);
        r.Set("is-icon", {kAttributeBool, false,
                          [](const AttributesHolder& h) { return AttributeValue(Self(h).mIcon.mIsIcon); },
                          [](AttributesHolder& h, const AttributeValue& v) { Self(h).mIcon.mIsIcon = v.TruthValue(); },
                          {}, 0});
        r.Set("icon-text", {kAttributeString, std::string(),
                            [](const AttributesHolder& h) { return AttributeValue(&Self(h).mIcon.mIconText); },
                            [](AttributesHolder& h, const AttributeValue& v) { Self(h).SetIconText(v.ToString()); },
                            {}, 0});
        r.AddStringAttribute("icon-text-active", &Button::mIconTextOn);
        r.Set("icon-font", {kAttributeString, std::string(),
                            [](const AttributesHolder& h) { return AttributeValue(&Self(h).mIcon.mFontName); },
                            [](AttributesHolder& h, const AttributeValue& v) {
                                Button& b = Self(h);
                                b.mIcon.mFontName = v.ToString();
                                // The font is loaded anew for the changed name, and the layout
                                // follows because the glyph's width may differ.
                                b.mIcon.mFont = b.LoadIconFont();
                                b.UpdateTextLayout();
                            },
                            {}, 0});
        r.Set("icon-fontsize", {kAttributeFloat, 14.0,
                                [](const AttributesHolder& h) {
                                    const Button& b = Self(h);
                                    // Reads back pixels whichever way the size is stored: a
                                    // fraction of 0.07 in a button 200 wide gives 14.
                                    return AttributeValue(static_cast<double>(
                                        b.mIconWidthInPixels ? b.mIcon.mFontSize : b.mIcon.mFontSize * b.getWidth()));
                                },
                                [](AttributesHolder& h, const AttributeValue& v) {
                                    Button& b = Self(h);
                                    // Settles first whether the stored size is in pixels or a
                                    // fraction, so the new value is written in the same unit. At a
                                    // width of 200, a value of 14 is kept as 0.07.
                                    b.ConvertIconSizes();
                                    if (b.mIconWidthInPixels)
                                        b.mIcon.mFontSize = v.ToFloat();
                                    else if (b.getWidth() > 0)
                                        b.mIcon.mFontSize = v.ToFloat() / static_cast<float>(b.getWidth());
                                    b.UpdateTextLayout();
                                },
                                {}, 0});
        const auto margin = [](float ButtonIconAttributes::*inMember) {
            return AttributeEntry{kAttributeFloat, -1.0,
                                  [inMember](const AttributesHolder& h) {
                                      return AttributeValue(static_cast<double>(Self(h).mIcon.*inMember));
                                  },
                                  [inMember](AttributesHolder& h, const AttributeValue& v) {
                                      Button& b = Self(h);
                                      float value = v.ToFloat();
                                      // Values come in pixels. If the margins are already
                                      // fractions, the new one is divided by the width to match:
                                      // 10 in a button 200 wide becomes 0.05.
                                      if (b.mIcon.mMarginsRelative && b.getWidth() > 0)
                                          value /= static_cast<float>(b.getWidth());
                                      else if (b.getWidth() <= 0)
                                          b.mIcon.mMarginsRelative = false;
                                      b.mIcon.*inMember = value;
                                      b.UpdateTextLayout();
                                  },
                                  {}, 0};
        };
        r.Set("icon-margin-before", margin(&ButtonIconAttributes::mMarginBefore));
        r.Set("icon-margin-after", margin(&ButtonIconAttributes::mMarginAfter));
        const auto layoutFlag = [](bool ButtonIconAttributes::*inMember) {
            return AttributeEntry{kAttributeBool, false,
                                  [inMember](const AttributesHolder& h) {
                                      return AttributeValue(Self(h).mIcon.*inMember);
                                  },
                                  [inMember](AttributesHolder& h, const AttributeValue& v) {
                                      Button& b = Self(h);
                                      b.mIcon.*inMember = v.TruthValue();
                                      b.UpdateTextLayout();
                                  },
                                  {}, 0};
        };
        r.Set("vertical-icon", layoutFlag(&ButtonIconAttributes::mVertical));
        r.Set("text-before-icon", layoutFlag(&ButtonIconAttributes::mTextBeforeIcon));
        return r;
    }();
    return table;
}

} // namespace Norvane::JuceNorvaneLib
