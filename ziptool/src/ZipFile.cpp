/*
 * Builds, serialises and parses zip archives held in memory, with contents in a map by name and
 * directory records in a vector in archive order. Adding a file copies its stream into the map and
 * appends a record whose offset is computed from the entries already there. Writing emits local
 * headers with their content, then the directory, then the end record. Reading walks the structure
 * once to locate the directory, then parses its records and fetches contents through a
 * bounds-checked reader, and only then merges both into the archive. Records find their content by
 * name, so map and vector must stay in step.
 */
#include "ZipFile.h"

#include "CException.h"
#include "CLog.h"

#include <array>
#include <ctime>
#include <istream>
#include <limits>
#include <ostream>
#include <sstream>

namespace Norvane::zip {

namespace {

// Bytes that Write puts before an entry's name: 4 for the signature, 10 for five 16-bit fields, 12
// for three 32-bit ones and 4 for two lengths. AddFile derives offsets from this, so the two must
// change together.
constexpr uint32_t kLocalHeaderSize = 30;
constexpr uint32_t kDirectoryRecordSize = 46;
constexpr uint64_t kMaxOffset = std::numeric_limits<uint32_t>::max();
constexpr size_t kMaxEntries = std::numeric_limits<uint16_t>::max();

// Precomputes the effect of eight shift steps on each byte value, so the checksum can advance a
// byte at a time. For example, 128 shifts down to 1 in seven steps and the eighth turns it into
// 0xEDB88320, which is table[128].
constexpr std::array<uint32_t, 256> MakeCrcTable()
{
    std::array<uint32_t, 256> table{};
    for (uint32_t n = 0; n < 256; ++n)
    {
        uint32_t c = n;
        for (int k = 0; k < 8; ++k)
            c = (c & 1) ? (0xEDB88320u ^ (c >> 1)) : (c >> 1);
        table[n] = c;
    }
    return table;
}

// One table for every archive, complete before any use.
constexpr std::array<uint32_t, 256> kCrcTable = MakeCrcTable();

// Logs the message at error in "common", then throws it located at the calling function.
#define ZIP_FAIL(message)                                            \
    do                                                               \
    {                                                                \
        const std::string zipFailText_ = (message);                  \
        NLOG("common", kLogError, zipFailText_);                     \
        NTHROW(zipFailText_);                                        \
    } while (0)

// The length of a seekable stream; its read position is put back where it was. False when the
// stream cannot be measured.
bool MeasureStream(std::istream& inStream, uint64_t& outLength, uint64_t& outPosition)
{
    // A leftover fail bit, for instance from an earlier read past the end, would make tellg report
    // -1.
    inStream.clear();
    const std::streamoff position = inStream.tellg();
    if (position < 0 || !inStream.seekg(0, std::ios::end))
        return false;
    const std::streamoff end = inStream.tellg();
    inStream.clear();
    // An end before the current position would break the reader's rule that its position never
    // exceeds the length.
    if (end < 0 || end < position || !inStream.seekg(position))
        return false;
    outLength = static_cast<uint64_t>(end);
    outPosition = static_cast<uint64_t>(position);
    return true;
}

// Reads little-endian fields from a stream of known length. Nothing is read or allocated before
// the requested span is known to lie inside the stream; every violation throws.
class BoundedReader
{
public:
    // Needs inPosition <= inLength and a stream already standing at inPosition, because reads do
    // not seek first.
    BoundedReader(std::istream& inStream, uint64_t inLength, uint64_t inPosition)
        : mStream(inStream), mLength(inLength), mPosition(inPosition)
    {
    }

    uint64_t Position() const { return mPosition; }

    void Seek(uint64_t inPosition, const char* inWhat)
    {
        if (inPosition > mLength)
            PastEnd(inWhat, inPosition, 0);
        mStream.clear();
        if (!mStream.seekg(static_cast<std::streamoff>(inPosition)))
            ZIP_FAIL(std::string("incorrect file format, cannot seek to the ") + inWhat + " in the zip stream");
        mPosition = inPosition;
    }

    void Skip(uint64_t inCount, const char* inWhat) { Seek(Need(inCount, inWhat), inWhat); }

    uint16_t U16(const char* inWhat)
    {
        unsigned char bytes[2];
        Raw(reinterpret_cast<char*>(bytes), 2, inWhat);
        return static_cast<uint16_t>(bytes[0] | (bytes[1] << 8));
    }

    uint32_t U32(const char* inWhat)
    {
        unsigned char bytes[4];
        Raw(reinterpret_cast<char*>(bytes), 4, inWhat);
        // Each byte is widened to unsigned before shifting, since a byte of 0x80 or more shifted
        // by 24 would not fit a signed int. Bytes 50 4B 03 04 give 0x04034B50.
        return static_cast<uint32_t>(bytes[0]) | (static_cast<uint32_t>(bytes[1]) << 8) |
               (static_cast<uint32_t>(bytes[2]) << 16) | (static_cast<uint32_t>(bytes[3]) << 24);
    }

    std::string Bytes(uint64_t inCount, const char* inWhat)
    {
        // Checked before the string is created, so a corrupt length cannot cause an allocation
        // larger than the stream.
        Need(inCount, inWhat);
        std::string bytes(static_cast<size_t>(inCount), '\0');
        if (inCount > 0)
            Raw(bytes.data(), inCount, inWhat);
        return bytes;
    }

private:
    // The position after inCount more bytes; throws when that lies past the end.
    uint64_t Need(uint64_t inCount, const char* inWhat)
    {
        // Compares with the bytes remaining instead of adding first, which could overflow. The
        // subtraction cannot go below zero because mPosition never exceeds mLength. With length
        // 100 and position 98, a count of 4 exceeds the 2 left and throws.
        if (inCount > mLength - mPosition)
            PastEnd(inWhat, mPosition, inCount);
        return mPosition + inCount;
    }

    void Raw(char* outBytes, uint64_t inCount, const char* inWhat)
    {
        Need(inCount, inWhat);
        mStream.read(outBytes, static_cast<std::streamsize>(inCount));
        // The span fits the measured length, so a short count means the stream itself failed. The
        // position moves only after a full read.
        if (static_cast<uint64_t>(mStream.gcount()) != inCount)
            ZIP_FAIL(std::string("incorrect file format, the zip stream failed while reading the ") + inWhat);
        mPosition += inCount;
    }

    [[noreturn]] void PastEnd(const char* inWhat, uint64_t inPosition, uint64_t inCount)
    {
        std::ostringstream message;
        message << "incorrect file format, the " << inWhat << " lies past the end of the zip stream (position "
                << inPosition << ", " << inCount << " bytes, stream length " << mLength << ")";
        ZIP_FAIL(message.str());
    }

    // Borrowed: the stream must outlive the reader, and nothing else may move it between reads,
    // since mPosition is tracked separately.
    std::istream& mStream;
    uint64_t mLength;
    uint64_t mPosition;
};

void PutU16(std::ostream& outStream, uint16_t inValue)
{
    const char bytes[2] = {static_cast<char>(inValue & 0xFF), static_cast<char>((inValue >> 8) & 0xFF)};
    outStream.write(bytes, 2);
}

void PutU32(std::ostream& outStream, uint32_t inValue)
{
    // Shifting keeps the output little-endian on any host: 0x04034B50 goes out as 50 4B 03 04, the
    // order U32 reads back.
    const char bytes[4] = {static_cast<char>(inValue & 0xFF), static_cast<char>((inValue >> 8) & 0xFF),
                           static_cast<char>((inValue >> 16) & 0xFF), static_cast<char>((inValue >> 24) & 0xFF)};
    outStream.write(bytes, 4);
}

// Expects the reader at the record's signature and leaves it just past the comment, so repeated
// calls walk the directory. The reads follow the file's field order and cannot be rearranged; the
// three variable parts come after all the fixed fields.
ZipDirectoryEntry ReadDirectoryRecord(BoundedReader& ioReader)
{
    const uint32_t signature = ioReader.U32("central directory record");
    if (signature != ZipFile::kDirectorySignature)
        ZIP_FAIL("incorrect file format, signature of dir central in zip file is " + std::to_string(signature));
    ZipDirectoryEntry entry;
    const char* what = "central directory record";
    entry.mVersionMadeBy = ioReader.U16(what);
    entry.mVersionNeeded = ioReader.U16(what);
    entry.mFlags = ioReader.U16(what);
    entry.mCompressionMethod = ioReader.U16(what);
    entry.mLastModTime = ioReader.U16(what);
    entry.mLastModDate = ioReader.U16(what);
    entry.mCrc32 = ioReader.U32(what);
    entry.mCompressedSize = ioReader.U32(what);
    entry.mUncompressedSize = ioReader.U32(what);
    const uint16_t nameLength = ioReader.U16(what);
    const uint16_t extraLength = ioReader.U16(what);
    const uint16_t commentLength = ioReader.U16(what);
    entry.mDiskNumberStart = ioReader.U16(what);
    entry.mInternalAttributes = ioReader.U16(what);
    entry.mExternalAttributes = ioReader.U32(what);
    entry.mLocalHeaderOffset = ioReader.U32(what);
    entry.mFileName = ioReader.Bytes(nameLength, "file name of a central directory record");
    entry.mExtraField = ioReader.Bytes(extraLength, "extra field of a central directory record");
    entry.mFileComment = ioReader.Bytes(commentLength, "file comment of a central directory record");
    return entry;
}

// Checks the local header of a record against the record and returns the content; with
// inKeepContent false the content is only bounds-checked and skipped.
std::string ReadEntryContent(const ZipDirectoryEntry& inEntry, BoundedReader& ioReader, bool inKeepContent = true)
{
    // The offset counts from the start of the stream, so where the reader stood before does not
    // matter.
    ioReader.Seek(inEntry.mLocalHeaderOffset, "local header");
    const char* what = "local header";
    const uint32_t signature = ioReader.U32(what);
    if (signature != ZipFile::kLocalHeaderSignature)
        ZIP_FAIL("incorrect file format, signature of local header in zip file is " + std::to_string(signature));
    ioReader.U16(what); // version needed
    ioReader.U16(what); // flags
    const uint16_t method = ioReader.U16(what);
    ioReader.U16(what); // time
    ioReader.U16(what); // date
    const uint32_t crc = ioReader.U32(what);
    const uint32_t compressedSize = ioReader.U32(what);
    const uint32_t uncompressedSize = ioReader.U32(what);
    const uint16_t nameLength = ioReader.U16(what);
    const uint16_t extraLength = ioReader.U16(what);
    const std::string name = ioReader.Bytes(nameLength, "file name of a local header");
    ioReader.Skip(extraLength, "extra field of a local header");

    // Both headers describe the same entry, so a difference in any of these fields stops the parse
    // before the size is used to take the data.
    if (crc != inEntry.mCrc32 || compressedSize != inEntry.mCompressedSize ||
        uncompressedSize != inEntry.mUncompressedSize || method != inEntry.mCompressionMethod ||
        name != inEntry.mFileName)
    {
        std::ostringstream message;
        message << "incorrect local header always " << signature << "[" << ZipFile::kLocalHeaderSignature << "]\n"
                << std::string(284, ' ') << "crc32, compressedsize, uncompressed, compressmethod, filename \n"
                << crc << "[" << inEntry.mCrc32 << "]\n"
                << compressedSize << "[" << inEntry.mCompressedSize << "]\n"
                << uncompressedSize << "[" << inEntry.mUncompressedSize << "]\n"
                << method << "[" << inEntry.mCompressionMethod << "]\n"
                << name << "[" << inEntry.mFileName << "]\n";
        ZIP_FAIL(message.str());
    }
    if (!inKeepContent)
    {
        ioReader.Skip(compressedSize, "entry data");
        return std::string();
    }
    return ioReader.Bytes(compressedSize, "entry data");
}

// A reader over the stream from its current position; throws when the stream cannot be measured.
BoundedReader ReaderAtCurrentPosition(std::istream& inStream)
{
    uint64_t length = 0;
    uint64_t position = 0;
    if (!MeasureStream(inStream, length, position))
        ZIP_FAIL("incorrect file format, the zip stream cannot be measured");
    return BoundedReader(inStream, length, position);
}

} // namespace

ZipFile::ZipFile() = default;

ZipFile::~ZipFile() = default;

// The low byte of the running value, mixed with the next input byte, picks the table entry. With
// inSize 0 the loop is skipped, inData is not touched and the two inversions cancel to 0. The text
// 123456789 gives 0xCBF43926.
uint32_t ZipFile::ComputeCrc32(const char* inData, size_t inSize)
{
    uint32_t crc = 0xFFFFFFFFu;
    for (size_t i = 0; i < inSize; ++i)
        crc = kCrcTable[(crc ^ static_cast<unsigned char>(inData[i])) & 0xFF] ^ (crc >> 8);
    return crc ^ 0xFFFFFFFFu;
}

bool ZipFile::AddFile(const std::string& inName, std::istream& inStream)
{
    if (mData.count(inName) != 0)
    {
        NLOG("common", kLogWarning, "This file ", inName, " is already in the ZipFile");
        return false;
    }

    // The format holds 32-bit sizes and offsets, 16-bit name lengths and entry counts: an entry
    // that would not fit is refused rather than written with truncated fields.
    std::string content;
    bool readWhole = false;
    // The stream may arrive with its end or fail flag set; it is read from its start whatever its
    // position was.
    inStream.clear();
    if (inStream.seekg(0, std::ios::end))
    {
        const std::streamoff length = inStream.tellg();
        if (length >= 0 && static_cast<uint64_t>(length) <= kMaxOffset && inStream.seekg(0, std::ios::beg))
        {
            content.resize(static_cast<size_t>(length));
            inStream.read(content.data(), length);
            readWhole = inStream.gcount() == length;
        }
    }
    uint64_t offset = 0;
    // Sums what Write emits for the existing entries, which gives the offset of the new local
    // header. One entry a.txt with 5 bytes of content takes 30 + 5 + 5, so the next one starts at
    // 40.
    for (const ZipDirectoryEntry& entry : mEntries)
    {
        auto found = mData.find(entry.mFileName);
        if (found == mData.end())
        {
            NLOG("common", kLogWarning, "This file ", entry.mFileName,
                 " is in the directories entry but not in the data map");
            return false;
        }
        offset += kLocalHeaderSize + entry.mFileName.size() + found->second.size();
    }
    // Computed in 64 bits, so a total above the 32-bit limit is detected instead of wrapping. This
    // end is also where the directory would start, and that offset has to fit 32 bits too.
    const uint64_t end = offset + kLocalHeaderSize + inName.size() + content.size();
    if (!readWhole || inName.size() > std::numeric_limits<uint16_t>::max() || mEntries.size() >= kMaxEntries ||
        end > kMaxOffset)
    {
        NLOG("common", kLogWarning, "This file ", inName, " could not be read whole or does not fit in the ZipFile");
        return false;
    }

    const uint32_t crc = ComputeCrc32(content.data(), content.size());
    const uint32_t size = static_cast<uint32_t>(content.size());
    mData.emplace(inName, std::move(content));

    const std::time_t now = std::time(nullptr);
    std::tm local{};
    if (now == static_cast<std::time_t>(-1) || ::localtime_r(&now, &local) == nullptr)
    {
        NLOG("internal", kLogError, "error retrieving localtime ", NLOG_LOCATION);
        return false;
    }

    ZipDirectoryEntry entry;
    // Hours, minutes and two-second units share 16 bits: 13:45:30 gives 13 * 2048 + 45 * 32 + 15 =
    // 28079. An odd second is rounded down.
    entry.mLastModTime = static_cast<uint16_t>(local.tm_hour * 2048 + local.tm_min * 32 + local.tm_sec / 2);
    // The format counts years from 1980, while tm_year counts from 1900 and tm_mon from 0. 15
    // March 2024 gives 44 * 512 + 3 * 32 + 15 = 22639.
    entry.mLastModDate =
        static_cast<uint16_t>((local.tm_year + 1900 - 1980) * 512 + (local.tm_mon + 1) * 32 + local.tm_mday);
    entry.mCrc32 = crc;
    entry.mCompressedSize = size;
    entry.mUncompressedSize = size;
    entry.mLocalHeaderOffset = static_cast<uint32_t>(offset);
    entry.mFileName = inName;
    mEntries.push_back(std::move(entry));
    return true;
}

std::ostream& ZipFile::Write(std::ostream& outStream)
{
    // Recorded offsets count from byte 0, so the output has to start there; the stream must
    // support seeking.
    outStream.seekp(0);
    for (const ZipDirectoryEntry& entry : mEntries)
    {
        PutU32(outStream, kLocalHeaderSignature);
        PutU16(outStream, entry.mVersionNeeded);
        PutU16(outStream, entry.mFlags);
        PutU16(outStream, entry.mCompressionMethod);
        PutU16(outStream, entry.mLastModTime);
        PutU16(outStream, entry.mLastModDate);
        PutU32(outStream, entry.mCrc32);
        PutU32(outStream, entry.mCompressedSize);
        PutU32(outStream, entry.mUncompressedSize);
        PutU16(outStream, static_cast<uint16_t>(entry.mFileName.size()));
        // The local header gets no extra field, even when the entry has one; the directory record
        // carries it. The offset sum in AddFile relies on this.
        PutU16(outStream, 0);
        outStream.write(entry.mFileName.data(), static_cast<std::streamsize>(entry.mFileName.size()));
        auto found = mData.find(entry.mFileName);
        if (found == mData.end())
            ZIP_FAIL("ZipFile is corrupted, a directory entry does not exist in datas");
        outStream.write(found->second.data(), static_cast<std::streamsize>(found->second.size()));
    }
    // The directory starts where the last content ended. The positions taken before and after the
    // loop give the end record its size and offset.
    const std::streamoff directoryStart = outStream.tellp();
    for (const ZipDirectoryEntry& entry : mEntries)
        WriteDirectoryEntry(outStream, entry);
    const std::streamoff directoryEnd = outStream.tellp();

    PutU32(outStream, kEndOfDirectorySignature);
    PutU16(outStream, 0);
    PutU16(outStream, 0);
    // Entries on this disk, then in total; Read refuses an archive where the two differ.
    PutU16(outStream, static_cast<uint16_t>(mEntries.size()));
    PutU16(outStream, static_cast<uint16_t>(mEntries.size()));
    PutU32(outStream, static_cast<uint32_t>(directoryEnd - directoryStart));
    PutU32(outStream, static_cast<uint32_t>(directoryStart));
    PutU16(outStream, 0);
    return outStream;
}

// Mirrors ReadDirectoryRecord field by field, so a change in one needs the same change in the
// other. The three variable parts must follow in the order of their lengths.
void ZipFile::WriteDirectoryEntry(std::ostream& outStream, const ZipDirectoryEntry& inEntry)
{
    PutU32(outStream, kDirectorySignature);
    PutU16(outStream, inEntry.mVersionMadeBy);
    PutU16(outStream, inEntry.mVersionNeeded);
    PutU16(outStream, inEntry.mFlags);
    PutU16(outStream, inEntry.mCompressionMethod);
    PutU16(outStream, inEntry.mLastModTime);
    PutU16(outStream, inEntry.mLastModDate);
    PutU32(outStream, inEntry.mCrc32);
    PutU32(outStream, inEntry.mCompressedSize);
    PutU32(outStream, inEntry.mUncompressedSize);
    PutU16(outStream, static_cast<uint16_t>(inEntry.mFileName.size()));
    PutU16(outStream, static_cast<uint16_t>(inEntry.mExtraField.size()));
    PutU16(outStream, static_cast<uint16_t>(inEntry.mFileComment.size()));
    PutU16(outStream, inEntry.mDiskNumberStart);
    PutU16(outStream, inEntry.mInternalAttributes);
    PutU32(outStream, inEntry.mExternalAttributes);
    PutU32(outStream, inEntry.mLocalHeaderOffset);
    outStream.write(inEntry.mFileName.data(), static_cast<std::streamsize>(inEntry.mFileName.size()));
    outStream.write(inEntry.mExtraField.data(), static_cast<std::streamsize>(inEntry.mExtraField.size()));
    outStream.write(inEntry.mFileComment.data(), static_cast<std::streamsize>(inEntry.mFileComment.size()));
}

ZipFile& ZipFile::Read(std::istream& inStream)
{
    uint64_t length = 0;
    uint64_t position = 0;
    if (!MeasureStream(inStream, length, position) || length < 4)
    {
        NLOG("common", kLogWarning, "there is no data in this zip, or it is corrupted");
        return *this;
    }
    BoundedReader reader(inStream, length, position);
    // Parsing starts at byte 0 wherever the caller left the stream.
    reader.Seek(0, "start of the zip");
    uint32_t signature = reader.U32("local header");
    if (signature != kLocalHeaderSignature)
    {
        NLOG("common", kLogWarning, "there is no data in this zip, or it is corrupted");
        return *this;
    }

    // The local headers, each followed by its name, its extra field and its data.
    while (signature == kLocalHeaderSignature)
    {
        // Passes version, flags, method, time and date, 2 bytes each, and the 4-byte checksum.
        reader.Skip(14, "local header");
        const uint32_t compressedSize = reader.U32("local header");
        reader.Skip(4, "local header");
        const uint16_t nameLength = reader.U16("local header");
        const uint16_t extraLength = reader.U16("local header");
        reader.Skip(static_cast<uint64_t>(nameLength) + extraLength, "file name and extra field of a local header");
        reader.Skip(compressedSize, "entry data");
        signature = reader.U32("record signature after an entry");
    }
    // Four bytes into the directory, since the signature that ended the loop is already consumed;
    // hence the + 4 and - 4 further on.
    const uint64_t parsedPosition = reader.Position();

    // The central directory records.
    while (signature == kDirectorySignature)
    {
        // Between the signature and the name length lie six 16-bit fields and three 32-bit ones,
        // 24 bytes.
        reader.Skip(24, "central directory record");
        const uint16_t nameLength = reader.U16("central directory record");
        const uint16_t extraLength = reader.U16("central directory record");
        const uint16_t commentLength = reader.U16("central directory record");
        // The 12 covers the disk number, internal and external attributes and local header offset:
        // 2 + 2 + 4 + 4.
        reader.Skip(12 + static_cast<uint64_t>(nameLength) + extraLength + commentLength,
                    "central directory record");
        signature = reader.U32("record signature after the central directory");
    }

    if (signature != kEndOfDirectorySignature)
        ZIP_FAIL("incorrect file format, signature of end dir central in zip file is " + std::to_string(signature));
    const char* what = "end of central directory record";
    const uint16_t disk = reader.U16(what);
    const uint16_t directoryDisk = reader.U16(what);
    if (disk != 0 || directoryDisk != 0)
        ZIP_FAIL("We dont support more than one disk, this disk id is " + std::to_string(disk) +
                 "the central dir records start on disk " + std::to_string(directoryDisk));
    const uint16_t entriesOnDisk = reader.U16(what);
    const uint16_t totalEntries = reader.U16(what);
    if (entriesOnDisk != totalEntries)
        ZIP_FAIL("We dont support more than one disk, this disk id is ");
    reader.U32(what); // size of the central directory, not used
    const uint32_t directoryOffset = reader.U32(what);
    // A mismatch is only logged, because the position found by walking is the one used below. With
    // a single entry of 40 bytes the directory offset is 40 and both sides are 44.
    if (parsedPosition != static_cast<uint64_t>(directoryOffset) + 4)
        NLOG("common", kLogError,
             "the position of the central directory computed by parsing the file and the one using the end "
             "central dir are different");

    // Everything is read before anything is kept, so a failure leaves the archive as it was.
    reader.Seek(parsedPosition - 4, "central directory");
    std::vector<ZipDirectoryEntry> entries;
    // The end record's count drives this loop. A count above the records present runs into the end
    // record itself, whose signature makes ReadDirectoryRecord throw.
    for (uint16_t i = 0; i < totalEntries; ++i)
        entries.push_back(ReadDirectoryRecord(reader));

    // A name keeps its first content. Sound archives hold disjoint entries, so the contents to
    // keep cannot add up to more than the stream; overlapping entries that would multiply the
    // memory needed are refused before any content is read.
    auto isNew = [&](const std::string& inName, const std::map<std::string, std::string>& inNewData) {
        // New means absent from the archive and from the names met earlier in this same stream.
        return mData.count(inName) == 0 && inNewData.count(inName) == 0;
    };
    {
        std::map<std::string, std::string> names;
        uint64_t total = 0;
        for (const ZipDirectoryEntry& entry : entries)
            if (isNew(entry.mFileName, names))
            {
                // A repeated name is counted once, as its later content is not kept. Three new
                // names of 400 bytes each add up to 1200 and are refused in a 1000-byte stream.
                total += entry.mCompressedSize;
                names.emplace(entry.mFileName, std::string());
            }
        if (total > length)
            ZIP_FAIL("incorrect file format, the entries of the zip add up to " + std::to_string(total) +
                     " bytes, more than the stream's " + std::to_string(length));
    }
    std::map<std::string, std::string> newData;
    for (const ZipDirectoryEntry& entry : entries)
    {
        const bool keep = isNew(entry.mFileName, newData);
        // Runs for repeated names too, so their local headers are still checked against their
        // records.
        std::string content = ReadEntryContent(entry, reader, keep);
        if (keep)
            newData.emplace(entry.mFileName, std::move(content));
    }

    // newData holds no name that mData already has, so the merge moves every element across.
    mData.merge(newData);
    for (ZipDirectoryEntry& entry : entries)
        mEntries.push_back(std::move(entry));
    return *this;
}

ZipDirectoryEntry ZipFile::ReadDirectoryEntry(std::istream& inStream)
{
    BoundedReader reader = ReaderAtCurrentPosition(inStream);
    return ReadDirectoryRecord(reader);
}

// The content is found through the record's offset, counted from the start of the stream, so the
// caller need not position the stream first.
std::string ZipFile::ReadEntryData(const ZipDirectoryEntry& inEntry, std::istream& inStream)
{
    BoundedReader reader = ReaderAtCurrentPosition(inStream);
    return ReadEntryContent(inEntry, reader);
}

} // namespace Norvane::zip
