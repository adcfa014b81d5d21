#pragma once

#include "Preset/PresetData.h"
#include "vst3/AtomicRefCount.h"

#include "pluginterfaces/vst/ivstmidicontrollers.h"
#include "public.sdk/source/vst/vsteditcontroller.h"

#include <cstdint>
#include <string>

namespace Norvane::WrapperLib {

// The wrapper's edit controller interface: a VST3 edit controller with units and program lists
// that also answers the host's MIDI-controller mapping.
class IBaseController : public Steinberg::Vst::EditControllerEx1, public Steinberg::Vst::IMidiMapping
{
public:
    // Finds the module's description files from its name.
    virtual void SetDescriptionFileNames(const std::string& inModuleName) = 0;
    // Applies a preset to the controller's parameters.
    virtual Steinberg::tresult setStateFromPresetData(Norvane::JuceNorvaneLib::PresetData& ioPreset, bool inEndOfLoad,
                                        bool inFromHostState) = 0;
    // Writes the names of a slot's parameters to a file on the desktop; false for a slot above 2.
    virtual bool DumpParamNames(uint32_t inSlotId) = 0;
    // Whether the host parameter exists, with its discrete mark, item count and name.
    virtual bool GetVstParamInfo(uint32_t inParamId, bool& outIsDiscrete, uint32_t& outNbItems,
                                 std::string& outName) = 0;

    OBJ_METHODS(IBaseController, Steinberg::Vst::EditControllerEx1)
    DEFINE_INTERFACES
        DEF_INTERFACE(Steinberg::Vst::IMidiMapping)
    END_DEFINE_INTERFACES(Steinberg::Vst::EditControllerEx1)
    NORVANE_ATOMIC_REFCOUNT_METHODS
};

} // namespace Norvane::WrapperLib
