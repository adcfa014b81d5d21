/*
 * Gives slider views a common base that joins a SmartComponent, a parameter binding and a set of
 * slider attributes. Its drawing and dragging hooks hold plain defaults, which a view such as a
 * knob overrides where it needs its own behaviour. Mouse events go on to SmartComponent, while
 * value texts and tooltips come from the parameter binding. A reset timer belongs to each slider
 * and is stopped before the slider goes.
 */
#include "widgets/sliders/ISlider.h"

#include "CException.h"
#include "DeclarativeUI/TooltipManager.h"

namespace Norvane::JuceNorvaneLib {

using namespace DeclarativeUI;

void ISliderTimerReset::Arm(float inStartValue) { mStartValue = inStartValue; }
// Stopping on the first tick makes the timer one-shot: it has to be started again for another
// callback.
void ISliderTimerReset::timerCallback() { stopTimer(); }

// IViewControlled receives this before the ISlider part is built, so its constructor must not call
// back into the slider through that pointer.
ISlider::ISlider(const std::string& inName, const ISliderAttribute& inAttributes,
                 IParameterControllerGenerator* inGenerator, const std::vector<int32_t>& inParamIds)
    : SmartComponent(inName), IViewControlled(inGenerator, inParamIds, this), ISliderAttribute(inAttributes),
      mResetTimer(*this)
{
}
// The timer was built with this slider, so it is stopped before any member is destroyed.
ISlider::~ISlider() { mResetTimer.stopTimer(); }

void ISlider::SetParamIdxToPaint(int inIndex) { mParamIdxToPaint = inIndex; }
juce::Rectangle<float> ISlider::GetValueBounds(float, int) { return {}; }
void ISlider::DrawValueRange(juce::Graphics&, float, float, juce::Colour, juce::Colour, bool) {}
void ISlider::DrawHighlightedRegion(juce::Graphics&, float, float, juce::Colour, juce::Colour, HighlightFlags) {}
void ISlider::DrawSecondaryValue(juce::Graphics&, float, juce::Colour, juce::Colour, int) {}
// The bounds are ignored and the whole component is repainted, which is correct for any view; an
// override can narrow the area.
void ISlider::RepaintValueRange(float, float) { repaint(); }
void ISlider::RepaintModulationRange(std::pair<float, float>, std::pair<float, float>) { repaint(); }
// Modulation is drawn as a secondary value, so a view that overrides only DrawSecondaryValue shows
// both.
void ISlider::DrawModulatedValue(juce::Graphics& g, float inModulation, juce::Colour inColour,
                                 juce::Colour inSecondColour, int inParamId)
{
    DrawSecondaryValue(g, inModulation, inColour, inSecondColour, inParamId);
}
void ISlider::InitFromXml(rapidxml::xml_node<char>*, UIBuilderContext&) {}
bool ISlider::HandleFeatureMouseEvent(int, const juce::MouseEvent&, int&) { return false; }
bool ISlider::IsPointerInActiveArea() { return true; }
// This constant is a marker that selects the built-in drag step, not a step to multiply by.
float ISlider::GetDragSensitivity(const juce::MouseEvent&, int) { return kBuiltInSensitivity; }
// The sum is not limited here: base 0.9 with change 0.2 gives about 1.1, so a caller that needs 0
// to 1 must clamp it.
DraggedValue ISlider::ComputeDraggedValue(float inBase, float inChange, int) { return {inBase + inChange, false}; }
float ISlider::SetParamValueNormalized(float inValue, int, const Norvane::MappingTools::Mapping&, bool) { return inValue; }
// With false, JUCE does not count child components: a pointer over a child does not make the value
// draggable.
bool ISlider::IsValueDraggable() { return isMouseOver(false); }

void ISlider::UpdateViewFromModel(int32_t) {}
// One ghost value serves the whole slider: the parameter id is ignored and the last call wins.
void ISlider::SetGhostValue(int32_t, float inValue) { mGhostValue = inValue; }
// The qualified name picks the parameter binding's version; an unqualified call would enter this
// override again without end.
std::string ISlider::GetValueText(int32_t inParamId) { return IViewControlled::GetValueText(inParamId); }
void ISlider::FillTooltip(std::vector<TooltipEntry>& outEntries) { IViewControlled::FillTooltip(outEntries); }
void ISlider::UpdateMappingFromParam(int32_t, int32_t) {}
// SmartComponent's background is deliberately not called up from here, so a view paints its own by
// overriding this.
void ISlider::PaintBackground(juce::Graphics&) {}
// Records the height once the children are loaded; a later resize does not update it here.
void ISlider::UpdateAfterChildrenLoading() { mHeightAtLoad = getHeight(); }
const AttributeRegistry& ISlider::GetAttributes() const { return SmartComponent::GetAttributes(); }

// A view that overrides one of these mouse handlers must call the base version itself if
// SmartComponent is still to see the event.
void ISlider::mouseMove(const juce::MouseEvent& e) { SmartComponent::mouseMove(e); }
void ISlider::mouseEnter(const juce::MouseEvent& e) { SmartComponent::mouseEnter(e); }
void ISlider::mouseExit(const juce::MouseEvent& e) { SmartComponent::mouseExit(e); }
void ISlider::mouseDown(const juce::MouseEvent& e) { SmartComponent::mouseDown(e); }
void ISlider::mouseDrag(const juce::MouseEvent& e) { SmartComponent::mouseDrag(e); }
void ISlider::mouseUp(const juce::MouseEvent& e) { SmartComponent::mouseUp(e); }
void ISlider::mouseDoubleClick(const juce::MouseEvent& e) { SmartComponent::mouseDoubleClick(e); }
void ISlider::mouseWheelMove(const juce::MouseEvent& e, const juce::MouseWheelDetails& w) { SmartComponent::mouseWheelMove(e, w); }

void ISlider::ReadSliderAttributes(rapidxml::xml_node<char>*, UIBuilderContext&, ISliderAttribute&) {}
int ISlider::ReadMouseModifierAttribute(const std::string&, rapidxml::xml_node<char>*, rapidxml::xml_node<char>*,
                                        int inDefault, UIBuilderContext&)
{
    return inDefault;
}
int ISlider::ParseMouseModifier(const std::string&) { return 0; }
const std::string& ISlider::GetLinearMappingName()
{
    // A function-local static is built on first use and lives until the program ends, so the
    // returned reference stays valid for callers.
    static const std::string name = "linear";
    return name;
}

void ISlider::StartDrag(const juce::MouseEvent&, int, float) {}
float ISlider::MouseDrag(const juce::MouseEvent&, int, float inSliderValue, float, bool, bool) { return inSliderValue; }
float ISlider::GetMouseDelta(const juce::MouseEvent&) const { return 0.0f; }
// At 0.004 a step, 250 steps cover the normalised range from 0 to 1.
float ISlider::ComputeDragStep(const juce::MouseEvent&, int) { return 0.004f; }
void ISlider::SetValueNormalized(float) {}
float ISlider::ApplyNormalizedValue(float inSliderValue, int, bool, bool) { return inSliderValue; }
void ISlider::SetValueThroughFeatures(float, int) {}
float ISlider::GetParamValueNormalized(int) { return 0.0f; }
float ISlider::GetDisplayedValue() { return 0.0f; }
void ISlider::MoveInParent(float) {}
bool ISlider::IsLearnHighlightShown(int) const { return false; }
MidiAssignable* ISlider::GetPaintedMidiAssignable() { return nullptr; }
float ISlider::ComputeFineRemainder(float, const Norvane::MappingTools::Mapping&) { return 0.0f; }

bool ISlider::CreateSignalOnDemand(const std::string& inName) { return SmartComponent::CreateSignalOnDemand(inName); }
void ISlider::InitSlider() {}
float ISlider::ScreenCoordinate(const juce::MouseEvent&) const { return 0.0f; }
float ISlider::ComponentCoordinate(const juce::MouseEvent&) const { return 0.0f; }
// The mapping is returned by value, so changes to the result leave mMapping as it was.
Norvane::MappingTools::Mapping ISlider::MappingFor(int, bool) { return mMapping; }
void ISlider::PlacePointerAfterDrag(const juce::MouseEvent&) {}

bool PaintSliderHighlight(const MidiAssignable&, juce::Graphics&) { return false; }
// The alpha byte is 0, so this white is fully transparent and filling with it leaves the picture
// unchanged.
juce::Colour GetSliderHighlightColour(const MidiAssignable&) { return juce::Colour(0x00ffffffu); }

} // namespace Norvane::JuceNorvaneLib
