#pragma once

#include "Preset/PresetData.h"
#include "vst3/AudioEffect.h"

namespace Norvane::WrapperLib {

// The wrapper's audio-component interface: the SDK's audio effect and the two operations the
// wrapper adds to it.
class IBaseProcessor : public Steinberg::Vst::AudioEffect
{
public:
    // Applies a whole preset to the component; inEndOfLoad ends the state and preset loads.
    virtual Steinberg::tresult setStateFromPresetData(Norvane::JuceNorvaneLib::PresetData& inPreset,
                                                      bool inEndOfLoad) = 0;
    // Forgets that the host has called process: values reach the engine directly until it does again.
    virtual void ResetProcessStarted() = 0;
};

} // namespace Norvane::WrapperLib
