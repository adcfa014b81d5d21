#pragma once

#include <cstdint>
#include <string>

namespace Norvane::JuceNorvaneLib {

// The MIDI CC assignment configurations of one plug-in side. For now it holds no assignment:
// every controller answers "not assigned".
class MidiConfigManager
{
public:
    MidiConfigManager();
    virtual ~MidiConfigManager();

    // Loads the configurations of a "plugin.prefmidi.xml" file; nothing is read yet (false).
    virtual bool LoadMIDIConfigs(const std::string& inPath);

    // The assignment of controller inMidiCC (0-129) on a channel (0-15), from the hardware
    // controller's configuration first when inControllerFirst, else from the user's: the target
    // parameter identifier (-1 when none), the range, the relative flag and the take-over mode.
    virtual void GetAssignment(int32_t inMidiCC, int32_t inChannel, int32_t& outParamId, float& outMinimum,
                               float& outMaximum, bool& outRelative, int32_t& outTakeoverMode,
                               bool inControllerFirst = true) const;

    // Applies a take-over mode to a controller value already mapped into the assignment's range:
    // on entry ioParamValue holds the parameter's current normalised value; true means the caller
    // sets the parameter to ioParamValue, false that it leaves the parameter alone (ioParamValue
    // then holds its entry value). Modes 0 (none) and 3 (legacy relative) are applied; until
    // controllers keep a take-over state every other mode applies the value as mode 0 does.
    virtual bool ComputeTakeoverValue(int32_t inMidiCC, int32_t inChannel, int32_t inTakeoverMode,
                                      float inControllerValue, float& ioParamValue);
};

} // namespace Norvane::JuceNorvaneLib
