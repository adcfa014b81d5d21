#pragma once

#include "widgets/sliders/ISlider.h"

// The slider views. A view not drawn yet is an ISlider under its final name: it draws nothing
// but binds its parameters and reacts to the mouse like every slider.

namespace Norvane::JuceNorvaneLib {

class SoftBar : public ISlider
{
public:
    using ISlider::ISlider;
};

// The vector-drawn rotary knob: a ring of pie segments with the value arc, an optional centre
// disk with a value line, end ticks, hover and MIDI-learn washes, and the value ranges, markers
// and highlighted regions that the features ask for.
//
// Geometry: centre (w/2, h/2); radius R = min(h/2, w/2) x "radius"; a value v lies at the angle
// (2v - 1) x "angle" from the top, clockwise.
class SoftKnob : public ISlider
{
public:
    // The part of the knob under the pointer.
    enum HoverZone : int
    {
        kZoneCentre = 0,
        kZoneRing = 1,
        kZoneNone = 2,
    };

    SoftKnob(const std::string& inName, const ISliderAttribute& inAttributes,
             DeclarativeUI::IParameterControllerGenerator* inGenerator, const std::vector<int32_t>& inParamIds);

    void mouseMove(const juce::MouseEvent& inEvent) override;
    void mouseEnter(const juce::MouseEvent& inEvent) override;
    void mouseExit(const juce::MouseEvent& inEvent) override;
    void PaintBackground(juce::Graphics& g) override;
    juce::Rectangle<float> GetValueBounds(float inValue, int inSize) override;
    void DrawValueRange(juce::Graphics& g, float inStart, float inLength, juce::Colour inColour,
                        juce::Colour inSecondColour, bool inBothWays) override;
    void DrawHighlightedRegion(juce::Graphics& g, float inFrom, float inTo, juce::Colour inColour,
                               juce::Colour inSecondColour, HighlightFlags inFlags) override;
    void DrawSecondaryValue(juce::Graphics& g, float inValue, juce::Colour inColour, juce::Colour inSecondColour,
                            int inParamId) override;
    void RepaintValueRange(float inA, float inB) override;
    void RepaintModulationRange(std::pair<float, float> inRange1, std::pair<float, float> inRange2) override;
    void DrawModulatedValue(juce::Graphics& g, float inModulation, juce::Colour inColour, juce::Colour inSecondColour,
                            int inParamId) override;
    void InitFromXml(rapidxml::xml_node<char>* inNode, DeclarativeUI::UIBuilderContext& ioContext) override;
    bool HandleFeatureMouseEvent(int inKind, const juce::MouseEvent& inEvent, int& ioParamId) override;
    bool IsPointerInActiveArea() override;
    bool IsValueDraggable() override;
    const AttributeRegistry& GetAttributes() const override;

    // The background image ("bg-image" stretched over the knob).
    virtual void DrawBackgroundImage(juce::Graphics& g);
    // The centre disk with its shadow and value line.
    virtual void DrawCenter(juce::Graphics& g, bool inHovered, bool inEnabled);

    // The angle of a normalised value, limited to +-"angle".
    float ValueToAngle(float inValue) const;
    // A ring element: a pie segment from inStart over inLength (normalised values) at radius
    // R x inRadiusFactor, inThickness of R wide; filled or stroked, with an optional glow.
    void DrawArc(juce::Graphics& g, float inStart, float inLength, juce::Colour inColour, float inRadiusFactor,
                 float inThickness, bool inFill, float inStrokeWidth, float inGlow, bool inClamp);
    // The short full-width ring segment around a value.
    juce::Path GetValueMarkerPath(float inValue) const;
    void DrawCenterValue(juce::Graphics& g, juce::Colour inHighlight);
    void DrawSpanOutline(juce::Graphics& g, float inFrom, float inTo, float inGlow);
    // Sets one of the centre colours by name and recomputes whether the knob has a centre.
    void SetCenterColour(const std::string& inName, juce::Colour inColour);

    HoverZone GetHoverZone() const { return mHoverZone; }
    bool IsCenterEnabled() const { return mCenterEnabled; }
    float GetKnobRadius() const;
    juce::Point<float> GetKnobCentre() const;

    float mAngle = 2.6703539f;
    float mRadius = 1.0f;
    float mRingThickness = 0.4f;
    float mInnerRingThickness = 0.133f;
    bool mBipolar = false;
    bool mHoverColorOnRing = true;
    bool mShowSpanOutline = false;
    float mSpanGlow = 0.0f;
    float mSpanHoverGlow = 0.0f;
    bool mCenterShadow = false;
    bool mCenterHoverShadow = false;
    float mCenterSize = 0.0f;
    juce::Colour mCenterColour{0x00ffffffu};
    juce::Colour mCenterHoverColour{0x00ffffffu};
    juce::Colour mCenterValueColour{0x00ffffffu};
    juce::Colour mCenterValueMinColour{0x00ffffffu};
    juce::Colour mCenterValueMaxColour{0x00ffffffu};
    juce::Colour mMaxAngleColour{0x00ffffffu};
    juce::Colour mShadowColour{0x90000000u};
    juce::Colour mShadowHoverColour{0x90000000u};
    float mCenterValueThickness = 0.2f;
    float mCenterValueWidth = 0.6f;
    juce::Colour mBorderHoverColour{0x00ffffffu};

protected:
    void SetHoverZone(HoverZone inZone);
    // Whether any hover variant of the centre differs from its resting look.
    bool CenterHasHoverVariant() const;
    // The normalised value painted, seen through "reverse".
    float GetPaintValue();
    // The knob is a full circle: its half sweep is pi.
    bool IsFullCircle() const;
    juce::Colour Disabled(juce::Colour inColour) const;

    bool mCenterEnabled = false;
    HoverZone mHoverZone = kZoneNone;
};

// The soft knob with images: "bg-image" (optionally tinted) behind the ring, a centre image
// (and its hovered variant) instead of the disk, and an image shown while the ring is hovered.
class SoftImageKnob : public SoftKnob
{
public:
    SoftImageKnob(const std::string& inName, const ISliderAttribute& inAttributes,
                  DeclarativeUI::IParameterControllerGenerator* inGenerator, const std::vector<int32_t>& inParamIds);

    void mouseEnter(const juce::MouseEvent& inEvent) override;
    void mouseExit(const juce::MouseEvent& inEvent) override;
    void UpdateAfterChildrenLoading() override;
    void InitFromXml(rapidxml::xml_node<char>* inNode, DeclarativeUI::UIBuilderContext& ioContext) override;
    void DrawBackgroundImage(juce::Graphics& g) override;
    void DrawCenter(juce::Graphics& g, bool inHovered, bool inEnabled) override;
    const AttributeRegistry& GetAttributes() const override;

    juce::Colour mBgImageColour{0x00ffffffu};
    juce::Colour mSpanHoverImageColour{0x00ffffffu};
    int mCenterImageX = 0;
    int mCenterImageY = 0;
    int mCenterImageW = -1;
    int mCenterImageH = -1;
};

class SlidingKnob : public SoftKnob
{
public:
    using SoftKnob::SoftKnob;
};

class ImageSlider : public ISlider
{
public:
    using ISlider::ISlider;
};

class TextSlider : public ISlider
{
public:
    using ISlider::ISlider;
};

class ImageTextSlider : public ImageSlider
{
public:
    using ImageSlider::ImageSlider;
};

} // namespace Norvane::JuceNorvaneLib
