// The product's own editor, built strictly by the controller from the files it ships: every
// parameter of the demo engine has the control of its kind, and the keyboard, the meter, the
// preset name's place and the MIDI learn entry points are there as real widgets.
#include "ControllerTestTools.h"

#include "DeclarativeUI/IViewControlled.h"
#include "DeclarativeUI/TooltipManager.h"
#include "Editor/StandardCatalog.h"
#include "GUI/ComputerKeyboard.h"
#include "GUI/JucedBaseView.h"
#include "GUI/JucedUIBuilder.h"
#include "GUIActions/LayoutActions.h"
#include "GUIActions/TutorialAction.h"
#include "GUIActions/WiringActions.h"
#include "widgets/IToggleStateSource.h"
#include "PresetBrowser/Database.h"
#include "PresetBrowser/PresetBrowserController.h"
#include "Project/ProjectManager.h"
#include "Project/ProjectViews.h"
#include "PresetBrowser/PresetBrowserPanel.h"
#include "PresetBrowser/PresetBrowserResultList.h"
#include "PresetBrowser/PresetSavePopup.h"
#include "PresetBrowser/BrowserCombobox.h"
#include "widgets/TextBox.h"
#include "PresetBrowser/SmartFilledComponentWidget.h"
#include "PresetBrowser/SmartSearchBar.h"
#include "VST3/PluginPresetManager/PresetManager.h"
#include "Params/InstrumentIds.h"
#include "Params/ParamChangeOrigin.h"
#include "VST3/PluginFactoryEntry.h"
#include "HostStream.h"
#include "JuceText.h"
#include "LogCapture.h"
#include "FileTools.h"
#include "Resources.h"
#include "X11HostWindow.h"
#include "ScopedEnv.h"
#include "ScopedKeyLayout.h"
#include "PresetBrowser/BrowserToolbarPreset.h"
#include "PresetBrowser/DropPresetComponent.h"
#include "PresetBrowser/EditableButton.h"
#include "Preset/PresetLoaderComponent.h"
#include "dialogs/MessagePopup.h"
#include "dialogs/SampleMissingPopup.h"
#include "product/ProductIdentity.h"
#include "widgets/AboutPanel.h"
#include "NLookAndFeel.h"
#include "widgets/Button.h"
#include "widgets/ButtonControlled.h"
#include "widgets/CircularButton.h"
#include "widgets/Combobox.h"
#include "widgets/CpuMeter.h"
#include "widgets/DoubleSlider.h"
#include "widgets/MessageManager.h"
#include "widgets/NorvaneToolbarMidiConfig.h"
#include "widgets/ParamLabel.h"
#include "widgets/curves/ADSREnvelope.h"
#include "widgets/highlight/HighlightTips.h"
#include "widgets/sliders/SliderViews.h"
#include "widgets/curves/VelocityCurveEditor.h"
#include "widgets/eq/MultiBandEQ.h"
#include "widgets/pads/ReverbScreen.h"
#include "widgets/pads/XYParameterPin.h"
#include "widgets/ParamMidiAssignDialog.h"
#include "widgets/ParamTextDisplay.h"
#include "widgets/PendingWidget.h"
#include "widgets/FileDropTarget.h"
#include "widgets/SampleMarker.h"
#include "widgets/SampleWaveformViewer.h"
#include "widgets/SampleLoader.h"
#include "widgets/SoftKeyboard.h"
#include "widgets/VuMeterViews.h"
#include "widgets/keyboards/KeyboardSelector.h"
#include "widgets/keyboards/PianoRoll.h"
#include "widgets/keyboards/StepSequencer.h"
#include "widgets/Slider.h"
#include "widgets/meters/ImageVuMeter.h"
#include "widgets/meters/Oscilloscope.h"
#include "widgets/meters/StatusBars.h"
#include "widgets/meters/VuMeter.h"
#include "widgets/meters/VuMeterClip.h"
#include "widgets/meters/VuMeterPeakDisplay.h"
#include "widgets/localpresets/LocalPresetComboboxBrowser.h"
#include "widgets/msegs/LoopableMultipointEnvelopEditor.h"
#include "widgets/msegs/MsegPresetBrowser.h"
#include "widgets/msegs/MsegShapeDrawer.h"
#include "widgets/timeruler/TimeRuler.h"
#include "NorvaneProcessor/FeedbackStream.h"
#include "NorvaneProcessor/InProcessHandles.h"
#include "widgets/playlists/PlaylistLivePanel.h"
#include "widgets/playlists/PlaylistWorkflowEnhancer.h"
#include "widgets/PlaylistComponent.h"

#include "PlaylistEntries.h"
#include "widgets/sliders/SliderViews.h"
#include "widgets/sliders/Sliders.h"

#include "pluginterfaces/vst/ivsteditcontroller.h"

#include "../../jucenorvanelib/tests/SampleFileTestSupport.h"

#include "PeerEvents.h"
#include "ShowWindow.h"

#include <gtest/gtest.h>

#include <boost/any.hpp>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <thread>

#include <algorithm>
#include <typeinfo>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <vector>

#include <unistd.h>

using namespace ControllerTests;
using namespace Norvane::JuceNorvaneLib;
using Norvane::JuceNorvaneLib::DeclarativeUI::IViewControlled;
using Norvane::JuceNorvaneLib::DeclarativeUI::SmartComponent;

namespace {

class DemoEditor : public ::testing::Test
{
protected:
    void SetUp() override
    {
        mFolder.WriteParamFile();
        mFolder.WriteProductActionsFile();
        mFolder.WriteProductEditorFiles();
        ASSERT_EQ(mHost.Initialize(), Steinberg::kResultOk);
        mController = mHost.Controller();
    }

    // The built components bound to the parameter.
    std::vector<SmartComponent*> BoundTo(const std::string& inParam, bool inInternal = false)
    {
        // The lookup the editor's elements go through.
        const int32_t id = mController->GetUIBuilder(0).GetContext().mParamNameToId("", inParam, inInternal);
        EXPECT_NE(id, -1) << inParam;
        std::vector<SmartComponent*> bound;
        for (const auto& [name, component] : mController->GetUIBuilder(0).GetContext().mComponents)
            if (auto* controlled = dynamic_cast<IViewControlled*>(component))
                for (const auto& entry : controlled->GetEntries())
                    if (id != -1 && entry.mParamId == id)
                        bound.push_back(component);
        return bound;
    }

    // The bass, middle and treble gains, set as the host sets them and read to three decimals.
    void SetEqGains(const std::vector<double>& inValues)
    {
        const std::vector<uint32_t> gains = EqGainIds();
        for (size_t i = 0; i < gains.size() && i < inValues.size(); ++i)
            ASSERT_EQ(mController->setParamNormalized(gains[i], inValues[i]), Steinberg::kResultOk);
        mHost.Pump();
    }
    std::vector<double> EqGains()
    {
        std::vector<double> current;
        for (const uint32_t id : EqGainIds())
            current.push_back(std::round(mController->getParamNormalized(id) * 1000.0) / 1000.0);
        return current;
    }
    std::vector<uint32_t> EqGainIds()
    {
        std::vector<uint32_t> ids;
        for (const char* name : {"EQ_Low_Gain", "EQ_Mid_Gain", "EQ_High_Gain"})
        {
            uint32_t id = 0;
            EXPECT_TRUE(mController->GetDescProxy().FindParamIdByName(0, name, id)) << name;
            ids.push_back(id);
        }
        return ids;
    }

    ControllerFolder mFolder;
    ControllerHost mHost;
    BaseController* mController = nullptr;
};

template <typename Widget>
bool Is(SmartComponent* inComponent)
{
    return dynamic_cast<Widget*>(inComponent) != nullptr;
}

// How many pixels of two snapshots of one component differ.
int ChangedPixels(const juce::Image& inBefore, const juce::Image& inAfter)
{
    int changed = 0;
    for (int y = 0; y < inAfter.getHeight(); ++y)
        for (int x = 0; x < inAfter.getWidth(); ++x)
            changed += inAfter.getPixelAt(x, y) != inBefore.getPixelAt(x, y) ? 1 : 0;
    return changed;
}

} // namespace

TEST_F(DemoEditor, EveryParameterOfTheEngineHasTheControlOfItsKind)
{
    ASSERT_TRUE(mController->LoadGUI(true)) << mController->GetUIBuilder(0).GetLastError();

    using Check = std::function<bool(SmartComponent*)>;
    const Check knob = Is<SoftKnob>, text = Is<ParamTextDisplay>, combo = Is<Combobox>, button = Is<ButtonControlled>,
                meter = Is<ImageVuMeter>, circular = Is<CircularButton>,
                label = Is<ParamLabel>, envelope = Is<Norvane::JuceNorvaneLib::ADSREnvelope>, vu = Is<VuMeter>,
                clip = Is<VuMeterClip>, peak = Is<VuMeterPeakDisplay>, keyRange = Is<KeyboardSelector>,
                bar = Is<SoftBar>, field = Is<TextSlider>, twin = Is<DoubleSlider>,
                room = Is<Norvane::JuceNorvaneLib::ReverbScreen>, pin = Is<Norvane::JuceNorvaneLib::XYParameterPin>;
    struct Case
    {
        const char* mParam;
        std::vector<Check> mControls; // each is matched by one component bound to the parameter
    };
    const Case cases[] = {
        {"Volume", {bar, text}},           {"Brightness", {knob, text, pin, text}},
        {"Decay", {twin, text, envelope, text, pin, text}}, {"Release", {knob, text, twin, envelope, text}},
        {"Attack", {envelope, text}},      {"Sustain", {envelope, text}},
        {"Reverb Amount", {knob, text, room, text}}, {"Tuning", {field, bar}},
        // The EQ page's values; its curve binds the bands itself (checked with the page).
        {"EQ_Low_Gain", {bar, text, text}}, {"EQ_Mid_Gain", {bar, text, text}}, {"EQ_High_Gain", {bar, text, text}},
        {"EQ_Low_Freq", {text}},           {"EQ_Mid_Freq", {text}},           {"EQ_High_Freq", {text}},
        {"EQ_Low_Q", {text}},              {"EQ_Mid_Q", {text}},              {"EQ_High_Q", {text}},
        {"VST3_CtrlExpression", {knob, text}}, {"Velocity Curve", {combo}},
        {"Reverb Type", {combo, circular, room, text}},
        {"Transpose", {combo, label}},     {"Polyphony", {combo}},            {"Piano Model", {combo}},
        {"VST3_CtrlSustainOnOff", {button}}, {"VST3_CtrlSustenutoOnOff", {button}},
        {"VST3_CtrlSoftPedalOnOff", {button}}, {"Output Level", {meter, text, vu, clip, peak}},
        {"Key Range Low", {keyRange}},     {"Key Range High", {keyRange}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.mParam);
        const std::vector<SmartComponent*> bound = BoundTo(c.mParam);
        EXPECT_EQ(bound.size(), c.mControls.size());
        // A kind listed n times is matched by n components (a control and the envelope page's text).
        const auto kind = [](const Check& inCheck) { return *inCheck.target<bool (*)(SmartComponent*)>(); };
        for (const Check& control : c.mControls)
            EXPECT_EQ(std::count_if(bound.begin(), bound.end(), control),
                      std::count_if(c.mControls.begin(), c.mControls.end(),
                                    [&](const Check& inOther) { return kind(inOther) == kind(control); }));
    }

    // The keyboard from A0 plays the key parameters; learn is a switch of "MIDI Assign"; the
    // configs' menu is the toolbar's.
    JucedUIBuilder& builder = mController->GetUIBuilder(0);
    auto* keyboard = dynamic_cast<SoftKeyboard*>(builder.FindComponent("Keyboard"));
    ASSERT_NE(keyboard, nullptr);
    // Each key parameter is played by the keyboard and shown by the velocity response's lines.
    const std::vector<SmartComponent*> note = BoundTo("KeyboardNote22", true);
    EXPECT_EQ(note.size(), 2u);
    EXPECT_EQ(std::count_if(note.begin(), note.end(), Is<Norvane::JuceNorvaneLib::VelocityCurveEditor>), 1);
    for (const char* response : {"Velocity Points", "Velocity X1", "Velocity Y4"})
    {
        const std::vector<SmartComponent*> drawn = BoundTo(response, true);
        ASSERT_EQ(drawn.size(), 1u) << response;
        EXPECT_TRUE(Is<Norvane::JuceNorvaneLib::VelocityCurveEditor>(drawn.front())) << response;
    }
    const std::vector<SmartComponent*> learn = BoundTo("MIDI Assign", true);
    ASSERT_EQ(learn.size(), 1u);
    EXPECT_TRUE(Is<ButtonControlled>(learn.front()));
    EXPECT_TRUE(static_cast<ButtonControlled*>(learn.front())->ShowsIcon());
    EXPECT_TRUE(Is<NorvaneToolbarMidiConfig>(builder.FindComponent("MIDI Config")));
    // The preset bar shows the current preset's name on its preset button.
    auto* presetBar = dynamic_cast<Norvane::JuceNorvaneLib::SimpleBrowserToolbarPreset*>(
        builder.FindComponent("Preset Toolbar"));
    ASSERT_NE(presetBar, nullptr);
    ASSERT_NE(presetBar->GetPresetButton(), nullptr);
    EXPECT_EQ(presetBar->GetPresetButton()->GetText(), presetBar->GetShownPresetDisplayName());
    // Transpose at its default item reads as semitones under its combo box.
    auto* transpose = dynamic_cast<ParamLabel*>(builder.FindComponent("Transpose Value"));
    ASSERT_NE(transpose, nullptr);
    EXPECT_EQ(transpose->GetText(), "0 st");

    // Nothing on the panel is a widget still waiting for its body.
    for (const auto& [name, component] : builder.GetContext().mComponents)
        EXPECT_FALSE(Is<PendingWidget>(component)) << name;
}

// The output tile traces the engine's stream whose handle the audio component offers, until that
// stream is unregistered; the header's bar shows the body sample's loading as the engine reports it.
TEST_F(DemoEditor, TheOutputScopeReadsTheOfferedStreamAndTheLoadingBarFollowsTheEngine)
{
    using Norvane::WrapperLib::FeedbackStream;
    using Norvane::WrapperLib::InProcessHandles;
    ASSERT_TRUE(mController->LoadGUI(true)) << mController->GetUIBuilder(0).GetLastError();
    JucedUIBuilder& builder = mController->GetUIBuilder(0);
    auto* scope = dynamic_cast<Oscilloscope*>(builder.FindComponent("Output Scope"));
    ASSERT_NE(scope, nullptr);
    EXPECT_EQ(BoundTo("Scope Stream", true).size(), 1u);
    EXPECT_EQ(BoundTo("Scope Frequencies", true).size(), 1u);

    FeedbackStream stream;
    stream.SetSampleRate(48000.0f);
    const uint64_t handle = InProcessHandles::Register(&stream);
    uint32_t streamId = 0;
    ASSERT_TRUE(mController->GetDescProxy().FindParamIdByName(0, "Scope Stream", streamId));
    const ValueMessage offer(streamId, &handle, sizeof handle);
    ASSERT_EQ(mController->notify(offer.Get()), Steinberg::kResultOk);
    mHost.Pump();
    EXPECT_EQ(scope->GetStreamHandle(), handle);
    EXPECT_EQ(scope->mSampleRate, 48000.0f);
    // The editor is not on screen: the scope ticks once it is shown.
    EXPECT_FALSE(scope->isTimerRunning());
    scope->NotifyVisibilityChanged(true);
    EXPECT_TRUE(scope->isTimerRunning());
    int64_t now = scope->mLastReadTime;
    scope->mNow = [&now] { return now; };
    const std::vector<float> block(960, 0.25f);
    stream.Write(block.data(), block.size());
    now += 20'000'000;
    scope->Tick();
    EXPECT_EQ(scope->mReads, 1u);
    EXPECT_EQ(scope->mHistory.size(), 960u);
    InProcessHandles::Unregister(handle);
    stream.Write(block.data(), block.size());
    now += 20'000'000;
    scope->Tick();
    EXPECT_EQ(scope->mReads, 1u);

    auto* bar = dynamic_cast<IPollingStatusBar*>(builder.FindComponent("Body Sample Progress"));
    ASSERT_NE(bar, nullptr);
    uint32_t loadingId = 0;
    ASSERT_TRUE(mController->GetDescProxy().FindParamIdByName(0, "Body Sample Loading", loadingId));
    const float reading = 0.5f;
    const ValueMessage progress(loadingId, &reading, sizeof reading);
    ASSERT_EQ(mController->notify(progress.Get()), Steinberg::kResultOk);
    mHost.Pump();
    EXPECT_TRUE(bar->IsStatusShown());
    EXPECT_DOUBLE_EQ(bar->mProgress, 0.5);
    const float done = 1.0f;
    const ValueMessage finished(loadingId, &done, sizeof done);
    ASSERT_EQ(mController->notify(finished.Get()), Steinberg::kResultOk);
    mHost.Pump();
    ASSERT_TRUE(bar->isTimerRunning(IStatusBar::kHideTimer)) << "hidden a second after the load is done";
    bar->timerCallback(IStatusBar::kHideTimer);
    EXPECT_FALSE(bar->IsStatusShown());
}

// The sample page: the body sample's trims and loop are markers over the waveform, with their
// values and the loop switch under it.
TEST_F(DemoEditor, TheSamplePageBindsTheMarkersAndTheirValues)
{
    ASSERT_TRUE(mController->LoadGUI(true)) << mController->GetUIBuilder(0).GetLastError();
    using Check = std::function<bool(SmartComponent*)>;
    const Check markers = Is<SampleMarker>, text = Is<ParamTextDisplay>, button = Is<ButtonControlled>;
    const Check bar = Is<SoftBar>;
    struct Case
    {
        const char* mParam;
        Check mControl;
        int mBars; // the loop's bars: each end's own and its partner's
    };
    const Case cases[] = {{"Sample Start", text, 0}, {"Sample End", text, 0}, {"Loop Start", text, 2},
                          {"Loop End", text, 2},     {"Loop Active", button, 0}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.mParam);
        const std::vector<SmartComponent*> bound = BoundTo(c.mParam, true);
        EXPECT_EQ(bound.size(), 2u + static_cast<std::size_t>(c.mBars));
        EXPECT_EQ(std::count_if(bound.begin(), bound.end(), markers), 1);
        EXPECT_EQ(std::count_if(bound.begin(), bound.end(), c.mControl), 1);
        EXPECT_EQ(std::count_if(bound.begin(), bound.end(), bar), c.mBars);
    }
    // The loop's bars keep a gap of 1 % from each other from the start: the start's bar stops
    // below the end at 100 %.
    JucedUIBuilder& builder = mController->GetUIBuilder(0);
    auto* loopStart = FindSliderFeature<WithParamConstrainer>(builder.FindComponent("Loop Start Control"));
    auto* loopEnd = FindSliderFeature<WithParamConstrainer>(builder.FindComponent("Loop End Control"));
    ASSERT_NE(loopStart, nullptr);
    ASSERT_NE(loopEnd, nullptr);
    EXPECT_FLOAT_EQ(loopStart->mUpperBound, 0.99f);
    EXPECT_FLOAT_EQ(loopEnd->mLowerBound, 0.01f);
    auto* overlay = dynamic_cast<SampleMarker*>(mController->GetUIBuilder(0).FindComponent("Sample Markers"));
    ASSERT_NE(overlay, nullptr);
    // A new instance: the whole sample, the loop over it and off.
    EXPECT_FLOAT_EQ(overlay->GetMarkerValue(SampleMarker::kSampleEnd), 1.0f);
    EXPECT_FLOAT_EQ(overlay->GetMarkerValue(SampleMarker::kLoopEnd), 1.0f);
    EXPECT_FALSE(overlay->IsLoopActive());
}

namespace {

constexpr uint32_t kMidiAssign = 0x80000001u;

// Each channel within 2 of the other colour's.
::testing::AssertionResult SameColour(juce::Colour inExpected, juce::Colour inActual)
{
    const auto near = [](juce::uint8 inA, juce::uint8 inB) { return std::abs(int(inA) - int(inB)) <= 2; };
    if (near(inExpected.getRed(), inActual.getRed()) && near(inExpected.getGreen(), inActual.getGreen()) &&
        near(inExpected.getBlue(), inActual.getBlue()) && near(inExpected.getAlpha(), inActual.getAlpha()))
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "expected " << inExpected.toDisplayString(true) << ", got "
                                         << inActual.toDisplayString(true);
}

} // namespace

// The message line between the controls and the keyboard: a knob under the mouse shows its name
// and value there and its value in the bubble beside it; the LEARN switch shows its tooltip text.
// The tuning's bar resets to the concert pitch, 442 Hz, on a double-click; its field keeps the
// standard pitch's detent.
TEST_F(DemoEditor, TheTuningBarsDoubleClickSetsTheConcertPitch)
{
    ASSERT_TRUE(mController->LoadGUI(true)) << mController->GetUIBuilder(0).GetLastError();
    auto* bar = dynamic_cast<SoftBar*>(mController->GetUIBuilder(0).FindComponent("Tuning Bar"));
    ASSERT_NE(bar, nullptr);
    uint32_t tuning = 0;
    ASSERT_TRUE(mController->GetDescProxy().FindParamIdByName(0, "Tuning", tuning));
    EXPECT_NEAR(mController->getParamNormalized(tuning), 0.5, 1e-6);
    const juce::Point<float> at(bar->getWidth() / 2.0f, bar->getHeight() / 2.0f);
    const auto event = [&](int inClicks) {
        return juce::MouseEvent(juce::Desktop::getInstance().getMainMouseSource(), at,
                                juce::ModifierKeys::leftButtonModifier, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, bar, bar,
                                juce::Time(), at, juce::Time(), inClicks, false);
    };
    auto* reset = FindSliderFeature<WithCustomResetValue>(bar);
    ASSERT_NE(reset, nullptr);
    EXPECT_FLOAT_EQ(reset->mCustomResetValue, 0.6f);
    // JUCE's order: the double-click comes after the second release, in a gesture of its own.
    mHost.Handler().Clear();
    bar->mouseDown(event(1));
    bar->mouseUp(event(1));
    bar->mouseDown(event(2));
    bar->mouseUp(event(2));
    bar->mouseDoubleClick(event(2));
    mHost.Pump();
    EXPECT_NEAR(mController->getParamNormalized(tuning), 0.6, 1e-6);
    EXPECT_EQ(Unbalanced(HostCalls(mHost.Handler()), tuning), "");
}

namespace {

// Mouse events for one control as JUCE delivers them, at points relative to its centre.
struct ControlMouse
{
    explicit ControlMouse(juce::Component& inTarget) : mTarget(inTarget) {}
    juce::MouseEvent Event(float inDy, juce::ModifierKeys inMods, int inClicks) const
    {
        const juce::Point<float> centre = mTarget.getLocalBounds().getCentre().toFloat();
        const juce::Point<float> at = centre + juce::Point<float>(0.0f, inDy);
        return juce::MouseEvent(juce::Desktop::getInstance().getMainMouseSource(), at, inMods, 0.0f, 0.0f, 0.0f, 0.0f,
                                0.0f, &mTarget, &mTarget, juce::Time(), centre, juce::Time(), inClicks, at != centre);
    }
    // Press at the centre, drag by inDy pixels, release with inReleaseMods.
    void Drag(float inDy, juce::ModifierKeys inMods, juce::ModifierKeys inReleaseMods)
    {
        mTarget.mouseDown(Event(0.0f, inMods, 1));
        mTarget.mouseDrag(Event(inDy / 2.0f, inMods, 1));
        mTarget.mouseDrag(Event(inDy, inReleaseMods, 1));
        mTarget.mouseUp(Event(inDy, inReleaseMods, 1));
    }
    // JUCE's order: press, release, press, release, then the double-click.
    void DoubleClick()
    {
        const juce::ModifierKeys left = juce::ModifierKeys::leftButtonModifier;
        mTarget.mouseDown(Event(0.0f, left, 1));
        mTarget.mouseUp(Event(0.0f, left, 1));
        mTarget.mouseDown(Event(0.0f, left, 2));
        mTarget.mouseUp(Event(0.0f, left, 2));
        mTarget.mouseDoubleClick(Event(0.0f, left, 2));
    }
    juce::Component& mTarget;
};

// The faults of every parameter the calls touch ("" when each is a run of balanced gestures).
std::string GestureFaults(const std::vector<std::pair<char, uint32_t>>& inCalls)
{
    std::set<uint32_t> touched;
    for (const auto& call : inCalls)
        touched.insert(call.second);
    std::string faults;
    for (uint32_t id : touched)
    {
        const std::string fault = Unbalanced(inCalls, id, false);
        if (!fault.empty())
            faults += std::to_string(id) + ": " + fault + "; ";
    }
    return faults;
}

} // namespace

// What the host and the controller's edit recorder see of the shipped editor's sliders: a
// double-click reset on each kind of slider, moved off its value first, and Shift pressed or let
// go in the middle of a drag on the double knob, are all writes inside gestures of their own
// parameters, every gesture ended.
TEST_F(DemoEditor, EverySliderKindsResetAndTheDoubleKnobsShiftWriteInsideGestures)
{
    ASSERT_TRUE(mController->LoadGUI(true)) << mController->GetUIBuilder(0).GetLastError();
    EditRecorder recorder;
    mController->SetEditObserver(&recorder);
    std::map<std::string, SmartComponent*> kinds;
    for (const auto& [name, component] : mController->GetUIBuilder(0).GetContext().mComponents)
        if ((Is<ISlider>(component) || Is<Slider>(component)) && component->isEnabled() &&
            !component->getLocalBounds().isEmpty())
            kinds.emplace(typeid(*component).name(), component);
    EXPECT_GE(kinds.size(), 5u) << "knob, bar, bar with its own reset, text slider, fader, double knob";
    for (const auto& [kind, slider] : kinds)
    {
        SCOPED_TRACE(slider->getName().toStdString());
        recorder.mCalls.clear();
        mHost.Handler().Clear();
        ControlMouse mouse(*slider);
        mouse.Drag(-30.0f, juce::ModifierKeys::leftButtonModifier, juce::ModifierKeys::leftButtonModifier);
        mouse.DoubleClick();
        mHost.Pump();
        EXPECT_FALSE(recorder.mCalls.empty());
        EXPECT_EQ(GestureFaults(recorder.mCalls), "");
        EXPECT_EQ(GestureFaults(HostCalls(mHost.Handler())), "");
    }

    auto* knob = dynamic_cast<DoubleSlider*>(mController->GetUIBuilder(0).FindComponent("Decay Control"));
    ASSERT_NE(knob, nullptr);
    const juce::ModifierKeys left = juce::ModifierKeys::leftButtonModifier;
    const juce::ModifierKeys shift(juce::ModifierKeys::leftButtonModifier | juce::ModifierKeys::shiftModifier);
    for (const bool shiftAtPress : {false, true})
    {
        SCOPED_TRACE(shiftAtPress);
        recorder.mCalls.clear();
        mHost.Handler().Clear();
        ControlMouse(*knob).Drag(-30.0f, shiftAtPress ? shift : left, shiftAtPress ? left : shift);
        mHost.Pump();
        EXPECT_FALSE(recorder.mCalls.empty());
        EXPECT_EQ(GestureFaults(recorder.mCalls), "");
        EXPECT_EQ(GestureFaults(HostCalls(mHost.Handler())), "");
    }
    mController->SetEditObserver(nullptr);
}

// The MSEG editor's tooltip says what a double-click on a point does: in SUSTAIN mode it makes the
// point the sustain point; it removes nothing.
TEST_F(DemoEditor, TheMsegEditorsTooltipSaysWhatADoubleClickDoes)
{
    ASSERT_TRUE(mController->LoadGUI(true)) << mController->GetUIBuilder(0).GetLastError();
    auto* editor =
        dynamic_cast<LoopableMultipointEnvelopEditor*>(mController->GetUIBuilder(0).FindComponent("MSEG Editor"));
    ASSERT_NE(editor, nullptr);
    EXPECT_NE(editor->mTooltip.find("In SUSTAIN mode a double-click makes a point the sustain point"),
              std::string::npos)
        << editor->mTooltip;
    EXPECT_EQ(editor->mTooltip.find("double-click removes"), std::string::npos) << editor->mTooltip;
    editor->SetLoopMode(false);
    const int points = editor->GetNbPoints();
    ASSERT_GE(points, 4);
    const juce::MouseEvent event(juce::Desktop::getInstance().getMainMouseSource(), {}, {}, 0.0f, 0.0f, 0.0f, 0.0f,
                                 0.0f, editor, editor, juce::Time(), {}, juce::Time(), 2, false);
    editor->OnPointDoubleClicked(editor->GetPoint(2), 2, event);
    EXPECT_EQ(editor->GetNbPoints(), points);
    EXPECT_EQ(editor->GetLoopEnd(), 2) << "the sustain point";
}

// The keybed's range selector edits the two host parameters of the key range, and shows them when
// they change elsewhere.
TEST_F(DemoEditor, TheKeybedsRangeSelectorEditsTheKeyRange)
{
    ASSERT_TRUE(mController->LoadGUI(true)) << mController->GetUIBuilder(0).GetLastError();
    auto* selector = dynamic_cast<KeyboardSelector*>(mController->GetUIBuilder(0).FindComponent("Key Range"));
    ASSERT_NE(selector, nullptr);
    uint32_t low = 0;
    uint32_t high = 0;
    ASSERT_TRUE(mController->GetDescProxy().FindParamIdByName(0, "Key Range Low", low));
    ASSERT_TRUE(mController->GetDescProxy().FindParamIdByName(0, "Key Range High", high));
    // The default range is every key.
    EXPECT_EQ(selector->GetZoneFirst(), 0);
    EXPECT_EQ(selector->GetZoneLast(), 127);
    EXPECT_EQ(mController->getParamNormalized(high), 1.0);

    selector->SetActiveZone(48, 72);
    mHost.Pump();
    EXPECT_NEAR(mController->getParamNormalized(low), 48.0 / 127.0, 1e-6);
    EXPECT_NEAR(mController->getParamNormalized(high), 72.0 / 127.0, 1e-6);

    ASSERT_EQ(mController->setParamNormalized(low, 60.0 / 127.0), Steinberg::kResultOk);
    mHost.Pump();
    EXPECT_EQ(selector->GetZoneFirst(), 60);
}

// The sequencer page's piano roll and step sequencer keep their pattern in internal parameters of
// the instrument: a pattern set there shows in the widgets, and their edits are written back.
TEST_F(DemoEditor, TheSequencerPageKeepsItsPatternsInTheInstrumentsParameters)
{
    ASSERT_TRUE(mController->LoadGUI(true)) << mController->GetUIBuilder(0).GetLastError();
    JucedUIBuilder& builder = mController->GetUIBuilder(0);
    auto* roll = dynamic_cast<PianoRoll*>(builder.FindComponent("Piano Roll"));
    auto* sequencer = dynamic_cast<StepSequencer*>(builder.FindComponent("Step Sequencer"));
    ASSERT_TRUE(roll && sequencer);
    // Its steps' values show in the parameter tooltips, as every bound widget's do.
    ASSERT_NE(builder.GetContext().mParamTooltipManager, nullptr);
    EXPECT_TRUE(builder.GetContext().mParamTooltipManager->IsRegistered(sequencer));
    ASSERT_EQ(roll->GetRowsCount(), 8);
    ASSERT_EQ(roll->GetStepsCount(), 16);
    const auto id = [&](const std::string& inName) {
        bool internal = true;
        const int32_t found = builder.GetContext().mParamNameToId("", inName, internal);
        EXPECT_NE(found, -1) << inName;
        return static_cast<uint32_t>(found);
    };

    // A note matrix set in the parameter: a note of two steps at row 3, step 4.
    std::vector<float> notes(8 * 16, 0.0f);
    notes[3 * 16 + 4] = 2.0f;
    ParamValue pattern;
    pattern.SetData(notes.data(), static_cast<int32_t>(notes.size() * sizeof(float)));
    ASSERT_TRUE(mController->SetParamFromX(ParamChangeOrigin::kProgram, id("Roll Notes"), pattern));
    mHost.Pump();
    EXPECT_EQ(roll->GetNote(3, 4), 2.0f);
    EXPECT_EQ(roll->FindNoteStart(3, 5), 4);

    // A note added in the roll: at the end of the gesture the whole matrix is written to the parameter.
    ASSERT_TRUE(roll->AddNote(0, 0));
    roll->SendData();
    mHost.Pump();
    notes[0] = 1.0f;
    const Norvane::JuceNorvaneLib::ParamDataView written =
        roll->GetParameterController(id("Roll Notes"))->GetData();
    ASSERT_EQ(written.mSize, notes.size() * sizeof(float));
    EXPECT_EQ(std::memcmp(written.mData, notes.data(), written.mSize), 0);

    // The step sequencer's steps are the parameters "SeqStep1" to "SeqStep8", 0.5 by default.
    Norvane::JuceNorvaneLib::Slider* third = sequencer->GetStepSlider(2);
    ASSERT_NE(third, nullptr);
    EXPECT_FLOAT_EQ(third->GetParameterController(-1)->GetValue(), 0.5f);
    ASSERT_TRUE(mController->SetParamFromX(ParamChangeOrigin::kProgram, id("SeqStep3"), ParamValue(0.9f)));
    mHost.Pump();
    EXPECT_FLOAT_EQ(third->GetParameterController(-1)->GetValue(), 0.9f);
    EXPECT_EQ(sequencer->GetLength(), 8);
    sequencer->EraseAll();
    mHost.Pump();
    for (int32_t step = 0; step < 8; ++step)
    {
        Norvane::JuceNorvaneLib::Slider* slider = sequencer->GetStepSlider(step);
        ASSERT_NE(slider, nullptr);
        EXPECT_EQ(slider->GetEntries().front().mParamId, static_cast<int32_t>(id("SeqStep" + std::to_string(step + 1))));
        EXPECT_FLOAT_EQ(slider->GetParameterController(-1)->GetValue(), 0.5f) << step;
    }
}

TEST_F(DemoEditor, TheMessageLineShowsTheHoveredKnobAndTheTooltips)
{
    ASSERT_TRUE(mController->LoadGUI(true)) << mController->GetUIBuilder(0).GetLastError();
    JucedUIBuilder& builder = mController->GetUIBuilder(0);
    auto* messages = dynamic_cast<MessageManager*>(builder.FindComponent("Message Manager"));
    ASSERT_NE(messages, nullptr);
    EXPECT_EQ(messages->GetNotification().getParentComponent(), builder.FindComponent("Message Line Layer"));
    const auto eventOn = [](SmartComponent* inWidget) {
        const juce::Point<float> at(3.0f, 3.0f);
        return juce::MouseEvent(juce::Desktop::getInstance().getMainMouseSource(), at, {}, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f,
                                inWidget, inWidget, juce::Time(), at, juce::Time(), 1, false);
    };
    const auto enter = [&](SmartComponent* inWidget) {
        ASSERT_NE(inWidget, nullptr);
        inWidget->mouseEnter(eventOn(inWidget));
    };
    const auto exit = [&](SmartComponent* inWidget) { inWidget->mouseExit(eventOn(inWidget)); };
    // The line's place as the editor draws it: its text is in front of the editor's background.
    SmartComponent* root = builder.GetRootComponent();
    const juce::Rectangle<int> place = root->getLocalArea(messages, messages->getLocalBounds());
    const auto drawnLine = [&] { return root->createComponentSnapshot(place, true, 1.0f); };
    const juce::Image empty = drawnLine();
    const auto inkedPixels = [&] {
        const juce::Image now = drawnLine();
        int changed = 0;
        for (int y = 0; y < now.getHeight(); ++y)
            for (int x = 0; x < now.getWidth(); ++x)
                changed += now.getPixelAt(x, y) != empty.getPixelAt(x, y) ? 1 : 0;
        return changed;
    };

    SmartComponent* volume = builder.FindComponent("Volume Control");
    enter(volume);
    EXPECT_GT(inkedPixels(), 50) << "the line's text is not drawn";
    EXPECT_EQ(0u, messages->GetNotificationText().rfind("Volume: 0.0 dB", 0)) << messages->GetNotificationText();
    EXPECT_TRUE(messages->GetNotification().isVisible());
    EXPECT_EQ("0.0 dB", messages->GetPopup().GetShownText());
    // Between the tiles and the keyboard.
    const juce::Rectangle<int> line =
        root->getLocalArea(&messages->GetNotification(), messages->GetNotification().getLocalBounds());
    const SmartComponent* keyboard = builder.FindComponent("Keyboard");
    ASSERT_NE(keyboard, nullptr);
    EXPECT_LT(line.getBottom(), builder.GetRootComponent()->getLocalArea(keyboard, keyboard->getLocalBounds()).getY());
    EXPECT_GT(line.getY(), builder.GetRootComponent()->getLocalArea(volume, volume->getLocalBounds()).getBottom());
    exit(volume);
    EXPECT_FALSE(messages->GetNotification().isVisible());

    SmartComponent* learn = builder.FindComponent("MIDI Learn");
    enter(learn);
    EXPECT_EQ("MIDI learn: touch a control, then move a controller", messages->GetNotificationText());
    EXPECT_GT(inkedPixels(), 50) << "the tooltip text is not drawn";
    // The bubble beside the control says it too: the pages that cover the line show it there.
    EXPECT_EQ("MIDI learn: touch a control, then move a controller", messages->GetPopup().GetShownText());
    exit(learn);
}

// The shipped editor declares the MIDI assignment dialog; a combo box shows MIDI learn with the
// learn tint over its background (an unassigned parameter's blue violet, half transparent), before
// and after it is the one selected for learning.
TEST_F(DemoEditor, TheAssignmentDialogIsDeclaredAndAComboBoxTakesTheLearnTint)
{
    ASSERT_TRUE(mController->LoadGUI(true)) << mController->GetUIBuilder(0).GetLastError();
    JucedUIBuilder& builder = mController->GetUIBuilder(0);
    ASSERT_NE(Editor::GetMidiAssignDialog(builder), nullptr);
    EXPECT_EQ(Editor::GetMidiAssignDialog(builder)->getParentComponent(), builder.GetRootComponent());
    EXPECT_FALSE(Editor::GetMidiAssignDialog(builder)->isVisible());

    auto* combo = dynamic_cast<Combobox*>(builder.FindComponent("Reverb Type Control"));
    ASSERT_NE(combo, nullptr);
    // A point of the background clear of the border, the text, the glyph and the controller label.
    const auto probe = [&] {
        return combo->createComponentSnapshot(combo->getLocalBounds(), true, 1.0f).getPixelAt(6, 3);
    };
    const juce::Colour plain = probe();
    const juce::Colour tinted = plain.overlaidWith(juce::Colours::blueviolet.withAlpha(juce::uint8(0x7f)));

    mController->SetParamFromX(ParamChangeOrigin::kProgram, kMidiAssign, ParamValue(1.0f));
    mHost.Pump();
    EXPECT_TRUE(SameColour(tinted, probe()));
    uint32_t reverbType = 0;
    ASSERT_TRUE(mController->GetDescProxy().FindParamIdByName(0, "Reverb Type", reverbType));
    mController->SetLastSelectedParameterId(reverbType, false, false, combo);
    mHost.Pump();
    ASSERT_EQ(mController->MIDICCAssignmentParamChanged(), static_cast<int32_t>(reverbType));
    EXPECT_TRUE(SameColour(tinted, probe()));

    mController->SetParamFromX(ParamChangeOrigin::kProgram, kMidiAssign, ParamValue(0.0f));
    mHost.Pump();
    EXPECT_TRUE(SameColour(plain, probe()));
}

namespace {

// Counts the presses that reach a component.
struct PressCounter : juce::MouseListener
{
    void mouseDown(const juce::MouseEvent&) override { ++mPresses; }
    int mPresses = 0;
};

// The same editor under a display (the test command starts Xvfb).
class DemoEditorDisplay : public DemoEditor
{
protected:
    void SetUp() override
    {
        if (!PrepareTestDisplay())
            GTEST_SKIP() << "needs a display (the test command starts Xvfb)";
        DemoEditor::SetUp();
    }

    // Puts the editor's top component on the display as a window of its own.
    void ShowWindow()
    {
        mWindow = mController->GetUIBuilder(0).GetRootComponent()->getTopLevelComponent();
        testsupport::ShowWithThePointerOutside(*mWindow);
        mPeer = mWindow->getPeer();
    }

    // A click as the display delivers it: the pointer moves there, presses and releases.
    void Click(juce::Component& inTarget, juce::ModifierKeys inButton = juce::ModifierKeys::leftButtonModifier)
    {
        const juce::Point<int> centre = inTarget.getLocalBounds().getCentre();
        juce::Desktop::setMousePosition(inTarget.localPointToGlobal(centre));
        const juce::Point<float> at = mWindow->getLocalPoint(&inTarget, centre).toFloat();
        const auto mouse = juce::MouseInputSource::InputSourceType::mouse;
        const float pressure = juce::MouseInputSource::defaultPressure;
        const float orientation = juce::MouseInputSource::defaultOrientation;
        const juce::int64 time = juce::Time::currentTimeMillis();
        mPeer->handleMouseEvent(mouse, at, {}, pressure, orientation, time);
        mPeer->handleMouseEvent(mouse, at, inButton, pressure, orientation, time + 10);
        mPeer->handleMouseEvent(mouse, at, {}, pressure, orientation, time + 20);
        mHost.Pump();
    }

    // A left-button drag through the window, from the middle of inHandle to inTarget (a point of inOwner).
    void Drag(juce::Component& inHandle, juce::Component& inOwner, juce::Point<int> inTarget)
    {
        const juce::Point<float> from = mWindow->getLocalPoint(&inHandle, inHandle.getLocalBounds().getCentre().toFloat());
        const juce::Point<float> to = mWindow->getLocalPoint(&inOwner, inTarget.toFloat());
        const auto mouse = juce::MouseInputSource::InputSourceType::mouse;
        const float pressure = juce::MouseInputSource::defaultPressure;
        const float orientation = juce::MouseInputSource::defaultOrientation;
        const juce::ModifierKeys left = juce::ModifierKeys::leftButtonModifier;
        juce::int64 time = juce::Time::currentTimeMillis();
        mPeer->handleMouseEvent(mouse, from, {}, pressure, orientation, time);
        mPeer->handleMouseEvent(mouse, from, left, pressure, orientation, time += 10);
        for (int step = 1; step <= 8; ++step)
            mPeer->handleMouseEvent(mouse, from + (to - from) * (static_cast<float>(step) / 8.0f), left, pressure,
                                    orientation, time += 10);
        mPeer->handleMouseEvent(mouse, to, {}, pressure, orientation, time += 10);
        mHost.Pump();
    }

    // The shipped editor opened as a host opens it, shown as a window.
    void OpenEditor()
    {
        ASSERT_TRUE(mController->LoadGUI(true)) << mController->GetUIBuilder(0).GetLastError();
        mView = mController->createView(Steinberg::Vst::ViewType::kEditor);
        ASSERT_NE(mView, nullptr);
        ShowWindow();
        ASSERT_NE(mPeer, nullptr);
    }
    void TearDown() override
    {
        if (mWindow)
            mWindow->removeFromDesktop();
        if (mView)
            mView->release();
    }
    // The editor made and embedded in a host window as a host does: mEmbedded, its host window and
    // its peer. The test removes and releases the view.
    void EmbedEditor()
    {
        mPlugView = mController->createView(Steinberg::Vst::ViewType::kEditor);
        ASSERT_NE(mPlugView, nullptr);
        mEmbedded = dynamic_cast<JucedBaseView*>(static_cast<Steinberg::Vst::EditorView*>(mPlugView));
        ASSERT_NE(mEmbedded, nullptr);
        Steinberg::ViewRect size;
        ASSERT_EQ(mEmbedded->getSize(&size), Steinberg::kResultOk);
        mHostWindow =
            Steinberg::owned(new Norvane::TestHost::X11HostWindow(size.getWidth(), size.getHeight(), mHost.Loop()));
        ASSERT_TRUE(mHostWindow->Valid());
        ASSERT_EQ(mEmbedded->setFrame(mHostWindow), Steinberg::kResultOk);
        ASSERT_EQ(mEmbedded->attached(mHostWindow->GetParentHandle(), Steinberg::kPlatformTypeX11EmbedWindowID),
                  Steinberg::kResultOk);
        mEmbeddedPeer = mEmbedded->getPeer();
        ASSERT_NE(mEmbeddedPeer, nullptr);
    }
    // The playlists are read (and the last concert resumed) by the browser's timer once the editor
    // runs: what a test sets up before would be replaced.
    void WaitForPlaylistStartup(PlaylistController& inPlaylists)
    {
        for (int tick = 0; tick < 500 && !inPlaylists.IsStartupDone(); ++tick)
        {
            mHost.Pump();
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        ASSERT_TRUE(inPlaylists.IsStartupDone());
    }
    // Controller inCc on channel 1 moved to inValue, as a host hands it over.
    void MoveController(int16_t inCc, double inValue)
    {
        Steinberg::FUnknownPtr<Steinberg::Vst::IMidiMapping> mapping(
            static_cast<Steinberg::Vst::IEditController*>(mController));
        ASSERT_TRUE(mapping);
        Steinberg::Vst::ParamID helper = 0;
        ASSERT_EQ(mapping->getMidiControllerAssignment(0, 0, inCc, helper), Steinberg::kResultOk);
        ASSERT_EQ(mController->setParamNormalized(helper, inValue), Steinberg::kResultOk);
        mHost.Pump();
    }
    uint32_t IdOf(const std::string& inName)
    {
        uint32_t id = 0;
        EXPECT_TRUE(mController->GetDescProxy().FindParamIdByName(0, inName, id)) << inName;
        return id;
    }
    // A user preset of the test's own saved through the toolbar's "Save Preset As..." and loaded;
    // its file. Empty when the save did not happen (a failure is added).
    std::filesystem::path SaveOwnPreset(const std::string& inName)
    {
        JucedUIBuilder& builder = mController->GetUIBuilder(0);
        auto* savePopup = dynamic_cast<PresetSavePopup*>(builder.FindComponent("PresetSavePopup"));
        auto* toolbar = dynamic_cast<BrowserToolbarPreset*>(builder.FindComponent("Preset Toolbar"));
        if (!savePopup || !toolbar)
        {
            ADD_FAILURE() << "no save popup or preset toolbar";
            return {};
        }
        IPresetManager& manager = *mController->GetPresetManager();
        BrowserToolbarPreset::MainMenuLayout layout;
        toolbar->BuildMainMenu(layout);
        toolbar->HandleMainMenuChoice(2, layout); // "Save Preset As..."
        mHost.Pump();
        EXPECT_TRUE(savePopup->isVisible());
        savePopup->GetNameEditor()->SetText(inName);
        // What the test folder's empty preset leaves blank.
        const std::pair<TextBox*, const char*> blanks[] = {{savePopup->GetAuthorEditor(), "Me"},
                                                            {savePopup->GetPackSelector()->GetTextBox(), "Mine Bank"},
                                                            {savePopup->GetTypeSelector()->GetTextBox(), "Piano"}};
        for (const auto& [box, text] : blanks)
            if (box->GetText().empty())
                box->SetText(text);
        savePopup->OnOk();
        mHost.Pump();
        if (manager.GetCurrentPreset().mId.mName != inName)
        {
            ADD_FAILURE() << "the preset " << inName << " was not saved";
            return {};
        }
        return manager.GetPresetBrowserController().GetPresetFilePath(manager.GetCurrentPreset().mId);
    }
    // Pumps the message loop until the condition holds (or about ten seconds passed).
    bool PumpUntil(const std::function<bool()>& inCondition)
    {
        for (int i = 0; i < 200 && !inCondition(); ++i)
            juce::MessageManager::getInstance()->runDispatchLoopUntil(50);
        return inCondition();
    }

    juce::Component* mWindow = nullptr;
    juce::ComponentPeer* mPeer = nullptr;
    Steinberg::IPlugView* mView = nullptr;
    Steinberg::IPlugView* mPlugView = nullptr;
    JucedBaseView* mEmbedded = nullptr;
    Steinberg::IPtr<Norvane::TestHost::X11HostWindow> mHostWindow;
    juce::ComponentPeer* mEmbeddedPeer = nullptr;
};

} // namespace

// Under a display, the shipped editor as a window of its own: a config saved twice under one name
// asks in the message popup; the question covers the editor (a press on a knob only closes it), a
// click on its "Overwrite" answers it and closes it, and the knobs are reachable again.
TEST_F(DemoEditorDisplay, TheOverwriteQuestionIsAnsweredByAClickAndTheKnobsStayReachable)
{
    ASSERT_TRUE(mController->LoadGUI(true)) << mController->GetUIBuilder(0).GetLastError();
    JucedUIBuilder& builder = mController->GetUIBuilder(0);
    ShowWindow();
    ASSERT_NE(mPeer, nullptr);
    const auto click = [&](juce::Component& inTarget) { Click(inTarget); };
    auto* toolbar = dynamic_cast<NorvaneToolbarMidiConfig*>(builder.FindComponent("MIDI Config"));
    ASSERT_NE(toolbar, nullptr);
    auto* popup = dynamic_cast<MessagePopup*>(builder.FindComponent("MessagePopup"));
    ASSERT_NE(popup, nullptr);
    SmartComponent* saveOk = builder.FindComponent("MidiConfig Save Buttons Ok");
    ASSERT_NE(saveOk, nullptr);
    auto* nameEditor = builder.FindComponent("Save MidiConfig Name Editor");
    ASSERT_NE(nameEditor, nullptr);
    juce::TextEditor* nameInput = nullptr;
    for (juce::Component* child : nameEditor->getChildren())
        if (auto* input = dynamic_cast<juce::TextEditor*>(child))
            nameInput = input;
    ASSERT_NE(nameInput, nullptr);
    // A knob clear of the popup's place.
    SmartComponent* knob = nullptr;
    for (const char* param : {"Volume", "Brightness", "Decay", "Release", "Tuning"})
        for (SmartComponent* bound : BoundTo(param))
            if (!knob && Is<SoftKnob>(bound) && !bound->getScreenBounds().intersects(popup->getScreenBounds()))
                knob = bound;
    ASSERT_NE(knob, nullptr);
    PressCounter presses;
    knob->addMouseListener(&presses, false);
    click(*knob);
    ASSERT_EQ(presses.mPresses, 1) << "the knob is reachable before the question";

    const auto saveAsStage = [&] {
        toolbar->HandleMenuChoice(NorvaneToolbarMidiConfig::kSaveItem);
        nameInput->setText("Stage", false);
        click(*saveOk);
    };
    saveAsStage();
    EXPECT_TRUE(mController->ConfigExists("Stage"));
    EXPECT_FALSE(popup->isVisible());

    saveAsStage();
    ASSERT_TRUE(popup->isShowing());
    EXPECT_EQ(popup->GetMessage()->GetText(), "This config name is already in use. Overwrite ?");
    const juce::Rectangle<int> editor = popup->getParentComponent()->getScreenBounds();
    EXPECT_LE(std::abs(popup->getScreenBounds().getCentreX() - editor.getCentreX()), 1) << "centred over the editor";
    click(*knob);
    EXPECT_EQ(presses.mPresses, 1) << "the question covers the knob";
    EXPECT_FALSE(popup->isVisible()) << "a press beside the question closes it";

    saveAsStage();
    ASSERT_TRUE(popup->isShowing());
    Button* overwrite = popup->GetButton(0).button;
    ASSERT_NE(overwrite, nullptr);
    EXPECT_EQ(overwrite->GetText(), "Overwrite");
    click(*overwrite);
    EXPECT_FALSE(popup->isVisible());
    EXPECT_FALSE(popup->GetTransparentPanel().isVisible());
    EXPECT_EQ(mController->GetCurrentConfigName(), "Stage");
    click(*knob);
    EXPECT_EQ(presses.mPresses, 2) << "the knob is reachable after the answer";

    knob->removeMouseListener(&presses);
    mWindow->removeFromDesktop();
}

// Under a display: the name of a new MIDI config is typed into the save popup of the shipped
// editor, and saved under that name.
TEST_F(DemoEditorDisplay, TheNameOfANewMidiConfigIsTypedIntoTheSavePopup)
{
    ASSERT_TRUE(mController->LoadGUI(true)) << mController->GetUIBuilder(0).GetLastError();
    JucedUIBuilder& builder = mController->GetUIBuilder(0);
    ShowWindow();
    ASSERT_NE(mPeer, nullptr);
    auto* toolbar = dynamic_cast<NorvaneToolbarMidiConfig*>(builder.FindComponent("MIDI Config"));
    ASSERT_NE(toolbar, nullptr);
    SmartComponent* saveOk = builder.FindComponent("MidiConfig Save Buttons Ok");
    SmartComponent* nameEditor = builder.FindComponent("Save MidiConfig Name Editor");
    ASSERT_TRUE(saveOk && nameEditor);
    juce::TextEditor* nameInput = nullptr;
    for (juce::Component* child : nameEditor->getChildren())
        if (auto* input = dynamic_cast<juce::TextEditor*>(child))
            nameInput = input;
    ASSERT_NE(nameInput, nullptr);

    toolbar->HandleMenuChoice(NorvaneToolbarMidiConfig::kSaveItem);
    ASSERT_TRUE(nameInput->isShowing());
    Click(*nameInput);
    const std::string typed = nameInput->getText().toStdString() + "Ab";
    mPeer->handleKeyPress(juce::KeyPress(juce::KeyPress::endKey));
    for (const char key : std::string("Ab"))
        mPeer->handleKeyPress(juce::KeyPress(key, juce::ModifierKeys(), static_cast<juce::juce_wchar>(key)));
    EXPECT_EQ(nameInput->getText().toStdString(), typed);
    Click(*saveOk);
    EXPECT_TRUE(mController->ConfigExists(typed)) << typed;
    EXPECT_EQ(mController->GetCurrentConfigName(), typed);
    mWindow->removeFromDesktop();
}

// Under a display: a right click on a knob of the shipped editor starts MIDI learn on it, and a
// right click during learn opens the assignment dialog beside it.
TEST_F(DemoEditorDisplay, ARightClickOnAKnobLearnsItAndOpensTheAssignmentDialog)
{
    ASSERT_NO_FATAL_FAILURE(OpenEditor());
    JucedUIBuilder& builder = mController->GetUIBuilder(0);
    ParamMidiAssignDialog* dialog = Editor::GetMidiAssignDialog(builder);
    ASSERT_NE(dialog, nullptr);
    auto* knob = dynamic_cast<SoftKnob*>(builder.FindComponent("Tone Control"));
    ASSERT_NE(knob, nullptr);
    const uint32_t brightness = IdOf("Brightness");

    Click(*knob, juce::ModifierKeys::rightButtonModifier);
    EXPECT_TRUE(mController->IsMidiLearnActive());
    EXPECT_EQ(mController->MIDICCAssignmentParamChanged(), static_cast<int32_t>(brightness));
    EXPECT_FALSE(dialog->isVisible());

    Click(*knob, juce::ModifierKeys::rightButtonModifier);
    ASSERT_TRUE(dialog->isShowing());
    EXPECT_EQ(dialog->GetParamId(), static_cast<int32_t>(brightness));
    EXPECT_EQ(dialog->GetStatusLabel().getText().toStdString(), "UNASSIGNED");
    const juce::Rectangle<int> dialogBounds = dialog->getScreenBounds();
    EXPECT_FALSE(dialogBounds.intersects(knob->getScreenBounds())) << "beside the knob, not over it";

    mController->SetParamFromX(ParamChangeOrigin::kProgram, kMidiAssign, ParamValue(0.0f));
    mHost.Pump();
    EXPECT_FALSE(dialog->isVisible());
}

// Under a display: with MIDI learn on, a click on a combo box of the shipped editor makes it the
// learn target without opening its popup, and the controller moved next drives its parameter.
TEST_F(DemoEditorDisplay, AComboBoxIsLearnedWithoutItsPopup)
{
    ASSERT_NO_FATAL_FAILURE(OpenEditor());
    JucedUIBuilder& builder = mController->GetUIBuilder(0);
    auto* combo = dynamic_cast<Combobox*>(builder.FindComponent("Reverb Type Control"));
    ASSERT_NE(combo, nullptr);
    const uint32_t reverbType = IdOf("Reverb Type");

    // A popup that opened all the same is seen and closed, so that its modal loop ends. The
    // watcher's timer stops with it: nothing of it is left in JUCE's timer queue after the test.
    struct PopupWatcher : juce::Timer
    {
        void timerCallback() override
        {
            if (juce::ModalComponentManager::getInstance()->getNumModalComponents() > 0)
            {
                ++mPopups;
                juce::PopupMenu::dismissAllActiveMenus();
            }
        }
        int mPopups = 0;
    } watcher;
    watcher.startTimer(50);

    mController->SetParamFromX(ParamChangeOrigin::kProgram, kMidiAssign, ParamValue(1.0f));
    mHost.Pump();
    Click(*combo);
    EXPECT_EQ(mController->MIDICCAssignmentParamChanged(), static_cast<int32_t>(reverbType));
    ASSERT_NE(Editor::GetMidiAssignDialog(builder), nullptr);
    EXPECT_TRUE(Editor::GetMidiAssignDialog(builder)->isShowing());

    // CC 20 on channel 1, as a host hands it over.
    Steinberg::FUnknownPtr<Steinberg::Vst::IMidiMapping> mapping(
        static_cast<Steinberg::Vst::IEditController*>(mController));
    ASSERT_TRUE(mapping);
    Steinberg::Vst::ParamID helper = 0;
    ASSERT_EQ(mapping->getMidiControllerAssignment(0, 0, 20, helper), Steinberg::kResultOk);
    ASSERT_EQ(mController->setParamNormalized(helper, 1.0), Steinberg::kResultOk);
    mHost.Pump();
    EXPECT_EQ(mController->GetParamIdAssignedToCC(20, 0, false), static_cast<int32_t>(reverbType));
    EXPECT_NEAR(mController->getParamNormalized(reverbType), 1.0, 1e-6);
    ASSERT_EQ(mController->setParamNormalized(helper, 0.0), Steinberg::kResultOk);
    mHost.Pump();
    EXPECT_NEAR(mController->getParamNormalized(reverbType), 0.0, 1e-6);
    EXPECT_EQ(combo->GetDisplayValue(), 0);

    watcher.stopTimer();
    EXPECT_EQ(watcher.mPopups, 0) << "the popup opened during learn";
}

// A controller learned for a knob makes "Currently Used" the current config (the stored one): the
// config box in the header reads that name, not the one it read before the learn.
TEST_F(DemoEditorDisplay, TheMidiConfigBoxFollowsALearnIntoCurrentlyUsed)
{
    ASSERT_NO_FATAL_FAILURE(OpenEditor());
    JucedUIBuilder& builder = mController->GetUIBuilder(0);
    auto* knob = dynamic_cast<SoftKnob*>(builder.FindComponent("Tone Control"));
    SmartComponent* name = builder.FindComponent("Toolbar_MidiConfig_ConfigName");
    ASSERT_TRUE(knob && name);
    ASSERT_EQ(name->GetText(), "Default");

    mController->SetParamFromX(ParamChangeOrigin::kProgram, kMidiAssign, ParamValue(1.0f));
    mHost.Pump();
    Click(*knob);
    ASSERT_EQ(mController->MIDICCAssignmentParamChanged(), static_cast<int32_t>(IdOf("Brightness")));
    ASSERT_NO_FATAL_FAILURE(MoveController(21, 1.0));
    ASSERT_EQ(mController->GetParamIdAssignedToCC(21, 0, false), static_cast<int32_t>(IdOf("Brightness")));
    ASSERT_EQ(mController->GetCurrentConfigName(), "Currently Used");
    EXPECT_EQ(name->GetText(), "Currently Used");
}

namespace {

// The shipped editor opened by the maker's standalone application in a host window, its edit
// controller connected to an audio component, and a second component that the test plays with
// host notes, for reference.
class ComputerKeyboardDisplay : public DemoEditorDisplay
{
protected:
    void SetUp() override
    {
        BaseController::ResetHardwareInputTables();
        mHost.Context()->SetName("Standalone Norvane");
        DemoEditorDisplay::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        mPlayed = std::make_unique<ComponentTests::Component>();
        mReference = std::make_unique<ComponentTests::Component>();
        for (ComponentTests::Component* component : {mPlayed.get(), mReference.get()})
        {
            ASSERT_EQ(Steinberg::kResultOk, component->Initialize());
            ASSERT_EQ(Steinberg::kResultOk, component->SetUp());
        }
        mController->disconnect(&mHost.Peer());
        mPlayed->mProcessor->disconnect(&mPlayed->mPeer);
        mPlayed->mConnected = false;
        ASSERT_EQ(Steinberg::kResultOk, mController->connect(mPlayed->mProcessor));
        ASSERT_EQ(Steinberg::kResultOk, mPlayed->mProcessor->connect(mController));
        mHost.Pump();
    }
    void TearDown() override
    {
        if (mPlayed && mController)
        {
            mPlayed->mProcessor->disconnect(mController);
            mController->disconnect(mPlayed->mProcessor);
        }
        BaseController::ResetHardwareInputTables();
        DemoEditorDisplay::TearDown();
    }

    // Whether the key's parameter reads "up" within a generous bound, the host's loop pumped.
    bool KeyShowsUp(int inNote)
    {
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (KeyValue(inNote) != 0.0f && std::chrono::steady_clock::now() < end)
        {
            mHost.Pump();
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        return KeyValue(inNote) == 0.0f;
    }

    float KeyValue(int inNote)
    {
        uint32_t id = 0;
        EXPECT_TRUE(mController->GetDescProxy().FindParamIdByName(0, "KeyboardNote" + std::to_string(inNote + 1), id));
        return FloatOf(mController->GetParameter(id)->GetValue());
    }

    // Renders blocks on both components, the reference with the host's events in its first block:
    // the played component's peak, and whether both gave the same samples.
    std::pair<float, bool> Render(int inBlocks, const std::function<void(ComponentTests::HostBlock&)>& inEvents)
    {
        ComponentTests::HostBlock played;
        ComponentTests::HostBlock reference;
        inEvents(reference);
        float peak = 0.0f;
        bool same = true;
        for (int i = 0; i < inBlocks; ++i)
        {
            EXPECT_EQ(Steinberg::kResultOk, mPlayed->Process(played));
            EXPECT_EQ(Steinberg::kResultOk, mReference->Process(reference));
            for (size_t s = 0; s < played.mLeft.size(); ++s)
            {
                peak = std::max(peak, std::abs(played.mLeft[s]));
                same = same && played.mLeft[s] == reference.mLeft[s] && played.mRight[s] == reference.mRight[s];
            }
            played.Clear();
            reference.Clear();
        }
        return {peak, same};
    }

    std::unique_ptr<ComponentTests::Component> mPlayed;
    std::unique_ptr<ComponentTests::Component> mReference;
};

} // namespace

// In the standalone application, the key in the place of A typed into the editor's window plays note
// 48 at velocity 100 on the audio component, as the same note from the host would; its release ends
// the note, and the key in the place of Z moves the notes an octave down.
TEST_F(ComputerKeyboardDisplay, AKeyTypedInTheShippedEditorPlaysANoteUntilItIsReleased)
{
    ASSERT_NO_FATAL_FAILURE(EmbedEditor());
    Steinberg::IPlugView* plugView = mPlugView;
    JucedBaseView* view = mEmbedded;
    juce::ComponentPeer* peer = mEmbeddedPeer;
    ASSERT_NE(view->GetComputerKeyboard(), nullptr);
    EXPECT_TRUE(view->GetComputerKeyboard()->IsEnabled());
    const float v100 = 100.0f / 127.0f;
    EXPECT_TRUE(Render(2, [](ComponentTests::HostBlock&) {}).second) << "both start silent";

    // The display's key press, then its key going up, as the window receives them.
    const auto press = [&](char inKey) {
        peer->handleKeyPress(juce::KeyPress(inKey, juce::ModifierKeys(), inKey));
        mHost.Pump();
    };
    const auto lift = [&] {
        peer->handleKeyUpOrDown(false);
        mHost.Pump();
    };
    press('a');
    EXPECT_FLOAT_EQ(KeyValue(48), v100);
    auto [peak, same] = Render(20, [&](ComponentTests::HostBlock& b) { b.AddNoteOn(0, 48, v100); });
    EXPECT_GT(peak, 0.01f);
    EXPECT_TRUE(same) << "the engine played note 48 at velocity 100, as from the host";
    press('a'); // the key repeats while held: no new note
    EXPECT_TRUE(Render(10, [](ComponentTests::HostBlock&) {}).second);

    lift();
    EXPECT_TRUE(Render(20, [](ComponentTests::HostBlock& b) { b.AddNoteOff(0, 48); }).second) << "note 48 released";
    // The key shows up once the audio component's report of the last blocks (key still down
    // then) has come and gone.
    EXPECT_TRUE(KeyShowsUp(48));

    // An octave down, the key in the place of W plays 37.
    press('z');
    press('w');
    EXPECT_FLOAT_EQ(KeyValue(37), v100);
    EXPECT_TRUE(Render(10, [&](ComponentTests::HostBlock& b) { b.AddNoteOn(0, 37, v100); }).second);
    // The editor losing the focus ends what is held.
    view->focusLost(juce::Component::focusChangedDirectly);
    mHost.Pump();
    EXPECT_TRUE(Render(10, [](ComponentTests::HostBlock& b) { b.AddNoteOff(0, 37); }).second);
    EXPECT_TRUE(KeyShowsUp(37));

    EXPECT_EQ(view->removed(), Steinberg::kResultOk);
    plugView->release();
}

// On a French layout the keys keep their places: the key in the place of US A (typing "q") plays 48,
// the one in the place of US Z (typing "w") lowers the octave, and "a" (in the place of US Q) plays
// nothing.
TEST_F(ComputerKeyboardDisplay, KeysPlayByTheirPlaceWhateverTheLayoutTypes)
{
    Steinberg::IPlugView* plugView = mController->createView(Steinberg::Vst::ViewType::kEditor);
    ASSERT_NE(plugView, nullptr);
    auto* view = dynamic_cast<JucedBaseView*>(static_cast<Steinberg::Vst::EditorView*>(plugView));
    ASSERT_NE(view, nullptr);
    ComputerKeyboard* keyboard = view->GetComputerKeyboard();
    ASSERT_NE(keyboard, nullptr);
    Steinberg::ViewRect size;
    ASSERT_EQ(view->getSize(&size), Steinberg::kResultOk);
    Steinberg::IPtr<Norvane::TestHost::X11HostWindow> window =
        Steinberg::owned(new Norvane::TestHost::X11HostWindow(size.getWidth(), size.getHeight(), mHost.Loop()));
    ASSERT_TRUE(window->Valid());
    ASSERT_EQ(view->setFrame(window), Steinberg::kResultOk);
    ASSERT_EQ(view->attached(window->GetParentHandle(), Steinberg::kPlatformTypeX11EmbedWindowID), Steinberg::kResultOk);
    juce::ComponentPeer* peer = view->getPeer();
    ASSERT_NE(peer, nullptr);
    const float v100 = 100.0f / 127.0f;
    const auto press = [&](char inKey) {
        peer->handleKeyPress(juce::KeyPress(inKey, juce::ModifierKeys(), inKey));
        mHost.Pump();
    };
    {
        Norvane::TestHost::ScopedFrenchLetters french;
        ASSERT_TRUE(french.Valid());
        press('q');
        EXPECT_FLOAT_EQ(KeyValue(48), v100);
        EXPECT_FALSE(keyboard->KeyPressed(juce::KeyPress('a', juce::ModifierKeys(), 'a')));
        press('w');
        EXPECT_EQ(keyboard->GetOctave(), -1);
        EXPECT_TRUE(KeyShowsUp(48)) << "the octave change released the held key";
        press('z'); // in the place of US W
        EXPECT_FLOAT_EQ(KeyValue(37), v100);
        view->focusLost(juce::Component::focusChangedDirectly);
        mHost.Pump();
        EXPECT_TRUE(KeyShowsUp(37));
    }
    // Back on the US layout, the same key types "a" and plays 48 an octave down.
    press('a');
    EXPECT_FLOAT_EQ(KeyValue(36), v100);
    view->focusLost(juce::Component::focusChangedDirectly);
    mHost.Pump();

    EXPECT_EQ(view->removed(), Steinberg::kResultOk);
    plugView->release();
}

// On a layout whose letter keys carry Cyrillic symbols the keys play by their places too. Where the
// locale cannot write the symbol, the key press has no character and carries the key's keysym as
// its key code: the key in the place of US A (Cyrillic ef) plays 48, the one of US Z (ya) lowers
// the octave, the one of US W (tse) plays 37. Where it can, the key press carries the character.
TEST_F(ComputerKeyboardDisplay, KeysOfACyrillicLayoutPlayByTheirPlaces)
{
    ASSERT_NO_FATAL_FAILURE(EmbedEditor());
    ComputerKeyboard* keyboard = mEmbedded->GetComputerKeyboard();
    ASSERT_NE(keyboard, nullptr);
    const float v100 = 100.0f / 127.0f;
    const auto press = [&](int inKeyCode) {
        mEmbeddedPeer->handleKeyPress(juce::KeyPress(inKeyCode, juce::ModifierKeys(), 0));
        mHost.Pump();
    };
    {
        Norvane::TestHost::ScopedCyrillicLetters cyrillic;
        ASSERT_TRUE(cyrillic.Valid());
        press(0x6c6); // ef
        EXPECT_FLOAT_EQ(KeyValue(48), v100);
        press(0x6d1); // ya
        EXPECT_EQ(keyboard->GetOctave(), -1);
        EXPECT_TRUE(KeyShowsUp(48)) << "the octave change released the held key";
        press(0x6e3); // TSE, shifted as the key press may carry it
        EXPECT_FLOAT_EQ(KeyValue(37), v100);
        mEmbedded->focusLost(juce::Component::focusChangedDirectly);
        mHost.Pump();
        EXPECT_TRUE(KeyShowsUp(37));

        // In a UTF-8 locale the key press carries the character (ef, U+0444): the same key.
        ScopedEnv utf8("LC_ALL", "C.UTF-8");
        mEmbeddedPeer->handleKeyPress(juce::KeyPress(0x444, juce::ModifierKeys(), 0x444));
        mHost.Pump();
        EXPECT_FLOAT_EQ(KeyValue(36), v100);
        mEmbedded->focusLost(juce::Component::focusChangedDirectly);
        mHost.Pump();
    }
    EXPECT_EQ(mEmbedded->removed(), Steinberg::kResultOk);
    mPlugView->release();
}

// The shipped editor resizes: it says so to the host, Ctrl with the keypad's minus (as JUCE on Linux
// reports it, and as the host forwards it) or plus steps its resolution, and a size a host proposes
// is held to the corner's limits and the editor's shape.
TEST_F(DemoEditorDisplay, TheZoomKeysStepTheSizeAndAHostIsHeldToTheCornersLimits)
{
    ASSERT_NO_FATAL_FAILURE(EmbedEditor());
    JucedUIBuilder& builder = mController->GetUIBuilder(0);
    EXPECT_EQ(mEmbedded->canResize(), Steinberg::kResultTrue);
    const juce::ModifierKeys ctrl(juce::ModifierKeys::ctrlModifier);
    const std::pair<const char*, std::function<void()>> zoomOuts[] = {
        {"Ctrl+Num- from X11", [&] { mEmbeddedPeer->handleKeyPress(juce::KeyPress(0xAD, ctrl, 0)); }},
        {"Ctrl+-", [&] { mEmbeddedPeer->handleKeyPress(juce::KeyPress('-', ctrl, '-')); }},
        {"Ctrl+Num- from the host", [&] { mEmbedded->onKeyDown(0, 37 /* KEY_SUBTRACT */, 1 << 3); }},
    };
    for (const auto& [name, press] : zoomOuts)
    {
        SCOPED_TRACE(name);
        builder.SetResolution("150%");
        mHost.Pump();
        mEmbedded->grabKeyboardFocus();
        press();
        mHost.Pump();
        EXPECT_EQ(builder.GetContext().mCurrentResolution, "125%");
        EXPECT_EQ(builder.GetRootComponent()->getWidth(), 1000);
    }
    mEmbeddedPeer->handleKeyPress(juce::KeyPress('+', ctrl, '+'));
    mHost.Pump();
    EXPECT_EQ(builder.GetContext().mCurrentResolution, "150%");

    // At 150 % (1200 x 780, the corner's minimum 900 x 585 at that scale): larger and smaller
    // proposals keep the editor's shape; below the minimum they stop at it.
    const struct
    {
        int mWidth;
        int mHeight;
        int mExpectedWidth;
    } proposals[] = {{1300, 850, 1307}, {1000, 1000, 1538}, {100, 80, 900}};
    for (const auto& p : proposals)
    {
        Steinberg::ViewRect rect(5, 7, 5 + p.mWidth, 7 + p.mHeight);
        ASSERT_EQ(mEmbedded->checkSizeConstraint(&rect), Steinberg::kResultOk);
        EXPECT_EQ(rect.left, 5);
        EXPECT_EQ(rect.top, 7);
        EXPECT_EQ(rect.getWidth(), p.mExpectedWidth) << p.mWidth << " x " << p.mHeight;
        EXPECT_NEAR(rect.getHeight(), p.mExpectedWidth * 780.0 / 1200.0, 1.0) << p.mWidth << " x " << p.mHeight;
    }
    EXPECT_EQ(mEmbedded->removed(), Steinberg::kResultOk);
    mPlugView->release();
}

// Ctrl+F typed into the editor's window, and the view component's "FocusSearchBar" slot, fold the
// browser page's open playlists panel away and put the caret at the end of the search text.
TEST_F(DemoEditorDisplay, CtrlFAndTheSearchSlotFoldThePlaylistsAndFocusTheSearch)
{
    ASSERT_NO_FATAL_FAILURE(EmbedEditor());
    JucedUIBuilder& builder = mController->GetUIBuilder(0);
    auto* search = dynamic_cast<SmartSearchBarPresetBrowser*>(builder.FindComponent("searchbar"));
    auto* fold = dynamic_cast<Norvane::JuceNorvaneLib::Button*>(builder.FindComponent("Fold Playlists Filter"));
    SmartComponent* panel = builder.FindComponent("Playlists Zoomable");
    ASSERT_NE(search, nullptr);
    ASSERT_NE(fold, nullptr);
    ASSERT_NE(panel, nullptr);
    DeclarativeUI::SignalSlotEntry slot;
    ASSERT_TRUE(builder.GetRootComponent()->GetSlot("FocusSearchBar", slot));
    // The browser page opened with a click in the host's window.
    SmartComponent* opener = builder.FindComponent("Browser Page Open");
    ASSERT_NE(opener, nullptr);
    mWindow = mEmbedded;
    mPeer = mEmbeddedPeer;
    Click(*opener);
    mWindow = nullptr;
    ASSERT_TRUE(search->isShowing());
    const std::pair<const char*, std::function<void()>> commands[] = {
        {"Ctrl+F", [&] { mEmbeddedPeer->handleKeyPress(juce::KeyPress('f', juce::ModifierKeys::ctrlModifier, 'f')); }},
        {"slot", [&] { boost::any_cast<std::function<void()>>(slot.mValue)(); }},
    };
    for (const auto& [name, command] : commands)
    {
        SCOPED_TRACE(name);
        // The panel unfolded, the focus elsewhere.
        fold->SetToggleState(true);
        panel->setVisible(true);
        search->SetText("grand");
        search->GetEditor().setCaretPosition(0);
        mEmbedded->grabKeyboardFocus();
        mHost.Pump();
        command();
        mHost.Pump();
        EXPECT_FALSE(fold->GetToggleState());
        EXPECT_FALSE(panel->isVisible());
        EXPECT_TRUE(search->GetEditor().hasKeyboardFocus(true));
        EXPECT_EQ(search->GetEditor().getCaretPosition(), 5);
    }
    EXPECT_EQ(mEmbedded->removed(), Steinberg::kResultOk);
    mPlugView->release();
}

// The header of the shipped editor: a CPU meter on the load the audio component reports, and the
// about panel, closed until asked for, with the name and version the module's factory was made
// with and this build's architecture and time mark.
TEST_F(DemoEditor, TheHeaderHasTheCpuMeterAndTheAboutPanelShowsTheProductsIdentity)
{
    // The product's module entry makes its factory with the product's identity first.
    Steinberg::IPluginFactory* factory =
        Norvane::WrapperLib::GetModuleFactory(Norvane::Product::kIdentity, Norvane::WrapperLib::ModuleClassCreators{});
    ASSERT_NE(factory, nullptr);
    const bool loaded = mController->LoadGUI(true);
    factory->release();
    ASSERT_TRUE(loaded) << mController->GetUIBuilder(0).GetLastError();
    JucedUIBuilder& builder = mController->GetUIBuilder(0);

    const std::vector<SmartComponent*> meters = BoundTo("CPU", true);
    ASSERT_EQ(meters.size(), 1u);
    EXPECT_TRUE(Is<CpuMeter>(meters.front()));

    auto* panel = dynamic_cast<AboutPanel*>(builder.FindComponent("AboutPanel"));
    ASSERT_NE(panel, nullptr);
    EXPECT_FALSE(panel->isVisible());
    const struct
    {
        const char* mChild;
        const char* mText;
    } texts[] = {
        {"AboutPanel_Name", "Brisquel 2"},
        {"AboutPanel_Version", "2.5.0.3410"},
        {"AboutPanel_BuildArch", "64"},
    };
    for (const auto& t : texts)
    {
        SmartComponent* child = builder.FindComponent(t.mChild);
        ASSERT_NE(child, nullptr) << t.mChild;
        EXPECT_EQ(child->GetText(), t.mText) << t.mChild;
    }
    SmartComponent* buildTime = builder.FindComponent("AboutPanel_BuildTime");
    ASSERT_NE(buildTime, nullptr);
    EXPECT_EQ(buildTime->GetText(), AboutPanel::ModuleTexts().mBuildTime);
}

// Under a display: a click on the instrument's name in the header opens the about panel, centred
// over the darkened editor; a click on the panel, or on the darkened editor, closes it.
TEST_F(DemoEditorDisplay, AClickOnTheTitleOpensTheAboutPanelAndAnyClickClosesIt)
{
    ASSERT_NO_FATAL_FAILURE(OpenEditor());
    JucedUIBuilder& builder = mController->GetUIBuilder(0);
    auto* panel = dynamic_cast<AboutPanel*>(builder.FindComponent("AboutPanel"));
    ASSERT_NE(panel, nullptr);
    SmartComponent* title = builder.FindComponent("Instrument Name");
    ASSERT_NE(title, nullptr);
    SmartComponent* version = builder.FindComponent("AboutPanel_Version");
    ASSERT_NE(version, nullptr);

    Click(*title);
    ASSERT_TRUE(panel->isShowing());
    EXPECT_TRUE(panel->GetTransparentPanel().isShowing());
    const juce::Rectangle<int> editor = panel->getParentComponent()->getScreenBounds();
    EXPECT_LE(std::abs(panel->getScreenBounds().getCentreX() - editor.getCentreX()), 1) << "centred over the editor";
    Click(*version);
    EXPECT_FALSE(panel->isVisible()) << "a click on the panel closes it";
    EXPECT_FALSE(panel->GetTransparentPanel().isVisible());

    Click(*title);
    ASSERT_TRUE(panel->isShowing());
    Click(*title); // now under the darkened cover
    EXPECT_FALSE(panel->isVisible()) << "a click beside the panel closes it";
    EXPECT_FALSE(panel->GetTransparentPanel().isVisible());

    // The host asks for the about box: a check opens nothing, the request opens the panel.
    EXPECT_EQ(mController->openAboutBox(true), Steinberg::kResultOk);
    EXPECT_FALSE(panel->isVisible());
    EXPECT_EQ(mController->openAboutBox(false), Steinberg::kResultOk);
    EXPECT_TRUE(panel->isShowing());
    Click(*version);
    EXPECT_FALSE(panel->isVisible());
}

// While MIDI learn is on, the knobs and bars take the learn tint, the reverb's ghost knob too.
// Expression and the pedal switches follow the MIDI controllers the instrument links them to: they
// are not learnable, take no tint, and a right click on them does not start learning.
TEST_F(DemoEditor, LearnTintsTheLearnableControlsAndNotTheLinkedOnes)
{
    ASSERT_TRUE(mController->LoadGUI(true)) << mController->GetUIBuilder(0).GetLastError();
    JucedUIBuilder& builder = mController->GetUIBuilder(0);
    struct Case
    {
        const char* mName;
        bool mLearnable;
    };
    const Case controls[] = {{"Volume Control", true},     {"Tone Control", true},        {"Reverb Control", true},
                             {"Expression Control", false}, {"Sustain Control", false},    {"Sostenuto Control", false},
                             {"Soft Pedal Control", false}};
    const auto snapshot = [&](const char* inName) {
        SmartComponent* control = builder.FindComponent(inName);
        return control ? control->createComponentSnapshot(control->getLocalBounds(), true, 1.0f) : juce::Image();
    };
    std::map<std::string, juce::Image> before;
    for (const Case& c : controls)
    {
        SmartComponent* control = builder.FindComponent(c.mName);
        ASSERT_NE(control, nullptr) << c.mName;
        before[c.mName] = snapshot(c.mName);
        if (!c.mLearnable)
        {
            // A right click as the widget reports it.
            auto* bound = dynamic_cast<IViewControlled*>(control);
            ASSERT_NE(bound, nullptr) << c.mName;
            ASSERT_FALSE(bound->GetEntries().empty()) << c.mName;
            EXPECT_FALSE(bound->GetEntries().front().mController->IsMidiAssignable()) << c.mName;
            bound->GetEntries().front().mController->NotifyMouseDown(true);
            mHost.Pump();
            EXPECT_FALSE(mController->IsMidiLearnActive()) << "a right click on " << c.mName << " started learning";
        }
    }
    mController->SetParamFromX(ParamChangeOrigin::kProgram, kMidiAssign, ParamValue(1.0f));
    mHost.Pump();
    for (const Case& c : controls)
    {
        const juce::Image after = snapshot(c.mName);
        const int changed = ChangedPixels(before[c.mName], after);
        if (c.mLearnable)
            EXPECT_GT(changed, after.getWidth() * after.getHeight() / 4) << c.mName << " is not tinted";
        else
            EXPECT_EQ(changed, 0) << c.mName << " is tinted";
    }
    mController->SetParamFromX(ParamChangeOrigin::kProgram, kMidiAssign, ParamValue(0.0f));
    mHost.Pump();
}

// Under a display: the preset bar's settings menu in the shipped editor. A preset saved as "Mine",
// then the volume bar dragged: "Save Preset" writes the new value into Mine's file and the name
// loses its "*"; "About" opens the about panel; "Zoom In" and "Zoom Out" step the editor's size.
TEST_F(DemoEditorDisplay, TheSettingsMenuSavesInPlaceOpensAboutAndZooms)
{
    ASSERT_NO_FATAL_FAILURE(OpenEditor());
    JucedUIBuilder& builder = mController->GetUIBuilder(0);
    auto* toolbar = dynamic_cast<BrowserToolbarPreset*>(builder.FindComponent("Preset Toolbar"));
    ASSERT_NE(toolbar, nullptr);
    auto* savePopup = dynamic_cast<PresetSavePopup*>(builder.FindComponent("PresetSavePopup"));
    ASSERT_NE(savePopup, nullptr);
    auto* about = dynamic_cast<AboutPanel*>(builder.FindComponent("AboutPanel"));
    ASSERT_NE(about, nullptr);
    SmartComponent* volumeBar = builder.FindComponent("Volume Control");
    ASSERT_NE(volumeBar, nullptr);
    SmartComponent* presetName = builder.FindComponent("Toolbar_Preset_Preset");
    ASSERT_NE(presetName, nullptr);
    IPresetManager& manager = *mController->GetPresetManager();
    PresetBrowserController& browser = manager.GetPresetBrowserController();
    browser.WaitForUpdateTask();
    const auto choose = [&](int inId) {
        BrowserToolbarPreset::MainMenuLayout layout;
        toolbar->BuildMainMenu(layout);
        toolbar->HandleMainMenuChoice(inId, layout);
        mHost.Pump();
    };

    const std::string path = SaveOwnPreset("Mine").string(); // "Save Preset As..."
    ASSERT_EQ(manager.GetCurrentPreset().mId.mName, "Mine");
    EXPECT_FALSE(manager.GetCurrentPreset().mId.mIsFactory);
    ASSERT_FALSE(path.empty());
    const auto savedVolume = [&] {
        PresetData saved;
        EXPECT_TRUE(PresetData::ReadPresetFile(path, saved, false, false)) << path;
        return saved.mFloatMap.count("Volume") ? saved.mFloatMap.at("Volume") : -1.0f;
    };
    const float before = savedVolume();

    const uint32_t volume = IdOf("Volume");
    const double dragged = mController->getParamNormalized(volume);
    Drag(*volumeBar, *volumeBar, {volumeBar->getWidth() / 5, volumeBar->getHeight() / 5});
    ASSERT_NE(mController->getParamNormalized(volume), dragged) << "the drag moves the volume";
    EXPECT_EQ(presetName->GetText(), "Mine*");

    choose(1); // "Save Preset"
    EXPECT_FALSE(savePopup->isVisible()) << "saved in place, without asking for a name";
    EXPECT_NE(savedVolume(), before);
    EXPECT_NEAR(savedVolume(), static_cast<float>(mController->getParamNormalized(volume)), 1e-4f);
    EXPECT_EQ(presetName->GetText(), "Mine");

    choose(8); // "About"
    EXPECT_TRUE(about->isShowing());
    about->Close(std::string());

    const std::string start = builder.GetContext().mCurrentResolution;
    const int width = builder.GetRootComponent()->getWidth();
    choose(15); // "Zoom In"
    EXPECT_NE(builder.GetContext().mCurrentResolution, start);
    EXPECT_GT(builder.GetRootComponent()->getWidth(), width);
    choose(16); // "Zoom Out"
    EXPECT_EQ(builder.GetContext().mCurrentResolution, start);
    EXPECT_EQ(builder.GetRootComponent()->getWidth(), width);
}

// The pages over the editor, each opened from the header and closed by its CLOSE: the SAMPLE
// button's body sample page, and the browser page, which BROWSE and a click on the preset's name
// open and Escape closes too. The browser page lies under the header, which stays reachable.
TEST_F(DemoEditorDisplay, TheHeaderOpensEachPageAndItsCloseOrEscapeClosesIt)
{
    ASSERT_NO_FATAL_FAILURE(OpenEditor());
    JucedUIBuilder& builder = mController->GetUIBuilder(0);
    SmartComponent* header = builder.FindComponent("Instrument Name");
    SmartComponent* browser = builder.FindComponent("Browser Page");
    ASSERT_TRUE(header && browser);
    const juce::Rectangle<int> editor = builder.GetRootComponent()->getScreenBounds();
    EXPECT_EQ(browser->getScreenBounds().getY() - editor.getY(), editor.getHeight() * 128 / 1040)
        << "below the header";
    EXPECT_EQ(browser->getScreenBounds().getBottom(), editor.getBottom());

    struct Case
    {
        const char* mPage;
        const char* mOpener;
        const char* mClose;
        bool mEscape; // else CLOSE
    };
    const Case cases[] = {
        {"Sample Page", "Sample Page Open", "Sample Page Close", false},
        {"Sequencer Page", "Sequencer Page Open", "Sequencer Page Close", false},
        {"Browser Page", "Browser Page Open", "Browser Page Close", false},
        {"Browser Page", "Browser Page Open", "Browser Page Close", true},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.mOpener);
        SmartComponent* page = builder.FindComponent(c.mPage);
        SmartComponent* opener = builder.FindComponent(c.mOpener);
        SmartComponent* close = builder.FindComponent(c.mClose);
        ASSERT_TRUE(page && opener && close);
        EXPECT_FALSE(page->isVisible());
        Click(*opener);
        ASSERT_TRUE(page->isShowing());
        if (page == browser)
            EXPECT_EQ(mPeer->getComponent().getComponentAt(
                          mPeer->getComponent().getLocalPoint(header, header->getLocalBounds().getCentre())),
                      header)
                << "the header is not covered";
        if (c.mEscape)
            mPeer->handleKeyPress(juce::KeyPress(juce::KeyPress::escapeKey));
        else
            Click(*close);
        mHost.Pump();
        EXPECT_FALSE(page->isVisible());
    }
}

// The browser page is the preset browser: its filter grids are the ones the browser controller
// fills, and a search typed into its field reaches the controller's query once the typing pauses.
TEST_F(DemoEditor, TheBrowserPageIsThePresetBrowserAndItsSearchReachesTheController)
{
    ASSERT_TRUE(mController->LoadGUI(true)) << mController->GetUIBuilder(0).GetLastError();
    JucedUIBuilder& builder = mController->GetUIBuilder(0);
    auto* browser = dynamic_cast<PresetBrowser*>(builder.FindComponent("Preset Browser"));
    ASSERT_NE(browser, nullptr);
    for (const char* grid : {"Packs Filter", "Types Filter", "Characteristics Filter"})
        EXPECT_NE(dynamic_cast<SmartFilledComponentWidget*>(browser->FindFilterComponent(grid)), nullptr) << grid;
    EXPECT_NE(dynamic_cast<PresetBrowserResultList*>(builder.FindComponent("PRL Body")), nullptr);
    EXPECT_NE(dynamic_cast<PresetBrowserResultListHeader*>(builder.FindComponent("PRL Header")), nullptr);

    auto* search = dynamic_cast<SmartSearchBarPresetBrowser*>(builder.FindComponent("searchbar"));
    ASSERT_NE(search, nullptr);
    search->SetText("grand");
    search->timerCallback(); // the typing pause
    EXPECT_EQ(mController->GetPresetManager()->GetPresetBrowserController().GetSearchText(), "grand");
}

// The browser page's playlists, project panel and project name popup look their parts up by name
// inside the filter column's scroll area at the end of the build: each finds them and is set up.
TEST_F(DemoEditor, TheBrowserColumnsPanelsFindTheirPartsInsideItsScrollArea)
{
    LogCapture log("gui error\n");
    ASSERT_TRUE(mController->LoadGUI(true)) << mController->GetUIBuilder(0).GetLastError();
    for (const std::string& message : log.mMessages)
        EXPECT_EQ(message.find("InitAfterAllGUILoaded of"), std::string::npos) << message;
}

namespace {

// The spread of brightness over the middle of a component's own picture (clear of its rounded
// corners): about 0 for a plain box, large where a text stands out of its background.
int BrightnessSpread(juce::Component& inComponent)
{
    const juce::Image image = inComponent.createComponentSnapshot(inComponent.getLocalBounds(), true, 1.0f);
    int lowest = 255;
    int highest = 0;
    for (int y = image.getHeight() / 4; y < image.getHeight() * 3 / 4; ++y)
        for (int x = image.getWidth() / 4; x < image.getWidth() * 3 / 4; ++x)
        {
            const int level = static_cast<int>(image.getPixelAt(x, y).getPerceivedBrightness() * 255.0f);
            lowest = std::min(lowest, level);
            highest = std::max(highest, level);
        }
    return highest - lowest;
}

bool EndsWith(const std::string& inText, const std::string& inEnd)
{
    return inText.size() >= inEnd.size() && inText.compare(inText.size() - inEnd.size(), inEnd.size(), inEnd) == 0;
}

} // namespace

// A filter name that the other choices leave out keeps its name, dimmed: its item is no empty box.
TEST_F(DemoEditor, FilterNamesLeftOutAreDimmedNotBlanked)
{
    ASSERT_TRUE(mController->LoadGUI(true)) << mController->GetUIBuilder(0).GetLastError();
    JucedUIBuilder& builder = mController->GetUIBuilder(0);
    PresetBrowserController& browser = mController->GetPresetManager()->GetPresetBrowserController();
    browser.WaitForUpdateTask();
    // Two types, of which the other choices leave "Grand" out.
    SmartFilledController& typesFilter = browser.GetTypesController();
    typesFilter.SetItems({"Electric", "Grand"});
    typesFilter.SetExcludedNames({"Electric"});
    typesFilter.RefreshComponent(true);
    SmartComponent* types = builder.FindComponent("Types Filter");
    ASSERT_NE(types, nullptr);
    int enabledSpread = -1;
    std::vector<FilterItem*> leftOut;
    for (juce::Component* child : types->getChildren())
        if (auto* item = dynamic_cast<FilterItem*>(child); item && item->isVisible() && !item->GetText().empty())
        {
            if (item->isEnabled())
                enabledSpread = std::max(enabledSpread, BrightnessSpread(*item));
            else
                leftOut.push_back(item);
        }
    ASSERT_EQ(leftOut.size(), 1u);
    ASSERT_GT(enabledSpread, 60);
    for (FilterItem* item : leftOut)
    {
        const int spread = BrightnessSpread(*item);
        EXPECT_GT(spread, 15) << item->GetText() << ": its name shows";
        EXPECT_LT(spread, enabledSpread) << item->GetText() << ": dimmer than the names still offered";
    }
}

// Under a display, at every size of the editor: the tiles' names fit their boxes and keep clear of
// the buttons beside them in the tile.
TEST_F(DemoEditorDisplay, TileNamesFitAndKeepClearOfTheTilesButtons)
{
    ASSERT_NO_FATAL_FAILURE(OpenEditor());
    JucedUIBuilder& builder = mController->GetUIBuilder(0);
    while (builder.ZoomOut())
        mHost.Pump();
    bool anyTile = false;
    do
    {
        mHost.Pump();
        const std::string size = builder.GetContext().mCurrentResolution;
        for (const auto& [name, component] : builder.GetContext().mComponents)
        {
            juce::Component* tile = component ? component->getParentComponent() : nullptr;
            if (!tile || !EndsWith(name, " Name") || !EndsWith(tile->getName().toStdString(), " Tile"))
                continue;
            anyTile = true;
            const juce::Font font = component->GetEffectiveFont();
            const float width = font.getStringWidthFloat(Norvane::ToJuceString(component->GetText()));
            const juce::Rectangle<int> box = component->GetTextBox();
            EXPECT_LE(width, static_cast<float>(box.getWidth())) << size << " " << name << " is cut";
            const bool centred = juce::Justification(component->mJustification)
                                     .testFlags(juce::Justification::horizontallyCentred);
            const float left = static_cast<float>(component->getX() + box.getX()) +
                               (centred ? (static_cast<float>(box.getWidth()) - width) / 2.0f : 0.0f);
            // A pixel of air on each side of the text.
            const juce::Rectangle<float> text(left - 1.0f, static_cast<float>(component->getY() + box.getY()),
                                              width + 2.0f, static_cast<float>(box.getHeight()));
            for (juce::Component* sibling : tile->getChildren())
                if (auto* button = dynamic_cast<Button*>(sibling); button && button->isVisible())
                    EXPECT_FALSE(text.intersects(button->getBounds().toFloat()))
                        << size << " " << name << " runs into " << button->getName();
        }
    } while (builder.ZoomIn());
    EXPECT_TRUE(anyTile);
}

// Under a display, at every size of the editor: the velocity tile's layer caption and the unsaved
// concert's name on the concert button are written whole.
TEST_F(DemoEditorDisplay, TheLayerCaptionAndTheUnsavedConcertsNameFitAtEverySize)
{
    ASSERT_NO_FATAL_FAILURE(OpenEditor());
    JucedUIBuilder& builder = mController->GetUIBuilder(0);
    while (builder.ZoomOut())
        mHost.Pump();
    const struct
    {
        const char* mComponent;
        const char* mText;
    } texts[] = {
        {"Velocity Layers Caption", "LAYER TABLE OF THE CURVE"},
        {"Open Project List", "New Concert (unsaved)"},
    };
    int sizes = 0;
    do
    {
        mHost.Pump();
        ++sizes;
        const std::string size = builder.GetContext().mCurrentResolution;
        for (const auto& t : texts)
        {
            SmartComponent* component = builder.FindComponent(t.mComponent);
            ASSERT_NE(component, nullptr) << t.mComponent;
            EXPECT_LE(component->GetEffectiveFont().getStringWidthFloat(t.mText),
                      static_cast<float>(component->GetTextBox().getWidth()))
                << size << " " << t.mComponent << " cuts \"" << t.mText << "\"";
        }
    } while (builder.ZoomIn());
    EXPECT_GT(sizes, 1);
}

// Under a display: every button of the editor that shows takes a click at its middle, whether it
// draws a background or not, and a click on the MIDI config box opens its menu.
TEST_F(DemoEditorDisplay, EveryShownButtonTakesAClick)
{
    ASSERT_NO_FATAL_FAILURE(OpenEditor());
    JucedUIBuilder& builder = mController->GetUIBuilder(0);
    // The browser page shows the concert and result-list buttons.
    SmartComponent* browse = builder.FindComponent("Browser Page Open");
    SmartComponent* browserPage = builder.FindComponent("Browser Page");
    ASSERT_TRUE(browse && browserPage);
    for (int page = 0; page < 2; ++page)
    {
        for (const auto& [name, component] : builder.GetContext().mComponents)
        {
            auto* button = dynamic_cast<Button*>(component);
            bool self = false;
            bool children = false;
            if (!button || !button->isShowing() || button->getWidth() < 4 || button->getHeight() < 4 ||
                browserPage->isParentOf(button) != (page == 1))
                continue;
            button->getInterceptsMouseClicks(self, children);
            if (!self)
                continue;
            const juce::Point<int> at = mWindow->getLocalPoint(button, button->getLocalBounds().getCentre());
            // A button scrolled out of its viewport is out of reach, not deaf.
            bool inView = true;
            for (juce::Component* parent = button->getParentComponent(); parent && parent != mWindow;
                 parent = parent->getParentComponent())
                inView = inView && mWindow->getLocalArea(parent, parent->getLocalBounds()).contains(at);
            if (!inView)
                continue;
            juce::Component* hit = mWindow->getComponentAt(at);
            const bool reached = hit == button || button->isParentOf(hit);
            EXPECT_TRUE(reached) << name << " gives its click to " << (hit ? hit->getName() : juce::String());
        }
        Click(*browse);
    }

    SmartComponent* box = builder.FindComponent("MIDI Config");
    ASSERT_NE(box, nullptr);
    juce::PopupMenu::dismissAllActiveMenus();
    Click(*box);
    EXPECT_TRUE(juce::PopupMenu::dismissAllActiveMenus());
}

// Popup menus write at the size of the editor's texts, at every size of the editor.
TEST_F(DemoEditorDisplay, PopupMenusUseTheEditorsTextSize)
{
    ASSERT_NO_FATAL_FAILURE(OpenEditor());
    JucedUIBuilder& builder = mController->GetUIBuilder(0);
    SmartComponent* presetName = builder.FindComponent("Toolbar_Preset_Preset");
    ASSERT_NE(presetName, nullptr);
    for (int step = 0; step < 2; ++step)
    {
        const float menu = Norvane::JuceNorvaneLib::NLookAndFeel::GetInstance()->getPopupMenuFont().getHeight();
        const float text = presetName->GetEffectiveFont().getHeight();
        EXPECT_GT(menu, 0.8f * text) << builder.GetContext().mCurrentResolution;
        EXPECT_LT(menu, 1.4f * text) << builder.GetContext().mCurrentResolution;
        builder.ZoomIn();
    }
}

// The MIDI config box names the default config before any is chosen, and shows the whole name of
// the config that learning creates.
TEST_F(DemoEditor, TheMidiConfigBoxShowsTheLearnedConfigsWholeName)
{
    ASSERT_TRUE(mController->LoadGUI(true)) << mController->GetUIBuilder(0).GetLastError();
    SmartComponent* name = mController->GetUIBuilder(0).FindComponent("Toolbar_MidiConfig_ConfigName");
    ASSERT_NE(name, nullptr);
    EXPECT_EQ(name->GetText(), "Default");
    const float width = name->GetEffectiveFont().getStringWidthFloat("Currently Used");
    EXPECT_LE(width, static_cast<float>(name->GetTextBox().getWidth()));
}

// The key-range strip and the velocity tile's layer read-outs say what they are, and their
// captions stay clear of what they describe.
TEST_F(DemoEditor, TheKeyRangeStripAndTheLayerReadOutsAreCaptioned)
{
    ASSERT_TRUE(mController->LoadGUI(true)) << mController->GetUIBuilder(0).GetLastError();
    JucedUIBuilder& builder = mController->GetUIBuilder(0);
    const struct
    {
        const char* mCaption;
        const char* mText;
        const char* mDescribed;
    } captions[] = {
        {"Key Range Caption", "KEY RANGE", "Key Range"},
        {"Velocity Layers Caption", "LAYER TABLE OF THE CURVE", "Velocity Layers Byte 1"},
    };
    for (const auto& c : captions)
    {
        SmartComponent* caption = builder.FindComponent(c.mCaption);
        SmartComponent* described = builder.FindComponent(c.mDescribed);
        ASSERT_TRUE(caption && described) << c.mCaption;
        EXPECT_TRUE(caption->isVisible());
        EXPECT_EQ(caption->GetText(), c.mText);
        EXPECT_EQ(caption->getParentComponent(), described->getParentComponent());
        EXPECT_FALSE(caption->getBounds().intersects(described->getBounds())) << c.mCaption;
        EXPECT_LE(caption->GetEffectiveFont().getStringWidthFloat(c.mText),
                  static_cast<float>(caption->GetTextBox().getWidth()))
            << c.mCaption;
    }
}

// The tutorial's step texts wrap inside their box instead of running out of it on one line, and
// they call a bar a bar.
TEST_F(DemoEditor, TheTutorialsStepTextsWrapAndNameTheirControlsByKind)
{
    ASSERT_TRUE(mController->LoadGUI(true)) << mController->GetUIBuilder(0).GetLastError();
    JucedUIBuilder& builder = mController->GetUIBuilder(0);
    auto* tutorial = dynamic_cast<TutorialAction*>(builder.FindAction("TutorialAction"));
    ASSERT_NE(tutorial, nullptr);
    SmartComponent* text = builder.FindComponent("tuto_TextBox_Text");
    ASSERT_NE(text, nullptr);
    tutorial->StartTutorial(0);
    mHost.Pump();
    ASSERT_TRUE(tutorial->HasCurrentStep());
    for (const TutorialAction::Step& step : tutorial->GetWorkingSteps())
        if (dynamic_cast<SoftBar*>(builder.FindComponent(step.mFocus)))
            EXPECT_EQ(step.mText.find("knob"), std::string::npos) << step.mFocus << " is a bar: " << step.mText;

    const std::string& first = tutorial->GetCurrentStep().mText;
    ASSERT_EQ(text->GetText(), first);
    ASSERT_GT(text->GetEffectiveFont().getStringWidthFloat(Norvane::ToJuceString(first)),
              static_cast<float>(text->getWidth()))
        << "a text longer than its box";
    // The lines of text in the box's picture.
    const juce::Image image = text->createComponentSnapshot(text->getLocalBounds(), true, 1.0f);
    int lines = 0;
    bool inLine = false;
    for (int y = 0; y < image.getHeight(); ++y)
    {
        bool inked = false;
        for (int x = 0; x < image.getWidth() && !inked; ++x)
            inked = image.getPixelAt(x, y).getAlpha() > 0x40;
        lines += inked && !inLine ? 1 : 0;
        inLine = inked;
    }
    EXPECT_GE(lines, 2);
}

// The browser page's preset loader loads the preset picked in its menu, and a row dropped on the
// page's drop zone loads that row's preset, both through the header's preset bar.
TEST_F(DemoEditor, TheBrowserPagesLoaderAndDropZoneLoadPresets)
{
    ASSERT_TRUE(mController->LoadGUI(true)) << mController->GetUIBuilder(0).GetLastError();
    JucedUIBuilder& builder = mController->GetUIBuilder(0);
    auto* loader = dynamic_cast<PresetLoaderComponent*>(builder.FindComponent("Browser Preset Loader"));
    auto* drop = dynamic_cast<DropPresetComponent*>(builder.FindComponent("Browser Preset Drop"));
    ASSERT_NE(loader, nullptr);
    ASSERT_NE(drop, nullptr);
    IPresetManager& manager = *mController->GetPresetManager();
    PresetBrowserController& browser = manager.GetPresetBrowserController();
    browser.WaitForUpdateTask();
    // Two user presets of the instrument, as a save leaves them.
    PresetData preset = manager.GetCurrentPreset();
    preset.mId.mPackName = "Mine";
    preset.mId.mInstrumentIndex = static_cast<int32_t>(Norvane::WrapperLib::InstrumentIds::GetCurrentInstrumentIndex());
    preset.mId.mIsFactory = false;
    std::vector<PresetDataId> picks;
    for (const char* name : {"Loader Pick", "Dropped Row"})
    {
        preset.mId.mName = name;
        const std::string path = manager.GetPresetsFolder() + "/Brisquel 2/User/Mine/" + name;
        std::filesystem::create_directories(std::filesystem::path(path).parent_path());
        ASSERT_TRUE(PresetData::WritePresetFile(path, preset));
        browser.AddOrUpdatePreset(preset.mId, NormalizePresetPath(path), 0, true);
        picks.push_back(preset.mId);
    }

    loader->SelectPreset(picks[0], 0, true); // as a pick in its menu does
    EXPECT_EQ(manager.GetCurrentPreset().mId.mName, picks[0].mName);

    DeclarativeUI::SignalSlotEntry signal;
    ASSERT_TRUE(drop->GetSignal("SlotToLoad", signal));
    (*boost::any_cast<DeclarativeUI::Signal<void(const std::string&, int)>*>(signal.mValue))(
        browser.GetPresetFilePath(picks[1]), 0);
    EXPECT_EQ(manager.GetCurrentPreset().mId.mName, picks[1].mName);
}

// The browser page's LIVE button opens the live page, whose panel is the playlist controller's and
// shows its playlists as it opens.
TEST_F(DemoEditor, TheLivePageOpensFromTheBrowserPageWithThePlaylists)
{
    ASSERT_TRUE(mController->LoadGUI(true)) << mController->GetUIBuilder(0).GetLastError();
    JucedUIBuilder& builder = mController->GetUIBuilder(0);
    auto* live = dynamic_cast<Norvane::JuceNorvaneLib::PlaylistLivePanel*>(builder.FindComponent("Playlist Live Panel"));
    SmartComponent* page = builder.FindComponent("Live Page");
    SmartComponent* open = builder.FindComponent("Playlists Live Open");
    ASSERT_NE(live, nullptr);
    ASSERT_NE(page, nullptr);
    ASSERT_NE(open, nullptr);
    PlaylistController& playlists = mController->GetPresetManager()->GetPresetBrowserController().GetPlaylistController();
    EXPECT_EQ(playlists.GetLivePanel(), live);
    EXPECT_FALSE(page->isVisible());
    Norvane::TestSupport::FillPlaylistEntries(playlists, {{"Gig", {"gig/One", "gig/Two"}}, {"Encore", {"encore/Three"}}});

    DeclarativeUI::SignalSlotEntry signal;
    ASSERT_TRUE(open->GetSignal("MouseUpVoid", signal));
    (*boost::any_cast<DeclarativeUI::SignalVoid*>(signal.mValue))();
    EXPECT_TRUE(page->isVisible());
    ASSERT_EQ(live->mPlaylists.size(), 2u);
    EXPECT_EQ(live->mPlaylists[0]->mRows.size(), 2u);
    EXPECT_EQ(live->mPlaylists[1]->mRows[0]->GetText(), "1 - Three");
}

// The browser page's playlists panel sits in the workflow enhancer, which finds the panel's button
// and view, and hears the result list's drags. The filter column's scrolled view holds it below
// the concerts: a drag brings it into view, or the drag could not reach it.
TEST_F(DemoEditor, TheBrowserPagesPlaylistsTakeRowsDraggedFromTheResults)
{
    ASSERT_TRUE(mController->LoadGUI(true)) << mController->GetUIBuilder(0).GetLastError();
    JucedUIBuilder& builder = mController->GetUIBuilder(0);
    auto* enhancer =
        dynamic_cast<Norvane::JuceNorvaneLib::PlaylistWorkflowEnhancer*>(builder.FindComponent("Playlists Workflow"));
    ASSERT_NE(enhancer, nullptr);
    EXPECT_EQ(static_cast<juce::Component*>(enhancer->GetPlaylistView()), builder.FindComponent("Playlists Filter"));
    EXPECT_EQ(static_cast<juce::Component*>(enhancer->GetOpenButton()), builder.FindComponent("Fold Playlists Filter"));
    SmartComponent* results = builder.FindComponent("PRL Body");
    ASSERT_NE(results, nullptr);
    auto* viewport = enhancer->findParentComponentOfClass<juce::Viewport>();
    ASSERT_TRUE(viewport && viewport->getViewedComponent());
    const auto shown = [&] {
        return viewport->getViewArea().contains(
            viewport->getViewedComponent()->getLocalArea(enhancer, enhancer->getLocalBounds()));
    };
    ASSERT_FALSE(shown()) << "the enhancer shows before any drag: nothing to scroll";
    bool takesClicks = true, childrenTakeClicks = true;
    enhancer->getInterceptsMouseClicks(takesClicks, childrenTakeClicks);
    EXPECT_FALSE(takesClicks);
    DeclarativeUI::SignalSlotEntry signal;
    ASSERT_TRUE(results->GetSignal("StartDraggingPresetList", signal));
    (*boost::any_cast<DeclarativeUI::SignalInt*>(signal.mValue))(2);
    enhancer->getInterceptsMouseClicks(takesClicks, childrenTakeClicks);
    EXPECT_TRUE(takesClicks);
    EXPECT_TRUE(shown()) << "the playlists stay out of the filter column's view during the drag";
}

// At the default zoom the browser page's playlist lines are as high as a line of text, as the
// result list's rows are: several songs show in the open panel, not one line filling it.
TEST_F(DemoEditor, TheBrowserPagesPlaylistLinesAreTextHighAtTheDefaultZoom)
{
    ASSERT_TRUE(mController->LoadGUI(true)) << mController->GetUIBuilder(0).GetLastError();
    JucedUIBuilder& builder = mController->GetUIBuilder(0);
    auto* view = dynamic_cast<PlaylistComponent*>(builder.FindComponent("Playlists Filter"));
    SmartComponent* panel = builder.FindComponent("Playlists Zoomable");
    auto* results = dynamic_cast<PresetBrowserResultList*>(builder.FindComponent("PRL Body"));
    ASSERT_NE(view, nullptr);
    ASSERT_NE(panel, nullptr);
    ASSERT_NE(results, nullptr);
    builder.SetResolution("100%"); // the size parameter's default
    ASSERT_EQ(builder.GetRootComponent()->getWidth(), 800);
    PlaylistController& playlists = mController->GetPresetManager()->GetPresetBrowserController().GetPlaylistController();
    Norvane::TestSupport::FillPlaylistEntries(playlists, {{"Gig", {"gig/One", "gig/Two", "gig/Three"}}});
    view->RebuildItems();
    ASSERT_EQ(view->GetItems().size(), 4u);

    const int header = view->GetRow(0)->getHeight();
    const int song = view->GetRow(1)->getHeight();
    const float text = view->GetRow(1)->GetFont().getHeight();
    EXPECT_GT(text, 4.0f);
    EXPECT_GE(static_cast<float>(song), text);
    EXPECT_LE(static_cast<float>(song), 2.5f * text) << "text " << text;
    EXPECT_GE(header, song);
    EXPECT_LE(header, results->GetRowHeight() * 5 / 4) << "a result row is " << results->GetRowHeight();
    EXPECT_GE(panel->getHeight() / song, 4) << "panel " << panel->getHeight() << ", song line " << song;
    EXPECT_EQ(view->GetRow(1)->getY(), header);
}

// A song deleted in the browser page's playlists (the Delete key, then Ok) comes back on UNDO at its
// place, with its file and its row; a playlist deleted with its song is no step of the history, so
// UNDO then takes back the step before it.
TEST_F(DemoEditorDisplay, UndoBringsBackADeletedSongAndSkipsADeletedPlaylist)
{
    ASSERT_NO_FATAL_FAILURE(OpenEditor());
    JucedUIBuilder& builder = mController->GetUIBuilder(0);
    auto& history = mController->GetUndoSystem();
    auto now = std::make_shared<int64_t>(history.Now() + 10'000'000'000);
    history.SetClock([now] { return *now; });
    IPresetManager& manager = *mController->GetPresetManager();
    PresetBrowserController& browser = manager.GetPresetBrowserController();
    browser.WaitForUpdateTask();
    PlaylistController& playlists = browser.GetPlaylistController();
    // The songs below are made after the playlists' start-up, on playlists of their own.
    ASSERT_NO_FATAL_FAILURE(WaitForPlaylistStartup(playlists));
    for (auto ordinal = static_cast<int32_t>(playlists.GetPlaylists().size()); ordinal-- > 0;)
        playlists.DeletePlaylist(ordinal, true);
    playlists.RefreshViews();
    ASSERT_TRUE(playlists.GetEntries().empty());
    namespace fs = std::filesystem;
    // Two playlists of real song copies, as the playlists keep them.
    PresetData preset = manager.GetCurrentPreset();
    preset.mId.mPackName = "Mine";
    preset.mId.mInstrumentIndex = static_cast<int32_t>(Norvane::WrapperLib::InstrumentIds::GetCurrentInstrumentIndex());
    preset.mId.mIsFactory = false;
    preset.mId.mPlaylistPreset = 1;
    for (const auto& [playlist, songs] : std::vector<std::pair<std::string, std::vector<std::string>>>{
             {"Gig", {"Opener", "Ballad", "Closer"}}, {"Spare", {"Encore"}}})
    {
        const int32_t ordinal = static_cast<int32_t>(playlists.GetPlaylists().size());
        playlists.CreateOrRenamePlaylist(playlist, ordinal, true, false);
        std::vector<std::string> copies;
        for (const std::string& song : songs)
        {
            preset.mId.mName = song;
            const fs::path path = fs::path(playlists.GetPlaylistsFolder()) / playlist /
                                  ("000000001" + std::to_string(copies.size())) / "User" / "Mine" / song;
            fs::create_directories(path.parent_path());
            ASSERT_TRUE(PresetData::WritePresetFile(path.string(), preset));
            copies.push_back(path.generic_string());
        }
        playlists.PlacePresets(copies, ordinal, 0, true);
    }
    const auto songs = [&] {
        std::vector<std::string> names;
        for (const PlaylistEntry& entry : playlists.GetEntries())
            names.push_back(entry.mIsHeader ? "#" + entry.mPlaylist.mName : entry.mSong.mName);
        return names;
    };
    const std::vector<std::string> all{"#Gig", "Opener", "Ballad", "Closer", "#Spare", "Encore"};
    ASSERT_EQ(songs(), all);
    const std::string ballad = playlists.GetEntry(2).mPath;
    const std::string balladBytes = [&] {
        std::ifstream file(ballad, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(file), {});
    }();
    ASSERT_FALSE(balladBytes.empty());
    const auto rows = [&] {
        std::string count;
        playlists.GetDatabase().QueryText("SELECT COUNT(*) FROM Preset_Playlists WHERE preset_key >= 0", count);
        return count;
    };
    const std::string rowsBefore = rows();
    history.Clear();
    *now += 10'000'000'000;
    // The step before the edits.
    int earlier = 0;
    history.AddLambdaChange([&] { ++earlier; return true; }, [&] { --earlier; return true; }, "Earlier");
    history.EndTransaction(false);
    ++earlier;
    *now += 1'000'000'000;

    // The events carry their own times, a second apart: no two clicks pair into a double-click.
    testsupport::PeerEvents events(*mWindow);
    const auto click = [&](juce::Component& inTarget) {
        events.Click(inTarget);
        mHost.Pump();
        *now += 1'000'000'000;
    };
    SmartComponent* opener = builder.FindComponent("Browser Page Open");
    auto* fold = dynamic_cast<Norvane::JuceNorvaneLib::Button*>(builder.FindComponent("Fold Playlists Filter"));
    auto* view = dynamic_cast<PlaylistComponent*>(builder.FindComponent("Playlists Filter"));
    auto* popup = dynamic_cast<MessagePopup*>(builder.FindComponent("MessagePopup"));
    SmartComponent* undo = builder.FindComponent("Undo");
    ASSERT_TRUE(opener && fold && view && popup && undo);
    click(*opener);
    // The playlists sit low in the filter column: the wheel scrolls them into its view.
    auto* column = fold->findParentComponentOfClass<juce::Viewport>();
    ASSERT_NE(column, nullptr);
    const auto bringIntoView = [&](juce::Component& inTarget) {
        for (int notch = 0; notch < 40; ++notch)
        {
            const auto shown = mWindow->getLocalArea(column, column->getLocalBounds());
            const auto target = mWindow->getLocalArea(&inTarget, inTarget.getLocalBounds());
            if (shown.contains(target))
                return;
            events.Wheel(*column, column->getLocalBounds().getCentre().toFloat(),
                         target.getY() < shown.getY() ? 1.0f / 8.0f : -1.0f / 8.0f);
            mHost.Pump();
        }
        FAIL() << "the wheel does not bring " << inTarget.getName() << " into the filter column's view";
    };
    ASSERT_NO_FATAL_FAILURE(bringIntoView(*fold));
    if (!view->isShowing())
        click(*fold);
    ASSERT_TRUE(view->isShowing()) << "fold " << fold->GetToggleState() << ", page " << opener->isShowing();
    view->RebuildItems();
    const auto remove = [&](int32_t inRow) {
        ASSERT_NE(view->GetRow(inRow), nullptr) << view->GetItems().size() << " rows, " << playlists.GetEntries().size() << " entries";
        ASSERT_NO_FATAL_FAILURE(bringIntoView(*view->GetRow(inRow)));
        click(*view->GetRow(inRow));
        mPeer->handleKeyPress(juce::KeyPress(juce::KeyPress::deleteKey));
        mHost.Pump();
        ASSERT_TRUE(popup->isShowing());
        click(*popup->GetButton(0).button);
        mHost.Pump();
    };

    auto* toolbar = dynamic_cast<BrowserToolbarPreset*>(builder.FindComponent("Preset Toolbar"));
    ASSERT_NE(toolbar, nullptr);
    // The click on Ballad loads it, a step of the history.
    ASSERT_NO_FATAL_FAILURE(remove(2));
    const int32_t loaded = history.GetCurrentTransactionIdx() - 1;
    EXPECT_EQ(songs(), (std::vector<std::string>{"#Gig", "Opener", "Closer", "#Spare", "Encore"}));
    EXPECT_EQ(std::stoi(rows()), std::stoi(rowsBefore) - 1);
    EXPECT_EQ(history.GetTransactionName(loaded), "Preset Load : Ballad") << "the removal is a step of its own";
    ASSERT_TRUE(undo->isShowing());
    click(*undo);
    EXPECT_EQ(songs(), all) << "the song is back at its place";
    EXPECT_EQ(rows(), rowsBefore);
    const std::string back = playlists.GetEntry(2).mPath;
    std::ifstream file(back, std::ios::binary);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(file), {}), balladBytes);
    EXPECT_EQ(history.GetCurrentTransactionIdx(), loaded);
    EXPECT_EQ(earlier, 1) << "the earlier step stays";
    // The preset on the bar is the song's.
    EXPECT_EQ(manager.GetCurrentPreset().mId.mName, "Ballad");
    EXPECT_EQ(toolbar->GetShownPresetDisplayName(), "Ballad");

    // The playlist Spare with its song: not undoable, so UNDO takes back the step before it (the
    // click's load), and the next one the earlier step; Spare stays deleted.
    view->RebuildItems();
    ASSERT_NO_FATAL_FAILURE(remove(4));
    const std::vector<std::string> left{"#Gig", "Opener", "Ballad", "Closer"};
    EXPECT_EQ(songs(), left);
    EXPECT_EQ(history.GetCurrentTransactionIdx(), loaded);
    click(*undo);
    EXPECT_EQ(history.GetCurrentTransactionIdx(), loaded - 1);
    EXPECT_EQ(earlier, 1);
    click(*undo);
    EXPECT_EQ(earlier, 0);
    EXPECT_EQ(songs(), left);
}

// The current concert deleted from its menu ("Delete Concert", then Delete) leaves the concert
// button naming the unsaved new concert, not the deleted one.
TEST_F(DemoEditorDisplay, TheConcertButtonShowsWhatIsCurrentAfterTheConcertIsDeleted)
{
    ASSERT_NO_FATAL_FAILURE(OpenEditor());
    JucedUIBuilder& builder = mController->GetUIBuilder(0);
    PresetBrowserController& browser = mController->GetPresetManager()->GetPresetBrowserController();
    browser.WaitForUpdateTask();
    PlaylistController& playlists = browser.GetPlaylistController();
    ASSERT_NO_FATAL_FAILURE(WaitForPlaylistStartup(playlists));
    ProjectManager* concerts = browser.GetProjectManager();
    auto* panel = dynamic_cast<ProjectComponent*>(builder.FindComponent(ProjectComponent::kName));
    SmartComponent* label = builder.FindComponent("Open Project List");
    auto* popup = dynamic_cast<MessagePopup*>(builder.FindComponent("MessagePopup"));
    ASSERT_TRUE(concerts && panel && label && popup);
    testsupport::PeerEvents events(*mWindow);
    events.Click(*builder.FindComponent("Browser Page Open"));
    mHost.Pump();
    ASSERT_TRUE(concerts->NewProject("Gig"));
    mHost.Pump();
    ASSERT_EQ(concerts->GetCurrentProjectName(), "Gig");
    ASSERT_EQ(label->GetText(), "Gig");

    panel->OnMenuResult(7); // the menu's "Delete Concert"
    mHost.Pump();
    ASSERT_TRUE(popup->isShowing());
    events.Click(*popup->GetButton(0).button);
    mHost.Pump();
    EXPECT_TRUE(concerts->GetCurrentProjectName().empty());
    EXPECT_EQ(label->GetText(), ProjectManager::kNoProjectLabel);
}

// The corner at the editor's bottom right: dragged, the whole editor grows and keeps its shape, its
// content follows, and the corner sits in the new corner.
TEST_F(DemoEditorDisplay, TheCornerResizesTheWholeEditorKeepingItsShape)
{
    ASSERT_NO_FATAL_FAILURE(OpenEditor());
    JucedUIBuilder& builder = mController->GetUIBuilder(0);
    SmartComponent* corner = builder.FindComponent("Editor Corner");
    SmartComponent* view = builder.GetRootComponent();
    SmartComponent* keyboard = builder.FindComponent("Keyboard");
    ASSERT_TRUE(corner && view && keyboard);
    const juce::Rectangle<int> before = view->getBounds();
    const float keyboardShare = static_cast<float>(keyboard->getWidth()) / static_cast<float>(before.getWidth());
    const juce::Point<float> down(4.0f, 4.0f);
    const juce::MouseEvent drag(juce::Desktop::getInstance().getMainMouseSource(), down + juce::Point<float>(200.0f, 0.0f),
                                juce::ModifierKeys(juce::ModifierKeys::leftButtonModifier), 0.0f, 0.0f, 0.0f, 0.0f, 0.0f,
                                corner, corner, juce::Time(), down, juce::Time(), 1, false);
    corner->mouseDown(drag.withNewPosition(down));
    corner->mouseDrag(drag);
    corner->mouseUp(drag);
    mHost.Pump();
    const juce::Rectangle<int> after = view->getBounds();
    EXPECT_EQ(after.getWidth(), before.getWidth() + 200);
    EXPECT_NEAR(static_cast<double>(after.getWidth()) / after.getHeight(),
                static_cast<double>(before.getWidth()) / before.getHeight(), 0.01);
    EXPECT_NEAR(static_cast<float>(keyboard->getWidth()) / static_cast<float>(after.getWidth()), keyboardShare, 0.01f);
    EXPECT_EQ(corner->getRight(), after.getWidth());
    EXPECT_EQ(corner->getBottom(), after.getHeight());
}

// The sample page's loader takes a file through the slot's samples manager into the body sample:
// the processor path and the stored record follow; a file too long for a body response is refused
// with the popup and changes nothing; a deleted file empties the path.
TEST_F(DemoEditor, TheSamplePageLoadsAFileIntoTheBodySample)
{
    ASSERT_TRUE(mController->LoadGUI(true)) << mController->GetUIBuilder(0).GetLastError();
    JucedUIBuilder& builder = mController->GetUIBuilder(0);
    auto* loader = dynamic_cast<SampleLoader*>(builder.FindComponent("Sample Page Load"));
    ASSERT_NE(loader, nullptr);
    auto* popup = dynamic_cast<MessagePopup*>(builder.FindComponent("MessagePopup"));
    ASSERT_NE(popup, nullptr);
    const auto valueOf = [&](const char* inParam) {
        uint32_t id = 0;
        EXPECT_TRUE(mController->GetDescProxy().FindParamIdByName(0, inParam, id)) << inParam;
        uint32_t size = 0;
        const void* data = nullptr;
        mController->GetInternalValue(id, size, data);
        const auto* text = static_cast<const char*>(data);
        return text ? std::string(text, strnlen(text, size)) : std::string();
    };
    const auto call = [&](const std::string& inSlot, const std::string& inPath) {
        Norvane::JuceNorvaneLib::DeclarativeUI::SignalSlotEntry entry;
        ASSERT_TRUE(loader->GetSlot(inSlot, entry));
        if (inPath.empty())
            boost::any_cast<std::function<void()>>(entry.mValue)();
        else
            boost::any_cast<std::function<void(const std::string&)>>(entry.mValue)(inPath);
    };
    const std::string good = (mFolder.GetRoot() / "Cello Body.wav").string();
    const std::string tooLong = (mFolder.GetRoot() / "Hall.wav").string();
    SampleFileTests::WriteSilentWav(good, 1, 44100, 4410);
    SampleFileTests::WriteSilentWav(tooLong, 1, 1000, 10001);

    call("FileSelectedChecked", good);
    EXPECT_EQ(valueOf("Body Sample Path"), good);
    uint32_t sampleId = 0;
    ASSERT_TRUE(mController->GetDescProxy().FindParamIdByName(0, "Body Sample", sampleId));
    std::string resolved;
    EXPECT_EQ(mController->GetSlot(0).mSamplesManager->ResolveSample(
                  mController->GetSlot(0).mSamplesManager->GetAudioSample(sampleId), resolved),
              0);
    EXPECT_EQ(resolved, good);
    EXPECT_EQ(loader->GetErrorText(), "");
    EXPECT_FALSE(popup->isVisible());

    call("FileSelectedChecked", tooLong);
    EXPECT_TRUE(popup->isVisible());
    EXPECT_EQ(popup->GetMessage()->GetText(), "Sample is longer than 10 seconds ");
    EXPECT_EQ(valueOf("Body Sample Path"), good);

    call("FileDeleted", "");
    EXPECT_EQ(valueOf("Body Sample Path"), "");
    EXPECT_EQ(loader->GetErrorText(), "");
}

// A body sample whose file is gone shows in the missing-samples popup: when a preset brings it while
// the editor is open, and at once when the editor is built; locating another file loads it and
// closes the popup.
TEST_F(DemoEditor, AMissingBodySampleShowsInThePopupUntilItIsLocated)
{
    ASSERT_TRUE(mController->LoadGUI(true)) << mController->GetUIBuilder(0).GetLastError();
    const auto popupOf = [&] {
        return dynamic_cast<SampleMissingPopup*>(mController->GetUIBuilder(0).FindComponent("SampleMissingPopup"));
    };
    ASSERT_NE(popupOf(), nullptr);
    EXPECT_FALSE(popupOf()->isVisible());
    EXPECT_TRUE(popupOf()->GetEntries().empty());

    uint32_t sampleId = 0;
    ASSERT_TRUE(mController->GetDescProxy().FindParamIdByName(0, "Body Sample", sampleId));
    const std::string gone = (mFolder.GetRoot() / "Gone Body.wav").string();
    // A preset's sample record, as a load writes it.
    ISamplesManager::AudioSample record;
    record.SetPath(gone);
    const std::string bytes = SerializeAudioSample(record);
    mController->SetInternalValue(sampleId, static_cast<uint32_t>(bytes.size()), bytes.data(), 0);
    ASSERT_EQ(popupOf()->GetEntries().size(), 1u);
    EXPECT_EQ(popupOf()->GetEntries()[0].path, gone);
    EXPECT_TRUE(popupOf()->isVisible());

    ASSERT_TRUE(mController->LoadGUI(true)) << mController->GetUIBuilder(0).GetLastError();
    SampleMissingPopup* popup = popupOf();
    ASSERT_NE(popup, nullptr);
    ASSERT_EQ(popup->GetEntries().size(), 1u);
    EXPECT_EQ(popup->GetEntries()[0].sampleId, sampleId);
    EXPECT_TRUE(popup->isVisible());

    const std::string found = (mFolder.GetRoot() / "Found Body.wav").string();
    SampleFileTests::WriteSilentWav(found, 1, 44100, 4410);
    popup->SetDialogLauncher([&](const FileDialogRequest& inRequest, std::function<void(const std::filesystem::path&)> inDone) {
        EXPECT_EQ(inRequest.mTitle, "Locate Sample Gone Body.wav");
        inDone(found);
    });
    popup->Locate(sampleId, gone);
    EXPECT_TRUE(popup->GetEntries().empty());
    EXPECT_FALSE(popup->isVisible());
    std::string resolved;
    auto& manager = *mController->GetSlot(0).mSamplesManager;
    EXPECT_EQ(manager.ResolveSample(manager.GetAudioSample(sampleId), resolved), 0);
    EXPECT_EQ(resolved, found);
}

// On the sample page, a WAV dropped from a file manager becomes the body sample: the audio component
// connected to the editor sounds different from one that kept the shipped body, and the page shows
// the file's waveform (its picture goes to out/sample-page.png).
TEST_F(ComputerKeyboardDisplay, AWavDroppedOnTheSamplePageChangesTheSoundAndShowsItsWaveform)
{
    ASSERT_NO_FATAL_FAILURE(OpenEditor());
    JucedUIBuilder& builder = mController->GetUIBuilder(0);
    SmartComponent* open = builder.FindComponent("Sample Page Open");
    auto* target = dynamic_cast<Norvane::JuceNorvaneLib::FileDropTarget*>(builder.FindComponent("Sample Drop Target"));
    auto* viewer =
        dynamic_cast<Norvane::JuceNorvaneLib::SampleWaveformViewer*>(builder.FindComponent("Sample Waveform"));
    SmartComponent* panel = builder.FindComponent("Sample Page Panel");
    ASSERT_TRUE(open && target && viewer && panel);
    Click(*open);
    ASSERT_TRUE(panel->isShowing());

    // A note on both components; whether they gave the same samples.
    const auto playSame = [&] {
        ComponentTests::HostBlock played;
        ComponentTests::HostBlock reference;
        bool same = true;
        for (int i = 0; i < 24; ++i)
        {
            if (i == 0)
                for (ComponentTests::HostBlock* block : {&played, &reference})
                    block->AddNoteOn(0, 60, 100.0f / 127.0f);
            if (i == 12)
                for (ComponentTests::HostBlock* block : {&played, &reference})
                    block->AddNoteOff(0, 60);
            EXPECT_EQ(Steinberg::kResultOk, mPlayed->Process(played));
            EXPECT_EQ(Steinberg::kResultOk, mReference->Process(reference));
            same = same && played.mLeft == reference.mLeft && played.mRight == reference.mRight;
            played.Clear();
            reference.Clear();
        }
        return same;
    };
    EXPECT_TRUE(playSame()) << "both start with the shipped body";

    // A bright body: decaying noise, 0.2 s.
    const std::string wav = (mFolder.GetRoot() / "Bright Body.wav").string();
    uint32_t seed = 1;
    SampleFileTests::WriteWav(wav, 1, 48000, 9600, [&seed](int64_t inFrame, int) {
        seed = seed * 1664525u + 1013904223u;
        const float noise = static_cast<float>(seed >> 8) / static_cast<float>(1u << 24) * 2.0f - 1.0f;
        return 0.8f * noise * std::exp(-static_cast<float>(inFrame) / 1500.0f);
    });
    juce::StringArray files;
    files.add(juce::String(wav));
    ASSERT_TRUE(target->isInterestedInFileDrag(files));
    target->fileDragEnter(files, 10, 10);
    target->filesDropped(files, 10, 10);
    mHost.Pump();

    // The engine takes the new body on a thread of its own: play until the sound differs.
    bool changed = false;
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (!changed && std::chrono::steady_clock::now() < end)
    {
        mHost.Pump();
        changed = !playSame();
    }
    EXPECT_TRUE(changed) << "the dropped body did not reach the sound";

    viewer->timerCallback(Norvane::JuceNorvaneLib::SampleWaveformViewer::kLoadTimer);
    for (int tick = 0; tick < 11; ++tick)
        viewer->timerCallback(Norvane::JuceNorvaneLib::SampleWaveformViewer::kAnimationTimer);
    EXPECT_EQ(viewer->GetLength(), 9600.0);
    const juce::Image picture = panel->createComponentSnapshot(panel->getLocalBounds(), true, 1.0f);
    const juce::File out = juce::File(BRISQUEL_GALLERY_OUTPUT_DIR).getParentDirectory().getChildFile("sample-page.png");
    out.getParentDirectory().createDirectory(); // a fresh checkout has no output folder yet
    out.deleteFile();
    juce::FileOutputStream stream(out);
    ASSERT_TRUE(stream.openedOk());
    EXPECT_TRUE(juce::PNGImageFormat().writeImageToStream(picture, stream));
}

// COPY keeps the three EQ gains and PASTE writes them back as one undo step; a PASTE before any
// COPY writes nothing.
TEST_F(DemoEditor, TheEqGainsAreCopiedAndPastedBackAsOneUndoStep)
{
    ASSERT_TRUE(mController->LoadGUI(true)) << mController->GetUIBuilder(0).GetLastError();
    auto& builder = mController->GetUIBuilder(0);
    auto& history = mController->GetUndoSystem();
    auto now = std::make_shared<int64_t>(history.Now() + 10'000'000'000);
    history.SetClock([now] { return *now; });
    const auto set = [&](std::vector<double> inValues) { SetEqGains(inValues); };
    const auto values = [&] { return EqGains(); };
    const auto press = [&](const char* inButton) {
        SmartComponent* button = builder.FindComponent(inButton);
        ASSERT_NE(button, nullptr) << inButton;
        DeclarativeUI::SignalSlotEntry signal;
        ASSERT_TRUE(button->GetSignal("MouseUpVoid", signal));
        (*boost::any_cast<DeclarativeUI::SignalVoid*>(signal.mValue))();
        mHost.Pump();
        *now += 1'000'000'000;
    };

    set({0.25, 0.5, 0.75});
    const int32_t steps = history.GetNbTransactions();
    press("EQ Paste Button");
    EXPECT_EQ(values(), (std::vector<double>{0.25, 0.5, 0.75}));
    EXPECT_EQ(history.GetNbTransactions(), steps);

    press("EQ Copy Button");
    set({0.125, 0.875, 0.0});
    const int32_t before = history.GetNbTransactions();
    press("EQ Paste Button");
    EXPECT_EQ(values(), (std::vector<double>{0.25, 0.5, 0.75}));
    EXPECT_FALSE(history.IsInTransaction());
    ASSERT_EQ(history.GetNbTransactions(), before + 1);
    EXPECT_EQ(history.GetTransactionName(before + 1), "Paste EQ Gains");
}

// The A/B switch of the EQ page says which state plays: each click, and the undo of one, turns its
// label and its lit state to the other.
TEST_F(DemoEditorDisplay, TheAbSwitchShowsWhichStatePlays)
{
    ASSERT_NO_FATAL_FAILURE(OpenEditor());
    JucedUIBuilder& builder = mController->GetUIBuilder(0);
    SmartComponent* open = builder.FindComponent("EQ Page Open");
    auto* ab = dynamic_cast<Norvane::JuceNorvaneLib::Button*>(builder.FindComponent("EQ AB Switch"));
    ASSERT_TRUE(open && ab);
    Click(*open);
    ASSERT_TRUE(ab->isShowing());
    auto& history = mController->GetUndoSystem();
    auto now = std::make_shared<int64_t>(history.Now() + 10'000'000'000);
    history.SetClock([now] { return *now; });
    const auto shows = [&](bool inOther) {
        EXPECT_EQ(ab->GetToggleState(), inOther);
        EXPECT_EQ(ab->GetText(), inOther ? "A / [B]" : "[A] / B");
    };
    shows(false);
    Click(*ab);
    shows(true);
    *now += 1'000'000'000;
    Click(*ab);
    shows(false);
    history.Undo();
    mHost.Pump();
    shows(true);
    history.Undo();
    mHost.Pump();
    shows(false);
}

// The EQ page leaves the header uncovered: a band dragged on it is taken back by a click on UNDO and
// made again by one on REDO while the page stays open.
TEST_F(DemoEditorDisplay, UndoAndRedoStayReachableWhileTheEqPageIsOpen)
{
    using Norvane::JuceNorvaneLib::MultiBandEQ;
    ASSERT_NO_FATAL_FAILURE(OpenEditor());
    JucedUIBuilder& builder = mController->GetUIBuilder(0);
    SmartComponent* open = builder.FindComponent("EQ Page Open");
    SmartComponent* page = builder.FindComponent("EQ Page");
    SmartComponent* undo = builder.FindComponent("Undo");
    SmartComponent* redo = builder.FindComponent("Redo");
    auto* curve = dynamic_cast<MultiBandEQ*>(builder.FindComponent("EQ Curve"));
    ASSERT_TRUE(open && page && undo && redo && curve);
    Click(*open);
    ASSERT_TRUE(page->isShowing());
    for (SmartComponent* button : {undo, redo})
    {
        const juce::Point<int> centre = mWindow->getLocalPoint(button, button->getLocalBounds().getCentre());
        EXPECT_EQ(mWindow->getComponentAt(centre), button) << button->getName();
    }

    const uint32_t frequency = IdOf("EQ_Mid_Freq");
    const double before = mController->getParamNormalized(frequency);
    Drag(curve->GetHandle(1), *curve, {curve->getWidth() * 3 / 4, curve->getHeight() / 2});
    const double dragged = mController->getParamNormalized(frequency);
    ASSERT_GT(std::abs(dragged - before), 0.05) << "the drag moved the band";
    Click(*undo);
    EXPECT_TRUE(page->isShowing());
    EXPECT_NEAR(mController->getParamNormalized(frequency), before, 1e-6);
    Click(*redo);
    EXPECT_NEAR(mController->getParamNormalized(frequency), dragged, 1e-6);
}

// An undone shape load (the header's UNDO) gives the editor back the envelope it showed before,
// which is the stored one, whichever shape was on it then and whichever was loaded, without
// rebuilding the page.
TEST_F(DemoEditorDisplay, AnUndoneMsegShapeLoadShowsTheEnvelopeItRestores)
{
    ASSERT_NO_FATAL_FAILURE(OpenEditor());
    JucedUIBuilder& builder = mController->GetUIBuilder(0);
    SmartComponent* tab = builder.FindComponent("MSEG Page Tab");
    auto* editor = dynamic_cast<LoopableMultipointEnvelopEditor*>(builder.FindComponent("MSEG Editor"));
    auto* strip = dynamic_cast<MsegPresetBrowser*>(builder.FindComponent("MSEG Presets"));
    SmartComponent* undo = builder.FindComponent("Undo");
    ASSERT_TRUE(tab && editor && strip && undo);
    testsupport::PeerEvents events(*mWindow);
    const auto click = [&](juce::Component& inTarget) {
        events.Click(inTarget);
        mHost.Pump();
    };
    click(*tab);
    ASSERT_TRUE(editor->isShowing());
    auto& history = mController->GetUndoSystem();
    auto now = std::make_shared<int64_t>(history.Now() + 10'000'000'000);
    history.SetClock([now] { return *now; });
    // What the editor draws, and what the model holds.
    const auto shown = [&] {
        std::vector<float> points{static_cast<float>(editor->GetNbPoints()), static_cast<float>(editor->GetLoopStart()),
                                  static_cast<float>(editor->GetLoopEnd())};
        for (int i = 0; i < editor->GetNbPoints(); ++i)
            points.insert(points.end(), {editor->GetPointX(i), editor->GetPointY(i)});
        return points;
    };
    const auto stored = [&] {
        std::vector<float> points{static_cast<float>(editor->GetNbPointsFromModel()),
                                  static_cast<float>(editor->GetLoopStart()), static_cast<float>(editor->GetLoopEnd())};
        for (int i = 0; i < editor->GetNbPointsFromModel(); ++i)
            points.insert(points.end(), {editor->GetPointXFromModel(i), editor->GetPointYFromModel(i)});
        return points;
    };
    // A click on shape k, the strip scrolled to show it.
    const auto press = [&](int inShape) {
        while (inShape < strip->GetScrollOffset())
            click(*strip->GetScrollLeft());
        while (inShape >= strip->GetScrollOffset() + 4)
            click(*strip->GetScrollRight());
        click(*strip->GetPresetButtons()[static_cast<size_t>(inShape)]);
        *now += 1'000'000'000;
    };
    // The shape on the editor first (-1: the default one), then the one loaded and undone.
    const int n = static_cast<int>(strip->GetPresetButtons().size());
    ASSERT_GE(n, 2);
    for (const int first : {-1, 0, n - 1})
        for (int loaded = 0; loaded < n; ++loaded)
        {
            if (first >= 0)
                press(first);
            const std::vector<float> before = shown();
            press(loaded);
            click(*undo);
            *now += 1'000'000'000;
            EXPECT_EQ(shown(), before) << "shape " << first << ", then " << loaded;
            EXPECT_EQ(shown(), stored()) << "shape " << first << ", then " << loaded;
        }
}

// A user EQ preset deleted from the EQ preset box (its menu's delete mark, then Ok) no longer
// names the box when it was the one shown; a deleted other preset leaves the shown name.
TEST_F(DemoEditorDisplay, TheEqPresetBoxShowsWhatIsCurrentAfterADelete)
{
    ASSERT_NO_FATAL_FAILURE(OpenEditor());
    JucedUIBuilder& builder = mController->GetUIBuilder(0);
    SmartComponent* open = builder.FindComponent("EQ Page Open");
    auto* box = dynamic_cast<LocalPresetComboboxBrowser*>(builder.FindComponent("EQ Presets"));
    auto* popup = dynamic_cast<MessagePopup*>(builder.FindComponent("MessagePopup"));
    ASSERT_TRUE(open && box && popup);
    testsupport::PeerEvents events(*mWindow);
    events.Click(*open);
    mHost.Pump();
    ASSERT_TRUE(box->isShowing());
    // The box's menu, as the click on it builds it; the test answers it.
    juce::PopupMenu menu;
    box->SetMenuLauncher([&](const juce::PopupMenu& inMenu, const juce::PopupMenu::Options&, std::function<void(int)>) {
        menu = inMenu;
    });
    const auto idOf = [&](const std::string& inName) {
        events.Click(*box);
        mHost.Pump();
        for (juce::PopupMenu::MenuItemIterator it(menu); it.next();)
            if (auto* item = dynamic_cast<LocalPresetPopupItem*>(it.getItem().customComponent.get());
                item && item->GetText() == inName)
                return it.getItem().itemID;
        ADD_FAILURE() << "no entry " << inName;
        return 0;
    };
    const auto remove = [&](const std::string& inName) {
        box->HandleMenuResult(idOf(inName), true);
        ASSERT_TRUE(popup->isShowing());
        events.Click(*popup->GetButton(0).button);
        mHost.Pump();
    };
    ASSERT_TRUE(box->SavePreset("Spare", false));
    ASSERT_TRUE(box->SavePreset("Mine", false));
    ASSERT_EQ(box->GetShownText(), "Mine");
    const std::string none = box->GetBrowserAttributes().mNoneText;

    const struct
    {
        const char* mDeleted;
        std::string mShown;
    } cases[] = {{"Spare", "Mine"}, {"Mine", none}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.mDeleted);
        ASSERT_NO_FATAL_FAILURE(remove(c.mDeleted));
        EXPECT_EQ(box->GetShownText(), c.mShown);
        EXPECT_EQ(box->GetCurrentName(), c.mShown == none ? "" : c.mShown);
    }
}

// NOISE in the header opens the second page (pedal and key noises, their tiles side by side) and
// writes the internal page parameter; PLAY brings the play controls back. The picture of the second
// page goes beside the editor's.
TEST_F(DemoEditorDisplay, TheNoiseTabOpensTheSecondPageAndPlayBringsTheControlsBack)
{
    ASSERT_NO_FATAL_FAILURE(OpenEditor());
    JucedUIBuilder& builder = mController->GetUIBuilder(0);
    SmartComponent* controls = builder.FindComponent("Controls");
    SmartComponent* noise = builder.FindComponent("Noise Page");
    SmartComponent* noiseTab = builder.FindComponent("Noise Page Tab");
    SmartComponent* playTab = builder.FindComponent("Play Page Tab");
    ASSERT_TRUE(controls && noise && noiseTab && playTab);
    auto* pages = dynamic_cast<Norvane::JuceNorvaneLib::TabbedGroupControlled*>(
        builder.GetContext().FindAction("Editor Pages"));
    ASSERT_NE(pages, nullptr);
    EXPECT_TRUE(controls->isVisible());
    EXPECT_FALSE(noise->isVisible());

    Click(*noiseTab);
    EXPECT_FALSE(controls->isVisible());
    EXPECT_TRUE(noise->isVisible());
    EXPECT_EQ(pages->GetIndexFromParameter(), 1);
    // The layout keeps the tiles of a row side by side, the gaps between them.
    SmartComponent* link = builder.FindComponent("Link Pedal Noises Tile");
    SmartComponent* press = builder.FindComponent("Pedal Press Noise Tile");
    SmartComponent* release = builder.FindComponent("Pedal Release Noise Tile");
    ASSERT_TRUE(link && press && release);
    EXPECT_EQ(link->getX(), 0);
    EXPECT_GT(press->getX(), link->getRight());
    EXPECT_GT(release->getX(), press->getRight());
    EXPECT_EQ(press->getY(), link->getY());

    SmartComponent* view = builder.GetRootComponent();
    const juce::Image picture = view->createComponentSnapshot(view->getLocalBounds(), true, 1.0f);
    const juce::File out = juce::File(BRISQUEL_GALLERY_OUTPUT_DIR).getParentDirectory().getChildFile("editor-page2.png");
    out.getParentDirectory().createDirectory();
    out.deleteFile();
    juce::FileOutputStream stream(out);
    ASSERT_TRUE(stream.openedOk());
    EXPECT_TRUE(juce::PNGImageFormat().writeImageToStream(picture, stream));

    Click(*playTab);
    EXPECT_TRUE(controls->isVisible());
    EXPECT_FALSE(noise->isVisible());
    EXPECT_EQ(pages->GetIndexFromParameter(), 0);
}

// MSEG in the header opens the envelope page: the ruler, the loopable editor over the internal MSEG
// parameters' defaults (five points, looping from point 2 to 3), its shape tool, LOOP and the preset
// strip.
// The strip scrolls; a click on a shape loads its points as one undo step and the points travel
// with the instrument's preset. Dragging a point moves it through its own parameters, each write a
// closed gesture. The page's picture goes to out/mseg-demo-page.png.
TEST_F(DemoEditorDisplay, TheMsegTabOpensTheEnvelopePageAndADraggedPointWritesBalancedGestures)
{
    ASSERT_NO_FATAL_FAILURE(OpenEditor());
    JucedUIBuilder& builder = mController->GetUIBuilder(0);
    SmartComponent* page = builder.FindComponent("MSEG Page");
    SmartComponent* tab = builder.FindComponent("MSEG Page Tab");
    SmartComponent* controls = builder.FindComponent("Controls");
    auto* editor = dynamic_cast<LoopableMultipointEnvelopEditor*>(builder.FindComponent("MSEG Editor"));
    auto* strip = dynamic_cast<MsegPresetBrowser*>(builder.FindComponent("MSEG Presets"));
    ASSERT_TRUE(page && tab && controls && editor && strip);
    ASSERT_NE(dynamic_cast<SyncedTimeRuler*>(builder.FindComponent("MSEG Ruler")), nullptr);
    ASSERT_NE(dynamic_cast<MsegShapeDrawer*>(builder.FindComponent("MSEG Drawer")), nullptr);
    auto* pages = dynamic_cast<Norvane::JuceNorvaneLib::TabbedGroupControlled*>(
        builder.GetContext().FindAction("Editor Pages"));
    ASSERT_NE(pages, nullptr);
    EXPECT_FALSE(page->isVisible());

    Click(*tab);
    EXPECT_TRUE(page->isVisible());
    EXPECT_FALSE(controls->isVisible());
    EXPECT_EQ(pages->GetIndexFromParameter(), 2);
    ASSERT_EQ(editor->GetNbPoints(), 5);
    EXPECT_EQ(editor->GetMaxPoints(), 8);
    EXPECT_TRUE(editor->IsLoopMode());
    EXPECT_EQ(editor->GetLoopStart(), 2);
    EXPECT_EQ(editor->GetLoopEnd(), 3);
    EXPECT_FLOAT_EQ(editor->GetPointX(1), 0.15f);
    EXPECT_FLOAT_EQ(editor->GetPointY(1), 1.0f);

    const auto id = [&](const std::string& inName) {
        bool internal = true;
        const int32_t found = builder.GetContext().mParamNameToId("", inName, internal);
        EXPECT_NE(found, -1) << inName;
        return found;
    };
    const auto value = [&](const std::string& inName) {
        return editor->GetParameterController(id(inName))->GetValue();
    };
    // The strip shows four of its six presets in its slots and scrolls.
    const auto shown = [&] {
        int count = 0;
        for (SmartComponent* button : strip->GetPresetButtons())
            count += button->isVisible() && !button->getBounds().isEmpty();
        return count;
    };
    ASSERT_EQ(strip->GetPresetButtons().size(), 6u);
    EXPECT_EQ(shown(), 4);
    Click(*strip->GetScrollRight());
    EXPECT_EQ(strip->GetScrollOffset(), 1);
    EXPECT_EQ(shown(), 4);
    EXPECT_FALSE(strip->GetPresetButtons()[0]->isVisible());
    // TRIANGLE: three points, the loop over all of them, one undo step that undo and redo replay.
    auto& history = mController->GetUndoSystem();
    auto now = std::make_shared<int64_t>(history.Now() + 10'000'000'000);
    history.SetClock([now] { return *now; });
    const int32_t before = history.GetNbTransactions();
    Click(*strip->GetPresetButtons()[2]);
    auto* popup = dynamic_cast<MessagePopup*>(builder.FindComponent("MessagePopup"));
    ASSERT_NE(popup, nullptr);
    EXPECT_FALSE(popup->isVisible());
    const auto isTriangle = [&] {
        return editor->GetNbPoints() == 3 && editor->GetPointX(1) == 0.5f && editor->GetPointY(1) == 1.0f &&
               editor->GetPointX(2) == 1.0f && editor->GetPointY(2) == 0.0f && editor->GetLoopStart() == 0 &&
               editor->GetLoopEnd() == 1;
    };
    EXPECT_TRUE(isTriangle()) << editor->GetNbPoints();
    EXPECT_FLOAT_EQ(value("MSEG X1"), 0.5f);
    ASSERT_EQ(history.GetNbTransactions(), before + 1);
    EXPECT_EQ(history.GetTransactionName(before + 1), "MSEG Envelope : Preset Load");
    EXPECT_FALSE(history.IsInTransaction());
    *now += 1'000'000'000;
    history.Undo();
    mHost.Pump();
    EXPECT_EQ(editor->GetNbPoints(), 5);
    EXPECT_FLOAT_EQ(editor->GetPointX(1), 0.15f);
    history.Redo();
    mHost.Pump();
    EXPECT_TRUE(isTriangle()) << editor->GetNbPoints();
    // The shape is part of the instrument's preset (and so of its state).
    EXPECT_FLOAT_EQ(mController->GetPresetManager()->GetCurrentPresetData().mFloatMap["MSEG X1"], 0.5f);
    // The host's state keeps the shape: a project saved now reopens with it, even after the points
    // changed in between. A state from before the MSEG page (no MSEG values) gives the default shape.
    testsupport::HostStream saved;
    ASSERT_EQ(mController->getState(&saved), Steinberg::kResultOk);
    history.Undo();
    mHost.Pump();
    ASSERT_EQ(editor->GetNbPoints(), 5);
    testsupport::HostStream reopened(saved.mWritten);
    ASSERT_EQ(mController->setState(&reopened), Steinberg::kResultOk);
    mHost.Pump();
    EXPECT_TRUE(isTriangle()) << editor->GetNbPoints();
    PresetData older = mController->GetPresetManager()->GetCurrentPresetData();
    for (auto entry = older.mFloatMap.begin(); entry != older.mFloatMap.end();)
        entry = entry->first.rfind("MSEG", 0) == 0 || entry->first == "EnvelopLastActivePointIndex"
                    ? older.mFloatMap.erase(entry)
                    : std::next(entry);
    ASSERT_EQ(mController->setStateFromPresetData(older, true, true), Steinberg::kResultOk);
    mHost.Pump();
    EXPECT_EQ(editor->GetNbPoints(), 5);
    EXPECT_FLOAT_EQ(value("MSEG X1"), 0.15f);
    testsupport::HostStream again(saved.mWritten);
    ASSERT_EQ(mController->setState(&again), Steinberg::kResultOk);
    mHost.Pump();
    EXPECT_TRUE(isTriangle()) << editor->GetNbPoints();

    // LOOP switches the editor to a sustain point and back, its text following.
    auto* loop = dynamic_cast<Norvane::JuceNorvaneLib::Button*>(builder.FindComponent("MSEG Loop Control"));
    ASSERT_NE(loop, nullptr);
    EXPECT_TRUE(loop->GetToggleState());
    EXPECT_EQ(loop->GetText(), "LOOP");
    Click(*loop);
    EXPECT_FALSE(editor->IsLoopMode());
    EXPECT_EQ(loop->GetText(), "SUSTAIN");
    Click(*loop);
    EXPECT_TRUE(editor->IsLoopMode());
    EXPECT_EQ(loop->GetText(), "LOOP");

    // The picture with the pointer moved off the controls, so that none shows its hover look.
    mPeer->handleMouseEvent(juce::MouseInputSource::InputSourceType::mouse, {2.0f, 2.0f}, {},
                            juce::MouseInputSource::defaultPressure, juce::MouseInputSource::defaultOrientation,
                            juce::Time::currentTimeMillis());
    mHost.Pump();
    SmartComponent* view = builder.GetRootComponent();
    const juce::Image picture = view->createComponentSnapshot(view->getLocalBounds(), true, 1.0f);
    const juce::File out = juce::File(BRISQUEL_GALLERY_OUTPUT_DIR).getParentDirectory().getChildFile("mseg-demo-page.png");
    out.getParentDirectory().createDirectory();
    out.deleteFile();
    juce::FileOutputStream stream(out);
    ASSERT_TRUE(stream.openedOk());
    EXPECT_TRUE(juce::PNGImageFormat().writeImageToStream(picture, stream));

    // The triangle's top (point 1) dragged right and down under the mouse, as the display delivers it.
    const float x1Before = value("MSEG X1");
    const float y1Before = value("MSEG Y1");
    EditRecorder recorder;
    mController->SetEditObserver(&recorder);
    DraggablePoint* point = editor->GetPoint(1);
    ASSERT_NE(point, nullptr);
    const juce::Point<int> from = editor->GetPointCentre(1);
    Drag(*point, *editor, from + juce::Point<int>(editor->getWidth() / 20, editor->getHeight() / 5));
    mController->SetEditObserver(nullptr);

    EXPECT_GT(value("MSEG X1"), x1Before + 0.01f);
    EXPECT_LT(value("MSEG Y1"), y1Before - 0.05f);
    EXPECT_LT(value("MSEG X1"), value("MSEG X2"));
    EXPECT_FLOAT_EQ(editor->GetPointX(1), value("MSEG X1"));
    std::set<uint32_t> touched;
    for (const auto& [kind, param] : recorder.mCalls)
        touched.insert(param);
    EXPECT_TRUE(touched.count(static_cast<uint32_t>(id("MSEG X1"))) && touched.count(static_cast<uint32_t>(id("MSEG Y1"))));
    for (uint32_t id : touched)
        EXPECT_EQ("", Unbalanced(recorder.mCalls, id, false)) << id;
}

// A press on an MSEG preset or on a shape of the shape tool, released elsewhere, is no click: the
// user's envelope and the chosen shape stay; the same press released on the label still acts.
TEST_F(DemoEditorDisplay, AnMsegPresetOrShapePressedAndReleasedElsewhereDoesNothing)
{
    ASSERT_NO_FATAL_FAILURE(OpenEditor());
    JucedUIBuilder& builder = mController->GetUIBuilder(0);
    SmartComponent* tab = builder.FindComponent("MSEG Page Tab");
    auto* editor = dynamic_cast<LoopableMultipointEnvelopEditor*>(builder.FindComponent("MSEG Editor"));
    auto* strip = dynamic_cast<MsegPresetBrowser*>(builder.FindComponent("MSEG Presets"));
    auto* tool = dynamic_cast<MsegShapeTool*>(builder.FindComponent("MSEG Shape Tool"));
    ASSERT_TRUE(tab && editor && strip && tool);
    Click(*tab);
    ASSERT_EQ(editor->GetNbPoints(), 5);
    ASSERT_EQ(tool->GetShapeButtons().size(), 3u);
    ASSERT_GE(strip->GetPresetButtons().size(), 3u);
    SmartComponent* triangle = strip->GetPresetButtons()[2];
    SmartComponent* shape = tool->GetShapeButtons()[1];
    const int shapeBefore = tool->GetSelectedShape();
    ASSERT_NE(shapeBefore, 1);
    testsupport::PeerEvents events(*mWindow);
    // Released over the editor's middle, away from both labels.
    const auto elsewhere = [&](SmartComponent& inLabel) {
        return inLabel.getLocalPoint(editor, editor->getLocalBounds().getCentre().toFloat());
    };
    const auto pressAndReleaseElsewhere = [&](SmartComponent& inLabel) {
        ASSERT_TRUE(inLabel.isShowing()) << inLabel.getName();
        ASSERT_FALSE(inLabel.getLocalBounds().toFloat().contains(elsewhere(inLabel)));
        events.DragFromTo(inLabel, testsupport::PeerEvents::Centre(inLabel), elsewhere(inLabel), 4);
        events.Pause();
        mHost.Pump();
    };
    pressAndReleaseElsewhere(*triangle);
    EXPECT_EQ(editor->GetNbPoints(), 5);
    EXPECT_FLOAT_EQ(editor->GetPointX(1), 0.15f);

    // The shape tool shows over the envelope while Shift is held.
    const auto holdShift = [&](bool inDown) {
        const juce::ModifierKeys keys = inDown ? juce::ModifierKeys::shiftModifier : 0;
        events.HoldKeys(keys);
        juce::ModifierKeys::currentModifiers = keys;
        mPeer->handleModifierKeysChange();
        mHost.Pump();
    };
    events.Move(*editor, {30.0f, 30.0f});
    holdShift(true);
    events.Move(*editor, {32.0f, 32.0f});
    mHost.Pump();
    pressAndReleaseElsewhere(*shape);
    EXPECT_EQ(tool->GetSelectedShape(), shapeBefore);
    events.Click(*shape);
    EXPECT_EQ(tool->GetSelectedShape(), 1);
    holdShift(false);

    events.Click(*triangle);
    mHost.Pump();
    EXPECT_EQ(editor->GetNbPoints(), 3);
}

namespace {

// The EQ page of the shipped editor in front of two audio components: what the controller's edits
// do to the sound, compared with a component that did not get them.
class EqPageDisplay : public ComputerKeyboardDisplay
{
protected:
    // The values the controller sent its host since the last call, the last one of each parameter.
    std::map<uint32_t, double> TakeEdits()
    {
        std::map<uint32_t, double> values;
        for (const auto& edit : EditsOfKind(mHost.Handler(), Norvane::TestHost::ComponentHandler::Kind::PerformEdit))
            values[edit.mId] = edit.mValue;
        mHost.Handler().Clear();
        return values;
    }

    // Both components play the same two notes for a second; their left channels.
    std::pair<std::vector<float>, std::vector<float>> Play(const std::map<uint32_t, double>& inPlayed,
                                                           const std::map<uint32_t, double>& inReference)
    {
        std::vector<float> played, reference;
        ComponentTests::HostBlock playedBlock;
        ComponentTests::HostBlock referenceBlock;
        for (const auto& [id, value] : inPlayed)
            playedBlock.AddPoint(id, 0, value);
        for (const auto& [id, value] : inReference)
            referenceBlock.AddPoint(id, 0, value);
        for (int block = 0; played.size() < 48000; ++block)
        {
            for (ComponentTests::HostBlock* b : {&playedBlock, &referenceBlock})
                if (block == 1)
                    for (int16_t note : {kLowNote, kHighNote})
                        b->AddNoteOn(0, note, 0.7f);
            EXPECT_EQ(Steinberg::kResultOk, mPlayed->Process(playedBlock));
            EXPECT_EQ(Steinberg::kResultOk, mReference->Process(referenceBlock));
            played.insert(played.end(), playedBlock.mLeft.begin(), playedBlock.mLeft.end());
            reference.insert(reference.end(), referenceBlock.mLeft.begin(), referenceBlock.mLeft.end());
            playedBlock.Clear();
            referenceBlock.Clear();
        }
        return {played, reference};
    }

    // The energy of a Hann-windowed signal within 40 Hz of inHertz (Goertzel every 2 Hz).
    static double BandEnergy(const std::vector<float>& inSignal, double inHertz)
    {
        const double pi = juce::MathConstants<double>::pi;
        const auto n = static_cast<double>(inSignal.size());
        double energy = 0.0;
        for (double f = inHertz - 40.0; f <= inHertz + 40.0; f += 2.0)
        {
            const double coefficient = 2.0 * std::cos(2.0 * pi * f / 48000.0);
            double s1 = 0.0, s2 = 0.0;
            for (size_t i = 0; i < inSignal.size(); ++i)
            {
                const double window = 0.5 - 0.5 * std::cos(2.0 * pi * static_cast<double>(i) / n);
                const double s0 = window * inSignal[i] + coefficient * s1 - s2;
                s2 = s1;
                s1 = s0;
            }
            energy += s1 * s1 + s2 * s2 - coefficient * s1 * s2;
        }
        return energy;
    }

    // The curve's level of a band in dB at the column nearest inHertz.
    static double CurveDb(Norvane::JuceNorvaneLib::MultiBandEQ& inCurve, std::size_t inBand, double inHertz)
    {
        const std::vector<float>& columns = inCurve.GetColumnFrequencies();
        std::size_t nearest = 0;
        for (std::size_t c = 0; c < columns.size(); ++c)
            if (std::abs(std::log(columns[c] / inHertz)) < std::abs(std::log(columns[nearest] / inHertz)))
                nearest = c;
        return 20.0 * std::log10(inCurve.GetBand(inBand).GetMagnitudes()[nearest]);
    }

    static constexpr int16_t kLowNote = 71;   // B4, 494 Hz
    static constexpr int16_t kHighNote = 107; // B7, 3951 Hz
};

} // namespace

// Dragging the middle band's handle on the EQ page from 500 Hz to 4 kHz (at +12 dB) moves the boost
// of the rendered sound where the curve moves it: up by about 10 dB at the high note's fundamental,
// down by as much at the low note's. The page's picture goes to out/eq-page.png.
TEST_F(EqPageDisplay, MovingTheMiddleBandsHandleMovesTheBoostWhereTheCurveSays)
{
    using Norvane::JuceNorvaneLib::MultiBandEQ;
    ASSERT_NO_FATAL_FAILURE(OpenEditor());
    JucedUIBuilder& builder = mController->GetUIBuilder(0);
    SmartComponent* open = builder.FindComponent("EQ Page Open");
    SmartComponent* panel = builder.FindComponent("EQ Page Panel");
    auto* curve = dynamic_cast<MultiBandEQ*>(builder.FindComponent("EQ Curve"));
    ASSERT_TRUE(open && panel && curve);
    Click(*open);
    ASSERT_TRUE(panel->isShowing());
    ASSERT_EQ(curve->GetBandCount(), 3u);
    EXPECT_EQ(curve->GetBand(1).GetFreqId(), static_cast<int32_t>(IdOf("EQ_Mid_Freq")));
    EXPECT_EQ(curve->GetBand(1).GetQId(), static_cast<int32_t>(IdOf("EQ_Mid_Q")));
    EXPECT_NEAR(curve->GetBand(1).GetFrequency(), 1200.0f, 1.0f) << "the band reads its default";
    mHost.Handler().Clear();

    const int w = curve->getWidth();
    const int h = curve->getHeight();
    const auto column = [&](float inHertz) {
        return static_cast<int>(std::lround((w - 1) * curve->GetFrequencyAxis().PlainToNormalized(inHertz)));
    };
    const int row = static_cast<int>(std::lround((1.0 - (12.0 + 15.0) / 30.0) * (h - 1))); // +12 dB
    Drag(curve->GetHandle(1), *curve, {column(500.0f), row});
    const std::map<uint32_t, double> atFiveHundred = TakeEdits();
    ASSERT_EQ(atFiveHundred.count(IdOf("EQ_Mid_Freq")), 1u) << "the drag wrote the band's frequency";
    EXPECT_NEAR(curve->GetBand(1).GetFrequency(), 500.0f, 10.0f);
    EXPECT_NEAR(curve->GetBand(1).GetGain(), 12.0f, 0.3f);
    const double lowBefore = CurveDb(*curve, 1, 494.0);
    const double highBefore = CurveDb(*curve, 1, 3951.0);

    Drag(curve->GetHandle(1), *curve, {column(4000.0f), row});
    std::map<uint32_t, double> atFourThousand = atFiveHundred;
    for (const auto& [id, value] : TakeEdits())
        atFourThousand[id] = value;
    EXPECT_NEAR(curve->GetBand(1).GetFrequency(), 4000.0f, 60.0f);
    const double lowAfter = CurveDb(*curve, 1, 494.0);
    const double highAfter = CurveDb(*curve, 1, 3951.0);
    ASSERT_GT(highAfter - highBefore, 8.0) << "the curve itself moved the boost";

    // The same notes on a component at 500 Hz and on one at 4 kHz.
    const auto [played, reference] = Play(atFourThousand, atFiveHundred);
    const auto ratioDb = [&](double inHertz) {
        return 10.0 * std::log10(BandEnergy(played, inHertz) / BandEnergy(reference, inHertz));
    };
    EXPECT_NEAR(ratioDb(3951.0), highAfter - highBefore, 2.5);
    EXPECT_NEAR(ratioDb(494.0), lowAfter - lowBefore, 2.5);

    const juce::Image picture = panel->createComponentSnapshot(panel->getLocalBounds(), true, 1.0f);
    const juce::File out = juce::File(BRISQUEL_GALLERY_OUTPUT_DIR).getParentDirectory().getChildFile("eq-page.png");
    out.getParentDirectory().createDirectory();
    out.deleteFile();
    juce::FileOutputStream stream(out);
    ASSERT_TRUE(stream.openedOk());
    EXPECT_TRUE(juce::PNGImageFormat().writeImageToStream(picture, stream));
}

// The shipped factory presets carry sound design tips: with the initial preset loaded, "Show Tips"
// lights the tone's frame and draws the marked range on its knob.
TEST_F(DemoEditor, ShowTipsShowsTheTipOfTheInitialFactoryPreset)
{
    using Norvane::JuceNorvaneLib::HighlightContainer;
    using Norvane::JuceNorvaneLib::HighlightMenu;
    ASSERT_TRUE(mController->LoadGUI(true)) << mController->GetUIBuilder(0).GetLastError();
    JucedUIBuilder& builder = mController->GetUIBuilder(0);
    auto* menu = dynamic_cast<HighlightMenu*>(builder.FindComponent("Tips Menu"));
    auto* container = dynamic_cast<HighlightContainer*>(builder.FindComponent("Tone Control bg"));
    SmartComponent* knob = builder.FindComponent("Tone Control");
    ASSERT_NE(menu, nullptr);
    ASSERT_NE(container, nullptr);
    ASSERT_NE(knob, nullptr);
    PresetData preset;
    ASSERT_TRUE(PresetData::ReadPresetFile(std::string(BRISQUEL_PRODUCT_RESOURCES_DIR) +
                                               "/presets/Brisquel 2/Factory/Factory/Concert Grand",
                                           preset, false, false));
    ASSERT_TRUE(mController->GetPresetManager()->Load(preset, 0));
    mHost.Pump();
    const juce::Image hidden = knob->createComponentSnapshot(knob->getLocalBounds(), true, 1.0f);
    EXPECT_FALSE(container->IsLit());

    menu->HandleMenuResult(HighlightMenu::kShowTips);
    mHost.Pump();
    EXPECT_TRUE(container->IsLit()) << "the initial preset carries no tip on the tone";
    const juce::Image shown = knob->createComponentSnapshot(knob->getLocalBounds(), true, 1.0f);
    EXPECT_GT(ChangedPixels(hidden, shown), 50) << "the knob draws no marked range";
    menu->HandleMenuResult(HighlightMenu::kShowTips);
    mHost.Pump();
}

// The MSEG page's envelope always shows its whole length, so its bar ruler offers no zoom: a
// vertical drag of 60 px in the ruler's band leaves it as wide as the envelope under it, its bars
// over the envelope's.
TEST_F(DemoEditorDisplay, TheMsegRulerStaysOverTheWholeEnvelope)
{
    ASSERT_NO_FATAL_FAILURE(OpenEditor());
    JucedUIBuilder& builder = mController->GetUIBuilder(0);
    SmartComponent* tab = builder.FindComponent("MSEG Page Tab");
    SmartComponent* frame = builder.FindComponent("MSEG Ruler Frame");
    auto* ruler = dynamic_cast<SyncedTimeRuler*>(builder.FindComponent("MSEG Ruler"));
    auto* editor = dynamic_cast<LoopableMultipointEnvelopEditor*>(builder.FindComponent("MSEG Editor"));
    ASSERT_TRUE(tab && frame && ruler && editor);
    Click(*tab);
    ASSERT_TRUE(ruler->isShowing());
    const int width = ruler->getWidth();
    EXPECT_EQ(width, editor->getWidth());
    const juce::Point<int> centre = frame->getLocalBounds().getCentre();
    Drag(*ruler, *frame, {centre.x, centre.y + 60});
    EXPECT_EQ(ruler->getWidth(), width);
    EXPECT_EQ(ruler->getX(), 0);
    EXPECT_FLOAT_EQ(ruler->GetZoom(), 1.0f);
}

// Under a display, the sound design tips of the shipped editor: the tips menu turns editing on, which
// shows the cover; the tone's bulb asks the knob for a tip round its value, which the cover leaves
// uncovered; "Remove All", confirmed in the message popup, removes it. The editor destroyed while the
// tone's container is hovered leaves no listener with the desktop.
TEST_F(DemoEditorDisplay, TheTipsMenuTheBulbAndTheCover)
{
    using Norvane::JuceNorvaneLib::HighlightContainer;
    using Norvane::JuceNorvaneLib::HighlightMenu;
    using Norvane::JuceNorvaneLib::HighlightOverlay;
    ASSERT_NO_FATAL_FAILURE(OpenEditor());
    JucedUIBuilder& builder = mController->GetUIBuilder(0);
    auto* menu = dynamic_cast<HighlightMenu*>(builder.FindComponent("Tips Menu"));
    auto* container = dynamic_cast<HighlightContainer*>(builder.FindComponent("Tone Control bg"));
    auto* overlay = dynamic_cast<HighlightOverlay*>(builder.FindComponent("Highlight Overlay"));
    auto* popup = dynamic_cast<MessagePopup*>(builder.FindComponent("MessagePopup"));
    ASSERT_NE(menu, nullptr);
    ASSERT_NE(container, nullptr);
    ASSERT_NE(overlay, nullptr);
    ASSERT_NE(popup, nullptr);
    EXPECT_EQ(overlay->GetContainers(), std::vector<HighlightContainer*>{container});
    EXPECT_FALSE(overlay->isVisible());
    const auto tip = [&] {
        uint32_t size = 0;
        const void* data = nullptr;
        mController->GetInternalValue(IdOf("Tone Tip"), size, data);
        float bounds[2] = {0.0f, 0.0f};
        if (size == 8 && data)
            std::memcpy(bounds, data, 8);
        return std::make_pair(bounds[0], bounds[1]);
    };

    // "Show Tips" lights the button; chosen again, it puts it out.
    const auto picture = [&] { return menu->createComponentSnapshot(menu->getLocalBounds(), true, 1.0f).getPixelAt(4, menu->getHeight() / 2); };
    const juce::Colour unlit = picture();
    menu->HandleMenuResult(HighlightMenu::kShowTips);
    mHost.Pump();
    EXPECT_TRUE(menu->GetToggleState());
    EXPECT_FALSE(SameColour(unlit, picture())) << "lit while the tips show";
    menu->HandleMenuResult(HighlightMenu::kShowTips);
    mHost.Pump();
    EXPECT_FALSE(menu->GetToggleState());
    EXPECT_TRUE(SameColour(unlit, picture()));

    // The menu opens at its button; editing shows the tips and the cover.
    // (On a loaded machine the menu's window may come up only after a few turns of the loop.)
    menu->ShowTipsMenu();
    bool dismissed = false;
    for (int i = 0; i < 50 && !dismissed; ++i)
    {
        mHost.Pump();
        juce::MessageManager::getInstance()->runDispatchLoopUntil(20);
        dismissed = juce::PopupMenu::dismissAllActiveMenus();
    }
    EXPECT_TRUE(dismissed);
    mHost.Pump();
    menu->HandleMenuResult(HighlightMenu::kEditTips);
    mHost.Pump();
    EXPECT_TRUE(menu->GetToggleState());
    EXPECT_TRUE(overlay->isVisible());

    // The bulb shows while the pointer is over the control; a click on it makes the tip.
    container->SetMouseInside(true);
    ASSERT_TRUE(container->GetEditButton()->isVisible());
    Click(*container->GetEditButton());
    EXPECT_TRUE(container->GetEditButton()->GetToggleState());
    const float brightness = static_cast<float>(mController->getParamNormalized(IdOf("Brightness")));
    EXPECT_NEAR(tip().first, brightness, 1e-6f);
    EXPECT_NEAR(tip().second, std::min(brightness + 0.25f, 1.0f), 1e-6f);
    EXPECT_TRUE(container->IsLit());
    const juce::Rectangle<int> inOverlay = overlay->getLocalArea(container, container->getLocalBounds());
    EXPECT_FALSE(overlay->GetUncoveredArea().intersectsRectangle(inOverlay));

    // "Remove All", confirmed.
    menu->HandleMenuResult(HighlightMenu::kRemoveAll);
    mHost.Pump();
    EXPECT_TRUE(popup->isVisible());
    ASSERT_TRUE(popup->GetButton(0).callback);
    EXPECT_TRUE(popup->GetButton(0).callback());
    mHost.Pump();
    EXPECT_EQ(tip(), std::make_pair(-1.0f, -1.0f));
    EXPECT_FALSE(container->IsLit());
}

// The tips' cover goes on a click on what it covers (which the control under it never gets) and on
// Escape: the tips are hidden; a click on a control it leaves uncovered still reaches that control.
TEST_F(DemoEditorDisplay, TheTipsCoverClosesOnAClickAndOnEscape)
{
    using Norvane::JuceNorvaneLib::HighlightContainer;
    using Norvane::JuceNorvaneLib::HighlightMenu;
    ASSERT_NO_FATAL_FAILURE(OpenEditor());
    JucedUIBuilder& builder = mController->GetUIBuilder(0);
    auto* menu = dynamic_cast<HighlightMenu*>(builder.FindComponent("Tips Menu"));
    auto* container = dynamic_cast<HighlightContainer*>(builder.FindComponent("Tone Control bg"));
    SmartComponent* overlay = builder.FindComponent("Highlight Overlay");
    SmartComponent* covered = builder.FindComponent("Sustain Control");
    ASSERT_TRUE(menu && container && overlay && covered);
    const uint32_t sustain = IdOf("VST3_CtrlSustainOnOff");
    const std::pair<const char*, std::function<void()>> dismissals[] = {
        {"a click on the cover", [&] { Click(*covered); }},
        {"Escape", [&] {
             mPeer->handleKeyPress(juce::KeyPress(juce::KeyPress::escapeKey, {}, 0));
             mHost.Pump();
         }},
    };
    for (const auto& [name, dismiss] : dismissals)
    {
        SCOPED_TRACE(name);
        menu->HandleMenuResult(HighlightMenu::kEditTips);
        mHost.Pump();
        ASSERT_TRUE(overlay->isShowing());
        // The lit control's bulb takes its click through the cover.
        container->SetMouseInside(true);
        ASSERT_TRUE(container->GetEditButton()->isVisible());
        const bool tipped = container->GetEditButton()->GetToggleState();
        Click(*container->GetEditButton());
        EXPECT_NE(container->GetEditButton()->GetToggleState(), tipped);
        EXPECT_TRUE(overlay->isShowing());

        const double before = mController->getParamNormalized(sustain);
        dismiss();
        EXPECT_FALSE(overlay->isVisible());
        EXPECT_FALSE(menu->GetToggleState()) << "the tips are hidden";
        EXPECT_EQ(mController->getParamNormalized(sustain), before) << "the covered switch got no click";
    }
}

// The quick tour goes back a step with its BACK button and with the Left key; its last step offers
// one way out, labelled once.
TEST_F(DemoEditorDisplay, TheQuickTourGoesBackAndItsLastStepHasOneClose)
{
    ASSERT_NO_FATAL_FAILURE(OpenEditor());
    JucedUIBuilder& builder = mController->GetUIBuilder(0);
    auto* tutorial = dynamic_cast<TutorialAction*>(builder.FindAction("TutorialAction"));
    SmartComponent* next = builder.FindComponent("tuto_TextBox_Next");
    SmartComponent* close = builder.FindComponent("tuto_TextBox_Close");
    SmartComponent* title = builder.FindComponent("tuto_TextBox_Title");
    SmartComponent* back = builder.FindComponent("tuto_TextBox_Back");
    ASSERT_TRUE(tutorial && next && close && title);
    ASSERT_NE(back, nullptr) << "the bubble has a BACK button";
    tutorial->StartTutorial(0);
    mHost.Pump();
    const std::vector<TutorialAction::Step> steps = tutorial->GetWorkingSteps();
    ASSERT_GE(steps.size(), 3u);
    const auto on = [&](std::size_t inStep) {
        EXPECT_EQ(title->GetText(), steps[inStep].mTitle);
        EXPECT_EQ(tutorial->GetCurrentStepIndex(), static_cast<int>(inStep));
    };
    on(0);
    EXPECT_FALSE(back->isShowing()) << "nothing to go back to";
    Click(*next);
    Click(*next);
    on(2);
    ASSERT_TRUE(back->isShowing());
    Click(*back);
    on(1);
    mPeer->handleKeyPress(juce::KeyPress(juce::KeyPress::leftKey, {}, 0));
    mHost.Pump();
    on(0);

    // The last step: its Next reads "Close" and is the only close label shown.
    while (tutorial->GetCurrentStepIndex() + 1 < static_cast<int>(steps.size()))
        Click(*next);
    on(steps.size() - 1);
    std::vector<std::string> closeLabels;
    for (SmartComponent* button : {back, close, next})
        if (button->isShowing() && juce::String(button->GetText()).equalsIgnoreCase("close"))
            closeLabels.push_back(button->GetText());
    EXPECT_EQ(closeLabels, std::vector<std::string>{"Close"});
    // Back from the last step: Next reads its own text again and CLOSE is back.
    Click(*back);
    on(steps.size() - 2);
    EXPECT_EQ(next->GetText(), "NEXT");
    EXPECT_TRUE(close->isShowing());
}

// A file dropped on the sample page's waveform is handled as one dropped on the page's drop target:
// a WAV becomes the body sample; a text file is refused with the loader's message and changes nothing.
TEST_F(DemoEditorDisplay, AFileDroppedOnTheSampleWaveformIsLoadedOrRefusedWithAMessage)
{
    ASSERT_NO_FATAL_FAILURE(OpenEditor());
    JucedUIBuilder& builder = mController->GetUIBuilder(0);
    SmartComponent* open = builder.FindComponent("Sample Page Open");
    SmartComponent* waveform = builder.FindComponent("Sample Waveform");
    auto* popup = dynamic_cast<MessagePopup*>(builder.FindComponent("MessagePopup"));
    ASSERT_TRUE(open && waveform && popup);
    Click(*open);
    ASSERT_TRUE(waveform->isShowing());
    uint32_t pathId = 0;
    ASSERT_TRUE(mController->GetDescProxy().FindParamIdByName(0, "Body Sample Path", pathId));
    const auto bodyPath = [&] {
        uint32_t size = 0;
        const void* data = nullptr;
        mController->GetInternalValue(pathId, size, data);
        const auto* text = static_cast<const char*>(data);
        return text ? std::string(text, strnlen(text, size)) : std::string();
    };
    // A drag from a file manager over the waveform's middle, released there.
    const auto drop = [&](const std::string& inPath) {
        juce::ComponentPeer::DragInfo drag;
        drag.files.add(juce::String(inPath));
        drag.position = mWindow->getLocalPoint(waveform, waveform->getLocalBounds().getCentre());
        const bool accepted = mPeer->handleDragMove(drag);
        mPeer->handleDragDrop(drag);
        mHost.Pump();
        return accepted;
    };

    const std::string wav = (mFolder.GetRoot() / "Dropped Body.wav").string();
    SampleFileTests::WriteSilentWav(wav, 1, 44100, 4410);
    EXPECT_TRUE(drop(wav));
    EXPECT_EQ(bodyPath(), wav);
    EXPECT_FALSE(popup->isVisible());

    const std::string text = (mFolder.GetRoot() / "Notes.txt").string();
    std::ofstream(text) << "not a sample\n";
    EXPECT_TRUE(drop(text));
    ASSERT_TRUE(popup->isVisible()) << "the refusal is told";
    EXPECT_EQ(popup->GetMessage()->GetText().rfind("An error happened while opening the sample.", 0), 0u)
        << popup->GetMessage()->GetText();
    EXPECT_EQ(bodyPath(), wav);
}

TEST_F(DemoEditorDisplay, DestroyingTheEditorWhileATipContainerIsHovered)
{
    using Norvane::JuceNorvaneLib::HighlightContainer;
    const int before = HighlightContainer::GetLiveGlobalListeners();
    {
        ControllerHost host;
        ASSERT_EQ(host.Initialize(), Steinberg::kResultOk);
        ASSERT_TRUE(host.Controller()->LoadGUI(true)) << host.Controller()->GetUIBuilder(0).GetLastError();
        auto* container =
            dynamic_cast<HighlightContainer*>(host.Controller()->GetUIBuilder(0).FindComponent("Tone Control bg"));
        ASSERT_NE(container, nullptr);
        container->SetMouseInside(true);
        EXPECT_EQ(HighlightContainer::GetLiveGlobalListeners(), before + 1);
    }
    EXPECT_EQ(HighlightContainer::GetLiveGlobalListeners(), before);
    // The desktop's pointer polling finds no listener of the destroyed editor.
    juce::Desktop::setMousePosition({5, 5});
    mHost.Pump();
}

// The three pedal switches are one row to paint: pressing the sustain switch (it turns on) and
// dragging across the other two turns them on as well, each written to its parameter.
TEST_F(DemoEditorDisplay, ADragFromOnePedalSwitchAcrossTheOthersTurnsThemAllOn)
{
    OpenEditor();
    JucedUIBuilder& builder = mController->GetUIBuilder(0);
    const char* const switches[3] = {"Sustain Control", "Sostenuto Control", "Soft Pedal Control"};
    const char* const params[3] = {"VST3_CtrlSustainOnOff", "VST3_CtrlSustenutoOnOff", "VST3_CtrlSoftPedalOnOff"};
    std::vector<juce::Point<float>> centres;
    for (const char* name : switches)
    {
        SmartComponent* button = builder.FindComponent(name);
        ASSERT_NE(button, nullptr) << name;
        ASSERT_FALSE(dynamic_cast<Button&>(*button).GetToggleState()) << name;
        centres.push_back(mWindow->getLocalPoint(button, button->getLocalBounds().getCentre()).toFloat());
    }
    const auto mouse = juce::MouseInputSource::InputSourceType::mouse;
    const float pressure = juce::MouseInputSource::defaultPressure;
    const float orientation = juce::MouseInputSource::defaultOrientation;
    const auto left = juce::ModifierKeys::leftButtonModifier;
    juce::int64 time = juce::Time::currentTimeMillis();
    mPeer->handleMouseEvent(mouse, centres[0], {}, pressure, orientation, time);
    mPeer->handleMouseEvent(mouse, centres[0], left, pressure, orientation, time += 10);
    // Across the row in small steps, as a hand moves.
    for (float t = 0.1f; t <= 2.0f; t += 0.1f)
    {
        const size_t from = t < 1.0f ? 0 : 1;
        const float f = t - static_cast<float>(from);
        const juce::Point<float> at = centres[from] + (centres[from + 1] - centres[from]) * f;
        mPeer->handleMouseEvent(mouse, at, left, pressure, orientation, time += 10);
    }
    mPeer->handleMouseEvent(mouse, centres[2], left, pressure, orientation, time += 10);
    mPeer->handleMouseEvent(mouse, centres[2], {}, pressure, orientation, time += 10);
    mHost.Pump();
    for (int i = 0; i < 3; ++i)
    {
        EXPECT_TRUE(dynamic_cast<Button&>(*builder.FindComponent(switches[i])).GetToggleState()) << switches[i];
        EXPECT_EQ(mController->getParamNormalized(IdOf(params[i])), 1.0) << params[i];
    }
}

// A preset loaded flashes the preset's name in gold, which fades back to the name's colour over a
// second of the flasher's ticks.
TEST_F(DemoEditor, ALoadedPresetFlashesItsNameOnTheToolbar)
{
    ASSERT_TRUE(mController->LoadGUI(true)) << mController->GetUIBuilder(0).GetLastError();
    JucedUIBuilder& builder = mController->GetUIBuilder(0);
    auto* flasher = dynamic_cast<ComponentFlasher*>(builder.FindAction("Preset Name Flash"));
    ASSERT_NE(flasher, nullptr);
    SmartComponent* name = builder.FindComponent("Toolbar_Preset_Preset");
    ASSERT_NE(name, nullptr);
    auto* loader = dynamic_cast<PresetLoaderComponent*>(builder.FindComponent("Browser Preset Loader"));
    ASSERT_NE(loader, nullptr);
    IPresetManager& manager = *mController->GetPresetManager();
    PresetBrowserController& browser = manager.GetPresetBrowserController();
    browser.WaitForUpdateTask();
    PresetData preset = manager.GetCurrentPreset();
    preset.mId.mPackName = "Mine";
    preset.mId.mInstrumentIndex = static_cast<int32_t>(Norvane::WrapperLib::InstrumentIds::GetCurrentInstrumentIndex());
    preset.mId.mIsFactory = false;
    preset.mId.mName = "Flash Pick";
    const std::string path = manager.GetPresetsFolder() + "/Brisquel 2/User/Mine/Flash Pick";
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    ASSERT_TRUE(PresetData::WritePresetFile(path, preset));
    browser.AddOrUpdatePreset(preset.mId, NormalizePresetPath(path), 0, true);

    // The flasher's ticks by hand; how many ran until it stopped.
    const auto fade = [flasher] {
        int ticks = 0;
        while (flasher->isTimerRunning() && ticks < 100)
        {
            flasher->timerCallback();
            ++ticks;
        }
        return ticks;
    };
    fade(); // the preset the editor opened with may still be flashing
    const juce::Colour before = name->mTextColour;
    loader->SelectPreset(preset.mId, 0, true);
    ASSERT_EQ(manager.GetCurrentPreset().mId.mName, "Flash Pick");
    EXPECT_TRUE(flasher->isTimerRunning());
    EXPECT_EQ(name->mTextColour.getARGB(), 0xffc8a45au);
    EXPECT_EQ(fade(), 21);
    EXPECT_EQ(name->mTextColour, before);
}

// The editor closed by its host in the middle of a drag: the control that took the press gets its
// release as the window goes, so the gesture the host saw begin ends.
TEST_F(DemoEditorDisplay, ClosingTheEditorMidDragEndsTheGesture)
{
    ASSERT_NO_FATAL_FAILURE(EmbedEditor());
    Steinberg::IPlugView* plugView = mPlugView;
    JucedBaseView* view = mEmbedded;
    juce::ComponentPeer* peer = mEmbeddedPeer;
    mHost.Pump();
    SmartComponent* bar = mController->GetUIBuilder(0).FindComponent("Tuning Bar");
    ASSERT_TRUE(bar && bar->isShowing());
    EditRecorder recorder;
    mController->SetEditObserver(&recorder);
    mHost.Handler().Clear();
    const juce::Point<float> from = view->getLocalPoint(bar, bar->getLocalBounds().getCentre()).toFloat();
    const auto mouse = juce::MouseInputSource::InputSourceType::mouse;
    const float pressure = juce::MouseInputSource::defaultPressure;
    const float orientation = juce::MouseInputSource::defaultOrientation;
    const juce::ModifierKeys left = juce::ModifierKeys::leftButtonModifier;
    juce::int64 time = juce::Time::currentTimeMillis();
    peer->handleMouseEvent(mouse, from, {}, pressure, orientation, time);
    peer->handleMouseEvent(mouse, from, left, pressure, orientation, time += 10);
    for (int step = 1; step <= 4; ++step)
        peer->handleMouseEvent(mouse, from + juce::Point<float>(0.0f, -5.0f * step), left, pressure, orientation,
                               time += 10);
    mHost.Pump();
    uint32_t tuning = 0;
    ASSERT_TRUE(mController->GetDescProxy().FindParamIdByName(0, "Tuning", tuning));
    ASSERT_FALSE(recorder.mCalls.empty());
    EXPECT_EQ(recorder.mCalls.front(), std::make_pair('b', tuning));

    EXPECT_EQ(view->removed(), Steinberg::kResultOk);
    mHost.Pump();
    mController->SetEditObserver(nullptr);
    EXPECT_EQ(GestureFaults(recorder.mCalls), "");
    EXPECT_EQ(GestureFaults(HostCalls(mHost.Handler())), "");
    plugView->release();
}

// Without a user folder that can be written (program data below a file: no user, root neither,
// can make it), the editor's message line says as it opens that nothing will be saved.
TEST_F(DemoEditorDisplay, WithoutAUserFolderTheMessageLineSaysNothingWillBeSaved)
{
    const std::filesystem::path blocked = std::filesystem::temp_directory_path() / ("brisquel-no-user-folder-" + std::to_string(::getpid()));
    std::ofstream(blocked).flush();
    const char* programData = std::getenv("NORVANE_PROGRAM_DATA");
    const std::string saved = programData ? programData : "";
    ::setenv("NORVANE_PROGRAM_DATA", (blocked / "pd").c_str(), 1);
    Norvane::Resources* resources = Norvane::Resources::GetInstance();
    resources->ResetForModulePath(Norvane::GetDyLibFullPath());
    EXPECT_FALSE(resources->EnsureUserFolder());
    EXPECT_TRUE(resources->IsSessionOnly());
    const std::string session = resources->GetUserFolder();
    EXPECT_EQ(session.rfind(std::filesystem::temp_directory_path().string(), 0), 0u) << session;

    ASSERT_NO_FATAL_FAILURE(EmbedEditor());
    auto* messages = dynamic_cast<MessageManager*>(mController->GetUIBuilder(0).FindComponent("Message Manager"));
    ASSERT_NE(messages, nullptr);
    EXPECT_EQ(messages->GetNotificationText(), Norvane::Resources::GetSessionOnlyText());
    EXPECT_EQ(mEmbedded->removed(), Steinberg::kResultOk);
    mPlugView->release();

    // The session's folder goes with it.
    ::setenv("NORVANE_PROGRAM_DATA", saved.c_str(), 1);
    resources->ResetForModulePath(Norvane::GetDyLibFullPath());
    EXPECT_FALSE(std::filesystem::exists(std::filesystem::path(session).parent_path().parent_path()));
    std::error_code ignored;
    std::filesystem::remove(blocked, ignored);
}

// The pointer moved over controls as the display delivers it (no button): the message line shows
// the hovered knob's value, then the tooltip text of a control that declares one.
TEST_F(DemoEditorDisplay, HoveringShowsTheTooltipsOnTheMessageLine)
{
    ASSERT_NO_FATAL_FAILURE(OpenEditor());
    JucedUIBuilder& builder = mController->GetUIBuilder(0);
    auto* messages = dynamic_cast<MessageManager*>(builder.FindComponent("Message Manager"));
    ASSERT_NE(messages, nullptr);
    const auto hover = [&](juce::Component& inTarget) {
        const juce::Point<int> centre = inTarget.getLocalBounds().getCentre();
        juce::Desktop::setMousePosition(inTarget.localPointToGlobal(centre));
        mPeer->handleMouseEvent(juce::MouseInputSource::InputSourceType::mouse,
                                mWindow->getLocalPoint(&inTarget, centre).toFloat(), {},
                                juce::MouseInputSource::defaultPressure, juce::MouseInputSource::defaultOrientation,
                                juce::Time::currentTimeMillis());
        mHost.Pump();
    };
    struct Case
    {
        const char* mControl;
        const char* mText;
    };
    const Case cases[] = {
        {"Volume Control", "Volume: "},
        {"MIDI Learn", "MIDI learn: touch a control, then move a controller"},
        {"Volume Control", "Volume: "},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.mControl);
        SmartComponent* control = builder.FindComponent(c.mControl);
        ASSERT_TRUE(control && control->isShowing());
        hover(*control);
        EXPECT_EQ(0u, messages->GetNotificationText().rfind(c.mText, 0)) << messages->GetNotificationText();
        EXPECT_TRUE(messages->GetNotification().isShowing());
    }
}

// On the sequencer page, LINK makes clicks pick the linked steps (the group dispatcher gives them the
// group's border colour); with LINK off again, moving one linked step moves the other by the same amount while the
// unlinked steps stay. The page's picture goes to out/sequencer-links.png.
TEST_F(DemoEditorDisplay, LinkedStepsOfTheSequencerMoveTogether)
{
    ASSERT_NO_FATAL_FAILURE(OpenEditor());
    JucedUIBuilder& builder = mController->GetUIBuilder(0);
    SmartComponent* open = builder.FindComponent("Sequencer Page Open");
    SmartComponent* link = builder.FindComponent("Step Sequencer Link");
    SmartComponent* step2 = builder.FindComponent("Step Sequencer Step 2");
    SmartComponent* step5 = builder.FindComponent("Step Sequencer Step 5");
    auto* steps = dynamic_cast<Norvane::JuceNorvaneLib::ViewLinkedGroup*>(builder.GetContext().FindAction("Step Links"));
    ASSERT_TRUE(open && link && step2 && step5 && steps);
    Click(*open);
    ASSERT_TRUE(step2->isShowing());
    // The steps' values as their faders read them (internal parameters: the host sees none).
    const auto value = [&](const char* inName) {
        auto* fader = dynamic_cast<Norvane::JuceNorvaneLib::DeclarativeUI::IViewControlled*>(
            builder.FindComponent(std::string("Step Sequencer Step ") + inName[7]));
        return fader ? static_cast<double>(fader->GetParameterController(-1)->GetValue()) : -1.0;
    };

    Click(*link);
    Click(*step2);
    Click(*step5);
    Click(*link);
    EXPECT_EQ(steps->GetMembers()[1].mGroup, 1u);
    EXPECT_EQ(steps->GetMembers()[4].mGroup, 1u);
    EXPECT_EQ(steps->GetMembers()[2].mGroup, 0u);
    EXPECT_EQ(step2->mBorderColour, juce::Colour(0xFF28C897u));
    EXPECT_EQ(step5->mBorderColour, juce::Colour(0xFF28C897u));

    const double before2 = value("SeqStep2");
    const double before5 = value("SeqStep5");
    const double before3 = value("SeqStep3");
    auto* fader = dynamic_cast<Norvane::JuceNorvaneLib::DeclarativeUI::IViewControlled*>(step2);
    ASSERT_NE(fader, nullptr);
    Norvane::JuceNorvaneLib::IParameterController& control = *fader->GetParameterController(-1);
    const float target = before2 > 0.5 ? 0.2f : 0.8f;
    control.BeginEdit();
    control.SetValue(target, true);
    control.EndEdit();
    mHost.Pump();
    EXPECT_NEAR(value("SeqStep5"), std::clamp(before5 + (target - before2), 0.0, 1.0), 1e-4);
    EXPECT_NEAR(value("SeqStep3"), before3, 1e-6) << "an unlinked step stays";

    SmartComponent* view = builder.GetRootComponent();
    const juce::Image picture = view->createComponentSnapshot(view->getLocalBounds(), true, 1.0f);
    const juce::File out =
        juce::File(BRISQUEL_GALLERY_OUTPUT_DIR).getParentDirectory().getChildFile("sequencer-links.png");
    out.getParentDirectory().createDirectory();
    out.deleteFile();
    juce::FileOutputStream stream(out);
    ASSERT_TRUE(stream.openedOk());
    EXPECT_TRUE(juce::PNGImageFormat().writeImageToStream(picture, stream));
}

// The info column's name grids (the selection's characteristics, the offered ones, the selection's
// tags, the offered ones) grow with their rows: at every size of the editor each keeps clear of the
// next one and of the buttons below.
TEST_F(DemoEditor, TheInfoColumnsNameGridsKeepClearOfEachOther)
{
    ASSERT_TRUE(mController->LoadGUI(true)) << mController->GetUIBuilder(0).GetLastError();
    JucedUIBuilder& builder = mController->GetUIBuilder(0);
    SmartComponent* root = builder.GetRootComponent();
    const char* const stack[] = {"preset_viewer_characteristics", "Characteristics Set", "preset_viewer_tags", "Tags Set",
                                 "delete cancel preset button"};
    for (const char* resolution : {"100%", "125%", "150%", "200%"})
    {
        SCOPED_TRACE(resolution);
        builder.SetResolution(resolution);
        mHost.Pump();
        juce::Rectangle<int> above;
        for (const char* name : stack)
        {
            SmartComponent* grid = builder.FindComponent(name);
            ASSERT_NE(grid, nullptr) << name;
            // The rows as laid out, whatever the grid's own bounds say.
            juce::Rectangle<int> area = root->getLocalArea(grid, grid->getLocalBounds());
            for (juce::Component* item : grid->getChildren())
                if (item->isVisible())
                    area = area.getUnion(root->getLocalArea(item, item->getLocalBounds()));
            EXPECT_GE(area.getY(), above.getBottom()) << name << " runs under what is above it";
            above = area;
        }
    }
}

// The browser page's info panel saves a rename that a click on the next field ends: the preset
// file takes the new name, as Return would have made it.
// The message box answers the keyboard over the browser page: Escape and Return close a message; the
// delete question is left by Escape (the preset stays), Tab shows a focus ring on Cancel, which
// Return presses, and Return alone presses Ok (the file goes). The browser page behind it keeps
// showing all along: no key reaches it while the box shows.
TEST_F(DemoEditorDisplay, TheMessageBoxAnswersReturnEscapeAndTabAndKeepsKeysFromThePageBehind)
{
    ASSERT_NO_FATAL_FAILURE(OpenEditor());
    JucedUIBuilder& builder = mController->GetUIBuilder(0);
    auto* savePopup = dynamic_cast<PresetSavePopup*>(builder.FindComponent("PresetSavePopup"));
    auto* toolbar = dynamic_cast<BrowserToolbarPreset*>(builder.FindComponent("Preset Toolbar"));
    auto* popup = dynamic_cast<MessagePopup*>(builder.FindComponent("MessagePopup"));
    SmartComponent* browse = builder.FindComponent("Browser Page Open");
    SmartComponent* page = builder.FindComponent("Browser Page");
    SmartComponent* deleteButton = builder.FindComponent("delete cancel preset button");
    ASSERT_TRUE(savePopup && toolbar && popup && browse && page && deleteButton);
    IPresetManager& manager = *mController->GetPresetManager();
    PresetBrowserController& browser = manager.GetPresetBrowserController();
    browser.WaitForUpdateTask();

    const std::filesystem::path path = SaveOwnPreset("Doomed");
    ASSERT_EQ(manager.GetCurrentPreset().mId.mName, "Doomed");
    ASSERT_TRUE(std::filesystem::exists(path)) << path;

    Click(*browse);
    ASSERT_TRUE(page->isShowing());
    const auto key = [&](int inCode, juce::ModifierKeys inMods = {}) {
        mPeer->handleKeyPress(juce::KeyPress(inCode, inMods, 0));
        mHost.Pump();
    };

    for (const int answer : {juce::KeyPress::escapeKey, juce::KeyPress::returnKey})
    {
        SCOPED_TRACE(answer);
        popup->Reset();
        popup->SetMessage("Sample is longer than 10 seconds ");
        popup->Open("");
        mHost.Pump();
        ASSERT_TRUE(popup->isShowing());
        key(answer);
        EXPECT_FALSE(popup->isVisible()) << "the message closes";
        EXPECT_FALSE(popup->GetTransparentPanel().isVisible());
        EXPECT_TRUE(page->isShowing()) << "the page behind stays";
    }

    const auto ask = [&] {
        Click(*deleteButton);
        ASSERT_TRUE(popup->isShowing());
        ASSERT_EQ(popup->GetMessage()->GetText(), "Are you sure you want to delete 1 preset ?");
    };
    ASSERT_NO_FATAL_FAILURE(ask());
    key(juce::KeyPress::escapeKey);
    EXPECT_FALSE(popup->isVisible());
    EXPECT_TRUE(page->isShowing());
    EXPECT_TRUE(std::filesystem::exists(path));

    ASSERT_NO_FATAL_FAILURE(ask());
    Button* cancel = popup->GetButton(1).button;
    ASSERT_NE(cancel, nullptr);
    ASSERT_EQ(cancel->GetText(), "Cancel");
    // The ring outside the button's left edge, in the popup's own picture.
    const auto ringShows = [&] {
        const juce::Image picture = popup->createComponentSnapshot(popup->getLocalBounds(), true, 1.0f);
        const int x = cancel->getX() - static_cast<int>(1.5f * std::max(2.0f, cancel->getHeight() / 16.0f));
        return picture.getPixelAt(x, cancel->getBounds().getCentreY()).getBrightness() > 0.9f;
    };
    EXPECT_FALSE(ringShows());
    key(juce::KeyPress::tabKey);
    EXPECT_EQ(popup->GetFocusedButton(), 1) << "Tab goes to the leftmost button first";
    EXPECT_TRUE(ringShows());
    key(juce::KeyPress::tabKey);
    EXPECT_EQ(popup->GetFocusedButton(), 0);
    EXPECT_FALSE(ringShows());
    key(juce::KeyPress::tabKey, juce::ModifierKeys::shiftModifier);
    EXPECT_EQ(popup->GetFocusedButton(), 1);
    key(juce::KeyPress::returnKey);
    EXPECT_FALSE(popup->isVisible());
    EXPECT_TRUE(page->isShowing());
    EXPECT_TRUE(std::filesystem::exists(path)) << "Return pressed the focused Cancel";

    ASSERT_NO_FATAL_FAILURE(ask());
    EXPECT_EQ(popup->GetFocusedButton(), -1);
    key(juce::KeyPress::returnKey);
    EXPECT_FALSE(popup->isVisible());
    EXPECT_TRUE(page->isShowing());
    EXPECT_FALSE(std::filesystem::exists(path)) << "Return pressed Ok";
    mWindow->removeFromDesktop();
}

// Another instance (here another connection) holds the preset database's write lock while the user
// deletes a preset in the browser: held about a second, the delete waits for it and goes through;
// held past the wait's bound, the preset stays and the message box says so.
TEST_F(DemoEditorDisplay, ADeleteWaitsForABusyDatabaseAndIsToldWhenItCannotBeMade)
{
    ASSERT_NO_FATAL_FAILURE(OpenEditor());
    JucedUIBuilder& builder = mController->GetUIBuilder(0);
    auto* popup = dynamic_cast<MessagePopup*>(builder.FindComponent("MessagePopup"));
    SmartComponent* browse = builder.FindComponent("Browser Page Open");
    SmartComponent* deleteButton = builder.FindComponent("delete cancel preset button");
    ASSERT_TRUE(popup && browse && deleteButton);
    PresetBrowserController& browser = mController->GetPresetManager()->GetPresetBrowserController();
    browser.WaitForUpdateTask();
    const std::filesystem::path path = SaveOwnPreset("Doomed");
    ASSERT_TRUE(std::filesystem::exists(path)) << path;
    Click(*browse);

    Database other(browser.GetDatabase().GetPath(), kShortBusyWait, false);
    const auto deleteShown = [&] {
        Click(*deleteButton);
        ASSERT_TRUE(popup->isShowing());
        ASSERT_EQ(popup->GetMessage()->GetText(), "Are you sure you want to delete 1 preset ?");
        mPeer->handleKeyPress(juce::KeyPress(juce::KeyPress::returnKey, {}, 0)); // Ok
        mHost.Pump();
    };

    ASSERT_EQ(other.execute("BEGIN IMMEDIATE"), 0);
    ASSERT_NO_FATAL_FAILURE(deleteShown());
    EXPECT_TRUE(PumpUntil([&] {
        return popup->isShowing() && popup->GetMessage()->GetText().find("could not be deleted") != std::string::npos;
    })) << popup->GetMessage()->GetText();
    EXPECT_EQ(popup->GetMessage()->GetText(), "The preset " + path.filename().string() +
                                                  " could not be deleted: the preset database is busy or the file "
                                                  "could not be removed.\nPlease try again.");
    EXPECT_TRUE(std::filesystem::exists(path));
    mPeer->handleKeyPress(juce::KeyPress(juce::KeyPress::returnKey, {}, 0));
    mHost.Pump();
    EXPECT_FALSE(popup->isVisible());
    other.execute("COMMIT");

    ASSERT_EQ(other.execute("BEGIN IMMEDIATE"), 0);
    std::thread holder([&other] {
        std::this_thread::sleep_for(std::chrono::milliseconds(1000));
        other.execute("COMMIT");
    });
    deleteShown();
    holder.join();
    EXPECT_FALSE(std::filesystem::exists(path)) << "the delete waited for the lock";
    EXPECT_FALSE(popup->isVisible()) << popup->GetMessage()->GetText();
}

// The search bar's cross empties the search and searches again after the bar's pause, also when the
// bar was empty already.
TEST_F(DemoEditorDisplay, TheSearchBarsCrossSearchesAgainEvenWhenTheBarIsEmpty)
{
    ASSERT_NO_FATAL_FAILURE(OpenEditor());
    JucedUIBuilder& builder = mController->GetUIBuilder(0);
    auto* bar = dynamic_cast<SmartSearchBar*>(builder.FindComponent("searchbar"));
    SmartComponent* cross = builder.FindComponent("clear_searchbar_button");
    SmartComponent* browse = builder.FindComponent("Browser Page Open");
    ASSERT_TRUE(bar && cross && browse);
    mController->GetPresetManager()->GetPresetBrowserController().WaitForUpdateTask();
    Click(*browse);
    ASSERT_TRUE(cross->isShowing());
    DeclarativeUI::SignalSlotEntry signal;
    ASSERT_TRUE(bar->GetSignal("SearchChanged", signal));
    int searches = 0;
    const boost::signals2::scoped_connection counting =
        boost::any_cast<DeclarativeUI::SignalVoid*>(signal.mValue)->connect([&searches] { ++searches; });
    for (const std::string text : {"", "warm"})
    {
        SCOPED_TRACE(text);
        bar->SetText(text);
        bar->stopTimer();
        const int before = searches;
        Click(*cross);
        EXPECT_EQ(bar->GetText(), "");
        // The pause may have passed during a slow click already.
        EXPECT_TRUE(bar->isTimerRunning() || searches > before) << "the cross does not search again";
        EXPECT_TRUE(PumpUntil([&] { return searches > before; })) << "the search runs again after the pause";
    }
}

// Tab moves a white ring (or, on a text field, the keyboard) through the controls a user can reach:
// those of the save popup, of the missing-samples popup and of the browser page with the header;
// Return presses a ringed button. A pop-up that opened by itself takes the keys the editor behind it
// would have taken: Escape closes the missing-samples popup and leaves the browser page open.
TEST_F(DemoEditorDisplay, TabMovesAVisibleFocusThroughTheDialogsAndTheBrowserPage)
{
    // A missing body sample: the popup opens while the editor is built, before it is on the screen.
    uint32_t sampleId = 0;
    ASSERT_TRUE(mController->GetDescProxy().FindParamIdByName(0, "Body Sample", sampleId));
    ISamplesManager::AudioSample record;
    record.SetPath((mFolder.GetRoot() / "Gone Body.wav").string());
    const std::string bytes = SerializeAudioSample(record);
    mController->SetInternalValue(sampleId, static_cast<uint32_t>(bytes.size()), bytes.data(), 0);
    ASSERT_NO_FATAL_FAILURE(OpenEditor());
    JucedUIBuilder& builder = mController->GetUIBuilder(0);
    auto* savePopup = dynamic_cast<PresetSavePopup*>(builder.FindComponent("PresetSavePopup"));
    auto* toolbar = dynamic_cast<BrowserToolbarPreset*>(builder.FindComponent("Preset Toolbar"));
    auto* missing = dynamic_cast<SampleMissingPopup*>(builder.FindComponent("SampleMissingPopup"));
    SmartComponent* missingOk = builder.FindComponent("SampleMissingPopup Ok Button");
    SmartComponent* browse = builder.FindComponent("Browser Page Open");
    SmartComponent* page = builder.FindComponent("Browser Page");
    SmartComponent* pageClose = builder.FindComponent("Browser Page Close");
    SmartComponent* header = builder.FindComponent("Header");
    SmartComponent* search = builder.FindComponent("searchbar");
    ASSERT_TRUE(savePopup && toolbar && missing && missingOk && browse && page && pageClose && header && search);
    const auto key = [&](int inCode, juce::ModifierKeys inMods = {}) {
        mPeer->handleKeyPress(juce::KeyPress(inCode, inMods, 0));
        mHost.Pump();
    };
    // Whether the white ring shows just outside the control's left edge in the window's picture.
    const auto ringAround = [&](juce::Component& inControl) {
        const juce::Image picture = mWindow->createComponentSnapshot(mWindow->getLocalBounds(), true, 1.0f);
        const juce::Rectangle<int> area = mWindow->getLocalArea(&inControl, inControl.getLocalBounds());
        const int x = area.getX() - static_cast<int>(1.5f * std::max(2.0f, area.getHeight() / 16.0f));
        return picture.getPixelAt(x, area.getCentreY()).getBrightness() > 0.9f;
    };
    const auto keyboardIn = [](juce::Component& inControl) {
        juce::Component* focused = juce::Component::getCurrentlyFocusedComponent();
        return focused && (focused == &inControl || inControl.isParentOf(focused));
    };
    // Tab until the control is ringed (false when it never is); inEach runs after every Tab.
    const auto tabTo = [&](juce::Component& inControl, int inMost, const std::function<void()>& inEach) {
        for (int i = 0; i < inMost; ++i)
        {
            key(juce::KeyPress::tabKey);
            inEach();
            if (ringAround(inControl))
                return true;
        }
        return false;
    };

    // The missing-samples popup has the keys though the keyboard is not with it.
    ASSERT_TRUE(missing->isShowing());
    const std::string resolution = builder.GetContext().mCurrentResolution;
    key('+', juce::ModifierKeys::ctrlModifier);
    EXPECT_EQ(builder.GetContext().mCurrentResolution, resolution) << "no zoom behind the popup";
    EXPECT_TRUE(tabTo(*missingOk, 4, [] {})) << "Tab rings its Ok";
    key(juce::KeyPress::escapeKey);
    EXPECT_FALSE(missing->isVisible()) << "Escape closes it";

    // The save popup: from the name field Tab goes through the other fields to Cancel; Shift+Tab
    // goes back; Return presses the ringed button.
    BrowserToolbarPreset::MainMenuLayout layout;
    toolbar->BuildMainMenu(layout);
    toolbar->HandleMainMenuChoice(2, layout); // "Save Preset As..."
    mHost.Pump();
    ASSERT_TRUE(savePopup->isShowing());
    Button* cancel = savePopup->GetCancelButton();
    bool authorTyped = false;
    ASSERT_TRUE(tabTo(*cancel, 40, [&] {
        authorTyped = authorTyped || keyboardIn(*savePopup->GetAuthorEditor());
        EXPECT_TRUE(savePopup->isShowing());
    }));
    EXPECT_TRUE(authorTyped) << "the author field takes the typing on the way";
    key(juce::KeyPress::tabKey, juce::ModifierKeys::shiftModifier);
    EXPECT_FALSE(ringAround(*cancel));
    key(juce::KeyPress::tabKey);
    ASSERT_TRUE(ringAround(*cancel));
    key(juce::KeyPress::returnKey);
    EXPECT_FALSE(savePopup->isVisible()) << "Return pressed the ringed Cancel";

    // The browser page: the ring goes through its controls and the header's, never into the
    // controls the page covers; the search field takes the keyboard on the way.
    Click(*browse);
    ASSERT_TRUE(page->isShowing());
    const auto stayOnThePage = [&] {
        if (juce::Component* focused = juce::Component::getCurrentlyFocusedComponent())
            EXPECT_TRUE(focused == mWindow || mWindow->isParentOf(focused));
        EXPECT_FALSE(ringAround(*builder.FindComponent("Tips Menu"))) << "the page covers the tips button";
        ASSERT_TRUE(page->isShowing());
    };
    bool searchTyped = false;
    for (int i = 0; i < 200 && !searchTyped; ++i)
    {
        key(juce::KeyPress::tabKey);
        stayOnThePage();
        searchTyped = keyboardIn(*search);
    }
    EXPECT_TRUE(searchTyped);
    ASSERT_TRUE(tabTo(*pageClose, 200, stayOnThePage));
    key(juce::KeyPress::returnKey);
    EXPECT_FALSE(page->isShowing()) << "Return pressed CLOSE";
}

TEST_F(DemoEditorDisplay, ARenameInTheBrowsersInfoPanelEndedByAClickElsewhereIsSaved)
{
    ASSERT_NO_FATAL_FAILURE(OpenEditor());
    JucedUIBuilder& builder = mController->GetUIBuilder(0);
    auto* savePopup = dynamic_cast<PresetSavePopup*>(builder.FindComponent("PresetSavePopup"));
    auto* toolbar = dynamic_cast<BrowserToolbarPreset*>(builder.FindComponent("Preset Toolbar"));
    auto* name = dynamic_cast<TextBox*>(builder.FindComponent("Preset Name Editor"));
    auto* designer = dynamic_cast<TextBox*>(builder.FindComponent("Preset Sound Designer Editor"));
    SmartComponent* browse = builder.FindComponent("Browser Page Open");
    ASSERT_TRUE(savePopup && toolbar && name && designer && browse);
    IPresetManager& manager = *mController->GetPresetManager();
    PresetBrowserController& browser = manager.GetPresetBrowserController();
    browser.WaitForUpdateTask();

    // A user preset of its own with styles and a tag, loaded.
    manager.GetCurrentPreset().mId.mStyles = {"Bright", "Soft"};
    manager.GetCurrentPreset().mId.mTags = {"Live"};
    const std::filesystem::path path = SaveOwnPreset("Mine");
    ASSERT_EQ(manager.GetCurrentPreset().mId.mName, "Mine");
    ASSERT_TRUE(std::filesystem::exists(path)) << path;
    const std::filesystem::path renamed = path.parent_path() / ("Mine Two" + path.extension().string());

    Click(*browse);
    const auto pumpUntil = [&](const std::function<bool()>& inCondition) {
        for (int i = 0; i < 200 && !inCondition(); ++i)
            juce::MessageManager::getInstance()->runDispatchLoopUntil(50);
        return inCondition();
    };
    ASSERT_TRUE(pumpUntil([&] { return name->isShowing() && name->GetText() == "Mine"; })) << name->GetText();
    auto* characteristics = dynamic_cast<SmartFilledComponentWidget*>(builder.FindComponent("preset_viewer_characteristics"));
    auto* tags = dynamic_cast<SmartFilledComponentWidget*>(builder.FindComponent("preset_viewer_tags"));
    ASSERT_TRUE(characteristics && tags);
    const std::vector<std::string> characteristicsBefore = characteristics->GetSelectedNames();
    const std::vector<std::string> tagsBefore = tags->GetSelectedNames();
    EXPECT_EQ(characteristicsBefore, (std::vector<std::string>{"Bright", "Soft"}));
    testsupport::PeerEvents events(*mWindow);
    events.Click(*name, {5.0f, 5.0f});
    ASSERT_TRUE(pumpUntil([&] { return name->GetEditor().hasKeyboardFocus(false); }));
    mPeer->handleKeyPress(juce::KeyPress(juce::KeyPress::endKey));
    for (const char c : std::string(" Two"))
        mPeer->handleKeyPress(juce::KeyPress(c, juce::ModifierKeys(), static_cast<juce::juce_wchar>(c)));
    events.Click(*designer, {5.0f, 5.0f});
    EXPECT_TRUE(pumpUntil([&] { return std::filesystem::exists(renamed); })) << renamed;
    EXPECT_FALSE(std::filesystem::exists(path)) << path;
    // The panel and the preset bar show the new name; the names of the preset stay on the panel.
    EXPECT_TRUE(pumpUntil([&] { return name->GetText() == "Mine Two"; })) << name->GetText();
    EXPECT_EQ(toolbar->GetShownPresetDisplayName(), "Mine Two");
    EXPECT_EQ(characteristics->GetSelectedNames(), characteristicsBefore);
    EXPECT_EQ(tags->GetSelectedNames(), tagsBefore);
}

// The EQ gains' LINK moves the other gains after a move of one of them only: pressing LINK and one
// undo, the factory EQ preset "Warm", a paste and an A/B switch set each gain to its own value (and
// the A/B keeps the live state it saw); a reopened editor links the gains exactly while LINK shows on.
TEST_F(DemoEditorDisplay, LinkedEqGainsFollowAMoveOfOneGainOnly)
{
    ASSERT_NO_FATAL_FAILURE(OpenEditor());
    auto& history = mController->GetUndoSystem();
    auto now = std::make_shared<int64_t>(history.Now() + 10'000'000'000);
    history.SetClock([now] { return *now; });
    const auto set = [&](std::vector<double> inValues) { SetEqGains(inValues); };
    const auto values = [&] { return EqGains(); };
    const auto click = [&](const char* inName) {
        SmartComponent* component = mController->GetUIBuilder(0).FindComponent(inName);
        ASSERT_NE(component, nullptr) << inName;
        ASSERT_TRUE(component->isShowing()) << inName;
        Click(*component);
        *now += 1'000'000'000;
    };
    const auto link = [&] {
        return dynamic_cast<Norvane::JuceNorvaneLib::ViewLinked*>(
            mController->GetUIBuilder(0).GetContext().FindAction("EQ Gains Link"));
    };
    const auto linkShown = [&] {
        auto* button = dynamic_cast<Norvane::JuceNorvaneLib::IToggleStateSource*>(
            mController->GetUIBuilder(0).FindComponent("EQ Link Control"));
        return button && button->GetToggleState();
    };
    ASSERT_NE(link(), nullptr);
    ASSERT_FALSE(linkShown());

    // LINK, then one undo: the step's writes go back, each to its own value.
    set({0.25, 0.5, 0.75});
    click("EQ Link Control");
    ASSERT_TRUE(link()->IsActive());
    EXPECT_EQ(values(), (std::vector<double>{0.25, 0.25, 0.25}));
    history.Undo();
    mHost.Pump();
    EXPECT_EQ(values(), (std::vector<double>{0.25, 0.5, 0.75})) << "undo of LINK";
    *now += 1'000'000'000;

    // A local EQ preset loads as it was saved.
    auto* presets = dynamic_cast<Norvane::JuceNorvaneLib::LocalPresetManager*>(
        mController->GetUIBuilder(0).GetContext().FindAction("EQ Local Presets"));
    ASSERT_NE(presets, nullptr);
    uint64_t warm = presets->GetNbPresets();
    for (uint64_t i = 0; i < presets->GetNbPresets(); ++i)
        if (presets->GetPresetNameFromIdx(i) == "Warm")
            warm = i;
    ASSERT_LT(warm, presets->GetNbPresets());
    ASSERT_TRUE(presets->LoadPreset(warm, 0));
    mHost.Pump();
    EXPECT_EQ(values(), (std::vector<double>{0.708, 0.417, 0.25})) << "the preset Warm";

    // A paste writes the copied gains as they were.
    click("EQ Copy Button");
    set({0.1, 0.1, 0.1});
    click("EQ Paste Button");
    EXPECT_EQ(values(), (std::vector<double>{0.708, 0.417, 0.25})) << "paste";

    // A/B: state B kept with LINK off, LINK on, then A/B and back.
    click("EQ Link Control");
    ASSERT_FALSE(link()->IsActive());
    set({0.2, 0.5, 0.8});
    click("EQ Page Open");
    click("EQ AB Copy");
    click("EQ Page Close");
    click("EQ Link Control");
    EXPECT_EQ(values(), (std::vector<double>{0.2, 0.2, 0.2}));
    click("EQ Page Open");
    click("EQ AB Switch");
    EXPECT_EQ(values(), (std::vector<double>{0.2, 0.5, 0.8})) << "A/B to B";
    click("EQ AB Switch");
    EXPECT_EQ(values(), (std::vector<double>{0.2, 0.2, 0.2})) << "A/B back to A";
    click("EQ Page Close");

    // Closed and reopened, or built again while open (a new tree in the open view), with LINK on,
    // then off: the link does what LINK shows.
    const struct
    {
        bool mOn;
        bool mRebuildWhileOpen;
    } passes[] = {{true, false}, {false, false}, {true, true}, {false, true}};
    for (const auto& pass : passes)
    {
        const bool on = pass.mOn;
        SCOPED_TRACE(std::string(on ? "LINK on" : "LINK off") + (pass.mRebuildWhileOpen ? ", rebuilt" : ", reopened"));
        ASSERT_EQ(link()->IsActive(), on);
        // LINK's parameter, as its button reads it (an internal parameter: the host sees none).
        auto* button = dynamic_cast<IViewControlled*>(mController->GetUIBuilder(0).FindComponent("EQ Link Control"));
        ASSERT_NE(button, nullptr);
        ASSERT_EQ(button->GetParameterController(-1)->GetValue() > 0.5f, on);
        set({0.3, 0.6, 0.9});
        const std::vector<double> before = values();
        if (pass.mRebuildWhileOpen)
        {
            ASSERT_TRUE(mController->LoadGUI(true)) << mController->GetUIBuilder(0).GetLastError();
            mHost.Pump();
            if (mController->GetUIBuilder(0).GetRootComponent()->getTopLevelComponent()->getPeer() == nullptr)
                ShowWindow();
            mWindow = mController->GetUIBuilder(0).GetRootComponent()->getTopLevelComponent();
            mPeer = mWindow->getPeer();
        }
        else
        {
            mWindow->removeFromDesktop();
            mWindow = nullptr;
            mView->release();
            mView = nullptr;
            mHost.Pump();
            ASSERT_NO_FATAL_FAILURE(OpenEditor());
        }
        EXPECT_EQ(linkShown(), on);
        EXPECT_EQ(link()->IsActive(), on);
        EXPECT_EQ(values(), before) << "opening moves no gain";
        // The user's hand on the bass gain.
        auto* bass = dynamic_cast<IViewControlled*>(mController->GetUIBuilder(0).FindComponent("Bass Control"));
        ASSERT_NE(bass, nullptr);
        Norvane::JuceNorvaneLib::IParameterController& control = *bass->GetParameterController(-1);
        control.BeginEdit();
        control.SetValue(0.4f, true);
        control.EndEdit();
        mHost.Pump();
        EXPECT_EQ(values(), on ? (std::vector<double>{0.4, 0.4, 0.4}) : (std::vector<double>{0.4, before[1], before[2]}));
        click("EQ Link Control");
    }
}

// Linked steps of the sequencer: picking steps with LINK on changes no value, and with LINK off a
// click draws a linked step without taking it out of the link; CLEAR puts every step
// back to the centre, linked ones included, RANDOM gives each its own value, and a later move of one
// linked step moves the other by the same amount from where those writes left it.
TEST_F(DemoEditorDisplay, LinkedStepsKeepWhatPickingClearAndRandomWrite)
{
    ASSERT_NO_FATAL_FAILURE(OpenEditor());
    JucedUIBuilder& builder = mController->GetUIBuilder(0);
    const auto id = [&](const std::string& inName) {
        bool internal = true;
        const int32_t found = builder.GetContext().mParamNameToId("", inName, internal);
        EXPECT_NE(found, -1) << inName;
        return static_cast<uint32_t>(found);
    };
    const auto value = [&](int inStep) {
        auto* fader = dynamic_cast<IViewControlled*>(builder.FindComponent("Step Sequencer Step " + std::to_string(inStep)));
        return fader ? static_cast<double>(fader->GetParameterController(-1)->GetValue()) : -1.0;
    };
    const auto click = [&](const std::string& inName) {
        SmartComponent* component = builder.FindComponent(inName);
        ASSERT_NE(component, nullptr) << inName;
        ASSERT_TRUE(component->isShowing()) << inName;
        Click(*component);
    };
    // The user's hand on a step: its fader's own edit.
    const auto move = [&](int inStep, float inValue) {
        auto* fader = dynamic_cast<IViewControlled*>(builder.FindComponent("Step Sequencer Step " + std::to_string(inStep)));
        ASSERT_NE(fader, nullptr);
        Norvane::JuceNorvaneLib::IParameterController& control = *fader->GetParameterController(-1);
        control.BeginEdit();
        control.SetValue(inValue, true);
        control.EndEdit();
        mHost.Pump();
    };
    auto* links = dynamic_cast<Norvane::JuceNorvaneLib::ViewLinkedGroup*>(builder.GetContext().FindAction("Step Links"));
    ASSERT_NE(links, nullptr);
    click("Sequencer Page Open");
    ASSERT_TRUE(mController->SetParamFromX(ParamChangeOrigin::kProgram, id("SeqStep2"), ParamValue(0.2f)));
    ASSERT_TRUE(mController->SetParamFromX(ParamChangeOrigin::kProgram, id("SeqStep5"), ParamValue(0.9f)));
    mHost.Pump();

    click("Step Sequencer Link");
    click("Step Sequencer Step 2");
    click("Step Sequencer Step 5");
    click("Step Sequencer Link");
    ASSERT_EQ(links->GetMembers()[1].mGroup, 1u);
    ASSERT_EQ(links->GetMembers()[4].mGroup, 1u);
    EXPECT_NEAR(value(2), 0.2, 1e-6) << "picking draws no value";
    EXPECT_NEAR(value(5), 0.9, 1e-6) << "picking draws no value";

    // With LINK off a click on a linked step draws it and keeps it in the link.
    click("Step Sequencer Step 2");
    EXPECT_EQ(links->GetMembers()[1].mGroup, 1u) << "drawing a linked step keeps it linked";
    EXPECT_NEAR(value(5), std::clamp(0.9 + (value(2) - 0.2), 0.0, 1.0), 1e-4) << "and moves the other with it";

    click("Step Sequencer Clear");
    for (int step = 1; step <= 8; ++step)
        EXPECT_NEAR(value(step), 0.5, 1e-6) << "CLEAR, step " << step;
    move(2, 0.7f);
    EXPECT_NEAR(value(5), 0.7, 1e-6) << "the link moves on from the centre";

    click("Step Sequencer Randomize");
    const double random2 = value(2);
    const double random5 = value(5);
    const float target = random2 > 0.5 ? static_cast<float>(random2 - 0.1) : static_cast<float>(random2 + 0.1);
    move(2, target);
    EXPECT_NEAR(value(5), std::clamp(random5 + (target - random2), 0.0, 1.0), 1e-4) << "the link moves on from RANDOM";
}

// The velocity tile's six layer read-outs show the table of the curve as it stands when the editor
// opens, also after the curve changed while no editor was open, and follow its later changes.
TEST_F(DemoEditor, TheLayerReadOutsShowTheCurvesTableWhenTheEditorOpens)
{
    uint32_t curve = 0;
    ASSERT_TRUE(mController->GetDescProxy().FindParamIdByName(0, "Velocity Curve", curve));
    ASSERT_EQ(mController->setParamNormalized(curve, 1.0), Steinberg::kResultOk);
    mHost.Pump();
    ASSERT_TRUE(mController->LoadGUI(true)) << mController->GetUIBuilder(0).GetLastError();
    JucedUIBuilder& builder = mController->GetUIBuilder(0);
    const auto readOuts = [&] {
        std::vector<std::string> shown;
        for (int byte = 1; byte <= 6; ++byte)
        {
            SmartComponent* readOut = builder.FindComponent("Velocity Layers Byte " + std::to_string(byte));
            auto* bound = dynamic_cast<IViewControlled*>(readOut);
            EXPECT_TRUE(readOut && bound) << byte;
            if (!readOut || !bound)
                return shown;
            // What it shows is its parameter's text, and that parameter holds the table's byte.
            EXPECT_EQ(readOut->GetText(), bound->GetParameterController(-1)->GetValueString()) << byte;
            shown.push_back(std::to_string(juce::roundToInt(bound->GetParameterController(-1)->GetValue() * 255.0f)));
        }
        return shown;
    };
    EXPECT_EQ(readOuts(), (std::vector<std::string>{"8", "130", "32", "8", "130", "32"}));

    ASSERT_EQ(mController->setParamNormalized(curve, 0.0), Steinberg::kResultOk);
    mHost.Pump();
    const std::vector<std::string> soft = readOuts();
    EXPECT_NE(soft, (std::vector<std::string>{"8", "130", "32", "8", "130", "32"}));
    EXPECT_NE(soft, (std::vector<std::string>{"0", "0", "0", "0", "0", "0"}));
}
