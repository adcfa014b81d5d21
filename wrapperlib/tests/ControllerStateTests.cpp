// The edit controller's own state in the host's project: what getState writes, how setState reads
// and applies it, and the controller's share of the state handshake with the audio component.
#include "ControllerTestTools.h"
#include "../../jucenorvanelib/tests/BrowserViewRecorders.h"
#include "LogCapture.h"

#include "Params/ReservedParamNames.h"
#include "PresetBrowser/PresetBrowserController.h"
#include "Preset/PresetDataArchive.h"
#include "VST3/PluginPresetManager/PresetManager.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

using namespace ControllerTests;
using namespace Steinberg;
using ComponentTests::GetStateBytes;
using ComponentTests::SetStateBytes;
using Norvane::JuceNorvaneLib::PresetData;

namespace {

const std::string kArchiveHeader = "22 serialization::archive 10";

PresetData ReadBlob(const std::vector<char>& inBlob)
{
    PresetData preset;
    std::istringstream text(std::string(inBlob.begin(), inBlob.end()));
    Norvane::JuceNorvaneLib::ReadPresetDataFromStream(preset, text);
    return preset;
}

std::vector<char> WriteBlob(PresetData& ioPreset)
{
    std::ostringstream text;
    Norvane::JuceNorvaneLib::WritePresetDataToStream(text, ioPreset);
    const std::string bytes = text.str();
    return std::vector<char>(bytes.begin(), bytes.end());
}

// One initialised controller connected to a recording peer, on the product's parameter file
// (edited as a test asks), in a folder of its own.
class StateSide
{
public:
    explicit StateSide(const std::vector<std::pair<std::string, std::string>>& inEdits = {},
                       const std::string& inHostName = "")
    {
        mFolder.WriteParamFile(inEdits);
        if (!inHostName.empty())
            mHost.Context()->SetName(inHostName);
        EXPECT_EQ(mHost.Initialize(), kResultOk);
    }

    BaseController& Controller() { return *mHost.Controller(); }
    uint32_t IdOf(const std::string& inName)
    {
        uint32_t id = 0;
        EXPECT_TRUE(Controller().GetDescProxy().FindParamIdByName(0, inName, id)) << inName;
        return id;
    }
    float ValueOf(const std::string& inName) { return FloatOf(Controller().GetParameter(IdOf(inName))->GetValue()); }
    // A host-visible edit, as from the host's automation.
    void Edit(const std::string& inName, float inValue)
    {
        Controller().SetParamFromX(0, IdOf(inName), ParamValue(inValue));
        mHost.Pump();
    }
    std::vector<float> SyncValuesSent()
    {
        uint32_t syncId = 0;
        Controller().GetReservedParamId(ReservedParamIndex("StateSynchronisation"), syncId, 0);
        std::vector<float> values;
        for (const RecordingPeer::Message& message : mHost.Peer().Messages())
            if (message.mParamId == syncId)
                values.push_back(message.AsFloat());
        return values;
    }

    ControllerFolder mFolder;
    ControllerHost mHost;
};

} // namespace

// A blob written by one controller and given to a fresh one: the same values, identity and
// modified mark, and the handshake with the audio component: 0.1 out at once, the state-loading
// mark held until the component reports 0.4, then 0.2 back exactly once.
TEST(ControllerState, AStateRestoresValuesIdentityAndModifiedMarkInAnotherInstanceWithTheHandshake)
{
    std::vector<char> blob;
    PresetData exported;
    {
        StateSide source;
        source.Controller().GetPresetManager()->GetCurrentPreset().mId.mName = "Warm Room";
        source.Controller().GetPresetManager()->GetCurrentPreset().mId.mPackName = "Factory";
        source.Edit("Volume", 0.3f);
        source.Edit("Decay", 0.75f);
        ASSERT_TRUE(source.Controller().GetPresetManager()->IsModified());
        blob = GetStateBytes(source.Controller());
        ASSERT_FALSE(blob.empty());
        EXPECT_EQ(std::string(blob.begin(), blob.begin() + kArchiveHeader.size()), kArchiveHeader);
        EXPECT_EQ(blob.back(), '\n');
        exported = ReadBlob(blob);
        EXPECT_EQ(exported.mId.mName, "Warm Room");
        EXPECT_EQ(exported.mDataMap.at("__STATE__RESERVED__MODIFIED"), "1");
        EXPECT_FLOAT_EQ(exported.mFloatMap.at("Volume"), 0.3f);
        // The handshake's own parameter is never part of a state.
        EXPECT_EQ(exported.mFloatMap.count("StateSynchronisation"), 0u);
    }

    StateSide restored;
    BaseController& controller = restored.Controller();
    EXPECT_NE(restored.ValueOf("Volume"), 0.3f);
    LogCapture log("state notice\n");
    ASSERT_EQ(SetStateBytes(controller, blob), kResultOk);
    restored.mHost.Pump();

    EXPECT_FLOAT_EQ(restored.ValueOf("Volume"), 0.3f);
    EXPECT_FLOAT_EQ(restored.ValueOf("Decay"), 0.75f);
    const PresetData& current = controller.GetPresetManager()->GetCurrentPreset();
    EXPECT_EQ(current.mId.mName, "Warm Room");
    EXPECT_EQ(current.mId.mPackName, "Factory");
    EXPECT_TRUE(controller.GetPresetManager()->IsModified());
    EXPECT_TRUE(controller.IsHostStateRestored());
    EXPECT_TRUE(HasMessage(log, "[SYNCHRO] Controller state received host= Norvane Test Host"));

    // Waiting for the audio component.
    EXPECT_EQ(restored.SyncValuesSent(), std::vector<float>({0.1f}));
    EXPECT_TRUE(controller.IsStateLoading());
    EXPECT_EQ(controller.GetStateLoadingStatus(), 2);

    const uint32_t syncId = restored.IdOf("StateSynchronisation");
    const float processorDone = 0.4f;
    for (int tick = 0; tick < 3; ++tick) // the component repeats it every 20 ms until answered
    {
        ValueMessage message(syncId, &processorDone, sizeof processorDone);
        EXPECT_EQ(controller.notify(message.Get()), kResultOk);
    }
    restored.mHost.Pump();
    EXPECT_EQ(restored.SyncValuesSent(), std::vector<float>({0.1f, 0.2f}));
    EXPECT_FALSE(controller.IsStateLoading());
    EXPECT_EQ(controller.GetStateLoadingStatus(), 5);
    EXPECT_TRUE(HasMessage(log, "[SYNCHRO] C<-P : Processor done"));

    // Written again, the restored state says the same.
    const PresetData again = ReadBlob(GetStateBytes(controller));
    EXPECT_EQ(again.mFloatMap, exported.mFloatMap);
    EXPECT_EQ(again.mId.mName, exported.mId.mName);
    EXPECT_EQ(again.mDataMap.at("__STATE__RESERVED__MODIFIED"), "1");
}

// Without the handshake parameter the state is applied and finished before setState returns, and
// a blob that says "not modified" (or says nothing) leaves the preset unmodified.
TEST(ControllerState, WithoutTheHandshakeParameterTheStateIsDoneAtOnce)
{
    const std::pair<std::string, std::string> noSync = {
        "\t\t<param name=\"StateSynchronisation\" processor_paramname=\"DONT_TRANSMIT_TO_ENGINE\" savedinstate=\"0\" "
        "savedinpreset=\"0\" notsetmodified=\"1\" defaultvalnorm=\"0\" />\n",
        ""};
    for (const char* modified : {"0", ""})
    {
        StateSide source({noSync});
        source.Edit("Volume", 0.2f);
        PresetData preset = ReadBlob(GetStateBytes(source.Controller()));
        if (*modified)
            preset.mDataMap["__STATE__RESERVED__MODIFIED"] = modified;
        else
            preset.mDataMap.erase("__STATE__RESERVED__MODIFIED");

        StateSide restored({noSync});
        ASSERT_EQ(SetStateBytes(restored.Controller(), WriteBlob(preset)), kResultOk);
        EXPECT_FALSE(restored.Controller().IsStateLoading()) << modified;
        restored.mHost.Pump();
        EXPECT_FLOAT_EQ(restored.ValueOf("Volume"), 0.2f) << modified;
        EXPECT_FALSE(restored.Controller().GetPresetManager()->IsModified()) << modified;
        EXPECT_TRUE(restored.SyncValuesSent().empty()) << modified;
    }
}

// What cannot be a state: nothing happens to the controller's values, and the failures are
// reported as the host expects them.
TEST(ControllerState, NoStreamEmptyStreamsAndUnreadableBlobsChangeNothing)
{
    StateSide side;
    side.Edit("Volume", 0.6f);
    std::vector<char> blob = GetStateBytes(side.Controller());
    ASSERT_GT(blob.size(), kArchiveHeader.size());

    LogCapture log("state notice\n");
    EXPECT_EQ(side.Controller().getState(nullptr), kInvalidArgument);
    EXPECT_EQ(side.Controller().setState(nullptr), kResultOk);
    EXPECT_TRUE(HasMessage(log, "Empty state"));
    EXPECT_EQ(SetStateBytes(side.Controller(), {}), kResultOk);
    EXPECT_TRUE(HasMessage(log, "Size null"));

    // The preset's class version stands right after the archive header: made too high.
    const std::string versionField = kArchiveHeader + " 0 ";
    std::string bumped(blob.begin(), blob.end());
    ASSERT_EQ(bumped.compare(0, versionField.size(), versionField), 0) << bumped.substr(0, 60);
    bumped.replace(versionField.size(), bumped.find(' ', versionField.size()) - versionField.size(), "10");
    const std::vector<std::vector<char>> unreadable = {
        std::vector<char>(blob.begin(), blob.begin() + blob.size() / 2),
        std::vector<char>(bumped.begin(), bumped.end()),
        {'n', 'o', 't', ' ', 'a', ' ', 's', 't', 'a', 't', 'e'},
    };
    for (const std::vector<char>& bytes : unreadable)
    {
        EXPECT_EQ(SetStateBytes(side.Controller(), bytes), kResultFalse) << std::string(bytes.begin(), bytes.end());
        side.mHost.Pump();
        EXPECT_FLOAT_EQ(side.ValueOf("Volume"), 0.6f);
        EXPECT_FALSE(side.Controller().IsStateLoading());
    }
    // Each is still announced to the audio component, which may be waiting for it.
    EXPECT_EQ(side.SyncValuesSent(), std::vector<float>(unreadable.size(), 0.1f));
}

// After a host state the hardware-controller choice stored in the state is taken up again, except
// in the maker's stand-alone application.
TEST(ControllerState, TheStoredHardwareControllerIsReloadedExceptInTheStandaloneHost)
{
    struct Case
    {
        std::string mHostName;
        std::string mExpectedConfig;
    };
    for (const Case& c : {Case{"", "Keys 49"}, Case{"Standalone Norvane", ""}})
    {
        StateSide side({}, c.mHostName);
        PresetData preset = ReadBlob(GetStateBytes(side.Controller()));
        std::string name = "Keys 49";
        name.resize(32, '\0');
        preset.mDataMap["MidiControllerName"] = name;
        const uint32_t controllerParam = side.IdOf("MIDI Controller");
        const float before = side.ValueOf("MIDI Controller");

        // The name is applied on the message thread after the choice is read: the state is given
        // twice, as a host reopening a project after saving it does.
        ASSERT_EQ(SetStateBytes(side.Controller(), WriteBlob(preset)), kResultOk);
        side.mHost.Pump();
        ASSERT_EQ(SetStateBytes(side.Controller(), WriteBlob(preset)), kResultOk);
        side.mHost.Pump();
        EXPECT_EQ(side.Controller().GetControllerName(), c.mExpectedConfig) << c.mHostName;
        // No item of "MIDI Controller" carries that name: it stays as it was.
        EXPECT_EQ(FloatOf(side.Controller().GetParameter(controllerParam)->GetValue()), before) << c.mHostName;
    }
}

// ---------------------------------------------------------------------------------------------
// The handshake whatever the host gives, and the restore seen at once from any thread

namespace {

// The audio component's side as the real one answers: every "controller state loading" is
// answered at once with "processor state loaded" (the component's state is in place). Records
// every value message it receives.
class AnsweringPeer : public Vst::IConnectionPoint
{
public:
    AnsweringPeer(BaseController& inController, uint32_t inSyncId) : mController(inController), mSyncId(inSyncId) {}

    tresult PLUGIN_API connect(Vst::IConnectionPoint*) override { return kResultOk; }
    tresult PLUGIN_API disconnect(Vst::IConnectionPoint*) override { return kResultOk; }
    tresult PLUGIN_API notify(Vst::IMessage* inMessage) override
    {
        mRecorder.notify(inMessage);
        const std::vector<RecordingPeer::Message> messages = mRecorder.Messages();
        if (!messages.empty() && messages.back().mParamId == mSyncId && messages.back().AsFloat() == 0.1f)
            ReportDone();
        return kResultOk;
    }
    tresult PLUGIN_API queryInterface(const TUID inIid, void** outObject) override
    {
        return mRecorder.queryInterface(inIid, outObject) == kResultOk ? (*outObject = this, kResultOk) : kNoInterface;
    }
    uint32 PLUGIN_API addRef() override { return 1; }
    uint32 PLUGIN_API release() override { return 1; }

    // The component's "state loaded", as its timer repeats it.
    void ReportDone()
    {
        const float done = 0.4f;
        ValueMessage message(mSyncId, &done, sizeof done);
        mController.notify(message.Get());
    }
    std::vector<float> SyncValues()
    {
        std::vector<float> values;
        for (const RecordingPeer::Message& message : mRecorder.Messages())
            if (message.mParamId == mSyncId)
                values.push_back(message.AsFloat());
        return values;
    }

private:
    BaseController& mController;
    uint32_t mSyncId;
    RecordingPeer mRecorder;
};

// A controller connected to an answering component.
class AnsweredSide : public StateSide
{
public:
    AnsweredSide() : mAnswering(Controller(), IdOf("StateSynchronisation"))
    {
        Controller().disconnect(&mHost.Peer());
        Controller().connect(&mAnswering);
    }
    ~AnsweredSide() { Controller().disconnect(&mAnswering); }

    AnsweringPeer mAnswering;
};

// The host's side of a controller whose restores it watches: takes what the reader gives at each
// request to read the values again, and counts the edits.
class ReadingHandler : public Vst::IComponentHandler
{
public:
    tresult PLUGIN_API beginEdit(Vst::ParamID) override { return kResultOk; }
    tresult PLUGIN_API performEdit(Vst::ParamID, Vst::ParamValue) override
    {
        ++mPerformed;
        return kResultOk;
    }
    tresult PLUGIN_API endEdit(Vst::ParamID) override { return kResultOk; }
    tresult PLUGIN_API restartComponent(int32 inFlags) override
    {
        if (inFlags & Vst::kParamValuesChanged)
            mThreads.push_back(std::this_thread::get_id());
        if ((inFlags & Vst::kParamValuesChanged) && mRead)
            mReadValues.push_back(mRead());
        return kResultOk;
    }
    tresult PLUGIN_API queryInterface(const TUID inIid, void** outObject) override
    {
        QUERY_INTERFACE(inIid, outObject, FUnknown::iid, Vst::IComponentHandler)
        QUERY_INTERFACE(inIid, outObject, Vst::IComponentHandler::iid, Vst::IComponentHandler)
        *outObject = nullptr;
        return kNoInterface;
    }
    uint32 PLUGIN_API addRef() override { return 1; }
    uint32 PLUGIN_API release() override { return 1; }

    std::function<double()> mRead;
    // Written on the message thread only.
    std::vector<double> mReadValues;
    std::vector<std::thread::id> mThreads;
    std::atomic<int> mPerformed{0};
};

std::vector<char> StateWithVolume(float inVolume)
{
    StateSide source;
    source.Edit("Volume", inVolume);
    return GetStateBytes(source.Controller());
}

// Runs inWork on a thread of its own while this thread (the message thread) keeps pumping.
void OnAnotherThread(StateSide& ioSide, const std::function<void()>& inWork)
{
    std::atomic<bool> done{false};
    std::thread worker([&] {
        inWork();
        done = true;
    });
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (!done && std::chrono::steady_clock::now() < deadline)
    {
        ioSide.mHost.Pump();
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    worker.join();
}

} // namespace

// The component answers the announcement while the controller is still applying its state: the
// answer is kept and the handshake ends, once, before setState returns. Later repeats of the
// component's report change nothing.
TEST(ControllerState, TheProcessorsAnswerDuringTheRestoreEndsTheHandshakeOnce)
{
    const std::vector<char> blob = StateWithVolume(0.3f);
    AnsweredSide side;
    LogCapture log("state notice\n");
    ASSERT_EQ(SetStateBytes(side.Controller(), blob), kResultOk);
    EXPECT_EQ(side.mAnswering.SyncValues(), std::vector<float>({0.1f, 0.2f}));
    EXPECT_EQ(side.Controller().GetStateLoadingStatus(), 5);
    EXPECT_FALSE(side.Controller().IsStateLoading());
    EXPECT_FLOAT_EQ(side.ValueOf("Volume"), 0.3f);
    side.mAnswering.ReportDone();
    side.mAnswering.ReportDone();
    EXPECT_EQ(side.mAnswering.SyncValues(), std::vector<float>({0.1f, 0.2f}));
}

// Whatever half of a restore fails or is missing, the component gets its answer: a controller
// state that cannot be read still runs the handshake (the controller keeps its values and answers
// the failure), and a component state with no controller state after it is answered from the
// component's second report (the first may cross the host's next call).
TEST(ControllerState, TheProcessorIsAnsweredWhenTheControllerHalfFailsOrIsMissing)
{
    const std::vector<char> blob = StateWithVolume(0.3f);
    {
        AnsweredSide side;
        side.Edit("Volume", 0.7f);
        LogCapture log("state notice\n");
        EXPECT_EQ(SetStateBytes(side.Controller(), std::vector<char>(blob.begin(), blob.begin() + blob.size() / 2)),
                  kResultFalse);
        side.mHost.Pump();
        EXPECT_EQ(side.mAnswering.SyncValues(), std::vector<float>({0.1f, 0.2f}));
        EXPECT_FLOAT_EQ(side.ValueOf("Volume"), 0.7f);
        EXPECT_FALSE(side.Controller().IsStateLoading());
        EXPECT_TRUE(HasMessage(log, "[SYNCHRO] Controller state failed, the previous one stays"));
    }
    {
        AnsweredSide side;
        LogCapture log("state notice\n");
        ASSERT_EQ(SetStateBytes(side.Controller(), blob), kResultOk); // an earlier, complete restore
        EXPECT_EQ(ComponentTests::SetComponentStateBytes(side.Controller(), blob), kResultOk);
        side.mAnswering.ReportDone();
        EXPECT_EQ(side.mAnswering.SyncValues(), std::vector<float>({0.1f, 0.2f}));
        side.mAnswering.ReportDone();
        EXPECT_EQ(side.mAnswering.SyncValues(), std::vector<float>({0.1f, 0.2f, 0.2f}));
        EXPECT_TRUE(HasMessage(log, "[SYNCHRO] C<-P : no controller state came with the processor state"));

        // The usual restore: the component's report before the controller's state is not answered
        // on its own; the handshake of the controller's state ends once.
        EXPECT_EQ(ComponentTests::SetComponentStateBytes(side.Controller(), blob), kResultOk);
        side.mAnswering.ReportDone();
        ASSERT_EQ(SetStateBytes(side.Controller(), blob), kResultOk);
        side.mAnswering.ReportDone();
        EXPECT_EQ(side.mAnswering.SyncValues(), std::vector<float>({0.1f, 0.2f, 0.2f, 0.1f, 0.2f}));
    }
}

// A state given on another thread than the message thread is applied there, and the restored
// values are in place when setState returns on the host's thread.
TEST(ControllerState, AStateGivenOnAnotherThreadIsInPlaceWhenSetStateReturns)
{
    const std::vector<char> blob = StateWithVolume(0.3f);
    StateSide side;
    side.Edit("Volume", 0.7f);
    tresult result = kResultFalse;
    float readAtOnce = -1.0f;
    std::thread::id restoring;
    size_t editsAtReturn = 0;
    OnAnotherThread(side, [&] {
        restoring = std::this_thread::get_id();
        result = SetStateBytes(side.Controller(), blob);
        readAtOnce = static_cast<float>(side.Controller().getParamNormalized(side.IdOf("Volume")));
        editsAtReturn = side.mHost.Handler().GetEditCount();
    });
    EXPECT_EQ(result, kResultOk);
    EXPECT_FLOAT_EQ(readAtOnce, 0.3f);
    // The host's own value is no edit: before setState returns, the host is asked on its own
    // thread to read the values again.
    bool told = false;
    const std::vector<Norvane::TestHost::ComponentHandler::Edit> edits = side.mHost.Handler().GetEdits();
    for (size_t i = 0; i < edits.size(); ++i)
    {
        EXPECT_NE(edits[i].mKind, Norvane::TestHost::ComponentHandler::Kind::PerformEdit) << edits[i].mId;
        if (edits[i].mKind == Norvane::TestHost::ComponentHandler::Kind::RestartComponent &&
            (edits[i].mFlags & Vst::kParamValuesChanged))
        {
            told = true;
            EXPECT_EQ(edits[i].mThread, restoring);
            EXPECT_LT(i, editsAtReturn);
        }
    }
    EXPECT_TRUE(told);
}

// The threads something was called on, in order.
class ThreadLog
{
public:
    void Record()
    {
        const std::lock_guard<std::mutex> lock(mMutex);
        mThreads.push_back(std::this_thread::get_id());
    }
    std::vector<std::thread::id> Threads()
    {
        const std::lock_guard<std::mutex> lock(mMutex);
        return mThreads;
    }

private:
    std::mutex mMutex;
    std::vector<std::thread::id> mThreads;
};

// A toolbar that keeps the threads it was told of a changed preset list on.
class ThreadRecordingToolbar : public PresetTests::RecordingToolbarView
{
public:
    void OnPresetListChanged() override { mLog.Record(); }
    std::vector<std::thread::id> Threads() { return mLog.Threads(); }

private:
    ThreadLog mLog;
};

// With the browser made, a state given on another thread shows its preset in the browser's views
// on the message thread, where they are drawn.
TEST(ControllerState, AStateGivenOnAnotherThreadIsShownInTheBrowserOnTheMessageThread)
{
    const std::vector<char> blob = StateWithVolume(0.3f);
    ThreadRecordingToolbar toolbar; // outlives the controller's browser
    StateSide side;
    auto* browser = new Norvane::JuceNorvaneLib::PresetBrowserController("", side.Controller().GetPresetManager(),
                                                                         {}, true, true, false);
    side.Controller().GetPresetManager()->SetPresetBrowserController(browser);
    browser->SetToolbar(&toolbar);
    tresult result = kResultFalse;
    OnAnotherThread(side, [&] { result = SetStateBytes(side.Controller(), blob); });
    side.mHost.Pump();
    EXPECT_EQ(result, kResultOk);
    const std::vector<std::thread::id> threads = toolbar.Threads();
    ASSERT_FALSE(threads.empty());
    for (const std::thread::id& thread : threads)
        EXPECT_EQ(thread, std::this_thread::get_id());
}

// A controller that keeps the threads its state was read on.
class StateReadingController : public BaseController
{
public:
    void StateWritten(const PresetData&) override { mLog.Record(); }
    std::vector<std::thread::id> Threads() { return mLog.Threads(); }

private:
    ThreadLog mLog;
};

// The state a host asks for on a thread of its own is read on the message thread, where presets
// are loaded and saved (both change what the preset wrapper selects), and is whole.
TEST(ControllerState, AStateAskedForOnAnotherThreadIsReadOnTheMessageThread)
{
    ControllerFolder folder;
    folder.WriteParamFile();
    ControllerHost host;
    auto* controller = static_cast<StateReadingController*>(host.Create(new StateReadingController));
    ASSERT_EQ(host.Initialize(), kResultOk);
    host.Pump();
    const std::vector<char> here = GetStateBytes(*controller);
    std::vector<char> there;
    std::atomic<bool> done{false};
    std::thread asking([&] {
        there = GetStateBytes(*controller);
        done = true;
    });
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (!done && std::chrono::steady_clock::now() < deadline)
    {
        host.Pump();
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    asking.join();
    EXPECT_FALSE(there.empty());
    EXPECT_EQ(there, here);
    const std::vector<std::thread::id> threads = controller->Threads();
    ASSERT_EQ(threads.size(), 2u);
    for (const std::thread::id& thread : threads)
        EXPECT_EQ(thread, std::this_thread::get_id());
}

// A host that holds its message thread while another thread restores: setState stops waiting
// after its time-out, says so, and the state is applied once the message thread is free. Two
// states given one after the other before the message thread runs are both applied, in their
// order, neither is an edit, and the host is told of each on its message thread as it is applied.
// A named state with unsaved edits, applied later because the host held the message thread, ends
// as one applied at once: the preset shows modified, and the history from before it is gone.
TEST(ControllerState, AStateAppliedLaterKeepsItsModifiedMarkAndLeavesNoHistory)
{
    std::vector<char> blob;
    {
        StateSide source;
        source.Controller().GetPresetManager()->GetCurrentPreset().mId.mName = "Warm Room";
        source.Controller().GetPresetManager()->GetCurrentPreset().mId.mPackName = "Factory";
        source.Edit("Volume", 0.3f);
        ASSERT_TRUE(source.Controller().GetPresetManager()->IsModified());
        blob = GetStateBytes(source.Controller());
    }
    StateSide side;
    BaseController& controller = side.Controller();
    controller.SetParamFromX(9, side.IdOf("Decay"), ParamValue(0.75f));
    side.mHost.Pump();
    ASSERT_GT(controller.GetUndoSystem().GetNbTransactions(), 0);
    controller.SetStateApplyTimeout(std::chrono::milliseconds(100));
    LogCapture log("state warning\n");

    // The message thread (this one) runs nothing until the restore returned.
    tresult result = kResultFalse;
    std::thread restoring([&] { result = SetStateBytes(controller, blob); });
    restoring.join();
    side.mHost.Pump();
    ASSERT_EQ(result, kResultOk);
    ASSERT_TRUE(HasMessage(log, "[SYNCHRO] the message thread did not apply the state within 100 ms: it is applied later"));
    EXPECT_FLOAT_EQ(side.ValueOf("Volume"), 0.3f);
    EXPECT_EQ(controller.GetPresetManager()->GetCurrentPreset().mId.mName, "Warm Room");
    EXPECT_TRUE(controller.GetPresetManager()->IsModified());
    EXPECT_EQ(controller.GetUndoSystem().GetNbTransactions(), 0);
}

TEST(ControllerState, AMessageThreadHeldByTheHostGetsTheRestoreLaterInOrder)
{
    const std::vector<char> first = StateWithVolume(0.3f);
    const std::vector<char> second = StateWithVolume(0.6f);
    StateSide side;
    ReadingHandler reading;
    side.Controller().setComponentHandler(&reading);
    reading.mRead = [&side] { return side.ValueOf("Volume"); };
    side.Controller().SetStateApplyTimeout(std::chrono::milliseconds(100));
    LogCapture log("state warning\n");

    // The message thread (this one) runs nothing until both restores returned.
    std::vector<tresult> results;
    std::thread restoring([&] {
        results.push_back(SetStateBytes(side.Controller(), first));
        results.push_back(SetStateBytes(side.Controller(), second));
    });
    restoring.join();
    EXPECT_TRUE(reading.mReadValues.empty());
    side.mHost.Pump();
    EXPECT_EQ(results, std::vector<tresult>({kResultOk, kResultOk}));
    EXPECT_TRUE(HasMessage(log, "[SYNCHRO] the message thread did not apply the state within 100 ms: it is applied later"));
    EXPECT_EQ(reading.mPerformed.load(), 0);
    ASSERT_EQ(reading.mReadValues.size(), 2u);
    EXPECT_FLOAT_EQ(static_cast<float>(reading.mReadValues[0]), 0.3f);
    EXPECT_FLOAT_EQ(static_cast<float>(reading.mReadValues[1]), 0.6f);
    for (const std::thread::id thread : reading.mThreads)
        EXPECT_EQ(thread, std::this_thread::get_id());
    EXPECT_FLOAT_EQ(side.ValueOf("Volume"), 0.6f);
    side.Controller().setComponentHandler(&side.mHost.Handler());
}
