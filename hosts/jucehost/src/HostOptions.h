#pragma once

#include <string>
#include <vector>

namespace Norvane::JuceHost {

// One thing done in the open editor before its picture is taken, in the command line's order.
struct EditorAction
{
    enum class Kind
    {
        Drag, // the left mouse button from one point to another; a click where both are the same
        Text, // characters typed on the keyboard
        Key   // one key, pressed with the modifiers before it
    };
    Kind mKind = Kind::Drag;
    // Drag: x0, y0, x1, y1, each a fraction of the editor's width or height.
    std::vector<double> mPoints;
    // Text: printable ASCII characters.
    std::string mText;
    // Key: X key symbols, the modifiers first; pressed in this order and let go in the other.
    std::vector<unsigned long> mKeys;

    bool operator==(const EditorAction& inOther) const
    {
        return mKind == inOther.mKind && mPoints == inOther.mPoints && mText == inOther.mText && mKeys == inOther.mKeys;
    }
};

// What brisquel-host is asked to do.
struct HostOptions
{
    std::string mBundlePath; // the .vst3 bundle folder
    std::string mMidiPath;
    std::string mWavPath;
    double mSampleRate = 48000.0;
    int mBlockSize = 512;
    int mBitsPerSample = 24;   // 16 or 24
    double mTailSeconds = 3.0; // rendered after the MIDI file's last event
    bool mListParameters = false; // every parameter, not only their counts
    // The MIDI file's controllers (control changes, channel pressure, pitch bend) go to the plug-in
    // as a DAW sends them: through the plug-in's VST3 MIDI mapping, as parameter changes. Without
    // it they are left out.
    bool mSendControllers = false;
    // Before playing, the plug-in's editor is opened and a picture of it is written to this PNG
    // file (needs a display); empty: no editor.
    std::string mEditorScreenshotPath;
    // With the editor open, before its picture: mouse gestures and key presses, made in this order
    // as a user makes them (the keys go to the editor's focused component); empty: none.
    std::vector<EditorAction> mEditorActions;
    // Nothing is played: the editor stays open in a window of its own that follows its size, and
    // the standard input's commands open, close and quit it (EditorSession.h).
    bool mEditorSession = false;
    // --help (or -h): print the usage and do nothing else.
    bool mHelp = false;
};

// Reads the command line after the program name (--help or -h alone asks for the usage):
//   <bundle.vst3> <file.mid> <out.wav> [--rate N] [--block N] [--bits 16|24] [--tail SECONDS]
//   [--list-parameters] [--send-cc] [--editor-screenshot out.png] [--editor-drag x0,y0,x1,y1]...
//   [--editor-click x,y]... [--editor-type text]... [--editor-key [ctrl+|shift+|alt+]name]...
// or <bundle.vst3> --editor-session.
// Throws Norvane::CException naming the argument it refuses.
HostOptions ParseHostOptions(const std::vector<std::string>& inArguments);

// The usage text printed for --help and with a refused command line.
std::string HostUsage();

} // namespace Norvane::JuceHost
