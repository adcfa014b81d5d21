// The edit controller's connection point and its message-thread mailbox.
#include "ControllerTestTools.h"
#include "LogCapture.h"

#include "NorvaneProcessor/InProcessHandles.h"
#include "NorvaneProcessor/WrapperMessage.h"
#include "Params/ParamMappingMgr.h"
#include "VST3/PluginPresetManager/PresetManager.h"
#include "VST3/BaseControllerMessageListener.h"

#include "public.sdk/source/vst/hosting/hostclasses.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <thread>
#include <vector>

using namespace ControllerTests;
using namespace Steinberg;

namespace {

// Drives an edit controller the way a host and its audio component would: peers connect and
// disconnect, messages arrive through notify, and parameter changes are posted from other threads.
// The fixture writes a parameter file, initializes the host, then hands its controller to the
// tests. A change posted from another thread waits in a queue until Pump runs it on the test's
// thread, which acts as the message thread; a change posted from that thread applies at once. The
// last test builds its own host to see what happens before Initialize.
constexpr uint32_t kMidiAssign = 0x80000001u;
constexpr uint32_t kAssignmentChanged = 0x80000004u;
constexpr uint32_t kCpu = 0x80000005u;

// datasize gives the starting size of 8 bytes, while variablesize lets a later value be longer,
// such as the 4096 bytes posted from a thread below.
const char* const kExtraParams = R"(
		<param name="Blob" datasize="8" variablesize="1" transmittedtoprocessor="0" />)";

class ControllerConnection : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The file has to be written before Initialize, because the tests then look up names such
        // as "Blob" in the controller's parameter descriptions.
        mFolder.WriteParamFileWithExtraParams(kExtraParams);
        ASSERT_EQ(mHost.Initialize(), kResultOk);
        mController = mHost.Controller();
    }

    // An unknown name marks the test as failed but does not stop it, so the caller goes on with
    // the id it gets back.
    uint32_t IdOf(const std::string& inName)
    {
        uint32_t id = 0;
        EXPECT_TRUE(mController->GetDescProxy().FindParamIdByName(0, inName, id)) << inName;
        return id;
    }
    // Returns a copy, so bytes taken before a change can be compared with those after it. A null
    // data pointer gives an empty vector.
    std::vector<uint8_t> BytesOf(uint32_t inParamId)
    {
        const void* data = nullptr;
        uint32_t size = 0;
        mController->GetInternalValue(inParamId, size, data);
        const auto* bytes = static_cast<const uint8_t*>(data);
        return bytes ? std::vector<uint8_t>(bytes, bytes + size) : std::vector<uint8_t>();
    }

    // Members are destroyed in reverse order, so declaring the folder first makes it outlive the
    // host.
    ControllerFolder mFolder;
    ControllerHost mHost;
    BaseController* mController = nullptr;
};

// A message with an id and, optionally, one binary attribute.
IPtr<Vst::IMessage> MakeMessage(const char* inId, const char* inAttribute = nullptr, const void* inData = nullptr,
                                uint32 inSize = 0)
{
    // A new HostMessage already holds one reference; owned takes that one over instead of adding a
    // second, which would leak the message.
    IPtr<Vst::IMessage> message = owned(new Vst::HostMessage);
    message->setMessageID(inId);
    if (inAttribute)
        message->getAttributes()->setBinary(inAttribute, inData, inSize);
    return message;
}

} // namespace

TEST_F(ControllerConnection, TheFirstPeerStaysUntilItDisconnects)
{
    ControllerTests::RecordingPeer other;
    EXPECT_EQ(mController->connect(nullptr), kInvalidArgument);
    EXPECT_EQ(mController->connect(&other), kResultFalse); // the host's peer is connected
    EXPECT_EQ(mController->GetPeer(), &mHost.Peer());
    // Only the connected peer can disconnect: a stranger is refused and the host's peer stays in
    // place.
    EXPECT_EQ(mController->disconnect(&other), kResultFalse);
    EXPECT_EQ(mController->disconnect(&mHost.Peer()), kResultOk);
    EXPECT_EQ(mController->disconnect(&mHost.Peer()), kResultFalse);
    EXPECT_EQ(mController->GetPeer(), nullptr);
    EXPECT_EQ(mController->connect(&other), kResultOk);
    // This product is not the multi-instrument host: nothing but values goes to the processor.
    EXPECT_TRUE(other.MessageIds().empty());
    // The peer lives on this test's stack and the controller in the fixture, which outlives it, so
    // the connection must end here.
    EXPECT_EQ(mController->disconnect(&other), kResultOk);
}

TEST_F(ControllerConnection, ValuesFromTheProcessorReachTheParametersOnTheMessageThread)
{
    const float load = 0.375f;
    const ValueMessage cpu(kCpu, &load, sizeof load);
    EXPECT_EQ(mController->notify(cpu.Get()), kResultOk);
    mHost.Pump();
    EXPECT_FLOAT_EQ(mController->GetVstParameterValue(kCpu), 0.375f);

    // 24 bytes are accepted for this parameter; the next test sends 25 and is refused.
    std::vector<uint8_t> record(24, 0x42);
    const ValueMessage assignment(kAssignmentChanged, record.data(), 24);
    EXPECT_EQ(mController->notify(assignment.Get()), kResultOk);
    mHost.Pump();
    EXPECT_EQ(BytesOf(kAssignmentChanged), record);
}

TEST_F(ControllerConnection, ValuesThatDoNotFitTheirParameterAreRefused)
{
    const std::vector<uint8_t> before = BytesOf(kAssignmentChanged);
    const float cpuBefore = mController->GetVstParameterValue(kCpu);
    LogCapture log("internal error\n");

    // More bytes than the parameter declares, and too few for a float.
    std::vector<uint8_t> tooLong(4096, 0x77);
    EXPECT_FALSE(mController->ApplyParameterFromProcessor(tooLong.data(), 25, kAssignmentChanged));
    const uint8_t twoBytes[2] = {1, 2};
    EXPECT_FALSE(mController->ApplyParameterFromProcessor(twoBytes, 2, kCpu));
    // The size is right for a float here, so the refusal comes from the null pointer alone.
    EXPECT_FALSE(mController->ApplyParameterFromProcessor(nullptr, 4, kCpu));
    // Through notify the refusal is answered like any value message (the message itself was read).
    const ValueMessage message(kAssignmentChanged, tooLong.data(), 25);
    EXPECT_EQ(mController->notify(message.Get()), kResultOk);
    // The queue is run before comparing, otherwise a change still waiting in it would go
    // unnoticed.
    mHost.Pump();
    EXPECT_EQ(BytesOf(kAssignmentChanged), before);
    EXPECT_FLOAT_EQ(mController->GetVstParameterValue(kCpu), cpuBefore);

    // A message whose size field disagrees with its attribute is not read at all.
    std::vector<uint8_t> forged(8 + 4, 0);
    const uint32_t id = kCpu;
    const uint32_t claimed = 4000;
    // The record is 12 bytes: the id in bytes 0 to 3, the size in bytes 4 to 7, then 4 bytes of
    // data, against a claimed size of 4000.
    std::memcpy(forged.data(), &id, 4);
    std::memcpy(forged.data() + 4, &claimed, 4);
    const IPtr<Vst::IMessage> mismatch =
        MakeMessage(kWrapperMessageId, kWrapperParamAttribute, forged.data(), static_cast<uint32>(forged.size()));
    EXPECT_EQ(mController->notify(mismatch), kResultFalse);
    mHost.Pump();
    EXPECT_FLOAT_EQ(mController->GetVstParameterValue(kCpu), cpuBefore);
}

TEST_F(ControllerConnection, NoAddressReceivedInAMessageIsUsed)
{
    // A "ContToProc" message carries an in-process handle for the audio component; the controller
    // never reads it, whatever it holds.
    uint64_t handle = InProcessHandles::Register<ParamMappingMgr>(&mController->GetParamMappingMgr());
    // Tries a handle that is really registered, a raw object address and zero; the answer must be
    // the same for the three.
    for (uint64_t value : {handle, static_cast<uint64_t>(reinterpret_cast<uintptr_t>(mController)), uint64_t{0}})
    {
        const IPtr<Vst::IMessage> message = MakeMessage(kWrapperMessageId, kControllerToProcessorAttribute, &value, 8);
        // A new capture for each value, so a message logged for an earlier one cannot satisfy the
        // check.
        LogCapture log("message error\n");
        EXPECT_EQ(mController->notify(message), kResultFalse);
        EXPECT_GE(FindInOrder(log.mMessages, {"could not convert message"})[0], 0);
    }
    // The registered object belongs to the fixture's controller, so the entry is removed before
    // that controller goes away.
    InProcessHandles::Unregister(handle);
}

TEST_F(ControllerConnection, NotifyAnswersTextMessagesAndRefusesTheRest)
{
    LogCapture log("message error\n");
    const IPtr<Vst::IMessage> text = MakeMessage("TextMessage");
    text->getAttributes()->setString("Text", STR16("hello"));
    EXPECT_EQ(mController->notify(text), kResultOk);
    // Checked before the refused messages below, which write to this same capture.
    EXPECT_TRUE(log.mMessages.empty());

    EXPECT_EQ(mController->notify(nullptr), kResultFalse);
    EXPECT_EQ(mController->notify(MakeMessage("SomethingElse")), kResultFalse);
    const std::vector<int> found = FindInOrder(log.mMessages, {"input message ptr is null", "could not convert message"});
    EXPECT_GE(found[0], 0);
    EXPECT_GE(found[1], 0);
}

TEST_F(ControllerConnection, ChangesPostedFromAnotherThreadArriveLaterInOrderAndIntact)
{
    const uint32_t blob = IdOf("Blob");
    std::thread poster([this, blob] {
        auto buffer = std::make_unique<std::vector<uint8_t>>(4096);
        for (size_t i = 0; i < buffer->size(); ++i)
            (*buffer)[i] = static_cast<uint8_t>(i * 7);
        ParamValue big;
        big.SetData(buffer->data(), static_cast<int32_t>(buffer->size()));
        // The source bytes are freed before posting, so the value must hold its own copy. The
        // value itself ends with the thread, before the queue runs, so the queue cannot rely on it
        // either.
        buffer.reset();
        mController->PostParamToMessageThread(BaseControllerMessageListener::kSetParamFromX, 2, blob, big);
        // Three changes to one parameter make the order visible: only if 1.0 is applied last does
        // the final check hold.
        for (float value : {0.25f, 0.5f, 1.0f})
            mController->PostParamToMessageThread(BaseControllerMessageListener::kSetParamFromX, 2, kMidiAssign,
                                                  ParamValue(value));
    });
    // After the join the four posts have been made, yet nothing has pumped the queue, so the old
    // size can be checked without a race.
    poster.join();
    EXPECT_EQ(BytesOf(blob).size(), 8u); // not applied yet: the test's thread has not run the queue
    mHost.Pump();
    const std::vector<uint8_t> bytes = BytesOf(blob);
    // Stops here on a wrong size, since the loop below would pass without comparing anything if
    // the result were empty.
    ASSERT_EQ(bytes.size(), 4096u);
    for (size_t i = 0; i < bytes.size(); ++i)
        ASSERT_EQ(bytes[i], static_cast<uint8_t>(i * 7)) << i;
    EXPECT_FLOAT_EQ(mController->GetVstParameterValue(kMidiAssign), 1.0f);

    // Posted from the message thread, a change is applied before the call returns.
    mController->PostParamToMessageThread(BaseControllerMessageListener::kSetValue, 2, kMidiAssign, ParamValue(0.0f));
    EXPECT_FLOAT_EQ(mController->GetVstParameterValue(kMidiAssign), 0.0f);
}

TEST_F(ControllerConnection, TheEndOfAPreloadAppliesThePreloadedPreset)
{
    PresetManager* presets = mController->GetPresetManager();
    const uint32_t volume = IdOf("Volume");
    presets->mPreloadPreset.mFloatMap["Volume"] = 0.125f;
    presets->mPreloadPreset.mId.mName = "Night";
    presets->mPreloadPreset.mId.mPackName = "Factory";

    // At 0.5 the preloaded volume is applied but the current preset is not yet "Night"; at 1.0
    // below the name follows too. Neither call needs a Pump, being made on the message thread.
    mController->PostParamToMessageThread(BaseControllerMessageListener::kEndOfPreload, 2, 0, ParamValue(0.5f));
    EXPECT_FLOAT_EQ(mController->GetVstParameterValue(volume), 0.125f);
    EXPECT_NE(presets->GetCurrentPreset().mId.mName, "Night");

    // A different volume from the first round, so the check shows that the second call applied the
    // preset again.
    presets->mPreloadPreset.mFloatMap["Volume"] = 0.25f;
    mController->PostParamToMessageThread(BaseControllerMessageListener::kEndOfPreload, 2, 0, ParamValue(1.0f));
    EXPECT_FLOAT_EQ(mController->GetVstParameterValue(volume), 0.25f);
    EXPECT_EQ(presets->GetCurrentPreset().mId.mName, "Night");
    EXPECT_FALSE(presets->IsPresetLoading());
}

// Does without the fixture, whose SetUp would already have initialized the controller.
TEST(ControllerMailbox, NothingIsPostedBeforeInitialize)
{
    ControllerFolder folder;
    folder.WriteParamFile();
    ControllerHost host;
    BaseController* controller = host.Create();
    controller->PostParamToMessageThread(BaseControllerMessageListener::kSetParamFromX, 2, kMidiAssign, ParamValue(1.0f));
    const float load = 0.5f;
    EXPECT_TRUE(controller->ApplyParameterFromProcessor(&load, 4, kCpu)); // dropped, answered true
    ASSERT_EQ(host.Initialize(), kResultOk);
    // Had the early change been kept and applied during Initialize, this would read 1 instead of
    // 0.
    EXPECT_FLOAT_EQ(controller->GetVstParameterValue(kMidiAssign), 0.0f);
    EXPECT_FLOAT_EQ(controller->GetVstParameterValue(kCpu), 0.0f);
}
