// The mapping pages: loading a slot's page, the value model, part macros and hardware chains.
#include "Params/ParamMappingMgr.h"

#include "Params/IParamManager.h"
#include "Params/InstrumentIds.h"
#include "Params/InstrumentParamDesc.h"
#include "Params/ParamChangeOrigin.h"
#include "Params/ParamIds.h"
#include "actions/ISamplesManager.h"

#include "CLog.h"
#include "MidiConfig/IMidiAssignmentManager.h"

#include <algorithm>
#include <cstring>
#include <stdexcept>

namespace Norvane::WrapperLib {

namespace {

constexpr const char* kCategory = "parameters";
// Controller name that changes the default macro layout: LoadCurrentSlot exchanges entries 5 and 7
// for it, and FlushDeferredLoadsForController therefore treats a switch to or from it as one that
// can alter the mapping.
constexpr const char* kSwappingController = "Padrail Pro";

// A condition has several optional comparison fields, and one that still holds this marker takes
// no part. The test is exact, so the marker has to be stored as it is and not computed.
bool Given(float inValue)
{
    return inValue != kMappingValueNotGiven;
}

} // namespace

// Gives the index into a family's mDestinations. The result is not checked against the number of
// pages, so callers have to do that, as LoadCurrentSlot does. An unknown kind is logged and then
// thrown as std::out_of_range.
int32_t ParamMappingMgr::GetCurrentMappingPage(int32_t inKind) const
{
    switch (inKind)
    {
    case MappingFamily::kDefault:
        return 0;
    case MappingFamily::kPerInstrument:
        // The slot is clamped before it is used as an index: -1 reads slot 0 and 5 reads slot 2.
        // The per-slot case below returns mCurrentSlot unclamped.
        return mSlots[static_cast<size_t>(std::min(std::max(mCurrentSlot, 0), 2))].mInstrument;
    case MappingFamily::kPerSlot:
        return mCurrentSlot;
    default:
        NLOG(kCategory, kLogError, NLOG_LOCATION, "unknown param mapping type", inKind);
        throw std::out_of_range("unknown param mapping type" + std::to_string(inKind));
    }
}

// Turns the value of the reserved controller parameter into its item text. A missing parameter, an
// empty item list or an item without a text gives an empty string, while a value that is not a
// float counts as 0.
std::string ParamMappingMgr::GetCurrentMidiControllerName() const
{
    ParamInterface* param = ReservedStateParamAt(Reserved().mMidiController);
    if (!param)
        return std::string();
    const int32_t n = static_cast<int32_t>(param->GetNbItems());
    if (n == 0)
        return std::string();
    const ParamValue* value = param->GetValue();
    const int32_t item = ItemIndex(param, value && value->IsFloat() ? value->GetFloat() : 0.0f);
    const ParamDescriptor* descriptor = Descriptor(param->GetId());
    if (!descriptor || static_cast<size_t>(item) >= descriptor->mItemTexts.size())
        return std::string();
    return descriptor->mItemTexts[static_cast<size_t>(item)];
}

uint32_t ParamMappingMgr::GetMappedDestination(uint32_t inMappingParam, int32_t inDestSlot) const
{
    return MappedDestinationOf(Param(inMappingParam), inDestSlot);
}

// Decodes the mapping stored as data in a mapping parameter. The first four bytes hold a signed
// integer, where -1 means unmapped. For kDestSlotAny it is a complete parameter id, otherwise an
// index within the slot: 12 with destination slot 1 becomes MakeParamId(1, 12), provided slot 1
// has more than 12 parameters.
uint32_t ParamMappingMgr::MappedDestinationOf(ParamInterface* inMappingParam, int32_t inDestSlot) const
{
    const ParamValue* value = inMappingParam ? inMappingParam->GetValue() : nullptr;
    if (!value || !value->IsData())
        return kNone;
    const void* data = nullptr;
    uint32_t size = 0;
    value->GetData(data, size);
    if (!data || size < sizeof(int32_t))
        return kNone;
    int32_t stored = -1;
    // Copied instead of read through a cast pointer, because nothing here guarantees the alignment
    // of the data. Bytes after the first four are ignored.
    std::memcpy(&stored, data, sizeof(stored));
    if (stored == -1)
        return kNone;
    if (inDestSlot == MappingFamily::kDestSlotAny)
        return static_cast<uint32_t>(stored);
    // The index is checked against the slot's parameter count at the time of reading, so a mapping
    // stored when the slot had more parameters reads as unmapped instead of giving an id that does
    // not exist.
    if (inDestSlot < 0 || inDestSlot >= static_cast<int32_t>(kNbSlots) || stored < 0 || !mDescriptors ||
        static_cast<uint32_t>(stored) >= mDescriptors->GetNbVstParams(static_cast<uint32_t>(inDestSlot)))
        return kNone;
    return MakeParamId(static_cast<uint32_t>(inDestSlot), static_cast<uint32_t>(stored));
}

// Writes the format that MappedDestinationOf reads: the whole id for kDestSlotAny, otherwise the
// index within the slot. A destination that does not belong to the slot is logged and the stored
// mapping stays as it was.
void ParamMappingMgr::SetMappingParam(uint32_t inMappingParam, int32_t inDestSlot, uint32_t inDestination)
{
    int32_t stored = -1;
    // The unmapped case skips the slot checks below, since kNone belongs to no slot. It relies on
    // kNone converting to the -1 that the reader takes as unmapped.
    if (inDestination == kNone || inDestSlot == MappingFamily::kDestSlotAny)
        stored = static_cast<int32_t>(inDestination);
    else
    {
        // The order matters: the slot range and mDescriptors are tested before GetNbVstParams is
        // called with them.
        const bool valid = inDestSlot >= 0 && inDestSlot < static_cast<int32_t>(kNbSlots) &&
                           !InternalParamIds::IsInternalParam(inDestination) &&
                           GetSlotOfParamId(inDestination) == static_cast<uint32_t>(inDestSlot) && mDescriptors &&
                           GetIndexInSlot(inDestination) < mDescriptors->GetNbVstParams(static_cast<uint32_t>(inDestSlot));
        if (!valid)
        {
            NLOG(kCategory, kLogError, "Can't set mapping: paramid ", inDestination, " doesn't belong to slot ",
                 inDestSlot);
            return;
        }
        stored = static_cast<int32_t>(GetIndexInSlot(inDestination));
    }
    WriteData(inMappingParam, &stored, sizeof(stored), ParamChangeOrigin::kProgram);
}

// Picks the parameter name for one entry of a page. Conditions are tried in order and the first
// that holds gives its mParam; a failed one with an mElseParam also ends the search, so later
// conditions are reached only past failed ones without it. If none decides, the entry's own name
// is used. The returned name may be empty, which LoadCurrentSlot takes as an order to unmap.
std::string ParamMappingMgr::EvaluateConditions(const MappingDest& inDest, uint32_t inDestSlot) const
{
    const auto logMissing = [&](const std::string& inName) {
        NLOG(kCategory, kLogError, "ParamMappingMgr: Can't find parameter '", inName, "' in slot ", mCurrentSlot);
    };
    for (const MappingCondition& condition : inDest.mConditions)
    {
        // Without the tested parameter the whole evaluation stops at the entry's own name. A
        // missing second or third parameter is milder: it is logged and the result so far stands.
        ParamInterface* tested = Param(FindParam(inDestSlot, condition.mIf));
        if (!tested)
        {
            logMissing(condition.mIf);
            return inDest.mName;
        }
        const float value = CurrentValue(tested->GetId());
        // Starts true, so a condition that gives no comparison value holds as soon as its
        // parameter exists.
        bool result = true;
        const ParamDescriptor* descriptor = Descriptor(tested->GetId());
        // For a sample object the float value says nothing, so the test is whether its data holds
        // a path. The comparison fields are not looked at, and a condition without mSampleActive
        // fails here even when a sample is loaded.
        if (descriptor && descriptor->HasFlag(ParamDescriptor::kIsAudioSampleObject))
        {
            bool hasPath = false;
            if (const ParamValue* data = tested->GetValue(); data && data->IsData())
            {
                const void* bytes = nullptr;
                uint32_t size = 0;
                data->GetData(bytes, size);
                hasPath = Norvane::JuceNorvaneLib::ISamplesManager::AudioSample(bytes, size).mPathLength > 0;
            }
            // For other parameters just the first given field counts, in the order discrete, not
            // discrete, exact, greater than. The last one includes its limit: mGreaterThan 0.5
            // holds for a value of 0.5.
            result = condition.mSampleActive && hasPath;
        }
        else if (Given(condition.mDiscreteValue))
            result = condition.mDiscreteValue == static_cast<float>(ItemIndex(tested, value));
        else if (Given(condition.mNotDiscreteValue))
            result = condition.mNotDiscreteValue != static_cast<float>(ItemIndex(tested, value));
        else if (Given(condition.mValue))
            result = value == condition.mValue;
        else if (Given(condition.mGreaterThan))
            result = value >= condition.mGreaterThan;

        // The second clause can only narrow the result, as each branch combines it with &&. Its
        // limits are inclusive too, and again the first given field wins.
        if (!condition.mAndIf.empty())
        {
            ParamInterface* second = Param(FindParam(inDestSlot, condition.mAndIf));
            if (!second)
                logMissing(condition.mAndIf);
            else
            {
                const float x = CurrentValue(second->GetId());
                if (Given(condition.mAndGreaterThan))
                    result = result && x >= condition.mAndGreaterThan;
                else if (Given(condition.mAndLessThan))
                    result = result && x <= condition.mAndLessThan;
                else if (Given(condition.mAndDiscreteValue))
                    result = result && condition.mAndDiscreteValue == static_cast<float>(ItemIndex(second, x));
                else if (Given(condition.mAndValue))
                    result = result && x == condition.mAndValue;
                else if (Given(condition.mAndNotValue))
                    result = result && x != condition.mAndNotValue;
            }
            // The third clause is nested, so it is ignored when mAndIf is empty. It is compared
            // without a Given test, so mAnd2DiscreteValue has to be filled in whenever mAnd2If is.
            if (!condition.mAnd2If.empty())
            {
                ParamInterface* third = Param(FindParam(inDestSlot, condition.mAnd2If));
                if (!third)
                    logMissing(condition.mAnd2If);
                else
                    result = result && condition.mAnd2DiscreteValue ==
                                           static_cast<float>(ItemIndex(third, CurrentValue(third->GetId())));
            }
        }
        if (result)
            return condition.mParam;
        if (!condition.mElseParam.empty())
            return condition.mElseParam;
    }
    return inDest.mName;
}

// Runs postponed loads when the controller name differs from the given one and the difference can
// change the outcome. LoadCurrentSlot picks defaults by the name it reads at that moment, so a
// pending load has to run before that name changes.
void ParamMappingMgr::FlushDeferredLoadsForController(const std::string& inControllerName)
{
    if (mDeferredLoadDepth == 0 || (!mDeferredPresetChange && mDeferredSlotLoad < 0))
        return;
    const std::string current = GetCurrentMidiControllerName();
    if (current == inControllerName)
        return;
    // All pages of all families are scanned, not just those of the pending slot. A match anywhere
    // is enough to flush, which may run a load earlier than needed but does not miss a layout.
    bool shapes = current == kSwappingController || inControllerName == kSwappingController;
    for (const MappingFamily& family : mFamilies)
        for (const std::vector<MappingDest>& page : family.mDestinations)
            for (const MappingDest& dest : page)
                for (const MappingLayout& layout : dest.mLayouts)
                    shapes = shapes || layout.mName == current || layout.mName == inControllerName;
    if (shapes)
        FlushDeferredLoads();
}

// Works in two stages. First each group's stored or default mapping is settled and the results are
// collected; then bases, selectors, names, hardware feedback and the snapshot are derived from
// them. Anything that changes a mapping belongs in the first stage. With inLoadDefaults false,
// stored mappings are kept.
void ParamMappingMgr::LoadCurrentSlot(bool inLoadDefaults)
{
    // Done before the slot check, so an invalid slot also leaves no old selectors behind.
    ClearAllSelectors();
    if (mPresetManager && mPresetManager->GetCurrentPresetMode() == 0)
    {
        mCurrentSlot = SingleSlot();
        mSelectedSlot = mCurrentSlot;
    }
    if (mCurrentSlot < 0 || mCurrentSlot >= static_cast<int32_t>(kNbSlots))
        return;
    const uint32_t current = static_cast<uint32_t>(mCurrentSlot);

    struct SelectorUpdate
    {
        // Position within a run of neighbouring rows that share a source: sources A, A, B give 0,
        // 1, 0.
        int32_t mRun;
        uint32_t mDestination;
        uint32_t mSource;
    };
    // Selector updates wait until every group is resolved, because part macros may still change
    // mappings afterwards. The set keeps each destination once, so its base is computed once even
    // if several sources drive it.
    std::vector<SelectorUpdate> updates;
    std::set<uint32_t> destinations;

    for (auto& [name, group] : mSlots[current].mGroups)
    {
        const MappingFamily* family = FindFamily(name);
        if (!family)
        {
            NLOG(kCategory, kLogError, NLOG_LOCATION, "Can't find mapping family ", name);
            continue;
        }
        const int32_t destSlot = family->mDestSlot == MappingFamily::kDestSlotCurrent ? mCurrentSlot : family->mDestSlot;
        const int32_t page = GetCurrentMappingPage(family->mKind);
        // A family without a page for this instrument or slot is skipped whole: its mapping
        // parameters are not written and its rows get no selector update.
        if (page < 0 || static_cast<size_t>(page) >= family->mDestinations.size())
        {
            std::string suffix;
            if (family->mKind == MappingFamily::kPerInstrument)
                suffix = " in instrument " + (page >= 0 && page < 50 ? InstrumentIds::GetInstrumentName(static_cast<uint32_t>(page)) : std::string());
            else if (family->mKind == MappingFamily::kPerSlot)
                suffix = " in slot " + std::to_string(page);
            NLOG(kCategory, kLogError, NLOG_LOCATION, "No mapping for param ", name, suffix);
            continue;
        }
        const std::vector<MappingDest>& dests = family->mDestinations[static_cast<size_t>(page)];
        // A family that is not tied to one slot has no usable index in destSlot, so its names are
        // looked up in the current slot.
        const uint32_t lookupSlot = destSlot >= 0 ? static_cast<uint32_t>(destSlot) : current;
        uint32_t previous = kNone;
        int32_t run = 0;
        const bool hardwareFamily = name == kHardwareFamily;
        const bool macroFamily = name == kMacroFamily;
        // The row number j ties together the mapping parameter, its source and the default entry
        // in dests, so these lists must keep the same order.
        for (size_t j = 0; j < group.mMappingParams.size(); ++j)
        {
            const uint32_t mappingParam = group.mMappingParams[j];
            const uint32_t source = group.mSources[j];
            // A row without a source always restarts the count, so neighbouring empty rows do not
            // form a run.
            if (source == kNone || source != previous)
            {
                previous = source;
                run = 0;
            }
            else
                ++run;
            uint32_t destination = GetMappedDestination(mappingParam, destSlot);

            if (hardwareFamily)
            {
                // Writing back what was just read looks idle, but an index that no longer resolves
                // comes back as kNone and is stored as unmapped here.
                if (!inLoadDefaults)
                    SetMappingParam(mappingParam, destSlot, destination);
                else
                {
                    std::string wanted = j < dests.size() ? dests[j].mName : std::string();
                    if (j < dests.size())
                    {
                        const std::string controller = GetCurrentMidiControllerName();
                        // There is no break, so if several layouts name the controller the last
                        // one wins.
                        for (const MappingLayout& layout : dests[j].mLayouts)
                            if (layout.mName == controller)
                                wanted = layout.mParam;
                    }
                    const uint32_t found = FindParam(lookupSlot, wanted);
                    // A hardware row whose name is not found keeps its stored mapping, and
                    // destination still holds the value read above.
                    if (found != kNone)
                    {
                        destination = found;
                        SetMappingParam(mappingParam, destSlot, destination);
                    }
                    else if (!wanted.empty())
                        NLOG(kCategory, kLogError, "ParamMappingMgr: Can't find parameter '", wanted, "' in slot ",
                             mCurrentSlot);
                }
            }
            else if (macroFamily && inLoadDefaults)
            {
                // Without a default entry the row's stored mapping stays untouched, and the
                // continue also keeps the row out of the updates and destinations gathered below.
                if (!family->mDefaultMapping || j >= dests.size())
                {
                    if (source != kNone)
                        ShowOnSelectors(source, "-");
                    continue;
                }
                // A pointer is used so that the exchange affects just this load and not the page
                // itself. On the listed pages the order stays as it is. Row 5 needs an entry 7 to
                // exchange with: on a page of seven entries it keeps its own.
                const MappingDest* entry = &dests[j];
                if (GetCurrentMidiControllerName() == kSwappingController && page != 22 && page != 25 &&
                    page != 36 && page != 37)
                {
                    if (j == 5 && dests.size() > 7)
                        entry = &dests[7];
                    else if (j == 7 && dests.size() > 5)
                        entry = &dests[5];
                }
                const std::string wanted = EvaluateConditions(*entry, lookupSlot);
                // An empty name is a deliberate choice made by a condition, so the mapping is
                // cleared without a log entry, unlike a name that cannot be found.
                if (wanted.empty())
                {
                    SetMappingParam(mappingParam, destSlot, kNone);
                    destination = kNone;
                }
                else
                {
                    const uint32_t found = FindParam(lookupSlot, wanted);
                    if (found != kNone)
                    {
                        destination = found;
                        SetMappingParam(mappingParam, destSlot, destination);
                    }
                    else
                    {
                        NLOG(kCategory, kLogError, "ParamMappingMgr: Can't find parameter '", wanted, "' in slot ",
                             mCurrentSlot);
                        destination = kNone;
                    }
                }
            }
            else if (destination != kNone)
            {
                // Reached by macros when defaults are not loaded, and by the other families in
                // both cases. A mapped destination that the page does not list is remembered by
                // name in mExtraNames.
                const ParamDescriptor* descriptor = Descriptor(destination);
                const std::string destName = descriptor ? descriptor->mName : std::string();
                const bool listed = std::any_of(dests.begin(), dests.end(),
                                                [&](const MappingDest& inDest) { return inDest.mName == destName; });
                if (!listed && !destName.empty())
                    group.mExtraNames.insert(destName);
            }

            if (destination != kNone)
                Listen(current, destination);
            // Rows without a destination are pushed as well, so that their selectors are updated
            // too.
            updates.push_back({run, destination, source});
            if (destination != kNone)
                destinations.insert(destination);
        }
    }

    // Must come before the bases are computed, since it assigns mappings and writes amounts that
    // the bases depend on. It is skipped once the user has edited the macros, so their choices are
    // not overwritten.
    if (mPresetManager && mPresetManager->IsPartMacro() && !mMacrosEditedByUser)
        ApplyPartMacros(mPresetManager->GetPartNumber(), false);
    // What follows changes no mapping: the bases, the renames and the snapshot read the pairs of
    // every destination in one walk of the mapping parameters rather than in one walk for each,
    // while no write was made since (a mirrored source is written) and no selector shows them,
    // and when that walk reports nothing in the log (else each walk's report is kept).
    PairsReading reading;
    for (uint32_t destination : destinations)
    {
        const float value = CurrentValue(destination);
        // Asked again for each destination because the previous one may have written a mirrored
        // source. QuietPairs repeats the walk only if the write count has moved.
        if (const std::vector<MappedPair>* pairs = QuietPairs(reading))
            OnDestinationChangedFrom(destination, value, *pairs);
        else
            OnDestinationChanged(destination, value);
    }
    // This pointer leads into reading, so QuietPairs must not be called on the same reading inside
    // the loop: a new walk would refill the vector while it is in use.
    const std::vector<MappedPair>* pairs = QuietPairs(reading);
    DisplayIds ids;
    for (const SelectorUpdate& update : updates)
    {
        UpdateSelectors(update.mSource, update.mDestination, update.mRun);
        if (pairs)
            UpdateParamNamesAt(update.mSource, 0, pairs, &ids);
        else
            UpdateParamNames(update.mSource);
    }
    UpdateHardwareFeedback();
    // Asked once more, so that a write made since the last reading does not leave the snapshot
    // with old pairs.
    PublishSnapshotFrom(QuietPairs(reading));
}

// ---- Value model ----

template <bool Quiet, typename Visit>
bool ParamMappingMgr::WalkMappedPairs(Visit&& inVisit) const
{
    // Visits each active triple of destination, source and amount over all slots. The quiet
    // variant writes no log and returns false at the first thing the other would report. The
    // visitor may have been called by then, so a caller must discard what it gathered.
    for (uint32_t t = 0; t < kNbSlots; ++t)
        for (const auto& [name, group] : mSlots[t].mGroups)
        {
            const MappingFamily* family = FindFamily(name);
            if (!family)
            {
                if (Quiet)
                    return false;
                NLOG(kCategory, kLogError, NLOG_LOCATION, "Can't find mapping family ", name);
                continue;
            }
            // Here the current slot means the slot being walked, not mCurrentSlot.
            const int32_t destSlot =
                family->mDestSlot == MappingFamily::kDestSlotCurrent ? static_cast<int32_t>(t) : family->mDestSlot;
            for (size_t j = 0; j < group.mMappingParams.size(); ++j)
            {
                const uint32_t mappingParam = group.mMappingParams[j];
                ParamInterface* param = nullptr;
                // In the quiet variant a row without a mapping parameter, or a missing manager,
                // leaves param null. Such a row is passed over as unmapped and does not fail the
                // walk.
                if (!Quiet)
                    param = Param(mappingParam);
                else if (mParamManager && mappingParam != kNone)
                {
                    // Param would report the miss.
                    param = mParamManager->FindParamInterface(mappingParam);
                    if (!param)
                        return false;
                }
                const uint32_t destination = MappedDestinationOf(param, destSlot);
                if (destination == kNone)
                    continue;
                // Per-slot pairs count only for the selected slot. A mappable's own mMappedSlot
                // takes precedence over the slot walked: in slot 2, a source with mMappedSlot 1
                // counts while mSelectedSlot is 1, and one with -1 counts while it is 2.
                if (family->mKind == MappingFamily::kPerSlot)
                {
                    auto found = mMappables.find(group.mSources[j]);
                    if (found == mMappables.end())
                        continue;
                    const int32_t effective =
                        found->second.mMappedSlot >= 0 ? found->second.mMappedSlot : static_cast<int32_t>(t);
                    if (effective != mSelectedSlot)
                        continue;
                }
                inVisit(destination, group.mSources[j], group.mAmountParams[j]);
            }
        }
    return true;
}

// Appends to outMappables without clearing it, so the caller passes an empty list to get one
// destination's pairs alone.
void ParamMappingMgr::GetAllMappablesAndAmountsForMapped(uint32_t inParamId, MappableAmountList& outMappables) const
{
    if (inParamId == kNone)
        return;
    WalkMappedPairs<false>([inParamId, &outMappables](uint32_t inDestination, uint32_t inSource, uint32_t inAmount) {
        if (inDestination == inParamId)
            outMappables.emplace_back(inSource, inAmount);
    });
}

bool ParamMappingMgr::ReadMappedPairsQuietly(std::vector<MappedPair>& outPairs) const
{
    outPairs.clear();
    return WalkMappedPairs<true>([&outPairs](uint32_t inDestination, uint32_t inSource, uint32_t inAmount) {
        outPairs.push_back({inDestination, inSource, inAmount});
    });
}

// Keeps one walk's result for as long as mWriteCount stands still: three destinations handled
// without a write share a single walk. A failed walk is remembered as well and not repeated until
// the next write. Null means the caller has to take the logging path.
const std::vector<ParamMappingMgr::MappedPair>* ParamMappingMgr::QuietPairs(PairsReading& ioReading) const
{
    if (HasSelectors())
        return nullptr;
    if (!ioReading.mTried || ioReading.mStamp != mWriteCount)
    {
        ioReading.mTried = true;
        ioReading.mStamp = mWriteCount;
        ioReading.mRead = ReadMappedPairsQuietly(ioReading.mPairs);
    }
    return ioReading.mRead ? &ioReading.mPairs : nullptr;
}

std::vector<ParamMappingMgr::MappedPair> ParamMappingMgr::GetAllMappedPairs() const
{
    std::vector<MappedPair> pairs;
    WalkMappedPairs<false>([&pairs](uint32_t inDestination, uint32_t inSource, uint32_t inAmount) {
        pairs.push_back({inDestination, inSource, inAmount});
    });
    return pairs;
}

float ParamMappingMgr::Contributions(uint32_t inDestination, const MappableAmountList& inPairs, uint32_t inSkip) const
{
    (void)inDestination;
    float sum = 0.0f;
    // A source without an amount parameter is a direct one: it sets the base itself and must not
    // be added a second time here.
    for (const auto& [source, amount] : inPairs)
        if (source != kNone && amount != kNone && source != inSkip)
            sum += 2.0f * (CurrentValue(amount) - 0.5f) * CurrentValue(source);
    return sum;
}

// Finds the base on which the contributions are added. If the moved source drives the destination
// directly, its value becomes the new base and is stored; a source with an amount leaves the base
// alone.
float ParamMappingMgr::BaseValueForSource(uint32_t inMappable, float inValue, uint32_t inDestination,
                                          const MappableAmountList& inPairs)
{
    for (const auto& [source, amount] : inPairs)
        if (source == inMappable)
        {
            if (amount == kNone)
            {
                StoreBase(inDestination, inValue);
                return inValue;
            }
            break;
        }
    return BaseOrCurrent(inDestination);
}

void ParamMappingMgr::OnMappableChanged(uint32_t inMappable, float inValue, uint32_t inOrigin)
{
    // Reached from every change of a mappable, inside the host's and the message loop's calls:
    // nothing may escape from here.
    // A hardware controller's position shown before it takes the mappable over (a ghost) is no
    // value of the mappable: neither the audio thread's snapshot nor the last applied value may
    // take it, or the take-over that follows with the same value would move nothing.
    if (inOrigin == ParamChangeOrigin::kMidiGhost)
        return;
    try
    {
        RefreshSnapshotValue(inMappable, inValue);
        // A mappable set again to the value it has already moves nothing: a host that hands a state
        // back value by value may deliver a destination's restored value to its listeners only
        // after the unchanged macro's, and recomputing then would put the old base back.
        auto last = mAppliedMappableValues.find(inMappable);
        // Has to be worked out before the next line, which overwrites the value that last points
        // to.
        const bool unchanged = last != mAppliedMappableValues.end() && last->second == inValue;
        // Recorded before the change is passed on, so a nested call with the same value finds it
        // unchanged and stops.
        mAppliedMappableValues[inMappable] = inValue;
        if (!unchanged)
            OnMappableChangedAt(inMappable, inValue, inOrigin, 0);
    }
    catch (const std::exception& exception)
    {
        NLOG(kCategory, kLogError, NLOG_LOCATION, "mapping pages failed on a change of parameter ", inMappable, ": ",
             exception.what());
    }
    catch (...)
    {
        NLOG(kCategory, kLogError, NLOG_LOCATION, "mapping pages failed on a change of parameter ", inMappable);
    }
}

void ParamMappingMgr::OnMappableChangedAt(uint32_t inMappable, float inValue, uint32_t inOrigin, int inDepth)
{
    // Changes written by the mapping itself end here. ApplyMappingAt follows chains by calling
    // this method directly with the original origin, so reacting to the written value as well
    // would apply it twice.
    if (inOrigin == ParamChangeOrigin::kMidiGhost || inOrigin == ParamChangeOrigin::kMappingDestination ||
        inOrigin == ParamChangeOrigin::kMappingMirror)
        return;
    // Ends mappings that lead back to themselves, such as A to B to A, which would otherwise
    // recurse without limit.
    if (inDepth >= kMaxChainDepth)
    {
        NLOG(kCategory, kLogError, NLOG_LOCATION, "mapping chain too long at parameter ", inMappable);
        return;
    }
    auto found = mMappables.find(inMappable);
    if (found == mMappables.end())
        return;
    // Taken as a copy, so the loop does not depend on the map entry while the writes below run.
    const MappableInfo info = found->second;
    // A state or preset being applied brings the destinations' own values too, in any order: they
    // are kept, and only their bases follow the restored mappable.
    const bool restoring = inOrigin == ParamChangeOrigin::kHostState || inOrigin == ParamChangeOrigin::kPresetLoading;
    for (int32_t i = 0; i < info.mNbMapping; ++i)
    {
        uint32_t destination = kNone;
        if (mCurrentSlot >= static_cast<int32_t>(kNbSlots) || !GetMappedParamId(inMappable, info, destination, i))
            continue;
        if (restoring)
            OnDestinationChanged(destination, CurrentValue(destination));
        else
            ApplyMappingAt(inMappable, inValue, destination, inOrigin, false, false, inDepth);
    }
}

void ParamMappingMgr::ApplyMapping(uint32_t inMappable, float inValue, uint32_t inDestination, uint32_t inOrigin,
                                   bool inExcludeSource, bool inReapplied)
{
    ApplyMappingAt(inMappable, inValue, inDestination, inOrigin, inExcludeSource, inReapplied, 0);
}

// Recomputes a destination from its base and all its sources, not from its present value, so
// repeated moves do not add up. With base 0.3, amount 1.0 and source 0.5 the result is 0.3 + 0.5 =
// 0.8; with base 0.7 the sum 1.2 is clamped to 1. inExcludeSource gives the value without this
// source's contribution.
void ParamMappingMgr::ApplyMappingAt(uint32_t inMappable, float inValue, uint32_t inDestination, uint32_t inOrigin,
                                     bool inExcludeSource, bool inReapplied, int inDepth)
{
    if (inDestination == kNone)
        return;
    MappableAmountList pairs;
    GetAllMappablesAndAmountsForMapped(inDestination, pairs);
    const float base = BaseValueForSource(inMappable, inValue, inDestination, pairs);
    const float value =
        std::min(std::max(base + Contributions(inDestination, pairs, inExcludeSource ? inMappable : kNone), 0.0f), 1.0f);
    Write(inDestination, value,
          inReapplied ? ParamChangeOrigin::kMappingMirror : ParamChangeOrigin::kMappingDestination);
    RefreshSnapshotValue(inDestination, value);
    // Passes on the original origin and not the one used for the write, because ApplyLinks decides
    // by it whether links may act.
    ApplyLinks(inOrigin, inDestination);
    MirrorDirectSources(pairs, base, inDestination);
    // A destination that is itself mappable drives its own destinations in turn. The depth grows
    // by one for each step, which the limit in OnMappableChangedAt relies on.
    const ParamDescriptor* descriptor = Descriptor(inDestination);
    if (descriptor && descriptor->mMappable)
        OnMappableChangedAt(inDestination, value, inOrigin, inDepth + 1);
}

void ParamMappingMgr::OnDestinationChanged(uint32_t inDestination, float inValue)
{
    MappableAmountList pairs;
    GetAllMappablesAndAmountsForMapped(inDestination, pairs);
    SetDestinationBase(inDestination, inValue, pairs);
}

// Same result as OnDestinationChanged, with the pairs picked from a finished walk. The caller must
// make sure that no mapping was written since.
void ParamMappingMgr::OnDestinationChangedFrom(uint32_t inDestination, float inValue,
                                               const std::vector<MappedPair>& inAllPairs)
{
    MappableAmountList pairs;
    for (const MappedPair& pair : inAllPairs)
        if (pair.mDestination == inDestination)
            pairs.emplace_back(pair.mSource, pair.mAmount);
    SetDestinationBase(inDestination, inValue, pairs);
}

// Solves the mapping backwards when the destination itself was set: base = value - contributions.
// A value of 0.8 with contributions of 0.5 stores 0.3, and a value of 0.2 would give -0.3 and
// stores 0.
void ParamMappingMgr::SetDestinationBase(uint32_t inDestination, float inValue, const MappableAmountList& inPairs)
{
    const float base = std::min(std::max(inValue - Contributions(inDestination, inPairs, kNone), 0.0f), 1.0f);
    StoreBase(inDestination, base);
    MirrorDirectSources(inPairs, base, inDestination);
}

// Keeps direct sources equal to the base, so that a macro follows when its destination is moved.
void ParamMappingMgr::MirrorDirectSources(const MappableAmountList& inPairs, float inBase, uint32_t inDestination)
{
    for (const auto& [source, amount] : inPairs)
    {
        if (source == kNone || amount != kNone)
            continue;
        // Writing only on a difference avoids needless writes. The mirror origin keeps
        // OnMappableChangedAt from sending the value back to the destination.
        if (CurrentValue(source) != inBase)
            Write(source, inBase, ParamChangeOrigin::kMappingMirror);
        UpdateSelectors(source, inDestination, 0);
    }
}

void ParamMappingMgr::ApplyLinks(uint32_t inOrigin, uint32_t inDestination)
{
    // With these origins the linked parameters keep the values they have.
    if (inOrigin == ParamChangeOrigin::kHostAutomation || inOrigin == ParamChangeOrigin::kHostState ||
        inOrigin == ParamChangeOrigin::kPresetLoading)
        return;
    if (mCurrentSlot < 0 || mCurrentSlot >= static_cast<int32_t>(kNbSlots))
        return;
    const uint32_t current = static_cast<uint32_t>(mCurrentSlot);
    const int32_t k = mSlots[current].mInstrument;
    if (k < 0 || k >= static_cast<int32_t>(kNbMappingIndices))
        return;
    // A link fires when its mName resolves to the destination just written. The second linked
    // parameter depends on the first: it is considered only if the first was found and met its
    // condition.
    for (const MappingLink& link : mInstrumentInfo[static_cast<size_t>(k)].mLinks)
    {
        if (link.mLinkedParam.empty() || FindParam(current, link.mName) != inDestination)
            continue;
        const uint32_t first = FindParam(current, link.mLinkedParam);
        if (first == kNone)
            continue;
        if (Given(link.mLinkedIfValue) && CurrentValue(first) != link.mLinkedIfValue)
            continue;
        Write(first, link.mLinkedValue, ParamChangeOrigin::kMappingDestination);
        if (link.mLinkedParam2.empty())
            continue;
        // Looked up after the first write, so its condition sees any effect that write had.
        const uint32_t second = FindParam(current, link.mLinkedParam2);
        if (second != kNone && (!Given(link.mLinkedIfValue2) || CurrentValue(second) == link.mLinkedIfValue2))
            Write(second, link.mLinkedValue2, ParamChangeOrigin::kMappingDestination);
    }
}

// ---- Part macros and hardware chains ----

void ParamMappingMgr::ApplyPartMacros(int32_t inPart, bool inReset)
{
    // Macros 1 to 4 take the chains at index 1, 3, 5 and 7 of slot 1, and macros 5 to 8 the same
    // indices of slot 2. Macro 6, for example, uses the chain at index 3 of slot 2.
    static constexpr size_t kChainOfMacro[8] = {1, 3, 5, 7, 1, 3, 5, 7};
    // mCurrentSlot is borrowed below because the helpers work on it: slot 1 or 2 to read chains
    // and names, slot 0 to assign the macro. It must be restored on the way out, so leave the loop
    // body only by continue.
    const int32_t entrySlot = mCurrentSlot;
    for (int32_t k = 1; k <= 8; ++k)
    {
        // Part 1 covers macros 1 to 4 and part 2 macros 5 to 8; with another value all eight are
        // handled.
        if ((inPart == 1 && k > 4) || (inPart == 2 && k < 5))
            continue;
        const std::string macroName = "Macro" + std::to_string(k);
        const uint32_t macro = FindParam(0, macroName);
        const uint32_t nameParam = FindParam(0, macroName + "_Name");
        const uint32_t amount = FindParam(0, macroName + "_Amount1");
        if (macro == kNone || nameParam == kNone || amount == kNone)
            continue;
        mCurrentSlot = k <= 4 ? 1 : 2;
        const std::vector<HardwareChain> chains = GetHardwareChains();
        const size_t c = kChainOfMacro[k - 1];
        if (chains.size() <= static_cast<size_t>(k) || c >= chains.size())
            continue;
        const HardwareChain chain = chains[c];
        mCurrentSlot = 0;
        AssignMapping(macro, inReset ? kNone : chain.mFinal, 0);
        if (inReset)
            Write(macro, 0.0f, ParamChangeOrigin::kProgram);
        // In the formula of Contributions, 1.0 gives a factor of 1, so the macro acts in full, and
        // 0.5 gives a factor of 0, so a reset macro has no effect.
        Write(amount, inReset ? 0.5f : 1.0f, ParamChangeOrigin::kProgram);
        mCurrentSlot = k <= 4 ? 1 : 2;
        std::string name;
        std::string prefix;
        GetParamDisplayNameAndPrefix(chain.mSource, name, prefix);
        const std::string text = inReset || name.empty() ? "Macro " + std::to_string(k)
                                                         : std::string(k <= 4 ? "P1" : "P2") + " " + name;
        // Stored by length, without a terminating zero.
        WriteData(nameParam, text.data(), static_cast<int32_t>(text.size()), ParamChangeOrigin::kProgram);
    }
    mCurrentSlot = entrySlot;
}

// Follows each hardware source of the current slot over two single mappings, to an intermediate
// parameter and on to the final one. An invalid slot or a missing hardware group gives an empty
// list.
std::vector<ParamMappingMgr::HardwareChain> ParamMappingMgr::GetHardwareChains() const
{
    std::vector<HardwareChain> chains;
    if (mCurrentSlot < 0 || mCurrentSlot >= static_cast<int32_t>(kNbSlots))
        return chains;
    const auto& groups = mSlots[static_cast<size_t>(mCurrentSlot)].mGroups;
    auto found = groups.find(kHardwareFamily);
    if (found == groups.end())
        return chains;
    // A link that is not a single-destination mappable with a destination is "none", never 0.
    const auto next = [&](uint32_t inParamId) {
        uint32_t destination = kNone;
        if (inParamId != kNone && GetSingleMappedParam(inParamId, destination))
            return destination;
        return kNone;
    };
    for (uint32_t source : found->second.mSources)
    {
        HardwareChain chain;
        chain.mSource = source;
        chain.mIntermediate = next(source);
        if (chain.mIntermediate != kNone)
            chain.mFinal = next(chain.mIntermediate);
        // Broken chains are added as well, so that positions match the order of mSources, on which
        // the indices in ApplyPartMacros depend.
        chains.push_back(chain);
    }
    return chains;
}

// Tells the selectors of the hardware sources how the parameter at the end of the chain behaves.
// It needs settled mappings, so LoadCurrentSlot calls it after updating the selectors. An empty
// chain list also covers an invalid mCurrentSlot, which makes the index into mSlots below valid.
void ParamMappingMgr::UpdateHardwareFeedback()
{
    const std::vector<HardwareChain> chains = GetHardwareChains();
    if (chains.empty())
        return;
    // The controller config is read where it is kept: a copy holds every controller of every channel.
    Norvane::JuceNorvaneLib::SharedMidiConfig config;
    if (mMidiAssignmentManager)
        config = mMidiAssignmentManager->GetCurrentSharedConfig(true);
    for (const HardwareChain& chain : chains)
    {
        auto selectors = mSelectors.find(chain.mSource);
        if (selectors == mSelectors.end())
            continue;
        // Reset first, so a selector whose chain is now broken or unassigned does not keep the
        // look of an earlier mapping. Without a config this is all that happens.
        for (IParamSelectionView* selector : selectors->second)
        {
            selector->Emit("SetNbDiscretizationSteps", 0);
            selector->Emit("SetBipolar", 0);
        }
        if (!config || chain.mFinal == kNone)
            continue;
        bool assigned = false;
        for (const auto& entry : config->mEntries)
            if (entry.mParamId == static_cast<int32_t>(chain.mSource))
            {
                assigned = true;
                break;
            }
        const ParamDescriptor* descriptor = Descriptor(chain.mFinal);
        const int32_t k = mSlots[static_cast<size_t>(mCurrentSlot)].mInstrument;
        // Requires the source to appear in the controller config and the chain's end to have a
        // descriptor. Otherwise the selector keeps the neutral state set above.
        if (!assigned || !descriptor || k < 0 || k >= static_cast<int32_t>(kNbMappingIndices))
            continue;
        const auto& bipolar = mInstrumentInfo[static_cast<size_t>(k)].mBipolar;
        const bool isBipolar = std::find(bipolar.begin(), bipolar.end(), descriptor->mName) != bipolar.end();
        for (IParamSelectionView* selector : selectors->second)
        {
            if (isBipolar)
                selector->Emit("SetBipolar", 1);
            // Only a discrete parameter with exactly two item texts gets steps; one with three
            // keeps the 0 set above.
            if (descriptor->mIsDiscrete && descriptor->mItemTexts.size() == 2)
                selector->Emit("SetNbDiscretizationSteps", 2);
            selector->InterceptClicks();
            selector->Emit("EnableClick", 1);
        }
    }
}

} // namespace Norvane::WrapperLib
