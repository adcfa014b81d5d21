// The edit controller's value entry points, the routing of changes made inside the plug-in, its
// preference-backed parameters and the preset database set-up.
#include "PlaylistEntries.h"
#include "ControllerTestTools.h"
#include "LogCapture.h"

#include "Common/HardwareDisplayLines.h"
#include "Params/InstrumentIds.h"
#include "Params/Preferences.h"
#include "VST3/PluginPresetManager/PresetManager.h"
#include "PresetBrowser/PresetBrowserController.h"

#include "pluginterfaces/vst/ivsteditcontroller.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

using namespace ControllerTests;
using namespace Steinberg;
using Norvane::TestHost::ComponentHandler;

namespace {

// Both constants, like the unknown identifier 0x80000000 + 5000 used below, have the top bit set.
// The tests treat such parameters as internal: renaming one asks nothing of the host.
constexpr uint32_t kMidiAssign = 0x80000001u;
// In decimal this is 2147483652, the form in which the refusal message of the size test logs it.
constexpr uint32_t kAssignmentChanged = 0x80000004u; // 24 bytes, sent to the processor

// "Blob": a data block of variable size; "Shade": a preference-backed float.
const char* const kExtraParams = R"(
		<param name="Blob" datasize="8" variablesize="1" transmittedtoprocessor="0" />
		<param name="Shade" processor_paramname="DONT_TRANSMIT_TO_ENGINE" savedinpreffile="1" optimizesave="1" defaultvalnorm="0.25" />)";

// Builds a data value of inSize equal bytes. A test that picks its own fill byte can recognise the
// block at the far end, as the processor message test does with 24 bytes of 0x33.
ParamValue DataValue(size_t inSize, uint8_t inFill = 0x5A)
{
    std::vector<uint8_t> bytes(inSize, inFill);
    ParamValue value;
    value.SetData(bytes.data(), static_cast<int32_t>(bytes.size()));
    return value;
}

// GoogleTest constructs this fixture anew for each TEST_F, so parameter values, recorded edits and
// preference files do not carry over from one test to the next. Members are destroyed in reverse
// order, so the host goes before the folder it was started on.
class ControllerValues : public ::testing::Test
{
protected:
    // Both files have to be written before Initialize, which starts the controller from them. The
    // GUI file needs its rootnode element: with it the preset manager has a browser, which the
    // playlist test relies on.
    void SetUp() override
    {
        mFolder.WriteParamFileWithExtraParams(kExtraParams);
        mFolder.WriteFile(ControllerFolder::ModuleBaseName() + "_gui.xml", "<rootnode/>");
        // A fatal failure here makes GoogleTest skip the test body, so no test runs with
        // mController still null.
        ASSERT_EQ(mHost.Initialize(), kResultOk);
        mController = mHost.Controller();
        // Drops whatever the handler recorded during start-up, so a test can count edits and
        // restarts from zero.
        mHost.Handler().Clear();
    }

    // Looks an identifier up by parameter name. A missing name is a non-fatal failure: the test is
    // marked as failed but runs on with identifier 0.
    uint32_t IdOf(const std::string& inName)
    {
        uint32_t id = 0;
        EXPECT_TRUE(mController->GetDescProxy().FindParamIdByName(0, inName, id)) << inName;
        return id;
    }
    // Dereferences the parameter without a check, so it may be called just for identifiers that
    // exist.
    size_t DataSizeOf(uint32_t inParamId) { return mController->GetParameter(inParamId)->GetValue()->GetDataSize(); }
    // Returns the recorded edits of one kind, by value. The handler keeps recording after the
    // clear in SetUp, so counts add up over the whole test, and a result taken earlier does not
    // grow with later edits.
    std::vector<ComponentHandler::Edit> EditsOf(ComponentHandler::Kind inKind)
    {
        return EditsOfKind(mHost.Handler(), inKind);
    }

    ControllerFolder mFolder;
    ControllerHost mHost;
    BaseController* mController = nullptr;
};

} // namespace

// ---- Value entry points ----

TEST_F(ControllerValues, InternalValuesAreCheckedAgainstTheDeclaredSize)
{
    // Blob declares 8 bytes but a variable size, PresetLoading is a float, and the assignment
    // parameter has a fixed 24 bytes: one parameter for each way of checking a size.
    const uint32_t blob = IdOf("Blob");
    const uint32_t presetLoading = IdOf("PresetLoading");
    std::vector<uint8_t> bytes(4096, 0x11);

    EXPECT_TRUE(mController->SetInternalValue(kAssignmentChanged, 24, bytes.data(), 2));
    EXPECT_EQ(DataSizeOf(kAssignmentChanged), 24u);
    // Fewer bytes than declared are taken as they are.
    EXPECT_TRUE(mController->SetInternalValue(kAssignmentChanged, 10, bytes.data(), 2));
    // The stored size is that of the data received, 10, and not the declared 24. The same figure
    // after the next call shows that a refused value leaves the old one in place.
    EXPECT_EQ(DataSizeOf(kAssignmentChanged), 10u);
    {
        LogCapture log("state error\n");
        // One byte more than declared is refused as a whole, not cut down to 24.
        EXPECT_FALSE(mController->SetInternalValue(kAssignmentChanged, 25, bytes.data(), 2));
        // The assertion has to be fatal, since the next line reads element 0 of the list.
        ASSERT_FALSE(log.mMessages.empty());
        EXPECT_NE(log.mMessages[0].find(" desc size shorter than param size received \n[LOG] ## inByteSize = 25\n"
                                        "[LOG] ## desc.mData.GetDataSize() = 24\n[LOG] ## inParamId = 2147483652"),
                  std::string::npos);
    }
    EXPECT_EQ(DataSizeOf(kAssignmentChanged), 10u);
    // A parameter of variable size takes any size.
    EXPECT_TRUE(mController->SetInternalValue(blob, 4096, bytes.data(), 2));
    EXPECT_EQ(DataSizeOf(blob), 4096u);

    // A float parameter: its first 4 bytes, 0 for no data, and never fewer than 4 bytes read.
    const float half = 0.5f;
    EXPECT_TRUE(mController->SetInternalValue(presetLoading, 4, &half, 2));
    EXPECT_FLOAT_EQ(mController->GetVstParameterValue(presetLoading), 0.5f);
    // Two bytes cannot hold a float. The call is refused and the 0.5 set before it stays.
    EXPECT_FALSE(mController->SetInternalValue(presetLoading, 2, &half, 2));
    EXPECT_FLOAT_EQ(mController->GetVstParameterValue(presetLoading), 0.5f);
    EXPECT_TRUE(mController->SetInternalValue(presetLoading, 0, nullptr, 2));
    EXPECT_FLOAT_EQ(mController->GetVstParameterValue(presetLoading), 0.0f);

    EXPECT_FALSE(mController->SetInternalValue(0x80000000u + 5000u, 4, &half, 2)); // no descriptor
    // An unknown identifier reads as -1, which lies outside the normalized range of 0 to 1 and so
    // cannot be mistaken for a value.
    EXPECT_FLOAT_EQ(mController->GetVstParameterValue(0x80000000u + 5000u), -1.0f);
    // Size and pointer start out as something other than 0 and null, so the checks below prove
    // that the call resets both for an unknown identifier.
    uint32_t size = 99;
    const void* data = &size;
    mController->GetInternalValue(0x80000000u + 5000u, size, data);
    EXPECT_EQ(size, 0u);
    EXPECT_EQ(data, nullptr);
}

TEST_F(ControllerValues, RenamingAHostParameterAsksTheHostToReloadTitles)
{
    const uint32_t volume = IdOf("Volume");
    // None of these three calls may reach the host: the first sets the name the parameter already
    // has, the second renames an internal parameter, and the third names an identifier that does
    // not exist. The second name is still taken over, as the check of "Learn" shows.
    mController->SetParamName(volume, "Volume");
    mController->SetParamName(kMidiAssign, "Learn");
    mController->SetParamName(0x80000000u + 5000u, "Nothing");
    EXPECT_TRUE(EditsOf(ComponentHandler::Kind::RestartComponent).empty());
    EXPECT_EQ(mController->GetParameter(kMidiAssign)->GetName(), "Learn");

    mController->SetParamName(volume, "Level");
    const auto restarts = EditsOf(ComponentHandler::Kind::RestartComponent);
    ASSERT_EQ(restarts.size(), 1u);
    // Compared for equality, not tested as a bit, so a restart that also asked for something else
    // would fail.
    EXPECT_EQ(restarts[0].mFlags, Vst::kParamTitlesChanged);
    Vst::ParameterInfo info{};
    ASSERT_EQ(mController->getParameterInfoByTag(volume, info), kResultOk);
    // The first letter is enough to tell "Level" from "Volume" in the UTF-16 title the host reads.
    EXPECT_EQ(info.title[0], 'L');
}

TEST_F(ControllerValues, UnitsDefaultsAndMappingsReachParameterAndDescriptor)
{
    const uint32_t volume = IdOf("Volume");
    mController->SetParamUnit(volume, "dBFS");
    // Despite its general name this call sets the default value of the parameter, which is read
    // back below as 0.75.
    mController->SetParamFloat(volume, 0.75f);
    Norvane::MappingTools::Mapping mapping;
    mController->SetParamMapping(volume, mapping);

    EXPECT_EQ(mController->GetVstParam(volume)->GetUnit(), "dBFS");
    EXPECT_EQ(mController->GetDescProxy().GetDescriptorFromParamId(volume).mUnit, "dBFS");
    Vst::ParameterInfo info{};
    ASSERT_EQ(mController->getParameterInfoByTag(volume, info), kResultOk);
    // Index 3 is the last letter of "dBFS", so the whole unit has reached the host's parameter
    // info and not just its "dB" part.
    EXPECT_EQ(info.units[3], 'S');
    EXPECT_FLOAT_EQ(mController->GetParameter(volume)->GetDefaultValue(), 0.75f);
    // The default mapping runs 0 to 1: the plain value is the normalized one.
    EXPECT_FLOAT_EQ(static_cast<float>(mController->GetVstParam(volume)->toPlain(0.3)), 0.3f);

    // An identifier without parameter changes nothing.
    mController->SetParamUnit(0x80000000u + 5000u, "x");
    mController->SetParamFloat(0x80000000u + 5000u, 1.0f);
}

TEST_F(ControllerValues, MidiLearnFollowsTheMidiAssignParameter)
{
    EXPECT_FALSE(mController->IsMidiLearnActive());
    // The assign parameter is itself the switch: no separate call turns learning on, and the value
    // 1 set through the ordinary route is what IsMidiLearnActive reports.
    EXPECT_TRUE(mController->SetParamFromX(2, kMidiAssign, ParamValue(1.0f)));
    EXPECT_TRUE(mController->IsMidiLearnActive());
    // The controller is its own assignment manager. The cast gives the address of that base within
    // the object, which can differ from the controller's own address under multiple inheritance.
    EXPECT_EQ(mController->GetMidiAssignmentManager(), static_cast<Norvane::JuceNorvaneLib::IMidiAssignmentManager*>(mController));
}

TEST(HardwareDisplayLines, TwoLinesOfAtMostSixteenCharacters)
{
    struct Case
    {
        const char* mLabel;
        const char* mValue;
        bool mModified;
        const char* mText;
    };
    // A label is followed by a colon when there is room: "Volume" becomes "Volume:". The label of
    // 20 characters is cut to its first 16, "A label of 20 ch", and gets none. The second line
    // starts with a blank, or with an asterisk when the value is modified.
    const Case cases[] = {
        {"Volume", "-3dB", false, "Volume:\n -3dB"},
        {"A label of 20 chars.", "x", false, "A label of 20 ch\n x"},
        {"Fifteen chars!!", "", true, "Fifteen chars!!\n*"},
        {"L", "sixteen chars!!!", false, "L:\n sixteen chars!!!"},
        {"L", "sixteen chars!!!", true, "L:\n*sixteen chars!!"},
    };
    // The argument takes the value first and the label second, the reverse of the order in the
    // table.
    for (const Case& test : cases)
        EXPECT_EQ(HardwareDisplayLines::ToText({test.mValue, test.mLabel, test.mModified}), test.mText) << test.mLabel;
}

// ---- Routing ----

TEST_F(ControllerValues, ValuesThatDoNotFitTheParameterAreRefused)
{
    ValueRecorder listener;
    mController->GetParameter(kAssignmentChanged)->AddListener(&listener);
    // Three ways not to fit: 25 bytes for a declared 24, a float for a data parameter, and data
    // for a float parameter. The last is refused although 4 bytes is just the size of a float, so
    // the kind counts as well as the size.
    EXPECT_FALSE(mController->SetParamFromX(9, kAssignmentChanged, DataValue(25)));
    EXPECT_FALSE(mController->SetParamFromX(9, kAssignmentChanged, ParamValue(0.5f)));
    EXPECT_FALSE(mController->SetParamFromX(9, IdOf("Volume"), DataValue(4)));
    // A refused value is not announced either. The fitting one after it shows that the listener
    // was attached and would have heard the others.
    EXPECT_TRUE(listener.mValues.empty());
    EXPECT_TRUE(mController->SetParamFromX(9, kAssignmentChanged, DataValue(24)));
    EXPECT_EQ(listener.mValues.size(), 1u);
    // The listener lives on the stack of the test while the parameter lives on in the controller,
    // so it has to be taken off before the test returns.
    mController->GetParameter(kAssignmentChanged)->RemoveListener(&listener);
}

TEST_F(ControllerValues, GhostValuesAreShownNotStored)
{
    const uint32_t volume = IdOf("Volume");
    const float before = mController->GetVstParameterValue(volume);
    ValueRecorder listener;
    mController->GetParameter(volume)->AddListener(&listener);
    // Origin 6 marks a ghost value. The listener gets 0.125 together with that origin, but the
    // call returns false, the stored value stays as it was and the host hears nothing.
    EXPECT_FALSE(mController->SetParamFromX(6, volume, ParamValue(0.125f)));
    ASSERT_EQ(listener.mValues.size(), 1u);
    EXPECT_FLOAT_EQ(listener.mValues[0], 0.125f);
    EXPECT_EQ(listener.mOrigins[0], 6u);
    EXPECT_FLOAT_EQ(mController->GetVstParameterValue(volume), before);
    EXPECT_TRUE(EditsOf(ComponentHandler::Kind::PerformEdit).empty());
    mController->GetParameter(volume)->RemoveListener(&listener);
}

TEST_F(ControllerValues, HostParametersAreReportedToTheHostUnlessTheChangeCameFromIt)
{
    const uint32_t volume = IdOf("Volume");
    // Origins 0 and 5 stand for changes that come from the host. Both are stored, as the 0.25 read
    // back shows, but sending them back as edits would echo the host's own change.
    for (uint32_t origin : {0u, 5u})
        EXPECT_TRUE(mController->SetParamFromX(origin, volume, ParamValue(0.25f)));
    EXPECT_TRUE(EditsOf(ComponentHandler::Kind::PerformEdit).empty());
    EXPECT_FLOAT_EQ(mController->GetVstParameterValue(volume), 0.25f);

    EXPECT_TRUE(mController->SetParamFromX(9, volume, ParamValue(0.75f)));
    EXPECT_TRUE(mController->SetParamFromX(2, volume, ParamValue(0.5f)));
    const auto edits = EditsOf(ComponentHandler::Kind::PerformEdit);
    // The count covers the whole test so far, so exactly two proves again that the loop above
    // reported nothing. The edits arrive in the order of the calls.
    ASSERT_EQ(edits.size(), 2u);
    EXPECT_EQ(edits[0].mId, volume);
    // 0.75 and 0.5 are exact in binary, so the float survives the conversion to double unchanged.
    // A value such as 0.1f would not pass this comparison.
    EXPECT_DOUBLE_EQ(edits[0].mValue, 0.75);
    EXPECT_DOUBLE_EQ(edits[1].mValue, 0.5);

    mController->BeginEdit(9, volume);
    mController->EndEdit(9, volume);
    EXPECT_EQ(EditsOf(ComponentHandler::Kind::BeginEdit).size(), 1u);
    EXPECT_EQ(EditsOf(ComponentHandler::Kind::EndEdit).size(), 1u);

    // Without a component handler the edit cannot be reported.
    mController->setComponentHandler(nullptr);
    // False here means that the report failed, where the same kind of call with a handler returned
    // true.
    EXPECT_FALSE(mController->SetParamFromX(9, volume, ParamValue(0.1f)));
}

TEST_F(ControllerValues, InternalParametersGoToTheProcessorOnlyWhenItNeedsThem)
{
    const uint32_t presetLoading = IdOf("PresetLoading");
    EXPECT_TRUE(mController->SetParamFromX(2, presetLoading, ParamValue(1.0f)));
    EXPECT_TRUE(mController->SetParamFromX(9, kAssignmentChanged, DataValue(24, 0x33)));
    EXPECT_TRUE(mController->SetParamFromX(9, kMidiAssign, ParamValue(1.0f))); // not for the processor
    // A ghost value is not sent to the processor either, so of these four calls just the first two
    // leave a message.
    EXPECT_TRUE(mController->SetParamFromX(6, presetLoading, ParamValue(1.0f)) == false);

    const auto messages = mHost.Peer().Messages();
    ASSERT_EQ(messages.size(), 2u);
    EXPECT_EQ(messages[0].mParamId, presetLoading);
    EXPECT_FLOAT_EQ(messages[0].AsFloat(), 1.0f);
    EXPECT_EQ(messages[1].mParamId, kAssignmentChanged);
    EXPECT_EQ(messages[1].mData, std::vector<uint8_t>(24, 0x33));

    // Not connected: the value is stored, the report fails.
    mController->disconnect(&mHost.Peer());
    LogCapture log("message error\n");
    // False does not mean that the value was refused: the parameter reads 0 afterwards although
    // the processor was not told. A caller cannot take the result as proof that nothing changed.
    EXPECT_FALSE(mController->SetParamFromX(2, presetLoading, ParamValue(0.0f)));
    EXPECT_GE(FindInOrder(log.mMessages, {"BC::could not send steinberg msg - idx = "})[0], 0);
    EXPECT_FLOAT_EQ(mController->GetVstParameterValue(presetLoading), 0.0f);
    EXPECT_FALSE(mController->SendInternalParamToProcessor(nullptr, 4, presetLoading));
    const float value = 1.0f;
    EXPECT_FALSE(mController->SendInternalParamToProcessor(&value, 4, kMidiAssign));
}

TEST_F(ControllerValues, OnlyRealChangesFromEditsMarkThePresetModified)
{
    const uint32_t volume = IdOf("Volume");
    const float current = mController->GetVstParameterValue(volume);
    PresetManager* presets = mController->GetPresetManager();
    ASSERT_FALSE(presets->IsModified());
    // Setting the value the parameter already has is accepted but is no change, so the preset
    // stays unmodified even for origin 9.
    EXPECT_TRUE(mController->SetParamFromX(9, volume, ParamValue(current)));
    // These write 0.2, 0.3 and 0.4, which are real changes, but none of the three origins counts
    // as an edit of the preset.
    for (uint32_t origin : {2u, 3u, 4u})
        EXPECT_TRUE(mController->SetParamFromX(origin, volume, ParamValue(0.1f * static_cast<float>(origin))));
    EXPECT_FALSE(presets->IsModified());
    // The value was left at 0.4 by the loop, so 0.9 is a real change, and origin 11 counts as an
    // edit.
    EXPECT_TRUE(mController->SetParamFromX(11, volume, ParamValue(0.9f)));
    EXPECT_TRUE(presets->IsModified());
}

TEST_F(ControllerValues, ProgramChangeSelectsASongOfTheCurrentPlaylist)
{
    const uint32_t programChange = IdOf("VST_ProgramChange");
    auto& playlists = mController->GetPresetManager()->GetPresetBrowserController().GetPlaylistController();
    // The program number arrives normalized, as program / 127, so 5 / 127 selects program 5,
    // counted from 0.
    EXPECT_FALSE(mController->SetParamFromX(2, programChange, ParamValue(5.0f / 127.0f))); // no entries

    std::vector<std::string> second;
    for (int song = 0; song < 8; ++song)
        second.push_back("Second/song" + std::to_string(song));
    // The current index counts the playlists' own rows as well as their songs: First is 0, its
    // songs are 1 and 2, Second is 3 and its songs are 4 to 11.
    Norvane::TestSupport::FillPlaylistEntries(playlists, {{"First", {"First/a", "First/b"}}, {"Second", second}});
    // Before any bank select the program counts the songs of the first playlist.
    EXPECT_TRUE(mController->SetParamFromX(2, programChange, ParamValue(1.0f / 127.0f)));
    // Program 1 is the second song of First, at row 0 + 1 + 1 = 2.
    EXPECT_EQ(playlists.GetCurrentIndex(), 2);
    ASSERT_TRUE(playlists.SelectMidiBank(1));
    EXPECT_TRUE(mController->SetParamFromX(2, programChange, ParamValue(5.0f / 127.0f)));
    // Bank 1 is the second playlist, whose row is 3, so program 5 lands on 3 + 1 + 5 = 9.
    EXPECT_EQ(playlists.GetCurrentIndex(), 9);
    // A program past the playlist's last song, and a bank the browser does not have, change nothing.
    mController->SetParamFromX(2, programChange, ParamValue(8.0f / 127.0f));
    EXPECT_EQ(playlists.GetCurrentIndex(), 9);
    EXPECT_FALSE(playlists.SelectMidiBank(2));
    // The refused bank select keeps the bank chosen before, so later programs still count within
    // Second.
    EXPECT_EQ(playlists.GetMidiBank(), 1);
}

// ---- Preferences and the preset database ----

TEST_F(ControllerValues, PreferenceBackedValuesAreSavedWhenEditedAndPostedAtStart)
{
    const uint32_t shade = IdOf("Shade");
    EXPECT_TRUE(mController->SetParamFromX(9, shade, ParamValue(0.75f)));
    // A separate object reads the file back, so the check sees what was really saved and not what
    // the controller holds in memory. The edit alone has to have written it, as the controller is
    // still running.
    Norvane::WrapperLib::Preferences stored;
    stored.SetUserFolder(mFolder.GetUserFolder().string());
    ASSERT_TRUE(stored.Load());
    bool found = false;
    for (const auto& [name, value] : stored.mParamValues)
        if (name == "Shade")
        {
            found = true;
            EXPECT_FLOAT_EQ(value, 0.75f);
        }
    // Without this flag the loop would pass just as well when the file has no entry for the
    // parameter.
    EXPECT_TRUE(found);

    // The stored value is posted again when the processor connects.
    EXPECT_TRUE(mController->SetParamFromX(4, shade, ParamValue(0.5f)));
    mController->disconnect(&mHost.Peer());
    mController->connect(&mHost.Peer());
    EXPECT_FLOAT_EQ(mController->GetVstParameterValue(shade), 0.75f);
}

TEST(ControllerPresetDatabase, TheGuiDescriptionChoosesTheInstrumentsOfTheBrowser)
{
    const std::string own = InstrumentIds::GetInstrumentName(InstrumentIds::GetCurrentInstrumentIndex());
    const std::string first = InstrumentIds::GetInstrumentName(InstrumentIds::kBrisquelIndex);
    struct Case
    {
        std::string mGui;
        bool mHasBrowser;
        std::vector<std::string> mNames;
    };
    // Without a rootnode there is no browser, and without a database element the browser gets the
    // product's own instrument. In a list the empty names left by leading, doubled and trailing
    // commas are dropped and the order is kept.
    const Case cases[] = {
        {"<nothing/>", false, {}},
        {"<rootnode/>", true, {own}},
        {"<rootnode><database><instruments>," + first + ",," + own + ",</instruments></database></rootnode>", true,
         {first, own}},
    };
    for (const Case& test : cases)
    {
        SCOPED_TRACE(test.mGui);
        ControllerFolder folder;
        folder.WriteParamFile();
        folder.WriteFile(ControllerFolder::ModuleBaseName() + "_gui.xml", test.mGui);
        ControllerHost host;
        ASSERT_EQ(host.Initialize(), kResultOk);
        PresetManager* presets = host.Controller()->GetPresetManager();
        ASSERT_EQ(presets->HasPresetBrowserController(), test.mHasBrowser);
        // Without a browser there is nothing further to check, and GetPresetBrowserController must
        // not be asked for one.
        if (!test.mHasBrowser)
            continue;
        const auto& browser = presets->GetPresetBrowserController();
        EXPECT_EQ(browser.GetInstrumentNames(), test.mNames);
        EXPECT_EQ(browser.GetDatabasePath(), presets->GetPresetsFolder() + "/db.db3");
        EXPECT_TRUE(browser.GetBrowserFlag(0));
        EXPECT_TRUE(browser.GetBrowserFlag(1));
        EXPECT_FALSE(browser.GetBrowserFlag(2));
    }

    // Names the instrument table does not hold stop the start-up: a listed one (a blank after the
    // comma is part of the name), and the product's own full name when it is not a key of the table.
    const std::pair<std::string, std::string> failures[] = {
        {"<rootnode><database><instruments>" + own + ", " + own + "</instruments></database></rootnode>",
         "Error: Unknown instrument name ' " + own + "' in gui xml. "},
        {"<rootnode><database/></rootnode>", "Error: Unknown default instrument name '" + own + "' for browser config. "},
    };
    for (const auto& [gui, message] : failures)
    {
        SCOPED_TRACE(gui);
        ControllerFolder folder;
        folder.WriteParamFile();
        folder.WriteFile(ControllerFolder::ModuleBaseName() + "_gui.xml", gui);
        // Has to be in place before Initialize, which is where the message is logged.
        LogCapture log("internal error\n");
        ControllerHost host;
        EXPECT_EQ(host.Initialize(), kResultFalse);
        EXPECT_GE(FindInOrder(log.mMessages, {message})[0], 0);
    }
}

// The database is not opened by initialize: an instance closed again soon after (a host's scan)
// never opens it, one that stays gets it opened on the message thread after the browser's delay,
// and whatever needs the browser before that (a restored preset, the editor) gets it made at once.
TEST(ControllerPresetDatabase, TheDatabaseOpensOnceTheInstanceStayedOrAtItsFirstNeed)
{
    enum class Case { kClosedAtOnce, kStayed, kNeeded };
    // The delay of 3600 * 1000 ms is one hour, so the timer cannot fire during the two cases that
    // must not depend on it. The 20 ms case waits for it.
    const struct
    {
        Case mCase;
        const char* mName;
        int mDelayMs;
    } cases[] = {{Case::kClosedAtOnce, "closed before the delay", 3600 * 1000},
                 {Case::kStayed, "made by the message thread after the delay", 20},
                 {Case::kNeeded, "needed before the delay", 3600 * 1000}};
    for (const auto& test : cases)
    {
        SCOPED_TRACE(test.mName);
        ControllerFolder folder;
        folder.WriteParamFile();
        folder.WriteFile(ControllerFolder::ModuleBaseName() + "_gui.xml", "<rootnode/>");
        ControllerHost host;
        BaseController* controller = host.Create();
        // The delay has to be set between creation and initialize, which is why this test does not
        // use the host's combined Initialize.
        controller->SetPresetBrowserDelay(test.mDelayMs);
        ASSERT_EQ(controller->initialize(host.Context()), kResultOk);
        PresetManager* presets = controller->GetPresetManager();
        const std::filesystem::path database = presets->GetPresetsFolder() + "/db.db3";
        host.Pump();
        // The case with the short delay is left out, because its 20 ms may already have passed by
        // the time the queue is pumped.
        EXPECT_TRUE(test.mCase == Case::kStayed || presets->IsPresetBrowserControllerPending());
        if (test.mCase == Case::kClosedAtOnce)
        {
            // What the message thread would have been given meanwhile has arrived.
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
            host.Pump();
            EXPECT_TRUE(presets->IsPresetBrowserControllerPending());
            // The file is looked for after terminate, so closing the instance must not create the
            // database either.
            EXPECT_EQ(controller->terminate(), kResultOk);
            EXPECT_FALSE(std::filesystem::exists(database));
            continue;
        }
        if (test.mCase == Case::kNeeded)
        {
            EXPECT_FALSE(std::filesystem::exists(database));
            // Asking for the browser is what makes it, so the check that the file is missing has
            // to come before this call.
            EXPECT_EQ(presets->GetPresetBrowserController().GetDatabasePath(), database.string());
        }
        else
        {
            // The timer's call arrives through the message queue: deliver it once it is due.
            for (int i = 0; i < 3000 && presets->IsPresetBrowserControllerPending(); ++i)
            {
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
                host.Pump();
            }
        }
        EXPECT_FALSE(presets->IsPresetBrowserControllerPending());
        EXPECT_TRUE(presets->HasPresetBrowserController());
        EXPECT_TRUE(std::filesystem::exists(database));
        // Delivers whatever is still queued once the browser exists. It must leave the browser
        // usable and on the same database.
        host.Pump();
        EXPECT_EQ(presets->GetPresetBrowserController().GetDatabasePath(), database.string());
        EXPECT_EQ(controller->terminate(), kResultOk);
    }
}

namespace {

// The preferences file of the folder's user folder, as a new instance reads it.
bool LoadStoredPreferences(ControllerFolder& inFolder, Norvane::WrapperLib::Preferences& outStored)
{
    outStored.SetUserFolder(inFolder.GetUserFolder().string());
    return outStored.Load();
}

// The values stored under a name, in their order.
std::vector<float> ValuesNamed(const Norvane::WrapperLib::Preferences& inStored, const std::string& inName)
{
    std::vector<float> values;
    for (const auto& [name, value] : inStored.mParamValues)
        if (name == inName)
            values.push_back(value);
    return values;
}

} // namespace

TEST(ControllerPreferences, ClosingAnotherInstanceKeepsTheValueThisOneSaved)
{
    // Two instances on one user folder: the first changes a preference, the second saves its
    // preferences for another reason (which takes the first one's value in) and then closes with
    // its own value of the parameter left as it was at the start. Each case: the value the file had
    // first (none: the parameter's default).
    for (const bool storedFirst : {true, false})
    {
        SCOPED_TRACE(storedFirst ? "a value stored at the start" : "no value stored at the start");
        ControllerFolder folder;
        // The pair gives a piece of the parameter file and its replacement: the Tuning entry stays
        // as it is but gains savedinpreffile, which makes it a preference-backed parameter.
        folder.WriteParamFile({{R"(<param name="Tuning" processor_paramname="tuning")",
                                R"(<param name="Tuning" processor_paramname="tuning" savedinpreffile="1")"}});
        if (storedFirst)
        {
            std::filesystem::create_directories(folder.GetUserFolder() / "tmp");
            Norvane::WrapperLib::Preferences first;
            first.SetUserFolder(folder.GetUserFolder().string());
            first.SetParamValue("Tuning", 0.5f);
            // Saved before either instance starts, so both of them begin with 0.5.
            ASSERT_TRUE(first.Save());
        }
        ControllerHost one;
        ControllerHost two;
        ASSERT_EQ(one.Initialize(), kResultOk);
        // The second instance has to start before the first one changes the value. Otherwise it
        // would read 0.7 and no longer hold the outdated value the test is about.
        ASSERT_EQ(two.Initialize(), kResultOk);
        one.Pump();
        uint32_t tuning = 0;
        ASSERT_TRUE(one.Controller()->GetDescProxy().FindParamIdByName(0, "Tuning", tuning));
        EXPECT_TRUE(one.Controller()->SetParamFromX(9, tuning, ParamValue(0.7f)));

        BaseController* other = two.Controller();
        // An unrelated preference gives the second instance a reason to save. Its Tuning parameter
        // still has the starting value at this point, while the file already holds 0.7.
        other->GetSlot(0).mPreferences.mGuiValues["Editor Width"] = 800;
        ASSERT_TRUE(other->GetSlot(0).mPreferences.Save());
        // This is the critical step: on closing, the second instance must not write its untouched
        // starting value over the 0.7 in the file.
        EXPECT_EQ(other->terminate(), kResultOk);
        EXPECT_EQ(one.Controller()->terminate(), kResultOk);

        Norvane::WrapperLib::Preferences stored;
        ASSERT_TRUE(LoadStoredPreferences(folder, stored));
        // The comparison is exact, so the float has to come back from the file bit for bit, and
        // there must be just one entry of that name.
        EXPECT_EQ(ValuesNamed(stored, "Tuning"), std::vector<float>{0.7f});
        // The first instance closed last and did not set this width itself, so its closing must
        // keep what the other one saved.
        EXPECT_EQ(stored.mGuiValues["Editor Width"], 800);
    }
}

TEST(ControllerPreferences, TerminatingTwiceKeepsTheStoredValues)
{
    ControllerFolder folder;
    folder.WriteParamFile({{R"(<param name="Tuning" processor_paramname="tuning")",
                            R"(<param name="Tuning" processor_paramname="tuning" savedinpreffile="1")"}});
    ControllerHost host;
    ASSERT_EQ(host.Initialize(), kResultOk);
    BaseController* controller = host.Controller();
    uint32_t tuning = 0;
    ASSERT_TRUE(controller->GetDescProxy().FindParamIdByName(0, "Tuning", tuning));
    // The edit gives the file a value that differs from the starting one, so a second terminate
    // that lost or overwrote it would show below.
    EXPECT_TRUE(controller->SetParamFromX(9, tuning, ParamValue(0.7f)));
    EXPECT_EQ(controller->terminate(), kResultOk);
    // The parameter objects are gone: nothing is read from them any more.
    EXPECT_EQ(controller->terminate(), kResultOk);

    Norvane::WrapperLib::Preferences stored;
    ASSERT_TRUE(LoadStoredPreferences(folder, stored));
    EXPECT_EQ(ValuesNamed(stored, "Tuning"), std::vector<float>{0.7f});
}
