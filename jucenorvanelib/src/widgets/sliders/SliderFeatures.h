#pragma once

#include "AttributesHolder.h"
#include "DeclarativeUI/ParametersAttributes.h"
#include "widgets/sliders/ISlider.h"

#include <juce_gui_basics/juce_gui_basics.h>
#include <rapidxml/rapidxml.hpp>

#include <cstdint>
#include <memory>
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
    unsigned mFeedbackHistorySize = 0;
    unsigned mFeedbackSmoothWindow = 0;
    int mFeedbackDataType = 0;
    unsigned mFeedbackDataOffset = 0;
    unsigned mFeedbackDataSize = 0;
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
};

class MagnetismBase
{
public:
    virtual ~MagnetismBase() = default;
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
};

class MappedSensitivityBase
{
public:
    virtual ~MappedSensitivityBase() = default;
    bool mBipolarSensitivity = false;
};

class ParamConstrainerBase
{
public:
    virtual ~ParamConstrainerBase() = default;
    float mConstrainUpperMargin = 0.0f;
    float mConstrainLowerMargin = 0.0f;
};

class CustomResetValueBase
{
public:
    virtual ~CustomResetValueBase() = default;
    float mCustomResetValue = 0.5f;
};

class SwitchBase
{
public:
    virtual ~SwitchBase() = default;
    std::string mSwitchImage;
    float mSwitchSensitivity = 0.0f;
    bool mSwitchOnMin = true;
    float mSwitchOnState = 1.0f;
    std::string mTooltipOn;
    std::string mTooltipOff;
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
    bool mHighlightEditRange = true;
};

class NotifyOnMouseUpBase
{
public:
    virtual ~NotifyOnMouseUpBase() = default;
};

// The modulation manager's access to a modulation display.
class ModulationManagerDest
{
public:
    virtual ~ModulationManagerDest() = default;
    virtual int GetModulationAmountParamIndex() = 0;
    virtual int GetSecondModulationParamIndex() { return -1; }
    virtual int GetDestinationIndex() { return -1; }
    virtual void SelectFeedbackSource(int /*inIndex*/) {}
    virtual float GetModulationNumber() = 0;
    virtual void SetHasModulation(bool inOn) = 0;
};

// What drives the highlighted region of a slider.
class Highlightable
{
public:
    virtual ~Highlightable() = default;
    virtual int GetHighlightParamId() = 0;
    virtual void UpdateHighlight() = 0;
    virtual void RemoveHighlight() = 0;
};

// ---- The features ----

class WithFader : public SliderFeature, public FaderBase
{
public:
    using SliderFeature::SliderFeature;
    SliderFeatureKind GetKind() const override { return SliderFeatureKind::Fader; }
    static void RegisterAttributes(AttributeRegistry& ioTable);
};

class WithGhost : public SliderFeature, public GhostBase
{
public:
    using SliderFeature::SliderFeature;
    SliderFeatureKind GetKind() const override { return SliderFeatureKind::Ghost; }
    bool SetGhostValue(int inParamId, float inValue) override;
    static void RegisterAttributes(AttributeRegistry& ioTable);
};

class WithSecondaryParam : public SliderFeature, public SecondaryParamBase
{
public:
    using SliderFeature::SliderFeature;
    SliderFeatureKind GetKind() const override { return SliderFeatureKind::SecondaryParam; }
    // Needs a parameter titled "secondary".
    void Init(rapidxml::xml_node<char>* inElement, const std::string& inComponentName,
              DeclarativeUI::UIBuilderContext& ioContext, const DeclarativeUI::ParametersAttributes& inParams) override;
    static void RegisterAttributes(AttributeRegistry& ioTable);
};

class WithFeedback : public SliderFeature, public FeedbackBase
{
public:
    using SliderFeature::SliderFeature;
    SliderFeatureKind GetKind() const override { return SliderFeatureKind::Feedback; }
    static void RegisterAttributes(AttributeRegistry& ioTable);
};

class WithModulationDisplay : public WithFeedback, public ModulationDisplayBase, public ModulationManagerDest
{
public:
    using WithFeedback::WithFeedback;
    SliderFeatureKind GetKind() const override { return SliderFeatureKind::ModulationDisplay; }
    // Registers the feedback entries, then its own.
    static void RegisterAttributes(AttributeRegistry& ioTable);

    int GetModulationAmountParamIndex() override { return 1; }
    float GetModulationNumber() override { return 0.5f; }
    void SetHasModulation(bool inOn) override;

    bool mHasModulation = false;
};

class WithMagnetism : public SliderFeature, public MagnetismBase
{
public:
    using SliderFeature::SliderFeature;
    SliderFeatureKind GetKind() const override { return SliderFeatureKind::Magnetism; }
    // Needs at least one "zone" child, on the element or on its predefined style.
    void Init(rapidxml::xml_node<char>* inElement, const std::string& inComponentName,
              DeclarativeUI::UIBuilderContext& ioContext, const DeclarativeUI::ParametersAttributes& inParams) override;
};

class WithHideOnDefaultValue : public SliderFeature, public HideOnDefaultValueBase
{
public:
    using SliderFeature::SliderFeature;
    SliderFeatureKind GetKind() const override { return SliderFeatureKind::HideOnDefaultValue; }
};

class WithVaryingColor : public SliderFeature, public VaryingColorBase
{
public:
    using SliderFeature::SliderFeature;
    SliderFeatureKind GetKind() const override { return SliderFeatureKind::VaryingColor; }
    static void RegisterAttributes(AttributeRegistry& ioTable);
};

class WithMappedSensitivity : public SliderFeature, public MappedSensitivityBase
{
public:
    using SliderFeature::SliderFeature;
    SliderFeatureKind GetKind() const override { return SliderFeatureKind::MappedSensitivity; }
};

class WithParamConstrainer : public SliderFeature, public ParamConstrainerBase
{
public:
    using SliderFeature::SliderFeature;
    SliderFeatureKind GetKind() const override { return SliderFeatureKind::ParamConstrainer; }
    // Needs a parameter titled "constrain-upper" or "constrain-lower".
    void Init(rapidxml::xml_node<char>* inElement, const std::string& inComponentName,
              DeclarativeUI::UIBuilderContext& ioContext, const DeclarativeUI::ParametersAttributes& inParams) override;
    // One float entry reaching a field of the constrainer's state.
    static void RegisterAttributes(AttributeRegistry& ioTable, const std::string& inName,
                                   float ParamConstrainerBase::*inField, float inDefault);
};

class WithCustomResetValue : public SliderFeature, public CustomResetValueBase
{
public:
    using SliderFeature::SliderFeature;
    SliderFeatureKind GetKind() const override { return SliderFeatureKind::CustomResetValue; }
};

class WithSwitch : public SliderFeature, public SwitchBase
{
public:
    using SliderFeature::SliderFeature;
    SliderFeatureKind GetKind() const override { return SliderFeatureKind::Switch; }
    static void RegisterAttributes(AttributeRegistry& ioTable);
};

class WithDiscretization : public SliderFeature, public DiscretizationBase
{
public:
    using SliderFeature::SliderFeature;
    SliderFeatureKind GetKind() const override { return SliderFeatureKind::Discretization; }
};

class WithHighlightedRegion : public SliderFeature, public HighlightedRegionBase, public Highlightable
{
public:
    using SliderFeature::SliderFeature;
    SliderFeatureKind GetKind() const override { return SliderFeatureKind::HighlightedRegion; }
    static void RegisterAttributes(AttributeRegistry& ioTable);

    int GetHighlightParamId() override { return -1; }
    void UpdateHighlight() override {}
    void RemoveHighlight() override;

    float mRegionFrom = -1.0f;
    float mRegionTo = -1.0f;
};

class WithNotifyOnMouseUp : public SliderFeature, public NotifyOnMouseUpBase
{
public:
    using SliderFeature::SliderFeature;
    SliderFeatureKind GetKind() const override { return SliderFeatureKind::NotifyOnMouseUp; }
    // Needs a parameter titled "secondary".
    void Init(rapidxml::xml_node<char>* inElement, const std::string& inComponentName,
              DeclarativeUI::UIBuilderContext& ioContext, const DeclarativeUI::ParametersAttributes& inParams) override;
};

// A new feature of that kind for the slider.
std::unique_ptr<SliderFeature> CreateSliderFeature(SliderFeatureKind inKind, ISlider& inSlider);
// Appends the attribute table entries of a feature kind (nothing for kinds without entries).
void RegisterSliderFeatureAttributes(SliderFeatureKind inKind, AttributeRegistry& ioTable);

} // namespace Norvane::JuceNorvaneLib
