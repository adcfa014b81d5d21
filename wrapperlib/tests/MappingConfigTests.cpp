// The mapping configuration "mapping.pref.xml": families, their pages of destinations and the
// per-index data (conditions, layouts, links, names, displays, bipolar names).
#include "LoaderTestTools.h"
#include "ParamsTestLog.h"

#include "Params/InstrumentIds.h"
#include "Params/ParamMappingMgr.h"
#include "Resources.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>
#include <vector>

using namespace Norvane::WrapperLib;
using ::testing::ElementsAre;
using ::testing::ElementsAreArray;
using ::testing::HasSubstr;
using ::testing::IsEmpty;

namespace fs = std::filesystem;

namespace {

// The macro must come from the build as a string literal.
const std::string kProductResources = BRISQUEL_PRODUCT_RESOURCES_DIR;

// A resources folder of its own holding one mapping file, and a manager that read it.
class MappingConfigTest : public ::testing::Test
{
protected:
    // The process id keeps test processes running at the same time apart, and the counter keeps
    // the fixtures of one process apart, so no test finds a file left by another.
    MappingConfigTest()
    {
        static std::atomic<int> sCounter{0};
        mFolder = fs::temp_directory_path() /
                  ("mapping_config_tests_" + std::to_string(::getpid()) + "_" + std::to_string(sCounter++));
        fs::create_directories(mFolder);
        // The resources folder belongs to a singleton shared by the whole process. The old value
        // is kept so the destructor can put it back; otherwise later tests would look in a deleted
        // folder.
        mPreviousFolder = Norvane::Resources::GetInstance()->GetResourcesFolder();
        Norvane::Resources::GetInstance()->SetResourcesFolder(mFolder.string());
    }
    ~MappingConfigTest() override
    {
        Norvane::Resources::GetInstance()->SetResourcesFolder(mPreviousFolder);
        // Takes the error of a failed removal; the overload without it would throw from this
        // destructor and end the test process.
        std::error_code ignored;
        fs::remove_all(mFolder, ignored);
    }

    // Writes the file (a "rootnode" around the text) and reads it into a new manager.
    bool Read(const std::string& inContent)
    {
        return ReadFile("<rootnode>" + inContent + "</rootnode>");
    }
    // Writes the text as given, for files whose root element is wrong, cut off or absent.
    bool ReadFile(const std::string& inText)
    {
        // The temporary stream is closed at the end of this statement, so the text is on disk
        // before Load opens the file. Opening it also discards the content of an earlier read.
        std::ofstream(mFolder / "mapping.pref.xml") << inText;
        return Load();
    }
    bool Load()
    {
        // Cleared before each read so that Errors() speaks of this one only.
        mLog.Clear();
        return mManager.LoadConfig();
    }

    std::vector<std::string> FamilyNames() const
    {
        std::vector<std::string> names;
        for (const MappingFamily& family : mManager.GetFamilies())
            names.push_back(family.mName);
        return names;
    }
    // at() throws on a bad index, so a family that was not read fails the test instead of causing
    // an access out of bounds.
    const MappingFamily& Family(size_t inIndex) const { return mManager.GetFamilies().at(inIndex); }
    // What the page index means depends on the family's kind: 0 for plain destinations, the
    // instrument index for instruments, the id for slots.
    const std::vector<MappingDest>& Page(size_t inFamily = 0, size_t inPage = 0) const
    {
        return Family(inFamily).mDestinations.at(inPage);
    }
    // Reads the text (inside "rootnode") with a new manager and expects the read to fail with one
    // error that holds the message (any one when it is empty); the families the read left.
    std::vector<MappingFamily> ReadFailing(const std::string& inContent, const std::string& inMessage)
    {
        // A separate manager, so that the returned families come from this text alone and mManager
        // stays as it was.
        ParamMappingMgr fresh;
        std::ofstream(mFolder / "mapping.pref.xml") << "<rootnode>" << inContent << "</rootnode>";
        mLog.Clear();
        EXPECT_FALSE(fresh.LoadConfig()) << inContent;
        // An empty message skips the log check altogether, including the check that there is just
        // one error.
        if (!inMessage.empty())
            EXPECT_THAT(Errors(), ElementsAre(HasSubstr(inMessage))) << inContent;
        // Returned by value because the manager is destroyed when this function ends.
        return fresh.GetFamilies();
    }
    // Takes the same index as the pages (slot id or instrument index, 0 for plain destinations),
    // but the table belongs to the manager and is shared by its families.
    const InstrumentMappingInfo& Info(size_t inIndex) const { return mManager.GetInstrumentInfo().at(inIndex); }
    // The messages logged at level "error" in category "parameters".
    std::vector<std::string> Errors() const
    {
        std::vector<std::string> errors;
        for (const ScopedLogCapture::Entry& entry : mLog.Entries())
            if (entry.mCategory == "parameters" && entry.mLevel == "error")
                errors.push_back(entry.mMessage);
        return errors;
    }

    fs::path mFolder;
    std::string mPreviousFolder;
    // Records from debug level up, because a missing file is reported as "info"; Errors() does its
    // own filtering.
    ScopedLogCapture mLog{"parameters debug\n"};
    // Built before the constructor's body changes the folder, so the tests depend on LoadConfig
    // asking for the folder at the time of the call.
    ParamMappingMgr mManager;
};

// Gives each condition as "if/param", for example "Sel/Own", so that one list comparison shows
// which conditions were kept and in what order.
std::vector<std::string> ConditionIfs(const MappingDest& inDest)
{
    std::vector<std::string> ifs;
    for (const MappingCondition& condition : inDest.mConditions)
        ifs.push_back(condition.mIf + "/" + condition.mParam);
    return ifs;
}

} // namespace

TEST_F(MappingConfigTest, BlocksPrefixTheNamesOfTheirFamilies)
{
    struct Case
    {
        std::string mContent;
        std::vector<std::string> mNames;
    };
    const std::string dest = "<dest name=\"D\"/>";
    // Nested blocks multiply, with the inner number running fastest: 2 times 2 gives A1_B1_P,
    // A1_B2_P, A2_B1_P, A2_B2_P. A count of 1 adds no number (Macro_Amount), and a count of 0
    // gives no family but is still a successful read.
    const std::vector<Case> cases = {
        {"<block name=\"A\" nbblock=\"2\"><block name=\"B\" nbblock=\"2\"><param name=\"P\" dest_slot=\"current\">" +
             dest + "</param></block></block>",
         {"A1_B1_P", "A1_B2_P", "A2_B1_P", "A2_B2_P"}},
        {"<block name=\"Macro\" nbblock=\"3\"><param name=\"Amount\" dest_slot=\"current\">" + dest + "</param></block>",
         {"Macro1_Amount", "Macro2_Amount", "Macro3_Amount"}},
        {"<block name=\"Macro\" nbblock=\"1\"><param name=\"Amount\" dest_slot=\"current\">" + dest + "</param></block>",
         {"Macro_Amount"}},
        {"<block name=\"Macro\" nbblock=\"0\"><param name=\"Amount\" dest_slot=\"current\">" + dest + "</param></block>",
         {}},
        // An empty name takes the prefix alone; other elements are skipped (but need a name).
        {"<block name=\"Knob\" nbblock=\"2\"><param name=\"\" dest_slot=\"current\">" + dest +
             "</param></block><comment name=\"x\"/><param name=\"Top\" dest_slot=\"current\">" + dest + "</param>",
         {"Knob1", "Knob2", "Top"}},
    };
    for (const Case& c : cases)
    {
        // One manager per row, so the names compared come from this row's text only.
        ParamMappingMgr fresh;
        std::ofstream(mFolder / "mapping.pref.xml") << "<rootnode>" << c.mContent << "</rootnode>";
        EXPECT_TRUE(fresh.LoadConfig()) << c.mContent;
        std::vector<std::string> names;
        for (const MappingFamily& family : fresh.GetFamilies())
            names.push_back(family.mName);
        EXPECT_EQ(names, c.mNames) << c.mContent;
    }
}

TEST_F(MappingConfigTest, FamiliesCarryTheirAttributesKindsAndPages)
{
    // dest_slot is either one of the words "current" and "any" or a whole number, which may be
    // negative. The last two families show the other ways to give destinations: under instruments
    // and under slots.
    ASSERT_TRUE(Read(R"(
        <param name="Def" dest_slot="current"><dest name="A"/><dest name="B"/></param>
        <param name="Any" dest_slot="any" default_mapping="0" allow_empty="0"
               prefix_slot0="S0 " prefix_slot2="S2 "><dest name="A"/></param>
        <param name="Zero" dest_slot="0"><dest name="A"/></param>
        <param name="Minus" dest_slot="-3"><dest name="A"/></param>
        <param name="Inst" dest_slot="1"><instrument name="Brisquel 2"><dest name="Volume"/></instrument>
                                          <instrument name="Loftan"><dest name="Gain"/></instrument></param>
        <param name="Slots" dest_slot="current"><slot id="2"><dest name="Two"/></slot><slot id="0"><dest name="Zero"/></slot></param>
    )"));
    EXPECT_THAT(Errors(), IsEmpty());
    ASSERT_THAT(FamilyNames(), ElementsAre("Def", "Any", "Zero", "Minus", "Inst", "Slots"));

    const MappingFamily& def = Family(0);
    EXPECT_EQ(def.mKind, MappingFamily::kDefault);
    EXPECT_EQ(def.mDestSlot, MappingFamily::kDestSlotCurrent);
    // Both flags are on when their attributes are absent, as here; the next family switches them
    // off with "0".
    EXPECT_TRUE(def.mDefaultMapping);
    EXPECT_TRUE(def.mAllowEmpty);
    EXPECT_THAT(def.mPrefixLabels, ElementsAre("", "", ""));
    ASSERT_EQ(def.mDestinations.size(), 1u);
    ASSERT_EQ(Page(0).size(), 2u);
    EXPECT_EQ(Page(0)[1].mName, "B");
    EXPECT_TRUE(Page(0)[0].mSelectable);

    const MappingFamily& any = Family(1);
    EXPECT_EQ(any.mDestSlot, MappingFamily::kDestSlotAny);
    EXPECT_FALSE(any.mDefaultMapping);
    EXPECT_FALSE(any.mAllowEmpty);
    // The label's position is the slot number in the attribute name. prefix_slot1 was not given,
    // so the middle one stays empty.
    EXPECT_THAT(any.mPrefixLabels, ElementsAre("S0 ", "", "S2 "));
    EXPECT_EQ(Family(2).mDestSlot, 0);
    EXPECT_EQ(Family(3).mDestSlot, -3);

    // By key or by full name; the pages are the instruments' indices.
    const MappingFamily& inst = Family(4);
    EXPECT_EQ(inst.mKind, MappingFamily::kPerInstrument);
    // The count is fixed for this kind: 50 pages although only two instruments are named, the
    // others being empty. That lets an instrument's index be used directly as the page index.
    ASSERT_EQ(inst.mDestinations.size(), 50u);
    const uint32_t product = InstrumentIds::GetInstrumentIndexFromName("Brisquel 2");
    const uint32_t loftan = InstrumentIds::GetInstrumentIndexFromKey("Loftan");
    ASSERT_EQ(Page(4, product).size(), 1u);
    EXPECT_EQ(Page(4, product)[0].mName, "Volume");
    EXPECT_EQ(Page(4, loftan)[0].mName, "Gain");
    // Relies on index 1 belonging to neither of the two instruments named above.
    EXPECT_TRUE(Page(4, 1).empty());

    // Sized by the largest id; the slot between stays empty.
    const MappingFamily& slots = Family(5);
    EXPECT_EQ(slots.mKind, MappingFamily::kPerSlot);
    // The ids are written as 2 and then 0, so the largest one gives 3 pages whatever the order in
    // the file.
    ASSERT_EQ(slots.mDestinations.size(), 3u);
    EXPECT_EQ(Page(5, 0)[0].mName, "Zero");
    EXPECT_TRUE(Page(5, 1).empty());
    EXPECT_EQ(Page(5, 2)[0].mName, "Two");
}

// Every failure stops the read where it happens: the families before it stay, later ones are not
// read, and what went wrong is logged.
TEST_F(MappingConfigTest, AFailureStopsTheReadAndKeepsTheFamiliesBeforeIt)
{
    struct Case
    {
        std::string mBad;     // the element after a good family
        std::string mMessage; // in the error logged
        size_t mFamilies;     // kept (the good one, and the failing one when it was appended)
    };
    const std::string mapFile = "mapping.pref.xml : ";
    // A count of 1 means the failure came before the family was appended: in its name, dest_slot,
    // flags or the kind of its children. A count of 2 means it was appended first and one of its
    // children failed, so a partly read family stays in the list. That is why
    // default_mapping="yes" gives 1 but selectable="2" gives 2. An instrument holding only a link
    // is refused too, since it has no destination.
    const std::vector<Case> cases = {
        {R"(<param name="Both" dest_slot="current"><dest name="A"/><instrument name="Loftan"><dest name="B"/></instrument></param>)",
         "[XML] Mapping : param Both must have children of exactly one kind", 1},
        {R"(<param name="None" dest_slot="current"/>)", "[XML] Mapping : param None must have children of exactly one kind", 1},
        {R"(<param dest_slot="current"><dest name="A"/></param>)", mapFile + "Attribute (name) required not defined", 1},
        {R"(<other/>)", mapFile + "Attribute (name) required not defined", 1},
        {R"(<block name="B"/>)", mapFile + "Attribute (nbblock) required not defined", 1},
        {R"(<param name="P"><dest name="A"/></param>)", mapFile + "Attribute (dest_slot) required not defined", 1},
        {R"(<param name="P" dest_slot="current"><dest/></param>)", mapFile + "Attribute (name) required not defined", 2},
        {R"(<param name="P" dest_slot="current"><dest name="A"><layout name="L"/></dest></param>)",
         mapFile + "Attribute (param) required not defined", 2},
        {R"(<param name="P" dest_slot="Current"><dest name="A"/></param>)", mapFile + "invalid stoi argument (dest_slot=\"Current\")", 1},
        {R"(<param name="P" dest_slot="99999999999"><dest name="A"/></param>)", mapFile + "stoi argument out of range", 1},
        {R"(<param name="P" dest_slot="current" default_mapping="yes"><dest name="A"/></param>)",
         "required 0 or 1 instead of : yes", 1},
        {R"(<param name="P" dest_slot="current"><dest name="A" selectable="2"/></param>)", "required 0 or 1 instead of : 2", 2},
        {R"(<param name="P" dest_slot="current"><instrument name="Nobody"><dest name="A"/></instrument></param>)",
         "[XML] Mapping : bad instrument name found : Nobody", 2},
        {R"(<param name="P" dest_slot="current"><instrument name="Loftan"><link name="A" linked_param="B" linked_value="1"/></instrument></param>)",
         "[XML] Mapping : instrument Loftan not found.", 2},
        {R"(<param name="P" dest_slot="current"><instrument><dest name="A"/></instrument></param>)",
         mapFile + "Attribute (name) required not defined", 2},
        {R"(<param name="P" dest_slot="current"><slot><dest name="A"/></slot></param>)",
         mapFile + "Attribute (id) required not defined", 2},
        {R"(<param name="P" dest_slot="current"><slot id="0"/></param>)", "", 2}, // a slot without destinations
    };
    for (const Case& c : cases)
    {
        // The bad element sits between two good ones: "Good" shows what is kept, and "Later" would
        // raise the count if reading went on after the failure.
        const std::vector<MappingFamily> families =
            ReadFailing(R"(<param name="Good" dest_slot="current"><dest name="A"/></param>)" + c.mBad +
                            R"(<param name="Later" dest_slot="current"><dest name="A"/></param>)",
                        c.mMessage);
        // Must be an ASSERT, because the next line reads the first family.
        ASSERT_EQ(families.size(), c.mFamilies) << c.mBad;
        EXPECT_EQ(families[0].mName, "Good");
    }
}

// Numbers are the whole attribute: a text that only begins with a number, or one written the way
// another locale writes it, is refused instead of read as its beginning (or as 0).
TEST_F(MappingConfigTest, MalformedNumbersAreRefusedAndNeverReadInPart)
{
    struct Case
    {
        std::string mBad;
        std::string mMessage;
    };
    // Standard conversions stop at the first character that doesn't fit, so "1.5" as an id would
    // become 1 and "0,5" would become 0. They also accept "nan", which is refused here. 1e60 is
    // beyond the largest float, about 3.4e38. An empty linked_value is an error, unlike an absent
    // one, which merely drops the link.
    const std::vector<Case> cases = {
        {R"(<block name="B" nbblock="2x"><param name="P" dest_slot="current"><dest name="A"/></param></block>)",
         "invalid stoul argument (nbblock=\"2x\")"},
        // A negative count wraps to a huge one in the standard conversion.
        {R"(<block name="B" nbblock="-1"><param name="P" dest_slot="current"><dest name="A"/></param></block>)",
         "invalid stoul argument (nbblock=\"-1\")"},
        {R"(<param name="P" dest_slot="1st"><dest name="A"/></param>)", "invalid stoi argument (dest_slot=\"1st\")"},
        {R"(<param name="P" dest_slot="current"><slot id="1.5"><dest name="A"/></slot></param>)",
         "invalid stoul argument (id=\"1.5\")"},
        {R"(<param name="P" dest_slot="current"><dest name="A" if="X" param="Y" value="0,5"/></param>)",
         "invalid stof argument (value=\"0,5\")"},
        {R"(<param name="P" dest_slot="current"><dest name="A" if="X" param="Y" greater_than="nan"/></param>)",
         "invalid stof argument (greater_than=\"nan\")"},
        {R"(<param name="P" dest_slot="current"><dest name="A" if="X" param="Y" value="1e60"/></param>)",
         "stof argument out of range (value=\"1e60\")"},
        {R"(<param name="P" dest_slot="current"><dest name="A"/><link name="A" linked_param="B" linked_value=""/></param>)",
         "invalid stof argument (linked_value=\"\")"},
        {R"(<param name="P" dest_slot="current"><dest name="A"/><display param="A" display_name="D" cond_param="C" cond_discrete_value="12abc"/></param>)",
         "invalid stoi argument (cond_discrete_value=\"12abc\")"},
        {R"(<param name="P" dest_slot="current"><dest name="A"><for from="one" to="3"><condition if="X" param="Y" value="1"/></for></dest></param>)",
         "invalid stoi argument (from=\"one\")"},
    };
    // The message names the file, the attribute and its text, so the author of a mapping file can
    // find the spot.
    for (const Case& c : cases)
        ReadFailing(c.mBad,
                    "[XML] Error on parse mapping file " + (mFolder / "mapping.pref.xml").string() + " : " + c.mMessage);

    // Blanks around a number and an explicit sign are fine.
    ASSERT_TRUE(Read(R"(<param name="P" dest_slot=" +2 "><dest name="A" if="X" param="Y" value=" -0.25"/></param>)"));
    // " +2 " has both a blank on each side and a sign, and still counts as a whole number.
    EXPECT_EQ(Family(0).mDestSlot, 2);
    EXPECT_FLOAT_EQ(Page()[0].mConditions[0].mValue, -0.25f);
}

// Repetitions are bounded: a "for" or a "block" asking for more than 10,000 is refused before
// anything is repeated; a slot id of 50 or more before the pages are sized.
TEST_F(MappingConfigTest, RangesBeyondTheirBoundsAreRefusedAtReading)
{
    struct Case
    {
        std::string mBad;
        std::string mMessage;
    };
    // A "for" includes both ends, so 0 to 10000 makes 10001 rounds and is refused, while 1 to
    // 10000 is just allowed. The range from -2147483648 to 2147483647 has 4294967296 rounds, which
    // wraps to 0 in 32 bits; the count has to be worked out in a wider type, or this range would
    // pass the bound.
    const std::vector<Case> cases = {
        {R"(<param name="P" dest_slot="current"><dest name="A"><for from="1" to="10001"><condition if="X" param="Y" value="1"/></for></dest></param>)",
         "[XML] Mapping : For Node from 1 to 10001 repeats more than 10000 times"},
        {R"(<param name="P" dest_slot="current"><dest name="A"/><for from="-2147483648" to="2147483647"><bipolar name="BIDX"/></for></param>)",
         "[XML] Mapping : For Node from -2147483648 to 2147483647 repeats more than 10000 times"},
        {R"(<param name="P" dest_slot="current"><dest name="A"/><for from="0" to="10000"><display param="A" display_name="D" cond_param="C" cond_discrete_value="1"/></for></param>)",
         "[XML] Mapping : For Node from 0 to 10000 repeats more than 10000 times"},
        {R"(<block name="B" nbblock="10001"><param name="P" dest_slot="current"><dest name="A"/></param></block>)",
         "[XML] Mapping : block B repeats 10001 times, more than 10000"},
        {R"(<block name="B" nbblock="4294967295"><param name="P" dest_slot="current"><dest name="A"/></param></block>)",
         "[XML] Mapping : block B repeats 4294967295 times, more than 10000"},
        {R"(<param name="P" dest_slot="current"><slot id="50"><dest name="A"/></slot></param>)",
         "[XML] Mapping : slot id 50 out of range (0 to 49)"},
        {R"(<param name="P" dest_slot="current"><slot id="4000000000"><dest name="A"/></slot></param>)",
         "[XML] Mapping : slot id 4000000000 out of range (0 to 49)"},
    };
    // A refused slot id must not have sized the pages first: id 50 would have needed 51 of them,
    // id 4000000000 over four billion. So a family left by the failed read may have one page at
    // most.
    for (const Case& c : cases)
        for (const MappingFamily& family : ReadFailing(c.mBad, c.mMessage))
            EXPECT_LE(family.mDestinations.size(), 1u) << c.mBad;

    // The bounds themselves are fine.
    ASSERT_TRUE(Read(R"(<param name="P" dest_slot="current"><slot id="49"><dest name="A"/></slot></param>
                        <param name="Q" dest_slot="current"><dest name="A"/><for from="1" to="10000"><bipolar name="BIDX"/></for></param>)"));
    // Id 49 is the last one accepted and gives pages 0 to 49.
    EXPECT_EQ(Family(0).mDestinations.size(), 50u);
    // Q has plain destinations, so its names go to index 0; P wrote to index 49 and does not
    // disturb them.
    ASSERT_EQ(Info(0).mBipolar.size(), 10000u);
    EXPECT_EQ(Info(0).mBipolar.back(), "B10000");
}

TEST_F(MappingConfigTest, FileThatIsMissingEmptyOrNoMappingFile)
{
    {
        // Has to come before any ReadFile, while the fixture's folder is still empty.
        EXPECT_FALSE(Load());
        EXPECT_TRUE(mManager.GetFamilies().empty());
        // The read returns false, yet a missing file is no error: it leaves a single "info"
        // message.
        EXPECT_THAT(Errors(), IsEmpty());
        const std::vector<ScopedLogCapture::Entry> entries = mLog.Entries();
        ASSERT_EQ(entries.size(), 1u);
        EXPECT_EQ(entries[0].mLevel, "info");
        EXPECT_THAT(entries[0].mMessage,
                    HasSubstr("[ Norvane::WrapperLib::ParamMappingMgr::LoadConfig ]  No param mapping file : " +
                              (mFolder / "mapping.pref.xml").string()));
    }
    const std::string path = (mFolder / "mapping.pref.xml").string();
    // An empty file, one with blank lines only and one with a different root element all end in
    // the same message, which differs from that of a file that breaks off in the middle of an
    // element.
    for (const std::string& text : {std::string(), std::string("\n\n"), std::string("<other><param/></other>")})
    {
        EXPECT_FALSE(ReadFile(text));
        EXPECT_THAT(Errors(), ElementsAre(HasSubstr(" Error on opening mapping XML file : " + path))) << text;
    }
    // Only the part up to the colon is compared; the parser's own words follow it.
    EXPECT_FALSE(ReadFile("<rootnode><param name=\"P\""));
    EXPECT_THAT(Errors(), ElementsAre(HasSubstr("[XML] Error on parse mapping file " + path + " : ")));
}

TEST_F(MappingConfigTest, ConditionsOfADestination)
{
    // D0 mixes complete and incomplete conditions. The one written on the dest element itself
    // comes first, before the children. C2 is dropped because it has no first-level test, and the
    // P3 condition because it has no "if"; neither leaves a message.
    ASSERT_TRUE(Read(R"(<param name="P" dest_slot="current">
        <dest name="D0" if="Sel" param="Own" discrete_value="2">
            <condition if="C1" param="P1" value="0.5" greater_than="0.7"/>
            <condition if="C2" param="P2" and_discrete_value="1"/>
            <condition param="P3" value="1"/>
            <condition if="C4" param="P4" not_discrete_value="3" and2_if="Never" and2_discrete_value="1"/>
            <condition if="C5" param="P5" sample_active="whatever" and_if="A5" and_less_than="0.25" and_value="0.5"
                       and2_if="B5" and2_discrete_value="4"/>
        </dest>
        <dest name="D1">
            <for from="1" to="3"><condition if="OscIDX_On" param="OscIDX_Level" greater_than="0.5" else_param="OscIDX_Mix"/></for>
            <for from="3" to="1"><condition if="Never" param="Never" value="1"/></for>
            <for from="-1" to="0"><condition if="NegIDX" param="N" value="1"/></for>
            <for to="2"><condition if="Broken" param="B" value="1"/></for>
        </dest>
        <dest name="D2">
            <condition if="F" param="Cutoff" display_name="Cutoff" else_param="ResoParam" value="1"/>
            <condition if="F" param="Cutoff" display_name="Cutoff" else_param="ResoParam" else_display_name="" value="1"/>
            <condition if="F" param="Cutoff" display_name="Cutoff" value="1"/>
            <layout name="Padrail Pro" param="L1"/><layout name="Padrail Lite" param="L2"/>
        </dest>
    </param>)"));
    // The "for" without "from" is left out, with its message.
    EXPECT_THAT(Errors(), ElementsAre(HasSubstr("[XML] Mapping : For Node bad formed (from and to are mandatory)")));
    // Checked with ASSERT because the three destinations are taken by index below.
    ASSERT_EQ(Page().size(), 3u);

    const MappingDest& d0 = Page()[0];
    EXPECT_THAT(ConditionIfs(d0), ElementsAre("Sel/Own", "C1/P1", "C4/P4", "C5/P5"));
    EXPECT_FLOAT_EQ(d0.mConditions[0].mDiscreteValue, 2.0f);
    // Only the first first-level test counts.
    EXPECT_FLOAT_EQ(d0.mConditions[1].mValue, 0.5f);
    // kMappingValueNotGiven marks a test that was not taken, so the 0.7 written beside the value
    // is gone.
    EXPECT_FLOAT_EQ(d0.mConditions[1].mGreaterThan, kMappingValueNotGiven);
    // "and2_if" needs "and_if".
    EXPECT_FLOAT_EQ(d0.mConditions[2].mNotDiscreteValue, 3.0f);
    EXPECT_TRUE(d0.mConditions[2].mAnd2If.empty());
    EXPECT_FLOAT_EQ(d0.mConditions[2].mAnd2DiscreteValue, kMappingValueNotGiven);
    const MappingCondition& c5 = d0.mConditions[3];
    // The text "whatever" is read as true here, whereas flags such as default_mapping refuse
    // anything but 0 and 1.
    EXPECT_TRUE(c5.mSampleActive);
    EXPECT_EQ(c5.mAndIf, "A5");
    // The "and" level keeps both of its tests, 0.25 and 0.5, unlike the first level, where one
    // test excludes the other.
    EXPECT_FLOAT_EQ(c5.mAndLessThan, 0.25f);
    EXPECT_FLOAT_EQ(c5.mAndValue, 0.5f);
    EXPECT_FLOAT_EQ(c5.mAndGreaterThan, kMappingValueNotGiven);
    EXPECT_EQ(c5.mAnd2If, "B5");
    EXPECT_FLOAT_EQ(c5.mAnd2DiscreteValue, 4.0f);

    // "IDX" is the loop index, also where it is -1 (which marks no loop only outside a "for").
    const MappingDest& d1 = Page()[1];
    // The loop from 3 to 1 adds nothing and is not an error. The malformed loop adds nothing
    // either, but the read goes on and still succeeds, so D2 after it is complete.
    EXPECT_THAT(ConditionIfs(d1), ElementsAre("Osc1_On/Osc1_Level", "Osc2_On/Osc2_Level", "Osc3_On/Osc3_Level",
                                              "Neg-1/N", "Neg0/N"));
    // The index is also put into else_param, not only into "if" and "param".
    EXPECT_EQ(d1.mConditions[2].mElseParam, "Osc3_Mix");

    // The else display name falls back to the display name, unless it is given (even empty).
    const MappingDest& d2 = Page()[2];
    ASSERT_EQ(d2.mConditions.size(), 3u);
    EXPECT_EQ(d2.mConditions[0].mElseDisplayName, "Cutoff");
    EXPECT_EQ(d2.mConditions[1].mElseDisplayName, "");
    // The fallback needs an else_param; this condition has none, so "Cutoff" is not carried over.
    EXPECT_EQ(d2.mConditions[2].mElseDisplayName, "");
    ASSERT_EQ(d2.mLayouts.size(), 2u);
    EXPECT_EQ(d2.mLayouts[1].mName, "Padrail Lite");
    EXPECT_EQ(d2.mLayouts[1].mParam, "L2");
}

TEST_F(MappingConfigTest, LinksNamesDisplaysAndBipolarNamesOfAnIndex)
{
    // Everything sits in slot 3, so all of it lands in the table at index 3. Incomplete elements
    // are mixed in to show that they are left out without a message and without failing the read.
    ASSERT_TRUE(Read(R"(<param name="P" dest_slot="current"><slot id="3">
        <dest name="Cut" display_name="Filter">
            <condition if="Mode" param="Cut" display_name="Cutoff" else_param="Reso" value="1"/>
        </dest>
        <dest name="Plain"/>
        <link name="A" linked_param="B" linked_value="0.25"/>
        <link name="A" linked_param="B" linked_value="1" linked_if_value="0" linked_param2="C" linked_if_value2="1"/>
        <link name="A" linked_param="B" linked_value="1" linked_param2="C" linked_value2="0" linked_if_value2="0.5"/>
        <link name="A" linked_param="B"/>
        <names name="Gain" display_param_name="Level"/><names name="Lonely"/>
        <display param="Wave" display_name="Saw" cond_param="Shape" cond_discrete_value="2"/>
        <display param="Wave" display_name="Incomplete"/>
        <for from="1" to="2"><display param="OscIDX_Wave" display_name="Wave" cond_param="OscIDX_Type" cond_discrete_value="0"/>
                             <bipolar name="OscIDX_Pan"/></for>
        <bipolar name="Pan"/><bipolar/>
    </slot></param>)"));
    EXPECT_THAT(Errors(), IsEmpty());
    const InstrumentMappingInfo& info = Info(3);

    // Four links are written, but the last has no linked_value and is dropped.
    ASSERT_EQ(info.mLinks.size(), 3u);
    EXPECT_FLOAT_EQ(info.mLinks[0].mLinkedValue, 0.25f);
    // -1 stands for a linked_if_value that was not given. It has to differ from 0, which the
    // second link gives as a real value.
    EXPECT_FLOAT_EQ(info.mLinks[0].mLinkedIfValue, -1.0f);
    // A second parameter without its value is not taken.
    EXPECT_FLOAT_EQ(info.mLinks[1].mLinkedIfValue, 0.0f);
    EXPECT_EQ(info.mLinks[1].mLinkedParam2, "");
    EXPECT_FLOAT_EQ(info.mLinks[1].mLinkedValue2, 1.0f);
    // The second link writes linked_if_value2="1", but without linked_value2 its whole second part
    // is discarded: the parameter is empty, the value keeps its default of 1 and the "if" value
    // its default of -1.
    EXPECT_FLOAT_EQ(info.mLinks[1].mLinkedIfValue2, -1.0f);
    EXPECT_EQ(info.mLinks[2].mLinkedParam2, "C");
    EXPECT_FLOAT_EQ(info.mLinks[2].mLinkedValue2, 0.0f);
    EXPECT_FLOAT_EQ(info.mLinks[2].mLinkedIfValue2, 0.5f);

    // "Lonely" has no display_param_name and is not stored.
    ASSERT_EQ(info.mNames.size(), 1u);
    EXPECT_EQ(info.mNames[0].mDisplayParamName, "Level");

    std::vector<std::string> displays;
    for (const MappingDisplay& display : info.mDisplays)
        displays.push_back(display.mParam + "|" + display.mDisplayName + "|" + display.mCondParam + "|" +
                           std::to_string(display.mCondDiscreteValue));
    // The written displays come first, then three made from the destination "Cut": the condition's
    // name "Cutoff" for its param and its else_param, then the destination's own name "Filter".
    // The made ones have no condition, hence the empty parameter and -1. "Plain" has no display
    // name and adds nothing, and "Incomplete" is dropped for lack of a condition.
    EXPECT_THAT(displays, ElementsAre("Wave|Saw|Shape|2", "Osc1_Wave|Wave|Osc1_Type|0", "Osc2_Wave|Wave|Osc2_Type|0",
                                      "Cut|Cutoff||-1", "Reso|Cutoff||-1", "Cut|Filter||-1"));
    // "Pan" is written after the loop but comes before the loop's names: the direct children are
    // taken first, then those inside "for". The element without a name is skipped.
    EXPECT_THAT(info.mBipolar, ElementsAre("Pan", "Osc1_Pan", "Osc2_Pan"));

    // Index 3 was the only one written.
    EXPECT_TRUE(Info(0).mLinks.empty());
}

// The table of an index is shared: the last element read for it wins, whatever its family.
TEST_F(MappingConfigTest, TheLastElementReadForAnIndexSuppliesItsData)
{
    ASSERT_TRUE(Read(R"(
        <param name="P" dest_slot="current"><slot id="1"><dest name="First"/><bipolar name="One"/></slot>
                                            <slot id="1"><dest name="Second"/><bipolar name="Two"/></slot></param>
        <param name="Q" dest_slot="current"><dest name="Default"/><bipolar name="Zero"/></param>
        <param name="R" dest_slot="current"><slot id="0"><dest name="Slot0"/></slot></param>)"));
    // The second element for slot 1 replaces the page rather than adding to it.
    ASSERT_EQ(Page(0, 1).size(), 1u);
    EXPECT_EQ(Page(0, 1)[0].mName, "Second");
    EXPECT_THAT(Info(1).mBipolar, ElementsAre("Two"));
    // Pages belong to their family, so R's slot 0 leaves Q's page 0 alone.
    EXPECT_EQ(Page(1)[0].mName, "Default");
    // The shared data of index 0 is another matter: R's slot gives no bipolar names, and reading
    // it still removes the "Zero" that Q had put there. An element replaces the index's data as a
    // whole; nothing is merged.
    EXPECT_TRUE(Info(0).mBipolar.empty());
}

// The product's own file: it reads without a message, and every parameter it names is one of the
// product's (checked through the controller in ControllerMappingTests).
TEST_F(MappingConfigTest, TheProductsMappingFileReadsWithoutErrors)
{
    std::ifstream product(kProductResources + "/mapping.pref.xml");
    ASSERT_TRUE(product.is_open());
    // The content is copied into the fixture's folder, so the test goes through the same path as
    // the others and never writes to the product's resources.
    ASSERT_TRUE(ReadFile(std::string(std::istreambuf_iterator<char>(product), std::istreambuf_iterator<char>())));
    EXPECT_THAT(Errors(), IsEmpty());
    ASSERT_THAT(FamilyNames(), ElementsAre("__Mapped__", "__HW_Mapped__"));
    EXPECT_EQ(Page(0).size(), 16u);
    // This index selects both the page of the family and the entry in the shared table, so the two
    // checks at the end look at data from the same instrument.
    const uint32_t product2 = InstrumentIds::GetInstrumentIndexFromName("Brisquel 2");
    EXPECT_EQ(Family(1).mKind, MappingFamily::kPerInstrument);
    EXPECT_FALSE(Page(1, product2).empty());
    EXPECT_FALSE(Info(product2).mDisplays.empty());
}
