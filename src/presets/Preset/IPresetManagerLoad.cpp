// Loading presets into the current preset, the operations on the parts of an instrument with
// several parts, and the conversion of the edited preset between single and multi.
#include "Preset/IPresetManager.h"

#include "CLog.h"
#include "Params/InstrumentIds.h"

namespace Norvane::JuceNorvaneLib {

namespace {

namespace InstrumentIds = Norvane::WrapperLib::InstrumentIds;

const char* const kCategory = "preset";

// Calls SetPresetLoading(true) on the slot now and SetPresetLoading(false) when it goes.
class ScopedPresetLoading
{
public:
    // The destructor runs only when this constructor finishes, so a throw from
    // SetPresetLoading(true) leaves no matching SetPresetLoading(false) call.
    ScopedPresetLoading(IPresetManager& inManager, int32_t inSlot) : mManager(inManager), mSlot(inSlot)
    {
        mManager.SetPresetLoading(true, mSlot);
    }
    ~ScopedPresetLoading()
    {
        // The object may be going because of an exception already on its way up, and a destructor
        // that lets another one out ends the program. The failure is therefore logged and dropped.
        try
        {
            mManager.SetPresetLoading(false, mSlot);
        }
        catch (...)
        {
            NLOG(kCategory, kLogError, NLOG_LOCATION, "could not clear the preset-loading state of slot ", mSlot);
        }
    }
    // A copy would call SetPresetLoading(false) a second time, and the first of the two to go
    // would do so too early.
    ScopedPresetLoading(const ScopedPresetLoading&) = delete;
    ScopedPresetLoading& operator=(const ScopedPresetLoading&) = delete;

private:
    IPresetManager& mManager;
    int32_t mSlot;
};

// Sets the flag for the lifetime of the object.
class ScopedFlag
{
public:
    // The flag ends as false and not at its former value, so two of these must not be nested on
    // one flag: the inner one would clear it for the outer.
    explicit ScopedFlag(bool& ioFlag) : mFlag(ioFlag) { mFlag = true; }
    ~ScopedFlag() { mFlag = false; }
    ScopedFlag(const ScopedFlag&) = delete;
    ScopedFlag& operator=(const ScopedFlag&) = delete;

private:
    bool& mFlag;
};

// Every part list a child has, and no more.
void MatchPartListsToChildren(PresetData& ioPreset)
{
    // Growing adds empty lists and shrinking drops the last ones; lists that stay keep their
    // contents. Three children with one part list get two empty lists more.
    if (ioPreset.mChildParts.size() != ioPreset.mChildIds.size())
        ioPreset.mChildParts.resize(ioPreset.mChildIds.size());
}

} // namespace

// Zero means that the instrument has no parts: a conversion to multi then gets an empty part list
// and copies nothing.
int32_t IPresetManager::GetNbPartsOfInstrument(int32_t inInstrumentIndex)
{
    switch (inInstrumentIndex)
    {
    case 13:
        return 12;
    case 7:
        return 2;
    case 26:
        return 10;
    case 1:
        return 2;
    default:
        return 0;
    }
}

bool IPresetManager::Load(const PresetData& inPreset, int32_t inSlot)
{
    CheckPresetParamWrapper();
    mPresetParamWrapper->PrepareForPresetLoad(inPreset, inSlot);

    const PresetDataId& id = inPreset.mId;
    if (id.mName.empty() || id.mPackName.empty())
    {
        NLOG(kCategory, kLogError, NLOG_LOCATION, "can not load a preset that has no bank nor preset name : ",
             id.ToDebugString());
        return false;
    }

    std::string text = id.ToDebugString();
    for (const PresetDataId& child : inPreset.mChildIds)
        text += "\n Single - " + child.ToDebugString();
    const Norvane::CTiming timing("IPresetManager: Load Preset " + text, kLogNotice, true);

    bool result = false;
    {
        // The flag covers only the call that applies the values. It is down again before
        // OnPresetLoaded runs, and also when the call throws.
        const ScopedFlag applying(mIsApplyingPreset);
        result = mPresetParamWrapper->ApplyPresetData(inPreset, inSlot);
    }
    if (result)
        OnPresetLoaded(inPreset, inSlot);
    return result;
}

// Records in mState what has been loaded, either as the whole current preset or merged into one
// slot, then refreshes the versions and posts kPresetChanged. It applies no parameter values
// itself: Load does that beforehand, and SaveCurrentPresetAs calls this after its file has been
// saved.
void IPresetManager::OnPresetLoaded(const PresetData& inPreset, int32_t inSlot)
{
    if (inSlot <= 0 || inPreset.mId.mMode == 0)
    {
        // The whole preset, or a single one loaded into a slot, replaces the current preset.
        mState.mCurrentPreset = inPreset;
        // Zero stands for a preset taken as a whole; the merge below stores the slot number here
        // instead.
        mState.mCurrentPreset.mId.mLoadedSlot = 0;
        if (inSlot <= 0)
            MatchPartListsToChildren(mState.mCurrentPreset);
        mState.mIsModified = false;
    }
    else
    {
        // A preset laid into slot N of the multi: only that slot of the current preset changes. It
        // is built on a copy, so that a current preset without that slot stays as it was.
        const size_t position = static_cast<size_t>(inSlot) - 1;
        PresetData merged = mState.mCurrentPreset;
        merged.mId.mLoadedSlot = static_cast<uint32_t>(inSlot);
        if (merged.mChildIds.empty())
            merged.ConvertPresetToTonebaySlot(static_cast<uint32_t>(inSlot), inPreset.mId.mMode);
        // The lengths must agree before the range check below, which tests the position against
        // mChildIds alone but also guards the write into mChildParts.
        MatchPartListsToChildren(merged);
        // Has to come before the copies below; after them it would act on the incoming entries
        // instead of the old ones.
        merged.RemoveSlot(static_cast<uint32_t>(inSlot));
        const bool hasChild = position < inPreset.mChildIds.size();
        const bool hasParts = position < inPreset.mChildParts.size();
        // With two slots, slot 3 gives position 2 and is refused. The return drops the merged copy
        // and skips the version update and the notification.
        if ((hasChild || hasParts) && position >= merged.mChildIds.size())
        {
            NLOG(kCategory, kLogError, NLOG_LOCATION, "can not load a preset into slot ", inSlot,
                 ": the current preset has only ", merged.mChildIds.size(), " slots : ",
                 inPreset.mId.ToDebugString());
            return;
        }
        if (hasChild)
            merged.mChildIds[position] = inPreset.mChildIds[position];
        if (hasParts)
            merged.mChildParts[position] = inPreset.mChildParts[position];
        // Values merge by name: an incoming one replaces its namesake, and names the incoming
        // preset lacks keep what the merged copy holds.
        for (const auto& [name, value] : inPreset.mFloatMap)
            merged.mFloatMap[name] = value;
        for (const auto& [name, bytes] : inPreset.mDataMap)
            merged.mDataMap[name] = bytes;
        mState.mCurrentPreset = std::move(merged);
    }

    // Without a wrapper the versions stay as they were loaded. Only the preset and its children
    // are updated here, not the entries of the part lists.
    if (mPresetParamWrapper)
    {
        PresetData& current = mState.mCurrentPreset;
        current.mId.mSavedWithVersion = mPresetParamWrapper->GetVersion(current.mId.mInstrumentIndex);
        for (PresetDataId& child : current.mChildIds)
            child.mSavedWithVersion = mPresetParamWrapper->GetVersion(child.mInstrumentIndex);
    }
    PostNotification(kPresetChanged);
}

PresetData IPresetManager::GetCurrentPresetData()
{
    CheckPresetParamWrapper();
    return mPresetParamWrapper->GetCurrentPresetData(0);
}

bool IPresetManager::LoadPresetOnPart(const PresetDataId& inId, int32_t inSourcePart, int32_t inDestinationPart)
{
    const int32_t slot = mCurrentSlot;
    // The sum is made in 64 bits so that the largest part number can not overflow. Parts count
    // from 0 but are shown from 1, so part 0 reads "Single 1 Load : ".
    const std::string name =
        "Single " + std::to_string(static_cast<int64_t>(inDestinationPart) + 1) + " Load : " + inId.mName;
    ScopedUndoTransaction transaction;
    transaction.Begin(GetUndoSystem(), name, true, false);

    bool result = false;
    {
        // This scope ends before the transaction object does, so the loading state is cleared
        // while that object still exists.
        const ScopedPresetLoading loading(*this, slot);
        CheckPresetParamWrapper();
        result = mPresetParamWrapper->LoadPartFromPreset(inId, inSourcePart, inDestinationPart, slot);
        std::vector<PresetDataId>& parts = GetCurrentPartIds();
        // A part outside the list, such as -1 or 12 in a list of twelve, leaves the recorded ids
        // alone.
        if (result && inDestinationPart >= 0 && static_cast<size_t>(inDestinationPart) < parts.size())
            parts[static_cast<size_t>(inDestinationPart)] = inId;
    }
    return result;
}

// Exports the source part's values, moves them from the source's to the destination's names, puts
// them under the current slot and imports the destination's blocks. The steps depend on this
// order, since each conversion works on the names left by the one before.
bool IPresetManager::CopyPart(int32_t inSourcePart, int32_t inDestinationPart)
{
    const int32_t slot = mCurrentSlot;
    const ScopedPresetLoading loading(*this, slot);
    CheckPresetParamWrapper();

    PresetData part = mPresetParamWrapper->GetPartPresetData(inSourcePart, slot);
    if (slot != 0)
    {
        // The values carry the slot's prefix: strip it as from a two-slot multi.
        part.mId.mInstrumentIndex = static_cast<int32_t>(InstrumentIds::kTonebayIndex);
        // GetPartPresetData starts from a default PresetData, so the mode and lists of a multi are
        // filled in by hand before the conversion.
        part.mId.mMode = 1;
        part.mChildIds.resize(2);
        part.mChildParts.resize(2);
        part.ConvertTonebaySlotToPluginSingle(static_cast<uint32_t>(slot));
    }
    // Replaces the temporary multi identity set above, so it must follow the stripping of the
    // slot.
    part.mId = GetCurrentEditedPresetId();
    part.ConvertPresetChildXToChildY(static_cast<uint32_t>(inSourcePart), static_cast<uint32_t>(inDestinationPart));
    part.ConvertPresetToTonebaySlot(static_cast<uint32_t>(slot), 2);
    for (uint32_t paramId : mPresetParamWrapper->GetParamBlocksOfPart(inDestinationPart, slot))
        mPresetParamWrapper->ImportParam(part, paramId);
    return true;
}

// Imports each block of the part from a default preset, so the result is whatever ImportParam does
// when a value is absent. It returns true even if the part has no blocks.
bool IPresetManager::ResetPart(int32_t inPart)
{
    const int32_t slot = mCurrentSlot;
    const ScopedPresetLoading loading(*this, slot);
    CheckPresetParamWrapper();
    const PresetData empty;
    for (uint32_t paramId : mPresetParamWrapper->GetParamBlocksOfPart(inPart, slot))
        mPresetParamWrapper->ImportParam(empty, paramId);
    return true;
}

void IPresetManager::ConvertCurrentEditedPresetFromSingleToMulti(bool inCopyParts)
{
    // A copy, so the entries made from it below do not take on the mode 1 that the edited preset
    // gets later.
    const PresetDataId edited = GetCurrentEditedPresetId();
    NLOG(kCategory, kLogError, NLOG_LOCATION, "Convert Single To Multi ", edited.ToDebugString());
    if (edited.mMode == 1)
        return;

    IUndoSystem* undo = GetUndoSystem();
    // If a transaction is already open, its owner closes it and this conversion only adds to it.
    // Without an undo system nothing is opened or closed.
    const bool opened = undo && !undo->IsInTransaction();
    if (opened)
    {
        BeginPresetChange(0);
        undo->BeginTransaction("Convert to Multi", true);
    }
    // The transaction closes however the conversion ends.
    auto close = [this, undo, opened]() {
        if (!opened)
            return;
        CancelPresetChange();
        undo->EndTransaction(true);
    };
    try
    {
        const int32_t nbParts = GetNbPartsOfInstrument(edited.mInstrumentIndex);
        // Replaces the former list entirely: instrument 13 gets twelve entries with the same id.
        GetCurrentPartIds().assign(static_cast<size_t>(nbParts), edited);
        PresetData& preset = mState.mCurrentPreset;
        if (preset.mChildIds.size() != preset.mChildParts.size())
            preset.mChildParts.assign(preset.mChildIds.size(), std::vector<PresetDataId>());
        GetCurrentEditedPresetId().mMode = 1;

        // Part 0 is the source, so copying starts at 1; with twelve parts it fills 1 to 11.
        if (inCopyParts)
            for (int32_t part = 1; part < nbParts; ++part)
                CopyPart(0, part);

        PublishPresetMode(mCurrentSlot);
        PostNotification(kPresetChanged);
    }
    catch (...)
    {
        close();
        throw;
    }
    close();
}

// Only the mode changes, written through the reference; the part lists are not touched.
void IPresetManager::ConvertCurrentEditedPresetFromMultiToSingle()
{
    PresetDataId& edited = GetCurrentEditedPresetId();
    NLOG(kCategory, kLogError, NLOG_LOCATION, "Convert Multi To Single ", edited.ToDebugString());
    edited.mMode = 0;
    PublishPresetMode(mCurrentSlot);
    PostNotification(kPresetChanged);
}

} // namespace Norvane::JuceNorvaneLib
