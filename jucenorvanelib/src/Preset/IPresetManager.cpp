/*
 * Holds the current preset with its modified mark and passes changes on to the registered
 * listeners. News travels by two routes: NotifyPresetChanged and NotifyPresetListChanged call the
 * listeners directly on the calling thread, while PostNotification goes through a message listener
 * that brings the call to JUCE's message thread. An edit is first recorded in the manager's
 * fields, which the delivery reads back later. StopNotifications has to come before the members
 * are released, since a delivery uses the manager.
 */
#include "Preset/IPresetManager.h"

#include "CException.h"
#include "Preset/IPresetManagerMessageListener.h"
#include "PresetBrowser/PresetBrowserController.h"
#include "PresetBrowser/PresetLoader.h"

#include <juce_events/juce_events.h>

#include <stdexcept>
#include <vector>

namespace Norvane::JuceNorvaneLib {

IPresetManager::IPresetManager() : mPresetLoader(std::make_unique<PresetLoader>(this)) {}

IPresetManager::~IPresetManager()
{
    // Any derived part is already destroyed when this runs, which is why the owner stops the
    // notifications earlier; this call covers an owner that did not.
    StopNotifications();
    mPresetParamWrapper.reset();
    // Gives up only the manager's share; a message still queued holds its own.
    mMessageListener.reset();
    mPresetBrowserController.reset();
}

// Only slot 0 replaces the stored preset and clears the mark; for other slots the listeners are
// just told. The state is stored first, so a listener asking for the current preset gets the new
// one.
void IPresetManager::OnPresetLoaded(const PresetData& inPreset, int32_t inSlot)
{
    if (inSlot == 0)
    {
        mState.mCurrentPreset = inPreset;
        mState.mIsModified = false;
    }
    NotifyPresetChanged();
}

PresetData IPresetManager::GetCurrentPresetData()
{
    CheckPresetParamWrapper();
    return mPresetParamWrapper->GetCurrentPresetData(0);
}

void IPresetManager::CheckPresetParamWrapper() const
{
    if (!mPresetParamWrapper)
        NTHROW("You need to define a mPresetParamWrapper to use this function ");
}

void IPresetManager::AddListener(IListener* inListener)
{
    // Null is kept out here because ForEachListener dereferences each entry without a check.
    if (inListener)
        mListeners.insert(inListener);
}

void IPresetManager::RemoveListener(IListener* inListener)
{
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
    // The flag is set before detaching, so a later PostNotification returns early and does not
    // make a new message listener.
    mNotificationsStopped = true;
    if (mMessageListener)
        mMessageListener->Detach();
}

void IPresetManager::PostNotification(int32_t inKind)
{
    if (mNotificationsStopped)
        return;
    if (!mMessageListener)
        mMessageListener = std::make_shared<IPresetManagerMessageListener>(this);
    // Asks for the message manager without creating one, as creating it here could tie it to the
    // wrong thread. Without one, the message takes the posted route.
    auto* messageManager = juce::MessageManager::getInstanceWithoutCreating();
    if (messageManager && messageManager->isThisTheMessageThread())
    {
        const IPresetManagerMessageListener::Message message(inKind);
        // The listeners run before PostNotification returns, so a message on the stack is enough.
        mMessageListener->handleMessage(message);
        return;
    }
    mMessageListener->Post(new IPresetManagerMessageListener::Message(inKind));
}

void IPresetManager::NotifyPresetEdited(const PresetDataId& inEditedId, int32_t inSlot, int32_t inPart)
{
    // Returns before recording, so the edited id, slot and part keep their former values.
    if (mListeners.empty())
        return;
    // There is one record, not one per message: if parts 0 and 1 are edited before the first
    // delivery, both deliveries report part 1.
    mEditedPresetId = inEditedId;
    mEditedSlot = inSlot;
    mEditedPart = inPart;
    PostNotification(kPresetEdited);
}

void IPresetManager::SetPresetModified(int32_t inSlot)
{
    mState.mIsModified = true;
    // Part -1 stands for no particular part. The mark is already set when the listeners hear of
    // the edit.
    NotifyPresetEdited(mState.mCurrentPreset.mId, inSlot, -1);
}

void IPresetManager::SetPresetModifiedOnPart(int32_t /*inSlot*/, int32_t /*inPart*/)
{
    mState.mIsModified = true;
}

void IPresetManager::SetPresetBrowserController(PresetBrowserController* inController)
{
    // The pointer must not be the one already held, since reset would delete it and keep the
    // dangling address.
    mPresetBrowserController.reset(inController);
}

PresetBrowserController& IPresetManager::GetPresetBrowserController() const
{
    if (!mPresetBrowserController)
        throw std::runtime_error("The preset Browser Controller hasn't been created yet");
    // The reference is good only until the controller is replaced or the manager is destroyed.
    return *mPresetBrowserController;
}

// ---- Not built yet ----

IPresetManager::IUndoSystem::Listener::~Listener()
{
    // Null when the listener was never added, was removed, or outlived the undo system.
    if (mUndoSystem)
        mUndoSystem->RemoveListener(this);
}

IPresetManager::IUndoSystem::~IUndoSystem()
{
    // Clears the back pointers, so that a listener destroyed later does not call into a dead undo
    // system.
    for (Listener* listener : mListeners)
        listener->mUndoSystem = nullptr;
}

void IPresetManager::IUndoSystem::AddListener(Listener* inListener)
{
    if (!inListener)
        return;
    mListeners.insert(inListener);
    // A listener remembers a single undo system, so remove it from one before adding it to
    // another.
    inListener->mUndoSystem = this;
}

void IPresetManager::IUndoSystem::RemoveListener(Listener* inListener)
{
    if (mListeners.erase(inListener))
        inListener->mUndoSystem = nullptr;
}

void IPresetManager::IUndoSystem::NotifyListeners()
{
    // Callbacks may add or remove listeners, so the walk uses a copy. The lookup skips those
    // removed meanwhile without touching them; those added are first called next time.
    const std::vector<Listener*> listeners(mListeners.begin(), mListeners.end());
    for (Listener* listener : listeners)
        if (mListeners.count(listener))
            listener->OnUndoSystemChanged();
}

bool IPresetManager::Load(const PresetData&, int32_t) { return false; }
bool IPresetManager::SaveCurrentPresetAs(const PresetData&, int32_t, const void*) { return false; }
bool IPresetManager::ConvertSingleOnSlot1ToMulti() { return false; }
bool IPresetManager::ConvertMultiToSingleByRemovingSlot(int32_t) { return false; }
void IPresetManager::ConvertCurrentEditedPresetFromSingleToMulti(bool) {}
void IPresetManager::ConvertCurrentEditedPresetFromMultiToSingle() {}
bool IPresetManager::SaveSlotToTempFile(std::string&, int32_t) { return false; }
bool IPresetManager::SaveCurrentPresetToTempFile(std::string&) { return false; }
bool IPresetManager::SaveFileSlotToTempFile(std::string&, int32_t, const std::string&) { return false; }
bool IPresetManager::LoadPresetOnPart(const PresetDataId&, int32_t, int32_t) { return false; }
std::string IPresetManager::GetProcessorParamName(uint32_t) { return {}; }
std::string IPresetManager::GetParamName(uint32_t) { return {}; }
std::vector<uint32_t> IPresetManager::GetParamIdsOfSlot(int32_t) { return {}; }
// Gives direct access to the stored id: writing through it neither sets the modified mark nor
// tells the listeners.
PresetDataId& IPresetManager::GetCurrentEditedPresetId() { return mState.mCurrentPreset.mId; }
std::vector<PresetDataId>& IPresetManager::GetCurrentPartIds() { return mState.mCurrentPreset.mChildIds; }
void IPresetManager::SetCurrentPresetId(const PresetDataId& inId, int32_t) { mState.mCurrentPreset.mId = inId; }
bool IPresetManager::CopyPart(int32_t, int32_t) { return true; }
bool IPresetManager::ResetPart(int32_t) { return true; }
bool IPresetManager::SavePresetFileAndUpdatePresetList(const PresetData&, int32_t, bool) { return false; }
void IPresetManager::AddPresetsToDataBase(std::vector<PresetData>&, bool) {}
bool IPresetManager::ExportPresets(const std::string&, std::vector<PresetData>&, const SPlaylists&) { return false; }
bool IPresetManager::PresetFileExists(const PresetDataId&) { return false; }
void IPresetManager::StampPresetVersions(PresetData&) {}
bool IPresetManager::PresetExistsInDataBase(const PresetDataId&) { return false; }
std::string IPresetManager::MakeUniquePresetName(const std::string& inName) { return inName; }
std::string IPresetManager::MakeUniqueBankName(const std::string& inName) { return inName; }
std::string StripNumberSuffix(const std::string& inText) { return inText; }
const std::string& GetPlaylistEntryName()
{
    static const std::string name = "PLAYLIST";
    return name;
}
int64_t GetTimestampInSeconds() { return 0; }

} // namespace Norvane::JuceNorvaneLib
