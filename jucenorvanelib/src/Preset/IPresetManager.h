#pragma once

#include "Preset/IPresetParamWrapper.h"
#include "Preset/PresetData.h"

#include <cstdint>
#include <memory>

namespace Norvane::JuceNorvaneLib {

// The object through which the plug-in works with presets: it keeps the current preset and owns
// the parameter wrapper that moves values between presets and parameters.
class IPresetManager
{
public:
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

    // The current preset with the live values of slot 0; the wrapper must exist.
    virtual PresetData GetCurrentPresetData();

    // Throws CException when there is no parameter wrapper.
    void CheckPresetParamWrapper() const;
    IPresetParamWrapper* GetPresetParamWrapper() const { return mPresetParamWrapper.get(); }

    const PresetData& GetCurrentPreset() const { return mState.mCurrentPreset; }

protected:
    SPresetState mState;
    int32_t mCurrentSlot = 0;
    bool mIsApplyingPreset = false;
    std::unique_ptr<IPresetParamWrapper> mPresetParamWrapper;
};

} // namespace Norvane::JuceNorvaneLib
