// The test host against its fixture plug-in: loading, creation and connection, processing with
// parameter changes and events, state, edits reported through the component handler, and the
// module's message thread driven by the host's run loop or by the module itself.
#include "FixtureIds.h"

#include "ComponentHandler.h"
#include "HostApplication.h"
#include "Module.h"
#include "PluginInstance.h"
#include "RunLoop.h"

#include "pluginterfaces/vst/ivstattributes.h"
#include "pluginterfaces/vst/ivstmessage.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <thread>
#include <vector>

using namespace Steinberg;
using namespace Norvane::TestHost;
namespace Fixture = Norvane::TestHost::Fixture;

namespace {

const std::string kFixtureBundle = BRISQUEL_FIXTURE_BUNDLE;
// The longest wait, not a fixed delay: WaitFor returns as soon as its condition holds, so only a
// failing test spends the full ten seconds there.
constexpr int kWaitMs = 10000;

// The values of Norvane::Platform::ModuleMessageThread::Mode.
constexpr int32 kOwnThread = 1;
constexpr int32 kHostRunLoop = 2;

// Reads up to the terminating zero, so the text must have one. The result is a copy that gtest can
// compare by content, where two raw pointers would be compared by address.
std::u16string Text16(const Vst::TChar* inText)
{
    return std::u16string(reinterpret_cast<const char16_t*>(inText));
}

// A modifiable copy of an interface identifier (what IHostApplication::createInstance takes).
struct Iid
{
    // A temporary Iid lives until the end of the full expression, so its mData may be passed
    // straight into a call.
    explicit Iid(const FUID& inIid) { inIid.toTUID(mData); }
    TUID mData;
};

// Waits without pumping anything (the module's own thread runs).
template <typename Predicate>
bool WaitFor(Predicate inDone)
{
    // The steady clock keeps the limit right even if the system time is changed meanwhile.
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(kWaitMs);
    while (!inDone() && std::chrono::steady_clock::now() < end)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    // Asked once more after the deadline, so a condition that came true during the last sleep
    // still counts. The predicate therefore runs several times and must not change what it tests.
    return inDone();
}

// Each test gets its own hold on the module, a host context and an edit handler. The plug-in
// instance is left to the test, which calls Create once the host is set up as it needs.
class FixtureHost : public ::testing::Test
{
protected:
    void SetUp() override
    {
        std::string error;
        mModule = Module::Load(kFixtureBundle, error);
        ASSERT_TRUE(mModule) << error;
        mHost = owned(new HostApplication("Fixture Test Host"));
        mHandler = owned(new ComponentHandler);
    }

    // The instance goes first because its code lives in the library that the module holds. The
    // host and the handler are released later, with the fixture itself, so they are still there
    // while the instance shuts down.
    void TearDown() override
    {
        mInstance.reset();
        mModule.reset();
    }

    // Kept out of SetUp so that a test can name the host or give it a run loop before the plug-in
    // meets it. After a reset it can be called again for a fresh instance from the same module.
    void Create()
    {
        std::string error;
        mInstance = PluginInstance::Create(mModule, mHost, mHandler, error);
        ASSERT_TRUE(mInstance) << error;
    }

    // The fixture's state is the raw bytes of one struct, so it is copied only if the size matches
    // exactly. The result is a snapshot: call again after processing to see new counts.
    Fixture::ComponentState State()
    {
        std::vector<char> bytes;
        EXPECT_TRUE(mInstance->GetComponentState(bytes));
        Fixture::ComponentState state;
        EXPECT_EQ(bytes.size(), sizeof state);
        if (bytes.size() == sizeof state)
            std::memcpy(&state, bytes.data(), sizeof state);
        return state;
    }

    std::shared_ptr<Module> mModule;
    IPtr<HostApplication> mHost;
    IPtr<ComponentHandler> mHandler;
    std::unique_ptr<PluginInstance> mInstance;
};

} // namespace

TEST(TestHostModule, FindsTheLibraryInsideTheBundle)
{
    // The library takes the bundle's last path part without its extension: "Brisquel 2.vst3"
    // becomes "Brisquel 2.so". A trailing slash must not leave an empty name or a double slash,
    // and a name without an extension is used whole.
    const std::pair<std::string, std::string> cases[] = {
        {"/a/b/Brisquel 2.vst3", "/a/b/Brisquel 2.vst3/Contents/x86_64-linux/Brisquel 2.so"},
        {"/a/b/Brisquel 2.vst3/", "/a/b/Brisquel 2.vst3/Contents/x86_64-linux/Brisquel 2.so"},
        {"Plain", "Plain/Contents/x86_64-linux/Plain.so"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Module::GetLibraryPathOfBundle(c.first), c.second);

    std::string error;
    EXPECT_FALSE(Module::Load("/nonexistent/Nothing.vst3", error));
    // The message has to name the library inside the bundle, not just the bundle that was asked
    // for.
    EXPECT_NE(error.find("Nothing.so"), std::string::npos) << error;
}

TEST_F(FixtureHost, ReadsTheFactory)
{
    PFactoryInfo info;
    ASSERT_TRUE(mModule->GetFactoryInfo(info));
    EXPECT_STREQ(info.vendor, Fixture::kVendor);
    const auto classes = mModule->GetClasses();
    ASSERT_EQ(classes.size(), 2u);
    TUID cid;
    // The lookup goes by class category and writes the id it finds into cid; an unknown category
    // answers false.
    ASSERT_TRUE(mModule->FindClass(kVstComponentControllerClass, cid));
    EXPECT_EQ(std::memcmp(cid, Fixture::kControllerClassId, sizeof(TUID)), 0);
    EXPECT_FALSE(mModule->FindClass("No Such Class", cid));
}

TEST_F(FixtureHost, CreatesAndConnectsBothHalves)
{
    // Must come before Create, so that the new instance meets this name and not the one from
    // SetUp. The component reports it back in its state.
    mHost->SetName("Brisquel Test Host");
    Create();
    EXPECT_FALSE(mInstance->IsSingleComponent());
    EXPECT_TRUE(mInstance->IsConnected());
    ASSERT_NE(mInstance->GetProcessor(), nullptr);

    const Fixture::ComponentState state = State();
    EXPECT_EQ(Text16(state.mHostName), u"Brisquel Test Host");
    // The controller greeted the component through the connection.
    EXPECT_EQ(state.mHelloMessages, 1);
    // Without a run loop from the host the module runs its own message thread, for both halves.
    EXPECT_EQ(state.mMessageThreadMode, kOwnThread);
    EXPECT_EQ(state.mMessageThreadClients, 2);

    // The component's buses.
    Vst::BusInfo bus{};
    ASSERT_EQ(mInstance->GetComponent()->getBusInfo(Vst::kAudio, Vst::kOutput, 0, bus), kResultOk);
    EXPECT_EQ(Text16(bus.name), u"Stereo Out");
    EXPECT_EQ(mInstance->GetComponent()->getBusCount(Vst::kEvent, Vst::kInput), 1);
}

TEST_F(FixtureHost, ProcessesParameterChangesAndEventsAtTheirOffsets)
{
    Create();
    ASSERT_TRUE(mInstance->StartProcessing(48000.0, 64));
    // One frame more than the 64 given to StartProcessing, so the block is refused. It must not
    // move the time either: the position checked below counts only 64 + 32 frames.
    EXPECT_EQ(mInstance->Process(65), kResultFalse);

    // The fixture's output follows its gain, so the samples on both sides of each offset show
    // where a change took hold: 0 at sample 15, 0.25 from 16, still 0.25 at 39, and 0.75 from 40
    // to the end.
    ASSERT_TRUE(mInstance->AddParameterChange(Fixture::kGainId, 16, 0.25));
    ASSERT_TRUE(mInstance->AddParameterChange(Fixture::kGainId, 40, 0.75));
    ASSERT_TRUE(mInstance->AddNoteOn(0, 60, 0.8f));
    ASSERT_TRUE(mInstance->AddNoteOn(8, 64, 0.5f));
    ASSERT_TRUE(mInstance->AddNoteOff(20, 60));
    ASSERT_EQ(mInstance->Process(64), kResultOk);
    for (int32 channel = 0; channel < 2; ++channel)
    {
        const float* out = mInstance->GetOutputChannel(0, channel);
        ASSERT_NE(out, nullptr);
        EXPECT_FLOAT_EQ(out[15], 0.0f);
        EXPECT_FLOAT_EQ(out[16], 0.25f);
        EXPECT_FLOAT_EQ(out[39], 0.25f);
        EXPECT_FLOAT_EQ(out[40], 0.75f);
        EXPECT_FLOAT_EQ(out[63], 0.75f);
    }
    // A channel or bus out of range gives null, so callers can test the pointer before they read.
    EXPECT_EQ(mInstance->GetOutputChannel(0, 2), nullptr);
    EXPECT_EQ(mInstance->GetOutputChannel(1, 0), nullptr);

    // The lists were handed over once.
    EXPECT_EQ(mInstance->GetInputParameterChanges().getParameterCount(), 0);
    EXPECT_EQ(mInstance->GetInputEvents().getEventCount(), 0);
    // A second block without new input keeps the last gain, 0.75. Had the lists been kept, their
    // two note-ons would be counted again and mNoteOns below would be 4.
    ASSERT_EQ(mInstance->Process(32), kResultOk);
    EXPECT_FLOAT_EQ(mInstance->GetOutputChannel(0, 1)[0], 0.75f);
    EXPECT_EQ(mInstance->GetProcessContext().projectTimeSamples, 96);

    const Fixture::ComponentState state = State();
    EXPECT_EQ(state.mNoteOns, 2);
    EXPECT_EQ(state.mNoteOffs, 1);
    // Only note-ons set the last pitch: 64 started at offset 8, and the later note-off at offset
    // 20 was for 60.
    EXPECT_EQ(state.mLastPitch, 64);

    mInstance->StopProcessing();
    EXPECT_FALSE(mInstance->IsProcessing());
    // Even a size that fits is refused once processing has stopped.
    EXPECT_EQ(mInstance->Process(16), kResultFalse);
}

TEST_F(FixtureHost, RestoresStatesThroughStreams)
{
    Create();
    ASSERT_TRUE(mInstance->StartProcessing(44100.0, 32));
    // This change travels with the audio block, so the component takes it up during Process and
    // its state can be read only after that.
    mInstance->AddParameterChange(Fixture::kGainId, 0, 0.4);
    ASSERT_EQ(mInstance->Process(32), kResultOk);
    std::vector<char> componentState;
    ASSERT_TRUE(mInstance->GetComponentState(componentState));
    // Set on the controller after the component's state was taken. The two saved states thus hold
    // different values, 0.4 and 0.9, and cannot be mistaken for each other below.
    ASSERT_TRUE(mInstance->GetController()->setParamNormalized(Fixture::kGainId, 0.9) == kResultOk);
    std::vector<char> controllerState;
    ASSERT_TRUE(mInstance->GetControllerState(controllerState));
    // With the first instance gone, the values checked from here on can come only from the saved
    // bytes.
    mInstance.reset();

    Create();
    ASSERT_TRUE(mInstance->SetComponentState(componentState));
    ASSERT_TRUE(mInstance->StartProcessing(44100.0, 32));
    // No parameter change is queued for this block, so the 0.4 in its output comes from the
    // restored state.
    ASSERT_EQ(mInstance->Process(32), kResultOk);
    EXPECT_FLOAT_EQ(mInstance->GetOutputChannel(0, 0)[31], 0.4f);
    // The component's state reaches the controller as a host gives it.
    ASSERT_TRUE(mInstance->SyncControllerWithComponent());
    EXPECT_DOUBLE_EQ(mInstance->GetController()->getParamNormalized(Fixture::kGainId), 0.4);
    // Applied after the sync, as the controller's own state replaces what it took from the
    // component: 0.4 becomes 0.9. In the other order it would end at 0.4.
    ASSERT_TRUE(mInstance->SetControllerState(controllerState));
    EXPECT_DOUBLE_EQ(mInstance->GetController()->getParamNormalized(Fixture::kGainId), 0.9);

    // Three bytes cannot be a whole state, and the component has to refuse them.
    EXPECT_FALSE(mInstance->SetComponentState(std::vector<char>(3, 'x')));
}

TEST_F(FixtureHost, PumpsTheModulesMessageThreadFromItsRunLoop)
{
    IPtr<RunLoop> loop = owned(new RunLoop);
    // Given before Create, so that the module finds the loop when its halves are made and does not
    // start a thread of its own.
    mHost->SetRunLoop(loop);
    Create();
    EXPECT_EQ(State().mMessageThreadMode, kHostRunLoop);
    EXPECT_GE(loop->GetDescriptorCount(), 1);
    // No timer: the module's loop wakes the host only through its descriptors.
    EXPECT_EQ(loop->GetTimerCount(), 0);

    // The controller makes its edit on JUCE's message thread: only the host's loop runs it, on
    // the thread that pumps.
    ASSERT_EQ(mInstance->GetController()->setParamNormalized(Fixture::kEchoId, 0.3), kResultOk);
    EXPECT_EQ(mHandler->GetEditCount(), 0u);
    // One edit makes three reports: begin, perform and end. The pump may stop only when all three
    // are there, since the list is read by index below.
    ASSERT_TRUE(loop->PumpUntil([&] { return mHandler->GetEditCount() == 3; }, kWaitMs));
    const auto edits = mHandler->GetEdits();
    EXPECT_EQ(edits[0].mKind, ComponentHandler::Kind::BeginEdit);
    EXPECT_EQ(edits[1].mKind, ComponentHandler::Kind::PerformEdit);
    EXPECT_EQ(edits[2].mKind, ComponentHandler::Kind::EndEdit);
    for (const auto& edit : edits)
    {
        // The value was written to kEchoId but comes back as an edit of kGainId, so these reports
        // cannot be mere copies of the call.
        EXPECT_EQ(edit.mId, Fixture::kGainId);
        EXPECT_EQ(edit.mThread, std::this_thread::get_id());
    }
    EXPECT_DOUBLE_EQ(edits[1].mValue, 0.3);

    // The last instance gone, the module leaves the host's loop.
    mInstance.reset();
    EXPECT_EQ(loop->GetDescriptorCount(), 0);
    EXPECT_EQ(loop->GetTimerCount(), 0);
}

TEST_F(FixtureHost, LetsTheModuleRunItsOwnMessageThreadWithoutRunLoop)
{
    Create();
    ASSERT_EQ(mInstance->GetController()->setParamNormalized(Fixture::kEchoId, 0.6), kResultOk);
    // This thread only sleeps and polls the count, so the edits can arrive only if another thread
    // makes them.
    ASSERT_TRUE(WaitFor([&] { return mHandler->GetEditCount() == 3; }));
    const auto edits = mHandler->GetEdits();
    EXPECT_DOUBLE_EQ(edits[1].mValue, 0.6);
    EXPECT_NE(edits[1].mThread, std::this_thread::get_id());
}

TEST(TestHostApplication, AnswersItsNameAndMakesMessages)
{
    IPtr<HostApplication> host = owned(new HostApplication);
    Vst::String128 name;
    // The name goes in as UTF-8 and comes out as UTF-16: the two bytes C3 A9 become the single
    // unit 00E9.
    host->SetName("Host \xC3\xA9t\xC3\xA9");
    ASSERT_EQ(host->getName(name), kResultOk);
    EXPECT_EQ(Text16(name), u"Host \u00E9t\u00E9");
    // A String128 has room for 128 units, so a name of 300 is cut to 127 plus the terminating
    // zero.
    host->SetName(std::string(300, 'n'));
    ASSERT_EQ(host->getName(name), kResultOk);
    EXPECT_EQ(Text16(name), std::u16string(127, u'n'));

    void* object = nullptr;
    ASSERT_EQ(host->createInstance(Iid(Vst::IMessage::iid).mData, Iid(Vst::IMessage::iid).mData, &object), kResultOk);
    // The new object arrives with one reference, which owned takes over without adding another.
    IPtr<Vst::IMessage> message = owned(static_cast<Vst::IMessage*>(object));
    message->setMessageID("Id");
    EXPECT_STREQ(message->getMessageID(), "Id");
    ASSERT_NE(message->getAttributes(), nullptr);
    ASSERT_EQ(host->createInstance(Iid(Vst::IAttributeList::iid).mData, Iid(Vst::IAttributeList::iid).mData, &object), kResultOk);
    // The temporary pointer takes the reference and releases it at once, as only the creation
    // matters here.
    owned(static_cast<Vst::IAttributeList*>(object));
    EXPECT_EQ(host->createInstance(Iid(Vst::IComponent::iid).mData, Iid(Vst::IComponent::iid).mData, &object), kNoInterface);
    // Before the failing call object still held the address of the released attribute list, so
    // null here shows that createInstance clears it.
    EXPECT_EQ(object, nullptr);

    // The run loop is offered only while the host has one.
    EXPECT_EQ(host->queryInterface(Linux::IRunLoop::iid, &object), kNoInterface);
    IPtr<RunLoop> loop = owned(new RunLoop);
    host->SetRunLoop(loop);
    ASSERT_EQ(host->queryInterface(Linux::IRunLoop::iid, &object), kResultOk);
    // Both sides are cast to the same interface, because a class with several bases can have a
    // different address for each.
    EXPECT_EQ(static_cast<Linux::IRunLoop*>(object), static_cast<Linux::IRunLoop*>(loop.get()));
    // A successful queryInterface adds a reference, which has to be given back by hand.
    static_cast<Linux::IRunLoop*>(object)->release();
    ASSERT_EQ(host->queryInterface(Vst::IPlugInterfaceSupport::iid, &object), kResultOk);
    static_cast<FUnknown*>(object)->release();
}

TEST(TestHostRunLoop, CallsReadyHandlersAndDueTimers)
{
    struct Handlers : public Linux::IEventHandler, public Linux::ITimerHandler
    {
        void PLUGIN_API onFDIsSet(Linux::FileDescriptor inFd) override
        {
            char byte = 0;
            // The byte must be taken out of the pipe. Otherwise the descriptor would stay
            // readable, the loop would call again, and the count would pass 1.
            [[maybe_unused]] const ssize_t got = ::read(inFd, &byte, 1);
            ++mEvents;
        }
        void PLUGIN_API onTimer() override { ++mTimers; }
        tresult PLUGIN_API queryInterface(const TUID, void**) override { return kNoInterface; }
        // The object lives on the stack, so references are not counted. It is declared before the
        // loop and therefore outlives it.
        uint32 PLUGIN_API addRef() override { return 1; }
        uint32 PLUGIN_API release() override { return 1; }
        int mEvents = 0;
        int mTimers = 0;
    } handlers;

    IPtr<RunLoop> loop = owned(new RunLoop);
    int pipe[2];
    ASSERT_EQ(::pipe(pipe), 0);
    EXPECT_EQ(loop->registerEventHandler(&handlers, pipe[0]), kResultOk);
    // The same handler on the same descriptor is refused the second time, as are a null handler
    // and, below, a timer interval of zero.
    EXPECT_EQ(loop->registerEventHandler(&handlers, pipe[0]), kResultFalse);
    EXPECT_EQ(loop->registerEventHandler(nullptr, pipe[0]), kInvalidArgument);
    EXPECT_EQ(loop->registerTimer(&handlers, 1), kResultOk);
    EXPECT_EQ(loop->registerTimer(&handlers, 0), kInvalidArgument);

    EXPECT_EQ(handlers.mEvents, 0);
    ASSERT_EQ(::write(pipe[1], "x", 1), 1);
    // One byte gives exactly one event, but a timer of 1 ms may fire more than once before the
    // loop returns, hence the looser test.
    EXPECT_TRUE(loop->PumpUntil([&] { return handlers.mEvents == 1 && handlers.mTimers >= 1; }, kWaitMs));

    EXPECT_EQ(loop->unregisterEventHandler(&handlers), kResultOk);
    EXPECT_EQ(loop->unregisterEventHandler(&handlers), kResultFalse);
    EXPECT_EQ(loop->unregisterTimer(&handlers), kResultOk);
    EXPECT_EQ(loop->GetDescriptorCount(), 0);
    EXPECT_EQ(loop->GetTimerCount(), 0);
    // A fresh byte makes the pipe readable again, so a registration left behind would show up as
    // an event in the next pump.
    ASSERT_EQ(::write(pipe[1], "x", 1), 1);
    // How often the timer fired varies from run to run, so its count is kept for comparison.
    const int timers = handlers.mTimers;
    EXPECT_EQ(loop->Pump(0), 0);
    EXPECT_EQ(handlers.mEvents, 1);
    EXPECT_EQ(handlers.mTimers, timers);
    ::close(pipe[0]);
    ::close(pipe[1]);
}

TEST(TestHostRunLoop, UnregisteringRemovesEveryRegistrationOfTheHandlerOrOnlyTheFirst)
{
    struct Handler : public Linux::IEventHandler
    {
        void PLUGIN_API onFDIsSet(Linux::FileDescriptor) override {}
        tresult PLUGIN_API queryInterface(const TUID, void**) override { return kNoInterface; }
        uint32 PLUGIN_API addRef() override { return 1; }
        uint32 PLUGIN_API release() override { return 1; }
    } handler, other;

    struct Case
    {
        RunLoop::Unregistering mUnregistering;
        std::vector<std::vector<int>> mLeft; // the descriptors left after each call
    };
    // The handler holds descriptors 7 and 8, the other one holds 9. Removing all leaves {9} after
    // one call; removing one per call drops 7 first, leaving {8, 9}, and then 8, leaving {9}.
    const Case cases[] = {
        {RunLoop::Unregistering::AllOfTheHandler, {{9}}},
        {RunLoop::Unregistering::OnePerCall, {{8, 9}, {9}}},
    };
    for (const Case& c : cases)
    {
        IPtr<RunLoop> loop = owned(new RunLoop(c.mUnregistering));
        // The descriptors are plain numbers here and need not be open, since this loop is never
        // pumped.
        ASSERT_EQ(loop->registerEventHandler(&handler, 7), kResultOk);
        ASSERT_EQ(loop->registerEventHandler(&handler, 8), kResultOk);
        ASSERT_EQ(loop->registerEventHandler(&other, 9), kResultOk);
        for (const std::vector<int>& left : c.mLeft)
        {
            EXPECT_EQ(loop->unregisterEventHandler(&handler), kResultOk);
            std::vector<int> descriptors = loop->GetDescriptors();
            // Sorted because the test is about which descriptors are left, not their order.
            std::sort(descriptors.begin(), descriptors.end());
            EXPECT_EQ(descriptors, left);
        }
        // Nothing of this handler is left, so the call fails although the other handler is still
        // registered.
        EXPECT_EQ(loop->unregisterEventHandler(&handler), kResultFalse);
    }
}
