#include "Preset/IPresetManager.h"

#include "CException.h"

namespace Norvane::JuceNorvaneLib {

IPresetManager::IPresetManager() = default;

IPresetManager::~IPresetManager()
{
    mPresetParamWrapper.reset();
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

} // namespace Norvane::JuceNorvaneLib
