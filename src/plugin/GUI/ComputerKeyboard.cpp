/*
 * Turns computer key presses into note-on and note-off calls on a callback. KeyPressed finds the
 * key in a table by scan code and marks it held; ReleaseAll and ReleaseUpKeys clear the mark and
 * send the note-off. A timer runs while a key is held, and a focus watcher releases the notes when
 * a popup menu opens. CanAct gates presses and releases alike.
 */
#include "GUI/ComputerKeyboard.h"

#include "Params/IParametersModifier.h"
#include "Params/InstrumentIds.h"
#include "VST3/BaseController.h"

#include <algorithm>

namespace Norvane::WrapperLib {

namespace {

// Each pair is a scan code and its note before the octave shift: A (30) plays 48, W (17) plays 49,
// S (31) plays 50.
constexpr std::array<ComputerKeyboard::Key, 15> kKeyMap = {{
    {30, 48}, {17, 49}, {31, 50}, {18, 51}, {32, 52}, {33, 53}, {20, 54}, {34, 55},
    {21, 56}, {35, 57}, {22, 58}, {36, 59}, {37, 60}, {24, 61}, {38, 62},
}};

// The scan codes of the letter keys A to Z on a US layout.
constexpr int kLetterScanCodes[26] = {30, 48, 46, 32, 18, 33, 34, 35, 23, 36, 37, 38, 50,
                                      49, 24, 25, 16, 19, 31, 20, 22, 47, 17, 45, 21, 44};

} // namespace

// Releases the held notes when a popup menu takes the focus (it would swallow the key-up events).
class ComputerKeyboard::FocusWatcher : public juce::FocusChangeListener
{
public:
    FocusWatcher(ComputerKeyboard& inKeyboard, Environment& inEnvironment)
        : mKeyboard(inKeyboard), mEnvironment(inEnvironment)
    {
        mEnvironment.WatchFocus(this);
    }
    // Calls into the environment, which must therefore outlive the watcher.
    ~FocusWatcher() override { mEnvironment.UnwatchFocus(this); }

    void globalFocusChanged(juce::Component* inFocused) override { mKeyboard.FocusChanged(inFocused); }

private:
    ComputerKeyboard& mKeyboard;
    Environment& mEnvironment;
};

namespace {

// JUCE's popup menus show in a window of their own named "menu".
bool IsPopupMenuWindow(const juce::Component* inComponent)
{
    // Focus may lie on a component deep inside the menu, so the parents are searched too. No
    // focused component at all counts as no menu.
    for (const juce::Component* c = inComponent; c != nullptr; c = c->getParentComponent())
        if (c->getName() == "menu" && c->isOnDesktop())
            return true;
    return false;
}

} // namespace

void ComputerKeyboard::FocusChanged(juce::Component* inFocused)
{
    if (IsPopupMenuWindow(inFocused))
        ReleaseAll();
}

bool ComputerKeyboard::Environment::IsModifierHeld() const
{
    // Takes the state of this moment, not that of the last event, because releases are also tried
    // from timer ticks and focus changes.
    const juce::ModifierKeys modifiers = juce::ModifierKeys::getCurrentModifiersRealtime();
    return modifiers.isShiftDown() || modifiers.isCtrlDown() || modifiers.isAltDown();
}

bool ComputerKeyboard::Environment::IsKeyDown(int inKeyCode) const
{
    return juce::KeyPress::isKeyCurrentlyDown(inKeyCode);
}

bool ComputerKeyboard::Environment::IsModalComponentActive() const
{
    return juce::ModalComponentManager::getInstance()->getNumModalComponents() > 0;
}

void ComputerKeyboard::Environment::WatchFocus(juce::FocusChangeListener* inListener)
{
    juce::Desktop::getInstance().addFocusChangeListener(inListener);
}

void ComputerKeyboard::Environment::UnwatchFocus(juce::FocusChangeListener* inListener)
{
    juce::Desktop::getInstance().removeFocusChangeListener(inListener);
}

// Without a controller the notes go nowhere and the host counts as not standalone. The callback
// keeps the bare pointer, so the controller must outlive its use.
ComputerKeyboard::ComputerKeyboard(BaseController* inController)
    : ComputerKeyboard(
          [inController](uint8_t inNote, bool inOn) {
              if (inController)
                  inController->SetKeyboardNote(inNote, inOn);
          },
          inController != nullptr && inController->IsHostStandalone(),
          IsKeyboardProduct(InstrumentIds::GetCurrentInstrumentIndex()))
{
}

ComputerKeyboard::ComputerKeyboard(NoteSink inNotes, bool inStandalone, bool inKeyboardProduct,
                                   std::unique_ptr<Environment> inEnvironment)
    : mNotes(std::move(inNotes)), mKeys(kKeyMap), mStandalone(inStandalone), mKeyboardProduct(inKeyboardProduct),
      mEnvironment(inEnvironment ? std::move(inEnvironment) : std::make_unique<Environment>())
{
    // Created last, since it registers itself through mEnvironment at once.
    mFocusWatcher = std::make_unique<FocusWatcher>(*this, *mEnvironment);
}

ComputerKeyboard::~ComputerKeyboard()
{
    // The watcher unregisters through mEnvironment, so it goes while that still exists.
    mFocusWatcher.reset();
    stopTimer();
}

int ComputerKeyboard::UsScanCodeOf(int inKeyCode)
{
    if (inKeyCode >= 'a' && inKeyCode <= 'z')
        return kLetterScanCodes[inKeyCode - 'a'];
    if (inKeyCode >= 'A' && inKeyCode <= 'Z')
        return kLetterScanCodes[inKeyCode - 'A'];
    // '1' gives 2 and '9' gives 10; '0' follows 9 on the key row and so gets 11 below.
    if (inKeyCode >= '1' && inKeyCode <= '9')
        return inKeyCode - '1' + 2;
    if (inKeyCode == '0')
        return 11;
    return -1;
}

bool ComputerKeyboard::IsKeyboardProduct(uint32_t inInstrumentIndex)
{
    // The range test comes first because it guards the table access.
    return inInstrumentIndex < InstrumentIds::kNbInstruments &&
           InstrumentIds::kInstrumentRows[inInstrumentIndex].mType != 0;
}

bool ComputerKeyboard::CanAct() const
{
    return IsEnabled() && !mEnvironment->IsModifierHeld();
}

void ComputerKeyboard::Send(const Key& inKey, bool inOn)
{
    // Note 48 becomes 60 at octave 1 and 36 at octave -1. The sent note is not remembered, so a
    // note-off matches its note-on only if mOctave is unchanged in between.
    if (mNotes)
        mNotes(static_cast<uint8_t>(inKey.mNote + 12 * mOctave), inOn);
}

bool ComputerKeyboard::KeyPressed(const juce::KeyPress& inKey)
{
    return KeyPressed(mEnvironment->ScanCodeOf(inKey), inKey.getKeyCode());
}

bool ComputerKeyboard::KeyPressed(int inScanCode, int inKeyCode)
{
    if (!CanAct() || inScanCode < 0)
        return false;
    // At the lowest octave the key is not taken here and falls through to the note table; the
    // highest octave works likewise.
    if (inScanCode == kOctaveDownScanCode && mOctave != kLowestOctave)
    {
        // Must precede the octave change: a note started as 48 would otherwise get its note-off as
        // 36.
        ReleaseAll();
        --mOctave;
        return true;
    }
    if (inScanCode == kOctaveUpScanCode && mOctave != kHighestOctave)
    {
        ReleaseAll();
        ++mOctave;
        return true;
    }
    for (Key& key : mKeys)
    {
        if (key.mScanCode != inScanCode)
            continue;
        // A repeated press of a held key sends no second note-on but still counts as handled.
        if (!key.mPressed)
        {
            key.mPressed = true;
            // Kept because ReleaseUpKeys asks for the key's state by key code, not by scan code.
            key.mKeyCode = inKeyCode;
            Send(key, true);
            UpdatePoll();
        }
        return true;
    }
    return false;
}

void ComputerKeyboard::ReleaseAll()
{
    // With a modifier held nothing is released, and the keys stay marked for a later call.
    if (!CanAct())
        return;
    for (Key& key : mKeys)
        if (key.mPressed)
        {
            key.mPressed = false;
            Send(key, false);
        }
    UpdatePoll();
}

void ComputerKeyboard::ReleaseUpKeys()
{
    if (!CanAct())
        return;
    // Keys still physically down keep their notes.
    for (Key& key : mKeys)
        if (key.mPressed && !mEnvironment->IsKeyDown(key.mKeyCode))
        {
            key.mPressed = false;
            Send(key, false);
        }
    UpdatePoll();
}

void ComputerKeyboard::UpdatePoll()
{
    const bool held = std::any_of(mKeys.begin(), mKeys.end(), [](const Key& inKey) { return inKey.mPressed; });
    // A running timer is left alone, as starting it again would put off its next tick with each
    // new key.
    if (!held)
        stopTimer();
    else if (!isTimerRunning())
        startTimer(kReleasePollMs);
}

void ComputerKeyboard::Poll()
{
    // Ticks release keys only while a modal component is active; at other times they change
    // nothing.
    if (IsEnabled() && mEnvironment->IsModalComponentActive())
        ReleaseUpKeys();
}

} // namespace Norvane::WrapperLib
