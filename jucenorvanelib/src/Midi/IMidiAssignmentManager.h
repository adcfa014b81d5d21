#pragma once

#include <cstdint>
#include <string>

namespace Norvane::JuceNorvaneLib {

// The MIDI-assignment face of a plug-in side: the configs of MidiConfigManager and the questions
// each side answers about controller numbers, MIDI learn and the parameters involved.
class IMidiAssignmentManager
{
public:
    virtual ~IMidiAssignmentManager() = default;

    virtual bool IsAfterTouchController(int32_t /*inNumber*/) { return false; }
    virtual bool IsPitchBendController(int32_t /*inNumber*/) { return false; }
    virtual bool IsFullMidiCCLayout(int32_t /*inNbChannels*/, int32_t /*inNbControllers*/) { return false; }
    virtual bool IsMidiLearnOn() { return false; }
    // The identifiers of "MIDI Assign" and of "ParamIdMidiAssignmentChanged".
    virtual uint32_t GetMidiAssignParamId() { return 0; }
    virtual uint32_t GetMidiAssignmentChangedParamId() { return 0; }
    virtual std::string GetParamName(uint32_t /*inParamId*/) { return std::string(); }
};

} // namespace Norvane::JuceNorvaneLib
