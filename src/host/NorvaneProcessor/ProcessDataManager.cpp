/*
 * Carries values, messages and keyboard notes between the engines and the controller, with one set
 * of queues per slot. Values from the controller go straight to the slot's handler or become MIDI
 * packets in the input queues; what the engines send waits in the output queues until a timer tick
 * drains it to the audio component. SetUp must supply that component before lookups or deliveries
 * work. One mutex keeps ticks apart and guards destruction, another per slot keeps draining and
 * clearing apart, and the rest of the shared state is atomic. The timer parks itself when neither
 * audio blocks nor pending work show up, and WakeTimer restarts it.
 */
#include "NorvaneProcessor/ProcessDataManager.h"

#include "CLog.h"
#include "NorvaneProcessor/InProcessHandles.h"
#include "NorvaneProcessor/PlugInHandler.h"
#include "NorvaneProcessor/PlugInsManager.h"
#include "Params/IParametersModifier.h"
#include "Params/InstrumentParamDesc.h"
#include "NorvaneProcessor/IAudioComponent.h"

#include <cmath>
#include <cstring>
#include <exception>
#include <limits>

namespace Norvane::WrapperLib {

namespace {

// First of kNbNotes consecutive parameter ids, one per key; the distance from it is the MIDI note
// number.
constexpr uint32_t kReservedKeyboardNote1 = 0;
constexpr uint32_t kReservedStateSynchronisation = 8;
constexpr uint32_t kNbReservedIndices = 47;
// Both budgets bound the work of one tick, so that a flooded queue cannot hold the timer thread;
// what is left waits for a later tick.
constexpr int32_t kMessagesPerTick = 512;
constexpr int32_t kParamsPerTick = 512;
// In samples per stream, equal to the longest block that the mixer accepts.
constexpr size_t kFeedbackBufferSize = 4096;

// trunc(inCount * inValue) limited to 0 ... inCount - 1; 0 for no item and for a value that is not
// a number.
int32_t ItemIndexOf(int32_t inCount, float inValue)
{
    // With 5 items, 0.5 gives 2.5 and so item 2, while 1.0 gives 5.0, which is past the end and is
    // held at item 4. The negated comparison below also catches a value that is not a number,
    // since every comparison with one is false; converting it to an integer would be undefined.
    if (inCount <= 0)
        return 0;
    const float product = static_cast<float>(inCount) * inValue;
    if (!(product > 0.0f))
        return 0;
    if (product >= static_cast<float>(inCount - 1))
        return inCount - 1;
    return static_cast<int32_t>(product);
}

} // namespace

ProcessDataManager::ProcessDataManager()
    : mStorage(std::make_unique<ProcessDataStorage>(ProcessDataStorage::kSlotZeroPrepared))
{
    // Slot 0 always holds the instrument: the start of its lists is in memory. The other slots
    // cost memory once an instrument is loaded in them (PrepareSlot).
    mSlotPrepared[0] = true;
    // Relaxed stores are enough, as no other thread can use this object before the timer starts.
    for (auto& flag : mParamOutputQueueFull)
        flag.store(0, std::memory_order_relaxed);
    for (auto& flag : mInputClearRequested)
        flag.store(false, std::memory_order_relaxed);
    for (auto& count : mOutputClearCount)
        count.store(0, std::memory_order_relaxed);
    for (uint32_t slot = 0; slot < kNbQueueSlots; ++slot)
    {
        mRefusedParamCount[slot].store(0, std::memory_order_relaxed);
        mLastRefusedParamId[slot].store(kNoParamId, std::memory_order_relaxed);
    }
    for (ParameterPacket& packet : mNoteDisplay)
        packet = ParameterPacket();
    std::memset(mNoteRecords, kNoNoteRecord, sizeof(mNoteRecords));
    // Room taken here lets these lists grow up to kWorkingListReserve entries without allocating
    // later.
    mBaseValues.reserve(kWorkingListReserve);
    mMappedValues.reserve(kWorkingListReserve);
    mMappingScratch.reserve(kWorkingListReserve);
    mLinkedParamIds.reserve(kWorkingListReserve);
    // Started last: a tick may run on another thread at once and reads the storage, flags and
    // counters set above.
    mTimer.Start(kTimerPeriodMs);
}

ProcessDataManager::~ProcessDataManager()
{
    NLOG("exit", kLogDebug, "In : ", NLOG_LOCATION);
    // The order matters: Stop prevents new ticks, taking the mutex waits for one in progress, and
    // only then are the queues emptied and the stream handles withdrawn.
    mTimer.Stop();
    {
        // A tick already running on another thread ends before anything is freed.
        std::lock_guard<std::mutex> tick(mTimerMutex);
    }
    for (uint32_t slot = 0; slot < kNbQueueSlots; ++slot)
    {
        // A slot that never had an instrument has had nothing queued: its rings, never touched,
        // stay out of memory.
        if (mSlotPrepared[slot])
        {
            ClearSlotQueues(slot);
            // Nothing processes any more: the input rings are emptied here too.
            mStorage->mParamInputQueues[slot].Clear();
            mStorage->mMidiInputQueues[slot].Clear();
        }
        UnregisterFeedbackStreams(slot);
    }
    NLOG("exit", kLogDebug, "Out : ", NLOG_LOCATION);
}

// Returns the former state of the set-up flag, not success: the first call with a component
// answers false, a second one true. A null component takes the manager back to the state before
// set-up. The pointer is stored before the flag, so the flag is never raised ahead of it.
bool ProcessDataManager::SetUp(IAudioComponent* inProcessor)
{
    if (mProcessor.load(std::memory_order_acquire) != nullptr)
        NLOG("internal", kLogError, NLOG_LOCATION,
             "second call to this function processDataManager::SetUp should not happen");
    mProcessor.store(inProcessor, std::memory_order_release);
    return mIsSetUp.exchange(inProcessor != nullptr, std::memory_order_acq_rel);
}

InstrumentParamDescProxy* ProcessDataManager::GetParamDescriptors()
{
    IAudioComponent* processor = mProcessor.load(std::memory_order_acquire);
    return processor ? &processor->GetDescProxy() : nullptr;
}

IParametersModifier* ProcessDataManager::GetParametersModifier()
{
    return mProcessor.load(std::memory_order_acquire);
}

// ioIndex is left as it was when no component is set, the reserved index is out of range or the
// parameter has no descriptor, so the caller's initial value serves as the default.
void ProcessDataManager::GetReservedParamItemIndex(int32_t& ioIndex, uint32_t inReservedIndex, bool inCentred)
{
    IAudioComponent* processor = mProcessor.load(std::memory_order_acquire);
    if (!processor || inReservedIndex >= kNbReservedIndices)
        return;
    uint32_t paramId = kNoParamId;
    if (!processor->GetReservedParamId(inReservedIndex, paramId, 0))
        return;
    const ParamDescriptor* descriptor = FindDescriptor(paramId);
    if (!descriptor)
        return;
    const int32_t count = static_cast<int32_t>(descriptor->mItemTexts.size());
    int32_t index = ItemIndexOf(count, processor->GetParamValue(paramId));
    // Moves the middle item to 0: with 5 items, index 2 becomes 0 and the range is -2 to 2. With
    // an even count the lower middle item is 0, so 4 items run from -1 to 2.
    if (inCentred)
        index -= (count - 1) / 2;
    ioIndex = index;
}

// Goes from the parameter id to its slot, from the slot to its row in the shared descriptor array,
// then to the internal or the VST list at the index within the slot. Null means that one of these
// steps found nothing; callers must test for it. The result points into the shared array and is
// not a copy.
const ParamDescriptor* ProcessDataManager::FindDescriptor(uint32_t inParamId) const
{
    IAudioComponent* processor = mProcessor.load(std::memory_order_acquire);
    if (!processor)
        return nullptr;
    const uint32_t slot = GetSlotOfParamId(inParamId);
    if (!SlotHasInstrument(slot))
        return nullptr;
    const InstrumentParamDescProxy& proxy = processor->GetDescProxy();
    const bool internal = InternalParamIds::IsInternalParam(inParamId);
    const InstrumentParamDesc& descriptors =
        InstrumentParamDescArray::GetInstance()->GetEntry(static_cast<size_t>(proxy.mSlotToDescriptorsIndex[slot]));
    const uint32_t index = GetIndexInSlot(inParamId);
    if (internal)
        return index < descriptors.mInternalParamDescriptors.size() ? &descriptors.mInternalParamDescriptors[index]
                                                                     : nullptr;
    // The audio thread asks: a MIDI-CC helper's descriptor is not made here (its name is not read).
    return index < descriptors.mVstParamDescriptors.size() ? &descriptors.mVstParamDescriptors.Peek(index) : nullptr;
}

// A negative index marks a slot with no instrument. The upper bound is tested too, because
// FindDescriptor uses the index on the array without a check of its own.
bool ProcessDataManager::SlotHasInstrument(uint32_t inSlotId) const
{
    IAudioComponent* processor = mProcessor.load(std::memory_order_acquire);
    if (!processor || inSlotId >= kNbSlots)
        return false;
    const int index = processor->GetDescProxy().mSlotToDescriptorsIndex[inSlotId];
    return index >= 0 && static_cast<size_t>(index) < InstrumentParamDescArray::GetInstance()->GetSize();
}

void ProcessDataManager::SetModelValue(uint32_t inParamId, float inValue, uint32_t inOrigin)
{
    SetModelValue(inParamId, inValue, inOrigin, FindDescriptor(inParamId));
}

// For callers that already hold the descriptor, which saves a second lookup. A null descriptor
// does not stop the write: only an internal parameter known to hold data is left out.
void ProcessDataManager::SetModelValue(uint32_t inParamId, float inValue, uint32_t inOrigin,
                                       const ParamDescriptor* inDescriptor)
{
    IParametersModifier* model = GetParametersModifier();
    if (!model)
        return;
    if (InternalParamIds::IsInternalParam(inParamId))
    {
        // The audio thread writes float values only: the bytes of data values belong to the
        // host's threads.
        const ParamDescriptor* descriptor = inDescriptor;
        if (descriptor && !descriptor->mDefaultValue.IsFloat())
            return;
        model->SetInternalValue(inParamId, 4, &inValue, inOrigin);
    }
    else
        model->SetVstValue(inParamId, inValue, inOrigin);
}

float ProcessDataManager::GetModelValue(uint32_t inParamId)
{
    IParametersModifier* model = GetParametersModifier();
    return model ? model->GetParamValue(inParamId) : 0.0f;
}

// ---------------------------------------------------------------------------------------------
// Values from the controller

bool ProcessDataManager::PushParamDataFromProcessorNotify(uint32_t inParamId, const void* inData, uint32_t inSize,
                                                          PlugInsManager* inPlugInsManager)
{
    if (!IsSetUp())
        NLOG("message", kLogError, NLOG_LOCATION, "you need to call setup first to use the base processor ptr");

    IAudioComponent* processor = mProcessor.load(std::memory_order_acquire);
    InstrumentParamDescProxy* descriptors = GetParamDescriptors();
    uint32_t slot_id = GetSlotOfParamId(inParamId);
    if (!descriptors || !descriptors->GetSlotIdFromParamId(inParamId, slot_id))
    {
        NLOG("internal", kLogError, NLOG_LOCATION, "out of range param id ", inParamId, NLOG_WATCH(slot_id));
        return false;
    }
    // The empty descriptor stands in for a missing one, so a single test on the name rejects both
    // cases.
    const ParamDescriptor* found = FindDescriptor(inParamId);
    const ParamDescriptor& descriptor = found ? *found : descriptors->mEmptyDescriptor;
    if (descriptor.mName.empty())
    {
        NLOG("internal", kLogError, NLOG_LOCATION,
             "message could not be delivered because descriptor does not exist for param ", descriptor.mName);
        return false;
    }
    if (!descriptor.HasFlag(ParamDescriptor::kTransmittedToProcessor))
    {
        NLOG("internal", kLogWarning, NLOG_LOCATION,
             "this message should not be transmitted to the processor for param ", descriptor.mName);
        return false;
    }
    // The bytes must be there, and a float parameter carries exactly its 4 bytes.
    const bool isFloat = descriptor.mDefaultValue.IsFloat();
    // Data values may be shorter than their default; longer ones pass only when the parameter has
    // a variable size.
    const bool sizeTooLarge =
        inSize > descriptor.mDefaultValue.GetDataSize() && !descriptor.HasFlag(ParamDescriptor::kVariableSize);
    if ((inData == nullptr && inSize != 0) || (isFloat && inSize != 4) || sizeTooLarge)
    {
        NLOG("internal", kLogError, NLOG_LOCATION, "message and data size are not coherent for param ",
             descriptor.mName);
        return false;
    }

    if (!descriptor.mSentToEngine)
    {
        // The lower bound is tested before the subtraction, which is unsigned: an id below the
        // first note would wrap to a huge number.
        uint32_t firstNote = kNoParamId;
        if (processor && slot_id < kNbDrainedSlots &&
            processor->GetReservedParamId(kReservedKeyboardNote1, firstNote, slot_id) && inParamId >= firstNote &&
            inParamId - firstNote < kNbNotes && isFloat)
        {
            // A key of the editor's keyboard.
            float value = 0.0f;
            std::memcpy(&value, inData, 4);
            // Keys write velocity / 127 in single precision, which can land a hair under the step
            // (9 × (1 / 127) × 127 gives 8.9999995): the small bias keeps such a key on its own velocity.
            const float scaled = value * 127.0f + 1e-3f;
            // A value of 1.0 gives 127 and 0.5 gives 63. Anything that truncates to 0, such as
            // 0.004, becomes a note-off below, as does a value that is not a number.
            const int velocity = !(value > 0.0f) ? 0 : (scaled >= 127.0f ? 127 : static_cast<int>(scaled));
            NorvaneMIDIPacket packet;
            packet.mStatus = velocity != 0 ? 0x90 : 0x80;
            packet.mData1 = static_cast<uint8_t>(inParamId - firstNote);
            packet.mData2 = static_cast<uint8_t>(velocity);
            packet.mTimestamp = 0;
            packet.mLength = 3;
            // A key played on slot 0 goes to the MIDI input of every queue, so the other slots
            // sound with it; a key of another slot stays in that slot.
            if (slot_id == 0)
            {
                for (auto& queue : mStorage->mMidiInputQueues)
                    queue.Push(packet);
            }
            else
            {
                mStorage->mMidiInputQueues[slot_id].Push(packet);
            }
            return true;
        }
        NLOG("internal", kLogInfo, NLOG_LOCATION, "this message is not handled yet for param ", descriptor.mName);
        return true;
    }

    if (slot_id > 3)
    {
        NLOG("process", kLogError, NLOG_LOCATION, "Slot id not defined ", slot_id);
        return false;
    }
    if (!inPlugInsManager)
        return false;
    // The Use keeps the handler alive until this method returns, even if the slot receives another
    // engine meanwhile.
    PlugInHandlerSlot::Use handler = inPlugInsManager->AcquireHandler(slot_id);
    if (!handler)
    {
        NLOG("process", kLogError, "invalid processor slot id");
        return false;
    }
    // Only values of parameters the engine knows reach it.
    if (descriptor.mProcessorParamId < 0 ||
        handler->GetParamInfos().find(descriptor.mProcessorParamId) == handler->GetParamInfos().end())
    {
        NLOG("process", kLogError, "can't forward parameter ", descriptor.mName,
             " as it was not connected to a processor param", NLOG_LOCATION);
        return false;
    }
    // The size is passed by address, so the handler gets a local copy and cannot change the
    // caller's value.
    if (!isFloat)
    {
        uint32_t size = inSize;
        return handler->SetParameterData(descriptor.mProcessorParamId, inData, &size);
    }
    // Copied byte by byte because the incoming data need not be aligned for a float.
    float value = 0.0f;
    std::memcpy(&value, inData, 4);
    ParameterPacket packet;
    if (!handler->CreateParameterPacket(descriptor, value, &packet))
    {
        NLOG("message", kLogError, "Norvane::WrapperLib::ProcessDataManager::PushParamDataFromProcessorNotify",
             " CreateParamPacket failed for param ", descriptor.mName);
        return false;
    }
    return handler->SetParameter(descriptor.mProcessorParamId, packet.mValue);
}

// ---------------------------------------------------------------------------------------------
// Feedback streams

void ProcessDataManager::UnregisterFeedbackStreams(uint32_t inSlotId)
{
    for (uint64_t handle : mFeedbackStreamHandles[inSlotId])
        InProcessHandles::Unregister(handle);
    mFeedbackStreamHandles[inSlotId].clear();
}

// Withdraws the handles, resizes the streams, gives each a buffer, then registers new handles.
// Handles fetched before this call no longer resolve and must be read again with
// GetFeedbackStreamHandle.
void ProcessDataManager::ResizeFeedbackStreams(uint32_t inSlotId, uint32_t inNbStreams, float inSampleRate)
{
    if (inSlotId >= kNbQueueSlots)
    {
        NLOG("process", kLogError, NLOG_LOCATION, "Slot id not defined ", inSlotId);
        return;
    }
    // The old handles stop resolving before the streams move.
    UnregisterFeedbackStreams(inSlotId);
    std::vector<FeedbackStream>& streams = mStorage->mFeedbackStreams[inSlotId];
    streams.resize(inNbStreams);
    for (FeedbackStream& stream : streams)
        stream.SetSampleRate(inSampleRate);

    std::vector<std::unique_ptr<ZeroPageArray<float>>>& buffers = mFeedbackBuffers[inSlotId];
    // The buffer list only grows: going from 4 streams to 2 keeps all four buffers for later use,
    // while the table lists just the first two.
    while (buffers.size() < inNbStreams)
    {
        auto buffer = std::make_unique<ZeroPageArray<float>>();
        buffer->Allocate(kFeedbackBufferSize);
        buffers.push_back(std::move(buffer));
    }
    // Only the samples a block can use are written, which brings those pages into memory now. With
    // a largest block of 512, the first 512 of the 4096 samples are touched.
    const size_t prepared = std::min<size_t>(mMaxBlockSize, kFeedbackBufferSize);
    mFeedbackTables[inSlotId].assign(inNbStreams, nullptr);
    for (uint32_t i = 0; i < inNbStreams; ++i)
    {
        std::fill_n(buffers[i]->data(), prepared, 0.0f);
        mFeedbackTables[inSlotId][i] = buffers[i]->data();
    }

    // Registered last, because a handle stands for the stream's address and resizing the vector
    // can move its elements.
    for (FeedbackStream& stream : streams)
        mFeedbackStreamHandles[inSlotId].push_back(InProcessHandles::Register(&stream));
}

size_t ProcessDataManager::GetNbFeedbackStreams(uint32_t inSlotId) const
{
    return inSlotId < kNbQueueSlots ? mStorage->mFeedbackStreams[inSlotId].size() : 0;
}

uint64_t ProcessDataManager::GetFeedbackStreamHandle(uint32_t inSlotId, uint32_t inStreamIndex) const
{
    if (inSlotId >= kNbQueueSlots || inStreamIndex >= mFeedbackStreamHandles[inSlotId].size())
        return 0;
    return mFeedbackStreamHandles[inSlotId][inStreamIndex];
}

// ---------------------------------------------------------------------------------------------
// Clearing

bool ProcessDataManager::IsProcessorBusy(IAudioComponent& inProcessor)
{
    const int32_t loadingState = inProcessor.GetLoadingState();
    return loadingState == 3 || loadingState == 4 || inProcessor.IsStateLoading() || inProcessor.IsPresetLoading()
           || inProcessor.GetEnginesToLoad() > 0;
}

// Counts ticks in a row with no new audio block and nothing pending, and parks the timer at
// kIdleTicksBeforeParking. The plain counters need no atomics, as the tick that calls this holds
// mTimerMutex.
void ProcessDataManager::PaceTimer(bool inBusy)
{
    const uint64_t blocks = mAudioBlocks.load(std::memory_order_seq_cst);
    const bool working = inBusy || blocks != mAudioBlocksSeen;
    mAudioBlocksSeen = blocks;
    if (working)
    {
        mIdleTicks = 0;
        return;
    }
    // A tick after the timer was parked: something woke it, the idle ticks count again from here.
    if (mIdleTicks >= kIdleTicksBeforeParking)
        mIdleTicks = 0;
    if (++mIdleTicks < kIdleTicksBeforeParking || mTimerParked.load(std::memory_order_seq_cst))
        return;
    // The flag goes up before the timer parks, and a wake that came in between is seen after: a
    // wake is never lost, whatever thread it comes from.
    mTimerParked.store(true, std::memory_order_seq_cst);
    mTimer.Park();
    // A flag already down means WakeTimer ran after it was raised, and its restart may have been
    // undone by Park, so the interval is set again. Otherwise a changed block count shows audio
    // that began after the count was read at the top, perhaps before the flag could be seen.
    if (!mTimerParked.load(std::memory_order_seq_cst))
        mTimer.ChangeInterval(kTimerPeriodMs);
    else if (mAudioBlocks.load(std::memory_order_seq_cst) != blocks)
        WakeTimer();
}

// The exchange lets just one of several callers restart the timer; when it is not parked this
// costs one atomic operation.
void ProcessDataManager::WakeTimer()
{
    // Never restarts a timer that the destructor stopped.
    if (mTimerParked.exchange(false, std::memory_order_seq_cst))
        mTimer.ChangeInterval(kTimerPeriodMs);
}

void ProcessDataManager::PrepareSlot(uint32_t inSlotId)
{
    // The lists are prepared once per slot; the flag also tells the destructor which slots have
    // queues to empty.
    if (inSlotId >= kNbQueueSlots || mSlotPrepared[inSlotId])
        return;
    PrepareSlotLists(*mStorage, inSlotId);
    mSlotPrepared[inSlotId] = true;
}

void ProcessDataManager::ClearOutputQueues(uint32_t inSlotId)
{
    // Never throws: a broken arena order is simply reset.
    mStorage->mMessageOutputQueues[inSlotId].DiscardAll();
    mStorage->mParamOutputQueues[inSlotId].Clear();
}

// The output side is emptied here under the drain mutex, while the input rings are only marked for
// clearing, because they belong to the thread that reads them. The mutex is recursive, so a
// message handler called during DrainMessages can clear the same slot without locking itself out.
void ProcessDataManager::ClearSlotQueues(uint32_t inSlotId)
{
    if (inSlotId >= kNbQueueSlots)
    {
        NLOG("process", kLogError, NLOG_LOCATION, "Slot id not defined ", inSlotId);
        return;
    }
    mInputClearRequested[inSlotId].store(true, std::memory_order_release);
    std::lock_guard<std::recursive_mutex> lock(mOutputDrainMutex[inSlotId]);
    ClearOutputQueues(inSlotId);
    // Raised after the queues are empty, so that a drain interrupted by this call notices that its
    // packet's arena has restarted.
    mOutputClearCount[inSlotId].fetch_add(1, std::memory_order_acq_rel);
}

bool ProcessDataManager::IsParamOutputQueueFull(uint32_t inSlotId) const
{
    return inSlotId < kNbQueueSlots && mParamOutputQueueFull[inSlotId].load(std::memory_order_acquire) != 0;
}

// ---------------------------------------------------------------------------------------------
// Timer

void ProcessDataManager::timerCallback()
{
    std::lock_guard<std::mutex> tick(mTimerMutex);
    // Nothing may leave a timer call-back: whatever goes wrong is logged and the tick ends.
    try
    {
        // The audio thread's log lines are written here.
        if (CLog::HasInstance())
            CLog::GetInstance()->DrainRealtimeLines();
        const bool isSetUp = IsSetUp();
        if (!isSetUp)
            NLOG("message", kLogError, NLOG_LOCATION, "you need to call setup first");
        NLOG("message", kLogDebug, NLOG_LOCATION, "run ProcessDataManager::timerCallback");

        IAudioComponent* processor = mProcessor.load(std::memory_order_acquire);
        if (!processor)
            return;

        uint32_t synchronisationId = kNoParamId;
        if (isSetUp && processor->GetReservedParamId(kReservedStateSynchronisation, synchronisationId, 0))
        {
            processor->OnSynchronisationTick(synchronisationId);
            // While slots are being reloaded the queues are left alone. The tick also ends before
            // PaceTimer, so the timer cannot park during the reload.
            if (processor->IsConnectedToController() && processor->IsReloadingSlots())
                return;
        }

        bool busy = false;
        for (uint32_t slot = 0; slot < kNbDrainedSlots; ++slot)
        {
            if (!GetParamDescriptors())
            {
                NLOG("parameters", kLogDebug, NLOG_LOCATION,
                     "No Parameter Descriptors, can't run the ProcessDataManager timerCallback!");
                return;
            }
            // Read before the drain, which would empty the queues and make a working slot look
            // idle.
            busy = busy || !mStorage->mParamOutputQueues[slot].IsEmpty() || !mStorage->mMessageOutputQueues[slot].IsEmpty();
            DrainSlot(slot);
        }
        // Lines the audio thread logged wait in the log's ring until this tick drains them.
        busy = busy || (CLog::HasInstance() && CLog::GetInstance()->HasRealtimeLines());
        PaceTimer(busy || IsProcessorBusy(*processor));
    }
    catch (const std::exception& e)
    {
        NLOG("message", kLogError, NLOG_LOCATION, "exception in timer : ", e.what());
    }
    catch (...)
    {
        NLOG("message", kLogError, NLOG_LOCATION, "exception in timer");
    }
}

// Logs here what the audio thread could only count. The exchange takes the count and resets it in
// one step, so a refusal arriving meanwhile is kept for the next report. Only the last parameter
// is named: 12 refusals over several parameters give one line with that name and 12.
void ProcessDataManager::ReportRefusedParams(uint32_t inSlotId)
{
    const uint32_t count = mRefusedParamCount[inSlotId].exchange(0, std::memory_order_acquire);
    if (count == 0)
        return;
    const uint32_t paramId = mLastRefusedParamId[inSlotId].load(std::memory_order_relaxed);
    const ParamDescriptor* descriptor = FindDescriptor(paramId);
    NLOG("parameters", kLogError, "Failed to CreateParameterPacket for param : ",
         descriptor ? descriptor->mName : std::string(), " (", count, count == 1 ? " value" : " values",
         " of slot ", inSlotId, " not sent to the engine)");
}

void ProcessDataManager::DrainSlot(uint32_t inSlotId)
{
    ReportRefusedParams(inSlotId);
    // A slot being cleared is drained at the next tick.
    std::unique_lock<std::recursive_mutex> lock(mOutputDrainMutex[inSlotId], std::try_to_lock);
    if (!lock.owns_lock())
        return;

    try
    {
        DrainMessages(inSlotId);
    }
    catch (const std::exception& e)
    {
        // The arena order is broken (a packet was not freed, or freed twice): the slot's messages are
        // dropped and the arena restarts where the audio thread writes next.
        NLOG("message", kLogError, NLOG_LOCATION, "message output queue of slot ", inSlotId,
             " out of order (", e.what(), "): its messages are dropped");
        mStorage->mMessageOutputQueues[inSlotId].DiscardAll();
    }
    DrainParameters(inSlotId);
    // Lowered after the parameters have been taken out, when the queue has room again.
    mParamOutputQueueFull[inSlotId].store(0, std::memory_order_release);

    IAudioComponent* processor = mProcessor.load(std::memory_order_acquire);
    if (IsSetUp() && processor && processor->IsConnectedToController() && SlotHasInstrument(inSlotId))
    {
        // Sent at every tick, after the queued values, and only when a controller is connected and
        // the slot has an instrument to list these parameters.
        const InstrumentParamDesc& descriptors = processor->GetDescProxy().GetInstrumentParamDesc(inSlotId);
        for (uint32_t slotParamId : descriptors.mEngineListenerParamIds)
            processor->SendEngineParamToController(inSlotId, slotParamId);
    }
}

// Every popped packet must be given back with Free, in order, on each way out of the loop; the one
// exception is an arena payload whose arena was reset by a clear.
void ProcessDataManager::DrainMessages(uint32_t inSlotId)
{
    MessageOutputQueue& queue = mStorage->mMessageOutputQueues[inSlotId];
    IAudioComponent* processor = mProcessor.load(std::memory_order_acquire);
    int32_t nb_messages_max = kMessagesPerTick;
    MessagePacket packet;
    while (queue.Pop(packet))
    {
        if (!IsSetUp() || !processor)
        {
            queue.Free(packet);
            break;
        }
        // The packet's size can be wider than the 32 bits the component takes, so it is limited
        // and not cut to its low bits.
        const uint32_t size = packet.mSize > std::numeric_limits<uint32_t>::max()
                                  ? std::numeric_limits<uint32_t>::max()
                                  : static_cast<uint32_t>(packet.mSize);
        // Read before sending, because the component may clear this slot during the call. If the
        // count went from 3 to 4, freeing an arena packet would act on an arena that has already
        // restarted.
        const uint32_t clears = mOutputClearCount[inSlotId].load(std::memory_order_acquire);
        processor->SendMessageToController(packet.mData, size, packet.mParamId);
        if (clears != mOutputClearCount[inSlotId].load(std::memory_order_acquire))
        {
            // The slot was cleared while the message went out: the arena restarted without this
            // payload, only a heap block is still to be given back.
            if (packet.mInArena == 0)
                queue.Free(packet);
            break;
        }
        queue.Free(packet);
        const bool last = nb_messages_max < 0;
        --nb_messages_max;
        if (last)
            break;
    }
    if (nb_messages_max < 0)
        CLog::GetInstance()->LogAssert("message", "nb_messages_max >= 0", NLOG_FILE, __LINE__,
                                       "too many messages pushed on mMessageOutputQueue by audioengine");
}

void ProcessDataManager::DrainParameters(uint32_t inSlotId)
{
    ParamOutputQueue& queue = mStorage->mParamOutputQueues[inSlotId];
    IAudioComponent* processor = mProcessor.load(std::memory_order_acquire);
    ParameterPacket packet;
    // The count runs from 512 down to 0, so a tick sends at most 513 values. They carry their own
    // copy of the data, so unlike messages nothing is freed.
    for (int32_t budget = kParamsPerTick; budget >= 0; --budget)
    {
        if (!queue.Pop(packet))
            break;
        if (!IsSetUp() || !processor)
            break;
        processor->SendMessageToController(&packet.mValue, 4, static_cast<uint32_t>(packet.mParamId));
    }
}

} // namespace Norvane::WrapperLib
