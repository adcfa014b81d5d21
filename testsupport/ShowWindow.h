#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace testsupport {

// Puts the component on the desktop as a window of its own, at its bounds, with the pointer beyond
// the window's bottom-right corner: a pointer that an earlier test of the same process left over
// that place would make the control under it hover (or rest there long enough for a tooltip). Both
// the X server's pointer and the position JUCE last saw (where it moves the pointer again for a
// window that shows) are put outside.
inline void ShowWithThePointerOutside(juce::Component& ioWindow)
{
    const juce::Point<int> outside = ioWindow.getLocalBounds().getBottomRight() + juce::Point<int>(20, 20);
    juce::Desktop::setMousePosition(ioWindow.getBounds().getTopLeft() + outside);
    ioWindow.addToDesktop(0);
    ioWindow.setVisible(true);
    if (juce::ComponentPeer* peer = ioWindow.getPeer())
        peer->handleMouseEvent(juce::MouseInputSource::InputSourceType::mouse, outside.toFloat(), juce::ModifierKeys(),
                               juce::MouseInputSource::defaultPressure, juce::MouseInputSource::defaultOrientation,
                               juce::Time::currentTimeMillis());
}

// A window of its own around a component, shown as above at inBounds (desktop coordinates); the
// component fills it. The window goes from the desktop, and lets go of the component, with it.
class WindowAround
{
public:
    WindowAround(juce::Component& ioChild, juce::Rectangle<int> inBounds) : mChild(ioChild)
    {
        mWindow.setBounds(inBounds);
        mWindow.addAndMakeVisible(mChild);
        ShowWithThePointerOutside(mWindow);
    }
    ~WindowAround()
    {
        mWindow.removeFromDesktop();
        mWindow.removeChildComponent(&mChild);
    }
    WindowAround(const WindowAround&) = delete;
    WindowAround& operator=(const WindowAround&) = delete;

    juce::Component& Window() { return mWindow; }

private:
    juce::Component mWindow;
    juce::Component& mChild;
};

} // namespace testsupport
