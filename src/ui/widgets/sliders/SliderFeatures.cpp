/*
 * Fills attribute tables with the entries through which slider feature settings are read and
 * written, and creates the feature objects by kind. An entry keeps no slider: its getter and
 * setter are handed the holder, find the feature's state in it by type, and reach one field
 * through a captured member pointer. The table for a kind therefore works only on compositions
 * that have a feature with that state; on others the access throws std::bad_cast. Text parsers are
 * attached in a second step, after the plain entry exists.
 */
#include "widgets/sliders/SliderFeatures.h"

#include "CException.h"
#include "DeclarativeUI/UIBuilderUtils.h"
#include "widgets/sliders/Sliders.h"

#include <typeinfo>

namespace Norvane::JuceNorvaneLib {

namespace {

// The state of a feature of the slider that holds the table: one registration serves every
// composition that has the feature.
template <class State>
State& StateOf(const AttributesHolder& inHolder)
{
    // A cast to a reference throws std::bad_cast by itself when the holder is no
    // SliderComposition, so a wrong holder and an absent feature reach the caller as the same
    // exception type.
    const auto& composition = dynamic_cast<const SliderComposition&>(inHolder);
    State* state = composition.FindFeature<State>();
    if (!state)
        throw std::bad_cast();
    // The state comes back mutable although the holder is const, which lets getters and setters
    // share this one lookup.
    return *state;
}

// One typed entry of a feature's state, given its name, field and default.
template <class State, class Field, class Stored>
void AddStateEntry(AttributeRegistry& ioTable, const std::string& inName, AttributeType inType,
                   Field State::*inField, Field inDefault, Stored (*inRead)(const AttributeValue&))
{
    // Default and field are both widened to Stored in the same way, so they compare equal when the
    // field is untouched: 0.075f becomes the same double on both sides, while the literal 0.075
    // would be a slightly different one. The lambdas capture the member pointer and the reader by
    // value, so they stay valid after this call returns.
    ioTable.Set(inName,
                {inType, AttributeValue(static_cast<Stored>(inDefault)),
                 [inField](const AttributesHolder& h) { return AttributeValue(static_cast<Stored>(StateOf<State>(h).*inField)); },
                 [inField, inRead](AttributesHolder& h, const AttributeValue& v) {
                     // The assignment comes after the conversion, so a reader that throws leaves
                     // the field as it was.
                     StateOf<State>(h).*inField = static_cast<Field>(inRead(v));
                 },
                 {}, 0});
}

// The readers are plain functions, one per stored type, because AddStateEntry takes a function
// pointer; their return type fixes the type the table keeps.
bool ReadBool(const AttributeValue& v) { return v.TruthValue(); }
int ReadInt(const AttributeValue& v) { return v.ToInt(); }
unsigned ReadUnsigned(const AttributeValue& v) { return v.ToUnsigned(); }
// Kept apart from ReadUnsigned for the 64-bit fields: where unsigned has 32 bits, a count of
// 4294967296 would not fit through that reader.
uint64_t ReadCount(const AttributeValue& v) { return v.ToUInt64(); }
// A float field takes only what a float holds: beyond it the conversion refuses the value (a
// double cast down would store an infinity).
double ReadFloat(const AttributeValue& v) { return v.ToFloat(); }
juce::Colour ReadColour(const AttributeValue& v) { return v.ToColour(); }

template <class State>
void AddBool(AttributeRegistry& t, const std::string& n, bool State::*f, bool d)
{
    AddStateEntry<State, bool, bool>(t, n, kAttributeBool, f, d, &ReadBool);
}
template <class State>
void AddInt(AttributeRegistry& t, const std::string& n, int State::*f, int d)
{
    AddStateEntry<State, int, int>(t, n, kAttributeInt, f, d, &ReadInt);
}
template <class State>
void AddUnsigned(AttributeRegistry& t, const std::string& n, unsigned State::*f, unsigned d)
{
    AddStateEntry<State, unsigned, unsigned>(t, n, kAttributeUnsigned, f, d, &ReadUnsigned);
}
// The one helper here whose field and table types differ: the state holds a float, the table a
// double. Reading widens without loss, and writing narrows a value that ReadFloat has already
// passed through ToFloat.
template <class State>
void AddFloat(AttributeRegistry& t, const std::string& n, float State::*f, float d)
{
    AddStateEntry<State, float, double>(t, n, kAttributeFloat, f, d, &ReadFloat);
}
template <class State>
void AddColour(AttributeRegistry& t, const std::string& n, juce::Colour State::*f, juce::Colour d)
{
    AddStateEntry<State, juce::Colour, juce::Colour>(t, n, kAttributeColour, f, d, &ReadColour);
}
// Takes no default, since the entry starts from an empty string. The getter builds its value from
// the address of the field, not from a copy made here, which is why this does not go through
// AddStateEntry.
template <class State>
void AddString(AttributeRegistry& t, const std::string& n, std::string State::*f)
{
    t.Set(n, {kAttributeString, std::string(),
              [f](const AttributesHolder& h) { return AttributeValue(&(StateOf<State>(h).*f)); },
              [f](AttributesHolder& h, const AttributeValue& v) {
                  // Converted before the state is looked up and changed, so a failed conversion
                  // leaves the old text in place.
                  const std::string text = v.ToString();
                  StateOf<State>(h).*f = text;
              },
              {}, 0});
}
// An int entry whose text form goes through a parser.
void SetParser(AttributeRegistry& ioTable, const std::string& inName,
               int (*inParse)(const std::string&, const std::string&))
{
    // The name must already be in the table, because the result of Find is dereferenced at once.
    // Working on a copy keeps the type, default, getter and setter; only the parser changes before
    // the entry is stored again under its name.
    AttributeEntry entry = *ioTable.Find(inName);
    // The context is passed on so that a parser can put it in front of its error message.
    entry.mParser = [inParse](const std::string& inText, const std::string& inContext) {
        return AttributeValue(inParse(inText, inContext));
    };
    ioTable.Set(inName, std::move(entry));
}

} // namespace

// The location is a fixed name plus the line passed in, so the exception points to the spot the
// caller chose and not to this function.
void ThrowSliderFeatureError(const std::string& inComponentName, const std::string& inText, int inLine)
{
    throw CException("(" + inComponentName + ") " + inText, "jucenorvanelib/src/widgets/sliders/SliderFeatures",
                     inLine);
}

// The comparison is exact, so "Circle" throws just as an unknown word does. The numbers are those
// mFaderShape holds; its default 0 is therefore a rectangle.
int FaderBase::ParseFaderShape(const std::string& inText, const std::string& inContext)
{
    if (inText == "rectangle")
        return 0;
    if (inText == "circle")
        return 1;
    NTHROW(inContext + ": Fader shape " + inText + " doesn't exists.");
}

// Matches case exactly, like ParseFaderShape. The field's default 0 means float samples, so
// changing these numbers would also change what the default selects.
int FeedbackBase::ParseFeedbackDataType(const std::string& inText, const std::string& inContext)
{
    if (inText == "float")
        return 0;
    if (inText == "byte")
        return 1;
    NTHROW(inContext + ": feedback-data-type unknown: " + inText);
}

// The defaults given here repeat the initialisers in FaderBase, and the other features follow the
// same pattern. Change both together, or the table will report a default that a new feature does
// not have.
void WithFader::RegisterAttributes(AttributeRegistry& t)
{
    DeclarativeUI::SmartComponent::DeclareImageAttribute(t, "fader-image");
    AddFloat<FaderBase>(t, "fader-size", &FaderBase::mFaderSize, 0.0f);
    AddInt<FaderBase>(t, "fader-shape", &FaderBase::mFaderShape, 0);
    // Must follow the AddInt for the same name, as SetParser extends an existing entry.
    SetParser(t, "fader-shape", &FaderBase::ParseFaderShape);
    AddColour<FaderBase>(t, "fader-color", &FaderBase::mFaderColour, juce::Colour(0x00000000u));
    AddBool<FaderBase>(t, "fader-glow", &FaderBase::mFaderGlow, false);
    AddFloat<FaderBase>(t, "fader-glow-size", &FaderBase::mFaderGlowSize, 17.0f);
    AddFloat<FaderBase>(t, "fader-inner-shadow-radius", &FaderBase::mFaderInnerShadowRadius, 0.0f);
    AddFloat<FaderBase>(t, "fader-corners-size", &FaderBase::mFaderCornersSize, 0.0f);
    AddBool<FaderBase>(t, "jump-to-mouse", &FaderBase::mJumpToMouse, true);
    AddBool<FaderBase>(t, "fader-with-text", &FaderBase::mFaderWithText, false);
}

void WithGhost::RegisterAttributes(AttributeRegistry& t)
{
    // The top byte of a juce::Colour number is alpha: 0x3f is 63 of 255, so the default is white
    // at about a quarter opacity.
    AddColour<GhostBase>(t, "ghost-color", &GhostBase::mGhostColour, juce::Colour(0x3fffffffu));
}

// Only the configurable fields get entries. The secondary index, the active flag and the last
// drawn value are working state and stay out of the table.
void WithSecondaryParam::RegisterAttributes(AttributeRegistry& t)
{
    AddBool<SecondaryParamBase>(t, "show-both-params", &SecondaryParamBase::mShowBothParams, false);
    AddColour<SecondaryParamBase>(t, "secondary-color", &SecondaryParamBase::mSecondaryColour,
                                  juce::Colour(0xffffffffu));
    AddBool<SecondaryParamBase>(t, "hide-secondary-tooltip", &SecondaryParamBase::mHideSecondaryTooltip, false);
}

// Also called by WithModulationDisplay, so an entry added here appears for that kind too.
void WithFeedback::RegisterAttributes(AttributeRegistry& t)
{
    AddBool<FeedbackBase>(t, "feedback-hide-main-param", &FeedbackBase::mFeedbackHideMainParam, false);
    AddColour<FeedbackBase>(t, "feedback-color", &FeedbackBase::mFeedbackColour, juce::Colour(0xffff0000u));
    AddBool<FeedbackBase>(t, "feedback-reverse", &FeedbackBase::mFeedbackReverse, false);
    // The counts are whole 64-bit values, read and written as such.
    AddStateEntry<FeedbackBase, uint64_t, uint64_t>(t, "feedback-history-size", kAttributeUnsigned,
                                                     &FeedbackBase::mFeedbackHistorySize, uint64_t{0}, &ReadCount);
    AddUnsigned<FeedbackBase>(t, "feedback-smooth-window", &FeedbackBase::mFeedbackSmoothWindow, 0u);
    AddInt<FeedbackBase>(t, "feedback-data-type", &FeedbackBase::mFeedbackDataType, 0);
    SetParser(t, "feedback-data-type", &FeedbackBase::ParseFeedbackDataType);
    // Reaches the configured offset only; mCurrentDataOffset is a separate field that this setter
    // does not touch.
    AddStateEntry<FeedbackBase, uint64_t, uint64_t>(t, "feedback-data-offset", kAttributeUnsigned,
                                                     &FeedbackBase::mFeedbackDataOffset, uint64_t{0}, &ReadCount);
    AddStateEntry<FeedbackBase, uint64_t, uint64_t>(t, "feedback-data-size", kAttributeUnsigned,
                                                     &FeedbackBase::mFeedbackDataSize, uint64_t{0}, &ReadCount);
}

void WithModulationDisplay::RegisterAttributes(AttributeRegistry& t)
{
    // The class derives from WithFeedback and needs both sets of entries.
    // RegisterSliderFeatureAttributes makes a single call for this kind, so without this line the
    // feedback names would be missing.
    WithFeedback::RegisterAttributes(t);
    using M = ModulationDisplayBase;
    AddColour<M>(t, "mod-color", &M::mModColour, juce::Colour(0xffe88723u));
    AddColour<M>(t, "mod-inactive-color", &M::mModInactiveColour, juce::Colour(0xffa0a0a0u));
    AddColour<M>(t, "mod-no-amount-color", &M::mModNoAmountColour, juce::Colour(0xffa0a0a0u));
    // Alpha 0 makes this default fully transparent, whatever its white colour bytes say.
    AddColour<M>(t, "mod-hover-color", &M::mModHoverColour, juce::Colour(0x00ffffffu));
    AddInt<M>(t, "mod-amount-click", &M::mModAmountClick, 0);
    AddInt<M>(t, "mod-base-click", &M::mModBaseClick, 1);
    // Adapts a parser that takes only the text to the two-argument form SetParser expects,
    // dropping the context. It must stay without captures, or it would no longer convert to a
    // function pointer.
    const auto mouseModifier = [](const std::string& inText, const std::string&) {
        return ISlider::ParseMouseModifier(inText);
    };
    SetParser(t, "mod-amount-click", mouseModifier);
    SetParser(t, "mod-base-click", mouseModifier);
    AddBool<M>(t, "mod-reverse", &M::mModReverse, false);
    AddFloat<M>(t, "mod-range-multiplier", &M::mModRangeMultiplier, 1.0f);
    AddFloat<M>(t, "mod-dead-zone", &M::mModDeadZone, 0.075f);
    AddBool<M>(t, "show-empty-amount", &M::mShowEmptyAmount, false);
    AddBool<M>(t, "use-dest-index-as-feedback-offset", &M::mUseDestIndexAsFeedbackOffset, false);
}

// The fourth field of the state, mAlphaRange, has no entry, so it cannot be set by name through
// this table.
void WithVaryingColor::RegisterAttributes(AttributeRegistry& t)
{
    AddFloat<VaryingColorBase>(t, "min-alpha", &VaryingColorBase::mMinAlpha, 0.5f);
    AddFloat<VaryingColorBase>(t, "max-alpha", &VaryingColorBase::mMaxAlpha, 1.0f);
    AddFloat<VaryingColorBase>(t, "alpha-origin", &VaryingColorBase::mAlphaOrigin, 0.5f);
}

// Adds one entry per call, unlike its namesakes, so the caller lists the names and fields:
// RegisterSliderFeatureAttributes calls it once for the upper and once for the lower margin.
void WithParamConstrainer::RegisterAttributes(AttributeRegistry& ioTable, const std::string& inName,
                                              float ParamConstrainerBase::*inField, float inDefault)
{
    AddFloat<ParamConstrainerBase>(ioTable, inName, inField, inDefault);
}

void WithSwitch::RegisterAttributes(AttributeRegistry& t)
{
    DeclarativeUI::SmartComponent::DeclareImageAttribute(t, "switch-img");
    AddFloat<SwitchBase>(t, "switch-sensitivity", &SwitchBase::mSensitivity, 0.0f);
    AddBool<SwitchBase>(t, "switch-on-min", &SwitchBase::mOnAtMin, true);
    // Through the table the on value is a truth: 1 or 0.
    t.Set("switch-on-state",
          {kAttributeFloat, AttributeValue(1.0),
           [](const AttributesHolder& h) { return AttributeValue(static_cast<double>(StateOf<SwitchBase>(h).mOnValue)); },
           [](AttributesHolder& h, const AttributeValue& v) {
               const bool on = v.TruthValue();
               StateOf<SwitchBase>(h).SetOnValue(on ? 1.0f : 0.0f);
           },
           {}, 0});
    AddString<SwitchBase>(t, "tooltip-on", &SwitchBase::mTooltipOn);
    AddString<SwitchBase>(t, "tooltip-off", &SwitchBase::mTooltipOff);
}

void WithHighlightedRegion::RegisterAttributes(AttributeRegistry& t)
{
    AddColour<HighlightedRegionBase>(t, "highlight-color", &HighlightedRegionBase::mHighlightColour,
                                     juce::Colour(0xffffff00u));
    AddBool<HighlightedRegionBase>(t, "highlight-edit-range", &HighlightedRegionBase::mEditRange, true);
}

// The caller owns the result, which keeps a reference to the slider, so the slider must outlive
// it. Init is not called here.
std::unique_ptr<SliderFeature> CreateSliderFeature(SliderFeatureKind inKind, ISlider& inSlider)
{
    switch (inKind)
    {
    case SliderFeatureKind::Fader: return std::make_unique<WithFader>(inSlider);
    case SliderFeatureKind::Ghost: return std::make_unique<WithGhost>(inSlider);
    case SliderFeatureKind::SecondaryParam: return std::make_unique<WithSecondaryParam>(inSlider);
    case SliderFeatureKind::Feedback: return std::make_unique<WithFeedback>(inSlider);
    // One object covers the feedback as well, since WithModulationDisplay is itself a
    // WithFeedback.
    case SliderFeatureKind::ModulationDisplay: return std::make_unique<WithModulationDisplay>(inSlider);
    case SliderFeatureKind::Magnetism: return std::make_unique<WithMagnetism>(inSlider);
    case SliderFeatureKind::HideOnDefaultValue: return std::make_unique<WithHideOnDefaultValue>(inSlider);
    case SliderFeatureKind::VaryingColor: return std::make_unique<WithVaryingColor>(inSlider);
    case SliderFeatureKind::MappedSensitivity: return std::make_unique<WithMappedSensitivity>(inSlider);
    case SliderFeatureKind::ParamConstrainer: return std::make_unique<WithParamConstrainer>(inSlider);
    case SliderFeatureKind::CustomResetValue: return std::make_unique<WithCustomResetValue>(inSlider);
    case SliderFeatureKind::Switch: return std::make_unique<WithSwitch>(inSlider);
    case SliderFeatureKind::Discretization: return std::make_unique<WithDiscretization>(inSlider);
    case SliderFeatureKind::HighlightedRegion: return std::make_unique<WithHighlightedRegion>(inSlider);
    case SliderFeatureKind::NotifyOnMouseUp: return std::make_unique<WithNotifyOnMouseUp>(inSlider);
    }
    // Reached only by a number outside the listed kinds. With no default label in the switch,
    // compilers that check enum switches can warn when a new kind is not handled.
    NTHROW("unknown slider feature " + std::to_string(static_cast<int>(inKind)));
}

// Needs no slider, because the functions it calls are static and the entries find their state
// later. A new kind has to be added both here and in CreateSliderFeature.
void RegisterSliderFeatureAttributes(SliderFeatureKind inKind, AttributeRegistry& ioTable)
{
    switch (inKind)
    {
    case SliderFeatureKind::Fader: WithFader::RegisterAttributes(ioTable); break;
    case SliderFeatureKind::Ghost: WithGhost::RegisterAttributes(ioTable); break;
    case SliderFeatureKind::SecondaryParam: WithSecondaryParam::RegisterAttributes(ioTable); break;
    case SliderFeatureKind::Feedback: WithFeedback::RegisterAttributes(ioTable); break;
    case SliderFeatureKind::ModulationDisplay: WithModulationDisplay::RegisterAttributes(ioTable); break;
    case SliderFeatureKind::VaryingColor: WithVaryingColor::RegisterAttributes(ioTable); break;
    case SliderFeatureKind::ParamConstrainer:
        WithParamConstrainer::RegisterAttributes(ioTable, "constrain-upper-margin",
                                                 &ParamConstrainerBase::mConstrainUpperMargin, 0.0f);
        WithParamConstrainer::RegisterAttributes(ioTable, "constrain-lower-margin",
                                                 &ParamConstrainerBase::mConstrainLowerMargin, 0.0f);
        break;
    case SliderFeatureKind::Switch: WithSwitch::RegisterAttributes(ioTable); break;
    case SliderFeatureKind::HighlightedRegion: WithHighlightedRegion::RegisterAttributes(ioTable); break;
    case SliderFeatureKind::HideOnDefaultValue:
        // The key is matched as spelled here, with a double "d"; another spelling would be a
        // different attribute name.
        AddColour<HideOnDefaultValueBase>(ioTable, "hidding-color", &HideOnDefaultValueBase::mHidingColour,
                                          juce::Colour(0xff555555u));
        break;
    case SliderFeatureKind::MappedSensitivity:
        AddBool<MappedSensitivityBase>(ioTable, "bipolar-sensitivity", &MappedSensitivityBase::mBipolarSensitivity,
                                       false);
        break;
    case SliderFeatureKind::CustomResetValue:
        // Covers the value only; mUseCustomReset has no entry in the table.
        AddFloat<CustomResetValueBase>(ioTable, "custom-reset-value", &CustomResetValueBase::mCustomResetValue, 0.5f);
        break;
    case SliderFeatureKind::Discretization:
        AddInt<DiscretizationBase>(ioTable, "steps", &DiscretizationBase::mSteps, -1);
        break;
    // These two kinds have no entries but must be listed, or they would fall into the default case
    // and throw.
    case SliderFeatureKind::Magnetism:
    case SliderFeatureKind::NotifyOnMouseUp: break;
    // Because of this default label, a kind forgotten above can compile without a warning and
    // shows up only when its registration throws.
    default: NTHROW("unknown slider feature " + std::to_string(static_cast<int>(inKind)));
    }
}

} // namespace Norvane::JuceNorvaneLib
