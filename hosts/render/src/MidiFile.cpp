/*
 * Turns the bytes of a standard MIDI file into channel messages stamped in seconds. ReadMidiFile
 * loads the file and passes its bytes to ParseMidiFile, which checks the header and has ReadTrack
 * append each track's events, timed in ticks, to one shared list. That list is sorted by tick and
 * walked once with a running tempo to turn ticks into seconds. The conversion has to wait for the
 * merge, because a tempo event in one track changes the timing of the others.
 */
#include "MidiFile.h"

#include "CException.h"

#include <algorithm>
#include <fstream>
#include <iterator>

namespace Norvane::Render {

namespace {

// Larger files are refused before they are read into memory.
constexpr size_t kMaxMidiFileBytes = 64u * 1024u * 1024u;
constexpr uint32_t kDefaultMicrosecondsPerQuarter = 500000; // 120 beats per minute

enum class RawKind
{
    kChannel,
    kTempo,
    // Kept as an event so that silence between the last note and the end of the track still counts
    // towards the file's length.
    kEndOfTrack,
};

// An event timed in ticks from the start of its track. The status and data bytes count only for
// kChannel, the tempo only for kTempo.
struct RawEvent
{
    uint64_t mTick = 0;
    RawKind mKind = RawKind::kChannel;
    uint8_t mStatus = 0;
    uint8_t mData1 = 0;
    uint8_t mData2 = 0;
    uint32_t mMicrosecondsPerQuarter = 0;
};

// Bounded reading of one chunk's bytes.
class ByteReader
{
public:
    ByteReader(const uint8_t* inData, size_t inSize) : mData(inData), mSize(inSize) {}

    bool AtEnd() const { return mPosition >= mSize; }
    // Cannot wrap: Byte and Skip never move mPosition past mSize.
    size_t Remaining() const { return mSize - mPosition; }

    uint8_t Byte()
    {
        if (mPosition >= mSize)
            NTHROW("MIDI file cut short inside a track");
        return mData[mPosition++];
    }

    uint8_t DataByte()
    {
        const uint8_t value = Byte();
        if (value & 0x80)
            NTHROW("MIDI file holds a status byte where a data byte belongs");
        return value;
    }

    // A variable-length quantity: at most four bytes, seven bits each.
    uint32_t VariableLength()
    {
        // The bytes 0x81 0x48 give (1 << 7) | 0x48 = 200. Four bytes carry at most 28 bits, so the
        // shifts never overflow 32.
        uint32_t value = 0;
        for (int i = 0; i < 4; ++i)
        {
            const uint8_t byte = Byte();
            value = (value << 7) | (byte & 0x7F);
            if (!(byte & 0x80))
                return value;
        }
        NTHROW("MIDI file holds a variable-length number longer than four bytes");
    }

    void Skip(uint32_t inCount)
    {
        // Compared with what remains rather than by adding to the position, so a huge count cannot
        // overflow.
        if (inCount > Remaining())
            NTHROW("MIDI file cut short inside an event");
        mPosition += inCount;
    }

    // Points into the caller's bytes without a copy. At the end of the data it must not be read
    // through.
    const uint8_t* Here() const { return mData + mPosition; }

private:
    const uint8_t* mData;
    size_t mSize;
    size_t mPosition = 0;
};

// The caller makes sure that inBytes bytes exist; more than four would push the first ones out of
// the result.
uint32_t ReadBigEndian(const uint8_t* inData, int inBytes)
{
    uint32_t value = 0;
    for (int i = 0; i < inBytes; ++i)
        value = (value << 8) | inData[i];
    return value;
}

// Valid for channel statuses 0x80 to 0xEF. Program change and channel pressure carry one data
// byte; the low four bits are the channel and do not matter here.
int DataBytesOf(uint8_t inStatus)
{
    const uint8_t kind = inStatus & 0xF0;
    return (kind == 0xC0 || kind == 0xD0) ? 1 : 2;
}

// Appends one track's events in rising tick order. A track that stops cleanly at the end of its
// chunk without an end-of-track event is accepted too.
void ReadTrack(const uint8_t* inData, size_t inSize, std::vector<RawEvent>& ioEvents)
{
    ByteReader reader(inData, inSize);
    uint64_t tick = 0;
    uint8_t runningStatus = 0;
    while (!reader.AtEnd())
    {
        tick += reader.VariableLength();
        RawEvent event;
        event.mTick = tick;

        uint8_t byte = reader.Byte();
        if (byte < 0x80)
        {
            // 0 can mean "none" because a stored status is at least 0x80.
            if (runningStatus == 0)
                NTHROW("MIDI file holds a data byte without a status");
            event.mStatus = runningStatus;
            // The byte already read is the first data byte. After 90 3C 64, the bytes 00 40 64
            // mean delta 0, then key 64 at velocity 100 with status 0x90 again.
            event.mData1 = byte;
            if (DataBytesOf(runningStatus) == 2)
                event.mData2 = reader.DataByte();
            ioEvents.push_back(event);
            continue;
        }
        if (byte < 0xF0)
        {
            runningStatus = byte;
            event.mStatus = byte;
            event.mData1 = reader.DataByte();
            if (DataBytesOf(byte) == 2)
                event.mData2 = reader.DataByte();
            ioEvents.push_back(event);
            continue;
        }
        if (byte == 0xF0 || byte == 0xF7)
        {
            // System exclusive: skipped. It cancels running status.
            runningStatus = 0;
            reader.Skip(reader.VariableLength());
            continue;
        }
        if (byte == 0xFF)
        {
            runningStatus = 0;
            const uint8_t type = reader.Byte();
            const uint32_t length = reader.VariableLength();
            const uint8_t* payload = reader.Here();
            // Checks the length before the payload is read below, and steps over meta events of
            // other types.
            reader.Skip(length);
            if (type == 0x51 && length == 3)
            {
                event.mKind = RawKind::kTempo;
                event.mMicrosecondsPerQuarter = ReadBigEndian(payload, 3);
                ioEvents.push_back(event);
            }
            else if (type == 0x2F)
            {
                event.mKind = RawKind::kEndOfTrack;
                ioEvents.push_back(event);
                return; // whatever follows the end of the track is not part of it
            }
            continue;
        }
        NTHROW("MIDI file holds a real-time or system-common status byte inside a track");
    }
}

} // namespace

MidiFileContents ParseMidiFile(const uint8_t* inData, size_t inSize)
{
    // The size test comes first, so the comparison and the header reads up to offset 13 stay
    // inside the data, and empty input is refused.
    if (inSize < 14 || !std::equal(inData, inData + 4, "MThd"))
        NTHROW("not a standard MIDI file");
    const uint32_t headerLength = ReadBigEndian(inData + 4, 4);
    if (headerLength < 6 || headerLength > inSize - 8)
        NTHROW("MIDI file header has a bad length");

    MidiFileContents contents;
    contents.mFormat = static_cast<int>(ReadBigEndian(inData + 8, 2));
    const uint32_t division = ReadBigEndian(inData + 12, 2);
    if (contents.mFormat != 0 && contents.mFormat != 1)
        NTHROW("MIDI file format " + std::to_string(contents.mFormat) + " is not supported (0 and 1 are)");

    // Seconds per tick for a time-code division; 0 for a metrical one (ticks per quarter note).
    double secondsPerTimecodeTick = 0.0;
    uint32_t ticksPerQuarter = 0;
    if (division & 0x8000)
    {
        // The high byte holds the negated frame rate: division 0xE728 gives 25 frames of 40 ticks,
        // so 0.001 s per tick.
        const int framesPerSecond = -static_cast<int8_t>(division >> 8);
        const uint32_t ticksPerFrame = division & 0xFF;
        if (framesPerSecond <= 0 || ticksPerFrame == 0)
            NTHROW("MIDI file has a bad time-code division");
        const double frames = framesPerSecond == 29 ? 29.97 : framesPerSecond;
        secondsPerTimecodeTick = 1.0 / (frames * ticksPerFrame);
    }
    else
    {
        ticksPerQuarter = division;
        if (ticksPerQuarter == 0)
            NTHROW("MIDI file has a division of 0 ticks per quarter note");
    }

    // Every track's events, tracks in file order; a stable sort by tick then keeps track order and
    // the order inside each track for events at the same tick.
    std::vector<RawEvent> events;
    size_t position = 8 + headerLength;
    // position never passes inSize, as the header and chunk lengths are both checked, so the
    // subtraction cannot wrap. Fewer than eight trailing bytes are ignored.
    while (inSize - position >= 8)
    {
        const uint8_t* chunk = inData + position;
        const uint32_t length = ReadBigEndian(chunk + 4, 4);
        if (length > inSize - position - 8)
            NTHROW("MIDI file cut short: a chunk runs past the end of the file");
        if (std::equal(chunk, chunk + 4, "MTrk"))
        {
            ReadTrack(chunk + 8, length, events);
            ++contents.mTrackCount;
        }
        // Chunks of other types are stepped over by their length.
        position += 8 + static_cast<size_t>(length);
    }
    if (contents.mTrackCount == 0)
        NTHROW("MIDI file has no track");

    std::stable_sort(events.begin(), events.end(),
                     [](const RawEvent& inLeft, const RawEvent& inRight) { return inLeft.mTick < inRight.mTick; });

    uint64_t lastTick = 0;
    double lastSeconds = 0.0;
    double secondsPerTick = secondsPerTimecodeTick > 0.0
                                ? secondsPerTimecodeTick
                                : kDefaultMicrosecondsPerQuarter * 1e-6 / ticksPerQuarter;
    for (const RawEvent& event : events)
    {
        // Adds to the previous event's time at the tempo in force since then. With 480 ticks per
        // quarter and a tempo of 250000 set at tick 480 (0.5 s), tick 960 falls at 0.75 s.
        const double seconds = lastSeconds + static_cast<double>(event.mTick - lastTick) * secondsPerTick;
        if (seconds > kMaxMidiFileSeconds)
            NTHROW("MIDI file lasts longer than the renderer accepts");
        lastTick = event.mTick;
        lastSeconds = seconds;
        contents.mEndSeconds = std::max(contents.mEndSeconds, seconds);
        switch (event.mKind)
        {
        case RawKind::kChannel:
            contents.mEvents.push_back({seconds, event.mStatus, event.mData1, event.mData2});
            break;
        case RawKind::kTempo:
            // Counted under a time-code division as well.
            ++contents.mTempoChanges;
            // A time-code division fixes the tick's length: tempo then changes nothing.
            if (secondsPerTimecodeTick == 0.0)
                secondsPerTick = event.mMicrosecondsPerQuarter * 1e-6 / ticksPerQuarter;
            break;
        case RawKind::kEndOfTrack:
            break;
        }
    }
    return contents;
}

MidiFileContents ReadMidiFile(const std::string& inPath)
{
    std::ifstream file(inPath, std::ios::binary);
    if (!file)
        NTHROW("could not open the MIDI file " + inPath);
    file.seekg(0, std::ios::end);
    const std::streamoff size = file.tellg();
    if (size < 0)
        NTHROW("could not read the MIDI file " + inPath);
    if (static_cast<uint64_t>(size) > kMaxMidiFileBytes)
        NTHROW("MIDI file " + inPath + " is larger than the renderer accepts");
    file.seekg(0, std::ios::beg);
    std::vector<uint8_t> bytes(static_cast<size_t>(size));
    // An empty file skips the read and is refused by ParseMidiFile's size check.
    if (!bytes.empty() && !file.read(reinterpret_cast<char*>(bytes.data()), size))
        NTHROW("could not read the MIDI file " + inPath);
    return ParseMidiFile(bytes.data(), bytes.size());
}

} // namespace Norvane::Render
