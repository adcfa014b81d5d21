// The controller's editor: the view the host asks for over the editor built once, edits made in
// it, host automation shown in it, a GUI file that does not build, and the slots of the
// multi-instrument layout.
#include "ControllerTestTools.h"

#include "Editor/BaseView.h"
#include "DeclarativeUI/IViewControlled.h"
#include "DeclarativeUI/SignalConnector.h"
#include "DeclarativeUI/SmartComponent.h"
#include "GUI/JucedBaseView.h"
#include "GUI/JucedUIBuilder.h"
#include "GUI/JucedViewComp.h"
#include "LogCapture.h"
#include "Params/InstrumentIds.h"
#include "Params/ParamChangeOrigin.h"
#include "Params/ReservedParamNames.h"
#include "VST3/PluginPresetManager/PresetManager.h"
#include "PresetBrowser/PresetBrowserController.h"
#include "widgets/OpenGLRenderedSmartComponent.h"

#include "public.sdk/source/vst/vsteditcontroller.h"

#include <gtest/gtest.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <thread>

using namespace ControllerTests;
using namespace Steinberg;
using namespace Norvane::WrapperLib;
using namespace Norvane::JuceNorvaneLib;
using namespace Norvane::JuceNorvaneLib::DeclarativeUI;
using Norvane::TestHost::ComponentHandler;

namespace {

// A small editor: one panel with a label, at two resolutions.
const char* const kGuiFile = R"(<?xml version="1.0" encoding="utf-8"?>
<rootnode>
	<resolutions>
		<resolution name="50%" w="200" h="150" />
		<resolution name="100%" w="400" h="300" />
	</resolutions>
	<components x="0" y="0" w="400" h="300">
		<smartcomponent title="Panel" x="0" y="0" w="400" h="300" is-resizing="1">
			<label title="Caption" x="10" y="10" w="200" h="30" text="Caption" is-resizing="1" />
		</smartcomponent>
	</components>
</rootnode>
)";

// A widget bound to one parameter that turns with a vertical drag, 100 pixels for the whole range,
// as the knobs do; it shows what the model says.
struct DragKnob : SmartComponent, IViewControlled
{
    DragKnob(IParameterControllerGenerator* inGenerator, uint32_t inParamId)
        : SmartComponent("Drag Knob")
        , IViewControlled(inGenerator, static_cast<int32_t>(inParamId), this)
    {
        setBounds(20, 60, 60, 60);
    }
    ~DragKnob() override { ExpireSlotConnections(); }

    void mouseDown(const juce::MouseEvent&) override
    {
        mStart = GetParameterController(-1)->GetValue();
        GetParameterController(-1)->BeginEdit();
    }
    void mouseDrag(const juce::MouseEvent& inEvent) override
    {
        const float value = std::clamp(mStart - static_cast<float>(inEvent.getDistanceFromDragStartY()) / 100.0f, 0.0f, 1.0f);
        SetValueOnNotifiedParams(value, false);
        mShown = value;
    }
    void mouseUp(const juce::MouseEvent&) override { GetParameterController(-1)->EndEdit(); }
    void UpdateViewFromModel(int32_t inParamId) override
    {
        mShown = GetParameterController(inParamId)->GetValue();
        ++mUpdates;
    }
    void SetGhostValue(int32_t, float inValue) override { mGhost = inValue; }

    float mStart = 0.0f;
    float mShown = -1.0f;
    float mGhost = -1.0f;
    int mUpdates = 0;
};

juce::MouseEvent MouseAt(juce::Component& inComponent, float inY, float inDownY)
{
    return juce::MouseEvent(juce::Desktop::getInstance().getMainMouseSource(), {30.0f, inY}, {}, 0.0f, 0.0f, 0.0f,
                            0.0f, 0.0f, &inComponent, &inComponent, juce::Time(), {30.0f, inDownY}, juce::Time(), 1,
                            inY != inDownY);
}

// The loudest sample of the demo engine playing a chord, once its gain has followed the block's
// changes (the engine glides to a new gain).
float PlayChord(ComponentTests::Component& ioComponent, uint32_t inVolumeId, double inVolume)
{
    ComponentTests::HostBlock block;
    block.AddPoint(inVolumeId, 0, inVolume);
    for (int16_t pitch : {60, 64, 67})
        block.AddNoteOn(0, pitch, 0.9f);
    float peak = 0.0f;
    for (int i = 0; i < 30; ++i)
    {
        EXPECT_EQ(kResultOk, ioComponent.Process(block));
        if (i >= 10)
            for (float sample : block.mLeft)
                peak = std::max(peak, std::abs(sample));
        block.Clear();
    }
    return peak;
}

class ControllerEditor : public ::testing::Test
{
protected:
    void SetUp() override
    {
        BaseController::ResetHardwareInputTables();
        mFolder.WriteParamFile();
        mFolder.WriteFile(ControllerFolder::ModuleBaseName() + "_gui.xml", kGuiFile);
        ASSERT_EQ(mHost.Initialize(), kResultOk);
        mController = mHost.Controller();
        ASSERT_TRUE(mController->GetDescProxy().FindParamIdByName(0, "Volume", mVolume));
    }
    void TearDown() override { BaseController::ResetHardwareInputTables(); }

    ControllerFolder mFolder;
    ControllerHost mHost;
    BaseController* mController = nullptr;
    uint32_t mVolume = 0;
};

} // namespace

// The first view builds the editor; closing it keeps the editor, and the next view shows the same
// one, built once.
TEST_F(ControllerEditor, ViewsComeAndGoOverTheEditorBuiltOnce)
{
    IPlugView* first = mController->createView(Vst::ViewType::kEditor);
    ASSERT_NE(nullptr, first);
    JucedViewComp* viewComp = mController->GetViewComp();
    ASSERT_NE(nullptr, viewComp);
    JucedUIBuilder* builder = mController->FindUIBuilder(0);
    ASSERT_NE(nullptr, builder);
    EXPECT_EQ(viewComp, builder->GetRootComponent());
    EXPECT_NE(nullptr, builder->FindComponent("Caption")) << builder->GetLastError();
    EXPECT_EQ(first, static_cast<IPlugView*>(mController->GetPlugView()));
    EXPECT_TRUE(dynamic_cast<BaseView*>(static_cast<Vst::EditorView*>(first))->IsGuiLoaded());
    first->release();
    EXPECT_EQ(nullptr, mController->GetPlugView());

    IPlugView* second = mController->createView(Vst::ViewType::kEditor);
    ASSERT_NE(nullptr, second);
    EXPECT_EQ(viewComp, mController->GetViewComp());
    EXPECT_EQ(builder, mController->FindUIBuilder(0));
    second->release();

    EXPECT_THROW(mController->GetUIBuilder(1), std::runtime_error);
}

// The debug toolbar's "Rebuild" builds the editor again from its file into the open view: the
// view takes the new builder and the same view component, and the browser forgets the old views.
TEST_F(ControllerEditor, RebuildLoadsTheGuiAgainIntoTheOpenView)
{
    IPlugView* plugView = mController->createView(Vst::ViewType::kEditor);
    ASSERT_NE(nullptr, plugView);
    auto* view = dynamic_cast<JucedBaseView*>(static_cast<Vst::EditorView*>(plugView));
    ASSERT_NE(nullptr, view);
    JucedViewComp* viewComp = mController->GetViewComp();
    JucedUIBuilder* before = mController->FindUIBuilder(0);
    if (!mController->GetPresetManager()->HasPresetBrowserController())
    {
        try
        {
            view->Rebuild();
            ADD_FAILURE() << "no browser controller: the rebuild is refused";
        }
        catch (const std::runtime_error& e)
        {
            EXPECT_STREQ("The preset Browser Controller hasn't been created yet", e.what());
        }
        EXPECT_EQ(before, mController->FindUIBuilder(0));
        mController->CreatePresetBrowserController((mFolder.GetRoot() / "presets.db").string(), {});
    }
    ASSERT_TRUE(mController->GetPresetManager()->HasPresetBrowserController());

    // The file changed on disk: the caption of the rebuilt editor says so.
    std::string changed = kGuiFile;
    changed.replace(changed.find(R"(text="Caption")"), 14, R"(text="Rebuilt")");
    mFolder.WriteFile(ControllerFolder::ModuleBaseName() + "_gui.xml", changed);
    view->Rebuild();
    JucedUIBuilder* after = mController->FindUIBuilder(0);
    ASSERT_NE(nullptr, after);
    EXPECT_EQ(after, view->GetUIBuilder());
    // The view shows the new view component (the old one is gone).
    viewComp = mController->GetViewComp();
    ASSERT_NE(nullptr, viewComp);
    EXPECT_EQ(viewComp, view->GetViewComp());
    EXPECT_EQ(viewComp, after->GetRootComponent());
    EXPECT_EQ(viewComp->getParentComponent(), static_cast<juce::Component*>(view));
    SmartComponent* caption = after->FindComponent("Caption");
    ASSERT_NE(nullptr, caption) << after->GetLastError();
    EXPECT_EQ("Rebuilt", caption->GetText());
    EXPECT_EQ(nullptr, mController->GetPresetManager()->GetPresetBrowserController().GetToolbar());
    plugView->release();
}

// A knob turned in the editor reaches the host as one gesture and, through the host, the engine;
// the host's automation turns the knob; a take-over's ghost position only shows as a ghost.
TEST_F(ControllerEditor, AKnobEditReachesTheHostAndTheEngineAndAutomationMovesTheKnob)
{
    IPlugView* view = mController->createView(Vst::ViewType::kEditor);
    ASSERT_NE(nullptr, view);
    // The knob lives in the editor built from the GUI file, bound by the editor's builder.
    SmartComponent* panel = mController->GetUIBuilder(0).FindComponent("Panel");
    ASSERT_NE(nullptr, panel);
    auto* knob = new DragKnob(&mController->GetUIBuilder(0), mVolume);
    panel->addAndMakeVisible(knob);
    panel->RegisterChild(knob);
    ASSERT_EQ(kResultOk, mController->setParamNormalized(mVolume, 0.8));
    mHost.Pump();
    knob->mUpdates = 0;
    mHost.Handler().Clear();

    knob->mouseDown(MouseAt(*knob, 30.0f, 30.0f));
    knob->mouseDrag(MouseAt(*knob, 50.0f, 30.0f));
    knob->mouseDrag(MouseAt(*knob, 80.0f, 30.0f));
    knob->mouseUp(MouseAt(*knob, 80.0f, 30.0f));
    mHost.Pump();

    const std::vector<ComponentHandler::Edit> edits = mHost.Handler().GetEdits();
    ASSERT_EQ(4u, edits.size());
    EXPECT_EQ(ComponentHandler::Kind::BeginEdit, edits[0].mKind);
    EXPECT_EQ(ComponentHandler::Kind::PerformEdit, edits[1].mKind);
    EXPECT_NEAR(0.6, edits[1].mValue, 1e-6);
    EXPECT_EQ(ComponentHandler::Kind::PerformEdit, edits[2].mKind);
    EXPECT_NEAR(0.3, edits[2].mValue, 1e-6);
    EXPECT_EQ(ComponentHandler::Kind::EndEdit, edits[3].mKind);
    for (const ComponentHandler::Edit& edit : edits)
        EXPECT_EQ(mVolume, edit.mId);
    EXPECT_NEAR(0.3, mController->getParamNormalized(mVolume), 1e-6);
    EXPECT_EQ(0, knob->mUpdates) << "its own edits are not echoed back";

    // The host hands the last point to the audio component: the engine plays softer than at the
    // value the knob started from.
    ComponentTests::Component loud;
    ComponentTests::Component turned;
    for (ComponentTests::Component* component : {&loud, &turned})
    {
        ASSERT_EQ(kResultOk, component->Initialize());
        ASSERT_EQ(kResultOk, component->SetUp());
    }
    const float loudPeak = PlayChord(loud, loud.Id("Volume"), 0.8);
    const float turnedPeak = PlayChord(turned, turned.Id("Volume"), edits[2].mValue);
    EXPECT_FLOAT_EQ(0.3f, turned.mProcessor->GetVstParameterValue(turned.Id("Volume")));
    EXPECT_GT(loudPeak, 0.0f);
    EXPECT_LT(turnedPeak, loudPeak * 0.9f);

    // Automation from the host turns the knob.
    ASSERT_EQ(kResultOk, mController->setParamNormalized(mVolume, 0.7));
    mHost.Pump();
    EXPECT_EQ(1, knob->mUpdates);
    EXPECT_FLOAT_EQ(0.7f, knob->mShown);

    // A take-over's position is a ghost: the knob keeps showing the value.
    mController->GetParameter(mVolume)->NotifyListenersWith(ParamValue(0.2f), 6);
    EXPECT_FLOAT_EQ(0.2f, knob->mGhost);
    EXPECT_EQ(1, knob->mUpdates);
    EXPECT_FLOAT_EQ(0.7f, knob->mShown);
    view->release();
}

// A rebuild while the editor is open gives the view back the size it last agreed on with the host.
TEST_F(ControllerEditor, ARebuildWhileOpenGivesTheViewBackItsAgreedSize)
{
    IPlugView* view = mController->createView(Vst::ViewType::kEditor);
    ASSERT_NE(nullptr, view);
    auto* component = dynamic_cast<juce::Component*>(static_cast<Vst::EditorView*>(view));
    ASSERT_NE(nullptr, component);
    ViewRect agreed(0, 0, 320, 240);
    ASSERT_EQ(kResultOk, view->onSize(&agreed));
    component->setSize(10, 10);
    EXPECT_TRUE(mController->LoadGUI(false));
    EXPECT_EQ(component->getWidth(), 320);
    EXPECT_EQ(component->getHeight(), 240);
    // The view holds the new view component, laid out to the agreed size.
    JucedViewComp* viewComp = mController->GetViewComp();
    ASSERT_NE(nullptr, viewComp);
    auto* baseView = dynamic_cast<JucedBaseView*>(component);
    ASSERT_NE(nullptr, baseView);
    EXPECT_EQ(viewComp, baseView->GetViewComp());
    EXPECT_EQ(viewComp->getParentComponent(), component);
    view->release();
}

// The controller holds slots 0 to 2: slot 0 is the instrument itself, and a slot above 2 is refused
// without a record being touched.
TEST_F(ControllerEditor, LoadSlotParametersRefusesSlotZeroAndEverySlotAboveTwo)
{
    const struct
    {
        uint32_t mSlot;
        int mAnswer;
    } cases[] = {{0, -1}, {3, 2}, {4, 3}, {9, 8}};
    for (const auto& c : cases)
        EXPECT_EQ(c.mAnswer, mController->LoadSlotParameters(c.mSlot, 0)) << c.mSlot;
    for (uint32_t slot = 1; slot < 3; ++slot)
    {
        EXPECT_EQ(0u, mController->GetSlot(slot).mInstrumentIndex);
        EXPECT_TRUE(mController->GetSlot(slot).mInternalParameters.empty());
    }
}

// A GUI file that does not build gives a view that shows the error screen; whatever throws while
// the view is made stays inside createView, which answers null.
TEST(ControllerEditorFailures, ABrokenGuiShowsTheErrorScreenAndNothingReachesTheHost)
{
    BaseController::ResetHardwareInputTables();
    struct ThrowingController : BaseController
    {
        bool LoadGUI(bool inStrict) override
        {
            if (mThrow)
                throw std::logic_error("popup lookup failed");
            return BaseController::LoadGUI(inStrict);
        }
        bool mThrow = false;
    };
    const struct
    {
        const char* mName;
        std::string mGui;
        bool mThrow;
        bool mView;
    } cases[] = {
        {"unknown parameter under strict names", R"(<rootnode><components>
            <smartcomponent title="Panel" x="0" y="0" w="100" h="100">
            <knob title="Nope Knob" x="0" y="0" w="10" h="10" param="Nope" /></smartcomponent>
            </components></rootnode>)", false, true},
        {"an element nobody knows", R"(<rootnode><components>
            <no-such-widget title="Nothing" x="0" y="0" w="10" h="10" /></components></rootnode>)", false, true},
        {"an exception while loading", kGuiFile, true, false},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.mName);
        ControllerFolder folder;
        folder.WriteParamFile();
        folder.WriteFile(ControllerFolder::ModuleBaseName() + "_gui.xml", c.mGui);
        ControllerHost host;
        auto* controller = static_cast<ThrowingController*>(host.Create(new ThrowingController));
        ASSERT_EQ(kResultOk, host.Initialize());
        controller->mThrow = c.mThrow;
        IPlugView* view = nullptr;
        EXPECT_NO_THROW(view = controller->createView(Vst::ViewType::kEditor));
        EXPECT_EQ(c.mView, view != nullptr);
        if (view)
        {
            EXPECT_FALSE(dynamic_cast<BaseView*>(static_cast<Vst::EditorView*>(view))->IsGuiLoaded());
            view->release();
        }
    }
    BaseController::ResetHardwareInputTables();
}

// The editor's open state reaches "GUI Visible"; a view destroyed without its pointer still clears
// the open view, with a warning.
TEST_F(ControllerEditor, TheOpenStateFollowsTheViewAndAMissingViewIsStillForgotten)
{
    IPlugView* view = mController->createView(Vst::ViewType::kEditor);
    ASSERT_NE(nullptr, view);
    uint32_t visible = 0;
    ASSERT_TRUE(mController->GetReservedStateParamId(ReservedStateParamIndex("GUI Visible"), visible, 0));
    mController->editorAttached(mController->GetPlugView());
    mHost.Pump();
    EXPECT_FLOAT_EQ(1.0f, FloatOf(mController->GetParameter(visible)->GetValue()));
    // The view's visibility poll has no host window to watch here: it leaves the open state alone.
    std::this_thread::sleep_for(std::chrono::milliseconds(600));
    mHost.Pump();
    EXPECT_FLOAT_EQ(1.0f, FloatOf(mController->GetParameter(visible)->GetValue()));
    mController->editorRemoved(mController->GetPlugView());
    mHost.Pump();
    EXPECT_FLOAT_EQ(0.0f, FloatOf(mController->GetParameter(visible)->GetValue()));

    LogCapture log("gui warning\n");
    mController->editorDestroyed(nullptr);
    EXPECT_EQ(nullptr, mController->GetPlugView());
    EXPECT_TRUE(HasMessage(log, "mPlugView != null but inView == null -> we delete mPlugView anyway"));
    view->release();
}

// Switching the editor to a slot tells the editor at once and builds the slot's GUI later, from a
// timer: the call never runs JUCE's loop itself.
TEST_F(ControllerEditor, ShowSlotEditorContinuesFromATimer)
{
    IPlugView* view = mController->createView(Vst::ViewType::kEditor);
    ASSERT_NE(nullptr, view);
    struct Recorder : Slots
    {
        Recorder()
        {
            RegisterSlot("Edited", std::function<void(int)>([this](int inSlot) { mEvents.push_back("edited " + std::to_string(inSlot)); }));
            RegisterSlot("Invalid", std::function<void()>([this] { mEvents.push_back("invalid"); }));
        }
        std::vector<std::string> mEvents;
    } recorder;
    ASSERT_TRUE(SignalConnector(mController->GetViewComp(), &recorder).Connect("CurrentSlotEdited", "Edited"));
    ASSERT_TRUE(SignalConnector(mController->GetViewComp(), &recorder).Connect("CurrentGuiBuildInvalid", "Invalid"));
    PresetData& preset = mController->GetPresetManager()->GetCurrentPreset();
    preset.mChildIds.resize(2);
    preset.mChildIds[0].mInstrumentIndex = InstrumentIds::GetCurrentInstrumentIndex();

    LogCapture log("gui error\n");
    mController->ShowSlotEditor(1);
    EXPECT_EQ(std::vector<std::string>{"edited 1"}, recorder.mEvents);
    EXPECT_TRUE(mController->IsSlotEditorPending());
    EXPECT_FALSE(HasMessage(log, "Building gui failed for")) << "the GUI is built later";

    // The instrument has no GUI file of its own here: building it fails, and the editor hears so.
    for (int i = 0; i < 200 && mController->IsSlotEditorPending(); ++i)
    {
        mHost.Pump();
        juce::Thread::sleep(10);
    }
    mHost.Pump();
    EXPECT_FALSE(mController->IsSlotEditorPending());
    EXPECT_TRUE(HasMessage(log, "Building gui failed for " +
                                    InstrumentIds::GetInstrumentName(InstrumentIds::GetCurrentInstrumentIndex())));
    EXPECT_EQ((std::vector<std::string>{"edited 1", "invalid"}), recorder.mEvents);
    view->release();
}

// A slot's GUI is built into the OpenGL adapter, which shares the main view's render state and
// gives the slot's components their context-created step on its first render.
TEST_F(ControllerEditor, ASlotsGuiIsBuiltIntoTheOpenGLAdapterOfTheMainView)
{
    mFolder.WriteFile(ControllerFolder::ModuleBaseName() + "_gui.xml", R"(<?xml version="1.0" encoding="utf-8"?>
<rootnode>
	<resolutions><resolution name="100%" w="400" h="300" /></resolutions>
	<components x="0" y="0" w="400" h="300">
		<smartcomponent title="Slot 1 View" x="0" y="0" w="400" h="300" />
	</components>
</rootnode>
)");
    mFolder.WriteFile("Slot Piano_gui.xml", R"(<?xml version="1.0" encoding="utf-8"?>
<rootnode>
	<resolutions><resolution name="100%" w="300" h="200" /></resolutions>
	<components x="0" y="0" w="300" h="200">
		<label title="Slot Caption" x="10" y="10" w="200" h="30" text="Slot" />
	</components>
</rootnode>
)");
    ASSERT_TRUE(mController->LoadGUI(false)) << mController->GetUIBuilder(0).GetLastError();
    ASSERT_TRUE(mController->LoadSlotGUI(1, "Slot Piano", false)) << mController->GetUIBuilder(1).GetLastError();
    SmartComponent* slotView = mController->GetUIBuilder(0).FindComponent("Slot 1 View");
    ASSERT_NE(slotView, nullptr);
    ASSERT_EQ(slotView->getNumChildComponents(), 1);
    auto* adapter = dynamic_cast<BaseViewOpenGLAdapter*>(slotView->getChildComponent(0));
    ASSERT_NE(adapter, nullptr) << "a plain component holds the slot's view";
    EXPECT_EQ(adapter->getName(), "Slot 1 View Comp");
    EXPECT_EQ(adapter->GetRenderState(), mController->GetViewComp()->GetRenderState());
    EXPECT_NE(mController->GetUIBuilder(1).FindComponent("Slot Caption"), nullptr);
    EXPECT_FALSE(adapter->IsOpenGLInitialised());
    adapter->RenderSelfOpenGL();
    EXPECT_TRUE(adapter->IsOpenGLInitialised());
    mController->UnloadSlotGUI(1);
}
