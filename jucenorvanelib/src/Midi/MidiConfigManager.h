#pragma once

#include "Midi/IMidiAssignmentManager.h"

#include <cstdint>
#include <functional>
#include <string>

namespace Norvane::JuceNorvaneLib {

// The MIDI CC assignment configurations of one plug-in side. For now it holds no assignment:
// every controller answers "not assigned".
class MidiConfigManager : public IMidiAssignmentManager
{
public:
    // The identifier of a parameter of slot 0 by name; 0xFFFFFFFF when there is none.
    using NameResolver = std::function<uint32_t(const std::string&)>;

    // The file of MIDI configs: one is shipped in the instrument's resources folder (read only),
    // the user's own lies in "tmp" of the user folder (read after the shipped one, written when the
    // edit controller terminates).
    static constexpr const char* kPreferencesFileName = "plugin.prefmidi.xml";
    // The user's file; empty while there is no user folder.
    static std::string GetUserPreferencesPath();

    MidiConfigManager();
    virtual ~MidiConfigManager();

    // Loads the configurations of a "plugin.prefmidi.xml" file; nothing is read yet (false).
    virtual bool LoadMIDIConfigs(const std::string& inPath);
    // Saves the user configurations to a preference file; with none held yet nothing is written (false).
    virtual bool SaveMIDIConfigs(const std::string& inPath);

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

    // The configs a hardware-controller description brings; nothing is read yet (false).
    virtual bool LoadControllerMIDIConfig(const std::string& inPath, const NameResolver& inResolver);
    // Selects the named hardware controller, whose built-in configs are loaded (none exist yet).
    virtual bool LoadControllerConfigs(const std::string& inControllerName);
    // The name of the hardware controller whose configs are loaded.
    std::string GetControllerName() const { return mControllerName; }

    // Edits of the current config of the user family or, with inIsController, of the hardware
    // controller's; number -1 unassigns the parameter. No config is held yet: nothing changes.
    virtual bool SetMIDICCAssigned(int32_t inParamId, int32_t inMidiCC, int32_t inChannel, bool inIsController);
    virtual void SetIsRelative(bool inRelative, int32_t inMidiCC, int32_t inChannel, bool inIsController);
    virtual void SetRange(float inMinimum, float inMaximum, int32_t inMidiCC, int32_t inChannel, bool inIsController);

    // Take-over and acceleration modes (0, 1 or 2), written by the audio component.
    int32_t GetTakeOverMode() const { return mTakeOverMode; }
    void SetTakeOverMode(int32_t inMode) { mTakeOverMode = inMode; }
    int32_t GetAccelerationMode() const { return mAccelerationMode; }
    void SetAccelerationMode(int32_t inMode) { mAccelerationMode = inMode; }

private:
    std::string mControllerName;
    int32_t mTakeOverMode = 0;
    int32_t mAccelerationMode = 0;
};

} // namespace Norvane::JuceNorvaneLib
