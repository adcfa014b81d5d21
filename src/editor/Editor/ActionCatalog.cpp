// The action catalog: the GUI action of each element name of the actions section.
#include "Editor/StandardCatalog.h"

#include "CException.h"
#include "DeclarativeUI/ActionWiring.h"
#include "DeclarativeUI/ElementCatalog.h"
#include "DeclarativeUI/ParametersAttributes.h"
#include "DeclarativeUI/SmartComponent.h"
#include "DeclarativeUI/UIBuilder.h"
#include "DeclarativeUI/UIBuilderUtils.h"
#include "GUIActions/LayoutActions.h"
#include "GUIActions/WiringActions.h"
#include "GUIActions/wiring/MixerChannel.h"
#include "GUIActions/wiring/ModMatrixManager.h"
#include "widgets/Button.h"

#include <initializer_list>
#include <memory>

namespace Norvane::JuceNorvaneLib::Editor {

namespace {

using namespace DeclarativeUI;
using namespace DeclarativeUI::ActionWiring;

// What one call of the action factory works with.
struct ActionCall
{
    // The references point into the request being served, so an ActionCall is good for one creator
    // call only. A creator may hand on what they refer to, but must not keep the ActionCall
    // itself.
    UIBuilder& mBuilder;
    UIBuilder::XmlNode* mElement;
    // Lets a creator that is registered under several names tell which one was used, as the tabbed
    // groups do.
    const std::string& mElementName;
    const std::string& mTitle;
    // The context's own generator when it has one, otherwise the builder, so it is never null.
    IParameterControllerGenerator* mGenerator;
    IPresetManager* mPresets;

    // Reads the element's "param" attribute afresh on each call. Creators that need more than one
    // part of the result keep it in a local, as the mixer channel does for ids and names.
    ParametersAttributes Parameters() const
    {
        return ParametersAttributes(mElement, mTitle, mBuilder.GetContext(), "param");
    }
    // For components an action cannot do without: the final true marks the component as required,
    // where AddTabsToGroup passes false for the optional ones. The attribute's name is passed
    // along with the element's name to say what was being looked up.
    SmartComponent* RequiredComponent(const char* inName) const
    {
        return mBuilder.GetComponentFromAttribute(mElement->first_attribute(inName), inName, mElementName, true);
    }
};

// Null when the element has no such child; callers test for that, since "default" is optional.
UIBuilder::XmlNode* FirstChild(UIBuilder::XmlNode* inElement, const char* inName)
{
    return inElement->first_node(inName);
}

// Makes the converter, then connects its input to "src"/"signal" and its output to "dest"/"slot"
// when those are given. Either side may be absent, but half a pair is an error. The caller takes
// over the returned pointer.
ISmartComponentListener* CreateDiscreteConverter(UIBuilder& ioBuilder, UIBuilder::XmlNode* inElement,
                                                 const std::string& inTitle, bool inParameter)
{
    // Owns the converter until the end, so each throw below destroys it rather than leaking it.
    std::unique_ptr<DiscreteSignalConverter> converter;
    if (inParameter)
    {
        converter.reset(DiscreteParamConverter::Create(inElement, inTitle, ioBuilder.GetContext()));
    }
    else
    {
        // Filled in by GetTypeAndChildrenInfo, which has to run before the converter is
        // constructed, because the constructor takes both. The table is moved in and is not used
        // here afterwards.
        int32_t type = 0;
        std::vector<DiscreteChildInfo> table;
        DiscreteSignalConverter::GetTypeAndChildrenInfo(inElement, inTitle, ioBuilder.GetContext(), type, table);
        converter = std::make_unique<DiscreteSignalConverter>(inTitle, type, std::move(table));
    }

    const bool hasSource = inElement->first_attribute("src") != nullptr;
    const bool hasSignal = inElement->first_attribute("signal") != nullptr;
    // Both flags equal means both attributes or neither. A "src" without "signal" throws, and so
    // does a "signal" without "src".
    if (hasSource != hasSignal)
        NUIB_THROW("[discrete converter] can't have attribute src without attribute signal.");
    if (hasSource)
    {
        const std::string source = RequiredValue(inElement, "src", ioBuilder.GetContext());
        const std::string signal = RequiredValue(inElement, "signal", ioBuilder.GetContext());
        // Looked up by name in the context at this moment, so the source has to be known there
        // before the converter's element is handled.
        Signals* signals = FindSignals(ioBuilder.GetContext(), source);
        if (!signals)
            NUIB_THROW("Connector src (" + source + ") not found on component or listener");
        // GetSignal fills this in; its type is needed below to choose the matching input. Asking
        // first also gives an unregistered signal an error of its own, apart from a failed
        // connection.
        SignalSlotEntry entry;
        if (!signals->GetSignal(signal, entry))
            NUIB_THROW("this signal is not registered: " + signal);
        // A signal without arguments carries no value to convert, so it goes to a separate input;
        // all other types go to "Convert".
        const std::string input = entry.mType == e_void_void ? "ConvertVoid" : "Convert";
        // Here the converter is the receiving end; in the connection to the destination further
        // down it is the sender.
        if (!Connect(signals, converter.get(), signal, input))
            NUIB_THROW("Cannot connect signal " + signal + " from component  (" + source +
                       ") to discrete converter (" + inTitle + ")");
    }

    const bool hasDestination = inElement->first_attribute("dest") != nullptr;
    const bool hasSlot = inElement->first_attribute("slot") != nullptr;
    // The same rule as for the source: both attributes or neither.
    if (hasDestination != hasSlot)
        NUIB_THROW("[discrete converter] can't have attribute dest without attribute slot.");
    if (hasDestination)
    {
        const std::string destination = RequiredValue(inElement, "dest", ioBuilder.GetContext());
        const std::string slot = RequiredValue(inElement, "slot", ioBuilder.GetContext());
        Slots* slots = FindSlots(ioBuilder.GetContext(), destination);
        if (!slots)
            NUIB_THROW("Connector dest (" + destination + ") not found on component or listener");
        // The converter's type decides which of its signals carries the result. A type without a
        // signal name cannot be connected, so it is refused before Connect is tried.
        const std::string output = DiscreteSignalConverter::GetSignalName(converter->GetType());
        if (output.empty())
            NUIB_THROW("[discrete_" + std::string(inParameter ? "param" : "signal") + "_converter] Unknown type ");
        if (!Connect(converter.get(), slots, output, slot))
            NUIB_THROW("Cannot connect discrete converter (" + inTitle + ") to slot " + slot + " for component (" +
                       destination + ")");
    }
    // Ownership is given up only after all the connections are made.
    return converter.release();
}

// Adds a tab for each "controller" child, then picks the starting page from the "default" child.
// It needs a group that is otherwise set up, since it reads the group's off page and its
// set-active-on-show setting.
void AddTabsToGroup(UIBuilder& ioBuilder, ISmartComponentListener* inAction, UIBuilder::XmlNode* inElement,
                    const std::string& inTitle)
{
    // An action that is not a tabbed group, or a null one, is left alone without an error.
    auto* group = dynamic_cast<TabbedGroup*>(inAction);
    if (!group)
        return;
    UIBuilder::XmlNode* defaultChild = FirstChild(inElement, "default");
    // Runs the function below once for each "controller" child after expansion, so what the
    // expansion produces is handled like children written out by hand.
    UIBuilderUtils::BuildExpandedChildren(
        inElement, ioBuilder.GetContext(), "controller",
        [&](UIBuilder::XmlNode* inController) {
            // Stays null when the controller names no control; the tab is then added without a
            // button.
            Button* button = nullptr;
            if (SmartComponent* control =
                    ioBuilder.GetComponentFromAttribute(inController->first_attribute("control"), "control",
                                                        "controller", false))
            {
                // Tabs are switched by buttons, so a control of another kind is an error, while a
                // missing one is not.
                button = dynamic_cast<Button*>(control);
                if (!button)
                    NUIB_THROW("Controller (" + control->getName().toStdString() + ") on group " + inTitle +
                               " should be a toggle button");
            }
            // Looked up as optional, like the off page below, so AddTab may be given null for
            // either.
            SmartComponent* page = ioBuilder.GetComponentFromAttribute(inController->first_attribute("component"),
                                                                       "component", "controller", false);
            SmartComponent* offPage = ioBuilder.GetComponentFromAttribute(
                inController->first_attribute("component_off"), "component_off", "controller", false);
            group->AddTab(button, page, offPage);
        },
        0);

    // Handled after all the tabs are added, because the starting page is found by searching them
    // or by its index.
    if (defaultChild)
    {
        // The starting page is given either as a component or, without that attribute, by "idx",
        // which counts as -1 when it is absent. The index is used only when the group sets its
        // active page on show.
        if (const UIBuilder::XmlAttribute* attribute = defaultChild->first_attribute("component"))
        {
            // Required, unlike the pages of the tabs: a "default" that names a component has to
            // lead to one.
            SmartComponent* page = ioBuilder.GetComponentFromAttribute(attribute, "component", "default", true);
            const auto& tabs = group->GetTabs();
            // A single tab is a switch between its page and the off page, so it is turned on
            // unless the default is the off page, whatever the set-active-on-show setting. With
            // several tabs the default is matched against their pages, and the active page is left
            // as it is when none matches.
            if (tabs.size() == 1)
                group->SetSingleTabState(page != group->GetOffPage());
            else if (group->IsSetActiveOnShow())
                for (size_t i = 0; i < tabs.size(); ++i)
                    if (tabs[i].mPage == page)
                        group->SetActivePage(static_cast<int>(i), false);
        }
        else if (group->IsSetActiveOnShow())
            group->SetActivePage(ReadInteger(defaultChild, "idx", -1, ioBuilder.GetContext()), false);
    }
    // Only in strict builds, and last, so that the check sees all the tabs and the starting page.
    if ((ioBuilder.GetBuildFlags() & UIBuilder::kFlagStrict) != 0)
        group->CheckConsistency();
}

using Element = UIBuilder::XmlNode*;
using Title = const std::string&;
using Context = UIBuilderContext&;
using Call = const ActionCall&;
using Listener = ISmartComponentListener;
using Creator = Listener* (*)(Element, Title, Context, Call);

// Registers one creator under each of the names. Creator is a plain function pointer, so the
// lambdas passed in cannot capture anything; what they need beyond element, title and context
// reaches them through the ActionCall.
void Add(ElementCatalog& ioCatalog, std::initializer_list<const char*> inNames, Creator inCreator)
{
    // The inner lambda runs later, when the catalog is asked for an action, so it holds the
    // creator by value; a reference to the parameter would dangle by then.
    for (const char* name : inNames)
        ioCatalog.AddAction(name, [inCreator](const ActionRequest& inRequest) {
            UIBuilder& builder = inRequest.mBuilder;
            UIBuilderContext& context = builder.GetContext();
            // Filled by position, so the values have to stay in the order of ActionCall's fields.
            const ActionCall call{builder,
                                  inRequest.mElement,
                                  inRequest.mElementName,
                                  inRequest.mTitle,
                                  context.mGenerator ? context.mGenerator : &builder,
                                  builder.GetPresetManager()};
            return inCreator(inRequest.mElement, inRequest.mTitle, context, call);
        });
}

} // namespace

// Each entry ties an element name to its creator. The explicit "-> Listener*" is needed: without
// it a lambda would return a pointer to its own class, and its function type would no longer match
// Creator. Parameters that a creator does not use stay in the list unnamed for the same reason.
void AddStandardActions(ElementCatalog& ioCatalog)
{
    Add(ioCatalog, {"abcomparison"}, [](Element e, Title t, Context x, Call) -> Listener* {
        return ABComparison::Create(e, t, x);
    });
    Add(ioCatalog, {"animated-layout"}, [](Element e, Title t, Context x, Call) -> Listener* {
        return AnimatedLayout::Create(e, t, x);
    });
    // The component to animate is looked up first and is required; the animation is created with
    // it.
    Add(ioCatalog, {"animation"}, [](Element e, Title t, Context x, Call a) -> Listener* {
        return Animation::Create(e, t, x, a.RequiredComponent("component"));
    });
    Add(ioCatalog, {"click_and_drag_selector"}, [](Element e, Title t, Context x, Call) -> Listener* {
        return ClickAndDragSelector::Create(e, t, x);
    });
    Add(ioCatalog, {"component-animator"}, [](Element e, Title t, Context x, Call) -> Listener* {
        return ComponentAnimator::Create(e, t, x);
    });
    Add(ioCatalog, {"component-flasher"}, [](Element e, Title t, Context x, Call) -> Listener* {
        return ComponentFlasher::Create(e, t, x);
    });
    Add(ioCatalog, {"copyselector"}, [](Element e, Title t, Context x, Call) -> Listener* {
        return CopySelector::Create(e, t, x);
    });
    Add(ioCatalog, {"data_dispatcher"}, [](Element e, Title t, Context x, Call) -> Listener* {
        return DataDispatcher::Create(e, t, x);
    });
    // Shares CreateDiscreteConverter with the signal converter below; the flag selects a parameter
    // or a signal type as the source of the conversion. The helper takes the context from the
    // builder, so it is not passed here.
    Add(ioCatalog, {"discrete_param_converter"}, [](Element e, Title t, Context, Call a) -> Listener* {
        return CreateDiscreteConverter(a.mBuilder, e, t, true);
    });
    Add(ioCatalog, {"discrete_signal_converter"}, [](Element e, Title t, Context, Call a) -> Listener* {
        return CreateDiscreteConverter(a.mBuilder, e, t, false);
    });
    Add(ioCatalog, {"env_tabbed_group"}, [](Element e, Title t, Context x, Call a) -> Listener* {
        return EnvelopeTabbedGroup::Create(e, t, x, a.mGenerator);
    });
    Add(ioCatalog, {"envelopepanelmanager"}, [](Element e, Title t, Context x, Call a) -> Listener* {
        return EnvelopePanelManager::Create(e, t, x, a.mGenerator);
    });
    Add(ioCatalog, {"exclusive_combobox"}, [](Element e, Title t, Context x, Call a) -> Listener* {
        return ExclusiveComboboxValue::Create(e, t, x, a.mGenerator);
    });
    // Built by its constructor from two readings of the same element: its own attributes and the
    // ids of the bound parameters.
    Add(ioCatalog, {"function-generator"}, [](Element e, Title t, Context x, Call a) -> Listener* {
        const ParametersAttributes bound = a.Parameters();
        return new FunctionGenerator(t, FunctionGenerator::GetFunctionGeneratorAttribute(e, x), a.mGenerator,
                                     bound.mIds);
    });
    Add(ioCatalog, {"group_dispatcher"}, [](Element e, Title t, Context x, Call) -> Listener* {
        return GroupDispatcher::Create(e, t, x);
    });
    Add(ioCatalog, {"groupvoicemanager"}, [](Element e, Title t, Context x, Call a) -> Listener* {
        return GroupVoiceManager::Create(e, t, x, a.mPresets);
    });
    // The component is found before the mover is made, since the constructor takes it. The mover
    // is held by a unique_ptr while GetComponents reads the element, so an exception there would
    // free it.
    Add(ioCatalog, {"knob-mover"}, [](Element e, Title t, Context x, Call a) -> Listener* {
        SmartComponent* component = a.RequiredComponent("component");
        auto mover = std::make_unique<KnobMover>(t, component, KnobMover::GetKnobMoverAttribute(e, x));
        mover->GetComponents(e, x);
        return mover.release();
    });
    Add(ioCatalog, {"layout"}, [](Element e, Title t, Context x, Call) -> Listener* {
        return new Layout(t, Layout::GetLayoutAttribute(e, x));
    });
    Add(ioCatalog, {"linkedcompparamdispatcher"}, [](Element e, Title t, Context x, Call) -> Listener* {
        return LinkedComponentParamDispatcher::Create(e, t, x);
    });
    Add(ioCatalog, {"localpresetmanager"}, [](Element e, Title t, Context x, Call) -> Listener* {
        return LocalPresetManager::Create(e, t, x);
    });
    // Takes the ids and the names from one reading of "param", so the two describe the same
    // parameters. The element itself is reached only through the ActionCall.
    Add(ioCatalog, {"mixer_channel"}, [](Element, Title t, Context, Call a) -> Listener* {
        const ParametersAttributes bound = a.Parameters();
        return new MixerChannel(t, a.mGenerator, bound.mIds, bound.mNames);
    });
    Add(ioCatalog, {"modmatrixmanager"}, [](Element e, Title t, Context x, Call a) -> Listener* {
        return ModMatrixManager::Create(e, t, x, a.mGenerator);
    });
    Add(ioCatalog, {"modulationmanager"}, [](Element e, Title t, Context x, Call a) -> Listener* {
        return ModulationManager::Create(e, t, x, a.mGenerator);
    });
    Add(ioCatalog, {"mouse_dispatcher"}, [](Element e, Title t, Context x, Call) -> Listener* {
        return MouseDispatcher::Create(e, t, x);
    });
    Add(ioCatalog, {"mouseboundsscroll"}, [](Element e, Title t, Context x, Call) -> Listener* {
        return MouseBoundsScroll::Create(e, t, x);
    });
    Add(ioCatalog, {"msegpanelmanager"}, [](Element e, Title t, Context x, Call a) -> Listener* {
        return MsegPanelManager::Create(e, t, x, a.mGenerator);
    });
    Add(ioCatalog, {"multicomponentlistener"}, [](Element e, Title t, Context x, Call) -> Listener* {
        return MultiComponentListener::Create(e, t, x);
    });
    Add(ioCatalog, {"multienvautozoom"}, [](Element e, Title t, Context x, Call) -> Listener* {
        return MultiEnvAutoZoom::Create(e, t, x);
    });
    // Two spellings of one action: the creator does not look at the element name, so both behave
    // alike.
    Add(ioCatalog, {"ms-component-animator", "multistep-component-animator"},
        [](Element e, Title t, Context x, Call a) -> Listener* {
        return MultipleStepComponentAnimator::Create(e, t, x, a.mGenerator);
    });
    Add(ioCatalog, {"param_block_modifier"}, [](Element e, Title t, Context x, Call) -> Listener* {
        return ParamBlockModifier::Create(e, t, x);
    });
    Add(ioCatalog, {"param_block_selector"}, [](Element e, Title t, Context x, Call) -> Listener* {
        return ParamBlockSelector::Create(e, t, x);
    });
    Add(ioCatalog, {"param_copier"}, [](Element e, Title t, Context x, Call) -> Listener* {
        return ParamCopier::Create(e, t, x);
    });
    Add(ioCatalog, {"positionner"}, [](Element e, Title t, Context x, Call) -> Listener* {
        return Positionner::Create(e, t, x);
    });
    Add(ioCatalog, {"relative-positionner"}, [](Element e, Title t, Context x, Call) -> Listener* {
        return RelativePositionner::Create(e, t, x);
    });
    Add(ioCatalog, {"signal_dispatcher"}, [](Element e, Title t, Context x, Call) -> Listener* {
        return SignalDispatcher::Create(e, t, x);
    });
    Add(ioCatalog, {"unisonpolyconstrainer"}, [](Element e, Title t, Context x, Call a) -> Listener* {
        return UnisonPolyConstrainer::Create(e, t, x, a.mGenerator);
    });
    // Note the argument order: here the preset manager comes before the context, while the
    // controlled variant below takes it last.
    Add(ioCatalog, {"view_linked"}, [](Element e, Title t, Context x, Call a) -> Listener* {
        return ViewLinked::CreateVL(e, t, a.mPresets, x, a.Parameters());
    });
    Add(ioCatalog, {"view_linked_controlled"}, [](Element e, Title t, Context x, Call a) -> Listener* {
        return ViewLinkedControlled::Create(e, t, x, a.mPresets);
    });
    // Only mode="offset" changes the mode; a missing attribute or any other value leaves the one
    // the group starts with. The text is built with its explicit size because the parser's values
    // need not end with a null character.
    Add(ioCatalog, {"view_linked_group"}, [](Element e, Title t, Context, Call a) -> Listener* {
        const ParametersAttributes bound = a.Parameters();
        auto group = std::make_unique<ViewLinkedGroup>(t, a.mGenerator, bound.mIds);
        if (const UIBuilder::XmlAttribute* mode = e->first_attribute("mode"))
            if (std::string(mode->value(), mode->value_size()) == "offset")
                group->SetSynchronousMode(ViewLinkedGroup::kOffsetMode);
        return group.release();
    });
    // The builder also keeps the pointer, so other code can reach the tutorial through it. With a
    // second such element the builder would point to the later one.
    Add(ioCatalog, {"tuto_action"}, [](Element e, Title t, Context x, Call a) -> Listener* {
        TutorialAction* tutorial = TutorialAction::Create(e, t, x, a.mPresets, a.mGenerator);
        a.mBuilder.mTutorialAction = tutorial;
        return tutorial;
    });
    // Held by a unique_ptr because AddTabsToGroup throws on a control that is not a button; the
    // group is then freed.
    Add(ioCatalog, {"sliding_tabbed_group"}, [](Element e, Title t, Context x, Call a) -> Listener* {
        std::unique_ptr<SlidingTabbedGroupControlled> group(
            SlidingTabbedGroupControlled::Create(e, t, x, a.mGenerator));
        AddTabsToGroup(a.mBuilder, group.get(), e, t);
        return group.release();
    });
    // Chooses among four classes by two questions: is the element the resizable kind, and does its
    // "default" child have a "param" attribute? With "param" the group is bound to that parameter,
    // otherwise it is a plain one. A "resizable_tabbed_group" with <default param> thus becomes a
    // ResizableTabbedGroupControlled.
    Add(ioCatalog, {"tabbed_group", "resizable_tabbed_group"}, [](Element e, Title t, Context x, Call a) -> Listener* {
        const bool resizable = a.mElementName == "resizable_tabbed_group";
        UIBuilder::XmlNode* defaultChild = FirstChild(e, "default");
        std::unique_ptr<TabbedGroup> group;
        if (defaultChild && defaultChild->first_attribute("param"))
        {
            // Read from the "default" child and not from the group's element, which is why
            // Parameters() does not serve here. The group takes a single parameter id.
            const ParametersAttributes bound(defaultChild, t, x, "param");
            if (resizable)
                group = std::make_unique<ResizableTabbedGroupControlled>(t, a.mGenerator, bound.mId);
            else
                group = std::make_unique<TabbedGroupControlled>(t, a.mGenerator, bound.mId);
        }
        else if (resizable)
            group = std::make_unique<ResizableTabbedGroup>(t);
        else
            group = std::make_unique<TabbedGroup>(t);
        // Comes before the tabs are added, because AddTabsToGroup reads settings of the group to
        // choose the starting page.
        group->InitFromXml(e, t, x);
        // Both resizable kinds take their base component from the element.
        if (auto* resizableGroup = dynamic_cast<ResizableTabbedGroupBase*>(group.get()))
            resizableGroup->InitResizableFromXml(e, &a.mBuilder);
        // The last step, once the group and, for the resizable kinds, its base component are set
        // up. A throw from here still frees the group, which is released only on the next line.
        AddTabsToGroup(a.mBuilder, group.get(), e, t);
        return group.release();
    });

}

} // namespace Norvane::JuceNorvaneLib::Editor
