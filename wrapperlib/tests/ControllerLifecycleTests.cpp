// The edit controller's life: construction, initialize, terminate, its description files, units
// and program list.
#include "ControllerTestTools.h"
#include "EndedProcess.h"
#include "LogCapture.h"
#include "TestFiles.h"

#include "NorvaneProcessor/ContentLoader.h"
#include "Params/InstrumentParamDesc.h"
#include "VST3/BaseControllerMessageListener.h"
#include "NLookAndFeel.h"
#include "VST3/JuceGuiInit.h"
#include "juce/ModuleMessageThread.h"

#include "pluginterfaces/base/ustring.h"
#include "pluginterfaces/vst/ivstcomponent.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <future>
#include <mutex>
#include <string>
#include <vector>

#include <signal.h>

using namespace ControllerTests;
using namespace Steinberg;

namespace {

std::string ToUtf8(const Vst::TChar* inText)
{
    std::string text;
    for (size_t i = 0; inText[i]; ++i)
        text += static_cast<char>(inText[i]);
    return text;
}

// The mandatory internal parameter the controller posts at start-up.
constexpr uint32_t kAssignmentChangedId = 0x80000004u;

} // namespace

TEST(ControllerLifecycle, InitializeRunsItsStepsInOrderOnTheProductsFiles)
{
    ControllerFolder folder;
    folder.WriteParamFile();
    LogCapture log("init debug\ndescription notice\n");
    ControllerHost host;
    host.Create();

    ASSERT_EQ(host.Initialize(), kResultOk);
    EXPECT_TRUE(host.Controller()->IsInitialized());

    std::vector<std::string> expected = {"In : "};
    for (int step : {1, 2, 3, 4, 6, 7, 8, 9, 10, 11, 12, 13, 14})
        expected.push_back("[Controller] initialize step " + std::to_string(step) + ":");
    expected.push_back("Set Resources Folder to : " + folder.GetPath().string());
    for (int step : {15, 16, 17, 18, 19, 20, 21, 22, 23, 24, 26, 27, 28, 29, 31, 32, 33})
        expected.push_back("[Controller] initialize step " + std::to_string(step) + ":");
    expected.push_back("Out : ");
    const std::vector<int> positions = FindInOrder(log.mMessages, expected);
    for (size_t i = 0; i < expected.size(); ++i)
        EXPECT_GE(positions[i], 0) << "missing or out of order: " << expected[i];
    // Without a controllers file or an initial preset those steps do not run.
    for (int step : {5, 25, 30})
        EXPECT_EQ(FindInOrder(log.mMessages, {"initialize step " + std::to_string(step) + ":"})[0], -1);

    // The start-up values went through the mailbox to the parameter objects.
    const ParamValue* assignment = host.Controller()->GetParameter(kAssignmentChangedId)->GetValue();
    ASSERT_EQ(assignment->GetDataSize(), 24u);
    const void* data = nullptr;
    uint32_t size = 0;
    assignment->GetData(data, size);
    const auto* bytes = static_cast<const uint8_t*>(data);
    for (int i = 0; i < 12; ++i)
        EXPECT_EQ(bytes[i], 0xFF);
    float maximum = 0.0f;
    std::memcpy(&maximum, bytes + 16, 4);
    EXPECT_EQ(maximum, 1.0f);
}

TEST(ControllerLifecycle, SecondInitializeIsRefusedAndChangesNothingElse)
{
    ControllerFolder folder;
    folder.WriteParamFile();
    ControllerHost host;
    ASSERT_EQ(host.Initialize(), kResultOk);
    BaseController* controller = host.Controller();
    const int32 count = controller->getParameterCount();
    PresetManager* presetManager = controller->GetPresetManager();

    EXPECT_EQ(controller->initialize(host.Context()), kResultFalse);
    EXPECT_EQ(controller->getParameterCount(), count);
    EXPECT_EQ(controller->GetPresetManager(), presetManager);
    EXPECT_EQ(controller->getUnitCount(), 1);
    // Joining JUCE's GUI users again keeps one entry for the controller.
    EXPECT_EQ(GetJuceGuiUserCount(), 1u);
}

TEST(ControllerLifecycle, TerminateEndsTheGuiUseAndAllowsANewInitialize)
{
    ControllerFolder folder;
    folder.WriteParamFile();
    ControllerHost host;
    ASSERT_EQ(host.Initialize(), kResultOk);
    BaseController* controller = host.Controller();

    EXPECT_EQ(controller->terminate(), kResultOk);
    EXPECT_FALSE(controller->IsInitialized());
    EXPECT_EQ(controller->getParameterCount(), 0);
    EXPECT_EQ(controller->GetPresetManager(), nullptr);
    EXPECT_EQ(GetJuceGuiUserCount(), 0u);

    {
        // A second terminate finds nothing left to undo and says nothing about it.
        LogCapture log("internal error\n");
        EXPECT_EQ(controller->terminate(), kResultOk);
        EXPECT_TRUE(log.mMessages.empty());
    }

    EXPECT_EQ(controller->initialize(host.Context()), kResultOk);
    EXPECT_GT(controller->getParameterCount(), 0);
    EXPECT_NE(controller->GetPresetManager(), nullptr);
    EXPECT_EQ(controller->getUnitCount(), 1);
}

// A host without a run loop: the module's own thread delivers the mailbox while the host tears the
// controller down on its thread. A delivery under way ends before terminate goes on, and nothing
// reaches the controller after terminate, neither from the mailbox nor from the audio component.
TEST(ControllerLifecycle, TerminateWaitsForADeliveryUnderWayAndLetsNothingInAfterIt)
{
    ControllerFolder folder;
    folder.WriteParamFile();
    IPtr<Norvane::TestHost::HostApplication> context = owned(new Norvane::TestHost::HostApplication);
    IPtr<Vst::IEditController> edit = owned(static_cast<Vst::IEditController*>(BaseController::createInstance(nullptr)));
    auto* controller = static_cast<BaseController*>(edit.get());
    ASSERT_EQ(controller->initialize(context), kResultOk);
    ASSERT_TRUE(Norvane::Platform::ModuleMessageThread::Flush(10000));
    ASSERT_FALSE(juce::MessageManager::getInstance()->isThisTheMessageThread());

    // Blocks the message thread inside the delivery of the value 0.75 until told to finish.
    struct BlockingListener : IParamListener
    {
        void ParamChangedNotification(uint32_t, const ParamValue* inValue, uint32_t) override
        {
            ++mCalls;
            if (FloatOf(inValue) != 0.75f)
                return;
            mInside.set_value();
            mFinish.wait();
            Record("delivery ends");
        }
        void Record(const std::string& inEvent)
        {
            std::lock_guard<std::mutex> lock(mMutex);
            mEvents.push_back(inEvent);
        }
        std::atomic<int> mCalls{0};
        std::promise<void> mInside;
        std::shared_future<void> mFinish;
        std::mutex mMutex;
        std::vector<std::string> mEvents;
    } listener;
    std::promise<void> finish;
    listener.mFinish = finish.get_future().share();
    const uint32_t midiAssign = controller->GetMidiLearnParamId();
    controller->RegisterParamListener(midiAssign, &listener);

    controller->PostParamToMessageThread(BaseControllerMessageListener::kSetValue, 2, midiAssign, ParamValue(0.75f));
    ASSERT_EQ(listener.mInside.get_future().wait_for(std::chrono::seconds(20)), std::future_status::ready);
    auto terminated = std::async(std::launch::async, [&] {
        const tresult result = controller->terminate();
        listener.Record("terminated");
        return result;
    });
    EXPECT_EQ(terminated.wait_for(std::chrono::milliseconds(300)), std::future_status::timeout);
    finish.set_value();
    ASSERT_EQ(terminated.wait_for(std::chrono::seconds(20)), std::future_status::ready);
    EXPECT_EQ(terminated.get(), kResultOk);
    EXPECT_EQ(listener.mEvents, (std::vector<std::string>{"delivery ends", "terminated"}));
    EXPECT_FALSE(controller->IsCallGateOpen());

    const int calls = listener.mCalls;
    controller->PostParamToMessageThread(BaseControllerMessageListener::kSetValue, 2, midiAssign, ParamValue(0.5f));
    const float value = 1.0f;
    ValueMessage message(midiAssign, &value, sizeof value);
    EXPECT_EQ(controller->notify(message.Get()), kResultFalse);
    ASSERT_TRUE(Norvane::Platform::ModuleMessageThread::Flush(10000));
    EXPECT_EQ(listener.mCalls, calls);

    // A new initialize lets calls in again.
    ASSERT_EQ(controller->initialize(context), kResultOk);
    EXPECT_TRUE(controller->IsCallGateOpen());
    EXPECT_EQ(controller->notify(message.Get()), kResultOk);
    EXPECT_EQ(controller->terminate(), kResultOk);
}

namespace {

std::atomic<int> sChildrenEnded{0};

void CountChildEnd(int)
{
    ++sChildrenEnded;
}

} // namespace

// Starting and stopping a controller starts no child process (JUCE's Desktop runs one on Linux and
// closes its pipe twice) and leaves JUCE's default look-and-feel alone; the editor's request makes
// the module's look-and-feel the default, and the last controller's terminate takes it back.
TEST(ControllerLifecycle, InitializeFromAHostThreadRunsItsStepsOnTheMessageThread)
{
    ControllerFolder folder;
    folder.WriteParamFile();
    IPtr<Norvane::TestHost::HostApplication> context = owned(new Norvane::TestHost::HostApplication);
    IPtr<Vst::IEditController> edit = owned(static_cast<Vst::IEditController*>(BaseController::createInstance(nullptr)));
    auto* controller = static_cast<BaseController*>(edit.get());
    ASSERT_EQ(controller->initialize(context), kResultOk);
    ASSERT_FALSE(juce::MessageManager::getInstance()->isThisTheMessageThread());

    // The steps post the "no assignment" record to the message thread; running there, they find it
    // applied before initialize returns, and nothing of theirs races with the deliveries.
    BaseParameter* assignment =
        controller->GetParameter(kInternalParamBit | InternalParamIds::kParamIdMidiAssignmentChanged);
    ASSERT_NE(assignment, nullptr);
    const void* data = nullptr;
    uint32_t size = 0;
    assignment->GetValue()->GetData(data, size);
    ASSERT_EQ(size, 24u);
    const auto* bytes = static_cast<const uint8_t*>(data);
    EXPECT_TRUE(std::all_of(bytes, bytes + 12, [](uint8_t inByte) { return inByte == 0xFF; }));
    EXPECT_EQ(controller->terminate(), kResultOk);
}

TEST(ControllerLifecycle, TheLookAndFeelBecomesJucesDefaultOnlyWhenTheEditorAsks)
{
    struct sigaction counting{};
    counting.sa_handler = CountChildEnd;
    sigemptyset(&counting.sa_mask);
    struct sigaction previous{};
    ASSERT_EQ(::sigaction(SIGCHLD, &counting, &previous), 0);
    sChildrenEnded = 0;

    ControllerFolder folder;
    folder.WriteParamFile();
    {
        ControllerHost host;
        ASSERT_EQ(host.Initialize(), kResultOk);
        Norvane::Platform::ModuleMessageThread::Flush(2000);
        EXPECT_FALSE(IsDefaultLookAndFeelInstalled());
        EXPECT_EQ(host.Controller()->terminate(), kResultOk);
        Norvane::Platform::ModuleMessageThread::Flush(2000);
    }
    EXPECT_EQ(sChildrenEnded.load(), 0);

    {
        ControllerHost host;
        ASSERT_EQ(host.Initialize(), kResultOk);
        InstallDefaultLookAndFeel();
        Norvane::Platform::ModuleMessageThread::Flush(2000);
        EXPECT_TRUE(IsDefaultLookAndFeelInstalled());
        EXPECT_EQ(host.Controller()->terminate(), kResultOk);
        Norvane::Platform::ModuleMessageThread::Flush(2000);
        EXPECT_FALSE(IsDefaultLookAndFeelInstalled());
    }
    // Without a controller the request does nothing.
    InstallDefaultLookAndFeel();
    Norvane::Platform::ModuleMessageThread::Flush(2000);
    EXPECT_FALSE(IsDefaultLookAndFeelInstalled());
    ::sigaction(SIGCHLD, &previous, nullptr);
}

// An editor still open when its controller terminates keeps the look-and-feel it draws with; the
// editor's end deletes it.
TEST(ControllerLifecycle, AnOpenEditorKeepsTheLookAndFeelAfterTheLastControllerLeaves)
{
    using Norvane::JuceNorvaneLib::NLookAndFeel;
    ControllerFolder folder;
    folder.WriteParamFile();
    ControllerHost host;
    ASSERT_EQ(host.Initialize(), kResultOk);
    // An instance that shows no editor never makes it.
    EXPECT_FALSE(NLookAndFeel::HasInstance());
    auto editor = std::make_unique<NLookAndFeel::ScopedUser>();
    NLookAndFeel::GetInstance(); // the editor draws with it
    EXPECT_EQ(host.Controller()->terminate(), kResultOk);
    Norvane::Platform::ModuleMessageThread::Flush(2000);
    EXPECT_TRUE(NLookAndFeel::HasInstance());
    editor.reset();
    Norvane::Platform::ModuleMessageThread::Flush(2000);
    EXPECT_FALSE(NLookAndFeel::HasInstance());
}

TEST(ControllerLifecycle, ARefusedSecondInitializeDoesNotKeepTheControllerAmongTheGuiUsers)
{
    ControllerFolder folder;
    folder.WriteParamFile();
    {
        ControllerHost host;
        ASSERT_EQ(host.Initialize(), kResultOk);
        EXPECT_EQ(host.Controller()->initialize(host.Context()), kResultFalse);
    }
    EXPECT_EQ(GetJuceGuiUserCount(), 0u);
}

namespace {

// Records the MIDI config files the controller reads and writes.
class MidiConfigRecorder : public BaseController
{
public:
    bool LoadMIDIConfigs(const std::string& inPath) override
    {
        mLoaded.push_back(inPath);
        return true;
    }
    bool SaveMIDIConfigs(const std::string& inPath) override
    {
        mSaved.push_back(inPath);
        return true;
    }
    std::vector<std::string> mLoaded;
    std::vector<std::string> mSaved;
};


} // namespace

// The resources folder may lie in a read-only bundle: what the controller writes goes to the user
// folder, made on first use, and the MIDI configs it saves at terminate are the ones initialize
// reads after the shipped ones.
TEST(ControllerLifecycle, WritesIntoTheUserFolderOnlyAndSavesTheMidiConfigsWhereItReadsThem)
{
    ControllerFolder folder;
    folder.WriteParamFile();
    folder.WriteFile("plugin.prefmidi.xml", "<rootnode/>");
    const std::filesystem::path user = folder.GetUserFolder();
    std::filesystem::create_directories(user / "tmp");
    std::ofstream(user / "tmp" / "plugin.prefmidi.xml") << "<rootnode/>";
    const std::vector<std::string> resourcesBefore = testsupport::ListTree(folder.GetPath());

    ControllerHost host;
    auto* controller = new MidiConfigRecorder;
    host.Create(controller);
    ASSERT_EQ(host.Initialize(), kResultOk);
    const std::string userMidiConfigs = (user / "tmp" / "plugin.prefmidi.xml").string();
    EXPECT_EQ(controller->mLoaded,
              (std::vector<std::string>{(folder.GetPath() / "plugin.prefmidi.xml").string(), userMidiConfigs}));
    EXPECT_TRUE(std::filesystem::is_directory(user / "preset"));

    ASSERT_EQ(controller->terminate(), kResultOk);
    EXPECT_EQ(controller->mSaved, std::vector<std::string>{userMidiConfigs});
    EXPECT_TRUE(std::filesystem::is_regular_file(user / "tmp" / "plugin.pref.xml"));

    // Nothing beside the resources folder or inside it.
    EXPECT_EQ(testsupport::ListTree(folder.GetPath()), resourcesBefore);
    std::vector<std::string> besideResources;
    for (const auto& entry : std::filesystem::directory_iterator(folder.GetRoot()))
        besideResources.push_back(entry.path().filename().string());
    std::sort(besideResources.begin(), besideResources.end());
    EXPECT_EQ(besideResources, (std::vector<std::string>{"pd", "resources"}));
}

// A save cut short by a crash leaves its temporary beside the target: the next start removes it,
// and leaves the temporary of a save under way in a running process.
TEST(ControllerLifecycle, InitializeRemovesTheTemporariesOfInterruptedSaves)
{
    ControllerFolder folder;
    folder.WriteParamFile();
    const testsupport::SaveTemporaries files = testsupport::WriteSaveTemporaries(
        folder.GetUserFolder() / "tmp", [](pid_t inPid) { return "plugin.pref.xml.tmp" + std::to_string(inPid) + "_3"; });
    ASSERT_FALSE(files.mStale.empty());

    ControllerHost host;
    ASSERT_EQ(host.Initialize(), kResultOk);
    EXPECT_FALSE(std::filesystem::exists(files.mStale));
    EXPECT_TRUE(std::filesystem::exists(files.mUnderWay));
}

TEST(ControllerLifecycle, AParameterFileWithoutTheAssignmentParameterFailsToLoad)
{
    ControllerFolder folder;
    folder.WriteParamFile({{R"(<param name="ParamIdMidiAssignmentChanged" datasize="ASSIGNMENT_CHANGE_BYTES" processor_paramname="DONT_TRANSMIT_TO_ENGINE" notsetmodified="1" />)",
                            ""}});
    LogCapture log("description info\n");
    ControllerHost host;
    EXPECT_EQ(host.Initialize(), kResultFalse);
    EXPECT_FALSE(host.Controller()->IsInitialized());
    EXPECT_GE(FindInOrder(log.mMessages, {"[XML] Internal Params Mandatory (2147483652) shoud be ParamIdMidiAssignmentChanged but is CPU"})[0], 0);
}

TEST(ControllerLifecycle, ADescriptorTableWithoutTheAssignmentParameterStopsInitialize)
{
    // The table was read before (by another instance) and lacks the parameter: the controller's
    // own check stops the start-up.
    ControllerFolder folder;
    folder.WriteParamFile();
    {
        ContentLoader loader;
        ASSERT_EQ(loader.Load(folder.GetParamFilePath(), ""), 0);
    }
    InstrumentParamDescArray::GetInstance()->GetEntry(0).mInternalParamDescriptors.resize(4);
    LogCapture log("internal error\n");
    ControllerHost host;
    EXPECT_EQ(host.Initialize(), kResultFalse);
    EXPECT_GE(FindInOrder(log.mMessages, {"The parameter kParamIdMidiAssignmentChanged could not be retrieved. param file = " +
                                          folder.GetParamFilePath()})[0],
              0);
}

TEST(ControllerLifecycle, AMissingParameterFileIsReportedAtConstructionAndFailsInitialize)
{
    ControllerFolder folder; // no parameter file
    LogCapture log("description notice\n");
    ControllerHost host;
    host.Create();
    EXPECT_TRUE(host.Controller()->GetParamXMLPath().empty());
    const std::string name = ControllerFolder::ModuleBaseName() + ".xml";
    std::string text;
    for (const std::string& message : log.mMessages)
        text += message + "\n";
    size_t at = 0;
    for (const std::string& piece : {std::string("assert fail  => fileStatus\nat file : "),
                                     std::string("\n[XML] File not found, unlock and exit.\n[LOG] ## filename = ") + name +
                                         "\n[LOG] ## mParamXML = \n",
                                     std::string("There's no parameter actions XML."),
                                     "[LOG] ## filename_gui = " + ControllerFolder::ModuleBaseName() + "_gui.xml"})
    {
        at = text.find(piece, at);
        ASSERT_NE(at, std::string::npos) << piece;
    }
    EXPECT_EQ(host.Initialize(), kResultFalse);
}

TEST(ControllerDescriptionFiles, PathsFollowTheModuleName)
{
    ControllerFolder folder;
    folder.WriteParamFile();
    for (const char* file : {"Tonebay 4.xml", "Tonebay 4_actions.xml", "Tonebay 4_gui.xml", "tonebay 3.xml", "a.b.xml"})
        folder.WriteFile(file, "<rootnode/>");
    ControllerHost host;
    BaseController* controller = host.Create();
    const std::string base = folder.GetPath().string() + "/";

    struct Case
    {
        const char* mModuleName;
        std::string mParamXML;
        std::string mActionsXML;
    };
    const Case cases[] = {
        {"Tonebay 3.so", base + "Tonebay 4.xml", base + "Tonebay 4_actions.xml"},
        {"tonebay 3.so", base + "tonebay 3.xml", ""},
        {"a.b.so", base + "a.b.xml", ""},
    };
    for (const Case& test : cases)
    {
        SCOPED_TRACE(test.mModuleName);
        controller->SetDescriptionFileNames(test.mModuleName);
        EXPECT_EQ(controller->GetParamXMLPath(), test.mParamXML);
        if (!test.mActionsXML.empty())
            EXPECT_EQ(controller->GetActionsXMLPath(), test.mActionsXML);
    }
    EXPECT_EQ(controller->GetGUIXMLPath(), base + "Tonebay 4_gui.xml");
}

TEST(ControllerDescriptionFiles, ControllersFileIsTheOwnOrTheCommonOneBesideTheParameterFile)
{
    ControllerFolder folder;
    folder.WriteParamFile();
    ControllerHost host;
    BaseController* controller = host.Create();
    const std::string controllers = folder.GetPath().string() + "/controllers/";
    EXPECT_EQ(controller->GetControllersXMLPath(), "");

    folder.WriteFile("controllers/controllers-common.prefmidi.xml", "<rootnode/>");
    controller->SetDescriptionFileNames(ControllerFolder::ModuleBaseName());
    EXPECT_EQ(controller->GetControllersXMLPath(), controllers + "controllers-common.prefmidi.xml");

    folder.WriteFile("controllers/controllers.prefmidi.xml", "<rootnode/>");
    controller->SetDescriptionFileNames(ControllerFolder::ModuleBaseName());
    EXPECT_EQ(controller->GetControllersXMLPath(), controllers + "controllers.prefmidi.xml");
}

TEST(ControllerUnits, RootUnitAndAProgramListOf128Programs)
{
    ControllerFolder folder;
    folder.WriteParamFile();
    ControllerHost host;
    ASSERT_EQ(host.Initialize(), kResultOk);
    BaseController* controller = host.Controller();

    ASSERT_EQ(controller->getUnitCount(), 1);
    Vst::UnitInfo unit{};
    ASSERT_EQ(controller->getUnitInfo(0, unit), kResultOk);
    EXPECT_EQ(unit.id, 0);
    EXPECT_EQ(unit.parentUnitId, -1);
    EXPECT_EQ(ToUtf8(unit.name), "Root");
    EXPECT_EQ(unit.programListId, 0);

    ASSERT_EQ(controller->getProgramListCount(), 1);
    Vst::ProgramListInfo list{};
    ASSERT_EQ(controller->getProgramListInfo(0, list), kResultOk);
    EXPECT_EQ(list.id, 0);
    EXPECT_EQ(ToUtf8(list.name), "ProgramList");
    EXPECT_EQ(list.programCount, 128);
    Vst::String128 name{};
    for (int32 program : {0, 1, 8, 9, 98, 99, 127})
    {
        ASSERT_EQ(controller->getProgramName(0, program, name), kResultOk);
        EXPECT_EQ(ToUtf8(name), "ProgramChange" + std::to_string(program + 1));
    }
    EXPECT_EQ(controller->getProgramName(0, 128, name), kResultFalse);

    for (Vst::MediaType type : {Vst::MediaType(Vst::kAudio), Vst::MediaType(Vst::kEvent)})
        for (Vst::BusDirection direction : {Vst::BusDirection(Vst::kInput), Vst::BusDirection(Vst::kOutput)})
        {
            Vst::UnitID id = 99;
            EXPECT_EQ(controller->getUnitByBus(type, direction, 3, 5, id), kResultOk);
            EXPECT_EQ(id, 0);
        }
}

TEST(ControllerUnits, QuestionsOutsideTheListsAreAnsweredFalse)
{
    ControllerFolder folder;
    folder.WriteParamFile();
    ControllerHost host;
    ASSERT_EQ(host.Initialize(), kResultOk);
    BaseController* controller = host.Controller();
    Vst::UnitInfo unit{};
    // The SDK's own answer reads the unit list with at(): it would throw into the host.
    EXPECT_EQ(controller->getUnitInfo(1, unit), kResultFalse);
    EXPECT_EQ(controller->getUnitInfo(-1, unit), kResultFalse);

    controller->ClearUnitsAndProgramLists();
    EXPECT_EQ(controller->getUnitCount(), 0);
    EXPECT_EQ(controller->getProgramListCount(), 0);
    // Once the lists are gone, a program of the old list id is not read from them.
    Vst::String128 name{};
    EXPECT_EQ(controller->getProgramName(0, 0, name), kResultFalse);
    EXPECT_EQ(controller->getUnitInfo(0, unit), kResultFalse);
}
