// The component factory: one widget per element of the components tree, chosen by the 64-bit hash
// of the element name as written.
#include "DeclarativeUI/UIBuilder.h"

#include "CException.h"
#include "DeclarativeUI/ElementHash.h"
#include "DeclarativeUI/ParametersAttributes.h"
#include "DeclarativeUI/SmartComponent.h"
#include "DeclarativeUI/SmartComponentMouseGroup.h"
#include "DeclarativeUI/TooltipManager.h"
#include "DeclarativeUI/TutoFocusComp.h"
#include "DeclarativeUI/UIBuilderUtils.h"
#include "FileTools.h"
#include "Preset/IPresetManager.h"
#include "NColour.h"
#include "Params/InstrumentIds.h"
#include "widgets/BlurableComponent.h"
#include "widgets/BrowserWidgets.h"
#include "widgets/ControlWidgets.h"
#include "widgets/CurveWidgets.h"
#include "widgets/Glower.h"
#include "widgets/HighlightWidgets.h"
#include "widgets/KeyboardWidgets.h"
#include "widgets/LoggerOutputView.h"
#include "widgets/MeterWidgets.h"
#include "widgets/PlaylistWidgets.h"
#include "widgets/Shadower.h"
#include "widgets/SliderWidgets.h"
#include "widgets/Spinner.h"
#include "dialogs/NorvaneDialog.h"
#include "dialogs/OkCancelDialog.h"
#include "widgets/NWindow.h"

#include <memory>
#include <stdexcept>

namespace Norvane::JuceNorvaneLib::DeclarativeUI {

namespace {

using namespace ElementHashLiterals;

// The name of the first-generation instrument, whose views in slot builders keep older widgets.
constexpr const char* kFirstGenerationSlotName = "Brisquel";

// What one call of the factory works with.
struct FactoryCall
{
    UIBuilder::XmlNode* mElement;
    // The title, context and child flag are held by reference, so a call must not outlive the
    // arguments of CreateComponent; it is built there on the stack and used at once.
    const std::string& mTitle;
    UIBuilderContext& mContext;
    IMidiAssignmentManager* mMidi;
    IPresetManager* mPresets;
    UIBuilder* mBuilder;
    // Not null: CreateComponent falls back to the builder itself when the context has no
    // generator. The undo display cases rely on this and dereference it without a test.
    IParameterControllerGenerator* mGenerator;
    // True when the context's slot index is not 0. Several views that the main editor gets in full
    // are replaced by placeholders or left without children in this case.
    bool mSlotBuilder;
    // Implies mSlotBuilder, because it needs both a non-zero slot index and the first-generation
    // slot name. Slot 2 with that name gets the older widgets; slot 0 gets the current ones
    // whatever its name.
    bool mFirstGeneration;
    // A reference to the caller's flag, so the factory can clear it even through a const
    // FactoryCall. The cases here only write false, so the starting value set by the caller stands
    // for every element that does not clear it.
    bool& mBuildChildren;

    // Parses the element again on each call. Cases that need more than one field, or that also
    // pass the parameters on, keep the result in a local so that all uses come from one reading.
    ParametersAttributes ReadParameters() const { return ParametersAttributes(mElement, mTitle, mContext, "param"); }
    UIBuilder::XmlNode* Style() const
    {
        return UIBuilderUtils::GetPredefinedStyleNode(mElement->first_attribute("predefined-style"),
                                                      mContext.mPredefinedStyles, mContext.mStringConstants);
    }
    // Hands over both the element and its predefined style, which is looked up again for each
    // flag. Use this for flags that a style may supply; the progress bar flags below bypass it on
    // purpose.
    bool Bool(const char* inName, bool inDefault) const
    {
        return UIBuilderUtils::GetBoolAttribute(inName, mElement, Style(), inDefault, mContext);
    }
    // An empty smart component named by the title, whose children are not built.
    SmartComponent* Placeholder() const
    {
        // Must be cleared here: with the flag left set, the caller would be told to build the real
        // view's children inside an empty component.
        mBuildChildren = false;
        return new SmartComponent(mTitle);
    }
};

bool HasParameters(const ParametersAttributes& inParameters)
{
    // Either a name or a list of ids is enough. mId is not looked at, so an element with only that
    // field filled would count as having no parameters.
    return !inParameters.mName.empty() || !inParameters.mIds.empty();
}

// The preset browser's controller is made by the preset manager after the first editor; the
// playlist panels cannot be made without it.
void RequireBrowserController(IPresetManager* inPresets)
{
    // A null manager raises the same exception as a manager without a controller, so callers may
    // dereference inPresets and take the controller's address right after this returns.
    if (!inPresets || !inPresets->HasPresetBrowserController())
        throw std::runtime_error("The preset Browser Controller hasn't been created yet");
}

// The widget of a known element name; outMatched false when the hash names none.
SmartComponent* CreateKnownComponent(uint64_t inHash, const FactoryCall& c, bool& outMatched)
{
    // Set before the switch and reset only by the default label. A case whose Create returns null
    // therefore still counts as matched, and the caller returns that null instead of trying the
    // slider and custom paths.
    outMatched = true;
    UIBuilder::XmlNode* const e = c.mElement;
    const std::string& t = c.mTitle;
    UIBuilderContext& x = c.mContext;
    // The labels are hashes computed at compile time, so two listed names with equal hashes would
    // be rejected as duplicate cases. An unlisted name that happened to share a listed hash would
    // be taken for that element, as the text is not compared again.
    switch (inHash)
    {
    // ---- Plain components and containers ----
    case "label"_element:
    // "label" falls through to here, so both names give the same plain component.
    case "smartcomponent"_element: return new SmartComponent(t);
    case "smartcomponentover"_element: return new SmartComponentOver(t);
    case "smartcomponentmousegroup"_element: return new SmartComponentMouseGroup(t);
    case "dropcomponentmousegroup"_element: return new DropComponentMouseGroup(t);
    case "opengl-smartcomponent"_element: return new OpenGLRenderedSmartComponent(t);
    case "blurable-component"_element: return new BlurableComponent(t);
    case "tuto_focus_component"_element: return TutoFocusComp::Create(e, t, x);

    // ---- Decorations and sound design tips ----
    case "spinner"_element: return Spinner::Create(e, t, x);
    case "shadower"_element: return Shadower::Create(e, t, x);
    case "glower"_element: return Glower::Create(e, t, x);
    case "highlightcontainer"_element: return HighlightContainer::Create(e, t, x);
    case "highlight_overlay"_element: return HighlightOverlay::Create(e, t, x);
    case "highlightmenu"_element: return HighlightMenu::Create(e, t, x);

    // ---- Controls, windows and dialogs ----
    case "button"_element:
    case "icon-button"_element: return Button::Create(e, t, x);
    case "buttoncontrolled"_element:
    case "icon-buttoncontrolled"_element:
    {
        // Parameters and toggle settings are read first because the constructor already needs one
        // field of each; Create then receives the full structures to finish the set-up.
        const ParametersAttributes parameters = c.ReadParameters();
        const ButtonToggleAttributes toggle = Button::GetToggleAttribute(e, x);
        // Held by a unique_ptr so the widget is freed if Create throws. The release at the end
        // hands the raw pointer to the caller, as the other cases do with their results.
        auto widget = std::make_unique<ButtonControlled>(t, toggle.mToggle, c.mGenerator, parameters.mId);
        widget->Create(e, t, c.mMidi, x, toggle, parameters);
        return widget.release();
    }
    case "circularbutton"_element: return CircularButton::Create(e, t, c.mGenerator, c.mMidi, x);
    case "modbutton"_element: return ModulableButton::Create(e, t, c.mGenerator, c.mMidi, x);
    case "confirmationbutton"_element: return ConfirmationButton::Create(e, t, c.mGenerator, c.mMidi, x);
    case "combobox"_element:
    {
        const ParametersAttributes parameters = c.ReadParameters();
        // Two steps as for the controlled button: the constructor takes the generator and the id,
        // then the attributes are applied with the same parsed parameters.
        auto widget = std::make_unique<Combobox>(t, c.mGenerator, parameters.mId);
        widget->SetComboboxAttributes(e, x, parameters, c.mMidi);
        return widget.release();
    }
    case "combobox-custom"_element: return ComboboxCustom::Create(e, t, c.mMidi, x);
    case "copyicon"_element: return CopyIcon::Create(e, t, x);
    case "data_message_textbox"_element:
    case "textbox"_element: return TextBoxControlled::Create(e, t, x);
    case "dialog"_element: return NorvaneDialog::Create(e, t, x);
    case "okcanceldialog"_element: return OkCancelDialog::Create(e, t, x);
    case "file_navigator"_element: return FileNavigator::Create(e, t, x);
    case "filedroptarget"_element: return new FileDropTarget(t, FileDropTarget::GetFileDropTargetAttribute(e, x));
    case "sclist"_element: return SCList::Create(e, t, x);
    case "ribbon"_element: return Ribbon::Create(e, t, c.mMidi, x);
    case "zoomablecomponent"_element: return ZoomableComponent::Create(e, t, x);
    case "resizablecornercomponent"_element: return ResizableCornerComponent::Create(e, t, x);
    case "localpresetcombobrowser"_element: return LocalPresetComboboxBrowser::Create(e, t, x);
    case "localpresetcombobrowser_controlled"_element: return LocalPresetComboboxBrowserControlled::Create(e, t, x);
    case "partialselector"_element: return PartialSelector::Create(e, t, x);
    case "param-label"_element: return ParamLabel::Create(e, t, x);
    case "paramtext"_element: return new ParamTextDisplay(t, c.mGenerator, c.ReadParameters().mId);
    case "sampleloader"_element: return SampleLoader::Create(e, t, c.mGenerator, x);
    case "logger_output"_element: return new LoggerOutputView(t);
    case "webbrowser"_element:
    {
        auto browser = std::make_unique<WebBrowser>(t);
        // Opaque white in JUCE's alpha-first colour order.
        browser->mBgColour = juce::Colour(0xffffffffu);
        browser->SetText("Loading...");
        return browser.release();
    }
    case "window"_element: return NWindow::Create(e, t, x);
    // The preset manager comes from the generator, not from mPresets. The two are reached by
    // different routes: when the context brings its own generator, that generator answers, while
    // mPresets is still the builder's own member.
    case "undosystemdisplay"_element: return new UndoSystemDisplay(t, c.mGenerator->GetPresetManager());
    case "undosystemdisplaylist"_element:
        return UndoSystemDisplayList::Create(e, t, x, c.mGenerator->GetPresetManager());
    case "toplevel"_element:
        // Flags go to the constructor by position, so their order matters. Only
        // "center-on-opening" defaults to true; an element that sets none of them opens centred,
        // with the other four behaviours off.
        return new NTopLevelComponent(t, c.Bool("close-on-click", false), c.Bool("close-on-escape", false),
                                      c.Bool("darkening-parent", false), c.Bool("resize-on-new-res-only", false),
                                      c.Bool("center-on-opening", true));
    case "aboutpanel"_element:
    {
        // A slot builder gets a plain SmartComponent under the same title, so lookups by name
        // still succeed but a cast to AboutPanel does not.
        if (c.mSlotBuilder)
            return c.Placeholder();
        auto panel = std::make_unique<AboutPanel>(t);
        // Black with alpha 0x7F, that is 127 of 255, or about half opaque.
        panel->SetBackdropColour(juce::Colour(0x7F000000u));
        return panel.release();
    }
    case "toolbar_midiconfig"_element:
        if (c.mSlotBuilder)
            return c.Placeholder();
        return NorvaneToolbarMidiConfig::Create(e, t, c.mMidi, x, c.mGenerator);

    // ---- Sliders ----
    case "fader"_element:
    // The flag is cleared before Create is called, in this and the other slider cases. Elements
    // nested in a slider are not built as child components; the slider's own Create is given the
    // element to read.
    case "knob"_element: c.mBuildChildren = false; return Slider::Create(e, t, c.mMidi, x);
    case "double_fader"_element:
    case "double_knob"_element: c.mBuildChildren = false; return DoubleSlider::Create(e, t, c.mMidi, x);
    case "hoverable_knob"_element: c.mBuildChildren = false; return HoverableSlider::Create(e, t, c.mMidi, x);
    case "opengl_knob"_element: c.mBuildChildren = false; return OpenGLSlider::Create(e, t, c.mMidi, x);

    // ---- Keyboards and sequencers ----
    case "keyboard"_element: return Keyboard::Create(e, t, x);
    case "soft-keyboard"_element: return SoftKeyboard::Create(e, t, x);
    case "eight-positions-keyboard"_element: return EightPositionsKeyboard::Create(e, t, x);
    case "pianoroll"_element: return PianoRoll::Create(e, t, x);
    case "rangeselector"_element: return RangeSelector::Create(e, t, x);
    case "keyboardselector"_element: return KeyboardSelector::Create(e, t, x);
    case "step-sequencer"_element:
    {
        // This one reading supplies the ids for the constructor and the data for the tooltip
        // registration further down.
        const ParametersAttributes parameters = c.ReadParameters();
        const SStepSequencerAttribute attributes = StepSequencer::GetStepSequencerAttribute(e, t, x);
        // The constructor runs inside the lambda, which NamingAttribute receives with the
        // attribute name "max-step" and the element. The lambda captures by reference, so it has
        // to run before this statement ends.
        auto sequencer = UIBuilderUtils::NamingAttribute("max-step", e, nullptr, [&] {
            return std::make_unique<StepSequencer>(t, attributes, c.mGenerator, parameters.mIds);
        });
        // MIDI and tooltip set-up need a finished object, so they follow construction. The
        // sequencer is still owned by the unique_ptr here, and the raw pointers passed are only
        // lent for these calls.
        sequencer->InitMidiAssignables(c.mMidi, sequencer.get());
        RegisterParamTooltip(sequencer.get(), sequencer.get(), x.mParamTooltipManager, parameters);
        return sequencer.release();
    }

    // ---- Envelope and curve editors ----
    case "basiccurveeditor"_element: return BasicCurveEditor::Create(e, t);
    case "adsrenvelope"_element: return ADSREnvelope::Create(e, t, x);
    case "browsablevelocityeditor"_element: return BrowsableVelocityEditor::Create(e, t, x);
    case "envelopemixer"_element: return EnvelopeMixer::Create(e, t, x);
    case "velocitycurveeditor"_element:
        // Same element name, two widgets: the older editor is chosen only for a first-generation
        // slot, so its views keep the class they were laid out for. "param-eq" below makes the
        // same choice.
        if (c.mFirstGeneration)
            return DeprecatedVelocityCurveEditor::Create(e, t, x);
        return VelocityCurveEditor::Create(e, t, x);
    case "timeruler"_element: return TimeRuler::Create(e, t, x);
    case "syncedtimeruler"_element: return SyncedTimeRuler::Create(e, t, x);
    case "msegshapedrawer"_element: return MsegShapeDrawer::Create(e, t, x);
    case "msegshapetool"_element: return new MsegShapeTool(t);
    case "msegpresetbrowser"_element: return new MsegPresetBrowser(t, c.mGenerator, c.ReadParameters().mId);
    case "curve-editor"_element: return CurveEditor::Create(e, t, x);
    case "curve-small-view"_element: return CurveSmallView::Create(e, t, x);
    case "envelopeeditor"_element:
        // The editor is made from the element alone; whatever is nested in it is not built by the
        // generic child pass. "modulation-curve" and "multibandeq" follow the same rule.
        c.mBuildChildren = false;
        return EnvelopeEditor::Create(e, t, x);
    case "modulation-curve"_element:
        c.mBuildChildren = false;
        return ModulationCurve::Create(e, t, x);
    case "notecurveeditor"_element: return NoteCurveEditor::Create(e, t, x);
    case "multisegment"_element: return BasicMultiPointEnvelopEditor::Create(e, t, x);
    case "loopablemultisegment"_element: return LoopableMultipointEnvelopEditor::Create(e, t, x);

    // ---- Meters, panels, routing and EQ ----
    case "led"_element: return Led::Create(e, t, x);
    case "vumeter"_element: return VuMeter::Create(e, t, x);
    case "vumeterclip"_element: return VuMeterClip::Create(e, t, x);
    case "vumeterpeak"_element: return VuMeterPeakDisplay::Create(e, t, x);
    case "circularstatusbar"_element: return CircularStatusBar::Create(e, t, x);
    case "calvero-wavedrawer"_element: return CalveroWaveDrawer::Create(e, t, x);
    case "cableinput"_element: return CableInput::Create(e, t, x);
    case "cableoutput"_element: return CableOutput::Create(e, t, x);
    case "cablemanager"_element: return CableManager::Create(e, t, x);
    case "stackable_cableinput"_element: return StackableCableInput::Create(e, t, x);
    case "stackable_cableoutput"_element: return StackableCableOutput::Create(e, t, x);
    case "stomps"_element: return Stomps::Create(e, t, x);
    case "stomp-cable"_element: return StompCable::Create(e, t);
    case "reverb-screen"_element: return ReverbScreen::Create(e, t, x);
    case "joystick"_element: return Joystick::Create(e, t, c.mMidi, x);
    case "matrixline"_element: return MatrixLine::Create(e, t, c.mMidi, x);
    case "matrixhighlight"_element: return MatrixHighlight::Create(e, t, x);
    case "xyparameterpin"_element: return XYParameterPin::Create(e, t, x);
    case "graduation"_element: return GraduationComponent::Create(e, t, x);
    case "voicemodulator"_element: return VoiceModulator::Create(e, t, x);
    case "histogram"_element: return Histogram::Create(e, t, x);
    case "waveformdisplay"_element: return WaveformDisplay::Create(e, t, x);
    case "opengl_oscilloscope"_element: return OpenGLOscilloscope::Create(e, t, x);
    case "feedbacktracer"_element: return FeedbackTracer::Create(e, t, x);
    case "samplemarker"_element: return SampleMarker::Create(e, t, x);
    case "dynalist"_element: return DynaList::Create(e, t, x);
    case "cpumeter"_element: return new CpuMeter(t, c.mGenerator, c.ReadParameters().mId);
    case "liveclock"_element: return new LiveClock(t, c.mGenerator, c.ReadParameters().mId);
    case "distortion-screen"_element: return new DistortionScreen(t, c.mGenerator, c.ReadParameters().mId);
    case "statusbar"_element:
    {
        const ParametersAttributes parameters = c.ReadParameters();
        // Without a name or ids there is nothing to bind, so the plain bar is made. An element
        // with an empty name but one id still takes the controlled branch.
        if (!HasParameters(parameters))
            return new StatusBar(t);
        return StatusBarControlled<StatusBar>::Create(e, t, x, parameters);
    }
    case "progressbar"_element:
    {
        const ParametersAttributes parameters = c.ReadParameters();
        // Declared with the base type so that the plain and the controlled bar meet in one
        // pointer, and the two flags below are set on either kind.
        std::unique_ptr<ProgressBar> bar;
        if (!HasParameters(parameters))
            bar = std::make_unique<ProgressBar>(t);
        else
            bar.reset(StatusBarControlled<ProgressBar>::Create(e, t, x, parameters));
        // Read from the element itself, not from its style.
        bar->mFullHide = UIBuilderUtils::GetBoolAttribute("full-hide", e, nullptr, false, x);
        bar->mConcatenatePercentAndStatus =
            UIBuilderUtils::GetBoolAttribute("concatenate-percent-and-status", e, nullptr, false, x);
        return bar.release();
    }
    case "softvumeter"_element:
    {
        // The two image and soft meters are set up alike: children off, construction with the
        // parameter id, then InitFromXml on the finished object for the remaining attributes.
        c.mBuildChildren = false;
        auto meter = std::make_unique<SoftVuMeter>(t, c.mGenerator, c.ReadParameters().mId);
        meter->InitFromXml(e, x);
        return meter.release();
    }
    case "imagevumeter"_element:
    {
        c.mBuildChildren = false;
        auto meter = std::make_unique<ImageVuMeter>(t, c.mGenerator, c.ReadParameters().mId);
        meter->InitFromXml(e, x);
        return meter.release();
    }
    case "vocalfilter"_element: return VocalFilterComponentXY::Create(e, t, x);
    case "modulemanager"_element: return ModuleManager::Create(e, t, x);
    case "oscilloscope"_element: return Oscilloscope::Create(e, t, x);
    case "multibandeq"_element:
        c.mBuildChildren = false;
        return MultiBandEQ::Create(e, t, x);
    case "effect-pedals"_element:
    {
        // Passes the whole id list, where the single-value widgets pass only mId.
        const ParametersAttributes parameters = c.ReadParameters();
        return new EffectPedals(t, c.mGenerator, parameters.mIds, EffectPedals::GetEffectPedalsAttribute(e, t, x));
    }
    case "samplewaveformviewer"_element:
    {
        auto viewer = std::make_unique<SampleWaveformViewer>(t, c.mGenerator, c.ReadParameters().mId);
        // Fills the viewer in place, so it must already exist; the unique_ptr keeps ownership
        // until release.
        SampleWaveformViewer::GetSampleWaveformViewerAttribute(e, viewer.get(), x);
        return viewer.release();
    }
    case "param-eq"_element:
        if (c.mFirstGeneration)
            return DeprecatedParamEQ::Create(e, t, x);
        return ParamEQ::Create(e, t, x);

    // ---- Preset browser views ----
    case "presetbrowser"_element:
        // Slot builders get only an empty component here, and mPresets is not used.
        if (c.mSlotBuilder)
            return c.Placeholder();
        return PresetBrowser::Create(e, t, x, c.mPresets);
    case "browser_toolbar_preset"_element:
        // Unlike "presetbrowser", the real toolbar is still created for a slot builder; only its
        // children are dropped. Returning a placeholder instead would remove the toolbar itself.
        if (c.mSlotBuilder)
            c.mBuildChildren = false;
        return BrowserToolbarPreset::Create(e, t, x, c.mPresets, c.mBuilder);
    case "simple_browser_toolbar_preset"_element:
        return SimpleBrowserToolbarPreset::Create(e, t, x, c.mPresets, c.mBuilder);
    case "presetbrowserresultlist"_element: return PresetBrowserResultList::Create(e, t, x, c.mPresets);
    case "search-result-dialog"_element: return SearchResultDialog::Create(e, t, x, c.mPresets);
    case "smartsearchbarpresetbrowser"_element: return SmartSearchBarPresetBrowser::Create(e, t, x, c.mPresets);
    case "browsercombobox"_element: return BrowserCombobox::Create(e, t, x, c.mPresets);
    case "droppresetcomponent"_element: return DropPresetComponent::Create(e, t, x, c.mPresets);
    case "presetloader"_element: return PresetLoaderComponent::Create(e, t, x, c.mPresets);
    case "preset-save-popup"_element:
        // Tests the first-generation flag, not mSlotBuilder, so slots of other instruments still
        // get a working save popup.
        if (c.mFirstGeneration)
            return c.Placeholder();
        return PresetSavePopup::Create(e, t, x, c.mPresets);
    case "filteritem"_element: return FilterItem::Create(e, t, x);
    case "editablebutton"_element: return EditableButton::Create(e, t, x);
    case "smartsearchbar"_element: return SmartSearchBar::Create(e, t, x);
    case "presetbrowserresultlistheader"_element: return PresetBrowserResultListHeader::Create(e, t, x);
    case "smartfilledcomponent"_element:
    case "smartfilledbank"_element:
    case "smartfilledicon"_element:
    // Four element names share this widget. Create receives the element, so it can still tell them
    // apart by name.
    case "editablesmartfilledcomponent"_element: return SmartFilledComponentWidget::Create(e, t, x);
    case "preset-viewer"_element:
        if (c.mSlotBuilder)
            return c.Placeholder();
        return new PresetInfoViewer(t, c.mPresets);
    case "presetmultiloader"_element: return PresetMultiLoaderComponent::Create(e, t, x, c.mPresets);
    // Darkening defaults to true here, whereas "toplevel" defaults it to false.
    case "message-popup"_element: return new MessagePopup(t, c.Bool("darkening-parent", true));
    case "sample-missing-popup"_element:
    {
        // The popup is both returned for the component tree and remembered on the builder. If a
        // layout holds two such elements, the one built last is the one remembered.
        auto* popup = SampleMissingPopup::Create(e, t, x);
        c.mBuilder->mSampleMissingPopup = popup;
        return popup;
    }

    // ---- Playlists and concerts ----
    case "playlist-workflow-enhancer"_element: return PlaylistWorkflowEnhancer::Create(e, t, x);
    case "project-save-popup"_element: return ProjectSavePopup::Create(e, t, x);
    case "playlistcomponent"_element:
        // Has to come before the next line, which takes the address of the controller. The
        // exception is not caught in this factory, so it leaves CreateComponent and stops the
        // creation of this element.
        RequireBrowserController(c.mPresets);
        return PlaylistComponent::Create(e, t, x, &c.mPresets->GetPresetBrowserController(),
                                         static_cast<int32_t>(x.mSlotIndex));
    case "liveplaylistpanel"_element:
        // Same precondition as "playlistcomponent", but this panel is not given the slot index.
        RequireBrowserController(c.mPresets);
        return PlaylistLivePanel::Create(e, t, x, &c.mPresets->GetPresetBrowserController());
    case "project-list"_element: return ProjectList::Create(e, t, x, c.mPresets);
    case "project-panel"_element: return new ProjectComponent(t, c.mPresets);
    case "project-draganddrop"_element: return new ProjectDragAndDropHelper(t);

    // The only exit that reports no match, and so the only one after which CreateComponent goes on
    // to sliders and custom components.
    default: outMatched = false; return nullptr;
    }
}

} // namespace

bool UIBuilder::CreateSlider(SmartComponent*& outWidget, XmlNode* inElement, const std::string& inElementName,
                             const std::string& inTitle)
{
    // Cleared first, so a false return leaves null in the output instead of a stale pointer.
    outWidget = nullptr;
    // Names are compared as text, not by hash: "slider", "softbar" or a name accepted by
    // IsSliderViewTag. Anything else is refused before the element is read.
    if (inElementName != "slider" && inElementName != "softbar" && !IsSliderViewTag(inElementName))
        return false;
    // The qualified name selects the free function of the outer namespace; unqualified, the call
    // would resolve to this member. The true below means that the name belongs to a slider, and is
    // returned even if the widget comes back null.
    outWidget = Norvane::JuceNorvaneLib::CreateSlider(nullptr, inElement, inTitle, mContext,
                                                       mContext.mGenerator ? mContext.mGenerator : this);
    return true;
}

// Tries three sources in a fixed order: the table of known names, the slider names, then the
// custom components. The first that claims the name decides the result, so a name listed in the
// table hides a custom component of that name. The returned pointer is raw, and ioBuildChildren
// tells the caller whether to go on into the element's children.
SmartComponent* UIBuilder::CreateComponent(XmlNode* inElement, const std::string& inElementName,
                                           const std::string& inTitle, bool& ioBuildChildren)
{
    // An empty name skips the table and is offered to the slider test and then to the custom
    // components.
    if (!inElementName.empty())
    {
        const uint64_t hash = HashElementName(inElementName);
        // The multi-instrument host shows its own preset browser in its own editor.
        const bool presetHost = mContext.mSlotIndex == 0 &&
                                WrapperLib::InstrumentIds::GetCurrentInstrumentIndex() ==
                                    WrapperLib::InstrumentIds::kTonebayIndex &&
                                !IsTestHost();
        // For a preset host these two names bypass the table and, unless the slider test claims
        // them, end in CreateCustomComponent. Every other name still goes through the table.
        if (!(presetHost && (hash == "presetbrowser"_element || hash == "browser_toolbar_preset"_element)))
        {
            // Aggregate initialisation goes by position, so this list must keep the field order of
            // FactoryCall. The two adjacent bools are the easy ones to swap, as the compiler would
            // accept it.
            const FactoryCall call{inElement,
                                   inTitle,
                                   mContext,
                                   mMidiAssignmentManager,
                                   mPresetManager,
                                   this,
                                   mContext.mGenerator ? mContext.mGenerator : this,
                                   mContext.mSlotIndex != 0,
                                   mContext.mSlotIndex != 0 && mSlotName == kFirstGenerationSlotName,
                                   ioBuildChildren};
            bool matched = false;
            SmartComponent* widget = CreateKnownComponent(hash, call, matched);
            // Returns whatever the matched case produced, with ioBuildChildren already adjusted
            // through the reference held by the call.
            if (matched)
                return widget;
        }
    }
    SmartComponent* slider = nullptr;
    if (CreateSlider(slider, inElement, inElementName, inTitle))
    {
        // Cleared only once the slider test has claimed the name, so a custom component keeps the
        // caller's value.
        ioBuildChildren = false;
        return slider;
    }
    // The last resort gets the element and title but not the child flag, so the caller's setting
    // still applies to its children.
    return CreateCustomComponent(inElement, inTitle);
}

} // namespace Norvane::JuceNorvaneLib::DeclarativeUI
