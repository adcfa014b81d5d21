// The edit controller's reserved control parameters: what each one does when a hardware controller,
// the host or the program moves it (preset browsing, editor options, part octaves, split learning),
// the slot-transfer switches, and the key colours and key states sent to an NKS keyboard.
#include "ControllerTestTools.h"
#include "TestFiles.h"
#include "../../jucenorvanelib/tests/BrowserViewRecorders.h"

#include "Params/ParamChangeOrigin.h"
#include "VST3/PluginPresetManager/PresetManager.h"
#include "PresetBrowser/BrowserViews.h"
#include "PresetBrowser/PresetBrowserController.h"
#include "GUI/JucedUIBuilder.h"
#include "GUI/JucedViewComp.h"
#include "Common/HostApplication.h"
#include "Params/ReservedParamNames.h"
#include "vst2/NKSHostNotifier.h"

#include "pluginterfaces/gui/iplugview.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

using namespace ControllerTests;
using namespace Steinberg;
using PresetTests::RecordingToolbarView;
using Norvane::JuceNorvaneLib::IPresetManager;
using Norvane::JuceNorvaneLib::PresetBrowserController;

namespace {

constexpr uint32_t kMidiAssign = 0x80000001u;
constexpr uint32_t kOrigin5 = ParamChangeOrigin::kMidiController;
constexpr uint32_t kOrigin2 = ParamChangeOrigin::kProgram;
constexpr uint32_t kOrigin0 = ParamChangeOrigin::kHostAutomation;

// The reserved parameters the product's list lacks: editor options, octaves and split notes of the
// parts, the keyboard's colour parameters, and two slot-transfer switches of "Volume".
const char* const kExtraParams = R"(
		<param name="Anti-aliasing" transmittedtoprocessor="0" default_item="0">
			<item text="Off" />
			<item text="On" />
		</param>
		<param name="FrameLimiter" transmittedtoprocessor="0" default_item="0">
			<item from="0" to="9" />
		</param>
		<param name="Slot1_TransposeOctave" transmittedtoprocessor="0" default_item="2">
			<item from="-2" to="2" />
		</param>
		<param name="Slot2_TransposeOctave" transmittedtoprocessor="0" default_item="2">
			<item from="-2" to="2" />
		</param>
		<param name="Slot1_LowNote" transmittedtoprocessor="0" defaultvalnorm="0" />
		<param name="Slot1_HighNote" transmittedtoprocessor="0" defaultvalnorm="1" />
		<param name="Slot2_LowNote" transmittedtoprocessor="0" defaultvalnorm="0" />
		<param name="Slot2_HighNote" transmittedtoprocessor="0" defaultvalnorm="1" />
		<param name="FirstPlayableNote" transmittedtoprocessor="0" default_item="0">
			<item from="0" to="127" />
		</param>
		<param name="Split Mode" transmittedtoprocessor="0" defaultvalnorm="1" />
		<param name="Split Point" transmittedtoprocessor="0" defaultvalnorm="0.5" />
		<param name="Bass On/Off" transmittedtoprocessor="0" defaultvalnorm="0" />
		<param name="Grey Keys" transmittedtoprocessor="0" defaultvalnorm="0" />
		<param name="MIDI Mode" transmittedtoprocessor="0" defaultvalnorm="0" />
		<param name="Lower Split" transmittedtoprocessor="0" defaultvalnorm="0" />
		<param name="Upper Split" transmittedtoprocessor="0" defaultvalnorm="1" />
		<block name="NoteColor" nbblock="NB_KEYS">
			<param name="" processor_paramname="DONT_TRANSMIT_TO_ENGINE" notsetmodified="1" defaultvalnorm="0" />
		</block>
		<param name="MapControllerTab" transmittedtoprocessor="0" defaultvalnorm="0" />
		<block name="ControllerTabSelect" nbblock="3">
			<param name="" transmittedtoprocessor="0" defaultvalnorm="0" />
		</block>
		<param name="SlotTransfer1_Volume" transmittedtoprocessor="0" defaultvalnorm="0" />
		<param name="SlotTransfer2_Volume" transmittedtoprocessor="0" defaultvalnorm="0" />)";

// A browser that records the hardware operations it is asked for instead of doing them.
class RecordingBrowser : public PresetBrowserController
{
public:
    explicit RecordingBrowser(IPresetManager* inManager) : PresetBrowserController("", inManager, {}, true, true, false) {}

    std::pair<std::string, std::string> GetNeighbourPreset(int32_t inStep) override
    {
        Record("neighbour " + std::to_string(inStep));
        return {"Brisquel 2", "Felt"};
    }
    void StartPendingRowTimer(int inIntervalMs) override { Record("timer " + std::to_string(inIntervalMs)); }
    void LoadPendingPresetSoon() override { Record("load"); }
    DisplayPair BrowseFilterItem(int32_t inStep) override
    {
        Record("browse filter " + std::to_string(inStep));
        return {"Types", "Pad", false};
    }
    DisplayPair ValidateFilterItem(bool inPressed) override
    {
        Record(std::string("validate filter ") + (inPressed ? "1" : "0"));
        return {"Types", "Pad", inPressed};
    }
    void SelectPrevious(bool inFlag) override { Record(std::string("previous ") + (inFlag ? "1" : "0")); }
    void SelectNext(bool inFlag) override { Record(std::string("next ") + (inFlag ? "1" : "0")); }
    bool SelectMultiFilter(bool inOn) override
    {
        Record(std::string("multi ") + (inOn ? "1" : "0"));
        return false;
    }
    bool SelectSnapshot(int32_t inFilter, int32_t inSnapshot) override
    {
        Record("snapshot " + std::to_string(inFilter) + " " + std::to_string(inSnapshot));
        return true;
    }
    void ClearAllFilters(bool inRefilter) override { Record(std::string("clear ") + (inRefilter ? "1" : "0")); }
    DisplayPair GetActivePresetFilter() override { return {"Preset", "Grand", true}; }
    DisplayPair GetActiveCategoryFilter() override { return {"Types", "Keys", true}; }
    std::string GetCurrentPresetDisplay() override { return "Preset:\n*Grand"; }
    std::string GetPresetNameDisplay() override { return "Preset:\n Felt"; }

    void Record(const std::string& inCall) { mCalls.push_back(inCall); }
    std::vector<std::string> mCalls;
};

// The notifications an NKS host would receive.
class RecordingKeys : public Norvane::NKSHostNotifier
{
public:
    void SendKeyColor(uint8_t inNote, uint8_t inColor) override { mColours[inNote] = inColor; }
    void SendKeyState(uint8_t inNote, uint8_t inOn) override { mStates.emplace_back(inNote, inOn); }
    std::map<int, int> mColours;
    std::vector<std::pair<int, int>> mStates;
};

class ControllerHardwareControl : public ::testing::Test
{
protected:
    void SetUp() override
    {
        BaseController::ResetHardwareInputTables();
        mFolder.WriteParamFileWithExtraParams(kExtraParams);
        mFolder.WriteFile(ControllerFolder::ModuleBaseName() + "_gui.xml", "<rootnode/>");
        // The product's mapping pages: the part buttons act through them.
        mFolder.WriteFile("mapping.pref.xml",
                          testsupport::ReadFile(std::string(BRISQUEL_PRODUCT_RESOURCES_DIR) + "/mapping.pref.xml"));
        ASSERT_EQ(mHost.Initialize(), kResultOk);
        mController = mHost.Controller();
        mBrowser = new RecordingBrowser(mController->GetPresetManager());
        mController->GetPresetManager()->SetPresetBrowserController(mBrowser);
        mBrowser->SetToolbar(&mToolbar);
    }
    void TearDown() override
    {
        mController->SetNKSHostNotifier(nullptr);
        BaseController::ResetHardwareInputTables();
    }

    uint32_t IdOf(const std::string& inName)
    {
        uint32_t id = 0;
        EXPECT_TRUE(mController->GetDescProxy().FindParamIdByName(0, inName, id)) << inName;
        return id;
    }
    void Move(const std::string& inName, float inValue, uint32_t inOrigin)
    {
        mController->SetParamFromX(inOrigin, IdOf(inName), ParamValue(inValue));
        mHost.Pump();
    }
    float ValueOf(const std::string& inName) { return mController->GetVstParameterValue(IdOf(inName)); }
    std::string Shown()
    {
        const void* data = nullptr;
        uint32_t size = 0;
        mController->GetParameter(IdOf("Hardware Display"))->GetValue()->GetData(data, size);
        return std::string(static_cast<const char*>(data), size);
    }
    void ClearShown()
    {
        mController->GetHardwareDisplay().SendDisplayText("");
        mHost.Pump();
    }

    ControllerFolder mFolder;
    RecordingToolbarView mToolbar; // outlives the controller's browser
    ControllerHost mHost;
    BaseController* mController = nullptr;
    RecordingBrowser* mBrowser = nullptr; // owned by the preset manager
};

} // namespace

// Each control parameter moved with a value and an origin: the browser operations it asks for, the
// hardware display's text and the value it leaves on its parameter.
TEST_F(ControllerHardwareControl, EachControlParameterDrivesTheBrowserAsItsEntrySays)
{
    const float rest = 0.503937f;
    struct Row
    {
        const char* mName;
        float mValue;
        uint32_t mOrigin;
        std::vector<std::string> mCalls;
        const char* mShown;      // null: the display keeps its text
        float mValueAfter = -2;  // -2: not checked
        bool mPopupOpen = false; // the toolbar's popup is showing
    };
    const Row rows[] = {
        // A relative encoder of a maker controller: 65 steps forward, 63 back, 64 rests.
        {"Select Preset Timeout", 0.6f, kOrigin0, {"neighbour 1", "timer 1000"}, nullptr, rest},
        {"Select Preset Timeout", 50.0f / 127.0f, kOrigin5, {"neighbour -1", "timer 1000"}, nullptr, rest},
        {"Select Preset Timeout", rest, kOrigin5, {}, nullptr, rest},
        {"Select Preset Timeout", 0.6f, kOrigin5, {}, nullptr, 0.6f, true},
        {"Browse Preset", 65.0f / 127.0f, kOrigin5, {"neighbour 1"}, "Preset:\n Felt", rest},
        {"Browse Preset", 0.0f, kOrigin5, {}, nullptr, 0.0f},
        {"Validate Preset", 1.0f, kOrigin5, {"load"}, nullptr},
        {"Validate Preset", 0.0f, kOrigin5, {}, "Preset:\n*Grand"},
        {"Browse Filter", 62.0f / 127.0f, kOrigin5, {"browse filter -1"}, "Types:\n Pad", rest},
        {"Validate Filter", 1.0f, kOrigin5, {"validate filter 1"}, "Types:\n*Pad"},
        {"Validate Filter", 0.0f, kOrigin5, {"validate filter 0"}, "Types:\n Pad"},
        // Refused by the base browser: the parameter goes back to 0.
        {"Select Multi Filter", 1.0f, kOrigin5, {"multi 1"}, nullptr, 0.0f},
        {"Select Multi Filter", 1.0f, kOrigin0, {}, nullptr, 1.0f},
        // Odd values select snapshot v / 2 + 1 of the filter the display shows ("Off": 0).
        {"Select PadrailPro Filter", 5.0f / 128.0f, kOrigin5, {"snapshot 0 3"}, nullptr},
        {"Select PadrailPro Filter", 4.0f / 128.0f, kOrigin5, {}, nullptr},
        {"Next Preset", 1.0f, kOrigin5, {"next 1"}, "Preset:\n Felt"},
        {"Next Preset", 0.0f, kOrigin5, {}, nullptr},
        {"Next Preset", 1.0f, kOrigin0, {}, nullptr},
        {"Previous Preset", 1.0f, kOrigin5, {"previous 1"}, "Preset:\n Felt"},
        {"Previous Preset", 1.0f, kOrigin5, {}, nullptr, -2, true},
        {"Clear Filters", 1.0f, kOrigin5, {"clear 1"}, nullptr},
        {"Clear Filters", 0.4f, kOrigin5, {}, nullptr},
        {"Active Filter Preset", 1.0f, kOrigin5, {}, "Preset:\n*Grand"},
        {"Active Filter Category", 1.0f, kOrigin5, {}, "Types:\n*Keys"},
        {"Active Filter Category", 1.0f, kOrigin2, {}, nullptr},
        {"VST_PresetLoading", 0.0f, kOrigin2, {}, "Preset:\n*Grand"},
        {"VST_PresetLoading", 1.0f, kOrigin2, {}, nullptr},
    };
    for (const Row& row : rows)
    {
        SCOPED_TRACE(std::string(row.mName) + " " + std::to_string(row.mValue) + " origin " + std::to_string(row.mOrigin));
        mToolbar.SetPopupOpen(row.mPopupOpen);
        ClearShown();
        mBrowser->mCalls.clear();
        Move(row.mName, row.mValue, row.mOrigin);
        EXPECT_EQ(mBrowser->mCalls, row.mCalls);
        EXPECT_EQ(Shown(), row.mShown ? row.mShown : "");
        if (row.mValueAfter != -2)
            EXPECT_FLOAT_EQ(ValueOf(row.mName), row.mValueAfter);
    }
    mToolbar.SetPopupOpen(false);

    // The previous and next buttons' pressed states follow the controller.
    Move("Next Preset", 1.0f, kOrigin5);
    EXPECT_TRUE(mBrowser->IsHardwareButtonPressed(PresetBrowserController::kNextButton));
    Move("Next Preset", 0.0f, kOrigin5);
    EXPECT_FALSE(mBrowser->IsHardwareButtonPressed(PresetBrowserController::kNextButton));

    // With MIDI learn on, no control parameter acts.
    mController->SetParamFromX(kOrigin2, kMidiAssign, ParamValue(1.0f));
    mBrowser->mCalls.clear();
    Move("Next Preset", 1.0f, kOrigin5);
    Move("Select Preset Timeout", 0.6f, kOrigin5);
    EXPECT_TRUE(mBrowser->mCalls.empty());
    mController->SetParamFromX(kOrigin2, kMidiAssign, ParamValue(0.0f));
    // Nor does a take-over's ghost position.
    Move("Next Preset", 1.0f, ParamChangeOrigin::kMidiGhost);
    EXPECT_TRUE(mBrowser->mCalls.empty());
}

// A maker's keyboard browsing filters: its browse and validate controls go to the filter list, and
// a generic controller's relative knob steps by the direction of its values.
TEST_F(ControllerHardwareControl, BrowseControlsFollowTheControllerAndWhatTheBrowserBrowses)
{
    mController->GetOutputMidiManager().OpenControllerOutput({"Padrail Pro"}, -1);
    mBrowser->SetBrowsingFilters(true);
    Move("Browse Preset", 65.0f / 127.0f, kOrigin5);
    Move("Validate Preset", 1.0f, kOrigin5);
    // The maker's keyboard steps presets without the immediate flag, and its button is reset.
    Move("Next Preset", 1.0f, kOrigin5);
    EXPECT_EQ(mBrowser->mCalls, (std::vector<std::string>{"browse filter 1", "validate filter 1", "next 0"}));
    EXPECT_FLOAT_EQ(ValueOf("Next Preset"), 0.0f);

    mBrowser->mCalls.clear();
    mBrowser->SetBrowsingFilters(false);
    mController->GetOutputMidiManager().OpenControllerOutput({"Generic MIDI Controller"}, -1);
    for (float value : {0.3f, 0.4f, 0.2f})
        Move("Browse Preset", value, kOrigin5);
    EXPECT_EQ(mBrowser->mCalls, (std::vector<std::string>{"neighbour 1", "neighbour -1"}));

    // The momentary validate button of the Mothkey in Bitwig Studio toggles: load, then show.
    mBrowser->mCalls.clear();
    mController->GetOutputMidiManager().OpenControllerOutput({"Mothkey"}, -1);
    Norvane::WrapperLib::SetHostApplicationType(9);
    Move("Validate Preset", 1.0f, kOrigin5);
    ClearShown();
    Move("Validate Preset", 1.0f, kOrigin5);
    Norvane::WrapperLib::ClearHostApplicationType();
    EXPECT_EQ(mBrowser->mCalls, (std::vector<std::string>{"load"}));
    EXPECT_EQ(Shown(), "Preset:\n*Grand");
}

// The editor's options reach the open editor: its size, OpenGL anti-aliasing and the frame limit
// (at least one frame a second).
TEST_F(ControllerHardwareControl, EditorOptionsReachTheEditor)
{
    mFolder.WriteFile(ControllerFolder::ModuleBaseName() + "_gui.xml",
                      R"(<?xml version="1.0" encoding="utf-8"?><rootnode><resolutions>)"
                      R"(<resolution name="100%" w="400" h="300" /><resolution name="125%" w="500" h="375" />)"
                      R"(<resolution name="150%" w="600" h="450" /><resolution name="200%" w="800" h="600" />)"
                      R"(</resolutions><components x="0" y="0" w="400" h="300">)"
                      R"(<label title="Caption" x="10" y="10" w="200" h="30" text="Caption" /></components></rootnode>)");
    IPlugView* view = mController->createView(Vst::ViewType::kEditor);
    ASSERT_NE(view, nullptr);
    JucedViewComp* viewComp = mController->GetViewComp();
    ASSERT_NE(viewComp, nullptr);
    Move("GUI Size", 0.6f, kOrigin2); // item 2 of 4
    EXPECT_EQ(mController->FindUIBuilder(0)->GetContext().mCurrentResolution, "150%");
    EXPECT_EQ(viewComp->getWidth(), 600);
    Move("Anti-aliasing", 1.0f, kOrigin2);
    EXPECT_TRUE(viewComp->GetMultisampling());
    Move("Anti-aliasing", 0.2f, kOrigin2);
    EXPECT_FALSE(viewComp->GetMultisampling());
    Move("FrameLimiter", 0.55f, kOrigin2); // item 5 of 10
    EXPECT_EQ(viewComp->GetFrameRate(), 5);
    Move("FrameLimiter", 0.0f, kOrigin2);
    EXPECT_EQ(viewComp->GetFrameRate(), 1);
    view->release();
}

// The part buttons held: "Oct Plus" from the controller steps every part whose button is held
// (from the host it does nothing), a parameter moved meanwhile sets its slot-transfer switches, and
// with the Live button held a played note learns the split point.
TEST_F(ControllerHardwareControl, HeldPartButtonsTakeOctavesSlotTransfersAndTheSplitPoint)
{
    Move("ControllerTabSelect2", 1.0f, kOrigin5);
    ASSERT_TRUE(mController->GetParamMappingMgr().IsSlotFlagSet(1));
    Move("Oct Plus", 1.0f, kOrigin0);
    EXPECT_FLOAT_EQ(ValueOf("Slot1_TransposeOctave"), 0.5f);
    Move("Oct Plus", 1.0f, kOrigin5);
    EXPECT_FLOAT_EQ(ValueOf("Slot1_TransposeOctave"), 0.75f);
    EXPECT_FLOAT_EQ(ValueOf("Slot2_TransposeOctave"), 0.5f);
    EXPECT_EQ(Shown(), "Part 1 Oct:\n1");

    Move("Volume", 0.3f, kOrigin0);
    EXPECT_FLOAT_EQ(ValueOf("SlotTransfer1_Volume"), 1.0f);
    EXPECT_FLOAT_EQ(ValueOf("SlotTransfer2_Volume"), 0.0f);
    EXPECT_EQ(Shown(), "Volume:\nPart1 On (2 Off)");
    Move("ControllerTabSelect3", 1.0f, kOrigin5);
    Move("Volume", 0.4f, kOrigin0);
    EXPECT_FLOAT_EQ(ValueOf("SlotTransfer2_Volume"), 1.0f);
    EXPECT_EQ(Shown(), "Volume:\nPart 1 + 2 : On");

    // Split learning: note 61 (C#3 when 60 is C3) at a velocity; again: unchanged; another velocity: off.
    Move("ControllerTabSelect1", 1.0f, kOrigin5);
    Move("KeyboardNote62", 100.0f / 127.0f, kOrigin2);
    EXPECT_TRUE(mController->GetSplitLearnState().mActive);
    EXPECT_FLOAT_EQ(ValueOf("Slot1_HighNote"), 60.0f / 127.0f);
    EXPECT_FLOAT_EQ(ValueOf("Slot2_LowNote"), 61.0f / 127.0f);
    Move("KeyboardNote62", 100.0f / 127.0f, kOrigin2);
    EXPECT_TRUE(mController->GetSplitLearnState().mActive);
    Move("KeyboardNote62", 90.0f / 127.0f, kOrigin2);
    EXPECT_FALSE(mController->GetSplitLearnState().mActive);
    EXPECT_FLOAT_EQ(ValueOf("Slot1_HighNote"), 1.0f);
    EXPECT_EQ(Shown(), "Split Point:\nOff");
}

// The key colours of an NKS keyboard follow the split, bass, MIDI-mode and note-colour parameters,
// and each key's state follows its keyboard note.
TEST_F(ControllerHardwareControl, KeyColoursFollowTheKeyboardParameters)
{
    RecordingKeys keys;
    mController->SetNKSHostNotifier(&keys);
    // The runs of one colour over the 128 keys, as (first note, colour); -1 for keys not sent.
    using Runs = std::vector<std::pair<int, int>>;
    const auto runs = [&keys] {
        Runs found;
        for (int note = 0; note < 128; ++note)
        {
            const int colour = keys.mColours.count(note) ? keys.mColours[note] : -1;
            if (found.empty() || found.back().second != colour)
                found.emplace_back(note, colour);
        }
        return found;
    };

    // Split at 0.25: lower zone (1) up to note 31, upper zone (6) above; split mode off: all plain (16).
    Move("Split Point", 0.25f, kOrigin2);
    EXPECT_EQ(runs(), (Runs{{0, 1}, {32, 6}}));
    Move("Split Point", 1.0f, kOrigin2);
    EXPECT_EQ(runs(), (Runs{{0, 1}}));
    Move("Split Mode", 0.0f, kOrigin2);
    EXPECT_EQ(runs(), (Runs{{0, 16}}));

    // Bass on with grey keys: 21-59 lower, 60-108 upper, the rest outside (17).
    keys.mColours.clear();
    Move("Grey Keys", 1.0f, kOrigin2);
    Move("Bass On/Off", 1.0f, kOrigin2);
    EXPECT_EQ(runs(), (Runs{{0, 17}, {21, 1}, {60, 6}, {109, 17}}));

    // MIDI mode 2 (0.5 of 0-4): 36-48 a layer (10), the rest outside.
    keys.mColours.clear();
    Move("MIDI Mode", 0.5f, kOrigin2);
    EXPECT_EQ(runs(), (Runs{{0, 17}, {36, 10}, {49, 17}}));
    // Mode 1 with the lower split at note 40 (41 of 0-129) and the upper at 70 (71 of 0-129).
    Move("Lower Split", 41.0f / 129.0f, kOrigin2);
    Move("Upper Split", 71.0f / 129.0f, kOrigin2);
    keys.mColours.clear();
    Move("MIDI Mode", 0.25f, kOrigin2);
    EXPECT_EQ(runs(), (Runs{{0, 17}, {36, 10}, {40, 1}, {70, 6}, {85, 17}}));

    // A note's own colour parameter sends its colour; the first playable note colours below it.
    keys.mColours.clear();
    Move("NoteColor61", 6.0f, kOrigin2);
    EXPECT_EQ(runs(), (Runs{{0, -1}, {60, 6}, {61, -1}}));
    keys.mColours.clear();
    Move("FirstPlayableNote", 21.0f / 128.0f, kOrigin2);
    EXPECT_EQ(runs(), (Runs{{0, 17}, {21, -1}}));

    // Key states: a note pressed and let go.
    Move("KeyboardNote61", 100.0f / 127.0f, kOrigin2);
    Move("KeyboardNote61", 0.0f, kOrigin2);
    EXPECT_EQ(keys.mStates, (std::vector<std::pair<int, int>>{{60, 1}, {60, 0}}));

    // Without an NKS host nothing is sent.
    mController->SetNKSHostNotifier(nullptr);
    keys.mColours.clear();
    Move("Split Mode", 1.0f, kOrigin2);
    EXPECT_TRUE(keys.mColours.empty());
}
