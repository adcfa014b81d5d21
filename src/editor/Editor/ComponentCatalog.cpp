// The component catalog: the widget of each element name of the components tree.
#include "Editor/StandardCatalog.h"

#include "CException.h"
#include "DeclarativeUI/ElementCatalog.h"
#include "DeclarativeUI/ParametersAttributes.h"
#include "DeclarativeUI/SmartComponent.h"
#include "DeclarativeUI/SmartComponentMouseGroup.h"
#include "DeclarativeUI/TooltipManager.h"
#include "GUIActions/TutoFocusComp.h"
#include "DeclarativeUI/UIBuilder.h"
#include "DeclarativeUI/UIBuilderUtils.h"
#include "FileTools.h"
#include "NColour.h"
#include "Params/InstrumentIds.h"
#include "Preset/IPresetManager.h"
#include "Preset/PresetLoaderComponent.h"
#include "Preset/PresetMultiLoaderComponent.h"
#include "PresetBrowser/BrowserCombobox.h"
#include "PresetBrowser/BrowserToolbarPreset.h"
#include "PresetBrowser/DropPresetComponent.h"
#include "PresetBrowser/EditableButton.h"
#include "PresetBrowser/PresetBrowserController.h"
#include "PresetBrowser/PresetBrowserPanel.h"
#include "PresetBrowser/PresetBrowserResultList.h"
#include "PresetBrowser/PresetInfoViewer.h"
#include "PresetBrowser/PresetSavePopup.h"
#include "PresetBrowser/SearchResultDialog.h"
#include "PresetBrowser/SmartFilledComponentWidget.h"
#include "PresetBrowser/SmartSearchBar.h"
#include "Project/ProjectViews.h"
#include "dialogs/MessagePopup.h"
#include "dialogs/NorvaneDialog.h"
#include "dialogs/OkCancelDialog.h"
#include "dialogs/SampleMissingPopup.h"
#include "widgets/AboutPanel.h"
#include "widgets/BlurableComponent.h"
#include "widgets/Button.h"
#include "widgets/ButtonControlled.h"
#include "widgets/CircularButton.h"
#include "widgets/Combobox.h"
#include "widgets/ComboboxCustom.h"
#include "widgets/ConfirmationButton.h"
#include "widgets/CopyIcon.h"
#include "widgets/CpuMeter.h"
#include "widgets/DoubleSlider.h"
#include "widgets/FileDropTarget.h"
#include "widgets/FileNavigator.h"
#include "widgets/Glower.h"
#include "widgets/Keyboard.h"
#include "widgets/LoggerOutputView.h"
#include "widgets/ModulableButton.h"
#include "widgets/NTopLevelComponent.h"
#include "widgets/NWindow.h"
#include "widgets/NorvaneToolbarMidiConfig.h"
#include "widgets/OpenGLRenderedSmartComponent.h"
#include "widgets/ParamLabel.h"
#include "widgets/ParamTextDisplay.h"
#include "widgets/PartialSelector.h"
#include "widgets/PlaylistComponent.h"
#include "widgets/ResizableCornerComponent.h"
#include "widgets/Ribbon.h"
#include "widgets/SCList.h"
#include "widgets/SampleLoader.h"
#include "widgets/SampleMarker.h"
#include "widgets/SampleWaveformViewer.h"
#include "widgets/Shadower.h"
#include "widgets/Slider.h"
#include "widgets/SoftKeyboard.h"
#include "widgets/Spinner.h"
#include "widgets/TextBoxControlled.h"
#include "widgets/UndoSystemDisplay.h"
#include "widgets/UndoSystemDisplayList.h"
#include "widgets/VuMeterViews.h"
#include "widgets/WebBrowser.h"
#include "widgets/ZoomableComponent.h"
#include "widgets/cables/CableManager.h"
#include "widgets/cables/EffectPedals.h"
#include "widgets/cables/StackableCableJacks.h"
#include "widgets/cables/Stomps.h"
#include "widgets/curves/ADSREnvelope.h"
#include "widgets/curves/BasicCurveEditor.h"
#include "widgets/curves/CurveEditor.h"
#include "widgets/curves/CurveSmallView.h"
#include "widgets/curves/EnvelopeEditor.h"
#include "widgets/curves/EnvelopeMixer.h"
#include "widgets/curves/ModulationCurve.h"
#include "widgets/curves/VelocityCurveEditor.h"
#include "widgets/eq/Histogram.h"
#include "widgets/eq/Joystick.h"
#include "widgets/eq/MultiBandEQ.h"
#include "widgets/eq/ParamEQ.h"
#include "widgets/highlight/HighlightTips.h"
#include "widgets/keyboards/EightPositionsKeyboard.h"
#include "widgets/keyboards/KeyboardSelector.h"
#include "widgets/keyboards/PianoRoll.h"
#include "widgets/keyboards/RangeSelector.h"
#include "widgets/keyboards/StepSequencer.h"
#include "widgets/legacy/BrowsableVelocityEditor.h"
#include "widgets/legacy/DeprecatedParamEQ.h"
#include "widgets/legacy/DeprecatedVelocityCurveEditor.h"
#include "widgets/localpresets/LocalPresetComboboxBrowser.h"
#include "widgets/meters/CalveroWaveDrawer.h"
#include "widgets/meters/DynaList.h"
#include "widgets/meters/FeedbackTracer.h"
#include "widgets/meters/GraduationComponent.h"
#include "widgets/meters/ImageVuMeter.h"
#include "widgets/meters/Led.h"
#include "widgets/meters/LiveClock.h"
#include "widgets/meters/Oscilloscope.h"
#include "widgets/meters/StatusBars.h"
#include "widgets/meters/VuMeter.h"
#include "widgets/meters/VuMeterClip.h"
#include "widgets/meters/VuMeterPeakDisplay.h"
#include "widgets/meters/WaveformDisplay.h"
#include "widgets/msegs/BasicMultiPointEnvelopEditor.h"
#include "widgets/msegs/LoopableMultipointEnvelopEditor.h"
#include "widgets/msegs/MsegPresetBrowser.h"
#include "widgets/msegs/MsegShapeDrawer.h"
#include "widgets/msegs/NoteCurveEditor.h"
#include "widgets/pads/Matrix.h"
#include "widgets/pads/ModuleManager.h"
#include "widgets/pads/ReverbScreen.h"
#include "widgets/pads/VocalFilterComponentXY.h"
#include "widgets/pads/VoiceModulator.h"
#include "widgets/pads/XYParameterPin.h"
#include "widgets/playlists/PlaylistLivePanel.h"
#include "widgets/playlists/PlaylistWorkflowEnhancer.h"
#include "widgets/sliders/HoverableSlider.h"
#include "widgets/sliders/OpenGLSlider.h"
#include "widgets/sliders/Sliders.h"
#include "widgets/timeruler/TimeRuler.h"

#include <initializer_list>
#include <memory>
#include <stdexcept>

namespace Norvane::JuceNorvaneLib::Editor {

namespace {

using namespace DeclarativeUI;

// What one call of the factory works with.
struct FactoryCall
{
    // The element being built. Creators read its attributes, or hand it to the widget's own
    // Create, which then has access to the whole element.
    UIBuilder::XmlNode* mElement;
    // Held by reference like the context and the two flags at the end, so a FactoryCall must not
    // outlive the request it was made from. Creators use it only while they run.
    const std::string& mTitle;
    UIBuilderContext& mContext;
    // Only handed on to widgets; no creator here calls it.
    IMidiAssignmentManager* mMidi;
    // The builder's own preset manager. It can be null, which is why RequireBrowserController
    // tests it before the playlist creators dereference it.
    IPresetManager* mPresets;
    UIBuilder* mBuilder;
    // The generator of the context when one is set, otherwise the builder itself, so it is not
    // null. Widgets bound to a parameter get it together with their parameter id.
    IParameterControllerGenerator* mGenerator;
    // True when the context's slot index is not 0. Several creators then return a placeholder in
    // place of the real view.
    bool mSlotBuilder;
    // True only for a non-zero slot whose name equals kFirstGenerationSlotName, so it implies
    // mSlotBuilder. It picks the deprecated velocity curve and EQ editors and suppresses the save
    // popup.
    bool mFirstGeneration;
    // The multi-instrument host's own editor, which shows its own preset browser.
    bool mPresetHost;
    // Refers to the request's own flag, which lets a creator change it through a const
    // FactoryCall. Creators here only clear it; one that leaves it alone keeps the value the
    // request came with.
    bool& mBuildChildren;
    // Refers to the request's flag as well. Only PassOn sets it, together with a null widget.
    bool& mPassedOn;

    // Parses the parameter attributes anew at each call, so a creator that needs them more than
    // once keeps the result in a local variable.
    ParametersAttributes ReadParameters() const { return ParametersAttributes(mElement, mTitle, mContext, "param"); }
    // Looks up the node that the predefined-style attribute refers to, among the styles and string
    // constants of the context. Bool passes it along with the element, so that a style can supply
    // a flag too.
    UIBuilder::XmlNode* Style() const
    {
        return UIBuilderUtils::GetPredefinedStyleNode(mElement->first_attribute("predefined-style"),
                                                      mContext.mPredefinedStyles, mContext.mStringConstants);
    }
    // Reads one flag with the style taken into account. The default applies when no value is
    // found, so the creator that calls this decides what a missing attribute means.
    bool Bool(const char* inName, bool inDefault) const
    {
        return UIBuilderUtils::GetBoolAttribute(inName, mElement, Style(), inDefault, mContext);
    }
    // An empty smart component named by the title, whose children are not built.
    SmartComponent* Placeholder() const
    {
        // Clearing the flag is part of the placeholder: with it still set, the child elements
        // could be built into a component that is only meant to hold the title's place.
        mBuildChildren = false;
        return new SmartComponent(mTitle);
    }
    // Leaves the element to the builder's slider factory and custom components.
    SmartComponent* PassOn() const
    {
        // The flag is what sets this null apart from a null that a widget's Create might return,
        // so the two must stay together.
        mPassedOn = true;
        return nullptr;
    }
};

// Either a parameter name or a non-empty id list is enough. The status and progress bars use this
// to choose between a plain bar and one driven by parameters.
bool HasParameters(const ParametersAttributes& inParameters)
{
    return !inParameters.mName.empty() || !inParameters.mIds.empty();
}

// The preset browser's controller is made by the preset manager after the first editor; the
// playlist panels cannot be made without it.
void RequireBrowserController(IPresetManager* inPresets)
{
    // Tests the manager as well as the controller, because the callers dereference the manager
    // right after this returns. The exception leaves the creator before any widget has been made.
    if (!inPresets || !inPresets->HasPresetBrowserController())
        throw std::runtime_error("The preset Browser Controller hasn't been created yet");
}

using Element = UIBuilder::XmlNode*;
using Title = const std::string&;
using Context = UIBuilderContext&;
using Call = const FactoryCall&;
using Creator = SmartComponent* (*)(Element, Title, Context, Call);

// Links the catalog's one-argument factories to the creators: it gathers what the request, its
// builder and the context offer into one FactoryCall, then runs the creator. Element, title and
// context are also passed on their own, so that simple creators can ignore the call.
SmartComponent* Create(const ComponentRequest& inRequest, Creator inCreator)
{
    UIBuilder& builder = inRequest.mBuilder;
    UIBuilderContext& context = builder.GetContext();
    // True only for slot 0 of the kTonebayIndex instrument outside a test host. Slot 0 of another
    // instrument gives false here and false for mSlotBuilder, so it gets the real preset browser;
    // slot 2 gives false here and true for mSlotBuilder, so it gets a placeholder. This flag and
    // mSlotBuilder are thus never true together.
    const bool presetHost = context.mSlotIndex == 0 &&
                            WrapperLib::InstrumentIds::GetCurrentInstrumentIndex() ==
                                WrapperLib::InstrumentIds::kTonebayIndex &&
                            !IsTestHost();
    // The values are matched to the members of FactoryCall by position. The three flags in the
    // middle are all bool, so swapping two of them would still compile and change which views are
    // built. A new member needs its value at the same place in this list.
    const FactoryCall call{inRequest.mElement,
                           inRequest.mTitle,
                           context,
                           builder.GetMidiAssignmentManager(),
                           builder.GetPresetManager(),
                           &builder,
                           context.mGenerator ? context.mGenerator : &builder,
                           context.mSlotIndex != 0,
                           context.mSlotIndex != 0 && builder.GetSlotName() == kFirstGenerationSlotName,
                           presetHost,
                           inRequest.mBuildChildren,
                           inRequest.mPassedOn};
    return inCreator(inRequest.mElement, inRequest.mTitle, context, call);
}

// Registers one creator under one or more element names. A Creator is a plain function pointer, so
// only lambdas without captures can be passed; whatever they need has to come through their four
// arguments. The registered lambda copies that pointer and therefore stays valid after Add has
// returned.
void Add(ElementCatalog& ioCatalog, std::initializer_list<const char*> inNames, Creator inCreator)
{
    for (const char* name : inNames)
        ioCatalog.AddComponent(name,
                               [inCreator](const ComponentRequest& inRequest) { return Create(inRequest, inCreator); });
}

// The slider factory: true and a new slider for the slider element names.
bool CreateSliderView(UIBuilder& ioBuilder, UIBuilder::XmlNode* inElement, const std::string& inElementName,
                      const std::string& inTitle, SmartComponent*& outWidget)
{
    // Set to null before the name is tested, so that a false result does not leave an old pointer
    // with the caller.
    outWidget = nullptr;
    // Two names are listed here and the others are left to IsSliderViewTag. False means that the
    // name is not a slider's and that nothing was created.
    if (inElementName != "slider" && inElementName != "softbar" && !IsSliderViewTag(inElementName))
        return false;
    UIBuilderContext& context = ioBuilder.GetContext();
    // Falls back to the builder when the context has no generator, by the same rule as in Create
    // above, so sliders and catalog widgets take their parameters from the same source.
    outWidget =
        CreateSlider(nullptr, inElement, inTitle, context, context.mGenerator ? context.mGenerator : &ioBuilder);
    return true;
}

} // namespace

// Fills the catalog with the creators for the element names of the tree, and last with the slider
// factory. Nothing is built here: a creator runs only when a request for its name arrives.
// Creators give up ownership of the widget they return. The names mix hyphens, underscores and
// joined words, such as param-label, data_message_textbox and paramtext; they have to match the
// tree exactly, so tidying one here means changing the tree as well.
void AddStandardComponents(ElementCatalog& ioCatalog)
{
    // ---- Plain components and containers ----
    Add(ioCatalog, {"label", "smartcomponent"}, [](Element, Title t, Context, Call) -> SmartComponent* {
        // A label has no class of its own: both names give the same plain component.
        return new SmartComponent(t);
    });
    Add(ioCatalog, {"smartcomponentover"}, [](Element, Title t, Context, Call) -> SmartComponent* {
        return new SmartComponentOver(t);
    });
    Add(ioCatalog, {"smartcomponentmousegroup"}, [](Element, Title t, Context, Call) -> SmartComponent* {
        return new SmartComponentMouseGroup(t);
    });
    Add(ioCatalog, {"dropcomponentmousegroup"}, [](Element, Title t, Context, Call) -> SmartComponent* {
        return new DropComponentMouseGroup(t);
    });
    Add(ioCatalog, {"opengl-smartcomponent"}, [](Element, Title t, Context, Call) -> SmartComponent* {
        return new OpenGLRenderedSmartComponent(t);
    });
    Add(ioCatalog, {"blurable-component"}, [](Element, Title t, Context, Call) -> SmartComponent* {
        return new BlurableComponent(t);
    });
    Add(ioCatalog, {"tuto_focus_component"}, [](Element e, Title t, Context x, Call) -> SmartComponent* {
        // Here the static Create receives the element and the context, so the widget reads its own
        // attributes. The creators above pass only the title, and their constructors see nothing
        // else of the element.
        return TutoFocusComp::Create(e, t, x);
    });

    // ---- Decorations and sound design tips ----
    Add(ioCatalog, {"spinner"}, [](Element e, Title t, Context x, Call) -> SmartComponent* {
        return Spinner::Create(e, t, x);
    });
    Add(ioCatalog, {"shadower"}, [](Element e, Title t, Context x, Call) -> SmartComponent* {
        return Shadower::Create(e, t, x);
    });
    Add(ioCatalog, {"glower"}, [](Element e, Title t, Context x, Call) -> SmartComponent* {
        return Glower::Create(e, t, x);
    });
    Add(ioCatalog, {"highlightcontainer"}, [](Element e, Title t, Context x, Call) -> SmartComponent* {
        return HighlightContainer::Create(e, t, x);
    });
    Add(ioCatalog, {"highlight_overlay"}, [](Element e, Title t, Context x, Call) -> SmartComponent* {
        return HighlightOverlay::Create(e, t, x);
    });
    Add(ioCatalog, {"highlightmenu"}, [](Element e, Title t, Context x, Call) -> SmartComponent* {
        return HighlightMenu::Create(e, t, x);
    });

    // ---- Controls, windows and dialogs ----
    Add(ioCatalog, {"button", "icon-button"}, [](Element e, Title t, Context x, Call) -> SmartComponent* {
        // Both names share one class. This button gets neither a generator nor the MIDI manager;
        // the controlled button below is the one that is tied to a parameter.
        return Button::Create(e, t, x);
    });
    Add(ioCatalog, {"buttoncontrolled", "icon-buttoncontrolled"},
        [](Element e, Title t, Context x, Call c) -> SmartComponent* {
        // Read once and used twice: the constructor needs the single id, and Create below needs
        // the whole set.
        const ParametersAttributes parameters = c.ReadParameters();
        // Must be read before the widget exists, because the constructor already takes the toggle
        // flag. Create then receives the complete toggle attributes.
        const ButtonToggleAttributes toggle = Button::GetToggleAttribute(e, x);
        // Held by a unique_ptr until the set-up is done, so an exception thrown by Create frees
        // the button instead of leaking it. The same pattern is used by the other creators that
        // set a widget up in several steps.
        auto widget = std::make_unique<ButtonControlled>(t, toggle.mToggle, c.mGenerator, parameters.mId);
        // Called on the button that was just made, unlike the static Create functions of the
        // neighbouring widgets, which return a new one.
        widget->Create(e, t, c.mMidi, x, toggle, parameters);
        return widget.release();
    });
    Add(ioCatalog, {"circularbutton"}, [](Element e, Title t, Context x, Call c) -> SmartComponent* {
        // Gets the generator for its parameter and the MIDI manager, and reads its parameter
        // attributes itself, as this creator does not call ReadParameters. The next two buttons
        // work the same way.
        return CircularButton::Create(e, t, c.mGenerator, c.mMidi, x);
    });
    Add(ioCatalog, {"modbutton"}, [](Element e, Title t, Context x, Call c) -> SmartComponent* {
        return ModulableButton::Create(e, t, c.mGenerator, c.mMidi, x);
    });
    Add(ioCatalog, {"confirmationbutton"}, [](Element e, Title t, Context x, Call c) -> SmartComponent* {
        return ConfirmationButton::Create(e, t, c.mGenerator, c.mMidi, x);
    });
    Add(ioCatalog, {"combobox"}, [](Element e, Title t, Context x, Call c) -> SmartComponent* {
        const ParametersAttributes parameters = c.ReadParameters();
        // Two steps, as for the controlled button: the constructor binds the parameter id, then
        // SetComboboxAttributes applies the element's attributes, the parameters and the MIDI
        // manager.
        auto widget = std::make_unique<Combobox>(t, c.mGenerator, parameters.mId);
        widget->SetComboboxAttributes(e, x, parameters, c.mMidi);
        return widget.release();
    });
    Add(ioCatalog, {"combobox-custom"}, [](Element e, Title t, Context x, Call c) -> SmartComponent* {
        // Unlike the plain combobox, this one is made in a single call, and no generator is passed
        // to it; it gets the MIDI manager and the context.
        return ComboboxCustom::Create(e, t, c.mMidi, x);
    });
    Add(ioCatalog, {"copyicon"}, [](Element e, Title t, Context x, Call) -> SmartComponent* {
        return CopyIcon::Create(e, t, x);
    });
    Add(ioCatalog, {"data_message_textbox", "textbox"}, [](Element e, Title t, Context x, Call) -> SmartComponent* {
        // Two element names lead to the same text box class. The element is passed along, so its
        // name is still there for Create to read.
        return TextBoxControlled::Create(e, t, x);
    });
    Add(ioCatalog, {"dialog"}, [](Element e, Title t, Context x, Call) -> SmartComponent* {
        return NorvaneDialog::Create(e, t, x);
    });
    Add(ioCatalog, {"okcanceldialog"}, [](Element e, Title t, Context x, Call) -> SmartComponent* {
        return OkCancelDialog::Create(e, t, x);
    });
    Add(ioCatalog, {"file_navigator"}, [](Element e, Title t, Context x, Call) -> SmartComponent* {
        return FileNavigator::Create(e, t, x);
    });
    Add(ioCatalog, {"filedroptarget"}, [](Element e, Title t, Context x, Call) -> SmartComponent* {
        // The attributes are read by a static function first and handed to the constructor, so the
        // widget is complete once it is made and needs no second step.
        return new FileDropTarget(t, FileDropTarget::GetFileDropTargetAttribute(e, x));
    });
    Add(ioCatalog, {"sclist"}, [](Element e, Title t, Context x, Call) -> SmartComponent* {
        return SCList::Create(e, t, x);
    });
    Add(ioCatalog, {"ribbon"}, [](Element e, Title t, Context x, Call c) -> SmartComponent* {
        return Ribbon::Create(e, t, c.mMidi, x);
    });
    Add(ioCatalog, {"zoomablecomponent"}, [](Element e, Title t, Context x, Call) -> SmartComponent* {
        return ZoomableComponent::Create(e, t, x);
    });
    Add(ioCatalog, {"resizablecornercomponent"}, [](Element e, Title t, Context x, Call) -> SmartComponent* {
        return ResizableCornerComponent::Create(e, t, x);
    });
    Add(ioCatalog, {"localpresetcombobrowser"}, [](Element e, Title t, Context x, Call) -> SmartComponent* {
        return LocalPresetComboboxBrowser::Create(e, t, x);
    });
    Add(ioCatalog, {"localpresetcombobrowser_controlled"}, [](Element e, Title t, Context x, Call) -> SmartComponent* {
        // A class of its own, not a mode of the browser above: the element name alone decides
        // which of the two is built.
        return LocalPresetComboboxBrowserControlled::Create(e, t, x);
    });
    Add(ioCatalog, {"partialselector"}, [](Element e, Title t, Context x, Call) -> SmartComponent* {
        return PartialSelector::Create(e, t, x);
    });
    Add(ioCatalog, {"param-label"}, [](Element e, Title t, Context x, Call) -> SmartComponent* {
        return ParamLabel::Create(e, t, x);
    });
    Add(ioCatalog, {"paramtext"}, [](Element, Title t, Context, Call c) -> SmartComponent* {
        // Binds to the single id; the id list that the parameters also carry is not used. The
        // element itself is not passed either, so title, generator and id are all the widget gets
        // from here.
        return new ParamTextDisplay(t, c.mGenerator, c.ReadParameters().mId);
    });
    Add(ioCatalog, {"sampleloader"}, [](Element e, Title t, Context x, Call c) -> SmartComponent* {
        return SampleLoader::Create(e, t, c.mGenerator, x);
    });
    Add(ioCatalog, {"logger_output"}, [](Element, Title t, Context, Call) -> SmartComponent* {
        return new LoggerOutputView(t);
    });
    Add(ioCatalog, {"webbrowser"}, [](Element, Title t, Context, Call) -> SmartComponent* {
        auto browser = std::make_unique<WebBrowser>(t);
        // JUCE colours are written as alpha, red, green, blue, so this is fully opaque white.
        browser->mBgColour = juce::Colour(0xffffffffu);
        // Set before the widget is handed out, so it already has a text when it is first shown.
        browser->SetText("Loading...");
        return browser.release();
    });
    Add(ioCatalog, {"window"}, [](Element e, Title t, Context x, Call) -> SmartComponent* {
        return NWindow::Create(e, t, x);
    });
    Add(ioCatalog, {"undosystemdisplay"}, [](Element, Title t, Context, Call c) -> SmartComponent* {
        // Takes the preset manager from the generator and not from the builder. When the context
        // has its own generator, the undo display follows that generator's manager, which can be
        // another one than mPresets.
        return new UndoSystemDisplay(t, c.mGenerator->GetPresetManager());
    });
    Add(ioCatalog, {"undosystemdisplaylist"}, [](Element e, Title t, Context x, Call c) -> SmartComponent* {
        // Uses the generator's manager for the same reason as the display above, so both show the
        // undo state of one manager. Keep the two in step when changing either.
        return UndoSystemDisplayList::Create(e, t, x, c.mGenerator->GetPresetManager());
    });
    Add(ioCatalog, {"toplevel"}, [](Element, Title t, Context, Call c) -> SmartComponent* {
        // Five bool arguments matched by position, so their order must follow the constructor.
        // Only centring is on by default: an element that sets just close-on-escape to true, with
        // no style adding more, gives false, true, false, false, true.
        return new NTopLevelComponent(t, c.Bool("close-on-click", false), c.Bool("close-on-escape", false),
                                      c.Bool("darkening-parent", false), c.Bool("resize-on-new-res-only", false),
                                      c.Bool("center-on-opening", true));
    });
    Add(ioCatalog, {"aboutpanel"}, [](Element, Title t, Context, Call c) -> SmartComponent* {
        if (c.mSlotBuilder)
            return c.Placeholder();
        auto panel = std::make_unique<AboutPanel>(t);
        // The alpha 0x7F is 127 of 255, so the backdrop is black at about half opacity.
        panel->SetBackdropColour(juce::Colour(0x7F000000u));
        return panel.release();
    });
    Add(ioCatalog, {"toolbar_midiconfig"}, [](Element e, Title t, Context x, Call c) -> SmartComponent* {
        // Checked before Create, so that in a slot no toolbar is made at all and its child
        // elements are not built either.
        if (c.mSlotBuilder)
            return c.Placeholder();
        return NorvaneToolbarMidiConfig::Create(e, t, c.mMidi, x, c.mGenerator);
    });

    // ---- Sliders ----
    Add(ioCatalog, {"fader", "knob"}, [](Element e, Title t, Context x, Call c) -> SmartComponent* {
        // The flag is cleared for the four creators of this group, so child elements inside a
        // fader or knob do not become components of their own. The widget still receives the whole
        // element and can read them itself.
        c.mBuildChildren = false; return Slider::Create(e, t, c.mMidi, x);
    });
    Add(ioCatalog, {"double_fader", "double_knob"}, [](Element e, Title t, Context x, Call c) -> SmartComponent* {
        c.mBuildChildren = false; return DoubleSlider::Create(e, t, c.mMidi, x);
    });
    Add(ioCatalog, {"hoverable_knob"}, [](Element e, Title t, Context x, Call c) -> SmartComponent* {
        // Same contract as the plain knob, children off and the same four arguments, but another
        // class. A new slider kind added here has to clear the flag too, since nothing else in
        // this function does it.
        c.mBuildChildren = false; return HoverableSlider::Create(e, t, c.mMidi, x);
    });
    Add(ioCatalog, {"opengl_knob"}, [](Element e, Title t, Context x, Call c) -> SmartComponent* {
        c.mBuildChildren = false; return OpenGLSlider::Create(e, t, c.mMidi, x);
    });

    // ---- Keyboards and sequencers ----
    Add(ioCatalog, {"keyboard"}, [](Element e, Title t, Context x, Call) -> SmartComponent* {
        return Keyboard::Create(e, t, x);
    });
    Add(ioCatalog, {"soft-keyboard"}, [](Element e, Title t, Context x, Call) -> SmartComponent* {
        return SoftKeyboard::Create(e, t, x);
    });
    Add(ioCatalog, {"eight-positions-keyboard"}, [](Element e, Title t, Context x, Call) -> SmartComponent* {
        return EightPositionsKeyboard::Create(e, t, x);
    });
    Add(ioCatalog, {"pianoroll"}, [](Element e, Title t, Context x, Call) -> SmartComponent* {
        return PianoRoll::Create(e, t, x);
    });
    Add(ioCatalog, {"rangeselector"}, [](Element e, Title t, Context x, Call) -> SmartComponent* {
        return RangeSelector::Create(e, t, x);
    });
    Add(ioCatalog, {"keyboardselector"}, [](Element e, Title t, Context x, Call) -> SmartComponent* {
        return KeyboardSelector::Create(e, t, x);
    });
    Add(ioCatalog, {"step-sequencer"}, [](Element e, Title t, Context x, Call c) -> SmartComponent* {
        // The sequencer works on several parameters at once, so the constructor takes the id list,
        // while the tooltip registration further down takes the complete set.
        const ParametersAttributes parameters = c.ReadParameters();
        const SStepSequencerAttribute attributes = StepSequencer::GetStepSequencerAttribute(e, t, x);
        // The lambda builds the sequencer inside NamingAttribute, which is told the attribute
        // max-step and the element. It captures by reference; that holds because the call returns
        // the sequencer the lambda makes, so it has run before these locals go out of scope.
        auto sequencer = UIBuilderUtils::NamingAttribute("max-step", e, nullptr, [&] {
            return std::make_unique<StepSequencer>(t, attributes, c.mGenerator, parameters.mIds);
        });
        // Needs the finished sequencer, as it passes the manager and the sequencer itself. The
        // unique_ptr keeps ownership during this step and the next, so an exception in either one
        // frees it.
        sequencer->InitMidiAssignables(c.mMidi, sequencer.get());
        // Registers the object by its plain address. The later release gives up ownership without
        // moving the object, so the registered address stays correct.
        RegisterParamTooltip(sequencer.get(), sequencer.get(), x.mParamTooltipManager, parameters);
        return sequencer.release();
    });

    // ---- Envelope and curve editors ----
    Add(ioCatalog, {"basiccurveeditor"}, [](Element e, Title t, Context, Call) -> SmartComponent* {
        // Create takes no context, so the styles and string constants held there are not passed to
        // this editor.
        return BasicCurveEditor::Create(e, t);
    });
    Add(ioCatalog, {"adsrenvelope"}, [](Element e, Title t, Context x, Call) -> SmartComponent* {
        return ADSREnvelope::Create(e, t, x);
    });
    Add(ioCatalog, {"browsablevelocityeditor"}, [](Element e, Title t, Context x, Call) -> SmartComponent* {
        return BrowsableVelocityEditor::Create(e, t, x);
    });
    Add(ioCatalog, {"envelopemixer"}, [](Element e, Title t, Context x, Call) -> SmartComponent* {
        return EnvelopeMixer::Create(e, t, x);
    });
    Add(ioCatalog, {"velocitycurveeditor"}, [](Element e, Title t, Context x, Call c) -> SmartComponent* {
        // One element name, two classes: slots of the first generation get the deprecated editor
        // and the others the current one, so the same tree element can serve both. The param-eq
        // entry makes the same choice, and the two should be changed together.
        if (c.mFirstGeneration)
            return DeprecatedVelocityCurveEditor::Create(e, t, x);
        return VelocityCurveEditor::Create(e, t, x);
    });
    Add(ioCatalog, {"timeruler"}, [](Element e, Title t, Context x, Call) -> SmartComponent* {
        return TimeRuler::Create(e, t, x);
    });
    Add(ioCatalog, {"syncedtimeruler"}, [](Element e, Title t, Context x, Call) -> SmartComponent* {
        // Registered apart from the plain ruler above, so a tree has to ask for the synced one by
        // its own name.
        return SyncedTimeRuler::Create(e, t, x);
    });
    Add(ioCatalog, {"msegshapedrawer"}, [](Element e, Title t, Context x, Call) -> SmartComponent* {
        return MsegShapeDrawer::Create(e, t, x);
    });
    Add(ioCatalog, {"msegshapetool"}, [](Element, Title t, Context, Call) -> SmartComponent* {
        return new MsegShapeTool(t);
    });
    Add(ioCatalog, {"msegpresetbrowser"}, [](Element, Title t, Context, Call c) -> SmartComponent* {
        // Bound to a parameter through the single id, while the shape tool above gets only its
        // title and has no link to a parameter from here.
        return new MsegPresetBrowser(t, c.mGenerator, c.ReadParameters().mId);
    });
    Add(ioCatalog, {"curve-editor"}, [](Element e, Title t, Context x, Call) -> SmartComponent* {
        return CurveEditor::Create(e, t, x);
    });
    Add(ioCatalog, {"curve-small-view"}, [](Element e, Title t, Context x, Call) -> SmartComponent* {
        return CurveSmallView::Create(e, t, x);
    });
    Add(ioCatalog, {"envelopeeditor"}, [](Element e, Title t, Context x, Call c) -> SmartComponent* {
        // Cleared before Create, so the child elements are not turned into components. The editor
        // receives the element and is the one that can make use of what is inside it.
        c.mBuildChildren = false;
        return EnvelopeEditor::Create(e, t, x);
    });
    Add(ioCatalog, {"modulation-curve"}, [](Element e, Title t, Context x, Call c) -> SmartComponent* {
        // Works like the envelope editor above: without this line the builder would be free to
        // build the child elements a second time as separate components.
        c.mBuildChildren = false;
        return ModulationCurve::Create(e, t, x);
    });
    Add(ioCatalog, {"notecurveeditor"}, [](Element e, Title t, Context x, Call) -> SmartComponent* {
        return NoteCurveEditor::Create(e, t, x);
    });
    Add(ioCatalog, {"multisegment"}, [](Element e, Title t, Context x, Call) -> SmartComponent* {
        // The plain and the loopable multi-segment editors are two classes with the same
        // arguments; a tree switches between them by changing the element name.
        return BasicMultiPointEnvelopEditor::Create(e, t, x);
    });
    Add(ioCatalog, {"loopablemultisegment"}, [](Element e, Title t, Context x, Call) -> SmartComponent* {
        return LoopableMultipointEnvelopEditor::Create(e, t, x);
    });

    // ---- Meters, panels, routing and EQ ----
    Add(ioCatalog, {"led"}, [](Element e, Title t, Context x, Call) -> SmartComponent* {
        return Led::Create(e, t, x);
    });
    Add(ioCatalog, {"vumeter"}, [](Element e, Title t, Context x, Call) -> SmartComponent* {
        return VuMeter::Create(e, t, x);
    });
    Add(ioCatalog, {"vumeterclip"}, [](Element e, Title t, Context x, Call) -> SmartComponent* {
        return VuMeterClip::Create(e, t, x);
    });
    Add(ioCatalog, {"vumeterpeak"}, [](Element e, Title t, Context x, Call) -> SmartComponent* {
        return VuMeterPeakDisplay::Create(e, t, x);
    });
    Add(ioCatalog, {"circularstatusbar"}, [](Element e, Title t, Context x, Call) -> SmartComponent* {
        return CircularStatusBar::Create(e, t, x);
    });
    Add(ioCatalog, {"calvero-wavedrawer"}, [](Element e, Title t, Context x, Call) -> SmartComponent* {
        return CalveroWaveDrawer::Create(e, t, x);
    });
    Add(ioCatalog, {"cableinput"}, [](Element e, Title t, Context x, Call) -> SmartComponent* {
        return CableInput::Create(e, t, x);
    });
    Add(ioCatalog, {"cableoutput"}, [](Element e, Title t, Context x, Call) -> SmartComponent* {
        return CableOutput::Create(e, t, x);
    });
    Add(ioCatalog, {"cablemanager"}, [](Element e, Title t, Context x, Call) -> SmartComponent* {
        return CableManager::Create(e, t, x);
    });
    Add(ioCatalog, {"stackable_cableinput"}, [](Element e, Title t, Context x, Call) -> SmartComponent* {
        // The stackable jacks are separate classes from the plain input and output above, so the
        // two kinds are chosen by element name and not by an attribute read here.
        return StackableCableInput::Create(e, t, x);
    });
    Add(ioCatalog, {"stackable_cableoutput"}, [](Element e, Title t, Context x, Call) -> SmartComponent* {
        return StackableCableOutput::Create(e, t, x);
    });
    Add(ioCatalog, {"stomps"}, [](Element e, Title t, Context x, Call) -> SmartComponent* {
        return Stomps::Create(e, t, x);
    });
    Add(ioCatalog, {"stomp-cable"}, [](Element e, Title t, Context, Call) -> SmartComponent* {
        // Like the basic curve editor, this one is made without the context, so a value that
        // depends on the context's string constants cannot be resolved through what is passed
        // here.
        return StompCable::Create(e, t);
    });
    Add(ioCatalog, {"reverb-screen"}, [](Element e, Title t, Context x, Call) -> SmartComponent* {
        return ReverbScreen::Create(e, t, x);
    });
    Add(ioCatalog, {"joystick"}, [](Element e, Title t, Context x, Call c) -> SmartComponent* {
        return Joystick::Create(e, t, c.mMidi, x);
    });
    Add(ioCatalog, {"matrixline"}, [](Element e, Title t, Context x, Call c) -> SmartComponent* {
        // A matrix line is handed the MIDI manager, as the joystick above is; the highlight that
        // follows gets only element, title and context.
        return MatrixLine::Create(e, t, c.mMidi, x);
    });
    Add(ioCatalog, {"matrixhighlight"}, [](Element e, Title t, Context x, Call) -> SmartComponent* {
        return MatrixHighlight::Create(e, t, x);
    });
    Add(ioCatalog, {"xyparameterpin"}, [](Element e, Title t, Context x, Call) -> SmartComponent* {
        return XYParameterPin::Create(e, t, x);
    });
    Add(ioCatalog, {"graduation"}, [](Element e, Title t, Context x, Call) -> SmartComponent* {
        return GraduationComponent::Create(e, t, x);
    });
    Add(ioCatalog, {"voicemodulator"}, [](Element e, Title t, Context x, Call) -> SmartComponent* {
        return VoiceModulator::Create(e, t, x);
    });
    Add(ioCatalog, {"histogram"}, [](Element e, Title t, Context x, Call) -> SmartComponent* {
        return Histogram::Create(e, t, x);
    });
    Add(ioCatalog, {"waveformdisplay"}, [](Element e, Title t, Context x, Call) -> SmartComponent* {
        return WaveformDisplay::Create(e, t, x);
    });
    Add(ioCatalog, {"opengl_oscilloscope"}, [](Element e, Title t, Context x, Call) -> SmartComponent* {
        return OpenGLOscilloscope::Create(e, t, x);
    });
    Add(ioCatalog, {"feedbacktracer"}, [](Element e, Title t, Context x, Call) -> SmartComponent* {
        return FeedbackTracer::Create(e, t, x);
    });
    Add(ioCatalog, {"samplemarker"}, [](Element e, Title t, Context x, Call) -> SmartComponent* {
        return SampleMarker::Create(e, t, x);
    });
    Add(ioCatalog, {"dynalist"}, [](Element e, Title t, Context x, Call) -> SmartComponent* {
        return DynaList::Create(e, t, x);
    });
    Add(ioCatalog, {"cpumeter"}, [](Element, Title t, Context, Call c) -> SmartComponent* {
        // This meter and the two entries after it share one form: title, generator and a single
        // parameter id go to the constructor. The element is not passed, so any further attribute
        // would need a change here as well as in the widget.
        return new CpuMeter(t, c.mGenerator, c.ReadParameters().mId);
    });
    Add(ioCatalog, {"liveclock"}, [](Element, Title t, Context, Call c) -> SmartComponent* {
        return new LiveClock(t, c.mGenerator, c.ReadParameters().mId);
    });
    Add(ioCatalog, {"distortion-screen"}, [](Element, Title t, Context, Call c) -> SmartComponent* {
        return new DistortionScreen(t, c.mGenerator, c.ReadParameters().mId);
    });
    Add(ioCatalog, {"statusbar"}, [](Element e, Title t, Context x, Call c) -> SmartComponent* {
        const ParametersAttributes parameters = c.ReadParameters();
        // Without a name or ids there is nothing to follow, so a plain bar is made from the title
        // alone and no other attribute is read on this path. Otherwise the controlled variant is
        // built from the element and the parameters already read.
        if (!HasParameters(parameters))
            return new StatusBar(t);
        return StatusBarControlled<StatusBar>::Create(e, t, x, parameters);
    });
    Add(ioCatalog, {"progressbar"}, [](Element e, Title t, Context x, Call c) -> SmartComponent* {
        const ParametersAttributes parameters = c.ReadParameters();
        // Both branches end in the same pointer, so the two attributes below are applied to the
        // plain bar and to the controlled one alike. The statusbar entry above has no such common
        // step and returns directly.
        std::unique_ptr<ProgressBar> bar;
        if (!HasParameters(parameters))
            bar = std::make_unique<ProgressBar>(t);
        else
            bar.reset(StatusBarControlled<ProgressBar>::Create(e, t, x, parameters));
        // Read from the element itself, not from its style.
        bar->mFullHide = UIBuilderUtils::GetBoolAttribute("full-hide", e, nullptr, false, x);
        // Read with a null style like full-hide above, so a predefined style cannot switch it on.
        // A missing attribute means false for both.
        bar->mConcatenatePercentAndStatus =
            UIBuilderUtils::GetBoolAttribute("concatenate-percent-and-status", e, nullptr, false, x);
        return bar.release();
    });
    Add(ioCatalog, {"softvumeter"}, [](Element e, Title t, Context x, Call c) -> SmartComponent* {
        // The meter is filled from the element by InitFromXml, and its child elements are not
        // built as components.
        c.mBuildChildren = false;
        auto meter = std::make_unique<SoftVuMeter>(t, c.mGenerator, c.ReadParameters().mId);
        // Runs on the finished object, after the constructor has bound the parameter id. If it
        // throws, the unique_ptr frees the meter.
        meter->InitFromXml(e, x);
        return meter.release();
    });
    Add(ioCatalog, {"imagevumeter"}, [](Element e, Title t, Context x, Call c) -> SmartComponent* {
        // The same three steps as for the soft meter: children off, bind the id, then read the
        // element. Only the class differs.
        c.mBuildChildren = false;
        auto meter = std::make_unique<ImageVuMeter>(t, c.mGenerator, c.ReadParameters().mId);
        meter->InitFromXml(e, x);
        return meter.release();
    });
    Add(ioCatalog, {"vocalfilter"}, [](Element e, Title t, Context x, Call) -> SmartComponent* {
        return VocalFilterComponentXY::Create(e, t, x);
    });
    Add(ioCatalog, {"modulemanager"}, [](Element e, Title t, Context x, Call) -> SmartComponent* {
        return ModuleManager::Create(e, t, x);
    });
    Add(ioCatalog, {"oscilloscope"}, [](Element e, Title t, Context x, Call) -> SmartComponent* {
        return Oscilloscope::Create(e, t, x);
    });
    Add(ioCatalog, {"multibandeq"}, [](Element e, Title t, Context x, Call c) -> SmartComponent* {
        // The child elements stay with the equalizer, which receives the element. Unlike param-eq,
        // this entry has no separate class for first-generation slots.
        c.mBuildChildren = false;
        return MultiBandEQ::Create(e, t, x);
    });
    Add(ioCatalog, {"effect-pedals"}, [](Element e, Title t, Context x, Call c) -> SmartComponent* {
        // The pedals take the whole id list, so one component covers several parameters; the
        // layout attributes are read by a static function and passed as the last argument.
        const ParametersAttributes parameters = c.ReadParameters();
        return new EffectPedals(t, c.mGenerator, parameters.mIds, EffectPedals::GetEffectPedalsAttribute(e, t, x));
    });
    Add(ioCatalog, {"samplewaveformviewer"}, [](Element e, Title t, Context x, Call c) -> SmartComponent* {
        auto viewer = std::make_unique<SampleWaveformViewer>(t, c.mGenerator, c.ReadParameters().mId);
        // This reader writes into an existing viewer instead of returning a set of attributes, so
        // the viewer has to be made first. The pointer is only lent; ownership stays with the
        // unique_ptr.
        SampleWaveformViewer::GetSampleWaveformViewerAttribute(e, viewer.get(), x);
        return viewer.release();
    });
    Add(ioCatalog, {"param-eq"}, [](Element e, Title t, Context x, Call c) -> SmartComponent* {
        // Same test as for the velocity curve: slots of the first generation keep the deprecated
        // editor, which is built from the same element and arguments as the current one.
        if (c.mFirstGeneration)
            return DeprecatedParamEQ::Create(e, t, x);
        return ParamEQ::Create(e, t, x);
    });

    // ---- Preset browser views ----
    Add(ioCatalog, {"presetbrowser"}, [](Element e, Title t, Context x, Call c) -> SmartComponent* {
        // There are three outcomes: in the host's own editor the element is passed on and null is
        // returned, in a slot it becomes a placeholder, and otherwise the real browser is built.
        // The two tests exclude each other, since one needs slot 0 and the other a different slot,
        // so their order does not matter.
        if (c.mPresetHost)
            return c.PassOn();
        if (c.mSlotBuilder)
            return c.Placeholder();
        return PresetBrowser::Create(e, t, x, c.mPresets);
    });
    Add(ioCatalog, {"browser_toolbar_preset"}, [](Element e, Title t, Context x, Call c) -> SmartComponent* {
        if (c.mPresetHost)
            return c.PassOn();
        // Unlike the preset browser, the toolbar itself is also made in a slot; only its child
        // elements are left out.
        if (c.mSlotBuilder)
            c.mBuildChildren = false;
        return BrowserToolbarPreset::Create(e, t, x, c.mPresets, c.mBuilder);
    });
    Add(ioCatalog, {"simple_browser_toolbar_preset"}, [](Element e, Title t, Context x, Call c) -> SmartComponent* {
        // Has no test for host or slot, so the simple toolbar is built in the same way everywhere
        // and its children are left as the request says. It still needs the builder besides the
        // preset manager, as the full toolbar does.
        return SimpleBrowserToolbarPreset::Create(e, t, x, c.mPresets, c.mBuilder);
    });
    Add(ioCatalog, {"presetbrowserresultlist"}, [](Element e, Title t, Context x, Call c) -> SmartComponent* {
        return PresetBrowserResultList::Create(e, t, x, c.mPresets);
    });
    Add(ioCatalog, {"search-result-dialog"}, [](Element e, Title t, Context x, Call c) -> SmartComponent* {
        return SearchResultDialog::Create(e, t, x, c.mPresets);
    });
    Add(ioCatalog, {"smartsearchbarpresetbrowser"}, [](Element e, Title t, Context x, Call c) -> SmartComponent* {
        return SmartSearchBarPresetBrowser::Create(e, t, x, c.mPresets);
    });
    Add(ioCatalog, {"browsercombobox"}, [](Element e, Title t, Context x, Call c) -> SmartComponent* {
        return BrowserCombobox::Create(e, t, x, c.mPresets);
    });
    Add(ioCatalog, {"droppresetcomponent"}, [](Element e, Title t, Context x, Call c) -> SmartComponent* {
        return DropPresetComponent::Create(e, t, x, c.mPresets);
    });
    Add(ioCatalog, {"presetloader"}, [](Element e, Title t, Context x, Call c) -> SmartComponent* {
        return PresetLoaderComponent::Create(e, t, x, c.mPresets);
    });
    Add(ioCatalog, {"preset-save-popup"}, [](Element e, Title t, Context x, Call c) -> SmartComponent* {
        // Only first-generation slots get the placeholder. Other slots get the real popup, which
        // differs from the preset browser and the preset viewer, where any non-zero slot is
        // enough.
        if (c.mFirstGeneration)
            return c.Placeholder();
        return PresetSavePopup::Create(e, t, x, c.mPresets);
    });
    Add(ioCatalog, {"filteritem"}, [](Element e, Title t, Context x, Call) -> SmartComponent* {
        return FilterItem::Create(e, t, x);
    });
    Add(ioCatalog, {"editablebutton"}, [](Element e, Title t, Context x, Call) -> SmartComponent* {
        return EditableButton::Create(e, t, x);
    });
    Add(ioCatalog, {"smartsearchbar"}, [](Element e, Title t, Context x, Call) -> SmartComponent* {
        return SmartSearchBar::Create(e, t, x);
    });
    Add(ioCatalog, {"presetbrowserresultlistheader"}, [](Element e, Title t, Context x, Call) -> SmartComponent* {
        return PresetBrowserResultListHeader::Create(e, t, x);
    });
    Add(ioCatalog, {"smartfilledcomponent", "smartfilledbank", "smartfilledicon", "editablesmartfilledcomponent"},
        [](Element e, Title t, Context x, Call) -> SmartComponent* {
        // Four names share one widget class. The creator is not told which of them matched; the
        // difference is available to Create only through the element.
        return SmartFilledComponentWidget::Create(e, t, x);
    });
    Add(ioCatalog, {"preset-viewer"}, [](Element, Title t, Context, Call c) -> SmartComponent* {
        if (c.mSlotBuilder)
            return c.Placeholder();
        return new PresetInfoViewer(t, c.mPresets);
    });
    Add(ioCatalog, {"presetmultiloader"}, [](Element e, Title t, Context x, Call c) -> SmartComponent* {
        return PresetMultiLoaderComponent::Create(e, t, x, c.mPresets);
    });
    Add(ioCatalog, {"message-popup"}, [](Element, Title t, Context, Call c) -> SmartComponent* {
        // The parent is darkened unless the element or its style says otherwise. For the toplevel
        // element the same attribute defaults to false, so the two defaults must not be merged.
        return new MessagePopup(t, c.Bool("darkening-parent", true));
    });
    Add(ioCatalog, {"sample-missing-popup"}, [](Element e, Title t, Context x, Call c) -> SmartComponent* {
        auto* popup = SampleMissingPopup::Create(e, t, x);
        // The builder keeps this pointer so that the popup can be reached later, while the widget
        // itself goes to the caller like any other. With two such elements in one tree the last
        // one built is the one remembered.
        c.mBuilder->mSampleMissingPopup = popup;
        return popup;
    });

    // ---- Playlists and concerts ----
    Add(ioCatalog, {"playlist-workflow-enhancer"}, [](Element e, Title t, Context x, Call) -> SmartComponent* {
        return PlaylistWorkflowEnhancer::Create(e, t, x);
    });
    Add(ioCatalog, {"project-save-popup"}, [](Element e, Title t, Context x, Call) -> SmartComponent* {
        return ProjectSavePopup::Create(e, t, x);
    });
    Add(ioCatalog, {"playlistcomponent"}, [](Element e, Title t, Context x, Call c) -> SmartComponent* {
        // Has to come before the next statement, which dereferences the manager and takes the
        // address of its controller. A tree with this element therefore cannot be built before the
        // controller exists: the request ends with a std::runtime_error.
        RequireBrowserController(c.mPresets);
        return PlaylistComponent::Create(e, t, x, &c.mPresets->GetPresetBrowserController(),
                                         static_cast<int32_t>(x.mSlotIndex));
    });
    Add(ioCatalog, {"liveplaylistpanel"}, [](Element e, Title t, Context x, Call c) -> SmartComponent* {
        // The same condition as for the playlist component. The live panel is given the controller
        // but not the slot index, so it is not told from here which slot it belongs to.
        RequireBrowserController(c.mPresets);
        return PlaylistLivePanel::Create(e, t, x, &c.mPresets->GetPresetBrowserController());
    });
    Add(ioCatalog, {"project-list"}, [](Element e, Title t, Context x, Call c) -> SmartComponent* {
        // Only the preset manager is passed, without the controller check of the two playlist
        // entries. The list can thus be created before the browser controller exists.
        return ProjectList::Create(e, t, x, c.mPresets);
    });
    Add(ioCatalog, {"project-panel"}, [](Element, Title t, Context, Call c) -> SmartComponent* {
        return new ProjectComponent(t, c.mPresets);
    });
    Add(ioCatalog, {"project-draganddrop"}, [](Element, Title t, Context, Call) -> SmartComponent* {
        return new ProjectDragAndDropHelper(t);
    });


    // Kept beside the named entries and not among them, because the function decides by itself
    // whether a name belongs to a slider. This is also one of the places an element goes to after
    // PassOn; for the two preset browser names the result depends on IsSliderViewTag, as neither
    // is listed in the function itself.
    ioCatalog.mSliders = CreateSliderView;
}

} // namespace Norvane::JuceNorvaneLib::Editor
