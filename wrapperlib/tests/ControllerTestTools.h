#pragma once

// The edit controller as a host drives it, inside the test binary: a folder of its own holding the
// product's parameter file under the name the test binary's module implies (and any actions, GUI
// or controller files a test adds), a host context that offers a run loop, so that the test's
// thread is JUCE's message thread once the controller is initialised, and a recording component
// handler and processor connection.

#include "ComponentTestTools.h"
#include "Params/IParamManager.h"
#include "VST3/BaseController.h"

#include "ComponentHandler.h"
#include "HostApplication.h"
#include "RunLoop.h"

#include "pluginterfaces/base/smartpointer.h"
#include "pluginterfaces/vst/ivstmessage.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

namespace ControllerTests {

using namespace Norvane::WrapperLib;

// The instrument's resources for one test, in a new folder (see ComponentFolder), with the
// process's program data folder beside it while the folder lives.
class ControllerFolder : public ComponentTests::ComponentFolder
{
public:
    ControllerFolder();
    ~ControllerFolder();

    // The product's parameter file with each {text, replacement} applied once (once per folder).
    void WriteParamFile(const std::vector<std::pair<std::string, std::string>>& inEdits = {});
    // The product's parameter file with more internal parameters at the end of its list.
    void WriteParamFileWithExtraParams(const std::string& inExtraInternal);
    // Any file below the resources folder (folders are made).
    void WriteFile(const std::string& inRelativePath, const std::string& inText);
    // The product's actions file under the module's name, with the data files it reads.
    void WriteProductActionsFile();
    // The product's editor under the module's name, with its XML parts, images and fonts.
    void WriteProductEditorFiles();

    // The module's base name ("wrapperlib_tests"): the description files are this name + ".xml",
    // + "_actions.xml" and + "_gui.xml".
    static std::string ModuleBaseName();

    // The folder that holds the resources folder and everything a test makes.
    std::filesystem::path GetRoot() const { return GetPath().parent_path(); }

};

// The audio component's side of the connection: records the value messages it receives and keeps
// every message's id.
class RecordingPeer : public Steinberg::Vst::IConnectionPoint
{
public:
    struct Message
    {
        uint32_t mParamId;
        std::vector<uint8_t> mData;
        float AsFloat() const;
    };

    Steinberg::tresult PLUGIN_API connect(Steinberg::Vst::IConnectionPoint*) override { return Steinberg::kResultOk; }
    Steinberg::tresult PLUGIN_API disconnect(Steinberg::Vst::IConnectionPoint*) override { return Steinberg::kResultOk; }
    Steinberg::tresult PLUGIN_API notify(Steinberg::Vst::IMessage* inMessage) override;
    Steinberg::tresult PLUGIN_API queryInterface(const Steinberg::TUID inIid, void** outObject) override;
    Steinberg::uint32 PLUGIN_API addRef() override { return 1; }
    Steinberg::uint32 PLUGIN_API release() override { return 1; }

    std::vector<Message> Messages();
    std::vector<std::string> MessageIds();

private:
    std::mutex mMutex;
    std::vector<Message> mMessages;
    std::vector<std::string> mIds;
};

// The host of one controller: its context with a run loop and its component handler.
class ControllerHost
{
public:
    // inOfferRunLoop false: the context offers no run loop (JUCE runs on the module's own thread).
    explicit ControllerHost(bool inOfferRunLoop = true);
    ~ControllerHost();

    // A new controller (one reference, released by the host's destructor after terminate).
    BaseController* Create();
    // The same with a controller of the test's own class, which the host now holds.
    BaseController* Create(BaseController* inController);
    // initialize with the host context, then the handler and the connection to the peer.
    Steinberg::tresult Initialize();
    // Delivers what was posted to JUCE's message thread (the test's thread).
    void Pump();

    BaseController* Controller() const { return mController; }
    Norvane::TestHost::ComponentHandler& Handler() { return *mHandler; }
    RecordingPeer& Peer() { return mPeer; }
    Norvane::TestHost::HostApplication* Context() { return mContext; }
    Norvane::TestHost::RunLoop* Loop() { return mRunLoop; }

private:
    Steinberg::IPtr<Norvane::TestHost::RunLoop> mRunLoop;
    Steinberg::IPtr<Norvane::TestHost::HostApplication> mContext;
    Steinberg::IPtr<Norvane::TestHost::ComponentHandler> mHandler;
    RecordingPeer mPeer;
    BaseController* mController = nullptr;
    bool mInitialized = false;
};

// A wrapper value message as the audio component sends it (id, then [id][size][data]).
class ValueMessage
{
public:
    ValueMessage(uint32_t inParamId, const void* inData, uint32_t inSize);
    ~ValueMessage();
    Steinberg::Vst::IMessage* Get() const;

private:
    Steinberg::Vst::IMessage* mMessage;
};

float FloatOf(const ParamValue* inValue);

// A parameter listener that keeps the values (FloatOf) and origins it hears, in order.
class ValueRecorder : public IParamListener
{
public:
    void ParamChangedNotification(uint32_t, const ParamValue* inValue, uint32_t inOrigin) override
    {
        mValues.push_back(FloatOf(inValue));
        mOrigins.push_back(inOrigin);
    }
    std::vector<float> mValues;
    std::vector<uint32_t> mOrigins;
};

// The calls of one kind that the component handler received, in order.
std::vector<Norvane::TestHost::ComponentHandler::Edit> EditsOfKind(const Norvane::TestHost::ComponentHandler& inHandler,
                                                                   Norvane::TestHost::ComponentHandler::Kind inKind);

// The edit observer's calls, in order: 'b' begin, 'e' end, 'v' a value set, with the parameter.
struct EditRecorder : IParamEditObserver
{
    void OnBeginEdit(uint32_t inParamId, juce::Component*) override { mCalls.push_back({'b', inParamId}); }
    void OnEndEdit(uint32_t inParamId, juce::Component*) override { mCalls.push_back({'e', inParamId}); }
    void OnValueEdited(uint32_t inParamId, juce::Component*) override { mCalls.push_back({'v', inParamId}); }
    std::vector<std::pair<char, uint32_t>> mCalls;
};

// "" when the calls of the parameter are gestures (b, then values, then e) with at least one value
// inside (when inNeedValues); else what went wrong.
std::string Unbalanced(const std::vector<std::pair<char, uint32_t>>& inCalls, uint32_t inParamId,
                       bool inNeedValues = true);

// The host's view of the same: begin, perform and end edits.
std::vector<std::pair<char, uint32_t>> HostCalls(const Norvane::TestHost::ComponentHandler& inHandler);

// The position of each text in the lines, in order of the texts; -1 for a text not found after
// the previous one.
std::vector<int> FindInOrder(const std::vector<std::string>& inLines, const std::vector<std::string>& inTexts);

// Whether there is a display to open windows on (the test command starts Xvfb). With one, the
// window manager's atoms are made first: JUCE's windowing reads them once, when it starts.
bool PrepareTestDisplay();

// A controller of the demo instrument initialised by the test host, with an empty editor file:
// the widgets under test are made by the test.
class EmptyEditorControllerTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        Norvane::WrapperLib::BaseController::ResetHardwareInputTables();
        mFolder.WriteParamFile();
        mFolder.WriteFile(ControllerFolder::ModuleBaseName() + "_gui.xml", "<rootnode/>");
        ASSERT_EQ(mHost.Initialize(), Steinberg::kResultOk);
        mController = mHost.Controller();
    }
    void TearDown() override { Norvane::WrapperLib::BaseController::ResetHardwareInputTables(); }

    ControllerFolder mFolder;
    ControllerHost mHost;
    Norvane::WrapperLib::BaseController* mController = nullptr;
};

} // namespace ControllerTests
