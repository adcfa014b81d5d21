#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <array>
#include <cstdint>
#include <functional>
#include <memory>

namespace Norvane::WrapperLib {

class BaseController;

// Plays notes from the computer keyboard when the instrument runs in the maker's standalone
// application: fifteen keys in the positions of A W S E D F T G Y H U J K O L on a US layout make
// one and a half octaves from note 48, Z and X shift the octave (-3 to 2). Keys are known by the scan
// code of their position, whatever the layout types there: the display's current key map tells which
// key types the pressed character. Message thread only.
class ComputerKeyboard : private juce::Timer
{
public:
    static constexpr int kReleasePollMs = 50;
    static constexpr int kLowestOctave = -3;
    static constexpr int kHighestOctave = 2;
    static constexpr int kOctaveDownScanCode = 44; // Z
    static constexpr int kOctaveUpScanCode = 45;   // X

    struct Key
    {
        int32_t mScanCode;
        int32_t mNote;
        bool mPressed = false;
        int32_t mKeyCode = -1;
    };

    // What the keyboard asks of the machine; tests give their own.
    class Environment
    {
    public:
        virtual ~Environment() = default;
        virtual bool IsModifierHeld() const;
        virtual bool IsKeyDown(int inKeyCode) const;
        virtual bool IsModalComponentActive() const;
        // The scan code of the key that typed the key press on the display's current layout; the US
        // position of its character when no display answers; -1 for a key with none.
        virtual int ScanCodeOf(const juce::KeyPress& inKey) const;
        // Registers (or removes) the listener of the desktop's keyboard focus.
        virtual void WatchFocus(juce::FocusChangeListener* inListener);
        virtual void UnwatchFocus(juce::FocusChangeListener* inListener);
    };

    using NoteSink = std::function<void(uint8_t inNote, bool inOn)>;

    // The edit controller's keyboard: enabled in the standalone application for a product whose
    // instrument row enables it. A null controller gives a keyboard that is never enabled.
    explicit ComputerKeyboard(BaseController* inController);
    // The same with its parts given: where the notes go, the two enabling conditions, the machine.
    ComputerKeyboard(NoteSink inNotes, bool inStandalone, bool inKeyboardProduct,
                     std::unique_ptr<Environment> inEnvironment = nullptr);
    ~ComputerKeyboard() override;

    ComputerKeyboard(const ComputerKeyboard&) = delete;
    ComputerKeyboard& operator=(const ComputerKeyboard&) = delete;

    // The scan code of the key that types a key code's character on a US layout; -1 for keys that
    // have none here.
    static int UsScanCodeOf(int inKeyCode);
    // Whether the product's row of the instrument table enables the keyboard.
    static bool IsKeyboardProduct(uint32_t inInstrumentIndex);

    // The editor's key press; true when the key was used.
    bool KeyPressed(const juce::KeyPress& inKey);
    bool KeyPressed(int inScanCode, int inKeyCode);
    void ReleaseAll();
    void ReleaseUpKeys();

    bool IsEnabled() const { return mStandalone && mKeyboardProduct; }
    int GetOctave() const { return mOctave; }
    const std::array<Key, 15>& GetKeys() const { return mKeys; }

    // The 50 ms poll: while a modal component takes the key-up events, releases the keys that are up.
    // It runs only while a key plays a note: with none held there is nothing to release.
    void Poll();
    bool IsPolling() const { return isTimerRunning(); }
    // The desktop's focus moved: a popup menu takes the key-up events, so every key is released.
    void FocusChanged(juce::Component* inFocused);

private:
    class FocusWatcher;

    void timerCallback() override { Poll(); }
    // Starts the poll while a key is held, stops it once none is.
    void UpdatePoll();
    bool CanAct() const;
    void Send(const Key& inKey, bool inOn);

    NoteSink mNotes;
    int mOctave = 0;
    std::array<Key, 15> mKeys;
    bool mStandalone;
    bool mKeyboardProduct;
    std::unique_ptr<Environment> mEnvironment;
    std::unique_ptr<FocusWatcher> mFocusWatcher;
};

} // namespace Norvane::WrapperLib
