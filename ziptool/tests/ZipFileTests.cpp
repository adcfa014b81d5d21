/*
 * Tests ZipFile by writing archives and reading them back, and by feeding it archives assembled
 * byte by byte. The Le16 and Le32 helpers feed LocalHeader, CentralRecord and EndRecord, and
 * BuildArchive joins those into a consistent archive whose single fields a test can then overwrite
 * at known offsets. The ZipFileTest fixture routes log output into a collector, so tests compare
 * warnings and errors as exact text. Collected lines pile up within one test, so loops over
 * several inputs clear them before each round.
 */
#include "TestFiles.h"
#include "ZipFile.h"

#include "CException.h"
#include "CLog.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

#include <unistd.h>

namespace fs = std::filesystem;
using Norvane::CException;
using Norvane::zip::ZipDirectoryEntry;
using Norvane::zip::ZipFile;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::StartsWith;

namespace {

using testsupport::LineCollector;
using testsupport::ReadFile;
using testsupport::WriteFile;

// Little-endian pieces for hand-made archives.
std::string Le16(uint32_t inValue)
{
    // The masks keep the low 16 bits and drop the rest without complaint, so 0x10002 comes out as
    // the bytes 02 00.
    return {static_cast<char>(inValue & 0xFF), static_cast<char>((inValue >> 8) & 0xFF)};
}
std::string Le32(uint32_t inValue)
{
    // Low half first: 0x02014b50 becomes 50 4b 01 02.
    return Le16(inValue & 0xFFFF) + Le16(inValue >> 16);
}
// Inverse of Le32, used to look inside written bytes. The caller must make sure that four bytes
// exist from inAt on.
uint32_t GetLe32(const std::string& inBytes, size_t inAt)
{
    uint32_t value = 0;
    // Starts with the highest byte so each shift makes room for the next lower one. Without the
    // cast to unsigned char, a byte such as 0xFF could be sign-extended and overwrite the bits
    // already gathered.
    for (int i = 3; i >= 0; --i)
        value = (value << 8) | static_cast<unsigned char>(inBytes[inAt + i]);
    return value;
}

// A stored entry described by hand: the local header may carry an extra field, and the central
// record may be given values of its own.
struct RawEntry
{
    std::string name;
    std::string content;
    // Goes only into the local header; the central record declares an extra field length of zero.
    std::string localExtra;
    // Only the central record takes this value. The local header keeps the content's real CRC, so
    // a nonzero value here makes the two disagree.
    uint32_t centralCrc = 0; // 0: the content's CRC
    uint32_t localOffset = 0xFFFFFFFF; // 0xFFFFFFFF: where the local header was written
};

// The fixed part is 30 bytes, followed by name, extra field and content. Method 0 means stored,
// which is why the compressed and uncompressed sizes are the same number. Tests rely on the field
// positions: compressed size at 18, name length at 26.
std::string LocalHeader(const std::string& inName, const std::string& inContent, const std::string& inExtra,
                        uint32_t inCrc)
{
    return Le32(0x04034b50) + Le16(10) + Le16(0) + Le16(0) + Le16(0) + Le16(0) + Le32(inCrc) +
           Le32(static_cast<uint32_t>(inContent.size())) + Le32(static_cast<uint32_t>(inContent.size())) +
           Le16(static_cast<uint32_t>(inName.size())) + Le16(static_cast<uint32_t>(inExtra.size())) + inName +
           inExtra + inContent;
}

// The fixed part is 46 bytes and the name follows. The local header offset is its last field, at
// byte 42.
std::string CentralRecord(const std::string& inName, uint32_t inSize, uint32_t inCrc, uint32_t inOffset)
{
    return Le32(0x02014b50) + Le16(20) + Le16(10) + Le16(0) + Le16(0) + Le16(0) + Le16(0) + Le32(inCrc) +
           Le32(inSize) + Le32(inSize) + Le16(static_cast<uint32_t>(inName.size())) + Le16(0) + Le16(0) + Le16(0) +
           Le16(0) + Le32(0) + Le32(inOffset) + inName;
}

// Exactly 22 bytes, because the comment length is zero. The disk numbers sit at 4 and 6, the two
// entry counts at 8 and 10, the directory's size at 12 and its offset at 16.
std::string EndRecord(uint32_t inDisk, uint32_t inDirectoryDisk, uint32_t inOnDisk, uint32_t inTotal,
                      uint32_t inSize, uint32_t inOffset)
{
    return Le32(0x06054b50) + Le16(inDisk) + Le16(inDirectoryDisk) + Le16(inOnDisk) + Le16(inTotal) + Le32(inSize) +
           Le32(inOffset) + Le16(0);
}

std::string BuildArchive(std::vector<RawEntry> inEntries, std::string inLocalPart = std::string())
{
    std::string bytes;
    std::vector<uint32_t> offsets;
    for (const RawEntry& entry : inEntries)
    {
        // Taken before the header is appended, so it is the position where this entry's local
        // header begins.
        offsets.push_back(static_cast<uint32_t>(bytes.size()));
        const uint32_t crc = ZipFile::ComputeCrc32(entry.content.data(), entry.content.size());
        bytes += LocalHeader(entry.name, entry.content, entry.localExtra, crc);
    }
    bytes += inLocalPart;
    const uint32_t directoryStart = static_cast<uint32_t>(bytes.size());
    for (size_t i = 0; i < inEntries.size(); ++i)
    {
        const RawEntry& entry = inEntries[i];
        const uint32_t crc = entry.centralCrc ? entry.centralCrc
                                              : ZipFile::ComputeCrc32(entry.content.data(), entry.content.size());
        // Sizes and offsets follow from what was written above, so an archive without overrides is
        // consistent throughout.
        bytes += CentralRecord(entry.name, static_cast<uint32_t>(entry.content.size()), crc,
                               entry.localOffset == 0xFFFFFFFF ? offsets[i] : entry.localOffset);
    }
    const uint32_t count = static_cast<uint32_t>(inEntries.size());
    // The arguments are evaluated before the append, so the size covers the central records and
    // not the end record itself.
    bytes += EndRecord(0, 0, count, count, static_cast<uint32_t>(bytes.size()) - directoryStart, directoryStart);
    return bytes;
}

bool HasCommand(const char* inName)
{
    // The shell exits with 0 when it finds the command, and its output is discarded to keep the
    // test log readable.
    return std::system((std::string("command -v ") + inName + " >/dev/null 2>&1").c_str()) == 0;
}

class ZipFileTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Process id and test name together keep test processes running side by side out of each
        // other's folders.
        mFolder = fs::path(::testing::TempDir()) /
                  ("brisquel_zip_" + std::to_string(::getpid()) + "_" +
                   ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(mFolder);
        fs::create_directories(mFolder);
        // Drops a logger left from earlier use, so the Configure call below works on a new
        // instance.
        CLog::DestroyInstance();
        // The file has to exist before Configure is given its path.
        WriteFile(mFolder / "log.conf", "LogInRelease 1\ncommon debug\ninternal debug\n");
        // Whatever is printed to std::cout from here on lands in mCaptured; the old buffer is kept
        // for TearDown to put back.
        mSavedCout = std::cout.rdbuf(mCaptured.rdbuf());
        CLog::GetInstance()->Configure((mFolder / "log.conf").string(), "");
        CLog::GetInstance()->SetOutput(&mLog);
    }

    void TearDown() override
    {
        // Detaches the collector first, because mLog is a member of the fixture and dies with it,
        // while the logger is reached through a global instance.
        CLog::GetInstance()->SetOutput(nullptr);
        CLog::DestroyInstance();
        // Must happen before the fixture is destroyed, or std::cout would keep pointing at the
        // buffer of a dead mCaptured.
        std::cout.rdbuf(mSavedCout);
        fs::remove_all(mFolder);
    }

    // The messages logged so far, each "level | message" without the line's prefix and newline.
    std::vector<std::string> Logged() const
    {
        std::vector<std::string> messages;
        for (const std::string& line : mLog.lines)
        {
            // "[LOG] time | thread | category | level | message\n"
            size_t at = 0;
            // Positions of the first four separators. The search stops there, so a message that
            // itself contains " | " stays whole. A line must hold all four, since bars[2] and
            // bars[3] are read without a check.
            std::vector<size_t> bars;
            while (bars.size() < 4 && (at = line.find(" | ", at)) != std::string::npos)
                bars.push_back(at), at += 3;
            // The level lies between the third and fourth separator; the 3 is the separator's own
            // length.
            std::string level = line.substr(bars[2] + 3, bars[3] - bars[2] - 3);
            // Removes padding after the level, so "error   " compares as "error".
            level.erase(level.find_last_not_of(' ') + 1);
            // The 4 subtracted from the length is the three-character separator plus the final
            // newline. Newlines inside a message survive.
            messages.push_back(level + " | " + line.substr(bars[3] + 3, line.size() - bars[3] - 4));
        }
        return messages;
    }

    // Reads bytes as an archive and expects a CException whose text begins with the message.
    void ExpectReadFails(const std::string& inBytes, const std::string& inMessage)
    {
        ZipFile zip;
        std::istringstream stream(inBytes);
        try
        {
            zip.Read(stream);
            ADD_FAILURE() << "no exception, expected: " << inMessage;
        }
        catch (const CException& e)
        {
            // The opening parenthesis must follow directly, so inMessage has to be the complete
            // message text and not just its beginning.
            EXPECT_THAT(e.what(), StartsWith(inMessage + "(Norvane::zip::"));
            ASSERT_FALSE(Logged().empty());
            // Only the last logged line is compared, so earlier lines would not fail the check.
            EXPECT_EQ(Logged().back(), "error | " + inMessage);
        }
        // A failed read must leave neither entries nor contents behind, even when it broke off
        // after parsing some of them.
        EXPECT_TRUE(zip.GetEntries().empty());
        EXPECT_TRUE(zip.GetData().empty());
    }

    fs::path mFolder;
    LineCollector mLog;
    std::ostringstream mCaptured;
    std::streambuf* mSavedCout = nullptr;
};

// Three entries added out of name order, one empty and one binary with zero bytes.
ZipFile MakeSample()
{
    ZipFile zip;
    std::istringstream first("second entry text");
    // The length 9 is given explicitly because the constructor would otherwise stop at the zero
    // byte and keep only "bin".
    std::istringstream second(std::string("bin\0ary\xff\x01", 9));
    std::istringstream third("");
    // EXPECT is used because the ASSERT macros return without a value and cannot be used in a
    // function that returns one.
    EXPECT_TRUE(zip.AddFile("key\\User\\Pack\\Zeta", first));
    EXPECT_TRUE(zip.AddFile("key\\Factory\\Pack\\Alpha", second));
    EXPECT_TRUE(zip.AddFile("PLAYLIST", third));
    return zip;
}

std::string WriteToString(ZipFile& ioZip)
{
    std::ostringstream out;
    ioZip.Write(out);
    return out.str();
}

} // namespace

TEST(ZipCrc, MatchesTheFormatsCheckValue)
{
    EXPECT_EQ(ZipFile::ComputeCrc32("123456789", 9), 0xCBF43926u);
    // No bytes give a CRC of 0, which is what an empty entry carries.
    EXPECT_EQ(ZipFile::ComputeCrc32("", 0), 0u);
}

TEST_F(ZipFileTest, WrittenArchiveReadsBackWithNamesContentsAndOrder)
{
    ZipFile zip = MakeSample();
    const std::string bytes = WriteToString(zip);

    // The layout: three local headers at the offsets the records give, the directory, the end record.
    const std::vector<ZipDirectoryEntry>& written = zip.GetEntries();
    ASSERT_EQ(written.size(), 3u);
    EXPECT_EQ(written[0].mLocalHeaderOffset, 0u);
    // Header, name and content of the first entry: 30 + 18 + 17 = 65. The second adds 30 + 22 + 9
    // = 61, so the third starts at 126.
    EXPECT_EQ(written[1].mLocalHeaderOffset, 30u + 18 + 17);
    EXPECT_EQ(written[2].mLocalHeaderOffset, 30u + 18 + 17 + 30 + 22 + 9);
    EXPECT_EQ(written[1].mVersionNeeded, 0);
    EXPECT_EQ(written[1].mCompressionMethod, 0);
    EXPECT_EQ(written[1].mCrc32, ZipFile::ComputeCrc32("bin\0ary\xff\x01", 9));
    EXPECT_EQ(written[1].mUncompressedSize, 9u);
    // The third entry has no content and adds just 30 + 8, which puts the directory at 164.
    const uint32_t directoryStart = 30 + 18 + 17 + 30 + 22 + 9 + 30 + 8;
    // Three records of 46 bytes plus names of 18, 22 and 8 make 186; with the end record the
    // archive is 164 + 186 + 22 = 372 bytes.
    ASSERT_EQ(bytes.size(), directoryStart + 3 * 46 + 18 + 22 + 8 + 22);
    EXPECT_EQ(GetLe32(bytes, directoryStart), 0x02014b50u);
    EXPECT_EQ(bytes.substr(bytes.size() - 22), EndRecord(0, 0, 3, 3, 3 * 46 + 18 + 22 + 8, directoryStart));

    ZipFile read;
    std::istringstream in(bytes);
    read.Read(in);
    ASSERT_EQ(read.GetEntries().size(), 3u);
    std::vector<std::string> names;
    for (const ZipDirectoryEntry& entry : read.GetEntries())
        names.push_back(entry.mFileName);
    // The order is that of adding, not alphabetical; MakeSample adds Zeta before Alpha to make the
    // difference visible.
    EXPECT_THAT(names, ElementsAre("key\\User\\Pack\\Zeta", "key\\Factory\\Pack\\Alpha", "PLAYLIST"));
    EXPECT_EQ(read.GetData(), zip.GetData());
    EXPECT_EQ(read.GetData().at("key\\Factory\\Pack\\Alpha"), std::string("bin\0ary\xff\x01", 9));
    EXPECT_EQ(read.GetEntries()[1].mLastModDate, written[1].mLastModDate);
    EXPECT_EQ(read.GetEntries()[1].mLastModTime, written[1].mLastModTime);
    EXPECT_TRUE(Logged().empty());
}

TEST_F(ZipFileTest, SameNameTwiceIsRefusedAndKeepsTheFirstContent)
{
    ZipFile zip;
    std::istringstream first("first");
    std::istringstream second("second");
    EXPECT_TRUE(zip.AddFile("a\\b", first));
    EXPECT_FALSE(zip.AddFile("a\\b", second));
    // The refused call must not leave a second directory entry either.
    EXPECT_EQ(zip.GetEntries().size(), 1u);
    EXPECT_EQ(zip.GetData().at("a\\b"), "first");
    EXPECT_THAT(Logged(), ElementsAre("warning | This file a\\b is already in the ZipFile"));
}

TEST_F(ZipFileTest, StampsTheLocalDateAndTimeInDosForm)
{
    const std::time_t before = std::time(nullptr);
    ZipFile zip;
    std::istringstream content("x");
    ASSERT_TRUE(zip.AddFile("x", content));
    std::tm local{};
    ::localtime_r(&before, &local);
    const ZipDirectoryEntry& entry = zip.GetEntries()[0];
    // DOS dates keep the years since 1980 in the top seven bits, the month in the next four and
    // the day in the low five. June 2024 has 44 above bit 9 and 6 above bit 5.
    EXPECT_EQ(entry.mLastModDate >> 9, local.tm_year + 1900 - 1980);
    // tm_mon counts from 0 while the DOS month counts from 1.
    EXPECT_EQ((entry.mLastModDate >> 5) & 15, local.tm_mon + 1);
    // The hour fills the top five bits of the time word, above minutes and two-second steps.
    EXPECT_EQ(entry.mLastModTime >> 11, local.tm_hour);
}

TEST_F(ZipFileTest, UnzipAcceptsWhatWeWriteAndWeReadWhatZipStores)
{
    if (!HasCommand("zip") || !HasCommand("unzip"))
        GTEST_SKIP() << "zip and unzip are installed by scripts/setup.sh";

    ZipFile zip = MakeSample();
    {
        // The inner scope closes the stream, so all bytes are in the file before unzip opens it
        // from another process.
        std::ofstream out(mFolder / "ours.zip", std::ios::binary | std::ios::trunc);
        zip.Write(out);
    }
    // The report goes to a file so a failing check can print it.
    const std::string test = "unzip -t '" + (mFolder / "ours.zip").string() + "' > '" +
                             (mFolder / "unzip.txt").string() + "' 2>&1";
    EXPECT_EQ(std::system(test.c_str()), 0) << ReadFile(mFolder / "unzip.txt");
    EXPECT_THAT(ReadFile(mFolder / "unzip.txt"), HasSubstr("No errors detected"));

    // zip writes extra fields into its local headers (time stamps, owner ids).
    fs::create_directories(mFolder / "in" / "sub");
    WriteFile(mFolder / "in" / "a.txt", "alpha\n");
    WriteFile(mFolder / "in" / "sub" / "b.bin", std::string("\0\1\2\3", 4));
    // The -0 option stores contents uncompressed and -D leaves out directory entries; with an
    // entry for the folder itself the count below would be three.
    const std::string make = "cd '" + (mFolder / "in").string() + "' && zip -q -0 -D -r '" +
                             (mFolder / "theirs.zip").string() + "' a.txt sub";
    ASSERT_EQ(std::system(make.c_str()), 0);

    ZipFile theirs;
    std::ifstream in(mFolder / "theirs.zip", std::ios::binary);
    theirs.Read(in);
    ASSERT_EQ(theirs.GetEntries().size(), 2u);
    EXPECT_FALSE(theirs.GetEntries()[0].mExtraField.empty());
    EXPECT_EQ(theirs.GetData().at("a.txt"), "alpha\n");
    EXPECT_EQ(theirs.GetData().at("sub/b.bin"), std::string("\0\1\2\3", 4));
    EXPECT_TRUE(Logged().empty());
}

TEST_F(ZipFileTest, LocalExtraFieldsAreSkippedByTheirLength)
{
    // The first extra field is an id, the length 5 and five data bytes, 9 in all; the second has
    // an unusual id and no data. The central records declare none, so contents come out right only
    // if the local header's own length is used to skip them.
    const std::string bytes = BuildArchive({{"one", "first", std::string("UT\x05\0\x01\x02\x03\x04\x05", 9)},
                                            {"two", "second", std::string("\xff\xff\0\0", 4)}});
    ZipFile zip;
    std::istringstream in(bytes);
    zip.Read(in);
    EXPECT_EQ(zip.GetData(), (std::map<std::string, std::string>{{"one", "first"}, {"two", "second"}}));
    EXPECT_TRUE(Logged().empty());
}

TEST_F(ZipFileTest, StreamsThatAreNotArchivesReadAsEmptyWithOneWarning)
{
    ZipFile empty;
    const std::string endOnly = WriteToString(empty);
    // An empty stream, one shorter than a signature, plain text, an archive with only an end
    // record, and a valid archive pushed back two bytes. None starts with a local header
    // signature, and that yields a warning rather than an exception.
    for (const std::string& bytes : {std::string(), std::string("PK"), std::string("hello, this is no zip"), endOnly,
                                     std::string("MZ") + BuildArchive({{"a", "b"}})})
    {
        mLog.lines.clear();
        ZipFile zip;
        std::istringstream in(bytes);
        EXPECT_NO_THROW(zip.Read(in));
        EXPECT_TRUE(zip.GetEntries().empty());
        EXPECT_THAT(Logged(), ElementsAre("warning | there is no data in this zip, or it is corrupted"));
    }
}

TEST_F(ZipFileTest, MalformedArchivesAreRefusedWithTheirMessage)
{
    // Each local entry takes 36 bytes, so the directory starts at 72. Its records of 47 and 48
    // bytes put the end record at 167, and the total is 189.
    const std::string good = BuildArchive({{"a", "alpha"}, {"bb", "beta"}});
    const size_t end = good.size() - 22;
    // Overwrites bytes in a fresh copy without changing its length, so the other offsets stay
    // valid and just the named field is wrong.
    auto patched = [&](size_t inAt, const std::string& inBytes) {
        std::string bytes = good;
        bytes.replace(inAt, inBytes.size(), inBytes);
        return bytes;
    };
    struct Case
    {
        const char* what;
        std::string bytes;
        std::string message;
    };
    const size_t directoryStart = 30 + 1 + 5 + 30 + 2 + 4;
    // Signatures appear in decimal: asking for a third record finds the end record, 0x06054b50 or
    // 101010256, and offset 31 finds "alph", which reads as 1752198241. Cutting 10 bytes leaves
    // 179, just after the end record's signature and four 16-bit fields, so the next four-byte
    // field is the one that fails.
    const std::vector<Case> cases = {
        {"second disk", patched(end + 4, Le16(1)),
         "We dont support more than one disk, this disk id is 1the central dir records start on disk 0"},
        {"directory on another disk", patched(end + 6, Le16(2)),
         "We dont support more than one disk, this disk id is 0the central dir records start on disk 2"},
        {"entry counts differ", patched(end + 8, Le16(1)), "We dont support more than one disk, this disk id is "},
        {"no end record", patched(end, Le32(0x12345678)),
         "incorrect file format, signature of end dir central in zip file is 305419896"},
        {"more entries than records", patched(end + 8, Le16(3) + Le16(3)),
         "incorrect file format, signature of dir central in zip file is 101010256"},
        {"local offset into data", patched(directoryStart + 42, Le32(31)),
         "incorrect file format, signature of local header in zip file is 1752198241"},
        {"truncated end record", good.substr(0, good.size() - 10),
         "incorrect file format, the end of central directory record lies past the end of the zip stream "
         "(position 179, 4 bytes, stream length 179)"},
        {"local size past the end", patched(18, Le32(0xFFFFFF00)),
         "incorrect file format, the entry data lies past the end of the zip stream (position 31, 4294967040 "
         "bytes, stream length 189)"},
        {"name length past the end", patched(26, Le16(0xFFFF)),
         "incorrect file format, the file name and extra field of a local header lies past the end of the zip "
         "stream (position 30, 65535 bytes, stream length 189)"},
        {"local offset past the end", patched(directoryStart + 42, Le32(0x7FFFFFF0)),
         "incorrect file format, the local header lies past the end of the zip stream (position 2147483632, 0 "
         "bytes, stream length 189)"},
        {"archive cut after its entries", good.substr(0, directoryStart),
         "incorrect file format, the record signature after an entry lies past the end of the zip stream "
         "(position 72, 4 bytes, stream length 72)"},
    };
    for (const Case& c : cases)
    {
        // Names the failing case, since all of them fail inside the same helper.
        SCOPED_TRACE(c.what);
        mLog.lines.clear();
        ExpectReadFails(c.bytes, c.message);
    }
}

TEST_F(ZipFileTest, LocalHeaderThatDisagreesWithItsRecordListsAllFiveFields)
{
    RawEntry entry{"name", "data"};
    // The local header still carries the true CRC of "data", so this is the single field that
    // differs.
    entry.centralCrc = 12345;
    const uint32_t crc = ZipFile::ComputeCrc32("data", 4);
    // Each pair shows the local value with the central one in brackets. 67324752 is the local
    // header signature 0x04034b50, and the run of 284 spaces is part of the expected text.
    ExpectReadFails(BuildArchive({entry}), "incorrect local header always 67324752[67324752]\n" +
                                               std::string(284, ' ') +
                                               "crc32, compressedsize, uncompressed, compressmethod, filename \n" +
                                               std::to_string(crc) + "[12345]\n4[4]\n4[4]\n0[0]\nname[name]\n");
}

TEST_F(ZipFileTest, OverlappingEntriesThatWouldMultiplyMemoryAreRefused)
{
    // Entry "a" stores a whole local header of "b" inside its content; both records are listed,
    // so the contents to keep would outgrow the stream.
    const std::string big(1000, 'x');
    const uint32_t crcBig = ZipFile::ComputeCrc32(big.data(), big.size());
    // 30 + 1 + 1000 = 1031 bytes, which become the content of "a".
    const std::string inner = LocalHeader("b", big, "", crcBig);
    const std::string outer = LocalHeader("a", inner, "", ZipFile::ComputeCrc32(inner.data(), inner.size()));
    const uint32_t directoryStart = static_cast<uint32_t>(outer.size());
    std::string bytes = outer;
    bytes += CentralRecord("a", static_cast<uint32_t>(inner.size()),
                           ZipFile::ComputeCrc32(inner.data(), inner.size()), 0);
    // Offset 31 is where the content of "a" begins, after its 30-byte header and one-byte name.
    // Sizes and CRCs are right for both entries, so only their sum gives the overlap away: 1031 +
    // 1000 = 2031, against a stream of 1062 + 94 + 22 = 1178 bytes.
    bytes += CentralRecord("b", 1000, crcBig, 31);
    bytes += EndRecord(0, 0, 2, 2, static_cast<uint32_t>(bytes.size()) - directoryStart, directoryStart);
    ExpectReadFails(bytes, "incorrect file format, the entries of the zip add up to 2031 bytes, more than the "
                           "stream's 1178");
}

TEST_F(ZipFileTest, DirectoryOffsetThatDisagreesWithTheWalkIsLoggedAndTheWalkWins)
{
    std::string bytes = BuildArchive({{"a", "alpha"}});
    // The last six bytes are the directory offset and the comment length. The true offset is 36,
    // and replacing it with 3 is logged as an error but does not stop the read.
    bytes.replace(bytes.size() - 6, 4, Le32(3));
    ZipFile zip;
    std::istringstream in(bytes);
    zip.Read(in);
    EXPECT_EQ(zip.GetData().at("a"), "alpha");
    EXPECT_THAT(Logged(), ElementsAre("error | the position of the central directory computed by parsing the file "
                                      "and the one using the end central dir are different"));
}

TEST_F(ZipFileTest, RepeatedNameKeepsItsFirstContent)
{
    ZipFile zip;
    std::istringstream in(BuildArchive({{"same", "one"}, {"same", "two"}}));
    zip.Read(in);
    // Unlike AddFile, reading keeps both directory entries, so the entry count can exceed the
    // number of stored contents.
    EXPECT_EQ(zip.GetEntries().size(), 2u);
    EXPECT_EQ(zip.GetData().at("same"), "one");
}

TEST_F(ZipFileTest, ReadEntryDataChecksTheRecordAgainstTheStream)
{
    const std::string bytes = BuildArchive({{"a", "alpha"}});
    ZipFile zip;
    std::istringstream in(bytes);
    // Filled in by hand and used without a prior Read; name, CRC and sizes match the local header
    // in the stream.
    ZipDirectoryEntry entry;
    entry.mFileName = "a";
    entry.mCrc32 = ZipFile::ComputeCrc32("alpha", 5);
    entry.mCompressedSize = entry.mUncompressedSize = 5;
    EXPECT_EQ(zip.ReadEntryData(entry, in), "alpha");
    // The stream is 36 + 47 + 22 = 105 bytes long, so this offset lies past its end.
    entry.mLocalHeaderOffset = 200;
    EXPECT_THROW(zip.ReadEntryData(entry, in), CException);
}
