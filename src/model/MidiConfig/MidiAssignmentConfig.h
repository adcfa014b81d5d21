#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace Norvane::JuceNorvaneLib {

// How a parameter takes over when the controller's position and the parameter's value disagree.
// The keywords of the config files are given beside each mode.
enum TakeoverMode : int32_t
{
    kTakeoverNone = 0,           // "none": the parameter jumps to the controller value
    kTakeoverHook = 1,           // "hook": waits until the controller passes the parameter, then follows
    kTakeoverScale = 2,          // "scale": moves faster or slower towards the controller until they meet
    kTakeoverLegacyRelative = 3, // "legacy_relative": the value is a signed step around 64
    kTakeoverKnob = 4,           // "knob": endless knob of a known hardware controller, with acceleration
    kTakeoverGlobal = 5,         // "global": the manager's default takeover mode
};

// The file keyword of a mode ("none" ... "global"); empty for a value outside 0-5.
const char* GetTakeoverModeKeyword(int32_t inMode);
// The mode of a file keyword (exact spelling); -1 for an unknown keyword.
int32_t GetTakeoverModeFromKeyword(const std::string& inKeyword);

// The single-precision values the takeover arithmetic uses.
constexpr float kMidiByteToNormalised = 0.007874016f; // 1/127
constexpr float kMidiRelativeCentre = 0.503937f;      // 64/127
constexpr float kMidiHookTolerance = 0.0078125f;      // 1/128
constexpr float kMidiScaleMinimumStep = 0.015625f;    // 1/64

// One controller's assignment within a config. Kept to 12 bytes: a config holds 2,080 of them.
struct MidiAssignmentEntry
{
    bool mAssigned = false;
    int32_t mParamId = -1; // the assigned parameter; -1 = none
    int8_t mRelative = -1; // 1 = the controller sends relative steps; any other value = absolute
    uint8_t mMinimum = 0;  // round(normalised × 127)
    uint8_t mMaximum = 127;
    int8_t mTakeover = kTakeoverNone; // a TakeoverMode
};
static_assert(sizeof(MidiAssignmentEntry) == 12, "the entry stays small");

inline bool operator==(const MidiAssignmentEntry& inA, const MidiAssignmentEntry& inB)
{
    return inA.mAssigned == inB.mAssigned && inA.mParamId == inB.mParamId && inA.mRelative == inB.mRelative &&
           inA.mMinimum == inB.mMinimum && inA.mMaximum == inB.mMaximum && inA.mTakeover == inB.mTakeover;
}
inline bool operator!=(const MidiAssignmentEntry& inA, const MidiAssignmentEntry& inB)
{
    return !(inA == inB);
}

// One named config: what every controller (0-127 control changes, 128 aftertouch, 129 pitch bend)
// on every MIDI channel moves. A plain value; the manager keeps its configs as shared immutable
// copies (SharedMidiConfig).
struct MidiAssignmentConfig
{
    static constexpr int32_t kNbControllersPerChannel = 130;
    static constexpr int32_t kNbChannels = 16;
    static constexpr int32_t kNbAssignableControllers = kNbControllersPerChannel * kNbChannels;
    static constexpr std::size_t kNameSize = 128;

    // The name, NUL-terminated; a longer name is cut to its first 127 characters when stored.
    char mName[kNameSize] = {};
    // Indexed controller + channel × 130.
    MidiAssignmentEntry mEntries[kNbAssignableControllers];

    std::string GetName() const;
    void SetName(const std::string& inName);

    // Same name (up to its NUL) and same entries.
    bool HasSameContent(const MidiAssignmentConfig& inOther) const;
    // A hash of what HasSameContent compares.
    std::size_t ContentHash() const;

    // Whether cc 0-129 and channel 0-15 address an entry.
    static bool IsValidController(int32_t inMidiCC, int32_t inChannel)
    {
        return inMidiCC >= 0 && inMidiCC < kNbControllersPerChannel && inChannel >= 0 && inChannel < kNbChannels;
    }

    // The byte of a normalised bound: x × 127 rounded half away from zero; x is held to [0, 1]
    // first, since the byte only holds 0-127.
    static uint8_t NormalisedToByte(float inValue);
    // byte × 1/127 in single precision: 0 reads 0.0, 127 reads 1.0.
    static float ByteToNormalised(uint8_t inByte) { return static_cast<float>(inByte) * kMidiByteToNormalised; }
};

// A config as a file gives it, before it is shared: the name and the entries that are set, by
// index, each index once, in ascending order; every other entry is a fresh one. A file's configs
// hold few assignments: reading them this way never builds, clears or copies a whole config for
// content that the process holds already.
struct SparseMidiAssignmentConfig
{
    // As MidiAssignmentConfig holds it.
    char mName[MidiAssignmentConfig::kNameSize] = {};
    std::vector<std::pair<int32_t, MidiAssignmentEntry>> mEntries;

    // MidiAssignmentConfig::SetName's cut; the entries are emptied.
    void Reset(const std::string& inName);
    // Sets the entry of an index (0 to kNbAssignableControllers - 1); a later one replaces the earlier.
    void Set(int32_t inIndex, const MidiAssignmentEntry& inEntry);
    // The same content in a fresh config (one default-constructed).
    void FillFreshConfig(MidiAssignmentConfig& ioConfig) const;
    // MidiAssignmentConfig::ContentHash and HasSameContent of the full config.
    std::size_t ContentHash() const;
    bool HasSameContent(const MidiAssignmentConfig& inConfig) const;
};

// The takeover state of one controller index, shared by all configs of a manager.
struct TakeoverState
{
    float mLastControllerValue = -1.0f; // the previous controller value (the anchor in mode "knob"); -1 = none
    float mLastParamValue = -1.0f;      // the parameter value after the previous message; -1 = none
    int32_t mHooked = 0;                // 1 = the parameter caught the controller and follows it

    void Reset() { *this = TakeoverState(); }
};

} // namespace Norvane::JuceNorvaneLib
