/*
 * Holds the current preset's state and tells registered listeners when it is edited or replaced.
 * Edit and conversion calls change mState first, then send a notification, which is handled in
 * place when the caller can take the message thread's turn and is otherwise queued through the
 * message listener. The preset library is made lazily: a lookup first runs any waiting maker,
 * which hands its library back through SetPresetBrowserController. Slot 0 means the whole preset,
 * and slot N is found at index N - 1 of the child lists.
 */
#include "Preset/IPresetManager.h"

#include "CException.h"
#include "CLog.h"
#include "Params/InstrumentIds.h"
#include "Resources.h"
#include "Preset/IPresetManagerMessageListener.h"
#include "PresetBrowser/PresetLoader.h"
#include "juce/MessageThreadCall.h"

#include <stdexcept>
#include <vector>

namespace Norvane::JuceNorvaneLib {

namespace InstrumentIds = Norvane::WrapperLib::InstrumentIds;

namespace {
const char* const kCategory = "preset";
}

// The message listener and the loader receive this before later members such as mState are
// initialised, so their constructors must not read those members.
IPresetManager::IPresetManager()
    : mMessageListener(std::make_shared<IPresetManagerMessageListener>(this))
    , mPresetLoader(std::make_unique<PresetLoader>(this))
    , mResourcesFolder(Norvane::Resources::GetInstance()->GetResourcesFolder())
{
}

IPresetManager::~IPresetManager()
{
    // Comes first, so that a queued message cannot reach a manager whose members are already being
    // released.
    StopNotifications();
    // The loader's timer stops before anything it may call goes.
    mPresetLoader.reset();
    mPresetParamWrapper.reset();
    mMessageListener.reset();
    // With the maker dropped and its flag cleared, a late library lookup cannot create a new
    // library during teardown.
    mBrowserMaker = nullptr;
    mBrowserMakerPending.store(false);
    mPresetLibrary.reset();
}

void IPresetManager::CheckPresetParamWrapper() const
{
    if (!mPresetParamWrapper)
        NTHROW("You need to define a mPresetParamWrapper to use this function ");
}

void IPresetManager::AddListener(IListener* inListener)
{
    // Keeping null out of the set lets ForEachListener dereference its entries without a check.
    if (!inListener)
        return;
    std::lock_guard<std::mutex> lock(mListenersMutex);
    mListeners.insert(inListener);
}

void IPresetManager::RemoveListener(IListener* inListener)
{
    std::lock_guard<std::mutex> lock(mListenersMutex);
    mListeners.erase(inListener);
}

void IPresetManager::NotifyPresetChanged()
{
    ForEachListener([](IListener& inListener) { inListener.OnPresetChanged(); });
}

void IPresetManager::NotifyPresetListChanged()
{
    ForEachListener([](IListener& inListener) { inListener.OnPresetListChanged(); });
}

void IPresetManager::StopNotifications()
{
    // Raised before the detach, so that calls to the post methods from here on return early.
    mNotificationsStopped = true;
    if (mMessageListener)
        mMessageListener->Detach();
}

// The turn taken in the condition lives until the end of the if block, so it is still held while
// the listeners run.
void IPresetManager::PostNotification(int32_t inKind)
{
    if (mNotificationsStopped)
        return;
    // In place on the message thread, with its turn held: the host's thread does not take JUCE over
    // and deliver posted notifications meanwhile.
    if (const auto turn = Norvane::Platform::TakeTurnIfMessageThread())
    {
        const IPresetManagerMessageListener::Message message(inKind);
        mMessageListener->handleMessage(message);
        return;
    }
    mMessageListener->Post(new IPresetManagerMessageListener::Message(inKind));
}

void IPresetManager::PostPresetEdited(const PresetDataId& inEditedId, int32_t inSlot, int32_t inPart)
{
    if (mNotificationsStopped)
        return;
    if (const auto turn = Norvane::Platform::TakeTurnIfMessageThread())
    {
        const IPresetManagerMessageListener::Message message(kPresetEdited, inEditedId, inSlot, inPart);
        mMessageListener->handleMessage(message);
        return;
    }
    mMessageListener->Post(new IPresetManagerMessageListener::Message(kPresetEdited, inEditedId, inSlot, inPart));
}

void IPresetManager::DeliverPresetEdited(const PresetDataId& inEditedId, int32_t inSlot, int32_t inPart)
{
    // Stored before the listeners are called, so one that asks GetEditedSlot or its companions
    // during the call reads this edit's values.
    mEditedPresetId = inEditedId;
    mEditedSlot = inSlot;
    mEditedPart = inPart;
    ForEachListener([&](IListener& inListener) { inListener.OnPresetEdited(inEditedId, inSlot, inPart); });
}

void IPresetManager::NotifyPresetEdited(const PresetDataId& inEditedId, int32_t inSlot, int32_t inPart)
{
    {
        // The lock ends with this block, before posting: on the message thread delivery happens
        // inside the call and takes the same non-recursive mutex again.
        std::lock_guard<std::mutex> lock(mListenersMutex);
        if (mListeners.empty())
            return;
    }
    PostPresetEdited(inEditedId, inSlot, inPart);
}

void IPresetManager::SetPresetModified(int32_t inSlot)
{
    mState.mIsModified = true;
    // Part -1 says that no single part was edited.
    NotifyPresetEdited(mState.mCurrentPreset.mId, inSlot, -1);
}

// Finds the most specific id for the edit. With slot 2 and part 1, position is 1; if that child
// has mode 1 and its part list is long enough, mChildParts[1][1] is reported, otherwise the child
// itself with part -1. A slot beyond the children sets the modified mark but notifies nobody.
void IPresetManager::SetPresetModifiedOnPart(int32_t inSlot, int32_t inPart)
{
    mState.mIsModified = true;
    const PresetData& preset = mState.mCurrentPreset;
    if (inSlot <= 0)
    {
        if (preset.mId.mMode == 1 && inPart >= 0 && static_cast<size_t>(inPart) < preset.mChildIds.size())
            NotifyPresetEdited(preset.mChildIds[static_cast<size_t>(inPart)], 0, inPart);
        else
            NotifyPresetEdited(preset.mId, 0, -1);
        return;
    }
    const size_t position = static_cast<size_t>(inSlot) - 1;
    if (position >= preset.mChildIds.size())
        return;
    const PresetDataId& child = preset.mChildIds[position];
    // mChildParts can be shorter than mChildIds, so both of its levels are checked before
    // indexing.
    if (child.mMode == 1 && inPart >= 0 && position < preset.mChildParts.size() &&
        static_cast<size_t>(inPart) < preset.mChildParts[position].size())
    {
        NotifyPresetEdited(preset.mChildParts[position][static_cast<size_t>(inPart)], inSlot, inPart);
        return;
    }
    NotifyPresetEdited(child, inSlot, -1);
}

void IPresetManager::SetPresetBrowserController(IPresetLibrary* inLibrary)
{
    // The maker calls this while MakePendingPresetBrowserController holds the same mutex on the
    // same thread, which is why the mutex is recursive.
    const std::lock_guard<std::recursive_mutex> lock(mBrowserMakerMutex);
    mBrowserMaker = nullptr;
    mBrowserMakerPending.store(false, std::memory_order_release);
    mPresetLibrary.reset(inLibrary);
}

void IPresetManager::SetPresetBrowserControllerMaker(std::function<void()> inMaker)
{
    const std::lock_guard<std::recursive_mutex> lock(mBrowserMakerMutex);
    mBrowserMaker = std::move(inMaker);
    // An empty function leaves nothing pending.
    mBrowserMakerPending.store(static_cast<bool>(mBrowserMaker), std::memory_order_release);
}

void IPresetManager::MakePendingPresetBrowserController() const
{
    // Lookups with nothing waiting return here without taking the lock.
    if (!mBrowserMakerPending.load(std::memory_order_acquire))
        return;
    const std::lock_guard<std::recursive_mutex> lock(mBrowserMakerMutex);
    // Taken out first: what the maker calls back finds no maker and no controller yet.
    std::function<void()> maker = std::move(mBrowserMaker);
    mBrowserMaker = nullptr;
    // Reached with no maker when another thread ran it while this one waited for the lock, or when
    // the maker itself looks up the library.
    if (!maker)
        return;
    maker();
    // Needed when the maker supplied no library, since SetPresetBrowserController then never
    // cleared the flag.
    mBrowserMakerPending.store(false, std::memory_order_release);
}

IPresetLibrary* IPresetManager::FindPresetLibrary() const
{
    MakePendingPresetBrowserController();
    return mPresetLibrary.get();
}

IPresetLibrary& IPresetManager::GetPresetLibrary() const
{
    IPresetLibrary* library = FindPresetLibrary();
    if (!library)
        throw std::runtime_error("The preset Browser Controller hasn't been created yet");
    return *library;
}

// With two children, slot 2 gives mChildIds[1], while slot 0 or 3 gives the main id. The reference
// may point into mChildIds, so it must not be kept across a change of that list.
PresetDataId& IPresetManager::GetCurrentEditedPresetId()
{
    PresetData& preset = mState.mCurrentPreset;
    if (preset.mId.mInstrumentIndex == static_cast<int32_t>(InstrumentIds::kTonebayIndex) && mCurrentSlot > 0 &&
        static_cast<size_t>(mCurrentSlot) <= preset.mChildIds.size())
        return preset.mChildIds[static_cast<size_t>(mCurrentSlot) - 1];
    return preset.mId;
}

std::vector<PresetDataId>& IPresetManager::GetCurrentPartIds()
{
    PresetData& preset = mState.mCurrentPreset;
    if (preset.mId.mInstrumentIndex == static_cast<int32_t>(InstrumentIds::kTonebayIndex) && mCurrentSlot > 0 &&
        static_cast<size_t>(mCurrentSlot) <= preset.mChildIds.size())
    {
        // Every child has its part list, empty when the preset held none.
        if (preset.mChildParts.size() < preset.mChildIds.size())
            preset.mChildParts.resize(preset.mChildIds.size());
        // The resize above may move the part lists, so references obtained earlier can dangle.
        return preset.mChildParts[static_cast<size_t>(mCurrentSlot) - 1];
    }
    return preset.mChildIds;
}

void IPresetManager::SetCurrentPresetId(const PresetDataId& inId, int32_t inMode)
{
    PresetData& preset = mState.mCurrentPreset;
    preset.mId = inId;
    // Other modes replace only the main id and leave the children as they were.
    if (inMode != 1)
        return;
    // An id from another instrument is treated as a single whatever its mode, so the block below
    // lays out two children for it.
    if (preset.mId.mInstrumentIndex != static_cast<int32_t>(InstrumentIds::kTonebayIndex))
        preset.mId.mMode = 0;
    preset.mId.mInstrumentIndex = static_cast<int32_t>(InstrumentIds::kTonebayIndex);
    if (preset.mId.mMode == 0)
    {
        preset.mChildIds.assign(2, PresetDataId());
        // Child 0 takes inId unchanged, keeping its own instrument index and mode, while child 1
        // stays a default id.
        preset.mChildIds[0] = inId;
    }
}

bool IPresetManager::ConvertSingleOnSlot1ToMulti()
{
    PresetDataId& main = mState.mCurrentPreset.mId;
    NLOG(kCategory, kLogNotice, "Convert Single On Slot 1 To Multi ", main.ToDebugString());
    main.mMode = 1;
    // This flag, together with the non-zero mode, makes IsPartMacro return true.
    main.mConvertedFromSingle = true;
    mState.mIsModified = true;
    PostNotification(kPresetChanged);
    return true;
}

bool IPresetManager::ConvertMultiToSingleByRemovingSlot(int32_t inSlot)
{
    NLOG(kCategory, kLogNotice, "Turn Multi to Single By removing slot ", inSlot);
    PresetData& preset = mState.mCurrentPreset;
    preset.mId.mMode = 0;
    // Of two children, the one that stays gives its name: removing slot 2 takes child 0's, any
    // other slot child 1's. With another child count the name is kept. The child list itself is
    // not changed here.
    if (preset.mChildIds.size() == 2)
        preset.mId.mName = preset.mChildIds[inSlot == 2 ? 0 : 1].mName;
    PostNotification(kPresetChanged);
    return true;
}

std::string IPresetManager::GetProcessorParamName(uint32_t inParamId)
{
    return mPresetParamWrapper ? mPresetParamWrapper->GetProcessorParamName(inParamId) : std::string();
}

std::string IPresetManager::GetParamName(uint32_t inParamId)
{
    return mPresetParamWrapper ? mPresetParamWrapper->GetParamName(inParamId) : std::string();
}

std::vector<uint32_t> IPresetManager::GetParamIdsOfSlot(int32_t inSlot)
{
    // Unlike the name getters, which return an empty string without a wrapper, this throws.
    CheckPresetParamWrapper();
    return mPresetParamWrapper->GetParamIds(inSlot);
}

} // namespace Norvane::JuceNorvaneLib
