/*
 * Builds small Standard MIDI Files in memory as byte vectors and checks what the parser makes of
 * them: the order of events, their times in seconds, and the reason given when a file is refused.
 * Header and Track produce one chunk each, Join glues chunks or events together, and Parse or
 * ErrorOf hands the result to ParseMidiFile. The expected times are worked out by hand from the
 * tick counts in the byte lists, so changing a delta or a tempo means recomputing them. The last
 * test reads a real file instead, whose path the build supplies as BRISQUEL_DEMO_MIDI.
 */
#include "MidiFile.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <initializer_list>
#include <string>
#include <vector>

using namespace Norvane::Render;

namespace {

using Bytes = std::vector<uint8_t>;

// Format and track count fill only the low byte of their 16-bit fields, so both must stay below
// 256. The division is written high byte first: 96 becomes 0x00 0x60.
Bytes Header(int inFormat, int inTracks, uint16_t inDivision)
{
    return {'M', 'T', 'h', 'd', 0, 0, 0, 6, 0, static_cast<uint8_t>(inFormat), 0, static_cast<uint8_t>(inTracks),
            static_cast<uint8_t>(inDivision >> 8), static_cast<uint8_t>(inDivision & 0xFF)};
}

// The length field is taken from the events given, so it always matches them; a case that needs a
// wrong length has to spell out its chunk by hand. No end-of-track event is added, so callers
// append kEnd where they want one.
Bytes Track(const Bytes& inEvents)
{
    Bytes chunk = {'M', 'T', 'r', 'k'};
    const uint32_t size = static_cast<uint32_t>(inEvents.size());
    // Chunk lengths are big-endian, and the cast keeps the low eight bits of each shift: 300 bytes
    // (0x12C) are written as 0, 0, 1, 0x2C.
    for (int shift = 24; shift >= 0; shift -= 8)
        chunk.push_back(static_cast<uint8_t>(size >> shift));
    chunk.insert(chunk.end(), inEvents.begin(), inEvents.end());
    return chunk;
}

Bytes Join(std::initializer_list<Bytes> inParts)
{
    Bytes all;
    for (const Bytes& part : inParts)
        all.insert(all.end(), part.begin(), part.end());
    return all;
}

MidiFileContents Parse(const Bytes& inBytes)
{
    return ParseMidiFile(inBytes.data(), inBytes.size());
}

// An empty result means the bytes were accepted, so an expectation on a piece of the reason also
// fails when nothing was thrown.
std::string ErrorOf(const Bytes& inBytes)
{
    try
    {
        Parse(inBytes);
    }
    catch (const std::exception& error)
    {
        return error.what();
    }
    return {};
}

// Delta time 0, then the end-of-track meta event with its length of 0.
const Bytes kEnd = {0x00, 0xFF, 0x2F, 0x00};

} // namespace

TEST(MidiFile, Format0WithRunningStatusAndTempoChangesPlacesEventsInSeconds)
{
    // 96 ticks per quarter note. Tempo 120 (0.5 s per quarter) until tick 96, then 60 (1 s).
    const Bytes events = Join({
        {0x00, 0xFF, 0x51, 0x03, 0x07, 0xA1, 0x20},  // tempo 500000 us
        {0x00, 0x90, 60, 100},                        // note on, t = 0
        {0x60, 64, 90},                               // running status: note on 64 at tick 96 (0.5 s)
        {0x00, 0xFF, 0x51, 0x03, 0x0F, 0x42, 0x40},  // tempo 1000000 us at tick 96
        {0x60, 60, 0},                                // running status after a meta event is refused...
    });
    // ... so the file above is refused, and the same with the status repeated is read.
    EXPECT_THAT(ErrorOf(Join({Header(0, 1, 96), Track(Join({events, kEnd}))})),
                ::testing::HasSubstr("data byte without a status"));

    // A delta time carries seven bits per byte, with the top bit set on all but the last: 0x81
    // 0x40 is 1 * 128 + 64 = 192 ticks. At 1 s per 96 ticks that adds 2 s to the 1.5 s reached at
    // tick 192.
    const Bytes valid = Join({
        {0x00, 0xFF, 0x51, 0x03, 0x07, 0xA1, 0x20},
        {0x00, 0x90, 60, 100},
        {0x60, 64, 90},
        {0x00, 0xFF, 0x51, 0x03, 0x0F, 0x42, 0x40},
        {0x60, 0x90, 60, 0},                          // tick 192: 0.5 + 1 s
        {0x00, 64, 0},                                // running status again
        {0x81, 0x40, 0xB0, 64, 127},                  // two-byte delta 192: tick 384 = 3.5 s
        {0x00, 0xC0, 5},                              // program change: one data byte
        {0x00, 0xE0, 0x00, 0x40},                     // pitch bend
        {0x00, 0xF0, 0x02, 0x01, 0xF7},               // system exclusive, skipped
        {0x10, 0xFF, 0x2F, 0x00},                     // end of track at tick 400
    });
    const MidiFileContents contents = Parse(Join({Header(0, 1, 96), Track(valid)}));
    EXPECT_EQ(contents.mFormat, 0);
    EXPECT_EQ(contents.mTrackCount, 1);
    EXPECT_EQ(contents.mTempoChanges, 2);
    // Tempo changes, the system exclusive message and the end of track yield no event, which
    // leaves four notes, a controller, a program change and a pitch bend. The assertion also keeps
    // the fixed indices below within range.
    ASSERT_EQ(contents.mEvents.size(), 7u);
    const double expectedSeconds[] = {0.0, 0.5, 1.5, 1.5, 3.5, 3.5, 3.5};
    // A note-on with velocity 0 keeps its 0x90 status; it is not rewritten as a note-off.
    const uint8_t expectedStatus[] = {0x90, 0x90, 0x90, 0x90, 0xB0, 0xC0, 0xE0};
    for (size_t i = 0; i < contents.mEvents.size(); ++i)
    {
        SCOPED_TRACE(i);
        EXPECT_DOUBLE_EQ(contents.mEvents[i].mSeconds, expectedSeconds[i]);
        EXPECT_EQ(contents.mEvents[i].mStatus, expectedStatus[i]);
    }
    EXPECT_EQ(contents.mEvents[1].mData1, 64);
    EXPECT_EQ(contents.mEvents[1].mData2, 90);
    EXPECT_EQ(contents.mEvents[5].mData1, 5);
    // A program change has a single data byte, and the second one is expected to read as 0.
    EXPECT_EQ(contents.mEvents[5].mData2, 0);
    // The end is where the end-of-track event stands, not the last sounding event: 16 ticks
    // further on, at 1 s per 96 ticks.
    EXPECT_DOUBLE_EQ(contents.mEndSeconds, 3.5 + 16.0 / 96.0);
}

TEST(MidiFile, Format1AppliesTheTempoTrackToEveryTrackAndMergesInTrackOrder)
{
    // The tempo events stand in a track of their own, which holds no notes, so the times below
    // come out right only if its tempo map is applied to the other tracks.
    const Bytes tempoTrack = Join({{0x00, 0xFF, 0x51, 0x03, 0x0F, 0x42, 0x40}, // 60 bpm
                                   {0x81, 0x00, 0xFF, 0x51, 0x03, 0x07, 0xA1, 0x20}, // 120 bpm at tick 128
                                   kEnd});
    const Bytes first = Join({{0x81, 0x00, 0x91, 1, 1}, {0x81, 0x00, 0x91, 2, 2}, kEnd});
    const Bytes second = Join({{0x81, 0x00, 0x92, 3, 3}, kEnd});
    // A chunk of an unknown type between the tracks must be stepped over by its length, here two
    // bytes, and must not count towards the three tracks the header announces.
    const Bytes unknown = {'X', 't', 'r', 'a', 0, 0, 0, 2, 0xAA, 0xBB};
    const MidiFileContents contents =
        Parse(Join({Header(1, 3, 128), Track(tempoTrack), unknown, Track(first), Track(second)}));

    EXPECT_EQ(contents.mFormat, 1);
    EXPECT_EQ(contents.mTrackCount, 3);
    ASSERT_EQ(contents.mEvents.size(), 3u);
    // Tick 128 is 1 s in for both tracks; the first track's event comes first. Tick 256 is 1.5 s.
    EXPECT_EQ(contents.mEvents[0].mData1, 1);
    EXPECT_DOUBLE_EQ(contents.mEvents[0].mSeconds, 1.0);
    EXPECT_EQ(contents.mEvents[1].mData1, 3);
    EXPECT_DOUBLE_EQ(contents.mEvents[1].mSeconds, 1.0);
    EXPECT_EQ(contents.mEvents[2].mData1, 2);
    // The first 128 ticks last 1 s at 60 bpm and the next 128 last 0.5 s at 120 bpm.
    EXPECT_DOUBLE_EQ(contents.mEvents[2].mSeconds, 1.5);
}

TEST(MidiFile, TimeCodeDivisionIgnoresTempo)
{
    // 25 frames per second, 40 ticks per frame: 1 ms per tick.
    const Bytes track = Join({{0x00, 0xFF, 0x51, 0x03, 0x0F, 0x42, 0x40}, {0x87, 0x68, 0x90, 60, 100}, kEnd});
    // The high byte 0xE7 is -25 as a signed byte, which marks a time-code division of 25 frames,
    // and 0x28 is 40 ticks per frame. The delta 0x87 0x68 is 7 * 128 + 104 = 1000 ticks, hence 1
    // s. The tempo event in the track would shift that time if it were applied.
    const MidiFileContents contents = Parse(Join({Header(0, 1, static_cast<uint16_t>(0xE728)), Track(track)}));
    ASSERT_EQ(contents.mEvents.size(), 1u);
    EXPECT_DOUBLE_EQ(contents.mEvents[0].mSeconds, 1.0); // 1000 ticks
}

TEST(MidiFile, MalformedFilesAreRefusedWithTheirReason)
{
    const Bytes note = {0x00, 0x90, 60, 100};
    struct Case
    {
        const char* mName;
        Bytes mBytes;
        const char* mReason;
    };
    // Each input breaks one rule and is meant to be sound up to that point, so that the reason
    // checked is the one reported. The wrong magic is padded to 14 bytes, the size of a complete
    // header chunk, so it is not refused merely for being short. The oversized chunk claims 256
    // bytes and holds one. The last case waits 268435455 ticks at one tick per quarter note, about
    // 134 million seconds at the default 120 bpm.
    const std::vector<Case> cases = {
        {"empty", {}, "not a standard MIDI file"},
        {"wrong magic", Join({{'R', 'I', 'F', 'F'}, Bytes(10, 0)}), "not a standard MIDI file"},
        {"format 2", Join({Header(2, 1, 96), Track(Join({note, kEnd}))}), "format 2 is not supported"},
        {"zero division", Join({Header(0, 1, 0), Track(Join({note, kEnd}))}), "division of 0 ticks"},
        {"no track", Header(0, 0, 96), "has no track"},
        {"chunk past the end", Join({Header(0, 1, 96), {'M', 'T', 'r', 'k', 0, 0, 1, 0, 0x00}}), "chunk runs past"},
        {"cut inside an event", Join({Header(0, 1, 96), Track({0x00, 0x90, 60})}), "cut short inside a track"},
        {"status as data", Join({Header(0, 1, 96), Track({0x00, 0x90, 60, 0x90})}), "status byte where a data byte"},
        {"long number", Join({Header(0, 1, 96), Track({0xFF, 0xFF, 0xFF, 0xFF, 0x7F, 0x90, 60, 1})}),
         "longer than four bytes"},
        {"meta past the track", Join({Header(0, 1, 96), Track({0x00, 0xFF, 0x01, 0x10, 'a'})}), "cut short inside an event"},
        {"real-time byte", Join({Header(0, 1, 96), Track({0x00, 0xF8})}), "real-time or system-common"},
        {"hours long", Join({Header(0, 1, 1), Track(Join({{0xFF, 0xFF, 0xFF, 0x7F, 0x90, 60, 100}, kEnd}))}),
         "lasts longer"},
    };
    for (const Case& c : cases)
        EXPECT_THAT(ErrorOf(c.mBytes), ::testing::HasSubstr(c.mReason)) << c.mName;
}

TEST(MidiFile, DemoFileHoldsChordsMelodyPedalAndARitardando)
{
    const MidiFileContents contents = ReadMidiFile(BRISQUEL_DEMO_MIDI);
    EXPECT_EQ(contents.mFormat, 1);
    EXPECT_EQ(contents.mTrackCount, 3);
    EXPECT_EQ(contents.mTempoChanges, 3);
    size_t noteOns = 0, pedalDowns = 0, pedalUps = 0;
    for (const MidiFileEvent& event : contents.mEvents)
    {
        // The mask drops the channel, and a note-on with velocity 0 is a release, so it is not
        // counted.
        if ((event.mStatus & 0xF0) == 0x90 && event.mData2 > 0)
            ++noteOns;
        // Controller 64 is the sustain pedal; values from 64 up mean down, lower ones up. Equal
        // totals below mean as many releases as presses.
        if ((event.mStatus & 0xF0) == 0xB0 && event.mData1 == 64)
            ++(event.mData2 >= 64 ? pedalDowns : pedalUps);
    }
    EXPECT_GT(noteOns, 50u);
    EXPECT_EQ(pedalDowns, 9u);
    EXPECT_EQ(pedalUps, 9u);
    EXPECT_GT(contents.mEndSeconds, 15.0);
    EXPECT_LT(contents.mEndSeconds, 40.0);

    EXPECT_THROW(ReadMidiFile("/nonexistent/file.mid"), std::exception);
}
