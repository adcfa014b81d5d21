// The edit controller's MIDI controller assignment: the host's MIDI mapping onto the MIDI-CC
// helper parameters, MIDI learn, a controller moving its parameter (range, relative, take-over),
// the assignment records, and the hardware-controller input adjustments.
#include "PlaylistEntries.h"
#include "ControllerTestTools.h"

#include "Common/HostApplication.h"
#include "MidiConfig/MidiAssignmentConfig.h"
#include "Params/ParamChangeOrigin.h"
#include "VST3/PluginPresetManager/PresetManager.h"
#include "PresetBrowser/PresetBrowserController.h"

#include "pluginterfaces/vst/ivsteditcontroller.h"
#include "pluginterfaces/vst/ivstmidicontrollers.h"

#include <gtest/gtest.h>
#include <juce_events/juce_events.h>

#include "juce/MessageThreadCall.h"

#include <mutex>

#include <cmath>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

using namespace ControllerTests;
using namespace Steinberg;
using Norvane::JuceNorvaneLib::MidiAssignmentConfig;
using Norvane::TestHost::ComponentHandler;

namespace {

constexpr uint32_t kMidiAssign = 0x80000001u;
constexpr uint32_t kSelectedForLearn = 0x80000002u;
constexpr uint32_t kMidiChannel = 0x80000003u;
constexpr uint32_t kAssignmentChanged = 0x80000004u;

// A part's octave with 5 items (the browse and validate controls are in every parameter list), and
// the MIDI acceleration declared as if the component had no use for it.
const char* const kExtraParams = R"(
		<param name="Slot1_TransposeOctave" transmittedtoprocessor="0" default_item="2">
			<item from="-2" to="2" />
		</param>
		<param name="MIDIAccelerationMode" transmittedtoprocessor="0" savedinpreffile="1" default_item="1">
			<item text="Off" />
			<item text="Slow" />
			<item text="Fast" />
		</param>)";

// The fields of a 24-byte assignment record.
struct Record
{
    int32_t mParamId;
    int32_t mMidiCC;
    int32_t mChannel;
    float mMinimum;
    float mMaximum;
    uint8_t mRelative;
    uint8_t mIsController;
};

Record ReadRecord(const std::vector<uint8_t>& inData)
{
    Record record{};
    EXPECT_EQ(inData.size(), 24u);
    if (inData.size() < 22)
        return record;
    std::memcpy(&record.mParamId, inData.data(), 4);
    std::memcpy(&record.mMidiCC, inData.data() + 4, 4);
    std::memcpy(&record.mChannel, inData.data() + 8, 4);
    std::memcpy(&record.mMinimum, inData.data() + 12, 4);
    std::memcpy(&record.mMaximum, inData.data() + 16, 4);
    record.mRelative = inData[20];
    record.mIsController = inData[21];
    return record;
}

class ControllerMidi : public ::testing::Test
{
protected:
    void SetUp() override
    {
        BaseController::ResetHardwareInputTables();
        mFolder.WriteParamFileWithExtraParams(kExtraParams);
        mFolder.WriteFile(ControllerFolder::ModuleBaseName() + "_gui.xml", "<rootnode/>");
        ASSERT_EQ(mHost.Initialize(), kResultOk);
        mController = mHost.Controller();
        mFirstHelper = mController->GetDescProxy().GetFirstMIDICCHelperVstIndex();
        mBrightness = IdOf("Brightness");
        mHost.Handler().Clear();
    }
    void TearDown() override
    {
        BaseController::ResetHardwareInputTables();
        // The host kind comes from the executable again for the tests that follow.
        Norvane::WrapperLib::ClearHostApplicationType();
    }

    uint32_t IdOf(const std::string& inName)
    {
        uint32_t id = 0;
        EXPECT_TRUE(mController->GetDescProxy().FindParamIdByName(0, inName, id)) << inName;
        return id;
    }
    uint32_t Helper(int32_t inMidiCC, int32_t inChannel) const
    {
        return mFirstHelper + static_cast<uint32_t>(inMidiCC + inChannel * 130);
    }
    float ValueOf(uint32_t inParamId) { return mController->GetVstParameterValue(inParamId); }
    // MIDI learn on with the parameter selected, as the editor's learn button does.
    void SelectForLearn(uint32_t inParamId)
    {
        mController->SetLastSelectedParameterId(inParamId, false, true, nullptr);
        mHost.Pump();
    }
    void LearnOff()
    {
        mController->SetParamFromX(ParamChangeOrigin::kProgram, kMidiAssign, ParamValue(0.0f));
    }
    // Sends a controller's value as the host does, and delivers what was posted.
    tresult Move(int32_t inMidiCC, int32_t inChannel, double inValue)
    {
        const tresult result = mController->setParamNormalized(Helper(inMidiCC, inChannel), inValue);
        mHost.Pump();
        return result;
    }
    std::vector<Record> AssignmentRecords()
    {
        std::vector<Record> records;
        for (const RecordingPeer::Message& message : mHost.Peer().Messages())
            if (message.mParamId == kAssignmentChanged)
                records.push_back(ReadRecord(message.mData));
        return records;
    }
    size_t RestartCount(int32 inFlags)
    {
        size_t count = 0;
        for (const auto& edit : EditsOfKind(mHost.Handler(), ComponentHandler::Kind::RestartComponent))
            count += edit.mFlags == inFlags ? 1 : 0;
        return count;
    }
    // Stores the current user config with one entry's take-over mode changed, under its own name
    // ("Live" when it has none), and selects it.
    void SetTakeoverMode(int32_t inMidiCC, int32_t inChannel, int32_t inMode)
    {
        MidiAssignmentConfig config = mController->GetCurrentConfig(false);
        const std::string name = config.GetName().empty() ? "Live" : config.GetName();
        config.SetName(name);
        config.mEntries[inMidiCC + inChannel * 130].mTakeover = inMode;
        mController->SaveConfig(name, config, false);
        mController->SetCurrentConfig(name);
    }

    ControllerFolder mFolder;
    ControllerHost mHost;
    BaseController* mController = nullptr;
    uint32_t mFirstHelper = 0;
    uint32_t mBrightness = 0;
};

} // namespace

// ---- The host's MIDI mapping ----

TEST_F(ControllerMidi, TheHostMapsEveryControllerOfTheListenedChannelsOntoItsHelper)
{
    FUnknownPtr<Vst::IMidiMapping> mapping(static_cast<Vst::IEditController*>(mController));
    ASSERT_TRUE(mapping);
    struct Case
    {
        float mMidiChannel; // "MIDI Channel": all, then channels 1 to 16
        int32 mBus;
        int16 mChannel;
        int16 mNumber;
        tresult mResult;
        uint32_t mOffset; // from the first helper
    };
    const Case cases[] = {
        {0.0f, 0, 0, 74, kResultOk, 74},
        {0.0f, 1, 15, 129, kResultOk, 129 + 15 * 130},
        {0.0f, 0, 15, 128, kResultOk, 128 + 15 * 130},
        {0.0f, 0, 0, 130, kResultFalse, 0},
        {0.0f, 0, 16, 1, kResultFalse, 0},
        {0.0f, 0, -1, 1, kResultFalse, 0},
        {0.0f, 0, 0, -3, kResultFalse, 0},
        {0.0f, 0, 0, 32767, kResultFalse, 0},
        // Channel 3 selected: only index 2 is mapped.
        {3.0f / 17.0f + 0.01f, 0, 2, 74, kResultOk, 74 + 2 * 130},
        {3.0f / 17.0f + 0.01f, 0, 0, 74, kResultFalse, 0},
    };
    for (const Case& test : cases)
    {
        SCOPED_TRACE(testing::Message() << test.mMidiChannel << " bus " << test.mBus << " ch " << test.mChannel
                                        << " cc " << test.mNumber);
        mController->SetParamFromX(ParamChangeOrigin::kProgram, kMidiChannel, ParamValue(test.mMidiChannel));
        Vst::ParamID id = 12345;
        EXPECT_EQ(mapping->getMidiControllerAssignment(test.mBus, test.mChannel, test.mNumber, id), test.mResult);
        if (test.mResult == kResultOk)
            EXPECT_EQ(id, mFirstHelper + test.mOffset);
    }

    // The sustain pedal is linked to its own parameter on the first bus, on any channel.
    mController->SetParamFromX(ParamChangeOrigin::kProgram, kMidiChannel, ParamValue(0.0f));
    Vst::ParamID id = 0;
    ASSERT_EQ(mapping->getMidiControllerAssignment(0, 5, Vst::kCtrlSustainOnOff, id), kResultOk);
    EXPECT_EQ(id, IdOf("VST3_CtrlSustainOnOff"));
    ASSERT_EQ(mapping->getMidiControllerAssignment(1, 5, Vst::kCtrlSustainOnOff, id), kResultOk);
    EXPECT_EQ(id, Helper(Vst::kCtrlSustainOnOff, 5));
}

TEST_F(ControllerMidi, HostValuesOutsideTheUnitRangeAreNotApplied)
{
    const float before = ValueOf(mBrightness);
    EXPECT_EQ(mController->setParamNormalized(mBrightness, -1.0), kResultOk);
    EXPECT_EQ(mController->setParamNormalized(mBrightness, std::numeric_limits<double>::quiet_NaN()), kResultOk);
    EXPECT_EQ(mController->setParamNormalized(mBrightness, 1.5), kResultFalse);
    EXPECT_EQ(mController->setParamNormalized(mBrightness, -0.2), kResultFalse);
    mHost.Pump();
    EXPECT_FLOAT_EQ(ValueOf(mBrightness), before);
    EXPECT_EQ(mController->getParamNormalized(kMidiAssign), 0.0);

    // The host's automation reaches the parameter object, but is not reported back as an edit.
    EXPECT_EQ(mController->setParamNormalized(mBrightness, 0.25), kResultOk);
    mHost.Pump();
    EXPECT_FLOAT_EQ(ValueOf(mBrightness), 0.25f);
    EXPECT_FLOAT_EQ(static_cast<float>(mController->getParamNormalized(mBrightness)), 0.25f);
    EXPECT_TRUE(EditsOfKind(mHost.Handler(), ComponentHandler::Kind::PerformEdit).empty());
}

// ---- MIDI learn ----

// A controller that keeps whether each change of its MIDI assignments ran on JUCE's message thread.
class AssignmentThreadController : public BaseController
{
public:
    bool SetMIDICCAssigned(int32_t inParamId, int32_t inMidiCC, int32_t inChannel, bool inIsController) override
    {
        {
            const std::lock_guard<std::mutex> lock(mMutex);
            mOnMessageThread.push_back(juce::MessageManager::existsAndIsCurrentThread());
        }
        return BaseController::SetMIDICCAssigned(inParamId, inMidiCC, inChannel, inIsController);
    }
    std::vector<bool> OnMessageThread()
    {
        const std::lock_guard<std::mutex> lock(mMutex);
        return mOnMessageThread;
    }

private:
    std::mutex mMutex;
    std::vector<bool> mOnMessageThread;
};

// A host that offers no run loop calls on a thread that is not JUCE's (the module runs its own):
// a controller moved there is learnt, and the assignments it changes are changed, on the message
// thread that the editor and the dialog change them on too.
TEST(ControllerMidiOwnThread, AControllerMovedOnTheHostsThreadIsLearntOnTheMessageThread)
{
    BaseController::ResetHardwareInputTables();
    ControllerFolder folder;
    folder.WriteParamFileWithExtraParams(kExtraParams);
    folder.WriteFile(ControllerFolder::ModuleBaseName() + "_gui.xml", "<rootnode/>");
    ControllerHost host(false);
    auto* controller = static_cast<AssignmentThreadController*>(host.Create(new AssignmentThreadController));
    ASSERT_EQ(host.Initialize(), kResultOk);
    ASSERT_FALSE(juce::MessageManager::existsAndIsCurrentThread()) << "the test's thread is the host's";
    uint32_t brightness = 0;
    ASSERT_TRUE(controller->GetDescProxy().FindParamIdByName(0, "Brightness", brightness));
    // The learn button, on the message thread.
    ASSERT_EQ(Norvane::Platform::CallOnMessageThread(
                  [&] { controller->SetLastSelectedParameterId(brightness, false, true, nullptr); },
                  std::chrono::seconds(30), Norvane::Platform::OnTimeout::Withdraw),
              Norvane::Platform::CallOutcome::Ran);
    host.Pump();
    ASSERT_TRUE(controller->IsMidiLearnActive());
    ASSERT_EQ(controller->MIDICCAssignmentParamChanged(), static_cast<int32_t>(brightness));
    const uint32_t helper = controller->GetDescProxy().GetFirstMIDICCHelperVstIndex() + 74;
    EXPECT_EQ(controller->setParamNormalized(helper, 0.2), kResultOk);
    host.Pump();
    EXPECT_EQ(controller->GetParamIdAssignedToCC(74, 0, false), static_cast<int32_t>(brightness));
    const std::vector<bool> onMessageThread = controller->OnMessageThread();
    ASSERT_FALSE(onMessageThread.empty());
    for (const bool on : onMessageThread)
        EXPECT_TRUE(on);
    BaseController::ResetHardwareInputTables();
}

TEST_F(ControllerMidi, LearnAssignsTheMovedControllerToTheSelectedParameter)
{
    SelectForLearn(mBrightness);
    EXPECT_TRUE(mController->IsMidiLearnActive());
    EXPECT_EQ(mController->MIDICCAssignmentParamChanged(), static_cast<int32_t>(mBrightness));

    // Controllers 0 (bank select) and 32 are never learnt.
    EXPECT_EQ(Move(32, 0, 0.4), kResultOk);
    EXPECT_EQ(mController->GetParamIdAssignedToCC(32, 0, false), -1);

    EXPECT_EQ(Move(74, 0, 0.2), kResultOk);
    EXPECT_EQ(mController->GetParamIdAssignedToCC(74, 0, false), static_cast<int32_t>(mBrightness));
    EXPECT_EQ(mController->GetCurrentConfig(false).GetName(), "Currently Used");
    EXPECT_EQ(RestartCount(Vst::kMidiCCAssignmentChanged), 1u);
    std::vector<Record> records = AssignmentRecords();
    ASSERT_FALSE(records.empty());
    const Record& last = records.back();
    EXPECT_EQ(last.mParamId, static_cast<int32_t>(mBrightness));
    EXPECT_EQ(last.mMidiCC, 74);
    EXPECT_EQ(last.mChannel, 0);
    EXPECT_EQ(last.mMinimum, 0.0f);
    EXPECT_EQ(last.mMaximum, 1.0f);
    EXPECT_EQ(last.mRelative, 0);
    EXPECT_EQ(last.mIsController, 0);

    // The same controller again changes nothing.
    mHost.Handler().Clear();
    EXPECT_EQ(Move(74, 0, 0.3), kResultOk);
    EXPECT_EQ(RestartCount(Vst::kMidiCCAssignmentChanged), 0u);

    // Another parameter learnt onto the same controller takes it over; the first is unassigned
    // with a record of controller and channel -1.
    const uint32_t volume = IdOf("Volume");
    SelectForLearn(volume);
    EXPECT_EQ(Move(74, 0, 0.3), kResultOk);
    EXPECT_EQ(mController->GetParamIdAssignedToCC(74, 0, false), static_cast<int32_t>(volume));
    records = AssignmentRecords();
    bool unassigned = false;
    for (const Record& record : records)
        unassigned = unassigned || (record.mParamId == static_cast<int32_t>(mBrightness) && record.mMidiCC == -1 &&
                                    record.mChannel == -1 && record.mMaximum == 1.0f);
    EXPECT_TRUE(unassigned);
}

TEST_F(ControllerMidi, InternalAndUnassignableParametersAreNeverSelectedForLearn)
{
    mController->SetLastSelectedParameterId(kMidiChannel, false, true, nullptr);
    EXPECT_FALSE(mController->IsMidiLearnActive());
    mController->SetLastSelectedParameterId(mBrightness, false, true, nullptr);
    EXPECT_TRUE(mController->IsMidiLearnActive());
    // With unassign, the toggle switches learn off again.
    mController->SetLastSelectedParameterId(mBrightness, true, true, nullptr);
    EXPECT_FALSE(mController->IsMidiLearnActive());
}

// The browser's previous and next requests wait while learn is on.
TEST_F(ControllerMidi, PresetStepsWaitWhileLearnIsOn)
{
    auto* presets = mController->GetPresetManager();
    ASSERT_NE(presets, nullptr);
    EXPECT_FALSE(presets->IsPresetStepBlocked());
    mController->SetLastSelectedParameterId(mBrightness, false, true, nullptr);
    ASSERT_TRUE(mController->IsMidiLearnActive());
    EXPECT_TRUE(presets->IsPresetStepBlocked());
    mController->SetLastSelectedParameterId(mBrightness, true, true, nullptr);
    EXPECT_FALSE(presets->IsPresetStepBlocked());
}

TEST_F(ControllerMidi, AssignmentsOutsideTheControllersAndChannelsAreRefused)
{
    const auto id = static_cast<int32_t>(mBrightness);
    Norvane::JuceNorvaneLib::IMidiAssignmentManager& manager = *mController;
    for (const auto& place : {std::pair<int32_t, int32_t>{130, 0}, {0, 16}, {-2, 0}, {5, -1}, {1000, 3}})
    {
        SCOPED_TRACE(testing::Message() << place.first << " " << place.second);
        EXPECT_FALSE(manager.SetMIDICCAssigned(id, place.first, place.second, false));
        EXPECT_EQ(mController->GetParamIdAssignedToCC(place.first, place.second, false), -1);
    }
    EXPECT_EQ(RestartCount(Vst::kMidiCCAssignmentChanged), 0u);
    // An entry that does not exist is announced as no assignment.
    mController->NotifyMidiAssignmentChanged(200, 40, false);
    const std::vector<Record> records = AssignmentRecords();
    ASSERT_FALSE(records.empty());
    EXPECT_EQ(records.back().mParamId, -1);
    EXPECT_EQ(records.back().mMidiCC, 200);
}

// ---- A controller moving its parameter ----

TEST_F(ControllerMidi, AnAssignedControllerMovesItsParameterOverItsRange)
{
    Norvane::JuceNorvaneLib::IMidiAssignmentManager& manager = *mController;
    ASSERT_TRUE(manager.SetMIDICCAssigned(static_cast<int32_t>(mBrightness), 74, 0, false));
    EXPECT_EQ(Move(74, 0, 0.75), kResultOk);
    EXPECT_FLOAT_EQ(ValueOf(mBrightness), 0.75f);

    mController->SetRange(0.25f, 0.5f, 74, 0, false);
    EXPECT_EQ(Move(74, 0, 1.0), kResultOk);
    const float top = MidiAssignmentConfig::ByteToNormalised(64); // round(0.5 x 127)
    EXPECT_FLOAT_EQ(ValueOf(mBrightness), top);
    const Record record = AssignmentRecords().back();
    EXPECT_FLOAT_EQ(record.mMinimum, MidiAssignmentConfig::ByteToNormalised(32));
    EXPECT_FLOAT_EQ(record.mMaximum, top);

    // A controller without assignment answers kResultOk and moves nothing.
    EXPECT_EQ(Move(75, 0, 0.1), kResultOk);
    EXPECT_FLOAT_EQ(ValueOf(mBrightness), top);

    // Automating the parameter from the host makes the controller's helper forget its position.
    mController->GetVstParam(Helper(74, 0))->setNormalized(0.7);
    EXPECT_EQ(mController->setParamNormalized(mBrightness, 0.3), kResultOk);
    mHost.Pump();
    EXPECT_FLOAT_EQ(ValueOf(mBrightness), 0.3f);
    EXPECT_EQ(mController->getParamNormalized(Helper(74, 0)), 0.0);
}

TEST_F(ControllerMidi, ARelativeControllerStepsAroundItsRestValue)
{
    Norvane::JuceNorvaneLib::IMidiAssignmentManager& manager = *mController;
    ASSERT_TRUE(manager.SetMIDICCAssigned(static_cast<int32_t>(mBrightness), 20, 1, false));
    mController->SetIsRelative(true, 20, 1, false);
    EXPECT_EQ(AssignmentRecords().back().mRelative, 1);
    mController->SetParamFromX(ParamChangeOrigin::kProgram, mBrightness, ParamValue(0.75f));

    EXPECT_EQ(Move(20, 1, 0.503937), kResultOk);
    EXPECT_FLOAT_EQ(ValueOf(mBrightness), 0.75f);
    EXPECT_EQ(Move(20, 1, 0.0), kResultOk);
    EXPECT_NEAR(ValueOf(mBrightness), 0.75f - 0.503937f, 1e-6f);
    EXPECT_EQ(Move(20, 1, 0.0), kResultOk);
    EXPECT_FLOAT_EQ(ValueOf(mBrightness), 0.0f); // held at the minimum
    EXPECT_EQ(Move(20, 1, 1.0), kResultOk);
    EXPECT_NEAR(ValueOf(mBrightness), 0.496063f, 1e-6f);
    EXPECT_EQ(Move(20, 1, 1.0), kResultOk);
    EXPECT_EQ(Move(20, 1, 1.0), kResultOk);
    EXPECT_FLOAT_EQ(ValueOf(mBrightness), 1.0f); // held at the maximum
}

TEST_F(ControllerMidi, HookTakeOverOnlyShowsGhostsUntilTheControllerMeetsTheParameter)
{
    Norvane::JuceNorvaneLib::IMidiAssignmentManager& manager = *mController;
    ASSERT_TRUE(manager.SetMIDICCAssigned(static_cast<int32_t>(mBrightness), 74, 0, false));
    SetTakeoverMode(74, 0, Norvane::JuceNorvaneLib::kTakeoverHook);
    mController->SetParamFromX(ParamChangeOrigin::kProgram, mBrightness, ParamValue(0.5f));
    mHost.Handler().Clear();
    ValueRecorder listener;
    mController->GetParameter(mBrightness)->AddListener(&listener);

    for (double value : {0.1, 0.2, 0.3})
        EXPECT_EQ(Move(74, 0, value), kResultOk);
    EXPECT_FLOAT_EQ(ValueOf(mBrightness), 0.5f);
    ASSERT_EQ(listener.mOrigins.size(), 3u);
    for (uint32_t origin : listener.mOrigins)
        EXPECT_EQ(origin, ParamChangeOrigin::kMidiGhost);
    EXPECT_FLOAT_EQ(listener.mValues.back(), 0.3f);

    // Passing the parameter's value catches it; from then on it follows.
    EXPECT_EQ(Move(74, 0, 0.55), kResultOk);
    EXPECT_EQ(Move(74, 0, 0.7), kResultOk);
    EXPECT_FLOAT_EQ(ValueOf(mBrightness), 0.7f);
    EXPECT_EQ(listener.mOrigins.back(), ParamChangeOrigin::kMidiController);
    mController->GetParameter(mBrightness)->RemoveListener(&listener);

    // Nothing of a controller's movement is sent back to the host as an edit.
    EXPECT_TRUE(EditsOfKind(mHost.Handler(), ComponentHandler::Kind::PerformEdit).empty());
}

TEST_F(ControllerMidi, TheTakeOverModeParameterSetsTheDefaultMode)
{
    const uint32_t mode = IdOf("MIDITakeOverMode"); // Jump, Pick-up, Scale
    mController->SetParamFromX(ParamChangeOrigin::kProgram, mode, ParamValue(0.9f));
    EXPECT_EQ(mController->GetTakeOverMode(), 2);
    mController->SetParamFromX(ParamChangeOrigin::kProgram, mode, ParamValue(0.0f));
    EXPECT_EQ(mController->GetTakeOverMode(), 0);
    // With MIDI learn on, no control parameter acts.
    mController->SetParamFromX(ParamChangeOrigin::kProgram, kMidiAssign, ParamValue(1.0f));
    mController->SetParamFromX(ParamChangeOrigin::kProgram, mode, ParamValue(0.5f));
    EXPECT_EQ(mController->GetTakeOverMode(), 0);
}

// The component applies take-over and acceleration to the controllers' messages of its blocks as
// the controller does: both modes start from their parameters' defaults, and every change reaches
// the component, whatever the parameter file declares.
TEST_F(ControllerMidi, TheMidiModesStartAtTheirDefaultsAndReachTheComponent)
{
    EXPECT_EQ(mController->GetTakeOverMode(), 1);     // "Pick-up"
    EXPECT_EQ(mController->GetAccelerationMode(), 1); // "Slow"
    for (const char* name : {"MIDITakeOverMode", "MIDIAccelerationMode"})
    {
        SCOPED_TRACE(name);
        const uint32_t mode = IdOf(name);
        for (float value : {0.0f, 1.0f, 0.5f})
        {
            mController->SetParamFromX(ParamChangeOrigin::kProgram, mode, ParamValue(value));
            mHost.Pump();
            std::vector<float> sent;
            for (const RecordingPeer::Message& message : mHost.Peer().Messages())
                if (message.mParamId == mode)
                    sent.push_back(message.AsFloat());
            ASSERT_FALSE(sent.empty());
            EXPECT_EQ(sent.back(), value);
        }
    }
}

TEST_F(ControllerMidi, BankSelectNeedsABankOfTheBrowser)
{
    // 0.5 x 127 = 63.5 rounds to bank 64, which the browser does not have.
    EXPECT_EQ(Move(0, 0, 0.5), kResultFalse);
    auto& playlists = mController->GetPresetManager()->GetPresetBrowserController().GetPlaylistController();
    Norvane::TestSupport::FillPlaylistEntries(
        playlists, std::vector<std::pair<std::string, std::vector<std::string>>>(65, {"Gig", {}}));
    EXPECT_EQ(Move(0, 0, 0.5), kResultOk);
    EXPECT_EQ(playlists.GetMidiBank(), 64);
    EXPECT_EQ(Move(0, 0, 1.0), kResultFalse);
    EXPECT_EQ(playlists.GetMidiBank(), 64);
}

// ---- Hardware controller input ----

TEST_F(ControllerMidi, RelativeControlsOfAGenericControllerFollowTheDirectionOfTheirValues)
{
    mController->GetOutputMidiManager().OpenControllerOutput({"Generic MIDI Controller"}, -1);
    const uint32_t browse = IdOf("Browse Preset");
    struct Step
    {
        float mValue;
        int32_t mStep;
    };
    const Step steps[] = {{0.3f, 0}, {0.3f, -1}, {0.6f, 1}, {0.6f, 1}, {0.2f, -1}};
    for (const Step& step : steps)
        EXPECT_EQ(mController->DecodeRelativeControl(browse, step.mValue), step.mStep) << step.mValue;
    // Each control has its own last value; the reset forgets them all.
    EXPECT_EQ(mController->DecodeRelativeControl(IdOf("Browse Filter"), 0.9f), 0);
    BaseController::ResetHardwareInputTables();
    EXPECT_EQ(mController->DecodeRelativeControl(browse, 0.9f), 0);
}

TEST_F(ControllerMidi, EncodersOfOtherControllersStepAroundSixtyFourAndGoBackToRest)
{
    mController->GetOutputMidiManager().OpenControllerOutput({"Padrail Pro"}, -1);
    const uint32_t browse = IdOf("Browse Preset");
    struct Step
    {
        float mValue;
        int32_t mStep;
        bool mReset;
    };
    const Step steps[] = {
        {65.0f / 127.0f, 1, true}, {60.0f / 127.0f, -1, true}, {0.503937f, 0, false},
        {0.0f, 0, false},          {1.0f, 1, true},            {63.0f / 127.0f, -1, true},
    };
    for (const Step& step : steps)
    {
        SCOPED_TRACE(step.mValue);
        // Stored as a take-over ghost, which the controller's own handling of the control ignores.
        mController->GetParameter(browse)->SetValue(ParamValue(0.25f), ParamChangeOrigin::kMidiGhost);
        EXPECT_EQ(mController->DecodeRelativeControl(browse, step.mValue), step.mStep);
        EXPECT_FLOAT_EQ(ValueOf(browse), step.mReset ? 0.503937f : 0.25f);
    }
}

TEST_F(ControllerMidi, AMomentaryButtonTogglesOnlyForTheMothkeyInBitwig)
{
    const uint32_t validate = IdOf("Validate Preset");
    mController->GetOutputMidiManager().OpenControllerOutput({"Mothkey"}, -1);
    EXPECT_FLOAT_EQ(mController->ToggleMomentaryControl(validate, 0.7f), 0.7f);
    Norvane::WrapperLib::SetHostApplicationType(9);
    EXPECT_FLOAT_EQ(mController->ToggleMomentaryControl(validate, 1.0f), 1.0f);
    EXPECT_FLOAT_EQ(mController->ToggleMomentaryControl(validate, 1.0f), 0.0f);
    EXPECT_FLOAT_EQ(mController->ToggleMomentaryControl(validate, 0.0f), 1.0f);
    mController->GetOutputMidiManager().OpenControllerOutput({"Generic MIDI Controller"}, -1);
    EXPECT_FLOAT_EQ(mController->ToggleMomentaryControl(validate, 0.4f), 0.4f);
}

TEST_F(ControllerMidi, BrowseControlsFollowWhatTheBrowserBrowses)
{
    const uint32_t browsePreset = IdOf("Browse Preset");
    const uint32_t validatePreset = IdOf("Validate Preset");
    const uint32_t browseFilter = IdOf("Browse Filter");
    const uint32_t validateFilter = IdOf("Validate Filter");
    auto& browser = mController->GetPresetManager()->GetPresetBrowserController();
    struct Case
    {
        bool mFilters;
        uint32_t mIn;
        uint32_t mOut;
    };
    const Case cases[] = {
        {true, browsePreset, browseFilter},   {true, validatePreset, validateFilter},
        {true, browseFilter, browseFilter},   {false, browseFilter, browsePreset},
        {false, validateFilter, validatePreset}, {false, browsePreset, browsePreset},
        {true, mBrightness, mBrightness},
    };
    for (const Case& test : cases)
    {
        browser.SetBrowsingFilters(test.mFilters);
        uint32_t id = test.mIn;
        EXPECT_EQ(mController->RedirectBrowseControl(id), test.mIn);
        EXPECT_EQ(id, test.mOut);
    }
}

TEST_F(ControllerMidi, OctaveShiftsStepThePartsTransposeWithinItsItems)
{
    const uint32_t octave = IdOf("Slot1_TransposeOctave"); // -2 ... 2, at 0
    // The text written for the hardware display.
    const auto shown = [this] {
        const void* data = nullptr;
        uint32_t size = 0;
        mController->GetParameter(IdOf("Hardware Display"))->GetValue()->GetData(data, size);
        return std::string(static_cast<const char*>(data), size);
    };
    mController->ShiftPartOctave(1, 1);
    EXPECT_FLOAT_EQ(ValueOf(octave), 0.75f);
    EXPECT_EQ(shown(), "Part 1 Oct:\n1");
    mController->ShiftPartOctave(1, 1);
    mController->ShiftPartOctave(1, 1);
    EXPECT_FLOAT_EQ(ValueOf(octave), 1.0f);
    for (int i = 0; i < 6; ++i)
        mController->ShiftPartOctave(1, -1);
    EXPECT_FLOAT_EQ(ValueOf(octave), 0.0f);
    // Part 2 has no octave parameter here: nothing happens.
    mController->ShiftPartOctave(2, 1);
    EXPECT_EQ(shown(), "Part 1 Oct:\n-2");
}
