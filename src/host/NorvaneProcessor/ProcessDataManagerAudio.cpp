// The audio-thread side of the process data: the per-block set-up and tear-down of a slot's engine
// record. Nothing here locks (the mapping pages are reached through a try-lock) or allocates after
// set-up, except the heap payload of an output message that does not fit the message arena.

#include "CLog.h"
#include "NorvaneProcessor/InProcessHandles.h"
#include "NorvaneProcessor/PlugInHandler.h"
#include "NorvaneProcessor/PlugInsManager.h"
#include "NorvaneProcessor/ProcessDataManager.h"
#include "Params/IParametersModifier.h"
#include "Params/InstrumentParamDesc.h"
#include "MidiConfig/IMidiAssignmentManager.h"
#include "NorvaneProcessor/IAudioComponent.h"

#include <algorithm>
#include <cstring>

namespace Norvane::WrapperLib {

namespace {

using Steinberg::Vst::AudioBusBuffers;
using Steinberg::Vst::DataEvent;
using Steinberg::Vst::Event;

// The position of the first keyboard key among a slot's reserved parameters. TearDownNoteDisplay
// looks up the id of this one alone and adds the note number, so the ids of the 128 keys have to
// follow one another.
constexpr uint32_t kReservedKeyboardNote1 = 0;
// Where the zone parameters of slots 1 and 2 begin in slot 0's reserved list. Each zone takes five
// entries in a row, 31 to 35 and 36 to 40, and ProcessMidiEvent adds the offsets below to reach
// one of them. Inserting a zone parameter moves the second base too.
constexpr uint32_t kReservedSlot1LowNote = 31;
constexpr uint32_t kReservedSlot2LowNote = 36;
constexpr uint32_t kZoneLowNote = 0;
constexpr uint32_t kZoneHighNote = 1;
constexpr uint32_t kZoneMidiChannel = 2;
constexpr uint32_t kZoneTranspose = 3;
constexpr uint32_t kZoneTransposeOctave = 4;
constexpr uint32_t kReservedControlProgramChange = 0;
constexpr uint32_t kMidiChannelParamId = kInternalParamBit | InternalParamIds::kMidiChannel;
// The middle position of a relative controller, at which the parameter does not move.
// ProcessHostParameterChanges subtracts it from the raw value, so 65/127 is one step up and 63/127
// one step down.
constexpr float kRelativeCentre = 0.503937f; // 64 / 127
// In samples. This has to stay equal to the length of the buffers the engine writes its feedback
// into, because TearDownFeedbackStreams reads up to this many samples from each of them.
constexpr int32_t kFeedbackBufferSize = 4096;
constexpr int32_t kMaxMessageOutputs = 512;

// The nearest MIDI step of a normalised value: hosts compute n / 127 in single precision, which can
// land a hair under the step (104 × (1 / 127) × 127 gives 103.99999), so cutting would lose a step.
uint8_t SevenBits(float inValue)
{
    // Adding a half before the cut rounds to the nearest step: 0.5 gives 63.5, then 64. Values
    // from 127 up are held at 127 so that bit 7, which marks a status byte in MIDI, stays clear.
    const float scaled = inValue * 127.0f;
    // Written as a negated comparison so that NaN lands here with zero and the negatives;
    // converting NaN to an integer is undefined.
    if (!(scaled > 0.0f))
        return 0;
    return scaled >= 127.0f ? 127 : static_cast<uint8_t>(scaled + 0.5f);
}

// By MIDI convention a note-on with velocity 0 is a release, so it answers false here and callers
// treat 0x90 0x3C 0x00 like a 0x80 message.
bool IsNoteOn(const NorvaneMIDIPacket& inPacket)
{
    return (inPacket.mStatus & 0xF0) == 0x90 && inPacket.mData2 > 0;
}

// True for both halves of a note, whatever the velocity; IsNoteOn then tells a strike from a
// release. Pressure, controllers and system messages answer false.
bool IsNote(const NorvaneMIDIPacket& inPacket)
{
    const uint8_t kind = inPacket.mStatus & 0xF0;
    return kind == 0x80 || kind == 0x90;
}

// Guards the loops over lists an engine has filled: a null list or a negative count becomes 0, so
// the loop body does not run. It sets no upper limit; callers that need one apply it themselves.
int32_t CountOf(int32_t inCount, const void* inList)
{
    return inList != nullptr && inCount > 0 ? inCount : 0;
}

} // namespace

// ---------------------------------------------------------------------------------------------
// Set-up

bool ProcessDataManager::SetUpNorvaneProcessData(Steinberg::Vst::ProcessData& inHostData, NorvaneProcessData& ioData,
                                                 uint32_t inSlotId, PlugInsManager* inPlugInsManager,
                                                 PlugInHandler* inSlotHandler)
{
    if (!IsSetUp())
        NLOG("message", kLogError, NLOG_LOCATION, "you need to call setup first");
    if (!GetParamDescriptors())
    {
        NLOG("parameters", kLogDebug, NLOG_LOCATION, "No Parameter Descriptors, can't setup process data!");
        return false;
    }
    if (!GetParametersModifier())
    {
        NLOG("parameters", kLogDebug, NLOG_LOCATION,
             "No Parameter Model (no get/set param value available), can't setup process data!");
        return false;
    }
    if (inSlotId > 3)
    {
        NLOG("process", kLogError, NLOG_LOCATION,
             "This function be called from the audio thread, OR the audio thread ID is wrong which means another "
             "functions has been called from the wrong thread");
        return false;
    }

    // The steps below append at these counts, so they start from zero for each block. The
    // tear-down reads the same record afterwards, and its note display still needs the MIDI counts
    // built here.
    ioData.mMidiInputCount = 0;
    ioData.mMidiOutputCount = 0;
    ioData.mParamInputCount = 0;
    ioData.mParamOutputCount = 0;
    ioData.mMessageOutputCount = 0;
    ioData.mMessageInputCount = 0;

    ioData.mSampleCount = inHostData.numSamples;
    SetUpAudioBuses(inHostData, ioData);

    ioData.mFeedbackStreamCount = 0;
    ioData.mFeedbackStreams = nullptr;
    // The slot's handler for the whole set-up: the caller's, or acquired here once.
    PlugInHandlerSlot::Use acquired;
    PlugInHandler* handler = inSlotHandler;
    // A null handler is not an error: the slot may lie outside the manager's range or hold
    // nothing. The record then gets no feedback streams, and parameter packets made for the slot
    // are refused further down.
    if (!handler && inPlugInsManager && inSlotId < inPlugInsManager->GetNbSlots())
    {
        acquired = inPlugInsManager->AcquireHandler(inSlotId);
        handler = acquired.Get();
    }
    if (inPlugInsManager && handler)
    {
        // The count is the engine's own; buffers are handed over only when the slot has one per stream.
        const uint32_t count = handler->GetInfo().mFeedbackStreams;
        ioData.mFeedbackStreamCount = static_cast<int32_t>(count);
        // The engine's stream count and the table can differ, for example when the engine has two
        // streams and the table holds one. The pointer then stays null while the count still says
        // two, so a reader must test the pointer first, as CountOf does in the tear-down.
        if (count != 0 && mFeedbackTables[inSlotId].size() >= count)
            ioData.mFeedbackStreams = mFeedbackTables[inSlotId].data();
    }

    ProcessDataStorage& storage = *mStorage;
    ioData.mMessageInputs = storage.mMessageBlockLists[inSlotId];

    // Done before anything is popped, otherwise values queued before the clear would still reach
    // the engine. The exchange reads and lowers the request in one step, so a request raised just
    // afterwards is kept for the next block. Emptying happens here because this thread is the
    // rings' consumer.
    if (mInputClearRequested[inSlotId].exchange(false, std::memory_order_acq_rel))
    {
        storage.mParamInputQueues[inSlotId].Clear();
        storage.mMidiInputQueues[inSlotId].Clear();
    }

    ioData.mParamInputs = storage.mParamBlockLists[inSlotId];
    ParameterPacket parameter;
    // Room is tested before Pop, so a value is not taken off the ring without a place to put it.
    // What does not fit waits in the ring for the slot's next block. These packets come ahead of
    // the host's own changes, which are appended later to the same list.
    while (ioData.mParamInputCount < static_cast<int32_t>(kParamBlockListSize) &&
           storage.mParamInputQueues[inSlotId].Pop(parameter))
        ioData.mParamInputs[ioData.mParamInputCount++] = parameter;

    ioData.mMidiInputs = storage.mMidiInputBlockLists[inSlotId];
    ioData.mMidiOutputs = storage.mMidiOutputBlockLists[inSlotId];
    ioData.mMidiOutputCount = 0;

    // The mapping is taken once and passed down to the notes, the parameter changes and the
    // events, so the whole block sees the same state: either all three have the pages or none has.
    // The code below accepts null and goes on without mappings.
    IAudioComponent* processor = mProcessor.load(std::memory_order_acquire);
    // The controller's mapping pages, held for the whole set-up (null when absent or busy).
    InProcessHandles::TryAccess<ParamMappingMgr> mapping(processor ? processor->GetMappingMgrHandle() : 0);

    // At most one ring's worth of keyboard notes per block, and never more than the list holds.
    NorvaneMIDIPacket midi;
    // The loop needs its own bound besides the list's room: ProcessMidiEvent may filter a note out
    // without raising the count, and the other thread may keep pushing while this one pops.
    for (size_t n = 0; n < kMidiInputQueueSize && ioData.mMidiInputCount < static_cast<int32_t>(kMidiInputBlockListSize);
         ++n)
    {
        if (!storage.mMidiInputQueues[inSlotId].Pop(midi))
            break;
        ProcessMidiEvent(inSlotId, ioData, midi, true, mapping.Get());
    }

    // Keyboard notes, then parameter changes, then host events; the notes and the events share one
    // list, so the keyboard's come first and reduce the room left for the host. A false result
    // reports a parameter that was unknown or not connected, yet the record is still filled with
    // everything else.
    const bool result =
        ProcessHostParameterChanges(inHostData, ioData, inSlotId, inPlugInsManager, mapping.Get(), handler);
    ProcessHostEvents(inHostData, ioData, inSlotId, mapping.Get());
    return result;
}

// Picks the first output bus, the first input bus and, as side-chain, the second input bus. Buses
// after these are not looked at. The channel counts set at the start are the host's and are
// replaced by handOver with the number of usable pointers.
void ProcessDataManager::SetUpAudioBuses(Steinberg::Vst::ProcessData& inHostData, NorvaneProcessData& ioData)
{
    const AudioBusBuffers* outputBus = inHostData.numOutputs > 0 ? inHostData.outputs : nullptr;
    const AudioBusBuffers* inputBus = inHostData.numInputs > 0 ? inHostData.inputs : nullptr;
    const AudioBusBuffers* auxBus = inHostData.numInputs > 1 && inHostData.inputs ? inHostData.inputs + 1 : nullptr;

    ioData.mOutputChannelCount = outputBus ? outputBus->numChannels : 0;
    ioData.mInputChannelCount = inputBus ? inputBus->numChannels : 0;
    ioData.mSidechainChannelCount = auxBus ? auxBus->numChannels : 0;

    // A bus is handed over with one or two channels; the count the engine receives is always the
    // number of table entries set, so that it never reads an entry that does not belong to the bus.
    auto handOver = [](const AudioBusBuffers* inBus, float** ioTable, int32_t& ioCount) -> bool {
        // A missing bus counts as zero channels and takes the same path as an empty one: the table
        // is cleared, the count is 0 and the answer is true. False is kept for a bus that is too
        // wide.
        const int32_t channels = inBus ? inBus->numChannels : 0;
        if (channels > static_cast<int32_t>(kMaxChannelsPerBus))
        {
            if (ioTable)
                ioTable[0] = ioTable[1] = nullptr;
            ioCount = 0;
            return false;
        }
        if (!ioTable)
        {
            ioCount = 0;
            return true;
        }
        // Cleared before filling, so that a pointer from an earlier block cannot survive. A mono
        // bus after a stereo one leaves entry 1 null instead of pointing at a buffer the host may
        // have freed.
        ioTable[0] = ioTable[1] = nullptr;
        ioCount = 0;
        float** buffers = inBus && channels > 0 ? inBus->channelBuffers32 : nullptr;
        if (!buffers)
            return true;
        // Stops at the first null channel, because the engine reads the table as a run of the
        // given count. A left buffer without a right one gives a count of 1; a null left buffer
        // gives 0 even if the right one exists.
        for (int32_t c = 0; c < channels && buffers[c] != nullptr; ++c)
        {
            ioTable[c] = buffers[c];
            ioCount = c + 1;
        }
        return true;
    };

    // Without an output bus the input tables are left as they were, so both input counts are set
    // to 0 to keep the engine from reading them. The output count is already 0 at this point.
    if (!outputBus)
    {
        NLOG("process", kLogInfo, NLOG_LOCATION, "no output bus ...");
        ioData.mInputChannelCount = 0;
        ioData.mSidechainChannelCount = 0;
        return;
    }

    const int32_t outputChannels = ioData.mOutputChannelCount;
    if (!handOver(inputBus, ioData.mInputs, ioData.mInputChannelCount))
        NLOG("process", kLogInfo, NLOG_LOCATION, "nb of channels not supported: ", outputChannels);
    if (!handOver(outputBus, ioData.mOutputs, ioData.mOutputChannelCount))
    {
        NLOG("process", kLogInfo, NLOG_LOCATION, "nb of channels not supported: ", outputChannels);
        // Channels the engine does not write are silent.
        if (outputBus->channelBuffers32 && inHostData.numSamples > 0)
            for (int32_t c = 0; c < outputBus->numChannels; ++c)
                if (float* channel = outputBus->channelBuffers32[c])
                    std::fill(channel, channel + inHostData.numSamples, 0.0f);
    }
    // Kept aside because handOver sets the count to 0 when it turns the bus down, and the log line
    // needs the number the host gave.
    const int32_t auxChannels = ioData.mSidechainChannelCount;
    if (!handOver(auxBus, ioData.mSidechainInputs, ioData.mSidechainChannelCount))
        NLOG("process", kLogInfo, NLOG_LOCATION, "nb of aux channels not supported: ", auxChannels);
}

// Turns each point of the host's queues into packets for this slot. A queue is first resolved to a
// target parameter, directly or through a MIDI controller assignment, and skipped when another
// slot is responsible. Each point is then scaled, added to the record, passed on to linked
// parameters and expanded through the mappings. A bad queue or point is skipped without giving up
// the rest.
bool ProcessDataManager::ProcessHostParameterChanges(Steinberg::Vst::ProcessData& inHostData,
                                                     NorvaneProcessData& ioData, uint32_t inSlotId,
                                                     PlugInsManager* inPlugInsManager, ParamMappingMgr* inMapping,
                                                     PlugInHandler* inSlotHandler)
{
    Steinberg::Vst::IParameterChanges* changes = inHostData.inputParameterChanges;
    IAudioComponent* processor = mProcessor.load(std::memory_order_acquire);
    if (!changes || !processor)
        return true;
    Norvane::JuceNorvaneLib::IMidiAssignmentManager& assignments = processor->GetMidiAssignments();

    bool result = true;
    // The helper parameters stand for MIDI controllers in a block of ids starting here, described
    // by slot 0's instrument. Without an instrument in slot 0 the start stays kNoParamId and ids
    // are taken as plain parameters.
    uint32_t firstHelper = kNoParamId;
    if (SlotHasInstrument(0))
        firstHelper = InstrumentParamDescArray::GetInstance()
                          ->GetEntry(static_cast<size_t>(processor->GetDescProxy().mSlotToDescriptorsIndex[0]))
                          .mFirstMIDIHelper;
    const bool offline = inHostData.processMode == Steinberg::Vst::kOffline;
    const bool slotExists = inPlugInsManager && inSlotId < inPlugInsManager->GetNbSlots();
    // Stays -1 for a slot outside the manager's range. The comparison further down uses it to
    // decide which engine parameters belong to this slot.
    const int32_t slotProcessorId = slotExists ? inPlugInsManager->GetProcessorIdOfSlot(inSlotId) : -1;
    // The slot's own handler is held for the whole block: its packets need no acquisition each.
    PlugInHandler* slotHandler = slotExists ? inSlotHandler : nullptr;

    const int32_t nbQueues = changes->getParameterCount();
    for (int32_t q = 0; q < nbQueues; ++q)
    {
        Steinberg::Vst::IParamValueQueue* queue = changes->getParameterData(q);
        if (!queue)
            continue;
        const int32_t nbPoints = queue->getPointCount();
        if (nbPoints <= 0)
            continue;
        const uint32_t paramId = queue->getParameterId();

        bool isHelper = false;
        int32_t controller = 0;
        int32_t channel = 0;
        int32_t targetId = static_cast<int32_t>(paramId);
        float lower = 0.0f;
        float upper = 1.0f;
        bool relative = false;
        int32_t takeover = 0;
        if (IsSetUp() && firstHelper != kNoParamId && IsMIDICCHelperParam(firstHelper, paramId))
        {
            // The helpers are laid out channel by channel. With n controllers per channel, index n
            // + 1 is controller 1 of the second channel, which is channel 1 when counted from 0.
            const uint32_t index = paramId - firstHelper;
            channel = static_cast<int32_t>(index / kNbMidiCCPerChannel);
            controller = static_cast<int32_t>(index % kNbMidiCCPerChannel);
            int32_t assigned = -1;
            assignments.GetAssignment(controller, channel, assigned, lower, upper, relative, takeover, true);
            // The controller drives no parameter, so its points are dropped. This is an ordinary
            // case and leaves the result true.
            if (assigned == -1)
                continue;
            // An offline render ignores the assignment's takeover mode. This has to come before
            // the points are read, since modes 0 and 3 take different paths there.
            if (offline)
                takeover = 0;
            isHelper = true;
            targetId = assigned;
        }
        const uint32_t target = static_cast<uint32_t>(targetId);

        // Looked up after the assignment has been resolved, so a helper is judged by the parameter
        // it drives and not by its own id. The descriptor is then reused for each point of the
        // queue.
        const ParamDescriptor* descriptor = FindDescriptor(target);
        if (!descriptor || descriptor->mName.empty())
        {
            NLOG("process", kLogError, NLOG_LOCATION, "error paramid unknown");
            result = false;
            continue;
        }
        if (descriptor->mSentToEngine)
        {
            // An engine parameter is handled in the set-up of the slot whose processor owns it;
            // here it is passed over without an error.
            if (descriptor->mProcessorId != slotProcessorId)
                continue;
            if (descriptor->mProcessorParamId == -1)
            {
                NLOG("process", kLogError, "can't forward parameter ", descriptor->mName,
                     " as it was not connected to a processor param", NLOG_LOCATION);
                result = false;
                continue;
            }
        }
        else if (inSlotId != 0 && descriptor->mProcessorId == -1)
        {
            // A parameter that neither goes to an engine nor belongs to a processor is taken by
            // slot 0 alone, so that its model update, links and mappings are not repeated by the
            // other slots.
            continue;
        }

        // Each point is kept with its own sample offset, not just the last one, so that the engine
        // can follow a ramp inside the block.
        for (int32_t p = 0; p < nbPoints; ++p)
        {
            Steinberg::int32 offset = 0;
            Steinberg::Vst::ParamValue pointValue = 0.0;
            if (queue->getPoint(p, offset, pointValue) != Steinberg::kResultOk)
            {
                NLOG("process", kLogError, NLOG_LOCATION, "error when reading event");
                continue;
            }
            float value = static_cast<float>(pointValue);
            if (isHelper)
            {
                const float raw = value;
                // Spreads the controller's travel over the assigned range: with 0.2 to 0.8, an
                // incoming 0.25 becomes 0.6 x 0.25 + 0.2 = 0.35.
                value = (upper - lower) * value + lower;
                if (takeover == 3)
                {
                    float decoded = value;
                    assignments.ComputeTakeoverValue(controller, channel, 3, value, decoded);
                    value = decoded;
                }
                if (relative)
                {
                    // Starts from the raw position, since the scaled one has lost the centre. With
                    // the range 0 to 1 and a current value of 0.5, a raw 65/127 gives about 0.508.
                    // AddParameterPacket stores each point in the model before the next is read,
                    // so two such points in one block move the value two steps. The clamp stops it
                    // at the ends of the range.
                    value = (raw - kRelativeCentre) * (upper - lower) + GetModelValue(target);
                    value = std::min(std::max(value, lower), upper);
                }
                else if (takeover != 3)
                {
                    // This variable goes in as the parameter's present value and comes out as the
                    // value to apply. When the call answers false the point is dropped whole: the
                    // model, the links and the mappings are not touched by it.
                    float current = GetModelValue(target);
                    if (!assignments.ComputeTakeoverValue(controller, channel, takeover, value, current))
                        continue;
                    value = current;
                }
            }

            // The answer is not used, because false also covers a parameter that is simply not
            // sent to an engine. Its value has reached the model either way, and links and
            // mappings below must still follow it.
            AddParameterPacket(ioData, inPlugInsManager, slotHandler, inSlotId, target, descriptor, value, offset,
                               false);

            if (inMapping && !inMapping->IsAnyMappingInProgress())
            {
                // Linked parameters go to the rings and not to this record, so an engine gets them
                // at its own slot's next set-up. This is skipped while a mapping is in progress.
                // The id list is a reused member, which avoids building a new vector for each
                // point.
                processor->CollectLinkedSlotParams(target, mLinkedParamIds);
                for (uint32_t linked : mLinkedParamIds)
                    AddParameterPacketOnAudioEngineQueue(ioData, inPlugInsManager, linked, value, offset, true);
            }

            // The mappings are computed on a copy of the base values. When the copy cannot be had
            // at once, this point goes without mapped values instead of making the audio thread
            // wait.
            if (descriptor->mMappable && inMapping && inMapping->TryCopyBaseValues(mBaseValues))
            {
                // Clearing keeps the capacity reserved at construction, so filling the lists again
                // does not allocate as long as they stay within it.
                mMappedValues.clear();
                mMappingScratch.clear();
                const ParamValue newValue(value);
                inMapping->ComputeMappedValues(target, newValue, mMappedValues, mBaseValues, mMappingScratch);
                // Only results for the slot being set up go into its record, at the offset of the
                // point that caused them. Each has its own descriptor looked up, because the
                // source's does not describe it.
                for (const auto& mapped : mMappedValues)
                    if (GetSlotOfParamId(mapped.first) == inSlotId)
                        AddParameterPacket(ioData, inPlugInsManager, slotHandler, inSlotId, mapped.first,
                                           FindDescriptor(mapped.first), mapped.second, offset, false);
            }
        }
    }
    return result;
}

void ProcessDataManager::ProcessHostEvents(Steinberg::Vst::ProcessData& inHostData, NorvaneProcessData& ioData,
                                           uint32_t inSlotId, const ParamMappingMgr* inMapping)
{
    Steinberg::Vst::IEventList* events = inHostData.inputEvents;
    if (!events)
        return;
    int32_t count = events->getEventCount();
    // The room left after the keyboard notes: with 1,024 places and 24 notes already in the list,
    // at most 1,000 host events are read, and the last ones are the ones dropped.
    const int32_t room = static_cast<int32_t>(kMidiInputBlockListSize) - std::max(ioData.mMidiInputCount, 0);
    if (count > room)
    {
        NLOG("process", kLogError, NLOG_LOCATION, "too many midi messages in input, overflow, some message are ignored");
        count = room;
    }

    IAudioComponent* processor = mProcessor.load(std::memory_order_acquire);
    for (int32_t i = 0; i < count; ++i)
    {
        Event event{};
        if (events->getEvent(i, event) != Steinberg::kResultOk)
        {
            NLOG("process", kLogError, NLOG_LOCATION, "error when reading event");
            continue;
        }
        // Program changes are caught before the MIDI conversion, which would discard them. They
        // are not sent to an engine as MIDI but become a value of a reserved control, reported
        // through slot 0's output ring.
        if (event.type == Event::kDataEvent && event.data.bytes && event.data.size >= 1 &&
            (event.data.bytes[0] & 0xF0) == 0xC0)
        {
            if (!processor)
                break;
            uint32_t programChangeId = kNoParamId;
            if (processor->GetReservedControlParamId(kReservedControlProgramChange, programChangeId, 0))
            {
                SetModelValue(programChangeId, -1.0f, kOriginFromAudio);
                // A message cut short after its status byte counts as program 0. The mask keeps
                // the number within 0 to 127, and the division normalises it: program 64 becomes
                // about 0.504.
                const uint8_t program = event.data.size >= 2 ? (event.data.bytes[1] & 0x7F) : 0;
                ParameterPacket packet;
                packet.mParamId = static_cast<int32_t>(programChangeId);
                packet.mTimestamp = 0;
                packet.mValue = static_cast<float>(program) / 127.0f;
                AddParameterPacketOnOutputQueue(packet, 0);
            }
            continue;
        }

        NorvaneMIDIPacket packet;
        if (!SteinbergToNorvaneMIDIPacket(event, packet))
            continue;

        // 0 stands for all channels, and is also what remains when the setting cannot be read. A
        // value of 0.5 selects 8, which is channel nibble 7; a value of 1 selects 16. The negated
        // test sends NaN to 0 before the conversion to an integer.
        int32_t selected = 0;
        float value = 0.0f;
        if (processor && processor->GetInternalFloatValue(kMidiChannelParamId, value))
        {
            const float scaled = 16.0f * value;
            selected = !(scaled > 0.0f) ? 0 : (scaled >= 16.0f ? 16 : static_cast<int32_t>(scaled));
        }
        NLOG("midi", kLogInfo, "Note on channel ", static_cast<int>(packet.mStatus & 0x0F),
             " - selected channel = ", selected);
        // This filter comes before the zones of slots 1 and 2, so a note has to pass both.
        // Keyboard notes do not come this way and are not subject to it.
        if (selected == 0 || selected == (packet.mStatus & 0x0F) + 1)
            ProcessMidiEvent(inSlotId, ioData, packet, false, inMapping);
    }
}

// Answers whether the event should go on to the engines; on false the packet may be partly filled
// and must not be used. Notes and key pressure are converted, with offsets kept in samples.
bool ProcessDataManager::SteinbergToNorvaneMIDIPacket(const Steinberg::Vst::Event& inEvent,
                                                      NorvaneMIDIPacket& outPacket)
{
    outPacket = NorvaneMIDIPacket();
    outPacket.mTimestamp = inEvent.sampleOffset;
    switch (inEvent.type)
    {
    case Event::kNoteOnEvent:
    case Event::kNoteOffEvent:
    {
        // The event's payload is a union, so the kind decides which member may be read for
        // channel, pitch and velocity.
        const bool on = inEvent.type == Event::kNoteOnEvent;
        const Steinberg::int16 channel = on ? inEvent.noteOn.channel : inEvent.noteOff.channel;
        const Steinberg::int16 pitch = on ? inEvent.noteOn.pitch : inEvent.noteOff.pitch;
        // A note that MIDI cannot carry is not passed on.
        if (pitch < 0 || pitch > 127 || channel < 0 || channel > 15)
            return false;
        outPacket.mStatus = static_cast<uint8_t>((on ? 0x90 : 0x80) | channel);
        outPacket.mData1 = static_cast<uint8_t>(pitch);
        outPacket.mData2 = SevenBits(on ? inEvent.noteOn.velocity : inEvent.noteOff.velocity);
        // A struck key sounds, however softly: the nearest step of a velocity under half a step
        // would make it a release.
        if (on && inEvent.noteOn.velocity > 0.0f && outPacket.mData2 == 0)
            outPacket.mData2 = 1;
        outPacket.mLength = 3;
        if (on)
            NLOG("midi", kLogNotice, "send note ON ", static_cast<int>(outPacket.mData1), " ",
                 static_cast<int>(outPacket.mData2));
        else
            NLOG("midi", kLogNotice, "send note OFF");
        return true;
    }
    case Event::kPolyPressureEvent:
    {
        const auto& pressure = inEvent.polyPressure;
        if (pressure.pitch < 0 || pressure.pitch > 127 || pressure.channel < 0 || pressure.channel > 15)
            return false;
        outPacket.mStatus = static_cast<uint8_t>(0xA0 | pressure.channel);
        outPacket.mData1 = static_cast<uint8_t>(pressure.pitch);
        outPacket.mData2 = SevenBits(pressure.pressure);
        outPacket.mLength = 3;
        return true;
    }
    case Event::kDataEvent:
    {
        const DataEvent& data = inEvent.data;
        const bool hasByte = data.bytes != nullptr && data.size >= 1;
        const uint8_t status = hasByte ? data.bytes[0] : 0;
        if (hasByte)
        {
            switch (status & 0xF0)
            {
            case 0xA0:
                NLOG("midi", kLogNotice, "Receive Polyphonic aftertouch event : ignored");
                return false;
            // Controller moves are taken from the helper parameters in
            // ProcessHostParameterChanges, not from raw bytes here.
            case 0xB0:
                NLOG("midi", kLogNotice, "Receive CC event : ignored");
                return false;
            case 0xC0:
                NLOG("midi", kLogNotice, "Receive Program change event : already processed in processor");
                return false;
            case 0xD0:
                NLOG("midi", kLogNotice, "Receive Channel Aftertouch event : ignored");
                return false;
            case 0xE0:
                NLOG("midi", kLogNotice, "Receive Pitchbend event : ignored");
                return false;
            default:
                break;
            }
        }
        if (data.type == DataEvent::kMidiSysEx || status >= 0xF0)
        {
            outPacket.mStatus = 0xF0;
            outPacket.mLength = data.size;
            NLOG("midi", kLogNotice, "Receive Sysex Data : ignored");
            return false;
        }
        NLOG("midi", kLogNotice, "send data event not implemented");
        return true;
    }
    default:
        NLOG("midi", kLogInfo, NLOG_LOCATION, "This case is not handled here, steinberg event type is ",
             inEvent.type);
        return false;
    }
}

// For callers that do not already hold the mapping pages. The set-up calls ProcessMidiEvent
// directly with the pages it holds.
void ProcessDataManager::ProcessMidiEventInSlots(uint32_t inSlotId, NorvaneProcessData& ioData,
                                                 const NorvaneMIDIPacket& inPacket, bool inFromKeyboard)
{
    IAudioComponent* processor = mProcessor.load(std::memory_order_acquire);
    InProcessHandles::TryAccess<ParamMappingMgr> mapping(processor ? processor->GetMappingMgrHandle() : 0);
    ProcessMidiEvent(inSlotId, ioData, inPacket, inFromKeyboard, mapping.Get());
}

// Adds one packet to the slot's list, or drops it. Slot 0 receives packets unchanged; for the
// other slots a note passes the channel and key-range filters and is transposed. Each drop leaves
// the count as it was, which is why callers cannot tell from the call how many places were used.
void ProcessDataManager::ProcessMidiEvent(uint32_t inSlotId, NorvaneProcessData& ioData,
                                          const NorvaneMIDIPacket& inPacket, bool inFromKeyboard,
                                          const ParamMappingMgr* inMapping)
{
    if (inSlotId >= kNbQueueSlots)
        return;
    NorvaneMIDIPacket* list = mStorage->mMidiInputBlockLists[inSlotId];
    if (ioData.mMidiInputCount < 0)
        ioData.mMidiInputCount = 0;
    if (ioData.mMidiInputCount >= static_cast<int32_t>(kMidiInputBlockListSize))
    {
        NLOG("process", kLogError, NLOG_LOCATION, "too many midi messages in input, overflow, some message are ignored");
        return;
    }

    // Slot 0 has no zone of its own here, so its packets skip the filters, the transposition and
    // the note records.
    if (inSlotId == 0)
    {
        list[ioData.mMidiInputCount++] = inPacket;
        return;
    }
    if (!GetParamDescriptors())
    {
        NLOG("parameters", kLogDebug, NLOG_LOCATION, "No Parameter Descriptors, can't process midi events.");
        return;
    }
    if (!SlotHasInstrument(inSlotId))
    {
        NLOG("parameters", kLogDebug, NLOG_LOCATION, "No instrument on slot ", inSlotId,
             ", can't process midi events.");
        return;
    }

    const uint32_t zone = inSlotId == 1 ? kReservedSlot1LowNote : kReservedSlot2LowNote;
    // These defaults let everything through: all channels, the full key range, no transposition.
    // They stand whenever the reserved parameter does not exist, because the lookup then leaves
    // its argument alone.
    int32_t selectedChannel = 0;
    int32_t lowNote = 0;
    int32_t highNote = 127;
    int32_t transpose = 0;
    int32_t octave = 0;
    GetReservedParamItemIndex(selectedChannel, zone + kZoneMidiChannel, false);
    GetReservedParamItemIndex(lowNote, zone + kZoneLowNote, false);
    GetReservedParamItemIndex(highNote, zone + kZoneHighNote, false);
    // Centred, so that the middle item means no shift: with 25 items and a value of 0.5 the index
    // is 12, and 12 less 12 gives 0 semitones.
    GetReservedParamItemIndex(transpose, zone + kZoneTranspose, true);
    GetReservedParamItemIndex(octave, zone + kZoneTransposeOctave, true);

    // The on-screen keyboard has no channel, so its notes take the zone's selected one and pass
    // the channel test below. With all channels selected they go out on the first.
    const uint8_t channel = inFromKeyboard ? static_cast<uint8_t>(selectedChannel > 0 ? (selectedChannel - 1) & 0x0F : 0)
                                           : static_cast<uint8_t>(inPacket.mStatus & 0x0F);
    if (inMapping && inMapping->IsMappingInProgress(ParamMappingMgr::kMappingModeAssign))
        return;

    const bool noteOn = IsNoteOn(inPacket);
    const int32_t incoming = inPacket.mData1;
    // The key range is checked for strikes only. If the low limit is raised from 36 to 60 while
    // key 48 is held, the release of 48 must still get through, or the note would hang.
    if (noteOn && (incoming < lowNote || incoming > highNote))
        return;
    if (selectedChannel != 0 && selectedChannel != channel + 1)
        return;
    // The note records hold the MIDI notes 0-127.
    if (incoming >= static_cast<int32_t>(kNbNotes))
        return;

    // Key 60 with one octave down and two semitones up gives 60 - 12 + 2 = 50. A result below zero
    // wraps in eight bits, so key 5 one octave down becomes 249, which the test for notes above
    // 127 then rejects.
    uint8_t note = static_cast<uint8_t>(incoming + 12 * octave + transpose);
    // Remembers, per key, the note it was turned into. The release below depends on it, and
    // TearDownNoteDisplay searches it to find the key behind a note.
    uint8_t& record = mNoteRecords[inSlotId][incoming];
    if (noteOn)
    {
        record = note;
    }
    else if (record != kNoNoteRecord)
    {
        // A release must go to the note that was started, even if the transposition changed in
        // between. Key 60 struck one octave up is recorded as 72; with the octave back at 0 the
        // release computes 60 but is sent for 72. The record no longer fits the present
        // transposition and is given up; one that still fits is kept.
        const uint8_t recorded = record;
        if (recorded != note)
            record = kNoNoteRecord;
        note = recorded;
    }
    if (note > 127)
        return;

    NorvaneMIDIPacket packet = inPacket;
    packet.mData1 = note;
    // Note messages are rebuilt from the strike-or-release decision, so 0x92 with velocity 0
    // leaves as 0x82. Key pressure keeps its own status, as rebuilding it would turn it into a
    // release.
    if ((inPacket.mStatus & 0xF0) != 0xA0)
    {
        packet.mStatus = static_cast<uint8_t>((noteOn ? 0x90 : 0x80) | channel);
        packet.mData2 = inPacket.mData2 & 0x7F;
    }
    list[ioData.mMidiInputCount++] = packet;
}

bool ProcessDataManager::AddParameterPacketOnAudioEngineQueue(NorvaneProcessData& ioData,
                                                              PlugInsManager* inPlugInsManager, uint32_t inParamId,
                                                              float inValue, int32_t inTimestamp, bool inToRing)
{
    if (!GetParamDescriptors() || !GetParametersModifier())
        return false;
    // Called with no handler and a slot number past the last one, so AddParameterPacket acquires
    // the handler of whichever slot the parameter belongs to. That suits linked parameters, which
    // usually live in another slot than the record.
    return AddParameterPacket(ioData, inPlugInsManager, nullptr, kNbQueueSlots, inParamId, FindDescriptor(inParamId),
                              inValue, inTimestamp, inToRing);
}

bool ProcessDataManager::AddParameterPacket(NorvaneProcessData& ioData, PlugInsManager* inPlugInsManager,
                                            PlugInHandler* inSlotHandler, uint32_t inSlotId, uint32_t inParamId,
                                            const ParamDescriptor* inDescriptor, float inValue, int32_t inTimestamp,
                                            bool inToRing)
{
    // The model is updated before any of the exits below, so it holds the value even when no
    // packet is made. False from this method therefore means that nothing was queued for an
    // engine, not that the value was lost.
    SetModelValue(inParamId, inValue, kOriginFromAudio, inDescriptor);

    const ParamDescriptor* descriptor = inDescriptor;
    if (!descriptor || !descriptor->mSentToEngine)
        return false;
    if (ioData.mParamInputCount >= static_cast<int32_t>(kParamBlockListSize))
    {
        NLOG("process", kLogError, NLOG_LOCATION, "too many param messages in input, overflow, param ",
             descriptor->mName, " ignored");
        return false;
    }

    const uint32_t slot = GetSlotOfParamId(inParamId);
    PlugInHandlerSlot::Use acquired;
    // The held handler fits its own slot only. A parameter of another slot must be converted by
    // that slot's engine handler, so it is acquired here and kept until the method returns.
    PlugInHandler* handler = slot == inSlotId ? inSlotHandler : nullptr;
    if (!handler && inPlugInsManager && slot < inPlugInsManager->GetNbSlots())
    {
        acquired = inPlugInsManager->AcquireHandler(slot);
        handler = acquired.Get();
    }
    ParameterPacket packet;
    PlugInHandler::PacketRefusal refusal = PlugInHandler::PacketRefusal::kNone;
    if (!handler || !handler->CreateParameterPacketQuietly(*descriptor, inValue, &packet, refusal))
    {
        // No log line here: the timer reports the refusal on the message thread.
        if (slot < kNbQueueSlots)
        {
            // The id is stored before the count is raised with release order, so a thread that
            // reads the raised count with acquire also sees an id at least that recent.
            mLastRefusedParamId[slot].store(inParamId, std::memory_order_relaxed);
            mRefusedParamCount[slot].fetch_add(1, std::memory_order_release);
        }
        return false;
    }
    // Set after the packet has been created, since the creation call is given no timestamp.
    packet.mTimestamp = inTimestamp;

    ProcessDataStorage& storage = *mStorage;
    // A packet for another slot than the record's goes to that slot's ring: it reaches that slot's
    // engine at its next set-up.
    if (inToRing || ioData.mParamInputs != storage.mParamBlockLists[slot])
    {
        storage.mParamInputQueues[slot].Push(packet);
        return true;
    }
    ioData.mParamInputs[ioData.mParamInputCount++] = packet;
    NLOG("parameters", kLogNotice, "Create Parameter Packet - proc_id:", packet.mParamId, " val:", packet.mValue,
         " timestamp:", packet.mTimestamp, " slot:", slot);
    return true;
}

// Answers false for a slot without rings and for a full ring. TearDownParameters uses that to stop
// reporting until the timer has drained the slot. The timer is woken after the push, so that the
// tick finds the value.
bool ProcessDataManager::AddParameterPacketOnOutputQueue(const ParameterPacket& inPacket, uint32_t inSlotId)
{
    if (inSlotId >= kNbQueueSlots)
        return false;
    if (!mStorage->mParamOutputQueues[inSlotId].Push(inPacket))
    {
        NLOG("parameters", kLogError, NLOG_LOCATION, "No more space available in the parameter output queue");
        return false;
    }
    // Also pushed off the audio thread: the parked timer drains it.
    WakeTimerFromAudio();
    return true;
}

// ---------------------------------------------------------------------------------------------
// Tear-down

bool ProcessDataManager::TearDownNorvaneProcessData(NorvaneProcessData& ioData, Steinberg::Vst::ProcessData& ioHostData,
                                                    uint32_t inSlotId, PlugInsManager* inPlugInsManager,
                                                    PlugInHandler* inSlotHandler)
{
    if (inSlotId > 3)
    {
        NLOG("process", kLogError, NLOG_LOCATION,
             "This function be called from the audio thread, OR the audio thread ID is wrong which means another "
             "functions has been called from the wrong thread");
        return true;
    }
    // These steps read the lists the engine has filled and need the record as it stands after
    // processing. Messages and parameters set their counts back to zero; the two MIDI steps leave
    // theirs, because TearDownNoteDisplay reads the output list again after TearDownMidiOutput.
    TearDownMessages(ioData, inSlotId);
    TearDownParameters(ioData, inSlotId, inPlugInsManager, inSlotHandler);
    TearDownFeedbackStreams(ioData, inSlotId);
    TearDownMidiOutput(ioData, ioHostData);
    TearDownNoteDisplay(ioData, inSlotId);
    return true;
}

void ProcessDataManager::TearDownMessages(NorvaneProcessData& ioData, uint32_t inSlotId)
{
    int32_t count = CountOf(ioData.mMessageOutputCount, ioData.mMessageOutputs);
    if (count > kMaxMessageOutputs - count)
    {
        NLOG("process", kLogError, NLOG_LOCATION, "overflow too many output messages");
        count = std::max(kMaxMessageOutputs - count, 0);
    }
    InstrumentParamDescProxy* descriptors = GetParamDescriptors();
    MessageOutputQueue& queue = mStorage->mMessageOutputQueues[inSlotId];
    // Worked out once for the block, and not at all when there are no messages. Without an
    // instrument the engine's ids cannot be translated, so each message is reported as unknown.
    const bool hasInstrument = count > 0 && SlotHasInstrument(inSlotId);
    for (int32_t i = 0; i < count && descriptors; ++i)
    {
        const MessagePacket& message = ioData.mMessageOutputs[i];
        const int32_t engineId = static_cast<int32_t>(message.mParamId);
        uint32_t paramId = kNoParamId;
        // Engines number their parameters on their own. The number is turned into the full id
        // here, since the same engine number can occur in more than one slot.
        if (!hasInstrument || !descriptors->GetParamIdFromProcessorId(inSlotId, engineId, paramId))
        {
            NLOG("parameters", kLogError, NLOG_LOCATION, "Audio Engine parameter not found on processor (ProcessorParamId =",
                 engineId, ")");
            continue;
        }
        // Only this message is dropped. The loop goes on because the message thread may free a
        // cell in the meantime.
        if (!queue.HasFreeCell())
            continue;
        const ParamDescriptor* descriptor = FindDescriptor(paramId);
        queue.Push(paramId, message.mData, message.mSize, descriptor && descriptor->mCanLoseMessageFromProcessor);
    }
    // Reset even when messages were dropped, so that a second pass over the same record forwards
    // nothing twice.
    ioData.mMessageOutputCount = 0;
}

// Reports the values an engine has changed to the model and to the controller. Values that match
// the model already are left out, so an engine that repeats its outputs each block costs ring
// space only when something moves.
void ProcessDataManager::TearDownParameters(NorvaneProcessData& ioData, uint32_t inSlotId,
                                            PlugInsManager* inPlugInsManager, PlugInHandler* inSlotHandler)
{
    IAudioComponent* processor = mProcessor.load(std::memory_order_acquire);
    const bool reloading = processor && processor->IsReloadingSlots();
    // While slots are reloading, or the ring was found full and has not been drained since, the
    // engine's values are discarded and the model is left as it is. The count is still reset at
    // the end.
    if (!reloading && mParamOutputQueueFull[inSlotId].load(std::memory_order_acquire) == 0 && processor)
    {
        const int32_t count = CountOf(ioData.mParamOutputCount, ioData.mParamOutputs);
        PlugInHandlerSlot::Use acquired;
        PlugInHandler* handler = nullptr;
        if (inPlugInsManager && inSlotId < inPlugInsManager->GetNbSlots())
        {
            handler = inSlotHandler;
            // Acquired only when there is something to convert; most of the work is avoided for an
            // engine without outputs.
            if (!handler && count > 0)
            {
                acquired = inPlugInsManager->AcquireHandler(inSlotId);
                handler = acquired.Get();
            }
        }
        // The same for every packet of the block.
        InstrumentParamDescProxy* descriptors = GetParamDescriptors();
        const bool hasInstrument = SlotHasInstrument(inSlotId);
        for (int32_t i = 0; i < count && descriptors; ++i)
        {
            const ParameterPacket& output = ioData.mParamOutputs[i];
            uint32_t paramId = kNoParamId;
            const ParamDescriptor* descriptor = nullptr;
            if (hasInstrument && descriptors->GetParamIdFromProcessorId(inSlotId, output.mParamId, paramId))
                descriptor = FindDescriptor(paramId);
            if (!descriptor)
            {
                NLOG("parameters", kLogError, NLOG_LOCATION,
                     "Audio Engine parameter not found on processor (ProcessorParamId =", output.mParamId, ")");
                continue;
            }
            if (!handler)
            {
                NLOG("process", kLogError, "invalid processor slot id");
                continue;
            }
            // The engine reports in its own units. The value has to be scaled before it is
            // compared or stored, because the model and the controller work with the parameter's
            // scale.
            const float value = handler->ScaleIProcessorValueToParam(*descriptor, output.mValue);
            if (InternalParamIds::IsInternalParam(paramId))
            {
                // Float values only: the bytes of data values belong to the host's threads.
                float current = 0.0f;
                // A parameter without a float value is passed over here, so the exact comparison
                // and the four-byte store below deal with floats alone.
                if (!processor->GetInternalFloatValue(paramId, current))
                    continue;
                if (current == value)
                    continue;
                processor->SetInternalValue(paramId, 4, &value, kOriginFromAudio);
            }
            else
            {
                if (processor->GetVstParameterValue(paramId) == value)
                    continue;
                processor->SetVstValue(paramId, value, kOriginFromAudio);
            }
            ParameterPacket packet;
            // The engine's number is replaced by the full id, which is what the receiving side
            // knows the parameter by.
            packet.mParamId = static_cast<int32_t>(paramId);
            packet.mTimestamp = output.mTimestamp;
            packet.mValue = value;
            if (!AddParameterPacketOnOutputQueue(packet, inSlotId))
            {
                mParamOutputQueueFull[inSlotId].store(1, std::memory_order_release);
                // The remaining values of the block would meet the same full ring, so the loop
                // ends here.
                break;
            }
        }
    }
    ioData.mParamOutputCount = 0;
}

void ProcessDataManager::TearDownFeedbackStreams(NorvaneProcessData& ioData, uint32_t inSlotId)
{
    const int32_t count = CountOf(ioData.mFeedbackStreamCount, ioData.mFeedbackStreams);
    if (count == 0)
        return;
    std::vector<FeedbackStream>& streams = mStorage->mFeedbackStreams[inSlotId];
    // Checked for the whole set before anything is written, so a mismatch leaves the streams
    // untouched instead of updating some of them.
    if (streams.size() < static_cast<size_t>(count))
    {
        NLOG("param", kLogError, "Too many feedback streams in the engine");
        return;
    }
    // Kept between 0 and the buffer length: a block of 8,192 samples passes on its first 4,096,
    // and a call without samples passes on none.
    const int32_t samples = std::min(std::max(ioData.mSampleCount, 0), kFeedbackBufferSize);
    for (int32_t s = 0; s < count; ++s)
        if (const float* buffer = ioData.mFeedbackStreams[s])
            streams[static_cast<size_t>(s)].Write(buffer, static_cast<uint64_t>(samples));
}

// Hands the engine's notes back to the host. Other MIDI the engine produced is left out, and a
// host that offers no output list gets nothing. The packet's timestamp becomes the sample offset
// within the block.
void ProcessDataManager::TearDownMidiOutput(NorvaneProcessData& ioData, Steinberg::Vst::ProcessData& ioHostData)
{
    Steinberg::Vst::IEventList* output = ioHostData.outputEvents;
    if (!output)
        return;
    const int32_t count = CountOf(ioData.mMidiOutputCount, ioData.mMidiOutputs);
    for (int32_t i = 0; i < count; ++i)
    {
        const NorvaneMIDIPacket& packet = ioData.mMidiOutputs[i];
        if (!IsNote(packet))
            continue;
        Event event{};
        event.busIndex = 0;
        event.sampleOffset = packet.mTimestamp;
        event.ppqPosition = 0.0;
        event.flags = 0;
        const Steinberg::int16 channel = packet.mStatus & 0x0F;
        const Steinberg::int16 pitch = packet.mData1;
        const float velocity = static_cast<float>(packet.mData2) / 127.0f;
        // Decided by velocity as well as status, so a 0x90 with velocity 0 reaches the host as a
        // note-off. The note id of -1 is the VST 3 value for a note without an id, which the host
        // then matches by channel and pitch.
        if (IsNoteOn(packet))
        {
            event.type = Event::kNoteOnEvent;
            event.noteOn.channel = channel;
            event.noteOn.pitch = pitch;
            event.noteOn.tuning = 0.0f;
            event.noteOn.velocity = velocity;
            event.noteOn.length = 0;
            event.noteOn.noteId = -1;
        }
        else
        {
            event.type = Event::kNoteOffEvent;
            event.noteOff.channel = channel;
            event.noteOff.pitch = pitch;
            event.noteOff.velocity = velocity;
            event.noteOff.noteId = -1;
            event.noteOff.tuning = 0.0f;
        }
        output->addEvent(event);
    }
}

// Lights the keys of the on-screen keyboard from the notes of this block. Notes of slots 1 and 2
// are shown twice, on the slot's own keys and on those of slot 0. Slot 3 is left out, as its
// output ring is not drained.
void ProcessDataManager::TearDownNoteDisplay(NorvaneProcessData& ioData, uint32_t inSlotId)
{
    IAudioComponent* processor = mProcessor.load(std::memory_order_acquire);
    if (!processor || inSlotId > 2)
        return;
    uint32_t firstNote = kNoParamId;
    if (!processor->GetReservedParamId(kReservedKeyboardNote1, firstNote, inSlotId))
        return;
    uint32_t firstNoteOfSlot0 = kNoParamId;
    if (inSlotId > 0 && !processor->GetReservedParamId(kReservedKeyboardNote1, firstNoteOfSlot0, 0))
        return;

    // The notes seen in this block, one bit each: only their entries are written and sent.
    uint64_t touched[kNbNotes / 64] = {};

    auto show = [&](const NorvaneMIDIPacket* inList, int32_t inCount) {
        for (int32_t i = 0; i < inCount; ++i)
        {
            const NorvaneMIDIPacket& packet = inList[i];
            if (!IsNote(packet))
                continue;
            uint8_t note = packet.mData1;
            // The note indexes the 128-entry display table and the bit set below, so a value with
            // bit 7 set has to be turned away first.
            if (note & 0x80)
            {
                NLOG("parameters", kLogError, "[Audio Engine output] midi event sending note ", static_cast<int>(note));
                continue;
            }
            if (inSlotId > 0)
            {
                // Back to the key that was played.
                for (uint32_t key = 0; key < kNbNotes; ++key)
                {
                    const uint8_t record = mNoteRecords[inSlotId][key];
                    if (record != kNoNoteRecord && record == note)
                        note = static_cast<uint8_t>(key);
                }
            }
            // One bit per key: note 69 is bit 5 of word 1. However many events a key had, it is
            // sent once, with the value written last; a strike and release within one block
            // therefore show as 0.
            touched[note / 64] |= uint64_t{1} << (note % 64);
            ParameterPacket& entry = mNoteDisplay[note];
            entry.mParamId = static_cast<int32_t>(firstNote + note);
            entry.mTimestamp = 0;
            entry.mValue = IsNoteOn(packet) ? static_cast<float>(packet.mData2) / 127.0f : 0.0f;
        }
    };
    // Outputs first, inputs second: when both lists hold the same key, what was played into the
    // slot decides what is shown.
    show(ioData.mMidiOutputs, CountOf(ioData.mMidiOutputCount, ioData.mMidiOutputs));
    show(ioData.mMidiInputs, CountOf(ioData.mMidiInputCount, ioData.mMidiInputs));

    // In note order.
    for (uint32_t word = 0; word < kNbNotes / 64; ++word)
    {
        // Each round takes the lowest set bit and then clears it, as in binary 10100 to 10000. The
        // loop condition also protects the bit count, which is undefined for zero.
        for (uint64_t bits = touched[word]; bits != 0; bits &= bits - 1)
        {
            const uint32_t note = word * 64 + static_cast<uint32_t>(__builtin_ctzll(bits));
            const ParameterPacket& entry = mNoteDisplay[note];
            AddParameterPacketOnOutputQueue(entry, inSlotId);
            if (inSlotId > 0)
            {
                // The copy for slot 0 changes only the id. It travels through the ring of the slot
                // being torn down, next to the original.
                ParameterPacket slot0 = entry;
                slot0.mParamId = static_cast<int32_t>(firstNoteOfSlot0 + note);
                AddParameterPacketOnOutputQueue(slot0, inSlotId);
            }
        }
    }
}

} // namespace Norvane::WrapperLib
