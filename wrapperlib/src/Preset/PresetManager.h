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

private:
    BaseController* mController; // not owned
    Norvane::JuceNorvaneLib::PresetParamWrapper* mParamWrapper; // owned through mPresetParamWrapper
};

} // namespace Norvane::WrapperLib
