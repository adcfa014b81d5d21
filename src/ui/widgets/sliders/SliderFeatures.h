#pragma once

#include "AttributesHolder.h"
#include "DeclarativeUI/ParametersAttributes.h"
#include "widgets/sliders/ISlider.h"

#include <juce_gui_basics/juce_gui_basics.h>
#include <rapidxml/rapidxml.hpp>

#include <cstdint>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

namespace Norvane::JuceNorvaneLib {

struct ParamTooltipEntry;

// Throws the creation error of a feature: "(" + component name + ") " + the feature's text,
// located in the slider features at the given line.
[[noreturn]] void ThrowSliderFeatureError(const std::string& inComponentName, const std::string& inText, int inLine);

// The features that a slider type adds to a view, in the order of their declaration.
enum class SliderFeatureKind : int
{
    Fader,
    Ghost,
    SecondaryParam,
    Feedback,
    ModulationDisplay,
    Magnetism,
    HideOnDefaultValue,
    VaryingColor,
    MappedSensitivity,
    ParamConstrainer,
    CustomResetValue,
    Switch,
    Discretization,
    HighlightedRegion,
    NotifyOnMouseUp,
};

// One feature of a slider composition: its hooks, called by the composition in the order of the
// type's feature list. Every hook's default is the neutral answer, so a feature overrides only
// what it changes. A feature belongs to one slider and lives as long as it.
class SliderFeature
{
public:
    explicit SliderFeature(ISlider& inSlider) : mSlider(inSlider) {}
    SliderFeature(const SliderFeature&) = delete;
    SliderFeature& operator=(const SliderFeature&) = delete;
    virtual ~SliderFeature() = default;

    virtual SliderFeatureKind GetKind() const = 0;

    // Reads the feature's XML attributes once the view has read its own.
    virtual void Init(rapidxml::xml_node<char>* /*inElement*/, const std::string& /*inComponentName*/,
                      DeclarativeUI::UIBuilderContext& /*ioContext*/,
                      const DeclarativeUI::ParametersAttributes& /*inParams*/)
    {
    }
    // Draws over the view.
    virtual void Paint(juce::Graphics& /*g*/) {}
    // A mouse event of a kind of ISlider::MouseHookKind; true when consumed. The parameter id may
    // be replaced.
    virtual bool HandleMouse(int /*inKind*/, const juce::MouseEvent& /*inEvent*/, int& /*ioParamId*/) { return false; }
    // A drag step, or ISlider::kBuiltInSensitivity (-kBuiltInSensitivity: the built-in step negated).
    virtual float GetDragSensitivity(const juce::MouseEvent& /*inEvent*/, int /*inParamId*/)
    {
        return ISlider::kBuiltInSensitivity;
    }
    // A dragged value, or the value -1 when the feature does not decide.
    virtual DraggedValue FilterDraggedValue(float /*inBase*/, float /*inChange*/, int /*inParamId*/) { return {}; }
    virtual void UpdateFromModel(int /*inParamId*/) {}
    virtual void FillTooltip(std::vector<ParamTooltipEntry>& /*ioEntries*/) {}
    // Handles SetGhostValue in place of the slider; false leaves it to the slider.
    virtual bool SetGhostValue(int /*inParamId*/, float /*inValue*/) { return false; }
    // Closes the edit gestures the feature opened, when the slider ends a gesture without
    // asking the features (disabled mid-gesture, destroyed).
    virtual void EndGestures() {}

    ISlider& GetSlider() const { return mSlider; }

protected:
    ISlider& mSlider;
};

// ---- The features' states: the values their XML and their attribute table entries set ----

class FaderBase
{
public:
    virtual ~FaderBase() = default;
    // "rectangle" 0, "circle" 1; another text throws CException context + ": Fader shape " + text
    // + " doesn't exists.".
    static int ParseFaderShape(const std::string& inText, const std::string& inContext);

    std::string mFaderImage;
    float mFaderSize = 0.0f;
    int mFaderShape = 0;
    juce::Colour mFaderColour{0x00000000u};
    bool mFaderGlow = false;
    float mFaderGlowSize = 17.0f;
    float mFaderInnerShadowRadius = 0.0f;
    float mFaderCornersSize = 0.0f;
    bool mJumpToMouse = true;
    bool mFaderWithText = false;
};

class GhostBase
{
public:
    virtual ~GhostBase() = default;
    juce::Colour mGhostColour{0x3fffffffu};
};

class SecondaryParamBase
{
public:
    virtual ~SecondaryParamBase() = default;
    bool mShowBothParams = false;
    juce::Colour mSecondaryColour{0xffffffffu};
    bool mHideSecondaryTooltip = false;
    // Index of the parameter titled "secondary" in the slider's list.
    int mSecondaryIndex = 0;
    // A Shift or right-button gesture works on the secondary parameter (mouse-down to mouse-up).
    bool mSecondaryActive = false;
    // The secondary value last drawn (mirrored like the view's values); -1 none.
    float mLastSecondaryValue = -1.0f;
};

// What the feedback hands to the views: the smallest and largest kept sample, the mean (the value
// shown in single-value mode; -1 = not computed) and where the extremes lie in the history (0..1,
// the newest sample at 1).
struct FeedbackStats
{
    float mMin = 0.0f;
    float mMax = 0.0f;
    float mMean = 0.0f;
    float mMinPosition = 0.0f;
    float mMaxPosition = 0.0f;

    bool SameBits(const FeedbackStats& inOther) const;
};

class FeedbackBase
{
public:
    virtual ~FeedbackBase() = default;
    // "float" 0, "byte" 1; another text throws CException context + ": feedback-data-type
    // unknown: " + text.
    static int ParseFeedbackDataType(const std::string& inText, const std::string& inContext);

    bool mFeedbackHideMainParam = false;
    juce::Colour mFeedbackColour{0xffff0000u};
    bool mFeedbackReverse = false;
    // Largest number of samples kept; 0 selects single-value mode.
    uint64_t mFeedbackHistorySize = 0;
    // Newest samples the mean is taken over; 0 = all.
    unsigned mFeedbackSmoothWindow = 0;
    int mFeedbackDataType = 0;
    // Byte offset and byte count of this widget's samples in the data block (size 0: to the end).
    uint64_t mFeedbackDataOffset = 0;
    uint64_t mFeedbackDataSize = 0;
    // The offset in use: the configured one moved by the modulation destination's slice.
    uint64_t mCurrentDataOffset = 0;
    // The feedback is shown; follows the "assigned" parameter when there is one.
    bool mAssigned = true;
    int mFeedbackParamIdx = -1;
    int mAssignedParamIdx = -1;
    FeedbackStats mFeedbackStats;
    // The kept samples, oldest first.
    std::vector<float> mHistory;

    // The samples of one update: the slice at the offset when the block holds it whole, else the
    // whole block; nothing from a null block. Never reads outside [data, data + size).
    static std::vector<float>& ReadSamples(const void* inData, uint64_t inSize, uint64_t inOffset,
                                           uint64_t inSliceSize, int inDataType, std::vector<float>& outSamples);
    // The statistics of a history of size inHistorySize (not mirrored).
    static FeedbackStats ComputeStats(const std::vector<float>& inHistory, uint64_t inHistorySize,
                                      unsigned inSmoothWindow);
};

class ModulationDisplayBase
{
public:
    virtual ~ModulationDisplayBase() = default;
    juce::Colour mModColour{0xffe88723u};
    juce::Colour mModInactiveColour{0xffa0a0a0u};
    juce::Colour mModNoAmountColour{0xffa0a0a0u};
    juce::Colour mModHoverColour{0x00ffffffu};
    int mModAmountClick = 0;
    int mModBaseClick = 1;
    bool mModReverse = false;
    float mModRangeMultiplier = 1.0f;
    float mModDeadZone = 0.075f;
    bool mShowEmptyAmount = false;
    bool mUseDestIndexAsFeedbackOffset = false;
    int mModAmountParamIdx = 0;
    int mModActivatedParamIdx = 0;
    bool mModulationEditMode = false;
    bool mAmountBipolar = false;
    // The choice of the press, kept for the whole gesture: -1 no gesture, 0 the slider's own
    // target, 1 the amount.
    int mPressChoice = -1;
    // "HasModulation": 1 while the edited source modulates this slider.
    std::unique_ptr<DeclarativeUI::SignalInt> mHasModulationSignal;

    // The dead-zone filter of an amount drag, given the base value h (mirrored).
    static DraggedValue FilterAmountDrag(float inStart, float inDelta, float inBase, float inDeadZone);
};

class MagnetismBase
{
public:
    virtual ~MagnetismBase() = default;

    // A stretch of drag travel joined to the values the slider takes there.
    struct Zone
    {
        float mFrom = 0.0f;
        float mTo = 0.0f;
        float mValFrom = 0.0f;
        float mValTo = 0.0f;
        bool mSkipAtDragStart = false;
        std::string mTooltip;
    };

    // The zone of a value: the first that contains it, else the nearest; null for no zones.
    const Zone* FindZone(float inValue) const;
    // The value a drag from inValue by inChange reaches through the zones (not clamped), and
    // whether the drag re-anchors.
    DraggedValue MapThroughZones(float inValue, float inChange, bool inValueWrap) const;

    std::vector<Zone> mZones;
    bool mDragAtStart = false;
    bool mDragLeavingStart = false;
    float mDragStartValue = -1.0f;
};

class HideOnDefaultValueBase
{
public:
    virtual ~HideOnDefaultValueBase() = default;
    juce::Colour mHidingColour{0xff555555u};
};

class VaryingColorBase
{
public:
    virtual ~VaryingColorBase() = default;
    float mMinAlpha = 0.5f;
    float mMaxAlpha = 1.0f;
    float mAlphaOrigin = 0.5f;
    // Distance from the origin at which the alpha reaches its maximum; set when the slider is built.
    float mAlphaRange = 1.0f;
};

class MappedSensitivityBase
{
public:
    virtual ~MappedSensitivityBase() = default;
    bool mBipolarSensitivity = false;
    // Slider position (0..1) to change per pixel: min to max sensitivity along the chosen curve.
    Norvane::MappingTools::Mapping mSensitivityMapping;
};

class ParamConstrainerBase
{
public:
    virtual ~ParamConstrainerBase() = default;
    float mConstrainUpperMargin = 0.0f;
    float mConstrainLowerMargin = 0.0f;
    // Indices of the partners in the slider's parameter list; -1 none.
    int mUpperParamIdx = -1;
    int mLowerParamIdx = -1;
    // The bounds in the slider's displayed scale.
    float mUpperBound = 1.0f;
    float mLowerBound = 0.0f;
};

class CustomResetValueBase
{
public:
    virtual ~CustomResetValueBase() = default;
    float mCustomResetValue = 0.5f;
    bool mUseCustomReset = true;
};

class SwitchBase
{
public:
    virtual ~SwitchBase() = default;
    // Sets the on value; the off value follows (0 when the on value is exactly 1, else 1).
    void SetOnValue(float inOnValue)
    {
        mOnValue = inOnValue;
        mOffValue = inOnValue == 1.0f ? 0.0f : 1.0f;
    }

    bool mIsOn = false;
    // The switch sits beyond the minimum end (else beyond the maximum end).
    bool mOnAtMin = true;
    float mOnValue = 1.0f;
    float mOffValue = 0.0f;
    std::string mTooltipOn;
    std::string mTooltipOff;
    // Pull beyond the end, in normalised units, that engages or releases the switch.
    float mSensitivity = 0.0f;
    int mSwitchParamIdx = -1;
    // Screen coordinate along the slider's axis from which the pull is measured.
    float mDragAnchor = 0.0f;
    // A drag step came since the press (the release is then no click).
    bool mMovedSincePress = false;
    // The switch parameter's controller whose edit gesture the press opened (null when none).
    IParameterController* mSwitchGesture = nullptr;
};

class DiscretizationBase
{
public:
    virtual ~DiscretizationBase() = default;
    // -1: not discretised.
    int mSteps = -1;
};

class HighlightedRegionBase
{
public:
    virtual ~HighlightedRegionBase() = default;
    juce::Colour mHighlightColour{0xffffff00u};
    // The mouse may edit the region.
    bool mEditRange = true;
};

// A highlighted region: lower and upper bound in the slider's displayed scale; (-1, -1) none.
struct HighlightRegion
{
    float mMin = -1.0f;
    float mMax = -1.0f;

    bool IsSet() const { return mMin != -1.0f || mMax != -1.0f; }
    bool operator==(const HighlightRegion& inOther) const { return mMin == inOther.mMin && mMax == inOther.mMax; }
    bool operator!=(const HighlightRegion& inOther) const { return !(*this == inOther); }
    // The region of a data value: exactly 8 bytes, two finite floats in 0..1 that differ, or
    // (-1, -1); anything else (a zeroed block among them) reads as no region.
    static HighlightRegion FromData(const void* inData, uint32_t inSize);
};

class NotifyOnMouseUpBase
{
public:
    virtual ~NotifyOnMouseUpBase() = default;
    // Position of the parameter titled "secondary" in the slider's list.
    int mSecondaryIndex = 0;
};

// The modulation manager's access to a modulation destination.
class ModulationManagerDest
{
public:
    virtual ~ModulationManagerDest() = default;
    // Index, in the widget's parameter list, of the entry the manager points at the amount.
    virtual int GetModAmountParamIdx() = 0;
    // Index of the activation entry; -1 none.
    virtual int GetModActivatedParamIdx() { return -1; }
    // Index of the feedback's "assigned" entry; -1 none.
    virtual int GetAssignedParamIdx() { return -1; }
    // The destination's index among the manager's destinations.
    virtual void SetDestIndex(uint64_t /*inIndex*/) {}
    // The amount value that means no modulation.
    virtual float GetNeutralAmount() = 0;
    // On while the manager shows a source's assignments.
    virtual void SetModulationEditMode(bool inOn) = 0;
};

// What other widgets (the highlight container, the "RemoveHighlight" slot) reach of a slider that
// shows a highlighted region.
class Highlightable
{
public:
    virtual ~Highlightable() = default;
    // The id of the parameter that holds the region.
    virtual int GetHighlightParamId() = 0;
    // A region from the slider's value when none is set; an existing region is kept.
    virtual void AddDefaultHighlight() = 0;
    virtual void RemoveHighlight() = 0;
};

// ---- The features ----

// A cap drawn at the value; a mouse-down outside the cap moves the value to the mouse.
class WithFader : public SliderFeature, public FaderBase
{
public:
    using SliderFeature::SliderFeature;
    SliderFeatureKind GetKind() const override { return SliderFeatureKind::Fader; }
    void Init(rapidxml::xml_node<char>* inElement, const std::string& inComponentName,
              DeclarativeUI::UIBuilderContext& ioContext, const DeclarativeUI::ParametersAttributes& inParams) override;
    void Paint(juce::Graphics& g) override;
    // The jump to the mouse; never consumes.
    bool HandleMouse(int inKind, const juce::MouseEvent& inEvent, int& ioParamId) override;
    float GetDragSensitivity(const juce::MouseEvent& inEvent, int inParamId) override;
    static void RegisterAttributes(AttributeRegistry& ioTable);

    // The cap rectangle of a displayed value, in component coordinates.
    juce::Rectangle<float> GetCapBounds(float inDisplayedValue) const;
    // Current height over the height at load (1 before the GUI finished loading).
    float GetScale() const;

private:
    void DrawFaderShape(juce::Graphics& g, juce::Rectangle<float> inCap, juce::Colour inColour,
                        const MidiAssignable* inMidi);
};

// A translucent span from the value to the ghost value that the MIDI pick-up delivers.
class WithGhost : public SliderFeature, public GhostBase
{
public:
    using SliderFeature::SliderFeature;
    SliderFeatureKind GetKind() const override { return SliderFeatureKind::Ghost; }
    void Init(rapidxml::xml_node<char>* inElement, const std::string& inComponentName,
              DeclarativeUI::UIBuilderContext& ioContext, const DeclarativeUI::ParametersAttributes& inParams) override;
    void Paint(juce::Graphics& g) override;
    bool SetGhostValue(int inParamId, float inValue) override;
    static void RegisterAttributes(AttributeRegistry& ioTable);
};

// A second parameter, dragged with Shift or the right button.
class WithSecondaryParam : public SliderFeature, public SecondaryParamBase
{
public:
    using SliderFeature::SliderFeature;
    SliderFeatureKind GetKind() const override { return SliderFeatureKind::SecondaryParam; }
    // Needs a parameter titled "secondary".
    void Init(rapidxml::xml_node<char>* inElement, const std::string& inComponentName,
              DeclarativeUI::UIBuilderContext& ioContext, const DeclarativeUI::ParametersAttributes& inParams) override;
    void Paint(juce::Graphics& g) override;
    bool HandleMouse(int inKind, const juce::MouseEvent& inEvent, int& ioParamId) override;
    float GetDragSensitivity(const juce::MouseEvent& inEvent, int inParamId) override;
    void UpdateFromModel(int inParamId) override;
    void FillTooltip(std::vector<ParamTooltipEntry>& ioEntries) override;
    // A gesture ended without the release reaching the features (disabled meanwhile) ends the
    // secondary mode as the release does.
    void EndGestures() override;
    static void RegisterAttributes(AttributeRegistry& ioTable);
};

// A value the engine reports back, single or as a history with its statistics. Drawn by the
// modulation display.
class WithFeedback : public SliderFeature, public FeedbackBase
{
public:
    using SliderFeature::SliderFeature;
    SliderFeatureKind GetKind() const override { return SliderFeatureKind::Feedback; }
    void Init(rapidxml::xml_node<char>* inElement, const std::string& inComponentName,
              DeclarativeUI::UIBuilderContext& ioContext, const DeclarativeUI::ParametersAttributes& inParams) override;
    void UpdateFromModel(int inParamId) override { UpdateFeedback(inParamId); }
    void UpdateFeedback(int inParamId);
    static void RegisterAttributes(AttributeRegistry& ioTable);
};

// The engine feedback and the modulation amount of the source the modulation manager edits.
class WithModulationDisplay : public WithFeedback, public ModulationDisplayBase, public ModulationManagerDest
{
public:
    using WithFeedback::WithFeedback;
    SliderFeatureKind GetKind() const override { return SliderFeatureKind::ModulationDisplay; }
    void Init(rapidxml::xml_node<char>* inElement, const std::string& inComponentName,
              DeclarativeUI::UIBuilderContext& ioContext, const DeclarativeUI::ParametersAttributes& inParams) override;
    void Paint(juce::Graphics& g) override;
    bool HandleMouse(int inKind, const juce::MouseEvent& inEvent, int& ioParamId) override;
    float GetDragSensitivity(const juce::MouseEvent& inEvent, int inParamId) override;
    DraggedValue FilterDraggedValue(float inBase, float inChange, int inParamId) override;
    void UpdateFromModel(int inParamId) override;
    void FillTooltip(std::vector<ParamTooltipEntry>& ioEntries) override;
    // Registers the feedback entries, then its own.
    static void RegisterAttributes(AttributeRegistry& ioTable);

    int GetModAmountParamIdx() override { return mModAmountParamIdx; }
    int GetModActivatedParamIdx() override { return mModActivatedParamIdx; }
    int GetAssignedParamIdx() override { return mAssignedParamIdx; }
    void SetDestIndex(uint64_t inIndex) override;
    float GetNeutralAmount() override { return 0.5f; }
    void SetModulationEditMode(bool inOn) override;

    // The amount shown: (2v - 1), negated with "mod-reverse".
    float GetAmount();

private:
    void SetColourSlot(juce::Colour& ioColour, const std::string& inText);
    // The last sample of the current data block, or -1 when it has none.
    float LastSampleOfBlock(int inFeedbackId);
};

// Magnetic zones: a drag maps through the zones' travel, so values stick or follow ramps.
class WithMagnetism : public SliderFeature, public MagnetismBase
{
public:
    using SliderFeature::SliderFeature;
    SliderFeatureKind GetKind() const override { return SliderFeatureKind::Magnetism; }
    // Needs at least one "zone" child, on the element or on its predefined style.
    void Init(rapidxml::xml_node<char>* inElement, const std::string& inComponentName,
              DeclarativeUI::UIBuilderContext& ioContext, const DeclarativeUI::ParametersAttributes& inParams) override;
    bool HandleMouse(int inKind, const juce::MouseEvent& inEvent, int& ioParamId) override;
    DraggedValue FilterDraggedValue(float inBase, float inChange, int inParamId) override;
    void FillTooltip(std::vector<ParamTooltipEntry>& ioEntries) override;

    // The zone tooltip with its placeholders replaced; false when an expression fails.
    static bool ExpandZoneTooltip(const std::string& inText, const std::map<std::string, double>& inVariables,
                                  std::string& outText);

private:
    void ParseZone(rapidxml::xml_node<char>* inZone, const std::string& inComponentName,
                   DeclarativeUI::UIBuilderContext& ioContext);

    std::string mComponentName;
    // Zone tooltips whose failure was logged already (by text).
    std::set<std::string> mLoggedFailures;
};

// Covers the slider with a plain colour while its parameter sits on its default and nobody works on it.
class WithHideOnDefaultValue : public SliderFeature, public HideOnDefaultValueBase
{
public:
    using SliderFeature::SliderFeature;
    SliderFeatureKind GetKind() const override { return SliderFeatureKind::HideOnDefaultValue; }
    void Init(rapidxml::xml_node<char>* inElement, const std::string& inComponentName,
              DeclarativeUI::UIBuilderContext& ioContext, const DeclarativeUI::ParametersAttributes& inParams) override;
    void Paint(juce::Graphics& g) override;
    // Whether the cover is due now: the painted parameter on its default, no button down on the
    // slider and no focus inside it.
    bool IsHidden();
};

// The background's alpha follows the distance of the value from an origin position.
class WithVaryingColor : public SliderFeature, public VaryingColorBase
{
public:
    using SliderFeature::SliderFeature;
    SliderFeatureKind GetKind() const override { return SliderFeatureKind::VaryingColor; }
    void Init(rapidxml::xml_node<char>* inElement, const std::string& inComponentName,
              DeclarativeUI::UIBuilderContext& ioContext, const DeclarativeUI::ParametersAttributes& inParams) override;
    void UpdateFromModel(int inParamId) override;
    static void RegisterAttributes(AttributeRegistry& ioTable);
    // The alpha (0..1) at a slider position; never NaN.
    float AlphaAt(float inPosition) const;
};

// The drag step per pixel read from a curve at the slider's position (or its distance from the default).
class WithMappedSensitivity : public SliderFeature, public MappedSensitivityBase
{
public:
    using SliderFeature::SliderFeature;
    SliderFeatureKind GetKind() const override { return SliderFeatureKind::MappedSensitivity; }
    void Init(rapidxml::xml_node<char>* inElement, const std::string& inComponentName,
              DeclarativeUI::UIBuilderContext& ioContext, const DeclarativeUI::ParametersAttributes& inParams) override;
    float GetDragSensitivity(const juce::MouseEvent& inEvent, int inParamId) override;
};

class WithParamConstrainer : public SliderFeature, public ParamConstrainerBase
{
public:
    using SliderFeature::SliderFeature;
    SliderFeatureKind GetKind() const override { return SliderFeatureKind::ParamConstrainer; }
    // Needs a parameter titled "constrain-upper" or "constrain-lower". The bounds start from the
    // partners' values.
    void Init(rapidxml::xml_node<char>* inElement, const std::string& inComponentName,
              DeclarativeUI::UIBuilderContext& ioContext, const DeclarativeUI::ParametersAttributes& inParams) override;
    // Keeps a dragged value of the slider's own parameters between the bounds; partners drag freely.
    DraggedValue FilterDraggedValue(float inBase, float inChange, int inParamId) override;
    void UpdateFromModel(int inParamId) override;
    // One float entry reaching a field of the constrainer's state.
    static void RegisterAttributes(AttributeRegistry& ioTable, const std::string& inName,
                                   float ParamConstrainerBase::*inField, float inDefault);
};

class WithCustomResetValue : public SliderFeature, public CustomResetValueBase
{
public:
    using SliderFeature::SliderFeature;
    SliderFeatureKind GetKind() const override { return SliderFeatureKind::CustomResetValue; }
    // Reads "custom-reset-value" and registers the slot "UseCustomReset".
    void Init(rapidxml::xml_node<char>* inElement, const std::string& inComponentName,
              DeclarativeUI::UIBuilderContext& ioContext, const DeclarativeUI::ParametersAttributes& inParams) override;
    // Takes a double-click on a resetable parameter (Ctrl not held) and applies the custom value.
    bool HandleMouse(int inKind, const juce::MouseEvent& inEvent, int& ioParamId) override;
};

// A switch parked beyond one end of the travel: pulling past the end engages it (a second
// parameter takes its on value); pulling back, a click or a double-click releases it.
class WithSwitch : public SliderFeature, public SwitchBase
{
public:
    using SliderFeature::SliderFeature;
    ~WithSwitch() override;
    SliderFeatureKind GetKind() const override { return SliderFeatureKind::Switch; }
    // Needs a parameter titled "Switch".
    void Init(rapidxml::xml_node<char>* inElement, const std::string& inComponentName,
              DeclarativeUI::UIBuilderContext& ioContext, const DeclarativeUI::ParametersAttributes& inParams) override;
    void Paint(juce::Graphics& g) override;
    bool HandleMouse(int inKind, const juce::MouseEvent& inEvent, int& ioParamId) override;
    void UpdateFromModel(int inParamId) override;
    void FillTooltip(std::vector<ParamTooltipEntry>& ioEntries) override;
    void EndGestures() override;
    static void RegisterAttributes(AttributeRegistry& ioTable);

    int GetSwitchParamId() const;

private:
    float PointerCoordinate(const juce::MouseEvent& inEvent) const;
    float SwitchEnd() const { return mOnAtMin ? 0.0f : 1.0f; }
    void Write(float inValue, int inParamId);
    void Engage(const juce::MouseEvent& inEvent);
    void Release(const juce::MouseEvent* inEvent);
};

class WithDiscretization : public SliderFeature, public DiscretizationBase
{
public:
    using SliderFeature::SliderFeature;
    SliderFeatureKind GetKind() const override { return SliderFeatureKind::Discretization; }
    // Reads "steps" and registers the slot "SetNbDiscretizationSteps".
    void Init(rapidxml::xml_node<char>* inElement, const std::string& inComponentName,
              DeclarativeUI::UIBuilderContext& ioContext, const DeclarativeUI::ParametersAttributes& inParams) override;
    DraggedValue FilterDraggedValue(float inBase, float inChange, int inParamId) override;

    // A drag from inBase by inChange on a grid of inSteps values evenly spaced in plain units from
    // the bottom of the mapping's range to its top. Fewer than 2 steps, or an empty range, leave
    // the value continuous; a zero change gives the base back. The limit flag re-anchors the drag
    // when the value moved to another grid point.
    static DraggedValue Discretize(float inBase, float inChange, int inSteps,
                                   const Norvane::MappingTools::Mapping& inMapping);
};

// A highlighted region of the value range, kept in an 8-byte data parameter titled
// "highlighted-region"; optional "highlight-on", "highlight-edit" and "highlight-hover" parameters
// show it and make it editable with the mouse.
class WithHighlightedRegion : public SliderFeature, public HighlightedRegionBase, public Highlightable
{
public:
    using SliderFeature::SliderFeature;
    SliderFeatureKind GetKind() const override { return SliderFeatureKind::HighlightedRegion; }
    void Init(rapidxml::xml_node<char>* inElement, const std::string& inComponentName,
              DeclarativeUI::UIBuilderContext& ioContext, const DeclarativeUI::ParametersAttributes& inParams) override;
    void Paint(juce::Graphics& g) override;
    bool HandleMouse(int inKind, const juce::MouseEvent& inEvent, int& ioParamId) override;
    void UpdateFromModel(int inParamId) override;
    static void RegisterAttributes(AttributeRegistry& ioTable);

    int GetHighlightParamId() override;
    void AddDefaultHighlight() override;
    void RemoveHighlight() override { SetRegionBound({}); }

    bool IsHighlightOn();
    bool IsHighlightEditable();
    // Writes the region to its parameter (nothing when it is the stored one) and repaints.
    void SetRegionBound(HighlightRegion inRegion);
    // The region the parameter holds now (checked: a bad value is no region).
    HighlightRegion ReadRegion();
    const HighlightRegion& GetRegion() const { return mRegion; }
    bool HasHighlight() const { return mHasHighlight; }

private:
    // A switch parameter's displayed value; -1 for an absent one.
    float SwitchValue(int inIndex);
    void UpdateHighlightState();

    int mRegionParamIdx = -1;
    int mOnParamIdx = -1;
    int mEditParamIdx = -1;
    int mHoverParamIdx = -1;
    HighlightRegion mRegion;
    bool mDraggingLowerBound = false;
    bool mHasHighlight = false;
    std::unique_ptr<DeclarativeUI::SignalInt> mHasHighlightSignal;
};

// Copies the current parameter's value to the parameter titled "secondary" at every release.
class WithNotifyOnMouseUp : public SliderFeature, public NotifyOnMouseUpBase
{
public:
    using SliderFeature::SliderFeature;
    SliderFeatureKind GetKind() const override { return SliderFeatureKind::NotifyOnMouseUp; }
    // Needs a parameter titled "secondary".
    void Init(rapidxml::xml_node<char>* inElement, const std::string& inComponentName,
              DeclarativeUI::UIBuilderContext& ioContext, const DeclarativeUI::ParametersAttributes& inParams) override;
    bool HandleMouse(int inKind, const juce::MouseEvent& inEvent, int& ioParamId) override;
};

// A new feature of that kind for the slider.
std::unique_ptr<SliderFeature> CreateSliderFeature(SliderFeatureKind inKind, ISlider& inSlider);
// Appends the attribute table entries of a feature kind (nothing for kinds without entries).
void RegisterSliderFeatureAttributes(SliderFeatureKind inKind, AttributeRegistry& ioTable);

} // namespace Norvane::JuceNorvaneLib
