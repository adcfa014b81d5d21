/*
 * Gives SmartComponent its attributes by two routes. GetAttributes builds a shared table of named
 * getters and setters for reading and changing a live component, while GetSmartComponentAttribute
 * reads an XML node once and lays the component out. That reader is one long ordered pass: it
 * publishes parent and sibling measurements as variables in the context, evaluates position and
 * then size from them, sets the bounds, and only then handles appearance, text fitting and extra
 * drawables. The component must already be attached to its parent when it runs, and a bad value
 * ends the pass with a CException, leaving earlier steps applied.
 */
#include "DeclarativeUI/SmartComponent.h"

#include "CException.h"
#include "DeclarativeUI/DrawableImage.h"
#include "DeclarativeUI/DrawableLine.h"
#include "DeclarativeUI/SplitText.h"
#include "DeclarativeUI/UIBuilderUtils.h"
#include "JuceText.h"
#include "NColour.h"
#include "NorvaneImageManager.h"
#include "math/ArithmeticExpression.h"
#include "xml_tools.h"

#include <cstdio>
#include <cstdlib>

namespace Norvane::JuceNorvaneLib::DeclarativeUI {

namespace {

using XmlNode = rapidxml::xml_node<char>;
using XmlAttribute = rapidxml::xml_attribute<char>;

// The length is passed explicitly because rapidxml strings need not be zero-terminated. The
// attribute must not be null, so callers test for presence first.
std::string Text(const XmlAttribute* inAttribute)
{
    return std::string(inAttribute->value(), inAttribute->value_size());
}

// Formats a value for error messages with six decimals, so 12.5 becomes "12.500000". Even the
// largest double needs little more than 300 characters in this format, so the buffer holds any
// value.
std::string Number(double inValue)
{
    char buffer[512];
    std::snprintf(buffer, sizeof(buffer), "%f", inValue);
    return buffer;
}

// The line is a parameter so that the exception carries the place of the failed check rather than
// this helper's own line. Being noreturn, it lets callers go on as if the tested condition holds.
[[noreturn]] void Fail(const std::string& inMessage, int inLine)
{
    throw CException(inMessage, __FILE__, inLine);
}

// The registry hands its callbacks a plain AttributesHolder. Casting here lets the getters and
// setters below be written directly against SmartComponent.
SmartComponent& Smart(AttributesHolder& inHolder)
{
    return AttributeRegistry::Cast<SmartComponent>(inHolder);
}

const SmartComponent& Smart(const AttributesHolder& inHolder)
{
    return AttributeRegistry::Cast<SmartComponent>(inHolder);
}

using Getter = std::function<AttributeValue(const SmartComponent&)>;
using Setter = std::function<void(SmartComponent&, const AttributeValue&)>;

// Wraps a getter and setter typed on SmartComponent into the holder-based callbacks the registry
// stores. Both are captured by value because the entry outlives this call.
AttributeEntry Entry(AttributeType inType, AttributeValue inDefault, Getter inGetter, Setter inSetter,
                     uint32_t inFlags = 0)
{
    return {inType, std::move(inDefault),
            [inGetter](const AttributesHolder& h) { return inGetter(Smart(h)); },
            [inSetter](AttributesHolder& h, const AttributeValue& v) { inSetter(Smart(h), v); }, {}, inFlags};
}

// For flags that are nothing but a field. The setter writes the member and does nothing else, so
// an attribute that must also repaint or update JUCE state needs its own Entry, as hover-color
// does.
AttributeEntry BoolEntry(bool SmartComponent::*inMember, bool inDefault)
{
    return Entry(kAttributeBool, inDefault, [inMember](const SmartComponent& c) { return AttributeValue(c.*inMember); },
                 [inMember](SmartComponent& c, const AttributeValue& v) { c.*inMember = v.TruthValue(); });
}

// Colour counterpart of BoolEntry, with the same limit: the field changes but no repaint is
// requested.
AttributeEntry ColourEntry(juce::Colour SmartComponent::*inMember, juce::Colour inDefault)
{
    return Entry(kAttributeColour, inDefault,
                 [inMember](const SmartComponent& c) { return AttributeValue(c.*inMember); },
                 [inMember](SmartComponent& c, const AttributeValue& v) { c.*inMember = v.ToColour(); });
}

// For booleans that are computed, inverted or have side effects when set. The default is only
// recorded in the entry; it is not applied to a component here.
AttributeEntry FlagEntry(std::function<bool(const SmartComponent&)> inGet, Setter inSet, bool inDefault)
{
    return Entry(kAttributeBool, inDefault, [inGet](const SmartComponent& c) { return AttributeValue(inGet(c)); },
                 std::move(inSet));
}

} // namespace

// The attribute name doubles as the key of the image slot, so it is captured by value for both
// callbacks. The setter ignores AddImage's result, whereas the XML reader turns a failure into an
// exception.
AttributeRegistry& SmartComponent::DeclareImageAttribute(AttributeRegistry& ioTable, const std::string& inName)
{
    return ioTable.Set(inName, {kAttributeString, std::string(),
                                [inName](const AttributesHolder& h) { return AttributeValue(Smart(h).GetImagePath(inName)); },
                                [inName](AttributesHolder& h, const AttributeValue& v) { Smart(h).AddImage(inName, v.ToString(), true); },
                                {}, kAttributeImage});
}

const AttributeRegistry& SmartComponent::GetAttributes() const
{
    // Built on the first call and then shared by all components, which is why the callbacks take
    // the component as a parameter and capture no instance. It starts from NDrawable's attributes
    // and adds the component's own on top.
    static const AttributeRegistry table = [] {
        AttributeRegistry r = NDrawable::DeclareAttributes().Derive("smartcomponent");
        // The alpha byte is zero, so this default is fully transparent. The hover-color setter
        // relies on that kind of value to mean there is nothing to draw.
        const juce::Colour unset(0x00ffffffu);
        // Two names are kept in step: the drawable's own and JUCE's component name. The XML reader
        // takes the JUCE one for its error messages.
        r.Set("title", Entry(kAttributeString, std::string(),
                             [](const SmartComponent& c) { return AttributeValue(&c.GetName()); },
                             [](SmartComponent& c, const AttributeValue& v) {
                                 const std::string name = v.ToString();
                                 c.SetName(name);
                                 c.setName(Norvane::ToJuceString(name));
                             },
                             kAttributeNotCopied));
        // Only the x of the current bounds is replaced, so y and the size survive. The change goes
        // through setBounds, so JUCE sees an ordinary move.
        r.Set("x", Entry(kAttributeInt, 0, [](const SmartComponent& c) { return AttributeValue(c.getX()); },
                         [](SmartComponent& c, const AttributeValue& v) { c.setBounds(c.getBounds().withX(v.ToInt())); }));
        r.Set("y", Entry(kAttributeInt, 0, [](const SmartComponent& c) { return AttributeValue(c.getY()); },
                         [](SmartComponent& c, const AttributeValue& v) { c.setBounds(c.getBounds().withY(v.ToInt())); }));
        r.Set("w", Entry(kAttributeInt, 0, [](const SmartComponent& c) { return AttributeValue(c.getWidth()); },
                         [](SmartComponent& c, const AttributeValue& v) { c.SetWidth(v.ToInt()); }));
        r.Set("h", Entry(kAttributeInt, 0, [](const SmartComponent& c) { return AttributeValue(c.getHeight()); },
                         [](SmartComponent& c, const AttributeValue& v) { c.SetHeight(v.ToInt()); }));
        DeclareImageAttribute(r, "bg-image");
        DeclareImageAttribute(r, "bg-image-hover");
        r.Set("bg-image-corners", BoolEntry(&SmartComponent::mBackgroundImageCorners, false));
        r.Set("fg-color", ColourEntry(&SmartComponent::mForegroundColour, unset));
        // Setting the colour also switches JUCE's repaint on mouse enter and exit. Without it a
        // hover colour would not appear until something else caused a repaint; with zero alpha the
        // extra repaints are turned off.
        r.Set("hover-color", Entry(kAttributeColour, unset,
                                   [](const SmartComponent& c) { return AttributeValue(c.GetHoverColour()); },
                                   [](SmartComponent& c, const AttributeValue& v) {
                                       c.mHoverColour = v.ToColour();
                                       c.setRepaintsOnMouseActivity(c.mHoverColour.getAlpha() > 0);
                                   }));
        // The attribute is the inverse of JUCE's enabled state, so both callbacks negate. The same
        // pattern is used for hide and alpha-hit-test.
        r.Set("disable", FlagEntry([](const SmartComponent& c) { return !c.isEnabled(); },
                                   [](SmartComponent& c, const AttributeValue& v) { c.setEnabled(!v.TruthValue()); },
                                   false));
        r.Set("disable-color", ColourEntry(&SmartComponent::mDisableColour, juce::Colour(0xd4555555u)));
        r.Set("bg-disable-color", ColourEntry(&SmartComponent::mBackgroundDisableColour, unset));
        r.Set("text-disable-color", ColourEntry(&SmartComponent::mTextDisableColour, unset));
        r.Set("bg-gradient", BoolEntry(&SmartComponent::mBackgroundGradient, false));
        r.Set("fg-gradient", BoolEntry(&SmartComponent::mForegroundGradient, false));
        r.Set("url", Entry(kAttributeString, std::string(), [](const SmartComponent& c) { return AttributeValue(&c.mURL); },
                           [](SmartComponent& c, const AttributeValue& v) { c.SetURL(v.ToString()); }));
        r.Set("tooltip", Entry(kAttributeString, std::string(),
                               [](const SmartComponent& c) { return AttributeValue(&c.mTooltip); },
                               [](SmartComponent& c, const AttributeValue& v) { c.mTooltip = v.ToString(); }));
        r.Set("check-bounds", BoolEntry(&SmartComponent::mCheckBounds, true));
        r.Set("should-save-bounds", FlagEntry([](const SmartComponent& c) { return c.ShouldSaveBounds(); },
                                              [](SmartComponent& c, const AttributeValue& v) { c.SetShouldSaveBounds(v.TruthValue()); },
                                              true));
        r.Set("alpha-hit-test", FlagEntry([](const SmartComponent& c) { return !c.mAlphaHitTestDisabled; },
                                          [](SmartComponent& c, const AttributeValue& v) { c.mAlphaHitTestDisabled = !v.TruthValue(); },
                                          true));
        r.Set("alpha-hit-test-threshold",
              Entry(kAttributeFloat, 0.2509804, [](const SmartComponent& c) { return AttributeValue(static_cast<double>(c.mAlphaHitTestThreshold)); },
                    [](SmartComponent& c, const AttributeValue& v) { c.mAlphaHitTestThreshold = v.ToFloat(); }));
        // JUCE sets the component's own flag and its children's flag in a single call. The current
        // pair is read first so that changing one leaves the other as it was;
        // allow-click-on-children does the mirror image.
        r.Set("intercept-mouse", FlagEntry([](const SmartComponent& c) { bool self, children; c.getInterceptsMouseClicks(self, children); return self; },
                                           [](SmartComponent& c, const AttributeValue& v) {
                                               bool self, children;
                                               c.getInterceptsMouseClicks(self, children);
                                               c.setInterceptsMouseClicks(v.TruthValue(), children);
                                           },
                                           true));
        r.Set("allow-click-on-children", FlagEntry([](const SmartComponent& c) { bool self, children; c.getInterceptsMouseClicks(self, children); return children; },
                                                   [](SmartComponent& c, const AttributeValue& v) {
                                                       bool self, children;
                                                       c.getInterceptsMouseClicks(self, children);
                                                       c.setInterceptsMouseClicks(self, v.TruthValue());
                                                   },
                                                   false));
        r.Set("hide", FlagEntry([](const SmartComponent& c) { return !c.isVisible(); },
                                [](SmartComponent& c, const AttributeValue& v) { c.CloseOrOpen(v.TruthValue() ? 1 : 0); }, false));
        r.Set("dropshadow", FlagEntry([](const SmartComponent& c) { return c.mDropShadow != nullptr; },
                                      [](SmartComponent& c, const AttributeValue& v) { c.SetDropShadow(v.TruthValue()); }, false));
        r.Set("ellipsize", BoolEntry(&SmartComponent::mEllipsize, false));
        // Three attributes share mRelativeBoundsMode: 0 is off, 1 plain, 2 using-scale and 3
        // using-desktop-scale. This one reads true for any non-zero mode, but writing true selects
        // 1, so a scale flag has to be written after it to stick.
        r.Set("is-resizing", FlagEntry([](const SmartComponent& c) { return c.mRelativeBoundsMode != 0; },
                                       [](SmartComponent& c, const AttributeValue& v) { c.mRelativeBoundsMode = v.TruthValue() ? 1 : 0; }, true));
        // Writing false leaves the mode alone, so clearing this flag does not cancel mode 1 or 3.
        // The desktop variant behaves the same way.
        r.Set("using-scale", FlagEntry([](const SmartComponent& c) { return c.mRelativeBoundsMode == 2; },
                                       [](SmartComponent& c, const AttributeValue& v) { if (v.TruthValue()) c.mRelativeBoundsMode = 2; }, false));
        r.Set("using-desktop-scale", FlagEntry([](const SmartComponent& c) { return c.mRelativeBoundsMode == 3; },
                                               [](SmartComponent& c, const AttributeValue& v) { if (v.TruthValue()) c.mRelativeBoundsMode = 3; }, false));
        r.Set("save-buffer-to-image", FlagEntry([](const SmartComponent& c) { return c.getCachedComponentImage() != nullptr; },
                                                [](SmartComponent& c, const AttributeValue& v) { c.setBufferedToImage(v.TruthValue()); }, false));
        r.Set("is-opaque", FlagEntry([](const SmartComponent& c) { return c.isOpaque(); },
                                     [](SmartComponent& c, const AttributeValue& v) { c.setOpaque(v.TruthValue()); }, false));
        // Fitting height and fitting width exclude each other, so turning one on clears the other,
        // while turning one off leaves the other untouched. Only the flags change here; no fitting
        // is run.
        r.Set("fit-height-to-text", FlagEntry([](const SmartComponent& c) { return c.mFitHeightToText; },
                                              [](SmartComponent& c, const AttributeValue& v) {
                                                  c.mFitHeightToText = v.TruthValue();
                                                  if (c.mFitHeightToText)
                                                      c.mFitWidthToText = false;
                                              },
                                              false));
        r.Set("fit-width-to-text", FlagEntry([](const SmartComponent& c) { return c.mFitWidthToText; },
                                             [](SmartComponent& c, const AttributeValue& v) {
                                                 c.mFitWidthToText = v.TruthValue();
                                                 if (c.mFitWidthToText)
                                                     c.mFitHeightToText = false;
                                             },
                                             false));
        return r;
    }();
    return table;
}

// JUCE keeps only a raw pointer to a component effect, so mDropShadow owns the object and must
// outlive its use by the component. Both branches therefore change the effect pointer before the
// old object is destroyed.
void SmartComponent::SetDropShadow(bool inOn)
{
    if (inOn)
    {
        auto shadow = std::make_unique<juce::DropShadowEffect>();
        shadow->setShadowProperties(juce::DropShadow(juce::Colour(0x90000000u), 4, {0, 0}));
        // The new effect is installed before the move assignment below frees the previous one, so
        // calling this twice with true never leaves JUCE pointing at a deleted shadow.
        setComponentEffect(shadow.get());
        mDropShadow = std::move(shadow);
        repaint();
        return;
    }
    // Detaches the effect only if it is still this shadow; an effect installed by other code stays
    // in place. The owned object is released afterwards in either case.
    if (mDropShadow && getComponentEffect() == mDropShadow.get())
    {
        setComponentEffect(nullptr);
        repaint();
    }
    mDropShadow.reset();
}

// Makes a deep copy by concrete type and hands ownership to the caller; null gives null. A new
// drawable class needs its own branch here, or it ends in the exception or is copied as a plain
// NDrawable.
std::unique_ptr<IDrawable> SmartComponent::CopyDrawable(const IDrawable* inDrawable)
{
    if (!inDrawable)
        return nullptr;
    // The specific types are tested before NDrawable because a class derived from NDrawable would
    // also match that cast and lose its own part in the copy.
    if (const auto* image = dynamic_cast<const DrawableImage*>(inDrawable))
        return std::make_unique<DrawableImage>(*image);
    if (const auto* line = dynamic_cast<const DrawableLine*>(inDrawable))
        return std::make_unique<DrawableLine>(*line);
    if (const auto* drawable = dynamic_cast<const NDrawable*>(inDrawable))
        return std::make_unique<NDrawable>(*drawable);
    throw CException("Can't copy drawable " + inDrawable->GetName() + ": Unknown drawable type.",
                     "Norvane::JuceNorvaneLib::DeclarativeUI::SmartComponent::CopyDrawable", __LINE__);
}

// Fills the component from its node and predefined style. The order of the steps matters, since
// later expressions use variables and sizes set by earlier ones. An absent attribute mostly leaves
// the component's current value alone; the few that fall back to a fixed default are noted where
// they are read.
void SmartComponent::GetSmartComponentAttribute(XmlNode* inNode, SmartComponent* ioComponent, UIBuilderContext& ioContext)
{
    SmartComponent& c = *ioComponent;
    const std::string name = c.getName().toStdString();
    const std::string nodeName(inNode->name(), inNode->name_size());
    const XmlNode* style = UIBuilderUtils::GetPredefinedStyleNode(inNode->first_attribute("predefined-style"),
                                                                  ioContext.mPredefinedStyles, ioContext.mStringConstants);
    // Every lookup is given both the node and its predefined style, so a value missing from the
    // node can still come from the style.
    auto attribute = [&](const char* inName) { return UIBuilderUtils::GetAttribute(inName, inNode, style); };
    // Numbers are evaluated against the context, including the variables filled in below. A
    // variable must therefore be written before the attribute that may mention it is evaluated.
    auto evaluate = [&](const XmlAttribute* inAttribute) {
        return UIBuilderUtils::ReadNumber(std::string(inAttribute->name(), inAttribute->name_size()), Text(inAttribute),
                                          ioContext);
    };
    auto readBool = [&](const XmlAttribute* inAttribute) { return xml_tools::GetBoolAttribute(inAttribute, nodeName); };
    auto constants = [&](const XmlAttribute* inAttribute) {
        return ApplyStringConstants(Text(inAttribute), ioContext.mStringConstants);
    };
    // A reference, so the values written here stay in the context after this function returns.
    auto& variables = ioContext.mVariables;

    // 1. Position variables from the parent and the previous component.
    juce::Component* parent = c.getParentComponent();
    if (parent)
    {
        variables["PW"] = parent->getWidth();
        variables["PH"] = parent->getHeight();
        auto* smartParent = dynamic_cast<SmartComponent*>(parent);
        // The previous sibling is found by name, so mLastChildName must still name the component
        // built before this one. A parent that has children but cannot find that name is treated
        // as an error.
        if (smartParent && !smartParent->mChildren.empty())
        {
            SmartComponent* previous = smartParent->GetChildComponent(smartParent->mLastChildName, false);
            if (!previous)
                Fail("Error when getting previous component of component " + name, __LINE__);
            // These are the sibling's edges, not its size: one at x 10 with width 30 gives PXB 10
            // and PXE 40.
            variables["PXB"] = previous->getX();
            variables["PXE"] = previous->getRight();
            variables["PYB"] = previous->getY();
            variables["PYE"] = previous->getBottom();
        }
    }

    // 2. Background image and natural size.
    double naturalW = c.getWidth();
    double naturalH = c.getHeight();
    if (const XmlAttribute* image = attribute("bg-image"))
    {
        const std::string path = constants(image);
        if (!c.AddImage("bg-image", path, true))
            Fail("Can't find background image " + Text(image) + " for component " + name, __LINE__);
        // The hover slot starts with the normal image, so hovering changes nothing unless
        // bg-image-hover replaces it further down.
        c.AddImage("bg-image-hover", path, true);
        if (NorvaneImageManager::IsSvgPath(path))
        {
            // A vector image takes its size from the drawable's bounds. A missing drawable gives 0
            // by 0, which does not make w and h required but is stopped by the positive-size
            // checks if they are left out.
            juce::Drawable* drawable = NorvaneImageManager::GetInstance()->GetDrawable(c.GetImagePath("bg-image"));
            const juce::Rectangle<float> bounds = drawable ? drawable->getDrawableBounds() : juce::Rectangle<float>();
            naturalW = bounds.getWidth();
            naturalH = bounds.getHeight();
        }
        else
        {
            int w = -1;
            int h = -1;
            // The value -1 means the size is unknown, which makes w and h required later. Both are
            // reset so that a half-filled result is not used.
            if (!c.GetImageSize("bg-image", w, h))
                w = h = -1;
            naturalW = w;
            naturalH = h;
        }
    }
    double W = naturalW;
    double H = naturalH;

    // 3. Offsets from the previous component.
    double X = -1.0;
    // As with the size, -1 marks a position not yet known. If neither an offset nor a centre
    // replaces it, the plain x or y attribute becomes required.
    double Y = -1.0;
    const XmlAttribute* offsetX = attribute("offset-x");
    const XmlAttribute* offsetY = attribute("offset-y");
    if (offsetX || offsetY)
    {
        // An offset counts from the sibling's far edge; an axis without one lines up with the
        // sibling's near edge. The size is copied from the sibling too, over any image size. With
        // a sibling spanning x 10 to 40 and y 5 to 25, an offset-x of 8 gives X 48, Y 5, W 30 and
        // H 20.
        X = offsetX ? evaluate(offsetX) + variables["PXE"] : variables["PXB"];
        Y = offsetY ? evaluate(offsetY) + variables["PYE"] : variables["PYB"];
        W = variables["PXE"] - variables["PXB"];
        H = variables["PYE"] - variables["PYB"];
    }

    // 4. Centres.
    const XmlAttribute* xAttribute = attribute("x");
    const XmlAttribute* yAttribute = attribute("y");
    // A centre is looked up only when that axis has neither an offset nor a plain position. From
    // here until the centring step, X or Y holds the middle of the component instead of its
    // corner.
    const XmlAttribute* centerX = !offsetX && !xAttribute ? attribute("center-x") : nullptr;
    const XmlAttribute* centerY = !offsetY && !yAttribute ? attribute("center-y") : nullptr;
    if (centerX)
        X = evaluate(centerX);
    if (centerY)
        Y = evaluate(centerY);

    // 5. Position.
    if (X == -1.0)
        xml_tools::CheckRequiredAttribute(xAttribute, __FILE__, __LINE__, "x", name);
    // A plain x wins over an offset on the same axis, though the size taken from the sibling
    // stays.
    if (xAttribute)
        X = evaluate(xAttribute);
    if (Y == -1.0)
        xml_tools::CheckRequiredAttribute(yAttribute, __FILE__, __LINE__, "y", name);
    if (yAttribute)
        Y = evaluate(yAttribute);

    // 6.-10. Size.
    const double pw = variables["PW"];
    // FILL is the width left up to the parent's right edge. For a centred component it is twice
    // the distance to the nearer edge, so the box stays inside: with PW 200 and X 60 it is 140
    // normally, but 2 * min(140, 60) = 120 when centred.
    variables["FILL"] = centerX ? 2.0 * std::min(pw - X, X) : pw - X;
    const XmlAttribute* wAttribute = attribute("w");
    if (W == -1.0)
        xml_tools::CheckRequiredAttribute(wAttribute, __FILE__, __LINE__, "w", name);
    // A width of "scale" depends on the final height, so it is only noted here and worked out
    // after h.
    const bool scaleW = wAttribute && Text(wAttribute) == "scale";
    if (wAttribute && !scaleW)
        W = evaluate(wAttribute);
    const double ph = variables["PH"];
    // FILL is overwritten with the vertical remainder, so the same word means height inside h. It
    // has to follow the evaluation of w and precede that of h.
    variables["FILL"] = centerY ? 2.0 * std::min(ph - Y, Y) : ph - Y;
    const XmlAttribute* hAttribute = attribute("h");
    if (H == -1.0)
        xml_tools::CheckRequiredAttribute(hAttribute, __FILE__, __LINE__, "h", name);
    if (hAttribute && Text(hAttribute) == "scale")
    {
        if (naturalW > 0 && naturalH > 0)
        {
            // With both set to "scale" neither side would have a fixed value to start from.
            if (scaleW)
                Fail(name + ": can't use '" + "scale" + "' for both w and h.", __LINE__);
            // Keeps the image's proportions: a 200 by 100 image with w 50 gives 100 * 50 / 200 =
            // 25.
            H = naturalH * W / naturalW;
        }
        else
        {
            Fail(name + ": '" + "scale" + "' is available only when using an image to deduce the size.", __LINE__);
        }
    }
    else if (hAttribute)
    {
        H = evaluate(hAttribute);
    }
    // Written as a negated comparison so that NaN is rejected as well as zero and negative values.
    // It runs before the height is used to derive a scaled width.
    if (!(H > 0))
        Fail("Height is negative or null for component " + name + " (h=" + Number(H) + ")", __LINE__);
    if (scaleW)
    {
        if (!(naturalW > 0 && naturalH > 0))
            Fail(name + ": '" + "scale" + "' is available only when using an image to deduce the size.", __LINE__);
        // The reverse of the height case: a 200 by 100 image with h 40 gives a width of 80.
        W = naturalW * H / naturalH;
    }
    if (!(W > 0))
        Fail("Width is negative or null for component " + name + " (w=" + Number(W) + ")", __LINE__);

    // 11. Centring.
    if (centerY)
        Y -= H / 2;
    // Turns the centre into a left edge, which is possible only now that the width is final. A
    // centre of 60 with width 120 gives X 0.
    if (centerX)
        X -= W / 2;

    // 12.-14.
    if (const XmlAttribute* value = attribute("check-bounds"))
        c.mCheckBounds = readBool(value);
    if (const XmlAttribute* value = attribute("should-save-bounds"))
        c.SetShouldSaveBounds(readBool(value));
    const XmlAttribute* resizing = attribute("is-resizing");
    const XmlAttribute* usingScale = attribute("using-scale");
    const XmlAttribute* usingDesktopScale = attribute("using-desktop-scale");
    // Without any of the three attributes the current mode is kept. Otherwise a true scale flag
    // wins over is-resizing, even if that one is false, and asking for both scales is an error.
    if (resizing || usingScale || usingDesktopScale)
    {
        const bool scale = usingScale && readBool(usingScale);
        const bool desktopScale = usingDesktopScale && readBool(usingDesktopScale);
        if (scale && desktopScale)
            Fail(name + ": Can't use both '" + "using-scale" + "' and '" + "using-desktop-scale" + "'", __LINE__);
        if (scale)
            c.mRelativeBoundsMode = 2;
        else if (desktopScale)
            c.mRelativeBoundsMode = 3;
        else
            c.mRelativeBoundsMode = readBool(resizing) ? 1 : 0;
    }
    if (const XmlAttribute* value = attribute("save-buffer-to-image"))
        c.setBufferedToImage(readBool(value));
    if (const XmlAttribute* value = attribute("is-opaque"))
        c.setOpaque(readBool(value));

    // 15. Bounds check.
    if (ioContext.mCheckBounds && c.mCheckBounds && parent)
    {
        // Checking needs the context's flag, the component's own flag and a parent. It comes after
        // centring, when X and Y are corners, and after check-bounds is read, so a node can opt
        // out for itself.
        if (X < 0)
            Fail("Position X is negative for component " + name + " (x=" + Number(X) + ")", __LINE__);
        if (Y < 0)
            Fail("Position Y is negative for component " + name + " (y=" + Number(Y) + ")", __LINE__);
        const std::string parentName = parent->getName().toStdString();
        // Touching the edge is allowed: in a parent 200 wide, X 150 with W 50 passes and W 60
        // fails. The comparison uses the unrounded values, so 150.2 plus 50.2 fails as well.
        if (X + W > parent->getWidth())
            Fail("Horizontal Bounds Failure: " + name + " (x:" + Number(X) + ",w:" + Number(W) + ",right:" +
                     Number(X + W) + ")" + " Parent : " + parentName + " (w:" + std::to_string(parent->getWidth()) +
                     ")\n",
                 __LINE__);
        if (Y + H > parent->getHeight())
            Fail("Vertical Bounds Failure: " + name + " (y:" + Number(Y) + ",h:" + Number(H) + ",bot:" +
                     Number(Y + H) + ")" + " Parent : " + parentName + " (h:" + std::to_string(parent->getHeight()) +
                     ")\n",
                 __LINE__);
    }

    // Bounds a component can hold: positions and sizes within the pixel limit.
    UIBuilderUtils::CheckedInRange("x", X, -UIBuilderUtils::kMaxPixels, UIBuilderUtils::kMaxPixels);
    // These limits apply even when the parent check is skipped. They come before the casts to int
    // below, because converting a double outside int's range is undefined.
    UIBuilderUtils::CheckedInRange("y", Y, -UIBuilderUtils::kMaxPixels, UIBuilderUtils::kMaxPixels);
    UIBuilderUtils::CheckedInRange("w", W, 0.0, UIBuilderUtils::kMaxPixels);
    UIBuilderUtils::CheckedInRange("h", H, 0.0, UIBuilderUtils::kMaxPixels);

    // 16. Bounds.
    c.mInitialBounds[0] = static_cast<int>(X);
    // The casts drop the fraction, so 10.9 becomes 10. The result is kept in mInitialBounds as
    // well as applied, so the layout position stays known after the component moves.
    c.mInitialBounds[1] = static_cast<int>(Y);
    c.mInitialBounds[2] = static_cast<int>(W);
    c.mInitialBounds[3] = static_cast<int>(H);
    c.setBounds(c.mInitialBounds[0], c.mInitialBounds[1], c.mInitialBounds[2], c.mInitialBounds[3]);

    // 17. Excluded region.
    if (const XmlAttribute* value = attribute("excluded-region"))
    {
        const std::vector<std::string> parts = SplitAt(constants(value), ',');
        if (parts.size() != 4)
            Fail("Excluded region must explicit x, y, w & h coordinates for component " + name, __LINE__);
        auto pixels = [&](const std::string& inText) {
            return UIBuilderUtils::ReadNumberInRange("excluded-region", inText, ioContext, -UIBuilderUtils::kMaxPixels,
                                                     UIBuilderUtils::kMaxPixels);
        };
        // Width and height are read first because a position of "c" centres the region and needs
        // them.
        const double ew = pixels(parts[2]);
        const double eh = pixels(parts[3]);
        const double ex = parts[0] == "c" ? (W - ew) / 2 : pixels(parts[0]);
        const double ey = parts[1] == "c" ? (H - eh) / 2 : pixels(parts[1]);
        // Stored as fractions of the component's size, so the region does not depend on its pixel
        // size. For a 200 by 100 component, "c,0,50,20" gives x 75 and is stored as 0.375, 0, 0.25
        // and 0.2. W and H are known to be positive by now.
        c.mExcludedRegion[0] = static_cast<float>(ex / W);
        c.mExcludedRegion[1] = static_cast<float>(ey / H);
        c.mExcludedRegion[2] = static_cast<float>(ew / W);
        c.mExcludedRegion[3] = static_cast<float>(eh / H);
    }

    // 18.-19. Hit tests and mouse interception.
    if (const XmlAttribute* value = attribute("alpha-hit-test"))
        c.mAlphaHitTestDisabled = !readBool(value);
    if (const XmlAttribute* value = attribute("alpha-hit-test-threshold"))
        c.mAlphaHitTestThreshold =
            static_cast<float>(UIBuilderUtils::ReadNumberInRange("alpha-hit-test-threshold", Text(value), ioContext, 0.0, 1.0));
    // Only a false value has an effect here; true or absent leaves JUCE's current interception
    // flags alone.
    if (const XmlAttribute* value = attribute("intercept-mouse"))
        if (!readBool(value))
        {
            // Read only when the component itself ignores the mouse. If it is absent, the children
            // get no clicks either.
            const XmlAttribute* children = attribute("allow-click-on-children");
            c.setInterceptsMouseClicks(false, children && readBool(children));
        }

    // 20.-22. Hover image, corners, colours.
    if (const XmlAttribute* value = attribute("bg-image-hover"))
        if (!c.AddImage("bg-image-hover", constants(value), true))
            Fail("Can't find background image hover " + Text(value) + " for component " + name, __LINE__);
    // Unlike the attributes around it, this one is reset to false when absent instead of keeping
    // the current value.
    c.mBackgroundImageCorners = UIBuilderUtils::GetBoolAttribute("bg-image-corners", inNode, style, false, ioContext);
    if (const XmlAttribute* value = attribute("fg-color"))
        c.mForegroundColour = NColour::GetColourFromAttribute(value, ioContext);
    if (const XmlAttribute* value = attribute("hover-color"))
    {
        // Mirrors the hover-color setter in the attribute table; the two must stay in step so both
        // routes give the same repaint behaviour.
        c.mHoverColour = NColour::GetColourFromAttribute(value, ioContext);
        c.setRepaintsOnMouseActivity(c.mHoverColour.getAlpha() > 0);
    }

    // 23. Gradients.
    ioContext.mAttributeUseCallback.CallIfSet("bg-gradient");
    if (const XmlAttribute* value = attribute("bg-gradient"))
        c.mBackgroundGradient = readBool(value);
    // The use callback is invoked whether or not the node has the attribute, and before the value
    // is read.
    ioContext.mAttributeUseCallback.CallIfSet("fg-gradient");
    if (const XmlAttribute* value = attribute("fg-gradient"))
        c.mForegroundGradient = readBool(value);

    // 24. Text and disabled colours.
    if (const XmlAttribute* value = attribute("text-color"))
        c.SetTextColour(NColour::GetColourFromAttribute(value, ioContext));
    if (const XmlAttribute* value = attribute("disable-color"))
        c.mDisableColour = NColour::GetColourFromAttribute(value, ioContext);
    // The current colour is passed as the fallback, so an absent attribute changes nothing.
    c.mBackgroundDisableColour =
        NColour::GetColourAttribute("bg-disable-color", inNode, style, c.mBackgroundDisableColour, ioContext);
    // This flag is read with the numeric and string constants, so it can be switched by a
    // constant; readBool passes none.
    if (const XmlAttribute* value = attribute("disable"))
        c.setEnabled(!xml_tools::GetBoolAttributeWithAllConstants(value, nodeName, ioContext.mNumericConstants,
                                                                  ioContext.mStringConstants));
    if (const XmlAttribute* value = attribute("text-disable-color"))
        c.mTextDisableColour = NColour::GetColourFromAttribute(value, ioContext);

    // 25.-28.
    if (const XmlAttribute* value = attribute("url"))
        c.SetURL(constants(value));
    if (const XmlAttribute* value = attribute("tooltip"))
        c.mTooltip = constants(value);
    // This is a number, not a plain boolean: a result above 0 hides the component. Zero or less
    // does not reopen one that is already closed.
    if (const XmlAttribute* value = attribute("hide"))
        if (evaluate(value) > 0)
            c.Close(std::string());
    // In hosted mode these can only hide or disable further. A false value does not undo hide or
    // disable from the same node.
    if (ioContext.mHosted)
    {
        if (const XmlAttribute* value = attribute("hide-if-hosted"))
            if (readBool(value))
                c.Close(std::string());
        if (const XmlAttribute* value = attribute("disable-if-hosted"))
            if (readBool(value))
                c.setEnabled(false);
    }
    if (const XmlAttribute* value = attribute("dropshadow"))
        if (readBool(value))
            c.SetDropShadow(true);
    if (const XmlAttribute* value = attribute("ellipsize"))
        c.mEllipsize = readBool(value);

    // 29. Drawing attributes.
    c.NDrawable::SetSize(c.getWidth(), c.getHeight());
    // The drawable's size is stored apart from the JUCE bounds, so it is copied over before the
    // drawing attributes are read. This step must come before text fitting, which tests
    // mTextMultiline, a field this function does not read itself.
    c.GetDrawableAttribute(inNode, ioContext, true);

    // 30. Text fitting.
    const bool fitHeight = UIBuilderUtils::GetBoolAttribute("fit-height-to-text", inNode, style, false, ioContext);
    const bool fitWidth = UIBuilderUtils::GetBoolAttribute("fit-width-to-text", inNode, style, false, ioContext);
    // The setters let the last one win, but in XML there is no meaningful order between the two,
    // so asking for both is an error.
    if (fitHeight && fitWidth)
        Fail(name + ": " + "fit-height-to-text" + " and " + "fit-width-to-text" + " are incompatible", __LINE__);
    if (fitHeight)
    {
        if (c.mEllipsize)
            Fail(name + ": " + "fit-height-to-text" + "=\"1\" is not compatible with ellipsize=\"1\"", __LINE__);
        c.mFitHeightToText = true;
        c.mFitWidthToText = false;
        // The flag is kept for single-line text too, but the height is fitted right away only for
        // multi-line text.
        if (c.mTextMultiline)
            c.FitHeightToText(false);
    }
    if (fitWidth)
    {
        // Fitting the width assumes a single line, so multi-line text is refused before any flag
        // is changed.
        if (c.mTextMultiline)
            Fail(name + ": " + "fit-width-to-text" + " and " + "text-multiline" + " are incompatible", __LINE__);
        c.mFitWidthToText = true;
        c.mFitHeightToText = false;
        c.FitWidthToText();
    }

    // 31. Popup position.
    const std::string popup = UIBuilderUtils::GetStringAttribute("popup-position", inNode, style, std::string(), ioContext.mStringConstants);
    // An empty or absent value leaves mPopupPosition as it was. Otherwise exactly two integers are
    // expected, such as "12,-4".
    if (!popup.empty())
    {
        const std::vector<std::string> parts = SplitAt(popup, ',');
        if (parts.size() != 2)
            Fail("Poupup position must be defined as a string \"x,y\" for component " + name, __LINE__);
        for (int i = 0; i < 2; ++i)
        {
            char* end = nullptr;
            const long value = std::strtol(parts[i].c_str(), &end, 10);
            // Parsing stops at the first character that is not part of the number, so "12px"
            // leaves end at the p and is refused. An empty part needs its own test because end
            // would then already be at the terminator.
            if (parts[i].empty() || *end != '\0')
                Fail("x and y position for popup must be integers for component " + name, __LINE__);
            // The range is tested while the value is still a long, before it is narrowed to int.
            if (value < -UIBuilderUtils::kMaxPixels || value > UIBuilderUtils::kMaxPixels)
                Fail("x and y position for popup out of range for component " + name + ": " + parts[i], __LINE__);
            c.mPopupPosition[i] = static_cast<int>(value);
        }
    }

    // 32. Extra drawables.
    if (XmlNode* graphics = inNode->first_node("graphics"))
    {
        // Inside graphics the component itself is the parent, so PW and PH now mean its own size.
        // The next component that has a parent writes its own values again.
        variables["PW"] = W;
        variables["PH"] = H;
        // The sibling edges and FILL belong to the component's layout, so they are removed to keep
        // drawable expressions from picking up leftover values.
        for (const char* removed : {"PXB", "PXE", "PYB", "PYE", "FILL"})
            variables.erase(removed);
        for (XmlNode* element = graphics->first_node(); element; element = element->next_sibling())
        {
            // Comments and text between the elements are nodes too and are passed over.
            if (element->type() != rapidxml::node_element)
                continue;
            // The title is taken from the element alone, without the predefined style, and is
            // required because it names the drawable.
            const XmlAttribute* title = element->first_attribute("title");
            xml_tools::CheckRequiredAttribute(title, __FILE__, __LINE__, "title");
            const std::string drawableName = constants(title);
            const std::string type(element->name(), element->name_size());
            // Gives a new drawable the component's current size, which includes any text fitting,
            // before its attributes are read. It is generic so that the concrete pointer type is
            // kept for the calls that follow.
            auto sized = [&](auto inDrawable) {
                inDrawable->SetSize(c.getWidth(), c.getHeight());
                return inDrawable;
            };
            // The tag name selects the class, and drawables are stored in document order. Each is
            // added only after its attributes were read, so one that throws is freed by its
            // unique_ptr. A type added here also needs support in CopyDrawable.
            if (type == "drawable")
            {
                auto drawable = sized(std::make_unique<NDrawable>(drawableName));
                drawable->GetDrawableAttribute(element, ioContext, false);
                c.mExtraDrawables.push_back(std::move(drawable));
            }
            else if (type == "line")
            {
                auto line = sized(std::make_unique<DrawableLine>(drawableName));
                DrawableLine::GetDrawableLineAttribute(element, *line, ioContext);
                c.mExtraDrawables.push_back(std::move(line));
            }
            else if (type == "drawable-image")
            {
                auto image = sized(std::make_unique<DrawableImage>(drawableName));
                DrawableImage::GetDrawableImageAttribute(element, *image, ioContext);
                c.mExtraDrawables.push_back(std::move(image));
            }
            else
            {
                // An unknown tag stops the whole reading; drawables added before it remain in the
                // component.
                throw CException("Unknown drawable type : " + type + " for drawable " + drawableName,
                                 "Norvane::JuceNorvaneLib::DeclarativeUI::SmartComponent::GetSmartComponentAttribute",
                                 __LINE__);
            }
        }
    }
}

} // namespace Norvane::JuceNorvaneLib::DeclarativeUI
