#pragma once

#include <array>
#include <cstdint>
#include <cstring>

namespace Norvane::JuceNorvaneLib {

// The value of "ParamIdMidiAssignmentChanged" that publishes one assignment: parameter id (i32),
// controller (i32, -1 unassigned), channel (i32), minimum and maximum (f32), relative and
// isController (u8), two zero bytes.
constexpr uint32_t kMidiAssignmentRecordSize = 24;
using MidiAssignmentRecord = std::array<uint8_t, kMidiAssignmentRecordSize>;

inline MidiAssignmentRecord MakeMidiAssignmentRecord(int32_t inParamId, int32_t inMidiCC, int32_t inChannel,
                                                     float inMinimum, float inMaximum, bool inRelative,
                                                     bool inIsController)
{
    MidiAssignmentRecord record = {};
    std::memcpy(record.data(), &inParamId, 4);
    std::memcpy(record.data() + 4, &inMidiCC, 4);
    std::memcpy(record.data() + 8, &inChannel, 4);
    std::memcpy(record.data() + 12, &inMinimum, 4);
    std::memcpy(record.data() + 16, &inMaximum, 4);
    record[20] = inRelative ? 1 : 0;
    record[21] = inIsController ? 1 : 0;
    return record;
}

} // namespace Norvane::JuceNorvaneLib
