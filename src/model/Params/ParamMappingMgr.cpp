// The mapping pages: construction, lifecycle, parameter services, base values and the audio
// thread's snapshot.
#include "Params/ParamMappingMgr.h"

#include "Params/IParamManager.h"
#include "Params/InstrumentParamDesc.h"
#include "Params/ParamChangeOrigin.h"
#include "Params/ParamIds.h"
#include "Params/ReservedParamNames.h"

#include "CLog.h"

#include <algorithm>
#include <cstring>
#include <stdexcept>

namespace Norvane::WrapperLib {

namespace {
constexpr const char* kCategory = "parameters";
} // namespace

// ---- MappingSnapshot ----

const MappingSnapshot::Mappable* MappingSnapshot::FindMappable(uint32_t inId) const
{
    // The binary search needs mMappables in ascending id order. PublishSnapshotFrom appends
    // entries as it walks the manager's own mMappables, so that container has to iterate by
    // ascending id.
    auto found = std::lower_bound(mMappables.begin(), mMappables.end(), inId,
                                  [](const Mappable& inEntry, uint32_t inKey) { return inEntry.mId < inKey; });
    return found != mMappables.end() && found->mId == inId ? &*found : nullptr;
}

// The pointer leads into mDestinations, which PublishSnapshotFrom sorts and makes unique, and it
// is valid only as long as the snapshot. PublishSnapshotFrom also subtracts mDestinations.data()
// from it to get an index.
const MappingSnapshot::Destination* MappingSnapshot::FindDestination(uint32_t inId) const
{
    auto found = std::lower_bound(mDestinations.begin(), mDestinations.end(), inId,
                                  [](const Destination& inEntry, uint32_t inKey) { return inEntry.mId < inKey; });
    return found != mDestinations.end() && found->mId == inId ? &*found : nullptr;
}

// outIndex is also the index into mValues, since the two arrays run in parallel. It is left
// untouched when the id has no value.
bool MappingSnapshot::FindValue(uint32_t inId, size_t& outIndex) const
{
    auto found = std::lower_bound(mValueIds.begin(), mValueIds.end(), inId);
    if (found == mValueIds.end() || *found != inId)
        return false;
    outIndex = static_cast<size_t>(found - mValueIds.begin());
    return true;
}

// ---- Construction ----

ParamMappingMgr::ParamMappingMgr() : ParamMappingMgr(nullptr, nullptr, nullptr, nullptr) {}

// Any of the four may be null, as the default constructor shows. The parameter services test
// mParamManager and mDescriptors before each use and answer kNone, nullptr or nothing.
ParamMappingMgr::ParamMappingMgr(IParamManager* inParamManager,
                                 Norvane::JuceNorvaneLib::IMidiAssignmentManager* inMidiAssignments,
                                 InstrumentParamDescProxy* inDescriptors,
                                 Norvane::JuceNorvaneLib::OutputMidiManager* inOutputMidi)
    : mParamManager(inParamManager),
      mMidiAssignmentManager(inMidiAssignments),
      mDescriptors(inDescriptors),
      mOutputMidi(inOutputMidi)
{
    // Relaxed is enough, because no other thread can reach the object while it is being
    // constructed.
    for (auto& flag : mMappingInProgress)
        flag.store(false, std::memory_order_relaxed);
    // Room for 100 pairs up front, so that StoreBase does not reallocate while it holds
    // mAudioMutex until the list outgrows that.
    mBaseValues.reserve(100);
}

ParamMappingMgr::~ParamMappingMgr() = default;

// ---- Mapping modes and hardware slot buttons ----

bool ParamMappingMgr::IsMappingInProgress(size_t inMode) const
{
    // The acquire pairs with the release in SetMappingInProgress: a thread that sees the flag set
    // also sees what the setter wrote before it. A mode out of range reads as not in progress.
    return inMode < kNbMappingModes && mMappingInProgress[inMode].load(std::memory_order_acquire);
}

bool ParamMappingMgr::IsAnyMappingInProgress() const
{
    // The flags are read one after the other, so a mode that changes during the loop may be seen
    // in either state.
    for (const auto& flag : mMappingInProgress)
        if (flag.load(std::memory_order_acquire))
            return true;
    return false;
}

void ParamMappingMgr::SetMappingInProgress(size_t inMode, bool inInProgress)
{
    if (inMode < kNbMappingModes)
        mMappingInProgress[inMode].store(inInProgress, std::memory_order_release);
}

bool ParamMappingMgr::IsSlotFlagSet(size_t inSlot) const
{
    return inSlot < kNbSlots && mSlots[inSlot].mButtonHeld;
}

bool ParamMappingMgr::IsAnySlotFlagSet() const
{
    // Names slots 0 to 2 one by one, so a change of kNbSlots has to be followed here.
    return mSlots[0].mButtonHeld || mSlots[1].mButtonHeld || mSlots[2].mButtonHeld;
}

// Gives 0 when mCurrentSlot is no valid slot, the same index a slot without an instrument is set
// with.
uint32_t ParamMappingMgr::GetCurrentSlotInstrumentIndex() const
{
    return mCurrentSlot >= 0 && mCurrentSlot < static_cast<int32_t>(kNbSlots)
               ? static_cast<uint32_t>(mSlots[static_cast<size_t>(mCurrentSlot)].mInstrument)
               : 0;
}

// ---- Names ----

namespace {

// The length of NamePrefix(inName), found without making the prefix.
size_t NamePrefixLength(const std::string& inName)
{
    // Walks back over the trailing digits: "Macro12" stops at length 5, while "Osc2Tune" keeps its
    // full length because its digit is not at the end.
    size_t end = inName.size();
    // The decimal digits are '0' to '9' in every locale.
    while (end > 0 && inName[end - 1] >= '0' && inName[end - 1] <= '9')
        --end;
    // A name made of digits alone is its own prefix: "123" gives 3 rather than 0, and
    // NameNumberAfter then finds no digits left and returns 0.
    return end == 0 ? inName.size() : end;
}

// NameNumber of a name whose prefix is inPrefixLength characters long.
int64_t NameNumberAfter(const std::string& inName, size_t inPrefixLength)
{
    // A name without trailing digits has the number 0, so "Dest" and "Dest0" share both prefix and
    // number.
    if (inPrefixLength >= inName.size())
        return 0;
    int64_t number = 0;
    for (size_t i = inPrefixLength; i < inName.size(); ++i)
    {
        number = number * 10 + (inName[i] - '0');
        // Checked after every digit, so that a long run of digits cannot overflow the 64-bit
        // number: it is at most ten times INT32_MAX plus 9 when tested.
        if (number > INT32_MAX)
            return INT32_MAX;
    }
    return number;
}

} // namespace

// The key that ties names together: FindFamily is asked for the prefix of a mappable's mapping
// parameter, and SetCurrentSlot files mapping parameters in groups under the same prefix.
std::string ParamMappingMgr::NamePrefix(const std::string& inName)
{
    return inName.substr(0, NamePrefixLength(inName));
}

int64_t ParamMappingMgr::NameNumber(const std::string& inName)
{
    return NameNumberAfter(inName, NamePrefixLength(inName));
}

// The pointer leads into mFamilies and is kept in each MappableInfo, so mFamilies must not change
// while mMappables is in use. Init refills both, families first.
const MappingFamily* ParamMappingMgr::FindFamily(const std::string& inName) const
{
    for (const MappingFamily& family : mFamilies)
        if (family.mName == inName)
            return &family;
    return nullptr;
}

// A mappable with a mapped slot of 0 or more is pinned to it; a negative one follows mCurrentSlot.
// The ownership tests below therefore change their answer with mCurrentSlot, which has to be set
// before they are asked.
int32_t ParamMappingMgr::EffectiveSlot(const MappableInfo& inInfo) const
{
    return inInfo.mMappedSlot >= 0 ? inInfo.mMappedSlot : mCurrentSlot;
}

// The family's own destination slot wins over the mappable's; only kDestSlotCurrent falls back to
// EffectiveSlot.
int32_t ParamMappingMgr::DestinationSlot(const MappableInfo& inInfo) const
{
    if (inInfo.mFamily && inInfo.mFamily->mDestSlot != MappingFamily::kDestSlotCurrent)
        return inInfo.mFamily->mDestSlot;
    return EffectiveSlot(inInfo);
}

namespace {

// Whether a parameter name is the mappable's first name or, for a mappable with several, one of
// the nb_mapping names numbered from it; inFirstPrefix and inFirstNumber: NamePrefix's length and
// NameNumber of the first name.
bool NumberedFrom(const std::string& inName, const std::string& inFirst, size_t inFirstPrefix, int64_t inFirstNumber,
                  int32_t inNbMapping)
{
    // Without this test, a mappable with no amount name would own any parameter whose name is
    // empty.
    if (inFirst.empty())
        return false;
    if (inName == inFirst)
        return true;
    if (inNbMapping < 2)
        return false;
    // Compared in place: the mapping pages ask this for every mappable of every mapping parameter.
    const size_t namePrefix = NamePrefixLength(inName);
    // The lengths are compared first, so the characters are looked at only when both prefixes are
    // equally long.
    if (namePrefix != inFirstPrefix || inName.compare(0, namePrefix, inFirst, 0, inFirstPrefix) != 0)
        return false;
    // With a first name of "Dest5" and three mappings, "Dest5" to "Dest7" give offsets 0 to 2 and
    // match; "Dest4" gives -1 and "Dest8" gives 3, and both are refused.
    const int64_t offset = NameNumberAfter(inName, namePrefix) - inFirstNumber;
    return offset >= 0 && offset < inNbMapping;
}

} // namespace

// inSlot is the slot the mapping parameter belongs to. The slot test comes first because it is
// cheap, and the prefix length and number of the first name were worked out once in Init.
bool ParamMappingMgr::OwnsMappingParam(const std::string& inName, uint32_t inSlot, const MappableInfo& inInfo) const
{
    return EffectiveSlot(inInfo) == static_cast<int32_t>(inSlot) &&
           NumberedFrom(inName, inInfo.mMappingParam, inInfo.mMappingPrefixLength, inInfo.mMappingNumber,
                        inInfo.mNbMapping);
}

// The same test as OwnsMappingParam on the amount names. Both use mNbMapping, so a mappable owns
// as many amount names as mapping names.
bool ParamMappingMgr::OwnsAmountParam(const std::string& inName, uint32_t inSlot, const MappableInfo& inInfo) const
{
    return EffectiveSlot(inInfo) == static_cast<int32_t>(inSlot) &&
           NumberedFrom(inName, inInfo.mAmountParam, inInfo.mAmountPrefixLength, inInfo.mAmountNumber,
                        inInfo.mNbMapping);
}

// Turns a normalised value into an item number by truncation, held within 0 to n - 1. With 4
// items, 0.5 gives 2, and 1.0 gives 4, which is held to 3. A parameter without items gives 0.
// inParam must not be null.
int32_t ParamMappingMgr::ItemIndex(ParamInterface* inParam, float inValue)
{
    const int32_t n = static_cast<int32_t>(inParam->GetNbItems());
    if (n == 0)
        return 0;
    return std::min(std::max(static_cast<int32_t>(static_cast<float>(n) * inValue), 0), n - 1);
}

// Returns the first owner in the order of mMappables; outMappable is left as it was when there is
// none.
bool ParamMappingMgr::FindMappableOfAmountParam(const std::string& inName, uint32_t& outMappable, uint32_t inSlot) const
{
    for (const auto& [id, info] : mMappables)
        if (OwnsAmountParam(inName, inSlot, info))
        {
            outMappable = id;
            return true;
        }
    return false;
}

// ---- Parameter services ----

ParamInterface* ParamMappingMgr::Param(uint32_t inParamId) const
{
    if (!mParamManager || inParamId == kNone)
        return nullptr;
    // The quiet look-up first: the walks of the mapping pages ask for every mapping parameter. One
    // it misses is asked for again, so that the manager reports the miss as it always did.
    if (ParamInterface* param = mParamManager->FindParamInterface(inParamId))
        return param;
    // Only std::out_of_range becomes nullptr; any other exception goes on to the caller.
    try
    {
        return mParamManager->GetParamInterface(inParamId);
    }
    catch (const std::out_of_range&)
    {
        return nullptr;
    }
}

const ParamMappingMgr::ReservedIndices& ParamMappingMgr::Reserved()
{
    // Filled at the first call and shared by every manager from then on, so the names are looked
    // up once. The values go in by position: their order must stay that of the fields of
    // ReservedIndices, with the two state parameters last.
    static const ReservedIndices indices{
        ReservedParamIndex("MapAssignModeOn"),      ReservedParamIndex("MapControllerTab"),
        ReservedParamIndex("Macro Edited"),         ReservedParamIndex("MacroAssignIndex"),
        ReservedParamIndex("ControllerTabSelect1"), ReservedParamIndex("CurrentMapAssignTargetParamId"),
        ReservedStateParamIndex("MidiControllerName"), ReservedStateParamIndex("MIDI Controller")};
    return indices;
}

ParamInterface* ParamMappingMgr::ReservedParam(const char* inName) const
{
    return mParamManager ? ReservedParamAt(ReservedParamIndex(inName)) : nullptr;
}

ParamInterface* ParamMappingMgr::ReservedParamAt(uint32_t inIndex) const
{
    // The range test covers an index that stands for no reserved parameter, so callers only have
    // to test the pointer for null.
    if (!mParamManager || inIndex >= kNbReservedParamNames)
        return nullptr;
    return mParamManager->GetReservedParam(inIndex);
}

ParamInterface* ParamMappingMgr::ReservedStateParam(const char* inName) const
{
    return mParamManager ? ReservedStateParamAt(ReservedStateParamIndex(inName)) : nullptr;
}

ParamInterface* ParamMappingMgr::ReservedStateParamAt(uint32_t inIndex) const
{
    if (!mParamManager)
        return nullptr;
    // No range test is made here: an index the manager refuses with a standard exception ends as
    // nullptr, like a missing parameter.
    try
    {
        return mParamManager->GetReservedStateParam(inIndex, 0);
    }
    catch (const std::exception&)
    {
        return nullptr;
    }
}

uint32_t ParamMappingMgr::ReservedId(const char* inName) const
{
    ParamInterface* param = ReservedParam(inName);
    return param ? param->GetId() : kNone;
}

uint32_t ParamMappingMgr::ReservedIdAt(uint32_t inIndex) const
{
    ParamInterface* param = ReservedParamAt(inIndex);
    return param ? param->GetId() : kNone;
}

// A missing parameter and one that holds no float both read as 0, so a caller cannot tell them
// from a real 0.
float ParamMappingMgr::CurrentValue(uint32_t inParamId) const
{
    ParamInterface* param = Param(inParamId);
    const ParamValue* value = param ? param->GetValue() : nullptr;
    return value && value->IsFloat() ? value->GetFloat() : 0.0f;
}

// The descriptors know a parameter by an id local to its slot; MakeParamId turns it into the id
// used everywhere else. An empty name, a bad slot or an unknown name gives kNone.
uint32_t ParamMappingMgr::FindParam(uint32_t inSlot, const std::string& inName) const
{
    uint32_t local = 0;
    if (!mDescriptors || inName.empty() || inSlot >= kNbSlots || !mDescriptors->FindParamIdByName(inSlot, inName, local))
        return kNone;
    return MakeParamId(inSlot, local);
}

const ParamDescriptor* ParamMappingMgr::Descriptor(uint32_t inParamId) const
{
    if (!mDescriptors || inParamId == kNone)
        return nullptr;
    const ParamDescriptor& descriptor = mDescriptors->GetDescriptorFromParamId(inParamId);
    // The descriptors answer a miss with a reference to their shared empty descriptor, so it is
    // recognised by its address and not by its content.
    return &descriptor == &mDescriptors->mEmptyDescriptor ? nullptr : &descriptor;
}

// outSlot is written even when the slot is out of range, so it may be used only when true is
// returned. For kNone it is left untouched.
bool ParamMappingMgr::SlotOf(uint32_t inParamId, uint32_t& outSlot) const
{
    if (inParamId == kNone)
        return false;
    outSlot = GetSlotOfParamId(inParamId);
    return outSlot < kNbSlots;
}

namespace {

// A write the controller refused (a value of the wrong kind or size, an unknown parameter) is
// logged: nothing else would tell.
void ReportRefusedWrite(bool inWritten, uint32_t inParamId)
{
    if (!inWritten)
        NLOG(kCategory, kLogWarning, "the write of parameter ", inParamId, " was refused");
}

} // namespace

void ParamMappingMgr::Write(uint32_t inParamId, float inValue, uint32_t inOrigin)
{
    if (mParamManager && inParamId != kNone)
    {
        // Counted before the result is known, so a refused write counts as well.
        ++mWriteCount;
        ReportRefusedWrite(mParamManager->SetParamFromX(inOrigin, inParamId, ParamValue(inValue)), inParamId);
    }
}

void ParamMappingMgr::WriteReserved(const char* inName, float inValue, uint32_t inOrigin)
{
    const uint32_t id = ReservedId(inName);
    if (id != kNone)
        Write(id, inValue, inOrigin);
}

void ParamMappingMgr::WriteReservedAt(uint32_t inIndex, float inValue, uint32_t inOrigin)
{
    const uint32_t id = ReservedIdAt(inIndex);
    if (id != kNone)
        Write(id, inValue, inOrigin);
}

// For parameters that hold raw bytes rather than a float: ResetSlot uses it to write the 32-bit -1
// that empties a mapping parameter.
void ParamMappingMgr::WriteData(uint32_t inParamId, const void* inData, int32_t inSize, uint32_t inOrigin)
{
    if (!mParamManager || inParamId == kNone)
        return;
    ParamValue value;
    value.SetData(inData, inSize);
    ++mWriteCount;
    ReportRefusedWrite(mParamManager->SetParamFromX(inOrigin, inParamId, value), inParamId);
}

void ParamMappingMgr::Listen(uint32_t inSlot, uint32_t inParamId)
{
    if (inParamId == kNone || inSlot >= kNbSlots)
        return;
    // The set keeps a slot from adding the listener twice for one parameter. The id is recorded
    // before the parameter is looked up, so one that is not found stays recorded and is not asked
    // for again while it is in the set.
    if (!mSlots[inSlot].mListened.insert(inParamId).second)
        return;
    if (ParamInterface* param = Param(inParamId))
        param->AddListener(this);
}

// Leaves mListened alone: the caller must also take the id out of the slot's set, otherwise a
// later Listen would return early and add no listener.
void ParamMappingMgr::Unlisten(uint32_t inParamId)
{
    if (ParamInterface* param = Param(inParamId))
        param->RemoveListener(this);
}

// Files the parameter under the current slot, so that ResetSlot of that slot drops it again.
// Without a valid current slot nothing is listened to.
void ParamMappingMgr::ListenTo(uint32_t inParamId)
{
    if (inParamId != kNone && mCurrentSlot >= 0 && mCurrentSlot < static_cast<int32_t>(kNbSlots))
        Listen(static_cast<uint32_t>(mCurrentSlot), inParamId);
}

// ---- Base values ----

void ParamMappingMgr::SetBaseValues(const ParamValueList& inBaseValues)
{
    std::lock_guard<std::mutex> lock(mAudioMutex);
    mBaseValues = inBaseValues;
}

bool ParamMappingMgr::TryCopyBaseValues(ParamValueList& outBaseValues) const
{
    outBaseValues.clear();
    // Only tries the lock, so the calling thread never waits for one that is changing the list. On
    // failure the output is already empty and false tells the caller to do without.
    std::unique_lock<std::mutex> lock(mAudioMutex, std::try_to_lock);
    if (!lock.owns_lock())
        return false;
    // Inserting into the cleared list reuses its capacity, so nothing is allocated once the
    // caller's list is large enough.
    outBaseValues.insert(outBaseValues.end(), mBaseValues.begin(), mBaseValues.end());
    return true;
}

// Takes no lock, so it belongs on the thread that changes mBaseValues. The mutex held by the
// writers keeps their changes apart from the copy made in TryCopyBaseValues.
bool ParamMappingMgr::FindBase(uint32_t inParamId, float& outBase) const
{
    for (const auto& pair : mBaseValues)
        if (pair.first == inParamId)
        {
            outBase = pair.second;
            return true;
        }
    return false;
}

// Overwrites the pair of a known id rather than adding a second one, because every look-up stops
// at the first match.
void ParamMappingMgr::StoreBase(uint32_t inParamId, float inBase)
{
    std::lock_guard<std::mutex> lock(mAudioMutex);
    for (auto& pair : mBaseValues)
        if (pair.first == inParamId)
        {
            pair.second = inBase;
            return;
        }
    mBaseValues.emplace_back(inParamId, inBase);
}

void ParamMappingMgr::RemoveBase(uint32_t inParamId)
{
    std::lock_guard<std::mutex> lock(mAudioMutex);
    auto found = std::find_if(mBaseValues.begin(), mBaseValues.end(),
                              [&](const ParamValuePair& inPair) { return inPair.first == inParamId; });
    if (found != mBaseValues.end())
        mBaseValues.erase(found);
}

// The base is fixed at the first request and returned unchanged afterwards, even when mappings
// have moved the parameter. Taking the current value each time would add the amounts again: base
// 0.4 plus 0.2 gives 0.6, and 0.6 as the next base would give 0.8. StoreBase locks mAudioMutex
// itself, so the caller must not hold it.
float ParamMappingMgr::BaseOrCurrent(uint32_t inParamId)
{
    float base = 0.0f;
    if (FindBase(inParamId, base))
        return base;
    base = CurrentValue(inParamId);
    StoreBase(inParamId, base);
    return base;
}

// ---- The audio thread's snapshot ----

void ParamMappingMgr::PublishSnapshot()
{
    PublishSnapshotFrom(nullptr);
}

// Builds the new snapshot aside and swaps it in at the end, so the lock is held for the swap only.
// The order matters: first the mappables with their destination ids, then the sorted destinations
// with their pairs, then the value table, and last the ids are turned into indices. Passing
// inAllPairs saves a second walk when the caller already has the pairs; nullptr has them read
// here.
void ParamMappingMgr::PublishSnapshotFrom(const std::vector<MappedPair>* inAllPairs)
{
    auto snapshot = std::make_unique<MappingSnapshot>();
    // Every destination's sources, read once rather than in a walk of all mapping parameters each,
    // ordered by destination and, for each, in the order of the walk.
    std::vector<MappedPair> pairsOf = inAllPairs ? *inAllPairs : GetAllMappedPairs();
    // Stable, so that pairs of one destination stay in walk order: ComputeAt takes the first pair
    // of the moved mappable to decide whether it is a direct source.
    std::stable_sort(pairsOf.begin(), pairsOf.end(),
                     [](const MappedPair& inA, const MappedPair& inB) { return inA.mDestination < inB.mDestination; });
    // Sorted and made unique once filled.
    std::vector<uint32_t> valueIds;
    std::vector<uint32_t> destinations;
    // Without a valid current slot the snapshot is still published, but with no mappables, so
    // ComputeAt finds nothing to do.
    if (mCurrentSlot >= 0 && mCurrentSlot < static_cast<int32_t>(kNbSlots))
        for (const auto& [id, info] : mMappables)
        {
            const size_t first = snapshot->mMappableDestinations.size();
            // GetMappedParamId for n = 0 to nb_mapping - 1, in one pass over the group: the n-th
            // mapping parameter the mappable owns there holds its n-th destination. Destination
            // indices are filled once the destinations are sorted below.
            AppendMappedDestinations(id, info, info.mNbMapping, snapshot->mMappableDestinations);
            // A mappable without destinations gets no entry; FindMappable then returns nullptr for
            // it and ComputeAt ends at once.
            const size_t count = snapshot->mMappableDestinations.size() - first;
            if (count == 0)
                continue;
            destinations.insert(destinations.end(), snapshot->mMappableDestinations.begin() + static_cast<std::ptrdiff_t>(first),
                                snapshot->mMappableDestinations.end());
            MappingSnapshot::Mappable mappable;
            mappable.mId = id;
            mappable.mFirstDestination = static_cast<uint32_t>(first);
            mappable.mNbDestinations = static_cast<uint32_t>(count);
            snapshot->mMappables.push_back(mappable);
            valueIds.push_back(id);
        }
    // Two mappables may drive the same destination. It must appear once, and in order, for
    // FindDestination's binary search.
    std::sort(destinations.begin(), destinations.end());
    destinations.erase(std::unique(destinations.begin(), destinations.end()), destinations.end());
    snapshot->mDestinations.reserve(destinations.size());
    for (uint32_t destination : destinations)
    {
        MappingSnapshot::Destination entry;
        entry.mId = destination;
        const ParamDescriptor* descriptor = Descriptor(destination);
        // Marks a destination that is itself a mappable, from which ComputeAt goes on to that
        // one's own destinations.
        entry.mIsMappable = descriptor && descriptor->mMappable;
        entry.mFirstPair = static_cast<uint32_t>(snapshot->mPairs.size());
        // Finds the start of this destination's run in the sorted pairs. All of its sources are
        // taken, not just the mappable that led to it, because the sum needs every contribution.
        auto pair = std::lower_bound(pairsOf.begin(), pairsOf.end(), destination,
                                     [](const MappedPair& inEntry, uint32_t inKey) { return inEntry.mDestination < inKey; });
        for (; pair != pairsOf.end() && pair->mDestination == destination; ++pair)
        {
            // A pair without a source contributes nothing, and kNone must not enter the value
            // table.
            if (pair->mSource == kNone)
                continue;
            MappingSnapshot::Pair entryPair;
            entryPair.mSource = pair->mSource;
            entryPair.mAmount = pair->mAmount;
            snapshot->mPairs.push_back(entryPair);
            valueIds.push_back(pair->mSource);
            // A pair without an amount is a direct source, so there is no amount value to keep.
            if (pair->mAmount != kNone)
                valueIds.push_back(pair->mAmount);
        }
        entry.mNbPairs = static_cast<uint32_t>(snapshot->mPairs.size()) - entry.mFirstPair;
        snapshot->mDestinations.push_back(entry);
        valueIds.push_back(destination);
    }
    // One cell per id, also for a parameter that is mappable, source and destination at once.
    // FindValue needs the order.
    std::sort(valueIds.begin(), valueIds.end());
    valueIds.erase(std::unique(valueIds.begin(), valueIds.end()), valueIds.end());
    snapshot->mValueIds = std::move(valueIds);
    // Atomics can be neither copied nor moved, so they sit in a fixed array. RefreshSnapshotValue
    // can then store into a cell while another thread reads it.
    snapshot->mValues = std::make_unique<std::atomic<float>[]>(snapshot->mValueIds.size());
    for (size_t i = 0; i < snapshot->mValueIds.size(); ++i)
        snapshot->mValues[i].store(CurrentValue(snapshot->mValueIds[i]), std::memory_order_relaxed);
    size_t index = 0;
    for (auto& destination : snapshot->mDestinations)
    {
        // The result needs no test: each destination id went into valueIds above. The same holds
        // for the source of each pair.
        snapshot->FindValue(destination.mId, index);
        destination.mValue = static_cast<uint32_t>(index);
    }
    for (auto& pair : snapshot->mPairs)
    {
        snapshot->FindValue(pair.mSource, index);
        pair.mSourceValue = static_cast<uint32_t>(index);
        // A direct pair keeps its default mAmountValue, so mAmount must be tested against kNone
        // before that index is used.
        if (pair.mAmount != kNone && snapshot->FindValue(pair.mAmount, index))
            pair.mAmountValue = static_cast<uint32_t>(index);
    }
    // Overwrites each id in place with its position in mDestinations, which is final only now that
    // the list is sorted and filled. From here on mMappableDestinations holds indices and no
    // longer ids.
    for (uint32_t& destination : snapshot->mMappableDestinations)
    {
        const MappingSnapshot::Destination* entry = snapshot->FindDestination(destination);
        destination = static_cast<uint32_t>(entry - snapshot->mDestinations.data());
    }

    // Declared outside the locked block, so the previous snapshot is freed after the mutex is
    // released. A long deletion under the lock would make the attempts in ComputeMappedValues
    // fail.
    std::unique_ptr<MappingSnapshot> old;
    {
        std::lock_guard<std::mutex> lock(mAudioMutex);
        old = std::move(mSnapshot);
        mSnapshot = std::move(snapshot);
    }
}

// Brings a changed value to the audio thread without building a new snapshot. A parameter that
// takes part in no mapping has no cell and is ignored.
void ParamMappingMgr::RefreshSnapshotValue(uint32_t inParamId, float inValue)
{
    // Only the message thread replaces the snapshot, so reading the pointer here needs no lock.
    size_t index = 0;
    if (mSnapshot && mSnapshot->FindValue(inParamId, index))
        mSnapshot->mValues[index].store(inValue, std::memory_order_relaxed);
}

// The lock is only tried, and once taken is held for the whole walk, so the snapshot cannot be
// replaced under it. If it is busy, there is no snapshot or the value is not a float, the lists
// stay as they are. None of them is cleared here: entries left in ioScratch would win over the
// snapshot's values.
void ParamMappingMgr::ComputeMappedValues(uint32_t inSourceParamId, const ParamValue& inNewValue,
                                          ParamValueList& outMappedValues, ParamValueList& ioBaseValues,
                                          ParamValueList& ioScratch)
{
    std::unique_lock<std::mutex> lock(mAudioMutex, std::try_to_lock);
    if (!lock.owns_lock() || !mSnapshot || !inNewValue.IsFloat())
        return;
    ComputeAt(*mSnapshot, inSourceParamId, inNewValue.GetFloat(), outMappedValues, ioBaseValues, ioScratch, 0);
}

// Works out each destination of one mappable as its base plus the contributions of its sources,
// then calls itself for a destination that is mappable too. Results are appended in walk order, so
// an id may occur more than once in outValues.
void ParamMappingMgr::ComputeAt(const MappingSnapshot& inSnapshot, uint32_t inMappable, float inValue,
                                ParamValueList& outValues, ParamValueList& ioBaseValues, ParamValueList& ioScratch,
                                int inDepth) const
{
    // Also ends loops: if A drives B and B drives A, the walk would otherwise never stop.
    if (inDepth >= kMaxChainDepth)
        return;
    const MappingSnapshot::Mappable* mappable = inSnapshot.FindMappable(inMappable);
    if (!mappable)
        return;
    const auto valueOf = [&](uint32_t inId, uint32_t inIndex) {
        // A value met earlier in this walk wins over the snapshot's.
        for (const auto& entry : ioScratch)
            if (entry.first == inId)
                return entry.second;
        return inSnapshot.Value(inIndex);
    };
    for (uint32_t d = 0; d < mappable->mNbDestinations; ++d)
    {
        const MappingSnapshot::Destination& destination =
            inSnapshot.mDestinations[inSnapshot.mMappableDestinations[mappable->mFirstDestination + d]];
        const MappingSnapshot::Pair* pairs = inSnapshot.mPairs.data() + destination.mFirstPair;

        // The base: a direct source sets it; otherwise the list's (added as the current value).
        float base = 0.0f;
        bool direct = false;
        // Only the first pair of the moved mappable is looked at. If it has no amount, the
        // mappable sets the base itself; otherwise it only adds to the base.
        for (uint32_t p = 0; p < destination.mNbPairs; ++p)
            if (pairs[p].mSource == inMappable)
            {
                direct = pairs[p].mAmount == kNone;
                break;
            }
        auto found = std::find_if(ioBaseValues.begin(), ioBaseValues.end(),
                                  [&](const ParamValuePair& inPair) { return inPair.first == destination.mId; });
        if (direct)
        {
            // A direct source replaces the base, and the list takes it over so that later moves of
            // other sources start from it.
            base = inValue;
            if (found != ioBaseValues.end())
                found->second = base;
            else
                ioBaseValues.emplace_back(destination.mId, base);
        }
        else if (found != ioBaseValues.end())
            base = found->second;
        else
        {
            // The first time a destination is met, the snapshot's value becomes its base. It is
            // stored at once, since that value may already contain contributions the next time.
            base = inSnapshot.Value(destination.mValue);
            ioBaseValues.emplace_back(destination.mId, base);
        }

        // The moved mappable contributes with its new value.
        float sum = 0.0f;
        for (uint32_t p = 0; p < destination.mNbPairs; ++p)
        {
            const MappingSnapshot::Pair& pair = pairs[p];
            if (pair.mAmount == kNone)
                continue;
            const float source = pair.mSource == inMappable ? inValue : valueOf(pair.mSource, pair.mSourceValue);
            // An amount of 0.5 is neutral and the range 0 to 1 stands for -1 to +1. With a source
            // of 0.8, an amount of 0.75 adds 2 * 0.25 * 0.8 = 0.4, and 0.25 takes away 0.4.
            sum += 2.0f * (inSnapshot.Value(pair.mAmountValue) - 0.5f) * source;
        }
        // Held only after all contributions are added, so opposite ones can cancel first: base 0.7
        // with +0.6 and -0.4 gives 0.9, not 0.6.
        const float value = std::min(std::max(base + sum, 0.0f), 1.0f);
        outValues.emplace_back(destination.mId, value);
        // Direct sources get the base and not the sum, so a control that stands for the
        // destination shows the value without the amounts.
        for (uint32_t p = 0; p < destination.mNbPairs; ++p)
            if (pairs[p].mAmount == kNone)
                outValues.emplace_back(pairs[p].mSource, base);
        if (destination.mIsMappable)
        {
            // Stored before the next level starts, so that destinations handled later, there or in
            // this loop, use the new value of this source rather than the snapshot's.
            ioScratch.emplace_back(destination.mId, value);
            ComputeAt(inSnapshot, destination.mId, value, outValues, ioBaseValues, ioScratch, inDepth + 1);
        }
    }
}

// ---- Selectors ----

void ParamMappingMgr::AddSelector(uint32_t inMappable, IParamSelectionView* inSelector)
{
    // Init makes an entry for each mappable, so a selector for any other id is dropped, as is a
    // null one. The same selector may be added twice.
    auto found = mSelectors.find(inMappable);
    if (found != mSelectors.end() && inSelector)
        found->second.push_back(inSelector);
}

// Removes the selector under every mappable and every time it occurs. It has to be called before
// the view goes away, since ShowOnSelectors and ClearAllSelectors call through the stored
// pointers.
void ParamMappingMgr::RemoveSelector(IParamSelectionView* inSelector)
{
    for (auto& entry : mSelectors)
        entry.second.erase(std::remove(entry.second.begin(), entry.second.end(), inSelector), entry.second.end());
}

void ParamMappingMgr::ShowOnSelectors(uint32_t inMappable, const std::string& inText)
{
    auto found = mSelectors.find(inMappable);
    if (found == mSelectors.end())
        return;
    for (IParamSelectionView* selector : found->second)
    {
        selector->SetDisplayedText(inText);
        selector->Repaint();
    }
}

void ParamMappingMgr::ClearAllSelectors()
{
    for (auto& entry : mSelectors)
        for (IParamSelectionView* selector : entry.second)
        {
            selector->SetDisplayedText(std::string());
            selector->Repaint();
        }
}

// ---- Lifecycle ----

void ParamMappingMgr::AttachPresetManager(IMappingPresets* inPresetManager)
{
    if (inPresetManager)
    {
        Init(inPresetManager);
        return;
    }
    Detach();
}

// The families are loaded before the mappables, as each mappable keeps a pointer to its family.
// Without descriptors it stops with mMappables empty, which makes SetCurrentSlot a no-op.
void ParamMappingMgr::Init(IMappingPresets* inPresetManager)
{
    mPresetManager = inPresetManager;
    if (mPresetManager)
        mPresetManager->AddListener(this);

    // A controller initialised again reads the file again, not on top of the first read.
    mFamilies.clear();
    mInstrumentInfo = InstrumentMappingTable();
    LoadConfig();

    mMappables.clear();
    mSelectors.clear();
    mMacros.clear();
    mMacroNameParams.clear();
    if (!mDescriptors)
        return;

    // A slot counts parameters only when it has descriptors: their lists are read directly rather
    // than through a slot look-up for each parameter.
    const size_t nbVst = mDescriptors->GetNbVstParams(0);
    const ParamDescriptorList* vstDescriptors =
        nbVst > 0 ? &mDescriptors->GetInstrumentParamDesc(0).mVstParamDescriptors : nullptr;
    // A run of MIDI-CC helpers without a descriptor of their own shares one prototype: a run that
    // is not mappable is passed by at once.
    for (uint32_t i = 0; i < nbVst;)
    {
        const ParamDescriptor& descriptor = vstDescriptors->Peek(i); // reads no name
        const uint32_t end = static_cast<uint32_t>(std::min<size_t>(vstDescriptors->PeekRunEnd(i), nbVst));
        if (!descriptor.mMappable)
        {
            i = end;
            continue;
        }
        // The descriptor read for the first index stands for the whole run. The inner loop moves i
        // itself, so the outer one goes on after the run.
        for (; i < end; ++i)
        {
            const std::string familyName = NamePrefix(descriptor.mMappingParamName);
            if (const MappingFamily* family = FindFamily(familyName))
            {
                MappableInfo& info = mMappables[i];
                info = MappableInfo{family, descriptor.mMappingParamName, descriptor.mAmountParamName,
                                    descriptor.mNbMapping, descriptor.mMappedSlot};
                // Worked out once here because NumberedFrom needs them for every mappable and
                // parameter it compares. They must be redone if either name changes.
                info.mMappingPrefixLength = NamePrefixLength(info.mMappingParam);
                info.mMappingNumber = NameNumberAfter(info.mMappingParam, info.mMappingPrefixLength);
                info.mAmountPrefixLength = NamePrefixLength(info.mAmountParam);
                info.mAmountNumber = NameNumberAfter(info.mAmountParam, info.mAmountPrefixLength);
                // Looking the id up creates its empty list, without which AddSelector would refuse
                // the mappable.
                mSelectors[i];
            }
            else
            {
                NLOG(kCategory, kLogError, "Couldn't find parameter ", familyName,
                     " in the list of mapped parameters.");
            }
            // Depends on the number of mappings alone, so a parameter whose family was not found
            // still counts as a macro.
            if (descriptor.mNbMapping > 1)
                mMacros.push_back(i);
        }
    }

    const size_t nbInternal = mDescriptors->GetNbInternalParams(0);
    const ParamDescriptor* internalDescriptors =
        nbInternal > 0 ? mDescriptors->GetInstrumentParamDesc(0).mInternalParamDescriptors.data() : nullptr;
    for (uint32_t i = 0; i < nbInternal; ++i)
    {
        const uint32_t id = i | kInternalParamBit;
        if (internalDescriptors[i].mIsMacroNameParam)
        {
            mMacroNameParams.push_back(id);
            // Before any slot is current, mCurrentSlot may be negative; the parameter is then
            // filed under slot 0.
            Listen(static_cast<uint32_t>(std::max(mCurrentSlot, 0)), id);
        }
    }
    // Having no name parameters at all is allowed and logs nothing: each macro gets kNone in its
    // place.
    if (mMacroNameParams.empty())
        mMacroNameParams.assign(mMacros.size(), kNone);
    if (mMacroNameParams.size() != mMacros.size())
    {
        NLOG(kCategory, kLogError, "There is ", mMacros.size(), " macro parameters, but there is ",
             mMacroNameParams.size(),
             " parameters to give the name of these macros. These numbers should be equal.");
        // Cut or filled up with kNone, so that mMacros, mMacroNameParams and mMacroNames can be
        // read with the same index.
        mMacroNameParams.resize(mMacros.size(), kNone);
    }
    mMacroNames.assign(mMacros.size(), std::string());

    if (mMappables.empty())
        return;
    // Every reserved parameter may be missing: what needs it is skipped.
    for (ParamInterface* param : ControlParams())
        param->AddListener(this);
}

// Used by both Init and Detach, so that listeners are removed from the same set they were added
// to. Parameters that do not exist are left out.
std::vector<ParamInterface*> ParamMappingMgr::ControlParams() const
{
    const ReservedIndices& reserved = Reserved();
    std::vector<ParamInterface*> found = {Param(kMidiLearnParamId), ReservedStateParamAt(reserved.mMidiControllerName),
                                          ReservedParamAt(reserved.mMapAssignModeOn),
                                          ReservedParamAt(reserved.mMapControllerTab),
                                          ReservedParamAt(reserved.mMacroEdited),
                                          ReservedParamAt(reserved.mMacroAssignIndex)};
    // Only the first of three tab parameters is looked up by name; the other two are taken from
    // the next two ids.
    if (ParamInterface* first = ReservedParamAt(reserved.mControllerTabSelect1))
        for (uint32_t k = 0; k < 3; ++k)
            found.push_back(Param(first->GetId() + k));
    found.erase(std::remove(found.begin(), found.end(), nullptr), found.end());
    return found;
}

void ParamMappingMgr::Detach()
{
    // Has to come before mMappables is cleared: Init adds these listeners only when there are
    // mappables.
    if (!mMappables.empty())
    {
        for (ParamInterface* param : ControlParams())
            param->RemoveListener(this);
    }
    // Init filed these under whichever slot was current at that time, so each slot's set is
    // searched.
    for (uint32_t id : mMacroNameParams)
        if (id != kNone)
            for (MappingSlot& slot : mSlots)
                if (slot.mListened.erase(id))
                    Unlisten(id);
    if (mPresetManager)
        mPresetManager->RemoveListener(this);
    mPresetManager = nullptr;
    mMappables.clear();
    mSelectors.clear();
    std::unique_ptr<MappingSnapshot> old;
    {
        std::lock_guard<std::mutex> lock(mAudioMutex);
        // With no snapshot left, ComputeMappedValues returns at once. As when publishing, the old
        // one is freed after the lock is released.
        old = std::move(mSnapshot);
    }
}

bool ParamMappingMgr::SetCurrentSlot(uint32_t inSlot, uint32_t inInstrumentIndex)
{
    if (mMappables.empty())
        return true;
    if (inSlot >= kNbSlots)
        return false;
    // Slot 0 is never left without an instrument: index 0 becomes 1 there, while for the other
    // slots 0 means empty.
    if (inSlot == 0 && inInstrumentIndex == 0)
        inInstrumentIndex = 1;
    // What is held back loads the pages as they were before this slot's groups are made anew.
    FlushDeferredLoads();
    // Set before the groups are made, because EffectiveSlot uses it for mappables that follow the
    // current slot.
    mCurrentSlot = static_cast<int32_t>(inSlot);
    MappingSlot& slot = mSlots[inSlot];
    slot.mGroups.clear();
    if (inInstrumentIndex != 0 && mDescriptors)
    {
        const size_t nbInternal = mDescriptors->GetNbInternalParams(inSlot);
        const ParamDescriptor* internalDescriptors =
            nbInternal > 0 ? mDescriptors->GetInstrumentParamDesc(inSlot).mInternalParamDescriptors.data() : nullptr;
        for (uint32_t i = 0; i < nbInternal; ++i)
        {
            const uint32_t id = MakeParamId(inSlot, i) | kInternalParamBit;
            const ParamDescriptor& descriptor = internalDescriptors[i];
            if (descriptor.mIsMappingParam)
            {
                MappingGroup& group = slot.mGroups[NamePrefix(descriptor.mName)];
                group.mMappingParams.push_back(id);
                uint32_t source = kNone;
                for (const auto& [mappable, info] : mMappables)
                    if (OwnsMappingParam(descriptor.mName, inSlot, info))
                    {
                        source = mappable;
                        break;
                    }
                // Pushed even when no mappable owns the parameter, as kNone, so that mSources and
                // mMappingParams keep the same index.
                group.mSources.push_back(source);
            }
            else if (descriptor.mIsMappingAmountParam)
            {
                uint32_t mappable = kNone;
                if (!FindMappableOfAmountParam(descriptor.mName, mappable, inSlot))
                    continue;
                // The family's name equals the prefix of the mappable's mapping parameter, so this
                // is the same group the mapping parameters were filed in above.
                MappingGroup& group = slot.mGroups[mMappables[mappable].mFamily->mName];
                group.mAmountParams.push_back(id);
                Listen(inSlot, id);
            }
        }
    }
    // Brings the amount list to the length of the mapping list, so that both can be read with one
    // index; missing amounts are kNone.
    for (auto& entry : slot.mGroups)
        entry.second.mAmountParams.resize(entry.second.mMappingParams.size(), kNone);
    slot.mInstrument = static_cast<int32_t>(inInstrumentIndex);
    // While loads are held back, only the slot is remembered and the selected slot becomes current
    // again. The snapshot is still published, since the groups have already changed.
    if (mDeferredLoadDepth > 0)
    {
        mDeferredSlotLoad = static_cast<int32_t>(inSlot);
        mCurrentSlot = mSelectedSlot;
        PublishSnapshot();
        return true;
    }
    LoadSlotPage(inSlot);
    return true;
}

// Makes the slot current only for the time of the load, then returns to mSelectedSlot. The
// snapshot is published last because it is built for the current slot.
void ParamMappingMgr::LoadSlotPage(uint32_t inSlot)
{
    mCurrentSlot = static_cast<int32_t>(inSlot);
    // A slot whose mapping parameters hold nothing yet (a new instrument) starts from its page.
    LoadCurrentSlot(!SlotHoldsMappings(inSlot));
    mCurrentSlot = mSelectedSlot;
    const uint32_t tab = ReservedIdAt(Reserved().mMapControllerTab);
    if (tab != kNone)
        Write(tab, static_cast<float>(mSelectedSlot) * 0.5f, ParamChangeOrigin::kProgram);
    PublishSnapshot();
}

// One mapping parameter with a destination in any slot is enough. LoadSlotPage then leaves the
// slot's mappings in place of the page's start values.
bool ParamMappingMgr::SlotHoldsMappings(uint32_t inSlot) const
{
    if (inSlot >= kNbSlots)
        return false;
    for (const auto& [name, group] : mSlots[inSlot].mGroups)
        for (uint32_t mappingParam : group.mMappingParams)
            if (GetMappedDestination(mappingParam, MappingFamily::kDestSlotAny) != kNone)
                return true;
    return false;
}

// Order matters: the slot's own listeners, base values and groups go first, then mappings
// elsewhere that lead into it are emptied, then listeners other slots keep on its parameters. The
// snapshot is rebuilt at the end from what is left.
bool ParamMappingMgr::ResetSlot(uint32_t inSlot)
{
    if (inSlot >= kNbSlots)
        return true;
    ClearAllSelectors();
    MappingSlot& slot = mSlots[inSlot];
    for (uint32_t id : slot.mListened)
    {
        Unlisten(id);
        RemoveBase(id);
    }
    slot.mListened.clear();
    slot.mGroups.clear();

    const int32_t none = -1;
    for (MappingSlot& other : mSlots)
        for (auto& [name, group] : other.mGroups)
            for (size_t j = 0; j < group.mMappingParams.size(); ++j)
            {
                // A mapping parameter without an owner has the source kNone, which is no mappable,
                // and is passed over.
                auto found = mMappables.find(group.mSources[j]);
                if (found == mMappables.end())
                    continue;
                const MappableInfo& info = found->second;
                // The rule of EffectiveSlot, with the slot being reset in place of the current
                // one: a mappable that is not pinned counts as working on this slot.
                const int32_t effective = info.mMappedSlot >= 0 ? info.mMappedSlot : static_cast<int32_t>(inSlot);
                const int32_t destSlot =
                    info.mFamily->mDestSlot != MappingFamily::kDestSlotCurrent ? info.mFamily->mDestSlot : effective;
                const uint32_t current = GetMappedDestination(group.mMappingParams[j], destSlot);
                // Empties a mapping that is meant for this slot, and also one whose destination
                // lies in it although its family points elsewhere.
                if (destSlot == static_cast<int32_t>(inSlot) ||
                    (current != kNone && GetSlotOfParamId(current) == inSlot))
                    WriteData(group.mMappingParams[j], &none, sizeof(none), ParamChangeOrigin::kProgram);
            }
    for (MappingSlot& other : mSlots)
        for (auto it = other.mListened.begin(); it != other.mListened.end();)
        {
            if (GetSlotOfParamId(*it) == inSlot)
            {
                Unlisten(*it);
                RemoveBase(*it);
                // Erasing from the set invalidates the iterator, so the loop goes on from the one
                // erase returns.
                it = other.mListened.erase(it);
            }
            else
                ++it;
        }
    PublishSnapshot();
    return true;
}

} // namespace Norvane::WrapperLib
