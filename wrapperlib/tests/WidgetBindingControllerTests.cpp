// Widgets bound to the edit controller's parameters: an edit reaches the controller under the
// widget's own origin and redraws the other widgets of the parameter; ghost values, the MIDI-learn
// state and the mapping pages' overlays reach the widgets; value texts; balanced edit gestures.
#include "ControllerTestTools.h"

#include "DeclarativeUI/IViewControlled.h"
#include "DeclarativeUI/SmartComponent.h"
#include "DeclarativeUI/UIBuilderContext.h"
#include "JucedGuiParamController.h"
#include "Params/ParamIds.h"
#include "Params/ParamMappingMgr.h"
#include "widgets/Slider.h"
#include "widgets/sliders/Sliders.h"

#include "LogCapture.h"
#include "NeutralParameterController.h"

#include <gtest/gtest.h>

#include <boost/any.hpp>
#include <rapidxml/rapidxml.hpp>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

using namespace ControllerTests;
using namespace Steinberg;
using namespace Norvane::JuceNorvaneLib;
using namespace Norvane::JuceNorvaneLib::DeclarativeUI;
using Norvane::TestHost::ComponentHandler;

namespace {

struct Knob : SmartComponent, IViewControlled
{
    Knob(IParameterControllerGenerator* inGenerator, uint32_t inParamId, const std::string& inName)
        : SmartComponent(inName)
        , IViewControlled(inGenerator, static_cast<int32_t>(inParamId), this)
    {
        setBounds(0, 0, 60, 60);
    }
    ~Knob() override { ExpireSlotConnections(); }
    void UpdateViewFromModel(int32_t inParamId) override { mUpdates.push_back(inParamId); }
    void SetGhostValue(int32_t inParamId, float inValue) override { mGhosts.emplace_back(inParamId, inValue); }
    uint32_t Origin() { return dynamic_cast<JucedGuiParamController*>(GetParameterController(-1))->GetOrigin(); }
    MidiAssignable& Midi() { return GetEntries().front().mMidi; }
    void CallSlot(const std::string& inName)
    {
        SignalSlotEntry entry;
        ASSERT_TRUE(GetSlot(inName, entry));
        boost::any_cast<std::function<void()>>(entry.mValue)();
    }
    std::vector<int32_t> mUpdates;
    std::vector<std::pair<int32_t, float>> mGhosts;
};

struct OriginListener : IParamListener
{
    void ParamChangedNotification(uint32_t, const ParamValue*, uint32_t inOrigin) override { mOrigins.push_back(inOrigin); }
    std::vector<uint32_t> mOrigins;
};

class WidgetBindingController : public ControllerTests::EmptyEditorControllerTest
{
protected:
    void SetUp() override
    {
        EmptyEditorControllerTest::SetUp();
        if (HasFatalFailure())
            return;
        mGenerator = std::make_unique<JucedParamControllerGenerator>(*mController, mController->GetDescProxy());
        mBrightness = IdOf("Brightness");
        mVolume = IdOf("Volume");
    }
    uint32_t IdOf(const std::string& inName)
    {
        uint32_t id = 0;
        EXPECT_TRUE(mController->GetDescProxy().FindParamIdByName(0, inName, id)) << inName;
        return id;
    }

    std::unique_ptr<JucedParamControllerGenerator> mGenerator;
    uint32_t mBrightness = 0;
    uint32_t mVolume = 0;
};

} // namespace

TEST_F(WidgetBindingController, AWidgetEditReachesTheControllerWithItsOriginAndRedrawsTheOtherWidgets)
{
    Knob turned(mGenerator.get(), mBrightness, "turned");
    Knob twin(mGenerator.get(), mBrightness, "twin");
    Knob other(mGenerator.get(), mVolume, "other");
    OriginListener listener;
    mController->GetParameter(mBrightness)->AddListener(&listener);
    EXPECT_NE(turned.Origin(), twin.Origin());
    mHost.Handler().Clear();

    IParameterController* controller = turned.GetParameterController(-1);
    controller->BeginEdit();
    turned.SetValueOnNotifiedParams(0.3f, false);
    controller->EndEdit();
    EXPECT_FLOAT_EQ(0.3f, static_cast<float>(mController->getParamNormalized(mBrightness)));
    EXPECT_EQ(std::vector<uint32_t>{turned.Origin()}, listener.mOrigins);
    EXPECT_TRUE(turned.mUpdates.empty()) << "its own edit is not echoed";
    EXPECT_EQ(std::vector<int32_t>{static_cast<int32_t>(mBrightness)}, twin.mUpdates);
    EXPECT_TRUE(other.mUpdates.empty());
    const std::vector<ComponentHandler::Edit> edits = mHost.Handler().GetEdits();
    ASSERT_EQ(3u, edits.size());
    EXPECT_EQ(ComponentHandler::Kind::BeginEdit, edits[0].mKind);
    EXPECT_EQ(ComponentHandler::Kind::PerformEdit, edits[1].mKind);
    EXPECT_NEAR(0.3, edits[1].mValue, 1e-6);
    EXPECT_EQ(ComponentHandler::Kind::EndEdit, edits[2].mKind);

    turned.SetValueOnNotifiedParams(0.6f, true);
    EXPECT_EQ(std::vector<int32_t>{static_cast<int32_t>(mBrightness)}, turned.mUpdates) << "notify redraws itself";
    EXPECT_EQ(2u, twin.mUpdates.size());

    // A take-over's ghost value is shown beside the real one, not redrawn as it.
    mController->GetParameter(mBrightness)->NotifyListenersWith(ParamValue(0.8f), 6);
    EXPECT_EQ((std::vector<std::pair<int32_t, float>>{{static_cast<int32_t>(mBrightness), 0.8f}}), twin.mGhosts);
    EXPECT_EQ(2u, twin.mUpdates.size());
    mController->GetParameter(mBrightness)->RemoveListener(&listener);
}

TEST_F(WidgetBindingController, TheMidiLearnStateShowsOnTheWidgets)
{
    Knob knob(mGenerator.get(), mBrightness, "knob");
    Knob volume(mGenerator.get(), mVolume, "volume");
    knob.InitMidiAssignables(mController->GetMidiAssignmentManager(), &knob);
    volume.InitMidiAssignables(mController->GetMidiAssignmentManager(), &volume);
    ASSERT_NE(nullptr, knob.Midi().mLabel);
    EXPECT_FALSE(knob.Midi().mLabel->isVisible());
    EXPECT_EQ("", knob.Midi().mLabel->GetText());

    knob.CallSlot("SelectControllerForAssignment");
    mHost.Pump();
    EXPECT_TRUE(mController->IsMidiLearnActive());
    EXPECT_TRUE(knob.Midi().mLabel->isVisible());
    EXPECT_TRUE(volume.Midi().mLabel->isVisible());
    EXPECT_TRUE(knob.Midi().mLearnHighlight);
    EXPECT_FALSE(volume.Midi().mLearnHighlight);
    EXPECT_TRUE(knob.GetParameterController(-1)->IsSelectedForAssignment());
    EXPECT_FALSE(volume.GetParameterController(-1)->IsSelectedForAssignment());

    const uint32_t helper = mController->GetDescProxy().GetFirstMIDICCHelperVstIndex() + 74;
    EXPECT_EQ(kResultOk, mController->setParamNormalized(helper, 0.2));
    mHost.Pump();
    EXPECT_EQ("74[1]", knob.Midi().mLabel->GetText());
    EXPECT_EQ("", volume.Midi().mLabel->GetText());

    knob.CallSlot("UnselectControllerForAssignment");
    mHost.Pump();
    EXPECT_FALSE(mController->IsMidiLearnActive());
    EXPECT_FALSE(knob.Midi().mLabel->isVisible());
    EXPECT_FALSE(knob.GetParameterController(-1)->IsSelectedForAssignment()) << "learn is off";

    // A new binding finds the assignment already made.
    Knob later(mGenerator.get(), mBrightness, "later");
    later.InitMidiAssignables(mController->GetMidiAssignmentManager(), &later);
    EXPECT_EQ("74[1]", later.Midi().mLabel->GetText());
}

// What the descriptor tells of the parameter: whether it has a name, whether it is the host's
// bypass, and whether an edit marks the preset modified (not for a parameter declared not to that
// neither presets nor states keep); a data value reads as a text up to its first zero byte.
TEST_F(WidgetBindingController, TheControllerAnswersFromTheDescriptorAndReadsDataAsText)
{
    using Flag = ParamDescriptor::Flag;
    const struct
    {
        const char* mCase;
        const char* mName;
        int32_t mVstFlags;
        std::vector<std::pair<Flag, bool>> mFlags;
        bool mHasName;
        bool mBypass;
        bool mMarksModified;
    } cases[] = {
        {"plain", "Gain", ParamDescriptor::kVstCanAutomate, {}, true, false, true},
        {"bypass without a name", "", ParamDescriptor::kVstCanAutomate | ParamDescriptor::kVstIsBypass, {}, false, true, true},
        {"not setting modified, not kept",
         "Scope",
         0,
         {{Flag::kNotSetModified, true}, {Flag::kSavedInState, false}, {Flag::kSavedInPreset, false}},
         true,
         false,
         false},
        {"not setting modified, kept in states",
         "Scope",
         0,
         {{Flag::kNotSetModified, true}, {Flag::kSavedInState, true}, {Flag::kSavedInPreset, false}},
         true,
         false,
         true},
        {"not setting modified, kept in presets",
         "Scope",
         0,
         {{Flag::kNotSetModified, true}, {Flag::kSavedInState, false}, {Flag::kSavedInPreset, true}},
         true,
         false,
         true},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.mCase);
        ParamDescriptor descriptor = mController->GetDescProxy().GetDescriptorFromParamId(mBrightness);
        descriptor.mName = c.mName;
        descriptor.mVstFlags = c.mVstFlags;
        for (const auto& [flag, on] : c.mFlags)
            descriptor.mFlags.set(flag, on);
        JucedGuiParamController controller(*mController, static_cast<int32_t>(mBrightness), nullptr, nullptr, descriptor);
        EXPECT_EQ(controller.HasName(), c.mHasName);
        EXPECT_EQ(controller.IsBypass(), c.mBypass);
        EXPECT_EQ(controller.MarksPresetModified(), c.mMarksModified);
    }

    const uint32_t data = kInternalParamBit | InternalParamIds::kParamIdMidiAssignmentChanged;
    JucedGuiParamController controller(*mController, static_cast<int32_t>(data), nullptr, nullptr,
                                       mController->GetDescProxy().GetDescriptorFromParamId(data));
    char bytes[24] = "Grand";
    std::memcpy(bytes + 6, "hidden", 6);
    controller.SetData({bytes, sizeof bytes}, false);
    EXPECT_EQ(controller.GetDataAsText(), "Grand");
    std::memset(bytes, 0, sizeof bytes);
    controller.SetData({bytes, sizeof bytes}, false);
    EXPECT_EQ(controller.GetDataAsText(), "");
}

// The value text: an item's name with the unit for a discrete parameter; for a continuous one the
// widget's own value text with the unit, the time units converting between s and ms at the
// precisions of their suffix; nothing without a widget.
TEST_F(WidgetBindingController, TheValueTextConvertsTheTimeUnitsAtTheirPrecisions)
{
    struct TextKnob : Knob
    {
        using Knob::Knob;
        std::string GetValueText(int32_t) override { return mText; }
        std::string mText;
    };
    TextKnob knob(mGenerator.get(), mVolume, "knob");
    const struct
    {
        const char* mUnit;
        const char* mWidgetText;
        std::string mExpected;
    } cases[] = {
        {"s-ms prec-2-0", "0.25", "250 ms"}, {"s-ms prec-2-0", "1.5", "1.50 s"},  {"s-ms prec-2-1", "0.0123", "12.3 ms"},
        {"ms-s", "2500", "2.500 s"},         {"ms-s", "20", "20 ms"},             {"ms-s prec-1-2", "999.5", "999.50 ms"},
        {"s-ms", "0.5", "500 ms"},           {"s-ms", "2", "2.000 s"},            {"s-msXprec-1", "3", "3.0 s"},
        {"dB", "-6.0", "-6.0 dB"},           {"", "0.42", "0.42"},
    };
    for (const auto& c : cases)
    {
        ParamDescriptor descriptor = mController->GetDescProxy().GetDescriptorFromParamId(mVolume);
        descriptor.mUnit = c.mUnit;
        JucedGuiParamController controller(*mController, static_cast<int32_t>(mVolume), &knob, &knob, descriptor);
        knob.mText = c.mWidgetText;
        EXPECT_EQ(c.mExpected, controller.GetValueString()) << c.mUnit << " " << c.mWidgetText;
        JucedGuiParamController alone(*mController, static_cast<int32_t>(mVolume), nullptr, nullptr, descriptor);
        EXPECT_EQ("", alone.GetValueString()) << "no widget, no text";
    }

    // Four items at 1.0 show the last item, not a fifth, with the unit after a blank.
    ParamDescriptor discrete = mController->GetDescProxy().GetDescriptorFromParamId(mVolume);
    discrete.mItemTexts = {"a", "b", "c", "d"};
    discrete.mUnit = "dB";
    ASSERT_EQ(kResultOk, mController->setParamNormalized(mVolume, 1.0));
    JucedGuiParamController items(*mController, static_cast<int32_t>(mVolume), nullptr, nullptr, discrete);
    EXPECT_EQ("d dB", items.GetValueString());

    // A plain widget shows the plain value at the parameter's display precision.
    ASSERT_EQ(kResultOk, mController->setParamNormalized(mVolume, 0.5));
    EXPECT_EQ("-27.0 dB", Knob(mGenerator.get(), mVolume, "plain").GetParamValueString(-1));
}

// The mapping pages' overlays: a mappable of one destination stands for it. While the pages assign,
// it is the one selected for assignment when its destination is the learn target, every mappable
// widget shows the selection, the assign mode shows on the widgets it can reach (not on a mappable
// whose destination several mappables drive), and a macro's assign index highlights the mappables;
// the pages' target marks its widget; an assignment announced for the destination reaches the
// mappable's label.
TEST(WidgetBindingMappingPages, TheAssignmentOverlaysFollowTheMappingPages)
{
    BaseController::ResetHardwareInputTables();
    const std::string knobs = R"(<param name="Knob1" processor_paramname="DONT_TRANSMIT_TO_ENGINE" mappable="1" )"
                              R"(mapping_param="__HW_Mapped__0" defaultvalnorm="0" />)"
                              R"(<param name="Knob2" processor_paramname="DONT_TRANSMIT_TO_ENGINE" mappable="1" )"
                              R"(mapping_param="__HW_Mapped__1" defaultvalnorm="0" />)";
    const std::string modes = R"(<param name="MapAssignModeOn" transmittedtoprocessor="0" defaultvalnorm="0" />)"
                              R"(<param name="MacroAssignIndex" transmittedtoprocessor="0" defaultvalnorm="0" />)"
                              R"(<param name="CurrentMapAssignTargetParamId" transmittedtoprocessor="0" )"
                              R"(defaultvalnorm="0" />)";
    ControllerFolder folder;
    folder.WriteParamFile({{"<param name=\"Output Level\"", knobs + "<param name=\"Output Level\""},
                           {"</internal>", modes + "</internal>"}});
    folder.WriteFile(ControllerFolder::ModuleBaseName() + "_gui.xml", "<rootnode/>");
    folder.WriteFile("mapping.pref.xml", R"(<?xml version="1.0" encoding="utf-8"?>
<rootnode><param name="__HW_Mapped__" dest_slot="current" allow_empty="1"><dest name="Volume" /><dest name="Brightness" /></param></rootnode>
)");
    ControllerHost host;
    ASSERT_EQ(host.Initialize(), kResultOk);
    BaseController& controller = *host.Controller();
    ParamMappingMgr& mapping = controller.GetParamMappingMgr();
    const auto idOf = [&](const std::string& inName) {
        uint32_t id = 0;
        EXPECT_TRUE(controller.GetDescProxy().FindParamIdByName(0, inName, id)) << inName;
        return id;
    };
    const uint32_t knobId = idOf("Knob1");
    const uint32_t knob2Id = idOf("Knob2");
    const uint32_t volumeId = idOf("Volume");
    const uint32_t brightnessId = idOf("Brightness");
    mapping.AssignMapping(knobId, volumeId, 0);
    mapping.AssignMapping(knob2Id, brightnessId, 0);
    uint32_t destination = 0;
    ASSERT_TRUE(mapping.GetMappedParamId(knobId, destination));
    ASSERT_EQ(volumeId, destination);
    JucedParamControllerGenerator generator(controller, controller.GetDescProxy(), nullptr, &mapping);
    Knob knob(&generator, knobId, "knob");
    Knob volume(&generator, volumeId, "volume");
    for (Knob* widget : {&knob, &volume})
        widget->InitMidiAssignables(controller.GetMidiAssignmentManager(), widget);
    ASSERT_TRUE(knob.Midi().mMappable);
    ASSERT_FALSE(volume.Midi().mMappable);
    ASSERT_TRUE(volume.Midi().mAssignable);
    const uint32_t learnTarget = kInternalParamBit | InternalParamIds::kCurrentParamIdSelectedForMidiCCAssignment;
    const uint32_t targetId = idOf("CurrentMapAssignTargetParamId");
    const uint32_t modeId = idOf("MapAssignModeOn");
    const uint32_t macroId = idOf("MacroAssignIndex");
    // Sets the parameter's value and tells its listeners, as a change made on the GUI's behalf does.
    // (What the pages write in answer reaches the message thread's queue first.)
    const auto set = [&](uint32_t inId, float inValue) {
        controller.GetParameter(inId)->SetValue(ParamValue(inValue), 2);
        host.Pump();
    };
    // Flags of a widget: selected for assignment, assign mode shown, mapped highlight, macro assign
    // shown, mapping target.
    const auto flags = [](Knob& inWidget) {
        const MidiAssignable& m = inWidget.Midi();
        return std::string() + (m.mSelectedForAssignment ? "S" : "-") + (m.mMapAssignShown ? "A" : "-") +
               (m.mMappedHighlight ? "H" : "-") + (m.mMacroAssignShown ? "M" : "-") + (m.mMappingTarget ? "T" : "-");
    };
    const struct
    {
        const char* mStep;
        std::function<void()> mDo;
        std::string mKnob;
        std::string mVolume;
    } steps[] = {
        {"learn target Volume outside the modes", [&] { set(learnTarget, static_cast<float>(volumeId)); }, "-----", "S----"},
        // Entering the assign mode clears the learn target (-1): Volume is no longer selected.
        {"the assign mode on", [&] { set(modeId, 1.0f); }, "-A---", "-A---"},
        {"the pages' target Knob1", [&] { set(targetId, static_cast<float>(knobId)); }, "-A--T", "-A---"},
        {"learn target Volume, another mappable being assigned",
         [&] {
             mapping.SetSelectedParam(knob2Id, false);
             set(learnTarget, static_cast<float>(volumeId));
         },
         "-AH-T", "-A---"},
        {"learn target Volume, Knob1 being assigned",
         [&] {
             mapping.SetSelectedParam(knobId, false);
             set(learnTarget, static_cast<float>(volumeId));
         },
         "SAH-T", "-A---"},
        {"learn target Brightness", [&] { set(learnTarget, static_cast<float>(brightnessId)); }, "-AH-T", "-A---"},
        {"no learn target", [&] { set(learnTarget, -1.0f); }, "-A--T", "-A---"},
        {"the pages' target Volume", [&] { set(targetId, static_cast<float>(volumeId)); }, "-A---", "-A---"},
        {"Knob2 also drives Volume: the mode no longer shows on Knob1",
         [&] {
             mapping.AssignMapping(knob2Id, volumeId, 0);
             set(modeId, 1.0f);
         },
         "-----", "-A---"},
        {"the assign mode off", [&] { set(modeId, 0.0f); }, "-----", "-----"},
        {"a macro being assigned", [&] { set(macroId, 0.5f); }, "--HM-", "-----"},
        {"no macro being assigned", [&] { set(macroId, 0.0f); }, "-----", "-----"},
    };
    for (const auto& step : steps)
    {
        step.mDo();
        EXPECT_EQ(step.mKnob, flags(knob)) << step.mStep;
        EXPECT_EQ(step.mVolume, flags(volume)) << step.mStep;
    }

    // An assignment announced for Volume reaches the label of the mappable that drives it alone.
    mapping.AssignMapping(knob2Id, brightnessId, 0);
    int32_t record[6] = {static_cast<int32_t>(volumeId), 21, 3, 0, 0, 0};
    ParamValue announced;
    announced.SetData(record, sizeof record);
    controller.GetParameter(kInternalParamBit | InternalParamIds::kParamIdMidiAssignmentChanged)
        ->NotifyListenersWith(announced, 2);
    EXPECT_EQ(21, knob.Midi().mController);
    EXPECT_EQ(3, knob.Midi().mChannel);
    BaseController::ResetHardwareInputTables();
}

// A widget bound to a name that resolves to no parameter (-1 in a lenient build) registers on
// nothing and leaves nothing; re-targeted later, it follows its new parameter; and whatever it
// registered on, it leaves exactly when it goes.
TEST_F(WidgetBindingController, RegistrationsAreRecordedAndUndoneExactly)
{
    LogCapture log("internal error\n");
    const uint32_t missing = 0xFFFFFFFFu;
    IParamListener* controllerAddress = nullptr;
    {
        Knob knob(mGenerator.get(), missing, "unbound");
        auto* controller = dynamic_cast<JucedGuiParamController*>(knob.GetParameterController(-1));
        ASSERT_NE(nullptr, controller);
        controllerAddress = controller;
        const std::vector<uint32_t> learnOnly = controller->GetRegisteredParamIds();
        EXPECT_EQ(learnOnly.end(), std::find(learnOnly.begin(), learnOnly.end(), missing));

        mGenerator->SetControllerParamId(controller, static_cast<int32_t>(mBrightness));
        ASSERT_EQ(kResultOk, mController->setParamNormalized(mBrightness, 0.25));
        mHost.Pump();
        EXPECT_EQ(std::vector<int32_t>{static_cast<int32_t>(mBrightness)}, knob.mUpdates)
            << "the re-targeted widget follows the host's automation";
        EXPECT_EQ(mBrightness, controller->GetRegisteredParamIds().front());

        mGenerator->SetControllerParamId(controller, static_cast<int32_t>(mVolume));
        EXPECT_EQ(mVolume, controller->GetRegisteredParamIds().front());
        log.mMessages.clear();
    }
    EXPECT_FALSE(HasMessage(log, "assert fail")) << "nothing is left that was never registered";
    // The parameters outlive the widget: none of them still lists its controller.
    for (uint32_t id : {mBrightness, mVolume, kInternalParamBit | InternalParamIds::kMidiAssign,
                        kInternalParamBit | InternalParamIds::kCurrentParamIdSelectedForMidiCCAssignment,
                        kInternalParamBit | InternalParamIds::kParamIdMidiAssignmentChanged})
        EXPECT_FALSE(mController->GetParameter(id)->RemoveListener(controllerAddress)) << id;
}

// Only what the generator made is re-targeted: any other controller is left alone.
TEST_F(WidgetBindingController, ReTargetingIgnoresAForeignController)
{
    struct Foreign : testsupport::NeutralParameterController
    {
        Foreign() : NeutralParameterController(7) {}
        bool IsAutomatable() override { return false; }
    } foreign;
    mGenerator->SetControllerParamId(&foreign, static_cast<int32_t>(mBrightness));
    mGenerator->SetControllerParamId(nullptr, static_cast<int32_t>(mBrightness));
    EXPECT_EQ(7, foreign.GetParamId());
}

// The assignment record is 24 bytes; a value of another size is logged, a shorter one is never
// read past its end (a record too short for its three numbers is ignored).
TEST_F(WidgetBindingController, TheAssignmentRecordIsReadOnlyWithinItsValue)
{
    Knob knob(mGenerator.get(), mBrightness, "knob");
    knob.InitMidiAssignables(mController->GetMidiAssignmentManager(), &knob);
    ASSERT_NE(nullptr, knob.Midi().mLabel);
    const uint32_t recordId = kInternalParamBit | InternalParamIds::kParamIdMidiAssignmentChanged;
    const struct
    {
        uint32_t mSize;
        int32_t mMidiCC;
        bool mLogged;
        std::string mLabel;
    } cases[] = {
        {0, 20, true, ""},       {4, 21, true, ""},        {11, 22, true, ""},
        {12, 23, true, "23[2]"}, {24, 24, false, "24[2]"}, {40, 25, true, "25[2]"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.mSize);
        LogCapture log("gui error\n");
        SetMidiCCLabelText(knob.Midi(), -1, -1);
        const int32_t record[10] = {static_cast<int32_t>(mBrightness), c.mMidiCC, 1};
        // Heap bytes of exactly the value's size, so that a read past them is caught by the sanitizers.
        auto bytes = std::make_unique<uint8_t[]>(c.mSize ? c.mSize : 1);
        std::memcpy(bytes.get(), record, c.mSize);
        ParamValue value;
        value.SetData(bytes.get(), static_cast<int32_t>(c.mSize));
        mController->GetParameter(recordId)->NotifyListenersWith(value, 2);
        EXPECT_EQ(c.mLogged, HasMessage(log, "ParamIdMidiAssignmentChanged data value size is wrong for param :"
                                             "2147483652, is " + std::to_string(c.mSize) + " should be :24"));
        EXPECT_EQ(c.mLabel, knob.Midi().mLabel->GetText());
    }
}

// The editor's edits reach the host inside balanced gestures: a drag, a wheel move, the automatic
// return and a typed value each open one gesture on the parameter and close it, also when the
// slider is disabled or the wheel turns in the middle of a drag; the controller's edit observer
// hears the same gestures and every value set in them.
namespace {

// The edits of the widgets over the same controller, with the edit observer listening.
class EditGesture : public WidgetBindingController
{
protected:
    void SetUp() override
    {
        WidgetBindingController::SetUp();
        mController->SetEditObserver(&mRecorder);
    }
    void TearDown() override
    {
        mController->SetEditObserver(nullptr);
        WidgetBindingController::TearDown();
    }

    // A knob of the slider family bound to "Volume", as the factory makes it from its element.
    std::unique_ptr<DeclarativeUI::SmartComponent> MakeKnob(const std::string& inAttributes = "")
    {
        DeclarativeUI::UIBuilderContext context;
        context.mStrict = false;
        const uint32_t volume = mVolume;
        context.mParamNameToId = [volume](const std::string&, const std::string& inName, bool&) -> int32_t {
            return inName == "Volume" ? static_cast<int32_t>(volume) : -1;
        };
        std::string text = R"(<softknob param="Volume" use-wheel="1" )" + inAttributes + "/>";
        rapidxml::xml_document<char> document;
        document.parse<0>(text.data());
        std::unique_ptr<DeclarativeUI::SmartComponent> knob(
            CreateSlider(nullptr, document.first_node(), "knob", context, mGenerator.get()));
        knob->setBounds(0, 0, 50, 200);
        knob->UpdateAfterChildrenLoading();
        return knob;
    }

    EditRecorder mRecorder;
};

juce::MouseEvent At(juce::Component& inComponent, float inY, int inClicks = 1)
{
    return juce::MouseEvent(juce::Desktop::getInstance().getMainMouseSource(), {25.0f, inY},
                            juce::ModifierKeys::leftButtonModifier, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, &inComponent,
                            &inComponent, juce::Time(), {25.0f, 100.0f}, juce::Time(), inClicks, inY != 100.0f);
}

void Wheel(juce::Component& inComponent, float inDelta)
{
    juce::MouseWheelDetails wheel{};
    wheel.deltaY = inDelta;
    inComponent.mouseWheelMove(At(inComponent, 100.0f), wheel);
}

void Drag(juce::Component& inComponent, const std::function<void()>& inMidway = {})
{
    inComponent.mouseDown(At(inComponent, 100.0f));
    inComponent.mouseDrag(At(inComponent, 80.0f));
    if (inMidway)
        inMidway();
    inComponent.mouseDrag(At(inComponent, 60.0f));
    inComponent.mouseUp(At(inComponent, 60.0f));
}

} // namespace

TEST_F(EditGesture, DragsWheelMovesAndTypedValuesAreBalancedGesturesForTheHostAndTheObserver)
{
    const struct
    {
        const char* mName;
        std::function<void(juce::Component&)> mKnob; // on the knob of the slider family
    } knobCases[] = {
        {"a drag", [](juce::Component& k) { Drag(k); }},
        {"wheel moves", [](juce::Component& k) { Wheel(k, 0.5f), Wheel(k, 0.5f), Wheel(k, -1.0f); }},
        {"a wheel move inside a drag", [](juce::Component& k) { Drag(k, [&] { Wheel(k, 1.0f); }); }},
        {"a drag disabled midway", [](juce::Component& k) { Drag(k, [&] { k.setEnabled(false); }); }},
    };
    for (const auto& c : knobCases)
    {
        SCOPED_TRACE(c.mName);
        ASSERT_EQ(kResultOk, mController->setParamNormalized(mVolume, 0.5));
        mHost.Handler().Clear();
        mRecorder.mCalls.clear();
        std::unique_ptr<DeclarativeUI::SmartComponent> knob = MakeKnob();
        c.mKnob(*knob);
        knob.reset();
        EXPECT_EQ("", Unbalanced(HostCalls(mHost.Handler()), mVolume)) << "the host's edits";
        EXPECT_EQ("", Unbalanced(mRecorder.mCalls, mVolume)) << "the observer's";
    }

    // A knob that returns to its default by itself after the release: each step is a gesture.
    {
        SCOPED_TRACE("the automatic return");
        ASSERT_EQ(kResultOk, mController->setParamNormalized(mVolume, 0.5));
        mHost.Handler().Clear();
        mRecorder.mCalls.clear();
        std::unique_ptr<DeclarativeUI::SmartComponent> knob = MakeKnob(R"(automatic-reset-ms="40")");
        Drag(*knob);
        const float normalizedDefault = mController->GetParameter(mVolume)->GetDefaultValue();
        EXPECT_TRUE(mHost.Loop()->PumpUntil(
            [&] { return std::abs(mController->getParamNormalized(mVolume) - normalizedDefault) < 1e-4; }, 10000));
        knob.reset();
        EXPECT_EQ("", Unbalanced(HostCalls(mHost.Handler()), mVolume)) << "the host's edits";
        EXPECT_EQ("", Unbalanced(mRecorder.mCalls, mVolume)) << "the observer's";
    }

    // The older slider's value field: a drag disabled midway, and a value typed into it.
    const struct
    {
        const char* mName;
        std::function<void(Slider&)> mSlider;
    } fieldCases[] = {
        {"a drag disabled midway", [](Slider& s) { Drag(s, [&] { s.setEnabled(false); }); }},
        {"a typed value",
         [](Slider& s) {
             s.SetTypeValue(true);
             s.mouseDoubleClick(At(s, 100.0f, 2));
             ASSERT_TRUE(s.IsEditingText());
             s.GetTextEditor()->setText("-6", false);
             s.textEditorReturnKeyPressed(*s.GetTextEditor());
         }},
    };
    for (const auto& c : fieldCases)
    {
        SCOPED_TRACE(c.mName);
        ASSERT_EQ(kResultOk, mController->setParamNormalized(mVolume, 0.5));
        mHost.Handler().Clear();
        mRecorder.mCalls.clear();
        SSliderAttribute attributes;
        attributes.mStyle = kDraggableText;
        auto field = std::make_unique<Slider>("field", attributes, mGenerator.get(), static_cast<int32_t>(mVolume));
        field->setSize(50, 200);
        field->UpdateAfterChildrenLoading();
        c.mSlider(*field);
        field.reset();
        EXPECT_EQ("", Unbalanced(HostCalls(mHost.Handler()), mVolume)) << "the host's edits";
        EXPECT_EQ("", Unbalanced(mRecorder.mCalls, mVolume)) << "the observer's";
    }
}

// A widget that goes away, or is pointed at another parameter, in the middle of its gesture closes
// it on the parameter it was opened on.
TEST_F(EditGesture, AGestureClosesOnItsParameterWhenTheControllerGoesOrIsRetargeted)
{
    uint32_t brightness = 0;
    ASSERT_TRUE(mController->GetDescProxy().FindParamIdByName(0, "Brightness", brightness));
    const ParamDescriptor& volumeDescriptor = mController->GetDescProxy().GetDescriptorFromParamId(mVolume);
    mHost.Handler().Clear();
    {
        JucedGuiParamController controller(*mController, static_cast<int32_t>(mVolume), nullptr, nullptr,
                                           volumeDescriptor);
        controller.BeginEdit();
        controller.BeginEdit(); // a second press before the release: still one gesture
        controller.SetValue(0.25f, true);
        controller.Retarget(static_cast<int32_t>(brightness),
                            mController->GetDescProxy().GetDescriptorFromParamId(brightness));
        controller.SetValue(0.75f, true);
    }
    const auto calls = HostCalls(mHost.Handler());
    EXPECT_EQ("", Unbalanced(calls, mVolume));
    EXPECT_EQ("", Unbalanced(calls, brightness));
    EXPECT_EQ("", Unbalanced(mRecorder.mCalls, mVolume));
    EXPECT_EQ("", Unbalanced(mRecorder.mCalls, brightness));
}
