/*
 * Checks how constants in parameter XML become name-to-value maps, how block index markers expand,
 * and how many VST parameters a "vst" node stands for. Most tests walk a table: a row gives an XML
 * fragment or a text, and the exact error text, empty when the call should succeed. Constants are
 * parsed before counting, because a block's repeat count may be an expression that names them. The
 * counting tests share a fixture that points the process-wide resources object at a data folder,
 * where included files are looked up, and resets it afterwards.
 */
#include "LoaderTestTools.h"
#include "ParamsTestLog.h"

#include "NorvaneProcessor/ContentConstants.h"
#include "NorvaneProcessor/ContentLoader.h"
#include "Resources.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <unistd.h>

using namespace Norvane::WrapperLib;
using ::testing::ElementsAre;
using ::testing::EndsWith;
using ::testing::MatchesRegex;
using ::testing::Pair;
using ::testing::StartsWith;

using Doubles = std::map<std::string, double>;
using Strings = std::map<std::string, std::string>;

TEST(ContentConstants, ConstantsNodeTable)
{
    // One row is one document. An empty mError means the parse must succeed and fill both maps
    // exactly as given; otherwise the maps of the row are not looked at.
    struct Case
    {
        std::string mConstants; // children of "constants"
        Doubles mDoubles;
        Strings mStrings;
        std::string mError;
    };
    // Constants are evaluated in document order: NB_OSC is 3, so "NB_OSC*2" gives 6. A name
    // conflicts with an earlier one of its kind when either contains the other, wherever it sits:
    // OSC starts OSC_LEVEL and LEVEL ends it. An equal name is the extreme case, which
    // ignore-if-exists lets pass with the first value kept, but just for "1", not for "true".
    const Case cases[] = {
        {R"(<double name="NB_OSC" value="3"/><double name="NB_VOICES" value="NB_OSC*2"/>)",
         {{"NB_OSC", 3}, {"NB_VOICES", 6}}, {}, ""},
        {R"(<double name="OSC" value="1"/><double name="OSC_LEVEL" value="2"/>)", {}, {},
         "Conflict in constant names (one is a substring of the other): OSC_LEVEL vs OSC "},
        {R"(<string name="LEVEL" value="a"/><string name="OSC_LEVEL" value="b"/>)", {}, {},
         "Conflict in constant names (one is a substring of the other): OSC_LEVEL vs LEVEL "},
        // Kinds are separate name spaces; string values are kept as written.
        {R"(<double name="OSC" value="1"/><string name="OSC_LEVEL" value="1+2"/>)", {{"OSC", 1}},
         {{"OSC_LEVEL", "1+2"}}, ""},
        {R"(<double name="GAIN" value="1"/><double name="GAIN" value="2"/>)", {}, {},
         "Conflict in constant names (one is a substring of the other): GAIN vs GAIN "},
        {R"(<double name="GAIN" value="1"/><double name="GAIN" value="2" ignore-if-exists="1"/>)", {{"GAIN", 1}}, {},
         ""},
        {R"(<double name="GAIN" value="1"/><double name="GAIN" value="2" ignore-if-exists="true"/>)", {}, {},
         "Conflict in constant names (one is a substring of the other): GAIN vs GAIN "},
        {R"(<string name="V" value="1.0.0"/><string name="V" value="2.0.0" ignore-if-exists="1"/>)", {},
         {{"V", "1.0.0"}}, ""},
        // The ignored duplicate is not even evaluated.
        {R"(<double name="GAIN" value="1"/><double name="GAIN" value="(" ignore-if-exists="1"/>)", {{"GAIN", 1}}, {},
         ""},
        {R"(<double name="2X" value="1"/>)", {}, {}, "Constants can't begin with a '-' or a number: 2X"},
        {R"(<string name="-X" value="1"/>)", {}, {}, "Constants can't begin with a '-' or a number: -X"},
        {R"(<double name="" value="1"/>)", {}, {}, "Constants can't begin with a '-' or a number: "},
        {R"(<double value="1"/>)", {}, {}, "Attribute (name) required not defined"},
        {R"(<string name="S"/>)", {}, {}, "Attribute (value) required not defined"},
        {R"(<double name="X" value="Y*2"/>)", {}, {}, "Unknown character in expression Y*2"},
        {R"(<double name="X" value="1+"/>)", {}, {}, "Unexpected end of expression 1+"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.mConstants);
        XmlText xml("<rootnode><constants>" + c.mConstants + "</constants></rootnode>");
        ContentLoader loader;
        // Starts as false so that an unexpected exception, which skips the assignment, also fails
        // the check of the result below.
        bool result = false;
        EXPECT_EQ(ErrorOf([&] { result = loader.ParseConstants(xml.Root()); }), c.mError);
        if (c.mError.empty())
        {
            EXPECT_TRUE(result);
            EXPECT_EQ(loader.GetConstants().mDoubleConstants, c.mDoubles);
            EXPECT_EQ(loader.GetConstants().mStringConstants, c.mStrings);
        }
    }
}

TEST(ContentConstants, HostileExpressionsFailInsteadOfExhaustingTheStack)
{
    // Both texts are well formed, with as many closing as opening parentheses in the first, so
    // depth is the one reason to refuse them. An evaluator that went one call deeper per character
    // would need 100000 nested calls.
    for (const std::string& expression :
         {std::string(100000, '(') + "1" + std::string(100000, ')'), std::string(100000, '-') + "1"})
    {
        XmlText xml("<rootnode><constants><double name=\"X\" value=\"" + expression + "\"/></constants></rootnode>");
        ContentLoader loader;
        EXPECT_THAT(ErrorOf([&] { loader.ParseConstants(xml.Root()); }), StartsWith("Expression nested too deeply"));
    }
}

// An unknown node kind is not an exception: ParseConstants returns false and logs a line, which
// leaves the caller to decide whether the load fails.
TEST(ContentConstants, UnknownKindStopsReadingAndKeepsEarlierConstants)
{
    ScopedLogCapture log;
    XmlText xml(R"(<rootnode><constants><double name="A" value="1"/><int name="N" value="2"/>
                   <double name="B" value="3"/></constants></rootnode>)");
    ContentLoader loader;
    loader.GetConstants().mDoubleConstants["OLD"] = 9; // emptied by the read
    EXPECT_FALSE(loader.ParseConstants(xml.Root()));
    // This one comparison proves three things: OLD was cleared, A from before the unknown node was
    // kept, and B after it was not read.
    EXPECT_EQ(loader.GetConstants().mDoubleConstants, (Doubles{{"A", 1}}));
    ASSERT_EQ(log.Entries().size(), 1u);
    EXPECT_EQ(log.Entries()[0].mCategory, "gui");
    EXPECT_EQ(log.Entries()[0].mLevel, "error");
    // The pattern has to match the whole message. The source line is matched as any digits, so
    // edits that move the logging call do not break the test.
    EXPECT_THAT(log.Entries()[0].mMessage,
                MatchesRegex("ContentLoaderConstants\\.cpp:[0-9]+ \\[ "
                             "Norvane::WrapperLib::ContentLoader::ParseConstants \\] "
                             "\\[XML\\] Constants Node not supported in param xml: int title = N"));
}

// The constants node is optional. Without it, or with no children in it, the parse still succeeds
// and still clears what an earlier parse left.
TEST(ContentConstants, MissingOrEmptyConstantsNode)
{
    for (const char* text : {"<rootnode/>", "<rootnode><constants/></rootnode>"})
    {
        XmlText xml(text);
        ContentLoader loader;
        loader.GetConstants().mDoubleConstants["OLD"] = 9;
        EXPECT_TRUE(loader.ParseConstants(xml.Root()));
        EXPECT_TRUE(loader.GetConstants().mDoubleConstants.empty());
    }
}

TEST(ContentConstants, FindNameOverlapTable)
{
    // The values in mKeys play no part, so they are 0. mOther is the key reported as overlapping,
    // empty when there is none.
    struct Case
    {
        std::string mName;
        Doubles mKeys;
        bool mFound;
        std::string mOther;
    };
    // Overlap works both ways: Gain is inside Gain2, and Ga is inside Gain. The empty name is a
    // substring of any key, so it overlaps with the first one.
    const Case cases[] = {
        {"Gain", {{"Gain2", 0}, {"Pan", 0}}, true, "Gain2"},
        {"Gain", {{"Ga", 0}, {"Pan", 0}}, true, "Ga"},
        {"Gain", {{"Pan", 0}}, false, ""},
        {"Gain", {}, false, ""},
        {"Gain", {{"AGain", 0}, {"Gain", 0}}, true, "AGain"}, // the first key in ascending order
        {"", {{"Pan", 0}}, true, "Pan"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.mName);
        // A value left from before must not survive: the call has to clear the output when nothing
        // overlaps, as the rows with mFound false expect.
        std::string other = "stale";
        EXPECT_EQ(FindNameOverlap(c.mName, c.mKeys, other), c.mFound);
        EXPECT_EQ(other, c.mOther);
    }
}

TEST(ContentConstants, ExpandBlockIndicesTable)
{
    // mOffset is added to the index found in mFullName. When mError is set, mResult stays empty
    // because the exception comes before the assignment.
    struct Case
    {
        std::string mText;
        std::string mFullName;
        int mOffset;
        std::string mResult;
        std::string mError;
    };
    // "IDX_Osc" is replaced by the digits that follow Osc in the full name, plus the offset: Osc2
    // with -1 gives 1, and Osc0 with -1 gives -1, so results below zero are kept. The block name
    // ends at a blank, an underscore, the next "IDX_" or the end of the text, which is why
    // "IDX_OscIDX_Filter" gives "21". 99999999999 does not fit an int and is refused instead of
    // wrapping.
    const Case cases[] = {
        {"Osc IDX_Osc cutoff of filter IDX_Filter", "Osc2_Filter1_Cutoff", 0, "Osc 2 cutoff of filter 1", ""},
        {"IDX_Osc", "Osc2_Filter1_Cutoff", -1, "1", ""},
        {"IDX_Osc", "Osc0_Level", -1, "-1", ""},
        {"IDX_OscIDX_Filter", "Osc2_Filter1_Cutoff", 0, "21", ""},
        {"IDX_Osc_x", "Layer1_Osc12_P", 0, "12_x", ""},
        {"IDX_Osc", "Osc_Osc3_P", 0, "3", ""}, // an occurrence without a digit is passed over
        {"no index", "Osc2_P", 0, "no index", ""},
        {"IDX_Osc", "Osc_Cutoff", 0, "", "Couldn't find idx in block Osc for parameter Osc_Cutoff"},
        {"IDX_ level", "Osc2_Cutoff", 0, "", "Empty block name in 'IDX_ level' for parameter Osc2_Cutoff"},
        {"IDX_Osc", "Osc99999999999_P", 0, "",
         "Block index out of range in block Osc for parameter Osc99999999999_P"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.mText + " / " + c.mFullName);
        std::string result;
        EXPECT_EQ(ErrorOf([&] { result = ContentLoader::ExpandBlockIndices(c.mText, c.mFullName, c.mOffset); }),
                  c.mError);
        EXPECT_EQ(result, c.mResult);
    }
}

class CountParametersTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        Norvane::Resources::GetInstance()->SetResourcesFolder(std::string(BRISQUEL_TEST_DATA_DIR) + "/loader/");
    }
    // The resources object outlives the fixture, so a folder left set would leak into later tests.
    void TearDown() override { Norvane::Resources::GetInstance()->SetResourcesFolder(""); }

    // Counts the "vst" child of a "rootnode" text, with its constants.
    static int32_t Count(const std::string& inRootText)
    {
        // The document stays alive for the whole count, since the node passed to CountParameters
        // belongs to it. The counts per block are dropped here; a test that needs them has to make
        // the calls itself.
        XmlText xml(inRootText);
        ContentLoader loader;
        loader.ParseConstants(xml.Root());
        ContentLoader::BlockParamCounts counts;
        return ContentLoader::CountParameters(xml.Root()->first_node("vst"), counts, loader.GetConstants());
    }
};

TEST_F(CountParametersTest, BlocksAreRepeatedAndEveryBlockIsRecorded)
{
    XmlText xml(R"(<rootnode>
        <constants><double name="NB_OSC" value="3"/><double name="NB_VOICES" value="NB_OSC*2"/></constants>
        <vst>
            <param name="Volume"/>
            <block name="Voice" nbblock="NB_VOICES + 1">
                <param name="A"/><param name="B"/>
                <block name="Env" nbblock="2"><param name="Attack"/></block>
            </block>
            <block name="Unused" nbblock="0"><param name="X"/></block>
        </vst></rootnode>)");
    ContentLoader loader;
    ASSERT_TRUE(loader.ParseConstants(xml.Root()));
    ContentLoader::BlockParamCounts counts;
    ContentLoader::XmlNode* vst = xml.Root()->first_node("vst");
    // NB_VOICES is 6, so Voice repeats 7 times. One repetition holds A, B and two Attack, which is
    // 4, so the total is 1 + 7 * 4 = 29.
    EXPECT_EQ(ContentLoader::CountParameters(vst, counts, loader.GetConstants()), 1 + 7 * (2 + 2 * 1));

    ContentLoader::XmlNode* voice = vst->first_node("block");
    ContentLoader::XmlNode* unused = voice->next_sibling("block");
    // The map is keyed by node and holds the size of one repetition, not the product with nbblock:
    // Voice has 4 rather than 28, and Unused has 1 although it repeats zero times. The "vst" node
    // itself holds the full total.
    EXPECT_THAT(counts, ::testing::UnorderedElementsAre(Pair(vst, 29), Pair(voice, 4),
                                                        Pair(voice->first_node("block"), 1), Pair(unused, 1)));
}

TEST_F(CountParametersTest, IncludedFilesAreCountedAndMissingOnesAddNothing)
{
    ScopedLogCapture log;
    // The included file holds 5 parameters. It counts once directly and twice inside the block,
    // giving 15, and the file that cannot be found adds 0 without an error.
    EXPECT_EQ(Count(R"(<rootnode><vst>
        <xmlfile_parameters filename="included_params.xml"/>
        <block name="Twice" nbblock="2"><xmlfile_parameters filename="included_params.xml"/></block>
        <xmlfile_parameters filename="no_such_file.xml"/>
        </vst></rootnode>)"),
              5 + 2 * 5);
}

TEST_F(CountParametersTest, RefusedCounts)
{
    struct Case
    {
        std::string mVst;
        std::string mError;
    };
    // Counts are cut towards zero, so 0-2.5 becomes -2. The limit of 60000 is applied at each
    // level to the running product: 1000 inside A is accepted, and the refusal comes at vst with
    // 1000 * 1000. With 70000 in B the limit is already passed inside A, so the error names A.
    const Case cases[] = {
        {R"(<block name="Osc" nbblock="-1"><param name="P"/></block>)", "Bad nbblock in block Osc: -1"},
        {R"(<block nbblock="0-2.5"><param name="P"/></block>)", "Bad nbblock in block : -2"},
        {R"(<block name="Osc"><param name="P"/></block>)", "Attribute (nbblock) required not defined"},
        {R"(<block name="Osc" nbblock="N"/>)", "Unknown character in expression N"},
        // Not a number, or beyond int32: the count wraps to the most negative int and is refused.
        {R"(<block name="Osc" nbblock="1/0"/>)", "Bad nbblock in block Osc: -2147483648"},
        {R"(<block name="Osc" nbblock="3000000000"/>)", "Bad nbblock in block Osc: -2147483648"},
        // Counts that no identifier range can hold are refused before anything is read.
        {R"(<block name="Osc" nbblock="2000000000"><param name="P"/></block>)",
         "Too many parameters in vst: 2000000000 (at most 60000)"},
        {R"(<block name="A" nbblock="1000"><block name="B" nbblock="1000"><param name="P"/></block></block>)",
         "Too many parameters in vst: 1000000 (at most 60000)"},
        {R"(<block name="A" nbblock="1"><block name="B" nbblock="70000"><param name="P"/></block></block>)",
         "Too many parameters in block A: 70000 (at most 60000)"},
        {R"(<xmlfile_parameters/>)", "Attribute (filename) required not defined"},
        {R"(<xmlfile_parameters filename="include_no_root.xml"/>)", "Node (rootnode) required not defined "},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.mVst);
        EXPECT_EQ(ErrorOf([&] { Count("<rootnode><vst>" + c.mVst + "</vst></rootnode>"); }), c.mError);
    }
}

TEST_F(CountParametersTest, IncludeCycleIsRefused)
{
    // The message holds the full path, whose first part depends on where the test data lies, so
    // its start and its end are checked separately.
    const std::string error =
        ErrorOf([&] { Count(R"(<rootnode><vst><xmlfile_parameters filename="include_cycle_a.xml"/></vst></rootnode>)"); });
    EXPECT_THAT(error, StartsWith("Parameter file includes itself: "));
    EXPECT_THAT(error, EndsWith("/loader/include_cycle_a.xml"));
}

TEST_F(CountParametersTest, AFileIncludedManyTimesIsReadOncePerCount)
{
    // 40 files, each including the next one twice and holding no parameter: read naively that is
    // 2^40 reads, and no count ever grows large enough to stop it.
    const std::filesystem::path folder =
        std::filesystem::temp_directory_path() / ("paramxml_fan_" + std::to_string(::getpid()));
    // The process id in the folder name keeps test processes running at the same time apart.
    std::filesystem::create_directories(folder);
    WriteIncludeFan(folder, 40);
    Norvane::Resources::GetInstance()->SetResourcesFolder(folder.string());

    EXPECT_EQ(Count(R"(<rootnode><vst><param name="P"/><xmlfile_parameters filename="fan0.xml"/></vst></rootnode>)"),
              1);
    // TearDown resets the resources folder but deletes nothing, so the generated files are removed
    // here.
    std::filesystem::remove_all(folder);
}
