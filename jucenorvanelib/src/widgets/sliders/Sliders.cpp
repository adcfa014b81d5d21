/*
 * Supplies a one-row slider type table and a template that joins a slider view class with
 * SliderComposition. Painting, mouse, drag, tooltip, ghost value and attribute calls on a composed
 * slider go straight to the view's own implementation. The composition's hooks give neutral
 * answers: nothing drawn, no event handled, the built-in sensitivity, the view's own attribute
 * table. The creation functions return null whatever they are given.
 */
#include "widgets/sliders/Sliders.h"

#include "CException.h"
#include "DeclarativeUI/TooltipManager.h"
#include "widgets/sliders/SliderViews.h"

namespace Norvane::JuceNorvaneLib {

using namespace DeclarativeUI;

const std::vector<SliderTypeRow>& GetSliderTypeTable()
{
    // Built on the first call and kept until the program ends, so references and pointers to its
    // row stay valid after the call.
    static const std::vector<SliderTypeRow> table{{"", "NoFeature", 0, {}}};
    return table;
}

// The name plays no part in the result: each lookup yields the first row. The pointer is never
// null, because the table always holds one row, and the caller must not delete it.
const SliderTypeRow* FindSliderType(const std::string&) { return &GetSliderTypeTable().front(); }

// Only stores its arguments. SliderComposer passes *this while it is still being constructed, so
// calling into the slider from here would reach an unfinished object.
SliderComposition::SliderComposition(ISlider& inSlider, const SliderTypeRow& inRow) : mSlider(inSlider), mRow(inRow) {}
SliderComposition::~SliderComposition() = default;
void SliderComposition::PaintFeatures(juce::Graphics&) {}
bool SliderComposition::FeaturesHandleMouse(int, const juce::MouseEvent&, int&) { return false; }
float SliderComposition::FeaturesDragSensitivity(const juce::MouseEvent&, int) { return ISlider::kBuiltInSensitivity; }
DraggedValue SliderComposition::FeaturesFilterDraggedValue(float, float, int) { return {}; }
void SliderComposition::FeaturesUpdateFromModel(int) {}
void SliderComposition::ComposeTooltip(std::vector<TooltipEntry>&) {}
bool SliderComposition::FeaturesSetGhostValue(int, float) { return false; }
const AttributeRegistry& SliderComposition::ComposedAttributes(const AttributeRegistry& inViewTable) const
{
    // Hands back the very reference it was given, so the result lives only as long as the caller's
    // table.
    return inViewTable;
}

template <class View>
SliderComposer<View>::SliderComposer(const std::string& inName, const SliderTypeRow& inRow,
                                     const ISliderAttribute& inAttributes, IParameterControllerGenerator* inGenerator,
                                     const std::vector<int32_t>& inParamIds)
    : View(inName, inAttributes, inGenerator, inParamIds), SliderComposition(*this, inRow)
{
}
template <class View>
SliderComposer<View>::~SliderComposer() = default;
template <class View>
SliderComposer<View>* SliderComposer<View>::Create(rapidxml::xml_node<char>*, const std::string&, const SliderTypeRow&,
                                                   const std::string&, juce::Component*, UIBuilderContext&)
{
    return nullptr;
}
template <class View>
void SliderComposer<View>::PaintBackground(juce::Graphics& g)
{
    // The View:: qualifier picks the base version directly. An unqualified call would find this
    // override again and recurse without end; the same holds for the forwarding methods below.
    View::PaintBackground(g);
}
template <class View>
bool SliderComposer<View>::HandleFeatureMouseEvent(int inKind, const juce::MouseEvent& inEvent, int& ioParamId)
{
    return View::HandleFeatureMouseEvent(inKind, inEvent, ioParamId);
}
template <class View>
float SliderComposer<View>::GetDragSensitivity(const juce::MouseEvent& inEvent, int inParamId)
{
    return View::GetDragSensitivity(inEvent, inParamId);
}
template <class View>
DraggedValue SliderComposer<View>::ComputeDraggedValue(float inBase, float inChange, int inParamId)
{
    return View::ComputeDraggedValue(inBase, inChange, inParamId);
}
template <class View>
void SliderComposer<View>::UpdateViewFromModel(int32_t inParamId)
{
    View::UpdateViewFromModel(inParamId);
}
template <class View>
void SliderComposer<View>::FillTooltip(std::vector<TooltipEntry>& outEntries)
{
    View::FillTooltip(outEntries);
}
template <class View>
void SliderComposer<View>::SetGhostValue(int32_t inParamId, float inValue)
{
    View::SetGhostValue(inParamId, inValue);
}
template <class View>
const AttributeRegistry& SliderComposer<View>::GetAttributes() const
{
    return View::GetAttributes();
}

// The template's member bodies are in this .cpp, so other source files can link only against the
// views instantiated here. A further view needs its own line, and a constructor taking the name,
// attributes, generator and parameter ids.
template class SliderComposer<ISlider>;
template class SliderComposer<SoftBar>;
template class SliderComposer<SoftKnob>;
template class SliderComposer<SoftImageKnob>;
template class SliderComposer<SlidingKnob>;
template class SliderComposer<ImageSlider>;
template class SliderComposer<TextSlider>;
template class SliderComposer<ImageTextSlider>;

bool IsSliderViewName(const std::string& inElementName)
{
    // Matches whole names, case included: "softknob" is accepted, "SoftKnob" and "softknob2" are
    // not. The list is separate from the instantiations above, so adding a view there does not
    // make its name known here.
    return inElementName == "slider" || inElementName == "softbar" || inElementName == "softknob" ||
           inElementName == "softimageknob" || inElementName == "slidingknob" || inElementName == "imageslider" ||
           inElementName == "textslider" || inElementName == "imagetextslider";
}

SmartComponent* CreateSlider(juce::Component*, rapidxml::xml_node<char>*, const std::string&, UIBuilderContext&)
{
    return nullptr;
}
SmartComponent* DispatchSliderView(const std::string&, const std::string&, rapidxml::xml_node<char>*,
                                   const std::string&, juce::Component*, UIBuilderContext&)
{
    return nullptr;
}
SmartComponent* CreateNoFeatureSlider(const std::string&, const std::string&, rapidxml::xml_node<char>*,
                                      const std::string&, juce::Component*, UIBuilderContext&)
{
    return nullptr;
}

} // namespace Norvane::JuceNorvaneLib
