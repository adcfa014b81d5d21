#pragma once

#include "NTextEditor.h"
#include "widgets/sliders/ISlider.h"

#include <array>
#include <map>
#include <memory>

// The slider views: each draws a slider of the composition (binding, values and mouse are
// ISlider's).

namespace Norvane::JuceNorvaneLib {

// The flat linear slider: a bar rectangle filled from one end (or from the middle when bipolar)
// with an optional centre line, outline, hover outline and disabled overlay. Horizontal bars grow
// to the right, vertical ones upwards.
//
// The bar's width and height are fractions of the component's; "inner-width" and "margin-width"
// (and their height twins) are read as pixels and turned into fractions once the size is known.
class SoftBar : public ISlider
{
public:
    SoftBar(const std::string& inName, const ISliderAttribute& inAttributes,
            DeclarativeUI::IParameterControllerGenerator* inGenerator, const std::vector<int32_t>& inParamIds);

    void UpdateAfterChildrenLoading() override;
    void PaintBackground(juce::Graphics& g) override;
    juce::Rectangle<float> GetValueBounds(float inValue, int inSize) override;
    void DrawValueRange(juce::Graphics& g, float inStart, float inLength, juce::Colour inColour,
                        juce::Colour inSecondColour, bool inBothWays) override;
    void DrawHighlightedRegion(juce::Graphics& g, float inFrom, float inTo, juce::Colour inColour,
                               juce::Colour inSecondColour, HighlightFlags inFlags) override;
    void DrawSecondaryValue(juce::Graphics& g, float inValue, juce::Colour inColour, juce::Colour inSecondColour,
                            int inParamId) override;
    void RepaintValueRange(float inA, float inB) override;
    void InitFromXml(rapidxml::xml_node<char>* inNode, DeclarativeUI::UIBuilderContext& ioContext) override;
    const AttributeRegistry& GetAttributes() const override;

    // The bar rectangle in component pixels.
    juce::Rectangle<float> GetBarRect() const;
    // The 1-pixel line across the bar at a value.
    juce::Rectangle<float> GetValueRect(float inValue) const;

    // Fractions of the component size once loaded; before, a pixel count above 1 or a negative
    // margin.
    float mInnerWidth = 1.0f;
    float mInnerHeight = 1.0f;
    float mSpanThickness = 1.0f;
    bool mBipolar = false;
    bool mFullPosition = true;
    bool mInnerCenter = false;
    juce::Colour mCenterColour{0x00ffffffu};
    juce::Colour mBorderHoverColour{0x00ffffffu};

private:
    // Turns pixel sizes and margins into fractions of the current size (a size of 0 waits).
    void ResolveBarSize();
    void FillBand(juce::Graphics& g, float inStart, float inLength, float inThickness, juce::Colour inColour);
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
    void DrawModulatedValue(juce::Graphics& g, const ModulationDisplay& inModulation, juce::Colour inColour,
                            juce::Colour inSecondColour, int inParamId) override;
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

// A rotary knob whose value is a short thumb moving along the ring instead of a growing arc. It
// keeps the soft knob's geometry, ranges and hover zones; it draws no centre, border or image.
class SlidingKnob : public SoftKnob
{
public:
    // Where the thumb sits relative to the value ("thumb-position").
    enum ThumbPosition : int
    {
        kThumbStandard = 0, // inside the range: touching the start at 0 and the end at 1
        kThumbCentered = 1,
        kThumbLeft = 2,     // ends at the value
        kThumbRight = 3,    // starts at the value
    };

    SlidingKnob(const std::string& inName, const ISliderAttribute& inAttributes,
                DeclarativeUI::IParameterControllerGenerator* inGenerator, const std::vector<int32_t>& inParamIds);

    void PaintBackground(juce::Graphics& g) override;
    void InitFromXml(rapidxml::xml_node<char>* inNode, DeclarativeUI::UIBuilderContext& ioContext) override;
    const AttributeRegistry& GetAttributes() const override;

    // The thumb's start and width in value units at a value.
    std::pair<float, float> GetThumbSpan(float inValue) const;

    float mThumbAngle = 0.15707964f;
    int mThumbPosition = kThumbStandard;
};

// A "thumb-position" text as its number; throws CException, naming the component, on another text.
int ThumbPositionFromText(const std::string& inText, const std::string& inComponentName);

// A film strip: the slider shows the frame of its "image" strip that the value picks (frames
// numbered from 1), with optional tints, a strip shown instead while hovered ("hover-image", same
// frame numbers) and a marker strip for secondary values ("marker-image").
class ImageSlider : public ISlider
{
public:
    ImageSlider(const std::string& inName, const ISliderAttribute& inAttributes,
                DeclarativeUI::IParameterControllerGenerator* inGenerator, const std::vector<int32_t>& inParamIds);

    void mouseEnter(const juce::MouseEvent& inEvent) override;
    void mouseExit(const juce::MouseEvent& inEvent) override;
    bool hitTest(int inX, int inY) override;
    void PaintBackground(juce::Graphics& g) override;
    void SetSizeFromImage(const std::string& inKey) override;
    void SetParamIdxToPaint(int inIndex) override;
    void DrawSecondaryValue(juce::Graphics& g, float inValue, juce::Colour inColour, juce::Colour inSecondColour,
                            int inParamId) override;
    void RepaintValueRange(float inA, float inB) override;
    void InitFromXml(rapidxml::xml_node<char>* inNode, DeclarativeUI::UIBuilderContext& ioContext) override;
    void UpdateViewFromModel(int32_t inParamId) override;
    const AttributeRegistry& GetAttributes() const override;

    // The frame (1 ... inFrameCount) of a value: the value's share of the frames, truncated; 1 when
    // there are no frames.
    static int FrameForValue(float inValue, int inFrameCount);
    // The frame count a strip path gives: the number after the last "_" of the path without its
    // extension. Throws CException naming the component and the attribute when there is none.
    static int FrameCountFromPath(const std::string& inPath, const std::string& inAttributeName,
                                  const std::string& inComponentName);

    int GetCurrentFrame() const { return mCurrentFrame; }
    // Where the marker strip draws at the current size.
    juce::Rectangle<int> GetMarkerBounds() const;

    int mImageNb = 1;
    int mMarkerImageNb = 0;
    int mMarkerX = 0;
    int mMarkerY = 0;
    int mMarkerW = 0;
    int mMarkerH = 0;

protected:
    // Draws an image scaled into the rectangle, then its silhouette in each tint that applies.
    void DrawFrame(juce::Graphics& g, const juce::Image& inImage, int inX, int inY, int inW, int inH,
                   juce::Colour inHighlight);

    int mCurrentFrame = 0;
    bool mHasHoverStrip = false;
    bool mHovered = false;

private:
    int ComputeFrame();
};

// A value field: the parameter's value as text (mapped value with its unit, an item name, a fixed
// text for an exact value, or the raw normalised value) that drags like a slider. A click selects
// it (corner brackets); typing a digit, sign or point then opens an editor over the text, Return
// applies the number, Escape, a click elsewhere or focus loss cancel.
//
// While selected a listener of the slider hears every mouse press of the desktop, to notice clicks
// elsewhere; it stops listening when the slider is deselected or destroyed.
class TextSlider : public ISlider, public juce::TextEditor::Listener
{
public:
    // The characters a typed value may contain.
    static constexpr const char* kTypedCharacters = "-0.123456789";

    TextSlider(const std::string& inName, const ISliderAttribute& inAttributes,
               DeclarativeUI::IParameterControllerGenerator* inGenerator, const std::vector<int32_t>& inParamIds);
    ~TextSlider() override;

    void mouseMove(const juce::MouseEvent& inEvent) override;
    void mouseEnter(const juce::MouseEvent& inEvent) override;
    void mouseExit(const juce::MouseEvent& inEvent) override;
    void mouseDown(const juce::MouseEvent& inEvent) override;
    void mouseDrag(const juce::MouseEvent& inEvent) override;
    void mouseUp(const juce::MouseEvent& inEvent) override;
    void mouseDoubleClick(const juce::MouseEvent& inEvent) override;
    void mouseWheelMove(const juce::MouseEvent& inEvent, const juce::MouseWheelDetails& inWheel) override;
    void mouseMagnify(const juce::MouseEvent& inEvent, float inScale) override;
    void enablementChanged() override;
    bool keyPressed(const juce::KeyPress& inKey) override;
    void UpdateAfterChildrenLoading() override;
    void PaintBackground(juce::Graphics& g) override;
    void SetParamIdxToPaint(int inIndex) override;
    void DrawValueRange(juce::Graphics& g, float inStart, float inLength, juce::Colour inColour,
                        juce::Colour inSecondColour, bool inBothWays) override;
    void DrawSecondaryValue(juce::Graphics& g, float inValue, juce::Colour inColour, juce::Colour inSecondColour,
                            int inParamId) override;
    void InitFromXml(rapidxml::xml_node<char>* inNode, DeclarativeUI::UIBuilderContext& ioContext) override;
    bool HandleFeatureMouseEvent(int inKind, const juce::MouseEvent& inEvent, int& ioParamId) override;
    void UpdateViewFromModel(int32_t inParamId) override;
    const AttributeRegistry& GetAttributes() const override;

    void textEditorTextChanged(juce::TextEditor& inEditor) override;
    void textEditorReturnKeyPressed(juce::TextEditor& inEditor) override;
    void textEditorEscapeKeyPressed(juce::TextEditor& inEditor) override;
    void textEditorFocusLost(juce::TextEditor& inEditor) override;

    // Opens or closes the editor; closing also deselects the slider.
    void SetEditing(bool inOn);
    // The text shown for a parameter at a normalised value (seen through "reverse").
    std::string GetDisplayedValueText(int inParamId, float inValue);
    // A raw value with "precision-displayed" significant digits.
    std::string RawValueText(float inValue) const;

    bool IsSelected() const { return mSelected; }
    bool IsEditing() const { return mEditing; }
    // The typing field; null until the slider is first selected.
    juce::TextEditor* GetEditor() const { return mEditor.get(); }

    bool mDisplayMapping = true;
    bool mDisplayUnit = false;
    bool mAdaptPrecision = false;
    int mPrecisionDisplayed = 3;
    float mSpanHeight = 0.2f;
    bool mValueMarker = false;
    std::map<float, std::string> mTextForValue;
    // The painted parameter's item texts: all numbers, and their order (0 none, 1 increasing,
    // 2 decreasing).
    bool mItemsAreNumbers = false;
    int mItemOrder = 0;

private:
    void AnalyseItems();
    void ApplyTypedText();
    // Whether the event started on this slider (not on a child that passes its events on).
    bool IsOwnEvent(const juce::MouseEvent& inEvent) const { return inEvent.originalComponent == this; }

    // Made at the first selection.
    void MakeEditor();
    void ListenToDesktop(bool inOn);
    std::unique_ptr<NTextEditor> mEditor;
    bool mSelected = false;
    bool mEditing = false;
    bool mListeningToDesktop = false;

    // Hears the desktop's presses while the slider is selected. A listener apart from the slider:
    // JUCE hands a desktop-wide listener every event of every component, the slider's own as well,
    // so the slider itself in that list would get each of its own events twice.
    struct ClicksElsewhere : juce::MouseListener
    {
        explicit ClicksElsewhere(TextSlider& inSlider) : mSlider(inSlider) {}
        void mouseDown(const juce::MouseEvent& inEvent) override;
        TextSlider& mSlider;
    };
    ClicksElsewhere mClicksElsewhere{*this};
};

// The current item text of a discrete parameter in three glyphs of the strip "image": glyphs 0-9
// are the digits, 10 the minus sign (also the middle glyph of a zero) and 11 a blank. A text
// whose number has more than two digits shows as the largest two-digit number of its sign (clamped,
// never cut to other digits); a character that is not a digit shows as a blank.
class ImageTextSlider : public ImageSlider
{
public:
    static constexpr int kMinusGlyph = 10;
    static constexpr int kBlankGlyph = 11;

    ImageTextSlider(const std::string& inName, const ISliderAttribute& inAttributes,
                    DeclarativeUI::IParameterControllerGenerator* inGenerator,
                    const std::vector<int32_t>& inParamIds);

    void enablementChanged() override;
    void UpdateAfterChildrenLoading() override;
    void PaintBackground(juce::Graphics& g) override;
    void InitFromXml(rapidxml::xml_node<char>* inNode, DeclarativeUI::UIBuilderContext& ioContext) override;
    void UpdateViewFromModel(int32_t inParamId) override;

    // The left, middle and right glyph numbers (each 0 ... 11) showing an item text.
    static std::array<int, 3> GlyphsForText(const std::string& inText);

    float mGlyphHeightRatio = 1.0f;
};

} // namespace Norvane::JuceNorvaneLib
