// The edit controller's own state in the host's project: what getState writes, how setState reads
// and applies it, and the controller's share of the state handshake with the audio component.
#include "ControllerTestTools.h"
#include "LogCapture.h"

#include "Preset/PresetDataArchive.h"
#include "Preset/PresetManager.h"
#include "VST3/ReservedParamNames.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>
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
    EXPECT_TRUE(side.SyncValuesSent().empty());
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
