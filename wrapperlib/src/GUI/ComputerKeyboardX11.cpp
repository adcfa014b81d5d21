// The computer keyboard's key positions, read from the display's key map.
#define JUCE_GUI_BASICS_INCLUDE_XHEADERS 1
#include <juce_gui_basics/juce_gui_basics.h>

#include "GUI/ComputerKeyboard.h"

#include <X11/Xlib.h>

#include <algorithm>
#include <cctype>

namespace Norvane::WrapperLib {

namespace {

// X numbers a key by its kernel scan code plus 8.
constexpr int kXKeycodeOffset = 8;
// The first two levels of a key's first group: the character typed without and with shift.
constexpr int kLevels = 2;

// The keysym that types a character: Latin-1 characters are their own keysyms, the rest of
// Unicode is offset.
KeySym KeysymOf(juce::juce_wchar inCharacter)
{
    if (inCharacter >= 0x20 && inCharacter < 0x7f)
        return static_cast<KeySym>(inCharacter);
    if (inCharacter >= 0xa0 && inCharacter <= 0xff)
        return static_cast<KeySym>(inCharacter);
    if (inCharacter > 0xff && inCharacter <= 0x10ffff)
        return static_cast<KeySym>(0x01000000 | inCharacter);
    return NoSymbol;
}

} // namespace

int ComputerKeyboard::Environment::ScanCodeOf(const juce::KeyPress& inKey) const
{
    const int usPosition = UsScanCodeOf(inKey.getKeyCode());
    const juce::juce_wchar typed =
        inKey.getTextCharacter() != 0 ? inKey.getTextCharacter() : static_cast<juce::juce_wchar>(inKey.getKeyCode());
    const KeySym wanted = KeysymOf(typed);
    auto* system = juce::XWindowSystem::getInstanceWithoutCreating();
    ::Display* display = system ? system->getDisplay() : nullptr;
    if (display == nullptr || wanted == NoSymbol)
        return usPosition;

    // Asked afresh each time: the layout may have changed since the last key.
    juce::XWindowSystemUtilities::ScopedXLock lock;
    int lowest = 0;
    int highest = 0;
    XDisplayKeycodes(display, &lowest, &highest);
    if (lowest < kXKeycodeOffset || highest < lowest || highest > 255)
        return usPosition;
    int perKey = 0;
    KeySym* map = XGetKeyboardMapping(display, static_cast<KeyCode>(lowest), highest - lowest + 1, &perKey);
    if (map == nullptr)
        return usPosition;
    int found = -1;
    for (int level = 0; level < std::min(perKey, kLevels) && found < 0; ++level)
        for (int code = lowest; code <= highest; ++code)
        {
            // Letters are listed lower case at level 0; a shifted letter's key press may carry either.
            const KeySym sym = map[(code - lowest) * perKey + level];
            if (sym == wanted || (sym < 0x100 && wanted < 0x100 && std::tolower(static_cast<int>(sym)) ==
                                                                         std::tolower(static_cast<int>(wanted))))
            {
                found = code - kXKeycodeOffset;
                break;
            }
        }
    XFree(map);
    // A character no key of the layout types (a key press made by a program): its US position.
    return found >= 0 ? found : usPosition;
}

} // namespace Norvane::WrapperLib
