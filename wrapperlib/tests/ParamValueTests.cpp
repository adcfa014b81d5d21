/*
 * Checks a value that holds either a 4-byte float or a block of bytes, with blocks of up to 8
 * bytes kept inline and larger ones on the heap. The tests fill values with counting byte patterns
 * and read them back as byte lists, so lost, stale or shifted bytes show up as a mismatch.
 * GetCapacity tells where the bytes live: 0 means no heap buffer, any other number is that
 * buffer's size. Refusals are checked by three things together: the return value, the unchanged
 * bytes, and the messages gathered by a ScopedLogCapture that must be opened before the calls.
 */
#include "Params/ParamValue.h"

#include "ParamsTestLog.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <stdexcept>
#include <utility>
#include <vector>

using Norvane::WrapperLib::ParamValue;
using ParamInfo = Norvane::Processor::ParamInfo;
using ::testing::ElementsAre;

namespace {

// The bytes count up from inFirst, so Pattern(3, 7) gives 7, 8, 9. Another inFirst changes the
// byte at each position, which makes leftovers of an earlier block visible.
std::vector<uint8_t> Pattern(size_t inSize, uint8_t inFirst = 1)
{
    std::vector<uint8_t> bytes(inSize);
    for (size_t i = 0; i < inSize; ++i)
        bytes[i] = static_cast<uint8_t>(inFirst + i);
    return bytes;
}

// Returns a copy, so the result stays usable after the value changes or frees its buffer. A null
// data pointer gives an empty list, which is how a released buffer reads.
std::vector<uint8_t> BytesOf(const ParamValue& inValue)
{
    const void* data = nullptr;
    uint32_t size = 0;
    inValue.GetData(data, size);
    if (!data)
        return {};
    const auto* bytes = static_cast<const uint8_t*>(data);
    return std::vector<uint8_t>(bytes, bytes + size);
}

// Lets a test see whether a buffer was kept or replaced. The address must not be read through once
// the value has changed its storage.
const void* AddressOf(const ParamValue& inValue)
{
    const void* data = nullptr;
    uint32_t size = 0;
    inValue.GetData(data, size);
    return data;
}

// SetData takes a signed size, hence the cast. An empty list passes size 0, possibly with a null
// pointer, and must still give an empty data block.
ParamValue DataValue(const std::vector<uint8_t>& inBytes)
{
    ParamValue value;
    value.SetData(inBytes.data(), static_cast<int32_t>(inBytes.size()));
    return value;
}

} // namespace

TEST(ParamValue, FloatValueGivesItsFourBytes)
{
    // 0.25 and 0.5 have exact binary forms, so the comparisons need no tolerance.
    ParamValue value(0.25f);
    EXPECT_EQ(value.GetType(), ParamInfo::kType_Float);
    EXPECT_EQ(value.GetDataSize(), 4u);
    EXPECT_EQ(value.GetCapacity(), 0u);
    EXPECT_EQ(value.GetFloat(), 0.25f);
    EXPECT_TRUE(value.IsFloatEqual(0.25f));
    EXPECT_FALSE(value.IsFloatEqual(0.5f));

    std::vector<uint8_t> bytes = BytesOf(value);
    // Stops the test here on a wrong size, because the memcpy below reads four bytes from the
    // list.
    ASSERT_EQ(bytes.size(), 4u);
    float stored;
    std::memcpy(&stored, bytes.data(), 4);
    EXPECT_EQ(stored, 0.25f);
}

// Sizes 8 and 9 sit on either side of the inline limit: 8 reports capacity 0, 9 reports a buffer
// of exactly 9.
TEST(ParamValue, SetDataStoresInlineUpToEightBytesAndAllocatesAbove)
{
    struct Case
    {
        int32_t mSize;
        bool mWithBytes;
        size_t mCapacity;
    };
    const Case cases[] = {
        {0, true, 0}, {1, true, 0}, {8, true, 0}, {9, true, 9}, {100, true, 100},
        {0, false, 0}, {8, false, 0}, {9, false, 9}, {100, false, 100},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << "size " << c.mSize << (c.mWithBytes ? " with bytes" : " zero-filled"));
        // Starting from a float makes each case a change of type too, and leaves non-zero bytes
        // behind that the zero-filled cases have to clear.
        ParamValue value(0.75f);
        const std::vector<uint8_t> source = Pattern(static_cast<size_t>(c.mSize));
        // A null source asks for a block of that size filled with zeros.
        value.SetData(c.mWithBytes ? source.data() : nullptr, c.mSize);
        EXPECT_EQ(value.GetType(), ParamInfo::kType_Data);
        EXPECT_EQ(value.GetDataSize(), static_cast<size_t>(c.mSize));
        EXPECT_EQ(value.GetCapacity(), c.mCapacity);
        EXPECT_EQ(BytesOf(value), c.mWithBytes ? source : std::vector<uint8_t>(c.mSize, 0));
    }
}

TEST(ParamValue, HeapBufferIsKeptWhileTheNewSizeIsBetweenHalfAndAllOfIt)
{
    ParamValue value = DataValue(Pattern(100));
    const void* buffer = AddressOf(value);

    // 60 fits into 100 and 60 * 2 is not below 100, so the buffer stays. The temporary pattern
    // dies at the end of this statement, so SetData has to copy the bytes during the call.
    value.SetData(Pattern(60, 7).data(), 60);
    EXPECT_EQ(AddressOf(value), buffer);
    EXPECT_EQ(value.GetCapacity(), 100u);
    EXPECT_EQ(BytesOf(value), Pattern(60, 7));

    value.SetData(Pattern(50, 3).data(), 50); // 50 * 2 == 100: still kept
    EXPECT_EQ(value.GetCapacity(), 100u);

    value.SetData(Pattern(40, 9).data(), 40); // 40 * 2 < 100: a new buffer of 40
    EXPECT_EQ(value.GetCapacity(), 40u);
    EXPECT_EQ(BytesOf(value), Pattern(40, 9));

    // A fresh block of 100, since the first value is down to 40 by now. 120 bytes do not fit into
    // it, so the buffer is replaced by one of exactly 120.
    ParamValue grown = DataValue(Pattern(100));
    grown.SetData(Pattern(120, 5).data(), 120);
    EXPECT_EQ(grown.GetCapacity(), 120u);
    EXPECT_EQ(BytesOf(grown), Pattern(120, 5));

    grown.SetData(Pattern(8).data(), 8); // back inline
    EXPECT_EQ(grown.GetCapacity(), 0u);
    EXPECT_EQ(BytesOf(grown), Pattern(8));
}

// The source pointer may point into the buffer that the call is about to replace. The bytes must
// be copied out before the old buffer is freed, or the result would come from freed memory.
TEST(ParamValue, SetDataMayTakeItsBytesFromTheValueItself)
{
    ParamValue value = DataValue(Pattern(100));
    // The first 40 bytes of Pattern(100) are Pattern(40), which gives the expected list.
    value.SetData(AddressOf(value), 40); // new buffer, source is the old one
    EXPECT_EQ(BytesOf(value), Pattern(40));

    value.SetData(AddressOf(value), 6); // back inline, source is the heap buffer
    EXPECT_EQ(BytesOf(value), Pattern(6));
}

// A refused size changes neither the size nor the bytes of the value, and logs one message per
// call.
TEST(ParamValue, NegativeDataSizeIsRefused)
{
    ScopedLogCapture log;
    ParamValue value = DataValue(Pattern(12));
    value.SetData(nullptr, -4);
    EXPECT_EQ(value.GetDataSize(), 12u);
    EXPECT_EQ(BytesOf(value), Pattern(12));

    const uint8_t bytes[4] = {};
    EXPECT_FALSE(ParamValue::CopyData(value, bytes, ParamInfo::kType_Data, -1));
    // The sign is checked for the float type too: the log shows the negative size message here,
    // not the one about a size of 4.
    EXPECT_FALSE(ParamValue::CopyData(value, bytes, ParamInfo::kType_Float, -1));
    EXPECT_EQ(BytesOf(value), Pattern(12));
    EXPECT_THAT(log.Messages(), ElementsAre("param value : negative data size refused \n[LOG] ## inDataSize = -4",
                                            "param value : negative data size refused \n[LOG] ## inDataSize = -1",
                                            "param value : negative data size refused \n[LOG] ## inDataSize = -1"));
}

TEST(ParamValue, AssignmentAndCopyTakeTheSourcesTypeAndBytes)
{
    ParamValue data = DataValue(Pattern(100));
    ParamValue copy(data);
    EXPECT_EQ(BytesOf(copy), Pattern(100));
    EXPECT_NE(AddressOf(copy), AddressOf(data));
    // The new block has the same size, so the source's buffer is overwritten in place. A copy that
    // shared the buffer would change along with it.
    data.SetData(Pattern(100, 50).data(), 100);
    EXPECT_EQ(BytesOf(copy), Pattern(100)); // a deep copy

    copy = ParamValue(0.5f); // float over a heap block frees it
    EXPECT_EQ(copy.GetType(), ParamInfo::kType_Float);
    EXPECT_EQ(copy.GetDataSize(), 4u);
    EXPECT_EQ(copy.GetCapacity(), 0u);
    EXPECT_EQ(copy.GetFloat(), 0.5f);

    ParamValue small(1.0f);
    small = DataValue(Pattern(3));
    EXPECT_EQ(BytesOf(small), Pattern(3));

    // An assignment that freed its own buffer before copying would lose the bytes here. The
    // reference keeps compilers from warning about a plain self-assignment.
    ParamValue& self = data;
    data = self;
    EXPECT_EQ(BytesOf(data), Pattern(100, 50));
}

TEST(ParamValue, MovingTakesTheBufferAndLeavesTheSourceAsReleased)
{
    ParamValue data = DataValue(Pattern(100));
    const void* buffer = AddressOf(data);
    ParamValue moved(std::move(data));
    // The same address as before the move shows that the buffer changed owner and no bytes were
    // copied.
    EXPECT_EQ(AddressOf(moved), buffer);
    EXPECT_EQ(BytesOf(moved), Pattern(100));
    EXPECT_EQ(moved.GetCapacity(), 100u);
    // The source keeps its type and size, without a buffer, and can be given bytes again.
    EXPECT_EQ(data.GetType(), ParamInfo::kType_Data);
    EXPECT_EQ(data.GetDataSize(), 100u);
    EXPECT_EQ(data.GetCapacity(), 0u);
    // The recorded size is already 100 but there is no buffer, so SetData must go by the capacity
    // and allocate again. The moved-to value must not notice.
    data.SetData(Pattern(100, 7).data(), 100);
    EXPECT_EQ(BytesOf(data), Pattern(100, 7));
    EXPECT_EQ(BytesOf(moved), Pattern(100));

    // A list that grows moves its values: each keeps its bytes, inline or on the heap.
    std::vector<ParamValue> values;
    // Mixes the three kinds of storage: i = 0 is a float, i = 1 has 5 inline bytes, i = 2 has 64
    // bytes on the heap. Nothing is reserved, so the list relocates its values several times.
    for (size_t i = 0; i < 40; ++i)
        values.push_back(i % 3 == 0 ? ParamValue(float(i)) : DataValue(Pattern(i % 2 ? 5 : 64, uint8_t(i))));
    for (size_t i = 0; i < values.size(); ++i)
    {
        SCOPED_TRACE(i);
        if (i % 3 == 0)
            EXPECT_EQ(values[i].GetFloat(), float(i));
        else
            EXPECT_EQ(BytesOf(values[i]), Pattern(i % 2 ? 5 : 64, uint8_t(i)));
    }
}

TEST(ParamValue, EqualityNeedsTheSameTypeSizeAndBytes)
{
    const float half = 0.5f;
    ParamValue halfAsData;
    // Holds the very bytes of the float 0.5, so the type alone tells the two apart.
    halfAsData.SetData(&half, 4);

    struct Case
    {
        const char* mName;
        ParamValue mLeft;
        ParamValue mRight;
        bool mEqual;
    };
    // Floats compare as numbers, so NaN differs from itself even with equal bytes. In the prefix
    // rows all shared bytes agree, so the size has to decide.
    const Case cases[] = {
        {"equal floats", ParamValue(0.5f), ParamValue(0.5f), true},
        {"different floats", ParamValue(0.5f), ParamValue(0.25f), false},
        {"NaN", ParamValue(NAN), ParamValue(NAN), false},
        {"float against data with its bytes", ParamValue(0.5f), halfAsData, false},
        {"equal blocks", DataValue(Pattern(20)), DataValue(Pattern(20)), true},
        {"one byte differs", DataValue(Pattern(20)), DataValue(Pattern(20, 2)), false},
        {"prefix", DataValue(Pattern(20)), DataValue(Pattern(19)), false},
        {"inline prefix", DataValue(Pattern(4)), DataValue(Pattern(3)), false},
        {"empty blocks", DataValue({}), DataValue({}), true},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.mName);
        EXPECT_EQ(c.mLeft == c.mRight, c.mEqual);
        // The swapped order matters for the prefix rows, where the shorter block is then on the
        // left.
        EXPECT_EQ(c.mRight == c.mLeft, c.mEqual);
    }
}

// Unlike SetData, CopyData into a data value never resizes it: shorter input is padded with zeros,
// longer input is refused.
TEST(ParamValue, CopyDataIntoDataValueKeepsItsSizeAndClearsTheRest)
{
    ScopedLogCapture log;
    // Filled with 0xFF so that a tail left uncleared would show. After 3 bytes are copied, the
    // other 13 must read 0.
    ParamValue value = DataValue(std::vector<uint8_t>(16, 0xFF));

    EXPECT_TRUE(ParamValue::CopyData(value, Pattern(3).data(), ParamInfo::kType_Data, 3));
    std::vector<uint8_t> expected(16, 0);
    expected[0] = 1, expected[1] = 2, expected[2] = 3;
    EXPECT_EQ(BytesOf(value), expected);

    // One byte too many: the size is checked before anything is written, so the earlier bytes
    // survive.
    EXPECT_FALSE(ParamValue::CopyData(value, Pattern(17).data(), ParamInfo::kType_Data, 17));
    EXPECT_EQ(BytesOf(value), expected);

    EXPECT_TRUE(ParamValue::CopyData(value, Pattern(16).data(), ParamInfo::kType_Data, 16));
    EXPECT_EQ(BytesOf(value), Pattern(16));

    ParamValue inlineValue = DataValue(std::vector<uint8_t>(6, 0xFF));
    EXPECT_TRUE(ParamValue::CopyData(inlineValue, Pattern(2).data(), ParamInfo::kType_Data, 2));
    EXPECT_EQ(BytesOf(inlineValue), std::vector<uint8_t>({1, 2, 0, 0, 0, 0}));

    // Of all the copies above, the one of 17 bytes is the only one that logs.
    EXPECT_THAT(log.Entries(), testing::SizeIs(1));
    EXPECT_EQ(log.Entries()[0].mCategory, "internal");
    EXPECT_EQ(log.Entries()[0].mLevel, "error");
    EXPECT_EQ(log.Entries()[0].mMessage, "param value : data copied is bigger than the buffer size \n"
                                         "[LOG] ## mDataByteSize = 16\n"
                                         "[LOG] ## inDataSize = 17");
}

TEST(ParamValue, CopyDataWithFloatTypeStoresTheFirstFourBytes)
{
    ScopedLogCapture log;
    // Two floats, so that the call with size 8 has 8 readable bytes and taking the wrong four
    // would give 0.125.
    const float payload[2] = {0.75f, 0.125f};

    ParamValue value = DataValue(Pattern(40));
    // A float type turns the data value into a float and frees its heap block of 40.
    EXPECT_TRUE(ParamValue::CopyData(value, payload, ParamInfo::kType_Float, 4));
    EXPECT_EQ(value.GetType(), ParamInfo::kType_Float);
    EXPECT_EQ(value.GetCapacity(), 0u);
    EXPECT_EQ(value.GetFloat(), 0.75f);

    ParamValue other(0.0f);
    // Here false does not mean unchanged: a size above 4 is reported, yet the first four bytes are
    // taken.
    EXPECT_FALSE(ParamValue::CopyData(other, payload, ParamInfo::kType_Float, 8)); // stored all the same
    EXPECT_EQ(other.GetFloat(), 0.75f);
    EXPECT_EQ(other.GetDataSize(), 4u);

    // Fewer than 4 bytes hold no float: nothing is read past them and the value stays.
    EXPECT_FALSE(ParamValue::CopyData(other, Pattern(2).data(), ParamInfo::kType_Float, 2));
    EXPECT_EQ(other.GetFloat(), 0.75f);

    EXPECT_THAT(log.Messages(), ElementsAre("datasize should be 4", "datasize should be 4"));
}

TEST(ParamValue, CopyDataRefusesWhatTheValueCannotTake)
{
    ScopedLogCapture log;
    const uint8_t bytes[4] = {1, 2, 3, 4};

    ParamValue floatValue(0.5f);
    // A float value has no data buffer to copy into, so data bytes are refused even though four of
    // them would fit.
    EXPECT_FALSE(ParamValue::CopyData(floatValue, bytes, ParamInfo::kType_Data, 4));
    EXPECT_FALSE(ParamValue::CopyData(floatValue, nullptr, ParamInfo::kType_Float, 4));
    EXPECT_FALSE(ParamValue::CopyData(floatValue, bytes, 7, 4));
    EXPECT_EQ(floatValue.GetFloat(), 0.5f);

    EXPECT_THAT(log.Messages(), ElementsAre("param value : data copied but buffer not initialized ", // no bytes: no log
                                            "\n[LOG] ## mType = 1"));
}

TEST(ParamValue, ReleasedBufferGivesNoBytes)
{
    ParamValue value = DataValue(Pattern(32));
    value.FreeData();
    EXPECT_EQ(value.GetCapacity(), 0u);
    EXPECT_EQ(value.GetDataSize(), 32u);
    EXPECT_EQ(value.GetType(), ParamInfo::kType_Data);

    // Both variables start with values GetData would not give here, which proves that it writes
    // them both for a released buffer.
    const void* data = &value;
    uint32_t size = 99;
    value.GetData(data, size);
    EXPECT_EQ(data, nullptr);
    EXPECT_EQ(size, 0u);
    // The size still says 32, so a check of the size alone would let these 4 bytes through to a
    // missing buffer.
    EXPECT_FALSE(ParamValue::CopyData(value, Pattern(4).data(), ParamInfo::kType_Data, 4));
    // Type and size match the filled block, so the comparison has to notice the missing buffer
    // before it compares bytes.
    EXPECT_FALSE(value == DataValue(Pattern(32)));

    value.SetData(Pattern(32).data(), 32);
    EXPECT_EQ(BytesOf(value), Pattern(32));
}

TEST(ParamValue, WrongTypeReadsAreLoggedAsFailedAssertionsAndAnswerTheNeutralValue)
{
    ParamValue data = DataValue(Pattern(4));
    // Logging off and on alike (on, "internal" passes "except"): logged, never thrown.
    EXPECT_EQ(data.GetFloat(), 0.0f);
    EXPECT_FALSE(data.IsFloatEqual(0.0f));

    ScopedLogCapture log;
    // Starts away from the expected 0, so the result must come from the call and not from this
    // line.
    float value = 1.0f;
    EXPECT_NO_THROW(value = data.GetFloat());
    EXPECT_EQ(value, 0.0f);
    bool equal = true;
    EXPECT_NO_THROW(equal = data.IsFloatEqual(0.0f));
    EXPECT_FALSE(equal);
    const auto entries = log.Entries();
    ASSERT_EQ(entries.size(), 2u);
    EXPECT_EQ(entries[0].mCategory, "internal");
    EXPECT_EQ(entries[0].mLevel, "error");
    // The source line number is matched as any digits, so edits to ParamValue.cpp do not break the
    // test. The rest of the message must match in full.
    EXPECT_THAT(entries[0].mMessage,
                testing::MatchesRegex("assert fail  => false\nat file : ParamValue\\.cpp \\+[0-9]+\ntype is wrong"));
    EXPECT_THAT(entries[1].mMessage,
                testing::MatchesRegex("assert fail  => mType == ::Norvane::Processor::ParamInfo::kType_Float\n"
                                      "at file : ParamValue\\.cpp \\+[0-9]+\n"));
}
