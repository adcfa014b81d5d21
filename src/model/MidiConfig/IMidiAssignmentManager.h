#pragma once

#include "MidiConfig/MidiConfigManager.h"

#include <cstdint>
#include <string>

namespace Norvane::JuceNorvaneLib {

// The MIDI-assignment face of a plug-in side: the configs of MidiConfigManager and the questions
// each side answers about controller numbers, MIDI learn and the parameters involved. The edit
// controller and the audio component derive from it; widgets, the assignment dialog and the
// toolbar menu reach the edit controller's through a pointer to it.
class IMidiAssignmentManager : public MidiConfigManager
{
public:
    ~IMidiAssignmentManager() override = default;

    // ---- slots 26-32 ----
    virtual bool IsAftertouchController(int32_t inMidiCC) = 0;
    virtual bool IsPitchBendController(int32_t inMidiCC) = 0;
    virtual bool MatchesConfigLayout(int32_t inNbChannels, int32_t inNbControllersPerChannel) = 0;
    virtual bool IsMidiLearnActive() = 0;
    // The identifiers of "MIDI Assign" and of "ParamIdMidiAssignmentChanged".
    virtual uint32_t GetMidiLearnParamId() = 0;
    virtual uint32_t GetMidiAssignmentChangedParamId() = 0;
    virtual std::string GetParamName(uint32_t inParamId) = 0;
};

} // namespace Norvane::JuceNorvaneLib
