// The audio side of the component: bus arrangements, latency, the processing set-up and the blocks.
#include "VST3/BaseProcessor.h"

#include "CLog.h"
#include "NorvaneProcessor/PlugInHandler.h"
#include "NorvaneProcessor/PlugInsManager.h"
#include "NorvaneProcessor/PlugInsMixer.h"
#include "NorvaneProcessor/ProcessDataManager.h"
#include "Params/InstrumentIds.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace Norvane::WrapperLib {

using namespace Steinberg;

namespace {

constexpr const char* kAudioSetupProcessingName = "Norvane::WrapperLib::BaseProcessor::setupProcessing";

// Instruments whose engines cannot run above 96 kHz.
bool LimitedTo96k(uint32_t inInstrumentIndex)
{
    // Indices 0 and 3 fall outside these tests, so setupProcessing reports any rate as supported
    // for them.
    return inInstrumentIndex == 1 || inInstrumentIndex == 2 || (inInstrumentIndex >= 4 && inInstrumentIndex <= 8);
}

// An arrangement is a bit mask with one bit per speaker, so the number of set bits is the channel
// count that setBusArrangements tests.
int CountSpeakers(Vst::SpeakerArrangement inArrangement)
{
    int count = 0;
    // Each step clears the lowest set bit: the stereo mask 0b11 becomes 0b10, then 0, giving 2. An
    // empty arrangement gives 0.
    for (; inArrangement != 0; inArrangement &= inArrangement - 1)
        ++count;
    return count;
}

// Clears the in-process flag however the block ends.
struct InProcessScope
{
    explicit InProcessScope(std::atomic<bool>& ioFlag) : mFlag(ioFlag) { mFlag.store(true, std::memory_order_release); }
    // Runs during unwinding too, so an exception that process catches cannot leave the flag
    // raised.
    ~InProcessScope() { mFlag.store(false, std::memory_order_release); }
    std::atomic<bool>& mFlag;
};

// The events of a block that renders after the engines waited: the notes held meanwhile first (at
// the block's first sample), then the host's own. Lives on the audio thread's stack for one block.
class HeldThenHostEvents : public Vst::IEventList
{
public:
    // The held count is read once here and splits the index range for the adapter's whole life, so
    // the held list must not change until the mixer has finished with it.
    HeldThenHostEvents(Vst::IEventList& inHeld, Vst::IEventList* inHost)
        : mHeld(inHeld), mHeldCount(inHeld.getEventCount()), mHost(inHost)
    {
    }
    int32 PLUGIN_API getEventCount() override { return mHeldCount + (mHost ? mHost->getEventCount() : 0); }
    tresult PLUGIN_API getEvent(int32 inIndex, Vst::Event& outEvent) override
    {
        if (inIndex < 0)
            return kInvalidArgument;
        if (inIndex < mHeldCount)
            return mHeld.getEvent(inIndex, outEvent);
        // Host indices follow the held ones: with 3 notes held, index 4 reads the host's event 1.
        // Without a host list, indices past the held notes are invalid.
        return mHost ? mHost->getEvent(inIndex - mHeldCount, outEvent) : kInvalidArgument;
    }
    // Read-only view: the mixer consumes events through it and nothing may be added.
    tresult PLUGIN_API addEvent(Vst::Event&) override { return kResultFalse; }
    tresult PLUGIN_API queryInterface(const TUID inIid, void** outObject) override
    {
        if (FUnknownPrivate::iidEqual(inIid, Vst::IEventList::iid) || FUnknownPrivate::iidEqual(inIid, FUnknown::iid))
        {
            *outObject = this;
            return kResultOk;
        }
        *outObject = nullptr;
        return kNoInterface;
    }
    // The counts are constant because the object lives on the stack: a release must never delete
    // it, and queryInterface can hand out the pointer without counting.
    uint32 PLUGIN_API addRef() override { return 1; }
    uint32 PLUGIN_API release() override { return 1; }

private:
    Vst::IEventList& mHeld;
    int32 mHeldCount;
    Vst::IEventList* mHost;
};

} // namespace

tresult PLUGIN_API BaseProcessor::setBusArrangements(Vst::SpeakerArrangement* inInputs, int32 inNbInputs,
                                                     Vst::SpeakerArrangement* inOutputs, int32 inNbOutputs)
{
    // A count of zero or less skips the test, so a host offering no input is accepted. Only the
    // first arrangement of each direction is examined; mono there is refused.
    if (inNbInputs > 0 && (!inInputs || CountSpeakers(inInputs[0]) != 2))
        return kResultFalse;
    if (inNbOutputs > 0 && (!inOutputs || CountSpeakers(inOutputs[0]) != 2))
        return kResultFalse;
    return kResultOk;
}

uint32 PLUGIN_API BaseProcessor::getLatencySamples()
{
    try
    {
        if (!mPlugInsManager)
            return 0;
        if (mPlugInsManager->GetNbSlots() == 0)
        {
            NLOG("process", kLogError, "invalid processor slot id");
            return 0;
        }
        PlugInHandlerSlot::Use handler = mPlugInsManager->AcquireHandler(0);
        if (!handler)
            return 0;
        // The engine's own latency (its information record carries none), plus the engine block
        // that re-blocking holds back.
        uint32_t latency = 0;
        // Engines with an interface version below 4 are not asked. When the query fails, whatever
        // it left in the variable is replaced by 0.
        if (handler->GetInfo().mInterfaceVersion < 4 || !handler->GetEngineLatency(latency))
            latency = 0;
        // An engine latency of 64 samples with 128 held back by re-blocking is reported as 192.
        return latency + handler->GetReblockingLatency();
    }
    catch (...)
    {
        return 0;
    }
}

uint32 PLUGIN_API BaseProcessor::getTailSamples()
{
    // The engine parameter whose value is how long a released note goes on sounding.
    constexpr const char* kReleaseEngineParamName = "release";
    try
    {
        // The comparison is negated so that a NaN rate is turned away along with zero and negative
        // ones.
        if (mDescProxy.mSlotToDescriptorsIndex[0] < 0 || !(processSetup.sampleRate > 0.0))
            return Vst::kNoTail;
        const size_t count = mDescProxy.GetNbVstParams(0);
        for (uint32_t index = 0; index < count; ++index)
        {
            const ParamDescriptor& descriptor = mDescProxy.PeekDescriptorFromSlot(0, index);
            if (descriptor.mProcessorParamName != kReleaseEngineParamName)
                continue;
            // A unit other than "s" or "ms" gives a scale of 0, which makes the length 0 below and
            // so answers no tail.
            const double scale = descriptor.mUnit == "s" ? 1.0 : descriptor.mUnit == "ms" ? 0.001 : 0.0;
            // The index within slot 0 is used directly as the parameter identifier. The stored
            // value is normalised, and the descriptor's mapping turns it into the plain length.
            const float value = GetVstParameterValue(index);
            const double seconds = scale * descriptor.mMapping.NormalizedToPlain(value);
            // Written as negations so that NaN, for which every comparison is false, also ends in
            // no tail.
            if (!(value >= 0.0f) || !(seconds > 0.0))
                return Vst::kNoTail;
            // Rounded up so the tail is not cut short: 250 ms at 48000 Hz gives 12000 samples. The
            // cap of 1.0e9 keeps the conversion within 32 bits however long the release is.
            return static_cast<uint32>(std::min(std::ceil(seconds * processSetup.sampleRate), 1.0e9));
        }
    }
    catch (const std::exception& exception)
    {
        NLOG("process", kLogError, "the tail could not be read: ", exception.what());
    }
    catch (...)
    {
        NLOG("process", kLogError, "the tail could not be read");
    }
    return Vst::kNoTail;
}

tresult PLUGIN_API BaseProcessor::setActive(TBool inState)
{
    try
    {
        if (!inState && mPlugInsManager)
        {
            // Processing is off: the engines are set up again at the rate they have, which ends
            // their voices and clears their effects and re-blocking buffers.
            NLOG("process", kLogNotice, "deactivated: the engines' sounds end");
            mPlugInsManager->SetUpProcessing(nullptr);
            // Notes held before the deactivation would otherwise sound in the first block rendered
            // after the next activation.
            mHeldNotes.Clear();
        }
        return Vst::AudioEffect::setActive(inState);
    }
    catch (const std::exception& exception)
    {
        NLOG("process", kLogError, "exception in setActive : ", exception.what());
    }
    catch (...)
    {
        NLOG("process", kLogError, "exception in setActive");
    }
    return kResultFalse;
}

tresult PLUGIN_API BaseProcessor::setupProcessing(Vst::ProcessSetup& inSetup)
{
    try
    {
        NLOG("init", kLogNotice, NLOG_FILE, ":", __LINE__, " [ ", kAudioSetupProcessingName, " ] ");
        // The fields are copied one at a time because the sample size is accepted only when it is
        // 32-bit. A refused size does not stop the set-up: the engines still receive the rate and
        // block size, and the failure is returned at the end.
        processSetup.processMode = inSetup.processMode;
        processSetup.maxSamplesPerBlock = inSetup.maxSamplesPerBlock;
        processSetup.sampleRate = inSetup.sampleRate;

        tresult result = kResultOk;
        if (inSetup.symbolicSampleSize != Vst::kSample32)
        {
            NLOG("init", kLogError, NLOG_FILE, ":", __LINE__, " [ ", kAudioSetupProcessingName, " ] ",
                 "AudioEffect::setupProcessing failed ");
            result = kResultFalse;
        }
        else
        {
            processSetup.symbolicSampleSize = inSetup.symbolicSampleSize;
        }

        if (mReserved.mSupportsSamplerate != kNoParamId)
        {
            // The controller receives 1 or 0. At 96000 Hz any instrument gives 1; at 192000 Hz
            // instrument 4 gives 0 and instrument 3 gives 1.
            const float supported =
                inSetup.sampleRate <= 96000.0 || !LimitedTo96k(InstrumentIds::GetCurrentInstrumentIndex()) ? 1.0f : 0.0f;
            SendMessageToController(&supported, sizeof supported, mReserved.mSupportsSamplerate);
        }

        float sampleRate = static_cast<float>(inSetup.sampleRate);
        // A negative block size becomes 0 here; cast directly it would turn into a huge unsigned
        // one.
        const uint32_t maxBlockSize = inSetup.maxSamplesPerBlock > 0 ? static_cast<uint32_t>(inSetup.maxSamplesPerBlock) : 0;
        if (mPlugInsMixer)
        {
            NLOG("init", kLogNotice, "PlugInsMixer : set sample rate to ", inSetup.sampleRate);
            // The mixer gets its rate and scratch space before the engines are set up. Without a
            // mixer the engines are not set up either, and only the error is logged.
            mPlugInsMixer->mSampleRate = sampleRate;
            mPlugInsMixer->PrepareScratch(maxBlockSize, mPlugInsManager ? mPlugInsManager->GetNbSlots() : 0);
            if (mPlugInsManager)
                mPlugInsManager->SetUpProcessing(&sampleRate);
        }
        else
        {
            NLOG("init", kLogError, NLOG_FILE, ":", __LINE__, " [ ", kAudioSetupProcessingName, " ] ",
                 "No plugin mixer at this stage ");
        }

        if (!mProcessDataManager)
            return result;
        mProcessDataManager->SetMaxBlockSize(maxBlockSize);
        for (uint32_t slot = 0; slot < kNbQueueSlots; ++slot)
        {
            // The stream count passed on is the one just read, so the rate is what changes for the
            // slot. Slots without streams are skipped.
            const size_t nbStreams = mProcessDataManager->GetNbFeedbackStreams(slot);
            if (nbStreams > 0)
                mProcessDataManager->ResizeFeedbackStreams(slot, static_cast<uint32_t>(nbStreams), sampleRate);
        }

        // Sent after the resize, so the controller receives the handles as they stand for the new
        // rate.
        SendFeedbackStreamsToController(0);
        if (mPlugInsManager && mPlugInsManager->GetNbSlots() > 1)
        {
            // kNbSlots bounds the index into the descriptor table, whatever number of slots the
            // manager has. A negative entry marks a slot with no descriptors, which has nothing to
            // announce.
            for (uint32_t slot = 1; slot < mPlugInsManager->GetNbSlots() && slot < kNbSlots; ++slot)
                if (GetDescProxy().mSlotToDescriptorsIndex[slot] >= 0)
                    SendFeedbackStreamsToController(slot);
        }
        return result;
    }
    catch (const std::exception& exception)
    {
        NLOG("init", kLogError, "exception caught in ", NLOG_FILE, ":", __LINE__, " [ ", kAudioSetupProcessingName, " ] ",
             " what : ", exception.what());
    }
    catch (...)
    {
        NLOG("init", kLogError, "unknown exception caught in ", NLOG_FILE, ":", __LINE__, " [ ", kAudioSetupProcessingName,
             " ] ");
    }
    return kResultFalse;
}

tresult PLUGIN_API BaseProcessor::setProcessing(TBool inState)
{
    // Blocks are coming: the queue manager's timer drains at its 20 ms pace from now on.
    if (inState && mProcessDataManager)
        mProcessDataManager->WakeTimer();
    // Stopping needs no work here; setActive is what ends the sounds.
    return kResultOk;
}

tresult PLUGIN_API BaseProcessor::process(Vst::ProcessData& ioData)
{
    // The host's audio thread: its log lines neither lock nor allocate.
    const CLog::RealtimeScope realtime;
    try
    {
        // Set before the size test, so a call with no samples also counts as process having been
        // called.
        mProcessCalled.store(true, std::memory_order_release);
        if (ioData.numSamples > 0)
            ProcessBlock(ioData);
        return kResultOk;
    }
    catch (...)
    {
        // The logging may itself throw, and an exception must not reach the host's audio thread,
        // hence the second try.
        try
        {
            CLog::GetInstance()->LogAssert("internal", "false", NLOG_FILE, __LINE__,
                                           "Unknown error in BaseProcessr process");
        }
        catch (...)
        {
        }
    }
    return kResultFalse;
}

// Renders in three stages: the two bounded waits are advanced, the mixer renders or the notes are
// held, and the outputs are then overwritten with zeros if the result must not be heard.
void BaseProcessor::ProcessBlock(Vst::ProcessData& ioData)
{
    InProcessScope inProcess(mInProcess);

    // Both waits are checked before any flag is read, so a wait that expires in this block already
    // affects this block.
    BoundControllerWait(ioData.numSamples);
    BoundPresetLoadingEnd(ioData.numSamples);
    // A preset load alone does not stop the engines: they go on rendering and receiving events,
    // and the silence at the end hides the result.
    const bool mayRun =
        !mStateLoading.load(std::memory_order_acquire) && mEnginesToLoad.load(std::memory_order_acquire) == 0;
    bool rendered = false;
    if (mayRun && mHeldNotes.getEventCount() > 0 && mPlugInsMixer)
    {
        NLOG("process", kLogWarning, "notes held while the engines waited, played now: ", mHeldNotes.getEventCount(),
             " (", mDroppedHeldNotes, " more were lost)");
        HeldThenHostEvents events(mHeldNotes, ioData.inputEvents);
        Vst::IEventList* hostEvents = ioData.inputEvents;
        ioData.inputEvents = &events;
        rendered = mPlugInsMixer->Process(ioData);
        // The adapter ends with this scope and the structure is the host's, so its own list is put
        // back once the mixer returns.
        ioData.inputEvents = hostEvents;
        // Cleared only after the mixer has run, because the adapter reads the held notes from this
        // list during the call.
        mHeldNotes.Clear();
        mDroppedHeldNotes = 0;
    }
    else if (mayRun)
    {
        rendered = mPlugInsMixer ? mPlugInsMixer->Process(ioData) : true;
    }
    else
    {
        HoldNotes(ioData.inputEvents);
    }

    bool slotsAssigned = true;
    if (mPlugInsManager && mPlugInsManager->GetNbSlots() > 1)
    {
        // With several slots, at least one from slot 1 upwards must hold a processor; slot 0 does
        // not count. With three slots where 1 and 2 both give -1, the block is silenced.
        slotsAssigned = false;
        for (uint32_t slot = 1; slot < mPlugInsManager->GetNbSlots(); ++slot)
            if (mPlugInsManager->GetProcessorIdOfSlot(slot) != -1)
                slotsAssigned = true;
    }

    // Comes last so that it overwrites anything the mixer wrote.
    if (!rendered || !slotsAssigned || mPresetLoading.load(std::memory_order_acquire) ||
        !mIsInitialized.load(std::memory_order_acquire))
        SilenceOutputs(ioData);
}

void BaseProcessor::BoundControllerWait(int32_t inNbSamples)
{
    // The sample count belongs to the audio thread and is not atomic, so other threads ask for a
    // restart by changing the report number instead of touching the count.
    const uint32_t report = mSynchronisationReports.load(std::memory_order_acquire);
    if (report != mSynchronisationReportSeen)
    {
        mSynchronisationReportSeen = report;
        mSamplesWaited = 0;
    }
    if (!mStateLoading.load(std::memory_order_acquire) || mLoadingState.load(std::memory_order_acquire) != 4)
        return;
    mSamplesWaited += inNbSamples;
    // The stop is tried only once the limit is passed, and it returns false when another thread
    // ended the wait first, so the warning is not logged for a wait already over. At 44100 Hz with
    // blocks of 512, the 87th block (44544 samples) passes the limit of 44100.
    if (mSamplesWaited > GetWaitInSamples() && StopWaitingForController())
        NLOG("state", kLogWarning, "[SYNCHRO] no answer from the controller after ",
             kSynchronisationWaitTicks * kSynchronisationTickMs,
             " ms of audio: the processor stops waiting for it");
}

void BaseProcessor::BoundPresetLoadingEnd(int32_t inNbSamples)
{
    // Once either flag is down the count returns to 0, so a later load gets the full wait.
    if (!mPresetLoadingEndPending.load(std::memory_order_acquire) || !mPresetLoading.load(std::memory_order_acquire))
    {
        mSamplesSincePresetLoadingEnd = 0;
        return;
    }
    mSamplesSincePresetLoadingEnd += inNbSamples;
    // Reaching the limit exactly is not enough: at 48000 Hz, 375 blocks of 128 make 48000 and
    // still wait; the 376th ends it.
    if (mSamplesSincePresetLoadingEnd <= GetWaitInSamples())
        return;
    mSamplesSincePresetLoadingEnd = 0;
    mPresetLoadingEndPending.store(false, std::memory_order_release);
    mVstPresetLoading.store(false, std::memory_order_release);
    // Cleared last: a thread that reads this release store with acquire also sees the two flags
    // above cleared.
    mPresetLoading.store(false, std::memory_order_release);
    NLOG("audio_engine", kLogWarning, "[Processor] no VST_PresetLoading 0 from the host ",
         kSynchronisationWaitTicks * kSynchronisationTickMs, " ms of audio after the load ended: the engines play again");
}

int64_t BaseProcessor::GetWaitInSamples() const
{
    // Before the host has set a rate, 44100 stands in, so the wait never has a length of zero.
    const double sampleRate = processSetup.sampleRate > 0.0 ? processSetup.sampleRate : 44100.0;
    // 50 ticks of 20 ms make one second, so the result equals the rate: 96000 samples at 96 kHz.
    return static_cast<int64_t>(sampleRate * kSynchronisationWaitTicks * kSynchronisationTickMs / 1000.0);
}

void BaseProcessor::HoldNotes(Vst::IEventList* inEvents)
{
    if (!inEvents)
        return;
    const int32 count = inEvents->getEventCount();
    for (int32 i = 0; i < count; ++i)
    {
        Vst::Event event{};
        // Note-offs are kept with note-ons, so a note that starts and ends during the wait does
        // not hang when replayed. Events of other types are dropped.
        if (inEvents->getEvent(i, event) != kResultOk ||
            (event.type != Vst::Event::kNoteOnEvent && event.type != Vst::Event::kNoteOffEvent))
            continue;
        // The offset counted from the start of a block that will be over by the time the note
        // plays, so it is moved to the first sample.
        event.sampleOffset = 0;
        // When the list refuses an event, the note is lost and only counted; ProcessBlock logs the
        // number when it plays the others.
        if (mHeldNotes.addEvent(event) != kResultOk)
            ++mDroppedHeldNotes;
    }
}

void BaseProcessor::SilenceOutputs(Vst::ProcessData& ioData)
{
    if (ioData.outputs && ioData.numSamples > 0)
    {
        for (int32 bus = 0; bus < ioData.numOutputs; ++bus)
        {
            Vst::AudioBusBuffers& buffers = ioData.outputs[bus];
            // A bus or channel without a buffer is skipped; the others are still cleared.
            if (!buffers.channelBuffers32)
                continue;
            for (int32 channel = 0; channel < buffers.numChannels; ++channel)
                if (float* samples = buffers.channelBuffers32[channel])
                    std::memset(samples, 0, sizeof(float) * static_cast<size_t>(ioData.numSamples));
        }
    }
    if (!mPlugInsManager)
        return;
    // Done even when there was no output to clear: samples waiting in a re-blocking buffer would
    // otherwise come out in a later block.
    for (uint32_t slot = 0; slot < mPlugInsManager->GetNbSlots(); ++slot)
    {
        PlugInHandlerSlot::Use handler = mPlugInsManager->AcquireHandler(slot);
        if (handler)
            handler->TryResetRebufferizer();
    }
}

void BaseProcessor::ResetProcessStarted()
{
    // The next process call raises the flag again, which lets a caller find out whether blocks
    // have arrived since this reset.
    mProcessCalled.store(false, std::memory_order_release);
}

} // namespace Norvane::WrapperLib
