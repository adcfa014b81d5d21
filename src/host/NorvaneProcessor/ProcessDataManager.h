#pragma once

#include "NorvaneProcessor/JuceGuiSupport.h"
#include "Engine/NorvanePackets.h"
#include "Engine/NorvaneProcessData.h"
#include "NorvaneProcessor/ProcessDataStorage.h"
#include "ZeroPageArray.h"
#include "Params/ParamMappingMgr.h"
#include "juce/MessageThreadTimer.h"

#include "pluginterfaces/vst/ivstaudioprocessor.h"
#include "pluginterfaces/vst/ivstevents.h"
#include "pluginterfaces/vst/ivstparameterchanges.h"

#include <juce_events/juce_events.h>

#include <array>
#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

namespace Norvane::WrapperLib {

class IAudioComponent;
class IParametersModifier;
class InstrumentParamDescProxy;
class PlugInHandler;
class PlugInsManager;
struct ParamDescriptor;

// The queues between the host's threads and the engines of one plug-in instance, and the work on
// both ends of them.
//
// Audio thread (one slot at a time, no lock, no allocation after set-up): SetUpNorvaneProcessData
// fills a slot's engine record from the host's block (buffers, parameter changes, events, MIDI
// controller assignments, macro mappings, cross-slot links, the zones of slots 1 and 2) and
// TearDownNorvaneProcessData copies what the engine produced into the output rings, the feedback
// rings and the host's output events.
//
// Message thread: a 20 ms JUCE timer forwards the output rings of slots 0 to 2 to the controller
// as wrapper messages, reports the loading state and re-reads the engine-listened parameters.
//
// Controller-message thread: PushParamDataFromProcessorNotify hands values from the controller to
// the engines directly, and keyboard notes through the MIDI input rings.
class ProcessDataManager : private Detail::JuceGuiSupport
{
public:
    static constexpr int kTimerPeriodMs = 20;
    // With no audio block, nothing to drain and no load or state handshake for this many ticks in a
    // row, the timer is parked (no tick at all) until work comes again: a rendered block, a value on
    // an output ring, or WakeTimer (host calls, controller messages, the handshake).
    static constexpr int kIdleTicksBeforeParking = 25;
    // Slots 0 to 2 are drained by the timer; slot 3 has rings but is never drained.
    static constexpr uint32_t kNbDrainedSlots = 3;
    static constexpr size_t kWorkingListReserve = 100;
    static constexpr uint32_t kNbNotes = 128;
    static constexpr uint8_t kNoNoteRecord = 255;
    static constexpr uint32_t kMaxChannelsPerBus = 2;
    static constexpr uint32_t kOriginFromAudio = 3;

    using ParamValueList = ParamMappingMgr::ParamValueList;

    ProcessDataManager();
    virtual ~ProcessDataManager();

    ProcessDataManager(const ProcessDataManager&) = delete;
    ProcessDataManager& operator=(const ProcessDataManager&) = delete;

    // Message thread, every 20 ms.
    void timerCallback();
    // Stops the 20 ms timer for good, waiting for a tick under way (tests drive the ticks by hand).
    void StopTimer() { mTimer.Stop(); }

    // The item index of the value of one of slot 0's reserved parameters (index into
    // kReservedParamNames): clamp(trunc(n x value), 0, n - 1) for n item texts, 0 without items;
    // centred, minus (n - 1) / 2. ioIndex is left alone when the parameter does not exist.
    virtual void GetReservedParamItemIndex(int32_t& ioIndex, uint32_t inReservedIndex, bool inCentred);
    // The audio component's descriptor view and parameter model; null before SetUp.
    virtual InstrumentParamDescProxy* GetParamDescriptors();
    virtual IParametersModifier* GetParametersModifier();

    // Keeps the audio component (not owned); answers the previous set-up flag.
    bool SetUp(IAudioComponent* inProcessor);
    bool IsSetUp() const { return mIsSetUp.load(std::memory_order_acquire); }

    // A value from the controller for a parameter (float values as 4 bytes): to the slot's engine
    // directly, or, for a note of the editor's keyboard, through the MIDI input rings.
    bool PushParamDataFromProcessorNotify(uint32_t inParamId, const void* inData, uint32_t inSize,
                                          PlugInsManager* inPlugInsManager);

    // Set-up thread, while the slot does not process: one feedback stream per engine stream, sized
    // for the rate. Every stream gets a new in-process handle; the previous handles stop resolving.
    // The feedback buffers hold host blocks of up to 4096 samples; the first samples of each, as
    // many as the host's largest block (SetMaxBlockSize, 0 until then), are written here so that the
    // audio thread finds them in memory.
    void ResizeFeedbackStreams(uint32_t inSlotId, uint32_t inNbStreams, float inSampleRate);
    // Set-up thread, before the streams are resized for a set-up: the host's largest block.
    void SetMaxBlockSize(uint32_t inMaxBlockSize) { mMaxBlockSize = inMaxBlockSize; }
    size_t GetNbFeedbackStreams(uint32_t inSlotId) const;
    // The handle under which a feedback stream can be resolved (InProcessHandles); 0 when none.
    uint64_t GetFeedbackStreamHandle(uint32_t inSlotId, uint32_t inStreamIndex) const;

    // Empties the slot's rings. The output rings are emptied at once, never while the timer drains
    // them on another thread (the call waits for the timer's drain of that slot); the input rings,
    // whose consumer is the audio thread, are emptied by the audio thread at the slot's next set-up.
    void ClearSlotQueues(uint32_t inSlotId);
    // Brings the start of the slot's block lists into memory before an instrument is loaded in it
    // for the first time (message thread, while the audio thread does not use the slot).
    void PrepareSlot(uint32_t inSlotId);

    // The audio thread counts every block it rendered (at its end, after its outputs were pushed),
    // and wakes a parked timer without a lock.
    void CountAudioBlock()
    {
        mAudioBlocks.fetch_add(1, std::memory_order_seq_cst);
        WakeTimerFromAudio();
    }
    // Brings a parked timer back to its 20 ms period at once (any thread but the audio thread).
    void WakeTimer();
    bool IsTimerParked() const { return mTimerParked.load(std::memory_order_seq_cst); }

    // Audio thread. A host bus reaches the engine with one or two channels, and the channel counts
    // of the record are the numbers of table entries set: a bus of three or more channels is not
    // handed over (an output bus that is not is silenced). The MIDI input list never holds more
    // than its 1,024 packets, and the controller's mapping pages are reached through their handle.
    // inSlotHandler: the slot's handler when the caller holds it for the whole block (the mixer
    // does), so that neither side acquires it again; null, and they acquire it themselves.
    bool SetUpNorvaneProcessData(Steinberg::Vst::ProcessData& inHostData, NorvaneProcessData& ioData,
                                 uint32_t inSlotId, PlugInsManager* inPlugInsManager,
                                 PlugInHandler* inSlotHandler = nullptr);
    bool TearDownNorvaneProcessData(NorvaneProcessData& ioData, Steinberg::Vst::ProcessData& ioHostData,
                                    uint32_t inSlotId, PlugInsManager* inPlugInsManager,
                                    PlugInHandler* inSlotHandler = nullptr);
    bool AddParameterPacketOnAudioEngineQueue(NorvaneProcessData& ioData, PlugInsManager* inPlugInsManager,
                                              uint32_t inParamId, float inValue, int32_t inTimestamp,
                                              bool inToRing);
    void ProcessMidiEventInSlots(uint32_t inSlotId, NorvaneProcessData& ioData, const NorvaneMIDIPacket& inPacket,
                                 bool inFromKeyboard);
    bool SteinbergToNorvaneMIDIPacket(const Steinberg::Vst::Event& inEvent, NorvaneMIDIPacket& outPacket);
    // Also called by the audio component to report values to the controller.
    bool AddParameterPacketOnOutputQueue(const ParameterPacket& inPacket, uint32_t inSlotId);

    // The rings and block lists (for the audio component and the tests).
    ProcessDataStorage& GetStorage() { return *mStorage; }
    bool IsParamOutputQueueFull(uint32_t inSlotId) const;

private:
    // Whether the component is in a state load, a preset load, an engine load or the state
    // handshake: the timer keeps its 20 ms pace then.
    static bool IsProcessorBusy(IAudioComponent& inProcessor);
    // After a tick: parks the timer after enough idle ticks in a row.
    void PaceTimer(bool inBusy);
    // Lock-free, for the audio thread: a parked timer ticks again 20 ms later.
    void WakeTimerFromAudio()
    {
        if (mTimerParked.load(std::memory_order_seq_cst) && mTimerParked.exchange(false, std::memory_order_seq_cst))
            mTimer.Wake();
    }


    void ProcessMidiEvent(uint32_t inSlotId, NorvaneProcessData& ioData, const NorvaneMIDIPacket& inPacket,
                          bool inFromKeyboard, const ParamMappingMgr* inMapping);
    bool ProcessHostParameterChanges(Steinberg::Vst::ProcessData& inHostData, NorvaneProcessData& ioData,
                                     uint32_t inSlotId, PlugInsManager* inPlugInsManager, ParamMappingMgr* inMapping,
                                     PlugInHandler* inSlotHandler);
    void ProcessHostEvents(Steinberg::Vst::ProcessData& inHostData, NorvaneProcessData& ioData, uint32_t inSlotId,
                           const ParamMappingMgr* inMapping);
    void SetUpAudioBuses(Steinberg::Vst::ProcessData& inHostData, NorvaneProcessData& ioData);
    void TearDownMessages(NorvaneProcessData& ioData, uint32_t inSlotId);
    void TearDownParameters(NorvaneProcessData& ioData, uint32_t inSlotId, PlugInsManager* inPlugInsManager,
                            PlugInHandler* inSlotHandler);
    void TearDownFeedbackStreams(NorvaneProcessData& ioData, uint32_t inSlotId);
    void TearDownMidiOutput(NorvaneProcessData& ioData, Steinberg::Vst::ProcessData& ioHostData);
    void TearDownNoteDisplay(NorvaneProcessData& ioData, uint32_t inSlotId);

    // The descriptor of a full id, or null when its slot holds no instrument or the id is out of
    // range. Never throws and never logs.
    const ParamDescriptor* FindDescriptor(uint32_t inParamId) const;
    bool SlotHasInstrument(uint32_t inSlotId) const;
    void SetModelValue(uint32_t inParamId, float inValue, uint32_t inOrigin);
    // The same with the parameter's descriptor already found (null when it has none).
    void SetModelValue(uint32_t inParamId, float inValue, uint32_t inOrigin, const ParamDescriptor* inDescriptor);
    // AddParameterPacketOnAudioEngineQueue with the parameter's descriptor already found (null when
    // it has none) and, for a parameter of slot inSlotId, that slot's handler already held (null:
    // acquired here as for any other slot).
    bool AddParameterPacket(NorvaneProcessData& ioData, PlugInsManager* inPlugInsManager, PlugInHandler* inSlotHandler,
                            uint32_t inSlotId, uint32_t inParamId, const ParamDescriptor* inDescriptor, float inValue,
                            int32_t inTimestamp, bool inToRing);
    float GetModelValue(uint32_t inParamId);

    // Message thread.
    void DrainSlot(uint32_t inSlotId);
    void DrainMessages(uint32_t inSlotId);
    void DrainParameters(uint32_t inSlotId);
    void ClearOutputQueues(uint32_t inSlotId);
    void ReportRefusedParams(uint32_t inSlotId);
    void UnregisterFeedbackStreams(uint32_t inSlotId);

    std::atomic<bool> mIsSetUp{false};
    std::atomic<IAudioComponent*> mProcessor{nullptr};
    std::unique_ptr<ProcessDataStorage> mStorage;
    bool mSlotPrepared[kNbQueueSlots] = {}; // message thread
    // The timer's pace: blocks counted by the audio thread, the count the last tick saw, the ticks
    // in a row that found nothing to do, and whether the timer is parked.
    std::atomic<uint64_t> mAudioBlocks{0};
    uint64_t mAudioBlocksSeen = 0;
    int mIdleTicks = 0;
    std::atomic<bool> mTimerParked{false};
    // Set by the audio thread when a push on the slot's parameter output ring failed, cleared by the
    // timer after it drained the slot.
    std::atomic<uint8_t> mParamOutputQueueFull[kNbQueueSlots];

    // Audio thread working lists, reserved at construction.
    ParamValueList mBaseValues;
    ParamValueList mMappedValues;
    ParamValueList mMappingScratch;
    std::vector<uint32_t> mLinkedParamIds;

    ParameterPacket mNoteDisplay[kNbNotes];
    uint8_t mNoteRecords[kNbQueueSlots][kNbNotes];

    // Host-block feedback buffers handed to the engines: per slot, one buffer per stream, in pages
    // that cost memory only once written.
    std::vector<std::unique_ptr<ZeroPageArray<float>>> mFeedbackBuffers[kNbQueueSlots];
    uint32_t mMaxBlockSize = 0;
    std::vector<float*> mFeedbackTables[kNbQueueSlots];
    std::vector<uint64_t> mFeedbackStreamHandles[kNbQueueSlots];

    // Keeps ClearSlotQueues and the timer's drain of a slot apart. Recursive: a message sent by the
    // timer may come back to the component on the same thread and clear the slot.
    std::recursive_mutex mOutputDrainMutex[kNbQueueSlots];
    // Counts the clears of each slot's output rings, so that a drain sees a clear made meanwhile.
    std::atomic<uint32_t> mOutputClearCount[kNbQueueSlots];
    // Held for a whole tick, so that destruction waits for a tick that runs on another thread.
    std::mutex mTimerMutex;
    // Raised by ClearSlotQueues; the audio thread empties the slot's input rings when it sees it.
    std::atomic<bool> mInputClearRequested[kNbQueueSlots];
    // Values of the host's block that the slot's engine handler refused (no packet could be made):
    // counted by the audio thread with the last one's id, logged and reset by the timer.
    std::atomic<uint32_t> mRefusedParamCount[kNbQueueSlots];
    std::atomic<uint32_t> mLastRefusedParamId[kNbQueueSlots];
    // Calls timerCallback; stopped first by the destructor, after which no tick runs or comes.
    Norvane::Platform::MessageThreadTimer mTimer{[this] { timerCallback(); }};
};

} // namespace Norvane::WrapperLib
