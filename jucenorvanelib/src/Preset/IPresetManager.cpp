#include "Preset/IPresetManager.h"

#include "CException.h"
#include "Preset/IPresetManagerMessageListener.h"
#include "PresetBrowser/PresetBrowserController.h"

#include <juce_events/juce_events.h>

#include <stdexcept>
#include <vector>

namespace Norvane::JuceNorvaneLib {

IPresetManager::IPresetManager() = default;

IPresetManager::~IPresetManager()
{
    StopNotifications();
    mPresetParamWrapper.reset();
    mMessageListener.reset();
    mPresetBrowserController.reset();
}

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
    auto* messageManager = juce::MessageManager::getInstanceWithoutCreating();
    if (messageManager && messageManager->isThisTheMessageThread())
    {
        const IPresetManagerMessageListener::Message message(inKind);
        mMessageListener->handleMessage(message);
        return;
    }
    mMessageListener->Post(new IPresetManagerMessageListener::Message(inKind));
}

void IPresetManager::NotifyPresetEdited(const PresetDataId& inEditedId, int32_t inSlot, int32_t inPart)
{
    if (mListeners.empty())
        return;
    mEditedPresetId = inEditedId;
    mEditedSlot = inSlot;
    mEditedPart = inPart;
    PostNotification(kPresetEdited);
}

void IPresetManager::SetPresetModified(int32_t inSlot)
{
    mState.mIsModified = true;
    NotifyPresetEdited(mState.mCurrentPreset.mId, inSlot, -1);
}

void IPresetManager::SetPresetModifiedOnPart(int32_t /*inSlot*/, int32_t /*inPart*/)
{
    mState.mIsModified = true;
}

void IPresetManager::SetPresetBrowserController(PresetBrowserController* inController)
{
    mPresetBrowserController.reset(inController);
}

PresetBrowserController& IPresetManager::GetPresetBrowserController() const
{
    if (!mPresetBrowserController)
        throw std::runtime_error("The preset Browser Controller hasn't been created yet");
    return *mPresetBrowserController;
}

} // namespace Norvane::JuceNorvaneLib
