#pragma once

#include <string>
#include <vector>

namespace Norvane::JuceHost {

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
    // With the editor open, before its picture: mouse gestures with the left button, made in this
    // order, four values each: a drag from (x0, y0) to (x1, y1), each a fraction of the editor's
    // width or height, or a click where both points are the same; empty: none.
    std::vector<double> mEditorDrag;
};

// Reads the command line after the program name:
//   <bundle.vst3> <file.mid> <out.wav> [--rate N] [--block N] [--bits 16|24] [--tail SECONDS]
//   [--list-parameters] [--send-cc] [--editor-screenshot out.png] [--editor-drag x0,y0,x1,y1]...
//   [--editor-click x,y]...
// Throws Norvane::CException naming the argument it refuses.
HostOptions ParseHostOptions(const std::vector<std::string>& inArguments);

// The usage text printed with a refused command line.
std::string HostUsage();

} // namespace Norvane::JuceHost
