#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <string>

namespace Norvane::JuceNorvaneLib::DeclarativeUI {

class SmartComponent;
class UIBuilder;

// Learns of the clicks, hovering, size, position, visibility and destruction of the smart
// components it is attached to.
class ISmartComponentListener
{
public:
    explicit ISmartComponentListener(std::string inName = std::string()) : mName(std::move(inName)) {}
    virtual ~ISmartComponentListener() = default;

    virtual void onSmartComponentClicked(SmartComponent* inComponent, const juce::MouseEvent& inEvent) = 0;
    virtual void onSmartComponentDoubleClicked(SmartComponent*, const juce::MouseEvent&) {}
    virtual void onSmartComponentMouseEnter(SmartComponent*, const juce::MouseEvent&) {}
    virtual void onSmartComponentMouseExit(SmartComponent*, const juce::MouseEvent&) {}
    virtual void onSmartComponentMouseDown(SmartComponent*, const juce::MouseEvent&) {}
    virtual void onSmartComponentMouseUp(SmartComponent*, const juce::MouseEvent&) {}
    virtual void onSmartComponentMouseDrag(SmartComponent*, const juce::MouseEvent&) {}
    virtual void onSmartComponentMouseMove(SmartComponent*, const juce::MouseEvent&) {}
    virtual void onSmartComponentToggled(SmartComponent*) {}
    virtual void onSmartComponentTextChanged(SmartComponent*) {}
    virtual void onSmartComponentTextEdited(SmartComponent*, bool) {}
    virtual void onSmartComponentReturnKey(SmartComponent*) {}
    virtual void onSmartComponentResized(SmartComponent*) {}
    // Sent by no component of the core; actions re-run their layout here.
    virtual void onSmartComponentLayoutChanged(SmartComponent*) {}
    virtual void onSmartComponentMoved(SmartComponent*) {}
    virtual bool canSmartComponentChangeVisibility(SmartComponent*, bool) { return true; }
    virtual void onSmartComponentVisibilityChanged(SmartComponent*, bool) {}
    virtual void onSmartComponentDeleted(SmartComponent*) {}
    virtual void onAllGUILoaded() {}
    // Called on every action once the whole GUI is built.
    virtual void InitAfterAllGUILoaded(UIBuilder* /*inBuilder*/) {}

    const std::string& GetListenerName() const { return mName; }

protected:
    std::string mName;
};

} // namespace Norvane::JuceNorvaneLib::DeclarativeUI
