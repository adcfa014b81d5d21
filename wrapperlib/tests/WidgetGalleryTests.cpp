// The widget gallery: a GUI file of the tests that places every widget class of the GUI XML, built
// by the controller's own builder with the demo instrument's parameters bound, and rendered under
// a display into one picture per widget family and one whole sheet, every widget named after its
// element. A built widget must draw something and must not log that it is not built yet; the
// widgets still waiting for their body are listed below and must really be waiting.
#include "ControllerTestTools.h"
#include "ShowWindow.h"

#include "GUI/JucedUIBuilder.h"
#include "DeclarativeUI/IViewControlled.h"
#include "DeclarativeUI/UIBuilder.h"
#include "DeclarativeUI/ElementCatalog.h"
#include "Editor/StandardCatalog.h"
#include "DeclarativeUI/TooltipManager.h"
#include "NorvaneProcessor/PlugInsMixer.h"
#include "PresetBrowser/SmartFilledComponentWidget.h"
#include "PresetBrowser/PresetBrowserResultList.h"
#include "PresetBrowser/PresetSavePopup.h"
#include "dialogs/SampleMissingPopup.h"
#include "NeutralParameterController.h"
#include "PlaylistEntries.h"
#include "PresetBrowser/PlaylistController.h"
#include "PresetBrowser/PresetBrowserController.h"
#include "widgets/ColorSelector.h"
#include "widgets/IVuMeter.h"
#include "widgets/LoggerOutputView.h"
#include "widgets/MessageManager.h"
#include "widgets/PendingWidget.h"
#include "widgets/PlaylistComponent.h"
#include "widgets/SampleFile.h"
#include "widgets/SampleWaveformViewer.h"
#include "widgets/SampleMarker.h"
#include "widgets/Spinner.h"
#include "widgets/WebBrowser.h"
#include "widgets/ParamMidiAssignDialog.h"
#include "widgets/keyboards/PianoRoll.h"
#include "widgets/Button.h"
#include "widgets/meters/StatusBars.h"
#include "widgets/meters/FeedbackTracer.h"
#include "widgets/meters/Oscilloscope.h"
#include "widgets/sliders/Sliders.h"
#include "NorvaneProcessor/FeedbackStream.h"
#include "NorvaneProcessor/InProcessHandles.h"
#include "widgets/playlists/PlaylistLivePanel.h"
#include "Project/ProjectViews.h"
#include "GUIActions/wiring/GroupVoiceManager.h"
#include "GUIActions/wiring/CopySelector.h"
#include "GUIActions/wiring/MixerChannel.h"
#include "GUIActions/wiring/ModMatrixManager.h"

#include "PlaylistEntries.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <gtest/gtest.h>

#include <boost/any.hpp>

#include <functional>

#include <cxxabi.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <typeinfo>
#include <vector>

using namespace ControllerTests;
using Norvane::JuceNorvaneLib::PendingWidget;
using Norvane::JuceNorvaneLib::DeclarativeUI::SmartComponent;
namespace fs = std::filesystem;

namespace {

// The element names whose widget is not built yet: placed and pictured, not failed. A name leaves
// this table in the change that builds its widget (the test fails while a listed widget draws and
// does not log that it is not built yet).
const std::set<std::string> kNotBuiltYet = {
    // Plain components and decorations
    // Controls, windows and dialogs
    // Sliders: the views not drawn yet and the older slider's derived widgets
    "slider",
    // Keyboards and sequencers
    // Envelope and curve editors
    // Meters, panels, routing and EQ
};

// The elements that are plain components, drawing their cell's background, border and text.
const std::set<std::string> kPlainElements = {"smartcomponent", "label"};

// The elements that add a behaviour to a plain component and, at rest, look like one: the hover,
// mouse, drop and drag helpers, the rendering passes, the cable ends and pins, the plain button
// and the MIDI toolbar's frame. Each must still look like its plain twin; one that draws something
// of its own leaves this table.
const std::set<std::string> kLooksPlainAtRest = {
    "smartcomponentover", "smartcomponentmousegroup", "dropcomponentmousegroup", "opengl-smartcomponent",
    "blurable-component", "button", "toolbar_midiconfig", "filedroptarget", "sampleloader", "cableinput",
    "cableoutput", "stomp-cable", "xyparameterpin", "droppresetcomponent", "presetloader", "project-draganddrop",
};

// One widget of the gallery: its element name, its title and its family.
struct Cell
{
    std::string mElement;
    std::string mTitle;
    std::string mFamily;
};

constexpr const char* kFamilyPrefix = "Family ";

// The families and cells of the gallery file: the children of each "Family ..." component, but
// its caption, and the widgets of its frames.
std::vector<Cell> ReadCells(const fs::path& inGui, std::vector<std::string>& outFamilies)
{
    const std::unique_ptr<juce::XmlElement> root = juce::XmlDocument::parse(juce::File(inGui.string()));
    EXPECT_NE(root, nullptr) << inGui;
    std::vector<Cell> cells;
    if (!root)
        return cells;
    const juce::XmlElement* components = root->getChildByName("components");
    if (!components)
        return cells;
    for (const juce::XmlElement* family : components->getChildIterator())
    {
        const std::string familyTitle = family->getStringAttribute("title").toStdString();
        if (familyTitle.rfind(kFamilyPrefix, 0) != 0)
            continue;
        outFamilies.push_back(familyTitle);
        for (const juce::XmlElement* widget : family->getChildIterator())
        {
            const std::string title = widget->getStringAttribute("title").toStdString();
            if (title == familyTitle + " Caption")
                continue;
            // A frame ("<title> Cell") holds a widget that places itself inside its parent, as a
            // window onto it (the rulers): the widget is the cell.
            const std::string frame = " Cell";
            if (title.size() > frame.size() && title.compare(title.size() - frame.size(), frame.size(), frame) == 0)
            {
                for (const juce::XmlElement* framed : widget->getChildIterator())
                    cells.push_back({framed->getTagName().toStdString(),
                                     framed->getStringAttribute("title").toStdString(), familyTitle});
                continue;
            }
            cells.push_back({widget->getTagName().toStdString(), title, familyTitle});
        }
    }
    return cells;
}

// Every element name that the standard catalog lists, and the slider views and the editor's own
// ones.
std::set<std::string> FactoryElementNames()
{
    Norvane::JuceNorvaneLib::DeclarativeUI::ElementCatalog catalog;
    Norvane::JuceNorvaneLib::Editor::InstallStandardCatalog(catalog);
    const std::vector<std::string> listed = catalog.ComponentNames();
    std::set<std::string> names(listed.begin(), listed.end());
    for (const char* view : {"slider", "softbar", "softknob", "softimageknob", "slidingknob", "imageslider",
                             "textslider", "imagetextslider", "param-selector"})
        names.insert(view);
    return names;
}

// The class name of a widget without its namespaces and template arguments.
std::string ClassName(const juce::Component& inWidget)
{
    int status = 0;
    char* demangled = abi::__cxa_demangle(typeid(inWidget).name(), nullptr, nullptr, &status);
    std::string name = status == 0 && demangled ? demangled : typeid(inWidget).name();
    std::free(demangled);
    name = name.substr(0, name.find('<'));
    const size_t colons = name.rfind("::");
    return colons == std::string::npos ? name : name.substr(colons + 2);
}

// Whether the widget says it is not built yet: a pending widget, or a class logged as not built.
bool SaysNotBuilt(const SmartComponent& inWidget)
{
    return dynamic_cast<const PendingWidget*>(&inWidget) != nullptr ||
           PendingWidget::IsLoggedNotBuilt(ClassName(inWidget));
}

// Whether the widget drew anything on its own: not every pixel of its bounds one colour.
bool DrawsSomething(juce::Component& inWidget)
{
    if (inWidget.getWidth() <= 0 || inWidget.getHeight() <= 0)
        return false;
    const juce::Image image = inWidget.createComponentSnapshot(inWidget.getLocalBounds(), true, 1.0f);
    const juce::Image::BitmapData pixels(image, juce::Image::BitmapData::readOnly);
    const juce::Colour first = pixels.getPixelColour(0, 0);
    for (int y = 0; y < pixels.height; ++y)
        for (int x = 0; x < pixels.width; ++x)
            if (pixels.getPixelColour(x, y) != first)
                return true;
    return false;
}

// The gallery file with every cell a plain component of the same attributes and no children: what
// a widget draws that a bare component of its cell (its background, border and text) does not.
std::string PlainGalleryText(const fs::path& inGui)
{
    std::unique_ptr<juce::XmlElement> root = juce::XmlDocument::parse(juce::File(inGui.string()));
    if (!root)
        return {};
    for (int i = root->getNumChildElements() - 1; i >= 0; --i)
    {
        const juce::String tag = root->getChildElement(i)->getTagName();
        if (tag != "constants" && tag != "components")
            root->removeChildElement(root->getChildElement(i), true);
    }
    juce::XmlElement* components = root->getChildByName("components");
    if (!components)
        return {};
    const auto plain = [](juce::XmlElement& ioCell) {
        ioCell.setTagName("smartcomponent");
        ioCell.deleteAllChildElements();
    };
    for (int i = components->getNumChildElements() - 1; i >= 0; --i)
    {
        juce::XmlElement* family = components->getChildElement(i);
        const juce::String familyTitle = family->getStringAttribute("title");
        if (!familyTitle.startsWith(kFamilyPrefix))
        {
            components->removeChildElement(family, true);
            continue;
        }
        for (juce::XmlElement* cell : family->getChildIterator())
        {
            const juce::String title = cell->getStringAttribute("title");
            if (title == familyTitle + " Caption")
                continue;
            if (title.endsWith(" Cell"))
                for (juce::XmlElement* framed : cell->getChildIterator())
                    plain(*framed);
            else
                plain(*cell);
        }
    }
    return root->toString().toStdString();
}

// A plain slot builder: no parameter is known, every bound attribute stays unbound.
class PlainBuilder : public Norvane::JuceNorvaneLib::DeclarativeUI::UIBuilder
{
public:
    explicit PlainBuilder(SmartComponent* inRoot) : UIBuilder(nullptr, nullptr, inRoot, 1)
    {
        Norvane::JuceNorvaneLib::Editor::InstallStandardCatalog(GetCatalog());
        mContext.mStrict = false;
        mContext.mParamNameToId = [](const std::string&, const std::string&, bool&) -> int32_t { return -1; };
    }
    std::unique_ptr<Norvane::JuceNorvaneLib::IParameterController>
    CreateParameterController(int32_t, SmartComponent*, Norvane::JuceNorvaneLib::DeclarativeUI::IViewControlled*) override
    {
        return nullptr;
    }
    void SetControllerParamId(Norvane::JuceNorvaneLib::IParameterController*, int32_t) override {}
};

juce::Image Snapshot(juce::Component& inWidget)
{
    return inWidget.createComponentSnapshot(inWidget.getLocalBounds(), true, 1.0f);
}

bool SamePixels(const juce::Image& inA, const juce::Image& inB)
{
    if (inA.getBounds() != inB.getBounds())
        return false;
    const juce::Image::BitmapData a(inA, juce::Image::BitmapData::readOnly);
    const juce::Image::BitmapData b(inB, juce::Image::BitmapData::readOnly);
    for (int y = 0; y < a.height; ++y)
        for (int x = 0; x < a.width; ++x)
            if (a.getPixelColour(x, y) != b.getPixelColour(x, y))
                return false;
    return true;
}

// The small caption under a widget: its element name, and the title's variant when the gallery
// has more than one of the element.
std::string Caption(const Cell& inCell)
{
    if (inCell.mTitle.rfind(inCell.mElement, 0) == 0)
        return inCell.mTitle;
    return inCell.mElement;
}

// A family's picture with every widget framed and named.
juce::Image LabelledPicture(SmartComponent& inFamily, const std::vector<std::pair<const Cell*, SmartComponent*>>& inCells)
{
    juce::Image picture = inFamily.createComponentSnapshot(inFamily.getLocalBounds(), true, 1.0f);
    juce::Graphics g(picture);
    g.setFont(juce::Font(11.0f));
    for (const auto& [cell, widget] : inCells)
    {
        const juce::Rectangle<int> bounds = inFamily.getLocalArea(widget->getParentComponent(), widget->getBounds());
        const bool pending = kNotBuiltYet.count(cell->mElement) != 0;
        g.setColour(juce::Colour(pending ? 0x60d0503cu : 0x405fb760u));
        g.drawRect(bounds.expanded(1), 1);
        g.setColour(juce::Colour(pending ? 0xffd08070u : 0xffc8c0b0u));
        g.drawText(Caption(*cell), bounds.getX() - 30, bounds.getBottom() + 3, bounds.getWidth() + 60, 13,
                   juce::Justification::centredTop, true);
    }
    return picture;
}

std::string FileNameOf(const std::string& inFamily)
{
    std::string name;
    for (char c : inFamily.substr(std::string(kFamilyPrefix).size()))
        if (std::isalnum(static_cast<unsigned char>(c)))
            name += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        else if (!name.empty() && name.back() != '-')
            name += '-';
    return name;
}

// The first-generation editors' gallery file, built by a slot builder of the first-generation
// instrument (only such builders make them).
fs::path FirstGenerationGui()
{
    return fs::path(BRISQUEL_GALLERY_GUI).parent_path() / "first_generation_gui.xml";
}

// A slot builder of its own for the first-generation file: parameters named "activity", "count",
// "c0".."c7" (a rising curve of four points) and "eq0".."eq13" (four bands on), each a stub.
class FirstGenerationBuilder : public Norvane::JuceNorvaneLib::DeclarativeUI::UIBuilder
{
public:
    struct Stub : testsupport::NeutralParameterController
    {
        Stub(int32_t inId, float inValue) : NeutralParameterController(inId), mValue(inValue) {}
        float GetValue() override { return mValue; }
        bool IsDiscrete() override { return mParamId == kCount; }
        int32_t GetNbDiscreteValues() override { return IsDiscrete() ? 5 : 0; }
        int32_t GetDiscreteIndex() override { return static_cast<int32_t>(std::lround(mValue * 4.0f)); }
        std::string GetName() override { return "p" + std::to_string(mParamId); }
        std::string GetDisplayName() override { return GetName(); }
        void SetValue(float inValue, bool) override { mValue = inValue; }
        float mValue;
    };
    static constexpr int32_t kActivity = 1, kCount = 2, kCurve = 10, kEq = 30;

    explicit FirstGenerationBuilder(SmartComponent* inRoot) : UIBuilder(nullptr, nullptr, inRoot, 1)
    {
        Norvane::JuceNorvaneLib::Editor::InstallStandardCatalog(GetCatalog());
        mContext.mStrict = false;
        mContext.mParamNameToId = [](const std::string&, const std::string& inName, bool&) -> int32_t {
            if (inName == "activity")
                return kActivity;
            if (inName == "count")
                return kCount;
            if (inName.size() >= 2 && inName[0] == 'c')
                return kCurve + std::stoi(inName.substr(1));
            if (inName.rfind("eq", 0) == 0)
                return kEq + std::stoi(inName.substr(2));
            return -1;
        };
    }
    std::unique_ptr<Norvane::JuceNorvaneLib::IParameterController>
    CreateParameterController(int32_t inId, SmartComponent*, Norvane::JuceNorvaneLib::DeclarativeUI::IViewControlled*) override
    {
        static const std::map<int32_t, float> values = {
            {kCount, 1.0f}, {kCurve + 2, 0.3f}, {kCurve + 3, 0.55f}, {kCurve + 4, 0.6f}, {kCurve + 5, 0.8f},
            {kCurve + 6, 1.0f}, {kCurve + 7, 1.0f}, {kActivity, 0.45f},
            // Low shelf up, first peak down and narrow, second peak up, high shelf down.
            {kEq + 0, 0.15f}, {kEq + 1, 0.7f}, {kEq + 2, 1.0f}, {kEq + 3, 0.35f}, {kEq + 4, 0.3f}, {kEq + 5, 0.7f},
            {kEq + 6, 1.0f}, {kEq + 7, 0.6f}, {kEq + 8, 0.65f}, {kEq + 9, 0.4f}, {kEq + 10, 1.0f}, {kEq + 11, 0.85f},
            {kEq + 12, 0.4f}, {kEq + 13, 1.0f}};
        const auto value = values.find(inId);
        return std::make_unique<Stub>(inId, value == values.end() ? 0.0f : value->second);
    }
    void SetControllerParamId(Norvane::JuceNorvaneLib::IParameterController*, int32_t) override {}
};

// The mouse over a widget.
juce::MouseEvent EventOn(juce::Component& inComponent)
{
    const juce::Point<float> at(2.0f, 2.0f);
    return juce::MouseEvent(juce::Desktop::getInstance().getMainMouseSource(), at, juce::ModifierKeys(), 0.0f, 0.0f,
                            0.0f, 0.0f, 0.0f, &inComponent, &inComponent, juce::Time(), at, juce::Time(), 1, false);
}

void WritePng(const juce::Image& inImage, const fs::path& inPath)
{
    juce::File file(inPath.string());
    file.deleteFile();
    juce::FileOutputStream stream(file);
    ASSERT_TRUE(stream.openedOk()) << inPath;
    ASSERT_TRUE(juce::PNGImageFormat().writeImageToStream(inImage, stream)) << inPath;
}

// The curve widgets' data: a curve of 64 samples and a remanence block of 32 voices x 8 positions;
// the MSEG editors' five points, tensions, phase and loop (their point count is the product's own
// "EnvelopLastActivePointIndex", five points by default); the piano roll's pattern; the voice
// groups of the two voices and the edited group; the note curve's two blocks.
const char* const kGalleryCurveParams = R"(
		<param name="Gallery Curve" datasize="256" transmittedtoprocessor="0" />
		<param name="Gallery Remanence" datasize="1024" transmittedtoprocessor="0" />
		<param name="Gallery Mseg X0" transmittedtoprocessor="0" defaultvalnorm="0" />
		<param name="Gallery Mseg Y0" transmittedtoprocessor="0" defaultvalnorm="0.1" />
		<param name="Gallery Mseg X1" transmittedtoprocessor="0" defaultvalnorm="0.2" />
		<param name="Gallery Mseg Y1" transmittedtoprocessor="0" defaultvalnorm="0.9" />
		<param name="Gallery Mseg X2" transmittedtoprocessor="0" defaultvalnorm="0.45" />
		<param name="Gallery Mseg Y2" transmittedtoprocessor="0" defaultvalnorm="0.5" />
		<param name="Gallery Mseg X3" transmittedtoprocessor="0" defaultvalnorm="0.7" />
		<param name="Gallery Mseg Y3" transmittedtoprocessor="0" defaultvalnorm="0.7" />
		<param name="Gallery Mseg X4" transmittedtoprocessor="0" defaultvalnorm="1" />
		<param name="Gallery Mseg Y4" transmittedtoprocessor="0" defaultvalnorm="0.1" />
		<param name="Gallery Mseg T0" transmittedtoprocessor="0" defaultvalnorm="0.8" />
		<param name="Gallery Mseg T1" transmittedtoprocessor="0" defaultvalnorm="0.3" />
		<param name="Gallery Mseg T2" transmittedtoprocessor="0" defaultvalnorm="0.5" />
		<param name="Gallery Mseg T3" transmittedtoprocessor="0" defaultvalnorm="0.2" />
		<param name="Gallery Mseg Feedback Current Phase" transmittedtoprocessor="0" default_item="2"><item from="0" to="4" /></param>
		<param name="Gallery Mseg Current Phase Position" transmittedtoprocessor="0" defaultvalnorm="0.4" />
		<param name="Gallery Mseg Loop Start" transmittedtoprocessor="0" default_item="1"><item from="0" to="4" /></param>
		<param name="Gallery Mseg Sustain Point" transmittedtoprocessor="0" default_item="3"><item from="0" to="4" /></param>
		<param name="Gallery Mseg Display Sust Point" transmittedtoprocessor="0" default_item="1"><item text="Off" /><item text="On" /></param>
		<param name="Gallery Copy Slot" transmittedtoprocessor="0" default_item="0"><item from="0" to="3" /></param>
		<param name="Gallery Copy Mark 1" transmittedtoprocessor="0" default_item="0"><item text="Off" /><item text="On" /></param>
		<param name="Gallery Copy Mark 2" transmittedtoprocessor="0" default_item="0"><item text="Off" /><item text="On" /></param>
		<param name="Gallery Copy Mark 3" transmittedtoprocessor="0" default_item="0"><item text="Off" /><item text="On" /></param>
		<param name="Gallery Copy Select 1" transmittedtoprocessor="0" default_item="0"><item text="Off" /><item text="On" /></param>
		<param name="Gallery Copy Select 2" transmittedtoprocessor="0" default_item="0"><item text="Off" /><item text="On" /></param>
		<param name="Gallery Copy Select 3" transmittedtoprocessor="0" default_item="0"><item text="Off" /><item text="On" /></param>
		<param name="Gallery Group 1" transmittedtoprocessor="0" default_item="1"><item from="0" to="4" /></param>
		<param name="Gallery Group 2" transmittedtoprocessor="0" default_item="3"><item from="0" to="4" /></param>
		<param name="Gallery Group 3" transmittedtoprocessor="0" default_item="0"><item from="0" to="4" /></param>
		<param name="Gallery Roll Notes" datasize="128" transmittedtoprocessor="0" />
		<param name="Gallery Voice Group 1" transmittedtoprocessor="0" default_item="0"><item text="Group 1" /><item text="Group 2" /><item text="Group 3" /></param>
		<param name="Gallery Voice Group 2" transmittedtoprocessor="0" default_item="1"><item text="Group 1" /><item text="Group 2" /><item text="Group 3" /></param>
		<param name="Gallery Edited Voice Group" transmittedtoprocessor="0" default_item="1"><item from="0" to="2" /></param>
		<param name="Gallery Linked 1" transmittedtoprocessor="0" defaultvalnorm="0.2" />
		<param name="Gallery Linked 2" transmittedtoprocessor="0" defaultvalnorm="0.5" />
		<param name="Gallery Note Curve" datasize="384" transmittedtoprocessor="0" />
		<param name="Gallery Note Curve Out" datasize="512" transmittedtoprocessor="0" />
		<param name="Gallery Mixer Init" transmittedtoprocessor="0" defaultvalnorm="1" />
		<param name="Gallery Mixer Stereo" transmittedtoprocessor="0" default_item="0"><item text="Off" /><item text="On" /></param>
		<param name="Gallery Mixer Show 1" transmittedtoprocessor="0" default_item="1"><item text="Off" /><item text="On" /></param>
		<param name="Gallery Mixer Show 2" transmittedtoprocessor="0" default_item="0"><item text="Off" /><item text="On" /></param>
		<param name="Gallery Mixer Level 1" transmittedtoprocessor="0" defaultvalnorm="0.7" />
		<param name="Gallery Mixer Level 2" transmittedtoprocessor="0" defaultvalnorm="0.7" />
		<param name="Gallery Mixer Pan 1" transmittedtoprocessor="0" defaultvalnorm="0.5" />
		<param name="Gallery Mixer Pan 2" transmittedtoprocessor="0" defaultvalnorm="0.5" />
		<param name="Gallery Mixer Mute 1" transmittedtoprocessor="0" default_item="0"><item text="Off" /><item text="On" /></param>
		<param name="Gallery Mixer Mute 2" transmittedtoprocessor="0" default_item="1"><item text="Off" /><item text="On" /></param>
		<param name="Gallery Mixer Solo 1" transmittedtoprocessor="0" default_item="0"><item text="Off" /><item text="On" /></param>
		<param name="Gallery Mixer Solo 2" transmittedtoprocessor="0" default_item="0"><item text="Off" /><item text="On" /></param>
		<param name="Gallery Mod Amount 1" transmittedtoprocessor="0" defaultvalnorm="0.5" />
		<param name="Gallery Mod Amount 2" transmittedtoprocessor="0" defaultvalnorm="0.5" />
		<param name="Gallery Mod Amount 3" transmittedtoprocessor="0" defaultvalnorm="0.5" />
		<param name="Gallery Mod Amount 4" transmittedtoprocessor="0" defaultvalnorm="0.5" />
		<param name="Gallery Mod Source 1" transmittedtoprocessor="0" default_item="1"><item text="None" /><item text="LFO" /><item text="Env" /></param>
		<param name="Gallery Mod Source 2" transmittedtoprocessor="0" default_item="0"><item text="None" /><item text="LFO" /><item text="Env" /></param>
		<param name="Gallery Mod Destination 1" transmittedtoprocessor="0" default_item="1"><item text="None" /><item text="Pitch" /><item text="Cutoff" /></param>
		<param name="Gallery Mod Destination 2" transmittedtoprocessor="0" default_item="0"><item text="None" /><item text="Pitch" /><item text="Cutoff" /></param>
		<param name="Gallery Mod Cell 1" transmittedtoprocessor="0" defaultvalnorm="0.8" />
		<param name="Gallery Mod Cell 2" transmittedtoprocessor="0" defaultvalnorm="0.5" />
		<param name="Gallery Mod Cell 3" transmittedtoprocessor="0" defaultvalnorm="0.5" />
		<param name="Gallery Mod Cell 4" transmittedtoprocessor="0" defaultvalnorm="0.5" />)";

// Three layers of two parameters each and the menu that picks the layer the knobs show (the third
// at first).
const char* const kGalleryLayerParams = R"(
		<param name="Gallery Layer" transmittedtoprocessor="0" default_item="2"><item text="Layer 1" /><item text="Layer 2" /><item text="Layer 3" /></param>
		<param name="Gallery Layer1 Level" transmittedtoprocessor="0" defaultvalnorm="0.2" />
		<param name="Gallery Layer1 Pan" transmittedtoprocessor="0" defaultvalnorm="0.5" />
		<param name="Gallery Layer2 Level" transmittedtoprocessor="0" defaultvalnorm="0.5" />
		<param name="Gallery Layer2 Pan" transmittedtoprocessor="0" defaultvalnorm="0.25" />
		<param name="Gallery Layer3 Level" transmittedtoprocessor="0" defaultvalnorm="0.85" />
		<param name="Gallery Layer3 Pan" transmittedtoprocessor="0" defaultvalnorm="0.7" />)";

} // namespace

void PrepareGalleryFolder(ControllerFolder& ioFolder);

namespace {

class WidgetGallery : public ::testing::Test
{
protected:
    void SetUp() override
    {
        if (!PrepareTestDisplay())
            GTEST_SKIP() << "needs a display (the test command starts Xvfb)";
        PrepareGalleryFolder(mFolder);
        ASSERT_EQ(mHost.Initialize(), Steinberg::kResultOk);
        mController = mHost.Controller();
    }

    ControllerFolder mFolder;
    ControllerHost mHost;
    BaseController* mController = nullptr;
};

} // namespace

// Every element name of the component factory has a cell in the gallery, and the table of widgets
// not built yet names only elements of the gallery.
TEST(WidgetGalleryFile, PlacesEveryElementOfTheFactory)
{
    std::vector<std::string> families;
    std::vector<Cell> cells = ReadCells(BRISQUEL_GALLERY_GUI, families);
    for (const Cell& cell : ReadCells(FirstGenerationGui(), families))
        cells.push_back(cell);
    std::set<std::string> placed;
    for (const Cell& cell : cells)
        placed.insert(cell.mElement);
    for (const std::string& name : FactoryElementNames())
        EXPECT_TRUE(placed.count(name)) << "the gallery has no <" << name << ">: give it a cell";
    for (const std::string& name : kNotBuiltYet)
        EXPECT_TRUE(placed.count(name)) << name << " is listed as not built yet but is not in the gallery";
}

// The gallery built by the controller's builder, every widget rendered on its own and with its
// family into out/gallery/: one picture per family and the whole sheet.
TEST_F(WidgetGallery, EveryBuiltWidgetDrawsAndThePicturesAreWritten)
{
    // Not a checking build: the gallery places widgets alone, without the managers and companions
    // the editor's files wire to them, so their set-up after the build may refuse (and is logged).
    ASSERT_TRUE(mController->LoadGUI(false)) << mController->GetUIBuilder(0).GetLastError();
    Norvane::WrapperLib::JucedUIBuilder& builder = mController->GetUIBuilder(0);
    mHost.Pump();

    // The layer knobs, bound to layer 1 in the file, open on the layer the menu stands on.
    for (const auto& [knob, param] : {std::pair<const char*, const char*>{"Gallery Layer Level", "Gallery Layer3 Level"},
                                      {"Gallery Layer Pan", "Gallery Layer3 Pan"}})
    {
        uint32_t id = 0;
        ASSERT_TRUE(mController->GetDescProxy().FindParamIdByName(0, param, id)) << param;
        auto* bound = dynamic_cast<Norvane::JuceNorvaneLib::DeclarativeUI::IViewControlled*>(builder.FindComponent(knob));
        ASSERT_NE(bound, nullptr) << knob;
        EXPECT_EQ(static_cast<uint32_t>(bound->GetParamIdFromIdx(0)), id) << knob;
    }

    // The voices' borders show the groups their parameters start in: 1, 3 and none.
    for (const auto& [name, colour] : {std::pair<const char*, uint32_t>{"Group Voice 1", 0xFF28C897u},
                                       {"Group Voice 2", 0xFF46C6F5u}, {"Group Voice 3", 0xFF5E5E62u}})
        EXPECT_EQ(builder.FindComponent(name)->mBorderColour, juce::Colour(colour)) << name;
    // The meters show a level as the engine reports it (the attack takes one tick).
    uint32_t levelId = 0;
    ASSERT_TRUE(mController->GetDescProxy().FindParamIdByName(0, "Output Level", levelId));
    const float level = 0.7f;
    const ValueMessage message(levelId, &level, sizeof level);
    ASSERT_EQ(mController->notify(message.Get()), Steinberg::kResultOk);
    mHost.Pump();
    for (const auto& [name, component] : builder.GetContext().mComponents)
        if (auto* meter = dynamic_cast<Norvane::JuceNorvaneLib::IVuMeter*>(component))
            meter->timerCallback();
    // The status bars show a progress as other code drives them.
    for (const auto& [name, progress] : {std::pair<const char*, double>{"statusbar", 0.6}, {"progressbar", 0.35},
                                         {"circularstatusbar", 0.65}})
    {
        auto* bar = dynamic_cast<Norvane::JuceNorvaneLib::IStatusBar*>(builder.FindComponent(name));
        ASSERT_NE(bar, nullptr) << name;
        bar->mProgress = progress;
        bar->ShowStatus(bar->OwnProgress(), true, "Loading");
    }
    // The CPU meter shows a load as the audio component reports it.
    const float load = 0.45f;
    const ValueMessage loadMessage(Norvane::WrapperLib::PlugInsMixer::kCpuParamId, &load, sizeof load);
    ASSERT_EQ(mController->notify(loadMessage.Get()), Steinberg::kResultOk);
    mHost.Pump();
    // The oscilloscopes show a chord the engine's feedback stream carries (the stream registered as the
    // audio component registers it; the stream parameter receives its handle), a few ticks along.
    Norvane::WrapperLib::FeedbackStream scopeStream;
    scopeStream.SetSampleRate(44100.0f);
    const uint64_t scopeHandle = Norvane::WrapperLib::InProcessHandles::Register(&scopeStream);
    for (const char* name : {"oscilloscope", "opengl_oscilloscope"})
    {
        auto* scope = dynamic_cast<Norvane::JuceNorvaneLib::Oscilloscope*>(builder.FindComponent(name));
        ASSERT_NE(scope, nullptr) << name;
        // The clock stays with the scope, whose timer may run again after this block.
        auto now = std::make_shared<int64_t>(0);
        scope->mNow = [now] { return *now; };
        scope->mIsDisplayed = [] { return true; };
        const uint32_t streamId = static_cast<uint32_t>(scope->GetParamIdFromIdx(0));
        scope->SetParamData(static_cast<int32_t>(streamId), {&scopeHandle, sizeof scopeHandle}, false);
        scope->UpdateViewFromModel(static_cast<int32_t>(streamId));
        const float chord[] = {110.0f, 220.0f, 330.0f};
        scope->SetParamData(scope->GetParamIdFromIdx(1), {chord, sizeof chord}, false);
        scope->UpdateViewFromModel(scope->GetParamIdFromIdx(1));
        for (int tick = 0, sample = 0; tick < 4; ++tick)
        {
            std::vector<float> block(882);
            for (float& v : block)
            {
                const double t = sample++ / 44100.0;
                v = static_cast<float>(0.5 * std::sin(2 * M_PI * 110.0 * t) + 0.25 * std::sin(2 * M_PI * 330.0 * t));
            }
            scopeStream.Write(block.data(), block.size());
            *now += 20'000'000;
            scope->Tick();
        }
        scope->stopTimer();
    }
    Norvane::WrapperLib::InProcessHandles::Unregister(scopeHandle);
    // The ghost span shows where a learned controller stands before it picks the value up; the
    // modulation amount shows while the modulation manager edits a source.
    {
        auto* ghost = dynamic_cast<Norvane::JuceNorvaneLib::ISlider*>(builder.FindComponent("softbar ghostfader"));
        ASSERT_NE(ghost, nullptr);
        ghost->SetGhostValue(-1, 0.85f);
        auto* modulation = Norvane::JuceNorvaneLib::FindSliderFeature<Norvane::JuceNorvaneLib::ModulationManagerDest>(
            builder.FindComponent("softknob modulation"));
        ASSERT_NE(modulation, nullptr);
        modulation->SetModulationEditMode(true);
    }
    // The feedback tracer draws a slow wave as the engine's blocks would bring it.
    {
        auto* tracer = dynamic_cast<Norvane::JuceNorvaneLib::FeedbackTracer*>(builder.FindComponent("feedbacktracer"));
        ASSERT_NE(tracer, nullptr);
        std::vector<float> block(16);
        for (int b = 0; b < 8; ++b)
        {
            for (size_t i = 0; i < block.size(); ++i)
                block[i] = 0.5f + 0.4f * static_cast<float>(std::sin(0.05 * static_cast<double>(b * 16 + static_cast<int>(i))));
            tracer->Append(block);
        }
    }
    // The sample waveform shows a generated stereo tone once the body sample's path names it.
    {
        const std::string wave = (mFolder.GetPath() / "gallery tone.wav").string();
        auto& library = Norvane::JuceNorvaneLib::GetLibSndFile();
        SF_INFO info{};
        info.channels = 2;
        info.samplerate = 44100;
        info.format = SF_FORMAT_WAV | SF_FORMAT_FLOAT;
        SNDFILE* file = library.mOpen(wave.c_str(), SFM_WRITE, &info);
        ASSERT_NE(file, nullptr);
        std::vector<float> frames(2 * 44100);
        for (size_t f = 0; f < frames.size() / 2; ++f)
        {
            const float decay = std::exp(-4.0f * static_cast<float>(f) / 44100.0f);
            frames[2 * f] = 0.9f * decay * std::sin(0.01f * static_cast<float>(f));
            frames[2 * f + 1] = 0.6f * decay * std::sin(0.013f * static_cast<float>(f));
        }
        library.mWriteFloatFrames(file, frames.data(), 44100);
        library.mClose(file);
        uint32_t pathId = 0;
        ASSERT_TRUE(mController->GetDescProxy().FindParamIdByName(0, "Body Sample Path", pathId));
        mController->SetInternalValue(pathId, static_cast<uint32_t>(wave.size() + 1), wave.c_str(), 0);
        mHost.Pump();
        auto* viewer =
            dynamic_cast<Norvane::JuceNorvaneLib::SampleWaveformViewer*>(builder.FindComponent("samplewaveformviewer"));
        ASSERT_NE(viewer, nullptr);
        viewer->timerCallback(Norvane::JuceNorvaneLib::SampleWaveformViewer::kLoadTimer);
        for (int tick = 0; tick < 11; ++tick)
            viewer->timerCallback(Norvane::JuceNorvaneLib::SampleWaveformViewer::kAnimationTimer);
        EXPECT_EQ(viewer->GetLength(), 44100.0);
    }
    // The curve widgets show a curve and three voices moving along it, as an engine reports them.
    {
        std::vector<float> curve(64);
        for (size_t i = 0; i < curve.size(); ++i)
        {
            const float phase = 6.2831853f * static_cast<float>(i) / 63.0f;
            curve[i] = 0.6f * std::sin(phase) + 0.25f * std::sin(3.0f * phase);
        }
        std::vector<float> voices(32 * 8, 0.0f);
        const float heads[][8] = {{40, 37, 34, 31, 28, 25, 22, 19}, {12, 10, 8, 6, 4, 2, 62, 60}, {56, 55, 54, 53, 52, 51, 50, 49}};
        for (size_t voice = 0; voice < std::size(heads); ++voice)
            std::copy(std::begin(heads[voice]), std::end(heads[voice]), voices.begin() + static_cast<std::ptrdiff_t>(voice * 8));
        // The piano roll's pattern: 4 rows by 8 steps, each note's length in steps at its start.
        const std::vector<float> notes = {2, 0, 0, 0, 0, 0, 0, 0,  0, 0, 3, 0, 0, 0, 0, 0,
                                          0, 0, 0, 0, 0, 1, 2, 0,  0, 1, 0, 0, 4, 0, 0, 0};
        for (const auto& [name, data] : {std::pair<const char*, const std::vector<float>*>{"Gallery Curve", &curve},
                                         {"Gallery Remanence", &voices}, {"Gallery Roll Notes", &notes}})
        {
            uint32_t id = 0;
            ASSERT_TRUE(mController->GetDescProxy().FindParamIdByName(0, name, id)) << name;
            mController->SetInternalValue(id, static_cast<uint32_t>(data->size() * sizeof(float)), data->data(), 0);
        }
        mHost.Pump();
    }
    // The two voices start in groups of their own parameters, the first one's edited.
    auto* voices = dynamic_cast<Norvane::JuceNorvaneLib::GroupVoiceManager*>(builder.GetContext().FindAction("gallery wiring voices"));
    ASSERT_NE(voices, nullptr);
    EXPECT_NE(voices->GetVoiceGroupIdx(0), voices->GetVoiceGroupIdx(1));
    EXPECT_EQ(voices->GetEditedGroup(), voices->GetVoiceGroupIdx(0));
    auto* roll = dynamic_cast<Norvane::JuceNorvaneLib::PianoRoll*>(builder.FindComponent("pianoroll"));
    ASSERT_NE(roll, nullptr);
    EXPECT_EQ(roll->GetNote(1, 2), 3.0f);
    EXPECT_EQ(roll->GetNote(3, 4), 4.0f);
    // The marker overlay shows trims and a loop (switched on) as a preset brings them.
    auto* markers = dynamic_cast<Norvane::JuceNorvaneLib::SampleMarker*>(builder.FindComponent("samplemarker"));
    ASSERT_NE(markers, nullptr);
    const float markerValues[] = {0.1f, 0.85f, 0.3f, 0.65f, 1.0f};
    ASSERT_EQ(markers->GetEntries().size(), std::size(markerValues));
    for (std::size_t index = 0; index < std::size(markerValues); ++index)
    {
        markers->GetEntries()[index].mController->SetValue(markerValues[index], false);
        markers->UpdateViewFromModel(markers->GetEntries()[index].mParamId);
    }

    // The mixer: channel 2 shown again after its level moved brings the level back to its default,
    // one write per timer step; the mod matrix's first cell written onto the first amount.
    {
        namespace UI = Norvane::JuceNorvaneLib;
        const auto control = [&](const char* inName) -> Norvane::JuceNorvaneLib::IParameterController* {
            auto* view = dynamic_cast<UI::DeclarativeUI::IViewControlled*>(builder.FindComponent(inName));
            return view ? view->GetParameterController(-1) : nullptr;
        };
        for (const char* name : {"Mixer Show 2", "Mixer Level 2", "Mod Cell 1"})
            ASSERT_NE(control(name), nullptr) << name;
        auto* mixer = dynamic_cast<UI::MixerChannel*>(builder.GetContext().FindAction("gallery wiring mixer"));
        ASSERT_NE(mixer, nullptr);
        const auto drain = [&] {
            mHost.Pump();
            for (int step = 0; step < 50 && mixer->GetWaitingWrites() > 0; ++step)
                mixer->WriteNext();
            mHost.Pump();
        };
        UI::IParameterController& init = *mixer->GetEntries().front().mController;
        for (const float value : {0.0f, 1.0f})
        {
            init.BeginEdit();
            init.SetValue(value, true);
            init.EndEdit();
            mHost.Pump();
        }
        ASSERT_TRUE(mixer->IsInitialised());
        for (const auto& [name, value] : {std::pair<const char*, float>{"Mixer Show 2", 0.0f}, {"Mixer Level 2", 0.2f},
                                          {"Mixer Show 2", 1.0f}})
        {
            control(name)->BeginEdit();
            control(name)->SetValue(value, true);
            control(name)->EndEdit();
            drain();
        }
        EXPECT_NEAR(control("Mixer Level 2")->GetValue(), 0.7f, 1e-4f);
        auto* matrix = dynamic_cast<UI::ModMatrixManager*>(builder.GetContext().FindAction("gallery wiring mod matrix"));
        ASSERT_NE(matrix, nullptr);
        control("Mod Cell 1")->BeginEdit();
        control("Mod Cell 1")->SetValue(0.9f, true);
        control("Mod Cell 1")->EndEdit();
        mHost.Pump();
        EXPECT_NEAR(matrix->GetEntries().front().mController->GetValue(), 0.9f, 1e-4f);
    }

    // The message area: the hovered knob's name and value on the message manager's line, its value
    // in the bubble beside it; the log view with a line of a few levels.
    SmartComponent* knob = builder.FindComponent("knob");
    ASSERT_NE(knob, nullptr);
    knob->mouseEnter(EventOn(*knob));
    auto* messages = dynamic_cast<Norvane::JuceNorvaneLib::MessageManager*>(builder.FindComponent("Message Manager"));
    ASSERT_NE(messages, nullptr);
    // The bubble's window opens at the first refresh after the mouse has rested 350 ms.
    messages->GetPopup().timerCallback();
    builder.GetContext().mParamTooltipManager->timerCallback();
    EXPECT_NE("", messages->GetNotificationText());
    EXPECT_NE("", messages->GetPopup().GetShownText());
    auto* logView = dynamic_cast<Norvane::JuceNorvaneLib::LoggerOutputView*>(builder.FindComponent("logger_output"));
    ASSERT_NE(logView, nullptr);
    for (const char* line : {"[LOG] 12 | 1 | gui | info | editor opened\n",
                             "[LOG] 14 | 1 | gui | warning | image not found, drawn flat\n",
                             "[LOG] 15 | 1 | audio_engine | error | engine refused the block\n",
                             "[LOG] 16 | 1 | gui | debug | layout in 3 ms\n"})
        logView->ReceiveLine(line);
    logView->DrainLines();
    // The result list with a few presets: a featured one, favourites, one selected, one hovered.
    auto* results =
        dynamic_cast<Norvane::JuceNorvaneLib::PresetBrowserResultList*>(builder.FindComponent("presetbrowserresultlist"));
    ASSERT_NE(results, nullptr);
    results->SetRows({{"Concert Grand", "Keys", false, true, true},
                      {"Felt Upright", "Keys", false, false, false},
                      {"Glass Pad", "Pad", false, true, false},
                      {"Bright Lead", "Lead", false, false, true},
                      {"Deep Bass", "Bass", false, false, false}});
    results->SetSelection({1}, false);
    results->mouseMove(juce::MouseEvent(juce::Desktop::getInstance().getMainMouseSource(), {20.0f, 65.0f},
                                        juce::ModifierKeys(), 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, results, results,
                                        juce::Time(), {20.0f, 65.0f}, juce::Time(), 1, false));
    dynamic_cast<Norvane::JuceNorvaneLib::PresetBrowserResultListHeader&>(
        *builder.FindComponent("presetbrowserresultlistheader"))
        .SetPresetCount(1, 5);
    // The browser panel's own list, as the controller's rows would fill it.
    auto* panelList = dynamic_cast<Norvane::JuceNorvaneLib::PresetBrowserResultList*>(builder.FindComponent("PRL Body"));
    ASSERT_NE(panelList, nullptr);
    panelList->SetRows({{"Concert Grand", "Keys", false, true, true},
                        {"Felt Upright", "Keys", false, false, false},
                        {"Glass Pad", "Pad", false, true, false}});
    panelList->SetSelection({0}, false);
    dynamic_cast<Norvane::JuceNorvaneLib::PresetBrowserResultListHeader&>(*builder.FindComponent("PRL Header"))
        .SetPresetCount(1, 3);
    // The playlist tree with two playlists, the second folded, a song current.
    auto* playlists = dynamic_cast<Norvane::JuceNorvaneLib::PlaylistComponent*>(builder.FindComponent("playlistcomponent"));
    ASSERT_NE(playlists, nullptr);
    if (Norvane::JuceNorvaneLib::PlaylistController* model = &playlists->GetBrowserController()->GetPlaylistController())
    {
        Norvane::TestSupport::FillPlaylistEntries(*model, {{"Evening", {"Evening/Grand", "Evening/Felt"}},
                                                           {"Encore", {"Encore/Pad"}}});
        model->mCurrentIndex = 1;
        playlists->RebuildItems();
        playlists->ToggleFold(1);
    }
    // The editor lays its lines out asynchronously.
    mHost.Pump();

    // The filter grids, unbound: a few names each, some selected (the icon grid's names are images).
    const std::string galleryImages = (mFolder.GetPath() / "images" / "gallery").string();
    const std::pair<const char*, std::vector<std::string>> grids[] = {
        {"smartfilledcomponent", {"Keys", "Pad", "Lead", "Bass", "Organ"}},
        {"smartfilledbank", {"Factory", "Studio", "My Bank"}},
        {"smartfilledicon", {galleryImages + "/panel.png", galleryImages + "/switch-On.png"}},
        {"editablesmartfilledcomponent", {"Warm", "Wide"}},
    };
    for (const auto& [title, names] : grids)
    {
        auto* grid = dynamic_cast<Norvane::JuceNorvaneLib::SmartFilledComponentWidget*>(builder.FindComponent(title));
        ASSERT_NE(grid, nullptr) << title;
        grid->SetNames(names, false, true);
        grid->SelectNames({names[1]}, false);
    }

    // The missing-samples popup with one sample it cannot find.
    auto* missing = dynamic_cast<Norvane::JuceNorvaneLib::SampleMissingPopup*>(builder.FindComponent("SampleMissingPopup"));
    ASSERT_NE(missing, nullptr);
    missing->AddEntry(90001, "/home/user/Samples/Body/Spruce Soundboard.wav");
    // The save popup filled from a user preset.
    auto* save = dynamic_cast<Norvane::JuceNorvaneLib::PresetSavePopup*>(builder.FindComponent("PresetSavePopup"));
    ASSERT_NE(save, nullptr);
    Norvane::JuceNorvaneLib::PresetDataId saved("User", "Felt Upright", "Keys", "Ann");
    saved.mInstrumentIndex = 28;
    saved.mComment = "Soft hammers, close microphones";
    save->Open(saved, nullptr, 0);

    // The live panel with two playlists and a song current; the workflow enhancer's open button on,
    // as a drag of result rows switches it.
    auto* live = dynamic_cast<Norvane::JuceNorvaneLib::PlaylistLivePanel*>(builder.FindComponent("liveplaylistpanel"));
    ASSERT_NE(live, nullptr);
    ASSERT_NE(live->GetPlaylistController(), nullptr);
    Norvane::TestSupport::FillPlaylistEntries(
        *live->GetPlaylistController(),
        {{"Friday Gig", {"gig/Concert Grand", "gig/Felt Upright", "gig/Glass Pad"}}, {"Encore", {"encore/Bright Lead"}}});
    // Built empty, the panel took its parent's width (the family here, a scrolling view in an editor).
    live->setSize(140, live->getHeight());
    live->Rebuild();
    live->GetPlaylistController()->SetCurrentIndex(2, false, true);
    // The concerts: two saved, the second current and changed since.
    auto* concertList = dynamic_cast<Norvane::JuceNorvaneLib::ProjectList*>(builder.FindComponent("Project List"));
    ASSERT_NE(concertList, nullptr);
    if (Norvane::JuceNorvaneLib::ProjectManager* concerts = concertList->GetManager())
    {
        concerts->SaveProject("Spring Tour");
        concerts->SaveProject("Jazz Club");
        concerts->SetModified(true);
        concertList->Refresh();
    }
    auto* open = dynamic_cast<Norvane::JuceNorvaneLib::Button*>(builder.FindComponent("PWE Open"));
    ASSERT_NE(open, nullptr);
    open->SetToggleState(true);

    std::vector<std::string> families;
    const std::vector<Cell> cells = ReadCells(BRISQUEL_GALLERY_GUI, families);
    ASSERT_FALSE(cells.empty());
    const fs::path output = BRISQUEL_GALLERY_OUTPUT_DIR;
    fs::create_directories(output);

    // The widgets whose rest look is their cell's show what they add to it: the spinner a turned
    // text, the buttons lit.
    for (int step = 0; step < 8; ++step)
        dynamic_cast<Norvane::JuceNorvaneLib::Spinner&>(*builder.FindComponent("spinner")).Step();
    for (const char* name : {"highlightmenu", "editablebutton", "modbutton", "circularbutton"})
    {
        auto* button = dynamic_cast<Norvane::JuceNorvaneLib::Button*>(builder.FindComponent(name));
        ASSERT_NE(button, nullptr) << name;
        button->SetToggleState(true);
    }

    // The same cells built as plain components: a widget that draws no more than its cell's
    // background, border and text draws nothing of its own.
    const fs::path plainGui = mFolder.GetPath() / "plain_gallery_gui.xml";
    {
        std::ofstream(plainGui) << PlainGalleryText(BRISQUEL_GALLERY_GUI);
    }
    SmartComponent plainRoot("Plain gallery root");
    plainRoot.setBounds(0, 0, 1600, 3900);
    PlainBuilder plainBuilder(&plainRoot);
    ASSERT_TRUE(plainBuilder.BuildUI(plainGui.string(), "Brisquel", false)) << plainBuilder.GetLastError();

    std::vector<std::string> waiting;
    std::vector<juce::Image> pictures;
    for (const std::string& familyTitle : families)
    {
        SCOPED_TRACE(familyTitle);
        SmartComponent* family = builder.FindComponent(familyTitle);
        ASSERT_NE(family, nullptr);
        std::vector<std::pair<const Cell*, SmartComponent*>> placed;
        for (const Cell& cell : cells)
        {
            if (cell.mFamily != familyTitle)
                continue;
            SmartComponent* widget = builder.FindComponent(cell.mTitle);
            if (!widget)
            {
                ADD_FAILURE() << "<" << cell.mElement << "> \"" << cell.mTitle << "\" was not built";
                continue;
            }
            // Popups start closed; the gallery shows them open.
            widget->setVisible(true);
            placed.emplace_back(&cell, widget);
            const bool draws = DrawsSomething(*widget);
            const bool notBuilt = SaysNotBuilt(*widget);
            const std::string what = "<" + cell.mElement + "> \"" + cell.mTitle + "\" (" + ClassName(*widget) + ")";
            if (kNotBuiltYet.count(cell.mElement))
            {
                EXPECT_FALSE(draws && !notBuilt)
                    << what << " is built (it draws and does not log that it is not built yet): "
                    << "remove it from the table of widgets not built yet";
                waiting.push_back(cell.mElement + " (" + ClassName(*widget) + (draws ? ", draws" : "") + ")");
                continue;
            }
            // The platform's web view draws its page in a window of its own process, which no
            // snapshot shows: there, the view being made is what the cell shows of it.
            if (auto* web = dynamic_cast<Norvane::JuceNorvaneLib::WebBrowser*>(widget); web && web->GetPageView())
                continue;
            EXPECT_TRUE(draws) << what << " draws nothing: every pixel of its bounds is one colour";
            if (kPlainElements.count(cell.mElement) == 0)
            {
                SmartComponent* plain = plainBuilder.FindComponent(cell.mTitle);
                ASSERT_NE(plain, nullptr) << what << " has no plain twin";
                const bool looksPlain = SamePixels(Snapshot(*widget), Snapshot(*plain));
                if (kLooksPlainAtRest.count(cell.mElement))
                    EXPECT_TRUE(looksPlain) << what << " draws something of its own: remove it from the table of "
                                            << "elements that look like a plain component at rest";
                else
                    EXPECT_FALSE(looksPlain)
                        << what << " draws only its cell's background, border and text, as a plain component does";
            }
            EXPECT_FALSE(notBuilt) << what << " logs that it is not built yet";
        }
        juce::Image picture = LabelledPicture(*family, placed);
        // The bubble is a window of its own, outside the family's snapshot: drawn where it stands.
        Norvane::JuceNorvaneLib::TooltipComponent& bubble = messages->GetPopup();
        const juce::Point<int> bubbleAt = bubble.getScreenPosition() - family->getScreenPosition();
        if (bubble.isVisible() && family->getLocalBounds().contains(bubbleAt))
        {
            juce::Graphics g(picture);
            g.drawImageAt(bubble.createComponentSnapshot(bubble.getLocalBounds(), true, 1.0f), bubbleAt.x, bubbleAt.y);
        }
        WritePng(picture, output / (FileNameOf(familyTitle) + ".png"));
        pictures.push_back(picture);
    }

    // The first-generation editors, from a slot builder of the first-generation instrument.
    {
        SCOPED_TRACE("first-generation editors");
        SmartComponent firstRoot("First generation root");
        firstRoot.setBounds(0, 0, 1600, 168);
        FirstGenerationBuilder firstBuilder(&firstRoot);
        ASSERT_TRUE(firstBuilder.BuildUI(FirstGenerationGui().string(), "Brisquel", false)) << firstBuilder.GetLastError();
        std::vector<std::string> firstFamilies;
        const std::vector<Cell> firstCells = ReadCells(FirstGenerationGui(), firstFamilies);
        ASSERT_EQ(firstFamilies.size(), 1u);
        SmartComponent* family = firstBuilder.FindComponent(firstFamilies.front());
        ASSERT_NE(family, nullptr);
        std::vector<std::pair<const Cell*, SmartComponent*>> placed;
        for (const Cell& cell : firstCells)
        {
            SmartComponent* widget = firstBuilder.FindComponent(cell.mTitle);
            ASSERT_NE(widget, nullptr) << cell.mTitle;
            if (auto* viewed = dynamic_cast<Norvane::JuceNorvaneLib::DeclarativeUI::IViewControlled*>(widget))
                viewed->UpdateViewFromModel(FirstGenerationBuilder::kActivity);
            placed.emplace_back(&cell, widget);
            const std::string what = "<" + cell.mElement + "> \"" + cell.mTitle + "\" (" + ClassName(*widget) + ")";
            EXPECT_TRUE(DrawsSomething(*widget)) << what << " draws nothing";
            EXPECT_FALSE(SaysNotBuilt(*widget)) << what << " logs that it is not built yet";
        }
        juce::Image picture = LabelledPicture(*family, placed);
        WritePng(picture, output / (FileNameOf(firstFamilies.front()) + ".png"));
        pictures.push_back(picture);
    }

    int width = 0, height = 0;
    for (const juce::Image& picture : pictures)
    {
        width = std::max(width, picture.getWidth());
        height += picture.getHeight();
    }
    ASSERT_GT(width, 0);
    juce::Image sheet(juce::Image::ARGB, width, height, true);
    {
        juce::Graphics g(sheet);
        int y = 0;
        for (const juce::Image& picture : pictures)
        {
            g.drawImageAt(picture, 0, y);
            y += picture.getHeight();
        }
    }
    WritePng(sheet, output / "sheet.png");

    std::cout << "Widgets not built yet (" << waiting.size() << "):\n";
    for (const std::string& line : waiting)
        std::cout << "  " << line << "\n";
    std::cout << "Pictures in " << output.string() << "\n";
}

// The developer colour selector of the gallery's shared components: a window of its own on the
// display, showing its entry, pictured into out/gallery/color-selector.png.
TEST_F(WidgetGallery, TheColourSelectorIsAWindowOfItsOwn)
{
    ASSERT_TRUE(mController->LoadGUI(false)) << mController->GetUIBuilder(0).GetLastError();
    mHost.Pump();
    Norvane::JuceNorvaneLib::ColorSelector* selector = Norvane::JuceNorvaneLib::Editor::GetColorSelector(mController->GetUIBuilder(0));
    ASSERT_NE(selector, nullptr);
    EXPECT_TRUE(selector->isOnDesktop());
    EXPECT_TRUE(selector->isVisible());
    EXPECT_EQ(selector->getName(), "Color Selector : MyColor");
    EXPECT_EQ(selector->GetContent().getCurrentColour().getARGB(), 0xffff0000u);
    const juce::Image picture = selector->createComponentSnapshot(selector->getLocalBounds(), true, 1.0f);
    const fs::path output = BRISQUEL_GALLERY_OUTPUT_DIR;
    fs::create_directories(output);
    WritePng(picture, output / "color-selector.png");
}

// The gallery's resources in a controller's folder: its parameters, the product's actions file
// (the samples manager of the demo instrument, which the sample loader needs), fonts, images and
// the gallery file as the module's editor (the hostile GUI sweep builds on it too).
void PrepareGalleryFolder(ControllerFolder& ioFolder)
{
    ioFolder.WriteParamFileWithExtraParams(std::string(kGalleryCurveParams) + kGalleryLayerParams);
    ioFolder.WriteProductActionsFile();
    const fs::path product = BRISQUEL_PRODUCT_RESOURCES_DIR;
    fs::copy(product / "fonts", ioFolder.GetPath() / "fonts", fs::copy_options::recursive);
    fs::create_directories(ioFolder.GetPath() / "images");
    fs::copy(fs::path(BRISQUEL_GALLERY_IMAGES_DIR), ioFolder.GetPath() / "images" / "gallery",
             fs::copy_options::recursive);
    fs::copy_file(BRISQUEL_GALLERY_GUI, ioFolder.GetPath() / (ControllerFolder::ModuleBaseName() + "_gui.xml"));
}

// The shared components that the gallery file cannot hold beside its message manager: the plain
// tooltip bubble and the MIDI assignment dialog, each shown beside a knob of a file of their own,
// pictured into out/gallery/shared-components.png.
TEST_F(WidgetGallery, TheSharedTooltipAndAssignmentDialogHaveCellsOfTheirOwn)
{
    const fs::path gui = mFolder.GetPath() / (ControllerFolder::ModuleBaseName() + "_gui.xml");
    std::ofstream(gui, std::ios::trunc) << R"(<?xml version="1.0" encoding="utf-8"?>
<rootnode>
	<sharedcomponents><text_tooltip /><dialog_midi_assign /></sharedcomponents>
	<components x="0" y="0" w="1600" h="168">
		<smartcomponent title="Family Shared components" x="0" y="0" w="1600" h="168" bg-color="ff1c1c20" border="1" border-color="ff3a3a40">
			<knob title="Tooltip Knob" x="68" y="20" w="56" h="56" param="Volume" image="images/gallery/knob_.png" image-nb="32" tooltip="Output volume" />
			<knob title="Assigned Knob" x="800" y="20" w="56" h="56" param="Brightness" image="images/gallery/knob_.png" image-nb="32" />
		</smartcomponent>
	</components>
</rootnode>
)";
    ASSERT_TRUE(mController->LoadGUI(false)) << mController->GetUIBuilder(0).GetLastError();
    Norvane::WrapperLib::JucedUIBuilder& builder = mController->GetUIBuilder(0);
    mHost.Pump();
    SmartComponent* family = builder.FindComponent("Family Shared components");
    ASSERT_NE(family, nullptr);
    // The root is the editor's window here.
    SmartComponent* root = builder.GetRootComponent();
    ASSERT_NE(root, nullptr);
    root->setSize(1600, 168);
    testsupport::ShowWithThePointerOutside(*root);

    SmartComponent* tooltipKnob = builder.FindComponent("Tooltip Knob");
    ASSERT_NE(tooltipKnob, nullptr);
    ASSERT_NE(builder.GetContext().mTextTooltipManager, nullptr);
    builder.GetContext().mTextTooltipManager->ShowTooltip(tooltipKnob);
    // The bubble of a control in an editor lives in that editor.
    Norvane::JuceNorvaneLib::Tooltip* bubble = nullptr;
    const std::function<void(juce::Component&)> find = [&](juce::Component& inComponent) {
        if (auto* shown = dynamic_cast<Norvane::JuceNorvaneLib::Tooltip*>(&inComponent))
            bubble = shown;
        for (juce::Component* child : inComponent.getChildren())
            find(*child);
    };
    for (int i = 0; i < juce::Desktop::getInstance().getNumComponents(); ++i)
        find(*juce::Desktop::getInstance().getComponent(i));
    ASSERT_NE(bubble, nullptr) << "the bubble is not on the display";
    EXPECT_TRUE(root->isParentOf(bubble)) << "the bubble is not inside the editor";
    EXPECT_TRUE(bubble->isVisible());
    EXPECT_EQ(bubble->GetShownText(), "Output volume");

    Norvane::JuceNorvaneLib::ParamMidiAssignDialog* dialog = Norvane::JuceNorvaneLib::Editor::GetMidiAssignDialog(builder);
    ASSERT_NE(dialog, nullptr);
    SmartComponent* assignedKnob = builder.FindComponent("Assigned Knob");
    ASSERT_NE(assignedKnob, nullptr);
    uint32_t brightness = 0;
    ASSERT_TRUE(mController->GetDescProxy().FindParamIdByName(0, "Brightness", brightness));
    dialog->SetParamId(static_cast<int32_t>(brightness));
    dialog->UpdateAssignmentText();
    dialog->PlaceNextToComponent(assignedKnob);
    dialog->setVisible(true);
    dialog->toFront(false);

    // Each draws something, and more than a plain component of its size.
    for (juce::Component* shown : {static_cast<juce::Component*>(bubble), static_cast<juce::Component*>(dialog)})
    {
        SmartComponent plain("Plain");
        plain.setSize(shown->getWidth(), shown->getHeight());
        EXPECT_TRUE(DrawsSomething(*shown)) << shown->getName();
        EXPECT_FALSE(SamePixels(Snapshot(*shown), Snapshot(plain))) << shown->getName();
    }

    juce::Image picture = root->createComponentSnapshot(root->getLocalBounds(), true, 1.0f);
    {
        juce::Graphics g(picture);
        const juce::Point<int> at = bubble->getScreenPosition() - root->getScreenPosition();
        g.drawImageAt(Snapshot(*bubble), at.x, at.y);
    }
    const fs::path output = BRISQUEL_GALLERY_OUTPUT_DIR;
    fs::create_directories(output);
    WritePng(picture, output / "shared-components.png");
    root->removeFromDesktop();
}

// The linked knobs follow the voices' groups: apart while their voices are in groups 1 and 3, they
// move by the same amount once the second voice joins group 1.
TEST_F(WidgetGallery, TheLinkedKnobsMoveTogetherOnceTheirVoicesShareAGroup)
{
    ASSERT_TRUE(mController->LoadGUI(false)) << mController->GetUIBuilder(0).GetLastError();
    Norvane::WrapperLib::JucedUIBuilder& builder = mController->GetUIBuilder(0);
    mHost.Pump();
    ASSERT_NE(dynamic_cast<Norvane::JuceNorvaneLib::ViewLinkedGroup*>(builder.GetContext().FindAction("gallery linked group")),
              nullptr);
    const auto control = [&](const char* inName) -> Norvane::JuceNorvaneLib::IParameterController& {
        auto* view = dynamic_cast<Norvane::JuceNorvaneLib::DeclarativeUI::IViewControlled*>(builder.FindComponent(inName));
        EXPECT_NE(view, nullptr) << inName;
        return *view->GetParameterController(-1);
    };
    const auto turn = [&](const char* inName, float inValue) {
        control(inName).BeginEdit();
        control(inName).SetValue(inValue, true);
        control(inName).EndEdit();
        mHost.Pump();
    };
    turn("Linked Knob 1", 0.3f);
    EXPECT_NEAR(control("Linked Knob 2").GetValue(), 0.5f, 1e-5f) << "groups 1 and 3: apart";

    uint32_t group2 = 0;
    ASSERT_TRUE(mController->GetDescProxy().FindParamIdByName(0, "Gallery Group 2", group2));
    auto* dispatcher =
        dynamic_cast<Norvane::JuceNorvaneLib::DeclarativeUI::IViewControlled*>(builder.GetContext().FindAction("gallery groups"));
    ASSERT_NE(dispatcher, nullptr);
    Norvane::JuceNorvaneLib::IParameterController& voice2 = *dispatcher->GetParameterController(static_cast<int32_t>(group2));
    voice2.BeginEdit();
    voice2.SetValue(0.25f, true); // group 1 of 0..4
    voice2.EndEdit();
    // The first voice's group, as the dispatcher tells it again on request.
    Norvane::JuceNorvaneLib::DeclarativeUI::SignalSlotEntry refresh;
    ASSERT_TRUE(dynamic_cast<Norvane::JuceNorvaneLib::DeclarativeUI::Slots*>(dispatcher)->GetSlot("RefreshGroup", refresh));
    boost::any_cast<std::function<void(int)>>(refresh.mValue)(0);
    mHost.Pump();

    turn("Linked Knob 1", 0.5f);
    EXPECT_NEAR(control("Linked Knob 2").GetValue(), 0.7f, 1e-5f) << "group 1 together: moved by the same 0.2";
    turn("Linked Knob 2", 1.0f);
    EXPECT_NEAR(control("Linked Knob 1").GetValue(), 0.8f, 1e-5f);
}
