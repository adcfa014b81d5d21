#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <vector>

namespace Norvane::JuceNorvaneLib {

namespace DeclarativeUI {
class SmartComponent;
}

// Tab and Shift+Tab move a visible focus through the controls of a container that the user can
// reach: its shown, enabled buttons and editable text fields, in the order they were built,
// leaving out those that something in front covers (a page or a pop-up's covering panel). A text
// field that gets the focus takes the keyboard; a button is framed by a white ring, and Return or
// Space presses it. A click anywhere takes the ring away. The ring is a child drawn over the
// container that never takes the mouse. Message thread only.
class TabFocus : public juce::Component, private juce::ComponentListener
{
public:
    explicit TabFocus(juce::Component& ioContainer);
    ~TabFocus() override;

    // Tab, Shift+Tab, and Return or Space on a focused button; true when the key was used.
    bool HandleKey(const juce::KeyPress& inKey);
    // The reachable controls in the order Tab visits them.
    std::vector<DeclarativeUI::SmartComponent*> GetStops() const;
    // The control the focus is on; null when none has it (or it went away).
    DeclarativeUI::SmartComponent* GetFocused() const;
    void Clear();

    void paint(juce::Graphics& g) override;

private:
    void Move(bool inBackwards);
    void Press(DeclarativeUI::SmartComponent& ioButton);
    void componentMovedOrResized(juce::Component& inComponent, bool inMoved, bool inResized) override;
    // Every press on the desktop (the ring listens globally).
    void mouseDown(const juce::MouseEvent& inEvent) override;

    juce::Component& mContainer;
    juce::Component::SafePointer<DeclarativeUI::SmartComponent> mFocused;
};

} // namespace Norvane::JuceNorvaneLib
