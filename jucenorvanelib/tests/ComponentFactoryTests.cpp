// The component factory: which element names make which widgets, the build-children flag, the
// variants of slot builders, and what reaches the builder's fallbacks.
#include "CException.h"
#include "DeclarativeUI/ElementHash.h"
#include "DeclarativeUI/SmartComponentMouseGroup.h"
#include "FactoryTestSupport.h"
#include "widgets/BlurableComponent.h"
#include "widgets/BrowserWidgets.h"
#include "widgets/ControlWidgets.h"
#include "widgets/CurveWidgets.h"
#include "widgets/MeterWidgets.h"
#include "widgets/SliderWidgets.h"
#include "widgets/Spinner.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <typeindex>
#include <typeinfo>

using factorytest::Factory;
namespace ui = Norvane::JuceNorvaneLib;
namespace DUI = Norvane::JuceNorvaneLib::DeclarativeUI;

namespace {

std::type_index TypeOf(const DUI::SmartComponent& inWidget)
{
    return std::type_index(typeid(inWidget));
}

} // namespace

// Every element name of the factory's table reaches a widget of its own, never the fallbacks.
// A velocity curve editor with its 128 activity parameters, its point count and two points.
// A parametric EQ bound to its 18 band parameters.
const std::string& ParamEqXml()
{
    static const std::string xml = [] {
        std::string text = "<param-eq>";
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
        for (int i = 0; i < 129 + 4; ++i)
            text += "<multiple_params param=\"p1\"/>";
        return text + "</velocitycurveeditor>";
    }();
    return xml;
}

TEST(ComponentFactory, EveryNameOfTheTableMakesAWidgetWithoutTheFallbacks)
{
    const char* const names[] = {
        "aboutpanel", "adsrenvelope", "basiccurveeditor", "blurable-component", "browsablevelocityeditor",
        "browser_toolbar_preset", "browsercombobox", "button", "buttoncontrolled", "cableinput", "cablemanager",
        "cableoutput", "calvero-wavedrawer", "circularbutton", "circularstatusbar", "combobox",
        "combobox-custom", "confirmationbutton", "copyicon", "cpumeter", "curve-editor", "curve-small-view",
        "data_message_textbox", "dialog", "distortion-screen", "double_fader", "double_knob",
        "dropcomponentmousegroup", "droppresetcomponent", "dynalist", "editablebutton",
        "editablesmartfilledcomponent", "effect-pedals", "eight-positions-keyboard", "envelopeeditor",
        "envelopemixer", "fader", "feedbacktracer", "file_navigator", "filedroptarget", "filteritem", "glower",
        "graduation", "highlight_overlay", "highlightcontainer", "highlightmenu", "histogram", "hoverable_knob",
        "icon-button", "icon-buttoncontrolled", "imagevumeter", "joystick", "keyboard", "keyboardselector",
        "knob", "label", "led", "liveclock", "liveplaylistpanel", "localpresetcombobrowser",
        "localpresetcombobrowser_controlled", "logger_output", "loopablemultisegment", "matrixhighlight",
        "matrixline", "message-popup", "modbutton", "modulation-curve", "modulemanager", "msegpresetbrowser",
        "msegshapedrawer", "msegshapetool", "multibandeq", "multisegment", "notecurveeditor", "okcanceldialog",
        "opengl-smartcomponent", "opengl_knob", "opengl_oscilloscope", "oscilloscope", "param-eq",
        "param-label", "paramtext", "partialselector", "pianoroll", "playlist-workflow-enhancer",
        "playlistcomponent", "preset-save-popup", "preset-viewer", "presetbrowser", "presetbrowserresultlist",
        "presetbrowserresultlistheader", "presetloader", "presetmultiloader", "progressbar",
        "project-draganddrop", "project-list", "project-panel", "project-save-popup", "rangeselector",
        "resizablecornercomponent", "reverb-screen", "ribbon", "sample-missing-popup", "sampleloader",
        "samplemarker", "samplewaveformviewer", "sclist", "search-result-dialog", "shadower",
        "simple_browser_toolbar_preset", "smartcomponent", "smartcomponentmousegroup", "smartcomponentover",
        "smartfilledbank", "smartfilledcomponent", "smartfilledicon", "smartsearchbar",
        "smartsearchbarpresetbrowser", "soft-keyboard", "softvumeter", "spinner", "stackable_cableinput",
        "stackable_cableoutput", "statusbar", "step-sequencer", "stomp-cable", "stomps", "syncedtimeruler",
        "textbox", "timeruler", "toolbar_midiconfig", "toplevel", "tuto_focus_component", "undosystemdisplay",
        "undosystemdisplaylist", "velocitycurveeditor", "vocalfilter", "voicemodulator", "vumeter",
        "vumeterclip", "vumeterpeak", "waveformdisplay", "webbrowser", "window", "xyparameterpin",
        "zoomablecomponent"
    };
    Factory factory;
    for (const char* name : names)
    {
        factory.mBuilder.mCalls.clear();
        // What the spinner, the glower, the circular status bar and the windows and dialogs require;
        // the others read nothing that is required.
        const std::string xml = "<" + std::string(name) +
                                " period=\"1\" glow-thickness=\"1\" glow-color=\"black\" window-title=\"t\""
                                " radius=\"1\" thickness=\"1\"/>";
        std::unique_ptr<DUI::SmartComponent> widget;
        try
        {
            widget = factory.Make(xml);
        }
        catch (const std::exception& inError)
        {
            // Each refusal names what its own class needs: the playlist panels the preset browser's
            // controller; the message popup, whose name is not one of its own; the parameter label, without its scale;
            // the older slider's "knob" and "fader" (and the hoverable and OpenGL knobs built on it), which
            // need a parameter and an image count; the
            // keyboards, which need their key images and notes; the key-range selectors, which need
            // their keys and colours or their zone parameters; the custom combo box and the ribbon,
            // which need their panel and their indicator image; the filter grids, which need their item height;
            // the modulable button, the partial selector and the sample marker overlay, without their
            // parameters; the sample loader, without the slot's samples manager; the zoomable area, without
            // the name of the child it shows.
            const std::string refused = name;
            if (refused == "message-popup") // its name must end in "MessagePopup"
                EXPECT_NE(std::string(inError.what()).find("Popup title must have the format"), std::string::npos)
                    << inError.what();
            else if (refused == "sample-missing-popup") // its one name
                EXPECT_NE(std::string(inError.what()).find("must have title=\"SampleMissingPopup\""), std::string::npos)
                    << inError.what();
            else if (refused == "sampleloader") // the slot's samples manager
                EXPECT_NE(std::string(inError.what()).find("Unable to find samples manager"), std::string::npos)
                    << inError.what();
            else if (refused == "modbutton") // its button and routing parameters
                EXPECT_NE(std::string(inError.what()).find("ModulableButton need a param"), std::string::npos)
                    << inError.what();
            else if (refused == "partialselector") // its active partial and one on/off parameter per partial
                EXPECT_NE(std::string(inError.what()).find("Partial selector w has 0 bound parameters"),
                          std::string::npos)
                    << inError.what();
            else if (refused == "envelopeeditor" || refused == "envelopemixer" || refused == "modulation-curve")
                EXPECT_NE(std::string(inError.what()).find(" w has 0 bound parameters; it needs "), std::string::npos)
                    << name << ": " << inError.what();
            else if (refused == "samplemarker") // its marker parameters
                EXPECT_NE(std::string(inError.what()).find("Missing parameters for component 'w' "), std::string::npos)
                    << inError.what();
            else if (refused == "velocitycurveeditor") // its activity, count and curve parameters
                EXPECT_NE(std::string(inError.what()).find("Velocity curve editor - Wrong number of curve parameters"),
                          std::string::npos)
                    << inError.what();
            else if (refused == "param-label") // its scale is required
                EXPECT_NE(std::string(inError.what()).find("Attribute (min-val) required not defined"),
                          std::string::npos)
                    << inError.what();
            else if (refused == "keyboard" || refused == "soft-keyboard" || refused == "eight-positions-keyboard" ||
                     refused == "keyboardselector" ||
                     refused == "rangeselector" || refused == "combobox-custom" ||
                     refused == "ribbon" || refused.find("smartfilled") != std::string::npos ||
                     refused == "zoomablecomponent" || refused == "presetbrowserresultlist" ||
                     refused == "presetbrowserresultlistheader" ||
                     refused == "undosystemdisplaylist" || // the result lists' colours, fonts and sizes
                     refused == "browsercombobox" || // its item type
                     refused == "dynalist" || // its template's name
                     refused == "step-sequencer" || // its step count
                     refused == "calvero-wavedrawer" || // its slider images and count
                     refused == "presetmultiloader" || // its number of voices
                     refused == "playlist-workflow-enhancer" || // its open button's name
                     refused == "effect-pedals" || refused == "stomps" || // their slot counts
                     refused == "stomp-cable" || // its two slots
                     refused == "cablemanager" || refused == "cableoutput" || // its counts, its target
                     refused == "stackable_cableinput" || refused == "stackable_cableoutput" ||
                     refused == "msegshapedrawer") // its editor, tool and grid
                EXPECT_NE(std::string(inError.what()).find(") required not defined"), std::string::npos)
                    << name << ": " << inError.what();
            else if (refused == "highlight_overlay") // its one name
                EXPECT_NE(std::string(inError.what()).find("must be named Highlight Overlay"), std::string::npos)
                    << inError.what();
            else if (refused == "highlightcontainer") // the overlay it registers with
                EXPECT_NE(std::string(inError.what()).find("can't find component \"Highlight Overlay\""),
                          std::string::npos)
                    << inError.what();
            else if (refused == "highlightmenu") // the component whose pointer it follows
                EXPECT_NE(std::string(inError.what()).find("button"), std::string::npos) << inError.what();
            else if (refused == "joystick") // its X and Y parameters
                EXPECT_NE(std::string(inError.what()).find("two parameters (X and Y) must be bound"), std::string::npos)
                    << inError.what();
            else if (refused == "histogram") // one parameter per bar
                EXPECT_NE(std::string(inError.what()).find("The number of bars is different"), std::string::npos)
                    << inError.what();
            else if (refused == "adsrenvelope") // its attack, decay, sustain and release
                EXPECT_NE(std::string(inError.what()).find("unable to find mandatory parameter(s)"), std::string::npos)
                    << inError.what();
            else if (refused == "timeruler" || refused == "syncedtimeruler") // the time span or band height
                EXPECT_NE(std::string(inError.what()).find("Time Ruler - undefined "), std::string::npos)
                    << name << ": " << inError.what();
            else if (refused == "modulemanager") // its slots
                EXPECT_NE(std::string(inError.what()).find("must contain at least two modules"), std::string::npos)
                    << inError.what();
            else if (refused == "param-eq") // its 18 band parameters
                EXPECT_NE(std::string(inError.what()).find("it needs 18"), std::string::npos) << inError.what();
            else if (refused == "pianoroll" || // its sequencer parameters
                     refused == "curve-editor" || refused == "curve-small-view" || // the curve's parameters
                     refused == "oscilloscope" || refused == "opengl_oscilloscope" || // its stream and frequencies
                     refused == "multisegment" || refused == "loopablemultisegment" || // the point parameters
                     refused == "notecurveeditor") // the note and curve parameters
                EXPECT_NE(std::string(inError.what()).find("no param id defined"), std::string::npos) << inError.what();
            else if (refused == "search-result-dialog" || refused == "smartsearchbarpresetbrowser" ||
                     refused == "presetbrowser" || refused == "project-list" || refused == "project-panel" ||
                     refused == "preset-viewer" || refused == "playlistcomponent" || refused == "liveplaylistpanel")
                EXPECT_NE(std::string(inError.what()).find("The preset Browser Controller hasn't been created yet"),
                          std::string::npos)
                    << name << ": " << inError.what();
            else if (refused == "knob" || refused == "fader" || refused == "double_knob" || refused == "double_fader" ||
                     refused == "hoverable_knob" || refused == "opengl_knob") // the older slider's image strip
                EXPECT_NE(std::string(inError.what()).find("Attribute (image-nb) required not defined"),
                          std::string::npos)
                    << name << ": " << inError.what();
            else
                ADD_FAILURE() << name << " refused: " << inError.what();
            continue;
        }
        ASSERT_NE(widget, nullptr) << name;
        EXPECT_EQ(widget->getName(), "w") << name;
        EXPECT_TRUE(factory.mBuilder.mCalls.empty()) << name;
    }
}

TEST(ComponentFactory, ClassesAndTheBuildChildrenFlagByName)
{
    struct Case
    {
        const char* mXml;
        std::type_index mType;
        bool mBuildChildren;
    };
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
    uitest::FixtureFolder(); // the hoverable knob's strips
    Factory factory;
    for (const Case& c : cases)
    {
        bool children = true;
        const auto widget = factory.Make(c.mXml, children);
        ASSERT_NE(widget, nullptr) << c.mXml;
        EXPECT_EQ(TypeOf(*widget), c.mType) << c.mXml << " made " << typeid(*widget).name();
        EXPECT_EQ(children, c.mBuildChildren) << c.mXml;
    }
    const auto progress = factory.Make("<progressbar full-hide=\"1\"/>");
    EXPECT_TRUE(dynamic_cast<ui::ProgressBar&>(*progress).mFullHide);
    EXPECT_FALSE(dynamic_cast<ui::ProgressBar&>(*progress).mConcatenatePercentAndStatus);
}

// Names are compared as written: another case, an empty name or an unknown name goes to the
// slider factory, then to the builder's own elements.
TEST(ComponentFactory, NamesThatNoRowMatchesGoToTheSliderFactoryThenToTheCustomElements)
{
    EXPECT_EQ(DUI::HashElementName("led"), 193498042u);
    Factory factory;
    struct Case
    {
        const char* mXml;
        const char* mName;
    };
    for (const Case& c : {Case{"<Led/>", "Led"}, Case{"<LED/>", "LED"}, Case{"<widget/>", "widget"}})
    {
        factory.mBuilder.mCalls.clear();
        bool children = true;
        EXPECT_EQ(factory.Make(c.mXml, children), nullptr) << c.mXml;
        EXPECT_TRUE(children) << c.mXml;
        EXPECT_EQ(factory.mBuilder.mCalls, (std::vector<std::string>{"slider " + std::string(c.mName), "custom w"}));
    }

    uitest::XmlFragment xml("<x/>");
    factory.mBuilder.mCalls.clear();
    bool children = true;
    EXPECT_EQ(factory.mBuilder.CreateComponent(xml.Node(), "", "w", children), nullptr);
    EXPECT_EQ(factory.mBuilder.mCalls, (std::vector<std::string>{"slider ", "custom w"}));

    // A slider from the slider factory: its children are its own.
    factory.mBuilder.mCalls.clear();
    const auto slider = factory.Make("<slider/>", children);
    ASSERT_NE(slider, nullptr);
    EXPECT_FALSE(children);
    EXPECT_EQ(factory.mBuilder.mCalls, std::vector<std::string>{"slider slider"});
}

TEST(ComponentFactory, SlotBuildersMakeEmptyPlaceholdersOfTheMainEditorsOwnWidgets)
{
    Factory main(0);
    bool children = true;
    const auto about = main.Make("<aboutpanel/>", children, "AboutPanel");
    auto* panel = dynamic_cast<ui::AboutPanel*>(about.get());
    ASSERT_NE(panel, nullptr);
    EXPECT_TRUE(children);
    EXPECT_EQ(panel->GetBackdropColour().getARGB(), 0x7F000000u);
    EXPECT_TRUE(panel->ClosesOnClick());
    EXPECT_TRUE(panel->ClosesOnEscape());
    EXPECT_TRUE(panel->CentersOnOpening());

    Factory slot(1);
    for (const char* xml : {"<aboutpanel/>", "<toolbar_midiconfig/>", "<presetbrowser/>", "<preset-viewer/>"})
    {
        const auto widget = slot.Make(xml, children, "AboutPanel");
        ASSERT_NE(widget, nullptr) << xml;
        EXPECT_EQ(TypeOf(*widget), std::type_index(typeid(DUI::SmartComponent))) << xml;
        EXPECT_EQ(widget->getName(), "AboutPanel");
        EXPECT_FALSE(children) << xml;
    }
    // The preset toolbar stays, without its children.
    const auto toolbar = slot.Make("<browser_toolbar_preset/>", children);
    EXPECT_NE(dynamic_cast<ui::BrowserToolbarPresetView*>(toolbar.get()), nullptr);
    EXPECT_FALSE(children);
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
    const Case cases[] = {
        {1, "Brisquel", typeid(ui::DeprecatedParamEQ), typeid(ui::DeprecatedVelocityCurveEditor)},
        {2, "Brisquel", typeid(ui::DeprecatedParamEQ), typeid(ui::DeprecatedVelocityCurveEditor)},
        {1, "Brisquel 2", typeid(ui::ParamEQ), typeid(ui::VelocityCurveEditor)},
        {0, "Brisquel", typeid(ui::ParamEQ), typeid(ui::VelocityCurveEditor)},
    };
    for (const Case& c : cases)
    {
        Factory factory(c.mSlot);
        factory.mBuilder.SetSlotName(c.mSlotName);
        EXPECT_EQ(TypeOf(*factory.Make(ParamEqXml())), c.mEq) << c.mSlot << " " << c.mSlotName;
        EXPECT_EQ(TypeOf(*factory.Make(VelocityEditorXml())), c.mVelocity) << c.mSlot << " " << c.mSlotName;
        bool children = true;
        const auto popup = factory.Make("<preset-save-popup/>", children);
        const bool placeholder = c.mEq == std::type_index(typeid(ui::DeprecatedParamEQ));
        EXPECT_EQ(TypeOf(*popup) == std::type_index(typeid(DUI::SmartComponent)), placeholder);
        EXPECT_EQ(children, !placeholder);
    }
}

TEST(ComponentFactory, TheBuilderKeepsTheLastSampleMissingPopup)
{
    Factory factory;
    DUI::UIBuilderContext& context = factory.mBuilder.GetContext();
    for (const char* colour : {"BROWSER_GLOB_COLOR_1", "BROWSER_INFOS_CONTAINER_BG_COLOR", "BROWSER_INFOS_CONTAINER_BG_2"})
        context.mColorConstants[colour] = juce::Colours::grey;
    context.mStringConstants["BROWSER_FONT"] = "DejaVu Sans";
    context.mNumericConstants["BROWSER_INFO_FONTSIZE_TEXT"] = 12.0;
    context.mNumericConstants["BROWSER_FONTSIZE_TITLE_2"] = 14.0;
    bool children = true;
    const auto first = factory.Make("<sample-missing-popup/>", children, "SampleMissingPopup");
    EXPECT_EQ(factory.mBuilder.mSampleMissingPopup, first.get());
    const auto second = factory.Make("<sample-missing-popup/>", children, "SampleMissingPopup");
    EXPECT_EQ(factory.mBuilder.mSampleMissingPopup, second.get());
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
            EXPECT_STREQ(inError.what(), "The preset Browser Controller hasn't been created yet");
        }
    }
    // A keyboard selector takes its first and last notes both or neither.
    const std::string selector = "<keyboardselector nb-keys=\"12\" first-key=\"60\" white-inactive=\"ff202020\" "
                                 "white-active=\"ffffffff\" black-inactive=\"ff000000\" black-active=\"ff101010\"";
    EXPECT_NE(factory.Make(selector + "/>"), nullptr);
    EXPECT_NE(factory.Make(selector + "><multiple_params param=\"p1\" title=\"FirstNote\"/>"
                                      "<multiple_params param=\"p2\" title=\"LastNote\"/></keyboardselector>"),
              nullptr);
    try
    {
        bool children = true;
        factory.Make(selector + "><multiple_params param=\"p1\" title=\"FirstNote\"/></keyboardselector>", children,
                     "Range");
        ADD_FAILURE() << "a selector with one note was made";
    }
    catch (const Norvane::CException& inError)
    {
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
        std::string message = "no refusal";
        try
        {
            factory.Make(c.mXml);
        }
        catch (const std::exception& inError)
        {
            message = inError.what();
        }
        EXPECT_EQ(message.rfind(c.mNamed, 0), 0u) << c.mXml << " gave " << message;
    }
}
