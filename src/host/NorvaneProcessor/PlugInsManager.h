#pragma once

#include "Engine/IProcessor.h"
#include "NorvaneProcessor/PlugInHandlerSlot.h"

#include <array>
#include <atomic>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace Norvane {
struct DynamicLibrary;
}

namespace Norvane::WrapperLib {

class IParametersModifier;
class InstrumentParamDesc;
struct ParamDescriptor;
class PlugInHandler;

// Turns the "processor" nodes of the product's parameter file into running engines: loads every
// engine library once (one factory per processor descriptor), owns one engine handler per engine
// slot and, when a slot receives an engine, binds every parameter descriptor of the slot's
// instrument to the engine parameter of the same name and sends the engine its current value.
//
// Threads: every operation runs on the thread that initialises, sets up, loads slots or
// terminates the audio component, never on the audio thread. The audio thread reaches the slots'
// handlers through AcquireHandler (or GetHandler while it holds such a Use): a handler that is
// replaced or removed is deleted only once no Use holds it any more.
class PlugInsManager
{
public:
    // Slot places: 1 when the parameter file names a single processor, else 3.
    static constexpr uint32_t kMaxSlots = 3;
    // Full parameter id = slot * 60000 + index (bit 31 set for internal parameters).
    static constexpr uint32_t kSlotIdOffset = 60000;

    PlugInsManager();
    // Deletes every handler in slot order (each terminates its engine), then the factories, then
    // the libraries.
    virtual ~PlugInsManager();

    PlugInsManager(const PlugInsManager&) = delete;
    PlugInsManager& operator=(const PlugInsManager&) = delete;

    // Keeps the audio component, sizes the slot places, empties every slot and checks the
    // processor descriptors.
    bool Init(IParametersModifier* inComponent);
    // Loads every engine library once and gives the main processor's engine slot 0. A later call
    // loads nothing and answers what the first call answered.
    bool LoadPlugIns();
    // Finds the descriptor's library, loads it and keeps its factory.
    bool LoadPlugIn(int32_t inProcessorId);
    // Loads the library at inPath into ioLibrary and asks it for its engine factory; null on any
    // failure (logged).
    Norvane::Processor::IProcessorFactory* LoadEngineLibrary(Norvane::DynamicLibrary& ioLibrary,
                                                             const std::string& inPath);
    // Gives slot inSlotId an engine of processor inProcessorId (-1: empties the slot), initialised,
    // set up at the current sample rate and with every descriptor of the slot bound.
    // inInstrumentIndex is the instrument-table row loaded in the slot.
    bool CreateSlotHandler(int32_t inProcessorId, uint32_t inSlotId, uint32_t inInstrumentIndex);
    // Binds one descriptor of a slot to its engine parameter and sends the engine its value.
    bool InitBindingParamId(uint32_t inFullParamId, uint32_t inSlotId, uint32_t inSlotParamId,
                            InstrumentParamDesc& ioDescriptors);
    // Keeps the rate, sets up every handler (stopping at the first failure) and resets their
    // re-blockers.
    bool SetUpProcessing(float* inSampleRate);

    // The processor id loaded in a slot; -1 (logged) for a slot past the slot places.
    int32_t GetProcessorIdOfSlot(uint32_t inSlotId) const;
    // The slot's handler or null (a bad slot is logged). Unprotected: for the thread that loads
    // slots, or for a thread that holds a Use of the slot from AcquireHandler.
    PlugInHandler* GetHandler(uint32_t inSlotId) const;
    // Any thread, the audio thread included (lock-free, never waits): the slot's handler, kept
    // alive while the Use lives. An empty Use for a bad slot (not logged).
    PlugInHandlerSlot::Use AcquireHandler(uint32_t inSlotId) const;

    // The number of slot places (0 before Init).
    uint32_t GetNbSlots() const { return mNbSlots.load(std::memory_order_acquire); }
    float GetSampleRate() const { return mSampleRate; }
    bool ArePlugInsLoaded() const { return mPlugInsLoaded; }

private:
    // InitBindingParamId with the handler given (the slot's, or one not yet in the slot).
    bool BindParam(PlugInHandler* inHandler, uint32_t inFullParamId, uint32_t inSlotId, uint32_t inSlotParamId,
                   InstrumentParamDesc& ioDescriptors);
    // Whether BindParam returns at once, doing nothing, for a parameter whose Peek'd descriptor this
    // is: one of another engine instance's, or neither a stream nor sent to the engine.
    bool IsPassedBy(const ParamDescriptor& inPeeked, uint32_t inSlotId) const;
    // Whether a slot-local id names a parameter the loader appends itself (never in an engine).
    static bool IsReservedParam(uint32_t inSlotParamId, const InstrumentParamDesc& inDescriptors);

    IParametersModifier* mComponent = nullptr;
    float mSampleRate = 44100.0f;
    std::array<std::atomic<int32_t>, kMaxSlots> mSlotIdToProcessorIdCache;
    std::map<int32_t, std::unique_ptr<Norvane::Processor::IProcessorFactory>> mPlugInFactories;
    std::vector<std::unique_ptr<Norvane::DynamicLibrary>> mPlugInLibraries;
    std::array<PlugInHandlerSlot, kMaxSlots> mPluginSlots;
    std::atomic<uint32_t> mNbSlots{0};
    bool mPlugInsLoaded = false;
    // What the first LoadPlugIns answered; later calls answer it again.
    bool mLoadResult = false;
};

} // namespace Norvane::WrapperLib
