// MIDI learn from the editor, as a user does it in a host: learn is switched on, a knob is
// touched, and the host sends CC 74 the way a DAW hands a MIDI controller to a VST3 instrument (the
// helper parameter that the controller's MIDI mapping names, to the audio component with the next
// block and to the edit controller). The touched knob is assigned: its CC label reads 74[1] and the
// assignment dialog beside it "CC# 74, Ch 1"; unassigned from the dialog, both clear.
#include "ControllerTestTools.h"
#include "LogCapture.h"

#include "DeclarativeUI/IViewControlled.h"
#include "DeclarativeUI/SmartComponent.h"
#include "Editor/StandardCatalog.h"
#include "GUI/JucedUIBuilder.h"
#include "GUI/JucedViewComp.h"
#include "MidiConfig/IMidiAssignmentManager.h"
#include "Params/ParamChangeOrigin.h"
#include "widgets/ParamMidiAssignDialog.h"
#include "widgets/Slider.h"
#include "widgets/sliders/OpenGLSlider.h"

#include "pluginterfaces/vst/ivsteditcontroller.h"
#include "public.sdk/source/vst/vsteditcontroller.h"

#include <gtest/gtest.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <cstring>
#include <memory>
#include <stdexcept>
#include <vector>

using namespace ControllerTests;
using namespace Steinberg;
using namespace Norvane::WrapperLib;
using namespace Norvane::JuceNorvaneLib;
using namespace Norvane::JuceNorvaneLib::DeclarativeUI;
using Norvane::TestHost::ComponentHandler;

namespace {

constexpr uint32_t kMidiAssign = 0x80000001u;

// The editor: one panel with the Brightness knob (and a vector knob of the OpenGL pass on the same
// parameter), and the assignment dialog among the shared components.
const char* const kGuiFile = R"(<?xml version="1.0" encoding="utf-8"?>
<rootnode>
	<resolutions>
		<resolution name="100%" w="800" h="500" />
	</resolutions>
	<sharedcomponents>
		<dialog_midi_assign />
	</sharedcomponents>
	<components x="0" y="0" w="800" h="500">
		<smartcomponent title="Panel" x="0" y="0" w="800" h="500" is-resizing="1">
			<knob title="Brightness Knob" x="100" y="300" w="60" h="60" param="Brightness" image-nb="1" />
			<opengl_knob title="Brightness Vector Knob" x="300" y="300" w="60" h="60" param="Brightness" image-nb="0" disc_color="ffc8a45a" />
		</smartcomponent>
	</components>
</rootnode>
)";

juce::MouseEvent PressOn(juce::Component& inComponent)
{
    return juce::MouseEvent(juce::Desktop::getInstance().getMainMouseSource(), {30.0f, 30.0f}, {}, 0.0f, 0.0f, 0.0f,
                            0.0f, 0.0f, &inComponent, &inComponent, juce::Time(), {30.0f, 30.0f}, juce::Time(), 1,
                            false);
}

class EditorMidiLearn : public ::testing::Test
{
protected:
    void SetUp() override
    {
        BaseController::ResetHardwareInputTables();
        mFolder.WriteParamFile();
        mFolder.WriteFile(ControllerFolder::ModuleBaseName() + "_gui.xml", kGuiFile);
        ASSERT_EQ(mHost.Initialize(), kResultOk);
        mController = mHost.Controller();
        ASSERT_TRUE(mController->GetDescProxy().FindParamIdByName(0, "Brightness", mBrightness));
        // The component is made once the instrument's files are written.
        mComponent = std::make_unique<ComponentTests::Component>();
        ASSERT_EQ(kResultOk, mComponent->Initialize());
        ASSERT_EQ(kResultOk, mComponent->SetUp());
    }
    void TearDown() override { BaseController::ResetHardwareInputTables(); }

    // A MIDI controller message as a DAW delivers it.
    void SendController(int16 inChannel, int16 inNumber, int inValue)
    {
        FUnknownPtr<Vst::IMidiMapping> mapping(static_cast<Vst::IEditController*>(mController));
        ASSERT_TRUE(mapping);
        Vst::ParamID helper = 0;
        ASSERT_EQ(kResultOk, mapping->getMidiControllerAssignment(0, inChannel, inNumber, helper));
        const double value = inValue / 127.0;
        ComponentTests::HostBlock block;
        block.AddPoint(helper, 0, value);
        EXPECT_EQ(kResultOk, mComponent->Process(block));
        EXPECT_EQ(kResultOk, mController->setParamNormalized(helper, value));
        mHost.Pump();
    }
    size_t MidiMappingRestarts()
    {
        size_t count = 0;
        for (const ComponentHandler::Edit& edit : mHost.Handler().GetEdits())
            count += edit.mKind == ComponentHandler::Kind::RestartComponent && edit.mFlags == Vst::kMidiCCAssignmentChanged;
        return count;
    }

    ControllerFolder mFolder;
    ControllerHost mHost;
    std::unique_ptr<ComponentTests::Component> mComponent;
    BaseController* mController = nullptr;
    uint32_t mBrightness = 0;
};

} // namespace

TEST_F(EditorMidiLearn, TheTouchedKnobLearnsTheHostsControllerAndIsUnassignedFromTheDialog)
{
    IPlugView* view = mController->createView(Vst::ViewType::kEditor);
    ASSERT_NE(nullptr, view);
    JucedUIBuilder& builder = mController->GetUIBuilder(0);
    ParamMidiAssignDialog* dialog = Editor::GetMidiAssignDialog(builder);
    ASSERT_NE(nullptr, dialog) << builder.GetLastError();
    EXPECT_FALSE(dialog->isVisible());
    EXPECT_EQ(builder.GetRootComponent(), dialog->getParentComponent());

    auto* knob = dynamic_cast<Norvane::JuceNorvaneLib::Slider*>(builder.FindComponent("Brightness Knob"));
    ASSERT_NE(nullptr, knob) << builder.GetLastError();
    const MidiAssignable& midi = knob->GetEntries().front().mMidi;
    ASSERT_NE(nullptr, midi.mLabel);
    EXPECT_FALSE(midi.mLabel->isVisible());

    // A press on the knob with learn off is an edit, not a learn.
    knob->mouseDown(PressOn(*knob));
    knob->mouseUp(PressOn(*knob));
    mHost.Pump();
    EXPECT_FALSE(mController->IsMidiLearnActive());
    EXPECT_FALSE(dialog->isVisible());

    // Learn on (the toolbar's learn switch), then the knob is touched: the dialog opens beside it.
    mController->SetParamFromX(ParamChangeOrigin::kProgram, kMidiAssign, ParamValue(1.0f));
    mHost.Pump();
    EXPECT_TRUE(midi.mLabel->isVisible());
    knob->mouseDown(PressOn(*knob));
    knob->mouseUp(PressOn(*knob));
    mHost.Pump();
    EXPECT_TRUE(dialog->isVisible());
    EXPECT_EQ(static_cast<int32_t>(mBrightness), dialog->GetParamId());
    EXPECT_EQ("Tone", dialog->GetParamLabel().getText().toStdString()) << "the parameter's name as the host sees it";
    EXPECT_EQ("UNASSIGNED", dialog->GetStatusLabel().getText().toStdString());
    // 100 pixels from the left, 300 from the top: to the right of the knob and above it.
    EXPECT_EQ(juce::Point<int>(180, 160), dialog->getPosition());

    // The host's CC 74 on channel 1 assigns it.
    SendController(0, 74, 100);
    int32_t cc = -1;
    int32_t channel = -1;
    mController->FindAssignedController(static_cast<int32_t>(mBrightness), cc, channel, false);
    EXPECT_EQ(74, cc);
    EXPECT_EQ(0, channel);
    EXPECT_EQ("74[1]", midi.mLabel->GetText());
    EXPECT_EQ("ASSIGNED TO:", dialog->GetStatusLabel().getText().toStdString());
    EXPECT_EQ("CC# 74, Ch 1", dialog->GetAssignmentLabel().getText().toStdString());
    EXPECT_TRUE(dialog->GetUnassignButton().isEnabled());

    // From then on the controller moves the knob's parameter.
    SendController(0, 74, 127);
    EXPECT_NEAR(1.0, mController->getParamNormalized(mBrightness), 1e-6);

    // Unassigned from the dialog: the label empties, the dialog says so, the host is told.
    const size_t restarts = MidiMappingRestarts();
    dialog->buttonClicked(&dialog->GetUnassignButton());
    mHost.Pump();
    mController->FindAssignedController(static_cast<int32_t>(mBrightness), cc, channel, false);
    EXPECT_EQ(-1, cc);
    EXPECT_EQ("", midi.mLabel->GetText());
    EXPECT_EQ("UNASSIGNED", dialog->GetStatusLabel().getText().toStdString());
    EXPECT_FALSE(dialog->GetUnassignButton().isEnabled());
    EXPECT_EQ(restarts + 1, MidiMappingRestarts());

    // Learn off closes the dialog and hides the labels.
    mController->SetParamFromX(ParamChangeOrigin::kProgram, kMidiAssign, ParamValue(0.0f));
    mHost.Pump();
    EXPECT_FALSE(dialog->isVisible());
    EXPECT_FALSE(midi.mLabel->isVisible());

    // A right-click on the knob switches learn on with the knob as the target.
    const juce::MouseEvent right = PressOn(*knob).withNewPosition(juce::Point<float>(30.0f, 30.0f));
    knob->mouseDown(juce::MouseEvent(right.source, right.position, juce::ModifierKeys::rightButtonModifier, 0.0f, 0.0f,
                                     0.0f, 0.0f, 0.0f, knob, knob, juce::Time(), right.position, juce::Time(), 1,
                                     false));
    knob->mouseUp(PressOn(*knob));
    mHost.Pump();
    EXPECT_TRUE(mController->IsMidiLearnActive());
    EXPECT_EQ(static_cast<int32_t>(mBrightness), mController->MIDICCAssignmentParamChanged());
    EXPECT_TRUE(midi.mLabel->isVisible());
    view->release();
}

// The vector knob draws from a copy that the message thread publishes: switching learn on and off
// from the controller reaches that copy at once (the OpenGL pass never reads the knob itself).
TEST_F(EditorMidiLearn, TheVectorKnobsCopyFollowsTheLearnHighlight)
{
    IPlugView* view = mController->createView(Vst::ViewType::kEditor);
    ASSERT_NE(nullptr, view);
    JucedUIBuilder& builder = mController->GetUIBuilder(0);
    auto* knob = dynamic_cast<OpenGLSlider*>(builder.FindComponent("Brightness Vector Knob"));
    ASSERT_NE(nullptr, knob) << builder.GetLastError();
    EXPECT_FALSE(knob->GetPublishedFrame()->mShowFrame);
    EXPECT_EQ(0, knob->GetPublishedFrame()->mHighlight.getAlpha());

    mController->SetParamFromX(ParamChangeOrigin::kProgram, kMidiAssign, ParamValue(1.0f));
    mHost.Pump();
    EXPECT_TRUE(knob->GetPublishedFrame()->mShowFrame);
    EXPECT_NE(0, knob->GetPublishedFrame()->mHighlight.getAlpha());

    mController->SetParamFromX(ParamChangeOrigin::kProgram, kMidiAssign, ParamValue(0.0f));
    mHost.Pump();
    EXPECT_FALSE(knob->GetPublishedFrame()->mShowFrame);
    view->release();
}

namespace {

// A controller whose parameter names can be made to fail, as a broken description would.
class NamelessController : public BaseController
{
public:
    std::string GetParamName(uint32_t inParamId) override
    {
        if (mFail)
            throw std::runtime_error("no name for the parameter");
        return BaseController::GetParamName(inParamId);
    }
    bool mFail = false;
};

// A controller of the test's own kind over the panel above, initialised.
template <typename Controller>
Controller* StartController(ControllerFolder& ioFolder, ControllerHost& ioHost)
{
    ioFolder.WriteParamFile();
    ioFolder.WriteFile(ControllerFolder::ModuleBaseName() + "_gui.xml", kGuiFile);
    auto* controller = static_cast<Controller*>(ioHost.Create(new Controller));
    EXPECT_EQ(ioHost.Initialize(), kResultOk);
    return controller;
}

} // namespace

// What stops the assignment dialog from showing is logged; the editor carries on.
TEST(EditorMidiLearnFailures, AnExceptionWhileTheDialogShowsIsLogged)
{
    ControllerFolder folder;
    ControllerHost host;
    auto* controller = StartController<NamelessController>(folder, host);
    IPlugView* view = controller->createView(Vst::ViewType::kEditor);
    ASSERT_NE(nullptr, view);
    JucedUIBuilder& builder = controller->GetUIBuilder(0);
    SmartComponent* knob = builder.FindComponent("Brightness Knob");
    ASSERT_NE(nullptr, knob);
    uint32_t brightness = 0;
    ASSERT_TRUE(controller->GetDescProxy().FindParamIdByName(0, "Brightness", brightness));

    controller->mFail = true;
    LogCapture log("gui error\n");
    EXPECT_NO_THROW(controller->ShowMidiAssignDialog(brightness, knob));
    EXPECT_TRUE(HasMessage(log, "The MIDI assignment dialog could not be shown: no name for the parameter"));
    EXPECT_FALSE(Editor::GetMidiAssignDialog(builder)->isVisible());
    view->release();
}

namespace {

// Records which parameters' assignment dialogs it is asked to refresh.
class RefreshRecordingController : public BaseController
{
public:
    void RefreshMidiAssignDialog(uint32_t inParamId) override
    {
        mRefreshed.push_back(inParamId);
        BaseController::RefreshMidiAssignDialog(inParamId);
    }
    std::vector<uint32_t> mRefreshed;
};

} // namespace

// A controller assigned to a parameter tells the open editor, so that an assignment dialog showing
// that parameter shows its new controller; without an editor, and for an unassignment (whose
// record the dialog reads), nobody is told.
TEST(EditorMidiLearnDialog, AnAssignmentIsToldToTheOpenEditor)
{
    ControllerFolder folder;
    ControllerHost host;
    auto* controller = StartController<RefreshRecordingController>(folder, host);
    uint32_t brightness = 0;
    ASSERT_TRUE(controller->GetDescProxy().FindParamIdByName(0, "Brightness", brightness));
    IMidiAssignmentManager& assignments = *controller;
    const auto id = static_cast<int32_t>(brightness);

    ASSERT_TRUE(assignments.SetMIDICCAssigned(id, 74, 0, false));
    host.Pump();
    EXPECT_TRUE(controller->mRefreshed.empty()) << "no editor";

    IPlugView* view = controller->createView(Vst::ViewType::kEditor);
    ASSERT_NE(nullptr, view);
    ASSERT_TRUE(assignments.SetMIDICCAssigned(id, 75, 0, false));
    host.Pump();
    EXPECT_EQ(std::vector<uint32_t>{brightness}, controller->mRefreshed);
    ASSERT_TRUE(assignments.SetMIDICCAssigned(id, -1, -1, false));
    host.Pump();
    EXPECT_EQ(std::vector<uint32_t>{brightness}, controller->mRefreshed);
    view->release();
}
