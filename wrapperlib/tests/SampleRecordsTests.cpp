/*
 * Pins the byte layout of audio-sample records and file-path indexers, and what reading damaged
 * bytes leaves behind. Expected blocks are put together from hex texts and padded paths, compared
 * with the serializers' output, then given to the constructors that read a block. Those
 * constructors report failure through a log message rather than an exception, so the failure tests
 * capture the log and inspect the resulting object. The shared constants build on one another and
 * rely on being initialised in the order they are declared.
 */
#include "actions/FilePathIndexer.h"
#include "actions/ISamplesManager.h"

#include "AllocationHooks.h"
#include "LogCapture.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <new>
#include <sstream>
#include <string>

// The largest single allocation made while a probe is armed: hostile records must not buy memory.
using AllocationProbe = TestAllocations::Probe;

using Norvane::JuceNorvaneLib::ISamplesManager;
using Norvane::JuceNorvaneLib::SerializeAudioSample;
using Norvane::WrapperLib::FilePathIndexer;
using Norvane::WrapperLib::SerializeFilePathIndexer;
using AudioSample = ISamplesManager::AudioSample;
using ::testing::ElementsAre;

namespace {

// Turns hex words into bytes; extra spaces only group them. Numbers in these records are a size
// byte followed by that many bytes, lowest first: "02 E8 03" is 0x03E8 = 1000. Zero is the single
// byte 00. A negative size byte marks a negative number whose magnitude follows: "FF 01" is -1,
// and "FC 00 00 00 80" has four bytes and is -2147483648.
std::string Hex(const std::string& inText)
{
    std::string bytes;
    std::istringstream in(inText);
    std::string word;
    while (in >> word)
        bytes += static_cast<char>(std::stoul(word, nullptr, 16));
    return bytes;
}

std::string Zeros(std::size_t inCount) { return std::string(inCount, '\0'); }

// Worked out by hand from the byte rules.
// Header: signature length 22, the signature, library version 10, flag byte 0.
const std::string kHeader = Hex("01 16") + "serialization::archive" + Hex("01 0A 00");
// Class preamble: tracking flag 0, class version 0.
const std::string kPreamble = Hex("00 00");

// An indexer entry: its parent index, then the 260 bytes of the path.
std::string Entry(const char* inParentIndex, const std::string& inPath)
{
    // The path may have at most 260 bytes; a longer one makes the unsigned subtraction wrap and
    // the string constructor throw. An entry takes 262 bytes with parent -1, but 261 with parent
    // 0, which is written as one byte.
    return Hex(inParentIndex) + inPath + Zeros(260 - inPath.size());
}

// Entries as a new indexer holds them: parent -1 and an all-zero path.
std::string UnusedEntries(int inCount)
{
    std::string bytes;
    for (int i = 0; i < inCount; ++i)
        bytes += Entry("FF 01", "");
    return bytes;
}

// Indexer id 2, parent 1, two used entries of 16: "/s" complete and "a/b" continuing entry 0.
FilePathIndexer SixteenEntryIndexer()
{
    FilePathIndexer indexer(2, 16);
    indexer.mParentId = 1;
    // Writing into mPaths directly does not touch mCount, so it is set by hand to match the two
    // paths.
    indexer.mCount = 2;
    std::strcpy(indexer.mPaths[0].mPath, "/s");
    indexer.mPaths[1].mParentIndex = 0;
    std::strcpy(indexer.mPaths[1].mPath, "a/b");
    return indexer;
}

// mCount 2, mId 2, mParentId 1, mCapacity 16, vector preamble, 16 entries, item version 0,
// PathNode preamble, the entries.
const std::string kSixteenEntryBytes = kHeader + kPreamble + Hex("01 02  01 02  01 01  01 10") + kPreamble +
                                       Hex("01 10  00") + kPreamble + Entry("FF 01", "/s") + Entry("00", "a/b") +
                                       UnusedEntries(14);
// Header 2 + 22 + 3 = 27, then the class preamble, mCount and mId with two bytes each: 33. A block
// cut to 32 bytes loses the id.
const std::size_t kIdEnd = 27 + 2 + 2 + 2; // the bytes up to and including mId

FilePathIndexer Read(const std::string& inBytes)
{
    // Data and size are passed, so zero bytes within the block do not end it.
    return FilePathIndexer(inBytes.data(), inBytes.size());
}

AudioSample ReadSample(const std::string& inBytes)
{
    return AudioSample(inBytes.data(), inBytes.size());
}

// True for the state a refused block must leave, the same as a new indexer with id -1 and capacity
// 16. Whole path arrays are compared, so bytes left behind after a terminating zero count as a
// difference.
bool IsStartingState(const FilePathIndexer& inIndexer)
{
    if (inIndexer.mCount != 0 || inIndexer.mId != -1 || inIndexer.mParentId != -1 || inIndexer.mCapacity != 16 ||
        inIndexer.mPaths.size() != 16)
        return false;
    for (const auto& node : inIndexer.mPaths)
        if (node.mParentIndex != -1 || std::memcmp(node.mPath, Zeros(260).data(), 260) != 0)
            return false;
    return true;
}

// The first message of each pair covers bytes that cannot be decoded, such as a cut block or a
// wrong signature. The second covers numbers that decode but break the record's own rules. Tests
// append the exact reason.
const char* const kIndexerArchiveError = "[FILE PATH INDEXER]: Unable to deserialize indexer data, boost exception: ";
const char* const kIndexerOtherError = "[FILE PATH INDEXER]: Unable to deserialize indexer data with error : ";
const char* const kSampleArchiveError = "[AudioSample]: Unable to deserialize audio sample data, boost exception: ";
const char* const kSampleOtherError = "[AudioSample]: Unable to deserialize audio sample data with error : ";

} // namespace

// ---------------------------------------------------------------------------------------------
// Audio-sample records

TEST(AudioSample, DefaultRecordBytesAndBack)
{
    const AudioSample sample;
    // Preamble, 256 zero bytes of path, length 0, indexer -1, entry -1.
    const std::string expected = kHeader + kPreamble + Zeros(256) + Hex("00  FF 01  FF 01");
    // 27 header bytes, 2 of preamble, 256 of path, 1 for the length and 2 each for the two ids
    // make 290. Checking this first tells a slip in the expected bytes from a serializer error.
    ASSERT_EQ(expected.size(), 290u);
    EXPECT_EQ(SerializeAudioSample(sample), expected);

    LogCapture log("parameters error\n");
    const AudioSample read = ReadSample(expected);
    EXPECT_EQ(std::memcmp(read.mPath, Zeros(256).data(), 256), 0);
    EXPECT_EQ(read.mPathLength, 0u);
    EXPECT_EQ(read.mIndexerId, -1);
    EXPECT_EQ(read.mPathIndex, -1);
    EXPECT_TRUE(log.mMessages.empty());
}

TEST(AudioSample, RecordBytesAndBack)
{
    AudioSample sample;
    sample.SetPath("Piano/C4.wav");
    sample.mIndexerId = 0;
    sample.mPathIndex = 3;
    // The 12 characters and 244 zeros fill the 256 path bytes; then come length 12, indexer 0 and
    // entry 3.
    const std::string expected = kHeader + kPreamble + "Piano/C4.wav" + Zeros(244) + Hex("01 0C  00  01 03");
    EXPECT_EQ(SerializeAudioSample(sample), expected);

    const AudioSample read = ReadSample(expected);
    EXPECT_STREQ(read.mPath, "Piano/C4.wav");
    EXPECT_EQ(read.mPathLength, 12u);
    EXPECT_EQ(read.mIndexerId, 0);
    EXPECT_EQ(read.mPathIndex, 3);
}

TEST(AudioSample, SetPathKeepsAtMost255Characters)
{
    struct Case
    {
        std::string text;
        std::string stored;
    };
    // The limit of 255 leaves the last of the 256 bytes for the terminating zero. A text with a
    // zero inside is kept up to that zero, so the length becomes 2 and not 5.
    const Case cases[] = {
        {std::string(300, 'p'), std::string(255, 'p')},
        {std::string(255, 'q'), std::string(255, 'q')},
        {"", ""},
        {std::string("ab\0cd", 5), "ab"},
        {"C:/Data/Samples/kick.wav", "C:/Data/Samples/kick.wav"},
    };
    for (const Case& c : cases)
    {
        AudioSample sample;
        sample.SetPath(std::string(400, 'x')); // what was there before is cleared
        sample.SetPath(c.text);
        EXPECT_EQ(std::string(sample.mPath), c.stored);
        EXPECT_EQ(sample.mPathLength, c.stored.size());
        // Compares from the end of the text to the end of the array, so an "x" left over from the
        // earlier, longer path would show.
        EXPECT_EQ(std::memcmp(sample.mPath + c.stored.size(), Zeros(256).data(), 256 - c.stored.size()), 0);
    }
}

TEST(AudioSample, FailedReadsAreLoggedAndKeepWhatWasRead)
{
    const std::string path = "Strings/A2.wav";
    const std::string pathBytes = path + Zeros(256 - path.size());
    struct Case
    {
        const char* name;
        std::string bytes;
        std::string message;
        std::string path;
        int32_t indexerId;
        int32_t pathIndex;
    };
    // Undecodable blocks keep the fields read before the error: cut after the indexer id, the path
    // and id 4 remain while the entry stays -1. An id or index below -1 resets the whole record,
    // path included, although every byte was readable. A path cut after 100 of its 256 bytes is
    // not kept in part.
    const Case cases[] = {
        {"empty block", "", std::string(kSampleArchiveError) + "input stream error", "", -1, -1},
        {"bad signature", Hex("01 16") + "serialization::archivE" + Hex("01 0A 00"),
         std::string(kSampleArchiveError) + "invalid signature", "", -1, -1},
        {"library version 11", Hex("01 16") + "serialization::archive" + Hex("01 0B 00"),
         std::string(kSampleArchiveError) + "unsupported version", "", -1, -1},
        {"cut inside the path", kHeader + kPreamble + pathBytes.substr(0, 100),
         std::string(kSampleArchiveError) + "input stream error", "", -1, -1},
        {"cut after the indexer id", kHeader + kPreamble + pathBytes + Hex("01 0E  01 04"),
         std::string(kSampleArchiveError) + "input stream error", path, 4, -1},
        {"9-byte length", kHeader + kPreamble + pathBytes + Hex("09 01 01 01 01 01 01 01 01 01"),
         std::string(kSampleArchiveError) + "integer cannot be represented", path, -1, -1},
        {"indexer id below -1", kHeader + kPreamble + pathBytes + Hex("01 0E  FF 02  01 01"),
         std::string(kSampleOtherError) + "invalid indexer id or path index", "", -1, -1},
        {"entry index below -1", kHeader + kPreamble + pathBytes + Hex("01 0E  00  FC 00 00 00 80"),
         std::string(kSampleOtherError) + "invalid indexer id or path index", "", -1, -1},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        LogCapture log("parameters error\n");
        const AudioSample sample = ReadSample(c.bytes);
        EXPECT_THAT(log.mMessages, ElementsAre(c.message));
        // Must stop the test on failure, because the next line reads the first element.
        ASSERT_EQ(log.mLines.size(), 1u);
        EXPECT_NE(log.mLines[0].find("| parameters      | error  | "), std::string::npos) << log.mLines[0];
        EXPECT_EQ(std::string(sample.mPath), c.path);
        // Holds for the "9-byte length" case too: the stated length cannot be read there, so the
        // 14 has to come from the text itself.
        EXPECT_EQ(sample.mPathLength, c.path.size());
        EXPECT_EQ(sample.mIndexerId, c.indexerId);
        EXPECT_EQ(sample.mPathIndex, c.pathIndex);
    }
}

TEST(AudioSample, PathReadBackIsTerminatedAndLengthMatchesIt)
{
    // 256 path bytes without a zero and a stated length of 1000.
    const std::string bytes = kHeader + kPreamble + std::string(256, 'z') + Hex("02 E8 03  00  01 01");
    LogCapture log("parameters error\n");
    const AudioSample sample = ReadSample(bytes);
    EXPECT_TRUE(log.mMessages.empty());
    EXPECT_EQ(sample.mPath[255], '\0');
    EXPECT_EQ(std::string(sample.mPath), std::string(255, 'z'));
    EXPECT_EQ(sample.mPathLength, 255u);
    EXPECT_EQ(sample.mIndexerId, 0);
    EXPECT_EQ(sample.mPathIndex, 1);

    // A stated length that disagrees with the text follows the text.
    const AudioSample shorter = ReadSample(kHeader + kPreamble + "abc" + Zeros(253) + Hex("01 09  00  FF 01"));
    EXPECT_STREQ(shorter.mPath, "abc");
    EXPECT_EQ(shorter.mPathLength, 3u);
}

// ---------------------------------------------------------------------------------------------
// File-path indexers

TEST(FilePathIndexer, ConstructionAndCopy)
{
    struct Case
    {
        int32_t capacity;
        std::size_t entries;
    };
    // Zero and negative capacities fall back to 16, and mCapacity reports the value used, not the
    // one asked for.
    for (const Case& c : {Case{0, 16}, Case{-3, 16}, Case{4, 4}, Case{16, 16}})
    {
        const FilePathIndexer indexer(5, c.capacity);
        EXPECT_EQ(indexer.mCount, 0);
        EXPECT_EQ(indexer.mId, 5);
        EXPECT_EQ(indexer.mParentId, -1);
        EXPECT_EQ(indexer.mCapacity, static_cast<int32_t>(c.entries));
        ASSERT_EQ(indexer.mPaths.size(), c.entries);
        for (const auto& node : indexer.mPaths)
        {
            EXPECT_EQ(node.mParentIndex, -1);
            EXPECT_EQ(std::memcmp(node.mPath, Zeros(260).data(), 260), 0);
        }
    }

    const FilePathIndexer original = SixteenEntryIndexer();
    const FilePathIndexer copy(original);
    // Comparing serialized bytes covers every field that is stored, including the unused entries.
    EXPECT_EQ(SerializeFilePathIndexer(copy), SerializeFilePathIndexer(original));
}

TEST(FilePathIndexer, EmptyIndexerBytesAndBack)
{
    // A capacity of 0 would give sixteen entries, so one is asked for and then cleared to reach
    // the empty state.
    FilePathIndexer indexer(3, 1);
    indexer.mPaths.clear();
    indexer.mCapacity = 0;
    // Preamble, count 0, id 3, parent -1, capacity 0, vector preamble, count 0, item version 0, no
    // entry preamble.
    const std::string expected = kHeader + kPreamble + Hex("00  01 03  FF 01  00") + kPreamble + Hex("00  00");
    EXPECT_EQ(SerializeFilePathIndexer(indexer), expected);

    const FilePathIndexer read = Read(expected);
    EXPECT_EQ(read.mId, 3);
    EXPECT_EQ(read.mCapacity, 0);
    EXPECT_TRUE(read.mPaths.empty());
}

TEST(FilePathIndexer, SixteenEntryIndexerBytesAndBack)
{
    const FilePathIndexer indexer = SixteenEntryIndexer();
    // In order: header, class preamble, four two-byte numbers, vector preamble, entry count with
    // item version, entry preamble, "/s", the shorter entry with parent 0, and fourteen unused
    // entries. That is 4235 bytes.
    ASSERT_EQ(kSixteenEntryBytes.size(), 27u + 2 + 8 + 2 + 3 + 2 + 262 + 261 + 14 * 262);
    EXPECT_EQ(SerializeFilePathIndexer(indexer), kSixteenEntryBytes);

    LogCapture log("parameters error\n");
    const FilePathIndexer read = Read(kSixteenEntryBytes);
    EXPECT_TRUE(log.mMessages.empty());
    EXPECT_EQ(read.mCount, 2);
    EXPECT_EQ(read.mId, 2);
    EXPECT_EQ(read.mParentId, 1);
    EXPECT_EQ(read.mCapacity, 16);
    EXPECT_EQ(SerializeFilePathIndexer(read), kSixteenEntryBytes);
}

TEST(FilePathIndexer, Find)
{
    FilePathIndexer indexer = SixteenEntryIndexer();
    EXPECT_EQ(indexer.Find("/s"), 0);
    EXPECT_EQ(indexer.Find("a/b"), 1);
    // An empty text matches the first unused entry, here the one after the two used ones. This is
    // how a free place can be found.
    EXPECT_EQ(indexer.Find(""), 2);
    EXPECT_EQ(indexer.Find("/s/"), -1);
    // Texts must match exactly: a trailing slash is not normalised away, and a zero at the end
    // counts as a character.
    EXPECT_EQ(indexer.Find("a/b" + std::string(1, '\0')), -1);

    // Fills 259 bytes and leaves the zero in the last one. Entry 15 lies far beyond mCount, so the
    // search has to cover all entries and not just the counted ones.
    std::memset(indexer.mPaths[15].mPath, 'w', 259);
    EXPECT_EQ(indexer.Find(std::string(259, 'w')), 15);
    EXPECT_EQ(indexer.Find(std::string(261, 'w')), -1);

    FilePathIndexer full(0, 2);
    std::strcpy(full.mPaths[0].mPath, "x");
    std::strcpy(full.mPaths[1].mPath, "y");
    // With no unused entry left there is nothing for the empty text to match.
    EXPECT_EQ(full.Find(""), -1);
}

TEST(FilePathIndexer, EmptyBlockLogsAndKeepsTheStartingState)
{
    LogCapture log("parameters error\n");
    // The null pointer selects the constructor that reads a block, not the one taking an id and a
    // capacity.
    const FilePathIndexer fromEmpty(nullptr, 0);
    EXPECT_TRUE(IsStartingState(fromEmpty));
    EXPECT_THAT(log.mMessages, ElementsAre(std::string(kIndexerArchiveError) + "input stream error"));
    EXPECT_NE(log.mLines.at(0).find("| parameters      | error  | "), std::string::npos);
}

TEST(FilePathIndexer, EveryTruncationIsRefusedSafely)
{
    LogCapture log("parameters error\n");
    // Stops one byte short of the complete block, which would be accepted.
    for (std::size_t length = 0; length < kSixteenEntryBytes.size(); ++length)
    {
        SCOPED_TRACE(length);
        // One capture serves all lengths, so the message of the previous round has to go before
        // exactly one is expected.
        log.mMessages.clear();
        const FilePathIndexer read = Read(kSixteenEntryBytes.substr(0, length));
        EXPECT_THAT(log.mMessages, ElementsAre(std::string(kIndexerArchiveError) + "input stream error"));
        // The entries are only taken when all of them were read.
        EXPECT_EQ(read.mId, length >= kIdEnd ? 2 : -1);
        ASSERT_EQ(read.mPaths.size(), 16u);
        EXPECT_EQ(read.mCapacity, 16);
        // Had the stored entries been taken, "/s" and "a/b" would fill the first two places and
        // the result would be 2.
        EXPECT_EQ(read.Find(""), 0);
    }
}

TEST(FilePathIndexer, InconsistentRecordsAreRefused)
{
    // A well-formed list of sixteen unused entries, so that in the cases using it only the numbers
    // before it are wrong.
    const std::string entries16 = kPreamble + Hex("01 10  00") + kPreamble + UnusedEntries(16);
    struct Case
    {
        const char* name;
        std::string bytes;
        std::string message;
        bool keepsId = false; // cut after a consistent id, count and capacity: those stay
    };
    // "04 FF FF FF 7F" is 2147483647, far above the sixteen entries. A count of 17 or -1 is
    // refused for the same reason. With the huge capacity and the entries cut, the stream error is
    // what gets logged, yet the id is dropped, because that capacity does not fit the entries
    // either. The last two cases state a fitting count and capacity of 16 before the entry list
    // fails, so their id stays.
    const Case cases[] = {
        {"capacity above the entries", kHeader + kPreamble + Hex("00  01 02  FF 01  04 FF FF FF 7F") + entries16,
         std::string(kIndexerOtherError) + "entry count or capacity does not match the entries"},
        {"huge capacity, entries cut", kHeader + kPreamble + Hex("00  01 02  FF 01  04 FF FF FF 7F") + kPreamble,
         std::string(kIndexerArchiveError) + "input stream error"},
        {"count above the entries", kHeader + kPreamble + Hex("01 11  01 02  FF 01  01 10") + entries16,
         std::string(kIndexerOtherError) + "entry count or capacity does not match the entries"},
        {"negative count", kHeader + kPreamble + Hex("FF 01  01 02  FF 01  01 10") + entries16,
         std::string(kIndexerOtherError) + "entry count or capacity does not match the entries"},
        {"entry count of 2^63", kHeader + kPreamble + Hex("00  01 02  FF 01  01 10") + kPreamble +
                                    Hex("08 00 00 00 00 00 00 00 80  00") + kPreamble + UnusedEntries(2),
         std::string(kIndexerArchiveError) + "input stream error", true},
        {"9-byte entry count", kHeader + kPreamble + Hex("00  01 02  FF 01  01 10") + kPreamble +
                                   Hex("09 01 00 00 00 00 00 00 00 01  00"),
         std::string(kIndexerArchiveError) + "integer cannot be represented", true},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        LogCapture log("parameters error\n");
        AllocationProbe probe;
        const FilePathIndexer read = Read(c.bytes);
        // Sixteen entries need only a little over 4 KB, so the limit leaves room for honest
        // records but fails if memory is reserved from a stated number such as 2^63. It is checked
        // before the matchers below allocate anything themselves.
        EXPECT_LT(probe.Largest(), 64u * 1024u);
        EXPECT_THAT(log.mMessages, ElementsAre(c.message));
        if (c.keepsId)
        {
            EXPECT_EQ(read.mId, 2);
            EXPECT_EQ(read.mCapacity, 16);
            EXPECT_EQ(read.Find(""), 0); // the entries were not taken
        }
        else
        {
            EXPECT_TRUE(IsStartingState(read)); // refused: id -1
        }
    }
}

TEST(FilePathIndexer, PathsReadBackAreTerminated)
{
    // Count 1, id 0, parent -1 and capacity 1, then a list of one entry whose 260 path bytes
    // contain no zero.
    const std::string bytes = kHeader + kPreamble + Hex("01 01  00  FF 01  01 01") + kPreamble + Hex("01 01  00") +
                              kPreamble + Hex("FF 01") + std::string(260, 'p');
    LogCapture log("parameters error\n");
    const FilePathIndexer read = Read(bytes);
    EXPECT_TRUE(log.mMessages.empty());
    ASSERT_EQ(read.mPaths.size(), 1u);
    // The last byte is given up for the terminator, leaving 259 characters. Without it, building a
    // string from the array would read past its end.
    EXPECT_EQ(read.mPaths[0].mPath[259], '\0');
    EXPECT_EQ(std::string(read.mPaths[0].mPath), std::string(259, 'p'));
}
