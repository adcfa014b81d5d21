// The computer keyboard's key positions, read from the display's key map.
#define JUCE_GUI_BASICS_INCLUDE_XHEADERS 1
#include <juce_gui_basics/juce_gui_basics.h>

#include "GUI/ComputerKeyboard.h"

#include <X11/XKBlib.h>
#include <X11/Xlib.h>

#include <algorithm>
#include <cctype>
#include <clocale>
#include <string>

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

// The character that a keysym of the key map types, read as a key press reads it: the text of the
// user's locale, taken as UTF-8. Legacy keysyms (Cyrillic, Greek, ...) have no arithmetic link to
// their character; the display's own conversion knows it.
juce::juce_wchar CharacterOf(::Display* inDisplay, KeySym inSym)
{
    char text[16] = {};
    int extra = 0;
    KeySym sym = inSym;
    const std::string previous = ::setlocale(LC_ALL, nullptr) ? ::setlocale(LC_ALL, nullptr) : "";
    ::setlocale(LC_ALL, "");
    const int length = XkbTranslateKeySym(inDisplay, &sym, 0, text, static_cast<int>(sizeof text) - 1, &extra);
    if (!previous.empty())
        ::setlocale(LC_ALL, previous.c_str());
    if (length <= 0)
        return 0;
    return *juce::CharPointer_UTF8(text);
}

bool SameLetter(KeySym inA, KeySym inB)
{
    return inA < 0x100 && inB < 0x100 &&
           std::tolower(static_cast<int>(inA)) == std::tolower(static_cast<int>(inB));
}

} // namespace

int ComputerKeyboard::Environment::ScanCodeOf(const juce::KeyPress& inKey) const
{
    const int usPosition = UsScanCodeOf(inKey.getKeyCode());
    const juce::juce_wchar character = inKey.getTextCharacter();
    // A key press without a character carries the keysym of its key (first group, shift level) as
    // its key code: a key of a layout whose symbols the locale cannot write (Cyrillic, Greek) is
    // found by that keysym itself. A character is looked for as the keysym that types it.
    const KeySym wanted = character != 0 ? KeysymOf(character) : static_cast<KeySym>(inKey.getKeyCode());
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
    const int levels = std::min(perKey, kLevels);
    const auto find = [&](const auto& inMatches) {
        for (int level = 0; level < levels; ++level)
            for (int code = lowest; code <= highest; ++code)
                if (const KeySym sym = map[(code - lowest) * perKey + level]; sym != NoSymbol && inMatches(sym))
                    return code - kXKeycodeOffset;
        return -1;
    };
    // Letters are listed lower case at level 0; a shifted letter's key press may carry either.
    int found = find([&](KeySym inSym) { return inSym == wanted || SameLetter(inSym, wanted); });
    // A character of the locale that the layout lists under a legacy keysym: by what that keysym types.
    if (found < 0 && character > 0xff)
        found = find([&](KeySym inSym) {
            return inSym > 0xff && inSym < 0x01000000 && (inSym & 0xff00) != 0xff00 &&
                   CharacterOf(display, inSym) == character;
        });
    XFree(map);
    // A character no key of the layout types (a key press made by a program): its US position.
    return found >= 0 ? found : usPosition;
}

} // namespace Norvane::WrapperLib
