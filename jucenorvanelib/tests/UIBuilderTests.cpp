// The GUI builder on small GUI files: the tree it builds, the exact texts of its failures, the
// shared components, XML-file components, the editor sizes and the diagnostics.
#include "CException.h"
#include "DeclarativeUI/SmartComponent.h"
#include "DeclarativeUI/SmartComponentMouseGroup.h"
#include "DeclarativeUI/UIBuilder.h"
#include "Editor/StandardCatalog.h"
#include "GUIActions/LayoutActions.h"
#include "LogCapture.h"
#include "NeutralParameterController.h"
#include "NorvaneImageManager.h"
#include "PresetManagerTestSupport.h"
#include "Resources.h"
#include "ScopedEnv.h"
#include "UITestSupport.h"
#include "widgets/ColorSelector.h"
#include "xml_tools.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

using namespace Norvane::JuceNorvaneLib;
using namespace Norvane::JuceNorvaneLib::DeclarativeUI;
namespace fs = std::filesystem;

namespace {

// A file that cannot be opened reads as an empty string, without an exception, so a missing file
// shows up as a failed comparison.
std::string ReadText(const fs::path& inPath)
{
    std::ifstream file(inPath, std::ios::binary);
    std::stringstream text;
    text << file.rdbuf();
    return text.str();
}

// The folders on the way are created first, and trunc replaces an earlier file, which lets one
// test write the same GUI file again. The stream is a temporary and is closed when the statement
// ends, before a builder opens the file.
void WriteText(const fs::path& inPath, const std::string& inText)
{
    fs::create_directories(inPath.parent_path());
    std::ofstream(inPath, std::ios::binary | std::ios::trunc) << inText;
}

// A discrete parameter with fixed items and a value that SetValue changes.
class FakeSizeController : public testsupport::NeutralParameterController
{
public:
    FakeSizeController(int32_t inId, std::vector<std::string> inItems, float inValue)
        : NeutralParameterController(inId), mItems(std::move(inItems)), mValue(inValue)
    {
    }
    float GetValue() override { return mValue; }
    bool IsDiscrete() override { return true; }
    int32_t GetNbDiscreteValues() override { return static_cast<int32_t>(mItems.size()); }
    int32_t GetDiscreteIndex() override
    {
        // The value range 0 to 1 is cut into equal parts, one for each item. With 3 items, 0.5
        // gives 1.5 and so index 1, 0.9 gives 2.7 and index 2; 1.0 gives 3 and is held at the last
        // index, 2. Without items the index is 0, since count - 1 would be -1.
        const auto count = static_cast<int32_t>(mItems.size());
        return count < 1 ? 0 : std::min(count - 1, static_cast<int32_t>(static_cast<float>(count) * mValue));
    }
    std::string GetName() override { return "Size"; }
    std::string GetDisplayName() override { return "Size"; }
    std::vector<std::string> GetTextArray() override { return mItems; }
    bool IsAutomatable() override { return false; }
    void SetValue(float inValue, bool) override
    {
        // The call is recorded besides taking effect, so a test can see the value and also that no
        // second call was made. A test that writes mValue directly leaves no record.
        mValue = inValue;
        mSetValues.push_back(inValue);
    }

    std::vector<std::string> mItems;
    float mValue;
    std::vector<float> mSetValues;
};

// The builder of the core, with a size parameter of chosen items and a shared-components hook.
class TestBuilder : public UIBuilder
{
public:
    TestBuilder(IPresetManager* inPresets, IMidiAssignmentManager* inMidi, SmartComponent* inRoot, int32_t inSlot)
        : UIBuilder(inPresets, inMidi, inRoot, inSlot)
    {
        Editor::InstallStandardCatalog(GetCatalog());
    }

    std::unique_ptr<IParameterController> CreateParameterController(int32_t inParamId, SmartComponent*,
                                                                    IViewControlled*) override
    {
        // Items and value are copied into the controller here, so a test sets mSizeItems and
        // mSizeValue before the build. Ownership goes to the caller; mSizeController only points
        // at the newest controller and is valid as long as the builder keeps it.
        auto controller = std::make_unique<FakeSizeController>(inParamId, mSizeItems, mSizeValue);
        mSizeController = controller.get();
        return controller;
    }
    void SetControllerParamId(IParameterController*, int32_t) override {}
    bool BuildCustomSharedComponent(XmlNode* inElement) override
    {
        // A set hook replaces the base method entirely, and its result goes back to the build as
        // it is.
        if (mCustomShared)
            return mCustomShared(*this, inElement);
        return UIBuilder::BuildCustomSharedComponent(inElement);
    }

    SmartComponent* CreateCustomComponent(XmlNode* inElement, const std::string& inTitle) override
    {
        // The hook may decline by returning null, and then the base class decides. A component it
        // does return goes to the build as a raw pointer.
        if (mCustomComponent)
            if (SmartComponent* component = mCustomComponent(inElement, inTitle))
                return component;
        return UIBuilder::CreateCustomComponent(inElement, inTitle);
    }

    std::vector<std::string> mSizeItems;
    float mSizeValue = 0.0f;
    FakeSizeController* mSizeController = nullptr;
    std::function<bool(TestBuilder&, XmlNode*)> mCustomShared;
    std::function<SmartComponent*(XmlNode*, const std::string&)> mCustomComponent;
};

// Each test works on one folder, one root component and one builder. Build writes the GUI text to
// the folder and runs the builder on it; the tests then look components up by name in the builder
// or read the error it kept. A test that needs a clean start in a loop calls NewRoot and then
// MakeBuilder, in that order, because the builder takes the root's address when it is made.
class UIBuilderTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        uitest::EnsureJuceGui();
        // The counter separates the tests of one process, and the process id separates processes,
        // so that no test finds the files of another.
        static int counter = 0;
        mFolder = fs::temp_directory_path() /
                  ("brisquel-uibuilder-" + std::to_string(::getpid()) + "-" + std::to_string(++counter));
        fs::remove_all(mFolder);
        fs::create_directories(mFolder);
        NewRoot();
    }
    void NewRoot()
    {
        // The size matters to the tests: at the top level PW is 1000 and PH 600. Assigning a new
        // root destroys the former one while its builder is still there, the same order as in
        // TearDown.
        mRoot = std::make_unique<SmartComponent>("root");
        mRoot->setSize(1000, 600);
    }
    void TearDown() override
    {
        // The tree goes first, as in the editor: the builder's listeners hear of it.
        mRoot.reset();
        mBuilder.reset();
        fs::remove_all(mFolder);
    }

    TestBuilder& MakeBuilder(int32_t inSlot = 0)
    {
        mBuilder = std::make_unique<TestBuilder>(nullptr, nullptr, mRoot.get(), inSlot);
        return *mBuilder;
    }

    // Writes the GUI file and builds it with a new builder.
    bool Build(const std::string& inText, uint32_t inFlags = 0, bool inAddResourceFolders = true)
    {
        mPath = (mFolder / "inst_gui.xml").string();
        WriteText(mPath, inText);
        // A builder made beforehand is kept, with the hooks, size items and context values a test
        // gave it. A second Build in the same test thus also runs on the same builder.
        if (!mBuilder)
            MakeBuilder();
        mBuilder->SetBuildFlags(inFlags);
        return mBuilder->BuildUI(mPath, "", inAddResourceFolders);
    }

    std::string Error() const { return mBuilder->GetLastError(); }
    std::string ParseError(const std::string& inText) const { return "[XML] Error on parse file " + mPath + " : " + inText; }
    // The last error: the parse-error text, followed by the thrower's location.
    void ExpectError(const std::string& inText) const
    {
        const std::string expected = ParseError(inText);
        // A refusal inside an element is located first: "path:line: <element title=...>: ".
        std::string error = Error();
        // A located error repeats the path after the prefix, then gives the element and the text.
        // In that case everything up to the first ">: " is cut out, and the prefix is put back
        // before the bare text, so a test needs to know only the text.
        const std::string located = ParseError(mPath + ":");
        if (error.compare(0, located.size(), located) == 0)
            error = ParseError(error.substr(error.find(">: ", located.size()) + 3));
        EXPECT_EQ(error.substr(0, expected.size()), expected);
        // What follows the expected text has to be just the thrower's location in brackets, so a
        // longer message doesn't pass as a match. The min keeps substr within an error that is
        // shorter than expected, where it would otherwise throw.
        EXPECT_THAT(error.substr(std::min(expected.size(), error.size())), ::testing::MatchesRegex("\\(.*::Line [0-9]+\\)"));
    }

    fs::path mFolder;
    std::string mPath;
    std::unique_ptr<TestBuilder> mBuilder;
    std::unique_ptr<SmartComponent> mRoot;
};

// Wraps the components in the two elements that a build requires, rootnode and components.
// inBefore goes in front of components, where the constants, shared components and resolutions
// stand in these tests.
std::string Gui(const std::string& inComponents, const std::string& inBefore = std::string())
{
    return "<rootnode>" + inBefore + "<components>" + inComponents + "</components></rootnode>";
}

// A builder with a catalog of its own: one component element, none of the editors' widgets.
class BareBuilder : public UIBuilder
{
public:
    explicit BareBuilder(SmartComponent* inRoot) : UIBuilder(nullptr, nullptr, inRoot, 0)
    {
        // The catalog gets gauge by hand instead of through InstallStandardCatalog, so a test can
        // see what the builder offers without the standard entries.
        GetCatalog().AddComponent("gauge", [](const ComponentRequest& inRequest) {
            return new SmartComponent(inRequest.mTitle);
        });
    }
    std::unique_ptr<IParameterController> CreateParameterController(int32_t, SmartComponent*, IViewControlled*) override
    {
        return nullptr;
    }
    void SetControllerParamId(IParameterController*, int32_t) override {}
};

} // namespace

TEST_F(UIBuilderTest, BuildsTheTreeWithTemplatesGroupsAndSkippedElements)
{
    ASSERT_TRUE(Build(Gui(R"(
        <smartcomponent title="Panel" x="10" y="20" w="300" h="200">
          <graphics/><signals/><params/>
          <for src="IDX" from="0" to="2">
            <label title="Knob_IDX" x="IDX*50" y="5" w="40" h="30"/>
          </for>
          <components>
            <with src="N" string="Grouped"><label title="N" x="0" y="100" w="PW" h="10"/></with>
          </components>
          <if constant="0"><label title="Hidden" x="0" y="0" w="1" h="1"/></if>
        </smartcomponent>
        <smartcomponentover title="Over" x="0" y="0" w="PW/2" h="PH"/>)")))
        << Error();

    SmartComponent* panel = mBuilder->FindComponent("Panel");
    ASSERT_NE(panel, nullptr);
    EXPECT_EQ(panel->getParentComponent(), mRoot.get());
    EXPECT_EQ(panel->getBounds(), juce::Rectangle<int>(10, 20, 300, 200));
    // The loop includes both bounds, so from 0 to 2 gives Knob_0, Knob_1 and Knob_2 at x 0, 50 and
    // 100. The loop adds no level: the parent of the knobs is the panel.
    for (int i = 0; i < 3; ++i)
    {
        SmartComponent* knob = mBuilder->FindComponent("Knob_" + std::to_string(i));
        ASSERT_NE(knob, nullptr) << i << [this] {
            std::string names;
            for (const auto& entry : mBuilder->GetContext().mComponents)
                names += entry.first + "|";
            return names;
        }();
        EXPECT_EQ(knob->getParentComponent(), panel);
        EXPECT_EQ(knob->getBounds(), juce::Rectangle<int>(i * 50, 5, 40, 30));
    }
    // PW is the width of the enclosing component: 300 here, inside the panel, but 1000 for Over,
    // which gets 500 from PW/2. Neither the inner components element nor the with element becomes
    // a component of its own.
    SmartComponent* grouped = mBuilder->FindComponent("Grouped");
    ASSERT_NE(grouped, nullptr);
    EXPECT_EQ(grouped->getParentComponent(), panel);
    EXPECT_EQ(grouped->getWidth(), 300);
    EXPECT_EQ(mBuilder->FindComponent("Hidden"), nullptr);
    SmartComponent* over = mBuilder->FindComponent("Over");
    ASSERT_NE(over, nullptr);
    EXPECT_NE(dynamic_cast<SmartComponentOver*>(over), nullptr);
    EXPECT_EQ(over->getBounds(), juce::Rectangle<int>(0, 0, 500, 600));
    // The root under its own name, the rest under their titles.
    EXPECT_EQ(mBuilder->FindComponent("View Component"), mRoot.get());
    // The root, Panel, three knobs, Grouped and Over make 7; graphics, signals, params and the
    // element under the false if add nothing.
    EXPECT_EQ(mBuilder->GetContext().mComponents.size(), 7u);
    EXPECT_TRUE(mBuilder->GetLastError().empty());
}

TEST_F(UIBuilderTest, ATitleOfBrokenUtf8GivesAComponentOfAValidName)
{
    // What the GUI-XML fuzzer found (fuzz/corpus/gui_xml/title-broken-utf8.xml): JUCE, handed these
    // bytes unchecked, wrote past the name's buffer.
    ASSERT_TRUE(Build(Gui("<smartcomponent title=\"an\xC0\xC0\xC0\xC0\" x=\"0\" y=\"0\" w=\"10\" h=\"10\"/>")))
        << Error();
    // This is the UTF-8 form of U+FFFD, the replacement character. Each of the four invalid C0
    // bytes becomes one of it, so the name is "an" followed by four replacement characters, and
    // the component is registered under that repaired name.
    const std::string replacement = "\xEF\xBF\xBD";
    const std::string name = "an" + replacement + replacement + replacement + replacement;
    SmartComponent* component = mBuilder->FindComponent(name);
    ASSERT_NE(component, nullptr);
    EXPECT_EQ(name, component->getName().toStdString());
    mRoot->createComponentSnapshot(mRoot->getLocalBounds());
}

TEST_F(UIBuilderTest, TheBuilderKnowsTheComponentElementsOfItsCatalogOnly)
{
    BareBuilder builder(mRoot.get());
    mPath = (mFolder / "bare_gui.xml").string();
    WriteText(mPath, Gui(R"(<gauge x="0" y="0" w="5" h="5" title="G"/>)"));
    ASSERT_TRUE(builder.BuildUI(mPath, "", false)) << builder.GetLastError();
    EXPECT_NE(builder.FindComponent("G"), nullptr);
    // The editors' widgets, and the framework's plain components too, come from the standard catalog.
    for (const std::string element : {"label", "knob"})
    {
        // The same path and the same builder are used again, so a failed build must not hinder the
        // next. The label and knob elements are unknown only because this catalog lacks them.
        WriteText(mPath, Gui("<" + element + R"( x="0" y="0" w="5" h="5" title="W"/>)"));
        EXPECT_FALSE(builder.BuildUI(mPath, "", false)) << element;
        EXPECT_THAT(builder.GetLastError(), ::testing::HasSubstr("Node not existing " + element + " title = W"));
    }
    // The constructor has already put gauge into the catalog. Offering the name again, here with
    // no maker, throws.
    EXPECT_THROW(builder.GetCatalog().AddComponent("gauge", nullptr), Norvane::CException);
}

TEST_F(UIBuilderTest, EachFailureGivesItsExactTextAndLeavesNothingUnderTheRoot)
{
    struct Case
    {
        const char* mName;
        std::string mGui;
        std::string mError; // after "[XML] Error on parse file <path> : "
    };
    // Names are unique over the whole GUI, not just among siblings: B inside A collides with B
    // beside it, and the message manager takes its name as well. The two tooltip elements exclude
    // each other in either order. The last two cases name an x.xml that was never written, and
    // still get the error on children or title, so these checks come before the file is opened.
    const Case cases[] = {
        {"no components", "<rootnode><constants/></rootnode>", "Node (components) required not defined "},
        {"no rootnode", "<other><components/></other>", "Node (rootnode) required not defined "},
        {"unknown element", Gui(R"(<label x="0" y="0" title="A" w="10" h="10"><label x="0" y="0" title="B" w="5" h="5"><nope x="0" y="0" w="5" h="5" title="C"/></label></label>)"),
         "[XML]         (2) Node not existing nope title = C"},
        {"no title", Gui(R"(<label x="0" y="0" title="A" w="10" h="10"/><label w="1"/>)"),
         "label: Attribute (title) required not defined. Parent: root"},
        {"duplicate name", Gui(R"(<label x="0" y="0" title="A" w="10" h="10"><label x="0" y="0" w="5" h="5" title="B"/></label><label x="0" y="0" w="5" h="5" title="B"/>)"),
         "Component B already found."},
        {"duplicate of the message manager", Gui(R"(<label x="0" y="0" w="5" h="5" title="Message Manager"/>)", "<sharedcomponents><messagemanager/></sharedcomponents>"),
         "Component Message Manager already found."},
        {"parent of the message manager missing",
         Gui(R"(<label x="0" y="0" w="5" h="5" title="A"/>)", R"(<sharedcomponents><messagemanager parent="Nope"/></sharedcomponents>)"),
         "Couldn't find component Nope (parent of messagemanager)"},
        {"both tooltips", Gui("", "<sharedcomponents><text_tooltip/><messagemanager/></sharedcomponents>"),
         "Can't have both \"text_tooltip\" and \"messagemanager\"."},
        {"both tooltips, other order", Gui("", "<sharedcomponents><messagemanager/><text_tooltip/></sharedcomponents>"),
         "Can't have both \"text_tooltip\" and \"messagemanager\"."},
        {"resolution without name", Gui("", R"(<resolutions><r w="1" h="1"/></resolutions>)"),
         "Attribute (name) required not defined"},
        {"resolution size no expression", Gui("", R"(<resolutions><r name="100%" w="1x" h="1"/></resolutions>)"),
         "Unknown character in expression 1x"},
        {"XML-file component missing", Gui(R"(<xmlfile_component title="T" filename="gui_xml/missing.xml"/>)"),
         "File not found gui_xml/missing.xml"},
        {"XML-file component with children", Gui(R"(<xmlfile_component title="T" filename="x.xml"><label/></xmlfile_component>)"),
         "XML File component T Should not have children"},
        {"XML-file component without title", Gui(R"(<xmlfile_component filename="x.xml"/>)"),
         "Attribute (title) required not defined"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.mName);
        NewRoot();
        MakeBuilder();
        EXPECT_FALSE(Build(c.mGui));
        ExpectError(c.mError);
        // A failed build takes its components off the root again, and forgets them.
        EXPECT_EQ(mRoot->getNumChildComponents(), 0);
        // The one entry left is the root. Several cases have built A before they fail, so its
        // absence shows that finished components are taken back too.
        EXPECT_EQ(mBuilder->GetContext().mComponents.size(), 1u);
        EXPECT_EQ(mBuilder->FindComponent("A"), nullptr);
    }
}

// A component whose set-up after the whole GUI is built throws the given exception (or nothing)
// and records that it was asked.
class AfterLoadProbe : public SmartComponent
{
public:
    // inCalls is kept as a reference, so the vector has to live until the build has ended; it is
    // written in InitAfterAllGUILoaded only. An empty inThrow makes a component that succeeds.
    AfterLoadProbe(const std::string& inTitle, std::function<void()> inThrow, std::vector<std::string>& inCalls)
        : SmartComponent(inTitle), mThrow(std::move(inThrow)), mCalls(inCalls)
    {
    }
    void InitAfterAllGUILoaded(UIBuilder*) override
    {
        // Recorded before the throw, so that a failing component is in the list too.
        mCalls.push_back(getName().toStdString());
        if (mThrow)
            mThrow();
    }

private:
    std::function<void()> mThrow;
    std::vector<std::string>& mCalls;
};

TEST_F(UIBuilderTest, AComponentFailingAfterTheBuildIsLoggedAndTheEditorStillOpens)
{
    struct Case
    {
        const char* mName;
        std::function<void()> mThrow;
        std::string mLogged;
    };
    // The text of the standard library's out_of_range depends on the implementation, so for that
    // case only the part before it is expected.
    const Case cases[] = {
        {"runtime error", [] { throw std::runtime_error("Mandatory component midiconfig save popup not found"); },
         "InitAfterAllGUILoaded of A Probe failed: Mandatory component midiconfig save popup not found"},
        {"library exception", [] { throw Norvane::CException("no companion", "Probe", 1); },
         "InitAfterAllGUILoaded of A Probe failed: no companion"},
        {"out of range", [] { std::vector<int>().at(3); }, "InitAfterAllGUILoaded of A Probe failed: "},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.mName);
        NewRoot();
        MakeBuilder();
        std::vector<std::string> calls;
        // The hook answers for any element, which makes probe usable without a catalog entry. Only
        // A Probe gets the function that throws; for B Probe the null becomes an empty function.
        mBuilder->mCustomComponent = [&](UIBuilder::XmlNode*, const std::string& inTitle) -> SmartComponent* {
            return new AfterLoadProbe(inTitle, inTitle == "A Probe" ? c.mThrow : nullptr, calls);
        };
        LogCapture log("gui error\n");
        EXPECT_TRUE(Build(Gui(R"(<probe title="A Probe" x="0" y="0" w="10" h="10"/>
                                 <probe title="B Probe" x="0" y="10" w="10" h="10"/>)")))
            << Error();
        // Every component had its turn, the failing one first, and both stay in the editor.
        EXPECT_EQ(calls, (std::vector<std::string>{"A Probe", "B Probe"}));
        EXPECT_EQ(mRoot->getNumChildComponents(), 2);
        EXPECT_NE(mBuilder->FindComponent("A Probe"), nullptr);
        EXPECT_TRUE(HasMessage(log, c.mLogged));
    }
}

// A checking build (the controller's strict build that records the used components) fails on a
// component that cannot finish its set-up; the strict build alone opens the editor.
TEST_F(UIBuilderTest, ACheckingBuildFailsOnAComponentFailingAfterTheBuild)
{
    const struct
    {
        uint32_t mFlags;
        bool mBuilds;
    } cases[] = {
        {UIBuilder::kFlagStrict, true},
        {UIBuilder::kFlagStrict | UIBuilder::kFlagRecordUsedComponents, false},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.mFlags);
        NewRoot();
        MakeBuilder();
        std::vector<std::string> calls;
        mBuilder->mCustomComponent = [&](UIBuilder::XmlNode*, const std::string& inTitle) -> SmartComponent* {
            return new AfterLoadProbe(
                inTitle, [] { throw std::runtime_error("Mandatory component Playlist Zoomable not found"); }, calls);
        };
        EXPECT_EQ(Build(Gui(R"(<probe title="A Probe" x="0" y="0" w="10" h="10"/>)"), c.mFlags), c.mBuilds);
        // The error is compared whole here, not through ExpectError: a std::runtime_error carries
        // no thrower's location at its end.
        if (!c.mBuilds)
            EXPECT_EQ(Error(), ParseError("Mandatory component Playlist Zoomable not found"));
    }
}

TEST_F(UIBuilderTest, AMissingFileAndAnXmlErrorAreReportedAsSuch)
{
    MakeBuilder();
    const std::string missing = (mFolder / "none_gui.xml").string();
    EXPECT_FALSE(mBuilder->BuildUI(missing, "", false));
    // The check for the file comes before parsing, so this text lacks the "Error on parse file"
    // part that the failures of a build have.
    EXPECT_EQ(Error(), "[XML] File not existing " + missing);

    mPath = (mFolder / "inst_gui.xml").string();
    // Closing tags are not compared with the opening ones. </components> therefore closes the
    // label and </rootnode> closes components, so the text ends while rootnode is still open;
    // nothing is left to show as the location.
    EXPECT_FALSE(Build("<rootnode><components><label x=\"0\" y=\"0\" title=\"A\"></components></rootnode>"));
    ExpectError("Failed to parse file: " + mPath + "\nwith message: \"unexpected end of data\"\nat location: ");

    LogCapture log("gui error\n");
    EXPECT_FALSE(Build("<rootnode><components/></rootnode></rootnode>"));
    // The first rootnode is complete, and the surplus closing tag is read as the start of a new
    // element. The location begins at the slash, where a name should have stood.
    ExpectError("Failed to parse file: " + mPath + "\nwith message: \"expected element name\"\nat location: /rootnode>");
    EXPECT_TRUE(HasMessage(log, " Error parsing the XML document, you might have too many closing brackets " + mPath));
}

TEST_F(UIBuilderTest, TheMessageManagerGoesOnTheRootOrLaterIntoItsParent)
{
    ASSERT_TRUE(Build(Gui(R"(<label x="0" y="0" title="A" w="10" h="10"/>)", "<sharedcomponents><messagemanager/></sharedcomponents>")))
        << Error();
    // The element is messagemanager, but the component is registered as Message Manager; a label
    // of that title is refused for this reason in the failure cases above.
    SmartComponent* manager = mBuilder->FindComponent("Message Manager");
    ASSERT_NE(manager, nullptr);
    EXPECT_EQ(manager->getParentComponent(), mRoot.get());
    EXPECT_NE(mBuilder->GetContext().mParamTooltipManager, nullptr);
    EXPECT_NE(mBuilder->GetContext().mTextTooltipManager, nullptr);

    NewRoot();
    MakeBuilder();
    ASSERT_TRUE(Build(Gui(R"(<label x="0" y="0" title="A" w="10" h="10"/><label x="0" y="0" title="B" w="10" h="10"/>)",
                          R"(<sharedcomponents><messagemanager parent="A"/><debugtoolbar/><unknown-thing/></sharedcomponents>)")))
        << Error();
    // The shared components come before the components in the file, so A does not exist yet when
    // messagemanager is read; the manager joins it once it is built. unknown-thing is passed over
    // without failing the build.
    manager = mBuilder->FindComponent("Message Manager");
    ASSERT_NE(manager, nullptr);
    EXPECT_EQ(manager->getParentComponent(), mBuilder->FindComponent("A"));
    EXPECT_TRUE(manager->isVisible());
    EXPECT_TRUE(mBuilder->GetContext().mDebugMode);

    // A text tooltip alone makes no parameter tooltip manager.
    NewRoot();
    MakeBuilder();
    ASSERT_TRUE(Build(Gui("", "<sharedcomponents><text_tooltip/></sharedcomponents>"))) << Error();
    EXPECT_EQ(mBuilder->GetContext().mParamTooltipManager, nullptr);
    EXPECT_NE(mBuilder->GetContext().mTextTooltipManager, nullptr);
}

TEST_F(UIBuilderTest, NoStyleOutlivesTheDocumentsOfItsBuild)
{
    // The hook stores the raw element pointer, with no copy. After the build the document is gone,
    // so an entry left in the table would dangle; the builder has to drop it.
    MakeBuilder().mCustomShared = [](TestBuilder& ioBuilder, UIBuilder::XmlNode* inElement) {
        // A style declared straight from the GUI file's own element.
        ioBuilder.GetContext().mPredefinedStyles["FromFile"] = inElement;
        return true;
    };
    ASSERT_TRUE(Build(Gui(R"(<label x="0" y="0" title="A" w="10" h="10"/>)", "<sharedcomponents><my-style/></sharedcomponents>")))
        << Error();
    EXPECT_EQ(mBuilder->GetContext().mPredefinedStyles.count("FromFile"), 0u);
}

TEST_F(UIBuilderTest, AnXmlFileComponentIsSplicedInDirectlyOrInsideAContainer)
{
    // Whether a container appears depends on the components element of the file. plain.xml gives
    // it no bounds, so P1 and P2 go straight into Host and no component is called Plain. boxed.xml
    // gives it x, y, w and h, so a component called Boxed is made, and PW inside it is 100.
    WriteText(mFolder / "gui_xml" / "plain.xml",
              R"(<rootnode><components><label x="0" y="0" title="P1" w="10" h="10"/><label x="0" y="0" title="P2" w="10" h="10"/></components></rootnode>)");
    WriteText(mFolder / "gui_xml" / "boxed.xml",
              R"(<rootnode><components x="5" y="6" w="100" h="50"><label x="0" y="0" title="B1" w="PW" h="10"/></components></rootnode>)");
    ASSERT_TRUE(Build(Gui(R"(<smartcomponent x="0" y="0" title="Host" w="400" h="300">
                                <xmlfile_component title="Plain" filename="gui_xml/plain.xml"/>
                                <xmlfile_component title="Boxed" filename="gui_xml/boxed.xml"/>
                              </smartcomponent>)")))
        << Error();
    SmartComponent* host = mBuilder->FindComponent("Host");
    ASSERT_NE(host, nullptr);
    EXPECT_EQ(mBuilder->FindComponent("Plain"), nullptr);
    ASSERT_NE(mBuilder->FindComponent("P1"), nullptr);
    EXPECT_EQ(mBuilder->FindComponent("P1")->getParentComponent(), host);
    SmartComponent* boxed = mBuilder->FindComponent("Boxed");
    ASSERT_NE(boxed, nullptr);
    EXPECT_EQ(boxed->getParentComponent(), host);
    EXPECT_EQ(boxed->getBounds(), juce::Rectangle<int>(5, 6, 100, 50));
    ASSERT_NE(mBuilder->FindComponent("B1"), nullptr);
    EXPECT_EQ(mBuilder->FindComponent("B1")->getParentComponent(), boxed);
    EXPECT_EQ(mBuilder->FindComponent("B1")->getWidth(), 100);
}

TEST_F(UIBuilderTest, AnXmlFileComponentThatSplicesInItselfStops)
{
    WriteText(mFolder / "gui_xml" / "self.xml",
              R"(<rootnode><components><xmlfile_component title="Again" filename="gui_xml/self.xml"/></components></rootnode>)");
    EXPECT_FALSE(Build(Gui(R"(<xmlfile_component title="First" filename="gui_xml/self.xml"/>)")));
    // The error names Again, the element inside the file, since First is only the outermost use.
    // The limit turns an endless inclusion into a failed build.
    ExpectError("XML File component Again nested more than 32 files deep");
}

TEST_F(UIBuilderTest, AConstantsFileThatIncludesItselfFailsTheBuildWithItsError)
{
    WriteText(mFolder / "gui_xml" / "constants.xml",
              R"(<rootnode><constants><xmlfile filename="gui_xml/constants.xml"/></constants></rootnode>)");
    const std::string gui = Gui(R"(<label x="0" y="0" title="L" w="10" h="10"/>)",
                                R"(<constants><xmlfile filename="gui_xml/constants.xml"/></constants>)");
    EXPECT_FALSE(Build(gui));
    const std::string file = (mFolder / "gui_xml" / "constants.xml").string();
    ExpectError("Constants file " + file + " includes itself: " + file + " > " + file + " ");
    EXPECT_EQ(mRoot->getNumChildComponents(), 0);
    // The same builder builds again once the file is mended.
    WriteText(mFolder / "gui_xml" / "constants.xml",
              R"(<rootnode><constants><double name="MENDED" value="10"/></constants></rootnode>)");
    // Build keeps the existing builder, so this also shows that the chain of files from the
    // refused build does not count in the next one.
    EXPECT_TRUE(Build(gui)) << Error();
    EXPECT_NE(mBuilder->FindComponent("L"), nullptr);
}

namespace {

// The entries run from small to large; fitting and zooming go by this order. The first two have no
// path attribute, and a missing path is replaced by the name.
const char* const kResolutions = R"(<resolutions>
    <r name="80%" w="800" h="480"/><r name="90%" w="900" h="540"/><r name="100%" path="100%" w="1000" h="600"/>
  </resolutions>)";

} // namespace

TEST_F(UIBuilderTest, TheBestResolutionIsTheLastThatFits)
{
    struct Case
    {
        int mMaxWidth, mMaxHeight;
        float mDisplayScale;
        const char* mChosen;
        float mScale;
        int mWidth, mHeight;
    };
    // The first row takes 90%, because 1000 by 600 exceeds 950 by 580. In the second nothing fits,
    // and the first entry is taken. In the third the display scale of 2 doubles the room to 1900
    // by 1400, so 100% fits although it is wider than 950. The scale is the number in the name
    // divided by 100.
    const Case cases[] = {
        {950, 580, 1.0f, "90%", 0.9f, 900, 540},
        {700, 400, 1.0f, "80%", 0.8f, 800, 480},
        {950, 700, 2.0f, "100%", 1.0f, 1000, 600},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.mChosen);
        NewRoot();
        MakeBuilder();
        ASSERT_TRUE(Build(Gui("", kResolutions))) << Error();
        mBuilder->SetBestResolution(c.mMaxWidth, c.mMaxHeight, c.mDisplayScale);
        EXPECT_EQ(mBuilder->GetContext().mCurrentResolution, c.mChosen);
        EXPECT_FLOAT_EQ(mBuilder->GetContext().mScale, c.mScale);
        EXPECT_EQ(mRoot->getWidth(), c.mWidth);
        EXPECT_EQ(mRoot->getHeight(), c.mHeight);
    }
}

TEST_F(UIBuilderTest, ZoomStepsThroughTheListAndStopsAtItsEnds)
{
    ASSERT_TRUE(Build(Gui("", kResolutions))) << Error();
    // 100% is the last entry, so zooming in has nowhere to go and returns false. The same holds
    // for zooming out at 80%.
    mBuilder->SetResolution("100%");
    EXPECT_FALSE(mBuilder->ZoomIn());
    EXPECT_TRUE(mBuilder->ZoomOut());
    EXPECT_EQ(mBuilder->GetContext().mCurrentResolution, "90%");
    EXPECT_TRUE(mBuilder->ZoomOut());
    EXPECT_FALSE(mBuilder->ZoomOut());
    EXPECT_EQ(mBuilder->GetContext().mCurrentResolution, "80%");
    EXPECT_EQ(mRoot->getWidth(), 800);
    EXPECT_TRUE(mBuilder->ZoomIn());
    EXPECT_EQ(mRoot->getWidth(), 900);

    // An unknown name is logged, the root takes the last size and zooming out goes to the last entry.
    LogCapture log("gui error\n");
    mBuilder->SetResolution("75%");
    EXPECT_TRUE(HasMessage(log, "Resolution 75% not found in UIBuilder"));
    EXPECT_EQ(mRoot->getWidth(), 1000);
    // The scale is still that of 90%, the last valid choice, while the root is already at the 1000
    // of the 100% entry. Since 75% is not in the list, zooming in finds no next entry.
    EXPECT_FLOAT_EQ(mBuilder->GetContext().mScale, 0.9f);
    EXPECT_FALSE(mBuilder->ZoomIn());
    EXPECT_TRUE(mBuilder->ZoomOut());
    EXPECT_EQ(mBuilder->GetContext().mCurrentResolution, "100%");
}

TEST_F(UIBuilderTest, ANonNumericResolutionNameIsRefusedWithAMessage)
{
    ASSERT_TRUE(Build(Gui("", R"(<resolutions><r name="small" w="800" h="480"/><r name="large" w="1000" h="600"/></resolutions>)")))
        << Error();
    // 640 is the width of neither entry, so it shows whether a refused name still resized the
    // root.
    mRoot->setSize(640, 480);
    LogCapture log("gui error\n");
    EXPECT_NO_THROW(mBuilder->SetResolution("small"));
    EXPECT_NO_THROW(mBuilder->SetBestResolution(2000, 2000, 1.0f));
    EXPECT_NO_THROW(mBuilder->ZoomOut());
    EXPECT_TRUE(HasMessage(log, "Resolution small Invalid name, should be of type 90% "));
    EXPECT_EQ(mRoot->getWidth(), 640);
    EXPECT_FLOAT_EQ(mBuilder->GetContext().mScale, 1.0f);
}

TEST_F(UIBuilderTest, ResolutionSizesAreTruncatedExpressionsAndTheListIsReplaced)
{
    ASSERT_TRUE(Build(Gui("", R"(<resolutions><a name="50%" w="1200/1.5" h="799.9"/><b name="60%" path="x%" w="0-10.7" h="1"/></resolutions>)")))
        << Error();
    // 1200/1.5 is 800; 799.9 loses its fraction; 0-10.7 becomes -10, cut toward zero rather than
    // rounded down, and a negative size is stored as it is. The element names a and b play no
    // part, and 50% takes its name as path.
    const std::vector<Resolution> expected = {{"50%", "50%", 800, 799}, {"60%", "x%", -10, 1}};
    EXPECT_EQ(mBuilder->GetResolutions(), expected);
    UIBuilder::XmlDocument document;
    std::string text = R"(<resolutions><r name="1%" w="1" h="1"/></resolutions>)";
    document.parse<0>(text.data());
    // The new list takes the place of the old one, so the size is 1 and not 3. A null node is
    // accepted and empties the list.
    mBuilder->BuildResolutionsNode(document.first_node());
    EXPECT_EQ(mBuilder->GetResolutions().size(), 1u);
    mBuilder->BuildResolutionsNode(nullptr);
    EXPECT_TRUE(mBuilder->GetResolutions().empty());
}

TEST_F(UIBuilderTest, TheResolutionsMustMatchTheSizeParameter)
{
    struct Case
    {
        std::vector<std::string> mItems;
        std::string mResolutions;
        std::string mError; // empty: accepted
    };
    // Names are compared position by position, and the counts must agree. Names that are no
    // percentages are accepted by the build itself; SetResolution is what refuses them.
    const Case cases[] = {
        {{"small", "medium", "large"},
         R"(<r name="small" w="1" h="1"/><r name="medium" w="2" h="2"/><r name="large" path="L%" w="3" h="3"/>)", ""},
        {{"small", "medium", "large"},
         R"(<r name="medium" w="1" h="1"/><r name="small" w="2" h="2"/><r name="large" w="3" h="3"/>)",
         "The resolutions node doesn't match the size parameter: Got \"small\" in param, \"medium\" in resolution node."},
        {{"small", "large"}, R"(<r name="small" w="1" h="1"/>)",
         "The resolutions node doesn't match the size parameter: The number of resolutions is not the same."},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.mResolutions);
        NewRoot();
        MakeBuilder();
        mBuilder->mSizeItems = c.mItems;
        // Set by hand, in place of a __SIZE__ constant in the file. It has to be there before the
        // build, as the comparison takes place during it.
        mBuilder->GetContext().mSizeParamId = 7;
        const bool built = Build(Gui("", "<resolutions>" + c.mResolutions + "</resolutions>"));
        if (c.mError.empty())
            EXPECT_EQ(Error(), "");
        else
            ExpectError(c.mError);
        EXPECT_EQ(built, c.mError.empty());
        // The parameter's value 0 stands for small, yet the folder is that of large, the last
        // entry, with the path L%.
        if (built)
            EXPECT_EQ(NorvaneImageManager::GetInstance()->GetSizeVariant(), "L%");
    }
}

// The images are resolved while the editor is built from the folder of the resolution the size
// parameter names (at the display's scale), so that the folder does not change when the editor is
// shown at that resolution; a size it cannot tell yet keeps the largest folder.
TEST_F(UIBuilderTest, TheBuildResolvesTheImagesOfTheResolutionTheSizeParameterNames)
{
    const char* const resolutions = R"(<resolutions>
    <r name="100%" path="100%" w="800" h="520"/><r name="150%" path="200%" w="1200" h="780"/><r name="200%" path="200%" w="1600" h="1040"/>
  </resolutions>)";
    struct Case
    {
        float mSizeValue;
        int mSizeParamId;
        const char* mFolder;
    };
    // With 3 items the value 0.5 gives index 1, 150%, whose path is 200%; 1.0 is held at index 2.
    const Case cases[] = {
        {0.0f, 7, "100%"},
        {0.5f, 7, "200%"},
        {1.0f, 7, "200%"},
        {0.0f, -1, nullptr}, // no size parameter: the folder is left alone
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.mSizeValue);
        // A marker that is no folder of the list. It shows in the last case that the build left
        // the folder alone, and in the others it keeps the result of the case before from passing
        // as this one's.
        NorvaneImageManager::GetInstance()->SetSizeVariant("before");
        NewRoot();
        MakeBuilder().mSizeItems = {"100%", "150%", "200%"};
        mBuilder->mSizeValue = c.mSizeValue;
        mBuilder->GetContext().mSizeParamId = c.mSizeParamId;
        ASSERT_TRUE(Build(Gui("", resolutions))) << Error();
        const std::string folder = c.mFolder ? c.mFolder : "before";
        EXPECT_EQ(NorvaneImageManager::GetInstance()->GetSizeVariant(), folder);
        if (c.mFolder)
        {
            // Twice the value gives the same index as the controller's for these three values: 0,
            // 1 and 2.
            mBuilder->SetResolution(mBuilder->mSizeItems[static_cast<size_t>(c.mSizeValue * 2.0f)]);
            EXPECT_EQ(NorvaneImageManager::GetInstance()->GetSizeVariant(), folder);
        }
    }
}

TEST_F(UIBuilderTest, TheSizeParameterFollowsTheChosenResolution)
{
    MakeBuilder().mSizeItems = {"80%", "90%", "100%"};
    mBuilder->mSizeValue = 0.9f; // index 2: 100%, which does not fit below
    mBuilder->GetContext().mSizeParamId = 7;
    ASSERT_TRUE(Build(Gui("", kResolutions))) << Error();
    mBuilder->SetBestResolution(950, 580, 1.0f);
    EXPECT_EQ(mBuilder->GetContext().mCurrentResolution, "90%");
    ASSERT_NE(mBuilder->mSizeController, nullptr);
    // 90% is index 1 of 3, written as 1/(3-1) = 0.5, and 0.5 reads back as index 1. The stored
    // 100% needs 1000 by 600, so it is given up for the largest that fits.
    EXPECT_EQ(mBuilder->mSizeController->mSetValues, std::vector<float>{0.5f});
    // The parameter already stands at index 1, so no second value is sent.
    mBuilder->SetResolution("90%");
    EXPECT_EQ(mBuilder->mSizeController->mSetValues.size(), 1u);
    // The stored index fits: it is taken as it is.
    mBuilder->mSizeController->mValue = 0.0f;
    mBuilder->SetBestResolution(2000, 2000, 1.0f);
    // Index 0 is 80%. 100% would fit into 2000 by 2000 as well, but a stored size that fits goes
    // before the largest.
    EXPECT_EQ(mBuilder->GetContext().mCurrentResolution, "80%");
}

TEST_F(UIBuilderTest, OnlyTheInstrumentsOwnEditorResizesItsRoot)
{
    // Slot 1 instead of the usual 0. The choice of a resolution is noted in the context, but
    // neither the root's size nor the scale follows.
    MakeBuilder(1);
    ASSERT_TRUE(Build(Gui("", kResolutions))) << Error();
    mRoot->setSize(10, 10);
    mBuilder->SetResolution("90%");
    EXPECT_EQ(mBuilder->GetContext().mCurrentResolution, "90%");
    EXPECT_EQ(mRoot->getWidth(), 10);
    EXPECT_FLOAT_EQ(mBuilder->GetContext().mScale, 1.0f);
}

TEST_F(UIBuilderTest, TheUsedComponentsRecordListsTheNamesOfTheBuild)
{
    ASSERT_TRUE(Build(Gui(R"(<label title="A" x="1" y="2" w="3" h="4"/>)", "<sharedcomponents><debugtoolbar/></sharedcomponents>"),
                      UIBuilder::kFlagStrict | UIBuilder::kFlagRecordUsedComponents))
        << Error();
    const fs::path record = mFolder / "usedcomponents_inst_gui.csv";
    EXPECT_EQ(mBuilder->GetUsedComponentsPath(), mFolder.string() + "/usedcomponents_inst_gui.csv");
    // The names of elements and attributes share one list, sorted and with a comma after each.
    // rootnode, components and sharedcomponents are not in it.
    EXPECT_EQ(ReadText(record), "debugtoolbar,h,label,title,w,x,y,");

    // Given a folder, the record goes there; without recording, none is written even on failure.
    fs::remove(record);
    const fs::path diagnostics = mFolder / "diagnostics";
    fs::create_directories(diagnostics);
    NewRoot();
    MakeBuilder().SetDiagnosticsFolder(diagnostics.string());
    ASSERT_TRUE(Build(Gui(R"(<label x="0" y="0" w="5" h="5" title="A"/>)"), UIBuilder::kFlagRecordUsedComponents)) << Error();
    EXPECT_TRUE(fs::exists(diagnostics / "usedcomponents_inst_gui.csv"));
    EXPECT_FALSE(fs::exists(record));
    NewRoot();
    MakeBuilder();
    EXPECT_FALSE(Build("<rootnode/>", UIBuilder::kFlagStrict));
    EXPECT_FALSE(fs::exists(record));
}

namespace {

// Tutorials of two and three steps; the step named "missing" fails to show.
class FakeTutorials : public TutorialAction
{
public:
    FakeTutorials() : TutorialAction("TutorialAction") {}
    std::vector<std::string> GetTutorialNames() const override { return {"Intro", "Knobs"}; }
    static std::vector<Step> Steps(std::initializer_list<const char*> inFocus)
    {
        std::vector<Step> steps;
        for (const char* focus : inFocus)
        {
            steps.emplace_back();
            steps.back().mFocus = focus;
        }
        return steps;
    }
    void StartTutorial(int inIndex) override
    {
        mShown.push_back("start " + GetTutorialNames()[static_cast<size_t>(inIndex)]);
        // Starting a tutorial replaces the steps and, below, resets the position, so each one is
        // stepped through from its first step.
        mSteps = inIndex == 0 ? Steps({"a", "b"}) : Steps({"c", "missing", "d"});
        mNext = 0;
    }
    void ShowStep() override
    {
        // Calls after the last step do nothing. The position moves on before the possible throw,
        // and a step is recorded only once it is shown.
        if (mNext >= mSteps.size())
            return;
        const std::string focus = mSteps[mNext++].mFocus;
        if (focus == mFailOn)
            throw std::runtime_error("Tutorials : Focused component " + focus + " does not exists.");
        mShown.push_back(focus);
    }
    std::vector<Step> GetWorkingSteps() const override { return mSteps; }

    // The step to fail on. Until a test sets it, the step called missing is shown like the others.
    std::string mFailOn;
    std::vector<Step> mSteps;
    std::size_t mNext = 0;
    std::vector<std::string> mShown;
};

} // namespace

// The tutorial check shows every step of every tutorial once; the first tutorial that fails ends it
// with its error. Without tutorials it says that it checked nothing.
TEST_F(UIBuilderTest, TheTutorialCheckShowsEveryStepAndStopsAtTheFirstFailingTutorial)
{
    ASSERT_TRUE(Build(Gui(R"(<label title="A" x="1" y="2" w="3" h="4"/>)"))) << Error();
    {
        LogCapture log("gui notice\n");
        EXPECT_TRUE(mBuilder->CheckTutorialsAreValid());
        EXPECT_THAT(log.mMessages, ::testing::Contains("No tutorial to check: nothing was checked"));
    }

    auto tutorials = std::make_unique<FakeTutorials>();
    // The context takes ownership, so a reference is kept to read mShown and set mFailOn
    // afterwards.
    FakeTutorials& fake = *tutorials;
    mBuilder->GetContext().mActions["TutorialAction"] = std::move(tutorials);
    EXPECT_TRUE(mBuilder->CheckTutorialsAreValid());
    EXPECT_EQ(fake.mShown, (std::vector<std::string>{"start Intro", "a", "b", "start Knobs", "c", "missing", "d"}));
    EXPECT_EQ(Error(), "");

    fake.mShown.clear();
    fake.mFailOn = "missing";
    EXPECT_FALSE(mBuilder->CheckTutorialsAreValid());
    EXPECT_EQ(fake.mShown, (std::vector<std::string>{"start Intro", "a", "b", "start Knobs", "c"}));
    // The check catches the exception and reports the name of the tutorial, not the text of the
    // step's exception. Step d is not tried any more.
    EXPECT_EQ(Error(), "[XML] Fail to load tutorial Knobs");
}

TEST_F(UIBuilderTest, SavedPositionsLandInACopyOfTheDeclaringFile)
{
    WriteText(mFolder / "gui_xml" / "lib.xml",
              R"(<rootnode><components><label title="InLib" x="1" y="1" w="10" h="10"/></components></rootnode>)");
    // The labels are placed by different attributes, because a save must rewrite the ones the
    // designer used: x and y, offsets, centres, or a mixture. Where x and center-x are both given,
    // x is the one rewritten.
    const std::string gui = Gui(R"(<smartcomponent x="0" y="0" title="Box" w="500" h="500">
          <label title="Plain" x="10" y="20" w="30" h="40"/>
          <label title="Both" x="1" center-x="2" offset-y="3" w="30" h="40"/>
          <label title="Centered" center-x="100" center-y="100" w="30" h="40"/>
        </smartcomponent>
        <smartcomponent x="0" y="0" title="Box2" w="500" h="500"><label title="First" offset-x="5" offset-y="6" w="30" h="40"/></smartcomponent>
        <xmlfile_component title="Lib" filename="gui_xml/lib.xml"/>)");
    ASSERT_TRUE(Build(gui)) << Error();
    const std::string original = ReadText(mPath);
    const std::string originalLib = ReadText(mFolder / "gui_xml" / "lib.xml");

    mBuilder->FindComponent("Plain")->setTopLeftPosition(90, 45);
    EXPECT_TRUE(mBuilder->SaveComponentBoundsInFile(mBuilder->FindComponent("Plain"), mPath));
    mBuilder->FindComponent("Both")->setTopLeftPosition(50, 80);
    EXPECT_TRUE(mBuilder->SaveComponentBoundsInFile(mBuilder->FindComponent("Both"), mPath));
    mBuilder->FindComponent("Centered")->setTopLeftPosition(100, 200);
    EXPECT_TRUE(mBuilder->SaveComponentBoundsInFile(mBuilder->FindComponent("Centered"), mPath));
    mBuilder->FindComponent("First")->setTopLeftPosition(7, 8);
    EXPECT_TRUE(mBuilder->SaveComponentBoundsInFile(mBuilder->FindComponent("First"), mPath));
    mBuilder->FindComponent("InLib")->setTopLeftPosition(33, 44);
    EXPECT_TRUE(mBuilder->SaveComponentBoundsInFile(mBuilder->FindComponent("InLib"), mPath));

    // The designer's files are untouched; each copy holds every save made to it.
    EXPECT_EQ(ReadText(mPath), original);
    EXPECT_EQ(ReadText(mFolder / "gui_xml" / "lib.xml"), originalLib);
    // offset-y counts from the lower edge of the sibling before. Plain now stands at 45 with
    // height 40, so Both at 80 is saved as 80 - 85 = -5. A centre is the new corner plus half the
    // size: 100+15 = 115 and 200+20 = 220. First has no sibling before it, so its offsets are its
    // position, 7 and 8.
    const std::string copy = ReadText(mFolder / "inst_gui.positions.xml");
    for (const char* text : {R"(title="Plain" x="90" y="45")", R"(title="Both" x="50" center-x="2" offset-y="-5")",
                             R"(title="Centered" center-x="115" center-y="220")", R"(title="First" offset-x="7" offset-y="8")"})
        EXPECT_NE(copy.find(text), std::string::npos) << text << "\n" << copy;
    // InLib is declared in lib.xml, so its save goes to the copy beside that file although mPath
    // was passed in.
    EXPECT_EQ(copy.find("InLib\" x=\"33\""), std::string::npos);
    const std::string libCopy = ReadText(mFolder / "gui_xml" / "lib.positions.xml");
    EXPECT_NE(libCopy.find(R"(title="InLib" x="33" y="44")"), std::string::npos) << libCopy;

    // A component that no file declares saves nothing.
    SmartComponent stranger("Stranger");
    EXPECT_FALSE(mBuilder->SaveComponentBoundsInFile(&stranger, mPath));
}

TEST_F(UIBuilderTest, SavedPositionsAreScaledBackToTheReferenceSizeAndGoToTheGivenFolder)
{
    ASSERT_TRUE(Build(Gui(R"(<label title="A" x="10" y="10" w="30" h="40"/>)", kResolutions))) << Error();
    mBuilder->SetResolution("90%");
    const fs::path diagnostics = mFolder / "saved";
    fs::create_directories(diagnostics);
    mBuilder->SetDiagnosticsFolder(diagnostics.string());
    mBuilder->FindComponent("A")->setTopLeftPosition(90, 45);
    EXPECT_TRUE(mBuilder->SaveComponentBoundsInFile(mBuilder->FindComponent("A"), mPath));
    EXPECT_FALSE(fs::exists(mFolder / "inst_gui.positions.xml"));
    const std::string copy = ReadText(diagnostics / "inst_gui.positions.xml");
    // Positions are saved at scale 1: with the 90% resolution, 90/0.9 is 100 and 45/0.9 is 50.
    EXPECT_NE(copy.find(R"(title="A" x="100" y="50")"), std::string::npos) << copy;
}

// The colour selector of the shared components writes its list on the desktop, whatever folder
// the builder's diagnostics go to.
TEST_F(UIBuilderTest, TheColourSelectorWritesItsListOnTheDesktop)
{
    const fs::path desktop = mFolder / "Desktop";
    fs::create_directories(desktop);
    // Set before the build so that the list goes into the test's folder and not on the real
    // desktop.
    ScopedEnv env("XDG_DESKTOP_DIR", desktop.string());
    ASSERT_TRUE(Build(Gui(R"(<label title="A" x="0" y="0" w="10" h="10"/>)",
                          "<sharedcomponents><color_selector/></sharedcomponents>")))
        << Error();
    fs::create_directories(mFolder / "d");
    mBuilder->SetDiagnosticsFolder((mFolder / "d").string());
    ColorSelector* selector = Editor::GetColorSelector(*mBuilder);
    ASSERT_NE(selector, nullptr);
    EXPECT_EQ(selector->getName(), "Color Selector : MyColor");
    int signalled = 0;
    DeclarativeUI::SignalSlotEntry entry;
    ASSERT_TRUE(selector->GetSignal("ColorChanged", entry));
    // The entry holds the signal in a boost::any; the cast has to name the exact pointer type, or
    // it throws.
    boost::any_cast<DeclarativeUI::SignalVoid*>(entry.mValue)->connect([&] { ++signalled; });
    // The build's colour goes out with the change message it posted: the file and the signal follow.
    for (int round = 0; round < 500 && signalled == 0; ++round)
        PresetManagerTests::Pump();
    // The loop above stops at the first signal or after 500 rounds, so a lost message makes the
    // test fail and not hang. The colour is written as alpha, red, green and blue: opaque red.
    EXPECT_EQ(ReadText(desktop / "color.txt"), "MyColor : ffff0000\n");
    EXPECT_EQ(signalled, 1);
    EXPECT_FALSE(fs::exists(mFolder / "d" / "color.txt"));
}

TEST_F(UIBuilderTest, ConstantsTemplatesAliasBlocksAndDerivedStylesMeetInOneBuild)
{
    ASSERT_TRUE(Build(R"(<rootnode>
        <constants><double name="KW" value="40"/><string name="PREFIX" value="Osc"/><string name="SLOT" value="0"/></constants>
        <predefined-styles>
          <predefined-style title="Base" w="KW" h="20" tooltip="base tip"/>
          <predefined-style title="Wide:Base" w="KW*2"/>
        </predefined-styles>
        <components>
          <smartcomponent title="Panel" x="0" y="0" w="400" h="300">
            <array><replace src="SLOT" from="1" to="3"/>
              <label title="PREFIX_SLOT" predefined-style="Wide" x="(SLOT-1)*100" y="10"/>
            </array>
            <for src="ROW" from="0" to="1">
              <with src="NAME" string="Row_ROW">
                <if constant="ROW"><label title="NAME" predefined-style="Base" x="0" y="100+ROW*KW"/></if>
              </with>
            </for>
          </smartcomponent>
        </components></rootnode>)"))
        << Error();
    // SLOT runs from 1 to 3, so x is 0, 100 and 200. Wide puts KW*2 = 80 over the width of Base
    // and inherits its height 20 and its tooltip. Row_0 is missing because constant="0" is false;
    // for ROW 1, y is 100+1*40 = 140, with Base's own width 40.
    const struct
    {
        const char* mName;
        juce::Rectangle<int> mBounds;
        const char* mTooltip;
    } expected[] = {
        {"Osc_1", {0, 10, 80, 20}, "base tip"},
        {"Osc_2", {100, 10, 80, 20}, "base tip"},
        {"Osc_3", {200, 10, 80, 20}, "base tip"},
        {"Row_1", {0, 140, 40, 20}, "base tip"},
    };
    for (const auto& e : expected)
    {
        SCOPED_TRACE(e.mName);
        SmartComponent* component = mBuilder->FindComponent(e.mName);
        ASSERT_NE(component, nullptr);
        EXPECT_EQ(component->getParentComponent(), mBuilder->FindComponent("Panel"));
        EXPECT_EQ(component->getBounds(), e.mBounds);
        EXPECT_EQ(component->mTooltip, e.mTooltip);
    }
    EXPECT_EQ(mBuilder->FindComponent("Row_0"), nullptr);
    // Styles that lived in the GUI file went with it; the derived copy stays with the builder.
    std::vector<std::string> styles;
    for (const auto& [name, node] : mBuilder->GetContext().mPredefinedStyles)
        styles.push_back(name);
    EXPECT_EQ(styles, std::vector<std::string>{"Wide"});
}

TEST_F(UIBuilderTest, AnXmlFileComponentsOwnStylesAreGoneAfterIt)
{
    // The style file's plain, derived and loop-made styles all stay.
    WriteText(mFolder / "gui_xml" / "kept.xml", R"(<rootnode><predefined-styles>
        <predefined-style title="Kept" w="7" h="7"/>
        <predefined-style title="Big:Kept" w="14"/>
        <for src="IDX" from="1" to="2"><predefined-style title="looped_IDX" w="IDX*3" h="5"/></for>
        </predefined-styles></rootnode>)");
    // lib.xml brings in styles in two ways: its own, which end with the component, and those from
    // kept.xml, which outlast it. LibDerived is a derived copy and has to be undeclared all the
    // same.
    WriteText(mFolder / "gui_xml" / "lib.xml", R"(<rootnode>
        <predefined-styles>
          <predef-xml-file filename="gui_xml/kept.xml"/>
          <predefined-style title="LibStyle" w="10" h="10"/>
          <predefined-style title="LibDerived:LibStyle" h="12"/>
        </predefined-styles>
        <components><label title="InLib" predefined-style="LibDerived" x="0" y="0"/></components></rootnode>)");
    const std::string before = R"(<xmlfile_component title="Lib" filename="gui_xml/lib.xml"/>)";
    ASSERT_TRUE(Build(Gui(before + R"(<label title="UsesKept" predefined-style="Kept" x="0" y="0"/>
                                      <label title="UsesBig" predefined-style="Big" x="0" y="0"/>
                                      <label title="UsesLooped" predefined-style="looped_2" x="0" y="0"/>)")))
        << Error();
    // Width 10 comes from LibStyle, height 12 is LibDerived's own. Below, Big has its own 14 with
    // the height 7 of Kept, and looped_2 gets 2*3 = 6.
    EXPECT_EQ(mBuilder->FindComponent("InLib")->getBounds(), juce::Rectangle<int>(0, 0, 10, 12));
    EXPECT_EQ(mBuilder->FindComponent("UsesKept")->getWidth(), 7);
    EXPECT_EQ(mBuilder->FindComponent("UsesBig")->getBounds(), juce::Rectangle<int>(0, 0, 14, 7));
    EXPECT_EQ(mBuilder->FindComponent("UsesLooped")->getBounds(), juce::Rectangle<int>(0, 0, 6, 5));

    for (const char* style : {"LibStyle", "LibDerived"})
    {
        SCOPED_TRACE(style);
        NewRoot();
        MakeBuilder();
        EXPECT_FALSE(Build(Gui(before + R"(<label title="Late" predefined-style=")" + style + R"(" x="0" y="0"/>)")));
        EXPECT_NE(Error().find(std::string("Style ") + style + " not existing"), std::string::npos) << Error();
    }
}

// The framework reaches the undo history only through its generator: the standard catalog answers
// with the preset manager's, a builder without it or without a preset manager has none.
TEST(UIBuilderUndo, WidgetsReachThePresetManagersHistoryThroughTheStandardCatalog)
{
    class Builder : public UIBuilder
    {
    public:
        Builder(IPresetManager* inPresets, bool inStandard) : UIBuilder(inPresets, nullptr, nullptr, 0)
        {
            if (inStandard)
                Editor::InstallStandardCatalog(GetCatalog());
        }
        std::unique_ptr<IParameterController> CreateParameterController(int32_t, SmartComponent*, IViewControlled*) override
        {
            return nullptr;
        }
        void SetControllerParamId(IParameterController*, int32_t) override {}
    };
    // Declared before the builders, so it is destroyed after them; they are given a raw pointer to
    // it.
    PresetManagerTests::TestManager presets;
    ASSERT_NE(presets.GetUndoSystem(), nullptr);
    Builder standard(&presets, true);
    EXPECT_EQ(standard.GetUndoSystem(), presets.GetUndoSystem());
    Builder bare(&presets, false);
    Builder withoutPresets(nullptr, true);
    EXPECT_EQ(bare.GetUndoSystem(), nullptr);
    EXPECT_EQ(withoutPresets.GetUndoSystem(), nullptr);
    presets.mHasUndo = false;
    // The builder has been asked before and answers differently now, so the history is looked up
    // on each call and not remembered.
    EXPECT_EQ(standard.GetUndoSystem(), nullptr);
}
