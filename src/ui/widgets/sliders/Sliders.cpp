/*
 * Builds the slider components of the GUI from XML elements, joining one of eight views with the
 * behaviours listed in a table row for the element's "type". CreateSlider picks the view and type
 * and goes through the view table to SliderComposer::Create, which reads the parameters, makes the
 * slider, binds it and brings it up to date. From then on the view's virtual hooks run in
 * SliderComposer, which asks the features in row order and falls back on the view or on ISlider.
 * Type rows are told apart by their address, both when the featureless row is tested for and in
 * the key of the shared attribute tables.
 */
#include "widgets/sliders/Sliders.h"

#include "CException.h"
#include "DeclarativeUI/TooltipManager.h"
#include "DeclarativeUI/UIBuilderUtils.h"
#include "xml_tools.h"
#include "widgets/sliders/SliderViews.h"

#include <map>
#include <mutex>
#include <utility>

namespace Norvane::JuceNorvaneLib {

using namespace DeclarativeUI;

namespace {

using K = SliderFeatureKind;

// Copies the kinds one by one into the row's fixed array, so a list may hold at most kMaxFeatures
// entries. The order of the list is kept, and it becomes the order in which a slider asks its
// features.
SliderTypeRow Row(const char* inType, const char* inTag, std::initializer_list<SliderFeatureKind> inFeatures)
{
    SliderTypeRow row{inType, inTag, inFeatures.size(), {}};
    std::size_t index = 0;
    for (SliderFeatureKind kind : inFeatures)
        row.mFeatures[index++] = kind;
    return row;
}

} // namespace

const std::vector<SliderTypeRow>& GetSliderTypeTable()
{
    // Built once, on the first call, and kept for the process. Other code holds pointers and
    // references to these rows, so the vector must not be changed after it is built. The
    // featureless row has to stay first, since FindSliderType and the factory functions reach it
    // through front().
    static const std::vector<SliderTypeRow> table{
        Row("", "NoFeature", {}),
        Row("fader", "Fader", {K::Fader}),
        Row("double", "Double", {K::SecondaryParam}),
        Row("modulation", "Modulation", {K::ModulationDisplay}),
        Row("ghost", "Ghost", {K::Ghost}),
        Row("ghostfader", "GhostFader", {K::Ghost, K::Fader, K::Discretization}),
        Row("magnetic", "Magnetic", {K::Magnetism}),
        Row("doublemagnetic", "DoubleMagnetic", {K::SecondaryParam, K::Magnetism}),
        Row("magneticfader", "MagneticFader", {K::Magnetism, K::Fader}),
        Row("magneticmodulation", "MagneticModulation", {K::Magnetism, K::ModulationDisplay}),
        Row("hiddenandvarying", "HiddenAndVarying", {K::HideOnDefaultValue, K::VaryingColor}),
        Row("mapped_sensitivity", "MappedSensitivity", {K::MappedSensitivity}),
        Row("doubleandmod", "DoubleAndModulation", {K::ModulationDisplay, K::SecondaryParam}),
        Row("modfader", "ModulationFader", {K::ModulationDisplay, K::Fader}),
        Row("doublemodfader", "DoubleModulationFader", {K::ModulationDisplay, K::Fader, K::SecondaryParam}),
        Row("constrained", "Constrained", {K::ParamConstrainer}),
        Row("customreset", "CustomReset", {K::CustomResetValue}),
        Row("switch", "Switch", {K::Switch}),
        Row("discretized", "Discretized", {K::Discretization}),
        Row("highlight", "Highlight", {K::HighlightedRegion}),
        Row("modulationhighlight", "ModulationHighlight", {K::ModulationDisplay, K::HighlightedRegion}),
        Row("magneticmodulationhighlight", "MagneticModulationHighlight",
            {K::Magnetism, K::ModulationDisplay, K::HighlightedRegion}),
        Row("mouseupnotifier", "MouseUpNotifier", {K::NotifyOnMouseUp}),
        Row("magneticswitch", "MagneticSwitch", {K::Magnetism, K::Switch}),
        Row("magneticfaderswitch", "MagneticFaderSwitch", {K::Magnetism, K::Fader, K::Switch}),
    };
    return table;
}

const SliderTypeRow* FindSliderType(const std::string& inType)
{
    // The scan starts at index 1 because row 0 has the empty type and is answered before the loop.
    // The result points into the static table, so it stays valid and can be compared by address.
    const std::vector<SliderTypeRow>& table = GetSliderTypeTable();
    if (inType.empty() || inType == "slider")
        return &table.front();
    for (std::size_t index = 1; index < table.size(); ++index)
        if (inType == table[index].mType)
            return &table[index];
    return nullptr;
}

// ---- The composition's hooks ----

SliderComposition::SliderComposition(ISlider& inSlider, const SliderTypeRow& inRow) : mSlider(inSlider), mRow(inRow)
{
    // Row order decides who is asked first: "ghostfader" creates Ghost, then Fader, then
    // Discretization, and Ghost can answer a mouse event before Fader sees it.
    for (std::size_t index = 0; index < mRow.mFeatureCount; ++index)
        mFeatures.push_back(CreateSliderFeature(mRow.mFeatures[index], mSlider));
}

// The vector's own destructor gives no guarantee about the order in which elements go, hence the
// explicit loop from the back.
SliderComposition::~SliderComposition()
{
    // Features go in reverse order of their declaration.
    while (!mFeatures.empty())
        mFeatures.pop_back();
}

// Every feature paints, so a later one draws over what an earlier one left.
void SliderComposition::PaintFeatures(juce::Graphics& g)
{
    for (const auto& feature : mFeatures)
        feature->Paint(g);
}

// The first feature that returns true ends the search. ioParamId is passed by reference through
// the whole chain, so a change made by a feature that then declines is seen by the next ones.
bool SliderComposition::FeaturesHandleMouse(int inKind, const juce::MouseEvent& inEvent, int& ioParamId)
{
    for (const auto& feature : mFeatures)
        if (feature->HandleMouse(inKind, inEvent, ioParamId))
            return true;
    return false;
}

float SliderComposition::FeaturesDragSensitivity(const juce::MouseEvent& inEvent, int inParamId)
{
    for (const auto& feature : mFeatures)
    {
        // kBuiltInSensitivity stands for "no opinion". The exact float comparison is enough,
        // because a feature without an opinion hands back that same constant.
        const float sensitivity = feature->GetDragSensitivity(inEvent, inParamId);
        if (sensitivity != ISlider::kBuiltInSensitivity)
            return sensitivity;
    }
    return ISlider::kBuiltInSensitivity;
}

DraggedValue SliderComposition::FeaturesFilterDraggedValue(float inBase, float inChange, int inParamId)
{
    for (const auto& feature : mFeatures)
    {
        // A value of -1 means that the feature leaves the drag alone, so a filter cannot use -1 as
        // a real result. ComputeDraggedValue tests for the same mark, which means a default
        // DraggedValue must carry it for the view to take over.
        const DraggedValue value = feature->FilterDraggedValue(inBase, inChange, inParamId);
        if (value.mValue != -1.0f)
            return value;
    }
    return {};
}

void SliderComposition::FeaturesUpdateFromModel(int inParamId)
{
    for (const auto& feature : mFeatures)
        feature->UpdateFromModel(inParamId);
}

void SliderComposition::ComposeTooltip(std::vector<ParamTooltipEntry>& ioEntries)
{
    // The features go first because they may add entries of their own, and the hovered parameter
    // is looked for among all of them afterwards.
    for (const auto& feature : mFeatures)
        feature->FillTooltip(ioEntries);
    // An id of -1 means that no parameter is hovered. Only the first entry with the hovered id is
    // flagged, even if several share it.
    if (mSlider.mHoveredParamId != -1)
        for (ParamTooltipEntry& entry : ioEntries)
            if (entry.mParamId == mSlider.mHoveredParamId)
            {
                entry.mFlag = true;
                break;
            }
}

bool SliderComposition::FeaturesSetGhostValue(int inParamId, float inValue)
{
    for (const auto& feature : mFeatures)
        if (feature->SetGhostValue(inParamId, inValue))
            return true;
    return false;
}

const AttributeRegistry& SliderComposition::ComposedAttributes(const AttributeRegistry& inViewTable,
                                                              const char* inViewName) const
{
    return GetComposedAttributes(inViewTable, inViewName, mRow);
}

const AttributeRegistry& GetComposedAttributes(const AttributeRegistry& inViewTable, const char* inViewName,
                                               const SliderTypeRow& inRow)
{
    // One table per view and type, kept for the process. ImageSlider and ImageTextSlider share a
    // view table, so the view's name is part of the key.
    static std::mutex guard;
    // The tables are held by pointer and never removed, so the references handed out stay valid
    // while further tables are added. The row takes part by address: a copy of a row would get a
    // table of its own.
    static std::map<std::pair<std::string, const SliderTypeRow*>, std::unique_ptr<AttributeRegistry>> tables;
    // Held for the whole build, so two threads asking for the same pair cannot both build it. The
    // mutex is not recursive: nothing called while a table is built may come back into this
    // function.
    const std::lock_guard<std::mutex> lock(guard);
    const std::pair<std::string, const SliderTypeRow*> key{inViewName, &inRow};
    const auto found = tables.find(key);
    if (found != tables.end())
        return *found->second;

    // Built aside and kept only once complete.
    auto table = std::make_unique<AttributeRegistry>(inViewTable.Derive(inViewName));
    // The accessors receive the general AttributesHolder and cast across to SliderComposition. The
    // cast is to a reference, so it throws std::bad_cast when the holder is not a composition.
    table->Set("show-standard-tooltip",
               {kAttributeBool, true,
                [](const AttributesHolder& h) {
                    return AttributeValue(dynamic_cast<const SliderComposition&>(h).mShowStandardTooltip);
                },
                [](AttributesHolder& h, const AttributeValue& v) {
                    const bool on = v.TruthValue();
                    dynamic_cast<SliderComposition&>(h).mShowStandardTooltip = on;
                },
                {}, 0});
    // "type" is fixed by the class (flag 1) and never copied to another component.
    constexpr uint32_t kTypeEntryFlags = 1u | kAttributeNotCopied;
    // Copied into a string so that the getter below captures its own text by value.
    const std::string type = inRow.mType;
    // The setter does nothing, so writing "type" leaves the slider as it was built.
    table->Set("type", {kAttributeString, std::string(), [type](const AttributesHolder&) { return AttributeValue(type); },
                        [](AttributesHolder&, const AttributeValue&) {}, {}, kTypeEntryFlags});
    for (std::size_t index = 0; index < inRow.mFeatureCount; ++index)
        RegisterSliderFeatureAttributes(inRow.mFeatures[index], *table);
    return *tables.emplace(key, std::move(table)).first->second;
}

// ---- The composer ----

template <class View>
SliderComposer<View>::SliderComposer(const std::string& inName, const SliderTypeRow& inRow,
                                     const ISliderAttribute& inAttributes, IParameterControllerGenerator* inGenerator,
                                     const std::vector<int32_t>& inParamIds)
    : View(inName, inAttributes, inGenerator, inParamIds)
    , SliderComposition(*this, inRow)
{
}

template <class View>
SliderComposer<View>::~SliderComposer() = default;

template <class View>
SliderComposer<View>* SliderComposer<View>::Create(rapidxml::xml_node<char>* inElement,
                                                   const std::string& inComponentName, const SliderTypeRow& inRow,
                                                   const std::string& inViewName, juce::Component* /*inParent*/,
                                                   UIBuilderContext& ioContext,
                                                   IParameterControllerGenerator* inGenerator)
{
    ParametersAttributes params(inElement, inComponentName, ioContext, "param");
    std::vector<int32_t> ids = params.mIds;
    // The main parameter has to head the id list, because the first id is the one shown at the end
    // of this function. With mId 5 and ids {7, 8} the list becomes {5, 7, 8}; with no ids it
    // becomes {5}. An empty name is put in front as well, so that names and ids still match by
    // index.
    if (ids.empty() || ids.front() != params.mId)
    {
        ids.insert(ids.begin(), params.mId);
        params.mNames.insert(params.mNames.begin(), std::string());
    }
    ISliderAttribute record;
    ISlider::ReadSliderAttributes(inElement, ioContext, record);

    // Held by a unique_ptr until the end, so an exception in any later step destroys the
    // half-built slider. A null generator is replaced by the context's.
    auto slider = std::make_unique<SliderComposer<View>>(inComponentName, inRow, record,
                                                         inGenerator ? inGenerator : ioContext.mGenerator, ids);
    slider->mViewName = inViewName;
    // Read from the element only, never from its predefined style.
    if (const auto* standardTooltip = inElement->first_attribute("show-standard-tooltip"))
        slider->mShowStandardTooltip = xml_tools::GetBoolAttributeWithConstants(
            standardTooltip, std::string(inElement->name(), inElement->name_size()), ioContext.mNumericConstants);
    // The steps from here build on each other: parameters, MIDI and tooltip are bound first, then
    // the slider reads its own attributes, and the features are initialised on the configured
    // slider.
    InitFromParametersAttributes(inElement, inComponentName, ioContext, params, slider.get(), false);
    slider->InitMidiAssignables(ioContext.mMidiAssignmentManager, slider.get());
    RegisterParamTooltip(slider.get(), slider.get(), ioContext.mParamTooltipManager, params);
    slider->InitFromXml(inElement, ioContext);
    for (const auto& feature : slider->mFeatures)
        feature->Init(inElement, inComponentName, ioContext, params);
    // Runs last, because it passes through the features as well as the view and they must be
    // initialised by then.
    slider->UpdateViewFromModel(ids.front());
    // Ownership passes to the caller.
    return slider.release();
}

template <class View>
void SliderComposer<View>::PaintBackground(juce::Graphics& g)
{
    // Display mode 1 drops the view's own background but not what the features draw. The "this->"
    // is needed because the member comes from a base that depends on the template parameter.
    if (this->mValueDisplayMode != 1)
        View::PaintBackground(g);
    PaintFeatures(g);
}

template <class View>
bool SliderComposer<View>::HandleFeatureMouseEvent(int inKind, const juce::MouseEvent& inEvent, int& ioParamId)
{
    // Features are asked only while the pointer is in the active area. Outside it, or when all of
    // them decline, the event goes to the view.
    if (this->IsPointerInActiveArea() && FeaturesHandleMouse(inKind, inEvent, ioParamId))
        return true;
    return View::HandleFeatureMouseEvent(inKind, inEvent, ioParamId);
}

template <class View>
float SliderComposer<View>::GetDragSensitivity(const juce::MouseEvent& inEvent, int inParamId)
{
    // The view is not asked here: without an opinion from a feature the caller receives
    // kBuiltInSensitivity itself.
    return FeaturesDragSensitivity(inEvent, inParamId);
}

template <class View>
DraggedValue SliderComposer<View>::ComputeDraggedValue(float inBase, float inChange, int inParamId)
{
    // The first feature to give a value other than -1 replaces the view's computation entirely;
    // the two results are not combined.
    const DraggedValue filtered = FeaturesFilterDraggedValue(inBase, inChange, inParamId);
    if (filtered.mValue != -1.0f)
        return filtered;
    return View::ComputeDraggedValue(inBase, inChange, inParamId);
}

template <class View>
void SliderComposer<View>::UpdateViewFromModel(int32_t inParamId)
{
    // The view is updated first, so the features work from its new state and not from the one
    // before the change.
    View::UpdateViewFromModel(inParamId);
    FeaturesUpdateFromModel(inParamId);
}

template <class View>
void SliderComposer<View>::FillTooltip(std::vector<ParamTooltipEntry>& outEntries)
{
    // Without the standard tooltip the list is cleared, so entries the caller passed in do not
    // survive and only those of the features remain.
    if (mShowStandardTooltip)
        ISlider::FillTooltip(outEntries);
    else
        outEntries.clear();
    ComposeTooltip(outEntries);
}

template <class View>
void SliderComposer<View>::SetGhostValue(int32_t inParamId, float inValue)
{
    // The fallback names ISlider explicitly, so an override in View would be passed over.
    if (!FeaturesSetGhostValue(inParamId, inValue))
        ISlider::SetGhostValue(inParamId, inValue);
}

template <class View>
void SliderComposer<View>::EndFeatureGestures()
{
    // Each feature is told, unlike in the hooks where the first answer ends the search, since
    // several may have a gesture open.
    for (const auto& feature : mFeatures)
        feature->EndGestures();
}

namespace {

// The element name of each view, which names its compositions' attribute tables.
template <class View>
constexpr const char* kViewElementName = nullptr;
// A new view needs a specialisation of its own. The nullptr of the general template would
// otherwise reach the std::string in the key of the attribute tables, which cannot be built from
// null.
template <>
constexpr const char* kViewElementName<ISlider> = "slider";
template <>
constexpr const char* kViewElementName<SoftBar> = "softbar";
template <>
constexpr const char* kViewElementName<SoftKnob> = "softknob";
template <>
constexpr const char* kViewElementName<SoftImageKnob> = "softimageknob";
template <>
constexpr const char* kViewElementName<SlidingKnob> = "slidingknob";
template <>
constexpr const char* kViewElementName<ImageSlider> = "imageslider";
template <>
constexpr const char* kViewElementName<TextSlider> = "textslider";
template <>
constexpr const char* kViewElementName<ImageTextSlider> = "imagetextslider";

} // namespace

// The qualified call takes the view's own table and not this override. Together with the view's
// element name and the slider's row it selects the shared composed table.
template <class View>
const AttributeRegistry& SliderComposer<View>::GetAttributes() const
{
    return ComposedAttributes(View::GetAttributes(), kViewElementName<View>);
}

// The member functions are defined in this source file, so the eight instantiations below are what
// other files link against. A new view needs a line here, a name above and a row in kSliderViews.
template class SliderComposer<ISlider>;
template class SliderComposer<SoftBar>;
template class SliderComposer<SoftKnob>;
template class SliderComposer<SoftImageKnob>;
template class SliderComposer<SlidingKnob>;
template class SliderComposer<ImageSlider>;
template class SliderComposer<TextSlider>;
template class SliderComposer<ImageTextSlider>;

// ---- The factory ----

namespace {

using ComposerCreate = SmartComponent* (*)(rapidxml::xml_node<char>*, const std::string&, const SliderTypeRow&,
                                           const std::string&, juce::Component*, UIBuilderContext&,
                                           IParameterControllerGenerator*);

// Joins a view's name with the function that builds it, so that choosing a view is a lookup by
// text.
struct SliderViewRow
{
    const char* mName;
    ComposerCreate mCreate;
};

// Gives the Create functions one common signature. Each returns a pointer to a different class,
// while the table needs a single function pointer type, so the result is converted to
// SmartComponent here.
template <class View>
SmartComponent* CreateComposer(rapidxml::xml_node<char>* inElement, const std::string& inComponentName,
                               const SliderTypeRow& inRow, const std::string& inViewName, juce::Component* inParent,
                               UIBuilderContext& ioContext, IParameterControllerGenerator* inGenerator)
{
    return SliderComposer<View>::Create(inElement, inComponentName, inRow, inViewName, inParent, ioContext,
                                        inGenerator);
}

// The eight views, by the element name (or "view") that names them.
constexpr SliderViewRow kSliderViews[] = {
    {"slider", &CreateComposer<ISlider>},
    {"softbar", &CreateComposer<SoftBar>},
    {"softknob", &CreateComposer<SoftKnob>},
    {"softimageknob", &CreateComposer<SoftImageKnob>},
    {"slidingknob", &CreateComposer<SlidingKnob>},
    {"imageslider", &CreateComposer<ImageSlider>},
    {"textslider", &CreateComposer<TextSlider>},
    {"imagetextslider", &CreateComposer<ImageTextSlider>},
};

// An exact, case-sensitive search that gives null for an unknown name; the callers turn that into
// their own null result.
const SliderViewRow* FindSliderView(const std::string& inViewName)
{
    for (const SliderViewRow& row : kSliderViews)
        if (inViewName == row.mName)
            return &row;
    return nullptr;
}

} // namespace

bool IsSliderViewTag(const std::string& inTagName)
{
    return inTagName != "slider" && inTagName != "softbar" && FindSliderView(inTagName) != nullptr;
}

SmartComponent* DispatchSliderView(const std::string& inViewName, const std::string& inType,
                                   rapidxml::xml_node<char>* inElement, const std::string& inComponentName,
                                   juce::Component* inParent, UIBuilderContext& ioContext,
                                   IParameterControllerGenerator* inGenerator)
{
    // Both lookups must succeed. An empty type or "slider" is found too, but as the first row, so
    // it also gives null here and has to go through CreateNoFeatureSlider.
    const SliderViewRow* view = FindSliderView(inViewName);
    const SliderTypeRow* type = FindSliderType(inType);
    // The feature-less composition has a path of its own.
    if (!view || !type || type == &GetSliderTypeTable().front())
        return nullptr;
    return view->mCreate(inElement, inComponentName, *type, inViewName, inParent, ioContext, inGenerator);
}

SmartComponent* CreateNoFeatureSlider(const std::string& inViewName, const std::string& /*inType*/,
                                      rapidxml::xml_node<char>* inElement, const std::string& inComponentName,
                                      juce::Component* inParent, UIBuilderContext& ioContext,
                                      IParameterControllerGenerator* inGenerator)
{
    // The type name is ignored: the first row of the type table is used whatever was passed.
    const SliderViewRow* view = FindSliderView(inViewName);
    if (!view)
        return nullptr;
    return view->mCreate(inElement, inComponentName, GetSliderTypeTable().front(), inViewName, inParent, ioContext,
                         inGenerator);
}

SmartComponent* CreateSlider(juce::Component* inParent, rapidxml::xml_node<char>* inElement,
                             const std::string& inComponentName, UIBuilderContext& ioContext,
                             IParameterControllerGenerator* inGenerator)
{
    const UIBuilderUtils::XmlNode* style = UIBuilderUtils::GetPredefinedStyleNode(inElement->first_attribute("predefined-style"),
                                                                  ioContext.mPredefinedStyles,
                                                                  ioContext.mStringConstants);
    // The element's name is the view, and only a "slider" element may choose another through
    // "view". A "slider" with view "softknob" and type "fader" becomes a softknob with the Fader
    // feature, while a "view" on a "softbar" element is not read.
    std::string view = inElement->name();
    if (view == "slider" && UIBuilderUtils::GetAttribute("view", inElement, style))
        view = UIBuilderUtils::GetStringAttribute("view", inElement, style, std::string(), ioContext.mStringConstants);
    const std::string type =
        UIBuilderUtils::GetStringAttribute("type", inElement, style, std::string(), ioContext.mStringConstants);

    SmartComponent* slider = nullptr;
    // An explicit "slider" type means the same as none. It must not reach DispatchSliderView,
    // which would answer null and end in the error for an unknown slider.
    if (!type.empty() && type != "slider")
    {
        slider = DispatchSliderView(view, type, inElement, inComponentName, inParent, ioContext, inGenerator);
        if (!slider)
            NTHROW("ISlider: slider unknown. view:'" + view + "', type='" + type + "'");
    }
    else
    {
        slider = CreateNoFeatureSlider(view, type, inElement, inComponentName, inParent, ioContext, inGenerator);
        if (!slider)
            NTHROW("ISlider: view unknown:'" + view + "'");
    }
    if (ioContext.mRecordUsedComponents)
    {
        ioContext.mUsedComponents.insert("ISlider");
        // The recorded name is the type joined to the view, such as "fader_softknob", or the view
        // alone when no type was given. An explicit "slider" type is kept in the name, as in
        // "slider_softknob".
        ioContext.mUsedComponents.insert(type.empty() ? view : type + "_" + view);
    }
    return slider;
}

} // namespace Norvane::JuceNorvaneLib
