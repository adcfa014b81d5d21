/*
 * Pins down the command line of the host tool by handing argument lists, without the program name,
 * straight to ParseHostOptions; no plug-in, display or file is involved. Accepted lines are
 * checked through the fields of the returned HostOptions, refused ones through the CException they
 * must raise. The editor gestures get the closest look, since clicks, drags, typed text and keys
 * end up in one ordered list of EditorAction values. The keysym names come from the X11 header, so
 * the expected keys are X key codes.
 */
#include "HostOptions.h"

#include "CException.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include <X11/keysym.h>

using Norvane::JuceHost::EditorAction;
using Norvane::JuceHost::HostOptions;
using Norvane::JuceHost::ParseHostOptions;

// Covers what is accepted: the defaults first, then each option against them, then options mixed
// in among the paths.
TEST(HostOptionsTest, ReadsPathsAndOptions)
{
    const HostOptions defaults = ParseHostOptions({"a.vst3", "b.mid", "c.wav"});
    EXPECT_EQ(defaults.mBundlePath, "a.vst3");
    EXPECT_EQ(defaults.mMidiPath, "b.mid");
    EXPECT_EQ(defaults.mWavPath, "c.wav");
    // Other tests lean on these defaults: the playback tests that pass no rate or depth expect a
    // 48000 Hz, 24-bit file.
    EXPECT_EQ(defaults.mSampleRate, 48000.0);
    EXPECT_EQ(defaults.mBlockSize, 512);
    EXPECT_EQ(defaults.mBitsPerSample, 24);
    EXPECT_FALSE(defaults.mListParameters);
    // A flag takes no value: the argument after it is still read as the MIDI path.
    EXPECT_TRUE(ParseHostOptions({"a.vst3", "--list-parameters", "b.mid", "c.wav"}).mListParameters);
    EXPECT_FALSE(defaults.mSendControllers);
    EXPECT_TRUE(ParseHostOptions({"a.vst3", "b.mid", "--send-cc", "c.wav"}).mSendControllers);
    EXPECT_EQ("", defaults.mEditorScreenshotPath);
    EXPECT_EQ("e.png", ParseHostOptions({"a.vst3", "b.mid", "c.wav", "--editor-screenshot", "e.png"}).mEditorScreenshotPath);
    EXPECT_TRUE(defaults.mEditorActions.empty());
    // Builds the expected action for a drag or a click. It leaves mKind at its default, so a
    // pointer gesture must be the default kind, told apart only by its points: start x, start y,
    // end x, end y.
    const auto drag = [](std::vector<double> inPoints) {
        EditorAction action;
        action.mPoints = std::move(inPoints);
        return action;
    };
    const auto text = [](std::string inText) {
        EditorAction action;
        action.mKind = EditorAction::Kind::Text;
        action.mText = std::move(inText);
        return action;
    };
    // The keys are listed in the order they are named, modifiers first and the key itself last.
    const auto key = [](std::vector<unsigned long> inKeys) {
        EditorAction action;
        action.mKind = EditorAction::Kind::Key;
        action.mKeys = std::move(inKeys);
        return action;
    };
    // The drag stands before the screenshot option it depends on, so that dependency can only be
    // judged once the whole line is read. The values 1 and 0 show that both ends of the range are
    // allowed. Points are compared exactly, which holds when the parser rounds "0.1" to the same
    // double as the compiler does.
    EXPECT_EQ((std::vector<EditorAction>{drag({0.1, 0.25, 1, 0})}),
              ParseHostOptions({"a.vst3", "b.mid", "c.wav", "--editor-drag", "0.1,0.25,1,0", "--editor-screenshot", "e.png"})
                  .mEditorActions);
    // Gestures and keys in their order; a click starts and ends at its point; key names in any
    // case, a character as itself, modifiers before the key (a "+" key after them too).
    EXPECT_EQ((std::vector<EditorAction>{drag({0.5, 0.1, 0.5, 0.1}), key({XK_Down}), key({XK_Control_L, 'a'}),
                                         text("Night Study (2)"), drag({0.1, 0.2, 0.3, 0.4}), key({XK_Return}),
                                         key({XK_Control_L, XK_Shift_L, '+'}), key({'+'}), key({XK_Alt_L, XK_Page_Down})}),
              ParseHostOptions({"a.vst3", "b.mid", "c.wav", "--editor-click", "0.5,0.1", "--editor-key", "down",
                                "--editor-screenshot", "e.png", "--editor-key", "ctrl+a", "--editor-type",
                                "Night Study (2)", "--editor-drag", "0.1,0.2,0.3,0.4", "--editor-key", "Return",
                                "--editor-key", "Ctrl+shift++", "--editor-key", "+", "--editor-key", "alt+pagedown"})
                  .mEditorActions);

    // Options may stand before, between and after the paths; the three remaining arguments keep
    // their order as bundle, MIDI file and WAV file.
    const HostOptions set =
        ParseHostOptions({"--rate", "44100", "a.vst3", "--bits", "16", "b.mid", "--block", "64", "c.wav", "--tail", "0.5"});
    EXPECT_EQ(set.mBundlePath, "a.vst3");
    EXPECT_EQ(set.mWavPath, "c.wav");
    EXPECT_EQ(set.mSampleRate, 44100.0);
    EXPECT_EQ(set.mBlockSize, 64);
    EXPECT_EQ(set.mBitsPerSample, 16);
    EXPECT_EQ(set.mTailSeconds, 0.5);

    EXPECT_FALSE(defaults.mEditorSession);
    // With --editor-session the bundle alone is enough, where a normal run needs all three paths.
    const HostOptions session = ParseHostOptions({"a.vst3", "--editor-session"});
    EXPECT_TRUE(session.mEditorSession);
    EXPECT_EQ(session.mBundlePath, "a.vst3");
}

// Checks only that each line raises CException, not why. A new row should therefore hold a single
// fault, or it may pass because of another one.
TEST(HostOptionsTest, RefusesBadCommandLines)
{
    // The rows go from path counts and empty paths through numbers to editor options. Numbers must
    // be whole text ("48k" fails), finite and in range; a block size must also be an integer.
    // Gestures need a screenshot path, the right count of points (four for a drag, two for a
    // click) and values from 0 to 1. Typed text may not be empty or hold a line break or an
    // accented letter. A key needs known modifiers and then one known key, so "ctrl+" and "a+ctrl"
    // both fail. A session accepts neither the other paths nor a screenshot.
    const std::vector<std::vector<std::string>> refused = {
        {},
        {"a.vst3", "b.mid"},
        {"a.vst3", "b.mid", "c.wav", "d"},
        {"a.vst3", "", "c.wav"},
        {"a.vst3", "b.mid", "c.wav", "--bits", "20"},
        {"a.vst3", "b.mid", "c.wav", "--bits", "32"},
        {"a.vst3", "b.mid", "c.wav", "--rate", "48k"},
        {"a.vst3", "b.mid", "c.wav", "--rate", "100"},
        {"a.vst3", "b.mid", "c.wav", "--block", "0"},
        {"a.vst3", "b.mid", "c.wav", "--block", "512.5"},
        {"a.vst3", "b.mid", "c.wav", "--tail", "nan"},
        {"a.vst3", "b.mid", "c.wav", "--tail", "-1"},
        {"a.vst3", "b.mid", "c.wav", "--tail"},
        {"a.vst3", "b.mid", "c.wav", "--gain", "2"},
        {"a.vst3", "b.mid", "c.wav", "--editor-screenshot"},
        {"a.vst3", "b.mid", "c.wav", "--editor-screenshot", ""},
        {"a.vst3", "b.mid", "c.wav", "--editor-drag", "0.1,0.2,0.3,0.4"},
        {"a.vst3", "b.mid", "c.wav", "--editor-screenshot", "e.png", "--editor-drag", "0.1,0.2,0.3"},
        {"a.vst3", "b.mid", "c.wav", "--editor-screenshot", "e.png", "--editor-drag", "0.1,0.2,0.3,0.4,0.5"},
        {"a.vst3", "b.mid", "c.wav", "--editor-screenshot", "e.png", "--editor-drag", "0.1,0.2,0.3,1.5"},
        {"a.vst3", "b.mid", "c.wav", "--editor-screenshot", "e.png", "--editor-drag", "0.1,,0.3,0.4"},
        {"a.vst3", "b.mid", "c.wav", "--editor-click", "0.1,0.2"},
        {"a.vst3", "b.mid", "c.wav", "--editor-screenshot", "e.png", "--editor-click", "0.1"},
        {"a.vst3", "b.mid", "c.wav", "--editor-screenshot", "e.png", "--editor-click", "0.1,0.2,0.3"},
        {"a.vst3", "b.mid", "c.wav", "--editor-screenshot", "e.png", "--editor-click", "0.1,-0.2"},
        {"a.vst3", "b.mid", "c.wav", "--editor-type", "name"},
        {"a.vst3", "b.mid", "c.wav", "--editor-key", "return"},
        {"a.vst3", "b.mid", "c.wav", "--editor-screenshot", "e.png", "--editor-type"},
        {"a.vst3", "b.mid", "c.wav", "--editor-screenshot", "e.png", "--editor-type", ""},
        {"a.vst3", "b.mid", "c.wav", "--editor-screenshot", "e.png", "--editor-type", "line\nbreak"},
        {"a.vst3", "b.mid", "c.wav", "--editor-screenshot", "e.png", "--editor-type", "caf\xc3\xa9"},
        {"a.vst3", "b.mid", "c.wav", "--editor-screenshot", "e.png", "--editor-key", ""},
        {"a.vst3", "b.mid", "c.wav", "--editor-screenshot", "e.png", "--editor-key", "enterr"},
        {"a.vst3", "b.mid", "c.wav", "--editor-screenshot", "e.png", "--editor-key", "ab"},
        {"a.vst3", "b.mid", "c.wav", "--editor-screenshot", "e.png", "--editor-key", "ctrl+"},
        {"a.vst3", "b.mid", "c.wav", "--editor-screenshot", "e.png", "--editor-key", "meta+a"},
        {"a.vst3", "b.mid", "c.wav", "--editor-screenshot", "e.png", "--editor-key", "a+ctrl"},
        {"--editor-session"},
        {"a.vst3", "b.mid", "c.wav", "--editor-session"},
        {"a.vst3", "--editor-session", "--editor-screenshot", "e.png"},
    };
    for (const std::vector<std::string>& arguments : refused)
    {
        // Shown only on failure. The brackets make an empty argument visible, as in "[a.vst3] []
        // [c.wav]".
        std::string line;
        for (const std::string& argument : arguments)
            line += "[" + argument + "] ";
        EXPECT_THROW(ParseHostOptions(arguments), Norvane::CException) << line;
    }
}

// --help is an answer of its own, wherever it stands; the other options are not read then.
TEST(HostOptionsTest, HelpAsksForTheUsage)
{
    // The last row carries a rate of 1, below the 100 that is refused above, yet must not throw.
    // The message uses front(), so no row here may be empty.
    for (const std::vector<std::string>& arguments : std::vector<std::vector<std::string>>{
             {"--help"}, {"-h"}, {"a.vst3", "--help"}, {"a.vst3", "b.mid", "c.wav", "--rate", "1", "--help"}})
        EXPECT_TRUE(ParseHostOptions(arguments).mHelp) << arguments.front();
    EXPECT_FALSE(ParseHostOptions({"a.vst3", "b.mid", "c.wav"}).mHelp);
}

// A refusal quotes what it refuses.
TEST(HostOptionsTest, ARefusedKeyIsQuotedInTheMessage)
{
    // A try block instead of EXPECT_THROW, because the message itself has to be read.
    try
    {
        ParseHostOptions({"a.vst3", "b.mid", "c.wav", "--editor-screenshot", "e.png", "--editor-key", "foo"});
        // Reached only if the parser accepts the key; FAIL then ends the test by returning.
        FAIL() << "foo is no key";
    }
    catch (const Norvane::CException& e)
    {
        // Only the quoted part is searched for, so the rest of the wording may change freely.
        const std::string message = e.what();
        EXPECT_NE(message.find("not \"foo\""), std::string::npos) << message;
    }
}
