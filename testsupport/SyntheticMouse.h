#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace testsupport {

// A mouse gesture as JUCE delivers one, without a window: the component under the pointer at the
// press (the hit tests of the components on the way included) receives the press, the drags and
// the release, at positions relative to itself. Positions are given in the root's coordinates.
class SyntheticMouse
{
public:
    explicit SyntheticMouse(juce::Component& inRoot) : mRoot(inRoot) {}

    // The component that received the press, or null when the point is outside the root.
    juce::Component* Down(int inX, int inY)
    {
        mTarget = mRoot.getComponentAt(juce::Point<int>(inX, inY));
        if (!mTarget)
            return nullptr;
        mDownAt = Local(inX, inY);
        mTarget->mouseDown(Event(inX, inY));
        return mTarget;
    }
    void Drag(int inX, int inY)
    {
        if (mTarget)
            mTarget->mouseDrag(Event(inX, inY));
    }
    void Up(int inX, int inY)
    {
        if (mTarget)
            mTarget->mouseUp(Event(inX, inY));
        mTarget = nullptr;
    }
    // A double click as JUCE delivers it: press, release, press, release, then the double click
    // (JUCE sends it after the second release).
    void DoubleClick(int inX, int inY)
    {
        Down(inX, inY);
        Up(inX, inY);
        mClicks = 2;
        if (juce::Component* target = Down(inX, inY))
        {
            const juce::Component::SafePointer<juce::Component> pressed(target);
            Up(inX, inY);
            if (pressed != nullptr)
            {
                mTarget = pressed.getComponent();
                mTarget->mouseDoubleClick(Event(inX, inY));
                mTarget = nullptr;
            }
        }
        mClicks = 1;
    }
    // The keyboard modifiers (Ctrl, Shift, ...) that the following events carry.
    void SetModifiers(juce::ModifierKeys inModifiers) { mModifiers = inModifiers; }

private:
    juce::Point<float> Local(int inX, int inY) const
    {
        return mTarget->getLocalPoint(&mRoot, juce::Point<int>(inX, inY)).toFloat();
    }
    juce::MouseEvent Event(int inX, int inY) const
    {
        const juce::Point<float> at = Local(inX, inY);
        return juce::MouseEvent(juce::Desktop::getInstance().getMainMouseSource(), at, mModifiers, 0.0f, 0.0f, 0.0f,
                                0.0f, 0.0f, mTarget, mTarget, juce::Time(), mDownAt, juce::Time(), mClicks,
                                at != mDownAt);
    }

    juce::Component& mRoot;
    juce::Component* mTarget = nullptr;
    juce::Point<float> mDownAt;
    juce::ModifierKeys mModifiers;
    int mClicks = 1;
};

} // namespace testsupport
