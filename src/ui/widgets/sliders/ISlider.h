#pragma once

#include "DeclarativeUI/IViewControlled.h"
#include "DeclarativeUI/SmartComponent.h"
#include "math/mapping/Mapping.h"

#include <juce_gui_basics/juce_gui_basics.h>
#include <rapidxml/rapidxml.hpp>

#include <cstdint>
#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace Norvane::JuceNorvaneLib {

struct ParamTooltipEntry;
class ISlider;

// What a slider reads from its GUI XML element; the slider keeps its own copy.
struct ISliderAttribute
{
    // Where the pointer shows again after an unbounded drag.
    enum DragReleasePos : int
    {
        kReleaseAtClick = 0,
        kReleaseAtMiddle = 1,
        kReleaseAtValue = 2,
        kReleaseClipToBounds = 3,
    };

    int mHorizontal = 0;
    Norvane::MappingTools::Mapping mMapping;
    int mMappingPrecision = -1;
    int mMappingPrecisionFineTune = -1;
    int mAutomaticResetMs = -1;
    int mDiscreteValueOffset = 0;
    bool mHasMapping = false;
    bool mHasPrecision = false;
    bool mFineTune = true;
    bool mFollowMouse = false;
    bool mReverse = false;
    bool mValueWrap = false;
    bool mUseWheel = false;
    bool mDiscreteWheel = false;
    bool mUnboundedDrag = true;
    bool mMoveInParent = false;
    std::string mSliderTooltip;
    int mDragReleasePos = kReleaseAtClick;
};

// The automatic return of a slider to its parameter's default after release: a few writes over
// the reset time, 10 ms apart at most, the last one the default.
class ISliderTimerReset : public juce::Timer
{
public:
    explicit ISliderTimerReset(ISlider& inSlider) : mSlider(inSlider) {}
    ~ISliderTimerReset() override { stopTimer(); }

    // Stops a running return, then starts one from the slider value at release (nothing when the
    // reset time is 0).
    void Arm(float inStartValue);
    void timerCallback() override;

    ISlider& mSlider;
    int mResetMs = 0;
    int mTicksLeft = 0;
    float mStartValue = 0.0f;
};

// What a modulation display shows: the span of the modulation, the current value, and the alpha
// at each end of the span.
struct ModulationDisplay
{
    float mStart = 0.0f;
    float mEnd = 0.0f;
    float mValue = 0.0f;
    float mStartAlpha = 1.0f;
    float mEndAlpha = 1.0f;
};

// The result of a dragged-value filter: the value (-1 from a filter that does not decide) and
// whether the drag hit a limit.
struct DraggedValue
{
    float mValue = -1.0f;
    bool mLimitReached = false;
};

// The base of every knob, fader, bar and value field of the GUI XML. It binds parameters, turns
// drags, wheel turns and double-clicks into parameter values and draws nothing itself: the views
// draw in PaintBackground, the features of a composition add to it. Message thread only.
//
// Values: normalised is the parameter's 0..1 value; the slider value is the normalised value seen
// through "reverse"; plain is the value through the slider's mapping.
class ISlider : public DeclarativeUI::SmartComponent, public DeclarativeUI::IViewControlled, public ISliderAttribute
{
public:
    // Hook kinds of HandleFeatureMouseEvent.
    enum MouseHookKind : int
    {
        kMouseDownHook = 0,
        kMouseUpHook = 1,
        kMouseDragHook = 2,
        kDoubleClickHook = 3,
        kWheelDragHook = 4,
        kMouseMoveHook = 5,
    };

    // The neutral answer of a drag sensitivity: use the built-in step rule.
    static constexpr float kBuiltInSensitivity = 1000.0f;

    ISlider(const std::string& inName, const ISliderAttribute& inAttributes,
            DeclarativeUI::IParameterControllerGenerator* inGenerator, const std::vector<int32_t>& inParamIds);
    ~ISlider() override;

    // ---- Own virtual operations, in this order ----
    virtual void SetParamIdxToPaint(int inIndex);
    virtual juce::Rectangle<float> GetValueBounds(float inValue, int inThickness);
    virtual void DrawValueRange(juce::Graphics& g, float inStart, float inLength, juce::Colour inColour,
                                juce::Colour inSecondColour, bool inBothWays);
    // Flags of DrawHighlightedRegion.
    struct HighlightFlags
    {
        bool mEndMarks = false;
        bool mGlow = false;
    };
    virtual void DrawHighlightedRegion(juce::Graphics& g, float inFrom, float inTo, juce::Colour inColour,
                                       juce::Colour inSecondColour, HighlightFlags inFlags);
    virtual void DrawSecondaryValue(juce::Graphics& g, float inValue, juce::Colour inColour,
                                    juce::Colour inSecondColour, int inParamId);
    virtual void RepaintValueRange(float inA, float inB);
    virtual void RepaintModulationRange(std::pair<float, float> inRange1, std::pair<float, float> inRange2);
    virtual void DrawModulatedValue(juce::Graphics& g, const ModulationDisplay& inModulation, juce::Colour inColour,
                                    juce::Colour inSecondColour, int inParamId);
    virtual void InitFromXml(rapidxml::xml_node<char>* inNode, DeclarativeUI::UIBuilderContext& ioContext);
    virtual bool HandleFeatureMouseEvent(int inKind, const juce::MouseEvent& inEvent, int& ioParamId);
    virtual bool IsPointerInActiveArea();
    virtual float GetDragSensitivity(const juce::MouseEvent& inEvent, int inParamId);
    virtual DraggedValue ComputeDraggedValue(float inBase, float inChange, int inParamId);
    virtual float SetParamValueNormalized(float inValue, int inParamId,
                                          const Norvane::MappingTools::Mapping& inMapping, bool inFinePrecision);
    virtual bool IsValueDraggable();
    // Closes the edit gestures that parts other than the slider opened at the press.
    virtual void EndFeatureGestures() {}

    // ---- IViewControlled ----
    void UpdateViewFromModel(int32_t inParamId) override;
    void SetGhostValue(int32_t inParamId, float inValue) override;
    std::string GetValueText(int32_t inParamId) override;
    void FillTooltip(std::vector<ParamTooltipEntry>& outEntries) override;
    void UpdateMappingFromParam(int32_t inIndex, int32_t inParamId) override;

    // ---- SmartComponent ----
    void PaintBackground(juce::Graphics& g) override;
    void UpdateAfterChildrenLoading() override;
    const AttributeRegistry& GetAttributes() const override;

    // ---- Mouse ----
    void mouseMove(const juce::MouseEvent& inEvent) override;
    void mouseEnter(const juce::MouseEvent& inEvent) override;
    void mouseExit(const juce::MouseEvent& inEvent) override;
    void mouseDown(const juce::MouseEvent& inEvent) override;
    void mouseDrag(const juce::MouseEvent& inEvent) override;
    void mouseUp(const juce::MouseEvent& inEvent) override;
    void mouseDoubleClick(const juce::MouseEvent& inEvent) override;
    void mouseWheelMove(const juce::MouseEvent& inEvent, const juce::MouseWheelDetails& inWheel) override;

    // ---- Used by creators, views and features ----
    // Fills the record from the element (and its predefined style); absent attributes keep the
    // record's values. Throws CException on a bad attribute.
    static void ReadSliderAttributes(rapidxml::xml_node<char>* inNode, DeclarativeUI::UIBuilderContext& ioContext,
                                     ISliderAttribute& ioRecord);
    static int ReadMouseModifierAttribute(const std::string& inName, rapidxml::xml_node<char>* inNode,
                                          rapidxml::xml_node<char>* inStyleNode, int inDefault,
                                          DeclarativeUI::UIBuilderContext& ioContext);
    // "left", "right", "middle", "ctrl", "cmd", "shift", "alt" joined by "+" (JUCE's modifier
    // bits); "any" clears the flags. Throws CException on another word.
    static int ParseMouseModifier(const std::string& inText);
    static const std::string& GetLinearMappingName();

    void StartDrag(const juce::MouseEvent& inEvent, int inParamId, float inSliderValue);
    float MouseDrag(const juce::MouseEvent& inEvent, int inParamId, float inSliderValue, float inStep, bool inSnap,
                    bool inRestart);
    float GetMouseDelta(const juce::MouseEvent& inEvent) const;
    float ComputeDragStep(const juce::MouseEvent& inEvent, int inParamId);
    void SetValueNormalized(float inSliderValue);
    float ApplyNormalizedValue(float inSliderValue, int inParamId, bool inUseOwnMapping, bool inFinePrecision);
    void SetValueThroughFeatures(float inSliderValue, int inParamId);
    float GetParamValueNormalized(int inParamId);
    float GetDisplayedValue();
    void MoveInParent(float inSliderValue);

    // Whether the binding entry of the parameter (the first entry when it has none) shows a
    // MIDI-learn or mapping highlight, during which gestures do not start.
    bool IsLearnHighlightShown(int inParamId) const;
    // The MIDI-learn record of the painted parameter, null without entries.
    MidiAssignable* GetPaintedMidiAssignable();
    // The slider value of the painted parameter as last seen.
    float GetPaintedValue() const { return mPaintedValue; }
    int GetParamIdxToPaint() const { return mParamIdxToPaint; }
    // The fine remainder of a plain value: its text at the fine precision minus its text at the
    // main precision, read back as numbers.
    static float ComputeFineRemainder(float inPlain, const Norvane::MappingTools::Mapping& inMapping);
    // The text of a plain value at the mapping's fine precision when it has a fine remainder, else
    // at its main precision.
    // Closes the edit gesture the mouse opened, if any.
    void EndGesture();
    // Runs a write of the slider's own (a wheel move, a reset) to a parameter (-1: the current one)
    // inside a gesture of its own, unless the mouse holds one open on that parameter.
    void InOwnGesture(const std::function<void()>& inWrite, int inParamId = -1);
    // The wheel's value change: a notch of a discrete parameter, else a simulated drag.
    void WheelMove(const juce::MouseEvent& inEvent, const juce::MouseWheelDetails& inWheel);
    static std::string PlainValueText(float inPlain, const Norvane::MappingTools::Mapping& inMapping);
    // A normalised value whose plain value is rounded to the mapping's precision (to its fine
    // precision when fine, else with the fine remainder added back), as a normalised value again.
    static float RoundToPrecision(float inNormalized, const Norvane::MappingTools::Mapping& inMapping, bool inFine,
                                  float inFineRemainder);

    float mGuiOldValueNormalized = 0.0f;
    int mDragParamId = -1;
    float mDragStep = 0.0f;
    float mDragAnchorScreen = 0.0f;
    float mLastMousePos = 0.0f;
    bool mStepChanged = false;
    float mWheelPosition = 0.0f;
    int mDragHookKind = kMouseDragHook;
    float mGhostValue = -1.0f;
    float mFineRemainder = 0.0f;
    ISliderTimerReset mResetTimer;
    bool mDraggedSinceDown = false;
    int mHeightAtLoad = 0;
    int mParamIdxToPaint = 0;
    float mPaintedValue = -1.0f;
    // Set by features: 0 normal; 1 the view's own drawing is left out; 2 modulation or feedback
    // is shown.
    int mValueDisplayMode = 0;
    int mHoveredParamId = -1;
    // The controller whose edit gesture the mouse opened (null when none): the mouse-up closes it
    // there, whatever happened to the slider meanwhile (disabled, switched to another parameter).
    IParameterController* mGestureController = nullptr;
    // Set by a row drag that moved on to another slider: drag movements are passed to the
    // listeners but no longer move the value.
    bool mDragPassive = false;

protected:
    bool CreateSignalOnDemand(const std::string& inName) override;

    std::unique_ptr<DeclarativeUI::Signal<void(double, double)>> mValueScaledChanged;

private:
    friend class ISliderTimerReset;

    // The second half of construction.
    void InitSlider();
    // One tick of the automatic return to the default.
    void ResetTick();
    int CurrentParamId();
    // The default of a parameter as a slider value.
    float GetSliderValueOfDefault(int inParamId);
    // Whether the pointer is hidden and unbounded during this gesture.
    bool UsesUnboundedMovement(const juce::MouseEvent& inEvent) const;
    // The screen and component coordinate of an event along the slider's axis.
    float ScreenCoordinate(const juce::MouseEvent& inEvent) const;
    float ComponentCoordinate(const juce::MouseEvent& inEvent) const;
    // The mapping a write of the parameter uses.
    Norvane::MappingTools::Mapping MappingFor(int inParamId, bool inUseOwnMapping);
    void PlacePointerAfterDrag(const juce::MouseEvent& inEvent);

    juce::Point<float> mMouseDownScreen;
};

// The MIDI-learn tint of a bound widget: true when a tint is due, with the colour set on the
// graphics (the caller fills its own shape with it); a widget selected for assignment also gets a
// black outline.
bool PaintSliderHighlight(const MidiAssignable& inAssignable, juce::Graphics& g);
// The tint colour of a MIDI-learn record (transparent white when none).
juce::Colour GetSliderHighlightColour(const MidiAssignable& inAssignable);

} // namespace Norvane::JuceNorvaneLib
