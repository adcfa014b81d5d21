#include "Preset/IPresetManager.h"

#include "CException.h"
#include "PresetBrowser/PresetBrowserController.h"

#include <stdexcept>
#include <vector>

namespace Norvane::JuceNorvaneLib {

IPresetManager::IPresetManager() = default;

IPresetManager::~IPresetManager()
{
    mPresetParamWrapper.reset();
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
    // A listener may remove itself while it is told.
    const std::vector<IListener*> listeners(mListeners.begin(), mListeners.end());
    for (IListener* listener : listeners)
        if (mListeners.count(listener))
            listener->OnPresetChanged();
}

void IPresetManager::NotifyPresetListChanged()
{
    const std::vector<IListener*> listeners(mListeners.begin(), mListeners.end());
    for (IListener* listener : listeners)
        if (mListeners.count(listener))
            listener->OnPresetListChanged();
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
