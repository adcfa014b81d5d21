// The constants pass and the predefined-styles pass of the GUI builder.
#include "BindingTestSupport.h"
#include "DeclarativeUI/UIBuilder.h"
#include "Editor/StandardCatalog.h"
#include "NorvaneImageManager.h"
#include "UITestSupport.h"

#include "CException.h"
#include "Resources.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <string>

using namespace Norvane::JuceNorvaneLib;
using namespace Norvane::JuceNorvaneLib::DeclarativeUI;

namespace {

// A builder whose parameters are numbers: "param" names the identifier; every parameter has
// mItems items, stands at mIndex and reads mValueText.
class TestBuilder : public UIBuilder
{
public:
    TestBuilder() : UIBuilder(nullptr, nullptr, nullptr, 0)
    {
        Norvane::JuceNorvaneLib::Editor::InstallStandardCatalog(GetCatalog());
        mContext.mNumericConstants.clear(); // the builder makes the reserved layout constants; these tables start empty
        // The id is the number written in the attribute: param="5" gives 5. Text that doesn't
        // begin with a number makes std::stoi throw std::invalid_argument, which Run turns into an
        // error text like a refusal of the pass.
        mContext.mParamNameToId = [](const std::string&, const std::string& inName, bool&) {
            return static_cast<int32_t>(std::stoi(inName));
        };
    }

    // The items, the index and the value text are copied at this moment. A test that changes
    // mItems between two passes, as the one with the EXTRA constant does, therefore affects only
    // the controllers made from then on.
    std::unique_ptr<IParameterController> CreateParameterController(int32_t inParamId, SmartComponent*,
                                                                    IViewControlled*) override
    {
        ++mCreated;
        auto controller = std::make_unique<IndexedController>(inParamId, mIndex);
        controller->mItems = mItems;
        controller->mValueString = mValueText;
        return controller;
    }
    void SetControllerParamId(IParameterController*, int32_t) override {}

    // Runs the pass on <constants>inBody</constants>; the error's message, or "" and the result.
    std::string Constants(const std::string& inBody, bool inReserved = true, bool* outResult = nullptr)
    {
        // The body is wrapped in the element the pass expects. The result is stored after the pass
        // returns, so when the pass throws, *outResult keeps the value the caller gave it.
        return Run("<constants>" + inBody + "</constants>", [&](XmlNode* inNode) {
            const bool result = BuildConstantsAndMacrosNode(inNode, inReserved);
            if (outResult)
                *outResult = result;
        });
    }
    std::string Styles(const std::string& inBody)
    {
        return Run("<predefined-styles>" + inBody + "</predefined-styles>",
                   [&](XmlNode* inNode) { BuildPredefinedStylesNode(inNode); });
    }
    // The attribute of a declared style, or "-" when the style or its attribute is missing.
    std::string StyleAttribute(const std::string& inStyle, const char* inName) const
    {
        const auto found = mContext.mPredefinedStyles.find(inStyle);
        if (found == mContext.mPredefinedStyles.end())
            return "-";
        const auto* attribute = found->second->first_attribute(inName);
        return attribute ? attribute->value() : "-";
    }
    void ReleaseBuildFiles()
    {
        mBuildDocuments.clear();
        mBuildBuffers.clear();
    }

    int32_t mItems = 0;
    int32_t mIndex = 0;
    std::string mValueText;
    int mCreated = 0;
    // The documents of every Run, kept like the GUI file during a build.
    std::vector<std::unique_ptr<uitest::XmlFragment>> mDocuments;
    using UIBuilder::mConstantsTime;
    using UIBuilder::mSizeParamController;

private:
    struct IndexedController : bindingtest::StubController
    {
        IndexedController(int32_t inParamId, int32_t inIndex) : StubController(inParamId), mIndex(inIndex) {}
        int32_t GetDiscreteIndex() override { return mIndex; }
        int32_t mIndex;
    };

    std::string Run(const std::string& inXml, const std::function<void(XmlNode*)>& inPass)
    {
        // The document is stored before the pass runs and stays as long as the builder. A plain
        // style is kept in the context as a pointer to its element, so freeing the document after
        // the pass would leave StyleAttribute reading released memory.
        mDocuments.push_back(std::make_unique<uitest::XmlFragment>(inXml));
        try
        {
            inPass(mDocuments.back()->Node());
        }
        catch (const std::exception& error)
        {
            const std::string text = error.what();
            // An error text from the builder ends with the place in its source that threw it.
            // Cutting at the last such marker lets the tests compare whole messages without
            // depending on where the throw stands. When the marker is absent, rfind gives npos and
            // substr returns the text whole.
            return text.substr(0, text.rfind("(jucenorvanelib/src/DeclarativeUI/UIBuilder::Line"));
        }
        return "";
    }
};

} // namespace

// An empty constants element is enough: the nine names come from the pass itself, since the
// constructor emptied the table. The map comparison covers names and values alike, so a tenth
// reserved name or a value other than 0 fails here.
TEST(ConstantsPass, AMainGuiGetsTheReservedConstantsAndKeepsTheirNamesFree)
{
    TestBuilder builder;
    bool result = false;
    EXPECT_EQ("", builder.Constants("", true, &result));
    EXPECT_TRUE(result);
    const auto& numbers = builder.GetContext().mNumericConstants;
    EXPECT_EQ(numbers, (std::map<std::string, double>{{"FILL", 0},
                                                      {"PH", 0},
                                                      {"PW", 0},
                                                      {"PXB", 0},
                                                      {"PXE", 0},
                                                      {"PYB", 0},
                                                      {"PYE", 0},
                                                      {"SOUND_DESIGN_MODE", 0},
                                                      {"__HOSTED__", 0}}));

    // A new name may neither contain nor be contained in a declared one. The message gives the new
    // name first, then the partner, here the first match in the sorted table: P is part of PH, PW
    // and the four PX and PY names, and PH is reported.
    const std::pair<const char*, const char*> refused[] = {
        {R"(<double name="W" value="1"/>)", "Conflict in constant names (one is a substring of the other): W vs PW "},
        {R"(<double name="X" value="1"/>)", "Conflict in constant names (one is a substring of the other): X vs PXB "},
        {R"(<double name="P" value="1"/>)", "Conflict in constant names (one is a substring of the other): P vs PH "},
        {R"(<double name="HOSTED" value="1"/>)",
         "Conflict in constant names (one is a substring of the other): HOSTED vs __HOSTED__ "},
    };
    for (const auto& [body, message] : refused)
    {
        SCOPED_TRACE(body);
        TestBuilder fresh;
        EXPECT_EQ(message, fresh.Constants(body));
    }
}

TEST(ConstantsPass, DeclarationsAreCheckedInDocumentOrder)
{
    // Names are substituted inside longer text (a later test turns S1_y into x_y), so an overlap
    // would be ambiguous and is refused in both directions: QUEUE after Q, and TX after TXT. A
    // second A is refused even with ignore-if-exists="true"; the value that skips a repeat in
    // these tests is "1". Colours have a message of their own. An empty name falls under the rule
    // for the first character. BLOCK is refused as a part of BLOCK_IDX, BLOCK_IDX2 because it
    // contains it.
    const std::pair<const char*, const char*> cases[] = {
        {R"(<double name="Q" value="1"/><double name="QUEUE" value="2"/>)",
         "Conflict in constant names (one is a substring of the other): QUEUE vs Q "},
        {R"(<double name="A" value="1"/><double name="A" value="2"/>)",
         "Conflict in constant names (one is a substring of the other): A vs A "},
        {R"(<double name="A" value="1"/><double name="A" value="2" ignore-if-exists="true"/>)",
         "Conflict in constant names (one is a substring of the other): A vs A "},
        {R"(<string name="TXT" value="1"/><string name="TX" value="2"/>)",
         "Conflict in constant names (one is a substring of the other): TX vs TXT "},
        {R"(<color name="RED" value="ff0000ff"/><color name="RE" value="ff0000ff"/>)",
         "Conflict in color constant names (one is a substring of the other): RE vs RED "},
        {R"(<double name="-1" value="1"/>)", "Constants can't begin with a '-' or a number: -1"},
        {R"(<double name="2X" value="1"/>)", "Constants can't begin with a '-' or a number: 2X"},
        {R"(<double name="" value="1"/>)", "Constants can't begin with a '-' or a number: "},
        {R"(<double value="1"/>)", "Attribute (name) required not defined"},
        {R"(<double name="A"/>)", "Attribute (value) required not defined"},
        {R"(<color name="A"/>)", "Attribute (value) required not defined"},
        {R"(<string name="BLOCK" value="x"/>)", "Constant BLOCK conflicts with macro BLOCK_IDX reserved by ParamBlockSelector."},
        {R"(<string name="BLOCK_IDX2" value="x"/>)",
         "Constant BLOCK_IDX2 conflicts with macro BLOCK_IDX reserved by ParamBlockSelector."},
        {R"(<xmlfile/>)", "Attribute (filename) required not defined"},
        {R"(<xmlfile filename="no-such-constants-file.xml"/>)",
         "Node (rootnode in file no-such-constants-file.xml) required not defined "},
    };
    for (const auto& [body, message] : cases)
    {
        SCOPED_TRACE(body);
        TestBuilder builder;
        EXPECT_EQ(message, builder.Constants(body, false));
    }
    // A value may use only the constants declared before it.
    TestBuilder later;
    EXPECT_NE(later.Constants(R"(<double name="A" value="B*2"/><double name="B" value="1"/>)", false)
                  .find("Unknown character in expression B*2"),
              std::string::npos);
}

TEST(ConstantsPass, ValuesTheirSkipsAndTheSpecialStrings)
{
    TestBuilder builder;
    // The elements are read in order: NEXT can use _A because _A stands before it, and S2 can use
    // S1. As a value, __SKIN__ is plain text; it has its special meaning as a name.
    EXPECT_EQ("", builder.Constants(R"(
        <double name="_A" value="2*3"/><double name="NEXT" value="_A+1"/>
        <double name="_A" value="9" ignore-if-exists="1"/>
        <string name="S1" value="x"/><string name="S2" value="S1_y"/>
        <string name="SKIN_TEXT" value="__SKIN__"/>
        <color name="red" value="ff102030"/>
        <string name="__SKIN__" value="dark"/>)"));
    const UIBuilderContext& context = builder.GetContext();
    // 2*3 gives 6, and the later _A with value 9 is skipped by ignore-if-exists="1" instead of
    // being refused or replacing it. NEXT is then 6+1.
    EXPECT_EQ(6, context.mNumericConstants.at("_A"));
    EXPECT_EQ(7, context.mNumericConstants.at("NEXT"));
    EXPECT_EQ("x_y", context.mStringConstants.at("S2"));
    EXPECT_EQ("__SKIN__", context.mStringConstants.at("SKIN_TEXT"));
    EXPECT_EQ(0xff102030u, context.mColorConstants.at("red").getARGB());
    // A string named __SKIN__ is not stored as a constant. It sets the skin in the context and in
    // the image manager, so both must agree.
    EXPECT_EQ("dark", context.mCurrentSkin);
    EXPECT_EQ("dark", NorvaneImageManager::GetInstance()->GetSkin());
    EXPECT_EQ(0u, context.mStringConstants.count("__SKIN__"));
    // The image manager is a single shared instance, so the skin is cleared here; otherwise it
    // would still be set for the tests that run after this one in the same process.
    NorvaneImageManager::GetInstance()->SetSkin("");

    // An unknown element stops the pass: what follows it is not declared.
    bool result = true;
    EXPECT_EQ("", builder.Constants(R"(<double name="C1" value="1"/><int name="D1" value="1"/><double name="E1" value="1"/>)",
                                    false, &result));
    // result started as true, so false here was written by the pass. The error text is empty: an
    // unknown element ends the pass through its return value, not by an exception, and C1,
    // declared before it, stays.
    EXPECT_FALSE(result);
    EXPECT_EQ(1u, context.mNumericConstants.count("C1"));
    EXPECT_EQ(0u, context.mNumericConstants.count("E1"));
}

TEST(ConstantsPass, ParameterBoundConstantsTakeTheValueOfTheCurrentItem)
{
    TestBuilder builder;
    builder.mItems = 3;
    builder.mIndex = 1;
    builder.mValueText = "medium";
    // With 3 items and index 1 the second v child counts: 2*10 is evaluated to 20 for DEPTH, and
    // LABEL becomes b. __SIZE__ needs no v children. It may be declared twice without a conflict,
    // and it is not put into the string table.
    EXPECT_EQ("", builder.Constants(R"(
        <double name="DEPTH" param="5"><v val="10"/><v val="2*10"/><v val="30"/></double>
        <string name="LABEL" param="5"><v val="a"/><v val="b"/><v val="c"/></string>
        <string name="__SIZE__" param="7"/>
        <string name="__SIZE__" param="7"/>)"));
    const UIBuilderContext& context = builder.GetContext();
    EXPECT_EQ(20, context.mNumericConstants.at("DEPTH"));
    EXPECT_EQ("b", context.mStringConstants.at("LABEL"));
    EXPECT_EQ(7, context.mSizeParamId);
    EXPECT_EQ("medium", context.mSizeText);
    EXPECT_EQ(0u, context.mStringConstants.count("__SIZE__"));
    ASSERT_NE(nullptr, builder.mSizeParamController);
    // Two temporary controllers, then the size parameter's, made once.
    EXPECT_EQ(3, builder.mCreated);

    builder.mItems = 4;
    EXPECT_EQ("Number of values node of constant EXTRA doesn't match with nb of discrete values of param 5 : 3 vs 4 ",
              builder.Constants(R"(<double name="EXTRA" param="5"><v val="1"/><v val="2"/><v val="3"/></double>)"));
    // The count matches now, 4 and 4, so the check of the values is reached. The first v has no
    // val and is refused although the current item is the second one.
    EXPECT_EQ("Attribute (val) required not defined",
              builder.Constants(R"(<string name="FOURTH" param="5"><v/><v val="2"/><v val="3"/><v val="4"/></string>)"));
}

TEST(ConstantsPass, AConstantsFileIsReadThroughTheResources)
{
    const std::filesystem::path folder =
        std::filesystem::temp_directory_path() / ("constants-file-" + std::to_string(::getpid()));
    std::filesystem::create_directories(folder);
    // The temporary stream is destroyed at the end of the statement, which flushes and closes the
    // file before the builder reads it. This file includes more2.xml in turn, so DEEPER arrives
    // from two levels down.
    std::ofstream(folder / "more.xml") << R"(<rootnode><constants><double name="FROM_FILE" value="4"/>
        <xmlfile filename="more2.xml"/></constants></rootnode>)";
    std::ofstream(folder / "more2.xml") << R"(<rootnode><constants><string name="DEEPER" value="x"/></constants></rootnode>)";
    auto* resources = Norvane::Resources::GetInstance();
    const std::string previous = resources->GetResourcesFolder();
    resources->SetResourcesFolder(folder.string() + "/");
    TestBuilder builder;
    // FROM_FILE is usable right after the xmlfile element: the file's constants are added at the
    // place of the include, so AFTER is 4+1.
    EXPECT_EQ("", builder.Constants(R"(<xmlfile filename="more.xml"/><double name="AFTER" value="FROM_FILE+1"/>)"));
    // The folder goes back before the lookups below. at() throws when a constant is missing, and
    // that would end the test with the shared resources still pointing at the temporary folder.
    resources->SetResourcesFolder(previous);
    std::filesystem::remove_all(folder);
    EXPECT_EQ(5, builder.GetContext().mNumericConstants.at("AFTER"));
    EXPECT_EQ("x", builder.GetContext().mStringConstants.at("DEEPER"));
}

TEST(ConstantsPass, ConstantsFilesThatIncludeThemselvesOrGoTooDeepAreRefused)
{
    const std::filesystem::path folder =
        std::filesystem::temp_directory_path() / ("constants-loop-" + std::to_string(::getpid()));
    std::filesystem::create_directories(folder);
    const auto write = [&](const std::string& inName, const std::string& inBody) {
        std::ofstream(folder / inName) << "<rootnode><constants>" + inBody + "</constants></rootnode>";
    };
    write("self.xml", R"(<xmlfile filename="self.xml"/>)");
    write("a.xml", R"(<xmlfile filename="b.xml"/>)");
    // The path ./a.xml differs in spelling from a.xml, yet the loop has to be found: the expected
    // message names the file as a.xml in the same folder both times.
    write("b.xml", R"(<xmlfile filename="./a.xml"/>)");
    // A chain of distinct files, deep17.xml the deepest.
    for (int level = 1; level <= 17; ++level)
        write("deep" + std::to_string(level) + ".xml",
              level < 17 ? R"(<xmlfile filename="deep)" + std::to_string(level + 1) + R"(.xml"/>)"
                         : std::string(R"(<double name="DEEPEST" value="1"/>)"));
    // Including a file twice in a row is no loop, since the first include has ended when the
    // second begins. leaf.xml needs ignore-if-exists for this; without it the second LEAF would
    // conflict with the first.
    write("twice.xml", R"(<xmlfile filename="leaf.xml"/><xmlfile filename="leaf.xml"/>)");
    write("leaf.xml", R"(<double name="LEAF" value="2" ignore-if-exists="1"/>)");
    auto* resources = Norvane::Resources::GetInstance();
    const std::string previous = resources->GetResourcesFolder();
    resources->SetResourcesFolder(folder.string() + "/");
    const std::string base = folder.string() + "/";

    struct Case
    {
        const char* mFile;
        std::string mError;
    };
    // The loop messages list the chain of files from the first to the repeated one. deep1.xml
    // starts a chain of 17 files and is refused at deep17.xml; deep2.xml starts one of 16, which
    // is still allowed.
    const Case cases[] = {
        {"self.xml", "Constants file " + base + "self.xml includes itself: " + base + "self.xml > " + base + "self.xml "},
        {"a.xml", "Constants file " + base + "a.xml includes itself: " + base + "a.xml > " + base + "b.xml > " + base +
                      "a.xml "},
        {"deep1.xml", "Constants file " + base + "deep17.xml: constants files include each other more than 16 levels deep "},
        {"deep2.xml", ""},
        {"twice.xml", ""},
    };
    // One builder serves all the cases. If deep1.xml had declared DEEPEST before being refused,
    // the deep2.xml case would fail with a conflict of DEEPEST with itself.
    TestBuilder builder;
    for (const Case& c : cases)
        EXPECT_EQ(c.mError, builder.Constants(R"(<xmlfile filename=")" + std::string(c.mFile) + R"("/>)", false))
            << c.mFile;
    // The refused files left nothing behind: the same builder still reads files.
    EXPECT_EQ(1, builder.GetContext().mNumericConstants.at("DEEPEST"));
    EXPECT_EQ(2, builder.GetContext().mNumericConstants.at("LEAF"));
    resources->SetResourcesFolder(previous);
    std::filesystem::remove_all(folder);
}

TEST(StylesPass, PlainAndDerivedStylesTakeTheirAttributesOnce)
{
    TestBuilder builder;
    builder.GetContext().mStringConstants = {{"IDX", "3"}, {"NAMED", "fromConstant"}};
    // A plain style is kept as written, so S1 still has col_IDX and its title. A derived style is
    // a merged copy: S2 takes a from S1, puts its own b=2 over b=1, gets IDX replaced (col_3) and
    // loses the title. S3 builds on the merged S2. The name of a style passes through the
    // constants as well, so NAMED is stored as fromConstant while its title attribute stays.
    EXPECT_EQ("", builder.Styles(R"(
        <predefined-style title="S1" a="1" b="1" c="col_IDX"/>
        <predefined-style title="S2:S1" b="2" d="2"/>
        <predefined-style title="S3:S2" d="3"/>
        <predefined-style title="NAMED" a="9"/>)"));
    const struct
    {
        const char* mStyle;
        const char* mA;
        const char* mB;
        const char* mC;
        const char* mD;
        const char* mTitle;
    } expected[] = {
        {"S1", "1", "1", "col_IDX", "-", "S1"}, // as written, read later with the constants
        {"S2", "1", "2", "col_3", "2", "-"},
        {"S3", "1", "2", "col_3", "3", "-"},
        {"fromConstant", "9", "-", "-", "-", "NAMED"},
    };
    for (const auto& style : expected)
    {
        SCOPED_TRACE(style.mStyle);
        EXPECT_EQ(style.mA, builder.StyleAttribute(style.mStyle, "a"));
        EXPECT_EQ(style.mB, builder.StyleAttribute(style.mStyle, "b"));
        EXPECT_EQ(style.mC, builder.StyleAttribute(style.mStyle, "c"));
        EXPECT_EQ(style.mD, builder.StyleAttribute(style.mStyle, "d"));
        EXPECT_EQ(style.mTitle, builder.StyleAttribute(style.mStyle, "title"));
    }
    EXPECT_EQ(4u, builder.GetContext().mPredefinedStyles.size());

    // The same builder goes on, so S1, S2 and S3 exist for these cases. The title is split at its
    // first colon: A:S1:S2 looks for a base called S1:S2. An array needs a predefined-styles child
    // even when its replace element is complete.
    const std::pair<const char*, const char*> refused[] = {
        {R"(<predefined-style title="Big:Base"/>)", "Style    Base not found in predefined styles so Big can't inherits from"},
        {R"(<predefined-style title="A:S1:S2"/>)", "Style    S1:S2 not found in predefined styles so A can't inherits from"},
        {R"(<predefined-style title="S1"/>)", "Style    S1 already found    in predefined styles"},
        {R"(<predefined-style title="S2:S3"/>)", "Style    S2 already found    in predefined styles"},
        {R"(<predefined-style a="1"/>)", "Attribute (title) required not defined"},
        {R"(<style title="X"/>)", "predefined-styles    - Node not existing    style"},
        {R"(<predef-xml-file/>)", "Attribute (filename) required not defined"},
        {R"(<array><replace src="IDX" from="1" to="2"/></array>)", "Node (predefined-styles) required not defined "},
    };
    for (const auto& [body, message] : refused)
    {
        SCOPED_TRACE(body);
        EXPECT_EQ(message, builder.Styles(body));
    }
    // A missing style file is passed over after the resources search's warning.
    EXPECT_EQ("", builder.Styles(R"(<predef-xml-file filename="no-such-styles.xml"/>)"));
}

TEST(StylesPass, LoopsAndAliasBlocksDeclareOneStylePerRound)
{
    TestBuilder builder;
    builder.GetContext().mStringConstants = {{"ROW", "-"}};
    // Both bounds of a loop count, so there are 3 knobs, 2 rows and 2 times 2 cells, 9 styles in
    // all. Only the loop name is replaced in an attribute: K*10 becomes the text 1*10 and is not
    // calculated. In cell_K_J:knob_J the base is found after the replacement, so cell_1_2 inherits
    // the size 2*10 of knob_2.
    EXPECT_EQ("", builder.Styles(R"(
        <for src="K" from="1" to="3"><predefined-style title="knob_K" size="K*10"/></for>
        <array><replace src="ROW" from="a" to="b"/>
          <predefined-styles><predefined-style title="row_ROW" v="ROW"/></predefined-styles></array>
        <for src="K" from="1" to="2"><for src="J" from="1" to="2"><predefined-style title="cell_K_J:knob_J"/></for></for>)"));
    EXPECT_EQ("1*10", builder.StyleAttribute("knob_1", "size"));
    EXPECT_EQ("3*10", builder.StyleAttribute("knob_3", "size"));
    EXPECT_EQ("a", builder.StyleAttribute("row_a", "v"));
    EXPECT_EQ("b", builder.StyleAttribute("row_b", "v"));
    EXPECT_EQ("2*10", builder.StyleAttribute("cell_1_2", "size"));
    EXPECT_EQ(9u, builder.GetContext().mPredefinedStyles.size());
    // The loop constants are gone after their loops.
    EXPECT_EQ(0u, builder.GetContext().mStringConstants.count("K"));
    EXPECT_EQ(0u, builder.GetContext().mNumericConstants.count("K"));

    // The limit counts rounds as well as elements. The inner loop is empty, but 200 times 2000 is
    // 400000 rounds, over the 200000 allowed.
    EXPECT_NE(builder.Styles(R"(<for src="K" from="1" to="200"><for src="J" from="1" to="2000"/></for>)")
                  .find("The templates expand to more than 200000 elements and loop rounds"),
              std::string::npos);
}

TEST(StylesPass, CopiedStylesOutliveTheDocumentsTheyCameFrom)
{
    TestBuilder builder;
    builder.GetContext().mStringConstants = {{"ROW", "-"}};
    {
        std::string text = R"(<predefined-styles><predefined-style title="Base" colour="red" size="2"/>
            <predefined-style title="Big:Base" size="4"/>
            <for src="K" from="1" to="1"><predefined-style title="looped" size="K"/></for>
            <array><replace src="ROW" from="1" to="1"/><predefined-styles><predefined-style title="arrayed" size="ROW"/></predefined-styles></array>
            </predefined-styles>)";
        // rapidxml parses the text in place, so the nodes point into this string. The optional
        // lets the test destroy the document at a chosen moment and build the next one in the same
        // storage. Run is not used here because it would keep the document alive.
        std::optional<rapidxml::xml_document<char>> document(std::in_place);
        document->parse<0>(text.data());
        builder.BuildPredefinedStylesNode(document->first_node());
        // Base is a pointer into the document and must leave the table before the document goes.
        // Big, looped and arrayed stay, so they have to be copies.
        builder.GetContext().mPredefinedStyles.erase("Base"); // the build forgets the plain style
        // Another document takes the released one's place and memory.
        document.reset();
        // A style that still pointed into the old text would now read X, or one of the 200
        // elements parsed below into the reused memory.
        std::fill(text.begin(), text.end(), 'X');
        document.emplace();
        std::string other = "<r>";
        for (int i = 0; i < 200; ++i)
            other += R"(<e colour="zzz" size="9" a="b" c="d"/>)";
        other += "</r>";
        document->parse<0>(other.data());
    }
    EXPECT_EQ("red", builder.StyleAttribute("Big", "colour"));
    EXPECT_EQ("4", builder.StyleAttribute("Big", "size"));
    EXPECT_EQ("1", builder.StyleAttribute("looped", "size"));
    EXPECT_EQ("1", builder.StyleAttribute("arrayed", "size"));

    // A derived style leaves its declaring element whole, so that it can be undeclared.
    uitest::XmlFragment derived(R"(<predefined-style title="Small:Big" size="1"/>)");
    builder.DeclarePredefinedStyle(derived.Node());
    EXPECT_EQ("1", builder.StyleAttribute("Small", "size"));
    // Only the element is handed over, so the name to drop has to come from its title, Small:Big.
    builder.UndeclarePredefinedStyle(derived.Node());
    EXPECT_EQ(0u, builder.GetContext().mPredefinedStyles.count("Small"));
}

TEST(StylesPass, AStyleFileDeclaresItsStylesAndMayNotNameItselfForever)
{
    const std::filesystem::path folder =
        std::filesystem::temp_directory_path() / ("styles-file-" + std::to_string(::getpid()));
    std::filesystem::create_directories(folder);
    std::ofstream(folder / "styles.xml")
        << R"(<rootnode><predefined-styles><predefined-style title="FromFile" size="5"/></predefined-styles></rootnode>)";
    std::ofstream(folder / "loop.xml")
        << R"(<rootnode><predefined-styles><predef-xml-file filename="loop.xml"/></predefined-styles></rootnode>)";
    std::ofstream(folder / "broken.xml") << R"(<notroot/>)";
    auto* resources = Norvane::Resources::GetInstance();
    const std::string previous = resources->GetResourcesFolder();
    resources->SetResourcesFolder(folder.string() + "/");
    TestBuilder builder;
    EXPECT_EQ("", builder.Styles(R"(<predef-xml-file filename="styles.xml"/>)"));
    EXPECT_EQ("5", builder.StyleAttribute("FromFile", "size"));
    EXPECT_EQ("Style    FromFile already found    in predefined styles",
              builder.Styles(R"(<predef-xml-file filename="styles.xml"/>)"));
    // A style file that names itself is stopped by the depth limit; the check looks for that part
    // of the message alone.
    EXPECT_NE(builder.Styles(R"(<predef-xml-file filename="loop.xml"/>)").find("more than 16 levels deep"),
              std::string::npos);
    EXPECT_EQ("Node (rootnode in file " + folder.string() + "/broken.xml) required not defined ",
              builder.Styles(R"(<predef-xml-file filename="broken.xml"/>)"));
    resources->SetResourcesFolder(previous);
    std::filesystem::remove_all(folder);
}
