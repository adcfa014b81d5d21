#pragma once

#include "Midi/MidiConfigManager.h"
#include "Params/IParametersModifier.h"

#include "pluginterfaces/base/smartpointer.h"
#include "pluginterfaces/vst/ivstmessage.h"

#include <atomic>
#include <cstdint>
#include <memory>

namespace Norvane::WrapperLib {

class PlugInsManager;
class ProcessDataManager;

// The plug-in's audio component. This is the part that the engine bridge relies on: the
// connection to the edit controller and the messages sent through it, the state-synchronisation
// phase, the two flags kept while the slots are reloaded for a new state, the handle of the
// controller's mapping pages, the MIDI assignments and the engine objects. The parameter value
// store (the four value operations of IParametersModifier) belongs to the host-facing component.
class BaseProcessor : public IParametersModifier, public Norvane::JuceNorvaneLib::MidiConfigManager
{
public:
    // The change origin of values written by the audio side; they are never sent back to the engine.
    static constexpr uint32_t kOriginFromAudio = 3;

    BaseProcessor();
    ~BaseProcessor() override;

    BaseProcessor(const BaseProcessor&) = delete;
    BaseProcessor& operator=(const BaseProcessor&) = delete;

    // The controller's connection point (the component's peer). A second connect replaces the first.
    Steinberg::tresult connect(Steinberg::Vst::IConnectionPoint* inOther);
    Steinberg::tresult disconnect(Steinberg::Vst::IConnectionPoint* inOther);
    Steinberg::Vst::IConnectionPoint* getPeer() const { return mPeer; }
    bool IsConnectedToController() const { return mPeer != nullptr; }

    // The state-synchronisation phase: 0 no host state yet, 3 applying one, 4 applied and waiting
    // for the controller, 5 the controller is done.
    int32_t GetLoadingState() const { return mLoadingState.load(std::memory_order_acquire); }
    void SetLoadingState(int32_t inState) { mLoadingState.store(inState, std::memory_order_release); }

    // The state-loading and preset-loading flags; both are set while the parameter files and engines
    // of the slots are reloaded for a new state.
    void SetStateLoading(bool inLoading) { mStateLoading.store(inLoading, std::memory_order_release); }
    void SetPresetLoading(bool inLoading) { mPresetLoading.store(inLoading, std::memory_order_release); }
    bool IsStateLoading() const { return mStateLoading.load(std::memory_order_acquire); }
    bool IsPresetLoading() const { return mPresetLoading.load(std::memory_order_acquire); }
    bool IsReloadingSlots() const { return IsStateLoading() && IsPresetLoading(); }

    // The in-process handle of the controller's mapping pages (ParamMappingMgr), as received in a
    // "ContToProc" message; 0 when none. It is only ever resolved through InProcessHandles.
    uint64_t GetMappingMgrHandle() const { return mMappingMgrHandle.load(std::memory_order_acquire); }
    void SetMappingMgrHandle(uint64_t inHandle) { mMappingMgrHandle.store(inHandle, std::memory_order_release); }

    // The engine manager and the queue manager (owned; created by the component's initialisation).
    PlugInsManager* GetPlugInsManager() const { return mPlugInsManager.get(); }
    ProcessDataManager* GetProcessDataManager() const { return mProcessDataManager.get(); }
    void SetPlugInsManager(std::unique_ptr<PlugInsManager> inManager);
    void SetProcessDataManager(std::unique_ptr<ProcessDataManager> inManager);

    // Sends one value to the controller as a wrapper message, on the calling thread. False (logged)
    // when the message cannot be built, when there is no controller or when it refuses the message.
    bool SendMessageToController(const void* inData, uint32_t inSize, uint32_t inParamId);
    // Reads the engine's current value of a parameter of the slot (slot-local id, bit 31 for an
    // internal parameter) and, when it changed, stores it (origin 3) and sends it to the controller.
    void SendEngineParamToController(uint32_t inSlotId, uint32_t inSlotParamId);

private:
    Steinberg::IPtr<Steinberg::Vst::IConnectionPoint> mPeer;
    std::atomic<int32_t> mLoadingState{0};
    std::atomic<bool> mStateLoading{false};
    std::atomic<bool> mPresetLoading{false};
    std::atomic<uint64_t> mMappingMgrHandle{0};
    std::unique_ptr<PlugInsManager> mPlugInsManager;
    std::unique_ptr<ProcessDataManager> mProcessDataManager;
};

} // namespace Norvane::WrapperLib
