#pragma once

#include "vst2/NKSHostNotifier.h"

#include "pluginterfaces/base/ipluginbase.h"
#include "pluginterfaces/vst/ivsteditcontroller.h"

#include <cstdint>
#include <functional>
#include <string>

// Presents the audio component and edit controller of a VST3 class to a VST2 host.
namespace Norvane::Vst2 {

// The name under which the adapter presents itself to the VST3 objects as their host.
constexpr const char* kVst2HostName = "VST2 Wrapper";
constexpr int32_t kAdapterVstVersion = 2400;

struct AdapterSettings
{
    int32_t mUniqueId = 0;
    std::string mEffectName;
    std::string mVendor;
    std::string mProduct;
    int32_t mVendorVersion = 0;
    // Called once the edit controller exists, before either half is initialised, with the
    // adapter's NKS notifier (which outlives the controller).
    std::function<void(Steinberg::Vst::IEditController*, NKSHostNotifier*)> mControllerCreated;
};

// Creates the adapter for the audio-component class inClassId of the factory: both halves made,
// initialised with a host context named kVst2HostName, connected, the controller given a
// component handler that turns its edits into VST2 host calls and the component's state. The
// returned effect belongs to the host, which ends it with effClose. Null (whatever was made is
// released) when the class or its controller cannot be made or initialised. Never throws.
AEffect* CreateEffect(audioMasterCallback inHostCallback, Steinberg::IPluginFactory* inFactory,
                      const Steinberg::TUID inClassId, const AdapterSettings& inSettings);

} // namespace Norvane::Vst2
