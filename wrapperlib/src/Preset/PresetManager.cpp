#include "Preset/PresetManager.h"

#include "Params/InstrumentIds.h"

#include <memory>

namespace Norvane::WrapperLib {

PresetManager::PresetManager(IParametersModifier* inParamsOwner, BaseController* inController)
    : mController(inController)
{
    auto wrapper = std::make_unique<Norvane::JuceNorvaneLib::PresetParamWrapper>(this, inParamsOwner);
    wrapper->ClearParamMode();
    mParamWrapper = wrapper.get();
    mPresetParamWrapper = std::move(wrapper);
    mState.mCurrentPreset.mId.mInstrumentIndex = static_cast<int32_t>(InstrumentIds::GetCurrentInstrumentIndex());
}

PresetManager::~PresetManager() = default;

} // namespace Norvane::WrapperLib
