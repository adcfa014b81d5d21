/*
 * Runs a ProcessDataManager without a host and checks what passes between host blocks, the engine,
 * the stored parameter values and the controller. A test fills a HostBlock with notes and
 * parameter points, runs it against a Bridge and reads the record the engine was given. What goes
 * back to the controller waits in per-slot queues until a timer tick, called directly or pumped
 * through the JUCE message loop, delivers it to a RecordingController that has been connected
 * first. Captured log text tells one refusal from another. The parameter descriptors sit in one
 * shared InstrumentParamDescArray, which some tests edit in place.
 */
#include "ProcessDataTestTools.h"

#include "NorvaneProcessor/InProcessHandles.h"
#include "ParamsTestLog.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <future>

using namespace PdmTests;
using ::testing::HasSubstr;

namespace {

// The text has to lie within a single logged message; a match spread over two messages is not
// found. A text may hold a line break, as the out-of-range case further down does, because one
// message can span lines.
bool HasMessage(const ScopedLogCapture& inLog, const std::string& inText)
{
    for (const std::string& message : inLog.Messages())
        if (message.find(inText) != std::string::npos)
            return true;
    return false;
}

// Gives the first message for the parameter in order of arrival, or null when there is none, so
// callers check for null before reading it. The pointer leads into the controller's own list and
// is of no use once that list is cleared.
const RecordingController::Message* FindMessage(const RecordingController& inController, uint32_t inParamId)
{
    for (const auto& message : inController.mMessages)
        if (message.mParamId == inParamId)
            return &message;
    return nullptr;
}

// Looks the parameter up in the descriptors of instrument entry 0. An internal id is used whole,
// while the id of a VST parameter is first reduced to its index within the slot, since the
// descriptor is asked for by that index.
int32_t EngineIdOf(uint32_t inParamId)
{
    return InstrumentParamDescArray::GetInstance()
        ->GetEntry(0)
        .GetDescriptor(InternalParamIds::IsInternalParam(inParamId) ? inParamId : GetIndexInSlot(inParamId))
        .mProcessorParamId;
}

float EngineValue(Bridge& ioBridge, uint32_t inParamId)
{
    // Lies outside the normalised range of 0 to 1, so a result of -1 shows that no engine value
    // was read, for instance because slot 0 has no handler.
    float value = -1.0f;
    PlugInHandlerSlot::Use handler = ioBridge.Engines().AcquireHandler(0);
    if (handler)
        handler->GetParameter(EngineIdOf(inParamId), &value);
    return value;
}

// The assertion sits in a void helper, so a refused push ends this helper and marks the test as
// failed, but the calling test carries on. The eight bytes match the stored size of the Blob
// parameter.
void PushMessages(MessageOutputQueue& ioQueue, int inCount)
{
    const uint8_t bytes[8] = {1, 2, 3, 4, 5, 6, 7, 8};
    for (int i = 0; i < inCount; ++i)
        ASSERT_TRUE(ioQueue.Push(InternalId(Internal::kBlob), bytes, sizeof(bytes), false));
}

// Builds a three-byte note message. Note(true, 61, 100, 2) gives status 0x92, data 61 and 100. The
// channel must stay within 0 to 15, because a larger number would spill into the bits that say
// note-on or note-off.
NorvaneMIDIPacket Note(bool inOn, uint8_t inNote, uint8_t inVelocity = 100, uint8_t inChannel = 0)
{
    NorvaneMIDIPacket packet;
    packet.mStatus = static_cast<uint8_t>((inOn ? 0x90 : 0x80) | inChannel);
    packet.mData1 = inNote;
    packet.mData2 = inVelocity;
    packet.mLength = 3;
    return packet;
}

// The normalised value that selects item inIndex of inCount items.
float ItemValue(int inIndex, int inCount)
{
    // Aims at the middle of the item's band, so a rounding error cannot tip the value into a
    // neighbour. Item 18 of 25 gives 18.5 / 25 = 0.74, and 0.74 * 25 = 18.5 falls back to item 18.
    return (static_cast<float>(inIndex) + 0.5f) / static_cast<float>(inCount);
}

} // namespace

// ---------------------------------------------------------------------------------------------
// From the host to the engine and back, without a host

TEST(ProcessDataBridge, NoteOnReachesTheEngineAtItsSampleOffset)
{
    Bridge bridge;
    HostBlock block(256);
    block.AddNote(true, 60, 1.0f, 100);
    ASSERT_TRUE(block.Run(bridge));

    ASSERT_EQ(block.mRecord.mMidiInputCount, 1);
    const NorvaneMIDIPacket& packet = block.mRecord.mMidiInputs[0];
    EXPECT_EQ(packet.mStatus, 0x90);
    EXPECT_EQ(packet.mData1, 60);
    EXPECT_EQ(packet.mData2, 127);
    EXPECT_EQ(packet.mTimestamp, 100);
    EXPECT_EQ(packet.mLength, 3u);

    // The engine is silent up to the note and sounds from it on.
    const auto silentUntil = std::find_if(block.mLeft.begin(), block.mLeft.end(), [](float s) { return s != 0.0f; });
    // When the whole block is silent the search ends at position 256. The lower bound therefore
    // catches sound that starts before the note, and the upper bound catches a note that never
    // sounds.
    EXPECT_GE(silentUntil - block.mLeft.begin(), 100);
    EXPECT_LT(silentUntil - block.mLeft.begin(), 256);
}

// The points of one queue must arrive as separate packets, in order and with their own offsets.
// Merging them, or keeping just the last one, would lose the automation inside the block.
TEST(ProcessDataBridge, ThreePointQueueGivesThreePacketsAtTheirOffsets)
{
    Bridge bridge;
    HostBlock block(256);
    block.AddPoint(VstId(Vst::kVolume), 0, 0.25);
    block.AddPoint(VstId(Vst::kVolume), 10, 0.5);
    block.AddPoint(VstId(Vst::kVolume), 200, 0.75);
    ASSERT_TRUE(block.Run(bridge));

    ASSERT_EQ(block.mRecord.mParamInputCount, 3);
    const int32_t volume = EngineIdOf(VstId(Vst::kVolume));
    const int32_t offsets[] = {0, 10, 200};
    const float values[] = {0.25f, 0.5f, 0.75f};
    for (int i = 0; i < 3; ++i)
    {
        EXPECT_EQ(block.mRecord.mParamInputs[i].mParamId, volume);
        EXPECT_EQ(block.mRecord.mParamInputs[i].mTimestamp, offsets[i]);
        EXPECT_FLOAT_EQ(block.mRecord.mParamInputs[i].mValue, values[i]);
    }
    // The engine applied the last one; the parameter model holds it as written by the audio side.
    EXPECT_FLOAT_EQ(EngineValue(bridge, VstId(Vst::kVolume)), 0.75f);
    // The block updates the stored parameter value as well as the engine, and both end at the last
    // point of the queue, 0.75.
    EXPECT_FLOAT_EQ(bridge.mProcessor->GetVstParameterValue(VstId(Vst::kVolume)), 0.75f);
    // Origin 3 marks a write from the audio side; a later test checks the same kind of write to
    // Volume against kOriginFromAudio.
    EXPECT_EQ(bridge.mProcessor->mLastOrigin[VstId(Vst::kVolume)], 3);

    // A discrete parameter reaches the engine on the engine's scale.
    HostBlock discrete(64);
    // Item 18 of 25 is sent as 0.74, but 25 items have 24 steps between the first and the last, so
    // the engine must get 18 / 24 = 0.75. Passing the host's value through unchanged would fail
    // here.
    discrete.AddPoint(VstId(Vst::kTranspose), 5, ItemValue(18, 25));
    ASSERT_TRUE(discrete.Run(bridge));
    ASSERT_EQ(discrete.mRecord.mParamInputCount, 1);
    EXPECT_FLOAT_EQ(discrete.mRecord.mParamInputs[0].mValue, 18.0f / 24.0f);
}

// Here the tick comes from the running timer and not from a direct call, so the test also covers
// that the timer is started and served by the message loop.
TEST(ProcessDataBridge, OnePumpedTimerTickForwardsOutputsAndReportsTheLoadedState)
{
    ScopedLogCapture log("state notice\n");
    Bridge bridge;
    bridge.mProcessor->connect(&bridge.mController);
    bridge.mProcessor->SetLoadingState(4);

    HostBlock block(256);
    block.AddNote(true, 60, 1.0f, 0);
    ASSERT_TRUE(block.Run(bridge));

    juce::MessageManager* messages = juce::MessageManager::getInstance();
    // Timer callbacks need a running message loop, so the test pumps it in slices of 10 ms. The
    // loop stops as soon as the output level has arrived; after five seconds it gives up, and the
    // null check below fails where the test would otherwise hang.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (!FindMessage(bridge.mController, InternalId(Internal::kOutputLevel)) &&
           std::chrono::steady_clock::now() < deadline)
        messages->runDispatchLoopUntil(10);

    // The level, the key and the state report are looked up without further pumping. All three
    // must therefore have gone out by the end of the slice that brought the level.
    const auto* level = FindMessage(bridge.mController, InternalId(Internal::kOutputLevel));
    ASSERT_NE(level, nullptr);
    EXPECT_GT(level->AsFloat(), 0.0f);
    float stored = 0.0f;
    uint32_t size = 0;
    const void* data = nullptr;
    bridge.mProcessor->GetInternalValue(InternalId(Internal::kOutputLevel), size, data);
    ASSERT_EQ(size, 4u);
    std::memcpy(&stored, data, 4);
    // Exact equality is intended: the message carries the very float that was stored, with no
    // scaling in between.
    EXPECT_EQ(level->AsFloat(), stored);
    EXPECT_EQ(bridge.mProcessor->mLastOrigin[InternalId(Internal::kOutputLevel)], 3);

    // The note played shows on the editor's keyboard.
    const auto* key = FindMessage(bridge.mController, InternalId(Internal::kKeyboardNote1 + 60));
    // The host note had velocity 1.0, which comes back on the key's own parameter as 1.0.
    ASSERT_NE(key, nullptr);
    EXPECT_FLOAT_EQ(key->AsFloat(), 1.0f);

    const auto* synchro = FindMessage(bridge.mController, InternalId(Internal::kStateSync));
    ASSERT_NE(synchro, nullptr);
    // Loading state 4 is sent to the controller as 0.4.
    EXPECT_FLOAT_EQ(synchro->AsFloat(), 0.4f);
    EXPECT_TRUE(HasMessage(log, "[SYNCHRO] P->C : Processor state loaded"));
}

// ---------------------------------------------------------------------------------------------
// The timer

TEST(ProcessDataTimer, ForwardsAtMost514MessagesAnd513ParametersPerTick)
{
    ScopedLogCapture log;
    Bridge bridge;
    bridge.mProcessor->connect(&bridge.mController);
    ProcessDataStorage& storage = bridge.Pdm().GetStorage();
    MessageOutputQueue& messages = storage.mMessageOutputQueues[0];

    // A full ring goes in one tick, without the assertion.
    PushMessages(messages, 512);
    bridge.Pdm().timerCallback();
    // All 512 messages leave in one tick, and since the ring is then empty the limit is not
    // reached and nothing is logged.
    EXPECT_EQ(bridge.mController.mMessages.size(), 512u);
    EXPECT_FALSE(HasMessage(log, "nb_messages_max >= 0"));

    // The audio thread keeps refilling the ring during the tick: 514 go, and the assertion is logged.
    bridge.mController.mMessages.clear();
    PushMessages(messages, 512);
    // Each delivery pushes one new message, so the ring can never run empty and only the limit
    // ends the tick. The push succeeds because the message being delivered has already left its
    // place in the full ring.
    bridge.mController.mOnMessage = [&](const RecordingController::Message&) { PushMessages(messages, 1); };
    bridge.Pdm().timerCallback();
    EXPECT_EQ(bridge.mController.mMessages.size(), 514u);
    EXPECT_TRUE(HasMessage(log, "nb_messages_max >= 0"));
    EXPECT_TRUE(HasMessage(log, "too many messages pushed on mMessageOutputQueue by audioengine"));
    bridge.mController.mOnMessage = nullptr;
    // The ring still holds what was pushed during the tick: 512 at the start plus 514 refills less
    // 514 delivered leaves 512. They are dropped here, after the callback is removed, so that they
    // do not count in the parameter part below.
    messages.Clear();

    // Parameters: at most 513 per tick.
    bridge.mController.mMessages.clear();
    // Parameter packets use a queue of their own but reach the controller through the same list of
    // messages, so the same counter serves for both parts.
    ParameterPacket packet;
    packet.mParamId = static_cast<int32_t>(VstId(Vst::kVolume));
    for (int i = 0; i < 512; ++i)
        ASSERT_TRUE(bridge.Pdm().AddParameterPacketOnOutputQueue(packet, 0));
    bridge.mController.mOnMessage = [&](const RecordingController::Message&) {
        bridge.Pdm().AddParameterPacketOnOutputQueue(packet, 0);
    };
    bridge.Pdm().timerCallback();
    EXPECT_EQ(bridge.mController.mMessages.size(), 513u);
}

// While slots reload, a tick must leave the queues alone and still tell the controller about the
// loading state. Two data messages and one parameter packet are queued beforehand to show that
// they are held and not dropped.
TEST(ProcessDataTimer, WhileSlotsReloadOnlyTheStateReportGoesOut)
{
    ScopedLogCapture log("state notice\n");
    Bridge bridge;
    bridge.mProcessor->connect(&bridge.mController);
    bridge.mProcessor->SetLoadingState(4);
    bridge.mProcessor->SetStateLoading(true);
    bridge.mProcessor->SetPresetLoading(true);
    PushMessages(bridge.Pdm().GetStorage().mMessageOutputQueues[0], 2);
    ParameterPacket packet;
    packet.mParamId = static_cast<int32_t>(VstId(Vst::kVolume));
    bridge.Pdm().AddParameterPacketOnOutputQueue(packet, 0);

    bridge.Pdm().timerCallback();
    ASSERT_EQ(bridge.mController.mMessages.size(), 1u);
    EXPECT_EQ(bridge.mController.mMessages[0].mParamId, InternalId(Internal::kStateSync));
    EXPECT_TRUE(HasMessage(log, "[SYNCHRO] P->C : Processor state loaded"));

    // Once the slots are loaded the held values go out.
    bridge.mProcessor->SetPresetLoading(false);
    // Only the preset flag has been cleared; the state flag is still set. That is enough for the
    // held values to go out, and the two data messages and the parameter packet are among the four
    // messages counted.
    bridge.mController.mMessages.clear();
    bridge.Pdm().timerCallback();
    EXPECT_EQ(bridge.mController.mMessages.size(), 4u);
}

// The arena expects its blocks to be freed in the order they were handed out. The test breaks that
// order on purpose and checks that the tick keeps the error to itself and recovers.
TEST(ProcessDataTimer, AnArenaFaultIsCaughtLoggedAndCleared)
{
    ScopedLogCapture log;
    Bridge bridge;
    bridge.mProcessor->connect(&bridge.mController);
    MessageOutputQueue& queue = bridge.Pdm().GetStorage().mMessageOutputQueues[0];

    // A packet taken off the ring and never freed breaks the arena order.
    PushMessages(queue, 3);
    // Popped here and never given back, so the two packets left in the ring can no longer be freed
    // in order when the tick drains them.
    MessagePacket lost;
    ASSERT_TRUE(queue.Pop(lost));

    EXPECT_NO_THROW(bridge.Pdm().timerCallback());
    EXPECT_TRUE(HasMessage(log, "out of order (forgot to free)"));
    // Equal read and write positions mean that the queue was emptied as part of the recovery. The
    // two packets behind the lost one are given up so that later messages start from a consistent
    // arena.
    EXPECT_EQ(queue.GetReadPosition(), queue.GetWritePosition());

    // Messages flow again.
    log.Clear();
    bridge.mController.mMessages.clear();
    PushMessages(queue, 2);
    bridge.Pdm().timerCallback();
    EXPECT_EQ(bridge.mController.mMessages.size(), 2u);
    EXPECT_FALSE(HasMessage(log, "out of order"));
}

// Clearing a slot can come from another thread or from inside a delivery on the timer's own
// thread. The first has to wait for the drain, the second must not wait for itself, and both cases
// are played through here.
TEST(ProcessDataTimer, ClearingASlotNeverRacesItsDrain)
{
    ScopedLogCapture log;
    Bridge bridge;
    bridge.mProcessor->connect(&bridge.mController);
    MessageOutputQueue& queue = bridge.Pdm().GetStorage().mMessageOutputQueues[0];

    // From another thread: the clear waits until the tick has drained the slot.
    PushMessages(queue, 5);
    // Declared outside the callback on purpose. The destructor of a future from std::async waits
    // for its task, so a future local to the callback would wait for a clear that is itself
    // waiting for the tick to finish.
    std::future<void> clearing;
    bool clearedDuringDrain = false;
    bridge.mController.mOnMessage = [&](const RecordingController::Message&) {
        // Only the first of the five deliveries starts the clear; the later ones find the future
        // in use and return.
        if (clearing.valid())
            return;
        clearing = std::async(std::launch::async, [&] { bridge.Pdm().ClearSlotQueues(0); });
        // The clear gets 200 ms to slip in. If it is ready within that time, it ran in the middle
        // of the drain, which is what must not happen.
        clearedDuringDrain = clearing.wait_for(std::chrono::milliseconds(200)) == std::future_status::ready;
    };
    bridge.Pdm().timerCallback();
    // With the tick over, the clear can go ahead. It has to be finished before the queue is filled
    // again below, or it could remove the new messages.
    clearing.wait();
    EXPECT_FALSE(clearedDuringDrain);
    // None of the five messages was lost to the clear that was waiting.
    EXPECT_EQ(bridge.mController.mMessages.size(), 5u);

    // From the timer's own thread (a message that comes back and clears the slot): no deadlock, the
    // rest of the slot is dropped and the arena stays in order.
    bridge.mController.mMessages.clear();
    PushMessages(queue, 5);
    // The first delivery clears the slot, so the other four messages are gone before the tick
    // comes to them and the controller sees one message.
    bridge.mController.mOnMessage = [&](const RecordingController::Message&) { bridge.Pdm().ClearSlotQueues(0); };
    bridge.Pdm().timerCallback();
    EXPECT_EQ(bridge.mController.mMessages.size(), 1u);
    bridge.mController.mOnMessage = nullptr;
    bridge.mController.mMessages.clear();
    PushMessages(queue, 2);
    // Two fresh messages passing without an order error show that the nested clear left the arena
    // usable.
    bridge.Pdm().timerCallback();
    EXPECT_EQ(bridge.mController.mMessages.size(), 2u);
    EXPECT_FALSE(HasMessage(log, "out of order"));
}

// Covers two ways back to the controller: data blocks that the engine hands over at tear-down, and
// parameters whose engine value the tick reads and compares by itself.
TEST(ProcessDataTimer, ForwardsEngineMessagesAndReadsBackListenedParameters)
{
    Bridge bridge;
    bridge.mProcessor->connect(&bridge.mController);
    ProcessDataManager& pdm = bridge.Pdm();

    // Data messages from the engine: in the arena, on the heap, or dropped when the parameter may
    // lose them and they do not fit the arena.
    std::vector<uint8_t> small(100, 1);
    // Too long for the arena, while the 100 bytes above fit. The two sizes in one record therefore
    // take different ways through the same tear-down.
    std::vector<uint8_t> large(4000, 2);
    MessagePacket messages[2];
    messages[0].mParamId = static_cast<uint32_t>(EngineIdOf(VstId(Vst::kVolume)));
    messages[0].mSize = small.size();
    messages[0].mData = small.data();
    messages[1] = messages[0];
    messages[1].mSize = large.size();
    messages[1].mData = large.data();
    HostBlock block(64);
    // With canLose false the long message must still arrive, by way of the heap, making two
    // messages. With canLose true it is dropped and only the short one arrives.
    for (bool canLose : {false, true})
    {
        // The flag is set in the shared descriptor, because that is where tear-down looks when it
        // decides what to do with a message that does not fit.
        InstrumentParamDescArray::GetInstance()->GetEntry(0).mVstParamDescriptors[Vst::kVolume].mCanLoseMessageFromProcessor =
            canLose;
        bridge.mController.mMessages.clear();
        block.ResetRecord();
        block.mRecord.mMessageOutputs = messages;
        block.mRecord.mMessageOutputCount = 2;
        pdm.TearDownNorvaneProcessData(block.mRecord, block.mData, 0, &bridge.Engines());
        // Tear-down takes the messages over and sets the count back to zero, which is why the
        // record's message fields are filled again in every round.
        EXPECT_EQ(block.mRecord.mMessageOutputCount, 0);
        pdm.timerCallback();
        ASSERT_EQ(bridge.mController.mMessages.size(), canLose ? 1u : 2u);
        EXPECT_EQ(bridge.mController.mMessages[0].mParamId, VstId(Vst::kVolume));
        EXPECT_EQ(bridge.mController.mMessages[0].mData, small);
        if (!canLose)
            EXPECT_EQ(bridge.mController.mMessages[1].mData, large);
    }

    // A listened parameter that the engine changed on its own is stored and reported once.
    bridge.mController.mMessages.clear();
    {
        // The inner braces end the use of the handler before the tick needs the engine. The value
        // is set on the engine directly, past the manager, so only the tick's own read-back can
        // notice the change.
        PlugInHandlerSlot::Use handler = bridge.Engines().AcquireHandler(0);
        ASSERT_TRUE(handler->SetParameter(EngineIdOf(VstId(Vst::kSustain)), 0.75f));
    }
    pdm.timerCallback();
    // The second tick finds the engine value equal to the stored one and has nothing to report, so
    // two ticks give one message.
    pdm.timerCallback();
    ASSERT_EQ(bridge.mController.mMessages.size(), 1u);
    EXPECT_EQ(bridge.mController.mMessages[0].mParamId, VstId(Vst::kSustain));
    EXPECT_FLOAT_EQ(bridge.mController.mMessages[0].AsFloat(), 0.75f);
    EXPECT_FLOAT_EQ(bridge.mProcessor->GetVstParameterValue(VstId(Vst::kSustain)), 0.75f);
    EXPECT_EQ(bridge.mProcessor->mLastOrigin[VstId(Vst::kSustain)], 3);
}

// ---------------------------------------------------------------------------------------------
// Values from the controller

TEST(ProcessDataValues, ValuesFromTheControllerReachTheEngineOrAreRefused)
{
    ScopedLogCapture log("internal info\n");
    Bridge bridge;
    ProcessDataManager& pdm = bridge.Pdm();
    PlugInsManager* engines = &bridge.Engines();

    const float quarter = 0.25f;
    EXPECT_TRUE(pdm.PushParamDataFromProcessorNotify(VstId(Vst::kVolume), &quarter, 4, engines));
    EXPECT_FLOAT_EQ(EngineValue(bridge, VstId(Vst::kVolume)), 0.25f);
    const float lastItem = 1.0f;
    EXPECT_TRUE(pdm.PushParamDataFromProcessorNotify(VstId(Vst::kTranspose), &lastItem, 4, engines));
    EXPECT_FLOAT_EQ(EngineValue(bridge, VstId(Vst::kTranspose)), 1.0f);

    // All refused rows share these zero bytes. The array is as long as the largest size in the
    // table, so a row that claims 12 bytes does not read past it.
    const uint8_t bytes[12] = {};
    struct Refused
    {
        uint32_t mParamId;
        uint32_t mSize;
        const char* mText;
    };
    // Every row returns false, so the log text is what shows that the right check stopped it. A
    // float parameter takes exactly 4 bytes, so 2 and 8 are refused. Blob is 8 bytes long: 12
    // fails on size, while 8 passes that check and fails because Blob has no engine parameter.
    const Refused refused[] = {
        {InternalId(Internal::kNotTransmitted), 4, "this message should not be transmitted to the processor for param Not Transmitted"},
        {VstId(Vst::kVolume), 2, "message and data size are not coherent for param Volume"},
        {VstId(Vst::kVolume), 8, "message and data size are not coherent for param Volume"},
        {InternalId(Internal::kBlob), 12, "message and data size are not coherent for param Blob"},
        {InternalId(Internal::kBlob), 8, "can't forward parameter Blob as it was not connected to a processor param"},
        {VstId(9999), 4, "message could not be delivered because descriptor does not exist for param "},
        {MakeParamId(5, 0), 4, "out of range param id 300000\n[LOG] ## slot_id = 5"},
    };
    for (const Refused& entry : refused)
    {
        // Two rows expect the same text for Volume, so without clearing, the first row's message
        // would satisfy the second.
        log.Clear();
        EXPECT_FALSE(pdm.PushParamDataFromProcessorNotify(entry.mParamId, bytes, entry.mSize, engines)) << entry.mText;
        EXPECT_TRUE(HasMessage(log, entry.mText)) << entry.mText;
    }
    // Had one of the refused zero values been written after all, Volume would now be 0 and not
    // 0.25.
    EXPECT_FLOAT_EQ(EngineValue(bridge, VstId(Vst::kVolume)), 0.25f);

    // A variable-size data value may be longer than its descriptor's.
    InstrumentParamDescArray::GetInstance()
        ->GetEntry(0)
        .mInternalParamDescriptors[Internal::kBlob]
        .mFlags.set(ParamDescriptor::kVariableSize);
    log.Clear();
    // The result is still false, but for another reason: with the variable-size flag, 12 bytes
    // pass the size check and the call gets as far as the missing engine parameter.
    EXPECT_FALSE(pdm.PushParamDataFromProcessorNotify(InternalId(Internal::kBlob), bytes, 12, engines));
    EXPECT_TRUE(HasMessage(log, "can't forward parameter Blob"));

    // Other values that the engine never sees are accepted and only logged.
    log.Clear();
    // Here true means that the value was acceptable, not that the engine received it.
    EXPECT_TRUE(pdm.PushParamDataFromProcessorNotify(InternalId(Internal::kStateSync), &quarter, 4, engines));
    EXPECT_TRUE(HasMessage(log, "this message is not handled yet for param StateSynchronisation"));
}

// A value the engine handler cannot place on the engine's scale never reaches the engine, neither
// from the controller nor from the host's block. The audio thread logs nothing itself: the timer
// reports what it refused.
TEST(ProcessDataValues, UnmappableValuesNeverReachTheEngine)
{
    ScopedLogCapture log;
    Bridge bridge;
    ProcessDataManager& pdm = bridge.Pdm();
    PlugInsManager* engines = &bridge.Engines();
    // The last item of "Transpose" names an engine value that the engine does not have.
    InstrumentParamDescArray::GetInstance()
        ->GetEntry(0)
        .mVstParamDescriptors[Vst::kTranspose]
        .mDiscreteProcessorValues.back() = 99;
    // Item 12 of 25 is the middle one and maps to 12 / 24 = 0.5. It gives the engine a known
    // value, against which both refused attempts are compared.
    const float middle = ItemValue(12, 25);
    ASSERT_TRUE(pdm.PushParamDataFromProcessorNotify(VstId(Vst::kTranspose), &middle, 4, engines));
    const float engineMiddle = EngineValue(bridge, VstId(Vst::kTranspose));
    EXPECT_FLOAT_EQ(engineMiddle, 0.5f);

    const float lastItem = 1.0f;
    // From the controller the mapping error is logged straight away and the call returns false.
    // The host block below meets the same bad item but leaves the report to the timer.
    EXPECT_FALSE(pdm.PushParamDataFromProcessorNotify(VstId(Vst::kTranspose), &lastItem, 4, engines));
    EXPECT_FLOAT_EQ(EngineValue(bridge, VstId(Vst::kTranspose)), engineMiddle);
    EXPECT_TRUE(HasMessage(log, "couldnot map"));

    log.Clear();
    HostBlock block(64);
    block.AddPoint(VstId(Vst::kTranspose), 5, 1.0);
    // This second point shows that one value that cannot be mapped does not end the block: the
    // Transpose point is left out, and Volume is the single packet that remains.
    block.AddPoint(VstId(Vst::kVolume), 6, 0.5);
    ASSERT_TRUE(block.Run(bridge));
    ASSERT_EQ(block.mRecord.mParamInputCount, 1);
    EXPECT_EQ(block.mRecord.mParamInputs[0].mParamId, EngineIdOf(VstId(Vst::kVolume)));
    EXPECT_FLOAT_EQ(EngineValue(bridge, VstId(Vst::kTranspose)), engineMiddle);

    // The counter in the text is 1 because the log was cleared and just one point was refused
    // since. The controller's refused value above is not part of it.
    const std::string report = "Failed to CreateParameterPacket for param : Transpose (1 value of slot 0 not sent "
                               "to the engine)";
    juce::MessageManager* messages = juce::MessageManager::getInstance();
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!HasMessage(log, report) && std::chrono::steady_clock::now() < deadline)
        messages->runDispatchLoopUntil(10);
    EXPECT_TRUE(HasMessage(log, report));
    // Neither mapping message may appear after the clear, which shows that the refusal during the
    // block was recorded without logging from the audio path.
    EXPECT_FALSE(HasMessage(log, "couldnot map"));
    EXPECT_FALSE(HasMessage(log, "wrong value to map"));
}

TEST(ProcessDataValues, AKeyWrittenAsVelocityOver127ArrivesWithThatVelocity)
{
    Bridge bridge;
    ProcessDataManager& pdm = bridge.Pdm();
    HostBlock block(64);
    // Walks through all velocities, since only some of the products come out slightly too small.
    // Cutting off the fraction would turn 9 into 8; those values have to reach the intended step.
    for (int velocity = 1; velocity <= 127; ++velocity)
    {
        // Scaled by the reciprocal, as the keyboard widgets do: 9 / 127 then lands a hair under 9.
        const float value = static_cast<float>(velocity) * (1.0f / 127.0f);
        ASSERT_TRUE(pdm.PushParamDataFromProcessorNotify(InternalId(Internal::kKeyboardNote1 + 64), &value, 4,
                                                         &bridge.Engines()));
        // Running a block empties slot 0's ring, so each round finds exactly the one note it
        // pushed.
        block.Run(bridge);
        ASSERT_EQ(block.mRecord.mMidiInputCount, 1);
        EXPECT_EQ(block.mRecord.mMidiInputs[0].mData2, velocity);
    }
}

TEST(ProcessDataValues, KeyboardNotesGoThroughTheMidiRings)
{
    Bridge bridge;
    ProcessDataManager& pdm = bridge.Pdm();
    ProcessDataStorage& storage = pdm.GetStorage();
    const float half = 0.5f;
    const float zero = 0.0f;

    // A key of slot 0's keyboard reaches the MIDI input of all four slots.
    ASSERT_TRUE(pdm.PushParamDataFromProcessorNotify(InternalId(Internal::kKeyboardNote1 + 64), &half, 4, &bridge.Engines()));
    // One push puts a copy in each slot's ring. The blocks in this test drain slot 0 alone, so the
    // other rings keep filling up, and the later counts rely on that.
    for (auto& ring : storage.mMidiInputQueues)
        EXPECT_EQ(ring.Size(), 1u);
    HostBlock block(64);
    block.Run(bridge);
    ASSERT_EQ(block.mRecord.mMidiInputCount, 1);
    EXPECT_EQ(block.mRecord.mMidiInputs[0].mStatus, 0x90);
    EXPECT_EQ(block.mRecord.mMidiInputs[0].mData1, 64);
    // A key value of 0.5 is 63.5 steps and gives 63 here, whereas a host note of the same velocity
    // gives 64 in HostEventsBecomeEnginePackets. The two conversions are separate and differ at
    // the half step.
    EXPECT_EQ(block.mRecord.mMidiInputs[0].mData2, 63);
    EXPECT_EQ(block.mRecord.mMidiInputs[0].mTimestamp, 0);

    // Cleared before the next block: the slot's engine never sees the note.
    ASSERT_TRUE(pdm.PushParamDataFromProcessorNotify(InternalId(Internal::kKeyboardNote1 + 64), &zero, 4, &bridge.Engines()));
    // Clears slot 0's ring alone. Slot 1 still holds both keyboard events, the press with 0.5 and
    // the release with 0, hence a size of 2 below.
    pdm.ClearSlotQueues(0);
    block.Run(bridge);
    EXPECT_EQ(block.mRecord.mMidiInputCount, 0);
    EXPECT_EQ(storage.mMidiInputQueues[1].Size(), 2u);

    // A key of slot 1's keyboard goes to slot 1 only.
    bridge.mProcessor->GetDescProxy().SetInstrumentIndexForSlot(1, 1);
    bridge.mProcessor->InitReservedParamIds(1);
    // The id is put together by hand: an index within slot 1 plus the bit that marks internal
    // parameters. It resolves because slot 1 has just been given an instrument and its reserved
    // ids.
    const uint32_t slot1Key = MakeParamId(1, 6 + 60) | kInternalParamBit;
    ASSERT_TRUE(pdm.PushParamDataFromProcessorNotify(slot1Key, &half, 4, &bridge.Engines()));
    EXPECT_EQ(storage.mMidiInputQueues[0].Size(), 0u);
    // Slot 1 goes from 2 to 3, while slot 0 stays empty and slot 2 stays at 2, so the key was not
    // spread to the other slots as a key of slot 0 is.
    EXPECT_EQ(storage.mMidiInputQueues[1].Size(), 3u);
    EXPECT_EQ(storage.mMidiInputQueues[2].Size(), 2u);
}

TEST(ProcessDataValues, ReservedItemIndex)
{
    Bridge bridge;
    constexpr uint32_t kOctaveIndex = 35; // "Slot1_TransposeOctave", 7 items
    constexpr uint32_t kMonoIndex = 12;   // "Mono", not in this instrument
    const float high = 0.99f;
    bridge.mProcessor->SetInternalValue(InternalId(Internal::kSlot1Octave), 4, &high, 2);
    // A start value that no item can give, so a call that leaves the index untouched would show
    // up.
    int32_t index = -100;
    bridge.Pdm().GetReservedParamItemIndex(index, kOctaveIndex, false);
    // With 7 items, 0.99 * 7 = 6.93 selects item 6, the last one.
    EXPECT_EQ(index, 6);
    bridge.Pdm().GetReservedParamItemIndex(index, kOctaveIndex, true);
    // The last argument asks for an index counted from the middle item. For 7 items the middle is
    // 3, so item 6 becomes 3 and item 0 becomes -3, the form an octave shift needs.
    EXPECT_EQ(index, 3);
    const float zero = 0.0f;
    bridge.mProcessor->SetInternalValue(InternalId(Internal::kSlot1Octave), 4, &zero, 2);
    bridge.Pdm().GetReservedParamItemIndex(index, kOctaveIndex, true);
    EXPECT_EQ(index, -3);

    // For an index without a usable parameter the output is left as it was. A caller must
    // therefore put its own default in the variable before the call.
    index = 42;
    bridge.Pdm().GetReservedParamItemIndex(index, kMonoIndex, true);
    bridge.Pdm().GetReservedParamItemIndex(index, 47, true);
    EXPECT_EQ(index, 42);
}

TEST(ProcessDataValues, SetUpTwiceLogsAndReplaces)
{
    ScopedLogCapture log;
    Bridge bridge;
    ProcessDataManager pdm;
    // The result tells whether an earlier set-up was replaced, not whether the call succeeded:
    // false for the first call, true for the ones after it.
    EXPECT_FALSE(pdm.SetUp(bridge.mProcessor.get()));
    EXPECT_TRUE(pdm.IsSetUp());
    EXPECT_FALSE(HasMessage(log, "second call"));
    TestProcessor other;
    EXPECT_TRUE(pdm.SetUp(&other));
    EXPECT_TRUE(HasMessage(log, "second call to this function processDataManager::SetUp should not happen"));
    EXPECT_EQ(pdm.GetParametersModifier(), &other);
    // Setting up with null detaches the manager and again reports a replacement. It also matters
    // for lifetime here, as the second processor is destroyed before the manager.
    EXPECT_TRUE(pdm.SetUp(nullptr));
    EXPECT_FALSE(pdm.IsSetUp());
    EXPECT_EQ(pdm.GetParamDescriptors(), nullptr);
}

// ---------------------------------------------------------------------------------------------
// In-process objects travel as handles

TEST(ProcessDataHandles, FeedbackStreamsAreOfferedByHandle)
{
    Bridge bridge;
    ProcessDataManager& pdm = bridge.Pdm();
    // Asserted because the lines below index both streams.
    ASSERT_EQ(pdm.GetNbFeedbackStreams(0), 2u);
    std::vector<FeedbackStream>& streams = pdm.GetStorage().mFeedbackStreams[0];
    const uint64_t first = pdm.GetFeedbackStreamHandle(0, 0);
    EXPECT_EQ(InProcessHandles::Resolve<FeedbackStream>(first), &streams[0]);
    EXPECT_EQ(InProcessHandles::Resolve<FeedbackStream>(pdm.GetFeedbackStreamHandle(0, 1)), &streams[1]);
    // An index past the last stream gives handle 0. After the resize further down the same index 2
    // has a valid handle.
    EXPECT_EQ(pdm.GetFeedbackStreamHandle(0, 2), 0u);
    // The stream's address is no handle.
    EXPECT_EQ(InProcessHandles::Resolve<FeedbackStream>(reinterpret_cast<uintptr_t>(&streams[0])), nullptr);

    // The engine's feedback reaches the stream's ring.
    HostBlock block(256);
    block.AddNote(true, 60, 1.0f, 0);
    block.Run(bridge);
    float samples[256];
    // The block has 256 samples, and the stream that the handle leads to must hold just as many.
    EXPECT_EQ(InProcessHandles::Resolve<FeedbackStream>(first)->Read(samples, 256), 256u);

    // Resizing gives new handles; the old ones stop resolving.
    pdm.ResizeFeedbackStreams(0, 3, 48000.0f);
    // A holder of an old handle gets null and not a pointer to a stream that may have been moved
    // or destroyed by the resize.
    EXPECT_EQ(InProcessHandles::Resolve<FeedbackStream>(first), nullptr);
    EXPECT_EQ(InProcessHandles::Resolve<FeedbackStream>(pdm.GetFeedbackStreamHandle(0, 2)), &pdm.GetStorage().mFeedbackStreams[0][2]);
}

// The feedback buffers are written ahead for the host's largest block only; a longer host block
// still hands every sample of the engine's feedback to the streams.
TEST(ProcessDataHandles, FeedbackOfBlocksLongerThanTheSetUpsLargestReachesTheStreams)
{
    Bridge bridge;
    ProcessDataManager& pdm = bridge.Pdm();
    // The block limit is set before the streams are resized, so the resize already works with the
    // limit of 64.
    pdm.SetMaxBlockSize(64);
    pdm.ResizeFeedbackStreams(0, 2, 48000.0f);
    std::vector<float> samples(4096);
    // The first length is exactly the limit, the second is 32 times as long. Reading empties the
    // stream after each block, so the second round expects 2048 samples and not 2048 plus the 64
    // before.
    for (int32_t length : {64, 2048})
    {
        HostBlock block(length);
        block.AddNote(true, 60, 1.0f, 0);
        ASSERT_TRUE(block.Run(bridge)) << length;
        for (uint32_t s = 0; s < 2; ++s)
            EXPECT_EQ(InProcessHandles::Resolve<FeedbackStream>(pdm.GetFeedbackStreamHandle(0, s))->Read(samples.data(), 4096),
                      static_cast<uint64_t>(length))
                << length << " " << s;
    }
}

namespace {

// Mapping pages with one macro: "Macro" moves "Volume" by half its value from the base value.
class MacroPages : public ParamMappingMgr
{
public:
    // The result is worked out from the base value, not from the current one, so moving the macro
    // repeatedly does not add up. Base 0.2 and macro 0.5 give 0.2 + 0.25 = 0.45, and the sum is
    // capped at 1. Other source parameters add nothing.
    void ComputeMappedValues(uint32_t inSourceParamId, const ParamValue& inNewValue, ParamValueList& outMappedValues,
                             ParamValueList& inBaseValues, ParamValueList&) override
    {
        if (inSourceParamId != VstId(Vst::kMacro))
            return;
        for (const auto& base : inBaseValues)
            if (base.first == VstId(Vst::kVolume))
                outMappedValues.emplace_back(base.first, std::min(base.second + 0.5f * inNewValue.GetFloat(), 1.0f));
    }
};

// Goes through the filled part of the list only, as told by the record's count.
int CountPacketsOf(const NorvaneProcessData& inRecord, int32_t inEngineId)
{
    int count = 0;
    for (int32_t i = 0; i < inRecord.mParamInputCount; ++i)
        count += inRecord.mParamInputs[i].mParamId == inEngineId ? 1 : 0;
    return count;
}

} // namespace

TEST(ProcessDataHandles, MappingPagesAreReachedThroughTheirHandleOnly)
{
    Bridge bridge;
    MacroPages pages;
    pages.SetBaseValues({{VstId(Vst::kVolume), 0.2f}});
    // Registered as the base type, which is the type the manager works with. The pages live on the
    // stack, so the handle has to be unregistered before the test ends.
    const uint64_t handle = InProcessHandles::Register(static_cast<ParamMappingMgr*>(&pages));
    const int32_t volume = EngineIdOf(VstId(Vst::kVolume));

    HostBlock block(64);
    block.AddPoint(VstId(Vst::kMacro), 32, 0.5);
    bridge.mProcessor->SetMappingMgrHandle(handle);
    block.Run(bridge);
    ASSERT_EQ(CountPacketsOf(block.mRecord, volume), 1);
    // The mapped value takes over the offset of the macro point that caused it, so both take
    // effect at sample 32.
    EXPECT_EQ(block.mRecord.mParamInputs[0].mTimestamp, 32);
    EXPECT_FLOAT_EQ(block.mRecord.mParamInputs[0].mValue, 0.45f);

    // The pages' address, or a handle no longer registered, reaches nothing.
    bridge.mProcessor->SetMappingMgrHandle(reinterpret_cast<uintptr_t>(&pages));
    block.Run(bridge);
    EXPECT_EQ(CountPacketsOf(block.mRecord, volume), 0);
    InProcessHandles::Unregister(handle);
    bridge.mProcessor->SetMappingMgrHandle(handle);
    block.Run(bridge);
    EXPECT_EQ(CountPacketsOf(block.mRecord, volume), 0);
}

// ---------------------------------------------------------------------------------------------
// Set-up of the host's block

TEST(ProcessDataSetUp, TheEngineReceivesOnlyTheChannelsHandedOver)
{
    ScopedLogCapture log("process info\n");
    Bridge bridge;
    // Filled with ones so that a channel silenced by the set-up can be told from one left alone.
    std::vector<std::vector<float>> buffers(4, std::vector<float>(64, 1.0f));
    float* channels[4] = {buffers[0].data(), buffers[1].data(), buffers[2].data(), buffers[3].data()};

    struct Case
    {
        int32_t mInputs;
        int32_t mOutputs;
        int32_t mExpectedInputs;
        int32_t mExpectedOutputs;
    };
    // Each row gives the channels offered and those expected. Buses of one or two channels are
    // handed over as they are; a bus of four is refused as a whole and not cut down to two, so its
    // count becomes 0.
    const Case cases[] = {{1, 2, 1, 2}, {2, 2, 2, 2}, {4, 2, 0, 2}, {0, 4, 0, 0}, {2, 1, 2, 1}};
    for (const Case& c : cases)
    {
        // An earlier row may have silenced the buffers, and input and output share the same
        // memory, so they are filled anew for each row.
        for (auto& buffer : buffers)
            std::fill(buffer.begin(), buffer.end(), 1.0f);
        Steinberg::Vst::AudioBusBuffers input{};
        input.numChannels = c.mInputs;
        input.channelBuffers32 = channels;
        Steinberg::Vst::AudioBusBuffers output{};
        output.numChannels = c.mOutputs;
        output.channelBuffers32 = channels;
        HostBlock block(64);
        block.mData.numInputs = 1;
        block.mData.inputs = &input;
        block.mData.outputs = &output;
        block.ResetRecord();
        // Only the set-up is called and no engine runs, so zeros found in the buffers can come
        // from the set-up alone.
        bridge.Pdm().SetUpNorvaneProcessData(block.mData, block.mRecord, 0, &bridge.Engines());
        EXPECT_EQ(block.mRecord.mInputChannelCount, c.mExpectedInputs) << c.mInputs << " inputs";
        EXPECT_EQ(block.mRecord.mOutputChannelCount, c.mExpectedOutputs) << c.mOutputs << " outputs";
        for (int32_t i = 0; i < 2; ++i)
        {
            // Unused channel pointers must be null. With one channel the second entry is null, and
            // with a refused bus both are.
            EXPECT_EQ(block.mRecord.mInputs[i], i < c.mExpectedInputs ? channels[i] : nullptr);
            EXPECT_EQ(block.mRecord.mOutputs[i], i < c.mExpectedOutputs ? channels[i] : nullptr);
        }
        // Channels of an output bus that is not handed over are silent.
        if (c.mExpectedOutputs == 0)
            for (const auto& buffer : buffers)
                EXPECT_EQ(std::count(buffer.begin(), buffer.end(), 0.0f), 64);
    }
    EXPECT_TRUE(HasMessage(log, "nb of channels not supported: 2"));
    EXPECT_TRUE(HasMessage(log, "nb of channels not supported: 4"));
}

TEST(ProcessDataSetUp, HostEventsBecomeEnginePackets)
{
    ScopedLogCapture log("midi info\n");
    Bridge bridge;
    ProcessDataManager& pdm = bridge.Pdm();
    using Steinberg::Vst::Event;

    // The note-on and note-off data share storage inside the event, so only the member that
    // belongs to the type is filled in. All events carry offset 17, which the packets must repeat
    // as their timestamp.
    auto noteEvent = [](uint16_t inType, int16_t inChannel, int16_t inPitch, float inVelocity) {
        Event event{};
        event.type = inType;
        event.sampleOffset = 17;
        if (inType == Event::kNoteOnEvent)
        {
            event.noteOn.channel = inChannel;
            event.noteOn.pitch = inPitch;
            event.noteOn.velocity = inVelocity;
        }
        else
        {
            event.noteOff.channel = inChannel;
            event.noteOff.pitch = inPitch;
            event.noteOff.velocity = inVelocity;
        }
        return event;
    };
    const uint8_t controllerBytes[] = {0xB0, 7, 100};
    const uint8_t bendBytes[] = {0xE3, 0, 64};
    const uint8_t sysexBytes[] = {0xF0, 1, 2, 3, 0xF7};
    const uint8_t noteBytes[] = {0x90, 60, 100};
    // The event stores just a pointer to the bytes, so the arrays have to live as long as the
    // table of cases that uses them.
    auto dataEvent = [](const uint8_t* inBytes, uint32_t inSize, uint32_t inType) {
        Event event{};
        event.type = Event::kDataEvent;
        event.sampleOffset = 17;
        event.data.bytes = inBytes;
        event.data.size = inSize;
        event.data.type = inType;
        return event;
    };
    Event pressure{};
    pressure.type = Event::kPolyPressureEvent;
    pressure.sampleOffset = 17;
    pressure.polyPressure.channel = 1;
    pressure.polyPressure.pitch = 61;
    pressure.polyPressure.pressure = 1.0f;
    Event chord{};
    chord.type = Event::kChordEvent;

    // The status and data fields are compared only for events that are passed on and for the sysex
    // row; for other refused events they are fillers. A null text means that the log is not
    // checked.
    struct Case
    {
        Event mEvent;
        bool mPassed;
        uint8_t mStatus;
        uint8_t mData1;
        uint8_t mData2;
        const char* mLog;
    };
    // Velocity 0.001 is 0.127 steps and would round to 0, which MIDI reads as a note-off, so it is
    // raised to 1. The channel goes into the low bits of the status: note-on on channel 2 is 0x92,
    // pressure on channel 1 is 0xA1. Pitch 200 and channel 16 lie outside the 0 to 127 and 0 to 15
    // that a message can hold.
    const Case cases[] = {
        {noteEvent(Event::kNoteOnEvent, 2, 60, 0.5f), true, 0x92, 60, 64, "send note ON 60 64"}, // 63.5: the nearest step
        {noteEvent(Event::kNoteOnEvent, 2, 60, 0.001f), true, 0x92, 60, 1, "send note ON 60 1"},  // a struck key sounds
        {noteEvent(Event::kNoteOffEvent, 0, 60, 1.0f), true, 0x80, 60, 127, "send note OFF"},
        {pressure, true, 0xA1, 61, 127, nullptr},
        {dataEvent(controllerBytes, 3, 0), false, 0, 0, 0, "Receive CC event : ignored"},
        {dataEvent(bendBytes, 3, 0), false, 0, 0, 0, "Receive Pitchbend event : ignored"},
        {dataEvent(sysexBytes, 5, 0), false, 0xF0, 0, 0, "Receive Sysex Data : ignored"},
        {dataEvent(noteBytes, 3, 1), true, 0, 0, 0, "send data event not implemented"},
        {chord, false, 0, 0, 0, "This case is not handled here, steinberg event type is 6"},
        // Notes MIDI cannot carry are not passed on.
        {noteEvent(Event::kNoteOnEvent, 0, 200, 1.0f), false, 0, 200, 0, nullptr},
        {noteEvent(Event::kNoteOnEvent, 16, 60, 1.0f), false, 0, 0, 0, nullptr},
    };
    for (const Case& c : cases)
    {
        log.Clear();
        NorvaneMIDIPacket packet;
        EXPECT_EQ(pdm.SteinbergToNorvaneMIDIPacket(c.mEvent, packet), c.mPassed);
        // Sysex is refused, yet its status and offset are filled in, so that row is compared as
        // well.
        if (c.mPassed || c.mStatus == 0xF0)
        {
            EXPECT_EQ(packet.mStatus, c.mStatus);
            EXPECT_EQ(packet.mData1, c.mData1);
            EXPECT_EQ(packet.mData2, c.mData2);
            EXPECT_EQ(packet.mTimestamp, c.mEvent.type == Event::kChordEvent ? 0 : 17);
        }
        if (c.mLog)
            EXPECT_TRUE(HasMessage(log, c.mLog)) << c.mLog;
    }

    // A program change sets "VST_ProgramChange" and is reported to the controller as program / 127.
    const uint8_t programBytes[] = {0xC0, 5};
    HostBlock block(64);
    Event program = dataEvent(programBytes, 2, 0);
    block.mEvents.addEvent(program);
    block.Run(bridge);
    // The program change is taken out of the stream and handled as a parameter; the engine does
    // not see it as MIDI.
    EXPECT_EQ(block.mRecord.mMidiInputCount, 0);
    float stored = 0.0f;
    uint32_t size = 0;
    const void* data = nullptr;
    bridge.mProcessor->GetInternalValue(InternalId(Internal::kProgramChange), size, data);
    ASSERT_EQ(size, 4u);
    std::memcpy(&stored, data, 4);
    // The stored value after the block is -1, written with the audio origin. The program number
    // itself is not found here but in the report that the next tick sends.
    EXPECT_EQ(stored, -1.0f);
    EXPECT_EQ(bridge.mProcessor->mLastOrigin[InternalId(Internal::kProgramChange)], 3);
    // The controller is connected only after the block has run, which shows that the report waits
    // in the queue until a tick.
    bridge.mProcessor->connect(&bridge.mController);
    bridge.Pdm().timerCallback();
    const auto* reported = FindMessage(bridge.mController, InternalId(Internal::kProgramChange));
    ASSERT_NE(reported, nullptr);
    EXPECT_FLOAT_EQ(reported->AsFloat(), 5.0f / 127.0f);
}

TEST(ProcessDataSetUp, TheSelectedMidiChannelFiltersHostNotes)
{
    Bridge bridge;
    struct Case
    {
        float mChannelValue;
        int mExpectedCount;
    };
    // Item 3 of 16 lets through channel index 2 alone, so one of the three notes is left. Item 0
    // applies no filter and all three pass.
    for (const Case& c : {Case{ItemValue(3, 16), 1}, Case{0.0f, 3}})
    {
        // The channel is read from the stored internal value, so it is set before the block runs.
        bridge.mProcessor->SetInternalValue(kInternalParamBit | InternalParamIds::kMidiChannel, 4, &c.mChannelValue, 2);
        HostBlock block(64);
        block.AddNote(true, 60, 1.0f, 0, 0);
        block.AddNote(true, 61, 1.0f, 0, 2);
        block.AddNote(true, 62, 1.0f, 0, 3);
        block.Run(bridge);
        ASSERT_EQ(block.mRecord.mMidiInputCount, c.mExpectedCount);
        if (c.mExpectedCount == 1)
            EXPECT_EQ(block.mRecord.mMidiInputs[0].mStatus, 0x92);
    }
}

TEST(ProcessDataSetUp, MidiInputListNeverExceedsItsSize)
{
    ScopedLogCapture log;
    Bridge bridge;
    HostBlock block(256);
    // The 1100 events are more than the list can take, so 76 have to be left out. The remainder
    // keeps the offsets inside the block of 256 samples.
    for (int i = 0; i < 1100; ++i)
        block.AddNote(i % 2 == 0, 60, 1.0f, i % 256);
    bridge.Pdm().SetUpNorvaneProcessData(block.mData, block.mRecord, 0, &bridge.Engines());
    EXPECT_EQ(block.mRecord.mMidiInputCount, 1024);
    EXPECT_TRUE(HasMessage(log, "too many midi messages in input, overflow, some message are ignored"));

    // A full ring of keyboard notes and the host's notes together: still 1,024 at most.
    log.Clear();
    auto& ring = bridge.Pdm().GetStorage().mMidiInputQueues[0];
    for (int i = 0; i < 1024; ++i)
        ASSERT_TRUE(ring.Push(Note(true, 40)));
    // The set-up is called directly here, so the record left by the call before has to be reset by
    // hand.
    block.ResetRecord();
    bridge.Pdm().SetUpNorvaneProcessData(block.mData, block.mRecord, 0, &bridge.Engines());
    EXPECT_EQ(block.mRecord.mMidiInputCount, 1024);
    // The last place holds key 40 from the ring and not the host's note 60: when both compete for
    // room, the keyboard notes keep their places and the host's notes are dropped.
    EXPECT_EQ(block.mRecord.mMidiInputs[1023].mData1, 40);
    EXPECT_TRUE(HasMessage(log, "too many midi messages in input, overflow"));
}

TEST(ProcessDataSetUp, MidiControllerHelpers)
{
    Bridge bridge;
    const uint32_t firstHelper = Vst::kNbParams;
    // The helper parameters follow the ordinary ones, in one run of kNbMidiCCPerChannel entries
    // per channel, so an id is the first helper plus channel * run length plus controller.
    const uint32_t helper = firstHelper + 2 * kNbMidiCCPerChannel + 7; // channel 2, controller 7
    const int32_t volume = EngineIdOf(VstId(Vst::kVolume));

    // Without an assignment nothing reaches the engine.
    HostBlock block(64);
    block.AddPoint(helper, 3, 1.0);
    block.Run(bridge);
    EXPECT_EQ(block.mRecord.mParamInputCount, 0);

    // Mapped into the assignment's range (bounds are stored in 1/127 steps).
    TestProcessor::Assignment assignment;
    // The controller's position is spread over the range: 26 + 0.5 * (76 - 26) = 51, so the engine
    // gets 51 / 127. The packet carries the id of the target parameter and the offset of the
    // helper's point.
    assignment.mParamId = static_cast<int32_t>(VstId(Vst::kVolume));
    assignment.mMinimum = 26.0f / 127.0f;
    assignment.mMaximum = 76.0f / 127.0f;
    bridge.mProcessor->SetAssignment(7, 2, assignment);
    // The previous point is removed first; otherwise the block would hold both points for the same
    // helper.
    block.mChanges.Clear();
    block.AddPoint(helper, 3, 0.5);
    block.Run(bridge);
    ASSERT_EQ(block.mRecord.mParamInputCount, 1);
    EXPECT_EQ(block.mRecord.mParamInputs[0].mParamId, volume);
    EXPECT_EQ(block.mRecord.mParamInputs[0].mTimestamp, 3);
    EXPECT_FLOAT_EQ(block.mRecord.mParamInputs[0].mValue, 51.0f / 127.0f);

    // Relative: 64/127 leaves the target where it is.
    assignment.mRelative = true;
    bridge.mProcessor->SetAssignment(7, 2, assignment);
    block.mChanges.Clear();
    block.AddPoint(helper, 3, 64.0 / 127.0);
    block.Run(bridge);
    ASSERT_EQ(block.mRecord.mParamInputCount, 1);
    // This relies on the step before, which left Volume at 51 / 127. The small tolerance allows
    // for rounding when the offset is added.
    EXPECT_NEAR(block.mRecord.mParamInputs[0].mValue, 51.0f / 127.0f, 1e-6f);

    // A take-over that refuses (hook, far from the parameter) drops the point; offline rendering
    // takes every point (mode 0: the hook would refuse the same value a second time).
    assignment.mRelative = false;
    assignment.mTakeoverMode = 1;
    bridge.mProcessor->SetAssignment(7, 2, assignment);
    block.mChanges.Clear();
    // Position 1.0 would put Volume at 76 / 127, far from its present 51 / 127, so the take-over
    // holds the point back.
    block.AddPoint(helper, 3, 1.0);
    block.Run(bridge);
    EXPECT_EQ(block.mRecord.mParamInputCount, 0);
    // The same point and the same assignment are run again with only the process mode changed, so
    // the packet that now appears is due to offline rendering.
    block.mData.processMode = Steinberg::Vst::kOffline;
    block.Run(bridge);
    ASSERT_EQ(block.mRecord.mParamInputCount, 1);
    EXPECT_FLOAT_EQ(block.mRecord.mParamInputs[0].mValue, 76.0f / 127.0f);
}

// Two controllers run in the same block, one assigned to the data parameter and one to Volume, so
// the untouched bytes can be set against a write that does happen.
TEST(ProcessDataSetUp, TheAudioThreadWritesFloatValuesOnlyNeverDataBlocks)
{
    // A controller assigned to a data parameter: the point still reaches the engine, but the
    // stored bytes, which the host's threads own, are not written from the audio thread.
    Bridge bridge;
    const uint32_t helper = Vst::kNbParams + 7; // channel 0, controller 7
    const uint32_t blob = InternalId(Internal::kBlob);
    uint32_t size = 0;
    const void* data = nullptr;
    bridge.mProcessor->GetInternalValue(blob, size, data);
    ASSERT_EQ(size, 8u);
    // Copied before the block runs, since the pointer leads to the stored bytes themselves and
    // comparing them with themselves would prove nothing.
    const std::vector<uint8_t> before(static_cast<const uint8_t*>(data), static_cast<const uint8_t*>(data) + size);

    TestProcessor::Assignment assignment;
    assignment.mParamId = static_cast<int32_t>(blob);
    bridge.mProcessor->SetAssignment(7, 0, assignment);
    TestProcessor::Assignment volume;
    volume.mParamId = static_cast<int32_t>(VstId(Vst::kVolume));
    bridge.mProcessor->SetAssignment(8, 0, volume);
    HostBlock block(64);
    block.AddPoint(helper, 3, 0.5);
    // The next helper id is controller 8 on the same channel, the one assigned to Volume. Its
    // assignment keeps the default range, and 0.25 arrives as 0.25.
    block.AddPoint(helper + 1, 5, 0.25);
    block.Run(bridge);

    EXPECT_EQ(bridge.mProcessor->mLastOrigin[blob], -1); // never written
    bridge.mProcessor->GetInternalValue(blob, size, data);
    ASSERT_EQ(size, 8u);
    EXPECT_EQ(std::vector<uint8_t>(static_cast<const uint8_t*>(data), static_cast<const uint8_t*>(data) + size), before);
    // A float value is written as before.
    EXPECT_EQ(bridge.mProcessor->mLastOrigin[VstId(Vst::kVolume)], ProcessDataManager::kOriginFromAudio);
    EXPECT_FLOAT_EQ(bridge.mProcessor->GetVstParameterValue(VstId(Vst::kVolume)), 0.25f);
}

// ---------------------------------------------------------------------------------------------
// Slots 1 and 2

TEST(ProcessDataSlots, SlotOneZonesAndTransposition)
{
    Bridge bridge;
    bridge.mProcessor->GetDescProxy().SetInstrumentIndexForSlot(1, 1);
    bridge.mProcessor->InitReservedParamIds(1);
    ProcessDataManager& pdm = bridge.Pdm();
    // Packets accepted for slot 1 are written to this list, and the record's count says where the
    // next one goes. Replacing the record with a fresh one sets the count to 0, so the following
    // packets start again at the first entry.
    NorvaneMIDIPacket* list = pdm.GetStorage().mMidiInputBlockLists[1];
    auto set = [&](uint32_t inIndex, float inValue) {
        bridge.mProcessor->SetInternalValue(InternalId(inIndex), 4, &inValue, 2);
    };
    set(Internal::kSlot1Channel, 0.0f);
    set(Internal::kSlot1LowNote, 0.0f);
    set(Internal::kSlot1HighNote, 1.0f);
    set(Internal::kSlot1Transpose, ItemValue(12, 25));
    set(Internal::kSlot1Octave, ItemValue(3, 7));
    // The settings so far are neutral: all channels, the full key range, item 12 of 25 for no
    // transposition and item 3 of 7 for no octave shift.
    NorvaneProcessData record;

    // Transposed at the note-on; the note-off follows the note that was sent.
    set(Internal::kSlot1Transpose, ItemValue(14, 25));
    // Item 14 is two above the neutral 12, so note 60 goes in as 62.
    pdm.ProcessMidiEventInSlots(1, record, Note(true, 60), false);
    set(Internal::kSlot1Transpose, ItemValue(17, 25));
    // The transposition is now +5, which would send the release as 65 and leave 62 sounding. The
    // release has to repeat the note that was really sent.
    pdm.ProcessMidiEventInSlots(1, record, Note(false, 60, 0), false);
    ASSERT_EQ(record.mMidiInputCount, 2);
    EXPECT_EQ(list[0].mStatus, 0x90);
    EXPECT_EQ(list[0].mData1, 62);
    EXPECT_EQ(list[1].mStatus, 0x80);
    EXPECT_EQ(list[1].mData1, 62);

    // A key zone of 48 to 72: a note-on below never sounds, its note-off passes.
    set(Internal::kSlot1Transpose, ItemValue(12, 25));
    set(Internal::kSlot1LowNote, ItemValue(48, 128));
    set(Internal::kSlot1HighNote, ItemValue(72, 128));
    record = NorvaneProcessData();
    pdm.ProcessMidiEventInSlots(1, record, Note(true, 40), false);
    pdm.ProcessMidiEventInSlots(1, record, Note(false, 40, 0), false);
    // Note 40 lies below the zone, so its note-on is dropped. The note-off is let through
    // regardless, so that a zone moved while a key is held cannot leave a note hanging.
    ASSERT_EQ(record.mMidiInputCount, 1);
    EXPECT_EQ(list[0].mStatus, 0x80);
    EXPECT_EQ(list[0].mData1, 40);

    // A channel: host notes of other channels are dropped, keyboard notes take it.
    set(Internal::kSlot1Channel, ItemValue(3, 17));
    record = NorvaneProcessData();
    pdm.ProcessMidiEventInSlots(1, record, Note(true, 60, 100, 0), false);
    pdm.ProcessMidiEventInSlots(1, record, Note(true, 61, 100, 2), false);
    pdm.ProcessMidiEventInSlots(1, record, Note(true, 62, 100, 0), true);
    // Item 3 of 17 stands for channel index 2. The host note on channel 0 is dropped and the one
    // on channel 2 passes, while the keyboard note, marked by the last argument, is moved from
    // channel 0 to channel 2.
    ASSERT_EQ(record.mMidiInputCount, 2);
    EXPECT_EQ(list[0].mStatus, 0x92);
    EXPECT_EQ(list[1].mStatus, 0x92);
    EXPECT_EQ(list[1].mData1, 62);

    // Nothing reaches slot 1 while the first mapping mode is in progress.
    MacroPages pages;
    pages.SetMappingInProgress(ParamMappingMgr::kMappingModeAssign, true);
    const uint64_t handle = InProcessHandles::Register(static_cast<ParamMappingMgr*>(&pages));
    bridge.mProcessor->SetMappingMgrHandle(handle);
    record = NorvaneProcessData();
    // This same note was accepted a moment ago, so the mapping mode is the only thing that can
    // keep it out.
    pdm.ProcessMidiEventInSlots(1, record, Note(true, 61, 100, 2), false);
    EXPECT_EQ(record.mMidiInputCount, 0);
    InProcessHandles::Unregister(handle);

    // Without an instrument in the slot nothing goes in; a note beyond 127 never does.
    bridge.mProcessor->SetMappingMgrHandle(0);
    set(Internal::kSlot1Channel, 0.0f);
    // Note-offs pass the key zone, so this one shows that the limit of 127 is a separate check
    // that holds for them too.
    pdm.ProcessMidiEventInSlots(1, record, Note(false, 200, 0), false);
    EXPECT_EQ(record.mMidiInputCount, 0);
    // Index -1 empties the slot. Note 60 lies inside the key zone and all channels are allowed
    // again, so the missing instrument alone stops it.
    bridge.mProcessor->GetDescProxy().SetInstrumentIndexForSlot(1, -1);
    pdm.ProcessMidiEventInSlots(1, record, Note(true, 60), false);
    EXPECT_EQ(record.mMidiInputCount, 0);
}

// ---------------------------------------------------------------------------------------------
// Tear-down

TEST(ProcessDataTearDown, AFullOutputRingHoldsTheSlotsOutputsUntilTheNextTick)
{
    ScopedLogCapture log;
    Bridge bridge;
    bridge.mProcessor->connect(&bridge.mController);
    ProcessDataManager& pdm = bridge.Pdm();
    ParameterPacket filler;
    filler.mParamId = static_cast<int32_t>(VstId(Vst::kVolume));
    // Fills the ring to its last place, so the first output of the block below already finds no
    // room.
    for (int i = 0; i < 512; ++i)
        ASSERT_TRUE(pdm.AddParameterPacketOnOutputQueue(filler, 0));

    HostBlock block(256);
    block.AddNote(true, 60, 1.0f, 0);
    block.Run(bridge);
    EXPECT_TRUE(pdm.IsParamOutputQueueFull(0));
    EXPECT_TRUE(HasMessage(log, "No more space available in the parameter output queue"));

    // The next block does not try again.
    log.Clear();
    block.mEvents.Clear();
    // The flag is still set, so this block skips the outputs altogether; a new attempt would log
    // the same line again.
    block.Run(bridge);
    EXPECT_TRUE(pdm.IsParamOutputQueueFull(0));
    // Fetched once so that both iterators of the count below belong to the same list.
    const auto lines = log.Messages();
    EXPECT_EQ(std::count_if(lines.begin(), lines.end(),
                            [](const std::string& m) { return m.find("No more space") != std::string::npos; }),
              0);

    // The tick drains the ring and clears the flag; the outputs flow again.
    pdm.timerCallback();
    EXPECT_FALSE(pdm.IsParamOutputQueueFull(0));
    // Drops the fillers just delivered, so the output level looked for below can only come from
    // the block that follows.
    bridge.mController.mMessages.clear();
    block.Run(bridge);
    pdm.timerCallback();
    EXPECT_NE(FindMessage(bridge.mController, InternalId(Internal::kOutputLevel)), nullptr);
}
