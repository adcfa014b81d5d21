#pragma once

#include "Preset/IPresetParamWrapper.h"
#include "Preset/PresetData.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <set>
#include <string>
#include <vector>

namespace Norvane::JuceNorvaneLib {

class IPresetManagerMessageListener;
class PresetBrowserController;

// The object through which the plug-in works with presets: it keeps the current preset and owns
// the parameter wrapper that moves values between presets and parameters.
class IPresetManager
{
public:
    // Told when the current preset is edited or replaced, or when the list of presets changes.
    class IListener
    {
    public:
        virtual ~IListener() = default;
        virtual void OnPresetListChanged() = 0;
        virtual void OnPresetChanged() = 0;
        virtual void OnPresetEdited(const PresetDataId& /*inEditedId*/, int32_t /*inSlot*/, int32_t /*inPart*/) {}
    };

    // What a posted notification tells the listeners.
    enum NotificationKind : int32_t
    {
        kPresetEdited = 0,
        kPresetChanged = 1,
        kPresetListChanged = 2,
    };

    // The current preset and whether it was edited since it was loaded or saved.
    struct SPresetState
    {
        PresetData mCurrentPreset;
        bool mIsModified = false;
    };

    IPresetManager();
    virtual ~IPresetManager();

    IPresetManager(const IPresetManager&) = delete;
    IPresetManager& operator=(const IPresetManager&) = delete;

    virtual void SetHardwareFilterDisplay(float /*inItemIndex*/) {}
    virtual bool IsPresetLoading() { return false; }
    virtual void SetPresetLoading(bool /*inLoading*/, int32_t /*inSlot*/) {}
    // The loaded preset becomes the current one of the slot (slot 0: the whole preset); the
    // modified mark is cleared and the listeners are told.
    virtual void OnPresetLoaded(const PresetData& inPreset, int32_t inSlot);

    // Prepares the engines of a slot for a preset about to be loaded; true when the load may go on.
    virtual bool PreparePresetLoad(const PresetData& /*inPreset*/, int32_t /*inSlot*/) { return true; }

    // The current preset with the live values of slot 0; the wrapper must exist.
    virtual PresetData GetCurrentPresetData();

    // Throws CException when there is no parameter wrapper.
    void CheckPresetParamWrapper() const;
    IPresetParamWrapper* GetPresetParamWrapper() const { return mPresetParamWrapper.get(); }

    const PresetData& GetCurrentPreset() const { return mState.mCurrentPreset; }
    PresetData& GetCurrentPreset() { return mState.mCurrentPreset; }
    bool IsModified() const { return mState.mIsModified; }
    bool IsApplyingPreset() const { return mIsApplyingPreset; }

    // Listeners are kept in a set ordered by address; adding one twice keeps one entry.
    void AddListener(IListener* inListener);
    void RemoveListener(IListener* inListener);
    // Calls f(listener) for every listener at once, in set order; a listener removed meanwhile
    // (by itself or another) is skipped.
    template <typename F>
    void ForEachListener(F&& inFunction)
    {
        const std::vector<IListener*> listeners(mListeners.begin(), mListeners.end());
        for (IListener* listener : listeners)
            if (mListeners.count(listener))
                inFunction(*listener);
    }
    // Calls every listener at once, in set order.
    void NotifyPresetChanged();
    void NotifyPresetListChanged();

    // Tells the listeners on JUCE's message thread: at once when called there, otherwise through a
    // posted message, delivered later in posting order. Callable from any thread.
    void PostNotification(int32_t inKind);
    // Records what was edited and posts kPresetEdited; nothing without listeners.
    void NotifyPresetEdited(const PresetDataId& inEditedId, int32_t inSlot, int32_t inPart);
    // The current preset was edited as a whole: marked modified, and the listeners hear of it.
    void SetPresetModified(int32_t inSlot);
    // An edit of a saved parameter of a slot (0: the preset as a whole) and part.
    void SetPresetModifiedOnPart(int32_t inSlot, int32_t inPart);
    // What the last edit notification reports; read when the notification is handled.
    const PresetDataId& GetEditedPresetId() const { return mEditedPresetId; }
    int32_t GetEditedSlot() const { return mEditedSlot; }
    int32_t GetEditedPart() const { return mEditedPart; }

    // The root under which user presets are saved ("./" until set).
    void SetPresetsFolder(const std::string& inFolder) { mPresetsFolder = inFolder; }
    const std::string& GetPresetsFolder() const { return mPresetsFolder; }

    // Notifications queued for the message thread do nothing from now on, and none is posted; one
    // being delivered on another thread ends first. Called by the owner before it tears the manager
    // down (and by the destructor).
    void StopNotifications();

    // Takes the browser controller (null removes it); the one held before is deleted.
    void SetPresetBrowserController(PresetBrowserController* inController);
    bool HasPresetBrowserController() const { return mPresetBrowserController != nullptr; }
    // Throws std::runtime_error while there is none.
    PresetBrowserController& GetPresetBrowserController() const;

protected:
    std::set<IListener*> mListeners;
    std::shared_ptr<IPresetManagerMessageListener> mMessageListener; // made by the first notification
    std::atomic<bool> mNotificationsStopped{false};
    std::string mPresetsFolder = "./";
    std::unique_ptr<PresetBrowserController> mPresetBrowserController;
    SPresetState mState;
    int32_t mCurrentSlot = 0;
    bool mIsApplyingPreset = false;
    std::unique_ptr<IPresetParamWrapper> mPresetParamWrapper;
    PresetDataId mEditedPresetId;
    int32_t mEditedSlot = 0;
    int32_t mEditedPart = -1;
};

} // namespace Norvane::JuceNorvaneLib
