#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <algorithm>

namespace Norvane::JuceNorvaneLib::KeyboardFocusRing {

// Whether the key is Tab or Shift+Tab, with no other modifier.
inline bool IsTab(const juce::KeyPress& inKey)
{
    const int mods = inKey.getModifiers().getRawFlags() & juce::ModifierKeys::allKeyboardModifiers;
    return inKey.getKeyCode() == juce::KeyPress::tabKey && (mods & ~juce::ModifierKeys::shiftModifier) == 0;
}

// Whether the key has no modifier at all.
inline bool IsPlain(const juce::KeyPress& inKey)
{
    return (inKey.getModifiers().getRawFlags() & juce::ModifierKeys::allKeyboardModifiers) == 0;
}

// The position Tab (or Shift+Tab) moves to in a ring of inCount places from inCurrent (-1: none
// has the focus, then the first or the last); -1 for an empty ring.
inline int Next(int inCount, int inCurrent, bool inBackwards)
{
    if (inCount <= 0)
        return -1;
    if (inCurrent < 0 || inCurrent >= inCount)
        return inBackwards ? inCount - 1 : 0;
    return (inCurrent + (inBackwards ? inCount - 1 : 1)) % inCount;
}

// The outline drawn around the control that has the keyboard focus (bounds in g's space).
inline void Draw(juce::Graphics& g, juce::Rectangle<int> inBounds)
{
    const float thickness = std::max(2.0f, static_cast<float>(inBounds.getHeight()) / 16.0f);
    g.setColour(juce::Colour(0xFFFFFFFFu));
    g.drawRoundedRectangle(inBounds.toFloat().expanded(thickness * 1.5f), thickness * 3.0f, thickness);
}

} // namespace Norvane::JuceNorvaneLib::KeyboardFocusRing
