// The component factory: which element names make which widgets, the build-children flag, the
// variants of slot builders, and what reaches the builder's fallbacks.
#include "CException.h"
#include "DeclarativeUI/ElementHash.h"
#include "DeclarativeUI/SmartComponentMouseGroup.h"
#include "FactoryTestSupport.h"
#include "PresetManagerTestSupport.h"
#include "PresetTestSupport.h"
#include "PresetBrowser/PlaylistController.h"
#include "PresetBrowser/PresetBrowserController.h"
#include "Resources.h"
#include "ScopedEnv.h"
#include "widgets/BlurableComponent.h"
#include "Preset/PresetLoaderComponent.h"
#include "PresetBrowser/BrowserToolbarPreset.h"
#include "PresetBrowser/BrowserViews.h"
#include "PresetBrowser/DropPresetComponent.h"
#include "PresetBrowser/EditableButton.h"
#include "PresetBrowser/PresetBrowserPanel.h"
#include "PresetBrowser/PresetInfoViewer.h"
#include "PresetBrowser/PresetSavePopup.h"
#include "PresetBrowser/SearchResultDialog.h"
#include "PresetBrowser/SmartFilledComponentWidget.h"
#include "PresetBrowser/SmartSearchBar.h"
#include "dialogs/MessagePopup.h"
#include "dialogs/SampleMissingPopup.h"
#include "widgets/AboutPanel.h"
#include "widgets/Button.h"
#include "widgets/ButtonControlled.h"
#include "widgets/CircularButton.h"
#include "widgets/Combobox.h"
#include "widgets/ConfirmationButton.h"
#include "widgets/CopyIcon.h"
#include "widgets/CpuMeter.h"
#include "widgets/FileDropTarget.h"
#include "widgets/FileNavigator.h"
#include "widgets/ModulableButton.h"
#include "widgets/NTopLevelComponent.h"
#include "widgets/NorvaneToolbarMidiConfig.h"
#include "widgets/OpenGLRenderedSmartComponent.h"
#include "widgets/ParamTextDisplay.h"
#include "widgets/ResizableCornerComponent.h"
#include "widgets/SCList.h"
#include "widgets/SampleMarker.h"
#include "widgets/SampleWaveformViewer.h"
#include "widgets/TextBox.h"
#include "widgets/TextBoxControlled.h"
#include "widgets/UndoSystemDisplay.h"
#include "widgets/VuMeterViews.h"
#include "widgets/WebBrowser.h"
#include "widgets/cables/CableManager.h"
#include "widgets/cables/Stomps.h"
#include "widgets/curves/BasicCurveEditor.h"
#include "widgets/curves/VelocityCurveEditor.h"
#include "widgets/eq/Histogram.h"
#include "widgets/eq/Joystick.h"
#include "widgets/eq/MultiBandEQ.h"
#include "widgets/eq/ParamEQ.h"
#include "widgets/legacy/BrowsableVelocityEditor.h"
#include "widgets/legacy/DeprecatedParamEQ.h"
#include "widgets/legacy/DeprecatedVelocityCurveEditor.h"
#include "widgets/localpresets/LocalPresetComboboxBrowser.h"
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
#include "widgets/msegs/MsegPresetBrowser.h"
#include "widgets/msegs/MsegShapeDrawer.h"
#include "widgets/pads/Matrix.h"
#include "widgets/pads/ReverbScreen.h"
#include "widgets/pads/VocalFilterComponentXY.h"
#include "widgets/pads/VoiceModulator.h"
#include "widgets/pads/XYParameterPin.h"
#include "widgets/sliders/HoverableSlider.h"
#include "widgets/sliders/OpenGLSlider.h"
#include "widgets/Spinner.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cxxabi.h>
#include <filesystem>
#include <memory>
#include <regex>
#include <stdexcept>
#include <typeindex>
#include <typeinfo>

using factorytest::Factory;
namespace ui = Norvane::JuceNorvaneLib;
namespace DUI = Norvane::JuceNorvaneLib::DeclarativeUI;

namespace {

// typeid applied to a reference of a polymorphic class gives the class of the object itself, not
// SmartComponent. The result is a value that stays usable after the widget is destroyed, so
// callers may pass a temporary.
std::type_index TypeOf(const DUI::SmartComponent& inWidget)
{
    return std::type_index(typeid(inWidget));
}

// The widget's class, below the library's namespace.
std::string ClassName(const DUI::SmartComponent& inWidget)
{
    int status = 0;
    // __cxa_demangle returns a buffer allocated with malloc, hence std::free as the deleter.
    // Status 0 means success; on failure the mangled name is used, which then shows up in the
    // failed comparison.
    std::unique_ptr<char, void (*)(void*)> name(abi::__cxa_demangle(typeid(inWidget).name(), nullptr, nullptr, &status),
                                                std::free);
    std::string text = status == 0 && name ? name.get() : typeid(inWidget).name();
    const std::string prefix = "Norvane::JuceNorvaneLib::";
    // Searching backwards from position 0 can match just at the start, so this is a prefix test.
    // "Norvane::JuceNorvaneLib::Led" becomes "Led", while a class of the nested namespace keeps
    // that part, as in "DeclarativeUI::SmartComponent".
    return text.rfind(prefix, 0) == 0 ? text.substr(prefix.size()) : text;
}

// A refusal's message without the source location the library's exceptions end with.
std::string WithoutLocation(const std::string& inMessage)
{
    static const std::regex location(R"(\([^()]*::Line [0-9]+\)$)");
    return std::regex_replace(inMessage, location, "");
}

} // namespace

// A velocity curve editor with its 128 activity parameters, its point count and two points.
// A parametric EQ bound to its 18 band parameters.
const std::string& ParamEqXml()
{
    // Built on the first call and kept until the program ends, so the c_str() pointers that the
    // tables below store remain valid.
    static const std::string xml = [] {
        std::string text = "<param-eq>";
        // The editor counts its bound parameters and refuses any element with too few: a bare
        // param-eq reports that it needs 18. Binding the same parameter each time is enough,
        // because the count is what matters here.
        for (int i = 0; i < 18; ++i)
            text += "<multiple_params param=\"p1\"/>";
        return text + "</param-eq>";
    }();
    return xml;
}

const std::string& VelocityEditorXml()
{
    static const std::string xml = [] {
        std::string text = "<velocitycurveeditor>";
        // 129 is the 128 activity parameters plus the point count, and 4 is two points with two
        // values each, 133 elements in all. The bare element is refused for a wrong number of
        // parameters.
        for (int i = 0; i < 129 + 4; ++i)
            text += "<multiple_params param=\"p1\"/>";
        return text + "</velocitycurveeditor>";
    }();
    return xml;
}

// Every element name of the factory's table reaches its own class, never the fallbacks: a bare
// element either makes that class or is refused by that class's own creator, for what the bare
// element lacks (its parameters, its images, its required attributes, the preset browser's
// controller of the browser and playlist panels), each with its own message.
TEST(ComponentFactory, EveryNameOfTheTableMakesItsOwnClassWithoutTheFallbacks)
{
    // A row sets exactly one of mClass and mRefusal and leaves the other null. The test uses the
    // null one to tell which outcome was not expected.
    struct Case
    {
        const char* mName;
        const char* mClass;   // the class made, below Norvane::JuceNorvaneLib
        const char* mRefusal; // else the creator's message, without its source location
    };
    // Messages that name the component contain "w", the name Make gives when the caller passes
    // none. A new element name in the factory needs a row here, with either its class or the
    // refusal its own creator gives. Two names may share a class, as "label" and "smartcomponent"
    // do.
    const Case cases[] = {
        {"aboutpanel", "AboutPanel", nullptr},
        {"adsrenvelope", nullptr, "ADSR Envelope : unable to find mandatory parameter(s) : attack, decay, sustain, release"},
        {"basiccurveeditor", "BasicCurveEditor", nullptr},
        {"blurable-component", "BlurableComponent", nullptr},
        {"browsablevelocityeditor", "BrowsableVelocityEditor", nullptr},
        {"browser_toolbar_preset", "BrowserToolbarPreset", nullptr},
        {"browsercombobox", nullptr, "Attribute (item-type) required not defined"},
        {"button", "Button", nullptr},
        {"buttoncontrolled", "ButtonControlled", nullptr},
        {"cableinput", "CableInput", nullptr},
        {"cablemanager", nullptr, "Attribute (nb-inputs) required not defined"},
        {"cableoutput", nullptr, "Attribute (out-target) required not defined for w"},
        {"calvero-wavedrawer", nullptr, "Attribute (image) required not defined"},
        {"circularbutton", "CircularButton", nullptr},
        {"circularstatusbar", "CircularStatusBar", nullptr},
        {"combobox", "Combobox", nullptr},
        {"combobox-custom", nullptr, "Attribute (custom-comp) required not defined"},
        {"confirmationbutton", "ConfirmationButton", nullptr},
        {"copyicon", "CopyIcon", nullptr},
        {"cpumeter", "CpuMeter", nullptr},
        {"curve-editor", nullptr, "Init failed, no param id defined for componentw"},
        {"curve-small-view", nullptr, "Init failed, no param id defined for componentw"},
        {"data_message_textbox", "TextBox", nullptr},
        {"dialog", "NorvaneDialog", nullptr},
        {"distortion-screen", "DistortionScreen", nullptr},
        {"double_fader", nullptr, "Attribute (image-nb) required not defined"},
        {"double_knob", nullptr, "Attribute (image-nb) required not defined"},
        {"dropcomponentmousegroup", "DeclarativeUI::DropComponentMouseGroup", nullptr},
        {"droppresetcomponent", "DropPresetComponent", nullptr},
        {"dynalist", nullptr, "dynalist: Attribute (template-comp) required not defined"},
        {"editablebutton", "EditableButton", nullptr},
        {"editablesmartfilledcomponent", "EditableSmartFilledComponent", nullptr},
        {"effect-pedals", nullptr, "Attribute (nb-slots) required not defined"},
        {"eight-positions-keyboard", nullptr, "Attribute (img-path) required not defined"},
        {"envelopeeditor", nullptr, "Envelope editor w has 0 bound parameters; it needs 11"},
        {"envelopemixer", nullptr, "Envelope mixer w has 0 bound parameters; it needs 10"},
        {"fader", nullptr, "Attribute (image-nb) required not defined"},
        {"feedbacktracer", "FeedbackTracer", nullptr},
        {"file_navigator", "FileNavigator", nullptr},
        {"filedroptarget", "FileDropTarget", nullptr},
        {"filteritem", "FilterItem", nullptr},
        {"glower", "Glower", nullptr},
        {"graduation", "GraduationComponent", nullptr},
        {"highlight_overlay", nullptr, "highlight_overlay: must be named Highlight Overlay"},
        {"highlightcontainer", nullptr, "highlightcontainer: can't find component \"Highlight Overlay\""},
        {"highlightmenu", nullptr, "w: Attribute (button) required not defined"},
        {"histogram", nullptr, "Histogram: The number of bars is different from the number of parameters"},
        {"hoverable_knob", nullptr, "Attribute (image-nb) required not defined"},
        {"icon-button", "Button", nullptr},
        {"icon-buttoncontrolled", "ButtonControlled", nullptr},
        {"imagevumeter", "ImageVuMeter", nullptr},
        {"joystick", nullptr, "Joystick w: two parameters (X and Y) must be bound, 1 given"},
        {"keyboard", nullptr, "Attribute (img-path) required not defined"},
        {"keyboardselector", nullptr, "w: Attribute (nb-keys) required not defined"},
        {"knob", nullptr, "Attribute (image-nb) required not defined"},
        {"label", "DeclarativeUI::SmartComponent", nullptr},
        {"led", "Led", nullptr},
        {"liveclock", "LiveClock", nullptr},
        {"liveplaylistpanel", nullptr, "The preset Browser Controller hasn't been created yet"},
        {"localpresetcombobrowser", "LocalPresetComboboxBrowser", nullptr},
        {"localpresetcombobrowser_controlled", "LocalPresetComboboxBrowserControlled", nullptr},
        {"logger_output", "LoggerOutputView", nullptr},
        {"loopablemultisegment", nullptr, "Init failed, no param id defined for componentw"},
        {"matrixhighlight", "MatrixHighlight", nullptr},
        {"matrixline", "MatrixLine", nullptr},
        {"message-popup", nullptr, "Popup title must have the format \"<some optional string> MessagePopup\""},
        {"modbutton", nullptr, "ModulableButton need a param for the on/off value and a param for the modulation."},
        {"modulation-curve", nullptr, "Modulation curve w has 0 bound parameters; it needs 4"},
        {"modulemanager", nullptr, "Module Manager - This component must contain at least two modules"},
        {"msegpresetbrowser", "MsegPresetBrowser", nullptr},
        {"msegshapedrawer", nullptr, "Attribute (mseg-comp) required not defined"},
        {"msegshapetool", "MsegShapeTool", nullptr},
        {"multibandeq", "MultiBandEQ", nullptr},
        {"multisegment", nullptr, "Init failed, no param id defined for componentw"},
        {"notecurveeditor", nullptr, "Init failed, no param id defined for componentw"},
        {"okcanceldialog", "OkCancelDialog", nullptr},
        {"opengl-smartcomponent", "OpenGLRenderedSmartComponent", nullptr},
        {"opengl_knob", nullptr, "Attribute (image-nb) required not defined"},
        {"opengl_oscilloscope", nullptr, "Init failed, no param id defined for componentw"},
        {"oscilloscope", nullptr, "Init failed, no param id defined for componentw"},
        {"param-eq", nullptr, "param-eq w has 0 bound parameters; it needs 18"},
        {"param-label", nullptr, "Attribute (min-val) required not defined"},
        {"paramtext", "ParamTextDisplay", nullptr},
        {"partialselector", nullptr, "Partial selector w has 0 bound parameters; nb-partial 12 needs at least 13 (the active partial, then one on/off parameter per partial)"},
        {"pianoroll", nullptr, "Init failed, no param id defined for componentw"},
        {"playlist-workflow-enhancer", nullptr, "w: Attribute (button-name) required not defined"},
        {"playlistcomponent", nullptr, "The preset Browser Controller hasn't been created yet"},
        {"preset-save-popup", "PresetSavePopup", nullptr},
        {"preset-viewer", nullptr, "The preset Browser Controller hasn't been created yet"},
        {"presetbrowser", nullptr, "The preset Browser Controller hasn't been created yet"},
        {"presetbrowserresultlist", nullptr, "w: Attribute (title-color) required not defined"},
        {"presetbrowserresultlistheader", nullptr, "w: Attribute (title-color) required not defined"},
        {"presetloader", "PresetLoaderComponent", nullptr},
        {"presetmultiloader", nullptr, "presetmultiloader: Attribute (nb-child) required not defined"},
        {"progressbar", "ProgressBar", nullptr},
        {"project-draganddrop", "ProjectDragAndDropHelper", nullptr},
        {"project-list", nullptr, "The preset Browser Controller hasn't been created yet"},
        {"project-panel", nullptr, "The preset Browser Controller hasn't been created yet"},
        {"project-save-popup", "ProjectSavePopup", nullptr},
        {"rangeselector", nullptr, "Attribute (param-id-start) required not defined"},
        {"resizablecornercomponent", "ResizableCornerComponent", nullptr},
        {"reverb-screen", "ReverbScreen", nullptr},
        {"ribbon", nullptr, "Attribute (image) required not defined"},
        {"sample-missing-popup", nullptr, "sample-missing-popup must have title=\"SampleMissingPopup\"."},
        {"sampleloader", nullptr, "[SAMPLE LOADER] Unable to find samples manager"},
        {"samplemarker", nullptr, "Missing parameters for component 'w' "},
        {"samplewaveformviewer", "SampleWaveformViewer", nullptr},
        {"sclist", "SCList", nullptr},
        {"search-result-dialog", nullptr, "The preset Browser Controller hasn't been created yet"},
        {"shadower", "Shadower", nullptr},
        {"simple_browser_toolbar_preset", "SimpleBrowserToolbarPreset", nullptr},
        {"smartcomponent", "DeclarativeUI::SmartComponent", nullptr},
        {"smartcomponentmousegroup", "DeclarativeUI::SmartComponentMouseGroup", nullptr},
        {"smartcomponentover", "DeclarativeUI::SmartComponentOver", nullptr},
        {"smartfilledbank", "SmartFilledBank", nullptr},
        {"smartfilledcomponent", "SmartFilledComponentWidget", nullptr},
        {"smartfilledicon", "SmartFilledIcon", nullptr},
        {"smartsearchbar", "SmartSearchBar", nullptr},
        {"smartsearchbarpresetbrowser", nullptr, "The preset Browser Controller hasn't been created yet"},
        {"soft-keyboard", nullptr, "w: Attribute (nb-keys) required not defined"},
        {"softvumeter", "SoftVuMeter", nullptr},
        {"spinner", "Spinner", nullptr},
        {"stackable_cableinput", nullptr, "Attribute (param) required not defined for w: a second parameter, the stack, is bound after the connection"},
        {"stackable_cableoutput", nullptr, "Attribute (out-target) required not defined for w"},
        {"statusbar", "StatusBar", nullptr},
        {"step-sequencer", nullptr, "w: Attribute (max-step) required not defined"},
        {"stomp-cable", nullptr, "Attribute (from-slot) required not defined"},
        {"stomps", nullptr, "Attribute (nb-effects) required not defined"},
        {"syncedtimeruler", nullptr, "Time Ruler - undefined ruler height"},
        {"textbox", "TextBox", nullptr},
        {"timeruler", nullptr, "Time Ruler - undefined max time value"},
        {"toolbar_midiconfig", "NorvaneToolbarMidiConfig", nullptr},
        {"toplevel", "NTopLevelComponent", nullptr},
        {"tuto_focus_component", "DeclarativeUI::TutoFocusComp", nullptr},
        {"undosystemdisplay", "UndoSystemDisplay", nullptr},
        {"undosystemdisplaylist", nullptr, "w: Attribute (title-color) required not defined"},
        {"velocitycurveeditor", nullptr, "Velocity curve editor - Wrong number of curve parameters"},
        {"vocalfilter", "VocalFilterComponentXY", nullptr},
        {"voicemodulator", "VoiceModulator", nullptr},
        {"vumeter", "VuMeter", nullptr},
        {"vumeterclip", "VuMeterClip", nullptr},
        {"vumeterpeak", "VuMeterPeakDisplay", nullptr},
        {"waveformdisplay", "WaveformDisplay", nullptr},
        {"webbrowser", "WebBrowser", nullptr},
        {"window", "NWindow", nullptr},
        {"xyparameterpin", "XYParameterPin", nullptr},
        {"zoomablecomponent", nullptr, "Attribute (attached_comp) required not defined"},
    };
    Factory factory;
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.mName);
        // The builder is shared by the rows, so the calls logged for the previous row have to go
        // before this one is judged.
        factory.mBuilder.mCalls.clear();
        // What the spinner, the glower, the circular status bar, the windows and dialogs and the filter
        // grids require; the others read nothing that is required.
        const std::string xml = "<" + std::string(c.mName) +
                                " period=\"1\" glow-thickness=\"1\" glow-color=\"black\" window-title=\"t\""
                                " radius=\"1\" thickness=\"1\" item-h=\"20\"/>";
        // Declared outside the try block so that the checks on a made widget can follow it. A
        // failure there is then not mistaken for a refusal by the creator.
        std::unique_ptr<DUI::SmartComponent> widget;
        try
        {
            widget = factory.Make(xml);
        }
        catch (const std::exception& inError)
        {
            // When the row expected a class, the expected text becomes "a widget", which no
            // refusal equals, so the row fails and prints the actual message. Otherwise the whole
            // message has to match once its location is cut off.
            EXPECT_EQ(c.mRefusal ? std::string(c.mRefusal) : std::string("a widget"), WithoutLocation(inError.what()));
            // A refused row ends here, as there is no widget to look at. Its message already tells
            // which creator was reached.
            continue;
        }
        ASSERT_NE(widget, nullptr);
        // The mirror of the check in the catch block: if the row expected a refusal, the class
        // name is compared with "a refusal" and the failure shows which class was made instead.
        EXPECT_EQ(c.mClass ? std::string(c.mClass) : std::string("a refusal"), ClassName(*widget));
        EXPECT_EQ(widget->getName(), "w");
        // An empty log means that neither the slider factory nor the builder's custom elements
        // were asked, so the name was found in the factory's own table.
        EXPECT_TRUE(factory.mBuilder.mCalls.empty());
    }
}

// The panels of the preset browser, the playlists and the concerts, which a bare factory refuses for
// want of the browser controller, make their own classes once the preset manager has one.
TEST(ComponentFactory, TheBrowserPanelsMakeTheirOwnClassesOnceThereIsABrowserController)
{
    PresetTests::TemporaryFolder folder;
    ScopedEnv programData("NORVANE_PROGRAM_DATA", folder.Path());
    // The resources are a process-wide instance, so the path set here would stay in force for
    // later tests. The last line of this test sets it again for that reason.
    Norvane::Resources::GetInstance()->ResetForModulePath(folder.Path() + "/module/Brisquel 2.so");
    ui::PlaylistController::InitPlaylistFilePath();
    // The folder has to exist before the controller below is given a database path inside it.
    std::filesystem::create_directories(folder.Path() + "/presets");
    PresetManagerTests::TestManager manager;
    // The manager is what carries the controller to the factory. It therefore has to be set before
    // the factory makes the first panel, or the elements are refused as in the table test above.
    manager.SetPresetBrowserController(new ui::PresetBrowserController(
        folder.Path() + "/presets/db.db3", &manager, std::vector<std::string>{"Brisquel 2"}, false, false, false));
    struct Case
    {
        const char* mName;
        const char* mClass;
    };
    // All of these are rows of the table test too, where each is refused with "The preset Browser
    // Controller hasn't been created yet". Here the same bare elements are expected to succeed,
    // which shows that the controller was the one thing they lacked.
    const Case cases[] = {
        {"playlistcomponent", "PlaylistComponent"},
        {"liveplaylistpanel", "PlaylistLivePanel"},
        {"presetbrowser", "PresetBrowser"},
        {"preset-viewer", "PresetInfoViewer"},
        {"project-list", "ProjectList"},
        {"project-panel", "ProjectComponent"},
        {"search-result-dialog", "SearchResultDialog"},
        {"smartsearchbarpresetbrowser", "SmartSearchBarPresetBrowser"},
    };
    {
        // The inner block ends the factory's life before the controller is withdrawn below. Each
        // widget dies even earlier, at the end of its own pass, so none of them outlives the
        // controller it was made with.
        Factory factory(0, &manager);
        for (const Case& c : cases)
        {
            SCOPED_TRACE(c.mName);
            try
            {
                const auto widget = factory.Make("<" + std::string(c.mName) + "/>");
                ASSERT_NE(widget, nullptr);
                EXPECT_EQ(ClassName(*widget), c.mClass);
            }
            catch (const std::exception& inError)
            {
                // Caught inside the loop so that one refused panel is reported with its message
                // and the remaining rows still run.
                ADD_FAILURE() << "refused: " << inError.what();
            }
        }
    }
    // Withdrawn while the manager and the temporary folder still exist; both are destroyed when
    // the test returns.
    manager.SetPresetBrowserController(nullptr);
    Norvane::Resources::GetInstance()->ResetForModulePath("");
}

TEST(ComponentFactory, ClassesAndTheBuildChildrenFlagByName)
{
    struct Case
    {
        const char* mXml;
        std::type_index mType;
        // The value the flag must have after the call. True leaves the child elements to the
        // builder; false says that the widget has dealt with them itself, and building them again
        // would create them twice.
        bool mBuildChildren;
    };
    // For some names the class depends on the attributes. "textbox" and "statusbar" give the plain
    // widget when bare and the controlled one with a param, so both forms are listed. The pointers
    // into ParamEqXml and VelocityEditorXml are usable because those strings are static.
    const Case cases[] = {
        {"<label/>", typeid(DUI::SmartComponent), true},
        {"<smartcomponent/>", typeid(DUI::SmartComponent), true},
        {"<smartcomponentover/>", typeid(DUI::SmartComponentOver), true},
        {"<smartcomponentmousegroup/>", typeid(DUI::SmartComponentMouseGroup), true},
        {"<dropcomponentmousegroup/>", typeid(DUI::DropComponentMouseGroup), true},
        {"<blurable-component/>", typeid(ui::BlurableComponent), true},
        {"<spinner period=\"2\"/>", typeid(ui::Spinner), true},
        {"<led/>", typeid(ui::Led), true},
        {"<button/>", typeid(ui::Button), true},
        {"<icon-button/>", typeid(ui::Button), true},
        {"<buttoncontrolled param=\"p1\"/>", typeid(ui::ButtonControlled), true},
        {"<textbox/>", typeid(ui::TextBox), true},
        {"<textbox param=\"p1\" data-type=\"dec\"/>", typeid(ui::TextBoxControlled), true},
        {"<toplevel/>", typeid(ui::NTopLevelComponent), true},
        {"<statusbar/>", typeid(ui::StatusBar), true},
        {"<statusbar param=\"p1\"/>", typeid(ui::StatusBarControlled<ui::StatusBar>), true},
        {"<progressbar/>", typeid(ui::ProgressBar), true},
        {"<progressbar param=\"p2\"/>", typeid(ui::StatusBarControlled<ui::ProgressBar>), true},
        {ParamEqXml().c_str(), typeid(ui::ParamEQ), true},
        {VelocityEditorXml().c_str(), typeid(ui::VelocityCurveEditor), true},
        {"<smartsearchbar/>", typeid(ui::SmartSearchBar), true},
        // Widgets that read their own children.
        // "knob", "fader", "double_knob" and "double_fader" need a bound parameter: SliderTests make them with one.
        {"<hoverable_knob param=\"p1\" image=\"strip.png\" image-nb=\"3\" hover-image=\"strip.png\"/>",
         typeid(ui::HoverableSlider), false},
        {"<opengl_knob param=\"p1\" image-nb=\"0\"/>", typeid(ui::OpenGLSlider), false},
        {"<softvumeter/>", typeid(ui::SoftVuMeter), false},
        {"<multibandeq/>", typeid(ui::MultiBandEQ), false},
    };
    // Called for its effect, before any row is made: the hoverable knob names strip.png for both
    // of its images.
    uitest::FixtureFolder(); // the hoverable knob's strips
    Factory factory;
    for (const Case& c : cases)
    {
        // Set again for each row, so that a false left by one of the last rows cannot pass for the
        // result of the next.
        bool children = true;
        const auto widget = factory.Make(c.mXml, children);
        ASSERT_NE(widget, nullptr) << c.mXml;
        // Compares the exact class, so a derived class does not pass for its base. That is what
        // separates a "textbox" made as TextBoxControlled from a plain TextBox.
        EXPECT_EQ(TypeOf(*widget), c.mType) << c.mXml << " made " << typeid(*widget).name();
        EXPECT_EQ(children, c.mBuildChildren) << c.mXml;
    }
    const auto progress = factory.Make("<progressbar full-hide=\"1\"/>");
    // The cast to a reference throws std::bad_cast if another class was made, which fails the test
    // instead of reading a wrong object. The second check shows that "full-hide" leaves the other
    // option off.
    EXPECT_TRUE(dynamic_cast<ui::ProgressBar&>(*progress).mFullHide);
    EXPECT_FALSE(dynamic_cast<ui::ProgressBar&>(*progress).mConcatenatePercentAndStatus);
}

// Names are compared as written: another case, an empty name or an unknown name goes to the
// slider factory, then to the builder's own elements.
TEST(ComponentFactory, NamesThatNoRowMatchesGoToTheSliderFactoryThenToTheCustomElements)
{
    // Starting from 5381, each character is added after multiplying by 33: 'l' gives 177681, 'e'
    // gives 5863574 and 'd' gives 193498042. The value is fixed here because a change of the hash
    // would affect how names are matched.
    EXPECT_EQ(DUI::HashElementName("led"), 193498042u);
    Factory factory;
    struct Case
    {
        const char* mXml;
        const char* mName;
    };
    // "Led" and "LED" differ from the table's "led" just by case, and "widget" is in no row. All
    // three take the same path.
    for (const Case& c : {Case{"<Led/>", "Led"}, Case{"<LED/>", "LED"}, Case{"<widget/>", "widget"}})
    {
        factory.mBuilder.mCalls.clear();
        bool children = true;
        EXPECT_EQ(factory.Make(c.mXml, children), nullptr) << c.mXml;
        // When nothing is made the flag keeps the value it came in with.
        EXPECT_TRUE(children) << c.mXml;
        // The order of the entries matters: the slider factory is asked first, with the element
        // name, then the custom elements, with the widget's name "w".
        EXPECT_EQ(factory.mBuilder.mCalls, (std::vector<std::string>{"slider " + std::string(c.mName), "custom w"}));
    }

    uitest::XmlFragment xml("<x/>");
    factory.mBuilder.mCalls.clear();
    bool children = true;
    // The builder is called directly because the name to test is the empty one, which no XML
    // element can have. The node is there to be passed along; its own name "x" plays no part in
    // the lookup, as the log shows.
    EXPECT_EQ(factory.mBuilder.CreateComponent(xml.Node(), "", "w", children), nullptr);
    EXPECT_EQ(factory.mBuilder.mCalls, (std::vector<std::string>{"slider ", "custom w"}));

    // A slider from the slider factory: its children are its own.
    factory.mBuilder.mCalls.clear();
    // The stub slider factory makes something for this name, so the custom elements are not asked
    // and the log holds one entry. The flag turns false because a slider reads its own children.
    const auto slider = factory.Make("<slider/>", children);
    ASSERT_NE(slider, nullptr);
    EXPECT_FALSE(children);
    EXPECT_EQ(factory.mBuilder.mCalls, std::vector<std::string>{"slider slider"});
}

TEST(ComponentFactory, SlotBuildersMakeEmptyPlaceholdersOfTheMainEditorsOwnWidgets)
{
    // Slot 0 stands for the main editor and any other number for a slot's view. The same elements
    // are made with both to show the difference.
    Factory main(0);
    bool children = true;
    const auto about = main.Make("<aboutpanel/>", children, "AboutPanel");
    // The pointer form of dynamic_cast gives null for another class, so the assertion below stops
    // the test before the panel is used.
    auto* panel = dynamic_cast<ui::AboutPanel*>(about.get());
    ASSERT_NE(panel, nullptr);
    EXPECT_TRUE(children);
    // The colour is ARGB: alpha 0x7F is 127 of 255, about half transparent, over black.
    EXPECT_EQ(panel->GetBackdropColour().getARGB(), 0x7F000000u);
    EXPECT_TRUE(panel->ClosesOnClick());
    EXPECT_TRUE(panel->ClosesOnEscape());
    EXPECT_TRUE(panel->CentersOnOpening());

    Factory slot(1);
    // In a slot these names give a plain SmartComponent that keeps the requested name, so lookups
    // by name still find something. The preset browser and the viewer need no controller here,
    // although the main editor's versions are refused without one.
    for (const char* xml : {"<aboutpanel/>", "<toolbar_midiconfig/>", "<presetbrowser/>", "<preset-viewer/>"})
    {
        const auto widget = slot.Make(xml, children, "AboutPanel");
        ASSERT_NE(widget, nullptr) << xml;
        EXPECT_EQ(TypeOf(*widget), std::type_index(typeid(DUI::SmartComponent))) << xml;
        EXPECT_EQ(widget->getName(), "AboutPanel");
        // False keeps the builder from filling the placeholder with the children written for the
        // real widget.
        EXPECT_FALSE(children) << xml;
    }
    // The preset toolbar stays, without its children.
    const auto toolbar = slot.Make("<browser_toolbar_preset/>", children);
    // Tested through a base class with a cast, not by exact type, so it holds for any toolbar
    // derived from BrowserToolbarPresetView.
    EXPECT_NE(dynamic_cast<ui::BrowserToolbarPresetView*>(toolbar.get()), nullptr);
    EXPECT_FALSE(children);
    // The flag comes in as false from the slot's toolbar and goes out as true, so the call sets it
    // rather than leaving it alone.
    main.Make("<browser_toolbar_preset/>", children);
    EXPECT_TRUE(children);
}

TEST(ComponentFactory, TheFirstGenerationInstrumentsSlotViewsKeepTheirOlderWidgets)
{
    struct Case
    {
        int32_t mSlot;
        const char* mSlotName;
        std::type_index mEq;
        std::type_index mVelocity;
    };
    // The older widgets need both conditions: a slot other than 0 and the exact name "Brisquel".
    // The third row changes just the name and the fourth just the slot, and each goes back to the
    // current widgets.
    const Case cases[] = {
        {1, "Brisquel", typeid(ui::DeprecatedParamEQ), typeid(ui::DeprecatedVelocityCurveEditor)},
        {2, "Brisquel", typeid(ui::DeprecatedParamEQ), typeid(ui::DeprecatedVelocityCurveEditor)},
        {1, "Brisquel 2", typeid(ui::ParamEQ), typeid(ui::VelocityCurveEditor)},
        {0, "Brisquel", typeid(ui::ParamEQ), typeid(ui::VelocityCurveEditor)},
    };
    for (const Case& c : cases)
    {
        Factory factory(c.mSlot);
        // Set before the first widget is made, since the choice of class depends on it at that
        // moment.
        factory.mBuilder.SetSlotName(c.mSlotName);
        // The widget is a temporary that dies at the end of the statement. That is fine because
        // TypeOf returns a type index and keeps no reference to the widget.
        EXPECT_EQ(TypeOf(*factory.Make(ParamEqXml())), c.mEq) << c.mSlot << " " << c.mSlotName;
        EXPECT_EQ(TypeOf(*factory.Make(VelocityEditorXml())), c.mVelocity) << c.mSlot << " " << c.mSlotName;
        bool children = true;
        const auto popup = factory.Make("<preset-save-popup/>", children);
        // The save popup has no column of its own: it is replaced by an empty placeholder in the
        // same rows that use the deprecated EQ. In those rows the children flag is false as well,
        // so both checks below follow from this one value.
        const bool placeholder = c.mEq == std::type_index(typeid(ui::DeprecatedParamEQ));
        EXPECT_EQ(TypeOf(*popup) == std::type_index(typeid(DUI::SmartComponent)), placeholder);
        EXPECT_EQ(children, !placeholder);
    }
}

TEST(ComponentFactory, TheBuilderKeepsTheLastSampleMissingPopup)
{
    Factory factory;
    // Taken by reference, so the constants written below reach the builder's own context. They are
    // set before either popup is made; their actual values play no part in the checks.
    DUI::UIBuilderContext& context = factory.mBuilder.GetContext();
    for (const char* colour : {"BROWSER_GLOB_COLOR_1", "BROWSER_INFOS_CONTAINER_BG_COLOR", "BROWSER_INFOS_CONTAINER_BG_2"})
        context.mColorConstants[colour] = juce::Colours::grey;
    context.mStringConstants["BROWSER_FONT"] = "DejaVu Sans";
    context.mNumericConstants["BROWSER_INFO_FONTSIZE_TEXT"] = 12.0;
    context.mNumericConstants["BROWSER_FONTSIZE_TITLE_2"] = 14.0;
    bool children = true;
    // The title has to be exactly "SampleMissingPopup", or the element is refused, as the table
    // test shows.
    const auto first = factory.Make("<sample-missing-popup/>", children, "SampleMissingPopup");
    EXPECT_EQ(factory.mBuilder.mSampleMissingPopup, first.get());
    // The first popup is still alive at this point, so the second has a different address. The
    // comparison below then proves that the builder's pointer moved on to the newer one.
    const auto second = factory.Make("<sample-missing-popup/>", children, "SampleMissingPopup");
    EXPECT_EQ(factory.mBuilder.mSampleMissingPopup, second.get());
    // The builder holds a plain pointer, and both popups are destroyed before the factory because
    // they were declared later. Clearing it keeps the builder from being left with a dangling
    // address.
    factory.mBuilder.mSampleMissingPopup = nullptr;
}

TEST(ComponentFactory, RefusalsOfTheFactory)
{
    Factory factory;
    for (const char* xml : {"<playlistcomponent/>", "<liveplaylistpanel/>"})
    {
        try
        {
            factory.Make(xml);
            ADD_FAILURE() << xml << " was made without the browser controller";
        }
        catch (const std::runtime_error& inError)
        {
            // The whole text is compared, because this is a plain runtime_error without the source
            // location that the library's own exceptions append.
            EXPECT_STREQ(inError.what(), "The preset Browser Controller hasn't been created yet");
        }
    }
    // A keyboard selector takes its first and last notes both or neither.
    const std::string selector = "<keyboardselector nb-keys=\"12\" first-key=\"60\" white-inactive=\"ff202020\" "
                                 "white-active=\"ffffffff\" black-inactive=\"ff000000\" black-active=\"ff101010\"";
    // With neither note bound the selector is made; with both bound, in the next check, it is made
    // too. The two successes frame the refusal below, where just FirstNote is given.
    EXPECT_NE(factory.Make(selector + "/>"), nullptr);
    EXPECT_NE(factory.Make(selector + "><multiple_params param=\"p1\" title=\"FirstNote\"/>"
                                      "<multiple_params param=\"p2\" title=\"LastNote\"/></keyboardselector>"),
              nullptr);
    try
    {
        bool children = true;
        // The name "Range" is passed so that the message can be checked for the component's name
        // at its start.
        factory.Make(selector + "><multiple_params param=\"p1\" title=\"FirstNote\"/></keyboardselector>", children,
                     "Range");
        ADD_FAILURE() << "a selector with one note was made";
    }
    catch (const Norvane::CException& inError)
    {
        // A prefix test: rfind from position 0 returns 0 if the text begins with the sentence and
        // npos otherwise. Equality would fail, since what() goes on with the source location.
        EXPECT_EQ(std::string(inError.what())
                      .rfind("Range: KeyboardSelector require both FirstNote and LastNote parameters, or none of them.",
                             0),
                  0u)
            << inError.what();
    }
}

// A number a widget checks against its other attributes, its children or its files is refused
// with the attribute's name and value, whatever the check's own message says.
TEST(ComponentFactory, RefusedNumbersNameTheirAttributeAndValue)
{
    Factory factory;
    // The values cover two kinds of refusal. "abc" is no number at all, while 9999999999 lies
    // above the 32-bit maximum 2147483647 and -2147483649 is one below the minimum. "1e9" is read
    // as 1000000000 in the range message but quoted as written where another check refuses it.
    const struct
    {
        const char* mXml;
        const char* mNamed;
    } cases[] = {
        {R"(<copyicon index="1e9"/>)", "attribute index out of range: 1000000000"},
        {R"(<copyicon index="abc"/>)", "attribute index=\"abc\": "},
        {R"(<resizablecornercomponent min-width="abc"/>)", "attribute min-width=\"abc\": "},
        {R"(<file_navigator mode="abc"/>)", "attribute mode=\"abc\": "},
        {R"(<msegshapedrawer mseg-comp="m" tool-comp="t" grid-size="0"/>)", "attribute grid-size=\"0\": "},
        {R"(<msegshapedrawer mseg-comp="m" tool-comp="t" grid-size="1e9"/>)", "attribute grid-size=\"1e9\": "},
        {R"(<stomp-cable from-slot="9999999999" to-slot="1"/>)", "Attribute (from-slot) out of range: 9999999999"},
        // Sizes a paint turns into int rectangles.
        {R"(<basiccurveeditor gap-size="-2147483649"/>)", "attribute gap-size out of range: -2147483649"},
    };
    for (const auto& c : cases)
    {
        // If Make returns normally this text stays, and the comparison below fails with a readable
        // reason instead of an empty string.
        std::string message = "no refusal";
        try
        {
            // The result is dropped: a widget made here is destroyed at once, and the row fails
            // through the unchanged message.
            factory.Make(c.mXml);
        }
        catch (const std::exception& inError)
        {
            message = inError.what();
        }
        // Just the beginning is compared, up to the attribute and its value. What follows is each
        // check's own wording, which may change without breaking the test.
        EXPECT_EQ(message.rfind(c.mNamed, 0), 0u) << c.mXml << " gave " << message;
    }
}
