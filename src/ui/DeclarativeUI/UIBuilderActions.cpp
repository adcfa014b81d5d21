// The actions pass: GUI actions made by the creators of the element catalog, and the wiring of
// named signals to named slots between components and actions.
#include "DeclarativeUI/UIBuilder.h"

#include "CException.h"
#include "CLog.h"
#include "DeclarativeUI/ActionWiring.h"
#include "DeclarativeUI/SignalConnector.h"
#include "DeclarativeUI/SmartComponent.h"
#include "DeclarativeUI/UIBuilderUtils.h"
#include "math/ArithmeticExpression.h"
#include "xml_tools.h"

#include <chrono>
#include <cmath>
#include <memory>

namespace Norvane::JuceNorvaneLib::DeclarativeUI {

namespace ActionWiring {

// Copies the value with its explicit size and then applies the string constants, so callers get
// the substituted text and never a view into the XML document.
std::string RequiredValue(UIBuilder::XmlNode* inElement, const char* inName, const UIBuilderContext& inContext)
{
    const UIBuilder::XmlAttribute* attribute = inElement->first_attribute(inName);
    // Must stay ahead of the next line, which dereferences the attribute without a test of its
    // own: the check has to throw when the attribute is absent.
    xml_tools::CheckRequiredAttribute(attribute, kUIBuilderLocation, __LINE__, inName);
    return ApplyStringConstants(std::string(attribute->value(), attribute->value_size()), inContext.mStringConstants);
}

// Reads an optional attribute as an arithmetic expression. String constants are substituted in the
// text first, then the evaluator resolves numeric constants and variables. The default is returned
// as it is when the attribute is absent.
int ReadInteger(UIBuilder::XmlNode* inElement, const char* inName, int inDefault, const UIBuilderContext& inContext)
{
    const UIBuilder::XmlAttribute* attribute = inElement->first_attribute(inName);
    if (!attribute)
        return inDefault;
    const std::string text =
        ApplyStringConstants(std::string(attribute->value(), attribute->value_size()), inContext.mStringConstants);
    // Rounds toward zero: a result of 2.9 gives 2 and -0.5 gives 0, so "subname" needs a result of
    // at least 1 to count as set.
    return static_cast<int>(std::trunc(ArithmeticExpression::evaluate(text, inContext.GetConstantsAndVariables())));
}

// Components take precedence over actions. The result is null when neither has the name, and also
// when the action found doesn't derive from Signals, so callers test it before connecting.
Signals* FindSignals(const UIBuilderContext& inContext, const std::string& inName)
{
    if (SmartComponent* component = inContext.FindComponent(inName))
        return component;
    return dynamic_cast<Signals*>(inContext.FindAction(inName));
}

Slots* FindSlots(const UIBuilderContext& inContext, const std::string& inName)
{
    if (SmartComponent* component = inContext.FindComponent(inName))
        return component;
    return dynamic_cast<Slots*>(inContext.FindAction(inName));
}

bool Connect(Signals* inSource, Slots* inDestination, const std::string& inSignal, const std::string& inSlot)
{
    return SignalConnector(inSource, inDestination).Connect(inSignal, inSlot);
}

} // namespace ActionWiring

namespace {

using namespace ActionWiring;

constexpr const char* kFirstGenerationSlotName = "Brisquel";

} // namespace

// Exact, case-sensitive names. In a slot other than 0, a connection whose source is one of these
// is skipped and reported as success instead of failing on a missing source.
bool UIBuilder::IsMainEditorOnlyComponent(const std::string& inName)
{
    return inName == "Smart_preset_browser" || inName == "Toolbar_Preset_Lib" || inName == "Toolbar_MidiConfig_AssignOn";
}

// Creates and registers the children in document order, descending into nested "actions" nodes.
// Failures here surface as exceptions, since BuildConnect and BuildMultiConnect either return true
// or throw.
bool UIBuilder::BuildActionsNode(XmlNode* inNode)
{
    bool result = true;
    UIBuilderUtils::ForEachChildNode(
        inNode, mContext,
        [&](XmlNode* inChild) {
            std::string name(inChild->name(), inChild->name_size());
            if (name == "actions")
            {
                BuildActionsNode(inChild);
                return;
            }
            const auto start = std::chrono::steady_clock::now();
            // Recorded before the substitution below, so the set holds the element name as written
            // in the GUI file.
            if (mContext.mRecordUsedComponents)
                mContext.mUsedComponents.insert(name);
            // From here on the new name selects the creator and is the key under which the time is
            // added.
            if (mContext.mSlotIndex != 0 && mSlotName == kFirstGenerationSlotName && name == "sliding_tabbed_group")
                name = "tabbed_group";
            const std::string title = RequiredValue(inChild, "title", mContext);
            NLOG("gui", kLogNotice, "[XML] Add actions ", name, " (", title, ")");

            // Stays null for "connect" and "multi_connect", which wire existing objects and make
            // none. For other elements it owns the new action, so a throw from the title checks
            // below deletes it.
            std::unique_ptr<ISmartComponentListener> action;
            if (name == "connect")
                result = BuildConnect(inChild) && result;
            else if (name == "multi_connect")
                result = BuildMultiConnect(inChild) && result;
            else
            {
                action.reset(CreateAction(inChild, name, title));
                if (!action)
                    NUIB_THROW("Actions - Node not existing " + name + " title = " + title);
            }
            const auto elapsed = std::chrono::steady_clock::now() - start;
            // Adds up microseconds per element name: two nodes of one kind taking 300 and 500
            // leave 800.
            mActionTimes[name] +=
                static_cast<int32_t>(std::chrono::duration_cast<std::chrono::microseconds>(elapsed).count());

            // Components and actions share one set of titles. FindSignals and FindSlots try
            // components first, so an action with a component's title could not be reached by
            // name.
            if (mContext.mComponents.count(title) != 0)
                NUIB_THROW("Name already used for component " + title + ".");
            if (mContext.mActions.count(title) != 0)
                NUIB_THROW("ComponentListener " + title + " already found.");
            // Connection nodes are stored too, with a null action, which reserves their title.
            // Code that walks mActions must therefore accept null entries.
            mContext.mActions.emplace(title, std::move(action));
        },
        UIBuilderUtils::kExpandNumericConstants);
    return result;
}

// The catalog's creator comes first, and its answer is final even when null; CreateCustomAction is
// asked only when the catalog has no creator for the name. The caller takes ownership of the
// result.
ISmartComponentListener* UIBuilder::CreateAction(XmlNode* inElement, const std::string& inElementName,
                                                 const std::string& inTitle)
{
    if (!inElementName.empty())
        if (const ElementCatalog::ActionCreator* creator = mCatalog.FindAction(inElementName))
            return (*creator)(ActionRequest{*this, inElement, inElementName, inTitle});
    return CreateCustomAction(inElement, inTitle);
}

// Wires one source signal to one named destination, or to several when "dest" is "*" or "subname"
// is set. The source must already be registered when this node is read.
bool UIBuilder::BuildConnect(XmlNode* inElement)
{
    const std::string source = RequiredValue(inElement, "src", mContext);
    Signals* signals = FindSignals(mContext, source);
    // Tested before the null check, so a source that is absent from this slot's view ends the node
    // quietly instead of throwing.
    if (mContext.mSlotIndex != 0 && IsMainEditorOnlyComponent(source))
        return true;
    if (!signals)
        NUIB_THROW("Connector src (" + source + ") not found on component or listener");
    const std::string signal = RequiredValue(inElement, "signal", mContext);
    const std::string slot = RequiredValue(inElement, "slot", mContext);
    const std::string destination = RequiredValue(inElement, "dest", mContext);
    const bool subname = ReadInteger(inElement, "subname", 0, mContext) > 0;
    const auto failure = [&](const std::string& inDestination) {
        return "Cannot connect signal " + signal + " from component  (" + source + ") to slot " + slot +
               " for component (" + inDestination + ")";
    };

    if (destination != "*" && !subname)
    {
        Slots* slots = FindSlots(mContext, destination);
        if (!slots)
            NUIB_THROW("Component dest (" + destination + ") not found on component or listener");
        if (!Connect(signals, slots, signal, slot))
            NUIB_THROW(failure(destination));
        return true;
    }
    // With "subname", the destination is matched anywhere in the name: "Knob" selects both
    // "Knob_1" and "MainKnob". A "*" matches whatever "subname" says.
    const auto matches = [&](const std::string& inName) {
        return destination == "*" || inName.find(destination) != std::string::npos;
    };
    // Strict for components: a matching one that refuses the connection fails the build, so the
    // pattern has to select only components that have the slot.
    for (const auto& [name, component] : mContext.mComponents)
        if (component && matches(name) && !Connect(signals, component, signal, slot))
            NUIB_THROW(failure(name));
    for (const auto& [name, action] : mContext.mActions)
    {
        // The cast gives null for the null entries of connection nodes and for actions without
        // slots. Matching actions that lack the slot are passed over, unlike components, and only
        // actions registered before this node are reached.
        auto* slots = dynamic_cast<Slots*>(action.get());
        if (slots && slots->HasSlot(slot) && matches(name))
            Connect(signals, slots, signal, slot);
    }
    return true;
}

// Connects each listed source to each listed destination with a single signal and slot pair: 2
// sources and 3 destinations make 6 connections.
bool UIBuilder::BuildMultiConnect(XmlNode* inElement)
{
    const std::string signal = RequiredValue(inElement, "signal", mContext);
    const std::string slot = RequiredValue(inElement, "slot", mContext);
    bool selfConnection = true;
    // Self-connections are allowed unless the attribute turns them off.
    if (const XmlAttribute* self = inElement->first_attribute("self_connection"))
        selfConnection = xml_tools::GetBoolAttribute(self, std::string(inElement->name(), inElement->name_size()));

    std::vector<std::string> sources;
    std::vector<std::string> destinations;
    for (XmlNode* child = inElement->first_node(); child; child = child->next_sibling())
    {
        // Skips non-element nodes such as comments and text, which would otherwise be refused as
        // unknown below.
        if (child->type() != rapidxml::node_element)
            continue;
        const std::string name(child->name(), child->name_size());
        const XmlAttribute* nameAttribute = child->first_attribute("name");
        if ((name != "src" && name != "dest") || !nameAttribute)
            NUIB_THROW("[multi_connect] Unknown node " + name + ", or missing name attribute");
        const std::string value = ApplyStringConstants(
            std::string(nameAttribute->value(), nameAttribute->value_size()), mContext.mStringConstants);
        (name == "src" ? sources : destinations).push_back(value);
    }
    if (sources.empty() || destinations.empty())
        NUIB_THROW("[multi_connect] Missing sources or destinations");

    for (const std::string& source : sources)
        for (const std::string& destination : destinations)
        {
            // Compares names after constant substitution, so two different constants with the same
            // text count as the same object. This lets one group be listed on both sides without
            // linking members to themselves.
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

} // namespace Norvane::JuceNorvaneLib::DeclarativeUI
