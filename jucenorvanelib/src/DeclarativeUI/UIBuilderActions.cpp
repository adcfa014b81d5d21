// The actions pass: GUI actions made by the action factory, and the wiring of named signals to
// named slots between components and actions.
#include "DeclarativeUI/UIBuilder.h"

#include "CException.h"
#include "CLog.h"
#include "DeclarativeUI/ElementHash.h"
#include "DeclarativeUI/ParametersAttributes.h"
#include "DeclarativeUI/SignalConnector.h"
#include "DeclarativeUI/SmartComponent.h"
#include "DeclarativeUI/UIBuilderUtils.h"
#include "GUIActions/LayoutActions.h"
#include "GUIActions/WiringActions.h"
#include "GUIActions/wiring/MixerChannel.h"
#include "GUIActions/wiring/ModMatrixManager.h"
#include "math/ArithmeticExpression.h"
#include "widgets/ControlWidgets.h"
#include "xml_tools.h"

#include <chrono>
#include <cmath>
#include <memory>

namespace Norvane::JuceNorvaneLib::DeclarativeUI {

namespace {

using namespace ElementHashLiterals;

// Compared with the slot's name in BuildActionsNode, where a slot of this name gets plain tabbed
// groups in place of sliding ones.
constexpr const char* kFirstGenerationSlotName = "Brisquel";

// The resolved value of a required attribute; throws "Attribute (<name>) required not defined".
std::string RequiredValue(UIBuilder::XmlNode* inElement, const char* inName, const UIBuilderContext& inContext)
{
    // first_attribute gives null for a missing attribute, so the check has to come before the
    // value is read. The value is copied with its size because rapidxml does not promise a
    // terminating zero.
    const UIBuilder::XmlAttribute* attribute = inElement->first_attribute(inName);
    xml_tools::CheckRequiredAttribute(attribute, kUIBuilderLocation, __LINE__, inName);
    return ApplyStringConstants(std::string(attribute->value(), attribute->value_size()), inContext.mStringConstants);
}

// An integer attribute (an expression over the numeric constants, truncated); inDefault when absent.
int ReadInteger(UIBuilder::XmlNode* inElement, const char* inName, int inDefault, const UIBuilderContext& inContext)
{
    const UIBuilder::XmlAttribute* attribute = inElement->first_attribute(inName);
    if (!attribute)
        return inDefault;
    // String constants are replaced first, so that the expression is evaluated on the final text.
    const std::string text =
        ApplyStringConstants(std::string(attribute->value(), attribute->value_size()), inContext.mStringConstants);
    // Truncation goes toward zero: "2.9" gives 2 and "-2.9" gives -2.
    return static_cast<int>(std::trunc(ArithmeticExpression::evaluate(text, inContext.GetConstantsAndVariables())));
}

// The signals of the component of that name, else of the action of that name when it has signals.
Signals* FindSignals(const UIBuilderContext& inContext, const std::string& inName)
{
    // Components come first, and an action is looked up only when no component has the name. An
    // unknown name, or an action without signals, gives null, and the callers decide whether that
    // is an error.
    if (SmartComponent* component = inContext.FindComponent(inName))
        return component;
    return dynamic_cast<Signals*>(inContext.FindAction(inName));
}

// The receiving side of FindSignals, with the same order of lookup and the same null for a name
// that is unknown or has no slots.
Slots* FindSlots(const UIBuilderContext& inContext, const std::string& inName)
{
    if (SmartComponent* component = inContext.FindComponent(inName))
        return component;
    return dynamic_cast<Slots*>(inContext.FindAction(inName));
}

// Tells whether the connection was made and throws nothing of its own, so that each caller can
// word the error with its own names.
bool Connect(Signals* inSource, Slots* inDestination, const std::string& inSignal, const std::string& inSlot)
{
    return SignalConnector(inSource, inDestination).Connect(inSignal, inSlot);
}

// Null when the element has no such child.
UIBuilder::XmlNode* FirstChild(UIBuilder::XmlNode* inElement, const char* inName)
{
    return inElement->first_node(inName);
}

} // namespace

// Sources that a slot's description may name although the slot does not have them. BuildConnect
// and BuildMultiConnect test for them only when the slot index is not 0.
bool UIBuilder::IsMainEditorOnlyComponent(const std::string& inName)
{
    return inName == "Smart_preset_browser" || inName == "Toolbar_Preset_Lib" || inName == "Toolbar_MidiConfig_AssignOn";
}

// Builds the children in document order, each one seeing what was made before it. An action must
// therefore come before the connect elements that name it, and the components must already be in
// the context.
bool UIBuilder::BuildActionsNode(XmlNode* inNode)
{
    bool result = true;
    UIBuilderUtils::ForEachChildNode(
        inNode, mContext,
        [&](XmlNode* inChild) {
            std::string name(inChild->name(), inChild->name_size());
            if (name == "actions")
            {
                // A nested group fills the same context; it needs no title and makes no entry of
                // its own.
                BuildActionsNode(inChild);
                return;
            }
            const auto start = std::chrono::steady_clock::now();
            // Recorded before the renaming below, so the set holds the name as the element is
            // written.
            if (mContext.mRecordUsedComponents)
                mContext.mUsedComponents.insert(name);
            // Renamed before the action is made, so that CreateAction and the timing both see
            // "tabbed_group".
            if (mContext.mSlotIndex != 0 && mSlotName == kFirstGenerationSlotName && name == "sliding_tabbed_group")
                name = "tabbed_group";
            const std::string title = RequiredValue(inChild, "title", mContext);
            NLOG("gui", kLogNotice, "[XML] Add actions ", name, " (", title, ")");

            // Stays null for connect and multi_connect, which only wire things together. Their
            // title is still entered in the map below with a null action, so it is taken, and
            // loops over the actions must cope with null.
            std::unique_ptr<ISmartComponentListener> action;
            // The build call stands on the left of && so that it runs even after an earlier
            // connection returned false.
            if (name == "connect")
                result = BuildConnect(inChild) && result;
            else if (name == "multi_connect")
                result = BuildMultiConnect(inChild) && result;
            else
            {
                action.reset(CreateAction(inChild, name, title));
                // Null means that neither the switch in CreateAction nor the custom hook knows
                // this element.
                if (!action)
                    NUIB_THROW("Actions - Node not existing " + name + " title = " + title);
            }
            const auto elapsed = std::chrono::steady_clock::now() - start;
            // Adds up per element name, in whole microseconds: two layouts of 300 and 200 give 500
            // under "layout".
            mActionTimes[name] +=
                static_cast<int32_t>(std::chrono::duration_cast<std::chrono::microseconds>(elapsed).count());

            // Components and actions share one set of names, because connections look up both by
            // name alone. When either check throws, the unique_ptr deletes the action just made.
            if (mContext.mComponents.count(title) != 0)
                NUIB_THROW("Name already used for component " + title + ".");
            if (mContext.mActions.count(title) != 0)
                NUIB_THROW("ComponentListener " + title + " already found.");
            // The map owns the action from here on.
            mContext.mActions.emplace(title, std::move(action));
        },
        UIBuilderUtils::kExpandNumericConstants);
    return result;
}

// Makes the action for one element and returns it as a raw pointer that the caller must own.
// Elements the switch does not know go to CreateCustomAction, which lets a derived builder add its
// own kinds.
ISmartComponentListener* UIBuilder::CreateAction(XmlNode* inElement, const std::string& inElementName,
                                                 const std::string& inTitle)
{
    if (inElementName.empty())
        return CreateCustomAction(inElement, inTitle);
    XmlNode* const e = inElement;
    const std::string& t = inTitle;
    UIBuilderContext& x = mContext;
    // Parameter controllers come from the context's generator when it has one, else from this
    // builder.
    IParameterControllerGenerator* const generator = mContext.mGenerator ? mContext.mGenerator : this;
    // A lambda, so that the "param" attributes are read only by the cases that need them.
    const auto parameters = [&]() { return ParametersAttributes(e, t, x, "param"); };
    const auto requiredComponent = [&](const char* inName) {
        return GetComponentFromAttribute(e->first_attribute(inName), inName, inElementName, true);
    };

    // The names are hashed so that a switch can choose among them. The labels are computed at
    // compile time, and two labels with the same hash would not compile.
    switch (HashElementName(inElementName))
    {
    case "abcomparison"_element: return ABComparison::Create(e, t, x);
    case "animated-layout"_element: return AnimatedLayout::Create(e, t, x);
    case "animation"_element: return Animation::Create(e, t, x, requiredComponent("component"));
    case "click_and_drag_selector"_element: return ClickAndDragSelector::Create(e, t, x);
    case "component-animator"_element: return ComponentAnimator::Create(e, t, x);
    case "component-flasher"_element: return ComponentFlasher::Create(e, t, x);
    case "copyselector"_element: return CopySelector::Create(e, t, x);
    case "data_dispatcher"_element: return DataDispatcher::Create(e, t, x);
    // Both converters share one builder; the flag tells whether the source of values is a
    // parameter or a signal.
    case "discrete_param_converter"_element: return CreateDiscreteConverter(e, t, true);
    case "discrete_signal_converter"_element: return CreateDiscreteConverter(e, t, false);
    case "env_tabbed_group"_element: return EnvelopeTabbedGroup::Create(e, t, x, generator);
    case "envelopepanelmanager"_element: return EnvelopePanelManager::Create(e, t, x, generator);
    case "exclusive_combobox"_element: return ExclusiveComboboxValue::Create(e, t, x, generator);
    case "function-generator"_element:
    {
        const ParametersAttributes bound = parameters();
        return new FunctionGenerator(t, FunctionGenerator::GetFunctionGeneratorAttribute(e, x), generator,
                                     bound.mIds);
    }
    case "group_dispatcher"_element: return GroupDispatcher::Create(e, t, x);
    case "groupvoicemanager"_element: return GroupVoiceManager::Create(e, t, x, mPresetManager);
    case "knob-mover"_element:
    {
        SmartComponent* component = requiredComponent("component");
        // Held by a unique_ptr until its components are read, so that an exception in between does
        // not leak it.
        auto mover = std::make_unique<KnobMover>(t, component, KnobMover::GetKnobMoverAttribute(e, x));
        mover->GetComponents(e, x);
        return mover.release();
    }
    case "layout"_element: return new Layout(t, Layout::GetLayoutAttribute(e, x));
    case "linkedcompparamdispatcher"_element: return LinkedComponentParamDispatcher::Create(e, t, x);
    case "localpresetmanager"_element: return LocalPresetManager::Create(e, t, x);
    case "mixer_channel"_element:
    {
        const ParametersAttributes bound = parameters();
        return new MixerChannel(t, generator, bound.mIds, bound.mNames);
    }
    case "modmatrixmanager"_element: return ModMatrixManager::Create(e, t, x, generator);
    case "modulationmanager"_element: return ModulationManager::Create(e, t, x, generator);
    case "mouse_dispatcher"_element: return MouseDispatcher::Create(e, t, x);
    case "mouseboundsscroll"_element: return MouseBoundsScroll::Create(e, t, x);
    case "msegpanelmanager"_element: return MsegPanelManager::Create(e, t, x, generator);
    case "multicomponentlistener"_element: return MultiComponentListener::Create(e, t, x);
    case "multienvautozoom"_element: return MultiEnvAutoZoom::Create(e, t, x);
    // Two spellings of the same action.
    case "ms-component-animator"_element:
    case "multistep-component-animator"_element: return MultipleStepComponentAnimator::Create(e, t, x, generator);
    case "param_block_modifier"_element: return ParamBlockModifier::Create(e, t, x);
    case "param_block_selector"_element: return ParamBlockSelector::Create(e, t, x);
    case "param_copier"_element: return ParamCopier::Create(e, t, x);
    case "positionner"_element: return Positionner::Create(e, t, x);
    case "relative-positionner"_element: return RelativePositionner::Create(e, t, x);
    case "signal_dispatcher"_element: return SignalDispatcher::Create(e, t, x);
    case "unisonpolyconstrainer"_element: return UnisonPolyConstrainer::Create(e, t, x, generator);
    case "view_linked"_element: return ViewLinked::CreateVL(e, t, mPresetManager, x, parameters());
    case "view_linked_controlled"_element: return ViewLinkedControlled::Create(e, t, x, mPresetManager);
    case "view_linked_group"_element:
    {
        const ParametersAttributes bound = parameters();
        auto group = std::make_unique<ViewLinkedGroup>(t, generator, bound.mIds);
        // Only "offset" changes the mode; another value, or no attribute, leaves the group as it
        // was constructed.
        if (const XmlAttribute* mode = e->first_attribute("mode"))
            if (std::string(mode->value(), mode->value_size()) == "offset")
                group->SetSynchronousMode(ViewLinkedGroup::kOffsetMode);
        return group.release();
    }
    case "tuto_action"_element:
    {
        TutorialAction* tutorial = TutorialAction::Create(e, t, x, mPresetManager, generator);
        // A second pointer for the builder's own use; ownership goes to the caller. With several
        // tutorial elements the last one is kept.
        mTutorialAction = tutorial;
        return tutorial;
    }
    case "sliding_tabbed_group"_element:
    {
        // The tabs are added once the group exists, as for the other tabbed groups below.
        std::unique_ptr<SlidingTabbedGroupControlled> group(SlidingTabbedGroupControlled::Create(e, t, x, generator));
        AddTabsToGroup(group.get(), e, t);
        return group.release();
    }
    case "tabbed_group"_element:
    case "resizable_tabbed_group"_element:
    {
        // The two element names share this case, so the name is looked at again to choose the
        // class.
        const bool resizable = inElementName == "resizable_tabbed_group";
        XmlNode* defaultChild = FirstChild(e, "default");
        std::unique_ptr<TabbedGroup> group;
        // A "param" attribute on the default child ties the current tab to a parameter and selects
        // the controlled classes. Without the child or the attribute the group is a plain one.
        if (defaultChild && defaultChild->first_attribute("param"))
        {
            // Read from the default child and not from the group's own element.
            const ParametersAttributes bound(defaultChild, t, x, "param");
            if (resizable)
                group = std::make_unique<ResizableTabbedGroupControlled>(t, generator, bound.mId);
            else
                group = std::make_unique<TabbedGroupControlled>(t, generator, bound.mId);
        }
        else if (resizable)
            group = std::make_unique<ResizableTabbedGroup>(t);
        else
            group = std::make_unique<TabbedGroup>(t);
        // The group reads its own attributes first. The tabs come last because AddTabsToGroup also
        // picks the starting page, which it can find only among tabs already added.
        group->InitFromXml(e, t, x);
        // Both resizable kinds take their base component from the element.
        if (auto* resizableGroup = dynamic_cast<ResizableTabbedGroupBase*>(group.get()))
            resizableGroup->InitResizableFromXml(e, this);
        AddTabsToGroup(group.get(), e, t);
        return group.release();
    }
    default: return CreateCustomAction(inElement, inTitle);
    }
}

// Connects one named signal to one named slot, or to several destinations when dest is "*" or
// subname is set. Missing names and refused connections throw, so the return value is true
// whenever the method returns.
bool UIBuilder::BuildConnect(XmlNode* inElement)
{
    const std::string source = RequiredValue(inElement, "src", mContext);
    Signals* signals = FindSignals(mContext, source);
    // Comes before the null check, so that in a slot a source from the main editor is passed over
    // and not reported as missing.
    if (mContext.mSlotIndex != 0 && IsMainEditorOnlyComponent(source))
        return true;
    if (!signals)
        NUIB_THROW("Connector src (" + source + ") not found on component or listener");
    const std::string signal = RequiredValue(inElement, "signal", mContext);
    const std::string slot = RequiredValue(inElement, "slot", mContext);
    const std::string destination = RequiredValue(inElement, "dest", mContext);
    // With subname above 0, dest is a piece of text to look for in the names and no longer a full
    // name.
    const bool subname = ReadInteger(inElement, "subname", 0, mContext) > 0;
    // The destination is passed in because with several destinations the message must name the one
    // that failed.
    const auto failure = [&](const std::string& inDestination) {
        return "Cannot connect signal " + signal + " from component  (" + source + ") to slot " + slot +
               " for component (" + inDestination + ")";
    };

    // One exact destination: both a missing object and a refused connection are errors.
    if (destination != "*" && !subname)
    {
        Slots* slots = FindSlots(mContext, destination);
        if (!slots)
            NUIB_THROW("Component dest (" + destination + ") not found on component or listener");
        if (!Connect(signals, slots, signal, slot))
            NUIB_THROW(failure(destination));
        return true;
    }
    // With subname set, dest "Osc" matches "Osc1_Cutoff" and also "MainOsc", since the text may
    // stand anywhere in the name.
    const auto matches = [&](const std::string& inName) {
        return destination == "*" || inName.find(destination) != std::string::npos;
    };
    // Every matching component must accept the connection, and the first refusal stops the build.
    // Finding no match at all is not an error.
    for (const auto& [name, component] : mContext.mComponents)
        if (component && matches(name) && !Connect(signals, component, signal, slot))
            NUIB_THROW(failure(name));
    // Actions are treated more loosely than components: one without the slot is passed over. The
    // cast also gives null for the empty entries that connect elements leave in the map.
    for (const auto& [name, action] : mContext.mActions)
    {
        auto* slots = dynamic_cast<Slots*>(action.get());
        if (slots && slots->HasSlot(slot) && matches(name))
            Connect(signals, slots, signal, slot);
    }
    return true;
}

// Connects one signal of every listed source to one slot of every listed destination: 2 sources
// and 3 destinations make 6 connections. The names come from src and dest children, and each one
// must be an exact name.
bool UIBuilder::BuildMultiConnect(XmlNode* inElement)
{
    const std::string signal = RequiredValue(inElement, "signal", mContext);
    const std::string slot = RequiredValue(inElement, "slot", mContext);
    // Connecting an object to itself is allowed unless the attribute turns it off.
    bool selfConnection = true;
    if (const XmlAttribute* self = inElement->first_attribute("self_connection"))
        selfConnection = xml_tools::GetBoolAttribute(self, std::string(inElement->name(), inElement->name_size()));

    std::vector<std::string> sources;
    std::vector<std::string> destinations;
    for (XmlNode* child = inElement->first_node(); child; child = child->next_sibling())
    {
        // Comments and text between the elements are skipped.
        if (child->type() != rapidxml::node_element)
            continue;
        const std::string name(child->name(), child->name_size());
        const XmlAttribute* nameAttribute = child->first_attribute("name");
        // Strict about the children, so that a misspelt src or dest stops the build and does not
        // silently drop a connection.
        if ((name != "src" && name != "dest") || !nameAttribute)
            NUIB_THROW("[multi_connect] Unknown node " + name + ", or missing name attribute");
        const std::string value = ApplyStringConstants(
            std::string(nameAttribute->value(), nameAttribute->value_size()), mContext.mStringConstants);
        (name == "src" ? sources : destinations).push_back(value);
    }
    // An empty list would make the loops below do nothing without telling anyone.
    if (sources.empty() || destinations.empty())
        NUIB_THROW("[multi_connect] Missing sources or destinations");

    for (const std::string& source : sources)
        for (const std::string& destination : destinations)
        {
            // With self_connection off, sources A and B with destinations A and B give only A to B
            // and B to A.
            if (!selfConnection && source == destination)
                continue;
            Signals* signals = FindSignals(mContext, source);
            if (mContext.mSlotIndex != 0 && IsMainEditorOnlyComponent(source))
                return true;
            if (!signals)
                NUIB_THROW("[multi_connect] Connector src (" + source + ") not found on component or listener");
            Slots* slots = FindSlots(mContext, destination);
            if (!slots)
                NUIB_THROW("[multi_connect] Component dest (" + destination + ") not found on component or listener");
            if (!Connect(signals, slots, signal, slot))
                NUIB_THROW("[multi_connect] Cannot connect signal " + signal + " from component  (" + source +
                           ") to slot " + slot + " for component (" + destination + ")");
        }
    return true;
}

// Makes a converter and, when the element asks for it, wires it between a source signal and a
// destination slot. Each side is optional by itself, so an element may describe the converter
// alone and leave the wiring to connect elements. The caller owns the result.
ISmartComponentListener* UIBuilder::CreateDiscreteConverter(XmlNode* inElement, const std::string& inTitle,
                                                            bool inParameter)
{
    // Owned here during the wiring, so that the throws below delete a converter that is not
    // finished.
    std::unique_ptr<DiscreteSignalConverter> converter;
    if (inParameter)
    {
        converter.reset(DiscreteParamConverter::Create(inElement, inTitle, mContext));
    }
    else
    {
        int32_t type = 0;
        std::vector<DiscreteChildInfo> table;
        // Fills type and table from the element; the table is then moved into the converter.
        DiscreteSignalConverter::GetTypeAndChildrenInfo(inElement, inTitle, mContext, type, table);
        converter = std::make_unique<DiscreteSignalConverter>(inTitle, type, std::move(table));
    }

    const bool hasSource = inElement->first_attribute("src") != nullptr;
    const bool hasSignal = inElement->first_attribute("signal") != nullptr;
    // Both attributes or neither: one alone would leave half a connection.
    if (hasSource != hasSignal)
        NUIB_THROW("[discrete converter] can't have attribute src without attribute signal.");
    if (hasSource)
    {
        const std::string source = RequiredValue(inElement, "src", mContext);
        const std::string signal = RequiredValue(inElement, "signal", mContext);
        Signals* signals = FindSignals(mContext, source);
        if (!signals)
            NUIB_THROW("Connector src (" + source + ") not found on component or listener");
        SignalSlotEntry entry;
        // The signal's entry is needed for its type, which decides the converter's input slot
        // below.
        if (!signals->GetSignal(signal, entry))
            NUIB_THROW("this signal is not registered: " + signal);
        // A signal without a value goes to ConvertVoid; one that carries a value goes to Convert.
        const std::string input = entry.mType == e_void_void ? "ConvertVoid" : "Convert";
        if (!Connect(signals, converter.get(), signal, input))
            NUIB_THROW("Cannot connect signal " + signal + " from component  (" + source +
                       ") to discrete converter (" + inTitle + ")");
    }

    const bool hasDestination = inElement->first_attribute("dest") != nullptr;
    const bool hasSlot = inElement->first_attribute("slot") != nullptr;
    // The same rule as for the source: dest and slot come together or not at all.
    if (hasDestination != hasSlot)
        NUIB_THROW("[discrete converter] can't have attribute dest without attribute slot.");
    if (hasDestination)
    {
        const std::string destination = RequiredValue(inElement, "dest", mContext);
        const std::string slot = RequiredValue(inElement, "slot", mContext);
        Slots* slots = FindSlots(mContext, destination);
        if (!slots)
            NUIB_THROW("Connector dest (" + destination + ") not found on component or listener");
        // The converter's type decides which signal it sends. An empty name means an unknown type,
        // and this is noticed only when a destination is given.
        const std::string output = DiscreteSignalConverter::GetSignalName(converter->GetType());
        if (output.empty())
            NUIB_THROW("[discrete_" + std::string(inParameter ? "param" : "signal") + "_converter] Unknown type ");
        if (!Connect(converter.get(), slots, output, slot))
            NUIB_THROW("Cannot connect discrete converter (" + inTitle + ") to slot " + slot + " for component (" +
                       destination + ")");
    }
    return converter.release();
}

// Adds a tab for each controller child of the element, then chooses the starting page from the
// default child. An action that is not a TabbedGroup is left alone.
void UIBuilder::AddTabsToGroup(ISmartComponentListener* inAction, XmlNode* inElement, const std::string& inTitle)
{
    auto* group = dynamic_cast<TabbedGroup*>(inAction);
    if (!group)
        return;
    XmlNode* defaultChild = FirstChild(inElement, "default");
    // Goes through the controller children after expansion, so one written element can give
    // several tabs.
    UIBuilderUtils::BuildExpandedChildren(
        inElement, mContext, "controller",
        [&](XmlNode* inController) {
            // Stays null when the controller names no control, and the tab is then added without a
            // button. A control that is found but is not a Button is an error.
            Button* button = nullptr;
            if (SmartComponent* control =
                    GetComponentFromAttribute(inController->first_attribute("control"), "control", "controller", false))
            {
                button = dynamic_cast<Button*>(control);
                if (!button)
                    NUIB_THROW("Controller (" + control->getName().toStdString() + ") on group " + inTitle +
                               " should be a toggle button");
            }
            // Neither page is required, so AddTab may be given null for one or both.
            SmartComponent* page =
                GetComponentFromAttribute(inController->first_attribute("component"), "component", "controller", false);
            SmartComponent* offPage = GetComponentFromAttribute(inController->first_attribute("component_off"),
                                                                "component_off", "controller", false);
            group->AddTab(button, page, offPage);
        },
        0);

    // Comes after the tabs are added, because the default page is searched for among them.
    if (defaultChild)
    {
        // The default page is given by component name or, without that attribute, by the number in
        // "idx", which is -1 when absent. The number is used only when the group sets its page on
        // show.
        if (const XmlAttribute* attribute = defaultChild->first_attribute("component"))
        {
            // Required here, unlike the pages above: a default that names a component must name an
            // existing one.
            SmartComponent* page = GetComponentFromAttribute(attribute, "component", "default", true);
            const auto& tabs = group->GetTabs();
            // A lone tab works as an on/off switch: it starts on unless the default component is
            // the group's off page.
            if (tabs.size() == 1)
                group->SetSingleTabState(page != group->GetOffPage());
            else if (group->IsSetActiveOnShow())
                for (size_t i = 0; i < tabs.size(); ++i)
                    if (tabs[i].mPage == page)
                        group->SetActivePage(static_cast<int>(i), false);
        }
        else if (group->IsSetActiveOnShow())
            group->SetActivePage(ReadInteger(defaultChild, "idx", -1, mContext), false);
    }
    // Checked last, when the tabs and the starting page are in place, and only if the strict flag
    // was set on the builder.
    if ((mFlags & kFlagStrict) != 0)
        group->CheckConsistency();
}

} // namespace Norvane::JuceNorvaneLib::DeclarativeUI
