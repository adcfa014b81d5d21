/*
 * Checks how processor nodes in XML become rows of the process-wide ProcessorDescriptors table,
 * and which instance is chosen as the main one. Most tests pass a short XML text through
 * ContentLoader, then compare the table, the main name kept by the loader, and the log or error
 * text. Because the table is a singleton, it is destroyed around each test and again for each case
 * inside the loops, so ids start from 0.
 */
#include "LoaderTestTools.h"
#include "ParamsTestLog.h"

#include "NorvaneProcessor/ContentLoader.h"
#include "NorvaneProcessor/ProcessorDescriptors.h"
#include "xml_tools.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <memory>

using namespace Norvane::WrapperLib;
using ::testing::Contains;
using ::testing::ElementsAre;
using ::testing::HasSubstr;

namespace {

class ProcessorDescriptorsTest : public ::testing::Test
{
protected:
    // Cleared on both sides: rows left by another suite would shift the ids here, and rows from
    // here would reach later tests.
    void SetUp() override { ProcessorDescriptors::DestroyInstance(); }
    void TearDown() override { ProcessorDescriptors::DestroyInstance(); }

    // Fetches the instance on each call. A reference kept across DestroyInstance in the case loops
    // would dangle.
    static ProcessorDescriptors& Table() { return *ProcessorDescriptors::GetInstance(); }

    // Reads the processor nodes of a "rootnode" text; answers the main instance name.
    static std::string ReadProcessors(const std::string& inRootText, uint32_t inInstrumentIndex = 0)
    {
        // The XML text and the loader end with this call; the name is returned by value and the
        // rows stay in the table.
        XmlText xml(inRootText);
        ContentLoader loader(inInstrumentIndex);
        loader.ReadProcessors(xml.Root());
        return loader.GetMainProcessorInstanceName();
    }
};

// A plain copy of the compared fields. ElementsAre needs the equality operator, and the stream
// operator makes a failed match readable.
struct Row
{
    std::string mLibraryPath;
    std::string mName;
    int32_t mId;
    bool mIsMain;
    bool operator==(const Row& inOther) const
    {
        return mLibraryPath == inOther.mLibraryPath && mName == inOther.mName && mId == inOther.mId &&
               mIsMain == inOther.mIsMain;
    }
    friend std::ostream& operator<<(std::ostream& os, const Row& inRow)
    {
        return os << "{" << inRow.mLibraryPath << ", " << inRow.mName << ", " << inRow.mId << ", " << inRow.mIsMain
                  << "}";
    }
};

// Keeps the table's order, so an ElementsAre check on the result also proves the order of
// insertion.
std::vector<Row> Rows()
{
    std::vector<Row> rows;
    for (const ProcessorDescriptor& d : ProcessorDescriptors::GetInstance()->GetDescriptors())
        rows.push_back({d.mLibraryPath, d.mProcessorInstanceName, d.mProcessorId, d.mIsMain});
    return rows;
}

} // namespace

TEST_F(ProcessorDescriptorsTest, FixtureGivesTheTableAndTheFirstMainInstance)
{
    ScopedLogCapture log("description info\n");
    auto document = std::make_unique<xml_tools::Document>();
    std::string buffer;
    xml_tools::Node* root = xml_tools::LoadFileAndGetRootNode(std::string(BRISQUEL_TEST_DATA_DIR) +
                                                                  "/loader/processors.xml",
                                                              document.get(), buffer);
    // Stops the test here, since the loader would otherwise be given a null node.
    ASSERT_NE(root, nullptr);
    ContentLoader loader;
    loader.ReadProcessors(root);

    // Rows are made per instance, not per library: FxEngine.so appears twice, with ids 1 and 3.
    EXPECT_THAT(Rows(), ElementsAre(Row{"Engines/PianoEngine.so", "Piano", 0, false},
                                    Row{"Engines/Fx/FxEngine.so", "Reverb", 1, false},
                                    Row{"Engines/LayerEngine.so", "Layer", 2, true},
                                    Row{"Engines/Fx/FxEngine.so", "Echo", 3, true}));
    // Layer and Echo are both marked main; the first in document order gives the name.
    EXPECT_EQ(loader.GetMainProcessorInstanceName(), "Layer");
    EXPECT_EQ(Table().FindByName("Echo").mProcessorId, 3);
    EXPECT_THAT(log.Messages(), Contains("Processor : id=Reverb, name=Engines/Fx/FxEngine.so"));
}

TEST_F(ProcessorDescriptorsTest, MainInstanceOfOneOrSeveralNodes)
{
    struct Case
    {
        const char* mXml;
        std::string mMain;
        bool mRecordIsMain;
        bool mNotFoundLogged;
    };
    const Case cases[] = {
        // A single node is main unless it says otherwise; its instance stays the default either way.
        {R"(<rootnode><processor instance="Synth" libname="S" libpath="" libpath64="E"/></rootnode>)", "Synth", true,
         false},
        {R"(<rootnode><processor instance="Synth" libname="S" libpath="" libpath64="E" is_main="0"/></rootnode>)",
         "Synth", false, false},
        // Several nodes, none main: no default instance.
        {R"(<rootnode><processor instance="A" libname="S" libpath="" libpath64="E"/>
                      <processor instance="B" libname="S" libpath="" libpath64="E"/></rootnode>)",
         "", false, true},
        // No node at all.
        {R"(<rootnode/>)", "", false, true},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.mXml);
        // Without this, row 0 would still belong to the first case and the check on it below would
        // be meaningless.
        ProcessorDescriptors::DestroyInstance();
        ScopedLogCapture log;
        EXPECT_EQ(ReadProcessors(c.mXml), c.mMain);
        // The case with no nodes leaves no row 0 to look at, so its mRecordIsMain value isn't
        // used.
        if (!Table().GetDescriptors().empty())
            EXPECT_EQ(Table().GetDescriptors()[0].mIsMain, c.mRecordIsMain);
        // Only the last message is compared, so other log lines may come before it. The empty
        // check protects back(), and the cases expecting false also fail if the message turns up
        // last.
        EXPECT_EQ(!log.Messages().empty() &&
                      log.Messages().back() == "ProcessorDescriptors: main processor not found.",
                  c.mNotFoundLogged);
    }
}

// Each case stops at its first error, and the row count shows how far reading got. A missing
// attribute or a bad is_main value is found before its node is added, leaving 0 rows.
TEST_F(ProcessorDescriptorsTest, RefusedNodesAndTheirMessages)
{
    struct Case
    {
        const char* mXml;
        std::string mError;
        size_t mRecordsLeft;
    };
    const Case cases[] = {
        {R"(<rootnode><processor libname="S" libpath="" libpath64="E"/></rootnode>)",
         "Attribute (instance) required not defined", 0},
        {R"(<rootnode><processor instance="A" libpath64="E"/></rootnode>)", "Attribute (libname) required not defined",
         0},
        // "libpath" is required although its value is never used; checked before "libpath64".
        {R"(<rootnode><processor instance="A" libname="S"/></rootnode>)", "Attribute (libpath) required not defined",
         0},
        {R"(<rootnode><processor instance="A" libname="S" libpath=""/></rootnode>)",
         "Attribute (libpath64) required not defined", 0},
        {R"(<rootnode><processor instance="A" libname="S" libpath="" libpath64="E" is_main="yes"/></rootnode>)",
         "Invalid argument for attribute is_main in node A: required 0 or 1 instead of : yes", 0},
        // What was added before the error stays.
        {R"(<rootnode><processor instance="A" libname="S" libpath="" libpath64="E"/>
                      <processor instance="A" libname="T" libpath="" libpath64="E"/></rootnode>)",
         "Duplicate processor name A", 1},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.mXml);
        ProcessorDescriptors::DestroyInstance();
        // ErrorOf gives the text of the error raised inside the lambda, so the name returned by
        // ReadProcessors is of no interest here.
        EXPECT_EQ(ErrorOf([&] { ReadProcessors(c.mXml); }), c.mError);
        EXPECT_EQ(Table().GetDescriptors().size(), c.mRecordsLeft);
    }
}

// An instance attribute that is present but empty is only logged and skipped, whereas a missing
// one is an error that ends the reading.
TEST_F(ProcessorDescriptorsTest, EmptyInstanceIsLoggedAndSkippedIdsStayConsecutive)
{
    ScopedLogCapture log;
    EXPECT_EQ(ReadProcessors(R"(<rootnode>
        <processor instance="" libname="S" libpath="" libpath64="E"/>
        <processor instance="A" libname="S" libpath="" libpath64="E" is_main="1"/>
        <processor instance="B" libname="T" libpath="" libpath64="E"/></rootnode>)"),
              "A");
    // The path is libpath64, a slash, libname and ".so": "E" and "S" give "E/S.so". The skipped
    // node uses up no id, so A gets 0 and B gets 1. B has no is_main and, being one of several
    // nodes, is not main.
    EXPECT_THAT(Rows(), ElementsAre(Row{"E/S.so", "A", 0, true}, Row{"E/T.so", "B", 1, false}));
    EXPECT_THAT(log.Messages(), Contains("empty id or type of descriptor"));
    // The message ends right after the equals sign and space because the logged name is empty.
    EXPECT_THAT(log.Messages(), Contains("processor descriptor could not be added\n[LOG] ## instance_name = "));
}

TEST_F(ProcessorDescriptorsTest, LookupsAndAddRules)
{
    ScopedLogCapture log;
    // An empty path or an empty name is refused with false and adds no row.
    EXPECT_FALSE(Table().Add("", "A", true));
    EXPECT_FALSE(Table().Add("E/S.so", "", true));
    EXPECT_TRUE(Table().Add("E/S.so", "A", false));
    EXPECT_TRUE(Table().Add("E/T.so", "B", true));

    EXPECT_EQ(Table().FindByName("B").mLibraryPath, "E/T.so");
    // A was added first but is not main, so the lookup goes by the flag and not by position.
    EXPECT_EQ(Table().GetMainDescriptor().mProcessorInstanceName, "B");
    // Drops what the calls above logged, so that ElementsAre can require exactly one message from
    // the failed lookup.
    log.Clear();
    // A miss gives a placeholder record, not an exception, so callers tell it by the id -1.
    const ProcessorDescriptor& missing = Table().FindByName("b"); // byte for byte: case counts
    EXPECT_EQ(missing.mProcessorId, -1);
    EXPECT_EQ(missing.mLibraryPath, "");
    EXPECT_FALSE(missing.mIsMain);
    EXPECT_THAT(log.Messages(), ElementsAre("ProcessorDescriptors: processor not found: b"));
}

// With instrument index 3 the loader still answers the main name, here the single node's instance,
// but leaves the shared table empty. The other tests use the default index 0, which does add rows.
TEST_F(ProcessorDescriptorsTest, SlotInstrumentsAddNoProcessors)
{
    const char* xml = R"(<rootnode><processor instance="Other" libname="S" libpath="" libpath64="E"/></rootnode>)";
    EXPECT_EQ(ReadProcessors(xml, 3), "Other");
    EXPECT_TRUE(Table().GetDescriptors().empty());
}
