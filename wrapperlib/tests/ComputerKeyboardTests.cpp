// The computer keyboard of the standalone application: which keys play which notes, the octave
// keys, key repeat, releases, and when it stays silent.
#include "GUI/ComputerKeyboard.h"

#include "Params/InstrumentIds.h"
#include "juce/ModuleMessageThread.h"

#include <gtest/gtest.h>

#include <atomic>
#include <set>
#include <string>
#include <vector>

using Norvane::WrapperLib::ComputerKeyboard;

namespace {

// The machine as the tests set it: modifiers, the keys held down, a modal component.
class FakeMachine : public ComputerKeyboard::Environment
{
public:
    bool IsModifierHeld() const override { return mModifier; }
    bool IsKeyDown(int inKeyCode) const override { return mDown.count(inKeyCode) != 0; }
    bool IsModalComponentActive() const override { return mModal; }
    void WatchFocus(juce::FocusChangeListener*) override {}
    void UnwatchFocus(juce::FocusChangeListener*) override {}

    std::atomic<bool> mModifier{false};
    std::atomic<bool> mModal{false};
    std::set<int> mDown;
};

struct Keyboard
{
    explicit Keyboard(bool inStandalone = true, bool inKeyboardProduct = true)
    {
        auto machine = std::make_unique<FakeMachine>();
        mMachine = machine.get();
        mKeyboard = std::make_unique<ComputerKeyboard>(
            [this](uint8_t inNote, bool inOn) { mNotes.push_back((inOn ? "on " : "off ") + std::to_string(inNote)); },
            inStandalone, inKeyboardProduct, std::move(machine));
    }

    // A key press as the editor hands it over, the key then held down.
    bool Press(char inKey)
    {
        mMachine->mDown.insert(inKey);
        return mKeyboard->KeyPressed(juce::KeyPress(inKey));
    }
    void Lift(char inKey) { mMachine->mDown.erase(inKey); }

    Norvane::Platform::ScopedJuceHold mJuce;
    std::vector<std::string> mNotes;
    FakeMachine* mMachine = nullptr;
    std::unique_ptr<ComputerKeyboard> mKeyboard;
};

} // namespace

TEST(ComputerKeyboard, KeyCodesGiveTheScanCodesOfTheirUsPositions)
{
    const std::pair<int, int> cases[] = {
        {'A', 30}, {'a', 30}, {'W', 17}, {'S', 31}, {'E', 18}, {'D', 32}, {'F', 33}, {'T', 20},
        {'G', 34}, {'Y', 21}, {'H', 35}, {'U', 22}, {'J', 36}, {'K', 37}, {'O', 24}, {'L', 38},
        {'Z', 44}, {'x', 45}, {'Q', 16}, {'M', 50}, {'1', 2},  {'0', 11}, {';', -1}, {' ', -1},
    };
    for (const auto& [keyCode, scanCode] : cases)
        EXPECT_EQ(ComputerKeyboard::UsScanCodeOf(keyCode), scanCode) << static_cast<char>(keyCode);
}

TEST(ComputerKeyboard, FifteenKeysPlayOneAndAHalfOctavesFromNote48AndRepeatsDoNotRetrigger)
{
    Keyboard k;
    const std::string keys = "AWSEDFTGYHUJKOL";
    for (size_t i = 0; i < keys.size(); ++i)
    {
        k.mNotes.clear();
        EXPECT_TRUE(k.Press(keys[i]));
        EXPECT_TRUE(k.Press(keys[i])); // key repeat: used, nothing sent
        EXPECT_EQ(k.mNotes, std::vector<std::string>{"on " + std::to_string(48 + i)}) << keys[i];
    }
    // Keys outside the map are not used.
    EXPECT_FALSE(k.Press('Q'));
    EXPECT_FALSE(k.mKeyboard->KeyPressed(juce::KeyPress(juce::KeyPress::returnKey)));

    // Only the keys no longer down are released.
    k.mNotes.clear();
    for (char key : keys)
        if (key != 'A')
            k.Lift(key);
    k.mKeyboard->ReleaseUpKeys();
    EXPECT_EQ(k.mNotes.size(), keys.size() - 1);
    k.mNotes.clear();
    k.Lift('A');
    k.mKeyboard->ReleaseUpKeys();
    EXPECT_EQ(k.mNotes, std::vector<std::string>{"off 48"});
}

TEST(ComputerKeyboard, OctaveKeysStopAtTheirLimitsAndReleaseHeldNotesFirst)
{
    Keyboard k;
    EXPECT_TRUE(k.Press('A'));
    k.mNotes.clear();
    EXPECT_TRUE(k.Press('Z'));
    // The held note goes off at the octave it was played in.
    EXPECT_EQ(k.mNotes, std::vector<std::string>{"off 48"});
    EXPECT_TRUE(k.Press('Z'));
    EXPECT_TRUE(k.Press('Z'));
    EXPECT_EQ(k.mKeyboard->GetOctave(), -3);
    // The fourth press is not used: the editor's other key commands get it.
    EXPECT_FALSE(k.Press('Z'));
    k.Lift('A');
    k.mNotes.clear();
    EXPECT_TRUE(k.Press('A'));
    EXPECT_TRUE(k.Press('L'));
    EXPECT_EQ(k.mNotes, (std::vector<std::string>{"on 12", "on 26"}));

    for (int i = 0; i < 5; ++i)
        EXPECT_TRUE(k.Press('X'));
    EXPECT_EQ(k.mKeyboard->GetOctave(), 2);
    EXPECT_FALSE(k.Press('X'));
    k.Lift('L');
    k.mNotes.clear();
    EXPECT_TRUE(k.Press('L'));
    EXPECT_EQ(k.mNotes, std::vector<std::string>{"on 86"});
}

TEST(ComputerKeyboard, ModifiersKeepNotesFromPlayingAndFromBeingReleased)
{
    Keyboard k;
    EXPECT_TRUE(k.Press('A'));
    k.mMachine->mModifier = true;
    EXPECT_FALSE(k.Press('S'));
    k.Lift('A');
    k.mKeyboard->ReleaseUpKeys();
    k.mKeyboard->ReleaseAll();
    EXPECT_EQ(k.mNotes, std::vector<std::string>{"on 48"});
    // The note stays on until a release check runs without the modifier.
    k.mMachine->mModifier = false;
    k.mKeyboard->ReleaseUpKeys();
    EXPECT_EQ(k.mNotes, (std::vector<std::string>{"on 48", "off 48"}));
}

TEST(ComputerKeyboard, APollWhileAModalComponentIsUpReleasesTheKeysThatAreUp)
{
    // The poll runs only while a key plays a note: an idle editor does not wake for it.
    Keyboard k;
    EXPECT_FALSE(k.mKeyboard->IsPolling());
    EXPECT_TRUE(k.Press('D'));
    EXPECT_TRUE(k.mKeyboard->IsPolling());
    k.Lift('D');
    k.mKeyboard->Poll();
    EXPECT_EQ(k.mNotes.size(), 1u);
    EXPECT_TRUE(k.mKeyboard->IsPolling());
    k.mMachine->mModal = true;
    k.mKeyboard->Poll();
    EXPECT_EQ(k.mNotes, (std::vector<std::string>{"on 52", "off 52"}));
    EXPECT_FALSE(k.mKeyboard->IsPolling());

    // Released all at once (an octave change, a focus change) the same.
    EXPECT_TRUE(k.Press('A'));
    EXPECT_TRUE(k.Press('S'));
    k.mKeyboard->ReleaseAll();
    EXPECT_FALSE(k.mKeyboard->IsPolling());
}

TEST(ComputerKeyboard, OutsideTheStandaloneApplicationOrForAProductWithoutItKeysNeverPlay)
{
    for (const auto& [standalone, product] : {std::pair{false, true}, std::pair{true, false}})
    {
        Keyboard k(standalone, product);
        EXPECT_FALSE(k.mKeyboard->IsEnabled());
        EXPECT_FALSE(k.Press('A'));
        EXPECT_FALSE(k.Press('Z'));
        EXPECT_TRUE(k.mNotes.empty());
    }
    // This product's row enables it; the rows that play no notes and an index past the table do not.
    EXPECT_TRUE(ComputerKeyboard::IsKeyboardProduct(Norvane::WrapperLib::InstrumentIds::kBrisquel2Index));
    EXPECT_FALSE(ComputerKeyboard::IsKeyboardProduct(0));
    EXPECT_FALSE(ComputerKeyboard::IsKeyboardProduct(Norvane::WrapperLib::InstrumentIds::kNbInstruments));
}
