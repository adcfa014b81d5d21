#pragma once

#include "DeclarativeUI/ParametersAttributes.h"
#include "widgets/sliders/ISlider.h"
#include "widgets/sliders/SliderFeatures.h"

#include <rapidxml/rapidxml.hpp>

#include <array>
#include <cstddef>
#include <memory>
#include <string>
#include <vector>

namespace Norvane::JuceNorvaneLib {

class IMidiAssignmentManager;

// One row of the slider type table: the value of "type", the name of the feature set and its
// features in the order the composition asks them.
struct SliderTypeRow
{
    static constexpr std::size_t kMaxFeatures = 3;

    const char* mType;
    const char* mTagName;
    std::size_t mFeatureCount;
    std::array<SliderFeatureKind, kMaxFeatures> mFeatures;
};

// Every slider type, in the order the factory compares them; the first row (empty type) has no
// features.
const std::vector<SliderTypeRow>& GetSliderTypeTable();
// The row of a type name (exact, case-sensitive; "" and "slider" give the first row), or null.
const SliderTypeRow* FindSliderType(const std::string& inType);

// The feature list of a slider: built from one type row when the slider is made, asked in order
// by the composition's hooks. The composition forwards its hooks here; the view answers what the
// features leave.
class SliderComposition
{
public:
    SliderComposition(ISlider& inSlider, const SliderTypeRow& inRow);
    virtual ~SliderComposition();

    const SliderTypeRow& GetTypeRow() const { return mRow; }
    const std::string& GetViewName() const { return mViewName; }
    const std::vector<std::unique_ptr<SliderFeature>>& GetFeatures() const { return mFeatures; }

    // The first feature of a class (a feature, a state base or an interface), or null.
    template <class T>
    T* FindFeature() const
    {
        for (const auto& feature : mFeatures)
            if (auto* found = dynamic_cast<T*>(feature.get()))
                return found;
        return nullptr;
    }

    // Appends a feature after those of the type (a later kind not in the table yet, or a test's).
    void AddFeature(std::unique_ptr<SliderFeature> inFeature) { mFeatures.push_back(std::move(inFeature)); }

    bool mShowStandardTooltip = true;

protected:
    // The hooks, each asking the features in order (first answer wins where one answer counts).
    void PaintFeatures(juce::Graphics& g);
    bool FeaturesHandleMouse(int inKind, const juce::MouseEvent& inEvent, int& ioParamId);
    float FeaturesDragSensitivity(const juce::MouseEvent& inEvent, int inParamId);
    DraggedValue FeaturesFilterDraggedValue(float inBase, float inChange, int inParamId);
    void FeaturesUpdateFromModel(int inParamId);
    void ComposeTooltip(std::vector<ParamTooltipEntry>& ioEntries);
    bool FeaturesSetGhostValue(int inParamId, float inValue);
    // The composed attribute table of this view and type (built once per pair).
    const AttributeRegistry& ComposedAttributes(const AttributeRegistry& inViewTable, const char* inViewName) const;

    ISlider& mSlider;
    const SliderTypeRow& mRow;
    std::string mViewName;
    std::vector<std::unique_ptr<SliderFeature>> mFeatures;
};

// A view joined with the features of one slider type. One class per view: the type is data.
template <class View>
class SliderComposer final : public View, public SliderComposition
{
public:
    SliderComposer(const std::string& inName, const SliderTypeRow& inRow, const ISliderAttribute& inAttributes,
                   DeclarativeUI::IParameterControllerGenerator* inGenerator, const std::vector<int32_t>& inParamIds);
    ~SliderComposer() override;

    // Builds, configures and binds the slider of the element: the only way compositions are made.
    // Throws CException (nothing is left behind).
    static SliderComposer* Create(rapidxml::xml_node<char>* inElement, const std::string& inComponentName,
                                  const SliderTypeRow& inRow, const std::string& inViewName,
                                  juce::Component* inParent, DeclarativeUI::UIBuilderContext& ioContext,
                                  DeclarativeUI::IParameterControllerGenerator* inGenerator = nullptr);

    void PaintBackground(juce::Graphics& g) override;
    bool HandleFeatureMouseEvent(int inKind, const juce::MouseEvent& inEvent, int& ioParamId) override;
    float GetDragSensitivity(const juce::MouseEvent& inEvent, int inParamId) override;
    DraggedValue ComputeDraggedValue(float inBase, float inChange, int inParamId) override;
    void UpdateViewFromModel(int32_t inParamId) override;
    void FillTooltip(std::vector<ParamTooltipEntry>& outEntries) override;
    void SetGhostValue(int32_t inParamId, float inValue) override;
    void EndFeatureGestures() override;
    const AttributeRegistry& GetAttributes() const override;
};

// The attribute table of the compositions of a view and a type: a copy of the view's table named
// after the view's element name, then "show-standard-tooltip", "type" and the features' entries in
// the row's order. Built once per view name and row, on first use from any thread; a build that
// throws leaves nothing behind, and the next call builds again.
const AttributeRegistry& GetComposedAttributes(const AttributeRegistry& inViewTable, const char* inViewName,
                                               const SliderTypeRow& inRow);

// The feature of class T (a feature, its state or an interface such as ModulationManagerDest or
// Highlightable) that a component offers: the first such feature of a slider composition, else
// the component itself when it is a T; null otherwise.
template <class T>
T* FindSliderFeature(juce::Component* inComponent)
{
    if (auto* composition = dynamic_cast<SliderComposition*>(inComponent))
        if (T* feature = composition->FindFeature<T>())
            return feature;
    return dynamic_cast<T*>(inComponent);
}

// ---- The factory ----

// Whether the GUI builder takes an element of this tag for a slider beyond the tags "slider" and
// "softbar", which it tests itself: the six other view names.
bool IsSliderViewTag(const std::string& inTagName);

// The slider of an element whose name is a slider view: the view from the element name (or
// "view" on a "slider" element), the features from "type". Throws CException for an unknown view
// or type. The caller owns the result. The parameter controllers come from the generator, or the
// context's when it is null.
DeclarativeUI::SmartComponent* CreateSlider(juce::Component* inParent, rapidxml::xml_node<char>* inElement,
                                            const std::string& inComponentName,
                                            DeclarativeUI::UIBuilderContext& ioContext,
                                            DeclarativeUI::IParameterControllerGenerator* inGenerator = nullptr);
// The composition of a view name and a type name (not empty), or null when either is unknown.
DeclarativeUI::SmartComponent* DispatchSliderView(const std::string& inViewName, const std::string& inType,
                                                  rapidxml::xml_node<char>* inElement,
                                                  const std::string& inComponentName, juce::Component* inParent,
                                                  DeclarativeUI::UIBuilderContext& ioContext,
                                                  DeclarativeUI::IParameterControllerGenerator* inGenerator = nullptr);
// The feature-less composition of a view, or null for an unknown view.
DeclarativeUI::SmartComponent* CreateNoFeatureSlider(const std::string& inViewName, const std::string& inType,
                                                     rapidxml::xml_node<char>* inElement,
                                                     const std::string& inComponentName, juce::Component* inParent,
                                                     DeclarativeUI::UIBuilderContext& ioContext,
                                                     DeclarativeUI::IParameterControllerGenerator* inGenerator = nullptr);

} // namespace Norvane::JuceNorvaneLib
