// The on-screen keyboards: the key folder of the image keyboard, its keys' stacking, hit tests and
// layout, the soft keyboard's key spans, and for both what a click, a release and a glissando write
// to the key parameters, what a parameter set from elsewhere shows, and that what a handler throws
// stays inside it.
#include "BindingTestSupport.h"
#include "CException.h"
#include "FactoryTestSupport.h"
#include "LogCapture.h"
#include "NorvaneImageManager.h"
#include "PeerEvents.h"
#include "ShowWindow.h"
#include "SyntheticMouse.h"
#include "TestPng.h"
#include "UITestSupport.h"
#include "widgets/Keyboard.h"
#include "widgets/SoftKeyboard.h"

#include <gtest/gtest.h>

#include <cstdlib>

#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
namespace DUI = Norvane::JuceNorvaneLib::DeclarativeUI;
using Norvane::JuceNorvaneLib::IParameterController;
using Norvane::JuceNorvaneLib::Keyboard;
using Norvane::JuceNorvaneLib::KeyboardKey;
using Norvane::JuceNorvaneLib::SoftKeyboard;
using Mouse = testsupport::SyntheticMouse;
using testsupport::WritePng;

// The key parameters as the edit controller keeps them, their ids equal to the notes: each write is
// recorded as "on <note> <velocity>" or "off <note>"; a write with notify on redraws the widgets
// of the parameter, as a set from elsewhere does.
struct KeyParameters
{
    std::map<int32_t, float> mValues;
    std::vector<std::string> mWrites;
    std::multimap<int32_t, DUI::IViewControlled*> mWidgets;
    bool mDiscrete = false;
    bool mThrow = false;

    void Write(int32_t inId, float inValue, bool inNotify)
    {
        if (mThrow)
            throw std::runtime_error("the parameter is gone");
        mValues[inId] = inValue;
        mWrites.push_back(inValue > 0.0f ? "on " + std::to_string(inId) + " " +
                                               std::to_string(static_cast<int>(inValue * 127.0f + 0.5f))
                                         : "off " + std::to_string(inId));
        if (inNotify)
            Show(inId);
    }
    // A value from elsewhere (the engine, the host).
    void SetFromOutside(int32_t inId, float inValue)
    {
        mValues[inId] = inValue;
        Show(inId);
    }
    void Show(int32_t inId)
    {
        const auto range = mWidgets.equal_range(inId);
        for (auto it = range.first; it != range.second; ++it)
            it->second->UpdateViewFromModel(inId);
    }
};

// A controller of the stub kind over the shared key parameters.
struct KeyController : bindingtest::StubController
{
    KeyController(int32_t inId, KeyParameters& ioParameters) : StubController(inId), mParameters(ioParameters) {}
    float GetValue() override { return mParameters.mValues[mParamId]; }
    int32_t GetNbDiscreteValues() override { return mParameters.mDiscrete ? 2 : 0; }
    std::string GetName() override { return "KeyboardNote" + std::to_string(mParamId + 1); }
    void SetValue(float inValue, bool inNotify) override { mParameters.Write(mParamId, inValue, inNotify); }

    KeyParameters& mParameters;
};

struct KeyGenerator : DUI::IParameterControllerGenerator
{
    std::unique_ptr<IParameterController> CreateParameterController(int32_t inId, DUI::SmartComponent*,
                                                                    DUI::IViewControlled* inOwner) override
    {
        if (inOwner)
            mParameters.mWidgets.emplace(inId, inOwner);
        return std::make_unique<KeyController>(inId, mParameters);
    }
    void SetControllerParamId(IParameterController*, int32_t) override {}

    KeyParameters mParameters;
};

// A folder of its own as the resources folder, the image cache new.
class KeyImages : public ::testing::Test
{
protected:
    void SetUp() override
    {
        uitest::EnsureJuceGui();
        char pattern[] = "/tmp/brisquel-keys-XXXXXX";
        mFolder = ::mkdtemp(pattern);
        Norvane::Resources::GetInstance()->SetResourcesFolder(mFolder.string() + "/");
        Norvane::JuceNorvaneLib::NorvaneImageManager::DestroyInstance();
    }
    void TearDown() override
    {
        Norvane::JuceNorvaneLib::NorvaneImageManager::DestroyInstance();
        std::error_code ignored;
        fs::remove_all(mFolder, ignored);
        uitest::FixtureFolder();
    }

    // Five keys from middle C, as a keyboard image cuts them (x in the keyboard image):
    //   C  at 0  (20 wide), its top right (x 15 on, y < 60) transparent under C#;
    //   C# at 15 (12 wide), opaque above y 60 only;
    //   D  at 22 (20 wide), transparent under C# (x < 5) and D# (x 15 on) above y 60;
    //   D# at 37 (12 wide);  E at inEX (20 wide), transparent under D# (x < 5) above y 60.
    // Every image is 100 high. The pressed C is wider than the released one by inPressedCExtraWidth.
    void WriteFiveKeys(int inEX = 44, int inPressedCExtraWidth = 1)
    {
        const fs::path keys = mFolder / "keys";
        fs::create_directories(keys);
        std::ofstream(keys / "info.txt") << "keys of the tests\n";
        const juce::Colour white(0xffe0e0e0u);
        const juce::Colour black(0xff202020u);
        const juce::Rectangle<int> blackBottom(0, 60, 12, 40);
        struct Key
        {
            int mNote;
            int mX;
            int mWidth;
            juce::Colour mColour;
            std::vector<juce::Rectangle<int>> mHoles;
        };
        const Key cut[] = {
            {60, 0, 20, white, {{15, 0, 5, 60}}},
            {61, 15, 12, black, {blackBottom}},
            {62, 22, 20, white, {{0, 0, 5, 60}, {15, 0, 5, 60}}},
            {63, 37, 12, black, {blackBottom}},
            {64, inEX, 20, white, {{0, 0, 5, 60}}},
        };
        for (const Key& key : cut)
        {
            const std::string bounds = std::to_string(key.mNote) + "_bounds_" + std::to_string(key.mX) + ".png";
            WritePng(keys / ("key_up_" + bounds), key.mWidth, 100, key.mColour, key.mHoles);
            WritePng(keys / ("key_down_" + bounds), key.mWidth + (key.mNote == 60 ? inPressedCExtraWidth : 0), 100,
                     key.mColour.darker(0.5f), key.mHoles);
        }
    }

    std::unique_ptr<Keyboard> MakeKeyboard(bool inTransparency = false, bool inAdjustSpacing = false,
                                           int32_t inMinimalSpacing = 0)
    {
        auto keyboard = std::make_unique<Keyboard>("kbd", "keys", 60, 60, 5, 1.0f, &mGenerator, inTransparency,
                                                   inAdjustSpacing, inMinimalSpacing);
        keyboard->setSize(66, 100);
        keyboard->InitAsynchronouslyAtTheEnd();
        return keyboard;
    }

    // Thirteen keys from middle C, 128 x 100: white keys 16 wide, black keys 9 wide and 60 high.
    std::unique_ptr<SoftKeyboard> MakeSoftKeyboard(int32_t inFirstActive = 60, int32_t inNbKeys = 13,
                                                   int32_t inWhiteMargin = 0)
    {
        WritePng(mFolder / "white.png", 20, 100, juce::Colour(0xffe0e0e0u));
        WritePng(mFolder / "white-down.png", 20, 100, juce::Colour(0xffff0000u));
        WritePng(mFolder / "black.png", 12, 60, juce::Colour(0xff202020u));
        WritePng(mFolder / "black-down.png", 12, 60, juce::Colour(0xff0000ffu));
        return MakeSoftKeyboardKeepingImages(inFirstActive, inNbKeys, inWhiteMargin);
    }

    // The same over the images already in the folder.
    std::unique_ptr<SoftKeyboard> MakeSoftKeyboardKeepingImages(int32_t inFirstActive = 60, int32_t inNbKeys = 13,
                                                                int32_t inWhiteMargin = 0)
    {
        std::vector<int32_t> ids;
        for (int32_t i = 0; i < inNbKeys; ++i)
            ids.push_back(60 + i);
        auto keyboard = std::make_unique<SoftKeyboard>("soft", &mGenerator, ids, "white-down.png", "white.png",
                                                       "black-down.png", "black.png", 60, inFirstActive, inNbKeys,
                                                       inWhiteMargin);
        keyboard->setSize(128, 100);
        keyboard->UpdateAfterChildrenLoading();
        return keyboard;
    }

    std::vector<std::string> TakeWrites()
    {
        std::vector<std::string> writes;
        writes.swap(mGenerator.mParameters.mWrites);
        return writes;
    }

    fs::path mFolder;
    KeyGenerator mGenerator;
};

using Writes = std::vector<std::string>;

// Two colours a drawing may give, each channel within 2 of the other's.
::testing::AssertionResult Near(uint32_t inExpected, uint32_t inActual)
{
    for (int shift = 0; shift < 32; shift += 8)
    {
        const int a = static_cast<int>((inExpected >> shift) & 0xffu);
        const int b = static_cast<int>((inActual >> shift) & 0xffu);
        if (std::abs(a - b) > 2)
            return ::testing::AssertionFailure() << std::hex << "expected " << inExpected << ", drawn " << inActual;
    }
    return ::testing::AssertionSuccess();
}

std::vector<std::string> BackToFront(const juce::Component& inParent)
{
    std::vector<std::string> names;
    for (juce::Component* child : inParent.getChildren())
        names.push_back(child->getName().toStdString());
    return names;
}

} // namespace

// ---- The image keyboard ------------------------------------------------------------------------

TEST_F(KeyImages, TheKeyFolderGivesOneKeyPerNoteOrFailsWithItsMessage)
{
    WriteFiveKeys();
    {
        // A later file of the same note and state wins; notes outside the range and "info" files
        // are passed over.
        WritePng(mFolder / "keys" / "key_up_60_bounds_3_more.png", 20, 100, juce::Colours::white);
        WritePng(mFolder / "keys" / "key_up_65_bounds_66.png", 20, 100, juce::Colours::white);
        WritePng(mFolder / "keys" / "info_preview.png", 4, 4, juce::Colours::white);
        Keyboard keyboard("kbd", "keys", 60, 60, 5, 2.0f, &mGenerator, false, false, 0);
        ASSERT_EQ(5u, keyboard.GetKeys().size());
        EXPECT_EQ(60, keyboard.GetKeys().begin()->first);
        EXPECT_EQ(6, keyboard.GetKeys().at(60).mReleasedImageX) << "3, scaled by 2";
        EXPECT_EQ(0, keyboard.GetKeys().at(60).mPressedImageX);
        EXPECT_EQ(74, keyboard.GetKeys().at(63).mReleasedImageX);
        fs::remove(mFolder / "keys" / "key_up_60_bounds_3_more.png");
        fs::remove(mFolder / "keys" / "key_up_65_bounds_66.png");
        fs::remove(mFolder / "keys" / "info_preview.png");
    }
    const struct
    {
        const char* mCase;
        int32_t mMidiFirst;
        int32_t mNbKeys;
        const char* mBadFile;
        std::string mMessage;
    } cases[] = {
        {"more keys than files", 60, 6, nullptr, "attribute nb-keys=\"6\": Nb keys in xml (6) is different of nb resources files (5)"},
        {"a name off the pattern", 60, 5, "key_up_60_edge_0.png",
         "Keyboard bitmap name not well formed : key_up_MIDI_bounds_POSXSTART_POSXEND "},
        {"a state other than up and down", 60, 5, "key_over_60_bounds_0.png",
         "Keyboard bitmap name not well formed : key_up_MIDI_bounds_POSXSTART_POSXEND "},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.mCase);
        if (c.mBadFile)
            WritePng(mFolder / "keys" / c.mBadFile, 4, 4, juce::Colours::white);
        try
        {
            Keyboard keyboard("kbd", "keys", 60, c.mMidiFirst, c.mNbKeys, 1.0f, &mGenerator, false, false, 0);
            ADD_FAILURE() << "no exception";
        }
        catch (const Norvane::CException& e)
        {
            EXPECT_EQ(0u, std::string(e.what()).rfind(c.mMessage, 0)) << e.what();
        }
        if (c.mBadFile)
            fs::remove(mFolder / "keys" / c.mBadFile);
    }
    // Without "info.txt" there is no folder to read.
    EXPECT_ANY_THROW(Keyboard("kbd", "nowhere", 60, 60, 5, 1.0f, &mGenerator, false, false, 0));
}

TEST_F(KeyImages, KeysStackLowestInFrontOrHalfInFrontWithTransparency)
{
    WriteFiveKeys();
    auto plain = MakeKeyboard(false);
    EXPECT_EQ((std::vector<std::string>{"kbd_64", "kbd_63", "kbd_62", "kbd_61", "kbd_60"}), BackToFront(*plain));
    auto transparent = MakeKeyboard(true);
    EXPECT_EQ((std::vector<std::string>{"kbd_64", "kbd_63", "kbd_62", "kbd_60", "kbd_61"}), BackToFront(*transparent));

    // A second build replaces the keys.
    plain->InitAsynchronouslyAtTheEnd();
    EXPECT_EQ(5u, BackToFront(*plain).size());
    EXPECT_EQ(22, plain->GetKey(62)->getX());
    EXPECT_EQ((juce::Rectangle<int>(15, 0, 12, 100)), plain->GetKey(61)->getBounds());
}

TEST_F(KeyImages, AClickPlaysTheKeyUnderTheOpaquePixelsWithAVelocityFromItsHeight)
{
    WriteFiveKeys();
    auto keyboard = MakeKeyboard();
    const struct
    {
        int mX;
        int mY;
        std::string mNote;
    } cases[] = {
        {5, 0, "on 60 1"},    // top edge of a white key
        {17, 70, "on 60 88"}, // below the black key: C's own opaque part
        {17, 30, "on 61 76"}, // C is transparent here: the black key behind it, 127 x 2 x 0.3
        {20, 50, "on 61 127"}, // half way down a black key
        {30, 99, "on 62 125"},
        {60, 25, "on 64 31"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(std::to_string(c.mX) + "," + std::to_string(c.mY));
        Mouse mouse(*keyboard);
        mouse.Down(c.mX, c.mY);
        const std::string note = c.mNote.substr(3, 2);
        EXPECT_EQ(Writes{c.mNote}, TakeWrites());
        EXPECT_TRUE(keyboard->GetKey(std::stoi(note))->GetToggleState());
        mouse.Up(c.mX, c.mY);
        EXPECT_EQ(Writes{"off " + note}, TakeWrites());
        EXPECT_FALSE(keyboard->GetKey(std::stoi(note))->GetToggleState());
        EXPECT_TRUE(keyboard->GetHeldNotes().empty());
    }
    // Past the last key nothing is under the pointer.
    Mouse mouse(*keyboard);
    EXPECT_EQ(keyboard.get(), mouse.Down(65, 70));
    EXPECT_TRUE(TakeWrites().empty());

    // The velocity rule at the edges.
    const struct
    {
        bool mBlack;
        bool mForceWhite;
        int32_t mY;
        int32_t mExpected;
    } velocities[] = {{false, false, 0, 1}, {false, false, 100, 127}, {false, false, 200, 127},
                      {false, false, -5, 1}, {true, false, 50, 127},   {true, false, 25, 63},
                      {true, true, 50, 63},  {true, false, 0, 1}};
    for (const auto& v : velocities)
    {
        int32_t y = v.mY;
        int32_t height = 100;
        EXPECT_EQ(v.mExpected, keyboard->ComputeVelocity(v.mBlack, v.mForceWhite, y, height)) << v.mY;
    }
}

TEST_F(KeyImages, AGlissandoReleasesTheSoundingKeyAndPlaysTheNextUntilTheMouseGoesUp)
{
    WriteFiveKeys();
    auto keyboard = MakeKeyboard();
    Mouse mouse(*keyboard);
    mouse.Down(5, 80);
    mouse.Drag(8, 80);   // still on C: nothing
    mouse.Drag(30, 80);  // onto D
    mouse.Drag(31, 90);  // still on D
    mouse.Drag(50, 40);  // onto E: white-key rule
    EXPECT_EQ((Writes{"on 60 101", "off 60", "on 62 101", "off 62", "on 64 50"}), TakeWrites());
    EXPECT_TRUE(keyboard->GetKey(64)->GetToggleState());
    EXPECT_FALSE(keyboard->GetKey(60)->GetToggleState());

    // Off the keyboard, and back onto the key that sounds: nothing.
    mouse.Drag(300, 40);
    mouse.Drag(52, 40);
    EXPECT_TRUE(TakeWrites().empty());
    // Onto the black key D#, with the white-key rule.
    mouse.Drag(40, 30);
    EXPECT_EQ((Writes{"off 64", "on 63 38"}), TakeWrites());
    mouse.Up(300, 300);
    EXPECT_EQ((Writes{"off 63"}), TakeWrites());
    EXPECT_TRUE(keyboard->GetHeldNotes().empty());
}

// The same keyboards in a window of their own, the mouse going through the window's peer.
class KeyboardDisplay : public KeyImages
{
protected:
    void SetUp() override
    {
        KeyImages::SetUp();
        if (!std::getenv("DISPLAY"))
            GTEST_SKIP() << "needs a display (the test command starts Xvfb)";
    }
};

TEST_F(KeyboardDisplay, AKeyHeldWhenTheKeyboardOrItsParentIsDisabledGoesOff)
{
    // The keyboard itself, or the component that holds it, is disabled while the button is down
    // (a switch bound to a parameter the host automates): the release still ends the note.
    for (const bool parentDisabled : {false, true})
    {
        SCOPED_TRACE(parentDisabled ? "the parent disabled" : "the keyboard disabled");
        WriteFiveKeys();
        auto keyboard = MakeKeyboard();
        testsupport::WindowAround around(*keyboard, {40, 40, 100, 120});
        juce::Component& window = around.Window();
        testsupport::PeerEvents events(*keyboard);
        events.Down(*keyboard, {5.0f, 80.0f});
        EXPECT_EQ((Writes{"on 60 101"}), TakeWrites());
        (parentDisabled ? static_cast<juce::Component&>(window) : *keyboard).setEnabled(false);
        events.Up(*keyboard, {5.0f, 80.0f});
        EXPECT_EQ((Writes{"off 60"}), TakeWrites());
        EXPECT_TRUE(keyboard->GetHeldNotes().empty());
        EXPECT_FALSE(keyboard->GetKey(60)->GetToggleState());
        // The next case's widgets are new: the parameters forget these.
        mGenerator.mParameters.mWidgets.clear();
    }
}

TEST_F(KeyImages, AKeySetFromElsewhereShowsPressedWithItsPressedBounds)
{
    WriteFiveKeys();
    auto keyboard = MakeKeyboard();
    KeyboardKey* c = keyboard->GetKey(60);
    ASSERT_NE(nullptr, c);
    EXPECT_EQ((juce::Rectangle<int>(0, 0, 20, 100)), c->getBounds());
    mGenerator.mParameters.SetFromOutside(60, 0.5f);
    EXPECT_TRUE(c->GetToggleState());
    EXPECT_EQ((juce::Rectangle<int>(0, 0, 21, 100)), c->getBounds());
    mGenerator.mParameters.SetFromOutside(60, 0.0f);
    EXPECT_FALSE(c->GetToggleState());
    EXPECT_EQ((juce::Rectangle<int>(0, 0, 20, 100)), c->getBounds());
    EXPECT_TRUE(TakeWrites().empty());

    // A pressed key draws its pressed image.
    mGenerator.mParameters.SetFromOutside(62, 1.0f);
    const juce::Image shot = keyboard->createComponentSnapshot(keyboard->getLocalBounds());
    EXPECT_TRUE(Near(juce::Colour(0xffe0e0e0u).darker(0.5f).getARGB(), shot.getPixelAt(30, 80).getARGB()));
    EXPECT_TRUE(Near(0xffe0e0e0u, shot.getPixelAt(5, 80).getARGB()));

    // Resizing scales the keys with the keyboard.
    keyboard->setSize(132, 200);
    EXPECT_EQ((juce::Rectangle<int>(44, 0, 40, 200)), keyboard->GetKey(62)->getBounds());
}

TEST_F(KeyImages, AdjustedSpacingMakesEveryWhiteKeyGapTheSmallestOrTheMinimalSpacing)
{
    WriteFiveKeys(47, 0); // gaps: C-D 2, D-E 5
    const struct
    {
        int32_t mMinimal;
        int mCWidth;
        int mDWidth;
    } cases[] = {{0, 20, 23}, {4, 18, 21}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.mMinimal);
        auto keyboard = MakeKeyboard(false, true, c.mMinimal);
        EXPECT_EQ(c.mCWidth, keyboard->GetKey(60)->getWidth());
        EXPECT_EQ(c.mDWidth, keyboard->GetKey(62)->getWidth());
        EXPECT_EQ(20, keyboard->GetKey(64)->getWidth());
        const int target = std::max(2, c.mMinimal);
        EXPECT_EQ(target, keyboard->GetKey(62)->getX() - keyboard->GetKey(60)->getRight());
        EXPECT_EQ(target, keyboard->GetKey(64)->getX() - keyboard->GetKey(62)->getRight());
    }
}

TEST_F(KeyImages, KeysBoundToADiscreteParameterAreRefused)
{
    WriteFiveKeys();
    mGenerator.mParameters.mDiscrete = true;
    Keyboard keyboard("kbd", "keys", 60, 60, 5, 1.0f, &mGenerator, false, false, 0);
    keyboard.setSize(66, 100);
    try
    {
        keyboard.InitAsynchronouslyAtTheEnd();
        ADD_FAILURE() << "no exception";
    }
    catch (const Norvane::CException& e)
    {
        EXPECT_EQ(0u, std::string(e.what()).rfind("Do not use a discrete parameter for Keyboard keys", 0)) << e.what();
    }
    EXPECT_EQ(0, keyboard.getNumChildComponents());
}

// ---- The soft keyboard -------------------------------------------------------------------------

TEST_F(KeyImages, SoftKeySpansFollowTheWidthWithBlackKeysFirstUnderTheirHeight)
{
    auto keyboard = MakeSoftKeyboard();
    EXPECT_EQ(8, keyboard->GetWhiteKeyCount());
    EXPECT_EQ(5, keyboard->GetBlackKeyCount());
    EXPECT_EQ(60, keyboard->GetBlackKeyHeight());
    const std::vector<std::pair<int32_t, int32_t>> expected = {
        {0, 16},  {11, 20}, {16, 32}, {29, 38},  {32, 48},  {48, 64},  {59, 68},
        {64, 80}, {76, 85}, {80, 96}, {93, 102}, {96, 112}, {112, 128}};
    ASSERT_EQ(expected.size(), keyboard->GetSpans().size());
    for (size_t i = 0; i < expected.size(); ++i)
    {
        EXPECT_EQ(expected[i].first, keyboard->GetSpans()[i].mLeft) << i;
        EXPECT_EQ(expected[i].second, keyboard->GetSpans()[i].mRight) << i;
    }
    const struct
    {
        int32_t mX;
        int32_t mY;
        int32_t mKey;
    } hits[] = {
        {15, 30, 1},  {15, 61, 0},   // the black key above its height, the white key below it
        {16, 70, 0},  {17, 70, 2},   // a shared edge belongs to the lower key
        {20, 60, 1},  {128, 99, 12}, // right edges are inclusive
        {-1, 50, -1}, {129, 50, -1}, {50, 101, -1}, {50, -1, -1},
    };
    for (const auto& h : hits)
        EXPECT_EQ(h.mKey, keyboard->KeyAt(h.mX, h.mY)) << h.mX << "," << h.mY;

    // The margin is cut from the right of every white key, in pixels at the width it was loaded at.
    auto narrow = MakeSoftKeyboard(60, 13, 2);
    EXPECT_EQ(14, narrow->GetSpans()[0].mRight);
    narrow->setSize(256, 100);
    EXPECT_EQ(28, narrow->GetSpans()[0].mRight);
    EXPECT_EQ(-1, narrow->KeyAt(30, 80)) << "between C and D";

    // A highest key that is black is neither drawn nor hit (eleven keys end on A#).
    auto eleven = MakeSoftKeyboard(60, 11);
    EXPECT_EQ(0, eleven->KeyAt(0, 10));
}

TEST_F(KeyImages, SoftKeysPlayWithTheirVelocityRulesAndAGlissandoReleasesEachKey)
{
    auto keyboard = MakeSoftKeyboard();
    const struct
    {
        int mX;
        int mY;
        const char* mNote;
        const char* mOff;
    } clicks[] = {
        {5, 0, "on 60 1", "off 60"},    {5, 99, "on 60 125", "off 60"}, {15, 60, "on 61 127", "off 61"},
        {15, 30, "on 61 63", "off 61"}, {120, 50, "on 72 63", "off 72"},
    };
    for (const auto& c : clicks)
    {
        SCOPED_TRACE(c.mNote);
        Mouse mouse(*keyboard);
        mouse.Down(c.mX, c.mY);
        EXPECT_EQ(Writes{c.mNote}, TakeWrites());
        EXPECT_TRUE(keyboard->IsPressed(std::stoi(std::string(c.mNote).substr(3, 2)) - 60));
        mouse.Up(c.mX + 40, c.mY); // the release belongs to the key pressed
        EXPECT_EQ(Writes{c.mOff}, TakeWrites());
    }

    Mouse mouse(*keyboard);
    mouse.Down(5, 80);
    mouse.Drag(24, 80);  // onto D
    mouse.Drag(24, 40);  // still D
    mouse.Drag(33, 30);  // onto D#: the white-key rule
    mouse.Drag(300, 30); // off the keyboard: released
    mouse.Drag(40, 90);  // back on: E plays
    EXPECT_EQ((Writes{"on 60 101", "off 60", "on 62 101", "off 62", "on 63 38", "off 63", "on 64 114"}),
              TakeWrites());
    mouse.Up(-20, -20);
    EXPECT_EQ(Writes{"off 64"}, TakeWrites());
    for (int32_t key = 0; key < 13; ++key)
        EXPECT_FALSE(keyboard->IsPressed(key)) << key;
}

TEST_F(KeyImages, SoftKeysBelowTheFirstActiveNoteAreDimmedAndSilent)
{
    auto keyboard = MakeSoftKeyboard(64);
    for (const auto& [x, y] : std::vector<std::pair<int, int>>{{5, 80}, {15, 30}, {20, 80}, {33, 30}})
    {
        Mouse mouse(*keyboard);
        mouse.Down(x, y);
        mouse.Drag(40, 80);
        mouse.Up(40, 80);
    }
    EXPECT_TRUE(TakeWrites().empty());
    // A glissando from an active key stops at the inactive ones.
    Mouse mouse(*keyboard);
    mouse.Down(40, 80);
    mouse.Drag(20, 80);
    mouse.Drag(52, 80);
    mouse.Up(52, 80);
    EXPECT_EQ((Writes{"on 64 101", "off 64", "on 65 101", "off 65"}), TakeWrites());

    // White 60 and 62 are dimmed up to the right edge of 62; the black keys over them are not.
    mGenerator.mParameters.SetFromOutside(61, 0.5f);
    const juce::Image shot = keyboard->createComponentSnapshot(keyboard->getLocalBounds());
    const juce::Colour white(0xffe0e0e0u);
    const juce::Colour dimmed = white.overlaidWith(juce::Colour(0x7f000000u));
    EXPECT_TRUE(Near(dimmed.getARGB(), shot.getPixelAt(5, 80).getARGB()));
    EXPECT_TRUE(Near(dimmed.getARGB(), shot.getPixelAt(31, 80).getARGB()));
    EXPECT_TRUE(Near(white.getARGB(), shot.getPixelAt(33, 80).getARGB()));
    EXPECT_TRUE(Near(0xff0000ffu, shot.getPixelAt(15, 30).getARGB())) << "pressed, undimmed";
    EXPECT_TRUE(Near(0xff202020u, shot.getPixelAt(33, 30).getARGB()));
}

TEST_F(KeyImages, ASoftKeySetFromElsewhereIsDrawnPressedUntilItsValueFallsToZero)
{
    auto keyboard = MakeSoftKeyboard();
    auto colourAt = [&](int inX, int inY) {
        return keyboard->createComponentSnapshot(keyboard->getLocalBounds()).getPixelAt(inX, inY).getARGB();
    };
    const struct
    {
        int32_t mId;
        float mValue;
        bool mPressed;
    } steps[] = {{62, 0.3f, true}, {62, 2.0f, true}, {62, 0.0f, false}, {62, -1.0f, false}, {59, 1.0f, false}};
    for (const auto& s : steps)
    {
        mGenerator.mParameters.mValues[s.mId] = s.mValue;
        keyboard->UpdateViewFromModel(s.mId);
        EXPECT_EQ(s.mPressed, keyboard->IsPressed(2)) << s.mId << " " << s.mValue;
        EXPECT_TRUE(Near(s.mPressed ? 0xffff0000u : 0xffe0e0e0u, colourAt(24, 80))) << s.mValue;
    }
    EXPECT_TRUE(TakeWrites().empty());
}

// A keyboard wider than its images stretches them: a repaint of a key's part beyond its image's
// width draws that part too (white keys 50 wide from 20-wide images; black keys 60 high as drawn).
TEST_F(KeyImages, APartOfAStretchedSoftKeyIsDrawnWhenOnlyThatPartIsRepainted)
{
    auto keyboard = MakeSoftKeyboard();
    keyboard->setSize(400, 150);
    keyboard->Layout();
    ASSERT_EQ(50, keyboard->GetSpans()[0].mRight);
    ASSERT_EQ(90, keyboard->GetBlackKeyHeight());
    const juce::Image white = keyboard->createComponentSnapshot({30, 120, 10, 10});
    EXPECT_TRUE(Near(0xffe0e0e0u, white.getPixelAt(5, 5).getARGB()));
    // Black C# spans 32 ... 62 and is drawn 90 high from its 12 x 60 image.
    const juce::Image black = keyboard->createComponentSnapshot({50, 70, 10, 10});
    EXPECT_TRUE(Near(0xff202020u, black.getPixelAt(5, 5).getARGB()));
}

// The keys are stretched once per size and copied at later paints: what shows is what stretching
// the image in place gives, at one pixel per unit and when the snapshot is scaled.
TEST_F(KeyImages, AStretchedSoftKeyLooksTheSameWhenCopiedFromItsStretchedImage)
{
    WritePng(mFolder / "white-down.png", 20, 100, juce::Colour(0xffff0000u));
    WritePng(mFolder / "black.png", 12, 60, juce::Colour(0xff202020u));
    WritePng(mFolder / "black-down.png", 12, 60, juce::Colour(0xff0000ffu));
    // A white key image with a colour in every pixel, so that a stretch shows in each of them.
    juce::Image gradient(juce::Image::ARGB, 20, 100, false);
    for (int y = 0; y < 100; ++y)
        for (int x = 0; x < 20; ++x)
            gradient.setPixelAt(x, y, juce::Colour(static_cast<uint8_t>(x * 12), static_cast<uint8_t>(y * 2),
                                                   static_cast<uint8_t>(255 - y), static_cast<uint8_t>(128 + x * 6)));
    auto writeImage = [&](const juce::Image& inImage) {
        juce::FileOutputStream out(juce::File((mFolder / "white.png").string()));
        ASSERT_TRUE(juce::PNGImageFormat().writeImageToStream(inImage, out));
    };
    writeImage(gradient);
    auto keyboard = MakeSoftKeyboardKeepingImages();
    keyboard->setSize(400, 150);
    const SoftKeyboard::Span& c = keyboard->GetSpans()[0];
    const juce::Image source = juce::ImageFileFormat::loadFrom(juce::File((mFolder / "white.png").string()));
    for (const float scale : {1.0f, 1.5f})
    {
        SCOPED_TRACE(scale);
        juce::Image expected(juce::Image::ARGB, juce::roundToInt(50 * scale), juce::roundToInt(150 * scale), true);
        {
            juce::Graphics g(expected);
            g.addTransform(juce::AffineTransform::scale(scale));
            g.drawImage(source, c.mLeft, 0, c.mRight - c.mLeft, 150, 0, 0, source.getWidth(), source.getHeight());
        }
        for (int paint = 0; paint < 2; ++paint)
        {
            const juce::Image shot = keyboard->createComponentSnapshot(keyboard->getLocalBounds(), true, scale);
            // The white C alone, left of where the black C# covers it.
            for (int y = 0; y < expected.getHeight(); y += 3)
                for (int x = 0; x < juce::roundToInt(30 * scale); ++x)
                {
                    // One pixel per unit gives the very same pixels; a scaled paint may round
                    // differently by a step.
                    const uint32_t want = expected.getPixelAt(x, y).getARGB();
                    const uint32_t got = shot.getPixelAt(x, y).getARGB();
                    if (scale == 1.0f)
                        ASSERT_EQ(want, got) << "paint " << paint << " at " << x << "," << y;
                    else
                        ASSERT_TRUE(Near(want, got)) << "paint " << paint << " at " << x << "," << y;
                }
        }
    }
}

// ---- Both ---------------------------------------------------------------------------------------

TEST_F(KeyImages, WhatAKeyboardHandlerThrowsIsLoggedAndGoesNoFurther)
{
    WriteFiveKeys();
    auto keyboard = MakeKeyboard();
    auto soft = MakeSoftKeyboard();
    LogCapture log("gui error\n");
    mGenerator.mParameters.mThrow = true;
    const struct
    {
        juce::Component* mRoot;
        const char* mGesture;
        const char* mLogged;
    } cases[] = {
        {keyboard.get(), "down", "Exception in mouseDown of component kbd_60: the parameter is gone"},
        {soft.get(), "down", "Exception in mouseDown of component soft: the parameter is gone"},
        {soft.get(), "drag", "Exception in mouseDrag of component soft: the parameter is gone"},
        {soft.get(), "up", "Exception in mouseUp of component soft: the parameter is gone"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(std::string(c.mGesture) + " " + c.mLogged);
        log.mMessages.clear();
        Mouse mouse(*c.mRoot);
        const std::string gesture = c.mGesture;
        // The press succeeds when the drag or the release is the gesture that throws.
        mGenerator.mParameters.mThrow = gesture == "down";
        EXPECT_NO_THROW(mouse.Down(5, 80));
        mGenerator.mParameters.mThrow = true;
        EXPECT_NO_THROW(mouse.Drag(gesture == "drag" ? 24 : 5, 80));
        EXPECT_NO_THROW(mouse.Up(5, 80));
        EXPECT_TRUE(HasMessage(log, c.mLogged));
    }
}

TEST_F(KeyImages, TheCreatorsReadTheElementsAttributes)
{
    WriteFiveKeys();
    WritePng(mFolder / "w.png", 20, 100, juce::Colours::white);
    WritePng(mFolder / "b.png", 12, 60, juce::Colours::black);
    factorytest::Factory factory;
    Norvane::Resources::GetInstance()->SetResourcesFolder(mFolder.string() + "/");
    const std::string images = R"( white-pressed="w.png" white-released="w.png" black-pressed="b.png")"
                               R"( black-released="b.png" white-margin="1")";
    {
        auto widget = factory.Make(R"(<soft-keyboard param="p1" nb-keys="13" first-midi-note="60")"
                                   R"( first-active-midi-note="40")" + images + "/>");
        auto* soft = dynamic_cast<SoftKeyboard*>(widget.get());
        ASSERT_NE(nullptr, soft);
        EXPECT_TRUE(soft->IsActive(0)) << "a first active note below the first note counts as the first";
        EXPECT_EQ(13u, soft->GetEntries().size());
        EXPECT_EQ(13, soft->GetParamIdFromIdx(12));
    }
    {
        auto widget = factory.Make(R"(<keyboard param="p1" img-path="keys" midi-first="60" nb-keys="5"/>)");
        auto* keyboard = dynamic_cast<Keyboard*>(widget.get());
        ASSERT_NE(nullptr, keyboard);
        EXPECT_EQ(5u, keyboard->GetKeys().size());
    }
    const struct
    {
        std::string mXml;
        std::string mMessage;
    } failures[] = {
        {R"(<keyboard midi-first="60" nb-keys="5"/>)", "Attribute (img-path) required not defined"},
        {R"(<keyboard img-path="keys" nb-keys="5"/>)", "Attribute (midi-first) required not defined"},
        {R"(<keyboard img-path="keys" midi-first="60"/>)", "Attribute (nb-keys) required not defined"},
        {R"(<soft-keyboard first-midi-note="60")" + images + "/>", "Attribute (nb-keys) required not defined"},
        {R"(<soft-keyboard nb-keys="13" first-midi-note="60" white-pressed="w.png" white-released="w.png")"
         R"( black-pressed="b.png" black-released="b.png"/>)",
         "Attribute (white-margin) required not defined"},
        {R"(<soft-keyboard nb-keys="13" first-midi-note="60" white-pressed="W.png" white-released="w.png")"
         R"( black-pressed="b.png" black-released="b.png" white-margin="1"/>)",
         "Can't find image W.png for soft-keyboard w"},
        {R"(<soft-keyboard nb-keys="x" first-midi-note="60")" + images + "/>", "Unknown character in expression x"},
        {R"(<soft-keyboard nb-keys="256" first-midi-note="0")" + images + "/>",
         "w: attribute nb-keys too big: 256 (max 128)"},
    };
    for (const auto& f : failures)
    {
        SCOPED_TRACE(f.mXml);
        try
        {
            factory.Make(f.mXml);
            ADD_FAILURE() << "no exception";
        }
        catch (const std::exception& e)
        {
            EXPECT_NE(std::string::npos, std::string(e.what()).find(f.mMessage)) << e.what();
        }
    }
}
