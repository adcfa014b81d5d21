/*
 * Keeps the user and controller MIDI configs by name and tells the audio thread which parameter a
 * controller message drives and what value it gives. The editing thread changes a copy of a
 * config, shares it through a process-wide pool and stores it in a list, and each change publishes
 * a new snapshot of the two current configs. GetAssignment reads that snapshot under a hazard
 * pointer, so it takes no lock. ComputeTakeoverValue then turns the controller position into a
 * parameter value, using a state per controller that only the reading thread writes; the editing
 * thread asks for resets through atomics.
 */
#include "MidiConfig/MidiConfigManager.h"

#include "CLog.h"
#include "Resources.h"
#include "ZeroPageArray.h"

#include <cmath>
#include <cstring>
#include <memory>
#include <mutex>
#include <new>
#include <unordered_map>

namespace Norvane::JuceNorvaneLib {

// GetAssignment compares the controller config's name with this one: a controller config so named
// yields to a selected user config.
const char* const kMidiConfigDefaultName = "Default";
const char* const kMidiConfigEmptyName = "Empty";
// Names the working copy that SwitchToCurrentlyUsedConfig makes, so that single edits leave the
// config it was copied from unchanged.
const char* const kMidiConfigCurrentlyUsedName = "Currently Used";

namespace {

constexpr int32_t kNbControllers = MidiAssignmentConfig::kNbControllersPerChannel;
constexpr int32_t kNbChannels = MidiAssignmentConfig::kNbChannels;

// The match is exact, case and spaces included. Only a name accepted here lets the knob mode apply
// its acceleration; with another name the parameter follows the controller directly.
bool IsKnownControllerName(const std::string& inName)
{
    return inName == "Padrail Pro" || inName == "Padrail Pro 88" || inName == "Padrail Lite";
}

float Clamp01(float inValue)
{
    return inValue < 0.0f ? 0.0f : (inValue > 1.0f ? 1.0f : inValue);
}

// The configs held in the process, by content, so that managers reading the same files hold one
// copy. Only weak references: a config goes when its last holder lets it go.
class SharedConfigPool
{
public:
    // inConfig: a full config or a sparse one.
    template <typename Config>
    SharedMidiConfig Share(const Config& inConfig)
    {
        // A sparse config and a full one with the same content must give the same hash, otherwise
        // the search below would miss the held copy and a second one would be made.
        const std::size_t hash = inConfig.ContentHash();
        // Held over both the search and the insertion, so two threads sharing equal content at
        // once cannot each add a copy.
        const std::lock_guard<std::mutex> lock(mMutex);
        const auto range = mConfigs.equal_range(hash);
        // Equal hashes do not prove equal content, so each candidate is compared in full. An entry
        // whose config is already gone locks to null and is passed over.
        for (auto it = range.first; it != range.second; ++it)
            if (SharedMidiConfig held = it->second.lock())
                if (IsSameContent(*held, inConfig))
                    return held;
        // Expired entries are removed only when the map has grown to the threshold, which spreads
        // the cost of a full pass over many insertions.
        if (mConfigs.size() >= mSweepSize)
            Sweep();
        // Not make_shared: the weak reference kept here must not keep the config's memory.
        SharedMidiConfig shared(MakeConfig(inConfig));
        mConfigs.emplace(hash, shared);
        return shared;
    }

private:
    static bool IsSameContent(const MidiAssignmentConfig& inHeld, const MidiAssignmentConfig& inConfig)
    {
        return inHeld.HasSameContent(inConfig);
    }
    static bool IsSameContent(const MidiAssignmentConfig& inHeld, const SparseMidiAssignmentConfig& inConfig)
    {
        return inConfig.HasSameContent(inHeld);
    }
    // A config spans seven pages, most of them fresh from the system when a load makes it: they
    // are made present in one request before the config is written, rather than a fault per page.
    static void* AllocateConfig() { return NewPopulated(sizeof(MidiAssignmentConfig)); }
    static MidiAssignmentConfig* MakeConfig(const MidiAssignmentConfig& inConfig)
    {
        void* memory = AllocateConfig();
        return new (memory) MidiAssignmentConfig(inConfig);
    }
    static MidiAssignmentConfig* MakeConfig(const SparseMidiAssignmentConfig& inConfig)
    {
        // Every member has its initialiser: default-initialised, the config is written once
        // (value-initialised, it would be zeroed first).
        void* memory = AllocateConfig();
        // The owner frees the config if filling it throws; ownership leaves with release() only
        // once the content is complete.
        std::unique_ptr<MidiAssignmentConfig> config(new (memory) MidiAssignmentConfig);
        inConfig.FillFreshConfig(*config);
        return config.release();
    }

    // Forgets the configs no one holds any more.
    void Sweep()
    {
        for (auto it = mConfigs.begin(); it != mConfigs.end();)
            it = it->second.expired() ? mConfigs.erase(it) : std::next(it);
        // The next threshold is twice what survived, and at least 64: 100 live configs put the
        // next sweep at 200 entries, 20 live ones at 64. Without the doubling, a pool with many
        // live configs would be swept at each insertion.
        mSweepSize = mConfigs.size() * 2 > kMinSweepSize ? mConfigs.size() * 2 : kMinSweepSize;
    }

    static constexpr std::size_t kMinSweepSize = 64;
    std::mutex mMutex;
    std::unordered_multimap<std::size_t, std::weak_ptr<const MidiAssignmentConfig>> mConfigs;
    std::size_t mSweepSize = kMinSweepSize;
};

SharedConfigPool& GetSharedConfigPool()
{
    // Built on first use, and the language makes that initialisation thread-safe, so configs can
    // be shared even while other static objects are being built.
    static SharedConfigPool pool;
    return pool;
}

template <std::size_t N>
bool TestBit(const std::array<uint64_t, N>& inBits, std::size_t inIndex)
{
    // inIndex must be below 64 * N, as no bound is checked. Index 70 reads bit 6 of word 1.
    return (inBits[inIndex / 64] >> (inIndex % 64)) & 1u;
}

template <std::size_t N>
void SetBit(std::array<uint64_t, N>& ioBits, std::size_t inIndex, bool inValue)
{
    const uint64_t mask = uint64_t{1} << (inIndex % 64);
    // The word is read, changed and written back without atomics, so a bit set changed here must
    // belong to one thread.
    ioBits[inIndex / 64] = inValue ? ioBits[inIndex / 64] | mask : ioBits[inIndex / 64] & ~mask;
}

// The takeover of one message for a controller whose state is ioState (a non-legacy mode, "global"
// already resolved); the contract of ComputeTakeoverValue.
bool RunTakeover(TakeoverState& ioState, int32_t inMode, int32_t inAcceleration, bool inKnownController,
                 float inControllerValue, float& ioParamValue)
{
    const float cv = inControllerValue;
    // Kept so that a message that does not apply hands the caller back the value it passed in. The
    // hook test below compares floats exactly, so the caller must pass the value last returned
    // here, unrounded, or the hook is dropped.
    const float saved = ioParamValue;
    float pv = ioParamValue;

    // Moved by something else since this controller's last message: no longer hooked.
    if (ioState.mHooked == 1 && ioState.mLastParamValue != pv)
        ioState.Reset();

    bool apply = false;
    if (inMode == kTakeoverNone)
    {
        pv = cv;
        apply = true;
    }
    else if (inMode == kTakeoverKnob)
    {
        // Without acceleration there is nothing to scale, so the parameter takes the controller
        // position as it is, jump included.
        if (!inKnownController || inAcceleration == 0)
        {
            pv = cv;
            apply = true;
        }
        else if (ioState.mLastControllerValue >= 0.0f)
        {
            // Movements add their whole distance from the anchor, with a gain.
            float distance = cv - ioState.mLastControllerValue;
            if (inAcceleration == 1)
                distance = distance * 2.0f;
            else if (inAcceleration == 2)
                distance = distance * 4.0f;
            // The anchor is a pair: the controller position and the parameter value at the same
            // moment. With an anchor at controller 0.40 and parameter 0.50 and a gain of 2, a
            // message at 0.45 gives 0.60 and the next at 0.50 gives 0.70, both measured from the
            // anchor.
            const float value = ioState.mLastParamValue + distance;
            if (value > 0.0f && value < 1.0f)
            {
                // Returns before the state is written at the end, so the anchor stays where it
                // was. Moving it here while measuring whole distances would also be consistent,
                // but the two values would have to move together.
                ioParamValue = value;
                return true;
            }
            // At either end the value is clamped and the anchor dropped. The next message then
            // sets a new one, so turning back takes effect from there instead of first undoing the
            // distance turned past the end.
            ioParamValue = Clamp01(value);
            ioState.mLastControllerValue = -1.0f;
            ioState.mLastParamValue = -1.0f;
            return true;
        }
        // Otherwise this message only sets the anchor.
    }
    else if (ioState.mHooked == 1)
    {
        pv = cv;
        apply = true;
    }
    else
    {
        const float diff = cv - pv;
        // Close enough counts as caught up: the controller is hooked, and following messages are
        // applied directly until something else moves the parameter.
        if (std::fabs(diff) <= kMidiHookTolerance)
        {
            ioState.mHooked = 1;
            pv = cv;
            apply = true;
        }
        else if (cv == ioState.mLastControllerValue)
        {
        }
        else if (inMode == kTakeoverHook)
        {
            // The controller crossed the parameter value between the two messages.
            if (ioState.mLastControllerValue >= 0.0f && !((ioState.mLastControllerValue - pv) * diff > 0.0f))
            {
                // The product in the test is positive only while both positions lie on the same
                // side of the parameter. With the parameter at 0.50, going from 0.40 to 0.60 gives
                // -0.10 * 0.10, so it hooks; going from 0.30 to 0.40 does not. A negative last
                // position means there is no earlier message to compare with.
                ioState.mHooked = 1;
                pv = cv;
                apply = true;
            }
        }
        else if (inMode == kTakeoverScale)
        {
            // Scaling needs a movement, so the first message after a reset only records the
            // position and leaves the parameter alone.
            if (ioState.mLastControllerValue >= 0.0f)
            {
                const float move = cv - ioState.mLastControllerValue;
                const float room = move > 0.0f ? 1.0f - pv : pv;
                // Both rooms are the distance left to the end the controller is moving towards:
                // the top when it goes up, the bottom when it goes down.
                const float controllerRoom = move > 0.0f ? 1.0f - cv : cv;
                float step = 0.0f;
                // The controller is at its end and has no travel left; this also keeps the
                // divisions below from dividing by zero.
                if (controllerRoom == 0.0f)
                    step = 0.0f;
                else if (room > controllerRoom)
                {
                    // The parameter has further to go than the controller, so it moves faster.
                    // With the parameter at 0.2 and the controller going from 0.5 to 0.6, the
                    // rooms are 0.8 and 0.4 and the step is 0.1 * 0.8 / 0.4 = 0.2, before the
                    // minimum below is applied.
                    step = std::fabs(move) * room / controllerRoom;
                    if (step < kMidiScaleMinimumStep)
                        step = kMidiScaleMinimumStep;
                    // The step was computed as a magnitude so that the minimum could be compared
                    // with it; the direction is put back here.
                    step = move >= 0.0f ? step : -step;
                }
                else
                    step = room / controllerRoom * move * 0.8f;
                // When the parameter has less room, it moves more slowly than the controller. With
                // the parameter at 0.5 and the controller going from 0.2 to 0.3, the step is 0.5 /
                // 0.7 * 0.1 * 0.8, about 0.057, and the parameter goes to about 0.557.
                const float value = Clamp01(pv + step);
                pv = value;
                apply = true;
                // The parameter reached or passed the controller.
                if (!((cv - value) * diff > 0.0f))
                {
                    // The gap between controller and parameter has closed or changed sign, so the
                    // two are joined and the parameter takes the controller's exact position.
                    ioState.mHooked = 1;
                    pv = cv;
                }
            }
        }
    }

    // Recorded even when nothing was applied, since the next message needs this position to detect
    // a crossing or to measure a movement.
    ioState.mLastControllerValue = cv;
    ioState.mLastParamValue = pv;
    ioParamValue = apply ? pv : saved;
    return apply;
}

} // namespace

SharedMidiConfig ShareMidiConfig(const MidiAssignmentConfig& inConfig)
{
    return GetSharedConfigPool().Share(inConfig);
}

SharedMidiConfig ShareMidiConfig(const SparseMidiAssignmentConfig& inConfig)
{
    return GetSharedConfigPool().Share(inConfig);
}

const SharedMidiConfig& GetSharedDefaultMidiConfig()
{
    // The default config as an empty sparse one: the same content, made in place without a
    // whole config built on the stack and copied.
    static const SharedMidiConfig config = ShareMidiConfig(SparseMidiAssignmentConfig());
    return config;
}

std::string MidiConfigManager::GetUserPreferencesPath()
{
    const std::string userFolder = Norvane::Resources::GetInstance()->GetUserFolder();
    // An empty result means that the user folder is not known; callers must test for it before
    // opening the path.
    return userFolder.empty() ? std::string() : userFolder + "/tmp/" + kPreferencesFileName;
}

MidiConfigManager::MidiConfigManager()
{
    // The words are set explicitly because, before C++20, a default-constructed atomic holds no
    // defined value. No other thread can see the manager yet, so relaxed order is enough.
    for (std::atomic<uint64_t>& word : mPendingResets)
        word.store(0, std::memory_order_relaxed);
    // Publishes a snapshot before any reader can exist, so a reader finds one to dereference even
    // when no config has been added.
    PublishCurrentConfigs();
}

MidiConfigManager::~MidiConfigManager()
{
    // No ConfigsReader may be alive at this point: the published snapshot and the retired ones are
    // deleted without looking at the hazard pointer.
    delete mPublished.load(std::memory_order_acquire);
    for (const CurrentConfigs* configs : mRetired)
        delete configs;
}

// ---------------------------------------------------------------------------------------------
// Lists and names (editing thread)

void MidiConfigManager::DeleteConfig(const std::string& inName)
{
    const int32_t index = FindConfigIndex(inName, mUserConfigs);
    if (index < 0)
        return;
    // Tested before the erase, after which the name is no longer in the list. Deleting B while it
    // is current in A, B, C makes C current.
    const bool wasCurrent = inName == mCurrentUserConfigName;
    mUserConfigs.erase(mUserConfigs.begin() + index);
    // The config that takes the deleted one's place becomes current; after the last one, the
    // current name stays and names no config.
    if (wasCurrent && static_cast<std::size_t>(index) < mUserConfigs.size())
        mCurrentUserConfigName = mUserConfigs[static_cast<std::size_t>(index)]->GetName();
    PublishCurrentConfigs();
}

void MidiConfigManager::SetConfig(const std::string& inName, const MidiAssignmentConfig& inConfig, ConfigList& ioList)
{
    SetSharedConfig(inName, ShareMidiConfig(inConfig), ioList);
}

void MidiConfigManager::SetSharedConfig(const std::string& inName, SharedMidiConfig inConfig, ConfigList& ioList)
{
    // inName only chooses the entry to replace. Later searches read the name inside the config, so
    // the two must agree for the entry to be found again under inName.
    const int32_t index = FindConfigIndex(inName, ioList);
    if (index >= 0)
        ioList[static_cast<std::size_t>(index)] = std::move(inConfig);
    else
        ioList.push_back(std::move(inConfig));
    PublishCurrentConfigs();
}

void MidiConfigManager::SaveConfig(const std::string& inName, const MidiAssignmentConfig& inConfig, bool inIsController)
{
    SetConfig(inName, inConfig, GetConfigList(inIsController));
}

bool MidiConfigManager::ConfigExists(const std::string& inName, const ConfigList& inList) const
{
    return FindConfigIndex(inName, inList) != -1;
}

bool MidiConfigManager::ConfigExists(const std::string& inName) const
{
    return ConfigExists(inName, mUserConfigs);
}

MidiAssignmentConfig MidiConfigManager::GetConfig(const std::string& inName, const ConfigList& inList) const
{
    const int32_t index = FindConfigIndex(inName, inList);
    // An unknown name gives a copy of the default config rather than an error; a caller that must
    // tell the two apart asks ConfigExists first.
    return index >= 0 ? *inList[static_cast<std::size_t>(index)] : *GetSharedDefaultMidiConfig();
}

MidiAssignmentConfig MidiConfigManager::GetConfig(const std::string& inName) const
{
    return GetConfig(inName, mUserConfigs);
}

std::vector<std::string> MidiConfigManager::GetConfigNames() const
{
    std::vector<std::string> names;
    names.reserve(mUserConfigs.size());
    for (const SharedMidiConfig& config : mUserConfigs)
        names.push_back(config->GetName());
    return names;
}

std::size_t MidiConfigManager::GetNbConfigs() const
{
    return mUserConfigs.size();
}

MidiAssignmentConfig MidiConfigManager::GetCurrentConfig(bool inIsController) const
{
    return inIsController ? GetConfig(mCurrentControllerConfigName, mControllerConfigs)
                          : GetConfig(mCurrentUserConfigName, mUserConfigs);
}

SharedMidiConfig MidiConfigManager::GetCurrentSharedConfig(bool inIsController) const
{
    const ConfigList& list = GetConfigList(inIsController);
    const int32_t index = FindConfigIndex(inIsController ? mCurrentControllerConfigName : mCurrentUserConfigName, list);
    // Shares the stored config instead of copying it, unlike GetCurrentConfig.
    return index >= 0 ? list[static_cast<std::size_t>(index)] : GetSharedDefaultMidiConfig();
}

std::string MidiConfigManager::GetCurrentConfigName() const
{
    return mCurrentUserConfigName;
}

void MidiConfigManager::SetCurrentConfig(const std::string& inName)
{
    // Positions remembered under the former config mean nothing for the new one. Selecting the
    // same name again keeps the controllers hooked.
    if (inName != mCurrentUserConfigName)
        ResetAllTakeoverStates();
    // A name that no user config has is stored as an empty one rather than kept, so adding a
    // config of that name later does not select it by itself.
    mCurrentUserConfigName = ConfigExists(inName, mUserConfigs) ? inName : std::string();
    PublishCurrentConfigs();
}

void MidiConfigManager::SetCurrentControllerConfig(const std::string& inName)
{
    // Depends on the requested name alone, so a known controller gets its acceleration even when
    // the list has no config for it.
    mKnownController.store(IsKnownControllerName(inName), std::memory_order_relaxed);
    if (inName != mCurrentControllerConfigName)
        ResetAllTakeoverStates();
    mCurrentControllerConfigName = ConfigExists(inName, mControllerConfigs) ? inName : std::string();
    PublishCurrentConfigs();
}

void MidiConfigManager::LoadControllerConfigs(const std::string& inControllerName)
{
    mControllerName = inControllerName;
    // Nothing is added to the list here: the controller's config must already be in it to be
    // selected.
    SetCurrentControllerConfig(inControllerName);
}

std::string MidiConfigManager::GetCurrentControllerConfigName() const
{
    return mCurrentControllerConfigName;
}

bool MidiConfigManager::ControllerConfigExists(const std::string& inName) const
{
    return ConfigExists(inName, mControllerConfigs);
}

int32_t MidiConfigManager::FindConfigIndex(const std::string& inName, const ConfigList& inList) const
{
    for (std::size_t i = 0; i < inList.size(); ++i)
    {
        // Compared without building a string: the stored name is NUL-terminated within its array.
        const MidiAssignmentConfig& config = *inList[i];
        // The terminator test makes the match cover the whole name: searching "Pad" in "Pad 2"
        // finds a space at position 3 and fails. The size test comes first, because it keeps that
        // read within the array.
        if (inName.size() < MidiAssignmentConfig::kNameSize && config.mName[inName.size()] == '\0' &&
            std::memcmp(config.mName, inName.data(), inName.size()) == 0)
            return static_cast<int32_t>(i);
    }
    return -1;
}

// ---------------------------------------------------------------------------------------------
// Single-entry edits (editing thread)

void MidiConfigManager::SwitchToCurrentlyUsedConfig(bool inIsController)
{
    // The name alone is not enough: after "Currently Used" was deleted while current, it names no
    // config, and an edit would go to a config of no name.
    if (inIsController || (mCurrentUserConfigName == kMidiConfigCurrentlyUsedName &&
                           FindConfigIndex(kMidiConfigCurrentlyUsedName, mUserConfigs) >= 0))
        return;
    // The copy is taken while the former config is still current, then saved, then selected.
    // SetCurrentConfig clears the current name if the config is not in the list yet, so the save
    // has to come first.
    MidiAssignmentConfig copy = GetCurrentConfig(false);
    copy.SetName(kMidiConfigCurrentlyUsedName);
    SaveConfig(kMidiConfigCurrentlyUsedName, copy, false);
    SetCurrentConfig(kMidiConfigCurrentlyUsedName);
}

void MidiConfigManager::FindAssignedController(int32_t inParamId, int32_t& outMidiCC, int32_t& outChannel,
                                               bool inIsController) const
{
    outMidiCC = -1;
    outChannel = -1;
    const MidiAssignmentConfig config = GetCurrentConfig(inIsController);
    // Lower controller numbers win over lower channels: CC 7 on channel 2 is found before CC 10 on
    // channel 0. Both outputs stay at -1 when nothing matches.
    for (int32_t cc = 0; cc < kNbControllers; ++cc)
        for (int32_t channel = 0; channel < kNbChannels; ++channel)
            if (config.mEntries[cc + channel * kNbControllers].mParamId == inParamId)
            {
                outMidiCC = cc;
                outChannel = channel;
                return;
            }
}

bool MidiConfigManager::SetMIDICCAssigned(int32_t inParamId, int32_t inMidiCC, int32_t inChannel, bool inIsController)
{
    NLOG("midi", kLogInfo, "MidiConfigManager::SetMIDICCAssigned [CC ", inMidiCC, ",Ch", inChannel, "]");
    // A controller number of -1 removes the parameter's assignment. Only the first controller
    // found is cleared, so a parameter on two controllers needs two calls; false means there was
    // none to clear.
    if (inMidiCC == -1)
    {
        int32_t cc = -1;
        int32_t channel = -1;
        FindAssignedController(inParamId, cc, channel, inIsController);
        if (cc < 0)
            return false;
        MidiAssignmentConfig config = GetCurrentConfig(inIsController);
        MidiAssignmentEntry& entry = config.mEntries[cc + channel * kNbControllers];
        entry.mParamId = -1;
        entry.mAssigned = false;
        SaveConfig(config.GetName(), config, inIsController);
        // Reset after the save: asked first, it could be used up by a message still read with the
        // old assignment, and the state would then carry over into the new one.
        ResetTakeoverState(cc, channel);
        return true;
    }
    if (!MidiAssignmentConfig::IsValidController(inMidiCC, inChannel))
    {
        CLog::GetInstance()->LogAssert("internal", "false", NLOG_FILE, __LINE__);
        return false;
    }
    MidiAssignmentConfig config = GetCurrentConfig(inIsController);
    MidiAssignmentEntry& entry = config.mEntries[inMidiCC + inChannel * kNbControllers];
    entry.mAssigned = true;
    entry.mParamId = inParamId;
    // A new assignment starts as absolute over the full range, whatever the entry held before.
    entry.mRelative = 0;
    entry.mMinimum = 0;
    entry.mMaximum = 127;
    SaveConfig(config.GetName(), config, inIsController);
    ResetTakeoverState(inMidiCC, inChannel);
    return true;
}

void MidiConfigManager::SetIsRelative(bool inRelative, int32_t inMidiCC, int32_t inChannel, bool inIsController)
{
    const int32_t index = GetControllerIndex(inMidiCC, inChannel);
    if (index < 0)
        return;
    MidiAssignmentConfig config = GetCurrentConfig(inIsController);
    // The edit is made on a private copy. Stored configs may be shared with other managers and
    // with the pool, so they are replaced whole and not changed in place.
    config.mEntries[index].mRelative = inRelative ? 1 : 0;
    SaveConfig(config.GetName(), config, inIsController);
}

void MidiConfigManager::SetRange(float inMinimum, float inMaximum, int32_t inMidiCC, int32_t inChannel,
                                 bool inIsController)
{
    const int32_t index = GetControllerIndex(inMidiCC, inChannel);
    if (index < 0)
        return;
    // Bounds given the wrong way round cover the same range.
    if (inMinimum > inMaximum)
        std::swap(inMinimum, inMaximum);
    MidiAssignmentConfig config = GetCurrentConfig(inIsController);
    config.mEntries[index].mMinimum = MidiAssignmentConfig::NormalisedToByte(inMinimum);
    config.mEntries[index].mMaximum = MidiAssignmentConfig::NormalisedToByte(inMaximum);
    SaveConfig(config.GetName(), config, inIsController);
}

void MidiConfigManager::SetTakeOverMode(int32_t inMode)
{
    // Values outside 0 to 2 are ignored and the former mode stays.
    if (inMode >= 0 && inMode <= 2)
        mDefaultTakeoverMode.store(inMode, std::memory_order_relaxed);
}

void MidiConfigManager::SetAccelerationMode(int32_t inMode)
{
    if (inMode >= 0 && inMode <= 2)
        mAcceleration.store(inMode, std::memory_order_relaxed);
}

// ---------------------------------------------------------------------------------------------
// Snapshots

MidiConfigManager::PublishHold::PublishHold(MidiConfigManager& ioManager) : mManager(ioManager)
{
    // Holds nest. While one is alive the lists change at once for the editing thread, but the
    // audio thread keeps the former snapshot, so a group of edits reaches it as one change.
    ++mManager.mPublishHolds;
}

MidiConfigManager::PublishHold::~PublishHold()
{
    if (--mManager.mPublishHolds != 0)
        return;
    if (mManager.mPublishPending)
    {
        // The count is already zero here; otherwise PublishCurrentConfigs would only mark itself
        // pending again.
        mManager.mPublishPending = false;
        mManager.PublishCurrentConfigs();
    }
    // The resets after the configs they belong with.
    for (std::size_t word = 0; word < mManager.mHeldResets.size(); ++word)
        if (mManager.mHeldResets[word] != 0)
            mManager.mPendingResets[word].fetch_or(mManager.mHeldResets[word], std::memory_order_acq_rel);
    mManager.mHeldResets.fill(0);
}

void MidiConfigManager::PublishCurrentConfigs()
{
    if (mPublishHolds > 0)
    {
        mPublishPending = true;
        return;
    }
    // Both configs are looked up afresh by name and published together, so a reader cannot see a
    // new user config paired with an outdated controller one.
    const int32_t user = FindConfigIndex(mCurrentUserConfigName, mUserConfigs);
    const int32_t controller = FindConfigIndex(mCurrentControllerConfigName, mControllerConfigs);
    auto configs = std::make_unique<CurrentConfigs>(
        user >= 0 ? mUserConfigs[static_cast<std::size_t>(user)] : GetSharedDefaultMidiConfig(),
        controller >= 0 ? mControllerConfigs[static_cast<std::size_t>(controller)] : GetSharedDefaultMidiConfig());
    // Reserved before the exchange, because afterwards the replaced pointer is held by nothing but
    // this function: an allocation failing in push_back would lose it.
    mRetired.reserve(mRetired.size() + 1);
    if (const CurrentConfigs* replaced = mPublished.exchange(configs.release(), std::memory_order_seq_cst))
        mRetired.push_back(replaced);
    ReclaimSnapshots();
}

void MidiConfigManager::ReclaimSnapshots()
{
    // There is one hazard slot, so at most one retired snapshot is kept; it is examined again at
    // the next publication. Freeing happens on the editing thread, not on the audio thread.
    const CurrentConfigs* held = mHazard.load(std::memory_order_seq_cst);
    std::size_t kept = 0;
    for (const CurrentConfigs* configs : mRetired)
    {
        if (configs == held)
            mRetired[kept++] = configs;
        else
            delete configs;
    }
    mRetired.resize(kept);
}

MidiConfigManager::ConfigsReader::ConfigsReader(const MidiConfigManager& inManager) : mManager(inManager)
{
    // Announce the snapshot about to be read, then check it is still the published one: a
    // snapshot replaced after that check is seen as held by the editing thread and kept.
    const CurrentConfigs* configs = inManager.mPublished.load(std::memory_order_seq_cst);
    for (;;)
    {
        // The store and the load after it must be sequentially consistent, like the exchange in
        // PublishCurrentConfigs. With weaker order the reader could miss the new snapshot while
        // the editing thread misses the announcement, and the snapshot would be freed during the
        // read.
        inManager.mHazard.store(configs, std::memory_order_seq_cst);
        const CurrentConfigs* published = inManager.mPublished.load(std::memory_order_seq_cst);
        if (published == configs)
            break;
        configs = published;
    }
    mConfigs = configs;
}

MidiConfigManager::ConfigsReader::~ConfigsReader()
{
    // Clears the manager's only slot, so readers must neither overlap nor nest: the first to end
    // would leave the other unprotected.
    mManager.mHazard.store(nullptr, std::memory_order_release);
}

// ---------------------------------------------------------------------------------------------
// Takeover states

void MidiConfigManager::ResetAllTakeoverStates()
{
    // Only a counter moves. The state bits belong to the reading thread, which notices the new
    // generation in ApplyPendingResets.
    mResetAllGeneration.fetch_add(1, std::memory_order_acq_rel);
}

void MidiConfigManager::ResetTakeoverState(int32_t inMidiCC, int32_t inChannel)
{
    const int32_t index = GetControllerIndex(inMidiCC, inChannel);
    // During a hold the request waits with the edit it belongs to, and the last hold's destructor
    // passes both on.
    if (index >= 0 && mPublishHolds > 0)
        mHeldResets[static_cast<std::size_t>(index) / 64] |= uint64_t{1} << (index % 64);
    else if (index >= 0)
        mPendingResets[static_cast<std::size_t>(index) / 64].fetch_or(uint64_t{1} << (index % 64),
                                                                      std::memory_order_acq_rel);
}

void MidiConfigManager::ApplyPendingResets(int32_t inIndex)
{
    const auto index = static_cast<std::size_t>(inIndex);
    // A reset of them all, asked by either thread, reaches each state when it is next read.
    const uint32_t all = mResetAllGeneration.load(std::memory_order_acquire);
    // Comparing for difference lets several requests made between two messages count as one.
    if (all != mSeenResetAllGeneration)
    {
        mSeenResetAllGeneration = all;
        mStateKept.fill(0);
    }
    // A clear bit means that the stored state is out of date. Resetting them all thus clears only
    // the bit set, and each state is rewritten when its controller next sends a message.
    if (!TestBit(mStateKept, index))
    {
        SetBit(mStateKept, index, true);
        StoreTakeoverState(index, TakeoverState());
    }
    std::atomic<uint64_t>& pending = mPendingResets[index / 64];
    const uint64_t bit = uint64_t{1} << (index % 64);
    if (pending.load(std::memory_order_acquire) & bit)
    {
        // Cleared before the reset: a request that comes in between is met by this reset.
        pending.fetch_and(~bit, std::memory_order_acq_rel);
        StoreTakeoverState(index, TakeoverState());
    }
}

void MidiConfigManager::ResetAllTakeoverStatesFromReader()
{
    // Clears the bits directly, without a new generation, so it may run only on the thread that
    // calls ApplyPendingResets.
    mStateKept.fill(0);
}

TakeoverState MidiConfigManager::LoadTakeoverState(std::size_t inIndex) const
{
    TakeoverState state;
    state.mLastControllerValue = mTakeoverValues[inIndex].mLastControllerValue;
    state.mLastParamValue = mTakeoverValues[inIndex].mLastParamValue;
    state.mHooked = TestBit(mHooked, inIndex) ? 1 : 0;
    return state;
}

void MidiConfigManager::StoreTakeoverState(std::size_t inIndex, const TakeoverState& inState)
{
    mTakeoverValues[inIndex].mLastControllerValue = inState.mLastControllerValue;
    mTakeoverValues[inIndex].mLastParamValue = inState.mLastParamValue;
    // The hook flag is kept as one bit, so any value other than 1 reads back as 0.
    SetBit(mHooked, inIndex, inState.mHooked == 1);
}

TakeoverState MidiConfigManager::GetTakeoverState(int32_t inMidiCC, int32_t inChannel)
{
    if (!MidiAssignmentConfig::IsValidController(inMidiCC, inChannel))
        return TakeoverState();
    const int32_t index = inMidiCC + inChannel * kNbControllers;
    // Makes this getter write to the states, so it belongs on the same thread as
    // ComputeTakeoverValue.
    ApplyPendingResets(index);
    return LoadTakeoverState(static_cast<std::size_t>(index));
}

// ---------------------------------------------------------------------------------------------
// Read path

int32_t MidiConfigManager::GetControllerIndex(int32_t inMidiCC, int32_t inChannel) const
{
    // The table holds one block of controllers per channel. Controller -1 on channel 1 computes to
    // the last controller of channel 0, which is why the result alone cannot prove that the pair
    // is valid.
    const int32_t result = inMidiCC + inChannel * kNbControllers;
    CLog* log = CLog::GetInstance();
    if (!(inMidiCC < MidiAssignmentConfig::kNbControllersPerChannel))
        log->LogAssert("internal", "inMidiCC < MidiAssignmentConfig::kNbControllersPerChannel", NLOG_FILE, __LINE__,
                       "out of range CC");
    if (!(inChannel < MidiAssignmentConfig::kNbChannels))
        log->LogAssert("internal", "channel < MidiAssignmentConfig::kNbChannels", NLOG_FILE, __LINE__,
                       "out of range channel");
    if (!(result >= 0 && result < MidiAssignmentConfig::kNbAssignableControllers))
        log->LogAssert("internal", "result >= 0 && result<MidiAssignmentConfig::kNbAssignableControllers", NLOG_FILE,
                       __LINE__, "out of range controller index");
    if (MidiAssignmentConfig::IsValidController(inMidiCC, inChannel))
        return result;
    // A negative controller or channel can still land inside the table: never an index for it.
    if (result >= 0 && result < MidiAssignmentConfig::kNbAssignableControllers)
        log->LogAssert("internal", "inMidiCC >= 0 && channel >= 0", NLOG_FILE, __LINE__, "out of range controller");
    return -1;
}

void MidiConfigManager::GetAssignment(int32_t inMidiCC, int32_t inChannel, int32_t& outParamId, float& outMinimum,
                                      float& outMaximum, bool& outRelative, int32_t& outTakeoverMode,
                                      bool inControllerFirst) const
{
    outParamId = -1;
    outMinimum = 0.0f;
    outMaximum = 1.0f;
    outRelative = false;
    outTakeoverMode = kTakeoverNone;
    // Checked without logging: this runs on the audio thread.
    if (!MidiAssignmentConfig::IsValidController(inMidiCC, inChannel))
        return;
    const int32_t index = inMidiCC + inChannel * kNbControllers;

    // Must live until the outputs are filled, as the entry chosen below points into the snapshot
    // it protects.
    const ConfigsReader reader(*this);
    const MidiAssignmentConfig& controller = reader.Get().mController;
    const MidiAssignmentConfig& user = reader.Get().mUser;
    const MidiAssignmentEntry& controllerEntry = controller.mEntries[index];
    const MidiAssignmentEntry& userEntry = user.mEntries[index];
    // An entry counts as assigned only if its flag is set and its parameter is not -1.
    const int32_t controllerId = controllerEntry.mAssigned ? controllerEntry.mParamId : -1;
    const int32_t userId = userEntry.mAssigned ? userEntry.mParamId : -1;

    // A controller config named "Default" gives way to any selected user config.
    const bool useController = inControllerFirst && controller.mName[0] != '\0' && controllerId != -1 &&
                               (std::strcmp(controller.mName, kMidiConfigDefaultName) != 0 || user.mName[0] == '\0');
    const MidiAssignmentEntry* entry = nullptr;
    // The controller entry is used only through this test. With inControllerFirst false, or when
    // it gives way to the user config, the result is the user entry or nothing.
    if (useController)
        entry = &controllerEntry;
    else if (userId != -1)
        entry = &userEntry;
    if (!entry)
        return;
    outParamId = entry->mParamId;
    outMinimum = MidiAssignmentConfig::ByteToNormalised(entry->mMinimum);
    outMaximum = MidiAssignmentConfig::ByteToNormalised(entry->mMaximum);
    outRelative = entry->mRelative == 1;
    outTakeoverMode = entry->mTakeover;
}

bool MidiConfigManager::ComputeTakeoverValue(int32_t inMidiCC, int32_t inChannel, int32_t inTakeoverMode,
                                             float inControllerValue, float& ioParamValue)
{
    // Checked without logging: this runs on the audio thread. No entry, nothing applies.
    if (!MidiAssignmentConfig::IsValidController(inMidiCC, inChannel))
        return false;

    int32_t mode = inTakeoverMode;
    // Resolved first, because RunTakeover has no branch for the global mode.
    if (mode == kTakeoverGlobal)
        mode = mDefaultTakeoverMode.load(std::memory_order_relaxed);

    const float cv = inControllerValue;
    if (mode == kTakeoverLegacyRelative)
    {
        // A signed step around the centre 64/127: 1-63 step up, 65-127 step down.
        const float scaled = cv * 128.0f;
        // Clamped before the cast, since converting a float that does not fit in the integer is
        // undefined; the negated test also turns NaN into 0. Byte 65 arrives as 65/127, scales to
        // about 65.5 and gives step 65, so the output is 128 - 65 = 63, one below the centre.
        const int32_t step = !(scaled > 0.0f) ? 0 : (scaled >= 127.0f ? 127 : static_cast<int32_t>(scaled));
        if (step < 64)
            ioParamValue = static_cast<float>(step + 64) * kMidiByteToNormalised;
        else if (step == 64)
            ioParamValue = kMidiRelativeCentre;
        else
            ioParamValue = static_cast<float>(128 - step) * kMidiByteToNormalised;
        // This mode returns before the state is touched: each message stands alone and needs
        // neither anchor nor hook.
        return true;
    }

    const int32_t index = inMidiCC + inChannel * kNbControllers;
    // Resets come before the load, so that a request already visible takes effect on this message
    // rather than being overwritten by the store below.
    ApplyPendingResets(index);
    TakeoverState state = LoadTakeoverState(static_cast<std::size_t>(index));
    const bool apply = RunTakeover(state, mode, mAcceleration.load(std::memory_order_relaxed),
                                   mKnownController.load(std::memory_order_relaxed), cv, ioParamValue);
    StoreTakeoverState(static_cast<std::size_t>(index), state);
    return apply;
}

} // namespace Norvane::JuceNorvaneLib
