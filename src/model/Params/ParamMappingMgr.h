#pragma once

#include "Params/IParamListener.h"
#include "Params/IMappingPresets.h"
#include "Params/IParamSelectionView.h"
#include "Params/IPresetChangeListener.h"
#include "Params/ParamDescriptor.h"
#include "Params/ParamMappingInstrumentData.h"
#include "Params/ParamValue.h"

#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace Norvane::JuceNorvaneLib {
class IMidiAssignmentManager;
class OutputMidiManager;
}

namespace Norvane::WrapperLib {

// One "param" element of the mapping file: a mappable control's family and the destinations it may
// drive, the same for every instrument, per instrument or per slot.
struct MappingFamily
{
    enum Kind : int32_t
    {
        kDefault = 0,       // "dest" children: one page, index 0
        kPerInstrument = 1, // "instrument" children: 50 pages, by instrument index
        kPerSlot = 2,       // "slot" children: pages by slot id
    };
    // Destination slots besides a slot number.
    static constexpr int32_t kDestSlotCurrent = -1;
    static constexpr int32_t kDestSlotAny = -2;

    std::string mName;
    int32_t mKind = kDefault;
    MappingPages mDestinations;
    bool mDefaultMapping = true;
    std::array<std::string, 3> mPrefixLabels; // per slot
    bool mAllowEmpty = true;
    int32_t mDestSlot = kDestSlotCurrent;
};

class InstrumentParamDescProxy;
class IParamManager;
class ParamInterface;

// What the audio thread maps with: an immutable picture of which mappable drives which
// destinations and which (source, amount) pairs meet on each destination. The message thread builds
// a new one whenever a mapping, a group or a slot changes and swaps it in; the values of the sources
// and amounts it names are atomics that the message thread keeps current in place.
class MappingSnapshot
{
public:
    struct Pair
    {
        uint32_t mSource = 0;
        uint32_t mAmount = 0; // kNoParamId for a direct source
        uint32_t mSourceValue = 0; // index into the value table
        uint32_t mAmountValue = 0; // index into the value table (unused for a direct source)
    };
    struct Destination
    {
        uint32_t mId = 0;
        uint32_t mValue = 0; // index into the value table: the destination's current value
        bool mIsMappable = false;
        uint32_t mFirstPair = 0;
        uint32_t mNbPairs = 0;
    };
    struct Mappable
    {
        uint32_t mId = 0;
        uint32_t mFirstDestination = 0; // into mMappableDestinations
        uint32_t mNbDestinations = 0;
    };

    // Sorted by identifier.
    std::vector<Mappable> mMappables;
    std::vector<uint32_t> mMappableDestinations; // indices into mDestinations
    std::vector<Destination> mDestinations;      // sorted by identifier
    std::vector<Pair> mPairs;
    // Every identifier whose value the snapshot reads, sorted, with its value.
    std::vector<uint32_t> mValueIds;
    std::unique_ptr<std::atomic<float>[]> mValues;

    const Mappable* FindMappable(uint32_t inId) const;
    const Destination* FindDestination(uint32_t inId) const;
    // The slot of an identifier in the value table; false when the snapshot does not read it.
    bool FindValue(uint32_t inId, size_t& outIndex) const;
    float Value(uint32_t inIndex) const { return mValues[inIndex].load(std::memory_order_relaxed); }
};

// The mapping pages: "mappable" parameters (macro knobs, the controls of a hardware keyboard) drive
// destination parameters chosen at run time. A mapping is parameter state: a mappable owns internal
// mapping parameters holding the index of their destination within the destination slot (-1 none)
// and optional amount parameters; the manager interprets them, keeps every destination at
// clamp(base + sum of 2 (amount - 0.5) source, 0, 1), loads the default pages, and offers the
// assignment and selection operations.
//
// Everything runs on the message thread except ComputeMappedValues, TryCopyBaseValues and the
// mapping-mode queries, which the audio component calls on the audio thread through an in-process
// handle. Those read only atomics, the published MappingSnapshot and the base values, guarded by a
// mutex that the audio thread only ever tries.
class ParamMappingMgr : public IParamListener, public IPresetChangeListener
{
public:
    using ParamValuePair = std::pair<uint32_t, float>;
    using ParamValueList = std::vector<ParamValuePair>;
    using MappableAmountList = std::vector<std::pair<uint32_t, uint32_t>>;

    // The three mapping modes; while the first is in progress MIDI does not reach slots 1 and 2.
    enum MappingMode : size_t
    {
        kMappingModeAssign = 0,
        kMappingModeControllerAssign = 1,
        kMappingModeMacroEdit = 2,
        kNbMappingModes = 3,
    };

    static constexpr uint32_t kNone = static_cast<uint32_t>(-1);
    static constexpr uint32_t kNbSlots = 3;
    static constexpr uint32_t kSlotIdStride = 60000;
    static constexpr uint32_t kMidiLearnParamId = 0x80000001u;
    static constexpr uint32_t kMidiLearnTargetParamId = 0x80000002u;
    // Longest chain of mappables driving mappables that any walk follows.
    static constexpr int kMaxChainDepth = 16;
    static constexpr const char* kHardwareFamily = "__HW_Mapped__";
    static constexpr const char* kMacroFamily = "__Mapped__";

    // Copies of a mappable's descriptor attributes.
    struct MappableInfo
    {
        const MappingFamily* mFamily = nullptr; // into mFamilies
        std::string mMappingParam;
        std::string mAmountParam;
        int32_t mNbMapping = 1;
        int32_t mMappedSlot = -1;
        // NamePrefix's length and NameNumber of mMappingParam and of mAmountParam, worked out once:
        // the ownership tests compare every mapping and amount parameter's name with them.
        size_t mMappingPrefixLength = 0;
        int64_t mMappingNumber = 0;
        size_t mAmountPrefixLength = 0;
        int64_t mAmountNumber = 0;
    };

    // The mapping and amount parameters of one family in one slot.
    struct MappingGroup
    {
        std::vector<uint32_t> mMappingParams;
        std::vector<uint32_t> mSources; // the owning mappable, kNone when none
        std::vector<uint32_t> mAmountParams; // kNone when none
        std::set<std::string> mExtraNames;
    };

    struct MappingSlot
    {
        int32_t mInstrument = 0;
        bool mButtonHeld = false;
        std::map<std::string, MappingGroup> mGroups;
        std::set<uint32_t> mListened;
    };

    // A hardware control (source), its first destination (intermediate) and that one's first
    // destination (final); kNone where a link is missing.
    struct HardwareChain
    {
        uint32_t mFinal = kNone;
        uint32_t mIntermediate = kNone;
        uint32_t mSource = kNone;
    };

    // Inert: no parameter services. Used by the audio side's tests.
    ParamMappingMgr();
    // The edit controller's services; none is owned.
    ParamMappingMgr(IParamManager* inParamManager, Norvane::JuceNorvaneLib::IMidiAssignmentManager* inMidiAssignments,
                    InstrumentParamDescProxy* inDescriptors, Norvane::JuceNorvaneLib::OutputMidiManager* inOutputMidi);
    ~ParamMappingMgr() override;

    ParamMappingMgr(const ParamMappingMgr&) = delete;
    ParamMappingMgr& operator=(const ParamMappingMgr&) = delete;

    // ---- Audio-thread side ----

    bool IsMappingInProgress(size_t inMode) const;
    bool IsAnyMappingInProgress() const;
    void SetMappingInProgress(size_t inMode, bool inInProgress);

    // Replaces the base values (the preset manager empties them before a preset load).
    void SetBaseValues(const ParamValueList& inBaseValues);
    const ParamValueList& GetBaseValues() const { return mBaseValues; }
    // Copies the base values into outBaseValues (cleared first) unless a writer holds them: then
    // false and outBaseValues is left empty. Never waits; allocates only when outBaseValues has less
    // room than the list.
    bool TryCopyBaseValues(ParamValueList& outBaseValues) const;

    // Appends what a value of the mappable would write: each destination's value and the base of
    // each direct source, recursing into destinations that are themselves mappable (capped), using
    // and updating ioBaseValues instead of the manager's own. Reads only the published snapshot:
    // never waits (appends nothing when the snapshot is being swapped), allocates only when the
    // given lists run out of room.
    virtual void ComputeMappedValues(uint32_t inSourceParamId, const ParamValue& inNewValue,
                                     ParamValueList& outMappedValues, ParamValueList& ioBaseValues,
                                     ParamValueList& ioScratch);

    // ---- Lifecycle (message thread) ----

    // Second construction step once slot 0's parameters and the preset manager exist.
    void Init(IMappingPresets* inPresetManager);
    // Init with a preset manager; with null, forgets it (the controller's terminate).
    void AttachPresetManager(IMappingPresets* inPresetManager);
    IMappingPresets* GetPresetManager() const { return mPresetManager; }
    // Rebuilds the groups of a slot after its parameters were created and loads its page.
    bool SetCurrentSlot(uint32_t inSlot, uint32_t inInstrumentIndex);
    // Forgets a slot before its parameters are replaced or destroyed; always true.
    bool ResetSlot(uint32_t inSlot);
    // Unregisters from the reserved parameters and the preset manager (the controller's terminate).
    void Detach();

    uint32_t GetCurrentSlot() const { return static_cast<uint32_t>(mCurrentSlot); }
    int32_t GetSelectedSlot() const { return mSelectedSlot; }
    uint32_t GetCurrentSlotInstrumentIndex() const;
    bool HasMappedEntries() const { return !mMappables.empty(); }
    // Whether slot k's hardware select button is held.
    bool IsSlotFlagSet(size_t inSlot) const;
    bool IsAnySlotFlagSet() const;

    // ---- Events ----

    void ParamChangedNotification(uint32_t inParamId, const ParamValue* inValue, uint32_t inOrigin) override;
    void OnPresetListChanged() override {}
    void OnPresetChanged() override;
    void OnPresetEdited(const Norvane::JuceNorvaneLib::PresetDataId&, int32_t, int32_t) override {}
    // Between these, a preset whose load ends with OnPresetChanged is applied: a change of the
    // hardware controller's name reloads the pages once, at that end, instead of at once in the
    // middle of the preset's values (when the load's end did not reload them, the last End does).
    void BeginPresetApply() { ++mPresetApplyDepth; }
    void EndPresetApply();
    // Between these (the edit controller's initialize), the loads of the pages that the slot's
    // set-up and preset changes ask for are held back, and the last End does the last of them: a
    // preset change makes a slot's own load needless, a second preset change the first. Flush does
    // at once what is held back (before a change that the held-back load must not see).
    void BeginDeferredLoads() { ++mDeferredLoadDepth; }
    void EndDeferredLoads();
    void FlushDeferredLoads();
    // Flush, when what is held back would lay the pages out otherwise for that hardware controller
    // than for the one in use (a layout of either, or the controller whose macros swap).
    void FlushDeferredLoadsForController(const std::string& inControllerName);

    // ---- Slot pages and the value model ----

    void LoadCurrentSlot(bool inLoadDefaults);
    int32_t GetCurrentMappingPage(int32_t inKind) const;
    // The name of the hardware controller in use ("MIDI Controller"'s current item).
    virtual std::string GetCurrentMidiControllerName() const;
    uint32_t GetMappedDestination(uint32_t inMappingParam, int32_t inDestSlot) const;
    void SetMappingParam(uint32_t inMappingParam, int32_t inDestSlot, uint32_t inDestination);
    // A mappable took a value (called by the controller for every mappable change).
    void OnMappableChanged(uint32_t inMappable, float inValue, uint32_t inOrigin);
    void ApplyMapping(uint32_t inMappable, float inValue, uint32_t inDestination, uint32_t inOrigin,
                      bool inExcludeSource, bool inReapplied);
    void OnDestinationChanged(uint32_t inDestination, float inValue);
    // Appends (it does not empty the list) every (source, amount) pair mapped onto the parameter.
    void GetAllMappablesAndAmountsForMapped(uint32_t inParamId, MappableAmountList& outMappables) const;
    void ApplyPartMacros(int32_t inPart, bool inReset);
    std::vector<HardwareChain> GetHardwareChains() const;
    void UpdateHardwareFeedback();

    // ---- Queries ----

    bool GetMappedParamId(uint32_t inMappable, const MappableInfo& inInfo, uint32_t& outDestination,
                          int32_t inIndex) const;
    // The single destination of a mappable with at most one.
    bool GetMappedParamId(uint32_t inMappable, uint32_t& outDestination) const
    {
        return GetSingleMappedParam(inMappable, outDestination);
    }
    bool GetSingleMappedParam(uint32_t inMappable, uint32_t& outDestination) const;
    bool GetMappedParamIdAt(uint32_t inMappable, uint32_t& outDestination, int32_t inIndex) const;
    bool GetMappedParamsOfMappable(uint32_t inMappable, std::vector<uint32_t>& outDestinations) const;
    bool GetMappingParamsAt(uint32_t inMappable, int32_t inIndex, uint32_t& outMappingParam,
                            uint32_t& outAmountParam) const;
    bool IsMappedToMacro(uint32_t inMappable) const;
    bool CanSelectMappedParam(uint32_t inMappable) const;
    bool GetMacroNumber(uint32_t inParamId, int32_t& outNumber) const;
    std::vector<std::pair<std::string, std::string>> GetSelectableParams(uint32_t inMappable, bool inWithPrefix);
    // The name shown for a parameter: its display name, the per-instrument names, the name of what a
    // single-destination mappable drives (after the family's slot prefix), a macro's name.
    std::string GetParamDisplayName(uint32_t inParamId, bool inWithPrefix) const;
    void GetParamDisplayNameAndPrefix(uint32_t inParamId, std::string& outName, std::string& outPrefix) const;
    bool PresetHasHardwareMappings(int32_t inPart) const;
    void DumpParamMapping(uint32_t inParamId) const;
    const std::map<uint32_t, MappableInfo>& GetMappables() const { return mMappables; }
    const std::vector<uint32_t>& GetMacros() const { return mMacros; }
    const std::vector<std::string>& GetMacroNames() const { return mMacroNames; }
    const MappingSlot& GetSlot(uint32_t inSlot) const { return mSlots.at(inSlot); }
    uint32_t GetSelectedParam() const { return mSelectedParam; }
    bool IsMapAssignModeOn() const { return mMapAssignModeOn; }
    bool IsMacroAssignOn() const { return mMacroAssignOn; }

    // ---- Changes ----

    void AssignMapping(uint32_t inMappable, uint32_t inDestination, int32_t inIndex);
    uint32_t SetSelectedParam(uint32_t inParamId, bool inPublish);
    uint32_t SelectMappedParamOfMappable(uint32_t inMappable, uint32_t inFallback);
    void AssignSelectedParamTo(uint32_t inDestination);
    bool MapParamByName(const std::string& inSourceName, const std::string& inDestinationName, int32_t inIndex,
                        int32_t inFollowCount);
    void SetMacroEdited(int32_t inMacro);
    void ListenTo(uint32_t inParamId);
    void UpdateSelectors(uint32_t inMappable, uint32_t inDestination, int32_t inIndex);
    void UpdateParamNames(uint32_t inMappable);

    // ---- Selectors and hooks of the edit controller ----

    // What the editor's parameter selectors ask: a parameter of a slot by name (kNone when absent),
    // a reserved parameter's value (false when the instrument has none), and writes with an origin.
    uint32_t FindSlotParam(uint32_t inSlot, const std::string& inName) const { return FindParam(inSlot, inName); }
    bool GetReservedValue(const char* inName, float& outValue) const
    {
        const uint32_t id = ReservedId(inName);
        if (id == kNone)
            return false;
        outValue = CurrentValue(id);
        return true;
    }
    void SetReservedValue(const char* inName, float inValue, uint32_t inOrigin) { WriteReserved(inName, inValue, inOrigin); }
    void SetParamValue(uint32_t inParamId, float inValue, uint32_t inOrigin) { Write(inParamId, inValue, inOrigin); }
    // The target of the next learned controller ("CurrentParamIdSelectedForMidiCCAssignment"): a
    // parameter identifier, -1 for none, held as the 4 bytes of a float in the parameter's data.
    void SetLearnTarget(float inParamId, uint32_t inOrigin)
    {
        WriteData(kMidiLearnTargetParamId, &inParamId, static_cast<int32_t>(sizeof inParamId), inOrigin);
    }

    void AddSelector(uint32_t inMappable, IParamSelectionView* inSelector);
    void RemoveSelector(IParamSelectionView* inSelector);
    // Shows a text on the hardware controller's display (set by the controller; may be empty).
    void SetHardwareTextSink(std::function<void(const std::string&)> inSink) { mHardwareTextSink = std::move(inSink); }
    // Asks the preset browser to handle a hardware slot-select button (selected slot, button,
    // out text); answers whether it did. May be empty.
    using SlotSelectHandler = std::function<bool(int32_t, int32_t, std::string&)>;
    void SetHardwareSlotSelectHandler(SlotSelectHandler inHandler) { mSlotSelectHandler = std::move(inHandler); }
    // Set by the controller's hardware-display code when a held slot button was used otherwise.
    void SetSlotButtonConsumed(bool inConsumed) { mSlotButtonConsumed = inConsumed; }

    // The current published snapshot's builder (message thread): called after every change of the
    // mapping state; exposed for tests.
    void PublishSnapshot();

    // ---- The mapping configuration "mapping.pref.xml" of the resources folder. ----

    // Reads the file; true only when it exists, parses, has a "rootnode" and every family was read.
    // Logs what went wrong and never throws; a failed read keeps the families read before it.
    bool LoadConfig();
    // Reads the families of one element (the root, or a repeated "block") with the prefix of their
    // names (empty for the root), appending them. False when a "param" has not exactly one kind of
    // children or a data reader failed; a missing attribute, a malformed number or a repetition
    // count above kMaxMappingRepetitions throws.
    bool LoadMappedParams(const rapidxml::xml_node<char>* inNode, const std::string& inPrefix);
    // Reads the "slot" children of a per-slot "param" element. A slot id of 50 or more throws
    // std::out_of_range before the family's pages are sized.
    bool LoadSlotMappings(const rapidxml::xml_node<char>* inNode, MappingFamily& ioFamily);

    const std::vector<MappingFamily>& GetFamilies() const { return mFamilies; }
    const InstrumentMappingTable& GetInstrumentInfo() const { return mInstrumentInfo; }

    // Prefix of a name: without its trailing decimal digits (a name of digits only is its own);
    // number: the value of those digits (0 without).
    static std::string NamePrefix(const std::string& inName);
    static int64_t NameNumber(const std::string& inName);
    // The item a discrete parameter's value selects: clamp(int(n v), 0, n - 1), 0 without items.
    static int32_t ItemIndex(ParamInterface* inParam, float inValue);

protected:
    // The slot a single preset's page lives in: slot 1 when an instrument was put there, else the
    // instrument's own slot 0.
    int32_t SingleSlot() const { return mSlots[1].mGroups.empty() ? 0 : 1; }
    // The end of SetCurrentSlot: the slot's page, the tab and the snapshot.
    void LoadSlotPage(uint32_t inSlot);
    void RunDeferredLoads();
    // The control parameters the pages listen to while they have mappables (those present).
    std::vector<ParamInterface*> ControlParams() const;
    // Whether any mapping parameter of the slot's groups holds a destination.
    bool SlotHoldsMappings(uint32_t inSlot) const;
    // Ownership rule of mapping and amount parameters.
    bool OwnsMappingParam(const std::string& inName, uint32_t inSlot, const MappableInfo& inInfo) const;
    bool OwnsAmountParam(const std::string& inName, uint32_t inSlot, const MappableInfo& inInfo) const;
    bool FindMappableOfAmountParam(const std::string& inName, uint32_t& outMappable, uint32_t inSlot) const;
    const MappingFamily* FindFamily(const std::string& inName) const;
    // Calls inVisit(destination, source, amount) for every mapping parameter of every slot's
    // groups that holds a destination the slot's pages may drive, in the order of the slots, the
    // groups and their parameters, and answers true. Quiet: at the first thing the walk would
    // report in the log (a group without its family, a missing mapping parameter) it stops and
    // answers false, having reported nothing.
    template <bool Quiet, typename Visit>
    bool WalkMappedPairs(Visit&& inVisit) const;
    int32_t EffectiveSlot(const MappableInfo& inInfo) const;
    int32_t DestinationSlot(const MappableInfo& inInfo) const;
    // Appends the destinations held by the mappable's first inLimit mapping parameters of its group
    // (in the group's order; those that hold none are left out); false when its slot has no group
    // of its family.
    bool AppendMappedDestinations(uint32_t inMappable, const MappableInfo& inInfo, int32_t inLimit,
                                  std::vector<uint32_t>& ioDestinations) const;
    float BaseValueForSource(uint32_t inMappable, float inValue, uint32_t inDestination,
                             const MappableAmountList& inPairs);
    float Contributions(uint32_t inDestination, const MappableAmountList& inPairs, uint32_t inSkip) const;
    void MirrorDirectSources(const MappableAmountList& inPairs, float inBase, uint32_t inDestination);
    void ApplyLinks(uint32_t inOrigin, uint32_t inDestination);
    // True when making inMappable drive inDestination would close a loop of mappables.
    bool WouldCloseCycle(uint32_t inMappable, uint32_t inDestination) const;
    // The parameter name a destination drives once its conditions are tested.
    std::string EvaluateConditions(const MappingDest& inDest, uint32_t inDestSlot) const;
    void HandleParamChange(uint32_t inParamId, const ParamValue* inValue, uint32_t inOrigin);
    void HandleHardwareSlotSelect(uint32_t inButton, float inValue);
    void SelectEditedMacro();
    void OnMappableChangedAt(uint32_t inMappable, float inValue, uint32_t inOrigin, int inDepth);
    void ApplyMappingAt(uint32_t inMappable, float inValue, uint32_t inDestination, uint32_t inOrigin,
                        bool inExcludeSource, bool inReapplied, int inDepth);
    // One (destination, source, amount) entry of the mapped pairs.
    struct MappedPair
    {
        uint32_t mDestination;
        uint32_t mSource;
        uint32_t mAmount;
    };
    // Every mapped pair, in the order of the walk of the mapping parameters: those of one
    // destination come as GetAllMappablesAndAmountsForMapped lists them.
    std::vector<MappedPair> GetAllMappedPairs() const;
    // The identifiers the entries of an instrument's display names and names (mDisplays[i].mParam,
    // mNames[i].mName) are in a slot, looked up once for a run of display names over which no
    // descriptor changes (a run of renames) rather than by name for every parameter shown.
    struct DisplayIds
    {
        uint32_t mSlot = kNone;
        int32_t mInstrument = -1;
        std::vector<uint32_t> mDisplays;
        std::vector<uint32_t> mNames;
    };
    // inPairs: GetAllMappedPairs as it is now, for a caller that renames many parameters while the
    // mappings stay as they are; null reads the pairs of each name. ioIds (with inPairs only): the
    // run's display identifiers.
    void UpdateParamNamesAt(uint32_t inMappable, int inDepth, const std::vector<MappedPair>* inPairs = nullptr,
                            DisplayIds* ioIds = nullptr);
    // Whether some selector is registered: with none, UpdateSelectors does nothing.
    bool HasSelectors() const;
    // GetAllMappedPairs into outPairs when that walk logs nothing (every group has its family and
    // every mapping parameter exists); false otherwise, having logged nothing.
    bool ReadMappedPairsQuietly(std::vector<MappedPair>& outPairs) const;
    // The mapped pairs read once for a run of changes that leave every mapping as it is. They hold
    // while the pages made no write (a write may reach any code) and no selector is shown (with
    // one, selector updates run at each change); null when they do not, or when reading them
    // would log.
    struct PairsReading
    {
        std::vector<MappedPair> mPairs;
        uint64_t mStamp = 0;
        bool mTried = false;
        bool mRead = false;
    };
    const std::vector<MappedPair>* QuietPairs(PairsReading& ioReading) const;
    // OnDestinationChanged with the destination's pairs taken from every mapped pair.
    void OnDestinationChangedFrom(uint32_t inDestination, float inValue, const std::vector<MappedPair>& inAllPairs);
    void SetDestinationBase(uint32_t inDestination, float inValue, const MappableAmountList& inPairs);
    // PublishSnapshot with every mapped pair as GetAllMappedPairs reads it now; null reads them.
    void PublishSnapshotFrom(const std::vector<MappedPair>* inAllPairs);
    // The destination a mapping parameter holds (GetMappedDestination once the parameter is found).
    uint32_t MappedDestinationOf(ParamInterface* inMappingParam, int32_t inDestSlot) const;
    // ioIds: the run's display identifiers, or null to look each entry up by name.
    void DisplayNameAt(uint32_t inParamId, std::string& ioName, std::string& ioPrefix, int inDepth,
                       DisplayIds* ioIds = nullptr) const;
    // The ids of slot inSlot's instrument inInstrument, looked up when ioIds holds another's; null
    // when the slot has no descriptors (each look-up would then report it).
    const DisplayIds* DisplayIdsOf(uint32_t inSlot, int32_t inInstrument, DisplayIds& ioIds) const;
    void ComputeAt(const MappingSnapshot& inSnapshot, uint32_t inMappable, float inValue, ParamValueList& outValues,
                   ParamValueList& ioBaseValues, ParamValueList& ioScratch, int inDepth) const;

    // The positions of the reserved names the pages use in the tables of reserved names. The
    // tables never change: each position is found once, not by comparing names on every call.
    struct ReservedIndices
    {
        // The first table.
        uint32_t mMapAssignModeOn;
        uint32_t mMapControllerTab;
        uint32_t mMacroEdited;
        uint32_t mMacroAssignIndex;
        uint32_t mControllerTabSelect1;
        uint32_t mCurrentMapAssignTargetParamId;
        // The state table.
        uint32_t mMidiControllerName;
        uint32_t mMidiController;
    };
    static const ReservedIndices& Reserved();

    // Parameter services; each answers null/false/0 without the edit controller.
    ParamInterface* Param(uint32_t inParamId) const;
    ParamInterface* ReservedParam(const char* inName) const;
    ParamInterface* ReservedStateParam(const char* inName) const;
    uint32_t ReservedId(const char* inName) const;
    // The same by position in the first table (ReservedParam, ReservedId) or the state table.
    ParamInterface* ReservedParamAt(uint32_t inIndex) const;
    ParamInterface* ReservedStateParamAt(uint32_t inIndex) const;
    uint32_t ReservedIdAt(uint32_t inIndex) const;
    void WriteReservedAt(uint32_t inIndex, float inValue, uint32_t inOrigin);
    float CurrentValue(uint32_t inParamId) const;
    uint32_t FindParam(uint32_t inSlot, const std::string& inName) const;
    const ParamDescriptor* Descriptor(uint32_t inParamId) const;
    bool SlotOf(uint32_t inParamId, uint32_t& outSlot) const;
    void Write(uint32_t inParamId, float inValue, uint32_t inOrigin);
    void WriteReserved(const char* inName, float inValue, uint32_t inOrigin);
    void WriteData(uint32_t inParamId, const void* inData, int32_t inSize, uint32_t inOrigin);
    void Listen(uint32_t inSlot, uint32_t inParamId);
    void Unlisten(uint32_t inParamId);
    // Base values: every change takes the mutex the audio thread tries.
    bool FindBase(uint32_t inParamId, float& outBase) const;
    void StoreBase(uint32_t inParamId, float inBase);
    void RemoveBase(uint32_t inParamId);
    float BaseOrCurrent(uint32_t inParamId);
    void RefreshSnapshotValue(uint32_t inParamId, float inValue);
    void ShowOnSelectors(uint32_t inMappable, const std::string& inText);
    void ClearAllSelectors();

    // The names of the mapping file's elements and attributes.
    const std::string mKeyBlock = "block";
    const std::string mKeyNbBlock = "nbblock";
    const std::string mKeyParam = "param";
    const std::string mKeyInstrument = "instrument";
    const std::string mKeySlot = "slot";
    const std::string mKeyDestSlot = "dest_slot";
    const std::string mKeyAllowEmpty = "allow_empty";
    const std::string mKeyPrefixSlot = "prefix_slot";
    const std::string mKeyCurrent = "current";
    const std::string mKeyAny = "any";
    const std::string mKeyDefaultMapping = "default_mapping";
    const std::string mKeyId = "id";
    const std::string mKeyDest = "dest";
    const std::string mKeyParamMapping = "param_mapping";
    const std::string mKeyMappedTo = "mapped_to";
    const std::string mKeyName = "name";
    const std::string mKeySelectable = "selectable";

    IParamManager* mParamManager = nullptr;                                  // not owned
    IMappingPresets* mPresetManager = nullptr;                               // not owned
    Norvane::JuceNorvaneLib::IMidiAssignmentManager* mMidiAssignmentManager = nullptr; // not owned
    InstrumentParamDescProxy* mDescriptors = nullptr;                        // not owned
    Norvane::JuceNorvaneLib::OutputMidiManager* mOutputMidi = nullptr;       // not owned, held only

    // Filled by LoadConfig, on the message thread.
    std::vector<MappingFamily> mFamilies;
    bool mMapAssignModeOn = false;
    bool mMacroAssignOn = false;
    uint32_t mSelectedParam = kNone;
    std::vector<uint32_t> mMacros;
    std::vector<uint32_t> mMacroNameParams;
    std::vector<std::string> mMacroNames;
    int32_t mSelectedSlot = 0;
    int32_t mCurrentSlot = 0;
    bool mHwEventBusy = false;
    bool mMacrosEditedByUser = false;
    int mPresetApplyDepth = 0;
    bool mReloadPending = false; // a controller name change during a preset apply, not reloaded yet
    int mDeferredLoadDepth = 0;
    bool mDeferredPresetChange = false; // a preset change held back by BeginDeferredLoads
    int32_t mDeferredSlotLoad = -1;     // the slot whose SetCurrentSlot load is held back, or -1
    uint64_t mWriteCount = 0; // the writes the pages asked of the controller
    std::map<uint32_t, MappableInfo> mMappables;
    std::map<uint32_t, std::vector<IParamSelectionView*>> mSelectors;
    ParamValueList mBaseValues;
    std::array<MappingSlot, kNbSlots> mSlots;
    InstrumentMappingTable mInstrumentInfo;
    bool mPartButtonsHeld = false;
    // The value each mappable last propagated.
    std::map<uint32_t, float> mAppliedMappableValues;
    bool mSlotButtonConsumed = false;

    std::function<void(const std::string&)> mHardwareTextSink;
    SlotSelectHandler mSlotSelectHandler;

    // Guards mBaseValues' changes and the snapshot's swap; the audio thread only tries it.
    mutable std::mutex mAudioMutex;
    std::unique_ptr<MappingSnapshot> mSnapshot;
    std::atomic<bool> mMappingInProgress[kNbMappingModes];
};

} // namespace Norvane::WrapperLib
