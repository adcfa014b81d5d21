/*
 * Converts a MIDI file's timed events to sample frames once, in the constructor, and then deals
 * them out to audio blocks. A cursor into the sorted list moves forward only, so FillBlock hands
 * out each event once and expects blocks in rising order.
 */
#include "MidiSchedule.h"

#include <algorithm>
#include <cmath>

namespace Norvane::JuceHost {

MidiSchedule::MidiSchedule(const std::vector<Render::MidiFileEvent>& inEvents, double inSampleRate,
                           bool inWithControllers)
{
    mEvents.reserve(inEvents.size());
    for (const Render::MidiFileEvent& in : inEvents)
    {
        // Keeps channel messages only: data bytes lie below 0x80, system messages start at 0xF0.
        if (in.mStatus < 0x80 || in.mStatus >= 0xF0)
            continue;
        const uint8_t status = in.mStatus & 0xF0;
        if (!inWithControllers && (status == 0xB0 || status == 0xD0 || status == 0xE0))
            continue;
        Event event;
        // At 48000 Hz, 1.5 seconds gives frame 72000.
        event.mFrame = std::max<int64_t>(0, std::llround(in.mSeconds * inSampleRate));
        event.mBytes[0] = in.mStatus;
        event.mBytes[1] = in.mData1 & 0x7F;
        event.mBytes[2] = in.mData2 & 0x7F;
        const uint8_t kind = in.mStatus & 0xF0;
        // Program change and channel pressure carry one data byte.
        event.mSize = (kind == 0xC0 || kind == 0xD0) ? 2 : 3;
        mEvents.push_back(event);
    }
    // Keeps the file's order for events on the same frame (a release before the next strike).
    std::stable_sort(mEvents.begin(), mEvents.end(),
                     [](const Event& inA, const Event& inB) { return inA.mFrame < inB.mFrame; });
}

// Counts 9 bytes per event, as if one block received them all.
size_t MidiSchedule::GetTotalBytes() const
{
    // A MidiBuffer stores a timestamp and a size beside each message's bytes.
    return mEvents.size() * (sizeof(int32_t) + sizeof(uint16_t) + 3);
}

void MidiSchedule::FillBlock(int64_t inStart, int inFrames, juce::MidiBuffer& outBuffer)
{
    const int64_t end = inStart + std::max(inFrames, 0);
    while (mNext < mEvents.size() && mEvents[mNext].mFrame < end)
    {
        const Event& event = mEvents[mNext++];
        // With inStart 512, frame 600 goes to offset 88.
        const int offset = static_cast<int>(std::max<int64_t>(0, event.mFrame - inStart));
        outBuffer.addEvent(event.mBytes, event.mSize, offset);
    }
}

} // namespace Norvane::JuceHost
