#pragma once

#include "Preset/IPresetManager.h"
#include "Preset/PresetParamWrapper.h"

namespace Norvane::WrapperLib {

class BaseController;
class IParametersModifier;

// The plug-in's preset manager: owns the product's parameter wrapper bound to one plug-in side.
// The audio component makes a temporary one (without controller) for each of its state operations.
class PresetManager : public Norvane::JuceNorvaneLib::IPresetManager
{
public:
    // inController may be null.
    PresetManager(IParametersModifier* inParamsOwner, BaseController* inController);
    ~PresetManager() override;

    Norvane::JuceNorvaneLib::PresetParamWrapper& GetParamWrapper() { return *mParamWrapper; }

    // Whether a preset is being loaded, as the last SetPresetLoading said.
    bool IsPresetLoading() override { return mPresetLoading; }
    void SetPresetLoading(bool inLoading, int32_t /*inSlot*/) override { mPresetLoading = inLoading; }

    // Engine preloads: none is started yet, so none is ever in progress.
    bool IsPreloadInProgress() const { return false; }
    void ResetEngineLoading() {}

    // The preset an engine preload prepared; applied when the preload ends.
    Norvane::JuceNorvaneLib::PresetData mPreloadPreset;

private:
    BaseController* mController; // not owned
    bool mPresetLoading = false;
    Norvane::JuceNorvaneLib::PresetParamWrapper* mParamWrapper; // owned through mPresetParamWrapper
};

} // namespace Norvane::WrapperLib
