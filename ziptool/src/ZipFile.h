#pragma once

#include <cstdint>
#include <iosfwd>
#include <map>
#include <string>
#include <vector>

namespace Norvane::zip {

// One central-directory record in memory.
struct ZipDirectoryEntry
{
    uint16_t mVersionMadeBy = 0;
    uint16_t mVersionNeeded = 0;
    uint16_t mFlags = 0;
    uint16_t mCompressionMethod = 0;
    uint16_t mLastModTime = 0;
    uint16_t mLastModDate = 0;
    uint32_t mCrc32 = 0;
    uint32_t mCompressedSize = 0;
    uint32_t mUncompressedSize = 0;
    uint16_t mDiskNumberStart = 0;
    uint16_t mInternalAttributes = 0;
    uint32_t mExternalAttributes = 0;
    uint32_t mLocalHeaderOffset = 0;
    std::string mFileName;
    std::string mExtraField;
    std::string mFileComment;
};

// A small in-memory zip archive: entries are stored (never compressed) on a single disk, without
// ZIP64 records. Entries are collected with AddFile and written at once with Write, or parsed
// from a stream with Read.
//
// Reading never trusts the stream: every size, offset and count is checked against the stream's
// length before anything is read or allocated, and a violation throws CException.
class ZipFile
{
public:
    static constexpr uint32_t kLocalHeaderSignature = 0x04034b50;
    static constexpr uint32_t kDirectorySignature = 0x02014b50;
    static constexpr uint32_t kEndOfDirectorySignature = 0x06054b50;

    ZipFile();
    ~ZipFile();

    // Adds the whole content of the stream under the name. False (and a log line) when the name
    // is already present, the stream cannot be read whole, or the archive would outgrow the
    // format's 32-bit sizes and offsets or 16-bit entry count.
    bool AddFile(const std::string& inName, std::istream& inStream);

    // Writes the archive from the stream's start. Throws CException when a record has no content.
    std::ostream& Write(std::ostream& outStream);

    // Parses an archive and appends its entries. A stream that does not start with a local
    // header is not an archive: nothing is added and a warning is logged. Format errors throw
    // CException (logged first).
    ZipFile& Read(std::istream& inStream);

    // Reads one central-directory record at the stream's position.
    ZipDirectoryEntry ReadDirectoryEntry(std::istream& inStream);
    // Reads the content of a record from its local header.
    std::string ReadEntryData(const ZipDirectoryEntry& inEntry, std::istream& inStream);
    void WriteDirectoryEntry(std::ostream& outStream, const ZipDirectoryEntry& inEntry);

    // Entry name -> content, sorted byte-wise by name.
    const std::map<std::string, std::string>& GetData() const { return mData; }
    // The records in archive order.
    const std::vector<ZipDirectoryEntry>& GetEntries() const { return mEntries; }

    // The CRC-32 of the zip format (reflected polynomial 0xEDB88320, initial and final inversion).
    static uint32_t ComputeCrc32(const char* inData, size_t inSize);

private:
    std::map<std::string, std::string> mData;
    std::vector<ZipDirectoryEntry> mEntries;
};

} // namespace Norvane::zip
