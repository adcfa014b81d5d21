#pragma once

#include "MidiFile.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <cstdint>
#include <vector>

namespace Norvane::JuceHost {

// The channel messages of a MIDI file placed on sample frames, handed out block by block.
class MidiSchedule
{
public:
    // Controllers (control changes, channel pressure and pitch bend) are kept only with
    // inWithControllers.
    MidiSchedule(const std::vector<Render::MidiFileEvent>& inEvents, double inSampleRate,
                 bool inWithControllers = true);

    // Adds to outBuffer every event not yet handed out whose frame lies before inStart + inFrames,
    // at its offset inside the block (an event that belongs before inStart goes to offset 0).
    // Does not clear outBuffer.
    void FillBlock(int64_t inStart, int inFrames, juce::MidiBuffer& outBuffer);

    size_t GetEventCount() const { return mEvents.size(); }
    // The largest number of bytes one block can receive, for reserving a buffer up front.
    size_t GetTotalBytes() const;

private:
    struct Event
    {
        int64_t mFrame = 0;
        uint8_t mBytes[3] = {};
        int mSize = 0;
    };
    std::vector<Event> mEvents;
    size_t mNext = 0;
};

} // namespace Norvane::JuceHost
