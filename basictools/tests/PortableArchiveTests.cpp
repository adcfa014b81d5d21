/*
 * Checks the portable binary archive by writing values into a string stream, comparing the result
 * with bytes worked out by hand, and reading such bytes back. Write and ReadError carry the round
 * trips: one returns the header plus whatever a lambda streamed, the other turns a reader's
 * exception into its text, so that good and bad input can share one table of cases. The global
 * operator new is replaced for the whole program and notes the largest request while an
 * AllocationProbe lives. The last two tests use it to show that a huge announced length fails
 * without a large allocation.
 */
#include "PortableBinaryArchive.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <functional>
#include <limits>
#include <new>
#include <sstream>
#include <string>
#include <vector>

// The largest single allocation made while a probe is armed: hostile input must not buy memory.
namespace {
// Both globals are constant-initialized, so operator new can use them even while other globals are
// still being constructed. They are atomic because any thread may allocate.
std::atomic<bool> gProbeArmed{false};
std::atomic<std::size_t> gLargestAllocation{0};

// Works by scope and shares one pair of globals, so only one probe may live at a time: an inner
// one would zero the outer one's figure and disarm it on leaving.
struct AllocationProbe
{
    AllocationProbe()
    {
        // Cleared before arming, otherwise an allocation on another thread between the two steps
        // would be wiped out again.
        gLargestAllocation = 0;
        gProbeArmed = true;
    }
    ~AllocationProbe() { gProbeArmed = false; }
    std::size_t Largest() const { return gLargestAllocation; }
};
} // namespace

// The standard operator new[] forwards here, so array allocations are measured too. Nothing in the
// body may itself allocate with new, or it would recurse.
void* operator new(std::size_t inSize)
{
    if (gProbeArmed)
    {
        std::size_t largest = gLargestAllocation;
        // A failed exchange reloads largest, so the loop ends once this size is stored or a bigger
        // one is seen. With 40 stored and 100 requested, another thread storing 200 first makes
        // the exchange fail, and 100 > 200 then stops the loop.
        while (inSize > largest && !gLargestAllocation.compare_exchange_weak(largest, inSize))
        {
        }
    }
    // malloc(0) may return null, which would be taken for exhausted memory, so an empty request
    // asks for one byte.
    if (void* p = std::malloc(inSize ? inSize : 1))
        return p;
    throw std::bad_alloc();
}
// Memory comes from malloc above, so both forms of delete, plain and sized, have to be replaced to
// release it with free.
void operator delete(void* inPointer) noexcept { std::free(inPointer); }
void operator delete(void* inPointer, std::size_t) noexcept { std::free(inPointer); }

using namespace Norvane;

namespace {

// "01 16 2C" -> bytes.
std::string Hex(const std::string& inText)
{
    std::string bytes;
    std::istringstream in(inText);
    std::string word;
    // Extraction skips any run of blanks, so the tests can use double spaces to set fields apart.
    while (in >> word)
        bytes += static_cast<char>(std::stoul(word, nullptr, 16));
    return bytes;
}

std::string Zeros(std::size_t inCount) { return std::string(inCount, '\0'); }

// Worked out from the byte rules: 01 16, the 22 signature characters, 01 0A, the flag byte.
const std::string kHeader = Hex("01 16") + "serialization::archive" + Hex("01 0A 00");
const std::string kHeaderBigEndian = Hex("01 16") + "serialization::archive" + Hex("01 0A 40");

// A small class for the object rules.
struct Tagged
{
    int32_t mValue = 0;
    // Goes out as three raw bytes without a length: 'a' followed by two zeros is 61 00 00.
    char mTag[3] = {};
};

void SavePortable(portable_binary_oarchive& ioArchive, const Tagged& inObject)
{
    ioArchive << inObject.mValue << inObject.mTag;
}

// Must read the members in the order SavePortable writes them, as the bytes carry no member names.
void LoadPortable(portable_binary_iarchive& ioArchive, Tagged& ioObject)
{
    ioArchive >> ioObject.mValue >> ioObject.mTag;
}

// Each call uses a new archive, so the result starts with a header and class preambles begin
// afresh.
template <typename Fill>
std::string Write(Fill inFill, unsigned inFlags = 0)
{
    std::ostringstream stream;
    portable_binary_oarchive archive(stream, inFlags);
    inFill(archive);
    // Taken while the archive still exists, so the tests rely on it having passed every byte on to
    // the stream by now.
    return stream.str();
}

// What a reader throws for the bytes, or "" when it reads them without error.
std::string ReadError(const std::string& inBytes, const std::function<void(portable_binary_iarchive&)>& inRead)
{
    // The archive is constructed inside the try because the header is read and checked there. Only
    // PortableArchiveException is caught: a std::bad_alloc or std::length_error would escape and
    // fail the test.
    try
    {
        std::istringstream stream(inBytes);
        portable_binary_iarchive archive(stream);
        inRead(archive);
    }
    catch (const PortableArchiveException& e)
    {
        return e.what();
    }
    return "";
}

// A stream buffer that can neither seek nor tell its size.
class UnseekableBuffer : public std::streambuf
{
public:
    explicit UnseekableBuffer(std::string inBytes) : mBytes(std::move(inBytes))
    {
        // The get area must point into the member, since the parameter has been moved from. The
        // inherited seek functions report failure and the inherited underflow reports end of file
        // after the last byte.
        setg(mBytes.data(), mBytes.data(), mBytes.data() + mBytes.size());
    }

private:
    std::string mBytes;
};

// A stream buffer that takes at most a few bytes.
class ShortBuffer : public std::streambuf
{
public:
    // The inherited overflow refuses further bytes once these 10 are filled, so the 27-byte header
    // cannot fit.
    ShortBuffer() { setp(mBytes, mBytes + sizeof mBytes); }

private:
    char mBytes[10];
};

} // namespace

TEST(PortableArchive, HeaderIsWrittenAtConstruction)
{
    // 2 + 22 + 2 + 1 bytes. ReaderErrors cuts this constant at fixed positions, so its length
    // matters there too.
    ASSERT_EQ(kHeader.size(), 27u);
    EXPECT_EQ(Write([](portable_binary_oarchive&) {}), kHeader);
    EXPECT_EQ(Write([](portable_binary_oarchive&) {}, kPortableArchiveEndianBig), kHeaderBigEndian);
    // Asking for little endian is recorded as 80, whereas no flag records 00, although integers
    // are written in little-endian order then as well.
    EXPECT_EQ(Write([](portable_binary_oarchive&) {}, kPortableArchiveEndianLittle), Hex("01 16") + "serialization::archive" + Hex("01 0A 80"));
}

TEST(PortableArchive, IntegerBytesInBothByteOrdersAndBack)
{
    struct Case
    {
        int32_t value;
        const char* little;
        const char* big;
    };
    // A signed size byte comes first, negative for a negative value, then that many bytes of the
    // magnitude without leading zero bytes. 300 is 0x012C, so 02 and two bytes; -300 has the same
    // magnitude after FE, which is -2. Zero is the size byte alone.
    const Case cases[] = {
        {0, "00", "00"},
        {1, "01 01", "01 01"},
        {22, "01 16", "01 16"},
        {300, "02 2C 01", "02 01 2C"},
        {-1, "FF 01", "FF 01"},
        {-300, "FE 2C 01", "FE 01 2C"},
        {65536, "03 00 00 01", "03 01 00 00"},
        {std::numeric_limits<int32_t>::min(), "FC 00 00 00 80", "FC 80 00 00 00"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.value);
        const std::string little = Write([&](portable_binary_oarchive& a) { a << c.value; });
        const std::string big = Write([&](portable_binary_oarchive& a) { a << c.value; }, kPortableArchiveEndianBig);
        EXPECT_EQ(little, kHeader + Hex(c.little));
        EXPECT_EQ(big, kHeaderBigEndian + Hex(c.big));
        // The reader is not told the byte order; it has to take it from the flag byte.
        for (const std::string& bytes : {little, big})
        {
            // A value that no case uses, so a read that stores nothing is noticed.
            int32_t read = 12345;
            EXPECT_EQ(ReadError(bytes, [&](portable_binary_iarchive& a) { a >> read; }), "");
            EXPECT_EQ(read, c.value);
        }
    }
}

TEST(PortableArchive, IntegerWidthsAndExtremes)
{
    const std::string bytes = Write([](portable_binary_oarchive& a) {
        a << int8_t{-128} << uint8_t{255} << uint16_t{65535} << std::numeric_limits<int64_t>::min()
          << std::numeric_limits<uint64_t>::max() << int64_t{0};
    });
    // The size follows the value, not the type: the int8_t -128 is FF 80, one byte of magnitude
    // 128, and the int64_t zero is a single 00. The minimum of int64_t has magnitude 2^63, which
    // only fits unsigned.
    EXPECT_EQ(bytes, kHeader + Hex("FF 80  01 FF  02 FF FF  F8 00 00 00 00 00 00 00 80  08 FF FF FF FF FF FF FF FF  00"));

    int8_t a = 0;
    uint8_t b = 0;
    uint16_t c = 0;
    int64_t d = 0;
    uint64_t e = 0;
    // Starts at 1 because 0 is the expected result.
    int64_t f = 1;
    EXPECT_EQ(ReadError(bytes, [&](portable_binary_iarchive& r) { r >> a >> b >> c >> d >> e >> f; }), "");
    EXPECT_EQ(a, -128);
    EXPECT_EQ(b, 255);
    EXPECT_EQ(c, 65535);
    EXPECT_EQ(d, std::numeric_limits<int64_t>::min());
    EXPECT_EQ(e, std::numeric_limits<uint64_t>::max());
    EXPECT_EQ(f, 0);
}

TEST(PortableArchive, TextIsLengthThenBytes)
{
    // The length is encoded like any integer, so "ab" gives 01 02 61 62 and the empty string just
    // 00.
    const std::string bytes = Write([](portable_binary_oarchive& a) { a << std::string("ab") << std::string(); });
    EXPECT_EQ(bytes, kHeader + Hex("01 02 61 62 00"));
    // Filled beforehand to show that reading an empty text clears the old content.
    std::string first = "x", second = "y";
    EXPECT_EQ(ReadError(bytes, [&](portable_binary_iarchive& a) { a >> first >> second; }), "");
    EXPECT_EQ(first, "ab");
    EXPECT_EQ(second, "");
}

TEST(PortableArchive, ClassPreambleOncePerClassAndVectorLayout)
{
    Tagged one;
    one.mValue = 300;
    one.mTag[0] = 'a';
    Tagged two;
    two.mValue = -1;
    two.mTag[2] = 'z';
    const std::vector<Tagged> empty;
    const std::vector<Tagged> pair{one, two};

    // An empty vector: its preamble, count and item version, no element preamble.
    EXPECT_EQ(Write([&](portable_binary_oarchive& a) { a << empty; }), kHeader + Hex("00 00  00  00"));

    // Vector preamble, count 2, item version 0, the element preamble before the first element only;
    // a second vector and a later object of the same classes carry no preamble.
    const std::string bytes = Write([&](portable_binary_oarchive& a) { a << pair << pair << one; });
    // The first element is 300 with tag 'a', 0, 0; the second is -1 (FF 01) with tag 0, 0, 'z'.
    const std::string elements = Hex("02 2C 01  61 00 00  FF 01  00 00 7A");
    EXPECT_EQ(bytes, kHeader + Hex("00 00  01 02  00  00 00") + elements + Hex("01 02  00") + elements +
                         Hex("02 2C 01  61 00 00"));

    std::vector<Tagged> first, second;
    Tagged last;
    // The reader must remember the classes it has met, as the second vector and the single object
    // come without a preamble.
    EXPECT_EQ(ReadError(bytes, [&](portable_binary_iarchive& a) { a >> first >> second >> last; }), "");
    ASSERT_EQ(first.size(), 2u);
    ASSERT_EQ(second.size(), 2u);
    EXPECT_EQ(first[1].mValue, -1);
    EXPECT_EQ(first[1].mTag[2], 'z');
    EXPECT_EQ(second[0].mValue, 300);
    EXPECT_EQ(last.mTag[0], 'a');
}

TEST(PortableArchive, TrackedClassObjectsCarryAnObjectId)
{
    // Tracking flag 1 (01 01), class version 0, then an object id before every object of the class.
    const std::string bytes = kHeader + Hex("01 01 00  00  01 07 61 62 63  01 01  01 08 64 65 66");
    Tagged first, second;
    // The bytes are built by hand because the writer marks Tagged as untracked. After the preamble
    // come id 0 (00), 7 and "abc", then id 1 (01 01), 8 and "def"; the reader has to consume the
    // ids without storing them in the object.
    EXPECT_EQ(ReadError(bytes, [&](portable_binary_iarchive& a) { a >> first >> second; }), "");
    EXPECT_EQ(first.mValue, 7);
    EXPECT_EQ(second.mValue, 8);
    EXPECT_EQ(std::string(second.mTag, 3), "def");
}

TEST(PortableArchive, ReaderErrors)
{
    // Enough for the header cases, since ReadError already constructs the archive.
    const auto nothing = [](portable_binary_iarchive&) {};
    const auto int32 = [](portable_binary_iarchive& a) {
        int32_t value = 0;
        a >> value;
    };
    const auto className = [](portable_binary_iarchive& a) {
        std::string name;
        a.LoadClassName(name);
    };
    struct Case
    {
        const char* name;
        std::string bytes;
        std::function<void(portable_binary_iarchive&)> read;
        const char* error;
    };
    // Sizes are judged before values: the 3-byte library version holds 10, an accepted number, yet
    // is refused for its width. Size byte 80 is -128 and so announces 128 bytes for a 4-byte
    // integer. The overlong signature length ends as a stream error, not as a wrong signature.
    const Case cases[] = {
        {"complete header", kHeader, nothing, ""},
        {"empty", "", nothing, "input stream error"},
        {"cut inside the signature", kHeader.substr(0, 10), nothing, "input stream error"},
        {"no flag byte", kHeader.substr(0, 26), nothing, "input stream error"},
        {"signature spelled differently", Hex("01 16") + "serialization::archivE" + Hex("01 0A 00"), nothing, "invalid signature"},
        {"shorter signature", Hex("01 15") + "serialization::archiv" + Hex("01 0A 00"), nothing, "invalid signature"},
        {"signature longer than the bytes", Hex("08 FF FF FF FF FF FF FF 7F") + "serialization", nothing, "input stream error"},
        {"library version 11", Hex("01 16") + "serialization::archive" + Hex("01 0B 00"), nothing, "unsupported version"},
        {"library version 2 (older)", Hex("01 16") + "serialization::archive" + Hex("01 02 00"), nothing, ""},
        {"library version -1", Hex("01 16") + "serialization::archive" + Hex("FF 01 00"), nothing, "unsupported version"},
        {"library version of 3 bytes", Hex("01 16") + "serialization::archive" + Hex("03 0A 00 00 00"), nothing, "integer cannot be represented"},
        {"5-byte integer into 4 bytes", kHeader + Hex("05 01 02 03 04 05"), int32, "integer cannot be represented"},
        {"size byte -128", kHeader + Hex("80"), int32, "integer cannot be represented"},
        {"no size byte", kHeader, int32, "input stream error"},
        {"integer cut", kHeader + Hex("02 2C"), int32, "input stream error"},
        {"class name of 127", kHeader + Hex("01 7F") + std::string(127, 'c'), className, ""},
        {"class name of 128", kHeader + Hex("01 80") + std::string(128, 'c'), className, "class name too long"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ReadError(c.bytes, c.read), c.error) << c.name;
}

TEST(PortableArchive, BigEndianFlagByteDecidesTheReadOrder)
{
    int32_t value = 0;
    // Read in the wrong order, 01 2C would give 11265 instead of 300.
    EXPECT_EQ(ReadError(kHeaderBigEndian + Hex("02 01 2C"), [&](portable_binary_iarchive& a) { a >> value; }), "");
    EXPECT_EQ(value, 300);
}

TEST(PortableArchive, WriterErrors)
{
    std::ostringstream stream;
    try
    {
        portable_binary_oarchive archive(stream, kPortableArchiveEndianBig | kPortableArchiveEndianLittle);
        FAIL() << "both byte orders accepted";
    }
    catch (const PortableArchiveException& e)
    {
        EXPECT_STREQ(e.what(), "cannot be both big and little endian");
    }
    // The flags are checked before the first header byte goes out, so a refused archive leaves the
    // stream untouched.
    EXPECT_EQ(stream.str(), "");

    ShortBuffer buffer;
    std::ostream shortStream(&buffer);
    try
    {
        portable_binary_oarchive archive(shortStream);
        FAIL() << "a short write went unnoticed";
    }
    catch (const PortableArchiveException& e)
    {
        EXPECT_STREQ(e.what(), "output stream error");
    }
}

TEST(PortableArchive, FailedReadLeavesTheTargetAsItWas)
{
    int32_t value = 7;
    // The size byte promises two bytes and only one follows.
    EXPECT_EQ(ReadError(kHeader + Hex("02 2C"), [&](portable_binary_iarchive& a) { a >> value; }), "input stream error");
    EXPECT_EQ(value, 7);

    Tagged kept;
    kept.mValue = 1;
    kept.mTag[0] = 'k';
    std::vector<Tagged> items{kept};
    // Count 2 but only one element present.
    const std::string cut = kHeader + Hex("00 00  01 02  00  00 00  01 05 61 62 63");
    // The first element (5, "abc") is complete and the input ends before the second. The old item
    // must survive, so elements already read may not show in the target until all have arrived.
    EXPECT_EQ(ReadError(cut, [&](portable_binary_iarchive& a) { a >> items; }), "input stream error");
    ASSERT_EQ(items.size(), 1u);
    EXPECT_EQ(items[0].mValue, 1);

    char tag[3] = {'x', 'y', 'z'};
    // Two of three bytes are present; copying them straight into the array would leave "abz".
    EXPECT_EQ(ReadError(kHeader + "ab", [&](portable_binary_iarchive& a) { a >> tag; }), "input stream error");
    EXPECT_EQ(std::string(tag, 3), "xyz");
}

TEST(PortableArchive, HostileCountsAndLengthsBuyNoMemory)
{
    // Eight little-endian bytes holding 2^63 - 1.
    const std::string hugeCount = Hex("08 FF FF FF FF FF FF FF 7F");
    struct Case
    {
        const char* name;
        std::string bytes;
        std::function<void(portable_binary_iarchive&)> read;
    };
    // The second case announces 12 elements with 8 bytes left after the count, so a modest but
    // impossible count is covered as well. 04 00 00 00 40 is 0x40000000, or 1 GiB.
    const Case cases[] = {
        {"vector count", kHeader + Hex("00 00") + hugeCount + Hex("00 00 00 01 05 61 62 63"),
         [](portable_binary_iarchive& a) {
             std::vector<Tagged> items;
             a >> items;
         }},
        {"vector count above the bytes left", kHeader + Hex("00 00 01 0C 00 00 00 01 05 61 62 63"),
         [](portable_binary_iarchive& a) {
             std::vector<Tagged> items;
             a >> items;
         }},
        {"text length", kHeader + hugeCount + "abc",
         [](portable_binary_iarchive& a) {
             std::string text;
             a >> text;
         }},
        {"text length of 1 GiB", kHeader + Hex("04 00 00 00 40") + "abc",
         [](portable_binary_iarchive& a) {
             std::string text;
             a >> text;
         }},
        {"signature length", hugeCount + "serialization::archive", [](portable_binary_iarchive&) {}},
    };
    for (const Case& c : cases)
    {
        // Armed after the table is built, and anew for each case. The copies of the input made by
        // ReadError are still counted, which the 4096-byte bound leaves room for.
        AllocationProbe probe;
        EXPECT_EQ(ReadError(c.bytes, c.read), "input stream error") << c.name;
        EXPECT_LT(probe.Largest(), 4096u) << c.name;
    }
}

TEST(PortableArchive, StreamThatCannotTellItsSizeStillBuysNoMemory)
{
    UnseekableBuffer buffer(kHeader + Hex("04 00 00 00 40") + "abc");
    std::istream stream(&buffer);
    AllocationProbe probe;
    portable_binary_iarchive archive(stream);
    // The maximum stands for an unknown size, so the announced 1 GiB cannot be refused by
    // comparing it with the bytes left.
    EXPECT_EQ(archive.GetBytesAvailable(), std::numeric_limits<uint64_t>::max());
    std::string text = "kept";
    try
    {
        archive >> text;
        FAIL() << "a cut text was accepted";
    }
    catch (const PortableArchiveException& e)
    {
        EXPECT_STREQ(e.what(), "input stream error");
    }
    EXPECT_EQ(text, "kept");
    // 65600 bytes at most for a text announced as 1073741824, so memory may grow only as bytes
    // really arrive.
    EXPECT_LE(probe.Largest(), 64u * 1024u + 64u);
}
