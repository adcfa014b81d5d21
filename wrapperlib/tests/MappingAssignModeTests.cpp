// The mapping pages' two assign modes as the editor drives them through the parameter it reports
// (a press on a widget): a mappable pressed becomes the selection and shows what it drives; a
// parameter the host sees, pressed next, becomes the selection's destination; outside the modes a
// press selects and assigns nothing.
#include "ControllerTestTools.h"

#include "JucedGuiParamController.h"
#include "Params/ParamChangeOrigin.h"
#include "Params/ParamMappingMgr.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

using namespace ControllerTests;
using namespace Steinberg;

namespace {

// Runs the mapping pages inside a complete edit controller, loaded from parameter, GUI and mapping
// files that the fixture writes first. Presses enter either through SetLastSelectedParameterId or
// through the parameter controllers that widgets use; the host's message loop is then pumped, and
// the selection and destinations are read back from ParamMappingMgr. That manager and the mode
// parameters keep their state within a test, so the table-driven tests put back what they depend
// on before each case. Two further tests cover edit gestures, as recorded by the host's handler,
// and the answer a widget gets when it offers its parameter for assignment.
constexpr uint32_t kMidiChannel = 0x80000003u;

// A hardware knob with one destination, the macros of the product's file, and the pages' mode
// parameters; the macro index has the items "Off", "1" and "2".
const std::string kKnob = R"(<param name="Knob1" processor_paramname="DONT_TRANSMIT_TO_ENGINE" mappable="1" )"
                          R"(mapping_param="__HW_Mapped__0" defaultvalnorm="0" />)";
// MacroAssignIndex is set by normalised value: 0 is its first item, "Off", and 1 its last, "2".
const std::string kModes = R"(<param name="MapAssignModeOn" transmittedtoprocessor="0" defaultvalnorm="0" />)"
                           R"(<param name="MacroAssignIndex" transmittedtoprocessor="0" default_item="0">)"
                           R"(<item text="Off" /><item text="1" /><item text="2" /></param>)"
                           R"(<param name="CurrentMapAssignTargetParamId" transmittedtoprocessor="0" )"
                           R"(defaultvalnorm="0" />)";
const char* const kMappingFile = R"(<?xml version="1.0" encoding="utf-8"?>
<rootnode>
	<param name="__Mapped__" dest_slot="current" default_mapping="0" allow_empty="1"><dest name="Volume" /></param>
	<param name="__HW_Mapped__" dest_slot="current" default_mapping="0" allow_empty="1"><dest name="Volume" /></param>
</rootnode>
)";

enum class Mode
{
    kNone,
    kMap,   // "MapAssignModeOn" on
    kMacro, // "MacroAssignIndex" on its item "2", with Macro1 selected
};

// Holds one controller per test. The pointer to it is borrowed from mHost, which therefore has to
// stay alive while the tests use it.
class MappingAssignModes : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The tables are reached through a static call and so are shared by the controllers of the
        // process; they are cleared here and again in TearDown to keep tests independent.
        BaseController::ResetHardwareInputTables();
        // Each replacement ends with the very text it looks for, so the knob lands in front of
        // Output Level and the mode parameters at the end of the internal section, with the
        // original elements kept.
        mFolder.WriteParamFile({{"<param name=\"Output Level\"", kKnob + "<param name=\"Output Level\""},
                                {"</internal>", kModes + "</internal>"}});
        mFolder.WriteFile(ControllerFolder::ModuleBaseName() + "_gui.xml", "<rootnode/>");
        mFolder.WriteFile("mapping.pref.xml", kMappingFile);
        // The files have to be in place by now. A failure here ends SetUp, and the test body does
        // not run with a null controller.
        ASSERT_EQ(mHost.Initialize(), kResultOk);
        mController = mHost.Controller();
    }
    void TearDown() override { BaseController::ResetHardwareInputTables(); }

    // An unknown name is recorded as a failure but still returns 0, which may be a real id, so
    // later mismatches in the same test can be mere consequences. An ASSERT is not possible in a
    // function that returns a value.
    uint32_t IdOf(const std::string& inName)
    {
        uint32_t id = 0;
        EXPECT_TRUE(mController->GetDescProxy().FindParamIdByName(0, inName, id)) << inName;
        return id;
    }
    // The name of a parameter of slot 0, "-" for none.
    std::string NameOf(uint32_t inId)
    {
        // Tested before the lookup, because kNone stands for the absence of a parameter and has no
        // descriptor to ask for a name.
        if (inId == ParamMappingMgr::kNone)
            return "-";
        // Answered from the constant, as IdOfClicked does in the other direction, so this
        // parameter never goes through the name lookup.
        if (inId == kMidiChannel)
            return "MIDI Channel";
        return mController->GetDescProxy().GetDescriptorFromParamId(inId).mName;
    }
    // Pumps the loop after the change, so that whatever it posted has been handled before the
    // caller's next step.
    void Set(const std::string& inName, float inValue)
    {
        mController->SetParamFromX(ParamChangeOrigin::kProgram, IdOf(inName), ParamValue(inValue));
        mHost.Pump();
    }
    uint32_t IdOfClicked(const std::string& inName) { return inName == "MIDI Channel" ? kMidiChannel : IdOf(inName); }

    ControllerFolder mFolder;
    ControllerHost mHost;
    BaseController* mController = nullptr;
};

} // namespace

TEST_F(MappingAssignModes, APressSelectsAMappableOrAssignsTheSelection)
{
    struct Case
    {
        const char* mName;
        Mode mMode;
        std::vector<std::string> mPresses;
        std::string mSelected;     // the pages' selection afterwards
        std::string mLearnTarget;  // "CurrentParamIdSelectedForMidiCCAssignment"; "-": unchanged
        std::string mKnobDrives;   // Knob1's destination
        std::string mMacroDrives;  // Macro1's second destination
        std::string mPrinted;      // a line the pages print on the standard output
    };
    // In the third case the press on Knob1 selects it and makes its destination, Volume, the learn
    // target. The press on Brightness then moves the destination, while the selection and the
    // learn target stay as they were.
    const Case cases[] = {
        {"the mode's own switch is no press", Mode::kMap, {"MapAssignModeOn"}, "-", "-", "Volume", "-", ""},
        {"a mappable becomes the selection and shows its destination", Mode::kMap, {"Knob1"}, "Knob1", "Volume",
         "Volume", "-", "ParamName: Knob1 mappable : 1\nMapped: Volume\n"},
        {"the selection drives the host parameter pressed next", Mode::kMap, {"Knob1", "Brightness"}, "Knob1",
         "Volume", "Brightness", "-", ""},
        {"an internal parameter is no destination", Mode::kMap, {"Knob1", "MIDI Channel"}, "Knob1", "Volume",
         "Volume", "-", ""},
        {"without a selection a press assigns nothing", Mode::kMap, {"Brightness"}, "-", "-", "Volume", "-", ""},
        {"a macro's index takes the host parameter pressed", Mode::kMacro, {"Brightness"}, "Macro1", "-", "Volume",
         "Brightness", ""},
        {"a mappable pressed while a macro assigns is not selected", Mode::kMacro, {"Knob1"}, "Macro1", "-",
         "Volume", "Knob1", ""},
        {"outside the modes nothing is selected or assigned", Mode::kNone, {"Knob1", "Brightness"}, "-", "-",
         "Volume", "-", ""},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.mName);
        ParamMappingMgr& pages = mController->GetParamMappingMgr();
        const uint32_t knob = IdOf("Knob1");
        const uint32_t macro = IdOf("Macro1");
        // The knob drives Volume, the macro nothing; no mode and no selection.
        Set("MapAssignModeOn", 0.0f);
        // Both modes go off before the mappings are restored, because the controller is the same
        // for all cases and the previous one may have left a mode on.
        Set("MacroAssignIndex", 0.0f);
        pages.AssignMapping(knob, IdOf("Volume"), 0);
        // The last argument counts destinations from 0, so 1 is the macro's second one, which item
        // "2" of MacroAssignIndex assigns.
        pages.AssignMapping(macro, ParamMappingMgr::kNone, 1);
        pages.SetSelectedParam(ParamMappingMgr::kNone, false);
        if (c.mMode == Mode::kMap)
            Set("MapAssignModeOn", 1.0f);
        if (c.mMode == Mode::kMacro)
        {
            Set("MacroAssignIndex", 1.0f);
            // The macro is selected directly in the pages, not by a press: a press on a mappable
            // in this mode is assigned to the macro instead of being selected.
            pages.SetSelectedParam(macro, false);
        }

        // Kept as a number, since the cases marked "-" expect the target not to move, whatever it
        // was at the start.
        const int32_t learnTarget = mController->MIDICCAssignmentParamChanged();
        ::testing::internal::CaptureStdout();
        for (const std::string& press : c.mPresses)
        {
            mController->SetLastSelectedParameterId(IdOfClicked(press), false, false, nullptr);
            // Pumped after each press, so the second press meets the selection that the first one
            // made.
            mHost.Pump();
        }
        // Capturing ends before the checks below; otherwise the messages of failed expectations
        // would be swallowed along with the pages' output.
        const std::string printed = ::testing::internal::GetCapturedStdout();

        EXPECT_EQ(c.mSelected, NameOf(pages.GetSelectedParam()));
        if (c.mLearnTarget == "-")
            EXPECT_EQ(learnTarget, mController->MIDICCAssignmentParamChanged()) << "the learn target stays";
        else
            EXPECT_EQ(c.mLearnTarget, NameOf(static_cast<uint32_t>(mController->MIDICCAssignmentParamChanged())));
        // Starts at kNone and the call's result is ignored, so a lookup that finds nothing and
        // leaves the variable alone reads as "-".
        uint32_t drives = ParamMappingMgr::kNone;
        pages.GetMappedParamIdAt(knob, drives, 0);
        EXPECT_EQ(c.mKnobDrives, NameOf(drives));
        // Reset again, or the knob's destination could pass for the macro's.
        drives = ParamMappingMgr::kNone;
        pages.GetMappedParamIdAt(macro, drives, 1);
        EXPECT_EQ(c.mMacroDrives, NameOf(drives));
        EXPECT_NE(std::string::npos, printed.find(c.mPrinted)) << printed;
        EXPECT_FALSE(mController->IsMidiLearnActive()) << "a press without the learn toggle never starts learn";
    }
}

// A press on a widget reaches the pages while they assign, with learn off and the left button.
TEST_F(MappingAssignModes, AWidgetPressReportsItsParameterWhileThePagesAssign)
{
    ParamMappingMgr& pages = mController->GetParamMappingMgr();
    const uint32_t knob = IdOf("Knob1");
    pages.AssignMapping(knob, IdOf("Volume"), 0);
    // The generator gets the pages as its last argument, which ties the controllers it makes to
    // the same manager the test reads.
    Norvane::JuceNorvaneLib::JucedParamControllerGenerator generator(*mController, mController->GetDescProxy(),
                                                                      nullptr, &pages);
    const auto knobPress = generator.CreateParameterController(static_cast<int32_t>(knob), nullptr, nullptr);
    const auto brightnessPress =
        generator.CreateParameterController(static_cast<int32_t>(IdOf("Brightness")), nullptr, nullptr);

    // The same press as further down, but with no mode on: it shows that the later selection is
    // due to the mode and not to the press alone.
    knobPress->NotifyMouseDown(false);
    mHost.Pump();
    EXPECT_EQ(ParamMappingMgr::kNone, pages.GetSelectedParam()) << "no mode, no selection";

    Set("MapAssignModeOn", 1.0f);
    ::testing::internal::CaptureStdout();
    knobPress->NotifyMouseDown(false);
    // Both presses come before a single pump, unlike in the table test, so they have to take
    // effect in the order they were made: the knob selected first, then Brightness assigned to it.
    brightnessPress->NotifyMouseDown(false);
    mHost.Pump();
    ::testing::internal::GetCapturedStdout();
    EXPECT_EQ(knob, pages.GetSelectedParam());
    uint32_t drives = ParamMappingMgr::kNone;
    // The lookup must succeed for the name comparison below to mean anything, hence the ASSERT.
    ASSERT_TRUE(pages.GetMappedParamIdAt(knob, drives, 0));
    EXPECT_EQ("Brightness", NameOf(drives));
    EXPECT_FALSE(mController->IsMidiLearnActive());
}

// A knob's gesture extends to what it drives and ends on those same host parameters, however its
// mapping changes before the release (a preset or a program change landing during a drag): the
// host sees every begin closed once, and no end without its begin.
TEST_F(MappingAssignModes, AGestureEndsOnTheDestinationsItBeganOnWhenTheMappingChangesMeanwhile)
{
    struct Case
    {
        const char* mBefore; // "-" for none
        const char* mDuring;
    };
    // The pairs cover a destination that is replaced, one removed, one that appears during the
    // gesture, and one that is assigned again unchanged.
    const Case cases[] = {{"Volume", "Brightness"}, {"Volume", "-"}, {"-", "Volume"}, {"Volume", "Volume"}};
    ParamMappingMgr& pages = mController->GetParamMappingMgr();
    const uint32_t knob = IdOf("Knob1");
    const auto idOrNone = [this](const std::string& inName) {
        return inName == "-" ? ParamMappingMgr::kNone : IdOf(inName);
    };
    Norvane::JuceNorvaneLib::JucedParamControllerGenerator generator(*mController, mController->GetDescProxy(),
                                                                      nullptr, &pages);
    const auto knobController = generator.CreateParameterController(static_cast<int32_t>(knob), nullptr, nullptr);
    for (const Case& c : cases)
    {
        SCOPED_TRACE(std::string(c.mBefore) + " then " + c.mDuring);
        pages.AssignMapping(knob, idOrNone(c.mBefore), 0);
        mHost.Pump();
        // Cleared after the pump, so edits caused by setting up the mapping are not counted as
        // part of the gesture.
        mHost.Handler().Clear();
        ASSERT_TRUE(knobController->BeginEdit());
        // The mapping changes before the loop is pumped, so anything BeginEdit has posted is
        // handled with the new mapping already in place.
        pages.AssignMapping(knob, idOrNone(c.mDuring), 0);
        mHost.Pump();
        ASSERT_TRUE(knobController->EndEdit());
        mHost.Pump();

        // Counts the open begins per parameter. With Volume replaced by Brightness, a correct
        // gesture takes Volume to 1 and back to 0; ending on Brightness instead would give -1
        // there and leave Volume at 1, which makes two faults.
        std::map<uint32_t, int> open;
        std::vector<std::string> faults;
        for (const auto& edit : mHost.Handler().GetEdits())
        {
            if (edit.mKind == Norvane::TestHost::ComponentHandler::Kind::BeginEdit)
                ++open[edit.mId];
            else if (edit.mKind == Norvane::TestHost::ComponentHandler::Kind::EndEdit && --open[edit.mId] < 0)
                faults.push_back("an end without its begin on " + NameOf(edit.mId));
        }
        for (const auto& [id, count] : open)
            if (count > 0)
                faults.push_back("a begin left open on " + NameOf(id));
        EXPECT_TRUE(faults.empty()) << ::testing::PrintToString(faults);
        // A balanced parameter keeps its entry with count 0, so the entry proves that the gesture
        // reached it. Without this check a handler that recorded nothing at all would pass.
        if (std::string(c.mBefore) != "-")
            EXPECT_EQ(open.count(IdOf(c.mBefore)), 1u) << "the gesture reached what the knob drove at its begin";
    }
}

// Selecting a widget's parameter for assignment answers whether something takes it: MIDI learn,
// or, for a mappable parameter, the pages while either of their modes assigns.
TEST_F(MappingAssignModes, SelectingForAssignmentAnswersWhetherLearnOrThePagesTakeIt)
{
    Norvane::JuceNorvaneLib::JucedParamControllerGenerator generator(*mController, mController->GetDescProxy(),
                                                                      nullptr, &mController->GetParamMappingMgr());
    const auto knob = generator.CreateParameterController(static_cast<int32_t>(IdOf("Knob1")), nullptr, nullptr);
    const auto level = generator.CreateParameterController(static_cast<int32_t>(IdOf("Output Level")), nullptr, nullptr);
    // The test rests on this difference: Knob1 is declared mappable in the parameter file, Output
    // Level is not.
    ASSERT_TRUE(knob->IsMappable());
    ASSERT_FALSE(level->IsMappable());
    const struct
    {
        const char* mCase;
        const char* mMode; // the mode parameter switched on, or none
        float mValue;
        bool mKnobTaken;
    } cases[] = {
        {"no mode", nullptr, 0.0f, false},
        {"map assign", "MapAssignModeOn", 1.0f, true},
        {"macro assign", "MacroAssignIndex", 1.0f, true},
    };
    ::testing::internal::CaptureStdout();
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.mCase);
        // Both modes are switched off first, or map assign would still be on in the macro case and
        // could give the expected answer by itself.
        Set("MapAssignModeOn", 0.0f);
        Set("MacroAssignIndex", 0.0f);
        if (c.mMode)
            Set(c.mMode, c.mValue);
        // Learn is off in this call, so a true answer has to come from the pages.
        EXPECT_EQ(knob->SelectForAssignment(false, false), c.mKnobTaken);
        EXPECT_FALSE(level->SelectForAssignment(false, false)) << "not mappable";
        mHost.Pump();
        EXPECT_FALSE(mController->IsMidiLearnActive());
    }
    // With the modes off again, learn is what remains to accept Output Level, which the pages
    // turned down in each case above.
    Set("MapAssignModeOn", 0.0f);
    Set("MacroAssignIndex", 0.0f);
    // Learn takes any parameter.
    EXPECT_TRUE(level->SelectForAssignment(false, true));
    mHost.Pump();
    EXPECT_TRUE(level->IsSelectedForAssignment());
    EXPECT_FALSE(knob->IsSelectedForAssignment());
    // Differs from the accepted call in its first argument alone, and with that set the same
    // parameter is not taken although learn is asked for.
    EXPECT_FALSE(level->SelectForAssignment(true, true));
    mHost.Pump();
    ::testing::internal::GetCapturedStdout();
}
