#pragma once

// What the MIDI assignment tests read back: an entry of a config, the parameter a controller is
// assigned to in it, and the parameter the manager's read path answers.

#include "MidiConfig/MidiConfigManager.h"

#include <cstdint>

namespace MidiConfigTests {

inline const Norvane::JuceNorvaneLib::MidiAssignmentEntry&
EntryOf(const Norvane::JuceNorvaneLib::MidiAssignmentConfig& inConfig, int32_t inCC, int32_t inChannel)
{
    return inConfig.mEntries[inCC + inChannel * 130];
}

// The assigned parameter, -1 when the controller is free.
inline int32_t ParamAt(const Norvane::JuceNorvaneLib::MidiAssignmentConfig& inConfig, int32_t inCC, int32_t inChannel)
{
    const auto& entry = EntryOf(inConfig, inCC, inChannel);
    return entry.mAssigned ? entry.mParamId : -1;
}

// The parameter GetAssignment answers (the audio thread's read), -1 for none.
inline int32_t AssignedParam(const Norvane::JuceNorvaneLib::MidiConfigManager& inManager, int32_t inCC,
                             int32_t inChannel, bool inControllerFirst = true)
{
    int32_t id = 0;
    float minimum = 0.0f;
    float maximum = 0.0f;
    bool relative = false;
    int32_t mode = 0;
    inManager.GetAssignment(inCC, inChannel, id, minimum, maximum, relative, mode, inControllerFirst);
    return id;
}

} // namespace MidiConfigTests
