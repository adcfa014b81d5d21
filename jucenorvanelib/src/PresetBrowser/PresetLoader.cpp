#include "PresetBrowser/PresetLoader.h"

#include "juce/MessageThreadTimer.h"

namespace Norvane::JuceNorvaneLib {

PresetLoader::PresetLoader(IPresetManager* inOwner) : mOwner(inOwner) {}
PresetLoader::~PresetLoader() = default;
void PresetLoader::LoadDelayed(const PresetData& inPreset, int32_t inSlot)
{
    mPreset = inPreset;
    mSlot = inSlot;
}
bool PresetLoader::TryLoad() { return true; }
void PresetLoader::Reset() { mPreset = PresetData(); }

} // namespace Norvane::JuceNorvaneLib
