#include "DeclarativeUI/SmartComponent.h"

#include "CLog.h"
#include "JuceText.h"

namespace Norvane::JuceNorvaneLib::DeclarativeUI {

void SmartComponent::AddListener(ISmartComponentListener* inListener)
{
    NLOG("gui", kLogDebug, "Add Listeners for widget ", getName().toStdString(), " : ", inListener->GetListenerName());
    mListeners.insert(inListener);
}

void SmartComponent::RemoveListener(ISmartComponentListener* inListener)
{
    if (mListeners.count(inListener) == 0)
        return;
    NLOG("gui", kLogDebug, "Remove Listeners for widget ", getName().toStdString(), " : ",
         inListener->GetListenerName());
    mListeners.erase(inListener);
}

std::string SmartComponent::Describe(const juce::MouseEvent& inEvent) const
{
    std::string text = "Component " + getName().toStdString() + " (x:" + std::to_string(inEvent.x) +
                       ",y:" + std::to_string(inEvent.y) + ")" + "(w:" + std::to_string(getWidth()) +
                       ",h:" + std::to_string(getHeight()) + ")";
    if (const juce::Component* parent = getParentComponent())
        text += " Parent " + parent->getName().toStdString() + " (w:" + std::to_string(parent->getWidth()) +
                ",h:" + std::to_string(parent->getHeight()) + ")";
    return text;
}

void SmartComponent::LogMouse(const char* inWord, const juce::MouseEvent& inEvent, int inLevel) const
{
    NLOG("gui_event", inLevel, inWord, Describe(inEvent), " on component ", getName().toStdString());
}

void SmartComponent::mouseDown(const juce::MouseEvent& inEvent)
{
    Guard("mouseDown", [&] {
        Emit(mSignalMouseDown, getName().toStdString());
        Emit(mSignalMouseDownVoid);
        LogMouse("Down ", inEvent, (mDebugFlags & 1) ? kLogNotice : kLogInfo);
        if (!isEnabled())
            return;
        if (!mURL.empty())
            juce::URL(Norvane::ToJuceString(mURL)).launchInDefaultBrowser();
        if (mClickOnMouseDown)
            ForEachListener([&](ISmartComponentListener* l) { l->onSmartComponentClicked(this, inEvent); });
        ForEachListener([&](ISmartComponentListener* l) { l->onSmartComponentMouseDown(this, inEvent); });
    });
}

void SmartComponent::mouseUp(const juce::MouseEvent& inEvent)
{
    Guard("mouseUp", [&] {
        Emit(mSignalMouseUpVoid);
        LogMouse("Up ", inEvent, kLogInfo);
        if (!isEnabled())
            return;
        // A click is a press and a release on the same component. JUCE delivers the release to the
        // pressed component wherever the pointer went, so the release point decides.
        const juce::Point<int> at = inEvent.getEventRelativeTo(this).getPosition();
        const bool releasedInside = getLocalBounds().contains(at) && hitTest(at.x, at.y);
        if (!mClickOnMouseDown && releasedInside)
            ForEachListener([&](ISmartComponentListener* l) { l->onSmartComponentClicked(this, inEvent); });
        ForEachListener([&](ISmartComponentListener* l) { l->onSmartComponentMouseUp(this, inEvent); });
    });
}

void SmartComponent::mouseMove(const juce::MouseEvent& inEvent)
{
    Guard("mouseMove", [&] {
        LogMouse("Move ", inEvent, kLogInfo);
        if (isEnabled())
            ForEachListener([&](ISmartComponentListener* l) { l->onSmartComponentMouseMove(this, inEvent); });
        if (mDebugFlags & 1)
        {
            juce::Component* top = this;
            while (top->getParentComponent())
                top = top->getParentComponent();
            top->setName(Norvane::ToJuceString(Describe(inEvent)));
        }
    });
}

void SmartComponent::mouseDrag(const juce::MouseEvent& inEvent)
{
    Guard("mouseDrag", [&] {
        LogMouse("Drag ", inEvent, kLogInfo);
        if (isEnabled())
            ForEachListener([&](ISmartComponentListener* l) { l->onSmartComponentMouseDrag(this, inEvent); });
        Emit(mSignalComponentDraggedY, inEvent.y);
    });
}

void SmartComponent::mouseEnter(const juce::MouseEvent& inEvent)
{
    Guard("mouseEnter", [&] {
        Emit(mSignalMouseHover, 1);
        LogMouse("Enter ", inEvent, kLogInfo);
        ForEachListener([&](ISmartComponentListener* l) { l->onSmartComponentMouseEnter(this, inEvent); });
    });
}

void SmartComponent::mouseExit(const juce::MouseEvent& inEvent)
{
    Guard("mouseExit", [&] {
        Emit(mSignalMouseHover, 0);
        LogMouse("Exit ", inEvent, kLogInfo);
        ForEachListener([&](ISmartComponentListener* l) { l->onSmartComponentMouseExit(this, inEvent); });
    });
}

void SmartComponent::mouseDoubleClick(const juce::MouseEvent& inEvent)
{
    Guard("mouseDoubleClick", [&] {
        Emit(mSignalMouseDoubleClickVoid);
        LogMouse("Double Click ", inEvent, kLogInfo);
        ForEachListener([&](ISmartComponentListener* l) { l->onSmartComponentDoubleClicked(this, inEvent); });
    });
}

void SmartComponent::setVisible(bool inVisible)
{
    mRequestedVisibility = inVisible;
    bool allowed = true;
    ForEachListener([&](ISmartComponentListener* l) {
        if (!l->canSmartComponentChangeVisibility(this, inVisible))
            allowed = false;
    });
    if (!allowed)
        return;
    juce::Component::setVisible(inVisible);
    NotifyVisibilityChanged(isShowing());
    for (auto& child : mChildren)
        child.mChild->visibilityChanged();
}

void SmartComponent::NotifyVisibilityChanged(bool inShowing)
{
    ForEachListener([&](ISmartComponentListener* l) { l->onSmartComponentVisibilityChanged(this, inShowing); });
    for (auto& child : mChildren)
        if (child.mChild->isVisible())
            child.mChild->NotifyVisibilityChanged(inShowing);
}

void SmartComponent::resized()
{
    Guard("resized", [this] {
        UpdateRelativeChildBounds();
        ForEachListener([this](ISmartComponentListener* l) { l->onSmartComponentResized(this); });
    });
}

void SmartComponent::moved()
{
    Guard("moved", [this] { ForEachListener([this](ISmartComponentListener* l) { l->onSmartComponentMoved(this); }); });
}

} // namespace Norvane::JuceNorvaneLib::DeclarativeUI
