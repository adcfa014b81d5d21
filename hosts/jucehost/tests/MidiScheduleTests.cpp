#include "MidiSchedule.h"

#include <gtest/gtest.h>

#include <vector>

using Norvane::JuceHost::MidiSchedule;
using Norvane::Render::MidiFileEvent;

namespace {

struct Placed
{
    int mOffset;
    std::vector<uint8_t> mBytes;
    bool operator==(const Placed& inOther) const { return mOffset == inOther.mOffset && mBytes == inOther.mBytes; }
};

std::vector<Placed> Contents(const juce::MidiBuffer& inBuffer)
{
    std::vector<Placed> placed;
    for (const juce::MidiMessageMetadata event : inBuffer)
        placed.push_back({event.samplePosition, std::vector<uint8_t>(event.data, event.data + event.numBytes)});
    return placed;
}

} // namespace

// At 1000 frames a second, in blocks of 256 frames: offsets inside each block, an event on a block
// boundary, one-data-byte messages, same-frame order, and events that are no channel messages.
TEST(MidiScheduleTest, HandsOutEventsBlockByBlockAtTheirOffsets)
{
    const std::vector<MidiFileEvent> events = {
        {0.0, 0x90, 60, 100},
        {0.2564, 0x91, 62, 90}, // frame 256: the first frame of the second block
        {0.5, 0xB0, 64, 127},
        {0.6, 0xF0, 1, 2},      // not a channel message: dropped
        {1.0, 0xC0, 5, 0},      // program change: two bytes
        {1.0, 0x90, 60, 0},     // same frame: stays after the program change
        {1.0, 0xD0, 33, 0},     // channel pressure: two bytes
    };
    MidiSchedule schedule(events, 1000.0);
    EXPECT_EQ(schedule.GetEventCount(), 6u);

    const std::vector<std::vector<Placed>> expected = {
        {{0, {0x90, 60, 100}}},
        {{0, {0x91, 62, 90}}, {244, {0xB0, 64, 127}}},
        {},
        {{232, {0xC0, 5}}, {232, {0x90, 60, 0}}, {232, {0xD0, 33}}},
        {},
    };
    for (size_t block = 0; block < expected.size(); ++block)
    {
        juce::MidiBuffer buffer;
        schedule.FillBlock(static_cast<int64_t>(block) * 256, 256, buffer);
        EXPECT_EQ(Contents(buffer), expected[block]) << "block " << block;
    }
}

// A block that starts after events not handed out yet (a caller that skipped frames) gets them at
// its first frame rather than losing them.
TEST(MidiScheduleTest, LateEventsGoToTheBlockStart)
{
    MidiSchedule schedule({{0.1, 0x80, 60, 64}, {0.3, 0x90, 61, 1}}, 1000.0);
    juce::MidiBuffer buffer;
    schedule.FillBlock(200, 256, buffer);
    EXPECT_EQ(Contents(buffer), (std::vector<Placed>{{0, {0x80, 60, 64}}, {100, {0x90, 61, 1}}}));
    buffer.clear();
    schedule.FillBlock(456, 256, buffer);
    EXPECT_TRUE(buffer.isEmpty());
}

// Without controllers, control changes, channel pressure and pitch bend are left out; notes and
// program changes stay.
TEST(MidiScheduleTest, LeavesControllersOutWhenAsked)
{
    const std::vector<MidiFileEvent> events = {
        {0.0, 0x90, 60, 100}, {0.001, 0xB0, 74, 10}, {0.002, 0xD1, 33, 0},
        {0.003, 0xE2, 0, 64}, {0.004, 0xC0, 5, 0},   {0.005, 0x80, 60, 0},
    };
    MidiSchedule schedule(events, 1000.0, false);
    EXPECT_EQ(schedule.GetEventCount(), 3u);
    juce::MidiBuffer buffer;
    schedule.FillBlock(0, 16, buffer);
    const std::vector<Placed> expected = {{0, {0x90, 60, 100}}, {4, {0xC0, 5}}, {5, {0x80, 60, 0}}};
    EXPECT_EQ(Contents(buffer), expected);
}
