#pragma once

#include "MidiConfig/IMidiAssignmentManager.h"
#include "NorvaneProcessor/IAudioComponent.h"
#include "NorvaneProcessor/JuceGuiSupport.h"
#include "Params/IParametersModifier.h"
#include "Params/InternalParamValues.h"
#include "Preset/PresetStateHolder.h"
#include "VST3/IBaseProcessor.h"
#include "juce/CallGate.h"
#include "juce/MessageThreadTimer.h"
#include "juce/ModuleMessageThread.h"
#include "vst3/AtomicRefCount.h"
#include "vst3/EventList.h"

#include "pluginterfaces/base/smartpointer.h"
#include "pluginterfaces/vst/ivstmessage.h"

#include <array>
#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace Norvane::WrapperLib {

class PlugInsManager;
class PlugInsMixer;
class ProcessDataManager;

// The plug-in's VST3 audio component. It synthesises nothing itself: it loads the instrument's
// description files, owns the engine manager (one engine per slot), the mixer that renders the
// slots every block and the queue manager that carries values between threads, keeps the
// component's copy of every parameter value, applies host state and the controller's messages, and
// reports engine values back to the controller.
//
// Threads: the host calls construction, initialize, terminate and setupProcessing on one of its
// threads, never together with process; notify and the value operations run on whatever thread the
// host or the message thread uses, and the audio thread reads and writes float values through the
// queue manager while it processes. Every float value (host-visible, or internal of float type) is
// an atomic that any thread reads and writes without waiting; the bytes of internal data values are
// for the host's threads only and are copied in and out under mDataValuesMutex, which the audio
// thread never takes. Every host entry point catches everything, logs it and answers kResultFalse;
// process never throws. notify runs inside the component's call gate, which terminate and the
// destructor shut (waiting for a call under way) and initialize opens again.
class BaseProcessor : public IBaseProcessor,
                      public IAudioComponent,
                      public Norvane::JuceNorvaneLib::PresetStateHolder,
                      private Detail::JuceGuiSupport,
                      public Norvane::JuceNorvaneLib::IMidiAssignmentManager
{
public:
    // The change origin of values written by the audio side; they are never sent back to the engine.
    static constexpr uint32_t kOriginFromAudio = 3;
    // Values from the controller, and the start-up hardware-controller name.
    static constexpr uint32_t kOriginFromController = 2;
    // The preset-loading switches.
    static constexpr uint32_t kOriginPresetLoading = 4;
    // The edit controller class the host pairs with this component.
    static constexpr char kControllerClassId[] = "qzeXVASIBrq2Ctrl";

    BaseProcessor();
    ~BaseProcessor() override;

    BaseProcessor(const BaseProcessor&) = delete;
    BaseProcessor& operator=(const BaseProcessor&) = delete;

    // The factory's creation function: a new component's IAudioProcessor with one reference, or null
    // (logged) when construction throws.
    static Steinberg::FUnknown* createInstance(void* inContext);

    // ---- Lifecycle ----
    Steinberg::tresult PLUGIN_API initialize(Steinberg::FUnknown* inContext) override;
    Steinberg::tresult PLUGIN_API terminate() override;

    // ---- Audio processing ----
    // kResultOk when the first input and the first output arrangement given hold two speakers;
    // nothing is stored.
    Steinberg::tresult PLUGIN_API setBusArrangements(Steinberg::Vst::SpeakerArrangement* inInputs,
                                                     Steinberg::int32 inNbInputs,
                                                     Steinberg::Vst::SpeakerArrangement* inOutputs,
                                                     Steinberg::int32 inNbOutputs) override;
    Steinberg::uint32 PLUGIN_API getLatencySamples() override;
    // How long the instrument sounds after its last note ends: the release of slot 0's engine (its
    // "release" parameter, in seconds or milliseconds through its mapping) at the processing rate;
    // no tail for an instrument without one.
    Steinberg::uint32 PLUGIN_API getTailSamples() override;
    // A deactivation ends every sound of the engines (notes held, releases, effects), as a host's
    // reset expects: the engines are set up again at the processing rate.
    Steinberg::tresult PLUGIN_API setActive(Steinberg::TBool inState) override;
    Steinberg::tresult PLUGIN_API setupProcessing(Steinberg::Vst::ProcessSetup& inSetup) override;
    Steinberg::tresult PLUGIN_API setProcessing(Steinberg::TBool inState) override;
    Steinberg::tresult PLUGIN_API process(Steinberg::Vst::ProcessData& ioData) override;
    // Renders one block of at least one sample, or silence while loading or not initialised.
    virtual void ProcessBlock(Steinberg::Vst::ProcessData& ioData);
    void ResetProcessStarted() override;

    // ---- State and messages ----
    Steinberg::tresult PLUGIN_API setState(Steinberg::IBStream* inState) override;
    Steinberg::tresult PLUGIN_API getState(Steinberg::IBStream* outState) override;
    Steinberg::tresult setStateFromPresetData(Norvane::JuceNorvaneLib::PresetData& inPreset, bool inEndOfLoad) override;
    Steinberg::tresult PLUGIN_API notify(Steinberg::Vst::IMessage* inMessage) override;
    // The SDK's connection, with the peer guarded: the message thread sends through it.
    Steinberg::tresult PLUGIN_API connect(Steinberg::Vst::IConnectionPoint* inOther) override;
    Steinberg::tresult PLUGIN_API disconnect(Steinberg::Vst::IConnectionPoint* inOther) override;

    // Sends one value to the controller as a wrapper message, on the calling thread. False (logged)
    // when the message cannot be built, when there is no controller or when it refuses the message.
    bool SendMessageToController(const void* inData, uint32_t inSize, uint32_t inParamId) override;
    // Reads the engine's current value of a parameter of the slot (slot-local id, bit 31 for an
    // internal parameter) and, when it changed, stores it (origin 3) and sends it to the controller.
    void SendEngineParamToController(uint32_t inSlotId, uint32_t inSlotParamId) override;
    // Sends the controller the in-process handle of every feedback stream of the slot, through the
    // 8-byte parameters bound to them.
    void SendFeedbackStreamsToController(uint32_t inSlotId);

    // ---- Parameter values ----
    float GetVstParameterValue(uint32_t inParamId) override;
    bool SetVstValue(uint32_t inParamId, float inValue, uint32_t inOrigin) override;
    // The stored bytes: a float value's 4 bytes (read them with GetInternalFloatValue while other
    // threads may write), or a data value's buffer (copy it with GetInternalStringValue while other
    // host threads may write).
    void GetInternalValue(uint32_t inParamId, uint32_t& outSize, const void*& outData) override;
    // A float value is stored atomically (any thread, the audio thread among them); a data value is
    // copied under the data lock (host threads only: the audio thread never writes data values).
    bool SetInternalValue(uint32_t inParamId, uint32_t inSize, const void* inData, uint32_t inOrigin) override;
    // Float values only, atomically: safe on the audio thread.
    bool GetInternalFloatValue(uint32_t inParamId, float& outValue) override;
    // A copy taken under the data lock; not for the audio thread.
    bool GetInternalStringValue(uint32_t inParamId, std::string& outValue) override;
    // (A derived class that keeps a store of its own, overriding the four value operations above,
    // overrides these two readers as well, with IParametersModifier's, which read through
    // GetInternalValue.)
    // Sets up the values of a slot from its descriptors' defaults (slot 0 keeps values set before).
    bool AllocateAndInitParameters(uint32_t inSlotId);
    // Gives a slot the parameters and the engine of an instrument (0: empties the slot).
    bool LoadParamsAndEngineOnSlot(uint32_t inInstrumentIndex, uint32_t inSlotId);

    // ---- MIDI assignment (the component maps no MIDI itself) ----
    bool IsAftertouchController(int32_t inNumber) override;
    bool IsPitchBendController(int32_t inNumber) override;
    bool MatchesConfigLayout(int32_t inNbChannels, int32_t inNbControllers) override;
    bool IsMidiLearnActive() override;
    uint32_t GetMidiLearnParamId() override;
    uint32_t GetMidiAssignmentChangedParamId() override;
    std::string GetParamName(uint32_t inParamId) override;

    Norvane::JuceNorvaneLib::IMidiAssignmentManager& GetMidiAssignments() override { return *this; }

    // ---- Connection to the controller ----
    // The host connects and disconnects on its threads while the queue manager's timer sends on
    // the message thread: the peer is kept under mPeerMutex, and a sender holds a reference to it
    // for the time of its call.
    Steinberg::IPtr<Steinberg::Vst::IConnectionPoint> getPeer() const;
    bool IsConnectedToController() const override { return getPeer() != nullptr; }
    // Whether calls from other threads are let in (from construction or initialize to terminate).
    bool IsCallGateOpen() const { return mCallGate.IsOpen(); }

    // The state-synchronisation phase: 0 no host state yet, 3 applying one, 4 applied and waiting
    // for the controller, 5 the controller is done.
    int32_t GetLoadingState() const override { return mLoadingState.load(std::memory_order_acquire); }
    // The component's state is in place (phase 4): the controller is told at once and then at
    // every tick until it answers. The engines wait for that answer only while the controller
    // loads a state of its own.
    void ReportProcessorStateLoaded();
    // The queue manager's 20 ms tick (with the identifier of "StateSynchronisation"): while the
    // phase is 4, tells the controller again; after
    // kSynchronisationWaitTicks ticks without an answer the component stops waiting (logged), so
    // that the engines play again.
    void OnSynchronisationTick(uint32_t inSynchronisationId) override;
    static constexpr int32_t kSynchronisationWaitTicks = 50;
    static constexpr int32_t kSynchronisationTickMs = 20;
    // The audio thread bounds the same wait by the audio it renders meanwhile
    // (kSynchronisationWaitTicks ticks' worth), for hosts whose message thread does not run while
    // they process, or that render faster than real time.
    // Notes the host sends while the engines wait are kept (up to kMaxHeldNotes) and played at the
    // first sample of the first block that renders again.
    static constexpr int32_t kMaxHeldNotes = 256;
    void SetLoadingState(int32_t inState) { mLoadingState.store(inState, std::memory_order_release); }

    // The state-loading and preset-loading flags.
    void SetStateLoading(bool inLoading) { mStateLoading.store(inLoading, std::memory_order_release); }
    void SetPresetLoading(bool inLoading) { mPresetLoading.store(inLoading, std::memory_order_release); }
    bool IsStateLoading() const override { return mStateLoading.load(std::memory_order_acquire); }
    bool IsPresetLoading() const override { return mPresetLoading.load(std::memory_order_acquire); }
    bool IsReloadingSlots() const override
    {
        return mStateLoading.load(std::memory_order_acquire) && mPresetLoading.load(std::memory_order_acquire);
    }
    bool IsVstPresetLoading() const { return mVstPresetLoading.load(std::memory_order_acquire); }
    bool IsProcessCalled() const { return mProcessCalled.load(std::memory_order_acquire); }
    bool IsInProcess() const { return mInProcess.load(std::memory_order_acquire); }
    int32_t GetEnginesToLoad() const override { return mEnginesToLoad.load(std::memory_order_acquire); }
    bool IsInitialized() const { return mIsInitialized.load(std::memory_order_acquire); }

    // The in-process handle of the controller's mapping pages (ParamMappingMgr), as received in a
    // "ContToProc" message; 0 when none. It is only ever resolved through InProcessHandles.
    uint64_t GetMappingMgrHandle() const override { return mMappingMgrHandle.load(std::memory_order_acquire); }
    void SetMappingMgrHandle(uint64_t inHandle) { mMappingMgrHandle.store(inHandle, std::memory_order_release); }

    // The engine objects (owned; made by initialize, destroyed by terminate).
    PlugInsManager* GetPlugInsManager() const { return mPlugInsManager.get(); }
    ProcessDataManager* GetProcessDataManager() const { return mProcessDataManager.get(); }
    PlugInsMixer* GetPlugInsMixer() const { return mPlugInsMixer.get(); }
    void SetPlugInsManager(std::unique_ptr<PlugInsManager> inManager);
    void SetProcessDataManager(std::unique_ptr<ProcessDataManager> inManager);

    const Steinberg::Vst::ProcessSetup& GetProcessSetup() const { return processSetup; }
    // The full paths of the instrument's parameter description and hardware-controller description;
    // empty when not found.
    const std::string& GetParamXMLPath() const { return mParamXML; }
    const std::string& GetControllersPath() const { return mControllersPath; }
    // The description paths a module file implies: its parameter file name ("<name>.xml"), and the
    // parameter file's path and the controllers file's path as found.
    static std::string GetParamFileNameOfModule(const std::string& inModulePath);

    // The temporaries that interrupted saves left below the user folder
    // (Resources::RemoveStaleTemporaries) are swept on the message thread once the instance has
    // stayed this long after initialize: nothing of the load reads them, and an instance that a host
    // opens and closes at once (a scan) never pays for the sweep. initialize reserves the sweep
    // (Resources::ReserveStaleTemporariesSweep), so that the edit controller's start leaves it to
    // the component. Without a message thread the sweep is done in initialize. Set before initialize.
    static constexpr int kStaleTemporariesDelayMs = 1000;
    void SetStaleTemporariesDelay(int inDelayMs) { mStaleTemporariesDelayMs = inDelayMs; }

    // The MIDI-controller take-over records (the manager's take-over state of each controller) all
    // start afresh. Audio thread (the slot mixer, for blocks rendered offline or while the host's
    // transport plays), which is the thread that reads the assignments; allocates nothing.
    void ResetMidiCCTakeOverRecords() override { ResetAllTakeoverStatesFromReader(); }

    OBJ_METHODS(BaseProcessor, IBaseProcessor)
    NORVANE_ATOMIC_REFCOUNT_METHODS

protected:
    // Writes 0.0 into every channel of every output bus for the block and clears the engines'
    // re-blocking buffers.
    void SilenceOutputs(Steinberg::Vst::ProcessData& ioData);
    // The identifiers of slot 0's reserved parameters that have effects here; kNoParamId when the
    // instrument has none. Refreshed when slot 0's values are set up, read by every value operation
    // (the audio thread's among them) without looking names up.
    struct ReservedIds
    {
        uint32_t mPresetLoading = kNoParamId;
        uint32_t mEngineLoading = kNoParamId;
        uint32_t mSlotChoice1 = kNoParamId; // slot 2's choice is the identifier after it
        uint32_t mMidiTakeOverMode = kNoParamId;
        uint32_t mMidiAccelerationMode = kNoParamId;
        uint32_t mStateSynchronisation = kNoParamId;
        uint32_t mVstPresetLoading = kNoParamId;
        uint32_t mMidiController = kNoParamId;
        uint32_t mMidiControllerName = kNoParamId;
        uint32_t mPreviewMode = kNoParamId;
        uint32_t mSupportsSamplerate = kNoParamId;
    };
    const ReservedIds& GetReservedIds() const { return mReserved; }
    void RefreshReservedIds();
    // The descriptor of an identifier of a mapped slot; null otherwise. Never throws, never allocates
    // (a MIDI-CC helper without a descriptor of its own is answered by the helpers' prototype).
    const ParamDescriptor* FindDescriptor(uint32_t inParamId) const;
    // The values stored for a slot, null for a slot the lists do not hold.
    std::atomic<float>* VstValuesOfSlot(uint32_t inSlotId);
    InternalParamValues* InternalValuesOfSlot(uint32_t inSlotId);
    void ResizeValueLists(size_t inNbSlots);

    // The description paths, found from the module's file name.
    std::string mParamXML;
    std::string mControllersPath;

private:
    // Ends the wait for the controller's answer (phase 4 to 5) and lets the engines play; false
    // when the phase was not 4.
    bool StopWaitingForController();
    // Audio thread: counts the samples of a block rendered while the engines wait for the
    // controller's answer, and stops waiting once they are worth kSynchronisationWaitTicks ticks.
    void BoundControllerWait(int32_t inNbSamples);
    // Audio thread: a preset load that the controller said is done but that still waits for the
    // host's "VST_PresetLoading" 0 ends after the same wait of rendered audio.
    void BoundPresetLoadingEnd(int32_t inNbSamples);
    // How much rendered audio either wait lasts at most: kSynchronisationWaitTicks ticks' worth.
    int64_t GetWaitInSamples() const;
    // Audio thread: keeps the notes of a block that the engines could not receive.
    void HoldNotes(Steinberg::Vst::IEventList* inEvents);
    bool ApplyReservedInternalEffects(uint32_t inParamId, const ParamDescriptor& inDescriptor, const void* inData,
                                      uint32_t inSize);
    void ApplyMidiAssignment(const void* inData, uint32_t inSize);
    // The controller configs and outputs of the controllers file, from its parsed "rootnode".
    void LoadHardwareControllers(const rapidxml::xml_node<char>* inControllersRoot);
    // Starts the delayed sweep of the folders of a reservation of stale temporaries (at once, on
    // the calling thread, when no message thread runs); StopStaleTemporariesSweep waits for a sweep
    // under way and ends it. A reservation left unswept is taken by the next instance.
    void StartStaleTemporariesSweep(bool inMessageThreadRuns, const std::vector<std::string>& inFolders);
    void StopStaleTemporariesSweep();
    Steinberg::tresult DoInitialize(Steinberg::FUnknown* inContext);
    Steinberg::tresult DoNotify(Steinberg::Vst::IMessage* inMessage, uint32_t& outParamId);

    ReservedIds mReserved;
    std::vector<std::unique_ptr<std::atomic<float>[]>> mVstValues;
    std::vector<size_t> mNbVstValues;
    std::vector<InternalParamValues> mInternalValues;
    // Keeps the host's threads apart while they copy the bytes of internal data values.
    std::mutex mDataValuesMutex;
    // The MIDI configs are edited on the host's threads (initialise, a state) and on the thread
    // that delivers the controller's messages: one edit at a time, as each frees the configs it
    // replaces. The audio thread reads them without this lock.
    std::mutex mMidiConfigsMutex;

    std::atomic<bool> mInProcess{false};
    std::atomic<bool> mStateLoading{false};
    std::atomic<bool> mPresetLoading{false};
    std::atomic<bool> mVstPresetLoading{false};
    // The controller ended the preset load while the host's "VST_PresetLoading" 0 was still to come.
    std::atomic<bool> mPresetLoadingEndPending{false};
    int64_t mSamplesSincePresetLoadingEnd = 0; // the audio thread's
    std::atomic<bool> mProcessCalled{false};
    std::atomic<int32_t> mEnginesToLoad{0};
    std::atomic<int32_t> mLoadingState{0};
    std::atomic<int32_t> mSynchronisationTicks{0};
    // Counts the reports of the component's state: a new report starts the audio thread's count again.
    std::atomic<uint32_t> mSynchronisationReports{0};
    // The audio thread's own: the report its count belongs to, and the samples counted.
    uint32_t mSynchronisationReportSeen = 0;
    int64_t mSamplesWaited = 0;
    Norvane::Vst3::EventList mHeldNotes{kMaxHeldNotes};
    int32_t mDroppedHeldNotes = 0;
    // The controller announced a state of its own ("StateSynchronisation" 0.1) and has not said
    // it is done: the engines wait for it.
    std::atomic<bool> mControllerStateLoading{false};
    std::atomic<uint64_t> mMappingMgrHandle{0};

    std::unique_ptr<PlugInsMixer> mPlugInsMixer;
    std::unique_ptr<PlugInsManager> mPlugInsManager;
    std::unique_ptr<ProcessDataManager> mProcessDataManager;

    // JUCE's message loop for the queue manager's timer, joined while initialised.
    Norvane::Platform::ModuleMessageThread mMessageThread;
    // The delayed sweep of stale temporaries: started by initialize, ended first by terminate.
    std::unique_ptr<Norvane::Platform::MessageThreadTimer> mStaleTemporariesTimer;
    int mStaleTemporariesDelayMs = kStaleTemporariesDelayMs;
    Norvane::Platform::CallGate mCallGate;
    // Guards the SDK base's peer connection.
    mutable std::mutex mPeerMutex;
};

} // namespace Norvane::WrapperLib
