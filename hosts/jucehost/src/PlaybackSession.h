#pragma once

#include "HostOptions.h"
#include "MidiFile.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <cstddef>
#include <cstdint>

namespace Norvane::JuceHost {

// What a playback did.
struct PlaybackSummary
{
    uint64_t mFrames = 0;
    int mChannels = 0;
    float mPeak = 0.0f;              // the largest absolute sample written
    size_t mStateBytes = 0;          // size of the state saved half-way
    double mStateSeconds = 0.0;      // where it was saved and restored
    bool mStateReadBackSame = false; // the state read after the restore equals the saved one
};

// Plays a MIDI file through a plug-in into a WAV file, as a DAW plays a track: the plug-in is
// prepared on the message thread, processes blocks on a playback thread of its own while the
// calling thread keeps JUCE's message loop running, and half-way through the MIDI file the
// playback waits between two blocks while the message thread saves the plug-in's state
// (getStateInformation) and restores it (setStateInformation).
// Call on the message thread. Throws Norvane::CException; the WAV file is only put in place when
// the whole playback succeeded.
PlaybackSummary PlayMidiFile(juce::AudioPluginInstance& inPlugin, const Render::MidiFileContents& inMidi,
                             const HostOptions& inOptions);

} // namespace Norvane::JuceHost
