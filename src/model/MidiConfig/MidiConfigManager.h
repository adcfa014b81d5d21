#pragma once

#include "MidiConfig/MidiAssignmentConfig.h"

#include <rapidxml/rapidxml.hpp>

#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>


namespace Norvane::JuceNorvaneLib {

// The identifier of a parameter of slot 0 by name; 0xFFFFFFFF (-1) when there is none.
using NameResolver = std::function<uint32_t(const std::string&)>;
// Whether an identifier names an existing MIDI-assignable parameter of the owner.
using ParamValidator = std::function<bool(int32_t)>;

// The reserved config names.
extern const char* const kMidiConfigDefaultName;       // "Default"
extern const char* const kMidiConfigEmptyName;         // "Empty"
extern const char* const kMidiConfigCurrentlyUsedName; // "Currently Used"

// A config no one changes any more: the lists and the published snapshots of every manager of the
// process hold the same object for the same content (see ShareMidiConfig). An edit makes a new one.
using SharedMidiConfig = std::shared_ptr<const MidiAssignmentConfig>;

// The shared config holding inConfig's content: one already held somewhere in the process when
// there is one (name and entries equal), else a new one. Editing threads only: it may allocate
// and takes a lock.
SharedMidiConfig ShareMidiConfig(const MidiAssignmentConfig& inConfig);
// The same for a config read from a file: a full config is made only when none is held.
SharedMidiConfig ShareMidiConfig(const SparseMidiAssignmentConfig& inConfig);
// The fresh config (no name, nothing assigned), one for the process.
const SharedMidiConfig& GetSharedDefaultMidiConfig();

// Appends one config per "midiconfig" child of inNode to ioConfigs. A "param" name is turned into
// an identifier by inResolver (none: refused). With inValidator, an identifier it refuses is
// skipped with a log line; -1 (no parameter) is kept.
void GetMidiConfigsFromXmlDocument(std::vector<MidiAssignmentConfig>& ioConfigs, const rapidxml::xml_node<char>* inNode,
                                   const NameResolver& inResolver, const ParamValidator& inValidator = ParamValidator());
// Appends a "midiconfig" node with the config's name and one "assignment" per assigned entry to
// inParent (channel 0-15 outer, controller 0-129 inner). With inValidator, entries whose identifier
// it refuses are left out with a log line.
void WriteMidiConfigNode(rapidxml::xml_document<char>* inDocument, rapidxml::xml_node<char>* inParent,
                         const MidiAssignmentConfig& inConfig, const ParamValidator& inValidator = ParamValidator());

// The MIDI assignment configs of one plug-in side: the user configs and the controller configs
// (those of the hardware controller description file), the current one of each, and the takeover
// state of every controller.
//
// Threads: the lists and names are edited and read by the owner's thread (the editing thread).
// GetAssignment, ComputeTakeoverValue and GetTakeoverState form the read path, used by one thread
// (the audio thread of the audio component, the message thread of the edit controller): it reads
// an immutable snapshot of the two current configs that every edit publishes whole, without lock
// or allocation; snapshots replaced are freed by the editing thread once no read holds them.
// Takeover resets asked by the editing thread are applied by the read path at its next call.
// The configs themselves are immutable and shared with the other managers of the process that
// hold the same content (every instance reads the same shipped files): an edit makes a new config,
// the others keep theirs. The read path holds no reference count of its own, so a config is never
// freed on it: the last owner to let go is an editing thread.
class MidiConfigManager
{
public:
    using NameResolver = Norvane::JuceNorvaneLib::NameResolver;
    using ParamValidator = Norvane::JuceNorvaneLib::ParamValidator;
    // Immutable and shared configs: storing or editing one replaces the list's pointer.
    using ConfigList = std::vector<SharedMidiConfig>;

    // The file of MIDI configs: one is shipped in the instrument's resources folder (read only),
    // the user's own lies in "tmp" of the user folder (read after the shipped one, written when the
    // edit controller terminates).
    static constexpr const char* kPreferencesFileName = "plugin.prefmidi.xml";
    // The user's file; empty while there is no user folder.
    static std::string GetUserPreferencesPath();

    MidiConfigManager();
    MidiConfigManager(const MidiConfigManager&) = delete;
    MidiConfigManager& operator=(const MidiConfigManager&) = delete;

    // ---- slots 0-25 ----
    virtual ~MidiConfigManager();
    // Removes the user config of that name; when it was the current one, the config now at its
    // position (if any) becomes current.
    virtual void DeleteConfig(const std::string& inName);
    // Puts (a shared config of) inConfig in place of the config of that name in ioList, or appends it.
    virtual void SetConfig(const std::string& inName, const MidiAssignmentConfig& inConfig, ConfigList& ioList);
    virtual void SaveConfig(const std::string& inName, const MidiAssignmentConfig& inConfig, bool inIsController);
    virtual bool ConfigExists(const std::string& inName, const ConfigList& inList) const;
    virtual bool ConfigExists(const std::string& inName) const;
    // The config of that name, else the default (fresh) config.
    virtual MidiAssignmentConfig GetConfig(const std::string& inName, const ConfigList& inList) const;
    virtual MidiAssignmentConfig GetConfig(const std::string& inName) const;
    virtual std::vector<std::string> GetConfigNames() const;
    virtual std::size_t GetNbConfigs() const;
    virtual MidiAssignmentConfig GetCurrentConfig(bool inIsController) const;
    // The current config itself, shared and immutable: what GetCurrentConfig copies.
    SharedMidiConfig GetCurrentSharedConfig(bool inIsController) const;
    virtual std::string GetCurrentConfigName() const;
    virtual void SetCurrentConfig(const std::string& inName);
    // The files (user configs with the selected name; controller configs; single exported configs).
    // Another instance may share the user file: under the store's lock (StoreLock), the file is
    // read again and merged by config name (the configs this manager changed, added or deleted since
    // it last read or wrote the file win; the others' stay, and join this manager's list). An
    // unreadable file is kept as "<file>.bck"; a folder that is a symbolic link is not written to.
    virtual bool SaveMIDIConfigs(const std::string& inPath);
    virtual bool LoadMIDIConfigs(const std::string& inPath, bool inIsController, const NameResolver& inResolver);
    virtual bool LoadMIDIConfigs(const std::string& inPath);
    virtual bool ExportCurrentMIDIConfigOnFile(const std::string& inPath, const std::string& inName);
    virtual bool ImportMIDIConfigFromFile(const std::string& inPath);
    virtual void SetCurrentControllerConfig(const std::string& inName);
    virtual std::string GetCurrentControllerConfigName() const;
    // LoadMIDIConfigs(path, true, resolver); throws CException when the file cannot be loaded.
    virtual bool LoadControllerMIDIConfig(const std::string& inPath, const NameResolver& inResolver);
    // The same from the file's parsed "rootnode" (null when it could not be read), for a file that
    // other readers parse as well; the path names the file in messages.
    bool LoadControllerMIDIConfigFromRoot(const rapidxml::xml_node<char>* inRoot, const std::string& inPath,
                                          const NameResolver& inResolver);
    virtual bool ControllerConfigExists(const std::string& inName) const;
    virtual void SetIsRelative(bool inRelative, int32_t inMidiCC, int32_t inChannel, bool inIsController);
    // Minimum and maximum are normalised; given in the wrong order they are swapped.
    virtual void SetRange(float inMinimum, float inMaximum, int32_t inMidiCC, int32_t inChannel, bool inIsController);
    // Assigns controller (cc 0-129, channel 0-15) to the parameter in the current config; cc -1
    // unassigns the first entry holding the parameter.
    virtual bool SetMIDICCAssigned(int32_t inParamId, int32_t inMidiCC, int32_t inChannel, bool inIsController);
    virtual int32_t FindConfigIndex(const std::string& inName, const ConfigList& inList) const;

    // ---- non-virtual ----
    // The hardware controller the owner names (its choice, a restored state): its controller
    // config is selected (SetCurrentControllerConfig) and its name kept, whether or not a config
    // of that name exists.
    void LoadControllerConfigs(const std::string& inControllerName);
    // The name given to LoadControllerConfigs last.
    std::string GetControllerName() const { return mControllerName; }

    // Before the first single-assignment edit of the user family: copies the current user config
    // into "Currently Used" and selects it.
    void SwitchToCurrentlyUsedConfig(bool inIsController);
    // The first entry of the current config assigned to the parameter (cc outer, channel inner);
    // -1, -1 when none.
    void FindAssignedController(int32_t inParamId, int32_t& outMidiCC, int32_t& outChannel, bool inIsController) const;

    // cc + channel × 130; an out-of-range cc or channel is reported by an assertion and gives -1,
    // never an index outside the config.
    int32_t GetControllerIndex(int32_t inMidiCC, int32_t inChannel) const;
    // The assignment that applies to a controller: the controller config's entry first when
    // inControllerFirst (unless that config is "Default" and a user config is selected), else the
    // user config's. Id -1, range 0-1, absolute, mode 0 when none applies.
    void GetAssignment(int32_t inMidiCC, int32_t inChannel, int32_t& outParamId, float& outMinimum,
                       float& outMaximum, bool& outRelative, int32_t& outTakeoverMode,
                       bool inControllerFirst = true) const;
    // Applies a takeover mode to a controller value already mapped into the assignment's range: on
    // entry ioParamValue holds the parameter's current normalised value; true means the caller sets
    // the parameter to ioParamValue, false that it leaves it alone (ioParamValue holds its entry
    // value again). Allocates nothing.
    bool ComputeTakeoverValue(int32_t inMidiCC, int32_t inChannel, int32_t inTakeoverMode, float inControllerValue,
                              float& ioParamValue);
    // Resets the takeover state of one controller (applied at the read path's next call).
    void ResetTakeoverState(int32_t inMidiCC, int32_t inChannel);
    // Resets the takeover state of every controller (applied at the read path's next call).
    void ResetAllTakeoverStates();
    // Resets every takeover state from the read path itself (the audio thread, for an offline or
    // transport-playing block): no lock, no allocation, and a constant cost: each state is reset
    // when the read path next reads it.
    void ResetAllTakeoverStatesFromReader();
    // The takeover state of a controller as the read path holds it (pending resets applied).
    TakeoverState GetTakeoverState(int32_t inMidiCC, int32_t inChannel);

    // The default takeover mode (item index of "MIDITakeOverMode") and the acceleration (of
    // "MIDIAccelerationMode"); an index of 3 or more leaves the value unchanged.
    int32_t GetTakeOverMode() const { return mDefaultTakeoverMode.load(std::memory_order_relaxed); }
    void SetTakeOverMode(int32_t inMode);
    int32_t GetAccelerationMode() const { return mAcceleration.load(std::memory_order_relaxed); }
    void SetAccelerationMode(int32_t inMode);
    // Set when a controller config is selected: true for the hardware controllers with endless knobs.
    bool IsKnownController() const { return mKnownController.load(std::memory_order_relaxed); }

    // The check of the parameter identifiers read from or written to files (none: every one kept).
    void SetParamValidator(const ParamValidator& inValidator) { mParamValidator = inValidator; }

    // The two current configs as the read path sees them; immutable once published. The snapshot
    // holds its configs: they live as long as it does, whoever else drops them.
    struct CurrentConfigs
    {
        CurrentConfigs(SharedMidiConfig inUser, SharedMidiConfig inController)
            : mUserOwner(std::move(inUser)), mControllerOwner(std::move(inController)), mUser(*mUserOwner),
              mController(*mControllerOwner)
        {
        }

        const SharedMidiConfig mUserOwner;
        const SharedMidiConfig mControllerOwner;
        const MidiAssignmentConfig& mUser;
        const MidiAssignmentConfig& mController;
    };
    // While one lives (on the editing thread), changes of the configs and takeover resets reach
    // the read path together when the last one ends: a change made in several steps is never read
    // half made.
    class PublishHold
    {
    public:
        explicit PublishHold(MidiConfigManager& ioManager);
        ~PublishHold();
        PublishHold(const PublishHold&) = delete;
        PublishHold& operator=(const PublishHold&) = delete;

    private:
        MidiConfigManager& mManager;
    };
    // Holds the published snapshot for the time of one read; the editing thread frees no snapshot
    // a reader holds. One reader at a time.
    class ConfigsReader
    {
    public:
        explicit ConfigsReader(const MidiConfigManager& inManager);
        ~ConfigsReader();
        ConfigsReader(const ConfigsReader&) = delete;
        ConfigsReader& operator=(const ConfigsReader&) = delete;
        const CurrentConfigs& Get() const { return *mConfigs; }

    private:
        const MidiConfigManager& mManager;
        const CurrentConfigs* mConfigs;
    };
    // Snapshots replaced but not yet freed (held by a read when they were replaced).
    std::size_t GetNbRetiredSnapshots() const { return mRetired.size(); }

protected:
    // The user list and the controller list, for the owner's own edits.
    ConfigList& GetConfigList(bool inIsController) { return inIsController ? mControllerConfigs : mUserConfigs; }
    const ConfigList& GetConfigList(bool inIsController) const
    {
        return inIsController ? mControllerConfigs : mUserConfigs;
    }

private:
    friend class ConfigsReader;

    // Publishes the current configs for the read path and frees the snapshots no read holds.
    void PublishCurrentConfigs();
    void ReclaimSnapshots();
    // Applies the resets asked for since the read path's last call to that controller.
    void ApplyPendingResets(int32_t inIndex);
    // The takeover state of a controller as stored, and back.
    TakeoverState LoadTakeoverState(std::size_t inIndex) const;
    void StoreTakeoverState(std::size_t inIndex, const TakeoverState& inState);
    // SetConfig with a config shared already.
    void SetSharedConfig(const std::string& inName, SharedMidiConfig inConfig, ConfigList& ioList);
    // Reads a file's "rootnode" configs; LoadMIDIConfigs without its exception handling.
    bool LoadMIDIConfigsUnchecked(const std::string& inPath, bool inIsController, const NameResolver& inResolver);
    // The same from the parsed "rootnode" (may be null) of the file inPath.
    bool LoadMIDIConfigsFromRoot(const rapidxml::xml_node<char>* inRoot, const std::string& inPath,
                                 bool inIsController, const NameResolver& inResolver);
    // A name no user config has: inName, then with "_1" appended, within 127 characters; empty
    // when none can be made.
    std::string MakeFreeUserConfigName(const std::string& inName) const;
    // Merges the user configs of the file inPath as another instance left them into the user list.
    void MergeUserConfigs(const std::string& inPath, const ConfigList& inDisk);

    // The user configs of the file mStoredPath as this manager last read or wrote them: a config
    // that differs from its stored one is this manager's own change.
    std::string mStoredPath;
    ConfigList mStoredUserConfigs;
    // The selected user config as this manager's last load or save left it: a selection still the
    // same at a save was never this manager's choice, and the one another instance saved stays.
    std::string mStoredSelection;

    std::string mControllerName;
    std::string mCurrentUserConfigName;
    ConfigList mUserConfigs;
    std::string mCurrentControllerConfigName;
    ConfigList mControllerConfigs;
    std::atomic<int32_t> mDefaultTakeoverMode{kTakeoverNone};
    std::atomic<int32_t> mAcceleration{0};
    std::atomic<bool> mKnownController{false};
    // One bit per controller index.
    static constexpr std::size_t kNbControllerWords = (MidiAssignmentConfig::kNbAssignableControllers + 63) / 64;
    using ControllerBits = std::array<uint64_t, kNbControllerWords>;
    struct TakeoverValues
    {
        float mLastControllerValue = -1.0f;
        float mLastParamValue = -1.0f;
    };
    // Owned by the read path: the takeover states, their flags apart. A state whose bit of
    // mStateKept is clear is reset when read: clearing them all resets every state at a constant cost.
    std::array<TakeoverValues, MidiAssignmentConfig::kNbAssignableControllers> mTakeoverValues;
    ControllerBits mHooked{};
    ControllerBits mStateKept{};
    uint32_t mSeenResetAllGeneration = 0;
    // Written by the editing thread: the controllers whose state is to be reset, and a count of
    // the resets of them all.
    std::array<std::atomic<uint64_t>, kNbControllerWords> mPendingResets;
    std::atomic<uint32_t> mResetAllGeneration{0};

    ParamValidator mParamValidator;

    // The editing thread's publish holds, and what waits for the last one to end.
    int mPublishHolds = 0;
    bool mPublishPending = false;
    ControllerBits mHeldResets{};

    std::atomic<const CurrentConfigs*> mPublished{nullptr};
    mutable std::atomic<const CurrentConfigs*> mHazard{nullptr};
    std::vector<const CurrentConfigs*> mRetired;
};

} // namespace Norvane::JuceNorvaneLib
