// The data dispatcher: a data block cut into parameters, a value copied to one parameter, and the
// block rebuilt from its parameters.
#include "GUIActions/wiring/DataDispatcher.h"
#include "LogCapture.h"
#include "WiringTestSupport.h"

#include <gtest/gtest.h>

#include <cstring>
#include <limits>
#include <memory>
#include <string>
#include <vector>

namespace ui = Norvane::JuceNorvaneLib;
namespace DUI = Norvane::JuceNorvaneLib::DeclarativeUI;
using wiringtest::Bank;
using wiringtest::ErrorOf;

namespace {

// The members stand in building order: the bank exists before the constructor passes it to
// MakeContext, and at the end the dispatcher is destroyed first.
struct Dispatch
{
    Dispatch() : mContext(wiringtest::MakeContext(mBank)) {}
    // The new dispatcher is complete before reset destroys the one held, and a Create that throws
    // leaves the old one in place. The returned reference holds until the next successful Make.
    ui::DataDispatcher& Make(const std::string& inXml)
    {
        uitest::XmlFragment xml(inXml);
        mDispatcher.reset(ui::DataDispatcher::Create(xml.Node(), "d", mContext));
        return *mDispatcher;
    }
    std::string Error(const std::string& inXml)
    {
        return ErrorOf([&] { Make(inXml); });
    }

    Bank mBank;
    DUI::UIBuilderContext mContext;
    std::unique_ptr<ui::DataDispatcher> mDispatcher;
};

// Copies the float as it lies in memory, so the bytes are in the machine's own order.
std::vector<uint8_t> FloatBytes(float inValue)
{
    std::vector<uint8_t> bytes(4);
    std::memcpy(bytes.data(), &inValue, 4);
    return bytes;
}

} // namespace

TEST(DataDispatcher, AShortBlockForwardsTheSpansThatFitAndLogsOnce)
{
    Dispatch d;
    // The first and third elements give no block_size and take four bytes, the size of a float.
    // The block below has ten bytes: 0 to 3 go to p1, 4 to 7 go to p2, and the third span would
    // need 8 to 11 where just two are left.
    d.Make("<data_dispatcher param=\"p0\"><data_block forward_to=\"p1\"/><data_block forward_to=\"p2\" "
           "block_size=\"4\"/><data_block forward_to=\"p3\"/></data_dispatcher>");
    d.mBank.mParams[3].mValue = 0.125f;
    std::vector<uint8_t> block = FloatBytes(0.25f);
    const std::vector<uint8_t> second = FloatBytes(0.5f);
    block.insert(block.end(), second.begin(), second.end());
    block.push_back(1);
    block.push_back(2);

    LogCapture log("parameters error\n");
    d.mBank.ChangeData(0, block);
    EXPECT_FLOAT_EQ(d.mBank.mParams[1].mValue, 0.25f);
    EXPECT_FLOAT_EQ(d.mBank.mParams[2].mValue, 0.5f);
    EXPECT_FLOAT_EQ(d.mBank.mParams[3].mValue, 0.125f);
    EXPECT_EQ(log.mMessages,
              std::vector<std::string>{"Data Dispatcher : there is more target blocks than available data !"});

    // A span equal to its destination's value sets nothing.
    d.mBank.mJournal.clear();
    d.mBank.ChangeData(0, block);
    EXPECT_TRUE(d.mBank.mJournal.empty());
}

// A block from a preset or the host's state may hold any four bytes: only finite values pass, held to
// the normalised range.
TEST(DataDispatcher, FloatSpansRefuseNonFiniteValuesAndAreHeldToTheRange)
{
    // Refused spans leave the starting 0.25, and finite ones outside the range are clamped, 1e9 to
    // 1 and -3 to 0. No clamped or passed result equals 0.25, so a refusal can't be mistaken for a
    // write.
    const struct
    {
        float mSpan;
        float mExpected; // the destination starts at 0.25
    } cases[] = {
        {std::numeric_limits<float>::quiet_NaN(), 0.25f},
        {std::numeric_limits<float>::infinity(), 0.25f},
        {-std::numeric_limits<float>::infinity(), 0.25f},
        {1e9f, 1.0f},
        {-3.0f, 0.0f},
        {0.5f, 0.5f},
    };
    for (const auto& c : cases)
    {
        Dispatch d;
        d.Make("<data_dispatcher param=\"p0\"><data_block forward_to=\"p1\"/><data_block forward_to=\"p2\"/>"
               "</data_dispatcher>");
        // Set after Make, because building a dispatcher already hands the source on to its
        // destinations.
        d.mBank.mParams[1].mValue = 0.25f;
        std::vector<uint8_t> block = FloatBytes(c.mSpan);
        const std::vector<uint8_t> next = FloatBytes(0.75f);
        block.insert(block.end(), next.begin(), next.end());
        d.mBank.ChangeData(0, block);
        EXPECT_EQ(d.mBank.mParams[1].mValue, c.mExpected) << c.mSpan;
        EXPECT_EQ(d.mBank.mParams[2].mValue, 0.75f) << c.mSpan; // the spans after it still arrive
    }
}

TEST(DataDispatcher, ByteSpansAreScaledSkipsAreSkippedAndOtherSizesCopyTheBytes)
{
    Dispatch d;
    // Five bytes are cut in element order: 255 becomes 255/255 = 1 in p1, 9 is passed over even
    // though its element names p4, 0 becomes 0 in p2, and the two-byte span 7, 8 reaches p3 as raw
    // bytes.
    d.Make("<data_dispatcher param=\"p0\"><data_block forward_to=\"p1\" block_size=\"1\"/>"
           "<data_block skip=\"1\" forward_to=\"p4\"/><data_block forward_to=\"p2\" block_size=\"1\"/>"
           "<data_block forward_to=\"p3\" block_size=\"2\"/></data_dispatcher>");
    d.mBank.mParams[4].mValue = 0.5f;
    d.mBank.ChangeData(0, {255, 9, 0, 7, 8});
    EXPECT_FLOAT_EQ(d.mBank.mParams[1].mValue, 1.0f);
    EXPECT_FLOAT_EQ(d.mBank.mParams[2].mValue, 0.0f);
    EXPECT_EQ(d.mBank.mParams[3].mBytes, (std::vector<uint8_t>{7, 8}));
    EXPECT_FLOAT_EQ(d.mBank.mParams[4].mValue, 0.5f);
}

// Built over a source that already holds its block or value (set while no editor was open), the
// dispatcher hands it on at once.
TEST(DataDispatcher, TheDestinationsTakeTheSourceAsItStandsWhenTheDispatcherIsBuilt)
{
    Dispatch block;
    // The bytes go in before Make and no change is sent afterwards, so the destinations can only
    // have been set by the building itself. The second byte gives 51/255 = 0.2.
    block.mBank.mParams[0].mBytes = {255, 51};
    block.Make("<data_dispatcher param=\"p0\"><data_block forward_to=\"p1\" block_size=\"1\"/>"
               "<data_block forward_to=\"p2\" block_size=\"1\"/></data_dispatcher>");
    EXPECT_FLOAT_EQ(block.mBank.mParams[1].mValue, 1.0f);
    EXPECT_FLOAT_EQ(block.mBank.mParams[2].mValue, 0.2f);

    Dispatch single;
    single.mBank.mParams[0].mValue = 0.3f;
    single.Make("<data_dispatcher param=\"p0\" forward_to=\"p1\"/>");
    EXPECT_FLOAT_EQ(single.mBank.mParams[1].mValue, 0.3f);
}

TEST(DataDispatcher, SingleModeCopiesTheValueOrTheShiftedIndex)
{
    struct Case
    {
        const char* mAttributes;
        int32_t mDestinationItems;
        float mDestination;
        float mSource;
        int32_t mSourceItems;
        float mExpected;
    };
    // With no items the value is copied as it is. With items it is treated as an index: 0.9 of 5
    // items lies at 3.6 on the scale 0 to 4, so offset 3 passes the last index and ends at 1,
    // while 0.3 lies at 1.2, so offset -3 falls below 0 and ends at 0. A destination of one item
    // has just index 0, which must give 0 and not a division by zero.
    const Case cases[] = {
        {"", 0, 0.0f, 0.3f, 0, 0.3f},
        {"if_dest_equals=\"0.5\"", 0, 0.5f, 0.3f, 0, 0.3f},
        {"if_dest_equals=\"0.5\"", 0, 0.4f, 0.3f, 0, 0.4f},
        // Source index 2 of 5, offset 1: index 3 of 5 items.
        {"dest_offset=\"1\"", 5, 0.0f, 0.5f, 5, 0.75f},
        {"", 1, 0.0f, 0.9f, 5, 0.0f},
        // An offset past either end stays a normalised value.
        {"dest_offset=\"3\"", 5, 0.0f, 0.9f, 5, 1.0f},
        {"dest_offset=\"-3\"", 5, 0.5f, 0.3f, 5, 0.0f},
        {"if_dest_equals=\"2\"", 5, 0.0f, 0.9f, 5, 0.0f},
    };
    for (const Case& c : cases)
    {
        Dispatch d;
        d.Make(std::string("<data_dispatcher param=\"p0\" forward_to=\"p1\" ") + c.mAttributes + "/>");
        // Replaces the whole of p1 after Make, so anything the building forwarded is overwritten
        // before Change sets off the copy under test.
        d.mBank.mParams[1] = {c.mDestination, c.mDestinationItems, {}};
        d.mBank.mParams[0].mItems = c.mSourceItems;
        d.mBank.Change(0, c.mSource);
        EXPECT_FLOAT_EQ(d.mBank.mParams[1].mValue, c.mExpected) << c.mAttributes << " " << c.mSource;
    }
}

TEST(DataDispatcher, TheRebuildWritesEachSpanInItsOwnFormAndKeepsTheSkippedBytes)
{
    Dispatch d;
    d.Make("<data_dispatcher param=\"p0\" build_data_when_children_changed=\"1\"><data_block forward_to=\"p1\" "
           "block_size=\"1\"/><data_block skip=\"2\"/><data_block forward_to=\"p2\"/></data_dispatcher>");
    d.mBank.mParams[0].mBytes = {0, 0xAA, 0xBB, 0, 0, 0, 0, 0xCC};
    d.mBank.mParams[2].mValue = 0.25f;
    // One change to p1 rewrites the whole block: 1.0 becomes byte 255, the two skipped bytes stay,
    // p2's 0.25 goes in as four float bytes although p2 sent no change, and the eighth byte, past
    // the 1 + 2 + 4 bytes the elements cover, is kept.
    d.mBank.Change(1, 1.0f);
    std::vector<uint8_t> expected = {255, 0xAA, 0xBB};
    const std::vector<uint8_t> value = FloatBytes(0.25f);
    expected.insert(expected.end(), value.begin(), value.end());
    expected.push_back(0xCC);
    EXPECT_EQ(d.mBank.mParams[0].mBytes, expected);

    // Without the attribute a destination change leaves the block alone.
    Dispatch plain;
    plain.Make("<data_dispatcher param=\"p0\"><data_block forward_to=\"p1\"/></data_dispatcher>");
    plain.mBank.mParams[0].mBytes = {1, 2, 3, 4};
    plain.mBank.Change(1, 0.5f);
    EXPECT_EQ(plain.mBank.mParams[0].mBytes, (std::vector<uint8_t>{1, 2, 3, 4}));
}

TEST(DataDispatcher, MalformedElementsAreRefused)
{
    Dispatch d;
    const std::pair<const char*, const char*> cases[] = {
        {"<data_dispatcher param=\"p0\"><block forward_to=\"p1\"/></data_dispatcher>",
         "[DATA DISPATCHER] Unknown node block"},
        {"<data_dispatcher param=\"p0\"/>", "No parameter attribute for node data_dispatcher"},
        {"<data_dispatcher param=\"p0\"><data_block block_size=\"4\"/></data_dispatcher>",
         "No parameter attribute for node data_block"},
        {"<data_dispatcher param=\"p0\"><data_block skip=\"0\"/></data_dispatcher>",
         "[DATA DISPATCHER] Invalid skip 0 for node data_block: required a length above 0"},
        {"<data_dispatcher param=\"p0\"><data_block forward_to=\"p1\" block_size=\"-4\"/></data_dispatcher>",
         "[DATA DISPATCHER] Invalid block_size -4 for node data_block: required a length above 0"},
        {"<data_dispatcher param=\"p0\" forward_to=\"nope\"/>", "Param id not found nope"},
        {"<data_dispatcher param=\"p0\" forward_to=\"p1\" dest_offset=\"x\"/>", "stof"},
    };
    // Make throws inside Create, before reset, so no case leaves a dispatcher behind for the next
    // one. The expected text may stand anywhere in the message.
    for (const auto& [xml, error] : cases)
        EXPECT_NE(d.Error(xml).find(error), std::string::npos) << xml << " -> " << d.Error(xml);
}
