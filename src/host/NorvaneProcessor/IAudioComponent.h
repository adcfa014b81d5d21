#pragma once

#include "Params/IParametersModifier.h"

#include <cstdint>

namespace Norvane::JuceNorvaneLib {
class IMidiAssignmentManager;
}

namespace Norvane::WrapperLib {

// The audio component as its process data manager and slot mixer see it: its parameter values
// (IParametersModifier), its link to the controller, its loading phases and its MIDI assignments.
// The loading queries are atomic reads, safe on the audio thread; the audio thread asks them once
// per block or per event, never per sample.
class IAudioComponent : public IParametersModifier
{
public:
    // Sends one value to the controller as a wrapper message; false when it cannot be sent.
    virtual bool SendMessageToController(const void* inData, uint32_t inSize, uint32_t inParamId) = 0;
    // Sends the engine's current value of a slot parameter when it changed.
    virtual void SendEngineParamToController(uint32_t inSlotId, uint32_t inSlotParamId) = 0;
    virtual bool IsConnectedToController() const = 0;

    // The state-synchronisation phase (0, 3, 4 or 5) and the tick that drives it.
    virtual int32_t GetLoadingState() const = 0;
    virtual void OnSynchronisationTick(uint32_t inSynchronisationId) = 0;
    virtual bool IsStateLoading() const = 0;
    virtual bool IsPresetLoading() const = 0;
    virtual bool IsReloadingSlots() const = 0;
    virtual int32_t GetEnginesToLoad() const = 0;

    // The in-process handle of the controller's mapping pages; 0 when none.
    virtual uint64_t GetMappingMgrHandle() const = 0;
    // The MIDI assignments the audio thread reads, and the restart of their take-over records
    // (audio thread; allocates nothing).
    virtual Norvane::JuceNorvaneLib::IMidiAssignmentManager& GetMidiAssignments() = 0;
    virtual void ResetMidiCCTakeOverRecords() = 0;
};

} // namespace Norvane::WrapperLib
