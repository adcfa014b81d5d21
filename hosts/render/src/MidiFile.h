#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace Norvane::Render {

// One channel message of a standard MIDI file, placed in time.
struct MidiFileEvent
{
    double mSeconds = 0.0; // from the start of the file
    uint8_t mStatus = 0;   // 0x80 .. 0xEF: kind in the high nibble, channel in the low one
    uint8_t mData1 = 0;
    uint8_t mData2 = 0;    // 0 for the one-data-byte messages (program change, channel pressure)
};

// What the renderer needs of a standard MIDI file.
struct MidiFileContents
{
    int mFormat = 0;
    int mTrackCount = 0;    // track chunks read
    int mTempoChanges = 0;  // tempo meta events met
    // The channel messages of every track, in time order; events at the same time keep the order
    // of their tracks in the file, then their order inside the track.
    std::vector<MidiFileEvent> mEvents;
    // The time of the latest event of any kind (end-of-track included).
    double mEndSeconds = 0.0;
};

// A file longer than this is refused, so that a hostile delta time cannot make a renderer run
// for days.
constexpr double kMaxMidiFileSeconds = 3600.0;

// Reads a standard MIDI file of format 0 or 1: running status, tempo meta events (a tempo map
// across all tracks), metrical or time-code divisions. System-exclusive and meta events other than
// tempo are skipped, as are chunks of unknown type. Throws Norvane::CException with the reason when
// the bytes are not such a file, are cut short, or last longer than kMaxMidiFileSeconds.
MidiFileContents ParseMidiFile(const uint8_t* inData, size_t inSize);
MidiFileContents ReadMidiFile(const std::string& inPath);

} // namespace Norvane::Render
