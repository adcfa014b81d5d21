// The eight-positions keyboard: its key folder (names, counts, notes out of range), the picture
// of each key following its own state and its lower neighbours', the velocity of a click on white
// and black keys (with the black-key ratio from an image or from the element), what a press, a
// release and a glissando write to the key parameters, and the stacking of the key layers.
#include "CException.h"
#include "GestureTestSupport.h"
#include "NorvaneImageManager.h"
#include "PeerEvents.h"
#include "Resources.h"
#include "TestPng.h"
#include "ShowWindow.h"
#include "UITestSupport.h"
#include "widgets/keyboards/EightPositionsKeyboard.h"

#include <gtest/gtest.h>

#include <cstdlib>

#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using Norvane::JuceNorvaneLib::EightPositionsKeyboard;
using Norvane::JuceNorvaneLib::EightPositionsKeyboardKey;
using Norvane::JuceNorvaneLib::NorvaneImageManager;
using gesturetest::Generator;
using gesturetest::Press;
using testsupport::WritePng;
using Log = std::vector<std::string>;

// The picture of a position: its number in the red channel, the note in the blue one.
juce::Colour PositionColour(int inPosition, int inNote)
{
    return juce::Colour(static_cast<juce::uint8>(inPosition * 20), 0, static_cast<juce::uint8>(inNote), 1.0f);
}

class EightPositionsTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        uitest::EnsureJuceGui();
        char pattern[] = "/tmp/brisquel-eight-XXXXXX";
        mFolder = ::mkdtemp(pattern);
        Norvane::Resources::GetInstance()->SetResourcesFolder(mFolder.string() + "/");
        NorvaneImageManager::DestroyInstance();
    }
    void TearDown() override
    {
        NorvaneImageManager::DestroyInstance();
        std::error_code ignored;
        fs::remove_all(mFolder, ignored);
        uitest::FixtureFolder();
    }

    // Five keys from middle C in "<folder>/keys": white keys 20 x 254 (an upper layer, and a lower
    // one opaque from row 150 down) with eight positions, black keys 12 x 200 opaque down to row 99
    // with two positions. x in the key set: C 0, C# 15, D 22, D# 37, E 44.
    void WriteKeys(const std::string& inFolder = "keys")
    {
        const fs::path keys = mFolder / inFolder;
        fs::create_directories(keys);
        std::ofstream(keys / "info.txt") << "eight positions\n";
        const int xs[] = {0, 15, 22, 37, 44};
        for (int i = 0; i < 5; ++i)
        {
            const int note = 60 + i;
            const int x = xs[i];
            const fs::path key = keys / ("key_" + std::to_string(note));
            const bool black = note == 61 || note == 63;
            for (int pos = 1; pos <= (black ? 2 : 8); ++pos)
            {
                const std::string suffix = "pos_" + std::to_string(pos) + "_x_" + std::to_string(x) + ".png";
                if (black)
                    WritePng(key / ("up_" + suffix), 12, 200, PositionColour(pos, note), {{0, 100, 12, 100}});
                else
                {
                    WritePng(key / suffix, 20, 254, PositionColour(pos, note));
                    WritePng(key / ("lower_" + suffix), 20, 254, PositionColour(pos, note), {{0, 0, 20, 150}});
                }
            }
        }
    }

    std::unique_ptr<EightPositionsKeyboard> Make(bool inTransparency = false, const std::string& inFolder = "keys")
    {
        auto keyboard = std::make_unique<EightPositionsKeyboard>("epk", inFolder, 60, 60, 5, &mGenerator, 1.0f,
                                                                 inTransparency);
        keyboard->setSize(64, 254);
        keyboard->UpdateAfterChildrenLoading();
        keyboard->InitAsynchronouslyAtTheEnd();
        mGenerator.mParams.Take();
        return keyboard;
    }

    fs::path mFolder;
    Generator mGenerator;
};

TEST_F(EightPositionsTest, KeyFolderChecks)
{
    WriteKeys();
    struct Case
    {
        const char* mWhat;
        std::function<void()> mSpoil;
        const char* mError; // null: made
    };
    const fs::path keys = mFolder / "keys";
    const Case cases[] = {
        {"as written", [] {}, nullptr},
        {"a badly named file of a key out of range is never read",
         [&] { WritePng(keys / "key_70" / "bad.png", 2, 2, juce::Colours::red); }, nullptr},
        {"a badly named file of a key in range",
         [&] { WritePng(keys / "key_62" / "bad.png", 2, 2, juce::Colours::red); },
         "EightPositionsKeyboard bitmap name not well formed"},
        {"a folder that is not a key before the keys stops the scan",
         [&] { fs::create_directories(keys / "images"); }, "attribute nb-keys=\"5\": Nb keys in xml (5) is different of nb resources files (0)"},
        {"a key missing", [&] { fs::remove_all(keys / "key_64"); }, "attribute nb-keys=\"5\": Nb keys in xml (5) is different of nb resources files (4)"},
        // Positions are 1 to 8: files of other numbers are left out (under ASan, no write outside the tables).
        {"files of positions 0 and 9",
         [&] {
             WritePng(keys / "key_62" / "pos_0_x_22.png", 20, 254, juce::Colours::red);
             WritePng(keys / "key_62" / "lower_pos_9_x_22.png", 20, 254, juce::Colours::red);
         },
         nullptr},
    };
    for (const Case& c : cases)
    {
        fs::remove_all(keys);
        WriteKeys();
        c.mSpoil();
        try
        {
            EightPositionsKeyboard keyboard("epk", "keys", 60, 60, 5, &mGenerator, 1.0f, false);
            EXPECT_EQ(c.mError, nullptr) << c.mWhat;
        }
        catch (const Norvane::CException& inError)
        {
            ASSERT_NE(c.mError, nullptr) << c.mWhat << ": " << inError.what();
            EXPECT_NE(std::string(inError.what()).find(c.mError), std::string::npos) << inError.what();
        }
    }
}

TEST_F(EightPositionsTest, KeysShowTheirOwnAndTheirLowerNeighboursState)
{
    WriteKeys();
    // E sounds before the keyboard is built: it shows pressed from the start.
    mGenerator.mParams.mValues[64] = 0.5f;
    auto keyboard = Make();
    auto& params = mGenerator.mParams;
    auto position = [&](int inNote) { return keyboard->GetUpper(inNote)->GetPositionIndex(); };
    EXPECT_EQ(position(64), 1);
    params.SetFromOutside(64, 0.0f);
    auto shown = [&](int inNote) {
        return keyboard->GetUpper(inNote)->GetCurrentImage().getPixelAt(0, 0).getRed() / 20;
    };
    // C pressed: D shows its white neighbour pressed (index 4, picture 5).
    params.SetFromOutside(60, 0.5f);
    EXPECT_EQ(position(60), 1);
    EXPECT_EQ(position(62), 4);
    EXPECT_EQ(shown(62), 5);
    // C and C# held, D released: 0 + 2 + 4 = 6, picture 7; D pressed as well: picture 8.
    params.SetFromOutside(61, 0.5f);
    EXPECT_EQ(position(62), 6);
    EXPECT_EQ(shown(62), 7);
    params.SetFromOutside(62, 0.5f);
    EXPECT_EQ(shown(62), 8);
    // The lower layer takes the same position; E follows D.
    EXPECT_EQ(keyboard->GetLower(62)->GetPositionIndex(), 7);
    EXPECT_EQ(position(64), 4);
    // Releasing restores them.
    for (int note : {60, 61, 62})
        params.SetFromOutside(note, 0.0f);
    for (int note : {60, 61, 62, 63, 64})
        EXPECT_EQ(position(note), 0) << note;
    EXPECT_EQ(shown(62), 1);
}

TEST_F(EightPositionsTest, VelocityFromTheClickHeight)
{
    WriteKeys();
    auto keyboard = Make();
    auto& params = mGenerator.mParams;
    struct Case
    {
        int mNote;
        int mRow;
        int mVelocity;
    };
    // White keys 254 high; the black key's image opaque down to row 99 of 200: ratio 0.5.
    const Case cases[] = {{60, 0, 1}, {60, 127, 63}, {60, 253, 126}, {61, 50, 63}, {61, 99, 125}};
    for (const Case& c : cases)
    {
        EightPositionsKeyboardKey* key = keyboard->GetUpper(c.mNote);
        keyboard->onSmartComponentClicked(key, Press(*key, 5, c.mRow));
        const float value = params.mValues[c.mNote];
        EXPECT_EQ(static_cast<int>(std::lround(value * 127.0f)), c.mVelocity) << c.mNote << " row " << c.mRow;
        keyboard->onSmartComponentMouseUp(key, Press(*key, 5, c.mRow, false));
        EXPECT_EQ(params.mValues[c.mNote], 0.0f);
    }
    EXPECT_FLOAT_EQ(keyboard->GetBlackKeyRatio(), 0.5f);
    // Every write sat inside a gesture (checked by the parameters) and came in pairs.
    const Log log = params.Take();
    EXPECT_EQ(log.size(), 3u * 2u * 5u);

    // "black-key-height" 60 on a keyboard 120 high gives the ratio without an image.
    EightPositionsKeyboard measured("m", "keys", 60, 60, 5, &mGenerator, 1.0f, false);
    measured.setSize(64, 120);
    measured.SetBlackKeyHeight(60);
    measured.UpdateAfterChildrenLoading();
    EXPECT_FLOAT_EQ(measured.GetBlackKeyRatio(), 0.5f);
}

// The keyboard in a window of its own, the mouse going through the window's peer.
class EightPositionsDisplay : public EightPositionsTest
{
protected:
    void SetUp() override
    {
        EightPositionsTest::SetUp();
        if (!std::getenv("DISPLAY"))
            GTEST_SKIP() << "needs a display (the test command starts Xvfb)";
    }
};

TEST_F(EightPositionsDisplay, AKeyHeldWhenTheKeyboardOrItsParentIsDisabledGoesOff)
{
    for (const bool parentDisabled : {false, true})
    {
        SCOPED_TRACE(parentDisabled ? "the parent disabled" : "the keyboard disabled");
        WriteKeys();
        auto keyboard = Make();
        testsupport::WindowAround around(*keyboard, {40, 40, 100, 280});
        juce::Component& window = around.Window();
        testsupport::PeerEvents events(*keyboard);
        EightPositionsKeyboardKey* key = keyboard->GetUpper(60);
        events.Down(*key, {5.0f, 100.0f});
        EXPECT_GT(mGenerator.mParams.mValues[60], 0.0f);
        (parentDisabled ? static_cast<juce::Component&>(window) : *keyboard).setEnabled(false);
        events.Up(*key, {5.0f, 100.0f});
        EXPECT_EQ(mGenerator.mParams.mValues[60], 0.0f);
        EXPECT_TRUE(keyboard->GetHeldNotes().empty());
        mGenerator.mParams.Take();
        // The next case's widgets are new: the parameters forget these.
        mGenerator.mParams.mWidgets.clear();
    }
}

TEST_F(EightPositionsTest, APressOnAHighlightedKeyPlaysNothing)
{
    WriteKeys();
    auto keyboard = Make();
    EightPositionsKeyboardKey* key = keyboard->GetUpper(62);
    key->GetEntries().front().mMidi.mLearnShown = true;
    key->mouseDown(Press(*key, 5, 100));
    EXPECT_TRUE(mGenerator.mParams.Take().empty());
    EXPECT_TRUE(keyboard->GetHeldNotes().empty());
    // Without the highlight the press plays, and a press on a key already sounding writes nothing.
    key->GetEntries().front().mMidi.mLearnShown = false;
    key->mouseDown(Press(*key, 5, 100));
    EXPECT_EQ(mGenerator.mParams.Take(), (Log{"begin 62", "set 62 0.3937", "end 62"}));
    key->mouseDown(Press(*key, 5, 100));
    EXPECT_TRUE(mGenerator.mParams.Take().empty());
}

// A keyboard declared without "param" binds no key: the ids after -1 are other parameters', and a
// press on any key writes nothing.
TEST_F(EightPositionsTest, WithoutAParameterAPressWritesNothing)
{
    WriteKeys();
    EightPositionsKeyboard keyboard("epk", "keys", -1, 60, 5, &mGenerator, 1.0f, false);
    keyboard.setSize(64, 254);
    keyboard.UpdateAfterChildrenLoading();
    keyboard.InitAsynchronouslyAtTheEnd();
    mGenerator.mParams.Take();
    for (int note = 60; note < 65; ++note)
    {
        EightPositionsKeyboardKey* key = keyboard.GetUpper(note);
        keyboard.onSmartComponentClicked(key, Press(*key, 5, 100));
        keyboard.onSmartComponentMouseUp(key, Press(*key, 5, 100, false));
    }
    EXPECT_EQ(mGenerator.mParams.Take(), Log{});
}

TEST_F(EightPositionsTest, AGlissandoSwitchesOnlyInItsDirection)
{
    WriteKeys();
    auto keyboard = Make();
    auto& params = mGenerator.mParams;
    EightPositionsKeyboardKey* c = keyboard->GetUpper(60);
    keyboard->onSmartComponentClicked(c, Press(*c, 5, 200));
    params.Take();
    // Onto D's lower part (x 30 in the key set, below the black keys): C released, D played.
    keyboard->onSmartComponentMouseDrag(c, Press(*c, 30, 200));
    EXPECT_EQ(params.Take(), (Log{"begin 60", "set 60 0.0000", "end 60", "begin 62", "set 62 0.7874", "end 62"}));
    // Back to x 21, still over D's lower layer: nothing; back over C at x 10: C again.
    keyboard->onSmartComponentMouseDrag(c, Press(*c, 21, 200));
    EXPECT_TRUE(params.Take().empty());
    keyboard->onSmartComponentMouseDrag(c, Press(*c, 10, 200));
    EXPECT_EQ(params.Take(), (Log{"begin 62", "set 62 0.0000", "end 62", "begin 60", "set 60 0.7874", "end 60"}));
    keyboard->onSmartComponentMouseUp(c, Press(*c, 10, 200, false));
    EXPECT_EQ(params.Take(), (Log{"begin 60", "set 60 0.0000", "end 60"}));
    EXPECT_TRUE(keyboard->GetHeldNotes().empty());
}

TEST_F(EightPositionsTest, MiddleKeysLieInFrontWithTransparency)
{
    WriteKeys();
    auto keyboard = Make(true);
    auto& inner = keyboard->GetInner();
    auto z = [&](juce::Component* inLayer) { return inner.getIndexOfChildComponent(inLayer); };
    // The stacking pass works inwards: D's layers end in front of C's and E's.
    EXPECT_GT(z(keyboard->GetUpper(62)), z(keyboard->GetUpper(60)));
    EXPECT_GT(z(keyboard->GetUpper(62)), z(keyboard->GetUpper(64)));
    EXPECT_GT(z(keyboard->GetLower(62)), z(keyboard->GetLower(60)));
    // The key set is scaled to the keyboard's width.
    keyboard->setSize(128, 508);
    EXPECT_FLOAT_EQ(keyboard->GetKeysScale(), 2.0f);
    EXPECT_EQ(keyboard->getComponentAt(juce::Point<int>(60, 300)), keyboard->GetLower(62));
}

TEST_F(EightPositionsTest, ANewSizeVariantLoadsItsImages)
{
    WriteKeys("keys-small");
    WriteKeys("keys-large");
    // The large set's pictures: pale.
    for (const auto& entry : fs::recursive_directory_iterator(mFolder / "keys-large"))
        if (entry.path().extension() == ".png")
            WritePng(entry.path(), 20, 254, juce::Colours::white);
    NorvaneImageManager::GetInstance()->SetSizeVariant("small");
    auto keyboard = Make(false, "keys-__SIZE__");
    EXPECT_NE(keyboard->GetUpper(60)->GetCurrentImage().getPixelAt(0, 0).getARGB(), 0xffffffffu);
    NorvaneImageManager::GetInstance()->SetSizeVariant("large");
    keyboard->setSize(65, 254);
    EXPECT_EQ(keyboard->GetUpper(60)->GetCurrentImage().getPixelAt(0, 0).getARGB(), 0xffffffffu);
}

} // namespace
