/*
 * Supplies state changes for the slider features: the modulation display and the highlighted
 * region update their own fields, while the ghost feature leaves its value to the slider.
 */
#include "widgets/sliders/SliderFeatures.h"

#include "CException.h"

namespace Norvane::JuceNorvaneLib {

int FaderBase::ParseFaderShape(const std::string&, const std::string&) { return 0; }
int FeedbackBase::ParseFeedbackDataType(const std::string&, const std::string&) { return 0; }

void WithFader::RegisterAttributes(AttributeRegistry&) {}
// False hands the value back to the slider, whose own SetGhostValue stores it.
bool WithGhost::SetGhostValue(int, float) { return false; }
void WithGhost::RegisterAttributes(AttributeRegistry&) {}
void WithSecondaryParam::RegisterAttributes(AttributeRegistry&) {}
void WithFeedback::RegisterAttributes(AttributeRegistry&) {}
void WithModulationDisplay::RegisterAttributes(AttributeRegistry&) {}
// Only the flag changes; no repaint is asked for here.
void WithModulationDisplay::SetHasModulation(bool inOn) { mHasModulation = inOn; }
void WithVaryingColor::RegisterAttributes(AttributeRegistry&) {}
void WithParamConstrainer::RegisterAttributes(AttributeRegistry&, const std::string&, float ParamConstrainerBase::*,
                                              float)
{
}
void WithSwitch::RegisterAttributes(AttributeRegistry&) {}
void WithHighlightedRegion::RegisterAttributes(AttributeRegistry&) {}
// Both ends return to -1, their initial value, which lies outside the normalised range; a second
// call changes nothing.
void WithHighlightedRegion::RemoveHighlight() { mRegionFrom = mRegionTo = -1.0f; }

std::unique_ptr<SliderFeature> CreateSliderFeature(SliderFeatureKind, ISlider&) { return nullptr; }
void RegisterSliderFeatureAttributes(SliderFeatureKind, AttributeRegistry&) {}

} // namespace Norvane::JuceNorvaneLib
