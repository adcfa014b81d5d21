/*
 * Relays what happens to existing components: one class turns visibility changes into an index
 * signal, the other passes mouse events from a mask to its targets. Both are built from XML by a
 * Create function that looks components up by title, so those components must exist before it
 * runs. Events then arrive through the listener callbacks. Neither class owns the components it
 * points to, so deletion callbacks and destructors must drop the pointers and the listener
 * registrations before they go stale.
 */
#include "GUIActions/wiring/ComponentEventActions.h"

#include "CException.h"
#include "DeclarativeUI/SmartComponent.h"
#include "DeclarativeUI/UIBuilderUtils.h"

namespace Norvane::JuceNorvaneLib {

namespace DUI = DeclarativeUI;
namespace Utils = DeclarativeUI::UIBuilderUtils;

// ---- MultiComponentListener ----------------------------------------------------------------------

MultiComponentListener::MultiComponentListener(const std::string& inTitle) : DUI::ISmartComponentListener(inTitle)
{
    RegisterSignal("sendfirstvisible", &mSendFirstVisible);
}

// Connections are expired before the components are let go. Passing nullptr to Detach matches no
// component, so the listener is removed from the whole list.
MultiComponentListener::~MultiComponentListener()
{
    ExpireSlotConnections();
    Detach(nullptr);
}

MultiComponentListener* MultiComponentListener::Create(rapidxml::xml_node<char>* inElement, const std::string& inTitle,
                                                       DUI::UIBuilderContext& ioContext)
{
    // The unique_ptr owns the listener until the XML is read. If a node is refused halfway, its
    // destructor unregisters it from the components already added, so none keeps a dangling
    // pointer.
    auto listener = std::make_unique<MultiComponentListener>(inTitle);
    Utils::ForEachChildNode(
        inElement, ioContext,
        [&](rapidxml::xml_node<char>* inChild) {
            const std::string name(inChild->name(), inChild->name_size());
            if (name != "smartcomponent")
                NTHROW("[MultiComponentListener] Unknown node " + name);
            const std::string title =
                Utils::GetRequiredStringAttribute("title", inChild, nullptr, ioContext.mStringConstants, "");
            DUI::SmartComponent* component = ioContext.FindComponent(title);
            if (!component)
                NTHROW("The component " + title + " has not been found.");
            listener->AddComponent(component);
        },
        Utils::kExpandNumericConstants);
    return listener.release();
}

// The order of the calls matters: a component's position in the list is the index that the signal
// sends.
void MultiComponentListener::AddComponent(DUI::SmartComponent* inComponent)
{
    mComponents.push_back(inComponent);
    inComponent->AddListener(this);
}

// The arguments are ignored and the list is scanned again from the start, because a change in a
// later component does not alter which one comes first. With hidden, visible, visible the signal
// sends 1. When none is visible, nothing is sent, so receivers keep the last index they got.
void MultiComponentListener::onSmartComponentVisibilityChanged(DUI::SmartComponent*, bool)
{
    for (size_t i = 0; i < mComponents.size(); ++i)
        if (mComponents[i]->isVisible())
        {
            mSendFirstVisible(static_cast<int>(i));
            return;
        }
}

void MultiComponentListener::onSmartComponentDeleted(DUI::SmartComponent* inComponent)
{
    // One watched component gone: the list no longer says what its indexes mean.
    Detach(inComponent);
}

// Removes this listener from the watched components and forgets them. The one being deleted is
// skipped, since it must not be called while it is going away.
void MultiComponentListener::Detach(DUI::SmartComponent* inDeleted)
{
    for (DUI::SmartComponent* component : mComponents)
        if (component != inDeleted)
            component->RemoveListener(this);
    mComponents.clear();
}

// ---- MouseDispatcher -----------------------------------------------------------------------------

MouseDispatcher::MouseDispatcher(const std::string& inTitle, DUI::SmartComponent* inMask)
    : DUI::ISmartComponentListener(inTitle), mMask(inMask)
{
}

// The mask pointer is null here if the mask was deleted first; otherwise the mask must forget this
// listener before it is destroyed.
MouseDispatcher::~MouseDispatcher()
{
    if (mMask)
        mMask->RemoveListener(this);
}

MouseDispatcher* MouseDispatcher::Create(rapidxml::xml_node<char>* inElement, const std::string& inTitle,
                                         DUI::UIBuilderContext& ioContext)
{
    const std::string maskName =
        Utils::GetRequiredStringAttribute("mask-name", inElement, nullptr, ioContext.mStringConstants, "");
    DUI::SmartComponent* mask = ioContext.FindComponent(maskName);
    if (!mask)
        NTHROW("Maskcomponent " + maskName + " not found for MouseDispatcher " + inTitle);
    // The constructor only stores the mask; registration is done here. It comes before the targets
    // are read, and if one of them is refused, the destructor takes the registration back.
    auto dispatcher = std::make_unique<MouseDispatcher>(inTitle, mask);
    mask->AddListener(dispatcher.get());
    GetDispatcherTargets(inElement, ioContext, *dispatcher);
    return dispatcher.release();
}

void MouseDispatcher::GetDispatcherTargets(rapidxml::xml_node<char>* inElement, DUI::UIBuilderContext& ioContext,
                                           MouseDispatcher& ioDispatcher)
{
    Utils::ForEachChildNode(
        inElement, ioContext,
        [&](rapidxml::xml_node<char>* inChild) {
            const std::string name(inChild->name(), inChild->name_size());
            if (name != "smartcomponent")
                NTHROW("[MOUSE DISPATCHER] Unknown node " + name);
            const std::string title =
                Utils::GetRequiredStringAttribute("title", inChild, nullptr, ioContext.mStringConstants, "");
            const auto* eventType = inChild->first_attribute("event_type");
            if (!eventType)
                NTHROW("Attribute (event_type) required not defined");
            DUI::SmartComponent* target = ioContext.FindComponent(title);
            if (!target)
                NTHROW("The MouseDispatcher target component " + title + " has not been found.");
            // Only the exact text "right_click" selects the right button. Any other value counts
            // as left, although the attribute itself must be present.
            const bool right = std::string(eventType->value(), eventType->value_size()) == "right_click";
            ioDispatcher.AddTarget(target, right ? kRightButton : kLeftButton);
        },
        Utils::kExpandNumericConstants);
}

void MouseDispatcher::AddTarget(DUI::SmartComponent* inTarget, ButtonKind inKind)
{
    mTargets.emplace_back(inTarget, inKind);
}

// Calls the handler for the targets whose button is down in the event's modifiers. With both
// buttons held, the right-button targets are served first, then the left-button ones.
template <typename Handler>
void MouseDispatcher::ForTargetsOfButtons(const juce::MouseEvent& inEvent, Handler&& inHandler)
{
    // A handler may destroy the mask and so empty the list, or destroy a target: the list is walked on a
    // copy and a target that is gone is skipped.
    const auto targets = mTargets;
    for (ButtonKind kind : {kRightButton, kLeftButton})
    {
        const bool held = kind == kRightButton ? inEvent.mods.isRightButtonDown() : inEvent.mods.isLeftButtonDown();
        if (!held)
            continue;
        // The mask is tested again before each target because an earlier handler may have deleted
        // it, which sets mMask to null and ends the forwarding.
        for (const auto& [target, targetKind] : targets)
            if (targetKind == kind && mMask && target != nullptr)
                inHandler(*target.getComponent());
    }
}

void MouseDispatcher::onSmartComponentClicked(DUI::SmartComponent*, const juce::MouseEvent& inEvent)
{
    ForTargetsOfButtons(inEvent, [&](DUI::SmartComponent& inTarget) { inTarget.mouseDown(inEvent); });
}

// JUCE leaves the released button set in the modifiers of a mouse-up event, so the same button
// test finds the targets that got the press.
void MouseDispatcher::onSmartComponentMouseUp(DUI::SmartComponent*, const juce::MouseEvent& inEvent)
{
    ForTargetsOfButtons(inEvent, [&](DUI::SmartComponent& inTarget) { inTarget.mouseUp(inEvent); });
}

void MouseDispatcher::onSmartComponentMouseDrag(DUI::SmartComponent*, const juce::MouseEvent& inEvent)
{
    // The target comes to the front for the drag, then the mask is raised above it again so that
    // it stays on top. The mask is checked first because the target's drag handler may have
    // deleted it.
    ForTargetsOfButtons(inEvent, [&](DUI::SmartComponent& inTarget) {
        inTarget.toFront(true);
        inTarget.mouseDrag(inEvent);
        if (mMask)
            mMask->toFront(true);
    });
}

// Clearing mMask stops a forwarding loop that is still running on its copy of the targets, and
// tells the destructor that there is nothing to unregister from.
void MouseDispatcher::onSmartComponentDeleted(DUI::SmartComponent* inComponent)
{
    if (inComponent != mMask)
        return;
    mMask = nullptr;
    mTargets.clear();
}

} // namespace Norvane::JuceNorvaneLib
