#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace testsupport {

// Mouse input through a component's window, as the display's event loop hands it to JUCE: every
// event goes to the window's peer, so JUCE itself decides which component is under the mouse, sends
// enter and exit, delivers to desktop-wide listeners, counts double-clicks and routes the wheel.
// The window must be on the desktop (a display is needed: the test command starts Xvfb).
//
// Positions are points of the component given to each call, in its own coordinates. Every call
// advances the event clock; separate clicks are spaced past JUCE's double-click time so they never
// merge by accident, and DoubleClick sends its two clicks within it.
class PeerEvents
{
public:
    explicit PeerEvents(juce::Component& inAnyOnTheWindow)
        : mWindow(*inAnyOnTheWindow.getTopLevelComponent()),
          mTime(juce::Time::currentTimeMillis())
    {
        jassert(mWindow.getPeer() != nullptr);
    }

    juce::ComponentPeer* Peer() const { return mWindow.getPeer(); }

    // The point inAt of inOf in the window's coordinates.
    juce::Point<float> InWindow(juce::Component& inOf, juce::Point<float> inAt) const
    {
        return mWindow.getLocalPoint(&inOf, inAt);
    }
    static juce::Point<float> Centre(juce::Component& inOf) { return inOf.getLocalBounds().getCentre().toFloat(); }

    // The pointer moves there with no button held.
    void Move(juce::Component& inOf, juce::Point<float> inAt) { Send(InWindow(inOf, inAt), {}); }
    // The button goes down there (the pointer first moves there).
    void Down(juce::Component& inOf, juce::Point<float> inAt,
              juce::ModifierKeys inButtons = juce::ModifierKeys::leftButtonModifier)
    {
        const juce::Point<float> at = InWindow(inOf, inAt);
        Send(at, {});
        mButtons = inButtons;
        Send(at, inButtons);
    }
    // The held button moves to there.
    void Drag(juce::Component& inOf, juce::Point<float> inAt) { Send(InWindow(inOf, inAt), mButtons); }
    // The held button is released there.
    void Up(juce::Component& inOf, juce::Point<float> inAt)
    {
        const juce::Point<float> at = InWindow(inOf, inAt);
        Send(at, mButtons);
        mButtons = {};
        Send(at, {});
    }
    // A press and a release at one point, then a pause longer than the double-click time.
    void Click(juce::Component& inOf, juce::Point<float> inAt,
               juce::ModifierKeys inButtons = juce::ModifierKeys::leftButtonModifier)
    {
        Down(inOf, inAt, inButtons);
        Up(inOf, inAt);
        Pause();
    }
    void Click(juce::Component& inOf) { Click(inOf, Centre(inOf)); }
    // Two clicks within the double-click time: JUCE reports the double-click after the second
    // release, as the display's events make it do.
    void DoubleClick(juce::Component& inOf, juce::Point<float> inAt)
    {
        Down(inOf, inAt);
        Up(inOf, inAt);
        Down(inOf, inAt);
        Up(inOf, inAt);
        Pause();
    }
    // A press, a drag in inSteps steps and a release at inTo.
    void DragFromTo(juce::Component& inOf, juce::Point<float> inFrom, juce::Point<float> inTo, int inSteps = 8)
    {
        Down(inOf, inFrom);
        for (int step = 1; step <= inSteps; ++step)
            Drag(inOf, inFrom + (inTo - inFrom) * (static_cast<float>(step) / static_cast<float>(inSteps)));
        Up(inOf, inTo);
        Pause();
    }
    // One wheel notch (deltaY 1/8 up per notch, as the X11 peer sends for buttons 4 and 5).
    void Wheel(juce::Component& inOf, juce::Point<float> inAt, float inDeltaY = 1.0f / 8.0f)
    {
        const juce::Point<float> at = InWindow(inOf, inAt);
        Send(at, mButtons);
        juce::MouseWheelDetails wheel;
        wheel.deltaX = 0.0f;
        wheel.deltaY = inDeltaY;
        wheel.isReversed = false;
        wheel.isSmooth = false;
        wheel.isInertial = false;
        mTime += 10;
        Peer()->handleMouseWheel(juce::MouseInputSource::InputSourceType::mouse, at, mTime, wheel);
    }
    // Keyboard modifiers (Shift, Ctrl, Alt) held during the next events.
    void HoldKeys(juce::ModifierKeys inKeys) { mHeldKeys = inKeys; }
    // Time passes with no event: later clicks do not pair with earlier ones.
    void Pause() { mTime += 1000; }

private:
    void Send(juce::Point<float> inAt, juce::ModifierKeys inButtons)
    {
        const juce::ModifierKeys mods = inButtons.withFlags(mHeldKeys.getRawFlags());
        // The display's event loop keeps JUCE's current modifiers up to date before it hands an
        // event to the peer; widgets that ask for them read what the event carries.
        juce::ModifierKeys::currentModifiers = mods;
        mTime += 10;
        Peer()->handleMouseEvent(juce::MouseInputSource::InputSourceType::mouse, inAt, mods,
                                 juce::MouseInputSource::defaultPressure, juce::MouseInputSource::defaultOrientation,
                                 mTime);
    }

    juce::Component& mWindow;
    juce::int64 mTime;
    juce::ModifierKeys mButtons;
    juce::ModifierKeys mHeldKeys;
};

} // namespace testsupport
