/*
 * Runs the VST2 answers, the chunk format and the NKS notifier against small tables of inputs with
 * exact expected results. The vendor tests pack a family and a sub-opcode into one index, call
 * AnswerNKSVendorSpecific and compare its answer, the buffer's bytes or the reported text. The
 * chunk test writes one good chunk and derives the refused ones from it. The notifier test puts a
 * fake host behind the callback; its state is static, so it outlasts a test and has to be set
 * before it is relied on.
 */
#include "vst2/NKSHostNotifier.h"
#include "vst2/Vst2Answers.h"
#include "vst2/Vst2Chunk.h"

#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <sstream>
#include <vector>

using namespace Norvane::Vst2;

namespace {

// The family fills the upper 16 bits: 0x4E49 with sub-opcode 12 gives 0x4E49000C. The sub-opcode
// has to lie within 0 to 0xFFFF, or the OR would change the family as well.
constexpr int32_t Request(int32_t inFamily, int32_t inSubOpcode)
{
    return (inFamily << 16) | inSubOpcode;
}

// One request and everything it may change. A size of 0 still passes a buffer, while -1 passes a
// null pointer with size 0, because the two can be answered differently.
struct VendorCase
{
    int32_t mFamily;
    int32_t mSubOpcode;
    intptr_t mSize; // -1: no buffer at all
    intptr_t mAnswer;
    std::vector<uint8_t> mWritten; // the buffer's first bytes afterwards (it starts as 0xEE)
};

// Nine bytes are compared because the longest answers in the table reach byte 8.
const std::vector<uint8_t> kUntouched(9, 0xEE);

// Pads an expected answer with the marker: Bytes({1}) is 01 followed by eight EE. A row with a
// short answer thereby also proves that nothing was written behind it.
std::vector<uint8_t> Bytes(std::initializer_list<uint8_t> inBytes)
{
    std::vector<uint8_t> bytes(inBytes);
    bytes.resize(9, 0xEE);
    return bytes;
}

} // namespace

// Long buffers get the answer, short ones are left alone and answer 0; without a buffer 'NI'
// answers 0 and 'Ni' 1; unknown sub-opcodes answer 0 and write nothing.
TEST(Vst2VendorSpecific, AnswersTheNKSRequestsIntoBuffersLargeEnough)
{
    // Many rows come in pairs around the size an answer needs: 'NI' 12 answers into 4 bytes and
    // refuses 3, 'Ni' 22 answers into 9 and refuses 8. A change of a needed size shows up in one
    // row of the pair.
    const std::vector<VendorCase> cases = {
        {0x4E49, 12, 4, 1, Bytes({3, 0, 0, 0})},
        {0x4E49, 12, 3, 0, kUntouched},
        {0x4E49, 13, 8, 1, Bytes({0, 0, 0, 0})},
        {0x4E49, 28, 1, 1, Bytes({1})},
        {0x4E49, 28, 0, 0, kUntouched},
        {0x4E49, 32, 8, 1, Bytes({1, 0, 0, 0, 0, 0, 0, 0})},
        {0x4E49, 32, 4, 0, kUntouched},
        {0x4E49, 32, -1, 0, kUntouched},
        {0x4E49, 99, 8, 0, kUntouched},
        {0x4E69, 12, 9, 1, Bytes({4, 0, 0, 0, 0, 0, 0, 0, 0})},
        {0x4E69, 13, 16, 1, Bytes({4, 0, 0, 0, 0, 0, 0, 0, 1})},
        {0x4E69, 22, 9, 1, Bytes({1, 0, 0, 0, 0, 0, 0, 0, 0})},
        {0x4E69, 22, -1, 1, kUntouched},
        {0x4E69, 22, 8, 0, kUntouched},
        {0x4E69, 28, 9, 1, Bytes({1, 0, 0, 0, 0, 0, 0, 0, 0})},
        {0x4E69, 32, 9, 1, Bytes({8, 0, 0, 0, 0, 0, 0, 0, 1})},
        {0x4E69, 32, 1, 0, kUntouched},
        {0x4E69, 99, 9, 0, kUntouched},
        {0x6E69, 12, 4, 0, Bytes({2, 0, 0, 0})},
    };
    for (const VendorCase& c : cases)
    {
        SCOPED_TRACE(testing::Message() << std::hex << c.mFamily << " " << std::dec << c.mSubOpcode << " size " << c.mSize);
        // Has to be at least as long as the largest mSize in the table, which is 16.
        std::array<uint8_t, 16> buffer{};
        buffer.fill(0xEE);
        // In this family the buffer carries a value from the host, so it starts as a little-endian
        // 2 in place of the marker. The row expects the same bytes back.
        if (c.mFamily == 0x6E69)
            buffer[0] = 2, buffer[1] = buffer[2] = buffer[3] = 0;
        // No row expects -7, so a 0 in the comparison below was really written by the call.
        intptr_t answer = -7;
        std::ostringstream report;
        // The return value tells whether the family was recognised and is true even for unknown
        // sub-opcodes; what the host gets is in answer.
        EXPECT_TRUE(AnswerNKSVendorSpecific(Request(c.mFamily, c.mSubOpcode), c.mSize < 0 ? 0 : c.mSize,
                                            c.mSize < 0 ? nullptr : buffer.data(), answer, report));
        EXPECT_EQ(answer, c.mAnswer);
        EXPECT_EQ(std::vector<uint8_t>(buffer.begin(), buffer.begin() + 9), c.mWritten);
    }
}

// Here the data flows from the host to the plugin: the buffer is read, and the effect is a line in
// the report stream. Sub-opcode 13 takes 4 bytes and refuses 8, sub-opcode 32 takes 8 and refuses
// 4.
TEST(Vst2VendorSpecific, ReportsTheHostsViewModeAndVersion)
{
    struct Case
    {
        int32_t mSubOpcode;
        intptr_t mSize;
        int64_t mValue;
        intptr_t mAnswer;
        const char* mReport;
    };
    // The value 7 covers the branch for views other than 1 and 2. The version needs more than 32
    // bits, so a read cut to four bytes would print another number.
    const Case cases[] = {
        {13, 4, 2, 1, "Set the plugin to compact view\n"},
        {13, 4, 1, 1, "Set the plugin to big view\n"},
        {13, 4, 7, 1, "Set the plugin to not embedded view\n"},
        {13, 8, 2, 0, ""},
        {32, 8, 1234567890123, 1, "Current host version is: 1234567890123\n"},
        {32, 4, 5, 0, ""},
        {14, 4, 5, 0, ""},
    };
    for (const Case& c : cases)
    {
        // With a size of 4 the call sees the low half of this value on a little-endian machine, so
        // 2 is read as 2.
        int64_t value = c.mValue;
        intptr_t answer = -7;
        std::ostringstream report;
        EXPECT_TRUE(AnswerNKSVendorSpecific(Request(0x6E69, c.mSubOpcode), c.mSize, &value, answer, report));
        EXPECT_EQ(answer, c.mAnswer) << c.mSubOpcode;
        EXPECT_EQ(report.str(), c.mReport);
    }
    intptr_t answer = -7;
    std::ostringstream report;
    // The size fits but there is no buffer: the request is still recognised, with answer 0.
    EXPECT_TRUE(AnswerNKSVendorSpecific(Request(0x6E69, 13), 4, nullptr, answer, report));
    EXPECT_EQ(answer, 0);
    // Other families are not the NKS requests'.
    EXPECT_FALSE(AnswerNKSVendorSpecific(Request(0x4B49, 12), 4, nullptr, answer, report));
    EXPECT_EQ(answer, 0);
}

// A label is cut to eight characters, so "semitones" loses its last letter and "milliseconds"
// becomes "millisec". The second argument stands for an NKS host, which gets "semi" instead. The
// can-do text is compared with its case.
TEST(Vst2Answers, LabelsAndCanDo)
{
    EXPECT_EQ(MakeParamLabel("semitones", true), "semi");
    EXPECT_EQ(MakeParamLabel("semitones", false), "semitone");
    EXPECT_EQ(MakeParamLabel("Hz", true), "Hz");
    EXPECT_EQ(MakeParamLabel("milliseconds", true), "millisec");
    EXPECT_EQ(AnswerCanDo("NKSCallbacks"), 1);
    EXPECT_EQ(AnswerCanDo("nkscallbacks"), 0);
    EXPECT_EQ(AnswerCanDo(nullptr), 0);
    // The size counts the terminating zero: four bytes hold three characters of the name.
    char small[4];
    CopyText("Brisquel", small, sizeof small);
    EXPECT_STREQ(small, "Bri");
}

// The offsets changed below show the layout: the magic at 0, the version at 4, the two state sizes
// at 8 and 12 with the low byte first, then the states without padding.
TEST(Vst2Chunk, WritesAndReadsBothStatesAndRefusesAnythingElse)
{
    const std::vector<char> component{'a', 'b', 'c'};
    const std::vector<char> controller{'x', 'y'};
    std::vector<char> chunk;
    ASSERT_TRUE(WriteChunk(component, controller, chunk));
    ASSERT_EQ(chunk.size(), kChunkHeaderSize + 5);
    EXPECT_EQ(std::string(chunk.begin(), chunk.begin() + 4), "BQ2C");

    std::vector<char> readComponent;
    std::vector<char> readController;
    ASSERT_TRUE(ReadChunk(chunk.data(), chunk.size(), readComponent, readController));
    EXPECT_EQ(readComponent, component);
    EXPECT_EQ(readController, controller);

    // Each call damages a fresh copy of the good chunk, so every row breaks just one rule.
    auto changed = [&](size_t inAt, char inValue) {
        std::vector<char> copy = chunk;
        copy[inAt] = inValue;
        return copy;
    };
    // The states take 3 + 2 bytes. Raising one size to 4 claims more than the five bytes present,
    // lowering the other to 1 claims fewer, and both are refused.
    const std::vector<std::vector<char>> refused{
        changed(0, 'X'),                                        // another magic
        changed(4, 2),                                          // a newer version
        changed(8, 4),                                          // sizes beyond the block
        changed(12, 1),                                         // sizes short of the block
        std::vector<char>(chunk.begin(), chunk.end() - 1),      // cut
        std::vector<char>(chunk.begin(), chunk.begin() + 15),   // no whole header
    };
    for (const auto& bytes : refused)
    {
        // A leftover state is put in first, so the empty vector afterwards proves that a refused
        // read clears its output.
        readComponent = {'q'};
        EXPECT_FALSE(ReadChunk(bytes.data(), bytes.size(), readComponent, readController));
        EXPECT_TRUE(readComponent.empty());
    }
    // One byte too many is refused too: the sizes have to account for the whole block.
    std::vector<char> longer = chunk;
    longer.push_back('!');
    EXPECT_FALSE(ReadChunk(longer.data(), longer.size(), readComponent, readController));
    EXPECT_FALSE(ReadChunk(nullptr, 100, readComponent, readController));
    // Sizes whose sum wraps around 32 bits.
    std::vector<char> wrapping = chunk;
    // Both sizes become 0xFFFFFFFF. Added in 32 bits they would give 0xFFFFFFFE instead of
    // 0x1FFFFFFFE, so the check needs a wider type.
    for (size_t i = 8; i < 16; ++i)
        wrapping[i] = static_cast<char>(0xFF);
    EXPECT_FALSE(ReadChunk(wrapping.data(), wrapping.size(), readComponent, readController));
}

namespace {

// A host callback that records the NKS notifications and answers the can-do query as told.
struct FakeNKSHost
{
    // Static because the host callback is a plain function pointer without user data of its own.
    static inline intptr_t sCanDo = 0;
    static inline intptr_t sVendorAnswer = 1;
    // One recorded call. The bytes are copied because the notifier sends from local arrays that
    // are gone once the call returns.
    struct Sent
    {
        int32_t mIndex;
        std::vector<uint8_t> mBytes;
    };
    static inline std::vector<Sent> sSent;

    static intptr_t Callback(AEffect*, int inOpcode, int inIndex, intptr_t inValue, void* inPtr, float)
    {
        if (inOpcode == audioMasterCanDo)
            return std::strcmp(static_cast<const char*>(inPtr), "NIMKPIVendorSpecificCallbacks") == 0 ? sCanDo : 0;
        // The notifier's kHostVendorSpecific; inValue is the number of bytes at inPtr.
        if (inOpcode == 35)
        {
            const auto* bytes = static_cast<const uint8_t*>(inPtr);
            sSent.push_back({inIndex, std::vector<uint8_t>(bytes, bytes + inValue)});
            return sVendorAnswer;
        }
        return 0;
    }
};

} // namespace

TEST(NKSHostNotifier, SendsItsBytesOnlyToNKSHosts)
{
    AEffect effect{};
    Norvane::NKSHostNotifier notifier(&effect, &FakeNKSHost::Callback);
    FakeNKSHost::sSent.clear();
    FakeNKSHost::sCanDo = 0;
    EXPECT_FALSE(notifier.IsNKSHost());
    // The host is asked again for each message, so the same notifier stays silent here and sends
    // further down, once the answer has changed.
    notifier.SendKeyColor(60, 6);
    EXPECT_TRUE(FakeNKSHost::sSent.empty());

    FakeNKSHost::sCanDo = -1; // any non-zero answer
    EXPECT_TRUE(notifier.IsNKSHost());
    notifier.SendKeyColor(60, 6);
    notifier.SendKeyState(61, 1);
    notifier.SendSingleByte(9);
    // Stops the test when a message is missing, since the lines below index the list.
    ASSERT_EQ(FakeNKSHost::sSent.size(), 3u);
    // 0x4B49 in the upper half and sub-opcode 20, which is 0x14, in the lower one.
    EXPECT_EQ(FakeNKSHost::sSent[0].mIndex, 0x4B490014);
    EXPECT_EQ(FakeNKSHost::sSent[0].mBytes, (std::vector<uint8_t>{60, 6}));
    EXPECT_EQ(FakeNKSHost::sSent[1].mIndex, 0x4B490013);
    EXPECT_EQ(FakeNKSHost::sSent[1].mBytes, (std::vector<uint8_t>{61, 1}));
    EXPECT_EQ(FakeNKSHost::sSent[2].mIndex, 0x4B490016);
    EXPECT_EQ(FakeNKSHost::sSent[2].mBytes, (std::vector<uint8_t>{9}));

    const uint8_t byte = 1;
    EXPECT_TRUE(notifier.SendVendorNotification(22, &byte, 1));
    // The can-do query accepts any non-zero value, but a notification counts as taken with an
    // answer of 1 alone.
    FakeNKSHost::sVendorAnswer = 2;
    EXPECT_FALSE(notifier.SendVendorNotification(22, &byte, 1));
    FakeNKSHost::sVendorAnswer = 1;

    // Without an effect and a callback both calls give false before anything is called.
    Norvane::NKSHostNotifier unset;
    EXPECT_FALSE(unset.IsNKSHost());
    EXPECT_FALSE(unset.SendVendorNotification(22, &byte, 1));
}
