// brisquel-host: loads a VST3 bundle through JUCE's plug-in hosting as a DAW does, counts (or
// lists) its parameters, plays a MIDI file through it into a WAV file and saves and restores its state on
// the way.

#include "EditorScreenshot.h"
#include "EditorSession.h"
#include "HostOptions.h"
#include "MidiFile.h"
#include "ParameterList.h"
#include "PlaybackSession.h"
#include "PluginLoader.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <string>
#include <vector>

#include <dlfcn.h>

namespace {

// Xlib's default error handler ends the process on any protocol error, which a bare X server
// without a window manager produces for ordinary requests. Here such errors are ignored.
int IgnoreXError(void* /*display*/, void* /*event*/)
{
    // Xlib takes no notice of the value a handler returns; what counts is that it returns at all,
    // so the process goes on.
    return 0;
}

// Finds Xlib at run time, so this file needs neither its headers nor a link to it. A missing
// display, library or symbol ends the attempt quietly. The handler holds for the whole process,
// not for one connection.
void InstallForgivingXErrorHandler()
{
    const char* display = std::getenv("DISPLAY");
    // An empty DISPLAY counts as none, and then the library is not even loaded.
    if (display == nullptr || *display == '\0')
        return;
    // The system's library (never one from the working folder); it stays loaded for the process.
    void* x11 = ::dlopen("libX11.so.6", RTLD_NOW | RTLD_GLOBAL);
    if (x11 == nullptr)
        return;
    using ErrorHandler = int (*)(void*, void*);
    using SetErrorHandler = ErrorHandler (*)(ErrorHandler);
    // The two aliases stand in for Xlib's own types, with void* in place of its display and event
    // pointers; IgnoreXError reads neither.
    if (auto setHandler = reinterpret_cast<SetErrorHandler>(::dlsym(x11, "XSetErrorHandler")))
        setHandler(&IgnoreXError);
}

// Turns a linear peak into text as 20 * log10(level): 1.0 gives "0.0 dBFS", 0.5 gives "-6.0 dBFS".
std::string Decibels(float inLevel)
{
    // Silence has no finite logarithm, so it is answered before log10 sees it.
    if (inLevel <= 0.0f)
        return "-inf dBFS";
    char text[32];
    std::snprintf(text, sizeof(text), "%.1f dBFS", 20.0 * std::log10(static_cast<double>(inLevel)));
    return text;
}

// Does the work of one run and returns 0; failures leave as exceptions, which main turns into exit
// code 1. JUCE must be initialised for as long as this runs.
int Run(const Norvane::JuceHost::HostOptions& inOptions)
{
    using namespace Norvane;

    // A session is given a bundle and no MIDI or WAV path, so this branch has to come before the
    // MIDI file is read.
    if (inOptions.mEditorSession)
    {
        // Declared before the plug-in, so that an exception also destroys the instance first and
        // the loader after it.
        JuceHost::PluginLoader loader;
        std::unique_ptr<juce::AudioPluginInstance> plugin =
            loader.Load(inOptions.mBundlePath, inOptions.mSampleRate, inOptions.mBlockSize);
        JuceHost::RunEditorSession(*plugin);
        plugin.reset();
        return 0;
    }

    // Read before the plug-in loads: a bad MIDI file is reported without loading the bundle.
    const Render::MidiFileContents midi = Render::ReadMidiFile(inOptions.mMidiPath);

    JuceHost::PluginLoader loader;
    std::unique_ptr<juce::AudioPluginInstance> plugin =
        loader.Load(inOptions.mBundlePath, inOptions.mSampleRate, inOptions.mBlockSize);
    const juce::PluginDescription& description = loader.GetDescription();
    std::printf("plug-in: \"%s\" by \"%s\", version %s, %s %s, %d inputs, %d outputs\n",
                description.name.toRawUTF8(), description.manufacturerName.toRawUTF8(),
                description.version.toRawUTF8(), description.pluginFormatName.toRawUTF8(),
                description.isInstrument ? "instrument" : "effect", plugin->getTotalNumInputChannels(),
                plugin->getTotalNumOutputChannels());

    // Taken before any editor gesture or playback, so the listed current values are those of the
    // freshly loaded plug-in.
    const std::vector<JuceHost::ParameterRow> rows = JuceHost::DescribeParameters(*plugin);
    std::printf("%s\n", JuceHost::FormatParameterSummary(JuceHost::CountParameters(rows)).c_str());
    if (inOptions.mListParameters)
    {
        std::printf("%s\n", JuceHost::FormatParameterHeader().c_str());
        for (const JuceHost::ParameterRow& row : rows)
            std::printf("%s\n", JuceHost::FormatParameterRow(row).c_str());
    }

    // The gestures act on the very instance that plays afterwards, so an edit made here is heard
    // in the WAV file.
    if (!inOptions.mEditorScreenshotPath.empty())
    {
        const JuceHost::EditorScreenshot picture = JuceHost::WriteEditorScreenshot(*plugin, inOptions.mEditorScreenshotPath,
                                                                                        inOptions.mEditorActions);
        std::printf("editor: %d x %d, written to %s\n", picture.mWidth, picture.mHeight,
                    inOptions.mEditorScreenshotPath.c_str());
        // Piped output is buffered in blocks; flushing after each stage keeps its lines even if
        // the plug-in brings the process down later.
        std::fflush(stdout);
    }

    std::printf("midi: %s, %d tracks, %zu events, %.2f s\n", inOptions.mMidiPath.c_str(), midi.mTrackCount,
                midi.mEvents.size(), midi.mEndSeconds);
    std::fflush(stdout);

    const JuceHost::PlaybackSummary summary = JuceHost::PlayMidiFile(*plugin, midi, inOptions);
    std::printf("state: saved %zu bytes at %.2f s and restored; read back %s\n", summary.mStateBytes,
                summary.mStateSeconds, summary.mStateReadBackSame ? "the same" : "different");
    // The length is frames over rate: 96000 frames at 48000 Hz print as 2.00 s.
    std::printf("wrote %s: %d channels, %.0f Hz, %d-bit, %.2f s, peak %s\n", inOptions.mWavPath.c_str(),
                summary.mChannels, inOptions.mSampleRate, inOptions.mBitsPerSample,
                static_cast<double>(summary.mFrames) / inOptions.mSampleRate, Decibels(summary.mPeak).c_str());
    std::fflush(stdout);
    // The plug-in goes before the loader and JUCE's message thread.
    plugin.reset();
    return 0;
}

} // namespace

// Exit codes: 0 for success or help, 1 for a failed run, 2 for a refused command line.
int main(int argc, char** argv)
{
    Norvane::JuceHost::HostOptions options;
    try
    {
        options = Norvane::JuceHost::ParseHostOptions(std::vector<std::string>(argv + 1, argv + argc));
    }
    catch (const std::exception& e)
    {
        std::fprintf(stderr, "brisquel-host: %s\n%s\n", e.what(), Norvane::JuceHost::HostUsage().c_str());
        return 2;
    }
    // Answered before X or JUCE is touched, so help needs no display.
    if (options.mHelp)
    {
        std::printf("%s\n", Norvane::JuceHost::HostUsage().c_str());
        return 0;
    }

    InstallForgivingXErrorHandler();
    try
    {
        // Lives in the try block, around all of Run; when Run throws, JUCE is shut down before the
        // handler below prints.
        juce::ScopedJuceInitialiser_GUI juce;
        return Run(options);
    }
    catch (const std::exception& e)
    {
        // Puts the report so far ahead of the error message when both streams go to the same
        // place.
        std::fflush(stdout);
        std::fprintf(stderr, "brisquel-host: %s\n", e.what());
        return 1;
    }
}
